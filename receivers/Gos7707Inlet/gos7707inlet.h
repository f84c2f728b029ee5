#pragma once

// The GOS7707 receiver: the receiver skeleton with the GOS7707 decoder. It has no device commands.

#include "receivers/Gos7707Inlet/gos7707decoder.h"
#include "receivers/skeleton/receiverkernel.h"

class Gos7707Inlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit Gos7707Inlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    Gos7707Table& devices() { return table; }

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;

private:
    Gos7707Table table;
    Gos7707Decoder dec;
};
