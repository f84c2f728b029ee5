// The report server over real bus links, the bus rig standing in for the supervisor: "About",
// results and progress to the asking user, "KillReport" while a job waits on a lock, the queue
// of waiting jobs, answers near and over the frame limit, "QuitSignal", and the program itself.

#include "servers/Archive/tests/archiverig.h"
#include "servers/Archive/tests/busrig.h"
#include "servers/ReckonServer/tkernelreport.h"
#include "servers/ReckonServer/tests/reportrig.h"
#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"
#include "testsupport/writerguards.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// A multiple of 86400 (19675 * 86400), so it is a midnight in UTC, and D0 + 86400 closes exactly
// one day.
constexpr int D0 = 1699920000;

QByteArray parkingRequest(int id, int from, int to)
{
    // The fields have no tags, so order and width are the format: period begin and end, then three
    // parallel lists with one entry per object (id, its begin, its end), then the two numbers and
    // the flags. The qint32 casts pin each number to four bytes.
    return request11([&](QDataStream& o) {
        o << qint32(from) << qint32(to) << QList<int>{id} << QList<int>{from} << QList<int>{to} << qint32(0) << qint32(0) << true
          << true << true << true;
    });
}

QByteArray mileageRequest(int id)
{
    return request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(D0 + 86400) << QList<int>{id} << QList<int>{D0} << QList<int>{D0 + 86400} << qint32(5) << qint32(5)
          << true << true << false;
    });
}

// Stationary rows every 10 s: each pair of rows is one stop segment of 37 bytes.
bool fillRows(TestDatabase& tdb, int id, int count)
{
    // Rows run from D0 + 10 to D0 + 10 * count, so there is none at D0 itself: 50 rows cover D0 +
    // 10 to D0 + 500. Position and speed stay constant, which is what makes the object stationary.
    return tdb.exec(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, sens_2, sens_3, sens_4, sens_13) "
                                   "SELECT %1 + 10 * g, 'r', %2, 300000000, 500000000, 0, 0, 1 FROM generate_series(1, %3) g")
                        .arg(D0)
                        .arg(id)
                        .arg(count));
}

// A second session that holds the archive table locked while it lives.
struct ArchiveLock
{
    explicit ArchiveLock(const TestDatabase& tdb, const QString& name)
        : connection(name)
    {
        // A transaction belongs to its session, so the lock needs a connection of its own. Taken
        // on the connection of tdb, it would not block the statements the test sends there.
        QSqlDatabase db = QSqlDatabase::cloneDatabase(tdb.db(), name);
        if (!db.open())
            return;
        QSqlQuery q(db);
        // PostgreSQL keeps a table lock until the transaction ends, hence the BEGIN first. ACCESS
        // EXCLUSIVE conflicts even with the lock of a plain SELECT, so a job that reads the table
        // stops there. If opening, BEGIN or LOCK fails, held stays false, and the tests check it
        // before they go on.
        held = q.exec(QStringLiteral("BEGIN")) && q.exec(QStringLiteral("LOCK TABLE archive.master_table IN ACCESS EXCLUSIVE MODE"));
    }
    // A failing QVERIFY returns from the test function, so the destructor is what frees the table
    // for the next test on that path.
    ~ArchiveLock() { release(); }
    void release()
    {
        // The name is cleared at the end of the first release, which makes the destructor's call
        // after an explicit release do nothing.
        if (connection.isEmpty())
            return;
        {
            // The inner block destroys db and the query before removeDatabase, which requires that
            // no object still uses the connection. The false keeps the lookup from opening a
            // connection that failed to open earlier.
            QSqlDatabase db = QSqlDatabase::database(connection, false);
            QSqlQuery q(db);
            q.exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        connection.clear();
    }
    QString connection;
    // Tells whether the lock was obtained. It is not reset by release(), so it does not say
    // whether the table is locked now.
    bool held = false;
};

} // namespace

// The database lives for the whole class, while directory, bus and kernel are built anew for each
// test. Commands go out through client, and whatever comes back gathers in bus->actions, where
// tests pick it out by user id. Qt Test runs the slots in the order declared. Since the bus is new
// each time, two tests may use the same id, as 81 is used twice; within one test, each id must
// keep its meaning.
class TestReckonServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void everyCommandIsPlaced();
    void about();
    void resultAndProgress();
    void killWhileWaitingOnLock();
    void queueAndCancelWaiting();
    void largeAnswers();
    void quitSignal();
    void rowsTheArchiveStored();
    void program();
    void fuelThroughTheServer();

private:
    QList<RigAction> actionsOf(int id, const QByteArray& command = QByteArray()) const;
    bool waitAction(int id, const QByteArray& command, int count = 1, int ms = 20000);
    // Sends to the in-process server of the current test. A test that talks to another server name
    // has to call SetCommand on its own peer.
    void command(const QByteArray& name, const QByteArray& data, int id) { client->SetCommand(serverName, name, data, id); }
    int waitingOnLock();

    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<BusRig> bus;
    std::unique_ptr<TkernelReport> kernel;
    // Obtained from bus->addPeer and not deleted here; init() replaces it together with the bus.
    TConnector* client = nullptr;
    QString serverName;
    int car = 0;
};

void TestReckonServer::initTestCase()
{
    // Set before the database and the kernel are created, so that local time in this process is
    // UTC from the start.
    qputenv("TZ", "UTC");
    tdb = std::make_unique<TestDatabase>();
    if (!tdb->isOpen())
        return;
    // Without a database this point is not reached and car stays 0; init() meets REQUIRE_TEST_DB
    // before a test could use it.
    car = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QVERIFY(fillRows(*tdb, car, 50));
    // The users of these tests may see every object.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\") "
                                     "SELECT 1, u, o, 201 FROM generate_series(1, 100) u, generate_series(1, 50) o")));
}

void TestReckonServer::cleanupTestCase()
{
    tdb.reset();
}

void TestReckonServer::init()
{
    REQUIRE_TEST_DB(*tdb);
    // The limit is shared by the whole process and largeAnswers() lowers it to 1000000. Restoring
    // it here rather than at the end of that test also covers the case where that test fails
    // halfway.
    Report::setAnswerLimit(Report::MaxAnswerBytes);
    dir = std::make_unique<QTemporaryDir>();
    bus = std::make_unique<BusRig>(QStringLiteral("reckon"));
    serverName = bus->name(QStringLiteral("Report_Server1"));
    const QString ini = dir->filePath(QStringLiteral("ReckonServer.ini"));
    bus->writeIni(ini, QStringLiteral("Report_Server1"), QString(), {{QStringLiteral("Main/MaxRunningReports"), 8}});
    {
        // The block ends the life of the QSettings object, whose destructor writes the file,
        // before LoadSettings reads it.
        QSettings s(ini, QSettings::IniFormat);
        tdb->writeBaseKeys(s);
    }
    kernel = std::make_unique<TkernelReport>();
    // The kernel runs inside the test process here, so a quit command must not end that process;
    // quitSignal() watches the signal instead.
    kernel->setExitOnQuit(false);
    QVERIFY(kernel->LoadSettings(ini));
    // The server has to be on the bus before the client is linked to it. Commands are sent only
    // after both waits, so a test does not begin on a half-built link.
    QTRY_VERIFY_WITH_TIMEOUT(BusRig::linkUp(bus->admin, serverName), 20000);
    client = bus->addPeer(QStringLiteral("Client"), {serverName});
    QVERIFY(BusRig::waitLinked(client, serverName, 20000));
}

void TestReckonServer::cleanup()
{
    // Taken down in reverse order of creation: the kernel while its bus still exists, then the
    // bus, and last the directory with the ini file.
    kernel.reset();
    bus.reset();
    dir.reset();
}

QList<RigAction> TestReckonServer::actionsOf(int id, const QByteArray& cmd) const
{
    // Returns copies, so a result stays valid while the event loop adds further actions. An empty
    // cmd matches every command of that user.
    QList<RigAction> out;
    for (const RigAction& a : bus->actions)
        if (a.id == id && (cmd.isEmpty() || a.command == cmd))
            out << a;
    return out;
}

bool TestReckonServer::waitAction(int id, const QByteArray& cmd, int count, int ms)
{
    QElapsedTimer t;
    t.start();
    // qWait runs the event loop, without which nothing would be delivered here. The loop ends as
    // soon as count actions are there, so success means at least count. A test that needs an exact
    // number waits a little longer and compares the size itself.
    while (actionsOf(id, cmd).size() < count && t.elapsed() < TestTime::deadline(ms))
        QTest::qWait(5);
    return actionsOf(id, cmd).size() >= count;
}

int TestReckonServer::waitingOnLock()
{
    // Counts the sessions of this database that PostgreSQL reports as waiting for a lock. The
    // session holding the lock is not waiting and is not counted.
    return tdb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = current_database()")).toInt();
}

void TestReckonServer::about()
{
    command("About", QByteArray(), 17);
    QVERIFY(waitAction(17, "About"));
    const RigAction a = actionsOf(17, "About").first();
    QVERIFY(a.data.isEmpty());
    // The text is compared with the kernel's own for zero jobs; the next check pins its last line,
    // so a change in aboutText itself is noticed too.
    QCOMPARE(a.second, TkernelReport::aboutText(0).toUtf8());
    QVERIFY(a.second.endsWith(QString::fromUtf8("Количество запущенных отчетов: 0.\n").toUtf8()));
    // No job for the id: one answer, qint32 0.
    command("KillReport", QByteArray(), 18);
    QVERIFY(waitAction(18, "KillReport"));
    // Gives a second, unwanted answer time to arrive before the count is compared with 1.
    QTest::qWait(100);
    QCOMPARE(actionsOf(18).size(), 1);
    QCOMPARE(actionsOf(18).first().data.toHex(), QByteArray("00000000"));
    // The property list of report 30.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"ExampleObjProps\" (\"Name\", \"Description\", \"Type\") VALUES "
                                     "('model', 'Model', 10), ('ex1', 'x', 10), ('pic', 'p', 67)")));
    command("SettingsDialogReport30", QByteArray(), 19);
    QVERIFY(waitAction(19, "SettingsDialogReport30"));
    // The stream keeps its own shared copy of the bytes, so the temporary list may go. The version
    // must match the writer's, or the strings could be read differently.
    QDataStream in(actionsOf(19).first().data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0, pid = 0, type = 0;
    QString name, desc;
    in >> n >> pid >> name >> desc >> type;
    QCOMPARE(n, 1);
    QCOMPARE(name, QStringLiteral("model"));
    QVERIFY(in.atEnd());
}

void TestReckonServer::resultAndProgress()
{
    command("Report_2", mileageRequest(car), 21);
    command("Report_13", parkingRequest(car, D0, D0 + 86400), 22);
    QVERIFY(waitAction(21, "Report_2"));
    QVERIFY(waitAction(22, "Report_13"));
    // Checked without waiting: progress has to be there by the time the result is.
    QVERIFY(!actionsOf(21, "Progress").isEmpty());
    // Progress frames only on change: never two equal frames in a row.
    const QList<RigAction> p = actionsOf(21, "Progress");
    for (int i = 1; i < p.size(); ++i)
        QVERIFY(p[i].data != p[i - 1].data);
    QCOMPARE(actionsOf(21, "Report_2").first().second, QByteArray("Report_2"));
    // The answer can arrive before the kernel has dropped the job, so the count is polled rather
    // than read once.
    QTRY_COMPARE(kernel->liveJobs(), 0);
}

void TestReckonServer::killWhileWaitingOnLock()
{
    ArchiveLock lock(*tdb, QStringLiteral("locker"));
    QVERIFY(lock.held);
    // Two jobs for user 31 and one for user 32. With eight allowed to run, all three start and
    // block on the table, so one kill must end two jobs and spare the third.
    command("Report_13", parkingRequest(car, D0, D0 + 86400), 31);
    command("Report_13", parkingRequest(car, D0, D0 + 86400), 31);
    command("Report_2", mileageRequest(car), 32);
    // Counted from the server's sessions, which another statement of a job may join for a moment:
    // a bound, not an exact figure that the retry macro reads more than once.
    QTRY_VERIFY_WITH_TIMEOUT(waitingOnLock() >= 3, 20000);
    command("About", QByteArray(), 33);
    QVERIFY(waitAction(33, "About"));
    QVERIFY(actionsOf(33).first().second.endsWith(QByteArray("3.\n")));

    command("KillReport", QByteArray(), 31);
    // The kernel's answer and one from each cancelled job, while the lock is still held.
    QVERIFY(waitAction(31, "KillReport", 3, 60000));
    // At most the session of user 32 may still wait; the cancelled statements have to leave the
    // lock queue on the server side as well.
    QTRY_VERIFY_WITH_TIMEOUT(waitingOnLock() <= 1, 60000);
    lock.release();
    // The other user's job runs on.
    QVERIFY(waitAction(32, "Report_2"));
    // With the lock gone, a job that was not really cancelled would now finish. The pause lets
    // such a late result or a fourth KillReport show up.
    QTest::qWait(200);
    QVERIFY(actionsOf(31, "Report_13").isEmpty());
    QCOMPARE(actionsOf(31, "KillReport").size(), 3);
    for (const RigAction& a : actionsOf(31, "KillReport"))
        QCOMPARE(a.data.toHex(), QByteArray("00000000"));
    QTRY_COMPARE(kernel->liveJobs(), 0);
}

void TestReckonServer::queueAndCancelWaiting()
{
    // With one slot, the job of user 41 holds it while blocked on the lock, and 42 and 43 must
    // wait in the queue.
    kernel->setMaxRunningReports(1);
    ArchiveLock lock(*tdb, QStringLiteral("locker2"));
    QVERIFY(lock.held);
    command("Report_2", mileageRequest(car), 41);
    command("Report_2", mileageRequest(car), 42);
    command("Report_2", mileageRequest(car), 43);
    QTRY_VERIFY_WITH_TIMEOUT(waitingOnLock() >= 1, 20000);
    // liveJobs counts running and queued jobs together, so 3 live and 1 running means 2 are
    // queued.
    QCOMPARE(kernel->liveJobs(), 3);
    QCOMPARE(kernel->runningJobs(), 1);
    command("KillReport", QByteArray(), 42);
    // One answer from the kernel and one for the queued job. That job never started, so it may
    // send neither a result nor progress, which is checked below.
    QVERIFY(waitAction(42, "KillReport", 2, 5000));
    QCOMPARE(kernel->liveJobs(), 2);
    lock.release();
    QVERIFY(waitAction(41, "Report_2"));
    QVERIFY(waitAction(43, "Report_2"));
    QVERIFY(actionsOf(42, "Report_2").isEmpty());
    QVERIFY(actionsOf(42, "Progress").isEmpty());
    // Jobs ran one after the other, in order.
    int first41 = -1, first43 = -1;
    for (int i = 0; i < bus->actions.size(); ++i) {
        if (bus->actions[i].id == 41 && bus->actions[i].command == "Report_2")
            first41 = i;
        // Takes the first action of any command for user 43, so even its progress must come after
        // the result of 41. With that result at index 6, the earliest action of 43 may be at 7.
        if (bus->actions[i].id == 43 && first43 < 0)
            first43 = i;
    }
    QVERIFY(first41 >= 0 && first43 > first41);
}

void TestReckonServer::largeAnswers()
{
    const int big = TestBuild::addObject(tdb->db(), QStringLiteral("big"), QString(), {13});
    const int rows = 1080000; // about 40 MB of segments
    QVERIFY(fillRows(*tdb, big, rows));
    // The last row is at D0 + 10 * rows, so the period reaches 20 s beyond it and takes in every
    // row.
    const int to = D0 + 10 * rows + 20;
    command("Report_13", parkingRequest(big, D0, to), 51);
    QVERIFY(waitAction(51, "Report_13", 1, 120000));
    const QByteArray data = actionsOf(51, "Report_13").first().data;
    // 1080000 segments of 37 bytes are 39960000 bytes, plus a few for the object list and the
    // counts.
    QVERIFY2(data.size() > 39000000 && data.size() < 50000000, qPrintable(QString::number(data.size())));
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> objects;
    QList<Segment> segs;
    in >> objects >> segs;
    QVERIFY(in.atEnd());
    // The rows form only rows - 1 neighbouring pairs, so the expected count holds one segment more
    // than the stops between them.
    QCOMPARE(segs.size(), rows);

    // Clears the object so that the smaller fill can start again at the same times.
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM archive.master_table WHERE id_object = ?"), {big}));

    // Over the limit: the job ends as a cancelled one, link and server live on.
    QVERIFY(fillRows(*tdb, big, 30000));
    // 30000 rows give about 30000 * 37 = 1110000 bytes, just over this limit. The limit takes
    // effect because the server shares the process.
    Report::setAnswerLimit(1000000);
    command("Report_13", parkingRequest(big, D0, D0 + 10 * 30000 + 20), 52);
    // Nobody sent KillReport for this user; it is how the client learns that the job ended without
    // a result.
    QVERIFY(waitAction(52, "KillReport", 1, 120000));
    QVERIFY(actionsOf(52, "Report_13").isEmpty());
    command("About", QByteArray(), 53);
    QVERIFY(waitAction(53, "About"));
    QVERIFY(BusRig::linkUp(client, serverName));
}

void TestReckonServer::quitSignal()
{
    QSignalSpy spy(kernel.get(), &TkernelReport::quitRequested);
    command("QuitSignal", QByteArray(), 5);
    // Works as a marker: sent after QuitSignal over the same link, its answer shows that the
    // earlier command has been handled. Only then does a count of 0 mean that a quit from user 5
    // is ignored; the one with id -1 must be obeyed.
    command("About", QByteArray(), 61);
    QVERIFY(waitAction(61, "About"));
    QCOMPARE(spy.count(), 0);
    command("QuitSignal", QByteArray(), -1);
    QVERIFY(spy.wait(5000));
}

void TestReckonServer::rowsTheArchiveStored()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("archived"), QString(), {13});
    ArchiveRig archive(QStringLiteral("reckonarch"));
    QVERIFY(archive.start(*tdb));
    int y = 500000000;
    for (int k = 0; k < 40; ++k) {
        MobData m;
        m.id = id;
        m.time_unix = D0 + 7200 + 10 * k;
        m.sens_1 = 300000000;
        if (k < 20)
            y += 5000;
        m.sens_2 = y;
        m.sens_3 = k < 20 ? 20 : 0;
        m.sensors.append(Sensor(255, 13, 1.0f, 0));
        RecordMessage msg;
        msg.record = m;
        msg.kind = 'r';
        archive.send(msg);
    }
    // The archive stores the messages on its own time; a report asked for earlier could see only
    // part of the 40 rows.
    QTRY_COMPARE_WITH_TIMEOUT(countRows(*tdb, QStringLiteral("WHERE id_object = ?"), {id}), qint64(40), 20000);
    command("Report_13", parkingRequest(id, D0, D0 + 86400), 81);
    QVERIFY(waitAction(81, "Report_13"));
    QDataStream in(actionsOf(81, "Report_13").first().data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> objects;
    QList<Segment> segs;
    in >> objects >> segs;
    QVERIFY(in.atEnd());
    // By hand: rows every 10 s from t0 = D0 + 7200, north by 0.0005 degree (6378.14 km * 0.0005
    // * pi / 180 = 0.05565977 km) at rows 0-19 at 20 km/h, standing from row 20. A gap from the
    // day's begin to t0; motion from row 1 to row 19, each of one step times the wheelspin 1.05;
    // motion of 0 to row 20 (the previous speed was 20); stops of 10 s from row 21 to row 39.
    const double moved = 6378.14 * 0.0005 * M_PI / 180 * 1.05;
    const int t0 = D0 + 7200;
    // The leading number is the segment kind: 2 for the gap, 1 for motion, 0 for a stop. In all 1
    // + 20 + 19 = 40 entries are expected, and none for the time after the last row.
    QStringList got, expected{QStringLiteral("2 %1-%2 0").arg(D0).arg(t0)};
    for (int k = 1; k <= 20; ++k)
        expected << QStringLiteral("1 %1-%2 %3").arg(t0 + 10 * (k - 1)).arg(t0 + 10 * k).arg(k < 20 ? moved : 0.0, 0, 'f', 6);
    for (int k = 21; k < 40; ++k)
        expected << QStringLiteral("0 %1-%2 0").arg(t0 + 10 * (k - 1)).arg(t0 + 10 * k);
    for (const Segment& seg : segs)
        got << QStringLiteral("%1 %2-%3 %4").arg(int(seg.kind)).arg(seg.begin).arg(seg.end).arg(seg.value, 0, 'f', seg.kind == 1 ? 6 : 0);
    QCOMPARE(got, expected);
}

void TestReckonServer::program()
{
    // The in-process server goes away first; the rest of the test talks to a separate process
    // under another name.
    kernel.reset();
    const QString ini = dir->filePath(QStringLiteral("Program.ini"));
    const QString name = bus->name(QStringLiteral("Report_Server2"));
    // No MaxRunningReports is given here, unlike in init(), so the value found further down can
    // only come from the program.
    bus->writeIni(ini, QStringLiteral("Report_Server2"), QString());
    {
        QSettings s(ini, QSettings::IniFormat);
        tdb->writeBaseKeys(s);
    }
    TestProcess proc;
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    proc.start(QStringLiteral(TESSIL_BIN_DIR "/ReckonServer"), {QStringLiteral("-settings"), ini});
    QVERIFY(proc.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(BusRig::linkUp(bus->admin, name), 20000);
    TConnector* sender = bus->addPeer(QStringLiteral("Sender"), {name});
    QVERIFY(BusRig::waitLinked(sender, name, 20000));
    sender->SetCommand(name, QByteArrayLiteral("Report_2"), mileageRequest(car), 71);
    QVERIFY(waitAction(71, "Report_2"));
    QList<int> objects;
    QList<MileageBlock> blocks;
    QVERIFY(readMileage(actionsOf(71, "Report_2").first().data, objects, blocks));
    QCOMPARE(objects, QList<int>{car});
    QVERIFY(blocks[0].lists[4][0] > 0); // parked
    // The missing "Main" keys were written into its ini.
    QSettings s(ini, QSettings::IniFormat);
    // A missing key would read as 0 and fail. The file is read after a report was answered, when
    // the program has finished loading its settings.
    QCOMPARE(s.value(QStringLiteral("Main/MaxRunningReports")).toInt(), 8);
    sender->SetCommand(name, QByteArrayLiteral("QuitSignal"), QByteArray(), -1);
    QVERIFY(proc.waitForFinished(10000));
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), 0);
}

// Reports 2, 9 and 20 through the server over the bus on one curve of the fuel grid: records
// every 10 s standing, an hour at 200 L, 40 L taken 3600-3780 s, 30 s at 160 L, the tracker
// silent three hours (from 3810 s), refuelled to 260 L by its first record after (14700 s), an
// hour at 260 L. A theft of 40 L and a filling of 100 L across the silence; used 200 + 100 -
// 260 = 40 L in each report.
void TestReckonServer::fuelThroughTheServer()
{
    const int truck = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13, 145, 150});
    // Gives the users access to this object whatever its id is, since the rows from initTestCase()
    // end at object 50.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\") "
                                     "SELECT 1, u, %1, 201 FROM generate_series(1, 100) u")
                          .arg(truck)));
    // The level falls evenly during the theft: at t = 3690 it is 200 - 90 * 40 / 180 = 180.
    // Writing 180.0 avoids integer division, which would turn the fall into steps of whole litres.
    // The final WHERE cuts out the silence between 3810 and 14700.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, sens_2, sens_3, sens_4, "
                                     "sens_13, sens_145, sens_150, status_150) "
                                     "SELECT %1 + t, 'r', %2, 300000000, 500000000, 0, 0, 1, 0, "
                                     "CASE WHEN t <= 3600 THEN 200 WHEN t <= 3780 THEN 200 - (t - 3600) * 40 / 180.0 "
                                     "WHEN t <= 3810 THEN 160 ELSE 260 END, 0 "
                                     "FROM generate_series(0, 18300, 10) t WHERE t <= 3810 OR t >= 14700")
                          .arg(D0)
                          .arg(truck)));
    // The plain request ends after the two numbers. Report_9 below takes one flag more, and
    // mileageRequest() three.
    const QByteArray day = request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(D0 + 86400) << QList<int>{truck} << QList<int>{D0} << QList<int>{D0 + 86400} << qint32(5) << qint32(5);
    });
    command("Report_2", mileageRequest(truck), 81);
    command("Report_9", request11([&](QDataStream& o) {
                o << qint32(D0) << qint32(D0 + 86400) << QList<int>{truck} << QList<int>{D0} << QList<int>{D0 + 86400} << qint32(5)
                  << qint32(5) << false; // without addresses
            }),
            82);
    command("Report_20", day, 83);
    QVERIFY(waitAction(81, "Report_2"));
    QVERIFY(waitAction(82, "Report_9"));
    QVERIFY(waitAction(83, "Report_20"));
    QList<int> objects;
    QList<MileageBlock> blocks;
    QVERIFY(readMileage(actionsOf(81, "Report_2").first().data, objects, blocks));
    // Rounded to two decimals because the levels are computed in floating point. value(0) yields 0
    // for an empty list, so a missing figure fails the comparison instead of reading out of range.
    QCOMPARE(std::round(blocks[0].lists[9].value(0) * 100) / 100, 40.0);  // used
    QCOMPARE(std::round(blocks[0].lists[10].value(0) * 100) / 100, 100.0); // fillings
    QCOMPARE(std::round(blocks[0].lists[11].value(0) * 100) / 100, 40.0);  // discharges
    {
        QDataStream in(actionsOf(82, "Report_9").first().data);
        in.setVersion(QDataStream::Qt_4_5);
        bool show = true;
        QVector<double> times, levels, states, eventTimes, durations, volumes, kinds, eventLevels;
        QVector<qint64> xs, ys;
        in >> objects >> show >> times >> xs >> ys >> levels >> states >> eventTimes >> durations >> volumes >> kinds >> eventLevels;
        QVERIFY(in.status() == QDataStream::Ok);
        // The filling is dated at the last record before the silence and lasts until the first one
        // after it, 14700 - 3810 = 10890 s. Kind 0 is the theft and kind 1 the filling, in the
        // same order as the volumes 40 and 100.
        QCOMPARE(eventTimes, (QVector<double>{D0 + 3600., D0 + 3810.}));
        QCOMPARE(kinds, (QVector<double>{0, 1}));
        QCOMPARE(durations, (QVector<double>{180, 14700 - 3810}));
        QVector<double> rounded;
        for (double v : volumes)
            rounded << std::round(v * 100) / 100;
        QCOMPARE(rounded, (QVector<double>{40, 100}));
    }
    QDataStream in(actionsOf(83, "Report_20").first().data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 object = 0;
    double v[10];
    in >> objects >> object;
    for (double& x : v)
        in >> x;
    // Shows that all ten doubles were really present; a read past the end would have changed the
    // status.
    QVERIFY(in.status() == QDataStream::Ok);
    QCOMPARE(std::round(v[9] * 100) / 100, 40.0);
}

// Every name the dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void TestReckonServer::everyCommandIsPlaced()
{
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/ReckonServer/tkernelreport.cpp"));
    // An empty list would pass the next check without proving anything, so a minimum number of
    // names found in the source is required first.
    QVERIFY(taken.size() >= 4);
    QCOMPARE(WriterGuards::placementProblem(taken, TkernelReport::writingCommands(), TkernelReport::readingCommands()), QString());
}

QTEST_MAIN(TestReckonServer)
#include "tst_reckonserver.moc"
