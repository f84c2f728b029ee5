#include "supervisor/tadminserver.h"

#include "bus/acceptpause.h"
#include "common/tlsgroups.h"

#include <QSslConfiguration>

#include <sys/socket.h>

MySSlSocket::MySSlSocket(QObject* parent, bool compression)
    : QSslSocket(parent)
{
    QSslConfiguration config = sslConfiguration();
    config.setSslOption(QSsl::SslOptionDisableCompression, !compression);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    TlsGroups::useFastKeyExchange(config);
    setSslConfiguration(config);
    connect(this, &QSslSocket::encryptedBytesWritten, this, [this](qint64 bytes) { bytesTaken += bytes; });
}

void MySSlSocket::setUserId(int id)
{
    uid = id;
    // A connection forced off or refused (negative ids) is nobody's any more.
    if (id <= 0)
        loginName.clear();
    setObjectName(id == 0 ? QString() : QString::number(id));
}

qint64 MySSlSocket::writeData(const char* data, qint64 len)
{
    if (writeLimit > 0 && (over || bytesToWrite() + encryptedBytesToWrite() + len > writeLimit)) {
        if (!over) {
            over = true;
            emit overLimit();
        }
        return -1;
    }
    return QSslSocket::writeData(data, len);
}

QString MySSlSocket::peerText() const
{
    return QStringLiteral("%1:%2").arg(peerAddress().toString()).arg(peerPort());
}

TAdminServer::TAdminServer(QObject* parent)
    : QTcpServer(parent)
{
    // With this many waiting to be handed out, accepting pauses until they are.
    setMaxPendingConnections(acceptBatch);
}

bool TAdminServer::listenWide(const QHostAddress& address, quint16 port, int backlog)
{
    if (!listen(address, port))
        return false;
    // Listening again on a listening socket only changes its queue length.
    ::listen(int(socketDescriptor()), backlog);
    AcceptPause::watch(this, tr("Admin port"));
    return true;
}

void TAdminServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new MySSlSocket(this, compression);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    addPendingConnection(socket);
    if (!handOutQueued) {
        handOutQueued = true;
        QMetaObject::invokeMethod(this, &TAdminServer::handOut, Qt::QueuedConnection);
    }
}

void TAdminServer::handOut()
{
    handOutQueued = false;
    // Taking one lets accepting go on afterwards.
    while (hasPendingConnections())
        emit newConnection(static_cast<MySSlSocket*>(nextPendingConnection()));
}
