// Each report on small row tables in the test database, answers read with the layouts the
// report plug-in reads; refused objects, malformed requests, the answer limit.

#include "servers/ReckonServer/tests/reportrig.h"

#include <QSettings>
#include <QTemporaryDir>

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

// Report 3 of one object.
QByteArray inConnectionRequest(int id, const DateList& dates)
{
    return request11([&](QDataStream& o) {
        o << qint32(dates.starts.value(0)) << qint32(dates.ends.value(dates.ends.size() - 1)) << QList<int>{id} << dates.starts
          << dates.ends << qint32(5) << qint32(5);
    });
}
struct InConnection
{
    QList<int> objects, starts;
    QList<double> gap, connected, sat, engine, norm, fuel;
    bool read(const QByteArray& data)
    {
        QDataStream in(data);
        in.setVersion(QDataStream::Qt_4_5);
        in >> objects >> starts >> gap >> connected >> sat >> engine >> norm >> fuel;
        return in.status() == QDataStream::Ok && in.atEnd();
    }
};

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

// Report 13 over the day for one object: its segments, and the answer's size in bytes.
QList<Segment> parkingRun(const TestDatabase& tdb, int id, qint32 minParking, qint32 detail, bool showGaps, int* bytes = nullptr)
{
    const QByteArray req = request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(D0 + 86400) << QList<int>{id} << QList<int>{D0} << QList<int>{D0 + 86400} << minParking << detail
          << true << true << showGaps << showGaps;
    });
    const QList<JobAnswer> a = runJob(tdb, "Report_13", req);
    QList<int> o;
    QList<Segment> segs;
    if (a.size() != 1)
        return segs;
    QDataStream in(a[0].data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> o >> segs;
    if (in.status() != QDataStream::Ok || !in.atEnd() || o != QList<int>{id})
        segs << Segment(); // an answer of another shape fails the caller's comparison
    if (bytes)
        *bytes = a[0].data.size();
    return segs;
}

// Report 12's block of one object: the starts, then its eleven lists; true when that is all.
bool readReport12(const QByteArray& data, QList<double> (&l)[11])
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> o, starts;
    in >> o >> starts;
    for (auto& x : l)
        in >> x;
    return in.status() == QDataStream::Ok && in.atEnd();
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
    void mileageHandFigures();
    void mileageRefused_data();
    void mileageRefused();
    void mileageTypeSix();
    void mileageUnequalDates();
    void mileageAcrossMidnight_data();
    void mileageAcrossMidnight();
    void mileageReport12Shape();
    void fuelFromStoredFunctions();
    void fuelFillingAtFirstSample();
    void oneFuelRule();
    void fuelDayWithoutRecords();
    void fuelAcrossSilenceAtDayEnd_data();
    void fuelAcrossSilenceAtDayEnd();
    void inConnectionShape();
    void parkingSegments();
    void parkingOverLimit();
    void parkingWithoutNoDataTime();
    void parkingDayWithoutRecords();
    void malformed_data();
    void malformed();
    void invertedInterval_data();
    void invertedInterval();
    void eventStatistics();
    void actionsSpeeding();
    void actionsSensors();
    void actionsLogs();
    void actionsLogsOfRules();
    void actionsLogsOfServers_data();
    void actionsLogsOfServers();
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
    void zoneEntriesWalk_data();
    void zoneEntriesWalk();
    void zoneEntriesArchive_data();
    void zoneEntriesArchive();
    void calibration_data();
    void calibration();
    void seasonRates_data();
    void seasonRates();
    void shipMileage();
    void shipInConnection();
    void shipParking_data();
    void shipParking();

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
    // A total of no figures is no data: -1 + -1 say nothing, a 0 is a figure.
    QCOMPARE(Report::totalOf({-1, -1}), -1.0);
    QCOMPARE(Report::totalOf({}), -1.0);
    QCOMPARE(Report::totalOf({-1, 0}), 0.0);
    QCOMPARE(Report::totalOf({-1, 2.5, 0, 3}), 5.5);
    QCOMPARE(Report::DistanceBetweenPoints(QPoint(1, 2), QPoint(1, 2)), 0.0);
    const double deg = Report::DistanceBetweenPoints(QPoint(300000000, 500000000), QPoint(300000000, 510000000));
    QVERIFY(std::fabs(deg - 2 * 6378.14 * std::asin(std::sin(0.5 * M_PI / 180))) < 1e-6);
}

void TestReports::mileageHandFigures()
{
    // driveAndStop: rows every 10 s from t0 = D0 + 3600; rows 0-5 at 20 km/h, the latitude up by
    // 0.0005 degree at rows 1-5; rows 6-12 standing. Time-out 2 min, wheelspin 1.05.
    // One step north: 6378.14 km * 0.0005 * pi / 180 = 0.05565977 km; five of them.
    // Row 0: 3600 s after the day's begin, a gap. Rows 1-5: motion of 10 s each; row 6 (speed 0,
    // the previous 20) motion too, with no distance: 60 s. Rows 7-12: stops of 10 s: 60 s.
    // Gap time: 86400 - 60 - 60 = 86280. Approximated distance: straight north, so 1.05 times
    // the track. Work from row 0 (t0) to row 7 (t0 + 70), the first row that is no longer working.
    const double step = 6378.14 * 0.0005 * M_PI / 180;
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QVERIFY(insertRows(*tdb, id, driveAndStop()));
    int frames = 0;
    const QList<JobAnswer> a = runJob(*tdb, "Report_2", mileageRequest({id}, day()), 0, &frames);
    QCOMPARE(a.size(), 1);
    QCOMPARE(a[0].command, QByteArray("Report_2"));
    QList<int> objects;
    QList<MileageBlock> blocks;
    QVERIFY(readMileage(a[0].data, objects, blocks));
    QCOMPARE(objects, QList<int>{id});
    const MileageBlock& b = blocks[0];
    QCOMPARE(b.starts, QList<int>{D0});
    QVERIFY2(std::fabs(b.lists[0].value(0) - 5 * step) < 1e-6, qPrintable(QString::number(b.lists[0].value(0), 'g', 12)));
    QVERIFY2(std::fabs(b.lists[1].value(0) - 5 * step * 1.05) < 1e-6, qPrintable(QString::number(b.lists[1].value(0), 'g', 12)));
    QCOMPARE(b.lists[3], QList<double>{60}); // motion
    QCOMPARE(b.lists[4], QList<double>{60}); // parking
    QCOMPARE(b.lists[5], QList<double>{86280}); // gap
    QCOMPARE(b.firstTime, QList<int>{D0 + 3600});
    QCOMPARE(b.lastTime, QList<int>{D0 + 3670});
    QCOMPARE(b.firstPoint, QList<QPoint>{QPoint(300000000, 500000000)});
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
    QList<double> l[11];
    QVERIFY(readReport12(runJob(*tdb, "Report_12", mileageRequest({with6}, day())).value(0).data, l));
    QCOMPARE(l[3], QList<double>{0});
}

void TestReports::mileageAcrossMidnight_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<double>("stepsBefore");
    QTest::addColumn<double>("motionBefore");
    // Rows every 10 s, driving north 5000 units a row, from 30 s before midnight + offset to 30 s
    // after. On the rows: steps M-30..M belong to day 1 (3 steps, 30 s), M..M+30 to day 2.
    QTest::newRow("a row at midnight") << 0 << 3.0 << 30.0;
    // Rows at M-35 ... M-5, M+5 ... M+25: 3 steps before, the step M-5..M+5 half each side
    // (3.5 steps, 35 s on day 1), 2.5 steps and 25 s on day 2.
    QTest::newRow("midnight between rows") << -5 << 3.5 << 35.0;
}

void TestReports::mileageAcrossMidnight()
{
    QFETCH(int, offset);
    QFETCH(double, stepsBefore);
    QFETCH(double, motionBefore);
    const int M = D0 + 86400;
    const double step = 6378.14 * 0.0005 * M_PI / 180; // 5000 units of 1e-7 degree, as in driveAndStop
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QList<ArchiveRow> rows;
    for (int k = 0; k <= 6; ++k) {
        ArchiveRow r;
        r.time = M - 30 + offset + 10 * k;
        r.x = 300000000;
        r.y = 500000000 + 5000 * k;
        r.speed = 20;
        r.extra.insert(QStringLiteral("sens_13"), 1);
        rows << r;
    }
    QVERIFY(insertRows(*tdb, id, rows));
    DateList two;
    two.starts << D0 << M;
    two.ends << M << M + 86400;
    QList<int> objects;
    QList<MileageBlock> blocks;
    QVERIFY(readMileage(runJob(*tdb, "Report_2", mileageRequest({id}, two)).value(0).data, objects, blocks));
    const MileageBlock& b = blocks[0];
    // Six steps in all, none lost at midnight; straight north, so the mileage is 1.05 the track.
    for (int day = 0; day < 2; ++day) {
        const double steps = day == 0 ? stepsBefore : 6 - stepsBefore;
        QVERIFY2(std::fabs(b.lists[0].value(day) - steps * step) < 1e-6, qPrintable(QString::number(b.lists[0].value(day), 'g', 12)));
        QVERIFY2(std::fabs(b.lists[1].value(day) - steps * step * 1.05) < 1e-6,
                 qPrintable(QString::number(b.lists[1].value(day), 'g', 12)));
    }
    QCOMPARE(b.lists[3], (QList<double>{motionBefore, 60 - motionBefore})); // motion time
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
    QList<double> l[11];
    QVERIFY(readReport12(runJob(*tdb, "Report_12", mileageRequest({id}, day())).value(0).data, l));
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

void TestReports::fuelFillingAtFirstSample()
{
    // 40 L a minute apart from 600 s before the day (the previous day's records, read to judge
    // the first ones of this day), then 40, 50, 60, 70 from midnight, then 70: a filling of 30 L
    // starting at the day's first sample, the same time as the starting level row. Consumption
    // 40 + 30 - 70 = 0, in report 2 and in report 12, which reads the fillings alone.
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13, 150});
    QList<ArchiveRow> rows;
    for (int k = -10; k < 10; ++k) {
        ArchiveRow r;
        r.time = D0 + 60 * k;
        r.x = 300000000;
        r.y = 500000000;
        r.extra = {{QStringLiteral("sens_13"), 1}, {QStringLiteral("sens_150"), 40 + 10 * qBound(0, k, 3)}};
        rows << r;
    }
    QVERIFY(insertRows(*tdb, id, rows));
    QList<int> objects;
    QList<MileageBlock> blocks;
    QVERIFY(readMileage(runJob(*tdb, "Report_2", mileageRequest({id}, day(), false, 5)).value(0).data, objects, blocks));
    QCOMPARE(blocks[0].lists[9], QList<double>{0}); // consumption
    QCOMPARE(blocks[0].lists[10], QList<double>{30}); // fillings
    QCOMPARE(blocks[0].lists[11], QList<double>{0}); // discharges
    QList<double> l[11];
    QVERIFY(readReport12(runJob(*tdb, "Report_12", mileageRequest({id}, day(), false, 5)).value(0).data, l));
    QCOMPARE(l[9], QList<double>{0});
}

void TestReports::oneFuelRule()
{
    // Two tanks, a record a minute: standing 06:00-06:30 at 60 + 40 = 100 L; driving to 07:30,
    // each tank losing 10 L (80 L); standing; 07:40-07:44 filled 40 + 20 = 60 L (140 L);
    // standing; 08:00-09:00 driving, 10 L from each tank (120 L); standing to 09:30.
    // Fuel used, every report alike: 100 + 60 - 120 = 40 L.
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13, 150, 151});
    QList<ArchiveRow> rows;
    int y = 500000000;
    // Both tanks from (a, b) to (c, d) over the minutes [from, to), speed kmh.
    auto add = [&](int from, int to, double a, double b, double c, double d, int kmh) {
        for (int m = from; m < to; ++m) {
            const double f = double(m - from) / (to - from);
            ArchiveRow r;
            r.time = D0 + 60 * m;
            r.x = 300000000;
            if (kmh > 0)
                y += 5000;
            r.y = y;
            r.speed = kmh;
            r.extra = {{QStringLiteral("sens_13"), 1}, {QStringLiteral("sens_150"), a + (c - a) * f},
                       {QStringLiteral("sens_151"), b + (d - b) * f}, {QStringLiteral("status_150"), 0},
                       {QStringLiteral("status_151"), 0}};
            rows << r;
        }
    };
    add(360, 390, 60, 40, 60, 40, 0);
    add(390, 450, 60, 40, 50, 30, 40);
    add(450, 460, 50, 30, 50, 30, 0);
    add(460, 464, 50, 30, 90, 50, 0);
    add(464, 480, 90, 50, 90, 50, 0);
    add(480, 540, 90, 50, 80, 40, 40);
    add(540, 571, 80, 40, 80, 40, 0);
    QVERIFY(insertRows(*tdb, id, rows));
    const int empty = TestBuild::addObject(tdb->db(), QStringLiteral("idle"), QString(), {13, 150});

    QList<int> objects;
    QList<MileageBlock> blocks;
    QVERIFY(readMileage(runJob(*tdb, "Report_2", mileageRequest({id}, day(), false, 5)).value(0).data, objects, blocks));
    QCOMPARE(blocks[0].lists[9], QList<double>{40});
    QCOMPARE(blocks[0].lists[10], QList<double>{60});
    QList<double> l[11];
    QVERIFY(readReport12(runJob(*tdb, "Report_12", mileageRequest({id}, day(), false, 5)).value(0).data, l));
    QCOMPARE(l[9], QList<double>{40});
    // The object without records: report 2 marks its day as no data (the client's total then
    // shows no data too).
    blocks.clear();
    QVERIFY(readMileage(runJob(*tdb, "Report_2", mileageRequest({empty}, day(), false, 5)).value(0).data, objects, blocks));
    QCOMPARE(blocks[0].lists[0], QList<double>{-1});
    QCOMPARE(blocks[0].lists[3], QList<double>{-1});
    QCOMPARE(blocks[0].lists[9], QList<double>{-1});

    const QByteArray req = request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(D0 + 86400) << QList<int>{id, empty} << QList<int>{D0} << QList<int>{D0 + 86400} << qint32(5)
          << qint32(5);
    });
    {
        QDataStream in(runJob(*tdb, "Report_3", req).value(0).data);
        in.setVersion(QDataStream::Qt_4_5);
        QList<int> o, starts;
        QList<double> f[6];
        in >> o >> starts;
        for (auto& x : f)
            in >> x;
        QCOMPARE(f[5], QList<double>{40});
    }
    QDataStream in(runJob(*tdb, "Report_20", req).value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> o;
    in >> o;
    QCOMPARE(o, (QList<int>{id, empty}));
    for (int object : {id, empty}) {
        qint32 got = 0;
        double v[10];
        in >> got;
        for (double& x : v)
            in >> x;
        QCOMPARE(got, object);
        if (object == id) {
            QCOMPARE(v[9], 40.0);
        } else {
            // Nothing recorded: no data in every column, not zeros.
            for (double x : v)
                QCOMPARE(x, -1.0);
        }
    }
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
}

void TestReports::fuelDayWithoutRecords()
{
    // Three days; records every 10 min at 80 L standing on the first and the third, none on the
    // second. Reports 2 and 3: the first and third days used, filled and lost 0 L (80 - 80, no
    // event); the second has no figure at all: -1, which the client shows as "No data".
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13, 150});
    QList<ArchiveRow> rows;
    for (int day : {0, 2})
        for (int t = 0; t < 86400; t += 600) {
            ArchiveRow r;
            r.time = D0 + day * 86400 + t;
            r.x = 300000000;
            r.y = 500000000;
            r.extra = {{QStringLiteral("sens_13"), 1}, {QStringLiteral("sens_150"), 80}, {QStringLiteral("status_150"), 0}};
            rows << r;
        }
    QVERIFY(insertRows(*tdb, id, rows));
    DateList three;
    for (int day = 0; day < 3; ++day) {
        three.starts << D0 + day * 86400;
        three.ends << D0 + (day + 1) * 86400;
    }
    QList<int> objects;
    QList<MileageBlock> blocks;
    QVERIFY(readMileage(runJob(*tdb, "Report_2", mileageRequest({id}, three)).value(0).data, objects, blocks));
    for (int list : {9, 10, 11})
        QCOMPARE(blocks[0].lists[list], (QList<double>{0, -1, 0}));
    InConnection c;
    QVERIFY(c.read(runJob(*tdb, "Report_3", inConnectionRequest(id, three)).value(0).data));
    QCOMPARE(c.fuel, (QList<double>{0, -1, 0}));
}

void TestReports::fuelAcrossSilenceAtDayEnd_data()
{
    QTest::addColumn<double>("after");
    QTest::newRow("a filling in the silence") << 130.0;
    QTest::newRow("a theft in the silence") << 30.0;
}

// Two days; records every 10 min standing at 80 L on the first up to 22:00, none until 06:00
// of the second, then every 10 min at `after` L. The event across the silence starts at the
// day's last record (22:00) and belongs to the first day, whose last level is the one after
// it: the first day, and the two days as one interval, filled or lost 50 L and used 80 + 50 -
// 130 = 0 L (or 80 - 30 = 50 L: what left the tank, the theft too); the second day 130 - 130
// or 30 - 30 = 0 L and no event.
void TestReports::fuelAcrossSilenceAtDayEnd()
{
    QFETCH(double, after);
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13, 150});
    QList<ArchiveRow> rows;
    for (int t = 0; t < 2 * 86400; t += 600) {
        if (t > 79200 && t < 86400 + 21600)
            continue;
        ArchiveRow r;
        r.time = D0 + t;
        r.x = 300000000;
        r.y = 500000000;
        r.extra = {{QStringLiteral("sens_13"), 1}, {QStringLiteral("sens_150"), t <= 79200 ? 80 : after}, {QStringLiteral("status_150"), 0}};
        rows << r;
    }
    QVERIFY(insertRows(*tdb, id, rows));
    DateList two, whole;
    for (int day = 0; day < 2; ++day) {
        two.starts << D0 + day * 86400;
        two.ends << D0 + (day + 1) * 86400;
    }
    whole.starts << D0;
    whole.ends << D0 + 2 * 86400;
    const bool filling = after > 80;
    for (const DateList& dates : {two, whole}) {
        const bool days = dates.count() == 2;
        QList<int> objects;
        QList<MileageBlock> blocks;
        QVERIFY(readMileage(runJob(*tdb, "Report_2", mileageRequest({id}, dates)).value(0).data, objects, blocks));
        const double used = filling ? 0 : 50;
        QCOMPARE(blocks[0].lists[9], days ? (QList<double>{used, 0}) : QList<double>{used});
        QCOMPARE(blocks[0].lists[filling ? 10 : 11], days ? (QList<double>{50, 0}) : QList<double>{50});
        QCOMPARE(blocks[0].lists[filling ? 11 : 10], days ? (QList<double>{0, 0}) : QList<double>{0});
        InConnection c;
        QVERIFY(c.read(runJob(*tdb, "Report_3", inConnectionRequest(id, dates)).value(0).data));
        QCOMPARE(c.fuel, days ? (QList<double>{used, 0}) : QList<double>{used});
    }
}

void TestReports::inConnectionShape()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QVERIFY(insertRows(*tdb, id, driveAndStop()));
    InConnection c;
    QVERIFY(c.read(runJob(*tdb, "Report_3", inConnectionRequest(id, day())).value(0).data));
    QCOMPARE(c.gap[0] + c.connected[0], 86400.0);
    QCOMPARE(c.connected[0], 120.0);
}

void TestReports::parkingSegments()
{
    // The rows of mileageHandFigures, no merging (minimum parking and detail 0): a gap from the
    // day's begin to t0, motion t0 -> t0 + 10 ... t0 + 40 -> t0 + 50 of one step times 1.05
    // each, motion t0 + 50 -> t0 + 60 of 0 (standing after moving), then six stops of 10 s.
    const double moved = 6378.14 * 0.0005 * M_PI / 180 * 1.05;
    const int t0 = D0 + 3600;
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QVERIFY(insertRows(*tdb, id, driveAndStop()));
    int bytes = 0;
    const QList<Segment> segs = parkingRun(*tdb, id, 0, 0, true, &bytes);
    QCOMPARE(bytes, 4 + 4 + 4 + 37 * segs.size());
    QStringList got, expected{QStringLiteral("2 %1-%2 0").arg(D0).arg(t0)};
    for (int k = 1; k <= 6; ++k)
        expected << QStringLiteral("1 %1-%2 %3").arg(t0 + 10 * (k - 1)).arg(t0 + 10 * k).arg(k <= 5 ? moved : 0.0, 0, 'f', 6);
    for (int k = 7; k <= 12; ++k)
        expected << QStringLiteral("0 %1-%2 0").arg(t0 + 10 * (k - 1)).arg(t0 + 10 * k);
    for (const Segment& s : segs)
        got << QStringLiteral("%1 %2-%3 %4").arg(int(s.kind)).arg(s.begin).arg(s.end).arg(s.value, 0, 'f', s.kind == 1 ? 6 : 0);
    QCOMPARE(got, expected);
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
    // Not the bare 0 of a cancel: "KillReport" with 1 and the reason.
    const QString reason = killReason(a);
    // What to do, no byte count (that is for the log).
    QCOMPARE(reason, QStringLiteral("The report is too large for one answer: choose a shorter period or fewer objects"));
}

void TestReports::parkingDayWithoutRecords()
{
    // Four day intervals; rows every 10 s standing 12:00:00-12:10:00 on the first day and the
    // third, none on the second and the fourth. Report 13 with the gaps shown: the first day's
    // gap up to noon, its stop 12:00-12:10 and the gap to its end; the second day a gap over the
    // whole of it, so that its day row stays (joined with the gaps either side, as across any
    // midnight: 43800-216000 s); the third day's stop (the list ends at the last record, as on
    // any day); the fourth day a gap over the whole of it (259200-345600 s).
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13});
    QList<ArchiveRow> rows;
    for (int day : {0, 2})
        for (int t = 43200; t <= 43800; t += 10) {
            ArchiveRow r;
            r.time = D0 + day * 86400 + t;
            r.x = 300000000;
            r.y = 500000000;
            r.extra.insert(QStringLiteral("sens_13"), 1);
            rows << r;
        }
    QVERIFY(insertRows(*tdb, id, rows));
    const QByteArray req = request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(D0 + 4 * 86400) << QList<int>{id} << QList<int>{D0, D0 + 86400, D0 + 2 * 86400, D0 + 3 * 86400}
          << QList<int>{D0 + 86400, D0 + 2 * 86400, D0 + 3 * 86400, D0 + 4 * 86400} << qint32(300) << qint32(0) << true << true << true
          << true;
    });
    QDataStream in(runJob(*tdb, "Report_13", req).value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> o;
    QList<Segment> segs;
    in >> o >> segs;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QStringList got;
    for (const Segment& s : segs)
        got << QStringLiteral("%1 %2-%3").arg(int(s.kind)).arg(s.begin - D0).arg(s.end - D0);
    QCOMPARE(got.join(QStringLiteral(", ")),
             QStringLiteral("2 0-43200, 0 43200-43800, 2 43800-216000, 0 216000-216600, 2 259200-345600"));
}

void TestReports::parkingWithoutNoDataTime()
{
    // Rows every 10 s: standing 06:00:00-07:00:00, driving 07:00:10-07:30:00 (speed 40, 9 m a
    // step), standing 07:30:10-08:00:00, no records until 10:00:00, standing 10:00:00-10:30:00.
    // The gaps before 06:00 and 08:00-10:00 are not to be shown. Report 13, minimum parking 300 s,
    // motion detail 3600 s:
    //   stop 06:00:00-07:00:00 (3600 s: 360 standing steps from the first row on);
    //   motion 07:00:00-07:30:00 (1800 s; the step to 07:30:10 still counts as motion, as the
    //     previous speed was 40, but moves nothing and so turns into a stop);
    //   stop 07:30:00-08:00:00 (1800 s);
    //   stop 10:00:00-10:30:00 (1800 s: the silence is left out and the stops either side of it
    //     stay apart).
    // Parking 7200 s; report 2 counts the same stops but the 10 s after the drive as motion:
    // motion 1800 + 10 = 1810 s, parking 3600 + 1790 + 1800 = 7190 s, no data 86400 - 9000 = 77400 s.
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13});
    QList<ArchiveRow> rows;
    int y = 500000000;
    auto add = [&](int from, int to, int kmh) {
        for (int t = from; t <= to; t += 10) {
            ArchiveRow r;
            r.time = D0 + t;
            r.x = 300000000;
            if (kmh > 0)
                y += 900;
            r.y = y;
            r.speed = kmh;
            r.extra.insert(QStringLiteral("sens_13"), 1);
            rows << r;
        }
    };
    add(6 * 3600, 7 * 3600, 0);
    add(7 * 3600 + 10, 7 * 3600 + 1800, 40);
    add(7 * 3600 + 1810, 8 * 3600, 0);
    add(10 * 3600, 10 * 3600 + 1800, 0);
    QVERIFY(insertRows(*tdb, id, rows));

    QStringList got;
    int parking = 0;
    for (const Segment& s : parkingRun(*tdb, id, 300, 3600, false)) {
        got << QStringLiteral("%1 %2-%3 %4").arg(int(s.kind)).arg(s.begin - D0).arg(s.end - D0).arg(s.duration);
        if (s.kind == 0)
            parking += s.duration;
    }
    const QStringList expected{QStringLiteral("0 21600-25200 3600"), QStringLiteral("1 25200-27000 1800"),
                               QStringLiteral("0 27000-28800 1800"), QStringLiteral("0 36000-37800 1800")};
    QCOMPARE(got, expected);
    QCOMPARE(parking, 7200);

    const QList<JobAnswer> m = runJob(*tdb, "Report_2", mileageRequest({id}, day()));
    QCOMPARE(m.size(), 1);
    QList<int> objects;
    QList<MileageBlock> blocks;
    QVERIFY(readMileage(m[0].data, objects, blocks));
    QCOMPARE(blocks[0].lists[3], QList<double>{1810}); // motion
    QCOMPARE(blocks[0].lists[4], QList<double>{7190}); // parking
    QCOMPARE(blocks[0].lists[5], QList<double>{77400}); // no data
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

void TestReports::invertedInterval_data()
{
    QTest::addColumn<QByteArray>("command");
    for (const char* c : {"Report_2", "Report_3", "Report_12", "Report_13", "Report_20", "Report_17"})
        QTest::newRow(c) << QByteArray(c);
}

void TestReports::invertedInterval()
{
    // The second interval ends an hour before it starts: refused with the reason, no negative
    // gap time computed.
    QFETCH(QByteArray, command);
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QVERIFY(insertRows(*tdb, id, driveAndStop()));
    DateList d = day();
    d.starts << D0 + 86400 + 7200;
    d.ends << D0 + 86400 + 3600;
    QCOMPARE(killReason(runJob(*tdb, command, mileageRequest({id}, d))), QStringLiteral("Interval 2 ends (%1) before it starts (%2): the request is refused").arg(D0 + 86400 + 3600).arg(D0 + 86400 + 7200));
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

// The texts of a Report_4 answer (objects, kind, times, texts, x, y); false when it does not read whole.
static bool actionTexts(const QList<JobAnswer>& a, QList<QString>& texts)
{
    QDataStream in(a.value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> objects, times, xs, ys;
    qint32 kind = -1;
    in >> objects >> kind >> times >> texts >> xs >> ys;
    return in.status() == QDataStream::Ok && in.atEnd();
}

// A route event's line names its rule and check point: in the list of an object's messages only
// for those who may read the rule's layer (its id negated in "Id_plugins").
void TestReports::actionsLogsOfRules()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("a"));
    const int user = TestBuild::addUser(tdb->db(), QStringLiteral("rules4"), QStringLiteral("r"));
    QVERIFY(id > 0 && user > 0);
    QVERIFY(TestBuild::addRight(tdb->db(), user, id, 201));
    QVERIFY(TestBuild::addRight(tdb->db(), user, 910, 201, 2));
    for (const auto& l : QList<QPair<int, QString>>{{0, "engine on {1}"}, {-910, "Patrol - Gate. Entry. {64}"}, {-911, "Secret - Depot. Entry. {64}"}})
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                                         "VALUES (?, ?, ?, 0, ?)"),
                          {D0 + 10 - l.first / 100, id, l.first, l.second}));
    const QByteArray req = request11([&](QDataStream& o) { o << qint32(D0) << qint32(D0 + 100) << QList<int>{id} << qint32(3) << qint32(0); });
    const QList<JobAnswer> a = runJob(*tdb, "Report_4", req, user);
    QList<QString> texts;
    QVERIFY(actionTexts(a, texts));
    QCOMPARE(texts, (QList<QString>{QStringLiteral("engine on {1}"), QStringLiteral("Patrol - Gate. Entry. {64}")}));
}

void TestReports::actionsLogsOfServers_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QStringList>("reads");
    QTest::newRow("user with a right on object 0") << false << QStringList();
    QTest::newRow("administrator with a right on object 0")
        << true << QStringList{QStringLiteral("server line {2}"), QStringLiteral("User 'boss' (IP: 10.0.0.7:5100) logged on to the system")};
}

// Object 0 stands for the servers: its lines (theirs, every user's log-on with his address) are
// the administrators', whatever rights a user holds on it.
void TestReports::actionsLogsOfServers()
{
    QFETCH(bool, admin);
    QFETCH(QStringList, reads);
    const int user = TestBuild::addUser(tdb->db(), QStringLiteral("servers4_%1").arg(admin), QStringLiteral("s"), admin);
    QVERIFY(user > 0);
    QVERIFY(TestBuild::addRight(tdb->db(), user, 0, 201));
    const int t0 = D0 + 700000 + (admin ? 1000 : 0);
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                                     "VALUES (?, 0, 0, 0, 'server line {2}'), "
                                     "(?, 0, 0, 0, 'User ''boss'' (IP: 10.0.0.7:5100) logged on to the system')"),
                      {t0 + 10, t0 + 20}));
    const QByteArray req = request11([&](QDataStream& o) { o << qint32(t0) << qint32(t0 + 100) << QList<int>{0} << qint32(3) << qint32(0); });
    const QList<JobAnswer> a = runJob(*tdb, "Report_4", req, user);
    QList<QString> texts;
    QVERIFY(actionTexts(a, texts));
    QCOMPARE(QStringList(texts), reads);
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
    // The car has no ignition sensor (145): its engine time is no data on the day, so in the
    // total too, not 0.
    QCOMPARE(v2[7], -1.0);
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

// ---------------------------------------------------------------------------------------------
// Zone entries over all zones

void TestReports::zoneEntriesWalk_data()
{
    QTest::addColumn<QList<int>>("zones");
    QTest::addColumn<QString>("types"); // one letter a row
    QTest::addColumn<QList<int>>("all");
    QTest::addColumn<QList<int>>("live");
    QTest::newRow("run entered and left, run at the last row") << QList<int>{0, 3, 3, 0, 3} << "rrrrr" << QList<int>{1, 1} << QList<int>{2, 1};
    QTest::newRow("direct move") << QList<int>{5, 7} << "rr" << QList<int>{0, 1} << QList<int>{1, 1};
    QTest::newRow("two zones, black-box row between") << QList<int>{0, 5, 5, 7, 0, 0} << "rrrarr" << QList<int>{2, 2} << QList<int>{1, 1};
    QTest::newRow("first row inside") << QList<int>{5, 5, 0} << "rrr" << QList<int>{0, 1} << QList<int>{0, 1};
    QTest::newRow("zone visited twice") << QList<int>{0, 4, 0, 4, 0, 0} << "rrrrrr" << QList<int>{2, 2} << QList<int>{2, 2};
    QTest::newRow("all black box") << QList<int>{0, 4, 0, 4, 0, 0} << "aaaaaa" << QList<int>{2, 2} << QList<int>{0, 0};
    QTest::newRow("one row") << QList<int>{5} << "r" << QList<int>{0, 0} << QList<int>{0, 0};
    QTest::newRow("no rows") << QList<int>{} << "" << QList<int>{0, 0} << QList<int>{0, 0};
}

void TestReports::zoneEntriesWalk()
{
    QFETCH(QList<int>, zones);
    QFETCH(QString, types);
    QFETCH(QList<int>, all);
    QFETCH(QList<int>, live);
    QVector<qint64> z;
    QVector<bool> l;
    for (int i = 0; i < zones.size(); ++i) {
        z << zones[i];
        l << (types.at(i) == QLatin1Char('r'));
    }
    QCOMPARE(Report::zoneEntries(z, l, false), all);
    QCOMPARE(Report::zoneEntries(z, l, true), live);
}

void TestReports::zoneEntriesArchive_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<int>>("all");
    QTest::addColumn<QList<int>>("live");
    // Rows used: 0 (r), 3 (a), 0 (r), 3 (r), then 0 (r) at the period's end; status 2 and
    // no-position rows left out.
    QTest::newRow("whole period") << D0 << D0 + 60 << QList<int>{1, 1} << QList<int>{1, 1};
    QTest::newRow("last row included") << D0 << D0 + 61 << QList<int>{2, 2} << QList<int>{1, 2};
    QTest::newRow("empty period") << D0 + 1000 << D0 + 2000 << QList<int>{0, 0} << QList<int>{0, 0};
}

void TestReports::zoneEntriesArchive()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<int>, all);
    QFETCH(QList<int>, live);
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("zones"));
    // time offset, zone, status, x, type
    const QList<QList<int>> z{{0, 0, 0, 10, 'r'}, {10, 3, 1, 10, 'a'}, {20, 3, 2, 10, 'r'}, {30, 3, 1, 0, 'r'},
                              {40, 0, 0, 10, 'r'}, {50, 3, 1, 10, 'r'}, {60, 0, 0, 10, 'r'}};
    QList<ArchiveRow> rows;
    for (const QList<int>& r : z) {
        ArchiveRow a;
        a.time = D0 + r[0];
        a.x = r[3];
        a.y = 20;
        a.type = QString(QChar(r[4]));
        a.extra = {{QStringLiteral("sens_52"), r[1]}, {QStringLiteral("status_52"), r[2]}};
        rows << a;
    }
    QVERIFY(insertRows(*tdb, id, rows));
    Report job("Report_1", QByteArray(), 0);
    QVERIFY(job.openDataBase(tdb->db()));
    QCOMPARE(job.find_zones_entries(from, to, id), all);
    QCOMPARE(job.find_zones_entries_r(from, to, id), live);
    QCOMPARE(job.find_zones_entries(from, to, id + 1000), (QList<int>{0, 0}));
}

// ---------------------------------------------------------------------------------------------
// Object settings

void TestReports::calibration_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QVariantMap>("first"); // keys as decimal text
    QTest::addColumn<QVariantMap>("second");
    const QVariantMap kept{{"1", 99.0}};
    for (const char* p : {"calibration_data", "calibration_data_idle", "calibration_data_passport"}) {
        const QString prop = QString::fromLatin1(p);
        QTest::newRow(qPrintable(prop + " two tables")) << prop << "100:10.5;200:21|50:5" << 0.85
                                                       << QVariantMap{{"1", 99.0}, {"100", 8.925}, {"200", 17.85}} << QVariantMap{{"50", 4.25}};
        QTest::newRow(qPrintable(prop + " no bar")) << prop << "100:10;200:20" << 1.0 << kept << QVariantMap();
    }
    QTest::newRow("empty second table") << "calibration_data" << "100:10|" << 1.0 << QVariantMap{{"1", 99.0}, {"100", 10.0}} << QVariantMap();
    QTest::newRow("entries without two numbers skipped")
        << "calibration_data" << "12.5:3;x:4;7;;8:y;9:1.5;|1:2|5:5" << 2.0 << QVariantMap{{"1", 99.0}, {"9", 3.0}} << QVariantMap{{"1", 4.0}};
    QTest::newRow("key replaces the caller's entry") << "calibration_data" << "1:7|" << 1.0 << QVariantMap{{"1", 7.0}} << QVariantMap();
}

void TestReports::calibration()
{
    QFETCH(QString, property);
    QFETCH(QString, text);
    QFETCH(double, factor);
    QFETCH(QVariantMap, first);
    QFETCH(QVariantMap, second);
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("tank"));
    QVERIFY(TestBuild::addProperty(tdb->db(), id, {property, text.toUtf8(), 10, QString(), QStringLiteral("t")}) > 0);
    Report job("Report_9", QByteArray(), 0);
    QVERIFY(job.openDataBase(tdb->db()));
    QMap<double, double> a{{1.0, 99.0}}, b;
    using Reader = void (Report::*)(int, double, QMap<double, double>*, QMap<double, double>*);
    const QMap<QString, Reader> readers{{"calibration_data", &Report::getCalibrationData},
                                        {"calibration_data_idle", &Report::getCalibrationIdleData},
                                        {"calibration_data_passport", &Report::getCalibrationDataPassport}};
    // Only the reader of this property sees it; the others leave the maps alone.
    for (auto it = readers.constBegin(); it != readers.constEnd(); ++it)
        if (it.key() != property)
            (job.*it.value())(id, factor, &a, &b);
    QCOMPARE(a, (QMap<double, double>{{1.0, 99.0}}));
    QVERIFY(b.isEmpty());
    (job.*readers.value(property))(id, factor, &a, &b);
    auto toMap = [](const QVariantMap& m) {
        QMap<double, double> out;
        for (auto it = m.constBegin(); it != m.constEnd(); ++it)
            out.insert(it.key().toDouble(), it.value().toDouble());
        return out;
    };
    auto same = [](const QMap<double, double>& x, const QMap<double, double>& y) {
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.constBegin(); it != x.constEnd(); ++it)
            if (std::fabs(it.value() - y.value(it.key())) > 1e-9)
                return false;
        return true;
    };
    QVERIFY2(same(a, toMap(first)), qPrintable(QStringLiteral("first has %1 entries").arg(a.size())));
    QVERIFY2(same(b, toMap(second)), qPrintable(QStringLiteral("second has %1 entries").arg(b.size())));
}

void TestReports::seasonRates_data()
{
    QTest::addColumn<QString>("summer"); // empty: key absent
    QTest::addColumn<QString>("winter");
    QTest::addColumn<QString>("start"); // UTC
    QTest::addColumn<bool>("rates");
    QTest::addColumn<bool>("isSummer");
    QTest::newRow("summer begins at its midnight") << "" << "" << "2015-03-30 00:00:00" << true << true;
    QTest::newRow("a second before") << "" << "" << "2015-03-29 23:59:59" << true << false;
    QTest::newRow("winter begins at its midnight") << "" << "" << "2015-10-30 00:00:00" << true << false;
    QTest::newRow("last summer second") << "" << "" << "2015-10-29 23:59:59" << true << true;
    QTest::newRow("own boundaries") << "01.06" << "01.09" << "2015-05-31 12:00:00" << true << false;
    QTest::newRow("own boundaries, summer") << "01.06" << "01.09" << "2015-06-01 00:00:00" << true << true;
    QTest::newRow("summer after winter: always winter") << "30.10" << "30.03" << "2015-07-01 00:00:00" << true << false;
    QTest::newRow("summer date that is no date") << "31.02" << "30.10" << "2015-07-01 00:00:00" << true << false;
    QTest::newRow("no rates") << "" << "" << "2015-07-01 00:00:00" << false << true;
}

void TestReports::seasonRates()
{
    QFETCH(QString, summer);
    QFETCH(QString, winter);
    QFETCH(QString, start);
    QFETCH(bool, rates);
    QFETCH(bool, isSummer);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Report_Server1.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        if (!summer.isEmpty())
            s.setValue(QStringLiteral("Main/SummerTime"), summer);
        if (!winter.isEmpty())
            s.setValue(QStringLiteral("Main/WinterTime"), winter);
    }
    Report::setSeasonFile(ini);
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("rates"));
    if (rates) {
        // A later row of the same name wins.
        for (const auto& p : QList<QPair<QString, QByteArray>>{{"summer_cons_motion", "1"}, {"summer_cons_motion", "30"},
                                                               {"summer_cons_parking", "2.5"}, {"winter_cons_motion", "35"},
                                                               {"winter_cons_parking", "3"}})
            QVERIFY(TestBuild::addProperty(tdb->db(), id, {p.first, p.second, 10, QString(), QStringLiteral("t")}) > 0);
    }
    Report job("Report_2", QByteArray(), 0);
    QVERIFY(job.openDataBase(tdb->db()));
    DateList d;
    const int s = int(QDateTime::fromString(start, QStringLiteral("yyyy-MM-dd hh:mm:ss")).toSecsSinceEpoch());
    d.starts << D0 << s;
    d.ends << D0 + 86400 << s + 86400;
    const QMultiMap<int, double> m = job.getConsumptionRate(id, d);
    Report::setSeasonFile(QString());
    QCOMPARE(m.size(), 4);
    // The standing rate comes first when listed, the motion rate second.
    QList<double> expected{0, 0};
    if (rates)
        expected = isSummer ? QList<double>{2.5, 30} : QList<double>{3, 35};
    QCOMPARE(m.values(1), expected);
}

// ---------------------------------------------------------------------------------------------
// Ships: their own statement (up to and with the period's end) and the engine run as a ship

namespace {

// A ship standing at one place: engine revolutions (sensor 164) above 50 for the first three
// rows, then below; rows every 10 s from T, the last at T + 60.
constexpr int T = D0 + 3600;
const QPoint kShipAt(300000000, 500000000);

QList<ArchiveRow> shipRows()
{
    QList<ArchiveRow> rows;
    const QList<int> rev{60, 60, 60, 0, 0, 0, 0};
    for (int k = 0; k < rev.size(); ++k) {
        ArchiveRow r;
        r.time = T + 10 * k;
        r.x = kShipAt.x();
        r.y = kShipAt.y();
        r.extra = {{QStringLiteral("sens_13"), 1}, {QStringLiteral("sens_164"), rev[k]}, {QStringLiteral("sens_165"), 0}};
        rows << r;
    }
    return rows;
}

QByteArray shipRequest2(int id)
{
    // The period ends at the last row's time: a ship's statement keeps that row.
    return request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(T + 60) << QList<int>{id} << QList<int>{D0} << QList<int>{D0 + 86400} << qint32(5) << qint32(5) << true
          << true << false;
    });
}

} // namespace

void TestReports::shipMileage()
{
    const int ship = TestBuild::addObject(tdb->db(), QStringLiteral("ship"), QString(), {13, 164});
    const int only163 = TestBuild::addObject(tdb->db(), QStringLiteral("boat"), QString(), {13, 163});
    QVERIFY(insertRows(*tdb, ship, shipRows()));
    QVERIFY(insertRows(*tdb, only163, shipRows()));
    QList<int> objects;
    QList<MileageBlock> blocks;
    QVERIFY(readMileage(runJob(*tdb, "Report_2", shipRequest2(ship)).value(0).data, objects, blocks));
    QVERIFY(readMileage(runJob(*tdb, "Report_2", shipRequest2(only163)).value(0).data, objects, blocks));
    // Ship: in motion while the revolutions are above 50 (2 spans of 10 s), standing the other
    // four spans up to and with the row at the period's end; the gap before the first row.
    const MileageBlock& s = blocks[0];
    QCOMPARE(s.starts, QList<int>{D0});
    const QList<double> ship2to10[9] = {{0}, {0}, {-1}, {20}, {40}, {86400 - 60}, {0}, {-1}, {0}};
    for (int f = 0; f < 9; ++f)
        QCOMPARE(s.lists[f], ship2to10[f]);
    QCOMPARE(s.lists[9], QList<double>{0});  // no fuel rows: nothing consumed
    QCOMPARE(s.lists[10], QList<double>{0}); // no fillings
    QCOMPARE(s.lists[11], QList<double>{0}); // no discharges
    QCOMPARE(s.firstTime, QList<int>{T});
    QCOMPARE(s.lastTime, QList<int>{T + 30});
    QCOMPARE(s.firstFuel, QList<double>{0});
    QCOMPARE(s.lastFuel, QList<double>{0});
    QCOMPARE(s.firstPoint, QList<QPoint>{kShipAt});
    QCOMPARE(s.lastPoint, QList<QPoint>{kShipAt});
    // Sensor 163 alone makes no ship in this report: a vehicle that never moves, without the
    // row at the period's end.
    const MileageBlock& v = blocks[1];
    const QList<double> car2to10[9] = {{0}, {0}, {-1}, {0}, {50}, {86400 - 50}, {0}, {-1}, {0}};
    for (int f = 0; f < 9; ++f)
        QCOMPARE(v.lists[f], car2to10[f]);
    QCOMPARE(v.firstTime, QList<int>{-1});
    QCOMPARE(v.firstPoint, QList<QPoint>{kShipAt});
}

void TestReports::shipInConnection()
{
    // Sensor 163 alone makes a ship in the in-connection report.
    const int only163 = TestBuild::addObject(tdb->db(), QStringLiteral("boat"), QString(), {13, 163});
    const int car = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QVERIFY(insertRows(*tdb, only163, shipRows()));
    QVERIFY(insertRows(*tdb, car, shipRows()));
    const QByteArray req = request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(T + 60) << QList<int>{only163, car} << QList<int>{D0} << QList<int>{D0 + 86400} << qint32(5) << qint32(5);
    });
    const QList<JobAnswer> a = runJob(*tdb, "Report_3", req);
    QDataStream in(a.value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> o, starts[2];
    QList<double> fields[2][6];
    in >> o;
    for (int b = 0; b < 2; ++b) {
        in >> starts[b];
        for (auto& f : fields[b])
            in >> f;
    }
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QCOMPARE(o, (QList<int>{only163, car}));
    // gap, connected, satellite loss, engine time, norm fuel, sensor fuel
    const QList<double> ship[6] = {{86400 - 60}, {60}, {0}, {-1}, {0}, {0}};
    const QList<double> vehicle[6] = {{86400 - 50}, {50}, {0}, {-1}, {0}, {0}};
    for (int f = 0; f < 6; ++f) {
        QCOMPARE(fields[0][f], ship[f]);
        QCOMPARE(fields[1][f], vehicle[f]);
    }
}

void TestReports::shipParking_data()
{
    QTest::addColumn<int>("detail");
    QTest::addColumn<QList<int>>("begins");
    QTest::addColumn<QList<int>>("ends");
    QTest::addColumn<QList<int>>("kinds");
    // As cut: the gap up to the first row, two motions of 10 s without distance, four stops.
    QTest::newRow("as cut") << 0 << QList<int>{D0, T, T + 10, T + 20, T + 30, T + 40, T + 50}
                            << QList<int>{T, T + 10, T + 20, T + 30, T + 40, T + 50, T + 60} << QList<int>{2, 1, 1, 0, 0, 0, 0};
    // Reworked: motions without distance become stops and the stops merge into one.
    QTest::newRow("motion detail") << 60 << QList<int>{D0, T} << QList<int>{T, T + 60} << QList<int>{2, 0};
}

void TestReports::shipParking()
{
    QFETCH(int, detail);
    QFETCH(QList<int>, begins);
    QFETCH(QList<int>, ends);
    QFETCH(QList<int>, kinds);
    const int ship = TestBuild::addObject(tdb->db(), QStringLiteral("ship"), QString(), {13, 165});
    QVERIFY(insertRows(*tdb, ship, shipRows()));
    const QByteArray req = request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(T + 60) << QList<int>{ship} << QList<int>{D0} << QList<int>{D0 + 86400} << qint32(0) << qint32(detail)
          << true << true << true << true;
    });
    const QList<JobAnswer> a = runJob(*tdb, "Report_13", req);
    QDataStream in(a.value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> o;
    QList<Segment> segs;
    in >> o >> segs;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QList<int> b, e, k;
    for (const Segment& s : segs) {
        b << s.begin;
        e << s.end;
        k << s.kind;
        QCOMPARE(s.duration, s.end - s.begin);
        QCOMPARE(s.value, 0.0);
        QCOMPARE(QPoint(int(s.x), int(s.y)), kShipAt);
    }
    QCOMPARE(b, begins);
    QCOMPARE(e, ends);
    QCOMPARE(k, kinds);
}

QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
