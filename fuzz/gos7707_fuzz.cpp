// Feeds arbitrary bytes to the GOS7707 decoder, cut into reads as the first byte says, with two
// known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/Gos7707Inlet/gos7707decoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    Gos7707Table table;
    Gos7707Decoder decoder{table};

    World()
    {
        GOS7707Obj a;
        a.objectId = 7;
        a.modem = "0102030405";
        a.lastState.id = 7;
        table.insert(a.modem, a);
        GOS7707Obj b;
        b.objectId = 9;
        b.modem = "0a0b0c0d0e";
        b.lastState.id = 9;
        b.lastState.time_unix = 1714560000;
        table.insert(b.modem, b);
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
                        [](const DecodeOutput& out, const ConnectionState& conn) {
        if (!out.answers.isEmpty())
            __builtin_trap(); // the device is never answered
        // What stays is an open frame or the start of a text line.
        if (!conn.buffer.isEmpty()) {
            const uchar c = uchar(conn.buffer.at(0));
            if (c != 0xF8 && c != '*')
                __builtin_trap();
        }
    });
    return 0;
}
