// The plug-in export: the panel's loader keeps one instance.
#include "admin/AdminVELTUpdater/adminveltupdater.h"

class AdminVELTUpdaterPlugin : public AdminVELTUpdater
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID AdminPluginInterface_iid FILE "adminveltupdater.json")
};

#include "plugin.moc"
