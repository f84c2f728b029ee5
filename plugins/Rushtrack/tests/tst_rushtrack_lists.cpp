// The fast player's sums between the flags and its object list, on new_player made here in a
// client host with the real map plug-in (software QtQuick, offscreen), fed route answers built
// by hand: the three sums against hand figures, the engine-work box, selection, following,
// centring marks, and a reload that leaves nothing pointing at the old tracks.

#include "common/treeobjcheckable.h"
#include "plugins/Rushtrack/complextimescale.h"
#include "plugins/Rushtrack/new_player.h"
#include "plugins/Rushtrack/rushtrackrequest.h"
#include "plugins/Rushtrack/rushtrackroutedata.h"
#include "plugins/Rushtrack/widgetobjsfromto.h"
#include "plugins/track/playroute.h"
#include "plugins/track/traceviewer.h"
#include "shell/testing/hostfixture.h"

#include <QAbstractProxyModel>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// 2023-11-14 22:13:20 UTC; every time below is T0 + the seconds named.
constexpr uint T0 = 1700000000;
constexpr int kCar = 7, kVan = 8, kBus = 9;

// Car 7 drives north along the meridian 37.5 E from 55.00 N, 0.01 degree per 1000 s (records
// at 0, 1000, ..., 5000). One step is R * 0.01 * pi / 180 with the drawing's R = 6378140 m:
// 6378140 * 1.745329252e-4 = 1113.1954 m, so the server's running totals are k * 1.1131954 km.
constexpr double kStepKm = 1.1131954;
constexpr int kX = 375000000;
constexpr int kY0 = 550000000;
constexpr int kStepY = 100000;

New_Sens sens(float v)
{
    New_Sens s;
    s.value = v;
    return s;
}

QMap<int, New_Sens> record(int x, int y, float speed)
{
    return {{1, sens(float(x))}, {2, sens(float(y))}, {3, sens(speed)}, {4, sens(0)}};
}

// Car 7 (engine sensor 145, heater 143): distance totals k * kStepKm; plain totals 0.9 k;
// engine on from 0 to 2000 (totals 0, 1000, 2000, 2000, 2000, 2000); heater on from 1275 to
// 5000 (totals 0, 0, 725, 1725, 2725, 3725). Van 8 (no engine sensor): records at 500, 2500,
// distance totals 0 and 2.5. Flags: car 3000 / 4000, van 500 / 2500 (both before the car's
// start flag).
RushtrackRouteData carAndVan()
{
    RushtrackRouteData d;
    d.sensorTypes.insert(kCar, {143, 145});
    d.sensorTypes.insert(kVan, {});
    const int engine[] = {0, 1000, 2000, 2000, 2000, 2000};
    const int heater[] = {0, 0, 725, 1725, 2725, 3725};
    for (int k = 0; k < 6; ++k) {
        const uint t = T0 + 1000 * uint(k);
        QMap<int, New_Sens> rec = record(kX, kY0 + kStepY * k, 40);
        rec.insert(145, sens(k < 2 ? 1 : 0));
        rec.insert(143, sens(k >= 2 ? 1 : 0));
        d.samples[kCar].insert(t, rec);
        d.distance[kCar].insert(int(t), kStepKm * k);
        d.plainDistance[kCar].insert(int(t), 0.9 * k);
        d.engineTime[kCar].insert(int(t), engine[k]);
        d.heaterTime[kCar].insert(int(t), heater[k]);
    }
    d.samples[kVan].insert(T0 + 500, record(kX + 1000000, kY0, 0));
    d.samples[kVan].insert(T0 + 2500, record(kX + 1000000, kY0, 0));
    d.distance[kVan].insert(int(T0 + 500), 0);
    d.distance[kVan].insert(int(T0 + 2500), 2.5);
    d.startFlags.insert(kCar, int(T0 + 3000));
    d.currentFlags.insert(kCar, int(T0 + 4000));
    d.startFlags.insert(kVan, int(T0 + 500));
    d.currentFlags.insert(kVan, int(T0 + 2500));
    return d;
}

QIcon square(Qt::GlobalColor colour)
{
    QPixmap p(32, 32);
    p.fill(colour);
    return QIcon(p);
}

int iconWidth(const QStandardItem* item)
{
    return item->icon().actualSize(QSize(64, 32)).width();
}

} // namespace

class TestRushtrackLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sumsBetweenFlags_data();
    void sumsBetweenFlags();
    void engineBox();
    void workTimeSwitches();
    void tracksAreNamed();
    void selection();
    void flagsFollowTheObjectUntilMoved();
    void rightPress();
    void following();
    void centringMarks();
    void reloadKeepsNoStalePointers();
    void selectionRefusesLoads();

private:
    void load(const RushtrackRouteData& tables, const QList<int>& requested);
    QStandardItemModel* treeItems() const;
    QStandardItem* item(int id) const;
    QModelIndex index(int id) const;
    void setFlags(uint start, uint current);
    QString status() const { return player->selectionPanel()->statusBar->currentMessage(); }
    QCheckBox* runBox() const { return player->JournalTab(nullptr)->findChild<QCheckBox*>(); }
    // The box sits in the tool bar through an action, which is what is shown or hidden.
    bool runBoxShown() const;
    void centreMapAway();

    HostFixture fixture;
    std::unique_ptr<new_player> player;
    QMap<int, KalmoObject*> objects;
};

void TestRushtrackLists::initTestCase()
{
    QVERIFY(fixture.dir.isValid());
    qputenv("TESSIL_CLIENT_DIR", fixture.dir.path().toUtf8());
    QVERIFY(fixture.start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                           {QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")}},
                          1));
    QVERIFY(fixture.host->GetMapInterface());
    // The connection knows car 7 and van 8 (with icons); bus 9 is in the tree only.
    QMap<int, KalmoObject*>* known = fixture.host->GetConnectionInterface()->GetObjectsInfo();
    for (const auto& o : {qMakePair(kCar, QStringLiteral("car 7")), qMakePair(kVan, QStringLiteral("van 8"))}) {
        auto* k = new KalmoObject;
        k->id = o.first;
        k->name = o.second;
        k->icon = square(Qt::red);
        known->insert(o.first, k);
        objects.insert(o.first, k);
    }
}

void TestRushtrackLists::cleanupTestCase()
{
    player.reset();
    QMap<int, KalmoObject*>* known = fixture.host->GetConnectionInterface()->GetObjectsInfo();
    for (int id : objects.keys())
        known->remove(id);
    qDeleteAll(objects);
    fixture.stop();
}

// A fresh player over the shell's tree: group "Fleet" with car 7, van 8, bus 9. The tree items
// carry marker "addresses" that point nowhere: the player must never follow them.
void TestRushtrackLists::init()
{
    QStandardItemModel* shellObjects = fixture.host->GetObjectsModel();
    shellObjects->clear();
    auto* group = new QStandardItem(QStringLiteral("Fleet"));
    for (const auto& o : {qMakePair(kCar, QStringLiteral("car 7")), qMakePair(kVan, QStringLiteral("van 8")),
                          qMakePair(kBus, QStringLiteral("bus 9"))}) {
        auto* item = new QStandardItem(square(Qt::blue), o.second);
        item->setData(o.first, kTreeIdRole);
        item->setData(qlonglong(0xdead0000 + o.first), Qt::UserRole + 2);
        group->appendRow(item);
    }
    shellObjects->appendRow(group);
    player = std::make_unique<new_player>();
    player->SetKernelInterface(fixture.host.get());
    player->SetMapModel(fixture.host->GetMapInterface()->GetMapModel(0), 0);
    QByteArray link("127.0.0.1:1");
    fixture.host->GetKernelNotifyer()->OnConnectToServer(link);
    player->selectionPanel()->tree->getTreeView()->expandAll();
}

void TestRushtrackLists::cleanup()
{
    player.reset();
}

QStandardItemModel* TestRushtrackLists::treeItems() const
{
    auto* proxy = qobject_cast<QAbstractProxyModel*>(player->selectionPanel()->tree->getTreeView()->model());
    return qobject_cast<QStandardItemModel*>(proxy->sourceModel());
}

QStandardItem* TestRushtrackLists::item(int id) const
{
    QStandardItem* group = treeItems()->item(0, 0);
    for (int r = 0; r < group->rowCount(); ++r)
        if (group->child(r, 0)->data(kTreeIdRole).toInt() == id)
            return group->child(r, 0);
    return nullptr;
}

// The view's index (through the sort proxy), as the tree's signals hand it.
QModelIndex TestRushtrackLists::index(int id) const
{
    auto* proxy = qobject_cast<QAbstractProxyModel*>(player->selectionPanel()->tree->getTreeView()->model());
    return proxy->mapFromSource(item(id)->index());
}

void TestRushtrackLists::load(const RushtrackRouteData& tables, const QList<int>& requested)
{
    for (int id : {kCar, kVan, kBus})
        item(id)->setCheckState(requested.contains(id) ? Qt::Checked : Qt::Unchecked);
    WidgetObjsFromTo* panel = player->selectionPanel();
    panel->editFrom->setDateTime(QDateTime::fromSecsSinceEpoch(T0 - 1000));
    panel->editTo->setDateTime(QDateTime::fromSecsSinceEpoch(T0 + 6000));
    panel->btnUpdate->click();
    QCOMPARE(player->checkedObjects().size(), requested.size());
    QByteArray command = RushtrackRequest::routesCommand();
    QByteArray answer = tables.answer();
    player->AnswerFromServer(command, answer);
    QTRY_VERIFY_WITH_TIMEOUT(!player->isLoading() && player->selectedTrack(), 20000);
}

void TestRushtrackLists::setFlags(uint start, uint current)
{
    ComplexTimeScale* scale = player->scale();
    scale->setTime(scale->timeTo());
    scale->setTimeStart(start);
    scale->setTime(current);
    QCOMPARE(scale->timeStart(), quint64(start));
    QCOMPARE(scale->time(), quint64(current));
}

bool TestRushtrackLists::runBoxShown() const
{
    // The box stands on the sums bar, one of the journal's tool bars.
    for (QToolBar* bar : player->JournalTab(nullptr)->findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == runBox())
                return a->isVisible();
    return false;
}

// The map window looks far from every track (20 degrees off), so a centring shows.
void TestRushtrackLists::centreMapAway()
{
    MapInterface* map = fixture.host->GetMapInterface();
    map->SetMapCoordinate(kX - 200000000, kY0 - 200000000, 0, map->GetActiveMap(0));
}

// ---- Sums ----

void TestRushtrackLists::sumsBetweenFlags_data()
{
    QTest::addColumn<uint>("start");
    QTest::addColumn<uint>("current");
    QTest::addColumn<bool>("withEngine");
    QTest::addColumn<QString>("distance");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("heater");
    QTest::newRow("both flags on one record") << T0 + 2000 << T0 + 2000 << true << "0.00" << "00:00:00" << "00:00:00";
    // Records 1000 and 4000: 3 * 1.1131954 = 3.3395862 km; engine 2000 - 1000 = 1000 s; heater
    // 2725 - 0 = 2725 s = 45 min 25 s.
    QTest::newRow("flags between records") << T0 + 1500 << T0 + 4999 << true << "3.34" << "00:16:40" << "00:45:25";
    // Before every record: the first one (0). 5 * 1.1131954 = 5.565977 km; engine 2000 s;
    // heater 3725 s = 1 h 2 min 5 s.
    QTest::newRow("start before the first record")
        << T0 - 500 << T0 + 5000 << true << "5.57" << "00:33:20" << "01:02:05";
    // Without the engine sensor's distance: plain totals 0.9 * 5 - 0.9 * 1 = 3.6 km.
    QTest::newRow("plain distance") << T0 + 1000 << T0 + 5000 << false << "3.60" << "00:16:40" << "01:02:05";
}

void TestRushtrackLists::sumsBetweenFlags()
{
    QFETCH(uint, start);
    QFETCH(uint, current);
    QFETCH(bool, withEngine);
    QFETCH(QString, distance);
    QFETCH(QString, engine);
    QFETCH(QString, heater);
    // The totals are great-circle distances: the drawing's measure agrees with the hand figure.
    QVERIFY(qAbs(TraceViewer::calcDist(kX, kY0, kX, kY0 + 3 * kStepY) - 3 * kStepKm * 1000) < 0.5);

    load(carAndVan(), {kCar, kVan});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(player->selectedTrack()->id, kCar);
    runBox()->setChecked(withEngine);
    setFlags(start, current);
    QCOMPARE(player->distanceField()->text(), distance);
    QCOMPARE(player->motoTimeField()->text(), engine);
    QCOMPARE(player->kettleTimeField()->text(), heater);
}

void TestRushtrackLists::engineBox()
{
    load(carAndVan(), {kCar, kVan});
    if (QTest::currentTestFailed())
        return;
    // Car 7 has sensor 145: the box shows, checked; the flags stand on its stored 3000 / 4000.
    QCOMPARE(player->selectedTrack()->id, kCar);
    QVERIFY(runBoxShown());
    QVERIFY(runBox()->isChecked());
    QCOMPARE(player->distanceField()->text(), QStringLiteral("1.11")); // 4 * 1.1131954 - 3 * 1.1131954
    runBox()->setChecked(false);
    QCOMPARE(player->distanceField()->text(), QStringLiteral("0.90")); // 0.9 * 4 - 0.9 * 3
    // Van 8 has none: hidden, checked again.
    player->ObjsClicked(index(kVan));
    QCOMPARE(player->selectedTrack()->id, kVan);
    QVERIFY(!runBoxShown());
    QVERIFY(runBox()->isChecked());
    player->ObjsClicked(index(kCar));
    QVERIFY(runBoxShown());
    QVERIFY(runBox()->isChecked());
}

void TestRushtrackLists::workTimeSwitches()
{
    load(carAndVan(), {kCar, kVan});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!player->motoTimeField()->isHidden());
    QVERIFY(player->kettleTimeField()->isHidden());
    player->ShowMotoTime(false);
    QVERIFY(player->motoTimeField()->isHidden());
    // Motion and engine bands; the heater band comes with its switch, and its field shows.
    QCOMPARE(player->scale()->subscales().size(), 2);
    player->kettleTimeSwitch()->setChecked(true);
    player->ShowKettleTime(true);
    QTRY_VERIFY_WITH_TIMEOUT(!player->isLoading(), 20000);
    QCOMPARE(player->scale()->subscales().size(), 3);
    QVERIFY(!player->kettleTimeField()->isHidden());
    player->ShowMotoTime(true);
    QVERIFY(!player->motoTimeField()->isHidden());
}

// ---- The object list ----

void TestRushtrackLists::tracksAreNamed()
{
    PlayRoute* car = player->createRoute(kCar);
    QCOMPARE(car->name, QStringLiteral("car 7"));
    QCOMPARE(car->icon.actualSize(QSize(32, 32)), QSize(32, 32));
    QCOMPARE(player->createRoute(kCar), car); // made once
    QCOMPARE(player->createRoute(17)->name, QStringLiteral("Unknown 17"));
    QVERIFY(player->createRoute(17)->icon.isNull());
    QCOMPARE(player->createRoute(0)->name, QStringLiteral("Velt Server"));
}

void TestRushtrackLists::selection()
{
    load(carAndVan(), {kCar, kVan, kBus});
    if (QTest::currentTestFailed())
        return;
    // The first object with records is selected after the answer.
    QCOMPARE(player->selectedTrack()->id, kCar);
    QCOMPARE(status(), QStringLiteral("car 7"));
    player->ObjsClicked(index(kVan));
    QCOMPARE(player->selectedTrack(), player->tracks().value(kVan));
    QCOMPARE(status(), QStringLiteral("van 8"));
    QCOMPARE(player->scale()->subscales().size(), 1); // the van's motion band only
    // The parameter table follows: the van's record at its blue flag 2500 (37.6 E, 55.0 N;
    // 376000000 = 11750000 * 32 is exact in a float), 22:13:20 + 41:40 = 22:55:00.
    QStandardItemModel* params = player->parameterModel();
    QCOMPARE(params->item(0, 1)->text(), QStringLiteral("55.0000000"));
    QCOMPARE(params->item(1, 1)->text(), QStringLiteral("37.6000000"));
    QCOMPARE(params->item(params->rowCount() - 1, 1)->text(), QStringLiteral("22:55:00 14.11.2023"));

    // The same object again does nothing, even after the time moved.
    player->selectionPanel()->statusBar->showMessage(QStringLiteral("elsewhere"));
    player->scale()->setTime(T0 + 2000);
    player->ObjsClicked(index(kVan));
    QCOMPARE(status(), QStringLiteral("elsewhere"));

    // Requested without data: a status, no bands, an empty parameter table; the van stays.
    player->ObjsClicked(index(kBus));
    QCOMPARE(status(), QStringLiteral("No data for selected object"));
    QCOMPARE(player->scale()->subscales().size(), 0);
    QCOMPARE(player->parameterModel()->rowCount(), 0);
    QCOMPARE(player->selectedTrack()->id, kVan);

    // A group row is not an object with a track: nothing changes.
    auto* proxy = qobject_cast<QAbstractProxyModel*>(player->selectionPanel()->tree->getTreeView()->model());
    player->ObjsClicked(proxy->mapFromSource(treeItems()->item(0, 0)->index()));
    QCOMPARE(status(), QStringLiteral("No data for selected object"));

    // After a cancel the same click is silent.
    player->ObjsClicked(index(kVan));
    player->clickedCancel();
    player->selectionPanel()->statusBar->showMessage(QStringLiteral("quiet"));
    player->ObjsClicked(index(kBus));
    QCOMPARE(status(), QStringLiteral("quiet"));
}

void TestRushtrackLists::flagsFollowTheObjectUntilMoved()
{
    load(carAndVan(), {kCar, kVan});
    if (QTest::currentTestFailed())
        return;
    ComplexTimeScale* scale = player->scale();
    QCOMPARE(scale->timeStart(), quint64(T0 + 3000));
    QCOMPARE(scale->time(), quint64(T0 + 4000));
    // The van's flags both lie before the car's start flag: they still land where stored.
    player->ObjsClicked(index(kVan));
    QCOMPARE(scale->timeStart(), quint64(T0 + 500));
    QCOMPARE(scale->time(), quint64(T0 + 2500));
    // The user moves the blue flag: from now on selecting leaves both flags alone.
    scale->setTime(T0 + 2000);
    player->ObjsClicked(index(kCar));
    QCOMPARE(scale->timeStart(), quint64(T0 + 500));
    QCOMPARE(scale->time(), quint64(T0 + 2000));
    QCOMPARE(player->selectedTrack()->id, kCar);
    // Car records 0 and 2000: distance 2 * 1.1131954 = 2.2263908 km.
    QCOMPARE(player->distanceField()->text(), QStringLiteral("2.23"));
}

void TestRushtrackLists::rightPress()
{
    load(carAndVan(), {kCar, kVan, kBus});
    if (QTest::currentTestFailed())
        return;
    QTreeView* view = player->selectionPanel()->tree->getTreeView();
    QWidget* top = player->selectionPanel()->window();
    top->resize(400, 600);
    top->show();
    QVERIFY(QTest::qWaitForWindowExposed(top));
    // Bus 9 has no track: no menu.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, view->visualRect(index(kBus)).center());
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, view->visualRect(index(kBus)).center());
    QVERIFY(!QApplication::activePopupWidget());
    // Van 8 has one: selected, and the colour menu opens.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, view->visualRect(index(kVan)).center());
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu*>(QApplication::activePopupWidget()), 10000);
    QCOMPARE(player->selectedTrack()->id, kVan);
    QApplication::activePopupWidget()->close();
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), 10000);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, view->visualRect(index(kVan)).center());
}

void TestRushtrackLists::following()
{
    load(carAndVan(), {kCar, kVan});
    if (QTest::currentTestFailed())
        return;
    const int w = player->drawer()->getIndexSubMap();
    QVERIFY(w >= 0);
    PlayRoute* car = player->tracks().value(kCar);
    PlayRoute* van = player->tracks().value(kVan);
    // After the load the boxes show the following, which is nobody's yet.
    QCOMPARE(item(kCar)->checkState(), Qt::Unchecked);
    item(kCar)->setCheckState(Qt::Checked);
    QCOMPARE(car->followMap, w);
    // A second object for the same window ends the first one's following, and its box.
    item(kVan)->setCheckState(Qt::Checked);
    QCOMPARE(van->followMap, w);
    QCOMPARE(car->followMap, -1);
    QCOMPARE(item(kCar)->checkState(), Qt::Unchecked);
    // A new icon is no change of the box: the following stays.
    item(kVan)->setIcon(square(Qt::green));
    QCOMPARE(van->followMap, w);
    item(kVan)->setCheckState(Qt::Unchecked);
    QCOMPARE(van->followMap, -1);
    // A group row holds no id: ticking it is no following of the server's pseudo-object 0.
    PlayRoute* server = player->createRoute(0);
    treeItems()->item(0, 0)->setCheckState(Qt::Unchecked);
    treeItems()->item(0, 0)->setData(Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(server->followMap, -1);
}

void TestRushtrackLists::centringMarks()
{
    centreMapAway();
    load(carAndVan(), {kCar, kVan});
    if (QTest::currentTestFailed())
        return;
    // The load selected and double-clicked car 7: its icon carries the mark, and the map window
    // was centred once on the car's point (record 4000: 37.5 E, 55.04 N). Without map data the
    // map keeps its centre to its own scale's step, so within 0.1 degree.
    QCOMPARE(iconWidth(item(kCar)), 64);
    QCOMPARE(iconWidth(item(kVan)), 32);
    MapInterface* map = fixture.host->GetMapInterface();
    const int active = map->GetActiveMap(0);
    int x = 0, y = 0;
    QCOMPARE(map->GetMapCoordinate(x, y, 0, active), 1);
    QVERIFY2(qAbs(x - kX) < 1000000 && qAbs(y - (kY0 + 4 * kStepY)) < 1000000,
             qPrintable(QStringLiteral("%1 %2").arg(x).arg(y)));

    // Twice on one object: still one mark.
    player->doubleClicked(index(kCar));
    QCOMPARE(iconWidth(item(kCar)), 64);
    // Another object in the same window: the first gets its plain icon back.
    centreMapAway();
    player->doubleClicked(index(kVan));
    QCOMPARE(iconWidth(item(kVan)), 64);
    QCOMPARE(iconWidth(item(kCar)), 32);
    // The restored icon is the right half of the composed one: the object's own blue.
    QCOMPARE(item(kCar)->icon().pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::blue));
    QCOMPARE(map->GetMapCoordinate(x, y, 0, active), 1);
    QVERIFY2(qAbs(x - (kX + 1000000)) < 1000000 && qAbs(y - kY0) < 1000000,
             qPrintable(QStringLiteral("%1 %2").arg(x).arg(y)));
    // A check change ends the mark of the active window.
    item(kCar)->setCheckState(Qt::Checked);
    QCOMPARE(iconWidth(item(kVan)), 32);
}

void TestRushtrackLists::reloadKeepsNoStalePointers()
{
    load(carAndVan(), {kCar, kVan});
    if (QTest::currentTestFailed())
        return;
    player->doubleClicked(index(kVan));
    QCOMPARE(iconWidth(item(kVan)), 64);
    PlayRoute* oldCar = player->tracks().value(kCar);
    QVERIFY(oldCar);

    // A second answer with the van alone.
    // A second answer with the van alone (a loaded object's box now marks its following, so
    // only the van is ticked for the request).
    RushtrackRouteData vanOnly = carAndVan();
    vanOnly.samples.remove(kCar);
    load(vanOnly, {kVan});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(player->selectedTrack(), player->tracks().value(kVan));
    QVERIFY(player->tracks().values().contains(player->selectedTrack()));
    QCOMPARE(player->selectedTrack()->current().objectId, kVan);
    // The van was marked again by the load's own double click: one mark, on the van.
    QCOMPARE(iconWidth(item(kVan)), 64);
    QCOMPARE(iconWidth(item(kCar)), 32);
    // Clicks and double clicks on the old car read only ids from the tree.
    player->ObjsClicked(index(kCar));
    player->doubleClicked(index(kCar));
    player->ObjsClicked(index(kVan));
    QCOMPARE(player->selectedTrack(), player->tracks().value(kVan));
    QCOMPARE(player->distanceField()->text(), QStringLiteral("2.50")); // van flags 500 / 2500
}

// The scale runs the event loop while a selection hands it the bands: an "Update" pressed then
// (it would free every track) is refused, and a second selection is dropped.
void TestRushtrackLists::selectionRefusesLoads()
{
    load(carAndVan(), {kCar, kVan});
    if (QTest::currentTestFailed())
        return;
    QTimer::singleShot(0, player.get(), [this] {
        player->selectionPanel()->btnUpdate->click();
        player->ObjsClicked(index(kCar));
    });
    player->ObjsClicked(index(kVan));
    QCOMPARE(player->tracks().size(), 2);
    QCOMPARE(player->selectedTrack(), player->tracks().value(kVan));
    QCOMPARE(status(), QStringLiteral("van 8"));
    QVERIFY(!player->testState().value(QStringLiteral("awaiting")).toBool());
    QVERIFY(!player->isLoading());
    // The dropped click left no trace: the car is selected at the next click.
    player->ObjsClicked(index(kCar));
    QCOMPARE(player->selectedTrack(), player->tracks().value(kCar));
}

QTEST_MAIN(TestRushtrackLists)
#include "tst_rushtrack_lists.moc"
