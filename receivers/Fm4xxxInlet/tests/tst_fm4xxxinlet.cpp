// The Fm4xxxInlet program end to end: started with "-settings" on a test database, a supervisor
// and a bus peer played by this test, trackers on loopback TCP.

#include "receivers/Fm4xxxInlet/tests/fm4xxxpackets.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QSettings>
#include <QtTest>

using namespace fm4;

namespace {

const QByteArray ImeiA("356307042441013");
const QByteArray ImeiB("356307042441014");

quint32 nowSecs()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

// A record k seconds into a run that started an hour ago.
Avl hourOld(int k)
{
    Avl a;
    a.ms = quint64(nowSecs() - 3600 + quint32(k)) * 1000;
    a.two = {{66, quint64(12000 + k)}};
    return a;
}

} // namespace

class TestFm4xxxInlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsThenAcknowledgements();
    void damagedPacketIsNotAcknowledged();
    void unknownTrackerIsClosed();
    void newerConnectionReplacesOlder();
    void settingsAndAbout();

private:
    TestDatabase* tdb = nullptr;
    int carA = 0;
    int carB = 0;
};

void TestFm4xxxInlet::init()
{
    tdb = new TestDatabase(QStringLiteral("fm4xxx_e2e"));
    if (!tdb->isOpen())
        return;
    carA = TestBuild::addObject(tdb->db(), QStringLiteral("Car A"), QString::fromLatin1(ImeiA));
    carB = TestBuild::addObject(tdb->db(), QStringLiteral("Car B"), QString::fromLatin1(ImeiB));
    TestBuild::addSensorColumns(tdb->db(), {5, 13, 21, 49, 54, 66});
}

void TestFm4xxxInlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestFm4xxxInlet::recordsThenAcknowledgements()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Fm4xxxInlet"));
    QVERIFY(h.start());
    QVERIFY(h.errorText().contains("Start Ok!"));

    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    // The IMEI split after its length, then three records in pieces.
    QVERIFY(dev.sendInPieces(imei(ImeiA), 2));
    QCOMPARE(dev.readAnswer(1).toHex(), QByteArray("01"));
    QVERIFY(dev.sendInPieces(packet(data({hourOld(0), hourOld(1), hourOld(2)})), 4));
    QCOMPARE(dev.readAnswer(4).toHex(' '), QByteArray("00 00 00 03"));
    QVERIFY(h.bus.waitRecords(3));
    // Two packets in one write: two acknowledgements.
    QVERIFY(dev.send(packet(data({hourOld(3)})) + packet(data({hourOld(4), hourOld(5)}))));
    QCOMPARE(dev.readAnswer(8).toHex(' '), QByteArray("00 00 00 01 00 00 00 02"));
    QVERIFY(h.bus.waitRecords(6));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 6);

    const quint32 now = nowSecs();
    for (int k = 0; k < 6; ++k) {
        const RecordMessage& m = h.bus.records.at(k);
        CHECK_RECORD(m, RecordExpect{'a', 0, now, 946684800, carA});
        QCOMPARE(m.record.sens_1, 375000000);
        QCOMPARE(m.record.sens_2, 557500000);
        QCOMPARE(m.record.sens_3, 60);
        QCOMPARE(m.record.sens_4, 90);
        QCOMPARE(m.record.sensors.size(), 7);
        QCOMPARE(m.record.sensors.at(2).type, qint16(66));
        QCOMPARE(m.record.sensors.at(2).value, float(12000 + k));
        QCOMPARE(m.record.sensors.at(3).type, qint16(0));
        QCOMPARE(m.record.sensors.at(3).value, float(k));
    }
}

void TestFm4xxxInlet::damagedPacketIsNotAcknowledged()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Fm4xxxInlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(imei(ImeiA)));
    QCOMPARE(dev.readAnswer(1).toHex(), QByteArray("01"));

    const QByteArray field = data({hourOld(0)});
    QVERIFY(dev.send(packet(field, crc16(field) ^ 0x0100)));
    QVERIFY(h.waitLog(QStringLiteral("FM4XXX packet from 127.0.0.1:")));
    QVERIFY(dev.readAnswer(1, 300).isEmpty());
    QVERIFY(h.bus.records.isEmpty());
    // The device sends it again unharmed: taken and acknowledged once.
    QVERIFY(dev.send(packet(field)));
    QCOMPARE(dev.readAnswer(4).toHex(' '), QByteArray("00 00 00 01"));
    QVERIFY(h.bus.waitRecords(1));
    QVERIFY(dev.isConnected());
}

void TestFm4xxxInlet::unknownTrackerIsClosed()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Fm4xxxInlet"));
    h.main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("1"));
    QVERIFY(h.start());
    DeviceStandIn stranger;
    QVERIFY(stranger.connectTo(h.port()));
    QVERIFY(stranger.send(imei("111111111111111")));
    QVERIFY(stranger.waitClosed());
    QVERIFY(stranger.received().isEmpty());
    // Silent and never identified: closed by the housekeeping.
    DeviceStandIn silent;
    QVERIFY(silent.connectTo(h.port()));
    QVERIFY(silent.waitClosed(6000));
    QVERIFY(h.bus.records.isEmpty());
}

void TestFm4xxxInlet::newerConnectionReplacesOlder()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Fm4xxxInlet"));
    QVERIFY(h.start());
    DeviceStandIn first;
    QVERIFY(first.connectTo(h.port()));
    QVERIFY(first.send(imei(ImeiA)));
    QCOMPARE(first.readAnswer(1).toHex(), QByteArray("01"));
    DeviceStandIn second;
    QVERIFY(second.connectTo(h.port()));
    QVERIFY(second.send(imei(ImeiA)));
    QCOMPARE(second.readAnswer(1).toHex(), QByteArray("01"));
    QVERIFY(first.waitClosed());
    QVERIFY(second.send(packet(data({hourOld(0)}))));
    QCOMPARE(second.readAnswer(4).toHex(' '), QByteArray("00 00 00 01"));
    QVERIFY(h.bus.waitRecords(1));
    QCOMPARE(h.bus.records.at(0).record.id, carA);
}

void TestFm4xxxInlet::settingsAndAbout()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Fm4xxxInlet"));
    QVERIFY(h.start());
    {
        // The template's keys were added to the ini in the receiver's order and defaults.
        QSettings s(h.iniPath(), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Main"));
        QCOMPARE(s.value(QStringLiteral("SatelliteCountThreshold")).toString(), QStringLiteral("6"));
        QCOMPARE(s.value(QStringLiteral("DefiniteConnectionTimeout")).toString(), QStringLiteral("900"));
        QCOMPARE(s.value(QStringLiteral("ExitOnDoS")).toString(), QStringLiteral("false"));
    }
    DeviceStandIn a;
    QVERIFY(a.connectTo(h.port()));
    QVERIFY(a.send(imei(ImeiA)));
    QCOMPARE(a.readAnswer(1).size(), 1);
    DeviceStandIn idle;
    QVERIFY(idle.connectTo(h.port()));
    QTest::qWait(200);

    QVERIFY(h.bus.sendCommand("About", QByteArray(), 23));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    const CollectedAction& act = h.bus.actions.at(about);
    QCOMPARE(act.id, 23);
    QCOMPARE(act.colour, QColor(Qt::red));
    const QString text = QString::fromUtf8(act.second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: 5.4.111:d189048d4b92\n")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Загружено объектов: 2\nАктивных подключений: 1\nНеопределенных подключений: 1")),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TestFm4xxxInlet)
#include "tst_fm4xxxinlet.moc"
