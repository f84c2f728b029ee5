#pragma once

// GOS7707 trackers: binary messages between 0xF8 markers (escaped with 0x1B), each with a CRC and
// a list of tagged fields, and "*GS" text lines that only name the device on the connection.
// The device is never answered.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>

struct GOS7707Obj : DeviceRecord
{
};

using Gos7707Table = DeviceTable<QByteArray, GOS7707Obj>;

class Gos7707Decoder : public ReceiverDecoder
{
public:
    explicit Gos7707Decoder(Gos7707Table& devices)
        : devices(devices)
    {
    }

    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return MaxPending; }

    // Type, a byte, five bytes of device number and the CRC: anything shorter is no message.
    static constexpr int MinMessageSize = 9;
    // A "*GS" line names its device in the 10 characters from offset 6; shorter lines name none.
    static constexpr int MinTextSize = 17;
    static constexpr int MaxPending = 8192;

    // 2000-01-01 00:00:00 UTC, the origin of the devices' time words.
    static constexpr quint32 Epoch2000 = 946684800u;

private:
    // One unescaped message (type, byte, device number, tags, CRC): its record for the device, or
    // nothing (message refused: too short, bad CRC, another type, an unknown device).
    void handleMessage(const QByteArray& message, ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out);
    void handleText(const char* text, int size, ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out);

    Gos7707Table& devices;
};
