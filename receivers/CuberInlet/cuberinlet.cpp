#include "receivers/CuberInlet/cuberinlet.h"

#include "common/tlog.h"

#include <QColor>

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
    return addLoadedDevice(table, base);
}

QSet<QByteArray> CuberInlet::deviceCommands() const
{
    // "alarm_off", "configure_ip" and "configure_timeout" have no form for these devices.
    return QSet<QByteArray>{QByteArrayLiteral("active")};
}

void CuberInlet::deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int)
{
    if (command == "active")
        sendActiveTimings(device, cmd);
}
