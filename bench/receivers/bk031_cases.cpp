// Pritok BK-031: the decoder on STATUS messages, and the program end to end.

#include "bench/receivers/receiverbench.h"
#include "receivers/PritokBk031Inlet/bk031decoder.h"

using namespace bk031;

namespace {

// Makes text messages that each name their own device, so the decoder case needs no greeting
// before them. The number is padded to six digits in the message, while the table is keyed by the
// plain integer: 000042 on the wire is key 42. The end-to-end case uses numbers from 1000 up and
// does send a greeting first.
QByteArray status(int device, int k)
{
    // The remainder keeps the fraction at four digits: k = 0 gives 5545.1000, k = 8999 gives
    // 5545.9999, and k = 9000 starts again.
    return '#' + QByteArray::number(device).rightJustified(6, '0') + ":STATUS,A,5545." + QByteArray::number(1000 + k % 9000)
        + ",N,03736.5678,E,10.0,90.0\r\n";
}

struct Bk031Bench : DecoderBench
{
    Bk031Table table;
    Bk031Decoder dec{table};

    Bk031Bench()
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
    registerDecoderBench(QStringLiteral("pritok bk031 STATUS"), [] {
        auto b = std::make_unique<Bk031Bench>();
        for (int k = 0; k < 50; ++k)
            b->reads.append(status(42, k));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("PritokBk031Inlet");
    e.modem = [](int i) { return QByteArray::number(1000 + i); };
    e.hello = [](int i) { return '#' + QByteArray::number(1000 + i).rightJustified(6, '0') + ":HELLO\r\n"; };
    e.report = [](int i, int k) { return status(1000 + i, k); };
    registerEndToEndBench(QStringLiteral("pritok bk031"), e);
    return true;
}();

} // namespace
