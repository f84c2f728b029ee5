#pragma once

// The Granit receiver: the receiver skeleton with the Granit decoder and the configuration
// commands "configure_ip" and "configure_timeout", which reach a device through its
// configuration exchange (at once when it is connected, else when it next reports).

#include "receivers/GranitInlet/granitdecoder.h"
#include "receivers/skeleton/receiverkernel.h"

class GranitInlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit GranitInlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    GranitTable& devices() { return table; }

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    QSet<QByteArray> deviceCommands() const override;
    bool commandNeedsConnection(const QByteArray& command) const override;
    void deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int userId) override;

private:
    GranitTable table;
    GranitDecoder dec;
};
