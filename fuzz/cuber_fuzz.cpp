// Feeds arbitrary bytes to the Cuber decoder, cut into reads as the first byte says, with two
// known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/CuberInlet/cuberdecoder.h"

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
    DecodeEnv env;
    env.now = 1714565000;
    env.localTime = QTime(12, 0, 0);
    env.inputData = size > 0 && (data[0] & 1);
    env.logLevel = size > 0 && (data[0] & 2) ? 2 : 0;

    // The first byte picks the read size (1 to 64): the same bytes arrive in pieces.
    const int piece = size > 0 ? 1 + (data[0] >> 2) : 1;
    const char* bytes = reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0);
    const int n = size > 0 ? int(size) - 1 : 0;
    for (int pos = 0; pos < n; pos += piece) {
        const int len = qMin(piece, n - pos);
        conn.buffer.append(bytes + pos, len);
        const int before = conn.buffer.size();
        DecodeOutput out;
        w.decoder.decode(conn, env, out);
        if (conn.buffer.size() > before)
            __builtin_trap(); // a decode never adds bytes
        for (const OutRecord& r : out.records) {
            const MobData& m = r.message.record;
            if (m.time_unix <= 0 || quint32(m.time_unix) > env.now)
                __builtin_trap(); // no record leaves without a valid time
            if (m.id != r.device->objectId || (r.message.kind != 'r' && r.message.kind != 'a'))
                __builtin_trap();
            if (m.sens_1 < 0 || m.sens_1 > 1800000000 || m.sens_2 < 0 || m.sens_2 > 900000000)
                __builtin_trap(); // a position on earth or none
            for (const Sensor& s : m.sensors) {
                if (s.mark != 255)
                    __builtin_trap();
            }
        }
        for (const QByteArray& a : out.answers) {
            // Every answer is the 9-byte reply or acknowledgement.
            if (a.size() != 9 || uchar(a.at(0)) != 0xAF || uchar(a.at(1)) != 0xFF || a.at(2) != 0x09 || uchar(a.at(8)) != 0xFA)
                __builtin_trap();
        }
        // What stays is the start of a message.
        if (!conn.buffer.isEmpty() && uchar(conn.buffer.at(0)) != 0xAF)
            __builtin_trap();
        if (conn.buffer.size() > w.decoder.maxPending())
            conn.buffer.clear(); // as the kernel closes such a connection
    }
    return 0;
}
