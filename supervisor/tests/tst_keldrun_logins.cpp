// Logins under attack, against a supervisor kernel run in process with real TLS clients: bytes
// held behind a pending password check, the bound of the check queue, checks of connections that
// went, equal cost for unknown and known logins, repeated failures from one address, and hashes of
// an earlier cost renewed on a good login, also while an administrator changes the password.

#include "keldruntest.h"

#include "common/password.h"
#include "testsupport/builders.h"
#include "testsupport/heldtransaction.h"
#include "testsupport/testdb.h"

#include <QDate>
#include <QtTest>

#include <sched.h>

#include <algorithm>

using namespace KeldrunTest;

class tst_KeldrunLogins : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void bytesBehindPendingLoginCapped_data();
    void bytesBehindPendingLoginCapped();
    void checkQueueBounded();
    void closedConnectionsDropTheirChecks();
    void everyLoginCostsOneHash_data();
    void everyLoginCostsOneHash();
    void repeatedFailuresSlowed();
    void loginsBeyondAddressBoundEnd();
    void goodLoginKeepsFailures();
    void sharedAddressNotLockedOut();
    void sprayingFromOneAddressSlowed();
    void rightPasswordFromCleanAddressNotHeld();
    void goneWaitersGiveTheirTurnsBack();
    void earlierCostRenewed();
    void renewalKeepsPasswordChangedMeanwhile();
    void hashAgeNotTold_data();
    void hashAgeNotTold();
    void burstBeyondQueueAllLogIn();

private:
    bool start(const std::function<void(TKernelKeldrun::Options&)>& tweak);
    // One failed login from this machine's address, so the next ones wait their turn.
    void failOnce();
    // Guesses at alice's password from an address, each left waiting for its turn.
    void holdGuesses(const QList<GatewayClient*>& guesses, const QString& from = QStringLiteral("127.0.0.1"));
    QByteArray logText() const;

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<KernelHarness> h;
    int alice = 0;
};

void tst_KeldrunLogins::initTestCase()
{
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    alice = TestBuild::addUser(tdb->db(), QStringLiteral("alice"), QStringLiteral("pw-alice"));
    QVERIFY(alice > 0);
    QVERIFY(TestBuild::addUser(tdb->db(), QStringLiteral("bob"), QStringLiteral("pw-bob")) > 0);
}

void tst_KeldrunLogins::cleanupTestCase()
{
    h.reset();
    tdb.reset();
}

void tst_KeldrunLogins::cleanup()
{
    h.reset();
}

bool tst_KeldrunLogins::start(const std::function<void(TKernelKeldrun::Options&)>& tweak)
{
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    return h->start(KernelHarness::defaultTickMs, tweak);
}

void tst_KeldrunLogins::failOnce()
{
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(!c.login(QStringLiteral("alice"), QStringLiteral("wrong")));
    QVERIFY(c.waitClosed());
    QTRY_COMPARE(h->kernel->loginFailuresOf(QStringLiteral("127.0.0.1"), QStringLiteral("alice")), 1);
}

void tst_KeldrunLogins::holdGuesses(const QList<GatewayClient*>& guesses, const QString& from)
{
    const int before = h->kernel->loginsHeld();
    for (GatewayClient* g : guesses) {
        QVERIFY(g->bindTo(from));
        QVERIFY(g->connectTo(h->port, tls.caList()));
        g->send("Autorization", "", GatewayClient::loginData("alice", "guess", false, QString()));
    }
    QTRY_COMPARE(h->kernel->loginsHeld(), before + guesses.size());
}

QByteArray tst_KeldrunLogins::logText() const
{
    return h->logText();
}

void tst_KeldrunLogins::bytesBehindPendingLoginCapped_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("closed");
    // Small "Pong" frames (20 bytes each) after the login: under the 16 KiB cap they wait and
    // act after the verdict; over it the connection goes at once.
    QTest::newRow("under the cap") << 700 << false;
    QTest::newRow("over the cap") << 1000 << true;
}

void tst_KeldrunLogins::bytesBehindPendingLoginCapped()
{
    QFETCH(int, frames);
    QFETCH(bool, closed);
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.loginFreeFailures = 1;
        o.loginFailureDelayMs = 3000;
    }));
    failOnce();

    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    c.send("Autorization", "", GatewayClient::loginData("alice", "pw-alice", false, QString()));
    QTRY_COMPARE(h->kernel->loginsHeld(), 1);
    QByteArray pongs;
    for (int i = 0; i < frames; ++i)
        pongs += encodeCommandFrame("Pong", "", "");
    c.sendRaw(pongs);
    if (closed) {
        QVERIFY(c.waitClosed(2500)); // long before the check's turn comes
        QCOMPARE(c.count("Passwd_true"), 0);
        QTRY_COMPARE(h->kernel->loginsHeld(), 0);
        QVERIFY(logText().contains("unread bytes before login"));
    } else {
        QVERIFY(c.waitFor("Passwd_true", 10000));
        QVERIFY(c.connected());
    }
}

void tst_KeldrunLogins::checkQueueBounded()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.loginQueueLimit = 2;
        o.loginThreads = 1;
    }));
    // The one check thread is busy: the checks of the logins below wait to run.
    CheckThreadBlocker busy(*h->kernel);
    QVERIFY(busy.valid());

    std::vector<std::unique_ptr<GatewayClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.emplace_back(new GatewayClient);
        QVERIFY(clients.back()->connectTo(h->port, tls.caList()));
    }
    clients[0]->send("Autorization", "", GatewayClient::loginData("alice", "pw-alice", false, QString()));
    clients[1]->send("Autorization", "", GatewayClient::loginData("bob", "pw-bob", false, QString()));
    QTRY_COMPARE(h->kernel->loginChecksPending(), 2);
    // The third finds the queue full: answered busy (its client comes again) and closed, with a
    // log line; neither a good nor a wrong password.
    clients[2]->send("Autorization", "", GatewayClient::loginData("alice", "pw-alice", false, QString()));
    QVERIFY(clients[2]->waitClosed());
    QCOMPARE(clients[2]->count("Login_busy"), 1);
    QCOMPARE(clients[2]->count("Passwd_true") + clients[2]->count("Passwd_false"), 0);
    QVERIFY(logText().contains("Too many logins waiting for their password check (2): 1 login(s) answered busy"));
    // The queued ones are served in their turn.
    busy.release();
    QVERIFY(clients[0]->waitFor("Passwd_true", 15000));
    QVERIFY(clients[1]->waitFor("Passwd_true", 15000));
    QTRY_COMPARE(h->kernel->loginChecksPending(), 0);
}

void tst_KeldrunLogins::closedConnectionsDropTheirChecks()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.loginFreeFailures = 1;
        o.loginFailureDelayMs = 10000;
        o.loginMaxDelayMs = 10000;
        o.loginWaitingPerLogin = 10;
    }));
    failOnce();
    const int checks = h->kernel->loginHashChecks();

    for (int i = 0; i < 5; ++i) {
        GatewayClient c;
        QVERIFY(c.connectTo(h->port, tls.caList()));
        c.send("Autorization", "", GatewayClient::loginData("alice", "pw-alice", false, QString()));
        QTRY_COMPARE(h->kernel->loginsHeld(), 1);
        c.socket.abort();
        // Counted off as soon as the gateway sees the connection go.
        QTRY_COMPARE(h->kernel->loginsHeld(), 0);
    }
    // Past every slot they had (ten seconds after the failure): none of the five was checked.
    QTRY_VERIFY_WITH_TIMEOUT(h->kernel->loginWaitOf(QStringLiteral("127.0.0.1"), QStringLiteral("alice")) == 0, 60000);
    QTest::qWait(1000);
    QCOMPARE(h->kernel->loginHashChecks(), checks);

    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));
    QCOMPARE(h->kernel->loginHashChecks(), checks + 1);
}

void tst_KeldrunLogins::everyLoginCostsOneHash_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("unknown login") << QStringLiteral("nobody") << QStringLiteral("pw-alice") << false;
    QTest::newRow("known, wrong password") << QStringLiteral("alice") << QStringLiteral("nope") << false;
    QTest::newRow("known, right password") << QStringLiteral("alice") << QStringLiteral("pw-alice") << true;
    QTest::newRow("stored in the clear, wrong") << QStringLiteral("plainuser") << QStringLiteral("nope") << false;
    QTest::newRow("empty login") << QString() << QString() << false;
}

void tst_KeldrunLogins::everyLoginCostsOneHash()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QVERIFY(start(nullptr));
    if (tdb->scalar(QStringLiteral("SELECT count(*) FROM \"Connections\" WHERE \"Login\" = 'plainuser'")).toInt() == 0)
        QVERIFY(TestBuild::addUserStored(tdb->db(), QStringLiteral("plainuser"), QStringLiteral("plain-pw")) > 0);

    // The answer's time must not tell whether the login exists: each path verifies one hash.
    const int before = h->kernel->loginHashChecks();
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QCOMPARE(c.login(login, password), accepted);
    QCOMPARE(h->kernel->loginHashChecks() - before, 1);
}

void tst_KeldrunLogins::repeatedFailuresSlowed()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.loginFreeFailures = 2;
        o.loginFailureDelayMs = 400;
        o.loginMaxDelayMs = 800;
    }));
    failOnce();
    GatewayClient a;
    GatewayClient b;
    QVERIFY(a.connectTo(h->port, tls.caList()));
    QVERIFY(b.connectTo(h->port, tls.caList()));
    {
        GatewayClient c;
        QVERIFY(c.connectTo(h->port, tls.caList()));
        QVERIFY(!c.login(QStringLiteral("alice"), QStringLiteral("wrong")));
    }
    QCOMPARE(h->kernel->loginFailuresOf(QStringLiteral("127.0.0.1"), QStringLiteral("alice")), 2);
    QVERIFY(logText().contains("failed logins from 127.0.0.1"));

    // From now on every attempt waits 400 ms after the last failure, and two at once from the same
    // address are served one after the other.
    QElapsedTimer t;
    t.start();
    a.send("Autorization", "", GatewayClient::loginData("alice", "wrong", false, QString()));
    b.send("Autorization", "", GatewayClient::loginData("alice", "wrong", false, QString()));
    QVERIFY(a.waitFor("Passwd_false", 10000));
    const qint64 first = t.elapsed();
    QVERIFY(b.waitFor("Passwd_false", 10000));
    const qint64 second = t.elapsed();
    QVERIFY2(first >= 350, qPrintable(QString::number(first)));
    // b's check begins one step after a's (the check's own time varies, so only starts are bound).
    QVERIFY2(second >= 750, qPrintable(QStringLiteral("%1 %2").arg(first).arg(second)));
    QCOMPARE(h->kernel->loginFailuresOf(QStringLiteral("127.0.0.1"), QStringLiteral("alice")), 4);
}

void tst_KeldrunLogins::loginsBeyondAddressBoundEnd()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.loginFreeFailures = 1;
        o.loginFailureDelayMs = 2000;
        o.loginWaitingPerLogin = 2;
    }));
    failOnce();
    // Six logins from one address at once (clients behind one router, say): two may wait for
    // their turn, the others are closed at once; no client is left waiting for nothing.
    std::vector<std::unique_ptr<GatewayClient>> clients;
    for (int i = 0; i < 6; ++i) {
        clients.emplace_back(new GatewayClient);
        QVERIFY(clients.back()->connectTo(h->port, tls.caList()));
    }
    QVERIFY(h->settled());
    for (auto& c : clients)
        c->send("Autorization", "", GatewayClient::loginData("alice", "pw-alice", false, QString()));
    auto ended = [](const GatewayClient& c) {
        return !c.connected() || c.count("Passwd_true") + c.count("Passwd_false") > 0;
    };
    QVERIFY(waitUntil([&]() {
        return std::all_of(clients.begin(), clients.end(), [&](const std::unique_ptr<GatewayClient>& c) { return ended(*c); });
    }, 20000));
    int answered = 0;
    for (auto& c : clients)
        answered += c->count("Passwd_true");
    // A login read only after the first good one cleared the address's failures is checked at
    // once (a loaded machine may read that late), so only bounds hold.
    QVERIFY2(answered >= 2 && answered < 6, qPrintable(QString::number(answered)));
    QVERIFY(logText().contains("waiting after failed ones"));
    QTRY_COMPARE(h->kernel->loginChecksPending(), 0);
}

// A good login leaves the name's failures counted: whoever keeps guessing at it from the same
// address gets no free attempts back.
void tst_KeldrunLogins::goodLoginKeepsFailures()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.loginFreeFailures = 1;
        o.loginFailureDelayMs = 300;
    }));
    failOnce();
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));
    QCOMPARE(h->kernel->loginFailuresOf(QStringLiteral("127.0.0.1"), QStringLiteral("alice")), 1);
    QCOMPARE(h->kernel->addressFailuresOf(QStringLiteral("127.0.0.1")), 1);
    GatewayClient d;
    QVERIFY(d.connectTo(h->port, tls.caList()));
    QVERIFY(!d.login(QStringLiteral("alice"), QStringLiteral("guess")));
    QCOMPARE(h->kernel->loginFailuresOf(QStringLiteral("127.0.0.1"), QStringLiteral("alice")), 2);
}

void tst_KeldrunLogins::sharedAddressNotLockedOut()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.loginFreeFailures = 1;
        o.loginFailureDelayMs = 60000;
        o.loginMaxDelayMs = 120000;
        o.loginWaitingPerLogin = 2;
    }));
    failOnce();
    // Someone behind the operators' shared address keeps guessing alice's password and holds
    // every turn of that name (the first a minute away).
    GatewayClient a1;
    GatewayClient a2;
    holdGuesses({&a1, &a2});
    // An operator behind the same address logs in as bob, ahead of the guesses.
    GatewayClient b;
    QVERIFY(b.connectTo(h->port, tls.caList()));
    QVERIFY(b.login(QStringLiteral("bob"), QStringLiteral("pw-bob"), false, QString(), 30000));
    QCOMPARE(a1.count("Passwd_false") + a2.count("Passwd_false"), 0);
    QCOMPARE(h->kernel->loginsHeld(), 2);
    QCOMPARE(h->kernel->loginFailuresOf(QStringLiteral("127.0.0.1"), QStringLiteral("bob")), 0);
    QCOMPARE(h->kernel->loginFailuresOf(QStringLiteral("127.0.0.1"), QStringLiteral("alice")), 1);
}

// One address tries many names, each once (a password spray): past the bound its attempts at
// unknown names and at names that failed from it wait their turn, one at a time; operators
// behind the same address with their own names, and other addresses, go on at once.
void tst_KeldrunLogins::sprayingFromOneAddressSlowed()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.loginAddressFailures = 10;
        o.loginFailureDelayMs = 60000;
        o.loginMaxDelayMs = 120000;
        o.loginWaitingPerAddress = 2;
    }));
    const QString nat = QStringLiteral("127.0.0.2");
    auto attempt = [&](GatewayClient& c, const QString& from, const QString& login, const QString& password) {
        return c.bindTo(from) && c.connectTo(h->port, tls.caList())
            && (c.send("Autorization", "", GatewayClient::loginData(login, password, false, QString())), true);
    };
    // bob works behind that address: he logged in from there before.
    {
        GatewayClient before;
        QVERIFY(before.bindTo(nat));
        QVERIFY(before.connectTo(h->port, tls.caList()));
        QVERIFY(before.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    }
    // Ten wrong passwords for ten names nobody has: each answered at once.
    for (int i = 0; i < 10; ++i) {
        GatewayClient c;
        QVERIFY(attempt(c, nat, QStringLiteral("user%1").arg(i), QStringLiteral("Winter2026")));
        QVERIFY(c.waitFor("Passwd_false", 30000));
    }
    QCOMPARE(h->kernel->addressFailuresOf(nat), 10);
    QVERIFY(logText().contains("10 failed logins from 127.0.0.2 under various login names"));

    // The next unknown name waits its turn, a minute away; two may wait, a third is closed.
    GatewayClient held1, held2, third;
    QVERIFY(attempt(held1, nat, QStringLiteral("user10"), QStringLiteral("Winter2026")));
    QTRY_COMPARE(h->kernel->loginsHeld(), 1);
    QVERIFY(attempt(held2, nat, QStringLiteral("user11"), QStringLiteral("Winter2026")));
    QTRY_COMPARE(h->kernel->loginsHeld(), 2);
    QVERIFY(attempt(third, nat, QStringLiteral("user12"), QStringLiteral("Winter2026")));
    QVERIFY(third.waitClosed(30000));
    QCOMPARE(third.count("Passwd_false"), 0);
    QVERIFY(logText().contains("waiting after failed ones under many names"));

    // An operator who logged in from the same address before, and one elsewhere, log in meanwhile.
    GatewayClient bob;
    QVERIFY(bob.bindTo(nat));
    QVERIFY(bob.connectTo(h->port, tls.caList()));
    QVERIFY(bob.login(QStringLiteral("bob"), QStringLiteral("pw-bob"), false, QString(), 30000));
    GatewayClient elsewhere;
    QVERIFY(attempt(elsewhere, QStringLiteral("127.0.0.1"), QStringLiteral("user10"), QStringLiteral("Winter2026")));
    QVERIFY(elsewhere.waitFor("Passwd_false", 30000));
    // A known name that never logged in from the address waits like an unknown one: the time of
    // the answer does not tell which names exist. The two places are taken: it is closed.
    GatewayClient known;
    QVERIFY(attempt(known, nat, QStringLiteral("alice"), QStringLiteral("Winter2026")));
    QVERIFY(known.waitClosed(30000));
    QCOMPARE(known.count("Passwd_false"), 0);
    QCOMPARE(held1.count("Passwd_false") + held2.count("Passwd_false"), 0);
    QCOMPARE(h->kernel->loginsHeld(), 2);
    // The good logins cleared none of the address's failures (and the closed one added none).
    QCOMPARE(h->kernel->addressFailuresOf(nat), 10);
}

// Guesses at alice's password from one address hold that name's turns there; alice herself, from
// an address that never failed for her name, gets in ahead of them.
void tst_KeldrunLogins::rightPasswordFromCleanAddressNotHeld()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.loginFreeFailures = 1;
        o.loginFailureDelayMs = 60000;
        o.loginMaxDelayMs = 120000;
    }));
    const QString attacker = QStringLiteral("127.0.0.2");
    {
        GatewayClient c;
        QVERIFY(c.bindTo(attacker));
        QVERIFY(c.connectTo(h->port, tls.caList()));
        QVERIFY(!c.login(QStringLiteral("alice"), QStringLiteral("guess"), false, QString(), 30000));
    }
    GatewayClient g1, g2;
    holdGuesses({&g1, &g2}, attacker);
    GatewayClient alice;
    QVERIFY(alice.connectTo(h->port, tls.caList()));
    QVERIFY(alice.login(QStringLiteral("alice"), QStringLiteral("pw-alice"), false, QString(), 30000));
    QCOMPARE(g1.count("Passwd_false") + g2.count("Passwd_false"), 0);
    QCOMPARE(h->kernel->loginFailuresOf(attacker, QStringLiteral("alice")), 1);
}

void tst_KeldrunLogins::goneWaitersGiveTheirTurnsBack()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.loginFreeFailures = 1;
        o.loginFailureDelayMs = 5000;
        o.loginMaxDelayMs = 5000;
        o.loginWaitingPerLogin = 10;
    }));
    failOnce();
    // Three attempts take the turns five, ten and fifteen seconds after the failure, and go.
    {
        std::vector<std::unique_ptr<GatewayClient>> gone;
        for (int i = 0; i < 3; ++i) {
            gone.emplace_back(new GatewayClient);
            QVERIFY(gone.back()->connectTo(h->port, tls.caList()));
            gone.back()->send("Autorization", "", GatewayClient::loginData("alice", "guess", false, QString()));
            QTRY_COMPARE(h->kernel->loginsHeld(), i + 1);
        }
    }
    QTRY_COMPARE(h->kernel->loginsHeld(), 0);
    // The next attempt waits one step after the failure at most, not for the turns of
    // connections that are gone (four steps).
    const qint64 wait = h->kernel->loginWaitOf(QStringLiteral("127.0.0.1"), QStringLiteral("alice"));
    QVERIFY2(wait <= 5000, qPrintable(QString::number(wait)));
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login(QStringLiteral("alice"), QStringLiteral("pw-alice"), false, QString(), 30000));
}

void tst_KeldrunLogins::earlierCostRenewed()
{
    QVERIFY(start(nullptr));
    const QString old = hashPassword(QStringLiteral("pw-old"), PasswordCost::previous());
    const int id = TestBuild::addUserStored(tdb->db(), QStringLiteral("olduser"), old);
    QVERIFY(id > 0);
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login(QStringLiteral("olduser"), QStringLiteral("pw-old")));
    const QString stored = tdb->scalar(QStringLiteral("SELECT \"Password\" FROM \"Connections\" WHERE \"Id\" = ?"), {id}).toString();
    QVERIFY2(stored.startsWith(QLatin1String("$argon2id$v=19$m=19456,t=2,p=1$")), qPrintable(stored));
    QVERIFY(verifyPassword(QStringLiteral("pw-old"), stored));
}

// The password of a login being checked is changed by an administrator on the objects server
// (another connection, its transaction committed while the supervisor waits to store the renewed
// hash): the new password stays, the renewal of the old one is not stored over it.
void tst_KeldrunLogins::renewalKeepsPasswordChangedMeanwhile()
{
    QVERIFY(start(nullptr));
    const int id = TestBuild::addUserStored(tdb->db(), QStringLiteral("racer"), QStringLiteral("pw-first"));
    QVERIFY(id > 0);
    const QString changed = hashPassword(QStringLiteral("pw-second"));
    HeldTransaction change(*tdb, {QStringLiteral("UPDATE \"Connections\" SET \"Password\" = '%1' WHERE \"Id\" = %2").arg(changed).arg(id)});
    QVERIFY(change.waitHeld());
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login(QStringLiteral("racer"), QStringLiteral("pw-first")));
    QVERIFY(change.finish());
    const QString stored = tdb->scalar(QStringLiteral("SELECT \"Password\" FROM \"Connections\" WHERE \"Id\" = ?"), {id}).toString();
    QCOMPARE(verifyPassword(QStringLiteral("pw-first"), stored), false);
    QCOMPARE(verifyPassword(QStringLiteral("pw-second"), stored), true);
}

void tst_KeldrunLogins::hashAgeNotTold_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("unknown login") << QStringLiteral("nobody") << QStringLiteral("pw-old") << false;
    QTest::newRow("today's hash, wrong password") << QStringLiteral("alice") << QStringLiteral("nope") << false;
    QTest::newRow("earlier hash, wrong password") << QStringLiteral("ancient") << QStringLiteral("nope") << false;
    QTest::newRow("earlier hash, right password") << QStringLiteral("ancient") << QStringLiteral("pw-old") << true;
}

// An account whose hash still has the earlier, dearer cost must not answer later than an unknown
// name: every login verifies one hash of each stored cost.
void tst_KeldrunLogins::hashAgeNotTold()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    const QString old = hashPassword(QStringLiteral("pw-old"), PasswordCost::previous());
    if (tdb->scalar(QStringLiteral("SELECT count(*) FROM \"Connections\" WHERE \"Login\" = 'ancient'")).toInt() == 0)
        QVERIFY(TestBuild::addUserStored(tdb->db(), QStringLiteral("ancient"), old) > 0);
    QVERIFY(tdb->exec(QStringLiteral("UPDATE \"Connections\" SET \"Password\" = ? WHERE \"Login\" = 'ancient'"), {old}));
    QVERIFY(start(nullptr));
    const qint64 before = h->kernel->loginHashWork();
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QCOMPARE(c.login(login, password), accepted);
    // Today's 19 MiB (19,456 KiB) x 2 passes = 38,912, plus the earlier 64 MiB (65,536 KiB) x 2
    // passes = 131,072: 169,984 KiB-passes, whichever the login.
    QCOMPARE(h->kernel->loginHashWork() - before, qint64(169984));
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM \"Connections\" WHERE \"Login\" = 'ancient'")));
}

// 300 logins at once on two cores: the checks take one thread per core the process may use, and
// the logins past the queue are answered busy and come again, as the client does, until every
// one is in.
void tst_KeldrunLogins::burstBeyondQueueAllLogIn()
{
    cpu_set_t before;
    QVERIFY(::sched_getaffinity(0, sizeof(before), &before) == 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    QVERIFY(::sched_setaffinity(0, sizeof(two), &two) == 0);
    struct Restore
    {
        cpu_set_t mask;
        ~Restore() { ::sched_setaffinity(0, sizeof(mask), &mask); }
    } restore{before};

    // Three hundred users with one stored hash: made at once.
    const QString stored = tdb->scalar("SELECT \"Password\" FROM \"Connections\" WHERE \"Id\" = ?", {alice}).toString();
    for (int i = 0; i < 300; ++i) {
        if (tdb->scalar("SELECT count(*) FROM \"Connections\" WHERE \"Login\" = ?", {QStringLiteral("burst%1").arg(i)}).toInt() == 0)
            QVERIFY(TestBuild::addUserStored(tdb->db(), QStringLiteral("burst%1").arg(i), stored) > 0);
    }
    // A short queue: the checks here keep up with the handshakes made in this same thread.
    // The clients share the gateway's thread, so the bounds that judge a client's pace (its hello,
    // its handshake, its login) count this thread's lateness too: they stretch like a test's waits.
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.loginQueueLimit = 4;
        o.silentMs = TestTime::deadline(o.silentMs);
        o.handshakeMs = TestTime::deadline(o.handshakeMs);
        o.loginWaitMs = TestTime::deadline(o.loginWaitMs);
    }));
    QCOMPARE(h->kernel->loginThreadCount(), 2);

    struct Attempt
    {
        std::unique_ptr<GatewayClient> client;
        bool sent = false;
        qint64 retryAt = -1;
    };
    std::vector<Attempt> attempts(300);
    QElapsedTimer clock;
    clock.start();
    for (Attempt& a : attempts) {
        a.client.reset(new GatewayClient);
        a.client->startConnect(h->port, tls.caList());
    }
    int busy = 0;
    int lost = 0;
    int dropped = 0;
    const bool allIn = waitUntil([&]() {
        int in = 0;
        for (int i = 0; i < int(attempts.size()); ++i) {
            Attempt& a = attempts[i];
            GatewayClient& c = *a.client;
            if (c.indexOf("Passwd_true") >= 0) {
                ++in;
                continue;
            }
            if (!a.sent && c.socket.isEncrypted()) {
                c.send("Autorization", "", GatewayClient::loginData(QStringLiteral("burst%1").arg(i), "pw-alice", false, QString()));
                a.sent = true;
            }
            if (a.retryAt < 0 && c.indexOf("Login_busy") >= 0) {
                ++busy;
                a.retryAt = clock.elapsed() + 500 + (i % 10) * 100;
            } else if (a.retryAt < 0 && a.sent && !c.connected()) {
                ++lost;
                a.retryAt = clock.elapsed();
            } else if (a.retryAt < 0 && !a.sent && c.socket.state() == QAbstractSocket::UnconnectedState) {
                // Closed before its login went: these clients share the gateway's thread, so under
                // load a hello can miss the gateway's silence or handshake bound. A client connects
                // again, as after a busy answer.
                ++dropped;
                a.retryAt = clock.elapsed();
            }
            if (a.retryAt >= 0 && clock.elapsed() >= a.retryAt) {
                a.client.reset(new GatewayClient);
                a.client->startConnect(h->port, tls.caList());
                a.sent = false;
                a.retryAt = -1;
            }
        }
        return in == int(attempts.size());
    }, 180000);
    QVERIFY2(allIn, qPrintable(QStringLiteral("busy answers %1, closed unanswered %2, closed before the login %3")
                                   .arg(busy)
                                   .arg(lost)
                                   .arg(dropped)));
    QVERIFY2(busy > 0, "the queue was never full: the burst did not test it");
    QCOMPARE(lost, 0);
}

QTEST_MAIN(tst_KeldrunLogins)
#include "tst_keldrun_logins.moc"
