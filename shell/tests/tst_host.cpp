#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

#include "common/dialogs.h"
#include "shell/linkstatus.h"
#include "shell/testing/hostfixture.h"

namespace {

using PluginSet = QList<QPair<QString, QString>>;

// Gives the names in the host's list order, which differs from the order of creation.
QStringList listNames(MainWindow* host)
{
    QStringList out;
    for (VeltPlugin* p : qAsConst(*host->GetPlugins()))
        out << p->plugin->Name();
    return out;
}

PluginSet without(const QString& name)
{
    PluginSet out;
    for (const auto& p : HostFixture::all())
        if (p.first != name)
            out << p;
    return out;
}

// Null when no loaded plug-in has that name, so callers check the result before invoking anything
// on it.
QObject* pluginObject(MainWindow* host, const QString& name)
{
    for (VeltPlugin* p : qAsConst(*host->GetPlugins()))
        if (p->plugin->Name() == name)
            return p->object;
    return nullptr;
}

// The stand-ins' own operations are reached through the meta-object: their classes live in the
// plug-in libraries.
void call(QObject* o, const char* method, const QByteArray& a, const QByteArray& b)
{
    // The objects live in the calling thread, so the method runs before invokeMethod returns and
    // its log lines can be read straight away. A failing QVERIFY leaves just this helper; the
    // calling test goes on, already marked as failed.
    QVERIFY(QMetaObject::invokeMethod(o, method, Q_ARG(QByteArray, a), Q_ARG(QByteArray, b)));
}

} // namespace

class TestHost : public QObject
{
    Q_OBJECT

private slots:
    void callOrder_data();
    void callOrder();
    void listOrderAndCreation();
    void foreignPluginNeverCreated();
    void kernelGetters_data();
    void kernelGetters();
    void absentPlugins_data();
    void absentPlugins();
    void mapTabChangeActivates();
    void settingsDialogDepth();
    void shutdownFlush_data();
    void shutdownFlush();
    void quitClientIsDeferred();
    void quitClientEndsModalBox();
    void answersReachRequester();
    void versions();
    void distance_data();
    void distance();
    void linkStateInStatusBar();
    void pageGrownAfterStartKeepsWindow();
    void qtOwnTextsInClientLanguage_data();
    void qtOwnTextsInClientLanguage();
};

// The second row is what exercises model sharing, since one window has nothing to share with.
void TestHost::callOrder_data()
{
    QTest::addColumn<int>("windows");
    QTest::newRow("one map window") << 1;
    QTest::newRow("two map windows") << 2;
}

void TestHost::callOrder()
{
    QFETCH(int, windows);
    HostFixture f;
    QVERIFY(f.start(HostFixture::all(), windows));
    QCOMPARE(f.host->mapWindowCount(), windows);

    // The host's list order, not the file order. The shutdown check below reuses it forwards for
    // closeEvent and backwards for destruction.
    const QStringList names = {QStringLiteral("Map"), QStringLiteral("Connection"), QStringLiteral("Beta"),
                               QStringLiteral("Alpha")};
    QStringList firstModel;
    for (const QString& n : names) {
        const QStringList calls = probe::callsOf(n);
        // SetKernelInterface is the first call after construction.
        QCOMPARE(calls.value(0), QStringLiteral("construct"));
        QCOMPARE(calls.value(1), QStringLiteral("SetKernelInterface"));
        // One kernel hand-over and one action request per plug-in, however many map windows there
        // are.
        QCOMPARE(calls.count(QStringLiteral("SetKernelInterface")), 1);
        QCOMPARE(calls.count(QStringLiteral("ListActions")), 1);
        // With the name cut off, these lines read like "SetMapModel:1:5f20", that is, window
        // number and then model address. There is one per window, in window order.
        const QStringList models = calls.filter(QRegularExpression(QStringLiteral("^SetMapModel:")));
        QCOMPARE(models.size(), windows);
        for (int w = 0; w < windows; ++w)
            QVERIFY2(models.at(w).startsWith(QStringLiteral("SetMapModel:%1:").arg(w)), qPrintable(models.at(w)));
        // Later windows share the first window's model.
        const QString model0 = models.at(0).section(QLatin1Char(':'), 2);
        // Section 2 of "SetMapModel:1:5f20" is "5f20". The addresses are compared as text, so
        // equal text means one shared model object.
        for (const QString& m : models)
            QCOMPARE(m.section(QLatin1Char(':'), 2), model0);
        // Activating window 0 ends the start sequence; a host call added after it would fail here.
        QCOMPARE(calls.last(), QStringLiteral("ChangeActiveMapModel:0"));
        // Every SetMapModel comes after every plug-in's SetKernelInterface.
        QVERIFY(probe::indexOf(n + QStringLiteral(":SetMapModel"))
                > probe::calls().lastIndexOf(QRegularExpression(QStringLiteral(".*:SetKernelInterface"))));
    }
    // Source -1 makes the map create a new model; source 0 makes the second window reuse the first
    // window's model.
    QStringList inits = {QStringLiteral("Initialise:-1")};
    if (windows == 2)
        inits << QStringLiteral("Initialise:0");
    QCOMPARE(probe::callsOf(QStringLiteral("Map")).filter(QStringLiteral("Initialise")), inits);
    // Tab 0 of the central tabs holds one tab per map window.
    QCOMPARE(f.host->centralTabs()->widget(0), static_cast<QWidget*>(f.host->mapTabs()));
    QCOMPARE(f.host->mapTabs()->count(), windows);

    // Marks the end of the start-up lines, so that mid() returns just what the shutdown adds.
    const int before = probe::calls().size();
    f.stop();
    const QStringList tail = probe::calls().mid(before);
    // closeEvent on each in list order while every map window exists, then deletion in reverse.
    QStringList expected;
    // The window count is taken inside each closeEvent, so a map window deleted too early shows up
    // as a smaller number. With two windows the expected lines start with
    // "Map:closeEvent:windows=2".
    for (const QString& n : names)
        expected << n + QStringLiteral(":closeEvent:windows=%1").arg(windows);
    // For the four names this gives Alpha, Beta, Connection, Map: the map plug-in is destroyed
    // last.
    for (int i = names.size() - 1; i >= 0; --i)
        expected << names.at(i) + QStringLiteral(":destroy");
    // Drops the SetCommand lines that the recorders add by saving their profile during closeEvent.
    QStringList got = tail.filter(QRegularExpression(QStringLiteral(":(closeEvent|destroy)")));
    QCOMPARE(got, expected);
}

// The file names sort as a_connection, b_beta, c_alpha, z_map, so a host that simply followed the
// folder would put the connection first and the map last, and both checks would fail.
void TestHost::listOrderAndCreation()
{
    HostFixture f;
    QVERIFY(f.start(HostFixture::all()));
    // Map, connection, then the rest by file name (b_beta before c_alpha).
    QCOMPARE(listNames(f.host.get()),
             (QStringList{QStringLiteral("Map"), QStringLiteral("Connection"), QStringLiteral("Beta"),
                          QStringLiteral("Alpha")}));
    // Created map first and connection last.
    const QStringList created = probe::calls().filter(QStringLiteral(":construct"));
    // Creation order and list order differ on purpose: the connection is listed second but
    // constructed last, when the other plug-ins already exist.
    QCOMPARE(created,
             (QStringList{QStringLiteral("Map:construct"), QStringLiteral("Beta:construct"),
                          QStringLiteral("Alpha:construct"), QStringLiteral("Connection:construct")}));
    // Each plug-in's panel page and action are placed once.
    QCOMPARE(f.host->pluginPanel()->count(), 2);
    QCOMPARE(f.host->mainToolBar()->actions().size(), 4);
}

void TestHost::foreignPluginNeverCreated()
{
    HostFixture f;
    PluginSet set = HostFixture::all();
    // The file name sorts between the valid plug-ins, so the host meets it in the middle of its
    // scan and has to carry on.
    set << qMakePair(QStringLiteral("foreign"), QStringLiteral("m_foreign.so"));
    QVERIFY(f.start(set));
    // The foreign class logs from its constructor, so the absence of a line proves that no
    // instance was made, not merely that none was listed.
    QCOMPARE(probe::indexOf(QStringLiteral("Foreign:")), -1);
    QCOMPARE(f.host->GetPlugins()->size(), 4);
    QVERIFY(f.host->loadErrors().join(QLatin1Char('\n')).contains(QStringLiteral("m_foreign.so")));
}

// Each getter's name serves both as the row's label and as the key that callGetter() looks up. A
// getter added here needs a branch there as well.
void TestHost::kernelGetters_data()
{
    QTest::addColumn<QString>("getter");
    for (const char* g : {"GetMapInterface", "GetConnectionInterface", "GetPlugins", "GetObjectsModel",
                          "GetSensorsCatalog", "GetDialogObjsFromTo", "GetKernelNotifyer", "GetPlayerInterface",
                          "GetQueryModel", "GetPluginsVersions", "GetProfile", "GetObjectItems", "GetModelVehicle",
                          "GetSensorsInfo", "GetObjectsMap"})
        QTest::newRow(g) << QString::fromLatin1(g);
}

// Turns results of different types into plain addresses that can be compared. A name without a
// branch gives null, which the test reports as a failure instead of skipping it.
static const void* callGetter(KernelInterface* k, const QString& g)
{
    if (g == QLatin1String("GetMapInterface"))
        return k->GetMapInterface();
    if (g == QLatin1String("GetConnectionInterface"))
        return k->GetConnectionInterface();
    if (g == QLatin1String("GetPlugins"))
        return k->GetPlugins();
    if (g == QLatin1String("GetObjectsModel"))
        return k->GetObjectsModel();
    if (g == QLatin1String("GetSensorsCatalog"))
        return k->GetSensorsCatalog();
    if (g == QLatin1String("GetDialogObjsFromTo"))
        return k->GetDialogObjsFromTo();
    if (g == QLatin1String("GetKernelNotifyer"))
        return k->GetKernelNotifyer();
    if (g == QLatin1String("GetPlayerInterface"))
        return k->GetPlayerInterface();
    if (g == QLatin1String("GetQueryModel"))
        return k->GetQueryModel();
    if (g == QLatin1String("GetPluginsVersions"))
        return k->GetPluginsVersions();
    if (g == QLatin1String("GetProfile"))
        return k->GetProfile();
    if (g == QLatin1String("GetObjectItems"))
        return k->GetObjectItems();
    if (g == QLatin1String("GetModelVehicle"))
        return k->GetModelVehicle();
    if (g == QLatin1String("GetSensorsInfo"))
        return k->GetSensorsInfo();
    if (g == QLatin1String("GetObjectsMap"))
        return k->GetObjectsMap();
    return nullptr;
}

void TestHost::kernelGetters()
{
    QFETCH(QString, getter);
    HostFixture f;
    QVERIFY(f.start(HostFixture::all()));
    KernelInterface* k = f.host.get();
    // Plug-ins may keep these pointers, so a getter has to return the same non-null object on
    // repeated calls, also when it creates the object on first use.
    const void* first = callGetter(k, getter);
    QVERIFY(first);
    QCOMPARE(callGetter(k, getter), first);
    QCOMPARE(callGetter(k, getter), first);
}

// An empty "missing" stands for the full set; the other rows leave out one plug-in, so the list
// shrinks from 4 to 3.
void TestHost::absentPlugins_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("mapNull");
    QTest::addColumn<bool>("connectionNull");
    QTest::addColumn<int>("listSize");
    QTest::newRow("all present") << QString() << false << false << 4;
    QTest::newRow("no map plug-in") << QStringLiteral("map") << true << false << 3;
    QTest::newRow("no connection plug-in") << QStringLiteral("connection") << false << true << 3;
}

void TestHost::absentPlugins()
{
    QFETCH(QString, missing);
    QFETCH(bool, mapNull);
    QFETCH(bool, connectionNull);
    QFETCH(int, listSize);
    HostFixture f;
    // In the row without a connection, the recorders' save at shutdown finds no interface in ask()
    // and returns, so the fixture can still be torn down at the end of the test.
    QVERIFY(f.start(missing.isEmpty() ? HostFixture::all() : without(missing)));
    MainWindow* k = f.host.get();
    QCOMPARE(k->GetMapInterface() == nullptr, mapNull);
    QCOMPARE(k->GetConnectionInterface() == nullptr, connectionNull);
    QCOMPARE(k->GetPlugins()->size(), listSize);
    // No find plug-in here; the user-information object only when configured.
    QVERIFY(!k->GetFindInterface());
    QVERIFY(!k->GetUserInfo());
    // Without a player plug-in the host's stand-in player answers, with its own notifier.
    QVERIFY(k->GetPlayerInterface());
    QVERIFY(k->GetPlayerInterface()->GetPlayerNotifyer());
    // The substitute player reports time 0, so callers get a defined value instead of having to
    // test for a null player.
    QCOMPARE(k->GetPlayerInterface()->currentUnixTime(), 0);
    // Shared objects exist and are empty before login.
    QVERIFY(k->GetProfile()->isEmpty());
    QCOMPARE(k->GetObjectsModel()->rowCount(), 0);
    // Without a map plug-in nobody gets a model; everybody still gets the kernel first.
    if (mapNull)
        QCOMPARE(probe::indexOf(QStringLiteral("Alpha:SetMapModel")), -1);
    // Index 0 is "construct", so index 1 is the first call from the host. This holds in all three
    // rows.
    QCOMPARE(probe::callsOf(QStringLiteral("Alpha")).value(1), QStringLiteral("SetKernelInterface"));
}

// Two windows are needed, because with one there is no tab 1 to switch to.
void TestHost::mapTabChangeActivates()
{
    HostFixture f;
    QVERIFY(f.start(HostFixture::all(), 2));
    // Attached after the start, so the activation of window 0 during start-up is not counted and
    // the single signal belongs to the tab change.
    QSignalSpy spy(f.host->GetKernelNotifyer(), &KernelNotifyer::OnChangeActiveMapModelSignal);
    f.host->mapTabs()->setCurrentIndex(1);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    // The plug-ins are told directly as well as through the signal, and with the same window
    // number.
    for (const QString& n : {QStringLiteral("Map"), QStringLiteral("Connection"), QStringLiteral("Alpha")})
        QCOMPARE(probe::callsOf(n).last(), QStringLiteral("ChangeActiveMapModel:1"));
}

void TestHost::settingsDialogDepth()
{
    HostFixture f;
    QVERIFY(f.start(HostFixture::all()));
    // The second round shows that the dialog can be opened again after the first one was
    // destroyed, with pages built anew.
    for (int opening = 1; opening <= 2; ++opening) {
        QDialog* dialog = f.host->openSettings();
        auto* tabs = dialog->findChild<QTabWidget*>();
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 4);
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* page = tabs->widget(i);
            // The tab title is the page's object name, for example "Alpha settings".
            QCOMPARE(tabs->tabText(i), page->objectName());
            // The plug-ins close the dialog through the page's third ancestor.
            QCOMPARE(page->parentWidget()->parentWidget()->parentWidget(), static_cast<QWidget*>(dialog));
        }
        // A new page on every opening.
        QCOMPARE(probe::callsOf(QStringLiteral("Alpha")).count(QStringLiteral("GetOptionWidget")), opening);
        // Becomes null when the dialog is deleted, so the wait below tells deletion from mere
        // hiding.
        QPointer<QDialog> guard(dialog);
        // Closes the way a plug-in does: from page to the tab widget's inner stack, to the tab
        // widget, to the dialog. A container added between the dialog and its tabs would make this
        // close the wrong widget.
        tabs->widget(0)->parentWidget()->parentWidget()->parentWidget()->close();
        // Deletion may come only after control returns to the event loop, hence a wait and not an
        // immediate check.
        QTRY_VERIFY(guard.isNull());
    }
}

void TestHost::shutdownFlush_data()
{
    QTest::addColumn<int>("flushMs");
    QTest::addColumn<bool>("sent");
    QTest::newRow("event loop kept running") << 300 << true;
    QTest::newRow("no time to send") << 0 << false;
}

void TestHost::shutdownFlush()
{
    QFETCH(int, flushMs);
    QFETCH(bool, sent);
    HostFixture f;
    QVERIFY(f.start(HostFixture::all(), 1, flushMs));
    // The shutdown, including the flush wait, is finished when close() returns, so the checks
    // below need no waiting.
    f.host->close();
    QVERIFY(f.host->isShutDown());
    // The recorders save their profile in closeEvent; the frame leaves only from the event loop.
    QVERIFY(probe::indexOf(QStringLiteral("Connection:SetCommand:Profilekeep1/Save_profile")) >= 0);
    // -1 when the frame never left, so "sentAt >= 0" is the yes or no that the row's "sent" column
    // is compared with.
    const int sentAt = probe::indexOf(QStringLiteral("Connection:sent:Save_profile"));
    QCOMPARE(sentAt >= 0, sent);
    if (sent)
        QVERIFY(sentAt < probe::indexOf(QStringLiteral("Connection:destroy")));
}

// QuitClient() returns with the host still fully alive; the shutdown begins once the event loop
// runs.
void TestHost::quitClientIsDeferred()
{
    HostFixture f;
    QVERIFY(f.start(HostFixture::all()));
    f.host->QuitClient();
    // No event has been processed since the call, so any closeEvent line at this point would mean
    // that the host closed inside it.
    QVERIFY(!f.host->isShutDown());
    QCOMPARE(probe::indexOf(QStringLiteral("Map:closeEvent")), -1);
    QTRY_VERIFY(f.host->isShutDown());
    // If both lines were missing the comparison would be -1 > -1, which is false, so this also
    // demands that the plug-in was destroyed.
    QVERIFY(probe::indexOf(QStringLiteral("Map:destroy")) > probe::indexOf(QStringLiteral("Map:closeEvent")));
    // The list is emptied along with the plug-ins, so nobody can walk pointers to deleted objects.
    QVERIFY(f.host->GetPlugins()->isEmpty());
}

void TestHost::quitClientEndsModalBox()
{
    // The close command arrives while the update notice's box is open: the box ends, and the
    // host closes afterwards from the main loop, not inside the box's loop.
    HostFixture f;
    QVERIFY(f.start(HostFixture::all()));
    QMessageBox box;
    box.setText(QStringLiteral("notice"));
    // Fires from the event loop that box.exec() runs, so the request really arrives while the box
    // is open.
    QTimer::singleShot(0, f.host.get(), [&] { f.host->QuitClient(); });
    bool forced = false;
    // A fallback that keeps a failing run from hanging: it closes the box after a minute and sets
    // the flag that fails the test.
    QTimer::singleShot(60000, &box, [&] { // only when the box stays
        forced = true;
        box.reject();
    });
    box.exec();
    QVERIFY(!forced);
    // The box has ended but the host is still up. Were it closed inside the box's loop, objects in
    // use by callers further up the stack could be gone by the time exec() returned.
    QVERIFY(!f.host->isShutDown());
    QTRY_VERIFY(f.host->isShutDown());
}

void TestHost::answersReachRequester()
{
    HostFixture f;
    QVERIFY(f.start(HostFixture::all()));
    QObject* alpha = pluginObject(f.host.get(), QStringLiteral("Alpha"));
    QObject* conn = pluginObject(f.host.get(), QStringLiteral("Connection"));
    QVERIFY(alpha && conn);
    call(alpha, "ask", "Watchserver1", "Get_objects_tree");
    // This is still the connection's last line because its delayed "sent" line needs the event
    // loop, which has not run yet.
    QCOMPARE(probe::callsOf(QStringLiteral("Connection")).last(), QStringLiteral("SetCommand:Watchserver1/Get_objects_tree"));
    // Uses up the remembered requester: a second delivery of the same command would go to all
    // plug-ins.
    call(conn, "deliver", "Get_objects_tree", "tree");
    QCOMPARE(probe::callsOf(QStringLiteral("Alpha")).last(), QStringLiteral("AnswerFromServer:Get_objects_tree=tree"));
    QCOMPARE(probe::indexOf(QStringLiteral("Beta:AnswerFromServer")), -1);
    // An answer nobody asked for goes to every plug-in.
    call(conn, "deliver", "Load_profile", "p");
    for (const QString& n : {QStringLiteral("Map"), QStringLiteral("Connection"), QStringLiteral("Beta"),
                             QStringLiteral("Alpha")})
        QCOMPARE(probe::callsOf(n).last(), QStringLiteral("AnswerFromServer:Load_profile=p"));
    // Now the loop runs and the 20 ms timer adds its line.
    QTRY_VERIFY(probe::indexOf(QStringLiteral("Connection:sent:Get_objects_tree")) >= 0);
}

void TestHost::versions()
{
    HostFixture f;
    QVERIFY(f.start(HostFixture::all()));
    // Each plug-in answers its own build revision through the interface's default.
    const QMap<QString, QString> expected = {{QStringLiteral("Alpha"), QStringLiteral("5.4.11:111111111111")},
                                             {QStringLiteral("Beta"), QStringLiteral("5.4.22:222222222222")},
                                             {QStringLiteral("Map"), QStringLiteral("5.4.7:aaaaaaaaaaaa")},
                                             {QStringLiteral("Connection"), QStringLiteral("5.4.8:bbbbbbbbbbbb")}};
    QCOMPARE(*f.host->GetPluginsVersions(), expected);
    QVERIFY(f.host->GetKernelVersion().startsWith(QStringLiteral("5.4.")));
    // version.ini's revision names the installed client.
    {
        // The inner block matters: the settings object writes the file when it is destroyed,
        // before the version is read again.
        QSettings v(f.dir.filePath(QStringLiteral("version.ini")), QSettings::IniFormat);
        v.setValue(QStringLiteral("Base/revision"), QStringLiteral("1234"));
    }
    // The same host answered before the file existed, so the version must be looked up on each
    // call rather than remembered from the first.
    QCOMPARE(f.host->GetKernelVersion(), QStringLiteral("5.4.1234"));
}

// Coordinates are degrees times 10,000,000, with x the longitude and y the latitude, so 10000000
// is one degree and 1800000000, half a turn, still fits in an int.
void TestHost::distance_data()
{
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("y1");
    QTest::addColumn<int>("x2");
    QTest::addColumn<int>("y2");
    QTest::addColumn<double>("km");
    QTest::newRow("one degree along the equator") << 0 << 0 << 10000000 << 0 << 111.3195;
    QTest::newRow("one degree along a meridian") << 0 << 0 << 0 << 10000000 << 111.3195;
    // Identical points must give a real 0: if rounding produced NaN, the comparison with 0.05
    // would be false and the row would fail.
    QTest::newRow("same point") << 375000000 << 557500000 << 375000000 << 557500000 << 0.0;
    QTest::newRow("half the equator") << 0 << 0 << 1800000000 << 0 << 20037.5;
    // 179.5 and -179.5 degrees lie one degree apart. Their plain difference, 3590000000, does not
    // fit in an int, so the subtraction needs a wider type and the result must take the short way
    // round.
    QTest::newRow("across the date line") << 1795000000 << 0 << -1795000000 << 0 << 111.3195;
}

void TestHost::distance()
{
    QFETCH(int, x1);
    QFETCH(int, y1);
    QFETCH(int, x2);
    QFETCH(int, y2);
    QFETCH(double, km);
    // The host is constructed but never started, as the calculation needs no plug-ins.
    MainWindow host(QDir::tempPath());
    // The tolerance is 50 metres. The second check swaps the points, since the distance must not
    // depend on direction.
    QVERIFY(qAbs(host.GetDistance(x1, y1, x2, y2) - km) < 0.05);
    QVERIFY(qAbs(host.GetDistance(x2, y2, x1, y1) - km) < 0.05);
}

// The generated main() needs just the class declaration above, so the slots defined after it are
// run as well.
QTEST_MAIN(TestHost)
// The dispatcher sees in the status bar whether the live view is live: the login and gateway while
// the link is up, since when it is lost while it is down, and its return.
void TestHost::linkStateInStatusBar()
{
    HostFixture f;
    QVERIFY(f.start(HostFixture::all()));
    LinkStatus* status = f.host->linkStatus();
    QVERIFY(status);
    // The host window is not shown in this test, so isVisible() would be false; this asks whether
    // the label would appear together with the window.
    QVERIFY(status->isVisibleTo(f.host.get()));
    // The stand-in connection plans no try of its own.
    QCOMPARE(status->text(), QStringLiteral("Not connected; use Connect to try again"));

    KernelNotifyer* n = f.host->GetKernelNotifyer();
    n->OnConnectionStateChanged(true, QStringLiteral("127.0.0.1:8810"));
    QCOMPARE(status->text(), QStringLiteral("Connected as tester at 127.0.0.1:8810"));
    QVERIFY(status->styleSheet().isEmpty());

    // The clock may tick between the signal and the check, for instance from 12:00:00 to 12:00:01,
    // so the time is read on both sides and either text is accepted.
    const QString before = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    n->OnConnectionStateChanged(false, QString());
    const QString after = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    QVERIFY2(status->text() == QStringLiteral("Link lost since %1; use Connect to try again").arg(before)
                 || status->text() == QStringLiteral("Link lost since %1; use Connect to try again").arg(after),
             qPrintable(status->text()));
    // The lost link is also marked by a background colour, while the connected state has an empty
    // style sheet.
    QVERIFY(status->styleSheet().contains(QLatin1String("background")));

    n->OnConnectionStateChanged(true, QStringLiteral("127.0.0.1:8810"));
    QCOMPARE(status->text(), QStringLiteral("Connected as tester at 127.0.0.1:8810"));
}

// A page whose texts grow after the start (a login brings long names) neither widens the window
// beyond the screen.
void TestHost::pageGrownAfterStartKeepsWindow()
{
    HostFixture f;
    QVERIFY(f.start(HostFixture::all()));
    MainWindow* w = f.host.get();
    // A fixed area of 1280 by 800 makes the limits below independent of the screen the test runs
    // on.
    w->fitToScreen(QRect(0, 0, 1280, 800));
    w->show();
    // Layouts take full effect once the window is on screen, so the page is changed after that.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QLabel* page = nullptr;
    // The page is found by its text, which PluginsTab() sets from the plug-in's name.
    for (int i = 0; i < w->pluginPanel()->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(w->pluginPanel()->widget(i)); l && l->text() == QLatin1String("Alpha page"))
            page = l;
    QVERIFY(page);
    page->setText(QString(200, QLatin1Char('W')));
    // Confirms that the page alone asks for more than the screen's width; otherwise the checks
    // below would pass without proving anything.
    QVERIFY(page->minimumSizeHint().width() > 1280);
    // A changed size hint travels up through posted layout events, so these must be handled before
    // measuring.
    QCoreApplication::processEvents();
    QTest::qWait(50);
    // The minimum is checked as well as the present width, because too large a minimum would force
    // the window wider at a later layout.
    QVERIFY2(w->minimumSizeHint().width() <= 1280, qPrintable(QString::number(w->minimumSizeHint().width())));
    QVERIFY2(w->width() <= 1280, qPrintable(QString::number(w->width())));
}

// Qt's own buttons (message boxes' Yes and No) speak the client's language too.
void TestHost::qtOwnTextsInClientLanguage_data()
{
    // The expected texts include the "&" that marks the keyboard shortcut, as it is part of the
    // translated string.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("yes");
    QTest::newRow("Russian") << QStringLiteral("ru") << QStringLiteral("&Да");
    QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("&Yes");
}

void TestHost::qtOwnTextsInClientLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, yes);
    QTemporaryDir dir;
    // The temporary settings object is destroyed at the end of this statement, which writes the
    // file before the host reads it.
    QSettings(dir.filePath(QStringLiteral("Settings/Kalmo.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("Main/Language"), language);
    {
        // Not started: the translation has to be in place as soon as the window is constructed.
        MainWindow host(dir.path());
        // The lookup uses the context under which Qt keeps its standard button texts. Without a
        // matching translator translate() returns the source text, which is also how the check
        // after the block sees that the translator was removed.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), yes);
    }
    // Gone with the window.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
}

#include "tst_host.moc"
