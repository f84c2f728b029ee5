// Granit: the decoder on live and archive messages, and the program end to end.

#include "bench/receivers/receiverbench.h"
#include "receivers/GranitInlet/granitdecoder.h"

#include <QDateTime>
#include <QtEndian>

namespace {

QByteArray block(int k)
{
    QByteArray b(20, '\0');
    b[0] = char(0xC0);
    b[2] = char(37);
    b[3] = char(55);
    char w[2];
    qToLittleEndian<quint16>(quint16(37500 + k), w);
    b.replace(4, 2, QByteArray(w, 2));
    qToLittleEndian<quint16>(quint16(45000), w);
    b.replace(6, 2, QByteArray(w, 2));
    b[8] = char(100);
    b[9] = char(90);
    b[12] = char(204);
    return b;
}

QByteArray head(const char* marker, int length, int modem)
{
    // Both numbers are cut to 16 bits. The explicit size of 4 keeps zero bytes, such as the second
    // one of a length of 26 (1a 00).
    char b[4];
    qToLittleEndian<quint16>(quint16(length), b);
    qToLittleEndian<quint16>(quint16(modem), b + 2);
    return QByteArray(marker) + QByteArray(b, 4);
}

QByteArray le32(qint64 v)
{
    char b[4];
    qToLittleEndian<quint32>(quint32(v), b);
    return QByteArray(b, 4);
}

QByteArray live(int modem, qint64 t, int k)
{
    // The length 26 counts modem (2), time (4) and block (20). With the 6-byte marker and the
    // length field itself that makes 34 bytes, the span of the checksum, so the '*' and what
    // follows lie outside it.
    QByteArray m = head("+RRCB~", 26, modem) + le32(t) + block(k) + '*';
    return m + GranitDecoder::checksumText(m.constData(), 34) + "\r\n";
}

QByteArray archive(int modem, qint64 t)
{
    // Here 132 is modem (2), four zero bytes, time (4), six blocks (120) and the two bytes before
    // the '*'; the checksum spans 140 bytes. Another number of blocks must change both figures.
    QByteArray m = head("+DDAT~", 132, modem) + QByteArray(4, '\0') + le32(t);
    for (int k = 0; k < 6; ++k)
        m += block(k);
    m += QByteArray("\x3c\x00*", 3);
    return m + GranitDecoder::checksumText(m.constData(), 140) + "\r\n";
}

struct GranitBench : DecoderBench
{
    GranitTable table;
    GranitDecoder dec{table};

    GranitBench()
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

// The same instant as env.now in runDecoder, so the times written below lie in its past: 100 to 51
// s back in live messages, 3600 to 360 s back in archive ones.
const qint64 BenchNow = 1714600000;

const bool registered = [] {
    registerDecoderBench(QStringLiteral("granit live"), [] {
        auto b = std::make_unique<GranitBench>();
        for (int k = 0; k < 50; ++k)
            b->reads.append(live(42, BenchNow - 100 + k, k));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("granit archive (6 positions)"), [] {
        auto b = std::make_unique<GranitBench>();
        for (int k = 0; k < 10; ++k)
            b->reads.append(archive(43, BenchNow - 3600 + k * 360));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("GranitInlet");
    e.modem = [](int i) { return QByteArray::number(1000 + i); };
    // A live message names its modem, so an ordinary report serves as the hello. runEndToEnd takes
    // its starting record count after the hellos and a wait, which keeps them out of the rate.
    e.hello = [](int i) { return live(1000 + i, QDateTime::currentSecsSinceEpoch() - 2, 0); };
    e.report = [](int i, int k) { return live(1000 + i, QDateTime::currentSecsSinceEpoch() - 1, k); };
    registerEndToEndBench(QStringLiteral("granit"), e);
    return true;
}();

} // namespace
