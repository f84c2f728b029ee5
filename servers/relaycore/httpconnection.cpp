#include "servers/relaycore/httpconnection.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace {

// Answers beyond this are a broken endpoint, not a reason to grow.
constexpr int MaxAnswerBytes = 16 * 1024 * 1024;

QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& name)
{
    for (const QByteArray& line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

// The body of a chunked answer from `at`; false while incomplete. *end: where the answer ends.
bool dechunk(const QByteArray& in, int at, QByteArray& body, int* end, bool* bad)
{
    body.clear();
    for (;;) {
        const int eol = in.indexOf("\r\n", at);
        if (eol < 0)
            return false;
        bool ok = false;
        const qint64 size = in.mid(at, eol - at).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || size > MaxAnswerBytes) {
            *bad = true;
            return false;
        }
        at = eol + 2;
        if (size == 0) {
            // Trailer lines up to an empty one.
            const int stop = in.indexOf("\r\n\r\n", at - 2);
            if (stop < 0)
                return false;
            *end = stop + 4;
            return true;
        }
        if (in.size() < at + size + 2)
            return false;
        body.append(in.constData() + at, int(size));
        at += int(size) + 2;
    }
}

} // namespace

HttpConnection::HttpConnection(QObject* parent)
    : QObject(parent)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &HttpConnection::onTimeout);
}

HttpConnection::~HttpConnection()
{
    dropSocket();
}

QByteArray HttpConnection::buildRequest(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                                        const QByteArray& body)
{
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (url.hasQuery())
        path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    QByteArray r = "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool connection = false;
    for (const auto& h : headers) {
        if (h.first.toLower() == "content-length" || h.first.toLower() == "host")
            continue;
        connection |= h.first.toLower() == "connection";
        r += h.first + ": " + h.second + "\r\n";
    }
    if (!connection)
        r += "Connection: Keep-Alive\r\n";
    if (!url.userName().isEmpty()) {
        const QByteArray credentials = url.userName().toUtf8() + ':' + url.password().toUtf8();
        r += "Authorization: Basic " + credentials.toBase64() + "\r\n";
    }
    r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    return r + body;
}

void HttpConnection::post(const QUrl& url, const QByteArray& request, int timeoutMs)
{
    const QString key = url.scheme() + QLatin1Char('|') + url.host() + QLatin1Char('|') + QString::number(url.port(-1));
    if (socket && key != hostKey)
        dropSocket();
    target = url;
    hostKey = key;
    outgoing = request;
    inBuffer.clear();
    pending = true;
    answerStarted = false;
    timer.start(timeoutMs);
    if (socket && connected) {
        reused = true;
        socket->write(outgoing);
        return;
    }
    reused = false;
    if (!socket)
        openSocket();
}

void HttpConnection::openSocket()
{
    connected = false;
    keepAlive = true;
    const bool tls = target.scheme() == QLatin1String("https");
    if (tls) {
        auto* s = new QSslSocket(this);
        connect(s, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this, [this] { emit sslError(); });
        connect(s, &QSslSocket::encrypted, this, &HttpConnection::onConnected);
        socket = s;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, &HttpConnection::onConnected);
    }
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::onDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpConnection::onError);
    const quint16 port = quint16(target.port(tls ? 443 : 80));
    if (tls)
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(target.host(), port);
    else
        socket->connectToHost(target.host(), port);
}

void HttpConnection::dropSocket()
{
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    socket = nullptr;
    connected = false;
}

void HttpConnection::abort()
{
    pending = false;
    timer.stop();
    dropSocket();
}

void HttpConnection::onConnected()
{
    connected = true;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (pending)
        socket->write(outgoing);
}

void HttpConnection::onReadyRead()
{
    const QByteArray bytes = socket->readAll();
    if (!pending) {
        // Nothing asked: an endpoint that talks out of turn is not kept.
        if (!bytes.isEmpty())
            dropSocket();
        return;
    }
    answerStarted = true;
    inBuffer += bytes;
    if (inBuffer.size() > MaxAnswerBytes) {
        fail(tr("answer over %1 bytes").arg(MaxAnswerBytes));
        return;
    }
    takeAnswer(false);
}

void HttpConnection::onDisconnected()
{
    const bool wasPending = pending;
    if (wasPending && takeAnswer(true))
        return;
    if (wasPending)
        fail(tr("connection closed by the endpoint"));
    else
        dropSocket();
}

void HttpConnection::onError(QAbstractSocket::SocketError error)
{
    if (!socket)
        return;
    if (!pending) {
        dropSocket();
        return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError && takeAnswer(true))
        return;
    fail(socket->errorString());
}

void HttpConnection::onTimeout()
{
    if (pending)
        fail(tr("no answer within %1 ms").arg(timer.interval()), false);
}

void HttpConnection::fail(const QString& error, bool mayRetry)
{
    if (mayRetry && pending && reused && !answerStarted) {
        // A kept connection the endpoint had closed meanwhile: once more on a fresh one.
        reused = false;
        dropSocket();
        openSocket();
        return;
    }
    pending = false;
    timer.stop();
    dropSocket();
    emit failed(error);
}

HttpConnection::Answer HttpConnection::readAnswer(const QByteArray& in, bool closed)
{
    Answer a;
    const auto broken = [&a](const QString& error) {
        a.state = Answer::Broken;
        a.error = error;
        return a;
    };
    int at = 0;
    for (;;) {
        const int headEnd = in.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            return closed ? broken(tr("connection closed inside an answer")) : a;
        const QList<QByteArray> lines = in.mid(at, headEnd - at).split('\n');
        const QList<QByteArray> status = lines.first().trimmed().split(' ');
        bool ok = false;
        const int code = status.size() >= 2 ? status.at(1).toInt(&ok) : 0;
        if (!status.first().startsWith("HTTP/1.") || !ok || code < 100 || code > 999)
            return broken(tr("not an HTTP answer"));
        if (code < 200) {
            at = headEnd + 4; // an interim answer ("100 Continue")
            continue;
        }
        const QByteArray connection = headerValue(lines, "connection").toLower();
        const bool http10 = status.first() == "HTTP/1.0";
        a.keepAlive = http10 ? connection == "keep-alive" : connection != "close";
        int end = headEnd + 4;
        const QByteArray length = headerValue(lines, "content-length");
        if (code == 204 || code == 304) {
        } else if (headerValue(lines, "transfer-encoding").toLower().contains("chunked")) {
            bool bad = false;
            if (!dechunk(in, headEnd + 4, a.body, &end, &bad)) {
                a.body.clear();
                return bad || closed ? broken(tr("broken chunked answer")) : a;
            }
        } else if (!length.isEmpty()) {
            const qint64 n = length.toLongLong(&ok);
            if (!ok || n < 0 || n > MaxAnswerBytes)
                return broken(tr("unreadable Content-Length"));
            if (in.size() < end + n)
                return closed ? broken(tr("connection closed inside an answer")) : a;
            a.body = in.mid(end, int(n));
            end += int(n);
        } else {
            // Up to the close.
            if (!closed)
                return a;
            a.body = in.mid(end);
            end = in.size();
        }
        a.state = Answer::Whole;
        a.status = code;
        a.retryAfter = headerValue(lines, "retry-after");
        a.length = end;
        return a;
    }
}

bool HttpConnection::takeAnswer(bool closed)
{
    const Answer a = readAnswer(inBuffer, closed);
    if (a.state == Answer::Incomplete)
        return false;
    if (a.state == Answer::Broken) {
        fail(a.error);
        return true;
    }
    inBuffer.remove(0, a.length);
    pending = false;
    timer.stop();
    if (!a.keepAlive || closed)
        dropSocket();
    emit answered(a.status, a.body, a.retryAfter);
    return true;
}
