#include "receivers/GranitInlet/granitinlet.h"

#include "common/tlog.h"

#include <QTcpSocket>

GranitInlet::GranitInlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
}

ReceiverProfile GranitInlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("GranitInlet");
    p.revision = QStringLiteral("53:5c0ab28a431b");
    p.tcpPort = 1212;
    return p;
}

bool GranitInlet::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    quint32 key = 0;
    if (!addLoadedDevice(table, base, GranitObj(), &key))
        return false;
    if (key > 0xFFFF)
        logMessage(tr("Object %1: modem number %2 is beyond what a device sends (65535)").arg(base.objectId).arg(key));
    return true;
}

QSet<QByteArray> GranitInlet::deviceCommands() const
{
    return {QByteArrayLiteral("alarm_off"), QByteArrayLiteral("configure_ip"), QByteArrayLiteral("configure_timeout")};
}

bool GranitInlet::commandNeedsConnection(const QByteArray& command) const
{
    // A configuration change waits for a device that is away.
    return command == "alarm_off";
}

void GranitInlet::deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int userId)
{
    auto& dev = static_cast<GranitObj&>(device);
    if (command == "configure_ip") {
        const QList<QByteArray> hosts = cmd.values("host");
        const QList<QByteArray> ports = cmd.values("port");
        QByteArray host;
        quint16 port = 0;
        // The host goes into the device's command text: only an address or a plain host name.
        if (hosts.isEmpty() || !hostParameter(hosts.last(), host) || ports.isEmpty() || !portParameter(ports.last(), port)) {
            logMessage(tr("Command configure_ip for object %1 not sent: host \"%2\" or port \"%3\" not usable")
                           .arg(dev.objectId)
                           .arg(QString::fromUtf8(hosts.isEmpty() ? QByteArray() : hosts.last()))
                           .arg(QString::fromUtf8(ports.isEmpty() ? QByteArray() : ports.last())));
            return;
        }
        dev.newHost = host;
        dev.newPort = port;
        dev.pendingAddress = true;
    } else if (command == "configure_timeout") {
        const QList<QByteArray> values = cmd.values("timeout");
        quint16 timeout = 0;
        bool number = false;
        if (!values.isEmpty())
            values.last().trimmed().toLongLong(&number);
        if (!number || !timeoutParameter(values.last(), timeout)) {
            logMessage(tr("Command configure_timeout for object %1 not sent: time-out \"%2\" not usable")
                           .arg(dev.objectId)
                           .arg(QString::fromUtf8(values.isEmpty() ? QByteArray() : values.last())));
            return;
        }
        dev.newTimeout = timeout;
        dev.pendingTimeout = true;
    } else {
        return; // "alarm_off": a Granit device has nothing to switch off
    }
    logDeviceCommand(dev.objectId, command, userId);
    // Connected: the request goes now; else the device is asked when it next reports.
    if (dev.socket)
        writeToDevice(dev.socket, GranitDecoder::ConfigRequest);
}
