// The plug-in export: the panel's loader keeps one instance.
#include "admin/Meshdesk/meshdesk.h"

class MeshdeskPlugin : public Meshdesk
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID AdminPluginInterface_iid FILE "meshdesk.json")
};

#include "plugin.moc"
