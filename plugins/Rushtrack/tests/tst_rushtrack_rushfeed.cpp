// The fast track player's reader on real route answers: the route data server's task runs on
// rows in the test database, and its answer is read, turned into bands and stops, saved as a
// track file and read back.

#include "plugins/Rushtrack/rushtrackroutebuilder.h"
#include "plugins/Rushtrack/rushtrackroutedata.h"
#include "plugins/Rushtrack/rushtracktrackfile.h"
#include "plugins/Rushtrack/tests/bandtext.h"
#include "servers/Rushfeed/runreport.h"
#include "servers/ReckonServer/tests/reportrig.h"

#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int T0 = 1700000000;

QByteArray runTask(const TestDatabase& tdb, const QList<int>& objects, int from, int to)
{
    RunReport task(unsigned(from), unsigned(to), objects, tdb.db(), 0);
    task.setAutoDelete(false);
    QByteArray answer;
    QObject::connect(&task, &RunReport::SendDataSignal, [&](bool, QByteArray d, int) { answer = d; });
    task.run();
    return answer;
}

QString text(const QList<SubscaleItem>& items)
{
    return bandText(items, T0);
}

QString text(const QMap<uint, uint>& stops)
{
    return stopsText(stops, T0);
}

} // namespace

class TestRushtrackRushfeed : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void realAnswer();
    void emptyAnswer();

private:
    std::unique_ptr<TestDatabase> tdb;
};

void TestRushtrackRushfeed::initTestCase()
{
    qputenv("TZ", "UTC");
    tdb = std::make_unique<TestDatabase>();
    REQUIRE_TEST_DB(*tdb);
}

void TestRushtrackRushfeed::cleanupTestCase()
{
    tdb.reset();
}

// Rows every 10 s at 0..50 (speeds 0 0 20 20 0 0, engine on at 0..30), then one at 400, period
// [0, 500), link time-out 2 minutes (threshold 120 s):
// - stop 0..20 (a stop of records 0 and 10: 10 s), motion 20..40, stop 40..50 cut by the gap
//   after 50 (400 - 50 >= 120), which keeps its last record: 50 - 40 = 10 s;
// - gap from 50 + 120 = 170 to 400, tail gap 400..500;
// - engine on 0..40 (records 0 to 30, ending at the first off record), off 40..50.
void TestRushtrackRushfeed::realAnswer()
{
    const int car = TestBuild::addObject(tdb->db(), QStringLiteral("rushtrack car"), QString(), {13, 145});
    QList<ArchiveRow> rows;
    const int speeds[] = {0, 0, 20, 20, 0, 0};
    for (int k = 0; k < 6; ++k) {
        ArchiveRow r;
        r.time = T0 + 10 * k;
        r.x = 300000000 + 64 * k; // samples are floats: steps of 32 near 3e8, so 64 stays exact
        r.y = 500000000;
        r.speed = speeds[k];
        r.extra = {{QStringLiteral("sens_13"), 7}, {QStringLiteral("sens_145"), k < 4 ? 1 : 0}};
        rows << r;
    }
    ArchiveRow late = rows.last();
    late.time = T0 + 400;
    rows << late;
    QVERIFY(insertRows(*tdb, car, rows));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                                     "VALUES (?, ?, 0, 2, 'alarm')"),
                      {T0 + 5, car}));

    const QByteArray answer = runTask(*tdb, {car}, T0, T0 + 500);
    QVERIFY(!answer.isEmpty());
    RushtrackRouteData d;
    QVERIFY(d.readAnswer(answer));
    QCOMPARE(d.linkTimeout, 2);
    QCOMPARE(d.samples.value(car).size(), 7);
    const RushtrackObjectRoute r = RushtrackRouteBuilder::build(car, d, T0, T0 + 500, true, true);
    QCOMPARE(text(r.motion), QString("0-20 white,20-40 blue,40-50 white,170-400 grey,400-500 grey"));
    QCOMPARE(text(r.stops), QString("0:10,40:10"));
    QVERIFY(r.hasEngine);
    QCOMPARE(text(r.engine), QString("0-40 blue,40-50 white,170-400 grey,400-500 grey"));
    QCOMPARE(r.marks.size(), 1);
    QCOMPARE(r.marks.at(0).time(), quint64(T0 + 5));
    QCOMPARE(r.marks.at(0).colorname(), QString("red"));
    QCOMPARE(r.points.size(), 7);
    QCOMPARE(r.points.at(3).x, 300000192); // 300000000 + 3 x 64
    QCOMPARE(r.points.at(3).speed, 20);
    QCOMPARE(r.points.at(6).time, uint(T0 + 400));

    // Through a track file: the same bands and stops.
    QTemporaryDir dir;
    RushtrackTrackFile f;
    f.from = T0;
    f.to = T0 + 500;
    f.objects = {car};
    QVERIFY(f.save(dir.filePath("car.dat"), d));
    RushtrackRouteData back;
    RushtrackTrackFile g;
    QVERIFY(g.load(dir.filePath("car.dat"), &back));
    const RushtrackObjectRoute again = RushtrackRouteBuilder::build(car, back, g.from, g.to, true, true);
    QCOMPARE(text(again.motion), text(r.motion));
    QCOMPARE(text(again.stops), text(r.stops));
    QCOMPARE(text(again.engine), text(r.engine));
}

void TestRushtrackRushfeed::emptyAnswer()
{
    RushtrackRouteData d;
    d.linkTimeout = 9;
    QVERIFY(d.readAnswer(RunReport::emptyAnswer(3)));
    QVERIFY(d.samples.isEmpty());
    QCOMPARE(d.linkTimeout, 3);
    const int idle = TestBuild::addObject(tdb->db(), QStringLiteral("rushtrack idle"), QString(), {13});
    QVERIFY(d.readAnswer(runTask(*tdb, {idle}, T0, T0 + 500)));
    QVERIFY(d.samples.isEmpty());
    QCOMPARE(d.sensorTypes.value(idle), QList<short>{13});
}

QTEST_GUILESS_MAIN(TestRushtrackRushfeed)
#include "tst_rushtrack_rushfeed.moc"
