/*
 * Runs the shared command editor in template mode by passing true to its base, and sets another
 * title.
 */
#include "admin/Objectdesk/setuptemplcontrols.h"

SetupTemplControls::SetupTemplControls(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : SetupControls(plugin, kernel, parent, true)
{
}

void SetupTemplControls::makeTitle(QByteArray& server)
{
    setWindowTitle(QString::fromLatin1(server.constData()) + QObject::tr("  : Template - control"));
}
