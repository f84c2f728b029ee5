// new_player: the distance, engine time and heater time between the start flag and the current
// flag, the engine-work check box and the switches menu.
#include "plugins/Rushtrack/new_player.h"

void new_player::setDistance() {}

void new_player::setMotoTime() {}

void new_player::setKettleTime() {}

void new_player::ShowMotoTime(bool on)
{
    Q_UNUSED(on);
}

void new_player::tbMainPressed() {}

void new_player::ChangeStateRunCheck(int state)
{
    Q_UNUSED(state);
}
