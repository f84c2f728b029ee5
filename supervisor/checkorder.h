#pragma once

// The order of the password checks on the check threads' queue. A check's turn is one after the
// last one done and one after its address's last one still under way: a wave from a few addresses
// does not queue a login from elsewhere behind all of it, and a flood from ever new addresses does
// not put a second login from one address (operators behind one router) off for as long as it
// lasts. Names known at their address go in a band above the rest.

#include <QHash>
#include <QString>

class CheckOrder
{
public:
    // The turn of a new check from address.
    qint64 take(const QString& address);
    // A check of that turn ended.
    void done(qint64 turn) { clock = qMax(clock, turn); }
    // The address has no check under way any more.
    void forget(const QString& address) { turns.remove(address); }
    // No check under way at all: the turns start again.
    void restart();
    // The place on the queue (the higher first) of a check of that turn, known or not.
    static int priority(bool known, qint64 turn);

private:
    qint64 clock = 0;
    QHash<QString, qint64> turns;
};
