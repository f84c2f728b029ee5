#include "receivers/Gos9601Inlet/gos9601inlet.h"

#include "common/tlog.h"

#include <QTcpSocket>

Gos9601Inlet::Gos9601Inlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table, calibration)
{
}

ReceiverProfile Gos9601Inlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("Gos9601Inlet");
    p.revision = QStringLiteral("45:f2ddd745d831");
    p.tcpPort = 4047;
    p.logLevel = 0;
    p.definiteTimeout = 300;
    p.connectionName = QStringLiteral("Browser1");
    p.mainForm = ReceiverProfile::MainLeaveLog;
    p.startForm = ReceiverProfile::StartDeferred;
    return p;
}

bool Gos9601Inlet::loadDevice(const DeviceRecord& base, const QSqlDatabase& db)
{
    GOS9601Obj dev;
    static_cast<DeviceRecord&>(dev) = base;
    const QByteArray period = objectProperty(db, base.objectId, QStringLiteral("period"));
    dev.period = period.isNull() ? 20 : quint8(period.trimmed().toInt());
    dev.ackCountdown = 2;
    const GOS9601Obj* before = table.find(base.modem);
    if (before && before->objectId != base.objectId)
        logMessage(tr("Device number %1 is given to more than one object: object %2 keeps it")
                       .arg(QString::fromUtf8(base.modem))
                       .arg(base.objectId));
    table.insert(base.modem, dev);
    const QByteArray rate = sensorRate(db, base.objectId, 150);
    if (!rate.isNull())
        calibration.insert(base.objectId, rate);
    return true;
}

QByteArray Gos9601Inlet::alarmOffCommand(const QByteArray& modem)
{
    return QByteArrayLiteral("*HQ,") + modem + QByteArrayLiteral(",R7,926025#");
}

QByteArray Gos9601Inlet::timingCommand(const QTime& localTime, quint16 seconds)
{
    return QByteArrayLiteral("*HQ,000,D1,") + localTime.toString(QStringLiteral("HHmmss")).toLatin1() + ','
        + QByteArray::number(seconds) + QByteArrayLiteral(",1,1#");
}

QSet<QByteArray> Gos9601Inlet::deviceCommands() const
{
    return QSet<QByteArray>{QByteArrayLiteral("alarm_off"), QByteArrayLiteral("active")};
}

void Gos9601Inlet::deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int)
{
    if (command == "alarm_off") {
        writeToDevice(device.socket, alarmOffCommand(device.modem));
        return;
    }
    if (command == "active") {
        for (const QByteArray& value : cmd.values(QByteArrayLiteral("timeout"))) {
            quint16 seconds = 0;
            if (!timeoutParameter(value, seconds)) {
                logMessage(tr("Command active for object %1: timeout %2 is out of range (0 to 65535), not sent")
                               .arg(device.objectId)
                               .arg(QString::fromUtf8(value)));
                continue;
            }
            writeToDevice(device.socket, timingCommand(QTime::currentTime(), seconds));
        }
    }
}
