// TransNavigationRelay end to end: records from a bus peer go through the relay to our own
// TransNavigationInlet over loopback, after its login; the bus tap behind the receiver sees
// every record with exactly its time and position, western and southern ones included, also
// those queued while the receiver was away.

#include "receivers/skeleton/testing/receiverharness.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QtTest>

namespace {

// 40 and 300 fit into the 16 bits the frame has for each, so they can be compared unchanged at the
// other end. Sensor 13 sets the top status bit of the record.
RecordMessage record(int id, int t, int x, int y)
{
    RecordMessage m;
    m.record.id = id;
    m.record.time_unix = t;
    m.record.sens_1 = x;
    m.record.sens_2 = y;
    m.record.sens_3 = 40;
    m.record.sens_4 = 300;
    m.record.sensors = {Sensor(255, 13, 1)};
    return m;
}

} // namespace

class TestTransNavigationRelay : public QObject
{
    Q_OBJECT
private slots:
    void recordsReachTheReceiver();
};

void TestTransNavigationRelay::recordsReachTheReceiver()
{
    TestDatabase tdb(QStringLiteral("tnrelay"));
    REQUIRE_TEST_DB(tdb);
    const int carA = TestBuild::addObject(tdb.db(), QStringLiteral("Car A"), QStringLiteral("5001"));
    const int carB = TestBuild::addObject(tdb.db(), QStringLiteral("Car B"), QStringLiteral("5002"));
    // Car C is added without the last argument the other two get. Its record is the fourth one
    // sent and is expected not to arrive.
    const int carC = TestBuild::addObject(tdb.db(), QStringLiteral("Car C"));

    // The port is picked before anything listens on it: the relay starts first and finds no
    // receiver there.
    const quint16 port = freeTcpPort();
    ReceiverHarness relay(tdb, QStringLiteral("TransNavigationRelay"));
    relay.tcpDevicePort = false;
    relay.main[QStringLiteral("RemotePort")] = QString::number(port);
    relay.main[QStringLiteral("Objects")] = QStringLiteral("*");
    relay.main[QStringLiteral("LoginId")] = QStringLiteral("00112233445566778899aabbccddeeff");
    relay.main[QStringLiteral("ReconnectInterval")] = QStringLiteral("100");
    relay.main[QStringLiteral("ConfirmTimeout")] = QStringLiteral("2000");
    QVERIFY(relay.start());

    const int t = int(QDateTime::currentSecsSinceEpoch()) - 500;
    // Each record has its own second, so a mix-up shows. Coordinates such as 1799999999 need all
    // their digits; a detour through a single-precision float would change them.
    const QList<RecordMessage> sent{record(carA, t, 373456789, 557654321), record(carB, t + 1, -733000001, -339999999),
                                    record(carA, t + 2, 1799999999, -899999999), record(carC, t + 3, 5, 5)};
    // The receiver does not run yet, so the relay has to hold these records until it can log in.
    for (const RecordMessage& m : sent)
        QVERIFY(relay.bus.sendData(0, m.encode()));

    ReceiverHarness inlet(tdb, QStringLiteral("TransNavigationInlet"));
    inlet.fixedPort = port;
    QVERIFY(inlet.start());
    QVERIFY2(inlet.bus.waitRecords(3, 10000), relay.errorText().constData());
    // Leaves time for a wrongly forwarded fourth record to turn up before the count is checked.
    QTest::qWait(200);
    QCOMPARE(inlet.bus.records.size(), 3);
    // Comparing by position also proves that the records arrive in the order they were sent.
    for (int i = 0; i < 3; ++i) {
        const MobData& got = inlet.bus.records.at(i).record;
        const MobData& want = sent.at(i).record;
        QCOMPARE(got.id, want.id);
        QCOMPARE(got.time_unix, want.time_unix);
        QCOMPARE(got.sens_1, want.sens_1);
        QCOMPARE(got.sens_2, want.sens_2);
        QCOMPARE(got.sens_3, want.sens_3);
        QCOMPARE(got.sens_4, want.sens_4);
    }
    // The login identifier never reaches the live view.
    QVERIFY(relay.bus.sendCommand("Input_Data_On", QByteArray(), 3));
    // Stopping the receiver and starting another on the same port forces a new connection, whose
    // login then passes through the live view that was just switched on.
    inlet.stop();
    ReceiverHarness again(tdb, QStringLiteral("TransNavigationInlet"));
    again.fixedPort = port;
    QVERIFY(again.start());
    const int shown = relay.bus.waitAction("InData", "Connection established.", 10000);
    // The result is an index into the recorded actions and is negative when none came in time, so
    // it must be checked before its use below.
    QVERIFY(shown >= 0);
    QVERIFY(!relay.bus.actions.at(shown).data.contains(QByteArray::fromHex("00112233445566778899aabbccddeeff")));
    // The asterisks prove that the login was shown in masked form; the line above alone would also
    // pass if it had been left out.
    QVERIFY(relay.bus.actions.at(shown).data.contains(QByteArray(16, '*')));
}

QTEST_MAIN(TestTransNavigationRelay)
#include "tst_transnavigationrelay.moc"
