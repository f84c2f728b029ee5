#pragma once

// The NTCB/FLEX receiver: the receiver skeleton with the NTCB/FLEX decoder, the fuel tables of
// sensors 150 and 151, and the timing command.

#include "receivers/S2115Inlet/s2115decoder.h"
#include "receivers/skeleton/receiverkernel.h"

class S2115Inlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit S2115Inlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    S2115Table& devices() { return table; }
    FuelTables& fuelTables() { return fuel; }

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    QSet<QByteArray> deviceCommands() const override;
    void deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int userId) override;

private:
    S2115Table table;
    FuelTables fuel;
    S2115Decoder dec;
};
