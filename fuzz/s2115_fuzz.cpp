// Feeds arbitrary bytes to the NTCB/FLEX decoder, cut into reads as the first byte says, with
// known devices (one with a field set negotiated before, one with fuel tables). A crash, a hang,
// a sanitizer report or a broken promise of the decoder is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/S2115Inlet/s2115decoder.h"

#include <QLoggingCategory>

namespace {

struct World
{
    S2115Table table;
    FuelTables fuel;
    S2115Decoder decoder{table, fuel};

    World()
    {
        S2115Obj a;
        a.objectId = 7;
        a.modem = "123456";
        a.lastState.id = 7;
        // Fields 1, 3, 8, 10..14, 19, 20, 29, 38, 39, 42, 43.
        a.flexMask = FlexMask{0xA1, 0x7C, 0x30, 0x08, 0x06, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        table.insert(a.modem, a);
        S2115Obj b;
        b.objectId = 9;
        b.modem = "865209031234567";
        b.lastState.id = 9;
        b.lastState.time_unix = 1714560000;
        table.insert(b.modem, b);
        fuel.fuel150.insert(7, QByteArray::fromHex("6400 0a00 c800 1e00"));
        fuel.fuel151.insert(7, QByteArray::fromHex("0000 0500 0000 0600 ffff"));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("tessil.s2115.debug=false"));
        return true;
    }();
    Q_UNUSED(quiet);
    World w;
    std::unique_ptr<ConnectionState> connection = w.decoder.newConnection();
    ConnectionState& conn = *connection;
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
            if (m.id == 0 || m.id != r.device->objectId || (r.message.kind != 'r' && r.message.kind != 'a'))
                __builtin_trap(); // every record belongs to its device
            for (const Sensor& s : m.sensors) {
                if (s.mark != 255)
                    __builtin_trap();
            }
            if (r.device->lastState.time_unix < 0 || r.device->lastState.id != r.device->objectId)
                __builtin_trap(); // the last state stays the device's, with a valid time
        }
        for (const QByteArray& a : out.answers) {
            if (a.isEmpty() || (a.at(0) != '@' && a.at(0) != '~'))
                __builtin_trap();
        }
        // What stays is the start of a packet or a message.
        if (!conn.buffer.isEmpty()) {
            const char c = conn.buffer.at(0);
            if (c != '@' && c != '~')
                __builtin_trap();
        }
        if (conn.buffer.size() > w.decoder.maxPending())
            conn.buffer.clear(); // as the kernel closes such a connection
    }
    return 0;
}
