// Feeds arbitrary bytes to the Granit decoder, cut into reads as the first byte says, with two
// known devices, one of them with a configuration change waiting. A crash, a hang, a sanitizer
// report or a broken promise of the decoder is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/GranitInlet/granitdecoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    GranitTable table;
    GranitDecoder decoder{table};

    World()
    {
        GranitObj a;
        a.objectId = 7;
        a.modem = "512";
        a.lastState.id = 7;
        a.pendingAddress = true;
        a.newHost = "10.1.2.3";
        a.newPort = 1212;
        table.insert(512, a);
        GranitObj b;
        b.objectId = 8;
        b.modem = "65535";
        b.lastState.id = 8;
        b.pendingTimeout = true;
        table.insert(65535, b);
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
    fuzzDecoderInPieces(w.decoder, conn, fuzzFeed(data, size, 1), env, rules,
                        [](const DecodeOutput& out, const ConnectionState& conn) {
        // What stays must be the start of a message.
        if (!conn.buffer.isEmpty() && conn.buffer.at(0) != '+')
            __builtin_trap();
        for (const OutRecord& r : out.records) {
            const MobData& m = r.message.record;
            if (m.sens_1 < -1800000000 || m.sens_1 > 1800000000 || m.sens_2 < -900000000 || m.sens_2 > 900000000
                || m.sens_4 < 0 || m.sens_4 > 360)
                __builtin_trap();
        }
        // A configuration text carries no line end or comma beyond its own.
        for (const QByteArray& a : out.answers) {
            if (a.startsWith("BB+PRIP=") && (a.count(',') != 2 || a.indexOf('\r') != a.size() - 2))
                __builtin_trap();
        }
    });
    return 0;
}
