// ASC: the decoder on plain reports and on reports with every block, and the program end to end.

#include "bench/receivers/receiverbench.h"
#include "receivers/AscInlet/ascdecoder.h"

#include <cstring>

namespace {

// Builds binary reports byte by byte and queues them as the bench's reads, over a table of 5000
// devices. The identification has to be the first read, because a report carries no device number
// and can be tied to a device only by what came before it on the connection. The same builders
// feed both decoder cases and the end-to-end case. Registration runs as a side effect of
// initialising a constant.
QByteArray le(quint64 v, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

QByteArray lef(float f)
{
    quint32 bits;
    // memcpy takes the float's bits as they are; reading them through a cast pointer would break
    // the aliasing rules.
    std::memcpy(&bits, &f, sizeof bits);
    return le(bits, 4);
}

QByteArray ascNumber(int i)
{
    return QByteArray::number(861234500000000ll + i);
}

QByteArray ascIdentification(int i)
{
    QByteArray p = QByteArray::fromHex("AA552203") + ascNumber(i);
    return p + QByteArray(34 - p.size(), '\0');
}

// A report k seconds into a run that starts an hour before the bench's clock.
QByteArray ascReport(int k, quint8 control)
{
    QByteArray p = QByteArray::fromHex("AA5522");
    p.append(char(control));
    p.append(char(0));
    // These fields bring the report to 34 bytes before the optional blocks. Near 55.75
    // neighbouring floats are about 0.0000038 apart, so the 0.00001 added per k still changes the
    // bytes.
    p += le(quint32(k), 2) + le(0x10, 2) + lef(55.75f + float(k) * 1e-5f) + lef(37.5f) + le(3599, 2) + le(605, 2)
        + QByteArray(5, '\0') + le(1714600000 - 3600 + quint32(k), 4) + le(12345, 2) + QByteArray(2, '\0');
    if (control & 0x04)
        p += le(0, 4);
    if (control & 0x08)
        p += le(0xBEEF, 2) + le(5001, 2) + QByteArray(8, '\0');
    if (control & 0x10)
        p += QByteArray(8, '\0');
    // The first value runs from 150 to 199, between the 100 and the 200 in the fuel tables of
    // AscBench.
    if (control & 0x20)
        p += le(150 + quint32(k % 50), 2) + le(0, 2) + le(170, 2);
    return p;
}

struct AscBench : DecoderBench
{
    AscTable table;
    AscDecoder dec{table};

    AscBench()
    {
        for (int i = 0; i < 5000; ++i) {
            ascObj d;
            d.objectId = 100 + i;
            d.modem = ascNumber(i);
            d.lastState.id = d.objectId;
            d.fuelTable1 = le(100, 2) + le(10, 2) + le(200, 2) + le(60, 2);
            d.fuelTable2 = d.fuelTable1;
            table.insert(d.modem, d);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("asc report"), [] {
        auto b = std::make_unique<AscBench>();
        b->reads.append(ascIdentification(1));
        for (int k = 0; k < 99; ++k)
            b->reads.append(ascReport(k, 0x00));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("asc report with every block"), [] {
        auto b = std::make_unique<AscBench>();
        b->reads.append(ascIdentification(1));
        // 0x3C sets all four block bits, adding 4 + 12 + 8 + 6 bytes for 64 in all.
        for (int k = 0; k < 99; ++k)
            b->reads.append(ascReport(k, 0x3C));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench a;
    a.program = QStringLiteral("AscInlet");
    a.modem = ascNumber;
    a.hello = ascIdentification;
    a.report = [](int, int k) { return ascReport(k, 0x20); };
    registerEndToEndBench(QStringLiteral("asc"), a);
    return true;
}();

} // namespace
