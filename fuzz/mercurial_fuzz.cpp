// Feeds arbitrary bytes to the Mercurial decoder, cut into reads as the first byte says, with two
// known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/MercurialInlet/mercurialdecoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    AscTable table;
    MercurialDecoder decoder{table};

    World()
    {
        int id = 1;
        for (const char* number : {"864209", "1"}) {
            ascObj d;
            d.objectId = id++;
            d.modem = number;
            d.lastState.id = d.objectId;
            table.insert(d.modem, d);
        }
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
        if (!out.answers.isEmpty() || out.close)
            __builtin_trap(); // the protocol has no answers, and nothing closes a connection here
        for (const OutRecord& r : out.records) {
            const QByteArray& f = r.message.packet;
            if (f.size() < MercurialDecoder::FrameSize || f.at(0) != 0x10 || f.at(1) != 0x02 || (f.at(4) & 0x7F) != 1)
                __builtin_trap();
            const MobData& m = r.message.record;
            if (m.sens_1 < -1800000000 || m.sens_1 > 1800000000 || m.sens_2 < -900000000 || m.sens_2 > 900000000)
                __builtin_trap();
        }
        // What waits is a frame's start, or a lone 0x10 that may begin one; a whole frame waits
        // only while a start inside it has not brought its device number yet (15 bytes).
        const QByteArray& b = conn.buffer;
        if (!b.isEmpty() && (b.at(0) != 0x10 || (b.size() > 1 && b.at(1) != 0x02) || b.size() >= MercurialDecoder::FrameSize + 14))
            __builtin_trap();
    });
    return 0;
}
