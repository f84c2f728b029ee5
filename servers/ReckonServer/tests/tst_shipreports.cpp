// The vessel reports 17, 18, 19, 23, 25, 27 and 32 on small row tables in the test database (TZ
// fixed), answers decoded field by field, and the river line read from a map in the same
// database; expected figures worked out by hand in the comments.

#include "servers/ReckonServer/tests/reportrig.h"

#include "mapstore/mapdb.h"
#include "mapstore/mgraph.h"
#include "servers/reckonengine/ship.h"

#include <QTemporaryDir>

#include <cmath>
#include <ctime>

namespace {

// 1699920000 is 19675 * 86400, so D0 starts a day in UTC, while under the Moscow zone set in
// initTestCase the local clock reads 03:00. Expected times are written as offsets from D0 and do
// not depend on the zone.
constexpr int D0 = 1699920000; // a UTC midnight
constexpr int X0 = 300000000, Y0 = 500000000;

// Builds n adjoining days: the end of day i is the start of day i + 1, so days(2) gives starts D0,
// D0 + 86400 and ends D0 + 86400, D0 + 172800. n must be at least 1, because shipRequest takes the
// first start and the last end.
DateList days(int n)
{
    DateList d;
    for (int i = 0; i < n; ++i) {
        d.starts << D0 + 86400 * i;
        d.ends << D0 + 86400 * (i + 1);
    }
    return d;
}

// Writes the part that reports 17, 18, 19, 23, 25 and 32 share: the outer limits of the whole
// span, the objects, then the starts and ends of the periods. The tail callback adds the
// parameters of the one report to the same stream, and their types and order must match what that
// report reads.
QByteArray shipRequest(const QList<int>& objects, const DateList& d, const std::function<void(QDataStream&)>& tail)
{
    return request11([&](QDataStream& o) {
        o << qint32(d.starts.first()) << qint32(d.ends.last()) << objects << d.starts << d.ends;
        tail(o);
    });
}

// Half an hour of a ship at anchor, a row a minute from 01:00: left main engine 2 l/min, left and
// third diesel generators 1 l/min, boiler on, revolutions as given.
QList<ArchiveRow> anchored(int rev163 = 0, int rev162 = 0)
{
    QList<ArchiveRow> rows;
    // Both ends are included, so there are 31 rows but 30 intervals of 60 s; the expected figures
    // count intervals. The last row is at 01:30, well inside day 1, which leaves day 2 of days(2)
    // without rows.
    for (int k = 0; k <= 30; ++k) {
        ArchiveRow r;
        r.time = D0 + 3600 + 60 * k;
        r.x = X0;
        r.y = Y0;
        r.extra = {{"sens_13", 1},  {"sens_117", 2},       {"sens_121", 0},       {"sens_172", 1},
                   {"sens_173", 0}, {"sens_174", 1},       {"sens_145", 1},       {"sens_163", rev163},
                   {"sens_162", rev162}, {"sens_164", 0}, {"sens_165", 0}};
        rows << r;
    }
    return rows;
}

QDataStream& reader(QDataStream& in)
{
    // The version fixes how lists, points and strings are encoded, so it has to be set before the
    // first read from an answer. The callers pass their own stream and ignore the returned
    // reference, which is the same stream.
    in.setVersion(QDataStream::Qt_4_5);
    return in;
}

// Stores one named property of an object, with the value bound as UTF-8 bytes. It only inserts; a
// property that is already there is changed with an UPDATE, as analytic27 does for its wide curve.
bool objectProperty(TestDatabase& tdb, int id, const QString& name, const QString& value)
{
    return tdb.exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") VALUES (?, ?, ?)"),
                    {id, name, value.toUtf8()});
}

using Rows = QList<QVector<QVariant>>;

// Makes a row table in memory, so the calculations can be tested without rows in the database.
// Values are matched to columns by position, so each row must follow the order of names.
RowTable table(const QStringList& names, const Rows& rows)
{
    RowTable t;
    t.setColumns(names);
    for (const auto& r : rows)
        t.appendRow(r);
    return t;
}

} // namespace

// Gives the tests direct calls to static functions of Report, so that single calculations can be
// checked on tables made by hand, without a request or an answer to decode.
class ReportAccess
{
public:
    static QList<double> totalFuel(const Ship& s) { return Report::totalFuel(s); }
    static double bandFuel(double v) { return Report::bandFuel(v); }
    // In seconds and fuel, element 0 is the left engine and element 1 the right one. Both run
    // parallel to lower and upper: index i is the same band in all the lists.
    static void bands(const RowTable& rows, qint64 min, qint64 max, qint64 step, double density, QList<int> seconds[2],
                      QList<double> fuel[2], QList<int>& lower, QList<int>& upper)
    {
        Report::revolutionBands(rows, min, max, step, density, nullptr, seconds, fuel, lower, upper);
    }
    // Flattens the result into one vector of vectors: element 0 holds the closing times of the
    // steps and element k the curve k - 1. The numbering is the same as in the answer of report
    // 25, where the times also come first and ten curves follow.
    static QVector<QVector<double>> steps(const RowTable& rows, const QList<bool>& curves, int detail)
    {
        const auto b = Report::graphSteps(rows, curves, detail, nullptr, nullptr);
        // The braces make a vector with one element, the list of times, and the curves are
        // appended behind it.
        QVector<QVector<double>> out{b.times};
        for (const auto& v : b.curves)
            out << v;
        return out;
    }
};

Q_DECLARE_METATYPE(Rows)

class TestShipReports : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls the slots by name: initTestCase once before the tests, init before each test
    // function and again before each of its data rows, cleanupTestCase once at the end. A slot
    // ending in _data fills the table for the test of the same name.
    void initTestCase();
    void init();
    void cleanupTestCase();
    void fuel17();
    void fuel17Refused();
    void particulars18();
    void motion19();
    void consolidated23();
    void accounting32();
    void progressFrames_data();
    void progressFrames();
    void totalFuel();
    void graphSteps();
    void graph25();
    void river25();
    void bands_data();
    void bands();
    void bandRounding();
    void analytic27();

private:
    // One database serves all the tests, so objects and rows of earlier tests are still there.
    // Each test therefore adds its own objects and asks for those ids.
    std::unique_ptr<TestDatabase> tdb;
    // Holds the settings file written by river25; the directory is removed together with the test
    // object.
    QTemporaryDir dir;
};

void TestShipReports::initTestCase()
{
    // Set before the database object is created, so that its construction already runs in the
    // fixed zone. Moscow time is three hours ahead of UTC.
    qputenv("TZ", "Europe/Moscow");
    // Makes the C library take over the changed TZ at once instead of keeping a zone it may have
    // read before.
    tzset();
    tdb = std::make_unique<TestDatabase>();
}

void TestShipReports::init()
{
    REQUIRE_TEST_DB(*tdb);
    // The limit is static state of Report and would carry over from one test to the next, so each
    // test and each data row starts from the same value.
    Report::setAnswerLimit(Report::MaxAnswerBytes);
}

void TestShipReports::cleanupTestCase()
{
    // Releases the database as the last step of the run instead of leaving it to the destructor of
    // the test object.
    tdb.reset();
}

// ---------------------------------------------------------------------------------------------

void TestShipReports::fuel17()
{
    // Neither ship has sensor 121 or 173, so the right engine and the right diesel are expected to
    // give 0 on the day with rows. That differs from -1, which stands for a day without rows.
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("ship a"), QString(), {13, 117, 145, 172});
    const int b = TestBuild::addObject(tdb->db(), QStringLiteral("ship b"), QString(), {13, 117, 145, 172});
    QVERIFY(insertRows(*tdb, a, anchored()));
    QVERIFY(insertRows(*tdb, b, anchored()));
    // Ship a alone gets this property. Ship b has none, and its expected 3.4 kg for half an hour
    // shows the rate used then: 6.8 kg an hour.
    QVERIFY(objectProperty(*tdb, a, QStringLiteral("kotel"), QStringLiteral("9.5")));
    const QList<JobAnswer> ans = runJob(*tdb, "Report_17", shipRequest({a, b}, days(2), [](QDataStream& o) { o << 0.8; }));
    QCOMPARE(ans.size(), 1);
    QCOMPARE(ans[0].command, QByteArray("Report_17"));
    QDataStream in(ans[0].data);
    reader(in);
    // The ids come once at the head of the answer; after them follows one block of six lists for
    // each object, in the order of the request.
    QList<int> objects;
    in >> objects;
    QCOMPARE(objects, (QList<int>{a, b}));
    // 30 steps of 60 s within the 121 s time-out: main left 30 * 2 l = 60 l * 0.8 = 48 kg; left
    // diesel 30 l * 0.8 = 24 kg (its column is read); boiler 1800 s = 0.5 h * 9.5 = 4.75 kg, the
    // second ship 0.5 * 6.8 = 3.4 kg. Day 2 has no rows: -1.
    for (double boiler : {4.75, 3.4}) {
        QList<int> starts;
        QList<double> mainL, mainR, dieselL, dieselR, boil;
        in >> starts >> mainL >> mainR >> dieselL >> dieselR >> boil;
        QCOMPARE(starts, days(2).starts);
        QCOMPARE(mainL, (QList<double>{48, -1}));
        QCOMPARE(mainR, (QList<double>{0, -1}));
        QCOMPARE(dieselL, (QList<double>{24, -1}));
        QCOMPARE(dieselR, (QList<double>{0, -1}));
        QCOMPARE(boil, (QList<double>{boiler, -1}));
    }
    // Both conditions are needed to prove the layout: a field too many in the reader sets the
    // status to ReadPastEnd, and a field too few leaves bytes over, so that atEnd is false.
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
}

void TestShipReports::fuel17Refused()
{
    // Compared with fuel17 the object lacks sensors 145 and 172. The report then gives -1 in all
    // five lists, the left main engine included, although its sensor 117 is present and rows are
    // stored.
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("ship"), QString(), {13, 117});
    QVERIFY(insertRows(*tdb, a, anchored()));
    const QList<JobAnswer> ans = runJob(*tdb, "Report_17", shipRequest({a}, days(1), [](QDataStream& o) { o << 0.8; }), 77);
    // value(0) gives an empty answer when no answer came, where operator[] would be out of range.
    // Reading from the empty data then fails the status check below, and the test ends as a plain
    // failure.
    QDataStream in(ans.value(0).data);
    reader(in);
    QList<int> objects, starts;
    QList<double> l[5];
    in >> objects >> starts >> l[0] >> l[1] >> l[2] >> l[3] >> l[4];
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    for (const auto& list : l)
        QCOMPARE(list, QList<double>{-1});
    // An empty request answers the empty list.
    const QList<JobAnswer> e = runJob(*tdb, "Report_17", shipRequest({}, days(1), [](QDataStream& o) { o << 0.8; }));
    QDataStream ein(e.value(0).data);
    reader(ein);
    ein >> objects;
    QVERIFY(objects.isEmpty() && ein.atEnd());
}

void TestShipReports::particulars18()
{
    // Left engine 100 and 101: 100 (whole division); right 50 ignored: 0. Day 2: -1.
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("ship"), QString(), {13, 162, 163, 164, 165});
    QList<ArchiveRow> rows = anchored(100, 50);
    rows[1].extra["sens_163"] = 101;
    // Two of the 31 rows are stored, a minute apart. The left average is (100 + 101) / 2 = 201 / 2
    // = 100 in integers.
    QVERIFY(insertRows(*tdb, a, rows.mid(0, 2)));
    const QList<JobAnswer> ans = runJob(*tdb, "Report_18", shipRequest({a}, days(2), [](QDataStream& o) { o << qint32(0); }));
    QDataStream in(ans.value(0).data);
    reader(in);
    QList<int> objects, starts, r[4];
    QList<double> speed, mileage, motion;
    in >> objects >> starts >> r[0] >> r[1] >> r[2] >> r[3] >> speed >> mileage >> motion;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QCOMPARE(r[0], (QList<int>{100, -1}));
    QCOMPARE(r[1], (QList<int>{0, -1}));
    QCOMPARE(r[2], (QList<int>{0, -1}));
    // The mark for a day without rows depends on the list: the speed is 0 on day 2, while
    // revolutions and mileage are -1.
    QCOMPARE(speed, (QList<double>{0, 0}));
    QCOMPARE(mileage.value(1), -1.0);
}

void TestShipReports::motion19()
{
    // A ship (sensor 164) reads the row at the period end, an object without revolution sensors
    // does not: its last segment ends before it.
    const int ship = TestBuild::addObject(tdb->db(), QStringLiteral("ship"), QString(), {13, 164});
    const int car = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
    QList<ArchiveRow> rows;
    // Eleven rows, ten minutes apart; the last one is at D0 + 6000, exactly the end of the period
    // asked for below. The row before it is at D0 + 5400, and this gap is what tells the two
    // objects apart.
    for (int k = 0; k <= 10; ++k) {
        ArchiveRow r;
        r.time = D0 + 600 * k;
        r.x = X0;
        r.y = Y0;
        r.extra = {{"sens_13", 1}};
        rows << r;
    }
    // Both objects get identical rows, so sensor 164 is the one difference that can move the end
    // of the last segment.
    QVERIFY(insertRows(*tdb, ship, rows));
    QVERIFY(insertRows(*tdb, car, rows));
    DateList d;
    d.starts << D0;
    d.ends << D0 + 6000;
    const QList<JobAnswer> ans =
        runJob(*tdb, "Report_19", shipRequest({ship, car}, d, [](QDataStream& o) { o << qint32(900) << qint32(1800); }));
    QDataStream in(ans.value(0).data);
    reader(in);
    QList<int> objects;
    QList<Segment> s1, s2;
    in >> objects >> s1 >> s2;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QVERIFY(!s1.isEmpty() && !s2.isEmpty());
    // The largest end is searched for, so the check does not depend on the order or the number of
    // segments. Starting from 0 is enough, since the ends are Unix times.
    int end1 = 0, end2 = 0;
    for (const Segment& s : s1)
        end1 = qMax(end1, s.end);
    for (const Segment& s : s2)
        end2 = qMax(end2, s.end);
    // On failure the message shows both ends as seconds from D0, which can be compared directly
    // with the row times 5400 and 6000.
    QVERIFY2(end1 > end2, qPrintable(QStringLiteral("%1 %2").arg(end1 - D0).arg(end2 - D0)));
}

void TestShipReports::consolidated23()
{
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("ship"), QString(), {13, 117, 145, 163, 172, 174});
    // Left engine at 1000 rev/min, right engine at 0. This is why the right list of the calibrated
    // figures holds 0 on day 1, although the curve below has a right half too.
    QVERIFY(insertRows(*tdb, a, anchored(1000, 0)));
    QVERIFY(objectProperty(*tdb, a, QStringLiteral("kotel"), QStringLiteral("9.5")));
    // Idle curve of the left engine (shaft 0): 500 -> 1, 1000 -> 2 times the density 0.8; the
    // reduced fit through both is exact: y = 0.8 * x / 500, 1000 rev/min = 1.6 kg/h. Rows of a
    // minute: 30 counted steps less the last row's: 29 min * 1.6 / 60 = 0.7733 kg.
    QVERIFY(objectProperty(*tdb, a, QStringLiteral("calibration_data_idle"), QStringLiteral("500:1;1000:2|500:1;1000:2")));
    const QList<JobAnswer> ans =
        runJob(*tdb, "Report_23", shipRequest({a}, days(2), [](QDataStream& o) { o << 0.8 << false << qint32(600); }));
    QDataStream in(ans.value(0).data);
    reader(in);
    QList<int> objects;
    in >> objects;
    QList<int> starts;
    in >> starts;
    // Seventeen lists of the same type follow one another and are read by index. The meaning of an
    // index depends on the order of writing, so a list added to the answer in front of them shifts
    // all the figures checked below.
    QList<double> d[17];
    for (auto& l : d)
        in >> l;
    QList<double> parking, motion, noData;
    in >> parking >> motion >> noData;
    QList<int> rev[4];
    for (auto& l : rev)
        in >> l;
    QList<double> speed, mileage, along, against, sea;
    QList<QPoint> first, last;
    QList<double> expL, expR;
    in >> speed >> mileage >> along >> against >> sea >> first >> last >> expL >> expR;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QCOMPARE(starts, days(2).starts);
    // Amounts and hours are -1 on a day without rows, but the rates per hour are 0. Both marks
    // appear below, so a change to one of them must not be copied to the other.
    QCOMPARE(d[0], (QList<double>{48, -1}));      // main left
    QCOMPARE(d[2], (QList<double>{96, 0}));       // 48 kg in 0.5 h; day 2 never worked: 0
    QCOMPARE(d[4], (QList<double>{0.5, -1}));     // main left hours
    QCOMPARE(d[6], (QList<double>{24, -1}));      // left diesel
    // Third diesel, sensor 174: 30 minutes at 1 l/min are 30 l, times 0.8 gives 24 kg; over 0.5 h
    // that is the rate of 48 checked next.
    QCOMPARE(d[8], (QList<double>{24, -1}));      // third diesel
    QCOMPARE(d[11], (QList<double>{48, 0}));      // third diesel per hour
    QCOMPARE(d[15], (QList<double>{0.5, -1}));    // boiler hours
    QCOMPARE(d[16], (QList<double>{4.75, -1}));   // boiler fuel
    QCOMPARE(rev[0], (QList<int>{1000, -1}));
    QCOMPARE(first.value(0), QPoint(X0, Y0));
    // Without the movement direction the river lists hold -1 s as hours: -0.00.
    QCOMPARE(along, (QList<double>{0, 0}));
    QCOMPARE(sea, (QList<double>{0, 0}));
    // Compared with a tolerance because the figure comes out of a fitted curve and a sum over the
    // rows, where the last binary digits may differ.
    QVERIFY(std::fabs(expL.value(0) - 29 * 1.6 / 60) < 1e-9);
    QCOMPARE(expL.value(1), -1.0);
    QCOMPARE(expR.value(0), 0.0);
    QCOMPARE(noData.size(), 2);
}

void TestShipReports::accounting32()
{
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("ship"), QString(), {13, 117, 145, 163, 172, 174});
    QVERIFY(insertRows(*tdb, a, anchored(1000, 700)));
    QVERIFY(objectProperty(*tdb, a, QStringLiteral("kotel"), QStringLiteral("9.5")));
    // Two periods of two hours instead of days. All rows lie between 3600 and 5400 s after D0, so
    // the first period gets everything and the second stays empty.
    DateList d;
    d.starts << D0 << D0 + 7200;
    d.ends << D0 + 7200 << D0 + 14400;
    const QList<JobAnswer> ans = runJob(*tdb, "Report_32", shipRequest({a}, d, [](QDataStream& o) { o << 0.8 << qint32(600); }));
    QDataStream in(ans.value(0).data);
    reader(in);
    QList<int> objects, starts, ends, revL, revR;
    QList<double> total, mileage, parking;
    QList<QPoint> start;
    in >> objects >> starts >> ends >> total >> mileage >> parking >> revL >> revR >> start;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QCOMPARE(starts, d.starts);
    QCOMPARE(ends, d.ends);
    // 48 (main) + 24 (left diesel) + 24 (third diesel) + 4.75 (boiler); nothing in step 2.
    QCOMPARE(total, (QList<double>{100.75, 0}));
    QCOMPARE(revL, (QList<int>{1000, -1}));
    QCOMPARE(revR, (QList<int>{700, -1}));
    // A period without rows has no start position; the point (-1, -1) stands for it.
    QCOMPARE(start, (QList<QPoint>{QPoint(X0, Y0), QPoint(-1, -1)}));
}

// The progress frames of the vessel reports, step:percent in order, for two vessels with rows;
// a frame goes out only on change.
void TestShipReports::progressFrames_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QStringList>("frames");
    // Each tail is turned into bytes here and joined to the common part of the request in
    // progressFrames. This holds as long as request11 writes nothing but what the callback
    // streams.
    auto tail = [](const std::function<void(QDataStream&)>& fill) { return request11(fill); };
    // Per vessel: rights and rows at 15, loaded 40, engine set up 55, the passes 60 to 90, 95.
    QTest::newRow("17") << QByteArray("Report_17") << tail([](QDataStream& o) { o << 0.8; })
                        << QStringList{"0:15", "0:40", "0:55", "0:60", "0:65", "0:70", "0:75", "0:80", "0:85", "0:90", "0:95",
                                       "1:15", "1:40", "1:55", "1:60", "1:65", "1:70", "1:75", "1:80", "1:85", "1:90", "1:95"};
    // 11, then the passes 45 to 90 (70 for the one interval).
    QTest::newRow("18") << QByteArray("Report_18") << tail([](QDataStream& o) { o << qint32(0); })
                        << QStringList{"0:11", "0:45", "0:55", "0:68", "0:70", "0:85", "0:90",
                                       "1:11", "1:45", "1:55", "1:68", "1:70", "1:85", "1:90"};
    // 7, loaded 30, the passes 33 to 95; 97 before the answer.
    const QStringList passes23{"33", "35", "38", "40", "43", "48", "53", "68", "73", "78", "83", "88", "93", "95"};
    // The frames of both vessels are built from one list of passes, so a pass added or moved has
    // to be changed in passes23 alone, for this row and for that of report 32.
    QStringList f23;
    for (int i = 0; i < 2; ++i) {
        f23 << QStringLiteral("%1:7").arg(i) << QStringLiteral("%1:30").arg(i);
        for (const QString& p : passes23)
            f23 << QStringLiteral("%1:%2").arg(i).arg(p);
    }
    // 97 goes out once for the whole job, after both vessels, and carries the index of the last
    // one. It is added to a copy of the list.
    QTest::newRow("23") << QByteArray("Report_23") << tail([](QDataStream& o) { o << 0.8 << false << qint32(600); })
                        << (QStringList(f23) << "1:97");
    // As 23 without the calibration, then 98 per vessel.
    QStringList f32;
    for (int i = 0; i < 2; ++i) {
        f32 << QStringLiteral("%1:7").arg(i) << QStringLiteral("%1:30").arg(i);
        for (const QString& p : passes23)
            f32 << QStringLiteral("%1:%2").arg(i).arg(p);
        // Here the closing frame belongs to the vessel, so it stands inside the loop and appears
        // as 0:98 and 1:98.
        f32 << QStringLiteral("%1:98").arg(i);
    }
    QTest::newRow("32") << QByteArray("Report_32") << tail([](QDataStream& o) { o << 0.8 << qint32(600); }) << f32;
}

void TestShipReports::progressFrames()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, tail);
    QFETCH(QStringList, frames);
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("ship a"), QString(), {13, 117, 145, 163, 172});
    const int b = TestBuild::addObject(tdb->db(), QStringLiteral("ship b"), QString(), {13, 117, 145, 163, 172});
    QVERIFY(insertRows(*tdb, a, anchored(1000, 0)));
    QVERIFY(insertRows(*tdb, b, anchored(1000, 0)));
    // The common part is written with an empty tail, and the prepared bytes are appended. A
    // QDataStream writes no header or end mark, so the joined bytes read like one stream.
    QByteArray request = shipRequest({a, b}, days(1), [](QDataStream&) {});
    request += tail;
    // The job is built here instead of through runJob, because the progress signal must be
    // connected before the run starts.
    Report job(command, request, 0);
    QStringList got;
    // A frame is three 32-bit numbers: the count of vessels, the index of the current one and the
    // percentage. A failed QCOMPARE leaves just this lambda, so the job runs on, and that frame is
    // missing from got.
    QObject::connect(&job.progress, &Progress::sendData, [&](QByteArray, QByteArray d, QColor, int) {
        QDataStream in(d);
        in.setVersion(QDataStream::Qt_4_5);
        qint32 all = 0, step = 0, percent = 0;
        in >> all >> step >> percent;
        QCOMPARE(all, 2);
        got << QStringLiteral("%1:%2").arg(step).arg(percent);
    });
    int answers = 0;
    QObject::connect(&job, &Report::sendData, [&](QByteArray, QByteArray, QColor, int) { ++answers; });
    QVERIFY(job.openDataBase(tdb->db()));
    // Called directly, run works in this thread and comes back when the job is done, so the frames
    // and the answer count can be compared right after it.
    job.run();
    QCOMPARE(answers, 1);
    QCOMPARE(got, frames);
}

void TestShipReports::totalFuel()
{
    RowTable none;
    // The ship keeps working on the table it is given by address, so none has to outlive it. The
    // table has no columns or rows: every figure in the lists comes from the assignments below.
    Ship s(&none, D0, D0 + 7200, days(1));
    s.getLists();
    s.consumptionMainLeft = {10.5};
    s.consumptionMainRight = {-1};
    s.consumptionDiselLeft = {2};
    s.consumptionDiselRight = {0};
    s.consumptionDiselThird = {0};
    s.consumptionBoler = {3.25};
    // 10.5 + 2 + 0 + 0 + 3.25 = 15.75. The -1 of the right engine marks missing data and is left
    // out; adding it would give 14.75.
    QCOMPARE(ReportAccess::totalFuel(s), QList<double>{15.75});
    // Getting the lists again from the empty table drops the figures set by hand. The total is
    // then one entry of 0 for the one day, not an empty list.
    s.getLists();
    QCOMPARE(ReportAccess::totalFuel(s), QList<double>{0});
}

// ---------------------------------------------------------------------------------------------
// 25

void TestShipReports::graphSteps()
{
    const QStringList names{"time_unix", "Speed", "sens_163", "sens_162", "sens_165", "sens_164", "sens_117", "sens_121", "sens_172",
                            "sens_173", "sens_174"};
    // Rows every 600 s; steps of 1800 s close at 1800 (rows 0 to 1800) and 3600 (2400 to 3600).
    // Step 1: revolutions 1501, 1500, 1500, 1500 -> 6001 / 4 = 1500; speed 0 with a shaft
    // turning (1), 30, 80 (0), 0 standing (0): 31 * 20 / 4 = 155; flow 1, 2, 3, 4: 10 * 49.68 / 4.
    const Rows rows{
        {D0 + 0, 0, 1501, 0, 300, 0, 1, 0, 0, 0, 0},    {D0 + 600, 30, 1500, 0, 0, 0, 2, 0, 0, 0, 0},
        {D0 + 1200, 80, 1500, 0, 0, 0, 3, 0, 0, 0, 0},  {D0 + 1800, 0, 1500, 0, 0, 0, 4, 0, 0, 0, 0},
        {D0 + 2400, 10, 100, 0, 0, 0, 0, 0, 1, 0, 0},   {D0 + 3000, 10, 101, 0, 0, 0, 0, 0, 1, 0, 0},
        {D0 + 3600, 10, 102, 0, 0, 0, 0, 0, 1, 0, 0}};
    const RowTable t = table(names, rows);
    // There are seven flags for ten curves, so a flag does not stand for the curve with the same
    // number.
    const QList<bool> all{true, true, true, true, true, true, true};
    const QVector<QVector<double>> s = ReportAccess::steps(t, all, 1800);
    QCOMPARE(s[0], (QVector<double>{D0 + 1800., D0 + 3600.}));
    // Step 2 has three rows, not four: (100 + 101 + 102) / 3 = 101. The average divides by the
    // rows in the step, not by a fixed count.
    QCOMPARE(s[1], (QVector<double>{1500, 101}));
    QCOMPARE(s[2], (QVector<double>{0, 0}));
    // Sensor 165 is 300 in the first row and 0 in the other three: 300 / 4 = 75. Rows with 0 count
    // in the divisor.
    QCOMPARE(s[3], (QVector<double>{75, 0}));
    QCOMPARE(s[5], (QVector<double>{10 * 49.68 / 4, 0}));
    // In step 2 each of the three rows has speed 10: 30 * 20 / 3 = 200. In step 1 the value 80
    // adds nothing to the sum but still counts as a row.
    QCOMPARE(s[7], (QVector<double>{31 * 20 / 4.0, 200}));
    QCOMPARE(s[8], (QVector<double>{0, 49.68}));
    // Fewer than seven flags: the missing ones are off. A single row closes one step.
    const QVector<QVector<double>> few = ReportAccess::steps(t, {true}, 1800);
    // The result keeps all its vectors whatever the flags are; a curve that is off is empty, not
    // left out, so the indexes stay valid.
    QCOMPARE(few[1].size(), 2);
    for (int v = 3; v <= 10; ++v)
        QVERIFY(few[v].isEmpty());
    const RowTable one = table(names, rows.mid(0, 1));
    QCOMPARE(ReportAccess::steps(one, all, 1800)[0], QVector<double>{double(D0)});
    // Without rows no step is closed and the list of times is empty, even though all the columns
    // exist.
    QVERIFY(ReportAccess::steps(table(names, {}), all, 1800)[0].isEmpty());
}

void TestShipReports::graph25()
{
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("ship"), QString(), {13, 52, 163});
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Desc\") VALUES (7, 'Berth 7')")));
    // Zones 5, 5, 7, 5: to 7 at row 2, back to 5 at row 3 (5 is no zone).
    QList<ArchiveRow> rows;
    // The zone number is matched with the Id in the table filled above. The first row sets the
    // starting zone and is no change, so four rows give two changes.
    const QList<int> zones{5, 5, 7, 5};
    for (int k = 0; k < 4; ++k) {
        ArchiveRow r;
        r.time = D0 + 600 * k;
        r.x = X0;
        r.y = Y0;
        r.extra = {{"sens_13", 1}, {"sens_52", zones[k]}, {"sens_163", 600}};
        rows << r;
    }
    QVERIFY(insertRows(*tdb, a, rows));
    const QList<JobAnswer> ans = runJob(*tdb, "Report_25", shipRequest({a}, days(1), [](QDataStream& o) {
                                            o << QList<bool>{true, false} << qint32(1200) << false;
                                        }));
    QCOMPARE(ans.size(), 1);
    QDataStream in(ans[0].data);
    reader(in);
    QList<int> objects;
    QList<bool> curves;
    in >> objects >> curves;
    QCOMPARE(curves, (QList<bool>{true, false}));
    QVector<double> v[11];
    for (auto& x : v)
        in >> x;
    QVector<double> changes;
    QVector<QString> names;
    // Starts as the opposite of the expected value, so that the check at the end proves the flag
    // was really read.
    bool river = true;
    in >> changes >> names >> river;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    // Steps of 1200 s: rows 0, 600 and 1200 close the first one, and the single row left at 1800
    // closes a shorter second one at its own time.
    QCOMPARE(v[0], (QVector<double>{D0 + 1200., D0 + 1800.}));
    QCOMPARE(v[1], (QVector<double>{600, 600}));
    QVERIFY(v[3].isEmpty() && v[10].isEmpty());
    // These are the times of the rows where the zone changed, 2 * 600 and 3 * 600 s. That they
    // equal the step ends above follows from the figures chosen here; they do not come from the
    // steps.
    QCOMPARE(changes, (QVector<double>{D0 + 1200., D0 + 1800.}));
    QCOMPARE(names, (QVector<QString>{QStringLiteral("Berth 7"), QString::fromUtf8("Нет зоны")}));
    QVERIFY(!river);
}

void TestShipReports::river25()
{
    // A river line of layer 50 drawn south to north in the map tables of this database; the
    // report reaches it through its own map connection from the "MapQav" settings.
    set_activeDb(tdb->connectionName());
    set_Base_type(1);
    // If layer 50 is already in the table, its row stays as it is and the insert does nothing.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Layer\"(\"Number\",\"Order\",\"Name\",\"Type\") VALUES (50, 1, 'River', 1) "
                                     "ON CONFLICT DO NOTHING")));
    {
        MGraphObjects gos;
        auto* o = new MGraphObject;
        o->Graph_Id = 5001;
        o->type = 1;
        o->layer = 50;
        o->map = 1;
        o->scale = 1;
        // Pairs of x and y, three points on one meridian line from south to north. The rows of the
        // ship below have the same x and y from Y0 to Y0 + 2000, so they lie on the line itself,
        // and the order of the points sets what counts as along.
        const int xy[] = {X0, Y0 - 20000, X0, Y0 + 20000, X0, Y0 + 60000};
        o->setPoints(xy, 3);
        gos.append(o);
        QCOMPARE(write_graph_objs(&gos, nullptr), 1);
    }
    // The cached pages are dropped and the active connection is cleared, so that the line has to
    // come from the tables through the report's own map connection.
    drop_page_caches();
    set_activeDb(QString());
    const QString ini = dir.filePath(QStringLiteral("Report_Server1.ini"));
    {
        // The inner block matters: the destructor of QSettings writes the file, so it is complete
        // on disk before the report is told to read it.
        QSettings s(ini, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("MapQav"));
        s.setValue(QStringLiteral("host"), TestDatabase::host());
        s.setValue(QStringLiteral("port"), TestDatabase::port());
        s.setValue(QStringLiteral("user"), TestDatabase::user());
        s.setValue(QStringLiteral("dbname"), tdb->name());
        s.endGroup();
    }
    Report::setMapSettingsFile(ini);

    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("ship"), QString(), {13, 164});
    // North at 20 km/h for two minutes (along), then south for one (against).
    QList<ArchiveRow> rows;
    // One value per minute. A direction needs a previous row, so the first row gives none: rows 1
    // and 2 go north, row 3 goes back south.
    const QList<int> ys{Y0, Y0 + 1000, Y0 + 2000, Y0 + 1000};
    for (int k = 0; k < 4; ++k) {
        ArchiveRow r;
        r.time = D0 + 600 + 60 * k;
        r.x = X0;
        r.y = ys[k];
        r.speed = 20;
        r.extra = {{"sens_13", 1}};
        rows << r;
    }
    QVERIFY(insertRows(*tdb, a, rows));
    const QList<JobAnswer> ans = runJob(*tdb, "Report_25", shipRequest({a}, days(1), [](QDataStream& o) {
                                            o << QList<bool>{false, false, false, false, false, false, false} << qint32(1800) << true;
                                        }));
    QDataStream in(ans.value(0).data);
    reader(in);
    QList<int> objects;
    QList<bool> curves;
    in >> objects >> curves;
    QVector<double> v[11];
    for (auto& x : v)
        in >> x;
    QVector<double> changes;
    QVector<QString> names;
    // Set to false first, so that the check for true below depends on the value read. When the
    // flag is true, two more maps follow it in the answer.
    bool river = false;
    QMap<double, double> along, against;
    in >> changes >> names >> river >> along >> against;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QVERIFY(river);
    // The keys are the times of the later row in each pair: 600 + 60 and 600 + 120 along the line,
    // 600 + 180 against it. The first row, at 600, appears in neither map.
    QCOMPARE(along, (QMap<double, double>{{D0 + 660., 70.0}, {D0 + 720., 70.0}}));
    QCOMPARE(against, (QMap<double, double>{{D0 + 780., 70.0}}));

    // Report 23 with the direction: 120 s along, 60 s against, in hours.
    const QList<JobAnswer> c =
        runJob(*tdb, "Report_23", shipRequest({a}, days(1), [](QDataStream& o) { o << 0.8 << true << qint32(600); }));
    QDataStream in23(c.value(0).data);
    reader(in23);
    QList<int> ids, starts, rev[4];
    // The 17 lists of report 23 and the parking, motion and no-data lists behind them have the
    // same type, so they are read here as one run of 20.
    QList<double> d[20];
    in23 >> ids >> starts;
    for (int k = 0; k < 20; ++k)
        in23 >> d[k];
    for (auto& r : rev)
        in23 >> r;
    QList<double> speed, mileage, alongH, againstH, sea;
    in23 >> speed >> mileage >> alongH >> againstH >> sea;
    // 120 s / 3600 = 0.0333, given as 0.03, and 60 s / 3600 = 0.0167, given as 0.02: hours are
    // rounded to two decimals.
    QCOMPARE(alongH, QList<double>{0.03});
    QCOMPARE(againstH, QList<double>{0.02});
    QCOMPARE(sea, QList<double>{0});
    // The path is static state of Report and is cleared here, so that the tests after this one do
    // not open the map through this file.
    Report::setMapSettingsFile(QString());
}

// ---------------------------------------------------------------------------------------------
// 27

void TestShipReports::bands_data()
{
    QTest::addColumn<Rows>("rows");
    // The limits are 64-bit so that the rows with extreme limits can be written and added up in
    // the test without overflowing.
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<QList<int>>("secondsLeft");
    QTest::addColumn<QList<double>>("fuelLeft");
    QTest::addColumn<QList<int>>("lower");
    // time, left revolutions, left flow, right revolutions, right flow
    const Rows rows{{D0, 60, 1, 0, 0}, {D0 + 60, 60, 2, 0, 0}, {D0 + 180, 100, 1, 0, 0}, {D0 + 240, 49, 5, 0, 0}};
    // Pair 1 (60 s at 60 rev/min, 2 l/min): band 50, 2 * 0.8 = 1.6 kg. Pair 2 (120 s at 100):
    // band 100 (100 is the upper end of band 50), 1.6 kg. Pair 3 (49): band 0 stays 0. The first
    // row is never tested.
    QTest::newRow("three bands") << rows << qint64(0) << qint64(150) << qint64(50) << QList<int>{0, 60, 120} << QList<double>{0, 1.6, 1.6}
                                 << QList<int>{0, 50, 100};
    // With the maximum at 100 the last band is 50 to 100. The 120 s at 100 rev/min then fall in no
    // band and are dropped, because the upper end of a band is excluded.
    QTest::newRow("0..100 by 50") << rows << qint64(0) << qint64(100) << qint64(50) << QList<int>{0, 60} << QList<double>{0, 1.6}
                                  << QList<int>{0, 50};
    QTest::newRow("no band: 1000 - 300 < 900") << rows << qint64(900) << qint64(1000) << qint64(300) << QList<int>{} << QList<double>{}
                                               << QList<int>{};
    // A step of 0 or below cannot move from one band to the next; the result is then empty lists.
    QTest::newRow("step 0") << rows << qint64(0) << qint64(1000) << qint64(0) << QList<int>{} << QList<double>{} << QList<int>{};
    QTest::newRow("step -5") << rows << qint64(0) << qint64(1000) << qint64(-5) << QList<int>{} << QList<double>{} << QList<int>{};
    QTest::newRow("over 400 bands") << rows << qint64(0) << qint64(2147483647) << qint64(1) << QList<int>{} << QList<double>{}
                                    << QList<int>{};
    // Exactly 400 bands are still accepted. The empty lists here are placeholders: bands()
    // recognises this row by its tag and checks a few values in place of 400 written out.
    QTest::newRow("400 bands") << rows << qint64(0) << qint64(400) << qint64(1) << QList<int>() << QList<double>() << QList<int>();
    // Two bands whose limits overflow 32 bits in max - step and lower + step; both start below 50.
    QTest::newRow("wide limits") << rows << qint64(-2147483647 - 1) << qint64(2147483647) << qint64(2147483647) << QList<int>{0, 0}
                                 << QList<double>{0, 0} << QList<int>{-2147483647 - 1, -1};
}

void TestShipReports::bands()
{
    QFETCH(Rows, rows);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(qint64, step);
    QFETCH(QList<int>, secondsLeft);
    QFETCH(QList<double>, fuelLeft);
    QFETCH(QList<int>, lower);
    // The column order must match the values in bands_data: time, then revolutions and flow of the
    // left engine, then the same of the right one.
    const RowTable t = table({"time_unix", "sens_163", "sens_117", "sens_162", "sens_121"}, rows);
    QList<int> seconds[2], lo, up;
    QList<double> fuel[2];
    ReportAccess::bands(t, min, max, step, 0.8, seconds, fuel, lo, up);
    if (QByteArray(QTest::currentDataTag()) == "400 bands") {
        QCOMPARE(lo.size(), 400);
        QCOMPARE(up.last(), 400);
        // With a minimum of 0 and a step of 1 the index equals the revolutions: band 60 holds the
        // 60 s at 60 rev/min.
        QCOMPARE(seconds[0][60], 60);
        return;
    }
    QCOMPARE(seconds[0], secondsLeft);
    QCOMPARE(fuel[0], fuelLeft);
    QCOMPARE(lo, lower);
    QCOMPARE(up.size(), lower.size());
    // The sum is taken in 64 bits, since the lower limit and the step can be near the ends of the
    // 32-bit range. In the widest case the upper limits are -1 and 2147483646.
    for (int i = 0; i < lo.size(); ++i)
        QCOMPARE(qint64(up[i]), qint64(lo[i]) + step);
    QCOMPARE(seconds[1].size(), lower.size());
    for (int s : seconds[1])
        QCOMPARE(s, 0); // right engine at 0 rev/min: band 0, never counted
}

void TestShipReports::bandRounding()
{
    // 2.125 is exact in binary, so it is a real tie between 2.12 and 2.13, and it goes to the even
    // digit. Rounding halves up would give 2.13.
    QCOMPARE(ReportAccess::bandFuel(2.125), 2.12);
    QCOMPARE(ReportAccess::bandFuel(2.19921875), 2.2);
    QCOMPARE(ReportAccess::bandFuel(0), 0.0);
    // Sums of products leave such a tail in the last digit; rounding to two decimals removes it,
    // which lets bands() compare with a plain 1.6.
    QCOMPARE(ReportAccess::bandFuel(1.6000000000000003), 1.6);
}

void TestShipReports::analytic27()
{
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("ship"), QString(), {13, 117, 121, 162, 163});
    QVERIFY(insertRows(*tdb, a, anchored(1000, 500)));
    // Load curve 600 -> 10, 1200 -> 30 (times 0.8: 8, 24): reduced fit a = 1/90000, b = 1/150, so
    // 900 rev/min = 9 + 6 = 15. Idle curve 100 -> 1, 200 -> 2: the full fit falls to the line.
    QVERIFY(objectProperty(*tdb, a, QStringLiteral("calibration_data"), QStringLiteral("600:10;1200:30|600:12;1200:33")));
    QVERIFY(objectProperty(*tdb, a, QStringLiteral("calibration_data_idle"), QStringLiteral("100:1;200:2|100:1;200:2")));
    QVERIFY(objectProperty(*tdb, a, QStringLiteral("calibration_data_passport"), QStringLiteral("700:11|700:12")));
    // Report 27 has its own request layout without lists of periods: begin, end, objects, the
    // statistic flag, then minimum, maximum and step of the bands, and the density.
    const QByteArray req = request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(D0 + 86400) << QList<int>{a} << false << qint32(0) << qint32(1000) << qint32(100) << 0.8;
    });
    const QList<JobAnswer> ans = runJob(*tdb, "Report_27", req);
    QDataStream in(ans.value(0).data);
    reader(in);
    QList<int> objects, times;
    bool statistic = true;
    QList<double> rl, rr, fl, fr;
    // Eight maps in a fixed order. Of those checked, 0 holds the points of the left load curve, 2
    // its passport points, 4 its fit and 6 the left idle fit; 5 is the fit of the right load
    // curve.
    QMap<double, double> m[8];
    in >> objects >> statistic >> times >> rl >> rr >> fl >> fr;
    for (auto& x : m)
        in >> x;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QVERIFY(!statistic);
    QCOMPARE(times.size(), 31);
    QCOMPARE(rl.value(0), 1000.0);
    QCOMPARE(rr.value(0), 500.0);
    // A flow of 2 l/min times the density 0.8 and 60 minutes gives 96 kg an hour.
    QVERIFY(std::fabs(fl.value(0) - 2 * 0.8 * 60) < 1e-9);
    QCOMPARE(m[0], (QMap<double, double>{{600, 8}, {1200, 24}}));
    QCOMPARE(m[2], (QMap<double, double>{{700, 11 * 0.8}}));
    // The fit has one point for each whole rev/min with both ends included: 1200 - 600 + 1 = 601.
    // The idle fit from 100 to 200 has 101 in the same way.
    QCOMPARE(m[4].size(), 601);
    QVERIFY(std::fabs(m[4].value(900) - 15) < 1e-9);
    QCOMPARE(m[6].size(), 101);
    QVERIFY(std::fabs(m[6].value(150) - 1.2) < 1e-9);

    // A right curve over 5,000,000 keys: its fit goes out as 4001 points, 0 to 5,000,000 by 1250.
    QVERIFY(tdb->exec(QStringLiteral("UPDATE \"Objects_property\" SET \"Value\" = ? WHERE \"Id_objects\" = ? AND \"Name\" = 'calibration_data'"),
                      {QStringLiteral("600:10;1200:30|0:1;5000000:2"), a}));
    // The stream keeps its own share of the byte array, so the answer list, a temporary, may be
    // gone after this statement.
    QDataStream wide(runJob(*tdb, "Report_27", req).value(0).data);
    reader(wide);
    wide >> objects >> statistic >> times >> rl >> rr >> fl >> fr;
    for (auto& x : m)
        wide >> x;
    QVERIFY(wide.status() == QDataStream::Ok && wide.atEnd());
    QCOMPARE(m[5].size(), 4001);
    QCOMPARE(m[5].firstKey(), 0.0);
    QCOMPARE(m[5].lastKey(), 5000000.0);
    QCOMPARE(m[5].keys().at(1), 1250.0);

    // Statistic mode, 0..1100 by 100: eleven bands, the last [1000, 1100). Left: 30 pairs of 60 s
    // at 1000 rev/min and 2 l/min: 1800 s, 30 * 2 * 0.8 = 48 kg. Right at 500: 1800 s, flow 0.
    const QByteArray st = request11([&](QDataStream& o) {
        // The flag is now true, and the maximum is 1100 because the upper end of a band is
        // excluded: with 1000 the left engine, running at exactly 1000 rev/min, would be in no
        // band.
        o << qint32(D0) << qint32(D0 + 86400) << QList<int>{a} << true << qint32(0) << qint32(1100) << qint32(100) << 0.8;
    });
    const QList<JobAnswer> s = runJob(*tdb, "Report_27", st);
    QDataStream sin(s.value(0).data);
    reader(sin);
    QList<int> secL, secR, lo, up;
    QList<double> fuL, fuR;
    // In this mode the answer begins with the same objects and flag, but then goes on with seconds
    // and fuel for each engine and the band limits, without times or curves.
    sin >> objects >> statistic >> secL >> fuL >> secR >> fuR >> lo >> up;
    QVERIFY(sin.status() == QDataStream::Ok && sin.atEnd());
    QVERIFY(statistic);
    QCOMPARE(lo.size(), 11);
    QCOMPARE(secL.value(10), 1800);
    QCOMPARE(fuL.value(10), 48.0); // 30 * 2 l * 0.8
    // Index 5 is the band from 500 to 600. Time is counted there although sensor 121 shows no
    // flow, so seconds and fuel do not depend on each other.
    QCOMPARE(secR.value(5), 1800);
    QCOMPARE(fuR.value(5), 0.0);
}

// Creates a QCoreApplication, so the test runs without a display. The include below brings in the
// generated meta-object code, which is needed because the Q_OBJECT class is declared in a source
// file.
QTEST_GUILESS_MAIN(TestShipReports)
#include "tst_shipreports.moc"
