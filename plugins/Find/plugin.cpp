// The plug-in export: the host's loader keeps one instance and makes a new one after it is gone.
#include "plugins/Find/find.h"

class FindPlugin : public Find
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "find.json")
    Q_INTERFACES(PluginInterface FindInterface)
};

#include "plugin.moc"
