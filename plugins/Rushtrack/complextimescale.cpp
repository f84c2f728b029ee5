/*
 * Holds the period, the two flag times and the bands, and offers them to the QML scene as
 * "backend". Setters store the new value before they emit its signal, so a slot that reads back
 * sees it. Between calls the flags keep from <= start <= current <= to. timeToX and xToTime share
 * one scale factor, so a flag's position and its time convert both ways.
 */
#include "plugins/Rushtrack/complextimescale.h"

#include "plugins/Rushtrack/timescalepainter.h"
#include "plugins/Rushtrack/wheelarea.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>

// The QML and its pictures live in a static library: their registration must be asked for.
static void initRushtrackResources()
{
    // The initialiser of a local static runs once, however many scales are made.
    static const bool done = [] {
        Q_INIT_RESOURCE(rushtrack);
        qmlRegisterType<WheelArea>("Tools", 1, 0, "WheelArea");
        qmlRegisterType<TimeScalePainter>("Tools", 1, 0, "ScalePainter");
        qRegisterMetaType<QList<QColor>>("QList<QColor>");
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// The flag item is 8 px wide and its picture 32 px: a position is the flag's left edge.
constexpr double kFlagShift = 4 - 1;
constexpr double kContentMargin = 14;

QDateTime at(quint64 t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(t));
}

} // namespace

ComplexTimeScale::ComplexTimeScale(quint64 timeFrom, quint64 timeTo, QWidget* parent) : QQuickWidget(parent)
{
    initRushtrackResources();
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    setClearColor(palette().color(QPalette::Window));
    rootContext()->setContextProperty(QStringLiteral("backend"), this);
    // The period and the context property are set before the source is loaded, so the scene's
    // first bindings already find them.
    setTimeBound(timeFrom, timeTo);
    setSource(QUrl(QStringLiteral("qrc:/qml/ComplexTimeScale.qml")));
    for (const QQmlError& e : errors())
        qWarning().noquote() << "Rushtrack: time scale:" << e.toString();
    setStatus(Ready);
}

QList<QObject*> ComplexTimeScale::subscales() const
{
    QList<QObject*> out;
    for (const QPointer<Subscale>& band : bands)
        if (band)
            out << band.data();
    return out;
}

void ComplexTimeScale::setStatus(int status)
{
    state = status;
    emit statusChanged();
}

void ComplexTimeScale::setTimeBound(quint64 timeFrom, quint64 timeTo)
{
    from = timeFrom;
    // A reversed period shrinks to zero length, which keeps to - from from wrapping below zero.
    to = std::max(timeFrom, timeTo);
    emit timeBoundChanged();
    flagsToStart();
    emit zoomReset();
}

bool ComplexTimeScale::setSubscales(const QList<Subscale*>& list)
{
    if (settingSubscales) {
        qWarning() << "Rushtrack: time scale bands refused while the previous ones load";
        return false;
    }
    settingSubscales = true;
    setStatus(Loading);
    // Lets the Loading status be painted before the bands change. Slots can run in here, hence the
    // flag set above.
    QCoreApplication::processEvents();
    bands.clear();
    for (Subscale* band : list)
        bands << band;
    emit subscalesChanged();
    QCoreApplication::processEvents();
    setStatus(Ready);
    settingSubscales = false;
    return true;
}

void ComplexTimeScale::clearSubscales()
{
    bands.clear();
    emit subscalesChanged();
    flagsToStart();
    emit positionViewAtEnd();
}

void ComplexTimeScale::flagsToStart()
{
    // The start flag goes first; while its signal runs, current still holds the old time.
    if (start != from) {
        start = from;
        emit timeStartChanged(at(start));
    }
    if (current != from) {
        current = from;
        emit timeChanged(at(current));
    }
}

void ComplexTimeScale::setTime(quint64 t)
{
    t = std::min(std::max(t, start), to);
    if (t == current)
        return;
    current = t;
    emit timeChanged(at(current));
}

void ComplexTimeScale::setTimeStart(quint64 t)
{
    if (t == start)
        return;
    // The red flag can't pass the current one. The signal is sent even if clamping ends at the old
    // value.
    start = std::min(std::max(t, from), current);
    emit timeStartChanged(at(start));
}

void ComplexTimeScale::setMinHeight(int h)
{
    setMinimumSize(800, h);
}

double ComplexTimeScale::secondsPerPixel(double contentWidth) const
{
    return double(to - from) / std::max(1.0, contentWidth - kContentMargin);
}

int ComplexTimeScale::timeToX(quint64 t, double contentWidth) const
{
    const double g = secondsPerPixel(contentWidth);
    // The unsigned difference wraps for a time before the period; the cast turns it back into a
    // negative offset.
    const double offset = double(qint64(t - from));
    if (g <= 0)
        return int(-kFlagShift);
    // With a width of 1014 and a period of 86400 s, a pixel is 86.4 s, so 43200 s lands at 500 - 3
    // = 497.
    return int(std::lround(offset / g - kFlagShift));
}

quint64 ComplexTimeScale::xToTime(double x, double contentWidth) const
{
    const double t = std::round(double(from) + (x + kFlagShift) * secondsPerPixel(contentWidth));
    // Written as a negated test so that NaN also ends at from, and no negative value reaches the
    // unsigned cast.
    if (!(t > double(from)))
        return from;
    return t >= double(to) ? to : quint64(t);
}

QString ComplexTimeScale::clockText(quint64 t) const
{
    return at(t).toString(QStringLiteral("hh:mm:ss"));
}
