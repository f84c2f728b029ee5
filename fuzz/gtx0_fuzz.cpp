// Feeds arbitrary bytes to the GTx0 decoder, cut into reads as the first byte says, on two
// connections of two known devices with calibration tables. A crash, a hang, a sanitizer report
// or a broken promise of the decoder is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/Gtx0Inlet/gtx0decoder.h"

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
    DecodeEnv env;
    env.now = 1714565000;
    env.localTime = QTime(12, 0, 0);
    env.inputData = size > 0 && (data[0] & 1);
    env.logLevel = size > 0 && (data[0] & 2) ? 2 : 0;
    w.decoder.satelliteThreshold = size > 1 ? data[1] & 0x0F : 6;

    // The first byte picks the read size (1 to 64); reads alternate between the connections when
    // its bit 7 is set.
    const int piece = size > 0 ? 1 + ((data[0] >> 2) & 0x3F) : 1;
    const bool alternate = size > 0 && (data[0] & 0x80);
    const char* bytes = reinterpret_cast<const char*>(data) + (size > 1 ? 2 : size);
    const int n = size > 1 ? int(size) - 2 : 0;
    int turn = 0;
    for (int pos = 0; pos < n; pos += piece) {
        Gtx0Connection& conn = conns[alternate ? (turn++ & 1) : 0];
        const int len = qMin(piece, n - pos);
        conn.buffer.append(bytes + pos, len);
        const int before = conn.buffer.size();
        DecodeOutput out;
        w.decoder.decode(conn, env, out);
        if (conn.buffer.size() > before)
            __builtin_trap(); // a decode never adds bytes
        if (out.close ? !conn.buffer.isEmpty() : !incomplete(conn.buffer))
            __builtin_trap();
        for (const OutRecord& r : out.records) {
            const MobData& m = r.message.record;
            if (m.time_unix <= 0 || quint32(m.time_unix) > env.now)
                __builtin_trap(); // no record leaves without a valid time
            if (m.id != r.device->objectId || (r.message.kind != 'r' && r.message.kind != 'a'))
                __builtin_trap();
            if (m.sens_1 < -1800000000 || m.sens_1 > 1800000000 || m.sens_2 < -900000000 || m.sens_2 > 900000000)
                __builtin_trap(); // a position comes from the globe or from the last state
            for (const Sensor& s : m.sensors) {
                if (s.mark != 255)
                    __builtin_trap();
            }
            if (r.device->lastState.time_unix < 0)
                __builtin_trap();
        }
        for (const QByteArray& a : out.answers) {
            if (a.isEmpty() || (a.at(0) != 0x01 && a.at(0) != 0x02))
                __builtin_trap(); // acknowledgements and camera replies only
        }
        if (out.close)
            conn.buffer.clear(); // the kernel closes the connection
        if (conn.picture.size() > 0xFFFFFF)
            __builtin_trap(); // a picture never outgrows its announced size
    }
    return 0;
}
