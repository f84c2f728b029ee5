#pragma once

// The GOS9601 receiver: the receiver skeleton with the GOS9601 decoder and two device commands.

#include "receivers/Gos9601Inlet/gos9601decoder.h"
#include "receivers/skeleton/receiverkernel.h"

class Gos9601Inlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit Gos9601Inlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    Gos9601Table& devices() { return table; }
    CalibrationTables& calibrationTables() { return calibration; }

    // The command sent to the device for "alarm_off".
    static QByteArray alarmOffCommand(const QByteArray& modem);

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    QSet<QByteArray> deviceCommands() const override;
    void deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int userId) override;

private:
    Gos9601Table table;
    CalibrationTables calibration;
    Gos9601Decoder dec;
};
