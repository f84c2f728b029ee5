// The plug-in module: exports the Alarms plug-in to the client host.
#include "plugins/Alarms/alarms.h"

class AlarmsPlugin : public Alarms
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "alarms.json")
    Q_INTERFACES(PluginInterface)
};

#include "plugin.moc"
