// Vehicles on the map and map centring: visibility by group and by work state, automatic hiding
// and showing, dynamic traces, clicks on vehicles, following an object and keeping a group in view.

#include <QAction>
#include <QHeaderView>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QTreeView>
#include <QToolBar>
#include <QtTest>

#include "plugins/Monitoring/tests/monitoringrig.h"

using namespace rig;

// clickOnVehicle sends lists of this type through a test data table. The table keeps its cells as
// meta-type values, so the element type has to be declared before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(MapPrimitiveRib)

class tst_MonitoringMap : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the prompter is in place before any Rig is built.
    void initTestCase() { ClientPrompter::setActive(&prompter); }

    // Qt Test does not run a slot ending in _data as a test of its own. It calls it first to fill
    // the table, then runs the slot of the same name without the suffix once per row, so the two
    // names must stay in step.
    void groupVisibility_data();
    void groupVisibility();
    void sharedMarkerHiddenThroughOtherGroup();
    void automaticHidingAndShowing();
    void allObjectsWaitForRepaint();
    void dynamicTrace();
    void traceWithoutMap();
    void tickShowsNewestRecordOnce();
    void sortedTableFollowsCoalescedRecords();
    void sortedTableAfterManyChangedRows_data();
    void sortedTableAfterManyChangedRows();
    void timeShownInLocalZone_data();
    void timeShownInLocalZone();
    void clickOnVehicle_data();
    void clickOnVehicle();
    void followObject();
    void followMovesToActiveWindow();
    void recordTimeZeroIsNotFollowed();
    void groupCentring_data();
    void groupCentring();
    void groupCentringToggles();
    void fewerWindowsEndCentring();
    void rebuildDropsMapPointers();
    void markerStateFromSensor254();
    void captionReadableInEveryState_data();
    void captionReadableInEveryState();
    void expandCollapseShowsTreeState();

private:
    // ClientPrompter is given the address of this member, so it belongs to the test object, which
    // outlives the Rig local to each test.
    Prompter prompter;
};

namespace {

// Builds a record stamped age seconds before now, so 3600 gives one an hour old. The position
// travels in sens_1 (x) and sens_2 (y); tests that check centring or trace points pass small
// numbers, which are easy to recognise in the results.
MobData rec(QList<Sensor> sensors, int age = 0, int x = 300000000, int y = 550000000)
{
    MobData r;
    r.sens_1 = x;
    r.sens_2 = y;
    r.time_unix = int(QDateTime::currentSecsSinceEpoch()) - age;
    r.sensors = sensors;
    return r;
}

// Puts a record in alarm. The age of the record decides whether the alarm still counts: in
// groupVisibility one of an hour ago keeps the vehicle visible and one of 20 days ago does not.
const Sensor alarm(255, 15, 1.0f, 1);

// Objects Car1..CarN at the top level of the table, kept sorted by time, newest first.
QTreeView* tableByTime(Rig& r, int count)
{
    {
        QDir().mkpath(r.dir.path() + "/Settings");
        // The inner block matters: QSettings writes its values to the file at the latest when it
        // is destroyed, so it must go out of scope before LoadSettings runs.
        QSettings s(r.dir.path() + "/Settings/Monitoring.ini", QSettings::IniFormat);
        s.setValue("Base/MainModelIsTable", true);
        s.setValue("Base/TableIsDynamicSorted", true);
    }
    r.mon->LoadSettings();
    for (int id = 1; id <= count; ++id)
        r.object(id, nullptr);
    QByteArray connection = "host";
    r.mon->ConnectToServer(connection);
    QTreeView* view = r.mon->tree();
    // Column 2 is the time cell; descending order puts the newest record in the first row.
    view->sortByColumn(2, Qt::DescendingOrder);
    return view;
}

// The names in the order the view shows them.
QStringList shownOrder(const QTreeView* view)
{
    // Reads through the view's own model, so the rows come in the order in which that model
    // presents them. Top level rows alone are taken, which is enough for tableByTime, where the
    // objects have no group.
    QStringList names;
    for (int i = 0; i < view->model()->rowCount(); ++i)
        names << view->model()->index(i, 0).data().toString();
    return names;
}

// A record of the object at time, left for the next tick to show.
void sendAt(Rig& r, int id, int time)
{
    MobData m;
    // The position is the same in each record, so records sent this way differ by object and time
    // alone.
    m.sens_1 = 300000000;
    m.sens_2 = 550000000;
    m.time_unix = time;
    r.record(id, m, false);
}

} // namespace

void tst_MonitoringMap::groupVisibility_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("visible"); // objects 1..5: no sensor 49, mode 4, mode 5, mode 5 in recent alarm, old alarm
    // Character i of the string stands for object i, so "00010" leaves only object 4, whose alarm
    // is recent.
    QTest::newRow("view off keeps recent alarms") << "Group view off" << "00010";
    QTest::newRow("view on shows all") << "Group view on" << "11111";
    // Mode 5 counts as not working, while mode 4 and a missing sensor 49 count as working, which
    // gives 1 and 2. Object 4 is in mode 5 too but is shown for its alarm of an hour ago; object 5
    // stays hidden because its alarm is 20 days old.
    QTest::newRow("work on: working or in recent alarm") << "Group work on" << "11010";
}

void tst_MonitoringMap::groupVisibility()
{
    QFETCH(QString, action);
    QFETCH(QString, visible);
    Rig r;
    QStandardItem* g = r.group("Fleet");
    for (int id = 1; id <= 5; ++id)
        r.object(id, g);
    r.record(1, rec({}));
    r.record(2, rec({Sensor(255, 49, 4.0f)}));
    r.record(3, rec({Sensor(255, 49, 5.0f)}));
    r.record(4, rec({Sensor(255, 49, 5.0f), alarm}, 3600));
    r.record(5, rec({Sensor(255, 49, 5.0f), alarm}, 20 * 86400));
    // The markers start visible before "Group view off" and hidden before the other two actions. A
    // 0 in the first row and a 1 in the others can therefore come only from the action itself.
    for (int id = 1; id <= 5; ++id)
        r.markerOf[id]->visible = (action == "Group view off" ? true : false);
    r.select(g);
    // Calls made while the records came in must not count as the repaint checked at the end.
    r.mapPlugin.calls.clear();
    QAction* a = nullptr;
    // The action is found by its label, so the names in the data table must match the menu texts
    // exactly.
    for (QAction* x : r.mon->groupActions()->actions())
        if (x->text() == action)
            a = x;
    QVERIFY(a);
    a->trigger();
    QString got;
    for (int id = 1; id <= 5; ++id)
        got += r.markerOf[id]->visible ? '1' : '0';
    QCOMPARE(got, visible);
    // Group actions repaint at once.
    QVERIFY(r.mapPlugin.calls.contains("repaint 0"));
}

// One object may have a row in several groups, but its id has one marker. Switching the view off
// for group A hides that marker although the object is also listed in B.
void tst_MonitoringMap::sharedMarkerHiddenThroughOtherGroup()
{
    Rig r;
    QStandardItem* a = r.group("A");
    QStandardItem* b = r.group("B");
    r.object(1, a);
    r.object(1, b);
    r.record(1, rec({}));
    r.markerOf[1]->visible = true;
    r.select(a);
    r.mon->GroupShowOff();
    QVERIFY(!r.markerOf[1]->visible);
}

// The automatic part acts on a change of work state, not on the state itself: 1 to 5 hides the
// marker, 5 to 5 leaves it as the operator set it, and 5 to 2 shows it.
void tst_MonitoringMap::automaticHidingAndShowing()
{
    Rig r;
    QStandardItem* g = r.group("Fleet");
    r.object(7, g);
    r.record(7, rec({Sensor(255, 49, 1.0f)}));
    // The answer holds one entry: a count of 1, the object id 7, then its two setup numbers. With
    // it in place, the changes of sensor 49 below hide and show the marker with no action from the
    // operator.
    r.answer("Get_personalsetup4objects", v11([](QDataStream& s) { s << qint32(1) << qint32(7) << QList<int>{211, 212}; }));
    r.select(g);
    r.mon->GroupShowOn();
    QVERIFY(r.markerOf[7]->visible);
    r.record(7, rec({Sensor(255, 49, 5.0f)})); // stops working: hidden
    QVERIFY(!r.markerOf[7]->visible);
    r.mon->GroupShowOn();
    QVERIFY(r.markerOf[7]->visible);
    r.record(7, rec({Sensor(255, 49, 5.0f)})); // unchanged: the operator's choice holds
    QVERIFY(r.markerOf[7]->visible);
    // Hidden by hand first, so that being visible afterwards proves the change from 5 to 2 showed
    // it.
    r.markerOf[7]->visible = false;
    r.record(7, rec({Sensor(255, 49, 2.0f)})); // starts working: shown
    QVERIFY(r.markerOf[7]->visible);
}

// Unlike the group actions, hiding all objects only changes the visible flags and asks for no
// repaint of window 0.
void tst_MonitoringMap::allObjectsWaitForRepaint()
{
    Rig r;
    QStandardItem* g = r.group("Fleet");
    r.object(1, g);
    r.object(2, g);
    r.record(1, rec({}));
    r.record(2, rec({}));
    r.mapPlugin.calls.clear();
    r.mon->HideAllObjects();
    QVERIFY(!r.markerOf[1]->visible && !r.markerOf[2]->visible);
    QVERIFY(!r.mapPlugin.calls.contains("repaint 0"));
    r.mon->ShowAllObjects();
    QVERIFY(r.markerOf[1]->visible && r.markerOf[2]->visible);
}

void tst_MonitoringMap::dynamicTrace()
{
    Rig r;
    QStandardItem* g = r.group("Fleet");
    QStandardItem* row = r.object(3, g);
    // The position known before the trace is switched on becomes its first point, (10, 20).
    r.record(3, rec({}, 0, 10, 20));
    r.select(row);
    QAction* trace = nullptr;
    for (QAction* a : r.mon->objectActions()->actions())
        if (a->text() == "Dynamic trace")
            trace = a;
    QVERIFY(trace);
    // The same action switches the trace on and off, so each trigger below reverses the one
    // before.
    trace->trigger(); // on
    QVERIFY(r.mapPlugin.model.region(MapQt::RegionMonitoringTrace));
    QVERIFY(r.mon->dynamicTraces().contains(3));
    for (int i = 1; i <= 40; ++i)
        r.record(3, rec({}, 0, 10 + i, 20)); // also an unchanged position adds a point
    MapQt::MapTrace* t = r.mon->dynamicTraces().value(3);
    // One starting point and 40 records make 41 points; the last record has i = 40, hence x = 10 +
    // 40 = 50.
    QCOMPARE(t->count, 41);
    QCOMPARE(t->points[0], QPoint(10, 20));
    QCOMPARE(t->points[40], QPoint(50, 20));
    QCOMPARE(t->pen->color(), QColor(Qt::gray));
    QCOMPARE(t->pen->widthF(), 2.0);
    trace->trigger(); // off
    QVERIFY(r.mon->dynamicTraces().isEmpty());
    // Switching off removes the drawn line from its layer, while the region, layer and layer
    // object stay for the next trace.
    QVERIFY(r.mapPlugin.model.region(MapQt::RegionMonitoringTrace)->layers.first()->objects.first()->primitives.isEmpty());
    trace->trigger(); // on again: one point
    // The 41 earlier points are not brought back: a new trace starts from the current position
    // alone.
    QCOMPARE(r.mon->dynamicTraces().value(3)->count, 1);
}

// Many records of one object within a tick: the row is changed once, with the newest record;
// another object's record in between is shown too, and the trace takes every point.
void tst_MonitoringMap::tickShowsNewestRecordOnce()
{
    Rig r;
    QStandardItem* g = r.group("Fleet");
    QStandardItem* row = r.object(3, g);
    QStandardItem* other = r.object(4, g);
    QStandardItem* gone = r.object(5, g);
    r.record(3, rec({}, 0, 10, 20));
    r.select(row);
    for (QAction* a : r.mon->objectActions()->actions())
        if (a->text() == "Dynamic trace")
            a->trigger();
    QVERIFY(r.mon->dynamicTraces().contains(3));
    // With a minute between ticks the timer does not fire during the test, so showPending plays
    // the part of the tick at a known moment.
    r.mon->setRowTickInterval(60000); // the test says when the tick is

    // Changes of a time cell (column 2) per row.
    QMap<int, int> timeChanges;
    QObject::connect(&r.kernel.model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         // One signal may report a block of cells, so a change counts when column
                         // 2 lies anywhere between its first and last column.
                         if (from.column() > 2 || to.column() < 2)
                             return;
                         // The block may span several rows too, and each is counted for itself.
                         // The name is read from column 0; key 0 gathers any row that is neither
                         // Car3 nor Car4.
                         for (int i = from.row(); i <= to.row(); ++i)
                             if (QStandardItem* first = r.kernel.model.itemFromIndex(from.sibling(i, 0)))
                                 ++timeChanges[first->text() == "Car3" ? 3 : first->text() == "Car4" ? 4 : 0];
                     });
    // The first record of Car3 was stamped with the present, so these times lie about ten minutes
    // before it. The row must still end on t0 + 50: the record that arrived last is shown, even if
    // its time is smaller than the one in the cell.
    const int t0 = int(QDateTime::currentSecsSinceEpoch()) - 600;
    for (int i = 1; i <= 50; ++i) {
        MobData m = rec({}, 0, 10 + i, 20);
        m.time_unix = t0 + i;
        m.sens_3 = i; // the last one runs at 50 km/h
        r.record(3, m, false);
        // Halfway through the stream two other objects get a record, so waiting records of several
        // objects must be kept apart.
        if (i == 25) {
            MobData o = rec({}, 0, 500, 600);
            o.time_unix = t0 + 1000;
            r.record(4, o, false);
            r.record(5, o, false);
        }
    }
    // A row removed while waiting is not shown.
    g->removeRow(gone->row());
    QVERIFY(r.mon->hasPending());
    // Until the tick, no record may touch the time cell, however many have arrived.
    QCOMPARE(timeChanges.value(3), 0);
    r.mon->showPending();
    QVERIFY(!r.mon->hasPending());
    QCOMPARE(timeChanges.value(3), 1);
    QCOMPARE(timeChanges.value(4), 1);
    // The user role holds the time as ten digits with leading zeros. Comparing such texts gives
    // the order of the times: 0999999999 comes before 1000000000.
    QCOMPARE(g->child(row->row(), 2)->data(Qt::UserRole).toString(), QString::asprintf("%10.10d", t0 + 50));
    QCOMPARE(g->child(row->row(), 3)->text(), QStringLiteral("50"));
    QCOMPARE(g->child(other->row(), 2)->data(Qt::UserRole).toString(), QString::asprintf("%10.10d", t0 + 1000));
    // Every record drew its point.
    MapQt::MapTrace* t = r.mon->dynamicTraces().value(3);
    // The trace does not wait for the tick: one starting point and 50 records make 51. Point 25
    // comes from the record with i = 25, so x = 10 + 25 = 35, and point 50 has x = 60.
    QCOMPARE(t->count, 51);
    QCOMPARE(t->points[25], QPoint(35, 20));
    QCOMPARE(t->points[50], QPoint(60, 20));
}

// The table kept sorted by time while records come: rows shown a tick at a time still end in the
// order of their newest records.
void tst_MonitoringMap::sortedTableFollowsCoalescedRecords()
{
    Rig r;
    QTreeView* view = tableByTime(r, 5);
    const int t0 = int(QDateTime::currentSecsSinceEpoch()) - 1000;
    // Newest last: Car2, Car5, Car1, Car4, Car3; Car1 gets several, its last one the newest of all.
    const QList<QPair<int, int>> stream{{3, 1}, {1, 2}, {4, 3}, {1, 4}, {5, 5}, {2, 6}, {1, 9}, {2, 7}, {5, 8}};
    // Inside this loop rec is a pair of object id and time offset and hides the helper function of
    // the same name.
    for (const auto& rec : stream)
        sendAt(r, rec.first, t0 + rec.second);
    QVERIFY(r.mon->hasPending());
    r.mon->showPending();
    // The last offset of each object decides: Car1 9, Car5 8, Car2 7, Car4 3, Car3 1. The order is
    // waited for, since the sort need not be finished when showPending returns.
    QTRY_COMPARE_WITH_TIMEOUT(shownOrder(view).join(','), QStringLiteral("Car1,Car5,Car2,Car4,Car3"), 10000);
}

void tst_MonitoringMap::sortedTableAfterManyChangedRows_data()
{
    // Every step-th object changes, starting with Car1. Of 600 rows, step 1 changes all, step 3
    // changes 200, and step 97 changes seven: 1, 98, 195, 292, 389, 486 and 583.
    QTest::addColumn<int>("step");
    QTest::newRow("every row") << 1;
    QTest::newRow("every third row") << 3;
    QTest::newRow("a few rows far apart") << 97;
}

// Many rows change in one tick, more than one turn of the row tick shows: the table sorted by
// time, newest first, comes out in the order of the newest records, and the views hear of the
// changed rows alone.
void tst_MonitoringMap::sortedTableAfterManyChangedRows()
{
    QFETCH(int, step);
    constexpr int Count = 600;
    Rig r;
    QTreeView* view = tableByTime(r, Count);
    auto order = [view] { return shownOrder(view); };
    auto send = [&r](int id, int time) { sendAt(r, id, time); };
    // At first Car1 is the oldest, CarN the newest.
    const int t0 = int(QDateTime::currentSecsSinceEpoch()) - 100000;
    for (int id = 1; id <= Count; ++id)
        send(id, t0 + id);
    r.mon->showPending();
    QStringList expected;
    for (int id = Count; id >= 1; --id)
        expected << QStringLiteral("Car%1").arg(id);
    // The first filling must have settled before the counter below is connected, or its changes
    // would be counted as well.
    QTRY_COMPARE_WITH_TIMEOUT(order(), expected, 10000);

    // Counted by name and not by row number, because sorting moves the rows.
    QMap<QString, int> heard;
    QObject::connect(&r.kernel.model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         if (from.column() > 2 || to.column() < 2)
                             return;
                         for (int i = from.row(); i <= to.row(); ++i)
                             ++heard[from.sibling(i, 0).data().toString()];
                     });
    // Then Car1, Car1+step, ... get newer records, the lower the id the newer, and each an older
    // one first that the tick passes over.
    QStringList changed;
    for (int id = 1; id <= Count; id += step) {
        // t0 + 1000 is already newer than any first time (at most t0 + 600), but the next record
        // replaces it before it is shown. Car1 ends at t0 + 49999 and Car4 at t0 + 49996, so among
        // the changed rows the lower id comes first.
        send(id, t0 + 1000);
        send(id, t0 + 50000 - id);
        changed << QStringLiteral("Car%1").arg(id);
    }
    // showPending is not called here: the wait runs the event loop, and the row tick works through
    // the waiting rows by itself, in as many turns as it needs.
    QTRY_VERIFY_WITH_TIMEOUT(!r.mon->hasPending(), 10000);
    // Newest first: the changed rows by id, then the others from CarN down.
    expected = changed;
    // These rows kept their first times. With step 3, Car600 and Car599 are added and Car598 is
    // skipped, as 597 is divisible by 3; with step 1 nothing is added.
    for (int id = Count; id >= 1; --id)
        if ((id - 1) % step != 0)
            expected << QStringLiteral("Car%1").arg(id);
    QTRY_COMPARE_WITH_TIMEOUT(order(), expected, 10000);
    QStringList heardRows = heard.keys();
    // The keys of the map come in text order, Car1, Car10, Car100, so the list of changed names
    // must be sorted the same way. The expected order was copied from it earlier and is not
    // affected.
    std::sort(changed.begin(), changed.end());
    QCOMPARE(heardRows, changed);
    // One change per row: neither the record passed over nor the sorting may report the time cell
    // again.
    for (int n : heard)
        QCOMPARE(n, 1);
}

void tst_MonitoringMap::timeShownInLocalZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("shown");
    // One second and not zero, because a record with time 0 is treated differently, as
    // recordTimeZeroIsNotFollowed shows.
    QTest::newRow("epoch") << QByteArray("UTC") << qint64(1) << "00:00:01 01.01.70";
    QTest::newRow("leap day") << QByteArray("Europe/Berlin") << qint64(1709208000) << "13:00:00 29.02.24";
    QTest::newRow("year 2000") << QByteArray("Europe/Berlin") << qint64(946684800) << "01:00:00 01.01.00";
    // This row and the next are one second apart, on both sides of the change to summer time at
    // 01:00 UTC: the local clock goes from 01:59:59 straight to 03:00:00.
    QTest::newRow("before summer time") << QByteArray("Europe/Berlin") << qint64(1711846799) << "01:59:59 31.03.24";
    QTest::newRow("summer time") << QByteArray("Europe/Berlin") << qint64(1711846800) << "03:00:00 31.03.24";
    // 1700000000 is 22:13:20 UTC on 14 November; five and a half hours more also move the date to
    // the 15th. The New York row takes five hours off the same instant and stays on the 14th.
    QTest::newRow("half hour zone") << QByteArray("Asia/Kolkata") << qint64(1700000000) << "03:43:20 15.11.23";
    QTest::newRow("last second of 32 bits") << QByteArray("UTC") << qint64(2147483647) << "03:14:07 19.01.38";
    QTest::newRow("west of UTC") << QByteArray("America/New_York") << qint64(1700000000) << "17:13:20 14.11.23";
}

void tst_MonitoringMap::timeShownInLocalZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, time);
    QFETCH(QString, shown);
    const QByteArray was = qgetenv("TZ");
    // Set before the Rig is built, so that everything in it works in the tested zone from the
    // start.
    qputenv("TZ", zone);
    Rig r;
    QStandardItem* g = r.group("Fleet");
    QStandardItem* row = r.object(3, g);
    MobData m = rec({});
    m.time_unix = qint32(quint32(time));
    r.record(3, m);
    // The text is kept and TZ put back before the comparison, because a failing QCOMPARE returns
    // at once and would leave the tested zone to the following tests.
    const QString text = g->child(row->row(), 2)->text();
    // A null array means that TZ was not set at all, which differs from being set to an empty
    // text, so it is removed again instead of being written back.
    if (was.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", was);
    QCOMPARE(text, shown);
}

// Switching the trace on when there is no map to draw it on must leave no entry behind.
void tst_MonitoringMap::traceWithoutMap()
{
    Rig r(false);
    QStandardItem* row = r.object(3, nullptr, false);
    r.record(3, rec({}));
    r.select(row);
    for (QAction* a : r.mon->objectActions()->actions())
        if (a->text() == "Dynamic trace")
            a->trigger();
    QVERIFY(r.mon->dynamicTraces().isEmpty());
}

void tst_MonitoringMap::clickOnVehicle_data()
{
    QTest::addColumn<QList<MapPrimitiveRib>>("hits");
    QTest::addColumn<int>("selected"); // object id, 0 for none
    // The third number is the index within the layer, counted from zero: 1 is the second vehicle
    // added, Car2, and the 9 in outOfRange lies beyond the two that exist.
    MapPrimitiveRib car2{201, 0, 1, 0, 0, 0, 0, 0};
    MapPrimitiveRib trace{108, 0, 0, 0, 1, 2, 3, 4};
    MapPrimitiveRib outOfRange{201, 0, 9, 0, 0, 0, 0, 0};
    QTest::newRow("vehicle") << QList<MapPrimitiveRib>{car2} << 2;
    // The last hit decides. A vehicle earlier in the list is not selected when a trace comes after
    // it.
    QTest::newRow("last hit a trace") << QList<MapPrimitiveRib>{car2, trace} << 0;
    QTest::newRow("index beyond the layer") << QList<MapPrimitiveRib>{outOfRange} << 0;
    QTest::newRow("no hit") << QList<MapPrimitiveRib>{} << 0;
}

void tst_MonitoringMap::clickOnVehicle()
{
    QFETCH(QList<MapPrimitiveRib>, hits);
    QFETCH(int, selected);
    Rig r;
    QStandardItem* g = r.group("Fleet");
    r.object(1, g);
    r.object(2, g);
    r.record(1, rec({}));
    r.record(2, rec({}));
    r.mapPlugin.notifyer.OnDynamicObjectsClicked(&hits);
    const QModelIndex cur = r.mon->tree()->currentIndex();
    // An invalid current index is turned into an empty string, which is what the rows with
    // selected 0 expect.
    QCOMPARE(cur.isValid() ? cur.data().toString() : QString(), selected ? QStringLiteral("Car%1").arg(selected) : QString());
}

void tst_MonitoringMap::followObject()
{
    Rig r;
    QStandardItem* g = r.group("Fleet");
    QStandardItem* a = r.object(1, g);
    QStandardItem* b = r.object(2, g);
    // A second row of the same object in another group, to see that the mark reaches both rows.
    QStandardItem* a2 = r.object(1, r.group("Other"));
    r.record(1, rec({}, 0, 100, 200));
    r.record(2, rec({}, 0, 300, 400));
    r.mon->doubleClicked(a);
    // followed() maps a window number to the marker followed there; the map is in window 0 here.
    QCOMPARE(r.mon->followed().value(0), r.markerOf[1]);
    // The icon is wider while the object is followed: asked for at most 64 by 32, it yields 64
    // when followed and 32 otherwise.
    QCOMPARE(a->icon().actualSize(QSize(64, 32)).width(), 64);
    QCOMPARE(a2->icon().actualSize(QSize(64, 32)).width(), 64); // every row of the object
    QVERIFY(r.mapPlugin.calls.contains("centre 100 200 0 0"));
    // Drawn on top of the other vehicles.
    QVERIFY(r.kernel.connection.layer->objects.last()->primitives.contains(r.markerOf[1]));
    r.mapPlugin.calls.clear();
    // A new record of the followed object is enough to move the map along with it.
    r.record(1, rec({}, 0, 110, 210));
    QVERIFY(r.mapPlugin.calls.contains("centre 110 210 0 0"));

    // A window follows one object at a time, so following Car2 ends the following of Car1 and its
    // icon shrinks again.
    r.mon->doubleClicked(b);
    QCOMPARE(r.mon->followed().value(0), r.markerOf[2]);
    QCOMPARE(a->icon().actualSize(QSize(64, 32)).width(), 32);
    QCOMPARE(b->icon().actualSize(QSize(64, 32)).width(), 64);

    // The operator moves the map: the following and its marks end.
    r.mapPlugin.notifyer.OnMapMoved();
    QVERIFY(r.mon->followed().isEmpty());
    QCOMPARE(b->icon().actualSize(QSize(64, 32)).width(), 32);
}

// A second double click on the same object, with another window active, moves the following
// instead of adding to it: key 0 disappears and key 1 takes its place, and the row stays marked.
void tst_MonitoringMap::followMovesToActiveWindow()
{
    Rig r;
    QStandardItem* a = r.object(1, r.group("Fleet"));
    r.record(1, rec({}));
    r.mon->doubleClicked(a);
    r.mapPlugin.active = 1;
    r.mon->doubleClicked(a);
    QCOMPARE(r.mon->followed().keys(), QList<int>{1});
    QCOMPARE(a->icon().actualSize(QSize(64, 32)).width(), 64);
}

void tst_MonitoringMap::recordTimeZeroIsNotFollowed()
{
    Rig r;
    QStandardItem* a = r.object(1, r.group("Fleet"));
    MobData never = rec({});
    never.time_unix = 0;
    r.record(1, never);
    // Hidden beforehand, so the check below tells whether the refused double click has touched the
    // marker.
    r.markerOf[1]->visible = false;
    r.mon->doubleClicked(a);
    QVERIFY(r.mon->followed().isEmpty());
    QVERIFY(!r.markerOf[1]->visible);
    QCOMPARE(a->icon().actualSize(QSize(64, 32)).width(), 32);
}

void tst_MonitoringMap::groupCentring_data()
{
    QTest::addColumn<int>("vehicles");
    QTest::addColumn<int>("computed"); // the find service's scale
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("scale");
    // The scale of the find service is not used as it is: 1 is raised to the minimum of 200, and
    // in the next row 4000 becomes 5000.
    QTest::newRow("one vehicle: the minimum") << 1 << 1 << 800 << "scale 200 0 0";
    QTest::newRow("two vehicles") << 2 << 4000 << 800 << "scale 5000 0 0";
    QTest::newRow("window gone: no scale") << 2 << 4000 << 0 << "";
}

void tst_MonitoringMap::groupCentring()
{
    QFETCH(int, vehicles);
    QFETCH(int, computed);
    QFETCH(int, width);
    QFETCH(QString, scale);
    Rig r;
    r.findPlugin.scale = computed;
    // With width 0 the window gets no geometry. The scale call is then left out, but the window is
    // still centred and repainted.
    if (width > 0)
        r.mapPlugin.geometry.insert(0, QRect(0, 0, width, 600));
    QStandardItem* outer = r.group("Outer");
    QStandardItem* inner = r.group("Inner", outer);
    r.object(1, outer);
    r.record(1, rec({}, 0, 100, 200));
    if (vehicles > 1) {
        r.object(2, inner); // a nested group counts
        r.record(2, rec({}, 0, 301, 400));
    }
    r.object(3, outer);
    r.record(3, rec({}, 0, 9999, 9999));
    r.markerOf[3]->visible = false; // hidden vehicles neither move nor widen the view
    r.select(outer);
    r.mapPlugin.calls.clear();
    r.mon->GroupCenter();
    QVERIFY(r.mon->centredGroups().contains(0));
    // The hidden Car3 is left out of the question to the find service, while Car2 in the nested
    // group is included.
    QCOMPARE(r.findPlugin.asked.last().size(), vehicles);
    // The centre is the middle of the positions in whole numbers: (100 + 301) / 2 gives 200 and
    // (200 + 400) / 2 gives 300. Car3 at 9999 would shift it far away if it counted.
    const QString centre = vehicles == 1 ? "centre 100 200 0 0" : "centre 200 300 0 0";
    QStringList expected;
    if (!scale.isEmpty())
        expected << scale;
    expected << centre << "repaint 0";
    // The whole list is compared, so the order is fixed too: scale first, then centre, then one
    // repaint.
    QCOMPARE(r.mapPlugin.calls, expected);
    // A record of a group member re-centres the window.
    r.mapPlugin.calls.clear();
    r.record(1, rec({}, 0, 102, 200));
    // With Car1 now at x = 102, the middle is (102 + 301) / 2, which gives 201.
    QVERIFY(r.mapPlugin.calls.contains(vehicles == 1 ? "centre 102 200 0 0" : "centre 201 300 0 0"));
}

void tst_MonitoringMap::groupCentringToggles()
{
    Rig r;
    r.mapPlugin.geometry.insert(1, QRect(0, 0, 500, 500));
    QStandardItem* g = r.group("Fleet");
    r.object(1, g);
    r.record(1, rec({}));
    r.mapPlugin.active = 1;
    r.select(g);
    r.mon->GroupCenter();
    QVERIFY(r.mon->centredGroups().contains(1));
    QVERIFY(!g->icon().isNull());
    // Another window is active for the second call, which shows that the group is what ends the
    // centring, not the active window.
    r.mapPlugin.active = 0;
    r.mon->GroupCenter(); // the same group again: centring ends there, nothing new starts
    QVERIFY(r.mon->centredGroups().isEmpty());
    QVERIFY(g->icon().isNull());
}

void tst_MonitoringMap::fewerWindowsEndCentring()
{
    Rig r;
    QStandardItem* g[3];
    // Each of the three windows is centred on a group of its own, with one vehicle at x = 100, 200
    // and 300.
    for (int w = 0; w < 3; ++w) {
        g[w] = r.group(QStringLiteral("G%1").arg(w));
        r.object(w + 1, g[w]);
        r.record(w + 1, rec({}, 0, 100 * (w + 1), 100));
        r.mapPlugin.active = w;
        r.select(g[w]);
        r.mon->GroupCenter();
    }
    QCOMPARE(r.mon->centredGroups().keys(), (QList<int>{0, 1, 2}));
    r.mapPlugin.calls.clear();
    // One window remains in view 0: windows 1 and 2 lose their centring and their groups the icon,
    // while window 0 keeps its group and is centred again at once.
    r.mapPlugin.notifyer.OnChangeCountMaps(0, 1);
    QCOMPARE(r.mon->centredGroups().keys(), QList<int>{0});
    QVERIFY(r.mapPlugin.calls.contains("centre 100 100 0 0"));
    QVERIFY(g[1]->icon().isNull() && g[2]->icon().isNull());
    r.mapPlugin.notifyer.OnChangeCountMaps(3, 0); // another view: nothing
    QCOMPARE(r.mon->centredGroups().keys(), QList<int>{0});
}

void tst_MonitoringMap::rebuildDropsMapPointers()
{
    Rig r;
    QStandardItem* g = r.group("Fleet");
    QStandardItem* a = r.object(1, g);
    r.record(1, rec({}));
    r.mon->doubleClicked(a);
    // Window 0 follows a marker and window 1 is centred on a group row, so a single removal has to
    // clear both kinds of stored pointer.
    r.mapPlugin.active = 1;
    r.select(g);
    r.mon->GroupCenter();
    QCOMPARE(r.mon->followed().size(), 1);
    QCOMPARE(r.mon->centredGroups().size(), 1);
    // The group row takes its child rows with it, so g and a must not be used after this line.
    r.kernel.model.removeRow(0); // rows go: their markers and group rows are forgotten
    QVERIFY(r.mon->followed().isEmpty());
    QVERIFY(r.mon->centredGroups().isEmpty());

    QStandardItem* b = r.object(2, r.group("Again"));
    r.record(2, rec({}));
    r.mon->doubleClicked(b);
    // clear() announces a reset of the model and not the removal of rows, so the pointers have to
    // be dropped on that signal as well.
    r.kernel.model.clear(); // a rebuild resets the model
    QVERIFY(r.mon->followed().isEmpty());
}

void tst_MonitoringMap::markerStateFromSensor254()
{
    Rig r;
    r.object(1, r.group("Fleet"));
    r.record(1, rec({Sensor(255, 254, 1.0f, -3)}));
    // The fourth value of the sensor, -3, arrives in value1 and also gives the marker its ring
    // colour.
    QCOMPARE(r.markerOf[1]->value1, -3);
    QVERIFY(r.markerOf[1]->ringPen);
    QCOMPARE(r.markerOf[1]->ringPen->color(), QColor("darkmagenta"));
}

void tst_MonitoringMap::captionReadableInEveryState_data()
{
    QTest::addColumn<QList<Sensor>>("sensors");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QColor>("brush");
    // The pen column is the caption colour expected for the state, and background the brush
    // expected after the record. The given brush stays when the pen is readable on it. These rows
    // place the limit between a contrast of 2.44, where black gives way to white, and 5.14, where
    // black is kept.
    QTest::addColumn<QColor>("pen");
    QTest::addColumn<QColor>("background");
    // Default state colours; contrast ratios (L1 + 0.05) / (L2 + 0.05) of relative luminances:
    // light gray #c0c0c0 (L 0.527) on black: 11.5; blue (L 0.0722) on black: 2.44, so white
    // (1.05 / 0.122 = 8.6); #00b4ff (L 0.398) on black 8.96; #0078ff (L 0.207) 5.14; red (L 0.2126)
    // 5.25; white on white 1, so black (21).
    const QColor black(Qt::black), white(Qt::white), gray(Qt::lightGray);
    QTest::newRow("standing: light gray, not transparent") << QList<Sensor>{} << 0 << black << gray << black;
    QTest::newRow("no navigation: light gray") << QList<Sensor>{Sensor(255, 13, 0.0f)} << 0 << black << gray << black;
    QTest::newRow("motion: blue on white") << QList<Sensor>{} << 30 << black << QColor("#0000ff") << white;
    QTest::newRow("fast motion on black") << QList<Sensor>{} << 70 << black << QColor("#00b4ff") << black;
    QTest::newRow("very fast motion on black") << QList<Sensor>{} << 100 << black << QColor("#0078ff") << black;
    QTest::newRow("alarm on black") << QList<Sensor>{alarm} << 0 << black << QColor(Qt::red) << black;
    QTest::newRow("inactive white on a white brush: black")
        << QList<Sensor>{Sensor(255, 54, 0.0f)} << 0 << white << white << black;
}

void tst_MonitoringMap::captionReadableInEveryState()
{
    QFETCH(QList<Sensor>, sensors);
    QFETCH(int, speed);
    QFETCH(QColor, brush);
    Rig r;
    r.object(1, r.group("Fleet"));
    // Replaced before the record is sent, because the record is what sets the pen and checks it
    // against the brush.
    r.markerOf[1]->brush = new QBrush(brush);
    MobData m = rec(sensors);
    m.sens_3 = speed;
    r.record(1, m);
    MapQt::MapCar* car = r.markerOf[1];
    QVERIFY(car->pen && car->brush);
    // QTEST fetches the expected value from the named column itself, which is why pen and
    // background have no QFETCH above.
    QTEST(car->pen->color(), "pen");
    QTEST(car->brush->color(), "background");
}

void tst_MonitoringMap::expandCollapseShowsTreeState()
{
    Rig r;
    r.object(1, r.group("Fleet"));
    QAction* toggle = nullptr;
    // The toolbar action is recognised by its tooltip, so a change of that text must be made here
    // too.
    for (QAction* a : r.mon->PluginsTab()->findChild<QToolBar*>()->actions())
        if (a->toolTip() == QLatin1String("Expand/Collapse"))
            toggle = a;
    QVERIFY(toggle);
    // Icons have no comparison of their own, so both are drawn at 16 by 16 and the images
    // compared.
    auto shows = [&](const char* file) {
        return toggle->icon().pixmap(16, 16).toImage() == QIcon(QString::fromLatin1(file)).pixmap(16, 16).toImage();
    };
    QVERIFY(shows(":/Pic/resources/expand-collapse.png"));
    QTreeView* tree = r.mon->tree();
    toggle->trigger();
    // Row 0 is the group Fleet. The tree itself is checked as well as the icon, so that the two
    // cannot drift apart.
    QVERIFY(tree->isExpanded(tree->model()->index(0, 0)));
    QVERIFY(shows(":/Pic/resources/expand-collapse-open.png"));
    toggle->trigger();
    QVERIFY(!tree->isExpanded(tree->model()->index(0, 0)));
    QVERIFY(shows(":/Pic/resources/expand-collapse.png"));
}

// Supplies main() with an application object, which the widgets need. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_MonitoringMap)
#include "tst_monitoring_map.moc"
