// Feeds arbitrary bytes to the TransNavigation decoder, cut into reads as the first byte says,
// with known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/TransNavigationInlet/transnavigationdecoder.h"
#include "fuzz/decoderfuzz.h"

#include <QtEndian>

namespace {

struct World
{
    TransNavigationTable table;
    TransNavigationDecoder decoder{table};

    World()
    {
        for (quint32 number : {1u, 1001u, 4000000000u}) {
            TransNavigationObj d;
            d.objectId = int(number % 1000) + 7;
            d.deviceNumber = number;
            d.modem = QByteArray::number(number);
            d.lastState.id = d.objectId;
            d.hardType = 695;
            table.insert(number, d);
        }
    }
};

quint32 u32(const char* p)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(p));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World w;
    TransNavigationConnection conn;
    int activations = 0;
    w.decoder.activated = [&](ConnectionState&) { ++activations; };
    const DecodeEnv env = fuzzEnv(data, size, false);
    FuzzRules rules;
    rules.onClose = FuzzRules::ClearBuffer;
    rules.clearPastMaxPending = false;
    fuzzDecoderInPieces(w.decoder, conn, fuzzFeed(data, size, 2), env, rules,
                        [&activations](const DecodeOutput& out, const ConnectionState& conn) {
        // What stays is a frame still on its way.
        if (!out.close && conn.buffer.size() >= 6 && u32(conn.buffer.constData() + 2) <= quint32(conn.buffer.size()))
            __builtin_trap();
        for (const OutRecord& r : out.records) {
            if (r.message.record.sens_3 & 0x0800)
                __builtin_trap(); // the stored mark is no speed
        }
        for (const QByteArray& a : out.answers) {
            // Answers are whole frames with a right check byte.
            if (a.size() < 13 || a.at(0) != '~' || a.at(1) != '~' || u32(a.constData() + 2) != quint32(a.size())
                || TransNavigationDecoder::xorOf(a.constData(), a.size() - 1) != quint8(a.at(a.size() - 1)))
                __builtin_trap();
        }
        if (activations > 1)
            __builtin_trap(); // a connection becomes active once
    });
    return 0;
}
