/*
 * Fits the FM4XXX decoder into the shared receiver kernel: it supplies the profile, files loaded
 * devices in the table the decoder searches, and reads one extra setting.
 */
#include "receivers/Fm4xxxInlet/fm4xxxinlet.h"

#include "common/tlog.h"

#include <QSettings>

// The decoder keeps a reference to the table, so the table must stay declared ahead of it.
Fm4xxxInlet::Fm4xxxInlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
}

ReceiverProfile Fm4xxxInlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("Fm4xxxInlet");
    p.revision = QStringLiteral("111:d189048d4b92");
    p.tcpPort = 4048;
    p.definiteTimeout = 900;
    p.connectionName = QStringLiteral("FM4XXX_%1_Browser");
    p.extraKeys = {{QStringLiteral("SatelliteCountThreshold"), QStringLiteral("6"), true}};
    return p;
}

bool Fm4xxxInlet::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    return addLoadedDevice(table, base);
}

void Fm4xxxInlet::readExtraSettings(QSettings& settings)
{
    satelliteCountThreshold = quint8(settings.value(QStringLiteral("SatelliteCountThreshold"), QStringLiteral("6")).toString().toInt());
}
