#pragma once

// Cuber trackers. Every message starts with the markers 0xAF 0xFF and a type byte that is also
// the message's length: 0x28 registration (with the device number in packed decimal), 0x24 one
// position record (byte 3: 0x00 live, 0x80 stored), anything else only acknowledged. The
// registration gets a fixed reply, every other message of a registered connection a 9-byte
// acknowledgement with a checksum.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>
#include <QVector>

struct CuberObj : DeviceRecord
{
    quint32 packetCount = 0; // reads handled for the device since the table was loaded
};

// Device numbers have up to 16 decimal digits.
using CuberTable = DeviceTable<quint64, CuberObj>;

class CuberDecoder : public ReceiverDecoder
{
public:
    explicit CuberDecoder(CuberTable& devices)
        : devices(devices)
    {
    }

    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return MaxPending; }

    static constexpr uchar TypeRegistration = 0x28;
    static constexpr uchar TypeData = 0x24;
    static constexpr int RecordSize = 36;
    // Markers, type and the three bytes every acknowledgement echoes.
    static constexpr int MinMessageSize = 6;
    static constexpr int MaxPending = 4096;

    // Checksum of an acknowledgement head (bytes 2 to 6 of at least 7).
    static uchar calc_crc(const uchar* head);
    static uchar calc_crc(const QByteArray& head);
    // Packed decimal device number (a nibble above 9 enters with its value).
    static quint64 DecToInt(const QByteArray& bytes);
    // 0xAF 0xFF 0x09, bytes 3 to 5 of message, 0x00, the checksum, 0xFA.
    static QByteArray acknowledgement(const char* message);
    static QByteArray registrationReply();

    // Time, position, speed and course of one record (its first 27 bytes) and sensors -1, 54, 13.
    static void ParseM2M(MobData* record, const char* bytes, quint32 packetCount);

private:
    void handleMessage(const char* m, int size, ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out,
                       bool& shown);

    CuberTable& devices;
    // The devices a read was handled for (counted once per read, after its records).
    QVector<CuberObj*> handled;
};
