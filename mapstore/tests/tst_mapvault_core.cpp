// The map store core without a database: planar geometry on the sphere against hand-computed
// values, graphic objects (containment, meeting, distance, colours, stream form), their lists,
// pages and page lists, and the log under concurrent writers.

#include "mapstore/mapdb.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The caller owns the object. xy holds x, y pairs, so setPoints gets half its size as the point
// count; an empty vector makes an object with no points but still one part, which several tests
// use as their edge case.
MGraphObject* obj(qint64 id, int type, const QVector<int>& xy, quint16 layer = 1, int map = 1)
{
    auto* o = new MGraphObject;
    o->Graph_Id = id;
    o->type = quint8(type);
    o->layer = layer;
    o->map = map;
    o->scale = 1;
    o->setPoints(xy.constData(), xy.size() / 2);
    o->parts = 1;
    return o;
}

// A square ring with a square hole, as two parts.
MGraphObject* squareWithHole(qint64 id)
{
    // Eight points in one run: the first four are the outer ring, the last four the hole. Nothing
    // in the points marks the border between them; only the part sizes below do.
    MGraphObject* o = obj(id, 2, {0, 0, 100, 0, 100, 100, 0, 100, 40, 40, 60, 40, 60, 60, 40, 60});
    mapcodec::PropSections s;
    s.hasParts = true;
    // Part sizes count points, not coordinates, and must add up to the object's eight points.
    s.parts = {4, 4};
    // buildProps also sets the matching bits in the object's flags, so the flags and the bytes
    // given to setProps must come from the same call.
    const QByteArray b = mapcodec::buildProps(s, &o->flags);
    o->setProps(b.constData(), b.size());
    // obj() has set this to 1, so it has to be raised to match the two entries in s.parts.
    o->parts = 2;
    return o;
}

} // namespace

// QtTest runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name. The tests share no members, but some touch globals (Layers,
// the log path, the object counters), so these are put back or compared with their value at the
// start.
class TestMapvaultCore : public QObject
{
    Q_OBJECT

private slots:
    void distance_data();
    void distance();
    void calculateScale();
    void angle_data();
    void angle();
    void sections_data();
    void sections();
    void planar();
    void pointBelongs_data();
    void pointBelongs();
    void intersects_data();
    void intersects();
    void distanceToPoint();
    void closest();
    void excludeTop();
    void listCleaning();
    void colours();
    void streamForm();
    void pageRoundTrip();
    void fillListFilters();
    void makeArraysEdges();
    void spread();
    void pageLists();
    void lineAsPolygon();
    void logEntriesWhole();
    void counters();
    void postgresTypes_data();
    void postgresTypes();
};

void TestMapvaultCore::distance_data()
{
    QTest::addColumn<QVector<int>>("pts");
    QTest::addColumn<double>("metres");
    // Points are x (longitude), y (latitude) in 1e-7 degree, so 10000000 is one degree. The
    // expected values fit a sphere of radius 6378140 m: 6378140 * pi / 180 = 111319.543.
    QTest::newRow("one degree of latitude") << QVector<int>{0, 0, 0, 10000000} << 111319.543;
    // Opposite points of the sphere, where rounding can push the argument of an inverse sine or
    // cosine just past 1 and give NaN.
    QTest::newRow("half the equator") << QVector<int>{0, 0, 1800000000, 0} << 20037517.77;
    QTest::newRow("same point") << QVector<int>{375000000, 557000000, 375000000, 557000000} << 0.0;
    // North 0.01 degree is 1113.2 m; east it shrinks by cos 55.7 to about 627 m; together
    // sqrt(1113.2^2 + 627^2) is about 1277.7 m.
    QTest::newRow("Moscow, 0.01 degree both ways")
        << QVector<int>{375000000, 557000000, 375100000, 557100000} << 1277.743;
}

void TestMapvaultCore::distance()
{
    QFETCH(QVector<int>, pts);
    QFETCH(double, metres);
    const double d = Distance(pts[0], pts[1], pts[2], pts[3]);
    // A NaN would also fail the comparison below; testing it first tells that case apart from a
    // merely wrong distance.
    QVERIFY(!std::isnan(d));
    QVERIFY2(std::fabs(d - metres) < 0.05, qPrintable(QString::number(d, 'f', 3)));
}

void TestMapvaultCore::calculateScale()
{
    // One degree is 111319.543 m; a quarter of that is 27829.89, and the fraction is dropped.
    QCOMPARE(CalculateScale(0, 0, 0, 10000000), 27829);
    // A box of no size gives 1 rather than 0, while an empty list gives -1, so a caller can tell
    // the two apart.
    QCOMPARE(CalculateScale(5, 5, 5, 5), 1);
    QCOMPARE(CalculateScale(QList<QPoint>{}), -1);
    QCOMPARE(CalculateScale(QList<QPoint>{{0, 10000000}, {0, 0}, {0, 5}}), 27829);
}

void TestMapvaultCore::angle_data()
{
    QTest::addColumn<QVector<double>>("v");
    QTest::addColumn<double>("angle");
    // Eight numbers are two vectors, each as start x, y and end x, y. Only direction counts: (5,5)
    // to (7,5) is longer and elsewhere than (0,0) to (1,0), yet the angle is 0.
    QTest::newRow("same direction") << QVector<double>{0, 0, 1, 0, 5, 5, 7, 5} << 0.0;
    QTest::newRow("quarter left") << QVector<double>{0, 0, 1, 0, 0, 0, 0, 1} << kPi / 2;
    QTest::newRow("opposite") << QVector<double>{0, 0, 1, 0, 0, 0, -3, 0} << kPi;
    // The angle runs anticlockwise from the first vector to the second, so a quarter turn right is
    // three quarters of a circle, not a negative value.
    QTest::newRow("quarter right") << QVector<double>{0, 0, 1, 0, 0, 0, 0, -1} << 3 * kPi / 2;
    QTest::newRow("eighth left") << QVector<double>{0, 0, 1, 0, 0, 0, 1, 1} << kPi / 4;
    QTest::newRow("eighth right") << QVector<double>{0, 0, 1, 0, 0, 0, 1, -1} << 7 * kPi / 4;
    // A vector without length has no direction; the answer is fixed at 0 instead of NaN.
    QTest::newRow("zero vector") << QVector<double>{1, 1, 1, 1, 0, 0, 0, 1} << 0.0;
}

void TestMapvaultCore::angle()
{
    QFETCH(QVector<double>, v);
    QFETCH(double, angle);
    const double a = get_angle_on_plane(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    // The range is half open: a full turn has to come back as 0, never as 2 * pi.
    QVERIFY(a >= 0 && a < 2 * kPi);
    QVERIFY2(std::fabs(a - angle) < 1e-12, qPrintable(QString::number(a)));
}

void TestMapvaultCore::sections_data()
{
    QTest::addColumn<QVector<double>>("s");
    // The common part is itself a section, x1, y1, x2, y2. A single shared point is a section
    // whose two ends are equal, as in the first row: 5, 5, 5, 5.
    QTest::addColumn<QVector<double>>("common"); // empty: none
    QTest::newRow("crossing") << QVector<double>{0, 0, 10, 10, 0, 10, 10, 0} << QVector<double>{5, 5, 5, 5};
    QTest::newRow("touching at an end") << QVector<double>{0, 0, 10, 0, 10, 0, 10, 5} << QVector<double>{10, 0, 10, 0};
    QTest::newRow("apart") << QVector<double>{0, 0, 10, 0, 0, 1, 10, 9} << QVector<double>{};
    QTest::newRow("parallel") << QVector<double>{0, 0, 10, 0, 0, 1, 10, 1} << QVector<double>{};
    // The second section runs backwards from 5 to 2, yet the overlap of 0..3 with 2..5 is given in
    // rising order, 2 to 3.
    QTest::newRow("collinear overlap") << QVector<double>{0, 0, 3, 0, 5, 0, 2, 0} << QVector<double>{2, 0, 3, 0};
    QTest::newRow("collinear apart") << QVector<double>{0, 0, 3, 0, 4, 0, 6, 0} << QVector<double>{};
    // The lines y = x and y = 10 - x cross at (5,5), but the first section ends at (1,1), so there
    // is no common point.
    QTest::newRow("would cross further on") << QVector<double>{0, 0, 1, 1, 0, 10, 10, 0} << QVector<double>{};
}

void TestMapvaultCore::sections()
{
    QFETCH(QVector<double>, s);
    QFETCH(QVector<double>, common);
    // The result is a new object owned by the caller, or null when the sections share nothing.
    QScopedPointer<M2DSector> c(get_sections_intersection({s[0], s[1], s[2], s[3]}, {s[4], s[5], s[6], s[7]}));
    QCOMPARE(c.isNull(), common.isEmpty());
    if (c) {
        QCOMPARE(c->x1, common[0]);
        QCOMPARE(c->y1, common[1]);
        QCOMPARE(c->x2, common[2]);
        QCOMPARE(c->y2, common[3]);
    }
    // The whole-number test has to agree with the one in doubles on the same rows. The rows hold
    // whole numbers only, so the casts to qint64 lose nothing.
    QCOMPARE(segments_meet(qint64(s[0]), qint64(s[1]), qint64(s[2]), qint64(s[3]), qint64(s[4]), qint64(s[5]),
                           qint64(s[6]), qint64(s[7])),
             !common.isEmpty());
}

void TestMapvaultCore::planar()
{
    int x, y;
    // Planar values are centimetres: a degree is 11131954 cm, so 11131949 falls 5 units short of
    // 10000000. Longitude comes out the same as latitude because the cosine is taken at the
    // origin's latitude, here the equator, not at the resulting point.
    FromPlanarToGeo(11131949, 11131949, &x, &y, 0, 0);
    QCOMPARE(x, 9999995);
    QCOMPARE(y, 9999995);
    // 1 km is 89831 units of latitude, so going south gives 557000000 - 89831 = 556910169.
    // Eastwards the same length is divided by cos 55.7 = 0.5635, which gives 159409.
    FromPlanarToGeo(100000, -100000, &x, &y, 375000000, 557000000);
    QCOMPARE(x, 375159409);
    QCOMPARE(y, 556910169);
    FromPlanarToGeo(0, 0, &x, &y, 12, 34);
    QCOMPARE(x, 12);
    QCOMPARE(y, 34);
    // Beyond the pole stays at the pole.
    FromPlanarToGeo(0, 200000000, &x, &y, 0, 899000000);
    // 2000 km is about 18 degrees, which from 89.9 would end near 107.9 without the clamp.
    QCOMPARE(y, 900000000);
    // And back, within a unit.
    int e, n;
    FromGeoToPlanar(375159409, 557000000, &e, &n, 375000000, 557000000);
    QVERIFY2(std::abs(e - 100000) < 20, qPrintable(QString::number(e)));
    QCOMPARE(n, 0);
    QScopedPointer<MGraphObject> o(obj(1, 1, {0, 0, 0, 10000000}));
    // The member form rewrites the object's own points in place and returns 1, or 0 when there are
    // no points. points[3] is the y of the second point, now in centimetres.
    QCOMPARE(o->FromGeoToPlanar(0, 0), 1);
    QCOMPARE(o->points[3], 11131954);
    QScopedPointer<MGraphObject> empty(new MGraphObject);
    QCOMPARE(empty->FromGeoToPlanar(0, 0), 0);
}

void TestMapvaultCore::pointBelongs_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("in");
    // shape 0: square 0..10; 1: square 0..100 with hole 40..60; 2: two-point line; 3: one point
    QTest::newRow("inside") << 0 << 5 << 5 << true;
    QTest::newRow("vertex") << 0 << 10 << 10 << true;
    QTest::newRow("outside") << 0 << 11 << 5 << false;
    QTest::newRow("below") << 0 << 5 << -1 << false;
    QTest::newRow("in the ring") << 1 << 20 << 20 << true;
    QTest::newRow("in the hole") << 1 << 50 << 50 << false;
    // Corners count as belonging, those of a hole too, although the hole's inside does not.
    QTest::newRow("hole vertex") << 1 << 40 << 40 << true;
    QTest::newRow("line: its point") << 2 << 10 << 10 << true;
    // (5,5) lies on the line from (0,0) to (10,10), but a line owns only its stored points, not
    // the stretch between them.
    QTest::newRow("line: between") << 2 << 5 << 5 << false;
    QTest::newRow("point: itself") << 3 << 7 << 7 << true;
    QTest::newRow("point: beside") << 3 << 7 << 8 << false;
}

void TestMapvaultCore::pointBelongs()
{
    QFETCH(int, shape);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, in);
    QScopedPointer<MGraphObject> o(shape == 0   ? obj(1, 2, {0, 0, 10, 0, 10, 10, 0, 10})
                                   : shape == 1 ? squareWithHole(1)
                                   : shape == 2 ? obj(1, 1, {0, 0, 10, 10})
                                                : obj(1, 3, {7, 7}));
    QCOMPARE(o->PointBelongs(x, y), in);
}

void TestMapvaultCore::intersects_data()
{
    QTest::addColumn<int>("typeA");
    QTest::addColumn<QVector<int>>("a");
    QTest::addColumn<int>("typeB");
    QTest::addColumn<QVector<int>>("b");
    QTest::addColumn<bool>("meet");
    const QVector<int> sq{0, 0, 10, 0, 10, 10, 0, 10};
    QTest::newRow("overlapping areas") << 2 << sq << 2 << QVector<int>{5, 5, 15, 5, 15, 15, 5, 15} << true;
    // No edges cross here, so the answer can come only from testing whether one shape's points lie
    // inside the other.
    QTest::newRow("area inside area") << 2 << sq << 2 << QVector<int>{2, 2, 3, 2, 3, 3} << true;
    QTest::newRow("boxes apart") << 2 << sq << 2 << QVector<int>{20, 20, 30, 20, 30, 30} << false;
    // Types 1 and 4 both behave as lines here, and either may stand on either side of the call.
    QTest::newRow("crossing lines") << 1 << QVector<int>{0, 0, 10, 10} << 4 << QVector<int>{0, 10, 10, 0} << true;
    QTest::newRow("lines side by side") << 4 << QVector<int>{0, 0, 10, 0} << 1 << QVector<int>{0, 1, 10, 1} << false;
    // Both ends lie outside the square, so a test of the line's points alone would miss this; the
    // edges have to be compared.
    QTest::newRow("line through an area") << 1 << QVector<int>{-5, 5, 15, 5} << 2 << sq << true;
    // The point (5,5) is well inside the square, yet type 3 is left out of meeting altogether.
    QTest::newRow("point type never meets") << 3 << QVector<int>{5, 5} << 2 << sq << false;
    QTest::newRow("no points") << 2 << QVector<int>{} << 2 << sq << false;
}

void TestMapvaultCore::intersects()
{
    QFETCH(int, typeA);
    QFETCH(QVector<int>, a);
    QFETCH(int, typeB);
    QFETCH(QVector<int>, b);
    QFETCH(bool, meet);
    QScopedPointer<MGraphObject> oa(obj(1, typeA, a)), ob(obj(2, typeB, b));
    QCOMPARE(oa->intersects(ob.data()), meet);
}

void TestMapvaultCore::distanceToPoint()
{
    QScopedPointer<MGraphObject> line(obj(1, 1, {0, 0, 0, 10000000}));
    // 0.1 degree east of the line's middle, at latitude 0.5: 11131.95 * cos 0.5 = 11131.53 m.
    QVERIFY(std::fabs(line->DistanceToPoint(1000000, 5000000) - 11131.53) < 1.0);
    // 0.2 degree past the line's end: the distance is to the end point, not to the line carried
    // on.
    QVERIFY(std::fabs(line->DistanceToPoint(0, 12000000) - 22263.9) < 2.0);
    QScopedPointer<MGraphObject> area(obj(2, 2, {0, 0, 100, 0, 100, 100, 0, 100}));
    QCOMPARE(area->DistanceToPoint(50, 50), 0.0);
    QVERIFY(area->DistanceToPoint(150, 50) > 0);
    QScopedPointer<MGraphObject> point(obj(3, 3, {0, 0}));
    QVERIFY(std::fabs(point->DistanceToPoint(0, 10000000) - 111319.543) < 0.05);
}

void TestMapvaultCore::closest()
{
    MGraphObjects list;
    // An empty list gives null, and the pointer for the distance may be null as well.
    QVERIFY(!list.GetClosest(0, 0, nullptr));
    list.append(obj(1, 1, {1000, 0, 1000, 100}));
    list.append(obj(2, 1, {-1000, 0, -1000, 100})); // as near as the first
    list.append(obj(3, 1, {500, 0, 500, 100}));
    double d = -1;
    QCOMPARE(list.GetClosest(0, 50, &d)->Graph_Id, qint64(3));
    QVERIFY(d > 0);
    // The area contains (0,50), so its distance is exactly 0 and beats object 3, which was nearest
    // until now.
    list.append(obj(4, 2, {-10, -10, 10, -10, 10, 110, -10, 110}));
    QCOMPARE(list.GetClosest(0, 50, &d)->Graph_Id, qint64(4));
    QCOMPARE(d, 0.0);
    MGraphObjects tie;
    tie.append(obj(1, 1, {1000, 0, 1000, 100}));
    tie.append(obj(2, 1, {-1000, 0, -1000, 100}));
    // At equal distance the object added first wins. The search leaves the list as it was, so both
    // objects are still there afterwards.
    QCOMPARE(tie.GetClosest(0, 50, &d)->Graph_Id, qint64(1));
    QCOMPARE(tie.count(), 2);
}

void TestMapvaultCore::excludeTop()
{
    MGraphObjects list;
    list.append(obj(1, 1, {0, 0}, 10));
    list.append(obj(2, 1, {0, 0}, 30));
    list.append(obj(3, 1, {0, 0}, 20));
    list.append(obj(4, 1, {0, 0}, 30));
    QVERIFY(!list.ExcludeTopObjects()); // no catalogue
    // ExcludeTopObjects reads the global catalogue, so it is replaced for this test and put back
    // at the end.
    MLayers* saved = Layers;
    Layers = new MLayers;
    // Position in the catalogue decides which layer is on top, not the layer number. Layer 40 is
    // last but has no object in the list, so it is passed over.
    for (int n : {10, 30, 20, 40}) {
        auto* l = new MLayer;
        l->number = quint16(n);
        Layers->append(l);
    }
    // Layer 20 comes after 30 in the catalogue: it is the top one present.
    QScopedPointer<MGraphObjects> top(list.ExcludeTopObjects());
    QVERIFY(top);
    QCOMPARE(top->count(), 1);
    QCOMPARE(top->list->at(0)->Graph_Id, qint64(3));
    // The top objects are moved, not copied: the list drops from four to three and the returned
    // list holds the other one.
    QCOMPARE(list.count(), 3);
    delete Layers;
    Layers = saved;
}

void TestMapvaultCore::listCleaning()
{
    MGraphObjects list;
    list.append(obj(1, 1, {0, 0}));
    list.append(obj(2, 1, {}));
    list.append(obj(1, 1, {5, 5}));
    list.append(obj(3, 1, {1, 1}));
    list.list->at(3)->tag = -1;
    QVERIFY(list.delete_same_id());
    QCOMPARE(list.count(), 3);
    // Of two objects with the same id the earlier one stays: its first x is 0, that of the removed
    // one was 5.
    QCOMPARE(list.list->at(0)->points[0], 0);
    // The return value tells whether anything was removed, so a second pass over the same list
    // gives false.
    QVERIFY(!list.delete_same_id());
    list.delete_if_no_points();
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.delete_by_tag(-1), 1);
    QCOMPARE(list.find_go_by_id(1)->Graph_Id, qint64(1));
    QVERIFY(!list.find_go_by_id(3));
    QMap<int, bool> vis{{1, false}};
    list.filter_visible(vis);
    QCOMPARE(list.count(), 0);
}

void TestMapvaultCore::colours()
{
    QScopedPointer<MGraphObject> o(obj(1, 2, {0, 0, 1, 1, 2, 0}));
    mapcodec::PropSections s;
    s.hasText = true;
    // One byte per letter in Windows-1251; get_text turns it into the Cyrillic word expected at
    // the end.
    s.text = "\xc4\xee\xec";
    const QByteArray b = mapcodec::buildProps(s, &o->flags);
    o->setProps(b.constData(), b.size());
    QVERIFY(!o->there_is_brush_color());
    QCOMPARE(o->read_brush_preset_color_index(), -1);
    // Text is already among the properties, so setting colours has to work around it without
    // damaging it; the last check reads the text back.
    o->set_brush_color(0x44332211);
    o->set_pen_preset_color_index(300);
    QVERIFY(o->there_is_brush_color());
    // A preset index is not a colour of its own: after setting the pen's index, the pen still
    // reports no colour.
    QVERIFY(!o->there_is_pen_color());
    QColor c;
    QCOMPARE(o->read_brush_color(&c), 0x44332211);
    // The bytes from high to low are red, green, blue, alpha, unlike QRgb, which has alpha on top.
    QCOMPARE(c, QColor(0x44, 0x33, 0x22, 0x11));
    // The index is kept in one byte, so 300 wraps to 44.
    QCOMPARE(o->read_pen_preset_color_index(), 300 & 0xFF);
    QCOMPARE(int(o->flags), 0x14);
    QString text;
    QVERIFY(o->get_text(&text));
    QCOMPARE(text, QString::fromUtf8("Дом"));
}

void TestMapvaultCore::streamForm()
{
    QScopedPointer<MGraphObject> o(squareWithHole(77));
    o->map = -3;
    o->changeTime = 1700000000;
    o->user = 5;
    QByteArray bytes;
    {
        QDataStream s(&bytes, QIODevice::WriteOnly);
        s << o.data();
    }
    // QDataStream writes big-endian by default: the map as 32 bits (-3 is fffffffd), then Graph_Id
    // as 64 bits (77 is 4d). This pins the byte layout, so reordering the fields fails here.
    QCOMPARE(bytes.left(12).toHex(), QByteArray("fffffffd000000000000004d"));
    QScopedPointer<MGraphObject> back(new MGraphObject);
    back->user = 9;
    QDataStream r(bytes);
    r >> back.data();
    QCOMPARE(r.status(), QDataStream::Ok);
    QCOMPARE(back->Graph_Id, qint64(77));
    QCOMPARE(back->pointCount, o->pointCount);
    QCOMPARE(back->parts, quint16(2));
    // The user is not part of the stream: the reader keeps its own 9 and does not get the writer's
    // 5.
    QCOMPARE(back->user, qint64(9));
    // The hole still counts as outside, so the part sizes came through along with the points.
    QVERIFY(!back->PointBelongs(50, 50));
    // Cut short: the object stays as it was.
    QScopedPointer<MGraphObject> cut(new MGraphObject);
    QDataStream rc(bytes.left(bytes.size() - 3));
    rc >> cut.data();
    QVERIFY(rc.status() != QDataStream::Ok);
    // A failed read must not leave a half-filled object; the stream's status reports the failure.
    QCOMPARE(cut->pointCount, quint16(0));
}

void TestMapvaultCore::pageRoundTrip()
{
    MGraphPage page(make_page_id(2, 3, 10, 20));
    page.objects = new MGraphObjects;
    page.objects->append(squareWithHole(1));
    // -8388608 and 8388607 are the ends of a signed 24-bit range, so a lost sign or high byte in
    // the stored map number would show.
    MGraphObject* coloured = obj(2, 1, {1, 2, 3, 4}, 7, -8388608);
    coloured->set_pen_color(0x01020304);
    page.objects->append(coloured);
    page.objects->append(obj(3, 3, {}, 9, 8388607));
    QVERIFY(page.make_arrays());
    const QByteArray cat = page.cat, pnt = page.pnt;
    // FillList rebuilds the object list from the two buffers, so the pointers checked below are
    // fetched only after it.
    QVERIFY(page.FillList(nullptr, nullptr));
    QCOMPARE(page.objectCount(), 3);
    MGraphObject* a = page.objects->list->at(0);
    // obj() had set scale 1; the 2 comes from the first argument of the page id.
    QCOMPARE(int(a->scale), 2);
    QCOMPARE(a->parts, quint16(2));
    QVERIFY(!a->PointBelongs(50, 50));
    MGraphObject* b = page.objects->list->at(1);
    QCOMPARE(b->map, -8388608);
    QCOMPARE(b->read_pen_color(), 0x01020304);
    QCOMPARE(page.objects->list->at(2)->map, 8388607);
    // Packing the unpacked objects again has to give the same bytes, so nothing is lost or
    // reordered on the way.
    QVERIFY(page.make_arrays());
    QCOMPARE(page.cat, cat);
    QCOMPARE(page.pnt, pnt);
}

void TestMapvaultCore::fillListFilters()
{
    MGraphPage page(make_page_id(1, 1, 0, 0));
    page.objects = new MGraphObjects;
    page.objects->append(obj(1, 1, {0, 0}, 5, 1));
    page.objects->append(obj(2, 1, {0, 0}, 6, 2));
    page.objects->append(obj(3, 1, {0, 0}, 5, 2));
    QVERIFY(page.make_arrays());
    // A null list means no filter, while an empty list lets nothing through and leaves the page
    // without an object list.
    QList<int> l5{5}, m2{2}, none;
    page.FillList(&l5, nullptr);
    QCOMPARE(page.objectCount(), 2);
    page.FillList(&l5, &m2);
    QCOMPARE(page.objectCount(), 1);
    // Both filters must hold: object 1 has the layer but not the map, object 2 the map but not the
    // layer.
    QCOMPARE(page.objects->list->at(0)->Graph_Id, qint64(3));
    page.FillList(&none, nullptr);
    QVERIFY(!page.objects);
    page.cat.clear();
    QVERIFY(!page.FillList(nullptr, nullptr));
    QVERIFY(!page.objects);
}

void TestMapvaultCore::makeArraysEdges()
{
    MGraphPage page;
    QVERIFY(!page.make_arrays()); // no list
    page.cat = "x";
    page.objects = new MGraphObjects;
    page.objects->append(obj(1, 1, {0, 0}));
    // An object with this flag is left out of the arrays, so the page has an object but nothing to
    // write.
    page.objects->list->at(0)->flags = 0x02;
    QVERIFY(!page.make_arrays());
    QCOMPARE(page.cat, QByteArray("x")); // only left-out objects: buffers stay
    // Clearing the inner list drops only the pointers, so the objects are deleted first.
    qDeleteAll(*page.objects->list);
    page.objects->list->clear();
    QVERIFY(!page.make_arrays());
    // False is returned here too, but a list that is really empty clears both buffers. A caller
    // cannot tell from false alone whether the old bytes are still there.
    QVERIFY(page.cat.isEmpty() && page.pnt.isEmpty());
}

void TestMapvaultCore::spread()
{
    QVERIFY(!spread_Graph_objects_among_pages(nullptr, nullptr));
    MGraphObjects gos;
    QVERIFY(!spread_Graph_objects_among_pages(&gos, nullptr));
    gos.append(obj(1, 1, {375912345, 557512345, 375912400, 557512400}));
    gos.append(obj(2, 1, {-712345678, -456789012, -712345600, -456789000}));
    gos.append(obj(3, 1, {375912346, 557512346, 375912347, 557512347}));
    // An object without points has no place, so it lands on no page: the two pages hold 2 + 1 of
    // the four objects.
    gos.append(obj(4, 1, {}));
    QScopedPointer<MGraphPages> pages(spread_Graph_objects_among_pages(&gos, nullptr));
    QVERIFY(pages);
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->list->at(0)->page_id, make_page_id(1, 1, 2727, 762));
    QCOMPARE(pages->list->at(0)->objectCount(), 2);
    QCOMPARE(pages->list->at(1)->objectCount(), 1);
    QCOMPARE(gos.count(), 4); // copies
}

void TestMapvaultCore::pageLists()
{
    QScopedPointer<MGraphPages> a(WhatPagesBelongsRectangle(375912345, 557512345, 375912400, 557512400));
    QVERIFY(a);
    // The small rectangle touches one page per pair of scale and level, 7 for scale 1 down to 1
    // for scale 7: 7 + 6 + 5 + 4 + 3 + 2 + 1 = 28.
    QCOMPARE(a->count(), 28);
    // The whole world gives null instead of a huge list, so callers have to check the result.
    QVERIFY(!WhatPagesBelongsRectangle(-1800000000, -900000000, 1800000000, 900000000));
    QScopedPointer<MGraphPages> b(WhatPagesBelongsRectangle(375912345, 557512345, 375912400, 557512400));
    QVERIFY(a->is_same(b.data()));
    QList<int> scales{1, 7};
    // Despite the name, the listed scales are the ones that stay; a null list, tried below,
    // changes nothing.
    b->extract_scales(&scales);
    QCOMPARE(b->count(), 7 + 1);
    QVERIFY(!a->is_same(b.data()));
    b->extract_scales(nullptr);
    QCOMPARE(b->count(), 8);
    b->extract_scale(7);
    QCOMPARE(b->count(), 1);
    MGraphPages e1, e2;
    QVERIFY(e1.is_same(&e2));
    QVERIFY(!e1.is_same(b.data()));
    // Purge by last use.
    MGraphPage* p = b->find_Page(make_page_id(7, 7, 0, 0));
    QVERIFY(p);
    p->lastUse = 1000;
    // A page last used exactly 3600 ago stays; one more and it goes.
    b->purge(1000 + 3600);
    QCOMPARE(b->count(), 1);
    b->purge(1000 + 3601);
    QCOMPARE(b->count(), 0);
}

void TestMapvaultCore::lineAsPolygon()
{
    QList<QPoint> out;
    QVERIFY(!LineAsPolygon({{0, 0}, {0, 10000000}}, nullptr, 1000));
    QVERIFY(LineAsPolygon({{0, 0}, {0, 10000000}}, &out, 1000));
    // Four corners plus the first one repeated to close the ring.
    QCOMPARE(out.size(), 5);
    QCOMPARE(out.first(), out.last());
    int minX = 0, maxX = 0;
    for (const QPoint& p : out) {
        minX = qMin(minX, p.x());
        maxX = qMax(maxX, p.x());
    }
    // The width is metres to each side of the line: 1000 / 111319.543 of a degree is 89831 units,
    // left and right.
    QVERIFY2(std::abs(maxX - 89831) <= 2 && std::abs(minX + 89831) <= 2,
             qPrintable(QStringLiteral("%1 %2").arg(minX).arg(maxX)));
    // A bend: the outline holds the corner's mitre, three points a side.
    QVERIFY(LineAsPolygon({{0, 0}, {0, 1000000}, {1000000, 1000000}}, &out, 100));
    // Three points on either side and the closing one. The list still held five points from the
    // call before, so the outline replaces the old content.
    QCOMPARE(out.size(), 7);
}

void TestMapvaultCore::logEntriesWhole()
{
    QTemporaryDir dir;
    // The log path is global, so it is set before the threads start and reset at the end, when the
    // temporary directory is about to go.
    set_mapvault_log_path(dir.filePath(QStringLiteral("mapvault_log.txt")));
    QList<QThread*> threads;
    for (int t = 0; t < 6; ++t)
        threads << QThread::create([t] {
            for (int i = 0; i < 50; ++i)
                make_log_records(QStringLiteral("writer%1").arg(t), {QStringLiteral("a"), QStringLiteral("b")});
        });
    for (QThread* t : threads)
        t->start();
    for (QThread* t : threads) {
        // A QThread must have finished before it is deleted. Waiting for all the writers also
        // makes "last" the final entry, number 300.
        t->wait();
        delete t;
    }
    make_log_record(QStringLiteral("last"));
    QFile f(dir.filePath(QStringLiteral("mapvault_log.txt")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList entries = QString::fromUtf8(f.readAll()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    // 6 writers * 50 calls + 1. A blank line ends an entry, so writes mixed into one another would
    // change this count or the three lines per entry checked below.
    QCOMPARE(entries.size(), 301);
    for (int i = 0; i < 300; ++i) {
        const QStringList lines = entries[i].split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        // Matched letter for letter, spelling included, so a change to the log's wording has to be
        // made here as well. Which writer comes when is not fixed, so the name is not checked.
        QVERIFY(lines[0].endsWith(QLatin1String(" has failed with the folowing messages")));
        QCOMPARE(lines[1], QStringLiteral("1. a"));
        QCOMPARE(lines[2], QStringLiteral("2. b"));
    }
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d+ last$"))
                .match(entries[300])
                .hasMatch());
    set_mapvault_log_path(QString());
}

void TestMapvaultCore::counters()
{
    // The counters cover the whole process, so only the change from here on is compared. The inner
    // block makes both objects end before the second check.
    const int go = iGO, gc = iGC;
    {
        MGraphObject a;
        MSemObject s;
        QCOMPARE(int(iGO), go + 1);
        QCOMPARE(int(iGC), gc + 1);
    }
    QCOMPARE(int(iGO), go);
    QCOMPARE(int(iGC), gc);
    QVERIFY(GenerateNO() != GenerateNO());
}

void TestMapvaultCore::postgresTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("column");
    // An empty column means the type is refused. Accepted names keep their spelling, and a files
    // (...) type is stored as text whatever its capitals.
    QTest::newRow("text") << "text" << "text";
    QTest::newRow("int") << "int" << "int";
    QTest::newRow("double") << "double precision" << "double precision";
    QTest::newRow("capitals kept") << "SMALLINT" << "SMALLINT";
    QTest::newRow("numeric(10,2)") << "numeric(10,2)" << "numeric(10,2)";
    QTest::newRow("varchar(40)") << "varchar(40)" << "varchar(40)";
    QTest::newRow("document") << "files (*.pdf)" << "text";
    QTest::newRow("document, capitals") << "FILES (*.JPG)" << "text";
    QTest::newRow("statement inside") << "int; DROP TABLE \"Map\"" << "";
    QTest::newRow("default clause") << "int DEFAULT 5" << "";
    // Only one pair of brackets may follow a name.
    QTest::newRow("two sizes") << "numeric(1)(2)" << "";
    // PostgreSQL itself has a money type; it is refused because only names on the function's own
    // list pass.
    QTest::newRow("unknown name") << "money" << "";
    QTest::newRow("empty") << "" << "";
}

void TestMapvaultCore::postgresTypes()
{
    QFETCH(QString, type);
    QFETCH(QString, column);
    QCOMPARE(get_postgres_type(type), column);
}

// Runs with a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMapvaultCore)
#include "tst_mapvault_core.moc"
