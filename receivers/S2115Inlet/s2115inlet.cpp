/*
 * Connects the receiver skeleton to the decoder, which works on the same device table and fuel
 * tables that loading fills. A loaded device goes into the table under its modem and its two
 * sensor rates under its object id. The active command is forwarded to the skeleton's timing
 * sender.
 */
#include "receivers/S2115Inlet/s2115inlet.h"

#include "common/tlog.h"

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
    return p;
}

bool S2115Inlet::loadDevice(const DeviceRecord& base, const QSqlDatabase& db)
{
    S2115Obj dev;
    storeLoadedDevice(table, base.modem, base, dev);
    const QByteArray rate150 = sensorRate(db, base.objectId, 150);
    // Without an entry CalibrFuel answers -1 for this sensor, so a null rate is not stored.
    if (!rate150.isNull())
        fuel.fuel150.insert(base.objectId, rate150);
    const QByteArray rate151 = sensorRate(db, base.objectId, 151);
    if (!rate151.isNull())
        fuel.fuel151.insert(base.objectId, rate151);
    return true;
}

QSet<QByteArray> S2115Inlet::deviceCommands() const
{
    // "alarm_off", "configure_ip" and "configure_timeout" have no form for these devices.
    return QSet<QByteArray>{QByteArrayLiteral("active")};
}

void S2115Inlet::deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int)
{
    if (command == "active")
        sendActiveTimings(device, cmd);
}
