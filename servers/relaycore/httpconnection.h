#pragma once

// One keep-alive HTTP/1.1 connection of the HTTP relays, plain or TLS. It posts one request at a
// time and reads its answer (by Content-Length, chunked, or up to the close). Each request goes
// out in one write with Nagle off: a request written as header and body in two pieces waits, on
// every request after the first of a connection, for the endpoint's delayed acknowledgement of
// the header (about 40 ms), which held a relay to some 120 posts a second.
//
// A request on a reused connection that the endpoint had already closed (no byte of an answer
// came) is written once more on a fresh connection before it counts as unanswered.

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QTcpSocket;

class HttpConnection : public QObject
{
    Q_OBJECT
public:
    explicit HttpConnection(QObject* parent = nullptr);
    ~HttpConnection() override;

    // Posts request (the whole request: head and body) to the host and port of url. An answer
    // or failure is told once, unless abort() comes first.
    void post(const QUrl& url, const QByteArray& request, int timeoutMs);
    // Forgets the request under way and closes the connection.
    void abort();
    bool busy() const { return pending; }

    // The request bytes for body: request line, Host, the given headers, Content-Length and, when
    // the URL carries a user name, basic authorization.
    static QByteArray buildRequest(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                                   const QByteArray& body);

    // One answer read from the front of what the endpoint sent (interim answers skipped); closed:
    // the endpoint closed the connection after these bytes.
    struct Answer
    {
        enum State { Incomplete, Broken, Whole };
        State state = Incomplete;
        QString error; // Broken: why
        int status = 0;
        QByteArray body;
        QByteArray retryAfter; // the header's text, empty when absent
        bool keepAlive = true;
        int length = 0; // Whole: the bytes it took
    };
    static Answer readAnswer(const QByteArray& in, bool closed);

signals:
    // status: the HTTP status code; retryAfter: the header's text, empty when absent.
    void answered(int status, const QByteArray& body, const QByteArray& retryAfter);
    // No answer: refused, reset, closed, timed out, or a TLS failure.
    void failed(const QString& error);
    void sslError();

private slots:
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onTimeout();

private:
    void openSocket();
    void dropSocket();
    // mayRetry: a closed or reset kept connection may take the request once more.
    void fail(const QString& error, bool mayRetry = true);
    // Parses the buffer; true when a whole answer was taken (and told).
    bool takeAnswer(bool closed);

    QTcpSocket* socket = nullptr;
    QUrl target;
    QString hostKey; // scheme, host and port the socket talks to
    QByteArray outgoing;
    QByteArray inBuffer;
    QTimer timer;
    bool pending = false;
    bool reused = false;     // the request went out on a connection that served one before
    bool answerStarted = false;
    bool keepAlive = true;
    bool connected = false;
};
