// The Intelli decoder fed bytes directly: 20-field reports and binary identification messages,
// reports cut over several reads and joined in one, unknown devices, with the records and echoes
// expected, and every record through the shared record checker.

#include "receivers/IntelliInlet/intellidecoder.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QtTest>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// 2024-05-01 12:20:00 UTC
const quint32 Now = 1714566000u;
const int LastTime = int(Now) - 3600;
const int LastX = 300000000;
const int LastY = 500000000;

// A report: device, X, Y, speed, course, time, counter; the other fields filled in.
QByteArray report(const QByteArray& device, const QByteArray& x, const QByteArray& y, const QByteArray& speed,
                  const QByteArray& course, const QByteArray& time, const QByteArray& counter,
                  const QByteArray& end = "\r\n")
{
    return device + ",A," + x + ',' + y + ',' + speed + ',' + course + ",0,1,2,3,4,5,6," + time + ',' + counter
        + ",7,8,9,10,11" + end;
}

const QByteArray R1 = report("42", "37.6173", "55.7558", "60", "270", "20240501121900", "12999");
// 12:19:00 on 2024-05-01, UTC
const int T1 = 1714565940;

QString sensorsText(const QList<Sensor>& sensors)
{
    QStringList parts;
    for (const Sensor& s : sensors)
        parts << QStringLiteral("%1=%2/%3").arg(s.type).arg(QString::number(double(s.value), 'g', 10)).arg(int(quint8(s.status)));
    return parts.join(QLatin1Char(' '));
}

QString describe(const RecordMessage& m)
{
    const MobData& r = m.record;
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 | %8")
        .arg(QChar(m.kind))
        .arg(r.id)
        .arg(r.sens_1)
        .arg(r.sens_2)
        .arg(r.sens_3)
        .arg(r.sens_4)
        .arg(r.time_unix)
        .arg(sensorsText(r.sensors));
}

QString rec(int id, int x, int y, int speed, int course, int time, const QString& sensors)
{
    return QStringLiteral("r %1 %2 %3 %4 %5 %6 | %7").arg(id).arg(x).arg(y).arg(speed).arg(course).arg(time).arg(sensors);
}

const QString Record1 = rec(7, 376172981, 557557983, 60, 270, T1, QStringLiteral("13=1/0 20=12/0 54=1/0 49=0/0 -1=0/0"));

struct Fixture
{
    IntelliTable table;
    IntelliDecoder decoder{table};
    ConnectionState conn;
    DecodeEnv env;

    Fixture()
    {
        add("42", 7);
        add("00043", 8); // never matches a report: reports are normalised to "43"
        add("0", 9);     // nor does device number 0
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
    }

    void add(const QByteArray& modem, int id)
    {
        IntelliObj d;
        d.objectId = id;
        d.modem = modem;
        d.lastState.id = id;
        d.lastState.sens_1 = LastX;
        d.lastState.sens_2 = LastY;
        d.lastState.sens_3 = 7;
        d.lastState.sens_4 = 45;
        d.lastState.time_unix = LastTime;
        table.insert(modem, d);
    }

    DecodeOutput feed(const QList<QByteArray>& reads)
    {
        return feedReads(decoder, conn, env, reads);
    }
};

} // namespace

class TestIntelliDecoder : public QObject
{
    Q_OBJECT

private slots:
    void messages_data();
    void messages();
    void countAndLastState();
    void liveView();
    void deviceKey_data();
    void deviceKey();
};

void TestIntelliDecoder::messages_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<int>("bound");
    QTest::addColumn<int>("pending");
    QTest::addColumn<int>("warnings");

    const QString tail = QStringLiteral("20=12/0 54=1/0 49=0/0 -1=0/0");
    QTest::newRow("report") << QList<QByteArray>{R1} << QStringList{Record1} << QList<QByteArray>{} << 7 << 0 << 0;
    QTest::newRow("report without a line end")
        << QList<QByteArray>{report("42", "37.6173", "55.7558", "60", "270", "20240501121900", "12999", "")}
        << QStringList{Record1} << QList<QByteArray>{} << 7 << 0 << 0;
    QTest::newRow("report in three reads") << QList<QByteArray>{R1.left(5), R1.mid(5, 30), R1.mid(35)}
                                           << QStringList{Record1} << QList<QByteArray>{} << 7 << 0 << 0;
    QTest::newRow("report cut in its last field")
        << QList<QByteArray>{R1.left(R1.size() - 4), R1.right(4)} << QStringList{Record1} << QList<QByteArray>{} << 7 << 0
        << 0;
    QTest::newRow("report cut before its last field waits") << QList<QByteArray>{R1.left(60)} << QStringList{}
                                                            << QList<QByteArray>{} << 0 << 60 << 0;
    QTest::newRow("two reports in one read")
        << QList<QByteArray>{R1 + report("42", "37.5", "55.75", "0", "0", "20240501121930", "1000")}
        << QStringList{Record1, rec(7, 375000000, 557500000, 0, 0, T1 + 30, QStringLiteral("13=1/0 20=1/0 54=1/0 49=0/0 -1=1/0"))}
        << QList<QByteArray>{} << 7 << 0 << 0;
    QTest::newRow("leading zeros of the device number")
        << QList<QByteArray>{report("00042", "37.6173", "55.7558", "60", "270", "20240501121900", "12999")}
        << QStringList{Record1} << QList<QByteArray>{} << 7 << 0 << 0;
    QTest::newRow("'modem' 00043 never matches")
        << QList<QByteArray>{report("00043", "1", "1", "0", "0", "20240501121900", "0")} << QStringList{}
        << QList<QByteArray>{} << 0 << 0 << 0;
    QTest::newRow("device number 0 is nobody") << QList<QByteArray>{report("0", "1", "1", "0", "0", "20240501121900", "0")}
                                               << QStringList{} << QList<QByteArray>{} << 0 << 0 << 0;
    QTest::newRow("device number not a number") << QList<QByteArray>{report("x42", "1", "1", "0", "0", "20240501121900", "0")}
                                                << QStringList{} << QList<QByteArray>{} << 0 << 0 << 0;
    QTest::newRow("unknown device") << QList<QByteArray>{report("77", "1", "1", "0", "0", "20240501121900", "0")}
                                    << QStringList{} << QList<QByteArray>{} << 0 << 0 << 0;
    QTest::newRow("21 fields with a line end") << QList<QByteArray>{R1.left(R1.size() - 2) + ",\r\n"} << QStringList{}
                                               << QList<QByteArray>{} << 0 << 0 << 0;
    QTest::newRow("21 fields without a line end") << QList<QByteArray>{R1.left(R1.size() - 2) + ",x"} << QStringList{}
                                                  << QList<QByteArray>{} << 0 << 0 << 1;
    QTest::newRow("negative longitude keeps the last place")
        << QList<QByteArray>{report("42", "-73.5", "40.7", "5", "90", "20240501121900", "0")}
        << QStringList{rec(7, LastX, LastY, 5, 90, T1, QStringLiteral("13=0/1 20=0/0 54=1/0 49=0/0 -1=0/0"))}
        << QList<QByteArray>{} << 7 << 0 << 0;
    QTest::newRow("position not a number keeps the last place")
        << QList<QByteArray>{report("42", "abc", "40.7", "x", "y", "20240501121900", "z")}
        << QStringList{rec(7, LastX, LastY, 0, 0, T1, QStringLiteral("13=0/1 20=0/0 54=1/0 49=0/0 -1=0/0"))}
        << QList<QByteArray>{} << 7 << 0 << 0;
    QTest::newRow("position off the globe keeps the last place")
        << QList<QByteArray>{report("42", "1e30", "40.7", "5", "90", "20240501121900", "0")}
        << QStringList{rec(7, LastX, LastY, 5, 90, T1, QStringLiteral("13=0/1 20=0/0 54=1/0 49=0/0 -1=0/0"))}
        << QList<QByteArray>{} << 7 << 0 << 0;
    QTest::newRow("counter 12345 gives 12")
        << QList<QByteArray>{report("42", "37.5", "55.75", "1", "2", "20240501121900", "12345")}
        << QStringList{rec(7, 375000000, 557500000, 1, 2, T1, QStringLiteral("13=1/0 20=12/0 54=1/0 49=0/0 -1=0/0"))}
        << QList<QByteArray>{} << 7 << 0 << 0;
    QTest::newRow("invalid date takes the receipt time")
        << QList<QByteArray>{report("42", "37.5", "55.75", "1", "2", "20241301121900", "0")}
        << QStringList{rec(7, 375000000, 557500000, 1, 2, int(Now), QStringLiteral("13=1/0 20=0/0 54=1/0 49=0/0 -1=0/0"))}
        << QList<QByteArray>{} << 7 << 0 << 0;
    QTest::newRow("future date is clamped to now")
        << QList<QByteArray>{report("42", "37.5", "55.75", "1", "2", "20240501130000", "0")}
        << QStringList{rec(7, 375000000, 557500000, 1, 2, int(Now), QStringLiteral("13=1/0 20=0/0 54=1/0 49=0/0 -1=0/0"))}
        << QList<QByteArray>{} << 7 << 0 << 0;
    // Binary messages.
    QTest::newRow("binary identification echoed") << QList<QByteArray>{hex("FA F8 00 00 2A 00")} << QStringList{}
                                                  << QList<QByteArray>{hex("FA F8 00 00 2A 00")} << 7 << 0 << 0;
    QTest::newRow("binary with more bytes echoed whole") << QList<QByteArray>{hex("FA F8 01 02 2A 00 03 04 05")}
                                                         << QStringList{} << QList<QByteArray>{hex("FA F8 01 02 2A 00 03 04 05")}
                                                         << 7 << 0 << 0;
    QTest::newRow("binary of an unknown device") << QList<QByteArray>{hex("FA F8 00 00 2B 00")} << QStringList{}
                                                 << QList<QByteArray>{} << 0 << 0 << 0;
    QTest::newRow("binary shorter than 6 bytes waits") << QList<QByteArray>{hex("FA F8 00 00 2A")} << QStringList{}
                                                       << QList<QByteArray>{} << 0 << 5 << 0;
    QTest::newRow("binary in two reads") << QList<QByteArray>{hex("FA F8 00"), hex("00 2A 00")} << QStringList{}
                                         << QList<QByteArray>{hex("FA F8 00 00 2A 00")} << 7 << 0 << 0;
    QTest::newRow("two binary messages in one read") << QList<QByteArray>{hex("FA F8 00 00 2A 00 FA F8 00 00 2A 00")}
                                                     << QStringList{}
                                                     << QList<QByteArray>{hex("FA F8 00 00 2A 00"), hex("FA F8 00 00 2A 00")}
                                                     << 7 << 0 << 0;
    // Found by fuzzing: a marker inside the first six bytes is part of the message.
    QTest::newRow("binary with a marker among its first six bytes") << QList<QByteArray>{hex("FA F8 FA F8 2A 00")}
                                                                    << QStringList{} << QList<QByteArray>{hex("FA F8 FA F8 2A 00")}
                                                                    << 7 << 0 << 0;
    QTest::newRow("binary with a marker among its first six bytes, in pieces")
        << QList<QByteArray>{hex("FA"), hex("F8"), hex("00"), hex("FA"), hex("F8"), hex("00"), hex("00 2A 00 FA F8")}
        << QStringList{} << QList<QByteArray>{} << 0 << 2 << 1;
    // An identification and a report in one read: each is taken, and only the identification
    // goes back to the device.
    QTest::newRow("binary then report in one read") << QList<QByteArray>{hex("FA F8 00 00 2A 00") + R1}
                                                    << QStringList{Record1}
                                                    << QList<QByteArray>{hex("FA F8 00 00 2A 00")} << 7 << 0 << 0;
    QTest::newRow("longer binary then report in one read")
        << QList<QByteArray>{hex("FA F8 01 02 2A 00 03 34 05") + R1} << QStringList{Record1}
        << QList<QByteArray>{hex("FA F8 01 02 2A 00 03 34 05")} << 7 << 0 << 0;
    QTest::newRow("binary then a report cut in its device number")
        << QList<QByteArray>{hex("FA F8 00 00 2A 00") + R1.left(1), R1.mid(1)} << QStringList{Record1}
        << QList<QByteArray>{hex("FA F8 00 00 2A 00")} << 7 << 0 << 0;
    QTest::newRow("binary, report, binary in one read")
        << QList<QByteArray>{hex("FA F8 00 00 2A 00") + R1 + hex("FA F8 00 00 2A 00")} << QStringList{Record1}
        << QList<QByteArray>{hex("FA F8 00 00 2A 00"), hex("FA F8 00 00 2A 00")} << 7 << 0 << 0;
    QTest::newRow("report then binary") << QList<QByteArray>{R1 + hex("FA F8 00 00 2A 00")} << QStringList{Record1}
                                        << QList<QByteArray>{hex("FA F8 00 00 2A 00")} << 7 << 0 << 0;
    QTest::newRow("unfinished text before a binary message is dropped")
        << QList<QByteArray>{QByteArray("42,A,1,2") + hex("FA F8 00 00 2A 00")} << QStringList{}
        << QList<QByteArray>{hex("FA F8 00 00 2A 00")} << 7 << 0 << 1;
    QTest::newRow("empty lines are nothing") << QList<QByteArray>{QByteArray("\r\n\r\n")} << QStringList{}
                                             << QList<QByteArray>{} << 0 << 0 << 0;
}

void TestIntelliDecoder::messages()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(int, bound);
    QFETCH(int, pending);
    QFETCH(int, warnings);

    Fixture f;
    const DecodeOutput out = f.feed(reads);
    QStringList got;
    for (const OutRecord& r : out.records) {
        CHECK_RECORD(r.message, RecordExpect::live(Now));
        got << describe(r.message);
    }
    QCOMPARE(got, records);
    QCOMPARE(QList<QByteArray>(out.answers.begin(), out.answers.end()), answers);
    QCOMPARE(f.conn.device ? f.conn.device->objectId : 0, bound);
    QCOMPARE(f.conn.buffer.size(), pending);
    QCOMPARE(out.warnings.size(), warnings);
}

void TestIntelliDecoder::countAndLastState()
{
    Fixture f;
    const DecodeOutput first = f.feed({R1});
    const DecodeOutput second = f.feed({R1});
    QCOMPARE(first.records.first().message.record.sensors.last(), Sensor(255, -1, 0.0f, 0));
    QCOMPARE(second.records.first().message.record.sensors.last(), Sensor(255, -1, 1.0f, 0));
    const IntelliObj* d = f.table.find("42");
    QCOMPARE(d->recordCount, 2u);
    QCOMPARE(d->lastState.sensors.size(), 4); // the state never holds the count
    QCOMPARE(d->lastState.sens_1, 376172981);
    // The raw packet is the report itself.
    QCOMPARE(first.records.first().message.packet, R1);
    // A binary message binds without counting.
    f.feed({hex("FA F8 00 00 2A 00")});
    QCOMPARE(d->recordCount, 2u);
}

void TestIntelliDecoder::liveView()
{
    Fixture f;
    f.env.inputData = true;
    f.env.logLevel = 2;
    const DecodeOutput out = f.feed({R1});
    QCOMPARE(out.display.size(), 1);
    QCOMPARE(out.display.first().text, QStringLiteral("Received data from 10.1.2.3:5555"));
    QCOMPARE(out.display.first().bytes, R1);
    QCOMPARE(out.log, QStringList{QStringLiteral("Received data from 10.1.2.3:5555")});
}

void TestIntelliDecoder::deviceKey_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("plain") << QByteArray("42") << QByteArray("42");
    QTest::newRow("leading zeros") << QByteArray("00042") << QByteArray("42");
    QTest::newRow("plus sign") << QByteArray("+42") << QByteArray("42");
    QTest::newRow("zero") << QByteArray("000") << QByteArray();
    QTest::newRow("text") << QByteArray("4x2") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestIntelliDecoder::deviceKey()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, key);
    QCOMPARE(IntelliDecoder::deviceKey(field), key);
}

QTEST_GUILESS_MAIN(TestIntelliDecoder)
#include "tst_intellidecoder.moc"
