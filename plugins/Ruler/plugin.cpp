// The plug-in module: exports Ruler to the client host (the loader keeps one instance).
#include "plugins/Ruler/ruler.h"

class RulerPlugin : public Ruler
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "ruler.json")
    Q_INTERFACES(PluginInterface)
};

#include "plugin.moc"
