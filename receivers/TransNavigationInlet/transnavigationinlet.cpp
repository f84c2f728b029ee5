#include "receivers/TransNavigationInlet/transnavigationinlet.h"

#include "common/tlog.h"

#include <QTcpSocket>
#include <QTimer>

TransNavigationInlet::TransNavigationInlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
    dec.activated = [this](ConnectionState& conn) {
        if (conn.socket)
            unbound.remove(conn.socket);
    };
    connect(controlCoreTimer, SIGNAL(timeout()), this, SLOT(CloseSilentConnections()));
}

ReceiverProfile TransNavigationInlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("Gtx0Inlet"); // it shares the GTx0 receiver's translation
    p.revision = QStringLiteral("14:61bb44de6956");
    p.tcpPort = 4046;
    p.logLevel = 2;
    p.definiteTimeout = 900;
    p.connectionName = QStringLiteral("bro");
    p.mainForm = ReceiverProfile::MainLogOn;
    p.errorTextOnPanel = true; // the panel also shows the socket's own error text
    return p;
}

bool TransNavigationInlet::loadDevice(const DeviceRecord& base, const QSqlDatabase& db)
{
    quint32 key = 0;
    if (!deviceKeyFromModem(base.modem, key))
        return false;
    TransNavigationObj dev;
    dev.deviceNumber = key;
    dev.lastBlockNumber = 0;
    const QByteArray hard = objectProperty(db, base.objectId, QStringLiteral("tn_hard_type"));
    dev.hardType = hard.isNull() ? 695 : quint16(hard.trimmed().toInt());
    storeLoadedDevice(table, key, base, dev);
    return true;
}

int TransNavigationInlet::activeConnectionCount() const
{
    int n = 0;
    for (auto it = connections.constBegin(); it != connections.constEnd(); ++it) {
        const auto* c = static_cast<const TransNavigationConnection*>(it.value().get());
        n += c->active ? 1 : 0;
    }
    return n;
}

void TransNavigationInlet::CloseSilentConnections()
{
    const quint32 t = now();
    QList<QPair<QTcpSocket*, quint32>> silent;
    for (auto it = connections.constBegin(); it != connections.constEnd(); ++it) {
        const auto* c = static_cast<const TransNavigationConnection*>(it.value().get());
        if (!c->active)
            continue;
        const quint32 quiet = t - c->lastFrame;
        if (quiet > definiteTimeout)
            silent.append(qMakePair(it.key(), quiet));
    }
    // Closing runs the disconnection at once, which changes the table: act on the list.
    for (const auto& s : qAsConst(silent)) {
        if (!connections.contains(s.first))
            continue;
        const QString text = tr("Closing not actual connection. Connection is inactive %1 sec.").arg(s.second);
        showInData(text);
        logAt(2, text);
        closeConnection(s.first, QString());
    }
}
