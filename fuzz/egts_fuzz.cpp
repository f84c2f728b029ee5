// Feeds arbitrary bytes to the EGTS decoder, cut into reads as the first byte says, with two
// known terminals and one listed dispatcher. With bit 2 of the first byte set, the header and
// body checks of every packet are put right first, so that the record walk behind them is
// explored too. A crash, a hang, a sanitizer report or a broken promise of the decoder is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/EgtsInlet/egtsdecoder.h"
#include "fuzz/decoderfuzz.h"

namespace {

struct World
{
    EgtsTable table;
    EgtsDecoder decoder{table};

    World()
    {
        for (quint32 tid : {1001u, 1002u}) {
            EGTSObj d;
            d.objectId = int(tid - 1000);
            d.modem = QByteArray::number(tid);
            d.lastState.id = d.objectId;
            table.insert(tid, d);
        }
        decoder.allowedDispatchers = {77};
        decoder.setTypeRecordFromTime = true;
    }
};

// Puts the header check and the body check of each packet in place, packet after packet.
void repairChecks(QByteArray& bytes)
{
    int pos = 0;
    while (bytes.size() - pos >= 11) {
        char* p = bytes.data() + pos;
        p[0] = 0x01;
        const int hl = (uchar(p[2]) & 0x20) ? 16 : 11;
        p[3] = char(hl);
        if (bytes.size() - pos < hl)
            return;
        p[hl == 16 ? 15 : 10] = char(EgtsDecoder::crc8(p, hl - 1));
        const int fdl = uchar(p[5]) | uchar(p[6]) << 8;
        if (fdl == 0) {
            pos += hl;
            continue;
        }
        if (bytes.size() - pos < hl + fdl + 2)
            return;
        const quint16 crc = EgtsDecoder::crc16(p + hl, fdl);
        p[hl + fdl] = char(crc & 0xFF);
        p[hl + fdl + 1] = char(crc >> 8);
        pos += hl + fdl + 2;
    }
}

bool answerWellFormed(const QByteArray& a)
{
    if (a.size() < 13 || a.at(0) != 0x01 || a.at(3) != 0x0B || a.at(9) != 0x00)
        return false;
    if (uchar(a.at(10)) != EgtsDecoder::crc8(a.constData(), 10))
        return false;
    const int fdl = uchar(a.at(5)) | uchar(a.at(6)) << 8;
    if (a.size() != 11 + fdl + 2)
        return false;
    const quint16 crc = EgtsDecoder::crc16(a.constData() + 11, fdl);
    return uchar(a.at(11 + fdl)) == (crc & 0xFF) && uchar(a.at(12 + fdl)) == (crc >> 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World w;
    std::unique_ptr<ConnectionState> conn = w.decoder.newConnection();
    const DecodeEnv env = fuzzEnv(data, size);

    // The rest of the first byte picks the read size (1 to 32): the same bytes arrive in pieces.
    FuzzFeed feed = fuzzFeed(data, size, 3);
    QByteArray bytes(feed.bytes, feed.size);
    if (size > 0 && (data[0] & 4))
        repairChecks(bytes);
    feed.bytes = bytes.constData();
    FuzzRules rules;
    rules.clearPastMaxPending = false; // the check below traps first
    fuzzDecoderInPieces(w.decoder, *conn, feed, env, rules, [](const DecodeOutput& out, const ConnectionState& conn) {
        for (const OutRecord& r : out.records) {
            if (r.message.packet.size() < EgtsDecoder::PosDataSize)
                __builtin_trap(); // a short position makes no record
        }
        for (const QByteArray& a : out.answers) {
            if (!answerWellFormed(a))
                __builtin_trap();
        }
        // What stays can only be the start of one packet that is not complete yet.
        if (!conn.buffer.isEmpty()) {
            if (conn.buffer.at(0) != 0x01 || conn.buffer.size() > EgtsDecoder::MaxPacket)
                __builtin_trap();
        }
    });
    return 0;
}
