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
    return p;
}

bool Gos7707Inlet::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    storeLoadedDevice(table, base.modem, base, GOS7707Obj());
    return true;
}
