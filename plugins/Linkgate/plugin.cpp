// The plug-in export: the host's loader keeps one instance and makes a new one after it is gone.
#include "plugins/Linkgate/linkgate.h"

class LinkgatePlugin : public Linkgate
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "linkgate.json")
};

#include "plugin.moc"
