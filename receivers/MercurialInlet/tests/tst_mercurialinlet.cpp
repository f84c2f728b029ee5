// The MercurialInlet program end to end: started with "-settings" on a test database, a
// supervisor and a bus peer played by this test, devices on loopback TCP.

#include "receivers/MercurialInlet/tests/mercurialpackets.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QtTest>

using namespace mercurial;

namespace {

quint32 nowSecs()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

QByteArray frame(int k, quint64 number = 864209, quint8 type = 0x01)
{
    Frame f;
    f.time = nowSecs() - 60 + quint32(k);
    f.number = number;
    f.type = type;
    return f.bytes();
}

} // namespace

class TestMercurialInlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyFrameNamesItsDevice();
    void about();

private:
    TestDatabase* tdb = nullptr;
    int carA = 0;
    int carB = 0;
};

void TestMercurialInlet::init()
{
    tdb = new TestDatabase(QStringLiteral("mercurial_e2e"));
    if (!tdb->isOpen())
        return;
    carA = TestBuild::addObject(tdb->db(), QStringLiteral("Car A"), QStringLiteral("864209"));
    // Stored with leading zeros: the frames give the number without them.
    carB = TestBuild::addObject(tdb->db(), QStringLiteral("Car B"), QStringLiteral("000864210"));
    TestBuild::addSensorColumns(tdb->db(), {13, 21, 145});
}

void TestMercurialInlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestMercurialInlet::everyFrameNamesItsDevice()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("MercurialInlet"));
    h.main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("1"));
    QVERIFY(h.start());
    QVERIFY(h.errorText().contains("Start Ok!"));

    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    const QByteArray first = frame(0);
    QVERIFY(dev.sendInPieces(first + frame(1, 864209, 0x81) + frame(2, 864210), 4));
    QVERIFY(h.bus.waitRecords(3));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 3);
    const quint32 now = nowSecs();
    CHECK_RECORD(h.bus.records.at(0), RecordExpect{'r', 0, now, 946684800, carA});
    CHECK_RECORD(h.bus.records.at(1), RecordExpect{'a', 0, now, 946684800, carA});
    CHECK_RECORD(h.bus.records.at(2), RecordExpect{'r', 0, now, 946684800, carB});
    QCOMPARE(h.bus.records.at(0).record.sens_1, 375000000);
    QCOMPARE(h.bus.records.at(0).record.sens_2, 557500000);
    QCOMPARE(h.bus.records.at(0).packet, first);
    QVERIFY(dev.received().isEmpty());

    // A frame of a device the table does not hold: "error", no record, and the connection, bound
    // to no device, is closed by the housekeeping.
    DeviceStandIn stranger;
    QVERIFY(stranger.connectTo(h.port()));
    QVERIFY(stranger.send(frame(0, 4242)));
    QVERIFY(stranger.waitClosed(6000));
    QVERIFY(h.errorText().contains("error"));
    QCOMPARE(h.bus.records.size(), 3);
    QVERIFY(dev.isConnected());
}

void TestMercurialInlet::about()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("MercurialInlet"));
    QVERIFY(h.start());
    DeviceStandIn a;
    QVERIFY(a.connectTo(h.port()));
    QVERIFY(a.send(frame(0)));
    QVERIFY(h.bus.waitRecords(1));
    QVERIFY(h.bus.sendCommand("About", QByteArray(), 9));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    const QString text = QString::fromUtf8(h.bus.actions.at(about).second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: 5.4.5:d834bbca78d4\n")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Загружено объектов: 2\nАктивных подключений: 1\nНеопределенных подключений: 0\n"
                                          "Ретрансляторов: 0")),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TestMercurialInlet)
#include "tst_mercurialinlet.moc"
