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
    return p;
}

bool IntelliInlet::loadDevice(const DeviceRecord& base, const QSqlDatabase& db)
{
    IntelliObj dev;
    const QByteArray period = objectProperty(db, base.objectId, QStringLiteral("period"));
    dev.period = period.isNull() ? 20 : quint8(period.trimmed().toInt());
    dev.ackCountdown = 2;
    storeLoadedDevice(table, base.modem, base, dev);
    return true;
}

QSet<QByteArray> IntelliInlet::deviceCommands() const
{
    // "alarm_off", "configure_ip" and "configure_timeout" are accepted by these devices' servers
    // but send nothing: only "active" does anything.
    return QSet<QByteArray>{QByteArrayLiteral("active")};
}

void IntelliInlet::deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int)
{
    if (command == "active")
        sendActiveTimings(device, cmd);
}
