// Feeds arbitrary bytes to the radio-modem SLIP decoder, cut into reads as the first byte says,
// with two known modems. A crash, a hang, a sanitizer report or a broken promise is a finding.

#include <cstddef>
#include <cstdint>

#include "fuzz/decoderfuzz.h"
#include "inputs/Radioinlet/radiodecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RadioTable table;
    for (quint16 modem : {quint16(258), quint16(7)}) {
        RadioDevice d;
        d.objectId = 100 + modem;
        d.lastState.id = d.objectId;
        table.insert(modem, d);
    }
    RadioDecoder decoder(table);
    // Bit 2 of the first byte turns the CRC test off, so that the packet decoders are reached.
    decoder.checkCrc = size == 0 || !(data[0] & 4);
    RadioSource conn;
    const DecodeEnv env = fuzzEnv(data, size, false);
    FuzzRules rules;
    rules.lastStateTimeChecked = true;
    fuzzDecoderInPieces(decoder, conn, fuzzFeed(data, size, 3), env, rules,
                        [](const DecodeOutput&, const ConnectionState& c) {
        // What stays is the start of a frame, never more than one frame's worth.
        if (!c.buffer.isEmpty() && (c.buffer.at(0) != radio::End || c.buffer.size() > radio::MaxFrame))
            __builtin_trap();
    });
    return 0;
}
