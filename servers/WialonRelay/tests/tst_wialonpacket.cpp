// The Wialon retranslator packet of a record, byte for byte, and the reading of confirmations.

#include "servers/WialonRelay/wialonpacket.h"

#include <QtTest>

// The expected bytes are written out in hex and not built with the packet helpers, so a change in
// byte order, block size or block order shows as a failed comparison.
class TestWialonPacket : public QObject
{
    Q_OBJECT
private slots:
    void packet_data();
    void packet();
    void confirmations();
};

void TestWialonPacket::packet_data()
{
    QTest::addColumn<QByteArray>("identifier");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("course");
    QTest::addColumn<QList<Sensor>>("sensors");
    QTest::addColumn<QByteArray>("hex");

    // The 88-byte packet of an object without sensors: size 84, flags 3, altitude 0,
    // satellites 4, "pwr_ext" 0.
    QTest::newRow("no sensors") << QByteArray("000042") << 733000000 << 550000000 << 60 << 270 << QList<Sensor>()
                                << QByteArray("54000000303030303432005f5e1000000000030bbb000000270102706f73696e666f0033333333"
                                              "335352400000000000804b400000000000000000003c010e040bbb0000001200047077725f65"
                                              "7874000000000000000000");
    // South-west, alarm, altitude, satellites truncated, power, two "in1" in list order (-1.5
    // gives -1), fuel level 1 with a status byte skipped, fuel level 2 taken.
    QTest::newRow("sensors, south-west")
        << QByteArray("77") << -733000000 << -550000000 << 5 << 359
        << QList<Sensor>{Sensor(255, 5, 150.5f), Sensor(255, 15, 1),  Sensor(255, 21, 7.9f),     Sensor(255, 65, 12.5f),
                         Sensor(255, 145, -1.5f), Sensor(255, 145, 1.2f), Sensor(255, 150, 5, 15), Sensor(255, 151, 300)}
        << QByteArray("8d0000003737005f5e1000000000130bbb000000270102706f73696e666f0033333333335352c00000000000804bc00000"
                      "000000d0624000050167070bbb0000001200047077725f6578740000000000000029400bbb0000000a0003696e3100ffff"
                      "ffff0bbb0000000a0003696e3100000000010bbb00000017000372733438356675656c5f6c6576656c32000000012c");
}

// Builds the record from the row's columns. x and y are degrees times 10,000,000, so 733000000
// goes out as the double 73.3. The identifier is passed beside the record, not in it.
void TestWialonPacket::packet()
{
    QFETCH(QByteArray, identifier);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, speed);
    QFETCH(int, course);
    QFETCH(QList<Sensor>, sensors);
    QFETCH(QByteArray, hex);
    MobData r;
    r.time_unix = 1600000000;
    r.sens_1 = x;
    r.sens_2 = y;
    r.sens_3 = speed;
    r.sens_4 = course;
    r.sensors = sensors;
    QCOMPARE(wialonrelay::packet(r, identifier).toHex(), hex);
}

void TestWialonPacket::confirmations()
{
    wialonrelay::Protocol p;
    // The length is given because the text holds a zero byte, at which the plain constructor would
    // stop after two confirmations.
    QByteArray answers("\x11\x11\x00\x11", 4);
    RelayAnswers out;
    p.parse(answers, out);
    // The zero byte among the answers is passed over without being counted, and the buffer is
    // still emptied.
    QCOMPARE(out.inOrder, 3);
    QVERIFY(answers.isEmpty());
    RecordMessage m;
    m.record.time_unix = 1600000000;
    m.packet = "000042";
    quint32 key = 7;
    // The identifier reaches the packet through m.packet. The 88 bytes are 4 of size field, 7 of
    // identifier with its zero, 8 of time and flags, 45 of position block and 24 of power block.
    QCOMPARE(p.encode(m, key).size(), 88);
}

QTEST_MAIN(TestWialonPacket)
#include "tst_wialonpacket.moc"
