// TR-206: the decoder on position and status sentences, and the program end to end.

#include "bench/receivers/receiverbench.h"
#include "receivers/Tr206Inlet/tr206decoder.h"

#include <QDateTime>

namespace {

QByteArray withSum(const QByteArray& body)
{
    quint8 x = 0;
    for (char c : body)
        x ^= quint8(c);
    return body + '*' + QByteArray::number(x, 16).rightJustified(2, '0').toUpper() + '!';
}

QByteArray modem(int i)
{
    return "86" + QByteArray::number(i).rightJustified(13, '0');
}

QByteArray position(const QByteArray& dev, qint64 t, int k)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    return withSum("GSr," + dev + ",4,0,00,3," + d.toString(QStringLiteral("ddMMyy")).toLatin1() + ','
                   + d.toString(QStringLiteral("hhmmss")).toLatin1() + ',' + QByteArray::number(37617530 + k)
                   + ",55755820,0,45,270,9,0");
}

struct Tr206Bench : DecoderBench
{
    Tr206Table table;
    Tr206Decoder dec{table};

    Tr206Bench()
    {
        for (int i = 0; i < 5000; ++i) {
            TR206Obj o;
            o.objectId = 100 + i;
            o.modem = modem(i);
            o.lastState.id = o.objectId;
            o.lastState.sensors = {Sensor(255, 15, 0, 0), Sensor(255, 49, 1, 0)};
            table.insert(o.modem, o);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const qint64 BenchNow = 1714600000;

const bool registered = [] {
    registerDecoderBench(QStringLiteral("tr206 position"), [] {
        auto b = std::make_unique<Tr206Bench>();
        for (int k = 0; k < 50; ++k)
            b->reads.append(position(modem(42), BenchNow - 100 + k, k));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("tr206 status"), [] {
        auto b = std::make_unique<Tr206Bench>();
        for (int k = 0; k < 50; ++k) {
            const QDateTime d = QDateTime::fromSecsSinceEpoch(BenchNow - 100 + k, Qt::UTC);
            b->reads.append(withSum("GSd," + modem(43) + ",7,0,80," + d.toString(QStringLiteral("ddMMyy")).toLatin1() + ','
                                    + d.toString(QStringLiteral("hhmmss")).toLatin1() + ",1,2"));
        }
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("Tr206Inlet");
    e.modem = [](int i) { return modem(1000 + i); };
    e.hello = [](int i) { return position(modem(1000 + i), QDateTime::currentSecsSinceEpoch() - 2, 0); };
    e.report = [](int i, int k) { return position(modem(1000 + i), QDateTime::currentSecsSinceEpoch() - 1, k); };
    registerEndToEndBench(QStringLiteral("tr206"), e);
    return true;
}();

} // namespace
