#pragma once

// The FM4XXX receiver: trackers that identify by IMEI and send codec 8 AVL data.

#include "receivers/Fm4xxxInlet/fm4xxxdecoder.h"
#include "receivers/skeleton/receiverkernel.h"

class Fm4xxxInlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit Fm4xxxInlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    Fm4xxxTable& devices() { return table; }
    // "SatelliteCountThreshold": read and kept; the records do not depend on it.
    quint8 satelliteThreshold() const { return satelliteCountThreshold; }

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    void readExtraSettings(QSettings& settings) override;

private:
    Fm4xxxTable table;
    Fm4xxxDecoder dec;
    quint8 satelliteCountThreshold = 6;
};
