// Feeds arbitrary bytes to the "$" frame decoder of the VKB-1 modems, cut into reads as the first
// byte says. A crash, a hang, a sanitizer report or a broken promise is a finding.

#include <cstddef>
#include <cstdint>

#include "fuzz/decoderfuzz.h"
#include "inputs/Serialinlet/serialdecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SerialTable table;
    for (quint32 modem : {5u, 36u}) {
        DeviceRecord d;
        d.objectId = int(100 + modem);
        d.lastState.id = d.objectId;
        table.insert(modem, d);
    }
    SerialDecoder decoder(table);
    ConnectionState conn;
    FuzzRules rules;
    rules.lastStateTimeChecked = true;
    fuzzDecoderInPieces(decoder, conn, fuzzFeed(data, size, 3), fuzzEnv(data, size, false), rules,
                        [](const DecodeOutput& out, const ConnectionState& c) {
        // What stays is the start of a frame, shorter than one.
        if (!c.buffer.isEmpty() && (c.buffer.at(0) != dollar::Start || c.buffer.size() >= dollar::FrameSize))
            __builtin_trap();
        fuzzCheckCoordinates(out);
        for (const OutRecord& r : out.records) {
            if (r.message.packet.size() != dollar::FrameSize)
                __builtin_trap();
        }
    });
    return 0;
}
