// new_player: the distance, engine time and heater time between the start flag and the current
// flag, the engine-work check box and the switches menu. The server sends running totals per
// record time, so each sum is the total at the current flag's record less the total at the
// start flag's record; nothing is computed from coordinates here.
#include "plugins/Rushtrack/new_player.h"

#include "plugins/Rushtrack/complextimescale.h"
#include "plugins/track/playroute.h"

#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace {

// The totals at the object's records of the start flag and of the current flag (its first record
// when a flag precedes them all), read with value(): a missing object or time counts as 0.
template <typename V>
V totalBetween(const new_player& player, const QMap<int, QHash<int, V>>& table, int objectId)
{
    const uint from = player.findTime(uint(player.scale()->timeStart()), objectId);
    const uint to = player.findTime(uint(player.scale()->time()), objectId);
    const QHash<int, V> totals = table.value(objectId);
    return totals.value(int(to)) - totals.value(int(from));
}

} // namespace

void new_player::setDistance()
{
    if (!currentRoute || !timeScale)
        return;
    const auto& table = checkRunEngine->isChecked() ? data.distance : data.plainDistance;
    editDistance->setText(QString::number(totalBetween(*this, table, currentRoute->id), 'f', 2));
}

void new_player::setMotoTime()
{
    if (!currentRoute || !timeScale)
        return;
    editMotoTime->setText(toTimeFormat(totalBetween(*this, data.engineTime, currentRoute->id)));
}

void new_player::setKettleTime()
{
    if (!currentRoute || !timeScale)
        return;
    editKettleTime->setText(toTimeFormat(totalBetween(*this, data.heaterTime, currentRoute->id)));
}

void new_player::ShowMotoTime(bool on)
{
    labelMotoTime->setVisible(on);
    editMotoTime->setVisible(on);
}

void new_player::tbMainPressed()
{
    // popup, not exec: the menu needs no event loop of its own.
    menuMore->popup(QCursor::pos());
}

void new_player::ChangeStateRunCheck(int state)
{
    Q_UNUSED(state);
    recomputeSums();
}
