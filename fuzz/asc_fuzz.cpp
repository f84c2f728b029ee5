// Feeds arbitrary bytes to the ASC decoder, cut into reads as the first byte says, with two known
// devices and calibration tables (one of them odd-sized). A crash, a hang, a sanitizer report or a
// broken promise of the decoder is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/AscInlet/ascdecoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    AscTable table;
    AscDecoder decoder{table};

    World()
    {
        int id = 1;
        for (const char* number : {"861234567890123", "000000000000000"}) {
            ascObj d;
            d.objectId = id++;
            d.modem = number;
            d.lastState.id = d.objectId;
            d.fuelTable1 = QByteArray::fromHex("6400 0a00 c800 3c00");
            d.fuelTable2 = QByteArray::fromHex("0000 0000 0000 0500 ff");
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
            if (r.message.kind != 'r' || r.message.packet.size() < AscDecoder::BaseSize)
                __builtin_trap();
            const MobData& m = r.message.record;
            if (m.sens_1 < -1800000000 || m.sens_1 > 1800000000 || m.sens_2 < -900000000 || m.sens_2 > 900000000)
                __builtin_trap();
        }
        // Never more than one packet's bytes wait.
        if (conn.buffer.size() >= AscDecoder::BaseSize + 30)
            __builtin_trap();
    });
    return 0;
}
