// The plug-in module: exports the Gatelog plug-in to the client host.
#include "plugins/Gatelog/gatelog.h"

class GatelogPlugin : public Gatelog
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "gatelog.json")
    Q_INTERFACES(PluginInterface)
};

#include "plugin.moc"
