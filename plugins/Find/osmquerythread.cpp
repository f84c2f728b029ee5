/*
 * Sends one reverse-geocoding request and appends the address parts, or a translated error text,
 * to the caller's list. process() builds the address and starts the request, finished() judges the
 * reply and parses its body, and complete() announces the end; an unusable base address goes
 * straight from process() to complete(). A process-wide counter follows the workers, managers and
 * replies alive.
 */
#include "plugins/Find/osmquerythread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QXmlStreamReader>

namespace {

std::atomic<int> g_live{0};

const char kUserAgent[] = "VELT-BOLVAR/5.4 (AO QEL; Russia)";
const char kLanguage[] = "ru-RU,ru";

// Control characters would break the one-line texts the addresses end up in.
QString cleanPart(QString text)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    // Trimming before the cut keeps leading blanks from using up the 256 characters.
    return text.trimmed().left(OsmQueryThread::kMaxPartLength);
}

} // namespace

// An x of 376176000 becomes a longitude of 37.6176 degrees.
OsmQueryThread::OsmQueryThread(int x, int y, int limit)
    : longitude(double(x) / 10000000.0), latitude(double(y) / 10000000.0), partLimit(limit)
{
    ++g_live;
}

OsmQueryThread::~OsmQueryThread()
{
    release();
    --g_live;
}

int OsmQueryThread::liveObjects()
{
    return g_live.load();
}

QUrl OsmQueryThread::requestUrl(const QUrl& base, double lon, double lat)
{
    QUrl url(base);
    QString path = base.path();
    // Base paths "/osm" and "/osm/" both give "/osm/reverse", and a bare "/" gives "/reverse".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/reverse"));
    url.setQuery(QStringLiteral("format=xml&lat=%1&lon=%2&addressdetails=1")
                     .arg(QString::number(lat, 'f', 7), QString::number(lon, 'f', 7)));
    return url;
}

QStringList OsmQueryThread::parseAddress(const QByteArray& body, int limit)
{
    static const QSet<QString> names = {QStringLiteral("house_number"), QStringLiteral("highway"),
                                        QStringLiteral("road"),         QStringLiteral("suburb"),
                                        QStringLiteral("village"),      QStringLiteral("city"),
                                        QStringLiteral("hamlet"),       QStringLiteral("county"),
                                        QStringLiteral("state")};
    // A limit of 3 gives 3; 0, a negative limit or 100 gives 32.
    const int cap = limit > 0 ? qMin(limit, kMaxParts) : kMaxParts;
    QStringList parts;
    QXmlStreamReader xml(body);
    while (!xml.atEnd() && !xml.hasError() && parts.size() < cap) {
        xml.readNext();
        if (!xml.isStartElement() || !names.contains(xml.name().toString()))
            continue;
        // The element's whole text: comments, CDATA and child elements do not cut it short.
        const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
        // An answer that breaks off inside an element loses that part but keeps those read before
        // it.
        if (xml.hasError())
            break;
        parts << cleanPart(text);
    }
    return parts;
}

void OsmQueryThread::process()
{
    // Created here and not in the constructor, so that it belongs to the worker thread.
    manager = new QNetworkAccessManager;
    ++g_live;
    connect(manager, &QNetworkAccessManager::finished, this, &OsmQueryThread::finished);
    const bool schemeOk = baseUrl.scheme() == QLatin1String("https") || baseUrl.scheme() == QLatin1String("http");
    if (!baseUrl.isValid() || !schemeOk || baseUrl.host().isEmpty()) {
        qWarning() << "Find: reverse geocoding base address is not an http(s) address:" << baseUrl.toString();
        if (result)
            *result << QCoreApplication::translate("Find", "Server error");
        complete();
        return;
    }
    const QUrl url = requestUrl(baseUrl, longitude, latitude);
    qDebug() << url.toString();
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", kUserAgent);
    request.setRawHeader("Accept-Language", kLanguage);
    // Redirects stay on the same scheme, host and port: never to plain http or another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = manager->get(request);
    ++g_live;
    // No receiver is named, so the count also drops when the reply is deleted with its manager
    // during this object's destruction.
    connect(reply, &QObject::destroyed, [] { --g_live; });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > kMaxBody && !oversized) {
            // Set before abort(), which emits the finished signals at once: finished() must
            // already see the flag.
            oversized = true;
            reply->abort();
        }
    });
}

void OsmQueryThread::finished(QNetworkReply* reply)
{
    // The reply is still emitting its signal, so it can't be deleted directly here.
    reply->deleteLater();
    qDebug() << reply->error();
    // Without an HTTP response the attribute is empty and gives 0, which counts as a failure
    // below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QStringList parts;
    if (oversized) {
        qWarning() << "Find: reverse geocoding answer above" << kMaxBody << "bytes refused";
        parts << QCoreApplication::translate("Find", "Server error");
    } else if (reply->error() != QNetworkReply::NoError || status != 200) {
        // Only a 200 carries an address; 204, an unfollowed redirect or an error status is a failure.
        parts << QCoreApplication::translate("Find", "Server error");
    } else {
        const QByteArray body = reply->read(kMaxBody);
        qDebug() << QString::fromUtf8(body);
        parts = parseAddress(body, partLimit);
    }
    if (result)
        *result << parts;
    complete();
}

void OsmQueryThread::complete()
{
    emit finishedSignal();
    // Pairs with the acquire load in isFinished(): a thread that sees true also sees the finished
    // list. A slot called directly by the signal above still reads false.
    finishedFlag.store(true, std::memory_order_release);
}

void OsmQueryThread::release()
{
    // Runs at the thread's end and again from the destructor; the null pointer keeps the second
    // call from deleting or counting down twice.
    if (manager) {
        // The manager's replies are its children and go with it.
        delete manager;
        manager = nullptr;
        --g_live;
    }
}
