// The real map plug-in in the client host, with the stand-in connection plug-in carrying the
// profile: windows and models, the profile restore and the byte-exact "Save_profile" frame.
#include <QAction>
#include <QCloseEvent>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "shell/mainwindow.h"
#include "shell/testing/probe.h"

namespace {

struct Host
{
    // Declared before host, so the window and its plug-ins are destroyed before the directory they
    // were loaded from is removed.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> host;

    bool start(int windows)
    {
        // The probe's record of calls is shared by the whole process, so calls from an earlier
        // test must be cleared before a new host starts.
        probe::reset();
        if (!QDir(dir.path()).mkpath(QStringLiteral("plugins")))
            return false;
        // QFile::copy does not overwrite, so start works once for each Host; a second call on the
        // same object returns false here.
        if (!QFile::copy(QStringLiteral(HOST_PLUGIN_DIR "/libstandin_connection.so"), dir.filePath(QStringLiteral("plugins/a_connection.so"))))
            return false;
        if (!QFile::copy(QStringLiteral(LUMO_PLUGIN), dir.filePath(QStringLiteral("plugins/libLumo.so"))))
            return false;
        {
            // The block ends the life of the QSettings object, which writes the window count to
            // disk before MainWindow is built on the directory.
            QSettings s(dir.filePath(QStringLiteral("Settings/Kalmo.ini")), QSettings::IniFormat);
            s.setValue(QStringLiteral("Main/MapWindows"), windows);
        }
        host = std::make_unique<MainWindow>(dir.path());
        host->setFlushInterval(30);
        host->start();
        host->resize(1000, 700);
        // A null map interface means the host did not get the map plug-in; the tests stop there
        // instead of calling through a null pointer.
        return host->GetMapInterface() != nullptr;
    }
    MapInterface* map() { return host->GetMapInterface(); }
    QObject* connectionObject()
    {
        for (VeltPlugin* p : qAsConst(*host->GetPlugins()))
            if (p->plugin->Name() == QLatin1String("Connection"))
                return p->object;
        return nullptr;
    }
    // How many views a window has: the first map index whose geometry is the null rectangle.
    int views(int w)
    {
        // The limit of 10 ends the loop even if a bad index gave a real rectangle. It leaves room
        // for nine views, the largest layout used here.
        int n = 0;
        while (n < 10 && !map()->GetGeometryWnd(w, n).isNull())
            ++n;
        return n;
    }
};

using Profile = QMap<QString, QByteArray>;

} // namespace

class TestLumoHost : public QObject
{
    Q_OBJECT
private slots:
    void windowsAndModels();
    void loadProfile_data();
    void loadProfile();
    void detachedWindowRestored();
    void detachedWindowFreed_data();
    void indexSelectsNothing_data();
    void indexSelectsNothing();
    void backgroundModeDefersRepaint_data();
    void backgroundModeDefersRepaint();
    void connectionInterfaceDefaults();
    void detachedWindowFreed();
    void separateWindowClosed_data();
    void separateWindowClosed();
    void saveProfileFrame();
};

void TestLumoHost::windowsAndModels()
{
    Host h;
    QVERIFY(h.start(2));
    MapInterface* m = h.map();
    // Two windows were asked for in the settings, so index 2 is the first one past the end and has
    // to give null.
    QVERIFY(m->CentralTab(0) && m->CentralTab(1));
    QVERIFY(!m->CentralTab(2));
    // The host asks the second window to draw the first one's model.
    QCOMPARE(m->GetMapModel(1), m->GetMapModel(0));
    QVERIFY(m->GetMapNotifyer(0) != m->GetMapNotifyer(1));
    QCOMPARE(m->GetActiveMap(0), 0);
    QCOMPARE(m->GetActiveMap(2), -1);
    // Before a profile every window shows its map's start view: 77 degrees east, 60 north, at
    // scale 500,000, within a pixel (a fresh view alone would look at the date line on the equator).
    for (int w = 0; w < 2; ++w) {
        int scale = 0, x = 0, y = 0;
        m->GetMapScale(scale, w, 0);
        m->GetMapCoordinate(x, y, w, 0);
        QCOMPARE(scale, 500000);
        // The position is compared within one scale unit, since the view keeps it in whole planar
        // units and reading it back rounds.
        QVERIFY2(qAbs(x - 770000000) < 500000 && qAbs(y - 600000000) < 500000, qPrintable(QStringLiteral("%1 %2").arg(x).arg(y)));
    }
    QCOMPARE(h.views(0), 1);
    // Map operations out of range select nothing.
    m->SetScale(1000, 0, 5);
    m->SetMapCoordinate(0, 0, 3, 0);
    // The start value -1 is no possible scale, so finding it unchanged proves that the call for
    // map 5 did not write to its argument.
    int s = -1;
    m->GetMapScale(s, 0, 5);
    QCOMPARE(s, -1);
    m->SetScale(2000, 0, 0);
    m->GetMapScale(s, 0, 0);
    QCOMPARE(s, 2000);
}

void TestLumoHost::loadProfile_data()
{
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<QList<int>>("counts");  // views per window afterwards
    QTest::addColumn<QList<int>>("scales");  // scale of each view, windows in order
    const QByteArray p = "MapPlugin";
    Profile a;
    a.insert(p + "/CountWidgets", "2");
    // A scale of 0 or 50000000 is refused and the view ends at 10000. A view without a key takes
    // the scale of the one before it, also across windows: 3000 passes from Map_2 to Map_3 and on
    // to the first view of the second window, then 7000 is read.
    a.insert(p + "/index1_0/CountMaps", "4");
    a.insert(p + "/index1_0/Map_0/Scale", "0");
    a.insert(p + "/index1_0/Map_1/Scale", "50000000");
    a.insert(p + "/index1_0/Map_2/Scale", "3000");
    a.insert(p + "/index1_1/CountMaps", "2");
    a.insert(p + "/index1_1/Map_1/Scale", "7000");
    QTest::newRow("scales out of range and carried") << a << QList<int>{4, 2} << QList<int>{10000, 10000, 3000, 3000, 3000, 7000};
    Profile b = a;
    // The counts 0 and 7 are not accepted, so each window keeps its single view. The scales are
    // still read: Map_0 has the refused 0, and the second window has no key for its first view, so
    // both show 10000.
    b.insert(p + "/index1_1/CountMaps", "0");
    b.insert(p + "/index1_0/CountMaps", "7");
    QTest::newRow("counts 0 and 7 keep the windows") << b << QList<int>{1, 1} << QList<int>{10000, 10000};
    Profile c;
    // A count of 9 is accepted while 1000000 is not, which gives 1 and 9 views. The five windows
    // of the profile are cut to the two that exist, and all ten views have the same scale.
    c.insert(p + "/CountWidgets", "5");
    c.insert(p + "/index1_0/CountMaps", "1000000");
    c.insert(p + "/index1_1/CountMaps", "9");
    QTest::newRow("huge count, more windows than there are") << c << QList<int>{1, 9}
                                                             << QList<int>{10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000};
    // Without a usable window count nothing of the profile is applied, so the count of 4 is
    // ignored here. The empty scale list tells the test to leave the scales unchecked.
    Profile d;
    d.insert(p + "/index1_0/CountMaps", "4");
    QTest::newRow("no window count") << d << QList<int>{1, 1} << QList<int>{};
    Profile e = a;
    e.insert(p + "/CountWidgets", "0");
    QTest::newRow("zero windows") << e << QList<int>{1, 1} << QList<int>{};
}

void TestLumoHost::loadProfile()
{
    QFETCH(Profile, profile);
    QFETCH(QList<int>, counts);
    QFETCH(QList<int>, scales);
    Host h;
    QVERIFY(h.start(2));
    *h.host->GetProfile() = profile;
    // The checks follow the signal without a turn of the event loop, so the plug-in must have
    // applied the profile by the time the emit returns.
    emit h.host->GetKernelNotifyer()->OnProfileRecievedSignal();
    QCOMPARE(h.views(0), counts[0]);
    QCOMPARE(h.views(1), counts[1]);
    // One running index walks the flat list over both windows. The view counts were checked first,
    // so it stays within the expected scales.
    int k = 0;
    for (int w = 0; w < 2 && !scales.isEmpty(); ++w)
        for (int m = 0; m < counts[w]; ++m) {
            int s = 0;
            h.map()->GetMapScale(s, w, m);
            QCOMPARE(s, scales.at(k++));
        }
}

void TestLumoHost::detachedWindowRestored()
{
    Host h;
    QVERIFY(h.start(1));
    Profile p;
    p.insert("MapPlugin/CountWidgets", "1");
    p.insert("MapPlugin/index1_0/CountMaps", "2");
    p.insert("MapPlugin/index1_0/Map_0/X", "375000000");
    p.insert("MapPlugin/index1_0/Map_0/Y", "557000000");
    p.insert("MapPlugin/index1_0/Map_0/Scale", "20000");
    // IsIndividual makes the window a separate one, and IndRect gives its left, top, width and
    // height, followed by a fifth number. Map_1 has no keys, so the second view tests the carried
    // position.
    p.insert("MapPlugin/index1_0/IsIndividual", "1");
    p.insert("MapPlugin/index1_0/IndRect", "100,200,640,480,0");
    *h.host->GetProfile() = p;
    emit h.host->GetKernelNotifyer()->OnProfileRecievedSignal();
    // The container that is detached sits two levels above the view. The other tests of separate
    // windows reach it by the same path.
    QWidget* container = h.map()->CentralTab(0)->parentWidget()->parentWidget();
    QVERIFY(container->isWindow());
    QCOMPARE(container->geometry(), QRect(100, 200, 640, 480));
    int x = 0, y = 0;
    h.map()->GetMapCoordinate(x, y, 0, 0);
    QVERIFY(qAbs(x - 375000000) <= 20000 && qAbs(y - 557000000) <= 20000);
    // The second view opened at the same place (carried over).
    h.map()->GetMapCoordinate(x, y, 0, 1);
    QVERIFY(qAbs(x - 375000000) <= 20000 && qAbs(y - 557000000) <= 20000);
}

// The rows cover both ways to separate a window and both ways to end: closing the client first, or
// deleting the host while it is still open.
void TestLumoHost::detachedWindowFreed_data()
{
    QTest::addColumn<bool>("byProfile"); // else by the "Separate window" action
    QTest::addColumn<bool>("closedFirst");
    QTest::newRow("profile, client closed") << true << true;
    QTest::newRow("action, client closed") << false << true;
    QTest::newRow("action, host deleted") << false << false;
}

void TestLumoHost::detachedWindowFreed()
{
    QFETCH(bool, byProfile);
    QFETCH(bool, closedFirst);
    Host h;
    QVERIFY(h.start(1));
    // QPointer becomes null when its widget is destroyed, so both can be tested after the host is
    // gone, where a plain pointer would dangle.
    QPointer<QWidget> container = h.map()->CentralTab(0)->parentWidget()->parentWidget();
    QPointer<QWidget> view = h.map()->CentralTab(0);
    if (byProfile) {
        Profile p;
        p.insert("MapPlugin/CountWidgets", "1");
        p.insert("MapPlugin/index1_0/IsIndividual", "1");
        p.insert("MapPlugin/index1_0/IndRect", "100,200,640,480,0");
        *h.host->GetProfile() = p;
        emit h.host->GetKernelNotifyer()->OnProfileRecievedSignal();
    } else {
        QAction* separate = nullptr;
        // The entry is recognised by its whatsThis text, which does not change with the language
        // of the visible label.
        for (QAction* a : *h.host->GetPlugins()->first()->plugin->ListActions())
            if (a->whatsThis() == QLatin1String("IndividualWnd"))
                separate = a;
        QVERIFY(separate);
        separate->trigger();
    }
    QVERIFY(container && container->isWindow());
    if (closedFirst)
        h.host->close();
    // Deleting the host has to take the separate window along. A window left behind would outlive
    // the plug-in whose code it runs.
    h.host.reset();
    QVERIFY(!view);
    QVERIFY(!container);
}

void TestLumoHost::separateWindowClosed_data()
{
    QTest::addColumn<bool>("byProfile"); // else by the "Separate window" action
    QTest::newRow("by the action") << false;
    QTest::newRow("by the profile") << true;
}

// A separate map window closed through the window system (its close button, Alt+F4) goes back
// into its tab, where the map goes on; the entry is unchecked and separates it again.
void TestLumoHost::separateWindowClosed()
{
    QFETCH(bool, byProfile);
    Host h;
    QVERIFY(h.start(1));
    QWidget* view = h.map()->CentralTab(0);
    QPointer<QWidget> container = view->parentWidget()->parentWidget();
    // The parent is noted while the container is still in its tab, so that the return can be
    // checked against the very same widget.
    QWidget* home = container->parentWidget();
    QVERIFY(home);
    QAction* separate = nullptr;
    for (QAction* a : *h.host->GetPlugins()->first()->plugin->ListActions())
        if (a->whatsThis() == QLatin1String("IndividualWnd"))
            separate = a;
    QVERIFY(separate);
    if (byProfile) {
        Profile p;
        p.insert("MapPlugin/CountWidgets", "1");
        p.insert("MapPlugin/index1_0/IsIndividual", "1");
        p.insert("MapPlugin/index1_0/IndRect", "100,200,640,480,0");
        *h.host->GetProfile() = p;
        emit h.host->GetKernelNotifyer()->OnProfileRecievedSignal();
    } else {
        separate->trigger();
    }
    QVERIFY(container && container->isWindow());
    QVERIFY(!container->windowTitle().isEmpty());
    // The entry must be checked in both rows: a window separated by the profile has to update it
    // just as the action does.
    QVERIFY(separate->isChecked());
    QVERIFY(container->close() == false); // the close is refused: the window goes home instead
    // A refused close must not delete the container either, and the view inside must remain the
    // same object, not a new one.
    QVERIFY(container);
    QVERIFY(!container->isWindow());
    QCOMPARE(container->parentWidget(), home);
    // The host is never shown in this test, so isVisible would be false here; isVisibleTo asks
    // whether the container would appear if its tab did.
    QVERIFY(container->isVisibleTo(home));
    QVERIFY(!separate->isChecked());
    QCOMPARE(h.map()->CentralTab(0), view);
    // And out again, as before.
    separate->trigger();
    QVERIFY(container->isWindow() && container->isVisible());
}

void TestLumoHost::indexSelectsNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("map");
    QTest::addColumn<QString>("result");
    // One window of one view: window 1 and map 1 are one past the end.
    const QList<QPair<int, int>> outside{{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    // These four take a window index alone. Pointers come back null, and GetActiveMap gives -1,
    // because 0 would be a valid map.
    const QStringList windowOnly{"GetMapNotifyer", "GetMapModel", "CentralTab", "GetActiveMap"};
    for (const QString& op : windowOnly) {
        QTest::addRow("%s window -1", qPrintable(op)) << op << -1 << 0 << (op == "GetActiveMap" ? "-1" : "null");
        QTest::addRow("%s window 1", qPrintable(op)) << op << 1 << 0 << (op == "GetActiveMap" ? "-1" : "null");
    }
    // Fifteen operations with four bad index pairs make 60 rows. The expected text "-1 7,8" joins
    // the return code with the two arguments left as they were; GetGeometryWnd gives a null QRect
    // instead, whose right and bottom edges are -1.
    const QStringList viewOps{"GetGeometryWnd", "ConvertToGeo", "GetMapCoordinate", "GetMapScale", "ConvertToScreen",
                              "Set2D", "SetPresent", "SetShowMap", "GetShowMap", "SetMapManage", "SetPresentScale",
                              "GetPresentScale", "SetPresentCoordinate", "GetPresentCoordinate", "RedrawMap"};
    for (const QString& op : viewOps)
        for (const auto& wm : outside)
            QTest::addRow("%s window %d map %d", qPrintable(op), wm.first, wm.second)
                << op << wm.first << wm.second << (op == "GetGeometryWnd" ? "0,0,-1,-1" : "-1 7,8");
}

void TestLumoHost::indexSelectsNothing()
{
    QFETCH(QString, operation);
    QFETCH(int, window);
    QFETCH(int, map);
    Host h;
    QVERIFY(h.start(1));
    MapInterface* m = h.map();
    QCOMPARE(h.views(0), 1);
    // Arguments passed by reference come back untouched.
    int a = 7, b = 8;
    bool on = false;
    // The lambda holds a and b by reference and reads them after the tested call has returned, so
    // a value written by the call would show in the text.
    auto r = [&](int v) { return QStringLiteral("%1 %2,%3").arg(v).arg(a).arg(b); };
    auto ptr = [](const void* p) { return p ? QStringLiteral("set") : QStringLiteral("null"); };
    // An operation without a branch below leaves this empty and fails the row, so a name added to
    // the data also needs its branch here.
    QString got;
    if (operation == "GetMapNotifyer")
        got = ptr(m->GetMapNotifyer(window));
    else if (operation == "GetMapModel")
        got = ptr(m->GetMapModel(window));
    else if (operation == "CentralTab")
        got = ptr(m->CentralTab(window));
    else if (operation == "GetActiveMap")
        got = QString::number(m->GetActiveMap(window));
    else if (operation == "GetGeometryWnd") {
        const QRect g = m->GetGeometryWnd(window, map);
        got = QStringLiteral("%1,%2,%3,%4").arg(g.left()).arg(g.top()).arg(g.right()).arg(g.bottom());
    } else if (operation == "ConvertToGeo")
        got = r(m->ConvertToGeo(a, b, window, map));
    else if (operation == "GetMapCoordinate")
        got = r(m->GetMapCoordinate(a, b, window, map));
    else if (operation == "GetMapScale")
        got = r(m->GetMapScale(a, window, map));
    else if (operation == "ConvertToScreen")
        got = r(m->ConvertToScreen(a, b, window, map));
    else if (operation == "Set2D")
        got = r(m->Set2D(true, window, map));
    else if (operation == "SetPresent")
        got = r(m->SetPresent(true, window, map));
    else if (operation == "SetShowMap")
        got = r(m->SetShowMap(false, window, map));
    else if (operation == "GetShowMap")
        got = r(m->GetShowMap(on, window, map));
    else if (operation == "SetMapManage")
        got = r(m->SetMapManage(true, window, map));
    else if (operation == "SetPresentScale")
        got = r(m->SetPresentScale(5000, window, map));
    else if (operation == "GetPresentScale")
        got = r(m->GetPresentScale(a, window, map));
    else if (operation == "SetPresentCoordinate")
        got = r(m->SetPresentCoordinate(1, 2, window, map));
    else if (operation == "GetPresentCoordinate")
        got = r(m->GetPresentCoordinate(a, b, window, map));
    else if (operation == "RedrawMap")
        got = r(m->RedrawMap(window, map));
    QTEST(got, "result");
    // The view that exists was left alone.
    int scale = 0;
    // The return code 1 marks success, in contrast to -1 for a bad index. The map is still shown,
    // so the SetShowMap(false) rows did not fall through to the valid view.
    QCOMPARE(m->GetMapScale(scale, 0, 0), 1);
    bool shown = false;
    QCOMPARE(m->GetShowMap(shown, 0, 0), 1);
    QVERIFY(shown);
}

namespace {
// Counts the paint events of a widget and its children.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget, so counting does not suppress the painting it
        // measures.
        return false;
    }
};
} // namespace

void TestLumoHost::backgroundModeDefersRepaint_data()
{
    QTest::addColumn<bool>("background");
    QTest::newRow("background mode: no repaint") << true;
    QTest::newRow("normal: repainted") << false;
}

void TestLumoHost::backgroundModeDefersRepaint()
{
    QFETCH(bool, background);
    Host h;
    QVERIFY(h.start(1));
    h.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.host.get()));
    // The first paints after showing must be over before the counter is installed, or the
    // background row would count them as well.
    QTest::qWait(50);
    MapInterface* m = h.map();
    PaintCounter counter;
    QWidget* w = m->CentralTab(0);
    // An event filter sees just the object it is installed on, so each descendant needs its own.
    // The counter is destroyed before the host, and Qt then drops it from the widgets.
    for (QWidget* c : w->findChildren<QWidget*>())
        c->installEventFilter(&counter);
    w->installEventFilter(&counter);
    QCOMPARE(m->SetBackgroundMode(background), true);
    m->SetScale(20000, 0, 0);
    m->SetMapCoordinate(375000000, 557000000, 0, 0);
    // Repaints are posted to the event loop, so it has to run for a while before a count of zero
    // means anything.
    QTest::qWait(100);
    int scale = 0;
    QCOMPARE(m->GetMapScale(scale, 0, 0), 1);
    QCOMPARE(scale, 20000); // changed either way
    // A single comparison serves both rows: no paint at all in background mode, at least one in
    // normal mode.
    QCOMPARE(counter.paints == 0, background);
    // The call returns true for switching the mode off as well, so the result reports success and
    // not the new state.
    QCOMPARE(m->SetBackgroundMode(false), true);
}

// An implementation of the connection interface that overrides neither answer.
void TestLumoHost::connectionInterfaceDefaults()
{
    // The struct implements what it must to be instantiated and nothing more, so the two answers
    // tested come from the interface itself.
    struct Bare : ConnectionInterface
    {
        void SetCommand(QByteArray&, QByteArray&, QByteArray&, PluginInterface*) override {}
        QStringList GetConnectionString() override { return {}; }
        QMap<int, KalmoObject*>* GetObjectsInfo() override { return nullptr; }
        QString GetLogin() override { return {}; }
        MapQt::MapLayer* GetLayerObj() override { return nullptr; }
    } bare;
    QCOMPARE(bare.Get_Login_Info(), QStringLiteral(""));
    // Comparing QStrings does not tell a null string from an empty one, so null is tested
    // separately.
    QVERIFY(!bare.Get_Login_Info().isNull());
    QCOMPARE(bare.Get_Current_Korvan_Info(), 0);
}

void TestLumoHost::saveProfileFrame()
{
    Host h;
    QVERIFY(h.start(2));
    Profile p;
    p.insert("MapPlugin/CountWidgets", "2");
    p.insert("MapPlugin/index1_0/CountMaps", "4");
    p.insert("MapPlugin/index1_1/CountMaps", "1");
    p.insert("MapPlugin/index1_0/Map_0/Scale", "3000");
    p.insert("MapPlugin/index1_0/Map_0/X", "-1200000");
    p.insert("MapPlugin/index1_0/Map_0/Y", "515000000");
    p.insert("MapPlugin/LayersVisibleLevel", "2");
    *h.host->GetProfile() = p;
    emit h.host->GetKernelNotifyer()->OnProfileRecievedSignal();
    MapInterface* m = h.map();
    // What the frame must hold, read back through the map interface.
    Profile want;
    // The expected entries are built from what the views report, not copied from the profile,
    // because a position may be rounded when it is set and the frame holds the rounded value.
    want.insert("MapPlugin/CountWidgets", "2");
    const QList<int> counts{4, 1};
    for (int w = 0; w < 2; ++w) {
        const QByteArray stem = "MapPlugin/index1_" + QByteArray::number(w);
        want.insert(stem + "/CountMaps", QByteArray::number(counts[w]));
        for (int v = 0; v < counts[w]; ++v) {
            int s = 0, x = 0, y = 0;
            m->GetMapScale(s, w, v);
            m->GetMapCoordinate(x, y, w, v);
            const QByteArray vs = stem + "/Map_" + QByteArray::number(v);
            want.insert(vs + "/Scale", QByteArray::number(s));
            want.insert(vs + "/X", QByteArray::number(x));
            want.insert(vs + "/Y", QByteArray::number(y));
        }
        want.insert(stem + "/IsIndividual", "0");
        // The rectangle is taken from the same container that can be detached, although the window
        // is in its tab here and IsIndividual is 0.
        QWidget* c = m->CentralTab(w)->parentWidget()->parentWidget();
        want.insert(stem + "/IndRect", QStringLiteral("%1,%2,%3,%4,0").arg(c->x()).arg(c->y()).arg(c->width()).arg(c->height()).toUtf8());
        want.insert(stem + "/IsWeb", "0");
    }
    want.insert("MapPlugin/LayersVisibleLevel", "2");
    // This guards the expectation itself: if the profile had not been applied, both sides would
    // hold start values and could agree for the wrong reason.
    QCOMPARE(want.value("MapPlugin/index1_0/Map_0/Scale"), QByteArray("3000"));

    QObject* conn = h.connectionObject();
    QVERIFY(conn);
    // As the host's shutdown does, while the plug-ins still exist.
    QCloseEvent close;
    // Just the map plug-in gets the close event, so the connection plug-in is still running and
    // can record the frame it is handed.
    for (VeltPlugin* vp : qAsConst(*h.host->GetPlugins()))
        if (vp->plugin->Name() == QLatin1String("MapPlugin"))
            vp->plugin->closeEvent(&close);
    QByteArray sent;
    QVERIFY(QMetaObject::invokeMethod(conn, "sentData", Q_RETURN_ARG(QByteArray, sent), Q_ARG(QByteArray, "Save_profile")));
    QVERIFY(probe::calls().contains(QStringLiteral("Connection:SetCommand:Profilekeep1/Save_profile")));
    QByteArray expected;
    {
        // qint32 count, then the entries from the last key to the first, QString and QByteArray.
        QDataStream out(&expected, QIODevice::WriteOnly);
        // The stream version is fixed because the byte layout may differ between versions and the
        // frame is compared byte by byte.
        out.setVersion(11);
        // Here the count is 25: two general entries, four for each of the two windows and three
        // for each of the five views.
        out << qint32(want.size());
        // The end iterator points past the last entry, so it steps back before it is read. The
        // keys are sorted, and the first entry written is MapPlugin/index1_1/Map_0/Y.
        for (auto it = want.constEnd(); it != want.constBegin();) {
            --it;
            out << it.key() << it.value();
        }
    }
    QCOMPARE(sent, expected);
}

QTEST_MAIN(TestLumoHost)
#include "tst_lumo_host.moc"
