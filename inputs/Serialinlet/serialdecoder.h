#pragma once

// The "$" frames of VKB-1 radio modems: 19 bytes, "$" first and "#" last, no CRC, no escapes.
// Every source (the serial line, each UDP sender) is gathered apart; a frame whose byte 18 is
// not "#" is no frame, and the search goes on at the next "$".

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

using SerialTable = DeviceTable<quint32, DeviceRecord>;

namespace dollar {
constexpr int FrameSize = 19;
constexpr char Start = '$';
constexpr char Stop = '#';
} // namespace dollar

class SerialDecoder : public ReceiverDecoder
{
public:
    explicit SerialDecoder(SerialTable& table)
        : devices(table)
    {
    }

    // Cuts every complete frame from conn.buffer; bytes that can start no frame are dropped.
    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return dollar::FrameSize - 1; }

    // One 19-byte frame into a record (newData).
    void newData(const QByteArray& frame, const DecodeEnv& env, DecodeOutput& out);

private:
    SerialTable& devices;
};
