// Intelli: the decoder on text reports (with and without line ends) and on binary messages, and
// the program end to end with text reports.

#include "bench/receivers/receiverbench.h"
#include "receivers/IntelliInlet/intellidecoder.h"

#include <QDateTime>

namespace {

QByteArray report(const QByteArray& device, int k, const QByteArray& end = "\r\n")
{
    // The moduli keep both numbers at two digits for any k from 0 up: 10 to 89 ends the
    // coordinate, and 10 to 59 are valid seconds. k = 0 gives 55.7510 and the time 20240501121910.
    return device + ",A,37.6173,55.75" + QByteArray::number(10 + k % 80) + ",60,270,0,1,2,3,4,5,6,202405011219"
        + QByteArray::number(10 + k % 50) + ",12999,7,8,9,10,11" + end;
}

struct IntelliBench : DecoderBench
{
    IntelliTable table;
    IntelliDecoder dec{table};

    IntelliBench()
    {
        for (int i = 0; i < 5000; ++i) {
            IntelliObj d;
            d.objectId = 100 + i;
            d.modem = QByteArray::number(1000 + i);
            d.lastState.id = d.objectId;
            // The key is the modem's text, the form in which a text report names its device:
            // "1042" is i = 42, object 142.
            table.insert(d.modem, d);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("intelli text report"), [] {
        auto b = std::make_unique<IntelliBench>();
        for (int k = 0; k < 50; ++k)
            b->reads.append(report("1042", k));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("intelli text report without line end"), [] {
        auto b = std::make_unique<IntelliBench>();
        // runDecoder decodes after every append, so each report reaches the decoder before the
        // next one is added to the buffer.
        for (int k = 0; k < 50; ++k)
            b->reads.append(report("1042", k, ""));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("intelli binary"), [] {
        auto b = std::make_unique<IntelliBench>();
        // Bytes 4 and 5 hold the device number, low byte first, as in the hello below: 12 04 is
        // 0x0412, or 1042.
        b->reads.append(QByteArray::fromHex("FAF8000012040102"));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("IntelliInlet");
    e.modem = [](int i) { return QByteArray::number(1000 + i); };
    e.hello = [](int i) {
        const int n = 1000 + i;
        return QByteArray::fromHex("FAF80000") + char(n & 0xFF) + char(n >> 8);
    };
    e.report = [](int i, int k) {
        // One clock reading in UTC, a second back, fills the whole time field. Reports made in the
        // same second share it and differ by the digits taken from k, which repeat after 80.
        const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-1);
        return QByteArray::number(1000 + i) + ",A,37.6173,55.75" + QByteArray::number(10 + k % 80) + ",60,270,0,1,2,3,4,5,6,"
            + t.toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1() + ",12999,7,8,9,10,11\r\n";
    };
    registerEndToEndBench(QStringLiteral("intelli"), e);
    return true;
}();

} // namespace
