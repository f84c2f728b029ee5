#pragma once

// Mercurial devices: big-endian binary frames opened by 0x10 0x02, no answers. Every frame names
// its device by a 64-bit number, so every accepted frame binds its connection.

#include "receivers/AscInlet/ascdecoder.h"

class MercurialDecoder : public ReceiverDecoder
{
public:
    explicit MercurialDecoder(AscTable& devices)
        : devices(devices)
    {
    }

    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;

    static constexpr int FrameSize = 42; // the fields read; a frame may run on to the next start

    // Units of 1e-5 degree to 1e-7 degree; false beyond limit degrees.
    static bool coordinate(qint32 value, qint64 limit, int& out);

private:
    // A frame cut short runs into the next one: the start, inside the first FrameSize bytes of
    // the frame at pos, of a frame of a known device; -1 when there is none, WaitForMore when a
    // possible start has not come whole yet.
    int cutAt(const char* d, int pos, int n) const;
    static constexpr int WaitForMore = -2;

    QString peer(const ConnectionState& c) const;

    AscTable& devices;
};
