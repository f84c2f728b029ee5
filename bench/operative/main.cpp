// Operative layer editor benchmark: the client host with the real map plug-in (a generated city,
// 1920 x 1080, offscreen) and Layerstate, fed the tree answer of a Routewatch kernel in process on
// the test database: layer 30 holds 1,000 graphic objects (icon texts, circles, lines and polygons
// of 20 to 50 nodes), layer 31 holds 100. Printed:
//   operative_tree_answer      the tree answer read into the tree (aim: 300 ms)
//   operative_check_100 / _1000  ticking a layer of 100 / 1,000 objects, with its repaint
//   operative_check ratio      1,000 against 100 (aim: at most 12)
//   operative_drag_rate        preview moves a second dragging a node of a 50-node polygon with
//                              all 1,000 objects shown, each move repainted (aim: 30)
//   operative_drag_plugin_share  the plug-in's part of that time (aim: under 10 %)
//   operative_undo_node_move, operative_undo_property, operative_undo_delete
//                              heap bytes an undo command holds (10,000 node moves, 10,000
//                              property changes, 1,000 deletes; aim: 512 for the first two)
//   operative_reload_growth    heap growth from cycle 1 to cycle 100 of load-edit-reload (aim: 0)
//   bench/run-with-db.sh bench_operative [BUILD_DIR]

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUndoStack>
#include <QTableView>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>

#include "common/clientprompter.h"
#include "common/interfaces.h"
#include "common/operative/geocalctools.h"
#include "plugins/Lumo/testing/mapwriter.h"
#include "plugins/operative/graphics/graphobject.h"
#include "servers/Routewatch/routewatch.h"
#include "shell/mainwindow.h"
#include "shell/testing/probe.h"
#include "testsupport/testdb.h"

namespace {

// Centre of the generated city, of the seeded objects and of the map view; the three have to
// agree, or the timed layers are drawn outside the window.
constexpr int kLon = 375000000, kLat = 557000000;
constexpr int kBig = 30, kSmall = 31;
// Item role under which the plug-in keeps the address of a row's GraphObject as an integer;
// record() turns it back into a pointer.
constexpr int kRoleGraphObject = 35;
// The user the kernel is asked as. It equals the Connections Id that seed() inserts.
constexpr int kEditor = 2;

// Answers at once in place of a message box, since nobody is there to close a modal window in an
// offscreen run.
class NoPrompter : public ClientPrompter
{
public:
    int questionYesNoCancel(QWidget*, const QString&, const QString&) override { return QMessageBox::No; }
    void warning(QWidget*, const QString&, const QString&) override {}
};

// Bytes handed out by malloc and not yet freed, so memory the allocator merely keeps for reuse
// does not count as growth. Blocks big enough to be mapped on their own are not in this figure.
qint64 heapBytes()
{
    return qint64(mallinfo2().uordblks);
}

double ms(qint64 ns)
{
    return ns / 1e6;
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values (index 2
// of 4); the five runs used here give index 2, the true middle.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Object i of a layer: its type cycles icon text, circle, line, polygon; lines and polygons have
// 20 to 50 nodes. Object 0 of the big layer is the 50-node polygon that is dragged.
QString pathOf(int type, int i, int nodes)
{
    // Spreads the centres without randomness, so every run draws the same picture. The offset lies
    // in -200000..198000 here and in -120000..118000 for cy, inside the view main() sets. For i =
    // 1, 7919 % 200 = 119 gives 19 * 2000 = 38000.
    const int cx = kLon + ((i * 7919) % 200 - 100) * 2000;
    const int cy = kLat + ((i * 104729) % 120 - 60) * 2000;
    QStringList pts;
    // Types 1 and 4 are a single point. Type 3 is a closed-looking ring of radius 1500, while type
    // 2 winds outwards by 300 a node, so with 20 nodes its last one lies 5700 from the centre.
    if (type == 1 || type == 4) {
        pts << QStringLiteral("(%1, %2)").arg(cx).arg(cy);
    } else {
        for (int k = 0; k < nodes; ++k) {
            const double a = 2 * M_PI * k / nodes;
            const int r = type == 3 ? 1500 : 300 * k;
            pts << QStringLiteral("(%1, %2)").arg(cx + int(r * std::cos(a))).arg(cy + int(r * std::sin(a)));
        }
    }
    return QLatin1Char('[') + pts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Runs every statement even after one has failed and returns false if any did. Ids run on across
// both layers: 1 to 1000 in the big one, 1001 to 1100 in the small one.
bool seed(TestDatabase& db)
{
    bool ok = db.exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES (2, 'e', false)"));
    ok &= db.exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES"
                                 " (30, 1, 'Big'), (31, 1, 'Small')"));
    ok &= db.exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 2, 30, 205), (2, 2, 31, 205)"));
    int id = 1;
    for (const auto& layer : {QPair<int, int>{kBig, 1000}, QPair<int, int>{kSmall, 100}}) {
        QStringList rows;
        for (int i = 0; i < layer.second; ++i, ++id) {
            // Tests id, not i, so that only the first object of the big layer becomes the 50-node
            // polygon; object 0 of the small layer stays type 1. For i = 5 the type is 2 and the
            // node count 20 + 65 % 31 = 23.
            const int type = id == 1 ? 3 : 1 + (i % 4);
            const int nodes = id == 1 ? 50 : 20 + (i * 13) % 31;
            rows << QStringLiteral("(%1, %2, %3, 'o%1', '%4')").arg(id).arg(layer.first).arg(type).arg(pathOf(type, i, nodes));
        }
        ok &= db.exec(QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\") VALUES ")
                      + rows.join(QLatin1Char(',')));
    }
    return ok;
}

// Has to run before the host starts, as the settings tell the plug-ins where the map is. The
// QSettings objects write their files when they go out of scope at the return.
bool writeMap(const QString& appDir)
{
    lumotest::MapDirWriter map;
    lumotest::addCity(map, kLon, kLat, 3000);
    if (!map.write(appDir + QStringLiteral("/Maps")))
        return false;
    QSettings l(appDir + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
    l.setValue(QStringLiteral("Base/PathToMap"), appDir + QStringLiteral("/Maps"));
    QSettings k(appDir + QStringLiteral("/Settings/Kalmo.ini"), QSettings::IniFormat);
    k.setValue(QStringLiteral("Main/MapWindows"), 1);
    return true;
}

// Keeps the event loop turning for the whole time even when it is idle, so timers and delayed
// repaints due in that span are done before a measurement starts.
void settle(int msec)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < msec)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct Bench
{
    std::unique_ptr<Routewatch> kernel;
    QByteArray lastAnswer;
    std::unique_ptr<MainWindow> host;
    QObject* ls = nullptr;
    QObject* connection = nullptr;
    QTreeView* tree = nullptr;

    QByteArray sent(const QByteArray& command)
    {
        QByteArray data;
        QMetaObject::invokeMethod(connection, "sentData", Qt::DirectConnection, Q_RETURN_ARG(QByteArray, data),
                                  Q_ARG(QByteArray, command));
        return data;
    }
    // Needs the plug-in to have made the request already, since the request data comes from the
    // connection. Nothing waits here: the answer has to reach lastAnswer while AdminCommand runs.
    // Clearing first makes an unanswered command return empty bytes, not the previous answer.
    QByteArray ask(const QByteArray& command)
    {
        QByteArray c = command, d = sent(command);
        lastAnswer.clear();
        kernel->AdminCommand(c, d, kEditor, nullptr);
        return lastAnswer;
    }
    void deliver(const QByteArray& command, const QByteArray& data)
    {
        QMetaObject::invokeMethod(connection, "deliver", Qt::DirectConnection, Q_ARG(QByteArray, command),
                                  Q_ARG(QByteArray, data));
    }
    QStandardItemModel* model() const { return qobject_cast<QStandardItemModel*>(tree->model()); }
    QStandardItem* layer(int row) const { return model()->item(row, 0); }
    Notifyer* notifyer() const { return host->GetMapInterface()->GetMapNotifyer(0); }
    QUndoStack* undo() const { return ls->findChild<QUndoStack*>(); }
    void select(QStandardItem* item) { QMetaObject::invokeMethod(ls, "select", Qt::DirectConnection, Q_ARG(QModelIndex, item->index())); }
    // Asks for the tree (the request must be outstanding for the answer to count) and reads it.
    qint64 load(const QByteArray& answer)
    {
        QMetaObject::invokeMethod(ls, "onGetClicked", Qt::DirectConnection);
        // Started after the request, so only the delivery is timed. The call is direct, hence work
        // the plug-in does inside it counts and work left to the event loop does not.
        QElapsedTimer t;
        t.start();
        deliver("Get_tree_graphobj", answer);
        return t.nsecsElapsed();
    }
    // Finds the primitive that a click on a node must name: the first trace of style 2 in the
    // first object of the operative region's layer 0. That layer must hold an object, so callers
    // select one first. The index is looked up again at every press because editing may rebuild
    // the primitives.
    int nodePrimitive() const
    {
        MapQt::MapRegion* r = host->GetMapInterface()->GetMapModel(0)->region(MapQt::RegionOperative);
        const MapQt::MapObject* edit = r->layers[0]->objects.first();
        for (int i = 0; i < edit->primitives.size(); ++i)
            if (edit->primitives[i]->type == MapQt::TypeTrace && static_cast<const MapQt::MapTrace*>(edit->primitives[i])->style == 2)
                return i;
        return -1;
    }
    // Plays a right click at a map position; the event's own (1, 1) is only a filler. With onNode
    // the primitive hit is announced before the mouse-down, which picks the node up; without it
    // the plug-in sees a plain click, which main() uses to put the node down. The ribs and the
    // event live on the stack, so receivers may use them only during the signal.
    void press(const QPoint& at, bool onNode)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QList<MapPrimitiveRib> ribs{{MapQt::RegionOperative, 0, 0, nodePrimitive(), at.x(), at.y(), 0, 0}};
        if (onNode)
            emit notifyer()->OnMapPrimitivesClickedSignal(&ribs, 1, 1, &e);
        emit notifyer()->OnMapMouseDownSignal(at.x(), at.y(), &e);
    }
    void moveTo(const QPoint& at)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(1, 1), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
        emit notifyer()->OnMapMouseMoveSignal(at.x(), at.y(), &e);
    }
    const GraphObData* record(QStandardItem* item) const
    {
        // Fields only: no code of the plug-in's copy of the classes runs here.
        const qint64 a = item->data(kRoleGraphObject).toLongLong();
        // The address is that of a GraphObject, so the cast goes through that type to let the
        // compiler adjust to its GraphObData base. The pointer reads the live object and must be
        // fetched again after a load; a row without an address gives null.
        return a ? static_cast<const GraphObData*>(reinterpret_cast<const GraphObject*>(static_cast<quintptr>(a))) : nullptr;
    }
};

// Times ticking together with the event loop turn that repaints. Unticking is outside the timer,
// puts the layer back for the next run and leaves it hidden at the end.
double checkLayer(Bench& b, int row)
{
    QList<double> runs;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        b.layer(row)->setCheckState(Qt::Checked);
        QCoreApplication::processEvents();
        runs << ms(t.nsecsElapsed());
        b.layer(row)->setCheckState(Qt::Unchecked);
        QCoreApplication::processEvents();
    }
    return median(runs);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks the platform in its constructor. A platform set
    // by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    NoPrompter prompter;
    ClientPrompter::setActive(&prompter);

    TestDatabase db(QStringLiteral("opbench"));
    if (!db.isOpen() || !seed(db)) {
        std::fprintf(stderr, "bench_operative: needs the test database (bench/run-with-db.sh bench_operative): %s\n",
                     qPrintable(db.error()));
        return 1;
    }
    Bench b;
    b.kernel.reset(new Routewatch);
    b.kernel->useDatabase(db.db());
    // Catches the kernel's answers in process, where a client connection would otherwise receive
    // them. Actions with other names are dropped, so a further command given to ask() has to be
    // added here.
    b.kernel->actionTap = [&b](const QByteArray& a1, const QByteArray&, const QByteArray& a3, int) {
        if (a1 == "Get_tree_graphobj" || a1 == "Fix_graphobjects")
            b.lastAnswer = a3;
    };

    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("plugins"));
    if (!QFile::copy(QStringLiteral(HOST_PLUGIN_DIR "/libstandin_connection.so"), dir.filePath(QStringLiteral("plugins/a_connection.so")))
        || !QFile::copy(QStringLiteral(LUMO_PLUGIN), dir.filePath(QStringLiteral("plugins/libLumo.so")))
        || !QFile::copy(QStringLiteral(LAYERSTATE_PLUGIN), dir.filePath(QStringLiteral("plugins/libLayerstate.so")))
        || !writeMap(dir.path())) {
        std::fprintf(stderr, "bench_operative: cannot prepare the host folder\n");
        return 1;
    }
    // The plug-ins read their settings and map from the host's folder.
    qputenv("TESSIL_CLIENT_DIR", dir.path().toLocal8Bit());
    b.host = std::make_unique<MainWindow>(dir.path());
    b.host->start();
    b.host->resize(1920, 1080);
    b.host->show();
    for (VeltPlugin* p : qAsConst(*b.host->GetPlugins())) {
        if (p->plugin->Name() == QLatin1String("LayerstatePlugin"))
            b.ls = p->object;
        if (p->plugin->Name() == QLatin1String("Connection"))
            b.connection = p->object;
    }
    // The tree is recognised by its header text, so a changed caption makes the check below fail.
    for (QTreeView* v : b.host->findChildren<QTreeView*>())
        if (v->model() && v->model()->headerData(0, Qt::Horizontal).toString() == QLatin1String("Graphic layers/objects"))
            b.tree = v;
    MapInterface* map = b.host->GetMapInterface();
    if (!b.ls || !b.connection || !b.tree || !map) {
        std::fprintf(stderr, "bench_operative: the host lacks a plug-in\n");
        return 1;
    }
    map->SetMapCoordinate(kLon, kLat, 0, map->GetActiveMap(0));
    // Shows 420000 by 260000 units around the centre, enough for the centre of every seeded
    // object, so ticking a layer really draws its objects.
    map->SetScale(GeoCalcTools::CalculateScale(QPoint(kLon - 210000, kLat - 130000), QPoint(kLon + 210000, kLat + 130000)), 0,
                  map->GetActiveMap(0));
    settle(500);

    // The tree answer.
    QMetaObject::invokeMethod(b.ls, "onGetClicked", Qt::DirectConnection);
    // The kernel is asked once and the same bytes are read five times, which keeps the database
    // and the kernel out of the load time.
    const QByteArray tree = b.ask("Get_tree_graphobj");
    QList<double> loads;
    for (int i = 0; i < 5; ++i)
        loads << ms(b.load(tree));
    // The order of the two layers in the tree is not relied on: role 33 holds the layer's id. If
    // the big layer is in row 1, the small one is in row 0.
    const int bigRow = b.layer(0)->data(33).toInt() == kBig ? 0 : 1;
    const int smallRow = 1 - bigRow;
    std::printf("operative_tree_answer: %.1f ms (%d objects, %d bytes)\n", median(loads),
                b.layer(bigRow)->rowCount() + b.layer(smallRow)->rowCount(), int(tree.size()));

    const double check100 = checkLayer(b, smallRow);
    const double check1000 = checkLayer(b, bigRow);
    // A cost that grows in step with the objects gives a ratio of 10; a fixed part pulls it lower,
    // and a cost per pair of objects would push it towards 100.
    std::printf("operative_check_100: %.2f ms\noperative_check_1000: %.2f ms\noperative_check ratio: %.2f\n", check100,
                check1000, check100 > 0 ? check1000 / check100 : 0);

    // Dragging node 0 of the 50-node polygon with everything shown.
    b.layer(bigRow)->setCheckState(Qt::Checked);
    QStandardItem* polygon = b.layer(bigRow)->child(0, 0);
    b.select(polygon);
    const GraphObData* poly = b.record(polygon);
    const QPoint node = poly->points.first();
    b.moveTo(node);
    b.press(node, true);
    // Lets the repaints caused by the selection and the press finish, so that the first move does
    // not pay for them.
    settle(200);
    qint64 inPlugin = 0, total = 0;
    const int moves = 200;
    for (int i = 1; i <= moves; ++i) {
        QElapsedTimer t;
        t.start();
        // Successive moves always differ in x, so none can be passed over as unchanged. The pairs
        // repeat only after 200 steps, the number of moves. Move 45, for example, is at (20 * 5,
        // 10 * 20) = (100, 200) from the start.
        b.moveTo(node + QPoint(20 * (i % 40), 10 * (i % 25)));
        // Read before the event loop runs: this part is the plug-in's handling of the signal,
        // while total, from the same timer, also holds the repaint.
        inPlugin += t.nsecsElapsed();
        QCoreApplication::processEvents();
        total += t.nsecsElapsed();
    }
    b.press(node + QPoint(100, 100), false);
    std::printf("operative_drag_rate: %.1f moves/s\noperative_drag_plugin_share: %.1f %%\n", moves / (total / 1e9),
                100.0 * inPlugin / total);

    // Load-edit-reload cycles: the heap after the first against after the hundredth.
    qint64 heapFirst = 0, heapHalf = 0, heapLast = 0;
    // Rows and records are fetched anew in each cycle, since the load replaces the tree. The first
    // reading comes after one full cycle, so one-time allocations are not taken for growth. The
    // middle reading tells a leak from late settling: 1,000 bytes lost a cycle would show as
    // 99,000 from cycle 1 and 50,000 from cycle 50.
    for (int cycle = 1; cycle <= 100; ++cycle) {
        probe::reset(); // the stand-in connection logs every request
        b.load(tree);
        b.layer(bigRow)->setCheckState(Qt::Checked);
        QStandardItem* p = b.layer(bigRow)->child(0, 0);
        b.select(p);
        const QPoint n0 = b.record(p)->points.first();
        b.moveTo(n0);
        b.press(n0, true);
        b.press(n0 + QPoint(50, 50), false);
        b.select(b.layer(bigRow)->child(1, 0));
        QMetaObject::invokeMethod(b.ls, "onDelClicked", Qt::DirectConnection);
        QMetaObject::invokeMethod(b.ls, "onAddClicked", Qt::DirectConnection);
        QCoreApplication::processEvents();
        if (cycle == 1)
            heapFirst = heapBytes();
        if (cycle == 50)
            heapHalf = heapBytes();
        if (cycle == 100)
            heapLast = heapBytes();
    }
    std::printf("operative_reload_growth: %lld bytes (cycle 1 to 100; %lld from cycle 50)\n"
                "operative_reload_growth ratio: %.4f\n",
                static_cast<long long>(heapLast - heapFirst), static_cast<long long>(heapLast - heapHalf),
                heapFirst ? double(heapLast) / heapFirst : 0);

    // Heap an undo command holds.
    b.load(tree);
    b.layer(bigRow)->setCheckState(Qt::Checked);
    QCoreApplication::processEvents();
    polygon = b.layer(bigRow)->child(0, 0);
    b.select(polygon);
    poly = b.record(polygon);
    const int movesN = 10000;
    // The difference takes in whatever else stays allocated meanwhile; over 10,000 commands a
    // one-off 10,000 bytes adds just one byte to the figure.
    qint64 before = heapBytes();
    for (int i = 0; i < movesN; ++i) {
        // Read again in each pass because the pass before has moved the node by (1, 1), and the
        // press has to hit it where it is now.
        const QPoint at = poly->points.first();
        b.moveTo(at);
        b.press(at, true);
        b.press(at + QPoint(1, 1), false);
    }
    qint64 after = heapBytes();
    std::printf("operative_undo_node_move: %.0f bytes (%d commands)\n", double(after - before) / (b.undo()->count()),
                b.undo()->count());

    // Looks for the property table of the polygon, which is still selected, by its first header
    // and its four rows. If none matches, the loop below does not run and the result is printed as
    // 0 bytes and 0 commands.
    QStandardItemModel* propModel = nullptr;
    for (QTableView* v : b.tree->parentWidget()->findChildren<QTableView*>())
        if (auto* m = qobject_cast<QStandardItemModel*>(v->model()))
            if (m->headerData(0, Qt::Horizontal).toString() == QLatin1String("Param") && m->rowCount() == 4)
                propModel = m;
    // The stack already holds the node moves, so the property commands are counted from here.
    const int countBefore = b.undo()->count();
    before = heapBytes();
    for (int i = 0; propModel && i < movesN; ++i)
        propModel->item(3, 1)->setText(QStringLiteral("c%1").arg(i));
    after = heapBytes();
    const int propCommands = b.undo()->count() - countBefore;
    std::printf("operative_undo_property: %.0f bytes (%d commands)\n", propCommands ? double(after - before) / propCommands : 0,
                propCommands);

    const int countDel = b.undo()->count();
    before = heapBytes();
    // Always deletes the first row, as the rows below move up; the loop ends because each delete
    // takes its row out of the layer.
    while (b.layer(bigRow)->rowCount() > 0) {
        b.select(b.layer(bigRow)->child(0, 0));
        QMetaObject::invokeMethod(b.ls, "onDelClicked", Qt::DirectConnection);
    }
    after = heapBytes();
    const int deletes = b.undo()->count() - countDel;
    std::printf("operative_undo_delete: %.0f bytes (%d commands, the kept rows with their objects)\n",
                deletes ? double(after - before) / deletes : 0, deletes);

    // Marks the stack as saved, so the host closes without unsaved edits. It must precede the
    // reset, as undo() finds the stack through the plug-in object that the host owns.
    b.undo()->setClean();
    b.host.reset();
    // Cleared only after the host is gone, so that a question asked while it closes still finds
    // the prompter.
    ClientPrompter::setActive(nullptr);
    return 0;
}
