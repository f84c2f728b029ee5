// The IntelliInlet program end to end: started with "-settings" on a test database, a supervisor
// and a bus peer played by this test, devices on loopback TCP.

#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

quint32 nowSecs()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

QByteArray report(const QByteArray& device, const QDateTime& t, const QByteArray& counter = "12999")
{
    return device + ",A,37.5,55.75,60,270,0,1,2,3,4,5,6," + t.toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1() + ','
        + counter + ",7,8,9,10,11\r\n";
}

QByteArray commandData(int objectId, const QList<QPair<QByteArray, QByteArray>>& params = {})
{
    DeviceCommand c;
    c.objectId = objectId;
    c.params = params;
    return c.encode();
}

const QRegularExpression D1(QStringLiteral("^\\*HQ,000,D1,\\d{6},%1,1,1#$"));

} // namespace

class TestIntelliInlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsAndEcho();
    void newerConnectionReplacesOlder();
    void timingCommand();

private:
    TestDatabase* tdb = nullptr;
    int car = 0;
    int other = 0;
};

void TestIntelliInlet::init()
{
    tdb = new TestDatabase(QStringLiteral("intelli_e2e"));
    if (!tdb->isOpen())
        return;
    car = TestBuild::addObject(tdb->db(), QStringLiteral("Car"), QStringLiteral("42"));
    other = TestBuild::addObject(tdb->db(), QStringLiteral("Other"), QStringLiteral("77"));
}

void TestIntelliInlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestIntelliInlet::recordsAndEcho()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("IntelliInlet"));
    QVERIFY(h.start());
    const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-120);

    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.sendInPieces(hex("FA F8 00 00 2A 00"), 2));
    QCOMPARE(dev.readAnswer(6), hex("FA F8 00 00 2A 00"));
    QVERIFY(dev.sendInPieces(report("42", t), 4));
    QVERIFY(h.bus.waitRecords(1));
    // A burst of two reports in one write.
    QVERIFY(dev.send(report("00042", t.addSecs(1)) + report("42", t.addSecs(2), "1000")));
    QVERIFY(h.bus.waitRecords(3));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 3);
    const quint32 now = nowSecs();
    for (int i = 0; i < 3; ++i) {
        const RecordMessage& m = h.bus.records.at(i);
        CHECK_RECORD(m, RecordExpect{'r', 0, now, 946684800, car});
        QCOMPARE(m.record.sens_1, 375000000);
        QCOMPARE(m.record.sens_2, 557500000);
        QCOMPARE(m.record.time_unix, int(t.toSecsSinceEpoch()) + i);
        QCOMPARE(m.record.sensors.last(), Sensor(255, -1, float(i), 0));
    }
    QCOMPARE(h.bus.records.at(0).packet, report("42", t));
    QVERIFY(h.bus.records.at(2).record.sensors.contains(Sensor(255, 20, 1.0f, 0)));
}

void TestIntelliInlet::newerConnectionReplacesOlder()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("IntelliInlet"));
    QVERIFY(h.start());
    DeviceStandIn first;
    QVERIFY(first.connectTo(h.port()));
    QVERIFY(first.send(hex("FA F8 00 00 2A 00")));
    QCOMPARE(first.readAnswer(6), hex("FA F8 00 00 2A 00"));
    DeviceStandIn second;
    QVERIFY(second.connectTo(h.port()));
    QVERIFY(second.send(report("42", QDateTime::currentDateTimeUtc())));
    QVERIFY(first.waitClosed());
    QVERIFY(second.isConnected());
    QVERIFY(h.bus.waitRecords(1));
}

void TestIntelliInlet::timingCommand()
{
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    QVERIFY(TestBuild::addCommand(db, car, QStringLiteral("active"), 4) > 0);
    const int granted = TestBuild::addUserStored(db, QStringLiteral("operator"), QStringLiteral("x"));
    const int stranger = TestBuild::addUserStored(db, QStringLiteral("stranger"), QStringLiteral("x"));
    QVERIFY(TestBuild::addRight(db, granted, car, 204));

    ReceiverHarness h(*tdb, QStringLiteral("IntelliInlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(hex("FA F8 00 00 2A 00")));
    QCOMPARE(dev.readAnswer(6), hex("FA F8 00 00 2A 00"));

    QVERIFY(h.bus.sendCommand("active", commandData(car, {{"timeout", "30"}}), stranger));
    QVERIFY(h.waitLog(QStringLiteral("Command active for object %1 refused").arg(car)));
    QVERIFY(dev.readAnswer(1, 300).isEmpty());

    QVERIFY(h.bus.sendCommand("active", commandData(car, {{"timeout", "70000"}}), granted));
    QVERIFY(h.waitLog(QStringLiteral("timeout 70000 is out of range")));
    QVERIFY(dev.readAnswer(1, 300).isEmpty());

    QVERIFY(h.bus.sendCommand("active", commandData(car, {{"timeout", "30"}, {"other", "1"}, {"timeout", "60"}}), granted));
    const QByteArray both = dev.readAnswer(50);
    QCOMPARE(both.size(), 50);
    QVERIFY2(QRegularExpression(D1.pattern().arg(30)).match(QString::fromLatin1(both.left(25))).hasMatch(), both.constData());
    QVERIFY2(QRegularExpression(D1.pattern().arg(60)).match(QString::fromLatin1(both.mid(25))).hasMatch(), both.constData());

    // Commands that send nothing, and a device that never reported.
    QVERIFY(h.bus.sendCommand("alarm_off", commandData(car), -1));
    QVERIFY(h.bus.sendCommand("active", commandData(other, {{"timeout", "30"}}), -1));
    QVERIFY(dev.readAnswer(1, 300).isEmpty());
}

QTEST_GUILESS_MAIN(TestIntelliInlet)
#include "tst_intelliinlet.moc"
