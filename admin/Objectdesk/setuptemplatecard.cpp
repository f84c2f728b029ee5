/*
 * Runs the shared card editor in template mode by passing true to its base, and sets another
 * window title.
 */
#include "admin/Objectdesk/setuptemplatecard.h"

SetupTemplateCard::SetupTemplateCard(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : SetupObjCard(plugin, kernel, parent, true)
{
}

void SetupTemplateCard::makeTitle(QByteArray& name)
{
    setWindowTitle(QString::fromLatin1(name.constData()) + QObject::tr("  : Template - object card"));
}
