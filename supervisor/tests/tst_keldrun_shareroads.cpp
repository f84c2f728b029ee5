// Every road from a logged-in connection into the supervisor, from its own catalogue of commands
// and one forwarded to a server, against a kernel run in process with real TLS clients: a
// connection that streams one command and reads nothing holds no more waiting for it than its
// share, is not closed for it, and another user's command still reaches a server that reads again.

#include "keldruntest.h"

#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QtTest>

using namespace KeldrunTest;

namespace {

// What may wait for one connection before it is closed: far above its share.
constexpr qint64 Limit = 2 * 1024 * 1024;

} // namespace

class tst_KeldrunShareRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyRoadBounded_data();
    void everyRoadBounded();
    void loggingInAnewKeepsTheShare();

private:
    MySSlSocket* connectionOf(const QString& login) const;
    bool alive(MySSlSocket* socket) const { return h->kernel->adminSockets.contains(socket); }

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<KernelHarness> h;
};

void tst_KeldrunShareRoads::initTestCase()
{
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(TestBuild::addUser(tdb->db(), "chief", "c", true) > 0);
    QVERIFY(TestBuild::addUser(tdb->db(), "other", "o") > 0);
    QVERIFY(TestBuild::addUser(tdb->db(), "again", "a") > 0);
    h.reset(new KernelHarness(tls, [this](QSettings& ini) { tdb->writeBaseKeys(ini); }));
    QVERIFY(h->start(KernelHarness::defaultTickMs, [&](TKernelKeldrun::Options& o) {
        o.clientLimitBytes = Limit;
        o.clientBacklogBytes = 256 * 1024;
        o.userAnswerBytes = 256 * 1024;
    }));
}

void tst_KeldrunShareRoads::cleanupTestCase()
{
    h.reset();
}

MySSlSocket* tst_KeldrunShareRoads::connectionOf(const QString& login) const
{
    for (MySSlSocket* s : qAsConst(h->kernel->adminSockets)) {
        if (s->loginName == login)
            return s;
    }
    return nullptr;
}

void tst_KeldrunShareRoads::everyRoadBounded_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("receiver");
    QTest::addColumn<int>("dataBytes");
    QTest::addColumn<int>("frames");
    for (const QByteArray& command : TKernelKeldrun::ownCommands()) {
        // A login on a logged-in connection is a login anew: refused, it closes the connection.
        if (command == "Autorization")
            continue;
        // A restart orders every linked server to stop and waits a moment for each: a few do.
        QTest::newRow(command.constData()) << command << QByteArray("") << 0 << (command == "Restart_programms" ? 3 : 5000);
    }
    // Any other name goes to the server the receiver names: 40 MiB of requests for one that reads
    // nothing for the while.
    QTest::newRow("forwarded to a server") << QByteArray("About") << QByteArray("server") << 16384 << 2600;
}

void tst_KeldrunShareRoads::everyRoadBounded()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, receiver);
    QFETCH(int, dataBytes);
    QFETCH(int, frames);
    // A server of its own each round, which reads nothing for the while.
    static int round = 0;
    const QByteArray name = "SrvRoad" + QByteArray::number(++round);
    if (receiver == "server")
        receiver = name;
    FakeServer srv;
    QVERIFY(srv.connectTo(h->hub, name));
    QVERIFY(h->knows(name));
    srv.pause(true);

    GatewayClient chief;
    QVERIFY(chief.connectTo(h->port, tls.caList()));
    QVERIFY(chief.login(QStringLiteral("chief"), QStringLiteral("c"), true, QStringLiteral("1")));
    MySSlSocket* kernelSide = connectionOf(QStringLiteral("chief"));
    QVERIFY(kernelSide);
    chief.pause(true);
    const QByteArray frame = encodeCommandFrame(command, receiver, QByteArray(dataBytes, 'r'));
    int sent = 0;
    qint64 mostWaiting = 0;
    QElapsedTimer clock;
    clock.start();
    while (sent < frames && clock.elapsed() < TestTime::deadline(30000) && alive(kernelSide)) {
        while (sent < frames && chief.socket.bytesToWrite() + chief.socket.encryptedBytesToWrite() < 1024 * 1024) {
            chief.socket.write(frame);
            ++sent;
        }
        QTest::qWait(2);
        if (alive(kernelSide))
            mostWaiting = qMax(mostWaiting, kernelSide->bytesToWrite() + kernelSide->encryptedBytesToWrite());
    }
    // Until the supervisor has read all it sent, or reads no more of it (its share taken).
    qint64 pending = -1;
    QElapsedTimer still;
    still.start();
    waitUntil([&]() {
        const qint64 now = chief.socket.bytesToWrite() + chief.socket.encryptedBytesToWrite();
        if (now != pending) {
            pending = now;
            still.restart();
        }
        if (alive(kernelSide))
            mostWaiting = qMax(mostWaiting, kernelSide->bytesToWrite() + kernelSide->encryptedBytesToWrite());
        return pending == 0 || still.elapsed() > 1000 || !alive(kernelSide);
    }, 120000);
    // Whatever it sent, it is still there and what waits for it stayed within its share.
    QVERIFY2(alive(kernelSide),
             qPrintable(QStringLiteral("closed after %1 of %2 frames: %3").arg(sent).arg(frames).arg(QString::fromUtf8(h->logText().right(800)))));
    QVERIFY2(mostWaiting < Limit, qPrintable(QStringLiteral("%1 bytes waited for it").arg(mostWaiting)));

    // Another user's command reaches the server once it reads again.
    GatewayClient other;
    QVERIFY(other.connectTo(h->port, tls.caList()));
    QVERIFY(other.login(QStringLiteral("other"), QStringLiteral("o")));
    other.send("Probe", name, "p");
    QTest::qWait(200);
    srv.pause(false);
    QVERIFY2(srv.waitFor("Probe", 30000), h->logText().right(800).constData());
    chief.pause(false);
}

void tst_KeldrunShareRoads::loggingInAnewKeepsTheShare()
{
    // A user's requests a server has not taken are his whether or not the connection that sent
    // them is still there: logging in anew, or closing and coming back, gives him no new share.
    FakeServer srv;
    const QByteArray name = "SrvAgain";
    QVERIFY(srv.connectTo(h->hub, name));
    QVERIFY(h->knows(name));
    srv.pause(true);
    TMyLocalSocket* link = nullptr;
    for (TMyLocalSocket* l : qAsConst(h->kernel->connector->inConnections)) {
        if (l->peerName == name)
            link = l;
    }
    QVERIFY(link);
    const qint64 handedBefore = link->bytesHandedIn();
    const QByteArray frame = encodeCommandFrame("About", name, QByteArray(1024, 'r'));
    const int rounds = 4;
    std::unique_ptr<GatewayClient> before;
    for (int round = 0; round < rounds; ++round) {
        // Both ways of leaving: he closes the last connection, or his next login forces it off.
        if (round % 2 == 0) {
            before.reset();
            QTest::qWait(300);
        }
        auto client = std::make_unique<GatewayClient>();
        GatewayClient& user = *client;
        QVERIFY(user.connectTo(h->port, tls.caList()));
        QVERIFY(user.login(QStringLiteral("again"), QStringLiteral("a")));
        before = std::move(client);
        MySSlSocket* kernelSide = nullptr;
        for (MySSlSocket* s : qAsConst(h->kernel->adminSockets)) {
            if (s->loginName == QLatin1String("again") && s->state() == QAbstractSocket::ConnectedState)
                kernelSide = s;
        }
        QVERIFY(kernelSide);
        user.pause(true);
        for (int i = 0; i < 200; ++i)
            user.socket.write(frame);
        // Until the supervisor reads no more of it, or has read it all.
        waitUntil([&]() {
            return !alive(kernelSide) || kernelSide->share.held
                || user.socket.bytesToWrite() + user.socket.encryptedBytesToWrite() == 0;
        }, 10000);
        QTest::qWait(300);
        // Nothing waits for it (the server answers nothing): its requests alone hold it.
        QVERIFY2(alive(kernelSide) && (round > 0 || kernelSide->share.held),
                 qPrintable(QStringLiteral("round %1: the server, reading nothing, took all of it").arg(round)));
    }
    // What reached the server's link meanwhile: one share (16 KiB), the frame that passed it and
    // the supervisor's hellos, not a share per connection.
    const qint64 handed = link->bytesHandedIn() - handedBefore;
    const qint64 share = TKernelKeldrun::defaultOptions().userRequestBytes;
    QVERIFY2(handed <= share + 2 * frame.size() + 4096,
             qPrintable(QStringLiteral("%1 bytes of one user's requests reached the server's link, %2 connections after "
                                       "each other")
                            .arg(handed)
                            .arg(rounds)));
    // Once the server reads they reach it.
    srv.pause(false);
    QVERIFY(srv.waitFor("About", 30000));
    before.reset();
}

QTEST_MAIN(tst_KeldrunShareRoads)
#include "tst_keldrun_shareroads.moc"
