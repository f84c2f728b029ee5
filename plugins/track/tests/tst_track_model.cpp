// The track model (cursor, search, parts) and the peak filter, on tracks built by hand.
#include <QtTest>

#include "plugins/track/peakfilter.h"
#include "plugins/track/playroute.h"
#include "plugins/track/traceviewer.h"

namespace {

PlayData point(uint t, int x = 0, int y = 0, int speed = 0)
{
    PlayData p;
    p.objectId = 5;
    p.time = t;
    p.x = x;
    p.y = y;
    p.speed = speed;
    return p;
}

// "10,20|30" : two parts, the first of times 10 and 20, the second of 30.
void build(PlayRoute& r, const QString& spec)
{
    for (const QString& part : spec.split(QLatin1Char('|'))) {
        r.appendPart();
        for (const QString& t : part.split(QLatin1Char(','), Qt::SkipEmptyParts))
            r.append(point(t.toUInt(), int(t.toUInt()) + 1, int(t.toUInt()) + 1));
    }
}

QString times(const PlayRoute& r)
{
    QStringList parts;
    for (int p = 0; p < r.count(); ++p) {
        QStringList pts;
        for (int i = 0; i < r.count(p); ++i)
            pts << QString::number(r.getByIndex(p, i).time);
        parts << pts.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char('|'));
}

// Places for the filter near 55 N: one step of 1000 units (1e-7 degree) in both x and y is
// 0.0001 degree, about 11 m north and 6 m east, so about 13 m.
const int X0 = 370000000;
const int Y0 = 550000000;

} // namespace

class TestTrackModel : public QObject
{
    Q_OBJECT
private slots:
    void searchByTime_data();
    void searchByTime();
    void appendCutsParts();
    void appendGoesToTheEnd();
    void insertPart_data();
    void insertPart();
    void stepping();
    void nextCoord();
    void searchByXY();
    void removeWholePart();

    void calcDist_data();
    void calcDist();
    void filter_data();
    void filter();
    void filterBounds_data();
    void filterBounds();
    void filterWholeTable();
};

void TestTrackModel::searchByTime_data()
{
    QTest::addColumn<QString>("track");
    QTest::addColumn<uint>("t");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("part");
    QTest::addColumn<int>("index");
    QTest::newRow("equal times, later t: row five") << "10,20,20,20,22" << 25u << true << 0 << 4;
    QTest::newRow("equal times, t on them: the last of them") << "10,20,20,20,22" << 20u << true << 0 << 3;
    QTest::newRow("100,100,105 at 105: the end") << "100,100,105" << 105u << true << 0 << 2;
    QTest::newRow("100,100,105 at 104: the second 100") << "100,100,105" << 104u << true << 0 << 1;
    QTest::newRow("before the first point") << "10,20" << 9u << false << -1 << -1;
    QTest::newRow("exactly the first point") << "10,20" << 10u << true << 0 << 0;
    QTest::newRow("after the last point") << "10,20|30,40" << 1000u << true << 1 << 1;
    QTest::newRow("between parts") << "10,20|30,40" << 29u << true << 0 << 1;
    QTest::newRow("a part's first time") << "10,20|30,40" << 30u << true << 1 << 0;
    QTest::newRow("parts of equal first times: the later part") << "10,11|10,12" << 10u << true << 1 << 0;
    QTest::newRow("three equal parts, end") << "5|5|5" << 5u << true << 2 << 0;
    QTest::newRow("no points") << "" << 5u << false << -1 << -1;
}

void TestTrackModel::searchByTime()
{
    QFETCH(QString, track);
    QFETCH(uint, t);
    PlayRoute r(5, QStringLiteral("car"));
    if (!track.isEmpty())
        build(r, track);
    QTEST(r.searchByTime(t), "found");
    QTEST(r.curPart, "part");
    QTEST(r.curIndex, "index");
}

void TestTrackModel::appendCutsParts()
{
    PlayRoute r(1, QStringLiteral("a"));
    for (uint t = 1; t <= 10000; ++t)
        r.append(point(t));
    QCOMPARE(r.count(), 2);
    QCOMPARE(r.count(0), 9999);
    QCOMPARE(r.count(1), 1);
    QCOMPARE(r.curPart, 1);
    QCOMPARE(r.curIndex, 0);
    QCOMPARE(r.count(2), 0);
    QCOMPARE(r.getByIndex(2, 0).time, 0u);
}

void TestTrackModel::appendGoesToTheEnd()
{
    // A seek during a load moved the cursor back; the next point still ends the track.
    PlayRoute r(1, QStringLiteral("a"));
    build(r, QStringLiteral("10,20|30"));
    r.searchByTime(10);
    r.append(point(40));
    QCOMPARE(times(r), QStringLiteral("10,20|30,40"));
    QCOMPARE(r.curPart, 1);
    QCOMPARE(r.curIndex, 1);
}

void TestTrackModel::insertPart_data()
{
    QTest::addColumn<QString>("track");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("cursorPart");
    QTest::addColumn<int>("cursorIndex");
    QTest::addColumn<bool>("last");
    QTest::addColumn<QString>("after");
    QTest::addColumn<uint>("cursorTime");
    QTest::newRow("between, cursor after it shifts") << "100,110|200,210" << "150,160" << 1 << 1 << false
                                                     << "100,110|150,160|200,210" << 210u;
    QTest::newRow("at the end, cursor stays") << "100,110|200,210" << "300" << 1 << 0 << true
                                              << "100,110|200,210|300" << 200u;
    QTest::newRow("before every part") << "100,110|200,210" << "50" << 0 << 1 << false << "50|100,110|200,210" << 110u;
    QTest::newRow("equal first time goes before") << "100,110" << "100,105" << 0 << 0 << false << "100,105|100,110" << 100u;
    QTest::newRow("cursor in the part before it") << "100,110|200,210" << "150" << 0 << 1 << false
                                                  << "100,110|150|200,210" << 110u;
}

void TestTrackModel::insertPart()
{
    QFETCH(QString, track);
    QFETCH(QString, list);
    QFETCH(int, cursorPart);
    QFETCH(int, cursorIndex);
    PlayRoute r(5, QStringLiteral("car"));
    build(r, track);
    r.curPart = cursorPart;
    r.curIndex = cursorIndex;
    QList<PlayData> points;
    for (const QString& t : list.split(QLatin1Char(',')))
        points << point(t.toUInt());
    QTEST(r.insertPart(points), "last");
    QTEST(times(r), "after");
    QTEST(r.current().time, "cursorTime");
}

void TestTrackModel::stepping()
{
    PlayRoute r(1, QStringLiteral("a"));
    QCOMPARE(r.count(), 0);
    QCOMPARE(r.current().time, 0u);
    QVERIFY(!r.gotoNext());
    QVERIFY(!r.gotoPrev());
    QVERIFY(!r.hasNext());
    QVERIFY(!r.hasPrev());
    QVERIFY(!r.insertPart({}));

    build(r, QStringLiteral("10,20|30"));
    r.curPart = 0;
    r.curIndex = 1;
    QVERIFY(r.hasNext());
    QVERIFY(r.gotoNext());
    QCOMPARE(r.curPart, 1);
    QCOMPARE(r.curIndex, 0);
    QVERIFY(!r.hasNext());
    QVERIFY(!r.gotoNext());
    QVERIFY(r.gotoPrev());
    QCOMPARE(r.current().time, 20u);
}

void TestTrackModel::nextCoord()
{
    PlayRoute r(1, QStringLiteral("a"));
    r.append(point(1, 10, 10));
    r.append(point(2, 10, 11)); // shares x
    r.append(point(3, 12, 10)); // shares y
    r.append(point(4, 13, 13));
    r.curPart = 0;
    r.curIndex = 0;
    QCOMPARE(r.gotoNextCoord(), 3);
    QCOMPARE(r.current().time, 4u);
    QCOMPARE(r.gotoNextCoord(), 0);

    PlayRoute same(2, QStringLiteral("b"));
    same.append(point(1, 10, 10));
    same.append(point(2, 10, 20));
    same.append(point(3, 30, 10));
    same.curPart = 0;
    same.curIndex = 0;
    QCOMPARE(same.gotoNextCoord(), 2);
    QCOMPARE(same.curIndex, 2);
}

void TestTrackModel::searchByXY()
{
    PlayRoute r(1, QStringLiteral("a"));
    r.append(point(1, 7, 7));
    r.append(point(2, 8, 8));
    r.appendPart();
    r.append(point(3, 9, 9));
    r.appendPart();
    r.append(point(4, 1, 1));
    r.append(point(5, 7, 7));
    bool end = true;
    QCOMPARE(r.searchByXY(7, 7, &end), qMakePair(2, 1));
    QVERIFY(end);
    QCOMPARE(r.searchByXY(8, 8, &end), qMakePair(0, 1));
    QVERIFY(!end);
    QCOMPARE(r.searchByXY(3, 3, &end), qMakePair(-1, -1));
    QVERIFY(!end);
    PlayRoute one(2, QStringLiteral("b"));
    one.append(point(1, 4, 4));
    one.append(point(2, 5, 5));
    QCOMPARE(one.searchByXY(4, 4, &end), qMakePair(0, 0));
    QVERIFY(end);
}

void TestTrackModel::removeWholePart()
{
    PlayRoute r(1, QStringLiteral("a"));
    build(r, QStringLiteral("10,20|30,40|50"));
    r.remove(1, 0, 5);
    QCOMPARE(times(r), QStringLiteral("10,20|50"));
    r.remove(0, 1, 1);
    QCOMPARE(times(r), QStringLiteral("10|50"));
    r.remove(7, 0, 1);
    r.remove(0, 0, 0);
    QCOMPARE(times(r), QStringLiteral("10|50"));
    QCOMPARE(r.count(5), 0);
}

void TestTrackModel::calcDist_data()
{
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("y1");
    QTest::addColumn<int>("x2");
    QTest::addColumn<int>("y2");
    QTest::addColumn<double>("metres");
    // 0.01 degree of latitude: 6378140 m x 0.01 x pi / 180 = 1113.195 m.
    QTest::newRow("0.01 degree north") << 0 << 0 << 0 << 100000 << 1113.195;
    // 0.01 degree of longitude on the equator: the same arc.
    QTest::newRow("0.01 degree east on the equator") << 0 << 0 << 100000 << 0 << 1113.195;
    QTest::newRow("same point at 55 N") << X0 << Y0 << X0 << Y0 << 0.0;
    // At 1.73 N cos^2 + sin^2 rounds to 1.0000000000000002, where acos alone gives NaN.
    QTest::newRow("same point, cosine above 1") << 1 << 17283938 << 1 << 17283938 << 0.0;
    // 1e-7 degree apart: 6378140 x 1e-7 x pi / 180 = 0.0111 m, up to rounding of the cosine.
    QTest::newRow("neighbours at 55 N") << X0 << Y0 << X0 << Y0 + 1 << 0.0111;
}

void TestTrackModel::calcDist()
{
    QFETCH(int, x1);
    QFETCH(int, y1);
    QFETCH(int, x2);
    QFETCH(int, y2);
    QFETCH(double, metres);
    const double d = TraceViewer::calcDist(x1, y1, x2, y2);
    QVERIFY2(!std::isnan(d), "NaN");
    // The cosine form loses precision for close points: 0.5 m of slack at 1 km, 0.1 m below.
    QVERIFY2(qAbs(d - metres) < (metres > 1 ? 0.5 : 0.1), qPrintable(QString::number(d, 'f', 4)));
}

// Tracks for the filter, one point a line "part:t:dx:dy:speed" with dx, dy in steps of 1000
// units from (X0, Y0); a far point is 5000 steps (0.5 degree, about 70 km) away.
void TestTrackModel::filter_data()
{
    QTest::addColumn<QStringList>("points");
    QTest::addColumn<QString>("kept");

    // Ten seconds at the 200 km/h limit reach 200 x 10 / 3.6 = 555.6 m per step; neighbours are
    // about 13 m apart, so every normal place is reachable and the far one (70 km) is not.
    QStringList outlier;
    for (int i = 0; i < 12; ++i)
        outlier << QStringLiteral("0:%1:%2:%2:50").arg(1000 + 10 * i).arg(i == 5 ? 5000 : i);
    // The window from the first point: records 0-3 and 5-8 reachable, record 4 (the far point)
    // not: the majority (8 to 1) is reachable and the far point goes.
    QTest::newRow("a single outlier goes") << outlier << "1000,1010,1020,1030,1040,1060,1070,1080,1090,1100,1110";

    QStringList first = outlier;
    first[5] = QStringLiteral("0:1050:5:5:50");
    first[0] = QStringLiteral("0:1000:5000:5000:50");
    // All 9 places of the first point's window are 70 km away with at most 9 x 555.6 = 5000 m
    // reachable: the majority is "not reachable", nothing in the window differs from it, and
    // the origin goes (0 removed < total 10 / 3).
    QTest::newRow("a far first point goes") << first << "1010,1020,1030,1040,1050,1060,1070,1080,1090,1100,1110";

    QStringList jump = outlier;
    jump[5] = QStringLiteral("0:1050:5:5:50");
    jump[1] = QStringLiteral("0:1010:5000:5000:50");
    // Record 0 (the jump) is the minority and goes; the majority differs from record 0's
    // verdict, so the first point goes as well.
    QTest::newRow("first point before a jump goes too") << jump << "1020,1030,1040,1050,1060,1070,1080,1090,1100,1110";

    QStringList all;
    for (int i = 0; i < 6; ++i)
        all << QStringLiteral("0:%1:0:%2:0").arg(1000 + i).arg(i);
    // Every point shares x: one place, nothing to judge.
    QTest::newRow("one place") << all << "1000,1001,1002,1003,1004,1005";

    // A far point closing part 0 that the first point may reach (10000 s at 200 km/h = 555.6 km)
    // while from it no later point is (9 x 555.6 m = 5 km against 70 km): it goes as an origin
    // at the end of its part, and the filter goes on with the next part. Times start at 100 so
    // that an origin read past the part's end (the empty point, time 0) would not reach them.
    QStringList partEnd{QStringLiteral("0:100:0:0:50"), QStringLiteral("0:10100:5000:5000:50")};
    for (int i = 1; i <= 10; ++i)
        partEnd << QStringLiteral("1:%1:%2:%2:50").arg(10100 + 10 * i).arg(i);
    QTest::newRow("removed origin at a part's end")
        << partEnd << "100|10110,10120,10130,10140,10150,10160,10170,10180,10190,10200";
}

namespace {

void buildFilterTrack(PlayRoute& r, const QStringList& points)
{
    int part = -1;
    for (const QString& line : points) {
        const QStringList f = line.split(QLatin1Char(':'));
        if (f[0].toInt() != part) {
            r.appendPart();
            part = f[0].toInt();
        }
        r.append(point(f[1].toUInt(), X0 + 1000 * f[2].toInt(), Y0 + 1000 * f[3].toInt(), f[4].toInt()));
    }
}

} // namespace

void TestTrackModel::filter()
{
    QFETCH(QStringList, points);
    PlayRoute r(5, QStringLiteral("car"));
    buildFilterTrack(r, points);
    PeakFilter::oneRoute(&r, 0, 0);
    QTEST(times(r), "kept");
}

void TestTrackModel::filterBounds_data()
{
    QTest::addColumn<uint>("from");
    QTest::addColumn<uint>("to");
    QTest::addColumn<QString>("kept");
    const QString whole = QStringLiteral("1000,1010,1020,1030,1040|1070,1080,1090,1100,1110");
    // The far place spans the end of part 0 (t 1050) and the start of part 1 (t 1060, same
    // place). A window that ends at 1055 judges it once (4 places reachable, it not) and must
    // take it whole: a leftover at 1060 would lie past every later window's end.
    QTest::newRow("a place crossing parts goes whole") << 0u << 1055u << whole;
    // "to" before the first place after the origin: the window is empty and the filter stops.
    QTest::newRow("to before the first place") << 0u << 1005u
                                               << "1000,1010,1020,1030,1040,1050|1060,1070,1080,1090,1100,1110";
    // The search puts the start on 1020; the far place lies after it and goes.
    QTest::newRow("from a time") << 1020u << 0u << whole;
    QTest::newRow("from before the first point: nothing") << 999u << 0u
                                                           << "1000,1010,1020,1030,1040,1050|1060,1070,1080,1090,1100,1110";
}

void TestTrackModel::filterBounds()
{
    QFETCH(uint, from);
    QFETCH(uint, to);
    QStringList points;
    for (int i = 0; i < 12; ++i) {
        const bool far = i == 5 || i == 6;
        points << QStringLiteral("%1:%2:%3:%3:50").arg(i < 6 ? 0 : 1).arg(1000 + 10 * i).arg(far ? 5000 : i);
    }
    PlayRoute r(5, QStringLiteral("car"));
    buildFilterTrack(r, points);
    PeakFilter::oneRoute(&r, from, to);
    QTEST(times(r), "kept");
}

void TestTrackModel::filterWholeTable()
{
    PeakFilter::general(nullptr);
    QStringList points;
    for (int i = 0; i < 12; ++i)
        points << QStringLiteral("0:%1:%2:%2:50").arg(1000 + 10 * i).arg(i == 5 ? 5000 : i);
    QMap<int, PlayRoute*> table;
    PlayRoute a(1, QStringLiteral("a"));
    PlayRoute empty(2, QStringLiteral("b"));
    buildFilterTrack(a, points);
    table.insert(1, &a);
    table.insert(2, &empty);
    table.insert(3, nullptr);
    PeakFilter::general(&table);
    QCOMPARE(a.count(0), 11);
    QCOMPARE(empty.count(), 0);
}

QTEST_GUILESS_MAIN(TestTrackModel)
#include "tst_track_model.moc"
