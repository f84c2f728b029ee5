// Player: the parking table, parking points, view modes, route colours and the peak filter.
#include "plugins/Player/player.h"

#include "plugins/track/playroute.h"

int Player::searchParking(uint time, PlayRoute* route)
{
    Q_UNUSED(time);
    Q_UNUSED(route);
    return -1;
}

void Player::queryParkingDetail(PlayRoute* route, uint start, uint end)
{
    Q_UNUSED(route);
    Q_UNUSED(start);
    Q_UNUSED(end);
}

void Player::activatedParking(const QModelIndex& index)
{
    Q_UNUSED(index);
}

void Player::selectedParking(const QModelIndex& current, const QModelIndex& previous)
{
    Q_UNUSED(current);
    Q_UNUSED(previous);
}

void Player::changedCheckParking(QStandardItem* item)
{
    Q_UNUSED(item);
}

void Player::viewParking(int iconNumber)
{
    Q_UNUSED(iconNumber);
}

void Player::setViewMode(QAction* action)
{
    Q_UNUSED(action);
}

void Player::setRouteColorGen() {}

void Player::setRouteColorOne() {}

void Player::onPeakFilter(bool checked)
{
    Q_UNUSED(checked);
}
