/*
 * Draws a time ruler and coloured bands for the part of a scrolled time scale that is on view. The
 * setters store the scale, scroll position and content width and ask for a repaint; paint() then
 * shifts the painter so that ruler and bands work in content coordinates. The scale object
 * converts between pixels and seconds, while the static helpers pick round steps and list tick
 * times. Nothing is drawn while there is no scale, which includes the time after it is destroyed.
 */
#include "plugins/Rushtrack/timescalepainter.h"

#include "plugins/Rushtrack/complextimescale.h"

#include <QDateTime>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor kLine(0x57, 0x57, 0x57);

constexpr qint64 kDaySeconds = 86400;
// Must stay in ascending order: labelStep and minorStep return the first entry that fits, which is
// the least only because of that order.
constexpr qint64 kSteps[] = {1,    2,    5,    10,    15,    30,    60,    120,   300,
                             600,  900,  1800, 3600,  7200,  10800, 21600, 43200, kDaySeconds};

qint64 localOffset(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t).offsetFromUtc();
}

} // namespace

// At 10 s per pixel, 70 pixels need 700 s, so the answer is 900. At 2000 s per pixel they need
// 140000 s, more than the table holds, and 1.62 days round up to two: 172800.
qint64 TimeScalePainter::labelStep(double secondsPerPixel)
{
    const double least = std::max(0.0, secondsPerPixel) * kLabelSpacing;
    for (qint64 step : kSteps)
        if (double(step) >= least)
            return step;
    // Whole days; a NaN or endless scale gets one label a day.
    const double days = std::ceil(least / double(kDaySeconds));
    // The bound keeps the cast and the product inside qint64; an infinite scale fails it and falls
    // back to one day.
    return std::isfinite(days) && days < 1e6 ? qint64(days) * kDaySeconds : kDaySeconds;
}

// With labels every 900 s at 10 s per pixel, ticks need 100 s: 120 is wide enough but does not
// divide 900, so 300 is taken. Without the division test, short ticks would drift against the
// labelled ones.
qint64 TimeScalePainter::minorStep(qint64 labelStep, double secondsPerPixel)
{
    const double least = std::max(0.0, secondsPerPixel) * kTickStep;
    for (qint64 step : kSteps)
        if (step < labelStep && labelStep % step == 0 && double(step) >= least)
            return step;
    // No finer step fits, so short ticks coincide with the labelled ones.
    return labelStep;
}

QVector<quint64> TimeScalePainter::ticks(quint64 from, quint64 to, qint64 step)
{
    QVector<quint64> out;
    if (step <= 0 || to < from)
        return out;
    // Multiples of step in local seconds, each taken back to UTC with the offset of its own time
    // (a summer-time change between ticks moves the later ones with the clock).
    qint64 offset = localOffset(qint64(from));
    qint64 local = qint64(from) + offset;
    // Rounds up to the first multiple: at UTC+1, from 1000 is local 4600, which with step 900
    // becomes 5400, or 1800 in UTC.
    local = (local / step + (local % step != 0 ? 1 : 0)) * step;
    for (; out.size() < 100000; local += step) {
        // The previous tick's offset gives the approximate UTC time at which the new offset is
        // looked up.
        offset = localOffset(local - offset);
        const qint64 t = local - offset;
        if (t > qint64(to))
            break;
        // When the offset grows, a later local time can map to an earlier or equal UTC time; such
        // a tick is dropped, so the list stays strictly rising.
        if (t >= qint64(from) && (out.isEmpty() || quint64(t) > out.last()))
            out << quint64(t);
    }
    return out;
}

TimeScalePainter::TimeScalePainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
}

QObject* TimeScalePainter::backend() const
{
    return scale.data();
}

void TimeScalePainter::setBackend(QObject* object)
{
    // An object of another type casts to null and so clears the scale.
    auto* s = qobject_cast<ComplexTimeScale*>(object);
    if (s == scale)
        return;
    // The old scale must be cut off before the pointer is replaced, or its signals would go on
    // repainting this item.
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
    // qFuzzyCompare is relative and does not work against zero, a normal scroll position, hence
    // the shift by one.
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

// The time row's line, then the ticks of the visible window at round local times: labelled ones
// long and opaque, the others short and faint.
void TimeScalePainter::paintRuler(QPainter* p) const
{
    p->fillRect(QRectF(viewX, 0, width(), 2), kLine);
    const double spp = scale->secondsPerPixel(viewWidth);
    const qint64 label = labelStep(spp);
    const qint64 minor = minorStep(label, spp);
    // Widened by a label's spacing on both sides, so a label whose tick lies just outside the view
    // still shows its visible part.
    const quint64 from = scale->xToTime(std::max(0.0, viewX - kLabelSpacing), viewWidth);
    const quint64 to = scale->xToTime(viewX + width() + kLabelSpacing, viewWidth);
    QColor faint = kLine;
    faint.setAlphaF(0.5);
    for (quint64 t : ticks(from, to, minor))
        p->fillRect(QRectF(scale->timeToX(t, viewWidth), 5, 2, 5), faint);
    QFont font = p->font();
    font.setPixelSize(9);
    p->setFont(font);
    p->setPen(kLine);
    // With whole-day steps the clock text would read midnight at each label, so the date is
    // written instead.
    const bool days = label % kDaySeconds == 0;
    for (quint64 t : ticks(from, to, label)) {
        const int x = scale->timeToX(t, viewWidth);
        p->fillRect(QRectF(x, 2, 2, 8), kLine);
        const QString text = days ? QDateTime::fromSecsSinceEpoch(qint64(t)).toString(QStringLiteral("dd.MM.yyyy"))
                                  : scale->clockText(t);
        p->drawText(QRectF(x - 30, 11, 62, 12), Qt::AlignCenter, text);
    }
}

// Each band's strips of the visible window, framed up to the end of the period.
void TimeScalePainter::paintBands(QPainter* p) const
{
    const QList<QObject*> bands = scale->subscales();
    // Strips sit at multiples of their width in the content, not in the view, so scrolling does
    // not move the points where colours are sampled. With viewX 100 the first strip is 33, at x
    // 99.
    const int first = std::max(0, int(std::floor(viewX / kStripWidth)));
    const int endX = scale->timeToX(scale->timeTo(), viewWidth) + 4;
    const int last = std::min(int(std::ceil((viewX + width()) / kStripWidth)), endX / kStripWidth);
    for (int b = 0; b < bands.size(); ++b) {
        const auto* band = qobject_cast<Subscale*>(bands.at(b));
        if (!band)
            continue;
        // The row follows the list index, so an entry that is not a Subscale leaves its row blank
        // instead of moving later bands up.
        const int y = kBandTop + b * kBandStep;
        for (int m = first; m <= last; ++m) {
            const int x = m * kStripWidth;
            const QColor c = band->colorByTime(scale->xToTime(x, viewWidth));
            if (c.alpha() > 0)
                p->fillRect(QRect(x, y, kStripWidth, kStripHeight), c);
        }
        p->setPen(QPen(kLine, 1));
        p->setBrush(Qt::NoBrush);
        // The half-pixel shift centres the one-pixel pen on the pixel rows just above and below
        // the strips, so the frame does not cover them.
        p->drawRect(QRectF(0.5, y - 0.5, std::max(0, endX) - 1, kStripHeight + 1));
    }
}
