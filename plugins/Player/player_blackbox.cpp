// Player: black-box files, viewed or written to the archive.
#include "plugins/Player/player.h"

void Player::viewBlackBoxFile() {}

void Player::sendBlackBoxFile() {}

void Player::viewBlackBoxFileMk7() {}

void Player::sendBlackBoxFileMk7() {}

void Player::sendMobdataToServer(PlayData& point, int last)
{
    Q_UNUSED(point);
    Q_UNUSED(last);
}
