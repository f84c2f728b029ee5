/*
 * Reads the splash picture from the settings once, at construction, and paints it unscaled from
 * the top left corner.
 */
#include "plugins/About/aboutwidget.h"

#include <QPainter>
#include <QSettings>

aboutWidget::aboutWidget(const QString& appDir, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutWidget"));
    QSettings settings(appDir + QStringLiteral("/Settings/Kalmo.ini"), QSettings::IniFormat);
    const QByteArray bytes = settings.value(QStringLiteral("Interface/SplashImage")).toByteArray();
    // The format is told by the bytes; anything else leaves the picture empty.
    if (!bytes.isEmpty())
        pixmap.loadFromData(bytes);
    // The size is taken once, so the picture has to be loaded by now; a null pixmap gives 0 x 0.
    setFixedSize(pixmap.size());
    setWindowTitle(tr("About the program"));
    setWindowFlags(Qt::Popup);
}

void aboutWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap);
}
