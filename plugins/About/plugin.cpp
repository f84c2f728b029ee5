// The plug-in module: exports About to the client host (the loader keeps one instance and makes a
// new one after it is gone).
#include "plugins/About/about.h"

class AboutPlugin : public About
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "about.json")
    Q_INTERFACES(PluginInterface)
};

#include "plugin.moc"
