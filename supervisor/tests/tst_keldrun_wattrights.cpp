// Rights and accounts changed through the metering server reach live routing at once: the real
// supervisor with Wattserver on the test database, an administrator's panel and an operator's
// client over TLS, meter events fed to Wattserver's site port. A meter's events reach those who
// may see its data.

#include "keldruntest.h"

#include "servers/metering/meterbody.h"
#include "testsupport/builders.h"
#include "testsupport/freeport.h"
#include "testsupport/keldrunrig.h"
#include "testsupport/testdb.h"

#include <QtEndian>
#include <QtTest>

using namespace KeldrunTest;

class tst_KeldrunWattRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void missingDataOnlyForTheMeterUsers();
    void withdrawnRightStopsLiveEvents();
    void deletedUserSessionClosed();

private:
    // An alarm line per meter, in one site frame: Wattserver tells them in this order.
    bool feedAlarms(const QList<int>& meters);
    int alarmsOf(const GatewayClient& c, int meter) const;
    bool adminCommand(const QByteArray& command, const QByteArray& data);

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    QTemporaryDir tmp;
    KeldrunRig rig;
    QString watt;
    quint16 sitePort = 0;
    int root = 0, bob = 0, carl = 0, meterA = 0, meterB = 0;
    std::unique_ptr<GatewayClient> panel, bobGui, carlGui;
};

bool tst_KeldrunWattRights::feedAlarms(const QList<int>& meters)
{
    QByteArray body = "error";
    for (int m : meters)
        body += QByteArray::number(m) + "#2014-05-06 10:20:30#ERROR:55\n";
    QTcpSocket s;
    s.connectToHost(QHostAddress(QHostAddress::LocalHost), sitePort);
    if (!s.waitForConnected(TestTime::deadline(5000)))
        return false;
    s.write(siteFrame(body));
    if (!s.waitForBytesWritten(TestTime::deadline(5000)))
        return false;
    // Stored and told before the link goes.
    QTest::qWait(200);
    return true;
}

int tst_KeldrunWattRights::alarmsOf(const GatewayClient& c, int meter) const
{
    int n = 0;
    for (const EventFrame& e : c.events) {
        if (e.command == "Alarm" && e.data.size() >= 4 && qFromBigEndian<qint32>(e.data.constData()) == meter)
            ++n;
    }
    return n;
}

bool tst_KeldrunWattRights::adminCommand(const QByteArray& command, const QByteArray& data)
{
    const int from = panel->events.size();
    panel->send(command, watt.toUtf8(), data);
    return panel->waitFor(command, 20000, from);
}

void tst_KeldrunWattRights::initTestCase()
{
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    root = TestBuild::addUser(db, "root", "r", true);
    bob = TestBuild::addUser(db, "bob", "b");
    carl = TestBuild::addUser(db, "carl", "c");
    meterA = tdb->scalar("INSERT INTO meter.\"Objects\" DEFAULT VALUES RETURNING \"Id\"").toInt();
    meterB = tdb->scalar("INSERT INTO meter.\"Objects\" DEFAULT VALUES RETURNING \"Id\"").toInt();
    QVERIFY(root > 0 && bob > 0 && carl > 0 && meterA > 0 && meterB > meterA);
    // Code 300 of kind 1: seeing a meter's events.
    QVERIFY(TestBuild::addRight(db, bob, meterA, 300, 1));
    QVERIFY(TestBuild::addRight(db, bob, meterB, 300, 1));
    QVERIFY(TestBuild::addRight(db, carl, meterA, 300, 1));

    watt = QStringLiteral("Wattserver%1").arg(QCoreApplication::applicationPid());
    QVERIFY(rig.prepare(*tdb, tmp.path(), QStringLiteral(TESSIL_BIN_DIR), {{QStringLiteral("Wattserver"), watt}}));
    sitePort = TestPorts::tcp();
    {
        QSettings s(rig.dir + "/Settings/" + watt + ".ini", QSettings::IniFormat);
        // A short bus tick: the link to the supervisor comes up soon after the start.
        s.setValue("Base/BusTickInterval", 200);
        s.setValue("Base/BusWaitTimeout", 2000);
        s.setValue("Main/TCP_Port", sitePort);
        s.setValue("Main/UDP_Port", TestPorts::udp());
        s.setValue("Main/ReceiveDir", tmp.path() + "/mail/tmp");
        s.setValue("Main/SpoolDir", tmp.path() + "/spool");
    }
    QVERIFY(tls.install(rig.dir));
    QVERIFY(rig.start());
    QVERIFY(rig.waitJoined({watt}));
    QVERIFY(waitUntil([&]() { return TestPorts::answers(sitePort); }, 30000));

    panel.reset(new GatewayClient);
    QVERIFY(panel->connectTo(rig.port, tls.caList()));
    QVERIFY(panel->login("root", "r", true));
    bobGui.reset(new GatewayClient);
    QVERIFY(bobGui->connectTo(rig.port, tls.caList()));
    QVERIFY(bobGui->login("bob", "b"));
    carlGui.reset(new GatewayClient);
    QVERIFY(carlGui->connectTo(rig.port, tls.caList()));
    QVERIFY(carlGui->login("carl", "c"));
}

void tst_KeldrunWattRights::cleanupTestCase()
{
    panel.reset();
    bobGui.reset();
    carlGui.reset();
    rig.stop();
}

// A reading the controller did not get names the meter: bob, who may see meter B's data, is told;
// carl learns neither the meter's id nor that it went missing, yet gets the server's own closing line.
void tst_KeldrunWattRights::missingDataOnlyForTheMeterUsers()
{
    MeterReading r;
    r.objectId = quint32(meterB);
    r.date = QStringLiteral("2014-05-06");
    r.time = QStringLiteral("10:00:00");
    r.status = 2;
    QTcpSocket site;
    site.connectToHost(QHostAddress(QHostAddress::LocalHost), sitePort);
    QVERIFY(site.waitForConnected(TestTime::deadline(10000)));
    site.write(siteFrame(QByteArrayLiteral("tempdb") + encodeReading(r)));
    site.flush();
    const QByteArray missing = QStringLiteral("Data from object %1 missing").arg(meterB).toUtf8();
    auto seen = [](const GatewayClient& gui, const QByteArray& text) {
        for (const EventFrame& e : qAsConst(gui.events))
            if (e.command == "Information" && e.second == text)
                return true;
        return false;
    };
    QVERIFY(waitUntil([&]() { return seen(*bobGui, missing); }, 20000));
    QVERIFY(waitUntil([&]() { return seen(*carlGui, "Data writed in database"); }, 20000));
    QVERIFY(waitUntil([&]() { return seen(*bobGui, "Data writed in database"); }, 20000));
    QVERIFY(!seen(*carlGui, missing));
    for (const EventFrame& e : qAsConst(carlGui->events))
        QVERIFY2(e.command != "Information" || !e.second.contains("object"), e.second.constData());
}

// Bob sees meter A's alarms until the right is taken away in the metering editor; meter B's,
// told after A's, still reach him.
void tst_KeldrunWattRights::withdrawnRightStopsLiveEvents()
{
    QVERIFY(feedAlarms({meterA}));
    QVERIFY(waitUntil([&]() { return alarmsOf(*bobGui, meterA) == 1; }, 20000));

    QVERIFY(adminCommand("Fix_personal_setup_changes", stream11([&](QDataStream& s) {
        s << qint32(1) << qint32(bob) << QList<qint32>{meterA} << QList<qint32>{300} << QList<qint32>{};
    })));
    QCOMPARE(tdb->scalar("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Id_object\" = ?", {bob, meterA})
                 .toInt(),
             0);
    QVERIFY(feedAlarms({meterA, meterB}));
    QVERIFY(waitUntil([&]() { return alarmsOf(*bobGui, meterB) == 1; }, 20000));
    QVERIFY(waitUntil([&]() { return alarmsOf(*carlGui, meterA) == 2; }, 20000));
    QCOMPARE(alarmsOf(*bobGui, meterA), 1);
}

// An account deleted in the metering editor loses its open session; the others stay.
void tst_KeldrunWattRights::deletedUserSessionClosed()
{
    QVERIFY(carlGui->connected());
    QVERIFY(adminCommand("Fix_user", stream11([&](QDataStream& s) { s << qint32(-carl); })));
    QCOMPARE(tdb->scalar("SELECT count(*) FROM \"Connections\" WHERE \"Id\" = ?", {carl}).toInt(), 0);
    QVERIFY(carlGui->waitClosed(20000));
    QVERIFY(feedAlarms({meterB}));
    QVERIFY(waitUntil([&]() { return alarmsOf(*bobGui, meterB) == 2; }, 20000));
    QVERIFY(bobGui->connected());
    QVERIFY(panel->connected());
}

QTEST_MAIN(tst_KeldrunWattRights)
#include "tst_keldrun_wattrights.moc"
