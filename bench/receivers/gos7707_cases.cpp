// GOS7707: the decoder on tagged messages between 0xF8 markers, and the program end to end.

#include "bench/receivers/receiverbench.h"
#include "common/tutils.h"
#include "receivers/Gos7707Inlet/gos7707decoder.h"

namespace {

// Builds framed messages in three steps that must keep their order: tagged content, then the
// checksum over it, then escaping between two markers. Each message carries its device, so the
// decoder cases send no greeting and can mix devices in one read. The device is handled as ten hex
// digits in table keys and greetings, and as five bytes inside a message.
QByteArray deviceHex(int i)
{
    return QByteArray::number(0x1000000000ll + i, 16).rightJustified(10, '0');
}

// Type 1, the device, tags 1 (position, time word 0: now), 3, 4 (counter k) and 5; CRC; framed.
QByteArray report(const QByteArray& device, int k)
{
    QByteArray m = QByteArray::fromHex("0100" + device);
    m += QByteArray::fromHex("010e00000000034edce0023493406028");
    m += QByteArray::fromHex("03020001");
    m += QByteArray::fromHex("0404") + QByteArray::fromHex(QByteArray::number(1000 + k, 16).rightJustified(8, '0'));
    m += QByteArray::fromHex("0504f8000400");
    // Taken over the plain bytes before escaping, and sent high byte first. Its own two bytes are
    // escaped with the rest.
    const quint16 crc = CRC_CCITT(m, true);
    m.append(char(crc >> 8)).append(char(crc & 0xFF));
    QByteArray out(1, char(0xF8));
    for (char c : m) {
        // A marker or escape byte inside the message would break the framing, so 0xF8 becomes 1B
        // E3 and 0x1B becomes 1B 00. The value of tag 5 starts with 0xF8, so each message takes
        // this path at least once; at k = 16 the counter ends in F8 and takes it too.
        if (uchar(c) == 0xF8 || uchar(c) == 0x1B)
            out.append(char(0x1B)).append(char(uchar(c) ^ 0x1B));
        else
            out.append(c);
    }
    out.append(char(0xF8));
    return out;
}

struct Gos7707Bench : DecoderBench
{
    Gos7707Table table;
    Gos7707Decoder dec{table};

    Gos7707Bench()
    {
        for (int i = 0; i < 5000; ++i) {
            GOS7707Obj o;
            o.objectId = 100 + i;
            o.modem = deviceHex(i);
            o.lastState.id = o.objectId;
            o.lastState.sensors = {Sensor(255, 13, 1, 0), Sensor(255, 20, 5, 0)};
            table.insert(o.modem, o);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("gos7707 tagged message"), [] {
        auto b = std::make_unique<Gos7707Bench>();
        for (int k = 0; k < 50; ++k)
            b->reads.append(report(deviceHex(7), k));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("gos7707 three messages a read"), [] {
        auto b = std::make_unique<Gos7707Bench>();
        // Each message keeps both its markers, so two 0xF8 bytes stand together where messages
        // meet.
        for (int k = 0; k < 50; ++k)
            b->reads.append(report(deviceHex(7), k) + report(deviceHex(8), k) + report(deviceHex(9), k));
        b->packetsPerRead = 3;
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("Gos7707Inlet");
    e.modem = [](int i) { return deviceHex(i); };
    e.hello = [](int i) { return "*GS01," + deviceHex(i) + ",1\r\n"; };
    e.report = [](int i, int k) { return report(deviceHex(i), k); };
    registerEndToEndBench(QStringLiteral("gos7707"), e);
    return true;
}();

} // namespace
