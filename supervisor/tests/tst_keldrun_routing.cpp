// Where the supervisor sends the actions and bus messages of the servers: rights per user and
// object, panels and GUI clients, addressing by id, relays between servers.

#include "keldruntest.h"

#include "common/records.h"
#include "common/savednotices.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QtEndian>
#include <QtTest>

using namespace KeldrunTest;

class tst_KeldrunRouting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rightsLoaded();
    void objectEventsByRights_data();
    void objectEventsByRights();
    void objectZeroReachesEveryClient();
    void panelTraffic();
    void administratorAddedWhileRunning();
    void addressing();
    void busMessages();
    void serverMessageRelay();
    void ownCommandsAheadOfNotices();
    void noticesForStalledServerBounded();
    void largeCommandForSlowServer();
    void commandsForStalledServerBounded_data();
    void commandsForStalledServerBounded();
    void logRecordsForStalledServerBounded();
    void savedUserReloadsRights();
    void withdrawnRightStopsAtOnce();
    void deletedUserSessionClosed();
    void messageToServerPlugin();
    void supervisorNamesNotRelayed();
    void clientDisconnected();
    void meterEventsByDataRight();
    void ruleStatesByLayerRights();

private:
    bool startKernel(const std::function<void(TKernelKeldrun::Options&)>& tweak = nullptr);
    void connectAll();
    // The server joins the bus as name, then every client logs in; *link: its link in the kernel.
    bool joinServer(FakeServer& server, const QByteArray& name, TMyLocalSocket** link);

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<KernelHarness> h;
    int alice = 0, bob = 0, root = 0, root2 = 0;
    int car1 = 0, car2 = 0, hidden = 0, otherRight = 0, otherType = 0;
    int meterBob = 0, meterAlarmOnly = 0;

    std::unique_ptr<GatewayClient> aliceGui, bobGui, rootPanel, root2Gui, bobPanelOf2, anonymous;
    std::unique_ptr<FakeServer> srv;
};

void tst_KeldrunRouting::initTestCase()
{
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    alice = TestBuild::addUser(db, "alice", "a");
    bob = TestBuild::addUser(db, "bob", "b");
    root = TestBuild::addUser(db, "root", "r", true);
    root2 = TestBuild::addUser(db, "root2", "r2", true);
    car1 = TestBuild::addObject(db, "Car 1");
    car2 = TestBuild::addObject(db, "Car 2");
    hidden = TestBuild::addObject(db, "Hidden");
    otherRight = TestBuild::addObject(db, "Other right");
    otherType = TestBuild::addObject(db, "Other type");
    QVERIFY(alice > 0 && bob > 0 && root > 0 && root2 > 0 && car1 > 0 && car2 > 0 && hidden > 0);
    QVERIFY(TestBuild::addRight(db, alice, car1, 201, 1));
    QVERIFY(TestBuild::addRight(db, alice, car1, 201, 1)); // duplicate rows are harmless
    QVERIFY(TestBuild::addRight(db, bob, car2, 201, 1));
    QVERIFY(TestBuild::addRight(db, alice, hidden, 201, 1));
    QVERIFY(TestBuild::addRight(db, alice, otherRight, 202, 1));
    QVERIFY(TestBuild::addRight(db, alice, otherType, 201, 2));
    // Meters: code 300 of kind 1 is seeing them; code 17 alone is not.
    meterBob = tdb->scalar("INSERT INTO meter.\"Objects\" DEFAULT VALUES RETURNING \"Id\"").toInt();
    meterAlarmOnly = tdb->scalar("INSERT INTO meter.\"Objects\" DEFAULT VALUES RETURNING \"Id\"").toInt();
    QVERIFY(meterBob > otherType && meterAlarmOnly > meterBob);
    QVERIFY(TestBuild::addRight(db, bob, meterBob, 300, 1));
    QVERIFY(TestBuild::addRight(db, bob, meterAlarmOnly, 17, 1));
    QVERIFY(TestBuild::addRight(db, alice, meterBob, 300, 2));
    // Operative layers 10 to 13 (a rule's id is its layer's): alice observes 10, bob edits 11;
    // another code on 12 and an object right under 13's number give nothing.
    QVERIFY(TestBuild::addRight(db, alice, 10, 201, 2));
    QVERIFY(TestBuild::addRight(db, bob, 11, 205, 2));
    QVERIFY(TestBuild::addRight(db, alice, 12, 202, 2));
    QVERIFY(TestBuild::addRight(db, bob, 13, 201, 1));
    // Without its 'name' property an object is nobody's to see.
    QVERIFY(tdb->exec("DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = 'name'", {hidden}));
}

void tst_KeldrunRouting::cleanupTestCase()
{
    h.reset();
    tdb.reset();
}

void tst_KeldrunRouting::init()
{
    QVERIFY(startKernel());
}

bool tst_KeldrunRouting::startKernel(const std::function<void(TKernelKeldrun::Options&)>& tweak)
{
    srv.reset();
    h.reset(new KernelHarness(tls, [this](QSettings& ini) {
        tdb->writeBaseKeys(ini);
        ini.setValue("Base/CountPlugins", 1);
        ini.setValue("Plugin0/PluginName", "Fake");
        ini.setValue("Plugin0/PluginPath", "./no-such-program");
        ini.setValue("Plugin0/PluginColor", "#102030");
    }));
    h->writeScheme("Fake SrvA 0 0 10 10 0 0\nFake SrvN 0 0 10 10 0 0");
    for (const char* name : {"SrvA", "SrvN"}) {
        QSettings ini(h->iniPath(name), QSettings::IniFormat);
        ini.setValue("Keldrun/Enabled", "False");
    }
    if (!h->start(KernelHarness::defaultTickMs, tweak))
        return false;
    srv.reset(new FakeServer);
    return srv->connectTo(h->hub, "SrvN") && h->knows("SrvN");
}

void tst_KeldrunRouting::cleanup()
{
    aliceGui.reset();
    bobGui.reset();
    rootPanel.reset();
    root2Gui.reset();
    bobPanelOf2.reset();
    anonymous.reset();
    srv.reset();
    h.reset();
}

void tst_KeldrunRouting::connectAll()
{
    auto make = [this](std::unique_ptr<GatewayClient>& c, const char* login, const char* pw, bool panel) {
        c.reset(new GatewayClient);
        QVERIFY(c->connectTo(h->port, tls.caList()));
        if (login)
            QVERIFY(c->login(login, pw, panel));
    };
    make(aliceGui, "alice", "a", false);
    make(bobGui, "bob", "b", false);
    make(rootPanel, "root", "r", true);
    make(root2Gui, "root2", "r2", false);
    make(anonymous, nullptr, nullptr, false);
    QVERIFY(h->settled());
    // Let the logins' own traffic settle, then look only at what comes next.
    QTest::qWait(50);
    for (GatewayClient* c : {aliceGui.get(), bobGui.get(), rootPanel.get(), root2Gui.get(), anonymous.get()})
        c->events.clear();
}

void tst_KeldrunRouting::rightsLoaded()
{
    QCOMPARE(h->kernel->permissions.value(alice), (KeyList{quint32(car1), quint32(car1)}));
    QCOMPARE(h->kernel->permissions.value(bob), (KeyList{quint32(car2), quint32(meterBob)}));
    QVERIFY(h->kernel->permissions.value(root).isEmpty());
    QCOMPARE(h->kernel->adminIds, (QList<qint32>{root, root2}));
    QCOMPARE(h->kernel->userNameById(bob), QStringLiteral("bob"));
    QCOMPARE(h->kernel->userNameById(999999), QString());
}

void tst_KeldrunRouting::objectEventsByRights_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("NavData") << QByteArray("NavData");
    QTest::newRow("Information") << QByteArray("Information");
    QTest::newRow("Alarm") << QByteArray("Alarm");
}

void tst_KeldrunRouting::objectEventsByRights()
{
    QFETCH(QByteArray, command);
    connectAll();
    for (int object : {car1, car2, hidden, otherRight, otherType})
        srv->action(command, "second", objectRecord(object), -1, QColor(10, 20, 30, 255));
    srv->action("Done", "", "", -1);
    QVERIFY(aliceGui->waitFor("Done"));
    QVERIFY(bobGui->waitFor("Done"));
    QVERIFY(rootPanel->waitFor("Done"));

    QCOMPARE(aliceGui->count(command), 1);
    const EventFrame e = aliceGui->last(command);
    QCOMPARE(e.data, objectRecord(car1));
    QCOMPARE(e.source, qint16(2)); // second line of the scheme
    QCOMPARE(e.colour(), QColor(10, 20, 30, 255));
    QCOMPARE(e.second, QByteArray("second"));
    QCOMPARE(bobGui->count(command), 1);
    QCOMPARE(bobGui->last(command).data, objectRecord(car2));
    QCOMPARE(rootPanel->count(command), 0);
    QCOMPARE(root2Gui->count(command), 0);
    QCOMPARE(anonymous->count(command), 0);
}

void tst_KeldrunRouting::objectZeroReachesEveryClient()
{
    connectAll();
    srv->action("NavData", "", objectRecord(0), -1);
    srv->action("NavData", "", QByteArray("\0\0", 2), -1); // too short for an id: object 0
    QTRY_COMPARE(aliceGui->count("NavData"), 2);
    QTRY_COMPARE(bobGui->count("NavData"), 2);
    QTRY_COMPARE(root2Gui->count("NavData"), 2);
    QTest::qWait(50);
    QCOMPARE(rootPanel->count("NavData"), 0);
    QCOMPARE(anonymous->count("NavData"), 0);
}

void tst_KeldrunRouting::panelTraffic()
{
    connectAll();
    std::unique_ptr<GatewayClient> alicePanelUser(new GatewayClient);
    QVERIFY(alicePanelUser->connectTo(h->port, tls.caList()));
    QVERIFY(alicePanelUser->login("bob", "b", true)); // forces bobGui off: bob now on a panel
    QVERIFY(bobGui->waitClosed());
    srv->action("InData", "in", "bytes", -1);
    srv->action("Watch_Arrow", "17", "bytes", -1);
    // Every saved notice (what a server stored), for the administrators' open editors only.
    for (const QByteArray& kind : SavedNotices::all())
        srv->action(kind, kind, stream11([](QDataStream& s) { s << qint32(7); }), -1);
    srv->action("Done", "", "", -1);
    QVERIFY(rootPanel->waitFor("Done"));
    QVERIFY(alicePanelUser->waitFor("Done"));
    QCOMPARE(rootPanel->count("InData"), 1);
    QCOMPARE(rootPanel->count("Watch_Arrow"), 1);
    for (const QByteArray& kind : SavedNotices::all()) {
        QCOMPARE(rootPanel->count(kind), 1);
        QCOMPARE(alicePanelUser->count(kind), 0);
        QCOMPARE(aliceGui->count(kind), 0);
        QCOMPARE(root2Gui->count(kind), 0);
    }
    QCOMPARE(alicePanelUser->count("InData"), 0); // a panel of a user who is no administrator
    QCOMPARE(root2Gui->count("InData"), 0);        // an administrator's GUI client
    QCOMPARE(aliceGui->count("Watch_Arrow"), 0);
}

// An administrator added to the accounts table by the command-line tool while the site runs
// (no editor's notice makes the rights be read again) gets the administrators' panel notices
// from the first login on.
void tst_KeldrunRouting::administratorAddedWhileRunning()
{
    connectAll();
    const int chief = TestBuild::addUser(tdb->db(), "chief", "c", true);
    QVERIFY(chief > 0);
    std::unique_ptr<GatewayClient> chiefPanel(new GatewayClient);
    QVERIFY(chiefPanel->connectTo(h->port, tls.caList()));
    QVERIFY(chiefPanel->login("chief", "c", true));
    srv->action("SavedCard", "SavedCard", stream11([](QDataStream& s) { s << qint32(7); }), -1);
    srv->action("Done", "", "", -1);
    QVERIFY(chiefPanel->waitFor("Done"));
    QVERIFY(rootPanel->waitFor("Done"));
    QCOMPARE(chiefPanel->count("SavedCard"), 1);
    QCOMPARE(rootPanel->count("SavedCard"), 1);
    QVERIFY(tdb->exec("DELETE FROM \"Connections\" WHERE \"Id\" = ?", {chief}));
}

void tst_KeldrunRouting::addressing()
{
    connectAll();
    srv->action("ForAlice", "", "x", alice);
    srv->action("ForWaiting", "", "x", -3);
    srv->action("ForAll", "", "x", -1);
    srv->action("Done", "", "", -1);
    srv->action("Done", "", "", -3);
    QVERIFY(aliceGui->waitFor("Done"));
    QVERIFY(anonymous->waitFor("Done"));
    QVERIFY(bobGui->waitFor("Done"));
    QCOMPARE(aliceGui->count("ForAlice"), 1);
    QCOMPARE(bobGui->count("ForAlice"), 0);
    QCOMPARE(anonymous->count("ForAlice"), 0);
    QCOMPARE(anonymous->count("ForWaiting"), 1);
    QCOMPARE(aliceGui->count("ForWaiting"), 0);
    // -1 is for those who logged in; a bare TLS connection gets none of it.
    QCOMPARE(aliceGui->count("ForAll"), 1);
    QCOMPARE(rootPanel->count("ForAll"), 1);
    QCOMPARE(anonymous->count("ForAll"), 0);
}

void tst_KeldrunRouting::busMessages()
{
    connectAll();
    srv->write(BusFrame::encodeBusMessage("first", "second", -1));
    srv->write(BusFrame::encodeBusMessage("toBob", "x", bob));
    srv->write(BusFrame::encodeBusMessage("toWaiting", "x", -3));
    srv->action("Done", "", "", -1);
    QVERIFY(aliceGui->waitFor("Done"));
    QVERIFY(bobGui->waitFor("Done"));
    QCOMPARE(aliceGui->count("BusMessage"), 1);
    const EventFrame e = aliceGui->last("BusMessage");
    QVERIFY(!e.hasColour);
    QCOMPARE(e.source, qint16(0));
    QCOMPARE(e.second, QByteArray("first"));
    QCOMPARE(e.data, QByteArray("second"));
    QCOMPARE(bobGui->count("BusMessage"), 2);
    QCOMPARE(anonymous->count("BusMessage"), 0);
}

void tst_KeldrunRouting::serverMessageRelay()
{
    FakeServer same;
    FakeServer other;
    QVERIFY(same.connectTo(h->hub, "SrvN"));
    QVERIFY(other.connectTo(h->hub, "SrvM"));
    // Relayed to every link not named like the sender's: both hellos must be read.
    QVERIFY(h->knows("SrvN", 2));
    QVERIFY(h->knows("SrvM"));
    connectAll();
    srv->action("ServerMessage", "On_line", "state", 77);
    QVERIFY(other.waitFor("On_line"));
    const BusFrame f = other.received.at(other.indexOf("On_line"));
    QCOMPARE(f.data, QByteArray("state"));
    QCOMPARE(f.id, 0);
    QTest::qWait(100);
    QCOMPARE(srv->count("On_line"), 0);
    QCOMPARE(same.count("On_line"), 0);
    QCOMPARE(aliceGui->count("ServerMessage"), 0);
    QCOMPARE(rootPanel->count("ServerMessage"), 0);
}

// A server that reads slowly has relayed notices piling up for it; a client's command for it
// still goes ahead of them, and none of them is lost.
void tst_KeldrunRouting::ownCommandsAheadOfNotices()
{
    FakeServer busy;
    QVERIFY(busy.connectTo(h->hub, "SrvM"));
    QVERIFY(h->knows("SrvM"));
    connectAll();
    busy.pause(true);
    constexpr int Notices = 3000;
    const QByteArray payload(1000, 'n');
    for (int i = 0; i < Notices; ++i) {
        srv->action("ServerMessage", "On_line", payload, 0);
        if (i % 100 == 0)
            QTest::qWait(1);
    }
    QVERIFY(waitUntil([&] {
        return std::any_of(h->kernel->connector->inConnections.cbegin(), h->kernel->connector->inConnections.cend(),
                           [](const TMyLocalSocket* l) { return l->peerName == "SrvM" && l->bytesToWrite() > 0; });
    }));
    QTest::qWait(200);
    aliceGui->send("Get_state", "SrvM", "now");
    QTest::qWait(200);
    busy.pause(false);
    QVERIFY(busy.waitFor("Get_state", 30000));
    QVERIFY(waitUntil([&] { return busy.count("On_line") == Notices; }, 30000));
    QVERIFY2(busy.indexOf("Get_state") < Notices / 2,
             qPrintable(QStringLiteral("the command came after %1 notices").arg(busy.indexOf("Get_state"))));
}

// A server that reads nothing at all (stopped, hung) holds only a bounded share of the
// supervisor's memory: the oldest notices for it go, the newest wait, the other servers get all.
void tst_KeldrunRouting::noticesForStalledServerBounded()
{
    constexpr qint64 Bound = 256 * 1024;
    QVERIFY(startKernel([](TKernelKeldrun::Options& o) {
        o.noticeBacklogBytes = Bound;
        o.noticeAwayMs = 500;
    }));
    FakeServer stalled;
    FakeServer reading;
    QVERIFY(stalled.connectTo(h->hub, "SrvM"));
    QVERIFY(reading.connectTo(h->hub, "SrvO"));
    QVERIFY(h->knows("SrvM") && h->knows("SrvO"));
    stalled.pause(true);
    constexpr int Notices = 4000;
    const QByteArray payload(1000, 'n');
    for (int i = 0; i < Notices; ++i) {
        srv->action("ServerMessage", "On_line", i + 1 == Notices ? QByteArray("newest") : payload, 0);
        if (i % 100 == 0)
            QTest::qWait(1);
    }
    // The supervisor has relayed them all once the reading server has them; the one that reads
    // nothing is found so.
    QVERIFY(waitUntil([&] { return reading.count("On_line") == Notices; }, 60000));
    QVERIFY(waitUntil([&] { return h->logText().contains("Server SrvM takes nothing"); }, 30000));
    QVERIFY(!h->logText().contains("Server SrvO takes nothing"));
    stalled.pause(false);
    const auto newestCame = [&] {
        for (const BusFrame& f : qAsConst(stalled.received))
            if (f.type == BusFrame::Command && f.command == "On_line" && f.data == "newest")
                return true;
        return false;
    };
    QVERIFY(waitUntil(newestCame, 30000));
    // What it got is what fits the bound and the socket buffers, not the 4 MB sent.
    QVERIFY2(stalled.count("On_line") < Notices / 2, qPrintable(QString::number(stalled.count("On_line"))));
    QVERIFY(h->logText().contains("Server SrvM takes nothing"));
}

bool tst_KeldrunRouting::joinServer(FakeServer& server, const QByteArray& name, TMyLocalSocket** link)
{
    if (!server.connectTo(h->hub, name) || !h->knows(name))
        return false;
    connectAll();
    *link = nullptr;
    for (TMyLocalSocket* l : qAsConst(h->kernel->connector->inConnections))
        *link = l->peerName == name ? l : *link;
    return *link != nullptr;
}

// A command above the link's bounds (an archive for the update store) goes to a server that took
// all it was given, and one that reads it slowly keeps its link while hellos follow it.
void tst_KeldrunRouting::largeCommandForSlowServer()
{
    QVERIFY(startKernel());
    FakeServer slow;
    TMyLocalSocket* link = nullptr;
    QVERIFY(joinServer(slow, "SrvM", &link));
    slow.pause(true);
    const QByteArray big(40 * 1000 * 1000, 'a');
    rootPanel->send("Get_state", "SrvM", big);
    QVERIFY(waitUntil([&] { return link->bytesToWrite() > 0; }, 60000));
    // Past a hello period (15 ticks of 200 ms) with the command still unread.
    QTest::qWait(4000);
    slow.pause(false);
    QVERIFY(waitUntil([&] {
        for (const BusFrame& f : qAsConst(slow.received)) {
            if (f.type == BusFrame::Command && f.command == "Get_state" && f.data == big)
                return true;
        }
        return false;
    }, 60000));
    QCOMPARE(rootPanel->count("Not_delivered"), 0);
    QVERIFY2(!h->logText().contains("link closed"), qPrintable(h->logText()));
    QVERIFY(h->kernel->connector->inConnections.contains(link));
}

void tst_KeldrunRouting::commandsForStalledServerBounded_data()
{
    QTest::addColumn<bool>("panel");
    QTest::addColumn<bool>("noticesFirst");
    QTest::newRow("client") << false << false;
    QTest::newRow("panel, told it is not delivered") << true << false;
    QTest::newRow("client, notices waiting already") << false << true;
}

// A client sending commands at speed for a server that reads nothing (stopped, hung) holds no
// more of the supervisor than the link's bound: what does not fit is refused, what was kept
// reaches the server in order once it reads again.
void tst_KeldrunRouting::commandsForStalledServerBounded()
{
    QFETCH(bool, panel);
    QFETCH(bool, noticesFirst);
    constexpr qint64 Bound = 256 * 1024;
    QVERIFY(startKernel([](TKernelKeldrun::Options& o) { o.noticeBacklogBytes = Bound; }));
    FakeServer stalled;
    TMyLocalSocket* link = nullptr;
    QVERIFY(joinServer(stalled, "SrvM", &link));
    GatewayClient* client = panel ? rootPanel.get() : aliceGui.get();
    stalled.pause(true);
    const QByteArray padding(1000, 'c');
    if (noticesFirst) {
        for (int i = 0; i < 1000; ++i) {
            srv->action("ServerMessage", "On_line", padding, 0);
            if (i % 100 == 0)
                QTest::qWait(1);
        }
        QVERIFY(waitUntil([&] { return link->bytesToWrite() > 0; }));
        QTest::qWait(200);
    }
    constexpr int Commands = 4000;
    qint64 mostHeld = 0;
    for (int i = 0; i < Commands; ++i) {
        client->send("Get_state", "SrvM", QByteArray::number(i) + ':' + padding);
        if (i % 100 == 0) {
            QTest::qWait(1);
            mostHeld = qMax(mostHeld, link->bytesToWrite());
        }
    }
    // Commands of one connection are handled in order: once the reading server has this one,
    // the supervisor has handled all those before it.
    client->send("Get_state", "SrvN", "marker");
    QVERIFY(waitUntil([&] { return srv->count("Get_state") == 1; }, 60000));
    mostHeld = qMax(mostHeld, link->bytesToWrite());
    QVERIFY2(mostHeld <= Bound + 64 * 1024, qPrintable(QStringLiteral("%1 bytes held for the link").arg(mostHeld)));
    QVERIFY(h->logText().contains("Server SrvM takes nothing"));
    if (panel) {
        QVERIFY(client->waitFor("Not_delivered"));
        QCOMPARE(client->last("Not_delivered").second, QByteArray("Get_state"));
        QCOMPARE(client->last("Not_delivered").data, QByteArray("SrvM"));
    }

    stalled.pause(false);
    QVERIFY(waitUntil([&] { return link->bytesToWrite() == 0; }, 30000));
    client->send("Get_state", "SrvM", "last");
    QList<QByteArray> came;
    QVERIFY(waitUntil([&] {
        came.clear();
        for (const BusFrame& f : qAsConst(stalled.received)) {
            if (f.type == BusFrame::Command && f.command == "Get_state")
                came.append(f.data);
        }
        return !came.isEmpty() && came.last() == "last";
    }, 30000));
    came.removeLast();
    QList<int> kept;
    for (const QByteArray& data : qAsConst(came))
        kept.append(data.left(data.indexOf(':')).toInt());
    QVERIFY(!kept.isEmpty());
    QVERIFY2(kept.size() < Commands / 2, qPrintable(QString::number(kept.size())));
    for (int i = 0; i < kept.size(); ++i)
        QCOMPARE(kept.at(i), i);
    if (panel)
        QCOMPARE(client->count("Not_delivered"), Commands - kept.size());
}

// The supervisor's own log records (logins, log-offs) for a log server that reads nothing share
// that link's bound too.
void tst_KeldrunRouting::logRecordsForStalledServerBounded()
{
    constexpr qint64 Bound = 256 * 1024;
    QVERIFY(startKernel([](TKernelKeldrun::Options& o) {
        o.noticeBacklogBytes = Bound;
        o.noticeAwayMs = 500;
    }));
    FakeServer logs;
    QVERIFY(logs.connectTo(h->hub, "DOvariro1"));
    QVERIFY(h->knows("DOvariro1"));
    TMyLocalSocket* link = nullptr;
    for (TMyLocalSocket* l : qAsConst(h->kernel->connector->inConnections))
        link = l->peerName == "DOvariro1" ? l : link;
    QVERIFY(link);
    logs.pause(true);
    constexpr int Records = 4000;
    const QByteArray padding(1000, 'l');
    qint64 mostHeld = 0;
    for (int i = 0; i < Records; ++i) {
        h->kernel->WriteToLog(QByteArray::number(i) + ':' + padding, 0);
        if (i % 100 == 0) {
            QTest::qWait(1);
            mostHeld = qMax(mostHeld, link->bytesToWrite());
        }
    }
    mostHeld = qMax(mostHeld, link->bytesToWrite());
    QVERIFY2(mostHeld <= Bound + 64 * 1024, qPrintable(QStringLiteral("%1 bytes held for the link").arg(mostHeld)));

    // Once it reads again the newest record comes, and fewer than were written.
    QVERIFY(waitUntil([&] { return h->logText().contains("Server DOvariro1 takes nothing"); }, 30000));
    logs.pause(false);
    const QByteArray newest = QByteArray::number(Records - 1) + ':';
    int got = 0;
    QVERIFY(waitUntil([&] {
        got = 0;
        bool last = false;
        for (const BusFrame& f : qAsConst(logs.received)) {
            if (f.isData() && f.type == 1) {
                ++got;
                last = f.data.contains(newest + padding);
            }
        }
        return last;
    }, 30000));
    QVERIFY2(got < Records / 2, qPrintable(QString::number(got)));
}

void tst_KeldrunRouting::savedUserReloadsRights()
{
    connectAll();
    QVERIFY(TestBuild::addRight(tdb->db(), bob, car1, 201, 1));
    srv->action("NavData", "", objectRecord(car1), -1);
    srv->action("Done", "", "", -1);
    QVERIFY(bobGui->waitFor("Done"));
    QCOMPARE(bobGui->count("NavData"), 0);
    srv->action("ServerMessage", "SavedUser", "", 0);
    srv->action("NavData", "", objectRecord(car1), -1);
    QVERIFY(bobGui->waitFor("NavData"));
    QVERIFY(tdb->exec("DELETE FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Id_object\" = ?", {bob, car1}));
}

// A right taken away in either editor ("SavedPersonConfig" after the change) stops the user's live
// records with the next one.
void tst_KeldrunRouting::withdrawnRightStopsAtOnce()
{
    connectAll();
    srv->action("NavData", "", objectRecord(car2), -1);
    QVERIFY(bobGui->waitFor("NavData"));
    QVERIFY(tdb->exec("DELETE FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Id_object\" = ?", {bob, car2}));
    srv->action("ServerMessage", "SavedPersonConfig", "", 0);
    srv->action("NavData", "", objectRecord(car2), -1);
    srv->action("Done", "", "", -1);
    QVERIFY(bobGui->waitFor("Done"));
    QCOMPARE(bobGui->count("NavData"), 1);
    QVERIFY(TestBuild::addRight(tdb->db(), bob, car2, 201, 1));
}

// A deleted account's open session is closed when the deletion is told; other sessions stay.
void tst_KeldrunRouting::deletedUserSessionClosed()
{
    const int carl = TestBuild::addUser(tdb->db(), "carl", "c");
    QVERIFY(carl > 0);
    connectAll();
    GatewayClient carlGui;
    QVERIFY(carlGui.connectTo(h->port, tls.caList()));
    QVERIFY(carlGui.login("carl", "c"));
    QVERIFY(tdb->exec("DELETE FROM \"Connections\" WHERE \"Id\" = ?", {carl}));
    srv->action("ServerMessage", "SavedUser", stream11([&](QDataStream& s) { s << qint32(carl); }), 0);
    QVERIFY(carlGui.waitClosed());
    srv->action("Done", "", "", -1);
    QVERIFY(aliceGui->waitFor("Done"));
    QVERIFY(aliceGui->connected());
    QVERIFY(bobGui->connected());
}

void tst_KeldrunRouting::messageToServerPlugin()
{
    FakeServer m1;
    FakeServer m2;
    QVERIFY(m1.connectTo(h->hub, "SrvM"));
    QVERIFY(m2.connectTo(h->hub, "SrvM"));
    QVERIFY(h->knows("SrvM", 2));
    const QByteArray second = stream11([](QDataStream& s) { s << QByteArray("SrvM") << QByteArray("DoIt"); });
    srv->action("MessageToServerPlugin", second, "args", 5);
    QVERIFY(waitUntil([&]() { return m1.count("DoIt") + m2.count("DoIt") > 0; }));
    QTest::qWait(100);
    QCOMPARE(m1.count("DoIt") + m2.count("DoIt"), 1);
    const BusFrame f = m1.count("DoIt") ? m1.received.at(m1.indexOf("DoIt")) : m2.received.at(m2.indexOf("DoIt"));
    QCOMPARE(f.data, QByteArray("args"));
    QCOMPARE(f.id, 0);
}

void tst_KeldrunRouting::supervisorNamesNotRelayed()
{
    connectAll();
    for (const char* name : {"Passwd_true", "Passwd_false", "ExamineUpdateVersion", "CommandCloseAllClients",
                             "CloseServerCommand_StartTimer", "Time correction"}) {
        srv->action(name, name, "", -1);
        srv->action(name, name, "", alice);
    }
    srv->action("Done", "", "", -1);
    QVERIFY(aliceGui->waitFor("Done"));
    QCOMPARE(aliceGui->events.size(), 1);
}

void tst_KeldrunRouting::clientDisconnected()
{
    connectAll();
    aliceGui->socket.disconnectFromHost();
    QVERIFY(srv->waitFor("ClientDisconnected"));
    const BusFrame f = srv->received.at(srv->indexOf("ClientDisconnected"));
    QCOMPARE(f.id, alice);
    QVERIFY(f.data.isNull());
    const int n = srv->count("ClientDisconnected");
    anonymous->socket.disconnectFromHost();
    QTRY_COMPARE(srv->count("ClientDisconnected"), n + 1);
    QCOMPARE(srv->received.last().id, 0);
}

QTEST_MAIN(tst_KeldrunRouting)
#include "tst_keldrun_routing.moc"

void tst_KeldrunRouting::meterEventsByDataRight()
{
    connectAll();
    for (const char* command : {"Information", "Alarm"}) {
        for (int object : {meterBob, meterAlarmOnly})
            srv->action(command, "meter", objectRecord(object), -1);
    }
    srv->action("Done", "", "", -1);
    QVERIFY(aliceGui->waitFor("Done"));
    QVERIFY(bobGui->waitFor("Done"));
    QCOMPARE(bobGui->count("Information"), 1);
    QCOMPARE(bobGui->count("Alarm"), 1);
    QCOMPARE(bobGui->last("Alarm").data, objectRecord(meterBob));
    QCOMPARE(aliceGui->count("Information"), 0);
    QCOMPARE(aliceGui->count("Alarm"), 0);
}

// "Every_sections_state" (a rule's id, then its sections' states) goes to every user from
// Routewatch: the supervisor passes it to those who may see the rule, and to administrators.
void tst_KeldrunRouting::ruleStatesByLayerRights()
{
    connectAll();
    auto sendStates = [this](int rule) {
        srv->action("Every_sections_state", "Every_sections_state",
                    stream11([rule](QDataStream& s) { s << qint32(rule) << qint32(1) << qint32(1) << qint32(0); }), -1);
    };
    auto rules = [](const GatewayClient& c) {
        QList<int> ids;
        for (const EventFrame& e : c.events) {
            if (e.command == "Every_sections_state" && e.data.size() >= 4)
                ids << qFromBigEndian<qint32>(e.data.constData());
        }
        return ids;
    };
    for (int rule : {10, 11, 12, 13})
        sendStates(rule);
    srv->action("Done", "", "", -1);
    for (GatewayClient* c : {aliceGui.get(), bobGui.get(), rootPanel.get(), root2Gui.get()})
        QVERIFY(c->waitFor("Done"));
    QCOMPARE(rules(*aliceGui), QList<int>{10});
    QCOMPARE(rules(*bobGui), QList<int>{11});
    QCOMPARE(rules(*rootPanel), (QList<int>{10, 11, 12, 13}));
    QCOMPARE(rules(*root2Gui), (QList<int>{10, 11, 12, 13}));
    QCOMPARE(anonymous->count("Every_sections_state"), 0);

    // A right granted in the layer rights editor holds once it is told.
    QVERIFY(TestBuild::addRight(tdb->db(), bob, 12, 201, 2));
    srv->action("ServerMessage", "SavedPersonConfig", "", 0);
    sendStates(12);
    QTRY_COMPARE(rules(*bobGui), (QList<int>{11, 12}));
    QVERIFY(tdb->exec("DELETE FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Id_object\" = 12 AND \"Type\" = 2", {bob}));
}
