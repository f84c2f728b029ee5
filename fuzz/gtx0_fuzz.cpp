// Feeds arbitrary bytes to the GTx0 decoder, cut into reads as the first byte says, on two
// connections of two known devices with calibration tables. A crash, a hang, a sanitizer report
// or a broken promise of the decoder is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/Gtx0Inlet/gtx0decoder.h"
#include "fuzz/decoderfuzz.h"

#include <QtEndian>

namespace {

struct World
{
    Gtx0Table table;
    Gtx0Decoder decoder{table};

    World()
    {
        GTx0Obj a;
        a.objectId = 7;
        a.modem = "42";
        a.deviceNumber = 42;
        a.lastState.id = 7;
        a.calibration150 = QByteArray::fromHex("6400 0a00 c800 1e00");
        a.calibration151 = QByteArray::fromHex("ffff 0000 0000 ffff 01"); // descending, with a stray byte
        a.boxOpenIn = 3;
        a.workIn = 0;   // input numbers outside 1..16 shift by (n - 1) mod 32
        a.alarmIn = 40;
        table.insert(42, a);
        GTx0Obj b;
        b.objectId = 8;
        b.modem = "860000000000018";
        b.deviceNumber = 860000000000018ull;
        b.lastState.id = 8;
        b.fuelType[0] = 170;
        table.insert(b.deviceNumber, b);
        // Pictures never reach the disk while fuzzing.
        decoder.pictureFolder = QStringLiteral("/nonexistent-fuzz-folder");
        decoder.pictureRequests.insert(7, 5);
    }
};

// The bytes left must be the start of a packet still on its way.
bool incomplete(const QByteArray& buf)
{
    if (buf.size() < 2)
        return true;
    const int length = qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(buf.constData())) & 0x0FFF;
    return length != 0 && buf.size() < 2 + length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World w;
    Gtx0Connection conns[2];
    const DecodeEnv env = fuzzEnv(data, size);
    w.decoder.satelliteThreshold = size > 1 ? data[1] & 0x0F : 6;

    // The first byte picks the read size (1 to 64); reads alternate between the connections when
    // its bit 7 is set. The second byte is the satellite threshold.
    const bool alternate = size > 0 && (data[0] & 0x80);
    int turn = 0;
    FuzzRules rules;
    rules.onClose = FuzzRules::ClearBuffer; // the kernel closes the connection
    rules.clearPastMaxPending = false;
    rules.lastStateTimeChecked = true;
    fuzzDecoderInPieces(
        w.decoder, [&]() -> ConnectionState& { return conns[alternate ? (turn++ & 1) : 0]; },
        fuzzFeed(data, size, 2, 2), env, rules, [](const DecodeOutput& out, const ConnectionState& conn) {
            if (out.close ? !conn.buffer.isEmpty() : !incomplete(conn.buffer))
                __builtin_trap();
            for (const OutRecord& r : out.records) {
                const MobData& m = r.message.record;
                if (m.sens_1 < -1800000000 || m.sens_1 > 1800000000 || m.sens_2 < -900000000 || m.sens_2 > 900000000)
                    __builtin_trap(); // a position comes from the globe or from the last state
            }
            for (const QByteArray& a : out.answers) {
                if (a.isEmpty() || (a.at(0) != 0x01 && a.at(0) != 0x02))
                    __builtin_trap(); // acknowledgements and camera replies only
            }
            if (static_cast<const Gtx0Connection&>(conn).picture.size() > 0xFFFFFF)
                __builtin_trap(); // a picture never outgrows its announced size
        });
    return 0;
}
