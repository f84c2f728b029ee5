// End to end: the supervisor program with Wattserver as a real process on the test database, a
// stand-in site posting readings, and operators logged in through the gateway: a meter's events
// reach those who may see its data.

#include "supervisor/tests/keldruntest.h"

#include "servers/metering/meterbody.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/testprocess.h"

#include <QTcpSocket>
#include <QtTest>

using namespace KeldrunTest;

// Runs one flow against real processes: setup stores two users, a meter and one right, writes the
// settings of both programs, starts Keldrun and logs both users in through its port. The test then
// posts a frame to the site port as a metering site would and watches the events each client
// collects. Setup, test and cleanup share the database, folder, ports and client connections held
// in the fields, so the test slot relies on a completed initTestCase.
class TestWattserverE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void missingDataOnlyForTheMeterUsers();

private:
    QString ini(const QString& bus) const { return app + "/Settings/" + bus + ".ini"; }

    // Members are destroyed in reverse order, so the clients and the process go before the
    // temporary folder and the database they use.
    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    QTemporaryDir tmp;
    QString app;
    quint16 port = 0;
    quint16 sitePort = 0;
    TestProcess keldrun;
    int meter = 0;
    std::unique_ptr<GatewayClient> bobGui, carolGui;
};

void TestWattserverE2E::initTestCase()
{
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    const int bob = TestBuild::addUser(db, "bob", "b");
    const int carol = TestBuild::addUser(db, "carol", "c");
    // The id comes from the insert itself; a failed insert converts to 0, which the check below
    // catches.
    meter = tdb->scalar("INSERT INTO meter.\"Objects\" DEFAULT VALUES RETURNING \"Id\"").toInt();
    QVERIFY(bob > 0 && carol > 0 && meter > 0);
    // Bob may see the meter's data; carol holds no right on it.
    QVERIFY(TestBuild::addRight(db, bob, meter, 300, 1));

    app = tmp.path() + "/app";
    QVERIFY(QDir().mkpath(app + "/Settings"));
    QVERIFY(QDir().mkpath(tmp.path() + "/state"));
    // Bus names are local sockets in the temporary folder: this test's own.
    qputenv("TMPDIR", QFile::encodeName(tmp.path() + "/state"));
    for (const char* program : {"Keldrun", "Wattserver"})
        QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/") + program, app + "/" + program));
    QVERIFY(tls.install(app));
    port = freePort();
    sitePort = freePort();
    // Written as AdminServerName into both settings files, which must agree on it.
    const QString hub = "WsAdm";
    {
        // The inner scope matters: QSettings writes its file at the latest when destroyed, so the
        // settings are on disk before Keldrun starts.
        QSettings k(ini("keldrun"), QSettings::IniFormat);
        tdb->writeBaseKeys(k);
        k.beginGroup("Base");
        k.setValue("AdminServerName", hub);
        k.setValue("AdminPort", port);
        k.setValue("DelayedStartTimeout", 30);
        k.setValue("CountPlugins", 1);
        // Without this the Plugin0 keys would land under Base/Plugin0.
        k.endGroup();
        k.setValue("Plugin0/PluginName", "Wattserver");
        k.setValue("Plugin0/PluginPath", "./Wattserver");
        k.setValue("Plugin0/PluginColor", "#0000ff");
    }
    {
        QSettings srv(ini("Wattserver1"), QSettings::IniFormat);
        tdb->writeBaseKeys(srv);
        srv.setValue("Base/AdminServerName", hub);
        srv.setValue("Base/BusTickInterval", 200);
        srv.setValue("Base/BusWaitTimeout", 2000);
        srv.setValue("Base/Connections", "");
        srv.setValue("Main/TCP_Port", sitePort);
        srv.setValue("Main/UDP_Port", 0);
        srv.setValue("Main/ReceiveDir", tmp.path() + "/mail/tmp");
        srv.setValue("Main/SpoolDir", tmp.path() + "/spool");
    }
    QFile scheme(app + "/Settings/shema.conf");
    QVERIFY(scheme.open(QIODevice::WriteOnly));
    // The second word matches the name of the Wattserver1.ini written above.
    scheme.write("Wattserver Wattserver1 0 0 100 50 0 0\n");
    scheme.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELDRUN_TICK_MS", "100");
    env.insert("TMPDIR", tmp.path() + "/state");
    keldrun.setProcessEnvironment(env);
    // The plugin path ./Wattserver is relative, and the program was copied into this folder.
    keldrun.setWorkingDirectory(app);
    keldrun.setProcessChannelMode(QProcess::ForwardedChannels);
    keldrun.start(app + "/Keldrun", {"-e"});
    QVERIFY(keldrun.waitForStarted());
    // A started process need not be listening yet, so the logins wait until the port answers.
    QVERIFY(waitUntil([&]() { return TestPorts::answers(port); }, 30000));
    bobGui.reset(new GatewayClient);
    QVERIFY(bobGui->connectTo(port, tls.caList()));
    QVERIFY(bobGui->login("bob", "b"));
    carolGui.reset(new GatewayClient);
    QVERIFY(carolGui->connectTo(port, tls.caList()));
    QVERIFY(carolGui->login("carol", "c"));
    // Wattserver up: its site port answers.
    QVERIFY(waitUntil([&]() { return TestPorts::answers(sitePort); }, 30000));
}

void TestWattserverE2E::cleanupTestCase()
{
    bobGui.reset();
    carolGui.reset();
    // A check that fails early in initTestCase leaves the process unstarted, and there is nothing
    // to stop then.
    if (keldrun.state() != QProcess::NotRunning) {
        keldrun.terminate();
        // Twenty seconds to end by itself, then it is killed so that no process outlives the test.
        if (!keldrun.waitForFinished(20000)) {
            keldrun.kill();
            keldrun.waitForFinished(5000);
        }
    }
}

// A reading the controller did not get names the meter: bob, who may see its data, is told; carol
// learns neither the meter's id nor that it went missing, yet gets the server's own closing line.
void TestWattserverE2E::missingDataOnlyForTheMeterUsers()
{
    MeterReading r;
    r.objectId = quint32(meter);
    r.date = QStringLiteral("2014-05-06");
    r.time = QStringLiteral("10:00:00");
    r.status = 2;
    QTcpSocket site;
    site.connectToHost(QHostAddress(QHostAddress::LocalHost), sitePort);
    QVERIFY(site.waitForConnected(10000));
    site.write(siteFrame(QByteArrayLiteral("tempdb") + encodeReading(r)));
    site.flush();
    // With meter id 7 the expected text is "Data from object 7 missing".
    const QByteArray missing = QStringLiteral("Data from object %1 missing").arg(meter).toUtf8();
    // Searches everything received so far for an exact text, so an event that arrived during an
    // earlier wait is still found.
    auto seen = [](const GatewayClient& gui, const QByteArray& text) {
        for (const EventFrame& e : qAsConst(gui.events))
            if (e.command == "Information" && e.second == text)
                return true;
        return false;
    };
    QVERIFY(waitUntil([&]() { return seen(*bobGui, missing); }, 20000));
    QVERIFY(waitUntil([&]() { return seen(*carolGui, "Data writed in database"); }, 20000));
    QVERIFY(waitUntil([&]() { return seen(*bobGui, "Data writed in database"); }, 20000));
    // Placed after the waits because an absence proves nothing until bob has his line and carol
    // the closing one; asked at the start, it would pass on an empty list.
    QVERIFY(!seen(*carolGui, missing));
    // Wider than the exact match above: an Information event to carol with "object" anywhere in
    // its text fails, whatever id or wording it has. The closing line does not contain that word.
    for (const EventFrame& e : qAsConst(carolGui->events))
        QVERIFY2(e.command != "Information" || !e.second.contains("object"), e.second.constData());
}

QTEST_MAIN(TestWattserverE2E)
#include "tst_wattserver_e2e.moc"
