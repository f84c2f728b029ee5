#include "shell/testing/standins.h"

class ConnectionPlugin : public StandInConnection
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "connection.json")
};

#include "plugin_connection.moc"
