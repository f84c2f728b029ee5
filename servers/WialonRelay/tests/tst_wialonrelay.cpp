// WialonRelay end to end: the program on a test database takes records from a bus peer and
// sends them to our own WialonInlet over loopback; a bus tap behind the receiver checks that
// every record arrives with its time and position (within the one unit the receiver truncates),
// also those sent while the receiver was away.

#include "receivers/skeleton/testing/receiverharness.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QtTest>

namespace {

RecordMessage record(int id, int t, int x, int y)
{
    RecordMessage m;
    m.record.id = id;
    m.record.time_unix = t;
    m.record.sens_1 = x;
    m.record.sens_2 = y;
    m.record.sens_3 = 40;
    m.record.sens_4 = 90;
    m.packet = "raw";
    return m;
}

int now()
{
    return int(QDateTime::currentSecsSinceEpoch());
}

} // namespace

class TestWialonRelay : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void recordsReachTheReceiver();
    void nothingLostWhileTheReceiverIsAway();
    void commandsOnlyFromTheirSenders();

private:
    void startRelay(ReceiverHarness& relay, quint16 port, const QString& objects);
    TestDatabase* tdb = nullptr;
    int carA = 0;
    int carB = 0;
    int carC = 0;
};

void TestWialonRelay::init()
{
    tdb = new TestDatabase(QStringLiteral("wialonrelay"));
    if (!tdb->isOpen())
        return;
    carA = TestBuild::addObject(tdb->db(), QStringLiteral("Car A"), QStringLiteral("860001"));
    carB = TestBuild::addObject(tdb->db(), QStringLiteral("Car B"), QStringLiteral("860002"));
    carC = TestBuild::addObject(tdb->db(), QStringLiteral("Car C")); // no unit identifier
}

void TestWialonRelay::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestWialonRelay::startRelay(ReceiverHarness& relay, quint16 port, const QString& objects)
{
    relay.tcpDevicePort = false;
    relay.main[QStringLiteral("RemoteHost")] = QStringLiteral("127.0.0.1");
    relay.main[QStringLiteral("RemotePort")] = QString::number(port);
    relay.main[QStringLiteral("Objects")] = objects;
    relay.main[QStringLiteral("IdFieldName")] = QStringLiteral("modem");
    relay.main[QStringLiteral("ReconnectInterval")] = QStringLiteral("100");
    relay.main[QStringLiteral("ConfirmTimeout")] = QStringLiteral("3000");
    QVERIFY(relay.start());
}

void TestWialonRelay::recordsReachTheReceiver()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness inlet(*tdb, QStringLiteral("WialonInlet"));
    QVERIFY(inlet.start());
    ReceiverHarness relay(*tdb, QStringLiteral("WialonRelay"));
    startRelay(relay, inlet.port(), QStringLiteral("*"));
    if (QTest::currentTestFailed())
        return;

    const int t = now() - 100;
    const QList<RecordMessage> sent{record(carA, t, 373456789, 557654321), record(carB, t + 1, -733000001, -339999999),
                                    record(carA, t + 2, 1, -1), record(carC, t + 3, 10, 10)};
    for (const RecordMessage& m : sent)
        QVERIFY(relay.bus.sendData(0, m.encode()));
    // Only records: an information frame of the same bytes is no position.
    QVERIFY(relay.bus.sendData(1, record(carA, t + 4, 5, 5).encode()));

    QVERIFY2(inlet.bus.waitRecords(3, 10000), relay.errorText().constData());
    QTest::qWait(300);
    QCOMPARE(inlet.bus.records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const MobData& got = inlet.bus.records.at(i).record;
        const MobData& want = sent.at(i).record;
        QCOMPARE(got.id, want.id);
        QCOMPARE(got.time_unix, want.time_unix);
        QVERIFY2(qAbs(got.sens_1 - want.sens_1) <= 1, qPrintable(QString::number(got.sens_1)));
        QVERIFY2(qAbs(got.sens_2 - want.sens_2) <= 1, qPrintable(QString::number(got.sens_2)));
        QCOMPARE(got.sens_3, want.sens_3);
        QCOMPARE(got.sens_4, want.sens_4);
    }
    // The object without a unit was counted, not sent.
    QVERIFY(relay.bus.sendCommand("About", QByteArray(), 3));
    const int about = relay.bus.waitAction("About");
    QVERIFY(about >= 0);
    const QString text = QString::fromUtf8(relay.bus.actions.at(about).second);
    QVERIFY2(text.contains(QString::fromUtf8("Без идентификатора (не отправлены): 1")), qPrintable(text));
    QVERIFY2(text.contains(QString::fromUtf8("В очереди: 0")), qPrintable(text));
}

void TestWialonRelay::nothingLostWhileTheReceiverIsAway()
{
    REQUIRE_TEST_DB(*tdb);
    const quint16 port = freeTcpPort();
    ReceiverHarness relay(*tdb, QStringLiteral("WialonRelay"));
    startRelay(relay, port, QStringLiteral("%1 %2").arg(carA).arg(carB));
    if (QTest::currentTestFailed())
        return;
    const int t = now() - 200;
    int n = 0;
    for (; n < 20; ++n)
        QVERIFY(relay.bus.sendData(0, record(n % 2 ? carB : carA, t + n, 300000000 + n, 500000000 - n).encode()));

    ReceiverHarness inlet(*tdb, QStringLiteral("WialonInlet"));
    inlet.fixedPort = port;
    QVERIFY(inlet.start());
    QVERIFY2(inlet.bus.waitRecords(20, 15000), relay.errorText().constData());

    // Away again: the records of the outage follow once it is back.
    inlet.stop();
    for (; n < 30; ++n)
        QVERIFY(relay.bus.sendData(0, record(n % 2 ? carB : carA, t + n, 300000000 + n, 500000000 - n).encode()));
    ReceiverHarness again(*tdb, QStringLiteral("WialonInlet"));
    again.fixedPort = port;
    QVERIFY(again.start());
    // In order: the last record of the outage comes last, after any sent again.
    QVERIFY2(waitForCondition(
                 [&] { return !again.bus.records.isEmpty() && again.bus.records.last().record.time_unix == t + 29; }, 15000),
             relay.errorText().constData());

    QList<int> first;
    for (const RecordMessage& m : qAsConst(inlet.bus.records))
        first << m.record.time_unix;
    QList<int> second;
    for (const RecordMessage& m : qAsConst(again.bus.records))
        second << m.record.time_unix;
    // A record the first receiver took but had not answered when it stopped comes again (the
    // archive keeps it once); nothing else may.
    while (!second.isEmpty() && !first.isEmpty() && second.first() <= first.last()) {
        QVERIFY2(first.contains(second.first()), qPrintable(QString::number(second.first() - t)));
        second.removeFirst();
    }
    QList<int> expected;
    for (int i = 0; i < 30; ++i)
        expected << t + i;
    QCOMPARE(first + second, expected);
}

void TestWialonRelay::commandsOnlyFromTheirSenders()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness relay(*tdb, QStringLiteral("WialonRelay"));
    startRelay(relay, freeTcpPort(), QStringLiteral("*"));
    if (QTest::currentTestFailed())
        return;
    const int user = TestBuild::addUser(tdb->db(), QStringLiteral("oper"), QStringLiteral("pw"));
    QVERIFY(user > 0);
    QVERIFY(relay.bus.sendCommand("ReloadConfig", QByteArray(), user));
    QVERIFY(relay.waitLog(QStringLiteral("\"ReloadConfig\" from user %1 refused").arg(user)));
    QVERIFY(relay.bus.sendCommand("QuitSignal", QByteArray(), user));
    QVERIFY(relay.waitLog(QStringLiteral("\"QuitSignal\" from user %1 refused").arg(user)));
    QVERIFY(relay.running());
    QVERIFY(relay.bus.sendCommand("QuitSignal", QByteArray(), -1));
    QCOMPARE(relay.waitFinished(), 0);
}

QTEST_MAIN(TestWialonRelay)
#include "tst_wialonrelay.moc"
