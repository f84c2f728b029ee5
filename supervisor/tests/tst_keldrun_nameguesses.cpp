// Wrong passwords for one login name from many addresses it never logged in from, against a
// supervisor kernel run in process with real TLS clients: the name's checks from such addresses
// are bounded together, its user gets in from his own address all the while, and the log says so
// without naming a name that is no user's.

#include "keldruntest.h"

#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QtTest>

using namespace KeldrunTest;

class tst_KeldrunNameGuesses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void nameGuessedFromManyAddresses_data();
    void nameGuessedFromManyAddresses();

private:
    bool start(const std::function<void(TKernelKeldrun::Options&)>& tweak = nullptr);
    bool attempt(GatewayClient& c, const QString& from, const QString& name, const QString& password);
    bool logInOnce(const QString& from, const QString& name);

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<KernelHarness> h;
};

void tst_KeldrunNameGuesses::initTestCase()
{
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(TestBuild::addUser(tdb->db(), "alice", "pw-alice") > 0);
}

void tst_KeldrunNameGuesses::cleanup()
{
    h.reset();
}

bool tst_KeldrunNameGuesses::start(const std::function<void(TKernelKeldrun::Options&)>& tweak)
{
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    return h->start(1000, tweak);
}

bool tst_KeldrunNameGuesses::attempt(GatewayClient& c, const QString& from, const QString& name, const QString& password)
{
    if (!c.bindTo(from) || !c.connectTo(h->port, tls.caList()))
        return false;
    c.send("Autorization", "", GatewayClient::loginData(name, password, false, QString()));
    return true;
}

bool tst_KeldrunNameGuesses::logInOnce(const QString& from, const QString& name)
{
    GatewayClient c;
    return attempt(c, from, name, "pw-" + name) && c.waitFor("Passwd_true", 30000)
        && waitUntil([&]() { return h->kernel->loginChecksPending() == 0; }, 20000);
}

void tst_KeldrunNameGuesses::nameGuessedFromManyAddresses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("logged"); // how the log names it
    QTest::newRow("an operator's name") << QStringLiteral("alice") << QByteArray("of user ");
    QTest::newRow("a name of no user") << QStringLiteral("nobody") << QByteArray("of a login name of no user");
}

void tst_KeldrunNameGuesses::nameGuessedFromManyAddresses()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, logged);
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.loginFailureDelayMs = 200;
        o.loginMaxDelayMs = 1000;
    }));
    const TKernelKeldrun::Options defaults;
    const QString office = QStringLiteral("127.0.0.2");
    QVERIFY(logInOnce(office, QStringLiteral("alice")));
    // Wrong passwords for one name from as many addresses it never logged in from, sent at once
    // once every handshake is done: a share per address bounds none of them.
    const int guesses = 60;
    std::vector<std::unique_ptr<GatewayClient>> strangers;
    for (int i = 0; i < guesses; ++i) {
        strangers.emplace_back(new GatewayClient);
        QVERIFY(strangers.back()->bindTo(QStringLiteral("127.8.%1.%2").arg(i / 200).arg(1 + i % 200)));
        QVERIFY(strangers.back()->connectTo(h->port, tls.caList()));
    }
    for (const auto& c : strangers)
        c->send("Autorization", "", GatewayClient::loginData(name, QStringLiteral("guess"), false, QString()));
    // Meanwhile the operator logs in from his office.
    GatewayClient own;
    QVERIFY(attempt(own, office, QStringLiteral("alice"), QStringLiteral("pw-alice")));
    QVERIFY(own.waitFor("Passwd_true", 30000));
    // Every guess is refused in its turn or closed unanswered; none is let in or left hanging.
    QVERIFY(waitUntil([&]() {
        for (const auto& c : strangers) {
            if (c->connected() && c->count("Passwd_false") == 0)
                return false;
        }
        return true;
    }, 120000));
    int answered = 0;
    for (const auto& c : strangers) {
        answered += c->count("Passwd_false");
        QCOMPARE(c->count("Passwd_true"), 0);
    }
    // The name's free checks and those that waited their turn; a couple more for guesses read
    // after a held one had gone.
    const int bound = defaults.loginNameFailures + defaults.loginWaitingPerName + 2;
    QVERIFY2(answered <= bound, qPrintable(QStringLiteral("%1 of %2 guesses answered").arg(answered).arg(guesses)));
    QVERIFY(answered >= defaults.loginNameFailures);
    const QByteArray log = h->logText();
    QVERIFY2(log.contains(logged) && log.contains("from addresses it never logged in from"), log.right(1500).constData());
    // A name of no user may be a password typed into the login field: it never reaches the log.
    if (name == QLatin1String("nobody"))
        QVERIFY(!log.contains("nobody"));
}

QTEST_MAIN(tst_KeldrunNameGuesses)
#include "tst_keldrun_nameguesses.moc"
