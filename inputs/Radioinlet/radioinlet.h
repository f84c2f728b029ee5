#pragma once

// Radioinlet: VHF radio-modem base stations on a serial port or on UDP. Frames of every source
// are gathered apart, checked, decoded into records and put on the bus.

#include "inputs/Radioinlet/linkkernel.h"
#include "inputs/Radioinlet/radiodecoder.h"

class QSettings;

class TKernelInputPoint : public TLinkKernel
{
    Q_OBJECT
public:
    explicit TKernelInputPoint(QObject* parent = nullptr);

    bool LoadSettings(QString path);
    void checkSettingsStruct(QSettings& settings);
    QString aboutText() const override;

    int baudRateSetting() const { return baudRate; }
    bool checkCrcSetting() const { return radioDecoder.checkCrc; }
    int deviceCount() const { return table.size(); }
    const RadioTable& devices() const { return table; }
    int noDataCount() const { return noDataTicks; }

    // One tick of the no-data watch (the 60 s timer).
    void noDataTick();

protected:
    void timerEvent(QTimerEvent* event) override;
    DeviceTableBase& deviceTable() override { return table; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    ReceiverDecoder& decoder() override { return radioDecoder; }
    void prepareSource(ConnectionState& conn, const QString& source) override;
    void chunkDecoded(const QString& source, const QByteArray& chunk, DecodeOutput& out) override;
    void datagramReceived(const QHostAddress& from, quint16 port, const QByteArray& datagram) override;

private:
    int noDataTimerId = 0;
    int noDataTicks = 0;
    quint64 framesAtLastTick = 0;
    int baudRate = 115200;
    RadioTable table;
    RadioDecoder radioDecoder{table};
};
