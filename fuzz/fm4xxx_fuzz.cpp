// Feeds arbitrary bytes to the FM4XXX decoder, cut into reads as the first byte says, with two
// known trackers. With bit 2 of the first byte set, a known IMEI goes first and the CRC field of
// every packet behind it is put right, so that the record walk is explored too. A crash, a hang,
// a sanitizer report or a broken promise of the decoder is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/Fm4xxxInlet/fm4xxxdecoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    Fm4xxxTable table;
    Fm4xxxDecoder decoder{table};

    World()
    {
        int id = 1;
        for (const char* imei : {"356307042441013", "356307042441014"}) {
            FM4XXXObject d;
            d.objectId = id++;
            d.modem = imei;
            d.lastState.id = d.objectId;
            table.insert(d.modem, d);
        }
    }
};

// Puts the CRC field of each packet in place, packet after packet.
void repairChecks(QByteArray& bytes, int pos)
{
    while (bytes.size() - pos >= Fm4xxxDecoder::Header) {
        char* p = bytes.data() + pos;
        p[0] = p[1] = p[2] = p[3] = 0;
        const int length = uchar(p[6]) << 8 | uchar(p[7]);
        p[4] = p[5] = 0;
        if (length < 3 || bytes.size() - pos < Fm4xxxDecoder::Header + length + 4)
            return;
        const quint16 crc = Fm4xxxDecoder::crc16(p + Fm4xxxDecoder::Header, length);
        char* c = p + Fm4xxxDecoder::Header + length;
        c[0] = c[1] = 0;
        c[2] = char(crc >> 8);
        c[3] = char(crc & 0xFF);
        pos += Fm4xxxDecoder::Header + length + 4;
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
    if (size > 0 && (data[0] & 4)) {
        bytes.prepend(QByteArray("\x00\x0f" "356307042441013", 17));
        repairChecks(bytes, 17);
    }
    feed.bytes = bytes.constData();
    feed.size = bytes.size();
    FuzzRules rules;
    rules.onClose = FuzzRules::StopFeeding;
    rules.lastStateTimeChecked = true;
    rules.clearPastMaxPending = false; // the check below traps first
    fuzzDecoderInPieces(w.decoder, conn, feed, env, rules, [](const DecodeOutput& out, const ConnectionState& conn) {
        // 01 for an IMEI, else the 4-byte count of a packet whose records all went out.
        int expected = out.records.size();
        for (const QByteArray& a : out.answers) {
            if (a.size() == 1) {
                if (a.at(0) != 0x01)
                    __builtin_trap();
                continue;
            }
            if (a.size() != 4 || a.at(0) != 0 || a.at(1) != 0 || a.at(2) != 0 || a.at(3) == 0)
                __builtin_trap();
            expected -= uchar(a.at(3));
        }
        if (expected > 0)
            __builtin_trap(); // a record went out without its packet being acknowledged
        if (!out.answers.isEmpty() && !conn.device)
            __builtin_trap();
        if (conn.buffer.size() > Fm4xxxDecoder::Header + Fm4xxxDecoder::MaxData + 4)
            __builtin_trap();
        // The altitude (the first sensor, type 5) is a signed 16-bit number.
        for (const OutRecord& r : out.records) {
            const QList<Sensor>& s = r.message.record.sensors;
            if (s.isEmpty() || s.first().type != 5 || s.first().value < -32768.0f || s.first().value > 32767.0f)
                __builtin_trap();
        }
    });
    return 0;
}
