#include "receivers/IntelliInlet/intelliinlet.h"

#include "common/tlog.h"

#include <QTcpSocket>

IntelliInlet::IntelliInlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
}

ReceiverProfile IntelliInlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("IntelliInlet");
    p.revision = QStringLiteral("9:e73495ef3ef5");
    p.tcpPort = 4047;
    p.logLevel = 0;
    p.definiteTimeout = 300;
    p.connectionName = QStringLiteral("Browser1");
    p.mainForm = ReceiverProfile::MainLeaveLog;
    p.startForm = ReceiverProfile::StartDeferred;
    return p;
}

bool IntelliInlet::loadDevice(const DeviceRecord& base, const QSqlDatabase& db)
{
    IntelliObj dev;
    static_cast<DeviceRecord&>(dev) = base;
    const QByteArray period = objectProperty(db, base.objectId, QStringLiteral("period"));
    dev.period = period.isNull() ? 20 : quint8(period.trimmed().toInt());
    dev.ackCountdown = 2;
    const IntelliObj* before = table.find(base.modem);
    if (before && before->objectId != base.objectId)
        logMessage(tr("Device number %1 is given to more than one object: object %2 keeps it")
                       .arg(QString::fromUtf8(base.modem))
                       .arg(base.objectId));
    table.insert(base.modem, dev);
    return true;
}

QByteArray IntelliInlet::timingCommand(const QTime& localTime, quint16 seconds)
{
    return QByteArrayLiteral("*HQ,000,D1,") + localTime.toString(QStringLiteral("HHmmss")).toLatin1() + ','
        + QByteArray::number(seconds) + QByteArrayLiteral(",1,1#");
}

QSet<QByteArray> IntelliInlet::deviceCommands() const
{
    // "alarm_off", "configure_ip" and "configure_timeout" are accepted by these devices' servers
    // but send nothing: only "active" does anything.
    return QSet<QByteArray>{QByteArrayLiteral("active")};
}

void IntelliInlet::deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int)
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
