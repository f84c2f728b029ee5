/*
 * Runs the shared sensor editor in template mode by passing true to its base, and sets another
 * title.
 */
#include "admin/Objectdesk/setuptemplsensors.h"

SetupTemplSensors::SetupTemplSensors(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : SetupSensors(plugin, kernel, parent, true)
{
}

void SetupTemplSensors::makeTitle(QByteArray& server)
{
    setWindowTitle(QString::fromLatin1(server.constData()) + QObject::tr("  : Template - sensors"));
}
