// FM4XXX: the decoder on one-record and ten-record AVL packets, and the program end to end.

#include "bench/receivers/receiverbench.h"
#include "receivers/Fm4xxxInlet/fm4xxxdecoder.h"

namespace {

// Writes numbers high byte first and assembles them into packets of one or more timed records. The
// connection opens with the device's digits behind a two-byte length; packets carry no device
// number, so this must be the first read. The table is keyed by the bare digits, which is why the
// length is cut off wherever a key is needed.
QByteArray be(quint64 v, int n)
{
    // Filled from the last byte backwards, so a value shorter than n gets leading zeros: be(15, 2)
    // is 00 0F.
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[n - 1 - i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

QByteArray imei(int i)
{
    return be(15, 2) + QByteArray::number(356307000000000ll + i);
}

// A record k seconds into a run that starts an hour before the bench's clock, with a few elements
// as trackers send them.
QByteArray avl(int k)
{
    // Time goes out in milliseconds, 1714596400000 for k = 0. That is beyond 32 bits, so the
    // widening must come before the multiplication.
    QByteArray r = be(quint64(1714600000 - 3600 + k) * 1000, 8);
    r.append(char(0));
    r += be(375000000 + quint32(k) * 100, 4) + be(557500000, 4) + be(150, 2) + be(90, 2);
    r.append(char(9));
    r += be(60, 2);
    r.append(char(0));
    r.append(char(6));
    r += QByteArray::fromHex("02 01 01 15 04") + QByteArray::fromHex("02 42") + be(12500, 2) + QByteArray::fromHex("43")
        + be(4100, 2) + QByteArray::fromHex("01 10") + be(123456 + quint32(k), 4) + QByteArray::fromHex("00");
    return r;
}

// The count is written both before and after the records and fits one byte, so count must stay at
// 255 or below.
QByteArray packet(int first, int count)
{
    QByteArray field;
    field.append(char(8));
    field.append(char(count));
    for (int k = 0; k < count; ++k)
        field += avl(first + k);
    field.append(char(count));
    // The length and the checksum both cover field alone, from the byte before the first count to
    // the second count. The 16-bit checksum is sent in four bytes, the upper two zero.
    return be(0, 4) + be(quint32(field.size()), 4) + field + be(Fm4xxxDecoder::crc16(field.constData(), field.size()), 4);
}

struct Fm4xxxBench : DecoderBench
{
    Fm4xxxTable table;
    Fm4xxxDecoder dec{table};

    Fm4xxxBench()
    {
        for (int i = 0; i < 5000; ++i) {
            FM4XXXObject d;
            d.objectId = 100 + i;
            d.modem = imei(i).mid(2);
            d.lastState.id = d.objectId;
            table.insert(d.modem, d);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("fm4xxx one record"), [] {
        auto b = std::make_unique<Fm4xxxBench>();
        b->reads.append(imei(1));
        for (int k = 0; k < 99; ++k)
            b->reads.append(packet(k, 1));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("fm4xxx 10 records"), [] {
        auto b = std::make_unique<Fm4xxxBench>();
        b->reads.append(imei(1));
        // Starting at k * 10 keeps the packets from overlapping: packet 3 holds seconds 30 to 39.
        for (int k = 0; k < 20; ++k)
            b->reads.append(packet(k * 10, 10));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("Fm4xxxInlet");
    e.modem = [](int i) { return imei(i).mid(2); };
    e.hello = [](int i) { return imei(i); };
    e.report = [](int, int k) { return packet(k, 1); };
    registerEndToEndBench(QStringLiteral("fm4xxx"), e);
    return true;
}();

} // namespace
