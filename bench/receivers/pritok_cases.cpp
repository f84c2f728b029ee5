// Pritok: the decoder on frame groups, and the program end to end.

#include "bench/receivers/receiverbench.h"
#include "receivers/PritokInlet/pritokdecoder.h"

#include <QDateTime>

namespace {

QByteArray group(int device, qint64 t, int k)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    return "<H00 1 2 " + QByteArray::number(device) + "><D6 1 2 " + d.toString(QStringLiteral("hhmmss")).toLatin1()
        + ".0,A,5546." + QByteArray::number(1000 + k % 9000) + ",N,03736.5678,E,10.0,90.0,"
        + d.toString(QStringLiteral("ddMMyy")).toLatin1() + ",,><D32 a b c d 1" + QByteArray::number(k % 2)
        + " xxx0 12000>";
}

struct PritokBench : DecoderBench
{
    PritokTable table;
    PritokDecoder dec{table};

    PritokBench()
    {
        for (int i = 1; i <= 5000; ++i) {
            TcpObj o;
            o.objectId = 100 + i;
            o.modem = QByteArray::number(i);
            o.lastState.id = o.objectId;
            table.insert(quint32(i), o);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("pritok group (header, navigation, inputs)"), [] {
        auto b = std::make_unique<PritokBench>();
        for (int k = 0; k < 50; ++k)
            b->reads.append(group(42, 1714600000 - 100 + k, k));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("PritokInlet");
    e.modem = [](int i) { return QByteArray::number(1000 + i); };
    e.hello = [](int i) { return group(1000 + i, QDateTime::currentSecsSinceEpoch() - 2, 0); };
    e.report = [](int i, int k) { return group(1000 + i, QDateTime::currentSecsSinceEpoch() - 1, k); };
    registerEndToEndBench(QStringLiteral("pritok"), e);
    return true;
}();

} // namespace
