/*
 * Numbers checks as they arrive and ranks them for the queue.
 */
#include "supervisor/checkorder.h"

qint64 CheckOrder::take(const QString& address)
{
    const qint64 turn = qMax(clock, turns.value(address)) + 1;
    turns[address] = turn;
    return turn;
}

void CheckOrder::restart()
{
    clock = 0;
    turns.clear();
}

int CheckOrder::priority(bool known, qint64 turn)
{
    const int band = 400000000;
    // Turn 5 ranks 799999995 if known, otherwise 399999995.
    return (known ? 2 : 1) * band - int(qBound<qint64>(0, turn, band - 1));
}
