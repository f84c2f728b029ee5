// The Pritok BK-031 decoder fed bytes directly: STATUS and SNYAT positions, presence messages,
// messages joined across reads on their connection, line ends, and every record through the
// shared record checker.

#include "receivers/PritokBk031Inlet/bk031decoder.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QDataStream>
#include <QtTest>

using namespace bk031;

namespace {

const quint32 Now = 1714565000;
const int LastX = 300000000;
const int LastY = 500000000;

QByteArray status(const QByteArray& valid = "A", const QByteArray& ns = "N", const QByteArray& ew = "E",
                  const QByteArray& lat = "5545.1234", const QByteArray& lon = "03736.5678", const QByteArray& speed = "10.0",
                  const QByteArray& course = "90.0")
{
    return "#000123:STATUS," + valid + ',' + lat + ',' + ns + ',' + lon + ',' + ew + ',' + speed + ',' + course;
}

struct Fixture
{
    Bk031Table table;
    Bk031Decoder decoder{table};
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
        d.lastState.time_unix = 1714560000;
        table.insert(123, d);
        TcpObj z;
        z.objectId = 78;
        z.modem = "124";
        z.lastState.id = 78;
        table.insert(124, z);
        conn->peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn->peerPort = 5555;
        env.now = Now;
    }
};

QString actionText(const OutAction& a)
{
    MobData m;
    QDataStream s(a.data);
    s.setVersion(QDataStream::Qt_4_5);
    s >> m;
    return QStringLiteral("%1/%2 %3 %4 %5 %6").arg(QString::fromUtf8(a.command), QString::fromUtf8(a.second)).arg(m.id).arg(m.sens_1).arg(m.sens_2).arg(m.time_unix);
}

} // namespace

class TestBk031Decoder : public QObject
{
    Q_OBJECT

private slots:
    void messages_data();
    void messages();
    void headers_data();
    void headers();
};

void TestBk031Decoder::messages_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("bound");

    const QString ok = QStringLiteral("54=1/0 49=0/0 13=1/0 0=%1/0");
    const QString okRec = recordText('r', 376094633, 557520566, 18, 90, int(Now), ok.arg(2));
    QTest::newRow("STATUS") << QList<QByteArray>{status()} << QStringList{okRec} << QStringList{} << true;
    QTest::newRow("south and west") << QList<QByteArray>{status("A", "S", "W")}
                                    << QStringList{recordText('r', -376094633, -557520566, 18, 90, int(Now), ok.arg(2))}
                                    << QStringList{} << true;
    QTest::newRow("not valid keeps the last position")
        << QList<QByteArray>{status("V")}
        << QStringList{recordText('r', LastX, LastY, 5, 45, int(Now), QStringLiteral("54=1/0 49=0/0 13=0/15 0=2/15"))}
        << QStringList{} << true;
    QTest::newRow("valid but empty coordinates are no fix")
        << QList<QByteArray>{status("A", "N", "E", "", "")}
        << QStringList{recordText('r', LastX, LastY, 5, 45, int(Now), QStringLiteral("54=1/0 49=0/0 13=0/15 0=2/15"))}
        << QStringList{} << true;
    QTest::newRow("valid but unreadable latitude is no fix")
        << QList<QByteArray>{status("A", "N", "E", "55x5.1234")}
        << QStringList{recordText('r', LastX, LastY, 5, 45, int(Now), QStringLiteral("54=1/0 49=0/0 13=0/15 0=2/15"))}
        << QStringList{} << true;
    QTest::newRow("course with a line end after it") << QList<QByteArray>{status() + "\r\n"} << QStringList{okRec}
                                                     << QStringList{} << true;
    QTest::newRow("SNYAT") << QList<QByteArray>{"#000123:SNYAT,1,2,3,4,5,6,7," + status().mid(8)} << QStringList{okRec}
                           << QStringList{} << true;
    QTest::newRow("half a knot is 0 km/h")
        << QList<QByteArray>{status("A", "N", "E", "5545.1234", "03736.5678", "0.5")}
        << QStringList{recordText('r', 376094633, 557520566, 0, 90, int(Now), ok.arg(2))} << QStringList{} << true;
    QTest::newRow("cut after field 3, the rest in the next read")
        << QList<QByteArray>{status().left(31), status().mid(31)}
        << QStringList{recordText('r', 376094633, 557520566, 18, 90, int(Now), ok.arg(3))} << QStringList{} << true;
    QTest::newRow("an incomplete message longer than 112 bytes is not kept")
        << QList<QByteArray>{"#000123:STATUS," + QByteArray(120, 'x'), ",1,2,3,4,5,6,7,8"} << QStringList{} << QStringList{}
        << true;
    QTest::newRow("presence") << QList<QByteArray>{"#000123:HELLO"} << QStringList{}
                              << QStringList{QStringLiteral("ServerMessage/On_line 77 %1 %2 %3").arg(LastX).arg(LastY).arg(Now)}
                              << true;
    QTest::newRow("two messages on two lines of one read")
        << QList<QByteArray>{"#000123:HELLO\r\n" + status() + "\r\n"} << QStringList{recordText('r', 376094633, 557520566, 18, 90, int(Now), ok.arg(3))}
        << QStringList{QStringLiteral("ServerMessage/On_line 77 %1 %2 %3").arg(LastX).arg(LastY).arg(Now)} << true;
    QTest::newRow("unknown device") << QList<QByteArray>{"#000125:STATUS,A,1,N,2,E,3,4"} << QStringList{} << QStringList{}
                                    << false;
    QTest::newRow("a byte before the header") << QList<QByteArray>{" " + status()} << QStringList{} << QStringList{} << false;
    QTest::newRow("continuation without a message before it") << QList<QByteArray>{",03736.5678,E,10.0,90.0"}
                                                              << QStringList{} << QStringList{} << false;
}

void TestBk031Decoder::messages()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(QStringList, actions);
    QFETCH(bool, bound);

    Fixture fx;
    const DecodeOutput out = feedReads(fx.decoder, *fx.conn, fx.env, reads);
    QStringList got;
    for (const OutRecord& r : out.records) {
        CHECK_RECORD(r.message, RecordExpect{'r', 0, Now, 946684800, 77});
        QVERIFY(r.message.packet.startsWith("#000123:"));
        got << describeRecord(r.message);
    }
    QCOMPARE(got, records);
    QStringList gotActions;
    for (const OutAction& a : out.actions)
        gotActions << actionText(a);
    QCOMPARE(gotActions, actions);
    QVERIFY(out.answers.isEmpty());
    QCOMPARE(fx.conn->device != nullptr, bound);
}

void TestBk031Decoder::headers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("number");
    QTest::newRow("six digits") << QByteArray("#000123:X") << true << 123u;
    QTest::newRow("no colon at eight") << QByteArray("#00123:X") << false << 0u;
    QTest::newRow("letters") << QByteArray("#00a123:X") << false << 0u;
    QTest::newRow("not first") << QByteArray("x#000123:") << false << 0u;
    QTest::newRow("short") << QByteArray("#000123") << false << 0u;
}

void TestBk031Decoder::headers()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(uint, number);
    quint32 n = 0;
    QCOMPARE(Bk031Decoder::header(text, n), ok);
    if (ok)
        QCOMPARE(n, quint32(number));
}

QTEST_GUILESS_MAIN(TestBk031Decoder)
#include "tst_bk031decoder.moc"
