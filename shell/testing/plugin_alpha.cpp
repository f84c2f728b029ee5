/*
 * Exports a recorder plug-in whose calls are logged under "Alpha".
 */
#include "shell/testing/standins.h"

class AlphaPlugin : public StandInRecorder
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid)
public:
    AlphaPlugin() : StandInRecorder(QStringLiteral("Alpha")) {}
};

#include "plugin_alpha.moc"
