// Cuber: the decoder on live and stored records, and the program end to end.

#include "bench/receivers/receiverbench.h"
#include "receivers/CuberInlet/cuberdecoder.h"

namespace {

// Builds fixed-size binary frames for a table of 5000 consecutive device numbers starting here.
// The device number travels only in the registration, so each run of reads starts with one and the
// records after it rely on it. Live and stored records share one builder and differ in a single
// byte. The end-to-end case can ignore the device index in its reports for the same reason.
constexpr quint64 FirstNumber = 20470000;

// Packed decimal, 16 digits.
QByteArray number(quint64 n)
{
    // Padding to 16 digits fixes the result at 8 bytes: 20470007 becomes 00 00 00 00 20 47 00 07.
    return QByteArray::fromHex(QByteArray::number(n).rightJustified(16, '0'));
}

QByteArray registration(quint64 n)
{
    // 12 + 8 + 20 bytes make 40, which is the 0x28 in the third byte. Change a part's length and
    // that byte has to follow.
    return QByteArray::fromHex("afff28010203040506070809") + number(n) + QByteArray(20, '\0');
}

// One record of 36 bytes; k moves the echoed bytes and the seconds.
QByteArray record(bool live, int k)
{
    const QByteArray sec = QByteArray::number(k % 60).rightJustified(2, '0');
    // The third byte, 0x24, is again the whole length, 36. The seconds are packed decimal and wrap
    // at 60 while the echoed bytes go on: k = 75 gives second 15 and echo 00 4B.
    return QByteArray::fromHex("afff24") + QByteArray(1, live ? '\0' : char(0x80))
        + QByteArray::fromHex(QByteArray::number(k & 0xFFFF, 16).rightJustified(4, '0')) + QByteArray::fromHex("010524")
        + QByteArray::fromHex("1210" + sec) + QByteArray::fromHex("01 55453000 0037361500 00 0123 2705") + QByteArray(9, '\0');
}

struct CuberBench : DecoderBench
{
    CuberTable table;
    CuberDecoder dec{table};

    CuberBench()
    {
        for (int i = 0; i < 5000; ++i) {
            CuberObj o;
            o.objectId = 100 + i;
            o.modem = QByteArray::number(FirstNumber + quint64(i));
            o.lastState.id = o.objectId;
            table.insert(FirstNumber + quint64(i), o);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("cuber live record"), [] {
        auto b = std::make_unique<CuberBench>();
        // The registration binds the connection; the records follow it.
        b->reads.append(registration(FirstNumber + 7));
        for (int k = 0; k < 49; ++k)
            b->reads.append(record(true, k));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("cuber stored records, 10 a read"), [] {
        auto b = std::make_unique<CuberBench>();
        b->reads.append(registration(FirstNumber + 7));
        for (int r = 0; r < 9; ++r) {
            QByteArray chunk;
            for (int k = 0; k < 10; ++k)
                chunk += record(false, r * 10 + k);
            b->reads.append(chunk);
        }
        // Each read of records holds ten of them, so the bench is told to count more than one
        // packet a read.
        b->packetsPerRead = 10;
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("CuberInlet");
    e.modem = [](int i) { return QByteArray::number(FirstNumber + quint64(i)); };
    e.hello = [](int i) { return registration(FirstNumber + quint64(i)); };
    e.report = [](int i, int k) {
        Q_UNUSED(i);
        return record(true, k);
    };
    registerEndToEndBench(QStringLiteral("cuber"), e);
    return true;
}();

} // namespace
