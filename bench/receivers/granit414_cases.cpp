// Granit 4-14: the decoder on data blocks, and the program end to end.

#include "bench/receivers/receiverbench.h"
#include "receivers/Granit414Inlet/granit414decoder.h"

#include <QDateTime>
#include <QtEndian>

using namespace granit414;

namespace {

// Writes four bytes and keeps the first n, so n must not exceed 4 and the higher bytes of v are
// dropped: le(100, 2) gives 64 00.
QByteArray le(quint32 v, int n)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    return QByteArray(b, n);
}

QByteArray packet(const QByteArray& body)
{
    // The length at bytes 2 and 3 leaves out these 15 header bytes, and the checksum at 6 and 7
    // covers the body alone. An ident's 20-byte body makes a 35-byte packet.
    QByteArray h(15, '\0');
    h[0] = h[1] = char(0x7E);
    h.replace(2, 2, le(quint32(body.size()), 2));
    h.replace(6, 2, le(GetShortCrc(reinterpret_cast<const uchar*>(body.constData()), body.size()), 2));
    h[8] = char(2);
    return h + body;
}

QByteArray ident(quint32 number)
{
    return packet(le(0, 2) + le(100, 2) + le(0, 2) + le(5, 4) + le(0, 4) + le(0, 2) + le(number, 4));
}

QByteArray block(qint64 t, int records)
{
    // The body takes 10 bytes plus 28 for each record, so the two-byte length in packet allows at
    // most 2340 records (65530 bytes).
    QByteArray b = le(1, 2) + le(101, 2) + le(0, 2) + le(9, 4);
    for (int k = 0; k < records; ++k) {
        QByteArray r(28, '\0');
        r.replace(2, 4, le(quint32(t + k), 4));
        r.replace(6, 4, le(376250000 + k, 4));
        r.replace(10, 4, le(557500000, 4));
        r[14] = char(0x80);
        r[15] = char(200);
        b += r;
    }
    return packet(b);
}

struct Granit414Bench : DecoderBench
{
    GranitTable table;
    Granit414Decoder dec{table};

    Granit414Bench()
    {
        for (int i = 1; i <= 5000; ++i) {
            GranitObj o;
            o.objectId = 100 + i;
            o.modem = QByteArray::number(i);
            o.lastState.id = o.objectId;
            table.insert(quint32(i), o);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

// The initialiser runs for its side effects during static initialisation. main.cpp keeps the cases
// in function-local statics, so the files may register in any order.
const bool registered = [] {
    registerDecoderBench(QStringLiteral("granit414 block of one record"), [] {
        auto b = std::make_unique<Granit414Bench>();
        b->reads.append(ident(42));
        for (int k = 0; k < 50; ++k)
            b->reads.append(block(1714600000 - 100 + k, 1));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("Granit414Inlet");
    e.modem = [](int i) { return QByteArray::number(1000 + i); };
    e.hello = [](int i) { return ident(quint32(1000 + i)); };
    // The block carries no device number: the hello on the same connection names the device.
    // Within one clock second, neighbouring reports differ in time by a second.
    e.report = [](int, int k) { return block(QDateTime::currentSecsSinceEpoch() - 1 - k % 2, 1); };
    registerEndToEndBench(QStringLiteral("granit414"), e);
    return true;
}();

} // namespace
