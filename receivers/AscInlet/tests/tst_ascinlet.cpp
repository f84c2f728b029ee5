// The AscInlet program end to end: started with "-settings" on a test database, a supervisor and
// a bus peer played by this test, devices on loopback TCP.

#include "receivers/AscInlet/tests/ascpackets.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QFile>
#include <QtTest>

using namespace asc;

namespace {

const QByteArray DevA("861234567890123");

quint32 nowSecs()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

// A report k seconds into a run that started a minute before the test did (one base, so that a
// report built again is the same).
Data report(int k)
{
    static const quint32 base = nowSecs() - 60;
    Data d;
    d.time = base + quint32(k);
    d.number = quint16(k);
    d.control = 0x20;
    d.fuel[0] = quint16(150 + k);
    return d;
}

} // namespace

class TestAscInlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsFromIdentifiedDevices();
    void unidentifiedConnectionIsClosed();
    void settingsAndAbout();

private:
    TestDatabase* tdb = nullptr;
    int carA = 0;
};

void TestAscInlet::init()
{
    tdb = new TestDatabase(QStringLiteral("asc_e2e"));
    if (!tdb->isOpen())
        return;
    TestBuild::Object a;
    a.name = QStringLiteral("Car A");
    a.modem = QString::fromLatin1(DevA);
    TestBuild::SensorRow fuel;
    fuel.type = 150;
    fuel.rate = table({{100, 10}, {200, 60}});
    a.sensors = {fuel};
    carA = TestBuild::addObject(tdb->db(), a);
    TestBuild::addObject(tdb->db(), QStringLiteral("Car B"), QStringLiteral("861234567890124"));
    TestBuild::addSensorColumns(tdb->db(), {0, 13, 15, 49, 54, 65, 66, 150, 151});
}

void TestAscInlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestAscInlet::recordsFromIdentifiedDevices()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("AscInlet"));
    QVERIFY(h.start());
    QVERIFY(h.errorText().contains("Start Ok!"));

    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    // The identification and a report in one write, then a report in pieces.
    QVERIFY(dev.send(identification(DevA) + report(0).bytes()));
    QVERIFY(h.bus.waitRecords(1));
    QVERIFY(dev.sendInPieces(report(1).bytes() + report(2).bytes(), 5));
    QVERIFY(h.bus.waitRecords(3));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 3);
    QVERIFY(dev.received().isEmpty()); // the protocol has no answers
    const quint32 now = nowSecs();
    QList<float> fuel;
    for (int k = 0; k < 3; ++k) {
        const RecordMessage& m = h.bus.records.at(k);
        CHECK_RECORD(m, RecordExpect{'r', 0, now, 946684800, carA});
        QCOMPARE(m.record.sens_1, 375000000);
        QCOMPARE(m.record.sens_2, 557500000);
        QCOMPARE(m.packet, report(k).bytes());
        for (const Sensor& s : m.record.sensors) {
            if (s.type == 150)
                fuel << s.value;
        }
    }
    // The calibration table of the object's sensor 150: 150, 151 and 152 raw.
    QCOMPARE(fuel, (QList<float>{35, 35, 36}));
}

void TestAscInlet::unidentifiedConnectionIsClosed()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("AscInlet"));
    h.main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("1"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(identification("999999999999999") + report(0).bytes()));
    QVERIFY(dev.waitClosed(6000));
    QVERIFY(h.bus.records.isEmpty());
}

void TestAscInlet::settingsAndAbout()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("AscInlet"));
    QVERIFY(h.start());
    {
        // "SetTypeRecordFromTime" follows "ExitOnDoS" in the template's order.
        QFile f(h.iniPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray ini = f.readAll();
        QVERIFY(ini.indexOf("ExitOnDoS=") >= 0);
        QVERIFY(ini.indexOf("SetTypeRecordFromTime=false") > ini.indexOf("ExitOnDoS="));
    }
    DeviceStandIn a;
    QVERIFY(a.connectTo(h.port()));
    QVERIFY(a.send(identification(DevA)));
    DeviceStandIn idle;
    QVERIFY(idle.connectTo(h.port()));
    QTest::qWait(300);
    QVERIFY(h.bus.sendCommand("About", QByteArray(), 5));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    const CollectedAction& act = h.bus.actions.at(about);
    QCOMPARE(act.id, 5);
    QCOMPARE(act.colour, QColor(Qt::red));
    const QString text = QString::fromUtf8(act.second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: 5.4.18:d1008b393533\n")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Загружено объектов: 2\nАктивных подключений: 1\nНеопределенных подключений: 1\n"
                                          "Ретрансляторов: 0")),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TestAscInlet)
#include "tst_ascinlet.moc"
