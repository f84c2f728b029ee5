#include "receivers/GalileoSkyInlet/galileoskyinlet.h"

#include "common/tlog.h"

#include <QSqlQuery>
#include <QVariant>

GalileoSky::GalileoSky(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
}

ReceiverProfile GalileoSky::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("GalileoSkyInlet");
    p.revision = QStringLiteral("15:8886f6e7b13e");
    p.tcpPort = 4046;
    p.logLevel = 2;
    p.definiteTimeout = 900;
    p.connectionName = QStringLiteral("bro");
    return p;
}

bool GalileoSky::loadDevice(const DeviceRecord& base, const QSqlDatabase& db)
{
    quint32 key = 0;
    if (!deviceKeyFromModem(base.modem, key))
        return false;
    GalileoSkyObj dev;
    dev.number = key;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"Name\", \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" IN"
                             " ('input0', 'input1', 'input2', 'input3', 'input4', 'input5', 'input6', 'input7')"
                             " ORDER BY \"Id\""));
    q.addBindValue(base.objectId);
    if (q.exec()) {
        while (q.next()) {
            const QString name = q.value(0).toString();
            const int k = name.size() == 6 ? name.at(5).digitValue() : -1;
            if (k >= 0 && k < 8)
                dev.inputType[k] = q.value(1).toString().trimmed().toInt();
        }
    }
    storeLoadedDevice(table, key, base, dev);
    return true;
}

QSet<QByteArray> GalileoSky::deviceCommands() const
{
    return {QByteArrayLiteral("configure_ip")};
}

bool GalileoSky::serverIpCommand(const DeviceCommand& cmd, QByteArray& text, QString* why)
{
    if (cmd.params.size() < 2) {
        if (why)
            *why = QStringLiteral("configure_ip needs the parameters host and port");
        return false;
    }
    const QList<QByteArray> hosts = cmd.values("host");
    const QList<QByteArray> ports = cmd.values("port");
    if (hosts.isEmpty() || ports.isEmpty()) {
        if (why)
            *why = QStringLiteral("configure_ip needs the parameters host and port");
        return false;
    }
    QByteArray host;
    if (!hostParameter(hosts.last(), host)) {
        if (why)
            *why = QStringLiteral("configure_ip: host \"%1\" is neither an IPv4 address nor a host name")
                       .arg(QString::fromLatin1(hosts.last().toPercentEncoding()));
        return false;
    }
    quint16 port = 0;
    if (!portParameter(ports.last(), port)) {
        if (why)
            *why = QStringLiteral("configure_ip: port \"%1\" is not 1 to 65535")
                       .arg(QString::fromLatin1(ports.last().toPercentEncoding()));
        return false;
    }
    text = QByteArrayLiteral("Serverip ") + host + ',' + QByteArray::number(port);
    return true;
}

void GalileoSky::deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int)
{
    QByteArray text;
    QString why;
    if (!serverIpCommand(cmd, text, &why)) {
        logMessage(tr("Command %1 for object %2 not sent: %3").arg(QString::fromUtf8(command)).arg(device.objectId).arg(why));
        return;
    }
    if (writeToDevice(device.socket, text))
        showInData(tr("Sended data"), text);
}
