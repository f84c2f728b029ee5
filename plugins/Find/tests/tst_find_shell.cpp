// The find plug-in's shell: the plug-in object in the client host beside the real map plug-in
// (offscreen, two map windows) on a map directory whose semantic base holds a small address chain
// (region, "Город 1", "улица Садовая 1", houses "1" to "40", a house without a name field and one
// with an empty name): the plug-in operations, map event slots, the highlight and its blinking,
// Esc and the change of the active map window, preset places written back to Find.ini, the
// option page and "Timeout" bounds, the "Allow mouse" profile entry and its close message. Row
// selection runs on the test's own copy of the class, before any host starts. The module holds
// its own copy of the plug-in's classes: the host tests reach it through its interfaces, its
// invokable seams and the widgets they hand out.

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QMouseEvent>
#include <QPen>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include "mapstore/place.h"
#include "mapstore/testing/mapgen.h"
#include "plugins/Find/find.h"
#include "plugins/Find/findtabwidget.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/testdb.h"

namespace {

// The address chain of the map directory (townAddresses numbers them from 1,000,000,000).
constexpr qint64 kRegion = 1000000000;
constexpr qint64 kTown = 1000000001;   // "Город 1", template 6
constexpr qint64 kStreet = 1000000002; // "улица Садовая 1", template 9
constexpr qint64 kHouse1 = 1000000003; // "1", template 10
constexpr qint64 kHouse2 = 1000000004; // "2"
constexpr qint64 kNoField = 1000000100; // template 10, no field 1
constexpr qint64 kEmptyName = 1000000101; // template 10, field 1 empty

// "top:topTemplate:bottom:bottomTemplate", the saved form of a place.
QString place(qint64 top, int topT, qint64 bottom, int bottomT)
{
    return QStringLiteral("%1:%2:%3:%4").arg(top).arg(topT).arg(bottom).arg(bottomT);
}

QStringList readSavedPlaces(const QString& ini)
{
    QSettings s(ini, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("PresetSearchPlaces"));
    QStringList out;
    const int n = s.beginReadArray(QStringLiteral("Places"));
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(s.value(QStringLiteral("TopObject")).toString(), s.value(QStringLiteral("TopObjectTmpltNum")).toString(),
                        s.value(QStringLiteral("BottomObject")).toString(),
                        s.value(QStringLiteral("BottomObjectTmpltNum")).toString());
    }
    return out;
}

void writeSavedPlaces(const QString& ini, const QStringList& places)
{
    QSettings s(ini, QSettings::IniFormat);
    s.remove(QStringLiteral("PresetSearchPlaces"));
    s.beginGroup(QStringLiteral("PresetSearchPlaces"));
    s.beginWriteArray(QStringLiteral("Places"));
    for (int i = 0; i < places.size(); ++i) {
        const QStringList f = places[i].split(QLatin1Char(':'));
        s.setArrayIndex(i);
        s.setValue(QStringLiteral("TopObject"), f.value(0));
        s.setValue(QStringLiteral("TopObjectTmpltNum"), f.value(1));
        s.setValue(QStringLiteral("BottomObject"), f.value(2));
        s.setValue(QStringLiteral("BottomObjectTmpltNum"), f.value(3));
    }
    s.endArray();
}

QStringList comboTexts(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

MSemObject* object(qint64 id, int tmplt)
{
    auto* o = new MSemObject;
    o->Sem_Id = id;
    o->templateNo = quint16(tmplt);
    return o;
}

// A list of the test's own copy, its rows standing for the objects (not owned by the list).
FindTabWidget* listOf(const QList<MSemObject*>& objs)
{
    auto* list = new FindTabWidget;
    for (MSemObject* o : objs) {
        auto* item = new QStandardItem(QString::number(o->Sem_Id));
        item->setData(quint64(quintptr(o)), ObjectRole);
        list->itemModel->appendRow(item);
    }
    return list;
}

QList<int> selectedRows(FindTabWidget* list)
{
    QList<int> rows;
    for (const QModelIndex& i : list->listView->selectionModel()->selectedIndexes())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

template <typename T> T call(QObject* o, const char* method)
{
    T value{};
    if (!QMetaObject::invokeMethod(o, method, Qt::DirectConnection, QReturnArgument<T>(QMetaType::typeName(qMetaTypeId<T>()), value)))
        qWarning("%s: no such seam", method);
    return value;
}

// The plug-in's container for map window i.
QWidget* container(QObject* find, int i)
{
    QWidget* w = nullptr;
    QMetaObject::invokeMethod(find, "TabWidget", Qt::DirectConnection, Q_RETURN_ARG(QWidget*, w), Q_ARG(int, i));
    return w;
}

// The highlight traces of a map window's model.
QList<MapQt::MapPrimitive*> traces(MapQt::DinamicMapModel* model)
{
    MapQt::MapRegion* r = model ? model->region(HighlightRegionKey) : nullptr;
    if (!r || r->layers.isEmpty() || r->layers[0]->objects.isEmpty())
        return {};
    return r->layers[0]->objects[0]->primitives;
}

// The profile message for "Allow mouse" off, worked out by hand: qint32 1 (one entry); the key's
// byte length 42 (21 UTF-16 code units) and the code units big-endian; the value's length 1 and
// its byte "0". 4 + 4 + 42 + 4 + 1 = 55 bytes.
QByteArray handProfileMessage(char value)
{
    QByteArray b("\x00\x00\x00\x01\x00\x00\x00\x2a", 8);
    for (char c : QByteArray("FindPlugin/AllowMouse")) {
        b.append('\0');
        b.append(c);
    }
    b.append(QByteArray("\x00\x00\x00\x01", 4));
    b.append(value);
    return b;
}

} // namespace

class TestFindShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // The test's own copy of the class, before any host.
    void selectionInASet_data();
    void selectionInASet();
    void selectionById();
    void topSelectionTakesEveryMatch();

    // The module in the host with the real map plug-in.
    void pluginObject();
    void eventsRecordTheirTime_data();
    void eventsRecordTheirTime();
    void mouseMoveKeepsPositionAndHidesHint();
    void highlightBlinksAndEscClears();
    void highlightLeftInAnotherModelIsTakenFromThere();
    void activeMapWindowChange();
    void places_data();
    void places();
    void optionPage();
    void timeoutBounds_data();
    void timeoutBounds();
    void closeSendsProfileEntry();

    // Fresh hosts (stand-in map): the profile is applied once per user.
    void profileSetsAllowMouse_data();
    void profileSetsAllowMouse();
    // The database back end: the place shown at start finds the templates and link tables.
    void databaseStartPlaceFillsTabs();

private:
    bool startHost(const QString& map, int windows);
    QObject* findObject() const;
    QString findIni() const { return fixture->dir.filePath(QStringLiteral("Settings/Find.ini")); }
    MapInterface* map() const { return fixture->host->GetMapInterface(); }

    QTemporaryDir mapDir;
    std::unique_ptr<HostFixture> fixture;
};

void TestFindShell::initTestCase()
{
    QVERIFY(mapDir.isValid());
    std::unique_ptr<MGraphObjects> town(generateTown(TownOptions{400, 17}));
    QList<AddressRow> rows = townAddresses(town.get(), 40);
    QCOMPARE(rows.value(1).semId, kTown);
    QCOMPARE(rows.value(2).semId, kStreet);
    QCOMPARE(rows.value(3).name, QStringLiteral("1"));
    AddressRow noField;
    noField.semId = kNoField;
    noField.templateNo = 10;
    noField.upper = kStreet;
    AddressRow emptyName = noField;
    emptyName.semId = kEmptyName;
    emptyName.name = QLatin1String("");
    rows << noField << emptyName;
    QString error;
    QVERIFY2(writeAddressSemBase(mapDir.path(), rows, &error), qPrintable(error));
    QCOMPARE(rows.value(0).semId, kRegion);
}

void TestFindShell::cleanupTestCase()
{
    fixture.reset();
}

bool TestFindShell::startHost(const QString& map, int windows)
{
    fixture.reset();
    fixture = std::make_unique<HostFixture>();
    if (!fixture->dir.isValid())
        return false;
    qputenv("TESSIL_CLIENT_DIR", fixture->dir.path().toUtf8());
    {
        QSettings s(fixture->dir.filePath(QStringLiteral("Settings/Lumo.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/LoadFromSql"), false);
        s.setValue(QStringLiteral("Base/PathToMap"), mapDir.path());
    }
    return fixture->start({{map, QStringLiteral("a_map.so")},
                           {QStringLiteral("connection"), QStringLiteral("b_connection.so")},
                           {QStringLiteral(FIND_PLUGIN), QStringLiteral("c_find.so")}},
                          windows);
}

QObject* TestFindShell::findObject() const
{
    if (!fixture || !fixture->host)
        return nullptr;
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (p->plugin->Name() == QLatin1String("FindPlugin"))
            return p->object;
    return nullptr;
}

// ---- row selection (the test's own copy) ----

void TestFindShell::selectionInASet_data()
{
    QTest::addColumn<int>("tabs");       // 0: an empty set; 2: streets (9), houses (10)
    QTest::addColumn<qint64>("id");      // 0: no object
    QTest::addColumn<int>("tmplt");
    QTest::addColumn<QString>("filter"); // on the house list
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("houseRows");

    QTest::newRow("no object: nothing changes") << 2 << qint64(0) << 10 << QString() << false << 1 << QList<int>{};
    QTest::newRow("empty set") << 0 << kHouse1 << 10 << QString() << false << -1 << QList<int>{};
    QTest::newRow("template no tab lists: tab 0") << 2 << kTown << 6 << QString() << false << 0 << QList<int>{};
    QTest::newRow("house in the second tab") << 2 << kHouse2 << 10 << QString() << true << 1 << QList<int>{1};
    QTest::newRow("same id, other template: not found") << 2 << kHouse2 << 9 << QString() << false << 0 << QList<int>{};
    QTest::newRow("row hidden by the filter") << 2 << kHouse2 << 10 << QString::number(kHouse1) << false << 0
                                              << QList<int>{};
    QTest::newRow("filtered list, shown row") << 2 << kHouse1 << 10 << QString::number(kHouse1) << true << 1
                                              << QList<int>{0};
}

void TestFindShell::selectionInASet()
{
    QFETCH(int, tabs);
    QFETCH(qint64, id);
    QFETCH(int, tmplt);
    QFETCH(QString, filter);
    QFETCH(bool, found);
    QFETCH(int, current);
    QFETCH(QList<int>, houseRows);

    QTemporaryDir client;
    qputenv("TESSIL_CLIENT_DIR", client.path().toUtf8());
    Find find;
    std::unique_ptr<MSemObject> street(object(kStreet, 9)), h1(object(kHouse1, 10)), h2(object(kHouse2, 10));
    QTabWidget set;
    FindTabWidget* streets = nullptr;
    FindTabWidget* houses = nullptr;
    if (tabs == 2) {
        streets = listOf({street.get()});
        houses = listOf({h1.get(), h2.get()});
        set.addTab(streets, QStringLiteral("Streets"));
        set.addTab(houses, QStringLiteral("Houses"));
        set.setCurrentIndex(1);
        if (!filter.isEmpty())
            houses->filterModel->setFilterFixedString(filter);
    }
    std::unique_ptr<MSemObject> wanted(id ? object(id, tmplt) : nullptr);
    QCOMPARE(find.SetSelection(&set, wanted.get()), found);
    QCOMPARE(set.currentIndex(), current);
    if (houses) {
        // Selected rows are rows of the shown (filtered) list.
        QCOMPARE(selectedRows(houses), houseRows);
        QCOMPARE(selectedRows(streets), QList<int>{});
    }
}

void TestFindShell::selectionById()
{
    QTemporaryDir client;
    qputenv("TESSIL_CLIENT_DIR", client.path().toUtf8());
    Find find;
    std::unique_ptr<MSemObject> h1(object(kHouse1, 10)), h2(object(kHouse2, 10)), h2b(object(kHouse2, 10));
    std::unique_ptr<FindTabWidget> list(listOf({h1.get(), h2.get(), h2b.get()}));
    // No row of the id: true, nothing selected.
    QVERIFY(find.SetSelection(list.get(), kTown));
    QCOMPARE(selectedRows(list.get()), QList<int>{});
    // The first of two rows of the id, and it is current.
    QVERIFY(find.SetSelection(list.get(), kHouse2));
    QCOMPARE(selectedRows(list.get()), QList<int>{1});
    QCOMPARE(list->listView->currentIndex().row(), 1);
}

void TestFindShell::topSelectionTakesEveryMatch()
{
    QTemporaryDir client;
    qputenv("TESSIL_CLIENT_DIR", client.path().toUtf8());
    Find find;
    std::unique_ptr<MSemObject> h1(object(kHouse1, 10)), h2(object(kHouse2, 10)), h2b(object(kHouse2, 10));
    FindTabWidget* list = listOf({h2.get(), h1.get(), h2b.get()});
    QTabWidget* top = find.TopTabs();
    top->addTab(list, QStringLiteral("Houses"));
    top->setCurrentWidget(list);
    MSearchHistoryStep step;
    // Without a lower object nothing is selected.
    find.SetTopSelection(&step);
    QCOMPARE(selectedRows(list), QList<int>{});
    step.lower = object(kHouse2, 10);
    find.SetTopSelection(&step);
    QCOMPARE(selectedRows(list), (QList<int>{0, 2}));
    QCOMPARE(list->listView->currentIndex().row(), 2);
    // The rows are the test's: the list leaves the set before the plug-in empties it.
    top->removeTab(top->indexOf(list));
    delete list;
}

// ---- the module in the host ----

void TestFindShell::pluginObject()
{
    QVERIFY(startHost(QStringLiteral(LUMO_PLUGIN), 2));
    QObject* find = findObject();
    QVERIFY2(find, qPrintable(fixture->host->loadErrors().join(QStringLiteral("; "))));
    auto* plugin = qobject_cast<PluginInterface*>(find);
    QVERIFY(plugin);
    QCOMPARE(plugin->Name(), QStringLiteral("FindPlugin"));
    QCOMPARE(plugin->Hint(), QStringLiteral("Find"));
    QVERIFY(plugin->ListActions() && plugin->ListActions()->isEmpty());
    // The host hands the plug-in out as the find service.
    QCOMPARE(fixture->host->GetFindInterface(), qobject_cast<FindInterface*>(find));
    QCOMPARE(call<int>(find, "BaseType"), 0);
    // One container per map window; the active window (0) holds the panel.
    QCOMPARE(call<int>(find, "TabWidgetCount"), 2);
    auto* panel = call<QWidget*>(find, "Panel");
    QVERIFY(panel);
    QCOMPARE(panel->parentWidget(), container(find, 0));
    auto* allow = call<QCheckBox*>(find, "AllowMouse");
    QVERIFY(allow && allow->isChecked());
    QCOMPARE(allow->text(), QStringLiteral("Allow mouse"));
    QStringList texts;
    for (QAction* a : panel->findChildren<QAction*>())
        texts << a->text();
    for (QAction* a : find->findChildren<QAction*>())
        texts << a->text();
    QVERIFY(texts.contains(QStringLiteral("Up the link")));
    QVERIFY(texts.contains(QStringLiteral("Add place")));
    QVERIFY(texts.contains(QStringLiteral("Delete place")));
}

void TestFindShell::eventsRecordTheirTime_data()
{
    QTest::addColumn<QString>("signal");
    QTest::newRow("primitives clicked") << QStringLiteral("primitivesClicked");
    QTest::newRow("primitives hinted") << QStringLiteral("primitivesHinted");
    QTest::newRow("dynamic objects clicked") << QStringLiteral("dynamicClicked");
    QTest::newRow("dynamic objects hinted, second window") << QStringLiteral("dynamicHinted");
}

void TestFindShell::eventsRecordTheirTime()
{
    QFETCH(QString, signal);
    QObject* find = findObject();
    QVERIFY(find);
    // Both windows' notifiers reach the plug-in.
    Notifyer* n = map()->GetMapNotifyer(signal == QLatin1String("dynamicHinted") ? 1 : 0);
    QVERIFY(n);
    QList<MapPrimitiveRib> ribs;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    const QDateTime before = QDateTime::currentDateTime();
    QTest::qWait(5);
    if (signal == QLatin1String("primitivesClicked"))
        n->OnMapPrimitivesClicked(&ribs, 1, 2, &press);
    else if (signal == QLatin1String("primitivesHinted"))
        n->OnMapPrimitivesHinted(&ribs, 1, 2);
    else if (signal == QLatin1String("dynamicClicked"))
        n->OnDynamicObjectsClicked(&ribs);
    else
        n->OnDynamicObjectsHinted(&ribs);
    const QDateTime at = call<QDateTime>(find, "LastMapEventTime");
    QVERIFY(at.isValid());
    QVERIFY(at > before);
    QVERIFY(at <= QDateTime::currentDateTime());
}

void TestFindShell::mouseMoveKeepsPositionAndHidesHint()
{
    QObject* find = findObject();
    QVERIFY(find);
    QWidget* mapWidget = map()->CentralTab(0);
    QVERIFY(mapWidget);
    QToolTip::showText(QPoint(30, 40), QStringLiteral("hint"), mapWidget);
    QTRY_VERIFY(QToolTip::isVisible());
    QMouseEvent move(QEvent::MouseMove, QPointF(7, 8), QPointF(100, 200), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    map()->GetMapNotifyer(0)->OnMapMouseMove(1, 2, &move);
    QCOMPARE(call<QPoint>(find, "MouseGlobalPos"), QPoint(100, 200));
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestFindShell::highlightBlinksAndEscClears()
{
    QObject* find = findObject();
    QVERIFY(find);
    MapQt::DinamicMapModel* model = map()->GetMapModel(0);
    QVERIFY(model);
    QCOMPARE(call<int>(find, "ActiveMap"), 0);
    int n = -2;
    QVERIFY(QMetaObject::invokeMethod(find, "AddHighlightTrace", Q_RETURN_ARG(int, n),
                                      Q_ARG(QList<int>, (QList<int>{10, 20, 30, 40, 50, 60}))));
    QCOMPARE(n, 1);
    QVERIFY(QMetaObject::invokeMethod(find, "AddHighlightTrace", Q_RETURN_ARG(int, n), Q_ARG(QList<int>, (QList<int>{1, 2}))));
    QCOMPARE(n, 2);
    // A trace without points is not drawn.
    QVERIFY(QMetaObject::invokeMethod(find, "AddHighlightTrace", Q_RETURN_ARG(int, n), Q_ARG(QList<int>, QList<int>{})));
    QCOMPARE(n, 2);
    QList<MapQt::MapPrimitive*> t = traces(model);
    QCOMPARE(t.size(), 2);
    auto* first = static_cast<MapQt::MapTrace*>(t[0]);
    QCOMPARE(first->count, 3);
    QCOMPARE(first->points[2], QPoint(50, 60));
    for (MapQt::MapPrimitive* p : t) {
        QCOMPARE(p->pen->color(), QColor(Qt::blue));
        QCOMPARE(p->pen->width(), 3);
    }
    QVERIFY(call<bool>(find, "IsShining"));
    // One blink step turns every trace white, the next blue again.
    QVERIFY(QMetaObject::invokeMethod(find, "OnShineTimeOut"));
    for (MapQt::MapPrimitive* p : traces(model))
        QCOMPARE(p->pen->color(), QColor(Qt::white));
    QVERIFY(QMetaObject::invokeMethod(find, "OnShineTimeOut"));
    for (MapQt::MapPrimitive* p : traces(model))
        QCOMPARE(p->pen->color(), QColor(Qt::blue));
    // Esc on the map: no highlight, no blinking.
    map()->GetMapNotifyer(0)->OnKeyPressEsc();
    QVERIFY(!model->contains(HighlightRegionKey));
    QVERIFY(!call<bool>(find, "IsShining"));
    // Esc without a highlight is harmless.
    map()->GetMapNotifyer(0)->OnKeyPressEsc();
    QVERIFY(!model->contains(HighlightRegionKey));
}

// The highlight stands in window 0's model when the host binds window 1 (SetMapModel switches the
// plug-in's current model): Esc must take the region out of window 0's model, not look for it in
// window 1's and free it while window 0 still draws it.
void TestFindShell::highlightLeftInAnotherModelIsTakenFromThere()
{
    QObject* find = findObject();
    QVERIFY(find);
    auto* plugin = qobject_cast<PluginInterface*>(find);
    int n = 0;
    QVERIFY(QMetaObject::invokeMethod(find, "AddHighlightTrace", Q_RETURN_ARG(int, n), Q_ARG(QList<int>, (QList<int>{1, 2, 3, 4}))));
    QCOMPARE(n, 1);
    QVERIFY(map()->GetMapModel(0)->contains(HighlightRegionKey));
    plugin->SetMapModel(nullptr, 1);
    map()->GetMapNotifyer(1)->OnKeyPressEsc();
    QVERIFY(!map()->GetMapModel(0)->contains(HighlightRegionKey));
    QVERIFY(!map()->GetMapModel(1)->contains(HighlightRegionKey));
    // Window 0 repaints without the freed region.
    map()->RepaintMap(0);
    QTest::qWait(50);
    plugin->SetMapModel(nullptr, 0);
}

void TestFindShell::activeMapWindowChange()
{
    QObject* find = findObject();
    QVERIFY(find);
    auto* plugin = qobject_cast<PluginInterface*>(find);
    int n = 0;
    QVERIFY(QMetaObject::invokeMethod(find, "AddHighlightTrace", Q_RETURN_ARG(int, n), Q_ARG(QList<int>, (QList<int>{1, 2, 3, 4}))));
    // An index outside the containers changes only the active index.
    plugin->ChangeActiveMapModel(5);
    QCOMPARE(call<int>(find, "ActiveMap"), 5);
    QVERIFY(map()->GetMapModel(0)->contains(HighlightRegionKey));
    QCOMPARE(call<QWidget*>(find, "Panel")->parentWidget(), container(find, 0));
    plugin->ChangeActiveMapModel(0);
    QVERIFY(QMetaObject::invokeMethod(find, "AddHighlightTrace", Q_RETURN_ARG(int, n), Q_ARG(QList<int>, (QList<int>{1, 2, 3, 4}))));
    // Window 1: the highlight goes, the panel moves into window 1's container.
    plugin->ChangeActiveMapModel(1);
    QCOMPARE(call<int>(find, "ActiveMap"), 1);
    QVERIFY(!map()->GetMapModel(0)->contains(HighlightRegionKey));
    QVERIFY(!map()->GetMapModel(1)->contains(HighlightRegionKey));
    QCOMPARE(call<QWidget*>(find, "Panel")->parentWidget(), container(find, 1));
    // A new highlight goes into window 1's model.
    QVERIFY(QMetaObject::invokeMethod(find, "AddHighlightTrace", Q_RETURN_ARG(int, n), Q_ARG(QList<int>, (QList<int>{1, 2, 3, 4}))));
    QVERIFY(map()->GetMapModel(1)->contains(HighlightRegionKey));
    QVERIFY(QMetaObject::invokeMethod(find, "sEscape"));
    plugin->ChangeActiveMapModel(0);
}

void TestFindShell::places_data()
{
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("actions"); // show:<i>, add, erase
    QTest::addColumn<QStringList>("combo");
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("steps"); // history steps the rows added

    const QString town = QString::fromUtf8("Город 1"), street = QString::fromUtf8("улица Садовая 1");
    const QString s1 = place(kTown, 6, kStreet, 9), h1 = place(kStreet, 9, kHouse1, 10), h2 = place(kStreet, 9, kHouse2, 10);
    // Not in the base; the top bit set on both ids: written back as the same signed text.
    const QString gone = place(Q_INT64_C(-9223372036854775807), 9, -5, 10);

    QTest::newRow("start shows the last place") << QStringList{s1, h1} << QStringList{} << QStringList{street, "1"}
                                                << QStringList{s1, h1} << 1 << 1;
    QTest::newRow("a place not found stays in the file at erase")
        << QStringList{s1, gone, h1} << QStringList{"erase"} << QStringList{street} << QStringList{s1, gone} << 0 << 1;
    QTest::newRow("add goes after the last saved entry")
        << QStringList{s1, gone} << QStringList{"add"} << QStringList{street, street} << QStringList{s1, gone, s1} << 0 << 1;
    QTest::newRow("A B C, B shown: erase B, then C")
        << QStringList{s1, h1, h2} << QStringList{"show:1", "erase", "erase"} << QStringList{street} << QStringList{s1} << 0
        << 2;
    QTest::newRow("erase leaves the next entry shown")
        << QStringList{s1, h1, h2} << QStringList{"show:1", "erase"} << QStringList{street, "2"} << QStringList{s1, h2} << 1
        << 2;
    QTest::newRow("the same place again adds no step")
        << QStringList{s1, h1} << QStringList{"show:1", "show:1"} << QStringList{street, "1"} << QStringList{s1, h1} << 1 << 1;
    QTest::newRow("an index outside the list does nothing")
        << QStringList{s1} << QStringList{"show:3", "show:-1"} << QStringList{street} << QStringList{s1} << 0 << 1;
    QTest::newRow("names: no field 1, an empty one")
        << QStringList{place(kStreet, 9, kNoField, 10), place(kStreet, 9, kEmptyName, 10)} << QStringList{}
        << QStringList{"none", "no name"} << QStringList{place(kStreet, 9, kNoField, 10), place(kStreet, 9, kEmptyName, 10)}
        << 1 << 1;
    QTest::newRow("no upper object: shown, not added")
        << QStringList{place(0, 0, kTown, 6)} << QStringList{"add"} << QStringList{town} << QStringList{place(0, 0, kTown, 6)}
        << 0 << 1;
    QTest::newRow("no place: erase and add do nothing")
        << QStringList{} << QStringList{"erase", "add"} << QStringList{} << QStringList{} << 0 << 0;
    QTest::newRow("nothing found at all: kept, nothing shown")
        << QStringList{gone} << QStringList{"erase"} << QStringList{} << QStringList{gone} << 0 << 0;
}

void TestFindShell::places()
{
    QFETCH(QStringList, saved);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, combo);
    QFETCH(QStringList, file);
    QFETCH(int, index);
    QFETCH(int, steps);
    QObject* find = findObject();
    QVERIFY(find);
    writeSavedPlaces(findIni(), saved);
    {
        QSettings s(findIni(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Main/UseOsmInfo"), true);
    }
    // An empty history: then the places are read as at start.
    QVERIFY(QMetaObject::invokeMethod(find, "TestBtnClicked"));
    const int before = call<int>(find, "HistoryCount");
    QVERIFY(QMetaObject::invokeMethod(find, "ReloadPlaces"));
    for (const QString& a : actions) {
        if (a.startsWith(QLatin1String("show:")))
            QVERIFY(QMetaObject::invokeMethod(find, "FindPlace", Q_ARG(int, a.mid(5).toInt())));
        else if (a == QLatin1String("add"))
            QVERIFY(QMetaObject::invokeMethod(find, "AddPlaceBtnClicked"));
        else if (a == QLatin1String("erase"))
            QVERIFY(QMetaObject::invokeMethod(find, "ErasePlaceBtnClicked"));
    }
    auto* selector = call<QComboBox*>(find, "PlacesCombo");
    QCOMPARE(comboTexts(selector), combo);
    QCOMPARE(readSavedPlaces(findIni()), file);
    QCOMPARE(call<int>(find, "PlaceCount"), combo.size());
    QCOMPARE(call<int>(find, "PlaceIndex"), index);
    // The selector shows the place shown last.
    if (!combo.isEmpty())
        QCOMPARE(selector->currentIndex(), index);
    QCOMPARE(call<int>(find, "HistoryCount") - before, steps);
    // Other groups of the file stay.
    QCOMPARE(QSettings(findIni(), QSettings::IniFormat).value(QStringLiteral("Main/UseOsmInfo")).toBool(), true);
}

void TestFindShell::optionPage()
{
    QObject* find = findObject();
    QVERIFY(find);
    QFile::remove(findIni());
    QPointer<QDialog> dialog = fixture->host->openSettings();
    QVERIFY(dialog);
    QWidget* page = dialog->findChild<QWidget*>(QStringLiteral("Find"));
    QVERIFY(page);
    // The host's settings window is three levels above the page.
    QCOMPARE(page->parent()->parent()->parent(), static_cast<QObject*>(dialog.data()));
    auto* check = page->findChild<QCheckBox*>();
    auto* spin = page->findChild<QSpinBox*>();
    QPushButton *ok = nullptr, *cancel = nullptr, *save = nullptr;
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
        if (b->text() == QLatin1String("OK"))
            ok = b;
        else if (b->text() == QLatin1String("Cancel"))
            cancel = b;
        else if (b->text() == QLatin1String("Save"))
            save = b;
    }
    QVERIFY(check && spin && ok && cancel && save);
    // A fresh installation.
    QVERIFY(!check->isChecked());
    QCOMPARE(spin->value(), 350);
    QCOMPARE(spin->minimum(), 1);
    QCOMPARE(spin->maximum(), 999);
    QVERIFY(!cancel->isEnabled() && !save->isEnabled());
    // Two toggles bring the value back and still count as a change.
    check->click();
    check->click();
    QVERIFY(cancel->isEnabled() && save->isEnabled());
    cancel->click();
    QVERIFY(!cancel->isEnabled() && !save->isEnabled());
    // Save: the file, one settings-changed signal, the plug-in's values through it.
    QSignalSpy changed(fixture->host->GetKernelNotifyer(), &KernelNotifyer::OnSettingsChangedSignal);
    check->click();
    spin->setValue(42);
    save->click();
    QCOMPARE(changed.size(), 1);
    {
        QSettings s(findIni(), QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("Main/UseOsmInfo")).toString(), QStringLiteral("true"));
        QCOMPARE(s.value(QStringLiteral("Main/Timeout")).toInt(), 42);
        // The service address is no option of the page.
        QVERIFY(!s.contains(QStringLiteral("Main/OsmBaseUrl")));
    }
    QVERIFY(call<bool>(find, "UseOsmInfo"));
    QCOMPARE(call<int>(find, "Timeout"), 42);
    QCOMPARE(call<QString>(find, "OsmBaseUrl"), QStringLiteral("https://nominatim.openstreetmap.org"));
    QVERIFY(!save->isEnabled());
    // OK saves and closes the host's settings window.
    check->click();
    ok->click();
    QCOMPARE(changed.size(), 2);
    QVERIFY(!call<bool>(find, "UseOsmInfo"));
    QTRY_VERIFY(dialog.isNull() || !dialog->isVisible());
}

void TestFindShell::timeoutBounds_data()
{
    QTest::addColumn<QString>("stored"); // empty: no key
    QTest::addColumn<int>("timeout");
    QTest::newRow("absent") << QString() << 350;
    QTest::newRow("in range") << QStringLiteral("120") << 120;
    QTest::newRow("lowest") << QStringLiteral("1") << 1;
    QTest::newRow("zero: no wait at all") << QStringLiteral("0") << 1;
    QTest::newRow("-1: a 65 s freeze in 16 bits") << QStringLiteral("-1") << 1;
    QTest::newRow("65536: zero in 16 bits") << QStringLiteral("65536") << 999;
    QTest::newRow("above the page's range") << QStringLiteral("1000") << 999;
    QTest::newRow("not a number") << QStringLiteral("abc") << 350;
}

void TestFindShell::timeoutBounds()
{
    QFETCH(QString, stored);
    QFETCH(int, timeout);
    QObject* find = findObject();
    QVERIFY(find);
    {
        QSettings s(findIni(), QSettings::IniFormat);
        s.remove(QStringLiteral("Main"));
        if (!stored.isEmpty())
            s.setValue(QStringLiteral("Main/Timeout"), stored);
    }
    fixture->host->GetKernelNotifyer()->OnSettingsChanged();
    QCOMPARE(call<int>(find, "Timeout"), timeout);
    std::unique_ptr<QWidget> page(qobject_cast<PluginInterface*>(find)->GetOptionWidget());
    QCOMPARE(page->findChild<QSpinBox*>()->value(), timeout);
}

void TestFindShell::closeSendsProfileEntry()
{
    QObject* find = findObject();
    QVERIFY(find);
    QObject* connection = nullptr;
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (qobject_cast<ConnectionInterface*>(p->object))
            connection = p->object;
    QVERIFY(connection);
    auto* allow = call<QCheckBox*>(find, "AllowMouse");
    for (const bool on : {false, true}) {
        allow->setChecked(on);
        QCloseEvent e;
        e.ignore();
        qobject_cast<PluginInterface*>(find)->closeEvent(&e);
        QVERIFY(e.isAccepted());
        QByteArray sent;
        QVERIFY(QMetaObject::invokeMethod(connection, "sentData", Q_RETURN_ARG(QByteArray, sent),
                                          Q_ARG(QByteArray, "Save_profile")));
        QVERIFY(probe::calls().contains(QStringLiteral("Connection:SetCommand:Profilekeep1/Save_profile")));
        QCOMPARE(sent.size(), 55);
        QCOMPARE(sent, handProfileMessage(on ? '1' : '0'));
    }
    // Its answer comes after the close: an entry refused is logged.
    QByteArray command = "Save_profile", answer;
    {
        QDataStream s(&answer, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        s << QMap<QString, QString>{{QStringLiteral("FindPlugin/AllowMouse"), QStringLiteral("the entry is too large")}};
    }
    QTest::ignoreMessage(QtWarningMsg, "Find: the profile entry FindPlugin/AllowMouse was not saved: the entry is too large");
    qobject_cast<PluginInterface*>(find)->AnswerFromServer(command, answer);
}

void TestFindShell::profileSetsAllowMouse_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<QByteArray>("value"); // null: no entry
    QTest::addColumn<bool>("after");
    QTest::newRow("1 checks") << false << QByteArray("1") << true;
    QTest::newRow("0 unchecks") << true << QByteArray("0") << false;
    QTest::newRow("not a number unchecks") << true << QByteArray("yes") << false;
    QTest::newRow("no entry leaves it unchecked") << false << QByteArray() << false;
    QTest::newRow("no entry leaves it checked") << true << QByteArray() << true;
}

void TestFindShell::profileSetsAllowMouse()
{
    QFETCH(bool, before);
    QFETCH(QByteArray, value);
    QFETCH(bool, after);
    QVERIFY(startHost(QStringLiteral("map"), 1));
    QObject* find = findObject();
    QVERIFY(find);
    auto* allow = call<QCheckBox*>(find, "AllowMouse");
    allow->setChecked(before);
    QMap<QString, QByteArray>* profile = fixture->host->GetProfile();
    profile->clear();
    if (!value.isNull())
        profile->insert(QStringLiteral("FindPlugin/AllowMouse"), value);
    fixture->host->GetKernelNotifyer()->OnProfileRecieved();
    QCOMPARE(allow->isChecked(), after);
    // The same user's profile again (a silent re-login) brings the stored choice, not the
    // operator's since: it is not applied.
    allow->setChecked(!after);
    profile->insert(QStringLiteral("FindPlugin/AllowMouse"), after ? QByteArray("1") : QByteArray("0"));
    fixture->host->GetKernelNotifyer()->OnProfileRecieved();
    QCOMPARE(allow->isChecked(), !after);
}

// Showing a place at start walks the link tables: the template and table lists must exist by
// then (they were read after it, and the place showed no tabs).
void TestFindShell::databaseStartPlaceFillsTabs()
{
    TestDatabase tdb(QStringLiteral("findshell"));
    REQUIRE_TEST_DB(tdb);
    std::unique_ptr<MGraphObjects> town(generateTown(TownOptions{400, 17}));
    QString error;
    QVERIFY2(writeAddresses(tdb, townAddresses(town.get(), 40), &error), qPrintable(error));
    fixture.reset();
    fixture = std::make_unique<HostFixture>();
    qputenv("TESSIL_CLIENT_DIR", fixture->dir.path().toUtf8());
    {
        QSettings s(fixture->dir.filePath(QStringLiteral("Settings/Lumo.ini")), QSettings::IniFormat);
        tdb.writeBaseKeys(s);
        s.setValue(QStringLiteral("Base/LoadFromSql"), true);
    }
    writeSavedPlaces(findIni(), {place(kTown, 6, kStreet, 9), place(kStreet, 9, 999, 10)});
    QVERIFY(fixture->start({{QStringLiteral("map"), QStringLiteral("a_map.so")},
                            {QStringLiteral("connection"), QStringLiteral("b_connection.so")},
                            {QStringLiteral(FIND_PLUGIN), QStringLiteral("c_find.so")}}));
    QObject* find = findObject();
    QVERIFY(find);
    QCOMPARE(call<int>(find, "BaseType"), 1);
    // The second place's house is not in the base: no entry, but it stays in the file.
    QCOMPARE(comboTexts(call<QComboBox*>(find, "PlacesCombo")), QStringList{QString::fromUtf8("улица Садовая 1")});
    // The street's forty houses under it (template 10 linked to 9).
    auto* bottom = call<QTabWidget*>(find, "BottomTabs");
    QVERIFY(bottom);
    QCOMPARE(bottom->count(), 1);
    auto* list = qobject_cast<QWidget*>(bottom->widget(0));
    QVERIFY(list);
    auto* model = list->findChild<QStandardItemModel*>();
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 40);
    QVERIFY(QMetaObject::invokeMethod(find, "ErasePlaceBtnClicked"));
    QCOMPARE(readSavedPlaces(findIni()), QStringList{place(kStreet, 9, 999, 10)});
    fixture.reset();
}

QTEST_MAIN(TestFindShell)
#include "tst_find_shell.moc"
