// TransNavigation frames of the relay byte for byte (41-byte login, 67-byte record), the status
// bits, the sequence numbers and the reading of our own receiver's answers.

#include "receivers/TransNavigationInlet/transnavigationdecoder.h"
#include "receivers/TransNavigationInlet/transnavigationframe.h"
#include "servers/TransNavigationRelay/tnpacket.h"

#include <QtTest>

namespace {

// 70000 does not fit the 16 bits that the frame has for sens_3, so the tests see the cut: 70000 -
// 65536 = 4464.
RecordMessage rec(int x, int y, qint8 kind, QList<Sensor> sensors)
{
    RecordMessage m;
    m.record.time_unix = 1600000000;
    m.record.sens_1 = x;
    m.record.sens_2 = y;
    m.record.sens_3 = 70000;
    m.record.sens_4 = 359;
    m.record.sensors = sensors;
    m.kind = kind;
    return m;
}

QByteArray u32(quint32 v)
{
    QByteArray b;
    tnframe::appendU32(b, v);
    return b;
}

} // namespace

// Lets QTest carry a whole RecordMessage in a data column.
Q_DECLARE_METATYPE(RecordMessage)

class TestTnPacket : public QObject
{
    Q_OBJECT
private slots:
    void loginFrame();
    void recordFrame();
    void status_data();
    void status();
    void sequenceWraps();
    void answers();
};

void TestTnPacket::loginFrame()
{
    tnrelay::Protocol p;
    for (int i = 0; i < 16; ++i)
        p.login[i] = char(i);
    const QByteArray f = p.handshake();
    // 41 bytes are a 12-byte frame header, a 12-byte package header, the 16 login bytes and the
    // check byte. The package length 1c is 28, which is 12 + 16.
    QCOMPARE(f.toHex(), QByteArray("7e7e290000000000000000001c0000000000000001000000000102030405060708090a0b0c0d0e0f34"));
    // The last byte is the XOR of all bytes before it, so the XOR over the whole frame comes to 0.
    QCOMPARE(tnframe::xorOf(f.constData(), f.size()), quint8(0));
    // The live view never shows the login identifier.
    QCOMPARE(p.shownOpening(f).mid(24, 16), QByteArray(16, '*'));
    // The login used number 0, so the first record gets 1.
    QCOMPARE(p.sequenceNumber, 1u);
}

void TestTnPacket::recordFrame()
{
    tnrelay::Identity id;
    id.deviceNumber = 1234;
    // Sets every status bit the relay knows, which gives the byte ee: 80 + 40 + 20 + 08 + 04 + 02.
    // The random value 10 becomes 10 % 7 + 3 = 6, and -3.9 is cut towards zero to -3, seen as
    // fdffffff.
    const RecordMessage m = rec(733000000, -550000000, 'a',
                                {Sensor(255, 13, 1), Sensor(255, 76, 2), Sensor(255, 145, 1), Sensor(255, 20, -3.9f)});
    const QByteArray f = tnframe::frame(tnrelay::package(tnrelay::navigationBody(m, id, 1700000000, 10), 7, 2));
    QCOMPARE(f.size(), 67);
    QCOMPARE(f.toHex(), QByteArray("7e7e43000000000000000000360000000700000002000000d2040000b70200f1536500105e5fee80aa37df"
                                   "40b1b02b70116701000006fdffffff000000000000000080"));
}

void TestTnPacket::status_data()
{
    // The random count depends on the status: with bit 0x80 it is value % 7 + 3, so 13 gives 9;
    // without it the count is value % 3, so 10 gives 1 and 5 gives 2.
    QTest::addColumn<RecordMessage>("message");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("randomValue");
    QTest::addColumn<int>("randomCount");
    QTest::addColumn<qint32>("sensor20");
    QTest::newRow("nothing") << rec(0, 0, 'r', {}) << 0x00 << 10 << 1 << 0;
    QTest::newRow("position, kind z") << rec(1, -1, 'z', {}) << 0x60 << 5 << 2 << 0;
    QTest::newRow("valid: 3 to 9") << rec(0, 0, 'r', {Sensor(255, 13, 0.5f)}) << 0x80 << 13 << 9 << 0;
    // A later sensor of the same type overwrites the earlier one, here 1 by 0, so the bit stays
    // clear.
    QTest::newRow("last of two decides") << rec(0, 0, 'r', {Sensor(255, 145, 1), Sensor(255, 145, 0)}) << 0x00 << 0 << 0 << 0;
    QTest::newRow("not a number counts as set") << rec(0, 0, 'r', {Sensor(255, 76, qQNaN())}) << 0x04 << 0 << 0 << 0;
    QTest::newRow("sensor 20 truncated") << rec(0, 0, 'r', {Sensor(255, 20, 12.7f)}) << 0x00 << 0 << 0 << 12;
}

void TestTnPacket::status()
{
    QFETCH(RecordMessage, message);
    QFETCH(int, status);
    QFETCH(int, randomValue);
    QFETCH(int, randomCount);
    QFETCH(qint32, sensor20);
    const QByteArray b = tnrelay::navigationBody(message, tnrelay::Identity(), 0, randomValue);
    // Offsets in the 42-byte body: the status follows 4 + 2 + 4 + 4 = 14 bytes, sens_3 starts at
    // 23 after the two coordinates, the random count is at 29 and sensor 20 at 30.
    QCOMPARE(b.size(), 42);
    QCOMPARE(int(uchar(b[14])), status);
    QCOMPARE(int(uchar(b[29])), randomCount);
    QCOMPARE(qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(b.constData() + 30)), sensor20);
    QCOMPARE(qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(b.constData() + 23)), quint16(4464));
}

void TestTnPacket::sequenceWraps()
{
    tnrelay::Protocol p;
    // The largest 32-bit number is still handed out as a key; the next record wraps to 0 without
    // an error.
    p.sequenceNumber = 4294967295u;
    quint32 key = 1;
    const QByteArray a = p.encode(rec(0, 0, 'r', {}), key);
    QCOMPARE(key, 4294967295u);
    QCOMPARE(a.size(), 67);
    p.encode(rec(0, 0, 'r', {}), key);
    QCOMPARE(key, 0u);
}

void TestTnPacket::answers()
{
    tnrelay::Protocol p;
    // Takes number 0, so the two records below get the keys 1 and 2 and the login answer has to
    // name 0.
    p.handshake(); // number 0
    quint32 k1 = 0, k2 = 0;
    p.encode(rec(0, 0, 'r', {}), k1);
    p.encode(rec(0, 0, 'r', {}), k2);
    // As the receiver answers: a login block of type 101, record blocks listed in a type-0 block.
    QByteArray loginAnswer = u32(0) + QByteArray("\x65\x00\x00\x00\x00", 5);
    // After the block number come two bytes of type 0 and two filler bytes, then the list of
    // confirmed numbers.
    QByteArray recordAnswer = u32(k1) + QByteArray(4, '\0') + u32(k1) + u32(k2);
    QByteArray in = TransNavigationDecoder::answerFrame(loginAnswer) + TransNavigationDecoder::answerFrame(recordAnswer);
    // 20 bytes end before the block's type field, so parse() must report nothing and leave the
    // buffer as it is for the rest to arrive.
    QByteArray part = in.left(20);
    RelayAnswers none;
    p.parse(part, none);
    QVERIFY(!none.handshakeDone && part.size() == 20);
    RelayAnswers out;
    p.parse(in, out);
    QVERIFY(out.handshakeDone);
    QCOMPARE(out.keys, (QVector<quint32>{k1, k2}));
    QVERIFY(in.isEmpty());
    QByteArray bad = TransNavigationDecoder::answerFrame(recordAnswer);
    // Flips one bit of the check byte; the frame keeps a valid marker and length, so it is the XOR
    // comparison that has to catch it.
    bad[bad.size() - 1] = char(bad[bad.size() - 1] ^ 1);
    RelayAnswers broken;
    p.parse(bad, broken);
    QVERIFY(!broken.problem.isEmpty());
    // Confirmations before a damaged frame are taken with it; the damaged frame stays.
    QByteArray mixed = TransNavigationDecoder::answerFrame(recordAnswer) + bad;
    RelayAnswers partly;
    p.parse(mixed, partly);
    QVERIFY(!partly.problem.isEmpty());
    QCOMPARE(partly.keys, (QVector<quint32>{k1, k2}));
    // The good frame was taken out of the buffer, the damaged one was not.
    QCOMPARE(mixed, bad);
}

QTEST_MAIN(TestTnPacket)
#include "tst_tnpacket.moc"
