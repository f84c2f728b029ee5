// The plug-in export: the host's loader keeps one instance.
#include "plugins/Interceptplan/interceptplan.h"

class InterceptplanPlugin : public Interceptplan
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "interceptplan.json")
};

#include "plugin.moc"
