#include "servers/relaycore/httprelay.h"

#include <QNetworkReply>
#include <QNetworkRequest>

HttpRelayLink::HttpRelayLink(QObject* parent)
    : QObject(parent)
    , network(this)
{
    connect(&network, &QNetworkAccessManager::finished, this, &HttpRelayLink::onFinished);
    connect(&network, &QNetworkAccessManager::sslErrors, this, [this] { emit sslError(); });
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, &HttpRelayLink::onRetry);
    overflowTimer.setSingleShot(true);
    connect(&overflowTimer, &QTimer::timeout, this, &HttpRelayLink::onOverflowReport);
    setLimits(lim);
}

HttpRelayLink::~HttpRelayLink()
{
    network.disconnect(this);
    for (Item& it : items) {
        if (it.reply) {
            it.reply->disconnect();
            it.reply->abort();
            it.reply->deleteLater();
        }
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
    retryTimer.setInterval(lim.retryMs);
    overflowTimer.setInterval(lim.overflowReportMs);
}

void HttpRelayLink::enqueue(const QByteArray& body)
{
    while (int(items.size()) >= lim.queueSize)
        dropOldest();
    Item it;
    it.body = body;
    items.push_back(std::move(it));
    pump();
}

void HttpRelayLink::dropOldest()
{
    Item& oldest = items.front();
    if (oldest.reply) {
        // Its answer no longer matters.
        oldest.reply->disconnect();
        oldest.reply->abort();
        oldest.reply->deleteLater();
        --inFlight;
    }
    items.pop_front();
    ++dropped;
    ++burstDrops;
    if (!overflowTimer.isActive())
        overflowTimer.start();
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

void HttpRelayLink::pump()
{
    if (paused)
        return;
    for (size_t i = 0; i < items.size() && inFlight < lim.maxOutstanding; ++i) {
        Item& it = items[i];
        if (it.done || it.reply)
            continue;
        QNetworkRequest request(target);
        for (const auto& h : qAsConst(rawHeaders))
            request.setRawHeader(h.first, h.second);
        request.setTransferTimeout(lim.transferTimeoutMs);
        it.reply = network.post(request, it.body);
        ++inFlight;
        ++posted;
        emit traffic(tr("Sent data"), it.body, true);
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

void HttpRelayLink::onFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    Item* item = nullptr;
    for (Item& it : items) {
        if (it.reply == reply) {
            item = &it;
            break;
        }
    }
    if (!item)
        return;
    item->reply = nullptr;
    --inFlight;
    const QByteArray body = reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() > 0) {
        ++answered;
        if (away) {
            away = false;
            emit logLine(tr("%1 answers again; %2 documents wait").arg(shownUrl()).arg(items.size()));
        }
        item->done = true;
        const int code = status.toInt();
        emit traffic(tr("Received data"), body, false);
        emit replyStatus(code >= 200 && code <= 299 ? QStringLiteral("Ok") : clean(reply->errorString()));
        if (code < 200 || code > 299) {
            ++errors;
            emit failed();
            emit logLine(tr("%1 answered HTTP %2 (%3): the document is not sent again")
                             .arg(shownUrl())
                             .arg(code)
                             .arg(clean(reply->errorString())));
        } else if (answerProblem) {
            const QString problem = answerProblem(body);
            if (!problem.isEmpty())
                emit logLine(problem);
        }
        popDone();
        pump();
        return;
    }
    // No answer: the document goes again, after a pause so that a platform that is away is not
    // hammered.
    ++errors;
    emit failed();
    emit replyStatus(clean(reply->errorString()));
    if (!paused && !away) {
        emit logLine(tr("No answer from %1 (%2): %3 documents wait, posting again in %4 ms")
                         .arg(shownUrl())
                         .arg(clean(reply->errorString()))
                         .arg(items.size())
                         .arg(lim.retryMs));
    }
    away = true;
    if (!paused) {
        paused = true;
        retryTimer.start();
    }
}

void HttpRelayLink::onRetry()
{
    paused = false;
    pump();
}
