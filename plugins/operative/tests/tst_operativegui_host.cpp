// The operative base in the client host with the real Lumo, offscreen, fed the tree answers of
// Routewatch's kernel in process on the test database through the stand-in connection: the
// layer tree and the selection dialog from a real answer, answers reaching only the plug-in that
// awaits them, two plug-ins drawing into the one operative region of Lumo's model and each
// taking off only its own, the drawing after those changes, and the page's objects following the
// active map window.

#include <QtTest>

#include <QTabWidget>
#include <QTreeView>

#include "plugins/operative/dialogselectgraphobj.h"
#include "plugins/operative/operativeroles.h"
#include "plugins/operative/tests/operativerig.h"
#include "servers/Routewatch/tests/rwrig.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/testdb.h"

namespace {

const int kEditor = 2, kNobody = 4;

int invokeInt(QObject* o, const char* method)
{
    int value = -1;
    QMetaObject::invokeMethod(o, method, Q_RETURN_ARG(int, value));
    return value;
}

QStringList acted(QObject* o)
{
    QStringList value;
    QMetaObject::invokeMethod(o, "acted", Q_RETURN_ARG(QStringList, value));
    return value;
}


} // namespace

class TestOperativeGuiHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void treeFromServer_data();
    void treeFromServer();
    void answersReachTheirAsker();
    void regionSharedInLumo();
    void objectsFollowActiveWindow();

private:
    QByteArray treeAnswer(int user);
    QObject* plugin(const QString& name) const;
    QString names() const
    {
        QString n;
        for (VeltPlugin* p : qAsConst(*fixture.host->GetPlugins()))
            n += p->fileName + QLatin1Char('=') + p->plugin->Name() + QLatin1Char(' ');
        return n;
    }
    void deliver(const QByteArray& command, const QByteArray& data);
    MapQt::MapObject* operativeObject(int window) const;

    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<RwRig> rig;
    HostFixture fixture;
};

// Layers under the graphic-object root: 30 "Objects" (user 2 may edit), in it 32 "Inner" (user 2
// may observe), and 31 "Hidden" (no rights); one object in each.
void TestOperativeGuiHost::initTestCase()
{
    tdb.reset(new TestDatabase(QStringLiteral("opgui")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES"
                                     " (2, 'e', false), (4, 'n', false)")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES"
                                     " (30, 1, 'Objects'), (31, 1, 'Hidden'), (32, 30, 'Inner')")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 2, 30, 205), (2, 2, 32, 201)")));
    QVERIFY(tdb->exec(QStringLiteral(
        "INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\") VALUES"
        " (101, 30, 3, 'square', '[(300000000, 550000000),(300100000, 550000000),(300100000, 550100000)]'),"
        " (102, 32, 2, 'road', '[(300000000, 550000000),(300200000, 550200000)]'),"
        " (103, 31, 3, 'secret', '[(0, 0),(1000, 0),(1000, 1000)]')")));
    rig.reset(new RwRig);
    rig->k->useDatabase(tdb->db());

    QVERIFY(fixture.start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                           {QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")},
                           {QStringLiteral(FAKE_A_PLUGIN), QStringLiteral("libFakeA.so")},
                           {QStringLiteral(FAKE_B_PLUGIN), QStringLiteral("libFakeB.so")}},
                          2));
    QVERIFY(fixture.host->GetMapInterface());
    QVERIFY2(plugin(QStringLiteral("FakeA")) && plugin(QStringLiteral("FakeB")),
             qPrintable(fixture.host->loadErrors().join(QLatin1Char('\n')) + names()));
    fixture.host->resize(1000, 700);
    fixture.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.host.get()));
}

void TestOperativeGuiHost::cleanupTestCase()
{
    // The host closes the plug-ins while the map windows exist, then frees them all.
    fixture.stop();
    rig.reset();
    tdb.reset();
}

QByteArray TestOperativeGuiHost::treeAnswer(int user)
{
    rig->clear();
    QByteArray command("Get_tree_graphobj"), data;
    rig->k->AdminCommand(command, data, user, nullptr);
    const QList<SentAction> a = rig->named("Get_tree_graphobj");
    return a.isEmpty() ? QByteArray() : a.last().a3;
}

QObject* TestOperativeGuiHost::plugin(const QString& name) const
{
    for (VeltPlugin* p : qAsConst(*fixture.host->GetPlugins()))
        if (p->plugin->Name() == name)
            return p->object;
    return nullptr;
}

void TestOperativeGuiHost::deliver(const QByteArray& command, const QByteArray& data)
{
    for (VeltPlugin* p : qAsConst(*fixture.host->GetPlugins()))
        if (qobject_cast<ConnectionInterface*>(p->object))
            QMetaObject::invokeMethod(p->object, "deliver", Q_ARG(QByteArray, command), Q_ARG(QByteArray, data));
}

MapQt::MapObject* TestOperativeGuiHost::operativeObject(int window) const
{
    MapQt::DinamicMapModel* model = fixture.host->GetMapInterface()->GetMapModel(window);
    MapQt::MapRegion* region = model ? model->region(MapQt::RegionOperative) : nullptr;
    return region && region->layers.size() > 1 && !region->layers[1]->objects.isEmpty()
        ? region->layers[1]->objects.first()
        : nullptr;
}

void TestOperativeGuiHost::treeFromServer_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<QStringList>("tree");
    // "Hidden" has no rights and no visible sub-layer: read, then dropped. The line's item took
    // its layer's rights (observe only); the polygon's layer may be edited.
    QTest::newRow("editor") << kEditor << QStringList{"Objects/3(Inner/1(road/1) square/3)"};
    QTest::newRow("no rights at all") << kNobody << QStringList();
}

void TestOperativeGuiHost::treeFromServer()
{
    QFETCH(int, user);
    QFETCH(QStringList, tree);
    QByteArray answer = treeAnswer(user);
    QVERIFY(!answer.isEmpty());
    DialogSelectGraphObj dialog;
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    dialog.reload(in);
    QCOMPARE(oprig::treeLines(dialog.treeModel()), tree);
    // The root's own content follows the tree: the read stopped before it, in step.
    qint32 rootObjects = -1;
    in >> rootObjects;
    QCOMPARE(rootObjects, 0);
    QVERIFY(in.atEnd());
}

void TestOperativeGuiHost::answersReachTheirAsker()
{
    QObject* a = plugin(QStringLiteral("FakeA"));
    QObject* b = plugin(QStringLiteral("FakeB"));
    const QByteArray answer = treeAnswer(kEditor);
    QMetaObject::invokeMethod(a, "get");
    QMetaObject::invokeMethod(b, "get");
    // B asked last: the connection hands it the first answer; the second goes to every plug-in,
    // and only A, still waiting, acts on it.
    deliver("Get_tree_graphobj", answer);
    QCOMPARE(acted(a), QStringList());
    QCOMPARE(acted(b), QStringList{"Get_tree_graphobj"});
    deliver("Get_tree_graphobj", answer);
    QCOMPARE(acted(a), QStringList{"Get_tree_graphobj"});
    QCOMPARE(acted(b), QStringList{"Get_tree_graphobj"});
    QCOMPARE(invokeInt(a, "treeItems"), 4);
    QCOMPARE(invokeInt(b, "treeItems"), 4);
    // Nobody asked for a save: neither acts. An event reaches both.
    deliver("Fix_graphobjects", QByteArray::fromHex("000000000000000000000000"));
    deliver("Every_sections_state", QByteArray());
    QCOMPARE(acted(a), (QStringList{"Get_tree_graphobj", "Every_sections_state"}));
    QCOMPARE(acted(b), (QStringList{"Get_tree_graphobj", "Every_sections_state"}));
}

void TestOperativeGuiHost::regionSharedInLumo()
{
    QObject* a = plugin(QStringLiteral("FakeA"));
    QObject* b = plugin(QStringLiteral("FakeB"));
    QCOMPARE(invokeInt(a, "treeItems"), 4);
    const int repaintsBefore = invokeInt(a, "repaintsMade");
    QMetaObject::invokeMethod(a, "checkAll", Q_ARG(int, Qt::Checked));
    QMetaObject::invokeMethod(b, "checkAll", Q_ARG(int, Qt::Checked));
    // One repaint for the whole check of A's tree.
    QCOMPARE(invokeInt(a, "repaintsMade") - repaintsBefore, 1);
    MapQt::MapObject* shared = operativeObject(0);
    QVERIFY(shared);
    QCOMPARE(invokeInt(a, "ownPrimitivesOnMap"), 2);
    QCOMPARE(invokeInt(b, "ownPrimitivesOnMap"), 2);
    QCOMPARE(shared->primitives.size(), 4);
    QWidget* view = fixture.host->GetMapInterface()->CentralTab(0);
    QVERIFY(view);
    QVERIFY(!view->grab().isNull());

    // A reloads to a tree without objects: its primitives leave, B's stay and are drawn.
    QMetaObject::invokeMethod(a, "get");
    deliver("Get_tree_graphobj", treeAnswer(kNobody));
    QCOMPARE(invokeInt(a, "treeItems"), 0);
    QCOMPARE(invokeInt(b, "ownPrimitivesOnMap"), 2);
    QCOMPARE(shared->primitives.size(), 2);
    QVERIFY(!view->grab().isNull());
}

void TestOperativeGuiHost::objectsFollowActiveWindow()
{
    QObject* b = plugin(QStringLiteral("FakeB"));
    QCOMPARE(invokeInt(b, "ownPrimitivesOnMap"), 2);
    QTabWidget* maps = nullptr;
    QWidget* second = fixture.host->GetMapInterface()->CentralTab(1);
    for (QTabWidget* t : fixture.host->findChildren<QTabWidget*>())
        if (t->indexOf(second) >= 0)
            maps = t;
    QVERIFY(maps);
    maps->setCurrentWidget(second);
    // B's only page is the second window's: its shown objects moved into that window's model,
    // once. The host's windows may share one model; then nothing was left twice in it.
    QTRY_COMPARE_WITH_TIMEOUT(operativeObject(1) ? operativeObject(1)->primitives.size() : -1, 2, 5000);
    MapInterface* m = fixture.host->GetMapInterface();
    if (m->GetMapModel(0) != m->GetMapModel(1))
        QCOMPARE(operativeObject(0)->primitives.size(), 0);
    QCOMPARE(invokeInt(b, "ownPrimitivesOnMap"), 2);
    QVERIFY(!second->grab().isNull());
}

QTEST_MAIN(TestOperativeGuiHost)
#include "tst_operativegui_host.moc"
