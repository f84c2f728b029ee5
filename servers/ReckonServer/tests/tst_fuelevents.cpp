// The stored functions api.get_filling and api.get_discharge on level series of one sample a
// minute, each row's expected events worked out by hand in its comment.
//
// The functions smooth each level with the median of it and its two neighbours (the first and
// last samples stay as they are), count a step towards a filling when it rises at 60 L/h or
// more standing, towards a discharge when it falls at 30 L/h or more standing or 120 L/h or more
// driving, and keep a run of such steps when it moves more than 3 L per tank (a driving one also
// 120 L/h over at least 600 s). Expected lines: the level rows and the fillings of
// api.get_filling, then the discharges of api.get_discharge; times in seconds from the first
// sample.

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

class TestFuelEvents : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void events_data();
    void events();

private:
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
    // standing at 70 (79 at 4740 s). Each driving step: 0.5 L * 60 = 30 L/h < 120: no drain.
    QTest::newRow("driving consumption, an hour from 100 to 70 L")
        << QList<int>{13, 150} << Series().add(10, 100, 0, 0).add(60, 99.5, -0.5, 60).add(10, 70, 0, 0)
        << QStringList{"level @0 100", "level @4740 70"};

    // The drive above, then samples 80-82 at 60, 50, 40 standing and 83-92 at 40 (92 at 5520 s).
    // Smoothed: 79 median(70, 70, 60) = 70, 80 = 60, 81 = 50, 82 median(50, 40, 40) = 40; steps
    // of -10 L a minute = 600 L/h from 79 (4740 s) to 82 (4920 s): 70 - 40 = 30 L over 180 s; the
    // driving consumption before stays out of it.
    QTest::newRow("drive, then a 30 L drain standing")
        << QList<int>{13, 150}
        << Series().add(10, 100, 0, 0).add(60, 99.5, -0.5, 60).add(10, 70, 0, 0).add(3, 60, -10, 0).add(10, 40, 0, 0)
        << QStringList{"level @0 100", "discharge @4740 180s 30 L from 70", "level @5520 40"};

    // Samples 0-9 at 50, 10-14 at 60 ... 100, 15-34 at 100 (34 at 2040 s). Smoothed: 9 median(50,
    // 50, 60) = 50, 10-13 as they are, 14 median(90, 100, 100) = 100, then 100. Rising steps from
    // 9 (540 s) to 14 (840 s): 100 - 50 = 50 L over 300 s, at its own start; the plateau after it
    // adds nothing.
    QTest::newRow("filling with a plateau after")
        << QList<int>{13, 150} << Series().add(10, 50, 0, 0).add(5, 60, 10, 0).add(20, 100, 0, 0)
        << QStringList{"level @0 50", "filling @540 300s 50 L from 50", "level @2040 100"};

    // Two tanks: 150 at 40 for samples 0-7, 50, 60, 70, 80 at 8-11, 80 at 12-19; 151 at 30. Noise
    // +1.5/-1.5 alternating on 150, +1.5, +1.5, -1.5, -1.5 on 151: sums +3, 0, 0, -3 repeating.
    // Raw: 73 70 70 67 73 70 70 67 | 83 90 100 107 | 113 110 110 107 113 110 110 107.
    // Smoothed: 73, then 70 for 1-7, 83, 90, 100, 107, then 110 for 12-18, 107 at 19 (1140 s).
    // Filling steps 7 -> 12 (420 s to 720 s): 110 - 70 = 40 L over 300 s. The -3 L steps 0 -> 1
    // and 18 -> 19 are runs of 3 L, within the noise of 3 L per tank (6 L): no discharge.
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
        << QStringList{"level @0 73", "filling @420 300s 40 L from 70", "level @1140 107"};

    // Samples 0-4 at 50, then 60, 70, 69, 80, 90, 100 (5-10), 100 at 11-15 (900 s). Smoothed:
    // 4 = 50, 5 = 60, 6 median(60, 70, 69) = 69, 7 median(70, 69, 80) = 70, 8 = 80, 9 = 90,
    // 10 = 100: every step rises (the smallest, 69 -> 70, at 60 L/h), one filling from 4 (240 s)
    // to 10 (600 s): 100 - 50 = 50 L over 360 s.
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
    // levels keep their values when smoothed. Drain steps 19 -> 22: 90.5 - 59 = 31.5 L over
    // 180 s; over 600 s that is 31.5 * 6 = 189 L/h >= 120: kept.
    QTest::newRow("a drain while driving at an abnormal rate")
        << QList<int>{13, 150} << Series().add(20, 100, -0.5, 60).add(3, 80, -10.5, 60).add(20, 58.5, -0.5, 60)
        << QStringList{"level @0 100", "discharge @1140 180s 31.5 L from 90.5", "level @2520 49"};

    // A coarse sensor while driving: 100 for samples 0-9, 96 for 10-19, 92 for 20-29 (1740 s).
    // The 4 L steps (240 L/h in their minute) are runs of 4 L: over 600 s only 24 L/h: none.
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
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestFuelEvents)
#include "tst_fuelevents.moc"
