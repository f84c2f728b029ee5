// The plug-in module: exports the map plug-in to the client host (Qt 5 plug-in entry; the
// loader keeps one instance and makes a new one after it was destroyed).
#include "plugins/Lumo/lumo.h"

class LumoPlugin : public Lumo
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "lumo.json")
    Q_INTERFACES(PluginInterface MapInterface)
};

#include "plugin.moc"
