// Feeds arbitrary bytes to the TR-206 decoder, cut into reads as the first byte says, with two
// known devices, one with commands waiting. A crash, a hang, a sanitizer report or a broken
// promise of the decoder is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/Tr206Inlet/tr206decoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    Tr206Table table;
    Tr206Decoder decoder{table};

    World()
    {
        TR206Obj a;
        a.objectId = 7;
        a.modem = "860000000000011";
        a.lastState.id = 7;
        a.commandQueue = {"GSC,860000000000011,N1*QQ!"};
        table.insert(a.modem, a);
        TR206Obj b;
        b.objectId = 8;
        b.modem = "123456789012345";
        b.lastState.id = 8;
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
                        [&w](const DecodeOutput& out, const ConnectionState& conn) {
        // What stays can only be the start of a sentence.
        if (!conn.buffer.isEmpty() && conn.buffer.at(0) != 'G')
            __builtin_trap();
        for (const OutRecord& r : out.records) {
            const MobData& m = r.message.record;
            if (m.sens_1 < -1800000000 || m.sens_1 > 1800000000 || m.sens_2 < -900000000 || m.sens_2 > 900000000
                || m.sens_3 < 0 || m.sens_4 < 0 || m.sens_4 > 360)
                __builtin_trap();
        }
        for (const DeviceRecord* d : w.table.records()) {
            if (static_cast<const TR206Obj*>(d)->commandQueue.size() > Tr206Decoder::MaxQueue)
                __builtin_trap();
        }
    });
    return 0;
}
