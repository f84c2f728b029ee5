#include "plugins/Lumo/scalebar.h"

#include <QFontMetrics>
#include <QPainter>

MapScaleFloatItem::MapScaleFloatItem(QObject* parent) : QObject(parent), font(QStringLiteral("Sans Serif"), 8)
{
    const QFontMetrics fm(font);
    const QRect r0 = fm.boundingRect(QStringLiteral("0"));
    const QRect r4 = fm.boundingRect(QStringLiteral("0000"));
    leftPad = (r0.right() - r0.left() + 1) / 2;
    rightPad = (r4.right() - r4.left() + 1) / 2;
    ascent = fm.ascent();
    unit = tr("km");
}

QPixmap* MapScaleFloatItem::drawScaleBarPixmap(int radius, int width)
{
    if (radius == lastRadius && barLength == width - leftPad - rightPad && !pixmap.isNull())
        return &pixmap;
    lastRadius = radius;
    pixmap = QPixmap(width + 20, barHeight + ascent + 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(192, 192, 192, frameAlpha));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawRect(QRect(QPoint(1, 0), QPoint(pixmap.width() - 2, pixmap.height() - 2)));
    painter.translate(5, 5);
    // Force the recomputation: the picture is new.
    lastRadius = radius - 1;
    paintScaleBar(&painter, radius, width);
    return &pixmap;
}

void MapScaleFloatItem::paintScaleBar(QPainter* painter, int radius, int width)
{
    if (radius != lastRadius || width != barLength) {
        lastRadius = radius;
        barLength = width - leftPad - rightPad;
        distance = radius > 0 ? double(barLength) * double(6378140.0f) / radius : 0.0;
        calcScaleBar();
    }
    painter->setFont(font);
    painter->setPen(Qt::darkGray);
    painter->setBrush(QBrush(Qt::darkGray));
    painter->drawRect(QRect(QPoint(leftPad, ascent + 3), QPoint(barLength + rightPad + 2 * leftPad - 1, barHeight + ascent + 2)));
    painter->setPen(Qt::black);
    painter->setBrush(QBrush(Qt::white));
    painter->drawRect(QRect(QPoint(leftPad, ascent + 3), QPoint(intervals * intervalPixels + leftPad - 1, barHeight + ascent + 2)));
    painter->setBrush(QBrush(Qt::black));
    const QFontMetrics fm(font);
    int rightEnd = 0;
    for (int j = 0; j <= intervals; j += 2) {
        if (j < intervals)
            painter->drawRect(QRect(QPoint(j * intervalPixels + leftPad, ascent + 3),
                                    QPoint((j + 1) * intervalPixels + leftPad - 2, barHeight + ascent + 2)));
        int value;
        if (qint64(intervals) * intervalValue > 10000) {
            unit = tr("km");
            value = j * intervalValue / 1000;
        } else {
            unit = tr("m");
            value = j * intervalValue;
        }
        if (j == 0) {
            const QString text = QStringLiteral("0 ") + unit;
            painter->drawText(0, ascent, text);
            rightEnd = fm.horizontalAdvance(text);
        } else {
            const QString text = QString::number(value);
            const int x = j * intervalPixels + leftPad - fm.horizontalAdvance(text) / 2;
            if (x > rightEnd) {
                painter->drawText(x, ascent, text);
                rightEnd = x + fm.horizontalAdvance(text);
            }
        }
    }
}

void MapScaleFloatItem::calcScaleBar()
{
    qint64 n = qint64(distance);
    qint64 m = 1;
    while (n >= 100) {
        n /= 10;
        m *= 10;
    }
    intervals = 4;
    qint64 best = 1;
    bool found = false;
    for (qint64 i = 0; i < n && !found; ++i) {
        const qint64 d = n - i;
        for (int j = 4; j <= 8; ++j) {
            if (d % j == 0) {
                intervals = j;
                best = d;
                found = true;
                break;
            }
        }
    }
    // Below one metre there is no bar to divide: an empty bar rather than a broken one.
    if (n <= 0) {
        intervalPixels = 0;
        intervalValue = 0;
        return;
    }
    intervalPixels = int(best * barLength / n / intervals);
    intervalValue = int(best * m / intervals);
}
