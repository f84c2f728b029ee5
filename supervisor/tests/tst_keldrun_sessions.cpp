// The supervisor's database session under restarts and outages, with real session cuts
// (testsupport/dbcut): logins, the admin check and the rights read go on over a new session, and
// a read that fails keeps what the supervisor knew.

#include "keldruntest.h"

#include "bus/dbsession.h"
#include "common/records.h"
#include "testsupport/builders.h"
#include "testsupport/dbcut.h"
#include "testsupport/testdb.h"

#include <QtTest>

using namespace KeldrunTest;

class tst_KeldrunSessions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loginAfterSessionEnded();
    void loginWhileDatabaseRefusesIsNoFailure();
    void loginDuringOutageAnsweredUnavailable();
    void adminCommandAfterSessionEnded();
    void adminCommandWhileDatabaseRefusesKeepsConnection();
    void rightsReadAfterSessionEnded();
    void failedRightsReadKeepsRights();

private:
    bool routesTo(GatewayClient& client, int objectId);

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<KernelHarness> h;
    std::unique_ptr<FakeServer> srv;
    int alice = 0, root = 0, car = 0;
};

void tst_KeldrunSessions::initTestCase()
{
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    alice = TestBuild::addUser(db, "alice", "pw-alice");
    root = TestBuild::addUser(db, "root", "pw-root", true);
    car = TestBuild::addObject(db, "Car");
    QVERIFY(alice > 0 && root > 0 && car > 0);
    QVERIFY(TestBuild::addRight(db, alice, car, 201, 1));
    // A database that takes sessions again is tried at once.
    setDatabaseRetryInterval(0);
}

void tst_KeldrunSessions::cleanupTestCase()
{
    h.reset();
    tdb.reset();
}

void tst_KeldrunSessions::init()
{
    h.reset(new KernelHarness(tls, [this](QSettings& ini) {
        tdb->writeBaseKeys(ini);
        ini.setValue("Base/CountPlugins", 1);
        ini.setValue("Plugin0/PluginName", "Fake");
        ini.setValue("Plugin0/PluginPath", "no-such-program");
    }));
    h->writeScheme("Fake SrvN 0 0 10 10 0 0");
    QSettings(h->iniPath("SrvN"), QSettings::IniFormat).setValue("Keldrun/Enabled", "False");
    QVERIFY(h->start());
    srv.reset(new FakeServer);
    QVERIFY(srv->connectTo(h->hub, "SrvN"));
    QTRY_COMPARE(h->kernel->connector->inConnections.size(), 1);
    QCOMPARE(h->kernel->permissions.value(alice), KeyList{quint32(car)});
}

void tst_KeldrunSessions::cleanup()
{
    QVERIFY(allowConnections(*tdb, true));
    srv.reset();
    h.reset();
}

bool tst_KeldrunSessions::routesTo(GatewayClient& client, int objectId)
{
    const int from = client.events.size();
    srv->action("NavData", "", objectRecord(objectId), -1);
    srv->action("Done", "", "", -1);
    if (!client.waitFor("Done", 10000, from))
        return false;
    return client.indexOf("NavData", from) >= 0;
}

void tst_KeldrunSessions::loginAfterSessionEnded()
{
    QVERIFY(endOtherSessions(*tdb) >= 1);
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login("alice", "pw-alice"));
    QCOMPARE(h->kernel->loginFailuresOf(QStringLiteral("127.0.0.1"), QStringLiteral("alice")), 0);
}

void tst_KeldrunSessions::loginWhileDatabaseRefusesIsNoFailure()
{
    QVERIFY(allowConnections(*tdb, false));
    for (int i = 0; i < 4; ++i) {
        GatewayClient c;
        QVERIFY(c.connectTo(h->port, tls.caList()));
        c.send("Autorization", "", GatewayClient::loginData("alice", "pw-alice", false, QString()));
        QVERIFY(c.waitClosed());
        QCOMPARE(c.count("Passwd_true") + c.count("Passwd_false"), 0);
    }
    // Nobody failed: the address is not slowed down, and the login works once the database is back.
    QCOMPARE(h->kernel->loginFailuresOf(QStringLiteral("127.0.0.1"), QStringLiteral("alice")), 0);
    QVERIFY(allowConnections(*tdb, true));
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login("alice", "pw-alice"));
}

// The right password while the database is away is answered as what it is, the server being
// unavailable, not as a wrong password; once the database is back the next login reopens the
// session at once, without waiting out the pause between two attempts at opening it.
void tst_KeldrunSessions::loginDuringOutageAnsweredUnavailable()
{
    setDatabaseRetryInterval(60000);
    struct Restore
    {
        ~Restore() { setDatabaseRetryInterval(0); }
    } restore;
    QVERIFY(allowConnections(*tdb, false));
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    c.send("Autorization", "", GatewayClient::loginData("alice", "pw-alice", false, QString()));
    QVERIFY(c.waitFor("Login_unavailable"));
    QVERIFY(c.waitClosed());
    QCOMPARE(c.count("Passwd_false"), 0);
    QTRY_VERIFY(h->logText().contains("not checked: the database does not answer"));
    QVERIFY(allowConnections(*tdb, true));
    // Past the half second between two reopenings for logins, far within the minute of the others.
    QTest::qWait(1000);
    GatewayClient again;
    QVERIFY(again.connectTo(h->port, tls.caList()));
    QVERIFY(again.login("alice", "pw-alice"));
}

void tst_KeldrunSessions::adminCommandAfterSessionEnded()
{
    GatewayClient panel;
    QVERIFY(panel.connectTo(h->port, tls.caList()));
    QVERIFY(panel.login("root", "pw-root", true));
    QVERIFY(endOtherSessions(*tdb) >= 1);
    panel.send("GetSystemSetting");
    QVERIFY(panel.waitFor("GetSystemSetting"));
    QVERIFY(panel.connected());
}

void tst_KeldrunSessions::adminCommandWhileDatabaseRefusesKeepsConnection()
{
    GatewayClient panel;
    QVERIFY(panel.connectTo(h->port, tls.caList()));
    QVERIFY(panel.login("root", "pw-root", true));
    QVERIFY(allowConnections(*tdb, false));
    panel.send("GetSystemSetting");
    // Not checked, so not answered; but a database outage is no reason to throw the admin out.
    QTest::qWait(500);
    QCOMPARE(panel.indexOf("GetSystemSetting"), -1);
    QVERIFY(panel.connected());
    QVERIFY(allowConnections(*tdb, true));
    panel.send("GetSystemSetting");
    QVERIFY(panel.waitFor("GetSystemSetting"));
}

void tst_KeldrunSessions::rightsReadAfterSessionEnded()
{
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login("alice", "pw-alice"));
    QVERIFY(endOtherSessions(*tdb) >= 1);
    // A user saved elsewhere: the rights are read again, over a new session.
    srv->action("ServerMessage", "SavedUser", "", 0);
    QVERIFY(routesTo(c, car));
    QCOMPARE(h->kernel->permissions.value(alice), KeyList{quint32(car)});
    QCOMPARE(h->kernel->adminIds, QList<qint32>{root});
}

void tst_KeldrunSessions::failedRightsReadKeepsRights()
{
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login("alice", "pw-alice"));
    QVERIFY(allowConnections(*tdb, false));
    srv->action("ServerMessage", "SavedUser", "", 0);
    // Live records still reach the user while the rights cannot be read.
    QVERIFY(routesTo(c, car));
    QCOMPARE(h->kernel->permissions.value(alice), KeyList{quint32(car)});
    QCOMPARE(h->kernel->adminIds, QList<qint32>{root});
}

QTEST_MAIN(tst_KeldrunSessions)
#include "tst_keldrun_sessions.moc"
