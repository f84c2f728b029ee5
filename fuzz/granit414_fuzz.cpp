// Feeds arbitrary bytes to the Granit 4-14 decoder, cut into reads as the first byte says, with
// two known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/Granit414Inlet/granit414decoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    granit414::GranitTable table;
    granit414::Granit414Decoder decoder{table};

    World()
    {
        granit414::GranitObj a;
        a.objectId = 41;
        a.modem = "41414";
        a.lastState.id = 41;
        table.insert(41414, a);
        granit414::GranitObj b;
        b.objectId = 42;
        b.modem = "1";
        b.lastState.id = 42;
        table.insert(1, b);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World w;
    std::unique_ptr<ConnectionState> conn = w.decoder.newConnection();
    const DecodeEnv env = fuzzEnv(data, size);
    FuzzRules rules;
    rules.lastStateTimeChecked = true;
    fuzzDecoderInPieces(w.decoder, *conn, fuzzFeed(data, size, 1), env, rules,
                        [](const DecodeOutput& out, const ConnectionState& conn) {
        // What stays must be the start of a packet.
        if (!conn.buffer.isEmpty() && conn.buffer.at(0) != char(0x7E))
            __builtin_trap();
        for (const QByteArray& a : out.answers) {
            if (a.size() != 29 || a.at(0) != char(0x7E) || a.at(1) != char(0x7E))
                __builtin_trap();
        }
    });
    return 0;
}
