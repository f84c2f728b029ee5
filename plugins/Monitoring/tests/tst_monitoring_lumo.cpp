// Monitoring on the real map plug-in: the client host with Lumo, Linkgate logged in to a loopback
// fake gateway, Monitoring and a find service. The gateway hands out three vehicles in two groups;
// the checks read what Lumo draws (the view grabbed as the operator sees it), its model (region 201
// markers, region 108 traces) and its view state (centre, scale), and click on its view.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

#include <functional>

#include "common/clientprompter.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "shell/mainwindow.h"

using namespace fake;

namespace {

class Silent : public ClientPrompter
{
public:
    QStringList asked;
    int exec(QDialog*) override { return 0; }
    bool question(QWidget*, const QString& title, const QString&) override
    {
        asked << title;
        return false;
    }
    void information(QWidget*, const QString& title, const QString&) override { asked << title; }
    void warning(QWidget*, const QString& title, const QString&) override { asked << title; }
    void critical(QWidget*, const QString& title, const QString&) override { asked << title; }
};

// The map's view centre and the vehicles around it, 1e-7 degree; at scale 10,000 (100 m a pixel)
// 940,000 of longitude are some 60 pixels at 55 degrees north, 540,000 of latitude as many.
constexpr int CentreX = 300000000, CentreY = 550000000, Scale = 10000;
constexpr int StepX = 940000, StepY = 540000;

struct Vehicle
{
    int id;
    QByteArray name;
    QColor colour; // of its picture, which Linkgate makes the marker's pixmap
    QPoint start;
};

const QList<Vehicle> vehicles{
    {1, "Car1", QColor(255, 0, 255), QPoint(CentreX - StepX, CentreY + StepY / 2)},
    {2, "Car2", QColor(0, 200, 0), QPoint(CentreX + StepX, CentreY + StepY / 2)},
    {3, "Car3", QColor(255, 128, 0), QPoint(CentreX, CentreY - StepY)},
};

MobData record(int id, QPoint at, QList<Sensor> sensors = {})
{
    MobData r;
    r.id = id;
    r.time_unix = int(QDateTime::currentSecsSinceEpoch());
    r.sens_1 = at.x();
    r.sens_2 = at.y();
    r.sensors = sensors;
    return r;
}

bool near(QPoint a, QPoint b, int tolerance)
{
    return qAbs(a.x() - b.x()) <= tolerance && qAbs(a.y() - b.y()) <= tolerance;
}

QString text(QPoint p)
{
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

} // namespace

class tst_MonitoringLumo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void markersDrawn();
    void groupVisibility_data();
    void groupVisibility();
    void navDataMovesMarker();
    void dynamicTrace();
    void streamInOneReadKeepsEveryPointAndEvent();
    void clickSelectsRow_data();
    void clickSelectsRow();
    void followMovesView();
    void groupCentring();
    void alarmMap();
    void rebuildReplacesMarkers();
    void staleWhileLinkDown();
    void reloginKeepsWork();
    void reloginKeepsCentring();

private:
    // Answers a client's login as the gateway does: the tree (with a third group "East" holding
    // Car1 again when asked), sensors, connection, the stored profile, then the vehicles' records at
    // their start shifted by `moved` and at `speed` km/h; `beforeRecords` runs once the profile is in.
    void login(bool east = false, QPoint moved = QPoint(), int speed = 0,
               const std::function<void()>& beforeRecords = {});
    // Drops the link as a restarting server does; Linkgate is left trying again.
    void dropLink();
    void sendTree(bool east = false);
    QStandardItemModel* details() const;
    MapInterface* map() const { return host->GetMapInterface(); }
    QWidget* view(int window) const;
    QTreeView* tree() const;
    QAction* action(const QString& text) const;
    QModelIndex viewIndexOf(const QString& name) const;
    MapQt::MapCar* marker(int id) const;
    QPoint centre(int window = 0) const;
    // Widget pixel of a position in a window's view.
    QPoint pixelOf(QPoint geo, int window = 0) const;
    QColor drawnAt(QPoint geo, int window = 0) const;
    void navData(int id, QPoint at);

    Certificates certs;
    std::unique_ptr<Gateway> gateway;
    QTemporaryDir dir;
    QString client;
    Silent prompter;
    std::unique_ptr<MainWindow> host;
};

void tst_MonitoringLumo::initTestCase()
{
    QVERIFY2(certs.make(), qPrintable(certs.error));
    gateway = std::make_unique<Gateway>(certs);
    QVERIFY(gateway->listen(QHostAddress::LocalHost));
    client = dir.path() + "/client";
    QVERIFY(QDir().mkpath(client + "/plugins"));
    for (auto pair : {qMakePair(QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")),
                      qMakePair(QStringLiteral(LINKGATE_PLUGIN), QStringLiteral("libLinkgate.so")),
                      qMakePair(QStringLiteral(MONITORING_PLUGIN), QStringLiteral("libMonitoring.so")),
                      qMakePair(QStringLiteral(FIND_PLUGIN), QStringLiteral("libFind.so"))})
        QVERIFY(QFile::copy(pair.first, client + "/plugins/" + pair.second));
    QVERIFY(certs.installClient(client));
    {
        QSettings s(client + "/Settings/Linkgate.ini", QSettings::IniFormat);
        s.setValue("Base/Connection", QStringLiteral("localhost:%1").arg(gateway->serverPort()));
        s.setValue("Base/Login", "disp");
        s.setValue("Base/Password", "pw");
        s.setValue("Base/AuthorizationAtStartUp", true);
        s.setValue("Base/CheckingUpdatesEnabled", false);
        // A dropped link is tried again after a second.
        s.setValue("Base/ReconnectionTime", 1);
    }
    qputenv("TESSIL_CLIENT_DIR", client.toUtf8());
    ClientPrompter::setActive(&prompter);
}

void tst_MonitoringLumo::cleanupTestCase()
{
    host.reset();
    ClientPrompter::setActive(nullptr);
}

// A host logged in, its tree filled and every vehicle at its start position, the map at scale
// 10,000 over the centre.
void tst_MonitoringLumo::init()
{
    gateway->received.clear();
    host = std::make_unique<MainWindow>(client);
    host->setFlushInterval(20);
    QCOMPARE(host->start(), 4);
    QVERIFY(map());
    host->resize(1200, 800);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    map()->SetScale(Scale, 0, 0);
    map()->SetMapCoordinate(CentreX, CentreY, 0, 0);

    login();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(tree());
    tree()->expandAll();
    for (const Vehicle& v : vehicles)
        QVERIFY(marker(v.id));
}

void tst_MonitoringLumo::login(bool east, QPoint moved, int speed, const std::function<void()>& beforeRecords)
{
    QVERIFY(waitFor([&] { return !gateway->commands("Autorization").isEmpty(); }));
    gateway->send(eventFrame("Passwd_true", "Passwd_true", ""));
    QVERIFY(waitFor([&] { return !gateway->commands("Get_objects_tree").isEmpty(); }));
    sendTree(east);
    QVERIFY(waitFor([&] { return !gateway->commands("Get_sensors").isEmpty(); }));
    gateway->send(eventFrame("Get_sensors", "Get_sensors", v11([](QDataStream& s) { s << qint32(0); })));
    QVERIFY(waitFor([&] { return !gateway->commands("Get_connection").isEmpty(); }));
    gateway->send(eventFrame("Connection", "Connection", v11([](QDataStream& s) {
                                 s << QStringList{"127.0.0.1", "5432", "u", "", "db"};
                             })));
    // The stored profile puts the map where init put it.
    QSignalSpy profiled(host->GetKernelNotifyer(), &KernelNotifyer::OnProfileRecievedSignal);
    gateway->send(eventFrame("Load_profile", "Load_profile", v11([](QDataStream& s) {
                                 s << QMap<QString, QByteArray>{
                                     {"MapPlugin/CountWidgets", "1"},
                                     {"MapPlugin/index1_0/CountMaps", "1"},
                                     {"MapPlugin/index1_0/Map_0/Scale", QByteArray::number(Scale)},
                                     {"MapPlugin/index1_0/Map_0/X", QByteArray::number(CentreX)},
                                     {"MapPlugin/index1_0/Map_0/Y", QByteArray::number(CentreY)}};
                             })));
    QVERIFY(waitFor([&] { return !profiled.isEmpty(); }));
    if (beforeRecords)
        beforeRecords();
    QVERIFY(waitFor([&] { return !gateway->commands("Get_data_obj").isEmpty(); }));
    QSignalSpy received(host->GetKernelNotifyer(), &KernelNotifyer::OnObjectsReceivedSignal);
    gateway->send(eventFrame("Objects_data", "Objects_data", v11([&](QDataStream& s) {
                                 s << quint32(vehicles.size());
                                 for (const Vehicle& v : vehicles) {
                                     MobData r = record(v.id, v.start + moved);
                                     r.sens_3 = speed;
                                     s << qint32(v.id) << r;
                                 }
                             })));
    QVERIFY(waitFor([&] { return received.size() == 1; }));
}

void tst_MonitoringLumo::dropLink()
{
    QSignalSpy state(host->GetKernelNotifyer(), &KernelNotifyer::OnConnectionStateChangedSignal);
    gateway->received.clear();
    gateway->dropAll();
    QVERIFY(waitFor([&] { return !state.isEmpty(); }));
    QCOMPARE(state.last().at(0).toBool(), false);
}

void tst_MonitoringLumo::sendTree(bool east)
{
    gateway->send(eventFrame("Get_objects_tree", "Get_objects_tree", v11([east](QDataStream& s) {
                                 s << qint32(vehicles.size());
                                 for (const Vehicle& v : vehicles) {
                                     QImage picture(16, 16, QImage::Format_ARGB32);
                                     picture.fill(v.colour);
                                     s << qint32(v.id) << v.name << picture << QColor(Qt::black) << QColor(Qt::white);
                                 }
                                 s << qint32(east ? 3 : 2) << qint32(10) << QByteArray("North") << qint32(11)
                                   << QByteArray("South");
                                 if (east)
                                     s << qint32(12) << QByteArray("East");
                                 s << qint32(0);
                                 s << qint32(east ? 4 : 3) << qint32(10) << qint32(1) << qint32(10) << qint32(2)
                                   << qint32(11) << qint32(3);
                                 if (east)
                                     s << qint32(12) << qint32(1);
                             })));
}

QStandardItemModel* tst_MonitoringLumo::details() const
{
    QWidget* page = host->pluginPanel()->findChild<QWidget*>("MonitoringPage");
    auto* table = page ? page->findChild<QTableView*>("propertyTable") : nullptr;
    return table ? qobject_cast<QStandardItemModel*>(table->model()) : nullptr;
}

void tst_MonitoringLumo::cleanup()
{
    host.reset();
    for (QWidget* w : QApplication::topLevelWidgets())
        w->hide();
    gateway->dropAll();
    QTest::qWait(20);
}

QWidget* tst_MonitoringLumo::view(int window) const
{
    QWidget* w = map()->CentralTab(window);
    if (!w)
        return nullptr;
    for (QWidget* c : w->findChildren<QWidget*>())
        if (QByteArray(c->metaObject()->className()) == "NSMap::TMapControl")
            return c;
    return nullptr;
}

QTreeView* tst_MonitoringLumo::tree() const
{
    QWidget* page = host->pluginPanel()->findChild<QWidget*>("MonitoringPage");
    return page ? page->findChild<QTreeView*>() : nullptr;
}

QAction* tst_MonitoringLumo::action(const QString& name) const
{
    for (QAction* a : tree()->findChildren<QAction*>())
        if (a->text() == name)
            return a;
    return nullptr;
}

QModelIndex tst_MonitoringLumo::viewIndexOf(const QString& name) const
{
    const QModelIndexList found =
        tree()->model()->match(tree()->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

// The vehicle's marker in the map's own model (region 201), found by its label.
MapQt::MapCar* tst_MonitoringLumo::marker(int id) const
{
    MapQt::MapRegion* region = map()->GetMapModel(0)->region(MapQt::RegionVehicles);
    if (!region)
        return nullptr;
    for (MapQt::MapLayer* layer : qAsConst(region->layers))
        for (MapQt::MapObject* o : qAsConst(layer->objects))
            for (MapQt::MapPrimitive* p : qAsConst(o->primitives))
                if (p->type == MapQt::TypeCar && static_cast<MapQt::MapCar*>(p)->text == QStringLiteral("Car%1").arg(id))
                    return static_cast<MapQt::MapCar*>(p);
    return nullptr;
}

QPoint tst_MonitoringLumo::centre(int window) const
{
    int x = 0, y = 0;
    map()->GetMapCoordinate(x, y, window, 0);
    return QPoint(x, y);
}

QPoint tst_MonitoringLumo::pixelOf(QPoint geo, int window) const
{
    int x = geo.x(), y = geo.y();
    map()->ConvertToScreen(x, y, window, 0);
    const QWidget* v = view(window);
    return QPoint(x + v->width() / 2, y + v->height() / 2);
}

QColor tst_MonitoringLumo::drawnAt(QPoint geo, int window) const
{
    const QImage shot = view(window)->grab().toImage();
    const QPoint p = pixelOf(geo, window);
    return shot.rect().contains(p) ? shot.pixelColor(p) : QColor();
}

void tst_MonitoringLumo::navData(int id, QPoint at)
{
    QSignalSpy updated(host->GetKernelNotifyer(), &KernelNotifyer::OnSetNavigationDataSignal);
    // The row, its marker and the followed view show the record at the next tick.
    QSignalSpy shown(host->GetObjectsModel(), &QAbstractItemModel::dataChanged);
    gateway->send(eventFrame("NavData", "NavData", v11([&](QDataStream& s) { s << record(id, at); })));
    QVERIFY(waitFor([&] { return !updated.isEmpty() && !shown.isEmpty(); }));
}

// ---------------------------------------------------------------------------------------------

void tst_MonitoringLumo::markersDrawn()
{
    QWidget* v = view(0);
    QVERIFY(v);
    // The view centre is the middle of the widget.
    QVERIFY2(near(pixelOf(QPoint(CentreX, CentreY)), QPoint(v->width() / 2, v->height() / 2), 1),
             qPrintable(text(pixelOf(QPoint(CentreX, CentreY)))));
    for (const Vehicle& veh : vehicles) {
        MapQt::MapCar* car = marker(veh.id);
        QCOMPARE(QPoint(car->x, car->y), veh.start);
        QVERIFY(car->visible);
        QCOMPARE(drawnAt(veh.start), veh.colour);
    }
    // Markers sit apart: a vehicle's colour is not drawn where another stands.
    const QImage shot = v->grab().toImage();
    QVERIFY(shot.pixelColor(pixelOf(vehicles[0].start) + QPoint(40, 0)) != vehicles[0].colour);
}

void tst_MonitoringLumo::groupVisibility_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("drawn"); // vehicles 1..3
    QTest::newRow("North off") << "North" << "Group view off" << "001";
    QTest::newRow("South off") << "South" << "Group view off" << "110";
    QTest::newRow("all off") << "North" << "All objects view off" << "000";
}

void tst_MonitoringLumo::groupVisibility()
{
    QFETCH(QString, group);
    QFETCH(QString, action);
    QFETCH(QString, drawn);
    tree()->setCurrentIndex(viewIndexOf(group));
    QAction* a = this->action(action);
    QVERIFY(a);
    a->trigger();
    for (int i = 0; i < vehicles.size(); ++i) {
        const bool shown = drawn[i] == QLatin1Char('1');
        QCOMPARE(marker(vehicles[i].id)->visible, shown);
        QCOMPARE(drawnAt(vehicles[i].start) == vehicles[i].colour, shown);
    }
    // And back on.
    QAction* on = this->action(action == QLatin1String("Group view off") ? QStringLiteral("Group view on")
                                                                         : QStringLiteral("All objects view on"));
    on->trigger();
    for (const Vehicle& veh : vehicles)
        QCOMPARE(drawnAt(veh.start), veh.colour);
}

void tst_MonitoringLumo::navDataMovesMarker()
{
    const QPoint to = vehicles[2].start + QPoint(StepX, -StepY / 2);
    navData(3, to);
    QCOMPARE(QPoint(marker(3)->x, marker(3)->y), to);
    QCOMPARE(drawnAt(to), vehicles[2].colour);
    QVERIFY(drawnAt(vehicles[2].start) != vehicles[2].colour);
}

// Many records of one object in one read, an event among them and another object's record: the
// row shows the newest, the trace has every point, the event reaches the log, the other marker moves.
void tst_MonitoringLumo::streamInOneReadKeepsEveryPointAndEvent()
{
    tree()->setCurrentIndex(viewIndexOf("Car1"));
    QAction* trace = action("Dynamic trace");
    QVERIFY(trace);
    trace->trigger();
    QVERIFY(trace->isChecked());
    constexpr int Steps = 30;
    const QPoint p0 = vehicles[0].start;
    const int t0 = int(QDateTime::currentSecsSinceEpoch()) - 100;
    QByteArray stream;
    for (int i = 1; i <= Steps; ++i) {
        MobData r = record(1, p0 + QPoint(i * 1000, 0));
        r.time_unix = t0 + i;
        stream += eventFrame("NavData", "NavData", v11([&](QDataStream& s) { s << r; }));
        if (i == Steps / 2) {
            MobData e = record(1, QPoint());
            e.time_unix = t0 + i;
            e.sensors << Sensor(15, qint16(24), 0.0f);
            stream += eventFrame("Information", "Door opened", v11([&](QDataStream& s) { s << e; }));
            const QPoint other = vehicles[1].start + QPoint(0, 7000);
            stream += eventFrame("NavData", "NavData", v11([&](QDataStream& s) { s << record(2, other); }));
        }
    }
    QAbstractItemModel* log = nullptr;
    if (QWidget* w = host->findChild<QWidget*>(QStringLiteral("MonitoringLog")))
        if (auto* view = w->findChild<QTableView*>())
            log = view->model();
    QVERIFY(log);
    auto logged = [log] {
        for (int r = 0; r < log->rowCount(); ++r)
            for (int c = 0; c < log->columnCount(); ++c)
                if (log->index(r, c).data().toString().contains(QStringLiteral("Door opened")))
                    return true;
        return false;
    };
    QVERIFY(!logged());
    QStandardItem* row = host->GetObjectItems()->value(1);
    QVERIFY(row);
    auto timeShown = [&] {
        QStandardItem* cell = row->parent() ? row->parent()->child(row->row(), 2) : host->GetObjectsModel()->item(row->row(), 2);
        return cell ? cell->data(Qt::UserRole).toString() : QString();
    };
    gateway->send(stream);
    QVERIFY(waitFor([&] { return timeShown() == QString::asprintf("%10.10d", t0 + Steps); }, 20000));
    QVERIFY(logged());
    QCOMPARE(QPoint(marker(2)->x, marker(2)->y), vehicles[1].start + QPoint(0, 7000));
    MapQt::MapTrace* t = nullptr;
    if (MapQt::MapRegion* region = map()->GetMapModel(0)->region(MapQt::RegionMonitoringTrace))
        t = static_cast<MapQt::MapTrace*>(region->layers[0]->objects[0]->primitives[0]);
    QVERIFY(t);
    // The first point at the start, one for each record, one for the event's merge of the row.
    QVERIFY(t->count >= Steps + 1);
    QCOMPARE(t->points[0], p0);
    QCOMPARE(t->points[t->count - 1], p0 + QPoint(Steps * 1000, 0));
    QList<QPoint> points;
    for (int i = 0; i < t->count; ++i)
        points << t->points[i];
    for (int i = 1; i <= Steps; ++i)
        QVERIFY2(points.contains(p0 + QPoint(i * 1000, 0)), qPrintable(QStringLiteral("point %1 missing").arg(i)));
    trace->trigger();
}

void tst_MonitoringLumo::dynamicTrace()
{
    tree()->setCurrentIndex(viewIndexOf("Car1"));
    QAction* trace = action("Dynamic trace");
    QVERIFY(trace);
    trace->trigger();
    QVERIFY(trace->isChecked());
    const QPoint p0 = vehicles[0].start, p1 = p0 + QPoint(StepX, 0), p2 = p1 + QPoint(0, -StepY);
    navData(1, p1);
    navData(1, p2);
    MapQt::MapRegion* region = map()->GetMapModel(0)->region(MapQt::RegionMonitoringTrace);
    QVERIFY(region);
    QCOMPARE(region->layers.size(), 1);
    QCOMPARE(region->layers[0]->objects.size(), 1);
    QCOMPARE(region->layers[0]->objects[0]->primitives.size(), 1);
    auto* t = static_cast<MapQt::MapTrace*>(region->layers[0]->objects[0]->primitives[0]);
    QCOMPARE(t->type, MapQt::TypeTrace);
    QCOMPARE(t->count, 3);
    QCOMPARE(t->points[0], p0);
    QCOMPARE(t->points[1], p1);
    QCOMPARE(t->points[2], p2);
    // The first leg is drawn in the trace's grey, halfway between its ends.
    const QImage shot = view(0)->grab().toImage();
    const QPoint a = pixelOf(p0), b = pixelOf(p1);
    const QPoint mid = (a + b) / 2;
    bool grey = false;
    for (int dy = -2; dy <= 2; ++dy)
        grey = grey || shot.pixelColor(mid + QPoint(0, dy)) == QColor(Qt::gray);
    QVERIFY2(grey, qPrintable(text(mid) + " " + shot.pixelColor(mid).name()));
    // Off again: the trace leaves the map.
    trace->trigger();
    QCOMPARE(region->layers[0]->objects[0]->primitives.size(), 0);
    const QImage after = view(0)->grab().toImage();
    for (int dy = -2; dy <= 2; ++dy)
        QVERIFY(after.pixelColor(mid + QPoint(0, dy)) != QColor(Qt::gray));
}

void tst_MonitoringLumo::clickSelectsRow_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("Car1") << 0;
    QTest::newRow("Car2") << 1;
    QTest::newRow("Car3") << 2;
}

void tst_MonitoringLumo::clickSelectsRow()
{
    QFETCH(int, index);
    const Vehicle& veh = vehicles[index];
    tree()->setCurrentIndex(viewIndexOf("North"));
    QTest::mouseClick(view(0), Qt::RightButton, Qt::NoModifier, pixelOf(veh.start));
    QCOMPARE(tree()->currentIndex().data().toString(), QString::fromLatin1(veh.name));
    // A click beside every vehicle selects nothing new.
    QTest::mouseClick(view(0), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QCOMPARE(tree()->currentIndex().data().toString(), QString::fromLatin1(veh.name));
}

void tst_MonitoringLumo::followMovesView()
{
    emit tree()->doubleClicked(viewIndexOf("Car3"));
    // One pixel is 10,000 units at this scale.
    QVERIFY2(near(centre(), vehicles[2].start, Scale), qPrintable(text(centre())));
    const QPoint to = vehicles[2].start + QPoint(StepX / 2, StepY / 2);
    navData(3, to);
    QVERIFY2(near(centre(), to, Scale), qPrintable(text(centre())));
    QWidget* v = view(0);
    QCOMPARE(v->grab().toImage().pixelColor(v->width() / 2, v->height() / 2), vehicles[2].colour);

    // Dragging the map ends the following.
    const QPoint middle(v->width() / 2, v->height() / 2);
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, middle);
    QMouseEvent move(QEvent::MouseMove, middle + QPoint(40, 30), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v, &move);
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, middle + QPoint(40, 30));
    const QPoint dragged = centre();
    QVERIFY(!near(dragged, to, Scale));
    navData(3, to + QPoint(StepX, 0));
    QCOMPARE(centre(), dragged);
}

void tst_MonitoringLumo::groupCentring()
{
    tree()->setCurrentIndex(viewIndexOf("North"));
    QAction* centring = action("Centering Group");
    QVERIFY(centring);
    centring->trigger();
    // The find service's size of the two vehicles, per 1,000 pixels of the view.
    const QPoint a = vehicles[0].start, b = vehicles[1].start;
    const int width = map()->GetGeometryWnd(0, 0).width();
    auto expectedScale = [&](QPoint p, QPoint q) {
        return qMax(200, host->GetFindInterface()->ComputeScale({p, q}) * 1000 / width);
    };
    int scale = 0;
    map()->GetMapScale(scale, 0, 0);
    QCOMPARE(scale, expectedScale(a, b));
    QVERIFY2(near(centre(), (a + b) / 2, scale), qPrintable(text(centre())));
    QCOMPARE(drawnAt(a), vehicles[0].colour);
    QCOMPARE(drawnAt(b), vehicles[1].colour);

    // A member moving keeps the group in view.
    const QPoint moved = b + QPoint(StepX, -StepY);
    navData(2, moved);
    map()->GetMapScale(scale, 0, 0);
    QCOMPARE(scale, expectedScale(a, moved));
    QVERIFY2(near(centre(), (a + moved) / 2, scale), qPrintable(text(centre())));
    QCOMPARE(drawnAt(moved), vehicles[1].colour);

    // The same action again ends the centring.
    centring->trigger();
    const QPoint before = centre();
    navData(2, b);
    QCOMPARE(centre(), before);
}

void tst_MonitoringLumo::alarmMap()
{
    QVERIFY(waitFor([&] { return !gateway->commands("Get_personalsetup4objects").isEmpty(); }));
    gateway->send(eventFrame("Get_personalsetup4objects", "Get_personalsetup4objects", v11([](QDataStream& s) {
                                 s << qint32(1) << qint32(3) << QList<int>{25};
                             })));
    QTest::qWait(20);
    const QPoint at = vehicles[2].start + QPoint(-StepX, -StepY);
    const MobData alarm = record(3, at, {Sensor(255, 15, 1.0f, 1)});
    gateway->send(eventFrame("Alarm", "Backup power {25}", v11([&](QDataStream& s) { s << alarm; })));
    QWidget* window = nullptr;
    QVERIFY(waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "AlarmMapWindow" && w->isVisible())
                window = w;
        return window != nullptr;
    }));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The alarm map is a second map window of the real plug-in, over the main window's model.
    QVERIFY(view(1));
    QCOMPARE(map()->CentralTab(1)->window(), window);
    QCOMPARE(map()->GetMapModel(1), map()->GetMapModel(0));
    int scale = 0;
    map()->GetMapScale(scale, 1, 0);
    QCOMPARE(scale, 1000);
    QVERIFY2(near(centre(1), at, 1000), qPrintable(text(centre(1))));
    // The vehicle in alarm stands in its middle, as on the main map at its new place.
    QCOMPARE(QPoint(marker(3)->x, marker(3)->y), at);
    QWidget* v = view(1);
    QCOMPARE(v->grab().toImage().pixelColor(v->width() / 2, v->height() / 2), vehicles[2].colour);
    QCOMPARE(drawnAt(at, 0), vehicles[2].colour);
    // A second alarm moves the same window.
    const QPoint next = at + QPoint(StepX, 0);
    gateway->send(eventFrame("Alarm", "Backup power {25}", v11([&](QDataStream& s) { s << record(3, next, alarm.sensors); })));
    QVERIFY(waitFor([&] { return near(centre(1), next, 1000); }));
    QVERIFY(!map()->CentralTab(2));
}

// A new tree (as after a re-login) replaces the markers in the map's model, not adds to them, and
// leaves no following behind.
void tst_MonitoringLumo::rebuildReplacesMarkers()
{
    emit tree()->doubleClicked(viewIndexOf("Car3"));
    QVERIFY(near(centre(), vehicles[2].start, Scale));
    QSignalSpy reset(host->GetObjectsModel(), &QAbstractItemModel::modelReset);
    sendTree();
    QVERIFY(waitFor([&] { return !reset.isEmpty() && host->GetObjectsModel()->rowCount() == 2; }));
    MapQt::MapRegion* region = map()->GetMapModel(0)->region(MapQt::RegionVehicles);
    QCOMPARE(region->layers.size(), 1);
    QCOMPARE(region->layers[0]->objects.size(), vehicles.size());
    QVERIFY(marker(3));
    // The new markers are drawn where the vehicles are reported next, and the view follows Car3's
    // new marker as it followed the old one.
    for (const Vehicle& v : vehicles)
        navData(v.id, v.start + QPoint(0, StepY / 2));
    QVERIFY2(near(centre(), vehicles[2].start + QPoint(0, StepY / 2), Scale), qPrintable(text(centre())));
    for (const Vehicle& v : vehicles)
        QCOMPARE(drawnAt(v.start + QPoint(0, StepY / 2)), v.colour);
}

namespace {
// Pixels of a clear colour (vehicle pictures, state circles); none in a grey picture.
int colourful(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).hsvSaturation() > 100 ? 1 : 0;
    return n;
}
} // namespace

// While the link is down the tree (counts included) and every marker are grey; the login that
// follows brings their colours back.
void tst_MonitoringLumo::staleWhileLinkDown()
{
    QVERIFY(colourful(tree()->grab().toImage()) > 0);
    for (const Vehicle& v : vehicles)
        QCOMPARE(drawnAt(v.start), v.colour);
    dropLink();
    QCOMPARE(colourful(tree()->grab().toImage()), 0);
    for (const Vehicle& v : vehicles) {
        const QColor c = drawnAt(v.start);
        QVERIFY2(c.hsvSaturation() == 0 && c.alpha() == 255, qPrintable(c.name()));
    }
    login();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(colourful(tree()->grab().toImage()) > 0);
    for (const Vehicle& v : vehicles)
        QCOMPARE(drawnAt(v.start), v.colour);
}

// A silent re-login keeps the map where the operator has it, the groups he opened, his row and the
// vehicle he follows; the details show the record the new login brought.
void tst_MonitoringLumo::reloginKeepsWork()
{
    QLineEdit* filter = host->pluginPanel()->findChild<QLineEdit*>("quickFilter");
    QVERIFY(filter);
    filter->setText("Car");
    tree()->collapseAll();
    tree()->expand(viewIndexOf("South"));
    tree()->setCurrentIndex(viewIndexOf("Car3"));
    emit tree()->doubleClicked(viewIndexOf("Car3"));
    const QPoint followedAt = centre();
    QVERIFY2(near(followedAt, vehicles[2].start, Scale), qPrintable(text(followedAt)));
    auto speedShown = [this] {
        for (int r = 0; r < details()->rowCount(); ++r)
            if (details()->item(r, 0)->text().startsWith("Speed"))
                return details()->item(r, 1)->text();
        return QString();
    };
    QCOMPARE(speedShown(), QString("0"));

    dropLink();
    const QPoint moved(StepX / 2, StepY / 2);
    login(true, moved, 42, [&] {
        // The profile came again; the view stays where the operator had it.
        QVERIFY2(near(centre(), followedAt, 1), qPrintable(text(centre())));
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(host->GetObjectsModel()->rowCount(), 3); // North, South and the new East
    QCOMPARE(filter->text(), QString("Car"));
    QVERIFY(tree()->isExpanded(viewIndexOf("South")));
    QVERIFY(!tree()->isExpanded(viewIndexOf("North")));
    QVERIFY(!tree()->isExpanded(viewIndexOf("East")));
    QCOMPARE(tree()->currentIndex().data().toString(), QString("Car3"));
    QCOMPARE(tree()->currentIndex().parent().data().toString(), QString("South"));
    QCOMPARE(speedShown(), QString("42"));
    // Still followed: the view went with the new record and goes with the next.
    QVERIFY2(near(centre(), vehicles[2].start + moved, Scale), qPrintable(text(centre())));
    const QPoint next = vehicles[2].start + moved + QPoint(StepX, 0);
    navData(3, next);
    QVERIFY2(near(centre(), next, Scale), qPrintable(text(centre())));
}

// A group kept in view stays so across a re-login: the view takes in its members' new places.
void tst_MonitoringLumo::reloginKeepsCentring()
{
    tree()->setCurrentIndex(viewIndexOf("North"));
    action("Centering Group")->trigger();
    const QPoint a = vehicles[0].start, b = vehicles[1].start;
    QVERIFY2(near(centre(), (a + b) / 2, Scale), qPrintable(text(centre())));
    dropLink();
    const QPoint moved(2 * StepX, -StepY);
    login(false, moved);
    if (QTest::currentTestFailed())
        return;
    int scale = 0;
    map()->GetMapScale(scale, 0, 0);
    QVERIFY2(near(centre(), (a + b) / 2 + moved, scale), qPrintable(text(centre())));
}

QTEST_MAIN(tst_MonitoringLumo)
#include "tst_monitoring_lumo.moc"
