// Each gateway connection's share of the servers (UserShare): while it has more requests in flight
// to the servers, or more answers waiting for it, than its bounds allow, its frames wait unread.
// Every road from a client to a server is a forwarded command; answers of the supervisor's own
// commands (logs, settings, the scheme) wait for it like any other.

#include "supervisor/tkernelkeldrun.h"

#include "common/tlog.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace {

// A flush inside a command's handling says bytes were written at once: the frames that waited are
// read from the event loop, never inside another connection's command.
constexpr Qt::ConnectionType resumeLater = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);

qint64 waitingFor(const MySSlSocket* socket)
{
    return socket->bytesToWrite() + socket->encryptedBytesToWrite();
}

} // namespace

qint64 TKernelKeldrun::serverTook(const void* link) const
{
    for (TMyLocalSocket* l : connector->inConnections) {
        if (l != link)
            continue;
        // What the server has not read yet is in our buffer or still in the socket's. A local
        // socket's queue is told in the memory it takes, more than its bytes: never below none.
        int unread = 0;
        if (::ioctl(int(l->socketDescriptor()), SIOCOUTQ, &unread) != 0)
            unread = 0;
        const qint64 read = l->bytesHandedIn() - l->bytesToWrite() - unread;
        const qint64 taken = qMax<qint64>(0, read);
        // A server that has read nothing for a while (stopped, hung) holds no user back: what it
        // has not taken counts against its link's own bound, past which its commands are refused,
        // and its users go on with the other servers. It read when the count passes its best.
        LinkProgress& p = linkProgress[link];
        if (read > p.taken || !p.still.isValid()) {
            p.taken = read;
            p.still.start();
        } else if (taken < l->bytesHandedIn() && p.still.elapsed() >= opts.noticeAwayMs) {
            return l->bytesHandedIn();
        }
        return taken;
    }
    linkProgress.remove(link);
    return -1;
}

bool TKernelKeldrun::overShare(MySSlSocket* socket)
{
    if (!socket->authorized)
        return false;
    return socket->share.over({opts.userRequestBytes, opts.userAnswerBytes}, waitingFor(socket),
                              [this](const void* link) { return serverTook(link); });
}

void TKernelKeldrun::noteRequest(MySSlSocket* socket, TMyLocalSocket* link, qint64 bytes)
{
    socket->share.sent(link, link->bytesHandedIn(), bytes);
    // Its server taking them lets the connections waiting for it go on.
    connect(link, &QIODevice::bytesWritten, this, &TKernelKeldrun::sharesMayGoOn, resumeLater);
}

void TKernelKeldrun::shareLeft(MySSlSocket* socket)
{
    if (!socket->authorized || socket->userId() <= 0 || socket->share.empty())
        return;
    const auto taken = [this](const void* link) { return serverTook(link); };
    if (socket->share.requestsWaiting(taken) == 0)
        return;
    // Users who never come back: those whose requests were all taken make room.
    if (leftShares.size() > 1024) {
        for (auto it = leftShares.begin(); it != leftShares.end();)
            it = it->requestsWaiting(taken) == 0 ? leftShares.erase(it) : std::next(it);
    }
    leftShares[socket->userId()].adopt(socket->share);
}

void TKernelKeldrun::shareJoined(MySSlSocket* socket)
{
    auto it = leftShares.find(socket->userId());
    if (it == leftShares.end())
        return;
    socket->share.adopt(*it);
    leftShares.erase(it);
}

void TKernelKeldrun::holdShare(MySSlSocket* socket)
{
    if (socket->share.held)
        return;
    socket->share.held = true;
    heldShares.append(socket);
    // What it sends meanwhile stays in the network, not here.
    socket->setReadBufferSize(64 * 1024);
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &TKernelKeldrun::sharesMayGoOn, resumeLater);
    if (floodLineDue(shareHolds)) {
        log(tr("Client %1 (user %2) has more in flight than its share (%3 KiB of its requests not taken by the servers, "
               "%4 KiB waiting for it): its further frames wait (%5 such)\n")
                .arg(socket->peerText())
                .arg(socket->userId())
                .arg(socket->share.requestsWaiting([this](const void* link) { return serverTook(link); }) / 1024)
                .arg(waitingFor(socket) / 1024)
                .arg(shareHolds.count));
        shareHolds.count = 0;
    }
}

void TKernelKeldrun::sharesMayGoOn()
{
    const QList<MySSlSocket*> held = heldShares;
    for (MySSlSocket* socket : held) {
        if (!adminSockets.contains(socket)) {
            heldShares.removeAll(socket);
            continue;
        }
        if (overShare(socket))
            continue;
        heldShares.removeAll(socket);
        socket->share.held = false;
        socket->setReadBufferSize(0);
        socket->cutter.append(socket->readAll());
        readFrames(socket);
    }
}
