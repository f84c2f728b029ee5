// The gateway of a supervisor kernel run in process, against the test database, with real TLS
// clients: the handshake rules, login, forcing off, what is allowed before login, the admin check,
// forwarding, liveness counters and connection administration.

#include "keldruntest.h"

#include "common/records.h"
#include "common/tlsgroups.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QSqlQuery>
#include <QSslEllipticCurve>
#include <QSslKey>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

using namespace KeldrunTest;

class tst_KeldrunGateway : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loginAccepted();
    void wrongPasswordClosed();
    void olderPasswordRehashed();
    void secondLoginForcesFirstOff();
    void panelForcedOffWithoutNotice();
    void framesAfterLoginWaitForIt();
    void nothingBeforeLogin();
    void checkProtocolVers_data();
    void checkProtocolVers();
    void frameBoundBeforeLogin();
    void archiveOnlyFromAdministrator_data();
    void archiveOnlyFromAdministrator();
    void pongNeverBelowFloor();
    void pingsAndSilentConnection();
    void pongsWithoutReadingClosed();
    void handshakeNeverFinished();
    void burstOfConnectsLeavesHandshakesTheirTime();
    void acceptsNeverAbortOlderHandshakes();
    void handshakeLimitTakesLeastProgress_data();
    void handshakeLimitTakesLeastProgress();
    void acceptFailureClosesLeastProgress();
    void dribbledHandshakeClosedAtItsDeadline();
    void keyExchangeOnCheapGroups_data();
    void keyExchangeOnCheapGroups();
    void oneByteFloodLetsLoginsIn();
    void idleConnectionsAfterHandshakeClosed();
    void idleConnectionsAtDescriptorLimit();
    void silentConnectionClosed();
    void silentPlacesGoFirst_data();
    void silentPlacesGoFirst();
    void silentFloodLetsLoginsIn();
    void loginWaitingForItsCheckStaysOpen();
    void clientCertificates();
    void replacedCertificatesTakeEffect();
    void nonAdminRefused_data();
    void nonAdminRefused();
    void guardedForwardNeedsAdmin();
    void outsideServerCommandsAdminOnly_data();
    void outsideServerCommandsAdminOnly();
    void forwardCarriesUserId();
    void panelToldWhenServerNotRunning();
    void selectLoginAnswerReachesWaiting();
    void connectionList();
    void disconnectUser();
    void messageToUser();

private:
    MySSlSocket* serverSide(const GatewayClient& c) const;
    // Connects c and logs it in as user with "pw-<user>".
    bool logIn(GatewayClient& c, const QString& user, bool panel = false) const;
    // Each (address, user) logs in, with "pw-<user>", while the flood still goes on.
    void loginsDuringFlood(const SilentFlood& flood, const QList<QPair<QString, QString>>& logins);

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<KernelHarness> h;
    int alice = 0;
    int bob = 0;
    int root = 0;
};

void tst_KeldrunGateway::initTestCase()
{
    QVERIFY2(QSslSocket::supportsSsl(), "no TLS library");
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    alice = TestBuild::addUser(tdb->db(), QStringLiteral("alice"), QStringLiteral("pw-alice"));
    bob = TestBuild::addUser(tdb->db(), QStringLiteral("bob"), QStringLiteral("pw-bob"));
    root = TestBuild::addUser(tdb->db(), QStringLiteral("root"), QStringLiteral("pw-root"), true);
    QVERIFY(alice > 0 && bob > 0 && root > 0);
}

void tst_KeldrunGateway::cleanupTestCase()
{
    h.reset();
    tdb.reset();
}

void tst_KeldrunGateway::init()
{
    h.reset(new KernelHarness(tls, [this](QSettings& ini) {
        tdb->writeBaseKeys(ini);
        ini.setValue(QStringLiteral("Base/CheckSslConnectionsPeriod"), 1);
    }));
    QVERIFY(h->start());
}

void tst_KeldrunGateway::cleanup()
{
    h.reset();
}

MySSlSocket* tst_KeldrunGateway::serverSide(const GatewayClient& c) const
{
    for (MySSlSocket* s : qAsConst(h->kernel->adminSockets)) {
        if (s->peerPort() == c.socket.localPort())
            return s;
    }
    return nullptr;
}

bool tst_KeldrunGateway::logIn(GatewayClient& c, const QString& user, bool panel) const
{
    return c.connectTo(h->port, tls.caList()) && c.login(user, QStringLiteral("pw-") + user, panel);
}

void tst_KeldrunGateway::loginsDuringFlood(const SilentFlood& flood, const QList<QPair<QString, QString>>& logins)
{
    for (const auto& login : logins) {
        RemoteLogin remote(h->port, tls.caList(), login.first, login.second, flood);
        remote.start();
        // The gateway runs on this thread: it is served while the login goes on.
        QVERIFY2(waitUntil([&]() { return remote.isFinished(); }, 70000), qPrintable(login.second + ": still going"));
        QVERIFY2(remote.failure.isEmpty(), qPrintable(login.second + ": " + remote.failure));
    }
}

void tst_KeldrunGateway::loginAccepted()
{
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login(QStringLiteral("alice"), QStringLiteral("pw-alice"), false, QStringLiteral("574")));
    const EventFrame e = c.last("Passwd_true");
    QCOMPARE(e.source, qint16(0));
    QCOMPARE(e.second, QByteArray(""));
    QCOMPARE(e.colour(), QColor(0, 0, 0, 255));
    QTRY_VERIFY(serverSide(c) && serverSide(c)->userId() == alice);
    QCOMPARE(serverSide(c)->objectName(), QString::number(alice));
    QCOMPARE(serverSide(c)->revision, QStringLiteral("574"));
    QVERIFY(serverSide(c)->authorized);
}

void tst_KeldrunGateway::wrongPasswordClosed()
{
    GatewayClient panel;
    QVERIFY(panel.connectTo(h->port, tls.caList()));
    QVERIFY(panel.login(QStringLiteral("root"), QStringLiteral("pw-root"), true));
    QTRY_VERIFY(panel.count("ActiveConnectionList") >= 1);
    const int lists = panel.count("ActiveConnectionList");

    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(!c.login(QStringLiteral("alice"), QStringLiteral("wrong")));
    QVERIFY(c.indexOf("Passwd_false") >= 0);
    QVERIFY(c.waitClosed());
    // The list goes to the panels all the same.
    QTRY_VERIFY(panel.count("ActiveConnectionList") > lists);

    // A quote in the login finds nothing but an exact login.
    GatewayClient q;
    QVERIFY(q.connectTo(h->port, tls.caList()));
    QVERIFY(!q.login(QStringLiteral("alice' OR '1'='1"), QStringLiteral("pw-alice")));
    QVERIFY(q.waitClosed());
}

void tst_KeldrunGateway::olderPasswordRehashed()
{
    const int old = TestBuild::addUserStored(tdb->db(), QStringLiteral("oldtimer"), QStringLiteral("plain-pw"));
    QVERIFY(old > 0);
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login(QStringLiteral("oldtimer"), QStringLiteral("plain-pw")));
    const QString stored = tdb->scalar(QStringLiteral("SELECT \"Password\" FROM \"Connections\" WHERE \"Id\" = ?"), {old}).toString();
    QVERIFY2(stored.startsWith(QLatin1String("$argon2")), qPrintable(stored));
    GatewayClient again;
    QVERIFY(again.connectTo(h->port, tls.caList()));
    QVERIFY(again.login(QStringLiteral("oldtimer"), QStringLiteral("plain-pw")));
}

void tst_KeldrunGateway::secondLoginForcesFirstOff()
{
    GatewayClient first;
    QVERIFY(first.connectTo(h->port, tls.caList()));
    QVERIFY(first.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));
    GatewayClient other;
    QVERIFY(other.connectTo(h->port, tls.caList()));
    QVERIFY(other.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));

    GatewayClient second;
    QVERIFY(second.connectTo(h->port, tls.caList()));
    QVERIFY(second.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));
    QVERIFY(first.waitClosed());
    const EventFrame notice = first.last("Information");
    QCOMPARE(QString::fromUtf8(notice.second),
             QStringLiteral("User with same name login from 127.0.0.1:%1").arg(second.socket.localPort()));
    MobData stamp;
    QDataStream in(notice.data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> stamp;
    QCOMPARE(stamp.id, 0);
    QVERIFY(qAbs(qint64(stamp.time_unix) - QDateTime::currentSecsSinceEpoch()) < 10);
    QVERIFY(second.connected());
    QVERIFY(other.connected());
    QCOMPARE(second.count("Information"), 0);
    QCOMPARE(other.count("Information"), 0);
}

void tst_KeldrunGateway::panelForcedOffWithoutNotice()
{
    GatewayClient panel;
    QVERIFY(panel.connectTo(h->port, tls.caList()));
    QVERIFY(panel.login(QStringLiteral("root"), QStringLiteral("pw-root"), true));
    GatewayClient gui;
    QVERIFY(gui.connectTo(h->port, tls.caList()));
    QVERIFY(gui.login(QStringLiteral("root"), QStringLiteral("pw-root"), false));
    QVERIFY(panel.waitClosed());
    QCOMPARE(panel.count("Information"), 0);
}

void tst_KeldrunGateway::framesAfterLoginWaitForIt()
{
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    // The password check runs beside the gateway; what came with the login waits for its verdict.
    c.sendRaw(encodeCommandFrame("Autorization", "", GatewayClient::loginData("bob", "pw-bob", false, QString()))
              + encodeCommandFrame("Get_connection", "", "") + encodeCommandFrame("CheckProtocolVers", "", "2.0"));
    QVERIFY(c.waitFor("CheckProtocolVers_true", 10000));
    QStringList order;
    for (const EventFrame& e : qAsConst(c.events)) {
        if (e.command != "Ping" && e.command != "ActiveConnectionList")
            order << QString::fromUtf8(e.command);
    }
    QCOMPARE(order, (QStringList{"Passwd_true", "Connection", "CheckProtocolVers_true"}));

    // A wrong password: the frames after it never act.
    GatewayClient d;
    QVERIFY(d.connectTo(h->port, tls.caList()));
    d.sendRaw(encodeCommandFrame("Autorization", "", GatewayClient::loginData("bob", "nope", false, QString()))
              + encodeCommandFrame("Get_connection", "", ""));
    QVERIFY(d.waitClosed(10000));
    QCOMPARE(d.count("Passwd_false"), 1);
    QCOMPARE(d.count("Connection"), 0);
}

void tst_KeldrunGateway::nothingBeforeLogin()
{
    FakeServer srv;
    QVERIFY(srv.connectTo(h->hub, "SrvQ"));
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    c.send("Get_connection");
    c.send("Load_shema");
    c.send("About", "SrvQ", "x");
    // Allowed before login, but its answer goes to the user id, which reaches no one yet.
    c.send("CheckProtocolVers", "", "2.0");
    QTest::qWait(200);
    QCOMPARE(c.events.size(), 0);
    QCOMPARE(srv.count("About"), 0);
    QVERIFY(c.connected());
    // After login the same frames act.
    QVERIFY(c.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    c.send("Get_connection");
    c.send("About", "SrvQ", "x");
    QVERIFY(c.waitFor("Connection"));
    QVERIFY(srv.waitFor("About"));
}

void tst_KeldrunGateway::checkProtocolVers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("2.0") << QByteArray("2.0") << true;
    QTest::newRow("2.5") << QByteArray("2.5") << true;
    QTest::newRow("1.9") << QByteArray("1.9") << false;
    QTest::newRow("text") << QByteArray("two") << false;
    QTest::newRow("empty") << QByteArray("") << false;
}

void tst_KeldrunGateway::checkProtocolVers()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, accepted);
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    c.events.clear();
    c.send("CheckProtocolVers", "", data);
    QVERIFY(waitUntil([&]() { return c.indexOf("CheckProtocolVers_true") >= 0 || c.indexOf("CheckProtocolVers_false") >= 0; }));
    QCOMPARE(c.count("CheckProtocolVers_true"), accepted ? 1 : 0);
    QCOMPARE(c.count("CheckProtocolVers_false"), accepted ? 0 : 1);
}

void tst_KeldrunGateway::frameBoundBeforeLogin()
{
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    c.sendRaw(QByteArray::fromHex("00004e20")); // 20000 bytes announced before login
    QVERIFY(c.waitClosed());

    FakeServer srv;
    QVERIFY(srv.connectTo(h->hub, "SrvBig"));
    GatewayClient d;
    QVERIFY(d.connectTo(h->port, tls.caList()));
    QVERIFY(d.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));
    d.send("BigOrder", "SrvBig", QByteArray(100000, 'b'));
    QVERIFY(srv.waitFor("BigOrder"));
    QCOMPARE(srv.received.at(srv.indexOf("BigOrder")).data.size(), 100000);
    QVERIFY(d.connected());
}

void tst_KeldrunGateway::archiveOnlyFromAdministrator_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("taken");
    QTest::newRow("an administrator") << QStringLiteral("root") << true;
    QTest::newRow("a user") << QStringLiteral("bob") << false;
}

// A frame above the bus's ceiling is an archive addition, and only an administrator's link waits
// for one: another's is closed at the frame's first bytes, before its body is taken.
void tst_KeldrunGateway::archiveOnlyFromAdministrator()
{
    QFETCH(QString, user);
    QFETCH(bool, taken);
    FakeServer store;
    store.takeArchives();
    QVERIFY(store.connectTo(h->hub, "VeltUpdater_Server1"));
    QVERIFY(h->knows("VeltUpdater_Server1"));
    GatewayClient c;
    QVERIFY(logIn(c, user));
    const QByteArray add("Addition_OneArchives_from_Server_AdminVELTUpdater");
    const int size = int(Gateway::MaxFrame) + 1000;
    const QByteArray frame = encodeCommandFrame(add, "VeltUpdater_Server1", QByteArray(size, 'a'));
    if (!taken) {
        c.sendRaw(frame.left(4 + 4 + add.size() + 100));
        QVERIFY(c.waitClosed());
        // For its frame, not for want of answers to pings.
        QVERIFY(h->logText().contains("declares more than 50000000 bytes (an archive, which only an administrator sends)"));
        QCOMPARE(store.count(add), 0);
        return;
    }
    c.sendRaw(frame);
    QVERIFY(store.waitFor(add, 60000));
    QCOMPARE(store.received.at(store.indexOf(add)).data.size(), size);
    QVERIFY(c.connected());
}

void tst_KeldrunGateway::pongNeverBelowFloor()
{
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));
    QByteArray pongs;
    for (int i = 0; i < 50; ++i)
        pongs += encodeCommandFrame("Pong", "", "");
    c.sendRaw(pongs + encodeCommandFrame("CheckProtocolVers", "", "2"));
    QVERIFY(c.waitFor("CheckProtocolVers_true"));
    QVERIFY(serverSide(c));
    QCOMPARE(serverSide(c)->missedCount, -1);
}

void tst_KeldrunGateway::pingsAndSilentConnection()
{
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));
    GatewayClient anonymous;
    QVERIFY(anonymous.connectTo(h->port, tls.caList()));
    QVERIFY(h->settled());
    // Pings every second, addressed to the user: a connection that has not logged in gets none.
    QVERIFY(c.waitFor("Ping", 6000));
    // Byte-exact: second and data are empty arrays (count 0), not null ones (0xFFFFFFFF).
    QCOMPARE(c.last("Ping").second, QByteArray(""));
    QVERIFY(!c.last("Ping").second.isNull());
    QVERIFY(!c.last("Ping").data.isNull());
    QCOMPARE(c.last("Ping").data.size(), 0);
    QCOMPARE(anonymous.count("Ping"), 0);
    MySSlSocket* s = serverSide(c);
    QVERIFY(s);
    // Twenty unanswered pings are tolerated; the next one closes it.
    s->missedCount = 20;
    QVERIFY(c.waitClosed(10000));
}

// A client that reads nothing and sends its pongs blindly answers no ping: what is written to it
// only piles up here, so its pongs count for nothing and it is closed like a silent one.
void tst_KeldrunGateway::pongsWithoutReadingClosed()
{
    GatewayClient panel, c;
    QVERIFY(logIn(panel, QStringLiteral("root"), true));
    QVERIFY(logIn(c, QStringLiteral("alice")));
    MySSlSocket* s = serverSide(c);
    QVERIFY(s);
    c.pause(true);
    // Messages for it, far more than the system's buffers take.
    const QByteArray to = QByteArray("127.0.0.1:") + QByteArray::number(c.socket.localPort());
    for (int i = 0; i < 40; ++i)
        panel.send("MessageToUserFromAdmin", to, QByteArray(256 * 1024, 'm'));
    QVERIFY(waitUntil([&]() { return s->encryptedBytesToWrite() + s->bytesToWrite() > 4 * 1024 * 1024; }, 30000));
    QTimer pongs;
    // Both send pongs; only the panel reads.
    QObject::connect(&pongs, &QTimer::timeout, &c.socket, [&]() {
        c.send("Pong");
        panel.send("Pong");
    });
    pongs.start(200);
    // Fifteen pings went unanswered already; each of the six left meets five pongs, which
    // counted would bring it back down and keep it open.
    s->missedCount = 15;
    if (!waitUntil([&]() { return !h->kernel->adminSockets.contains(s); }, 60000))
        QFAIL(qPrintable(QStringLiteral("still open, %1 bytes wait for it").arg(s->encryptedBytesToWrite())));
    QVERIFY(h->logText().contains("not respond and will be closed"));
    QVERIFY(panel.connected());
}

void tst_KeldrunGateway::handshakeNeverFinished()
{
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    QVERIFY(h->start(20, [](TKernelKeldrun::Options& o) { o.silentMs = 600000; }));
    const auto raw = rawConnect(h->port, true);
    QVERIFY(raw->waitForConnected(3000));
    // More than 20 checks of the 20 ms tick with a handshake begun and never ended: closed.
    QVERIFY(waitUntil([&]() { return raw->state() == QAbstractSocket::UnconnectedState; }, 20000));
    QVERIFY(h->logText().contains("not respond and will be closed"));
}

// A connect that sends nothing is closed at its own short deadline, long before a handshake
// that has begun reaches its one.
void tst_KeldrunGateway::silentConnectionClosed()
{
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    QVERIFY(h->start(1000, [](TKernelKeldrun::Options& o) { o.helloMs = 600000; }));
    const auto begun = rawConnect(h->port, true);
    const auto silent = rawConnect(h->port, false);
    QVERIFY(waitUntil([&]() { return h->kernel->adminSockets.size() == 2; }, 30000));
    // 3 s without a byte; the begun handshake has 20 checks of the 1 s tick.
    QVERIFY(waitUntil([&]() { return silent->state() == QAbstractSocket::UnconnectedState; }, 30000));
    QCOMPARE(begun->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(h->kernel->adminSockets.size(), 1);
    QVERIFY(h->logText().contains("sent nothing within 3000 ms and were closed"));
}

void tst_KeldrunGateway::burstOfConnectsLeavesHandshakesTheirTime()
{
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    // The clients share the kernel's thread here: on a loaded machine their first bytes may go
    // out late, and this is about the handshake deadline, not the silent one. The 20 checks of
    // a 500 ms tick leave 10 s to accept the burst.
    QVERIFY(h->start(500, [](TKernelKeldrun::Options& o) {
        o.silentMs = 600000;
        o.helloMs = 600000;
        o.handshakeMs = 600000;
    }));
    const auto firstSocket = rawConnect(h->port, true);
    QTcpSocket& first = *firstSocket;
    QVERIFY(waitUntil([&]() { return h->kernel->adminSockets.size() == 1; }, 10000));
    const unsigned acceptedAt = h->kernel->tickCount;
    // 120 newer clients while the first one is still handshaking, as after a restart: more than
    // the 100 accepts that once aborted a handshake.
    const int newer = 120;
    std::vector<std::unique_ptr<QTcpSocket>> burst;
    for (int i = 0; i < newer; ++i)
        burst.push_back(rawConnect(h->port, true));
    QVERIFY(waitUntil([&]() { return h->kernel->adminSockets.size() == newer + 1; }, 30000));
    // A few checks later the first is still there: newer accepts do not use up its 20 checks.
    QVERIFY(waitUntil([&]() { return h->kernel->tickCount >= acceptedAt + 3; }, 10000));
    QCOMPARE(first.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(h->kernel->adminSockets.size(), newer + 1);
    // Once they are used up it goes.
    QVERIFY(waitUntil([&]() { return first.state() == QAbstractSocket::UnconnectedState; }, 20000));
    QVERIFY(h->kernel->tickCount >= acceptedAt + 20);
}

void tst_KeldrunGateway::acceptsNeverAbortOlderHandshakes()
{
    // A slow tick, so that no handshake reaches its own deadline here.
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    QVERIFY(h->start(1000, [](TKernelKeldrun::Options& o) {
        o.silentMs = 600000;
        o.helloMs = 600000;
        o.handshakeMs = 600000;
    }));
    std::vector<std::unique_ptr<QTcpSocket>> raw;
    for (int i = 0; i < 150; ++i)
        raw.push_back(rawConnect(h->port, true));
    // On a loaded machine 150 connects at once can take a while to be accepted.
    QVERIFY(waitUntil([&]() { return h->kernel->adminSockets.size() == 150; }, 30000));
    // A real client still gets in, and every stalled handshake is still open: the oldest passed
    // 150 newer accepts.
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    for (const auto& r : raw)
        QCOMPARE(r->state(), QAbstractSocket::ConnectedState);
}

void tst_KeldrunGateway::handshakeLimitTakesLeastProgress_data()
{
    // One stalled connection per entry, in order: "silent" sends nothing, "byte" one byte of a
    // hello, "hello" a whole one (the gateway answers it) and nothing after, "idle" goes through
    // its handshake and sends no login.
    QTest::addColumn<QStringList>("stalled");
    QTest::addColumn<int>("goes"); // the one that makes room for a newcomer
    QTest::newRow("every place a begun hello: the oldest goes") << QStringList{"byte", "byte", "byte", "byte", "byte"} << 0;
    QTest::newRow("a silent one goes first") << QStringList{"hello", "byte", "byte", "silent", "byte"} << 3;
    QTest::newRow("a begun hello before answered ones") << QStringList{"hello", "hello", "byte", "hello", "byte"} << 2;
    QTest::newRow("every hello answered: the oldest goes") << QStringList{"hello", "hello", "hello", "hello", "hello"} << 0;
    QTest::newRow("every place through its handshake, no login: the oldest goes")
        << QStringList{"idle", "idle", "idle", "idle", "idle"} << 0;
    QTest::newRow("an answered hello before those through it") << QStringList{"idle", "idle", "hello", "idle", "hello"} << 2;
}

// Every place is held by a stalled connection, each from an address of its own: the newcomer takes
// the place of the one that has made the least progress for the longest, the others stay.
void tst_KeldrunGateway::handshakeLimitTakesLeastProgress()
{
    QFETCH(QStringList, stalled);
    QFETCH(int, goes);
    const QByteArray hello = clientHello();
    QVERIFY(!hello.isEmpty());
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    QVERIFY(h->start(1000, [](TKernelKeldrun::Options& o) {
        o.handshakeLimit = 5;
        o.silentMs = 600000;
        o.helloMs = 600000;
        o.handshakeMs = 600000;
        o.loginWaitMs = 600000;
        o.silentGraceMs = 0;
    }));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    std::vector<std::unique_ptr<GatewayClient>> idle(stalled.size());
    auto open = [&](int i) {
        return idle[i] ? idle[i]->connected() : held[i]->state() == QAbstractSocket::ConnectedState;
    };
    for (int i = 0; i < stalled.size(); ++i) {
        const QString& kind = stalled.at(i);
        const QString from = QStringLiteral("127.0.0.%1").arg(2 + i);
        if (kind == QLatin1String("idle")) {
            held.emplace_back();
            idle[i].reset(new GatewayClient);
            QVERIFY(idle[i]->bindTo(from));
            QVERIFY(idle[i]->connectTo(h->port, tls.caList()));
        } else {
            held.push_back(rawConnect(h->port, kind == QLatin1String("byte"), from));
        }
        if (kind == QLatin1String("hello")) {
            QVERIFY(held.back()->waitForConnected(TestTime::deadline(10000)));
            held.back()->write(hello);
        }
        // In this order, each at its step: the oldest is the first.
        QVERIFY(waitUntil([&]() {
            if (h->kernel->adminSockets.size() != i + 1)
                return false;
            const MySSlSocket* s = h->kernel->adminSockets.last();
            return kind == QLatin1String("silent") ? s->silent
                : kind == QLatin1String("byte")    ? !s->silent
                : kind == QLatin1String("idle")    ? s->encryptedAt >= 0
                                                   : s->bytesTaken > 0;
        }, 10000));
    }
    GatewayClient c;
    QVERIFY(c.bindTo(QStringLiteral("127.0.0.1")));
    QVERIFY(c.connectTo(h->port, tls.caList(), QSslCertificate(), QSslKey(), 10000));
    QVERIFY(c.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    QVERIFY(waitUntil([&]() { return !open(goes); }, 10000));
    for (int i = 0; i < stalled.size(); ++i) {
        if (i != goes)
            QVERIFY2(open(i), qPrintable(QString::number(i)));
    }
    const QString& gone = stalled.at(goes);
    QVERIFY(h->logText().contains(gone == QLatin1String("silent") ? "silent connection(s) closed to make room"
                                  : gone == QLatin1String("idle") ? "that sent no login closed to make room"
                                                                  : "TLS handshake(s) closed to make room"));
}

// Out of descriptors, while connections through their handshake have long waited without a login
// and a client's connect has just come: one of those goes, not the newcomer.
void tst_KeldrunGateway::acceptFailureClosesLeastProgress()
{
    const QByteArray hello = clientHello();
    QVERIFY(!hello.isEmpty());
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    QVERIFY(h->start(1000, [](TKernelKeldrun::Options& o) {
        o.loginWaitMs = 600000;
        o.silentGraceMs = 2000;
    }));
    std::vector<std::unique_ptr<GatewayClient>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.emplace_back(new GatewayClient);
        QVERIFY(idle.back()->bindTo(QStringLiteral("127.0.1.%1").arg(1 + i)));
        QVERIFY(idle.back()->connectTo(h->port, tls.caList()));
        QVERIFY(h->settled());
    }
    QTest::qWait(2500);
    // Newcomers: one whose hello has not come yet, one whose hello the gateway has answered.
    const auto fresh = rawConnect(h->port, false, QStringLiteral("127.0.0.2"));
    const auto answered = rawConnect(h->port, false, QStringLiteral("127.0.0.3"));
    QVERIFY(answered->waitForConnected(TestTime::deadline(10000)));
    answered->write(hello);
    QVERIFY(waitUntil([&]() {
        const QList<MySSlSocket*>& all = h->kernel->adminSockets;
        return all.size() == 5 && std::any_of(all.cbegin(), all.cend(), [](const MySSlSocket* s) {
                   return s->encryptedAt < 0 && s->bytesTaken > 0;
               });
    }, 10000));
    h->kernel->acceptFailed(QAbstractSocket::SocketResourceError);
    QVERIFY(idle[0]->waitClosed());
    QCOMPARE(fresh->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(answered->state(), QAbstractSocket::ConnectedState);
    QVERIFY(idle[1]->connected());
    QVERIFY(idle[2]->connected());
}

// The gateway's side of a key exchange is a flood's cheapest way to spend its processor: it
// takes X25519 or P-256 only, whatever a client offers first.
void tst_KeldrunGateway::keyExchangeOnCheapGroups_data()
{
    QTest::addColumn<QStringList>("offered"); // empty: the TLS library's defaults (P-384 first)
    QTest::addColumn<bool>("accepted");
    QTest::newRow("library defaults") << QStringList() << true;
    QTest::newRow("the system's clients") << QStringList{"ours"} << true;
    QTest::newRow("P-256 only") << QStringList{"prime256v1"} << true;
    QTest::newRow("P-384 first, then P-256") << QStringList{"secp384r1", "prime256v1"} << true;
    QTest::newRow("P-384 and P-521 only") << QStringList{"secp384r1", "secp521r1"} << false;
}

void tst_KeldrunGateway::keyExchangeOnCheapGroups()
{
    QFETCH(QStringList, offered);
    QFETCH(bool, accepted);
    GatewayClient c;
    QSslConfiguration config = c.socket.sslConfiguration();
    if (offered == QStringList{"ours"}) {
        TlsGroups::useFastKeyExchange(config);
    } else if (!offered.isEmpty()) {
        QVector<QSslEllipticCurve> groups;
        for (const QString& name : qAsConst(offered))
            groups.append(QSslEllipticCurve::fromShortName(name));
        config.setEllipticCurves(groups);
    }
    c.socket.setSslConfiguration(config);
    QCOMPARE(c.connectTo(h->port, tls.caList()), accepted);
    if (!accepted)
        return;
    // X25519 has no curve key in the library's terms (an opaque key); P-256 is a 256-bit one.
    const QSslKey key = c.socket.sslConfiguration().ephemeralServerKey();
    QVERIFY2(key.algorithm() == QSsl::Opaque || (key.algorithm() == QSsl::Ec && key.length() == 256),
             qPrintable(QStringLiteral("algorithm %1, %2 bits").arg(int(key.algorithm())).arg(key.length())));
    QVERIFY(c.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));
}

// A hello sent a byte at a time makes the handshake last: it is closed at its own deadline, long
// before the twenty checks of the tick.
void tst_KeldrunGateway::dribbledHandshakeClosedAtItsDeadline()
{
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    // The bytes keep coming: past the hello's own deadline, the handshake's holds.
    QVERIFY(h->start(1000, [](TKernelKeldrun::Options& o) {
        o.helloMs = 600000;
        o.handshakeMs = 1500;
    }));
    const auto raw = rawConnect(h->port, true);
    QVERIFY(raw->waitForConnected(TestTime::deadline(5000)));
    QVERIFY(waitUntil([&]() { return h->kernel->adminSockets.size() == 1; }, 10000));
    const unsigned acceptedAt = h->kernel->tickCount;
    QTimer dribble;
    QObject::connect(&dribble, &QTimer::timeout, raw.get(), [&]() { raw->write("\x03", 1); });
    dribble.start(300);
    QVERIFY(waitUntil([&]() { return raw->state() == QAbstractSocket::UnconnectedState; }, 30000));
    QVERIFY(h->kernel->tickCount < acceptedAt + 20);
    QVERIFY(h->logText().contains("TLS handshake(s) not done within 1500 ms were closed"));
    // An honest client still gets in.
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
}

void tst_KeldrunGateway::silentPlacesGoFirst_data()
{
    QTest::addColumn<QStringList>("silentFrom"); // one silent connect per entry, in order
    QTest::addColumn<QString>("newcomerFrom");
    QTest::addColumn<QList<int>>("closed"); // indices into silentFrom
    // Eight places.
    QTest::newRow("all places silent: the oldest goes")
        << QStringList{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}
        << "127.0.0.1" << QList<int>{0};
    QTest::newRow("full from one address and another: the oldest goes")
        << QStringList{"127.0.0.3", "127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.2"}
        << "127.0.0.2" << QList<int>{0};
    QTest::newRow("room left: nobody goes") << QStringList{"127.0.0.2", "127.0.0.3"} << "127.0.0.1" << QList<int>{};
}

// Silent connections give their places up to newcomers, the oldest first; a real client gets in.
void tst_KeldrunGateway::silentPlacesGoFirst()
{
    QFETCH(QStringList, silentFrom);
    QFETCH(QString, newcomerFrom);
    QFETCH(QList<int>, closed);
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    QVERIFY(h->start(1000, [](TKernelKeldrun::Options& o) {
        o.handshakeLimit = 8;
        o.silentMs = 600000;
        o.silentGraceMs = 0;
    }));
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (const QString& from : silentFrom) {
        silent.push_back(rawConnect(h->port, false, from));
        // In this order: the oldest is the first.
        QVERIFY(waitUntil([&]() { return h->kernel->adminSockets.size() == int(silent.size()); }, 10000));
    }
    GatewayClient c;
    QVERIFY(c.bindTo(newcomerFrom));
    QVERIFY(c.connectTo(h->port, tls.caList(), QSslCertificate(), QSslKey(), 30000));
    QVERIFY(c.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    for (int i = 0; i < int(silent.size()); ++i) {
        if (closed.contains(i))
            QVERIFY(waitUntil([&]() { return silent[i]->state() == QAbstractSocket::UnconnectedState; }, 10000));
        else
            QCOMPARE(silent[i]->state(), QAbstractSocket::ConnectedState);
    }
    QCOMPARE(h->logText().contains("silent connection(s) closed to make room"), !closed.isEmpty());
}

// A flood of connects that never send a byte, 1000 a second from one address, made by a thread of
// its own as an outside attacker's would be: they keep coming however busy the gateway is. Every
// login started once the flood's connections were being closed gets through while it goes on.
void tst_KeldrunGateway::silentFloodLetsLoginsIn()
{
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    // What came within its grace (about 200) stays below the places: an operator's connection is
    // never the oldest silent one of a full gateway. No silent deadline here: a loaded machine
    // floods slower, and the places must fill all the same.
    QVERIFY(h->start(1000, [](TKernelKeldrun::Options& o) {
        o.handshakeLimit = 1000;
        o.silentGraceMs = 200;
        o.silentMs = 600000;
    }));
    // Operators at work: every connection that goes is news for the connection list.
    GatewayClient working;
    QVERIFY(working.bindTo(QStringLiteral("127.0.0.3")));
    QVERIFY(working.connectTo(h->port, tls.caList()));
    QVERIFY(working.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));

    // It goes on until stopped below: the logins are checked to end while it lasts.
    SilentFlood flood(h->port, QStringLiteral("127.0.0.2"), 1000, 900);
    flood.start();
    QVERIFY(waitUntil([&]() { return flood.flooding.load() && h->logText().contains("silent connection(s) closed to make room"); },
                      30000));
    loginsDuringFlood(flood, {{"127.0.0.1", "root"}, {"127.0.0.4", "bob"}, {"127.0.0.2", "alice"}});
    if (QTest::currentTestFailed())
        return;
    // It holds no more than the places: its oldest make room for newcomers.
    int silentHeld = 0;
    for (const MySSlSocket* s : qAsConst(h->kernel->adminSockets))
        silentHeld += s->silent ? 1 : 0;
    QVERIFY2(silentHeld <= 1000, qPrintable(QString::number(silentHeld)));
    flood.requestInterruption();
    QVERIFY(flood.wait(60000));
    QVERIFY(flood.made.load() > 1000); // past the places
}

// Connects that send one byte of a TLS record and then nothing, 300 a second from one host: each
// goes at its hello's deadline, and every login from elsewhere gets through while it goes on.
void tst_KeldrunGateway::oneByteFloodLetsLoginsIn()
{
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    QVERIFY(h->start(1000));
    SilentFlood flood(h->port, QStringLiteral("127.0.0.2"), 300, 900, true);
    flood.start();
    // Once it has held more places than the time of a whole handshake would let go.
    QVERIFY(waitUntil([&]() {
        const int places = int(std::count_if(h->kernel->adminSockets.cbegin(), h->kernel->adminSockets.cend(),
                                              [](const MySSlSocket* s) { return !s->isEncrypted(); }));
        return flood.flooding.load() && flood.made.load() > 600 && places >= 200;
    }, 60000));
    loginsDuringFlood(flood, {{"127.0.0.1", "root"}, {"127.0.0.4", "bob"}, {"127.0.0.5", "alice"}});
    if (QTest::currentTestFailed())
        return;
    flood.requestInterruption();
    QVERIFY(flood.wait(60000));
    QVERIFY(h->logText().contains("whose hello was not whole within 1000 ms of its first byte were closed"));
}

// A connection through its handshake that sends no login is closed at its deadline; one address
// keeps only a few of them, the oldest going first.
void tst_KeldrunGateway::idleConnectionsAfterHandshakeClosed()
{
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    QVERIFY(h->start(1000, [](TKernelKeldrun::Options& o) {
        o.loginWaitMs = 600000;
        o.idlePerAddress = 3;
        o.silentGraceMs = 0;
    }));
    std::vector<std::unique_ptr<GatewayClient>> idle;
    for (int i = 0; i < 5; ++i) {
        idle.emplace_back(new GatewayClient);
        QVERIFY(idle.back()->bindTo(QStringLiteral("127.0.0.2")));
        QVERIFY(idle.back()->connectTo(h->port, tls.caList()));
        QVERIFY(h->settled());
    }
    // The two oldest went, the three newest stay.
    QVERIFY(idle[0]->waitClosed());
    QVERIFY(idle[1]->waitClosed());
    for (int i = 2; i < 5; ++i)
        QVERIFY(idle[i]->connected());
    QVERIFY(h->logText().contains("through their TLS handshake sent no login and were closed"));
    // Another address is not held by them, and a login is never taken for an idle one.
    GatewayClient other;
    QVERIFY(other.bindTo(QStringLiteral("127.0.0.3")));
    QVERIFY(other.connectTo(h->port, tls.caList()));
    QVERIFY(other.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    GatewayClient same;
    QVERIFY(same.bindTo(QStringLiteral("127.0.0.2")));
    QVERIFY(same.connectTo(h->port, tls.caList()));
    QVERIFY(same.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));
    QVERIFY(idle[2]->waitClosed());
    QVERIFY(other.connected());

    // The deadline: closed when no login came within it.
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    QVERIFY(h->start(1000, [](TKernelKeldrun::Options& o) { o.loginWaitMs = 1000; }));
    GatewayClient late;
    QVERIFY(late.connectTo(h->port, tls.caList()));
    GatewayClient prompt;
    QVERIFY(prompt.connectTo(h->port, tls.caList()));
    QVERIFY(prompt.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    QVERIFY(late.waitClosed(30000));
    QTest::qWait(1500);
    QVERIFY(prompt.connected());
}

// 1,024 descriptors (systemd's default) and idle TLS connections from ten addresses, many more
// than the descriptors: an administrator still logs in.
void tst_KeldrunGateway::idleConnectionsAtDescriptorLimit()
{
    rlimit before{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &before) == 0);
    rlimit low = before;
    low.rlim_cur = qMin<rlim_t>(1024, before.rlim_max);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
    struct Restore
    {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{before};

    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    // Only the bound per address and the room made when out of descriptors act here.
    QVERIFY(h->start(1000, [](TKernelKeldrun::Options& o) { o.loginWaitMs = 600000; }));
    // Each connection takes two descriptors of this process: the client's and the gateway's.
    std::vector<std::unique_ptr<GatewayClient>> idle;
    for (int i = 0; i < 600; ++i) {
        idle.emplace_back(new GatewayClient);
        idle.back()->bindTo(QStringLiteral("127.0.0.%1").arg(10 + i % 10));
        idle.back()->startConnect(h->port, tls.caList());
        if (i % 50 == 49)
            QTest::qWait(100);
    }
    // Until every attempt has ended one way or the other.
    QVERIFY(waitUntil([&]() {
        for (const auto& c : idle) {
            if (!c->socket.isEncrypted() && c->socket.state() != QAbstractSocket::UnconnectedState)
                return false;
        }
        return true;
    }, 120000));
    GatewayClient admin;
    QVERIFY(admin.bindTo(QStringLiteral("127.0.0.1")));
    QVERIFY(admin.connectTo(h->port, tls.caList(), QSslCertificate(), QSslKey(), 30000));
    QVERIFY(admin.login(QStringLiteral("root"), QStringLiteral("pw-root"), true, QString(), 30000));
}

// A login waiting for its password check (here its turn after a failure of the same name) is
// answered however long it waits: the liveness check does not take it for an idle connection.
void tst_KeldrunGateway::loginWaitingForItsCheckStaysOpen()
{
    h.reset(new KernelHarness(tls, [this](QSettings& ini) {
        tdb->writeBaseKeys(ini);
        ini.setValue(QStringLiteral("Base/CheckSslConnectionsPeriod"), 1);
    }));
    // The turn comes 8 s after the failure, more on a very loaded machine: past the held
    // login's connect and the two pings of a second each below (some 3 s), the logins before
    // the failure aside.
    QVERIFY(h->start(KernelHarness::defaultTickMs, [](TKernelKeldrun::Options& o) {
        o.loginFreeFailures = 1;
        o.loginFailureDelayMs = qMax(8000, TestTime::deadline(2000));
    }));
    // Receives the pings (and never answers, which takes more than two of them to matter).
    GatewayClient pinged;
    QVERIFY(pinged.bindTo(QStringLiteral("127.0.0.3")));
    QVERIFY(pinged.connectTo(h->port, tls.caList()));
    QVERIFY(pinged.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    GatewayClient failing;
    QVERIFY(failing.connectTo(h->port, tls.caList()));
    QVERIFY(!failing.login(QStringLiteral("alice"), QStringLiteral("not-hers")));

    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    c.send("Autorization", "", GatewayClient::loginData("alice", "pw-alice", false, QString()));
    QTRY_COMPARE(h->kernel->loginsHeld(), 1);
    MySSlSocket* s = serverSide(c);
    QVERIFY(s);
    // An idle connection in its place would be closed by the next ping.
    s->missedCount = 20;
    const int pings = pinged.count("Ping");
    QVERIFY(waitUntil([&]() { return pinged.count("Ping") >= pings + 2; }, 10000));
    QCOMPARE(h->kernel->loginsHeld(), 1); // still waiting for its turn
    QVERIFY(c.connected());
    QVERIFY(c.waitFor("Passwd_true", 30000));
}

void tst_KeldrunGateway::clientCertificates()
{
    GatewayClient none;
    QVERIFY(none.connectTo(h->port, tls.caList()));
    GatewayClient good;
    QVERIFY(good.connectTo(h->port, tls.caList(), tls.cert(QStringLiteral("client")), tls.key(QStringLiteral("client"))));
    QVERIFY(good.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    // A certificate from an unknown CA ends the connection (under TLS 1.3 right after the client
    // thinks the handshake is done), so it never gets to log in.
    GatewayClient rogue;
    rogue.connectTo(h->port, tls.caList(), tls.cert(QStringLiteral("rogueclient")), tls.key(QStringLiteral("rogueclient")), 5000);
    rogue.send("Autorization", "", GatewayClient::loginData(QStringLiteral("bob"), QStringLiteral("pw-bob"), false, QString()));
    QVERIFY(rogue.waitClosed());
    QCOMPARE(rogue.count("Passwd_true"), 0);
}

// The gateway's certificate and key are read once, not for every connect, and files written over
// (in place, as cp does, or renamed in) serve the next connection.
void tst_KeldrunGateway::replacedCertificatesTakeEffect()
{
    QVERIFY2(tls.makeLeaf(QStringLiteral("server2"), QStringLiteral("localhost"), QStringLiteral("ca"), true),
             qPrintable(tls.error));
    const QString dir = h->appDir + QStringLiteral("/Certificates/");
    const auto writeOver = [&](const QString& from, const QString& to) {
        QFile in(tls.path(from));
        QFile out(dir + to);
        return in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && out.write(in.readAll()) == in.size();
    };
    const auto servedBy = [&](const QString& name) {
        GatewayClient c;
        if (!c.connectTo(h->port, tls.caList()) || !c.login(QStringLiteral("bob"), QStringLiteral("pw-bob")))
            return false;
        return c.socket.peerCertificate() == tls.cert(name);
    };
    QVERIFY(servedBy(QStringLiteral("server")));
    QVERIFY(servedBy(QStringLiteral("server")));
    QCOMPARE(h->kernel->credentials.reads(), 1);

    QVERIFY(writeOver(QStringLiteral("server2.pem"), QStringLiteral("server.pem")));
    QVERIFY(writeOver(QStringLiteral("server2-key.pem"), QStringLiteral("server-key.pem")));
    QVERIFY(servedBy(QStringLiteral("server2")));
    QVERIFY(servedBy(QStringLiteral("server2")));
    QCOMPARE(h->kernel->credentials.reads(), 2);

    // A new file renamed over the old one, as a deployment tool does it.
    for (const QString& name : {QStringLiteral("server"), QStringLiteral("server-key")}) {
        QVERIFY(QFile::copy(tls.path(name + QStringLiteral(".pem")), dir + name + QStringLiteral(".new")));
        QVERIFY(::rename(QFile::encodeName(dir + name + QStringLiteral(".new")).constData(),
                         QFile::encodeName(dir + name + QStringLiteral(".pem")).constData())
                == 0);
    }
    QVERIFY(servedBy(QStringLiteral("server")));
    QCOMPARE(h->kernel->credentials.reads(), 3);
}

void tst_KeldrunGateway::nonAdminRefused_data()
{
    QTest::addColumn<QByteArray>("command");
    for (const char* c : {"Load_shema", "Save_shema", "Reread", "GetSystemSetting", "SaveSystemSettings",
                          "Add_new_plugin", "Start_programm", "Stop_programm", "Restart_programms",
                          "CloseServerCommand_StartTimer", "CloseServerCommand_StopTimer", "Get_Plugin_Settings",
                          "Set_Plugin_Settings", "Read_Plugin_Logs", "DisconnectUser", "MessageToUserFromAdmin"})
        QTest::newRow(c) << QByteArray(c);
}

void tst_KeldrunGateway::nonAdminRefused()
{
    QFETCH(QByteArray, command);
    const QByteArray before = [this]() {
        QFile f(h->appDir + QStringLiteral("/Settings/keldrun.ini"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));
    c.events.clear();
    c.send(command, "keldrun", QByteArray(""));
    QVERIFY(c.waitClosed());
    // Told why, and nothing else.
    QCOMPARE(c.count("Information"), 1);
    QCOMPARE(c.last("Information").second, QByteArray(kNoAdminRightNotice));
    QCOMPARE(c.events.size(), c.count("Ping") + 1);
    QFile f(h->appDir + QStringLiteral("/Settings/keldrun.ini"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void tst_KeldrunGateway::guardedForwardNeedsAdmin()
{
    FakeServer srv;
    QVERIFY(srv.connectTo(h->hub, "SrvG"));
    QTRY_VERIFY(h->kernel->connector->inConnections.size() == 1);
    for (const char* command : {"QuitSignal", "SelfStop", "ReloadConfig", "Watch_Arrow_On", "Watch_Arrow_Off",
                                "Input_Data_On", "Input_Data_Off"}) {
        GatewayClient c;
        QVERIFY(c.connectTo(h->port, tls.caList()));
        QVERIFY(c.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));
        c.send(command, "SrvG", command);
        QVERIFY2(c.waitClosed(), command);
    }
    QTest::qWait(100);
    for (const char* command : {"QuitSignal", "SelfStop", "ReloadConfig", "Watch_Arrow_On", "Watch_Arrow_Off",
                                "Input_Data_On", "Input_Data_Off"})
        QCOMPARE(srv.count(command), 0);

    GatewayClient admin;
    QVERIFY(admin.connectTo(h->port, tls.caList()));
    QVERIFY(admin.login(QStringLiteral("root"), QStringLiteral("pw-root"), true));
    admin.send("QuitSignal", "SrvG", "QuitSignal");
    QVERIFY(srv.waitFor("QuitSignal"));
    QCOMPARE(srv.received.at(srv.indexOf("QuitSignal")).id, root);
    QVERIFY(admin.connected());
}

void tst_KeldrunGateway::outsideServerCommandsAdminOnly_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("receiver");
    QTest::addColumn<bool>("admin");
    const QList<QByteArray> site = {"Get_ZDevices_for_Gate1", "Query_counter", "Need_query", "Reset_KS",
                                    "Send_counter_number", "Send_counters_numbers", "Send_main_UIN",
                                    "Write_direct_in_port", "Send_KI_number"};
    for (const QByteArray& c : site) {
        QTest::newRow(QByteArray("administrator forwarded: " + c).constData()) << c << QByteArray("ZController") << true;
        QTest::newRow(QByteArray("operator dropped: " + c).constData()) << c << QByteArray("ZController") << false;
    }
    QTest::newRow("administrator forwarded: Start_Check_Seq")
        << QByteArray("Start_Check_Seq") << QByteArray("Utils_Server") << true;
    QTest::newRow("operator dropped: Start_Check_Seq")
        << QByteArray("Start_Check_Seq") << QByteArray("Utils_Server") << false;
}

// Servers outside the system check no sender: only an administrator's command reaches them; an
// operator's is logged and dropped and his connection stays (the frame after it still passes).
void tst_KeldrunGateway::outsideServerCommandsAdminOnly()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, receiver);
    QFETCH(bool, admin);
    FakeServer srv;
    QVERIFY(srv.connectTo(h->hub, receiver));
    QTRY_VERIFY(h->kernel->connector->inConnections.size() == 1);
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(admin ? c.login(QStringLiteral("root"), QStringLiteral("pw-root"), true)
                  : c.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    c.send(command, receiver, QByteArray("\x01\x02"));
    c.send("About", receiver, QByteArray("after"));
    // Frames keep their order on the way: once "About" is there, the command came before it or never.
    QVERIFY(srv.waitFor("About"));
    QVERIFY(c.connected());
    QCOMPARE(srv.count(command), admin ? 1 : 0);
    const QByteArray line = "Command " + command + " for " + receiver;
    if (admin) {
        QVERIFY(srv.indexOf(command) < srv.indexOf("About"));
        QCOMPARE(srv.received.at(srv.indexOf(command)).id, root);
        QCOMPARE(srv.received.at(srv.indexOf(command)).data, QByteArray("\x01\x02"));
        QVERIFY(!h->logText().contains(line));
    } else {
        QTRY_VERIFY(h->logText().contains(line + " from"));
        QVERIFY(h->logText().contains("dropped: administrators only"));
    }
}

void tst_KeldrunGateway::forwardCarriesUserId()
{
    FakeServer a;
    FakeServer a2;
    FakeServer b;
    QVERIFY(a.connectTo(h->hub, "DOvariro1"));
    QVERIFY(a2.connectTo(h->hub, "DOvariro1"));
    QVERIFY(b.connectTo(h->hub, "Other1"));
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    c.send("About", "DOvariro1", "payload");
    QVERIFY(a.waitFor("About"));
    QVERIFY(a2.waitFor("About"));
    const BusFrame f = a.received.at(a.indexOf("About"));
    QCOMPARE(f.id, bob);
    QCOMPARE(f.data, QByteArray("payload"));
    QCOMPARE(b.count("About"), 0);
    // The login went to the archive server as an information message.
    QVERIFY(waitUntil([&]() {
        for (const BusFrame& frame : a.received) {
            if (frame.type == 1 && frame.data.contains("User 'bob' (IP: 127.0.0.1:"))
                return true;
        }
        return false;
    }));

    // The answer comes back to that user.
    a.action("About", "About", "answer", bob);
    QVERIFY(c.waitFor("About"));
    QCOMPARE(c.last("About").data, QByteArray("answer"));
    QCOMPARE(c.last("About").source, qint16(0)); // no scheme instance has that name

    // A receiver that no server has is dropped without a word.
    c.send("About", "Nobody1", "x");
    c.send("About", QByteArray(), "x");
    c.send("CheckProtocolVers", "", "2");
    QVERIFY(c.waitFor("CheckProtocolVers_true"));
    QVERIFY(c.connected());
}

// A panel's request to a server that is not running gets no answer: the panel is told so at once
// (the command, the server), and only the panel that sent it.
void tst_KeldrunGateway::panelToldWhenServerNotRunning()
{
    FakeServer running;
    QVERIFY(running.connectTo(h->hub, "Objectkeep1"));
    QTRY_VERIFY(h->kernel->connector->inConnections.size() == 1);
    GatewayClient panel;
    QVERIFY(panel.connectTo(h->port, tls.caList()));
    QVERIFY(panel.login(QStringLiteral("root"), QStringLiteral("pw-root"), true));
    // A client connection is not told: it knows no such frame.
    GatewayClient other;
    QVERIFY(other.connectTo(h->port, tls.caList()));
    QVERIFY(other.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    other.send("About", "Objectkeep2", "x");
    panel.send("Save_object_card_v2", "Objectkeep2", "card");
    QVERIFY(panel.waitFor("Not_delivered", 60000));
    const EventFrame e = panel.last("Not_delivered");
    QCOMPARE(e.second, QByteArray("Save_object_card_v2"));
    QCOMPARE(e.data, QByteArray("Objectkeep2"));
    QCOMPARE(e.source, qint16(0));
    QTRY_VERIFY(h->logText().contains("Command Save_object_card_v2 for Objectkeep2 from"));
    QVERIFY(h->logText().contains("dropped: the server is not running"));
    // A running server gets it, and nothing is reported.
    panel.send("About", "Objectkeep1", "x");
    QVERIFY(running.waitFor("About"));
    other.send("CheckProtocolVers", "", "2");
    QVERIFY(other.waitFor("CheckProtocolVers_true"));
    QCOMPARE(panel.count("Not_delivered"), 1);
    QCOMPARE(other.count("Not_delivered"), 0);

    // The same command again and again: each one told, the log a line a second of it.
    const int linesBefore = h->logText().count("dropped: the server is not running");
    constexpr int Repeats = 2000;
    for (int i = 0; i < Repeats; ++i)
        panel.send("Save_object_card_v2", "Objectkeep2", "card");
    QVERIFY(waitUntil([&] { return panel.count("Not_delivered") == 1 + Repeats; }, 60000));
    const int lines = h->logText().count("dropped: the server is not running") - linesBefore;
    QVERIFY2(lines < Repeats / 10, qPrintable(QStringLiteral("%1 lines").arg(lines)));
    // The ones not written are counted in the next line of their kind.
    QVERIFY(waitUntil([&] {
        panel.send("Save_object_card_v2", "Objectkeep2", "card");
        return h->logText().contains("dropped: the server is not running (");
    }, 30000));
}

void tst_KeldrunGateway::selectLoginAnswerReachesWaiting()
{
    FakeServer srv;
    QVERIFY(srv.connectTo(h->hub, "SrvL"));
    GatewayClient waiting;
    QVERIFY(waiting.connectTo(h->port, tls.caList()));
    QVERIFY(h->settled());
    GatewayClient loggedIn;
    QVERIFY(loggedIn.connectTo(h->port, tls.caList()));
    QVERIFY(loggedIn.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    // Before a login no frame reaches a server; an answer for those not logged in reaches them.
    waiting.send("Select_Login", "SrvL", "q");
    srv.action("Select_Login", "Select_Login", "logins", -3);
    QVERIFY(waiting.waitFor("Select_Login"));
    QTest::qWait(100);
    QCOMPARE(loggedIn.count("Select_Login"), 0);
    QCOMPARE(srv.count("Select_Login"), 0);
}

void tst_KeldrunGateway::connectionList()
{
    GatewayClient panel;
    QVERIFY(panel.connectTo(h->port, tls.caList()));
    QVERIFY(panel.login(QStringLiteral("root"), QStringLiteral("pw-root"), true, QStringLiteral("700")));
    GatewayClient userPanel;
    QVERIFY(userPanel.connectTo(h->port, tls.caList()));
    QVERIFY(userPanel.login(QStringLiteral("bob"), QStringLiteral("pw-bob"), true));
    GatewayClient gui;
    QVERIFY(gui.connectTo(h->port, tls.caList()));
    const int from = panel.events.size();
    QVERIFY(gui.login(QStringLiteral("alice"), QStringLiteral("pw-alice"), false, QStringLiteral("574")));
    QVERIFY(panel.waitFor("ActiveConnectionList", 5000, from));
    const EventFrame e = panel.events.at(panel.indexOf("ActiveConnectionList", from));
    QCOMPARE(e.colour(), QColor(255, 0, 0, 255));
    QCOMPARE(e.second, QByteArray(""));
    QDataStream in(e.data);
    in.setVersion(QDataStream::Qt_4_5);
    MobData stamp;
    QMap<QString, QString> addresses;
    QMap<QString, QString> revisions;
    in >> stamp >> addresses >> revisions;
    QCOMPARE(addresses.keys(), (QStringList{"alice", "bob", "root"}));
    QCOMPARE(addresses.value("alice"), QStringLiteral("127.0.0.1:%1").arg(gui.socket.localPort()));
    QCOMPARE(revisions.value("alice"), QStringLiteral("574"));
    QCOMPARE(revisions.value("root"), QStringLiteral("700"));
    // Neither a user's panel nor a GUI client gets the list.
    QCOMPARE(userPanel.count("ActiveConnectionList"), 0);
    QCOMPARE(gui.count("ActiveConnectionList"), 0);

    // A disconnection sends it again, without that user.
    const int before = panel.events.size();
    gui.socket.disconnectFromHost();
    QVERIFY(panel.waitFor("ActiveConnectionList", 5000, before));
    QDataStream in2(panel.events.at(panel.indexOf("ActiveConnectionList", before)).data);
    in2.setVersion(QDataStream::Qt_4_5);
    addresses.clear();
    in2 >> stamp >> addresses;
    QVERIFY(!addresses.contains("alice"));
}

void tst_KeldrunGateway::disconnectUser()
{
    GatewayClient panel;
    QVERIFY(panel.connectTo(h->port, tls.caList()));
    QVERIFY(panel.login(QStringLiteral("root"), QStringLiteral("pw-root"), true));
    GatewayClient a1;
    QVERIFY(a1.connectTo(h->port, tls.caList()));
    QVERIFY(a1.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));
    GatewayClient b1;
    QVERIFY(b1.connectTo(h->port, tls.caList()));
    QVERIFY(b1.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));

    // No colon: nothing, and the frames that came with it wait.
    panel.sendRaw(encodeCommandFrame("DisconnectUser", "127.0.0.1", "")
                  + encodeCommandFrame("DisconnectUser", QByteArray("127.0.0.1:") + QByteArray::number(a1.socket.localPort()), ""));
    QTest::qWait(200);
    QVERIFY(a1.connected());

    // The next frame of the panel lets the waiting ones run.
    panel.send("CheckProtocolVers", "", "2");
    QVERIFY(a1.waitClosed());
    QCOMPARE(QString::fromUtf8(a1.last("Information").second),
             QStringLiteral("Connection will be closed by admin request from connection 127.0.0.1:%1")
                 .arg(panel.socket.localPort()));
    QVERIFY(b1.connected());
    QCOMPARE(b1.count("Information"), 0);
    QVERIFY(panel.connected());
}

void tst_KeldrunGateway::messageToUser()
{
    GatewayClient panel;
    QVERIFY(panel.connectTo(h->port, tls.caList()));
    QVERIFY(panel.login(QStringLiteral("root"), QStringLiteral("pw-root"), true));
    GatewayClient b1;
    QVERIFY(b1.connectTo(h->port, tls.caList()));
    QVERIFY(b1.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    GatewayClient b2;
    QVERIFY(b2.connectTo(h->port, tls.caList()));
    QVERIFY(b2.login(QStringLiteral("bob"), QStringLiteral("pw-bob"), true));
    QVERIFY(b1.waitClosed()); // the second login of bob forced the first off
    GatewayClient a1;
    QVERIFY(a1.connectTo(h->port, tls.caList()));
    QVERIFY(a1.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));

    panel.send("MessageToUserFromAdmin", QByteArray("127.0.0.1:") + QByteArray::number(b2.socket.localPort()),
               QString::fromUtf8("Перезапуск в 18:00").toUtf8());
    QVERIFY(b2.waitFor("MessageToUserFromAdmin"));
    QCOMPARE(QString::fromUtf8(b2.last("MessageToUserFromAdmin").second), QString::fromUtf8("Перезапуск в 18:00"));
    QCOMPARE(a1.count("MessageToUserFromAdmin"), 0);
    QVERIFY(b2.connected());
}

QTEST_MAIN(tst_KeldrunGateway)
#include "tst_keldrun_gateway.moc"
