// The operative plug-in base on a kernel of the test's own: answer routing, the layer tree
// stream, undo commands that find their record by identity and own a deleted row only while the
// delete holds, the save body, the question before a reload drops edits, the operative region
// shared by two plug-ins, one repaint per check cascade, the page moved between map windows, the
// panels and the selection dialogs.

#include <QWidgetAction>
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QLabel>
#include <QTreeView>
#include <QUndoStack>
#include <QVBoxLayout>

#include "common/treeobjcheckable.h"
#include "plugins/operative/changelistobjscommand.h"
#include "plugins/operative/dialoglistobjects.h"
#include "plugins/operative/dialogselectgraphobj.h"
#include "plugins/operative/graphics/graphobject.h"
#include "plugins/operative/panmain.h"
#include "plugins/operative/panproperties.h"
#include "plugins/operative/requestledger.h"
#include "plugins/operative/selectgraphobjcommand.h"
#include "plugins/operative/tests/fakeoperative.h"
#include "plugins/operative/tests/operativerig.h"
#include "testsupport/scopedtranslation.h"

namespace {

// One layer as the tree stream carries it, nested by value. The tests fill it in member order: id,
// name, rights, sub-layers, objects.
struct Layer
{
    int id;
    QString name;
    int rights;
    QList<Layer> subs;
    QList<GraphObData> objects;
};

// Writes one level: the number of layers, then for each its id, name, rights, its sub-level by
// recursion, and its objects after their count. A layer without sub-layers still writes a zero
// count there, and the reader relies on it to stay in step.
void writeLevel(QDataStream& s, const QList<Layer>& layers)
{
    s << qint32(layers.size());
    for (const Layer& l : layers) {
        s << qint32(l.id) << l.name << qint32(l.rights);
        writeLevel(s, l.subs);
        s << qint32(l.objects.size());
        for (const GraphObData& o : l.objects)
            s << &o;
    }
}

// A record with three points is enough to be drawn. The description is the text its tree item
// shows, by which the tests find the item again.
GraphObData polygon(int id, const QString& name)
{
    GraphObData o(GraphObData::Polygone, id);
    o.desc = name;
    o.points = {QPoint(0, 0), QPoint(1000, 0), QPoint(1000, 1000)};
    return o;
}

// The answer to a tree request: the root's children, then the root's own (empty) content.
QByteArray treeAnswer(const QList<Layer>& layers)
{
    return oprig::v11([&](QDataStream& s) {
        writeLevel(s, layers);
        // For an answer with no layers this makes eight zero bytes in all: the level's count and
        // this one.
        s << qint32(0);
    });
}

// Ids run on from the first and the names follow them: objects(5, 2) gives o5 and o6. Objects in
// one tree need ranges that do not overlap, since items are searched by name and id.
QList<GraphObData> objects(int firstId, int count)
{
    QList<GraphObData> out;
    for (int i = 0; i < count; ++i)
        out << polygon(firstId + i, QStringLiteral("o%1").arg(firstId + i));
    return out;
}


// Lower-case digits without separators, so an expected body can be written as joined groups of
// eight, one per 32-bit word.
QString hex(const QByteArray& b)
{
    return QString::fromLatin1(b.toHex());
}

} // namespace

// Every private slot is a test run by Qt Test, a "_data" slot supplying the rows of the test it is
// named after. A fresh prompter, map, kernel and plug-in are made for each row, so no row sees the
// undo stack, tree or sent requests of another.
class TestOperativeGui : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ledger_data();
    void ledger();
    void answersActedOnOnlyWhenAsked();

    void treeStream_data();
    void treeStream();
    void layerNamesInClientLanguage_data();
    void layerNamesInClientLanguage();
    void noLayerRightsSaid_data();
    void noLayerRightsSaid();
    void checkedItemsKeptAcrossReload();

    void undoByIdentity_data();
    void undoByIdentity();
    void propertyEditRefusedOrPushed();
    void routeAndSectionCommands_data();
    void routeAndSectionCommands();
    void modificationRecord();
    void mainTreeReactions();
    void propertyNamesShownWhole();

    void saveBody_data();
    void saveBody();

    void reconnectAsksFirst_data();
    void reconnectAsksFirst();

    void regionSharedByTwoPlugins();
    void staleBindingForgetsOnlyPointers();
    void closeTakesPrimitivesOff();
    void hitsOnDrawing_data();
    void hitsOnDrawing();
    void checkCascadeRepaintsOnce();
    void pageMovesBetweenWindows();

    void panels();
    void selectGraphObjDialog_data();
    void selectGraphObjDialog();
    void selectGraphObjDialogShowsNamesWhole();
    void listObjectsDialog();

private:
    // Brings a tree in as a server would: the request first, then its answer. Calling it again
    // replaces the tree.
    void load(FakeOperative* p, const QList<Layer>& layers);
    // Plays one step of an edit script, such as "add A", "rename Y Q" or "undo". Words are split
    // at single blanks, so names in a script hold none, and additions go to the first top-level
    // layer. An unknown first word does nothing.
    void push(const QString& step);

    // Declared in the order of dependence: the kernel points at the map, and the plug-in is given
    // both the kernel and a map model. Destruction in reverse order, or by cleanup, takes the
    // plug-in away first.
    std::unique_ptr<oprig::Prompter> prompter;
    std::unique_ptr<oprig::Map> map;
    std::unique_ptr<oprig::Kernel> kernel;
    std::unique_ptr<FakeOperative> plugin;
};

void TestOperativeGui::init()
{
    prompter = std::make_unique<oprig::Prompter>();
    ClientPrompter::setActive(prompter.get());
    // Two windows, since some tests try to bind, or move the page to, window 1. The plug-in starts
    // on window 0.
    map = std::make_unique<oprig::Map>(2);
    kernel = std::make_unique<oprig::Kernel>();
    kernel->map = map.get();
    plugin = std::make_unique<FakeOperative>();
    plugin->SetKernelInterface(kernel.get());
    plugin->SetMapModel(map->GetMapModel(0), 0);
}

void TestOperativeGui::cleanup()
{
    // The plug-in goes while the kernel and map it was given still exist. A test that has already
    // reset one of these pointers is no trouble, as a reset of an empty one does nothing.
    plugin.reset();
    kernel.reset();
    map.reset();
    // The active prompter is withdrawn before the object is freed, so the static pointer never
    // outlives it.
    ClientPrompter::setActive(nullptr);
    prompter.reset();
}

void TestOperativeGui::load(FakeOperative* p, const QList<Layer>& layers)
{
    // The reload records the request in the plug-in's ledger. Without it the answer below would be
    // taken for another plug-in's and dropped, and the tree would stay as it was.
    p->reload();
    QByteArray command("Get_tree_graphobj");
    QByteArray data = treeAnswer(layers);
    p->AnswerFromServer(command, data);
}

// ---------------------------------------------------------------------------------------------
// Routing.

void TestOperativeGui::ledger_data()
{
    // Steps: "ask X" records a request; "take Y" expects true, "drop Y" expects false.
    QTest::addColumn<QStringList>("steps");
    // Taking an answer uses up the request, so the second copy, meant for another plug-in, is
    // refused.
    QTest::newRow("own answer taken once, the repeat is another's")
        << QStringList{"ask Get_tree_graphobj", "take Get_tree_graphobj", "drop Get_tree_graphobj"};
    QTest::newRow("an answer nobody here asked for")
        << QStringList{"drop Get_tree_graphobj", "drop Fix_graphobjects", "drop Fix_routes"};
    // Requests are counted, not just noted: two of the same name allow two answers, and the third
    // is dropped.
    QTest::newRow("two requests, two answers")
        << QStringList{"ask Fix_routes", "ask Fix_routes", "take Fix_routes", "take Fix_routes", "drop Fix_routes"};
    // These names need no request and are not used up: "Every_sections_state" is taken again at
    // the end.
    QTest::newRow("events come unasked, every time")
        << QStringList{"take Every_sections_state", "take Check_pos_in_alarmzones", "take Update_sects_perehvat",
                       "take Set_check_mode", "take Every_sections_state"};
    // The request is awaited under the name of its answer. Its own name is refused, and the
    // answer's name is accepted once.
    QTest::newRow("answered under another name")
        << QStringList{"ask Alarms_fix_comment", "drop Alarms_fix_comment", "take Alarms_load_comments",
                       "drop Alarms_load_comments"};
    // An answer to a request made on the old connection can no longer come, so an entry left over
    // would let in somebody else's answer.
    QTest::newRow("a reconnect forgets what was awaited")
        << QStringList{"ask Get_tree_rulecheck", "clear", "drop Get_tree_rulecheck"};
}

void TestOperativeGui::ledger()
{
    QFETCH(QStringList, steps);
    RequestLedger l;
    for (const QString& step : steps) {
        // All that follows the first blank is the command name; for "clear" it is empty and not
        // used.
        const QString name = step.section(QLatin1Char(' '), 1);
        if (step.startsWith(QLatin1String("ask")))
            l.asked(name);
        else if (step == QLatin1String("clear"))
            l.clear();
        else
            QCOMPARE(l.take(name), step.startsWith(QLatin1String("take")));
    }
}

void TestOperativeGui::answersActedOnOnlyWhenAsked()
{
    // A second plug-in on the same kernel, so both write their requests to one connection and can
    // be handed the same answers.
    FakeOperative other(QStringLiteral("Other"));
    other.SetKernelInterface(kernel.get());
    QByteArray tree("Get_tree_graphobj");
    QByteArray data = treeAnswer({{10, QStringLiteral("L"), 1, {}, objects(1, 2)}});

    // Another plug-in's answer, handed to everyone: neither acts without a request of its own.
    plugin->AnswerFromServer(tree, data);
    // The answer was well formed, so only the missing request can have kept it out: nothing logged
    // and no items made.
    QCOMPARE(plugin->acted(), QStringList());
    QCOMPARE(plugin->treeItems(), 0);

    other.reload();
    // The request must carry the interface of the plug-in that made it, since this is the only
    // trace of who asked.
    QCOMPARE(kernel->connection.sent.last().requester, static_cast<PluginInterface*>(&other));
    QCOMPARE(kernel->connection.sent.last().receiver, QByteArray("Routewatch1"));
    plugin->AnswerFromServer(tree, data);
    other.AnswerFromServer(tree, data);
    QCOMPARE(plugin->acted(), QStringList());
    QCOMPARE(other.acted(), QStringList{"Get_tree_graphobj"});
    // One layer and its two objects.
    QCOMPARE(other.treeItems(), 3);

    QByteArray event("Every_sections_state");
    QByteArray empty;
    // An event is acted on without any request, even with an empty body.
    plugin->AnswerFromServer(event, empty);
    QCOMPARE(plugin->acted(), QStringList{"Every_sections_state"});
}

// ---------------------------------------------------------------------------------------------
// The tree stream.

void TestOperativeGui::treeStream_data()
{
    // "layers" is the expected tree in the form of treeLines, and "items" the number of items in
    // it; -1 marks an answer that must be cut off at the depth limit.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("layers");
    QTest::addColumn<int>("items");

    // Rights 1 is visible, 2 editable and 3 both, as the rows below use them. This layer is
    // visible, and its object takes its rights.
    const Layer seen{11, QStringLiteral("seen"), 1, {}, objects(1, 1)};
    // The top layer has rights 0 itself and gets 0 | 1 = 1 from its sub-layer. Its own objects o5
    // and o6 keep 0. The five items are two layers, o1, o5 and o6.
    QTest::newRow("invisible layer stays for its visible sub-layer, rights ORed")
        << treeAnswer({{10, QStringLiteral("top"), 0, {seen}, objects(5, 2)}})
        << QStringList{"top/1(seen/1(o1/1) o5/0 o6/0)"}
        << 3 + 2;
    // Rights 2 lack the visible bit, so the layer is not shown. Its three objects must still be
    // read off the stream, or the bytes of o5 would be taken for the start of "seen".
    QTest::newRow("editable only: removed, its objects read, the next layer in step")
        << treeAnswer({{10, QStringLiteral("edit"), 2, {}, objects(5, 3)}, seen}) << QStringList{"seen/1(o1/1)"} << 2;
    QTest::newRow("visible and editable")
        << treeAnswer({{10, QStringLiteral("both"), 3, {}, objects(7, 1)}}) << QStringList{"both/3(o7/3)"} << 2;
    QTest::newRow("no layers") << treeAnswer({}) << QStringList{} << 0;
    // A count of a million layers over two layers' bytes: the read stops at the end.
    QByteArray lying = treeAnswer({seen, {12, QStringLiteral("two"), 1, {}, {}}});
    // The first four bytes are the top-level count; 0x000f4240 is 1,000,000. Both real layers must
    // still arrive, and no third one may be made from missing bytes.
    lying.replace(0, 4, QByteArray::fromHex("000f4240"));
    QTest::newRow("count beyond the bytes") << lying << QStringList{"seen/1(o1/1)", "two/1"} << 3;
    QByteArray objectsLie = treeAnswer({{10, QStringLiteral("L"), 1, {}, objects(1, 1)}});
    // The layer's object count (after count, id, name, rights, empty sub-level) claims 70,000.
    const int at = 4 + 4 + (4 + 2) + 4 + 4;
    // The offset is 22: count 4, id 4, name 6 (a length of 4 and one two-byte character), rights
    // 4, sub-level count 4. A change of layer name in this row would move it. 0x00011170 is
    // 70,000.
    objectsLie.replace(at, 4, QByteArray::fromHex("00011170"));
    QTest::newRow("object count beyond the bytes") << objectsLie << QStringList{"L/1(o1/1)"} << 2;
    // Every level one layer deep again, far past any tree the server writes.
    QByteArray deep = oprig::v11([](QDataStream& s) {
        // Each pass writes a level of one layer and stops where its sub-level would begin, so the
        // next pass nests inside it. The object counts that would close the 5,000 levels are never
        // written.
        for (int i = 0; i < 5000; ++i)
            s << qint32(1) << qint32(100 + i) << QStringLiteral("d") << qint32(1);
    });
    QTest::newRow("nesting without end") << deep << QStringList() << -1;
}

void TestOperativeGui::treeStream()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, layers);
    QFETCH(int, items);
    FakeOperative p;
    p.SetKernelInterface(kernel.get());
    p.reload();
    QByteArray command("Get_tree_graphobj");
    // The expected warning has to be announced before the answer is handed over; Qt Test then
    // fails the row if it does not come.
    if (items < 0)
        QTest::ignoreMessage(QtWarningMsg, "Operative layer tree: deeper than 64 levels, the rest refused");
    p.AnswerFromServer(command, answer);
    if (items < 0) {
        // Refused at the depth limit: a bounded tree, no crash.
        QVERIFY(p.treeItems() <= 64);
        return;
    }
    QCOMPARE(oprig::treeLines(p.treeModel()), layers);
    // Counting the items apart from the lines also catches items the text comparison would not
    // show.
    QCOMPARE(p.treeItems(), items);
}

// The default plan's layer (stored under a neutral name, or in Russian by an older server) and
// the root layers the server names in its own language show in the client's; a user's own layer
// name stays as it is.
void TestOperativeGui::layerNamesInClientLanguage_data()
{
    // "qm" names the translation in force, "wire" the layer name as sent, "shown" the text
    // expected in the tree.
    QTest::addColumn<QString>("qm");
    QTest::addColumn<QString>("wire");
    QTest::addColumn<QString>("shown");
    const QString ru = QStringLiteral(COMMON_QM), en;
    // The wire name is a fixed key rather than a text to show, so even the English client has to
    // turn it into other words.
    QTest::newRow("default plan, English") << en << "for gen control" << "For general control";
    QTest::newRow("default plan, Russian") << ru << "for gen control" << "для общего контроля";
    // The match works on the Russian text as well, which is how a plan stored by an older server
    // gets its English name.
    QTest::newRow("default plan of an older server, English") << en << "для общего контроля" << "For general control";
    QTest::newRow("default plan of an older server, Russian") << ru << "для общего контроля" << "для общего контроля";
    QTest::newRow("root from a Russian server, English") << en << "Тревожные зоны" << "Alarm zones";
    QTest::newRow("root from an English server, Russian") << ru << "Alarm zones" << "Тревожные зоны";
    // Only known names are translated; "Depot" is not one of them and passes through unchanged.
    QTest::newRow("user's layer, Russian") << ru << "Depot" << "Depot";
}

void TestOperativeGui::layerNamesInClientLanguage()
{
    QFETCH(QString, qm);
    QFETCH(QString, wire);
    QFETCH(QString, shown);
    ScopedTranslation translation(qm);
    // Fails here if the translation did not load, rather than further down with a misleading
    // difference in names.
    QVERIFY(translation.ok(qm));
    FakeOperative p;
    p.SetKernelInterface(kernel.get());
    load(&p, {{10, wire, 3, {}, {}}});
    // The "/3" is the rights value sent with the layer. With no objects there are no brackets
    // after it.
    QCOMPARE(oprig::treeLines(p.treeModel()), QStringList{shown + QStringLiteral("/3")});
}

// A user who may see no layer the server sent is told so above the tree, and an empty tree says
// that there is no layer yet; a tree with a visible layer says nothing.
void TestOperativeGui::noLayerRightsSaid_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("said");
    // Both layers have rights 0 and no visible sub-layer, so nothing of the answer can be shown,
    // although it did hold layers.
    QTest::newRow("layers without rights") << treeAnswer({{10, QStringLiteral("top"), 0, {}, objects(5, 2)},
                                                          {12, QStringLiteral("two"), 0, {}, {}}})
                                           << true;
    QTest::newRow("a layer seen") << treeAnswer({{10, QStringLiteral("top"), 1, {}, objects(5, 2)}}) << false;
    QTest::newRow("a sub-layer seen") << treeAnswer({{10, QStringLiteral("top"), 0,
                                                      {{11, QStringLiteral("seen"), 1, {}, objects(1, 1)}}, {}}})
                                      << false;
    QTest::newRow("no layers: there is none yet") << treeAnswer({}) << true;
}

void TestOperativeGui::noLayerRightsSaid()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, said);
    plugin->reload();
    QByteArray command("Get_tree_graphobj");
    plugin->AnswerFromServer(command, answer);
    auto* note = plugin->treeView()->window()->findChild<QLabel*>(QStringLiteral("noLayerRights"));
    QVERIFY(note);
    // The page is never shown here, so isVisible would be false in every row. isHidden tells
    // whether the label itself was hidden, which is the plug-in's decision.
    QCOMPARE(!note->isHidden(), said);
}

void TestOperativeGui::checkedItemsKeptAcrossReload()
{
    const QList<Layer> tree{{10, QStringLiteral("L"), 1, {}, objects(1, 3)}};
    load(plugin.get(), tree);
    // The check itself draws the object, so one primitive is on the map before the second load.
    plugin->itemNamed(QStringLiteral("o2"))->setCheckState(Qt::Checked);
    QCOMPARE(plugin->ownPrimitivesOnMap(), 1);
    load(plugin.get(), tree);
    // The old tree's objects left the map with it; the restored check draws the new one.
    QCOMPARE(plugin->itemNamed(QStringLiteral("o2"))->checkState(), Qt::Checked);
    // The check goes back to the same object only, not to its neighbours or the layer.
    QCOMPARE(plugin->itemNamed(QStringLiteral("o1"))->checkState(), Qt::Unchecked);
    QCOMPARE(plugin->ownPrimitivesOnMap(), 1);
    // The total on the map object, not just what the plug-in counts as its own: a primitive left
    // from the old tree would make it 2.
    QCOMPARE(plugin->mapObject1()->primitives.size(), 1);
}

// ---------------------------------------------------------------------------------------------
// Undo commands.

void TestOperativeGui::push(const QString& step)
{
    const QStringList w = step.split(QLatin1Char(' '));
    QUndoStack* stack = plugin->undo();
    QStandardItem* layer = plugin->treeModel()->item(0, 0);
    if (w[0] == QLatin1String("add")) {
        // With X and Y in the layer the new id is -3. It stays below zero even for an empty layer,
        // so it cannot equal an id of the loaded records, which are positive.
        GraphObData d = polygon(-1 - layer->rowCount(), w[1]);
        // The push runs redo at once, so the row is in the tree when this line ends.
        stack->push(new FakeAddCommand(plugin.get(), layer, d));
    } else if (w[0] == QLatin1String("delete") || w[0] == QLatin1String("delete-last")) {
        // "delete-last": undone, the row comes back as the last one.
        stack->push(new FakeDeleteCommand(plugin.get(), plugin->itemNamed(w[1]), w[0] == QLatin1String("delete-last")));
    } else if (w[0] == QLatin1String("rename")) {
        // The operator's way: click the row, edit the "Name" cell.
        QStandardItem* item = plugin->itemNamed(w[1]);
        // The order matters: the selection fills the property table, the click marks the cell as
        // the operator's, and only then is the value written. Row 0, column 1 holds the value of
        // the name.
        plugin->select(item->index());
        QStandardItemModel* props = plugin->propertiesPanel()->model();
        plugin->onPropertyItemClicked(props->index(0, 1));
        props->setData(props->index(0, 1), w[2], Qt::EditRole);
    } else if (w[0] == QLatin1String("undo")) {
        stack->undo();
    } else if (w[0] == QLatin1String("redo")) {
        stack->redo();
    } else if (w[0] == QLatin1String("saved")) {
        // Plays the end of a successful save: the null item means the whole tree, and the set of
        // deleted ids is emptied too, as the "delete saved" row expects.
        plugin->resetModifications(nullptr);
    }
}

void TestOperativeGui::undoByIdentity_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("tree");
    // The ids still recorded as deleted when the steps are done, ascending and parted by blanks;
    // empty for none.
    QTest::addColumn<QString>("deleted");

    // Objects X (id 1) and Y (id 2) in layer L. "+" marks an added record, "*" a changed one.
    QTest::newRow("add A, delete X above it, undo twice: X back, A gone")
        << QStringList{"add A", "delete X", "undo", "undo"} << QStringList{"L: X Y"} << QString();
    // The rows go X Y A, then Y A, then Y A X. The undo of the add must take A out of row 1; row
    // 2, where A was added, now holds X.
    QTest::newRow("the same with X back as the last row: A found where it went")
        << QStringList{"add A", "delete-last X", "undo", "undo"} << QStringList{"L: Y X"} << QString();
    // When the rename is undone the rows are Q X. Y's record has moved from row 1 to row 0, so a
    // command that remembered the row would write the old name into X.
    QTest::newRow("rename Y, delete X, X back last, undo the rename: Y's name back")
        << QStringList{"rename Y Q", "delete-last X", "undo", "undo"} << QStringList{"L: Y X"} << QString();
    // After both undos the rows are Y X. The repeated delete must find X below Y and not take row
    // 0, where X stood the first time. Id 1 is recorded as deleted again.
    QTest::newRow("X back last, redo both: A added again after Y")
        << QStringList{"add A", "delete-last X", "undo", "undo", "redo", "redo"} << QStringList{"L: Y A+"}
        << QString("1");
    // The row comes back in front of Y, and A keeps its mark as added, which the undo of another
    // command must not touch.
    QTest::newRow("add A, delete X, undo once: X back in its row")
        << QStringList{"add A", "delete X", "undo"} << QStringList{"L: X Y A+"} << QString();
    QTest::newRow("add A, delete X, undo twice, redo twice")
        << QStringList{"add A", "delete X", "undo", "undo", "redo", "redo"} << QStringList{"L: Y A+"} << QString("1");
    // Pushing "delete Y" destroys the undone delete of X. At that moment X's row is in the tree
    // again, so the command must not free it.
    QTest::newRow("a new edit drops the undone delete; X stays the tree's")
        << QStringList{"add A", "delete X", "undo", "delete Y"} << QStringList{"L: X A+"} << QString("2");
    QTest::newRow("rename Y, delete X above it, undo twice: Y's name back")
        << QStringList{"rename Y Q", "delete X", "undo", "undo"} << QStringList{"L: X Y"} << QString();
    QTest::newRow("rename Y, delete X, undo the delete only")
        << QStringList{"rename Y Q", "delete X", "undo"} << QStringList{"L: X Q*"} << QString();
    // Undoing the rename puts back the mark the record had before, added, rather than clearing it;
    // otherwise a new record would look like one the server already has.
    QTest::newRow("rename an added record, undo: it stays added")
        << QStringList{"add A", "rename A B", "undo"} << QStringList{"L: X Y A+"} << QString();
    // The delete is final once saved, so the row kept in the command has no way back to the tree
    // and goes with the command. No deleted id may remain, or the next save would send it again.
    QTest::newRow("delete saved: the stack frees the kept row")
        << QStringList{"delete X", "saved"} << QStringList{"L: Y"} << QString();
    // The reverse case: after its undo the add command holds A's row, and the row must be freed
    // when the next push discards that command.
    QTest::newRow("undone add dropped by a new edit: the kept row freed")
        << QStringList{"add A", "undo", "delete X"} << QStringList{"L: Y"} << QString("1");
}

void TestOperativeGui::undoByIdentity()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, tree);
    QFETCH(QString, deleted);
    // Rights 3 make the layer editable; the commands and the property edit work on its objects X
    // (id 1) and Y (id 2).
    load(plugin.get(), {{10, QStringLiteral("L"), 3, {}, {polygon(1, "X"), polygon(2, "Y")}}});
    for (const QString& step : steps)
        push(step);
    QCOMPARE(plugin->treeText(), tree);
    QStringList ids;
    // A set gives its values in no fixed order, so they are sorted before they are joined and
    // compared.
    QList<int> sorted = plugin->deletedRecordIds().values();
    std::sort(sorted.begin(), sorted.end());
    for (int id : sorted)
        ids << QString::number(id);
    QCOMPARE(ids.join(QLatin1Char(' ')), deleted);
}

void TestOperativeGui::propertyEditRefusedOrPushed()
{
    load(plugin.get(), {{10, QStringLiteral("L"), 3, {}, {polygon(1, "X")}}});
    QStandardItem* x = plugin->itemNamed(QStringLiteral("X"));
    plugin->select(x->index());
    // The record takes the layer's rights 3, which include editing, so its property table is open
    // for changes.
    QVERIFY(plugin->propertiesPanel()->isEnabled());
    QStandardItemModel* props = plugin->propertiesPanel()->model();
    // The same path as the "rename" step, written out here so that the state between the parts can
    // be checked.
    plugin->onPropertyItemClicked(props->index(0, 1));
    props->setData(props->index(0, 1), QStringLiteral("Z"), Qt::EditRole);
    // One command; its first redo wrote the value once and marked the record changed.
    QCOMPARE(plugin->undo()->count(), 1);
    QCOMPARE(plugin->undo()->text(0), QStringLiteral("Change property"));
    QCOMPARE(x->text(), QStringLiteral("Z"));
    QCOMPARE(x->data(RoleModKind).toInt(), int(ModChanged));
    QVERIFY(plugin->propertiesPanel()->saveAction()->isEnabled());
    // The undo has to restore three things: the item's text, its change mark and the value in the
    // open property table.
    plugin->undo()->undo();
    QCOMPARE(x->text(), QStringLiteral("X"));
    QCOMPARE(x->data(RoleModKind).toInt(), int(ModNone));
    QCOMPARE(props->index(0, 1).data().toString(), QStringLiteral("X"));
    // Writing the value back was no edit of the operator's.
    QCOMPARE(plugin->undo()->count(), 1);
}

void TestOperativeGui::routeAndSectionCommands_data()
{
    // "routeChecked" decides whether the route is shown on the map, and "rowGone" whether its row
    // leaves the tree between redo and undo.
    QTest::addColumn<bool>("routeChecked");
    QTest::addColumn<bool>("rowGone");
    QTest::addColumn<QStringList>("reviewed"); // the section item's map changes, redo then undo
    // For each direction the old objects are taken off before the list changes and the new ones
    // put on after it. Taking off later would miss objects no longer in the list.
    QTest::newRow("checked route: the section's objects leave and come back")
        << true << false << QStringList{"s off", "s on", "s off", "s on"};
    QTest::newRow("unchecked route: the map is not touched") << false << false << QStringList();
    // The first pair comes from the redo, while the row was still there. The undo no longer finds
    // its target and adds nothing.
    QTest::newRow("the route's row gone: the undo changes nothing")
        << true << true << QStringList{"s off", "s on"};
}

// A route item carrying a RouteData with one section, as the route editors hang them.
void TestOperativeGui::routeAndSectionCommands()
{
    QFETCH(bool, routeChecked);
    QFETCH(bool, rowGone);
    QFETCH(QStringList, reviewed);
    load(plugin.get(), {{10, QStringLiteral("L"), 3, {}, {}}});
    auto* route = new RouteData(5);
    route->objects = {1};
    auto* section = new RouteSectionData;
    section->graphObjs = {11};
    // One record is reached in two ways, from the route's list and from the section item's data,
    // so a change through the item is seen in the route as well.
    route->sections << section;
    auto* routeItem = new QStandardItem(QStringLiteral("r"));
    routeItem->setCheckable(true);
    routeItem->setData(recordValue(route), RoleRouteData);
    auto* sectionItem = new QStandardItem(QStringLiteral("s"));
    sectionItem->setData(recordValue(section), RoleSectionData);
    routeItem->appendRow(sectionItem);
    // The item-changed handler is held off while the row is hung in and checked, so that the
    // set-up is not taken for a click of the operator.
    plugin->blockMainItemChanged(true);
    plugin->treeModel()->item(0, 0)->appendRow(routeItem);
    routeItem->setCheckState(routeChecked ? Qt::Checked : Qt::Unchecked);
    plugin->blockMainItemChanged(false);
    // Drops what was noted during the set-up; from here on only the two commands add entries.
    plugin->reviewed.clear();

    QUndoStack* stack = plugin->undo();
    // Both pushes apply their command at once, so the new lists are already in the records when
    // they are compared below.
    stack->push(new ChangeListObjsCommand(plugin.get(), routeItem, {7, 8}));
    stack->push(new SelectGraphObjCommand(plugin.get(), sectionItem, {12, 13}));
    QCOMPARE(stack->text(0), QStringLiteral("Select objects"));
    QCOMPARE(stack->text(1), QStringLiteral("Select graph objects"));
    QCOMPARE(route->objects, (QList<int>{7, 8}));
    QCOMPARE(section->graphObjs, (QList<int>{12, 13}));
    QCOMPARE(routeItem->data(RoleModKind).toInt(), int(ModChanged));
    QList<QStandardItem*> kept;
    // takeRow hands the items over without deleting them. The row is out of the tree but the
    // records stay alive, so their lists can still be checked after the undo.
    if (rowGone)
        kept = plugin->treeModel()->item(0, 0)->takeRow(routeItem->row());
    // The section's change is undone first and the route's second, in reverse order of the pushes.
    stack->undo();
    stack->undo();
    QCOMPARE(plugin->reviewed, reviewed);
    // With the row gone the new lists {7, 8} and {12, 13} must stay, as the undo may not write
    // through an old pointer.
    QCOMPARE(route->objects, rowGone ? (QList<int>{7, 8}) : (QList<int>{1}));
    QCOMPARE(section->graphObjs, rowGone ? (QList<int>{12, 13}) : (QList<int>{11}));
    if (!rowGone) {
        QCOMPARE(routeItem->data(RoleModKind).toInt(), int(ModNone));
        return;
    }
    // The records hang on the items as plain pointers, which deleting an item does not free. They
    // have to go first, while the items still lead to them.
    plugin->destroyExtData(kept.first());
    qDeleteAll(kept);
}

void TestOperativeGui::modificationRecord()
{
    load(plugin.get(), {{10, QStringLiteral("L"), 3, {}, {polygon(1, "X"), polygon(2, "Y")}}});
    QAction* save = plugin->propertiesPanel()->saveAction();
    QStandardItem* x = plugin->itemNamed(QStringLiteral("X"));
    QStandardItem* y = plugin->itemNamed(QStringLiteral("Y"));
    // A deletion is recorded by id alone, as there may be no item left; the Save button must come
    // on for it too.
    plugin->appendModifications(ModDeleted, 1, nullptr);
    QVERIFY(save->isEnabled());
    QCOMPARE(plugin->deletedRecordIds(), QSet<int>{1});
    // The delete undone: the record is back as added, out of the deleted ids.
    plugin->appendModifications(ModAdded, 1, x);
    QCOMPARE(plugin->deletedRecordIds(), QSet<int>());
    QCOMPARE(x->data(RoleModKind).toInt(), int(ModAdded));
    // Held off so that the marks written next do not come back as edits through the item-changed
    // handler.
    plugin->blockMainItemChanged(true);
    // A row marked as deleted while still in the tree. The reset clears the mark of X but has to
    // leave this one.
    y->setData(int(ModDeleted), RoleModKind);
    plugin->resetModifications(nullptr);
    QVERIFY(!save->isEnabled());
    QCOMPARE(x->data(RoleModKind).toInt(), int(ModNone));
    QCOMPARE(y->data(RoleModKind).toInt(), int(ModDeleted));
}

// The property table of a chosen object shows its names whole, long as they are.
void TestOperativeGui::propertyNamesShownWhole()
{
    load(plugin.get(), {{10, QStringLiteral("L"), 3, {}, {polygon(1, "X"), polygon(2, "Y")}}});
    PanProperties* panel = plugin->propertiesPanel();
    QTableView* view = panel->view();
    // The panel's page at the width of the client's panel.
    QWidget* page = panel->window();
    // The width counts here: names that fit a wide window would prove nothing about a narrow
    // panel.
    page->resize(440, 600);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    // QTableView makes sizeHintForColumn protected while its base class has it public, so the call
    // goes through a base pointer.
    const QAbstractItemView* cells = view;
    // Two names of different length, so that the second round shows the column being fitted again
    // for another table.
    const QStringList names{QStringLiteral("Время прибытия в первую точку маршрута"),
                            QStringLiteral("Допустимое отклонение")};
    for (int i = 0; i < names.size(); ++i) {
        plugin->extraProperty = names.at(i);
        // X takes the first name and Y the second. Another item is chosen in each round, because
        // the table with the extra row is built on selection.
        plugin->select(plugin->itemNamed(i == 0 ? QStringLiteral("X") : QStringLiteral("Y"))->index());
        QCOMPARE(panel->model()->item(panel->model()->rowCount() - 1, 0)->text(), names.at(i));
        // Lets posted layout and resize events run before the width is measured.
        QCoreApplication::processEvents();
        // The hint is the width the widest cell of the names column asks for; anything narrower
        // would cut a name.
        QVERIFY2(view->columnWidth(0) >= cells->sizeHintForColumn(0),
                 qPrintable(QStringLiteral("%1: %2 px, the names ask %3 px")
                                .arg(names.at(i))
                                .arg(view->columnWidth(0))
                                .arg(cells->sizeHintForColumn(0))));
    }
}

void TestOperativeGui::mainTreeReactions()
{
    load(plugin.get(), {{10, QStringLiteral("L"), 3, {}, {polygon(1, "X")}}, {11, QStringLiteral("M"), 1, {}, {}}});
    // Only the first binding counts.
    MapQt::MapObject* bound = plugin->mapObject1();
    // init has already bound window 0, so this second call must change neither the map object nor
    // the index.
    plugin->SetMapModel(map->GetMapModel(1), 1);
    QCOMPARE(plugin->mapObject1(), bound);
    QCOMPARE(plugin->boundMapIndex(), 0);

    // Twice the same row, the second time in its other column: shown once; select shows again.
    QStandardItem* x = plugin->itemNamed(QStringLiteral("X"));
    // A layer is used because propTablesBuilt counts the tables of items without a graphic object.
    const QModelIndex layer = plugin->treeModel()->index(0, 0);
    const int built = plugin->propTablesBuilt;
    plugin->onMainItemClicked(layer);
    // Another column of the row already shown must not build the table again, so the two clicks
    // together add one.
    plugin->onMainItemClicked(layer.sibling(0, 1));
    QCOMPARE(plugin->propTablesBuilt, built + 1);
    // select builds the table even for the row already shown, hence the second count.
    plugin->select(layer);
    QCOMPARE(plugin->propTablesBuilt, built + 2);
    plugin->select(x->index());
    QVERIFY(plugin->propertiesPanel()->isEnabled());
    // A layer observed only: its properties may not be edited.
    plugin->onMainItemClicked(plugin->itemNamed(QStringLiteral("M"))->index());
    QVERIFY(!plugin->propertiesPanel()->isEnabled());

    QTreeView* view = plugin->treeView();
    // After a load the tree is collapsed, so the first call expands it and the second collapses it
    // and drops the current row.
    plugin->onCollapseClicked();
    QVERIFY(view->isExpanded(plugin->treeModel()->index(0, 0)));
    plugin->onCollapseClicked();
    QVERIFY(!view->isExpanded(plugin->treeModel()->index(0, 0)));
    QVERIFY(!view->currentIndex().isValid());
    // Every reload collapses the tree: the two branch icons are the same ones each time, since a
    // new icon's pixmaps stay in the pixmap cache (the heap grew about 1 KB a reload).
    QAction* expand = plugin->mainPanel()->expandAction();
    // Two icons have the same cache key when they share their data, so equal keys show that no new
    // icon was made.
    const qint64 closedIcon = expand->icon().cacheKey();
    plugin->onCollapseClicked();
    const qint64 openIcon = expand->icon().cacheKey();
    // Without this, one icon used for both states would pass the comparisons below.
    QVERIFY(openIcon != closedIcon);
    plugin->onCollapseClicked();
    QCOMPARE(expand->icon().cacheKey(), closedIcon);
    plugin->onCollapseClicked();
    QCOMPARE(expand->icon().cacheKey(), openIcon);
    plugin->onCollapseClicked();

    // No route was loaded, so the search through the whole tree (a null start) ends with null.
    QCOMPARE(plugin->getItemByRouteId(5, nullptr), static_cast<QStandardItem*>(nullptr));
    QList<QStandardItem*> found;
    // Id 9 belongs to no object. It adds nothing to the list, not even a null entry.
    plugin->searchItemsByGobjId(found, {1, 9}, nullptr);
    QCOMPARE(found, QList<QStandardItem*>{x});
}

// ---------------------------------------------------------------------------------------------
// Save.

void TestOperativeGui::saveBody_data()
{
    QTest::addColumn<QStringList>("steps");
    // In the deletion row Y (id 2) is deleted before X (id 1), yet the body lists 1 before 2: the
    // order comes from the save and not from the order of the edits.
    QTest::addColumn<QString>("body"); // hex; empty: nothing sent

    QTest::newRow("nothing changed: nothing sent") << QStringList() << QString();
    // -1, two deleted ids, ascending: ffffffff 00000002 00000001 00000002.
    QTest::newRow("only deletions") << QStringList{"delete Y", "delete X"}
                                    << QString("ffffffff" "00000002" "00000001" "00000002");
    // The undo takes the id out of the deleted set again, which leaves nothing to save.
    QTest::newRow("a delete undone sends nothing") << QStringList{"delete X", "undo"} << QString();
}

void TestOperativeGui::saveBody()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, body);
    load(plugin.get(), {{10, QStringLiteral("L"), 3, {}, {polygon(1, "X"), polygon(2, "Y")}}});
    // Loading the tree sent a request of its own, which would otherwise stand before the save.
    kernel->connection.sent.clear();
    for (const QString& step : steps)
        push(step);
    plugin->onSaveClicked();
    if (body.isEmpty()) {
        // Not even an empty body may go out; the list of commands stays empty.
        QCOMPARE(kernel->connection.commands(), QStringList());
        return;
    }
    QCOMPARE(kernel->connection.commands(), QStringList{"Fix_graphobjects"});
    QCOMPARE(hex(kernel->connection.sent.last().data), body);
}

// ---------------------------------------------------------------------------------------------
// Reload after a reconnect.

void TestOperativeGui::reconnectAsksFirst_data()
{
    // "dirty" is whether an edit is pending, "answer" the operator's reply, "sent" the commands
    // expected in order, and "questions" how often the operator is asked.
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QStringList>("treeAfter"); // before the new tree arrives

    const QStringList get{"Get_tree_graphobj"};
    // With nothing to lose no question is put; the preset answer is not used.
    QTest::newRow("clean: reloads at once") << false << int(QMessageBox::Yes) << get << 0 << QStringList{"L: X"};
    // The save must go out before the tree request, or the new tree would come without the edits.
    // The old tree still shows "Q*", because no answer has arrived.
    QTest::newRow("unsaved, Yes: saves, then reloads")
        << true << int(QMessageBox::Yes) << QStringList{"Fix_graphobjects", "Get_tree_graphobj"} << 1
        << QStringList{"L: Q*"};
    // The rename is undone at once, so X is back before the new tree comes, and no save is sent.
    QTest::newRow("unsaved, No: edits undone, reloads")
        << true << int(QMessageBox::No) << get << 1 << QStringList{"L: X"};
    // The tree is not even asked for, since its answer would replace the edited one.
    QTest::newRow("unsaved, Cancel: nothing sent, edits kept")
        << true << int(QMessageBox::Cancel) << QStringList() << 1 << QStringList{"L: Q*"};
}

void TestOperativeGui::reconnectAsksFirst()
{
    QFETCH(bool, dirty);
    QFETCH(int, answer);
    QFETCH(QStringList, sent);
    QFETCH(int, questions);
    QFETCH(QStringList, treeAfter);
    load(plugin.get(), {{10, QStringLiteral("L"), 3, {}, {polygon(1, "X")}}});
    if (dirty)
        push(QStringLiteral("rename X Q"));
    // Leaves only what the reconnect causes.
    kernel->connection.sent.clear();
    // The reply has to be set before the event loop runs, as the question is answered the moment
    // it is put.
    prompter->threeWay = answer;
    QByteArray link("Linkgate");
    kernel->notifyer.OnConnectToServer(link);
    QVERIFY(prompter->asked.isEmpty()); // asked once the connection's handler is done
    // The answer is handled when it comes, on a later turn of the event loop.
    QTRY_COMPARE(prompter->asked.size(), questions);
    QTRY_COMPARE(kernel->connection.commands(), sent);
    // The waits above end as soon as the expected state is reached. One more turn of the event
    // loop gives a surplus request or question the chance to show up.
    QCoreApplication::processEvents();
    QCOMPARE(kernel->connection.commands(), sent);
    QCOMPARE(prompter->asked.size(), questions);
    QCOMPARE(plugin->treeText(), treeAfter);
}

// ---------------------------------------------------------------------------------------------
// The map.

void TestOperativeGui::regionSharedByTwoPlugins()
{
    // Bound to the same window as the plug-in from init, so the second one has to find the region
    // already there and use it.
    FakeOperative other(QStringLiteral("Other"));
    other.SetKernelInterface(kernel.get());
    other.SetMapModel(map->GetMapModel(0), 0);
    QCOMPARE(other.mapRegion(), plugin->mapRegion());
    QCOMPARE(other.mapObject1(), plugin->mapObject1());
    // Two layers in all: a second plug-in adds none of its own.
    QCOMPARE(map->models[0]->region(MapQt::RegionOperative)->layers.size(), 2);

    load(plugin.get(), {{10, QStringLiteral("L"), 1, {}, objects(1, 3)}});
    load(&other, {{10, QStringLiteral("L"), 1, {}, objects(1, 2)}});
    plugin->checkAll(Qt::Checked);
    other.checkAll(Qt::Checked);
    // Three objects of one plug-in and two of the other, in one list.
    QCOMPARE(plugin->mapObject1()->primitives.size(), 5);

    // A reload takes off only the reloading plug-in's primitives.
    load(plugin.get(), {});
    // Of the five primitives three leave and two stay. Emptying the shared list would take the
    // other plug-in's objects off the map as well.
    QCOMPARE(plugin->ownPrimitivesOnMap(), 0);
    QCOMPARE(other.ownPrimitivesOnMap(), 2);
    QCOMPARE(plugin->mapObject1()->primitives.size(), 2);
}

void TestOperativeGui::staleBindingForgetsOnlyPointers()
{
    FakeOperative other(QStringLiteral("Other"));
    other.SetKernelInterface(kernel.get());
    other.SetMapModel(map->GetMapModel(0), 0);
    load(&other, {{10, QStringLiteral("L"), 1, {}, objects(1, 2)}});
    other.checkAll(Qt::Checked);
    // Kept to show afterwards that the very same object is still in the region, not a new one in
    // its place.
    MapQt::MapObject* shared = other.mapObject1();

    // The map interface went away: this plug-in forgets its binding, the region stays whole.
    kernel->map = nullptr;
    // With no map interface to be had, the plug-in ends unbound. It may drop only its own
    // pointers, since the region belongs to the model and is still used by the other plug-in.
    plugin->setupMap(kernel.get(), 0);
    QVERIFY(!plugin->isBound());
    QVERIFY(!plugin->mapObject1());
    // The drawing object is the first one of the region's layer 1, the same position the hit tests
    // use.
    QCOMPARE(map->models[0]->region(MapQt::RegionOperative)->layers.at(1)->objects.first(), shared);
    QCOMPARE(shared->primitives.size(), 2);
    QCOMPARE(other.ownPrimitivesOnMap(), 2);
}

void TestOperativeGui::closeTakesPrimitivesOff()
{
    load(plugin.get(), {{10, QStringLiteral("L"), 1, {}, objects(1, 3)}});
    plugin->checkAll(Qt::Checked);
    QCOMPARE(plugin->mapObject1()->primitives.size(), 3);
    QCloseEvent event;
    // Called directly, so no window has to be shown and closed.
    plugin->closeEvent(&event);
    QVERIFY(event.isAccepted());
    QCOMPARE(plugin->mapObject1()->primitives.size(), 0);
    // The map goes before the plug-in, as in the host: nothing of the plug-in's is freed twice.
    kernel->map = nullptr;
    // The map is destroyed after its primitives were taken off and the kernel's pointer cleared.
    // The plug-in's destructor must then manage without it.
    map.reset();
    plugin.reset();
}

void TestOperativeGui::hitsOnDrawing_data()
{
    // A hit: region, layer, object, primitive (the last four words, the segment, do not matter).
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("object");
    QTest::addColumn<int>("primitive");
    // "ours" depends on region, layer and object alone; whether the primitive exists is a second
    // question, answered by "resolved".
    QTest::addColumn<bool>("ours");
    QTest::addColumn<int>("resolved"); // the index in the drawing object's list, -1: none
    // Region 99, layer 1, object 0 is the drawing object. Position 1 is within its two primitives.
    QTest::newRow("the drawing object's second primitive") << 99 << 1 << 0 << 1 << true << 1;
    QTest::newRow("the operative region's other layer") << 99 << 0 << 0 << 0 << false << -1;
    QTest::newRow("another region") << 201 << 1 << 0 << 0 << false << -1;
    QTest::newRow("another object of the layer") << 99 << 1 << 1 << 0 << false << -1;
    // The hit is on the drawing object and so passes the filter, but position 7 of two primitives
    // gives null. A hit may be older than the list it points into, so both ends of the range are
    // checked.
    QTest::newRow("a primitive past the list") << 99 << 1 << 0 << 7 << true << -1;
    QTest::newRow("a negative position") << 99 << 1 << 0 << -1 << true << -1;
}

void TestOperativeGui::hitsOnDrawing()
{
    QFETCH(int, region);
    QFETCH(int, layer);
    QFETCH(int, object);
    QFETCH(int, primitive);
    QFETCH(bool, ours);
    QFETCH(int, resolved);
    load(plugin.get(), {{10, QStringLiteral("L"), 1, {}, objects(1, 2)}});
    plugin->checkAll(Qt::Checked);
    QCOMPARE(plugin->mapObject1()->primitives.size(), 2);
    // The four fields set below are the position; the rest are left as they are, since they do not
    // matter here.
    MapPrimitiveRib hit;
    hit.region = region;
    hit.layer = layer;
    hit.object = object;
    hit.primitive = primitive;
    const QList<MapPrimitiveRib> hits{hit};
    QCOMPARE(plugin->hitsOnDrawing(&hits).size(), ours ? 1 : 0);
    // Looked up for foreign hits as well, which must give null even where the primitive number
    // would fit the list.
    MapQt::MapPrimitive* p = plugin->hitPrimitive(hit);
    if (resolved < 0)
        QVERIFY(!p);
    else
        QCOMPARE(p, plugin->mapObject1()->primitives.at(resolved));
}

void TestOperativeGui::checkCascadeRepaintsOnce()
{
    load(plugin.get(), {{10, QStringLiteral("L"), 1, {}, objects(1, 1000)}});
    // Makes sure the item-changed handler is on, since the cascade starts from there.
    plugin->blockMainItemChanged(false);
    // Loading may have repainted already, so only the difference is compared.
    const int before = map->repaints[0];
    // The check on the layer goes on to its 1,000 objects. One repaint per item would redraw the
    // map a thousand times for one click.
    plugin->treeModel()->item(0, 0)->setCheckState(Qt::Checked);
    QCOMPARE(plugin->ownPrimitivesOnMap(), 1000);
    QCOMPARE(map->repaints[0] - before, 1);
    // "Select all" on, then off: the first changes nothing, the second unchecks 1,001 items.
    plugin->mainPanel()->selectAllBox()->setChecked(true);
    plugin->mainPanel()->selectAllBox()->setChecked(false);
    QCOMPARE(plugin->ownPrimitivesOnMap(), 0);
    // Still counted from the same start: one repaint for the layer's check and one for switching
    // everything off. Switching on what was already on added none.
    QCOMPARE(map->repaints[0] - before, 2);
}

void TestOperativeGui::pageMovesBetweenWindows()
{
    QString layoutWarnings;
    // A message handler is a plain function pointer and its lambda can capture nothing, so it
    // reaches the local string through this static pointer.
    static QString* sink = nullptr;
    sink = &layoutWarnings;
    // Messages about layouts are collected and others are swallowed until the former handler is
    // back.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (m.contains(QLatin1String("layout"), Qt::CaseInsensitive))
            *sink += m;
    });
    QTabWidget panel, maps;
    maps.addTab(new QWidget, QStringLiteral("Map 1"));
    // Called after each new map tab, so there is one page per map window. The test owns the pages.
    std::unique_ptr<QWidget> first(plugin->PluginsTab(&panel, &maps));
    maps.addTab(new QWidget, QStringLiteral("Map 2"));
    std::unique_ptr<QWidget> second(plugin->PluginsTab(&panel, &maps));
    // Making the second page must not move the panels; they stay on the first until the window
    // changes.
    QCOMPARE(plugin->container()->parentWidget(), first.get());

    load(plugin.get(), {{10, QStringLiteral("L"), 1, {}, objects(1, 2)}});
    plugin->checkAll(Qt::Checked);
    MapQt::MapObject* window0 = plugin->mapObject1();
    QCOMPARE(window0->primitives.size(), 2);

    // The tab is switched first and the plug-in told second, so that the current map window and
    // the index given agree.
    maps.setCurrentIndex(1);
    plugin->ChangeActiveMapModel(1);
    QCOMPARE(plugin->page(), second.get());
    QCOMPARE(plugin->container()->parentWidget(), second.get());
    // The container must be in the new page's layout, not just its child, or it would not follow
    // the page's size.
    QCOMPARE(second->layout()->indexOf(plugin->container()), 0);
    QCOMPARE(plugin->boundMapIndex(), 1);
    // The shown objects followed the page: none left behind in the other window.
    QCOMPARE(window0->primitives.size(), 0);
    // Drawn anew in window 1, without the operator checking the items again.
    QCOMPARE(plugin->mapObject1()->primitives.size(), 2);

    maps.setCurrentIndex(0);
    plugin->ChangeActiveMapModel(0);
    QCOMPARE(plugin->container()->parentWidget(), first.get());
    // The way back works like the way there, and the map object of window 0 is the same one as
    // before.
    QCOMPARE(window0->primitives.size(), 2);
    // Put back before the last comparison, so that a failure message is not swallowed and the
    // handler does not outlive the string it writes to.
    qInstallMessageHandler(previous);
    QCOMPARE(layoutWarnings, QString());
    plugin.reset(); // before the tab widgets that hold its pages
}

// ---------------------------------------------------------------------------------------------
// Panels and dialogs.

void TestOperativeGui::panels()
{
    // The strip panel other plug-ins take on its own: tool bar first, margin and spacing 1.
    QObject sink;
    TypicalPanel strip(&sink);
    QCOMPARE(strip.panelLayout()->indexOf(strip.toolBar()), 0);
    QCOMPARE(strip.panelLayout()->spacing(), 1);
    QCOMPARE(strip.panelLayout()->contentsMargins(), QMargins(1, 1, 1, 1));
    // With no picture named the action has a null icon and its text serves as the tool tip. The
    // slot is there just to make the connection and is not triggered.
    QAction* loadAction = strip.addToolAction(QStringLiteral("Load"), QString(), SLOT(deleteLater()));
    QVERIFY(loadAction->icon().isNull());
    QCOMPARE(loadAction->toolTip(), QStringLiteral("Load"));
    QCOMPARE(strip.toolBar()->actions(), QList<QAction*>{loadAction});

    // Without an owner the actions are there and trigger nothing.
    PanMain bare;
    QCOMPARE(bare.toolBar()->actions().size(), 4);
    // Must simply return: there is no owner to receive the request.
    bare.getAction()->trigger();
    QCOMPARE(bare.selectAllBox()->objectName(), QStringLiteral("checkBox"));

    // The base's own pictures, whatever other plug-ins are loaded.
    for (QAction* a : plugin->mainPanel()->toolBar()->actions() + plugin->propertiesPanel()->toolBar()->actions())
        if (!a->isSeparator() && a->isVisible() && !qobject_cast<QWidgetAction*>(a))
            QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));

    // From here the button's own request is the only one in the list.
    kernel->connection.sent.clear();
    plugin->mainPanel()->getAction()->trigger();
    QCOMPARE(kernel->connection.commands(), QStringList{"Get_tree_graphobj"});
    plugin->mainPanel()->editorAction()->trigger();
    QVERIFY(plugin->propertiesPanel()->isHidden());

    // Undo and redo follow the owner's stack.
    QAction* undo = plugin->propertiesPanel()->undoAction();
    // The stack is empty at this point, and the action must show it without any edit having been
    // made.
    QVERIFY(!undo->isEnabled());
    load(plugin.get(), {{10, QStringLiteral("L"), 3, {}, {polygon(1, "X")}}});
    push(QStringLiteral("delete X"));
    QVERIFY(undo->isEnabled());
    QVERIFY2(undo->text().contains(QLatin1String("Delete X")), qPrintable(undo->text()));
    // Triggered through the action rather than on the stack, to prove the button is connected to
    // the plug-in's own stack.
    undo->trigger();
    QVERIFY(plugin->propertiesPanel()->redoAction()->isEnabled());
    QCOMPARE(plugin->treeText(), QStringList{"L: X"});
}

void TestOperativeGui::selectGraphObjDialog_data()
{
    // "given" are the ids passed in, "chosen" the ids expected back, "names" the text built from
    // the chosen objects, with a blank after every name.
    QTest::addColumn<QList<int>>("given");
    QTest::addColumn<QString>("check"); // an item the operator checks in the dialog
    QTest::addColumn<QList<int>>("chosen");
    QTest::addColumn<QString>("names");

    // Id 77 belongs to no item, so nothing is checked, and accepting replaces the list by an empty
    // one: an unknown id is not carried along.
    QTest::newRow("ids not in the tree check nothing") << QList<int>{77} << QString() << QList<int>{} << QString();
    QTest::newRow("given ids come back checked") << QList<int>{2} << QString() << QList<int>{2} << QString("o2 ");
    QTest::newRow("a layer checks everything below, only objects reported")
        << QList<int>{} << QString("top") << QList<int>{3, 1, 2} << QString("o3 o1 o2 ");
    // Id 1 is checked on opening and the sub-layer adds 3. The result follows the tree, where
    // sub-layers stand before a layer's own objects, and not the order of checking.
    QTest::newRow("a sub-layer") << QList<int>{1} << QString("sub") << QList<int>{3, 1} << QString("o3 o1 ");
}

void TestOperativeGui::selectGraphObjDialog()
{
    QFETCH(QList<int>, given);
    QFETCH(QString, check);
    QFETCH(QList<int>, chosen);
    QFETCH(QString, names);
    DialogSelectGraphObj dialog;
    QByteArray answer = treeAnswer({{10, QStringLiteral("top"), 1, {{11, QStringLiteral("sub"), 1, {}, objects(3, 1)}},
                                     objects(1, 2)}});
    QDataStream in(answer);
    // The same version as the writer's; otherwise the fields could be read in another layout.
    in.setVersion(QDataStream::Qt_4_5);
    dialog.reload(in);
    // Runs where the modal loop would, after the given ids have been checked and before the result
    // is gathered, which is when an operator would click.
    prompter->onExec = [&](QDialog*) {
        if (!check.isEmpty()) {
            // The recursive flag reaches sub-layers too, and without another match flag the text
            // must be equal as a whole.
            QList<QStandardItem*> hits = dialog.treeModel()->findItems(check, Qt::MatchRecursive);
            hits.first()->setCheckState(Qt::Checked);
        }
        return int(QDialog::Accepted);
    };
    // A copy, because the list is both input and output.
    QList<int> ids = given;
    QString text;
    QCOMPARE(dialog.objsViewSelect(&ids, &text), int(QDialog::Accepted));
    QCOMPARE(ids, chosen);
    QCOMPARE(text, names);
    // Names are appended to, never emptied.
    dialog.getSelectedGObj(&ids, &text);
    QCOMPARE(text, names + names);
    QList<GraphObject*> found;
    // Each reported id must lead back to a graphic object; for an empty choice none is found.
    dialog.findGObjById(&chosen, &found);
    QCOMPARE(found.size(), chosen.size());
}

// The dialog opens as wide as its tree's longest name (its depth's indentation and check box
// included): no name is cut.
void TestOperativeGui::selectGraphObjDialogShowsNamesWhole()
{
    DialogSelectGraphObj dialog;
    // The longest name is on the second level, so its indentation adds to the width needed.
    QByteArray answer = treeAnswer({{10, QStringLiteral("Dispatch centre objects"), 1,
                                     {{11, QStringLiteral("[New layer of the northern district]"), 1, {},
                                       objects(3, 1)}},
                                     objects(1, 2)}});
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    dialog.reload(in);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTreeView* tree = dialog.view();
    // As with the table, the size hint is public in the base class only.
    const QAbstractItemView* cells = tree;
    const int needed = cells->sizeHintForColumn(0);
    // A hint of 0 or less would let the comparison below pass without proving anything.
    QVERIFY(needed > 0);
    // Repeated while events run, since the widths settle only after the window is shown. Both are
    // needed: a wide column in a narrow viewport would still cut the name.
    QTRY_VERIFY2(tree->columnWidth(0) >= needed && tree->viewport()->width() >= needed,
                 qPrintable(QStringLiteral("column %1 px, viewport %2 px, the names ask %3 px")
                                .arg(tree->columnWidth(0))
                                .arg(tree->viewport()->width())
                                .arg(needed)));
}

void TestOperativeGui::listObjectsDialog()
{
    QStandardItemModel objectsModel;
    auto* group = new QStandardItem(QStringLiteral("group"));
    // The ids are put under the role from which the dialog reads them, on items one level below a
    // group.
    for (int id : {7, 8, 9}) {
        auto* o = new QStandardItem(QStringLiteral("car %1").arg(id));
        o->setData(id, kTreeIdRole);
        group->appendRow(o);
    }
    objectsModel.appendRow(group);
    DialogListObjects dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("List objects"));

    // Rejecting must leave the caller's list as it was.
    QList<int> ids{8};
    prompter->onExec = [](QDialog*) { return int(QDialog::Rejected); };
    QCOMPARE(dialog.objsViewSelect(&objectsModel, &ids), int(QDialog::Rejected));
    QCOMPARE(ids, QList<int>{8});
    QList<int> seen;
    prompter->onExec = [&](QDialog*) {
        // Taken while the dialog is open, to show that the given ids are checked before the
        // operator does anything.
        seen = dialog.checkedIds();
        return int(QDialog::Accepted);
    };
    // The same dialog is used a second time, so the checks must follow the new list and not the
    // one from the rejected run.
    ids = {8, 9};
    QCOMPARE(dialog.objsViewSelect(&objectsModel, &ids), int(QDialog::Accepted));
    QCOMPARE(seen, (QList<int>{8, 9}));
    QCOMPARE(ids, (QList<int>{8, 9}));
}

// Supplies main with the application object the widgets need. The moc file is included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestOperativeGui)
#include "tst_operativegui.moc"
