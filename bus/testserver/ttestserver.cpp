#include "bus/testserver/ttestserver.h"

#include "common/recordmessage.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The commands of the site controller's service menu.
bool isSiteCommand(const QByteArray& c)
{
    return c.startsWith("Get_ZDevices_for_") || c == "Query_counter" || c == "Need_query" || c == "Reset_KS"
        || c == "Send_counter_number" || c == "Send_counters_numbers" || c == "Send_main_UIN"
        || c == "Write_direct_in_port" || c == "Send_KI_number";
}

} // namespace

TTestServer::TTestServer(QObject* parent)
    : TServerPlugin(parent)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(NewData(uchar,QByteArray&,TMyLocalSocket*)));
}

bool TTestServer::LoadSettings(QString iniPath)
{
    TServerPlugin::LoadSettings(iniPath);
    if (iniPath.isEmpty())
        iniPath = getIniNameDefault(false);
    QSettings settings(iniPath, QSettings::IniFormat);
    QSettings* templ = prepareTemplateSettings();
    templ->beginGroup(QStringLiteral("Main"));
    templ->setValue(QStringLiteral("ReportData"), true);
    templ->setValue(QStringLiteral("EchoData"), false);
    templ->setValue(QStringLiteral("LogData"), false);
    templ->setValue(QStringLiteral("UINs"), QString());
    templ->setValue(QStringLiteral("CheckSequences"), false);
    templ->endGroup();
    templ->sync();
    rebuildSettingsByTemplate(settings, *templ);
    settings.beginGroup(QStringLiteral("Main"));
    reportData = settings.value(QStringLiteral("ReportData"), true).toBool();
    echoData = settings.value(QStringLiteral("EchoData"), false).toBool();
    logData = settings.value(QStringLiteral("LogData"), false).toBool();
    uins.clear();
    for (const QString& u : settings.value(QStringLiteral("UINs")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        uins.append(u.toUtf8());
    const bool sequences = settings.value(QStringLiteral("CheckSequences"), false).toBool();
    settings.endGroup();
    if (sequences)
        openDataBaseBySettings(dbName, settings, QStringLiteral("Base"), QString());
    return true;
}

void TTestServer::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket*)
{
    QDataStream in(data);
    in.setVersion(BusFrame::StreamVersion);
    if (command == "QuitSignal") {
        logMessage(tr("QuitSignal: stopping"));
        QCoreApplication::quit();
    } else if (command == "Echo") {
        answer(command, data, id, QColor(Qt::blue));
    } else if (command == "GetName") {
        answer(command, connector->GetServerName().toUtf8(), id);
    } else if (command == "GetLinks") {
        QList<QByteArray> outs;
        QList<QByteArray> ins;
        for (const TMyLocalSocket* link : qAsConst(connector->outConnections))
            outs << link->peerName + (link->state() == QLocalSocket::ConnectedState ? "+" : "-");
        for (const TMyLocalSocket* link : qAsConst(connector->inConnections))
            ins << link->peerName;
        QByteArray answerData;
        QDataStream out(&answerData, QIODevice::WriteOnly);
        out.setVersion(BusFrame::StreamVersion);
        out << outs << ins;
        answer(command, answerData, id);
    } else if (command == "SendData") {
        quint8 type = 0;
        QByteArray payload;
        QByteArray target;
        qint32 count = 0;
        in >> type >> payload >> target >> count;
        const int n = qMax(1, int(count));
        for (int i = 1; i <= n; ++i) {
            const QByteArray bytes = n > 1 ? payload + QByteArray::number(i) : payload;
            if (target.isEmpty())
                connector->SetDataAll(type, bytes);
            else if (target == "*out")
                connector->SetOutDataAll(type, bytes);
            else
                connector->SetData(type, QString::fromUtf8(target), bytes);
        }
        answer(command, QByteArray::number(n), id);
    } else if (command == "RaiseAction") {
        QByteArray c;
        QByteArray second;
        QByteArray d;
        QColor colour;
        qint32 actionId = 0;
        in >> c >> second >> d >> colour >> actionId;
        SetAction(c, second, d, colour, actionId);
    } else if (command == "RaiseBusMessage") {
        QByteArray first;
        QByteArray second;
        qint32 messageId = 0;
        in >> first >> second >> messageId;
        SendBusMessage(first, second, messageId);
    } else if (command == "QueueState") {
        QByteArray answerData;
        QDataStream out(&answerData, QIODevice::WriteOnly);
        out.setVersion(BusFrame::StreamVersion);
        const QString peer = QString::fromUtf8(data);
        qint64 unwritten = 0;
        for (const TMyLocalSocket* link : connector->links(peer))
            unwritten += link->bytesToWrite();
        out << qint32(connector->queuedFrames(peer)) << qint64(connector->queuedBytes(peer)) << unwritten;
        answer(command, answerData, id);
    } else if (isSiteCommand(command)) {
        siteCommand(command, data, id);
    } else if (command == "Start_Check_Seq") {
        checkSequences(id);
    } else {
        answer(command, QByteArray("Unknown command"), id, QColor(Qt::red));
    }
}

void TTestServer::siteCommand(const QByteArray& command, const QByteArray& data, int id)
{
    logMessage(QStringLiteral("Site command %1 from user %2: %3")
                   .arg(QString::fromLatin1(command))
                   .arg(id)
                   .arg(QString::fromLatin1(data.toHex())));
    if (!command.startsWith("Get_ZDevices_for_"))
        return;
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(BusFrame::StreamVersion);
    s << uins;
    answer(command, out, id);
}

// A fixed statement, nothing of the request in it.
void TTestServer::checkSequences(int id)
{
    logMessage(QStringLiteral("Sequence check for user %1").arg(id));
    QList<QByteArray> lines;
    QSqlDatabase db = QSqlDatabase::database(dbName, false);
    if (dbName.isEmpty() || !db.isOpen()) {
        lines.append(QStringLiteral("Нет базы данных").toUtf8());
    } else {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT schemaname || '.' || sequencename, COALESCE(last_value, 0) "
                                   "FROM pg_sequences ORDER BY 1"))) {
            lines.append(QStringLiteral("Ошибка: %1").arg(q.lastError().text()).toUtf8());
        } else {
            while (q.next())
                lines.append(QStringLiteral("%1: %2").arg(q.value(0).toString()).arg(q.value(1).toLongLong()).toUtf8());
            lines.prepend(QStringLiteral("Проверено последовательностей: %1").arg(lines.size()).toUtf8());
        }
    }
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(BusFrame::StreamVersion);
    for (const QByteArray& line : qAsConst(lines))
        s << line;
    answer(QByteArrayLiteral("Start_Check_Seq"), out, id);
}

void TTestServer::NewData(uchar type, QByteArray& data, TMyLocalSocket* link)
{
    ++received;
    if (logData) {
        RecordMessage m;
        if (type == BusDataRecord && RecordMessage::decode(data, m))
            logMessage(QStringLiteral("Data 0: object %1 time %2").arg(m.record.id).arg(m.record.time_unix));
        else
            logMessage(QStringLiteral("Data %1: %2 bytes").arg(type).arg(data.size()));
    }
    if (reportData)
        SetAction(QByteArrayLiteral("DataReceived"), QByteArray::number(type), data, QColor(Qt::green), received);
    if (echoData && link)
        connector->SetData(uchar(type + 1), QString::fromUtf8(link->peerName), data);
}
