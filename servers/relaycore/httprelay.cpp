#include "servers/relaycore/httprelay.h"

#include "servers/relaycore/httpconnection.h"

namespace {

bool busyStatus(int code)
{
    return code == 408 || code == 429 || (code >= 500 && code <= 599);
}

} // namespace

HttpRelayLink::HttpRelayLink(QObject* parent)
    : QObject(parent)
{
    retryTimer.setSingleShot(true);
    // A pause the endpoint asked for (Retry-After) must not end early, as a coarse timer may.
    retryTimer.setTimerType(Qt::PreciseTimer);
    connect(&retryTimer, &QTimer::timeout, this, &HttpRelayLink::onRetry);
    overflowTimer.setSingleShot(true);
    connect(&overflowTimer, &QTimer::timeout, this, &HttpRelayLink::onOverflowReport);
    setLimits(lim);
}

HttpRelayLink::~HttpRelayLink()
{
    for (HttpConnection* c : qAsConst(connections)) {
        c->disconnect(this);
        c->abort();
    }
}

void HttpRelayLink::setLimits(const HttpRelayLimits& limits)
{
    lim = limits;
    lim.queueSize = qMax(1, lim.queueSize);
    lim.maxOutstanding = qBound(1, lim.maxOutstanding, 6);
    lim.transferTimeoutMs = qMax(1, lim.transferTimeoutMs);
    lim.retryMs = qMax(1, lim.retryMs);
    lim.overflowReportMs = qMax(1, lim.overflowReportMs);
    lim.maxBackoffMs = qMax(lim.retryMs, lim.maxBackoffMs);
    retryTimer.setInterval(lim.retryMs);
    overflowTimer.setInterval(lim.overflowReportMs);
}

void HttpRelayLink::enqueue(const QByteArray& body)
{
    // The documents being posted do not count: they go on to their answer.
    while (int(items.size()) - inFlight >= lim.queueSize && dropOldest()) {
    }
    Item it;
    it.body = body;
    items.push_back(std::move(it));
    pump();
}

bool HttpRelayLink::dropOldest()
{
    // The oldest document that waits: one being posted may reach the endpoint, and one already
    // answered (behind an older one still out) is gone from the queue's point of view.
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->conn || it->done)
            continue;
        items.erase(it);
        ++dropped;
        ++burstDrops;
        if (!overflowTimer.isActive())
            overflowTimer.start();
        return true;
    }
    return false;
}

void HttpRelayLink::onOverflowReport()
{
    if (burstDrops == 0)
        return;
    emit logLine(tr("Queue for %1 full (%2 documents): the %3 oldest were dropped")
                     .arg(shownUrl())
                     .arg(lim.queueSize)
                     .arg(burstDrops));
    burstDrops = 0;
}

HttpConnection* HttpRelayLink::freeConnection()
{
    for (HttpConnection* c : qAsConst(connections)) {
        if (!c->busy())
            return c;
    }
    if (connections.size() >= lim.maxOutstanding)
        return nullptr;
    auto* c = new HttpConnection(this);
    connect(c, &HttpConnection::answered, this,
            [this, c](int code, const QByteArray& body, const QByteArray& retryAfter) { onAnswered(c, code, body, retryAfter); });
    connect(c, &HttpConnection::failed, this, [this, c](const QString& error) { onFailed(c, error); });
    connect(c, &HttpConnection::sslError, this, &HttpRelayLink::sslError);
    connections.append(c);
    return c;
}

void HttpRelayLink::pump()
{
    if (paused)
        return;
    for (size_t i = 0; i < items.size() && inFlight < lim.maxOutstanding; ++i) {
        Item& it = items[i];
        if (it.done || it.conn)
            continue;
        HttpConnection* c = freeConnection();
        if (!c)
            return;
        it.conn = c;
        ++inFlight;
        ++posted;
        emit traffic(tr("Sent data"), it.body, true);
        c->post(target, HttpConnection::buildRequest(target, rawHeaders, it.body), lim.transferTimeoutMs);
    }
}

QString HttpRelayLink::clean(const QString& text) const
{
    QString t = text;
    t.replace(target.toString(), shownUrl());
    t.replace(target.toString(QUrl::FullyEncoded), shownUrl());
    return t;
}

void HttpRelayLink::popDone()
{
    while (!items.empty() && items.front().done)
        items.pop_front();
}

HttpRelayLink::Item* HttpRelayLink::itemOf(HttpConnection* conn)
{
    for (Item& it : items) {
        if (it.conn == conn)
            return &it;
    }
    return nullptr;
}

void HttpRelayLink::pauseFor(int ms)
{
    if (paused)
        return;
    paused = true;
    retryTimer.start(ms);
}

void HttpRelayLink::onAnswered(HttpConnection* conn, int code, const QByteArray& body, const QByteArray& retryAfter)
{
    Item* item = itemOf(conn);
    if (!item)
        return;
    item->conn = nullptr;
    --inFlight;
    ++answered;
    if (away) {
        away = false;
        emit logLine(tr("%1 answers again; %2 documents wait").arg(shownUrl()).arg(items.size()));
    }
    emit traffic(tr("Received data"), body, false);
    const bool taken = code >= 200 && code <= 299;
    emit replyStatus(taken ? QStringLiteral("Ok") : tr("HTTP %1").arg(code));
    // The platform's own refusal of the document (a SOAP fault comes as HTTP 500) is final:
    // posting it again would hold every later document behind it for ever.
    const QString problem = answerProblem && (taken || code == 500) ? answerProblem(body) : QString();
    if (busyStatus(code) && problem.isEmpty()) {
        // Busy or failing for now: the document stays and goes again after a growing pause.
        ++errors;
        emit failed();
        if (!paused) {
            backoffMs = backoffMs == 0 ? lim.retryMs : qMin(2 * backoffMs, lim.maxBackoffMs);
            bool ok = false;
            const qint64 asked = retryAfter.trimmed().toLongLong(&ok);
            const int delay = ok && asked > 0 ? int(qBound<qint64>(backoffMs, asked * 1000, lim.maxBackoffMs)) : backoffMs;
            emit logLine(tr("%1 answered HTTP %2: %3 documents wait, posting again in %4 ms")
                             .arg(shownUrl())
                             .arg(code)
                             .arg(items.size())
                             .arg(delay));
            pauseFor(delay);
        }
        return;
    }
    backoffMs = 0;
    item->done = true;
    if (!taken) {
        ++errors;
        emit failed();
        emit logLine(problem.isEmpty()
                         ? tr("%1 answered HTTP %2: the document is not sent again").arg(shownUrl()).arg(code)
                         : tr("%1 answered HTTP %2 (%3): the document is not sent again").arg(shownUrl()).arg(code).arg(problem));
    } else if (!problem.isEmpty()) {
        emit logLine(problem);
    }
    popDone();
    pump();
}

void HttpRelayLink::onFailed(HttpConnection* conn, const QString& error)
{
    Item* item = itemOf(conn);
    if (!item)
        return;
    item->conn = nullptr;
    --inFlight;
    // No answer: the document goes again, after a pause so that a platform that is away is not
    // hammered.
    ++errors;
    emit failed();
    emit replyStatus(clean(error));
    if (!paused && !away) {
        emit logLine(tr("No answer from %1 (%2): %3 documents wait, posting again in %4 ms")
                         .arg(shownUrl())
                         .arg(clean(error))
                         .arg(items.size())
                         .arg(lim.retryMs));
    }
    away = true;
    pauseFor(lim.retryMs);
}

void HttpRelayLink::onRetry()
{
    paused = false;
    pump();
}
