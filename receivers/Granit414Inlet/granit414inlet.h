#pragma once

// The Granit 4-14 receiver (kernel class Granit): the receiver skeleton with the Granit 4-14
// packet decoder. It sends devices nothing but its answers.

#include "receivers/Granit414Inlet/granit414decoder.h"
#include "receivers/skeleton/receiverkernel.h"

class Granit : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit Granit(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    granit414::GranitTable& devices() { return table; }

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;

private:
    granit414::GranitTable table;
    granit414::Granit414Decoder dec;
};
