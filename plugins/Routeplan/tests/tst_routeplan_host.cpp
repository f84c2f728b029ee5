// Routeplan in the client host with the real Lumo, offscreen, fed by a Routewatch kernel in
// process on the test database through the stand-in connection: the rule tree, commands that find
// their rule and section by identity whatever rows moved, time texts refused before they reach a
// section, the graphic-object dialog applying to the section it was opened for, the question
// before a reconnect reloads, answers acted on only when asked (events always), live section
// states on the map, the check mode, and a save after reading the tree again.

#include <QApplication>
#include <QAbstractProxyModel>
#include <QDialog>
#include <QTabWidget>

#include "common/operative/operativerecords.h"
#include "common/records.h"
#include "common/treeobjcheckable.h"
#include "plugins/Routeplan/testing/planhost.h"

namespace {

constexpr int kEditor = 2;
constexpr int kRoleRouteData = 36, kRoleSectionData = 37, kRoleModKind = 38;
// Key of a circle's outline in sectionFills (its ring has more points than the square's).
constexpr int kCircleRing = -1;

// The fills of the shown sections' polygons by their ring's point count (a circle's outline as
// kCircleRing, whatever its vertices).
QMap<int, QColor> sectionFills(const MapQt::MapObject* mo)
{
    QMap<int, QColor> fills;
    for (MapQt::MapPrimitive* p : mo->primitives)
        if (auto* polygon = dynamic_cast<MapQt::MapPolygon*>(p))
            fills.insert(polygon->count == 4 ? 4 : kCircleRing, polygon->brush ? polygon->brush->color() : QColor());
    return fills;
}

} // namespace

class TestRouteplanHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void treeFromServer();
    void commandsFindTheirRecord_data();
    void commandsFindTheirRecord();
    void timeTextsRefused_data();
    void timeTextsRefused();
    void dialogAppliesToItsSection_data();
    void dialogAppliesToItsSection();
    void objectsDialogAppliesToItsRule_data();
    void objectsDialogAppliesToItsRule();
    void reconnectAsksFirst_data();
    void reconnectAsksFirst();
    void deletedRuleComesBackWhole();
    void ruleChangedSinceStaysUnsaved();
    void ruleOfDeletedLayerStaysUnsaved();
    void deleteOfRuleChangedSinceStaysUnsaved();
    void reloadThenSave_data();
    void reloadThenSave();
    void doubleClickFramesOrOnlyChecks();
    void answersOnlyWhenAsked();
    void sectionStatesOnTheMap();
    void sectionsFollowTheActiveWindow();
    void checkMode_data();
    void checkMode();
    void addRouteLetsTheUserGoOn_data();
    void addRouteLetsTheUserGoOn();

private:
    bool seed();
    void reload();
    void save();
    QStandardItem* rule() { return env.top(QStringLiteral("Rule A")); }
    QStandardItem* section(const QString& name);
    void run(const QString& step);
    void editCell(int row, const QString& text);
    QDialog* graphDialog();

    PlanHost env;
};

void TestRouteplanHost::initTestCase()
{
    QVERIFY(env.start(QStringLiteral(ROUTEPLAN_PLUGIN), QStringLiteral("RouteplanPlugin"),
                      QStringLiteral("Graphic layers/rules"), QStringLiteral("rpdb"), 2));
    REQUIRE_TEST_DB(*env.tdb);
}

void TestRouteplanHost::init()
{
    env.prompter.asked.clear();
    env.prompter.threeWay = QMessageBox::No;
    QVERIFY(seed());
    env.newKernel(RwRig::local(QStringLiteral("2026-03-10 12:00:00")));
    reload();
    QVERIFY(rule());
}

void TestRouteplanHost::cleanup()
{
    env.undoStack()->setClean();
}

void TestRouteplanHost::cleanupTestCase()
{
    // Closed while its sections are on the map: they leave the map before the map windows go.
    if (rule())
        rule()->setCheckState(Qt::Checked);
    QVERIFY(env.mapObject() && !env.mapObject()->primitives.isEmpty());
    env.stop();
}

// The common seed, and under the rules root: 20 "Rule A" with sections 1 "S1" (object 101,
// 01:00 to 02:00) and 2 "S2" (object 102, no schedule), 21 "Empty" without rule; user 2 holds 205
// on both.
bool TestRouteplanHost::seed()
{
    bool ok = env.seedCommon();
    ok &= env.tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES"
                                       " (20, 2, 'Rule A'), (21, 2, 'Empty')"));
    ok &= env.tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 2, 20, 205), (2, 2, 21, 205)"));
    ok &= env.tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\")"
                                       " VALUES (20, 1, '{}')"));
    ok &= env.tdb->exec(QStringLiteral(
        "INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"N_section\", \"Desc\", \"Id_graphobjs\", \"Chk_T_in\","
        " \"Chk_T_out\") VALUES (20, 1, 'S1', '{101}', 3600, 7200), (20, 2, 'S2', '{102}', -1, -1)"));
    return ok;
}

void TestRouteplanHost::reload()
{
    env.call("onGetClicked");
    env.roundTrip("Get_tree_rulecheck", kEditor);
    env.roundTrip("Get_tree_graphobj", kEditor);
}

void TestRouteplanHost::save()
{
    // Nothing to save sends nothing: the connection would still hold an older body.
    if (!env.saveAction()->isEnabled())
        return;
    env.call("onSaveClicked");
    env.roundTrip("Fix_routes", kEditor);
}

QStandardItem* TestRouteplanHost::section(const QString& name)
{
    QStandardItem* r = rule();
    for (int i = 0; r && i < r->rowCount(); ++i)
        if (r->child(i, 0)->text() == name)
            return r->child(i, 0);
    return nullptr;
}

void TestRouteplanHost::editCell(int row, const QString& text)
{
    QStandardItem* cell = env.properties()->item(row, 1);
    QVERIFY(cell);
    QMetaObject::invokeMethod(env.plugin, "onPropertyItemClicked", Qt::DirectConnection, Q_ARG(QModelIndex, cell->index()));
    cell->setText(text);
}

// One step: "select S1", "add", "del", "undo", "redo", "name X" (the current section's name).
void TestRouteplanHost::run(const QString& step)
{
    const QString arg = step.section(QLatin1Char(' '), 1);
    if (step.startsWith(QLatin1String("select"))) {
        QStandardItem* item = arg == QLatin1String("rule") ? rule() : section(arg);
        QVERIFY2(item, qPrintable(step));
        env.select(item);
    } else if (step == QLatin1String("add")) {
        env.action(QStringLiteral("addSection"))->trigger();
    } else if (step == QLatin1String("del")) {
        env.action(QStringLiteral("delSection"))->trigger();
    } else if (step == QLatin1String("undo")) {
        env.undoStack()->undo();
    } else if (step == QLatin1String("redo")) {
        env.undoStack()->redo();
    } else if (step.startsWith(QLatin1String("name"))) {
        editCell(0, arg);
    }
}

void TestRouteplanHost::treeFromServer()
{
    QCOMPARE(childNames(rule()), (QStringList{"S1", "S2"}));
    QCOMPARE(env.model()->item(rule()->row(), 1)->text(), QStringLiteral("Check off"));
    RouteData* r = planRecord<RouteData>(rule(), kRoleRouteData);
    QVERIFY(r);
    QCOMPARE(r->id, 20);
    QCOMPARE(r->sections.at(0)->tIn, 3600);
    QCOMPARE(r->sections.at(0)->graphObjs, QList<int>{101});
    QVERIFY(env.top(QStringLiteral("Empty")));
    QCOMPARE(env.top(QStringLiteral("Empty"))->rowCount(), 0);
}

void TestRouteplanHost::commandsFindTheirRecord_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("sections");
    // The undone delete returns S1 as the last row; the second undo takes out the added section,
    // not whatever is last now.
    QTest::newRow("add, delete above it, undo twice")
        << QStringList{"select S2", "add", "select S1", "del", "undo", "undo"} << QStringList{"S2", "S1"};
    QTest::newRow("delete the middle one, undo, redo")
        << QStringList{"select S1", "add", "select S2", "del", "undo", "redo"} << QStringList{"S1", "New section 3"};
    // The name change names S2 by its record: after S2 came back as another row it is still S2's.
    QTest::newRow("rename, delete, undo both")
        << QStringList{"select S2", "name North", "select S1", "del", "undo", "select S1", "undo"}
        << QStringList{"S2", "S1"};
    // Redo puts back the section the first do made: the rename made after it finds it again.
    QTest::newRow("add and rename, undo both, redo both")
        << QStringList{"select S1", "add", "name East", "undo", "undo", "redo", "redo"}
        << QStringList{"S1", "S2", "East"};
}

void TestRouteplanHost::commandsFindTheirRecord()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, sections);
    for (const QString& step : steps)
        run(step);
    QCOMPARE(childNames(rule()), sections);
    // What is saved is what is shown.
    save();
    reload();
    QStringList stored = childNames(rule());
    stored.sort();
    sections.sort();
    QCOMPARE(stored, sections);
}

void TestRouteplanHost::timeTextsRefused_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("tIn");
    QTest::addColumn<int>("tOut");
    // In 01:00:00 (3600) with a delay of 3600: a new time in moves the exit with it.
    QTest::newRow("time in 02:00:00") << 4 << "00 days 02:00:00" << true << 7200 << 10800;
    QTest::newRow("time in 90 s: not a time") << 4 << "90" << false << 3600 << 7200;
    QTest::newRow("time out 25 h") << 7 << "00 days 25:00:00" << false << 3600 << 7200;
    QTest::newRow("delay 60 min") << 10 << "00 days 00:60:00" << false << 3600 << 7200;
    QTest::newRow("delay 00:30:00") << 10 << "00 days 00:30:00" << true << 3600 << 5400;
}

void TestRouteplanHost::timeTextsRefused()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    env.select(section(QStringLiteral("S1")));
    const int before = env.undoStack()->count();
    const QString shown = env.properties()->item(row, 1)->text();
    editCell(row, text);
    RouteSectionData* s = planRecord<RouteSectionData>(section(QStringLiteral("S1")), kRoleSectionData);
    QCOMPARE(env.undoStack()->count(), before + (accepted ? 1 : 0));
    QTEST(s->tIn, "tIn");
    QTEST(s->tOut, "tOut");
    if (!accepted)
        QCOMPARE(env.properties()->item(row, 1)->text(), shown);
}

QDialog* TestRouteplanHost::graphDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("DialogSelectGraphObj"))
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

void TestRouteplanHost::dialogAppliesToItsSection_data()
{
    QTest::addColumn<QStringList>("meanwhile");
    QTest::newRow("current item changed meanwhile") << QStringList();
    QTest::newRow("section deleted meanwhile: choice dropped") << QStringList{"del"};
    // A reload frees every section and the new one may take a freed address: dropped anyway.
    QTest::newRow("tree reloaded, section added: choice dropped") << QStringList{"reload", "select S1", "add"};
    QTest::newRow("section added, undone, redo branch dropped: choice dropped")
        << QStringList{"add", "dialog on new", "undo", "select S1", "name North", "add"};
}

void TestRouteplanHost::dialogAppliesToItsSection()
{
    QFETCH(QStringList, meanwhile);
    // "dialog on new" after the first step: the dialog opens on the section that step added.
    const bool onNew = meanwhile.value(1) == QLatin1String("dialog on new");
    if (onNew) {
        run(QStringLiteral("select S1"));
        run(meanwhile.takeFirst());
        meanwhile.removeFirst();
        QCOMPARE(childNames(rule()), (QStringList{"S1", "S2", "New section 3"}));
        env.select(section(QStringLiteral("New section 3")));
    } else {
        env.select(section(QStringLiteral("S1")));
    }
    env.action(QStringLiteral("selectGraphObjects"))->trigger();
    QDialog* dialog = graphDialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    auto* tree = dialog->findChild<QTreeView*>();
    auto* objects = qobject_cast<QStandardItemModel*>(tree->model());
    const QList<QStandardItem*> circle = objects->findItems(QStringLiteral("ci"), Qt::MatchRecursive);
    const QList<QStandardItem*> square = objects->findItems(QStringLiteral("sq"), Qt::MatchRecursive);
    QCOMPARE(circle.size(), 1);
    QCOMPARE(square.size(), 1);
    QCOMPARE(square.first()->checkState(), onNew ? Qt::Unchecked : Qt::Checked);
    square.first()->setCheckState(Qt::Unchecked);
    circle.first()->setCheckState(Qt::Checked);
    for (const QString& step : qAsConst(meanwhile)) {
        if (step != QLatin1String("reload")) {
            run(step);
            continue;
        }
        // Modified first, so the reload asks; "No": reloaded without saving.
        run(QStringLiteral("select S2"));
        run(QStringLiteral("name Changed"));
        env.prompter.asked.clear();
        reload();
        QCOMPARE(env.prompter.asked.size(), 1);
        QCOMPARE(childNames(rule()), (QStringList{"S1", "S2"}));
        QVERIFY(env.undoStack()->isClean());
    }
    env.select(rule());
    const int commands = env.undoStack()->count();
    const bool clean = env.undoStack()->isClean();
    // Each section as name/number/first object/modification mark.
    const auto sections = [this] {
        QStringList out;
        for (int i = 0; i < rule()->rowCount(); ++i) {
            const auto* s = planRecord<RouteSectionData>(rule()->child(i, 0), kRoleSectionData);
            out << QStringLiteral("%1/%2/%3/%4")
                       .arg(s->desc)
                       .arg(s->nSection)
                       .arg(s->graphObjs.value(0))
                       .arg(rule()->child(i, 0)->data(kRoleModKind).toInt());
        }
        return out;
    };
    const QStringList before = sections();
    dialog->accept();
    RouteData* r = planRecord<RouteData>(rule(), kRoleRouteData);
    QCOMPARE(r->checkTimeType, 1); // the rule's row 0 never took the names
    if (!meanwhile.isEmpty()) {
        QCOMPARE(env.undoStack()->count(), commands);
        QCOMPARE(env.undoStack()->isClean(), clean);
        QCOMPARE(sections(), before);
        if (meanwhile == QStringList{"del"})
            QCOMPARE(childNames(rule()), QStringList{"S2"});
        return;
    }
    RouteSectionData* s = planRecord<RouteSectionData>(section(QStringLiteral("ci")), kRoleSectionData);
    QVERIFY2(s, qPrintable(childNames(rule()).join(QLatin1Char(','))));
    QCOMPARE(s->nSection, 1);
    QCOMPARE(s->graphObjs, QList<int>{102});
    // One step undoes objects and name together.
    env.undoStack()->undo();
    QCOMPARE(s->graphObjs, QList<int>{101});
    QCOMPARE(s->desc, QStringLiteral("S1"));
}

void TestRouteplanHost::objectsDialogAppliesToItsRule_data()
{
    QTest::addColumn<bool>("deleteFirst");
    QTest::newRow("current item changed meanwhile") << false;
    QTest::newRow("rule deleted meanwhile: choice dropped") << true;
}

void TestRouteplanHost::objectsDialogAppliesToItsRule()
{
    QFETCH(bool, deleteFirst);
    // The host's object tree as the connection fills it: records in role 33, under a group.
    static MobData car5, car6;
    car5.id = 5;
    car6.id = 6;
    QStandardItemModel* objects = env.host.host->GetObjectsModel();
    objects->clear();
    auto* group = new QStandardItem(QStringLiteral("Cars"));
    for (MobData* m : {&car5, &car6}) {
        auto* item = new QStandardItem(QStringLiteral("Car %1").arg(m->id));
        item->setData(qlonglong(reinterpret_cast<quintptr>(m)), kTreeRecordRole);
        group->appendRow(item);
    }
    objects->appendRow(group);

    env.select(rule());
    env.action(QStringLiteral("selectObjects"))->trigger();
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("DialogListObjects") && w->isVisible())
            dialog = qobject_cast<QDialog*>(w);
    QVERIFY(dialog);
    // The dialog's view shows its copy of the tree through a filter.
    auto* proxy = qobject_cast<QAbstractProxyModel*>(dialog->findChild<QTreeView*>()->model());
    QVERIFY(proxy);
    auto* copy = qobject_cast<QStandardItemModel*>(proxy->sourceModel());
    QVERIFY(copy);
    const QList<QStandardItem*> found = copy->findItems(QStringLiteral("Car 5"), Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    found.first()->setCheckState(Qt::Checked);
    if (deleteFirst)
        env.action(QStringLiteral("delRoute"))->trigger();
    env.select(env.top(QStringLiteral("Empty")));
    const int commands = env.undoStack()->count();
    dialog->accept();
    objects->clear();
    if (deleteFirst) {
        QCOMPARE(env.undoStack()->count(), commands);
        QVERIFY(!planRecord<RouteData>(rule(), kRoleRouteData));
        return;
    }
    RouteData* r = planRecord<RouteData>(rule(), kRoleRouteData);
    QCOMPARE(r->objects, QList<int>{5});
    QVERIFY(!planRecord<RouteData>(env.top(QStringLiteral("Empty")), kRoleRouteData));
}

void TestRouteplanHost::reconnectAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("name");
    QTest::newRow("cancel: no reload, the edit stays") << int(QMessageBox::Cancel) << "North";
    QTest::newRow("no: the edit dropped, reloaded") << int(QMessageBox::No) << "S1";
    QTest::newRow("yes: saved, reloaded") << int(QMessageBox::Yes) << "North";
}

void TestRouteplanHost::reconnectAsksFirst()
{
    QFETCH(int, answer);
    run(QStringLiteral("select S1"));
    run(QStringLiteral("name North"));
    env.prompter.threeWay = answer;
    QByteArray link("link");
    emit env.host.host->GetKernelNotifyer()->OnConnectToServerSignal(link);
    QVERIFY(env.prompter.asked.isEmpty()); // asked once the connection's handler is done
    QTRY_COMPARE(env.prompter.asked, QStringList{"Reset data"});
    if (answer == QMessageBox::Yes)
        env.roundTrip("Fix_routes", kEditor);
    // A tree answer: taken only when the reconnect asked for one.
    env.roundTrip("Get_tree_rulecheck", kEditor);
    env.roundTrip("Get_tree_graphobj", kEditor);
    QTEST(childNames(rule()).value(0), "name");
}

void TestRouteplanHost::deletedRuleComesBackWhole()
{
    RouteData* before = planRecord<RouteData>(rule(), kRoleRouteData);
    env.select(section(QStringLiteral("S2")));
    run(QStringLiteral("name North"));
    env.select(rule());
    env.action(QStringLiteral("delRoute"))->trigger();
    QVERIFY(!planRecord<RouteData>(rule(), kRoleRouteData));
    QCOMPARE(rule()->rowCount(), 0);
    env.undoStack()->undo();
    // The very rule returns with its sections; the rename made before still finds its section.
    QCOMPARE(planRecord<RouteData>(rule(), kRoleRouteData), before);
    QCOMPARE(childNames(rule()), (QStringList{"S1", "North"}));
    // Saved keyed by its layer (20 = 0x14), no id among the deleted (-1, then a count of 0), then
    // the one rule it was made on, as loaded.
    env.call("onSaveClicked");
    const QByteArray body = env.sent("Fix_routes");
    QCOMPARE(body.left(4).toHex(), QByteArray("00000014"));
    QVERIFY(body.toHex().contains(QByteArray("ffffffff" "00000000" "00000001" "00000014")));
    env.roundTrip("Fix_routes", kEditor);
    reload();
    QCOMPARE(childNames(rule()), (QStringList{"S1", "North"}));
}

// A save is made on the rule as loaded, and the next one on what that save stored. Another user
// changes the rule meanwhile: the operator's edit is not stored over theirs, stays unsaved, and
// the operator is told why.
void TestRouteplanHost::ruleChangedSinceStaysUnsaved()
{
    env.prompter.warned.clear();
    const QString named = QStringLiteral("SELECT count(*) FROM \"OpChk_RouteSects\" WHERE \"Desc\" = ?");
    run(QStringLiteral("select S1"));
    run(QStringLiteral("name East"));
    env.call("onSaveClicked");
    env.roundTrip("Fix_routes", kEditor);
    QCOMPARE(env.tdb->scalar(named, {QStringLiteral("East")}).toInt(), 1);
    QVERIFY(env.prompter.warned.isEmpty());
    QVERIFY(env.tdb->exec(QStringLiteral("UPDATE \"OpChk_Routes\" SET \"Objects\" = '{7}' WHERE \"Id_layer\" = 20")));
    run(QStringLiteral("name West"));
    env.call("onSaveClicked");
    env.roundTrip("Fix_routes", kEditor);
    QCOMPARE(env.tdb->scalar(named, {QStringLiteral("West")}).toInt(), 0);
    QCOMPARE(env.tdb->scalar(QStringLiteral("SELECT \"Objects\"::text FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 20")).toString(),
             QStringLiteral("{7}"));
    QCOMPARE(env.prompter.warned.size(), 1);
    QVERIFY2(env.prompter.warned.first().contains(QLatin1String("changed on the server by another user")),
             qPrintable(env.prompter.warned.first()));
    QVERIFY(env.saveAction()->isEnabled());
    // The seed again, for the cases after this one.
    QVERIFY(env.tdb->exec(QStringLiteral("UPDATE \"OpChk_RouteSects\" SET \"Desc\" = 'S1' WHERE \"Desc\" = 'East'")));
    QVERIFY(env.tdb->exec(QStringLiteral("UPDATE \"OpChk_Routes\" SET \"Objects\" = '{}' WHERE \"Id_layer\" = 20")));
    env.undoStack()->setClean();
    reload();
    QCOMPARE(childNames(rule()), (QStringList{"S1", "S2"}));
}

// Another user deletes the rule's layer while the operator edits it: the save is refused by name,
// the edit stays unsaved and the operator is told why.
// The operator deletes the rule another user changed after it was loaded: their rule stays, the
// delete stays unsaved, and the operator is told why.
void TestRouteplanHost::deleteOfRuleChangedSinceStaysUnsaved()
{
    env.prompter.warned.clear();
    run(QStringLiteral("select rule"));
    env.action(QStringLiteral("delRoute"))->trigger();
    QVERIFY(env.tdb->exec(QStringLiteral("UPDATE \"OpChk_Routes\" SET \"Objects\" = '{7}' WHERE \"Id_layer\" = 20")));
    env.call("onSaveClicked");
    env.roundTrip("Fix_routes", kEditor);
    QCOMPARE(env.tdb->scalar(QStringLiteral("SELECT \"Objects\"::text FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 20")).toString(),
             QStringLiteral("{7}"));
    QCOMPARE(env.tdb->scalar(QStringLiteral("SELECT count(*) FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = 20")).toInt(), 2);
    QCOMPARE(env.prompter.warned.size(), 1);
    QVERIFY2(env.prompter.warned.first().contains(QLatin1String("changed on the server by another user")),
             qPrintable(env.prompter.warned.first()));
    QVERIFY(env.saveAction()->isEnabled());
    QVERIFY(env.tdb->exec(QStringLiteral("UPDATE \"OpChk_Routes\" SET \"Objects\" = '{}' WHERE \"Id_layer\" = 20")));
    env.undoStack()->setClean();
}

// Another user saves the rule meanwhile and this editor reads the tree again, then saves an edit:
// what it sends (the rows, the deleted ids, the rules they were made on) is all of that read, so
// the other user's rule stays with the edit made on it. Before the reload: nothing, a delete the
// server refused as made on the rule before the other user's save, or an edit it refused so.
void TestRouteplanHost::reloadThenSave_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("sections"); // rule 20's after the save
    QTest::newRow("nothing unsaved, a section renamed") << "" << "rename" << "East,S2";
    QTest::newRow("a delete refused, a section renamed") << "delete" << "rename" << "East,S2";
    QTest::newRow("a delete refused, a rule added elsewhere") << "delete" << "add" << "S1,S2";
    QTest::newRow("an edit refused, a section renamed") << "edit" << "rename" << "East,S2";
}

void TestRouteplanHost::reloadThenSave()
{
    QFETCH(QString, before);
    QFETCH(QString, then);
    env.prompter.warned.clear();
    if (before == QLatin1String("delete")) {
        run(QStringLiteral("select rule"));
        env.action(QStringLiteral("delRoute"))->trigger();
    } else if (before == QLatin1String("edit")) {
        run(QStringLiteral("select S2"));
        run(QStringLiteral("name West"));
    }
    QVERIFY(env.tdb->exec(QStringLiteral("UPDATE \"OpChk_Routes\" SET \"Objects\" = '{7}' WHERE \"Id_layer\" = 20")));
    save();
    const int told = before.isEmpty() ? 0 : 1;
    QCOMPARE(env.prompter.warned.size(), told);
    reload();
    QCOMPARE(childNames(rule()), (QStringList{"S1", "S2"}));
    QCOMPARE(planRecord<RouteData>(rule(), kRoleRouteData)->objects, QList<int>{7});
    if (then == QLatin1String("rename")) {
        run(QStringLiteral("select S1"));
        run(QStringLiteral("name East"));
    } else {
        env.select(env.top(QStringLiteral("Empty")));
        env.action(QStringLiteral("addRoute"))->trigger();
    }
    save();
    QCOMPARE(env.prompter.warned.size(), told);
    QCOMPARE(env.tdb->scalar(QStringLiteral("SELECT \"Objects\"::text FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 20")).toString(),
             QStringLiteral("{7}"));
    QTEST(env.tdb->scalar(QStringLiteral("SELECT string_agg(\"Desc\", ',' ORDER BY \"N_section\") FROM \"OpChk_RouteSects\""
                                         " WHERE \"Id_route\" = 20"))
              .toString(),
          "sections");
    QCOMPARE(env.tdb->scalar(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\"")).toInt(), then == QLatin1String("add") ? 2 : 1);
    QVERIFY(!env.saveAction()->isEnabled());
}

void TestRouteplanHost::ruleOfDeletedLayerStaysUnsaved()
{
    env.prompter.warned.clear();
    run(QStringLiteral("select S1"));
    run(QStringLiteral("name North"));
    QVERIFY(env.tdb->exec(QStringLiteral("DELETE FROM \"OpChk_Layers\" WHERE \"Id\" = 20")));
    env.call("onSaveClicked");
    env.roundTrip("Fix_routes", kEditor);
    QCOMPARE(env.tdb->scalar(QStringLiteral("SELECT count(*) FROM \"OpChk_RouteSects\" WHERE \"Desc\" = 'North'")).toInt(), 0);
    QCOMPARE(env.prompter.warned.size(), 1);
    QVERIFY2(env.prompter.warned.first().contains(QLatin1String("deleted on the server by another user")),
             qPrintable(env.prompter.warned.first()));
    QVERIFY(env.saveAction()->isEnabled());
    QVERIFY(rule()->data(kRoleModKind).toInt() != 0);
    QCOMPARE(childNames(rule()), (QStringList{"North", "S2"}));
}

void TestRouteplanHost::doubleClickFramesOrOnlyChecks()
{
    // A rule whose sections have no graphic objects: only checked, the map left as it is.
    env.select(env.top(QStringLiteral("Empty")));
    env.action(QStringLiteral("addRoute"))->trigger();
    env.action(QStringLiteral("addSection"))->trigger();
    QStandardItem* empty = env.top(QStringLiteral("Empty"));
    QMetaObject::invokeMethod(env.plugin, "onMainItemDblClicked", Qt::DirectConnection, Q_ARG(QModelIndex, empty->index()));
    QCOMPARE(empty->checkState(), Qt::Checked);
    // A section: its rule's layer is checked and its objects shown.
    MapQt::MapObject* mo = env.mapObject();
    QVERIFY(mo);
    QStandardItem* s1 = section(QStringLiteral("S1"));
    QMetaObject::invokeMethod(env.plugin, "onMainItemDblClicked", Qt::DirectConnection, Q_ARG(QModelIndex, s1->index()));
    QCOMPARE(rule()->checkState(), Qt::Checked);
    QVERIFY(mo->primitives.size() > 0);
    rule()->setCheckState(Qt::Unchecked);
    empty->setCheckState(Qt::Unchecked);
    QCOMPARE(mo->primitives.size(), 0);
}

void TestRouteplanHost::answersOnlyWhenAsked()
{
    run(QStringLiteral("select S1"));
    run(QStringLiteral("name North"));
    // Another plug-in's tree answer reaches this one too: not asked, not taken.
    {
        QByteArray c("Get_tree_rulecheck"), d;
        env.rig->clear();
        env.rig->k->AdminCommand(c, d, kEditor, nullptr);
        env.deliver("Get_tree_rulecheck", env.rig->named("Get_tree_rulecheck").value(0).a3);
    }
    QCOMPARE(childNames(rule()), (QStringList{"North", "S2"}));
    // A save answer nobody of this plug-in awaits changes nothing either.
    env.deliver("Fix_routes", QByteArray());
    QVERIFY(!env.undoStack()->isClean());
    // Events for rules not in the tree, and cut short ones, change nothing.
    env.deliver("Every_sections_state", protocolBytes([](QDataStream& s) { s << qint32(99) << qint32(1) << qint32(1) << qint32(0); }));
    env.deliver("Every_sections_state", QByteArray::fromHex("00000014" "00000001"));
    env.deliver("Set_check_mode", protocolBytes([](QDataStream& s) { s << qint32(1700000000) << QList<int>{99}; }));
    RouteData* r = planRecord<RouteData>(rule(), kRoleRouteData);
    QCOMPARE(r->sections.at(0)->state, 0);
    QCOMPARE(r->modeCheck, 0);
    QCOMPARE(env.model()->item(rule()->row(), 1)->text(), QStringLiteral("Check off"));
}

void TestRouteplanHost::sectionStatesOnTheMap()
{
    MapQt::MapObject* mo = env.mapObject();
    QVERIFY(mo);
    QCOMPARE(mo->primitives.size(), 0);
    rule()->setCheckState(Qt::Checked);
    const int shown = mo->primitives.size();
    QVERIFY(shown > 0);
    // Objects 101 and 102 have no colours stored: both fill with cyan (0, 255, 255, 255).
    QCOMPARE(sectionFills(mo), (QMap<int, QColor>{{4, QColor(0, 255, 255)}, {kCircleRing, QColor(0, 255, 255)}}));
    // The kernel tells the state of rule 20 unasked: section 1 occupied.
    Route* route = env.rig->k->mapRoutes.value(20);
    QVERIFY(route);
    env.rig->clear();
    env.rig->k->occupancy[20][1] = 1;
    env.rig->k->calcEverySectionsState(route, false);
    const QList<SentAction> states = env.rig->named("Every_sections_state");
    QCOMPARE(states.size(), 1);
    env.deliver("Every_sections_state", states.first().a3);
    RouteData* r = planRecord<RouteData>(rule(), kRoleRouteData);
    QCOMPARE(r->sections.at(0)->state, 1);
    QCOMPARE(r->sections.at(1)->state, 0);
    QCOMPARE(mo->primitives.size(), shown);
    // Section 1's square (three points, ring of 4) turns red: 0 | 0xC0 = 192, 255 & 0x1F = 31,
    // 255 & 0x1F = 31, alpha 255 | 0x7F = 255; section 2's circle keeps its cyan.
    QCOMPARE(sectionFills(mo), (QMap<int, QColor>{{4, QColor(192, 31, 31)}, {kCircleRing, QColor(0, 255, 255)}}));
    QVERIFY(!env.host.host->GetMapInterface()->CentralTab(0)->grab().isNull());
    rule()->setCheckState(Qt::Unchecked);
    QCOMPARE(mo->primitives.size(), 0);
}

void TestRouteplanHost::sectionsFollowTheActiveWindow()
{
    rule()->setCheckState(Qt::Checked);
    const int shown = env.mapObject(0)->primitives.size();
    QVERIFY(shown > 0);
    QWidget* second = env.host.host->GetMapInterface()->CentralTab(1);
    QTabWidget* maps = nullptr;
    for (QTabWidget* t : env.host.host->findChildren<QTabWidget*>())
        if (t->indexOf(second) >= 0)
            maps = t;
    QVERIFY(maps);
    maps->setCurrentWidget(second);
    // The plug-in's only page went with the second window: its sections are drawn there now, and
    // only there.
    QTRY_COMPARE_WITH_TIMEOUT(env.mapObject(1) ? env.mapObject(1)->primitives.size() : -1, shown, 5000);
    // Windows that share one model share the region: drawn there once, never twice.
    MapInterface* mi = env.host.host->GetMapInterface();
    const bool shared = mi->GetMapModel(0) == mi->GetMapModel(1);
    QCOMPARE(env.mapObject(0)->primitives.size(), shared ? shown : 0);
    QVERIFY(!second->grab().isNull());
    rule()->setCheckState(Qt::Unchecked);
    QCOMPARE(env.mapObject(1)->primitives.size(), 0);
    maps->setCurrentIndex(0);
}

void TestRouteplanHost::checkMode_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QByteArray>("onBody");
    // mode 1, one id: 20 = 0x14, 21 = 0x15.
    QTest::newRow("the stored rule") << "Rule A" << QByteArray("00000001" "00000001" "00000014");
    QTest::newRow("a new rule is saved first") << "Empty" << QByteArray("00000001" "00000001" "00000015");
}

void TestRouteplanHost::checkMode()
{
    QFETCH(QString, layer);
    QStandardItem* item = env.top(layer);
    env.select(item);
    if (!planRecord<RouteData>(item, kRoleRouteData)) {
        env.action(QStringLiteral("addRoute"))->trigger();
        QCOMPARE(planRecord<RouteData>(item, kRoleRouteData)->id, -21);
    }
    const bool isNew = planRecord<RouteData>(item, kRoleRouteData)->id < 0;
    QMetaObject::invokeMethod(env.plugin, "setCheckMode", Qt::DirectConnection, Q_ARG(quint32, 1));
    if (isNew) {
        // The save went first: the rule carries its layer's id in the body and afterwards.
        QCOMPARE(env.sent("Fix_routes").left(4).toHex(), QByteArray("00000015"));
        QCOMPARE(planRecord<RouteData>(item, kRoleRouteData)->id, 21);
        env.roundTrip("Fix_routes", kEditor);
        env.rig->k->loadMapRoutes(env.rig->k->mapRoutes, 2, {});
    }
    QFETCH(QByteArray, onBody);
    QCOMPARE(env.sent("Set_check_mode").toHex(), onBody);
    env.roundTrip("Set_check_mode", kEditor);
    // The kernel's clock: 2026-03-10 12:00:00 local.
    QCOMPARE(env.model()->item(item->row(), 1)->text(), QStringLiteral("Check on 12:00:00 10.03.26"));
    env.select(item);
    QMetaObject::invokeMethod(env.plugin, "setCheckMode", Qt::DirectConnection, Q_ARG(quint32, 0));
    env.roundTrip("Set_check_mode", kEditor);
    QCOMPARE(env.model()->item(item->row(), 1)->text(), QStringLiteral("Check off"));
}

// "+" on a layer without a rule, or with nothing chosen (as in an empty plan): what the user needs
// next is offered, and a "+" that cannot add anything says why and leaves nothing to undo.
void TestRouteplanHost::addRouteLetsTheUserGoOn_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<int>("told");
    QTest::newRow("layer without a rule") << QStringLiteral("Empty")
                                          << QStringList{"addSection", "delRoute", "selectObjects", "Save", "Undo"} << 0;
    QTest::newRow("nothing chosen") << QString() << QStringList{"addRoute"} << 1;
}

void TestRouteplanHost::addRouteLetsTheUserGoOn()
{
    QFETCH(QString, layer);
    QFETCH(QStringList, enabled);
    QFETCH(int, told);
    env.prompter.informed.clear();
    if (layer.isEmpty())
        QMetaObject::invokeMethod(env.plugin, "select", Qt::DirectConnection, Q_ARG(QModelIndex, QModelIndex()));
    else
        env.select(env.top(layer));
    QAction* add = env.action(QStringLiteral("addRoute"));
    QVERIFY(add);
    if (add->isEnabled())
        add->trigger();
    QStringList shown;
    for (const char* name : {"addRoute", "addSection", "delRoute", "delSection", "selectObjects", "selectGraphObjects"}) {
        QAction* a = env.action(QLatin1String(name));
        QVERIFY2(a, name);
        if (a->isEnabled() && a->isVisible())
            shown << QLatin1String(name);
    }
    if (env.saveAction()->isEnabled())
        shown << QStringLiteral("Save");
    if (env.undoStack()->canUndo())
        shown << QStringLiteral("Undo");
    QCOMPARE(shown, enabled);
    QCOMPARE(env.prompter.informed.size(), told);
    if (told)
        QVERIFY(env.prompter.informed.first().contains(QLatin1String("Setup layers")));
    if (!layer.isEmpty()) {
        save();
        reload();
        QVERIFY(planRecord<RouteData>(env.top(layer), kRoleRouteData));
    }
}

PLANHOST_TEST_MAIN(TestRouteplanHost)

#include "tst_routeplan_host.moc"
