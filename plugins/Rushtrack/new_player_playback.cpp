// new_player: playback: the timer, stepping, the flag editors and the markers following the
// current flag.
#include "plugins/Rushtrack/new_player.h"

#include "plugins/Rushtrack/complextimescale.h"
#include "plugins/track/peakfilter.h"
#include "plugins/track/playroute.h"
#include "plugins/track/traceviewer.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>

namespace {

QDateTime toDateTime(uint t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(t));
}

uint toUnix(const QDateTime& dt)
{
    return uint(dt.toSecsSinceEpoch());
}

} // namespace

double new_player::effectiveTimeStep() const
{
    // A step of 0, below zero or not a number would spin zero-interval timers.
    return std::isfinite(timeStep) && timeStep > 0 && timeStep <= 3600 ? timeStep : kDefaultTimeStep;
}

// ---- Timer ----

void new_player::play(int step)
{
    playStep = step;
    playTimeValid = false;
    playTimer->start(qMax(1, int(1000 * effectiveTimeStep())));
}

void new_player::stop()
{
    mode = 0;
    playTimer->stop();
    actPlay->setChecked(false);
    actPlayBack->setChecked(false);
}

void new_player::playNext()
{
    stop();
    actPlay->setChecked(true);
    mode = 2;
    play(playSpeed);
}

void new_player::playPrevious()
{
    stop();
    actPlayBack->setChecked(true);
    mode = 1;
    play(-playSpeed);
}

void new_player::speedChanged(int speed)
{
    playSpeed = speed;
    if (mode == 1)
        play(-speed);
    else if (mode == 2)
        play(speed);
}

void new_player::timerUpdate()
{
    if (!currentRoute)
        return;
    const double d = playStep * effectiveTimeStep();
    // The fraction of a second is carried from tick to tick; a flag moved by anything else
    // re-anchors it to the scale.
    const quint64 now = timeScale->time();
    if (!playTimeValid || quint64(std::floor(playTime + 0.5)) != now)
        playTime = double(now);
    playTime += d;
    bool atBound = false;
    const double start = double(timeScale->timeStart());
    if (d < 0 && playTime <= start) {
        playTime = start; // playing back ends at the start flag, also when it sits there already
        atBound = true;
    }
    if (playTime <= double(timeScale->timeFrom()) || playTime >= double(timeScale->timeTo())) {
        playTime = qBound(double(timeScale->timeFrom()), playTime, double(timeScale->timeTo()));
        atBound = true;
    }
    playTimeValid = true;
    ticking = true;
    timeScale->setTime(quint64(std::floor(playTime + 0.5)));
    ticking = false;
    if (currentRoute && (atBound || (d < 0 ? !currentRoute->hasPrev() : !currentRoute->hasNext())))
        stop();
    recomputeSums();
}

// ---- Stepping ----

void new_player::setNextTime()
{
    stepBy(true);
}

void new_player::setPreviousTime()
{
    stepBy(false);
}

// Only the selected track is stepped; the others follow through the scale's time.
void new_player::stepBy(bool forward)
{
    stop();
    if (!currentRoute)
        return;
    if (!(forward ? currentRoute->gotoNext() : currentRoute->gotoPrev())) {
        stop();
        return;
    }
    timeScale->setTime(currentRoute->current().time);
    recomputeSums();
}

// ---- The current flag and the markers ----

uint new_player::findTime(uint t, int objectId) const
{
    const auto records = data.samples.constFind(objectId);
    if (records == data.samples.constEnd() || records->isEmpty())
        return t;
    auto it = records->lowerBound(t);
    if (it == records->constBegin())
        return it.key();
    if (it != records->constEnd() && it.key() == t)
        return t;
    --it;
    return it.key();
}

void new_player::setCurTime(QDateTime dt)
{
    if (!ticking)
        playTimeValid = false;
    if (!currentRoute) {
        setEditQuietly(editCurrentFlag, dt);
        return;
    }
    const int id = currentRoute->id;
    const uint t = findTime(toUnix(dt), id);
    setOperativeData(id, t);
    setPos(t, nullptr);
    // The edit shows the record time; set quietly, so it never echoes back into the scale
    // (in the autumn hour a local time maps back to another second and would loop).
    setEditQuietly(editCurrentFlag, toDateTime(t));
    recomputeSums();
}

void new_player::setPos(uint t, QObject* sender)
{
    for (PlayRoute* track : qAsConst(routes)) {
        if (track == sender)
            continue;
        if (!track->searchByTime(t))
            track->gotoNext();
    }
    traceViewer->showObjects();
}

void new_player::setPos2(uint t, QObject* sender)
{
    Q_UNUSED(sender);
    setCurTime(toDateTime(t));
}

void new_player::setStartTime(QDateTime dt)
{
    setEditQuietly(editStartFlag, dt);
    recomputeSums();
}

void new_player::dateTimeStartChanged(const QDateTime& dt)
{
    timeScale->setTimeStart(toUnix(dt));
    recomputeSums();
}

void new_player::dateTimeCurChanged(const QDateTime& dt)
{
    timeScale->setTime(toUnix(dt));
    recomputeSums();
}

void new_player::dateTimeCurChanged(uint t)
{
    dateTimeCurChanged(toDateTime(t));
}

void new_player::changeTimeSlot(QDateTime dt)
{
    Q_UNUSED(dt);
    flagsMoved = true;
}

void new_player::onPeakFilter(bool on)
{
    if (!on)
        return;
    PeakFilter::general(&routes);
    traceViewer->setup(&routes, modelParking);
    if (!routes.isEmpty())
        currentRoute = routes.first();
    actPeakFilter->setEnabled(false);
    setPos(requestFrom, nullptr);
}

void new_player::recomputeSums()
{
    setDistance();
    setMotoTime();
    setKettleTime();
}

void new_player::setEditQuietly(QDateTimeEdit* edit, const QDateTime& dt)
{
    const QSignalBlocker quiet(edit);
    edit->setDateTime(dt);
}
