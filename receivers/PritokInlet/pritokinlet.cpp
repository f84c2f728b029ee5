#include "receivers/PritokInlet/pritokinlet.h"

#include "common/tlog.h"

#include <QTcpSocket>

PritokInlet::PritokInlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
    connect(controlCoreTimer, SIGNAL(timeout()), this, SLOT(PollStates()));
    connect(controlCoreTimer, SIGNAL(timeout()), this, SLOT(FinishQuietGroups()));
}

ReceiverProfile PritokInlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("PritokInlet");
    p.revision = QStringLiteral("26:07fc49b11af4");
    p.tcpPort = 4046;
    p.connectionName = QStringLiteral("%1_DB_browser");
    p.aboutDatabaseLine = false;
    return p;
}

bool PritokInlet::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    return addLoadedDevice(table, base);
}

void PritokInlet::SendToBlock(quint32 modem, const QByteArray& bytes)
{
    TcpObj* dev = table.find(modem);
    if (!dev || !dev->socket || dev->socket->state() != QAbstractSocket::ConnectedState)
        return;
    showInData(tr("Send data to %1:%2").arg(dev->socket->peerAddress().toString()).arg(dev->socket->peerPort()), bytes);
    writeToDevice(dev->socket, bytes);
}

void PritokInlet::PollStates()
{
    const quint32 t = now();
    for (auto it = table.hash().constBegin(); it != table.hash().constEnd(); ++it) {
        TcpObj* dev = it.value();
        if (!PritokDecoder::stateRequestDue(*dev, t))
            continue;
        // The number and the time move on whether or not the connection takes the bytes.
        SendToBlock(it.key(), PritokDecoder::stateRequest(*dev, t));
    }
}


void PritokInlet::FinishQuietGroups()
{
    const DecodeEnv env = decodeEnv();
    // A binding may abort another connection of the device, which leaves the table at once.
    const auto open = connections.values();
    for (const std::shared_ptr<ConnectionState>& c : open) {
        if (!connections.contains(c->socket))
            continue;
        DecodeOutput out;
        dec.finishQuiet(*c, env, out);
        applyOutput(*c, out);
    }
}

void PritokInlet::connectionClosing(ConnectionState& conn)
{
    DecodeOutput out;
    dec.finishOnClose(conn, decodeEnv(), out);
    applyOutput(conn, out);
}
