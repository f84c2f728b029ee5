// The TR-206 decoder fed bytes directly: position and status sentences with their checksums, the
// live/stored rule, the queued commands a device gets after its next sentence, and every record
// through the shared record checker.

#include "receivers/Tr206Inlet/tr206decoder.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QDateTime>
#include <QtTest>

namespace {

const quint32 Now = quint32(utc(2024, 5, 1, 12, 20, 0));
const int LastTime = utc(2024, 5, 1, 11, 0, 0);
const int LastX = 300000000;
const int LastY = 500000000;
const QByteArray Dev = "860000000000011";

QByteArray withSum(const QByteArray& body, bool lower = false)
{
    quint8 x = 0;
    for (char c : body)
        x ^= quint8(c);
    QByteArray sum = QByteArray::number(x, 16).rightJustified(2, '0');
    sum = lower ? sum.toLower() : sum.toUpper();
    return body + '*' + sum + '!';
}

// A position sentence: 15 fields.
QByteArray position(const QByteArray& x, const QByteArray& y, const QByteArray& time = "121900",
                    const QByteArray& fix = "3", const QByteArray& sats = "9", const QByteArray& status = "00",
                    const QByteArray& mode = "4", const QByteArray& speed = "45", const QByteArray& course = "270",
                    const QByteArray& date = "010524", const QByteArray& dev = Dev)
{
    return "GSr," + dev + ',' + mode + ",0," + status + ',' + fix + ',' + date + ',' + time + ',' + x + ',' + y + ",0,"
        + speed + ',' + course + ',' + sats + ",0";
}

QByteArray status(const QByteArray& bits, const QByteArray& mode = "7", const QByteArray& time = "121900")
{
    return "GSd," + Dev + ',' + mode + ",0," + bits + ",010524," + time + ",1,2";
}

struct Fixture
{
    Tr206Table table;
    Tr206Decoder decoder{table};
    ConnectionState conn;
    DecodeEnv env;

    Fixture()
    {
        TR206Obj d;
        d.objectId = 7;
        d.modem = Dev;
        d.lastState = lastState();
        table.insert(d.modem, d);
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
    }
    static MobData lastState()
    {
        MobData m;
        m.id = 7;
        m.sens_1 = LastX;
        m.sens_2 = LastY;
        m.sens_3 = 7;
        m.sens_4 = 45;
        m.time_unix = LastTime;
        m.sensors.append(Sensor(255, 15, 0, 0));
        return m;
    }
    TR206Obj* dev() { return table.find(Dev); }
};

const QString Ok = QStringLiteral("66=0/0 76=0/0 13=1/0 21=9/0 15=0/0 49=2/0");

QString counted(int n, const QString& middle)
{
    return QStringLiteral("0=%1/0 %2 0=%1/0 54=1/0").arg(n).arg(middle);
}

} // namespace

class TestTr206Decoder : public QObject
{
    Q_OBJECT

private slots:
    void sentences_data();
    void sentences();
    void olderThanLastLiveIsStored();
    void queueKeepsTheLastFive();
    void problemsAreShownAndLogged();
};

void TestTr206Decoder::sentences_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<QByteArray>>("queued");   // the device's queue before the reads
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<int>("pending");

    const int t = utc(2024, 5, 1, 12, 19, 0);
    const QByteArray p = withSum(position("37617530", "55755820"));
    const QString pRec = recordText('r', 376175300, 557558200, 45, 270, t, counted(0, Ok));
    const QList<QByteArray> none;

    QTest::newRow("position with a fix") << QList<QByteArray>{p} << none << QStringList{pRec} << none << true << 0;
    QTest::newRow("west and south are negative")
        << QList<QByteArray>{withSum(position("-70123456", "-33456789"))} << none
        << QStringList{recordText('r', -701234560, -334567890, 45, 270, t, counted(0, Ok))} << none << true << 0;
    QTest::newRow("fix kind 1 keeps the last position")
        << QList<QByteArray>{withSum(position("37617530", "55755820", "121900", "1"))} << none
        << QStringList{recordText('r', LastX, LastY, 45, 270, t,
                                  counted(0, QStringLiteral("66=0/0 76=0/0 13=0/15 21=9/0 15=0/0 49=2/0")))}
        << none << true << 0;
    QTest::newRow("satellites at the threshold keep the last position")
        << QList<QByteArray>{withSum(position("37617530", "55755820", "121900", "3", "6"))} << none
        << QStringList{recordText('r', LastX, LastY, 45, 270, t,
                                  counted(0, QStringLiteral("66=0/0 76=0/0 13=0/15 21=6/0 15=0/0 49=2/0")))}
        << none << true << 0;
    QTest::newRow("position beyond the globe is no fix")
        << QList<QByteArray>{withSum(position("190000000", "55755820"))} << none
        << QStringList{recordText('r', LastX, LastY, 45, 270, t,
                                  counted(0, QStringLiteral("66=0/0 76=0/0 13=0/15 21=9/0 15=0/0 49=2/0")))}
        << none << true << 0;
    QTest::newRow("zero position in a fix takes the last one")
        << QList<QByteArray>{withSum(position("0", "0"))} << none
        << QStringList{recordText('r', LastX, LastY, 45, 270, t, counted(0, Ok))} << none << true << 0;
    QTest::newRow("battery, button and alarm")
        << QList<QByteArray>{withSum(position("37617530", "55755820", "121900", "3", "9", "81"))} << none
        << QStringList{recordText('r', 376175300, 557558200, 45, 270, t,
                                  counted(0, QStringLiteral("66=1/15 76=1/15 13=1/0 21=9/0 15=1/15 49=2/0")))}
        << none << true << 0;
    QTest::newRow("negative speed and a course past a turn are no readings")
        << QList<QByteArray>{withSum(position("37617530", "55755820", "121900", "3", "9", "00", "4", "-3", "400"))}
        << none << QStringList{recordText('r', 376175300, 557558200, 0, 0, t, counted(0, Ok))} << none << true << 0;
    QTest::newRow("mode 8 and a mode beyond the table")
        << QList<QByteArray>{withSum(position("37617530", "55755820", "121900", "3", "9", "00", "8")),
                             withSum(position("37617530", "55755820", "121901", "3", "9", "00", "12"))}
        << none
        << QStringList{recordText('r', 376175300, 557558200, 45, 270, t,
                                  counted(0, QStringLiteral("66=0/0 76=0/0 13=1/0 21=9/0 15=0/0 49=5/0"))),
                       recordText('r', 376175300, 557558200, 45, 270, t + 1,
                                  counted(1, QStringLiteral("66=0/0 76=0/0 13=1/0 21=9/0 15=0/0 49=0/0")))}
        << none << true << 0;
    QTest::newRow("lower-case checksum")
        << QList<QByteArray>{withSum(position("37617530", "55755820", "121902"), true)} << none
        << QStringList{recordText('r', 376175300, 557558200, 45, 270, t + 2, counted(0, Ok))} << none << true << 0;
    QTest::newRow("status sentence keeps position, speed and course")
        << QList<QByteArray>{withSum(status("80"))} << none
        << QStringList{recordText('r', LastX, LastY, 7, 45, t,
                                  counted(0, QStringLiteral("66=1/15 76=0/0 13=0/15 21=0/0 15=1/15 49=3/0")))}
        << none << true << 0;
    QTest::newRow("status sentence without its time makes nothing")
        << QList<QByteArray>{withSum("GSd," + Dev + ",7,0,80,010524")} << none << QStringList{} << none << true << 0;
    QTest::newRow("position and status in one read")
        << QList<QByteArray>{p + withSum(status("00", "3", "121905"))} << none
        << QStringList{pRec, recordText('r', 376175300, 557558200, 45, 270, t + 5,
                                        counted(1, QStringLiteral("66=0/0 76=0/0 13=0/15 21=0/0 15=0/0 49=1/0")))}
        << none << true << 0;
    QTest::newRow("split over three reads") << QList<QByteArray>{p.left(5), p.mid(5, 30), p.mid(35)} << none
                                            << QStringList{pRec} << none << true << 0;
    QTest::newRow("line ends and a broken sentence before")
        << QList<QByteArray>{"\r\nxx!GSr,8600000" + p} << none << QStringList{pRec} << none << true << 0;
    QTest::newRow("181 s behind the clock is stored")
        << QList<QByteArray>{withSum(position("37617530", "55755820", "121659"))} << none
        << QStringList{recordText('a', 376175300, 557558200, 45, 270, utc(2024, 5, 1, 12, 16, 59), counted(0, Ok))}
        << none << true << 0;
    QTest::newRow("180 s behind the clock is live")
        << QList<QByteArray>{withSum(position("37617530", "55755820", "121700"))} << none
        << QStringList{recordText('r', 376175300, 557558200, 45, 270, utc(2024, 5, 1, 12, 17, 0), counted(0, Ok))}
        << none << true << 0;
    // A device clock ahead of the server's goes out stored, at the server's time.
    QTest::newRow("181 s ahead of the clock is stored")
        << QList<QByteArray>{withSum(position("37617530", "55755820", "122301"))} << none
        << QStringList{recordText('a', 376175300, 557558200, 45, 270, int(Now), counted(0, Ok))} << none << true << 0;
    QTest::newRow("date that is none: stored without a time, dropped")
        << QList<QByteArray>{withSum(position("37617530", "55755820", "121900", "3", "9", "00", "4", "45", "270", "320524"))}
        << none << QStringList{} << none << true << 0;
    QTest::newRow("field count other than 15")
        << QList<QByteArray>{withSum(position("37617530", "55755820") + ",9")} << none << QStringList{} << none << true << 0;
    QTest::newRow("queued commands go out even when the sentence does not decode")
        << QList<QByteArray>{withSum(position("37617530", "55755820") + ",9")}
        << QList<QByteArray>{"GSC,860000000000011,N1*QQ!", "GSC,860000000000011,M2*QQ!"} << QStringList{}
        << QList<QByteArray>{"GSC,860000000000011,N1*QQ!", "GSC,860000000000011,M2*QQ!"} << true << 0;
    QTest::newRow("queued commands go out with a record")
        << QList<QByteArray>{p} << QList<QByteArray>{"GSC,860000000000011,Ni*QQ!"} << QStringList{pRec}
        << QList<QByteArray>{"GSC,860000000000011,Ni*QQ!"} << true << 0;
    QTest::newRow("wrong checksum") << QList<QByteArray>{QByteArray(p).replace(p.size() - 2, 1, "0")}
                                    << QList<QByteArray>{"GSC,860000000000011,N1*QQ!"} << QStringList{} << none << false
                                    << 0;
    QTest::newRow("no checksum field") << QList<QByteArray>{position("37617530", "55755820") + '!'} << none
                                       << QStringList{} << none << false << 0;
    QTest::newRow("unknown device")
        << QList<QByteArray>{withSum(position("37617530", "55755820", "121900", "3", "9", "00", "4", "45", "270", "010524",
                                              "860000000000099"))}
        << none << QStringList{} << none << false << 0;
    QTest::newRow("unknown device then a known one")
        << QList<QByteArray>{withSum(position("1", "1", "121900", "3", "9", "00", "4", "45", "270", "010524",
                                              "860000000000099"))
                             + p}
        << none << QStringList{pRec} << none << true << 0;
    QTest::newRow("incomplete sentence waits") << QList<QByteArray>{"zz" + p.left(40)} << none << QStringList{} << none
                                               << false << 40;
    QTest::newRow("a lone G may start a sentence") << QList<QByteArray>{"abcG"} << none << QStringList{} << none << false
                                                   << 1;
    QTest::newRow("bytes that start nothing are dropped") << QList<QByteArray>{"abc\r\nxyz"} << none << QStringList{}
                                                          << none << false << 0;
}

void TestTr206Decoder::sentences()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, queued);
    QFETCH(QStringList, records);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(bool, bound);
    QFETCH(int, pending);

    Fixture fx;
    fx.dev()->commandQueue = queued;
    const DecodeOutput out = feedReads(fx.decoder, fx.conn, fx.env, reads);
    QStringList got;
    for (const OutRecord& r : out.records) {
        CHECK_RECORD(r.message, RecordExpect{r.message.kind, 0, Now, 946684800, 7});
        QVERIFY(r.message.packet.startsWith("GS") && r.message.packet.endsWith('!'));
        got << describeRecord(r.message);
    }
    QCOMPARE(got, records);
    QCOMPARE(out.answers.toList(), answers);
    QCOMPARE(fx.conn.device != nullptr, bound);
    QCOMPARE(fx.conn.buffer.size(), pending);
    if (bound)
        QVERIFY(fx.dev()->commandQueue.isEmpty());
    // Live records become the last state; stored ones leave it alone.
    MobData expected = Fixture::lastState();
    for (const OutRecord& r : out.records) {
        if (r.message.kind == 'r')
            expected = r.message.record;
    }
    QCOMPARE(fx.dev()->lastState, expected);
    QCOMPARE(fx.dev()->recordCount, quint32(records.size()));
}

void TestTr206Decoder::olderThanLastLiveIsStored()
{
    Fixture fx;
    const DecodeOutput out = feedReads(
        fx.decoder, fx.conn, fx.env,
        {withSum(position("37617530", "55755820", "121950")), withSum(position("37617531", "55755821", "121940"))});
    QCOMPARE(out.records.size(), 2);
    QCOMPARE(char(out.records.at(0).message.kind), 'r');
    QCOMPARE(char(out.records.at(1).message.kind), 'a');
    QCOMPARE(fx.dev()->lastState.sens_1, 376175300);
}

void TestTr206Decoder::queueKeepsTheLastFive()
{
    TR206Obj d;
    for (int i = 1; i <= 6; ++i)
        Tr206Decoder::enqueue(d, Tr206Decoder::commandText(Dev, "M" + QByteArray::number(i)));
    QCOMPARE(d.commandQueue.size(), 5);
    QCOMPARE(d.commandQueue.first(), QByteArray("GSC,860000000000011,M2*QQ!"));
    QCOMPARE(d.commandQueue.last(), QByteArray("GSC,860000000000011,M6*QQ!"));
}

void TestTr206Decoder::problemsAreShownAndLogged()
{
    Fixture fx;
    fx.env.inputData = true;
    fx.env.logLevel = 2;
    const QByteArray p = withSum(position("37617530", "55755820"));
    const DecodeOutput out = feedReads(fx.decoder, fx.conn, fx.env,
                                       {QByteArray(p).replace(p.size() - 2, 1, "0"), position("1", "2") + '!',
                                        withSum(position("1", "2") + ",9")});
    QStringList texts;
    for (const OutDisplay& d : out.display)
        texts << d.text;
    QCOMPARE(texts, (QStringList{QStringLiteral("Received data from 10.1.2.3:5555"), QStringLiteral("CRC is incorrect. Skip."),
                                 QStringLiteral("Received data from 10.1.2.3:5555"),
                                 QStringLiteral("CRC-field in message not found. Skip."),
                                 QStringLiteral("Received data from 10.1.2.3:5555"),
                                 QStringLiteral("Field count not match to required. Please check settings of device.")}));
    QCOMPARE(out.log, texts);
    QCOMPARE(out.display.first().bytes, QByteArray(p).replace(p.size() - 2, 1, "0"));
}

QTEST_GUILESS_MAIN(TestTr206Decoder)
#include "tst_tr206decoder.moc"
