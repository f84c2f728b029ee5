// Feeds arbitrary bytes to the Wialon decoder (IPS text and retranslator packets on one
// connection), cut into reads as the first byte says, with an IPS device, one with a password
// and a retranslator unit. A crash, a hang, a sanitizer report or a broken promise of the decoder
// is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/WialonInlet/wialondecoder.h"
#include "fuzz/decoderfuzz.h"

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
            d.password = QByteArrayLiteral("secret");
            table.insert(n, d);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World w;
    std::unique_ptr<ConnectionState> conn = w.decoder.newConnection();
    const DecodeEnv env = fuzzEnv(data, size, false);
    w.decoder.setTypeRecordFromTime = size > 0 && (data[0] & 4);

    // The rest of the first byte picks the read size (1 to 32).
    FuzzRules rules;
    rules.onClose = FuzzRules::StopFeeding; // the kernel closes the connection
    fuzzDecoderInPieces(w.decoder, *conn, fuzzFeed(data, size, 3), env, rules,
                        [](const DecodeOutput& out, const ConnectionState& conn) {
        for (const OutRecord& r : out.records) {
            const MobData& m = r.message.record;
            if (m.sens_1 < -1800000000 || m.sens_1 > 1800000000 || m.sens_2 < -900000000 || m.sens_2 > 900000000)
                __builtin_trap(); // coordinates out of range never leave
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
            return; // what a closed connection held is never read
        // What stays: a retranslator packet still arriving, or text without its line end.
        const QByteArray& b = conn.buffer;
        if (!b.isEmpty()) {
            const bool text = b.at(0) == '#';
            const bool sized = b.size() < 4 || (qFromLittleEndian<qint32>(b.constData()) >= 1
                                                && qFromLittleEndian<qint32>(b.constData()) <= WialonDecoder::MaxPacket);
            if (!text && !sized)
                __builtin_trap();
        }
    });
    return 0;
}
