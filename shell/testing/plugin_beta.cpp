/*
 * Exports a recorder plug-in whose calls are logged under "Beta".
 */
#include "shell/testing/standins.h"

class BetaPlugin : public StandInRecorder
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid)
public:
    BetaPlugin() : StandInRecorder(QStringLiteral("Beta")) {}
};

#include "plugin_beta.moc"
