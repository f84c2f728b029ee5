// The PritokInlet program end to end on a test database, with a supervisor and a bus peer played
// by this test and devices on loopback TCP: records, the state requests, and a device that comes
// back on a new connection.

#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QtTest>

namespace {

QByteArray nav(qint64 t, const QByteArray& lat = "5546.1234")
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    return "<D6 1 2 " + d.toString(QStringLiteral("hhmmss")).toLatin1() + ".0,A," + lat + ",N,03736.5678,E,10.0,90.0,"
        + d.toString(QStringLiteral("ddMMyy")).toLatin1() + ",,>";
}

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

class TestPritokInlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsAndStateRequests();
    void groupsAcrossWrites();
    void newConnectionReplacesTheOld();
    void about();

private:
    TestDatabase* tdb = nullptr;
    int unit = 0;
};

void TestPritokInlet::init()
{
    tdb = new TestDatabase(QStringLiteral("pritok_e2e"));
    if (!tdb->isOpen())
        return;
    unit = TestBuild::addObject(tdb->db(), QStringLiteral("Unit"), QStringLiteral("123"));
    TestBuild::addObject(tdb->db(), QStringLiteral("Other"), QStringLiteral("124"));
}

void TestPritokInlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestPritokInlet::recordsAndStateRequests()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("PritokInlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    // A header "H01" is answered with the state request number 0, and makes no record.
    QVERIFY(dev.send("<H01 1 2 123>"));
    QCOMPARE(dev.readAnswer(16), QByteArray("<C 0 8 1 33 3>"));
    // A group in pieces, then two groups in one write.
    const qint64 t = nowSecs() - 30;
    QVERIFY(dev.sendInPieces("<H00 1 2 123>" + nav(t) + "<D32 a b c d 11 xxx0 12000>", 3));
    QVERIFY(h.bus.waitRecords(1));
    QVERIFY(dev.send("<H00 1 2 123>" + nav(t + 1) + "\r\n<H00 1 2 123>" + nav(t + 2, "5546.1235")));
    QVERIFY(h.bus.waitRecords(3));
    QTest::qWait(100);
    QCOMPARE(h.bus.records.size(), 3);
    const quint32 now = quint32(nowSecs());
    for (const RecordMessage& m : h.bus.records)
        CHECK_RECORD(m, RecordExpect{'r', 0, now, 946684800, unit});
    const MobData& r0 = h.bus.records.at(0).record;
    QCOMPARE(r0.sens_1, 376094633);
    QCOMPARE(r0.sens_2, 557687233);
    QCOMPARE(r0.time_unix, int(t));
    QVERIFY(r0.sensors.contains(Sensor(255, 76, 1.0f, 15)));
    QVERIFY(r0.sensors.contains(Sensor(255, 50, 0.0f, 0)));
    QCOMPARE(h.bus.records.at(2).record.time_unix, int(t + 2));
    QVERIFY(h.bus.records.at(0).packet.startsWith("<H00 1 2 123>"));
}

// A group whose navigation frame comes in a later write keeps its position; a group without one
// goes out once the connection has been quiet for a while.
void TestPritokInlet::groupsAcrossWrites()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("PritokInlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    const qint64 t = nowSecs() - 30;
    QVERIFY(dev.send("<H00 1 2 123>"));
    QTest::qWait(300);
    QVERIFY(dev.send(nav(t)));
    QVERIFY(h.bus.waitRecords(1));
    QCOMPARE(h.bus.records.at(0).record.sens_1, 376094633);
    QCOMPARE(h.bus.records.at(0).record.time_unix, int(t));
    QVERIFY(dev.send("<H00 1 2 123><D32 a b c d 11 xxx0 12000>"));
    QVERIFY(h.bus.waitRecords(2, 8000));
    const MobData& r = h.bus.records.at(1).record;
    QCOMPARE(r.sens_1, 376094633);
    QCOMPARE(r.time_unix, int(t));
    QVERIFY(r.sensors.contains(Sensor(255, 76, 1.0f, 15)));
    // A group still open when the device hangs up goes out with the close.
    QVERIFY(dev.send("<H00 1 2 123><D32 a b c d 00 xxx0 13000>"));
    QTest::qWait(100);
    dev.socket.disconnectFromHost();
    QVERIFY(h.bus.waitRecords(3, 1500));
    QVERIFY(h.bus.records.at(2).record.sensors.contains(Sensor(255, 20, 13.0f, 0)));
}

void TestPritokInlet::newConnectionReplacesTheOld()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("PritokInlet"));
    QVERIFY(h.start());
    DeviceStandIn first;
    QVERIFY(first.connectTo(h.port()));
    QVERIFY(first.send("<H00 1 2 123>" + nav(nowSecs() - 10)));
    QVERIFY(h.bus.waitRecords(1));
    // The periodic state request reaches the bound device on the next housekeeping tick.
    QCOMPARE(first.readAnswer(16, 3000), QByteArray("<C 0 8 1 33 3>"));
    DeviceStandIn second;
    QVERIFY(second.connectTo(h.port()));
    QVERIFY(second.send("<H00 1 2 123>" + nav(nowSecs() - 5)));
    QVERIFY(h.bus.waitRecords(2));
    // The old connection is not left open and unsupervised.
    QVERIFY(first.waitClosed());
    QVERIFY(second.isConnected());
}

void TestPritokInlet::about()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("PritokInlet"));
    QVERIFY(h.start());
    DeviceStandIn bound;
    QVERIFY(bound.connectTo(h.port()));
    QVERIFY(bound.send("<H00 1 2 123>" + nav(nowSecs() - 10)));
    QVERIFY(h.bus.waitRecords(1));
    DeviceStandIn idle;
    QVERIFY(idle.connectTo(h.port()));
    QTest::qWait(200);
    QVERIFY(h.bus.sendCommand("About", QByteArray(), 3));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    QCOMPARE(h.bus.actions.at(about).id, 3);
    const QString text = QString::fromUtf8(h.bus.actions.at(about).second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: 5.4.26:07fc49b11af4")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Сервер базы данных")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Загружено объектов: 2\nАктивных подключений: 1\nНеопределенных подключений: 1")),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TestPritokInlet)
#include "tst_pritokinlet.moc"
