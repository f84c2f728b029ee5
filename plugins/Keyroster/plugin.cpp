// The plug-in module: exports the touch-key list to the client host (the loader keeps one
// instance and makes a new one after it is gone).
#include "plugins/Keyroster/keyroster.h"

class KeyrosterPlugin : public Keyroster
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "keyroster.json")
    Q_INTERFACES(PluginInterface)
};

#include "plugin.moc"
