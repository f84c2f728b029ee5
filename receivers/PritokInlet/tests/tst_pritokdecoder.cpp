// The Pritok decoder fed bytes directly: groups of frames opened by a header, the navigation,
// alarm, input and clock frames, the state request, and every record through the shared record
// checker.

#include "receivers/PritokInlet/pritokdecoder.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QDataStream>
#include <QDateTime>
#include <QtTest>

#include <cstring>

namespace {

const quint32 Now = quint32(utc(2024, 5, 1, 12, 20, 0));
const int LastTime = utc(2024, 5, 1, 11, 0, 0);
const int LastX = 300000000;
const int LastY = 500000000;

QByteArray nav(const QByteArray& valid = "A", const QByteArray& lat = "5546.1234", const QByteArray& ns = "N",
               const QByteArray& lon = "03736.5678", const QByteArray& ew = "E", const QByteArray& speed = "10.0",
               const QByteArray& course = "90.0", const QByteArray& time = "121500.000", const QByteArray& date = "010524")
{
    return "<D6 1 2 " + time + ',' + valid + ',' + lat + ',' + ns + ',' + lon + ',' + ew + ',' + speed + ',' + course + ','
        + date + ",,,>";
}

const QByteArray H00 = "<H00 1 2 123>";
const QByteArray H01 = "<H01 1 2 123>";

struct Fixture
{
    PritokTable table;
    PritokDecoder decoder{table};
    std::unique_ptr<ConnectionState> conn = decoder.newConnection();
    DecodeEnv env;

    Fixture()
    {
        TcpObj d;
        d.objectId = 77;
        d.modem = "123";
        d.lastState.id = 77;
        d.lastState.sens_1 = LastX;
        d.lastState.sens_2 = LastY;
        d.lastState.sens_3 = 5;
        d.lastState.sens_4 = 45;
        d.lastState.time_unix = LastTime;
        table.insert(123, d);
        conn->peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn->peerPort = 5555;
        env.now = Now;
    }
    TcpObj* dev() { return table.find(123); }

    // The reads, then a quiet spell that finishes a group still waiting for its position.
    DecodeOutput feedAndSettle(const QList<QByteArray>& reads)
    {
        DecodeOutput out = feedReads(decoder, *conn, env, reads);
        DecodeEnv later = env;
        later.now += PritokDecoder::GroupWait;
        decoder.finishQuiet(*conn, later, out);
        return out;
    }
};

QString actionText(const OutAction& a)
{
    MobData m;
    QDataStream s(a.data);
    s.setVersion(QDataStream::Qt_4_5);
    s >> m;
    return QStringLiteral("%1/%2 %3 %4").arg(QString::fromUtf8(a.command), QString::fromUtf8(a.second)).arg(m.id).arg(m.time_unix);
}

float timeBits(int t)
{
    float f = 0;
    std::memcpy(&f, &t, sizeof f);
    return f;
}

} // namespace

class TestPritokDecoder : public QObject
{
    Q_OBJECT

private slots:
    void groups_data();
    void groups();
    void inputsRiseOnce();
    void inputTimeIsTheRecordTime();
    void quietGroup();
    void groupOnClose();
    void stateRequests();
};

void TestPritokDecoder::groups_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("bound");

    const int t = utc(2024, 5, 1, 12, 15, 0);
    const QString base = QStringLiteral("54=1/0 49=0/0");
    // 46.1234' = 7,687,233; 36.5678' = 6,094,633; 10 knots x 1.85325
    const QString navRec = recordText('r', 376094633, 557687233, 18, 90, t, base + QStringLiteral(" 13=1/0"));
    const QList<QByteArray> none;

    QTest::newRow("navigation") << QList<QByteArray>{H00 + nav()} << QStringList{navRec} << none << QStringList{} << true;
    QTest::newRow("west and south")
        << QList<QByteArray>{H00 + nav("A", "5546.1234", "S", "03736.5678", "W")}
        << QStringList{recordText('r', -376094633, -557687233, 18, 90, t, base + QStringLiteral(" 13=1/0"))} << none
        << QStringList{} << true;
    QTest::newRow("hemisphere fields empty are south and west")
        << QList<QByteArray>{H00 + nav("A", "5546.1234", "", "03736.5678", "")}
        << QStringList{recordText('r', -376094633, -557687233, 18, 90, t, base + QStringLiteral(" 13=1/0"))} << none
        << QStringList{} << true;
    QTest::newRow("not valid keeps the last position")
        << QList<QByteArray>{H00 + nav("V")} << QStringList{recordText('r', LastX, LastY, 5, 45, t, base + QStringLiteral(" 13=0/15"))}
        << none << QStringList{} << true;
    QTest::newRow("valid but empty coordinates are no fix")
        << QList<QByteArray>{H00 + nav("A", "", "N", "", "E")}
        << QStringList{recordText('r', LastX, LastY, 5, 45, t, base + QStringLiteral(" 13=0/15"))} << none
        << QStringList{} << true;
    QTest::newRow("eight fields change nothing")
        << QList<QByteArray>{H00 + "<D6 1 2 121500.000,A,5546.1234,N,03736.5678,E,10.0,90.0>"}
        << QStringList{recordText('r', LastX, LastY, 5, 45, LastTime, base)} << none << QStringList{} << true;
    QTest::newRow("time that is none sends nothing")
        << QList<QByteArray>{H00 + nav("A", "5546.1234", "N", "03736.5678", "E", "10.0", "90.0", "251500.000")}
        << QStringList{} << none << QStringList{} << true;
    QTest::newRow("half a knot is 0 km/h, a course past a turn none")
        << QList<QByteArray>{H00 + nav("A", "5546.1234", "N", "03736.5678", "E", "0.5", "400")}
        << QStringList{recordText('r', 376094633, 557687233, 0, 0, t, base + QStringLiteral(" 13=1/0"))} << none
        << QStringList{} << true;
    QTest::newRow("alarms and inputs")
        << QList<QByteArray>{H00 + nav() + "<D32 a b c d 15 xxx1 12345>"}
        << QStringList{recordText('r', 376094633, 557687233, 18, 90, t,
                                  base + QStringLiteral(" 13=1/0 76=1/15 50=0/0 50=2/0 56=%1/0 106=1/15 20=12.345/0 15=1/15")
                                             .arg(QString::number(double(timeBits(t)), 'g', 6)))}
        << none << QStringList{} << true;
    QTest::newRow("no header: nothing") << QList<QByteArray>{nav()} << QStringList{} << none << QStringList{} << false;
    QTest::newRow("unknown device") << QList<QByteArray>{"<H00 1 2 124>" + nav()} << QStringList{} << none << QStringList{}
                                    << false;
    QTest::newRow("leading zeros name the same device")
        << QList<QByteArray>{"<H00 1 2 000123>" + nav()} << QStringList{navRec} << none << QStringList{} << true;
    QTest::newRow("several blanks are one separator")
        << QList<QByteArray>{"<H00   1  2    123>" + nav()} << QStringList{navRec} << none << QStringList{} << true;
    QTest::newRow("header of three words") << QList<QByteArray>{"<H00 1 123>" + nav()} << QStringList{} << none
                                           << QStringList{} << false;
    QTest::newRow("H01: state request, no record")
        << QList<QByteArray>{H01 + nav() + "<D3 x 240501.121600>"} << QStringList{}
        << QList<QByteArray>{"<C 0 8 1 33 3>"} << QStringList{QStringLiteral("ServerMessage/On_line 77 %1").arg(utc(2024, 5, 1, 12, 16, 0))}
        << true;
    QTest::newRow("clock frame: on line, the record keeps its time")
        << QList<QByteArray>{H00 + "<D3 x 240501.121600>"}
        << QStringList{recordText('r', LastX, LastY, 5, 45, LastTime, base)} << none
        << QStringList{QStringLiteral("ServerMessage/On_line 77 %1").arg(utc(2024, 5, 1, 12, 16, 0))} << true;
    QTest::newRow("a group split inside a frame waits for the rest")
        << QList<QByteArray>{H00 + nav().left(20), nav().mid(20)} << QStringList{navRec} << none << QStringList{} << true;
    // A read may end after any frame: the group waits for its navigation frame.
    QTest::newRow("a group cut after its header keeps its position")
        << QList<QByteArray>{H00, nav()} << QStringList{navRec} << none << QStringList{} << true;
    QTest::newRow("a group cut after its alarms keeps its position")
        << QList<QByteArray>{H00 + "<D32 a b c d 15 xxx1 12345>", nav()}
        << QStringList{recordText('r', 376094633, 557687233, 18, 90, t,
                                  base + QStringLiteral(" 76=1/15 50=0/0 50=2/0 56=%1/0 106=1/15 20=12.345/0 15=1/15 13=1/0")
                                             .arg(QString::number(double(timeBits(LastTime)), 'g', 6)))}
        << none << QStringList{} << true;
    QTest::newRow("a group without position ends at the next header")
        << QList<QByteArray>{H00 + "<D3 x 240501.121600>", H00 + nav()}
        << QStringList{recordText('r', LastX, LastY, 5, 45, LastTime, base), navRec} << none
        << QStringList{QStringLiteral("ServerMessage/On_line 77 %1").arg(utc(2024, 5, 1, 12, 16, 0))} << true;
    QTest::newRow("two groups in one read")
        << QList<QByteArray>{H00 + nav() + "\r\n" + H00 + nav("A", "5546.1234", "N", "03736.5678", "E", "10.0", "90.0", "121501.5")}
        << QStringList{navRec, recordText('r', 376094633, 557687233, 18, 90, t + 1, base + QStringLiteral(" 13=1/0"))} << none
        << QStringList{} << true;
    QTest::newRow("frames on lines of their own")
        << QList<QByteArray>{"H00 1 2 123\r\n" + nav().mid(1, nav().size() - 2) + "\r\n"} << QStringList{navRec} << none
        << QStringList{} << true;
    QTest::newRow("data frames after a finished group are dropped")
        << QList<QByteArray>{H00 + nav(), "<D32 a b c d 15 xxx1 12345>"} << QStringList{navRec} << none << QStringList{}
        << true;
}

void TestPritokDecoder::groups()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QStringList, actions);
    QFETCH(bool, bound);

    Fixture fx;
    const DecodeOutput out = fx.feedAndSettle(reads);
    QStringList got;
    for (const OutRecord& r : out.records) {
        CHECK_RECORD(r.message, RecordExpect{'r', 0, Now, 946684800, 77});
        QVERIFY(r.message.packet.startsWith("<H"));
        got << describeRecord(r.message);
    }
    QCOMPARE(got, records);
    QCOMPARE(out.answers.toList(), answers);
    QStringList gotActions;
    for (const OutAction& a : out.actions)
        gotActions << actionText(a);
    QCOMPARE(gotActions, actions);
    QCOMPARE(fx.conn->device != nullptr, bound);
    if (!out.records.isEmpty())
        QCOMPARE(fx.dev()->lastState, out.records.last().message.record);
}

void TestPritokDecoder::inputsRiseOnce()
{
    Fixture fx;
    auto inputs = [&](const QByteArray& digit) {
        const DecodeOutput out = fx.feedAndSettle({H00 + "<D32 a b c d 0" + digit + " xxx0 0>"});
        QStringList s;
        for (const Sensor& x : out.records.value(0).message.record.sensors) {
            if (x.type == 50)
                s << QString::number(double(x.value));
            if (x.type == 56)
                s << QStringLiteral("t");
        }
        return s.join(',');
    };
    QCOMPARE(inputs("5"), QStringLiteral("0,2,t"));
    QCOMPARE(inputs("5"), QString());
    QCOMPARE(inputs("7"), QStringLiteral("1,t"));
    QCOMPARE(inputs("F"), QStringLiteral("3,t"));
    QCOMPARE(inputs("F"), QString());
    QCOMPARE(int(fx.dev()->inputs), 15);
    // Seven words change nothing, not even the inputs.
    fx.feedAndSettle({H00 + "<D32 a b c d 00 xxx0>"});
    QCOMPARE(int(fx.dev()->inputs), 15);
}

void TestPritokDecoder::inputTimeIsTheRecordTime()
{
    // Before the navigation frame the input time is the previous record's; after it, the new one.
    Fixture fx;
    const DecodeOutput before = feedReads(fx.decoder, *fx.conn, fx.env, {H00 + "<D32 a b c d 01 xxx0 0>" + nav()});
    QVERIFY(before.records.value(0).message.record.sensors.contains(Sensor(255, 56, timeBits(LastTime), 0)));
    fx.dev()->inputs = 0;
    const DecodeOutput after = feedReads(fx.decoder, *fx.conn, fx.env, {H00 + nav() + "<D32 a b c d 01 xxx0 0>"});
    QVERIFY(after.records.value(0).message.record.sensors.contains(Sensor(255, 56, timeBits(utc(2024, 5, 1, 12, 15, 0)), 0)));
}

// A group without its navigation frame goes out after GroupWait quiet seconds, not before;
// a frame that comes meanwhile restarts the wait.
void TestPritokDecoder::quietGroup()
{
    Fixture fx;
    DecodeOutput out = feedReads(fx.decoder, *fx.conn, fx.env, {H00 + "<D32 a b c d 00 xxx0 0>"});
    QVERIFY(out.records.isEmpty());
    DecodeEnv env = fx.env;
    env.now += PritokDecoder::GroupWait - 1;
    fx.decoder.finishQuiet(*fx.conn, env, out);
    QVERIFY(out.records.isEmpty());
    out = feedReads(fx.decoder, *fx.conn, env, {"<D3 x 240501.121600>"});
    env.now += PritokDecoder::GroupWait - 1;
    fx.decoder.finishQuiet(*fx.conn, env, out);
    QVERIFY(out.records.isEmpty());
    env.now += 1;
    fx.decoder.finishQuiet(*fx.conn, env, out);
    QCOMPARE(out.records.size(), 1);
    QCOMPARE(out.records.at(0).message.packet, H00 + "<D32 a b c d 00 xxx0 0><D3 x 240501.121600>");
    fx.decoder.finishQuiet(*fx.conn, env, out);
    QCOMPARE(out.records.size(), 1);
}

// A closing connection's open group goes out at once, binding nothing to the closing connection.
void TestPritokDecoder::groupOnClose()
{
    Fixture fx;
    feedReads(fx.decoder, *fx.conn, fx.env, {H00 + "<D32 a b c d 00 xxx0 0>"});
    DecodeOutput out;
    fx.decoder.finishOnClose(*fx.conn, fx.env, out);
    QCOMPARE(out.records.size(), 1);
    QVERIFY(out.binds.isEmpty());
    QVERIFY(out.answers.isEmpty());
    out = DecodeOutput();
    fx.decoder.finishOnClose(*fx.conn, fx.env, out);
    QVERIFY(out.records.isEmpty());
}

void TestPritokDecoder::stateRequests()
{
    TcpObj d;
    d.pollNumber = 254;
    QCOMPARE(PritokDecoder::stateRequest(d, 100), QByteArray("<C 254 8 1 33 3>"));
    QCOMPARE(PritokDecoder::stateRequest(d, 101), QByteArray("<C 255 8 1 33 3>"));
    QCOMPARE(int(d.pollNumber), 0);
    QCOMPARE(d.lastPoll, 101u);
    // Due for a connected device more than 30 s after the last one.
    QVERIFY(!PritokDecoder::stateRequestDue(d, 200));
    d.socket = reinterpret_cast<QTcpSocket*>(&d); // any non-null connection
    QVERIFY(!PritokDecoder::stateRequestDue(d, 131));
    QVERIFY(PritokDecoder::stateRequestDue(d, 132));
    d.socket = nullptr;
}

QTEST_GUILESS_MAIN(TestPritokDecoder)
#include "tst_pritokdecoder.moc"
