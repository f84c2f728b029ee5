#include "plugins/Rushtrack/timescalepainter.h"

#include "plugins/Rushtrack/complextimescale.h"

#include <QPainter>

#include <cmath>

namespace {

const QColor kLine(0x57, 0x57, 0x57);

} // namespace

TimeScalePainter::TimeScalePainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
}

QObject* TimeScalePainter::backend() const
{
    return scale.data();
}

void TimeScalePainter::setBackend(QObject* object)
{
    auto* s = qobject_cast<ComplexTimeScale*>(object);
    if (s == scale)
        return;
    if (scale)
        disconnect(scale, nullptr, this, nullptr);
    scale = s;
    if (scale) {
        connect(scale, &ComplexTimeScale::subscalesChanged, this, [this] { update(); });
        connect(scale, &ComplexTimeScale::timeBoundChanged, this, [this] { update(); });
    }
    emit backendChanged();
    update();
}

void TimeScalePainter::setContentX(qreal x)
{
    if (qFuzzyCompare(x + 1, viewX + 1))
        return;
    viewX = x;
    emit viewChanged();
    update();
}

void TimeScalePainter::setContentWidth(qreal w)
{
    if (qFuzzyCompare(w, viewWidth))
        return;
    viewWidth = w;
    emit viewChanged();
    update();
}

void TimeScalePainter::paint(QPainter* p)
{
    if (!scale)
        return;
    p->save();
    p->translate(-viewX, 0);
    paintRuler(p);
    paintBands(p);
    p->restore();
}

// The time row's line, then the ticks of the visible window: every 5th long and opaque, every
// 10th but the first labelled with its time.
void TimeScalePainter::paintRuler(QPainter* p) const
{
    p->fillRect(QRectF(viewX, 0, width(), 2), kLine);
    const int first = std::max(0, int(std::floor(viewX / kTickStep)));
    const int last = int(std::ceil((viewX + width()) / kTickStep));
    QColor faint = kLine;
    faint.setAlphaF(0.5);
    QFont font = p->font();
    font.setPixelSize(9);
    p->setFont(font);
    for (int k = first; k <= last; ++k) {
        const int x = k * kTickStep;
        if (x > viewWidth)
            break;
        const bool major = k % 5 == 0;
        p->fillRect(QRectF(x, major ? 2 : 5, 2, major ? 8 : 5), major ? kLine : faint);
        if (k % 10 == 0 && k > 0) {
            p->setPen(kLine);
            p->drawText(QRectF(x - 30, 11, 62, 12), Qt::AlignCenter, scale->clockText(scale->xToTime(x, viewWidth)));
        }
    }
}

// Each band's strips of the visible window, framed up to the end of the period.
void TimeScalePainter::paintBands(QPainter* p) const
{
    const QList<QObject*> bands = scale->subscales();
    const int first = std::max(0, int(std::floor(viewX / kStripWidth)));
    const int endX = scale->timeToX(scale->timeTo(), viewWidth) + 4;
    const int last = std::min(int(std::ceil((viewX + width()) / kStripWidth)), endX / kStripWidth);
    for (int b = 0; b < bands.size(); ++b) {
        const auto* band = qobject_cast<Subscale*>(bands.at(b));
        if (!band)
            continue;
        const int y = kBandTop + b * kBandStep;
        for (int m = first; m <= last; ++m) {
            const int x = m * kStripWidth;
            const QColor c = band->colorByTime(scale->xToTime(x, viewWidth));
            if (c.alpha() > 0)
                p->fillRect(QRect(x, y, kStripWidth, kStripHeight), c);
        }
        p->setPen(QPen(kLine, 1));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(0.5, y - 0.5, std::max(0, endX) - 1, kStripHeight + 1));
    }
}
