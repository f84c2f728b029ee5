#pragma once

// A loopback stand-in for the touch-key server: listens on port 18001 of an address 127.0.0.N of
// its own (the first free N from the one asked), records the bytes every connection sends, and
// answers each whole request (QByteArray command, qint32; version 11 data stream, no framing) with
// the answer scripted for its command, written in pieces of `chunk` bytes, one event-loop turn
// apart, so the client reads them separately. Runs in the caller's thread.

#include <QByteArray>
#include <QDate>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

struct TouchKeyRow
{
    qint32 value = 0;
    QString first;
    QString second;
    QDate date;
};

class TouchKeyStandIn : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kPort = 18001;

    // "Open", the count and the rows.
    static QByteArray OpenAnswer(const QList<TouchKeyRow>& rows);
    // Any other status, alone.
    static QByteArray StatusAnswer(const QByteArray& status);

    // Listens on 127.0.0.<firstN> or the next free of up to 40 addresses; false when none is free.
    bool start(int firstN);
    QHostAddress address() const { return server.serverAddress(); }

    // The answer to a command ("Key", "Update"); none scripted: no answer.
    void setAnswer(const QByteArray& command, const QByteArray& answer) { answers.insert(command, answer); }
    // Piece size of the answers' writes (0: all at once).
    void setChunk(int bytes) { chunk = bytes; }
    // Closes every open connection from the server's side.
    void dropClients();

    // Every byte received, over all connections, in order.
    QByteArray received() const { return bytes; }
    // The commands of the whole requests received, in order.
    QList<QByteArray> commands() const { return requestCommands; }
    int connectionCount() const { return connections; }

private:
    void onConnection();
    void onRead(QTcpSocket* socket);
    void writePieces(QTcpSocket* socket, QByteArray rest);

    QTcpServer server;
    QMap<QByteArray, QByteArray> answers;
    QMap<QTcpSocket*, QByteArray> pending;
    QByteArray bytes;
    QList<QByteArray> requestCommands;
    int chunk = 0;
    int connections = 0;
};
