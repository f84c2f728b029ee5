// The plug-in export: the panel's loader keeps one instance.
#include "admin/Objectdesk/objectdesk.h"

class ObjectdeskPlugin : public Objectdesk
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID AdminPluginInterface_iid FILE "objectdesk.json")
};

#include "plugin.moc"
