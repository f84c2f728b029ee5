// TR-151: the decoder on position packets, and the program end to end.

#include "bench/receivers/receiverbench.h"
#include "receivers/Tr151Inlet/tr151decoder.h"

#include <QDateTime>

namespace {

QByteArray modem(int i)
{
    return "86" + QByteArray::number(i).rightJustified(13, '0');
}

QByteArray packet(const QByteArray& dev, qint64 t, int k)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    return '$' + dev + ",1,3," + d.toString(QStringLiteral("ddMMyy")).toLatin1() + ','
        + d.toString(QStringLiteral("hhmmss")).toLatin1() + ",E03730." + QByteArray::number(1000 + k % 9000)
        + ",N5545.1234,150.0,12.5,181.9,7,1.2!";
}

struct Tr151Bench : DecoderBench
{
    Tr151Table table;
    Tr151Decoder dec{table};

    Tr151Bench()
    {
        for (int i = 0; i < 5000; ++i) {
            TR151Obj o;
            o.objectId = 100 + i;
            o.modem = modem(i);
            o.lastState.id = o.objectId;
            table.insert(o.modem, o);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("tr151 position"), [] {
        auto b = std::make_unique<Tr151Bench>();
        for (int k = 0; k < 50; ++k)
            b->reads.append(packet(modem(42), 1714600000 - 100 + k, k));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("Tr151Inlet");
    e.modem = [](int i) { return modem(1000 + i); };
    e.hello = [](int i) { return packet(modem(1000 + i), QDateTime::currentSecsSinceEpoch() - 2, 0); };
    e.report = [](int i, int k) { return packet(modem(1000 + i), QDateTime::currentSecsSinceEpoch() - 1, k); };
    registerEndToEndBench(QStringLiteral("tr151"), e);
    return true;
}();

} // namespace
