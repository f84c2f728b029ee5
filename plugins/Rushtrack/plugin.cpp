// The plug-in module: exports the fast track player to the client host (Qt 5 plug-in entry; the
// loader keeps one instance and makes a new one after it was destroyed).
#include "plugins/Rushtrack/new_player.h"

class RushtrackPlugin : public new_player
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "rushtrack.json")
    Q_INTERFACES(PluginInterface)
};

#include "plugin.moc"
