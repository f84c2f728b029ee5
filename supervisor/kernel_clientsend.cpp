// The send path to the client connections: a connection that does not keep up (a slow link, a
// busy desktop) gets its positions held back, one newest per object, so its backlog here stays
// bounded and nobody else waits for it; alarms and information messages are never held.

#include "supervisor/tkernelkeldrun.h"

namespace {

qint64 waitingBytes(const MySSlSocket* socket)
{
    return socket->bytesToWrite() + socket->encryptedBytesToWrite();
}

} // namespace

void TKernelKeldrun::sendToClient(MySSlSocket* socket, const QByteArray& frame, quint32 objectId)
{
    if (objectId == 0 || (!socket->backlog.holding() && waitingBytes(socket) < opts.clientBacklogBytes)) {
        socket->write(frame);
        return;
    }
    if (!socket->backlog.holding()) {
        log(tr("Client %1 (user %2) is %3 KiB behind: it gets only the newest position of each object until it "
               "catches up\n")
                .arg(socket->peerText())
                .arg(socket->userId())
                .arg(waitingBytes(socket) / 1024));
        connect(socket, &QSslSocket::encryptedBytesWritten, this, &TKernelKeldrun::clientBytesWritten,
                Qt::UniqueConnection);
    }
    socket->backlog.hold(objectId, frame);
}

void TKernelKeldrun::clientBytesWritten()
{
    if (auto* socket = qobject_cast<MySSlSocket*>(sender()))
        clientDrained(socket);
}

void TKernelKeldrun::clientDrained(MySSlSocket* socket)
{
    if (!socket->backlog.holding())
        return;
    // Refill up to half the bound, so that the link stays busy and the positions stay fresh.
    const qint64 room = opts.clientBacklogBytes / 2 - waitingBytes(socket);
    if (room <= 0)
        return;
    for (const QByteArray& frame : socket->backlog.take(room))
        socket->write(frame);
    if (!socket->backlog.holding()) {
        log(tr("Client %1 (user %2) has caught up; %3 older position(s) were left out\n")
                .arg(socket->peerText())
                .arg(socket->userId())
                .arg(socket->backlog.replaced()));
        socket->backlog.resetReplaced();
    }
}
