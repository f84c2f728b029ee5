// The plug-in module: exports FileStore to the client host (the loader keeps one instance).
#include "plugins/Clipvault/filestore.h"

class ClipvaultPlugin : public FileStore
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "clipvault.json")
    Q_INTERFACES(PluginInterface)
};

#include "plugin.moc"
