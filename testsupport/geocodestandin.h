// A loopback stand-in for the reverse-geocoding service: answers every request with the reply
// scripted for its path (status, headers, body, a delay, a cut), over HTTP or over TLS with a
// certificate the test made, and records each request's line and headers.
//
// Threads: the server runs in a thread of its own, so it answers while the test's thread is
// blocked in the client's waiting call; the script and the records are guarded by a mutex.

#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThread>

#include <memory>

class GeocodeStandIn
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int delayMs = 0;        // before the status line
        int cutAfter = -1;      // close after this many body bytes (Content-Length stays the whole body)

        // An address answer with these parts (element name, text), in order.
        static Reply address(const QList<QPair<QString, QString>>& parts);
        static Reply failure(int code, const QByteArray& reason);
        static Reply redirect(const QByteArray& location);
        static Reply raw(const QByteArray& body);
    };

    struct Request
    {
        QByteArray line; // "GET /reverse?... HTTP/1.1"
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray header(const QByteArray& name) const;
        QByteArray path() const;  // without the query
        QByteArray query() const; // after "?"
    };

    GeocodeStandIn();
    ~GeocodeStandIn();

    // Listens on 127.0.0.1; with a certificate and key (PEM files) it speaks TLS.
    bool start(const QString& certPath = QString(), const QString& keyPath = QString());
    quint16 port() const;
    // "http://127.0.0.1:<port>" or "https://localhost:<port>".
    QString base() const;

    // The reply to every path without one of its own.
    void setReply(const Reply& r);
    void setReply(const QByteArray& path, const Reply& r);

    QList<Request> requests() const;
    void clearRequests();

private:
    friend class GeocodeStandInServer;
    Reply replyFor(const QByteArray& path) const;
    void record(const Request& r);

    mutable QMutex mutex;
    Reply defaultReply;
    QMap<QByteArray, Reply> byPath;
    QList<Request> recorded;
    bool tls = false;
    quint16 listenPort = 0;
    QThread thread;
    QObject* server = nullptr; // lives in `thread`
};
