// The map view as a widget: rendering into images (GetMapPhoto2) checked at known geographic
// points, the dynamic model's hit records, input with QTest and the events on the Notifyer.
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

#include "common/interfaces.h"
#include "plugins/Lumo/lumo.h"
#include "plugins/Lumo/mainwidget.h"
#include "plugins/Lumo/mapview.h"

using NSMap::TMapControl;

namespace {

// The map's colour where nothing else is drawn. No test here gives the view a map directory, so
// this is what the map itself is expected to show.
const QColor kSea(168, 194, 222);

// A 400 by 300 view wired to its own notifyer and model, with pixel (200, 150) as its centre. The
// view is declared last so that it is destroyed first, while the counter, the notifyer and the
// model it points to still exist.
struct Rig
{
    int bytes = 0;
    Notifyer notifyer;
    MapQt::DinamicMapModel model;
    TMapControl v{&bytes, nullptr, nullptr};
    Rig(int scale = 5000, int lon = 375000000, int lat = 557000000, bool flat = false)
    {
        v.resize(400, 300);
        v.notifyer = &notifyer;
        v.mapModel = &model;
        v.b2D = flat;
        v.ReDraw();
        v.SetScale(scale, false);
        v.SetMapCoordinate(lon, lat, false);
        v.ReDraw();
    }
    // The widget pixel of a geo position.
    QPoint pixel(int lon, int lat)
    {
        v.atoS(lon, lat);
        return QPoint(lon, lat);
    }
    // The inverse of pixel(), up to rounding. Tests pick a pixel, turn it into a position and
    // place objects there, so they need no projection arithmetic of their own.
    QPoint geo(QPoint px)
    {
        int x = px.x(), y = px.y();
        v.atoG(x, y, 1);
        return QPoint(x, y);
    }
    MapQt::MapObject* object(int region, int layer = 0)
    {
        // The second argument is a number of layers, not an index: layer 1 needs two of them. The
        // new object goes to the end of the layer, so the first one made there has index 0.
        // Callers fill it through the pointer and leave it in the model.
        MapQt::MapRegion* r = model.ensureRegion(region, layer + 1);
        auto* o = new MapQt::MapObject;
        r->layers[layer]->objects.append(o);
        return o;
    }
};

QColor at(const QImage& img, QPoint p)
{
    // QColor made from a pixel value drops the alpha, so a fully transparent pixel reads as plain
    // black. Checks for transparency therefore use qAlpha() on the pixel itself.
    return QColor(img.pixel(p));
}

// The default tolerance is one step of a 5-bit channel, 256 / 32 = 8.
bool near(const QColor& a, const QColor& b, int tol = 8)
{
    return qAbs(a.red() - b.red()) <= tol && qAbs(a.green() - b.green()) <= tol && qAbs(a.blue() - b.blue()) <= tol;
}

// Size is half the side in geo units, so at scale 5000 a half of 100000 is about 20 pixels. The
// brush is always allocated, and callers that want another colour assign to it instead of setting
// a new pointer.
MapQt::MapPolygon* square(int lon, int lat, int half)
{
    auto* p = new MapQt::MapPolygon;
    p->setPoints(QVector<QPoint>{{lon - half, lat - half}, {lon + half, lat - half}, {lon + half, lat + half}, {lon - half, lat + half}});
    p->brush = new QBrush(Qt::darkGreen);
    return p;
}

// Presses without releasing; a test that needs the release sends it itself.
void press(QWidget* w, Qt::MouseButton b, QPoint p)
{
    QTest::mousePress(w, b, Qt::NoModifier, p);
}

// The delta is in Qt's angle units, 120 for one notch, positive to zoom in. sendEvent() delivers
// at once, so the new scale can be read on the next line.
void wheel(QWidget* w, QPoint pos, int delta)
{
    QWheelEvent e(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Tests either use a Rig, for one view alone, or a Lumo with its windows, where views are created,
// activated and deleted. Neither outlives its test, but viewGlobals() does, so what is opened
// there must be put away again.
class TestView : public QObject
{
    Q_OBJECT
private slots:
    void backgroundPerView_data();
    void backgroundPerView();
    void photoDrawsModelAtItsPlace_data();
    void photoDrawsModelAtItsPlace();
    void photoLendsModel();
    void markerWithoutPictureIsAnArrow_data();
    void markerWithoutPictureIsAnArrow();
    void hitRecords_data();
    void hitRecords();
    void traceHitsPerSegment();
    void regionsDrawInKeyOrder();
    void rightPressOrder();
    void rightPressEmptyMap();
    void dragMovesMap();
    void wheelKeepsPointUnderCursor_data();
    void wheelKeepsPointUnderCursor();
    void wheelAccumulatesSmallDeltas();
    void wheelFloorAndCeiling();
    void keys();
    void activationOfAnotherView();
    void countWndMaps_data();
    void countWndMaps();
    void deletingFollowingViewAnnounces();
};

void TestView::backgroundPerView_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("showMap");
    QTest::addColumn<QColor>("centre");
    QTest::addColumn<QColor>("corner");
    QTest::newRow("globe street") << 5000 << false << true << kSea << kSea;
    QTest::newRow("globe world") << 500000 << false << true << kSea << kSea;
    // At this scale the globe no longer fills the picture, so the corner looks past it into black
    // while the centre is still sea.
    QTest::newRow("globe space") << 5000000 << false << true << kSea << QColor(Qt::black);
    QTest::newRow("globe hidden") << 5000 << false << false << QColor(Qt::white) << QColor(Qt::white);
    QTest::newRow("flat") << 5000 << true << true << kSea << kSea;
}

void TestView::backgroundPerView()
{
    QFETCH(int, scale);
    QFETCH(bool, flat);
    QFETCH(bool, showMap);
    QFETCH(QColor, centre);
    QFETCH(QColor, corner);
    // Centred on longitude 0, latitude 0.
    Rig rig(scale, 0, 0, flat);
    rig.v.bShowMap = showMap;
    QImage img(400, 300, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    rig.v.GetMapPhoto2(&img, PhotoMap);
    QCOMPARE(at(img, QPoint(200, 150)), centre);
    QCOMPARE(at(img, QPoint(1, 1)), corner);
    // The off-screen picture is 16 bits a pixel: colours come back rounded to 5 bits.
    rig.v.ReDraw();
    // The format is checked first because it is the reason for the loose comparison below; the
    // photo above is 32 bits and must match exactly.
    QCOMPARE(rig.v.image->format(), QImage::Format_RGB555);
    const QColor c = at(*rig.v.image, QPoint(200, 150));
    QVERIFY(near(c, centre));
    // No background asked: the picture keeps its transparency.
    img.fill(Qt::transparent);
    rig.v.GetMapPhoto2(&img, PhotoMap | PhotoTransparent);
    QCOMPARE(qAlpha(img.pixel(200, 150)), 0);
}

void TestView::photoDrawsModelAtItsPlace_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("scale");
    QTest::newRow("globe") << false << 5000;
    QTest::newRow("flat") << true << 5000;
    QTest::newRow("globe city") << false << 50000;
}

void TestView::photoDrawsModelAtItsPlace()
{
    QFETCH(bool, flat);
    QFETCH(int, scale);
    Rig rig(scale, 375000000, 557000000, flat);
    const QPoint c(200, 150);
    // The objects are placed from pixel offsets, so they land at the same spots whatever the scale
    // and projection of the row.
    const QPoint g1 = rig.geo(c + QPoint(-80, -40));
    const QPoint g2 = rig.geo(c + QPoint(80, 60));
    // A red square around g1, a marker with a green picture at g2.
    auto* poly = square(g1.x(), g1.y(), 10 * scale);
    poly->pen = new QPen(Qt::red);
    *poly->brush = QBrush(Qt::red);
    // Regions 99 and 201 are separate, and the two objects are far enough apart that neither
    // covers the centre, which is probed for sea.
    rig.object(99)->primitives << poly;
    auto* car = new MapQt::MapCar;
    car->x = g2.x();
    car->y = g2.y();
    QPixmap pm(12, 12);
    pm.fill(Qt::green);
    car->pixmap = pm;
    rig.object(201)->primitives << car;

    QImage img(400, 300, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    rig.v.GetMapPhoto2(&img, PhotoMap | PhotoDynamic);
    const QPoint p1 = rig.pixel(g1.x(), g1.y()), p2 = rig.pixel(g2.x(), g2.y());
    // Pixel to position and back may lose a little to rounding; more than 3 pixels in x and y
    // together means that the two conversions disagree.
    QVERIFY2((p1 - (c + QPoint(-80, -40))).manhattanLength() <= 3, qPrintable(QStringLiteral("%1,%2").arg(p1.x()).arg(p1.y())));
    QCOMPARE(at(img, p1), QColor(Qt::red));
    // Slightly off the marker's position but well inside its 12 by 12 picture, so a pixel of
    // rounding does no harm.
    QCOMPARE(at(img, p2 + QPoint(2, 2)), QColor(Qt::green));
    QCOMPARE(at(img, c), kSea);
    // Map only: no model.
    img.fill(Qt::transparent);
    rig.v.GetMapPhoto2(&img, PhotoMap);
    QCOMPARE(at(img, p1), kSea);
    // Model only, over a transparent picture.
    img.fill(Qt::transparent);
    rig.v.GetMapPhoto2(&img, PhotoDynamic);
    QCOMPARE(at(img, p1), QColor(Qt::red));
    QCOMPARE(qAlpha(img.pixel(c)), 0);
}

void TestView::markerWithoutPictureIsAnArrow_data()
{
    // The course is in degrees clockwise from north, and y grows downwards on the screen. Turning
    // by 90 degrees takes (x, y) to (-y, x), so the northern probes (0, -2) and (0, 7) become (2,
    // 0) and (-7, 0) in the eastern row.
    QTest::addColumn<int>("course");
    QTest::addColumn<QPoint>("inside");
    QTest::addColumn<QPoint>("outside");
    // The arrow runs from its tip 10 px ahead of the position to its notch 4 px behind it, its
    // wings 7 px to the sides 8 px behind: 2 px ahead is inside, 7 px behind (between the wings)
    // and 6 px aside near the tip are not.
    QTest::newRow("north") << 0 << QPoint(0, -2) << QPoint(0, 7);
    QTest::newRow("east") << 90 << QPoint(2, 0) << QPoint(-7, 0);
    QTest::newRow("north, aside the tip") << 0 << QPoint(0, -2) << QPoint(6, -6);
}

void TestView::markerWithoutPictureIsAnArrow()
{
    QFETCH(int, course);
    QFETCH(QPoint, inside);
    QFETCH(QPoint, outside);
    Rig rig(5000);
    const QPoint g = rig.geo(QPoint(200, 150));
    auto* car = new MapQt::MapCar;
    car->x = g.x();
    car->y = g.y();
    car->course = course;
    // The car has a pen but neither a pixmap nor a brush, so the inside of the arrow has to take
    // the colour of the pen.
    car->pen = new QPen(Qt::blue);
    rig.object(201)->primitives << car;
    QImage img(400, 300, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    rig.v.GetMapPhoto2(&img, PhotoDynamic);
    const QPoint p = rig.pixel(g.x(), g.y());
    QCOMPARE(at(img, p + inside), QColor(Qt::blue));
    QVERIFY(at(img, p + outside) != QColor(Qt::blue));
}

// Covers who holds which model. Initialise() returns the index of the new window, and its second
// argument names the window whose model is shared, with -1 for a model of its own.
void TestView::photoLendsModel()
{
    Lumo lumo;
    QWidget parent;
    parent.resize(400, 300);
    QCOMPARE(lumo.Initialise(&parent, -1), 0);
    TMapControl* v = lumo.view(0, 0);
    MapQt::DinamicMapModel* own = v->mapModel;
    QCOMPARE(own, lumo.GetMapModel(0));
    MapQt::DinamicMapModel lent;
    QImage img(200, 100, QImage::Format_ARGB32);
    lumo.GetMapPhoto2(&img, &lent, PhotoMap | PhotoDynamic);
    // The lent model is used for that one call. It is a local destroyed before lumo, so a view
    // that kept the pointer would be left with a dead one.
    QCOMPARE(v->mapModel, own);
    // A second window shares the first one's model when asked to.
    QCOMPARE(lumo.Initialise(&parent, 0), 1);
    QCOMPARE(lumo.GetMapModel(1), own);
    QCOMPARE(lumo.Initialise(&parent, -1), 2);
    QVERIFY(lumo.GetMapModel(2) != own);
    // Indexes outside the windows give a null pointer, or -1 where an index is returned.
    QVERIFY(!lumo.GetMapModel(3));
    QVERIFY(!lumo.GetMapNotifyer(-1));
    QCOMPARE(lumo.GetActiveMap(5), -1);
}

// Which of the two lists a hit goes to depends on the type: a car is reported as an object only, a
// trace and a label as primitives only, a polyline in neither, and the others in both.
void TestView::hitRecords_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("inObjects");
    QTest::addColumn<bool>("inPrimitives");
    QTest::newRow("trace") << 1 << false << true;
    QTest::newRow("polygon") << 2 << true << true;
    QTest::newRow("polyline") << 3 << false << false;
    QTest::newRow("label") << 4 << false << true;
    QTest::newRow("car") << 5 << true << false;
    QTest::newRow("rich text") << 6 << true << true;
    QTest::newRow("image") << 7 << true << true;
}

void TestView::hitRecords()
{
    QFETCH(int, type);
    QFETCH(bool, inObjects);
    QFETCH(bool, inPrimitives);
    Rig rig(5000);
    const QPoint c(200, 150);
    // One pixel away from the probe, so a hit must not depend on the two matching exactly.
    const QPoint g = rig.geo(c + QPoint(1, 1));
    const int u = 5000; // geo units of a pixel or so
    MapQt::MapPrimitive* prim = nullptr;
    switch (type) {
    case 1: {
        auto* t = new MapQt::MapTrace;
        t->setPoints(QVector<QPoint>{{g.x() - 30 * u, g.y()}, {g.x() + 30 * u, g.y()}});
        prim = t;
        break;
    }
    case 2: prim = square(g.x(), g.y(), 20 * u); break;
    case 3: {
        auto* t = new MapQt::MapPolyline;
        t->setPoints(QVector<QPoint>{{g.x() - 30 * u, g.y()}, {g.x() + 30 * u, g.y()}});
        prim = t;
        break;
    }
    case 4: {
        auto* l = new MapQt::MapLabel;
        // The anchor is 3 pixels left of and 12 below the probe, so that the text itself, running
        // right and up from there, covers it.
        l->x = rig.geo(c + QPoint(-3, 12)).x();
        l->y = rig.geo(c + QPoint(-3, 12)).y();
        l->text = QStringLiteral("MMMMMM");
        l->brush = new QBrush(Qt::yellow);
        prim = l;
        break;
    }
    case 5: {
        auto* car = new MapQt::MapCar;
        car->x = g.x();
        car->y = g.y();
        QPixmap pm(16, 16);
        pm.fill(Qt::magenta);
        car->pixmap = pm;
        prim = car;
        break;
    }
    case 6:
    case 7: {
        // Both types take their frame from four trace points. The cast on the first branch gives
        // the conditional a common type; two unrelated pointer types would not compile.
        MapQt::MapTrace* t = type == 6 ? static_cast<MapQt::MapTrace*>(new MapQt::MapRichText) : new MapQt::MapImage;
        // The corners go round clockwise from the top left and make a frame of 40 by 40 pixels
        // about the probe.
        const QPoint a = rig.geo(c + QPoint(-20, -20)), b = rig.geo(c + QPoint(20, -20)), d = rig.geo(c + QPoint(20, 20)),
                     e = rig.geo(c + QPoint(-20, 20));
        t->setPoints(QVector<QPoint>{a, b, d, e});
        t->brush = new QBrush(Qt::cyan);
        t->pen = new QPen(Qt::black);
        if (type == 6)
            static_cast<MapQt::MapRichText*>(t)->text = QStringLiteral("<b>x</b>");
        else {
            QImage im(8, 8, QImage::Format_ARGB32);
            im.fill(Qt::blue);
            static_cast<MapQt::MapImage*>(t)->image = im;
        }
        prim = t;
        break;
    }
    }
    // One object with a hidden primitive first, so the index of the hit one is 1.
    MapQt::MapObject* o = rig.object(106, 1);
    // It covers the probe as well, so it would be reported if the visible flag were ignored. Being
    // first in the list, it also shows that the reported index counts hidden primitives.
    auto* hidden = square(g.x(), g.y(), 20 * u);
    hidden->visible = false;
    o->primitives << hidden << prim;
    QList<MapPrimitiveRib> objects, primitives;
    {
        // The block ends the painter before the next one opens on the same picture, since an image
        // takes one painter at a time.
        QPainter painter(rig.v.hitImage);
        NSMap::TPoint p;
        p.x = c.x();
        p.y = c.y();
        rig.v.DrawDinamicModel(&painter, p, &objects, &primitives);
    }
    QCOMPARE(objects.size(), inObjects ? 1 : 0);
    QCOMPARE(primitives.size(), inPrimitives ? 1 : 0);
    for (const MapPrimitiveRib& r : objects + primitives) {
        QCOMPARE(r.region, 106);
        QCOMPARE(r.layer, 1);
        QCOMPARE(r.object, 0);
        QCOMPARE(r.primitive, 1);
    }
    // An invisible object is never hit.
    o->visible = false;
    objects.clear();
    primitives.clear();
    {
        QPainter painter(rig.v.hitImage);
        NSMap::TPoint p;
        p.x = c.x();
        p.y = c.y();
        rig.v.DrawDinamicModel(&painter, p, &objects, &primitives);
    }
    QVERIFY(objects.isEmpty() && primitives.isEmpty());
}

// A record for a trace carries the ends of the segment that was hit, in geo units, and not just
// the index of the trace.
void TestView::traceHitsPerSegment()
{
    Rig rig(5000);
    const QPoint c(200, 150);
    // A zig-zag whose second and third segments cross the probe pixel.
    const QPoint a = rig.geo(c + QPoint(-60, -60)), b = rig.geo(c + QPoint(-40, 1)), d = rig.geo(c + QPoint(40, 1)),
                 e = rig.geo(c + QPoint(1, 60));
    auto* t = new MapQt::MapTrace;
    t->setPoints(QVector<QPoint>{a, b, d, e});
    rig.object(108)->primitives << t;
    QList<MapPrimitiveRib> primitives;
    {
        QPainter painter(rig.v.hitImage);
        NSMap::TPoint p;
        p.x = c.x();
        p.y = c.y();
        // The object list may be left out with a null pointer when only primitives are wanted.
        rig.v.DrawDinamicModel(&painter, p, nullptr, &primitives);
    }
    QVERIFY(!primitives.isEmpty());
    const MapPrimitiveRib r = primitives.first();
    QCOMPARE(QPoint(r.x1, r.y1), b);
    QCOMPARE(QPoint(r.x2, r.y2), d);
}

void TestView::regionsDrawInKeyOrder()
{
    Rig rig(5000);
    const QPoint c(200, 150);
    const QPoint g = rig.geo(c);
    auto* under = square(g.x(), g.y(), 100000);
    *under->brush = QBrush(Qt::blue);
    auto* over = square(g.x(), g.y(), 100000);
    *over->brush = QBrush(Qt::yellow);
    // Region 201 is added before 99 on purpose: yellow on top then shows that the order comes from
    // the region keys and not from the order of insertion.
    rig.object(201)->primitives << over;
    rig.object(99)->primitives << under;
    QImage img(400, 300, QImage::Format_ARGB32);
    rig.v.GetMapPhoto2(&img, PhotoDynamic);
    QCOMPARE(at(img, c), QColor(Qt::yellow));
    QList<MapPrimitiveRib> objects;
    {
        QPainter painter(rig.v.hitImage);
        NSMap::TPoint p;
        p.x = c.x();
        p.y = c.y();
        rig.v.DrawDinamicModel(&painter, p, &objects, nullptr);
    }
    // Hits follow the order of drawing, so the last record is the topmost object.
    QCOMPARE(objects.size(), 2);
    QCOMPARE(objects[0].region, 99);
    QCOMPARE(objects[1].region, 201);
}

// Fixes the order in which one right press is announced. Handlers of the general mouse event can
// count on the more specific ones having run before it.
void TestView::rightPressOrder()
{
    Rig rig(5000);
    const QPoint c(200, 150);
    const QPoint g = rig.geo(c);
    rig.object(99)->primitives << square(g.x(), g.y(), 100000);
    QStringList order;
    Notifyer* n = &rig.notifyer;
    QList<MapQt::MapPrimitive*> pointers;
    connect(n, &Notifyer::OnDynamicObjectsClickedSignal, [&](QList<MapPrimitiveRib>*) { order << "dynamic"; });
    connect(n, &Notifyer::OnMapPrimitivesClickedPtrSignal, [&](QList<MapQt::MapPrimitive*>* l, int x, int y, QMouseEvent*) {
        order << QStringLiteral("ptr %1,%2").arg(x).arg(y);
        // The list is copied because the emitter owns it and it need not last beyond the signal;
        // the primitives it points to stay in the model.
        pointers = *l;
    });
    connect(n, &Notifyer::OnMapPrimitivesClickedSignal, [&](QList<MapPrimitiveRib>*, int, int, QMouseEvent*) { order << "records"; });
    connect(n, &Notifyer::OnObjectsClickedSignal, [&](QList<qint64>*) { order << "objects"; });
    connect(n, &Notifyer::OnMapMouseDownSignal, [&](int, int, QMouseEvent* e) {
        order << (e->button() == Qt::RightButton ? "down right" : "down");
    });
    press(&rig.v, Qt::RightButton, c);
    // The pointer signal gives widget pixels, here 200,150. No "objects" entry is expected,
    // because no object of the vector map lies under the cursor.
    QCOMPARE(order, QStringList({"dynamic", "ptr 200,150", "records", "down right"}));
    QCOMPARE(pointers.size(), 1);
    QCOMPARE(pointers.first(), rig.model.region(99)->layers[0]->objects[0]->primitives[0]);
}

void TestView::rightPressEmptyMap()
{
    Rig rig(5000);
    QList<QPoint> down;
    int others = 0;
    connect(&rig.notifyer, &Notifyer::OnMapMouseDownSignal, [&](int x, int y, QMouseEvent*) { down << QPoint(x, y); });
    connect(&rig.notifyer, &Notifyer::OnDynamicObjectsClickedSignal, [&] { ++others; });
    connect(&rig.notifyer, &Notifyer::OnMapPrimitivesClickedSignal, [&] { ++others; });
    connect(&rig.notifyer, &Notifyer::OnObjectsClickedSignal, [&] { ++others; });
    press(&rig.v, Qt::RightButton, QPoint(100, 100));
    QCOMPARE(down.size(), 1);
    QCOMPARE(others, 0);
    // Unlike the signals for hits, this one carries a geo position, so it is compared with the
    // converted pixel.
    QCOMPARE(down.first(), rig.geo(QPoint(100, 100)));
}

void TestView::dragMovesMap()
{
    Rig rig(2000);
    rig.v.show();
    // Waits until the window is really on the screen before any mouse events are sent.
    QVERIFY(QTest::qWaitForWindowExposed(&rig.v));
    const QPoint from(100, 100), to(160, 130);
    const QPoint g = rig.geo(from);
    QSignalSpy moved(&rig.notifyer, &Notifyer::OnMapMovedSignal);
    int up = 0;
    connect(&rig.notifyer, &Notifyer::OnMapMouseUpSignal, [&] { ++up; });
    press(&rig.v, Qt::LeftButton, from);
    QVERIFY(rig.v.bDragging);
    for (int i = 1; i <= 4; ++i) {
        // Built by hand so that it reports the left button as held during the move. The steps go
        // from (100, 100) through (115, 108), (130, 115) and (145, 123) to (160, 130); each must
        // emit one move signal.
        QMouseEvent move(QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&rig.v, &move);
    }
    QTest::mouseRelease(&rig.v, Qt::LeftButton, Qt::NoModifier, to);
    QVERIFY(!rig.v.bDragging);
    QCOMPARE(moved.count(), 4);
    QCOMPARE(up, 1);
    // The point taken up is now under the release position.
    const QPoint now = rig.pixel(g.x(), g.y());
    QVERIFY2((now - to).manhattanLength() <= 3, qPrintable(QStringLiteral("%1,%2").arg(now.x()).arg(now.y())));
    // Press and release at one spot: the centre stays.
    int lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
    rig.v.GetMapCoordinate(lon0, lat0);
    press(&rig.v, Qt::LeftButton, QPoint(50, 50));
    QTest::mouseRelease(&rig.v, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    rig.v.GetMapCoordinate(lon1, lat1);
    // A click may shift the centre by rounding only, about two pixels at scale 2000.
    QVERIFY(qAbs(lon1 - lon0) <= 2 * 2000 && qAbs(lat1 - lat0) <= 2 * 2000);
}

void TestView::wheelKeepsPointUnderCursor_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("expected");
    QTest::newRow("in") << 120 << 500000 << 333333;
    QTest::newRow("out") << -120 << 500000 << 750000;
    // Two notches in one event are not two single steps. One notch takes a third off the scale,
    // 500000 to 333333; two take off two thirds and give 166666, while two separate events would
    // give 222222.
    QTest::newRow("two notches in") << 240 << 500000 << 166666;
    QTest::newRow("street in") << 120 << 3000 << 2000;
}

void TestView::wheelKeepsPointUnderCursor()
{
    QFETCH(int, delta);
    QFETCH(int, scale);
    QFETCH(int, expected);
    Rig rig(scale, 375000000, 557000000);
    QSignalSpy spy(&rig.notifyer, &Notifyer::OnMapScaleChangedSignal);
    const QPoint cursor(260, 110);
    // The position is taken before the zoom and looked up again after it, when it must still be
    // under the cursor to within 4 pixels.
    const QPoint g = rig.geo(cursor);
    wheel(&rig.v, cursor, delta);
    QCOMPARE(rig.v.scale, expected);
    QCOMPARE(spy.last().at(0).toInt(), expected);
    const QPoint now = rig.pixel(g.x(), g.y());
    QVERIFY2((now - cursor).manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(now.x()).arg(now.y())));
}

void TestView::wheelAccumulatesSmallDeltas()
{
    Rig rig(500000);
    wheel(&rig.v, QPoint(200, 150), 40);
    wheel(&rig.v, QPoint(200, 150), 40);
    // 40 + 40 = 80 is still short of a notch, so nothing changes; the third event makes 120 and
    // zooms once.
    QCOMPARE(rig.v.scale, 500000);
    wheel(&rig.v, QPoint(200, 150), 40);
    QCOMPARE(rig.v.scale, 333333);
    // Backwards in small steps zooms out, never in.
    for (int i = 0; i < 4; ++i)
        wheel(&rig.v, QPoint(200, 150), -30);
    // Four steps of -30 make one notch out: 333333 * 3 / 2 = 499999.5, cut to 499999. A remainder
    // left from zooming in would change the number of steps needed.
    QCOMPARE(rig.v.scale, 499999);
}

void TestView::wheelFloorAndCeiling()
{
    Rig rig(10);
    QSignalSpy spy(&rig.notifyer, &Notifyer::OnMapScaleChangedSignal);
    wheel(&rig.v, QPoint(200, 150), 120);
    // At the floor the scale stays put, but the signal is still emitted with the unchanged value.
    QCOMPARE(rig.v.scale, 10);
    QCOMPARE(spy.last().at(0).toInt(), 10);
    rig.v.SetScale(600000000, false);
    wheel(&rig.v, QPoint(200, 150), -120 * 50);
    // From a scale this large, zooming out leaves it as it is and does not jump to the ceiling
    // checked below.
    QCOMPARE(rig.v.scale, 600000000);
    rig.v.SetScale(19999999, false);
    wheel(&rig.v, QPoint(200, 150), -120 * 100);
    // A hundred notches from here go far past the ceiling, so the result is the ceiling itself.
    QCOMPARE(rig.v.scale, 637814000);
}

// Escape sends its own signal first and then the general key signal, while other keys send the
// general one alone. The order is compared before F7 is pressed, so that key can't add to the
// list.
void TestView::keys()
{
    Rig rig;
    QStringList order;
    connect(&rig.notifyer, &Notifyer::OnKeyPressEscSignal, [&] { order << "esc"; });
    connect(&rig.notifyer, &Notifyer::OnMapKeyPressSignal, [&](int k) { order << QString::number(k); });
    QTest::keyClick(&rig.v, Qt::Key_Escape);
    QTest::keyClick(&rig.v, Qt::Key_A);
    QCOMPARE(order, QStringList({"esc", QString::number(Qt::Key_Escape), QString::number(Qt::Key_A)}));
    QTest::keyClick(&rig.v, Qt::Key_F7);
    QVERIFY(NSMap::viewGlobals().wStatistic && NSMap::viewGlobals().wStatistic->isVisible());
    // The statistics window is shared by all views and would stay on the screen for the tests that
    // follow.
    NSMap::viewGlobals().wStatistic->hide();
}

void TestView::activationOfAnotherView()
{
    Lumo lumo;
    QWidget parent;
    parent.resize(800, 600);
    lumo.Initialise(&parent, -1);
    NSMap::TMainWidget* mw = lumo.window(0);
    mw->resize(800, 600);
    mw->SetCountWndMaps(2);
    QCOMPARE(mw->GetCountWndMaps(), 2);
    // Takes whichever of the two views is not active, without assuming which one the window
    // activates after a change of count.
    TMapControl* other = mw->views.at(0) == mw->active ? mw->views.at(1) : mw->views.at(0);
    QSignalSpy scale(lumo.GetMapNotifyer(0), &Notifyer::OnMapScaleChangedSignal);
    press(other, Qt::LeftButton, QPoint(10, 10));
    QTest::mouseRelease(other, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(mw->active, other);
    QCOMPARE(lumo.GetActiveMap(0), mw->views.indexOf(other));
    // Listeners follow the window and not a single view, so they must hear the scale of the view
    // that has just become active.
    QVERIFY(scale.count() >= 1);
}

// The active view is kept in each row, though not always in front: with four views and the first
// active, views 1 and 2 go and the old view 3 comes before view 0. Counts below 1 mean 1.
void TestView::countWndMaps_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("activeIndex");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<int>>("kept"); // indexes of the old views, in the new order
    QTest::newRow("4 third active to 2") << 4 << 2 << 2 << QList<int>{2, 3};
    QTest::newRow("4 first active to 2") << 4 << 0 << 2 << QList<int>{3, 0};
    QTest::newRow("3 to 1") << 3 << 1 << 1 << QList<int>{1};
    QTest::newRow("2 to 0 means 1") << 2 << 0 << 0 << QList<int>{0};
    QTest::newRow("2 to -5 means 1") << 2 << 1 << -5 << QList<int>{1};
    QTest::newRow("1 to 9") << 1 << 0 << 9 << QList<int>{0};
    QTest::newRow("1 to 7") << 1 << 0 << 7 << QList<int>{0};
}

void TestView::countWndMaps()
{
    QFETCH(int, from);
    QFETCH(int, activeIndex);
    QFETCH(int, to);
    QFETCH(QList<int>, kept);
    Lumo lumo;
    QWidget parent;
    lumo.Initialise(&parent, -1);
    NSMap::TMainWidget* mw = lumo.window(0);
    mw->SetCountWndMaps(from);
    // A copy of the pointers, used only to compare addresses, since the views that are dropped may
    // no longer exist.
    const QList<TMapControl*> old = mw->views;
    mw->SetActiveMap(activeIndex);
    mw->SetCountWndMaps(to);
    QCOMPARE(mw->GetCountWndMaps(), qMax(1, to));
    for (int i = 0; i < kept.size(); ++i)
        QCOMPARE(mw->views.at(i), old.at(kept.at(i)));
    for (TMapControl* v : qAsConst(mw->views)) {
        // Views that were kept and views just added must all be connected to the window's one
        // model and one notifyer.
        QCOMPARE(v->mapModel, mw->model);
        QCOMPARE(v->notifyer, lumo.GetMapNotifyer(0));
    }
    // With seven views they all exist but none is laid out for display. isVisibleTo() is needed
    // because the window itself is never shown, which would make isVisible() false for any view.
    if (to == 7)
        for (TMapControl* v : qAsConst(mw->views))
            QVERIFY(!v->isVisibleTo(mw));
}

void TestView::deletingFollowingViewAnnounces()
{
    Lumo lumo;
    QWidget parent;
    lumo.Initialise(&parent, -1);
    NSMap::TMainWidget* mw = lumo.window(0);
    mw->SetCountWndMaps(2);
    // The view that is not active is the one that goes when the count drops to 1, so the followed
    // record is put there.
    TMapControl* gone = mw->views.at(0) == mw->active ? mw->views.at(1) : mw->views.at(0);
    gone->followed = new MapPrimitiveRib;
    gone->followed->region = 201;
    gone->followed->object = 7;
    int region = 0, object = 0;
    connect(lumo.GetMapNotifyer(0), &Notifyer::OnOffCenterDinObjectSignal, [&](MapPrimitiveRib* r) {
        // The values are copied inside the handler because the record belongs to a view that is
        // being deleted.
        region = r->region;
        object = r->object;
    });
    mw->SetCountWndMaps(1);
    QCOMPARE(region, 201);
    QCOMPARE(object, 7);
}

QTEST_MAIN(TestView)
#include "tst_lumo_view.moc"
