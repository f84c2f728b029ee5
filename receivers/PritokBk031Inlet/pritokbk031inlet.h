#pragma once

// The Pritok BK-031 receiver: the receiver skeleton with the BK-031 message decoder. It writes
// nothing to devices.

#include "receivers/PritokBk031Inlet/bk031decoder.h"
#include "receivers/skeleton/receiverkernel.h"

class PritokBk031Inlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit PritokBk031Inlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    bk031::Bk031Table& devices() { return table; }

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    QSet<QByteArray> deviceCommands() const override { return {QByteArrayLiteral("alarm_off")}; }

private:
    bk031::Bk031Table table;
    bk031::Bk031Decoder dec;
};
