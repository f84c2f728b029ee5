#pragma once

// FM4XXX trackers: the IMEI first (00 0F and 15 digits, answered 01), then AVL data packets
// (four zero bytes, the data length as a 4-byte big-endian number, the data field, a 4-byte CRC
// field). A packet is handled once it is all there: its CRC is checked, its records go to the
// bus, and only then is it acknowledged with the 4-byte record count.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>
#include <QVector>

struct FM4XXXObject : DeviceRecord
{
    quint32 lastStoredTime = 0;  // time of the last record sent as stored
    quint32 lastLiveTime = 0;    // when the last live record was sent
};

// IMEI text -> device.
using Fm4xxxTable = DeviceTable<QByteArray, FM4XXXObject>;

class Fm4xxxDecoder : public ReceiverDecoder
{
public:
    explicit Fm4xxxDecoder(Fm4xxxTable& devices)
        : devices(devices)
    {
    }

    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return Header + MaxData + 4; }

    static constexpr int Header = 8;        // preamble and data length
    static constexpr int MaxData = 65535;   // longest data field taken as one
    static constexpr int ImeiLength = 15;
    static constexpr quint32 LiveWindow = 150; // seconds either way of the receipt time

    // CRC-16 with the reflected polynomial 0xA001, start 0, no final inversion.
    static quint16 crc16(const char* data, int size);

    // Decodes a codec 8 data field into one record per AVL record, each a copy of templ with the
    // fields and IO elements appended. Returns the record count (1 to 255) with the records; 0
    // for an empty field, another codec or a count of 0; -1 when the records run past the field
    // (nothing is appended then).
    static int ParseBlock(const char* data, int size, const MobData& templ, QVector<MobData>& records);

private:
    bool identify(ConnectionState& conn, const QByteArray& imei, const DecodeEnv& env, DecodeOutput& out);
    void avlPacket(ConnectionState& conn, const char* packet, int length, const DecodeEnv& env, DecodeOutput& out);
    QString peer(const ConnectionState& c) const;

    Fm4xxxTable& devices;
};
