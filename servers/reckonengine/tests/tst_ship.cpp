// The vessel engine and the least-squares fit on hand-built row tables; every expected figure is
// worked out by hand in the comments, never by the code under test.

#include "servers/reckonengine/ship.h"

#include <QtTest>

#include <cmath>

namespace {

constexpr int D0 = 1699920000; // a UTC midnight

using Row = QMap<QString, double>;

// Columns: the motion columns and every sensor that any row names; a sensor a row leaves out is
// NULL there.
RowTable table(const QList<Row>& rows)
{
    QStringList names{"time_unix", "X", "Y", "Speed", "Course", "Sat"};
    for (const Row& r : rows)
        for (const QString& k : r.keys())
            if (!names.contains(k))
                names << k;
    RowTable t;
    t.setColumns(names);
    for (const Row& r : rows) {
        QVector<QVariant> cells;
        for (const QString& n : names) {
            if (r.contains(n))
                cells << QVariant(r.value(n));
            else if (n == QLatin1String("X") || n == QLatin1String("Y") || n == QLatin1String("Sat") || n == QLatin1String("Speed")
                     || n == QLatin1String("Course"))
                cells << QVariant(n == QLatin1String("X") ? 300000000 : n == QLatin1String("Y") ? 500000000 : n == QLatin1String("Sat") ? 1 : 0);
            else
                cells << QVariant();
        }
        t.appendRow(cells);
    }
    return t;
}

DateList intervals(int first, int length, int count)
{
    DateList d;
    for (int i = 0; i < count; ++i) {
        d.starts << first + i * length;
        d.ends << first + (i + 1) * length;
    }
    return d;
}

QList<double> ls(std::initializer_list<double> v)
{
    return QList<double>(v);
}

bool near(const QList<double>& a, const QList<double>& b, double eps = 1e-9)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > eps)
            return false;
    return true;
}

} // namespace

using Points = QMap<double, double>;
using Lists = QMap<QString, QList<double>>;
Q_DECLARE_METATYPE(Lists)
Q_DECLARE_METATYPE(QList<Row>)
Q_DECLARE_METATYPE(DateList)

class TestShip : public QObject
{
    Q_OBJECT
private slots:
    void fit_data();
    void fit();
    void sampling();
    void lists();
    void flowFuel_data();
    void flowFuel();
    void perHourAndBoilerFuel();
    void boiler_data();
    void boiler();
    void revolutions();
    void averageSpeed();
    void expectedFuel();
    void dieselCounters();
    void engineNames_data();
    void engineNames();
    void angles();
    void river_data();
    void river();
    void progressOrder();
    void cancelled();
};

// ---------------------------------------------------------------------------------------------
// Least squares

void TestShip::fit_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<bool>("full");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("c");
    auto curve = [](double a, double b, double c, QList<double> xs) {
        QMap<double, double> m;
        for (double x : xs)
            m.insert(x, a * x * x + b * x + c);
        return m;
    };
    QTest::newRow("full, 2x2+3x+5") << curve(2, 3, 5, {1, 2, 3, 4, 5}) << true << 2.0 << 3.0 << 5.0;
    // The example points lie on 2x^2 + 3x + 5 exactly.
    QTest::newRow("full, (1,10),(2,19),(3,32)") << QMap<double, double>{{1, 10}, {2, 19}, {3, 32}} << true << 2.0 << 3.0 << 5.0;
    QTest::newRow("full, engine revolutions")
        << curve(1.5e-5, 0.02, 3, {600, 900, 1200, 1500, 1800}) << true << 1.5e-5 << 0.02 << 3.0;
    QTest::newRow("reduced, 0.5x2-2x") << curve(0.5, -2, 0, {1, 2, 3, 7}) << false << 0.5 << -2.0 << 0.0;
    // a + b = 2, 4a + 2b = 3
    QTest::newRow("reduced, (1,2),(2,3)") << QMap<double, double>{{1, 2}, {2, 3}} << false << -0.5 << 2.5 << 0.0;
    // Three unknowns, two points: the line through them.
    QTest::newRow("full, two points: line") << QMap<double, double>{{1, 2}, {2, 3}} << true << 0.0 << 1.0 << 1.0;
    // Keys summing to 0: 4a - 2b = 3, 4a + 2b = 7; the full fit falls to the line y = x + 5.
    QTest::newRow("reduced, keys sum 0") << QMap<double, double>{{-2, 3}, {2, 7}} << false << 1.25 << 1.0 << 0.0;
    QTest::newRow("full, keys sum 0") << QMap<double, double>{{-2, 3}, {2, 7}} << true << 0.0 << 1.0 << 5.0;
    // Over-determined: [98 36; 36 14](a b) = (14 6): a = -20/76, b = 84/76.
    QTest::newRow("reduced, least squares") << QMap<double, double>{{1, 1}, {2, 1}, {3, 1}} << false << -5.0 / 19 << 21.0 / 19 << 0.0;
    // One point: the full fit is the constant, the reduced one y = b x with b = 27 / 9.
    QTest::newRow("full, one point") << QMap<double, double>{{3, 9}} << true << 0.0 << 0.0 << 9.0;
    QTest::newRow("reduced, one point") << QMap<double, double>{{3, 9}} << false << 0.0 << 3.0 << 0.0;
    QTest::newRow("reduced, the point 0") << QMap<double, double>{{0, 4}} << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("none, full") << QMap<double, double>{} << true << 0.0 << 0.0 << 0.0;
    QTest::newRow("none, reduced") << QMap<double, double>{} << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("not finite") << QMap<double, double>{{1, std::nan("")}, {2, 1}, {3, 2}} << true << 0.0 << 0.0 << 0.0;
}

void TestShip::fit()
{
    QFETCH(Points, points);
    QFETCH(bool, full);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, c);
    const LeastSquareMethod f(points, full);
    const double tol = 1e-9;
    QVERIFY2(std::fabs(f.a() - a) <= tol * std::max(1.0, std::fabs(a)) && std::fabs(f.a() - a) <= 1e-9,
             qPrintable(QString::number(f.a(), 'g', 17)));
    QVERIFY2(std::fabs(f.b() - b) <= 1e-9, qPrintable(QString::number(f.b(), 'g', 17)));
    QVERIFY2(std::fabs(f.c() - c) <= 1e-9, qPrintable(QString::number(f.c(), 'g', 17)));
    QCOMPARE(f.source(), points);
}

void TestShip::sampling()
{
    const LeastSquareMethod f(QMap<double, double>{{1, 1}, {2, 4}, {3, 9}}, true);
    QCOMPARE(f.values(0, 10, 2.5).keys(), ls({0, 2.5, 5, 7.5, 10}));
    QVERIFY(std::fabs(f.values(0, 10, 2.5).value(7.5) - 56.25) < 1e-9);
    QVERIFY(f.values(10, 10, 1).isEmpty());
    QVERIFY(f.values(0, 10, 0).isEmpty());
    QVERIFY(f.values(0, 10, -1).isEmpty());
    QCOMPARE(f.values(1.0).keys(), ls({1, 2, 3}));
    // No points: the key range is empty, so is every sampling of it.
    QVERIFY(LeastSquareMethod(QMap<double, double>{}, true).values(1.0).isEmpty());
    QVERIFY(LeastSquareMethod(QMap<double, double>{{5, 1}}, true).values(1.0).isEmpty());
    QCOMPARE(LeastSquareMethod().value(123), 0.0);
    // A bound on the points: keys 1 to 3 stay one a unit; keys 0 to 5,000,000 by 5,000,000 / 4
    // = 1,250,000 instead of 5,000,001 points.
    QCOMPARE(f.values(1.0, 5).keys(), ls({1, 2, 3}));
    const LeastSquareMethod wide(QMap<double, double>{{0, 1}, {2500000, 2}, {5000000, 3}}, true);
    QCOMPARE(wide.values(1.0, 5).keys(), ls({0, 1250000, 2500000, 3750000, 5000000}));
    QCOMPARE(wide.values(1.0, 3).keys(), ls({0, 2500000, 5000000}));
}

void TestShip::lists()
{
    RowTable none = table({});
    Ship s(&none, D0, D0 + 3 * 3600, intervals(D0, 3600, 3));
    QCOMPARE(s.fuelDensity, 0.828);
    QCOMPARE(s.fuelBoler, 5.0);
    s.getLists();
    QCOMPARE(s.consumptionMainLeft, ls({-1, -1, -1}));
    QCOMPARE(s.expectedConsumptionRight, ls({-1, -1, -1}));
    QCOMPARE(s.revolutionsShaftRight, QList<int>({-1, -1, -1}));
    QCOMPARE(s.noDataTime, ls({3600, 3600, 3600}));
    QVERIFY(s.riverAlongMarks.isEmpty());
    // Again: still one entry an interval.
    s.getLists();
    QCOMPARE(s.workTimeBoler.size(), 3);
    // The passes without rows store nothing.
    s.calculateConsamptionMain(QStringLiteral("left"));
    s.calculateWorkingTimeBoler();
    s.calculateMotionTimeRiverSea();
    QCOMPARE(s.consumptionMainLeft, ls({-1, -1, -1}));

    Ship empty(&none, D0, D0, DateList());
    empty.Report23(true);
    QVERIFY(empty.consumptionMainLeft.isEmpty());
    QVERIFY(empty.motionTime.isEmpty());

    LeastSquareMethod f(QMap<double, double>{{1, 2}, {2, 3}}, false);
    s.setFuelFromRevolutionsLeft(f);
    QCOMPARE(s.fuelFromRevolutionsLeft.source(), f.source());
}

// ---------------------------------------------------------------------------------------------
// Fuel by flow meter

void TestShip::flowFuel_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<DateList>("dates");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QList<double>>("fuel");
    QTest::addColumn<QList<double>>("hours");
    const DateList day = intervals(D0, 86400, 1);
    const DateList twoDays = intervals(D0, 86400, 2);
    const DateList halves = intervals(D0, 43200, 2);
    auto r = [](int t, double v) { return Row{{"time_unix", t}, {"sens_117", v}}; };
    // 2 l/min for 60 s: 2 l * 0.828 = 1.656 -> 1.66 kg; 60 s = 0.0167 -> 0.02 h.
    QTest::newRow("60 s") << QList<Row>{r(D0 + 100, 0), r(D0 + 160, 2)} << day << "left" << ls({1.66}) << ls({0.02});
    QTest::newRow("200 s gap") << QList<Row>{r(D0 + 100, 2), r(D0 + 300, 2)} << day << "left" << ls({0}) << ls({0});
    // The time-out is 121 s: 121 counts (<=), 122 does not. 121/60 * 0.828 = 1.6698 -> 1.67.
    QTest::newRow("gap = time-out") << QList<Row>{r(D0 + 100, 1), r(D0 + 221, 1)} << day << "left" << ls({1.67}) << ls({0.03});
    QTest::newRow("gap = time-out + 1") << QList<Row>{r(D0 + 100, 1), r(D0 + 222, 1)} << day << "left" << ls({0}) << ls({0});
    // A row without flow still moves the previous time: the 60 s after it count, the 60 before
    // it do not. 1 l * 0.828 -> 0.83.
    QTest::newRow("zero flow moves time") << QList<Row>{r(D0 + 100, 1), r(D0 + 160, 0), r(D0 + 220, 1)} << day << "left" << ls({0.83})
                                          << ls({0.02});
    QTest::newRow("negative flow") << QList<Row>{r(D0 + 100, 1), r(D0 + 160, -3)} << day << "left" << ls({0}) << ls({0});
    // Last-row rule: the only row after the day is the last one and counts in the day
    // (90 s at 1 l/min = 1.5 l * 0.828 = 1.242 -> 1.24); the second day keeps -1.
    QTest::newRow("last row counts in the day")
        << QList<Row>{r(D0 + 86340, 1), r(D0 + 86430, 1)} << twoDays << "left" << ls({1.24, -1}) << ls({0.03, -1});
    // 86400 s reset: the first row of day 2 does not count the 90 s from day 1; the 60 s after
    // it do: 0.828 -> 0.83 kg, 0.02 h. Day 1 holds one row: 0.
    QTest::newRow("daily reset") << QList<Row>{r(D0 + 86340, 1), r(D0 + 86430, 1), r(D0 + 86490, 1)} << twoDays << "left"
                                 << ls({0, 0.83}) << ls({0, 0.02});
    // Half-days carry the time over: 90 s + 60 s = 2.5 l * 0.828 = 2.07 kg, 150 s = 0.04 h.
    QTest::newRow("12 h intervals carry over")
        << QList<Row>{r(D0 + 43140, 1), r(D0 + 43230, 1), r(D0 + 43290, 1)} << halves << "left" << ls({0, 2.07}) << ls({0, 0.04});
    // A first row before the first interval leaves the walk at the last interval.
    QTest::newRow("first row before all") << QList<Row>{r(D0 - 50, 1), r(D0 + 10, 1)} << halves << "left" << ls({-1, 0.83})
                                          << ls({-1, 0.02});
    QTest::newRow("name in another case") << QList<Row>{r(D0 + 100, 0), r(D0 + 160, 2)} << day << "Left" << ls({-1}) << ls({-1});
    auto d = [](int t, double v) { return Row{{"time_unix", t}, {"sens_172", v}}; };
    QTest::newRow("left diesel") << QList<Row>{d(D0 + 100, 0), d(D0 + 160, 2)} << day << "leftDisel" << ls({1.66}) << ls({0.02});
}

void TestShip::flowFuel()
{
    QFETCH(QList<Row>, rows);
    QFETCH(DateList, dates);
    QFETCH(QString, engine);
    QFETCH(QList<double>, fuel);
    QFETCH(QList<double>, hours);
    const RowTable t = table(rows);
    Ship s(&t, dates.starts.first(), dates.ends.last(), dates);
    s.setTimeConnect(2);
    s.getLists();
    s.calculateConsamptionMain(engine);
    const bool disel = engine == QLatin1String("leftDisel");
    QCOMPARE(disel ? s.consumptionDiselLeft : s.consumptionMainLeft, fuel);
    QCOMPARE(disel ? s.workTimeDiselLeft : s.workTimeMainLeft, hours);
    QCOMPARE(s.consumptionMainRight, QList<double>(fuel.size() == 1 ? ls({-1}) : ls({-1, -1})));
}

void TestShip::perHourAndBoilerFuel()
{
    RowTable none = table({});
    Ship s(&none, D0, D0 + 3 * 3600, intervals(D0, 3600, 3));
    s.getLists();
    s.consumptionMainLeft = ls({10, 5, -1});
    s.workTimeMainLeft = ls({4, 0, -1});
    s.consumptionDiselThird = ls({1, -1, 3});
    s.workTimeDiselThird = ls({3, -1, 0.5});
    // Every other engine its own figures: fuel 12, 14, 18 over 1, 2, 4 hours.
    s.consumptionMainRight = ls({12, -1, -1});
    s.workTimeMainRight = ls({1, -1, -1});
    s.consumptionDiselLeft = ls({14, -1, -1});
    s.workTimeDiselLeft = ls({2, -1, -1});
    s.consumptionDiselRight = ls({18, -1, -1});
    s.workTimeDiselRight = ls({4, -1, -1});
    s.calculateConsamptionMainPerH();
    s.calculateConsamptionDiselPerH();
    QCOMPARE(s.consumptionPerHourMainLeft, ls({2.5, 0, 0}));
    QCOMPARE(s.consumptionPerHourMainRight, ls({12, 0, 0}));
    QCOMPARE(s.consumptionPerHourDiselLeft, ls({7, 0, 0}));
    QCOMPARE(s.consumptionPerHourDiselRight, ls({4.5, 0, 0}));
    QCOMPARE(s.consumptionPerHourDiselThird, ls({0.33, 0, 6}));
    s.setFuelBoler(6.8);
    s.workTimeBoler = ls({2.5, -1, 0});
    s.calculateFuelBoler();
    QCOMPARE(s.consumptionBoler, ls({17, -1, 0}));
}

// ---------------------------------------------------------------------------------------------
// Boiler

void TestShip::boiler_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<DateList>("dates");
    QTest::addColumn<int>("timeConnect");
    QTest::addColumn<QList<double>>("hours");
    auto r = [](int t, double v) { return Row{{"time_unix", t}, {"sens_145", v}}; };
    const DateList day = intervals(D0, 86400, 1);
    // The first row only sets the time, the middle one is off, the third counts 120 s: 0.03 h.
    QTest::newRow("1 0 1, 181 s") << QList<Row>{r(D0, 1), r(D0 + 60, 0), r(D0 + 120, 1)} << day << 181 << ls({0.03});
    QTest::newRow("1 0 1, 120 s: strictly below") << QList<Row>{r(D0, 1), r(D0 + 60, 0), r(D0 + 120, 1)} << day << 120 << ls({0});
    // 30 hours of work in a two-day interval stay 30 hours (the cap is the interval's length).
    QList<Row> long30;
    for (int k = 0; k <= 1080; ++k)
        long30 << r(D0 + 100 * k, 1);
    QTest::newRow("30 h in two days") << long30 << intervals(D0, 2 * 86400, 1) << 181 << ls({30});
    // Nearly an hour of work in a one-hour interval, plus the last row of the next hour counted
    // in it by the last-row rule: capped at 1 h.
    QList<Row> hour;
    for (int k = 0; k <= 35; ++k)
        hour << r(D0 + 100 * k, 1);
    hour << r(D0 + 3650, 1); // 3500 s + 150 s = 1.01 h
    QTest::newRow("capped at the interval") << hour << intervals(D0, 3600, 2) << 181 << ls({1, -1});
    // The daily reset: the 60 s over midnight do not count; then 60 s on day 2.
    QTest::newRow("daily reset") << QList<Row>{r(D0 + 86370, 1), r(D0 + 86430, 1), r(D0 + 86490, 1)} << intervals(D0, 86400, 2)
                                 << 181 << ls({0, 0.02});
}

void TestShip::boiler()
{
    QFETCH(QList<Row>, rows);
    QFETCH(DateList, dates);
    QFETCH(int, timeConnect);
    QFETCH(QList<double>, hours);
    const RowTable t = table(rows);
    Ship s(&t, dates.starts.first(), dates.ends.last(), dates);
    s.timeConnect = timeConnect;
    s.getLists();
    s.calculateWorkingTimeBoler();
    QCOMPARE(s.workTimeBoler, hours);
}

// ---------------------------------------------------------------------------------------------
// Revolutions and speed

void TestShip::revolutions()
{
    auto r = [](int t, double l, double rr, double sl, double sr) {
        return Row{{"time_unix", t}, {"sens_163", l}, {"sens_162", rr}, {"sens_165", sl}, {"sens_164", sr}};
    };
    // Hour 1: left 100, 101 -> 100 (whole division); right 50, 2000 ignored -> 0; shaft left 51,
    // 1999 -> 1025; shaft right 0. Hour 2: one row 2000 ... ignored; its next row is the last,
    // outside the interval, counted in hour 2 too: left 700. Hour 3 never current: -1.
    const RowTable t = table({r(D0 + 10, 100, 50, 51, 0), r(D0 + 20, 101, 2000, 1999, 0), r(D0 + 3610, 2000, 0, 0, 0),
                              r(D0 + 7300, 700, 0, 0, 0)});
    Ship s(&t, D0, D0 + 3 * 3600, intervals(D0, 3600, 3));
    s.getLists();
    s.calculateRevolutions();
    QCOMPARE(s.revolutionsMainLeft, QList<int>({100, 700, -1}));
    QCOMPARE(s.revolutionsMainRight, QList<int>({0, 0, -1}));
    QCOMPARE(s.revolutionsShaftLeft, QList<int>({1025, 0, -1}));
    QCOMPARE(s.revolutionsShaftRight, QList<int>({0, 0, -1}));
}

void TestShip::averageSpeed()
{
    RowTable none = table({});
    Ship s(&none, D0, D0 + 4 * 3600, intervals(D0, 3600, 4));
    s.getLists();
    s.motionTime = ls({0.5, 0.5, 0, 3});
    s.mileage = ls({10, -1, 5, 10});
    s.calculateAverageSpeed();
    QCOMPARE(s.averageSpeed, ls({20, 0, 0, 3.33}));
}

void TestShip::expectedFuel()
{
    // Left under load (shaft 100): fit y = 0.01 x, 1000 rev/min = 10 kg/h; right idling (shaft 0):
    // the one-point fit y = 0.0072 x, 500 rev/min = 3.6 kg/h.
    auto r = [](int t) { return Row{{"time_unix", t}, {"sens_163", 1000}, {"sens_165", 100}, {"sens_162", 500}, {"sens_164", 0}}; };
    const RowTable t = table({r(D0 + 100), r(D0 + 160), r(D0 + 220), r(D0 + 400), r(D0 + 460)});
    Ship s(&t, D0, D0 + 86400, intervals(D0, 86400, 1));
    s.setTimeConnect(2);
    s.setFuelFromRevolutionsLeft(LeastSquareMethod(QMap<double, double>{{100, 1}, {200, 2}, {300, 3}}, false));
    s.setFuelFromRevolutionsRightIdle(LeastSquareMethod(QMap<double, double>{{500, 3.6}}, false));
    s.getLists();
    s.calculateConsamptionFromRevolutionsl();
    // Counted: 60 s, 60 s (180 s > 121 not); the last row's 60 s never: 120 s.
    // Left 120 * 10 / 3600 = 1/3 kg; right 120 * 3.6 / 3600 = 0.12 kg.
    QVERIFY(near(s.expectedConsumptionLeft, ls({1.0 / 3})));
    QVERIFY(near(s.expectedConsumptionRight, ls({0.12})));
    // Fits never set: 0 for every closed interval.
    Ship plain(&t, D0, D0 + 86400, intervals(D0, 86400, 1));
    plain.getLists();
    plain.calculateConsamptionFromRevolutionsl();
    QCOMPARE(plain.expectedConsumptionLeft, ls({0}));
}

void TestShip::dieselCounters()
{
    // Counter 100, 101.5, 107, 108: 1.5 and 1 count, the jump of 5.5 does not: 2.5 l * 0.828.
    auto r = [](int t, double v) { return Row{{"time_unix", t}, {"sens_118", v}}; };
    const RowTable t = table({r(D0 + 10, 100), r(D0 + 70, 101.5), r(D0 + 130, 107), r(D0 + 190, 108)});
    Ship s(&t, D0, D0 + 86400, intervals(D0, 86400, 1));
    s.getLists();
    s.calculateConsamptionDisel(QStringLiteral("left"));
    QVERIFY(near(s.consumptionDiselLeft, ls({2.5 * 0.828})));
    // Working time by the counter as integers: 100 -> 102 (60 s) -> 107 (60 s) -> 108 (60 s).
    s.calculateWorkingTimeDisel(QStringLiteral("left"));
    QCOMPARE(s.workTimeDiselLeft, ls({0.05}));
    // Without fuel the hours are 0.
    s.consumptionDiselLeft = ls({-1});
    s.calculateWorkingTimeDisel(QStringLiteral("left"));
    QCOMPARE(s.workTimeDiselLeft, ls({0}));
    // A first reading of 0 never counts until a gap over 2400 s moves the reference.
    const RowTable z = table({r(D0 + 10, 0), r(D0 + 70, 1), r(D0 + 3000, 2), r(D0 + 3060, 3)});
    Ship s2(&z, D0, D0 + 86400, intervals(D0, 86400, 1));
    s2.getLists();
    s2.consumptionDiselLeft = ls({1});
    s2.calculateWorkingTimeDisel(QStringLiteral("left"));
    QCOMPARE(s2.workTimeDiselLeft, ls({0.02}));
}

// Every engine name of the three named passes reads its own column into its own lists and
// leaves every other list alone.
void TestShip::engineNames_data()
{
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Lists>("changed");
    // Flow meters 1 to 5 l/min for 120 s: 2 l * 0.828 -> 1.66, 3.31, 4.97, 6.62, 8.28 kg; 0.03 h.
    QTest::newRow("flow left") << "flow" << "left" << Lists{{"fuelMainL", ls({1.66})}, {"hoursMainL", ls({0.03})}};
    QTest::newRow("flow right") << "flow" << "right" << Lists{{"fuelMainR", ls({3.31})}, {"hoursMainR", ls({0.03})}};
    QTest::newRow("flow leftDisel") << "flow" << "leftDisel" << Lists{{"fuelDiselL", ls({4.97})}, {"hoursDiselL", ls({0.03})}};
    QTest::newRow("flow rightDisel") << "flow" << "rightDisel" << Lists{{"fuelDiselR", ls({6.62})}, {"hoursDiselR", ls({0.03})}};
    QTest::newRow("flow thirdDisel") << "flow" << "thirdDisel" << Lists{{"fuelDiselT", ls({8.28})}, {"hoursDiselT", ls({0.03})}};
    QTest::newRow("flow unknown") << "flow" << "third" << Lists{};
    // Counters: sens_118 100 -> 101 -> 101 (1 l), sens_119 100 -> 101 -> 102 (2 l).
    QTest::newRow("counter left") << "counter" << "left" << Lists{{"fuelDiselL", ls({0.828})}};
    QTest::newRow("counter right") << "counter" << "right" << Lists{{"fuelDiselR", ls({1.656})}};
    QTest::newRow("counter leftDisel") << "counter" << "leftDisel" << Lists{};
    // Hours by the counters with the fuel of the same side only: 60 s (left), 120 s (right).
    QTest::newRow("hours left") << "hours" << "left" << Lists{{"hoursDiselL", ls({0.02})}};
    QTest::newRow("hours right") << "hours" << "right" << Lists{{"hoursDiselR", ls({0.03})}};
    QTest::newRow("hours thirdDisel") << "hours" << "thirdDisel" << Lists{};
}

void TestShip::engineNames()
{
    QFETCH(QString, pass);
    QFETCH(QString, name);
    QFETCH(Lists, changed);
    auto r = [](int t, double c118, double c119) {
        return Row{{"time_unix", t}, {"sens_117", 1}, {"sens_121", 2}, {"sens_172", 3}, {"sens_173", 4}, {"sens_174", 5},
                   {"sens_118", c118}, {"sens_119", c119}};
    };
    const RowTable t = table({r(D0 + 100, 100, 100), r(D0 + 160, 101, 101), r(D0 + 220, 101, 102)});
    Ship s(&t, D0, D0 + 86400, intervals(D0, 86400, 1));
    s.setTimeConnect(2);
    s.getLists();
    Lists expected{{"fuelMainL", ls({-1})},  {"fuelMainR", ls({-1})},  {"hoursMainL", ls({-1})},  {"hoursMainR", ls({-1})},
                   {"fuelDiselL", ls({-1})}, {"fuelDiselR", ls({-1})}, {"fuelDiselT", ls({-1})}, {"hoursDiselL", ls({-1})},
                   {"hoursDiselR", ls({-1})}, {"hoursDiselT", ls({-1})}};
    if (pass == QLatin1String("flow")) {
        s.calculateConsamptionMain(name);
    } else if (pass == QLatin1String("counter")) {
        s.calculateConsamptionDisel(name);
    } else {
        // Only the named side has fuel: hours read from the other side's fuel would be 0.
        s.consumptionDiselLeft = ls({name == QLatin1String("left") ? 1.0 : -1.0});
        s.consumptionDiselRight = ls({name == QLatin1String("right") ? 1.0 : -1.0});
        expected["fuelDiselL"] = s.consumptionDiselLeft;
        expected["fuelDiselR"] = s.consumptionDiselRight;
        s.calculateWorkingTimeDisel(name);
    }
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        expected[it.key()] = it.value();
    const Lists got{{"fuelMainL", s.consumptionMainLeft},   {"fuelMainR", s.consumptionMainRight},
                    {"hoursMainL", s.workTimeMainLeft},     {"hoursMainR", s.workTimeMainRight},
                    {"fuelDiselL", s.consumptionDiselLeft}, {"fuelDiselR", s.consumptionDiselRight},
                    {"fuelDiselT", s.consumptionDiselThird}, {"hoursDiselL", s.workTimeDiselLeft},
                    {"hoursDiselR", s.workTimeDiselRight},  {"hoursDiselT", s.workTimeDiselThird}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(near(got.value(it.key()), it.value()), qPrintable(it.key()));
}

// ---------------------------------------------------------------------------------------------
// River

void TestShip::angles()
{
    const QPoint a(300000000, 500000000), north(300000000, 500100000), east(300100000, 500000000);
    QVERIFY(Ship::AngleBetweenVectors(a, north, a, north) > 0.999999);
    QVERIFY(Ship::AngleBetweenVectors(a, north, north, a) < -0.999999);
    // Each point's own latitude bends the grid by the longitude: near the zero meridian a right
    // angle stays one; at 30 degrees east it is still no "along".
    const QPoint b(1000000, 500000000), bNorth(1000000, 500100000), bEast(1100000, 500000000);
    QVERIFY(std::fabs(Ship::AngleBetweenVectors(b, bNorth, b, bEast)) < 0.01);
    QVERIFY(Ship::AngleBetweenVectors(a, north, a, east) < 0.7);
    QCOMPARE(Ship::AngleBetweenVectors(a, north, a, a), 0.0);
    // Far west and north: no integer overflow in the products.
    const QPoint w(-1790000000, 890000000), w2(-1790000000, 891000000);
    QVERIFY(Ship::AngleBetweenVectors(w, w2, w, w2) > 0.999999);
}

void TestShip::river_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<int>("days");
    QTest::addColumn<QList<QPoint>>("line");
    QTest::addColumn<QList<double>>("along");
    QTest::addColumn<QList<double>>("against");
    QTest::addColumn<QList<double>>("sea");
    QTest::addColumn<QList<double>>("alongMarks");
    QTest::addColumn<QList<double>>("againstMarks");
    const int X = 300000000, Y = 500000000;
    const QList<QPoint> northLine{QPoint(X, Y - 100000), QPoint(X, Y + 100000), QPoint(X, Y + 200000)};
    auto r = [](int t, int x, int y, int speed) { return Row{{"time_unix", t}, {"X", x}, {"Y", y}, {"Speed", speed}}; };
    // North along a south-north line: 60 + 60 s along.
    QTest::newRow("along") << QList<Row>{r(D0 + 100, X, Y, 20), r(D0 + 160, X, Y + 1000, 20), r(D0 + 220, X, Y + 2000, 20)} << 1
                           << northLine << ls({120}) << ls({0}) << ls({-1}) << ls({D0 + 160, D0 + 220}) << ls({});
    QTest::newRow("against") << QList<Row>{r(D0 + 100, X, Y, 20), r(D0 + 160, X, Y - 1000, 20)} << 1 << northLine << ls({0})
                             << ls({60}) << ls({-1}) << ls({}) << ls({D0 + 160});
    QTest::newRow("across") << QList<Row>{r(D0 + 100, X, Y, 20), r(D0 + 160, X + 1000, Y, 20)} << 1 << northLine << ls({0}) << ls({60})
                            << ls({-1}) << ls({}) << ls({D0 + 160});
    // Standing with the speed of the row before it still counts once; then it stands.
    QTest::newRow("same place, moving speed") << QList<Row>{r(D0 + 100, X, Y, 20), r(D0 + 160, X, Y, 0), r(D0 + 220, X, Y, 0)} << 1
                                              << northLine << ls({0}) << ls({60}) << ls({-1}) << ls({}) << ls({D0 + 160});
    QTest::newRow("never moves") << QList<Row>{r(D0 + 100, X, Y, 0), r(D0 + 160, X, Y + 100, 0)} << 1 << QList<QPoint>() << ls({0})
                                 << ls({0}) << ls({-1}) << ls({}) << ls({});
    // No river near the first position: the first moving row ends the pass.
    QTest::newRow("no river") << QList<Row>{r(D0 + 100, X, Y, 20), r(D0 + 160, X, Y + 1000, 20)} << 1 << QList<QPoint>() << ls({-1})
                              << ls({-1}) << ls({-1}) << ls({}) << ls({});
    QTest::newRow("one vertex") << QList<Row>{r(D0 + 100, X, Y, 20), r(D0 + 160, X, Y + 1000, 20)} << 1 << QList<QPoint>{QPoint(X, Y)}
                                << ls({0}) << ls({0}) << ls({-1}) << ls({}) << ls({});
    // More than 5 km from every vertex (0.1 degree of latitude is 11 km): neither.
    QTest::newRow("far from the line") << QList<Row>{r(D0 + 100, X, Y + 1000000, 20), r(D0 + 160, X, Y + 1001000, 20)} << 1
                                       << northLine << ls({0}) << ls({0}) << ls({-1}) << ls({}) << ls({});
    // Two days: north on day 1, the first row of day 2 does not count the time over midnight,
    // south on day 2. Day 1 is closed at the change (sea 0), day 2 by the last row (sea -1).
    QTest::newRow("two days")
        << QList<Row>{r(D0 + 86280, X, Y, 20), r(D0 + 86340, X, Y + 1000, 20), r(D0 + 86460, X, Y + 2000, 20),
                      r(D0 + 86520, X, Y + 1000, 20)}
        << 2 << northLine << ls({60, 0}) << ls({0, 60}) << ls({0, -1}) << ls({D0 + 86340}) << ls({D0 + 86520});
}

void TestShip::river()
{
    QFETCH(QList<Row>, rows);
    QFETCH(int, days);
    QFETCH(QList<QPoint>, line);
    QFETCH(QList<double>, along);
    QFETCH(QList<double>, against);
    QFETCH(QList<double>, sea);
    QFETCH(QList<double>, alongMarks);
    QFETCH(QList<double>, againstMarks);
    const RowTable t = table(rows);
    Ship s(&t, D0, D0 + days * 86400, intervals(D0, 86400, days));
    QPoint asked;
    s.setRiverLine([&](int x, int y) {
        asked = QPoint(x, y);
        return line;
    });
    s.getLists();
    s.calculateMotionTimeRiverSea();
    QCOMPARE(asked, QPoint(int(rows[0].value("X")), int(rows[0].value("Y"))));
    QCOMPARE(s.motionTimeRiverAlong, along);
    QCOMPARE(s.motionTimeRiverAgainst, against);
    QCOMPARE(s.motionTimeSea, sea);
    QCOMPARE(s.riverAlongMarks.keys(), alongMarks);
    QCOMPARE(s.riverAgainstMarks.keys(), againstMarks);
    for (double v : s.riverAlongMarks)
        QCOMPARE(v, 70.0);
}

void TestShip::progressOrder()
{
    auto percents = [](const std::function<void(Ship&)>& pass, int intervalsCount) {
        const RowTable t = table({Row{{"time_unix", D0 + 10}}, Row{{"time_unix", D0 + 20}}});
        Ship s(&t, D0, D0 + intervalsCount * 3600, intervals(D0, 3600, intervalsCount));
        Progress p;
        QList<int> out;
        QObject::connect(&p, &Progress::sendData, [&](QByteArray, QByteArray d, QColor, int) {
            QDataStream in(d);
            in.setVersion(QDataStream::Qt_4_5);
            qint32 all, step, pc;
            in >> all >> step >> pc;
            out << pc;
        });
        s.setProgress(&p);
        pass(s);
        return out;
    };
    QCOMPARE(percents([](Ship& s) { s.Report18(); }, 2), QList<int>({45, 55, 68, 70, 71, 85, 90}));
    QCOMPARE(percents([](Ship& s) { s.Report23(true); }, 1),
             QList<int>({33, 35, 38, 40, 43, 48, 53, 68, 73, 78, 83, 88, 93, 95}));
    QCOMPARE(percents([](Ship& s) { s.Report17(); }, 1), QList<int>({60, 65, 70, 75, 80, 85, 90}));
}

void TestShip::cancelled()
{
    auto r = [](int t) { return Row{{"time_unix", t}, {"sens_117", 1}, {"sens_145", 1}}; };
    const RowTable t = table({r(D0 + 10), r(D0 + 3610), r(D0 + 7210)});
    Ship s(&t, D0, D0 + 3 * 3600, intervals(D0, 3600, 3));
    std::atomic_bool stop{true};
    s.setStopped(&stop);
    s.Report23(false);
    QCOMPARE(s.consumptionMainLeft, ls({-1, -1, -1}));
    QCOMPARE(s.workTimeBoler, ls({-1, -1, -1}));
    QCOMPARE(s.revolutionsMainLeft, QList<int>({-1, -1, -1}));
    // Report23 turns even untouched river entries into hours: -1 s is -0.00 h.
    QCOMPARE(s.motionTimeRiverAlong, ls({0, 0, 0}));
}

QTEST_GUILESS_MAIN(TestShip)
#include "tst_ship.moc"
