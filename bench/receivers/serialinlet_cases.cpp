// Serialinlet: the "$" frame decoder, eight frames of 19 bytes to a read as a serial line
// delivers them, from the 255 modems a frame can name.

#include "bench/receivers/receiverbench.h"
#include "inputs/Serialinlet/serialdecoder.h"
#include "inputs/Serialinlet/tests/dollarframes.h"

namespace {

struct SerialBench : DecoderBench
{
    SerialTable table;
    SerialDecoder dec{table};

    SerialBench()
    {
        for (int i = 1; i <= 255; ++i) {
            DeviceRecord d;
            d.objectId = 100 + i;
            d.modem = QByteArray::number(i);
            d.lastState.id = d.objectId;
            table.insert(quint32(i), d);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("serialinlet frames, 8 a read"), [] {
        auto b = std::make_unique<SerialBench>();
        for (int k = 0; k < 100; ++k) {
            QByteArray read;
            for (int j = 0; j < 8; ++j)
                read += dollartest::frame(quint8(1 + (8 * k + j) % 255), 0x41);
            b->reads.append(read);
        }
        b->packetsPerRead = 8;
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    return true;
}();

} // namespace
