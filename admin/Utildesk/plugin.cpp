// The plug-in export: the panel's loader keeps one instance.
#include "admin/Utildesk/utildesk.h"

class UtildeskPlugin : public Utildesk
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID AdminPluginInterface_iid FILE "utildesk.json")
};

#include "plugin.moc"
