// End to end: the supervisor program with the archive, the monitoring server and Routewatch as
// real processes on the test database, a stand-in receiver feeding the monitoring server, and
// operators logged in through the gateway.

#include "supervisor/tests/keldruntest.h"

#include "bus/busframe.h"
#include "common/recordmessage.h"
#include "testsupport/builders.h"
#include "testsupport/clientaccount.h"
#include "testsupport/testdb.h"
#include "testsupport/testprocess.h"

#include <QLocalSocket>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

using namespace KeldrunTest;

class TestRoutewatchE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void entryReachesTheAllowedOperator();
    void entryLineOnlyForTheRuleReaders_data();
    void entryLineOnlyForTheRuleReaders();
    void sectionStatesOnlyForTheRuleObservers();
    void alarmInAZonePerEntitledUser();
    void interceptionPlanOverTheBus();

private:
    QString ini(const QString& bus) const { return app + "/Settings/" + bus + ".ini"; }
    void feed(const MobData& m);
    int count(const QString& sql, const QVariantList& binds = {}) { return tdb->scalar(sql, binds).toInt(); }

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    QTemporaryDir tmp;
    QString app;
    quint16 port = 0;
    TestProcess keldrun;
    int alice = 0, bob = 0, carol = 0, dave = 0, car = 0;
    qint64 t0 = 0;
    std::unique_ptr<GatewayClient> aliceGui, bobGui, carolGui, daveGui;
    QLocalSocket* inlet = nullptr;
};

void TestRoutewatchE2E::feed(const MobData& m)
{
    RecordMessage r;
    r.record = m;
    r.packet = "raw";
    r.kind = 'r';
    inlet->write(BusFrame::encodeData(BusDataRecord, r.encode()));
    inlet->flush();
}

void TestRoutewatchE2E::initTestCase()
{
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    alice = TestBuild::addUser(db, "alice", "a");
    bob = TestBuild::addUser(db, "bob", "b");
    carol = TestBuild::addUser(db, "carol", "c");
    dave = TestBuild::addUser(db, "dave", "d", true);
    car = TestBuild::addObject(db, "Car 1", "1001", {13, 49, 65});
    QVERIFY(alice > 0 && bob > 0 && carol > 0 && dave > 0 && car > 0);
    QVERIFY(TestBuild::addRight(db, alice, car, 201, 1));
    // Carol observes the car, not the rule; dave, an administrator, the car and every rule.
    QVERIFY(TestBuild::addRight(db, carol, car, 201, 1));
    QVERIFY(TestBuild::addRight(db, dave, car, 201, 1));
    // A rule in force with one check point without schedule, and an alarm zone on the same
    // square, watched by both operators; only alice may observe the car.
    QVERIFY(tdb->exec("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (10, 2, 'Patrol'),"
                      " (30, 1, 'Shapes'), (40, 4, 'Zone')"));
    QVERIFY(tdb->exec("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\")"
                      " VALUES (101, 30, 3, 'sq', '[(370000000, 550000000),(370010000, 550000000),"
                      "(370010000, 550010000),(370000000, 550010000)]')"));
    t0 = QDateTime::currentSecsSinceEpoch();
    QVERIFY(tdb->exec("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\", \"T_start\")"
                      " VALUES (10, 1, ?::integer[], ?)",
                      {QString("{%1}").arg(car), t0 - 100}));
    QVERIFY(tdb->exec("INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"N_section\", \"Desc\", \"Id_graphobjs\","
                      " \"Mess_on_in\", \"Mess_on_out\") VALUES (10, 1, 'Gate', '{101}', true, true), (40, 0, '', '{101}', false, false)"));
    QVERIFY(tdb->exec("INSERT INTO \"Person_Setup\" VALUES (2, ?, 40, 201), (2, ?, 40, 201)", {alice, bob}));
    // Alice observes the rule; bob neither the rule nor the car.
    QVERIFY(tdb->exec("INSERT INTO \"Person_Setup\" VALUES (2, ?, 10, 201)", {alice}));
    // A server's line on the car: every observer's.
    QVERIFY(tdb->exec("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\")"
                      " VALUES (?, ?, 0, 0, 'engine on {1}')",
                      {t0 - 50, car}));
    // Alice edits interception plans.
    QVERIFY(tdb->exec("INSERT INTO \"Person_Setup\" VALUES (2, ?, 3, 205)", {alice}));

    app = tmp.path() + "/app";
    QVERIFY(QDir().mkpath(app + "/Settings"));
    QVERIFY(QDir().mkpath(tmp.path() + "/state"));
    // Bus names are local sockets in the temporary folder: this test's own.
    qputenv("TMPDIR", QFile::encodeName(tmp.path() + "/state"));
    for (const char* program : {"Keldrun", "Archive", "Watchserver", "Routewatch"})
        QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/") + program, app + "/" + program));
    QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/Routewatch.qm"), app + "/Routewatch.qm"));
    QVERIFY(tls.install(app));
    port = freePort();
    const QString hub = "RwAdm";
    {
        QSettings k(ini("keldrun"), QSettings::IniFormat);
        tdb->writeBaseKeys(k);
        k.beginGroup("Base");
        k.setValue("AdminServerName", hub);
        k.setValue("AdminPort", port);
        k.setValue("DelayedStartTimeout", 30);
        k.setValue("CountPlugins", 3);
        k.endGroup();
        int i = 0;
        for (const char* program : {"Archive", "Watchserver", "Routewatch"}) {
            k.setValue(QString("Plugin%1/PluginName").arg(i), program);
            k.setValue(QString("Plugin%1/PluginPath").arg(i), QString("./") + program);
            k.setValue(QString("Plugin%1/PluginColor").arg(i), "#0000ff");
            ++i;
        }
    }
    const QList<QPair<QString, QString>> servers{
        {"DOvariro1", ""}, {"Watchserver1", "Routewatch1"}, {"Routewatch1", "DOvariro1"}};
    for (const auto& s : servers) {
        QSettings srv(ini(s.first), QSettings::IniFormat);
        tdb->writeBaseKeys(srv);
        srv.setValue("Base/AdminServerName", hub);
        srv.setValue("Base/BusTickInterval", 200);
        srv.setValue("Base/BusWaitTimeout", 2000);
        srv.setValue("Base/Connections", s.second);
    }
    QFile scheme(app + "/Settings/shema.conf");
    QVERIFY(scheme.open(QIODevice::WriteOnly));
    scheme.write("Archive DOvariro1 0 0 100 50 0 0\nWatchserver Watchserver1 0 60 100 50 0 0\n"
                 "Routewatch Routewatch1 0 120 100 50 0 0\n");
    scheme.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELDRUN_TICK_MS", "100");
    env.insert("TMPDIR", tmp.path() + "/state");
    keldrun.setProcessEnvironment(env);
    keldrun.setWorkingDirectory(app);
    keldrun.setProcessChannelMode(QProcess::ForwardedChannels);
    keldrun.start(app + "/Keldrun", {"-e"});
    QVERIFY(keldrun.waitForStarted());
    QVERIFY(waitUntil([&]() { return TestPorts::answers(port); }, 30000));
    aliceGui.reset(new GatewayClient);
    QVERIFY(aliceGui->connectTo(port, tls.caList()));
    QVERIFY(aliceGui->login("alice", "a"));
    bobGui.reset(new GatewayClient);
    QVERIFY(bobGui->connectTo(port, tls.caList()));
    QVERIFY(bobGui->login("bob", "b"));
    carolGui.reset(new GatewayClient);
    QVERIFY(carolGui->connectTo(port, tls.caList()));
    QVERIFY(carolGui->login("carol", "c"));
    daveGui.reset(new GatewayClient);
    QVERIFY(daveGui->connectTo(port, tls.caList()));
    QVERIFY(daveGui->login("dave", "d"));

    // The stand-in receiver links to the monitoring server once it listens.
    inlet = new QLocalSocket(this);
    QVERIFY(waitUntil([&]() {
        inlet->abort();
        inlet->connectToServer("Watchserver1");
        return inlet->waitForConnected(100);
    }, 30000));
    inlet->write(BusFrame::encodeHello("FakeInlet1"));
    inlet->flush();
    // Routewatch up and linked: its first tick has nothing to wait for; give the links a moment.
    QVERIFY(waitUntil([&]() {
        QLocalSocket probe;
        probe.connectToServer("Routewatch1");
        return probe.waitForConnected(100);
    }, 30000));
    QTest::qWait(1500);
}

void TestRoutewatchE2E::cleanupTestCase()
{
    aliceGui.reset();
    bobGui.reset();
    carolGui.reset();
    daveGui.reset();
    if (keldrun.state() != QProcess::NotRunning) {
        keldrun.terminate();
        if (!keldrun.waitForFinished(20000)) {
            keldrun.kill();
            keldrun.waitForFinished(5000);
        }
    }
}

void TestRoutewatchE2E::entryReachesTheAllowedOperator()
{
    MobData m;
    m.id = car;
    m.sens_1 = 370100000;
    m.sens_2 = 550100000;
    m.time_unix = int(QDateTime::currentSecsSinceEpoch());
    m.sensors = {Sensor(255, 13, 1), Sensor(255, 49, 5), Sensor(255, 65, 0, 0)};
    feed(m);
    m.sens_1 = 370005000;
    m.sens_2 = 550005000;
    m.time_unix += 1;
    feed(m);
    // The monitoring server's own notices (a link restored, ...) may come first: take the route's.
    auto routeInfoOf = [](const GatewayClient& gui) {
        for (const EventFrame& e : qAsConst(gui.events)) {
            if (e.command == "Information" && e.second.contains("{58}"))
                return e;
        }
        return EventFrame();
    };
    auto routeInfo = [&]() { return routeInfoOf(*aliceGui); };
    QVERIFY(waitUntil([&]() { return !routeInfo().command.isEmpty(); }, 20000));
    QCOMPARE(QString::fromUtf8(routeInfo().second), QStringLiteral("Patrol - Gate. . Вход в зону наблюдения. {58}. "));
    QVERIFY(aliceGui->waitFor("Every_sections_state", 5000));
    QCOMPARE(aliceGui->last("Every_sections_state").data.toHex(), QByteArray("0000000a000000010000000100000000"));
    QVERIFY(waitUntil([&]() {
        return count("SELECT count(*) FROM archive.\"Logs\" WHERE \"Text\" LIKE '%{58}%' AND \"Id_object\" = ?", {car}) == 1;
    }, 20000));
    // Each record archived once, with the route state.
    QVERIFY(waitUntil([&]() {
        return count("SELECT count(*) FROM archive.master_table WHERE id_object = ? AND sens_52 = 101", {car}) == 1;
    }, 20000));
    QCOMPARE(count("SELECT count(*) FROM archive.master_table WHERE id_object = ?", {car}), 2);
    QCOMPARE(count("SELECT count(*) FROM archive.master_table WHERE id_object = ? AND sens_52 = 0", {car}), 1);
    QCOMPARE(bobGui->count("Information"), 0);
    QVERIFY(waitUntil([&]() { return !routeInfoOf(*daveGui).command.isEmpty(); }, 20000));
    QCOMPARE(routeInfoOf(*daveGui).second, routeInfo().second);
    // Carol sees the car move, but the rule's and its check point's names are not hers to learn.
    QVERIFY(carolGui->waitFor("NavData", 5000));
    QVERIFY2(routeInfoOf(*carolGui).command.isEmpty(), routeInfoOf(*carolGui).second.constData());
}

// The archived entry line names the rule and its check point as the notice does: a client login
// reads it only with a right on the rule's layer (or as an administrator), whoever observes the car.
void TestRoutewatchE2E::entryLineOnlyForTheRuleReaders_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("lines");
    QTest::newRow("rule reader") << "alice" << 1;
    QTest::newRow("observer of the car only") << "carol" << 0;
    QTest::newRow("administrator") << "dave" << 1;
}

void TestRoutewatchE2E::entryLineOnlyForTheRuleReaders()
{
    QFETCH(QString, user);
    QFETCH(int, lines);
    const int id = user == "alice" ? alice : user == "carol" ? carol : dave;
    ClientAccount account(tdb.get(), "client-" + user);
    QString error;
    QVERIFY2(account.open(&error, id), qPrintable(error));
    QSqlQuery q(account.db());
    QVERIFY(q.prepare("SELECT count(*) FROM archive.\"Logs\" WHERE \"Text\" LIKE '%{58}%' AND \"Id_object\" = ?"));
    q.addBindValue(car);
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toInt(), lines);
    // His own car's other lines stay his.
    QVERIFY(q.exec("SELECT count(*) FROM archive.\"Logs\" WHERE \"Text\" = 'engine on {1}'") && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

// Asking for the rule tree makes Routewatch send the states of every rule in force again, to
// every user: they reach alice, and not bob, who holds no right on the rule.
void TestRoutewatchE2E::sectionStatesOnlyForTheRuleObservers()
{
    const int aliceBefore = aliceGui->count("Every_sections_state");
    const int from = bobGui->events.size();
    bobGui->send("Get_tree_rulecheck", "Routewatch1");
    QVERIFY(bobGui->waitFor("Get_tree_rulecheck", 20000, from));
    QVERIFY(waitUntil([&]() { return aliceGui->count("Every_sections_state") > aliceBefore; }, 20000));
    QCOMPARE(aliceGui->last("Every_sections_state").data.left(4).toHex(), QByteArray("0000000a"));
    // Bob's next answer comes after whatever the gateway sent him with alice's states.
    const int mark = bobGui->events.size();
    bobGui->send("CheckProtocolVers", "", "2.0");
    QVERIFY(bobGui->waitFor("CheckProtocolVers_true", 10000, mark));
    QCOMPARE(bobGui->count("Every_sections_state"), 0);
}

void TestRoutewatchE2E::alarmInAZonePerEntitledUser()
{
    // The backup power sensor raised in the zone: the monitoring server's alarm.
    MobData m;
    m.id = car;
    m.sens_1 = 370005000;
    m.sens_2 = 550005000;
    m.time_unix = int(QDateTime::currentSecsSinceEpoch()) + 2;
    m.sensors = {Sensor(255, 13, 1), Sensor(255, 49, 5), Sensor(255, 65, 1, 1)};
    feed(m);
    QVERIFY(aliceGui->waitFor("Check_pos_in_alarmzones", 20000));
    QCOMPARE(count("SELECT count(*) FROM archive.\"Alarms\""), 1);
    QCOMPARE(count("SELECT \"Id_connection\" FROM archive.\"Alarms\""), alice);
    QDataStream s(aliceGui->last("Check_pos_in_alarmzones").data);
    s.setVersion(QDataStream::Qt_4_5);
    qint32 alarm = 0, time = 0, object = 0, status = 0;
    s >> alarm >> time >> object >> status;
    QCOMPARE(object, car);
    QCOMPARE(status, 1);
    QTest::qWait(300);
    QCOMPARE(bobGui->count("Check_pos_in_alarmzones"), 0);
}

void TestRoutewatchE2E::interceptionPlanOverTheBus()
{
    auto bytes = [](const std::function<void(QDataStream&)>& fill) {
        QByteArray b;
        QDataStream s(&b, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        fill(s);
        return b;
    };
    // No plan yet: the server makes its default plan, whose name is stored in no language (the
    // server runs with its Russian translation; the clients translate the name).
    aliceGui->send("Get_perehvat", "Routewatch1");
    QVERIFY(aliceGui->waitFor("Get_perehvat", 20000));
    QDataStream tree(aliceGui->last("Get_perehvat").data);
    tree.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0, plan = 0, flags = 0;
    QString name;
    tree >> n >> plan >> name >> flags;
    QCOMPARE(n, 1);
    QCOMPARE(name, QStringLiteral("for gen control"));
    QCOMPARE(flags, 3);
    QVERIFY(aliceGui->waitFor("Update_sects_perehvat", 10000));
    QCOMPARE(aliceGui->last("Update_sects_perehvat").data.toHex(), QByteArray("00"));

    // Switched on: answered under the check-mode name; then a closing by alice.
    aliceGui->send("Set_perehvat_onoff", "Routewatch1",
                   bytes([&](QDataStream& s) { s << qint32(1) << QList<int>{plan} << qint32(plan); }));
    QVERIFY(aliceGui->waitFor("Set_check_mode", 10000));
    {
        QDataStream a(aliceGui->last("Set_check_mode").data);
        a.setVersion(QDataStream::Qt_4_5);
        qint32 t = 0;
        QList<int> ids;
        a >> t >> ids;
        QVERIFY(t > 0);
        QCOMPARE(ids, QList<int>{plan});
    }
    const int from = aliceGui->events.size();
    aliceGui->send("Update_sects_perehvat", "Routewatch1",
                   bytes([&](QDataStream& s) { s << qint32(plan) << qint32(0) << QStringLiteral("Unit 5") << qint32(0); }));
    QVERIFY(aliceGui->waitFor("Update_sects_perehvat", 10000, from));
    {
        QDataStream a(aliceGui->last("Update_sects_perehvat").data);
        a.setVersion(QDataStream::Qt_4_5);
        bool more = false;
        qint32 id = 0, section = -1, closed = 0, lateness = 0;
        QString patrol;
        a >> more >> id >> section >> patrol >> closed >> lateness >> more;
        QCOMPARE(a.status(), QDataStream::Ok);
        QCOMPARE(id, plan);
        QCOMPARE(section, 0);
        QCOMPARE(patrol, QStringLiteral("Unit 5"));
        QVERIFY(lateness < 0 && lateness >= -15 * 60);
        QVERIFY(!more);
    }
    QCOMPARE(count("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = ?", {plan}), 1);
    // Bob holds no right on the plan: nothing recorded, the answer says so.
    bobGui->send("Update_sects_perehvat", "Routewatch1",
                 bytes([&](QDataStream& s) { s << qint32(plan) << qint32(0) << QStringLiteral("Bob") << qint32(0); }));
    QVERIFY(bobGui->waitFor("Update_sects_perehvat", 10000));
    QCOMPARE(bobGui->last("Update_sects_perehvat").data.toHex(), QByteArray("00"));
    QCOMPARE(count("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = ?", {plan}), 1);
}

QTEST_MAIN(TestRoutewatchE2E)
#include "tst_routewatch_e2e.moc"
