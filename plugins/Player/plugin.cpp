// The plug-in export: the host's loader keeps one instance and makes a new one after it is gone.
#include "plugins/Player/player.h"

class PlayerPlugin : public Player
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "player.json")
};

#include "plugin.moc"
