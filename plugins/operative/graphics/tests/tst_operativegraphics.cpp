// The graphic objects of the operative layers and the property-cell editors.

#include "common/clientprompter.h"
#include "plugins/operative/graphics/cmbboxdelegateonmapicon.h"
#include "plugins/operative/graphics/colordialogdelegate.h"
#include "plugins/operative/graphics/graphobcircle.h"
#include "plugins/operative/graphics/graphobicontext.h"
#include "plugins/operative/graphics/graphobline.h"
#include "plugins/operative/graphics/graphobpolygone.h"
#include "plugins/operative/graphics/unicmbboxdelegate.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {
QList<QPoint> nodes(int n)
{
    // Node i at (100 i, 10 i): each node is told apart by its coordinates.
    QList<QPoint> pts;
    for (int i = 0; i < n; ++i)
        pts << QPoint(100 * i, 10 * i);
    return pts;
}

// Takes the type as a plain number so that data rows can name types without a class. The pointer
// is empty when create() makes nothing, which only the create() test checks for; the other tests
// use the result at once and must pass a type from 1 to 4.
std::unique_ptr<GraphObject> make(int type, int n, int id = 1)
{
    GraphObData d(GraphObData::GraphObTypes(type), id);
    d.points = nodes(n);
    return std::unique_ptr<GraphObject>(GraphObject::create(&d));
}

// Copies the first count points out of the raw array, so one QCOMPARE covers both the length and
// the content of a trace.
QList<QPoint> tracePoints(const MapQt::MapTrace& t)
{
    QList<QPoint> out;
    for (int i = 0; i < t.count; ++i)
        out << t.points[i];
    return out;
}

// Turns "3,4,0,1" into the indexes 3, 4, 0 and 1. Empty parts must be skipped: otherwise "" would
// give one part that toInt() reads as 0, and a row expecting no move would expect node 0 to move.
QList<int> ints(const QString& s)
{
    QList<int> out;
    for (const QString& p : s.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << p.trimmed().toInt();
    return out;
}
} // namespace

// QtTest finds the slots by name: a slot ending in _data fills the table for the slot without that
// ending, which then runs once per row and reads its columns with QFETCH. Renaming one of a pair
// without the other cuts the test off from its rows.
class TestOperativeGraphics : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void create_data();
    void create();
    void defaults();
    void correctPos_data();
    void correctPos();
    void movNode_data();
    void movNode();
    void insDelNode_data();
    void insDelNode();
    void nodeArrays();
    void preview_data();
    void preview();
    void findCorner_data();
    void findCorner();
    void tints_data();
    void tints();
    void circleOutline_data();
    void circleOutline();
    void circleWithoutPoint();
    void iconText();
    void lineProperties();
    void offEveryMapBeforeFreed_data();
    void offEveryMapBeforeFreed();
    void uniComboChoice_data();
    void uniComboChoice();
    void colourDialogCancelled();
};

// QtTest calls this once before the first test, so the shared set-up is done before any graphic
// object exists; OperativeBase does the same in its constructor.
void TestOperativeGraphics::initTestCase()
{
    GraphObject::init();
}

void TestOperativeGraphics::create_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("made");
    QTest::newRow("abstract has no class") << 0 << false;
    QTest::newRow("icon text") << 1 << true;
    QTest::newRow("line") << 2 << true;
    QTest::newRow("polygon") << 3 << true;
    QTest::newRow("circle") << 4 << true;
    QTest::newRow("cone has no class") << 5 << false;
}

void TestOperativeGraphics::create()
{
    QFETCH(int, type);
    QFETCH(bool, made);
    // The pointer may be empty here, hence the guard before the type is read; for types 0 and 5
    // the empty pointer is the expected result.
    auto go = make(type, 1, 7);
    QCOMPARE(bool(go), made);
    if (go)
        QCOMPARE(go->type, type);
}

void TestOperativeGraphics::defaults()
{
    // The record has neither points nor properties, so the values compared below are the
    // constructors' own defaults; the id 7 shows up in the description.
    GraphObData d(GraphObData::Line, 7);
    GraphObLine line(&d);
    QCOMPARE(line.desc, QStringLiteral("[New Line 7]"));
    QCOMPARE(line.width, 50);
    QCOMPARE(line.color, QColor(Qt::cyan));
    // The constructor forces the type, whatever the record said.
    GraphObData other(GraphObData::Circle, 8);
    GraphObLine forced(&other);
    QCOMPARE(forced.type, int(GraphObData::Line));

    // The same line record serves the polygon and the circle too, since only their default colours
    // and size are looked at.
    GraphObPolygone poly(&d);
    QCOMPARE(poly.color, QColor(Qt::cyan));
    QCOMPARE(poly.brushColor, QColor(Qt::cyan));
    GraphObCircle circle(&d);
    QCOMPARE(circle.diameter, 50);
    QCOMPARE(circle.color, QColor(Qt::cyan));
    QCOMPARE(circle.brushColor, QColor(Qt::cyan));
}

// With four nodes the valid indexes are 0 to 3. A line has ends, so an index outside is clamped; a
// polygon is a ring, so it is taken modulo 4: 5 - 4 = 1, and -9 + 12 = 3.
void TestOperativeGraphics::correctPos_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");
    QTest::newRow("line -1 clamps to 0") << 2 << -1 << 0;
    QTest::newRow("line 2 stays") << 2 << 2 << 2;
    QTest::newRow("line 9 clamps to last") << 2 << 9 << 3;
    QTest::newRow("polygon -1 wraps to last") << 3 << -1 << 3;
    QTest::newRow("polygon 5 wraps to 1") << 3 << 5 << 1;
    QTest::newRow("polygon -9 wraps to 3") << 3 << -9 << 3;
}

void TestOperativeGraphics::correctPos()
{
    QFETCH(int, type);
    QFETCH(int, index);
    QFETCH(int, expected);
    auto go = make(type, 4);
    QCOMPARE(go->correctPos(index), expected);
}

void TestOperativeGraphics::movNode_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("moved");
    QTest::newRow("polygon 3..1 wraps over 4 and 0") << 3 << 5 << 3 << 1 << "3,4,0,1";
    QTest::newRow("single node") << 3 << 5 << 2 << -1 << "2";
    QTest::newRow("line 1..3") << 2 << 5 << 1 << 3 << "1,2,3";
    QTest::newRow("line reversed ends 3..1 stops") << 2 << 5 << 3 << 1 << "1,2,3";
    QTest::newRow("line from past the last") << 2 << 5 << 7 << -1 << "";
    QTest::newRow("line range past the last") << 2 << 5 << 2 << 9 << "";
    QTest::newRow("polygon from -1") << 3 << 5 << -1 << 2 << "";
    QTest::newRow("polygon range end past the last") << 3 << 5 << 4 << 5 << "";
    // The range 1..0 covers all four nodes and must stop after one turn; a node passed twice would
    // be off by twice the delta.
    QTest::newRow("polygon whole ring once") << 3 << 4 << 1 << 0 << "1,2,3,0";
    QTest::newRow("circle moves its point") << 4 << 1 << 0 << 0 << "0";
}

void TestOperativeGraphics::movNode()
{
    QFETCH(int, type);
    QFETCH(int, n);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, moved);
    auto go = make(type, n);
    const QPoint delta(5, -3);
    go->movNode(from, to, delta);
    const QList<int> expectMoved = ints(moved);
    const QList<QPoint> before = nodes(n);
    // The size comes first because the loop indexes the points by n.
    QCOMPARE(go->points.size(), n);
    // Nodes outside the range are compared as well, so a stray move fails too. Node 3 at (300,
    // 30), when moved, must be at (305, 27) exactly.
    for (int i = 0; i < n; ++i)
        QCOMPARE(go->points[i], expectMoved.contains(i) ? before[i] + delta : before[i]);
}

// Each row starts from four nodes, and count is what must remain. Deleting takes indexes 0 to 3,
// while inserting on a line also takes 4, the place after the last. A circle keeps a single point,
// so an insert leaves 1 whatever the index.
void TestOperativeGraphics::insDelNode_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::newRow("line delete -1 changes nothing") << 2 << false << -1 << 4;
    QTest::newRow("line delete n changes nothing") << 2 << false << 4 << 4;
    QTest::newRow("line delete 1") << 2 << false << 1 << 3;
    QTest::newRow("line insert at n appends") << 2 << true << 4 << 5;
    QTest::newRow("line insert past n ignored") << 2 << true << 6 << 4;
    QTest::newRow("polygon insert -1 ignored") << 3 << true << -1 << 4;
    QTest::newRow("circle insert replaces its point") << 4 << true << 3 << 1;
}

void TestOperativeGraphics::insDelNode()
{
    QFETCH(int, type);
    QFETCH(bool, insert);
    QFETCH(int, index);
    QFETCH(int, count);
    auto go = make(type, 4);
    if (insert)
        go->insNode(index, QPoint(1, 1));
    else
        go->delNode(index);
    QCOMPARE(go->points.size(), count);
    // review() ran: the node trace shows the nodes and a final (0, 0).
    QVERIFY(go->nodes().count >= count + 1);
}

void TestOperativeGraphics::nodeArrays()
{
    auto line = make(2, 3);
    line->review();
    auto* lb = static_cast<GraphObLineBase*>(line.get());
    // Three nodes give three edge points, and the node trace has one entry more for its (0, 0)
    // end.
    QCOMPARE(lb->nodes().count, 4);
    QCOMPARE(lb->edges().count, 3);
    QCOMPARE(lb->nodes().points[3], QPoint(0, 0));

    auto poly = make(3, 3);
    poly->review();
    auto* pb = static_cast<GraphObLineBase*>(poly.get());
    // A ring adds one entry to both traces: 3 + 1 = 4 edge points and 3 + 1 + 1 = 5 node points.
    QCOMPARE(pb->nodes().count, 5);
    QCOMPARE(pb->edges().count, 4);
    QCOMPARE(pb->edges().points[3], QPoint(0, 0)); // the ring closes on the first node
    // Node 0 itself lies at (0, 0), so the closing point and the end mark look alike here; only
    // the index tells them apart.
    QCOMPARE(pb->nodes().points[4], QPoint(0, 0));
    // Each deletion moves the remaining nodes down by one, so index 0 is valid three times. With
    // no node left, both traces must be empty, without a closing point or an end mark.
    poly->delNode(0);
    poly->delNode(0);
    poly->delNode(0);
    QCOMPARE(pb->nodes().count, 0);
    QCOMPARE(pb->edges().count, 0);
}

// The point p has two meanings. With to = -1 it is a new point, shown between node from and the
// next one; with a real to it is an offset added to each node of the range, and the unmoved
// neighbours are shown on both sides.
void TestOperativeGraphics::preview_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<QList<QPoint>>("expected");
    const QPoint p(7, 7);
    // A line has no node after its last, so the last node stands on both sides of the new point;
    // the polygon row below goes on to node 0 instead.
    QTest::newRow("line insert after last") << 2 << 3 << -1 << p
                                            << QList<QPoint>{{300, 30}, p, {300, 30}};
    QTest::newRow("polygon insert after last wraps") << 3 << 3 << -1 << p
                                                     << QList<QPoint>{{300, 30}, p, {0, 0}};
    // Nodes 1 and 2 are shifted by (7, 7): (100, 10) becomes (107, 17) and (200, 20) becomes (207,
    // 27), between the fixed nodes 0 and 3.
    QTest::newRow("line range 1..2 with neighbours") << 2 << 1 << 2 << p
                                                     << QList<QPoint>{{0, 0}, {107, 17}, {207, 27}, {300, 30}};
    QTest::newRow("line first node, no left neighbour") << 2 << 0 << 0 << p
                                                        << QList<QPoint>{{7, 7}, {100, 10}};
    QTest::newRow("from -1 empties") << 2 << -1 << -1 << p << QList<QPoint>{};
    QTest::newRow("zero point empties") << 2 << 1 << -1 << QPoint(0, 0) << QList<QPoint>{};
    QTest::newRow("from past the last empties") << 2 << 8 << -1 << p << QList<QPoint>{};
}

void TestOperativeGraphics::preview()
{
    QFETCH(int, type);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QPoint, p);
    QFETCH(QList<QPoint>, expected);
    auto go = make(type, 4);
    // static_cast checks nothing at run time, so the rows may only use types derived from
    // GraphObLineBase.
    auto* lb = static_cast<GraphObLineBase*>(go.get());
    go->showMovingNodes(1, -1, QPoint(3, 3)); // an earlier preview, to be replaced or emptied
    go->showMovingNodes(from, to, p);
    QCOMPARE(tracePoints(lb->moving()), expected);
}

// A node hit must give the same index in a and b, an edge hit the indexes of its two ends, and a
// miss -1 in both. Coordinates must match exactly: (201, 20) is one unit away from node 2 and
// counts as a miss.
void TestOperativeGraphics::findCorner_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("primitive"); // 0 moving, 1 edges, 2 nodes (the edit list's order)
    QTest::addColumn<int>("layer");
    QTest::addColumn<QPoint>("p1");
    QTest::addColumn<QPoint>("p2");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::newRow("node 2") << 3 << 2 << 0 << QPoint(200, 20) << QPoint(0, 0) << 2 << 2;
    // The closing edge runs from node 3 at (300, 30) to node 0 at (0, 0), so b is 0 and not 4.
    QTest::newRow("closing edge of a polygon") << 3 << 1 << 0 << QPoint(300, 30) << QPoint(0, 0) << 3 << 0;
    QTest::newRow("edge 1-2 of a line") << 2 << 1 << 0 << QPoint(100, 10) << QPoint(200, 20) << 1 << 2;
    QTest::newRow("another layer") << 3 << 2 << 1 << QPoint(200, 20) << QPoint(0, 0) << -1 << -1;
    QTest::newRow("not a node") << 3 << 2 << 0 << QPoint(201, 20) << QPoint(0, 0) << -1 << -1;
    QTest::newRow("the preview is no hit") << 3 << 0 << 0 << QPoint(100, 10) << QPoint(200, 20) << -1 << -1;
}

void TestOperativeGraphics::findCorner()
{
    QFETCH(int, type);
    QFETCH(int, primitive);
    QFETCH(int, layer);
    QFETCH(QPoint, p1);
    QFETCH(QPoint, p2);
    QFETCH(int, a);
    QFETCH(int, b);
    auto go = make(type, 4);
    MapQt::MapObject mo;
    go->returnEditPrimitivies(&mo);
    QList<MapPrimitiveRib> hits{{99, layer, 0, primitive, p1.x(), p1.y(), p2.x(), p2.y()}};
    // 5 is neither a node index of this object nor the miss value, so the checks below also prove
    // that both outputs are written on a miss.
    int ga = 5, gb = 5;
    QCOMPARE(go->findCorner(&hits, ga, gb, 0), a >= 0);
    QCOMPARE(ga, a);
    QCOMPARE(gb, b);
    // Locals are destroyed in reverse order, so mo goes before the graphic object, and a map
    // object frees what it still lists. The primitives must leave it first or they would be freed
    // twice.
    go->takeOffMaps();
}

// The tinted channel is raised with 0xC0 and the other two are cut with 0x1F. In the green row 200
// already has both upper bits set and stays 200; in the red row the same 200 falls to 8, as 200 -
// 192 = 8. Normal mode passes the brush colour through.
void TestOperativeGraphics::tints_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QColor>("fill");
    // (10, 200, 40, 100): red 10|0xC0 = 202, green 200&0x1F = 8, blue 40&0x1F = 8, alpha 100|0x7F = 127.
    QTest::newRow("polygon red") << 3 << 2 << QColor(202, 8, 8, 127);
    // green: red 10&0x1F = 10, green 200|0xC0 = 200, blue 8, alpha 127.
    QTest::newRow("polygon green") << 3 << 3 << QColor(10, 200, 8, 127);
    QTest::newRow("polygon normal") << 3 << 1 << QColor(10, 200, 40, 100);
    QTest::newRow("circle red") << 4 << 2 << QColor(202, 8, 8, 127);
}

void TestOperativeGraphics::tints()
{
    QFETCH(int, type);
    QFETCH(int, mode);
    QFETCH(QColor, fill);
    GraphObData d(GraphObData::GraphObTypes(type), 1);
    // A circle needs just its centre, while a polygon gets three nodes to enclose an area.
    d.points = nodes(type == 4 ? 1 : 3);
    d.props.insert(QStringLiteral("Brush"), QColor(10, 200, 40, 100));
    std::unique_ptr<GraphObject> go(GraphObject::create(&d));
    MapQt::MapObject mo;
    go->showhideViewPrimitivies(&mo, GraphObject::ShowMode(mode));
    QCOMPARE(mo.primitives.size(), 1);
    QCOMPARE(mo.primitives[0]->brush->color(), fill);
    // Hiding must empty the list, not just change the colour; it also leaves nothing for mo to
    // free when it is destroyed ahead of the graphic object.
    go->showhideViewPrimitivies(&mo, GraphObject::ShowHidden);
    QVERIFY(mo.primitives.isEmpty());
}

void TestOperativeGraphics::circleOutline_data()
{
    QTest::addColumn<int>("diameter");
    // 50 m at the equator: 50 / (6378140 * 1.7453292519943295e-9) = 4491.57 units, cut to 4491;
    // at 45 degrees 50 * sin(pi/4) = 35.355 m = 3176.04 units, cut to 3176.
    QTest::newRow("100 m") << 100;
    // The halving is integer division: 101 / 2 = 50, so both rows share the expected points.
    QTest::newRow("101 m halves to 50") << 101;
}

void TestOperativeGraphics::circleOutline()
{
    QFETCH(int, diameter);
    MapQt::MapTrace t;
    // prepareOutline() writes into the caller's array, which needs room for 17 points: 16 steps of
    // 22.5 degrees and the closing point.
    t.points = new QPoint[17];
    QCOMPARE(GraphObCircle::prepareOutline(0, 0, diameter, &t), 17);
    QCOMPARE(t.count, 17);
    QCOMPARE(t.points[0], QPoint(4491, 0));
    // Index 2 is 2 * 22.5 = 45 degrees, and indexes 4, 8 and 12 are the quarter turns at 90, 180
    // and 270.
    QCOMPARE(t.points[2], QPoint(3176, 3176));
    QCOMPARE(t.points[4], QPoint(0, 4491));
    QCOMPARE(t.points[8], QPoint(-4491, 0));
    QCOMPARE(t.points[12], QPoint(0, -4491));
    QCOMPARE(t.points[16], t.points[0]);
}

void TestOperativeGraphics::circleWithoutPoint()
{
    auto go = make(4, 0);
    MapQt::MapObject view, edit;
    go->showhideViewPrimitivies(&view, GraphObject::ShowNormal);
    QVERIFY(view.primitives.isEmpty());
    go->returnEditPrimitivies(&edit);
    QCOMPARE(static_cast<GraphObCircle*>(go.get())->outline().count, 0);
    // The bounds start inside out, so that any real coordinate would replace them; minX still at
    // INT_MAX shows that a circle without a centre adds nothing to the extent.
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    go->getCoordsMinMax(minX, minY, maxX, maxY);
    QCOMPARE(minX, INT_MAX);
    go->takeOffMaps();
}

void TestOperativeGraphics::iconText()
{
    QCOMPARE(GraphObIconText::mapIcons.size(), 16);
    QVERIFY(!GraphObIconText::mapIcons.value(QStringLiteral("Kill")).isNull());

    GraphObData d(GraphObData::IconText, 3);
    d.points = nodes(2);
    GraphObIconText two(&d);
    QVERIFY(!two.icon()->visible); // two points: no pictogram

    d.points = nodes(1);
    GraphObIconText icon(&d);
    QVERIFY(icon.icon()->visible);
    // No icon is chosen yet, although the pictogram is already visible: visibility depends on the
    // number of points, not on the name.
    QCOMPARE(icon.iconIndex, -1);
    QStandardItemModel model;
    // The rows must exist before the change, since index(1, 1) of an empty model is invalid and
    // names no property.
    icon.buildPropsModel(&model);
    icon.changeProperty(model.index(1, 1), QStringLiteral("Kill"));
    // Sorted keys: Center, Event, Hijacking, Hospital, HotSituation, House, Kill -> position 6.
    QCOMPARE(icon.iconIndex, 6);
    QCOMPARE(icon.props.value(QStringLiteral("IconName")).toString(), QStringLiteral("Kill"));
    QVERIFY(!icon.icon()->pixmap.isNull());

    icon.changeProperty(model.index(1, 1), QStringLiteral("NoSuchIcon"));
    QCOMPARE(icon.iconIndex, -1);
    QCOMPARE(icon.props.value(QStringLiteral("IconName")).toString(), QString());
    QVERIFY(icon.icon()->pixmap.isNull());
    // Looking up the unknown name must not have added an entry, as the non-const operator[] of a
    // Qt map would.
    QCOMPARE(GraphObIconText::mapIcons.size(), 16);
}

void TestOperativeGraphics::lineProperties()
{
    auto go = make(2, 2);
    QTableView view;
    QStandardItemModel model;
    view.setModel(&model);
    // The table is filled through the view's model, so setModel() has to come first.
    go->preparePropsTable(&view);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Width"));
    QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("50"));
    QCOMPARE(model.index(2, 1).data(Qt::DecorationRole).value<QColor>(), QColor(Qt::cyan));
    QVERIFY(!(model.item(0, 0)->flags() & Qt::ItemIsEditable));
    QCOMPARE(view.itemDelegateForRow(2), static_cast<QAbstractItemDelegate*>(GraphObLine::colorDialog4Delegate));
    go->changeProperty(model.index(1, 1), QStringLiteral("120"));
    QCOMPARE(static_cast<GraphObLine*>(go.get())->width, 120);
    // The field holds the parsed number 120, while the property map keeps the text as it was
    // typed.
    QCOMPARE(go->props.value(QStringLiteral("Width")), QVariant(QStringLiteral("120")));
    // Row 7 lies outside the four rows, so the index is invalid; the map must still hold the width
    // alone.
    go->changeProperty(model.index(7, 1), QStringLiteral("x")); // no such row
    QCOMPARE(go->props.size(), 1);
}

void TestOperativeGraphics::offEveryMapBeforeFreed_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("icon text") << 1;
    QTest::newRow("line") << 2;
    QTest::newRow("polygon") << 3;
    QTest::newRow("circle") << 4;
}

void TestOperativeGraphics::offEveryMapBeforeFreed()
{
    QFETCH(int, type);
    // A map object frees what it still lists: freeing it after the graphic object, or the graphic
    // object after it, must free nothing twice (ASan runs these).
    auto other = std::make_unique<MapQt::MapTrace>();
    auto* foreign = other.get();
    {
        auto view = std::make_unique<MapQt::MapObject>();
        auto edit = std::make_unique<MapQt::MapObject>();
        auto elsewhere = std::make_unique<MapQt::MapObject>();
        // release() hands the trace to the map object, which frees it later; foreign is kept just
        // to compare the address.
        view->primitives << other.release();
        auto go = make(type, 3);
        go->showhideViewPrimitivies(view.get(), GraphObject::ShowNormal);
        go->showhideViewPrimitivies(elsewhere.get(), GraphObject::ShowRed);
        go->returnEditPrimitivies(edit.get());
        QVERIFY(go->isOn(view.get()));
        QVERIFY(go->isOn(edit.get()));
        // The graphic object goes first here and must take its primitives off all three map
        // objects, leaving the foreign one listed.
        go.reset();
        QCOMPARE(view->primitives, QList<MapQt::MapPrimitive*>{foreign}); // others' stay
        QVERIFY(edit->primitives.isEmpty());
        QVERIFY(elsewhere->primitives.isEmpty());
    }
    {
        auto view = std::make_unique<MapQt::MapObject>();
        auto go = make(type, 3);
        go->showhideViewPrimitivies(view.get(), GraphObject::ShowNormal);
        // The opposite order: releasing the map object empties its list and makes the graphic
        // object forget it, so that neither refers to the other when they are freed.
        GraphObject::releaseMapObject(view.get());
        QVERIFY(view->primitives.isEmpty());
        QVERIFY(!go->isOn(view.get()));
        view.reset(); // the map object goes first; the graphic object must not touch it later
        go.reset();
    }
}

void TestOperativeGraphics::uniComboChoice_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("starts-with wins over an earlier contains") << "ab" << "abc";
    QTest::newRow("contains when nothing starts with it") << "b" << "xab";
    QTest::newRow("case-insensitive") << "AB" << "abc";
    QTest::newRow("no entry holds it: cell unchanged") << "zz" << "before";
}

void TestOperativeGraphics::uniComboChoice()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    // "xab" stands first on purpose: a plain search for "ab" would stop there, and only the
    // preference for a prefix reaches "abc". The delegate keeps pointers into this array, so the
    // array is declared before it and outlives it.
    ItemUniCmbBox entries[2] = {{QStringLiteral("xab"), 1, QIcon()}, {QStringLiteral("abc"), 2, QIcon()}};
    UniCmbBoxDelegate delegate;
    delegate.fillItems(entries, 2);
    QCOMPARE(delegate.getItemByValue(2), &entries[1]);
    QCOMPARE(delegate.getItemByName(QStringLiteral("none")), nullptr);
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("before"));
    QWidget parent;
    // The editor has two owners, its parent and this pointer. Being declared later, the pointer
    // deletes it first, and a deleted child leaves its parent's list.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
    auto* box = qobject_cast<QComboBox*>(editor.get());
    QVERIFY(box);
    QCOMPARE(box->count(), 2);
    // This changes only the text and not the current index, so the choice has to come from what
    // was typed.
    box->setEditText(typed);
    delegate.setModelData(box, &model, model.index(0, 0));
    QCOMPARE(model.index(0, 0).data().toString(), written);
}

void TestOperativeGraphics::colourDialogCancelled()
{
    ColorDialogDelegate delegate(true);
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QColor(Qt::red));
    QWidget editor;
    // Answers in place of a real colour dialog, so the test runs without a user; an invalid QColor
    // stands for a cancelled dialog.
    struct Prompter : ClientPrompter
    {
        QColor answer;
        QColor getColor(const QColor&, QWidget*, const QString&) override { return answer; }
    } prompter;
    ClientPrompter::setActive(&prompter);
    QColor& answer = prompter.answer;
    // Not armed: no dialog, nothing written.
    answer = QColor(Qt::blue);
    delegate.setEditorData(&editor, model.index(0, 0));
    delegate.setModelData(&editor, &model, model.index(0, 0));
    QCOMPARE(model.index(0, 0).data().value<QColor>(), QColor(Qt::red));
    // Cancelled: the cell keeps its colour.
    answer = QColor();
    delegate.arm();
    delegate.setEditorData(&editor, model.index(0, 0));
    // Arming lasts for one dialog, even a cancelled one, so arm() is called again before each
    // further choice.
    QVERIFY(!delegate.isArmed());
    delegate.setModelData(&editor, &model, model.index(0, 0));
    QCOMPARE(model.index(0, 0).data().value<QColor>(), QColor(Qt::red));
    // Chosen: value and decoration.
    answer = QColor(Qt::green);
    delegate.arm();
    delegate.setEditorData(&editor, model.index(0, 0));
    delegate.setModelData(&editor, &model, model.index(0, 0));
    QCOMPARE(model.index(0, 0).data().value<QColor>(), QColor(Qt::green));
    QCOMPARE(model.index(0, 0).data(Qt::DecorationRole).value<QColor>(), QColor(Qt::green));
    // Half-transparent from the dialog of a delegate without alpha: stays opaque.
    ColorDialogDelegate opaque(false);
    answer = QColor(0, 0, 255, 100);
    opaque.arm();
    opaque.setEditorData(&editor, model.index(0, 0));
    opaque.setModelData(&editor, &model, model.index(0, 0));
    QCOMPARE(model.index(0, 0).data().value<QColor>(), QColor(0, 0, 255, 255));
    // The prompter is a local object, so the global pointer to it must be cleared before it goes
    // out of scope.
    ClientPrompter::setActive(nullptr);
}

QTEST_MAIN(TestOperativeGraphics)
#include "tst_operativegraphics.moc"
