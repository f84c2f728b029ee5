// The Tr151Inlet program end to end on a test database, with a supervisor and a bus peer played
// by this test and devices on loopback TCP: records, the coordinate request of an operator and
// of the alarm poll, and the settings template.

#include "receivers/Tr151Inlet/tr151decoder.h"
#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QSettings>
#include <QtTest>

namespace {

const QByteArray Dev = "860000000000151";

QByteArray packet(qint64 t, const QByteArray& code = "1", const QByteArray& lon = "E03730.5000")
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    return '$' + Dev + ',' + code + ",3," + d.toString(QStringLiteral("ddMMyy")).toLatin1() + ','
        + d.toString(QStringLiteral("hhmmss")).toLatin1() + ',' + lon + ",N5545.1234,150.0,12.5,181.9,7,1.2!";
}

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

QByteArray commandData(int objectId)
{
    DeviceCommand c;
    c.objectId = objectId;
    return c.encode();
}

} // namespace

class TestTr151Inlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsOverLoopback();
    void coordinateRequests();
    void templateKeys();

private:
    TestDatabase* tdb = nullptr;
    int tracker = 0;
};

void TestTr151Inlet::init()
{
    tdb = new TestDatabase(QStringLiteral("tr151_e2e"));
    if (!tdb->isOpen())
        return;
    tracker = TestBuild::addObject(tdb->db(), QStringLiteral("Tracker"), QString::fromLatin1(Dev));
    TestBuild::addObject(tdb->db(), QStringLiteral("Other"), QStringLiteral("860000000000152"));
}

void TestTr151Inlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestTr151Inlet::recordsOverLoopback()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Tr151Inlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    const qint64 t = nowSecs() - 30;
    QVERIFY(dev.sendInPieces(packet(t), 3));
    QVERIFY(dev.send(packet(t + 1) + packet(t + 2, "1", "W03730.5000")));
    QVERIFY(h.bus.waitRecords(3));
    QTest::qWait(100);
    QCOMPARE(h.bus.records.size(), 3);
    const quint32 now = quint32(nowSecs());
    for (const RecordMessage& m : h.bus.records)
        CHECK_RECORD(m, RecordExpect{'r', 0, now, 946684800, tracker});
    QCOMPARE(h.bus.records.at(0).record.sens_1, 375083333);
    QCOMPARE(h.bus.records.at(2).record.sens_1, -375083333);
    QCOMPARE(h.bus.records.at(0).packet, packet(t));
    QVERIFY(dev.readAnswer(1, 200).isEmpty());
}

void TestTr151Inlet::coordinateRequests()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(TestBuild::addCommand(tdb->db(), tracker, QStringLiteral("get_coordinates"), 1, QStringLiteral("Where")) > 0);
    const int admin = TestBuild::addUserStored(tdb->db(), QStringLiteral("boss"), QStringLiteral("x"), true);
    ReceiverHarness h(*tdb, QStringLiteral("Tr151Inlet"));
    QVERIFY(h.start());
    // Away: nothing is kept for later.
    QVERIFY(h.bus.sendCommand("get_coordinates", commandData(tracker), admin));
    QTest::qWait(300);
    QVERIFY(h.bus.information.isEmpty());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(packet(nowSecs() - 5)));
    QVERIFY(h.bus.waitRecords(1));
    QVERIFY(dev.readAnswer(1, 200).isEmpty());
    QVERIFY(h.bus.sendCommand("get_coordinates", commandData(tracker), admin));
    QCOMPARE(dev.readAnswer(19), "$8," + Dev + '!');
    QVERIFY(h.bus.waitInformation(1));
    QCOMPARE(QString::fromUtf8(h.bus.information.first().text),
             QString::fromUtf8("Пользователь 'boss' отправил команду 'Where'{263}"));
    // Message code 5 (the button): the alarm poll asks every 10 s.
    QVERIFY(dev.send(packet(nowSecs() - 2, "5")));
    QVERIFY(h.bus.waitRecords(2));
    QCOMPARE(dev.readAnswer(19, 12000), "$8," + Dev + '!');
}

void TestTr151Inlet::templateKeys()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Tr151Inlet"));
    h.main.insert(QStringLiteral("SatelliteCountTreshold"), QStringLiteral("261"));
    QVERIFY(h.start());
    // 261 is held in 8 bits: 5, so seven satellites make a fix.
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(packet(nowSecs() - 5)));
    QVERIFY(h.bus.waitRecords(1));
    QVERIFY(h.bus.records.at(0).record.sensors.contains(Sensor(255, 13, 1.0f, 0)));
    QSettings s(h.iniPath(), QSettings::IniFormat);
    const QStringList keys = s.allKeys();
    QVERIFY2(keys.indexOf(QStringLiteral("Main/ExitOnDoS")) >= 0 && keys.contains(QStringLiteral("Main/SatelliteCountTreshold")),
             qPrintable(keys.join(',')));
}

QTEST_GUILESS_MAIN(TestTr151Inlet)
#include "tst_tr151inlet.moc"
