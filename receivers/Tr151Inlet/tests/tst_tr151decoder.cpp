// The TR-151 decoder fed bytes directly: the packet fields, hemispheres, the fix test, the
// live/stored rule, packets split and joined by TCP, and every record through the shared record
// checker.

#include "receivers/Tr151Inlet/tr151decoder.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QDateTime>
#include <QtTest>

namespace {

const quint32 Now = quint32(utc(2024, 5, 1, 12, 20, 0));
const int LastTime = utc(2024, 5, 1, 11, 0, 0);
const int LastX = 300000000;
const int LastY = 500000000;
const QByteArray Dev = "860000000000151";

QByteArray packet(const QByteArray& code = "1", const QByteArray& fix = "3", const QByteArray& date = "010524",
                  const QByteArray& time = "121900", const QByteArray& lon = "E03730.5000",
                  const QByteArray& lat = "N5545.1234", const QByteArray& speed = "12.5", const QByteArray& course = "181.9",
                  const QByteArray& sats = "7", const QByteArray& end = "!")
{
    return '$' + Dev + ',' + code + ',' + fix + ',' + date + ',' + time + ',' + lon + ',' + lat + ",150.0," + speed + ','
        + course + ',' + sats + ",1.2" + end;
}

struct Fixture
{
    Tr151Table table;
    Tr151Decoder decoder{table};
    ConnectionState conn;
    DecodeEnv env;

    Fixture()
    {
        TR151Obj d;
        d.objectId = 15;
        d.modem = Dev;
        d.lastState.id = 15;
        d.lastState.sens_1 = LastX;
        d.lastState.sens_2 = LastY;
        d.lastState.time_unix = LastTime;
        table.insert(Dev, d);
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
    }
};

QString sensors(const QString& fix, int count = 0, const QString& alarm = QStringLiteral("66=0/0 76=0/0"),
                const QString& s15 = QStringLiteral("15=0/0"), const QString& s5 = QStringLiteral("5=150/0"))
{
    return QStringLiteral("%1 %2 21=7/0 22=1.2/0 %3 %4 0=%5/0 54=1/0 49=0/0").arg(alarm, fix, s5, s15).arg(count);
}

} // namespace

class TestTr151Decoder : public QObject
{
    Q_OBJECT

private slots:
    void packets_data();
    void packets();
    void coordinateRequest();
};

void TestTr151Decoder::packets_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<int>("pending");

    const int t = utc(2024, 5, 1, 12, 19, 0);
    const QString fix = QStringLiteral("13=1/0");
    const QString rec = recordText('r', 375083333, 557520566, 23, 181, t, sensors(fix));
    QTest::newRow("the example packet") << QList<QByteArray>{packet()} << QStringList{rec} << true << 0;
    QTest::newRow("the example of 2015 is stored")
        << QList<QByteArray>{packet("1", "3", "170315", "102030")}
        << QStringList{recordText('a', 375083333, 557520566, 23, 181, 1426587630, sensors(fix))} << true << 0;
    QTest::newRow("west and south")
        << QList<QByteArray>{packet("1", "3", "010524", "121900", "W03730.5000", "S5545.1234")}
        << QStringList{recordText('r', -375083333, -557520566, 23, 181, t, sensors(fix))} << true << 0;
    QTest::newRow("five satellites: no fix, last position, receipt time")
        << QList<QByteArray>{packet("1", "3", "010524", "121900", "E03730.5000", "N5545.1234", "12.5", "181.9", "5")}
        << QStringList{recordText('r', LastX, LastY, 23, 181, int(Now),
                                  QStringLiteral("66=0/0 76=0/0 13=0/15 21=5/0 22=1.2/0 5=150/0 15=0/0 0=0/0 54=1/0 49=0/0"))}
        << true << 0;
    QTest::newRow("fix indicator 1: no fix, sensor 5 marked")
        << QList<QByteArray>{packet("1", "1")}
        << QStringList{recordText('r', LastX, LastY, 23, 181, int(Now),
                                  sensors(QStringLiteral("13=0/15"), 0, QStringLiteral("66=0/0 76=0/0"), QStringLiteral("15=0/0"),
                                          QStringLiteral("5=150/15")))}
        << true << 0;
    QTest::newRow("unreadable longitude with a fix: no fix")
        << QList<QByteArray>{packet("1", "3", "010524", "121900", "E", "N5545.1234")}
        << QStringList{recordText('r', LastX, LastY, 23, 181, int(Now), sensors(QStringLiteral("13=0/15")))} << true << 0;
    QTest::newRow("message code 14: battery and alarm")
        << QList<QByteArray>{packet("14")}
        << QStringList{recordText('r', 375083333, 557520566, 23, 181, t,
                                  sensors(fix, 0, QStringLiteral("66=1/15 76=0/0"), QStringLiteral("15=1/15")))}
        << true << 0;
    QTest::newRow("message code 5: button and alarm")
        << QList<QByteArray>{packet("5")}
        << QStringList{recordText('r', 375083333, 557520566, 23, 181, t,
                                  sensors(fix, 0, QStringLiteral("66=0/0 76=1/15"), QStringLiteral("15=1/15")))}
        << true << 0;
    QTest::newRow("negative speed is no speed")
        << QList<QByteArray>{packet("1", "3", "010524", "121900", "E03730.5000", "N5545.1234", "-3")}
        << QStringList{recordText('r', 375083333, 557520566, 0, 181, t, sensors(fix))} << true << 0;
    QTest::newRow("181 s behind is stored, 180 s live")
        << QList<QByteArray>{packet("1", "3", "010524", "121659"), packet("1", "3", "010524", "121700")}
        << QStringList{recordText('a', 375083333, 557520566, 23, 181, utc(2024, 5, 1, 12, 16, 59), sensors(fix)),
                       recordText('r', 375083333, 557520566, 23, 181, utc(2024, 5, 1, 12, 17, 0), sensors(fix, 1))}
        << true << 0;
    QTest::newRow("older than the last live one is stored")
        << QList<QByteArray>{packet("1", "3", "010524", "121900"), packet("1", "3", "010524", "121850")}
        << QStringList{rec, recordText('a', 375083333, 557520566, 23, 181, utc(2024, 5, 1, 12, 18, 50), sensors(fix, 1))}
        << true << 0;
    QTest::newRow("date that is none: stored without a time, dropped")
        << QList<QByteArray>{packet("1", "3", "320524")} << QStringList{} << true << 0;
    // The packet ends at its terminator: a long one keeps its last fields.
    QTest::newRow("long packet keeps its last fields")
        << QList<QByteArray>{packet("1", "3", "010524", "121900", "E03730.500000000", "N5545.123400000", "12.500000",
                                    "181.900000")}
        << QStringList{rec} << true << 0;
    QTest::newRow("line end as the terminator") << QList<QByteArray>{packet().replace('!', "\r\n")} << QStringList{rec}
                                                << true << 0;
    QTest::newRow("two packets in one read, split over three")
        << QList<QByteArray>{(packet() + packet("1", "3", "010524", "121901")).left(30),
                             (packet() + packet("1", "3", "010524", "121901")).mid(30, 60),
                             (packet() + packet("1", "3", "010524", "121901")).mid(90)}
        << QStringList{rec, recordText('r', 375083333, 557520566, 23, 181, t + 1, sensors(fix, 1))} << true << 0;
    QTest::newRow("garbage before") << QList<QByteArray>{"xx\r\n$$" + packet()} << QStringList{rec} << true << 0;
    QTest::newRow("fewer than 11 fields") << QList<QByteArray>{'$' + Dev + ",1,3,010524,121900!"} << QStringList{}
                                          << true << 0;
    QTest::newRow("unknown device") << QList<QByteArray>{"$860000000000999,1,3,010524,121900,E,N,1,1,1,9,1!"}
                                    << QStringList{} << false << 0;
    // A device that ends its packet with neither '!' nor a line end: the packet is taken at the
    // end of the read once its eleven fields are there.
    const QByteArray open = packet("1", "3", "010524", "121900", "E03730.5000", "N5545.1234", "12.5", "181.9", "7", "");
    QTest::newRow("packet without an end, complete at the end of a read")
        << QList<QByteArray>{open} << QStringList{rec} << true << 0;
    QTest::newRow("packets without an end, one a read")
        << QList<QByteArray>{open, packet("1", "3", "010524", "121901", "E03730.5000", "N5545.1234", "12.5", "181.9", "7", "")}
        << QStringList{rec, recordText('r', 375083333, 557520566, 23, 181, t + 1, sensors(fix, 1))} << true << 0;
    QTest::newRow("packet without an end waits for its eleventh field")
        << QList<QByteArray>{open.left(open.size() - 3), open.right(3)} << QStringList{rec} << true << 0;
    QTest::newRow("packet without an end waits for its tenth comma")
        << QList<QByteArray>{open.left(open.size() - 4), open.right(4)} << QStringList{rec} << true << 0;
    QTest::newRow("incomplete packet waits") << QList<QByteArray>{packet().left(40)} << QStringList{} << false << 40;
}

void TestTr151Decoder::packets()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(bool, bound);
    QFETCH(int, pending);

    Fixture fx;
    const DecodeOutput out = feedReads(fx.decoder, fx.conn, fx.env, reads);
    QStringList got;
    for (const OutRecord& r : out.records) {
        CHECK_RECORD(r.message, RecordExpect{r.message.kind, 0, Now, 946684800, 15});
        QVERIFY(r.message.packet.startsWith('$'));
        got << describeRecord(r.message);
    }
    QCOMPARE(got, records);
    QVERIFY(out.answers.isEmpty());
    QCOMPARE(fx.conn.device != nullptr, bound);
    QCOMPARE(fx.conn.buffer.size(), pending);
}

void TestTr151Decoder::coordinateRequest()
{
    QCOMPARE(Tr151Decoder::coordinateRequest(Dev), QByteArray("$8,860000000000151!"));
    QCOMPARE(Tr151Decoder::coordinateRequest(Dev).size(), 19);
}

QTEST_GUILESS_MAIN(TestTr151Decoder)
#include "tst_tr151decoder.moc"
