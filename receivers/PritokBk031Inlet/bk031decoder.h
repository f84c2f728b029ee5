#pragma once

// Pritok BK-031 devices: ASCII messages that open with a header "#nnnnnn:" (the device number)
// and hold comma-separated fields: "STATUS" and "SNYAT" messages carry a position (validity,
// latitude, hemisphere, longitude, hemisphere, speed in knots, course), any other message only
// tells that the device is on line. A message cut by TCP is kept on its connection and joined
// with the text that follows without a header. The receiver never writes to the device.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>

namespace bk031 {

struct TcpObj : DeviceRecord
{
    quint32 received = 0; // message counter: +1 per identified text, +1 per decoded position
};

// Device number -> device.
using Bk031Table = DeviceTable<quint32, TcpObj>;

struct Bk031Connection : ConnectionState
{
    QByteArray pending; // an incomplete message waiting for the rest
};

class Bk031Decoder : public ReceiverDecoder
{
public:
    explicit Bk031Decoder(Bk031Table& devices)
        : devices(devices)
    {
    }

    std::unique_ptr<ConnectionState> newConnection() const override
    {
        return std::unique_ptr<ConnectionState>(new Bk031Connection);
    }
    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;

    static constexpr int MaxIncomplete = 112;

    // The device number of a text that opens with a header, or false.
    static bool header(const QByteArray& text, quint32& number);

private:
    void handleText(Bk031Connection& c, const QByteArray& text, const DecodeEnv& env, DecodeOutput& out);

    Bk031Table& devices;
};

} // namespace bk031
