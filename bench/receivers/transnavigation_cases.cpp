// TransNavigation: the decoder on frames of one and of several record blocks, and the program
// end to end with one-record frames.

#include "bench/receivers/receiverbench.h"
#include "receivers/TransNavigationInlet/transnavigationdecoder.h"

#include <QDateTime>
#include <QtEndian>

namespace {

constexpr qint64 BenchNow = 1714600000;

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

QByteArray frame(const QByteArray& blocks)
{
    QByteArray f = QByteArray("~~") + le32(12 + blocks.size() + 1) + QByteArray(6, '\0') + blocks;
    f.append(char(TransNavigationDecoder::xorOf(f.constData(), f.size())));
    return f;
}

QByteArray recordBlock(quint32 number, quint32 device, qint64 time, int k)
{
    const QByteArray p = le32(device) + le16(695) + le32(0) + le32(time) + QByteArray(1, char(0x86)) + le32(559876543 + k)
        + le32(371234567) + le16(60) + le16(270) + QByteArray(8, '\0');
    return le32(12 + p.size()) + le32(number) + le16(2) + le16(0) + p;
}

struct TnBench : DecoderBench
{
    TransNavigationTable table;
    TransNavigationDecoder dec{table};

    TnBench()
    {
        for (int i = 0; i < 5000; ++i) {
            TransNavigationObj d;
            d.objectId = 100 + i;
            d.deviceNumber = quint32(1000 + i);
            d.modem = QByteArray::number(1000 + i);
            d.lastState.id = d.objectId;
            table.insert(d.deviceNumber, d);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("transnavigation one record"), [] {
        auto b = std::make_unique<TnBench>();
        for (int k = 0; k < 50; ++k)
            b->reads.append(frame(recordBlock(quint32(k), 1042, BenchNow - 60 + k, k)));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("transnavigation ten records"), [] {
        auto b = std::make_unique<TnBench>();
        for (int k = 0; k < 10; ++k) {
            QByteArray blocks;
            for (int j = 0; j < 10; ++j)
                blocks += recordBlock(quint32(k * 10 + j), 1042, BenchNow - 600 + k * 10 + j, j);
            b->reads.append(frame(blocks));
        }
        b->packetsPerRead = 10;
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("TransNavigationInlet");
    e.modem = [](int i) { return QByteArray::number(1000 + i); };
    // A block of type 3 makes the connection active without a record.
    e.hello = [](int) { return frame(le32(12) + le32(1) + le16(3) + le16(0)); };
    e.report = [](int i, int k) {
        return frame(recordBlock(quint32(k), quint32(1000 + i), QDateTime::currentSecsSinceEpoch() - 1, k));
    };
    registerEndToEndBench(QStringLiteral("transnavigation"), e);
    return true;
}();

} // namespace
