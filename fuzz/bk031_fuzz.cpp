// Feeds arbitrary bytes to the Pritok BK-031 decoder, cut into reads as the first byte says,
// with two known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder
// is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/PritokBk031Inlet/bk031decoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    bk031::Bk031Table table;
    bk031::Bk031Decoder decoder{table};

    World()
    {
        bk031::TcpObj a;
        a.objectId = 77;
        a.modem = "123";
        a.lastState.id = 77;
        table.insert(123, a);
        bk031::TcpObj b;
        b.objectId = 78;
        b.modem = "1";
        b.lastState.id = 78;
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
    fuzzDecoderInPieces(w.decoder, *conn, fuzzFeed(data, size, 2), env, rules,
                        [](const DecodeOutput& out, const ConnectionState& conn) {
        const auto& c = static_cast<const bk031::Bk031Connection&>(conn);
        if (c.pending.size() > bk031::Bk031Decoder::MaxIncomplete || !out.answers.isEmpty())
            __builtin_trap();
        for (const OutRecord& r : out.records) {
            const MobData& m = r.message.record;
            if (m.sens_1 < -1800000000 || m.sens_1 > 1800000000 || m.sens_2 < -900000000 || m.sens_2 > 900000000
                || m.sens_3 < 0 || m.sens_4 < 0 || m.sens_4 > 360)
                __builtin_trap();
        }
    });
    return 0;
}
