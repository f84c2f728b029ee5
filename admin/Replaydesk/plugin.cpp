// The plug-in export: the panel's loader keeps one instance.
#include "admin/Replaydesk/replaydesk.h"

class ReplaydeskPlugin : public Replaydesk
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID AdminPluginInterface_iid FILE "replaydesk.json")
};

#include "plugin.moc"
