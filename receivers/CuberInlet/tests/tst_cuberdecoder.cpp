// The Cuber decoder fed bytes directly: registrations, data records and other messages written out
// from the format's tables, with the records and the replies (checksums included) expected byte for
// byte, and every record through the shared record checker.

#include "receivers/CuberInlet/cuberdecoder.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QDateTime>
#include <QtTest>

namespace {

const quint32 Now = quint32(utc(2024, 5, 1, 12, 20, 0));

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A registration of 40 bytes (type 0x28) with the device number in bytes 12..19.
QByteArray registrationMessage(const char* number)
{
    return hex("af ff 28 01 02 03 04 05 06 07 08 09") + hex(number) + QByteArray(20, '\0');
}

// A data record of 36 bytes (type 0x24), every field as packed decimal text.
struct Rec
{
    const char* b3 = "00";
    const char* b45 = "1234";
    const char* date = "150621";
    const char* time = "102030";
    const char* valid = "01";
    const char* lat = "55453000";
    const char* lon = "0037361500";
    const char* speed = "0123";
    const char* course = "2705";

    QByteArray bytes() const
    {
        QByteArray r = hex("af ff 24") + hex(b3) + hex(b45) + hex(date) + hex(time) + hex(valid) + hex(lat) + hex(lon)
            + hex("00") + hex(speed) + hex(course) + QByteArray(9, '\0');
        return r;
    }
};

QString describe(const RecordMessage& m)
{
    const MobData& r = m.record;
    QStringList s;
    for (const Sensor& x : r.sensors)
        s << QStringLiteral("%1=%2/%3").arg(x.type).arg(double(x.value)).arg(x.status);
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 | %8")
        .arg(QChar(m.kind))
        .arg(r.id)
        .arg(r.sens_1)
        .arg(r.sens_2)
        .arg(r.sens_3)
        .arg(r.sens_4)
        .arg(r.time_unix)
        .arg(s.join(' '));
}

QString rec(char kind, int id, int x, int y, int speed, int course, int time, const QString& sensors)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 | %8")
        .arg(QChar(kind))
        .arg(id)
        .arg(x)
        .arg(y)
        .arg(speed)
        .arg(course)
        .arg(time)
        .arg(sensors);
}

const int T = utc(2021, 6, 15, 10, 20, 30); // 1,623,752,430

struct Fixture
{
    CuberTable table;
    CuberDecoder decoder{table};
    ConnectionState conn;
    DecodeEnv env;

    Fixture()
    {
        add(7, 20473196);
        add(8, 4294967296ull + 20473196ull); // differs from device 7 only above 32 bits
        add(9, 9999999999999999ull);
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
    }

    void add(int id, quint64 number)
    {
        CuberObj o;
        o.objectId = id;
        o.modem = QByteArray::number(number);
        o.lastState.id = id;
        o.lastState.sens_1 = 1;
        o.lastState.time_unix = 5;
        table.insert(number, o);
    }

    DecodeOutput feed(const QList<QByteArray>& reads)
    {
        return feedReads(decoder, conn, env, reads);
    }
};

QStringList records(const DecodeOutput& out)
{
    QStringList got;
    for (const OutRecord& r : out.records)
        got << describe(r.message);
    return got;
}

void checkAll(const DecodeOutput& out)
{
    for (const OutRecord& r : out.records)
        CHECK_RECORD(r.message, RecordExpect{r.message.kind, 0, Now, 946684800, r.device->objectId});
}

const QByteArray Reply = hex("af ff 09 05 00 00 00 b8 fa");
const char* Dev7 = "00 00 00 00 20 47 31 96";

} // namespace

class TestCuberDecoder : public QObject
{
    Q_OBJECT

private slots:
    void checksum_data();
    void checksum();
    void deviceNumbers();
    void registration();
    void registrationOfUnknownDevice();
    void messages_data();
    void messages();
    void recordFields_data();
    void recordFields();
    void storedRecordsShareTheCount();
    void splitMessages();
    void secondRegistrationOnOneConnection();
    void displayAndLog();
};

void TestCuberDecoder::checksum_data()
{
    QTest::addColumn<QByteArray>("echo");
    QTest::addColumn<int>("crc");
    QTest::newRow("05 00 00") << hex("05 00 00") << 0xB8;
    QTest::newRow("00 00 00") << hex("00 00 00") << 0x90;
    QTest::newRow("00 00 01") << hex("00 00 01") << 0x92;
    QTest::newRow("00 12 34") << hex("00 12 34") << 0x41;
    QTest::newRow("80 00 01") << hex("80 00 01") << 0x96;
    QTest::newRow("80 12 34") << hex("80 12 34") << 0x45;
    QTest::newRow("01 02 03") << hex("01 02 03") << 0xA6;
}

void TestCuberDecoder::checksum()
{
    QFETCH(QByteArray, echo);
    QFETCH(int, crc);
    const QByteArray head = hex("af ff 09") + echo + hex("00");
    QCOMPARE(int(CuberDecoder::calc_crc(head)), crc);
    const QByteArray message = hex("af ff 0e") + echo;
    QCOMPARE(CuberDecoder::acknowledgement(message.constData()), head + QByteArray(1, char(crc)) + hex("fa"));
}

void TestCuberDecoder::deviceNumbers()
{
    QCOMPARE(CuberDecoder::DecToInt(hex(Dev7)), quint64(20473196));
    QCOMPARE(CuberDecoder::DecToInt(hex("99 99 99 99 99 99 99 99")), quint64(9999999999999999ull));
    // Sixteen digits do not wrap: this number is not device 7's.
    QCOMPARE(CuberDecoder::DecToInt(hex("00 00 00 43 15 44 04 92")), quint64(4315440492ull));
    QCOMPARE(CuberDecoder::DecToInt(hex("0a")), quint64(10)); // a nibble above 9 enters with its value
    QCOMPARE(CuberDecoder::DecToInt(QByteArray()), quint64(0));
}

void TestCuberDecoder::registration()
{
    Fixture f;
    const DecodeOutput out = f.feed({registrationMessage(Dev7)});
    QCOMPARE(out.answers, QVector<QByteArray>{Reply});
    QVERIFY(out.records.isEmpty());
    QCOMPARE(out.binds.size(), 1);
    QCOMPARE(out.binds.at(0).device->objectId, 7);
    QVERIFY(out.binds.at(0).exclusive);
    QCOMPARE(f.table.find(20473196)->packetCount, 1u);

    // Device 8 differs from device 7 only beyond 32 bits and is a device of its own.
    Fixture g;
    const DecodeOutput eight = g.feed({registrationMessage("00 00 00 43 15 44 04 92")});
    QCOMPARE(eight.binds.at(0).device->objectId, 8);
    Fixture h;
    QCOMPARE(h.feed({registrationMessage("99 99 99 99 99 99 99 99")}).binds.at(0).device->objectId, 9);
}

void TestCuberDecoder::registrationOfUnknownDevice()
{
    Fixture f;
    const DecodeOutput out = f.feed({registrationMessage("00 00 00 00 11 11 11 11"), Rec().bytes(), hex("af ff 0e 01 02 03") + QByteArray(8, '\0')});
    QVERIFY(out.answers.isEmpty());
    QVERIFY(out.records.isEmpty());
    QVERIFY(out.binds.isEmpty());
    QCOMPARE(f.table.find(20473196)->packetCount, 0u);
    // Device number 0 is no device.
    Fixture g;
    QVERIFY(g.feed({registrationMessage("00 00 00 00 00 00 00 00")}).binds.isEmpty());
}

void TestCuberDecoder::messages_data()
{
    QTest::addColumn<QList<QByteArray>>("reads"); // after the registration of device 7
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QStringList>("expected");

    const QString s = QStringLiteral("-1=1/0 54=1/0 13=1/0");
    Rec live;
    QTest::newRow("type 0x0E: acknowledged")
        << QList<QByteArray>{hex("af ff 0e 01 02 03") + QByteArray(8, '\0')}
        << QList<QByteArray>{hex("af ff 09 01 02 03 00 a6 fa")} << QStringList{};
    QTest::newRow("live record 00 12 34: acknowledged, one live record")
        << QList<QByteArray>{live.bytes()} << QList<QByteArray>{hex("af ff 09 00 12 34 00 41 fa")}
        << QStringList{rec('r', 7, 376025000, 557550000, 12, 270, T, s)};
    Rec st;
    st.b3 = "80";
    QByteArray two = st.bytes();
    Rec st2 = st;
    st2.b45 = "0001";
    two += st2.bytes();
    QTest::newRow("stored chunk of 80 bytes: two records, two acknowledgements; the tail waits")
        << QList<QByteArray>{two + st.bytes().left(8)}
        << QList<QByteArray>{hex("af ff 09 80 12 34 00 45 fa"), hex("af ff 09 80 00 01 00 96 fa")}
        << QStringList{rec('a', 7, 376025000, 557550000, 12, 270, T, s), rec('a', 7, 376025000, 557550000, 12, 270, T, s)};
    QTest::newRow("stored chunk of 30 bytes: nothing until the record is whole")
        << QList<QByteArray>{st.bytes().left(30)} << QList<QByteArray>{} << QStringList{};
    QTest::newRow("stored record in two reads: one record, one acknowledgement")
        << QList<QByteArray>{st.bytes().left(30), st.bytes().mid(30)}
        << QList<QByteArray>{hex("af ff 09 80 12 34 00 45 fa")}
        << QStringList{rec('a', 7, 376025000, 557550000, 12, 270, T, QStringLiteral("-1=1/0 54=1/0 13=1/0"))};
    Rec other;
    other.b3 = "01";
    QTest::newRow("data with byte 3 = 0x01: no record, acknowledged")
        << QList<QByteArray>{other.bytes()} << QList<QByteArray>{hex("af ff 09 01 12 34 00 49 fa")} << QStringList{};
    QTest::newRow("a short live chunk is not read past its end")
        << QList<QByteArray>{live.bytes().left(20)} << QList<QByteArray>{} << QStringList{};
    QTest::newRow("chunk beginning FF AF: nothing")
        << QList<QByteArray>{hex("ff af 24 00") + QByteArray(32, '\0')} << QList<QByteArray>{} << QStringList{};
    QTest::newRow("length below six: markers skipped, the next message read")
        << QList<QByteArray>{hex("af ff 03") + hex("af ff 0e 01 02 03") + QByteArray(8, '\0')}
        << QList<QByteArray>{hex("af ff 09 01 02 03 00 a6 fa")} << QStringList{};
    Rec badDate = live;
    badDate.date = "320621";
    QTest::newRow("live record with an impossible date: receipt time")
        << QList<QByteArray>{badDate.bytes()} << QList<QByteArray>{hex("af ff 09 00 12 34 00 41 fa")}
        << QStringList{rec('r', 7, 376025000, 557550000, 12, 270, int(Now), s)};
    Rec badStored = st;
    badStored.time = "25a000";
    QTest::newRow("stored record with an impossible time: dropped, acknowledged")
        << QList<QByteArray>{badStored.bytes()} << QList<QByteArray>{hex("af ff 09 80 12 34 00 45 fa")} << QStringList{};
    Rec ahead = live;
    ahead.date = "150630";
    QTest::newRow("date ahead of the server clock: now")
        << QList<QByteArray>{ahead.bytes()} << QList<QByteArray>{hex("af ff 09 00 12 34 00 41 fa")}
        << QStringList{rec('r', 7, 376025000, 557550000, 12, 270, int(Now), s)};
}

void TestCuberDecoder::messages()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QStringList, expected);
    Fixture f;
    QCOMPARE(f.feed({registrationMessage(Dev7)}).answers, QVector<QByteArray>{Reply});
    const DecodeOutput out = f.feed(reads);
    QCOMPARE(QList<QByteArray>(out.answers.begin(), out.answers.end()), answers);
    QCOMPARE(records(out), expected);
    checkAll(out);
    for (const OutRecord& r : out.records)
        QVERIFY(r.message.packet.isEmpty());
}

void TestCuberDecoder::recordFields_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("expected");
    const QString s = QStringLiteral("-1=0/0 54=1/0 13=1/0");
    Rec base;
    QTest::newRow("worked record") << base.bytes() << rec('r', 7, 376025000, 557550000, 12, 270, T, s);
    Rec invalid = base;
    invalid.valid = "00";
    QTest::newRow("position not valid: decoded all the same, 13 = 0/15")
        << invalid.bytes() << rec('r', 7, 376025000, 557550000, 12, 270, T, QStringLiteral("-1=0/0 54=1/0 13=0/15"));
    Rec fast = base;
    fast.speed = "5aa5";
    QTest::newRow("speed bytes 5A A5 read as 50 and 05") << fast.bytes() << rec('r', 7, 376025000, 557550000, 500, 270, T, s);
    Rec east = base;
    east.lon = "0137361500";
    QTest::newRow("longitude 137 degrees: byte 17 holds the hundreds")
        << east.bytes() << rec('r', 7, 1376025000, 557550000, 12, 270, T, s);
    Rec nowhere = base;
    nowhere.lat = "95000000";
    QTest::newRow("latitude 95 degrees: no position")
        << nowhere.bytes() << rec('r', 7, 0, 0, 12, 270, T, QStringLiteral("-1=0/0 54=1/0 13=0/15"));
}

void TestCuberDecoder::recordFields()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, expected);
    // The record alone, decoded as the device's record with packet count 0.
    MobData m;
    m.id = 7;
    CuberDecoder::ParseM2M(&m, record.constData(), 0);
    RecordMessage msg;
    msg.record = m;
    QCOMPARE(describe(msg), expected);
    CHECK_RECORD(msg, RecordExpect{'r', 0, Now, 946684800, 7});
}

void TestCuberDecoder::storedRecordsShareTheCount()
{
    Fixture f;
    f.feed({registrationMessage(Dev7)});
    Rec st;
    st.b3 = "80";
    const DecodeOutput out = f.feed({st.bytes() + st.bytes() + st.bytes()});
    QCOMPARE(out.records.size(), 3);
    checkAll(out);
    for (const OutRecord& r : out.records) {
        QCOMPARE(r.message.kind, qint8('a'));
        QCOMPARE(r.message.record.sensors.at(0), Sensor(255, -1, 1.0f, 0));
    }
    QCOMPARE(out.answers.size(), 3);
    CuberObj* dev = f.table.find(20473196);
    QCOMPARE(dev->packetCount, 2u);
    // The last state is the one loaded: this receiver does not change it.
    QCOMPARE(dev->lastState.time_unix, 5);
    QCOMPARE(dev->lastState.sens_1, 1);
    // Registration and type 0x0E count too.
    f.feed({hex("af ff 0e 01 02 03") + QByteArray(8, '\0')});
    QCOMPARE(dev->packetCount, 3u);
}

void TestCuberDecoder::splitMessages()
{
    Rec live;
    Rec st;
    st.b3 = "80";
    const QByteArray stream = registrationMessage(Dev7) + live.bytes() + st.bytes() + hex("af ff 0e 01 02 03") + QByteArray(8, '\0');
    for (int cut = 0; cut <= stream.size(); ++cut) {
        Fixture f;
        const DecodeOutput out = f.feed({stream.left(cut), stream.mid(cut)});
        QCOMPARE(out.answers.size(), 4);
        QCOMPARE(out.answers.at(0), Reply);
        QCOMPARE(out.records.size(), 2);
        QVERIFY(f.conn.buffer.isEmpty());
    }
}

void TestCuberDecoder::secondRegistrationOnOneConnection()
{
    // One connection, one device: a second registration moves the connection to that device.
    Fixture f;
    const DecodeOutput out = f.feed({registrationMessage(Dev7) + registrationMessage("99 99 99 99 99 99 99 99") + Rec().bytes()});
    QCOMPARE(out.records.size(), 1);
    QCOMPARE(out.records.at(0).device->objectId, 9);
    for (const OutBind& b : out.binds)
        QVERIFY(b.exclusive);
    QCOMPARE(f.conn.device->objectId, 9);
}

void TestCuberDecoder::displayAndLog()
{
    Fixture f;
    f.env.inputData = true;
    f.env.logLevel = 2;
    f.feed({registrationMessage(Dev7)});
    Rec st;
    st.b3 = "80";
    const QByteArray chunk = st.bytes() + st.bytes();
    const DecodeOutput out = f.feed({chunk});
    QCOMPARE(out.display.size(), 1); // once per read
    QCOMPARE(out.display.at(0).text, QStringLiteral("Received data from 10.1.2.3:5555"));
    QCOMPARE(out.display.at(0).bytes, chunk);
    QVERIFY(out.log.contains(QStringLiteral("Received data from 10.1.2.3:5555")));
    // Other messages are not shown.
    QVERIFY(f.feed({hex("af ff 0e 01 02 03") + QByteArray(8, '\0')}).display.isEmpty());
}

QTEST_GUILESS_MAIN(TestCuberDecoder)
#include "tst_cuberdecoder.moc"
