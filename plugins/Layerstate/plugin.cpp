// The plug-in export: the host's loader keeps one instance and makes a new one after it is gone.
#include "plugins/Layerstate/layerstate.h"

class LayerstatePlugin : public Layerstate
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "layerstate.json")
};

#include "plugin.moc"
