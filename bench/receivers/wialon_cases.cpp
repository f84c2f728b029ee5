// Wialon: the decoder on IPS data messages, IPS batches and retranslator packets, and the
// program end to end with IPS devices.

#include "bench/receivers/receiverbench.h"
#include "receivers/WialonInlet/wialondecoder.h"

#include <QtEndian>

#include <cstring>

namespace {

QByteArray be32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray leDouble(double v)
{
    quint64 bits = 0;
    std::memcpy(&bits, &v, 8);
    char b[8];
    qToLittleEndian(bits, b);
    return QByteArray(b, 8);
}

QByteArray block(const QByteArray& name, quint8 dataType, const QByteArray& value)
{
    QByteArray content;
    content.append(char(0x01));
    content.append(char(dataType));
    content += name;
    content.append('\0');
    content += value;
    return QByteArray("\x0b\xbb", 2) + be32(quint32(content.size())) + content;
}

// The k-th report: seconds and minutes move on with k so that no two of a hundred are alike.
QByteArray body(int k)
{
    const int s = 10 + k % 50;
    const int m = 13 + k / 50 % 40;
    return "010524;11" + QByteArray::number(m) + QByteArray::number(s) + ";5530.1234;N;03730.5678;E;60;90;150;8";
}

QByteArray retranslator(const QByteArray& uid, int k)
{
    QByteArray v = leDouble(37.5 + k * 1e-5) + leDouble(55.75) + leDouble(150.0);
    v += QByteArray::fromHex("003c005a08");
    const QByteArray blocks = block("posinfo", 2, v) + block("pwr_ext", 4, QByteArray::fromHex("4029000000000000"))
        + block("ign", 3, be32(1));
    const QByteArray b = uid + QByteArray(1, '\0') + be32(1714600000 - 60 + quint32(k % 50)) + be32(1) + blocks;
    return le32(quint32(b.size())) + b;
}

struct WialonBench : DecoderBench
{
    WialonTable table;
    WialonDecoder dec{table};

    WialonBench()
    {
        for (int i = 0; i < 5000; ++i) {
            WialonObj d;
            d.objectId = 100 + i;
            d.modem = QByteArray::number(350000000000000LL + i);
            d.lastState.id = d.objectId;
            table.insert(d.modem, d);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("wialon ips D"), [] {
        auto b = std::make_unique<WialonBench>();
        b->reads.append("#L#350000000000001;x\r\n");
        for (int k = 0; k < 99; ++k)
            b->reads.append("#D#" + body(k) + ";1.5;0;0;;NA;\r\n");
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("wialon ips batch of 10"), [] {
        auto b = std::make_unique<WialonBench>();
        b->reads.append("#L#350000000000001;x\r\n");
        for (int k = 0; k < 20; ++k) {
            QByteArray batch = "#B#";
            for (int i = 0; i < 10; ++i)
                batch += (i ? "|" : "") + body(k * 10 + i);
            b->reads.append(batch + "\r\n");
        }
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("wialon retranslator"), [] {
        auto b = std::make_unique<WialonBench>();
        for (int k = 0; k < 100; ++k)
            b->reads.append(retranslator(QByteArray::number(350000000000000LL + k % 50), k));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("WialonInlet");
    e.modem = [](int i) { return QByteArray::number(360000000000000LL + i); };
    e.hello = [](int i) { return "#L#" + QByteArray::number(360000000000000LL + i) + ";x\r\n"; };
    e.report = [](int, int k) { return "#D#" + body(k) + "\r\n"; };
    e.batch = [](int, int k, int n) {
        QByteArray b = "#B#";
        for (int j = 0; j < n; ++j)
            b += (j ? "|" : "") + body(k + j);
        return b + "\r\n";
    };
    e.keepAlive = [](int) { return QByteArrayLiteral("#P#\r\n"); };
    e.manyConnections = true;
    e.helloAnswerBytes = 7;  // #AL#1
    e.reportAnswerBytes = 7; // #AD#1
    registerEndToEndBench(QStringLiteral("wialon"), e);
    return true;
}();

} // namespace
