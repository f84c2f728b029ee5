// Feeds arbitrary bytes to the TR-151 decoder, cut into reads as the first byte says, with two
// known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/Tr151Inlet/tr151decoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    Tr151Table table;
    Tr151Decoder decoder{table};

    World()
    {
        TR151Obj a;
        a.objectId = 15;
        a.modem = "860000000000151";
        a.lastState.id = 15;
        table.insert(a.modem, a);
        TR151Obj b;
        b.objectId = 16;
        b.modem = "123456789012345";
        b.lastState.id = 16;
        b.lastState.time_unix = 1714564000;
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
    fuzzDecoderInPieces(w.decoder, conn, fuzzFeed(data, size, 2), env, rules,
                        [](const DecodeOutput& out, const ConnectionState& conn) {
        // What stays can only be the start of a packet.
        if (!conn.buffer.isEmpty() && conn.buffer.at(0) != '$')
            __builtin_trap();
        for (const OutRecord& r : out.records) {
            const MobData& m = r.message.record;
            if (m.sens_1 < -1800000000 || m.sens_1 > 1800000000 || m.sens_2 < -900000000 || m.sens_2 > 900000000
                || m.sens_3 < 0 || m.sens_4 < 0 || m.sens_4 > 360)
                __builtin_trap();
        }
        if (!out.answers.isEmpty())
            __builtin_trap(); // the device is never answered
    });
    return 0;
}
