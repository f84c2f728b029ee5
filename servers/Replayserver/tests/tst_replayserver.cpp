// The archive replayer against the test database over real bus links: a stored period replayed
// in time order as flagged stored records, pause and stop, a request while one runs, who may
// ask for a replay, and a long replay to a keeping peer that takes nothing for a while.

#include "servers/Archive/tests/busrig.h"
#include "servers/Replayserver/tkernelreplay.h"

#include "common/recordmessage.h"
#include "common/tlog.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/writerguards.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// All stored times are offsets from this second, and the checks compare offsets.
constexpr int T0 = 1720000000;

// Builds the request payload: a count, the ids, then the period. A count of -1 stands for the true
// number of ids. Any other is written as given, so a test can announce more ids than follow. A
// period of 0 to 0 is not written at all.
QByteArray request(const QList<qint32>& ids, qint32 from, qint32 to, int count = -1)
{
    return stream11([&](QDataStream& s) {
        s << qint32(count < 0 ? ids.size() : count);
        for (const qint32 id : ids)
            s << id;
        if (from || to)
            s << from << to;
    });
}

// A received record with its object and time pulled out for short comparisons.
struct Replayed
{
    int id;
    int time;
    RecordMessage msg;
};

} // namespace

class TestReplayserver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void everyCommandIsPlaced();
    void replaysPeriodInTimeOrder();
    void rights_data();
    void rights();
    void pauseAndStop();
    void requestWhileRunningIgnored();
    void shortRequest();
    void about();
    void keeperAwayHoldsTheReplay();

private:
    bool insertRow(int object, int time, const QByteArray& packet, const QVariant& s7, const QVariant& s30);
    void startKernel(int rate, const QString& connections = QString());
    QList<Replayed> replayed() const;
    int gotActions() const;

    // Made once for all tests and only read after initTestCase, except for the rows
    // keeperAwayHoldsTheReplay adds for an object of its own. The bus and the kernel are new for
    // each test.
    std::unique_ptr<TestDatabase> tdb;
    int adminId = 0;
    int userId = 0;
    QTemporaryDir dir;
    std::unique_ptr<BusRig> bus;
    std::unique_ptr<TKernelReplay> kernel;
    TConnector* watch = nullptr;
    QString replayName;
};

// Stores one row. The two sensors may be null, and each then gets a null status too, as a row
// without that sensor would have.
bool TestReplayserver::insertRow(int object, int time, const QByteArray& packet, const QVariant& s7, const QVariant& s30)
{
    QSqlQuery q(tdb->db());
    q.prepare(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, source_packet, sens_1, sens_2, "
                             "sens_3, sens_4, sens_7, status_7, sens_30, status_30) VALUES (?, 'r', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(time);
    q.addBindValue(object);
    q.addBindValue(packet);
    // Moves with the time, so each second has its own value; the row at T0 has exactly 375000000,
    // which replaysPeriodInTimeOrder looks for.
    q.addBindValue(375000000 + time - T0);
    q.addBindValue(551000000);
    q.addBindValue(60);
    q.addBindValue(90);
    q.addBindValue(s7);
    q.addBindValue(s7.isNull() ? QVariant(QVariant::Int) : QVariant(1));
    q.addBindValue(s30);
    // A negative status shows whether the sign survives the way through the record's single byte.
    q.addBindValue(s30.isNull() ? QVariant(QVariant::Int) : QVariant(-1));
    if (!q.exec()) {
        qWarning() << q.lastError().text();
        return false;
    }
    return true;
}

void TestReplayserver::initTestCase()
{
    tdb = std::make_unique<TestDatabase>();
    REQUIRE_TEST_DB(*tdb);
    // Has to come before the first insertRow, whose statement names these columns.
    QVERIFY(TestBuild::addSensorColumns(tdb->db(), {7, 30}));
    adminId = TestBuild::addUser(tdb->db(), QStringLiteral("root"), QStringLiteral("x"), true);
    userId = TestBuild::addUser(tdb->db(), QStringLiteral("operator"), QStringLiteral("x"), false);
    QVERIFY(adminId > 0 && userId > 0);
    // Objects 11 and 12 take turns; 13 is never asked for; 14 has a long track for pacing.
    for (int k = 0; k < 10; ++k) {
        // Object 11 has the even seconds and 12 the odd ones: for k = 3 these are T0 + 6 and T0 +
        // 7. Only a true merge of the two gives the expected order; one object after the other
        // would fail.
        QVERIFY(insertRow(11, T0 + 2 * k, QByteArray("p11-") + QByteArray::number(k), float(k), QVariant()));
        QVERIFY(insertRow(12, T0 + 2 * k + 1, QByteArray("p12-") + QByteArray::number(k), float(k), 30.5f));
        QVERIFY(insertRow(13, T0 + k, QByteArray("p13"), 1.0f, QVariant()));
    }
    // A second record of object 11 in the same second: after the first, by row order.
    QVERIFY(insertRow(11, T0 + 4, QByteArray("p11-2b"), 2.5f, QVariant()));
    // Outside the period.
    QVERIFY(insertRow(11, T0 - 1, QByteArray("early"), 0.0f, QVariant()));
    // The tenth row of object 12 lies at T0 + 19, the included end of the period asked for; this
    // one is a second past it.
    QVERIFY(insertRow(12, T0 + 20, QByteArray("late"), 0.0f, QVariant()));
    // One row for each second, so row k lies at T0 + k and a gap or repeat shows in the times.
    for (int k = 0; k < 200; ++k)
        QVERIFY(insertRow(14, T0 + k, QByteArray("p14"), float(k), QVariant()));
}

void TestReplayserver::cleanupTestCase()
{
    tdb.reset();
}

void TestReplayserver::init()
{
    // Counts through the whole run and gives each test bus names of its own.
    static int serial = 0;
    bus = std::make_unique<BusRig>(QStringLiteral("rep%1").arg(++serial));
    replayName = bus->name(QStringLiteral("Replayserver_Server1"));
}

void TestReplayserver::cleanup()
{
    // The kernel is linked to the bus, so it goes first; watch came from the rig and is cleared
    // after it.
    kernel.reset();
    bus.reset();
    watch = nullptr;
}

// Writes a fresh ini file, starts the kernel from it and returns once the links are up. A rate of
// 0 replays unpaced. A check that fails in here leaves only this helper, and the calling test goes
// on.
void TestReplayserver::startKernel(int rate, const QString& connections)
{
    const QString ini = dir.filePath(QStringLiteral("Replayserver.ini"));
    QFile::remove(ini);
    bus->writeIni(ini, QStringLiteral("Replayserver_Server1"), connections, {{QStringLiteral("Main/ReplayRate"), rate}},
                  dir.filePath(QStringLiteral("logs")));
    {
        // The inner block ends the QSettings object, which writes its keys to the file before
        // LoadSettings reads it.
        QSettings s(ini, QSettings::IniFormat);
        tdb->writeBaseKeys(s);
    }
    kernel = std::make_unique<TKernelReplay>();
    kernel->LoadSettings(ini);
    kernel->setExitOnQuit(false);
    QCOMPARE(kernel->replayRate(), rate);
    // The monitoring server's place: it links to the replayer and takes what it sends.
    watch = bus->addPeer(QStringLiteral("Watch"), {replayName});
    // Both links have to stand before a test sends a command or counts what arrives.
    QVERIFY(BusRig::waitLinked(watch, replayName));
    QTRY_VERIFY(BusRig::linkUp(bus->admin, replayName));
}

// Decodes afresh what has arrived so far, in order of arrival, so it can be polled while a replay
// runs. Other data types and payloads that do not decode are left out.
QList<Replayed> TestReplayserver::replayed() const
{
    QList<Replayed> out;
    for (const RigData& d : bus->received) {
        if (d.type != BusDataRecord)
            continue;
        RecordMessage m;
        if (!RecordMessage::decode(d.data, m))
            continue;
        out.append({m.record.id, m.record.time_unix, m});
    }
    return out;
}

// Counts the "Got ..." answers, one for each request taken, which tells a taken request from an
// ignored one.
int TestReplayserver::gotActions() const
{
    int n = 0;
    for (const RigAction& a : bus->actions) {
        if (a.command == "InData" && a.second.startsWith("Got "))
            ++n;
    }
    return n;
}

void TestReplayserver::replaysPeriodInTimeOrder()
{
    startKernel(0);
    QSignalSpy done(kernel.get(), &TKernelReplay::replayFinished);
    // The ids are out of order and 99 has no rows: neither may disturb the result, yet the answer
    // "Got 3 objects" counts all three ids asked for.
    bus->admin->SetCommand(replayName, QByteArrayLiteral("GedOvariro"), request({12, 11, 99}, T0, T0 + 19), adminId);
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 20000);
    // The second argument tells whether the replay was stopped, the first how many records were
    // sent.
    QCOMPARE(done.at(0).at(1).toBool(), false);

    // "Got %1 objects" in the panels' live data view: text, no bytes, id -1.
    QCOMPARE(gotActions(), 1);
    const RigAction& got = bus->actions.last();
    QCOMPARE(got.second, QByteArray("Got 3 objects"));
    QVERIFY(got.data.isEmpty());
    QCOMPARE(got.id, -1);

    // Ten rows of object 11, ten of object 12 and the second record at T0 + 4. The rows at T0 - 1
    // and T0 + 20 and all of object 13 must be missing.
    QTRY_COMPARE(replayed().size(), 21);
    const QList<Replayed> r = replayed();
    QCOMPARE(done.at(0).at(0).toLongLong(), qint64(21));
    QStringList order;
    for (const Replayed& x : r)
        order << QStringLiteral("%1@%2:%3").arg(x.id).arg(x.time - T0).arg(QString::fromLatin1(x.msg.packet));
    QStringList expected;
    for (int k = 0; k < 10; ++k) {
        expected << QStringLiteral("11@%1:p11-%2").arg(2 * k).arg(k);
        // The order around this place is 11@4:p11-2, 11@4:p11-2b, 12@5:p12-2. The two equal times
        // are told apart by id_time alone.
        if (k == 2)
            expected << QStringLiteral("11@4:p11-2b");
        expected << QStringLiteral("12@%1:p12-%2").arg(2 * k + 1).arg(k);
    }
    QCOMPARE(order, expected);

    // Stored kind, flagged as not new, with the base values and the sensors that have values.
    const RecordMessage& first = r.at(0).msg;
    QCOMPARE(int(first.kind), int('a'));
    QCOMPARE(int(first.flag), 1);
    QCOMPARE(first.record.sens_1, 375000000);
    QCOMPARE(first.record.sens_2, 551000000);
    QCOMPARE(first.record.sens_3, 60);
    QCOMPARE(first.record.sens_4, 90);
    // Object 11 has a null in sens_30, so only sensor 7 is listed; the next record, of object 12,
    // has both.
    QCOMPARE(first.record.sensors, (QList<Sensor>{Sensor(255, 7, 0.0f, 1)}));
    const RecordMessage& second = r.at(1).msg;
    QCOMPARE(second.record.sensors, (QList<Sensor>{Sensor(255, 7, 0.0f, 1), Sensor(255, 30, 30.5f, -1)}));
    for (const Replayed& x : r) {
        QCOMPARE(int(x.msg.kind), int('a'));
        QCOMPARE(int(x.msg.flag), 1);
    }
}

void TestReplayserver::rights_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("administrator") << "admin" << true;
    QTest::newRow("supervisor") << "supervisor" << true;
    QTest::newRow("server") << "server" << true;
    QTest::newRow("operator refused") << "user" << false;
    QTest::newRow("unknown user refused") << "unknown" << false;
}

void TestReplayserver::rights()
{
    QFETCH(QString, who);
    QFETCH(bool, allowed);
    // Two users from the database, the special ids -1 and 0, and 4242, for which the test stores
    // no user.
    const int id = who == QLatin1String("admin") ? adminId
        : who == QLatin1String("user")           ? userId
        : who == QLatin1String("supervisor")     ? -1
        : who == QLatin1String("server")         ? 0
                                                 : 4242;
    startKernel(0);
    QSignalSpy done(kernel.get(), &TKernelReplay::replayFinished);
    bus->admin->SetCommand(replayName, QByteArrayLiteral("GedOvariro"), request({11}, T0, T0 + 5), id);
    if (allowed) {
        QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 20000);
        // Object 11 within five seconds: T0, T0 + 2 and two records at T0 + 4.
        QTRY_COMPARE(replayed().size(), 4);
        QCOMPARE(gotActions(), 1);
    } else {
        // A refusal sends nothing that could be waited for, so the test gives it time and then
        // checks that nothing happened.
        QTest::qWait(300);
        QVERIFY(done.isEmpty());
        QVERIFY(!kernel->isReplaying());
        QCOMPARE(replayed().size(), 0);
        QCOMPARE(gotActions(), 0);
        // Nor may such a user pause or stop someone else's replay.
        bus->admin->SetCommand(replayName, QByteArrayLiteral("GedOvariro"), request({14}, T0, T0 + 199), adminId);
        QTRY_VERIFY(kernel->isReplaying());
        // If the stop were obeyed, the flag below would be true; if the pause were, the replay
        // would not finish in the time allowed. All 200 records show that neither was.
        bus->admin->SetCommand(replayName, QByteArrayLiteral("Stop"), QByteArray(), id);
        bus->admin->SetCommand(replayName, QByteArrayLiteral("Pause_go"), QByteArray(), id);
        QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 20000);
        QCOMPARE(done.at(0).at(1).toBool(), false);
        QTRY_COMPARE(replayed().size(), 200);
    }
}

void TestReplayserver::pauseAndStop()
{
    startKernel(5); // 200 records take forty seconds: room for the steps below on a busy machine
    QSignalSpy done(kernel.get(), &TKernelReplay::replayFinished);
    bus->admin->SetCommand(replayName, QByteArrayLiteral("GedOvariro"), request({14}, T0, T0 + 199), adminId);
    QTRY_VERIFY_WITH_TIMEOUT(replayed().size() >= 10, 10000);

    bus->admin->SetCommand(replayName, QByteArrayLiteral("Pause_go"), QByteArray(), adminId);
    QTRY_VERIFY(kernel->isPaused());
    QTest::qWait(200); // a page already on its way may still arrive
    const int paused = replayed().size();
    // At 5 records a second, 600 ms would bring about three more if the pause did not hold.
    QTest::qWait(600);
    QCOMPARE(replayed().size(), paused);
    QVERIFY(kernel->isReplaying());

    bus->admin->SetCommand(replayName, QByteArrayLiteral("Pause_go"), QByteArray(), adminId);
    // More than five new records cannot be just pages that were under way; the replay has truly
    // gone on.
    QTRY_VERIFY_WITH_TIMEOUT(replayed().size() > paused + 5, 10000);

    bus->admin->SetCommand(replayName, QByteArrayLiteral("Stop"), QByteArray(), adminId);
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 10000); // the signal may come before a wait() starts
    QCOMPARE(done.at(0).at(1).toBool(), true);
    QTest::qWait(200);
    const int stopped = replayed().size();
    // Less than the whole track, so the stop cut the replay short and did not merely meet its end.
    QVERIFY(stopped < 200);
    QTest::qWait(400);
    QCOMPARE(replayed().size(), stopped);
    // What came is the start of the track, in order, without gaps.
    const QList<Replayed> r = replayed();
    // Row i lies at T0 + i, so one record lost or repeated around the pause would shift all that
    // follow.
    for (int i = 0; i < r.size(); ++i)
        QCOMPARE(r.at(i).time, T0 + i);

    // A new request is taken once the replay has ended.
    bus->admin->SetCommand(replayName, QByteArrayLiteral("GedOvariro"), request({11}, T0, T0), adminId);
    // The spy still holds the stopped replay, so the new one is the second entry.
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 10000);
    // Both ends of the period are included: from T0 to T0 is one second, in which object 11 has
    // one row.
    QTRY_COMPARE(replayed().size(), stopped + 1);
}

void TestReplayserver::requestWhileRunningIgnored()
{
    // Fifty records at 100 a second last about half a second, which leaves time for the second
    // request to arrive during the replay.
    startKernel(100);
    QSignalSpy done(kernel.get(), &TKernelReplay::replayFinished);
    bus->admin->SetCommand(replayName, QByteArrayLiteral("GedOvariro"), request({14}, T0, T0 + 49), adminId);
    QTRY_VERIFY(kernel->isReplaying());
    bus->admin->SetCommand(replayName, QByteArrayLiteral("GedOvariro"), request({11, 12}, T0, T0 + 19), adminId);
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 10000);
    QTest::qWait(300);
    // The second request is neither answered nor kept for later: one end, one "Got" and only
    // object 14.
    QCOMPARE(done.size(), 1);
    QCOMPARE(gotActions(), 1);
    const QList<Replayed> r = replayed();
    QCOMPARE(r.size(), 50);
    for (const Replayed& x : r)
        QCOMPARE(x.id, 14);
}

void TestReplayserver::shortRequest()
{
    startKernel(0);
    QSignalSpy done(kernel.get(), &TKernelReplay::replayFinished);
    // Five ids announced, two present, then the payload ends: the period reads as 0 to 0.
    bus->admin->SetCommand(replayName, QByteArrayLiteral("GedOvariro"), request({11, 12}, 0, 0, 5), adminId);
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 10000);
    // No stored row has the time 0, so the replay ends normally with nothing sent, and the answer
    // counts the ids that were really there.
    QCOMPARE(done.at(0).at(0).toLongLong(), qint64(0));
    QCOMPARE(bus->actions.last().second, QByteArray("Got 2 objects"));
    QTest::qWait(200);
    QCOMPARE(replayed().size(), 0);
}

void TestReplayserver::about()
{
    startKernel(0);
    bus->admin->SetCommand(replayName, QByteArrayLiteral("About"), QByteArray(), 23);
    QTRY_VERIFY_WITH_TIMEOUT(!bus->actions.isEmpty() && bus->actions.last().command == "About", 10000);
    const RigAction a = bus->actions.last();
    // The answer goes back to the id that asked, with the text in the second field and no data.
    QCOMPARE(a.id, 23);
    QVERIFY(a.data.isEmpty());
    const QString text = QString::fromUtf8(a.second);
    // Only the start of the version is compared, so a new build number does not break the test.
    QVERIFY2(text.startsWith(QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: 5.4.")), qPrintable(text));
    QVERIFY2(text.contains(getTessilVersion()), qPrintable(text));
}

// The replayer links to a keeper (an archive behind it stopped: it takes the records and says
// none is safe) and replays 40,000 records of 300 bytes at full speed. A keeper's frames are
// never dropped, so the replay waits past a few MiB held instead of growing with it; once the
// keeper takes them, every record comes, in order.
void TestReplayserver::keeperAwayHoldsTheReplay()
{
    constexpr int Records = 40000;
    QSqlQuery q(tdb->db());
    // The series runs from 0 to 39999, both included, which makes 40,000 rows. They start 100,000
    // seconds after T0, and object 15 is used nowhere else.
    QVERIFY2(q.exec(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, source_packet, sens_1, "
                                   "sens_2, sens_3, sens_4) SELECT %1 + g, 'r', 15, convert_to(repeat('x', 240), 'UTF8'), "
                                   "375000000, 551000000, 60, 90 FROM generate_series(0, %2) g")
                        .arg(T0 + 100000)
                        .arg(Records - 1)),
             qPrintable(q.lastError().text()));
    bool holding = true;
    TConnector* keeper = bus->addPeer(QStringLiteral("Keeper"));
    // The first function returns 1 throughout, the second 0 until holding is cleared and 1 from
    // then on; flipping that one variable lets the keeper go.
    keeper->setTakenGate([] { return quint64(1); }, [&holding] { return holding ? quint64(0) : quint64(1); });
    QList<int> times; // of the records the keeper took
    // Keeps only the offset of each record, so a complete replay in order leaves the numbers 0 to
    // 39999 in the list.
    connect(keeper, &TConnector::NewData, this, [&times](uchar type, QByteArray& data) {
        RecordMessage m;
        if (type == BusDataRecord && RecordMessage::decode(data, m) && m.record.id == 15)
            times << m.record.time_unix - T0 - 100000;
    });
    // Here the replayer itself links to the keeper, unlike the watching peer, which links to the
    // replayer. The replay is asked for only once that link is up.
    startKernel(0, bus->name(QStringLiteral("Keeper")));
    QVERIFY(BusRig::waitLinked(kernel->connector, bus->name(QStringLiteral("Keeper"))));
    QSignalSpy done(kernel.get(), &TKernelReplay::replayFinished);
    bus->admin->SetCommand(replayName, QByteArrayLiteral("GedOvariro"), request({15}, T0 + 100000, T0 + 100000 + Records), adminId);
    // Also ends when the replay finishes, so a replay that is not held back fails at the check
    // below instead of running into the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(kernel->connector->peerBacklogBytes() > TKernelReplay::BusBacklogBytes || !done.isEmpty(), 60000);
    // A second in which the backlog would go on growing if nothing held the replay.
    QTest::qWait(1000);
    const qint64 held = kernel->connector->peerBacklogBytes();
    qInfo("held for the keeper: %lld KiB", held / 1024);
    QVERIFY2(done.isEmpty(), "the replay ran to its end while the keeper took nothing");
    // Pages go out whole, so the backlog may pass the limit by some of them: 200 records of 300
    // bytes are about 60 KB. The spare MiB covers that but is far below the 12 MB of the full
    // replay.
    QVERIFY(held < TKernelReplay::BusBacklogBytes + 1024 * 1024);

    holding = false;
    // Nothing announces that the second function now answers differently, so the test emits the
    // signal itself.
    emit keeper->dataWritten();
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 120000);
    // The replay ends when the last page is handed over; the keeper may still be receiving, so its
    // own list is waited for separately.
    QCOMPARE(done.at(0).at(0).toLongLong(), qint64(Records));
    QTRY_COMPARE_WITH_TIMEOUT(times.size(), Records, 60000);
    for (int i = 0; i < Records; ++i)
        QCOMPARE(times.at(i), i);
}

// Every name the dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void TestReplayserver::everyCommandIsPlaced()
{
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/Replayserver/tkernelreplay.cpp"));
    QVERIFY(taken.size() >= 5);
    QCOMPARE(WriterGuards::placementProblem(taken, TKernelReplay::writingCommands(), TKernelReplay::readingCommands()), QString());
}

// Runs the tests under a QCoreApplication, without a display. The moc include after it is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestReplayserver)
#include "tst_replayserver.moc"
