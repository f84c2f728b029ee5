#include "receivers/CuberInlet/cuberinlet.h"

#include "common/tlog.h"

#include <QColor>
#include <QTime>

CuberInlet::CuberInlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
}

ReceiverProfile CuberInlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("CuberInlet");
    p.revision = QString(); // the About text says "Unknown" instead
    p.tcpPort = 9109;
    p.tcpPortRead = 4047;
    p.logLevel = 0;
    p.definiteTimeout = 300;
    p.connectionName = QStringLiteral("Browser1");
    p.mainForm = ReceiverProfile::MainLeaveLog;
    p.startForm = ReceiverProfile::StartDeferred;
    return p;
}

QString CuberInlet::cuberAboutText() const
{
    QString text = aboutText();
    text.replace(QString::fromUtf8("Версия модуля: 5.4.\n"), QString::fromUtf8("Версия модуля: ") + tr("Unknown") + '\n');
    return text;
}

void CuberInlet::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from)
{
    if (command == "About") {
        sendAction(QByteArrayLiteral("About"), cuberAboutText().toUtf8(), QByteArray(), QColor(Qt::red), id);
        return;
    }
    TReceiverKernel::AdminCommand(command, data, id, from);
}

bool CuberInlet::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    // Up to 16 decimal digits; text, overflow and 0 are no device number.
    quint64 key = 0;
    if (!deviceKeyFromModem(base.modem, key))
        return false;
    CuberObj dev;
    static_cast<DeviceRecord&>(dev) = base;
    const CuberObj* before = table.find(key);
    if (before && before->objectId != base.objectId)
        logMessage(tr("Device number %1 is given to more than one object: object %2 keeps it")
                       .arg(key)
                       .arg(base.objectId));
    table.insert(key, dev);
    return true;
}

QByteArray CuberInlet::timingCommand(const QTime& localTime, quint16 seconds)
{
    return QByteArrayLiteral("*HQ,000,D1,") + localTime.toString(QStringLiteral("HHmmss")).toLatin1() + ','
        + QByteArray::number(seconds) + QByteArrayLiteral(",1,1#");
}

QSet<QByteArray> CuberInlet::deviceCommands() const
{
    // "alarm_off", "configure_ip" and "configure_timeout" have no form for these devices.
    return QSet<QByteArray>{QByteArrayLiteral("active")};
}

void CuberInlet::deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int)
{
    if (command != "active")
        return;
    for (const QByteArray& value : cmd.values(QByteArrayLiteral("timeout"))) {
        quint16 seconds = 0;
        if (!timeoutParameter(value, seconds)) {
            logMessage(tr("Command active for object %1: timeout %2 is out of range (0 to 65535), not sent")
                           .arg(device.objectId)
                           .arg(QString::fromUtf8(value)));
            continue;
        }
        writeToDevice(device.socket, timingCommand(QTime::currentTime(), seconds));
    }
}
