// GOS9601: the decoder on each report shape, and the program end to end with text reports.

#include "bench/receivers/receiverbench.h"
#include "receivers/Gos9601Inlet/gos9601decoder.h"

namespace {

// Produces the same kind of position in three shapes: comma-separated text, a 48-byte binary
// record and an escaped frame between tildes. Each shape names its device, so the decoder cases
// need no greeting. The text case uses one table entry, and both binary shapes use another whose
// key is the hex spelling of the five device bytes. Only the end-to-end case, which sends text,
// opens with a greeting.
QByteArray v1(const QByteArray& device, int k)
{
    // Seconds move on with k so that no two reports are alike.
    const QByteArray sec = QByteArray::number(10 + k % 50);
    return "*HQ," + device + ",V1,1213" + sec + ",A,5530.1234,N,03730.5678,E,010.00,123,010524,00002016,460,ab00012345,0#";
}

QByteArray binaryRecord(char first)
{
    QByteArray r(48, '\0');
    r[0] = first;
    const QByteArray head = QByteArray::fromHex("9070605040 121314 010524 55301234 00 037356 78 02 01 01 23");
    // 24 bytes replace bytes 1 to 24, so the record stays 48 long and the fixed offsets below
    // still hold.
    r.replace(1, head.size(), head);
    r[26] = char(0x10);
    r[28] = char(0x02);
    r.replace(32, 4, QByteArray::fromHex("00012345"));
    return r;
}

QByteArray escapedFrame()
{
    // Laid out unescaped first, so that offsets can be fixed. Byte 0 is only a placeholder: the
    // loop below starts at 1 and the tilde is put in its place.
    QByteArray u(61, '\0');
    const QByteArray head = QByteArray::fromHex("9070605040 121314 010524 55301234 037356 78 02 01 01 23");
    u.replace(1, head.size(), head);
    for (int i = 24; i < 57; ++i)
        u[i] = char(0x30 + i % 10);
    u.replace(57, 4, "0014");
    QByteArray out("~");
    for (int i = 1; i < u.size(); ++i) {
        const uchar b = uchar(u.at(i));
        // These values are escaped as 0x1B and the byte XOR 0x1B. Here that happens twice, for the
        // 0x50 in the device number (sent as 1B 4B) and the 0x24 in the date (sent as 1B 3F).
        if (b == 0x7E || b == 0x1B || b == 0x24 || b == 0x59 || b == 0x50 || b == 0x2A || b == 0x58) {
            out.append(char(0x1B));
            out.append(char(b ^ 0x1B));
        } else {
            out.append(char(b));
        }
    }
    // Escaping changes the length, so the filling has to come after it. The tilde, 60 bytes and 2
    // escapes make 63; 16 zeros and the closing tilde bring the frame to 80.
    while (out.size() < 79)
        out.append('0');
    out.append('~');
    return out;
}

struct GosBench : DecoderBench
{
    Gos9601Table table;
    CalibrationTables calibration;
    // Declared after both tables because it is built from them, and destroyed before them.
    Gos9601Decoder dec{table, calibration};

    GosBench()
    {
        GOS9601Obj text;
        text.objectId = 7;
        text.modem = "460021";
        text.lastState.id = 7;
        text.lastState.sensors = {Sensor(255, 13, 1, 0), Sensor(255, 20, 5, 0)};
        table.insert(text.modem, text);
        GOS9601Obj bin = text;
        bin.objectId = 9;
        bin.modem = "9070605040";
        bin.ackCountdown = 0;
        table.insert(bin.modem, bin);
        // A few thousand other devices, as a real table holds.
        for (int i = 0; i < 5000; ++i) {
            GOS9601Obj o = text;
            o.objectId = 100 + i;
            o.modem = QByteArray::number(500000 + i);
            table.insert(o.modem, o);
        }
        // 64 points (input i x 100, output i), little-endian.
        QByteArray rate;
        for (int i = 0; i < 64; ++i) {
            const quint16 in = quint16(i * 100);
            // Four bytes a point, 256 in all. The last, i = 63, has input 6300 and is stored as 9C
            // 18 3F 00.
            rate.append(char(in & 0xFF)).append(char(in >> 8)).append(char(i)).append(char(0));
        }
        // The key is the objectId of the binary device, not its modem number.
        calibration.insert(9, rate);
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("gos9601 text V1"), [] {
        auto b = std::make_unique<GosBench>();
        for (int k = 0; k < 50; ++k)
            b->reads.append(v1("460021", k));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("gos9601 binary 48-byte"), [] {
        auto b = std::make_unique<GosBench>();
        b->reads.append(binaryRecord('$'));
        b->reads.append(binaryRecord('Y'));
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("gos9601 escaped frame"), [] {
        auto b = std::make_unique<GosBench>();
        b->reads.append(escapedFrame());
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    EndToEndBench e;
    e.program = QStringLiteral("Gos9601Inlet");
    e.modem = [](int i) { return QByteArray::number(3000000 + i); };
    e.hello = [](int i) { return "*HQ," + QByteArray::number(3000000 + i) + ",XT,1,2#"; };
    e.report = [](int i, int k) { return v1(QByteArray::number(3000000 + i), k); };
    registerEndToEndBench(QStringLiteral("gos9601"), e);
    return true;
}();

} // namespace
