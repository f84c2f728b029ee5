// The plug-in module: exports the Pulselog plug-in to the client host.
#include "plugins/Pulselog/pulselog.h"

class PulselogPlugin : public Pulselog
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "pulselog.json")
    Q_INTERFACES(PluginInterface)
};

#include "plugin.moc"
