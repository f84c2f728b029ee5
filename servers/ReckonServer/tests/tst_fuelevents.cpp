// The stored functions api.get_filling and api.get_discharge.
//
// events: level series of one sample a minute, each row's expected events worked out by hand in
// its comment. Levels are the medians of the samples within 60 s either side (three samples a
// minute apart; at the ends the first or last three); the trend is the least-squares slope over 240 s either side.
// Expected lines: the level rows and the fillings of api.get_filling, then the discharges of
// api.get_discharge; times in seconds from the first sample.
//
// realistic: the same events as devices record them: every 10, 30 or 60 s, one or two tanks,
// seeded random noise of 0, 1 or 1.5 L per tank, or whole-litre readings; and changes across
// silences in the data. The hand figure of each event is that of the clean curve; the function
// must find each event once and nothing else, its amount within 2.5 L and its ends within 300 s.
//
// exact: clean recordings of compound events and wrong single readings, each event's start,
// duration and amount worked out by hand from the curve.
//
// grid: every case at every record period from 10 s to 5 min, clean and with seeded noise, over
// the whole data, so that the level rows sit on the data's first and last record: every event
// and both level rows against the figures of the curve. Then changes next to the data's edges
// and to silences, periods off that grid (45 s, 90 s, 10 min), late and repeated records, and
// two tanks.

#include "servers/ReckonServer/tests/reportrig.h"

#include <cmath>

namespace {

constexpr int D0 = 1699920000;

// One sample a minute: the tank levels (NaN: no value), their statuses and the speed.
struct Series
{
    QVector<double> tank150, tank151;
    QVector<int> status150, status151, speed;

    // count samples of tank 150 from start by step (and tank 151 likewise when it is given).
    Series& add(int count, double start, double step, int kmh, double start151 = NAN, double step151 = 0)
    {
        for (int k = 0; k < count; ++k) {
            tank150 << start + k * step;
            tank151 << (std::isnan(start151) ? NAN : start151 + k * step151);
            status150 << 0;
            status151 << 0;
            speed << kmh;
        }
        return *this;
    }
    Series& set150(int k, double level, int status = 0)
    {
        tank150[k] = level;
        status150[k] = status;
        return *this;
    }
    Series& set151(int k, double level)
    {
        tank151[k] = level;
        return *this;
    }
};

} // namespace

Q_DECLARE_METATYPE(Series)

namespace {

// A stretch of the true curve: its seconds, the total level at its start and end (linear in
// between), the speed, and where the vehicle stands (1e-7 degrees).
struct Stretch
{
    int seconds;
    double from, to;
    int kmh;
    int x = 300000000, y = 500000000;
    bool silent = false; // no records inside it
};

// An expected event: kind (1 filling, -1 discharge), start and duration in seconds from the
// first sample, amount in litres, across a silence.
struct Expected
{
    int kind;
    int start, duration;
    double amount;
    bool acrossGap;
};

// Seeded and the same on every machine (splitmix64).
class Noise
{
public:
    explicit Noise(quint64 seed) : state(seed) {}
    double next(double amplitude)
    {
        state += 0x9E3779B97F4A7C15ull;
        quint64 z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return amplitude * (2.0 * double(z >> 11) / double(1ull << 53) - 1.0);
    }

private:
    quint64 state;
};

struct Recording
{
    QList<Stretch> curve;
    int period = 60;
    int tanks = 1;
    double noise = 0;
    bool wholeLitres = false;
    QMap<int, double> glitches; // seconds -> a wrong total level read then
    QList<int> times;            // the records' seconds when they are not every `period`
    double noise151 = NAN;       // tank 151's own noise, where it differs from tank 150's
    QMap<int, double> noiseFrom; // seconds -> the noise a tank from then on (a sensor turning noisy)

    // The most a tank's readings are off anywhere in the recording.
    double noisiest() const
    {
        double most = std::max(noise, std::isnan(noise151) ? 0.0 : noise151);
        for (double v : noiseFrom)
            most = std::max(most, v);
        return most;
    }
};

} // namespace

Q_DECLARE_METATYPE(Recording)

namespace {

// The records' seconds every period up to total, each 0-20 s late (the same offsets every run).
QList<int> lateTimes(int period, int total)
{
    QList<int> times;
    for (int k = 0; k * period <= total; ++k)
        times << qMin(total, k * period + (k * 37) % 21);
    return times;
}

// A recording of curve every period, with noise a tank, on time or each record 0-20 s late.
Recording noisy(const QList<Stretch>& curve, int period, int tanks, double noise, bool late)
{
    Recording r;
    r.curve = curve;
    r.period = period;
    r.tanks = tanks;
    r.noise = noise;
    int total = 0;
    for (const Stretch& st : curve)
        total += st.seconds;
    if (late)
        r.times = lateTimes(period, total);
    return r;
}

} // namespace
Q_DECLARE_METATYPE(QList<Expected>)

class TestFuelEvents : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void events_data();
    void events();
    void realistic_data();
    void realistic();
    void exact_data();
    void exact();
    void grid_data();
    void grid();
    void split_data();
    void split();
    void quietOnNoise_data();
    void quietOnNoise();

private:
    int record(const Recording& recording);
    bool events(QSqlQuery& q, int id, int from, int to);
    static QString line(const QSqlQuery& q);
    QStringList fuelFunctions();

    std::unique_ptr<TestDatabase> tdb;
};

void TestFuelEvents::initTestCase()
{
    tdb = std::make_unique<TestDatabase>();
}

void TestFuelEvents::cleanupTestCase()
{
    tdb.reset();
}

void TestFuelEvents::events_data()
{
    QTest::addColumn<QList<int>>("sensors");
    QTest::addColumn<Series>("series");
    QTest::addColumn<QStringList>("expected");

    // Samples 0-9 standing at 100, 10-69 driving from 99.5 down by 0.5 a minute to 70, 70-79
    // standing at 70 (79 at 4740 s). The trend while driving, 0.5 L * 60 = 30 L/h, stays under
    // 120 L/h: no drain. First level median(100, 100), last median(70, 70).
    QTest::newRow("driving consumption, an hour from 100 to 70 L")
        << QList<int>{13, 150} << Series().add(10, 100, 0, 0).add(60, 99.5, -0.5, 60).add(10, 70, 0, 0)
        << QStringList{"level @0 100", "level @4740 70"};

    // The drive above, then samples 80-82 at 60, 50, 40 standing and 83-92 at 40 (92 at 5520 s).
    // Smoothed: 79 median(70, 70, 60) = 70, 80 = 60, 81 = 50, 82 median(50, 40, 40) = 40. The
    // highest level before the fall is 70, last at 79 (4740 s), the lowest after it 40, first at
    // 82 (4920 s); the ends stay (the next levels are 10 L off, a tenth of the change is 3 L).
    // Medians of the still stretches either side: 70 and 40. 30 L over 180 s; the driving
    // consumption before stays out of it.
    QTest::newRow("drive, then a 30 L drain standing")
        << QList<int>{13, 150}
        << Series().add(10, 100, 0, 0).add(60, 99.5, -0.5, 60).add(10, 70, 0, 0).add(3, 60, -10, 0).add(10, 40, 0, 0)
        << QStringList{"level @0 100", "discharge @4740 180s 30 L from 70", "level @5520 40"};

    // Samples 0-9 at 50, 10-14 at 60 ... 100, 15-34 at 100 (34 at 2040 s). Smoothed: 9 median(50,
    // 50, 60) = 50, 10-13 as they are, 14 median(90, 100, 100) = 100, then 100. Lowest level 50,
    // last at 9 (540 s), highest after it 100, first at 14 (840 s): 100 - 50 = 50 L over 300 s, at
    // its own start; the plateau after it adds nothing.
    QTest::newRow("filling with a plateau after")
        << QList<int>{13, 150} << Series().add(10, 50, 0, 0).add(5, 60, 10, 0).add(20, 100, 0, 0)
        << QStringList{"level @0 50", "filling @540 300s 50 L from 50", "level @2040 100"};

    // Two tanks: 150 at 40 for samples 0-7, 50, 60, 70, 80 at 8-11, 80 at 12-19; 151 at 30. Noise
    // +1.5/-1.5 alternating on 150, +1.5, +1.5, -1.5, -1.5 on 151: sums +3, 0, 0, -3 repeating.
    // Raw: 73 70 70 67 73 70 70 67 | 83 90 100 107 | 113 110 110 107 113 110 110 107.
    // Smoothed: median(73, 70, 70) = 70 at 0, 70 for 1-7, 83, 90, 100, 107, 110 for 12-18,
    // median(110, 110, 107) = 110 at 19 (1140 s). Lowest 70, last at 7 (420 s); highest after it 110,
    // first at 12 (720 s). Medians of the reach (240 s) beyond: raw 3-7 -> 70, raw 12-16 -> 110;
    // a tenth of the change, 4 L: 11 (107) is within it, so the end moves to 11 (660 s). The
    // medians again beyond the ends pushed out by an eighth of 240 s (30 s): raw at 180-360 s
    // (67, 73, 70, 70) -> 70, at 690-930 s (113, 110, 110, 107) -> 110. 40 L over 240 s. The 3 L
    // wobbles are within the noise of 3 L per tank (6 L): no discharge.
    QTest::newRow("noise of 1.5 L per tank")
        << QList<int>{13, 150, 151}
        << [] {
               Series s;
               s.add(8, 40, 0, 0, 30).add(4, 50, 10, 0, 30).add(8, 80, 0, 0, 30);
               for (int k = 0; k < 20; ++k) {
                   s.tank150[k] += k % 2 == 0 ? 1.5 : -1.5;
                   s.tank151[k] += k % 4 < 2 ? 1.5 : -1.5;
               }
               return s;
           }()
        << QStringList{"level @0 70", "filling @420 240s 40 L from 70", "level @1140 110"};

    // Samples 0-4 at 50, then 60, 70, 69, 80, 90, 100 (5-10), 100 at 11-15 (900 s). Smoothed:
    // 4 = 50, 5 = 60, 6 median(60, 70, 69) = 69, 7 median(70, 69, 80) = 70, 8 = 80, 9 = 90,
    // 10 = 100. The trend over 240 s either side rises throughout, so the dip does not split
    // the filling: from 4 (240 s, the last 50) to 10 (600 s, the first 100), 50 L over 360 s.
    QTest::newRow("a 1 L dip inside a filling")
        << QList<int>{13, 150} << Series().add(5, 50, 0, 0).add(2, 60, 10, 0).add(4, 69, 0, 0).add(5, 100, 0, 0).set150(8, 80).set150(9, 90).set150(10, 100)
        << QStringList{"level @0 50", "filling @240 360s 50 L from 50", "level @900 100"};

    // Tanks 60 + 40 for samples 0-9 (540 s); sample 5 lacks tank 151 and is left out.
    QTest::newRow("a record without one tank")
        << QList<int>{13, 150, 151} << Series().add(10, 60, 0, 0, 40).set151(5, NAN)
        << QStringList{"level @0 100", "level @540 100"};

    // One tank at 100 for samples 0-9; sample 5 reads 0 with status 1 and is left out.
    QTest::newRow("a record with an error status")
        << QList<int>{13, 150} << Series().add(10, 100, 0, 0).set150(5, 0, 1)
        << QStringList{"level @0 100", "level @540 100"};

    // Driving throughout: 100 - 0.5 k for samples 0-19 (90.5 at 19, 1140 s), 80, 69.5, 59 at
    // 20-22 (-10.5 L a minute = 630 L/h), then 0.5 L a minute down to 49 at 42 (2520 s). Falling
    // levels keep their values when smoothed (the ends: median(100, 99.5, 99) = 99.5 and
    // median(50, 49.5, 49) = 49.5, but the last three readings go on down alike, so the data ends
    // on 49). The ends move in over the consumption steps (30 L/h) to the steep
    // ones, 19 -> 22: 90.5 - 59 = 31.5 L over 180 s; over 600 s that is 31.5 * 6 = 189 L/h >= 120:
    // kept.
    QTest::newRow("a drain while driving at an abnormal rate")
        << QList<int>{13, 150} << Series().add(20, 100, -0.5, 60).add(3, 80, -10.5, 60).add(20, 58.5, -0.5, 60)
        << QStringList{"level @0 99.5", "discharge @1140 180s 31.5 L from 90.5", "level @2520 49"};

    // A coarse sensor while driving: 100 for samples 0-9, 96 for 10-19, 92 for 20-29 (1740 s).
    // The trend over 240 s either side of a 4 L step stays under 120 L/h, and 4 L over 600 s
    // would be only 24 L/h: none.
    QTest::newRow("coarse sensor steps while driving")
        << QList<int>{13, 150} << Series().add(10, 100, 0, 60).add(10, 96, 0, 60).add(10, 92, 0, 60)
        << QStringList{"level @0 100", "level @1740 92"};
}

void TestFuelEvents::events()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QList<int>, sensors);
    QFETCH(Series, series);
    QFETCH(QStringList, expected);
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), sensors);
    QList<ArchiveRow> rows;
    for (int k = 0; k < series.speed.size(); ++k) {
        ArchiveRow r;
        r.time = D0 + 60 * k;
        r.x = 300000000;
        r.y = 500000000;
        r.speed = series.speed[k];
        r.extra = {{QStringLiteral("sens_13"), 1}, {QStringLiteral("status_150"), series.status150[k]}};
        if (!std::isnan(series.tank150[k]))
            r.extra.insert(QStringLiteral("sens_150"), series.tank150[k]);
        if (sensors.contains(151)) {
            r.extra.insert(QStringLiteral("status_151"), series.status151[k]);
            if (!std::isnan(series.tank151[k]))
                r.extra.insert(QStringLiteral("sens_151"), series.tank151[k]);
        }
        rows << r;
    }
    QVERIFY(insertRows(*tdb, id, rows));

    QStringList levels, events;
    for (const char* function : {"get_filling", "get_discharge"}) {
        QSqlQuery q(tdb->db());
        QVERIFY2(q.exec(QStringLiteral("SELECT date_time, fuel_level, filling_value, duration FROM api.%1(%2, %3, %4)")
                            .arg(QLatin1String(function))
                            .arg(id)
                            .arg(D0)
                            .arg(D0 + 86400)),
                 qPrintable(q.lastError().text()));
        const bool filling = QByteArray(function) == "get_filling";
        while (q.next()) {
            const int t = q.value(0).toInt() - D0;
            if (q.value(2).isNull()) {
                if (filling)
                    levels << QStringLiteral("level @%1 %2").arg(t).arg(q.value(1).toDouble());
            } else {
                events << QStringLiteral("%1 @%2 %3s %4 L from %5")
                              .arg(filling ? QStringLiteral("filling") : QStringLiteral("discharge"))
                              .arg(t)
                              .arg(q.value(3).toInt())
                              .arg(q.value(2).toDouble())
                              .arg(q.value(1).toDouble());
            }
        }
    }
    const QStringList got = levels.mid(0, 1) + events + levels.mid(1);
    QCOMPARE(got.join(QStringLiteral("; ")), expected.join(QStringLiteral("; ")));
}

void TestFuelEvents::realistic_data()
{
    QTest::addColumn<Recording>("recording");
    QTest::addColumn<QList<Expected>>("expected");

    struct Case
    {
        const char* name;
        QList<Stretch> curve;
        QList<Expected> events;
    };
    const QList<Case> cases{
        // 30 min standing at 200 L, 36 L taken in 3 min (720 L/h), 30 min at 164 L.
        {"theft of 36 L", {{1800, 200, 200, 0}, {180, 200, 164, 0}, {1800, 164, 164, 0}}, {{-1, 1800, 180, 36, false}}},
        // 20 L siphoned standing over 20 min: 60 L/h, twice the threshold.
        {"siphon at 60 L/h", {{1200, 200, 200, 0}, {1200, 200, 180, 0}, {1200, 180, 180, 0}}, {{-1, 1200, 1200, 20, false}}},
        // 20 L over 30 min: 40 L/h.
        {"siphon at 40 L/h", {{1200, 200, 200, 0}, {1800, 200, 180, 0}, {1200, 180, 180, 0}}, {{-1, 1200, 1800, 20, false}}},
        // Driving at 20 L/h (10 L in 30 min) from 600 s, 30 L drained in 5 min while driving
        // (360 L/h) at 2400 s, then 10 L more in 30 min and a stop: the drain alone, 190 -> 160.
        {"drain of 30 L while driving",
         {{600, 200, 200, 0}, {1800, 200, 190, 60}, {300, 190, 160, 60}, {1800, 160, 150, 60}, {600, 150, 150, 0}},
         {{-1, 2400, 300, 30, false}}},
        // Standing at 100 L, 80 L filled in 4 min (1200 L/h), standing at 180 L.
        {"filling of 80 L", {{1200, 100, 100, 0}, {240, 100, 180, 0}, {1200, 180, 180, 0}}, {{1, 1200, 240, 80, false}}},
        // Two hours standing at 150 L: nothing.
        {"standing two hours", {{7200, 150, 150, 0}}, {}},
        // Two hours driving at 20 L/h: road consumption, nothing.
        {"driving two hours", {{7200, 200, 160, 60}}, {}},
    };
    const struct
    {
        double noise;
        bool whole;
        const char* name;
    } sensors[]{{0, false, "clean"}, {1, false, "noise 1 L"}, {1.5, false, "noise 1.5 L"}, {0, true, "whole litres"},
                {1, true, "whole litres, noise 1 L"}};
    for (const Case& c : cases)
        for (int period : {10, 30, 60})
            for (int tanks : {1, 2})
                for (const auto& sensor : sensors) {
                    Recording r;
                    r.curve = c.curve;
                    r.period = period;
                    r.tanks = tanks;
                    r.noise = sensor.noise;
                    r.wholeLitres = sensor.whole;
                    QTest::addRow("%s, every %d s, %s, %s", c.name, period, tanks == 1 ? "one tank" : "two tanks", sensor.name)
                        << r << c.events;
                }

    // Silences: an hour at 200 L, 3 h without records in which 50 L go, an hour at 150 L on the
    // same spot, an hour's drive down to 130 L, 10 min standing, 4 h without records in which
    // 80 L come, an hour at 210 L. Levels either side are those of the still stretches, so the
    // events are 200 -> 150 over 10800 s from 3600 s and 130 -> 210 over 14400 s from 22200 s.
    const QList<Stretch> silences{{3600, 200, 200, 0},  {10800, 200, 150, 0, 300000000, 500000000, true},
                                  {3600, 150, 150, 0},  {3600, 150, 130, 60},
                                  {600, 130, 130, 0},   {14400, 130, 210, 0, 300000000, 500000000, true},
                                  {3600, 210, 210, 0}};
    // The same with the vehicle 10 km away after the first silence (0.1 degree of latitude): it
    // may have driven, so the 50 L are no discharge; the filling stays.
    QList<Stretch> moved = silences;
    for (int k = 1; k < moved.size(); ++k)
        moved[k].y += 1000000;
    for (int period : {10, 60})
        for (double noise : {0.0, 1.5}) {
            Recording r;
            r.period = period;
            r.tanks = 2;
            r.noise = noise;
            r.curve = silences;
            QTest::addRow("across silences, every %d s, noise %.1f L", period, noise)
                << r << QList<Expected>{{-1, 3600, 10800, 50, true}, {1, 22200, 14400, 80, true}};
            r.curve = moved;
            QTest::addRow("across silences, moved, every %d s, noise %.1f L", period, noise)
                << r << QList<Expected>{{1, 22200, 14400, 80, true}};
        }
}

// Writes the samples of a recording for a new object in one statement; returns its id (0 on
// failure). Seeded by the row's name (FNV-1a), so that one row run alone draws the same noise.
int TestFuelEvents::record(const Recording& recording)
{
    QList<int> sensors{13, 150};
    if (recording.tanks == 2)
        sensors << 151;
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), sensors);
    quint64 seed = 14695981039346656037ull;
    for (const char* c = QTest::currentDataTag(); *c; ++c)
        seed = (seed ^ quint8(*c)) * 1099511628211ull;
    Noise noise(seed);
    QStringList times, levels150, levels151, speeds, xs, ys;
    int total = 0;
    for (const Stretch& s : recording.curve)
        total += s.seconds;
    QList<int> at = recording.times;
    if (at.isEmpty())
        for (int t = 0; t <= total; t += recording.period)
            at << t;
    for (int t : at) {
        // The stretch holding t (the earlier one at a joint).
        int start = 0, k = 0;
        while (k + 1 < recording.curve.size() && t > start + recording.curve[k].seconds)
            start += recording.curve[k++].seconds;
        const Stretch& s = recording.curve[k];
        if (s.silent && t > start && t < start + s.seconds)
            continue;
        double level = s.from + (s.to - s.from) * (t - start) / s.seconds;
        if (recording.glitches.contains(t))
            level = recording.glitches.value(t);
        double tank[2] = {0, 0};
        double amplitude = recording.noise;
        for (auto n = recording.noiseFrom.cbegin(); n != recording.noiseFrom.cend() && n.key() <= t; ++n)
            amplitude = n.value();
        for (int j = 0; j < recording.tanks; ++j) {
            const double own = j == 1 && !std::isnan(recording.noise151) ? recording.noise151 : amplitude;
            tank[j] = level / recording.tanks + noise.next(own);
            if (recording.wholeLitres)
                tank[j] = std::round(tank[j]);
        }
        times << QString::number(D0 + t);
        levels150 << QString::number(tank[0], 'f', 3);
        levels151 << (recording.tanks == 2 ? QString::number(tank[1], 'f', 3) : QStringLiteral("NULL"));
        speeds << QString::number(s.kmh);
        xs << QString::number(s.x);
        ys << QString::number(s.y);
    }
    QSqlQuery q(tdb->db());
    if (!q.exec(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, sens_2, sens_3, sens_4, "
                               "sens_13, sens_150, status_150, sens_151, status_151) "
                               "SELECT t, 'r', %1, x, y, v, 0, 1, a, 0, b, 0 FROM unnest('{%2}'::integer[], '{%3}'::integer[], "
                               "'{%4}'::integer[], '{%5}'::integer[], '{%6}'::real[], '{%7}'::real[]) AS u(t, x, y, v, a, b)")
                    .arg(id)
                    .arg(times.join(','), xs.join(','), ys.join(','), speeds.join(','), levels150.join(','), levels151.join(',')))) {
        qWarning("%s", qPrintable(q.lastError().text()));
        return 0;
    }
    return id;
}

// The events of one object over [from, to) in time order, both kinds from one statement.
bool TestFuelEvents::events(QSqlQuery& q, int id, int from, int to)
{
    q = QSqlQuery(tdb->db());
    return q.exec(QStringLiteral("SELECT 1, date_time, filling_value, duration, across_gap FROM api.get_filling(%1, %2, %3) "
                                 "WHERE filling_value IS NOT NULL UNION ALL "
                                 "SELECT -1, date_time, filling_value, duration, across_gap FROM api.get_discharge(%1, %2, %3) "
                                 "WHERE filling_value IS NOT NULL ORDER BY 2")
                      .arg(id)
                      .arg(from)
                      .arg(to));
}

QString TestFuelEvents::line(const QSqlQuery& q)
{
    return QStringLiteral("%1 @%2 %3s %4 L%5")
        .arg(q.value(0).toInt() > 0 ? QStringLiteral("filling") : QStringLiteral("discharge"))
        .arg(q.value(1).toInt() - D0)
        .arg(q.value(3).toInt())
        .arg(q.value(2).toDouble(), 0, 'f', 2)
        .arg(q.value(4).toBool() ? QStringLiteral(" across a silence") : QString());
}

void TestFuelEvents::realistic()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(Recording, recording);
    QFETCH(QList<Expected>, expected);
    const int id = record(recording);
    QVERIFY(id > 0);
    QSqlQuery q;
    QVERIFY2(events(q, id, D0, D0 + 2 * 86400), qPrintable(q.lastError().text()));
    QStringList got;
    while (q.next())
        got << line(q);
    QVERIFY2(got.size() == expected.size(), qPrintable(got.join(QStringLiteral("; "))));
    q.seek(-1);
    for (const Expected& e : expected) {
        QVERIFY(q.next());
        const QString context = got.join(QStringLiteral("; "));
        QCOMPARE(q.value(0).toInt(), e.kind);
        QVERIFY2(std::abs(q.value(2).toDouble() - e.amount) <= 2.5, qPrintable(context));
        const int begin = q.value(1).toInt() - D0, end = begin + q.value(3).toInt();
        QVERIFY2(std::abs(begin - e.start) <= 300, qPrintable(context));
        QVERIFY2(std::abs(end - (e.start + e.duration)) <= 300, qPrintable(context));
        QCOMPARE(q.value(4).toBool(), e.acrossGap);
    }
}

void TestFuelEvents::exact_data()
{
    QTest::addColumn<Recording>("recording");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("expected");

    // A theft and a refuel minutes apart: 30 min at 200 L, 40 L taken in 3 min (1800-1980 s), 2
    // min still at 160 L, 100 L filled in 4 min (2100-2340 s), 30 min at 260 L. Records every
    // 10, 30 or 60 s fall on the corners: 40 L over 180 s from 1800 s, 100 L over 240 s from
    // 2100 s. Every 120 s the records are 1800 (200), 1920 (173.33), 2040 (160), 2160 (185),
    // 2280 (235), 2400 (260): the lowest is at 2040, so 40 L over 240 s from 1800 s and 100 L
    // over 360 s from 2040 s.
    const QList<Stretch> theftRefuel{{1800, 200, 200, 0}, {180, 200, 160, 0}, {120, 160, 160, 0}, {240, 160, 260, 0}, {1800, 260, 260, 0}};
    for (int period : {10, 30, 60, 120}) {
        Recording r;
        r.curve = theftRefuel;
        r.period = period;
        QTest::addRow("theft then refuel, every %d s", period)
            << r << D0 << D0 + 86400
            << (period == 120 ? QStringList{"discharge @1800 240s 40.00 L", "filling @2040 360s 100.00 L"}
                              : QStringList{"discharge @1800 180s 40.00 L", "filling @2100 240s 100.00 L"});
    }
    // Two fillings five minutes apart: 30 min at 100 L, 60 L in 4 min (1800-2040 s), 5 min at
    // 160 L, 60 L in 4 min (2340-2580 s), 30 min at 220 L: two fillings of 60 L over 240 s.
    const QList<Stretch> twoFillings{{1800, 100, 100, 0}, {240, 100, 160, 0}, {300, 160, 160, 0}, {240, 160, 220, 0}, {1800, 220, 220, 0}};
    for (int period : {10, 30, 60}) {
        Recording r;
        r.curve = twoFillings;
        r.period = period;
        QTest::addRow("two fillings five minutes apart, every %d s", period)
            << r << D0 << D0 + 86400 << QStringList{"filling @1800 240s 60.00 L", "filling @2340 240s 60.00 L"};
    }
    // A night siphon: 200 L to 02:00:00 (7200 s), 20 L taken by 02:30:00 (9000 s, 40 L/h), 180 L
    // for an hour: 20 L over 1800 s from 7200 s, from the first record below 200 to the first at
    // 180.
    for (int period : {10, 60}) {
        Recording r;
        r.curve = {{7200, 200, 200, 0}, {1800, 200, 180, 0}, {3600, 180, 180, 0}};
        r.period = period;
        QTest::addRow("siphon 02:00-02:30, every %d s", period)
            << r << D0 << D0 + 86400 << QStringList{"discharge @7200 1800s 20.00 L"};
    }
    // One wrong reading (210 for 250 L) at the first or the last record of an interval in the
    // middle of three hours at 250 L: the records beyond the interval show it for what it is.
    // No event; the level rows at the interval's first and last record read 250.
    for (int period : {30, 60}) {
        for (bool atEnd : {false, true}) {
            Recording r;
            r.curve = {{10800, 250, 250, 0}};
            r.period = period;
            const int last = 7200 - period;
            r.glitches.insert(atEnd ? last : 3600, 210);
            QTest::addRow("a wrong reading at the %s, every %d s", atEnd ? "last record" : "first record", period)
                << r << D0 + 3600 << D0 + 7200 << QStringList{"level @3600 250", QStringLiteral("level @%1 250").arg(last)};
        }
    }
    // The same at the last record of the data: nothing after it to judge it by, so no event.
    Recording r;
    r.curve = {{3600, 250, 250, 0}};
    r.period = 60;
    r.glitches.insert(3600, 210);
    QTest::addRow("a wrong reading at the last record of the data") << r << D0 << D0 + 86400 << QStringList{};
}

void TestFuelEvents::exact()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(Recording, recording);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, expected);
    const int id = record(recording);
    QVERIFY(id > 0);
    QSqlQuery q;
    QVERIFY2(events(q, id, from, to), qPrintable(q.lastError().text()));
    QStringList got;
    while (q.next())
        got << line(q);
    // The level rows, where the case names them.
    if (!expected.isEmpty() && expected.first().startsWith(QLatin1String("level"))) {
        QVERIFY2(q.exec(QStringLiteral("SELECT date_time, fuel_level FROM api.get_filling(%1, %2, %3) WHERE filling_value IS NULL")
                            .arg(id)
                            .arg(from)
                            .arg(to)),
                 qPrintable(q.lastError().text()));
        QStringList levels;
        while (q.next())
            levels << QStringLiteral("level @%1 %2").arg(q.value(0).toInt() - D0).arg(q.value(1).toDouble());
        got = levels + got;
    }
    QCOMPARE(got.join(QStringLiteral("; ")), expected.join(QStringLiteral("; ")));
}

void TestFuelEvents::grid_data()
{
    QTest::addColumn<Recording>("recording");
    QTest::addColumn<QList<Expected>>("expected");
    QTest::addColumn<double>("firstLevel");
    QTest::addColumn<double>("lastLevel");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QByteArray>("known");
    QTest::addColumn<double>("used");

    // Every corner of the curves lies on a multiple of 300 s, so records of every period fall on
    // the ends of the still stretches. A ramp is seen from the last record before it to the first
    // after it: 240 s stays 240 s up to 120 s records and becomes 300 s at 300 s; 180 s stays
    // 180 s up to 60 s, becomes 240 s at 120 s and 300 s at 300 s.
    const QList<int> periods{10, 30, 60, 120, 300};
    const QMap<int, int> seen240{{10, 240}, {30, 240}, {60, 240}, {120, 240}, {300, 300}};
    const QMap<int, int> seen180{{10, 180}, {30, 180}, {60, 180}, {120, 240}, {300, 300}};
    struct Case
    {
        QByteArray name;
        int period;
        QList<Stretch> curve;
        QMap<int, double> glitches;
        QList<Expected> events;
        double first, last;
        QList<int> times = {};
        int tanks = 1;
        bool exact = true; // else only the amounts of each kind are checked
        QByteArray known = {}; // a fault known and not mended yet: its events are expected to fail
        double used = 0; // litres gone on the road or too slowly for an event
        double noisiest = 5; // L a tank: the noise the case is read under, at most
        QList<Expected> lateEvents = {}; // with records 0-20 s late, where that moves the events
        bool lateMoves = false;
        double lateLast = NAN; // the last level then, where that moves it too
    };
    QList<Case> cases;
    for (int period : periods) {
        // Three hours at 250 L, one reading of 210 L at the first, the middle or the last
        // record: no event, both level rows 250.
        const QList<Stretch> still{{10800, 250, 250, 0}};
        cases << Case{"a wrong reading at the first record", period, still, {{0, 210}}, {}, 250, 250}
              << Case{"a wrong reading in the middle", period, still, {{5400, 210}}, {}, 250, 250}
              << Case{"a wrong reading at the last record", period, still, {{10800, 210}}, {}, 250, 250};
        // An hour at 100 L, 60 L in 4 min from 3600 s, an hour at 160 L.
        cases << Case{"one filling", period, {{3600, 100, 100, 0}, {240, 100, 160, 0}, {3360, 160, 160, 0}}, {},
                      {{1, 3600, seen240[period], 60, false}}, 100, 160};
        // Two fillings of 60 L in 4 min, the second `gap` seconds after the first ended (at
        // 3840 s), the data ending at 7800 s. Between them the level stands at 160 L on the
        // records from 3840 s to 3840 + gap: told apart when three or more records see it, as
        // two fillings, the second from the last of those records to the first at 220 L; else one
        // filling of 120 L up to the first record at 220 L. Records on the still level:
        //   gap 120 s: 13, 5, 3 at 10, 30, 60 s; 2 (3840, 3960) at 120 s; 1 (3900) at 300 s
        //   gap 300 s: 31, 11, 6 at 10, 30, 60 s; 3 (3840-4080) at 120 s; 1 (3900) at 300 s
        //   gap 900 s: 91, 31, 16, 8 at 10-120 s; 3 (3900-4500) at 300 s
        // The second ramp 3840 + gap to 4080 + gap is seen from / to:
        //   gap 120: 3960-4200 up to 60 s records (one filling to 4200 at 120 and 300 s)
        //   gap 300: 4140-4380 at 10, 30, 60 s; 4080-4440 at 120 s (one filling to 4500 at 300 s)
        //   gap 900: 4740-4980 at 10, 30, 60 s; 4680-5040 at 120 s; 4500-5100 at 300 s
        const struct
        {
            int gap;
            const char* name;
            QMap<int, QList<Expected>> events;
        } twoFillings[]{
            {120,
             "two fillings 2 min apart",
             {{10, {{1, 3600, 240, 60, false}, {1, 3960, 240, 60, false}}},
              {30, {{1, 3600, 240, 60, false}, {1, 3960, 240, 60, false}}},
              {60, {{1, 3600, 240, 60, false}, {1, 3960, 240, 60, false}}},
              {120, {{1, 3600, 600, 120, false}}},
              {300, {{1, 3600, 600, 120, false}}}}},
            {300,
             "two fillings 5 min apart",
             {{10, {{1, 3600, 240, 60, false}, {1, 4140, 240, 60, false}}},
              {30, {{1, 3600, 240, 60, false}, {1, 4140, 240, 60, false}}},
              {60, {{1, 3600, 240, 60, false}, {1, 4140, 240, 60, false}}},
              {120, {{1, 3600, 240, 60, false}, {1, 4080, 360, 60, false}}},
              {300, {{1, 3600, 900, 120, false}}}}},
            {900,
             "two fillings 15 min apart",
             {{10, {{1, 3600, 240, 60, false}, {1, 4740, 240, 60, false}}},
              {30, {{1, 3600, 240, 60, false}, {1, 4740, 240, 60, false}}},
              {60, {{1, 3600, 240, 60, false}, {1, 4740, 240, 60, false}}},
              {120, {{1, 3600, 240, 60, false}, {1, 4680, 360, 60, false}}},
              {300, {{1, 3600, 300, 60, false}, {1, 4500, 600, 60, false}}}}},
        };
        for (const auto& two : twoFillings)
            cases << Case{two.name,
                          period,
                          {{3600, 100, 100, 0},
                           {240, 100, 160, 0},
                           {two.gap, 160, 160, 0},
                           {240, 160, 220, 0},
                           {7800 - 4080 - two.gap, 220, 220, 0}},
                          {},
                          two.events[period],
                          100,
                          220};
        // An hour at 200 L, 40 L taken in 3 min from 3600 s, an hour at 160 L.
        cases << Case{"a theft", period, {{3600, 200, 200, 0}, {180, 200, 160, 0}, {3420, 160, 160, 0}}, {},
                      {{-1, 3600, seen180[period], 40, false}}, 200, 160};
        // An hour at 200 L, three hours without records in which 50 L go, an hour at 150 L on
        // the same spot: one discharge of 50 L across the silence, from its last record before
        // (3600 s) over 10800 s. The same with a wrong reading of 110 L on the first record
        // after the silence (the first of its piece, and of the interval of a report that starts
        // there): the same event.
        const QList<Stretch> silence{{3600, 200, 200, 0}, {10800, 200, 150, 0, 300000000, 500000000, true}, {3600, 150, 150, 0}};
        cases << Case{"a silence", period, silence, {}, {{-1, 3600, 10800, 50, true}}, 200, 150}
              << Case{"a silence, a wrong reading after it", period, silence, {{14400, 110}}, {{-1, 3600, 10800, 50, true}}, 200, 150};
    }
    // The edges of the data and of a silence: a change on the records next to one has no
    // records on that side to be judged by, so it is no event of its own; the level rows, and an
    // event across the silence, take the level beyond it.
    for (int period : periods) {
        // 100 L rising to 160 L over the first 4 min of the data (or from 100 s), then an hour at
        // 160 L: no event, both level rows 160.
        cases << Case{"a filling from the first record", period, {{240, 100, 160, 0}, {3600, 160, 160, 0}}, {}, {}, 160, 160}
              << Case{"a filling 100 s after the first record", period, {{100, 100, 100, 0}, {240, 100, 160, 0}, {3600, 160, 160, 0}},
                      {}, {}, 160, 160};
        // An hour at 200 L, then 40 L taken in the last 3 min of the data: told from what the
        // data shows up to its end. Up to 60 s records the last three readings go on down the
        // ramp alike: 40 L over 180 s, the last level 160. At 120 s the data ends at 3720 s
        // (173.33) after two at 200: one reading off the course, outvoted, no event, both 200;
        // at 300 s it ends at 3600 s, before the theft. With records 0-20 s late at 120 s the
        // last three are 3482 s (200), 3618 s (196, 4 L down, more than the noise's span) and
        // 3733 s (170.44): two readings show the fall, a theft told up to the data's end, 29.56
        // L from 3482 s over 251 s, the last level 170.44.
        if (period <= 60)
            cases << Case{"a theft up to the last record", period, {{3600, 200, 200, 0}, {180, 200, 160, 0}}, {}, {{-1, 3600, 180, 40, false}}, 200, 160};
        else
            cases << Case{"a theft up to the last record", period, {{3600, 200, 200, 0}, {180, 200, 160, 0}}, {}, {}, 200, 200,
                          {}, 1, true, {}, 0, 5, {{-1, 3482, 251, 29.56, false}}, period == 120, 170.44};
        // The same with a minute at 160 L after it (the data ends at 3840 s): 40 L from 3600 s,
        // seen over 180 s up to 60 s records, 240 s at 120 s (3600 200, 3720 173.33, 3840 160);
        // at 300 s the data ends at 3600 s: no event.
        cases << Case{"a theft in the data's last minute", period, {{3600, 200, 200, 0}, {180, 200, 160, 0}, {60, 160, 160, 0}}, {},
                      period == 300 ? QList<Expected>{} : QList<Expected>{{-1, 3600, seen180[period], 40, false}}, 200,
                      period == 300 ? 200.0 : 160.0};
        // A minute at 200 L, 40 L taken in 3 min, an hour at 160 L: the ramp runs from the
        // data's first records, with no still stretch before it to be judged by: no event, both
        // level rows 160 (at 300 s the first record after 0 s is 300 s, 173.33... then 160:
        // the same).
        cases << Case{"a theft in the data's first minute", period, {{60, 200, 200, 0}, {180, 200, 160, 0}, {3600, 160, 160, 0}}, {},
                      {}, 160, 160};
        // An hour at 200 L, three hours without records, 40 L taken in 3 min from the first
        // record after the silence (or from 100 s after it), an hour at 160 L; or the 40 L taken
        // in the 3 min up to the last record before the silence: one discharge of 40 L across
        // the silence from its last record before (3600 s) over 10800 s.
        const Stretch silent{10800, 200, 200, 0, 300000000, 500000000, true};
        const Stretch silent160{10800, 160, 160, 0, 300000000, 500000000, true};
        const Expected across{-1, 3600, 10800, 40, true};
        cases << Case{"a theft from the first record after a silence", period,
                      {{3600, 200, 200, 0}, silent, {180, 200, 160, 0}, {3600, 160, 160, 0}}, {}, {across}, 200, 160}
              << Case{"a theft 100 s after a silence", period,
                      {{3600, 200, 200, 0}, silent, {100, 200, 200, 0}, {180, 200, 160, 0}, {3600, 160, 160, 0}}, {}, {across}, 200, 160}
              << Case{"a theft up to the last record before a silence", period,
                      {{3420, 200, 200, 0}, {180, 200, 160, 0}, silent160, {3600, 160, 160, 0}}, {},
                      // recorded whole up to the silence it is a theft of its own: from 3420 s
                      // over 180 s up to 60 s records; at 120 s from the last record at 200
                      // (3360 s) to the first at 160 (3600 s); at 300 s one reading (3600 s) shows
                      // it, as a wrong one would: the silence takes it
                      {period <= 60 ? Expected{-1, 3420, 180, 40, false}
                                    : period == 120 ? Expected{-1, 3360, 240, 40, false} : across},
                      200, 160,
                      {}, 1, true, {}, 0, 5,
                      // with records 0-20 s late at 120 s the record of 3600 s comes at 3618 s,
                      // in the silence, and is none: one reading (3482 s, 186.2) shows the theft,
                      // the silence takes it, from 3482 s to the first record after (14409 s)
                      {across}, period == 120};
    }
    // A theft recorded whole, the tracker silent 2 min after it (from 3900 s, three hours): an
    // hour at 200 L, 40 L taken in 3 min from 3600 s, 2 min at 160 L. After the silence an hour
    // at 160 L on the same spot; or 10 km away at 150 L (driven off: 10 L used on the road, no
    // event across); or at 260 L on the same spot (refuelled: 100 L across the silence from its
    // last record before). The theft is seen over 180 s up to 60 s records; at 120 s the last
    // record before the silence is 3840 s (3600 200, 3720 173.33, 3840 160): 240 s. At 300 s
    // one reading (3900 s) shows it, as a wrong one would: the silence takes the change whole,
    // 40 L standing, none driven off (50 L used), a filling of 60 L refuelled.
    // The same with the tracker silent 30 s after the theft (from 3810 s), at 10 and 30 s
    // records: the same figures, the filling across the silence from 3810 s over 10890 s.
    for (int period : periods) {
        for (int gap : {30, 120}) {
            if (gap == 30 && period > 30)
                continue;
            // the silence ends at 14700 s: the first record after it is at 14760 s at 120 s
            const int last = gap == 30 ? 3810 : period == 120 ? 3840 : 3900;
            const int silence = (period == 120 ? 14760 : 14700) - last;
            const QList<Stretch> before{{3600, 200, 200, 0}, {180, 200, 160, 0}, {gap, 160, 160, 0}};
            const int quiet = 14700 - 3780 - gap;
            const Stretch silent{quiet, 160, 160, 0, 300000000, 500000000, true};
            const Expected theft{-1, 3600, seen180[period], 40, false};
            QList<Stretch> standing = before, driven = before, refuelled = before;
            standing << silent << Stretch{3600, 160, 160, 0};
            driven << Stretch{quiet, 160, 150, 0, 300000000, 501000000, true} << Stretch{3600, 150, 150, 0, 300000000, 501000000};
            refuelled << Stretch{quiet, 160, 260, 0, 300000000, 500000000, true} << Stretch{3600, 260, 260, 0};
            const QByteArray after = gap == 30 ? "a theft, silent 30 s after it" : "a theft, silent 2 min after it";
            if (period < 300)
                cases << Case{after, period, standing, {}, {theft}, 200, 160}
                      << Case{after + ", driven off", period, driven, {}, {theft}, 200, 150, {}, 1, true, {}, 10}
                      << Case{after + ", refuelled after", period, refuelled, {}, {theft, {1, last, silence, 100, true}}, 200, 260};
            else
                cases << Case{after, period, standing, {}, {{-1, last, silence, 40, true}}, 200, 160}
                      << Case{after + ", driven off", period, driven, {}, {}, 200, 150, {}, 1, true, {}, 50}
                      << Case{after + ", refuelled after", period, refuelled, {}, {{1, last, silence, 60, true}}, 200, 260};
        }
    }
    for (int period : periods) {
        // A filling while the speed reads 7 km/h (a queue creeping at the pump, a wandering
        // fix), and one inside 10 min of creeping at 6 km/h either side: as standing, 60 L from
        // 3600 s.
        cases << Case{"one filling, creeping at 7 km/h", period, {{3600, 100, 100, 0}, {240, 100, 160, 7}, {3360, 160, 160, 0}}, {},
                      {{1, 3600, seen240[period], 60, false}}, 100, 160}
              << Case{"one filling in a queue creeping at 6 km/h", period,
                      {{3000, 100, 100, 0}, {600, 100, 100, 6}, {240, 100, 160, 6}, {600, 160, 160, 6}, {2760, 160, 160, 0}}, {},
                      {{1, 3600, seen240[period], 60, false}}, 100, 160};
    }
    // A short stop recorded every 5 min between drives recorded every 10 s: driving at 100 L
    // to 3600 s, standing from 3600 to 4800 s (records 3600, 3900, 4200, 4500, 4800), 60 L
    // filled from 3900 to 4200 s, driving at 160 L from 4800 s to 8400 s. The 5 min steps go on
    // as the records after them: no silence; the filling from the last record at 100 L (3900 s)
    // to the first at 160 L (4200 s), not across a silence.
    {
        QList<int> times;
        for (int t = 0; t < 3600; t += 10)
            times << t;
        for (int t = 3600; t < 4800; t += 300)
            times << t;
        for (int t = 4800; t <= 8400; t += 10)
            times << t;
        cases << Case{"a filling in a short stop recorded every 5 min between drives recorded every 10 s", 300,
                      {{3600, 100, 100, 60}, {300, 100, 100, 0}, {300, 100, 160, 0}, {600, 160, 160, 0}, {3600, 160, 160, 60}}, {},
                      {{1, 3900, 300, 60, false}}, 100, 160, times};
    }
    // A theft in sips: an hour at 200 L, then eight sips of 5 L, each over a minute, 10 min
    // apart (from 3600, 4260, ... 8220 s), an hour at 160 L after the last. Each sip is an event
    // of its own at 10-60 s records, 5 L over 60 s; the report's minimum may leave them out,
    // the level rows keep the 40 L.
    // A slow theft: an hour at 200 L, 40 L taken at 25 L/h (5760 s), an hour at 160 L: slower
    // than a discharge (30 L/h), no event; the level rows say the 40 L are gone.
    // Both clean only: a 5 L sip is about the noise of 1.5 L a tank (3 L), and that noise
    // moves a 25 L/h drift's trend over 30 L/h here and there, reading it in pieces.
    for (int period : {10, 30, 60}) {
        QList<Stretch> sips{{3600, 200, 200, 0}};
        QList<Expected> sipEvents;
        for (int k = 0; k < 8; ++k) {
            sips << Stretch{60, 200 - 5.0 * k, 195 - 5.0 * k, 0} << Stretch{k == 7 ? 3600 : 600, 195 - 5.0 * k, 195 - 5.0 * k, 0};
            sipEvents << Expected{-1, 3600 + 660 * k, 60, 5, false};
        }
        Case sipCase{"a theft in 5 L sips", period, sips, {}, sipEvents, 200, 160};
        sipCase.noisiest = 0;
        Case slow{"a theft at 25 L/h", period, {{3600, 200, 200, 0}, {5760, 200, 160, 0}, {3600, 160, 160, 0}}, {}, {}, 200, 160};
        slow.used = 40;
        slow.noisiest = 0;
        cases << sipCase << slow;
    }
    // 40 L taken in 3 min from 0 s to 20 min after the silence, or up to as long before it:
    // however the theft falls on the records, it is told once, as 40 L in all.
    for (int period : periods)
        for (int offset : {0, 60, 100, 110, 130, 200, 300, 600, 1200}) {
            const Stretch silent{10800, 200, 200, 0, 300000000, 500000000, true};
            const Stretch silent160{10800, 160, 160, 0, 300000000, 500000000, true};
            cases << Case{"a theft " + QByteArray::number(offset) + " s after a silence", period,
                          {{3600, 200, 200, 0}, silent, {offset, 200, 200, 0}, {180, 200, 160, 0}, {3600, 160, 160, 0}}, {},
                          {{-1, 0, 0, 40, false}}, 200, 160, {}, 1, false}
                  << Case{"a theft " + QByteArray::number(offset) + " s before a silence", period,
                          {{3420 - offset, 200, 200, 0}, {180, 200, 160, 0}, {offset, 160, 160, 0}, silent160, {3600, 160, 160, 0}},
                          {}, {{-1, 0, 0, 40, false}}, 200, 160, {}, 1, false};
        }
    // Record periods off the grid. Two hours at 100 L, 60 L in 4 min from 7200 s, two hours at
    // 160 L: at 45 and 90 s the ramp is seen from 7200 s to the first record at 160 L, 7470 s
    // (270 s); at 600 s from 7200 to 7800 s. A theft of 40 L in 3 min from 7200 s: 180 s at 45
    // and 90 s (7380 s is a record), 600 s at 600 s. Three hours at 250 L with one wrong
    // reading (210 L, an absurd 100000 L or a negative -50 L) at the first, the middle or the
    // last record: no event, both level rows 250.
    const QList<Stretch> still{{10800, 250, 250, 0}};
    for (int period : {45, 90, 600}) {
        const int seen = period == 600 ? 600 : 270, seenTheft = period == 600 ? 600 : 180;
        cases << Case{"a wrong reading at the first record", period, still, {{0, 210}}, {}, 250, 250}
              << Case{"a wrong reading in the middle", period, still, {{5400, 210}}, {}, 250, 250}
              << Case{"a wrong reading at the last record", period, still, {{10800, 210}}, {}, 250, 250}
              << Case{"an absurd reading in the middle", period, still, {{5400, 100000}}, {}, 250, 250}
              << Case{"a negative reading in the middle", period, still, {{5400, -50}}, {}, 250, 250}
              << Case{"one filling", period, {{7200, 100, 100, 0}, {240, 100, 160, 0}, {6960, 160, 160, 0}}, {},
                      {{1, 7200, seen, 60, false}}, 100, 160}
              << Case{"a theft", period, {{7200, 200, 200, 0}, {180, 200, 160, 0}, {7020, 160, 160, 0}}, {},
                      {{-1, 7200, seenTheft, 40, false}}, 200, 160};
    }
    // Records every minute, each 0 to 30 s late (the same offsets every run), and records
    // written three times in their second: as every minute.
    QList<int> jittered, thrice;
    for (int k = 0; k <= 180; ++k) {
        jittered << 60 * k + (k * 37) % 31;
        thrice << 60 * k << 60 * k << 60 * k;
    }
    cases << Case{"a wrong reading at the first record, late records", 60, still, {{jittered.first(), 210}}, {}, 250, 250, jittered}
          << Case{"a wrong reading in the middle, late records", 60, still, {{jittered[90], 210}}, {}, 250, 250, jittered}
          << Case{"a wrong reading at the last record, late records", 60, still, {{jittered.last(), 210}}, {}, 250, 250, jittered}
          << Case{"a wrong reading in the middle, records thrice", 60, still, {{5400, 210}}, {}, 250, 250, thrice}
          << Case{"one filling, records thrice", 60, {{3600, 100, 100, 0}, {240, 100, 160, 0}, {3360, 160, 160, 0}}, {},
                  {{1, 3600, 240, 60, false}}, 100, 160, thrice};
    // A record period that changes within the data: every 10 s for two hours, then every 5 min
    // to 18000 s (or every 5 min for three hours, then every 10 s). Five hours at 250 L with one
    // wrong reading on a 5 min record (12000 s, or 6000 s): no event. 40 L taken in 3 min from
    // 12000 s: seen from 12000 to 12300 s, not across a silence; 60 L filled in 4 min from
    // 12000 s likewise.
    // The period changing at the event itself, at 12000 s: from 10 s to 5 min records the ramp
    // is seen from 12000 to 12300 s; from 5 min to 10 s records from 12000 s to its end (12180
    // s for the theft, 12240 s for the filling). The period named is that of the records the
    // event starts on, which sets how far noise may move its ends.
    {
        const auto periodChange = [](int first, int at, int second) {
            QList<int> times;
            for (int t = 0; t < at; t += first)
                times << t;
            for (int t = at; t <= 18000; t += second)
                times << t;
            return times;
        };
        const QList<int> fastSlow = periodChange(10, 7200, 300), slowFast = periodChange(300, 10800, 10);
        const QList<int> fastSlowAt = periodChange(10, 12000, 300), slowFastAt = periodChange(300, 12000, 10);
        const QList<Stretch> still5h{{18000, 250, 250, 0}};
        const QList<Stretch> theft{{12000, 200, 200, 0}, {180, 200, 160, 0}, {5820, 160, 160, 0}};
        const QList<Stretch> filling{{12000, 100, 100, 0}, {240, 100, 160, 0}, {5760, 160, 160, 0}};
        cases << Case{"a wrong reading, 10 s then 5 min records", 10, still5h, {{12000, 210}}, {}, 250, 250, fastSlow}
              << Case{"a wrong reading, 5 min then 10 s records", 10, still5h, {{6000, 210}}, {}, 250, 250, slowFast}
              << Case{"a theft, 10 s then 5 min records", 300, theft, {}, {{-1, 12000, 300, 40, false}}, 200, 160, fastSlow}
              << Case{"one filling, 10 s then 5 min records", 300, filling, {}, {{1, 12000, 300, 60, false}}, 100, 160, fastSlow}
              << Case{"a theft as 10 s records become 5 min", 10, theft, {}, {{-1, 12000, 300, 40, false}}, 200, 160, fastSlowAt}
              << Case{"a theft as 5 min records become 10 s", 300, theft, {}, {{-1, 12000, 180, 40, false}}, 200, 160, slowFastAt}
              << Case{"one filling as 10 s records become 5 min", 10, filling, {}, {{1, 12000, 300, 60, false}}, 100, 160, fastSlowAt}
              << Case{"one filling as 5 min records become 10 s", 300, filling, {}, {{1, 12000, 240, 60, false}}, 100, 160,
                      slowFastAt};
    }
    // Two tanks, the total level split between them, each with its own noise.
    for (int period : {10, 60, 120})
        cases << Case{"one filling, two tanks", period, {{3600, 100, 100, 0}, {240, 100, 160, 0}, {3360, 160, 160, 0}}, {},
                      {{1, 3600, 240, 60, false}}, 100, 160, {}, 2}
              << Case{"a wrong reading in the middle, two tanks", period, still, {{5400, 210}}, {}, 250, 250, {}, 2};
    // Every case clean, with noise of 1.5 L a tank (three seeds), 3 L and 5 L; and where the
    // records keep a period of a minute or more, with each record 0-20 s late (the same offsets
    // every run).
    struct Take
    {
        double noise;
        int seed;
        bool late;
    };
    for (const Case& c : cases) {
        QList<Take> takes{{0, 0, false}, {1.5, 1, false}, {1.5, 2, false}, {1.5, 3, false}, {3, 1, false}, {5, 1, false}};
        if (c.times.isEmpty() && c.period >= 60)
            takes << Take{1.5, 1, true};
        for (const Take& take : takes) {
            if (take.noise > c.noisiest)
                continue;
            Recording r;
            r.curve = c.curve;
            r.period = c.period;
            r.glitches = c.glitches;
            r.times = c.times;
            r.tanks = c.tanks;
            r.noise = take.noise;
            QByteArray name = c.name + ", every " + QByteArray::number(c.period) + " s, "
                + (take.seed == 0 ? QByteArray("clean")
                                  : "noise " + QByteArray::number(take.noise) + " L, seed "
                                        + QByteArray::number(take.seed));
            if (take.late) {
                int total = 0;
                for (const Stretch& st : c.curve)
                    total += st.seconds;
                r.times = lateTimes(c.period, total);
                name += ", records 0-20 s late";
            }
            const bool moved = take.late && c.lateMoves;
            QTest::newRow(name.constData()) << r << (moved ? c.lateEvents : c.events) << c.first
                                            << (moved && !std::isnan(c.lateLast) ? c.lateLast : c.last)
                                            << c.exact << c.known << c.used;
        }
    }
    // Sensors whose noise is not one figure over the interval, a sensor that reads one value
    // only, thefts close together and a period change inside a filling; each at the record
    // period named, clean where the noise is not the point.
    const auto attack = [](const char* name, int period, const QList<Stretch>& curve, const QList<Expected>& events, double first,
                           double last, const QMap<int, double>& glitches = {}) {
        Recording r;
        r.curve = curve;
        r.period = period;
        r.glitches = glitches;
        QTest::newRow(name) << r << events << first << last << true << QByteArray() << 0.0;
    };
    for (int period : {10, 60}) {
        const QByteArray at = ", every " + QByteArray::number(period) + " s";
        // Five hours at 250 L, the readings exact but for 20 min (10800-12000 s) in which they
        // spread +-5 L: no event, both level rows 250.
        {
            Recording r;
            r.curve = {{18000, 250, 250, 0}};
            r.period = period;
            r.noiseFrom = {{10800, 5}, {12000, 0}};
            QTest::newRow("a sensor noisy for 20 min" + at) << r << QList<Expected>{} << 250.0 << 250.0 << true << QByteArray() << 0.0;
        }
        // Two hours at 100 L, 60 L in 4 min from 7200 s, three hours at 160 L; the readings exact
        // up to the filling's end (7440 s), +-5 L for 20 min after it, exact again from 8640 s:
        // one filling of 60 L from 7200 s over 240 s.
        {
            Recording r;
            r.curve = {{7200, 100, 100, 0}, {240, 100, 160, 0}, {10560, 160, 160, 0}};
            r.period = period;
            r.noiseFrom = {{7440, 5}, {8640, 0}};
            QTest::newRow("a sensor noisy for 20 min after a filling" + at)
                << r << QList<Expected>{{1, 7200, 240, 60, false}} << 100.0 << 160.0 << true << QByteArray() << 0.0;
        }
        // Two hours at 250 L, readings exact, 5 L taken in 3 min from 7200 s, the readings
        // +-5 L for 20 min from 8400 s (20 min after the theft), exact again from 9600 s, an
        // hour more at 245 L: the theft was read by a quiet sensor (noise 1 L), one discharge
        // of 5 L from 7200 s over 180 s; the noisy stretch makes none.
        {
            Recording r;
            r.curve = {{7200, 250, 250, 0}, {180, 250, 245, 0}, {6000, 245, 245, 0}};
            r.period = period;
            r.noiseFrom = {{8400, 5}, {9600, 0}};
            QTest::newRow("a theft of 5 L, the sensor noisy from 20 min after it" + at)
                << r << QList<Expected>{{-1, 7200, 180, 5, false}} << 250.0 << 245.0 << true << QByteArray() << 0.0;
        }
        // Three hours at 250 L, every reading the same (no spread: the noise is the least a
        // sensor shows, 1 L), 3 L taken in 3 min from 10800 s (60 L/h, twice a discharge's
        // least rate), an hour at 247 L: one discharge of 3 L from 10800 s over 180 s.
        attack("a stuck sensor, then a theft of 3 L" + at, period, {{10800, 250, 250, 0}, {180, 250, 247, 0}, {3600, 247, 247, 0}},
               {{-1, 10800, 180, 3, false}}, 250, 247);
        // Two tanks, tank 150 +-1 L, tank 151 +-5 L (the total's readings spread over 12 L),
        // two hours at 250 L, 24 L (twice that span) taken in 3 min from 7200 s, two hours at
        // 226 L: one discharge of 24 L from 7200 s over 180 s.
        {
            Recording r;
            r.curve = {{7200, 250, 250, 0}, {180, 250, 226, 0}, {7200, 226, 226, 0}};
            r.period = period;
            r.tanks = 2;
            r.noise = 1;
            r.noise151 = 5;
            QTest::newRow("two tanks of 1 L and 5 L noise, a theft of twice their span" + at)
                << r << QList<Expected>{{-1, 7200, 180, 24, false}} << 250.0 << 226.0 << true << QByteArray() << 0.0;
        }
    }
    // Two hours at 200 L, 20 L taken in 2 min from 7200 s, three records at 180 L (the level
    // stands 3 periods), 20 L more in 2 min, an hour at 160 L: two discharges of 20 L, from
    // 7200 s and from 7320 + 3 periods, each over 120 s.
    for (int period : {30, 60}) {
        const int second = 7320 + 3 * period;
        attack(("two thefts three records apart, every " + QByteArray::number(period) + " s").constData(), period,
               {{7200, 200, 200, 0}, {120, 200, 180, 0}, {3 * period, 180, 180, 0}, {120, 180, 160, 0}, {3600, 160, 160, 0}},
               {{-1, 7200, 120, 20, false}, {-1, second, 120, 20, false}}, 200, 160);
    }
    // Two hours at 100 L, 60 L in 4 min from 7200 s, two hours at 160 L; records every 10 s up
    // to 7320 s (half way up the ramp), every 2 min after it (7440 s the first at 160 L): one
    // filling of 60 L from 7200 s over 240 s.
    {
        Recording r;
        r.curve = {{7200, 100, 100, 0}, {240, 100, 160, 0}, {7200, 160, 160, 0}};
        r.period = 120;
        for (int t = 0; t <= 7320; t += 10)
            r.times << t;
        for (int t = 7440; t <= 14640; t += 120)
            r.times << t;
        QTest::newRow("one filling as 10 s records become 2 min inside it")
            << r << QList<Expected>{{1, 7200, 240, 60, false}} << 100.0 << 160.0 << true << QByteArray() << 0.0;
    }
    // A reading of no number on a ramp is no level either: two hours at 100 L, 60 L in 4 min
    // from 7200 s (NaN read at 7320 s, half way up), two hours at 160 L: one filling of 60 L
    // from 7200 s over 240 s. Two hours at 200 L, 40 L taken in 3 min from 7200 s (+inf read
    // at 7260 s), two hours at 160 L: one discharge of 40 L from 7200 s over 180 s.
    for (int period : {10, 60}) {
        const QByteArray at = ", every " + QByteArray::number(period) + " s";
        attack(("a NaN reading inside a filling" + at).constData(), period, {{7200, 100, 100, 0}, {240, 100, 160, 0}, {7200, 160, 160, 0}},
               {{1, 7200, 240, 60, false}}, 100, 160, {{7320, NAN}});
        attack(("an infinite reading inside a theft" + at).constData(), period, {{7200, 200, 200, 0}, {180, 200, 160, 0}, {7200, 160, 160, 0}},
               {{-1, 7200, 180, 40, false}}, 200, 160, {{7260, INFINITY}});
    }
    // Three hours at 250 L every minute; readings of NaN, +inf and -inf (3600, 5400, 7200 s)
    // and the first and last records NaN, each minute of 2400-3000 s recorded twice, and the
    // records of 8400-9000 s stored last, in reverse: no value there is a level, no event,
    // both level rows 250 (the first and last records with a value, 60 s and 10740 s).
    {
        Recording r;
        r.curve = {{10800, 250, 250, 0}};
        r.period = 60;
        r.glitches = {{0, NAN}, {3600, NAN}, {5400, INFINITY}, {7200, -INFINITY}, {10800, NAN}};
        QList<int> late;
        for (int t = 0; t <= 10800; t += 60) {
            if (t >= 8400 && t <= 9000) {
                late.prepend(t);
                continue;
            }
            r.times << t;
            if (t >= 2400 && t <= 3000)
                r.times << t;
        }
        r.times << late;
        QTest::newRow("NaN, infinite, repeated and reordered readings")
            << r << QList<Expected>{} << 250.0 << 250.0 << true << QByteArray() << 0.0;
    }
}

// Clean curves give the figures exactly (amounts to the centilitre); noise of 1.5 L a tank moves a
// median by at most that for each tank, an amount by at most twice that, an end by three minutes or two
// records (a few readings high or low before a ramp look like its start).
void TestFuelEvents::grid()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(Recording, recording);
    QFETCH(QList<Expected>, expected);
    QFETCH(double, firstLevel);
    QFETCH(double, lastLevel);
    QFETCH(bool, exact);
    QFETCH(QByteArray, known);
    QFETCH(double, used);
    const int id = record(recording);
    QVERIFY(id > 0);
    const bool clean = recording.noisiest() == 0;
    const bool late = !recording.times.isEmpty() && recording.times.size() > 1 && recording.times[1] % recording.period != 0;
    const double levelSlack = clean ? 0.005 : recording.noisiest() * recording.tanks;
    const double amountSlack = clean ? 0.005 : 2 * recording.noisiest() * recording.tanks;
    const int timeSlack = clean ? 0 : std::max(180, 2 * recording.period) + (late ? 20 : 0);
    QSqlQuery q(tdb->db());
    QVERIFY2(q.exec(QStringLiteral("SELECT kind, date_time, fuel_level, filling_value, duration, across_gap "
                                   "FROM api.fuel_event_rows(%1, %2, %3)")
                        .arg(id)
                        .arg(D0)
                        .arg(D0 + 86400)),
             qPrintable(q.lastError().text()));
    QStringList got;
    QList<double> levels;
    QList<QList<double>> events;
    while (q.next()) {
        const int kind = q.value(0).toInt(), t = q.value(1).toInt() - D0;
        if (kind == 0) {
            levels << q.value(2).toDouble();
            got << QStringLiteral("level @%1 %2").arg(t).arg(q.value(2).toDouble(), 0, 'f', 2);
        } else {
            events << QList<double>{double(kind), double(t), double(q.value(4).toInt()), q.value(3).toDouble(),
                                    q.value(5).toBool() ? 1.0 : 0.0};
            got << QStringLiteral("%1 @%2 %3s %4 L%5")
                       .arg(kind > 0 ? QStringLiteral("filling") : QStringLiteral("discharge"))
                       .arg(t)
                       .arg(q.value(4).toInt())
                       .arg(q.value(3).toDouble(), 0, 'f', 2)
                       .arg(q.value(5).toBool() ? QStringLiteral(" across a silence") : QString());
        }
    }
    const QByteArray context = got.join(QStringLiteral("; ")).toUtf8();
    QVERIFY2(levels.size() == 2, context.constData());
    // Every figure is judged before any is reported, so that a known fault expects the row's one verdict.
    bool match = std::abs(levels[0] - firstLevel) <= levelSlack && std::abs(levels[1] - lastLevel) <= levelSlack;
    // The level rows and the events add up to what the road took (nothing where it stands).
    double balance = levels[0] - levels[1] - used;
    for (const QList<double>& g : events)
        balance += g[0] * g[3];
    match = match && std::abs(balance) <= 2 * levelSlack + events.size() * amountSlack;
    if (!exact) {
        for (int kind : {1, -1}) {
            double want = 0, have = 0;
            for (const Expected& e : expected)
                want += e.kind == kind ? e.amount : 0;
            for (const QList<double>& g : events)
                have += int(g[0]) == kind ? g[3] : 0;
            match = match && std::abs(have - want) <= amountSlack;
        }
    } else {
        match = match && events.size() == expected.size();
        for (int k = 0; match && k < expected.size(); ++k) {
            const Expected& e = expected[k];
            const QList<double>& g = events[k];
            match = int(g[0]) == e.kind && bool(g[4]) == e.acrossGap && std::abs(g[3] - e.amount) <= amountSlack
                && std::abs(g[1] - e.start) <= timeSlack && std::abs(g[1] + g[2] - (e.start + e.duration)) <= timeSlack;
        }
    }
    // A known fault's message carries what was read, as a failure's does.
    const QByteArray knownWithContext = known + " (" + context + ")";
    if (!known.isEmpty())
        QEXPECT_FAIL("", knownWithContext.constData(), Abort);
    QVERIFY2(match, context.constData());
}

void TestFuelEvents::split_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("tail");
    // An hour at 200 L, 40 L taken 3600-3780 s, the data ending a minute later (3840 s), the
    // request split in two inside the theft. The theft starts in the first part (its last
    // record at 200 L, 3600 s): 40 L there, the first part's last level and the second's
    // first and last 160; the same wherever the cut falls.
    // The same with an hour at 160 L after the theft (the data ends at 7380 s); and with a
    // filling instead, an hour at 100 L, 60 L in 4 min (3600-3840 s), a minute or an hour at
    // 160 L after it, the cut inside the ramp: 60 L in the first part, 160 L the level after.
    for (int kind : {-1, 1})
        for (int tail : {60, 3600})
            for (int period : {10, 60})
                for (int cut : {3630, 3690, 3750})
                    QTest::addRow("%s, %s after it, every %d s, cut at %d s", kind < 0 ? "a theft" : "a filling",
                                  tail == 60 ? "a minute" : "an hour", period, cut)
                        << period << cut << kind << tail;
}

void TestFuelEvents::split()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(int, period);
    QFETCH(int, cut);
    QFETCH(int, kind);
    QFETCH(int, tail);
    Recording r;
    r.curve = kind < 0 ? QList<Stretch>{{3600, 200, 200, 0}, {180, 200, 160, 0}, {tail, 160, 160, 0}}
                       : QList<Stretch>{{3600, 100, 100, 0}, {240, 100, 160, 0}, {tail, 160, 160, 0}};
    r.period = period;
    const int id = record(r);
    QVERIFY(id > 0);
    QStringList parts;
    for (const auto& part : {qMakePair(D0, D0 + cut), qMakePair(D0 + cut, D0 + 86400)}) {
        QSqlQuery q(tdb->db());
        QVERIFY2(q.exec(QStringLiteral("SELECT kind, date_time, fuel_level, filling_value FROM api.fuel_event_rows(%1, %2, %3)")
                            .arg(id)
                            .arg(part.first)
                            .arg(part.second)),
                 qPrintable(q.lastError().text()));
        QStringList rows;
        while (q.next())
            rows << (q.value(0).toInt() == 0 ? QStringLiteral("level %1").arg(q.value(2).toDouble(), 0, 'f', 2)
                                             : QStringLiteral("%1 %2 L").arg(q.value(0).toInt() > 0 ? "filling" : "discharge")
                                                   .arg(q.value(3).toDouble(), 0, 'f', 2));
        parts << rows.join(QStringLiteral(", "));
    }
    QCOMPARE(parts.join(QStringLiteral(" | ")),
             kind < 0 ? QStringLiteral("level 200.00, discharge 40.00 L, level 160.00 | level 160.00, level 160.00")
                      : QStringLiteral("level 100.00, filling 60.00 L, level 160.00 | level 160.00, level 160.00"));
}

// Every stored function that reports fuel events (a result column "filling_value", taking
// object, from and to), as the database lists them.
QStringList TestFuelEvents::fuelFunctions()
{
    QSqlQuery q(tdb->db());
    QStringList functions;
    if (!q.exec(QStringLiteral("SELECT p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                               "WHERE n.nspname = 'api' AND 'filling_value' = ANY (p.proargnames) AND p.pronargs = 3 "
                               "AND p.proargtypes = '23 23 23'::oidvector ORDER BY 1")))
        qWarning("%s", qPrintable(q.lastError().text()));
    while (q.next())
        functions << q.value(0).toString();
    return functions;
}

void TestFuelEvents::quietOnNoise_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<double>("noise");
    QTest::addColumn<bool>("late");
    QTest::addColumn<bool>("theft");
    // Three hours standing at 250 L, one tank or two, noise of 0-5 L a tank, records every
    // 10 s to 5 min, on time or 0-20 s late: the sensor's own noise makes no event.
    // Or two hours standing at 250 L, a theft of twice the span the readings spread over (4 L a
    // tank at +-1 L, 20 L at +-5 L) in 3 min, two hours standing: the noise a sensor is judged
    // by is its own spread, not a multiple of it, so the theft is one discharge of its amount
    // (within twice the noise a tank, as in the grid) and nothing else. Up to 2 min records: at
    // 5 min the trend is read over 10 min either side, and a theft of a few litres on one step
    // of the records is slower than a discharge there.
    for (bool theft : {false, true})
        for (int period : {10, 30, 60, 120, 300})
            for (double noise : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0})
                for (bool late : {false, true})
                    if ((!late || period >= 60) && (!theft || (noise > 0 && period <= 120)))
                        QTest::addRow("every %d s, noise %.0f L%s%s", period, noise, late ? ", records 0-20 s late" : "",
                                      theft ? ", a theft of twice the span" : "")
                            << period << noise << late << theft;
}

// No function reads a standing sensor's noise as an event; each that tells discharges (all but
// the one of fillings only) tells the theft once.
void TestFuelEvents::quietOnNoise()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(int, period);
    QFETCH(double, noise);
    QFETCH(bool, late);
    QFETCH(bool, theft);
    const QStringList functions = fuelFunctions();
    QVERIFY2(functions.contains(QStringLiteral("fuel_event_rows")), qPrintable(functions.join(QLatin1Char(','))));
    for (int tanks : {1, 2}) {
        const double amount = theft ? 4 * noise * tanks : 0;
        const QList<Stretch> curve = theft ? QList<Stretch>{{7200, 250, 250, 0}, {180, 250, 250 - amount, 0}, {7200, 250 - amount, 250 - amount, 0}}
                                           : QList<Stretch>{{10800, 250, 250, 0}};
        const int id = record(noisy(curve, period, tanks, noise, late));
        QVERIFY(id > 0);
        QSqlQuery q(tdb->db());
        int telling = 0;
        for (const QString& function : functions) {
            QVERIFY2(q.exec(QStringLiteral("SELECT count(*) FILTER (WHERE filling_value IS NOT NULL), coalesce(sum(filling_value), 0), "
                                           "string_agg(date_time - %2 || ' s ' || round(filling_value::numeric, 2) || ' L', ', ') "
                                           "FILTER (WHERE filling_value IS NOT NULL) FROM api.%1(%3, %2, %2 + 86400)")
                                .arg(function)
                                .arg(D0)
                                .arg(id))
                         && q.next(),
                     qPrintable(q.lastError().text()));
            const QString what =
                QStringLiteral("%1, %2 tank(s), %3 L taken: %4").arg(function).arg(tanks).arg(amount).arg(q.value(2).toString());
            QVERIFY2(q.value(0).toInt() <= (theft ? 1 : 0), qPrintable(what));
            if (q.value(0).toInt() == 1) {
                ++telling;
                QVERIFY2(std::abs(q.value(1).toDouble() - amount) <= 2 * noise * tanks, qPrintable(what));
            }
        }
        QVERIFY2(telling == (theft ? functions.size() - 1 : 0),
                 qPrintable(QStringLiteral("%1 tank(s): %2 of %3 functions tell the theft").arg(tanks).arg(telling).arg(functions.size())));
    }
}

QTEST_GUILESS_MAIN(TestFuelEvents)
#include "tst_fuelevents.moc"
