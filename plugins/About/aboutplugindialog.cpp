#include "plugins/About/aboutplugindialog.h"

#include <QEvent>
#include <QTextBrowser>

AboutPluginDialog::AboutPluginDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutPluginDialog"));
    resize(340, 240);
    setMinimumSize(340, 240);
    setMaximumSize(340, 240);
    textBrowser = new QTextBrowser(this);
    textBrowser->setObjectName(QStringLiteral("textBrowser"));
    textBrowser->setGeometry(0, 0, 340, 240);
    setWindowTitle(tr("Dialog"));
}

void AboutPluginDialog::SetText(const QString& html)
{
    textBrowser->setHtml(html);
}

void AboutPluginDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(tr("Dialog"));
}
