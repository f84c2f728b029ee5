// NavisetInlet: the datagram decoder on position reports from 1,000 trackers, one datagram a read.

#include "bench/receivers/receiverbench.h"
#include "inputs/NavisetInlet/navisetdecoder.h"
#include "inputs/NavisetInlet/tests/navisetframes.h"

namespace {

struct NavisetBench : DecoderBench
{
    NavisetTable table;
    NavisetDecoder dec{table};

    NavisetBench()
    {
        for (int i = 1; i <= 1000; ++i) {
            NavisetDevice d;
            d.objectId = 100 + i;
            d.modem = QByteArray::number(350000 + i);
            d.deviceId = quint32(350000 + i);
            d.lastState.id = d.objectId;
            table.insert(d.deviceId, d);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("navisetinlet position report"), [] {
        auto b = std::make_unique<NavisetBench>();
        for (int k = 0; k < 100; ++k)
            b->reads.append(navisettest::position(quint32(350001 + k * 7 % 1000), navisettest::rmc()));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    return true;
}();

} // namespace
