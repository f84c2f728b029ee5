// Feeds arbitrary bytes to the Wialon decoder (IPS text and retranslator packets on one
// connection), cut into reads as the first byte says, with an IPS device, one with a password
// and a retranslator unit. A crash, a hang, a sanitizer report or a broken promise of the decoder
// is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/WialonInlet/wialondecoder.h"

#include <QtEndian>

namespace {

struct World
{
    WialonTable table;
    WialonDecoder decoder{table};

    World()
    {
        const QByteArray numbers[] = {"1001", "2002", "353976013445485"};
        int id = 1;
        for (const QByteArray& n : numbers) {
            WialonObj d;
            d.objectId = id++;
            d.modem = n;
            d.lastState.id = d.objectId;
            d.hasPassword = n == "2002";
            d.password = QStringLiteral("secret");
            table.insert(n, d);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World w;
    std::unique_ptr<ConnectionState> conn = w.decoder.newConnection();
    DecodeEnv env;
    env.now = 1714565000;
    env.inputData = size > 0 && (data[0] & 1);
    env.logLevel = size > 0 && (data[0] & 2) ? 2 : 0;
    w.decoder.setTypeRecordFromTime = size > 0 && (data[0] & 4);

    // The rest of the first byte picks the read size (1 to 32).
    const int piece = size > 0 ? 1 + (data[0] >> 3) : 1;
    const char* bytes = reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0);
    const int n = size > 0 ? int(size) - 1 : 0;
    for (int pos = 0; pos < n; pos += piece) {
        const int len = qMin(piece, n - pos);
        conn->buffer.append(bytes + pos, len);
        const int before = conn->buffer.size();
        DecodeOutput out;
        w.decoder.decode(*conn, env, out);
        if (conn->buffer.size() > before)
            __builtin_trap(); // a decode never adds bytes
        for (const OutRecord& r : out.records) {
            const MobData& m = r.message.record;
            if (m.time_unix <= 0 || quint32(m.time_unix) > env.now)
                __builtin_trap(); // no record leaves without a valid time
            if (m.id != r.device->objectId || (r.message.kind != 'r' && r.message.kind != 'a'))
                __builtin_trap();
            if (m.sens_1 < -1800000000 || m.sens_1 > 1800000000 || m.sens_2 < -900000000 || m.sens_2 > 900000000)
                __builtin_trap(); // coordinates out of range never leave
            for (const Sensor& s : m.sensors) {
                if (s.mark != 255)
                    __builtin_trap();
            }
        }
        for (const QByteArray& a : out.answers) {
            if (a.contains("secret"))
                __builtin_trap();
        }
        for (const OutDisplay& d : out.display) {
            // The live view never shows a login's password.
            const int semi = d.bytes.startsWith("#L#") ? d.bytes.indexOf(';') : -1;
            if (semi >= 0 && d.bytes.mid(semi + 1) != "***")
                __builtin_trap();
        }
        if (out.close)
            return 0; // the kernel closes the connection
        // What stays: a retranslator packet still arriving, or text without its line end.
        const QByteArray& b = conn->buffer;
        if (!b.isEmpty()) {
            const bool text = b.at(0) == '#';
            const bool sized = b.size() < 4 || (qFromLittleEndian<qint32>(b.constData()) >= 1
                                                && qFromLittleEndian<qint32>(b.constData()) <= WialonDecoder::MaxPacket);
            if (!text && !sized)
                __builtin_trap();
        }
        if (conn->buffer.size() > w.decoder.maxPending())
            conn->buffer.clear(); // as the kernel closes such a connection
    }
    return 0;
}
