// Feeds arbitrary bytes to the GalileoSky decoder, cut into reads as the first byte says, with two
// known trackers (one with inputs assigned). With bit 2 of the first byte set, the CRC of every
// packet is put right first, so that the record walk behind it is explored too. A crash, a hang,
// a sanitizer report or a broken promise of the decoder is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/GalileoSkyInlet/galileoskydecoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    GalileoSkyTable table;
    GalileoSkyDecoder decoder{table};

    World()
    {
        for (quint32 number : {42u, 43u}) {
            GalileoSkyObj d;
            d.objectId = int(number) - 40;
            d.number = number;
            d.modem = QByteArray::number(number);
            d.lastState.id = d.objectId;
            if (number == 42) {
                d.inputType[0] = 150;
                d.inputType[2] = 76;
                d.inputType[7] = 0x10064; // a type in the low 16 bits
            }
            table.insert(number, d);
        }
    }
};

// Puts the CRC of each packet in place, packet after packet.
void repairChecks(QByteArray& bytes)
{
    int pos = 0;
    while (bytes.size() - pos >= 3) {
        char* p = bytes.data() + pos;
        p[0] = 0x01;
        const int body = (uchar(p[1]) | uchar(p[2]) << 8) & 0x7FFF;
        if (body == 0 || bytes.size() - pos < 3 + body + 2)
            return;
        const quint16 crc = GalileoSkyDecoder::crc16(p, 3 + body);
        p[3 + body] = char(crc & 0xFF);
        p[4 + body] = char(crc >> 8);
        pos += 3 + body + 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World w;
    ConnectionState conn;
    const DecodeEnv env = fuzzEnv(data, size);

    // The rest of the first byte picks the read size (1 to 32): the same bytes arrive in pieces.
    FuzzFeed feed = fuzzFeed(data, size, 3);
    QByteArray bytes(feed.bytes, feed.size);
    if (size > 0 && (data[0] & 4))
        repairChecks(bytes);
    feed.bytes = bytes.constData();
    FuzzRules rules;
    rules.lastStateTimeChecked = true;
    rules.clearPastMaxPending = false; // the check below traps first
    fuzzDecoderInPieces(w.decoder, conn, feed, env, rules, [](const DecodeOutput& out, const ConnectionState& conn) {
        if (out.close)
            __builtin_trap(); // nothing a device sends closes its connection here
        // Records only with an acknowledgement, and every acknowledgement 0x02 and two bytes.
        if (!out.records.isEmpty() && out.answers.isEmpty())
            __builtin_trap();
        for (const QByteArray& a : out.answers) {
            if (a.size() != 3 || a.at(0) != 0x02)
                __builtin_trap();
        }
        if (!out.answers.isEmpty() && !conn.device)
            __builtin_trap();
        // What stays can only be the start of one packet that is not complete yet.
        if (!conn.buffer.isEmpty() && (conn.buffer.at(0) != 0x01 || conn.buffer.size() > 3 + 0x7FFF + 2))
            __builtin_trap();
    });
    return 0;
}
