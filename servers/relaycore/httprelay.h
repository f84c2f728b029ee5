#pragma once

// The sending side of the HTTP relays: documents wait in a bounded FIFO and are posted at most
// `maxOutstanding` at a time, each on a keep-alive connection of its own (HttpConnection). A 2xx
// answer takes a document out; 408, 429 and 5xx (the endpoint busy or failing for now) keep it
// and pause posting, first for `retryMs`, doubling up to `maxBackoffMs` while they go on (at
// least what Retry-After asks, within that cap); any other status is logged and the document
// dropped (sending it again would be refused again); a request without an answer (refused,
// reset, past the transfer time-out) is posted again after `retryMs`, from the first unanswered
// document. The queue bounds the documents not being posted; a full one drops the oldest of
// them, logged once per burst.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>
#include <QUrl>

#include <deque>

class HttpConnection;
#include <functional>

struct HttpRelayLimits
{
    int queueSize = 100000;
    int maxOutstanding = 6;
    int transferTimeoutMs = 30000;
    int retryMs = 5000;
    int overflowReportMs = 1000;
    int maxBackoffMs = 60000;
};

class HttpRelayLink : public QObject
{
    Q_OBJECT
public:
    explicit HttpRelayLink(QObject* parent = nullptr);
    ~HttpRelayLink() override;

    void setLimits(const HttpRelayLimits& limits);
    void setUrl(const QUrl& url) { target = url; }
    QUrl url() const { return target; }
    // The URL as logs and panels may show it: without user name and password.
    QString shownUrl() const { return target.toDisplayString(QUrl::RemoveUserInfo); }
    void setHeaders(const QList<QPair<QByteArray, QByteArray>>& headers) { rawHeaders = headers; }
    // A problem the platform reports inside a 2xx or 500 answer (a SOAP error message); empty:
    // none. A 500 answer that holds one is final, not retried.
    std::function<QString(const QByteArray& body)> answerProblem;

    void enqueue(const QByteArray& body);

    int queued() const { return int(items.size()); }
    int outstanding() const { return inFlight; }
    qint64 postedTotal() const { return posted; }
    qint64 answeredTotal() const { return answered; }
    qint64 errorTotal() const { return errors; }
    qint64 droppedTotal() const { return dropped; }

signals:
    void logLine(const QString& text);
    void traffic(const QString& text, const QByteArray& bytes, bool sent);
    void sslError();
    void failed(); // an HTTP error status or no answer
    // After every finished request: "Ok", or the error text of a failed one.
    void replyStatus(const QString& status);

private slots:
    void onRetry();
    void onOverflowReport();

private:
    struct Item
    {
        QByteArray body;
        HttpConnection* conn = nullptr; // posting it now
        bool done = false;
    };
    void pump();
    void popDone();
    QString clean(const QString& text) const;
    bool dropOldest(); // false: every document is being posted or answered
    Item* itemOf(HttpConnection* conn);
    void onAnswered(HttpConnection* conn, int code, const QByteArray& body, const QByteArray& retryAfter);
    void onFailed(HttpConnection* conn, const QString& error);
    void pauseFor(int ms);
    HttpConnection* freeConnection();

    HttpRelayLimits lim;
    QUrl target;
    QList<QPair<QByteArray, QByteArray>> rawHeaders;
    QList<HttpConnection*> connections;
    QTimer retryTimer;
    QTimer overflowTimer;
    std::deque<Item> items;
    int inFlight = 0;
    bool paused = false;
    bool away = false; // the last request found no platform
    int backoffMs = 0; // pause after the last busy answer; 0 after a taken one
    qint64 posted = 0;
    qint64 answered = 0;
    qint64 errors = 0;
    qint64 dropped = 0;
    qint64 burstDrops = 0;
};
