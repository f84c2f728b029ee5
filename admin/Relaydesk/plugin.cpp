// The plug-in export: the panel's loader keeps one instance.
#include "admin/Relaydesk/relaydesk.h"

class RelaydeskPlugin : public Relaydesk
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID AdminPluginInterface_iid FILE "relaydesk.json")
};

#include "plugin.moc"
