// Feeds arbitrary bytes to the Pritok decoder, cut into reads as the first byte says, with two
// known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/PritokInlet/pritokdecoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    PritokTable table;
    PritokDecoder decoder{table};

    World()
    {
        TcpObj a;
        a.objectId = 77;
        a.modem = "123";
        a.lastState.id = 77;
        a.lastState.time_unix = 1714560000;
        table.insert(123, a);
        TcpObj b;
        b.objectId = 78;
        b.modem = "7";
        b.lastState.id = 78;
        b.pollNumber = 255;
        table.insert(7, b);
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
                        [](const DecodeOutput& out, const ConnectionState&) {
        for (const OutRecord& r : out.records) {
            const MobData& m = r.message.record;
            if (m.sens_1 < -1800000000 || m.sens_1 > 1800000000 || m.sens_2 < -900000000 || m.sens_2 > 900000000
                || m.sens_3 < 0 || m.sens_4 < 0 || m.sens_4 > 360)
                __builtin_trap();
        }
        for (const QByteArray& a : out.answers) {
            if (!a.startsWith("<C ") || !a.endsWith(" 8 1 33 3>"))
                __builtin_trap();
        }
    });
    return 0;
}
