// Mercurial: the decoder on position frames of 50 devices, and the program end to end.

#include "bench/receivers/receiverbench.h"
#include "receivers/MercurialInlet/mercurialdecoder.h"

namespace {

QByteArray be(quint64 v, int n)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[n - 1 - i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

QByteArray number(int i)
{
    return QByteArray::number(864000 + i);
}

// A frame k seconds into a run that starts an hour before the bench's clock.
QByteArray frame(int i, int k)
{
    QByteArray f = QByteArray::fromHex("1002002A01 0000") + be(quint64(864000 + i), 8);
    f.append(char(0x80));
    f += be(1714600000 - 3600 + quint32(k), 4) + be(5575000 + quint32(k), 4) + be(3750000, 4) + be(0, 2) + be(605, 2)
        + QByteArray(6, '\0') + QByteArray::fromHex("0902") + be(3599, 2);
    return f;
}

struct MercurialBench : DecoderBench
{
    AscTable table;
    MercurialDecoder dec{table};

    MercurialBench()
    {
        for (int i = 0; i < 5000; ++i) {
            ascObj d;
            d.objectId = 100 + i;
            d.modem = number(i);
            d.lastState.id = d.objectId;
            table.insert(d.modem, d);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("mercurial frame"), [] {
        auto b = std::make_unique<MercurialBench>();
        for (int k = 0; k < 100; ++k)
            b->reads.append(frame(k % 50, k));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench m;
    m.program = QStringLiteral("MercurialInlet");
    m.modem = number;
    m.hello = [](int i) { return frame(i, 0); };
    m.report = [](int i, int k) { return frame(i, k + 1); };
    registerEndToEndBench(QStringLiteral("mercurial"), m);
    return true;
}();

} // namespace
