#include "receivers/PritokBk031Inlet/pritokbk031inlet.h"

#include "common/tlog.h"

using bk031::TcpObj;

PritokBk031Inlet::PritokBk031Inlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
}

ReceiverProfile PritokBk031Inlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("PritokBk031Inlet");
    p.revision = QStringLiteral("20:41e56e466e7b");
    p.tcpPort = 4046;
    p.connectionName = QStringLiteral("%1_DB_browser");
    p.aboutDatabaseLine = false;
    return p;
}

bool PritokBk031Inlet::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    return addLoadedDevice(table, base);
}
