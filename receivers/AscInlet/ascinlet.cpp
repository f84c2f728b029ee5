#include "receivers/AscInlet/ascinlet.h"

#include "common/tlog.h"

#include <QSettings>
#include <QSqlQuery>
#include <QVariant>

AscInlet::AscInlet(QObject* parent)
    : AscInlet(receiverProfile(), parent)
{
}

AscInlet::AscInlet(const ReceiverProfile& profile, QObject* parent)
    : TReceiverKernel(profile, parent)
    , dec(table)
{
}

ReceiverProfile AscInlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("AscInlet");
    p.revision = QStringLiteral("18:d1008b393533");
    p.tcpPort = 9109;
    p.logLevel = 2;
    p.definiteTimeout = 900;
    p.connectionName = QStringLiteral("bro");
    p.extraKeys = {{QStringLiteral("SetTypeRecordFromTime"), QStringLiteral("false"), false}};
    p.startForm = ReceiverProfile::StartImmediate;
    return p;
}

bool AscInlet::deviceKey(const QByteArray& modem, QByteArray& key) const
{
    return deviceKeyFromModem(modem, key);
}

bool AscInlet::loadDevice(const DeviceRecord& base, const QSqlDatabase& db)
{
    QByteArray key;
    if (!deviceKey(base.modem, key))
        return false;
    ascObj dev;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"Name\", \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" IN"
                             " ('work_in', 'alarm_in', 'fls1_to_sensor', 'fls2_to_sensor', 'sport1_to_sensor',"
                             " 'sport2_to_sensor') ORDER BY \"Id\""));
    q.addBindValue(base.objectId);
    if (q.exec()) {
        while (q.next()) {
            const QString name = q.value(0).toString();
            const int v = q.value(1).toString().trimmed().toInt(); // no number: 0
            if (name == QLatin1String("work_in"))
                dev.workIn = quint8(v);
            else if (name == QLatin1String("alarm_in"))
                dev.alarmIn = quint8(v);
            else if (name == QLatin1String("fls1_to_sensor"))
                dev.fls1ToSensor = qint16(v);
            else if (name == QLatin1String("fls2_to_sensor"))
                dev.fls2ToSensor = qint16(v);
            else if (name == QLatin1String("sport1_to_sensor"))
                dev.sport1ToSensor = qint16(v);
            else if (name == QLatin1String("sport2_to_sensor"))
                dev.sport2ToSensor = qint16(v);
        }
    }
    dev.fuelTable1 = sensorRate(db, base.objectId, 150);
    dev.fuelTable2 = sensorRate(db, base.objectId, 151);
    storeLoadedDevice(table, key, base, dev);
    return true;
}

void AscInlet::readExtraSettings(QSettings& settings)
{
    setTypeRecordFromTime = settings.value(QStringLiteral("SetTypeRecordFromTime"), false).toBool();
}

void AscInlet::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from)
{
    if (command == "About") {
        const QString text = aboutText() + QString::fromUtf8("\nРетрансляторов: %1").arg(0);
        sendAction(QByteArrayLiteral("About"), text.toUtf8(), QByteArray(), QColor(Qt::red), id);
        return;
    }
    TReceiverKernel::AdminCommand(command, data, id, from);
}
