// The plug-in export: the panel's loader keeps one instance.
#include "admin/Counterdesk/counterdesk.h"

class CounterdeskPlugin : public Counterdesk
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID AdminPluginInterface_iid FILE "counterdesk.json")
};

#include "plugin.moc"
