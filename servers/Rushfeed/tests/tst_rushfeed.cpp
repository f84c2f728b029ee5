// The route data builder on small row tables in the test database, answers read with the
// player's layout; the server's tasks on a small pool (queued requests, "KillReport" reaching
// queued and running ones, raced against tasks that finish); the report intervals under a fixed
// time zone across daylight-saving changes.

#include "servers/Rushfeed/runreport.h"
#include "servers/Rushfeed/tkernelrushfeedserver.h"
#include "servers/Rushfeed/tests/routesreader.h"

#include "servers/Profilekeep/tests/capturingkernel.h"
#include "servers/ReckonServer/tests/reportrig.h"
#include "testsupport/writerguards.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <ctime>

namespace {

typedef Capturing<TKernelRushfeedServer> Kernel;

constexpr int T0 = 1700000000;

QByteArray routesRequest(const QList<int>& objects, int from, int to)
{
    return request11([&](QDataStream& o) { o << objects << qint32(from) << qint32(to) << qint32(300); });
}

ArchiveRow oneRow(int time)
{
    ArchiveRow a;
    a.time = time;
    a.x = 1;
    a.y = 2;
    return a;
}

qint64 local(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm")).toSecsSinceEpoch();
}

// Runs one task on the calling thread; its answer, or "stopped" when it sent the stop result.
QByteArray runTask(const TestDatabase& tdb, const QList<int>& objects, int from, int to, int user, bool* stopped = nullptr)
{
    auto* task = new RunReport(unsigned(from), unsigned(to), objects, tdb.db(), user);
    task->setAutoDelete(false);
    QByteArray answer;
    bool stop = false;
    int emitted = 0;
    QObject::connect(task, &RunReport::SendDataSignal, [&](bool s, QByteArray d, int id) {
        stop = s;
        answer = d;
        ++emitted;
        QCOMPARE(id, user);
    });
    task->run();
    delete task;
    if (stopped)
        *stopped = stop;
    return emitted == 1 ? answer : QByteArray("emitted ") + QByteArray::number(emitted);
}

} // namespace

class TestRushfeed : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void everyCommandIsPlaced();
    void dateList_data();
    void dateList();
    void routes();
    void routeEventsOfRules();
    void serverLinesNotByARight();
    void routesSpeedAndShips();
    void routesFixFromRecords();
    void routesRights_data();
    void routesRights();
    void emptyRequest();
    void answerOverLimit();
    void killReachesRunningAndQueued();
    void killRacesFinishingTasks();
    void aboutAndQuit();

private:
    std::unique_ptr<TestDatabase> tdb;
    QTemporaryDir dir;
    std::unique_ptr<Kernel> kernel;
};

void TestRushfeed::initTestCase()
{
    // Daylight-saving changes on 2015-03-29 and 2015-10-25.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    tdb = std::make_unique<TestDatabase>();
    REQUIRE_TEST_DB(*tdb);
    const QString ini = dir.filePath(QStringLiteral("Rushfeed.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        tdb->writeBaseKeys(s);
        s.sync();
    }
    kernel = std::make_unique<Kernel>();
    QCOMPARE(kernel->LoadSettings(ini), 1);
    // A small pool, so that requests wait in its queue.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

void TestRushfeed::init()
{
    REQUIRE_TEST_DB(*tdb);
    RunReport::setAnswerLimit(RunReport::MaxAnswerBytes);
    kernel->sent.clear();
    kernel->quits.clear();
}

void TestRushfeed::cleanupTestCase()
{
    kernel.reset();
    tdb.reset();
}

void TestRushfeed::dateList_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QStringList>("ends");
    QTest::newRow("three days") << "2015-06-01 10:00" << "2015-06-03 08:00" << "2020-01-01 00:00"
                                << QStringList{"2015-06-01 10:00", "2015-06-02 00:00", "2015-06-03 00:00"}
                                << QStringList{"2015-06-02 00:00", "2015-06-03 00:00", "2015-06-03 08:00"};
    QTest::newRow("ends at midnight") << "2015-06-01 10:00" << "2015-06-03 00:00" << "2020-01-01 00:00"
                                      << QStringList{"2015-06-01 10:00", "2015-06-02 00:00"}
                                      << QStringList{"2015-06-02 00:00", "2015-06-03 00:00"};
    QTest::newRow("short, over midnight") << "2015-06-01 20:00" << "2015-06-02 04:00" << "2020-01-01 00:00"
                                          << QStringList{"2015-06-01 20:00", "2015-06-02 00:00"}
                                          << QStringList{"2015-06-02 00:00", "2015-06-02 04:00"};
    QTest::newRow("inside one day") << "2015-06-01 10:00" << "2015-06-01 12:00" << "2020-01-01 00:00"
                                    << QStringList{"2015-06-01 10:00"} << QStringList{"2015-06-01 12:00"};
    QTest::newRow("end in the future") << "2015-06-01 10:00" << "2015-06-05 00:00" << "2015-06-02 12:00"
                                       << QStringList{"2015-06-01 10:00", "2015-06-02 00:00"}
                                       << QStringList{"2015-06-02 00:00", "2015-06-02 12:00"};
    // Whole days of 86400 s from the first local midnight: after the spring change the
    // boundaries fall at 01:00 local time, after the autumn change at 23:00.
    QTest::newRow("spring change") << "2015-03-28 10:00" << "2015-03-31 08:00" << "2020-01-01 00:00"
                                   << QStringList{"2015-03-28 10:00", "2015-03-29 00:00", "2015-03-30 01:00", "2015-03-31 01:00"}
                                   << QStringList{"2015-03-29 00:00", "2015-03-30 01:00", "2015-03-31 01:00", "2015-03-31 08:00"};
    QTest::newRow("autumn change") << "2015-10-24 10:00" << "2015-10-26 08:00" << "2020-01-01 00:00"
                                   << QStringList{"2015-10-24 10:00", "2015-10-25 00:00", "2015-10-25 23:00"}
                                   << QStringList{"2015-10-25 00:00", "2015-10-25 23:00", "2015-10-26 08:00"};
}

void TestRushfeed::dateList()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, now);
    QFETCH(QStringList, starts);
    QFETCH(QStringList, ends);
    const DateList d = RunReport::getDateList(unsigned(local(from)), unsigned(local(to)), 86400, local(now));
    auto texts = [](const QList<int>& l) {
        QStringList out;
        for (int t : l)
            out << QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        return out;
    };
    QCOMPARE(texts(d.starts), starts);
    QCOMPARE(texts(d.ends), ends);
}

void TestRushfeed::routes()
{
    // A car with satellites and an engine sensor: rows every 10 s moving north at 20 km/h, two of
    // them in one second; one without rows; log lines around the period.
    const int car = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13, 145});
    const int idle = TestBuild::addObject(tdb->db(), QStringLiteral("idle"), QString(), {13});
    QVERIFY(TestBuild::addProperty(tdb->db(), car, {QStringLiteral("time_connect"), "5", 10, QString(), QStringLiteral("t")}) > 0);
    QList<ArchiveRow> rows;
    for (int k = 0; k < 4; ++k) {
        ArchiveRow r;
        r.time = T0 + 10 * qMin(k, 2);
        r.x = 300000000;
        r.y = 500000000 + 600 * k;
        r.speed = 20;
        r.extra = {{QStringLiteral("sens_13"), 1}, {QStringLiteral("sens_145"), 1}, {QStringLiteral("status_145"), 3}};
        rows << r;
    }
    ArchiveRow late = rows.last();
    late.time = T0 + 100; // at the period's end: left out
    rows << late;
    QVERIFY(insertRows(*tdb, car, rows));
    for (const auto& l : QList<QPair<int, QString>>{{T0, "at the start"}, {T0 + 5, "inside"}, {T0 + 6, ""}, {T0 + 100, "at the end"}})
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                                         "VALUES (?, ?, 0, 4, ?)"),
                          {l.first, car, l.second}));

    Routes r;
    QVERIFY(r.read(runTask(*tdb, {car, idle}, T0, T0 + 100, 0)));
    QCOMPARE(r.sensorTypes.value(car), (QList<short>{13, 145}));
    QCOMPARE(r.sensorTypes.value(idle), (QList<short>{13}));
    QCOMPARE(r.sensorTypes.size(), 2);
    // Only the object with rows has the further items.
    for (const QList<int>& keys : {r.samples.keys(), r.mileage.keys(), r.events.keys(), r.time145.keys(), r.time143.keys(),
                                   r.workStart.keys(), r.workEnd.keys(), r.mileageNo145.keys()})
        QCOMPARE(keys, QList<int>{car});
    // One sample set per second, the later row of a second kept.
    const auto& s = r.samples.value(car);
    QCOMPARE(s.keys(), (QList<unsigned>{T0, T0 + 10, T0 + 20}));
    const QMap<int, New_Sens>& last = s.value(T0 + 20);
    QCOMPARE(last.keys(), (QList<int>{1, 2, 3, 4, 13, 145}));
    QCOMPARE(last.value(1).value, 300000000.0f);
    QCOMPARE(last.value(2).value, float(500000000 + 1800));
    QCOMPARE(last.value(3).value, 20.0f);
    QCOMPARE(last.value(13).value, 1.0f);
    QCOMPARE(last.value(145).status, 3);
    QCOMPARE(last.value(1).status, 0); // no status column for the base values: 0
    // Engine time with sensor 145 on: running seconds by row time.
    QHash<int, int> on{{T0, 0}, {T0 + 10, 10}, {T0 + 20, 20}};
    QCOMPARE(r.time145.value(car), on);
    QCOMPARE(r.time143.value(car), (QHash<int, int>{{T0, 0}, {T0 + 10, 0}, {T0 + 20, 0}}));
    // Running distance: keyed by row time, never falling, something covered.
    const QHash<int, double> m = r.mileage.value(car);
    QCOMPARE(m.size(), 3);
    QVERIFY(m.value(T0) <= m.value(T0 + 10) && m.value(T0 + 10) <= m.value(T0 + 20));
    QVERIFY(m.value(T0 + 20) > 0);
    QCOMPARE(r.mileageNo145.value(car).size(), 3);
    QCOMPARE(r.timeConnect, 5);
    QCOMPARE(r.workStart.value(car), T0);
    QCOMPARE(r.workEnd.value(car), T0 + 20);
    const QList<MessageProp> ev = r.events.value(car);
    QCOMPARE(ev.size(), 1);
    QCOMPARE(ev[0].time, T0 + 5);
    QCOMPARE(ev[0].text, QStringLiteral("inside"));
    QCOMPARE(ev[0].type, 4);
    // Listed twice: once in every item.
    Routes twice;
    QVERIFY(twice.read(runTask(*tdb, {car, car}, T0, T0 + 100, 0)));
    QCOMPARE(twice.samples.size(), 1);
    QCOMPARE(twice.time145.value(car), on);
}

// The track's messages: a route event's line (its rule's id negated in "Id_plugins") only for
// those who may read the rule's layer.
void TestRushfeed::routeEventsOfRules()
{
    const int car = TestBuild::addObject(tdb->db(), QStringLiteral("ruled"), QString(), {13});
    const int user = TestBuild::addUser(tdb->db(), QStringLiteral("rules"), QStringLiteral("r"));
    QVERIFY(car > 0 && user > 0);
    QVERIFY(TestBuild::addRight(tdb->db(), user, car, 201));
    QVERIFY(TestBuild::addRight(tdb->db(), user, 910, 201, 2));
    QList<ArchiveRow> rows;
    for (int k = 0; k < 2; ++k) {
        ArchiveRow r;
        r.time = T0 + 10 * k;
        r.x = 300000000;
        r.y = 500000000;
        rows << r;
    }
    QVERIFY(insertRows(*tdb, car, rows));
    for (const auto& l : QList<QPair<int, QString>>{{0, "engine on"}, {-910, "Patrol - Gate. Entry. {64}"}, {-911, "Secret - Depot. Entry. {64}"}})
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                                         "VALUES (?, ?, ?, 0, ?)"),
                          {T0 + 5 - l.first / 100, car, l.first, l.second}));
    Routes r;
    QVERIFY(r.read(runTask(*tdb, {car}, T0, T0 + 100, user)));
    QStringList texts;
    for (const MessageProp& m : r.events.value(car))
        texts << m.text;
    QCOMPARE(texts, (QStringList{QStringLiteral("engine on"), QStringLiteral("Patrol - Gate. Entry. {64}")}));
}

// Object 0 stands for the servers: its lines (theirs, every user's log-on with his address) are
// not a user's, whatever right he holds on it.
void TestRushfeed::serverLinesNotByARight()
{
    const int user = TestBuild::addUser(tdb->db(), QStringLiteral("servers"), QStringLiteral("s"));
    QVERIFY(user > 0);
    QVERIFY(TestBuild::addRight(tdb->db(), user, 0, 201));
    QVERIFY(insertRows(*tdb, 0, {oneRow(T0)}));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                                     "VALUES (?, 0, 0, 0, 'User ''boss'' (IP: 10.0.0.7:5100) logged on to the system')"),
                      {T0 + 5}));
    Routes r;
    QVERIFY(r.read(runTask(*tdb, {0}, T0, T0 + 100, user)));
    QCOMPARE(r.events.value(0).size(), 0);
    QVERIFY(!r.samples.contains(0));
}

void TestRushfeed::routesSpeedAndShips()
{
    // Sensor 6 turns a standing row's speed into 0.2 for its own object only; a ship sensor makes
    // the work test the shaft revolutions, a plain object after it is a vehicle again.
    const int six = TestBuild::addObject(tdb->db(), QStringLiteral("six"), QString(), {13, 6});
    const int ship = TestBuild::addObject(tdb->db(), QStringLiteral("ship"), QString(), {13, 164});
    const int plain = TestBuild::addObject(tdb->db(), QStringLiteral("plain"), QString(), {13});
    for (int id : {six, ship, plain}) {
        QList<ArchiveRow> rows;
        for (int k = 0; k < 3; ++k) {
            ArchiveRow a;
            a.time = T0 + 10 * k;
            a.x = 300000000;
            a.y = 500000000;
            a.speed = k == 0 ? 0 : 15;
            a.extra = {{QStringLiteral("sens_13"), 1}, {QStringLiteral("sens_6"), 1}, {QStringLiteral("sens_164"), k == 2 ? 60 : 0}};
            rows << a;
        }
        QVERIFY(insertRows(*tdb, id, rows));
    }
    Routes r;
    QVERIFY(r.read(runTask(*tdb, {six, ship, plain}, T0, T0 + 100, 0)));
    QCOMPARE(r.samples.value(six).value(T0).value(3).value, 0.2f);
    QCOMPARE(r.samples.value(six).value(T0 + 10).value(3).value, 15.0f);
    QCOMPARE(r.samples.value(plain).value(T0).value(3).value, 0.0f);
    QCOMPARE(r.samples.value(plain).value(T0).contains(6), false);
    // Work: a vehicle from its first moving row (standing with sensor 6 on counts as moving), the
    // ship from its first row over 50 revolutions.
    QCOMPARE(r.workStart.value(six), T0);
    QCOMPARE(r.workStart.value(plain), T0 + 10);
    QCOMPARE(r.workStart.value(ship), T0 + 20);
    QVERIFY(!r.mileageNo145.contains(ship));
}

void TestRushfeed::routesFixFromRecords()
{
    // No satellite sensor in the catalogue, but the records carry sensor 13 = 1: they have a fix.
    // Three rows 10 s apart, 0.001 degree north each at 40 km/h on the meridian 30 E: each step
    // is 6378.14 km * pi / 180 * 0.001 = 0.111320 km, stretched by the default wheel spin 1.05:
    // 2 * 0.111320 * 1.05 = 0.233772 km at the last row.
    const int bare = TestBuild::addObject(tdb->db(), QStringLiteral("bare"), QString(), {});
    QList<ArchiveRow> rows;
    for (int k = 0; k < 3; ++k) {
        ArchiveRow a;
        a.time = T0 + 10 * k;
        a.x = 300000000;
        a.y = 500000000 + 10000 * k;
        a.speed = 40;
        a.extra = {{QStringLiteral("sens_13"), 1}};
        rows << a;
    }
    QVERIFY(insertRows(*tdb, bare, rows));
    Routes r;
    QVERIFY(r.read(runTask(*tdb, {bare}, T0, T0 + 100, 0)));
    QCOMPARE(r.sensorTypes.value(bare), QList<short>());
    const QHash<int, double> m = r.mileage.value(bare);
    QVERIFY2(qAbs(m.value(T0 + 20) - 0.233772) < 0.001, qPrintable(QString::number(m.value(T0 + 20), 'f', 6)));
}

void TestRushfeed::routesRights_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("served");
    QTest::newRow("server") << 0 << 0 << true;
    QTest::newRow("supervisor") << -1 << 0 << true;
    QTest::newRow("viewer") << 21 << 201 << true;
    QTest::newRow("other right") << 22 << 202 << false;
    QTest::newRow("none") << 23 << 0 << false;
}

void TestRushfeed::routesRights()
{
    QFETCH(int, user);
    QFETCH(int, right);
    QFETCH(bool, served);
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QVERIFY(insertRows(*tdb, id, {oneRow(T0)}));
    if (right)
        QVERIFY(TestBuild::addRight(tdb->db(), user, id, right, 1));
    Routes r;
    QVERIFY(r.read(runTask(*tdb, {id}, T0, T0 + 100, user)));
    QCOMPARE(r.sensorTypes.keys(), QList<int>{id});
    QCOMPARE(r.sensorTypes.value(id), served ? QList<short>{13} : QList<short>{});
    QCOMPARE(r.samples.contains(id), served);
    QCOMPARE(r.events.contains(id), served);
}

void TestRushfeed::emptyRequest()
{
    const QByteArray a = runTask(*tdb, {}, T0, T0 + 100, 0);
    Routes r;
    QVERIFY(r.read(a));
    QVERIFY(r.sensorTypes.isEmpty() && r.samples.isEmpty() && r.workEnd.isEmpty());
    QCOMPARE(r.timeConnect, 2);
    QCOMPARE(a, RunReport::emptyAnswer());
    QCOMPARE(a.size(), 9 * 4 + 4);
}

void TestRushfeed::answerOverLimit()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    const int small = TestBuild::addObject(tdb->db(), QStringLiteral("bike"), QString(), {13});
    QList<ArchiveRow> rows;
    for (int k = 0; k < 50; ++k)
        rows << oneRow(T0 + k);
    QVERIFY(insertRows(*tdb, id, rows));
    QVERIFY(insertRows(*tdb, small, {oneRow(T0 + 7)}));
    // Just enough for the answer, and one byte less.
    RunReport::setAnswerLimit(RunReport::MaxAnswerBytes);
    const QByteArray whole = runTask(*tdb, {small, id}, T0, T0 + 100, 0);
    Routes r;
    QVERIFY(r.read(whole));
    QCOMPARE(r.samples.value(id).size(), 50);
    RunReport::setAnswerLimit(whole.size());
    QCOMPARE(runTask(*tdb, {small, id}, T0, T0 + 100, 0), whole);
    RunReport::setAnswerLimit(whole.size() - 1);
    bool stopped = true;
    Routes cut;
    QVERIFY(cut.read(runTask(*tdb, {small, id}, T0, T0 + 100, 0, &stopped)));
    QVERIFY(!stopped);
    // The large object: its first record and the reason as a message there, which the player
    // marks on its time scale; the small one before it as usual.
    QCOMPARE(cut.sensorTypes.keys(), (QList<int>{id, small}));
    QCOMPARE(cut.samples.value(id).keys(), QList<unsigned int>{unsigned(T0)});
    QCOMPARE(cut.samples.value(id).value(T0).value(1).value, 1.0f);
    QCOMPARE(cut.events.value(id).size(), 1);
    QCOMPARE(cut.events.value(id).at(0).time, T0);
    QVERIFY2(cut.events.value(id).at(0).text.contains(QStringLiteral("too large for one answer")),
             qPrintable(cut.events.value(id).at(0).text));
    QCOMPARE(cut.mileage.value(id), (QHash<int, double>{{T0, 0.0}}));
    QCOMPARE(cut.workStart.value(id), -1);
    QCOMPARE(cut.samples.value(small).keys(), QList<unsigned int>{unsigned(T0 + 7)});
    QVERIFY(cut.events.value(small).isEmpty());
    QCOMPARE(cut.mileage.value(small), r.mileage.value(small));
    // A limit that not even the refusal fits: the object stands in item 1 only.
    RunReport::setAnswerLimit(60);
    Routes none;
    QVERIFY(none.read(runTask(*tdb, {id}, T0, T0 + 100, 0)));
    QCOMPARE(none.sensorTypes.keys(), QList<int>{id});
    QVERIFY(none.samples.isEmpty() && none.events.isEmpty());
}

void TestRushfeed::killReachesRunningAndQueued()
{
    // The first request waits on a lock the test holds; two more wait in the pool's queue.
    // "KillReport" of user 31 cancels its running statement and its queued request; user 32's
    // request runs on once the lock is gone.
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QVERIFY(TestBuild::addRight(tdb->db(), 31, id, 201, 1));
    QVERIFY(TestBuild::addRight(tdb->db(), 32, id, 201, 1));
    SensorsLock lock(*tdb);
    QVERIFY(lock.isLocked());
    kernel->command("Get_routes", routesRequest({id}, T0, T0 + 100), 31);
    kernel->command("Get_routes", routesRequest({id}, T0, T0 + 100), 31);
    kernel->command("Get_routes", routesRequest({id}, T0, T0 + 100), 32);
    QCOMPARE(kernel->liveTasks(), 3);
    // The first task is waiting on the lock.
    QVERIFY(QTest::qWaitFor([&] {
        return lock.waiting() == 1;
    }, 20000));
    kernel->command("KillReport", QByteArray(), 31);
    QVERIFY(QTest::qWaitFor([&] { return kernel->liveTasks() == 1; }, 20000));
    lock.release();
    QVERIFY(QTest::qWaitFor([&] { return kernel->liveTasks() == 0 && kernel->sent.size() == 1; }, 20000));
    QTest::qWait(50);
    QCOMPARE(kernel->sent.size(), 1);
    QCOMPARE(kernel->sent[0].a1, QByteArray("Get_routes"));
    QCOMPARE(kernel->sent[0].id, 32);
    QCOMPARE(kernel->sent[0].colour, QColor(Qt::blue));
    Routes r;
    QVERIFY(r.read(kernel->sent[0].a3));
    QCOMPARE(r.sensorTypes.value(id), QList<short>{13});
}

void TestRushfeed::killRacesFinishingTasks()
{
    // Requests that finish at once, each chased by a "KillReport" of its user: every task ends,
    // each answers at most once, and other users' requests are answered.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QVERIFY(insertRows(*tdb, id, {oneRow(T0)}));
    const int rounds = 60;
    for (int i = 0; i < rounds; ++i) {
        kernel->command("Get_routes", routesRequest({id}, T0, T0 + 100), 0);
        kernel->command("Get_routes", routesRequest({}, T0, T0 + 100), -1);
        if (i % 3 == 0)
            QTest::qWait(1);
        kernel->command("KillReport", QByteArray(), 0);
    }
    QVERIFY(QTest::qWaitFor([&] { return kernel->liveTasks() == 0; }, 60000));
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    int forZero = 0, forSupervisor = 0;
    for (const SentAction& s : kernel->sent) {
        if (s.id == 0)
            ++forZero;
        else if (s.id == -1)
            ++forSupervisor;
    }
    QVERIFY(forZero <= rounds);
    QCOMPARE(forSupervisor, rounds);
}

void TestRushfeed::aboutAndQuit()
{
    kernel->command("About", QByteArray(), 5);
    QCOMPARE(kernel->sent.size(), 1);
    QCOMPARE(kernel->sent[0].a1, QByteArray("About"));
    QCOMPARE(kernel->sent[0].colour, QColor(Qt::red));
    const QString text = QString::fromUtf8(kernel->sent[0].a2);
    QVERIFY(text.contains(QString::fromUtf8("Версия модуля: 5.4.")));
    QVERIFY(text.contains(QString::fromUtf8("Сервер базы данных: ") + tdb->db().hostName()));
    kernel->command("QuitSignal", QByteArray(), 5);
    QVERIFY(kernel->quits.isEmpty());
    kernel->command("QuitSignal", QByteArray(), -1);
    QCOMPARE(kernel->quits, QList<int>{0});
}

// Every name the dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void TestRushfeed::everyCommandIsPlaced()
{
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/Rushfeed/tkernelrushfeedserver.cpp"));
    QVERIFY(taken.size() >= 4);
    QCOMPARE(WriterGuards::placementProblem(taken, TKernelRushfeedServer::writingCommands(), TKernelRushfeedServer::readingCommands()), QString());
}

QTEST_GUILESS_MAIN(TestRushfeed)
#include "tst_rushfeed.moc"
