// Feeds arbitrary bytes to the GOS9601 decoder, cut into reads as the first bytes say, with two
// known devices (one text, one binary number) and a calibration table. A crash, a hang, a
// sanitizer report or a broken promise of the decoder is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/Gos9601Inlet/gos9601decoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    Gos9601Table table;
    CalibrationTables calibration;
    Gos9601Decoder decoder{table, calibration};

    World()
    {
        GOS9601Obj text;
        text.objectId = 7;
        text.modem = "460021";
        text.lastState.id = 7;
        table.insert(text.modem, text);
        GOS9601Obj bin;
        bin.objectId = 9;
        bin.modem = "9070605040";
        bin.lastState.id = 9;
        table.insert(bin.modem, bin);
        calibration.insert(9, QByteArray::fromHex("6400 0a00 c800 1400"));
        calibration.insert(7, QByteArray::fromHex("ffff"));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World w;
    ConnectionState conn;
    const DecodeEnv env = fuzzEnv(data, size);
    FuzzRules rules;
    rules.lastStateTimeChecked = true;
    // The first byte picks the read size (1 to 64): the same bytes arrive in pieces.
    fuzzDecoderInPieces(w.decoder, conn, fuzzFeed(data, size, 2), env, rules,
                        [](const DecodeOutput&, const ConnectionState& conn) {
        // What stays must be the start of a message: the kernel would close past the limit.
        if (!conn.buffer.isEmpty()) {
            const char c = conn.buffer.at(0);
            if (c != '*' && c != '$' && c != 'Y' && c != '~')
                __builtin_trap();
        }
    });
    return 0;
}
