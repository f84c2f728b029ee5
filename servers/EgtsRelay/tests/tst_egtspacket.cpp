// EGTS packets of the relay byte for byte, the check sums, the hemispheres, and the reading of
// the record responses our own receiver sends.

#include "receivers/EgtsInlet/egtscrc.h"
#include "receivers/EgtsInlet/egtsdecoder.h"
#include "servers/EgtsRelay/egtspacket.h"

#include <QtTest>

namespace {

// The time is fixed at TimeBase + 100, so a packet carries 64 00 00 00 from offset 25. x is the
// longitude and y the latitude, in units of 1e-7 degree, negative for west and south.
RecordMessage rec(int x, int y, int speed, int course, qint8 kind = 'r', QList<Sensor> sensors = {})
{
    RecordMessage m;
    m.record.time_unix = 1262304100;
    m.record.sens_1 = x;
    m.record.sens_2 = y;
    m.record.sens_3 = speed;
    m.record.sens_4 = course;
    m.record.sensors = sensors;
    m.kind = kind;
    return m;
}

} // namespace

// Lets QTest hold a RecordMessage in a QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(RecordMessage)

class TestEgtsPacket : public QObject
{
    Q_OBJECT
private slots:
    void checkValues();
    void examplePacket();
    void fields_data();
    void fields();
    void numbersWrap();
    void responses();
    void openingNumbersComeRound();
};

void TestEgtsPacket::checkValues()
{
    QCOMPARE(egtscrc::crc8("123456789", 9), quint8(0xF7));
    QCOMPARE(egtscrc::crc16("123456789", 9), quint16(0x29B1));
    // Empty input must give back the start value of each sum, all bits set.
    QCOMPARE(egtscrc::crc8("", 0), quint8(0xFF));
    QCOMPARE(egtscrc::crc16("", 0), quint16(0xFFFF));
}

void TestEgtsPacket::examplePacket()
{
    // Speed and course share three bytes. Speed 60 becomes 600 tenths, 0x0258, in the low 14 bits;
    // course 270 is 256 + 14, so its ninth bit becomes the top bit of the speed word (0x8258, sent
    // as 58 82) and 14 (0e) fills the next byte. Sensor 13 with value 1 sets the lowest flag bit.
    const QByteArray p = egtsrelay::positionPacket(rec(733000000, 550000000, 60, 270, 'r', {Sensor(255, 13, 1)}), 200005, 1, 1);
    QCOMPARE(p.toHex(), QByteArray("0100010b0025000100011e1a00010001450d03000202101700640000001bc7719c2eb73f680158820e0000000010000039dc"));
}

void TestEgtsPacket::fields_data()
{
    QTest::addColumn<RecordMessage>("message");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("hex");

    // LAT 29..32, LONG 33..36, FLG 37, SPD 38..39, DIR 40, ODM 41..43.
    QTest::newRow("south: magnitude and LAHS") << rec(733000000, -550000000, 0, 0) << 29 << QByteArray("1bc7719c2eb73f6820");
    // The coordinate bytes equal those of the southern row: the sign shows only in the flags, 0x20
    // for south and 0x40 for west. Latitude 55 is 55 / 90 * 0xFFFFFFFF, truncated to 0x9C71C71B
    // and sent low byte first.
    QTest::newRow("west: magnitude and LOHS") << rec(-733000000, 550000000, 0, 0) << 29 << QByteArray("1bc7719c2eb73f6840");
    // One unit is 4.77 steps of latitude and 2.39 of longitude, cut to 4 and 2.
    QTest::newRow("south-west") << rec(-1, -1, 0, 0) << 29 << QByteArray("040000000200000060");
    QTest::newRow("stored record") << rec(0, 0, 0, 0, 'a') << 37 << QByteArray("08");
    QTest::newRow("valid 0 stays clear") << rec(0, 0, 0, 0, 'r', {Sensor(255, 13, 0)}) << 37 << QByteArray("00");
    // 17000 tenths need 15 bits; the low 14 remain, 17000 - 16384 = 616 = 0x0268, and the course
    // bit above them stays clear.
    QTest::newRow("speed beyond 14 bits") << rec(0, 0, 1700, 0) << 38 << QByteArray("6802");
    // 359 is 256 + 103: the ninth bit shows as 80 in the upper speed byte, and 103 is 67.
    QTest::newRow("course 359") << rec(0, 0, 0, 359) << 39 << QByteArray("8067");
    // The later sensor wins and its fraction is dropped: 70000 is 0x011170, sent in three bytes.
    QTest::newRow("odometer, last of two") << rec(0, 0, 0, 0, 'r', {Sensor(255, 20, 5), Sensor(255, 20, 70000.9f)}) << 41
                                           << QByteArray("701101");
}

void TestEgtsPacket::fields()
{
    QFETCH(RecordMessage, message);
    QFETCH(int, offset);
    QFETCH(QByteArray, hex);
    const QByteArray p = egtsrelay::positionPacket(message, 1, 1, 1);
    QCOMPARE(p.size(), 50);
    QCOMPARE(p.mid(offset, hex.size() / 2).toHex(), hex);
    // The sum covers the 37 bytes after the 11-byte header and fills the last two, low byte first:
    // 11 + 37 + 2 = 50.
    QCOMPARE(egtscrc::crc16(p.constData() + 11, 37), quint16(uchar(p[48]) | uchar(p[49]) << 8));
}

void TestEgtsPacket::numbersWrap()
{
    egtsrelay::Protocol proto;
    // The next packet takes 65535 for both numbers and the one after it 0, so a key of 0 is a
    // valid key and cannot stand for "none".
    proto.packetId = 65534;
    proto.recordNumber = 65534;
    quint32 key = 0;
    QByteArray p = proto.encode(rec(0, 0, 0, 0), key);
    QCOMPARE(key, 0xFFFFFFFFu);
    p = proto.encode(rec(0, 0, 0, 0), key);
    QCOMPARE(key, 0u);
    QCOMPARE(p.mid(7, 2).toHex(), QByteArray("0000"));
    QCOMPARE(p.mid(13, 2).toHex(), QByteArray("0000"));
}

void TestEgtsPacket::responses()
{
    egtsrelay::Protocol proto;
    proto.dispatcherId = 4242;
    const QByteArray opening = proto.handshake();
    QCOMPARE(opening.mid(18, 8).toHex(), QByteArray("0505000092100000")); // SRT 5, SRL 5, DT 0, DID
    // A fresh Protocol gives its opening PID 1 and RN 1, so this answers it; the two records
    // encoded below take 2 and 3.
    QByteArray in = EgtsDecoder::Response(1, {1});
    // Half an answer waits for the rest.
    QByteArray half = in.left(10);
    RelayAnswers none;
    proto.parse(half, none);
    QVERIFY(!none.handshakeDone && none.problem.isEmpty() && half.size() == 10);

    RelayAnswers opened;
    proto.parse(in, opened);
    QVERIFY(opened.handshakeDone);
    QVERIFY(in.isEmpty());

    quint32 k1 = 0, k2 = 0;
    proto.encode(rec(0, 0, 0, 0), k1);
    proto.encode(rec(0, 0, 0, 0), k2);
    QByteArray two = EgtsDecoder::Response(2, {2}) + EgtsDecoder::Response(3, {3});
    RelayAnswers got;
    proto.parse(two, got);
    QCOMPARE(got.keys, (QVector<quint32>{k1, k2}));

    QByteArray broken = EgtsDecoder::Response(4, {4});
    // Byte 10 closes the 11-byte header and holds its check sum, so one flipped bit makes the
    // packet damaged rather than incomplete.
    broken[10] = char(broken[10] ^ 1);
    RelayAnswers bad;
    proto.parse(broken, bad);
    QVERIFY(!bad.problem.isEmpty());

    // Responses before a damaged packet are taken with it; the damaged packet stays.
    quint32 k3 = 0;
    proto.encode(rec(0, 0, 0, 0), k3);
    // This relies on the parse above having left the damaged packet in its buffer. The record just
    // encoded has PID 4 and RN 4, which the sound response in front confirms.
    QByteArray mixed = EgtsDecoder::Response(4, {4}) + broken;
    RelayAnswers partly;
    proto.parse(mixed, partly);
    QVERIFY(!partly.problem.isEmpty());
    QCOMPARE(partly.keys, (QVector<quint32>{k3}));
    QCOMPARE(mixed, broken);
}

// The numbers wrap: 65,536 packets after the opening a record takes the opening's (PID, RN), and
// its confirmation is the record's, not a second acceptance of the opening.
void TestEgtsPacket::openingNumbersComeRound()
{
    egtsrelay::Protocol proto;
    QByteArray in = EgtsDecoder::Response(1, {1});
    QCOMPARE(proto.handshake().mid(7, 2).toHex(), QByteArray("0100"));
    RelayAnswers opened;
    proto.parse(in, opened);
    QVERIFY(opened.handshakeDone);
    quint32 key = 0;
    // The opening took 1, so the last of these records gets (1 + 65536) mod 65536 = 1 again, in
    // both numbers.
    for (int i = 0; i < 65536; ++i)
        proto.encode(rec(0, 0, 0, 0), key);
    QCOMPARE(key, quint32(1) << 16 | 1);
    in = EgtsDecoder::Response(1, {1});
    RelayAnswers got;
    proto.parse(in, got);
    QVERIFY(!got.handshakeDone);
    QVERIFY2(got.problem.isEmpty(), qPrintable(got.problem));
    QCOMPARE(got.keys, (QVector<quint32>{key}));

    // A connection opened anew waits for its own opening's answer again.
    QByteArray opening = proto.handshake();
    // The numbers are read from the packet itself because the counters run on across connections
    // instead of starting at 1 again.
    const quint16 pid = quint16(uchar(opening[7]) | uchar(opening[8]) << 8);
    const quint16 rn = quint16(uchar(opening[13]) | uchar(opening[14]) << 8);
    in = EgtsDecoder::Response(pid, {rn});
    RelayAnswers again;
    proto.parse(in, again);
    QVERIFY(again.handshakeDone);
    QVERIFY(again.keys.isEmpty());
}

QTEST_MAIN(TestEgtsPacket)
#include "tst_egtspacket.moc"
