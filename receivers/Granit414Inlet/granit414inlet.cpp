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
    return p;
}

bool Granit::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    return addLoadedDevice(table, base);
}
