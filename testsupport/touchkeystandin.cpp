/*
 * Plays the server side of a request protocol on loopback sockets. Each accepted socket has its
 * own buffer in pending; whole requests are cut from its front and looked up in answers. A match
 * goes out through writePieces, which continues on a timer, so the thread needs a running event
 * loop. An answer must be set before its request is parsed.
 */
#include "testsupport/touchkeystandin.h"

#include <QDataStream>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

QByteArray TouchKeyStandIn::OpenAnswer(const QList<TouchKeyRow>& rows)
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << QByteArrayLiteral("Open") << qint32(rows.size());
    for (const TouchKeyRow& r : rows)
        out << r.value << r.first << r.second << r.date;
    return b;
}

QByteArray TouchKeyStandIn::StatusAnswer(const QByteArray& status)
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << status;
    return b;
}

bool TouchKeyStandIn::start(int firstN)
{
    // Stops below 255: from 250 it tries only 250 to 254.
    for (int n = firstN; n < firstN + 40 && n < 255; ++n) {
        if (server.listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(n)), kPort)) {
            connect(&server, &QTcpServer::newConnection, this, &TouchKeyStandIn::onConnection);
            return true;
        }
    }
    return false;
}

void TouchKeyStandIn::dropClients()
{
    // A copy of the keys, since disconnecting can run the handler that removes from pending.
    const QList<QTcpSocket*> open = pending.keys();
    for (QTcpSocket* s : open)
        s->disconnectFromHost();
}

void TouchKeyStandIn::onConnection()
{
    while (QTcpSocket* s = server.nextPendingConnection()) {
        ++connections;
        s->setParent(this);
        pending.insert(s, QByteArray());
        connect(s, &QIODevice::readyRead, this, [this, s] { onRead(s); });
        connect(s, &QAbstractSocket::disconnected, this, [this, s] {
            pending.remove(s);
            s->deleteLater();
        });
    }
}

void TouchKeyStandIn::onRead(QTcpSocket* socket)
{
    const QByteArray in = socket->readAll();
    bytes += in;
    QByteArray& buf = pending[socket];
    buf += in;
    for (;;) {
        QDataStream s(buf);
        s.setVersion(QDataStream::Qt_4_5);
        QByteArray command;
        qint32 one = 0;
        s >> command >> one;
        // A request cut short stays whole in buf, and the next read parses it again from its
        // start.
        if (s.status() != QDataStream::Ok)
            return;
        buf.remove(0, int(s.device()->pos()));
        requestCommands << command;
        if (answers.contains(command))
            writePieces(socket, answers.value(command));
    }
}

void TouchKeyStandIn::writePieces(QTcpSocket* socket, QByteArray rest)
{
    // With chunk 4, an 11-byte answer goes out as 4, 4 and 3.
    const int n = chunk > 0 ? qMin(chunk, rest.size()) : rest.size();
    socket->write(rest.left(n));
    socket->flush();
    rest.remove(0, n);
    if (rest.isEmpty())
        return;
    // The socket may be deleted during the pause; the guard is then null and the rest is dropped.
    QPointer<QTcpSocket> guard(socket);
    // A pause between pieces so that each reaches the client as a read of its own.
    QTimer::singleShot(15, this, [this, guard, rest] {
        if (guard)
            writePieces(guard, rest);
    });
}
