#include "receivers/skeleton/devicekernel.h"

#include "common/dblookup.h"
#include "common/recordmessage.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextCodec>
#include <QVariant>

namespace {

quint32 systemClock()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

} // namespace

TDeviceKernel::TDeviceKernel(QObject* parent)
    : TServerPlugin(parent)
    , clock(systemClock)
{
    subdivision = QStringLiteral("*");
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
}

QString TDeviceKernel::subdivisionText(const QString& value)
{
    // Text that already holds characters beyond Latin-1, or is no valid UTF-8, stays as it is.
    for (const QChar c : value) {
        if (c.unicode() > 0xFF)
            return value;
    }
    const QByteArray bytes = value.toLatin1();
    QTextCodec::ConverterState state;
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0 ? utf8 : value;
}

void TDeviceKernel::completeMainSettings(QSettings& settings, const QList<QPair<QString, QString>>& defaults)
{
    QSettings* templ = prepareTemplateSettings();
    templ->beginGroup(QStringLiteral("Main"));
    for (const auto& d : defaults)
        templ->setValue(d.first, d.second);
    templ->endGroup();
    templ->sync();
    rebuildSettingsByTemplate(settings, *templ);
}

QSqlDatabase TDeviceKernel::currentDatabase() const
{
    return QSqlDatabase::database(connectionName, true);
}

// ---------------------------------------------------------------------------------------------
// Device table

void TDeviceKernel::prepareDeviceQuery(QSqlQuery& q) const
{
    if (subdivision == QLatin1String("*")) {
        q.prepare(QStringLiteral("SELECT \"Id_objects\", \"Value\" FROM \"Objects_property\" WHERE \"Name\" = 'modem'"
                                 " ORDER BY \"Id\""));
    } else {
        q.prepare(QStringLiteral("SELECT d.\"Id_objects\", d.\"Value\" FROM \"Objects_property\" d, \"Objects_property\" c"
                                 " WHERE d.\"Id_objects\" = c.\"Id_objects\" AND d.\"Name\" = 'modem'"
                                 " AND c.\"Name\" = 'subdivision' AND c.\"Value\" LIKE ? ORDER BY d.\"Id\""));
        q.addBindValue(subdivision.toUtf8());
    }
}

void TDeviceKernel::LoadHash()
{
    const QSqlDatabase db = currentDatabase();
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    prepareDeviceQuery(q);
    if (!q.exec()) {
        qWarning("device table query failed: %s", qPrintable(q.lastError().text()));
        return;
    }
    while (q.next()) {
        DeviceRecord base;
        base.objectId = q.value(0).toInt();
        base.modem = q.value(1).toByteArray();
        if (base.objectId != 0 && !base.modem.isEmpty()) {
            base.lastState.id = base.objectId;
            // The last-state table is written only now and then; a newer stored record wins.
            readLatestState(base.lastState, db);
            base.lastState.id = base.objectId;
            // A stored last state without a time would put time -1 on the next record's base.
            if (base.lastState.time_unix < 0)
                base.lastState.time_unix = 0;
            if (loadDevice(base, db))
                continue;
        }
        // A number that fits no key would land on key 0 (or nowhere) and bind the wrong object.
        logMessage(tr("Object %1: 'modem' value \"%2\" is no device number; the object is not loaded")
                       .arg(base.objectId)
                       .arg(QString::fromUtf8(base.modem)));
    }
}

QByteArray TDeviceKernel::objectProperty(const QSqlDatabase& db, int objectId, const QString& name) const
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = ?"
                             " ORDER BY \"Id\" LIMIT 1"));
    q.addBindValue(objectId);
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return QByteArray();
    QByteArray v = q.value(0).toByteArray();
    if (v.isNull())
        v = QByteArray("");
    return v;
}

QByteArray TDeviceKernel::sensorRate(const QSqlDatabase& db, int objectId, int type) const
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"Rate\" FROM \"Sensors\" WHERE \"Id_objects\" = ? AND \"Type\" = ?"
                             " ORDER BY \"Id\" LIMIT 1"));
    q.addBindValue(objectId);
    q.addBindValue(type);
    if (!q.exec() || !q.next())
        return QByteArray();
    QByteArray v = q.value(0).toByteArray();
    if (v.isNull())
        v = QByteArray("");
    return v;
}

// ---------------------------------------------------------------------------------------------
// Bus

void TDeviceKernel::sendData(uchar type, const QByteArray& payload)
{
    connector->SetDataAll(type, payload);
}

void TDeviceKernel::sendAction(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                               const QColor& colour, int id)
{
    SetAction(command, second, data, colour, id);
}

void TDeviceKernel::sendRecord(const MobData& record, const QByteArray& packet, qint8 kind, qint8 flag)
{
    RecordMessage m;
    m.record = record;
    m.packet = packet;
    m.kind = kind;
    m.flag = flag;
    sendData(BusDataRecord, m.encode());
}

void TDeviceKernel::WriteToLog(MobData data, QString text, uchar level)
{
    InformationMessage m;
    m.record = data;
    m.text = text.toUtf8();
    m.level = level;
    sendData(BusDataInformation, m.encode());
}

void TDeviceKernel::logDeviceCommand(int objectId, const QByteArray& command, int userId)
{
    const QSqlDatabase db = currentDatabase();
    MobData info;
    info.id = objectId;
    info.time_unix = int(now());
    const QString text = QString::fromUtf8("Пользователь '%1' отправил команду '%2'")
                             .arg(userNameByID(uint(userId), db), descCommandByName(uint(objectId), command, db));
    WriteToLog(info, text + QStringLiteral("{263}"), 0);
}

void TDeviceKernel::connectionStateNotice(const QByteArray& data, int id)
{
    if (id != 0)
        return;
    QDataStream s(data);
    s.setVersion(QDataStream::Qt_4_5);
    MobData record;
    bool connected = true;
    s >> record >> connected;
    if (s.status() != QDataStream::Ok)
        return;
    DeviceRecord* device = deviceTable().findByObjectId(record.id);
    if (device && !connected)
        device->lastState.time_unix = record.time_unix;
}

void TDeviceKernel::SendOnLine(MobData data)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << data;
    sendAction(QByteArrayLiteral("ServerMessage"), QByteArrayLiteral("On_line"), bytes, QColor(QStringLiteral("blue")), -1);
}

void TDeviceKernel::showInData(const QString& text, const QByteArray& bytes, const QColor& colour)
{
    if (!inputDataFlag)
        return;
    sendAction(QByteArrayLiteral("InData"), text.toUtf8(), bytes, colour, -1);
}

void TDeviceKernel::logAt(int minLevel, const QString& text)
{
    if (logLevel >= minLevel)
        logMessage(text);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TDeviceKernel::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket*)
{
    if (command == "Input_Data_On") {
        inputDataFlag = true;
        return;
    }
    if (command == "Input_Data_Off") {
        inputDataFlag = false;
        return;
    }
    if (command == "About") {
        sendAction(QByteArrayLiteral("About"), aboutText().toUtf8(), QByteArray(), QColor(Qt::red), id);
        return;
    }
    if (command == "QuitSignal") {
        if (quitFromSupervisorOnly && id != -1) {
            logMessage(tr("QuitSignal from user %1 refused: only the supervisor stops this program").arg(id));
            return;
        }
        QCoreApplication::exit(0);
        return;
    }
    if (!deviceCommands().contains(command))
        return;
    const DeviceCommand cmd = DeviceCommand::parse(data);
    DeviceRecord* device = deviceTable().findByObjectId(cmd.objectId);
    if (!device)
        return;
    QString why;
    if (!userMayRunCommand(id, cmd.objectId, command, currentDatabase(), &why)) {
        logMessage(tr("Command %1 for object %2 refused: %3").arg(QString::fromUtf8(command)).arg(cmd.objectId).arg(why));
        return;
    }
    if (!deviceReachable(*device, command))
        return;
    deviceCommand(command, *device, cmd, id);
}
