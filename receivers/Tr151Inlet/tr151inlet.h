#pragma once

// The TR-151 receiver: the receiver skeleton with the TR-151 decoder, the operator command
// "get_coordinates" and a coordinate request every 10 s to connected devices whose last state
// shows the alarm.

#include "receivers/Tr151Inlet/tr151decoder.h"
#include "receivers/skeleton/receiverkernel.h"

class Tr151Inlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit Tr151Inlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    Tr151Table& devices() { return table; }

    void Start() override;
    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from) override;

    // Writes the coordinate request to the device when it is connected; else nothing.
    void SendGetCoordinates(const QByteArray& modem);
    // The request to every connected device whose last state shows the alarm (sensor 15).
    void pollAlarms();

    static constexpr int PollInterval = 10000; // ms

protected:
    void timerEvent(QTimerEvent* event) override;
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    void readExtraSettings(QSettings& settings) override;
    QSet<QByteArray> deviceCommands() const override { return {QByteArrayLiteral("get_coordinates")}; }
    void deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int userId) override;

private:
    Tr151Table table;
    Tr151Decoder dec;
    int pollTimerId = 0;
};
