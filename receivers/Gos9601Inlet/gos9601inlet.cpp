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
    return p;
}

bool Gos9601Inlet::loadDevice(const DeviceRecord& base, const QSqlDatabase& db)
{
    GOS9601Obj dev;
    const QByteArray period = objectProperty(db, base.objectId, QStringLiteral("period"));
    dev.period = period.isNull() ? 20 : quint8(period.trimmed().toInt());
    dev.ackCountdown = 2;
    storeLoadedDevice(table, base.modem, base, dev);
    const QByteArray rate = sensorRate(db, base.objectId, 150);
    if (!rate.isNull())
        calibration.insert(base.objectId, rate);
    return true;
}

QByteArray Gos9601Inlet::alarmOffCommand(const QByteArray& modem)
{
    return QByteArrayLiteral("*HQ,") + modem + QByteArrayLiteral(",R7,926025#");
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
    if (command == "active")
        sendActiveTimings(device, cmd);
}
