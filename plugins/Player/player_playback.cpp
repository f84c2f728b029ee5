// Player: the play position, the playback timer, the step buttons, the slider and the date-time
// edit. The timer carries a fractional play time, so small steps add up instead of being lost.
#include "plugins/Player/player.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QItemSelectionModel>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QTimerEvent>

#include <cmath>

#include "plugins/Player/formcursor.h"
#include "plugins/track/playroute.h"
#include "plugins/track/traceviewer.h"

int Player::currentUnixTime()
{
    return slider->value();
}

void Player::setPos(uint t)
{
    setPos(t, nullptr);
}

void Player::setPos(uint t, QObject* sender)
{
    // A load or dump being read holds the tracks half built: a position asked meanwhile waits.
    if (loading) {
        hasPendingPos = true;
        pendingPos = t;
        return;
    }
    for (PlayRoute* route : qAsConst(routes)) {
        if (route == sender)
            continue;
        if (!route->searchByTime(t))
            route->gotoNext();
    }
    traceViewer->showObjects();
    if (sender != dateTimeEdit)
        showDateTime(t);
    if (sender != slider)
        slider->setValue(static_cast<int>(qMin<uint>(t, INT_MAX)));
    if (!currentRoute)
        return;
    // A file's two records of one second show the first's values, as the archive's do.
    PlayData point = currentRoute->firstOfSecond();
    if (point.sensors.isEmpty())
        querySensors(&point);
    setOperativeData(&point);
    if (sender != cursorLogs)
        searchLogs(t, currentRoute);
    if (sender != cursorPackets)
        searchPackets(t, currentRoute);
    if (sender != tableParking->selectionModel())
        searchParking(t, currentRoute);
}

// The edit shows t without coming back into setPos.
void Player::showDateTime(uint t)
{
    disconnect(dateTimeEdit, &QDateTimeEdit::dateTimeChanged, this, &Player::dateTimeChanged);
    dateTimeEdit->setDateTime(QDateTime::fromSecsSinceEpoch(t));
    connect(dateTimeEdit, &QDateTimeEdit::dateTimeChanged, this, &Player::dateTimeChanged, Qt::UniqueConnection);
}

void Player::start()
{
    stopTimer();
    if (currentRoute)
        playTime = currentRoute->current().time;
    // timeStep is never 0 or NaN here (the settings fall back to the default); an interval
    // below a millisecond would still spin, so it is one at least.
    const double ms = 1000.0 * timeStep;
    timerMs = ms >= 1 ? (ms < INT_MAX ? static_cast<int>(ms) : INT_MAX) : 1;
    timerId = startTimer(timerMs);
}

void Player::stopTimer()
{
    if (timerId != -1)
        killTimer(timerId);
    timerId = -1;
}

void Player::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId)
        step_by_timer();
    else
        QObject::timerEvent(event);
}

void Player::step_by_timer()
{
    if (!currentRoute || loading)
        return;
    const double d = spinSpeed->value() * timeStep;
    playTime = playBackward ? playTime - d : playTime + d;
    // The loaded period bounds the play time: playback that reaches either end stops there.
    bool atBound = false;
    if (periodTo > 0 && playTime >= periodTo) {
        playTime = periodTo;
        atBound = !playBackward;
    } else if (periodTo > 0 && playTime <= periodFrom) {
        playTime = periodFrom;
        atBound = playBackward;
    }
    setPos(static_cast<uint>(playTime + 0.5), nullptr);
    if (atBound || (playBackward ? !currentRoute->hasPrev() : !currentRoute->hasNext()))
        stop();
}

void Player::stop()
{
    stopTimer();
    actPlay->setChecked(false);
    actPlayBack->setChecked(false);
}

void Player::playForward()
{
    playBackward = false;
    actPlay->setChecked(true);
    actPlayBack->setChecked(false);
    start();
}

void Player::playBack()
{
    playBackward = true;
    actPlay->setChecked(false);
    actPlayBack->setChecked(true);
    start();
}

void Player::step()
{
    if (!currentRoute || loading)
        return;
    const bool moved = playBackward ? currentRoute->gotoPrev() : currentRoute->gotoNext();
    if (!moved) {
        stop();
        return;
    }
    setPos(currentRoute->current().time, currentRoute);
}

void Player::stepForward()
{
    playBackward = false;
    stop();
    step();
}

void Player::stepBack()
{
    playBackward = true;
    stop();
    step();
}

void Player::speedChanged(int speed)
{
    Q_UNUSED(speed);
    if (timerId != -1)
        start();
}

void Player::sliderMoved(int value)
{
    if (timerId != -1) {
        stopTimer();
        resumeAfterSlider = true;
    }
    disconnect(dateTimeEdit, &QDateTimeEdit::dateTimeChanged, this, &Player::dateTimeChanged);
    dateTimeEdit->setDateTime(QDateTime::fromSecsSinceEpoch(static_cast<uint>(value)));
}

void Player::sliderReleased()
{
    setPos(static_cast<uint>(slider->value()), slider);
    if (resumeAfterSlider) {
        start();
        resumeAfterSlider = false;
    }
}

void Player::dateTimeChanged(const QDateTime& dt)
{
    const qint64 t = dt.toSecsSinceEpoch();
    setPos(static_cast<uint>(qBound<qint64>(0, t, 4294967295LL)), dateTimeEdit);
}
