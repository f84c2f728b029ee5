/*
 * Shows HTML in a text browser that fills the dialog and fits the dialog to the laid-out document.
 * SetText does the measuring and resizing, so a caller places the window after that call.
 */
#include "plugins/About/aboutplugindialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

AboutPluginDialog::AboutPluginDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutPluginDialog"));
    resize(340, 240);
    setMinimumSize(340, 240);
    textBrowser = new QTextBrowser(this);
    textBrowser->setObjectName(QStringLiteral("textBrowser"));
    // Wrapped at 340 pixels the version strings broke in the middle.
    textBrowser->setLineWrapMode(QTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textBrowser);
    setWindowTitle(tr("Versions"));
}

void AboutPluginDialog::SetText(const QString& html)
{
    // Measured in the font the window is shown with.
    ensurePolished();
    textBrowser->ensurePolished();
    textBrowser->setHtml(html);
    QTextDocument* doc = textBrowser->document();
    // Room for the frame on both sides, one scroll bar and 4 spare pixels: a frame of 1 and a bar
    // of 16 give 22, so a 400 x 300 document asks for 422 x 322.
    const int chrome = 2 * textBrowser->frameWidth() + textBrowser->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    QSize want(int(doc->size().width()) + chrome, int(doc->size().height()) + chrome);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        want = want.boundedTo(screen->availableGeometry().size() * 9 / 10);
    // The minimum is applied after the screen limit, so it wins on a very small screen.
    resize(want.expandedTo(minimumSize()));
}

void AboutPluginDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(tr("Versions"));
}
