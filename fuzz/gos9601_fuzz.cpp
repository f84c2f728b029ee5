// Feeds arbitrary bytes to the GOS9601 decoder, cut into reads as the first bytes say, with two
// known devices (one text, one binary number) and a calibration table. A crash, a hang, a
// sanitizer report or a broken promise of the decoder is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/Gos9601Inlet/gos9601decoder.h"

namespace {

struct World
{
    Gos9601Table table;
    CalibrationTables calibration;
    Gos9601Decoder decoder{table, calibration};

    World()
    {
        GOS9601Obj text;
        text.objectId = 7;
        text.modem = "460021";
        text.lastState.id = 7;
        table.insert(text.modem, text);
        GOS9601Obj bin;
        bin.objectId = 9;
        bin.modem = "9070605040";
        bin.lastState.id = 9;
        table.insert(bin.modem, bin);
        calibration.insert(9, QByteArray::fromHex("6400 0a00 c800 1400"));
        calibration.insert(7, QByteArray::fromHex("ffff"));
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
            for (const Sensor& s : m.sensors) {
                if (s.mark != 255)
                    __builtin_trap();
            }
            if (r.device->lastState.time_unix < 0)
                __builtin_trap(); // an invalid time never becomes the last state
        }
        // What stays must be the start of a message: the kernel would close past the limit.
        if (!conn.buffer.isEmpty()) {
            const char c = conn.buffer.at(0);
            if (c != '*' && c != '$' && c != 'Y' && c != '~')
                __builtin_trap();
        }
        if (conn.buffer.size() > w.decoder.maxPending())
            conn.buffer.clear(); // as the kernel closes such a connection
    }
    return 0;
}
