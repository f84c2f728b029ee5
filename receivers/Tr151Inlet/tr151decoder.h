#pragma once

// TR-151 trackers: ASCII packets '$', the 15-character device number, a separator and a data
// block of comma-separated fields (message code, fix indicator, date, time, longitude, latitude,
// a value, speed, course, satellites, a value), ended by '!' or a line end, or by the end of a
// read once the eleven fields are there. The receiver answers
// nothing; it asks a device for its position with "$8,<device number>!".

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>

struct TR151Obj : DeviceRecord
{
};

// Device number (the 'modem' text) -> device.
using Tr151Table = DeviceTable<QByteArray, TR151Obj>;

class Tr151Decoder : public ReceiverDecoder
{
public:
    explicit Tr151Decoder(Tr151Table& devices)
        : devices(devices)
    {
    }

    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return MaxPacket; }

    // "SatelliteCountTreshold": a fix needs more satellites than this.
    quint8 satelliteThreshold = 5;

    static constexpr int MaxPacket = 1024;
    static constexpr int NumberLength = 15;
    static constexpr int BlockOffset = 17;
    static constexpr int LiveWindow = 180;

    // The coordinate request for a device.
    static QByteArray coordinateRequest(const QByteArray& modem);

    // Decodes a data block into the record: time, base values and the sensors 66, 76, 13, 21,
    // 22, 5 and 15. False for a block of fewer than 11 fields.
    bool ParseBlock(const QByteArray& block, MobData& record, quint32 now) const;

private:
    void handlePacket(ConnectionState& conn, const QByteArray& packet, const DecodeEnv& env, DecodeOutput& out);

    Tr151Table& devices;
};
