#pragma once

// The TR-206 receiver: the receiver skeleton with the TR-206 sentence decoder, a queue of device
// commands per device (kept while the device is away), a position request every 5 s to devices
// whose last state shows the alarm, and the TR-206 device template.

#include "receivers/Tr206Inlet/tr206decoder.h"
#include "receivers/skeleton/devicetemplate.h"
#include "receivers/skeleton/receiverkernel.h"

class Tr206Inlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit Tr206Inlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    Tr206Table& devices() { return table; }
    Tr206Decoder& tr206Decoder() { return dec; }

    void Start() override;
    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from) override;

    // Writes a command text to the device now when it is connected, else queues it for its next
    // sentence (5 at most, the oldest dropped).
    void SendCommand(const QByteArray& modem, const QByteArray& text);
    // The position request to every device whose last state shows the alarm (sensor 15).
    void pollAlarms();
    // Makes sure the database holds the TR-206 device template.
    void CheckTemplate();
    // The template as CheckTemplate writes it.
    static DeviceTemplate deviceTemplate(const QByteArray& serverName);

    // Device command name -> code of the command text.
    static QByteArray commandCode(const QByteArray& command);

    static constexpr int PollInterval = 5000; // ms

protected:
    void timerEvent(QTimerEvent* event) override;
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    void readExtraSettings(QSettings& settings) override;
    QSet<QByteArray> deviceCommands() const override;
    bool commandNeedsConnection(const QByteArray&) const override { return false; }
    void deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int userId) override;

private:
    Tr206Table table;
    Tr206Decoder dec;
    int pollTimerId = 0;
};
