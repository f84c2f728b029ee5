// The plug-in export: the host's loader keeps one instance and makes a new one after it is gone.
#include "plugins/Report/qveltreport.h"

class ReportPlugin : public QVeltReport
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "report.json")
};

#include "plugin.moc"
