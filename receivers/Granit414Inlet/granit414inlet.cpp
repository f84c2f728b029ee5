#include "receivers/Granit414Inlet/granit414inlet.h"

#include "common/tlog.h"

using granit414::GranitObj;

Granit::Granit(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
}

ReceiverProfile Granit::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("Granit414Inlet");
    p.revision = QString(); // the About text names no module version: "Unknown"
    p.tcpPort = 4046;
    p.logLevel = 2;
    p.definiteTimeout = 900;
    p.connectionName = QStringLiteral("bro");
    p.mainForm = ReceiverProfile::MainLogOn;
    p.startForm = ReceiverProfile::StartDeferred;
    return p;
}

bool Granit::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    quint32 key = 0;
    if (!deviceKeyFromModem(base.modem, key))
        return false;
    GranitObj dev;
    static_cast<DeviceRecord&>(dev) = base;
    const GranitObj* before = table.find(key);
    if (before && before->objectId != base.objectId)
        logMessage(tr("Device number %1 is given to more than one object: object %2 keeps it").arg(key).arg(base.objectId));
    table.insert(key, dev);
    return true;
}
