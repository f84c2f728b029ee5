// Routedesk headless: the plug-in object on the stand-in panel, answers built by hand in the
// operative check server's forms.
#include <QtTest>

#include <QAction>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTreeView>

#include "admin/Routedesk/persconf4opercheck.h"
#include "admin/Routedesk/routedesk.h"
#include "admin/Routedesk/setupalarmstext.h"
#include "admin/Routedesk/setuplayers.h"
#include "admin/framework/adminroles.h"
#include "admin/framework/testing/standinpanel.h"
#include "common/treeobjcheckable.h"

namespace {

// Runs the writer over an empty byte array and returns what it wrote. Every payload built by hand
// in these tests goes through here, so they all share one encoding: big-endian integers, a bool as
// one byte, a QString as its length in bytes followed by UTF-16.
QByteArray stream(const std::function<void(QDataStream&)>& write)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // The version must be set before the first write. The hex literals below and the readers in
    // the comment tests count on this same format, whatever Qt the tests are built with.
    out.setVersion(QDataStream::Qt_4_5);
    write(out);
    return data;
}

// The four roots of the server; root 2 ("Check rules") holds layer 7 "Night" with child 9
// "Gate", and layer 8 "Day".
QByteArray layerTree()
{
    // The stream is a root count, then for each node its id, name and child count, followed at
    // once by those children. So "Night" with count 1 takes the next entry, "Gate", as its child,
    // and "Day" after it is back on the level of "Night".
    return stream([](QDataStream& s) {
        s << qint32(4);
        s << qint32(1) << QStringLiteral("Graph objects") << qint32(0);
        s << qint32(2) << QStringLiteral("Check rules") << qint32(2);
        s << qint32(7) << QStringLiteral("Night") << qint32(1);
        s << qint32(9) << QStringLiteral("Gate") << qint32(0);
        s << qint32(8) << QStringLiteral("Day") << qint32(0);
        s << qint32(3) << QStringLiteral("Plan Perehvat") << qint32(0);
        s << qint32(4) << QStringLiteral("Alarm zones") << qint32(0);
    });
}

// Finds a layer at any depth by its id, or returns null when the tree does not hold it. Many
// callers use the result straight away, so they may ask only for ids that the delivered tree
// contains.
QStandardItem* findLayer(QStandardItemModel* m, int id)
{
    const QModelIndexList hits = m->match(m->index(0, 0), AdminRole::Id, id, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? nullptr : m->itemFromIndex(hits.first());
}

// The digits come out in lower case, two to a byte with no separators, so the expected literals
// have to be written in lower case too. The pieces they are split into are joined by the compiler.
QString hex(const QByteArray& b)
{
    return QString::fromLatin1(b.toHex());
}

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each one and around each
// data row, so no test sees the requests, messages or editors of another. A slot whose name ends
// in _data supplies the rows for the slot of the same name.
class TestRoutedesk : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void menu();
    void firstTriggerDocksAndLoads();
    void oneLayerAnswerFillsBothEditors();
    void mayClose_data();
    void mayClose();

    void layerRefusals_data();
    void layerRefusals();
    void createAndRename();
    void renameMadeOnAnOlderName_data();
    void renameMadeOnAnOlderName();
    void deleteLeaf();
    void newLayerFaults_data();
    void newLayerFaults();
    void failedCreateReloads();
    void unsentFixLetsLaterEditsGo_data();
    void unsentFixLetsLaterEditsGo();
    void deepTreeStops();

    void accessHasNoFlagBoxes();
    void accessUserWithoutRights();
    void accessSavesKindTwo();

    void statusList();
    void commentsOfCurrentStatus();
    void commentEdits_data();
    void commentEdits();
    void unsentCommentIsTold_data();
    void unsentCommentIsTold();
    void reloadWithoutLinkIsTold_data();
    void reloadWithoutLinkIsTold();
    void keyboardMoveReloads();
    void quickChangesShowLastState();
    void refusedChangeShowsServerList();
    void answerWhileTypingKeepsTheRow();

private:
    // The row is the position in the plug-in's menu: 0 opens the layers editor, 1 the personal
    // access editor, 2 the alarm comments editor.
    QAction* action(int row) const { return plugin->ListMenuActions()->at(row); }
    void open(int row, const QByteArray& server = "Routewatch1");
    // The three helpers leave different states behind. This one answers the first load and clears
    // the record of sent commands; the other two leave their opening requests recorded and
    // unanswered, for the test to check or answer.
    SetupLayers* openLayers();
    PersConf4OperCheck* openAccess();
    SetupAlarmsText* openComments(const QByteArray& server = "Routewatch1");

    StandinPanel* panel = nullptr;
    AdminPrompter* prompter = nullptr;
    Routedesk* plugin = nullptr;
};

void TestRoutedesk::init()
{
    panel = new StandinPanel;
    // Nothing here hands the prompter to the plug-in; the tests only read what it collects in
    // warned and asked, and set in buttons what it is to answer. A new one for each test starts
    // with those lists as a new object has them.
    prompter = new AdminPrompter;
    plugin = new Routedesk;
    // The panel must be set before any action is triggered, as the editors send their requests
    // through it and dock in its main window.
    plugin->SetKernelInterface(panel);
}

void TestRoutedesk::cleanup()
{
    delete panel; // the main window and the editors docked in it
    // By now the editors have gone with the panel's main window, so the plug-in must not be asked
    // for one between these two deletes.
    delete plugin;
    delete prompter;
}

void TestRoutedesk::open(int row, const QByteArray& server)
{
    // The server an editor works for travels in the action's data, so it has to be set before the
    // trigger. The same action can be triggered again with another name.
    action(row)->setData(server);
    action(row)->trigger();
}

SetupLayers* TestRoutedesk::openLayers()
{
    open(0);
    // Answers the load that opening the editor has just sent. The clear after it empties the
    // record, so a test that then finds panel->sent empty knows that its own steps sent nothing.
    panel->deliver("Routewatch1", "Get_all_layers", layerTree());
    panel->clear();
    return plugin->layersEditor();
}

PersConf4OperCheck* TestRoutedesk::openAccess()
{
    // Opening sends three requests: the user list, the permission descriptions and the layers.
    // None is answered here, so each test delivers just the answers it needs.
    open(1);
    return plugin->accessEditor();
}

SetupAlarmsText* TestRoutedesk::openComments(const QByteArray& server)
{
    open(2, server);
    return plugin->commentsEditor();
}

void TestRoutedesk::menu()
{
    QCOMPARE(plugin->NamePlugins(), QStringList{QStringLiteral("Routewatch")});
    QStringList texts;
    for (QAction* a : *plugin->ListMenuActions()) {
        texts << a->text();
        QCOMPARE(a->whatsThis(), QStringLiteral("Routewatch"));
    }
    // The trailing spaces in the last two texts are part of the labels, and the comparison is
    // exact.
    QCOMPARE(texts, (QStringList{QStringLiteral("Setup layers"), QStringLiteral("Personal access "),
                                 QStringLiteral("Alarms comments ")}));
}

void TestRoutedesk::firstTriggerDocksAndLoads()
{
    open(0);
    SetupLayers* e = plugin->layersEditor();
    QVERIFY(e);
    QCOMPARE(panel->MainWindow()->dockWidgetArea(e), Qt::BottomDockWidgetArea);
    QCOMPARE(e->windowTitle(), QStringLiteral("Routewatch1  : Setup Layers"));
    QCOMPARE(panel->sentNames(), QStringList{QStringLiteral("Routewatch1/Get_all_layers")});
    // A second trigger with another server must reuse the docked editor: the pointer is the same
    // and the main window still holds one SetupLayers, while the title and the new load request
    // name Routewatch2.
    open(0, "Routewatch2");
    QCOMPARE(plugin->layersEditor(), e);
    QCOMPARE(panel->MainWindow()->findChildren<SetupLayers*>().size(), 1);
    QCOMPARE(e->windowTitle(), QStringLiteral("Routewatch2  : Setup Layers"));
    QCOMPARE(panel->sentNames().last(), QStringLiteral("Routewatch2/Get_all_layers"));
}

void TestRoutedesk::oneLayerAnswerFillsBothEditors()
{
    open(0);
    open(1);
    QVERIFY(panel->deliver("Routewatch1", "Get_all_layers", layerTree()));
    // The stand-in hands one answer per request: the second request's answer too.
    QVERIFY(panel->deliver("Routewatch1", "Get_all_layers", layerTree()));
    QStandardItemModel* layers = plugin->layersEditor()->layers();
    // Both editors asked for the same command, and each must end up with the full tree in a model
    // of its own. The path item 1, child 0, child 0 leads from "Check rules" through "Night" to
    // "Gate", which shows that nesting survives the reading.
    QCOMPARE(layers->rowCount(), 4);
    QCOMPARE(layers->item(1)->text(), QStringLiteral("Check rules"));
    QCOMPARE(layers->item(1)->child(0)->child(0)->data(AdminRole::Id).toInt(), 9);
    QCOMPARE(layers->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(plugin->accessEditor()->layers()->rowCount(), 4);
    QVERIFY(findLayer(plugin->accessEditor()->layers(), 8));
}

void TestRoutedesk::mayClose_data()
{
    QTest::addColumn<bool>("openAccess");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("expected");
    // The answer in this row is never used: with no editor open there is nothing unsaved, so
    // closing is allowed without a question. Cancel is given because it would turn the result to
    // false if the question were asked after all.
    QTest::newRow("no editor open") << false << int(QMessageBox::Cancel) << true;
    QTest::newRow("unsaved access, Cancel") << true << int(QMessageBox::Cancel) << false;
    QTest::newRow("unsaved access, No") << true << int(QMessageBox::No) << true;
    QTest::newRow("unsaved access, Yes") << true << int(QMessageBox::Yes) << true;
}

void TestRoutedesk::mayClose()
{
    QFETCH(bool, openAccess);
    QFETCH(int, answer);
    QFETCH(bool, expected);
    if (openAccess) {
        // The local bool hides the method of the same name, so the call needs this->. Setting the
        // flag is enough to count as unsaved work; no user or permission has to be loaded first.
        this->openAccess()->setProperiesChanged(true);
        prompter->buttons = {answer};
    }
    QCOMPARE(plugin->mayClose(), expected);
    // Exactly one question when there is unsaved work and none otherwise, so a result that happens
    // to be right without asking does not pass.
    QCOMPARE(prompter->asked.size(), openAccess ? 1 : 0);
}

void TestRoutedesk::layerRefusals_data()
{
    QTest::addColumn<int>("current"); // layer id made current; 0 none
    QTest::addColumn<bool>("add");    // "Add_sub_layer", else "Del"
    QTest::addColumn<QString>("message");
    QTest::newRow("add with nothing selected") << 0 << true << QStringLiteral("Select parent element.");
    QTest::newRow("delete a root") << 2 << false << QStringLiteral("You can not delete root layer.");
    QTest::newRow("delete a branch") << 7 << false << QStringLiteral("You can delete only last element in branch.");
}

void TestRoutedesk::layerRefusals()
{
    QFETCH(int, current);
    QFETCH(bool, add);
    QFETCH(QString, message);
    SetupLayers* e = openLayers();
    if (current)
        e->view()->setCurrentIndex(findLayer(e->layers(), current)->index());
    else
        e->view()->setCurrentIndex(QModelIndex());
    // Both calls return void, so the conditional serves as a short if. The current index set above
    // is the only input they have: it is the parent for an add and the victim for a delete.
    add ? e->onAddChild() : e->onDelete();
    // The message may come after the call has returned, so the check runs the event loop until it
    // appears or the wait times out. Comparing the whole list also shows that the operator was
    // told once and not twice.
    QTRY_COMPARE(prompter->warned, QStringList{message});
    // A refusal has to be decided in the editor alone: no request goes out, and the row counts
    // checked next show that the tree was not touched either, neither by a row added nor by one
    // removed.
    QVERIFY(panel->sent.isEmpty());
    QCOMPARE(e->layers()->rowCount(), 4);
    QCOMPARE(findLayer(e->layers(), 2)->rowCount(), 2);
}

void TestRoutedesk::createAndRename()
{
    SetupLayers* e = openLayers();
    e->view()->setCurrentIndex(findLayer(e->layers(), 4)->index());
    e->onAddChild();
    // Root 4 has no children in the delivered tree, so the new layer is its child 0. It has no id
    // yet; the server gives one in its answer to the create.
    QStandardItem* fresh = findLayer(e->layers(), 4)->child(0);
    QCOMPARE(fresh->text(), QStringLiteral("[New layer]"));
    QVERIFY(panel->sent.isEmpty()); // nothing until it is named
    // Setting the text makes the model report a changed item, the same way a name typed in the
    // view arrives. For a layer without an id that sends a create: id 0, then the parent's id and
    // the name.
    fresh->setText(QStringLiteral("Ports"));
    // qint32 0, qint32 parent 4, QString "Ports" (length 10, UTF-16), bool true
    QCOMPARE(hex(panel->sentOf("Fix_layer").value(0).data),
             QStringLiteral("00000000" "00000004" "0000000a" "0050006f007200740073" "01"));
    QVERIFY(panel->deliver("Routewatch1", "Fix_layer", stream([](QDataStream& s) { s << qint32(31); })));
    QCOMPARE(fresh->data(AdminRole::Id).toInt(), 31);
    QCOMPARE(panel->sentOf("Fix_layer").size(), 1); // the id is stored, no rename sent
    // With the id stored no create is outstanding. While one is, pendingLayer is set, and it must
    // be clear again or the next create would have nothing to tell it that its turn has come.
    QVERIFY(!e->pendingLayer());
    panel->clear();
    // A layer with an id sends a rename instead: its id in place of 0, no parent, and the earlier
    // name at the end. "Dawn" is four characters of two bytes, hence the length 8, and "Day" gives
    // 6.
    findLayer(e->layers(), 8)->setText(QStringLiteral("Dawn"));
    // qint32 8, QString "Dawn", bool true, then the name it was made on, "Day"
    QCOMPARE(hex(panel->sentOf("Fix_layer").value(0).data),
             QStringLiteral("00000008" "00000008" "004400610077006e" "01" "00000006" "004400610079"));
}

void TestRoutedesk::renameMadeOnAnOlderName_data()
{
    QTest::addColumn<QString>("why"); // the server's answer after the result
    QTest::addColumn<QString>("next"); // hex of the name the next rename is made on
    // After a stored rename the base moves on to "Dawn", so the following rename ends with that
    // name. After a refused one the server does not hold "Dawn", so the base has to stay "Day".
    QTest::newRow("stored: the next is made on it") << QString() << QStringLiteral("00000008" "004400610077006e");
    QTest::newRow("renamed since by another user: told, the next still on the old name")
        << QStringLiteral("another user changed the layer since it was loaded") << QStringLiteral("00000006" "004400610079");
}

// A rename names the name it was made on; the server's answer says whether it was stored, and a
// refused one is told to the operator.
void TestRoutedesk::renameMadeOnAnOlderName()
{
    QFETCH(QString, why);
    QFETCH(QString, next);
    SetupLayers* e = openLayers();
    QStandardItem* day = findLayer(e->layers(), 8);
    day->setText(QStringLiteral("Dawn"));
    // The number is 0 in both rows, so it cannot tell success from refusal; the text after it
    // does. Empty means stored, anything else is the reason and is put into the message.
    QVERIFY(panel->deliver("Routewatch1", "Fix_layer", stream([&](QDataStream& s) { s << qint32(0) << why; })));
    if (why.isEmpty()) {
        // Gives a message that is raised later the chance to arrive before the list is checked for
        // being empty. Without this turn of the event loop the check could pass too early.
        QCoreApplication::processEvents();
        QVERIFY(prompter->warned.isEmpty());
    } else {
        QTRY_COMPARE(prompter->warned, QStringList{QStringLiteral("The layer \"Dawn\" was not renamed: %1. Reload the layers to "
                                                                  "see the name stored now.").arg(why)});
    }
    panel->clear();
    day->setText(QStringLiteral("Noon"));
    // Only the tail is compared, the bool and the name the rename was made on, because the id and
    // "Noon" are the same for both rows.
    QVERIFY(hex(panel->sentOf("Fix_layer").value(0).data).endsWith(QStringLiteral("01") + next));
}

void TestRoutedesk::deleteLeaf()
{
    SetupLayers* e = openLayers();
    e->view()->setCurrentIndex(findLayer(e->layers(), 9)->index());
    e->onDelete();
    QCOMPARE(panel->sentNames(), QStringList{QStringLiteral("Routewatch1/Fix_layer")});
    // A delete is the negated id and nothing more. Layer 9 becomes -9, which is fffffff7 in 32
    // bits. This works because stored layers have ids above 0, while 0 is taken by the create.
    QCOMPARE(hex(panel->sent.first().data), QStringLiteral("fffffff7")); // qint32 -9
    QVERIFY(panel->deliver("Routewatch1", "Fix_layer", stream([](QDataStream& s) { s << qint32(0); })));
    // The answer 0 makes the editor load the whole tree again, so what is on show after a delete
    // is the server's list and not a local guess.
    QCOMPARE(panel->sentNames().last(), QStringLiteral("Routewatch1/Get_all_layers"));
}

void TestRoutedesk::newLayerFaults_data()
{
    // The steps are words separated by commas, run in order by the test below: "add" and "del" act
    // on root 4 and its first child, the "name" and "rename" steps set a text, and "answer"
    // followed by a number delivers that number as the server's result.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("fixPayloads"); // the Fix_layer requests sent, in order, hex
    QTest::addColumn<QString>("message");
    // Layer names: "A" = 0041, "B" = 0042, "C" = 0043; parent 4.
    const QString createA = QStringLiteral("00000000" "00000004" "00000002" "0041" "01");
    const QString createB = QStringLiteral("00000000" "00000004" "00000002" "0042" "01");
    // The layer was never named, so no create has been sent and the server knows nothing of it.
    // Deleting it just removes the row: no request and no message.
    QTest::newRow("an unsent layer deleted goes locally") << QStringLiteral("add,del") << QStringList() << QString();
    QTest::newRow("a layer whose create is out cannot be deleted")
        << QStringLiteral("add,nameA,del") << QStringList{createA}
        << QStringLiteral("The layer is being created: delete it once the server has given its id.");
    QTest::newRow("nothing is added under a layer without id")
        << QStringLiteral("add,addUnderNew") << QStringList()
        << QStringLiteral("The parent layer has no id yet: name it and wait for the server first.");
    // Both layers are named before any answer, and the creates must go in the order of naming. The
    // answers carry only an id and no name, so 31 can belong to "A" and 32 to "B" only if creates
    // and answers keep the same order.
    QTest::newRow("a second create waits for the first id")
        << QStringLiteral("add,add,nameA,nameB2,answer31,answer32") << QStringList{createA, createB} << QString();
    // The create carried "A", so that is the name the server holds once it answers 31. The change
    // to "C" has no id to go under until then; it follows as a rename of 31, which is 1f in hex,
    // made on "A".
    QTest::newRow("a rename while the create is out follows the id")
        << QStringLiteral("add,nameA,renameC,answer31")
        << QStringList{createA, QStringLiteral("0000001f" "00000002" "0043" "01" "00000002" "0041")} << QString();
}

void TestRoutedesk::newLayerFaults()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, fixPayloads);
    QFETCH(QString, message);
    SetupLayers* e = openLayers();
    QStandardItem* root = findLayer(e->layers(), 4);
    for (const QString& step : steps.split(QLatin1Char(','))) {
        if (step == QLatin1String("add")) {
            // The current index is set to the root again for each add, since adding may move it to
            // the new row. New rows are appended, so the first one stays child 0 and the second
            // becomes child 1.
            e->view()->setCurrentIndex(root->index());
            e->onAddChild();
        } else if (step == QLatin1String("addUnderNew")) {
            e->view()->setCurrentIndex(root->child(0)->index());
            e->onAddChild();
        } else if (step == QLatin1String("nameA")) {
            root->child(0)->setText(QStringLiteral("A"));
        } else if (step == QLatin1String("nameB2")) {
            root->child(1)->setText(QStringLiteral("B"));
        } else if (step == QLatin1String("renameC")) {
            root->child(0)->setText(QStringLiteral("C"));
        } else if (step == QLatin1String("del")) {
            e->view()->setCurrentIndex(root->child(0)->index());
            e->onDelete();
        } else if (step.startsWith(QLatin1String("answer"))) {
            // Drops the six letters of "answer" and keeps the number: "answer31" gives 31.
            // Delivery must succeed, so such a step may stand only where a Fix_layer request is
            // still waiting.
            const qint32 id = step.mid(6).toInt();
            QVERIFY(panel->deliver("Routewatch1", "Fix_layer", stream([id](QDataStream& s) { s << id; })));
        }
    }
    // Collected after all the steps: answering a request does not take it out of the record, so
    // the list holds each Fix_layer sent since the tree was loaded, in order.
    QStringList sent;
    for (const SentCommand& c : panel->sentOf("Fix_layer"))
        sent << hex(c.data);
    QCOMPARE(sent, fixPayloads);
    if (message.isEmpty()) {
        QCoreApplication::processEvents();
        QVERIFY(prompter->warned.isEmpty());
    } else {
        QTRY_COMPARE(prompter->warned, QStringList{message});
    }
    if (steps == QLatin1String("add,del"))
        QCOMPARE(root->rowCount(), 0);
    // Each answer has to land on the layer whose create it belongs to. If the two were mixed up,
    // later renames and deletes would hit the wrong layer on the server.
    if (steps.endsWith(QLatin1String("answer32"))) {
        QCOMPARE(root->child(0)->data(AdminRole::Id).toInt(), 31);
        QCOMPARE(root->child(1)->data(AdminRole::Id).toInt(), 32);
    }
}

void TestRoutedesk::failedCreateReloads()
{
    SetupLayers* e = openLayers();
    e->view()->setCurrentIndex(findLayer(e->layers(), 3)->index());
    e->onAddChild();
    findLayer(e->layers(), 3)->child(0)->setText(QStringLiteral("X"));
    // Clears only the record; the create is still waiting and can be answered on the next line.
    // What is recorded from here on is the editor's reaction to the failure.
    panel->clear();
    // A negative result means that no layer was created. The row on show then stands for nothing
    // on the server, so the editor asks for the tree again, and the message names the layer that
    // is lost.
    QVERIFY(panel->deliver("Routewatch1", "Fix_layer", stream([](QDataStream& s) { s << qint32(-1); })));
    QCOMPARE(panel->sentNames(), QStringList{QStringLiteral("Routewatch1/Get_all_layers")});
    QTRY_COMPARE(prompter->warned, QStringList{QStringLiteral("The layer \"X\" was not created.")});
}

void TestRoutedesk::unsentFixLetsLaterEditsGo_data()
{
    QTest::addColumn<QString>("edit"); // the edit that does not get there: "rename", "create" or "delete"
    QTest::addColumn<bool>("linkUp");  // false: it cannot leave; true: the server is not running
    QTest::addColumn<QString>("message");
    const QString noLink = QStringLiteral("Not sent: there is no link to the server. The changes are kept.");
    const QString down = QStringLiteral("Not saved: the server Routewatch1 is not running. The changes are kept.");
    // Crosses the three edits with the two ways of failing, which gives six rows. The edit is
    // passed as a plain C string, which Qt Test stores as the QString that the column declares.
    for (const char* edit : {"rename", "create", "delete"}) {
        QTest::newRow(qPrintable(QStringLiteral("no link, %1").arg(QLatin1String(edit)))) << edit << false << noLink;
        QTest::newRow(qPrintable(QStringLiteral("server not running, %1").arg(QLatin1String(edit)))) << edit << true << down;
    }
}

void TestRoutedesk::unsentFixLetsLaterEditsGo()
{
    QFETCH(QString, edit);
    QFETCH(bool, linkUp);
    QFETCH(QString, message);
    SetupLayers* e = openLayers();
    QStandardItem* night = findLayer(e->layers(), 7);
    QStandardItem* fresh = nullptr;
    // Set after the tree has loaded and before the edit. With the link down the edit fails when it
    // is sent; with it up the request leaves and fails only when notDelivered reports it below.
    // Both ways must end in the same state.
    panel->linkUp = linkUp;
    if (edit == QLatin1String("rename")) {
        night->setText(QStringLiteral("Dusk"));
    } else if (edit == QLatin1String("create")) {
        e->view()->setCurrentIndex(findLayer(e->layers(), 4)->index());
        e->onAddChild();
        fresh = findLayer(e->layers(), 4)->child(0);
        fresh->setText(QStringLiteral("Ports"));
    } else {
        e->view()->setCurrentIndex(findLayer(e->layers(), 9)->index());
        e->onDelete();
    }
    if (linkUp) {
        QCOMPARE(panel->sentOf("Fix_layer").size(), 1);
        QVERIFY(panel->notDelivered("Routewatch1", "Fix_layer"));
    }
    QTRY_COMPARE(prompter->warned, QStringList{message});
    // A failed edit must not stay at the head of the queue, or each later edit would wait behind
    // it for an answer that cannot come.
    QCOMPARE(e->queuedRequests(), 0);
    // The edit stays on show as not stored: the next edit of it goes again.
    if (edit == QLatin1String("delete"))
        QVERIFY(findLayer(e->layers(), 9));
    if (fresh) {
        // The failed create leaves the row without an id, yet no longer pending. Both matter: the
        // id 0 makes the next commit a create again, and the cleared pending layer lets that
        // create go.
        QCOMPARE(fresh->data(AdminRole::Id).toInt(), 0);
        QVERIFY(!e->pendingLayer());
    }
    panel->linkUp = true;
    panel->clear();
    // An edit of a different layer has to leave at once when the link is back, and with its own
    // data, not that of the edit that failed.
    findLayer(e->layers(), 8)->setText(QStringLiteral("Dawn"));
    QCOMPARE(hex(panel->sentOf("Fix_layer").value(0).data),
             QStringLiteral("00000008" "00000008" "004400610077006e" "01" "00000006" "004400610079"));
    // Answers the rename of layer 8 so that nothing is outstanding when the failed edit is tried
    // again; otherwise the retry could be held back by the queue and the record would be empty.
    QVERIFY(panel->deliver("Routewatch1", "Fix_layer", stream([](QDataStream& s) { s << qint32(0); })));
    panel->clear();
    if (edit == QLatin1String("rename")) {
        // Called directly because setting the same text again would not help: QStandardItem
        // reports no change when the new value equals the old one. The name still differs from
        // "Night", the last one known to be stored, so it must be sent.
        e->onItemChanged(night); // the same name committed again
        // qint32 7, QString "Dusk", bool true, made on "Night" still
        QCOMPARE(hex(panel->sentOf("Fix_layer").value(0).data),
                 QStringLiteral("00000007" "00000008" "004400750073006b" "01" "0000000a" "004e0069006700680074"));
    } else if (fresh) {
        // The same commit for the new layer must produce a full create once more, with id 0 and
        // parent 4, and not a rename.
        e->onItemChanged(fresh);
        QCOMPARE(hex(panel->sentOf("Fix_layer").value(0).data),
                 QStringLiteral("00000000" "00000004" "0000000a" "0050006f007200740073" "01"));
    }
}

void TestRoutedesk::deepTreeStops()
{
    open(0);
    // 100 nested levels of one layer each: 64 are kept.
    const QByteArray deep = stream([](QDataStream& s) {
        // Each turn writes a count of 1, then the id and name of that one node; the next turn
        // supplies its child count and child. The 0 after the loop closes the deepest level. Ids
        // equal depths, so id 64 is the last level kept and 65 the first one dropped.
        for (int i = 1; i <= 100; ++i)
            s << qint32(1) << qint32(i) << QStringLiteral("L");
        s << qint32(0);
    });
    QVERIFY(panel->deliver("Routewatch1", "Get_all_layers", deep));
    QVERIFY(findLayer(plugin->layersEditor()->layers(), 64));
    QVERIFY(!findLayer(plugin->layersEditor()->layers(), 65));
}

void TestRoutedesk::accessHasNoFlagBoxes()
{
    PersConf4OperCheck* e = openAccess();
    QCOMPARE(e->windowTitle(), QStringLiteral("Routewatch1  : Personal Access"));
    QCOMPARE(panel->sentNames(), (QStringList{QStringLiteral("Routewatch1/Get_user_list"),
                                              QStringLiteral("Routewatch1/Get_persprop4opercheck_desc"),
                                              QStringLiteral("Routewatch1/Get_all_layers")}));
    // Same nesting as the layer tree, but the names are UTF-8 byte arrays here and not QStrings.
    // Root 0 groups the two permissions, 201 and 205.
    const QByteArray desc = stream([](QDataStream& s) {
        s << qint32(1) << qint32(0) << QStringLiteral("Разрешения").toUtf8() << qint32(2);
        s << qint32(201) << QStringLiteral("Наблюдение").toUtf8() << qint32(0);
        s << qint32(205) << QStringLiteral("Редактирование свойств").toUtf8() << qint32(0);
    });
    QVERIFY(panel->deliver("Routewatch1", "Get_persprop4opercheck_desc", desc));
    QStandardItemModel* m = e->permissions();
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Description"));
    // The single column is what shows that there are no flag boxes: they would need a further
    // column, on the root or on the rows below it. The children are checked separately because
    // each item of a QStandardItemModel has its own column count.
    QCOMPARE(m->columnCount(), 1);
    QCOMPARE(m->item(0)->rowCount(), 2);
    QCOMPARE(m->item(0)->columnCount(), 1);
    QCOMPARE(m->item(0)->child(1)->data(AdminRole::Record).toInt(), 205);
}

void TestRoutedesk::accessUserWithoutRights()
{
    PersConf4OperCheck* e = openAccess();
    const QByteArray users = stream([](QDataStream& s) {
        s << qint32(1) << qint32(5) << QStringLiteral("anna") << QString() << QStringLiteral("Dispatcher") << false
          << QString() << QString();
    });
    QVERIFY(panel->deliver("Routewatch1", "Get_user_list", users));
    QVERIFY(panel->deliver("Routewatch1", "Get_all_layers", layerTree()));
    QTreeView* usersView = nullptr;
    // The editor has several trees and the users' one is told apart by its shape: three columns
    // and one row. This holds only while the delivered list has exactly one user.
    for (QTreeView* v : e->findChildren<QTreeView*>())
        if (v->model() && v->model()->columnCount() == 3 && v->model()->rowCount() == 1)
            usersView = v;
    QVERIFY(usersView);
    // Emitted by hand in place of a mouse click. The editor answers by asking for the setup of the
    // clicked user, whose id 5 is the whole payload.
    emit usersView->clicked(usersView->model()->index(0, 0));
    QCOMPARE(hex(panel->sentOf("Get_personalsetup4opercheck_X").value(0).data), QStringLiteral("00000005"));
    // Set before the setup arrives, to show that loading a user's rights resets the unsaved mark
    // even when all of the lists in the answer are empty.
    e->setProperiesChanged(true);
    // Rows for id 0 and layers 7, 8: all empty lists.
    const QByteArray setup = stream([](QDataStream& s) {
        // A row count, then for each row an object id and the list of permission ids held there.
        // Layers 7 and 8 appear with empty lists, which must count as no rights: nothing in
        // permissionsOf and no icon on the layer.
        s << qint32(3) << qint32(0) << QList<int>() << qint32(7) << QList<int>() << qint32(8) << QList<int>();
    });
    QVERIFY(panel->deliver("Routewatch1", "Get_personalsetup4opercheck_X", setup));
    QVERIFY(!e->properiesChanged());
    QCOMPARE(e->permissionsOf(7), QList<int>());
    QVERIFY(!findLayer(e->layers(), 7)->data(Qt::DecorationRole).isValid());
}

void TestRoutedesk::accessSavesKindTwo()
{
    PersConf4OperCheck* e = openAccess();
    QVERIFY(panel->deliver("Routewatch1", "Get_user_list", stream([](QDataStream& s) {
        s << qint32(1) << qint32(5) << QStringLiteral("anna") << QString() << QString() << false << QString() << QString();
    })));
    QVERIFY(panel->deliver("Routewatch1", "Get_persprop4opercheck_desc", stream([](QDataStream& s) {
        s << qint32(1) << qint32(0) << QByteArray("P") << qint32(2) << qint32(201) << QByteArray("O") << qint32(0)
          << qint32(205) << QByteArray("E") << qint32(0);
    })));
    QVERIFY(panel->deliver("Routewatch1", "Get_all_layers", layerTree()));
    QTreeView* usersView = nullptr;
    for (QTreeView* v : e->findChildren<QTreeView*>())
        if (v->model() && v->model()->columnCount() == 3 && v->model()->rowCount() == 1)
            usersView = v;
    emit usersView->clicked(usersView->model()->index(0, 0));
    // Layer 8 holds 201 for the user.
    QVERIFY(panel->deliver("Routewatch1", "Get_personalsetup4opercheck_X", stream([](QDataStream& s) {
        s << qint32(2) << qint32(0) << QList<int>() << qint32(8) << QList<int>{201};
    })));
    // The icons may be set after the answer has been handled, so the event loop gets a turn before
    // the layer is checked for one.
    QCoreApplication::processEvents();
    QVERIFY(findLayer(e->layers(), 8)->data(Qt::DecorationRole).isValid());
    // Tick layer 8 in the check-box tree, then grant 205.
    TreeObjCheckable* tree = e->findChild<TreeObjCheckable*>();
    QAbstractItemModel* tm = tree->getTreeView()->model();
    // The check-box tree has a model of its own, so the layer is looked up there again by id; an
    // index from e->layers() would belong to another model.
    const QModelIndexList hit = tm->match(tm->index(0, 0), AdminRole::Id, 8, 1, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!hit.isEmpty());
    // A real click both changes the check state and emits clicked. Setting the data does only the
    // first, so the signal follows by hand, and countedObjects then shows that layer 8 is the one
    // selected.
    tm->setData(hit.first(), Qt::Checked, Qt::CheckStateRole);
    emit tree->getTreeView()->clicked(hit.first());
    QCoreApplication::processEvents();
    QCOMPARE(e->countedObjects(), QList<int>{8});
    QStandardItem* grant = e->permissions()->item(0)->child(1);
    // Layer 8 holds only 201, so 205 starts unticked. The tick set next is then a real change, and
    // the only one there is to save.
    QCOMPARE(grant->checkState(), Qt::Unchecked);
    grant->setCheckState(Qt::Checked);
    panel->clear();
    e->saveProperties();
    // kind 2, user 5, objects [8], remove [], add [205]: nothing of kinds 3 or 4.
    QCOMPARE(panel->sentOf("Fix_personal_setup_changes").size(), 1);
    // The lists are written as a count followed by their ids: objects 1 and 8, remove 0, add 1 and
    // 205, which is cd in hex. The permission 201 is in neither list because it has not changed;
    // only differences are sent.
    QCOMPARE(hex(panel->sentOf("Fix_personal_setup_changes").first().data),
             QStringLiteral("00000002" "00000005" "00000001" "00000008" "00000000" "00000001" "000000cd"));
    // Its server not running: said so, and the grant stays ticked, unsaved.
    QVERIFY(panel->notDelivered("Routewatch1", "Fix_personal_setup_changes"));
    // Compared without waiting: the message has to be there as soon as the failed delivery has
    // been reported, unlike the layer warnings above.
    QCOMPARE(prompter->warned,
             QStringList{QStringLiteral("Not saved: the server Routewatch1 is not running. The changes are kept.")});
    QCOMPARE(grant->checkState(), Qt::Checked);
    QVERIFY(e->properiesChanged());
}

void TestRoutedesk::statusList()
{
    SetupAlarmsText* e = openComments();
    QCOMPARE(e->windowTitle(), QStringLiteral("Routewatch1  : Setup Alarms Comments"));
    QAbstractItemModel* m = e->statusView()->model();
    QStringList texts;
    QList<int> values;
    for (int r = 0; r < m->rowCount(); ++r) {
        texts << m->index(r, 0).data().toString();
        values << m->index(r, 0).data(AdminRole::Record).toInt();
        const Qt::ItemFlags f = m->flags(m->index(r, 0));
        // The status list is fixed: a user may select a row but not rename it or drag it about,
        // since the position and the stored value of each row have to stay together.
        QVERIFY(!(f & (Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled)));
    }
    QCOMPARE(texts, (QStringList{"Alarm", "Cancel", "Test", "Received", "SendGroup", "Arrival", "Reason", "Close"}));
    // The stored value and not the row is the status. They differ by one, and "Close" in row 7 has
    // the value 0, so a status worked out from the row number would be wrong everywhere.
    QCOMPARE(values, (QList<int>{1, 2, 3, 4, 5, 6, 7, 0}));
    QCOMPARE(e->currentStatus(), SetupAlarmsText::Alarm);
    QCOMPARE(panel->sentNames(), QStringList{QStringLiteral("Routewatch1/Alarms_load_comments")});
}

namespace {

// Status 0 "closed", status 1 "first" and "second", status 2 "other".
QByteArray catalogue()
{
    // One answer carries the comments of all statuses as a count and then pairs of status and
    // text. The editor has to pick those of the current status itself, which is why the two texts
    // of status 1 sit between others.
    return stream([](QDataStream& s) {
        s << qint32(4) << qint32(0) << QStringLiteral("closed") << qint32(1) << QStringLiteral("first") << qint32(1)
          << QStringLiteral("second") << qint32(2) << QStringLiteral("other");
    });
}

QStringList rows(QStandardItemModel* m)
{
    QStringList r;
    for (int i = 0; i < m->rowCount(); ++i)
        r << m->item(i)->text();
    return r;
}

} // namespace

void TestRoutedesk::commentsOfCurrentStatus()
{
    SetupAlarmsText* e = openComments();
    QVERIFY(panel->deliver("Routewatch1", "Alarms_load_comments", catalogue()));
    QCOMPARE(rows(e->comments()), (QStringList{"first", "second"}));
    QCOMPARE(e->comments()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Comment text"));
    const QModelIndex close = e->statusView()->model()->index(7, 0);
    // A mouse click moves the current row and emits clicked, so the test does both. Row 7 is
    // "Close" with the status 0, and the same catalogue must now give only "closed".
    e->statusView()->setCurrentIndex(close);
    emit e->statusView()->clicked(close);
    QVERIFY(panel->deliver("Routewatch1", "Alarms_load_comments", catalogue()));
    QCOMPARE(rows(e->comments()), QStringList{"closed"});
}

// The operations are 1 for add, 2 for delete and 3 for replace. A replace has one more field, the
// text it replaces, shown in the expected strings after a "<", as in "3:1:late bus<first".
void TestRoutedesk::commentEdits_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("fixes"); // operation:status:text
    QTest::newRow("add then type") << QStringLiteral("add") << QStringList{"1:1:late bus"};
    // In place: the row keeps its position in the list.
    QTest::newRow("edit a into b") << QStringLiteral("edit") << QStringList{"3:1:late bus<first"};
    // The row's own stored pair, though "second" was clicked last.
    QTest::newRow("edit after clicking another row")
        << QStringLiteral("clickOtherThenEdit") << QStringList{"3:1:late bus<first"};
    QTest::newRow("delete the current row") << QStringLiteral("del") << QStringList{"2:1:second"};
    // The new row comes with a default text. As long as nobody changes it there is nothing to
    // store, so neither a change nor a reload may be sent.
    QTest::newRow("an unchanged new row sends nothing") << QStringLiteral("addUnchanged") << QStringList();
}

void TestRoutedesk::commentEdits()
{
    QFETCH(QString, action);
    QFETCH(QStringList, fixes);
    SetupAlarmsText* e = openComments();
    QVERIFY(panel->deliver("Routewatch1", "Alarms_load_comments", catalogue()));
    panel->clear();
    QStandardItemModel* m = e->comments();
    if (action == QLatin1String("add")) {
        e->onAdd();
        // The catalogue gives two rows for status 1, so the added one is row 2. Setting its text
        // is what sends the add; onAdd alone sends nothing.
        m->item(2)->setText(QStringLiteral("late bus"));
    } else if (action == QLatin1String("addUnchanged")) {
        e->onAdd();
    } else if (action == QLatin1String("edit")) {
        emit e->commentView()->clicked(m->index(0, 0));
        m->item(0)->setText(QStringLiteral("late bus"));
    } else if (action == QLatin1String("clickOtherThenEdit")) {
        // Clicks row 1 and then edits row 0. The replaced text must come from the edited row,
        // "first", and not from the row that was clicked last.
        emit e->commentView()->clicked(m->index(1, 0));
        m->item(0)->setText(QStringLiteral("late bus"));
    } else if (action == QLatin1String("del")) {
        e->commentView()->setCurrentIndex(m->index(1, 0));
        e->onDel();
    }
    QStringList sent;
    for (const SentCommand& c : panel->sentOf("Alarms_fix_comment")) {
        QDataStream in(c.data);
        in.setVersion(QDataStream::Qt_4_5);
        qint32 op = 0, status = 0;
        QString text, replaced;
        in >> op >> status >> text;
        // Only a replace has a fourth field. Reading it for the other operations would run past
        // the end of the data.
        if (op == 3)
            in >> replaced;
        sent << QStringLiteral("%1:%2:%3").arg(op).arg(status).arg(text) + (op == 3 ? QLatin1Char('<') + replaced : QString());
    }
    QCOMPARE(sent, fixes);
    // Each change is followed by one load, so that the list shows what the server holds
    // afterwards. Without a change there is no load either.
    QCOMPARE(panel->sentOf("Alarms_load_comments").size(), fixes.isEmpty() ? 0 : 1);
}

void TestRoutedesk::unsentCommentIsTold_data()
{
    QTest::addColumn<QByteArray>("server"); // the editor's own
    QTest::addColumn<bool>("linkUp");       // false: it cannot leave; true: the server is not running
    QTest::addColumn<QString>("message");
    const QString noLink = QStringLiteral("Not sent: there is no link to the server. The changes are kept.");
    QTest::newRow("no link") << QByteArray("Routewatch1") << false << noLink;
    QTest::newRow("server not running") << QByteArray("Routewatch1") << true
                                        << QStringLiteral("Not saved: the server Routewatch1 is not running. The changes are kept.");
    QTest::newRow("another server, no link") << QByteArray("Routewatch2") << false << noLink;
    QTest::newRow("another server, not running")
        << QByteArray("Routewatch2") << true
        << QStringLiteral("Not saved: the server Routewatch2 is not running. The changes are kept.");
}

// A change that does not get to the editor's own server is told, and the row keeps the pair the
// server holds: the next edit replaces that one.
void TestRoutedesk::unsentCommentIsTold()
{
    QFETCH(QByteArray, server);
    QFETCH(bool, linkUp);
    QFETCH(QString, message);
    SetupAlarmsText* e = openComments(server);
    QCOMPARE(panel->sentNames(), QStringList{QString::fromLatin1(server + "/Alarms_load_comments")});
    QVERIFY(panel->deliver(server, "Alarms_load_comments", catalogue()));
    panel->clear();
    QStandardItemModel* m = e->comments();
    panel->linkUp = linkUp;
    m->item(0)->setText(QStringLiteral("late bus"));
    if (linkUp) {
        // The edit sent two requests, the change and the load after it, and both fail. The
        // operator must still get just one message, which the comparison with a list of one
        // checks.
        QVERIFY(panel->notDelivered(server, "Alarms_fix_comment"));
        QVERIFY(panel->notDelivered(server, "Alarms_load_comments"));
    }
    QTRY_COMPARE(prompter->warned, QStringList{message});
    // The typed text stays in the row although it was not stored, so the operator does not have to
    // type it again.
    QCOMPARE(m->item(0)->text(), QStringLiteral("late bus"));
    panel->linkUp = true;
    panel->clear();
    // Not stored: the server still holds "first" for the row.
    m->item(0)->setText(QStringLiteral("late train"));
    QCOMPARE(panel->sentOf("Alarms_fix_comment").size(), 1);
    QCOMPARE(panel->sentOf("Alarms_fix_comment").first().receiver, server);
    QDataStream in(panel->sentOf("Alarms_fix_comment").first().data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 op = 0, status = 0;
    QString text, replaced;
    in >> op >> status >> text >> replaced;
    // The base of the replace is what the server holds, not what the row showed last. With "late
    // bus" here the server would be asked to replace a comment that it never got.
    QCOMPARE(replaced, QStringLiteral("first"));
}

void TestRoutedesk::reloadWithoutLinkIsTold_data()
{
    QTest::addColumn<int>("editor"); // the menu row: 0 layers, 2 alarm comments
    QTest::newRow("layers") << 0;
    QTest::newRow("alarm comments") << 2;
}

// Reload with no link is told; what is on show stays, and so do the layer edits waiting their turn.
void TestRoutedesk::reloadWithoutLinkIsTold()
{
    QFETCH(int, editor);
    int shown = 0;
    // Holds the row count of whichever editor the row opens, so one comparison at the end serves
    // both. The name hides the free function rows within this test.
    std::function<int()> rows;
    if (editor == 0) {
        SetupLayers* e = openLayers();
        // Neither rename is answered, so both stay in the queue, and the count of 2 is what the
        // reload without a link must leave as it is.
        findLayer(e->layers(), 7)->setText(QStringLiteral("Dusk"));
        findLayer(e->layers(), 8)->setText(QStringLiteral("Dawn"));
        QCOMPARE(e->queuedRequests(), 2);
        // Adds one to the root count when layer 8 can still be found, giving 4 + 1 = 5. The roots
        // alone would not show whether the layers below them were lost.
        rows = [e] { return e->layers()->rowCount() + (findLayer(e->layers(), 8) ? 1 : 0); };
        shown = rows();
        panel->linkUp = false;
        e->onReload();
        QCOMPARE(e->queuedRequests(), 2);
        QCOMPARE(findLayer(e->layers(), 8)->text(), QStringLiteral("Dawn"));
    } else {
        SetupAlarmsText* e = openComments();
        QVERIFY(panel->deliver("Routewatch1", "Alarms_load_comments", catalogue()));
        rows = [e] { return e->comments()->rowCount(); };
        shown = rows();
        panel->linkUp = false;
        e->onReload();
    }
    QTRY_COMPARE(prompter->warned,
                 QStringList{QStringLiteral("Not sent: there is no link to the server. The changes are kept.")});
    // Guards the next comparison: if nothing had been on show before the reload, an emptied list
    // would pass as unchanged.
    QVERIFY(shown > 0);
    QCOMPARE(rows(), shown);
}

void TestRoutedesk::keyboardMoveReloads()
{
    SetupAlarmsText* e = openComments();
    panel->clear();
    // A move of the current row (arrow keys) is a click.
    e->statusView()->setCurrentIndex(e->statusView()->model()->index(1, 0));
    // Exactly one load for one move: the change of the current row alone has to trigger it, as the
    // arrow keys give no clicked signal.
    QCOMPARE(panel->sentNames(), QStringList{QStringLiteral("Routewatch1/Alarms_load_comments")});
    QCOMPARE(e->currentStatus(), SetupAlarmsText::Cancel);
}

namespace {

// A status 1 list as the server answers it.
QByteArray statusOne(const QStringList& texts)
{
    return stream([&texts](QDataStream& s) {
        s << qint32(texts.size());
        for (const QString& t : texts)
            s << qint32(1) << t;
    });
}

// Types text into the comment row as a user does: the row's editor (if open) closes after it.
void type(SetupAlarmsText* e, int row, const QString& text)
{
    e->comments()->item(row)->setText(text);
    QTreeView* view = e->commentView();
    // Editing closes through the delegate's signal, sent by hand here, and only after the text has
    // been set. The order matters because the editor holds back a new list while a row is being
    // edited and shows it once the row is closed.
    if (QWidget* editor = view->indexWidget(e->comments()->index(row, 0)))
        emit view->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

} // namespace

void TestRoutedesk::quickChangesShowLastState()
{
    SetupAlarmsText* e = openComments();
    QVERIFY(panel->deliver("Routewatch1", "Alarms_load_comments", statusOne({"first", "second"})));
    panel->clear();
    QStandardItemModel* m = e->comments();
    // Add A1, change it to A2, add B1, all before any answer.
    e->onAdd();
    type(e, 2, QStringLiteral("A1"));
    type(e, 2, QStringLiteral("A2"));
    e->onAdd();
    type(e, 3, QStringLiteral("B1"));
    // No change waits for the answer to an earlier one: all six requests are out before the first
    // list comes back, each change with its own load right behind it.
    QCOMPARE(panel->sentNames(),
             (QStringList{"Routewatch1/Alarms_fix_comment", "Routewatch1/Alarms_load_comments",
                          "Routewatch1/Alarms_fix_comment", "Routewatch1/Alarms_load_comments",
                          "Routewatch1/Alarms_fix_comment", "Routewatch1/Alarms_load_comments"}));
    // The server's list after each of the six requests, in order: every change answers too.
    const QList<QStringList> states = {
        {"first", "second", "A1"}, {"first", "second", "A1"},       {"first", "second", "A2"},
        {"first", "second", "A2"}, {"first", "second", "A2", "B1"}, {"first", "second", "A2", "B1"},
    };
    // The first four lists lack "B1" and the first two still say "A1", so they are older than what
    // the user sees. They may pass through in any way, but the last list must be the one left on
    // show.
    for (const QStringList& state : states)
        QVERIFY(panel->deliver("Routewatch1", "Alarms_load_comments", statusOne(state)));
    QTRY_COMPARE(rows(m), (QStringList{"first", "second", "A2", "B1"}));
}

void TestRoutedesk::refusedChangeShowsServerList()
{
    SetupAlarmsText* e = openComments();
    QVERIFY(panel->deliver("Routewatch1", "Alarms_load_comments", statusOne({"first"})));
    e->onAdd();
    type(e, 1, QStringLiteral("refused"));
    // The change is refused (no answer); the load answers with the unchanged list.
    QVERIFY(panel->deliver("Routewatch1", "Alarms_load_comments", statusOne({"first"})));
    // The typed row has to disappear. The list from the server is the only sign of a refusal, so
    // it must win over a local row that was sent but is not in it.
    QTRY_COMPARE(rows(e->comments()), QStringList{"first"});
}

void TestRoutedesk::answerWhileTypingKeepsTheRow()
{
    SetupAlarmsText* e = openComments();
    e->show();
    QVERIFY(panel->deliver("Routewatch1", "Alarms_load_comments", statusOne({"first"})));
    e->onAdd();
    type(e, 1, QStringLiteral("A1")); // the add and its load are out
    e->onAdd(); // opens the editor on the next new row
    // Rows 0 and 1 are "first" and "A1", so the new row is 2. The pointer is kept to check later
    // that the very same editor is still open, not a new one put in its place.
    QWidget* editor = e->commentView()->indexWidget(e->comments()->index(2, 0));
    QVERIFY(editor);
    QVERIFY(panel->deliver("Routewatch1", "Alarms_load_comments", statusOne({"first", "A1"})));
    QVERIFY(panel->deliver("Routewatch1", "Alarms_load_comments", statusOne({"first", "A1", "other panel"})));
    // Neither list may be applied while the editor is open: rebuilding the rows would close it and
    // lose the typing. So "other panel" is not on show yet and the new row keeps its default text.
    QCOMPARE(rows(e->comments()), (QStringList{"first", "A1", "New typical comment "}));
    QCOMPARE(e->commentView()->indexWidget(e->comments()->index(2, 0)), editor);
    // Closed without a change: the newest list held back is shown.
    emit e->commentView()->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    // Of the two lists held back the later one is shown, with "other panel" in it. The new row was
    // never changed, so it was not sent and goes with the rebuild.
    QTRY_COMPARE(rows(e->comments()), (QStringList{"first", "A1", "other panel"}));
}

// Creates the QApplication that the widgets need and runs the tests. The moc include after it is
// required because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestRoutedesk)
#include "tst_routedesk.moc"
