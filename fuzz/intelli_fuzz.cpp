// Feeds arbitrary bytes to the Intelli decoder, cut into reads as the first byte says, with
// known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/IntelliInlet/intellidecoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    IntelliTable table;
    IntelliDecoder decoder{table};

    World()
    {
        for (const char* modem : {"42", "1", "00043", "0"}) {
            IntelliObj d;
            d.objectId = int(table.size()) + 7;
            d.modem = modem;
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
    const DecodeEnv env = fuzzEnv(data, size, false);
    fuzzDecoderInPieces(w.decoder, conn, fuzzFeed(data, size, 2), env, FuzzRules(),
                        [](const DecodeOutput& out, const ConnectionState& conn) {
        // What stays is a binary message still short of its device number, or text without a
        // line end: a whole line is always taken.
        const bool binary = !conn.buffer.isEmpty() && uchar(conn.buffer.at(0)) == 0xFA
            && (conn.buffer.size() == 1 || uchar(conn.buffer.at(1)) == 0xF8);
        if (binary) {
            if (conn.buffer.size() >= IntelliDecoder::MinBinary)
                __builtin_trap();
        } else if (conn.buffer.contains('\n')) {
            __builtin_trap();
        }
        for (const OutRecord& r : out.records) {
            const MobData& m = r.message.record;
            if (r.message.kind != 'r')
                __builtin_trap();
            if (m.sens_1 < 0 || m.sens_1 > 1800000000 || m.sens_2 < 0 || m.sens_2 > 900000000)
                __builtin_trap();
            if (r.device->lastState.sensors.size() != m.sensors.size() - 1)
                __builtin_trap(); // the state never holds the running count
        }
        for (const QByteArray& a : out.answers) {
            if (a.size() < 6 || uchar(a.at(0)) != 0xFA || uchar(a.at(1)) != 0xF8)
                __builtin_trap(); // only binary messages are echoed
        }
    });
    return 0;
}
