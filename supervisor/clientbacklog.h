#pragma once

// The positions held back for a gateway connection that does not keep up. A position is state,
// not history: of each object only the newest is kept, in the place its object first took, so a
// slow client's backlog stays one frame per object however long it lags. Alarms and information
// messages never come here; they are written at once.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QtGlobal>

class ClientBacklog
{
public:
    bool holding() const { return !order.isEmpty(); }
    int held() const { return order.size(); }
    qint64 heldBytes() const { return bytes; }
    // Positions left out since the connection fell behind (replaced by a newer one).
    qint64 replaced() const { return dropped; }

    // Keeps frame as the newest position of objectId, in place of an older one.
    void hold(quint32 objectId, const QByteArray& frame);
    // Takes held frames, oldest place first, until about budget bytes are taken (one at least).
    QList<QByteArray> take(qint64 budget);
    // Forgets the count of replaced positions (after the connection caught up).
    void resetReplaced() { dropped = 0; }

private:
    QHash<quint32, QByteArray> frames;
    QList<quint32> order;
    qint64 bytes = 0;
    qint64 dropped = 0;
};
