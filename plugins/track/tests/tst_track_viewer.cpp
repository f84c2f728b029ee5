// The track drawing in the client host with the real map plug-in: what goes into the dynamic
// model under the player's key, the markers, the region's moves and the hits it answers.
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QStandardItemModel>
#include <QtTest>
#include <memory>

#include "plugins/track/playroute.h"
#include "plugins/track/traceviewer.h"
#include "shell/testing/hostfixture.h"

namespace {

const int kKey = MapQt::RegionPlayer;
// Where the tests that show the map look.
const QPoint centre(370000000, 550000000);

PlayData point(uint t, int x, int y, int number)
{
    PlayData p;
    p.objectId = 3;
    p.time = t;
    p.x = x;
    p.y = y;
    p.speed = 40;
    p.course = 270;
    p.number = number;
    return p;
}

// Owns a track table as a player does.
struct Tracks
{
    QMap<int, PlayRoute*> table;
    ~Tracks() { qDeleteAll(table); }
    PlayRoute* add(int id, int points, int firstNumber = 1)
    {
        auto* r = new PlayRoute(id, QStringLiteral("car %1").arg(id));
        for (int i = 0; i < points; ++i)
            r->append(point(1614600005 + uint(i), 1000 * id + 10 * i, 2000 * id + 10 * i, firstNumber + i));
        table.insert(id, r);
        return r;
    }
};

// A parking row as a player's parking model holds it.
void addParking(QStandardItemModel& m, uint start, int object, int x, int y, qint64 length, bool menu = false)
{
    QList<QStandardItem*> row{new QStandardItem, new QStandardItem, new QStandardItem};
    row[0]->setData(start, TraceViewer::RoleTime);
    row[1]->setData(object, TraceViewer::RoleObject);
    row[2]->setData(x, TraceViewer::RoleX);
    row[2]->setData(y, TraceViewer::RoleY);
    row[2]->setData(length, TraceViewer::RoleLength);
    row[2]->setData(menu, TraceViewer::RoleMenu);
    m.appendRow(row);
}

MapPrimitiveRib hit(int region, int layer, int object, int primitive, QPoint a = {}, QPoint b = {})
{
    MapPrimitiveRib h;
    h.region = region;
    h.layer = layer;
    h.object = object;
    h.primitive = primitive;
    h.x1 = a.x();
    h.y1 = a.y();
    h.x2 = b.x();
    h.y2 = b.y();
    return h;
}

} // namespace

class TestTrackViewer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void parts();
    void labels_data();
    void labels();
    void parkingSizes_data();
    void parkingSizes();
    void parkingHint();
    void colours();
    void markersGoWithTheirObject();
    void regionMovesWithTheMap();
    void keyRemovedOnlyWhenOurs();
    void hits_data();
    void hits();
    void following();
    void hintText();
    void realClick();
    void drawnOncePerView();
    void revealedInParts();
    void parkingMenu_data();
    void parkingMenu();

private:
    MapQt::DinamicMapModel* model(int w) { return fixture.host->GetMapInterface()->GetMapModel(w); }
    Notifyer* notifier(int w) { return fixture.host->GetMapInterface()->GetMapNotifyer(w); }
    std::unique_ptr<TraceViewer> newViewer(int mapIndex = 0)
    {
        auto v = std::make_unique<TraceViewer>();
        v->setKernelInterface(fixture.host.get());
        v->setActiveMapModel(mapIndex);
        return v;
    }

    // The host shown 1000 x 700 with map 0 at scale 2000 over centre; null if it did not show.
    QWidget* shownMap();

    HostFixture fixture;
    std::unique_ptr<QWidget> holder;
};

QWidget* TestTrackViewer::shownMap()
{
    fixture.host->resize(1000, 700);
    fixture.host->show();
    if (!QTest::qWaitForWindowExposed(fixture.host.get()))
        return nullptr;
    QWidget* view = nullptr;
    for (QWidget* w : fixture.host->findChildren<QWidget*>())
        if (QByteArray(w->metaObject()->className()).endsWith("TMapControl") && w->isVisible())
            view = w;
    MapInterface* map = fixture.host->GetMapInterface();
    map->SetScale(2000, 0, 0);
    map->SetMapCoordinate(centre.x(), centre.y(), 0, 0);
    return view;
}

void TestTrackViewer::initTestCase()
{
    QVERIFY(fixture.start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                           {QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")}},
                          1));
    QVERIFY(fixture.host->GetMapInterface());
    // A second map window with a model of its own (the shell's further windows share the first's).
    holder = std::make_unique<QWidget>();
    QCOMPARE(fixture.host->GetMapInterface()->Initialise(holder.get(), -1), 1);
    QVERIFY(model(0));
    QVERIFY(model(1));
    QVERIFY(model(0) != model(1));
}

void TestTrackViewer::cleanupTestCase()
{
    fixture.stop();
    holder.reset();
}

void TestTrackViewer::init()
{
    model(0)->removeRegion(kKey);
    model(1)->removeRegion(kKey);
}

void TestTrackViewer::parts()
{
    Tracks t;
    PlayRoute* r = t.add(1, 10000);
    auto v = newViewer();
    v->setup(&t.table, nullptr);
    QCOMPARE(model(0)->region(kKey), v->region());
    QCOMPARE(v->trackObject()->primitives.size(), 2);
    auto* first = static_cast<MapQt::MapTrace*>(v->trackObject()->primitives[0]);
    auto* second = static_cast<MapQt::MapTrace*>(v->trackObject()->primitives[1]);
    // 9999 points and the joining point in front (the first point twice).
    QCOMPARE(first->count, 10000);
    QCOMPARE(first->points[0], QPoint(1000, 2000));
    QCOMPARE(first->points[1], QPoint(1000, 2000));
    QCOMPARE(first->style, qint8(1));
    // The last point of part 0 (index 9998: 1000 + 10 x 9998) then its own.
    QCOMPARE(second->count, 2);
    QCOMPARE(second->points[0], QPoint(1000 + 99980, 2000 + 99980));
    QCOMPARE(second->points[1], QPoint(1000 + 99990, 2000 + 99990));
    QCOMPARE(second->pen->width(), 3);
    // Vector mode: no labels at all, and the label object hidden.
    QVERIFY(v->labelObject()->primitives.isEmpty());
    QVERIFY(!v->labelObject()->visible);
    Q_UNUSED(r);
}

void TestTrackViewer::labels_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("style");
    // The point lies at 12:00:05 on 1 March 2021 UTC (1614600005); the test runs in UTC.
    QTest::newRow("vector with N") << 2 << 7 << "7" << 1;
    QTest::newRow("vector with time") << 4 << 7 << "12:00:05 01.03.2021" << 1;
    QTest::newRow("circle with N, parking point") << 3 << -3 << "P3" << 2;
    QTest::newRow("circle with time, parking point") << 5 << -3 << "P3 12:00:05 01.03.2021" << 2;
    QTest::newRow("circle with N, point 0") << 3 << 0 << "P0" << 2;
}

void TestTrackViewer::labels()
{
    QFETCH(int, mode);
    QFETCH(int, number);
    Tracks t;
    t.add(1, 1, number);
    auto v = newViewer();
    v->setViewMode(TraceViewer::RouteViewMode(mode));
    v->setup(&t.table, nullptr);
    QVERIFY(v->labelObject()->visible);
    QCOMPARE(v->labelObject()->primitives.size(), 1);
    auto* label = static_cast<MapQt::MapLabel*>(v->labelObject()->primitives[0]);
    QTEST(label->text, "text");
    QCOMPARE(label->x, 1000 + 20);
    QCOMPARE(label->size, 6);
    QCOMPARE(label->brush->color(), QColor(Qt::magenta));
    QTEST(int(static_cast<MapQt::MapTrace*>(v->trackObject()->primitives[0])->style), "style");
    // Back to a plain mode: rebuilt without labels.
    v->setViewMode(TraceViewer::Vector);
    QVERIFY(v->labelObject()->primitives.isEmpty());
}

void TestTrackViewer::parkingSizes_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("size");
    QTest::newRow("119 s") << qint64(119) << 4;
    QTest::newRow("120 s") << qint64(120) << 6;
    QTest::newRow("299 s") << qint64(299) << 6;
    QTest::newRow("300 s") << qint64(300) << 10;
    QTest::newRow("2399 s") << qint64(2399) << 10;
    QTest::newRow("2400 s") << qint64(2400) << 14;
    QTest::newRow("7199 s") << qint64(7199) << 14;
    QTest::newRow("7200 s") << qint64(7200) << 18;
}

void TestTrackViewer::parkingSizes()
{
    QFETCH(qint64, length);
    Tracks t;
    t.add(1, 2);
    QStandardItemModel parking;
    addParking(parking, 100, 1, 11, 12, 5);
    addParking(parking, 200, 1, 21, 22, length);
    auto v = newViewer();
    v->setup(&t.table, &parking);
    QCOMPARE(v->parkingObject()->primitives.size(), 2);
    auto* label = static_cast<MapQt::MapLabel*>(v->parkingObject()->primitives[1]);
    QTEST(label->size, "size");
    QCOMPARE(label->text, QStringLiteral("[ P ]"));
    QCOMPARE(QPoint(label->x, label->y), QPoint(21, 22));
    QCOMPARE(label->brush->color(), QColor(85, 210, 255));
    QCOMPARE(parking.item(0, 2)->data(TraceViewer::RoleIcon).toInt(), 0);
    QCOMPARE(parking.item(1, 2)->data(TraceViewer::RoleIcon).toInt(), 1);
}

void TestTrackViewer::parkingHint()
{
    Tracks t;
    t.add(1, 2);
    QStandardItemModel parking;
    // 3725 s = 1 h 2 min 5 s, each padded with a blank to two places.
    addParking(parking, 1614600005, 1, 11, 12, 3725);
    auto v = newViewer();
    v->setup(&t.table, &parking);
    const int obj = v->region()->layers[0]->objects.indexOf(v->parkingObject());
    QList<MapPrimitiveRib> hits{hit(kKey, 0, obj, 0)};
    QCOMPARE(v->getParkingInfo(&hits), QStringLiteral("car 1, 12:00:05 01.03.2021,  1: 2: 5\n"));
    // The same numbers under another key are not ours.
    hits = {hit(MapQt::RegionSearch, 0, obj, 0)};
    QCOMPARE(v->getParkingInfo(&hits), QString());
}

void TestTrackViewer::colours()
{
    Tracks t;
    t.add(1, 2)->color = QColor(Qt::blue);
    t.add(2, 2);
    auto v = newViewer();
    v->setup(&t.table, nullptr);
    const auto colourOf = [&](int i) { return v->trackObject()->primitives[i]->pen->color(); };
    QCOMPARE(colourOf(0), QColor(Qt::blue));
    QCOMPARE(colourOf(1), QColor(Qt::magenta));
    MapQt::MapObject* before = v->trackObject();
    v->setColorGen(QColor());
    v->setColorGen(QColor(Qt::magenta));
    QCOMPARE(v->trackObject(), before); // no redraw
    v->setColorGen(QColor(Qt::green));
    QCOMPARE(colourOf(1), QColor(Qt::green));
}

void TestTrackViewer::markersGoWithTheirObject()
{
    Tracks t;
    PlayRoute* a = t.add(1, 3);
    PlayRoute* b = t.add(2, 3);
    auto v = newViewer();
    v->setup(&t.table, nullptr);
    v->showObjects();
    QVERIFY(a->marker);
    QCOMPARE(v->markerObject()->primitives.size(), 2);
    QCOMPARE(a->marker->text, QStringLiteral("car 1"));
    QCOMPARE(a->marker->value1, 40);
    QCOMPARE(a->marker->course, 270);
    QCOMPARE(QPoint(a->marker->x, a->marker->y), QPoint(1020, 2020));
    // A redraw frees the markers with their object: the tracks forget them.
    v->setup(&t.table, nullptr);
    QVERIFY(!a->marker);
    QVERIFY(!b->marker);
    v->showObject(a);
    v->showObject(a);
    QCOMPARE(v->markerObject()->primitives.size(), 1);
    QCOMPARE(v->markerObject()->primitives[0], a->marker);
    v->clear();
    QVERIFY(!a->marker);
}

void TestTrackViewer::regionMovesWithTheMap()
{
    Tracks t;
    PlayRoute* r = t.add(1, 3);
    auto v = newViewer(0);
    v->setup(&t.table, nullptr);
    QSignalSpy clicked(v.get(), &TraceViewer::setObjectByTime);
    v->setActiveMapModel(1);
    v->setActiveMapModel(1);
    QVERIFY(!model(0)->contains(kKey));
    QCOMPARE(model(1)->region(kKey), v->region());
    QCOMPARE(v->trackObject()->primitives.size(), 1); // moved with its content
    // An edge inside the part: the click takes its second end (index 2).
    QList<MapPrimitiveRib> hits{hit(kKey, 0, 1, 0, QPoint(1010, 2010), QPoint(1020, 2020))};
    notifier(0)->OnMapPrimitivesClicked(&hits, 0, 0, nullptr);
    QCOMPARE(clicked.count(), 0);
    notifier(1)->OnMapPrimitivesClicked(&hits, 0, 0, nullptr);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked[0][0].toUInt(), 1614600005u + 2);
    QCOMPARE(r->curIndex, 2);
}

void TestTrackViewer::keyRemovedOnlyWhenOurs()
{
    Tracks t;
    t.add(1, 2);
    auto first = newViewer();
    first->setup(&t.table, nullptr);
    auto second = newViewer();
    second->setup(&t.table, nullptr);
    QCOMPARE(model(0)->region(kKey), second->region());
    // The first one goes: the key stays with the second's drawing.
    first.reset();
    QCOMPARE(model(0)->region(kKey), second->region());
    // A later setup enters a drawing again.
    auto third = newViewer();
    QCOMPARE(model(0)->region(kKey), third->region());
    second->setup(&t.table, nullptr);
    QCOMPARE(model(0)->region(kKey), second->region());
    second.reset();
    QVERIFY(!model(0)->contains(kKey));
}

void TestTrackViewer::hits_data()
{
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPoint>("a");
    QTest::addColumn<QPoint>("b");
    QTest::addColumn<int>("index"); // -1: no move
    // Points (1000 + 10 i, 2000 + 10 i) for i = 0..3 in part 0, i = 4..5 in part 1.
    QTest::newRow("edge inside a part: its second end") << kKey << 0 << QPoint(1010, 2010) << QPoint(1020, 2020) << 2;
    QTest::newRow("another key: not ours") << int(MapQt::RegionSearch) << 0 << QPoint(1010, 2010) << QPoint(1020, 2020) << -1;
    QTest::newRow("joining edge, circle mode: its first end") << kKey << 1 << QPoint(1030, 2030) << QPoint(1040, 2040) << 3;
    QTest::newRow("joining edge, vector mode: nothing") << kKey << 0 << QPoint(1030, 2030) << QPoint(1040, 2040) << -1;
    QTest::newRow("joining edge to the last point, vector mode") << kKey << 0 << QPoint(1040, 2040) << QPoint(1050, 2050) << 5;
}

void TestTrackViewer::hits()
{
    QFETCH(int, region);
    QFETCH(int, mode);
    QFETCH(QPoint, a);
    QFETCH(QPoint, b);
    QFETCH(int, index);
    Tracks t;
    auto* r = new PlayRoute(1, QStringLiteral("car 1"));
    for (int i = 0; i < 6; ++i) {
        if (i == 4)
            r->appendPart();
        r->append(point(100 + uint(i), 1000 + 10 * i, 2000 + 10 * i, i + 1));
    }
    t.table.insert(1, r);
    r->curPart = r->curIndex = -1;
    auto v = newViewer();
    v->setViewMode(TraceViewer::RouteViewMode(mode));
    v->setup(&t.table, nullptr);
    QSignalSpy clicked(v.get(), &TraceViewer::setObjectByTime);
    QList<MapPrimitiveRib> hits{hit(region, 0, 1, 0, a, b)};
    notifier(0)->OnMapPrimitivesClicked(&hits, 0, 0, nullptr);
    if (index < 0) {
        QCOMPARE(clicked.count(), 0);
        return;
    }
    QCOMPARE(clicked.count(), 1);
    // Point i has time 100 + i; parts hold points 0..3 and 4..5.
    QCOMPARE(clicked[0][0].toUInt(), 100u + uint(index));
    QCOMPARE(r->curPart * 4 + r->curIndex, index);
}

void TestTrackViewer::following()
{
    Tracks t;
    PlayRoute* a = t.add(1, 2);
    PlayRoute* b = t.add(2, 2);
    auto v = newViewer();
    v->setup(&t.table, nullptr);
    QSignalSpy review(v.get(), &TraceViewer::reviewObjChecked_signal);
    a->followMap = 0;
    b->followMap = 3;
    // Another map's count: only the signal.
    notifier(0)->OnChangeCountMaps(1, 1);
    QCOMPARE(review.count(), 1);
    QCOMPARE(b->followMap, 3);
    notifier(0)->OnChangeCountMaps(0, 2);
    QCOMPARE(review.count(), 2);
    QCOMPARE(b->followMap, -1);
    QCOMPARE(a->followMap, 0);
    // A move by hand of the active sub-window ends its following.
    QCOMPARE(v->getIndexSubMap(), 0);
    notifier(0)->OnMapMoved();
    QCOMPARE(a->followMap, -1);
    QCOMPARE(review.count(), 3);
}

void TestTrackViewer::hintText()
{
    Tracks t;
    PlayRoute* r = t.add(1, 3);
    r->name = QStringLiteral("truck");
    QStandardItemModel parking;
    // 3725 s = 1 h 2 min 5 s.
    addParking(parking, 1614600005, 1, 11, 12, 3725);
    auto v = newViewer();
    v->setup(&t.table, &parking);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(40, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    notifier(0)->OnMapMouseMove(5, 5, &move);
    const int parkingPos = v->region()->layers[0]->objects.indexOf(v->parkingObject());
    // An edge inside the track (its second end, point 2 at 1614600005 + 2) and the parking icon.
    QList<MapPrimitiveRib> hits{hit(kKey, 0, 1, 0, QPoint(1010, 2010), QPoint(1020, 2020)),
                                hit(kKey, 0, parkingPos, 0)};
    notifier(0)->OnMapPrimitivesHinted(&hits, 5, 5);
    QTRY_COMPARE(QToolTip::text(),
                 QStringLiteral("truck - 12:00:07 01.03.2021\ntruck, 12:00:05 01.03.2021,  1: 2: 5\n"));
    QToolTip::hideText();
}

void TestTrackViewer::realClick()
{
    // A right click on the drawn track in the map view: the map's own hit records reach the
    // viewer, which moves the cursor to the segment's second end.
    QWidget* view = shownMap();
    QVERIFY(view);
    MapInterface* map = fixture.host->GetMapInterface();
    Tracks t;
    auto* r = new PlayRoute(1, QStringLiteral("car 1"));
    for (int i = -1; i <= 1; ++i)
        r->append(point(500 + uint(i + 1), centre.x() + 200000 * i, centre.y() + 200000 * i, i + 2));
    t.table.insert(1, r);
    auto v = newViewer();
    v->setup(&t.table, nullptr);
    map->RepaintMap(0);
    const auto toView = [&](QPoint geo) {
        int x = geo.x(), y = geo.y();
        map->ConvertToScreen(x, y, 0, 0);
        return QPoint(x, y) + QPoint(view->width() / 2, view->height() / 2);
    };
    const QPoint a = toView(centre);
    const QPoint b = toView(centre + QPoint(200000, 200000));
    QVERIFY2((a - b).manhattanLength() > 20 && view->rect().contains(a) && view->rect().contains(b),
             qPrintable(QStringLiteral("segment (%1,%2)-(%3,%4)").arg(a.x()).arg(a.y()).arg(b.x()).arg(b.y())));
    QSignalSpy clicked(v.get(), &TraceViewer::setObjectByTime);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, (a + b) / 2);
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, (a + b) / 2);
    QTRY_COMPARE(clicked.count(), 1);
    QCOMPARE(clicked[0][0].toUInt(), 502u);
    QCOMPARE(r->curIndex, 2);
    fixture.host->hide();
}

// A day's track is projected once per view and content: frames that only move the markers show
// the layer drawn before; a move of the map or a new colour draws it again, where it now lies.
void TestTrackViewer::drawnOncePerView()
{
    QWidget* view = shownMap();
    QVERIFY(view);
    MapInterface* map = fixture.host->GetMapInterface();
    // 3000 points northwards from the centre, 100 units apart: one part, drawn as one line of
    // 3001 points (the joining first point twice).
    Tracks t;
    auto* r = new PlayRoute(1, QStringLiteral("car 1"));
    for (int i = 0; i < 3000; ++i)
        r->append(point(500 + uint(i), centre.x(), centre.y() + 100 * i, i + 1));
    t.table.insert(1, r);
    auto v = newViewer();
    v->setup(&t.table, nullptr);
    v->showObjects();
    const auto projected = [&] { return view->property("projectedPoints").toLongLong(); };
    const auto colourAt = [&](QPoint geo) {
        int x = geo.x(), y = geo.y();
        map->ConvertToScreen(x, y, 0, 0);
        const QPoint at = QPoint(x, y) + QPoint(view->width() / 2, view->height() / 2);
        return view->grab().toImage().pixelColor(at);
    };
    // A point of the line away from the marker, which stands at point 1500 from the second frame.
    const QPoint along = centre + QPoint(0, 100 * 750);
    view->repaint();
    const qint64 first = projected();
    // A frame that moves the marker only: nothing of the track is projected.
    r->curIndex = 1500;
    v->showObjects();
    view->repaint();
    QCOMPARE(projected(), first);
    view->repaint();
    QCOMPARE(projected(), first);
    QCOMPARE(colourAt(along), QColor(Qt::magenta));
    // The map moved: the whole line once, then the frames after show it again.
    map->SetMapCoordinate(centre.x() + 20000, centre.y() + 10000, 0, 0);
    view->repaint();
    QCOMPARE(projected(), first + 3001);
    view->repaint();
    QCOMPARE(projected(), first + 3001);
    QCOMPARE(colourAt(along), QColor(Qt::magenta));
    // New content at the same view: drawn again, in its new colour.
    v->setColorGen(QColor(Qt::green));
    view->repaint();
    QCOMPARE(projected(), first + 2 * 3001);
    QCOMPARE(colourAt(along), QColor(Qt::green));
    fixture.host->hide();
}

// A day of many points reaches the map a part a turn of the event loop, each part drawn alone
// onto the layer's picture: every point is projected once, the parkings come last, over them.
void TestTrackViewer::revealedInParts()
{
    QWidget* view = shownMap();
    QVERIFY(view);
    MapInterface* map = fixture.host->GetMapInterface();
    // Three objects of 60,000 points each, in parts of 9,999 points: 7 traces each, 21 in all,
    // 180,000 points and 21 joining points.
    Tracks t;
    for (int id = 1; id <= 3; ++id) {
        auto* r = new PlayRoute(id, QStringLiteral("car %1").arg(id));
        for (int i = 0; i < 60000; ++i)
            r->append(point(500 + uint(i), centre.x() + 20000 * id, centre.y() + i, i + 1));
        t.table.insert(id, r);
    }
    QStandardItemModel parking;
    addParking(parking, 600, 1, centre.x(), centre.y(), 600);
    const auto projected = [&] { return view->property("projectedPoints").toLongLong(); };
    view->repaint();
    const qint64 before = projected();
    auto v = newViewer();
    v->setup(&t.table, &parking);
    const QList<MapQt::MapPrimitive*>& traces = v->trackObject()->primitives;
    QCOMPARE(traces.size(), 21);
    // The first turn shows the traces up to the one that reaches 100,000 points: the first
    // object's seven (six of 10,000 with their joining points, one of 7: 60,007) and four of the
    // second (100,007); the rest wait, and so does the parking.
    QVERIFY(v->revealing());
    for (int i = 0; i < traces.size(); ++i)
        QCOMPARE(traces[i]->visible, i < 11);
    QVERIFY(!v->parkingObject()->primitives[0]->visible);
    QTRY_VERIFY_WITH_TIMEOUT(!v->revealing(), 20000);
    for (const MapQt::MapPrimitive* p : traces)
        QVERIFY(p->visible);
    QVERIFY(v->parkingObject()->primitives[0]->visible);
    view->repaint();
    // 180,000 points, 21 joining points and the parking's one, each projected once over all the
    // paints (a picture drawn anew each turn would project the first parts again every time).
    QCOMPARE(projected() - before, qint64(180022));
    // A point of the last part of the last object, shown in the last turn.
    int x = centre.x() + 60000, y = centre.y() + 59500;
    map->ConvertToScreen(x, y, 0, 0);
    QCOMPARE(view->grab().toImage().pixelColor(QPoint(x, y) + QPoint(view->width() / 2, view->height() / 2)),
             QColor(Qt::magenta));
    fixture.host->hide();
}

void TestTrackViewer::parkingMenu_data()
{
    QTest::addColumn<int>("region");
    QTest::addColumn<bool>("menu");
    QTest::addColumn<int>("emitted"); // icon number, -1 none
    QTest::newRow("menu on a black-box parking") << kKey << true << 1;
    QTest::newRow("archive parking: no menu") << kKey << false << -1;
    QTest::newRow("another key: not ours") << int(MapQt::RegionSearch) << true << -1;
}

void TestTrackViewer::parkingMenu()
{
    QFETCH(int, region);
    QFETCH(bool, menu);
    QFETCH(int, emitted);
    Tracks t;
    t.add(1, 2);
    QStandardItemModel parking;
    addParking(parking, 100, 1, 11, 12, 60);
    addParking(parking, 200, 1, 21, 22, 60, menu);
    auto v = newViewer();
    v->setup(&t.table, &parking);
    QSignalSpy chosen(v.get(), qOverload<int>(&TraceViewer::viewParking));
    // Chooses "View parking" once the menu is up.
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [] {
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            m->actions().first()->trigger();
            m->close();
        }
    });
    picker.start(20);
    const int parkingPos = v->region()->layers[0]->objects.indexOf(v->parkingObject());
    QList<MapPrimitiveRib> hits{hit(region, 0, parkingPos, 1)};
    notifier(0)->OnMapPrimitivesClicked(&hits, 0, 0, nullptr);
    if (emitted < 0) {
        QCOMPARE(chosen.count(), 0);
        return;
    }
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen[0][0].toInt(), emitted);
}

QTEST_MAIN(TestTrackViewer)
#include "tst_track_viewer.moc"
