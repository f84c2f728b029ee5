/*
 * Turns position records into SOAP PutCoord calls and queues them on an HTTP link. loadMain reads
 * which objects to relay and loadHash maps their ids to outside identifiers; takeRecord checks a
 * record against both and passes the text built by putCoord to the link. The link reports back
 * through signals that drive the counters, and it uses faultText to find errors in answers. Every
 * ten seconds after Start, TimerEvent shows the counters if input data output is on, and then
 * clears them.
 */
#include "servers/SoapRelay/soaprelay.h"

#include "common/tlog.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QXmlStreamReader>

#include <cmath>

#ifndef RELAY_REVISION
// Used when the build sets no revision. A replacement must also be a string literal, because
// QStringLiteral takes it at compile time.
#define RELAY_REVISION "0:000000000000"
#endif

SoapRelay::SoapRelay(QObject* parent)
    : RelayKernel(QStringLiteral(RELAY_REVISION), parent)
    , http(this)
{
    connect(&statisticsTimer, &QTimer::timeout, this, &SoapRelay::TimerEvent);
    connect(&http, &HttpRelayLink::logLine, this, &SoapRelay::note);
    // One signal serves both directions, and sent tells them apart. Counting goes on even when the
    // output to "InData" is off.
    connect(&http, &HttpRelayLink::traffic, this, [this](const QString& text, const QByteArray& bytes, bool sent) {
        if (sent)
            ++sentCount;
        else
            ++answerCount;
        if (inputDataOn)
            SetAction(QByteArrayLiteral("InData"), bytes, text.toUtf8(), QColor(Qt::blue), -1);
    });
    connect(&http, &HttpRelayLink::sslError, this, [this] { ++sslErrorCount; });
    connect(&http, &HttpRelayLink::failed, this, [this] {
        ++errorCount;
        if (inputDataOn)
            SetAction(QByteArrayLiteral("InData"), tr("Error in reply").toUtf8(), QByteArray(), QColor(Qt::blue), -1);
    });
    http.setHeaders({{QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Velt5 SoapRelay")},
                     {QByteArrayLiteral("Connection"), QByteArrayLiteral("Keep-Alive")},
                     {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/xml; charset=utf-8")}});
    // An empty string tells the link that the answer is good; any other text is the problem to
    // report.
    http.answerProblem = [](const QByteArray& body) {
        const QString fault = faultText(body);
        return fault.isEmpty() ? QString() : tr("Error in answer: %1").arg(fault);
    };
}

QList<QPair<QString, QString>> SoapRelay::mainDefaults() const
{
    return {{QStringLiteral("URL"), QStringLiteral("http://127.0.0.1:80/gate")}, {QStringLiteral("Objects"), QString()}};
}

QString SoapRelay::connectionName() const
{
    return QStringLiteral("Browser1");
}

bool SoapRelay::LoadSettings(QString path)
{
    // The base class goes first: the limits and the url, which loadMain fills, are copied to the
    // link right after it.
    const bool ok = RelayKernel::LoadSettings(path);
    HttpRelayLimits l;
    l.queueSize = limits.queueSize;
    // At most six requests may wait for an answer at once: a window of 10 becomes 6, a window of 4
    // stays 4.
    l.maxOutstanding = qMin(6, limits.window);
    l.transferTimeoutMs = limits.confirmTimeoutMs;
    l.retryMs = limits.reconnectMs;
    http.setLimits(l);
    http.setUrl(QUrl(url, QUrl::TolerantMode));
    return ok;
}

void SoapRelay::Start()
{
    statisticsTimer.start(10000);
}

void SoapRelay::loadMain(QSettings& s, bool)
{
    url = s.value(QStringLiteral("URL")).toString();
    const QString objectsText = s.value(QStringLiteral("Objects")).toString();
    // Only a lone asterisk selects all objects; any other text is read as a list of ids. The list
    // stays empty in that case, and takeRecord tests allObjects before it looks there.
    allObjects = objectsText == QLatin1String("*");
    objectIds = allObjects ? QList<uint>() : idList(objectsText);
    loadHash();
}

void SoapRelay::loadHash()
{
    // The lookup does not open the connection. If it is not open, the query fails, the error is
    // logged and the identifiers loaded earlier stay in use.
    QSqlQuery q(QSqlDatabase::database(dbConnectionName, false));
    if (!q.exec(QStringLiteral("SELECT \"Id_objects\", \"Value\" FROM \"Objects_property\" WHERE \"Name\" = 'soap_id'"))) {
        logMessage(tr("Outside identifiers not read: %1").arg(q.lastError().text()));
        return;
    }
    // Filled apart and assigned at the end, so objects that have lost their identifier drop out,
    // while a failed query leaves the old map whole.
    QHash<uint, QByteArray> fresh;
    while (q.next()) {
        QByteArray id = q.value(1).toByteArray();
        // The value is cut at its first zero byte, so that padding after the text does not become
        // part of the identifier.
        const int zero = id.indexOf('\0');
        if (zero >= 0)
            id.truncate(zero);
        // Short identifiers are filled with zeros on the left, so "42" becomes "000042"; those of
        // six or more characters stay as they are.
        fresh.insert(q.value(0).toUInt(), id.rightJustified(6, '0'));
    }
    objectMap = fresh;
}

QByteArray SoapRelay::putCoord(const QByteArray& soapId, const MobData& r)
{
    float valid = 0;
    // The first sensor of type 13 decides the valid attribute; without one it is 0.
    for (const Sensor& s : r.sensors) {
        if (s.type == 13) {
            valid = s.value;
            break;
        }
    }
    // Converting a float outside the range of qint32 is undefined, so NaN, infinities and sizes
    // from 2e9 up become 0. The fraction is dropped: 1.9 gives 1.
    const qint32 validInt = std::isfinite(valid) && std::fabs(valid) < 2e9f ? qint32(valid) : 0;
    // The time is read as unsigned, so a stored -1 counts as 4294967295 seconds and not as one
    // second before the epoch.
    const QString time = QDateTime::fromSecsSinceEpoch(qint64(quint32(r.time_unix)), Qt::UTC)
                             .toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss'Z'"));
    // The identifier is the object card's text: escaped, so that it cannot change the document.
    const QString id = QString::fromLatin1(soapId).toHtmlEscaped();
    // The pieces are joined with + and not with arg(), so a percent sign in the identifier stays
    // plain text. Coordinates are stored in ten-millionths of a degree: 375000000 is written as
    // 37.5000000000.
    const QString call = QStringLiteral("        <ws:PutCoord>\n            <ObjectID>") + id
                         + QStringLiteral("</ObjectID>\n            <Coord time=\"") + time + QStringLiteral("\" lon=\"")
                         + QString::number(double(r.sens_1) / 10000000.0, 'f', 10) + QStringLiteral("\" lat=\"")
                         + QString::number(double(r.sens_2) / 10000000.0, 'f', 10) + QStringLiteral("\" speed=\"")
                         + QString::number(quint32(r.sens_3)) + QStringLiteral("\" dir=\"") + QString::number(quint32(r.sens_4))
                         + QStringLiteral("\" valid=\"") + QString::number(validInt)
                         + QStringLiteral("\"/>\n        </ws:PutCoord>");
    const QString body = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<soapenv:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope\">\n"
                                        "    <soapenv:Body>\n        ")
                         + call + QStringLiteral("\n    </soapenv:Body>\n</soapenv:Envelope>");
    return body.toUtf8();
}

QString SoapRelay::faultText(const QByteArray& body)
{
    // A cheap test that spares most answers the XML parsing; the word alone does not yet make a
    // fault, the element has to be found below.
    if (!body.contains("Fault"))
        return QString();
    QXmlStreamReader xml(body);
    bool inFault = false;
    QString text;
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // name() leaves out the namespace prefix, so the element matches whatever prefix the
            // server uses.
            if (xml.name() == QLatin1String("Fault"))
                inFault = true;
            else if (inFault && xml.name() == QLatin1String("faultstring"))
                text = xml.readElementText();
        }
    }
    if (!inFault)
        return QString();
    // The text must not be empty here, because empty means no fault to the caller. A SOAP 1.2
    // fault, which has no faultstring element, gets the general text.
    return text.isEmpty() ? QStringLiteral("SOAP fault") : text;
}

void SoapRelay::takeRecord(const RecordMessage& message)
{
    const uint id = uint(message.record.id);
    // Objects that were not selected are dropped here without being counted, so withoutIdentity
    // covers only selected objects that have no identifier.
    if (!allObjects && !objectIds.contains(id))
        return;
    const auto it = objectMap.constFind(id);
    if (it == objectMap.constEnd()) {
        ++withoutIdentity;
        return;
    }
    // The call is built now, so records already queued keep the identifier they had even if the
    // map is loaded again.
    http.enqueue(putCoord(*it, message.record));
}

void SoapRelay::TimerEvent()
{
    if (inputDataOn) {
        const QString text = tr("Statistic") + QStringLiteral("\nSended packets:    %1\nReceived answers:  %2\n"
                                                              "Errors:            %3\nSSL errors:        %4")
                                                   .arg(sentCount)
                                                   .arg(answerCount)
                                                   .arg(errorCount)
                                                   .arg(sslErrorCount);
        SetAction(QByteArrayLiteral("InData"), text.toUtf8(), QByteArray(), QColor(Qt::blue), -1);
    }
    // Cleared even when nothing was shown, so each report covers one ten-second period and not the
    // time since the output was last on. withoutIdentity is left alone and keeps growing for
    // workLines.
    sentCount = answerCount = errorCount = sslErrorCount = 0;
}

QStringList SoapRelay::workLines() const
{
    // The third figure is the size of objectMap, that is, the objects for which loadHash found a
    // 'soap_id' property.
    return {QStringLiteral("URL: %1").arg(http.shownUrl()),
            QString::fromUtf8("Количество ретранслируемых объектов: %1").arg(objectIds.size()),
            QString::fromUtf8("Всего объектов в базе: %1").arg(objectMap.size()),
            QString::fromUtf8("В очереди: %1, ждут ответа: %2").arg(http.queued()).arg(http.outstanding()),
            QString::fromUtf8("Без идентификатора (не отправлены): %1").arg(withoutIdentity)};
}
