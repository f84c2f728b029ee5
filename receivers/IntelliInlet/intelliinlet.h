#pragma once

// The Intelli receiver: the receiver skeleton with the Intelli decoder and the "active" timing command.

#include "receivers/IntelliInlet/intellidecoder.h"
#include "receivers/skeleton/receiverkernel.h"

class IntelliInlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit IntelliInlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    IntelliTable& devices() { return table; }

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    QSet<QByteArray> deviceCommands() const override;
    void deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int userId) override;

private:
    IntelliTable table;
    IntelliDecoder dec;
};
