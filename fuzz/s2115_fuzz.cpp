// Feeds arbitrary bytes to the NTCB/FLEX decoder, cut into reads as the first byte says, with
// known devices (one with a field set negotiated before, one with fuel tables). A crash, a hang,
// a sanitizer report or a broken promise of the decoder is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/S2115Inlet/s2115decoder.h"
#include "fuzz/decoderfuzz.h"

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
    const DecodeEnv env = fuzzEnv(data, size);
    FuzzRules rules;
    rules.lastStateTimeChecked = true;
    // The first byte picks the read size (1 to 64): the same bytes arrive in pieces.
    fuzzDecoderInPieces(w.decoder, *connection, fuzzFeed(data, size, 2), env, rules,
                        [](const DecodeOutput& out, const ConnectionState& conn) {
        for (const OutRecord& r : out.records) {
            if (r.message.record.id == 0)
                __builtin_trap(); // every record belongs to its device
            if (r.device->lastState.id != r.device->objectId)
                __builtin_trap(); // the last state stays the device's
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
    });
    return 0;
}
