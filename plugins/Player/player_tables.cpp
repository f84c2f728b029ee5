// Player: the sensors of a point, the packets and logs views.
#include "plugins/Player/player.h"

#include "plugins/track/playroute.h"

void Player::querySensors(PlayData* point)
{
    Q_UNUSED(point);
}

bool Player::queryPackets()
{
    return false;
}

bool Player::queryLogs()
{
    return false;
}

int Player::searchPackets(uint time, PlayRoute* route)
{
    Q_UNUSED(time);
    Q_UNUSED(route);
    return -1;
}

int Player::searchLogs(uint time, PlayRoute* route)
{
    Q_UNUSED(time);
    Q_UNUSED(route);
    return -1;
}

QString Player::bytea2hexstr(QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

void Player::activatedLogs(const QModelIndex& index)
{
    Q_UNUSED(index);
}

void Player::selectedLogs(const QModelIndex& index)
{
    Q_UNUSED(index);
}

void Player::readpageLogs(QSqlQuery* page)
{
    Q_UNUSED(page);
}

void Player::activatedPackets(const QModelIndex& index)
{
    Q_UNUSED(index);
}

void Player::selectedPackets(const QModelIndex& index)
{
    Q_UNUSED(index);
}

void Player::readpagePackets(QSqlQuery* page)
{
    Q_UNUSED(page);
}
