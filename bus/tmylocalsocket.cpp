#include "bus/tmylocalsocket.h"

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
    if (trackUnsent) {
        // Remember it first: a write error inside flush() reports through the error handlers.
        unsent.push_back(MarkedFrame{frame, mark});
        unsentBytes += frame.size();
    }
    write(frame);
    flush();
    if (trackUnsent)
        trimUnsent();
    return true;
}

void TMyLocalSocket::trimUnsent()
{
    // The bytes still in our write buffer are the tail of what we wrote: keep only the frames that
    // overlap that tail. Only meaningful until the link is aborted, which drops the buffer.
    if (unsent.empty()
        || (state() != QLocalSocket::ConnectedState && state() != QLocalSocket::ClosingState))
        return;
    const qint64 pending = bytesToWrite();
    while (!unsent.empty() && unsentBytes - unsent.front().bytes.size() >= pending) {
        unsentBytes -= unsent.front().bytes.size();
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
    for (const MarkedFrame& f : unsent)
        frames.append(f);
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
