// The plug-in module: exports About to the client host (the loader keeps one instance and makes a
// new one after it is gone).
#include "plugins/About/about.h"

class AboutPlugin : public About
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "about.json")
    Q_INTERFACES(PluginInterface)
public:
    // Here, where the module's own revision is defined: the library's copy of the interface's
    // default would answer "0:000000000000".
    QString GetPluginVersion() override { return QString::fromLatin1("5.4." TESSIL_PLUGIN_REVISION); }
};

#include "plugin.moc"
