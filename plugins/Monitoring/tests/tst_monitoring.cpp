// Monitoring loaded by the client host beside the stand-in connection plug-in. The test fills the
// host's objects model as the connection plug-in does, signals new records, delivers server answers
// through the stand-in, and reads the plug-in's widgets.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QLineEdit>
#include <QToolBar>
#include <QWidgetAction>
#include <QtTest>
#include <QSignalSpy>

#include <sys/stat.h>
#include <QRandomGenerator>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "common/clientprompter.h"
#include "shell/testing/hostfixture.h"

namespace {

// Stands in for message boxes. Each call is appended to one list as "title|text" in call order,
// and question() returns at once with the preset answer, so no modal dialog holds up a test. An
// empty title leaves an entry that begins with "|".
class TestPrompter : public ClientPrompter
{
public:
    QStringList asked;
    // True confirms every question. init() sets it back to true, so a test that changes it does
    // not affect the next one.
    bool answer = true;
    bool question(QWidget*, const QString& title, const QString& text) override
    {
        asked << title + "|" + text;
        return answer;
    }
    void information(QWidget*, const QString& title, const QString& text) override { asked << title + "|" + text; }
    void warning(QWidget*, const QString& title, const QString& text) override { asked << title + "|" + text; }
};

// Builds the payload of a server answer. The stream version is set before fill writes anything,
// because QDataStream lays out some types, floating-point numbers among them, differently from
// version to version.
QByteArray v11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

// Packs a raw address into a variant, the form in which the model's rows refer to their records.
// The variant owns nothing, so the record has to outlive the row that holds its address.
QVariant ptr(const void* p)
{
    return QVariant::fromValue<qulonglong>(quintptr(p));
}

} // namespace

class tst_Monitoring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toolbarFitsDefaultPanel();
    void stateOfRow_data();
    void stateOfRow();
    void stateDotFollowsRecords();
    void timeShownWhole_data();
    void timeShownWhole();
    void statisticsAndFilter();
    void detailsOfSelected();
    void alarmSubscribed();
    void eventCodes_data();
    void eventCodes();
    void anotherUsersEvents();
    void acceptReportsToArchive();
    void linkBurstIsOneLine();
    void commandsFlow();
    void commandOnDownLink();
    void commandTimeInFigures();
    void noCommands();
    void pictureFolderPrivate();
    void killedClientsPicturesGoAtTheNextStart();
    void profileSaved();
    void profileNotStoredIsLogged();

private:
    QWidget* openCommand();
    QObject* monitoring() const;
    // Finds hidden windows as well as visible ones, so a test that cares about being on screen
    // checks isVisible() itself.
    QWidget* eventWindow(const QString& label) const;
    QStandardItemModel* model() const { return fixture->host->GetObjectsModel(); }
    // Rows: group "Fleet" with objects 1..n, as the connection plug-in builds them.
    void fill(int n);
    // Stores a copy under the given id, whatever id r carries, so one MobData can be changed and
    // passed again for the same or another object.
    void setRecord(int id, const MobData& r);
    void deliver(const QByteArray& command, const QByteArray& data);
    QObject* connectionObject() const;
    // The entries come without the plug-in's name, as "SetCommand:target/command"; probe::calls()
    // gives the same calls with "Connection:" in front.
    QStringList commandsSent() const { return probe::callsOf("Connection"); }

    // Rebuilt for each test. Pointers taken from one host, such as those of monitoring() or
    // model(), must not be kept once this is reset.
    std::unique_ptr<HostFixture> fixture;
    TestPrompter prompter;
    // Owns every MobData that fill() and setRecord() make. A replaced record stays here until
    // cleanup(), so an address read from a row earlier in the test remains valid.
    QList<MobData*> records;
    QStringList sounds;
};

void tst_Monitoring::initTestCase()
{
    // Installed once for the whole run. The prompter is a member of the test object, so it
    // outlives every host that init() creates.
    ClientPrompter::setActive(&prompter);
}

// Gives every test, and every data row of a test, a fresh host with both plug-ins. A failed check
// here makes Qt Test skip the test function, so the tests can use monitoring() without testing it
// for null.
void tst_Monitoring::init()
{
    prompter.asked.clear();
    prompter.answer = true;
    sounds.clear();
    fixture = std::make_unique<HostFixture>();
    QVERIFY(fixture->start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                     {QStringLiteral(MONITORING_PLUGIN), QStringLiteral("m_monitoring.so")}}));
    QVERIFY(monitoring());
}

// Also called in the middle of killedClientsPicturesGoAtTheNextStart(), so it has to stand being
// run twice: reset() on an empty pointer does nothing, and clearing the list prevents a second
// delete.
void tst_Monitoring::cleanup()
{
    // The host goes before the records. Its model rows hold their raw addresses, and anything that
    // reads a row while the host shuts down would otherwise follow a dangling pointer.
    fixture.reset();
    qDeleteAll(records);
    records.clear();
}

void tst_Monitoring::toolbarFitsDefaultPanel()
{
    // The client's window as it starts (1280 x 800), its panel at the default width.
    fixture->host->resize(1280, 800);
    fixture->host->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture->host.get()));
    auto* filter = fixture->host->findChild<QLineEdit*>("quickFilter");
    QVERIFY(filter);
    // A QToolBar becomes the parent of the widgets added to it, so the bar is reached through the
    // filter field and needs no name of its own.
    auto* bar = qobject_cast<QToolBar*>(filter->parentWidget());
    QVERIFY(bar);
    auto* panel = fixture->host->findChild<QWidget*>("pluginPanel");
    QVERIFY(panel);
    QVERIFY2(bar->width() <= panel->width(), qPrintable(QStringLiteral("%1 > %2").arg(bar->width()).arg(panel->width())));
    QVERIFY(filter->isVisible());
    // Nothing goes to the overflow: "Show address" and every tool button are on the bar, each
    // action with a picture.
    const auto boxes = bar->findChildren<QCheckBox*>();
    QCOMPARE(boxes.size(), 1);
    for (QAction* a : bar->actions()) {
        QWidget* w = bar->widgetForAction(a);
        // Both conditions matter: a tool bar hides the items that do not fit, and an item could be
        // visible yet reach past the bar's edge. The action's text names the culprit on failure.
        QVERIFY2(w && w->isVisible() && bar->rect().contains(w->geometry()), qPrintable(a->text()));
        // Actions that wrap a widget, such as a line edit or a check box, have no icon to show, so
        // the picture is asked of the other actions.
        if (!qobject_cast<QWidgetAction*>(a))
            QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));
    }
}

// Looks the object up by the name the plug-in reports, not by its file. Returns null when no such
// plug-in is loaded, which init() checks.
QObject* tst_Monitoring::monitoring() const
{
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (p->plugin->Name() == "MonitoringPlugin")
            return p->object;
    return nullptr;
}

QObject* tst_Monitoring::connectionObject() const
{
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (p->plugin->Name() == "Connection")
            return p->object;
    return nullptr;
}

// The event windows share one object name, so the text of their label, "Alarm" or "Information",
// tells them apart. Returns null when none matches.
QWidget* tst_Monitoring::eventWindow(const QString& label) const
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != "ObjectEventWindowClass")
            continue;
        auto* l = w->findChild<QLabel*>("EventLabel");
        if (l && l->text() == label)
            return w;
    }
    return nullptr;
}

void tst_Monitoring::fill(int n)
{
    QList<QStandardItem*> group;
    group << new QStandardItem("Fleet");
    for (int c = 1; c < 5; ++c)
        group << new QStandardItem();
    // The group carries 0 in the role where an object's row carries its record's address.
    group.first()->setData(0, Qt::UserRole + 1);
    for (int id = 1; id <= n; ++id) {
        auto* r = new MobData;
        r->id = id;
        records << r;
        QList<QStandardItem*> row;
        row << new QStandardItem(QStringLiteral("Car%1").arg(id));
        // The first cell holds the object's name in UserRole, the record's address in UserRole + 1
        // and a 0 in UserRole + 2. setRecord() later replaces just the address.
        row.first()->setData(QStringLiteral("Car%1").arg(id), Qt::UserRole);
        row.first()->setData(ptr(r), Qt::UserRole + 1);
        row.first()->setData(0, Qt::UserRole + 2);
        for (int c = 1; c < 4; ++c)
            row << new QStandardItem();
        row << new QStandardItem("Fleet");
        group.first()->appendRow(row);
        // The map borrows the item; the model owns it once the group is appended. Whoever clears
        // the model must clear this map too, or its pointers dangle.
        fixture->host->GetObjectItems()->insert(uint(id), row.first());
    }
    // The group is appended with its children already in place, so views and plug-ins see one
    // insertion of a complete group. Before this an item has no valid index in the model, and
    // setRecord() needs one.
    model()->appendRow(group);
    // Set on every call, because QStandardItemModel::clear() drops the headers together with the
    // rows and timeShownWhole() fills the model a second time.
    model()->setHorizontalHeaderLabels({"Name", "", "Time", "Speed", "Group"});
}

void tst_Monitoring::setRecord(int id, const MobData& r)
{
    QStandardItem* item = fixture->host->GetObjectItems()->value(uint(id));
    QVERIFY(item);
    // A new object is made and the old one is left alone, so whoever still holds the previous
    // address reads the previous record unchanged.
    auto* copy = new MobData(r);
    copy->id = id;
    records << copy;
    item->setData(ptr(copy), Qt::UserRole + 1);
    // The row shows its newest record at the next tick.
    QSignalSpy shown(model(), &QAbstractItemModel::dataChanged);
    fixture->host->GetKernelNotifyer()->OnSetNavigationData(item->index());
    // A timeout returns from this helper alone: the failure is recorded, but the calling test runs
    // on to its next check.
    QVERIFY(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 5000));
}

void tst_Monitoring::deliver(const QByteArray& command, const QByteArray& data)
{
    QVERIFY(QMetaObject::invokeMethod(connectionObject(), "deliver", Q_ARG(QByteArray, command), Q_ARG(QByteArray, data)));
}

// ---------------------------------------------------------------------------------------------

void tst_Monitoring::stateOfRow_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<QList<Sensor>>("sensors");
    QTest::addColumn<int>("age");
    QTest::addColumn<QString>("code");
    // The speeds sit on both sides of each limit: 91 gives "01" and 90 gives "02", 61 gives "02"
    // and 60 gives "03", 1 gives "03" and 0 gives "04".
    QTest::newRow("90 km/h") << 90 << QList<Sensor>() << 0 << "02";
    QTest::newRow("91 km/h") << 91 << QList<Sensor>() << 0 << "01";
    QTest::newRow("61 km/h") << 61 << QList<Sensor>() << 0 << "02";
    QTest::newRow("60 km/h") << 60 << QList<Sensor>() << 0 << "03";
    QTest::newRow("1 km/h") << 1 << QList<Sensor>() << 0 << "03";
    QTest::newRow("standing") << 0 << QList<Sensor>() << 0 << "04";
    // Read as unsigned, -3 is 4294967293, far above 90, hence the code of the fastest state. The
    // speed cell shows that same large number, while its sort key keeps the sign as "-0003".
    QTest::newRow("negative speed") << -3 << QList<Sensor>() << 0 << "01";
    QTest::newRow("five digits") << 12345 << QList<Sensor>() << 0 << "01";
    // Both sensors are present with value 0. Alone, sensor 13 gives "08" in the next row, so "10"
    // here shows which one has priority.
    QTest::newRow("inactive beats no navigation")
        << 10 << QList<Sensor>{Sensor(255, 54, 0.0f), Sensor(255, 13, 0.0f)} << 0 << "10";
    QTest::newRow("no navigation") << 10 << QList<Sensor>{Sensor(255, 13, 0.0f)} << 0 << "08";
    // The same sensor gives "00" or "11" depending on the record's age: an hour old and an hour
    // ahead of the clock both count as recent, 15 days (1,296,000 seconds) does not. The rows do
    // not pin down the limit in between.
    QTest::newRow("recent alarm") << 10 << QList<Sensor>{Sensor(255, 15, 1.0f, 15)} << 3600 << "00";
    QTest::newRow("alarm in the future") << 10 << QList<Sensor>{Sensor(255, 15, 1.0f, 15)} << -3600 << "00";
    QTest::newRow("old alarm") << 10 << QList<Sensor>{Sensor(255, 15, 1.0f, 15)} << 15 * 86400 << "11";
}

void tst_Monitoring::stateOfRow()
{
    QFETCH(int, speed);
    QFETCH(QList<Sensor>, sensors);
    QFETCH(int, age);
    QFETCH(QString, code);
    fill(1);
    MobData r;
    r.sens_3 = speed;
    r.sensors = sensors;
    // The age is subtracted from the clock at run time, so a negative age puts the record in the
    // future.
    r.time_unix = int(QDateTime::currentSecsSinceEpoch()) - age;
    setRecord(1, r);
    QStandardItem* group = model()->item(0);
    QCOMPARE(group->child(0, 1)->data(Qt::UserRole).toString(), code);
    // UserRole holds a key padded with zeros, so that comparing text gives the order of the
    // numbers. Ten digits cover a time such as 1700000000; a speed of 90 becomes "0090", and 12345
    // keeps its five digits.
    QCOMPARE(group->child(0, 2)->data(Qt::UserRole).toString(), QString::asprintf("%10.10d", r.time_unix));
    QCOMPARE(group->child(0, 3)->text(), QString::number(quint32(speed)));
    QCOMPARE(group->child(0, 3)->data(Qt::UserRole).toString(), QString::asprintf("%4.4d", speed));
}

// The state circle follows each record: a row that keeps its state keeps its circle, an inactive
// row has none, and the circle comes back with the next state.
void tst_Monitoring::stateDotFollowsRecords()
{
    fill(1);
    QStandardItem* state = model()->item(0)->child(0, 1);
    // Reads the colour at the middle of the 12 x 12 icon, away from the circle's edge. An invalid
    // QColor means the cell has no decoration.
    auto dot = [&]() -> QColor {
        const QVariant v = state->data(Qt::DecorationRole);
        if (!v.isValid())
            return QColor();
        return v.value<QIcon>().pixmap(12, 12).toImage().pixelColor(6, 6);
    };
    MobData r;
    r.time_unix = 1700000000;
    r.sens_3 = 10;
    setRecord(1, r);
    QCOMPARE(dot(), QColor(0, 0, 255)); // "Motion"
    // 70 and then 75 both fall in the band from 61 to 90, so the second record changes the row but
    // not its state, and the circle must survive that.
    r.sens_3 = 70;
    r.time_unix += 1;
    setRecord(1, r);
    QCOMPARE(dot(), QColor(0, 0xB4, 255)); // "FastMotion"
    r.sens_3 = 75;
    r.time_unix += 1;
    setRecord(1, r);
    QCOMPARE(dot(), QColor(0, 0xB4, 255));
    r.sensors = {Sensor(255, 54, 0.0f)};
    r.time_unix += 1;
    setRecord(1, r);
    QVERIFY(!state->data(Qt::DecorationRole).isValid()); // inactive: no circle
    QCOMPARE(state->data(Qt::UserRole).toString(), QStringLiteral("10"));
    r.sensors = {Sensor(255, 15, 1.0f, 15)};
    // The alarm needs a current time: with the times around 1700000000 used above, the same sensor
    // would count as an old alarm with code "11".
    r.time_unix = int(QDateTime::currentSecsSinceEpoch());
    setRecord(1, r);
    QCOMPARE(dot(), QColor(Qt::red)); // "Alarm"
    QCOMPARE(state->data(Qt::UserRole).toString(), QStringLiteral("00"));
}

// The tree's time column shows a record's time (and "no data") whole after the login, in the
// font of an X display as well as in the test's own.
void tst_Monitoring::timeShownWhole_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    // Zero points means the application's own font is kept and the family is ignored.
    QTest::newRow("default font") << QString() << 0;
    QTest::newRow("DejaVu Sans 10") << QStringLiteral("DejaVu Sans") << 10;
    QTest::newRow("DejaVu Sans 12") << QStringLiteral("DejaVu Sans") << 12;
}

void tst_Monitoring::timeShownWhole()
{
    QFETCH(QString, family);
    QFETCH(int, points);
    const QFont before = QApplication::font();
    if (points > 0) {
        // The font the client has from the start: the plug-ins are made again under it.
        fixture.reset();
        // Set between the old host and the new one, so every widget of the new host is created
        // under this font instead of being changed afterwards.
        QApplication::setFont(QFont(family, points));
        fixture = std::make_unique<HostFixture>();
        QVERIFY(fixture->start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                                {QStringLiteral(MONITORING_PLUGIN), QStringLiteral("m_monitoring.so")}}));
    }
    // From here on every way out of the function, the early return of a failed check included,
    // puts the old font back, so the later tests measure with the usual one.
    auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    QByteArray host("127.0.0.1");
    fixture->host->GetKernelNotifyer()->OnConnectToServer(host);
    fill(2);
    MobData r;
    // Built from local time, so the text expected below, "22:48:58 28.12.26", holds in whatever
    // time zone the test runs.
    r.time_unix = int(QDateTime(QDate(2026, 12, 28), QTime(22, 48, 58)).toSecsSinceEpoch());
    setRecord(1, r);
    auto* tree = fixture->host->pluginPanel()->findChild<QTreeView*>();
    QVERIFY(tree);
    fixture->host->resize(1280, 800);
    fixture->host->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture->host.get()));
    tree->expandAll();
    QCoreApplication::processEvents();
    // QTreeView makes sizeHintForColumn() protected, while the base class has it public, so the
    // call goes through a base pointer.
    const QAbstractItemView* cells = tree;
    // Once after the first tree, once after a login that builds it again.
    for (int login = 1; login <= 2; ++login) {
        if (login == 2) {
            // Clearing the model deletes the items, so the map of pointers to them is emptied as
            // well before fill() enters the same ids again.
            model()->clear();
            fixture->host->GetObjectItems()->clear();
            fill(2);
            setRecord(1, r);
            tree->expandAll();
        }
        // The text is awaited before the width. Measured too early, the column would be compared
        // with the hint of an empty cell and pass without proving anything.
        QTRY_COMPARE(model()->item(0)->child(0, 2)->text(), QStringLiteral("22:48:58 28.12.26"));
        QTRY_VERIFY2(tree->columnWidth(2) >= cells->sizeHintForColumn(2),
                     qPrintable(QStringLiteral("login %1: %2 px, the cells ask %3 px")
                                    .arg(login)
                                    .arg(tree->columnWidth(2))
                                    .arg(cells->sizeHintForColumn(2))));
    }
}

void tst_Monitoring::statisticsAndFilter()
{
    fill(5);
    MobData moving;
    moving.sens_3 = 20;
    moving.time_unix = 1700000000;
    MobData off = moving;
    off.sensors = {Sensor(255, 54, 0.0f)};
    // Objects 1 to 3 move; 4 and 5 carry sensor 54 at 0, which makes them inactive. This gives the
    // "3 (5)" below: three active of five in all.
    for (int id = 1; id <= 5; ++id)
        setRecord(id, id <= 3 ? moving : off);
    // Called directly, so the counts can be read at once without waiting for the plug-in to
    // refresh them itself. With a single group, the header and the group's cell show the same
    // figures.
    QVERIFY(QMetaObject::invokeMethod(monitoring(), "UpdateStatistic"));
    QCOMPARE(model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("3 (5)"));
    QCOMPARE(model()->item(0, 1)->text(), QStringLiteral("3 (5)"));

    auto* tree = fixture->host->pluginPanel()->findChild<QTreeView*>();
    QVERIFY(tree);
    tree->expandAll();
    // Counted in the tree's own model, because that is where hiding rows takes effect. All five
    // objects are there first, three after the action, and five again after triggering it a second
    // time.
    QCOMPARE(tree->model()->rowCount(tree->model()->index(0, 0)), 5);
    QAction* hide = nullptr;
    for (QAction* a : fixture->host->pluginPanel()->findChildren<QAction*>())
        if (a->toolTip() == "Hide/show not active objects")
            hide = a;
    QVERIFY(hide);
    hide->trigger();
    QCOMPARE(tree->model()->rowCount(tree->model()->index(0, 0)), 3);
    hide->trigger();
    QCOMPARE(tree->model()->rowCount(tree->model()->index(0, 0)), 5);
}

void tst_Monitoring::detailsOfSelected()
{
    fill(2);
    // Three kinds of catalog entry, stored under object 2 by sensor number: a fraction with two
    // decimals, a choice from a list and a whole number.
    SensorInfo fuel;
    fuel.Name = "Fuel";
    fuel.Measure = "l";
    fuel.Vid = 'f';
    fuel.Quality = 2;
    SensorInfo mode;
    mode.Name = "Mode";
    mode.Vid = 'e';
    mode.Enum = QStringList{"a", "b", "c"};
    SensorInfo count;
    count.Name = "Count";
    count.Vid = 'i';
    (*fixture->host->GetSensorsCatalog())[2].insert(7, fuel);
    (*fixture->host->GetSensorsCatalog())[2].insert(8, mode);
    (*fixture->host->GetSensorsCatalog())[2].insert(9, count);
    MobData r;
    r.sens_3 = 40;
    r.sens_4 = 180;
    r.time_unix = 1700000000;
    // 3.14159 with a quality of 2 shows as 3.14. 2.7 picks index 2 of a, b, c, so it is cut, not
    // rounded, which would give 3 and leave the list. -1 reads as unsigned, 4294967295. Sensor 99
    // is not in the catalog and gets no row.
    r.sensors = {Sensor(255, 7, 3.14159f), Sensor(255, 8, 2.7f, 3), Sensor(255, 9, -1.0f), Sensor(255, 99, 1.0f)};
    setRecord(2, r);
    fixture->host->GetKernelNotifyer()->OnSelectIdObject(2);
    auto* table = fixture->host->pluginPanel()->findChild<QTableView*>("propertyTable");
    QVERIFY(table);
    QAbstractItemModel* m = table->model();
    QStringList rows;
    for (int i = 0; i < m->rowCount(); ++i)
        rows << m->index(i, 0).data().toString() + "=" + m->index(i, 1).data().toString();
    QCOMPARE(rows, (QStringList{"Course, grad=180", "Speed, km/h=40", "Fuel, l=3.14", "Mode=c", "Count=4294967295"}));
    // A status byte paints the value red.
    QCOMPARE(m->index(3, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0, 125));
    // A new record of the selected object refills the table.
    r.sens_3 = 55;
    // No new selection is made: the table must follow the record of the object that is already
    // selected.
    setRecord(2, r);
    QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("55"));
}

void tst_Monitoring::alarmSubscribed()
{
    fill(2);
    // Object 1 wants codes 25 and 3; object 2 nothing.
    deliver("Get_personalsetup4objects", v11([](QDataStream& s) {
                // The layout is the number of objects, then for each its id and its list of codes.
                // Object 2 is sent with an empty list, not left out.
                s << qint32(2) << qint32(1) << QList<int>{25, 3} << qint32(2) << QList<int>{};
            }));
    QWidget* alarm = eventWindow("Alarm");
    QVERIFY(alarm);
    QObject* sound = nullptr;
    // The sound object is known here only as a QObject, so it is found by its class name, and the
    // spy below has to use the string form of the signal.
    for (QObject* o : alarm->findChildren<QObject*>())
        if (QByteArray(o->metaObject()->className()) == "EventSound")
            sound = o;
    QVERIFY(sound);
    QSignalSpy soundSpy(sound, SIGNAL(requested(QString)));
    auto* plugin = dynamic_cast<PluginInterface*>(monitoring());
    QVERIFY(plugin);
    MobData r;
    r.id = 1;
    r.time_unix = int(QDateTime::currentSecsSinceEpoch());
    // The text is the object's name, "^", the event and a code in braces. The code decides about
    // the subscription and is cut from what is shown; the space before it stays, hence "Backup
    // power " with a trailing blank.
    QByteArray text = "Car1^Backup power {25}";
    plugin->ActionFromServer(Kalmo::Alarm, text, r);
    QVERIFY(alarm->isVisible());
    auto* list = alarm->findChild<QTableView*>("EventsList");
    QCOMPARE(list->model()->rowCount(), 1);
    QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("Car1"));
    QCOMPARE(list->model()->index(0, 2).data().toString(), QStringLiteral("Backup power "));
    QCOMPARE(soundSpy.size(), 1);
    QCOMPARE(soundSpy.first().first().toString(), QStringLiteral("play"));
    // The log got the line, without the code.
    QWidget* log = fixture->host->journalTabs()->findChild<QWidget*>("MonitoringLog");
    QVERIFY(log);
    QAbstractItemModel* lm = log->findChild<QTableView*>()->model();
    QCOMPARE(lm->index(0, 3).data().toString(), QStringLiteral("Car1"));
    QCOMPARE(lm->index(0, 4).data().toString(), QStringLiteral("Backup power "));
    // Object 2 is not subscribed: log only.
    r.id = 2;
    QByteArray other = "Car2^Backup power {25}";
    plugin->ActionFromServer(Kalmo::Alarm, other, r);
    QCOMPARE(list->model()->rowCount(), 1);
    // Row 0 has moved from Car1 to Car2: the log puts its newest line on top.
    QCOMPARE(lm->index(0, 3).data().toString(), QStringLiteral("Car2"));
    // No map plug-in: no alarm map, nothing crashed.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(w->objectName() != "AlarmMapWindow");
    // Closing stops the sound.
    alarm->close();
    QCOMPARE(soundSpy.last().first().toString(), QStringLiteral("stop"));
}

void tst_Monitoring::eventCodes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<Sensor>>("sensors");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("logged");
    // Object 1 is subscribed to code 12 alone in all these rows. "NavData" has no "^" and so names
    // no object or event.
    QTest::newRow("alarm NavData: nothing") << 1 << QByteArray("NavData") << QList<Sensor>() << false << "";
    QTest::newRow("information NavData: logged") << 2 << QByteArray("NavData") << QList<Sensor>() << false << "";
    // With braces at the very start of the event neither {12} counts: no window opens, and the
    // text is logged whole.
    QTest::newRow("code at the start is no code")
        << 1 << QByteArray("Car1^{12} later {12}") << QList<Sensor>() << false << "{12} later {12}";
    // The first code, 12, opens the window and is cut out, which leaves two spaces between a and
    // b; {13} stays as ordinary text.
    QTest::newRow("two codes: first counts") << 2 << QByteArray("Car1^a {12} b {13}") << QList<Sensor>() << true
                                             << "a  b {13}";
    QTest::newRow("letters are no code") << 2 << QByteArray("Car1^x {ab}") << QList<Sensor>() << false << "x {ab}";
    // Sensor 49 decides about the window and not about the log: at 6 the window stays shut
    // although code 12 is subscribed, at 5 it opens. The event is logged in both cases.
    QTest::newRow("taken out of monitoring") << 2 << QByteArray("Car1^x {12}") << QList<Sensor>{Sensor(255, 49, 6.0f)}
                                             << false << "x ";
    // The extra "^" signs leave empty parts that are skipped, so the name is still "Car1" and the
    // event "x ".
    QTest::newRow("mode 5 shows") << 2 << QByteArray("^^Car1^^x {12}") << QList<Sensor>{Sensor(255, 49, 5.0f)} << true
                                  << "x ";
}

// A re-login as another user (a shared desk) leaves nothing of the first one's events: the log
// and the event windows name objects the second may not observe. The same user again keeps them.
void tst_Monitoring::anotherUsersEvents()
{
    fill(1);
    deliver("Get_personalsetup4objects", v11([](QDataStream& s) { s << qint32(1) << qint32(1) << QList<int>{12}; }));
    KernelNotifyer* n = fixture->host->GetKernelNotifyer();
    auto loginAs = [this, n](const QString& login) {
        QVERIFY(QMetaObject::invokeMethod(connectionObject(), "setLogin", Q_ARG(QString, login)));
        n->OnObjectsReceived();
    };
    loginAs("first");
    MobData r;
    r.id = 1;
    r.time_unix = 1700000000;
    QByteArray text("Car 1^Panic button {12}");
    auto* plugin = dynamic_cast<PluginInterface*>(monitoring());
    plugin->ActionFromServer(Kalmo::Alarm, text, r);
    QAbstractItemModel* lm = fixture->host->journalTabs()->findChild<QWidget*>("MonitoringLog")->findChild<QTableView*>()->model();
    QWidget* window = eventWindow("Alarm");
    // The count is measured after the alarm, so the second login as "first" is checked against
    // what was really there.
    const int rows = lm->rowCount();
    QVERIFY(rows > 0);
    QVERIFY(window->isVisible());
    loginAs("first");
    QCOMPARE(lm->rowCount(), rows);
    QVERIFY(window->isVisible());
    loginAs("second");
    QCOMPARE(lm->rowCount(), 0);
    QVERIFY(!window->isVisible());
}

void tst_Monitoring::eventCodes()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, text);
    QFETCH(QList<Sensor>, sensors);
    QFETCH(bool, shown);
    QFETCH(QString, logged);
    fill(1);
    deliver("Get_personalsetup4objects", v11([](QDataStream& s) { s << qint32(1) << qint32(1) << QList<int>{12}; }));
    MobData r;
    r.id = 1;
    r.time_unix = 1700000000;
    r.sensors = sensors;
    auto* plugin = dynamic_cast<PluginInterface*>(monitoring());
    QWidget* log = fixture->host->journalTabs()->findChild<QWidget*>("MonitoringLog");
    QAbstractItemModel* lm = log->findChild<QTableView*>()->model();
    // Later checks are relative to this count, so lines logged while the host started do not
    // matter.
    const int before = lm->rowCount();
    plugin->ActionFromServer(Kalmo::ActionMessages(kind), text, r);
    QWidget* window = eventWindow(kind == 1 ? "Alarm" : "Information");
    QCOMPARE(window->isVisible(), shown);
    // This text has no event column to compare: kind 2 adds a line, kind 1 adds none, and the test
    // ends here.
    if (text == "NavData") {
        QCOMPARE(lm->rowCount(), before + (kind == 2 ? 1 : 0));
        return;
    }
    QCOMPARE(lm->rowCount(), before + 1);
    QCOMPARE(lm->index(0, 4).data().toString(), logged);
    window->close();
}

// 5,000 vehicles lose their link at once: one log line names the first and counts the rest; an
// alarm in between and another event stay lines of their own. The columns fit once the loop turns.
void tst_Monitoring::linkBurstIsOneLine()
{
    fill(1);
    auto* plugin = dynamic_cast<PluginInterface*>(monitoring());
    QWidget* log = fixture->host->journalTabs()->findChild<QWidget*>("MonitoringLog");
    QTableView* view = log->findChild<QTableView*>();
    QAbstractItemModel* lm = view->model();
    // On the screen, as a dispatcher reads it.
    fixture->host->resize(1280, 800);
    fixture->host->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture->host.get()));
    QTabWidget* journal = fixture->host->journalTabs();
    // The log may be a tab's page itself or sit deeper inside one; either way its tab has to be in
    // front for the view to become visible.
    for (int i = 0; i < journal->count(); ++i)
        if (journal->widget(i) == log || journal->widget(i)->isAncestorOf(log))
            journal->setCurrentIndex(i);
    QTRY_VERIFY(view->isVisible());
    const int before = lm->rowCount();
    MobData r;
    r.time_unix = 1700000000;
    // The record is shared between calls and just its id changes. The text is a named variable of
    // its own in each call, not a temporary.
    auto inform = [&](int id, const QByteArray& message, Kalmo::ActionMessages kind = Kalmo::Information) {
        r.id = id;
        QByteArray text = "Car" + QByteArray::number(id) + "^" + message;
        plugin->ActionFromServer(kind, text, r);
    };
    for (int id = 1; id <= 5000; ++id)
        inform(id, "Link lost. {1}");
    // The whole burst adds one line. The log holds at most 100 lines, so a full one does not grow.
    QCOMPARE(lm->rowCount(), qMin(before + 1, 100));
    // Three names are spelled out and the rest counted: 5000 - 3 = 4997. The event's own trailing
    // blank and the one before the bracket give the two spaces in the next check.
    QCOMPARE(lm->index(0, 3).data().toString(), QStringLiteral("Car1, Car2, Car3 and 4997 more"));
    QCOMPARE(lm->index(0, 4).data().toString(), QStringLiteral("Link lost.  (5000 objects)"));
    // The alarm ends the run, so Car5001's lost link starts a new line although its text equals
    // the burst's. From the top the log then reads Car5002, Car5001, the alarm, the burst; that is
    // why the burst is row 3 below.
    inform(1, "Power {25}", Kalmo::Alarm);
    inform(5001, "Link lost. {1}");
    inform(5002, "Link restored. {2}");
    QCOMPARE(lm->index(2, 4).data().toString(), QStringLiteral("Power "));
    QCOMPARE(lm->index(1, 4).data().toString(), QStringLiteral("Link lost. "));
    QCOMPARE(lm->index(1, 3).data().toString(), QStringLiteral("Car5001"));
    QCOMPARE(lm->index(0, 3).data().toString(), QStringLiteral("Car5002"));
    const int wide = view->fontMetrics().horizontalAdvance(QStringLiteral("Car1, Car2, Car3 and 4997 more"));
    // Polled, because the columns are not fitted inside the call that adds a line but later, from
    // the event loop.
    QTRY_VERIFY(view->columnWidth(3) >= wide);

    // A log too narrow for the call signs and the burst's event side by side: the event stays
    // whole on its line, the count read in full, not "(5000 ..."; the call signs give way.
    int others = 0;
    // Columns 0 to 3 are all that stands beside the event column, which is column 4.
    for (int c = 0; c < 4; ++c)
        others += view->columnWidth(c);
    const QString burst = lm->index(3, 4).data().toString();
    QCOMPARE(burst, QStringLiteral("Link lost.  (5000 objects)"));
    const int burstWidth = view->fontMetrics().horizontalAdvance(burst);
    // Two thirds of the burst's text beside the other columns as they are.
    log->setMaximumWidth(others + burstWidth * 2 / 3 + 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width());
    const auto whole = [&](int row) {
        const QString text = lm->index(row, 4).data().toString();
        // The delegate's margins: a few pixels on either side of the text.
        return view->visualRect(lm->index(row, 4)).width() >= view->fontMetrics().horizontalAdvance(text) + 6;
    };
    QTRY_VERIFY2(whole(3), qPrintable(QStringLiteral("event column %1 px for %2 px of text")
                                          .arg(view->columnWidth(4))
                                          .arg(burstWidth)));
    QVERIFY(whole(0) && whole(1) && whole(2));
    // The width came from the call signs' column, and their full text can still be read in its
    // tool tip.
    QVERIFY(view->columnWidth(3) < wide);
    QCOMPARE(lm->index(3, 3).data(Qt::ToolTipRole).toString(), QStringLiteral("Car1, Car2, Car3 and 4997 more"));
    log->setMaximumWidth(QWIDGETSIZE_MAX);
}

void tst_Monitoring::acceptReportsToArchive()
{
    fill(1);
    deliver("Get_personalsetup4objects", v11([](QDataStream& s) { s << qint32(1) << qint32(1) << QList<int>{25}; }));
    auto* plugin = dynamic_cast<PluginInterface*>(monitoring());
    MobData r;
    r.id = 1;
    r.time_unix = 1700000000;
    QByteArray text = "Car1^Power {25}";
    plugin->ActionFromServer(Kalmo::Alarm, text, r);
    QWidget* alarm = eventWindow("Alarm");
    // Accepting works on the ticked events, so all are ticked first; afterwards the window is
    // expected to hide and the server to be told.
    alarm->findChild<QCheckBox*>("CheckAll")->setChecked(true);
    alarm->findChild<QPushButton*>("AcceptButton")->click();
    QVERIFY(!alarm->isVisible());
    QVERIFY(commandsSent().contains("SetCommand:DOvariro1/The_event_accepted"));
}

// Object 1's command window with its one command asked for: the parameters are asked next.
QWidget* tst_Monitoring::openCommand()
{
    fill(2);
    MobData r;
    r.time_unix = 1700000000;
    setRecord(1, r);
    setRecord(2, r);
    // The management action takes no object as an argument; it works on the selected one, so the
    // selection comes first.
    fixture->host->GetKernelNotifyer()->OnSelectIdObject(1);
    if (!QMetaObject::invokeMethod(monitoring(), "ObjectManagement")
        || !commandsSent().contains("SetCommand:Watchserver1/Get_object_command"))
        return nullptr;
    // The stream order is fixed: the object's id, the number of commands, then the fields of each
    // command. 77, "alarm_off" and "Gos9601Inlet1" come back joined by semicolons as the button's
    // object name, by which it is found below.
    deliver("Get_object_command", v11([](QDataStream& s) {
                s << qint32(1) << qint32(1) << QByteArray("alarm_off") << qint32(2) << QString("Alarm off")
                  << QByteArray("Gos9601Inlet1") << qint32(0) << qint32(77) << qint32(2);
            }));
    QWidget* window = nullptr;
    // The command window's object name is the id of the object it shows, so "1" finds object 1's
    // window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "1" && w->isVisible())
            window = w;
    if (!window)
        return nullptr;
    auto* button = window->findChild<QPushButton*>("77;alarm_off;Gos9601Inlet1");
    if (!button)
        return nullptr;
    button->click();
    return window;
}

void tst_Monitoring::commandsFlow()
{
    QWidget* window = openCommand();
    QVERIFY(window);
    QVERIFY(commandsSent().contains("SetCommand:Watchserver1/Get_command_params"));
    // The window shows another object before the parameters arrive: the command stays with object 1.
    window->setObjectName("2");
    // Zero parameters: nothing is left to fill in, so the confirmation comes straight away and no
    // Save_params is sent.
    deliver("Get_command_params", v11([](QDataStream& s) { s << qint32(0); }));
    // The command leaves some time after the answer is handled, so it is awaited for up to two
    // seconds.
    QVERIFY(QTest::qWaitFor([&] { return commandsSent().contains("SetCommand:Gos9601Inlet1/alarm_off"); }, 2000));
    QVERIFY(!commandsSent().contains("SetCommand:Watchserver1/Save_params"));
    QCOMPARE(prompter.asked.last(),
             QStringLiteral("Confirm command|Are you sure you want to send command 'Alarm off' to object '#1'?"));
}

// The link drops while the command's parameters are filled in: the confirmed command is not
// dropped without a word, the operator is told it did not leave.
void tst_Monitoring::commandOnDownLink()
{
    QWidget* window = openCommand();
    QVERIFY(window);
    // The link goes down after the parameters were requested and before they arrive, so the
    // command is confirmed with no link.
    QVERIFY(QMetaObject::invokeMethod(connectionObject(), "setLinkUp", Qt::DirectConnection, Q_ARG(bool, false)));
    deliver("Get_command_params", v11([](QDataStream& s) { s << qint32(0); }));
    // Two prompts are expected, the question, which the prompter confirms, and then the notice.
    // That is why the question is read at size() - 2 and the notice last.
    QVERIFY(QTest::qWaitFor([&] { return prompter.asked.size() >= 2; }, 2000));
    // The link is restored before the checks, so a failing one does not leave the host to shut
    // down with the link off.
    QVERIFY(QMetaObject::invokeMethod(connectionObject(), "setLinkUp", Qt::DirectConnection, Q_ARG(bool, true)));
    QVERIFY(!commandsSent().contains("SetCommand:Gos9601Inlet1/alarm_off"));
    QCOMPARE(prompter.asked.at(prompter.asked.size() - 2),
             QStringLiteral("Confirm command|Are you sure you want to send command 'Alarm off' to object '#1'?"));
    QCOMPARE(prompter.asked.last(),
             QStringLiteral("Confirm command|Command 'Alarm off' was not sent to object '#1': there is no link to the "
                            "server. Send it again once the link is back."));
}

void tst_Monitoring::commandTimeInFigures()
{
    QVERIFY(openCommand());
    const QDateTime at(QDate(2024, 5, 1), QTime(8, 30, 15), Qt::UTC);
    // One parameter: its name, its caption, the number 16 and the default value as ISO text. That
    // text ends in "Z", "2024-05-01T08:30:15Z", which marks it as UTC.
    deliver("Get_command_params", v11([&](QDataStream& s) {
                s << qint32(1) << QByteArray("from") << QString("From") << qint32(16)
                  << at.toString(Qt::ISODate).toUtf8();
            }));
    QDateTimeEdit* field = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !field)
            field = w->findChild<QDateTimeEdit*>();
    QVERIFY(field);
    // The field shows local time: at two hours ahead of UTC it reads "01.05.2024 10:30:15".
    QCOMPARE(field->dateTime(), at.toLocalTime());
    QCOMPARE(field->text(), at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
}

void tst_Monitoring::noCommands()
{
    fill(1);
    // The object's id is followed by a command count of 0. The whole prompt list is compared, so a
    // second message would fail the test too.
    deliver("Get_object_command", v11([](QDataStream& s) { s << qint32(1) << qint32(0) << qint32(2); }));
    QCOMPARE(prompter.asked, QStringList{"|There are not accessible commands"});
}

// A "get_image" answer of object 1 at 1700000000 with the image as PNG (`png`).
static QByteArray pictureAnswer(const QImage& img, QByteArray* png)
{
    // The encoded bytes are handed back to the caller as well, because the stored file's name is
    // the SHA-1 of exactly these bytes.
    QBuffer buf(png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    MobData r;
    r.id = 1;
    r.time_unix = 1700000000;
    return v11([&](QDataStream& s) { s << *png << r; });
}

// A client killed after a picture came leaves it on the disk; the next start removes it.
void tst_Monitoring::killedClientsPicturesGoAtTheNextStart()
{
    fill(1);
    // A picture of its own: other runs' pictures have other names.
    QImage img(3, 5, QImage::Format_RGB32);
    // Random colours give the PNG a hash, and so a file name, that an earlier run is not expected
    // to have left behind; the check before the fork confirms it.
    img.fill(QColor::fromRgb(QRandomGenerator::global()->generate() & 0xffffff));
    img.setPixel(1, 1, QRandomGenerator::global()->generate());
    QByteArray png;
    const QByteArray answer = pictureAnswer(img, &png);
    const QString file = QDir::tempPath() + QStringLiteral("/Quorbalin-%1/").arg(getuid())
        + QCryptographicHash::hash(png, QCryptographicHash::Sha1).toHex() + ".jpg";
    QVERIFY(!QFile::exists(file));
    // The child gets a copy of the running host and receives the picture there. The parent's host
    // does not see it, so the file found later can only come from the killed process.
    const pid_t child = fork();
    if (child == 0) {
        QMetaObject::invokeMethod(connectionObject(), "deliver", Q_ARG(QByteArray, QByteArrayLiteral("get_image")),
                                  Q_ARG(QByteArray, answer));
        // Killed: no destructor, no session's end.
        ::kill(getpid(), SIGKILL);
        // Not reached when the signal works. If it did not, the child would still end here instead
        // of returning into the test runner and running the remaining tests a second time.
        _exit(1);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // Makes sure the child died from SIGKILL, and not from a crash or through the exit above.
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    QVERIFY(QFile::exists(file));

    // The next start.
    cleanup();
    // A new host is loaded in this same process, which plays the part of the next start. Qt Test
    // runs cleanup() once more after the test.
    init();
    QVERIFY2(!QFile::exists(file), qPrintable(file));
}

void tst_Monitoring::pictureFolderPrivate()
{
    fill(1);
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    deliver("get_image", pictureAnswer(img, &png));
    const QString dir = QDir::tempPath() + QStringLiteral("/Quorbalin-%1").arg(getuid());
    struct stat st;
    // lstat() does not follow a symbolic link, so a link placed at this path would be examined
    // itself and not the folder it points to.
    QCOMPARE(lstat(QFile::encodeName(dir).constData(), &st), 0);
    // The mask drops the file type bits; what remains must give full rights to the owner and none
    // to the group or others.
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QVERIFY(QFile::exists(dir + "/" + QCryptographicHash::hash(png, QCryptographicHash::Sha1).toHex() + ".jpg"));
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "ImageWindow" && w->isVisible())
            shown = w;
    QVERIFY(shown);
    // The answer carries just the id 1; the name "Car1" comes from the row that fill() made. The
    // time is formatted as local time on both sides.
    QCOMPARE(shown->windowTitle(), QStringLiteral("New image from object Car1 at %1")
                                       .arg(QDateTime::fromSecsSinceEpoch(1700000000).toString("dd.MM.yyyy hh:mm:ss")));
    shown->close();
}

void tst_Monitoring::profileSaved()
{
    fill(1);
    // Stopped by hand so that the commands sent during shutdown can be read while the test still
    // runs; cleanup() then resets the stopped fixture.
    fixture->stop();
    QVERIFY(probe::calls().contains("Connection:SetCommand:Profilekeep1/Save_profile"));
}

// The panel layout is saved at close, with no window left to tell: a refusal goes to the log.
void tst_Monitoring::profileNotStoredIsLogged()
{
    fill(1);
    const QString why = QStringLiteral("the profile would grow past the size the server keeps");
    // Has to come before the delivery. Qt Test fails the test if this exact warning does not
    // appear, so the line is the check itself and not just a way to keep the output quiet.
    QTest::ignoreMessage(QtWarningMsg, "Monitoring: the profile entry Mon_splPlugins was not saved: the profile "
                                       "would grow past the size the server keeps");
    // The answer maps each refused entry to the reason, and both must appear in the warning.
    deliver("Save_profile", v11([&](QDataStream& s) { s << QMap<QString, QString>{{QStringLiteral("Mon_splPlugins"), why}}; }));
    deliver("Save_profile", QByteArray()); // all stored: nothing to log
}

QTEST_MAIN(tst_Monitoring)
#include "tst_monitoring.moc"
