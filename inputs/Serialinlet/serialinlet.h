/*
 * Declares the kernel that joins the link handling of TLinkKernel to the "$" frame decoder. The
 * overrides hand the base this kernel's table and decoder; loadDevice fills the table, and the
 * decoder searches it for each frame.
 */
#pragma once

// Serialinlet: VKB-1 radio modems whose base station sends "$" frames on a serial port or UDP.

#include "inputs/Radioinlet/linkkernel.h"
#include "inputs/Serialinlet/serialdecoder.h"

class QSettings;

class TKernelInputPoint : public TLinkKernel
{
    Q_OBJECT
public:
    explicit TKernelInputPoint(QObject* parent = nullptr);

    bool LoadSettings(QString path);
    void checkSettingsStruct(QSettings& settings);
    void Start() override;
    QString aboutText() const override;

    int deviceCount() const { return table.size(); }

protected:
    DeviceTableBase& deviceTable() override { return table; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    void prepareDeviceQuery(QSqlQuery& query) const override;
    ReceiverDecoder& decoder() override { return serialDecoder; }
    void chunkDecoded(const QString& source, const QByteArray& chunk, DecodeOutput& out) override;

private:
    SerialTable table;
    // Keeps a reference to table, so table stays declared above it: members are built in this
    // order and destroyed in reverse.
    SerialDecoder serialDecoder{table};
    int controlPeriodMs = 10000;
};
