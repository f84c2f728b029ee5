#pragma once

// GalileoSky trackers: packets of tagged records (0x01, a 15-bit body length, the body, a
// CRC-16/MODBUS), each acknowledged with 0x02 and the packet's two CRC bytes once all of its
// records are on their way.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>
#include <QVector>

struct GalileoSkyObj : DeviceRecord
{
    quint32 number = 0;       // the device number (tag 0x04), the table key
    quint32 recordNumber = 0; // tag 0x10 of the last record handed on
    // Sensor type of inputs 0 to 7 ('input0' to 'input7'); 0: not reported.
    qint32 inputType[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

using GalileoSkyTable = DeviceTable<quint32, GalileoSkyObj>;

// One record of a packet as decoded, before it is handed on.
struct GalileoSkyRecord
{
    MobData record;
    quint32 device = 0;       // device number the record belongs to (0: none known)
    bool hasTime = false;
    bool hasRecordNumber = false;
    quint16 recordNumber = 0;
    int offset = 0;           // where its bytes start in the body
    int size = 0;
};

class GalileoSkyDecoder : public ReceiverDecoder
{
public:
    explicit GalileoSkyDecoder(GalileoSkyTable& devices)
        : devices(devices)
    {
    }

    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return 3 + MaxBody + 2; }

    static constexpr int MaxBody = 0x7FFF;
    // Seconds either way of the receipt time within which a record is live (as FM4XXX): a device
    // clock that runs a little fast still reports live.
    static constexpr qint64 LiveWindow = 150;

    // CRC-16/MODBUS: reflected 0xA001, start 0xFFFF, no final inversion.
    static quint16 crc16(const char* data, int size);
    // Data bytes after a tag, or -1 for a tag the receiver does not know.
    static int tagLength(uchar tag);
    // Cuts a body into records: a record ends where one of its tags comes again. False when a
    // tag is unknown or its data runs past the body.
    static bool CountPacket(const char* body, int size, QVector<GalileoSkyRecord>& records);

    // Decodes one record's tags into rec.record (sensors replaced; position, speed and course
    // kept from the record before it when absent). Tags that need the device look it up under
    // the record's own device number (tag 0x04) or else under `device`.
    void ParseBlock(const char* bytes, GalileoSkyRecord& rec, quint32 device) const;

    // Start of the first complete packet with a right CRC in d[from, n), or -1.
    static int nextWholePacket(const char* d, int from, int n);

private:
    void packet(ConnectionState& conn, const char* p, int bodySize, const DecodeEnv& env, DecodeOutput& out);
    void DigitalInput(const GalileoSkyObj* dev, int input, bool state, MobData& out, bool& alarm) const;
    QString peer(const ConnectionState& c) const;

    GalileoSkyTable& devices;
};
