// The scheme editor: diagram items and arrows (outlines, grips, arrow clipping and heads), the
// scene's gestures and their undo commands, the scheme payloads, and the main window's scheme part
// (kinds, diagram, saving, the new-kind dialog) without a link.

#include "admin/Morvane/arrow.h"
#include "admin/Morvane/diagramitem.h"
#include "admin/Morvane/diagramscene.h"
#include "admin/Morvane/mwmorvane.h"
#include "admin/Morvane/schemecodec.h"
#include "admin/Morvane/serverplugin.h"
#include "admin/Morvane/testing/panelprompter.h"
#include "admin/Morvane/undocommands.h"
#include "testsupport/streambytes.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

namespace {
// One "PluginsInfo" entry.
void kind(QDataStream& s, const QByteArray& name, qint8 shape, qint16 counter, QColor c)
{
    // The field order is the wire format the kind reader parses. Colour parts run 0 to 255 but are
    // squeezed into signed bytes, so a red of 200 goes out as -56. readKinds() then expects 200
    // back, which holds only if the reader takes the byte as unsigned.
    s << name << shape << counter << qint8(c.red()) << qint8(c.green()) << qint8(c.blue()) << qint8(c.alpha());
}

// One "Shema" record.
void server(QDataStream& s, qint16 number, const QByteArray& kind, const QByteArray& name, QRect r, QPoint p,
            bool running, const QList<QByteArray>& links)
{
    // The running flag sits between the position and the link count here. The data that
    // saveShemaData() builds carries neither the record number nor that flag, so this helper can't
    // be reused for the expected bytes of a save.
    s << number << kind << name << r << p << running << qint16(links.size());
    for (const QByteArray& l : links)
        s << l;
}

// Plays one mouse event into the scene without any view. Scene and screen coordinates are taken as
// equal, with the screen point rounded to whole pixels, so tests can reason in scene coordinates
// alone.
void mouse(QGraphicsScene& scene, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    QGraphicsSceneMouseEvent e(type);
    e.setScenePos(at);
    e.setScreenPos(at.toPoint());
    e.setButton(button);
    // Qt reports in buttons() what is still held after the event. A release must therefore carry
    // none, while a press or move carries the button.
    e.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    e.setButtonDownScenePos(button, at);
    e.setLastScenePos(at);
    // sendEvent() delivers synchronously, so the scene has finished handling the event when this
    // returns and a test can check the result on its next line.
    QApplication::sendEvent(&scene, &e);
}

// A full left-button gesture: press, a move to the midpoint, a move to the target, release at the
// target. From (500, 100) to (520, 130) the first move lands on (510, 115), so the scene sees a
// real intermediate step and not one jump.
void drag(QGraphicsScene& scene, QPointF from, QPointF to)
{
    mouse(scene, QEvent::GraphicsSceneMousePress, from);
    mouse(scene, QEvent::GraphicsSceneMouseMove, (from + to) / 2);
    mouse(scene, QEvent::GraphicsSceneMouseMove, to);
    mouse(scene, QEvent::GraphicsSceneMouseRelease, to);
}

// Lists the texts from the bottom of the stack up, oldest first. Entries that have been undone but
// can still be redone are included, because count() covers them too. Children of a grouped command
// are not listed.
QStringList stackTexts(const QUndoStack* stack)
{
    QStringList texts;
    for (int i = 0; i < stack->count(); ++i)
        texts << stack->text(i);
    return texts;
}
} // namespace

// Qt Test runs init(), the slot and cleanup() once for each data row, so every row starts with a
// fresh scene, an empty box list and a zero counter for rectKind. The first groups of tests drive
// that bare scene through place(), link() and mouse events. The codec tests need no scene at all,
// and the window tests build their own mwMorvane with a null link and feed it payloads in the
// order kinds, then scheme.
class TestMorvaneScheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // items and arrows
    void outline_data();
    void outline();
    void arrowClipAndHeads_data();
    void arrowClipAndHeads();
    void arrowsFollowMoves();
    void paintsEveryState();

    // scene and undo
    void insertNamesFromCounter_data();
    void insertNamesFromCounter();
    void dragPushesOneMovePerItem();
    void movesMergeByIdentity_data();
    void movesMergeByIdentity();
    void drawArrow_data();
    void drawArrow();
    void resizeByGrip();
    void removeServerWithArrows();
    void otherButtonsIgnored();

    // payloads
    void readKinds_data();
    void readKinds();
    void readServersStopsAtEnd();
    void programOfPath_data();
    void programOfPath();
    void refusals_data();
    void refusals();

    // main window
    void diagramFromShema();
    void saveWritesByRecordNumber();
    void saveBeforeShemaRefused();
    void saveRefusesARepeatedName();
    void saveEmptyScheme();
    void keptEditsOverNewKinds();
    void kindsReplacedWhileInserting();
    void newKindDialog_data();
    void newKindDialog();

private:
    // Items are built with a pointer to their kind, so the kinds are members of the fixture and
    // outlive each scene. rectKind's counter is changed by the insertion test, which is why init()
    // puts it back to zero.
    ServerPlugin rectKind;
    ServerPlugin ellipseKind;
    // The scene and the arrows receive this menu as a raw pointer. It is declared before the
    // scene, so the scene is destroyed first when the fixture goes away.
    std::unique_ptr<QMenu> arrowMenu;
    std::unique_ptr<DiagramScene> scene;
    // Collects the texts of the message boxes raised by the code under test. Tests check both how
    // many there were and what they say.
    PanelPrompter prompter;
    QTemporaryDir appDir;

    DiagramItem* place(ServerPlugin* kind, const QString& name, QPointF at);
    Arrow* link(DiagramItem* from, DiagramItem* to);
    std::unique_ptr<mwMorvane> loadedWindow();
};

// Runs once, before the first test. rectKind keeps the default shape, which the tests rely on
// being the rectangle, and only ellipseKind sets shapeKind.
void TestMorvaneScheme::initTestCase()
{
    rectKind.name = QStringLiteral("Watch");
    rectKind.color = QColor(0, 255, 0);
    ellipseKind.name = QStringLiteral("Archive");
    ellipseKind.shapeKind = 1;
    ellipseKind.color = QColor(255, 128, 0);
    ClientPrompter::setActive(&prompter);
    QVERIFY(appDir.isValid());
}

void TestMorvaneScheme::init()
{
    // Replacing the menu before the scene leaves no old scene with a dangling pointer, since
    // cleanup() has already dropped the previous scene.
    arrowMenu.reset(new QMenu);
    scene.reset(new DiagramScene(arrowMenu.get()));
    // A fixed scene rectangle keeps the scene from growing as items are placed or moved, so the
    // geometry is the same in every test.
    scene->setSceneRect(0, 0, 5000, 5000);
    // The prompter is shared by the whole run. Without this, a test expecting exactly one box
    // would also count those of earlier tests.
    prompter.boxes.clear();
    rectKind.instanceCounter = 0;
}

void TestMorvaneScheme::cleanup()
{
    scene.reset();
    // deleteLater() frees an object only when its deferred delete event is handled. Delivering
    // those events here, for all receivers, keeps leftovers of one test from living on into the
    // next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Puts a server on the scene directly, with no gesture, no undo entry and no change to the kind's
// counter. The item keeps its default 100 x 40 box centred on its position, so one placed at (100,
// 100) covers x 50 to 150 and y 80 to 120. Most coordinates in the tests follow from this.
DiagramItem* TestMorvaneScheme::place(ServerPlugin* kind, const QString& name, QPointF at)
{
    auto* item = new DiagramItem(kind);
    item->name = name;
    scene->addServer(item);
    item->setPos(at);
    return item;
}

// Builds an arrow by hand into the state drawArrow() expects of a drawn one: in startArrows of the
// first server, in endArrows of the second, and at z -1000, beneath the servers. It pushes nothing
// on the undo stack, so tests can count entries from zero.
Arrow* TestMorvaneScheme::link(DiagramItem* from, DiagramItem* to)
{
    auto* arrow = new Arrow(from, to, arrowMenu.get());
    from->addStartArrow(arrow);
    to->addEndArrow(arrow);
    scene->addArrow(arrow);
    arrow->setZValue(-1000);
    arrow->updatePosition();
    return arrow;
}

// ---------------------------------------------------------------------------------------------

void TestMorvaneScheme::outline_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QRect>("rect");
    // A closed rectangle repeats its first corner at the end, hence five points for four corners.
    // An ellipse outline has some other, larger number.
    QTest::addColumn<bool>("fivePoints");
    // The two-point QRect constructor takes both corners as inclusive, so the grip from (44, 14)
    // to (50, 20) is 7 x 7 in QRect terms.
    QTest::addColumn<QRect>("grip");
    // Default 100 x 40 box: left -50, top -20, right 49, bottom 19 inclusive, so the outline runs
    // to (50, 20); grip from (50 - 6, 20 - 6) = (44, 14) to (50, 20).
    QTest::newRow("rectangle, default box") << 0 << QRect(-50, -20, 100, 40) << true << QRect(QPoint(44, 14), QPoint(50, 20));
    QTest::newRow("shape 2 draws a rectangle") << 2 << QRect(-50, -20, 100, 40) << true << QRect(QPoint(44, 14), QPoint(50, 20));
    // The ellipse touches the same bounding box as the rectangle, so the grip sits in the same
    // corner of the box even though the curve itself does not pass there.
    QTest::newRow("ellipse, default box") << 1 << QRect(-50, -20, 100, 40) << false << QRect(QPoint(44, 14), QPoint(50, 20));
    // A stored box 10 20 100 50 ends at (110, 70): grip (104, 64) to (110, 70).
    QTest::newRow("rectangle, stored box") << 0 << QRect(10, 20, 100, 50) << true << QRect(QPoint(104, 64), QPoint(110, 70));
    QTest::newRow("ellipse, stored box") << 1 << QRect(10, 20, 100, 50) << false << QRect(QPoint(104, 64), QPoint(110, 70));
}

void TestMorvaneScheme::outline()
{
    QFETCH(int, shape);
    QFETCH(QRect, rect);
    QFETCH(bool, fivePoints);
    QFETCH(QRect, grip);
    ServerPlugin kind;
    kind.shapeKind = shape;
    // The item lives on the stack, outside any scene. It is declared after its kind and so
    // destroyed before it, which keeps its pointer to the kind valid throughout.
    DiagramItem item(&kind);
    item.CreatePolygon(rect);
    // Both sides are booleans: a rectangle must have exactly five points, while an ellipse must
    // merely not have five, so its exact point count is left open.
    QCOMPARE(item.polygon().size() == 5, fivePoints);
    QVERIFY(item.polygon().isClosed());
    // The box the scheme stores comes back whole: saving an unedited item changes no figure.
    QCOMPARE(SchemeCodec::wholeRect(item.polygon().boundingRect()), rect);
    QCOMPARE(item.resizeHandle(), grip);
    // This is QGraphicsItem::UserType, 65536, plus 15. qgraphicsitem_cast tells item classes apart
    // by this number, so it must differ from that of any other item type in the scene.
    QCOMPARE(item.type(), 65551);
    // Without this flag Qt does not call itemChange() for position changes, and an item would get
    // no notice of its own moves through that path.
    QVERIFY(item.flags() & QGraphicsItem::ItemSendsGeometryChanges);
}

void TestMorvaneScheme::arrowClipAndHeads_data()
{
    QTest::addColumn<QPointF>("startPos");
    QTest::addColumn<QPointF>("endPos");
    // e is where the centre line meets the end server's outline and s where it meets the start
    // server's. p1 and p2 are the two rear corners of the head whose tip is at e.
    QTest::addColumn<QPointF>("e");
    QTest::addColumn<QPointF>("s");
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    // Left to right: the centre line y = 0 meets the end box (250..350) at x 250 and the start box
    // (-50..50) at x 50. Drawn line E(250,0) -> S(50,0): dx -200, dy 0, so a = 6.28 - acos(-1)
    // = 3.138407; P1 = E + 20 (sin(a + 1.256), cos(a + 1.256)) = E + (-18.9974, -6.2530),
    // P2 = E + 20 (sin(a + 3.14 - 1.256), cos(a + 3.14 - 1.256)) = E + (-19.0466, 6.1015).
    QTest::newRow("left to right") << QPointF(0, 0) << QPointF(300, 0) << QPointF(250, 0) << QPointF(50, 0)
                                   << QPointF(250 - 18.9974, -6.2530) << QPointF(250 - 19.0466, 6.1015);
    // Top to bottom: centre line x = 0 meets the end box (180..220) at y 180 and the start box
    // (-20..20) at y 20. E(0,180) -> S(0,20): dx 0, dy -160 < 0, so a = acos(0) = 1.570796;
    // P1 = E + (6.1925, -19.0172), P2 = E + (-6.1622, -19.0270).
    QTest::newRow("top to bottom") << QPointF(0, 0) << QPointF(0, 200) << QPointF(0, 180) << QPointF(0, 20)
                                   << QPointF(6.1925, 180 - 19.0172) << QPointF(-6.1622, 180 - 19.0270);
}

void TestMorvaneScheme::arrowClipAndHeads()
{
    QFETCH(QPointF, startPos);
    QFETCH(QPointF, endPos);
    QFETCH(QPointF, e);
    QFETCH(QPointF, s);
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    DiagramItem* a = place(&rectKind, "A", startPos);
    DiagramItem* b = place(&rectKind, "B", endPos);
    // The line runs between the two item origins, which are the centres of the default boxes. The
    // same line is clipped against each outline in turn.
    const QLineF centre(a->pos(), b->pos());
    // The polygon is in item coordinates, so the position goes along to shift it into the scene.
    // In the first row the end box spans -50 to 50 and, shifted by 300, is met at x 250.
    const QPointF gotE = Arrow::clipPoint(b->polygon(), b->pos(), centre);
    const QPointF gotS = Arrow::clipPoint(a->polygon(), a->pos(), centre);
    QCOMPARE(gotE, e);
    QCOMPARE(gotS, s);
    // The line is given from the end server back to the start, so the rear corners fall on the
    // start side. In the first row the tip is at x 250 and the corners near x 231.
    const QPolygonF head = Arrow::headAt(gotE, Arrow::direction(QLineF(gotE, gotS)));
    QCOMPARE(head.size(), 3);
    // The expected corners are written with four decimals, so they are compared by distance with a
    // tolerance of 0.001. An exact comparison would fail on the rounding.
    QVERIFY(QLineF(head.at(1), p1).length() < 1e-3);
    QVERIFY(QLineF(head.at(2), p2).length() < 1e-3);
    // No crossing: the end of the line falls on the scene origin.
    QCOMPARE(Arrow::clipPoint(b->polygon(), b->pos(), QLineF(1000, 1000, 1001, 1001)), QPointF(0, 0));
}

// A move sets the arrow's line from origin to origin. Painting later shortens it to the outlines,
// as paintsEveryState() checks, so this test must look at the line before anything is rendered.
void TestMorvaneScheme::arrowsFollowMoves()
{
    DiagramItem* a = place(&rectKind, "A", QPointF(100, 100));
    DiagramItem* b = place(&ellipseKind, "B", QPointF(400, 100));
    Arrow* arrow = link(a, b);
    b->setPos(600, 300);
    // The line follows at once, from the start's origin to the end's new origin.
    QCOMPARE(arrow->line(), QLineF(100, 100, 600, 300));
    a->setPos(0, 0);
    QCOMPARE(arrow->line(), QLineF(0, 0, 600, 300));
}

void TestMorvaneScheme::paintsEveryState()
{
    DiagramItem* a = place(&rectKind, "A", QPointF(100, 100));
    DiagramItem* b = place(&ellipseKind, "B", QPointF(400, 100));
    place(&rectKind, "C", QPointF(120, 110)); // overlaps A
    Arrow* arrow = link(a, b);
    DiagramItem* d = place(&rectKind, "D", QPointF(600, 220));
    // Three states end up side by side: A runs and answers, D runs but does not answer, and B
    // stays stopped. The pixel checks below depend on exactly this assignment.
    a->running = true;
    d->running = true;
    d->answering = false;
    b->setSelected(true);
    arrow->setSelected(true);
    QImage image(700, 300, QImage::Format_ARGB32);
    // A new QImage holds undefined memory. The white fill gives every pixel a known value, so a
    // colour found later was really painted.
    image.fill(Qt::white);
    QPainter painter(&image);
    // Source and target rectangles are the same, so one scene unit is one pixel and image.pixel(x,
    // y) reads scene point (x, y).
    scene->render(&painter, QRectF(0, 0, 700, 300), QRectF(0, 0, 700, 300));
    painter.end();
    // The arrow was drawn from B's outline (x 350) to A's (x 150), white head last.
    QCOMPARE(arrow->line(), QLineF(350, 100, 150, 100));
    // The arrow has a head at each end but keeps one head polygon. After painting it holds the one
    // drawn last, whose tip is on A's right edge at x 150.
    QCOMPARE(arrow->arrowHead.first(), QPointF(150, 100));
    // A stopped server's yellow frame: B's box runs from x 350 to 450 at y 80 to 120.
    QCOMPARE(QColor(image.pixel(450, 100)), QColor(Qt::yellow));
    // A running server silent on the bus: the dashed frame starts at D's top left corner (550, 200).
    QCOMPARE(QColor(image.pixel(553, 200)), DiagramItem::notAnsweringColour());
    // The counter-check: this point has the same x but lies 100 above D's top edge, clear of every
    // item. It shows that the colour comes from D's frame and does not fill the image.
    QVERIFY(QColor(image.pixel(553, 100)) != DiagramItem::notAnsweringColour());
}

void TestMorvaneScheme::insertNamesFromCounter_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("name");
    // The counter is raised first and then used in the name, so it afterwards equals the number
    // just given: 6 becomes 7 and the name is Watch7. In the last row 1 and 2 are taken, so
    // counting goes on to 3 and the counter ends there too.
    QTest::addColumn<int>("after");
    QTest::addColumn<QStringList>("onScheme");
    QTest::newRow("first of a kind") << 0 << "Watch1" << 1 << QStringList();
    QTest::newRow("after six") << 6 << "Watch7" << 7 << QStringList();
    // The counter is 16 bits wide: 65535 plus 1 wraps to 0, and 0 is used as a number like any
    // other.
    QTest::newRow("16-bit wrap") << 65535 << "Watch0" << 0 << QStringList();
    // A counter behind the servers on the scheme never gives a second server a name in use: two
    // processes would run on one ini file.
    QTest::newRow("counter behind the scheme") << 0 << "Watch3" << 3 << QStringList{"Watch1", "Watch2"};
}

void TestMorvaneScheme::insertNamesFromCounter()
{
    QFETCH(int, counter);
    QFETCH(QString, name);
    QFETCH(int, after);
    QFETCH(QStringList, onScheme);
    for (const QString& other : onScheme)
        place(&rectKind, other, QPointF(0, 0));
    rectKind.instanceCounter = quint16(counter);
    QList<DiagramItem*> inserted;
    // The listener switches the mode itself as soon as it hears of the insertion, and the mode
    // check further down finds it unchanged after the release. The lambda refers to a local list,
    // which is sound because nothing is inserted after this function and the connection ends with
    // the scene in cleanup().
    connect(scene.get(), &DiagramScene::itemInserted, this, [&](DiagramItem* item) {
        inserted << item;
        scene->setMode(DiagramScene::AfterInsert);
    });
    scene->insertPlugin = &rectKind;
    scene->setMode(DiagramScene::InsertServer);
    mouse(*scene, QEvent::GraphicsSceneMousePress, QPointF(300, 200));
    mouse(*scene, QEvent::GraphicsSceneMouseMove, QPointF(350, 250));
    mouse(*scene, QEvent::GraphicsSceneMouseRelease, QPointF(350, 250));
    // The whole gesture of press, move and release has to yield one server.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first()->name, name);
    QCOMPARE(int(rectKind.instanceCounter), after);
    // Placed where pressed; the move during the same press does not drag it.
    QCOMPARE(inserted.first()->pos(), QPointF(300, 200));
    QCOMPARE(stackTexts(scene->undoStack()), QStringList{"Add " + name});
    QCOMPARE(scene->mode(), DiagramScene::AfterInsert);
    // Undo takes it out but keeps the number: the next insertion takes the next one.
    scene->undoStack()->undo();
    // The qualified call asks Qt which scene holds the item. After the undo it is null, yet the
    // item object still exists, which is why its pointer can be used here and the command can be
    // redone.
    QVERIFY(!inserted.first()->QGraphicsItem::scene());
    QCOMPARE(int(rectKind.instanceCounter), after);
}

void TestMorvaneScheme::dragPushesOneMovePerItem()
{
    DiagramItem* a = place(&rectKind, "A", QPointF(100, 100));
    DiagramItem* b = place(&rectKind, "B", QPointF(300, 100));
    DiagramItem* c = place(&rectKind, "C", QPointF(500, 100));
    // A click without a drag, and a drag back to the same place, push nothing.
    mouse(*scene, QEvent::GraphicsSceneMousePress, QPointF(100, 100));
    mouse(*scene, QEvent::GraphicsSceneMouseRelease, QPointF(100, 100));
    // Unlike the plain click above, this sends move events, but they cover no distance. An entry
    // may depend only on a changed position, not on move events having arrived.
    drag(*scene, QPointF(100, 100), QPointF(100, 100));
    QCOMPARE(scene->undoStack()->count(), 0);

    // B and C selected, dragged by C by (+20, +30): both move, each with its own start.
    a->setSelected(false);
    b->setSelected(true);
    c->setSelected(true);
    // The press lands on C, which is already selected, so the selection of B and C survives it and
    // Qt moves both by the same offset.
    drag(*scene, QPointF(500, 100), QPointF(520, 130));
    QCOMPARE(b->pos(), QPointF(320, 130));
    QCOMPARE(c->pos(), QPointF(520, 130));
    QCOMPARE(a->pos(), QPointF(100, 100));
    QCOMPARE(scene->undoStack()->count(), 1);
    // The two moves are children of one entry, so a single undo takes back the whole gesture.
    QCOMPARE(scene->undoStack()->command(0)->childCount(), 2);
    scene->undoStack()->undo();
    QCOMPARE(b->pos(), QPointF(300, 100));
    QCOMPARE(c->pos(), QPointF(500, 100));
    scene->undoStack()->redo();
    QCOMPARE(b->pos(), QPointF(320, 130));
}

// Only neighbouring entries on the stack can merge, since QUndoStack offers a new command to the
// one on top. For XYX the Y entry separates the two X moves, hence three entries, while XXX
// collapses into one.
void TestMorvaneScheme::movesMergeByIdentity_data()
{
    QTest::addColumn<QStringList>("names"); // names of the two items
    QTest::addColumn<QString>("order");     // which item each successive move takes
    QTest::addColumn<int>("entries");
    QTest::newRow("same item three times") << QStringList{"X", "Y"} << "XXX" << 1;
    QTest::newRow("X, Y, X") << QStringList{"X", "Y"} << "XYX" << 3;
    // Two servers of one name are still two items: their moves stay apart.
    QTest::newRow("two items of one name") << QStringList{"X", "X"} << "XY" << 2;
}

// Checks that merging loses nothing: however many entries remain, undoing them all leads back to
// the first positions and redoing them all leads to the last ones.
void TestMorvaneScheme::movesMergeByIdentity()
{
    QFETCH(QStringList, names);
    QFETCH(QString, order);
    QFETCH(int, entries);
    DiagramItem* x = place(&rectKind, names.at(0), QPointF(100, 100));
    DiagramItem* y = place(&rectKind, names.at(1), QPointF(100, 300));
    QUndoStack* stack = scene->undoStack();
    for (int i = 0; i < order.size(); ++i) {
        DiagramItem* item = order.at(i) == 'X' ? x : y;
        const QPointF old = item->pos();
        // The item is moved before the command is pushed, just as a drag has already moved it by
        // then. The command gets the old position and finds the new one on the item. push() also
        // calls redo() at once, which must leave the item where it is.
        item->setPos(old + QPointF(10, 0));
        stack->push(new MoveDiagramItemCommand(scene.get(), item, old));
    }
    QCOMPARE(stack->count(), entries);
    // The number of undos differs from row to row, so the loop runs to the bottom of the stack.
    // For XXX one undo has to go from x 130 straight back to 100.
    while (stack->canUndo())
        stack->undo();
    QCOMPARE(x->pos(), QPointF(100, 100));
    QCOMPARE(y->pos(), QPointF(100, 300));
    while (stack->canRedo())
        stack->redo();
    // X moved order.count('X') times by 10.
    QCOMPARE(x->pos(), QPointF(100 + 10 * order.count('X'), 100));
}

void TestMorvaneScheme::drawArrow_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<bool>("made");
    QTest::newRow("server to server") << QPointF(100, 100) << QPointF(400, 100) << true;
    QTest::newRow("ends on empty space") << QPointF(100, 100) << QPointF(800, 800) << false;
    // Both points lie inside A's box, x 50 to 150 and y 80 to 120, so the gesture starts and ends
    // on one server and makes no arrow.
    QTest::newRow("same server") << QPointF(90, 100) << QPointF(110, 105) << false;
    QTest::newRow("starts on empty space") << QPointF(800, 800) << QPointF(400, 100) << false;
}

void TestMorvaneScheme::drawArrow()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(bool, made);
    DiagramItem* a = place(&rectKind, "A", QPointF(100, 100));
    DiagramItem* b = place(&rectKind, "B", QPointF(400, 100));
    // Counted after placing the servers, so the later comparison shows only what the gesture left
    // behind: one more item for an arrow, none otherwise.
    const int before = scene->items().size();
    scene->setMode(DiagramScene::DrawArrow);
    drag(*scene, from, to);
    // The scene stays in drawing mode whether or not an arrow was made, so several can be drawn in
    // a row.
    QCOMPARE(scene->mode(), DiagramScene::DrawArrow);
    // The rubber line is gone in every case.
    QCOMPARE(scene->items().size(), before + (made ? 1 : 0));
    QCOMPARE(a->startArrows.size(), made ? 1 : 0);
    QCOMPARE(b->endArrows.size(), made ? 1 : 0);
    // The checks below take the first arrow of A's list, which exists only when one was made.
    if (!made)
        return;
    QCOMPARE(stackTexts(scene->undoStack()), QStringList{"Add arrow: A - B"});
    // A low z value keeps the arrow beneath the servers, whose boxes then cover the line where
    // they overlap it.
    QCOMPARE(a->startArrows.first()->zValue(), -1000.0);
    // Undone, the arrow leaves both lists, so a save does not write the link.
    scene->undoStack()->undo();
    QVERIFY(a->startArrows.isEmpty());
    QVERIFY(b->endArrows.isEmpty());
}

void TestMorvaneScheme::resizeByGrip()
{
    DiagramItem* a = place(&rectKind, "A", QPointF(100, 100));
    a->setSelected(true);
    // The grip of A at (100, 100) is (144, 114) to (150, 120) in the scene; drag it to (170, 150):
    // width 170 - 100 - (-50) = 120, height 150 - 100 - (-20) = 70.
    drag(*scene, QPointF(147, 117), QPointF(170, 150));
    // The new corner is the release point itself, not the old corner plus the distance dragged.
    // The press was 3 units inside the corner. Adding the drag of 23 to the old width of 100 would
    // give 123, but 120 is expected.
    QCOMPARE(SchemeCodec::wholeRect(a->polygon().boundingRect()), QRect(-50, -20, 120, 70));
    QCOMPARE(a->pos(), QPointF(100, 100));
    // A single entry shows that the grip gesture resizes only. A press inside the item's box could
    // otherwise also start an ordinary move.
    QCOMPARE(stackTexts(scene->undoStack()), QStringList{"Resize A"});
    QCOMPARE(scene->mode(), DiagramScene::SelectMove);
    scene->undoStack()->undo();
    QCOMPARE(SchemeCodec::wholeRect(a->polygon().boundingRect()), QRect(-50, -20, 100, 40));
}

void TestMorvaneScheme::removeServerWithArrows()
{
    DiagramItem* a = place(&rectKind, "A", QPointF(100, 100));
    DiagramItem* b = place(&rectKind, "B", QPointF(400, 100));
    DiagramItem* c = place(&rectKind, "C", QPointF(400, 300));
    Arrow* ab = link(a, b);
    Arrow* ca = link(c, a);
    QUndoStack* stack = scene->undoStack();
    // Removing a server takes its arrows off first, each as an entry of its own beneath the
    // server's. Taking the removal back completely therefore needs three undos.
    stack->push(new RemoveDiagramItemCommand(scene.get(), a));
    // Detached in list order (A's start arrows, then its end arrows), the item's entry on top.
    QCOMPARE(stackTexts(stack), (QStringList{"Remove arrow: A - B", "Remove arrow: C - A", "Remove A"}));
    QVERIFY(!a->QGraphicsItem::scene() && !ab->scene() && !ca->scene());
    // The servers that stay must forget the arrows too, or they would go on holding links to a
    // server that has left the scheme.
    QVERIFY(b->endArrows.isEmpty() && c->startArrows.isEmpty());
    // The first undo brings back only the server. Its arrow lists stay empty until the next two
    // undos reattach C - A and then A - B, in reverse order of removal.
    stack->undo();
    QVERIFY(a->QGraphicsItem::scene());
    QVERIFY(a->startArrows.isEmpty());
    stack->undo();
    stack->undo();
    QCOMPARE(a->startArrows, QList<Arrow*>{ab});
    QCOMPARE(a->endArrows, QList<Arrow*>{ca});
    QCOMPARE(c->startArrows, QList<Arrow*>{ca});
    QVERIFY(ab->scene() && ca->scene());
    while (stack->canRedo())
        stack->redo();
    // Redoing must not push the arrow removals a second time, so the stack still holds three
    // entries after the whole way down and up.
    QCOMPARE(stack->count(), 3);
    QVERIFY(!a->QGraphicsItem::scene() && !ab->scene());
}

void TestMorvaneScheme::otherButtonsIgnored()
{
    DiagramItem* a = place(&rectKind, "A", QPointF(100, 100));
    mouse(*scene, QEvent::GraphicsSceneMousePress, QPointF(100, 100), Qt::RightButton);
    QVERIFY(!a->isSelected());
    // Insert mode with a kind chosen is the state in which a left press would place a server, so
    // the middle button is tried under conditions where only the button can stop it.
    scene->setMode(DiagramScene::InsertServer);
    scene->insertPlugin = &rectKind;
    mouse(*scene, QEvent::GraphicsSceneMousePress, QPointF(600, 600), Qt::MiddleButton);
    // A is the one item left, so the middle press placed nothing.
    QCOMPARE(scene->items().size(), 1);
}

// ---------------------------------------------------------------------------------------------

void TestMorvaneScheme::readKinds_data()
{
    QTest::addColumn<QByteArray>("data");
    // Each kind becomes one string, so a failing comparison shows all its fields at once. The
    // colour is written with alpha first: (1, 2, 3, 4) reads #04010203.
    QTest::addColumn<QStringList>("kinds"); // name/shape/counter/colour
    QTest::newRow("none") << streamBytes([](QDataStream& s) { s << qint16(0); }) << QStringList();
    QTest::newRow("shape byte 5 draws ellipses, colour bytes unsigned")
        << streamBytes([](QDataStream& s) {
               s << qint16(2);
               // Shape byte 5 is read as 1, the ellipse. Red 200 travels as a negative byte and
               // has to come back as c8.
               kind(s, "Watch", 5, 7, QColor(200, 0, 255, 255));
               // The counter is written signed and read unsigned, so -1 becomes 65535.
               kind(s, "Archive", 0, -1, QColor(1, 2, 3, 4));
           })
        << QStringList{"Watch/1/7/#ffc800ff", "Archive/0/65535/#04010203"};
    QTest::newRow("UTF-8 name, cut at a zero byte")
        << streamBytes([](QDataStream& s) {
               s << qint16(1);
               // The six Cyrillic letters take 12 bytes in UTF-8, and the zero byte and the x make
               // 14. The length is given explicitly because QByteArray would otherwise stop at the
               // zero and the cut would not be tested.
               kind(s, QByteArray("Сервер\0x", 14), 0, 0, Qt::black);
           })
        << QStringList{QStringLiteral("Сервер/0/0/#ff000000")};
    QTest::newRow("count beyond the bytes keeps the whole entries")
        << streamBytes([](QDataStream& s) {
               // The count promises 30000 entries, but the data holds one whole entry and the name
               // of a second. The reader must stop where the bytes end and drop the partial entry.
               s << qint16(30000);
               kind(s, "Watch", 0, 1, Qt::black);
               s << QByteArray("Cut");
           })
        << QStringList{"Watch/0/1/#ff000000"};
}

void TestMorvaneScheme::readKinds()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, kinds);
    QStringList got;
    for (const SchemeKind& k : SchemeCodec::readKinds(data))
        got << QStringLiteral("%1/%2/%3/%4").arg(k.name).arg(k.shapeKind).arg(k.counter).arg(k.colour.name(QColor::HexArgb));
    QCOMPARE(got, kinds);
}

void TestMorvaneScheme::readServersStopsAtEnd()
{
    const QByteArray data = streamBytes([](QDataStream& s) {
        s << qint16(-1); // 65535 announced
        server(s, 1, "Watch", "Watchserver1", QRect(10, 20, 100, 50), QPoint(1, 2), true, {"Archive1"});
        // The second record breaks off after its kind. It must not appear half filled in the
        // result, so one server is expected.
        s << qint16(2) << QByteArray("Watch");
    });
    const QList<SchemeServer> servers = SchemeCodec::readServers(data);
    QCOMPARE(servers.size(), 1);
    QCOMPARE(servers.first().name, QStringLiteral("Watchserver1"));
    QCOMPARE(servers.first().rect, QRect(10, 20, 100, 50));
    // The link list is the last part of a record, so a correct value here shows that all the
    // fields before it were read with the right widths.
    QCOMPARE(servers.first().links, QStringList{"Archive1"});
}

void TestMorvaneScheme::programOfPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("program");
    QTest::newRow("path with extension") << "bin/watch.run" << "watch";
    QTest::newRow("bare") << "watch" << "watch";
    // The name is cut at the first dot, not the last, so watch.tar.gz gives watch and not
    // watch.tar.
    QTest::newRow("two dots") << "watch.tar.gz" << "watch";
    // Nothing follows the last slash, so the result is empty. Callers have to expect an empty
    // program name.
    QTest::newRow("ends in a slash") << "bin/" << "";
}

void TestMorvaneScheme::programOfPath()
{
    QFETCH(QString, path);
    QFETCH(QString, program);
    QCOMPARE(SchemeCodec::programOfPath(path), program);
}

void TestMorvaneScheme::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << "Watch" << "Watchserver1" << QStringList{"Archive1"} << false;
    QTest::newRow("kind with a blank") << "Wat ch" << "Watchserver1" << QStringList() << true;
    QTest::newRow("server name with a path") << "Watch" << "../etc" << QStringList() << true;
    QTest::newRow("empty server name") << "Watch" << "" << QStringList() << true;
    QTest::newRow("link with a blank") << "Watch" << "W1" << QStringList{"Arch ive"} << true;
    // Letters outside ASCII are accepted, so the check works on kinds of character and is not a
    // list of Latin letters.
    QTest::newRow("Cyrillic names") << QStringLiteral("Сервер") << QStringLiteral("Сервер1") << QStringList() << false;
    // A zero-width space is not visible, so this name would look empty on the diagram although its
    // length is 1. A plain test for emptiness would let it through.
    QTest::newRow("server name of a zero-width space") << "Watch" << QStringLiteral("\u200b") << QStringList() << true;
    QTest::newRow("server name with a zero-width space") << "Watch" << QStringLiteral("W\u200b1") << QStringList() << true;
    QTest::newRow("server name with a line break") << "Watch" << "W\n1" << QStringList() << true;
    QTest::newRow("link with a control character") << "Watch" << "W1" << QStringList{"A\x01"} << true;
}

void TestMorvaneScheme::refusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QStringList, links);
    QFETCH(bool, refused);
    SchemeServer s;
    s.kind = kind;
    s.name = name;
    s.links = links;
    // An empty text means the record is accepted. Only the presence of a reason is compared, so
    // the wording can change without touching this table.
    QCOMPARE(!SchemeCodec::refusal(s).isEmpty(), refused);
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<mwMorvane> TestMorvaneScheme::loadedWindow()
{
    std::unique_ptr<mwMorvane> w(new mwMorvane(nullptr, appDir.path()));
    QByteArray kinds = streamBytes([](QDataStream& s) {
        s << qint16(2);
        kind(s, "Watch", 0, 3, QColor(0, 255, 0));
        kind(s, "Archive", 1, 7, QColor(255, 128, 0));
    });
    // Record 2 is of a kind the panel does not know; Watchserver1 links to it, to Archive1 and to
    // itself; the supervisor lists them out of number order.
    QByteArray shema = streamBytes([](QDataStream& s) {
        s << qint16(3);
        server(s, 3, "Archive", "DOvariro1", QRect(10, 20, 100, 50), QPoint(500, 300), false, {});
        server(s, 1, "Watch", "Watchserver1", QRect(-50, -20, 100, 40), QPoint(200, 100), true,
               {"DOvariro1", "Gos1", "Watchserver1"});
        server(s, 2, "Inlet", "Gos1", QRect(0, 0, 80, 30), QPoint(50, 60), true, {"Watchserver1"});
    });
    // The kinds have to come first: a scheme record names its kind, and a record whose kind is
    // unknown at that moment gets no item.
    w->CreatePluginsAction(kinds);
    w->CreateShemaAction(shema);
    return w;
}

void TestMorvaneScheme::diagramFromShema()
{
    std::unique_ptr<mwMorvane> w = loadedWindow();
    // The argument is the record number from the payload, not a position in it: DOvariro1 was
    // listed first but is found under 3.
    DiagramItem* watch = w->getDiagramitemByPluginid(1);
    DiagramItem* archive = w->getDiagramitemByPluginid(3);
    QVERIFY(watch && archive);
    QVERIFY(!w->getDiagramitemByPluginid(2)); // unknown kind: no item
    QCOMPARE(watch->name, QStringLiteral("Watchserver1"));
    QVERIFY(watch->running);
    QVERIFY(!archive->running);
    QCOMPARE(watch->startStopAction->text(), QStringLiteral("Stop Programm"));
    QCOMPARE(archive->startStopAction->text(), QStringLiteral("Start Programm"));
    // The action carries the server's name as its data, so whoever handles the trigger can tell
    // which server is meant without knowing the item.
    QCOMPARE(watch->startStopAction->data().toByteArray(), QByteArray("Watchserver1"));
    QCOMPARE(watch->contextMenu->title(), QStringLiteral("Watchserver1"));
    QCOMPARE(archive->pos(), QPointF(500, 300));
    QVERIFY(archive->polygon().size() > 5); // ellipse kind
    // Arrows to DOvariro1 and to itself; the one to Gos1 is kept for saving.
    QCOMPARE(watch->startArrows.size(), 2);
    // A server may link to itself. Such an arrow is in both lists of the same item.
    QCOMPARE(watch->startArrows.at(1)->endItem, watch);
    // Gos1 has a record but no item, so no arrow can be drawn to it. Keeping the name aside
    // prevents a save from silently dropping the link.
    QCOMPARE(watch->keptLinks, QStringList{"Gos1"});
    QCOMPARE(archive->endArrows.size(), 1);
    // Loading is not an edit. Were it on the stack, undo could take the loaded scheme apart, and a
    // fresh window would look as if it had unsaved changes.
    QCOMPARE(w->schemeScene()->undoStack()->count(), 0);
}

void TestMorvaneScheme::saveWritesByRecordNumber()
{
    std::unique_ptr<mwMorvane> w = loadedWindow();
    DiagramScene* s = w->schemeScene();
    // Move DOvariro1 and place a new Watch server, which goes after the loaded ones.
    w->getDiagramitemByPluginid(3)->setPos(510, 333);
    // The new item shares the kind object of a loaded server. Being absent from the payload, it
    // has no record number and is written after the numbered ones.
    auto* placed = new DiagramItem(w->getDiagramitemByPluginid(1)->plugin);
    placed->name = QStringLiteral("Watch4");
    placed->setPos(QPointF(700.5, 99.4)); // rounds half up: 701, 99
    s->addServer(placed);

    // Records go out by number, 1, 2, 3, although they arrived as 3, 1, 2. Links may change order
    // as well: Watchserver1 came with DOvariro1, Gos1, itself and leaves with DOvariro1, itself,
    // Gos1, because kept links follow the arrows.
    const QByteArray expected = streamBytes([](QDataStream& d) {
        d << QByteArray("Admin") << qint16(4);
        // Record 1, links: its arrows' ends in order, then the kept link.
        d << QByteArray("Watch") << QByteArray("Watchserver1") << QRect(-50, -20, 100, 40) << QPoint(200, 100)
          << qint16(3) << QByteArray("DOvariro1") << QByteArray("Watchserver1") << QByteArray("Gos1");
        // Record 2, of the unknown kind, back as it came.
        d << QByteArray("Inlet") << QByteArray("Gos1") << QRect(0, 0, 80, 30) << QPoint(50, 60) << qint16(1)
          << QByteArray("Watchserver1");
        // Record 3 with its new position only.
        d << QByteArray("Archive") << QByteArray("DOvariro1") << QRect(10, 20, 100, 50) << QPoint(510, 333)
          << qint16(0);
        d << QByteArray("Watch") << QByteArray("Watch4") << QRect(-50, -20, 100, 40) << QPoint(701, 99) << qint16(0);
        // The tail holds the number of kinds and then one counter per kind, in the order the kinds
        // arrived. It is still 3 for Watch, since adding an item directly does not touch the
        // counter.
        d << qint16(2) << qint16(3) << qint16(7);
    });
    // Both sides are compared as hex, so a failing test prints readable bytes.
    QCOMPARE(w->saveShemaData().toHex(), expected.toHex());
    // No link: nothing sent, said so, and the edits stay.
    s->undoStack()->push(new MoveDiagramItemCommand(s, placed, QPointF(0, 0)));
    w->Save();
    QCOMPARE(prompter.boxes.size(), 1);
    // The entry is still there after the failed save, so the edits still count as unsaved and can
    // be undone.
    QCOMPARE(s->undoStack()->count(), 1);
}

void TestMorvaneScheme::saveBeforeShemaRefused()
{
    mwMorvane w(nullptr, appDir.path());
    QByteArray kinds = streamBytes([](QDataStream& s) { s << qint16(0); });
    w.CreatePluginsAction(kinds);
    // The kinds have arrived but the scheme has not. Writing now would send an empty scheme in
    // place of one the window has yet to see.
    w.Save();
    QCOMPARE(prompter.boxes.size(), 1);
    QVERIFY(prompter.boxes.first().contains("nothing saved"));
}

void TestMorvaneScheme::saveRefusesARepeatedName()
{
    std::unique_ptr<mwMorvane> w = loadedWindow();
    auto* twin = new DiagramItem(w->getDiagramitemByPluginid(1)->plugin);
    twin->name = QStringLiteral("Watchserver1");
    // addServer() accepts the repeated name without complaint, so the check at saving is what
    // catches it.
    w->schemeScene()->addServer(twin);
    w->Save();
    QCOMPARE(prompter.boxes.size(), 1);
    QVERIFY2(prompter.boxes.first().contains("the server name \"Watchserver1\" is used twice"),
             qPrintable(prompter.boxes.first()));
}

void TestMorvaneScheme::saveEmptyScheme()
{
    mwMorvane w(nullptr, appDir.path());
    QByteArray kinds = streamBytes([](QDataStream& s) {
        s << qint16(2);
        kind(s, "Watch", 0, 3, Qt::green);
        // The counter -2 is held as 65534 and must be written back as -2. The bytes are the same
        // either way, so no value is lost in the round trip.
        kind(s, "Archive", 1, -2, Qt::red);
    });
    QByteArray shema = streamBytes([](QDataStream& s) { s << qint16(0); });
    w.CreatePluginsAction(kinds);
    w.CreateShemaAction(shema);
    QVERIFY(w.schemeScene()->items().isEmpty());
    // Count 0, then the two counters as they came (65534 goes back as -2).
    QCOMPARE(w.saveShemaData().toHex(), streamBytes([](QDataStream& d) {
                                            d << QByteArray("Admin") << qint16(0) << qint16(2) << qint16(3) << qint16(-2);
                                        }).toHex());
}

// Edits kept over a scheme sent again with other kinds: a server of a kind the diagram was not
// built with still goes back as it came, and one placed of a kind no longer known refuses the save.
void TestMorvaneScheme::keptEditsOverNewKinds()
{
    std::unique_ptr<mwMorvane> w = loadedWindow();
    DiagramScene* s = w->schemeScene();
    auto* placed = new DiagramItem(w->getDiagramitemByPluginid(1)->plugin);
    placed->name = QStringLiteral("Watch4");
    s->addServer(placed);
    // The item was added without an undo entry, so this push is what makes the window see unsaved
    // edits. They are the reason the scheme sent next is not taken over.
    s->undoStack()->push(new MoveDiagramItemCommand(s, placed, QPointF(0, 0)));
    QByteArray kinds = streamBytes([](QDataStream& d) {
        d << qint16(2);
        kind(d, "Archive", 1, 7, QColor(255, 128, 0));
        kind(d, "Inlet", 0, 1, Qt::blue);
    });
    // The new scheme is empty on purpose: if it replaced the diagram, record 1 would be gone, and
    // the lookup below shows that it is not.
    QByteArray shema = streamBytes([](QDataStream& d) { d << qint16(0); });
    w->CreatePluginsAction(kinds);
    w->CreateShemaAction(shema);
    QVERIFY(w->getDiagramitemByPluginid(1));
    QCOMPARE(s->undoStack()->count(), 1);
    // Inlet is a known kind by now, but record 2 still has no item and has to be written from the
    // stored record. The searched bytes include the length prefixes, so kind and name must stand
    // next to each other as in a real record.
    QVERIFY(w->saveShemaData().contains(streamBytes([](QDataStream& d) { d << QByteArray("Inlet") << QByteArray("Gos1"); })));
    w->Save();
    QCOMPARE(prompter.boxes.size(), 1);
    QVERIFY2(prompter.boxes.first().contains("the server kind \"Watch\" of Watch4 is no longer known"),
             qPrintable(prompter.boxes.first()));
}

void TestMorvaneScheme::kindsReplacedWhileInserting()
{
    std::unique_ptr<mwMorvane> w = loadedWindow();
    DiagramScene* s = w->schemeScene();
    // Leaves the scene halfway through an insertion, holding a pointer to a kind that the next
    // payload replaces.
    s->insertPlugin = w->getDiagramitemByPluginid(1)->plugin;
    s->setMode(DiagramScene::InsertServer);
    QByteArray kinds = streamBytes([](QDataStream& d) {
        d << qint16(1);
        kind(d, "Watch", 0, 9, Qt::blue);
    });
    w->CreatePluginsAction(kinds);
    // Back to selecting, no kind to insert: a press now places nothing.
    QCOMPARE(s->mode(), DiagramScene::SelectMove);
    // Were the pointer kept, the next press in insert mode would build a server on a kind that has
    // been replaced.
    QVERIFY(!s->insertPlugin);
    // The items still on show paint with their old kinds, which are still alive.
    QImage image(800, 400, QImage::Format_ARGB32);
    QPainter painter(&image);
    // The pixels are not examined. The point is that painting reads each item's kind, which would
    // go wrong if the old kinds had been deleted along with the list.
    s->render(&painter, QRectF(0, 0, 800, 400), QRectF(0, 0, 800, 400));
    painter.end();
    QByteArray shema = streamBytes([](QDataStream& d) {
        d << qint16(1);
        server(d, 1, "Watch", "Watchserver1", QRect(-50, -20, 100, 40), QPoint(200, 100), true, {});
    });
    w->CreateShemaAction(shema);
    // With no edits pending, this scheme is taken over, and the rebuilt item refers to the new
    // kind, whose counter is 9 and not the earlier 3.
    QCOMPARE(w->getDiagramitemByPluginid(1)->plugin->instanceCounter, quint16(9));
    // The last four bytes are two 16-bit numbers: one kind, counter 9. The old kinds no longer
    // count here, even though they outlived their replacement for a while.
    QCOMPARE(w->saveShemaData().right(4), streamBytes([](QDataStream& d) { d << qint16(1) << qint16(9); }));
}

void TestMorvaneScheme::newKindDialog_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("box");     // part of the box text, empty: none
    QTest::addColumn<bool>("stillOpen");
    QTest::newRow("empty name") << "" << "Watchserver" << QStringLiteral("Enter the server name.") << true;
    QTest::newRow("name with a blank") << "New kind" << "Watchserver" << "blanks" << true;
    QTest::newRow("existing kind") << "Watch" << "Watchserver" << "exists already" << true;
    QTest::newRow("program of dots") << "Fresh" << "..." << "no file" << true;
    // With no program chosen the dialog closes without a word, so this row expects neither a box
    // nor an open dialog.
    QTest::newRow("no program chosen") << "Fresh" << "" << "" << false;
    // The input passes every check and fails only for want of a link. The dialog stays open, so
    // what was typed is not lost.
    QTest::newRow("good request without a link") << "Fresh" << "bin/fresh.run" << "not sent" << true;
}

void TestMorvaneScheme::newKindDialog()
{
    QFETCH(QString, name);
    QFETCH(QString, program);
    QFETCH(QString, box);
    QFETCH(bool, stillOpen);
    std::unique_ptr<mwMorvane> w = loadedWindow();
    QDialog* dialog = nullptr;
    // The dialog is looked up among the top-level widgets by the object name of its line edit, so
    // renaming that edit breaks this test.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->findChild<QLineEdit*>(QStringLiteral("Name of server")) && top->isHidden())
            dialog = qobject_cast<QDialog*>(top);
    }
    QVERIFY(dialog);
    w->addNewPluginInSettings();
    QVERIFY(dialog->isVisible());
    auto* combo = dialog->findChild<QComboBox*>();
    // The list is emptied and filled from the row, so the outcome does not depend on what the
    // window put there. An empty program leaves the list without an entry.
    combo->clear();
    if (!program.isEmpty())
        combo->addItem(program);
    dialog->findChild<QLineEdit*>(QStringLiteral("Name of server"))->setText(name);
    // The slot behind the OK button is called directly, so the checks run before the next line
    // without a click or an event loop.
    w->buttonOk();
    QCOMPARE(prompter.boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty())
        QVERIFY2(prompter.boxes.first().contains(box), qPrintable(prompter.boxes.first()));
    QCOMPARE(dialog->isVisible(), stillOpen);
    // Several rows leave the dialog open, so it is hidden before the window is destroyed.
    dialog->hide();
}

// Supplies main() with the application object that the widgets, the scene and the event delivery
// in these tests need.
QTEST_MAIN(TestMorvaneScheme)
#include "tst_morvane_scheme.moc"
