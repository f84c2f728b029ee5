// GTx0: the decoder on data packets of both layouts, on identification packets and on picture
// fragments, and the program end to end with one-record data packets.

#include "bench/receivers/receiverbench.h"
#include "receivers/Gtx0Inlet/gtx0commands.h"
#include "receivers/Gtx0Inlet/gtx0decoder.h"

#include <QDateTime>
#include <QtEndian>

namespace {

// The clock the bench's decoder runs under.
constexpr qint64 BenchNow = 1714600000;

// The cast wraps negative values to two's complement, which layout1 relies on: le16(-5) gives fb
// ff.
QByteArray le16(int v)
{
    char b[2];
    qToLittleEndian<quint16>(quint16(v), b);
    return QByteArray(b, 2);
}

QByteArray le32(qint64 v)
{
    char b[4];
    qToLittleEndian<quint32>(quint32(v), b);
    return QByteArray(b, 4);
}

QByteArray packet(int kind, int layout, const QByteArray& body)
{
    // The first word holds the size in bits 0 to 11, the layout from bit 12 and the kind from bit
    // 14. A body of more than 4093 bytes would spill into the layout. An identification body of 2
    // bytes gives 0x0004, sent as 04 00.
    return setCRC16(le16((body.size() + 2) | (layout << 12) | (kind << 14)) + body);
}

// Layout 0 with the state byte, voltages, inputs and fuel readings (mask 0x002B).
QByteArray layout0(int device, qint64 time, int k)
{
    const QByteArray rec = le16(0) + le32(time) + QByteArray(1, char(0x09)) + le32(55987654 + k) + le32(37123456)
        + le16(600) + le16(1800) + le16(0) + QByteArray(1, char(120)) + QByteArray(1, char(0x01)) + le16(12600)
        + le16(4100) + le16(0x0080) + le16(150) + le16(160);
    // The mask sets bits 0, 1, 3 and 5, and rec holds the four groups after its fixed part, so the
    // two must change together. rec is 33 bytes and the body 37, which makes the first word
    // 0x4027.
    return packet(1, 0, le16(device) + le16(0x002B) + rec);
}

// Layout 1 with blocks A, B and D.
QByteArray layout1(int device, qint64 time, int k)
{
    const QByteArray rec = le16(0) + QByteArray(1, char(0x01)) + le32(time) + le32(55987654 + k) + le32(37123456) + le16(655)
        + QByteArray::fromHex("63 0a") + le16(1805) + le16(0x0080) + le32(-2500) + QByteArray::fromHex("14") + le16(150)
        + le16(5000) + QByteArray::fromHex("41") + le16(200) + le16(-5);
    // The mask is one byte here, against two in layout 0; 0x0B sets bits 0, 1 and 3, for A, B and
    // D. The 40-byte body makes the first word 0x502a.
    return packet(1, 1, le16(device) + QByteArray(1, char(0x0B)) + rec);
}

struct Gtx0Bench : DecoderBench
{
    Gtx0Table table;
    Gtx0Decoder dec{table};

    Gtx0Bench()
    {
        // Holds 64 pairs of 16-bit numbers, from (0, 0) and (100, 1) to (6300, 63), 256 bytes in
        // all. The devices below share one buffer, as QByteArray is implicitly shared.
        QByteArray rate;
        for (int i = 0; i < 64; ++i)
            rate += le16(i * 100) + le16(i);
        for (int i = 0; i < 5000; ++i) {
            GTx0Obj d;
            d.objectId = 100 + i;
            d.deviceNumber = quint64(1000 + i);
            d.modem = QByteArray::number(1000 + i);
            d.lastState.id = d.objectId;
            d.calibration150 = rate;
            d.calibration151 = rate;
            table.insert(d.deviceNumber, d);
        }
        dec.pictureFolder = QStringLiteral("/nonexistent");
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("gtx0 data layout 0"), [] {
        auto b = std::make_unique<Gtx0Bench>();
        for (int k = 0; k < 50; ++k)
            b->reads.append(layout0(1042, BenchNow - 60 + k, k));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("gtx0 data layout 1"), [] {
        auto b = std::make_unique<Gtx0Bench>();
        for (int k = 0; k < 50; ++k)
            b->reads.append(layout1(1042, BenchNow - 60 + k, k));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("gtx0 identification"), [] {
        auto b = std::make_unique<Gtx0Bench>();
        // runDecoder repeats this single read on one connection, so after the first time the
        // connection has already had the same identification.
        b->reads.append(packet(0, 0, le16(1042)));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("gtx0 picture fragment"), [] {
        auto b = std::make_unique<Gtx0Bench>();
        // Identified once, then fragments that never complete a picture.
        b->reads.append(packet(0, 0, le16(1042)));
        // The fragments do not repeat 1042, so the identification has to come first on the
        // connection. The 512 in the body must match the number of bytes that follow it.
        for (int k = 0; k < 20; ++k)
            b->reads.append(packet(2, 0, QByteArray::fromHex("1a 00 01 00") + le16(512) + QByteArray(512, char(k))));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("Gtx0Inlet");
    e.modem = [](int i) { return QByteArray::number(1000 + i); };
    e.hello = [](int i) { return packet(0, 0, le16(1000 + i)); };
    e.report = [](int i, int k) { return layout0(1000 + i, QDateTime::currentSecsSinceEpoch() - 1, k); };
    registerEndToEndBench(QStringLiteral("gtx0"), e);
    return true;
}();

} // namespace
