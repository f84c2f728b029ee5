#include "receivers/Gtx0Inlet/gtx0inlet.h"

#include "receivers/Gtx0Inlet/gtx0commands.h"
#include "receivers/skeleton/devicetemplate.h"

#include "common/tlog.h"

#include <QSettings>
#include <QTcpSocket>

Gtx0Inlet::Gtx0Inlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
}

ReceiverProfile Gtx0Inlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("Gtx0Inlet");
    p.revision = QStringLiteral("38:3b0e6c1f27a4");
    p.tcpPort = 4046;
    p.logLevel = 2;
    p.definiteTimeout = 900;
    p.connectionName = QStringLiteral("bro");
    p.extraKeys.append(ReceiverProfile::ExtraKey{QStringLiteral("SatelliteCountThreshold"), QStringLiteral("6"), true});
    p.mainForm = ReceiverProfile::MainLogOn;
    return p;
}

void Gtx0Inlet::Start()
{
    TReceiverKernel::Start();
    for (const QString& path : Gtx0Decoder::removeCutOffPictures(dec.pictureFolder))
        logMessage(QStringLiteral("Cut-off picture %1 of an interrupted run removed").arg(path));
    CheckTemplate();
}

void Gtx0Inlet::CheckTemplate()
{
    const QSqlDatabase db = currentDatabase();
    if (!db.isOpen())
        return;
    DeviceTemplate t;
    t.family = QStringLiteral("GTx0");
    t.templateDescription = QStringLiteral("Naviset GTx0");
    t.serverName = connector->GetServerName().toUtf8();
    t.commands = gtx0TemplateCommands();
    ensureDeviceTemplate(db, t, [](const QString& text) { logMessage(text); });
}

void Gtx0Inlet::readExtraSettings(QSettings& settings)
{
    dec.satelliteThreshold = settings.value(QStringLiteral("SatelliteCountThreshold"), QStringLiteral("6")).toString().toInt();
}

bool Gtx0Inlet::loadDevice(const DeviceRecord& base, const QSqlDatabase& db)
{
    quint64 key = 0;
    if (!deviceKeyFromModem(base.modem, key))
        return false;
    GTx0Obj dev;
    dev.deviceNumber = key;

    auto number = [&](const char* name, int fallback) {
        const QByteArray v = objectProperty(db, base.objectId, QString::fromLatin1(name));
        return v.isNull() ? fallback : v.trimmed().toInt();
    };
    dev.workIn = quint8(number("work_in", 8));
    dev.alarmIn = quint8(number("alarm_in", 6));
    dev.boxOpenIn = quint8(number("box_open_in", 200));
    dev.fuelType[0] = qint16(number("fls1_to_sensor", 150));
    dev.fuelType[1] = qint16(number("fls2_to_sensor", 151));
    dev.fuelType[2] = qint16(number("sport1_to_sensor", 150));
    dev.fuelType[3] = qint16(number("sport2_to_sensor", 151));
    dev.boilerIn = quint8(number("boiler_in", 7));
    dev.airIn = quint8(number("air_in", 5));
    dev.calibration150 = sensorRate(db, base.objectId, 150);
    dev.calibration151 = sensorRate(db, base.objectId, 151);

    storeLoadedDevice(table, key, base, dev);
    return true;
}

QSet<QByteArray> Gtx0Inlet::deviceCommands() const
{
    QSet<QByteArray> names;
    for (const QByteArray& n : gtx0CommandNames())
        names.insert(n);
    return names;
}

bool Gtx0Inlet::commandNeedsConnection(const QByteArray& command) const
{
    return !gtx0CommandShowsSent(command);
}

void Gtx0Inlet::deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int userId)
{
    QByteArray frame;
    QString why;
    switch (gtx0CommandFrame(command, cmd.params, frame, &why)) {
    case Gtx0Command::Frame:
        writeToDevice(device.socket, frame);
        if (command == "get_image")
            dec.pictureRequests.insert(device.objectId, userId);
        if (gtx0CommandShowsSent(command))
            showInData(tr("Sended data"), frame);
        return;
    case Gtx0Command::Refused:
        logMessage(tr("Command %1 for object %2 not sent: %3").arg(QString::fromUtf8(command)).arg(device.objectId).arg(why));
        return;
    case Gtx0Command::NothingToSend:
    case Gtx0Command::Unknown:
        return;
    }
}
