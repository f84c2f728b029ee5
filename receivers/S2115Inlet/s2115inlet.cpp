#include "receivers/S2115Inlet/s2115inlet.h"

#include "common/tlog.h"

#include <QTime>

S2115Inlet::S2115Inlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table, fuel)
{
}

ReceiverProfile S2115Inlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("S2115Inlet");
    p.revision = QStringLiteral("54:6d7ba75d8a4c");
    p.tcpPort = 4047;
    p.logLevel = 0;
    p.definiteTimeout = 300;
    p.connectionName = QStringLiteral("Browser1");
    p.mainForm = ReceiverProfile::MainLeaveLog;
    p.startForm = ReceiverProfile::StartDeferred;
    return p;
}

bool S2115Inlet::loadDevice(const DeviceRecord& base, const QSqlDatabase& db)
{
    S2115Obj dev;
    static_cast<DeviceRecord&>(dev) = base;
    const S2115Obj* before = table.find(base.modem);
    if (before && before->objectId != base.objectId)
        logMessage(tr("Device number %1 is given to more than one object: object %2 keeps it")
                       .arg(QString::fromUtf8(base.modem))
                       .arg(base.objectId));
    table.insert(base.modem, dev);
    const QByteArray rate150 = sensorRate(db, base.objectId, 150);
    if (!rate150.isNull())
        fuel.fuel150.insert(base.objectId, rate150);
    const QByteArray rate151 = sensorRate(db, base.objectId, 151);
    if (!rate151.isNull())
        fuel.fuel151.insert(base.objectId, rate151);
    return true;
}

QByteArray S2115Inlet::timingCommand(const QTime& localTime, quint16 seconds)
{
    return QByteArrayLiteral("*HQ,000,D1,") + localTime.toString(QStringLiteral("HHmmss")).toLatin1() + ','
        + QByteArray::number(seconds) + QByteArrayLiteral(",1,1#");
}

QSet<QByteArray> S2115Inlet::deviceCommands() const
{
    // "alarm_off", "configure_ip" and "configure_timeout" have no form for these devices.
    return QSet<QByteArray>{QByteArrayLiteral("active")};
}

void S2115Inlet::deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int)
{
    if (command != "active")
        return;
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
