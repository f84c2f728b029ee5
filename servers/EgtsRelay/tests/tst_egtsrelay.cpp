// EgtsRelay end to end: records from a bus peer go through the relay to our own EgtsInlet over
// loopback, as a dispatcher platform that identifies first; the bus tap behind the receiver
// sees every record with its time and position (within the one unit the receiver truncates),
// western and southern ones included. A dispatcher the receiver does not allow gets nothing
// through, and its records stay queued.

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
    m.record.sens_4 = 300;
    // Sensor 13 marks the position valid and sensor 20 is the odometer, the two the packet has
    // fields for.
    m.record.sensors = {Sensor(255, 13, 1), Sensor(255, 20, 1234)};
    return m;
}

} // namespace

class TestEgtsRelay : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void recordsReachTheReceiver_data();
    void recordsReachTheReceiver();

private:
    TestDatabase* tdb = nullptr;
    int carA = 0;
    int carB = 0;
    int carC = 0;
};

// QTest runs this before each data row and cleanup after it, so both rows start with a new
// database and new object ids.
void TestEgtsRelay::init()
{
    tdb = new TestDatabase(QStringLiteral("egtsrelay"));
    if (!tdb->isOpen())
        return;
    carA = TestBuild::addObject(tdb->db(), QStringLiteral("Car A"), QStringLiteral("200005"));
    carB = TestBuild::addObject(tdb->db(), QStringLiteral("Car B"), QStringLiteral("200006"));
    // This text converts to identifier 0, so the relay counts the car's record and does not queue
    // it. That is why three of the four records sent below are expected.
    carC = TestBuild::addObject(tdb->db(), QStringLiteral("Car C"), QStringLiteral("not a number"));
}

void TestEgtsRelay::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestEgtsRelay::recordsReachTheReceiver_data()
{
    QTest::addColumn<QString>("dispatcher");
    QTest::addColumn<bool>("arrive");
    QTest::newRow("allowed dispatcher") << QStringLiteral("4242") << true;
    QTest::newRow("dispatcher not allowed") << QStringLiteral("4243") << false;
}

void TestEgtsRelay::recordsReachTheReceiver()
{
    QFETCH(QString, dispatcher);
    QFETCH(bool, arrive);
    REQUIRE_TEST_DB(*tdb);
    // The port has to be known before either side runs, as the relay is started first and the
    // receiver must then listen where the relay connects.
    const quint16 port = freeTcpPort();
    ReceiverHarness relay(*tdb, QStringLiteral("EgtsRelay"));
    relay.tcpDevicePort = false;
    relay.main[QStringLiteral("RemotePort")] = QString::number(port);
    // Mixed separators on purpose: the object list has to split at both the comma and the
    // semicolon.
    relay.main[QStringLiteral("Objects")] = QStringLiteral("%1,%2;%3").arg(carA).arg(carB).arg(carC);
    relay.main[QStringLiteral("DispatcherId")] = dispatcher;
    // Nothing listens on the port when the relay starts, so delivery depends on its connecting
    // again.
    relay.main[QStringLiteral("ReconnectInterval")] = QStringLiteral("100");
    relay.main[QStringLiteral("ConfirmTimeout")] = QStringLiteral("1000");
    QVERIFY(relay.start());

    // Records sent before the receiver is up wait in the queue.
    const int t = int(QDateTime::currentSecsSinceEpoch()) - 500;
    // The third position lies one unit inside 180 degrees east and 90 degrees south, the ends of
    // the range. Car C's record comes last so that the first three entries match the arrivals
    // index by index.
    const QList<RecordMessage> sent{record(carA, t, 373456789, 557654321), record(carB, t + 1, -733000001, -339999999),
                                    record(carA, t + 2, 1799999999, -899999999), record(carC, t + 3, 5, 5)};
    for (const RecordMessage& m : sent)
        QVERIFY(relay.bus.sendData(0, m.encode()));

    ReceiverHarness inlet(*tdb, QStringLiteral("EgtsInlet"));
    inlet.fixedPort = port;
    inlet.main[QStringLiteral("AllowedDispatchers")] = QStringLiteral("4242");
    QVERIFY(inlet.start());

    if (!arrive) {
        QVERIFY(relay.waitLog(QStringLiteral("did not answer the opening"), 5000));
        QCOMPARE(inlet.bus.records.size(), 0);
        QVERIFY(relay.bus.sendCommand("About", QByteArray(), 3));
        const int about = relay.bus.waitAction("About");
        QVERIFY(about >= 0);
        const QString text = QString::fromUtf8(relay.bus.actions.at(about).second);
        // Three, not four: both records of Car A and the one of Car B wait, while Car C's never
        // entered the queue.
        QVERIFY2(text.contains(QString::fromUtf8("В очереди: 3")), qPrintable(text));
        return;
    }
    QVERIFY2(inlet.bus.waitRecords(3, 10000), relay.errorText().constData());
    // Leaves time for a fourth record to turn up, such as a repeated one or Car C's, before the
    // exact count is checked.
    QTest::qWait(200);
    QCOMPARE(inlet.bus.records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const MobData& got = inlet.bus.records.at(i).record;
        const MobData& want = sent.at(i).record;
        QCOMPARE(got.id, want.id);
        QCOMPARE(got.time_unix, want.time_unix);
        // A step of the 32-bit longitude is 1800000000 / 4294967295, about 0.42 units, and one of
        // latitude half that. Truncating on both sides therefore loses at most one unit.
        QVERIFY2(qAbs(got.sens_1 - want.sens_1) <= 1, qPrintable(QStringLiteral("%1 %2").arg(got.sens_1).arg(want.sens_1)));
        QVERIFY2(qAbs(got.sens_2 - want.sens_2) <= 1, qPrintable(QStringLiteral("%1 %2").arg(got.sens_2).arg(want.sens_2)));
        QCOMPARE(got.sens_3, want.sens_3);
        QCOMPARE(got.sens_4, want.sens_4);
    }
}

QTEST_MAIN(TestEgtsRelay)
#include "tst_egtsrelay.moc"
