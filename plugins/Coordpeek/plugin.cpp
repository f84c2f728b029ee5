// The plug-in module: exports Coordpeek to the client host (the loader keeps one instance).
#include "plugins/Coordpeek/coordpeek.h"

class CoordpeekPlugin : public Coordpeek
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "coordpeek.json")
    Q_INTERFACES(PluginInterface)
};

#include "plugin.moc"
