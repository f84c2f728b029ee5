// The operative plug-ins end to end: the real supervisor with Watchserver, Objectkeep, the
// archive, Routewatch and a Gos9601Inlet receiver on the test database; operator A's client in
// this process (Linkgate, Lumo and the four operative plug-ins, offscreen), operator B's in a
// second MainWindow process. A draws a square around the device's parking place (right presses on
// the map) and a circle in Layerstate and saves them (the server's ids replace the provisional
// ones), makes the square the only object of A's alarm zone in the Alarms zone editor and saves
// that. The device then loses its external power there: the alarm reaches A's journal as a red
// row; A moves it through Received (yellow) to Close, each change a new archived alarm row with
// the alarm's position, and the close turns the device's alarm off. A then writes a rule in
// Routeplan with the circle as its check point for the device and puts it in force; the device's
// next position lies in the circle and the section turns red. B, who may see the objects layer
// only and not the device, gets no alarm row and no zone editor; Layerstate shows B that layer
// read-only and no other, Routeplan nothing; B's forced save stores nothing and B's edit stays
// marked.

#include "testsupport/keldrunrig.h"
#include "testsupport/testprocess.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QAbstractItemDelegate>
#include <QAbstractProxyModel>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QUndoStack>
#include <QtTest>

#include "common/clientprompter.h"
#include "common/dinamicmapmodel.h"
#include "common/operative/operativerecords.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "plugins/operative/graphics/graphobject.h"
#include "plugins/operative/operativeroles.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "shell/mainwindow.h"
#include "testsupport/builders.h"
#include "testsupport/freeport.h"
#include "testsupport/testdb.h"

namespace {

class NoDialogs : public ClientPrompter
{
public:
    QStringList asked;
    int exec(QDialog*) override
    {
        asked << QStringLiteral("login");
        return 0;
    }
    bool question(QWidget*, const QString&, const QString& text) override
    {
        asked << text;
        return false;
    }
    void information(QWidget*, const QString&, const QString& text) override { asked << text; }
    // "Save the changes first?" before a reload: no (what counts is on the server already).
    int questionYesNoCancel(QWidget*, const QString& title, const QString&) override
    {
        asked << title;
        return QMessageBox::No;
    }
};

QByteArray bcd(int v)
{
    return QByteArray(1, char(((v / 10) << 4) | (v % 10)));
}

// A binary report of device 9070605040 at 55 deg 30' N, 37 deg 30' E (x 375000000, y 555000000);
// external power present or lost (backup power, the monitoring server's alarm).
QByteArray gosReport(const QDateTime& t, bool externalPower)
{
    QByteArray r(48, '\0');
    r[0] = '$';
    const QByteArray head = QByteArray::fromHex("9070605040") + bcd(t.time().hour()) + bcd(t.time().minute())
        + bcd(t.time().second()) + bcd(t.date().day()) + bcd(t.date().month()) + bcd(t.date().year() - 2000)
        + QByteArray::fromHex("553000000003730000020101" "23");
    r.replace(1, head.size(), head);
    r[26] = char(externalPower ? 0x10 : 0x00);
    r[28] = char(0x02);
    r.replace(32, 4, QByteArray::fromHex("00012345"));
    return r;
}

// A report of the same device 0.6' further east, power present: 37 deg 30.6' E is
// 37 deg + 306000 / 10000 / 60 deg = 37.51 deg, x 375100000 (the drawn circle's centre); the
// longitude's minute nibbles "3 0 6 0 0 0" put 0x06 into byte 19.
QByteArray gosReportAtCircle(const QDateTime& t)
{
    QByteArray r = gosReport(t, true);
    r[19] = char(0x06);
    return r;
}

// Polygons filled with the red tint of a section in the alarm state, in the operative region of
// the first map window.
int redOutlines(MainWindow* host)
{
    MapQt::DinamicMapModel* m = host->GetMapInterface()->GetMapModel(0);
    MapQt::MapRegion* region = m ? m->region(MapQt::RegionOperative) : nullptr;
    int red = 0;
    for (int l = 0; region && l < region->layers.size(); ++l)
        for (MapQt::MapObject* o : region->layers[l]->objects)
            for (MapQt::MapPrimitive* p : o->primitives) {
                const QColor c = p->brush && dynamic_cast<MapQt::MapPolygon*>(p) ? p->brush->color() : QColor();
                if (c.isValid() && c.red() >= 0xC0 && c.green() <= 0x1F && c.blue() <= 0x1F)
                    ++red;
            }
    return red;
}

} // namespace

class TestOperativeE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void operatorALoadsJournalAndZones();
    void operatorADrawsAPolygon();
    void operatorAMakesItTheZone();
    void zoneAlarmReceivedThenClosed();
    void operatorAPutsARuleInForce();
    void operatorBSeesNoAlarmAndNoZones();

private:
    bool startKeldrun();
    QString clientFolder(const QString& name, const QString& login, const QString& password, bool withPlugins);
    QStandardItemModel* journal() const
    {
        auto* v = host->findChild<QTableView*>(QStringLiteral("alarmsJournal"));
        return v ? qobject_cast<QStandardItemModel*>(v->model()) : nullptr;
    }
    void commit(int row, int column, const QString& text);
    QObject* plugin(const QString& name) const
    {
        for (VeltPlugin* p : qAsConst(*host->GetPlugins()))
            if (p->plugin->Name() == name)
                return p->object;
        return nullptr;
    }
    // Layerstate's layer tree (headed "Graphic layers/objects").
    QStandardItemModel* layerTree() const
    {
        for (QTreeView* v : host->findChildren<QTreeView*>()) {
            auto* m = qobject_cast<QStandardItemModel*>(v->model());
            if (m && m->headerData(0, Qt::Horizontal).toString() == QLatin1String("Graphic layers/objects"))
                return m;
        }
        return nullptr;
    }
    // Routeplan's rule tree (headed "Graphic layers/rules").
    QStandardItemModel* ruleTree() const
    {
        for (QTreeView* v : host->findChildren<QTreeView*>()) {
            auto* m = qobject_cast<QStandardItemModel*>(v->model());
            if (m && m->headerData(0, Qt::Horizontal).toString() == QLatin1String("Graphic layers/rules"))
                return m;
        }
        return nullptr;
    }
    // A visible top-level dialog by object name.
    static QDialog* shownDialog(const QString& name)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return qobject_cast<QDialog*>(w);
        return nullptr;
    }
    // Ticks Fixed on the row and waits for the server's confirmation (the row's colour).
    bool record(int row, const QBrush& confirmed);
    int count(const QString& sql) { return tdb->scalar(sql).toInt(); }

    fake::Certificates certs;
    std::unique_ptr<TestDatabase> tdb;
    QTemporaryDir tmp;
    QString server;
    quint16 port = 0;
    quint16 gosPort = 0;
    TestProcess keldrun;
    int disp = 0, other = 0, carA = 0;
    int drawnId = 0;
    QString drawnName;
    int circleId = 0;
    QString circleName;
    QTcpSocket device;
    std::unique_ptr<MainWindow> host;
    NoDialogs prompter;
};

void TestOperativeE2E::initTestCase()
{
    QVERIFY2(certs.make(), qPrintable(certs.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    disp = TestBuild::addUser(db, "disp", "pw");
    other = TestBuild::addUser(db, "other", "pw2");
    carA = TestBuild::addObject(db, "Car A", "9070605040", {13, 54, 65, 66});
    QVERIFY(disp > 0 && other > 0 && carA > 0);
    QVERIFY(TestBuild::addRight(db, disp, carA, 201, 1));
    QVERIFY(TestBuild::addRight(db, disp, carA, 25, 1));
    QVERIFY(TestBuild::addCommand(db, carA, "alarm_off", 2, "Alarm off", "Gos9601Inlet1") > 0);
    QVERIFY(TestBuild::addSensorColumns(db, {13, 54, 65, 66}));
    QSqlQuery q(db);
    QVERIFY(q.exec("INSERT INTO \"Groups\" (\"Id\", \"Name\", \"IsRoot\") VALUES (1, 'North', true)"));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO \"Groups_objects\" (\"Id_group\", \"Id_object\") VALUES (1, %1)").arg(carA)));
    // A edits the objects layer, the zone layer and the rule layer; B observes the objects layer
    // only.
    QVERIFY(q.exec("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (30, 1, 'Objects'),"
                   " (40, 4, 'Depot zone'), (20, 2, 'Depot round')"));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, %1, 30, 205), (2, %1, 40, 205), (2, %1, 20, 205),"
                                  " (2, %2, 30, 201)")
                       .arg(disp)
                       .arg(other)));
    // The depot square holds the device's position; zone 40 is the depot.
    QVERIFY(q.exec("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\") VALUES"
                   " (101, 30, 3, 'Depot', '[(374900000, 554900000),(375100000, 554900000),(375100000, 555100000),"
                   "(374900000, 555100000)]')"));
    QVERIFY(q.exec("INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"Id_graphobjs\") VALUES (40, '{101}')"));
    QVERIFY(q.exec("INSERT INTO \"AlarmComments\" (\"Status\", \"Text\") VALUES (4, 'Crew sent'), (5, 'Group out'),"
                   " (6, 'On site'), (7, 'Power cut')"));

    server = tmp.path() + "/server";
    QVERIFY(QDir().mkpath(server + "/Settings"));
    QVERIFY(QDir().mkpath(server + "/Certificates"));
    for (const char* program : {"Keldrun", "Watchserver", "Objectkeep", "Archive", "Gos9601Inlet", "Routewatch"})
        QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/") + program, server + "/" + program));
    QVERIFY(QFile::copy(certs.path("ca.pem"), server + "/Certificates/ca.pem"));
    QVERIFY(QFile::copy(certs.path("gateway.pem"), server + "/Certificates/server.pem"));
    QVERIFY(QFile::copy(certs.path("gateway-key.pem"), server + "/Certificates/server-key.pem"));
    const QString hub = "E2EOperative" + QString::number(QCoreApplication::applicationPid());
    port = TestPorts::tcp();
    const QStringList programs{"Watchserver", "Objectkeep", "Archive", "Gos9601Inlet", "Routewatch"};
    {
        QSettings k(server + "/Settings/keldrun.ini", QSettings::IniFormat);
        tdb->writeBaseKeys(k);
        k.beginGroup("Base");
        k.setValue("AdminServerName", hub);
        k.setValue("AdminPort", port);
        k.setValue("RequestCertificates", 1);
        k.setValue("DelayedStartTimeout", 30);
        k.setValue("CountPlugins", programs.size());
        k.endGroup();
        for (int i = 0; i < programs.size(); ++i) {
            k.setValue(QString("Plugin%1/PluginName").arg(i), programs[i]);
            k.setValue(QString("Plugin%1/PluginPath").arg(i), "./" + programs[i]);
        }
    }
    gosPort = freeTcpPort();
    const QList<QPair<QString, QString>> buses{{"Watchserver1", "Routewatch1"}, {"Objectkeep1", ""}, {"DOvariro1", ""},
                                               {"Gos9601Inlet1", "Watchserver1 DOvariro1"}, {"Routewatch1", "DOvariro1"}};
    for (const auto& bus : buses) {
        QSettings s(server + "/Settings/" + bus.first + ".ini", QSettings::IniFormat);
        tdb->writeBaseKeys(s);
        s.setValue("Base/ServerName", bus.first);
        s.setValue("Base/AdminServerName", hub);
        s.setValue("Base/Connections", bus.second);
        s.setValue("Base/Log", 1);
        s.setValue("Base/LogName", tmp.path() + "/logs/" + bus.first);
        s.setValue("Keldrun/Enabled", "True");
        if (bus.first == "Gos9601Inlet1")
            s.setValue("Main/TCP_Port", gosPort);
    }
    QVERIFY(QDir().mkpath(tmp.path() + "/logs"));
    QFile scheme(server + "/Settings/shema.conf");
    QVERIFY(scheme.open(QIODevice::WriteOnly));
    scheme.write("Watchserver Watchserver1 0 0 100 50 0 0\nObjectkeep Objectkeep1 0 60 100 50 0 0\n"
                 "Archive DOvariro1 0 120 100 50 0 0\nGos9601Inlet Gos9601Inlet1 0 180 100 50 0 0\n"
                 "Routewatch Routewatch1 0 240 100 50 0 0");
    scheme.close();
    QVERIFY(QDir().mkpath(tmp.path() + "/state"));
    QVERIFY(startKeldrun());
    // The gateway may open before the servers are on the bus; the supervisor drops what is sent to
    // a server not there yet.
    QVERIFY(KeldrunRig::waitJoined(tmp.path() + "/logs", {"Watchserver1", "Objectkeep1", "DOvariro1", "Gos9601Inlet1", "Routewatch1"}));

    const QString a = clientFolder("clientA", "disp", "pw", true);
    QVERIFY(!a.isEmpty());
    QVERIFY(!clientFolder("clientB", "other", "pw2", true).isEmpty());
    qputenv("TESSIL_CLIENT_DIR", a.toUtf8());
    ClientPrompter::setActive(&prompter);
}

QString TestOperativeE2E::clientFolder(const QString& name, const QString& login, const QString& password,
                                       bool withPlugins)
{
    const QString client = tmp.path() + "/" + name;
    if (!QDir().mkpath(client + "/plugins") || !certs.installClient(client))
        return QString();
    if (withPlugins) {
        for (const QString& plugin : {QStringLiteral(LINKGATE_PLUGIN), QStringLiteral(LUMO_PLUGIN), QStringLiteral(ALARMS_PLUGIN),
                                      QStringLiteral(LAYERSTATE_PLUGIN), QStringLiteral(ROUTEPLAN_PLUGIN),
                                      QStringLiteral(INTERCEPTPLAN_PLUGIN)})
            if (!QFile::copy(plugin, client + "/plugins/" + QFileInfo(plugin).fileName()))
                return QString();
    }
    QSettings s(client + "/Settings/Linkgate.ini", QSettings::IniFormat);
    s.setValue("Base/Connection", QStringLiteral("localhost:%1").arg(port));
    s.setValue("Base/Login", login);
    s.setValue("Base/Password", password);
    s.setValue("Base/AuthorizationAtStartUp", true);
    s.setValue("Base/ReconnectionTime", 1);
    s.setValue("Base/CheckingUpdatesEnabled", false);
    return client;
}

bool TestOperativeE2E::startKeldrun()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELDRUN_TICK_MS", "100");
    env.insert("TMPDIR", tmp.path() + "/state");
    keldrun.setProcessEnvironment(env);
    keldrun.setWorkingDirectory(server);
    keldrun.setProcessChannelMode(QProcess::ForwardedChannels);
    keldrun.start(server + "/Keldrun", {"-e"});
    if (!keldrun.waitForStarted())
        return false;
    return fake::waitFor([&] { return TestPorts::answers(port); }, 30000);
}

void TestOperativeE2E::cleanupTestCase()
{
    host.reset();
    if (keldrun.state() != QProcess::NotRunning) {
        keldrun.terminate();
        if (!keldrun.waitForFinished(20000)) {
            keldrun.kill();
            keldrun.waitForFinished(5000);
        }
    }
    ClientPrompter::setActive(nullptr);
}

void TestOperativeE2E::commit(int row, int column, const QString& text)
{
    auto* v = host->findChild<QTableView*>(QStringLiteral("alarmsJournal"));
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

bool TestOperativeE2E::record(int row, const QBrush& confirmed)
{
    journal()->item(row, 4)->setCheckState(Qt::Checked);
    return fake::waitFor([&] { return journal()->item(row, 0)->background() == confirmed; }, 20000);
}

void TestOperativeE2E::operatorALoadsJournalAndZones()
{
    host = std::make_unique<MainWindow>(qEnvironmentVariable("TESSIL_CLIENT_DIR"));
    host->setFlushInterval(50);
    QSignalSpy state(host->GetKernelNotifyer(), &KernelNotifyer::OnConnectionStateChangedSignal);
    // The editing plug-ins load their trees once the connection is handed out; an edit made before
    // that gets the "unsaved data" question on that load.
    QSignalSpy connected(host->GetKernelNotifyer(), &KernelNotifyer::OnConnectToServerSignal);
    QCOMPARE(host->start(), 6);
    QVERIFY(fake::waitFor([&] { return !state.isEmpty(); }, 20000));
    QCOMPARE(state.first().first().toBool(), true);
    QVERIFY(fake::waitFor([&] { return !connected.isEmpty(); }, 20000));
    auto* zones = host->findChild<QTreeView*>(QStringLiteral("alarmZones"));
    QVERIFY(journal() && zones);
    // Routewatch may join the supervisor after the login: the operator reloads until it answers.
    QObject* alarms = nullptr;
    for (VeltPlugin* p : qAsConst(*host->GetPlugins()))
        if (p->plugin->Name() == QLatin1String("AlarmsPlugin"))
            alarms = p->object;
    QVERIFY(alarms);
    QVERIFY2(fake::waitFor(
                 [&] {
                     if (zones->model()->rowCount() == 1)
                         return true;
                     QMetaObject::invokeMethod(alarms, "get");
                     QMetaObject::invokeMethod(alarms, "setupOnOff", Q_ARG(bool, true));
                     return fake::waitFor([&] { return zones->model()->rowCount() == 1; }, 2000);
                 },
                 40000),
             "no zone tree");
    QCOMPARE(zones->model()->index(0, 0).data().toString(), QStringLiteral("Depot zone"));
    QCOMPARE(journal()->rowCount(), 0);
    QVERIFY(host->findChild<QAction*>(QStringLiteral("alarmsSetup"))->isEnabled());
    QVERIFY(prompter.asked.isEmpty());
}

// A draws a polygon with right-button presses on the map widget and a circle with the map's press
// event at the exact place the device will report from, on the objects layer, and saves them: the
// server's ids replace the provisional.
void TestOperativeE2E::operatorADrawsAPolygon()
{
    QVERIFY(host);
    QObject* layerstate = plugin(QStringLiteral("LayerstatePlugin"));
    QVERIFY(layerstate);
    QStandardItemModel* tree = nullptr;
    QVERIFY2(fake::waitFor(
                 [&] {
                     tree = layerTree();
                     if (tree && tree->rowCount() == 1 && tree->item(0)->rowCount() == 1)
                         return true;
                     QMetaObject::invokeMethod(layerstate, "onGetClicked");
                     return fake::waitFor([&] { tree = layerTree(); return tree && tree->rowCount() == 1; }, 2000);
                 },
                 40000),
             "no layer tree in Layerstate");
    QCOMPARE(tree->item(0)->text(), QStringLiteral("Objects"));
    QCOMPARE(tree->item(0)->data(34).toUInt(), 3u);
    QTreeView* view = nullptr;
    for (QTreeView* v : host->findChildren<QTreeView*>())
        if (v->model() == tree)
            view = v;
    view->setCurrentIndex(tree->item(0)->index());
    QAction* polygon = nullptr;
    for (QAction* a : layerstate->findChildren<QAction*>())
        if (a->data().toInt() == 3 && !a->text().isEmpty())
            polygon = a;
    QVERIFY(polygon);
    polygon->trigger();
    QTRY_COMPARE(tree->item(0)->rowCount(), 2);
    QVERIFY(QMetaObject::invokeMethod(layerstate, "onAddNodeToggled", Q_ARG(bool, true)));
    // Four right presses on the map around the device's position (375000000, 555000000), centred
    // and zoomed in until 20 pixels span at most 20000 units (about 0.002 degree): four nodes in
    // press order, at the places the map reports for the presses.
    host->resize(1280, 900);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    MapInterface* mi = host->GetMapInterface();
    Notifyer* n = mi->GetMapNotifyer(0);
    const int active = mi->GetActiveMap(0);
    QWidget* map = nullptr;
    QStringList seen;
    for (QWidget* w : mi->CentralTab(0)->findChildren<QWidget*>()) {
        seen << QStringLiteral("%1 %2x%3%4").arg(QString::fromLatin1(w->metaObject()->className())).arg(w->width()).arg(w->height())
                    .arg(w->isVisible() ? QStringLiteral(" shown") : QString());
        if (QByteArray(w->metaObject()->className()).endsWith("TMapControl") && w->isVisible())
            map = w;
    }
    QVERIFY2(map && map->width() > 40 && map->height() > 40, qPrintable(seen.join(QStringLiteral("; "))));
    const QPoint c(map->width() / 2, map->height() / 2);
    const auto span = [&] {
        int x0 = c.x() - 10, y0 = c.y(), x1 = c.x() + 10, y1 = c.y();
        mi->ConvertToGeo(x0, y0, 0, active);
        mi->ConvertToGeo(x1, y1, 0, active);
        return qAbs(x1 - x0);
    };
    int scale = 0;
    mi->GetMapScale(scale, 0, active);
    mi->SetMapCoordinate(375000000, 555000000, 0, active);
    for (int i = 0; i < 40 && span() > 20000; ++i) {
        scale = qMax(1, scale / 2);
        mi->SetScale(scale, 0, active);
        mi->SetMapCoordinate(375000000, 555000000, 0, active);
    }
    QVERIFY2(span() > 0 && span() <= 20000, qPrintable(QString::number(span())));
    QList<QPoint> presses;
    const QMetaObject::Connection spy = connect(n, &Notifyer::OnMapMouseDownSignal,
                                                [&](int x, int y, QMouseEvent*) { presses << QPoint(x, y); });
    for (const QPoint& d : {QPoint(10, 10), QPoint(-10, 10), QPoint(-10, -10), QPoint(10, -10)}) {
        QTest::mousePress(map, Qt::RightButton, Qt::NoModifier, c + d);
        QTest::mouseRelease(map, Qt::RightButton, Qt::NoModifier, c + d);
    }
    disconnect(spy);
    QCOMPARE(presses.size(), 4);
    // The square holds the device's position: east and west, south and north of it.
    QVERIFY2(presses[1].x() < 375000000 && 375000000 < presses[0].x() && presses[0].y() < 555000000
                 && 555000000 < presses[3].y(),
             qPrintable(QStringLiteral("%1,%2 .. %3,%4").arg(presses[1].x()).arg(presses[0].y()).arg(presses[0].x()).arg(presses[3].y())));
    QVERIFY(QMetaObject::invokeMethod(layerstate, "onAddNodeToggled", Q_ARG(bool, false)));
    QVERIFY(QMetaObject::invokeMethod(layerstate, "onSaveClicked"));
    const QString stored = QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\" WHERE \"Id_layer\" = 30 AND \"Type\" = 3");
    QVERIFY2(fake::waitFor([&] { return count(stored) == 2; }, 20000), "the polygon was not stored");
    const int id = count(QStringLiteral("SELECT \"Id\" FROM \"OpChk_GraphObjs\" WHERE \"Id\" <> 101"));
    QVERIFY(id > 0);
    // The tree's object now carries the server's id in place of its provisional (negative) one.
    QStandardItem* drawn = tree->item(0)->child(1, 0);
    QVERIFY(drawn);
    QTRY_COMPARE(itemRecord<GraphObject>(drawn, RoleGraphObject)->id, id);
    QStringList points;
    for (const QPoint& p : qAsConst(presses))
        points << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Points\"::text FROM \"OpChk_GraphObjs\" WHERE \"Id\" = %1").arg(id)).toString(),
             QStringLiteral("[%1]").arg(points.join(QLatin1Char(','))));
    drawnId = id;
    drawnName = drawn->text();

    // A circle: one press places its centre.
    view->setCurrentIndex(tree->item(0)->index());
    for (QAction* a : layerstate->findChildren<QAction*>())
        if (a->data().toInt() == 4 && !a->text().isEmpty())
            a->trigger();
    QTRY_COMPARE(tree->item(0)->rowCount(), 3);
    QVERIFY(QMetaObject::invokeMethod(layerstate, "onAddNodeToggled", Q_ARG(bool, true)));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    emit n->OnMapMouseDownSignal(375100000, 555000000, &press);
    QVERIFY(QMetaObject::invokeMethod(layerstate, "onAddNodeToggled", Q_ARG(bool, false)));
    QVERIFY(QMetaObject::invokeMethod(layerstate, "onSaveClicked"));
    const QString circle = QStringLiteral("SELECT \"Id\" FROM \"OpChk_GraphObjs\" WHERE \"Id_layer\" = 30 AND \"Type\" = 4"
                                          " AND \"Points\"::text = '[(375100000,555000000)]'");
    QVERIFY2(fake::waitFor([&] { return count(circle) > 0; }, 20000), "the circle was not stored");
    QTRY_COMPARE(itemRecord<GraphObject>(tree->item(0)->child(2, 0), RoleGraphObject)->id, count(circle));
    circleId = count(circle);
    circleName = tree->item(0)->child(2, 0)->text();
}

// The depot zone's objects replaced by the drawn square in the selection dialog and saved: the
// server's zone row holds it alone, so the alarm below comes from the drawn square.
void TestOperativeE2E::operatorAMakesItTheZone()
{
    QVERIFY(drawnId > 0);
    QObject* alarms = plugin(QStringLiteral("AlarmsPlugin"));
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("alarmZoneObjects"))
            dialog = qobject_cast<QDialog*>(w);
    QVERIFY(alarms && dialog);
    auto* objects = qobject_cast<QStandardItemModel*>(dialog->findChild<QTreeView*>()->model());
    auto find = [&](const QString& text) {
        const QModelIndexList f = objects->match(objects->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return f.isEmpty() ? nullptr : objects->itemFromIndex(f.first());
    };
    QVERIFY(QMetaObject::invokeMethod(alarms, "setupOnOff", Q_ARG(bool, true))); // the trees again
    QVERIFY2(fake::waitFor([&] { return find(drawnName) != nullptr; }, 20000), qPrintable(drawnName));
    auto* zones = host->findChild<QTreeView*>(QStringLiteral("alarmZones"));
    QTRY_COMPARE(zones->model()->rowCount(), 1);
    zones->setCurrentIndex(zones->model()->index(0, 0));
    host->findChild<QAction*>(QStringLiteral("alarmZonesSelect"))->trigger();
    QVERIFY(dialog->isVisible());
    QCOMPARE(find(QStringLiteral("Depot"))->checkState(), Qt::Checked);
    find(QStringLiteral("Depot"))->setCheckState(Qt::Unchecked);
    find(drawnName)->setCheckState(Qt::Checked);
    dialog->accept();
    host->findChild<QAction*>(QStringLiteral("alarmZonesSave"))->trigger();
    const QString row = QStringLiteral("SELECT \"Id_graphobjs\"::text FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = 40");
    QVERIFY2(fake::waitFor([&] { return tdb->scalar(row).toString() == QStringLiteral("{%1}").arg(drawnId); }, 20000),
             qPrintable(tdb->scalar(row).toString()));
}

void TestOperativeE2E::zoneAlarmReceivedThenClosed()
{
    QVERIFY(host);
    QVERIFY2(fake::waitFor(
                 [&] {
                     if (device.state() == QAbstractSocket::ConnectedState && device.localPort() != gosPort)
                         return true;
                     device.abort();
                     device.connectToHost("127.0.0.1", gosPort);
                     return device.waitForConnected(500) && device.localPort() != gosPort;
                 },
                 30000),
             "the receiver's device port never opened");
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-40).addMSecs(-QDateTime::currentDateTimeUtc().time().msec());
    QVERIFY(device.write(gosReport(t0, true)) > 0);
    device.flush();
    QTest::qWait(1000);
    const QDateTime t = t0.addSecs(20);
    QVERIFY(device.write(gosReport(t, false)) > 0); // backup power, inside the depot
    device.flush();
    // Every alarm event of the report is an alarm of its own: the journal shows each one stored.
    const QString raised = QStringLiteral("SELECT count(*) FROM archive.\"Alarms\" WHERE \"Status\" = 1 AND \"Id_connection\" = %1").arg(disp);
    QVERIFY2(fake::waitFor([&] { return journal()->rowCount() >= 1 && journal()->rowCount() == count(raised); }, 30000),
             "no alarm row in the journal");
    QTest::qWait(1000);
    QCOMPARE(journal()->rowCount(), count(raised));
    QCOMPARE(journal()->item(0, 1)->text(), QStringLiteral("Car A"));
    QCOMPARE(journal()->item(0, 0)->background(), QBrush(Qt::red));
    const int alarm = journal()->item(0, 2)->data(Qt::UserRole + 1).toInt();
    QVERIFY(alarm > 0);

    // Received with a typical comment: yellow once the server has stored it.
    commit(0, 2, QStringLiteral("Received"));
    commit(0, 3, QStringLiteral("crew"));
    QCOMPARE(journal()->item(0, 3)->text(), QStringLiteral("Crew sent"));
    QVERIFY2(record(0, QBrush(Qt::yellow)), "Received was not confirmed");
    journal()->item(0, 4)->setCheckState(Qt::Unchecked); // sends nothing
    // On to Close through the statuses that follow, each with its comment.
    for (const auto& step : {qMakePair(QStringLiteral("SendGroup"), QStringLiteral("group")),
                             qMakePair(QStringLiteral("Arrival"), QStringLiteral("site")),
                             qMakePair(QStringLiteral("Reason"), QStringLiteral("power"))}) {
        commit(0, 2, step.first);
        commit(0, 3, step.second);
        const QBrush colour = step.first == QLatin1String("Reason") ? QBrush() : QBrush(Qt::yellow);
        journal()->item(0, 4)->setCheckState(Qt::Checked);
        QVERIFY2(fake::waitFor([&] { return !journal()->item(0, 4)->isCheckable() && journal()->item(0, 2)->isEditable(); }, 20000),
                 qPrintable(step.first + " was not confirmed"));
        QCOMPARE(journal()->item(0, 0)->background(), colour);
    }
    commit(0, 2, QStringLiteral("Close"));
    QVERIFY(journal()->item(0, 4)->isCheckable()); // no comment needed
    QVERIFY2(record(0, QBrush(Qt::gray)), "Close was not confirmed");
    // Six rows of one alarm, every one at the alarm's position (x 375000000, y 555000000 within a
    // hundred units: the report's minutes in 1e-7 degree).
    const QString ofAlarm = QStringLiteral(" FROM archive.\"Alarms\" WHERE \"Alarm\" = %1").arg(alarm);
    QCOMPARE(count(QStringLiteral("SELECT count(*)") + ofAlarm), 6);
    QCOMPARE(count(QStringLiteral("SELECT count(*)") + ofAlarm + QStringLiteral(" AND abs(\"X\" - 375000000) < 100"
                                                                              " AND abs(\"Y\" - 555000000) < 100")), 6);
    QCOMPARE(count(QStringLiteral("SELECT \"Status\"") + ofAlarm + QStringLiteral(" ORDER BY \"Id\" DESC LIMIT 1")), 0);
    QByteArray got;
    QVERIFY2(fake::waitFor(
                 [&] {
                     got += device.readAll();
                     return got.contains("R7");
                 },
                 20000),
             "the close did not turn the device's alarm off");
}

// A writes a rule on the rule layer in Routeplan: one section whose check point is the drawn
// circle, the device as its object; puts it in force; the device's next position lies in the
// circle and the server's unasked "Every_sections_state" turns the section red (state 1).
void TestOperativeE2E::operatorAPutsARuleInForce()
{
    QVERIFY(circleId > 0);
    QObject* routeplan = plugin(QStringLiteral("RouteplanPlugin"));
    QVERIFY(routeplan);
    auto top = [&]() -> QStandardItem* {
        QStandardItemModel* m = ruleTree();
        for (int r = 0; m && r < m->rowCount(); ++r)
            if (m->item(r, 0)->text() == QLatin1String("Depot round"))
                return m->item(r, 0);
        return nullptr;
    };
    // Read now that the circle is stored: a load at login, when the servers were on the bus in
    // time, came before it was drawn.
    const QPersistentModelIndex atLogin(top() ? top()->index() : QModelIndex());
    QVERIFY2(fake::waitFor(
                 [&] {
                     if (top() && !atLogin.isValid())
                         return true;
                     QMetaObject::invokeMethod(routeplan, "onGetClicked");
                     return fake::waitFor([&] { return top() != nullptr && !atLogin.isValid(); }, 2000);
                 },
                 40000),
             "no rule layer in Routeplan");
    // Routeplan's own tool actions (Interceptplan has actions of the same names).
    auto action = [&](const char* name) {
        QAction* a = routeplan->findChild<QAction*>(QLatin1String(name));
        for (QTreeView* v : host->findChildren<QTreeView*>())
            if (v->model() == ruleTree())
                for (QAction* b : v->parentWidget()->findChildren<QAction*>())
                    if (!a && b->objectName() == QLatin1String(name))
                        a = b;
        return a;
    };
    auto select = [&](QStandardItem* item) {
        QMetaObject::invokeMethod(routeplan, "select", Qt::DirectConnection, Q_ARG(QModelIndex, item->index()));
    };
    select(top());
    QVERIFY(action("addRoute") && action("addSection") && action("selectGraphObjects") && action("selectObjects"));
    action("addRoute")->trigger();
    QVERIFY(itemRecord<RouteData>(top(), RoleRouteData));
    action("addSection")->trigger();
    QCOMPARE(top()->rowCount(), 1);
    QStandardItem* section = top()->child(0, 0);

    // The check point: the drawn circle, chosen in the graphic-object dialog.
    select(section);
    action("selectGraphObjects")->trigger();
    QDialog* graph = shownDialog(QStringLiteral("DialogSelectGraphObj"));
    QVERIFY(graph);
    auto* gobjs = qobject_cast<QStandardItemModel*>(graph->findChild<QTreeView*>()->model());
    QVERIFY(gobjs);
    QList<QStandardItem*> circle;
    QVERIFY2(fake::waitFor(
                 [&] {
                     circle = gobjs->findItems(circleName, Qt::MatchRecursive);
                     return circle.size() == 1;
                 },
                 20000),
             "the circle is not among the graphic objects");
    circle.first()->setCheckState(Qt::Checked);
    graph->accept();
    QCOMPARE(itemRecord<RouteSectionData>(top()->child(0, 0), RoleSectionData)->graphObjs, QList<int>{circleId});

    // The device as the rule's object, in the object dialog (its copy of the host's tree).
    select(top());
    action("selectObjects")->trigger();
    QDialog* objects = shownDialog(QStringLiteral("DialogListObjects"));
    QVERIFY(objects);
    auto* proxy = qobject_cast<QAbstractProxyModel*>(objects->findChild<QTreeView*>()->model());
    auto* copy = proxy ? qobject_cast<QStandardItemModel*>(proxy->sourceModel()) : nullptr;
    QVERIFY(copy);
    const QList<QStandardItem*> car = copy->findItems(QStringLiteral("Car A"), Qt::MatchRecursive);
    QCOMPARE(car.size(), 1);
    car.first()->setCheckState(Qt::Checked);
    objects->accept();
    QCOMPARE(itemRecord<RouteData>(top(), RoleRouteData)->objects, QList<int>{carA});

    // Saved: the server's rule row holds the circle and the device.
    QVERIFY(QMetaObject::invokeMethod(routeplan, "onSaveClicked", Qt::DirectConnection));
    const QString stored = QStringLiteral("SELECT count(*) FROM \"OpChk_RouteSects\" s JOIN \"OpChk_Routes\" r"
                                          " ON r.\"Id_layer\" = s.\"Id_route\" WHERE s.\"Id_route\" = 20"
                                          " AND s.\"Id_graphobjs\"::text = '{%1}' AND r.\"Objects\"::text = '{%2}'")
                                 .arg(circleId)
                                 .arg(carA);
    QVERIFY2(fake::waitFor([&] { return count(stored) == 1; }, 20000), "the rule was not stored");
    QTRY_COMPARE_WITH_TIMEOUT(itemRecord<RouteData>(top(), RoleRouteData)->id, 20, 20000);
    // The save's answer settles the edits (the stored row may come before it).
    auto* edits = routeplan->findChild<QUndoStack*>();
    QVERIFY(edits);
    QVERIFY2(fake::waitFor([&] { return edits->isClean(); }, 20000), "the save was not answered");
    // Reloaded (the server takes its rules into force from what it last loaded), then in force:
    // the server's moment shows in the check cell.
    const QPersistentModelIndex old(top()->index()); // gone once the new tree replaced the old
    QVERIFY(QMetaObject::invokeMethod(routeplan, "onGetClicked", Qt::DirectConnection));
    QVERIFY2(fake::waitFor(
                 [&] {
                     RouteData* r = !old.isValid() && top() ? itemRecord<RouteData>(top(), RoleRouteData) : nullptr;
                     return r && r->id == 20 && r->sections.size() == 1 && r->sections.first()->graphObjs == QList<int>{circleId};
                 },
                 20000),
             "the stored rule did not come back");
    QVERIFY2(!prompter.asked.contains(QStringLiteral("Reset data")), "the reload asked about unsaved edits");
    select(top());
    QVERIFY(QMetaObject::invokeMethod(routeplan, "setCheckMode", Qt::DirectConnection, Q_ARG(quint32, 1)));
    QStandardItemModel* rules = ruleTree();
    QVERIFY2(fake::waitFor([&] { return rules->item(top()->row(), 1)->text().startsWith(QLatin1String("Check on ")); }, 20000),
             qPrintable(rules->item(top()->row(), 1)->text()));
    QCOMPARE(itemRecord<RouteData>(top(), RoleRouteData)->modeCheck, 1);
    // Shown on the map, so the section's state is drawn too.
    top()->setCheckState(Qt::Checked);
    RouteSectionData* checked = itemRecord<RouteSectionData>(top()->child(0, 0), RoleSectionData);
    QCOMPARE(checked->state, 0);
    QCOMPARE(redOutlines(host.get()), 0);

    // Positions before the rule's start are not checked: the report waits for the next second.
    const qint64 inForce = QDateTime::currentSecsSinceEpoch();
    QVERIFY(fake::waitFor([&] { return QDateTime::currentSecsSinceEpoch() > inForce; }, 5000));
    const QDateTime t = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    QVERIFY(device.write(gosReportAtCircle(t)) > 0);
    device.flush();
    QVERIFY2(fake::waitFor([&] { return checked->state == 1; }, 30000),
             qPrintable(QStringLiteral("the section did not turn red: state %1, %2, asked %3")
                            .arg(checked->state)
                            .arg(rules->item(top()->row(), 1)->text(), prompter.asked.join(QLatin1Char('|')))));
    // And red on the map: the circle's outline in the operative region takes the red tint
    // (red | 0xC0, green and blue & 0x1F).
    QVERIFY2(fake::waitFor([&] { return redOutlines(host.get()) == 1; }, 10000), "the section is not drawn red on the map");
}

// B in a process of its own: the same server, no alarm, no zone to edit, and a save forced on the
// layer B only observes stores nothing.
void TestOperativeE2E::operatorBSeesNoAlarmAndNoZones()
{
    const QString objectRows = QStringLiteral("SELECT string_agg(\"Id\" || ':' || \"Desc\" || ':' || \"Points\"::text, ';'"
                                              " ORDER BY \"Id\") FROM \"OpChk_GraphObjs\"");
    const QString before = tdb->scalar(objectRows).toString();
    QVERIFY(before.contains(QLatin1String("101:Depot:")));
    TestProcess b;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSIL_CLIENT_DIR", tmp.path() + "/clientB");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    b.setProcessEnvironment(env);
    b.start(QStringLiteral(PEER_PROGRAM), {"4000"});
    QVERIFY(b.waitForFinished(90000));
    const QStringList lines = QString::fromUtf8(b.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.contains("connected 1"), qPrintable(lines.join(" | ")));
    QVERIFY2(lines.contains("alarm_rows 0"), qPrintable(lines.join(" | ")));
    QVERIFY2(lines.contains("zone_rows 0"), qPrintable(lines.join(" | ")));
    QVERIFY2(lines.contains("zone_panel_toggle 0"), qPrintable(lines.join(" | ")));
    // Layerstate: the objects layer, read-only (rights 1), and no other; Routeplan: nothing.
    QVERIFY2(lines.contains("tree Layerstate Objects:1"), qPrintable(lines.join(" | ")));
    QVERIFY2(lines.contains("tree Routeplan "), qPrintable(lines.join(" | ")));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM archive.\"Alarms\" WHERE \"Id_connection\" = %1").arg(other)), 0);
    // B's forced save of the layer it may only observe: the rename is marked changed (3), the
    // server confirms nothing, so the item stays marked, "Save" stays on, and no row changed.
    QVERIFY2(lines.contains("marked_before 3"), qPrintable(lines.join(" | ")));
    QVERIFY2(lines.contains("save_answered 1"), qPrintable(lines.join(" | ")));
    QVERIFY2(lines.contains("marked_after 3"), qPrintable(lines.join(" | ")));
    QVERIFY2(lines.contains("save_enabled 1"), qPrintable(lines.join(" | ")));
    QCOMPARE(tdb->scalar(objectRows).toString(), before);
}

QTEST_MAIN(TestOperativeE2E)
#include "tst_operative_e2e.moc"
