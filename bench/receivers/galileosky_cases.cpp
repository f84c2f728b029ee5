// GalileoSky: the decoder on one-record and ten-record packets, and the program end to end.

#include "bench/receivers/receiverbench.h"
#include "receivers/GalileoSkyInlet/galileoskydecoder.h"

namespace {

// Composes packets from tagged values, low byte first. A tag is followed directly by its value
// with no length, so the width given here has to be the one the decoder expects for that tag, or
// the tags after it would be misread. The head packet identifies the connection and goes first;
// the record packets that follow carry no device number.
QByteArray le(quint64 v, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

QByteArray tag(quint8 t, quint64 v, int n)
{
    return QByteArray(1, char(t)) + le(v, n);
}

QByteArray packet(const QByteArray& body)
{
    QByteArray p(1, char(0x01));
    // The length counts the body only, but the checksum also covers the marker and the length, so
    // it is computed once those are in p. A body of 45 bytes makes a packet of 50.
    p += le(quint32(body.size()), 2) + body;
    return p + le(GalileoSkyDecoder::crc16(p.constData(), p.size()), 2);
}

QByteArray head(int i)
{
    // The 15 digits are the same for each i; the number in tag 0x04 is what tells devices apart,
    // and it matches the table key. It has two bytes, so 1000 + i must not pass 65535.
    return packet(tag(0x01, 0x11, 1) + tag(0x02, 0xDF, 1) + QByteArray(1, char(0x03)) + QByteArray("868204001530934")
                  + tag(0x04, quint64(1000 + i), 2));
}

// A record k seconds into a run that starts an hour before the bench's clock, with the tags a
// tracker sends by default.
QByteArray record(int k)
{
    // Tags 0x30 and 0x33 hold several values behind one tag byte, so their remaining parts are
    // added with plain le. The record comes to 45 bytes.
    return tag(0x10, quint64(k & 0xFFFF), 2) + tag(0x20, quint64(1714600000 - 3600 + k), 4) + QByteArray(1, char(0x30))
        + QByteArray(1, char(0x09)) + le(55123456 + quint32(k), 4) + le(37654321, 4) + tag(0x33, 605, 2) + le(3599, 2)
        + tag(0x34, 150, 2) + tag(0x35, 9, 1) + tag(0x40, 0x0020, 2) + tag(0x41, 12500, 2) + tag(0x46, 0x0004, 2)
        + tag(0x50, 2048, 2) + tag(0xD4, 123456 + quint32(k), 4);
}

QByteArray packetOf(int first, int count)
{
    QByteArray body;
    // Nothing separates the records. Tag numbers rise within a record, so the drop from 0xD4 back
    // to 0x10 is what shows that a new one has begun.
    for (int k = 0; k < count; ++k)
        body += record(first + k);
    return packet(body);
}

struct GalileoSkyBench : DecoderBench
{
    GalileoSkyTable table;
    GalileoSkyDecoder dec{table};

    GalileoSkyBench()
    {
        for (quint32 i = 0; i < 5000; ++i) {
            GalileoSkyObj d;
            d.objectId = int(100 + i);
            d.number = 1000 + i;
            d.modem = QByteArray::number(d.number);
            d.lastState.id = d.objectId;
            d.inputType[0] = 150;
            d.inputType[2] = 76;
            table.insert(d.number, d);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("galileosky one record"), [] {
        auto b = std::make_unique<GalileoSkyBench>();
        b->reads.append(head(1));
        for (int k = 0; k < 99; ++k)
            b->reads.append(packetOf(k, 1));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("galileosky 10 records"), [] {
        auto b = std::make_unique<GalileoSkyBench>();
        b->reads.append(head(1));
        for (int k = 0; k < 20; ++k)
            b->reads.append(packetOf(k * 10, 10));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("GalileoSkyInlet");
    e.modem = [](int i) { return QByteArray::number(1000 + i); };
    e.hello = [](int i) { return head(i); };
    e.report = [](int, int k) { return packetOf(k, 1); };
    registerEndToEndBench(QStringLiteral("galileosky"), e);
    return true;
}();

} // namespace
