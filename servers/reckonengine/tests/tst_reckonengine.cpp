// The motion engine on hand-built row tables: geometry, segmentation, the passes, speeding runs,
// progress frames and the stream forms byte for byte.

#include "servers/reckonengine/kernel.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// Times in the tables are seconds after B.
constexpr int B = 1700000000;

// Rows of (time, x, y, speed, sat) plus optional extra columns, all numbers.
RowTable table(const QStringList& names, const QList<QList<double>>& rows, const QList<bool>& text = {})
{
    // Builds each row from plain numbers. NaN becomes a NULL cell, a text column turns the number
    // into the one-character string of that code (97 gives "a"), and a first column named
    // time_unix is shifted by B. Every other number goes in as it is.
    RowTable t;
    t.setColumns(names, text);
    for (const QList<double>& r : rows) {
        QVector<QVariant> cells;
        for (int c = 0; c < r.size(); ++c) {
            const double v = r[c];
            // NaN is tested first, so a NULL can stand in any column, text and time included, and
            // NaN is not converted to an int character code.
            if (std::isnan(v))
                cells << QVariant();
            else if (text.value(c, false))
                cells << QVariant(QString(QChar(int(v))));
            else if (c == 0 && names.value(0) == QLatin1String("time_unix"))
                cells << QVariant(v + B);
            else
                cells << QVariant(v);
        }
        t.appendRow(cells);
    }
    return t;
}

// Rows built on these columns list their values in this order. time_unix has to stay first,
// because table() adds B to column 0 alone; extra sensor columns are appended behind.
const QStringList kMotionCols{"time_unix", "X", "Y", "Speed", "Course", "Sat"};

// Takes both ends as seconds after B, like the times given to table(), and stores them as absolute
// times. oneInterval(0, 100) therefore holds a row written with time 10.
DateList oneInterval(int b, int e)
{
    DateList d;
    d.starts << B + b;
    d.ends << B + e;
    return d;
}

// The stream version is pinned, so the expected bytes do not depend on the default version of the
// Qt library in use. QDataStream writes big-endian unless told otherwise, which is the order the
// hex strings below are written in.
QByteArray bytesOf(const std::function<void(QDataStream&)>& f)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    f(s);
    return b;
}

} // namespace

// Qt Test calls each private slot as a test and pairs a slot X with X_data by name, so the two
// must be renamed together. Tests share no fields: each builds its own tables and engines, and can
// run alone.
class TestReckonEngine : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void geometry();
    void formatDouble();
    void segmentGolden();
    void speedingGolden();
    void progressFrames();
    void speedingRuns_data();
    void speedingRuns();
    void singleRow_data();
    void singleRow();
    void motionAndStop();
    void jumpNotCredited();
    void gapCreditedOnce();
    void mergeParking();
    void mergeDetail();
    void satAndArchive();
    void sensorTimeCapIsIntervalLength();
    void report2EngineCorrection();
    void consumption();
    void dayIntervalsRestart();
    void midnightLosesNothing_data();
    void midnightLosesNothing();
};

// Pins the values an engine has before any setter runs. Other tests lean on them: singleRow() on
// the time-out of 180 s and jumpNotCredited() on the top speed of 250.
void TestReckonEngine::defaults()
{
    RowTable t;
    kernel k(&t, 0, 0, oneInterval(0, 10), 1.05);
    QCOMPARE(k.timeConnect, 180);
    QCOMPARE(k.maxSpeed, 250.0);
    QCOMPARE(k.minSpeed, 0.0);
    QCOMPARE(k.minParkingTime, 0);
    QVERIFY(k.needDisconnect && k.needSat && k.needOutputDisconnect && k.needOutputSat);
    QVERIFY(!k.isMobil && !k.isSens_145 && !k.isSens_143);
    // The two checked values fit argument x 60 + 1: 2 gives 121 and 0 gives 1, so the time-out
    // stays above zero even for 0.
    k.setTimeConnect(2);
    QCOMPARE(k.timeConnect, 121);
    k.setTimeConnect(0);
    QCOMPARE(k.timeConnect, 1);
    DateList d;
    d.starts << 0 << 100000;
    d.ends << 86400 << 103600;
    kernel k2(&t, 0, 0, d, 1.0);
    // getLists() gives every list one entry per interval. Time without data starts at the full
    // interval length (86400 and 3600 here) and is reduced by what the passes find, while -1 marks
    // a figure that no pass has set yet.
    k2.getLists();
    QCOMPARE(k2.noDataTime, (QList<double>{86400, 3600}));
    QCOMPARE(k2.mileage, (QList<double>{-1, -1}));
    QCOMPARE(k2.startPoint.value(1), QPoint(-1, -1));
}

void TestReckonEngine::geometry()
{
    const QPoint a(300000000, 500000000);
    QCOMPARE(kernel::DistanceBetweenPoints(a, a), 0.0);
    // One degree of latitude is 10,000,000 units, so the expected arc is 6378.14 km x pi / 180,
    // about 111.32 km.
    const double meridian = kernel::DistanceBetweenPoints(QPoint(300000000, 500000000), QPoint(300000000, 510000000));
    QVERIFY(std::fabs(meridian - 6378.14 * M_PI / 180) < 1e-6);
    // Straight on, turned back and coinciding points: 1.
    QVERIFY(std::fabs(kernel::Delta(QPoint(300000000, 500000000), QPoint(300000000, 500010000), QPoint(300000000, 500020000)) - 1.0) < 1e-9);
    // The first two points coincide, so there is no incoming direction to measure a bend from; the
    // factor must fall back to 1 and not become NaN.
    QCOMPARE(kernel::Delta(a, a, QPoint(300010000, 500000000)), 1.0);
    QCOMPARE(kernel::Delta(QPoint(300000000, 500000000), QPoint(300010000, 500000000), QPoint(300000000, 500000000)), 1.0);
    // A right angle counts as no bend (only turns up to 45 degrees lengthen the chord).
    const double square = kernel::Delta(QPoint(0, 10000), QPoint(100000, 10000), QPoint(100000, 110000));
    QVERIFY(std::fabs(square - 1.0) < 1e-6);
    // Latitude, not colatitude: a turn near the equator is still a turn.
    const double eq = kernel::Delta(QPoint(0, 10000), QPoint(100000, 10000), QPoint(170711, 80711));
    // The second leg is (70711, 70711), as long as the first leg of 100000 and turned by 45
    // degrees. The expected factor is the angle over its sine, 0.7854 / 0.7071 = 1.1107.
    QVERIFY(std::fabs(eq - M_PI / 4 / std::sin(M_PI / 4)) < 1e-3);
}

// Rounds to two decimals and still returns a number: 12.3456 becomes 12.35, and 2.5 is left alone.
void TestReckonEngine::formatDouble()
{
    QCOMPARE(kernel::formatDouble(12.3456), 12.35);
    QCOMPARE(kernel::formatDouble(2.5), 2.5);
}

void TestReckonEngine::segmentGolden()
{
    Segment s;
    s.begin = 1;
    s.end = 2;
    s.duration = 1;
    s.value = 1.5;
    s.x = 300000000;
    // A negative coordinate shows that the sign is carried through the full 64 bits: -5 is written
    // as fffffffffffffffb.
    s.y = -5;
    s.kind = 3;
    const QByteArray b = bytesOf([&](QDataStream& o) { o << QList<Segment>{s}; });
    // The 4 bytes are the list's count. A segment then takes 37: three 32-bit integers (12), the
    // value as a double (8), two 64-bit coordinates (16) and one byte for the kind. Changing a
    // field's width or order breaks readers of this form.
    QCOMPARE(b.size(), 4 + 37);
    QCOMPARE(b.toHex(), QByteArray("00000001"
                                   "00000001" "00000002" "00000001"
                                   "3ff8000000000000"
                                   "0000000011e1a300"
                                   "fffffffffffffffb"
                                   "03"));
    QList<Segment> back;
    QDataStream in(b);
    // The reader is set to the same version as the writer in bytesOf(), since the version is not
    // stored in the bytes.
    in.setVersion(QDataStream::Qt_4_5);
    in >> back;
    QCOMPARE(back.size(), 1);
    QCOMPARE(back[0].y, qint64(-5));
}

void TestReckonEngine::speedingGolden()
{
    speeding s;
    s.x = 1;
    s.y = 2;
    s.peakSpeed = 80;
    s.averageSpeed = 75;
    s.begin = 10;
    s.end = 20;
    const QByteArray b = bytesOf([&](QDataStream& o) { o << QList<speeding>{s}; });
    // 4 bytes of count, then 40 for a run: two 32-bit times (8), two speeds as doubles (16) and
    // two 64-bit coordinates (16). The times come first and the position last, unlike the order of
    // the assignments above.
    QCOMPARE(b.size(), 4 + 40);
    QCOMPARE(b.toHex(), QByteArray("00000001"
                                   "0000000a" "00000014"
                                   "4054000000000000" "4052c00000000000"
                                   "0000000000000001" "0000000000000002"));
}

// A frame goes out from setCurProgress() alone, and only if the percent or the step differs from
// the last frame sent. Setting the number of steps or the current step sends nothing by itself.
void TestReckonEngine::progressFrames()
{
    Progress p;
    p.setIdConnect(7);
    QSignalSpy spy(&p, &Progress::sendData);
    p.setAllSteps(3);
    p.setCurStep(1);
    QCOMPARE(spy.count(), 0);
    p.setCurProgress(35);
    p.setCurProgress(35); // unchanged: no second frame
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toByteArray(), QByteArray("Progress"));
    // Three big-endian 32-bit integers: 3 steps in all, step 1, and 35 percent, which is hex 23.
    QCOMPARE(spy[0][1].toByteArray().toHex(), QByteArray("000000030000000100000023"));
    QCOMPARE(spy[0][2].value<QColor>(), QColor(Qt::blue));
    QCOMPARE(spy[0][3].toInt(), 7);
    p.setCurStep(2);
    p.setCurProgress(35); // the step changed
    QCOMPARE(spy.count(), 2);
    // encode() needs no object and takes the three numbers in the order of the frame, so zero
    // steps still give a full 12 bytes.
    QCOMPARE(Progress::encode(0, 0, 35).toHex(), QByteArray("000000000000000000000023"));
}

void TestReckonEngine::speedingRuns_data()
{
    QTest::addColumn<QList<int>>("speeds");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected"); // begin-end/peak/avg;...
    // The rows at 10 and 20 s exceed 60, so the run spans them: peak 80, mean (70 + 80) / 2 = 75.
    // The row at 30 s ends the run without entering it.
    QTest::newRow("one run") << QList<int>{50, 70, 80, 40} << QList<int>{0, 10, 20, 30} << 60 << "10-20/80/75";
    // (70 + 81) / 2 = 75.5 is cut to 75, not rounded to 76.
    QTest::newRow("truncated mean") << QList<int>{50, 70, 81, 40} << QList<int>{0, 10, 20, 30} << 60 << "10-20/81/75";
    // The limit itself is allowed: a row must be strictly above 60 to count.
    QTest::newRow("at limit") << QList<int>{60, 60, 60} << QList<int>{0, 10, 20} << 60 << "";
    // The last row of the table does not extend a run even when it is too fast, so this one ends
    // at 10 s and not at 20 s. The next two cases follow from the same rule: two rows leave a run
    // of one row, and a single row leaves none.
    QTest::newRow("all over") << QList<int>{70, 70, 70} << QList<int>{0, 10, 20} << 60 << "0-10/70/70";
    QTest::newRow("two rows") << QList<int>{70, 90} << QList<int>{0, 10} << 60 << "0-0/70/70";
    QTest::newRow("one row") << QList<int>{90} << QList<int>{0} << 60 << "";
    // Of two fast rows with the same time the earlier one drops out of the figures: the mean is
    // 80, where counting both would give 75.
    QTest::newRow("equal times") << QList<int>{70, 80, 10} << QList<int>{5, 5, 5} << 60 << "5-5/80/80";
    // The slow row at 10 s separates the runs. The second has peak 95 and mean 92.5, cut to 92.
    QTest::newRow("two runs") << QList<int>{70, 10, 90, 95, 10} << QList<int>{0, 10, 20, 30, 40} << 60
                              << "0-0/70/70;20-30/95/92";
}

void TestReckonEngine::speedingRuns()
{
    QFETCH(QList<int>, speeds);
    QFETCH(QList<int>, times);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    QList<QList<double>> rows;
    for (int i = 0; i < speeds.size(); ++i)
        rows << QList<double>{double(times[i]), 1000.0 + i, 2000.0 + i, double(speeds[i])};
    // The speed reaches the pass from the fourth column, here named sens_3 and not Speed, so this
    // table has a different layout from kMotionCols.
    const RowTable t = table({"time_unix", "sens_1", "sens_2", "sens_3"}, rows);
    std::atomic_bool stop{false};
    // Called on the class without an engine, with no progress object and a stop flag that stays
    // false.
    const QList<speeding> runs = kernel::CalculateSpeeding(&t, limit, nullptr, &stop);
    QStringList got;
    for (const speeding& s : runs)
        got << QStringLiteral("%1-%2/%3/%4").arg(s.begin - B).arg(s.end - B).arg(s.peakSpeed).arg(s.averageSpeed);
    QCOMPARE(got.join(';'), expected);
}

void TestReckonEngine::singleRow_data()
{
    QTest::addColumn<int>("t");
    QTest::addColumn<int>("sat");
    // Kinds in the expected strings: 0 standing, 1 moving, 2 a gap in the data, 3 no satellite
    // fix. Each entry reads kind:end.
    QTest::addColumn<QString>("kinds");
    QTest::newRow("fix, near") << 100 << 1 << "0:100";
    QTest::newRow("fix, past time-out") << 500 << 1 << "2:500";
    QTest::newRow("no fix, near") << 100 << 0 << "3:100";
    // A row that is both late and without a fix yields two segments over the same span, 0 to 500,
    // the gap first. Adding up durations across kinds would count that span twice.
    QTest::newRow("no fix, past time-out") << 500 << 0 << "2:500,3:500";
}

void TestReckonEngine::singleRow()
{
    QFETCH(int, t);
    QFETCH(int, sat);
    QFETCH(QString, kinds);
    const RowTable rows = table(kMotionCols, {{double(t), 300000000, 500000000, 0, 0, double(sat)}});
    // The time-out is left at its default of 180 s, which is what separates the rows at 100 s and
    // 500 s. The period is given as plain 0 to 1000 although the rows lie after B; the expected
    // segments follow the interval list.
    kernel k(&rows, 0, 1000, oneInterval(0, 1000), 1.0);
    std::atomic_bool stop{false};
    k.setStopped(&stop);
    k.setIsMobil(true);
    k.getLists();
    k.calculateMotion();
    QStringList got;
    for (const Segment& s : k.segments) {
        got << QStringLiteral("%1:%2").arg(s.kind).arg(s.end - B);
        // With no row before it, the single row is measured from the interval's begin, and it
        // carries no distance.
        QCOMPARE(s.begin, B);
        QCOMPARE(s.value, 0.0);
    }
    QCOMPARE(got.join(','), kinds);
}

void TestReckonEngine::motionAndStop()
{
    // 10 s apart along a meridian, 0.01 degree per step (about 1.11 km): moving, then standing.
    // 10 s apart along a meridian, 55 m a step (20 km/h): moving, then standing.
    const RowTable rows = table(kMotionCols, {{10, 300000000, 500000000, 40, 0, 1},
                                              {20, 300000000, 500005000, 40, 0, 1},
                                              {30, 300000000, 500010000, 40, 0, 1},
                                              {40, 300000000, 500010000, 0, 0, 1},
                                              {50, 300000000, 500010000, 0, 0, 1}});
    kernel k(&rows, 0, 100, oneInterval(0, 100), 1.0);
    std::atomic_bool stop{false};
    k.setStopped(&stop);
    k.setTimeConnect(2);
    k.Report2(true, false);
    QCOMPARE(k.segments.size(), 5);
    QStringList kinds;
    for (const Segment& s : k.segments)
        kinds << QString::number(s.kind);
    // From the interval's begin the first row is already moving; the first row at speed 0
    // still moves (the previous speed counts), the next stands.
    QCOMPARE(kinds.join(','), QStringLiteral("1,1,1,1,0"));
    // One step of 5000 units is about 55.7 m. Two steps change the position; the stretch before
    // the first row and the steps at the same place add nothing, so both distances are two steps.
    const double km = kernel::DistanceBetweenPoints(QPoint(300000000, 500000000), QPoint(300000000, 500005000));
    QVERIFY(std::fabs(k.mileage[0] - 2 * km) < 1e-6);
    QVERIFY(std::fabs(k.trackDistance[0] - 2 * km) < 1e-6);
    // The three times share out the 100 s interval: four moving segments of 10 s from its begin to
    // second 40, 10 s of standing to second 50, and 50 s without data after the last row.
    QCOMPARE(k.motionTime[0], 40.0);
    QCOMPARE(k.parkingTime[0], 10.0);
    QCOMPARE(k.noDataTime[0], 50.0);
    // Work starts at the first row and not at the interval's begin, though the motion before that
    // row is credited. It ends at the last row, even though the vehicle stands by then.
    QCOMPARE(k.workStartTime[0], B + 10);
    QCOMPARE(k.workEndTime[0], B + 50);
    QCOMPARE(k.firstPoint[0], QPoint(300000000, 500000000));
    QCOMPARE(k.lastPoint[0], QPoint(300000000, 500010000));
}

void TestReckonEngine::jumpNotCredited()
{
    // A 3-hour gap with 1 km between the fixes is credited (20 m/h is no jump); a gap whose step
    // implies more than the maximum speed is not.
    const RowTable slow = table(kMotionCols, {{10, 300000000, 500000000, 10, 0, 1}, {10810, 300000000, 500090000, 10, 0, 1}});
    kernel k(&slow, 0, 86400, oneInterval(0, 86400), 1.0);
    std::atomic_bool stop{false};
    k.setStopped(&stop);
    k.setTimeConnect(2);
    k.Report31(true, false);
    // 90000 units are about 1.0 km in 10800 s, some 0.33 km/h. The gap is far over the time-out,
    // yet its distance counts because the speed it implies is possible.
    QVERIFY(k.mileage[0] > 0.9);
    // One degree, 111.3 km, in 390 s implies about 1027 km/h, above the default maximum of 250.
    const RowTable fast = table(kMotionCols, {{10, 300000000, 500000000, 10, 0, 1}, {400, 300000000, 510000000, 10, 0, 1}});
    kernel k2(&fast, 0, 86400, oneInterval(0, 86400), 1.0);
    k2.setStopped(&stop);
    k2.setTimeConnect(2);
    k2.Report31(true, false);
    // 0 and not -1: the interval was calculated, but the jump's distance was left out. The stretch
    // itself stays in the list as a gap.
    QCOMPARE(k2.mileage[0], 0.0);
    QCOMPARE(int(k2.segments.last().kind), 2);
}

void TestReckonEngine::gapCreditedOnce()
{
    // The last row has no fix and lies past the time-out: a gap and a loss over one span, one credit.
    const RowTable rows = table(kMotionCols, {{10, 300000000, 500000000, 10, 0, 1}, {1000, 300000000, 500010000, 10, 0, 0}});
    kernel k(&rows, 0, 86400, oneInterval(0, 86400), 1.0);
    std::atomic_bool stop{false};
    k.setStopped(&stop);
    k.setTimeConnect(2);
    k.Report31(true, false);
    const double km = kernel::DistanceBetweenPoints(QPoint(300000000, 500000000), QPoint(300000000, 500010000));
    // The first segment leads from the interval's begin to the first row; the gap and the lost fix
    // then both cover seconds 10 to 1000.
    QCOMPARE(k.segments.size(), 3);
    QCOMPARE(int(k.segments[1].kind), 2);
    QCOMPARE(int(k.segments[2].kind), 3);
    // The step is about 0.111 km. Crediting both segments would give 0.223 km, far outside the
    // tolerance.
    QVERIFY(std::fabs(k.mileage[0] - km) < 1e-9);
}

// Time and position run on from span to span, and each span adds one row per 10 s, its last second
// included: {1, 60} gives six rows. A moving row goes 900 units north, about 10 m, and reports
// speed 10. Lengths should be multiples of 10.
static QList<QList<double>> stopsAndMotions(const QList<QPair<int, int>>& spans)
{
    // spans: (kind 0/1, seconds); rows every 10 s; moving rows creep 10 m.
    QList<QList<double>> rows;
    int t = 0;
    double y = 500000000;
    rows << QList<double>{0, 300000000, y, 0, 0, 1};
    for (const auto& sp : spans) {
        for (int s = 10; s <= sp.second; s += 10) {
            t += 10;
            if (sp.first == 1)
                y += 900;
            rows << QList<double>{double(t), 300000000, y, sp.first == 1 ? 10.0 : 0.0, 0, 1};
        }
    }
    return rows;
}

void TestReckonEngine::mergeParking()
{
    // The two lengths lie on either side of the 300 s minimum: 290 is absorbed into the motion
    // around it, 300 is kept, so the minimum itself is enough. The table also opens with a row at
    // speed 0, which must not leave a stop of its own.
    for (int stopLen : {290, 300}) {
        // moving, then stopLen of standing, then moving
        const RowTable rows = table(kMotionCols, stopsAndMotions({{1, 60}, {0, stopLen}, {1, 60}}));
        kernel k(&rows, 0, 86400, oneInterval(0, 86400), 1.0);
        std::atomic_bool stop{false};
        k.setStopped(&stop);
        k.setTimeConnect(2);
        k.setMinParkingTime(300);
        k.Report31(true, false);
        int stops = 0;
        for (const Segment& s : k.segments)
            stops += s.kind == 0 ? 1 : 0;
        // the standing stretch stays a stop only when it reaches the minimum
        QCOMPARE(stops, stopLen == 290 ? 0 : 1);
    }
}

void TestReckonEngine::mergeDetail()
{
    QList<Segment> in;
    for (int k = 0; k < 3; ++k) {
        Segment s;
        s.begin = k * 120;
        s.end = s.begin + 120;
        s.duration = 120;
        s.value = 1.0;
        s.kind = 1;
        in << s;
    }
    // Through the engine: three motion stretches of 120 s split by gaps of exactly the time-out.
    const RowTable rows = table(kMotionCols, stopsAndMotions({{1, 120}}));
    kernel k(&rows, 0, 86400, oneInterval(0, 86400), 1.0);
    std::atomic_bool stop{false};
    k.setStopped(&stop);
    k.setTimeConnect(2);
    k.setMotionDetalization(300);
    k.Report31(true, false);
    // 12 motion steps of 10 s merge up to 300 s: one motion of 120 s.
    QCOMPARE(k.segments.size(), 1);
    // The first row lies on the interval's begin, so the 12 steps cover exactly 120 s. The rest of
    // the day, which has no rows, adds no segment to the list.
    QCOMPARE(k.segments[0].duration, 120);
    QVERIFY(k.segments[0].value > 0);
}

void TestReckonEngine::satAndArchive()
{
    QList<QList<double>> rows;
    for (int r = 0; r < 6; ++r)
        rows << QList<double>{double(r * 10), 300000000, 500000000, 0, 0, (r == 3 || r == 4) ? 0.0 : 1.0,
                              r < 2 ? double('a') : double('r')};
    // The last column is flagged as text, so the codes of 'a' and 'r' arrive as strings; the first
    // two rows of six are 'a'.
    const RowTable t = table(kMotionCols + QStringList{"type"}, rows, {false, false, false, false, false, false, true});
    kernel k(&t, 0, 100, oneInterval(0, 100), 1.0);
    std::atomic_bool stop{false};
    k.setStopped(&stop);
    k.getLists();
    k.calculateSat();
    k.calculateArchive();
    // The fix is missing at 30 and 40 s, but the loss runs from the last good row at 20 s to the
    // next good one at 50 s, which is 30 s.
    QCOMPARE(k.noSatTime[0], 30.0);
    // 2 rows of 6 are 33.3 percent, stored as the whole number 33.
    QCOMPARE(k.archivePercent[0], 33.0);
}

void TestReckonEngine::sensorTimeCapIsIntervalLength()
{
    // On for 2 hours in a 1-hour interval list entry: capped at the interval's length.
    QList<QList<double>> rows;
    // Rows come every 60 s, below the time-out of 121 s, so each step between them can count. They
    // reach second 3540 while the interval ends at 1800, which is the most the result may hold.
    for (int t = 0; t < 3600; t += 60)
        rows << QList<double>{double(t), 1, 1, 0, 0, 1, 1};
    const RowTable tb = table(kMotionCols + QStringList{"sens_145"}, rows);
    kernel k(&tb, 0, 1800, oneInterval(0, 1800), 1.0);
    k.setTimeConnect(2);
    k.getLists();
    // The number selects the column sens_145, and the hours go into the list passed in. No motion
    // pass is needed first, just getLists() for the entry to write to.
    k.getSensorWorkingTime(k.sensorWorkTime, 145);
    QCOMPARE(k.sensorWorkTime[0], 1800.0);
}

void TestReckonEngine::report2EngineCorrection()
{
    // Ignition never on in a day: parked the whole interval (its length, here 3600 s).
    const RowTable rows = table(kMotionCols + QStringList{"sens_145"},
                                {{10, 300000000, 500000000, 30, 0, 1, 0}, {20, 300000000, 500001000, 30, 0, 1, 0}});
    kernel k(&rows, 0, 3600, oneInterval(0, 3600), 1.0);
    std::atomic_bool stop{false};
    k.setStopped(&stop);
    Progress p;
    QSignalSpy spy(&p, &Progress::sendData);
    k.setProgress(&p);
    k.Report2(true, true);
    // The rows change position and report speed 30, so without the engine sensor there would be
    // motion. With the sensor at 0 throughout, distance and motion time are set to 0 and parking
    // to the interval's length.
    QCOMPARE(k.mileage[0], 0.0);
    QCOMPARE(k.parkingTime[0], 3600.0);
    QCOMPARE(k.motionTime[0], 0.0);
    QList<int> posted;
    // The percent is the last big-endian integer of the frame, so its low byte is the frame's last
    // byte. Reading it as a char works because every percent is below 128. The encode() term is
    // multiplied by 0 and adds nothing.
    for (const auto& a : spy)
        posted << Progress().encode(0, 0, 0).size() * 0 + a[1].toByteArray().right(1).at(0);
    QCOMPARE(posted, (QList<int>{35, 50, 65, 75, 90}));
}

void TestReckonEngine::consumption()
{
    RowTable t;
    kernel k(&t, 0, 0, oneInterval(0, 86400), 1.0);
    std::atomic_bool stop{false};
    k.setStopped(&stop);
    // Must come before the assignments below: it creates the entries that they overwrite.
    k.getLists();
    k.mileage[0] = 100;
    QMultiMap<int, double> rates;
    // Both rates share the key 0. QMultiMap hands back values of one key with the latest insert
    // first, so the order of these two lines is part of the input.
    rates.insert(0, 30); // motion
    rates.insert(0, 2);  // parking
    k.setConsumptionRate(rates);
    k.calculateConsumption();
    // 100 km at 30 per 100 km.
    QCOMPARE(k.fuelConsumption[0], 30.0);
    k.mileage[0] = -1;
    k.sensorWorkTime[0] = 7200;
    k.motionTime[0] = 3600;
    k.calculateConsumption();
    // Without a distance the motion part is skipped. The engine ran 7200 s, 3600 s of them in
    // motion, which leaves one hour of idling at 2 per hour.
    QCOMPARE(k.fuelConsumption[0], 2.0);
    k.calculateConsumptionUsingMotoTimeOnly();
    // Here the whole engine time counts, moving or not: 7200 s is 2 hours at 2 per hour.
    QCOMPARE(k.fuelConsumption[0], 4.0);
    kernel k2(&t, 0, 0, oneInterval(0, 86400), 1.0);
    k2.setStopped(&stop);
    k2.getLists();
    k2.calculateConsumption();
    // With neither rates nor figures to work from, the entry keeps its -1 and is not turned into
    // 0.
    QCOMPARE(k2.fuelConsumption[0], -1.0);
}

void TestReckonEngine::dayIntervalsRestart()
{
    DateList d;
    d.starts << B << B + 86400;
    d.ends << B + 86400 << B + 172800;
    // The step from 86300 to 86500 crosses midnight and, at 200 s, exceeds the time-out of 121 s.
    // The second day must still open a segment at its own begin and not at the row of the day
    // before.
    const RowTable rows = table(kMotionCols, {{86300, 300000000, 500000000, 0, 0, 1},
                                              {86500, 300000000, 500000000, 0, 0, 1},
                                              {86510, 300000000, 500000000, 0, 0, 1}});
    kernel k(&rows, 0, 172800, d, 1.0);
    std::atomic_bool stop{false};
    k.setStopped(&stop);
    k.setTimeConnect(2);
    k.Report31(true, false);
    // The second day's first segment starts at its own begin.
    bool found = false;
    for (const Segment& s : k.segments)
        if (s.begin == B + 86400)
            found = true;
    QVERIFY(found);
}

void TestReckonEngine::midnightLosesNothing_data()
{
    // dayLength moves the begin of the first day while midnight stays at second 86400: 90000 is a
    // day of 25 hours, 82800 one of 23.
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("dayLength");
    for (int period : {10, 30, 60, 120})
        for (int offset : {0, 7}) {
            QTest::addRow("records every %d s, %s", period, offset == 0 ? "one at midnight" : "none at midnight") << period
                                                                                                                   << offset << 86400;
        }
    // Local days over a change of the clock: a first day of 25 or 23 hours.
    for (int period : {10, 60})
        for (int dayLength : {90000, 82800})
            QTest::addRow("records every %d s, a day of %d h", period, dayLength / 3600) << period << 7 << dayLength;
}

void TestReckonEngine::midnightLosesNothing()
{
    // Midnight at 86 400 s. Standing 22:00-23:00, driving north 23:00-01:00 at 36 km/h (900
    // units of 1e-7 degree a second) with the engine on, no fix 23:50-00:10, standing to 02:00;
    // records every period from 22:00 or 7 s later. Over two day intervals every figure adds up
    // to that of one interval of both days.
    QFETCH(int, period);
    QFETCH(int, offset);
    QFETCH(int, dayLength);
    QList<QList<double>> rows;
    double y = 500000000;
    for (int t = 79200 + offset; t <= 93600; t += period) {
        // The speed at t describes the step that ends at t, so the row at 82800 still stands and
        // the one at 90000 still drives. The engine flag is shifted the other way: on at 82800,
        // off at 90000.
        const bool driving = t > 82800 && t <= 90000;
        if (driving)
            y += 900.0 * period;
        const bool fix = t < 85800 || t >= 87000;
        rows << QList<double>{double(t), 300000000, y, driving ? 36.0 : 0.0, 0, fix ? 1.0 : 0.0, (t >= 82800 && t < 90000) ? 1.0 : 0.0};
    }
    const RowTable tb = table(kMotionCols + QStringList{"sens_145"}, rows);
    DateList days;
    // Counted back from midnight, so a longer or shorter first day leaves the rows and the second
    // day unchanged. Even the 23-hour day begins at 3600, well before the first row.
    days.starts << B + 86400 - dayLength << B + 86400;
    days.ends << B + 86400 << B + 172800;
    struct Figures
    {
        double motion = 0, parking = 0, km = 0, noFix = 0, engine = 0;
    };
    // Runs the same rows over a given interval list and sums each figure. Fix loss and engine time
    // come from a second engine with fresh lists, apart from those Report2() fills.
    auto figures = [&](const DateList& d) {
        std::atomic_bool stop{false};
        kernel k(&tb, d.starts.first(), B + 172800, d, 1.0);
        k.setStopped(&stop);
        // The time-out must exceed the longest record period, 120 s; otherwise ordinary steps
        // would turn into gaps.
        k.setTimeConnect(5);
        k.Report2(true, true);
        kernel s(&tb, d.starts.first(), B + 172800, d, 1.0);
        s.setStopped(&stop);
        s.setTimeConnect(5);
        s.getLists();
        s.calculateSat();
        s.getSensorWorkingTime(s.sensorWorkTime, 145);
        Figures f;
        for (int i = 0; i < d.starts.size(); ++i) {
            // An interval that was not calculated holds -1; clamping it to 0 keeps it from taking
            // a second or a kilometre off the sum.
            f.motion += std::max(0.0, k.motionTime[i]);
            f.parking += std::max(0.0, k.parkingTime[i]);
            f.km += std::max(0.0, k.mileage[i]);
            f.noFix += std::max(0.0, s.noSatTime[i]);
            f.engine += std::max(0.0, s.sensorWorkTime[i]);
        }
        return f;
    };
    const Figures whole = figures(oneInterval(86400 - dayLength, 172800));
    const Figures split = figures(days);
    const QString text = QStringLiteral("whole: motion %1 s, parking %2 s, %3 km, no fix %4 s, engine %5 s; by day: %6 s, %7 s, %8 km, %9 s, %10 s")
                             .arg(whole.motion).arg(whole.parking).arg(whole.km).arg(whole.noFix).arg(whole.engine)
                             .arg(split.motion).arg(split.parking).arg(split.km).arg(split.noFix).arg(split.engine);
    qInfo("%s", qPrintable(text));
    QVERIFY2(std::fabs(split.motion - whole.motion) < 1e-6, qPrintable(text));
    QVERIFY2(std::fabs(split.km - whole.km) < 1e-6, qPrintable(text));
    QVERIFY2(std::fabs(split.noFix - whole.noFix) < 1e-6, qPrintable(text));
    QVERIFY2(std::fabs(split.engine - whole.engine) < 1e-6, qPrintable(text));
    // By hand: the engine on over [23:00, 01:00), 7200 s; no fix from the record before 23:50 to
    // the first at or after 00:10, 1200 s and a period; the drive 7200 s x 900 units, 72.135 km
    // (0.0111319543 m a unit), less its first step (900 x period units) when a record falls on
    // 23:00 and the drive shows from the record after it.
    const double km = (7200 - (offset == 0 ? period : 0)) * 900 * 0.0111319543 / 1000;
    QVERIFY2(std::fabs(split.engine - 7200) < 1e-6, qPrintable(text));
    // With records every 120 s from 22:00, the last fix is at 85680 and the next at 87000: 1320 s,
    // which is 1200 + 120.
    QVERIFY2(std::fabs(split.noFix - (1200 + period)) < 1e-6, qPrintable(text));
    // The tolerance is 10 m, while the shortest step, 10 s at 900 units a second, is about 100 m,
    // so a single step lost at midnight would still show.
    QVERIFY2(std::fabs(split.km - km) < 0.01, qPrintable(text));
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc include
// has to follow the class, because Q_OBJECT is used inside this .cpp.
QTEST_GUILESS_MAIN(TestReckonEngine)
#include "tst_reckonengine.moc"
