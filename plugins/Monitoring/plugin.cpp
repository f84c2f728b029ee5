// The plug-in export: the host's loader keeps one instance.
#include "plugins/Monitoring/monitoring.h"

class MonitoringPlugin : public Monitoring
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "monitoring.json")
};

#include "plugin.moc"
