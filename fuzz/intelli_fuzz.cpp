// Feeds arbitrary bytes to the Intelli decoder, cut into reads as the first byte says, with
// known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/IntelliInlet/intellidecoder.h"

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
    DecodeEnv env;
    env.now = 1714565000;
    env.inputData = size > 0 && (data[0] & 1);
    env.logLevel = size > 0 && (data[0] & 2) ? 2 : 0;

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
            __builtin_trap();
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
            if (m.time_unix <= 0 || quint32(m.time_unix) > env.now)
                __builtin_trap();
            if (m.id != r.device->objectId || r.message.kind != 'r')
                __builtin_trap();
            if (m.sens_1 < 0 || m.sens_1 > 1800000000 || m.sens_2 < 0 || m.sens_2 > 900000000)
                __builtin_trap();
            if (r.device->lastState.sensors.size() != m.sensors.size() - 1)
                __builtin_trap(); // the state never holds the running count
            for (const Sensor& s : m.sensors) {
                if (s.mark != 255)
                    __builtin_trap();
            }
        }
        for (const QByteArray& a : out.answers) {
            if (a.size() < 6 || uchar(a.at(0)) != 0xFA || uchar(a.at(1)) != 0xF8)
                __builtin_trap(); // only binary messages are echoed
        }
        if (conn.buffer.size() > w.decoder.maxPending())
            conn.buffer.clear();
    }
    return 0;
}
