// Each report on small row tables in the test database, answers read with the layouts the
// report plug-in reads; refused objects, malformed requests, the answer limit.

#include "servers/ReckonServer/tests/reportrig.h"

#include <cmath>
#include <ctime>

namespace {

constexpr int D0 = 1699920000; // a UTC midnight

DateList day()
{
    DateList d;
    d.starts << D0;
    d.ends << D0 + 86400;
    return d;
}

// Moving north at about 20 km/h for a minute, then standing for a minute; rows every 10 s.
QList<ArchiveRow> driveAndStop(int t0 = D0 + 3600, int speedOnStops = 0, QMap<QString, QVariant> extra = {})
{
    QList<ArchiveRow> rows;
    int y = 500000000;
    for (int k = 0; k <= 12; ++k) {
        ArchiveRow r;
        r.time = t0 + 10 * k;
        r.x = 300000000;
        const bool moving = k < 6;
        if (moving && k > 0)
            y += 5000;
        r.y = y;
        r.speed = moving ? 20 : speedOnStops;
        r.extra = extra;
        r.extra.insert(QStringLiteral("sens_13"), 1);
        rows << r;
    }
    return rows;
}

QByteArray mileageRequest(const QList<int>& objects, const DateList& dates, bool engine = false, int minFuel = 5)
{
    return request11([&](QDataStream& o) {
        o << qint32(dates.starts.value(0)) << qint32(dates.ends.value(dates.ends.size() - 1)) << objects << dates.starts
          << dates.ends << qint32(minFuel) << qint32(5) << true << true << engine;
    });
}

} // namespace

class TestReports : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void helpers();
    void mileageMatchesEngine();
    void mileageRefused_data();
    void mileageRefused();
    void mileageTypeSix();
    void mileageUnequalDates();
    void mileageReport12Shape();
    void fuelFromStoredFunctions();
    void inConnectionShape();
    void parkingSegments();
    void parkingOverLimit();
    void malformed_data();
    void malformed();
    void eventStatistics();
    void actionsSpeeding();
    void actionsSensors();
    void actionsLogs();
    void actionsMessages();
    void accident();
    void runReport();
    void routeStatistics();
    void zoneStays_data();
    void zoneStays();
    void patrolPercent();
    void interceptionPlans_data();
    void interceptionPlans();
    void unknownReports_data();
    void unknownReports();

private:
    std::unique_ptr<TestDatabase> tdb;
};

void TestReports::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
    // One database for all: every test makes objects of its own.
    tdb = std::make_unique<TestDatabase>();
}

void TestReports::init()
{
    REQUIRE_TEST_DB(*tdb);
    Report::setAnswerLimit(Report::MaxAnswerBytes);
}

void TestReports::cleanupTestCase()
{
    tdb.reset();
}

void TestReports::helpers()
{
    QCOMPARE(Report::formatDouble(1.234), 1.23);
    QCOMPARE(Report::formatDouble(0.109375), 0.11);
    QCOMPARE(Report::formatDouble(2.5), 2.5);
    QCOMPARE(Report::formatDouble(-1.5), -1.49);
    QCOMPARE(Report::sumList({-1, 2.5, 0, 3}), 5.5);
    QCOMPARE(Report::sumList({}), 0.0);
    QCOMPARE(Report::DistanceBetweenPoints(QPoint(1, 2), QPoint(1, 2)), 0.0);
    const double deg = Report::DistanceBetweenPoints(QPoint(300000000, 500000000), QPoint(300000000, 510000000));
    QVERIFY(std::fabs(deg - 2 * 6378.14 * std::asin(std::sin(0.5 * M_PI / 180))) < 1e-6);
}

void TestReports::mileageMatchesEngine()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    const QList<ArchiveRow> rows = driveAndStop();
    QVERIFY(insertRows(*tdb, id, rows));
    int frames = 0;
    const QList<JobAnswer> a = runJob(*tdb, "Report_2", mileageRequest({id}, day()), 0, &frames);
    QCOMPARE(a.size(), 1);
    QCOMPARE(a[0].command, QByteArray("Report_2"));
    QList<int> objects;
    QList<MileageBlock> blocks;
    QVERIFY(readMileage(a[0].data, objects, blocks));
    QCOMPARE(objects, QList<int>{id});

    const RowTable t = engineRows(rows);
    kernel k(&t, D0, D0 + 86400, day(), 1.05);
    std::atomic_bool stop{false};
    k.setStopped(&stop);
    k.setTimeConnect(2);
    k.Report2(true, false);
    const MileageBlock& b = blocks[0];
    QCOMPARE(b.starts, QList<int>{D0});
    QCOMPARE(b.lists[0], k.trackDistance);
    QCOMPARE(b.lists[1], k.mileage);
    QCOMPARE(b.lists[3], k.motionTime);
    QCOMPARE(b.lists[4], k.parkingTime);
    QCOMPARE(b.lists[5], k.noDataTime);
    QVERIFY(b.lists[3][0] > 0);
    QVERIFY(b.lists[4][0] > 0);
    QCOMPARE(b.firstTime, k.workStartTime);
    QCOMPARE(b.firstPoint, k.firstPoint);
    QVERIFY(frames > 0);
}

void TestReports::mileageRefused_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<bool>("computed");
    QTest::newRow("server") << 0 << false << true;
    QTest::newRow("supervisor") << -1 << false << true;
    QTest::newRow("user with right") << 12 << true << true;
    QTest::newRow("user without right") << 12 << false << false;
}

void TestReports::mileageRefused()
{
    QFETCH(int, user);
    QFETCH(bool, granted);
    QFETCH(bool, computed);
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QVERIFY(insertRows(*tdb, id, driveAndStop()));
    if (granted)
        QVERIFY(TestBuild::addRight(tdb->db(), user, id, 201, 1));
    const QList<JobAnswer> a = runJob(*tdb, "Report_2", mileageRequest({id}, day()), user);
    QCOMPARE(a.size(), 1);
    QCOMPARE(a[0].id, user);
    QList<int> objects;
    QList<MileageBlock> blocks;
    QVERIFY(readMileage(a[0].data, objects, blocks));
    QCOMPARE(objects, QList<int>{id});
    if (computed) {
        QVERIFY(blocks[0].lists[3][0] > 0);
    } else {
        QCOMPARE(blocks[0].lists[3], QList<double>{-1});
        QCOMPARE(blocks[0].lists[5], QList<double>{86400});
        QCOMPARE(blocks[0].lists[9], QList<double>{-1});
        QCOMPARE(blocks[0].lists[10], QList<double>{-1});
        QCOMPARE(blocks[0].firstPoint, QList<QPoint>{QPoint(-1, -1)});
    }
}

void TestReports::mileageTypeSix()
{
    // Standing with sensor 6 on: a speed of 0.2 in report 2 for an object that has sensor 6.
    QMap<QString, QVariant> six{{QStringLiteral("sens_6"), 1}};
    const int with6 = TestBuild::addObject(tdb->db(), QStringLiteral("a"), QString(), {13, 6});
    const int without6 = TestBuild::addObject(tdb->db(), QStringLiteral("b"), QString(), {13});
    QList<ArchiveRow> rows;
    for (int k = 0; k < 5; ++k) {
        ArchiveRow r;
        r.time = D0 + 100 + 10 * k;
        r.x = 300000000;
        r.y = 500000000;
        r.speed = 0;
        r.extra = six;
        r.extra.insert(QStringLiteral("sens_13"), 1);
        rows << r;
    }
    QVERIFY(insertRows(*tdb, with6, rows));
    QVERIFY(insertRows(*tdb, without6, rows));
    const QList<JobAnswer> a = runJob(*tdb, "Report_2", mileageRequest({with6, without6}, day()));
    QList<int> objects;
    QList<MileageBlock> blocks;
    QVERIFY(readMileage(a.value(0).data, objects, blocks));
    QVERIFY(blocks[0].lists[3][0] > 0);
    QCOMPARE(blocks[1].lists[3][0], 0.0);
    // Report 12 keeps zero speeds.
    const QList<JobAnswer> b = runJob(*tdb, "Report_12", mileageRequest({with6}, day()));
    QDataStream in(b.value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> o, starts;
    QList<double> l[11];
    in >> o >> starts;
    for (auto& x : l)
        in >> x;
    QVERIFY(in.atEnd());
    QCOMPARE(l[3], QList<double>{0});
}

void TestReports::mileageUnequalDates()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QVERIFY(insertRows(*tdb, id, driveAndStop()));
    DateList d = day();
    d.starts << D0 + 86400; // one start too many
    QList<JobAnswer> a = runJob(*tdb, "Report_2", mileageRequest({id}, d));
    QList<int> objects;
    QList<MileageBlock> blocks;
    QVERIFY(readMileage(a.value(0).data, objects, blocks));
    QCOMPARE(blocks[0].starts, QList<int>{D0});
    // No interval at all: empty lists, no engine.
    a = runJob(*tdb, "Report_2", mileageRequest({id}, DateList()));
    blocks.clear();
    QVERIFY(readMileage(a.value(0).data, objects, blocks));
    QVERIFY(blocks[0].starts.isEmpty() && blocks[0].lists[0].isEmpty() && blocks[0].lastPoint.isEmpty());
}

void TestReports::mileageReport12Shape()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13, 150});
    QVERIFY(insertRows(*tdb, id, driveAndStop(D0 + 3600, 0, {{QStringLiteral("sens_150"), 40.0}})));
    const QList<JobAnswer> a = runJob(*tdb, "Report_12", mileageRequest({id}, day()));
    QDataStream in(a.value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> o, starts;
    QList<double> l[11];
    in >> o >> starts;
    for (auto& x : l)
        in >> x;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QCOMPARE(l[10], QList<double>{40}); // fuel level at the last record in motion
}

void TestReports::fuelFromStoredFunctions()
{
    // Fillings, discharges and consumption from the stored functions over the level series.
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13, 150});
    QList<ArchiveRow> rows;
    auto level = [&](int t, double l) {
        ArchiveRow r;
        r.time = t;
        r.x = 300000000;
        r.y = 500000000;
        r.extra = {{QStringLiteral("sens_13"), 1}, {QStringLiteral("sens_150"), l}};
        rows << r;
    };
    for (int k = 0; k < 10; ++k)
        level(D0 + 1000 + 60 * k, 40);
    for (int k = 0; k < 10; ++k)
        level(D0 + 2000 + 60 * k, 70); // filled 30
    for (int k = 0; k < 10; ++k)
        level(D0 + 3000 + 60 * k, 50); // drained 20
    QVERIFY(insertRows(*tdb, id, rows));
    const QList<JobAnswer> a = runJob(*tdb, "Report_2", mileageRequest({id}, day(), false, 5));
    QList<int> objects;
    QList<MileageBlock> blocks;
    QVERIFY(readMileage(a.value(0).data, objects, blocks));
    QCOMPARE(blocks[0].lists[10], QList<double>{30}); // fillings
    QCOMPARE(blocks[0].lists[11], QList<double>{20}); // discharges
    QCOMPARE(blocks[0].lists[9], QList<double>{40 + 30 - 50});
    // A smaller minimum than the filling counts it; a larger one does not.
    const QList<JobAnswer> b = runJob(*tdb, "Report_2", mileageRequest({id}, day(), false, 31));
    blocks.clear();
    QVERIFY(readMileage(b.value(0).data, objects, blocks));
    QCOMPARE(blocks[0].lists[10], QList<double>{0});
}

void TestReports::inConnectionShape()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QVERIFY(insertRows(*tdb, id, driveAndStop()));
    const QByteArray req = request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(D0 + 86400) << QList<int>{id} << QList<int>{D0} << QList<int>{D0 + 86400} << qint32(5) << qint32(5);
    });
    const QList<JobAnswer> a = runJob(*tdb, "Report_3", req);
    QDataStream in(a.value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> o, starts;
    QList<double> gap, connected, sat, engine, norm, fuel;
    in >> o >> starts >> gap >> connected >> sat >> engine >> norm >> fuel;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QCOMPARE(gap[0] + connected[0], 86400.0);
    QCOMPARE(connected[0], 120.0);
}

void TestReports::parkingSegments()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    const QList<ArchiveRow> rows = driveAndStop();
    QVERIFY(insertRows(*tdb, id, rows));
    const QByteArray req = request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(D0 + 86400) << QList<int>{id} << QList<int>{D0} << QList<int>{D0 + 86400} << qint32(0) << qint32(0)
          << true << true << true << true;
    });
    const QList<JobAnswer> a = runJob(*tdb, "Report_13", req);
    QCOMPARE(a.size(), 1);
    QDataStream in(a[0].data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> o;
    QList<Segment> segs;
    in >> o >> segs;
    QVERIFY(in.atEnd());
    const RowTable t = engineRows(rows);
    kernel k(&t, D0, D0 + 86400, day(), 1.05);
    std::atomic_bool stop{false};
    k.setStopped(&stop);
    k.setTimeConnect(2);
    k.Report2(true, false);
    QCOMPARE(segs.size(), k.segments.size());
    QCOMPARE(a[0].data.size(), 4 + 4 + 4 + 37 * segs.size());
    for (int i = 0; i < segs.size(); ++i) {
        QCOMPARE(segs[i].begin, k.segments[i].begin);
        QCOMPARE(segs[i].kind, k.segments[i].kind);
        QCOMPARE(segs[i].value, k.segments[i].value);
    }
    QCOMPARE(int(segs.first().kind), 2); // from the day's begin to the first row: no connection
}

void TestReports::parkingOverLimit()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QVERIFY(insertRows(*tdb, id, driveAndStop()));
    Report::setAnswerLimit(100);
    const QByteArray req = request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(D0 + 86400) << QList<int>{id} << QList<int>{D0} << QList<int>{D0 + 86400} << qint32(0) << qint32(0)
          << true << true << true << true;
    });
    const QList<JobAnswer> a = runJob(*tdb, "Report_13", req);
    Report::setAnswerLimit(Report::MaxAnswerBytes);
    QCOMPARE(a.size(), 1);
    QCOMPARE(a[0].command, QByteArray("KillReport"));
    QCOMPARE(a[0].data.toHex(), QByteArray("00000000"));
}

void TestReports::malformed_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("request");
    const QByteArray hugeCount = request11([](QDataStream& o) { o << qint32(D0) << qint32(D0 + 86400) << quint32(0x7fffffff) << qint32(1); });
    const QByteArray cut = request11([](QDataStream& o) { o << qint32(D0); });
    for (const char* c : {"Report_1", "Report_2", "Report_3", "Report_4", "Report_5", "Report_6", "Report_12", "Report_13",
                          "Report_20", "Report_21", "Report_31"}) {
        QTest::newRow(QByteArray(c).append(" count").constData()) << QByteArray(c) << hugeCount;
        QTest::newRow(QByteArray(c).append(" cut").constData()) << QByteArray(c) << cut;
    }
}

void TestReports::malformed()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, request);
    const QList<JobAnswer> a = runJob(*tdb, command, request);
    QCOMPARE(a.size(), 1);
    QCOMPARE(a[0].command, QByteArray("KillReport"));
}

void TestReports::eventStatistics()
{
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("a"));
    const int b = TestBuild::addObject(tdb->db(), QStringLiteral("b"));
    QList<ArchiveRow> rows;
    const QList<int> sat{1, 1, 0, 0, 1, 0};
    for (int k = 0; k < sat.size(); ++k) {
        ArchiveRow r;
        r.time = D0 + k;
        r.type = k == 5 ? QStringLiteral("a") : QStringLiteral("r");
        r.extra = {{QStringLiteral("sens_13"), sat[k]}, {QStringLiteral("sens_106"), k >= 3 ? 1 : 0}};
        rows << r;
    }
    // Zones 5 then 7 directly, then out; status 2 rows are skipped.
    const QList<int> zone{0, 5, 7, 7, 0, 0};
    for (int k = 0; k < zone.size(); ++k)
        rows[k].extra.insert(QStringLiteral("sens_52"), zone[k]), rows[k].extra.insert(QStringLiteral("status_52"), zone[k] ? 1 : 0);
    QVERIFY(insertRows(*tdb, a, rows));
    QList<bool> flags;
    for (int f = 0; f < 25; ++f)
        flags << (f == 0 || f == 2 || f == 3 || f == 24);
    const QByteArray req = request11([&](QDataStream& o) { o << qint32(D0) << qint32(D0 + 6) << QList<int>{a, b} << flags; });
    const QList<JobAnswer> ans = runJob(*tdb, "Report_1", req);
    QCOMPARE(ans.size(), 1);
    QDataStream in(ans[0].data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> objects;
    QList<bool> echo;
    QList<int> satLoss, opened, satLossB, openedB;
    QMap<QString, QList<int>> exits, entries, exitsB, entriesB;
    in >> objects >> echo >> satLoss >> exits >> entries >> opened >> satLossB >> exitsB >> entriesB >> openedB;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QCOMPARE(echo, flags);
    QCOMPARE(satLoss, (QList<int>{1, 1})); // row 3 live, row 6 from the black box
    QCOMPARE(opened, (QList<int>{1, 0}));
    const QString none = QString::fromUtf8("Нет зоны");
    // 5 -> 7 is an exit from 5 and an entry into 7; both ids unknown: one name.
    QCOMPARE(entries.value(none), (QList<int>{2, 0}));
    QCOMPARE(exits.value(none), (QList<int>{2, 0}));
    QCOMPARE(satLossB, (QList<int>{0, 0}));
    QVERIFY(exitsB.isEmpty() && entriesB.isEmpty());
}

void TestReports::actionsSpeeding()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("a"));
    QList<ArchiveRow> rows;
    const QList<int> speeds{50, 70, 80, 40};
    for (int k = 0; k < speeds.size(); ++k) {
        ArchiveRow r;
        r.time = D0 + 10 * k;
        r.x = 1000 + k;
        r.y = 2000 + k;
        r.speed = speeds[k];
        rows << r;
    }
    QVERIFY(insertRows(*tdb, id, rows));
    const QByteArray req = request11([&](QDataStream& o) { o << qint32(D0) << qint32(D0 + 100) << QList<int>{id} << qint32(0) << qint32(60); });
    const QList<JobAnswer> a = runJob(*tdb, "Report_4", req);
    QDataStream in(a.value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> objects;
    qint32 kind = -1;
    QList<speeding> runs;
    in >> objects >> kind >> runs;
    QVERIFY(in.atEnd());
    QCOMPARE(kind, 0);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].begin, D0 + 10);
    QCOMPARE(runs[0].end, D0 + 20);
    QCOMPARE(runs[0].averageSpeed, 75.0);
    QCOMPARE(runs[0].x, qint64(1001));
}

void TestReports::actionsSensors()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("a"));
    QList<ArchiveRow> rows;
    // status_66: 1, 0, 0, 1, 0 -> two falls; sens_76: 0, 1 (status 1, sens_15 1) -> one event.
    const QList<int> st66{1, 0, 0, 1, 0};
    for (int k = 0; k < st66.size(); ++k) {
        ArchiveRow r;
        r.time = D0 + k;
        r.x = 10;
        r.y = 20;
        r.extra = {{QStringLiteral("status_66"), st66[k]}, {QStringLiteral("sens_66"), 0}, {QStringLiteral("sens_15"), 1},
                   {QStringLiteral("sens_76"), k >= 2 ? 1 : 0}, {QStringLiteral("status_76"), 1}};
        rows << r;
    }
    QVERIFY(insertRows(*tdb, id, rows));
    const QByteArray req = request11([&](QDataStream& o) { o << qint32(D0) << qint32(D0 + 100) << QList<int>{id} << qint32(1) << qint32(0); });
    const QList<JobAnswer> a = runJob(*tdb, "Report_4", req);
    QDataStream in(a.value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> objects, times, numbers, values, xs, ys;
    qint32 kind = -1;
    in >> objects >> kind >> times >> numbers >> values >> xs >> ys;
    QVERIFY(in.atEnd());
    QCOMPARE(times, (QList<int>{D0 + 1, D0 + 2, D0 + 4}));
    QCOMPARE(numbers, (QList<int>{66, 76, 66}));
}

void TestReports::actionsLogs()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("a"));
    auto log = [&](int t, const QString& text) {
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") VALUES (?, ?, 0, 0, ?)"),
                          {t, id, text}));
    };
    log(D0 + 5, QStringLiteral("back {2}"));
    log(D0 + 10, QStringLiteral("lost {1}"));
    log(D0 + 11, QStringLiteral("lost {1}"));
    log(D0 + 20, QStringLiteral("back {2}"));
    log(D0 + 30, QStringLiteral("lost {1}"));
    ArchiveRow r;
    r.time = D0 + 9;
    r.x = 77;
    r.y = 88;
    QVERIFY(insertRows(*tdb, id, {r}));
    const QByteArray req = request11([&](QDataStream& o) { o << qint32(D0) << qint32(D0 + 100) << QList<int>{id} << qint32(2) << qint32(0); });
    const QList<JobAnswer> a = runJob(*tdb, "Report_4", req);
    QDataStream in(a.value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> objects, lt, lx, ly, rt, rx, ry;
    qint32 kind = -1;
    in >> objects >> kind >> lt >> lx >> ly >> rt >> rx >> ry;
    QVERIFY(in.atEnd());
    QCOMPARE(lt, (QList<int>{-1, D0 + 10, D0 + 30}));
    QCOMPARE(rt, (QList<int>{D0 + 5, D0 + 20, -1}));
    QCOMPARE(lx, (QList<int>{0, 77, 77}));
}

void TestReports::actionsMessages()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("a"));
    QList<ArchiveRow> rows;
    const QList<QPair<int, int>> codes{{0, 3}, {1, 3}, {1, 4}, {2, 5}, {3, 5}};
    for (const auto& c : codes) {
        ArchiveRow r;
        r.time = D0 + c.first;
        r.extra = {{QStringLiteral("sens_50"), c.second}};
        rows << r;
    }
    QVERIFY(insertRows(*tdb, id, rows));
    const QByteArray req = request11([&](QDataStream& o) { o << qint32(D0) << qint32(D0 + 100) << QList<int>{id} << qint32(4) << qint32(0); });
    const QList<JobAnswer> a = runJob(*tdb, "Report_4", req);
    QDataStream in(a.value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> objects, c, t, x, y;
    qint32 kind = -1;
    in >> objects >> kind >> c >> t >> x >> y;
    QVERIFY(in.atEnd());
    QCOMPARE(c, QList<int>{5}); // the change stamped with the same second is not reported
    QCOMPARE(t, QList<int>{D0 + 2});
}

void TestReports::accident()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("a"));
    QList<ArchiveRow> rows;
    // 0.001 degree of latitude is about 111 m.
    const QList<int> dy{2000, 0, 500, 2000, 0, 0};
    for (int k = 0; k < dy.size(); ++k) {
        ArchiveRow r;
        r.time = D0 + 10 * k;
        r.x = 300000000;
        r.y = 500000000 + dy[k] * 10;
        rows << r;
    }
    QVERIFY(insertRows(*tdb, id, rows));
    const QByteArray req = request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(D0 + 100) << QList<int>{id} << qint32(300000000) << qint32(500000000) << 100.0;
    });
    const QList<JobAnswer> a = runJob(*tdb, "Report_21", req);
    QDataStream in(a.value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> objects, entries, durations;
    QList<double> distances;
    in >> objects >> distances >> entries >> durations;
    QVERIFY(in.atEnd());
    QCOMPARE(entries, (QList<int>{D0 + 10, D0 + 40}));
    QCOMPARE(durations, (QList<int>{20, 10}));
    QCOMPARE(distances, (QList<double>{0, 0}));
}

void TestReports::runReport()
{
    const int ship = TestBuild::addObject(tdb->db(), QStringLiteral("ship"), QString(), {164});
    const int car = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QVERIFY(insertRows(*tdb, car, driveAndStop()));
    const QByteArray req = request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(D0 + 86400) << QList<int>{ship, car} << QList<int>{D0} << QList<int>{D0 + 86400} << qint32(5) << qint32(5);
    });
    const QList<JobAnswer> a = runJob(*tdb, "Report_20", req);
    QDataStream in(a.value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> objects;
    in >> objects;
    qint32 id1 = 0, id2 = 0;
    double v1[10], v2[10];
    in >> id1;
    for (double& v : v1)
        in >> v;
    in >> id2;
    for (double& v : v2)
        in >> v;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QCOMPARE(id1, ship);
    for (double v : v1)
        QCOMPARE(v, -1.0);
    QCOMPARE(id2, car);
    QVERIFY(v2[3] > 0); // motion time
}

void TestReports::routeStatistics()
{
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("a"), QString(), {13});
    const int b = TestBuild::addObject(tdb->db(), QStringLiteral("b"), QString(), {13});
    TestBuild::addProperty(tdb->db(), a, {QStringLiteral("model"), QByteArray("Truck"), 10, QString(), QStringLiteral("t")});
    QVERIFY(insertRows(*tdb, a, driveAndStop()));
    QMultiMap<QString, int> sel;
    sel.insert(QStringLiteral("group"), a);
    sel.insert(QStringLiteral("group"), b);
    sel.insert(QStringLiteral("alone"), b);
    const QByteArray selBytes = request11([&](QDataStream& o) { o << static_cast<const QMap<QString, int>&>(sel); });
    const QByteArray req = request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(D0 + 86400) << static_cast<const QMap<QString, int>&>(sel) << QList<int>{D0} << QList<int>{D0 + 86400};
    });
    for (const QByteArray& cmd : {QByteArray("Report_31"), QByteArray("Report_33")}) {
        const QList<JobAnswer> ans = runJob(*tdb, cmd, req);
        QCOMPARE(ans.size(), 1);
        QVERIFY(ans[0].data.startsWith(selBytes));
        QDataStream in(ans[0].data);
        in.setVersion(QDataStream::Qt_4_5);
        QMap<QString, int> echo;
        QList<double> mileage;
        in >> echo >> mileage;
        QCOMPARE(mileage.size(), 3);
        QList<double> expected;
        for (auto it = sel.constBegin(); it != sel.constEnd(); ++it)
            expected << (it.value() == a ? 1.0 : 0.0);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(mileage[i] > 0 ? 1.0 : 0.0, expected[i]);
        if (cmd == "Report_33") {
            QMap<int, QString> models;
            in >> models;
            QCOMPARE(models.value(a), QStringLiteral("Truck"));
            QVERIFY(models.contains(b) && models.value(b).isEmpty());
        }
        QVERIFY(in.atEnd());
    }
}

// Zone rows (time offset, status, zone): in Alpha, straight into Beta, no navigation, outside,
// an unknown status left out.
static QList<ArchiveRow> zoneRows()
{
    const QList<QList<int>> z{{0, 1, 5005}, {10, 1, 5005}, {20, 1, 5007}, {30, 2, 5007}, {40, 0, 0}, {50, 9, 0}, {60, 0, 0}};
    QList<ArchiveRow> rows;
    for (const QList<int>& r : z) {
        ArchiveRow a;
        a.time = D0 + r[0];
        a.x = 100 + r[0];
        a.y = 200 + r[0];
        a.extra = {{QStringLiteral("status_52"), r[1]}, {QStringLiteral("sens_52"), r[2]}};
        rows << a;
    }
    return rows;
}

static bool addZones(TestDatabase& tdb)
{
    return tdb.exec(QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Desc\") VALUES (5005, 'Alpha'), (5007, 'Beta') "
                                   "ON CONFLICT DO NOTHING"));
}

void TestReports::zoneStays_data()
{
    QTest::addColumn<bool>("satLosses");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("entries");
    QTest::addColumn<QList<int>>("exits");
    QTest::newRow("all states") << true << QStringList{"Alpha", "Beta", QString::fromUtf8("Нет навигации"), QString::fromUtf8("Не в зоне")}
                                << QList<int>{-1, D0 + 20, D0 + 30, D0 + 40} << QList<int>{D0 + 20, D0 + 30, D0 + 40, -1};
    QTest::newRow("zones only") << false << QStringList{"Alpha", "Beta", QString::fromUtf8("Не в зоне")}
                                << QList<int>{-1, D0 + 20, D0 + 40} << QList<int>{D0 + 20, D0 + 40, -1};
}

void TestReports::zoneStays()
{
    QFETCH(bool, satLosses);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, entries);
    QFETCH(QList<int>, exits);
    QVERIFY(addZones(*tdb));
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("z"));
    const int empty = TestBuild::addObject(tdb->db(), QStringLiteral("e"));
    QVERIFY(insertRows(*tdb, id, zoneRows()));
    const QByteArray req = request11([&](QDataStream& o) { o << qint32(D0) << qint32(D0 + 100) << QList<int>{id, empty} << true << satLosses; });
    const QList<JobAnswer> a = runJob(*tdb, "Report_5", req);
    QCOMPARE(a.size(), 1);
    QDataStream in(a[0].data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> objects;
    bool addresses = false;
    QList<QString> gotNames, eNames;
    QList<int> gotEntries, gotExits, eEntries, eExits;
    QList<QPoint> entryPoints, exitPoints, ep, xp;
    in >> objects >> addresses >> gotNames >> gotEntries >> entryPoints >> gotExits >> exitPoints;
    in >> eNames >> eEntries >> ep >> eExits >> xp;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QVERIFY(addresses);
    QCOMPARE(QStringList(gotNames), names);
    QCOMPARE(gotEntries, entries);
    QCOMPARE(gotExits, exits);
    QCOMPARE(entryPoints.first(), QPoint(-1, -1));
    QCOMPARE(entryPoints.value(1), QPoint(120, 220));
    QCOMPARE(exitPoints.last(), QPoint(-1, -1));
    // Without rows: no stay, one open exit.
    QVERIFY(eNames.isEmpty() && eEntries.isEmpty());
    QCOMPARE(eExits, QList<int>{-1});
}

void TestReports::patrolPercent()
{
    QVERIFY(addZones(*tdb));
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("p"));
    QVERIFY(insertRows(*tdb, id, zoneRows()));
    const QByteArray req = request11([&](QDataStream& o) { o << qint32(D0) << qint32(D0 + 100) << QList<int>{id}; });
    const QList<JobAnswer> a = runJob(*tdb, "Report_6", req);
    QDataStream in(a.value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> objects;
    QMap<QString, int> seconds;
    qint32 total = 0;
    in >> objects >> seconds >> total;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QCOMPARE(seconds.value(QStringLiteral("Alpha")), 20);
    QCOMPARE(seconds.value(QStringLiteral("Beta")), 10);
    QCOMPARE(seconds.value(QString::fromUtf8("Нет навигации")), 10);
    QCOMPARE(seconds.value(QString::fromUtf8("Не в зоне")), 20);
    QCOMPARE(total, 60);
}

void TestReports::interceptionPlans_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("events");
    QTest::newRow("server") << 0 << 0 << 3;
    QTest::newRow("viewer") << 14 << 201 << 3;
    QTest::newRow("planner") << 15 << 205 << 3;
    QTest::newRow("no right") << 16 << 0 << 0;
    QTest::newRow("other right") << 17 << 202 << 0;
}

void TestReports::interceptionPlans()
{
    QFETCH(int, user);
    QFETCH(int, right);
    QFETCH(int, events);
    const int layer = 9000 + user;
    // Only this test's plan falls in its period.
    const int from = D0 + 10000 * user;
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (?, 3, 'Plan A')"), {layer}));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Objects\", \"T_start\", \"T_stop\") VALUES (?, '{42}', ?, ?)"),
                      {layer, from + 100, from + 1000}));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"N_section\", \"Desc\") VALUES (?, 1, 'Bridge')"), {layer}));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Perehvat\" (\"Patrol\", \"Closed_T\", \"Id_route\", \"N_section\") VALUES "
                                     "('P1', ?, ?, 1), ('P1', ?, ?, -1), ('P1', ?, ?, -2)"),
                      {from + 500, layer, from + 1000, layer, from + 1000, layer}));
    if (right)
        QVERIFY(TestBuild::addRight(tdb->db(), user, layer, right, 2));
    const QByteArray req = request11([&](QDataStream& o) { o << qint32(from) << qint32(from + 2000); });
    const QList<JobAnswer> a = runJob(*tdb, "Report_24", req, user);
    QDataStream in(a.value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> times, objects;
    QList<QString> descs, patrols, plans;
    in >> times >> descs >> patrols >> objects >> plans;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QCOMPARE(times.size(), events);
    if (events) {
        QCOMPARE(times, (QList<int>{from + 100, from + 500, from + 1000}));
        QCOMPARE(QStringList(descs), (QStringList{"-1", "Bridge", "-2"}));
        QCOMPARE(objects, (QList<int>{42, 42, 42}));
        QCOMPARE(QStringList(plans), (QStringList{"Plan A", "Plan A", "Plan A"}));
        QCOMPARE(patrols.first(), QStringLiteral("P1"));
    }
}

void TestReports::unknownReports_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("7") << QByteArray("Report_7");
    QTest::newRow("10") << QByteArray("Report_10");
    QTest::newRow("34") << QByteArray("Report_34");
    QTest::newRow("prefix") << QByteArray("xReport_2");
}

void TestReports::unknownReports()
{
    QFETCH(QByteArray, command);
    QVERIFY(runJob(*tdb, command, QByteArray()).isEmpty());
}

QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
