// The plug-in export: the panel's loader keeps one instance.
#include "admin/Wattdesk/wattdesk.h"

class WattdeskPlugin : public Wattdesk
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID AdminPluginInterface_iid FILE "wattdesk.json")
};

#include "plugin.moc"
