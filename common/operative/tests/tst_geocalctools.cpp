/*
 * Checks the distance, scale, projection and slope calculations and the test of a point against
 * polygons, circles and line corridors, using values worked out by hand. Most tests are tables: a
 * slot ending in _data lays out the rows and its namesake fetches them one at a time. Points are
 * integers in 1e-7 degree, so offsets meant in metres pass through metres() first, and object()
 * wraps the points in a record for isPointIn. The corridor is tested twice, through isPointIn and
 * through the ring that LineAsPolygon builds.
 */
#include "common/operative/geocalctools.h"
#include "common/operative/operativerecords.h"

#include <QtTest>
#include <cmath>

namespace {

// 1 m along a meridian in coordinate units (1e-7 degree).
const double kUnitsPerMetre = 1.0 / GeoCalcTools::kMetresPerUnit;

// Rounds to the nearest unit: 49 m becomes 4402. It also serves for offsets in longitude in the
// line tests, because those lie at the equator, where both axes have the same scale.
int metres(double m)
{
    return int(std::lround(m * kUnitsPerMetre));
}

// The props stay empty, so a circle or line gets its default size unless the test inserts one.
GraphObData object(GraphObData::GraphObTypes type, const QList<QPoint>& points)
{
    GraphObData o(type, 1);
    o.points = points;
    return o;
}

} // namespace

// QtTest runs the private slots as tests and finds the rows of a test by the suffix _data, so both
// slots of a pair must be renamed together.
class TestGeoCalcTools : public QObject
{
    Q_OBJECT

private slots:
    void distance_data();
    void distance();
    void calculateScale_data();
    void calculateScale();
    void planarRoundTrip();
    void slope_data();
    void slope();
    void square_data();
    void square();
    void polygons_data();
    void polygons();
    void circle_data();
    void circle();
    void circleAtExactRadiusIsOutside();
    void line_data();
    void line();
    void twoPointRing();
    void repeatedPointsGiveNoNaN();
    void farJoinsAreBevelled();
    void corridorRingHoldsTheLine();
    void otherTypesHoldNothing();
};

void TestGeoCalcTools::distance_data()
{
    QTest::addColumn<QPoint>("a");
    QTest::addColumn<QPoint>("b");
    QTest::addColumn<double>("expected");
    QTest::newRow("equator to pole") << QPoint(0, 0) << QPoint(0, 900000000) << 10018758.9;
    QTest::newRow("same point") << QPoint(375000000, 557000000) << QPoint(375000000, 557000000) << 0.0;
    // A ninetieth of the equator-to-pole row: 10018758.9 / 90 = 111319.5. The next row is 0.2
    // degree the short way round, 22263.9 m, though the raw longitudes differ by 3598000000, more
    // than an int holds.
    QTest::newRow("1 degree of longitude on the equator") << QPoint(0, 0) << QPoint(10000000, 0) << 111319.5;
    // Across the antimeridian: the integer difference must not overflow.
    QTest::newRow("-179.9 to 179.9 on the equator")
        << QPoint(-1799000000, 0) << QPoint(1799000000, 0) << 22263.9;
    QTest::newRow("opposite points") << QPoint(0, 0) << QPoint(1800000000, 0) << 20037517.8;
}

void TestGeoCalcTools::distance()
{
    QFETCH(QPoint, a);
    QFETCH(QPoint, b);
    QFETCH(double, expected);
    const double d = GeoCalcTools::Distance(a, b);
    // The tolerance takes in the rounding of the expected values to one decimal. NaN fails here
    // too, since it compares false with everything.
    QVERIFY2(std::fabs(d - expected) < 0.1, qPrintable(QString::number(d, 'f', 3)));
    QVERIFY(!std::isnan(d));
}

void TestGeoCalcTools::calculateScale_data()
{
    QTest::addColumn<QPoint>("a");
    QTest::addColumn<QPoint>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("equal points") << QPoint(100, 100) << QPoint(100, 100) << 1;
    // The rows fit a quarter of the distance in metres, cut to a whole number and not below 1:
    // 2002.08 / 4 = 500.52 gives 500, and 3 / 4 gives 1.
    QTest::newRow("2002 m") << QPoint(0, 0) << QPoint(0, 179850) << 500;
    QTest::newRow("3 m") << QPoint(0, 0) << QPoint(0, 270) << 1;
    QTest::newRow("4.1 m") << QPoint(0, 0) << QPoint(0, 370) << 1;
}

void TestGeoCalcTools::calculateScale()
{
    QFETCH(QPoint, a);
    QFETCH(QPoint, b);
    QTEST(GeoCalcTools::CalculateScale(a, b), "expected");
}

void TestGeoCalcTools::planarRoundTrip()
{
    const QPointF origin(375000000, 557000000);
    const QPointF geo(375123456, 556987654);
    const QPointF planar = GeoCalcTools::FromGeoToPlanar(geo, origin);
    // The point lies 123456 units east and 12346 units south of the origin, hence the signs. Only
    // y is compared with a plain scaling; the length of a unit of longitude depends on the
    // latitude.
    QVERIFY(planar.x() > 0 && planar.y() < 0);
    QCOMPARE(planar.y(), (556987654.0 - 557000000.0) * GeoCalcTools::kMetresPerUnit);
    const QPointF back = GeoCalcTools::FromPlanarToGeoM(planar, origin);
    QVERIFY(std::fabs(back.x() - geo.x()) < 1e-3);
    QVERIFY(std::fabs(back.y() - geo.y()) < 1e-3);
}

void TestGeoCalcTools::slope_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<double>("expected");
    QTest::newRow("east") << QPoint(100, 0) << 0.0;
    QTest::newRow("north") << QPoint(0, 100) << M_PI / 2;
    QTest::newRow("west") << QPoint(-100, 0) << M_PI;
    // Angles run counter-clockwise from east and stay positive, so south is 3/2 pi and not -1/2
    // pi.
    QTest::newRow("south") << QPoint(0, -100) << 3 * M_PI / 2;
    QTest::newRow("extreme x") << QPoint(-2147483647, 0) << M_PI;
}

void TestGeoCalcTools::slope()
{
    QFETCH(QPoint, p);
    QFETCH(double, expected);
    QVERIFY(std::fabs(GeoCalcTools::slope(p, QPoint(0, 0)) - expected) < 1e-9);
}

void TestGeoCalcTools::square_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<bool>("inside");
    // The edge rows pin a half-open square: x from 0 up to but not including 10, y above 0 up to
    // and including 10. A point on an edge shared by two such squares therefore belongs to just
    // one of them.
    QTest::newRow("centre") << QPoint(5, 5) << true;
    QTest::newRow("east of it") << QPoint(15, 5) << false;
    QTest::newRow("western edge") << QPoint(0, 5) << true;
    QTest::newRow("eastern edge") << QPoint(10, 5) << false;
    QTest::newRow("southern edge") << QPoint(5, 0) << false;
    QTest::newRow("northern edge") << QPoint(5, 10) << true;
    QTest::newRow("south-west corner") << QPoint(0, 0) << false;
    QTest::newRow("south-east corner") << QPoint(10, 0) << false;
    QTest::newRow("north-east corner") << QPoint(10, 10) << false;
    QTest::newRow("north-west corner") << QPoint(0, 10) << true;
}

void TestGeoCalcTools::square()
{
    QFETCH(QPoint, p);
    const QList<QPoint> ring{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    QTEST(GraphObData::isPointInPolygon(p.x(), p.y(), &ring), "inside");
    // A ring that repeats its first point answers alike.
    const QList<QPoint> closed = ring + QList<QPoint>{{0, 0}};
    QTEST(GraphObData::isPointInPolygon(p.x(), p.y(), &closed), "inside");
    // The same answer is expected through the record, which picks the polygon test by its type.
    QTEST(object(GraphObData::Polygone, ring).isPointIn(p.x(), p.y()), "inside");
}

void TestGeoCalcTools::polygons_data()
{
    QTest::addColumn<QList<QPoint>>("ring");
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<bool>("inside");
    // An L shape whose missing quarter is the square from (10, 10) to (20, 20).
    const QList<QPoint> ell{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
    QTest::newRow("no points") << QList<QPoint>{} << QPoint(0, 0) << false;
    QTest::newRow("one point, on it") << QList<QPoint>{{3, 3}} << QPoint(3, 3) << false;
    QTest::newRow("two points, between") << QList<QPoint>{{0, 0}, {10, 10}} << QPoint(5, 5) << false;
    QTest::newRow("concave, lower arm") << ell << QPoint(15, 5) << true;
    QTest::newRow("concave, upper arm") << ell << QPoint(5, 15) << true;
    QTest::newRow("concave, the notch") << ell << QPoint(15, 15) << false;
    // The ray from (5, 10) runs along a horizontal edge and through two corners. With the lower
    // end of an edge left out and the upper end counted, only the edge at x = 20 is crossed, so
    // the count is odd.
    QTest::newRow("concave, the inner corner's row") << ell << QPoint(5, 10) << true;
    QTest::newRow("concave, below") << ell << QPoint(5, -1) << false;
}

void TestGeoCalcTools::polygons()
{
    QFETCH(QList<QPoint>, ring);
    QFETCH(QPoint, p);
    QTEST(object(GraphObData::Polygone, ring).isPointIn(p.x(), p.y()), "inside");
}

void TestGeoCalcTools::circle_data()
{
    QTest::addColumn<QVariant>("diameter");
    QTest::addColumn<int>("north");
    QTest::addColumn<bool>("inside");
    // 2245 units north = 24.991 m, 2246 units = 25.002 m.
    QTest::newRow("default 50 m, 24.99 m out") << QVariant() << 2245 << true;
    QTest::newRow("default 50 m, 25.002 m out") << QVariant() << 2246 << false;
    QTest::newRow("centre") << QVariant() << 0 << true;
    // The diameter is given once as an int and once as a double; both must be understood.
    QTest::newRow("100 m, 49 m out") << QVariant(100) << metres(49) << true;
    QTest::newRow("100 m, 51 m out") << QVariant(100.0) << metres(51) << false;
}

void TestGeoCalcTools::circle()
{
    QFETCH(QVariant, diameter);
    QFETCH(int, north);
    // The offset goes north only, so the shorter unit of longitude at this latitude plays no part.
    const QPoint centre(375000000, 557000000);
    GraphObData c = object(GraphObData::Circle, {centre});
    if (diameter.isValid())
        c.props.insert(QStringLiteral("Diameter"), diameter);
    QTEST(c.isPointIn(centre.x(), centre.y() + north), "inside");
    // A circle without a centre point holds nothing, not even the place where the other one had
    // its centre.
    GraphObData empty = object(GraphObData::Circle, {});
    QVERIFY(!empty.isPointIn(centre.x(), centre.y()));
}

void TestGeoCalcTools::circleAtExactRadiusIsOutside()
{
    const QPoint centre(0, 0);
    const QPoint p(0, 2245);
    GraphObData c = object(GraphObData::Circle, {centre});
    // Doubling a double and halving it again is exact, so the radius equals the distance to the
    // last bit and the test meets the boundary itself. The extra 0.001 m of diameter then moves
    // the radius out by half a millimetre.
    const double d = GeoCalcTools::Distance(centre, p);
    c.props.insert(QStringLiteral("Diameter"), d * 2);
    QVERIFY(!c.isPointIn(p.x(), p.y()));
    c.props.insert(QStringLiteral("Diameter"), d * 2 + 0.001);
    QVERIFY(c.isPointIn(p.x(), p.y()));
}

void TestGeoCalcTools::line_data()
{
    QTest::addColumn<QList<QPoint>>("line");
    QTest::addColumn<int>("width");
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<bool>("inside");
    const QList<QPoint> straight{{0, 0}, {100000, 0}};
    // Width 0 means that no property is set. The default shows in the rows: 2156 units are 24 m
    // and inside, 2336 units are 26 m and outside, so the corridor reaches 25 m to each side.
    QTest::newRow("24 m beside the middle") << straight << 0 << QPoint(50000, 2156) << true;
    QTest::newRow("26 m beside the middle") << straight << 0 << QPoint(50000, 2336) << false;
    QTest::newRow("24 m on the other side") << straight << 0 << QPoint(50000, -2156) << true;
    QTest::newRow("width 100, 49 m beside") << straight << 100 << QPoint(50000, metres(49)) << true;
    QTest::newRow("width 100, 51 m beside") << straight << 100 << QPoint(50000, metres(51)) << false;
    // The corridor ends flush with the last point: 10 m past it is outside, although that is less
    // than the half-width.
    QTest::newRow("beyond the end, square cap") << straight << 0 << QPoint(100000 + metres(10), 0) << false;
    QTest::newRow("one point") << QList<QPoint>{{0, 0}} << 0 << QPoint(0, 0) << false;
    // A right-angle turn at (100000, 0) towards the north.
    const QList<QPoint> turn{{0, 0}, {100000, 0}, {100000, 100000}};
    QTest::newRow("turn: outer side of the node, 20 m diagonal")
        << turn << 0 << QPoint(100000 + metres(14), -metres(14)) << true;
    // 24 m out on both axes is within the 25 m of each side when extended, but 33.9 m from the
    // node. The outer corner is cut, so the point is outside.
    QTest::newRow("turn: outer miter corner, 35 m diagonal")
        << turn << 0 << QPoint(100000 + metres(24), -metres(24)) << false;
    QTest::newRow("turn: inner corner") << turn << 0 << QPoint(100000 - metres(20), metres(20)) << true;
    QTest::newRow("turn: beside the second segment") << turn << 0 << QPoint(100000 + metres(24), 50000) << true;
    // The line doubles back: nearly the same way back, 2 m apart at the far end.
    const QList<QPoint> back{{0, 0}, {100000, 0}, {0, metres(2)}};
    QTest::newRow("doubling back: between the arms") << back << 0 << QPoint(50000, metres(1)) << true;
    QTest::newRow("doubling back: just past the node") << back << 0 << QPoint(100000 + metres(20), 0) << true;
    // The arms meet at about 0.0018 radian, so an uncut miter would run some 28 km past the node.
    QTest::newRow("doubling back: no far miter") << back << 0 << QPoint(100000 + metres(100), 0) << false;
    QTest::newRow("doubling back: beside the arms") << back << 0 << QPoint(50000, -metres(24)) << true;
    // Across the antimeridian: 179.9999 to -179.9999 on the equator.
    const QList<QPoint> dateLine{{1799999000, 0}, {-1799999000, 0}};
    // The two ends are only 2000 units apart, about 22 m, if the longitude wraps. Taken on raw
    // coordinates the segment would circle the globe and pass through (0, 0), which the last row
    // rules out.
    QTest::newRow("across 180: beside, east half") << dateLine << 0 << QPoint(1799999900, metres(20)) << true;
    QTest::newRow("across 180: beside, west half") << dateLine << 0 << QPoint(-1799999900, -metres(20)) << true;
    QTest::newRow("across 180: too far") << dateLine << 0 << QPoint(1799999900, metres(30)) << false;
    QTest::newRow("across 180: the far side of the globe") << dateLine << 0 << QPoint(0, 0) << false;
}

void TestGeoCalcTools::line()
{
    QFETCH(QList<QPoint>, line);
    QFETCH(int, width);
    QFETCH(QPoint, p);
    GraphObData l = object(GraphObData::Line, line);
    if (width > 0)
        l.props.insert(QStringLiteral("Width"), width);
    QTEST(l.isPointIn(p.x(), p.y()), "inside");
}

void TestGeoCalcTools::twoPointRing()
{
    QList<QPoint> ring;
    // The return value is 1 for a ring and 0 for none. Two points give four corners and the
    // closing point.
    QCOMPARE(GeoCalcTools::LineAsPolygon(&ring, {QPoint(0, 0), QPoint(100000, 0)}, 50), 1);
    QCOMPARE(ring.size(), 5);
    QCOMPARE(ring.first(), ring.last());
    // Right-hand side first: going east, the right side is south.
    QCOMPARE(ring[0], QPoint(0, -2246));
    QCOMPARE(ring[1], QPoint(100000, -2246));
    QCOMPARE(ring[2], QPoint(100000, 2246));
    QCOMPARE(ring[3], QPoint(0, 2246));
    QCOMPARE(GeoCalcTools::LineAsPolygon(nullptr, {QPoint(0, 0), QPoint(1, 0)}, 50), 0);
    QList<QPoint> none;
    QCOMPARE(GeoCalcTools::LineAsPolygon(&none, {QPoint(0, 0)}, 50), 0);
    QVERIFY(none.isEmpty());
}

void TestGeoCalcTools::repeatedPointsGiveNoNaN()
{
    const QList<QPoint> line{{0, 0}, {0, 0}, {100000, 0}, {100000, 0}, {100000, 100000}};
    QList<QPoint> ring;
    QCOMPARE(GeoCalcTools::LineAsPolygon(&ring, line, 50), 1);
    // A segment of no length has no direction, and dividing by its length would give NaN. The
    // bound catches whatever integer such a corner would turn into.
    for (const QPoint& p : ring)
        QVERIFY(std::abs(p.x()) <= 200000 && std::abs(p.y()) <= 200000);
    GraphObData l = object(GraphObData::Line, line);
    QVERIFY(l.isPointIn(50000, 100));
    QVERIFY(l.isPointIn(100000 - 100, 50000));
    QList<QPoint> single;
    // Two equal points amount to one, which makes no corridor.
    QCOMPARE(GeoCalcTools::LineAsPolygon(&single, {QPoint(5, 5), QPoint(5, 5)}, 50), 0);
    QVERIFY(!object(GraphObData::Line, {QPoint(5, 5), QPoint(5, 5)}).isPointIn(5, 5));
}

void TestGeoCalcTools::farJoinsAreBevelled()
{
    // A sharp turn: the outer miter would lie far past the node.
    const QList<QPoint> line{{0, 0}, {100000, 0}, {0, 10000}};
    QList<QPoint> ring;
    QCOMPARE(GeoCalcTools::LineAsPolygon(&ring, line, 50), 1);
    // A ring point may lie east of the node only within 51 m of it, twice the half-width and a
    // metre to spare.
    for (const QPoint& p : ring)
        QVERIFY2(GeoCalcTools::Distance(p, QPoint(100000, 0)) < 2 * 25 + 1 || p.x() < 100000,
                 qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    // A gentle turn keeps its miter node.
    const QList<QPoint> gentle{{0, 0}, {100000, 0}, {200000, 10000}};
    QList<QPoint> ring2;
    GeoCalcTools::LineAsPolygon(&ring2, gentle, 50);
    // Three points with one corner on each side make six, plus the closing point; a cut join would
    // add another.
    QCOMPARE(ring2.size(), 7);
    QCOMPARE(ring2.first(), ring2.last());
}

void TestGeoCalcTools::corridorRingHoldsTheLine()
{
    const QList<QPoint> line{{0, 0}, {100000, 0}, {100000, 100000}, {200000, 100000}};
    QList<QPoint> ring;
    QCOMPARE(GeoCalcTools::LineAsPolygon(&ring, line, 50), 1);
    QCOMPARE(ring.first(), ring.last());
    // The three points lie 10 units, about 11 cm, off each segment in turn. The last check is some
    // 557 m from the line, in the bend that the ring must leave out.
    QVERIFY(GraphObData::isPointInPolygon(50000, 10, &ring));
    QVERIFY(GraphObData::isPointInPolygon(100010, 50000, &ring));
    QVERIFY(GraphObData::isPointInPolygon(150000, 100010, &ring));
    QVERIFY(!GraphObData::isPointInPolygon(50000, 50000, &ring));
}

void TestGeoCalcTools::otherTypesHoldNothing()
{
    // The same ring holds (5, 5) as a Polygone, so the type alone decides here.
    const QList<QPoint> ring{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (auto type : {GraphObData::Abstract, GraphObData::IconText, GraphObData::Cone})
        QVERIFY(!object(type, ring).isPointIn(5, 5));
}

QTEST_GUILESS_MAIN(TestGeoCalcTools)
#include "tst_geocalctools.moc"
