// The GOS9601 decoder fed bytes directly: every report shape from hand-written packets, with the
// records, answers and actions expected, and every record through the shared record checker.

#include "receivers/Gos9601Inlet/gos9601decoder.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QDataStream>
#include <QDateTime>
#include <QtEndian>
#include <QtTest>

namespace {

const quint32 Now = quint32(utc(2024, 5, 1, 12, 20, 0));
const int LastTime = utc(2024, 5, 1, 11, 0, 0);

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray rate(const QList<QPair<int, int>>& points)
{
    QByteArray out;
    for (const auto& p : points) {
        char b[4];
        qToLittleEndian<quint16>(quint16(p.first), b);
        qToLittleEndian<quint16>(quint16(p.second), b + 2);
        out.append(b, 4);
    }
    return out;
}

// "kind x y speed course time | sensors"
// The state devices start from.
const int LastX = 300000000;
const int LastY = 500000000;
const QString Last = QStringLiteral("%1 %2 7 45 ").arg(LastX).arg(LastY);

// A V1 report with the fields that matter.
QByteArray v1(const QByteArray& device, const QByteArray& time, const QByteArray& valid, const QByteArray& lat,
              const QByteArray& ns, const QByteArray& lon, const QByteArray& ew, const QByteArray& speed,
              const QByteArray& course, const QByteArray& date, const QByteArray& status, const QByteArray& counter)
{
    return "*HQ," + device + ",V1," + time + ',' + valid + ',' + lat + ',' + ns + ',' + lon + ',' + ew + ',' + speed + ','
        + course + ',' + date + ',' + status + ",460," + counter + ",0#";
}

const QByteArray V1a = v1("460021", "121314", "A", "5530.0000", "N", "03730.0000", "E", "010.00", "123", "010524",
                          "00002016", "ab00012345");

// A 48-byte record of device 9070605040 (time 12:13:14 01.05.24, 55 deg 30', 37 deg 30', 10 knots,
// course 123), with the first byte, the flags nibble and bytes 26 to 28 given.
QByteArray binary(char first, uchar flags = 0x02, uchar b26 = 0x10, uchar b27 = 0x00, uchar b28 = 0x02,
                  const char* date = "010524")
{
    QByteArray r(48, '\0');
    r[0] = first;
    const QByteArray head = hex("9070605040 121314") + QByteArray::fromHex(date) + hex("55300000 00 037300");
    r.replace(1, head.size(), head);
    r[20] = char(0x00);
    r[21] = char(0x00 | (flags & 0x0F)); // high nibble: last longitude digit 0
    r[22] = char(0x01);
    r[23] = char(0x01);
    r[24] = char(0x23);
    r[26] = char(b26);
    r[27] = char(b27);
    r[28] = char(b28);
    const QByteArray counter = hex("00012345");
    r.replace(32, 4, counter);
    return r;
}

// An escaped frame of device 9070605040 as it travels: '~', the escaped body, '~'.
// flags: bit 1 valid position, bit 0 live.
QByteArray frameBody(uchar flags, const QByteArray& count = "0014")
{
    QByteArray u(61, '\0');
    u[0] = '~';
    const QByteArray head = hex("9070605040 121314 010524 55300000 037300");
    u.replace(1, head.size(), head);
    u[20] = char(flags & 0x0F);
    u[21] = char(0x01);
    u[22] = char(0x01);
    u[23] = char(0x23);
    for (int i = 24; i < 57; ++i)
        u[i] = char(0x30 + i % 10);
    u.replace(57, 4, count);
    return u; // without the closing '~'
}

QByteArray escape(const QByteArray& body)
{
    QByteArray out;
    for (char c : body) {
        const uchar b = uchar(c);
        if (b == 0x7E || b == 0x1B || b == 0x24 || b == 0x59 || b == 0x50 || b == 0x2A || b == 0x58) {
            out.append(char(0x1B));
            out.append(char(b ^ 0x1B));
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray frame(uchar flags, const QByteArray& count = "0014")
{
    const QByteArray body = frameBody(flags, count);
    QByteArray out = "~" + escape(body.mid(1));
    // Pad inside (before the closing '~') so that the frame as sent is at least 80 bytes.
    while (out.size() < 79)
        out.append('0');
    out.append('~');
    return out;
}

struct Fixture
{
    Gos9601Table table;
    CalibrationTables calibration;
    Gos9601Decoder decoder{table, calibration};
    ConnectionState conn;
    DecodeEnv env;

    Fixture()
    {
        GOS9601Obj text;
        text.objectId = 7;
        text.modem = "460021";
        text.lastState = lastState(7);
        table.insert(text.modem, text);
        GOS9601Obj bin;
        bin.objectId = 9;
        bin.modem = "9070605040";
        bin.lastState = lastState(9);
        table.insert(bin.modem, bin);
        calibration.insert(7, rate({{1000, 10}, {10000, 100}}));
        calibration.insert(9, rate({{100, 10}, {200, 20}, {60000, 600}}));
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
        env.localTime = QTime(9, 5, 7);
        env.inputData = false;
        env.logLevel = 0;
    }

    static MobData lastState(int id)
    {
        MobData m;
        m.id = id;
        m.sens_1 = LastX;
        m.sens_2 = LastY;
        m.sens_3 = 7;
        m.sens_4 = 45;
        m.time_unix = LastTime;
        m.sensors.append(Sensor(255, 99, 1, 0));
        return m;
    }

    DecodeOutput feed(const QList<QByteArray>& reads)
    {
        return feedReads(decoder, conn, env, reads);
    }
};

QString actionText(const OutAction& a)
{
    MobData m;
    QDataStream s(a.data);
    s.setVersion(QDataStream::Qt_4_5);
    s >> m;
    return QStringLiteral("%1/%2 %3 %4 | %5")
        .arg(QString::fromUtf8(a.command), QString::fromUtf8(a.second))
        .arg(m.id)
        .arg(m.time_unix)
        .arg(describeSensors(m.sensors));
}

} // namespace

class TestGos9601Decoder : public QObject
{
    Q_OBJECT

private slots:
    void reports_data();
    void reports();
    void unescapeTable_data();
    void unescapeTable();
    void answersWithoutLiveView();
    void liveViewShowsTrafficAndAnswers();
    void storedRecordWithoutTimeIsDropped();
    void tooMuchWithoutMessageStaysBounded();
};

void TestGos9601Decoder::reports_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("bound");   // object id the connection ends bound to, 0 none
    QTest::addColumn<int>("ackLeft"); // ackCountdown of device 9 afterwards
    QTest::addColumn<int>("pending"); // bytes left in the buffer

    const int t = utc(2024, 5, 1, 12, 13, 14);
    // 12345 x 0.51444 / 1000
    const QString counter = QStringLiteral("20=6.35076/0");
    // Status "00002016": characters 4-5 "20" (bit 0x20 set: no 145), 6-7 "16" (no alarm)
    const QString v1Tail = counter + QStringLiteral(" 76=0/0 15=0/0 54=1/0 49=0/0");
    const QString v1North = QStringLiteral("13=1/0 ") + v1Tail;

    QTest::newRow("V1 valid, north-east") << QList<QByteArray>{V1a}
                                          << QStringList{recordText('r', 375000000, 555000000, 18, 123, t, v1North + " -1=0/0")}
                                          << QList<QByteArray>{} << QStringList{} << 7 << 2 << 0;
    QTest::newRow("V1 south-west, three-digit longitude")
        << QList<QByteArray>{v1("460021", "121314", "A", "5530.0000", "S", "13730.0000", "W", "010.00", "123", "010524",
                                "00002016", "ab00012345")}
        << QStringList{recordText('r', -1375000000, -555000000, 18, 123, t, v1North + " -1=0/0")} << QList<QByteArray>{}
        << QStringList{} << 7 << 2 << 0;
    QTest::newRow("V1 minutes and speed digits")
        << QList<QByteArray>{v1("460021", "000000", "A", "0112.3456", "N", "17959.9999", "E", "123.45", "359", "311223",
                                "00000000", "xx99999999")}
        // 12.3456' = 2,057,600; 59.9999' = 9,999,983 (1e-7 deg); 12345 x 1.85325 = 22878 / 100
        << QStringList{recordText('r', 1799999983, 12057600, 228, 359, utc(2023, 12, 31, 0, 0, 0),
                           QStringLiteral("13=1/0 20=51444/0 145=1/0 76=1/31 15=1/15 54=1/0 49=0/0 -1=0/0"))}
        << QList<QByteArray>{} << QStringList{} << 7 << 2 << 0;
    QTest::newRow("V1 without fix keeps the last position")
        << QList<QByteArray>{v1("460021", "121314", "V", "0000.0000", "N", "00000.0000", "E", "000.00", "000", "010524",
                                "00002016", "ab00012345")}
        << QStringList{recordText('r', LastX, LastY, 7, 45, t, v1Tail + " -1=0/0")} << QList<QByteArray>{} << QStringList{} << 7
        << 2 << 0;
    QTest::newRow("V1 invalid date takes the receipt time")
        << QList<QByteArray>{v1("460021", "121314", "A", "5530.0000", "N", "03730.0000", "E", "010.00", "123", "320524",
                                "00002016", "ab00012345")}
        << QStringList{recordText('r', 375000000, 555000000, 18, 123, int(Now), v1North + " -1=0/0")} << QList<QByteArray>{}
        << QStringList{} << 7 << 2 << 0;
    QTest::newRow("V1 from the future is clamped to now")
        << QList<QByteArray>{v1("460021", "121314", "A", "5530.0000", "N", "03730.0000", "E", "010.00", "123", "010530",
                                "00002016", "ab00012345")}
        << QStringList{recordText('r', 375000000, 555000000, 18, 123, int(Now), v1North + " -1=0/0")} << QList<QByteArray>{}
        << QStringList{} << 7 << 2 << 0;
    QTest::newRow("two V1 in one read") << QList<QByteArray>{V1a + "\r\n" + V1a}
                                        << QStringList{recordText('r', 375000000, 555000000, 18, 123, t, v1North + " -1=0/0"),
                                                       recordText('r', 375000000, 555000000, 18, 123, t, v1North + " -1=1/0")}
                                        << QList<QByteArray>{} << QStringList{} << 7 << 2 << 0;
    QTest::newRow("V1 cut in three reads") << QList<QByteArray>{V1a.left(10), V1a.mid(10, 40), V1a.mid(50)}
                                           << QStringList{recordText('r', 375000000, 555000000, 18, 123, t, v1North + " -1=0/0")}
                                           << QList<QByteArray>{} << QStringList{} << 7 << 2 << 0;
    QTest::newRow("V1 incomplete stays in the buffer")
        << QList<QByteArray>{V1a.left(V1a.size() - 1)} << QStringList{} << QList<QByteArray>{} << QStringList{} << 0 << 2
        << V1a.size() - 1;
    QTest::newRow("V1 of an unknown device")
        << QList<QByteArray>{v1("999999", "121314", "A", "5530.0000", "N", "03730.0000", "E", "010.00", "123", "010524",
                                "00002016", "ab00012345")}
        << QStringList{} << QList<QByteArray>{} << QStringList{} << 0 << 2 << 0;
    QTest::newRow("unknown device then a known one") << QList<QByteArray>{"*HQ,999999,XT,1,2#" + V1a}
                                                     << QStringList{recordText('r', 375000000, 555000000, 18, 123, t,
                                                                        v1North + " -1=0/0")}
                                                     << QList<QByteArray>{} << QStringList{} << 7 << 2 << 0;
    QTest::newRow("five fields: D1 with the period") << QList<QByteArray>{"*HQ,460021,XT,1,2#"} << QStringList{}
                                                     << QList<QByteArray>{"*HQ,000,D1,090507,20,1,1#"} << QStringList{}
                                                     << 7 << 2 << 0;
    QTest::newRow("shape of no use binds only") << QList<QByteArray>{"*HQ,460021,ZZ,1,2,3#"} << QStringList{}
                                                << QList<QByteArray>{} << QStringList{} << 7 << 2 << 0;
    // Part 4 "0014": 20 x 8 = 160, 1e6 / 160 = 6250 -> 10 + 90 x 5250 / 9000 = 62.5
    QTest::newRow("I5 frequency") << QList<QByteArray>{"*HQ,460021,I5,1;2;3;4;0014;5,6,7,8,9#"} << QStringList{}
                                  << QList<QByteArray>{}
                                  << QStringList{QStringLiteral("ServerMessage/Sensors_update 7 %1 | 150=62.5/0").arg(LastTime)}
                                  << 7 << 2 << 0;
    QTest::newRow("I5 zero count") << QList<QByteArray>{"*HQ,460021,I5,1;2;3;4;0000;5,6,7,8,9#"} << QStringList{}
                                   << QList<QByteArray>{}
                                   << QStringList{QStringLiteral("ServerMessage/Sensors_update 7 %1 | 150=0/15").arg(LastTime)}
                                   << 7 << 2 << 0;
    QTest::newRow("I5 without a count part") << QList<QByteArray>{"*HQ,460021,I5,1;2,3,4,5,6,7,8#"} << QStringList{}
                                             << QList<QByteArray>{} << QStringList{} << 7 << 2 << 0;

    const QString binSensors = QStringLiteral("54=1/0 13=1/0 65=12/0 66=0/0 145=1/0 76=0/0 15=0/0 ") + counter;
    QTest::newRow("48-byte live record, S53")
        << QList<QByteArray>{binary('$')}
        << QStringList{recordText('r', 375000000, 555000000, 18, 123, t, binSensors + " 49=0/0 -1=0/0")}
        << QList<QByteArray>{"*HQ,9070605040,S53,090507,0F#"} << QStringList{} << 9 << 1 << 0;
    QTest::newRow("two live records, one answer")
        << QList<QByteArray>{binary('$') + binary('$')}
        << QStringList{recordText('r', 375000000, 555000000, 18, 123, t, binSensors + " 49=0/0 -1=0/0"),
                       recordText('r', 375000000, 555000000, 18, 123, t, binSensors + " 49=0/0 -1=1/0")}
        << QList<QByteArray>{"*HQ,9070605040,S53,090507,0F#"} << QStringList{} << 9 << 1 << 0;
    QTest::newRow("three reads: S53, S17, then none")
        << QList<QByteArray>{binary('$'), binary('$'), binary('$')}
        << QStringList{recordText('r', 375000000, 555000000, 18, 123, t, binSensors + " 49=0/0 -1=0/0"),
                       recordText('r', 375000000, 555000000, 18, 123, t, binSensors + " 49=0/0 -1=1/0"),
                       recordText('r', 375000000, 555000000, 18, 123, t, binSensors + " 49=0/0 -1=2/0")}
        << QList<QByteArray>{"*HQ,9070605040,S53,090507,0F#", "*HQ,000,S17,090507,0,1,1#"} << QStringList{} << 9 << 0 << 0;
    QTest::newRow("48-byte stored record") << QList<QByteArray>{binary('Y')}
                                           << QStringList{recordText('a', 375000000, 555000000, 18, 123, t,
                                                              binSensors + " 49=3/0 -1=0/0")}
                                           << QList<QByteArray>{} << QStringList{} << 9 << 2 << 0;
    QTest::newRow("48-byte record without fix, bits clear")
        << QList<QByteArray>{binary('Y', 0x00, 0x00, 0x20, 0x00)}
        << QStringList{recordText('a', LastX, LastY, 7, 45, t,
                           QStringLiteral("54=1/0 13=0/15 65=0/15 66=1/15 76=1/31 15=1/15 ") + counter
                               + QStringLiteral(" 49=3/0 -1=0/0"))}
        << QList<QByteArray>{} << QStringList{} << 9 << 2 << 0;
    QTest::newRow("48-byte record in two reads")
        << QList<QByteArray>{binary('Y').left(30), binary('Y').mid(30)}
        << QStringList{recordText('a', 375000000, 555000000, 18, 123, t, binSensors + " 49=3/0 -1=0/0")} << QList<QByteArray>{}
        << QStringList{} << 9 << 2 << 0;
    QTest::newRow("48-byte record of an unknown device")
        << QList<QByteArray>{QByteArray(binary('$')).replace(1, 1, "\x11")} << QStringList{} << QList<QByteArray>{}
        << QStringList{} << 0 << 2 << 0;
    QTest::newRow("text then binary in one read")
        << QList<QByteArray>{"*HQ,460021,XT,1,2#" + binary('Y')}
        << QStringList{recordText('a', 375000000, 555000000, 18, 123, t, binSensors + " 49=3/0 -1=0/0")}
        << QList<QByteArray>{"*HQ,000,D1,090507,20,1,1#"} << QStringList{} << 9 << 2 << 0;

    // Frame count "0014": v = 160, x = 6250 -> above the last-but-one point: 20 + 580 x 6050 / 59800
    const QString freq = QStringLiteral("150=78.6789/0");
    QTest::newRow("stored escaped frame")
        << QList<QByteArray>{frame(0x02)}
        << QStringList{recordText('a', 375000000, 555000000, 18, 123, t, QStringLiteral("54=1/0 13=1/0 49=3/0 ") + freq + " -1=0/0")}
        << QList<QByteArray>{} << QStringList{} << 9 << 2 << 0;
    QTest::newRow("live escaped frame: sensors only")
        << QList<QByteArray>{frame(0x03)} << QStringList{} << QList<QByteArray>{}
        << QStringList{QStringLiteral("ServerMessage/Sensors_update 9 %1 | 54=1/0 13=1/0 49=0/0 %2").arg(t).arg(freq)}
        << 9 << 2 << 0;
    QTest::newRow("escaped frame without fix, zero count")
        << QList<QByteArray>{frame(0x00, "0000")}
        << QStringList{recordText('a', LastX, LastY, 7, 45, t, QStringLiteral("54=1/0 13=0/15 49=3/0 150=0/15 -1=0/0"))}
        << QList<QByteArray>{} << QStringList{} << 9 << 2 << 0;
    QTest::newRow("escaped frame in pieces, garbage before")
        << QList<QByteArray>{"\r\nzz" + frame(0x02).left(20), frame(0x02).mid(20, 40), frame(0x02).mid(60)}
        << QStringList{recordText('a', 375000000, 555000000, 18, 123, t, QStringLiteral("54=1/0 13=1/0 49=3/0 ") + freq + " -1=0/0")}
        << QList<QByteArray>{} << QStringList{} << 9 << 2 << 0;
    // Its closing '~' stays: it may open the next frame.
    QTest::newRow("frame of 79 bytes skipped") << QList<QByteArray>{frame(0x02).left(78) + "~"} << QStringList{}
                                               << QList<QByteArray>{} << QStringList{} << 0 << 2 << 1;
    QTest::newRow("short frame, then a frame")
        << QList<QByteArray>{"~abc~" + frame(0x02)}
        << QStringList{recordText('a', 375000000, 555000000, 18, 123, t, QStringLiteral("54=1/0 13=1/0 49=3/0 ") + freq + " -1=0/0")}
        << QList<QByteArray>{} << QStringList{} << 9 << 2 << 0;
    // A '~' that opens no frame: inside a frame the bytes that start the other messages are
    // escaped, so the next of them ends the wait.
    const QString v1Record = recordText('r', 375000000, 555000000, 18, 123, t, v1North + " -1=0/0");
    const QString yRecord = recordText('a', 375000000, 555000000, 18, 123, t, binSensors + " 49=3/0 -1=0/0");
    QTest::newRow("stray tilde before a text report") << QList<QByteArray>{"~" + V1a} << QStringList{v1Record}
                                                      << QList<QByteArray>{} << QStringList{} << 7 << 2 << 0;
    QTest::newRow("stray tilde, the report in the next read") << QList<QByteArray>{"~\r\n", V1a} << QStringList{v1Record}
                                                              << QList<QByteArray>{} << QStringList{} << 7 << 2 << 0;
    QTest::newRow("stray tilde before a binary record") << QList<QByteArray>{"~zz" + binary('Y')} << QStringList{yRecord}
                                                        << QList<QByteArray>{} << QStringList{} << 9 << 2 << 0;
    QTest::newRow("stray tilde between binary records")
        << QList<QByteArray>{binary('Y') + "~", binary('Y')}
        << QStringList{yRecord, recordText('a', 375000000, 555000000, 18, 123, t, binSensors + " 49=3/0 -1=1/0")}
        << QList<QByteArray>{} << QStringList{} << 9 << 2 << 0;
    QTest::newRow("tilde with nothing after it waits") << QList<QByteArray>{"~\x01\x02"} << QStringList{}
                                                       << QList<QByteArray>{} << QStringList{} << 0 << 2 << 3;
    // 80 bytes as sent but every byte escaped: 40 bytes once unescaped, too few for its fields.
    QByteArray escaped(78, '\x1b');
    for (int i = 1; i < 78; i += 2)
        escaped[i] = char(0x00);
    QTest::newRow("frame too short once unescaped") << QList<QByteArray>{"~" + escaped + "~"} << QStringList{}
                                                    << QList<QByteArray>{} << QStringList{} << 0 << 2 << 0;
}

void TestGos9601Decoder::reports()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QStringList, actions);
    QFETCH(int, bound);
    QFETCH(int, ackLeft);
    QFETCH(int, pending);

    Fixture fx;
    const DecodeOutput out = fx.feed(reads);

    QStringList got;
    for (const OutRecord& r : out.records) {
        CHECK_RECORD(r.message, RecordExpect{r.message.kind, 0, Now, 946684800, r.device->objectId});
        QCOMPARE(r.message.record.id, r.device->objectId);
        got << describeRecord(r.message);
    }
    QCOMPARE(got, records);
    QCOMPARE(out.answers.toList(), answers);
    QStringList gotActions;
    for (const OutAction& a : out.actions)
        gotActions << actionText(a);
    QCOMPARE(gotActions, actions);
    QCOMPARE(fx.conn.device ? fx.conn.device->objectId : 0, bound);
    QCOMPARE(int(fx.table.find("9070605040")->ackCountdown), ackLeft);
    QCOMPARE(fx.conn.buffer.size(), pending);

    // The records raw bytes are the messages themselves, and the last live one is the new state.
    for (const OutRecord& r : out.records)
        QVERIFY(!r.message.packet.isEmpty());
    if (!out.records.isEmpty()) {
        const OutRecord& last = out.records.last();
        GOS9601Obj* dev = static_cast<GOS9601Obj*>(last.device);
        QCOMPARE(dev->recordCount, quint32(records.size()));
        const bool changesState = last.message.kind == 'r' || last.message.packet.at(0) == 'Y';
        if (changesState) {
            MobData expected = last.message.record;
            expected.sensors.removeLast(); // the count is the record's only
            QCOMPARE(dev->lastState, expected);
        } else {
            QCOMPARE(dev->lastState, Fixture::lastState(dev->objectId));
        }
    }
}

void TestGos9601Decoder::unescapeTable_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("meant");
    QTest::newRow("tilde") << hex("01 1b65 02") << hex("01 7e 02");
    QTest::newRow("escape") << hex("1b00") << hex("1b");
    QTest::newRow("dollar") << hex("1b3f") << hex("24");
    QTest::newRow("Y") << hex("1b42") << hex("59");
    QTest::newRow("P") << hex("1b4b") << hex("50");
    QTest::newRow("star") << hex("1b31") << hex("2a");
    QTest::newRow("X") << hex("1b43") << hex("58");
    QTest::newRow("other code stays") << hex("1b 41 05") << hex("1b 41 05");
    QTest::newRow("escape at the end") << hex("05 1b") << hex("05 1b");
}

void TestGos9601Decoder::unescapeTable()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, meant);
    QCOMPARE(Gos9601Decoder::unescape(sent).toHex(), meant.toHex());
}

void TestGos9601Decoder::answersWithoutLiveView()
{
    // The device waits for S53 whether or not anybody watches the traffic.
    Fixture fx;
    fx.env.inputData = false;
    const DecodeOutput out = fx.feed({binary('$')});
    QCOMPARE(out.answers.size(), 1);
    QVERIFY(out.display.isEmpty());
    QCOMPARE(int(fx.table.find("9070605040")->ackCountdown), 1);
}

void TestGos9601Decoder::liveViewShowsTrafficAndAnswers()
{
    Fixture fx;
    fx.env.inputData = true;
    DecodeOutput out = fx.feed({binary('$')});
    QCOMPARE(out.display.size(), 2);
    QCOMPARE(out.display.at(0).text, QStringLiteral("Send data to 10.1.2.3:5555"));
    QCOMPARE(out.display.at(0).bytes, QByteArray("*HQ,9070605040,S53,090507,0F#"));
    QCOMPARE(out.display.at(0).colour, QColor(Qt::red));
    QCOMPARE(out.display.at(1).text, QStringLiteral("Received data from 10.1.2.3:5555"));
    QCOMPARE(out.display.at(1).bytes, binary('$'));
    QCOMPARE(out.display.at(1).colour, QColor(Qt::blue));
    QVERIFY(out.log.isEmpty()); // LogLevel 0

    // A V1 report is shown after its binding and again after its record.
    fx.env.logLevel = 2;
    out = fx.feed({V1a});
    QCOMPARE(out.display.size(), 2);
    QCOMPARE(out.log.size(), 2);
    QCOMPARE(out.display.at(0).bytes, V1a);
}

void TestGos9601Decoder::storedRecordWithoutTimeIsDropped()
{
    Fixture fx;
    const DecodeOutput out = fx.feed({binary('Y', 0x02, 0x10, 0x00, 0x02, "320524")});
    QVERIFY(out.records.isEmpty());
    QCOMPARE(out.warnings.size(), 1);
    GOS9601Obj* dev = fx.table.find("9070605040");
    QCOMPARE(dev->lastState, Fixture::lastState(9));
    QCOMPARE(dev->recordCount, 0u);
    QCOMPARE(fx.conn.device, static_cast<DeviceRecord*>(dev)); // still bound: the device did speak
}

void TestGos9601Decoder::tooMuchWithoutMessageStaysBounded()
{
    // A report that never ends grows the buffer; the kernel closes the connection past the limit.
    Fixture fx;
    fx.feed({"*HQ,460021,V1," + QByteArray(5000, '1')});
    QVERIFY(fx.conn.buffer.size() > fx.decoder.maxPending());
    // Bytes that can start nothing are dropped at once.
    Fixture fy;
    fy.feed({QByteArray(5000, 'z')});
    QCOMPARE(fy.conn.buffer.size(), 0);
}

QTEST_GUILESS_MAIN(TestGos9601Decoder)
#include "tst_gos9601decoder.moc"
