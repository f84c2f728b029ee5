// The plug-in export: the host's loader keeps one instance.
#include "plugins/Routeplan/routeplan.h"

class RouteplanPlugin : public Routeplan
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "routeplan.json")
};

#include "plugin.moc"
