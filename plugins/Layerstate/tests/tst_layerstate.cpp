// Layerstate in the client host with the real map plug-in, fed by a Routewatch kernel in process
// on the test database: every request the plug-in sends through the stand-in connection is run
// by the kernel and its answer handed back. Map gestures are the map's Notifyer signals in the
// map's order (the primitives under the cursor, then the press).

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QUndoStack>
#include <QtTest>

#include "common/clientprompter.h"
#include "common/dinamicmapmodel.h"
#include "common/interfaces.h"
#include "plugins/operative/graphics/graphobject.h"
#include "servers/Routewatch/tests/rwrig.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"

namespace {

constexpr int kAdmin = 1, kEditor = 2, kObserver = 3;
constexpr int kLayer = 30;
constexpr int kRoleLayerId = 33, kRoleGraphObject = 35, kRoleModKind = 38;
constexpr int kModNone = 0, kModAdded = 2, kModChanged = 3;

class Prompter : public ClientPrompter
{
public:
    int threeWay = QMessageBox::Cancel;
    QStringList asked;
    QStringList warned;
    // Questions asked beside the live view wait here until the test answers them.
    QList<std::function<void(int)>> open;
    QStringList modal;
    int questionYesNoCancel(QWidget*, const QString& title, const QString&) override
    {
        asked << title;
        modal << title;
        return threeWay;
    }
    void askYesNoCancel(QWidget*, const QString& title, const QString&, QObject*,
                        const std::function<void(int)>& answered) override
    {
        asked << title;
        open << answered;
    }
    void warning(QWidget*, const QString&, const QString& text) override { warned << text; }
};

// The record of an item's graphic object: only its fields are read, no code of the classes runs
// here (the plug-in module has a copy of its own).
const GraphObData* record(const QStandardItem* item)
{
    const qint64 address = item ? item->data(kRoleGraphObject).toLongLong() : 0;
    if (!address)
        return nullptr;
    return static_cast<const GraphObData*>(reinterpret_cast<const GraphObject*>(static_cast<quintptr>(address)));
}

QByteArray v11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

} // namespace

class TestLayerstate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void loadsTreeWithRights_data();
    void loadsTreeWithRights();
    void provisionalIdsReplacedBySave();
    void newObjectNameTakesStoredId();
    void saveAnswerClearsOnlyConfirmed_data();
    void saveAnswerClearsOnlyConfirmed();
    void editMadeOnAnOlderObjectIsKept_data();
    void editMadeOnAnOlderObjectIsKept();
    void deleteMadeOnAnOlderObjectIsKept();
    void reloadThenSave_data();
    void reloadThenSave();
    void undoDeleteRestoresKind_data();
    void undoDeleteRestoresKind();
    void commandsFindTargetByIdentity();
    void addNodesOnMap_data();
    void addNodesOnMap();
    void placeAndMoveSinglePoint();
    void deleteEdgeNodes();
    void moveNodeBetweenPresses();
    void choiceForgottenWhenStackMoves();
    void deletedObjectLeavesTheMap();
    void doubleClickCentresMap_data();
    void doubleClickCentresMap();
    void reconnectAsksFirst_data();
    void reconnectAsksFirst();
    void reconnectQuestionWithTheRealBox();
    void quitAsksBeforeUnsavedEdits_data();
    void quitAsksBeforeUnsavedEdits();
    void treeAskedBeforeAnEditKeepsIt_data();
    void treeAskedBeforeAnEditKeepsIt();
    void saveWhileLinkDownKeepsEdits();
    void emptyTreeSaysWhy_data();
    void emptyTreeSaysWhy();

private:
    bool seed();
    void roundTrip(const QByteArray& command, int user);
    QByteArray sent(const QByteArray& command);
    void reload(int user = kEditor);
    void save(int user = kEditor);
    QTreeView* tree();
    QStandardItemModel* model();
    QAction* action(const QString& text);
    QUndoStack* undoStack();
    QStandardItem* layerItem();
    QStandardItem* itemByDesc(const QString& desc);
    void selectItem(QStandardItem* item);
    QStandardItem* addObject(int type);
    MapQt::MapObject* mapObject(int layer);
    int primitiveOf(bool nodes);
    void press(const QPoint& at, const QList<MapPrimitiveRib>& hits = {}, Qt::MouseButton button = Qt::RightButton);
    void moveTo(const QPoint& at);
    QList<MapPrimitiveRib> nodeHit(const QPoint& node);
    QList<MapPrimitiveRib> edgeHit(const QPoint& a, const QPoint& b);
    int dbCount(const QString& sql);
    // Drags the middle node of line "ln" from (500, 500) to (600, 600); returns its item.
    QStandardItem* moveLineNode();

    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<RwRig> rig;
    HostFixture host;
    QObject* ls = nullptr;
    QObject* connection = nullptr;
    Prompter prompter;
};

void TestLayerstate::initTestCase()
{
    ClientPrompter::setActive(&prompter);
    tdb.reset(new TestDatabase(QStringLiteral("lsdb")));
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(host.start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                        {QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")},
                        {QStringLiteral(LAYERSTATE_PLUGIN), QStringLiteral("libLayerstate.so")}}));
    host.host->resize(1200, 800);
    for (VeltPlugin* p : qAsConst(*host.host->GetPlugins())) {
        if (p->plugin->Name() == QLatin1String("LayerstatePlugin"))
            ls = p->object;
        if (p->plugin->Name() == QLatin1String("Connection"))
            connection = p->object;
    }
    QVERIFY(ls);
    QVERIFY(connection);
    QVERIFY(host.host->GetMapInterface());
    QVERIFY(tree());
}

void TestLayerstate::init()
{
    prompter.asked.clear();
    prompter.modal.clear();
    prompter.open.clear();
    prompter.warned.clear();
    prompter.threeWay = QMessageBox::No;
    rig.reset(new RwRig);
    rig->k->useDatabase(tdb->db());
    QVERIFY(seed());
    reload();
    QVERIFY(layerItem());
}

void TestLayerstate::cleanup()
{
    // The next test starts from a saved state: nothing to ask about.
    undoStack()->setClean();
    rig.reset();
}

void TestLayerstate::cleanupTestCase()
{
    host.stop();
    ClientPrompter::setActive(nullptr);
}

// Users 1 (administrator), 2 (205: editing on layer 30), 3 (201: observing layer 30). Layer 30
// "Objects" under the graphic-objects root holds a square 101, a line 102 and a circle 103.
bool TestLayerstate::seed()
{
    bool ok = true;
    for (const char* table : {"\"OpChk_GraphObjs\"", "\"Person_Setup\"", "\"OpChk_Layers\" WHERE \"Id\" > 4", "\"Connections\""})
        ok &= tdb->exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES (1, 'a', true),"
                                   " (2, 'e', false), (3, 'o', false)"));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (30, 1, 'Objects')"));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 2, 30, 205), (2, 3, 30, 201)"));
    ok &= tdb->exec(QStringLiteral(
        "INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\") VALUES"
        " (101, 30, 3, 'sq', '[(0, 0),(1000, 0),(1000, 1000),(0, 1000)]'),"
        " (102, 30, 2, 'ln', '[(0, 0),(500, 500),(1000, 0)]'),"
        " (103, 30, 4, 'ci', '[(200, 300)]')"));
    return ok;
}

QStandardItem* TestLayerstate::moveLineNode()
{
    QStandardItem* line = itemByDesc(QStringLiteral("ln"));
    selectItem(line);
    const QPoint mid(500, 500);
    moveTo(mid);
    press(mid, nodeHit(mid));
    press(QPoint(600, 600));
    return line;
}

int TestLayerstate::dbCount(const QString& sql)
{
    return tdb->scalar(sql).toInt();
}

QByteArray TestLayerstate::sent(const QByteArray& command)
{
    QByteArray data;
    QMetaObject::invokeMethod(connection, "sentData", Qt::DirectConnection, Q_RETURN_ARG(QByteArray, data),
                              Q_ARG(QByteArray, command));
    return data;
}

void TestLayerstate::roundTrip(const QByteArray& command, int user)
{
    rig->clear();
    QByteArray c = command;
    QByteArray d = sent(command);
    rig->k->AdminCommand(c, d, user, nullptr);
    const QList<SentAction> answers = rig->named(command);
    QVERIFY2(!answers.isEmpty(), command.constData());
    QMetaObject::invokeMethod(connection, "deliver", Qt::DirectConnection, Q_ARG(QByteArray, command),
                              Q_ARG(QByteArray, answers.last().a3));
}

void TestLayerstate::reload(int user)
{
    QMetaObject::invokeMethod(ls, "onGetClicked", Qt::DirectConnection);
    roundTrip("Get_tree_graphobj", user);
}

void TestLayerstate::save(int user)
{
    QMetaObject::invokeMethod(ls, "onSaveClicked", Qt::DirectConnection);
    roundTrip("Fix_graphobjects", user);
}

QTreeView* TestLayerstate::tree()
{
    for (QTreeView* v : host.host->findChildren<QTreeView*>())
        if (v->model() && v->model()->headerData(0, Qt::Horizontal).toString() == QLatin1String("Graphic layers/objects"))
            return v;
    return nullptr;
}

QStandardItemModel* TestLayerstate::model()
{
    return qobject_cast<QStandardItemModel*>(tree()->model());
}

QAction* TestLayerstate::action(const QString& text)
{
    for (QAction* a : tree()->parentWidget()->parentWidget()->findChildren<QAction*>())
        if (a->text() == text)
            return a;
    for (QAction* a : ls->findChildren<QAction*>())
        if (a->text() == text)
            return a;
    return nullptr;
}

QUndoStack* TestLayerstate::undoStack()
{
    return ls->findChild<QUndoStack*>();
}

QStandardItem* TestLayerstate::layerItem()
{
    QStandardItemModel* m = model();
    return m->rowCount() > 0 ? m->item(0, 0) : nullptr;
}

QStandardItem* TestLayerstate::itemByDesc(const QString& desc)
{
    QStandardItem* layer = layerItem();
    for (int r = 0; layer && r < layer->rowCount(); ++r)
        if (record(layer->child(r, 0)) && record(layer->child(r, 0))->desc == desc)
            return layer->child(r, 0);
    return nullptr;
}

void TestLayerstate::selectItem(QStandardItem* item)
{
    QMetaObject::invokeMethod(ls, "select", Qt::DirectConnection, Q_ARG(QModelIndex, item->index()));
}

// Adds an object of the type under the layer through the type menu; the new object is current.
QStandardItem* TestLayerstate::addObject(int type)
{
    selectItem(layerItem());
    QAction* add = action(QStringLiteral("Add"));
    if (!add || !add->menu())
        return nullptr;
    for (QAction* a : add->menu()->actions())
        if (a->data().toInt() == type)
            a->trigger();
    QStandardItem* layer = layerItem();
    return layer->child(layer->rowCount() - 1, 0);
}

MapQt::MapObject* TestLayerstate::mapObject(int layer)
{
    MapQt::DinamicMapModel* m = host.host->GetMapInterface()->GetMapModel(0);
    MapQt::MapRegion* region = m ? m->region(MapQt::RegionOperative) : nullptr;
    if (!region || region->layers.size() <= layer || region->layers[layer]->objects.isEmpty())
        return nullptr;
    return region->layers[layer]->objects.first();
}

// The position, in the editing map object, of the node markers (style 2) or of the edges (the
// blue plain trace): what the map reports as the hit primitive.
int TestLayerstate::primitiveOf(bool nodes)
{
    MapQt::MapObject* edit = mapObject(0);
    for (int i = 0; edit && i < edit->primitives.size(); ++i) {
        const MapQt::MapPrimitive* p = edit->primitives[i];
        if (p->type != MapQt::TypeTrace)
            continue;
        const auto* t = static_cast<const MapQt::MapTrace*>(p);
        if (nodes ? t->style == 2 : (t->style == 0 && t->pen && t->pen->color() == QColor(Qt::blue)))
            return i;
    }
    return -1;
}

QList<MapPrimitiveRib> TestLayerstate::nodeHit(const QPoint& node)
{
    return {{MapQt::RegionOperative, 0, 0, primitiveOf(true), node.x(), node.y(), 0, 0}};
}

QList<MapPrimitiveRib> TestLayerstate::edgeHit(const QPoint& a, const QPoint& b)
{
    return {{MapQt::RegionOperative, 0, 0, primitiveOf(false), a.x(), a.y(), b.x(), b.y()}};
}

void TestLayerstate::press(const QPoint& at, const QList<MapPrimitiveRib>& hits, Qt::MouseButton button)
{
    Notifyer* n = host.host->GetMapInterface()->GetMapNotifyer(0);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(10, 10), button, button, Qt::NoModifier);
    QList<MapPrimitiveRib> ribs = hits;
    if (!ribs.isEmpty())
        emit n->OnMapPrimitivesClickedSignal(&ribs, 10, 10, &e);
    emit n->OnMapMouseDownSignal(at.x(), at.y(), &e);
}

void TestLayerstate::moveTo(const QPoint& at)
{
    Notifyer* n = host.host->GetMapInterface()->GetMapNotifyer(0);
    QMouseEvent e(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    emit n->OnMapMouseMoveSignal(at.x(), at.y(), &e);
}

// ---------------------------------------------------------------------------------------------

void TestLayerstate::loadsTreeWithRights_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<bool>("editable");
    QTest::newRow("editor: tools on") << kEditor << true;
    QTest::newRow("observer: read-only") << kObserver << false;
}

void TestLayerstate::loadsTreeWithRights()
{
    QFETCH(int, user);
    QFETCH(bool, editable);
    reload(user);
    QStandardItem* layer = layerItem();
    QVERIFY(layer);
    QCOMPARE(layer->text(), QStringLiteral("Objects"));
    QCOMPARE(layer->data(kRoleLayerId).toInt(), kLayer);
    QCOMPARE(layer->rowCount(), 3);
    QStandardItem* square = itemByDesc(QStringLiteral("sq"));
    QVERIFY(square);
    QCOMPARE(record(square)->id, 101);
    QCOMPARE(record(square)->points.size(), 4);
    QCOMPARE(square->data(kRoleModKind).toInt(), kModNone);
    selectItem(square);
    QCOMPARE(action(QStringLiteral("Del"))->isEnabled(), editable);
    QCOMPARE(action(QStringLiteral("Add node"))->isEnabled(), editable);
    // A read-only object takes no gesture: a press at a node's place moves nothing.
    const QPoint corner(1000, 1000);
    moveTo(corner);
    press(corner, nodeHit(corner));
    press(QPoint(1500, 1500));
    QCOMPARE(record(square)->points.value(2), editable ? QPoint(1500, 1500) : corner);
}

void TestLayerstate::provisionalIdsReplacedBySave()
{
    // Three new circles under a tree whose greatest id is 103: -104, -105, -106.
    QList<QStandardItem*> added;
    action(QStringLiteral("Add node"))->setChecked(false);
    for (int i = 0; i < 3; ++i) {
        added << addObject(4);
        QVERIFY(added.last());
        action(QStringLiteral("Add node"))->setChecked(true);
        press(QPoint(100 * i, 50)); // places the circle's point
        action(QStringLiteral("Add node"))->setChecked(false);
    }
    QCOMPARE(record(added[0])->id, -104);
    QCOMPARE(record(added[2])->id, -106);
    // The provisional id is no part of the name; each new object of a type has a number of its own.
    QCOMPARE(record(added[0])->desc, QStringLiteral("[New Circle 1]"));
    QCOMPARE(record(added[1])->desc, QStringLiteral("[New Circle 2]"));
    QCOMPARE(record(added[2])->desc, QStringLiteral("[New Circle 3]"));
    QCOMPARE(added[1]->data(kRoleModKind).toInt(), kModAdded);
    QVERIFY(action(QStringLiteral("Save"))->isEnabled());

    QMetaObject::invokeMethod(ls, "onSaveClicked", Qt::DirectConnection);
    // The body: per new object the layer id and the record, then -1 and no deleted ids.
    const QByteArray expected = v11([&](QDataStream& s) {
        for (QStandardItem* item : added)
            s << qint32(kLayer) << record(item);
        s << qint32(-1) << qint32(0);
    });
    QCOMPARE(sent("Fix_graphobjects").toHex(), expected.toHex());
    roundTrip("Fix_graphobjects", kEditor);
    for (QStandardItem* item : added) {
        // The server's sequence gives the ids (the seeded rows took theirs by hand).
        const int id = record(item)->id;
        QVERIFY(id > 0);
        QCOMPARE(item->data(kRoleModKind).toInt(), kModNone);
        QCOMPARE(dbCount(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\" WHERE \"Id\" = %1").arg(id)), 1);
    }
    QVERIFY(!action(QStringLiteral("Save"))->isEnabled());
    QVERIFY(prompter.warned.isEmpty());
    QVERIFY(undoStack()->isClean());
}

// A polygon drawn and saved keeps the name it was stored under: in the tree, in the database and
// after a reload, with the id the server gave and no trace of the provisional one.
void TestLayerstate::newObjectNameTakesStoredId()
{
    action(QStringLiteral("Add node"))->setChecked(false);
    QStandardItem* item = addObject(3);
    QVERIFY(item);
    action(QStringLiteral("Add node"))->setChecked(true);
    for (const QPoint& p : {QPoint(0, 0), QPoint(400, 0), QPoint(400, 300)})
        press(p);
    action(QStringLiteral("Add node"))->setChecked(false);
    QVERIFY(record(item)->id < 0);
    const QString name = QStringLiteral("[New Polygon 1]");
    QCOMPARE(item->text(), name);
    save();
    const int id = record(item)->id;
    QVERIFY(id > 0);
    QCOMPARE(record(item)->desc, name);
    QCOMPARE(item->text(), name);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Desc\" FROM \"OpChk_GraphObjs\" WHERE \"Id\" = %1").arg(id)).toString(),
             name);
    QCOMPARE(item->data(kRoleModKind).toInt(), kModNone);
    QVERIFY(undoStack()->isClean());
    reload();
    QStandardItem* again = itemByDesc(name);
    QVERIFY(again);
    QCOMPARE(record(again)->id, id);
}

void TestLayerstate::saveAnswerClearsOnlyConfirmed_data()
{
    QTest::addColumn<int>("saver");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("editor: every item confirmed") << kEditor << true;
    QTest::newRow("rights gone before the save: nothing confirmed") << kObserver << false;
    QTest::newRow("administrator: confirmed") << kAdmin << true;
}

void TestLayerstate::saveAnswerClearsOnlyConfirmed()
{
    QFETCH(int, saver);
    QFETCH(bool, confirmed);
    // One change, one delete, one new object in one save.
    QStandardItem* line = moveLineNode();
    QCOMPARE(line->data(kRoleModKind).toInt(), kModChanged);
    selectItem(itemByDesc(QStringLiteral("ci")));
    QMetaObject::invokeMethod(ls, "onDelClicked", Qt::DirectConnection);
    QStandardItem* added = addObject(4);
    action(QStringLiteral("Add node"))->setChecked(true);
    press(QPoint(7, 7));
    action(QStringLiteral("Add node"))->setChecked(false);

    save(saver);
    // A refused save loses nothing: the new object keeps its provisional id and kind, the change
    // stays marked, the delete is still pending, "Save" stays on and the operator is told.
    QCOMPARE(record(added)->id > 0, confirmed);
    QCOMPARE(added->data(kRoleModKind).toInt(), confirmed ? kModNone : kModAdded);
    QCOMPARE(line->data(kRoleModKind).toInt(), confirmed ? kModNone : kModChanged);
    QCOMPARE(action(QStringLiteral("Save"))->isEnabled(), !confirmed);
    QCOMPARE(prompter.warned.size(), confirmed ? 0 : 1);
    QCOMPARE(dbCount(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\" WHERE \"Id\" = 103")), confirmed ? 0 : 1);
    if (confirmed)
        return;
    // The same edits saved again with the rights back: all of it arrives.
    QMetaObject::invokeMethod(ls, "onSaveClicked", Qt::DirectConnection);
    QByteArray body = sent("Fix_graphobjects");
    QVERIFY(body.contains(v11([](QDataStream& s) { s << qint32(-1) << qint32(1) << qint32(103); })));
    roundTrip("Fix_graphobjects", kEditor);
    QVERIFY(record(added)->id > 0);
    QCOMPARE(line->data(kRoleModKind).toInt(), kModNone);
    QCOMPARE(dbCount(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\" WHERE \"Id\" = 103")), 0);
    QVERIFY(!action(QStringLiteral("Save"))->isEnabled());
}

void TestLayerstate::editMadeOnAnOlderObjectIsKept_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("stored"); // the line's name in the database afterwards
    QTest::newRow("changed since") << QStringLiteral("UPDATE \"OpChk_GraphObjs\" SET \"Desc\" = 'theirs' WHERE \"Id\" = 102")
                                   << QStringLiteral("changed on the server by another user") << QStringLiteral("theirs");
    QTest::newRow("deleted meanwhile") << QStringLiteral("DELETE FROM \"OpChk_GraphObjs\" WHERE \"Id\" = 102")
                                       << QStringLiteral("deleted on the server by another user") << QString();
}

// Another user changed or deleted the line after this editor loaded it: the edit is not stored
// over theirs, stays unsaved, and the operator is told why.
void TestLayerstate::editMadeOnAnOlderObjectIsKept()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, told);
    QFETCH(QString, stored);
    QStandardItem* line = moveLineNode();
    QCOMPARE(line->data(kRoleModKind).toInt(), kModChanged);
    QVERIFY(tdb->exec(meanwhile));
    save(kEditor);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Desc\" FROM \"OpChk_GraphObjs\" WHERE \"Id\" = 102")).toString(), stored);
    QCOMPARE(line->data(kRoleModKind).toInt(), kModChanged);
    QVERIFY(action(QStringLiteral("Save"))->isEnabled());
    QCOMPARE(prompter.warned.size(), 1);
    QVERIFY2(prompter.warned.first().contains(told), qPrintable(prompter.warned.first()));
}

// Another user changed the square after this editor loaded it and deleted it here: their object
// stays, the delete stays unsaved, and the operator is told why.
void TestLayerstate::deleteMadeOnAnOlderObjectIsKept()
{
    selectItem(itemByDesc(QStringLiteral("sq")));
    QMetaObject::invokeMethod(ls, "onDelClicked", Qt::DirectConnection);
    QVERIFY(tdb->exec(QStringLiteral("UPDATE \"OpChk_GraphObjs\" SET \"Desc\" = 'theirs' WHERE \"Id\" = 101")));
    save(kEditor);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Desc\" FROM \"OpChk_GraphObjs\" WHERE \"Id\" = 101")).toString(),
             QStringLiteral("theirs"));
    QVERIFY(action(QStringLiteral("Save"))->isEnabled());
    QCOMPARE(prompter.warned.size(), 1);
    QVERIFY2(prompter.warned.first().contains(QLatin1String("changed on the server by another user")), qPrintable(prompter.warned.first()));
}

// Another user changes the square meanwhile and this editor reads the tree again, then saves an
// edit of the line: what it sends (the objects, the deleted ids, the copies they were made on) is
// all of that read, so the other user's square stays. Before the reload: nothing, or a delete of
// the square the server refused as made before the other user's change.
void TestLayerstate::reloadThenSave_data()
{
    QTest::addColumn<bool>("refusedBefore");
    QTest::newRow("nothing unsaved") << false;
    QTest::newRow("a delete refused") << true;
}

void TestLayerstate::reloadThenSave()
{
    QFETCH(bool, refusedBefore);
    if (refusedBefore) {
        selectItem(itemByDesc(QStringLiteral("sq")));
        QMetaObject::invokeMethod(ls, "onDelClicked", Qt::DirectConnection);
    }
    QVERIFY(tdb->exec(QStringLiteral("UPDATE \"OpChk_GraphObjs\" SET \"Desc\" = 'theirs' WHERE \"Id\" = 101")));
    if (refusedBefore) {
        save(kEditor);
        QCOMPARE(prompter.warned.size(), 1);
        // Kept unsaved, as the server refused it; the reload drops it (the operator's "No").
        undoStack()->setClean();
    }
    reload();
    QVERIFY(itemByDesc(QStringLiteral("theirs")));
    QVERIFY(!action(QStringLiteral("Save"))->isEnabled());
    moveLineNode();
    save(kEditor);
    QCOMPARE(prompter.warned.size(), refusedBefore ? 1 : 0);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Desc\" FROM \"OpChk_GraphObjs\" WHERE \"Id\" = 101")).toString(),
             QStringLiteral("theirs"));
    QCOMPARE(dbCount(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\" WHERE \"Id\" = 102"
                                    " AND \"Points\"::text LIKE '%(600,600)%'")),
             1);
    QVERIFY(!action(QStringLiteral("Save"))->isEnabled());
}

void TestLayerstate::undoDeleteRestoresKind_data()
{
    QTest::addColumn<bool>("changedFirst");
    QTest::addColumn<bool>("savedBetween");
    QTest::addColumn<int>("kind");
    QTest::newRow("unsaved delete of an unchanged object") << false << false << kModNone;
    QTest::newRow("unsaved delete of a changed object") << true << false << kModChanged;
    QTest::newRow("delete saved: comes back as new") << false << true << kModAdded;
}

void TestLayerstate::undoDeleteRestoresKind()
{
    QFETCH(bool, changedFirst);
    QFETCH(bool, savedBetween);
    QFETCH(int, kind);
    QStandardItem* square = itemByDesc(QStringLiteral("sq"));
    const GraphObData* sq = record(square);
    selectItem(square);
    if (changedFirst) {
        const QPoint corner(0, 0);
        moveTo(corner);
        press(corner, nodeHit(corner));
        press(QPoint(-10, -10));
    }
    const QList<QPoint> before = sq->points;
    QMetaObject::invokeMethod(ls, "onDelClicked", Qt::DirectConnection);
    QVERIFY(!itemByDesc(QStringLiteral("sq")));
    if (savedBetween) {
        save();
        QCOMPARE(dbCount(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\" WHERE \"Id\" = 101")), 0);
    }
    undoStack()->undo();
    square = itemByDesc(QStringLiteral("sq"));
    QVERIFY(square);
    QCOMPARE(record(square), sq); // the same object, not a copy
    QCOMPARE(record(square)->id, 101);
    QCOMPARE(record(square)->points, before);
    QCOMPARE(square->data(kRoleModKind).toInt(), kind);
    QCOMPARE(square->row(), layerItem()->rowCount() - 1);

    // Saving now stores exactly that: nothing, the change, or the object again under its id.
    QMetaObject::invokeMethod(ls, "onSaveClicked", Qt::DirectConnection);
    const QByteArray body = sent("Fix_graphobjects");
    if (kind == kModNone) {
        QVERIFY(!savedBetween);
    } else {
        QVERIFY(body.startsWith(v11([&](QDataStream& s) { s << qint32(kind == kModAdded ? kLayer : 0) << sq; })));
        roundTrip("Fix_graphobjects", kEditor);
        QCOMPARE(dbCount(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\" WHERE \"Id\" = 101")), 1);
        QCOMPARE(square->data(kRoleModKind).toInt(), kModNone);
        QVERIFY(!action(QStringLiteral("Save"))->isEnabled());
    }
}

void TestLayerstate::commandsFindTargetByIdentity()
{
    // Add A at the end (and place it), delete X above it, undo all: X comes back (as the last
    // row), A goes.
    QStandardItem* a = addObject(4);
    const GraphObData* aRecord = record(a);
    action(QStringLiteral("Add node"))->setChecked(true);
    press(QPoint(5, 5));
    action(QStringLiteral("Add node"))->setChecked(false);
    selectItem(itemByDesc(QStringLiteral("sq")));
    QMetaObject::invokeMethod(ls, "onDelClicked", Qt::DirectConnection);
    undoStack()->undo();
    undoStack()->undo();
    undoStack()->undo();
    QVERIFY(itemByDesc(QStringLiteral("sq")));
    QCOMPARE(layerItem()->rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        QVERIFY(record(layerItem()->child(r, 0)) != aRecord);
    // Redo all: A back, X deleted again; the save deletes X and stores A.
    undoStack()->redo();
    undoStack()->redo();
    undoStack()->redo();
    QVERIFY(!itemByDesc(QStringLiteral("sq")));
    QStandardItem* back = layerItem()->child(layerItem()->rowCount() - 1, 0);
    QCOMPARE(record(back), aRecord);
    save();
    QCOMPARE(dbCount(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\" WHERE \"Id\" = 101")), 0);
    QCOMPARE(dbCount(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\"")), 3);
}

void TestLayerstate::addNodesOnMap_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("polygon") << 3;
    QTest::newRow("line") << 2;
}

void TestLayerstate::addNodesOnMap()
{
    QFETCH(int, type);
    QStandardItem* item = addObject(type);
    const GraphObData* r = record(item);
    action(QStringLiteral("Add node"))->setChecked(true);
    const QPoint a(10, 10), b(200, 20), c(150, 300);
    const int steps = undoStack()->index();
    press(a);
    moveTo(QPoint(100, 100));
    press(b);
    press(c);
    QCOMPARE(r->points, (QList<QPoint>{a, b, c}));
    QCOMPARE(undoStack()->index(), steps + 3);
    QCOMPARE(undoStack()->undoText(), QStringLiteral("Insert node"));
    // The node trace is on the editing map object; a left press changes nothing.
    QVERIFY(primitiveOf(true) >= 0);
    press(QPoint(999, 999), {}, Qt::LeftButton);
    QCOMPARE(r->points.size(), 3);
    undoStack()->undo();
    QCOMPARE(r->points, (QList<QPoint>{a, b}));
    // An edge chosen right after entering the mode, then a press inserts a node into it.
    action(QStringLiteral("Add node"))->setChecked(false);
    action(QStringLiteral("Add node"))->setChecked(true);
    press(QPoint(100, 15), edgeHit(a, b));
    press(QPoint(100, 15));
    QCOMPARE(r->points, (QList<QPoint>{a, QPoint(100, 15), b}));
}

void TestLayerstate::placeAndMoveSinglePoint()
{
    QStandardItem* item = addObject(4);
    const GraphObData* r = record(item);
    action(QStringLiteral("Add node"))->setChecked(true);
    press(QPoint(50, 60));
    QCOMPARE(r->points, QList<QPoint>{QPoint(50, 60)});
    press(QPoint(80, 90));
    QCOMPARE(r->points, QList<QPoint>{QPoint(80, 90)});
    QCOMPARE(undoStack()->undoText(), QStringLiteral("Move node"));
    undoStack()->undo();
    QCOMPARE(r->points, QList<QPoint>{QPoint(50, 60)});
}

void TestLayerstate::deleteEdgeNodes()
{
    QStandardItem* square = itemByDesc(QStringLiteral("sq"));
    const GraphObData* r = record(square);
    selectItem(square);
    const QList<QPoint> before = r->points;
    action(QStringLiteral("Del node"))->setChecked(true);
    const int steps = undoStack()->index();
    press(before[2], edgeHit(before[2], before[3]));
    QCOMPARE(r->points, (QList<QPoint>{before[0], before[1]}));
    QCOMPARE(undoStack()->index(), steps + 2);
    undoStack()->undo();
    QCOMPARE(r->points, (QList<QPoint>{before[0], before[1], before[2]}));
    undoStack()->undo();
    QCOMPARE(r->points, before);
    QCOMPARE(square->data(kRoleModKind).toInt(), kModNone);
}

void TestLayerstate::moveNodeBetweenPresses()
{
    QStandardItem* square = itemByDesc(QStringLiteral("sq"));
    const GraphObData* r = record(square);
    selectItem(square);
    const QList<QPoint> before = r->points;
    // Pointer at (100, 100) when node 1 is picked; the second press at (130, 90): (30, -10).
    moveTo(QPoint(100, 100));
    press(QPoint(100, 100), nodeHit(before[1]));
    QCOMPARE(r->points, before);
    press(QPoint(130, 90));
    QCOMPARE(r->points[1], before[1] + QPoint(30, -10));
    QCOMPARE(square->data(kRoleModKind).toInt(), kModChanged);
    undoStack()->undo();
    QCOMPARE(r->points, before);
    QCOMPARE(square->data(kRoleModKind).toInt(), kModNone);
}

void TestLayerstate::choiceForgottenWhenStackMoves()
{
    QStandardItem* square = itemByDesc(QStringLiteral("sq"));
    const GraphObData* r = record(square);
    selectItem(square);
    const QList<QPoint> nodes = r->points;
    // Node 3 deleted and its delete undone, so a redo can take it away again.
    action(QStringLiteral("Del node"))->setChecked(true);
    press(nodes[3], nodeHit(nodes[3]));
    action(QStringLiteral("Del node"))->setChecked(false);
    undoStack()->undo();
    QCOMPARE(r->points, nodes);
    // Move mode: node 3 picked and armed; the redo removes it under the choice.
    moveTo(nodes[3]);
    press(nodes[3], nodeHit(nodes[3]));
    undoStack()->redo();
    QCOMPARE(r->points, nodes.mid(0, 3));
    const int steps = undoStack()->index();
    // The choice is gone: this press does nothing, no command on the stack.
    press(QPoint(1200, 1300));
    QCOMPARE(undoStack()->index(), steps);
    QCOMPARE(r->points, nodes.mid(0, 3));
    // A new pick arms without moving; the next press moves node 2 from the pick point.
    moveTo(nodes[2]);
    press(nodes[2], nodeHit(nodes[2]));
    QCOMPARE(r->points, nodes.mid(0, 3));
    press(QPoint(1200, 1300));
    QCOMPARE(r->points, (QList<QPoint>{nodes[0], nodes[1], QPoint(1200, 1300)}));
}

void TestLayerstate::deletedObjectLeavesTheMap()
{
    QStandardItem* square = itemByDesc(QStringLiteral("sq"));
    square->setCheckState(Qt::Checked);
    MapQt::MapObject* view = mapObject(1);
    QVERIFY(view);
    QCOMPARE(view->primitives.size(), 1);
    selectItem(square);
    QVERIFY(!mapObject(0)->primitives.isEmpty());
    QMetaObject::invokeMethod(ls, "onDelClicked", Qt::DirectConnection);
    QVERIFY(view->primitives.isEmpty());
    QVERIFY(mapObject(0)->primitives.isEmpty());
    host.host->GetMapInterface()->FastRepaintMap(0);
    // Undone, the object is the tree's again: a new command drops the delete from the redo
    // branch without freeing it (ASan and LSan watch this run).
    undoStack()->undo();
    QCOMPARE(view->primitives.size(), 1);
    addObject(2);
    QVERIFY(!undoStack()->canRedo());
    square = itemByDesc(QStringLiteral("sq"));
    QVERIFY(square);
    QCOMPARE(record(square)->id, 101);
    QCOMPARE(view->primitives.size(), 1);
    host.host->GetMapInterface()->FastRepaintMap(0);
    // Deleted again and the tree reloaded (the edits dropped): the stack and the old tree are
    // freed; only the new tree's square, checked again, is on the map.
    selectItem(square);
    QMetaObject::invokeMethod(ls, "onDelClicked", Qt::DirectConnection);
    prompter.threeWay = QMessageBox::No;
    reload();
    square = itemByDesc(QStringLiteral("sq"));
    QVERIFY(square);
    QCOMPARE(square->checkState(), Qt::Checked);
    QCOMPARE(view->primitives.size(), 1);
    QVERIFY(mapObject(0)->primitives.isEmpty());
    host.host->GetMapInterface()->FastRepaintMap(0);
}

void TestLayerstate::doubleClickCentresMap_data()
{
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<bool>("scaled");
    // The square's box (0, 0)..(1000, 1000): centre (0 + 1000 / 2, 0 + 1000 / 2).
    QTest::newRow("square: centred and scaled to its box") << "sq" << QPoint(500, 500) << true;
    // A new icon text placed at (40000, 30000): one point, centred, scale kept.
    QTest::newRow("icon text: one point, centred only") << "" << QPoint(40000, 30000) << false;
}

void TestLayerstate::doubleClickCentresMap()
{
    QFETCH(QString, desc);
    QFETCH(QPoint, centre);
    QFETCH(bool, scaled);
    MapInterface* map = host.host->GetMapInterface();
    const int active = map->GetActiveMap(0);
    map->SetScale(2000, 0, active);
    QStandardItem* item = desc.isEmpty() ? addObject(1) : itemByDesc(desc);
    QVERIFY(item);
    if (desc.isEmpty()) {
        action(QStringLiteral("Add node"))->setChecked(true);
        press(centre);
        action(QStringLiteral("Add node"))->setChecked(false);
    }
    QMetaObject::invokeMethod(ls, "onMainItemDblClicked", Qt::DirectConnection, Q_ARG(QModelIndex, item->index()));
    int x = 0, y = 0, scale = 0;
    map->GetMapCoordinate(x, y, 0, active);
    map->GetMapScale(scale, 0, active);
    QCOMPARE(scale != 2000, scaled);
    // The map's own reading of that centre at that scale (its pixel grid rounds it).
    map->SetMapCoordinate(centre.x(), centre.y(), 0, active);
    int cx = 0, cy = 0;
    map->GetMapCoordinate(cx, cy, 0, active);
    QCOMPARE(QPoint(x, y), QPoint(cx, cy));
}

void TestLayerstate::reconnectAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("savesFirst");
    QTest::addColumn<bool>("reloads");
    QTest::addColumn<int>("rowsAtOnce");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("cancel keeps the edits") << int(QMessageBox::Cancel) << false << false << 4 << 4;
    QTest::newRow("no drops them and reloads") << int(QMessageBox::No) << false << true << 3 << 3;
    QTest::newRow("yes saves, then reloads") << int(QMessageBox::Yes) << true << true << 4 << 4;
}

void TestLayerstate::reconnectAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, savesFirst);
    QFETCH(bool, reloads);
    QFETCH(int, rowsAtOnce);
    QFETCH(int, rowsAfter);
    addObject(4);
    action(QStringLiteral("Add node"))->setChecked(true);
    press(QPoint(40, 40));
    action(QStringLiteral("Add node"))->setChecked(false);
    probe::reset();
    QByteArray link = QByteArrayLiteral("link");
    emit host.host->GetKernelNotifyer()->OnConnectToServerSignal(link);
    // Not inside the connection's handler: the live view's data request goes first.
    QVERIFY(prompter.asked.isEmpty());
    QTRY_COMPARE(prompter.asked.size(), 1);
    QCOMPARE(prompter.asked.first(), QStringLiteral("Reset data"));
    QVERIFY2(prompter.modal.isEmpty(), "the question after a re-login held the live view");
    QCOMPARE(prompter.open.size(), 1);
    // A second re-login while the question waits asks nothing more.
    emit host.host->GetKernelNotifyer()->OnConnectToServerSignal(link);
    QTest::qWait(100);
    QCOMPARE(prompter.asked.size(), 1);
    QVERIFY(!probe::callsOf(QStringLiteral("Connection")).contains(QStringLiteral("SetCommand:Routewatch1/Get_tree_graphobj")));
    QCOMPARE(layerItem()->rowCount(), 4);
    // Answered late: handled then.
    prompter.open.takeFirst()(answer);
    const QStringList calls = probe::callsOf(QStringLiteral("Connection"));
    QCOMPARE(calls.contains(QStringLiteral("SetCommand:Routewatch1/Fix_graphobjects")), savesFirst);
    QCOMPARE(calls.count(QStringLiteral("SetCommand:Routewatch1/Get_tree_graphobj")), reloads ? 1 : 0);
    QCOMPARE(layerItem()->rowCount(), rowsAtOnce);
    if (savesFirst)
        roundTrip("Fix_graphobjects", kEditor);
    if (reloads)
        roundTrip("Get_tree_graphobj", kEditor);
    QCOMPARE(layerItem()->rowCount(), rowsAfter);
    QCOMPARE(prompter.asked.size(), 1);
}

void TestLayerstate::quitAsksBeforeUnsavedEdits_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("linkUp");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<bool>("saves");
    QTest::addColumn<int>("rows"); // of the layer afterwards
    QTest::newRow("nothing unsaved: no question") << false << int(QMessageBox::Cancel) << true << true << false << 3;
    QTest::newRow("cancel stays, the edits too") << true << int(QMessageBox::Cancel) << true << false << false << 4;
    QTest::newRow("no drops them") << true << int(QMessageBox::No) << true << true << false << 3;
    QTest::newRow("yes saves them first") << true << int(QMessageBox::Yes) << true << true << true << 4;
    // The save cannot go out: quitting would drop the edits the operator asked to keep.
    QTest::newRow("yes with the link lost stays, the edits too") << true << int(QMessageBox::Yes) << false << false << false << 4;
    QTest::newRow("no with the link lost drops them") << true << int(QMessageBox::No) << false << true << false << 3;
}

// The operator's quit with unsaved edits asks first; cancelled, the client stays open.
void TestLayerstate::quitAsksBeforeUnsavedEdits()
{
    QFETCH(bool, edited);
    QFETCH(int, answer);
    QFETCH(bool, linkUp);
    QFETCH(bool, quits);
    QFETCH(bool, saves);
    QFETCH(int, rows);
    if (edited) {
        addObject(4);
        action(QStringLiteral("Add node"))->setChecked(true);
        press(QPoint(40, 40));
        action(QStringLiteral("Add node"))->setChecked(false);
    }
    probe::reset();
    prompter.threeWay = answer;
    PluginInterface* plugin = nullptr;
    for (VeltPlugin* p : qAsConst(*host.host->GetPlugins())) {
        if (p->object == ls)
            plugin = p->plugin;
    }
    QVERIFY(plugin);
    QMetaObject::invokeMethod(connection, "setLinkUp", Qt::DirectConnection, Q_ARG(bool, linkUp));
    auto relink = qScopeGuard([this] { QMetaObject::invokeMethod(connection, "setLinkUp", Qt::DirectConnection, Q_ARG(bool, true)); });
    if (!quits) {
        // Through the window's own close: it stays open, nothing is closed.
        QCloseEvent close;
        QCoreApplication::sendEvent(host.host.get(), &close);
        QVERIFY(!close.isAccepted());
        QVERIFY(!host.host->isShutDown());
    } else {
        QCOMPARE(plugin->mayQuit(), true);
    }
    QCOMPARE(prompter.asked, edited ? QStringList{QStringLiteral("Quit")} : QStringList());
    QCOMPARE(probe::callsOf(QStringLiteral("Connection")).contains(QStringLiteral("SetCommand:Routewatch1/Fix_graphobjects")), saves);
    QCOMPARE(layerItem()->rowCount(), rows);
    if (edited && !quits)
        QVERIFY(!undoStack()->isClean());
    if (saves)
        roundTrip("Fix_graphobjects", kEditor);
}

// The built-in box: open beside the window, nothing modal, and its button handled when clicked.
void TestLayerstate::reconnectQuestionWithTheRealBox()
{
    addObject(4);
    action(QStringLiteral("Add node"))->setChecked(true);
    press(QPoint(40, 40));
    action(QStringLiteral("Add node"))->setChecked(false);
    ClientPrompter::setActive(nullptr);
    auto restore = qScopeGuard([this] { ClientPrompter::setActive(&prompter); });
    // Should a modal box open, it is closed again and noted, so the test fails rather than hangs.
    bool wasModal = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            wasModal = true;
            if (auto* box = qobject_cast<QMessageBox*>(m))
                box->button(QMessageBox::Cancel)->click();
        }
    });
    watch.start(50);
    probe::reset();
    QByteArray link = QByteArrayLiteral("link");
    emit host.host->GetKernelNotifyer()->OnConnectToServerSignal(link);
    QMessageBox* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->windowTitle() == QLatin1String("Reset data"))
                    box = b;
            return box != nullptr || wasModal;
        }(),
        TestTime::deadline(10000));
    QVERIFY2(!wasModal, "the question after a re-login was modal");
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(box->text().contains(QLatin1String("unsaved changes")));
    QVERIFY(!probe::callsOf(QStringLiteral("Connection")).contains(QStringLiteral("SetCommand:Routewatch1/Get_tree_graphobj")));
    box->button(QMessageBox::No)->click();
    QTRY_VERIFY(probe::callsOf(QStringLiteral("Connection")).contains(QStringLiteral("SetCommand:Routewatch1/Get_tree_graphobj")));
    QVERIFY(undoStack()->isClean());
    roundTrip("Get_tree_graphobj", kEditor);
    QCOMPARE(layerItem()->rowCount(), 3);
}

// A save while the link is down is not given to the connection: the operator hears it at once
// and the edit stays unsaved, to be saved once the link is back.
void TestLayerstate::saveWhileLinkDownKeepsEdits()
{
    QStandardItem* line = moveLineNode();
    QCOMPARE(line->data(kRoleModKind).toInt(), kModChanged);
    QMetaObject::invokeMethod(connection, "clearSent", Qt::DirectConnection);
    QMetaObject::invokeMethod(connection, "setLinkUp", Qt::DirectConnection, Q_ARG(bool, false));
    QMetaObject::invokeMethod(ls, "onSaveClicked", Qt::DirectConnection);
    QMetaObject::invokeMethod(connection, "setLinkUp", Qt::DirectConnection, Q_ARG(bool, true));
    QCOMPARE(prompter.warned.size(), 1);
    QVERIFY2(prompter.warned.first().contains(QLatin1String("no link to the server")), qPrintable(prompter.warned.first()));
    QVERIFY(sent("Fix_graphobjects").isEmpty());
    QCOMPARE(line->data(kRoleModKind).toInt(), kModChanged);
    QVERIFY(action(QStringLiteral("Save"))->isEnabled());
    QVERIFY(!undoStack()->isClean());
    // Back on the link, the same save stores it.
    save();
    QCOMPARE(line->data(kRoleModKind).toInt(), kModNone);
    QCOMPARE(dbCount(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\" WHERE \"Id\" = 102"
                                    " AND \"Points\"::text LIKE '%(600,600)%'")),
             1);
}

void TestLayerstate::emptyTreeSaysWhy_data()
{
    QTest::addColumn<bool>("noLayer");
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("note");
    QTest::newRow("no layer at all") << true << kAdmin << "There is no layer here yet";
    QTest::newRow("layers, none open to the user") << false << 4 << "You hold no right on any layer here";
    QTest::newRow("a layer open to the user") << false << kEditor << "";
}

// A tree without a layer to show says why, in words, instead of standing empty.
void TestLayerstate::emptyTreeSaysWhy()
{
    QFETCH(bool, noLayer);
    QFETCH(int, user);
    QFETCH(QString, note);
    if (noLayer) {
        QVERIFY(tdb->exec(QStringLiteral("DELETE FROM \"OpChk_GraphObjs\"")));
        QVERIFY(tdb->exec(QStringLiteral("DELETE FROM \"OpChk_Layers\" WHERE \"Id\" > 4")));
    }
    reload(user);
    QLabel* label = nullptr;
    for (QLabel* l : host.host->findChildren<QLabel*>(QStringLiteral("noLayerRights")))
        if (l->parentWidget() && l->parentWidget()->isAncestorOf(tree()))
            label = l;
    QVERIFY(label);
    QCOMPARE(label->isVisibleTo(label->parentWidget()), !note.isEmpty());
    if (!note.isEmpty())
        QVERIFY2(label->text().startsWith(note), qPrintable(label->text()));
}

// The reload on a link's return is asked with nothing to lose; the operator draws before its
// answer comes. The late tree does not take the drawing away, nor the save's answer its id.
void TestLayerstate::treeAskedBeforeAnEditKeepsIt_data()
{
    QTest::addColumn<bool>("savedBeforeTheTree");
    QTest::newRow("not saved yet") << false;
    QTest::newRow("save on its way") << true;
}

void TestLayerstate::treeAskedBeforeAnEditKeepsIt()
{
    QFETCH(bool, savedBeforeTheTree);
    probe::reset();
    QByteArray link = QByteArrayLiteral("link");
    emit host.host->GetKernelNotifyer()->OnConnectToServerSignal(link);
    QTRY_VERIFY(probe::callsOf(QStringLiteral("Connection")).contains(QStringLiteral("SetCommand:Routewatch1/Get_tree_graphobj")));
    QVERIFY(prompter.asked.isEmpty());
    QVERIFY(probe::callsOf(QStringLiteral("Connection")).contains(QStringLiteral("SetCommand:Routewatch1/Get_tree_graphobj")));
    QStandardItem* drawn = addObject(4);
    QVERIFY(drawn);
    action(QStringLiteral("Add node"))->setChecked(true);
    press(QPoint(40, 40));
    action(QStringLiteral("Add node"))->setChecked(false);
    if (savedBeforeTheTree)
        QMetaObject::invokeMethod(ls, "onSaveClicked", Qt::DirectConnection);
    // The server's tree of the moment it was asked: the three seeded objects.
    roundTrip("Get_tree_graphobj", kEditor);
    QCOMPARE(layerItem()->rowCount(), 4);
    QCOMPARE(record(layerItem()->child(3, 0))->desc, QStringLiteral("[New Circle 1]"));
    if (savedBeforeTheTree)
        roundTrip("Fix_graphobjects", kEditor);
    else
        save(kEditor);
    const int id = record(layerItem()->child(3, 0))->id;
    QVERIFY(id > 0);
    QCOMPARE(dbCount(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\" WHERE \"Id\" = %1 AND \"Type\" = 4").arg(id)), 1);
    QVERIFY(undoStack()->isClean());
    // Settled: the next tree is taken again.
    reload(kEditor);
    QCOMPARE(layerItem()->rowCount(), 4);
}

QTEST_MAIN(TestLayerstate)
#include "tst_layerstate.moc"
