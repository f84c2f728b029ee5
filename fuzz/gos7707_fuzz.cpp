// Feeds arbitrary bytes to the GOS7707 decoder, cut into reads as the first byte says, with two
// known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/Gos7707Inlet/gos7707decoder.h"

namespace {

struct World
{
    Gos7707Table table;
    Gos7707Decoder decoder{table};

    World()
    {
        GOS7707Obj a;
        a.objectId = 7;
        a.modem = "0102030405";
        a.lastState.id = 7;
        table.insert(a.modem, a);
        GOS7707Obj b;
        b.objectId = 9;
        b.modem = "0a0b0c0d0e";
        b.lastState.id = 9;
        b.lastState.time_unix = 1714560000;
        table.insert(b.modem, b);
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
        if (!out.answers.isEmpty())
            __builtin_trap(); // the device is never answered
        for (const OutRecord& r : out.records) {
            const MobData& m = r.message.record;
            if (m.time_unix <= 0 || quint32(m.time_unix) > env.now)
                __builtin_trap(); // no record leaves without a valid time
            if (m.id != r.device->objectId || (r.message.kind != 'r' && r.message.kind != 'a'))
                __builtin_trap();
            for (const Sensor& s : m.sensors) {
                if (s.mark != 255)
                    __builtin_trap();
            }
            if (r.device->lastState.time_unix < 0)
                __builtin_trap(); // an invalid time never becomes the last state
        }
        // What stays is an open frame or the start of a text line.
        if (!conn.buffer.isEmpty()) {
            const uchar c = uchar(conn.buffer.at(0));
            if (c != 0xF8 && c != '*')
                __builtin_trap();
        }
        if (conn.buffer.size() > w.decoder.maxPending())
            conn.buffer.clear(); // as the kernel closes such a connection
    }
    return 0;
}
