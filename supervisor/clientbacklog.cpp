/*
 * Keeps one frame per object in a hash, the sending order in a list and a running byte total.
 */
#include "supervisor/clientbacklog.h"

void ClientBacklog::hold(quint32 objectId, const QByteArray& frame)
{
    auto it = frames.find(objectId);
    if (it == frames.end()) {
        frames.insert(objectId, frame);
        order.append(objectId);
    } else {
        bytes -= it->size();
        *it = frame;
        ++dropped;
    }
    bytes += frame.size();
}

QList<QByteArray> ClientBacklog::take(qint64 budget)
{
    QList<QByteArray> out;
    qint64 taken = 0;
    // With budget 100, frames of 60 and 70 both go.
    while (!order.isEmpty() && (out.isEmpty() || taken < budget)) {
        const QByteArray frame = frames.take(order.takeFirst());
        taken += frame.size();
        bytes -= frame.size();
        out.append(frame);
    }
    return out;
}
