// The PritokBk031Inlet program end to end on a test database, with a supervisor and a bus peer
// played by this test and devices on loopback TCP: positions, a message split by TCP, presence,
// and a device that comes back on a new connection.

#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QtTest>

namespace {

const QByteArray Status = "#000123:STATUS,A,5545.1234,N,03736.5678,E,10.0,90.0\r\n";

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

class TestPritokBk031Inlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void positionsOverLoopback();
    void newConnectionReplacesTheOld();
    void about();

private:
    TestDatabase* tdb = nullptr;
    int unit = 0;
};

void TestPritokBk031Inlet::init()
{
    tdb = new TestDatabase(QStringLiteral("bk031_e2e"));
    if (!tdb->isOpen())
        return;
    unit = TestBuild::addObject(tdb->db(), QStringLiteral("Unit"), QStringLiteral("123"));
    TestBuild::addObject(tdb->db(), QStringLiteral("Other"), QStringLiteral("124"));
}

void TestPritokBk031Inlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestPritokBk031Inlet::positionsOverLoopback()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("PritokBk031Inlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(Status));
    QVERIFY(h.bus.waitRecords(1));
    // Cut by TCP: the rest arrives without a header and is joined on this connection.
    QVERIFY(dev.sendInPieces(Status, 2, 100));
    QVERIFY(h.bus.waitRecords(2));
    QVERIFY(dev.send("#000123:PING\r\n"));
    QVERIFY(h.bus.waitAction("ServerMessage", "On_line") >= 0);
    QTest::qWait(100);
    QCOMPARE(h.bus.records.size(), 2);
    const quint32 now = quint32(nowSecs());
    for (const RecordMessage& m : h.bus.records) {
        CHECK_RECORD(m, RecordExpect{'r', 0, now, 946684800, unit});
        QCOMPARE(m.record.sens_1, 376094633);
        QCOMPARE(m.record.sens_2, 557520566);
        QCOMPARE(m.record.sens_4, 90);
    }
    QCOMPARE(h.bus.records.at(1).packet, Status.left(Status.size() - 2));
    QVERIFY(dev.readAnswer(1, 200).isEmpty());
}

void TestPritokBk031Inlet::newConnectionReplacesTheOld()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("PritokBk031Inlet"));
    QVERIFY(h.start());
    DeviceStandIn first;
    QVERIFY(first.connectTo(h.port()));
    QVERIFY(first.send(Status));
    QVERIFY(h.bus.waitRecords(1));
    DeviceStandIn second;
    QVERIFY(second.connectTo(h.port()));
    QVERIFY(second.send(Status));
    QVERIFY(h.bus.waitRecords(2));
    // The replaced connection is closed, not left open and unsupervised.
    QVERIFY(first.waitClosed());
    QVERIFY(second.isConnected());
}

void TestPritokBk031Inlet::about()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("PritokBk031Inlet"));
    QVERIFY(h.start());
    DeviceStandIn bound;
    QVERIFY(bound.connectTo(h.port()));
    QVERIFY(bound.send(Status));
    QVERIFY(h.bus.waitRecords(1));
    DeviceStandIn idle1;
    QVERIFY(idle1.connectTo(h.port()));
    DeviceStandIn idle2;
    QVERIFY(idle2.connectTo(h.port()));
    QTest::qWait(200);
    QVERIFY(h.bus.sendCommand("About", QByteArray(), 4));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    QCOMPARE(h.bus.actions.at(about).id, 4);
    const QString text = QString::fromUtf8(h.bus.actions.at(about).second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: 5.4.20:41e56e466e7b")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Сервер базы данных")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Загружено объектов: 2\nАктивных подключений: 1\nНеопределенных подключений: 2")),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TestPritokBk031Inlet)
#include "tst_pritokbk031inlet.moc"
