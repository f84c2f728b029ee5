#include "bus/tmylocalsocket.h"

#include "bus/busframe.h"
#include "common/tlog.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

TMyLocalSocket::TMyLocalSocket(QObject* parent)
    : QLocalSocket(parent)
{
    connect(this, SIGNAL(readyRead()), this, SLOT(processReadyRead()));
    connect(this, SIGNAL(bytesWritten(qint64)), this, SLOT(trimUnsent()));
    connect(this, SIGNAL(bytesWritten(qint64)), this, SLOT(latestMayFollow()));
    connect(this, &QIODevice::bytesWritten, this, [this] { waiting.start(); });
}

void TMyLocalSocket::processReadyRead()
{
    emit NewData(this);
}

bool TMyLocalSocket::peerUid(qintptr descriptor, uint* uid, QString* error)
{
    struct ucred cred;
    socklen_t len = sizeof(cred);
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(descriptor < 0 ? EBADF : errno));
        return false;
    }
    if (uid)
        *uid = cred.uid;
    return true;
}

bool TMyLocalSocket::peerIsSameUser(qintptr descriptor, QString* why)
{
    uint uid = 0;
    QString error;
    if (!peerUid(descriptor, &uid, &error)) {
        if (why)
            *why = QStringLiteral("peer credentials unavailable (%1)").arg(error);
        return false;
    }
    const uint own = uint(::geteuid());
    if (uid != own) {
        if (why)
            *why = QStringLiteral("peer runs as uid %1, not as uid %2").arg(uid).arg(own);
        return false;
    }
    return true;
}

bool TMyLocalSocket::writeFrame(const QByteArray& frame, quint64 mark)
{
    if (state() != QLocalSocket::ConnectedState)
        return false;
    if (over || !hasRoom()) {
        if (!over) {
            over = true;
            QMetaObject::invokeMethod(this, "reportOverLimit", Qt::QueuedConnection);
        }
        return false;
    }
    int data = 0;
    if (trackUnsent) {
        // Remember it first: a write error inside flush() reports through the error handlers.
        data = BusFrame::countData(frame);
        dataSent += quint64(data);
        // The peer's silence counts from the first data frame it has not answered.
        if (data > 0 && !confirming && !legacy && !linkClock.isValid())
            linkClock.start();
        unsent.push_back(MarkedFrame{frame, mark, data > 0 ? dataSent : 0, false});
        unsentBytes += frame.size();
    }
    write(frame);
    // Records written in one turn of the event loop leave in one write: they stay kept until the
    // peer confirms them, so nothing is lost by holding them to the end of the turn. Anything else
    // (and whatever is held before it) leaves at once.
    if (data > 0) {
        if (!flushPosted) {
            flushPosted = true;
            QMetaObject::invokeMethod(this, "flushHeld", Qt::QueuedConnection);
        }
        return true;
    }
    flushPosted = false;
    flush();
    if (trackUnsent)
        trimUnsent();
    return true;
}

void TMyLocalSocket::reportOverLimit()
{
    if (over && state() == QLocalSocket::ConnectedState)
        emit overLimit(this);
}

qint64 TMyLocalSocket::writeData(const char* data, qint64 size)
{
    if (bytesToWrite() == 0)
        waiting.start();
    const qint64 n = QLocalSocket::writeData(data, size);
    if (n > 0)
        bytesIn += n;
    return n;
}

void TMyLocalSocket::writeLatest(const QByteArray& frame)
{
    heldLatest = frame;
    if (!sendLatest())
        latestMayFollow();
}

bool TMyLocalSocket::sendLatest()
{
    // Whatever the buffer still holds is the tail of what was handed in.
    if (bytesIn - bytesToWrite() < latestEnd)
        return false;
    const QByteArray frame = heldLatest;
    heldLatest.clear();
    if (writeFrame(frame))
        latestEnd = bytesIn;
    return true;
}

void TMyLocalSocket::latestMayFollow()
{
    // Looked at after the turn: a slot of this signal (or the one that held the frame) may write
    // and flush after it, and a flush inside the signal reports nothing.
    if (heldLatest.isEmpty() || latestPosted)
        return;
    latestPosted = true;
    QMetaObject::invokeMethod(this, "writeHeldLatest", Qt::QueuedConnection);
}

void TMyLocalSocket::writeHeldLatest()
{
    latestPosted = false;
    if (!heldLatest.isEmpty())
        sendLatest();
}

void TMyLocalSocket::flushHeld()
{
    if (!flushPosted)
        return;
    flushPosted = false;
    if (state() != QLocalSocket::ConnectedState)
        return;
    flush();
    trimUnsent();
}

void TMyLocalSocket::startLink()
{
    over = false;
    dataSent = 0;
    peerTaken = 0;
    confirming = false;
    legacy = false;
    linkClock.invalidate();
}

void TMyLocalSocket::peerTook(quint64 count)
{
    confirming = true;
    legacy = false;
    peerTaken = qMax(peerTaken, count);
    trimUnsent();
}

bool TMyLocalSocket::checkLegacy(int afterMs)
{
    if (!trackUnsent || confirming || knownToConfirm || legacy || !linkClock.isValid() || linkClock.elapsed() < afterMs
        || state() != QLocalSocket::ConnectedState)
        return false;
    legacy = true;
    trimUnsent();
    return true;
}

void TMyLocalSocket::trimUnsent()
{
    // The bytes still in our write buffer are the tail of what we wrote: a frame has left once the
    // frames after it cover that tail. A data frame is let go once it has left and the peer has
    // taken it (or, from a peer that never says so, once it has left). Only meaningful until the
    // link is aborted, which drops the buffer.
    if (unsent.empty()
        || (state() != QLocalSocket::ConnectedState && state() != QLocalSocket::ClosingState))
        return;
    const qint64 pending = bytesToWrite();
    while (!unsent.empty() && unsentBytes - unsent.front().bytes.size() >= pending) {
        const MarkedFrame& f = unsent.front();
        if (!legacy && f.seq != 0 && f.seq > peerTaken)
            break;
        unsentBytes -= f.bytes.size();
        unsent.pop_front();
    }
}

quint64 TMyLocalSocket::oldestUnsentMark()
{
    trimUnsent();
    for (const MarkedFrame& f : unsent) {
        if (f.mark != 0)
            return f.mark;
    }
    return 0;
}

QList<TMyLocalSocket::MarkedFrame> TMyLocalSocket::takeUnsent()
{
    trimUnsent();
    QList<MarkedFrame> frames;
    frames.reserve(int(unsent.size()));
    for (const MarkedFrame& f : unsent) {
        // Only data frames go again: a command, an answer or the bus's own word was meant for the
        // process that was there (a "QuitSignal" would stop the one started after it).
        if (f.seq == 0)
            continue;
        MarkedFrame again = f;
        again.resent = f.seq != 0;
        frames.append(again);
    }
    unsent.clear();
    unsentBytes = 0;
    return frames;
}

TMyLocalServer::TMyLocalServer(QObject* parent)
    : QLocalServer(parent)
{
}

void TMyLocalServer::incomingConnection(quintptr socketDescriptor)
{
    QString why;
    if (!TMyLocalSocket::peerIsSameUser(qintptr(socketDescriptor), &why)) {
        logMessage(QCoreApplication::translate("TConnector", "Connection refused on %1: %2\n").arg(serverName(), why));
        ::close(int(socketDescriptor));
        return;
    }
    auto* link = new TMyLocalSocket(this);
    link->setSocketDescriptor(qintptr(socketDescriptor), QLocalSocket::ConnectedState, QIODevice::ReadWrite);
    link->setReadBufferSize(ReadBufferLimit);
    emit newConnection(link);
}
