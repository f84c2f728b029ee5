// Feeds arbitrary bytes to the Cuber decoder, cut into reads as the first byte says, with two
// known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/CuberInlet/cuberdecoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    CuberTable table;
    CuberDecoder decoder{table};

    World()
    {
        CuberObj a;
        a.objectId = 7;
        a.modem = "20473196";
        a.lastState.id = 7;
        table.insert(20473196, a);
        CuberObj b;
        b.objectId = 9;
        b.modem = "9999999999999999";
        b.lastState.id = 9;
        table.insert(9999999999999999ull, b);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World w;
    ConnectionState conn;
    const DecodeEnv env = fuzzEnv(data, size);
    // The first byte picks the read size (1 to 64): the same bytes arrive in pieces.
    fuzzDecoderInPieces(w.decoder, conn, fuzzFeed(data, size, 2), env, FuzzRules(),
                        [](const DecodeOutput& out, const ConnectionState& conn) {
        for (const OutRecord& r : out.records) {
            const MobData& m = r.message.record;
            if (m.sens_1 < 0 || m.sens_1 > 1800000000 || m.sens_2 < 0 || m.sens_2 > 900000000)
                __builtin_trap(); // a position on earth or none
        }
        for (const QByteArray& a : out.answers) {
            // Every answer is the 9-byte reply or acknowledgement.
            if (a.size() != 9 || uchar(a.at(0)) != 0xAF || uchar(a.at(1)) != 0xFF || a.at(2) != 0x09 || uchar(a.at(8)) != 0xFA)
                __builtin_trap();
        }
        // What stays is the start of a message.
        if (!conn.buffer.isEmpty() && uchar(conn.buffer.at(0)) != 0xAF)
            __builtin_trap();
    });
    return 0;
}
