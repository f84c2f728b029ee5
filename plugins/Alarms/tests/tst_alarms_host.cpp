// The Alarms plug-in in the client host with the real map plug-in, fed by the stand-in connection
// with the answers of Routewatch's kernel in process on the test database: the journal's load,
// a live alarm moved to Received and closed (each change stored once, with the alarm's position),
// answers asked for by nobody here, the zone editor's choices told against the server's list, the
// dialog's target kept, and the zones' objects drawn into the operative region and taken off it
// before their tree is rebuilt.

#include "common/clientprompter.h"
#include "servers/Routewatch/tests/rwrig.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

namespace {

// Takes the warnings a test provokes instead of showing them.
struct WarningsTaken : ClientPrompter
{
    QStringList texts;
    void warning(QWidget*, const QString&, const QString& text) override { texts << text; }
};

const int kOperator = 3, kAdminUser = 1;

QByteArray v11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

QStandardItem* findItem(QStandardItemModel* m, const QString& text, QStandardItem* under = nullptr)
{
    const int rows = under ? under->rowCount() : m->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStandardItem* it = under ? under->child(r, 0) : m->item(r, 0);
        if (it->text() == text)
            return it;
        if (QStandardItem* deeper = findItem(m, text, it))
            return deeper;
    }
    return nullptr;
}

void setAllChecks(QStandardItemModel* m, QStandardItem* under, const QStringList& checked)
{
    const int rows = under ? under->rowCount() : m->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStandardItem* it = under ? under->child(r, 0) : m->item(r, 0);
        if (!it->hasChildren())
            it->setCheckState(checked.contains(it->text()) ? Qt::Checked : Qt::Unchecked);
        setAllChecks(m, it, checked);
    }
}

} // namespace

class TestAlarmsHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void connectLoadsJournalAndZones();
    void liveAlarmReceivedThenClosed();
    void alarmChangedInAnotherWindow_data();
    void alarmChangedInAnotherWindow();
    void answersOfOthersIgnored();
    void zoneKinds_data();
    void zoneKinds();
    void dialogKeepsItsZone();
    void zoneSaveWhileLinkDownKept();
    void zoneChangedByAnotherOperator_data();
    void zoneChangedByAnotherOperator();
    void zoneReloadThenSave_data();
    void zoneReloadThenSave();
    void zonesDrawnAndTakenOffBeforeReload();
    void liveRowsShownWhole_data();
    void liveRowsShownWhole();
    void zonesWithoutAlarmsNamed_data();
    void zonesWithoutAlarmsNamed();

private:
    bool seed();
    QObject* plugin() const;
    QObject* connection() const;
    QStandardItemModel* journal() const;
    QTableView* journalView() const;
    QTreeView* zoneView() const;
    QStandardItemModel* zones() const { return qobject_cast<QStandardItemModel*>(zoneView()->model()); }
    QDialog* dialog() const;
    // Ticks exactly these squares for the zone in the zone dialog and accepts it.
    void chooseSquares(const QString& zone, const QStringList& squares);
    QStandardItemModel* dialogTree() const;
    MapQt::MapObject* regionObject1() const;

    QAction* action(const QString& name) const { return fixture->host->findChild<QAction*>(name); }
    QByteArray sent(const QByteArray& command) const;
    int sentCount(const QString& command) const;
    // Runs the last request of `command` through the kernel as the operator and delivers its
    // answer through the connection; the answer body.
    QByteArray serve(const QByteArray& command, const QByteArray& answerName = QByteArray(), int user = kOperator);
    void deliver(const QByteArray& command, const QByteArray& data);
    void connectAndLoad();
    void commitStatus(int row, int column, const QString& text);
    int count(const QString& sql) { return tdb->scalar(sql).toInt(); }

    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<RwRig> rig;
    std::unique_ptr<HostFixture> fixture;
};

void TestAlarmsHost::initTestCase()
{
    qRegisterMetaType<QByteArray>();
}

void TestAlarmsHost::init()
{
    tdb.reset(new TestDatabase(QStringLiteral("alarmshost")));
    rig.reset(new RwRig);
    rig->k->useDatabase(tdb->db());
    rig->clock = RwRig::local(QStringLiteral("2026-03-10 12:00:00"));
    fixture.reset(new HostFixture);
    QVERIFY(fixture->start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                            {QStringLiteral(ALARMS_PLUGIN), QStringLiteral("libAlarms.so")},
                            {QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")}}));
    QVERIFY(plugin());
    QVERIFY(fixture->host->GetMapInterface());
}

void TestAlarmsHost::cleanup()
{
    fixture.reset();
    rig.reset();
    tdb.reset();
}

// Operator 3 edits the object layer 30 and the zones 40 and 41 and may observe object 7; zone 40
// holds square 101 (0..1000 both ways), square 102 lies at 5000..6000.
bool TestAlarmsHost::seed()
{
    bool ok = true;
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES (3, 'o', false)"));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES"
                                   " (30, 1, 'Objects'), (40, 4, 'Z1'), (41, 4, 'Z2')"));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 3, 30, 205), (2, 3, 40, 205),"
                                   " (2, 3, 41, 205), (1, 3, 7, 201)"));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\") VALUES"
                                   " (101, 30, 3, 'sq101', '[(0, 0),(1000, 0),(1000, 1000),(0, 1000)]'),"
                                   " (102, 30, 3, 'sq102', '[(5000, 5000),(6000, 5000),(6000, 6000),(5000, 6000)]')"));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"Id_graphobjs\") VALUES (40, '{101}')"));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") VALUES (7, 'name', 'Car 7')"));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"Commands\" (\"Id_object\", \"Name\", \"ExecBy\") VALUES (7, 'alarm_off', 'GalileoSkyInlet1')"));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"AlarmComments\" (\"Status\", \"Text\") VALUES (4, 'Crew sent'), (0, 'All clear')"));
    return ok && rig->k->loadMapGObjs() && rig->k->loadMapObjsName() && rig->k->loadAlarmZones()
        && rig->k->loadAlarmZonesToIdConnect();
}

QObject* TestAlarmsHost::plugin() const
{
    for (VeltPlugin* p : qAsConst(*fixture->host->GetPlugins()))
        if (p->plugin->Name() == QLatin1String("AlarmsPlugin"))
            return p->object;
    return nullptr;
}

QObject* TestAlarmsHost::connection() const
{
    for (VeltPlugin* p : qAsConst(*fixture->host->GetPlugins()))
        if (p->plugin->Name() == QLatin1String("Connection"))
            return p->object;
    return nullptr;
}

QStandardItemModel* TestAlarmsHost::journal() const
{
    return plugin()->findChild<QStandardItemModel*>(QStringLiteral("alarmsJournalModel"));
}

QTableView* TestAlarmsHost::journalView() const
{
    return fixture->host->findChild<QTableView*>(QStringLiteral("alarmsJournal"));
}

void TestAlarmsHost::chooseSquares(const QString& zone, const QStringList& squares)
{
    zoneView()->setCurrentIndex(findItem(zones(), zone)->index());
    action(QStringLiteral("alarmZonesSelect"))->trigger();
    setAllChecks(dialogTree(), nullptr, squares);
    dialog()->accept();
}

QTreeView* TestAlarmsHost::zoneView() const
{
    return fixture->host->findChild<QTreeView*>(QStringLiteral("alarmZones"));
}

QDialog* TestAlarmsHost::dialog() const
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("alarmZoneObjects"))
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

QStandardItemModel* TestAlarmsHost::dialogTree() const
{
    return qobject_cast<QStandardItemModel*>(dialog()->findChild<QTreeView*>()->model());
}

MapQt::MapObject* TestAlarmsHost::regionObject1() const
{
    MapQt::MapRegion* region = fixture->host->GetMapInterface()->GetMapModel(0)->region(MapQt::RegionOperative);
    if (!region || region->layers.size() < 2 || region->layers[1]->objects.isEmpty())
        return nullptr;
    return region->layers[1]->objects[0];
}

QByteArray TestAlarmsHost::sent(const QByteArray& command) const
{
    QByteArray data;
    QMetaObject::invokeMethod(connection(), "sentData", Q_RETURN_ARG(QByteArray, data), Q_ARG(QByteArray, command));
    return data;
}

int TestAlarmsHost::sentCount(const QString& command) const
{
    return probe::callsOf(QStringLiteral("Connection")).count(QStringLiteral("SetCommand:Routewatch1/") + command);
}

void TestAlarmsHost::deliver(const QByteArray& command, const QByteArray& data)
{
    QVERIFY(QMetaObject::invokeMethod(connection(), "deliver", Q_ARG(QByteArray, command), Q_ARG(QByteArray, data)));
}

QByteArray TestAlarmsHost::serve(const QByteArray& command, const QByteArray& answerName, int user)
{
    rig->clear();
    QByteArray c = command, d = sent(command);
    rig->k->AdminCommand(c, d, user, nullptr);
    const QByteArray name = answerName.isEmpty() ? command : answerName;
    const QList<SentAction> answers = rig->named(name);
    if (answers.isEmpty())
        return QByteArray();
    deliver(name, answers.last().a3);
    return answers.last().a3;
}

void TestAlarmsHost::connectAndLoad()
{
    QByteArray link("link");
    emit fixture->host->GetKernelNotifyer()->OnConnectToServerSignal(link);
    for (const char* c : {"Alarms_get", "Alarms_load_comments", "Get_tree_alarmzones", "Get_tree_graphobj"})
        serve(c);
}

void TestAlarmsHost::commitStatus(int row, int column, const QString& text)
{
    QTableView* v = journalView();
    const QModelIndex index = journal()->index(row, column);
    QAbstractItemDelegate* d = v->itemDelegateForColumn(column);
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(d->createEditor(v->viewport(), option, index));
    d->setEditorData(editor.get(), index);
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentIndex(combo->findText(text));
    d->setModelData(editor.get(), journal(), index);
}

void TestAlarmsHost::connectLoadsJournalAndZones()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Alarms\" (\"Alarm\", \"Time_unix\", \"Id_object\", \"Status\","
                                     " \"Id_connection\", \"Text\", \"X\", \"Y\") VALUES (50, 1773133200, 7, 1, 3, 'open', 10, 20),"
                                     " (51, 1773133260, 7, 0, 3, 'closed', 10, 20)")));
    connectAndLoad();
    // The four requests of a connect, each with an empty body.
    for (const char* c : {"Alarms_get", "Alarms_load_comments", "Get_tree_alarmzones", "Get_tree_graphobj"}) {
        QCOMPARE(sentCount(QString::fromLatin1(c)), 1);
        QCOMPARE(sent(c), QByteArray());
    }
    QCOMPARE(journal()->rowCount(), 1); // the closed alarm is not listed
    QCOMPARE(journal()->item(0, 1)->text(), QStringLiteral("Car 7"));
    QCOMPARE(journal()->item(0, 2)->data(Qt::UserRole + 1).toInt(), 50);
    QCOMPARE(journal()->item(0, 1)->data(Qt::UserRole + 3).toUInt(), 10u);
    QCOMPARE(journal()->item(0, 0)->background(), QBrush(Qt::red));
    QVERIFY(findItem(zones(), QStringLiteral("Z1")));
    QVERIFY(findItem(zones(), QStringLiteral("Z2")));
    QVERIFY(findItem(dialogTree(), QStringLiteral("sq101")));
    QVERIFY(action(QStringLiteral("alarmsSetup"))->isEnabled());
}

// The alarm raised by the server for the operator; Received with a comment, then Close. Each
// change is one new row with the alarm's position; unticking sends nothing; Close sends one
// "alarm_off".
void TestAlarmsHost::liveAlarmReceivedThenClosed()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    connectAndLoad();
    rig->clear();
    QByteArray cmd("Check_pos_in_alarmzones");
    QByteArray raise = v11([](QDataStream& s) { s << QByteArray("Zone alarm") << RwRig::record(7, 1773133300, 500, 600); });
    rig->k->AdminCommand(cmd, raise, 0, nullptr);
    QCOMPARE(rig->named(cmd).size(), 1);
    QCOMPARE(rig->named(cmd).first().id, kOperator);
    deliver(cmd, rig->named(cmd).first().a3); // nobody asked: every plug-in gets it
    QCOMPARE(journal()->rowCount(), 1);
    QCOMPARE(journal()->item(0, 0)->background(), QBrush(Qt::red));
    const int alarm = journal()->item(0, 2)->data(Qt::UserRole + 1).toInt();
    QVERIFY(alarm > 0);

    commitStatus(0, 2, QStringLiteral("Received"));
    commitStatus(0, 3, QStringLiteral("crew"));
    QCOMPARE(journal()->item(0, 3)->text(), QStringLiteral("Crew sent"));
    journal()->item(0, 4)->setCheckState(Qt::Checked);
    QCOMPARE(sentCount(QStringLiteral("Alarms_fix")), 1);
    journal()->item(0, 4)->setCheckState(Qt::Unchecked);
    journal()->item(0, 4)->setCheckState(Qt::Checked);
    QCOMPARE(sentCount(QStringLiteral("Alarms_fix")), 1);
    QCOMPARE(serve("Alarms_fix"), v11([&](QDataStream& s) { s << qint32(alarm) << QString() << qint32(4); }));
    QCOMPARE(journal()->item(0, 0)->background(), QBrush(Qt::yellow));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM archive.\"Alarms\"")), 2);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM archive.\"Alarms\" WHERE \"Status\" = 4 AND \"X\" = 500"
                                  " AND \"Y\" = 600 AND \"Text\" = 'Crew sent'")), 1);

    commitStatus(0, 2, QStringLiteral("SendGroup"));
    QVERIFY(!journal()->item(0, 4)->isCheckable()); // no comment yet
    commitStatus(0, 3, QStringLiteral("on the way"));
    journal()->item(0, 4)->setCheckState(Qt::Checked);
    serve("Alarms_fix");
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM archive.\"Alarms\"")), 3);
    // SendGroup offers no Close: the server's journal still lists it.
    rig->clear();
    QByteArray get("Alarms_get"), empty;
    rig->k->AdminCommand(get, empty, kOperator, nullptr);
    QDataStream listed(rig->named(get).last().a3);
    qint32 n = 0;
    listed >> n;
    QCOMPARE(n, 1);
    QCOMPARE(rig->named("MessageToServerPlugin").size(), 0);

    // A second alarm: cancelled with a comment, then closed without one; the close is stored
    // once and turns the receiver's alarm off once.
    rig->clear();
    raise = v11([](QDataStream& s) { s << QByteArray("Zone alarm") << RwRig::record(7, 1773133400, 700, 800); });
    rig->k->AdminCommand(cmd, raise, 0, nullptr);
    deliver(cmd, rig->named(cmd).first().a3);
    QCOMPARE(journal()->rowCount(), 2);
    commitStatus(1, 2, QStringLiteral("Cancel"));
    commitStatus(1, 3, QStringLiteral("false alarm"));
    journal()->item(1, 4)->setCheckState(Qt::Checked);
    serve("Alarms_fix");
    commitStatus(1, 2, QStringLiteral("Close"));
    QVERIFY(journal()->item(1, 4)->isCheckable());
    journal()->item(1, 4)->setCheckState(Qt::Checked);
    journal()->item(1, 4)->setCheckState(Qt::Unchecked);
    QCOMPARE(sentCount(QStringLiteral("Alarms_fix")), 4);
    serve("Alarms_fix");
    QCOMPARE(rig->named("MessageToServerPlugin").size(), 1);
    QCOMPARE(journal()->item(1, 0)->background(), QBrush(Qt::gray));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM archive.\"Alarms\" WHERE \"Status\" = 0 AND \"X\" = 700")), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM archive.\"Alarms\"")), 6);
}

// The operator's other window (another client of the same user) changed the alarm after this
// one loaded it: this window's change is refused instead of undoing that one, the operator is told
// and his choice stays unsaved on the status now stored; ticking Fixed again records it.
void TestAlarmsHost::alarmChangedInAnotherWindow_data()
{
    QTest::addColumn<int>("elsewhere");
    QTest::addColumn<QString>("here");
    QTest::addColumn<int>("hereStatus");
    QTest::addColumn<QString>("comment");
    QTest::newRow("closed elsewhere, received here") << 0 << QStringLiteral("Received") << 4 << QStringLiteral("Crew sent");
    QTest::newRow("received in both windows") << 4 << QStringLiteral("Received") << 4 << QStringLiteral("Crew sent");
    QTest::newRow("cancelled elsewhere, tested here") << 2 << QStringLiteral("Test") << 3 << QStringLiteral("drill");
}

void TestAlarmsHost::alarmChangedInAnotherWindow()
{
    QFETCH(int, elsewhere);
    QFETCH(QString, here);
    QFETCH(int, hereStatus);
    QFETCH(QString, comment);
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    connectAndLoad();
    rig->clear();
    QByteArray cmd("Check_pos_in_alarmzones");
    QByteArray raise = v11([](QDataStream& s) { s << QByteArray("Zone alarm") << RwRig::record(7, 1773133300, 500, 600); });
    rig->k->AdminCommand(cmd, raise, 0, nullptr);
    deliver(cmd, rig->named(cmd).first().a3);
    QCOMPARE(journal()->rowCount(), 1);
    const int alarm = journal()->item(0, 2)->data(Qt::UserRole + 1).toInt();

    // The other window moves the alarm on from Alarm, as this version's journal sends it.
    QByteArray fix("Alarms_fix");
    QByteArray other = v11([&](QDataStream& s) {
        s << qint32(alarm) << quint32(1773133310) << qint32(7) << qint32(elsewhere) << QStringLiteral("there")
          << quint32(500) << quint32(600) << qint32(1);
    });
    rig->k->AdminCommand(fix, other, kOperator, nullptr);
    const QString latest = QStringLiteral("SELECT \"Status\" FROM archive.\"Alarms\" WHERE \"Alarm\" = %1"
                                          " ORDER BY \"Id\" DESC LIMIT 1").arg(alarm);
    QCOMPARE(count(latest), elsewhere);

    WarningsTaken warned;
    ClientPrompter::setActive(&warned);
    commitStatus(0, 2, here);
    commitStatus(0, 3, comment);
    journal()->item(0, 4)->setCheckState(Qt::Checked);
    serve("Alarms_fix");
    ClientPrompter::setActive(nullptr);
    QVERIFY2(count(latest) == elsewhere,
             qPrintable(QStringLiteral("the other window's status %1 was overwritten by %2").arg(elsewhere).arg(count(latest))));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM archive.\"Alarms\"")), 2);
    QCOMPARE(warned.texts.size(), 1);
    QVERIFY2(warned.texts.first().contains(QLatin1String("changed in another window")), qPrintable(warned.texts.first()));
    // The choice stays, unsaved, on the status now stored.
    QCOMPARE(journal()->item(0, 2)->text(), here);
    QCOMPARE(journal()->item(0, 3)->text(), comment);
    QCOMPARE(journal()->item(0, 4)->checkState(), Qt::Unchecked);
    QVERIFY(journal()->item(0, 4)->isCheckable());
    QCOMPARE(journal()->item(0, 0)->background(), QBrush(Qt::red));

    journal()->item(0, 4)->setCheckState(Qt::Checked);
    serve("Alarms_fix");
    QCOMPARE(count(latest), hereStatus);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM archive.\"Alarms\"")), 3);
    QCOMPARE(journal()->item(0, 4)->checkState(), Qt::Checked);
    QVERIFY(!journal()->item(0, 4)->isCheckable());
}

// Tree answers another plug-in asked for reach us when nobody is recorded: left alone.
void TestAlarmsHost::answersOfOthersIgnored()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    connectAndLoad();
    QCOMPARE(zones()->rowCount(), 2);
    const QByteArray emptyTree = v11([](QDataStream& s) { s << qint32(0); });
    deliver("Get_tree_alarmzones", emptyTree);
    deliver("Alarms_get", v11([](QDataStream& s) { s << qint32(0); }));
    QCOMPARE(zones()->rowCount(), 2);
    QVERIFY(action(QStringLiteral("alarmsSetup"))->isEnabled());
    // Asked again: the same empty answer now empties the tree and switches the panel off.
    QVERIFY(QMetaObject::invokeMethod(plugin(), "setupOnOff", Q_ARG(bool, true)));
    deliver("Get_tree_alarmzones", emptyTree);
    QCOMPARE(zones()->rowCount(), 0);
    QVERIFY(!action(QStringLiteral("alarmsSetup"))->isEnabled());
}

void TestAlarmsHost::zoneKinds_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QList<QStringList>>("choices"); // successive choices in the dialog
    QTest::addColumn<QByteArray>("body");             // "Fix_alarmzones", hex: changes, false, loaded ids
    QTest::addColumn<QString>("stored");              // the zone's row afterwards
    // Zone 41 = 0x29 had no row: given objects twice it is still an insert (2), not an update (3).
    QTest::newRow("no row, given twice: added") << "Z2" << QList<QStringList>{{"sq101"}, {"sq101", "sq102"}}
        << QByteArray("01" "00000002" "00000029" "00000002" "00000065" "00000066" "00" "00000000") << "{101,102}";
    // Zone 40 = 0x28 held {101}.
    QTest::newRow("replaced: changed") << "Z1" << QList<QStringList>{{"sq102"}}
        << QByteArray("01" "00000003" "00000028" "00000001" "00000066" "00" "00000001" "00000065") << "{102}";
    QTest::newRow("emptied: removed") << "Z1" << QList<QStringList>{{}}
        << QByteArray("01" "00000001" "00000028" "00000000" "00" "00000001" "00000065") << "";
    QTest::newRow("replaced and back: nothing") << "Z1" << QList<QStringList>{{"sq102"}, {"sq101"}}
        << QByteArray("00") << "{101}";
    QTest::newRow("no row, given and emptied: nothing") << "Z2" << QList<QStringList>{{"sq101"}, {}}
        << QByteArray("00") << "";
}

void TestAlarmsHost::zoneKinds()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QString, zone);
    QFETCH(QList<QStringList>, choices);
    QVERIFY(seed());
    connectAndLoad();
    const QModelIndex index = findItem(zones(), zone)->index();
    for (const QStringList& choice : choices) {
        zoneView()->setCurrentIndex(index);
        action(QStringLiteral("alarmZonesSelect"))->trigger();
        QVERIFY(dialog()->isVisible());
        setAllChecks(dialogTree(), nullptr, choice);
        dialog()->accept();
    }
    QAction* save = action(QStringLiteral("alarmZonesSave"));
    QVERIFY(save->isEnabled());
    save->trigger();
    QTEST(sent("Fix_alarmzones").toHex(), "body");
    serve("Fix_alarmzones");
    const int id = zone == QLatin1String("Z1") ? 40 : 41;
    QTEST(tdb->scalar(QStringLiteral("SELECT \"Id_graphobjs\"::text FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = %1").arg(id)).toString(),
          "stored");
}

// A zone saved while the link is down is not given to the connection: the operator is told at
// once, the change stays unsaved and is saved once the link is back.
void TestAlarmsHost::zoneSaveWhileLinkDownKept()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    connectAndLoad();
    chooseSquares(QStringLiteral("Z1"), {QStringLiteral("sq102")});
    WarningsTaken warned;
    ClientPrompter::setActive(&warned);
    QObject* connection = fixture->plugin(QStringLiteral("Connection"));
    QMetaObject::invokeMethod(connection, "clearSent", Qt::DirectConnection);
    QMetaObject::invokeMethod(connection, "setLinkUp", Qt::DirectConnection, Q_ARG(bool, false));
    action(QStringLiteral("alarmZonesSave"))->trigger();
    QMetaObject::invokeMethod(connection, "setLinkUp", Qt::DirectConnection, Q_ARG(bool, true));
    ClientPrompter::setActive(nullptr);
    QCOMPARE(warned.texts.size(), 1);
    QVERIFY2(warned.texts.first().contains(QLatin1String("no link to the server")), qPrintable(warned.texts.first()));
    QVERIFY(sent("Fix_alarmzones").isEmpty());
    QVERIFY(action(QStringLiteral("alarmZonesSave"))->isEnabled());
    action(QStringLiteral("alarmZonesSave"))->trigger();
    serve("Fix_alarmzones");
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Id_graphobjs\"::text FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = 40")).toString(),
             QStringLiteral("{102}"));
}

// Operator 5 saved zone Z1 after operator 3 loaded it: 3's save of Z1 is refused instead of
// overwriting it, he is told, and his choice stays unsaved against what Z1 holds now; saving again
// stores it. Z2, saved in the same request, is stored.
void TestAlarmsHost::zoneChangedByAnotherOperator_data()
{
    QTest::addColumn<QList<int>>("elsewhere");
    QTest::addColumn<QString>("storedThere");
    QTest::newRow("moved to sq102 elsewhere") << QList<int>{102} << QStringLiteral("{102}");
    QTest::newRow("emptied elsewhere") << QList<int>{} << QString();
}

void TestAlarmsHost::zoneChangedByAnotherOperator()
{
    QFETCH(QList<int>, elsewhere);
    QFETCH(QString, storedThere);
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES (5, 'p', false)")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 5, 40, 205)")));
    connectAndLoad();
    QByteArray fix("Fix_alarmzones");
    QByteArray other = v11([&](QDataStream& s) {
        s << true << qint32(elsewhere.isEmpty() ? 1 : 3) << qint32(40) << elsewhere << false << QList<int>{101};
    });
    rig->k->AdminCommand(fix, other, 5, nullptr);
    const QString zone40 = QStringLiteral("SELECT \"Id_graphobjs\"::text FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = %1");
    QCOMPARE(tdb->scalar(zone40.arg(40)).toString(), storedThere);

    chooseSquares(QStringLiteral("Z1"), {QStringLiteral("sq101"), QStringLiteral("sq102")});
    chooseSquares(QStringLiteral("Z2"), {QStringLiteral("sq101")});
    WarningsTaken warned;
    ClientPrompter::setActive(&warned);
    action(QStringLiteral("alarmZonesSave"))->trigger();
    serve("Fix_alarmzones");
    ClientPrompter::setActive(nullptr);
    QVERIFY2(tdb->scalar(zone40.arg(40)).toString() == storedThere,
             qPrintable(QStringLiteral("operator 5's Z1 %1 was overwritten by %2")
                            .arg(storedThere, tdb->scalar(zone40.arg(40)).toString())));
    QCOMPARE(tdb->scalar(zone40.arg(41)).toString(), QStringLiteral("{101}"));
    QCOMPARE(warned.texts.size(), 1);
    QVERIFY2(warned.texts.first().contains(QLatin1String("Z1")) && !warned.texts.first().contains(QLatin1String("Z2"))
                 && warned.texts.first().contains(QLatin1String("changed by someone else")),
             qPrintable(warned.texts.first()));
    QVERIFY(action(QStringLiteral("alarmZonesSave"))->isEnabled());

    rig->clear();
    action(QStringLiteral("alarmZonesSave"))->trigger();
    serve("Fix_alarmzones");
    QCOMPARE(tdb->scalar(zone40.arg(40)).toString(), QStringLiteral("{101,102}"));
    QCOMPARE(tdb->scalar(zone40.arg(41)).toString(), QStringLiteral("{101}"));
    QVERIFY(!action(QStringLiteral("alarmZonesSave"))->isEnabled());
}

// Operator 5 stores zone Z1 after operator 3 loaded the tree; 3 reads the zones again and saves
// Z1: what he sends as loaded is that read's, so his choice, made on what 5 stored, is stored and
// not refused.
void TestAlarmsHost::zoneReloadThenSave_data()
{
    QTest::addColumn<QString>("how"); // how operator 3 reads the zones again
    QTest::newRow("as read, Reload") << "reload";
    QTest::newRow("chosen, Reload drops the choice") << "chosen";
    QTest::newRow("as read, the link made again") << "reconnect";
    QTest::newRow("chosen, refused, then Reload") << "refused";
}

void TestAlarmsHost::zoneReloadThenSave()
{
    QFETCH(QString, how);
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES (5, 'p', false)")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 5, 40, 205)")));
    connectAndLoad();
    const bool chosen = how == QLatin1String("chosen") || how == QLatin1String("refused");
    if (chosen)
        chooseSquares(QStringLiteral("Z1"), {QStringLiteral("sq101"), QStringLiteral("sq102")});
    QByteArray fix("Fix_alarmzones");
    QByteArray other = v11([](QDataStream& s) { s << true << qint32(3) << qint32(40) << QList<int>{102} << false << QList<int>{101}; });
    rig->k->AdminCommand(fix, other, 5, nullptr);
    const QString zone40 = QStringLiteral("SELECT \"Id_graphobjs\"::text FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = 40");
    QCOMPARE(tdb->scalar(zone40).toString(), QStringLiteral("{102}"));
    WarningsTaken warned;
    ClientPrompter::setActive(&warned);
    if (how == QLatin1String("refused")) {
        action(QStringLiteral("alarmZonesSave"))->trigger();
        serve("Fix_alarmzones");
        QCOMPARE(warned.texts.size(), 1);
        QCOMPARE(tdb->scalar(zone40).toString(), QStringLiteral("{102}"));
    }
    if (how == QLatin1String("reconnect")) {
        connectAndLoad();
    } else {
        action(QStringLiteral("alarmZonesReload"))->trigger();
        serve("Get_tree_alarmzones");
        serve("Get_tree_graphobj");
    }
    QStandardItem* z1 = findItem(zones(), QStringLiteral("Z1"));
    QVERIFY(z1);
    QCOMPARE(z1->data(36).value<QList<int>>(), QList<int>{102});
    QCOMPARE(z1->data(38).toInt(), 0);
    QVERIFY(!action(QStringLiteral("alarmZonesSave"))->isEnabled());
    chooseSquares(QStringLiteral("Z1"), {QStringLiteral("sq101"), QStringLiteral("sq102")});
    action(QStringLiteral("alarmZonesSave"))->trigger();
    // The ids sent as loaded are the read's: Z1 (0x28) replaced, {102} (0x66) as loaded.
    QCOMPARE(sent("Fix_alarmzones").toHex(),
             QByteArray("01" "00000003" "00000028" "00000002" "00000065" "00000066" "00" "00000001" "00000066"));
    serve("Fix_alarmzones");
    ClientPrompter::setActive(nullptr);
    QCOMPARE(tdb->scalar(zone40).toString(), QStringLiteral("{101,102}"));
    QCOMPARE(warned.texts.size(), how == QLatin1String("refused") ? 1 : 0);
    QVERIFY(!action(QStringLiteral("alarmZonesSave"))->isEnabled());
}

// The dialog opened for Z1; the operator moves to Z2 before OK: Z1 gets the choice. A reload
// while the dialog is open drops the choice.
void TestAlarmsHost::dialogKeepsItsZone()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    connectAndLoad();
    zoneView()->setCurrentIndex(findItem(zones(), QStringLiteral("Z1"))->index());
    action(QStringLiteral("alarmZonesSelect"))->trigger();
    zoneView()->setCurrentIndex(findItem(zones(), QStringLiteral("Z2"))->index());
    setAllChecks(dialogTree(), nullptr, {QStringLiteral("sq102")});
    dialog()->accept();
    QCOMPARE(findItem(zones(), QStringLiteral("Z1"))->data(36).value<QList<int>>(), QList<int>{102});
    QCOMPARE(findItem(zones(), QStringLiteral("Z2"))->data(36).value<QList<int>>(), QList<int>());

    action(QStringLiteral("alarmZonesSelect"))->trigger(); // for Z2
    QVERIFY(QMetaObject::invokeMethod(plugin(), "setupOnOff", Q_ARG(bool, true)));
    serve("Get_tree_alarmzones");
    setAllChecks(dialogTree(), nullptr, {QStringLiteral("sq101")});
    dialog()->accept();
    for (const char* z : {"Z1", "Z2"})
        QCOMPARE(findItem(zones(), QString::fromLatin1(z))->data(38).toInt(), 0);
    QVERIFY(!action(QStringLiteral("alarmZonesSave"))->isEnabled());
}

// Checking Z1 draws square 101 into the operative region; a double click centres the map on it;
// rebuilding the dialog's tree (the objects go) leaves no primitive of the old objects on the map
// and draws the new ones.
void TestAlarmsHost::zonesDrawnAndTakenOffBeforeReload()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    connectAndLoad();
    MapQt::MapObject* target = regionObject1();
    QVERIFY(target);
    QCOMPARE(target->primitives.size(), 0);
    QStandardItem* z1 = findItem(zones(), QStringLiteral("Z1"));
    z1->setCheckState(Qt::Checked);
    const int drawn = target->primitives.size();
    QVERIFY(drawn > 0);
    const QList<MapQt::MapPrimitive*> before = target->primitives;
    emit zoneView()->doubleClicked(z1->index());
    MapInterface* map = fixture->host->GetMapInterface();
    int x = 0, y = 0;
    map->GetMapCoordinate(x, y, 0, map->GetActiveMap(0));
    // The box of square 101 is 0..1000 both ways: centre (500, 500), within the map's pixel.
    QVERIFY2(qAbs(x - 500) <= 2 && qAbs(y - 500) <= 2, qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));

    QVERIFY(QMetaObject::invokeMethod(plugin(), "setupOnOff", Q_ARG(bool, true)));
    serve("Get_tree_graphobj");
    for (MapQt::MapPrimitive* p : before)
        QVERIFY(!target->primitives.contains(p) || drawn == 0);
    QCOMPARE(target->primitives.size(), drawn); // Z1 is still checked: the new square is drawn
    map->FastRepaintMap(0);
    z1->setCheckState(Qt::Unchecked);
    QCOMPARE(target->primitives.size(), 0);
}

void TestAlarmsHost::liveRowsShownWhole_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("comment"); // chosen for the live row; empty: none
    QTest::newRow("time of a live alarm") << 0 << QString();
    QTest::newRow("object name of a live alarm") << 1 << QString();
    QTest::newRow("comment typed on a live alarm") << 3 << QStringLiteral("The crew of the north depot is on its way");
}

// A live alarm appended to a loaded journal, and a comment given to it, are shown whole at once:
// every column is as wide as its widest cell asks.
void TestAlarmsHost::liveRowsShownWhole()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(int, column);
    QFETCH(QString, comment);
    QVERIFY(seed());
    connectAndLoad();
    QCOMPARE(journal()->rowCount(), 0);
    fixture->host->resize(1280, 800);
    fixture->host->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture->host.get()));
    const QByteArray live = v11([](QDataStream& s) {
        s << qint32(60) << quint32(1773133300) << qint32(8) << qint32(1) << QStringLiteral("Alarm – attack. ") << quint32(500)
          << quint32(600) << QByteArray("Ambulance 22 of the north depot");
    });
    deliver("Check_pos_in_alarmzones", live);
    QCOMPARE(journal()->rowCount(), 1);
    if (!comment.isEmpty()) {
        commitStatus(0, 2, QStringLiteral("Received"));
        commitStatus(0, 3, comment);
        QCOMPARE(journal()->item(0, 3)->text(), comment);
    }
    QTableView* v = journalView();
    const QModelIndex cell = journal()->index(0, column);
    QStyleOptionViewItem option;
    option.initFrom(v->viewport());
    option.font = v->font();
    option.features |= QStyleOptionViewItem::HasDisplay;
    const int needed = v->itemDelegate(cell)->sizeHint(option, cell).width();
    QTRY_VERIFY2_WITH_TIMEOUT(v->horizontalHeader()->sectionSize(column) >= needed,
                              qPrintable(QStringLiteral("column %1: %2 px for a cell of %3 px")
                                             .arg(column).arg(v->horizontalHeader()->sectionSize(column)).arg(needed)),
                              TestTime::deadline(5000));
}

void TestAlarmsHost::zonesWithoutAlarmsNamed_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("rights"); // extra "Person_Setup" rows
    QTest::addColumn<QString>("named");  // the zones the note names; empty: no note
    QTest::newRow("operator, watcher of both") << kOperator << QString() << QString();
    QTest::newRow("administrator, watcher of none") << kAdminUser << QString() << "Z1, Z2";
    QTest::newRow("administrator, watcher of Z1") << kAdminUser << "(2, 1, 40, 201)" << "Z2";
    QTest::newRow("administrator, watcher of both") << kAdminUser << "(2, 1, 40, 201), (2, 1, 41, 205)" << QString();
}

// An administrator sees every zone, yet its alarms reach only its watchers: the zone view names
// the zones whose alarms do not come to him.
void TestAlarmsHost::zonesWithoutAlarmsNamed()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(int, user);
    QFETCH(QString, rights);
    QFETCH(QString, named);
    QVERIFY(seed());
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES (1, 'a', true)")));
    if (!rights.isEmpty())
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES ") + rights));
    QByteArray link("link");
    emit fixture->host->GetKernelNotifyer()->OnConnectToServerSignal(link);
    serve("Get_tree_alarmzones", QByteArray(), user);
    QVERIFY(findItem(zones(), QStringLiteral("Z1")));
    QVERIFY(findItem(zones(), QStringLiteral("Z2")));
    auto* note = fixture->host->findChild<QLabel*>(QStringLiteral("alarmZonesNoAlarms"));
    QVERIFY(note);
    QCOMPARE(note->isVisibleTo(note->parentWidget()), !named.isEmpty());
    if (!named.isEmpty()) {
        QVERIFY2(note->text().startsWith(QLatin1String("You receive no alarms of these zones")), qPrintable(note->text()));
        QVERIFY2(note->text().endsWith(QStringLiteral(": ") + named + QLatin1Char('.')), qPrintable(note->text()));
    }
}

int main(int argc, char* argv[])
{
    qputenv("TZ", "Europe/Moscow");
    tzset();
    QApplication app(argc, argv);
    TestAlarmsHost t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_alarms_host.moc"
