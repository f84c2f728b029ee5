/*
 * Answers HTTP requests from a script and keeps a record of them. The server collects a
 * connection's bytes up to the blank line, parses the head, records it, looks up the reply by path
 * and writes it after the reply's delay. The sockets live in the server's thread, while the script
 * and the records are shared with the callers under the mutex. Replies are looked up per request,
 * so they can be set before or after the start.
 */
#include "testsupport/geocodestandin.h"

#include <QFile>
#include <QMutexLocker>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

GeocodeStandIn::Reply GeocodeStandIn::Reply::address(const QList<QPair<QString, QString>>& parts)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                     "<reversegeocode timestamp=\"Fri, 18 Dec 26 06:00:00 +0000\" querystring=\"q\">\n"
                     "<result place_id=\"1\" osm_type=\"way\" lat=\"55.7\" lon=\"37.6\">whole text</result>\n"
                     "<addressparts>";
    for (const auto& p : parts)
        xml += "<" + p.first.toUtf8() + ">" + p.second.toUtf8() + "</" + p.first.toUtf8() + ">";
    // Country and postcode follow the caller's parts in every answer, even when the list is empty.
    xml += "<country>Россия</country><postcode>101000</postcode></addressparts>\n</reversegeocode>\n";
    return raw(xml);
}

GeocodeStandIn::Reply GeocodeStandIn::Reply::failure(int code, const QByteArray& reason)
{
    Reply r;
    r.status = code;
    r.reason = reason;
    return r;
}

GeocodeStandIn::Reply GeocodeStandIn::Reply::redirect(const QByteArray& location)
{
    Reply r = failure(301, "Moved Permanently");
    r.headers << qMakePair(QByteArray("Location"), location);
    return r;
}

GeocodeStandIn::Reply GeocodeStandIn::Reply::raw(const QByteArray& body)
{
    Reply r;
    r.headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/xml; charset=UTF-8"));
    r.body = body;
    return r;
}

QByteArray GeocodeStandIn::Request::header(const QByteArray& name) const
{
    // The first header of that name wins; an absent one gives the same empty result as one without
    // a value.
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

QByteArray GeocodeStandIn::Request::path() const
{
    // "GET /reverse?q=1 HTTP/1.1" gives "/reverse"; value() turns a line without a second word
    // into an empty path.
    const QList<QByteArray> words = line.split(' ');
    return words.value(1).split('?').value(0);
}

QByteArray GeocodeStandIn::Request::query() const
{
    const QByteArray target = line.split(' ').value(1);
    const int q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

// The server of the stand-in: one request per connection, answered as scripted.
class GeocodeStandInServer : public QTcpServer
{
public:
    GeocodeStandInServer(GeocodeStandIn* owner, const QByteArray& cert, const QByteArray& key)
        : standIn(owner), certificate(cert), privateKey(key)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        // The head may arrive in several pieces, so the handler's shared buffer keeps them between
        // calls.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int end = buffer->indexOf("\r\n\r\n");
            // The mark stops bytes that arrive after the head from setting off a second answer.
            if (end < 0 || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            answer(socket, buffer->left(end));
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Without a certificate the socket stays unencrypted and works as plain TCP.
        if (!certificate.isEmpty()) {
            socket->setLocalCertificate(QSslCertificate(certificate, QSsl::Pem));
            socket->setPrivateKey(QSslKey(privateKey, QSsl::Rsa, QSsl::Pem));
            socket->startServerEncryption();
        }
    }

private:
    void answer(QSslSocket* socket, const QByteArray& head)
    {
        GeocodeStandIn::Request request;
        const QList<QByteArray> lines = head.split('\n');
        request.line = lines.value(0).trimmed();
        for (int i = 1; i < lines.size(); ++i) {
            // Only the first colon splits: "Host: localhost:8080" gives "Host" and
            // "localhost:8080".
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers << qMakePair(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
        }
        // Recorded before the answer goes out, so a client that has its reply finds the request in
        // requests().
        standIn->record(request);
        const GeocodeStandIn::Reply reply = standIn->replyFor(request.path());
        // The timer leaves the thread free for other connections during the delay, and with the
        // socket as context it lapses if the socket is deleted first.
        QTimer::singleShot(reply.delayMs, socket, [socket, reply] {
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reply.reason + "\r\n";
            for (const auto& h : reply.headers)
                out += h.first + ": " + h.second + "\r\n";
            // With a body of 100 bytes and cutAfter 10, the client is promised 100 and gets 10;
            // cutAfter 0 sends the headers alone.
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
            out += reply.cutAfter >= 0 ? reply.body.left(reply.cutAfter) : reply.body;
            socket->write(out);
            if (reply.cutAfter >= 0) {
                socket->flush();
                socket->close();
                return;
            }
            socket->disconnectFromHost();
        });
    }

    GeocodeStandIn* standIn;
    QByteArray certificate;
    QByteArray privateKey;
};

GeocodeStandIn::GeocodeStandIn()
{
    thread.start();
}

GeocodeStandIn::~GeocodeStandIn()
{
    // The server and its child sockets must be deleted in the thread they live in, and the
    // blocking call ends that before the event loop is told to quit.
    if (server)
        QMetaObject::invokeMethod(server, [this] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

bool GeocodeStandIn::start(const QString& certPath, const QString& keyPath)
{
    QByteArray cert, key;
    if (!certPath.isEmpty()) {
        QFile c(certPath), k(keyPath);
        if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly))
            return false;
        cert = c.readAll();
        key = k.readAll();
        tls = true;
    }
    // Created without a parent, since an object with one cannot be moved to another thread.
    auto* s = new GeocodeStandInServer(this, cert, key);
    s->moveToThread(&thread);
    server = s;
    bool ok = false;
    // Listening starts in the server's thread; blocking keeps the reference to ok valid and sets
    // listenPort before start() returns.
    QMetaObject::invokeMethod(
        s, [s, &ok, this] {
            ok = s->listen(QHostAddress::LocalHost);
            listenPort = s->serverPort();
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

quint16 GeocodeStandIn::port() const
{
    return listenPort;
}

QString GeocodeStandIn::base() const
{
    return (tls ? QStringLiteral("https://localhost:%1") : QStringLiteral("http://127.0.0.1:%1")).arg(listenPort);
}

void GeocodeStandIn::setReply(const Reply& r)
{
    QMutexLocker lock(&mutex);
    defaultReply = r;
    // Drops the replies set per path, so set the default first and those after it.
    byPath.clear();
}

void GeocodeStandIn::setReply(const QByteArray& path, const Reply& r)
{
    QMutexLocker lock(&mutex);
    byPath.insert(path, r);
}

GeocodeStandIn::Reply GeocodeStandIn::replyFor(const QByteArray& path) const
{
    QMutexLocker lock(&mutex);
    return byPath.value(path, defaultReply);
}

void GeocodeStandIn::record(const Request& r)
{
    QMutexLocker lock(&mutex);
    recorded << r;
}

QList<GeocodeStandIn::Request> GeocodeStandIn::requests() const
{
    QMutexLocker lock(&mutex);
    // Returns a copy, which later requests do not change.
    return recorded;
}

void GeocodeStandIn::clearRequests()
{
    QMutexLocker lock(&mutex);
    recorded.clear();
}
