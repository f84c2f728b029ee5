// Interceptplan in the client host with the real Lumo, offscreen, fed by a Routewatch kernel in
// process on the test database through the stand-in connection: the plan tree, a plan made for a
// layer without one and saved under its layer's id, section commands by identity, the dialog
// applying to the section it was opened for, a plan switched on and off, sections closed by their
// patrol (a patrol change sends the close time received, never the cell's text), the plan's texts,
// answers acted on only when asked (events always), and a save after reading the plans again.

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>

#include "common/operative/operativerecords.h"
#include "plugins/Interceptplan/perehvatdata.h"
#include "plugins/Routeplan/testing/planhost.h"

namespace {

constexpr int kEditor = 2;
constexpr int kRoleRouteData = 36, kRoleSectionData = 37, kRoleModKind = 38;
constexpr int kColTime = 1, kColPatrol = 2, kColLate = 3;

} // namespace

class TestInterceptplanHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void treeFromServer();
    void planMadeForLayerAndSaved();
    void sectionCommandsFindTheirRecord_data();
    void sectionCommandsFindTheirRecord();
    void dialogAppliesToItsSection_data();
    void dialogAppliesToItsSection();
    void runningPlan();
    void otherOperatorMeanwhile();
    void stopNeedsBothTexts();
    void textChangedSinceStaysTheirs();
    void startDeclined();
    void answersOnlyWhenAsked();
    void reloadThenSave_data();
    void reloadThenSave();

private:
    bool seed();
    void reload();
    QStandardItem* planItem() { return env.top(QStringLiteral("Plan A")); }
    QStandardItem* section(const QString& name);
    QStandardItem* cell(const QString& name, int column);
    void startPlan();
    QWidget* editor(const char* name);

    PlanHost env;
    qint64 t0 = 0;
};

void TestInterceptplanHost::initTestCase()
{
    QVERIFY(env.start(QStringLiteral(INTERCEPTPLAN_PLUGIN), QStringLiteral("InterceptplanPlugin"),
                      QStringLiteral("Name (plan/section)"), QStringLiteral("ipdb")));
    REQUIRE_TEST_DB(*env.tdb);
    t0 = RwRig::local(QStringLiteral("2026-03-10 12:00:00"));
}

void TestInterceptplanHost::init()
{
    env.prompter.asked.clear();
    env.prompter.informed.clear();
    env.prompter.warned.clear();
    env.prompter.yes = true;
    env.prompter.threeWay = QMessageBox::No;
    QVERIFY(seed());
    env.newKernel(t0);
    reload();
    QVERIFY(planItem());
}

void TestInterceptplanHost::cleanup()
{
    env.undoStack()->setClean();
}

void TestInterceptplanHost::cleanupTestCase()
{
    // Closed while its sections are on the map: they leave the map before the map windows go.
    if (planItem())
        planItem()->setCheckState(Qt::Checked);
    QVERIFY(env.mapObject() && !env.mapObject()->primitives.isEmpty());
    env.stop();
}

// The common seed, and under the plans root: 50 "Plan A", a plan of 10 minutes with sections
// 1 "P1" (object 101), 2 "P2" (102) and 4 "P4"; 52 "Fresh" without plan; user 2 holds 205 on both.
bool TestInterceptplanHost::seed()
{
    bool ok = env.seedCommon();
    ok &= env.tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES"
                                       " (50, 3, 'Plan A'), (52, 3, 'Fresh')"));
    ok &= env.tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 2, 50, 205), (2, 2, 52, 205)"));
    ok &= env.tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\")"
                                       " VALUES (50, 4, '{10}')"));
    ok &= env.tdb->exec(QStringLiteral(
        "INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"N_section\", \"Desc\", \"Id_graphobjs\") VALUES"
        " (50, 1, 'P1', '{101}'), (50, 2, 'P2', '{102}'), (50, 4, 'P4', '{}')"));
    return ok;
}

void TestInterceptplanHost::reload()
{
    env.call("onGetClicked");
    env.roundTrip("Get_perehvat", kEditor);
    env.roundTrip("Get_tree_graphobj", kEditor);
}

QStandardItem* TestInterceptplanHost::section(const QString& name)
{
    QStandardItem* p = planItem();
    for (int i = 0; p && i < p->rowCount(); ++i)
        if (p->child(i, 0)->text() == name)
            return p->child(i, 0);
    return nullptr;
}

QStandardItem* TestInterceptplanHost::cell(const QString& name, int column)
{
    QStandardItem* s = section(name);
    return s ? planItem()->child(s->row(), column) : nullptr;
}

QWidget* TestInterceptplanHost::editor(const char* name)
{
    QPlainTextEdit* found = nullptr;
    QMetaObject::invokeMethod(env.plugin, name, Qt::DirectConnection, Q_RETURN_ARG(QPlainTextEdit*, found));
    return found;
}

void TestInterceptplanHost::treeFromServer()
{
    QCOMPARE(childNames(planItem()), (QStringList{"P1", "P2", "P4"}));
    auto* plan = planRecord<RouteData>(planItem(), kRoleRouteData);
    QVERIFY(plan);
    QCOMPARE(plan->id, 50);
    QCOMPARE(plan->checkTimeType, 4);
    QCOMPARE(plan->objects, QList<int>{10});
    QCOMPARE(env.model()->columnCount(), 4);
    QCOMPARE(env.model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Late, minute"));
    QVERIFY(!planRecord<RouteData>(env.top(QStringLiteral("Fresh")), kRoleRouteData));
}

void TestInterceptplanHost::planMadeForLayerAndSaved()
{
    QStandardItem* fresh = env.top(QStringLiteral("Fresh"));
    env.select(fresh);
    auto* plan = planRecord<RouteData>(fresh, kRoleRouteData);
    QVERIFY(plan);
    QCOMPARE(plan->id, 0);
    QCOMPARE(plan->objects, QList<int>{15});
    QCOMPARE(env.properties()->item(0, 1)->text(), QStringLiteral("15"));
    // A section added to the plan read with 1, 2 and 4 takes 5.
    env.select(planItem());
    env.action(QStringLiteral("addSection"))->trigger();
    QCOMPARE(childNames(planItem()).last(), QStringLiteral("New section 5"));
    env.call("onSaveClicked");
    // The new plan goes first, keyed by its layer: 52 = 0x34.
    QCOMPARE(env.sent("Fix_routes").left(4).toHex(), QByteArray("00000034"));
    QCOMPARE(plan->id, 52);
    env.roundTrip("Fix_routes", kEditor);
    QVERIFY(env.undoStack()->isClean());
    reload();
    QCOMPARE(planRecord<RouteData>(env.top(QStringLiteral("Fresh")), kRoleRouteData)->id, 52);
    QCOMPARE(childNames(planItem()), (QStringList{"P1", "P2", "P4", "New section 5"}));
}

void TestInterceptplanHost::sectionCommandsFindTheirRecord_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("sections");
    QTest::newRow("add, delete above it, undo twice")
        << QStringList{"select P4", "add", "select P1", "del", "undo", "undo"} << QStringList{"P2", "P4", "P1"};
    QTest::newRow("undo a delete: back last with its number, redo deletes it again")
        << QStringList{"select P2", "del", "undo", "redo", "undo"} << QStringList{"P1", "P4", "P2"};
}

void TestInterceptplanHost::sectionCommandsFindTheirRecord()
{
    QFETCH(QStringList, steps);
    for (const QString& step : steps) {
        const QString arg = step.section(QLatin1Char(' '), 1);
        if (step.startsWith(QLatin1String("select")))
            env.select(section(arg));
        else if (step == QLatin1String("add"))
            env.action(QStringLiteral("addSection"))->trigger();
        else if (step == QLatin1String("del"))
            env.action(QStringLiteral("delSection"))->trigger();
        else if (step == QLatin1String("undo"))
            env.undoStack()->undo();
        else if (step == QLatin1String("redo"))
            env.undoStack()->redo();
    }
    QTEST(childNames(planItem()), "sections");
    auto* plan = planRecord<RouteData>(planItem(), kRoleRouteData);
    QStringList numbers;
    for (const RouteSectionData* s : plan->sections)
        numbers << s->desc + QLatin1Char('/') + QString::number(s->nSection);
    QVERIFY2(numbers.contains(QStringLiteral("P2/2")), qPrintable(numbers.join(QLatin1Char(' '))));
}

void TestInterceptplanHost::dialogAppliesToItsSection_data()
{
    QTest::addColumn<bool>("reloadFirst");
    QTest::newRow("current item changed meanwhile") << false;
    // A reload frees every section and the new one may take a freed address: dropped anyway.
    QTest::newRow("tree reloaded, section added: choice dropped") << true;
}

void TestInterceptplanHost::dialogAppliesToItsSection()
{
    QFETCH(bool, reloadFirst);
    env.select(section(QStringLiteral("P4")));
    env.action(QStringLiteral("selectGraphObjects"))->trigger();
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("DialogSelectGraphObj") && w->isVisible())
            dialog = qobject_cast<QDialog*>(w);
    QVERIFY(dialog);
    auto* objects = qobject_cast<QStandardItemModel*>(dialog->findChild<QTreeView*>()->model());
    const QList<QStandardItem*> circle = objects->findItems(QStringLiteral("ci"), Qt::MatchRecursive);
    QCOMPARE(circle.size(), 1);
    circle.first()->setCheckState(Qt::Checked);
    if (reloadFirst) {
        // Modified first, so the reload asks; "No": reloaded without saving.
        env.select(section(QStringLiteral("P1")));
        env.action(QStringLiteral("addSection"))->trigger();
        env.prompter.asked.clear();
        reload();
        QCOMPARE(env.prompter.asked.size(), 1);
        QCOMPARE(childNames(planItem()), (QStringList{"P1", "P2", "P4"}));
        QVERIFY(env.undoStack()->isClean());
        env.select(section(QStringLiteral("P4")));
        env.action(QStringLiteral("addSection"))->trigger();
    }
    // Each section as name/number/objects/modification mark.
    const auto sections = [this] {
        QStringList out;
        for (int i = 0; i < planItem()->rowCount(); ++i) {
            const auto* s = planRecord<RouteSectionData>(planItem()->child(i, 0), kRoleSectionData);
            QStringList ids;
            for (int id : s->graphObjs)
                ids << QString::number(id);
            out << QStringLiteral("%1/%2/%3/%4")
                       .arg(s->desc)
                       .arg(s->nSection)
                       .arg(ids.join(QLatin1Char(',')))
                       .arg(planItem()->child(i, 0)->data(kRoleModKind).toInt());
        }
        return out;
    };
    const QStringList before = sections();
    const int commands = env.undoStack()->count();
    const bool clean = env.undoStack()->isClean();
    // The plan is current at OK: its check time (row 0 of its table) must not take the names.
    env.select(planItem());
    dialog->accept();
    auto* plan = planRecord<RouteData>(planItem(), kRoleRouteData);
    QCOMPARE(plan->objects, QList<int>{10});
    if (reloadFirst) {
        QCOMPARE(env.undoStack()->count(), commands);
        QCOMPARE(env.undoStack()->isClean(), clean);
        QCOMPARE(sections(), before);
        QCOMPARE(childNames(planItem()), (QStringList{"P1", "P2", "P4", "New section 5"}));
        return;
    }
    auto* p4 = planRecord<RouteSectionData>(section(QStringLiteral("ci")), kRoleSectionData);
    QVERIFY2(p4, qPrintable(childNames(planItem()).join(QLatin1Char(','))));
    QCOMPARE(p4->nSection, 4);
    QCOMPARE(p4->graphObjs, QList<int>{102});
}

void TestInterceptplanHost::startPlan()
{
    env.select(planItem());
    env.call("onSetOnOff");
    QCOMPARE(env.prompter.asked.value(0), QStringLiteral("Do start plan?"));
    // mode 1, the plan's id as a list of one, the id again: 50 = 0x32.
    QCOMPARE(env.sent("Set_perehvat_onoff").toHex(), QByteArray("00000001" "00000001" "00000032" "00000032"));
    env.roundTrip("Set_perehvat_onoff", kEditor);
}

void TestInterceptplanHost::runningPlan()
{
    startPlan();
    QStandardItem* planRow = env.model()->item(planItem()->row(), kColTime);
    QCOMPARE(planRow->text(), QStringLiteral("12:00:00 10.03.26"));
    QCOMPARE(env.action(QStringLiteral("onOff"))->text(), QStringLiteral("Off"));
    QVERIFY(cell(QStringLiteral("P2"), kColPatrol)->isEditable());

    // Patrol entered in an open section: the server closes it now (12:00:00). Lateness 0 - 600 s.
    cell(QStringLiteral("P2"), kColPatrol)->setText(QStringLiteral("Car 7"));
    QCOMPARE(env.sent("Update_sects_perehvat"),
             protocolBytes([](QDataStream& s) { s << qint32(50) << qint32(2) << QStringLiteral("Car 7") << qint32(0) << QString(); }));
    env.roundTrip("Update_sects_perehvat", kEditor);
    QCOMPARE(cell(QStringLiteral("P2"), kColTime)->text(), QStringLiteral("12:00:00 10.03.26"));
    QCOMPARE(cell(QStringLiteral("P2"), kColPatrol)->text(), QStringLiteral("Car 7"));
    QCOMPARE(cell(QStringLiteral("P2"), kColLate)->text(), QString());
    QCOMPARE(planRecord<RouteSectionData>(section(QStringLiteral("P2")), kRoleSectionData)->state, 2);

    // 11 minutes on: 660 - 600 = 60 s late, shown as 60 / 60 + 1 = 2 minutes.
    env.rig->clock = t0 + 660;
    cell(QStringLiteral("P1"), kColPatrol)->setText(QStringLiteral("Car 9"));
    env.roundTrip("Update_sects_perehvat", kEditor);
    QCOMPARE(cell(QStringLiteral("P1"), kColLate)->text(), QStringLiteral("2"));

    // A patrol change of a closed section sends the close time as received, whatever its cell
    // shows (a local time text may be ambiguous).
    cell(QStringLiteral("P2"), kColTime)->setText(QStringLiteral("??"));
    cell(QStringLiteral("P2"), kColPatrol)->setText(QStringLiteral("Car 8"));
    QCOMPARE(env.sent("Update_sects_perehvat"),
             protocolBytes([this](QDataStream& s) {
                 s << qint32(50) << qint32(2) << QStringLiteral("Car 8") << qint32(t0) << QStringLiteral("Car 7");
             }));
    env.roundTrip("Update_sects_perehvat", kEditor);
    QCOMPARE(cell(QStringLiteral("P2"), kColPatrol)->text(), QStringLiteral("Car 8"));
    QCOMPARE(env.tdb->scalar(QStringLiteral("SELECT \"Patrol\" FROM \"OpChk_Perehvat\" WHERE \"N_section\" = 2")).toString(),
             QStringLiteral("Car 8"));

    // Emptying a patrol sends nothing.
    const int sent = PlanHost::requests("Update_sects_perehvat");
    cell(QStringLiteral("P4"), kColPatrol)->setText(QString());
    QCOMPARE(PlanHost::requests("Update_sects_perehvat"), sent);
}

// Another operator closes P2, then changes its patrol, while this editor still shows it as it
// was: this editor's closing and its patrol change are refused, told, and the row shows what is
// stored.
void TestInterceptplanHost::otherOperatorMeanwhile()
{
    startPlan();
    auto other = [&](const QString& patrol, qint32 closed, const QString& from) {
        QByteArray c("Update_sects_perehvat");
        QByteArray d = protocolBytes([&](QDataStream& s) { s << qint32(50) << qint32(2) << patrol << closed << from; });
        env.rig->k->AdminCommand(c, d, kEditor, nullptr);
    };
    other(QStringLiteral("Car 5"), 0, QString());
    env.rig->clock = t0 + 30;
    cell(QStringLiteral("P2"), kColPatrol)->setText(QStringLiteral("Car 7"));
    QCOMPARE(env.sent("Update_sects_perehvat"), protocolBytes([](QDataStream& s) {
                 s << qint32(50) << qint32(2) << QStringLiteral("Car 7") << qint32(0) << QString();
             }));
    env.roundTrip("Update_sects_perehvat", kEditor);
    QCOMPARE(env.prompter.warned.size(), 1);
    QVERIFY2(env.prompter.warned.last().contains(QStringLiteral("the section was closed by someone else meanwhile")),
             qPrintable(env.prompter.warned.last()));
    QCOMPARE(cell(QStringLiteral("P2"), kColPatrol)->text(), QStringLiteral("Car 5"));
    QCOMPARE(cell(QStringLiteral("P2"), kColTime)->text(), QStringLiteral("12:00:00 10.03.26"));
    QCOMPARE(env.tdb->scalar(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"N_section\" = 2")).toInt(), 1);

    // Now both show Car 5; the other operator makes it Car 6 first.
    other(QStringLiteral("Car 6"), qint32(t0), QStringLiteral("Car 5"));
    cell(QStringLiteral("P2"), kColPatrol)->setText(QStringLiteral("Car 8"));
    QCOMPARE(env.sent("Update_sects_perehvat"), protocolBytes([this](QDataStream& s) {
                 s << qint32(50) << qint32(2) << QStringLiteral("Car 8") << qint32(t0) << QStringLiteral("Car 5");
             }));
    env.roundTrip("Update_sects_perehvat", kEditor);
    QCOMPARE(env.prompter.warned.size(), 2);
    QVERIFY2(env.prompter.warned.last().contains(QStringLiteral("the patrol was changed by someone else meanwhile")),
             qPrintable(env.prompter.warned.last()));
    QCOMPARE(cell(QStringLiteral("P2"), kColPatrol)->text(), QStringLiteral("Car 6"));
    QCOMPARE(env.tdb->scalar(QStringLiteral("SELECT \"Patrol\" FROM \"OpChk_Perehvat\" WHERE \"N_section\" = 2")).toString(),
             QStringLiteral("Car 6"));

    // Changed again from what is shown now, it is stored and nothing is told.
    cell(QStringLiteral("P2"), kColPatrol)->setText(QStringLiteral("Car 8"));
    env.roundTrip("Update_sects_perehvat", kEditor);
    QCOMPARE(env.prompter.warned.size(), 2);
    QCOMPARE(env.tdb->scalar(QStringLiteral("SELECT \"Patrol\" FROM \"OpChk_Perehvat\" WHERE \"N_section\" = 2")).toString(),
             QStringLiteral("Car 8"));
}

void TestInterceptplanHost::stopNeedsBothTexts()
{
    startPlan();
    env.prompter.asked.clear();
    env.call("onSetOnOff");
    QCOMPARE(env.prompter.informed, QStringList{"Fields 'Fabula' and 'Result' must be filled"});
    QVERIFY(env.prompter.asked.isEmpty());

    auto* fabula = qobject_cast<QPlainTextEdit*>(editor("fabulaEditor"));
    auto* result = qobject_cast<QPlainTextEdit*>(editor("resultEditor"));
    QVERIFY(fabula && fabula->isEnabled());
    // Leaving an editor without a change sends nothing; after one, the text goes as -1 or -2.
    const int before = PlanHost::requests("Update_sects_perehvat");
    QMetaObject::invokeMethod(env.plugin, "saveFocusWidget", Qt::DirectConnection, Q_ARG(QWidget*, fabula),
                              Q_ARG(QWidget*, nullptr));
    QCOMPARE(PlanHost::requests("Update_sects_perehvat"), before);
    fabula->setPlainText(QStringLiteral("Theft"));
    QMetaObject::invokeMethod(env.plugin, "saveFocusWidget", Qt::DirectConnection, Q_ARG(QWidget*, fabula),
                              Q_ARG(QWidget*, nullptr));
    // Trailed by the text it was made on (none here).
    QCOMPARE(env.sent("Update_sects_perehvat"), protocolBytes([](QDataStream& s) {
                 s << qint32(50) << qint32(-1) << QStringLiteral("Theft") << qint32(0) << QString();
             }));
    result->setPlainText(QStringLiteral("Caught"));
    QMetaObject::invokeMethod(env.plugin, "saveFocusWidget", Qt::DirectConnection, Q_ARG(QWidget*, result),
                              Q_ARG(QWidget*, nullptr));
    QCOMPARE(env.sent("Update_sects_perehvat"), protocolBytes([](QDataStream& s) {
                 s << qint32(50) << qint32(-2) << QStringLiteral("Caught") << qint32(0) << QString();
             }));
    QCOMPARE(PlanHost::requests("Update_sects_perehvat"), before + 2);

    env.call("onSetOnOff");
    QCOMPARE(env.prompter.asked, QStringList{"Do stop plan?"});
    QCOMPARE(env.sent("Set_perehvat_onoff").toHex(), QByteArray("00000000" "00000001" "00000032" "00000032"));
    env.roundTrip("Set_perehvat_onoff", kEditor);
    QCOMPARE(env.model()->item(planItem()->row(), kColTime)->text(), QString());
    QVERIFY(!cell(QStringLiteral("P2"), kColPatrol)->isEditable());
    QVERIFY(!fabula->isEnabled());
}

// A plan's reason is stored made on the text as loaded, and the next edit on what that stored.
// Another operator stores a reason meanwhile: this one's edit is not stored over theirs, and the
// operator is told why.
void TestInterceptplanHost::textChangedSinceStaysTheirs()
{
    startPlan();
    env.prompter.warned.clear();
    auto* fabula = qobject_cast<QPlainTextEdit*>(editor("fabulaEditor"));
    QVERIFY(fabula && fabula->isEnabled());
    auto leave = [&](const QString& text) {
        fabula->setPlainText(text);
        QMetaObject::invokeMethod(env.plugin, "saveFocusWidget", Qt::DirectConnection, Q_ARG(QWidget*, fabula),
                                  Q_ARG(QWidget*, nullptr));
        env.roundTrip("Update_sects_perehvat", kEditor);
    };
    auto stored = [&] {
        return env.tdb->scalar(QStringLiteral("SELECT string_agg(\"Patrol\", '|') FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = 50"
                                              " AND \"N_section\" = -1 AND \"Closed_T\" = 0"))
            .toString();
    };
    leave(QStringLiteral("Theft"));
    leave(QStringLiteral("Theft of fuel"));
    QCOMPARE(stored(), QStringLiteral("Theft of fuel"));
    QVERIFY(env.prompter.warned.isEmpty());
    QVERIFY(env.tdb->exec(QStringLiteral("UPDATE \"OpChk_Perehvat\" SET \"Patrol\" = 'Robbery' WHERE \"Id_route\" = 50"
                                         " AND \"N_section\" = -1 AND \"Closed_T\" = 0")));
    leave(QStringLiteral("Theft of a car"));
    QCOMPARE(stored(), QStringLiteral("Robbery"));
    QCOMPARE(env.prompter.warned.size(), 1);
    QVERIFY2(env.prompter.warned.first().contains(QLatin1String("The text of the plan was not stored")),
             qPrintable(env.prompter.warned.first()));
}

void TestInterceptplanHost::startDeclined()
{
    auto* plan = planRecord<PerehvatData>(planItem(), kRoleRouteData);
    plan->fabula = QStringLiteral("old");
    plan->result = QStringLiteral("old");
    env.prompter.yes = false;
    env.select(planItem());
    const int before = PlanHost::requests("Set_perehvat_onoff");
    env.call("onSetOnOff");
    QCOMPARE(env.prompter.asked, QStringList{"Do start plan?"});
    QCOMPARE(PlanHost::requests("Set_perehvat_onoff"), before);
    QCOMPARE(plan->modeCheck, 0);
    // The texts of a plan being started are emptied before the question, whatever the answer.
    QVERIFY(plan->fabula.isEmpty() && plan->result.isEmpty());
}

void TestInterceptplanHost::answersOnlyWhenAsked()
{
    env.select(section(QStringLiteral("P1")));
    env.action(QStringLiteral("delSection"))->trigger();
    // A plan tree asked for by nobody here: not taken.
    QByteArray c("Get_perehvat"), d;
    env.rig->clear();
    env.rig->k->AdminCommand(c, d, kEditor, nullptr);
    env.deliver("Get_perehvat", env.rig->named("Get_perehvat").value(0).a3);
    QCOMPARE(childNames(planItem()), (QStringList{"P2", "P4"}));
    // Section records are events: always taken (an empty one changes nothing).
    env.deliver("Update_sects_perehvat", protocolBytes([](QDataStream& s) {
                    s << true << qint32(50) << qint32(4) << QStringLiteral("Car 1") << qint32(1773133200) << qint32(30)
                      << false;
                }));
    QCOMPARE(cell(QStringLiteral("P4"), kColPatrol)->text(), QStringLiteral("Car 1"));
    QCOMPARE(cell(QStringLiteral("P4"), kColLate)->text(), QStringLiteral("1"));
    // An empty answer, records of sections or plans not in the tree, and a record cut short
    // change nothing; the records before the cut are applied.
    env.deliver("Update_sects_perehvat", QByteArray::fromHex("00"));
    env.deliver("Update_sects_perehvat", protocolBytes([](QDataStream& s) {
                    s << true << qint32(50) << qint32(9) << QStringLiteral("X") << qint32(1773133200) << qint32(0)
                      << true << qint32(77) << qint32(1) << QStringLiteral("X") << qint32(1773133200) << qint32(0)
                      << true << qint32(50) << qint32(2) << QStringLiteral("Car 2") << qint32(1773133200) << qint32(0)
                      << true << qint32(50);
                }));
    QCOMPARE(cell(QStringLiteral("P2"), kColPatrol)->text(), QStringLiteral("Car 2"));
    QCOMPARE(cell(QStringLiteral("P4"), kColPatrol)->text(), QStringLiteral("Car 1"));
}

// Another user saves the plan meanwhile and this editor reads the plans again, then saves an
// edit: its rows and the plan they were made on are of that read, so the other user's change stays
// with the edit. Before the reload: nothing, or an edit the server refused as made on the plan
// before the other user's save (the reload shows nothing unsaved then).
void TestInterceptplanHost::reloadThenSave_data()
{
    QTest::addColumn<bool>("refusedBefore");
    QTest::newRow("nothing unsaved") << false;
    QTest::newRow("an edit refused") << true;
}

void TestInterceptplanHost::reloadThenSave()
{
    QFETCH(bool, refusedBefore);
    if (refusedBefore) {
        env.select(section(QStringLiteral("P4")));
        env.action(QStringLiteral("delSection"))->trigger();
    }
    QVERIFY(env.tdb->exec(QStringLiteral("UPDATE \"OpChk_Routes\" SET \"Objects\" = '{11}' WHERE \"Id_layer\" = 50")));
    if (refusedBefore) {
        env.call("onSaveClicked");
        env.roundTrip("Fix_routes", kEditor);
        QCOMPARE(env.prompter.warned.size(), 1);
        QVERIFY(env.saveAction()->isEnabled());
    }
    reload();
    QCOMPARE(childNames(planItem()), (QStringList{"P1", "P2", "P4"}));
    QCOMPARE(planRecord<RouteData>(planItem(), kRoleRouteData)->objects, QList<int>{11});
    QVERIFY(!env.saveAction()->isEnabled());
    env.select(section(QStringLiteral("P1")));
    env.action(QStringLiteral("delSection"))->trigger();
    env.call("onSaveClicked");
    env.roundTrip("Fix_routes", kEditor);
    QCOMPARE(env.prompter.warned.size(), refusedBefore ? 1 : 0);
    QCOMPARE(env.tdb->scalar(QStringLiteral("SELECT \"Objects\"::text FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 50")).toString(),
             QStringLiteral("{11}"));
    QCOMPARE(env.tdb->scalar(QStringLiteral("SELECT string_agg(\"Desc\", ',' ORDER BY \"N_section\") FROM \"OpChk_RouteSects\""
                                            " WHERE \"Id_route\" = 50"))
                 .toString(),
             QStringLiteral("P2,P4"));
    QVERIFY(!env.saveAction()->isEnabled());
}

PLANHOST_TEST_MAIN(TestInterceptplanHost)

#include "tst_interceptplan_host.moc"
