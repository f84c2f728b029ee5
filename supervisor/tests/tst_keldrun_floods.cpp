// The gateway of a supervisor kernel run in process, with real TLS clients, under what strangers
// from many addresses can do without logging in: connect and send a byte or nothing, keep logins
// waiting after failures, send frames before a login. Genuine logins get in all the while.

#include "keldruntest.h"

#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QtEndian>
#include <QtTest>

#include <sys/resource.h>

using namespace KeldrunTest;

class tst_KeldrunFloods : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void floodFromManyAddresses_data();
    void floodFromManyAddresses();
    void heldLoginsTakeNoCheckPlace_data();
    void heldLoginsTakeNoCheckPlace();
    void heldChecksGoLast();
    void waveFromOneAddressGoesAfterOthers();
    void sharedAddressNotStarvedByRotatingFlood();
    void waveAtKnownNameGetsOnlyFreeChecks();
    void checkOrderUnderRotatingFlood_data();
    void checkOrderUnderRotatingFlood();
    void waveOfNamesFromVouchedAddress_data();
    void waveOfNamesFromVouchedAddress();
    void checkLeftUnansweredStillFails();
    void everyEndOfPendingLoginClearsCounts_data();
    void everyEndOfPendingLoginClearsCounts();
    void framesBeforeLoginReachNoServer();
    void framesBeforeLoginBounded_data();
    void framesBeforeLoginBounded();
    void strangersGoneNoticedOnceASecond();

private:
    static QStringList operators()
    {
        return {"alice", "bob", "carol", "dave", "erin", "frank", "grace", "heidi", "ivan", "judy", "root"};
    }
    bool start(const std::function<void(TKernelKeldrun::Options&)>& tweak = nullptr);
    // Connects from address and sends a login of name with password; false when no handshake.
    bool attempt(GatewayClient& c, const QString& from, const QString& name, const QString& password);
    // name logs in from address with "pw-<name>" and leaves; true once no check is left.
    bool logInOnce(const QString& from, const QString& name);
    // Wrong logins from ever new addresses, inFlight at a time (queued with who, behind the
    // blocker, then another as each is answered) until who is answered: the strangers answered
    // before him, or -1 when who was not let in (or not answered within bound of them).
    // join, when given, sends who's login once the strangers are queued (false: it could not).
    int rotatingFlood(CheckThreadBlocker& blocker, GatewayClient& who, int queued, int inFlight, int bound,
                      const std::function<bool()>& join = nullptr);

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<KernelHarness> h;
};

void tst_KeldrunFloods::initTestCase()
{
    QVERIFY2(QSslSocket::supportsSsl(), "no TLS library");
    QVERIFY2(tls.make(), qPrintable(tls.error));
    // Both ends of every flood connection are in this process.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    for (const QString& user : operators())
        QVERIFY(TestBuild::addUser(tdb->db(), user, "pw-" + user, user == QLatin1String("root")) > 0);
}

void tst_KeldrunFloods::cleanupTestCase()
{
    h.reset();
    tdb.reset();
}

void tst_KeldrunFloods::cleanup()
{
    h.reset();
}

bool tst_KeldrunFloods::start(const std::function<void(TKernelKeldrun::Options&)>& tweak)
{
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    return h->start(1000, tweak);
}

bool tst_KeldrunFloods::attempt(GatewayClient& c, const QString& from, const QString& name, const QString& password)
{
    if (!c.bindTo(from) || !c.connectTo(h->port, tls.caList()))
        return false;
    c.send("Autorization", "", GatewayClient::loginData(name, password, false, QString()));
    return true;
}

bool tst_KeldrunFloods::logInOnce(const QString& from, const QString& name)
{
    GatewayClient c;
    return attempt(c, from, name, "pw-" + name) && c.waitFor("Passwd_true", 30000)
        && waitUntil([&]() { return h->kernel->loginChecksPending() == 0; }, 20000);
}

void tst_KeldrunFloods::floodFromManyAddresses_data()
{
    QTest::addColumn<bool>("firstByte");
    QTest::addColumn<int>("places"); // for handshakes; 0: as the descriptors allow
    QTest::newRow("one byte each, places as the descriptors allow") << true << 0;
    QTest::newRow("one byte each, fewer places than the flood holds") << true << 200;
    QTest::newRow("nothing sent, fewer places than the flood holds") << false << 200;
}

// 300 connects a second, each from the next of 5,000 addresses, each holding its place as long as
// the gateway lets it: no address is over any share, and past its places the flood's make room.
// Every operator gets in, at worst at his second try, while it goes on.
void tst_KeldrunFloods::floodFromManyAddresses()
{
    QFETCH(bool, firstByte);
    QFETCH(int, places);
    QVERIFY(start([places](TKernelKeldrun::Options& o) {
        if (places > 0)
            o.handshakeLimit = places;
    }));
    SilentFlood flood(h->port, QStringLiteral("127.1.0.1"), 300, 900, firstByte, 5000);
    flood.start();
    // Past what a gateway holding each for its whole deadline would have room for.
    QVERIFY(waitUntil([&]() { return flood.flooding.load() && flood.made.load() >= 1600; }, 60000));
    // Enough of them that a gateway letting one in by luck now and then fails.
    const QStringList users = operators();
    for (int i = 0; i < users.size(); ++i) {
        RemoteLogin remote(h->port, tls.caList(), QStringLiteral("127.0.0.%1").arg(2 + i), users.at(i), flood, 2);
        remote.start();
        // The gateway runs on this thread: it is served while the login goes on.
        QVERIFY2(waitUntil([&]() { return remote.isFinished(); }, 130000), qPrintable(users.at(i) + ": still going"));
        QVERIFY2(remote.failure.isEmpty(), qPrintable(users.at(i) + ": " + remote.failure));
    }
    flood.requestInterruption();
    QVERIFY(flood.wait(60000));
}

void tst_KeldrunFloods::heldLoginsTakeNoCheckPlace_data()
{
    QTest::addColumn<bool>("byName"); // held after failures of its name, else of its address
    QTest::newRow("held by name") << true;
    QTest::newRow("held by address") << false;
}

// Logins held after failures, from two addresses, more than the check queue has places: none of
// them takes one, an operator from elsewhere gets in at once. Their wait list is bounded per
// address and in all; past it an attempt is closed unanswered.
void tst_KeldrunFloods::heldLoginsTakeNoCheckPlace()
{
    QFETCH(bool, byName);
    QVERIFY(start([byName](TKernelKeldrun::Options& o) {
        o.loginQueueLimit = 2;
        o.loginWaitingPerLogin = 10;
        o.loginWaitingPerAddress = 3;
        o.loginWaitingLimit = 5;
        o.loginFailureDelayMs = 120000;
        o.loginMaxDelayMs = 120000;
        o.loginFreeFailures = byName ? 1 : 100;
        o.loginAddressFailures = byName ? 100 : 2;
    }));
    const QStringList from{"127.0.0.2", "127.0.0.3"};
    const QStringList failed{"ghost1", "ghost2"};
    for (const QString& address : from) {
        for (const QString& name : failed) {
            GatewayClient c;
            QVERIFY(attempt(c, address, name, QStringLiteral("guess")));
            QVERIFY(c.waitFor("Passwd_false", 30000));
        }
    }
    // Three from the first address, two from the second: then the lists are full.
    const QList<QPair<int, bool>> plan{{0, true}, {0, true}, {0, true}, {0, false}, {1, true}, {1, true}, {1, false}};
    std::vector<std::unique_ptr<GatewayClient>> held;
    int heldCount = 0;
    for (int i = 0; i < plan.size(); ++i) {
        const QString name = byName ? failed.at(i % 2) : QStringLiteral("ghost%1").arg(3 + i);
        held.emplace_back(new GatewayClient);
        GatewayClient& c = *held.back();
        QVERIFY(attempt(c, from.at(plan.at(i).first), name, QStringLiteral("guess")));
        if (plan.at(i).second) {
            ++heldCount;
            QVERIFY2(waitUntil([&]() { return h->kernel->loginsHeld() == heldCount; }, 10000),
                     qPrintable(QStringLiteral("attempt %1: %2 held").arg(i).arg(h->kernel->loginsHeld())));
            QCOMPARE(h->kernel->loginChecksPending(), 0);
        } else {
            QVERIFY2(c.waitClosed(10000), qPrintable(QStringLiteral("attempt %1 not closed").arg(i)));
            QCOMPARE(c.events.size(), 0);
            QCOMPARE(h->kernel->loginsHeld(), heldCount);
        }
    }
    GatewayClient bob;
    QVERIFY(bob.bindTo(QStringLiteral("127.0.0.4")));
    QVERIFY(bob.connectTo(h->port, tls.caList()));
    QVERIFY(bob.login(QStringLiteral("bob"), QStringLiteral("pw-bob")));
    QCOMPARE(bob.count("Login_busy"), 0);
    for (int i = 0; i < plan.size(); ++i) {
        if (plan.at(i).second) {
            QVERIFY(held.at(i)->connected());
            QCOMPARE(held.at(i)->events.size(), 0);
        }
    }
    // A held one that goes leaves the list.
    held.front()->socket.abort();
    QVERIFY(waitUntil([&]() { return h->kernel->loginsHeld() == heldCount - 1; }, 10000));
}

// A held login whose turn has come waits for its check behind a login from where nothing failed,
// which comes after it: here behind another task of the one check thread too.
void tst_KeldrunFloods::heldChecksGoLast()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.loginThreads = 1;
        o.loginFreeFailures = 1;
        o.loginFailureDelayMs = 500;
        o.loginMaxDelayMs = 500;
    }));
    const QString attacker = QStringLiteral("127.0.0.2");
    {
        GatewayClient c;
        QVERIFY(attempt(c, attacker, QStringLiteral("ghost1"), QStringLiteral("guess")));
        QVERIFY(c.waitFor("Passwd_false", 30000));
    }
    CheckThreadBlocker first(*h->kernel);
    QVERIFY(first.valid());
    GatewayClient held;
    QVERIFY(attempt(held, attacker, QStringLiteral("ghost1"), QStringLiteral("guess")));
    // Its turn comes: its check waits for the thread.
    QVERIFY(waitUntil([&]() { return h->kernel->loginsHeld() == 0 && h->kernel->loginChecksPending() == 1; }, 20000));
    GatewayClient bob;
    QVERIFY(attempt(bob, QStringLiteral("127.0.0.3"), QStringLiteral("bob"), QStringLiteral("pw-bob")));
    QVERIFY(waitUntil([&]() { return h->kernel->loginChecksPending() == 2; }, 10000));
    // Another task, above a held check and below a clean login (his turn is the first round,
    // the held one's that and its lag).
    CheckThreadBlocker second(*h->kernel, TKernelKeldrun::loginCheckPriority(false, 2));
    first.release();
    QVERIFY(bob.waitFor("Passwd_true", 20000));
    QCOMPARE(held.events.size(), 0);
    QCOMPARE(h->kernel->loginChecksPending(), 1);
    second.release();
    QVERIFY(held.waitFor("Passwd_false", 20000));
}

// Attempts from one address all at once, before any of them has failed, and a login from
// elsewhere after them: the one check thread takes the newcomer's check before the rest of the
// wave, not after all of it.
void tst_KeldrunFloods::waveFromOneAddressGoesAfterOthers()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) { o.loginThreads = 1; }));
    const int wave = 6;
    CheckThreadBlocker blocker(*h->kernel);
    QVERIFY(blocker.valid());
    std::vector<std::unique_ptr<GatewayClient>> attempts;
    for (int i = 0; i < wave; ++i) {
        attempts.emplace_back(new GatewayClient);
        QVERIFY(attempt(*attempts.back(), QStringLiteral("127.0.0.2"), QStringLiteral("ghost%1").arg(i), QStringLiteral("guess")));
    }
    QVERIFY(waitUntil([&]() { return h->kernel->loginChecksPending() == wave; }, 20000));
    GatewayClient bob;
    QVERIFY(attempt(bob, QStringLiteral("127.0.0.3"), QStringLiteral("bob"), QStringLiteral("pw-bob")));
    QVERIFY(waitUntil([&]() { return h->kernel->loginChecksPending() == wave + 1; }, 10000));
    blocker.release();
    QVERIFY(bob.waitFor("Passwd_true", 30000));
    int answered = 0;
    for (const auto& c : attempts)
        answered += c->count("Passwd_false") > 0 || !c->connected() ? 1 : 0;
    // The wave's first may have gone before him (it came first); the others wait.
    QVERIFY2(answered <= 1, qPrintable(QStringLiteral("%1 of the wave answered before him").arg(answered)));
    for (const auto& c : attempts)
        QVERIFY(c->waitFor("Passwd_false", 30000));
}

// Two operators behind one router log in while strangers, each from an address of its own, keep
// the one check thread's queue full with a wrong login each, another as soon as one is answered:
// the second operator's check waits its turn, not for the end of the flood.
void tst_KeldrunFloods::sharedAddressNotStarvedByRotatingFlood()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) { o.loginThreads = 1; }));
    CheckThreadBlocker blocker(*h->kernel);
    QVERIFY(blocker.valid());
    const QString office = QStringLiteral("127.0.0.2");
    GatewayClient alice;
    QVERIFY(attempt(alice, office, QStringLiteral("alice"), QStringLiteral("pw-alice")));
    QVERIFY(waitUntil([&]() { return h->kernel->loginChecksPending() == 1; }, 10000));
    GatewayClient bob;
    QVERIFY(attempt(bob, office, QStringLiteral("bob"), QStringLiteral("pw-bob")));
    QVERIFY(waitUntil([&]() { return h->kernel->loginChecksPending() == 2; }, 10000));
    // Far more strangers than were queued with him, each answered one followed by another.
    const int inFlight = 8;
    const int before = rotatingFlood(blocker, bob, 2, inFlight, 6 * inFlight);
    QVERIFY2(before >= 0, "no answer to him while the strangers went on");
    QVERIFY(alice.count("Passwd_true") == 1);
}

// Someone behind the operators' router sends many wrong logins of a name that logged in from
// there before, all at once, before any has failed: only the free attempts are checked at once
// (and first, as the name's); the rest wait their turn one at a time, so another operator from
// there is not queued behind the wave.
void tst_KeldrunFloods::waveAtKnownNameGetsOnlyFreeChecks()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) { o.loginThreads = 1; }));
    const int freeFailures = TKernelKeldrun::Options().loginFreeFailures;
    const QString office = QStringLiteral("127.0.0.2");
    QVERIFY(logInOnce(office, QStringLiteral("alice")));
    CheckThreadBlocker blocker(*h->kernel);
    QVERIFY(blocker.valid());
    const int wave = 8;
    std::vector<std::unique_ptr<GatewayClient>> guesses;
    for (int i = 0; i < wave; ++i) {
        guesses.emplace_back(new GatewayClient);
        QVERIFY(attempt(*guesses.back(), office, QStringLiteral("alice"), QStringLiteral("guess%1").arg(i)));
    }
    auto closed = [&]() {
        int n = 0;
        for (const auto& c : guesses)
            n += c->connected() ? 0 : 1;
        return n;
    };
    // Every attempt of the wave taken: queued for its check, held, or closed unanswered.
    QVERIFY(waitUntil([&]() { return h->kernel->loginChecksPending() + h->kernel->loginsHeld() + closed() == wave; },
                      20000));
    QVERIFY2(h->kernel->loginChecksPending() <= freeFailures,
             qPrintable(QStringLiteral("%1 checks of the wave queued at once").arg(h->kernel->loginChecksPending())));
    GatewayClient bob;
    QVERIFY(attempt(bob, office, QStringLiteral("bob"), QStringLiteral("pw-bob")));
    blocker.release();
    QVERIFY(bob.waitFor("Passwd_true", 30000));
    int answered = 0;
    for (const auto& c : guesses)
        answered += c->count("Passwd_false");
    QVERIFY2(answered <= freeFailures, qPrintable(QStringLiteral("%1 of the wave answered before him").arg(answered)));
    // The rest are refused in their turn or were closed unanswered; none is let in or left hanging.
    for (const auto& c : guesses) {
        QVERIFY(waitUntil([&]() { return c->count("Passwd_false") > 0 || !c->connected(); }, 120000));
        QCOMPARE(c->count("Passwd_true"), 0);
    }
}

int tst_KeldrunFloods::rotatingFlood(CheckThreadBlocker& blocker, GatewayClient& who, int queued, int inFlight, int bound,
                                     const std::function<bool()>& join)
{
    std::vector<std::unique_ptr<GatewayClient>> strangers;
    int made = 0;
    bool ok = true;
    auto another = [&]() {
        strangers.emplace_back(new GatewayClient);
        const QString from = QStringLiteral("127.6.%1.%2").arg(made / 200).arg(1 + made % 200);
        ok = ok && attempt(*strangers.back(), from, QStringLiteral("ghost%1").arg(made), QStringLiteral("guess"));
        ++made;
    };
    for (int i = 0; i < inFlight; ++i)
        another();
    if (!ok || !waitUntil([&]() { return h->kernel->loginChecksPending() == queued + inFlight; }, 20000))
        return -1;
    if (join && (!join() || !waitUntil([&]() { return h->kernel->loginChecksPending() == queued + inFlight + 1; }, 20000)))
        return -1;
    blocker.release();
    auto strangersAnswered = [&]() {
        int now = 0;
        for (const auto& c : strangers)
            now += c->count("Passwd_false") > 0 ? 1 : 0;
        return now;
    };
    auto whoAnswered = [&]() { return who.count("Passwd_true") + who.count("Passwd_false") > 0; };
    int answered = 0;
    while (!whoAnswered() && answered < bound) {
        if (!waitUntil([&]() { return strangersAnswered() > answered || whoAnswered(); }, 30000))
            return -1;
        for (const int now = whoAnswered() ? answered : strangersAnswered(); answered < now; ++answered)
            another();
    }
    return ok && who.count("Passwd_true") == 1 ? answered : -1;
}

void tst_KeldrunFloods::checkOrderUnderRotatingFlood_data()
{
    QTest::addColumn<QString>("before"); // what the operator did from his address before
    QTest::addColumn<int>("bound");      // strangers answered before him, at most
    // He went first, before the strangers queued before him.
    QTest::newRow("logged in from there before") << QStringLiteral("logged in") << 0;
    // Behind the clean strangers by the lag of one whose address failed, not by the whole flood.
    QTest::newRow("mistyped once, first login there") << QStringLiteral("mistyped") << (1 + 2) * 8;
    QTest::newRow("logged in before, then mistyped") << QStringLiteral("both") << 0;
    // Operators behind one router: a colleague's login vouches for the address, while nothing
    // fails there.
    QTest::newRow("a colleague logged in from there") << QStringLiteral("colleague") << 0;
    QTest::newRow("a colleague logged in, then one mistyped") << QStringLiteral("colleague mistyped") << (1 + 2) * 8;
}

// Strangers from ever new addresses keep the one check thread's queue full with a wrong login
// each (clean, as nothing failed there), another as soon as one is answered, while an operator
// logs in.
void tst_KeldrunFloods::checkOrderUnderRotatingFlood()
{
    QFETCH(QString, before);
    QFETCH(int, bound);
    QVERIFY(start([](TKernelKeldrun::Options& o) { o.loginThreads = 1; }));
    const QString office = QStringLiteral("127.0.0.2");
    const bool colleague = before.startsWith(QLatin1String("colleague"));
    if (before != QLatin1String("mistyped"))
        QVERIFY(logInOnce(office, colleague ? QStringLiteral("dave") : QStringLiteral("carol")));
    if (before.endsWith(QLatin1String("mistyped")) || before == QLatin1String("both")) {
        GatewayClient wrong;
        QVERIFY(attempt(wrong, office, colleague ? QStringLiteral("erin") : QStringLiteral("carol"), QStringLiteral("pw-bob")));
        QVERIFY(wrong.waitFor("Passwd_false", 30000));
    }
    QVERIFY(waitUntil([&]() { return h->kernel->loginChecksPending() == 0; }, 20000));
    CheckThreadBlocker blocker(*h->kernel);
    QVERIFY(blocker.valid());
    // He comes after the first strangers.
    GatewayClient carol;
    const int answered = rotatingFlood(blocker, carol, 0, 8, 4 * bound + 64, [&]() {
        return attempt(carol, office, QStringLiteral("carol"), QStringLiteral("pw-carol"));
    });
    QVERIFY2(answered >= 0, "no answer to him while the strangers went on");
    QVERIFY2(answered <= bound, qPrintable(QStringLiteral("%1 strangers answered before him").arg(answered)));
}

void tst_KeldrunFloods::waveOfNamesFromVouchedAddress_data()
{
    QTest::addColumn<bool>("sameAddress"); // who waits: an operator of that address (by his own
                                           // login there), else a first-time one from elsewhere
    QTest::newRow("an operator of that address") << true;
    QTest::newRow("a first-time operator from elsewhere") << false;
}

// Someone behind the operators' router sends wrong logins under many names, all at once, before
// any has failed: a colleague's login vouches for as many of them at once as the bound allows,
// the rest go in turn, so neither the operators of that address nor first-time ones from
// elsewhere wait for the whole wave.
void tst_KeldrunFloods::waveOfNamesFromVouchedAddress()
{
    QFETCH(bool, sameAddress);
    const int vouchedAtOnce = 2;
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.loginThreads = 1;
        o.loginVouchedAtOnce = vouchedAtOnce;
    }));
    const QString office = QStringLiteral("127.0.0.2");
    QVERIFY(logInOnce(office, QStringLiteral("dave")));
    CheckThreadBlocker blocker(*h->kernel);
    QVERIFY(blocker.valid());
    const int wave = 8;
    std::vector<std::unique_ptr<GatewayClient>> guesses;
    for (int i = 0; i < wave; ++i) {
        guesses.emplace_back(new GatewayClient);
        QVERIFY(attempt(*guesses.back(), office, QStringLiteral("ghost%1").arg(i), QStringLiteral("guess")));
    }
    QVERIFY(waitUntil([&]() { return h->kernel->loginChecksPending() == wave; }, 20000));
    GatewayClient who;
    QVERIFY(sameAddress ? attempt(who, office, QStringLiteral("dave"), QStringLiteral("pw-dave"))
                        : attempt(who, QStringLiteral("127.0.0.3"), QStringLiteral("bob"), QStringLiteral("pw-bob")));
    QVERIFY(waitUntil([&]() { return h->kernel->loginChecksPending() == wave + 1; }, 10000));
    blocker.release();
    QVERIFY(who.waitFor("Passwd_true", 30000));
    int answered = 0;
    for (const auto& c : guesses)
        answered += c->count("Passwd_false");
    QVERIFY2(answered <= vouchedAtOnce, qPrintable(QStringLiteral("%1 of the wave answered before him").arg(answered)));
    for (const auto& c : guesses)
        QVERIFY(c->waitFor("Passwd_false", 30000));
}

// A wrong login whose connection goes while its password is being checked: the hash was worked
// all the same, so it is a failure of its name and address, or closing before each answer would
// keep an address clean (and a vouched one first) for good, and a name's attempts unslowed.
void tst_KeldrunFloods::checkLeftUnansweredStillFails()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) { o.loginThreads = 1; }));
    const QString office = QStringLiteral("127.0.0.2");
    const int before = h->kernel->loginHashChecks();
    GatewayClient c;
    QVERIFY(attempt(c, office, QStringLiteral("ghost"), QStringLiteral("guess")));
    QVERIFY(waitUntil([&]() { return h->kernel->loginHashChecks() > before; }, 20000));
    c.socket.abort();
    QVERIFY(waitUntil([&]() { return h->kernel->loginChecksPending() == 0; }, 20000));
    QVERIFY(waitUntil([&]() { return h->kernel->loginFailuresOf(office, QStringLiteral("ghost")) == 1; }, 20000));
    QCOMPARE(h->kernel->addressFailuresOf(office), 1);
}

void tst_KeldrunFloods::everyEndOfPendingLoginClearsCounts_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("failures"); // of the name from the address afterwards
    QTest::newRow("answered") << QStringLiteral("answered") << 1;
    QTest::newRow("closed while queued for its check") << QStringLiteral("queued") << 0;
    QTest::newRow("closed during its check") << QStringLiteral("checking") << 1;
    QTest::newRow("closed while held after failures") << QStringLiteral("held") << 1;
    QTest::newRow("answered busy") << QStringLiteral("busy") << 0;
}

// However a pending login ends, its counts come back to nothing: no check place, held place or
// count of its name or address is left behind to slow an honest login later, and none goes below.
void tst_KeldrunFloods::everyEndOfPendingLoginClearsCounts()
{
    QFETCH(QString, end);
    QFETCH(int, failures);
    QVERIFY(start([&](TKernelKeldrun::Options& o) {
        o.loginThreads = 1;
        o.loginQueueLimit = end == QLatin1String("busy") ? 1 : o.loginQueueLimit;
        o.loginFreeFailures = end == QLatin1String("held") ? 0 : o.loginFreeFailures;
        o.loginFailureDelayMs = 60000;
        o.loginMaxDelayMs = 60000;
    }));
    const QString office = QStringLiteral("127.0.0.2");
    const QString name = QStringLiteral("erin");
    auto settled = [&]() {
        return h->kernel->loginChecksPending() == 0 && h->kernel->loginsHeld() == 0
            && h->kernel->loginChecksFrom(office) == 0 && h->kernel->loginChecksOf(office, name) == 0;
    };
    if (end == QLatin1String("answered")) {
        GatewayClient c;
        QVERIFY(attempt(c, office, name, QStringLiteral("guess")));
        QVERIFY(c.waitFor("Passwd_false", 30000));
    } else if (end == QLatin1String("queued")) {
        CheckThreadBlocker blocker(*h->kernel);
        QVERIFY(blocker.valid());
        GatewayClient c;
        QVERIFY(attempt(c, office, name, QStringLiteral("guess")));
        QVERIFY(waitUntil([&]() { return h->kernel->loginChecksOf(office, name) == 1; }, 20000));
        c.socket.abort();
        QVERIFY(waitUntil(settled, 20000));
    } else if (end == QLatin1String("checking")) {
        const int before = h->kernel->loginHashChecks();
        GatewayClient c;
        QVERIFY(attempt(c, office, name, QStringLiteral("guess")));
        QVERIFY(waitUntil([&]() { return h->kernel->loginHashChecks() > before; }, 20000));
        c.socket.abort();
    } else if (end == QLatin1String("held")) {
        // No free failure: after a first failure the next attempt waits a minute.
        // (The first is refused at once: nothing failed before it.)
        GatewayClient first;
        QVERIFY(attempt(first, office, name, QStringLiteral("guess")));
        QVERIFY(first.waitFor("Passwd_false", 30000));
        GatewayClient c;
        QVERIFY(attempt(c, office, name, QStringLiteral("guess")));
        QVERIFY(waitUntil([&]() { return h->kernel->loginsHeld() == 1; }, 20000));
        c.socket.abort();
    } else if (end == QLatin1String("busy")) {
        CheckThreadBlocker blocker(*h->kernel);
        QVERIFY(blocker.valid());
        GatewayClient queued;
        QVERIFY(attempt(queued, office, QStringLiteral("ghost"), QStringLiteral("guess")));
        QVERIFY(waitUntil([&]() { return h->kernel->loginChecksPending() == 1; }, 20000));
        GatewayClient c;
        QVERIFY(attempt(c, office, name, QStringLiteral("guess")));
        QVERIFY(c.waitFor("Login_busy", 30000));
        queued.socket.abort();
        QVERIFY(waitUntil([&]() { return h->kernel->loginChecksPending() == 0; }, 20000));
    }
    QVERIFY(waitUntil(settled, 20000));
    QVERIFY(waitUntil([&]() { return h->kernel->loginFailuresOf(office, name) == failures; }, 20000));
    QCOMPARE(h->kernel->loginChecksPending(), 0);
    QCOMPARE(h->kernel->loginsHeld(), 0);
    // A colleague from there is let in at once, and the counts stay at nothing after him.
    GatewayClient bob;
    QVERIFY(attempt(bob, office, QStringLiteral("bob"), QStringLiteral("pw-bob")));
    QVERIFY(bob.waitFor("Passwd_true", 30000));
    QVERIFY(waitUntil(settled, 20000));
}

// Every command name the gateway knows, those it forwards and made-up ones, each sent before a
// login to a linked server: none reaches it, and the same connection's login still works.
void tst_KeldrunFloods::framesBeforeLoginReachNoServer()
{
    QVERIFY(start());
    FakeServer srv;
    QVERIFY(srv.connectTo(h->hub, "SrvPre"));
    QVERIFY(h->knows("SrvPre"));
    QList<QByteArray> names{"Save_shema", "GetServersName", "Add_new_plugin", "Reread", "ExamineUpdateVersion",
                            "GetSystemSetting", "SaveSystemSettings", "Load_shema", "Select_Login",
                            "CheckProtocolVers", "Start_programm", "Stop_programm", "Restart_programms",
                            "CloseServerCommand_StopTimer", "CloseServerCommand_StartTimer", "Get_connection",
                            "Get_Plugin_Settings", "Set_Plugin_Settings", "Read_Plugin_Logs", "Pong",
                            "DisconnectUser", "MessageToUserFromAdmin", "About", "QuitSignal", "SelfStop",
                            "Watch_Arrow_On", "Input_Data_On", "Get_ZDevices_for_7", "Query_counter",
                            "Write_direct_in_port", "Start_Check_Seq"};
    for (int i = 0; i < 12; ++i) {
        QByteArray made;
        for (int j = 0, n = 3 + int(QRandomGenerator::global()->bounded(20)); j < n; ++j)
            made += char('A' + QRandomGenerator::global()->bounded(58));
        names.append(made);
    }
    // A few per connection, as a login takes a few; then it logs in and sends one probe, which
    // the server gets after whatever came before it on that connection.
    const int perConnection = 4;
    for (int from = 0; from < names.size(); from += perConnection) {
        GatewayClient c;
        QVERIFY(c.connectTo(h->port, tls.caList()));
        for (int i = from; i < qMin(from + perConnection, int(names.size())); ++i)
            c.send(names.at(i), "SrvPre", QByteArray(200, 'd'));
        QVERIFY2(c.login(QStringLiteral("alice"), QStringLiteral("pw-alice")), names.at(from).constData());
        const int probes = srv.count("Probe");
        c.send("Probe", "SrvPre", "p");
        QVERIFY(waitUntil([&]() { return srv.count("Probe") > probes; }, 10000));
    }
    QStringList got;
    for (const BusFrame& f : qAsConst(srv.received)) {
        // A connection's end is the supervisor's own notice to every server.
        if (f.type == BusFrame::Command && f.command != "Probe" && f.command != "ClientDisconnected")
            got << QString::fromLatin1(f.command);
    }
    QVERIFY2(got.isEmpty(), qPrintable(got.join(QLatin1Char(' '))));
}

void tst_KeldrunFloods::framesBeforeLoginBounded_data()
{
    QTest::addColumn<QByteArray>("before"); // sent before the login
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("answer"); // to the login; empty: closed unanswered
    QByteArray few;
    few += encodeCommandFrame("CheckProtocolVers", "", "2.0");
    for (int i = 0; i < 3; ++i)
        few += encodeCommandFrame("Pong", "", "");
    QByteArray many;
    for (int i = 0; i < 40; ++i)
        many += encodeCommandFrame("Pong", "", "");
    QTest::newRow("the frames of a login") << few << QStringLiteral("pw-bob") << QByteArray("Passwd_true");
    QTest::newRow("more frames than a login takes") << many << QStringLiteral("pw-bob") << QByteArray();
    QTest::newRow("a frame larger than a login")
        << encodeCommandFrame("Select_Login", "SrvPre", QByteArray(8 * 1024, 's')) << QStringLiteral("pw-bob")
        << QByteArray();
    QTest::newRow("a long password") << QByteArray() << QString(1000, QLatin1Char('p')) << QByteArray("Passwd_false");
    // Whatever a frame names: an archive addition is an administrator's, and nobody is one yet.
    QByteArray archive = encodeCommandFrame("Addition_OneArchives_from_Server_AdminVELTUpdater", "SrvPre", QByteArray(64, 'a'));
    qToBigEndian(quint32(70000000), archive.data());
    QTest::newRow("an archive addition's length") << archive << QStringLiteral("pw-bob") << QByteArray();
}

// Before a login a connection is taken only as far as a login needs it: its frames, of its size.
void tst_KeldrunFloods::framesBeforeLoginBounded()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, password);
    QFETCH(QByteArray, answer);
    // Closed by what it sent, not by the time a login may take.
    QVERIFY(start([](TKernelKeldrun::Options& o) { o.loginWaitMs = 120000; }));
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    c.sendRaw(before + encodeCommandFrame("Autorization", "", GatewayClient::loginData("bob", password, false, QString())));
    if (answer.isEmpty()) {
        QVERIFY(c.waitClosed(10000));
        QCOMPARE(c.count("Passwd_true") + c.count("Passwd_false"), 0);
    } else {
        QVERIFY(c.waitFor(answer, 30000));
    }
}

// Connections that never log in, closing by themselves or after a refused login: every server is
// still told and every administrator's panel gets the list, but a flood's thousands of them make
// one notice of each a second, not one each; a user's logoff is told at once all the while.
void tst_KeldrunFloods::strangersGoneNoticedOnceASecond()
{
    // Its strangers all try one name from addresses new to it: here they are to be answered at
    // once, not held by that name's bound (tst_keldrun_nameguesses), so that ninety come and go.
    QVERIFY(start([](TKernelKeldrun::Options& o) { o.loginNameFailures = 1000; }));
    FakeServer srv;
    QVERIFY(srv.connectTo(h->hub, "SrvGone"));
    QVERIFY(h->knows("SrvGone"));
    GatewayClient panel;
    QVERIFY(panel.connectTo(h->port, tls.caList()));
    QVERIFY(panel.login(QStringLiteral("root"), QStringLiteral("pw-root"), true));
    QVERIFY(waitUntil([&]() { return h->kernel->adminIds.size() == 1; }));

    const int framesBefore = srv.received.size();
    const int listsBefore = panel.count("ActiveConnectionList");
    QElapsedTimer clock;
    clock.start();
    const int strangers = 90;
    for (int i = 0; i < strangers; ++i) {
        GatewayClient c;
        QVERIFY(c.bindTo(QStringLiteral("127.3.%1.%2").arg(i / 200).arg(1 + i % 200)));
        QVERIFY(c.connectTo(h->port, tls.caList()));
        if (i % 3 == 0)
            c.send("Autorization", "", GatewayClient::loginData(QStringLiteral("alice"), QStringLiteral("wrong"), false, QString()));
        else
            c.socket.disconnectFromHost();
        QVERIFY2(c.waitClosed(30000) || (c.socket.abort(), true), qPrintable(QString::number(i)));
    }
    // Every one of them gone on the gateway's side too.
    QVERIFY(waitUntil([&]() { return h->kernel->adminSockets.size() == 1; }, 30000));
    const qint64 seconds = clock.elapsed() / 1000;
    const QList<BusFrame> received = srv.received;
    QSet<int> ids;
    int notices = 0;
    for (int i = 0; i < received.size(); ++i) {
        if (received.at(i).command == "ClientDisconnected" && i >= framesBefore) {
            ++notices;
            ids.insert(received.at(i).id);
        }
    }
    // The ids they had: 0 never tried, -2 refused.
    QVERIFY(waitUntil([&]() {
        for (const BusFrame& f : qAsConst(srv.received)) {
            if (f.command == "ClientDisconnected")
                ids.insert(f.id);
        }
        return ids.contains(0) && ids.contains(-2);
    }));
    QVERIFY2(notices <= 2 * (seconds + 2), qPrintable(QStringLiteral("%1 notices in %2 s").arg(notices).arg(seconds)));
    const int lists = panel.count("ActiveConnectionList") - listsBefore;
    QVERIFY(lists >= 1);
    QVERIFY2(lists <= seconds + 3, qPrintable(QStringLiteral("%1 lists in %2 s").arg(lists).arg(seconds)));

    // A session's end is its own notice, not held back by the strangers' pace.
    GatewayClient alice;
    QVERIFY(alice.connectTo(h->port, tls.caList()));
    QVERIFY(alice.login(QStringLiteral("alice"), QStringLiteral("pw-alice")));
    int aliceId = 0;
    for (const MySSlSocket* s : qAsConst(h->kernel->adminSockets))
        aliceId = s->loginName == QLatin1String("alice") ? s->userId() : aliceId;
    QVERIFY(aliceId > 0);
    const int from = srv.received.size();
    alice.socket.disconnectFromHost();
    QVERIFY(waitUntil([&]() {
        for (int i = from; i < srv.received.size(); ++i) {
            if (srv.received.at(i).command == "ClientDisconnected" && srv.received.at(i).id == aliceId)
                return true;
        }
        return false;
    }));
}

QTEST_MAIN(tst_KeldrunFloods)
#include "tst_keldrun_floods.moc"
