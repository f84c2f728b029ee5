#pragma once

// A loopback HTTP endpoint for the HTTP relays' tests: it keeps every request body and answers
// as its mode says (an answer, a SOAP fault, HTTP 500, a slow answer, no answer), or refuses
// connections once stopped.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class HttpStandIn : public QObject
{
public:
    enum Mode { Answer, Fault, Error500, Slow, Silent };

    HttpStandIn()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    bool listen(quint16 port = 0) { return server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return server.serverPort(); }
    void close() { server.close(); }

    Mode mode = Answer;
    int slowMs = 300;
    // Error500 answers with this status, errorsLeft times (-1: always), then as Answer.
    QByteArray errorStatus = "500 Internal Server Error";
    int errorsLeft = -1;
    QByteArray retryAfter; // sent with error answers when set
    QByteArray errorBody;  // the body of error answers when set (a SOAP fault in a 500)
    bool closeAfterAnswer = false; // ends the connection after each answer, without saying so
    QByteArray answerBody = "<?xml version=\"1.0\"?><Envelope><Body><ok/></Body></Envelope>";
    QList<QByteArray> bodies;   // every request body, in arrival order
    QList<QByteArray> headers;  // the header block of each
    QList<qint64> answerTimes;  // when each answer went (ms since the epoch)

private:
    void read(QTcpSocket* s)
    {
        QByteArray& buf = pending[s];
        buf += s->readAll();
        for (;;) {
            const int end = buf.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buf.left(end);
            int length = 0;
            for (const QByteArray& line : head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toInt();
            }
            if (buf.size() < end + 4 + length)
                return;
            const QByteArray body = buf.mid(end + 4, length);
            buf.remove(0, end + 4 + length);
            headers.append(head);
            bodies.append(body);
            respond(s);
        }
    }
    void respond(QTcpSocket* s)
    {
        QByteArray status = "200 OK";
        QByteArray body = answerBody;
        switch (mode) {
        case Silent: return;
        case Fault:
            body = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                   "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>Client</faultcode><faultstring>bad object</faultstring>"
                   "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
            break;
        case Error500:
            if (errorsLeft != 0) {
                status = errorStatus;
                if (!errorBody.isEmpty())
                    body = errorBody;
                if (errorsLeft > 0)
                    --errorsLeft;
            }
            break;
        default: break;
        }
        QByteArray extra;
        if (status != "200 OK" && !retryAfter.isEmpty())
            extra = "Retry-After: " + retryAfter + "\r\n";
        const QByteArray reply = "HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\n" + extra + "Content-Length: "
                                 + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        answerTimes.append(QDateTime::currentMSecsSinceEpoch());
        if (closeAfterAnswer) {
            s->write(reply);
            s->disconnectFromHost();
            return;
        }
        if (mode == Slow) {
            QTimer::singleShot(slowMs, s, [s, reply] { s->write(reply); });
            return;
        }
        s->write(reply);
    }

    QTcpServer server;
    QHash<QTcpSocket*, QByteArray> pending;
};
