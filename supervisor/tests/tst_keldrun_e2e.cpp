// The supervisor program end to end: Keldrun started as a foreground service on the test database
// with a scheme of bus_testserver instances, real processes, real TLS clients.

#include "keldruntest.h"

#include "common/records.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/testprocess.h"

#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace KeldrunTest;

class tst_KeldrunE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void serversStarted();
    void commandAnswerCarriesUserId();
    void navDataReachesAllowedUsers();
    void killedServerComesBack();
    void stoppedServerNotAnswering();
    void missingLinkSkipsStart();
    void stopAndStartProgramm();
    void restartProgramms();
    void rereadReconciles();
    void serviceStop();

private:
    QString ini(const QString& bus) const { return app + "/Settings/" + bus + ".ini"; }
    qint64 serverPid(const QString& bus) const;
    bool echo(GatewayClient& c, const QString& bus, const QByteArray& text, EventFrame* answer = nullptr);
    bool echoAnswered(GatewayClient& c, const QString& bus, const QByteArray& text, int ms);
    // The first answer to an Echo of text from the from-th event on, or -1.
    static int echoAt(const GatewayClient& c, const QByteArray& text, int from);
    int runShell(const QStringList& args, QByteArray* out = nullptr);
    QByteArray supervisorLog() const;

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    QTemporaryDir tmp;
    QString app;
    QString hub;
    QString srvA, srvB, srvC;
    quint16 port = 0;
    TestProcess keldrun;
    int alice = 0, bob = 0, root = 0, car1 = 0;
    std::unique_ptr<GatewayClient> panel, aliceGui, bobGui;
};

qint64 tst_KeldrunE2E::serverPid(const QString& bus) const
{
    // The child started with this instance's ini: its ini path is unique to this test.
    return processWithIni(ini(bus));
}

bool tst_KeldrunE2E::echo(GatewayClient& c, const QString& bus, const QByteArray& text, EventFrame* answer)
{
    const int from = c.events.size();
    c.send("Echo", bus.toUtf8(), text);
    const bool ok = waitUntil([&]() { return echoAt(c, text, from) >= 0; }, 3000);
    if (ok && answer)
        *answer = c.events.at(echoAt(c, text, from));
    return ok;
}

int tst_KeldrunE2E::echoAt(const GatewayClient& c, const QByteArray& text, int from)
{
    for (int i = from; i < c.events.size(); ++i) {
        if (c.events.at(i).command == "Echo" && c.events.at(i).data == text)
            return i;
    }
    return -1;
}

// Until the server answers an Echo of text within ms: one sent before it is on the bus again
// reaches it never, so another goes every half second, and the first answer counts.
bool tst_KeldrunE2E::echoAnswered(GatewayClient& c, const QString& bus, const QByteArray& text, int ms)
{
    const int from = c.events.size();
    QElapsedTimer sent;
    return waitUntil([&]() {
        if (echoAt(c, text, from) >= 0)
            return true;
        if (!sent.isValid() || sent.elapsed() > 500) {
            c.send("Echo", bus.toUtf8(), text);
            sent.start();
        }
        return false;
    }, ms);
}

int tst_KeldrunE2E::runShell(const QStringList& args, QByteArray* out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp.path() + "/state");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(app);
    p.start(app + "/Keldrun", args);
    p.waitForFinished(120000);
    if (out)
        *out = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QByteArray tst_KeldrunE2E::supervisorLog() const
{
    QFile f(app + "/Logs/Log_Keldrun/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void tst_KeldrunE2E::initTestCase()
{
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    alice = TestBuild::addUser(db, "alice", "a");
    bob = TestBuild::addUser(db, "bob", "b");
    root = TestBuild::addUser(db, "root", "r", true);
    car1 = TestBuild::addObject(db, "Car 1");
    QVERIFY(alice > 0 && bob > 0 && root > 0 && car1 > 0);
    QVERIFY(TestBuild::addRight(db, alice, car1, 201, 1));

    app = tmp.path() + "/app";
    QVERIFY(QDir().mkpath(app + "/Settings"));
    QVERIFY(QDir().mkpath(tmp.path() + "/state"));
    // Copies, not links: the application directory is the one of the program file.
    for (const char* program : {"Keldrun", "bus_testserver"})
        QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/") + program, app + "/" + program));
    QVERIFY(tls.install(app));

    const QString tag = QString::number(QCoreApplication::applicationPid());
    hub = "E2EAdm" + tag;
    srvA = "SrvA" + tag;
    srvB = "SrvB" + tag;
    srvC = "SrvC" + tag;
    port = freePort();
    {
        QSettings k(ini("keldrun"), QSettings::IniFormat);
        tdb->writeBaseKeys(k);
        k.beginGroup("Base");
        k.setValue("AdminServerName", hub);
        k.setValue("AdminPort", port);
        k.setValue("DelayedStartTimeout", 30);
        k.setValue("CountPlugins", 1);
        k.endGroup();
        k.setValue("Plugin0/PluginName", "TestServer");
        k.setValue("Plugin0/PluginPath", "./bus_testserver");
        k.setValue("Plugin0/PluginColor", "#0000ff");
    }
    for (const QString& bus : {srvA, srvB, srvC}) {
        QSettings s(ini(bus), QSettings::IniFormat);
        s.setValue("Base/AdminServerName", hub);
        s.setValue("Base/BusTickInterval", 200);
        s.setValue("Base/BusWaitTimeout", 2000);
    }
    {
        QSettings c(ini(srvC), QSettings::IniFormat);
        c.setValue("Base/Connections", "Nobody" + tag);
    }
    // A hand-made scheme that ends with a line break.
    QFile scheme(app + "/Settings/shema.conf");
    QVERIFY(scheme.open(QIODevice::WriteOnly));
    scheme.write(QString("TestServer %1 0 0 100 50 0 0\nTestServer %2 0 60 100 50 0 0\nTestServer %3 0 120 100 50 0 0\n")
                     .arg(srvA, srvB, srvC)
                     .toUtf8());
    scheme.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELDRUN_TICK_MS", "100");
    env.insert("TMPDIR", tmp.path() + "/state");
    keldrun.setProcessEnvironment(env);
    keldrun.setWorkingDirectory(app);
    keldrun.setProcessChannelMode(QProcess::ForwardedChannels);
    keldrun.start(app + "/Keldrun", {"-e"});
    QVERIFY(keldrun.waitForStarted());

    panel.reset(new GatewayClient);
    QVERIFY(waitUntil([&]() { return TestPorts::answers(port); }, 30000));
    QVERIFY(panel->connectTo(port, tls.caList()));
    QVERIFY(panel->login("root", "r", true));
    aliceGui.reset(new GatewayClient);
    QVERIFY(aliceGui->connectTo(port, tls.caList()));
    QVERIFY(aliceGui->login("alice", "a"));
    bobGui.reset(new GatewayClient);
    QVERIFY(bobGui->connectTo(port, tls.caList()));
    QVERIFY(bobGui->login("bob", "b"));
}

void tst_KeldrunE2E::cleanupTestCase()
{
    panel.reset();
    aliceGui.reset();
    bobGui.reset();
    if (keldrun.state() != QProcess::NotRunning) {
        runShell({"-t"});
        if (!keldrun.waitForFinished(20000)) {
            keldrun.kill();
            keldrun.waitForFinished(5000);
        }
    }
    // Whatever server is left of a failed run.
    for (const QString& bus : {srvA, srvB, srvC}) {
        if (const qint64 pid = serverPid(bus))
            ::kill(pid_t(pid), SIGKILL);
    }
}

void tst_KeldrunE2E::serversStarted()
{
    EventFrame a;
    EventFrame b;
    QVERIFY(echo(*panel, srvA, "to A", &a));
    QVERIFY(echo(*panel, srvB, "to B", &b));
    QCOMPARE(a.source, qint16(1));
    QCOMPARE(b.source, qint16(2));
    QVERIFY(serverPid(srvA) > 0);
    QVERIFY(serverPid(srvB) > 0);
    // The owned keys were completed before the start.
    QSettings s(ini(srvA), QSettings::IniFormat);
    QCOMPARE(s.value("Base/ServerName").toString(), srvA);
    QCOMPARE(s.value("Base/BaseIni").toString(), ini("keldrun"));
    QCOMPARE(s.value("Keldrun/Enabled").toString(), QStringLiteral("True"));
    QCOMPARE(QFileInfo(ini(srvA)).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

void tst_KeldrunE2E::commandAnswerCarriesUserId()
{
    EventFrame e;
    QVERIFY(echo(*aliceGui, srvA, "hello", &e));
    QCOMPARE(e.second, QByteArray("Echo"));
    QCOMPARE(e.colour(), QColor(0, 0, 255, 255));
    QCOMPARE(e.source, qint16(1));
    QTest::qWait(100);
    QCOMPARE(bobGui->count("Echo"), 0);
}

void tst_KeldrunE2E::navDataReachesAllowedUsers()
{
    MobData m;
    m.id = car1;
    m.time_unix = 1700000000;
    const QByteArray record = stream11([&](QDataStream& s) { s << m; });
    const QByteArray order = stream11([&](QDataStream& s) {
        s << QByteArray("NavData") << QByteArray("") << record << QColor(Qt::darkGreen) << qint32(-1);
    });
    aliceGui->send("RaiseAction", srvB.toUtf8(), order);
    QVERIFY(aliceGui->waitFor("NavData"));
    QCOMPARE(aliceGui->last("NavData").data, record);
    QCOMPARE(aliceGui->last("NavData").source, qint16(2));
    QVERIFY(echo(*bobGui, srvB, "after"));
    QCOMPARE(bobGui->count("NavData"), 0);
    QCOMPARE(panel->count("NavData"), 0);
}

void tst_KeldrunE2E::killedServerComesBack()
{
    const qint64 pid = serverPid(srvA);
    QVERIFY(pid > 0);
    const int from = panel->events.size();
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QVERIFY(panel->waitFor("Finished_Plugin", 5000, from));
    const EventFrame finished = panel->events.at(panel->indexOf("Finished_Plugin", from));
    QCOMPARE(finished.source, qint16(1));
    QCOMPARE(finished.colour(), QColor(255, 255, 255, 255));
    // Eleven ticks of 100 ms later it runs again.
    QVERIFY(panel->waitFor("Start_Plugin", 5000, from));
    QCOMPARE(panel->events.at(panel->indexOf("Start_Plugin", from)).source, qint16(1));
    QVERIFY(echoAnswered(*panel, srvA, "back", 10000));
    QVERIFY(serverPid(srvA) != pid);
    QVERIFY(supervisorLog().contains("Crashed Plugin: TestServer"));
}

// A server stopped (SIGSTOP) keeps its bus link open but answers nothing: after 60 ticks without
// an answer to its hello the supervisor logs it and tells the panels; once it runs on, again.
void tst_KeldrunE2E::stoppedServerNotAnswering()
{
    QVERIFY(echo(*panel, srvA, "before"));
    // Only a link that has answered a hello of the supervisor is judged; one goes 15 ticks
    // (1.5 s) after the link's last word, and the server may have come back just now.
    QTest::qWait(qMax(3000, TestTime::deadline(1000)));
    const qint64 pid = serverPid(srvA);
    QVERIFY(pid > 0);
    const int from = panel->events.size();
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    const bool told = panel->waitFor("NotAnswering_Plugin", 30000, from);
    ::kill(pid_t(pid), SIGCONT);
    QVERIFY(told);
    const EventFrame e = panel->events.at(panel->indexOf("NotAnswering_Plugin", from));
    QCOMPARE(e.source, qint16(1));
    QCOMPARE(e.second, srvA.toUtf8());
    QVERIFY(supervisorLog().contains(QString("Server %1 has not answered its hello on the bus for").arg(srvA).toUtf8()));
    QVERIFY(panel->waitFor("Answering_Plugin", 30000, from));
    QVERIFY(supervisorLog().contains(QString("Server %1 answers on the bus again").arg(srvA).toUtf8()));
    QVERIFY(echo(*panel, srvA, "after"));
    QCOMPARE(serverPid(srvA), pid);
}

void tst_KeldrunE2E::missingLinkSkipsStart()
{
    QCOMPARE(serverPid(srvC), qint64(0));
    QVERIFY(supervisorLog().contains(QString("Skeep start %1: Nobody%2 is not runnig.")
                                         .arg(srvC)
                                         .arg(QCoreApplication::applicationPid())
                                         .toUtf8()));
}

void tst_KeldrunE2E::stopAndStartProgramm()
{
    const qint64 pid = serverPid(srvB);
    QVERIFY(pid > 0);
    panel->send("Stop_programm", srvB.toUtf8());
    QVERIFY(waitUntil([&]() { return serverPid(srvB) == 0; }, 8000));
    const bool disabled = waitUntil([&]() {
        QSettings s(ini(srvB), QSettings::IniFormat);
        return s.value("Keldrun/Enabled").toString() == QLatin1String("False");
    });
    if (!disabled) {
        QFile f(ini(srvB));
        f.open(QIODevice::ReadOnly);
        QVERIFY2(disabled, qPrintable(QStringLiteral("the ini holds:\n") + QString::fromUtf8(f.readAll())));
    }
    QTest::qWait(2500); // 25 ticks: the watchdog leaves it down
    QCOMPARE(serverPid(srvB), qint64(0));
    const int from = panel->events.size();
    panel->send("Start_programm", srvB.toUtf8());
    QVERIFY(panel->waitFor("Start_Plugin", 5000, from));
    QCOMPARE(panel->events.at(panel->indexOf("Start_Plugin", from)).source, qint16(2));
    QVERIFY(echoAnswered(*panel, srvB, "again", 10000));
    QSettings s(ini(srvB), QSettings::IniFormat);
    QCOMPARE(s.value("Keldrun/Enabled").toString(), QStringLiteral("True"));
}

void tst_KeldrunE2E::restartProgramms()
{
    const qint64 a = serverPid(srvA);
    const qint64 b = serverPid(srvB);
    QVERIFY(a > 0 && b > 0);
    const int from = panel->events.size();
    panel->send("Restart_programms");
    QVERIFY(waitUntil([&]() {
        const qint64 na = serverPid(srvA);
        const qint64 nb = serverPid(srvB);
        return na > 0 && nb > 0 && na != a && nb != b;
    }, 20000));
    QVERIFY(echoAnswered(*panel, srvA, "restarted A", 10000));
    QVERIFY(echoAnswered(*aliceGui, srvB, "restarted B", 10000));
    // The panel saw both go down and come back.
    QSet<qint16> finished;
    QSet<qint16> started;
    for (int i = from; i < panel->events.size(); ++i) {
        if (panel->events.at(i).command == "Finished_Plugin")
            finished.insert(panel->events.at(i).source);
        if (panel->events.at(i).command == "Start_Plugin")
            started.insert(panel->events.at(i).source);
    }
    QVERIFY(finished.contains(1) && finished.contains(2));
    QVERIFY(started.contains(1) && started.contains(2));
}

void tst_KeldrunE2E::rereadReconciles()
{
    {
        QSettings s(ini(srvB), QSettings::IniFormat);
        s.setValue("Keldrun/Enabled", "False");
    }
    // Reread would start the instance whose link never comes, without asking for its links; a
    // stopped instance stays down.
    panel->send("Stop_programm", srvC.toUtf8());
    QVERIFY(waitUntil([&]() {
        QSettings c(ini(srvC), QSettings::IniFormat);
        return c.value("Keldrun/Enabled").toString() == QLatin1String("False");
    }));
    int from = panel->events.size();
    panel->send("Reread");
    QVERIFY(panel->waitFor("Shema", 15000, from));
    QVERIFY(panel->indexOf("PluginsInfo", from) < panel->indexOf("Shema", from));
    // The running, enabled instance is told to reload its settings (the test server answers
    // commands it does not know to everyone).
    QVERIFY(panel->waitFor("ReloadConfig", 5000, from));
    QCOMPARE(panel->events.at(panel->indexOf("ReloadConfig", from)).source, qint16(1));
    // The disabled one was stopped and stays down.
    QVERIFY(waitUntil([&]() { return serverPid(srvB) == 0; }, 8000));
    QTest::qWait(1500);
    QCOMPARE(serverPid(srvB), qint64(0));

    {
        QSettings s(ini(srvB), QSettings::IniFormat);
        s.setValue("Keldrun/Enabled", "True");
    }
    from = panel->events.size();
    panel->send("Reread");
    QVERIFY(panel->waitFor("Shema", 15000, from));
    QVERIFY(echoAnswered(*panel, srvB, "reread B", 10000));
    QCOMPARE(serverPid(srvC), qint64(0));
}

void tst_KeldrunE2E::serviceStop()
{
    const qint64 a = serverPid(srvA);
    QVERIFY(a > 0);
    QByteArray out;
    QCOMPARE(runShell({"-t"}, &out), 0);
    QVERIFY2(out.contains("has been stopped"), out.constData());
    QVERIFY(keldrun.waitForFinished(10000));
    QCOMPARE(keldrun.exitStatus(), QProcess::NormalExit);
    QVERIFY(panel->waitClosed());
    QVERIFY(waitUntil([&]() { return serverPid(srvA) == 0 && serverPid(srvB) == 0; }, 10000));
}

QTEST_MAIN(tst_KeldrunE2E)
#include "tst_keldrun_e2e.moc"
