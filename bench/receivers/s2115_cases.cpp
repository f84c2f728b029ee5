// NTCB/FLEX: the decoder on F5 records, F5 arrays and FLEX messages, and the program end to end.

#include "bench/receivers/receiverbench.h"
#include "receivers/S2115Inlet/s2115decoder.h"

#include <QLoggingCategory>
#include <QtEndian>

#include <cstring>

namespace {

QByteArray le16(quint16 v)
{
    char b[2];
    qToLittleEndian<quint16>(v, b);
    return QByteArray(b, 2);
}

QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    return QByteArray(b, 4);
}

QByteArray leFloat(float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, 4);
    return le32(bits);
}

QByteArray ntcb(quint32 sender, const QByteArray& body)
{
    QByteArray p = "@NTC" + le32(1) + le32(sender) + le16(quint16(body.size()));
    p.append(char(S2115Decoder::CRC(body)));
    p.append(char(S2115Decoder::CRC(p)));
    return p + body;
}

// An F5 record of 67 bytes; k moves the record number and the seconds.
QByteArray f5(int k)
{
    QByteArray r(67, '\0');
    r.replace(1, 4, le32(quint32(k)));
    r[16] = char(9 << 2);
    r[17] = char(0x01);
    r.replace(20, 2, le16(12600));
    r.replace(22, 2, le16(150));
    r[34] = char(0x02);
    r[35] = char(12);
    r[36] = char(k % 60);
    r[37] = char(30);
    r[38] = char(1);
    r[39] = char(4);
    r[40] = char(24);
    r.replace(41, 4, leFloat(0.96f));
    r.replace(45, 4, leFloat(0.65f));
    r.replace(49, 4, leFloat(42.5f));
    r.replace(53, 2, le16(181));
    r.replace(55, 4, leFloat(1234.5f));
    return r;
}

const QList<int> Fields = {1, 3, 8, 10, 11, 12, 13, 14, 19, 20, 29, 38, 39, 42, 43};

FlexMask fieldMask()
{
    FlexMask m{};
    for (int f : Fields)
        m[size_t((f - 1) / 8)] |= uchar(0x80 >> ((f - 1) % 8));
    return m;
}

QByteArray flexRecord(int k)
{
    return le32(quint32(k)) + le32(1714600000u - 60) + QByteArray(1, char(0x02 | (9 << 2))) + le32(33300000)
        + le32(22200000) + le32(1505) + leFloat(61.9f) + le16(181) + le16(12600) + le16(4100) + QByteArray(1, char(1))
        + le16(150) + le16(50) + le16(300) + le16(400);
}

QByteArray withCrc8(const QByteArray& m)
{
    return m + QByteArray(1, char(S2115Decoder::crc8_flex(m)));
}

constexpr quint32 FirstId = 3000000;

struct S2115Bench : DecoderBench
{
    S2115Table table;
    FuelTables fuel;
    S2115Decoder dec{table, fuel};

    S2115Bench()
    {
        // The per-message debug lines go nowhere here.
        QLoggingCategory::setFilterRules(QStringLiteral("tessil.s2115.debug=false"));
        for (int i = 0; i < 5000; ++i) {
            S2115Obj o;
            o.objectId = 100 + i;
            o.modem = QByteArray::number(FirstId + quint32(i));
            o.lastState.id = o.objectId;
            o.flexMask = fieldMask();
            table.insert(o.modem, o);
            QByteArray rate;
            for (int p = 1; p <= 64; ++p)
                rate += le16(quint16(p * 100)) + le16(quint16(p * 10));
            fuel.fuel150.insert(o.objectId, rate);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("s2115 F5 record"), [] {
        auto b = std::make_unique<S2115Bench>();
        for (int k = 0; k < 50; ++k)
            b->reads.append(ntcb(FirstId + 7, "*>T" + f5(k)));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("s2115 F5 array of 10"), [] {
        auto b = std::make_unique<S2115Bench>();
        QByteArray body = "*>A" + QByteArray(1, char(10));
        for (int k = 0; k < 10; ++k)
            body += f5(k);
        b->reads.append(ntcb(FirstId + 7, body));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("s2115 FLEX current record"), [] {
        auto b = std::make_unique<S2115Bench>();
        // The handshake binds the connection; the FLEX messages follow it.
        b->reads.append(ntcb(FirstId + 7, "*>S:865209031234567"));
        for (int k = 0; k < 49; ++k)
            b->reads.append(withCrc8("~T" + le32(quint32(k)) + flexRecord(k)));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("S2115Inlet");
    e.modem = [](int i) { return QByteArray::number(FirstId + quint32(i)); };
    e.hello = [](int i) { return ntcb(FirstId + quint32(i), "*>S:865209031234567"); };
    e.report = [](int i, int k) { return ntcb(FirstId + quint32(i), "*>T" + f5(k)); };
    registerEndToEndBench(QStringLiteral("s2115"), e);
    return true;
}();

} // namespace
