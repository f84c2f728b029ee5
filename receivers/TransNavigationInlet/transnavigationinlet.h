#pragma once

// The TransNavigation receiver: the receiver skeleton with the TransNavigation decoder. Its
// connections are never bound to device records; a connection counts as active from its first
// good frame and is closed after "DefiniteConnectionTimeout" seconds without one.

#include "receivers/TransNavigationInlet/transnavigationdecoder.h"
#include "receivers/skeleton/receiverkernel.h"

class TransNavigationInlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit TransNavigationInlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    TransNavigationTable& devices() { return table; }

public slots:
    // Every ControlCore tick: closes active connections silent for longer than
    // "DefiniteConnectionTimeout".
    void CloseSilentConnections();

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    int activeConnectionCount() const override;

private:
    TransNavigationTable table;
    TransNavigationDecoder dec;
};
