#include "shell/testing/standins.h"

class MapPlugin : public StandInMap
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "map.json")
};

#include "plugin_map.moc"
