// Wattdesk headless on the stand-in panel: the windows' requests and how they take answers.

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QMainWindow>
#include <QToolBar>
#include <QtTest>

#include "admin/Wattdesk/listusers.h"
#include "admin/Wattdesk/multiplytreeitemdialog.h"
#include "admin/Wattdesk/persconf4objects.h"
#include "admin/Wattdesk/treeeditor.h"
#include "admin/Wattdesk/meterobjectscheckable.h"
#include "admin/Wattdesk/wattdesk.h"
#include "admin/framework/adminroles.h"
#include "admin/framework/testing/shottranslation.h"
#include "admin/framework/testing/standinpanel.h"
#include "common/objectcard.h"

namespace {

const QByteArray kServer = "Wattserver1";

// A save that cannot leave (no link) or reach its server (not running, also after the window was
// closed with Yes), with the warning each gets.
void saveNotDoneRows()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("warning");
    const QString stopped = QStringLiteral("Not saved: the server Wattserver1 is not running. The changes are kept.");
    QTest::newRow("no link") << "nolink" << "Not sent: there is no link to the server. The changes are kept.";
    QTest::newRow("server not running") << "stopped" << stopped;
    QTest::newRow("server not running, closed with Yes") << "closed" << stopped;
}

QByteArray v11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

// The server's notice that the card of meter id now stored is the one given.
QByteArray meterSaved(qint32 id, const QList<CardsProperty>& card)
{
    return v11([&](QDataStream& s) { s << id << ObjectCard::rowsVersion(card); });
}

EnergoObject object(int id, const QString& name, const QList<QPair<QString, QByteArray>>& props = {})
{
    EnergoObject o;
    o.id = id;
    o.name = name;
    CardsProperty n;
    n.Name = QStringLiteral("name");
    n.Type = 10;
    n.Value = name.toUtf8();
    n.Visible = 1;
    o.card.append(n);
    for (const auto& p : props) {
        CardsProperty c;
        c.Name = p.first;
        c.Value = p.second;
        c.Type = 10;
        c.Visible = 1;
        o.card.append(c);
    }
    return o;
}

// The tree answer: owner links (highest id first, as the server writes its map), then the objects.
QByteArray treeAnswer(const QList<QPair<quint32, quint32>>& links, const QList<EnergoObject>& objects)
{
    return v11([&](QDataStream& s) {
        QMap<quint32, quint32> map;
        for (const auto& l : links)
            map.insert(l.first, l.second);
        s << map << quint32(objects.size());
        for (const EnergoObject& o : objects)
            s << o;
    });
}

// Top-level rows and their children as "id(child,child)" text.
QString shape(const QStandardItem* item)
{
    QStringList parts;
    for (int r = 0; r < item->rowCount(); ++r) {
        const QStandardItem* c = item->child(r, 0);
        QString s = QString::number(c->data(AdminRole::Id).toUInt());
        if (c->hasChildren())
            s += QLatin1Char('(') + shape(c) + QLatin1Char(')');
        parts << s;
    }
    return parts.join(QLatin1Char(','));
}

class SavePrompter : public AdminPrompter
{
public:
    QString savePath;
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return savePath; }
};

} // namespace

class TstWattdesk : public QObject
{
    Q_OBJECT

    StandinPanel* panel = nullptr;
    SavePrompter* prompter = nullptr;
    Wattdesk* plugin = nullptr;

    TreeEditor* openTree()
    {
        plugin->open(Wattdesk::TreeWindow, kServer);
        return plugin->treeEditor();
    }

    // A fresh plug-in and panel per test: the windows keep no state between tests.
    void fresh()
    {
        delete plugin;
        delete panel;
        panel = new StandinPanel;
        plugin = new Wattdesk;
        plugin->SetKernelInterface(panel);
        prompter->buttons.clear();
        prompter->warned.clear();
        prompter->asked.clear();
        prompter->titles.clear();
        prompter->onExec = nullptr;
    }

    // Tree 5 (children 6, 7 (child 8)), 9 at the top.
    TreeEditor* loadedTree()
    {
        TreeEditor* t = openTree();
        const bool ok = panel->deliver(kServer, "Get_full_objects_tree",
                                       treeAnswer({{5, 0}, {6, 5}, {7, 5}, {8, 7}, {9, 0}},
                                                  {object(5, "Site"), object(6, "Meter 6", {{"modem", "12"}}),
                                                   object(7, "Meter 7"), object(8, "Meter 8"), object(9, "Other")}));
        return ok ? t : nullptr;
    }

    void activate(TreeEditor* t, quint32 id)
    {
        QStandardItem* item = t->itemOf(id);
        QVERIFY(item);
        t->treeView()->setCurrentIndex(item->index());
        t->onClicked_tree(item->index());
    }

private slots:
    void initTestCase() { prompter = new SavePrompter; }
    void cleanupTestCase()
    {
        delete plugin;
        delete panel;
        delete prompter;
    }
    void init() { fresh(); }
    // Every box and question a case raised says whose it is.
    void cleanup()
    {
        QVERIFY2(!prompter->titles.contains(QString()),
                 qPrintable(QStringLiteral("a box without a title among: ") + (prompter->warned + prompter->asked).join(QLatin1String(" | "))));
    }

    void cardHeader()
    {
        TreeEditor* t = loadedTree();
        QVERIFY(t);
        QStringList labels;
        for (int c = 0; c < t->cardModel()->columnCount(); ++c)
            labels << t->cardModel()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(labels, (QStringList{"Name", "Description", "Value", "Type", "Visible"}));
    }

    void menuAndReuse()
    {
        QList<QAction*>* menu = plugin->ListMenuActions();
        QStringList texts;
        for (QAction* a : *menu) {
            texts << a->text();
            QCOMPARE(a->whatsThis(), QStringLiteral("Wattserver"));
        }
        // The command's name is no text for a person.
        QCOMPARE(texts, QStringList({"Objects tree setup", "Show meter addresses", "List users", "Personal config"}));
        QCOMPARE(plugin->NamePlugins(), QStringList{"Wattserver"});
        menu->at(1)->setData(kServer);
        menu->at(1)->trigger();
        QCOMPARE(panel->sentNames(), QStringList{"Wattserver1/Get_ip"});
        TreeEditor* first = openTree();
        TreeEditor* second = openTree();
        QCOMPARE(first, second);
        QCOMPARE(panel->sentOf("Get_full_objects_tree").size(), 2);
        QCOMPARE(first->windowTitle(), QStringLiteral("Wattserver1: Objects tree setup"));
    }

    // Every window is offered each answer and takes it only while its own request is out.
    void answersOnlyToAskers()
    {
        QByteArray s = kServer, c = "Get_full_objects_tree";
        QByteArray d = treeAnswer({{1, 0}}, {object(1, "x")});
        plugin->AnswerFromServer(s, c, d); // no window yet: nothing happens
        TreeEditor* t = openTree();
        plugin->open(Wattdesk::RightsWindow, kServer);
        wattdesk::PersConf4Objects* rights = plugin->rightsWindow();
        QCOMPARE(panel->sentOf("Get_full_objects_tree").size(), 2);
        QVERIFY(panel->deliver(kServer, "Get_full_objects_tree", d));
        QCOMPARE(t->treeModel()->rowCount(), 1);
        QCOMPARE(rights->objectsTree()->model()->rowCount(), 1);
        QCOMPARE(t->outstanding("Get_full_objects_tree"), 0);
        // The second answer finds no window waiting: neither tree changes.
        QVERIFY(panel->deliver(kServer, "Get_full_objects_tree", treeAnswer({{1, 0}, {2, 0}}, {object(1, "x"), object(2, "y")})));
        QCOMPARE(t->treeModel()->rowCount(), 1);
        QCOMPARE(rights->objectsTree()->model()->rowCount(), 1);
        // Another server's answer is not taken either.
        t->reload();
        QByteArray other = "Wattserver2";
        plugin->AnswerFromServer(other, c, d);
        QCOMPARE(t->treeModel()->rowCount(), 0);
        QCOMPARE(t->outstanding("Get_full_objects_tree"), 1);
    }

    // Opening the tree again with unsaved edits asks first; Cancel keeps them and sends nothing.
    void reopenAsks()
    {
        TreeEditor* t = loadedTree();
        QVERIFY(t);
        activate(t, 7);
        t->onDelete_tree();
        prompter->buttons = {QMessageBox::Cancel};
        panel->clear();
        openTree();
        QVERIFY(panel->sent.isEmpty());
        QVERIFY(t->hasChanges());
        prompter->buttons = {QMessageBox::No};
        openTree();
        QCOMPARE(panel->sentNames(), QStringList{"Wattserver1/Get_full_objects_tree"});
        QVERIFY(!t->hasChanges());
    }

    // Owner links {5: 0, 7: 5, 6: 5, 9: 4} and a cycle 10 -> 11 -> 10: 5 with 6 and 7; 9 and the cycle not shown.
    // Docked in a 1280 x 800 panel, every action of the tree bar is on the bar, none in its overflow.
    void treeBarWhole()
    {
        TreeEditor* t = openTree();
        QMainWindow* main = panel->MainWindow();
        main->resize(1280, 800);
        main->show();
        auto* bar = t->findChild<QToolBar*>(QStringLiteral("treeToolBar"));
        QVERIFY(bar);
        QCOMPARE(bar->actions().size(), 6);
        for (QAction* a : bar->actions())
            QTRY_VERIFY2(bar->widgetForAction(a) && bar->widgetForAction(a)->isVisible(), qPrintable(a->text()));
        main->hide();
    }

    void treeFromAnswer()
    {
        TreeEditor* t = openTree();
        QVERIFY(panel->deliver(kServer, "Get_full_objects_tree",
                               treeAnswer({{5, 0}, {7, 5}, {6, 5}, {9, 4}, {10, 11}, {11, 10}},
                                          {object(5, "a"), object(6, "b"), object(7, "c"), object(9, "d")})));
        QCOMPARE(shape(t->treeModel()->invisibleRootItem()), QStringLiteral("5(6,7)"));
        // The last top-level row is selected, none is current.
        QVERIFY(t->treeView()->selectionModel()->isSelected(t->treeModel()->index(0, 0)));
        QVERIFY(!t->treeView()->currentIndex().isValid());
        // An answer nobody asked for (another window's) is not taken.
        QByteArray s = kServer, c = "Get_full_objects_tree";
        QByteArray d = treeAnswer({{1, 0}}, {object(1, "x")});
        QDataStream in(d);
        in.setVersion(QDataStream::Qt_4_5);
        QVERIFY(!t->workingAnswer(s, c, in));
        // A cut answer leaves the tree as it was.
        t->reload();
        QCOMPARE(t->treeModel()->rowCount(), 0);
        QVERIFY(panel->deliver(kServer, "Get_full_objects_tree", treeAnswer({{5, 0}}, {object(5, "a")}).left(20)));
        QCOMPARE(t->treeModel()->rowCount(), 0);
    }

    // After "Add" or "Multiply" only the branch that grew is asked for, not the whole tree, and is
    // brought up to what the server holds (the rights-filtered answer is not built from): new
    // children appended, a child the server no longer has gone, the other branches as they were.
    void additionRefreshesBranch_data()
    {
        QTest::addColumn<QString>("how");      // "add" or "multiply"
        QTest::addColumn<int>("current");      // the current item, 0 for none
        QTest::addColumn<int>("owner");        // of the addition and the branch asked for
        QTest::addColumn<QList<int>>("server"); // the owner's children the server answers
        QTest::addColumn<QString>("expected"); // the tree's shape after the branch answer

        // Tree 5 (6, 7 (8)), 9.
        QTest::newRow("add under 7") << "add" << 7 << 7 << QList<int>{8, 10} << "5(6,7(8,10)),9";
        QTest::newRow("add at the top") << "add" << 0 << 0 << QList<int>{5, 9, 10} << "5(6,7(8)),9,10";
        QTest::newRow("multiply 6 by 2") << "multiply" << 6 << 5 << QList<int>{6, 7, 10, 11} << "5(6,7(8),10,11),9";
        QTest::newRow("add under 5, 6 gone meanwhile") << "add" << 5 << 5 << QList<int>{7, 10} << "5(7(8),10),9";
    }
    void additionRefreshesBranch()
    {
        QFETCH(QString, how);
        QFETCH(int, current);
        QFETCH(int, owner);
        QFETCH(QList<int>, server);
        QFETCH(QString, expected);
        TreeEditor* t = loadedTree();
        QVERIFY(t);
        t->treeView()->expand(t->itemOf(5)->index());
        t->treeView()->setCurrentIndex(current ? t->itemOf(quint32(current))->index() : QModelIndex());
        panel->clear();
        if (how == QLatin1String("add")) {
            t->onAdd_tree();
        } else {
            prompter->onExec = [](QDialog* d) {
                static_cast<MultiplyTreeItemDialog*>(d)->countEdit()->setText(QStringLiteral("2"));
                return int(QDialog::Accepted);
            };
            t->onMultiply_tree();
        }
        QCOMPARE(panel->sentNames(), QStringList{"Wattserver1/Add_new_objects"});
        QVERIFY(panel->deliver(kServer, "Add_new_objects", treeAnswer({}, {})));
        QCOMPARE(panel->sentNames(), QStringList({"Wattserver1/Add_new_objects", "Wattserver1/Get_objects_branch"}));
        QCOMPARE(panel->sent.at(1).data, v11([owner](QDataStream& s) { s << qint32(owner); }));
        QCOMPARE(shape(t->treeModel()->invisibleRootItem()), QStringLiteral("5(6,7(8)),9")); // not built from the filtered answer

        QList<QPair<quint32, quint32>> links;
        QList<EnergoObject> objects;
        for (int id : server) {
            links.append({quint32(id), quint32(owner)});
            objects.append(object(id, QStringLiteral("Object %1").arg(id)));
        }
        QVERIFY(panel->deliver(kServer, "Get_objects_branch",
                               v11([owner](QDataStream& s) { s << qint32(owner); }) + treeAnswer(links, objects)));
        QCOMPARE(shape(t->treeModel()->invisibleRootItem()), expected);
        QCOMPARE(t->itemOf(10)->text(), QStringLiteral("Object 10"));
        // Only the branch was asked for; the open item stays open.
        QCOMPARE(panel->sentOf("Get_full_objects_tree").size(), 0);
        QVERIFY(t->treeView()->isExpanded(t->itemOf(5)->index()));
        QCOMPARE(t->outstanding("Get_objects_branch"), 0);
    }

    // Edits dropped with No before an "Add" come back with the full tree (the branch would not
    // bring them back).
    void additionAfterDroppedEditsTakesFullTree()
    {
        TreeEditor* t = loadedTree();
        QVERIFY(t);
        activate(t, 6);
        t->onDelete_tree();
        QVERIFY(t->hasChanges());
        t->treeView()->setCurrentIndex(t->itemOf(5)->index());
        prompter->buttons = {QMessageBox::No};
        panel->clear();
        t->onAdd_tree();
        QVERIFY(panel->deliver(kServer, "Add_new_objects", treeAnswer({}, {})));
        QCOMPARE(panel->sentNames(), QStringList({"Wattserver1/Add_new_objects", "Wattserver1/Get_full_objects_tree"}));
    }

    // Deleting 7 (child 8) and saving sends 8 then 7, before the changed card of 6.
    void deleteBranchAndSave()
    {
        TreeEditor* t = loadedTree();
        QVERIFY(t);
        activate(t, 6);
        QCOMPARE(t->caption(), QStringLiteral("Card of object 'Meter 6'. ID: 6"));
        t->cardModel()->item(0, 2)->setText(QStringLiteral("Pump"));
        t->onSave_card();
        QCOMPARE(t->itemOf(6)->text(), QStringLiteral("Pump"));
        activate(t, 7);
        t->onDelete_tree();
        QCOMPARE(t->deletedObjects(), (QList<quint32>{8, 7}));
        QVERIFY(!t->itemOf(8));
        QVERIFY(t->hasChanges());
        panel->clear();
        t->onSave_tree();
        QCOMPARE(panel->sentNames(), QStringList({"Wattserver1/Delete_objects", "Wattserver1/Update_objects",
                                                  "Wattserver1/Get_full_objects_tree"}));
        QCOMPARE(panel->sent.at(0).data, v11([](QDataStream& s) { s << quint32(2) << quint32(8) << quint32(7); }));
        QDataStream u(panel->sent.at(1).data);
        u.setVersion(QDataStream::Qt_4_5);
        quint32 n = 0;
        EnergoObject sentObject;
        u >> n >> sentObject;
        QCOMPARE(n, 1u);
        QCOMPARE(sentObject.id, 6);
        QCOMPARE(sentObject.name, QStringLiteral("Pump"));
        QCOMPARE(sentObject.card.size(), 2);
        QCOMPARE(sentObject.card.at(1).Value, QByteArray("12"));
        QVERIFY(!t->hasChanges());
        // Saving again sends nothing more.
        panel->clear();
        t->onSave_tree();
        QVERIFY(panel->sent.isEmpty());
    }

    // A tree save that cannot leave (no link) or reach its server (not running) is said so and
    // keeps the edits: the deletions and the changed cards, marked unsaved. A closed window comes
    // back; Yes on leaving that cannot send counts as Cancel.
    void saveNotDoneKeepsTheEdits_data() { saveNotDoneRows(); }
    void saveNotDoneKeepsTheEdits()
    {
        QFETCH(QString, how);
        QFETCH(QString, warning);
        TreeEditor* t = loadedTree();
        QVERIFY(t);
        activate(t, 6);
        t->cardModel()->item(0, 2)->setText(QStringLiteral("Pump"));
        t->onSave_card();
        activate(t, 7);
        t->onDelete_tree();
        panel->clear();
        panel->linkUp = how != "nolink";
        if (how == "closed") {
            prompter->buttons = {QMessageBox::Yes};
            QVERIFY(t->close());
            QVERIFY(!t->isVisible());
        } else {
            t->onSave_tree();
        }
        if (how == "nolink") {
            QVERIFY(panel->sent.isEmpty());
        } else {
            QCOMPARE(panel->sentOf("Delete_objects").size(), 1);
            QVERIFY(panel->notDelivered(kServer, "Delete_objects"));
            QVERIFY(panel->notDelivered(kServer, "Update_objects"));
        }
        QCOMPARE(prompter->warned, QStringList{warning});
        QVERIFY(t->isVisible());
        QVERIFY(t->hasChanges());
        QCOMPARE(t->deletedObjects(), (QList<quint32>{8, 7}));
        QCOMPARE(t->itemOf(6)->data(AdminRole::Mark).toString(), QStringLiteral("1"));
        QCOMPARE(t->itemOf(6)->text(), QStringLiteral("Pump"));
        if (how == "nolink") {
            prompter->buttons = {QMessageBox::Yes};
            QVERIFY(!plugin->mayClose());
            QVERIFY(t->hasChanges());
        }
        // Once it can, the same save goes.
        panel->linkUp = true;
        panel->clear();
        t->onSave_tree();
        QCOMPARE(panel->sentNames(), QStringList({"Wattserver1/Delete_objects", "Wattserver1/Update_objects",
                                                  "Wattserver1/Get_full_objects_tree"}));
        QCOMPARE(panel->sent.at(0).data, v11([](QDataStream& s) { s << quint32(2) << quint32(8) << quint32(7); }));
        QVERIFY(!t->hasChanges());
    }

    // The item remembered by id survives a rebuild; a card whose object is gone is refused.
    void cardAfterRebuild()
    {
        TreeEditor* t = loadedTree();
        QVERIFY(t);
        activate(t, 8);
        t->reload();
        QVERIFY(panel->deliver(kServer, "Get_full_objects_tree",
                               treeAnswer({{5, 0}, {7, 5}, {8, 7}}, {object(5, "Site"), object(7, "b"), object(8, "c")})));
        t->cardModel()->item(0, 2)->setText(QStringLiteral("Renamed"));
        t->onSave_card();
        QCOMPARE(t->itemOf(8)->text(), QStringLiteral("Renamed"));
        QCOMPARE(t->itemOf(8)->data(AdminRole::Mark).toString(), QStringLiteral("1"));
        // Gone after the next rebuild: refused, with a message.
        t->cardModel()->item(0, 2)->setText(QStringLiteral("Again"));
        prompter->buttons = {QMessageBox::No};
        t->reload(); // the question comes only through onReload_tree; reload drops as asked
        QVERIFY(panel->deliver(kServer, "Get_full_objects_tree", treeAnswer({{5, 0}}, {object(5, "Site")})));
        prompter->warned.clear();
        t->onSave_card();
        QCOMPARE(prompter->warned.size(), 1);
        QVERIFY(!t->itemOf(8));
    }

    // Opened for another server, the window keeps nothing of the first one's: the card on show and
    // the object remembered belong to that server, and object ids repeat between servers. Saved or
    // deleted, they would overwrite or remove the other server's object of the same id.
    void otherServerDropsTheCard_data()
    {
        QTest::addColumn<QString>("action"); // "save card" or "delete"
        QTest::newRow("save card") << QStringLiteral("save card");
        QTest::newRow("delete") << QStringLiteral("delete");
    }
    void otherServerDropsTheCard()
    {
        QFETCH(QString, action);
        TreeEditor* t = loadedTree();
        QVERIFY(t);
        activate(t, 7);
        QCOMPARE(t->caption(), QStringLiteral("Card of object 'Meter 7'. ID: 7"));
        plugin->open(Wattdesk::TreeWindow, "Wattserver2");
        QCOMPARE(plugin->treeEditor(), t);
        QVERIFY(panel->deliver("Wattserver2", "Get_full_objects_tree",
                               treeAnswer({{3, 0}, {7, 3}}, {object(3, "North"), object(7, "Pump", {{"modem", "44"}})})));
        panel->clear();
        if (action == QLatin1String("save card"))
            t->onSave_card();
        else
            t->onDelete_tree();
        t->onSave_tree();
        QCOMPARE(panel->sentNames().join(QLatin1Char(' ')), QString());
        QVERIFY(t->itemOf(7));
        QCOMPARE(t->itemOf(7)->text(), QStringLiteral("Pump"));
        QCOMPARE(t->cardModel()->rowCount(), 0);
        QCOMPARE(t->rememberedObject(), 0u);
    }

    void multiplyCounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("copies");
        QTest::newRow("3") << "3" << 3;
        QTest::newRow("1, the least") << "1" << 1;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("not a number") << "abc" << 0;
        QTest::newRow("65536, past 16 bits") << "65536" << 0;
        QTest::newRow("65537, low bits 1") << "65537" << 0;
        QTest::newRow("negative") << "-1" << 0;
    }
    void multiplyCounts()
    {
        QFETCH(QString, typed);
        QFETCH(int, copies);
        TreeEditor* t = loadedTree();
        QVERIFY(t);
        t->treeView()->setCurrentIndex(t->itemOf(6)->index());
        prompter->onExec = [typed](QDialog* d) {
            static_cast<MultiplyTreeItemDialog*>(d)->countEdit()->setText(typed);
            return int(QDialog::Accepted);
        };
        panel->clear();
        t->onMultiply_tree();
        if (copies == 0) {
            QVERIFY(panel->sent.isEmpty());
            QCOMPARE(prompter->warned.size(), 1);
            return;
        }
        QCOMPARE(panel->sentNames(), QStringList{"Wattserver1/Add_new_objects"});
        QDataStream s(panel->sent.first().data);
        s.setVersion(QDataStream::Qt_4_5);
        qint32 owner = 0;
        quint32 n = 0;
        s >> owner >> n;
        QCOMPARE(owner, 5); // the copies are siblings of 6, under 5
        QCOMPARE(int(n), copies);
        EnergoObject first;
        s >> first;
        QCOMPARE(first.name, QStringLiteral("Meter 6"));
    }

    // Card cells take no drop: rows land between rows.
    void cardRowsDropBetween()
    {
        TreeEditor* t = loadedTree();
        QVERIFY(t);
        activate(t, 6);
        QStandardItemModel* m = t->cardModel();
        QCOMPARE(m->rowCount(), 2);
        QVERIFY(!(m->flags(m->index(0, 0)) & Qt::ItemIsDropEnabled));
        QVERIFY(!t->cardView()->dragDropOverwriteMode());
        QMimeData* mime = m->mimeData({m->index(1, 0)});
        QVERIFY(!m->canDropMimeData(mime, Qt::MoveAction, -1, -1, m->index(0, 0)) || !(m->flags(m->index(0, 0)) & Qt::ItemIsDropEnabled));
        QVERIFY(m->canDropMimeData(mime, Qt::MoveAction, 0, 0, QModelIndex()));
        delete mime;
    }

    // The meter file of group 5 (children 6, 7): 4-byte count 3, then the records.
    void meterFileBytes()
    {
        TreeEditor* t = loadedTree();
        QVERIFY(t);
        t->treeView()->setCurrentIndex(t->itemOf(5)->index());
        QTemporaryDir dir;
        prompter->savePath = dir.filePath(QStringLiteral("group.rdcc"));
        t->onMakeTableToRDCC_tree();
        QFile f(prompter->savePath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Child 6 with modem "12": 00000006 00 00000002 3132 FFFFFFFF x3 FFFFFFFF (KI) = 4+1+6+16 = 27 bytes.
        // Child 7 and object 5 without the four properties: 4+1+5*4 = 25 bytes each. 4 + 27 + 25 + 25 = 81.
        const QByteArray expected = QByteArray::fromHex("00000003"
                                                        "00000006" "00" "000000023132" "ffffffff" "ffffffff" "ffffffff" "ffffffff"
                                                        "00000007" "00" "ffffffff" "ffffffff" "ffffffff" "ffffffff" "ffffffff"
                                                        "00000005" "01" "ffffffff" "ffffffff" "ffffffff" "ffffffff" "ffffffff");
        QCOMPARE(bytes.size(), 81);
        QCOMPARE(bytes.toHex(), expected.toHex());
        // A leaf (no children): no dialog, no file.
        prompter->savePath = dir.filePath(QStringLiteral("leaf.rdcc"));
        t->treeView()->setCurrentIndex(t->itemOf(6)->index());
        t->onMakeTableToRDCC_tree();
        QVERIFY(!QFile::exists(prompter->savePath));
        // A folder that cannot take the file: a message, nothing written.
        prompter->savePath = dir.filePath(QStringLiteral("missing/dir/group.rdcc"));
        t->treeView()->setCurrentIndex(t->itemOf(5)->index());
        t->onMakeTableToRDCC_tree();
        QCOMPARE(prompter->warned.size(), 1);
    }

    // Closing asks the tree editor too; Cancel keeps the panel open.
    void mayCloseAsksTree()
    {
        TreeEditor* t = loadedTree();
        QVERIFY(t);
        activate(t, 7);
        t->onDelete_tree();
        prompter->buttons = {QMessageBox::Cancel};
        QVERIFY(!plugin->mayClose());
        prompter->buttons = {QMessageBox::No};
        QVERIFY(plugin->mayClose());
    }

    void usersRules_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("sent");
        QTest::newRow("login and password") << "ann" << "pw" << true;
        QTest::newRow("no password typed") << "ann" << "" << false;
        QTest::newRow("placeholder login") << "[New user]" << "pw" << false;
        QTest::newRow("blank login") << " " << "pw" << false;
    }
    // A new row: not an administrator, sent only with a login and a password, then the list reloads.
    void usersRules()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, sent);
        plugin->open(Wattdesk::UsersWindow, kServer);
        wattdesk::ListUsers* w = plugin->usersWindow();
        QVERIFY(panel->deliver(kServer, "Get_user_list", v11([](QDataStream& s) {
            s << qint32(1) << qint32(4) << QString("chief") << QString() << QString("boss") << true;
        })));
        QCOMPARE(w->usersModel()->item(0, 2)->text(), wattdesk::ListUsers::passwordMask());
        w->OnAddUser();
        QStandardItemModel* m = w->usersModel();
        QCOMPARE(m->item(1, 4)->data(Qt::EditRole).toBool(), false);
        w->OnClickedUser(w->usersView()->model()->index(1, 0));
        m->item(1, 1)->setText(login);
        m->item(1, 2)->setData(password, wattdesk::ListUsers::PasswordRole);
        panel->clear();
        w->saveProperties();
        if (!sent) {
            QVERIFY(panel->sent.isEmpty());
            QCOMPARE(prompter->warned.size(), 1);
            return;
        }
        QCOMPARE(panel->sentNames(), QStringList({"Wattserver1/Fix_user", "Wattserver1/Get_user_list"}));
        QCOMPARE(panel->sent.first().data, v11([&](QDataStream& s) {
                     s << qint32(0) << login << password << QStringLiteral("") << false;
                 }));
        // The new row goes until the list brings it with its id; the stored one stays meanwhile.
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->item(0, 1)->text(), QStringLiteral("chief"));
        QCOMPARE(w->currentRow(), -1);
        // Save again: no row is current, nothing goes.
        panel->clear();
        w->saveProperties();
        QVERIFY(panel->sent.isEmpty());
    }

    // "No" to the question puts an edited stored row back; a never-sent row goes.
    void usersNoRestores()
    {
        plugin->open(Wattdesk::UsersWindow, kServer);
        wattdesk::ListUsers* w = plugin->usersWindow();
        QVERIFY(panel->deliver(kServer, "Get_user_list", v11([](QDataStream& s) {
            s << qint32(2) << qint32(4) << QString("ann") << QString() << QString("a") << false << qint32(5)
              << QString("bob") << QString() << QString("b") << true;
        })));
        QStandardItemModel* m = w->usersModel();
        w->OnClickedUser(w->usersView()->model()->index(0, 0));
        m->item(0, 3)->setText(QStringLiteral("changed"));
        m->item(0, 2)->setData(QStringLiteral("secret"), wattdesk::ListUsers::PasswordRole);
        QCOMPARE(m->item(0, 2)->text(), wattdesk::ListUsers::passwordMask());
        prompter->buttons = {QMessageBox::No};
        w->OnClickedUser(w->usersView()->model()->index(1, 0));
        QCOMPARE(m->item(0, 3)->text(), QStringLiteral("a"));
        QCOMPARE(m->item(0, 2)->data(wattdesk::ListUsers::PasswordRole).toString(), QString());
        QCOMPARE(w->currentRow(), 1);
        // A stored row changed without a new password keeps the stored one (empty field).
        m->item(1, 3)->setText(QStringLiteral("b2"));
        panel->clear();
        w->saveProperties();
        QCOMPARE(panel->sent.first().data, v11([](QDataStream& s) {
                     s << qint32(5) << QString("bob") << QStringLiteral("") << QString("b2") << true;
                 }));
        w->OnAddUser();
        w->OnClickedUser(w->usersView()->model()->index(2, 0));
        m->item(2, 1)->setText(QStringLiteral("carl"));
        prompter->buttons = {QMessageBox::No};
        w->OnClickedUser(w->usersView()->model()->index(0, 0));
        QCOMPARE(m->rowCount(), 2);
    }

    // "Del user" asks; No sends nothing, Yes sends the id negated and asks for the list again.
    void usersDeleteAsks()
    {
        plugin->open(Wattdesk::UsersWindow, kServer);
        wattdesk::ListUsers* w = plugin->usersWindow();
        QVERIFY(panel->deliver(kServer, "Get_user_list", v11([](QDataStream& s) {
            s << qint32(1) << qint32(4) << QString("chief") << QString() << QString("boss") << true;
        })));
        w->OnClickedUser(w->usersView()->model()->index(0, 0));
        panel->clear();
        prompter->yesNo = {false, true};
        w->OnDelUser();
        QCOMPARE(prompter->asked, QStringList{QStringLiteral("Delete the user 'chief'?")});
        QVERIFY(panel->sent.isEmpty());
        QCOMPARE(w->usersModel()->rowCount(), 1);
        w->OnDelUser();
        QCOMPARE(panel->sentNames(), QStringList({"Wattserver1/Fix_user", "Wattserver1/Get_user_list"}));
        QCOMPARE(panel->sent.first().data, v11([](QDataStream& s) { s << qint32(-4); }));
    }

    // The rights window takes only its own answers; a setup for a user left behind is dropped.
    // A rights save that cannot leave (no link) or reach its server (not running) is said so; the
    // boxes keep their edits, marked unsaved and editable, and a closed window comes back.
    void rightsSaveNotDoneKeepsTheEdits_data() { saveNotDoneRows(); }
    void rightsSaveNotDoneKeepsTheEdits()
    {
        QFETCH(QString, how);
        QFETCH(QString, warning);
        plugin->open(Wattdesk::RightsWindow, kServer);
        wattdesk::PersConf4Objects* w = plugin->rightsWindow();
        QVERIFY(panel->deliver(kServer, "Get_user_list", v11([](QDataStream& s) {
            s << qint32(1) << qint32(5) << QString("bob") << QString() << QString("b") << false;
        })));
        QVERIFY(panel->deliver(kServer, "Get_persprop4objects_desc", v11([](QDataStream& s) {
            s << qint32(1) << qint32(0) << QByteArray("Rights") << qint32(1) << qint32(17) << QByteArray("Alarm")
              << qint32(0);
        })));
        QVERIFY(panel->deliver(kServer, "Get_full_objects_tree", treeAnswer({{5, 0}}, {object(5, "Site")})));
        w->onClickedUser(w->usersView()->model()->index(0, 0));
        QVERIFY(panel->deliver(kServer, "Get_personalsetup4objects_X",
                               v11([](QDataStream& s) { s << qint32(1) << qint32(5) << QList<qint32>(); })));
        w->objectsTree()->model()->item(0, 0)->setCheckState(Qt::Checked);
        QCOMPARE(w->countedObjects(), QList<int>{5});
        QStandardItem* alarm = w->permissionsModel()->item(0, 0)->child(0, 0);
        alarm->setCheckState(Qt::Checked);
        QVERIFY(w->properiesChanged());
        panel->clear();
        panel->linkUp = how != "nolink";
        if (how == "closed") {
            prompter->buttons = {QMessageBox::Yes};
            QVERIFY(w->close());
            QVERIFY(!w->isVisible());
        } else {
            w->saveProperties();
        }
        if (how == "nolink") {
            QVERIFY(panel->sent.isEmpty());
        } else {
            QVERIFY(panel->notDelivered(kServer, "Fix_personal_setup_changes"));
            QVERIFY(panel->notDelivered(kServer, "Get_personalsetup4objects_X"));
        }
        QCOMPARE(prompter->warned, QStringList{warning});
        QVERIFY(w->isVisible());
        QVERIFY(w->properiesChanged());
        QCOMPARE(alarm->checkState(), Qt::Checked);
        QVERIFY(!w->setupPending());
        panel->linkUp = false;
        QVERIFY(!w->saveChanges());
    }

    void rightsSetupFollowsUser()
    {
        plugin->open(Wattdesk::RightsWindow, kServer);
        wattdesk::PersConf4Objects* w = plugin->rightsWindow();
        QVERIFY(panel->deliver(kServer, "Get_user_list", v11([](QDataStream& s) {
            s << qint32(2) << qint32(4) << QString("ann") << QString() << QString("a") << false << qint32(5)
              << QString("bob") << QString() << QString("b") << false;
        })));
        QVERIFY(panel->deliver(kServer, "Get_persprop4objects_desc", v11([](QDataStream& s) {
            s << qint32(1) << qint32(0) << QByteArray("Rights") << qint32(3) << qint32(17) << QByteArray("Alarm")
              << qint32(0) << qint32(300) << QByteArray("Data") << qint32(0) << qint32(301) << QByteArray("Imbalance")
              << qint32(0);
        })));
        QVERIFY(panel->deliver(kServer, "Get_full_objects_tree",
                               treeAnswer({{5, 0}, {6, 5}}, {object(5, "Site"), object(6, "Meter")})));
        QStandardItemModel* users = w->usersModel();
        w->onClickedUser(w->usersView()->model()->index(0, 0)); // ann (4)
        w->onClickedUser(w->usersView()->model()->index(1, 0)); // bob (5) before ann's setup came
        QCOMPARE(panel->sentOf("Get_personalsetup4objects_X").size(), 1);
        // Ann's setup: dropped, bob's asked for.
        QVERIFY(panel->deliver(kServer, "Get_personalsetup4objects_X", v11([](QDataStream& s) {
            s << qint32(2) << qint32(5) << QList<qint32>{300} << qint32(6) << QList<qint32>{300};
        })));
        QCOMPARE(panel->sentOf("Get_personalsetup4objects_X").size(), 2);
        QCOMPARE(panel->sentOf("Get_personalsetup4objects_X").last().data, v11([](QDataStream& s) { s << qint32(5); }));
        QVERIFY(w->setupPending());
        // Bob: 17 and 300 on 5, 17 on 6.
        QVERIFY(panel->deliver(kServer, "Get_personalsetup4objects_X", v11([](QDataStream& s) {
            s << qint32(2) << qint32(5) << QList<qint32>{17, 300} << qint32(6) << QList<qint32>{17};
        })));
        QVERIFY(!w->setupPending());
        QStandardItemModel* perms = w->permissionsModel();
        QStandardItem* group = perms->item(0, 0);
        auto state = [group](int row) { return int(group->child(row, 0)->checkState()); };
        // Ticking 5 ticks 6 below it: 17 on both (checked), 300 on one (partly), 301 on none.
        w->objectsTree()->model()->item(0, 0)->setCheckState(Qt::Checked);
        QCOMPARE(w->countedObjects(), (QList<int>{5, 6}));
        QCOMPARE(state(0), int(Qt::Checked));
        QCOMPARE(state(1), int(Qt::PartiallyChecked));
        QCOMPARE(state(2), int(Qt::Unchecked));
        group->child(2, 0)->setCheckState(Qt::Checked);
        group->child(0, 0)->setCheckState(Qt::Unchecked);
        QCOMPARE(int(group->checkState()), int(Qt::Unchecked));
        // Unticking 6 with edited boxes: Cancel keeps the counted set.
        prompter->buttons = {QMessageBox::Cancel};
        w->objectsTree()->model()->item(0, 0)->child(0, 0)->setCheckState(Qt::Unchecked);
        QCOMPARE(w->countedObjects(), (QList<int>{5, 6}));
        QList<int> ticks;
        w->objectsTree()->getCheckedObjs(&ticks);
        QCOMPARE(ticks, (QList<int>{5, 6}));
        panel->clear();
        w->saveProperties();
        QCOMPARE(panel->sentNames(), QStringList({"Wattserver1/Fix_personal_setup_changes",
                                                  "Wattserver1/Get_personalsetup4objects_X"}));
        QCOMPARE(panel->sent.first().data, v11([](QDataStream& s) {
                     s << qint32(1) << qint32(5) << QList<int>{5, 6} << QList<int>{17} << QList<int>{301};
                 }));
        // Copy to marked: ann ticked, bob the source.
        QVERIFY(panel->deliver(kServer, "Get_personalsetup4objects_X", v11([](QDataStream& s) {
            s << qint32(2) << qint32(5) << QList<qint32>{300, 301} << qint32(6) << QList<qint32>{301};
        })));
        users->item(0, 0)->setCheckState(Qt::Checked);
        users->item(1, 0)->setCheckState(Qt::Checked);
        panel->clear();
        w->onCopyToUsers();
        QCOMPARE(panel->sentNames().first(), QStringLiteral("Wattserver1/Copy_personal_setup"));
        QCOMPARE(panel->sent.first().data, v11([](QDataStream& s) { s << qint32(1) << qint32(5) << QList<int>{4}; }));
    }

    // Another administrator stores meter 9 while this tree holds an edited card of 6: 9 alone is
    // read again (its name in the tree), the pane keeps 6 with its edits; a notice of 6 itself is
    // told once, however often it comes, and of another server not at all.
    void savedElsewhereOverEditsElsewhere()
    {
        TreeEditor* t = loadedTree();
        QVERIFY(t);
        activate(t, 6);
        t->cardModel()->item(0, 2)->setText(QStringLiteral("Meter 6 edited"));
        t->onSave_card();
        t->cardModel()->item(1, 2)->setText(QStringLiteral("13"));
        panel->clear();
        const EnergoObject theirs = object(9, "Theirs");
        QByteArray server = kServer, command = "SavedMeterCard", data = meterSaved(9, theirs.card);
        plugin->AnswerFromServer(server, command, data);
        QCOMPARE(panel->sentNames(), QStringList{"Wattserver1/Get_card"});
        QVERIFY(panel->deliver(kServer, "Get_card", v11([&](QDataStream& s) { s << qint32(9) << theirs; })));
        QCOMPARE(t->itemOf(9)->text(), QStringLiteral("Theirs"));
        QCOMPARE(t->cardObjectId(), 6u);
        QCOMPARE(t->cardModel()->item(1, 2)->text(), QStringLiteral("13"));
        QCOMPARE(t->itemOf(6)->text(), QStringLiteral("Meter 6 edited"));
        // Meter 6 stored by them: said once, the edits stay.
        const QByteArray six = meterSaved(6, object(6, "Their 6").card);
        for (int i = 0; i < 2; ++i) {
            QByteArray s = kServer, c = "SavedMeterCard", d = six;
            plugin->AnswerFromServer(s, c, d);
        }
        QByteArray other = "Wattserver2", c = "SavedMeterCard", d = meterSaved(6, object(6, "x").card);
        plugin->AnswerFromServer(other, c, d);
        QTRY_COMPARE(prompter->warned, QStringList{QStringLiteral("Object 6 was changed by someone else while you edit it: your save "
                                                                  "would be refused. Your edits stay; reload the tree to see what is "
                                                                  "stored.")});
        QTest::qWait(20);
        QCOMPARE(prompter->warned.size(), 1);
        QCOMPARE(panel->sentNames(), QStringList{"Wattserver1/Get_card"});
        QCOMPARE(t->cardModel()->item(1, 2)->text(), QStringLiteral("13"));
        QVERIFY(t->hasChanges());
    }

    // With WATTDESK_SHOT set to a file name: the panel's window with the tree editor docked, its
    // tree read again after another administrator renamed meter 9, the card of 6 on show, as a PNG;
    // LANG=ru_RU.UTF-8 shows the Russian texts.
    void screenshot()
    {
        const QString path = qEnvironmentVariable("WATTDESK_SHOT");
        if (path.isEmpty())
            QSKIP("WATTDESK_SHOT not set");
        ShotTranslation ru(QStringLiteral(WATTDESK_QM));
        QVERIFY(ru.usable());
        QMainWindow* main = panel->MainWindow();
        QVERIFY(showForPicture(main));
        TreeEditor* t = loadedTree();
        QVERIFY(t);
        t->treeView()->expandAll();
        activate(t, 6);
        QByteArray server = kServer, command = "SavedMeterCard", data = meterSaved(9, object(9, "Renamed by them").card);
        plugin->AnswerFromServer(server, command, data);
        QVERIFY(panel->deliver(kServer, "Get_full_objects_tree",
                               treeAnswer({{5, 0}, {6, 5}, {7, 5}, {8, 7}, {9, 0}},
                                          {object(5, "Site"), object(6, "Meter 6", {{"modem", "12"}}), object(7, "Meter 7"),
                                           object(8, "Meter 8"), object(9, "Renamed by them")})));
        QCoreApplication::processEvents();
        QVERIFY(main->grab().save(path));
    }
};

QTEST_MAIN(TstWattdesk)
#include "tst_wattdesk.moc"
