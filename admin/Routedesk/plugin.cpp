// The plug-in export: the panel's loader keeps one instance.
#include "admin/Routedesk/routedesk.h"

class RoutedeskPlugin : public Routedesk
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID AdminPluginInterface_iid FILE "routedesk.json")
};

#include "plugin.moc"
