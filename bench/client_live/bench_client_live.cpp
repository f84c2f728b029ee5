// Live records in the client: the host offscreen with Linkgate and Monitoring, the object tree
// shown, 10,000 objects in 500 groups with 10 sensors each, "NavData" frames from a loopback fake
// gateway as fast as the client takes them. Prints the records shown per second (every row showing its newest record) and the worst
// lateness of a 10 ms timer (a stall of the GUI thread), for the tree and for the sorted table.
// The baseline is the bare frame stream: the same records read off the socket and decoded, with
// no plug-in behind them. Then the same at a steady 20,000 records a second: the worst lateness,
// and for the table sorted by time as well. Last a burst: 5,000 vehicles lose their link at once
// (one "Information" frame each, as the server sends them) and the worst lateness until the
// monitoring log shows it. And the map's part: the map plug-in docked in its tab with a generated
// city, 5,000 vehicles in its view moving at 5,000 records a second for ten seconds, against the
// same without the map; the aim is a worst lateness within 250 ms. With the map it also prints the
// longest the view went unpainted while records came (a view behind the stream).
//
//   bench_client_live [records=100000 | burst | bytime | map | tree [records] | table [records]]
//   (burst, bytime, map, tree, table: only that phase)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QStandardItem>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

#include "common/clientprompter.h"
#include "common/dinamicmapmodel.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "plugins/Lumo/testing/mapwriter.h"
#include "shell/mainwindow.h"

namespace {

constexpr int Objects = 10000;
constexpr int Groups = 500;
// The map's part: the city's centre, and the vehicles that move in view around it.
constexpr int MapLon = 375000000, MapLat = 557000000;
constexpr int MapVehicles = 5000;

QByteArray treeAnswer()
{
    return fake::v11([](QDataStream& s) {
        QImage pic(16, 16, QImage::Format_ARGB32);
        pic.fill(Qt::darkGreen);
        s << qint32(Objects);
        for (int id = 1; id <= Objects; ++id)
            s << qint32(id) << QByteArray("Car ") + QByteArray::number(id) << pic << QColor(Qt::black) << QColor(Qt::yellow);
        s << qint32(Groups);
        for (int g = 1; g <= Groups; ++g)
            s << qint32(g) << QByteArray("Group ") + QByteArray::number(g);
        s << qint32(0);
        s << qint32(Objects);
        for (int id = 1; id <= Objects; ++id)
            s << qint32((id - 1) % Groups + 1) << qint32(id);
    });
}

// How a stream moves: its objects are the first `movers` (all of them but on the map), around
// the city centre when `inView`.
struct Stream
{
    int movers = Objects;
    bool inView = false;
};
Stream stream;

// The object and the time of the i-th record of a stream.
int recordObject(int i, int seed)
{
    return (i * 7919 + seed) % stream.movers + 1;
}

int recordTime(int i)
{
    return 1700000000 + i;
}

// The frames of count records; ends, when given, gets the end offset of each record's frame.
QByteArray navFrames(int count, int seed, QVector<int>* ends = nullptr)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        MobData r;
        r.id = recordObject(i, seed);
        if (stream.inView) {
            // Within some 0.02 degree of the centre, a step further at every record.
            const int o = recordObject(i, seed);
            r.sens_1 = MapLon + (o * 37 % 400 - 200) * 1000 + (i / stream.movers) * 50;
            r.sens_2 = MapLat + (o * 91 % 200 - 100) * 1000 + (i / stream.movers) * 30;
        } else {
            r.sens_1 = 300000000 + i;
            r.sens_2 = 550000000 + i;
        }
        r.sens_3 = i % 120;
        r.sens_4 = i % 360;
        r.time_unix = recordTime(i);
        for (int s = 0; s < 10; ++s)
            r.sensors << Sensor(255, qint16(40 + s), float(i % 100));
        out += fake::eventFrame("NavData", "NavData", fake::v11([&](QDataStream& st) { st << r; }));
        if (ends)
            ends->append(out.size());
    }
    return out;
}

// One "Information" frame of a lost link for each of count objects.
QByteArray linkLostFrames(int count)
{
    QByteArray out;
    for (int id = 1; id <= count; ++id) {
        MobData r;
        r.id = id;
        r.time_unix = 1700000000;
        r.sensors << Sensor(15, qint16(24), 0.0f);
        out += fake::eventFrame("Information", QByteArray("Потеряна связь с объектом. {1}"),
                                fake::v11([&](QDataStream& st) { st << r; }));
    }
    return out;
}

constexpr int BurstObjects = 5000;

struct Result
{
    double perSecond = 0;
    qint64 worstLateMs = 0;
    qint64 longestUnpaintedMs = -1; // with the map
    bool ok = false;
};

// Runs the host against the fake gateway; `table` switches the sorted table mode. With rate 0 the
// records come as fast as the client takes them, else paced at rate records a second. The table is
// sorted by sortColumn (0 the name; 2 the time, which every record moves).
Result run(const fake::Certificates& certs, int records, bool table, int rate = 0, int sortColumn = 0,
           bool burst = false, bool map = false)
{
    Result res;
    QTemporaryDir dir;
    const QString app = dir.path();
    QDir().mkpath(app + "/plugins");
    // Linked, not copied: a profiler then finds their symbols after the run.
    QFile::link(QStringLiteral(LINKGATE_PLUGIN), app + "/plugins/libLinkgate.so");
    QFile::link(QStringLiteral(MONITORING_PLUGIN), app + "/plugins/libMonitoring.so");
    if (map) {
        QFile::link(QStringLiteral(LUMO_PLUGIN), app + "/plugins/libLumo.so");
        lumotest::MapDirWriter w;
        lumotest::addCity(w, MapLon, MapLat, 20000, 7, 3, 3);
        if (!w.write(app + "/Maps")) {
            fprintf(stderr, "bench_client_live: the map was not written\n");
            return res;
        }
        QSettings(app + "/Settings/Lumo.ini", QSettings::IniFormat).setValue("Base/PathToMap", app + "/Maps");
    }
    certs.installClient(app);
    fake::Gateway gateway(certs);
    gateway.listen(QHostAddress::LocalHost, 0);
    {
        QSettings s(app + "/Settings/Linkgate.ini", QSettings::IniFormat);
        s.setValue("Base/Connection", QStringLiteral("localhost:%1").arg(gateway.serverPort()));
        s.setValue("Base/Login", "bench");
        s.setValue("Base/Password", "bench");
        s.setValue("Base/AuthorizationAtStartUp", true);
        s.setValue("Base/CheckingUpdatesEnabled", false);
        QSettings m(app + "/Settings/Monitoring.ini", QSettings::IniFormat);
        m.setValue("Base/MainModelIsTable", table);
        m.setValue("Base/TableIsDynamicSorted", table);
    }
    qputenv("TESSIL_CLIENT_DIR", app.toUtf8());
    MainWindow host(app);
    host.setFlushInterval(0);
    host.start();
    host.resize(1280, 800);
    host.show();
    if (!fake::waitFor([&] { return !gateway.commands("Autorization").isEmpty(); }, 20000))
        return res;
    gateway.send(fake::eventFrame("Passwd_true", "Passwd_true", ""));
    if (!fake::waitFor([&] { return !gateway.commands("Get_objects_tree").isEmpty(); }, 10000))
        return res;
    QByteArray empty = "Connection";
    host.GetKernelNotifyer()->OnConnectToServer(empty);
    gateway.send(fake::eventFrame("Get_objects_tree", "Get_objects_tree", treeAnswer()));
    if (!fake::waitFor([&] { return host.GetObjectItems()->size() == Objects; }, 60000))
        return res;
    if (map) {
        MapInterface* m = host.GetMapInterface();
        if (!m)
            return res;
        // Street scale on the city, where the vehicles move.
        m->SetScale(25000, 0, 0);
        m->SetMapCoordinate(MapLon, MapLat, 0, 0);
        m->RepaintMap(0);
        host.centralTabs()->setCurrentIndex(0);
        // Every vehicle on the map, as a dispatcher shows them.
        for (VeltPlugin* p : qAsConst(*host.GetPlugins()))
            if (p->plugin->Hint() == QLatin1String("Monitoring"))
                QMetaObject::invokeMethod(p->object, "ShowAllObjects");
    }
    if (auto* tree = host.pluginPanel()->findChild<QTreeView*>()) {
        tree->expandAll();
        if (table && sortColumn != 0)
            tree->sortByColumn(sortColumn, Qt::DescendingOrder);
    }
    QCoreApplication::processEvents();

    int paints = 0;
    // The map view's paints, and the longest of them (a paint ends when the next event comes).
    struct PaintCount : QObject
    {
        int* n;
        QElapsedTimer since;
        qint64 longest = 0;
        // How long the view went unpainted: what a dispatcher sees as a view behind the stream.
        QElapsedTimer sincePaint;
        qint64 longestUnpainted = 0;
        bool painting = false;
        explicit PaintCount(int* c) : n(c) {}
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (painting) {
                longest = qMax(longest, since.elapsed());
                painting = false;
            }
            if (e->type() == QEvent::Paint && o->inherits("NSMap::TMapControl")) {
                if (sincePaint.isValid())
                    longestUnpainted = qMax(longestUnpainted, sincePaint.restart());
                ++*n;
                since.start();
                painting = true;
            }
            return false;
        }
    } paintCount(&paints);
    if (map)
        qApp->installEventFilter(&paintCount);
    int applied = 0;
    QObject::connect(host.GetKernelNotifyer(), &KernelNotifyer::OnSetNavigationDataSignal, [&applied] { ++applied; });
    QElapsedTimer tick;
    qint64 worst = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        worst = qMax(worst, tick.restart() - 10);
    });
    QVector<int> ends;
    const QByteArray frames = burst ? linkLostFrames(BurstObjects) : navFrames(records, table ? 1 : 0, &ends);
    // The burst is taken once the log's top line counts every object.
    QAbstractItemModel* log = nullptr;
    if (QWidget* w = host.findChild<QWidget*>(QStringLiteral("MonitoringLog")))
        if (auto* view = w->findChild<QTableView*>())
            log = view->model();
    // Records are taken once every object's row shows the time of its newest record: the views
    // show a tick at a time, so counting what reached the model alone would leave the views out.
    QVector<qint64> newest(Objects + 1, 0);
    if (!burst)
        for (int i = 0; i < records; ++i)
            newest[recordObject(i, table ? 1 : 0)] = recordTime(i);
    int shownUpTo = 1;
    auto allShown = [&] {
        const QMultiHash<uint, QStandardItem*>* items = host.GetObjectItems();
        for (; shownUpTo <= Objects; ++shownUpTo) {
            if (newest[shownUpTo] == 0)
                continue;
            for (auto it = items->constFind(uint(shownUpTo)); it != items->constEnd() && it.key() == uint(shownUpTo); ++it) {
                const QModelIndex row = it.value()->index();
                if (row.sibling(row.row(), 2).data(Qt::UserRole).toString().toLongLong() != newest[shownUpTo])
                    return false;
            }
        }
        return true;
    };
    auto done = [&] {
        if (!burst)
            return applied >= records && allShown();
        return log && log->rowCount() > 0
            && log->index(0, 4).data().toString().contains(QString::number(BurstObjects));
    };
    QElapsedTimer total;
    total.start();
    paintCount.sincePaint.start();
    tick.start();
    timer.start(10);
    // Feed in slices while the client keeps up, so the socket never holds the whole stream; paced,
    // every record that is due by now.
    int sent = 0;
    const int slice = 256 * 1024;
    while (!done() && total.elapsed() < 120000) {
        QSslSocket* c = gateway.client();
        if (c && sent < frames.size() && c->bytesToWrite() < slice) {
            int upTo = qMin(frames.size(), sent + slice);
            if (rate > 0 && !burst) {
                const int due = int(qMin<qint64>(records, total.elapsed() * rate / 1000));
                upTo = due > 0 ? ends[due - 1] : 0;
            }
            if (upTo > sent) {
                c->write(frames.mid(sent, upTo - sent));
                sent = upTo;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    timer.stop();
    if (map) {
        int shown = 0, all = 0, near = 0;
        int cx = 0, cy = 0, sc = 0;
        host.GetMapInterface()->GetMapCoordinate(cx, cy, 0, 0);
        host.GetMapInterface()->GetMapScale(sc, 0, 0);
        const QRect g = host.GetMapInterface()->GetGeometryWnd(0, 0);
        if (MapQt::DinamicMapModel* model = host.GetMapInterface()->GetMapModel(0))
            if (MapQt::MapRegion* region = model->region(MapQt::RegionVehicles))
                for (MapQt::MapLayer* l : qAsConst(region->layers))
                    for (MapQt::MapObject* o : qAsConst(l->objects))
                        for (MapQt::MapPrimitive* p : qAsConst(o->primitives)) {
                            ++all;
                            if (auto* car = dynamic_cast<MapQt::MapCar*>(p); car && car->visible) {
                                ++shown;
                                if (qAbs(car->x - MapLon) < 300000 && qAbs(car->y - MapLat) < 200000)
                                    ++near;
                            }
                        }
        fprintf(stderr, "map: %d of %d vehicle markers shown, %d near the centre, %d paints; view at %d %d scale %d, %dx%d\n",
                shown, all, near, paints, cx, cy, sc, g.width(), g.height());
        fprintf(stderr, "map: longest paint %lld ms\n", static_cast<long long>(paintCount.longest));
        // From the stream's start to the first paint, between paints, and from the last to the end.
        res.longestUnpaintedMs = qMax(paintCount.longestUnpainted, paintCount.sincePaint.elapsed());
    }
    res.perSecond = applied * 1000.0 / qMax<qint64>(1, total.elapsed());
    res.worstLateMs = worst;
    res.ok = done();
    host.close();
    return res;
}

// Decoding the same stream alone: what the link could carry with nothing behind it.
double baseline(int records)
{
    const QByteArray frames = navFrames(records, 0);
    QElapsedTimer t;
    t.start();
    QDataStream in(frames);
    in.setVersion(QDataStream::Qt_4_5);
    int n = 0;
    while (!in.atEnd()) {
        quint32 len = 0;
        qint16 head = 0;
        QByteArray cmd, second, data;
        qint8 c[4];
        in >> len >> head >> cmd >> second >> data >> c[0] >> c[1] >> c[2] >> c[3];
        MobData r;
        QDataStream d(data);
        d.setVersion(QDataStream::Qt_4_5);
        d >> r;
        ++n;
    }
    return n * 1000.0 / qMax<qint64>(1, t.elapsed());
}

class Silent : public ClientPrompter
{
public:
    int exec(QDialog*) override { return 0; }
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    void information(QWidget*, const QString&, const QString&) override {}
};

// The map docked in its tab, drawing 5,000 vehicles that move at 5,000 records a second, against
// the same stream with no map.
int mapPhase(const fake::Certificates& certs)
{
    constexpr int Rate = 5000;
    stream = Stream{MapVehicles, true};
    const Result bare = run(certs, Rate * 10, false, Rate, 0, false, false);
    const Result drawn = run(certs, Rate * 10, false, Rate, 0, false, true);
    stream = Stream{};
    if (!bare.ok || !drawn.ok) {
        printf("client_live map at %d records/s: failed (records not all shown)\n", Rate);
        return 1;
    }
    printf("client_live tree without map worst timer lateness at %d records/s: %lld ms\n", Rate,
           static_cast<long long>(bare.worstLateMs));
    printf("client_live map docked %d vehicles worst timer lateness at %d records/s: %lld ms\n", MapVehicles, Rate,
           static_cast<long long>(drawn.worstLateMs));
    printf("client_live map docked lateness ratio: %.3f\n", double(drawn.worstLateMs) / qMax<qint64>(1, bare.worstLateMs));
    printf("client_live map docked %d vehicles longest unpainted at %d records/s: %lld ms\n", MapVehicles, Rate,
           static_cast<long long>(drawn.longestUnpaintedMs));
    return drawn.worstLateMs <= 250 ? 0 : 1;
}

int burstPhase(const fake::Certificates& certs)
{
    for (bool map : {false, true}) {
        const char* docked = map ? " with the map docked" : "";
        const Result burst = run(certs, BurstObjects, false, 0, 0, true, map);
        if (!burst.ok) {
            printf("client_live burst of %d link changes%s: failed (the log did not show it)\n", BurstObjects, docked);
            continue;
        }
        printf("client_live burst of %d link changes%s worst timer lateness: %lld ms\n", BurstObjects, docked,
               static_cast<long long>(burst.worstLateMs));
        if (map)
            printf("client_live burst of %d link changes%s longest unpainted: %lld ms\n", BurstObjects, docked,
                   static_cast<long long>(burst.longestUnpaintedMs));
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type >= QtWarningMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
    Silent silent;
    ClientPrompter::setActive(&silent);
    const bool burstOnly = argc > 1 && qstrcmp(argv[1], "burst") == 0;
    const int records = argc > 1 && !burstOnly && qstrcmp(argv[1], "bytime") != 0 ? atoi(argv[1]) : 100000;
    fake::Certificates certs;
    if (!certs.make()) {
        fprintf(stderr, "bench_client_live: %s\n", qPrintable(certs.error));
        return 1;
    }
    if (burstOnly)
        return burstPhase(certs);
    if (argc > 1 && qstrcmp(argv[1], "map") == 0)
        return mapPhase(certs);
    if (qstrcmp(argv[1 < argc ? 1 : 0], "bytime") == 0) {
        const Result r = run(certs, 20000 * 5, true, 20000, 2);
        printf("client_live sorted table by time worst timer lateness at 20000 records/s: %lld ms\n",
               static_cast<long long>(r.worstLateMs));
        return r.ok ? 0 : 1;
    }
    // One view alone, as fast as it takes them (for a profiler).
    for (bool table : {false, true}) {
        if (qstrcmp(argv[1 < argc ? 1 : 0], table ? "table" : "tree") != 0)
            continue;
        const int many = argc > 2 ? atoi(argv[2]) : 100000;
        const Result r = run(certs, many, table);
        printf("%s records: %.0f records/s\n", table ? "client_live sorted table" : "client_live tree", r.perSecond);
        return r.ok ? 0 : 1;
    }
    const double base = baseline(records);
    printf("client_live decode baseline: %.0f records/s\n", base);
    for (bool table : {false, true}) {
        const Result r = run(certs, records, table);
        const char* mode = table ? "client_live sorted table" : "client_live tree";
        if (!r.ok) {
            printf("%s: failed (records not all shown)\n", mode);
            continue;
        }
        printf("%s records: %.0f records/s\n", mode, r.perSecond);
        printf("%s worst timer lateness: %lld ms\n", mode, static_cast<long long>(r.worstLateMs));
        printf("%s records ratio: %.3f\n", mode, r.perSecond / base);
    }
    // A steady 20,000 records a second, for five seconds: how late the GUI's timers run.
    constexpr int Rate = 20000;
    for (bool table : {false, true}) {
        const Result r = run(certs, Rate * 5, table, Rate);
        const char* mode = table ? "client_live sorted table" : "client_live tree";
        if (!r.ok) {
            printf("%s at %d records/s: failed (records not all shown)\n", mode, Rate);
            continue;
        }
        printf("%s worst timer lateness at %d records/s: %lld ms\n", mode, Rate, static_cast<long long>(r.worstLateMs));
    }
    // The same sorted by time, newest first: every record moves its row.
    const Result byTime = run(certs, Rate * 5, true, Rate, 2);
    if (byTime.ok)
        printf("client_live sorted table by time worst timer lateness at %d records/s: %lld ms\n", Rate,
               static_cast<long long>(byTime.worstLateMs));
    else
        printf("client_live sorted table by time at %d records/s: failed (records not all shown)\n", Rate);
    burstPhase(certs);
    return mapPhase(certs);
}
