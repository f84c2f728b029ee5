#include "servers/Pellam/provider.h"

#include "common/tlog.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimerEvent>
#include <QXmlStreamReader>

Provider::Provider(QObject* parent)
    : RelayKernel(QStringLiteral("0:000000000000"), parent)
    , http(this)
{
    connect(&http, &HttpRelayLink::logLine, this, [this](const QString& text) {
        if (logLevel > 1)
            logMessage(text);
        inData(text, QByteArray(), QColor(Qt::red));
    });
    connect(&http, &HttpRelayLink::traffic, this, [this](const QString&, const QByteArray& bytes, bool sent) {
        if (!inputDataOn)
            return;
        if (sent) {
            if (logLevel > 2)
                inData(tr("Send data.\n") + QString::fromUtf8(bytes), QByteArray(), QColor(Qt::red));
        } else {
            inData(tr("Received data\n") + QString::fromUtf8(bytes), QByteArray(), QColor(Qt::blue));
        }
    });
    connect(&http, &HttpRelayLink::replyStatus, this, [this](const QString& status) { replyStatus = status; });
    http.setHeaders({{QByteArrayLiteral("content-type"), QByteArrayLiteral("text/xml; charset=utf-8")}});
    http.answerProblem = [](const QByteArray& body) { return answerMessages(body).join(QLatin1Char('\n')); };
    syncTimerId = startTimer(60000);
}

QList<QPair<QString, QString>> Provider::mainDefaults() const
{
    return {{QStringLiteral("URL"), QStringLiteral("http://127.0.0.1:80/gate")},
            {QStringLiteral("IdToTranslate"), QString()},
            {QStringLiteral("IdToNotTranslate"), QString()},
            {QStringLiteral("SynchronizationTime"), QStringLiteral("00:00$")},
            {QStringLiteral("LogLevel"), QStringLiteral("2")}};
}

QString Provider::connectionName() const
{
    return QStringLiteral("bro");
}

bool Provider::LoadSettings(QString path)
{
    const bool ok = RelayKernel::LoadSettings(path);
    if (pLog)
        pLog->Enabled(true);
    HttpRelayLimits l;
    l.queueSize = limits.queueSize;
    l.maxOutstanding = qMin(6, limits.window);
    l.transferTimeoutMs = limits.confirmTimeoutMs;
    l.retryMs = limits.reconnectMs;
    http.setLimits(l);
    http.setUrl(QUrl(url));
    return ok;
}

void Provider::loadMain(QSettings& s, bool)
{
    url = s.value(QStringLiteral("URL")).toString();
    synchronizationTime = s.value(QStringLiteral("SynchronizationTime")).toString();
    logLevel = qint8(s.value(QStringLiteral("LogLevel")).toInt());
    const QString in = s.value(QStringLiteral("IdToTranslate")).toString();
    allObjects = in.isEmpty() || in == QLatin1String("*");
    idToTranslate = idList(in);
    idToNotTranslate = idList(s.value(QStringLiteral("IdToNotTranslate")).toString());
    if (allObjects)
        LoadHash();

    QString sql = QStringLiteral("SELECT \"Id_objects\", \"Type\", \"Enum\" FROM \"Sensors\" WHERE \"Vid\"!='u' ");
    auto ids = [](const QList<uint>& l) {
        QStringList p;
        for (uint id : l)
            p << QString::number(id);
        return p.join(QStringLiteral(", "));
    };
    if (!idToTranslate.isEmpty())
        sql += QStringLiteral("AND \"Id_objects\" in (") + ids(idToTranslate) + QStringLiteral(") ");
    if (!idToNotTranslate.isEmpty())
        sql += QStringLiteral("AND \"Id_objects\" not in (") + ids(idToNotTranslate) + QStringLiteral(") ");
    sql += QStringLiteral("ORDER BY \"Id_objects\", \"Type\"");
    QSqlQuery q(QSqlDatabase::database(dbConnectionName, true));
    if (!q.exec(sql)) {
        qWarning("\"%s\" \"%s\"", qPrintable(q.lastError().text()), qPrintable(sql));
        logMessage(tr("Query error %1").arg(q.lastError().text()));
        return;
    }
    QHash<uint, QHash<quint16, QString>> fresh;
    while (q.next())
        fresh[q.value(0).toUInt()].insert(quint16(q.value(1).toInt()), q.value(2).toString());
    sensorEnums = fresh;
}

void Provider::LoadHash()
{
    QSqlQuery q(QSqlDatabase::database(dbConnectionName, true));
    if (q.exec(QStringLiteral("SELECT count(\"Id\") FROM \"Objects\";")) && q.next())
        objectCount = q.value(0).toInt();
}

bool Provider::exported(uint id) const
{
    return (allObjects || idToTranslate.contains(id)) && !idToNotTranslate.contains(id);
}

void Provider::Start()
{
    synchronize();
}

void Provider::synchronize()
{
    const QByteArray doc = Tables::SynchronizeTable(QSqlDatabase::database(dbConnectionName, true), idToTranslate,
                                                    idToNotTranslate, !allObjects);
    if (!doc.isEmpty())
        http.enqueue(doc);
}

void Provider::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != syncTimerId)
        return;
    const QString now = QTime::currentTime().toString(QStringLiteral("hh:mm"));
    if (QRegularExpression(synchronizationTime).match(now).hasMatch())
        synchronize();
}

void Provider::takeRecord(const RecordMessage& message)
{
    const uint id = uint(message.record.id);
    if (!exported(id))
        return;
    const auto it = sensorEnums.constFind(id);
    if (it == sensorEnums.constEnd())
        return;
    http.enqueue(Monitoring::Measurement(message.record, *it));
}

bool Provider::cardSaved(const QByteArray& command, int objectId)
{
    if (command != "SavedCard" || !exported(uint(objectId)))
        return false;
    const QByteArray doc = Tables::SaveItem(QSqlDatabase::database(dbConnectionName, true), uint(objectId));
    if (!doc.isEmpty())
        http.enqueue(doc);
    return true;
}

QStringList Provider::answerMessages(const QByteArray& body)
{
    QStringList out;
    QXmlStreamReader xml(body);
    QString response;
    qint8 success = 0;
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNextStartElement();
        const QStringRef name = xml.name();
        if (name.contains(QLatin1String("-response")))
            response = name.toString();
        if (name == QLatin1String("success") && xml.isStartElement()) {
            xml.readNext();
            success = qint8(xml.text().toInt());
            if (success == 0)
                break;
            xml.readNext();
        } else if (name == QLatin1String("error-message") && xml.isStartElement()) {
            xml.readNext();
            const QString message = xml.text().toString();
            xml.readNext();
            out << QStringLiteral("%1 in answer %2.\n%3")
                       .arg(success == 1 ? QStringLiteral("Warning") : QStringLiteral("Error"), response, message);
        }
    }
    return out;
}

QStringList Provider::workLines() const
{
    const uint exportedCount = allObjects ? uint(objectCount - idToNotTranslate.size()) : uint(idToTranslate.size());
    return {QStringLiteral("URL: %1").arg(http.shownUrl()),
            QString::fromUtf8("Передается объектов: %1").arg(exportedCount),
            QString::fromUtf8("Не передается объектов: %1").arg(idToNotTranslate.size()),
            QString::fromUtf8("Подключение к серверу: %1").arg(replyStatus),
            QString::fromUtf8("В очереди: %1, ждут ответа: %2").arg(http.queued()).arg(http.outstanding())};
}
