#include "receivers/Tr151Inlet/tr151inlet.h"

#include "common/tlog.h"

#include <QSettings>
#include <QTcpSocket>
#include <QTimerEvent>

Tr151Inlet::Tr151Inlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
}

ReceiverProfile Tr151Inlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("Tr151Inlet");
    p.revision = QStringLiteral("44:14127f3262e1");
    p.tcpPort = 9109;
    p.tcpPortRead = 1212;
    p.extraKeys.append(ReceiverProfile::ExtraKey{QStringLiteral("SatelliteCountTreshold"), QStringLiteral("5"), false});
    return p;
}

void Tr151Inlet::readExtraSettings(QSettings& settings)
{
    dec.satelliteThreshold = quint8(settings.value(QStringLiteral("SatelliteCountTreshold"), QStringLiteral("5")).toString().toInt());
}

bool Tr151Inlet::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    return addLoadedDevice(table, base);
}

void Tr151Inlet::Start()
{
    TReceiverKernel::Start();
    if (pollTimerId == 0)
        pollTimerId = startTimer(PollInterval);
}

void Tr151Inlet::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == pollTimerId)
        pollAlarms();
}

void Tr151Inlet::pollAlarms()
{
    const QList<DeviceRecord*> records = table.records();
    for (DeviceRecord* r : records) {
        if (alarmInLastState(*r))
            SendGetCoordinates(r->modem);
    }
}

void Tr151Inlet::SendGetCoordinates(const QByteArray& modem)
{
    TR151Obj* dev = table.find(modem);
    if (dev && dev->socket)
        writeToDevice(dev->socket, Tr151Decoder::coordinateRequest(modem));
}

void Tr151Inlet::deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand&, int userId)
{
    logDeviceCommand(device.objectId, command, userId);
    SendGetCoordinates(device.modem);
}

void Tr151Inlet::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from)
{
    if (command == "Connection_state_changed") {
        connectionStateNotice(data, id);
        return;
    }
    TReceiverKernel::AdminCommand(command, data, id, from);
}
