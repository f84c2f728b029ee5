#pragma once

// The route request cycle of the fast track player: the "Get_routes" payload, and which answers
// are taken. An answer is taken only while one is awaited (from the request until its answer, a
// cancel or a file read), so a late answer never replaces what the user has since chosen.

#include <QByteArray>
#include <QList>

class RushtrackRequest
{
public:
    // The payload of "Get_routes" (stream version 11): the object ids, from, to and the minimal
    // parking length, 4 + 4n + 12 bytes. The period is written through qint32, bit for bit.
    static QByteArray routesPayload(const QList<int>& objects, uint from, uint to, int minParkingSeconds);
    static QByteArray routesCommand() { return QByteArrayLiteral("Get_routes"); }
    static QByteArray cancelCommand() { return QByteArrayLiteral("KillReport"); }
    static QByteArray receiver() { return QByteArrayLiteral("Rushtrack_Server1"); }

    // A request went out: its answer is awaited, the cancelled flag cleared.
    void sent();
    // "Cancel": nothing awaited any more, cancelled set.
    void cancelled();
    // A track file replaces the view: nothing awaited, and it is shown (cancelled cleared).
    void fileRead();
    // True when this answer is the awaited one; it is then no longer awaited.
    bool takeAnswer(const QByteArray& command);

    bool isAwaiting() const { return awaiting; }
    bool isCancelled() const { return cancel; }

private:
    bool awaiting = false;
    bool cancel = false;
};
