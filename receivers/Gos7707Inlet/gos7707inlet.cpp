#include "receivers/Gos7707Inlet/gos7707inlet.h"

#include "common/tlog.h"

Gos7707Inlet::Gos7707Inlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
}

ReceiverProfile Gos7707Inlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("Gos7707Inlet");
    p.revision = QStringLiteral("33:198ea15e07c7");
    p.tcpPort = 4047;
    p.logLevel = 0;
    p.definiteTimeout = 300;
    p.connectionName = QStringLiteral("Browser1");
    p.mainForm = ReceiverProfile::MainLeaveLog;
    p.startForm = ReceiverProfile::StartDeferred;
    return p;
}

bool Gos7707Inlet::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    GOS7707Obj dev;
    static_cast<DeviceRecord&>(dev) = base;
    const GOS7707Obj* before = table.find(base.modem);
    if (before && before->objectId != base.objectId)
        logMessage(tr("Device number %1 is given to more than one object: object %2 keeps it")
                       .arg(QString::fromUtf8(base.modem))
                       .arg(base.objectId));
    table.insert(base.modem, dev);
    return true;
}
