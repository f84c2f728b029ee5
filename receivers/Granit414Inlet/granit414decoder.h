#pragma once

// Granit 4-14 devices: binary packets of a 15-byte header (0x7E 0x7E, body length, the body's
// CRC-16/MODBUS high byte first, packet class 2, a reference) and a body: an identification
// block with the device number, or a data block of 28-byte position records. Every accepted
// identification and every data block that is not refused gets a 29-byte answer.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>

namespace granit414 {

struct GranitObj : DeviceRecord
{
};

// Device number -> device.
using GranitTable = DeviceTable<quint32, GranitObj>;

// The device number the connection's last identification named (0: none yet).
struct GranitConnection : ConnectionState
{
    quint32 number = 0;
};

// CRC-16/MODBUS of the bytes with its two bytes swapped, as the header stores it little-endian;
// 0 for no bytes.
quint16 GetShortCrc(const unsigned char* data, int length);

class Granit414Decoder : public ReceiverDecoder
{
public:
    explicit Granit414Decoder(GranitTable& devices)
        : devices(devices)
    {
    }

    std::unique_ptr<ConnectionState> newConnection() const override
    {
        return std::unique_ptr<ConnectionState>(new GranitConnection);
    }
    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return HeaderSize + MaxBody; }

    static constexpr int HeaderSize = 15;
    static constexpr int RecordSize = 28;
    static constexpr int MaxBody = 10 + 255 * RecordSize; // a longer length is no header
    static constexpr int BlockLive = 101;
    static constexpr int BlockStored = 100;

    // The records of a data block, each with its seven sensors (sensor 15 summing the alarms of
    // the block so far); false for a block the device marked as refused or that is no data block.
    static bool ParseBlock(const QByteArray& body, QList<MobData>& records);
    // The answer to a packet (header and body as received).
    static QByteArray answer(const QByteArray& packet);

private:
    void handlePacket(GranitConnection& conn, const QByteArray& packet, const DecodeEnv& env, DecodeOutput& out);

    GranitTable& devices;
};

} // namespace granit414
