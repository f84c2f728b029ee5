// EGTS: the decoder on terminal positions and on a dispatcher's multi-record packets, and the
// program end to end with terminals.

#include "bench/receivers/receiverbench.h"
#include "receivers/EgtsInlet/egtsdecoder.h"

namespace {

// Nests three layers to make a packet: sub wraps data with a type and length, sdr wraps that as a
// record, and packet adds the header and both checksums. Times are sent as seconds since this base
// rather than as Unix time. A terminal names itself once in its identity packet and its positions
// then carry no number, whereas a dispatcher names itself and puts a device number in every
// record.
const quint32 TimeBase = 1262304000;

QByteArray le(quint32 v, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

QByteArray packet(quint16 pid, const QByteArray& body)
{
    // The header is 11 bytes with its checksum, matching the 0x0b in the fourth byte. The length
    // field counts the body alone, without header or closing checksum.
    QByteArray h = QByteArray::fromHex("0100030b00") + le(quint32(body.size()), 2) + le(pid, 2);
    h.append(char(0x01));
    // crc8 covers the ten header bytes before it, so everything else in the header must be in
    // place by now.
    h.append(char(EgtsDecoder::crc8(h.constData(), h.size())));
    return h + body + le(EgtsDecoder::crc16(body.constData(), body.size()), 2);
}

// The length counts only data, not the 7 bytes of record header, or 11 with an object number. A
// negative oid means no number is sent; zero is a real number and is sent.
QByteArray sdr(quint16 rn, quint8 sst, const QByteArray& data, qint64 oid = -1)
{
    QByteArray r = le(quint32(data.size()), 2) + le(rn, 2);
    r.append(char(oid >= 0 ? 0x01 : 0x00));
    if (oid >= 0)
        r += le(quint32(oid), 4);
    r.append(char(sst));
    r.append(char(sst));
    return r + data;
}

QByteArray sub(quint8 srt, const QByteArray& data)
{
    QByteArray s(1, char(srt));
    return s + le(quint32(data.size()), 2) + data;
}

QByteArray identity(quint16 pid, quint32 tid)
{
    return packet(pid, sdr(pid, 1, sub(1, le(tid, 4) + QByteArray(1, '\0'))));
}

// A position k seconds into a run that starts an hour before the bench's clock.
QByteArray posData(int k)
{
    // For k = 0 this gives 452292400.
    const quint32 ntm = 1714600000 - 3600 + quint32(k) - TimeBase;
    QByteArray d = le(ntm, 4) + le(2648563165u + quint32(k) * 1000, 4) + le(894784853u, 4);
    d.append(char(0x01));
    d += le(123, 2);
    d.append(char(45));
    d += le(1234 + quint32(k), 3);
    d.append(char(0));
    d.append(char(0));
    return d;
}

QByteArray position(quint16 pid, int k)
{
    return packet(pid, sdr(pid, 2, sub(16, posData(k))));
}

struct EgtsBench : DecoderBench
{
    EgtsTable table;
    EgtsDecoder dec{table};

    EgtsBench()
    {
        for (quint32 i = 0; i < 5000; ++i) {
            EGTSObj d;
            d.objectId = int(100 + i);
            d.modem = QByteArray::number(1000 + i);
            d.lastState.id = d.objectId;
            table.insert(1000 + i, d);
        }
        // Must hold the number that the dispatcher case sends in its first packet.
        dec.allowedDispatchers = {77};
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("egts terminal position"), [] {
        auto b = std::make_unique<EgtsBench>();
        b->reads.append(identity(1, 1001));
        for (int k = 0; k < 99; ++k)
            b->reads.append(position(quint16(2 + k), k));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("egts dispatcher 10 records"), [] {
        auto b = std::make_unique<EgtsBench>();
        b->reads.append(packet(1, sdr(1, 1, sub(5, QByteArray(1, '\0') + le(77, 4)))));
        for (int k = 0; k < 20; ++k) {
            QByteArray body;
            // The 200 records go to devices 1000 to 1199, one each, all in the table. The
            // remainder would keep numbers below 5000 if more packets were added.
            for (int r = 0; r < 10; ++r)
                body += sdr(quint16(r), 2, sub(16, posData(k * 10 + r)), 1000 + (k * 10 + r) % 4000);
            b->reads.append(packet(quint16(2 + k), body));
        }
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("EgtsInlet");
    e.modem = [](int i) { return QByteArray::number(2000000 + i); };
    e.hello = [](int i) { return identity(1, quint32(2000000 + i)); };
    // The packet number continues from the 1 used by the greeting and wraps to 0 at k = 65534.
    e.report = [](int, int k) { return position(quint16(2 + k), k); };
    registerEndToEndBench(QStringLiteral("egts"), e);
    return true;
}();

} // namespace
