// A client that does not keep up: the supervisor holds its backlog to a bound by sending it only
// the newest position of each object, never drops an alarm, and does not hold the others back.

#include "keldruntest.h"

#include "common/records.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QPointer>
#include <QtTest>

using namespace KeldrunTest;

namespace {

constexpr int Objects = 20;
constexpr int Rounds = 500;
constexpr int AlarmEvery = 50; // rounds
constexpr qint64 Bound = 256 * 1024;

// A position of an object in round r, padded so that a few thousand fill the socket buffers.
QByteArray position(int objectId, int round)
{
    MobData m;
    m.id = objectId;
    m.time_unix = 1700000000 + round;
    return stream11([&](QDataStream& s) { s << m; }) + QByteArray(1000, 'p');
}

int roundOf(const EventFrame& e)
{
    QDataStream in(e.data);
    in.setVersion(QDataStream::Qt_4_5);
    MobData m;
    in >> m;
    return m.time_unix - 1700000000;
}

int objectOf(const EventFrame& e)
{
    return qFromBigEndian<qint32>(e.data.constData());
}

} // namespace

class tst_KeldrunBacklog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void slowClientHoldsNobodyBack();
    void silentClientClosedPastLimit();

private:
    // A supervisor with one server and the clients "fast" and "slow" logged in.
    bool start(const std::function<void(TKernelKeldrun::Options&)>& tweak);

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    QList<int> objects;
    std::unique_ptr<KernelHarness> h;
    std::unique_ptr<FakeServer> srv;
    std::unique_ptr<GatewayClient> fast, slow;
    MySSlSocket* slowLink = nullptr;
};

void tst_KeldrunBacklog::initTestCase()
{
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    const int fast = TestBuild::addUser(db, "fast", "f");
    const int slow = TestBuild::addUser(db, "slow", "s");
    QVERIFY(fast > 0 && slow > 0);
    for (int i = 0; i < Objects; ++i) {
        const int id = TestBuild::addObject(db, QStringLiteral("Car %1").arg(i));
        QVERIFY(id > 0);
        QVERIFY(TestBuild::addRight(db, fast, id, 201, 1));
        QVERIFY(TestBuild::addRight(db, slow, id, 201, 1));
        objects.append(id);
    }
}

void tst_KeldrunBacklog::cleanupTestCase()
{
    tdb.reset();
}

void tst_KeldrunBacklog::cleanup()
{
    fast.reset();
    slow.reset();
    srv.reset();
    h.reset();
    slowLink = nullptr;
}

bool tst_KeldrunBacklog::start(const std::function<void(TKernelKeldrun::Options&)>& tweak)
{
    h.reset(new KernelHarness(tls, [this](QSettings& ini) {
        tdb->writeBaseKeys(ini);
        ini.setValue("Base/CountPlugins", 1);
        ini.setValue("Plugin0/PluginName", "Fake");
        ini.setValue("Plugin0/PluginPath", "./no-such-program");
    }));
    h->writeScheme("Fake SrvN 0 0 10 10 0 0");
    QSettings(h->iniPath("SrvN"), QSettings::IniFormat).setValue("Keldrun/Enabled", "False");
    if (!h->start(KernelHarness::defaultTickMs, tweak))
        return false;
    srv.reset(new FakeServer);
    if (!srv->connectTo(h->hub, "SrvN") || !h->knows("SrvN"))
        return false;
    fast.reset(new GatewayClient);
    slow.reset(new GatewayClient);
    if (!fast->connectTo(h->port, tls.caList()) || !fast->login("fast", "f") || !slow->connectTo(h->port, tls.caList())
        || !slow->login("slow", "s") || !h->settled())
        return false;
    for (MySSlSocket* s : qAsConst(h->kernel->adminSockets)) {
        if (s->loginName == QLatin1String("slow"))
            slowLink = s;
    }
    return slowLink != nullptr;
}

void tst_KeldrunBacklog::slowClientHoldsNobodyBack()
{
    QVERIFY(start([](TKernelKeldrun::Options& o) { o.clientBacklogBytes = Bound; }));
    slow->pause(true);
    const int fastFrom = fast->events.size();
    const int slowFrom = slow->events.size();

    // Positions of every object in every round, an alarm of each every AlarmEvery rounds.
    qint64 alarmBytes = 0;
    qint64 mostWaiting = 0;
    for (int r = 0; r < Rounds; ++r) {
        for (int object : qAsConst(objects)) {
            srv->action("NavData", "NavData", position(object, r), -1);
            if (r % AlarmEvery == AlarmEvery - 1) {
                srv->action("Alarm", "speeding", position(object, r), -1, QColor(Qt::red));
                alarmBytes += encodeEventFrame(2, "Alarm", "speeding", position(object, r), QColor(Qt::red)).size();
            }
        }
        if (r % 10 == 0)
            QTest::qWait(1);
        mostWaiting = qMax(mostWaiting, slowLink->bytesToWrite() + slowLink->encryptedBytesToWrite());
    }
    srv->action("Done", "", "", -1);

    // The fast client has it all, in order, while the slow one still reads nothing.
    const int alarms = Objects * (Rounds / AlarmEvery);
    QVERIFY(waitUntil([&] { return fast->indexOf("Done", fastFrom) >= 0; }, 60000));
    QCOMPARE(fast->count("NavData"), Objects * Rounds);
    QCOMPARE(fast->count("Alarm"), alarms);
    mostWaiting = qMax(mostWaiting, slowLink->bytesToWrite() + slowLink->encryptedBytesToWrite());
    QVERIFY2(slow->events.size() == slowFrom, "the slow client was to read nothing yet");

    // What waits for the slow client here stays within the bound, its alarms and the frames of
    // one round beside.
    const qint64 roundBytes = Objects * encodeEventFrame(2, "NavData", "NavData", position(1, 0), QColor()).size();
    QVERIFY2(mostWaiting <= Bound + alarmBytes + roundBytes,
             qPrintable(QStringLiteral("%1 bytes waited for the slow client").arg(mostWaiting)));
    QVERIFY(h->logText().contains("gets only the newest position of each object"));

    // Once it reads again it gets every alarm and the newest position of every object.
    slow->pause(false);
    QVERIFY(waitUntil([&] { return slow->indexOf("Done", slowFrom) >= 0; }, 60000));
    QVERIFY(waitUntil([&] { return h->logText().contains("has caught up"); }, 30000));
    QVERIFY(waitUntil([&] {
        QHash<int, int> newest;
        for (int i = slowFrom; i < slow->events.size(); ++i) {
            if (slow->events.at(i).command == "NavData")
                newest[objectOf(slow->events.at(i))] = roundOf(slow->events.at(i));
        }
        for (int object : qAsConst(objects)) {
            if (newest.value(object, -1) != Rounds - 1)
                return false;
        }
        return true;
    }, 30000));
    QCOMPARE(slow->count("Alarm"), alarms);
    QHash<int, QList<int>> alarmRounds;
    for (const EventFrame& e : qAsConst(slow->events)) {
        if (e.command == "Alarm")
            alarmRounds[objectOf(e)].append(roundOf(e));
    }
    QList<int> expected;
    for (int r = AlarmEvery - 1; r < Rounds; r += AlarmEvery)
        expected.append(r);
    for (int object : qAsConst(objects))
        QCOMPARE(alarmRounds.value(object), expected);
    QVERIFY(slow->count("NavData") < Objects * Rounds);
}

// Answers and messages are never thinned out: a client that reads none of them while its server
// answers a lot is closed once more than the limit waits for it, and nobody else waits for it.
void tst_KeldrunBacklog::silentClientClosedPastLimit()
{
    constexpr qint64 Limit = 1024 * 1024;
    QVERIFY(start([](TKernelKeldrun::Options& o) {
        o.clientBacklogBytes = Bound;
        o.clientLimitBytes = Limit;
    }));
    const QPointer<MySSlSocket> link = slowLink;
    const int slowId = link->userId();
    QVERIFY(slowId > 0);
    slow->pause(true);

    // Answers for the slow client's user, and messages for everyone.
    constexpr int Answers = 4000;
    const QByteArray answer(2000, 'a');
    qint64 mostWaiting = 0;
    for (int i = 0; i < Answers; ++i) {
        srv->action("Answer", "Answer", answer, slowId);
        if (i % 20 == 0)
            srv->action("Message", "Message", "to all", -1);
        if (i % 100 == 0)
            QTest::qWait(1);
        if (link)
            mostWaiting = qMax(mostWaiting, link->bytesToWrite() + link->encryptedBytesToWrite());
    }
    srv->action("Done", "", "", -1);
    QVERIFY(waitUntil([&] { return fast->count("Done") == 1; }, 60000));
    QCOMPARE(fast->count("Message"), Answers / 20);
    if (link)
        mostWaiting = qMax(mostWaiting, link->bytesToWrite() + link->encryptedBytesToWrite());
    const qint64 frameBytes = encodeEventFrame(2, "Answer", "Answer", answer, QColor(Qt::black)).size();
    QVERIFY2(mostWaiting <= Limit + frameBytes,
             qPrintable(QStringLiteral("%1 bytes waited for the slow client").arg(mostWaiting)));
    QVERIFY(waitUntil([&] { return !h->kernel->adminSockets.contains(link.data()); }));
    QVERIFY(h->logText().contains("takes nothing"));
    QVERIFY(fast->connected());
}

QTEST_MAIN(tst_KeldrunBacklog)
#include "tst_keldrun_backlog.moc"
