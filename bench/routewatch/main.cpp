// Route check throughput.
//
// The Routewatch kernel runs in this process on its real bus hub; a feeder hub on its own thread
// sends it the positions over a local-socket link, as a receiver or the archive does (frames and
// actions the kernel sends go nowhere). 10,000 objects; rules of 100 scheduled check points each
// (polygons, circles and lines of 10 to 50 nodes); one position in 20 lies in a check point.
// Printed:
//   routewatch_100_rules_rate   positions per second over the bus, 100 rules of 100 objects each
//   routewatch_100_rules_messages  route events those positions raised (warm-up run included)
//   routewatch_one_rule_rate    positions per second over the bus, one rule listing all 10,000
//   routewatch_one_rule ratio   the second against the first (1.0: occupancy costs nothing extra)
//   routewatch_100_rules_direct_rate  the same positions handed to the kernel's data slot in
//                               process: what the check itself costs without the link
//   routewatch_bus ratio        over the bus against in process
//   routewatch_tick_10000       one schedule tick over all objects, ms

#include "bus/tconnector.h"
#include "common/recordmessage.h"
#include "servers/Routewatch/routewatch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <random>

namespace {

constexpr int kObjects = 10000;
constexpr int kSections = 100;
int kPositions = 100000; // BENCH_POSITIONS overrides
constexpr int kBaseX = 375000000;
constexpr int kBaseY = 557000000;
constexpr int kCell = 20000; // about 1.2 km between check points

QPoint cellCentre(int i)
{
    return QPoint(kBaseX + (i % 10) * kCell, kBaseY + (i / 10) * kCell);
}

void makeObjects(Routewatch& k)
{
    std::mt19937 rng(7);
    for (int i = 0; i < kSections; ++i) {
        const QPoint c = cellCentre(i);
        auto* o = new GraphObData(GraphObData::GraphObTypes(2 + i % 3), 1000 + i);
        if (o->type == GraphObData::Polygone) {
            o->points = {c + QPoint(-2000, -2000), c + QPoint(2000, -2000), c + QPoint(2000, 2000), c + QPoint(-2000, 2000)};
        } else if (o->type == GraphObData::Circle) {
            o->points = {c};
            o->props.insert(QStringLiteral("Diameter"), 100);
        } else {
            const int nodes = 10 + int(rng() % 41);
            for (int n = 0; n < nodes; ++n)
                o->points.append(c + QPoint(-4000 + n * 8000 / nodes, (n % 2) * 300));
        }
        k.mapGObjs.insert(o->id, o);
        k.mapLayer2GObj.insert(1, o);
        k.computeBounds(o);
    }
}

void makeRules(Routewatch& k, int rules, quint32 tStart)
{
    qDeleteAll(k.mapRoutes);
    k.mapRoutes.clear();
    k.mapGenResults.clear();
    k.occupancy.clear();
    const int perRule = kObjects / rules;
    for (int r = 0; r < rules; ++r) {
        auto* route = new Route(100 + r);
        route->desc = QStringLiteral("Rule %1").arg(r);
        route->modeCheck = 1;
        route->checkTimeType = RouteData::EveryDay;
        route->tStart = tStart;
        route->tStop = 4294967295u;
        for (int o = 0; o < perRule; ++o)
            route->objects.append(r * perRule + o + 1);
        for (int s = 0; s < kSections; ++s) {
            auto* sect = new RouteSectionData();
            sect->nSection = s + 1;
            sect->desc = QStringLiteral("CP %1").arg(s + 1);
            sect->graphObjs = {1000 + s};
            sect->tIn = 6 * 3600 + s * 300;
            sect->tOut = sect->tIn + 1800;
            sect->deltaTInAhead = sect->deltaTInBehind = sect->deltaTOutAhead = sect->deltaTOutBehind = 300;
            sect->deriveSchedule();
            route->sections.append(sect);
        }
        k.mapRoutes.insert(route->id, route);
    }
}

QList<QByteArray> makeFrames(qint64 t0)
{
    std::mt19937 rng(11);
    QList<QByteArray> frames;
    frames.reserve(kPositions);
    for (int n = 0; n < kPositions; ++n) {
        RecordMessage r;
        r.record.id = n % kObjects + 1;
        r.record.time_unix = int(t0 + n / kObjects);
        if (n % 20 == 0) {
            const QPoint c = cellCentre(int(rng() % kSections));
            r.record.sens_1 = c.x() + 50;
            r.record.sens_2 = c.y() + 50;
        } else {
            // Between the check points.
            r.record.sens_1 = kBaseX + kCell / 2 + int(rng() % 9) * kCell;
            r.record.sens_2 = kBaseY + kCell / 2 + int(rng() % 9) * kCell;
        }
        r.record.sensors = {Sensor(255, 13, 1), Sensor(255, 49, 1)};
        r.kind = RecordMessage::KindLive;
        r.packet = QByteArray(16, 'p');
        frames.append(r.encode());
    }
    return frames;
}

double runDirect(Routewatch& k, QList<QByteArray>& frames)
{
    QElapsedTimer t;
    t.start();
    for (QByteArray& f : frames)
        k.NewData(BusDataRecord, f, nullptr);
    return frames.size() / (t.nsecsElapsed() / 1e9);
}

// A peer server on its own thread with one link out to the kernel.
class Feeder : public QObject
{
public:
    TConnector* hub = nullptr;
    void open(const QString& own, const QString& target)
    {
        hub = new TConnector(this);
        hub->setTickInterval(20);
        hub->setWaitTimeout(2000);
        hub->setPeerQueueLimit(1LL << 30); // the whole run may be queued before the link is up
        hub->addOutServerName(target);
        hub->SetServerName(own);
    }
    void send(const QList<QByteArray>* frames)
    {
        for (const QByteArray& f : *frames)
            hub->SetOutDataAll(BusDataRecord, f);
    }
};

quint64 received = 0;

bool waitReceived(QCoreApplication& app, quint64 target)
{
    QElapsedTimer guard;
    guard.start();
    while (received < target) {
        if (guard.elapsed() > 600000) {
            std::fprintf(stderr, "bench_routewatch: %llu of %llu positions arrived\n",
                         (unsigned long long)received, (unsigned long long)target);
            return false;
        }
        app.processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}

double runBus(QCoreApplication& app, Feeder* feeder, const QList<QByteArray>& frames, bool* ok)
{
    const quint64 target = received + quint64(frames.size());
    QElapsedTimer t;
    t.start();
    QMetaObject::invokeMethod(feeder, [feeder, &frames] { feeder->send(&frames); }, Qt::QueuedConnection);
    *ok = waitReceived(app, target) && *ok;
    return frames.size() / (t.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIntValue("BENCH_POSITIONS") > 0)
        kPositions = qEnvironmentVariableIntValue("BENCH_POSITIONS");
    const qint64 t0 = QDateTime(QDate::currentDate(), QTime(5, 0)).toSecsSinceEpoch();
    Routewatch k;
    k.setClock([&] { return t0; });
    quint64 messages = 0;
    k.dataTap = [&](uchar type, const QString&, const QByteArray&) { messages += type == 1; };
    makeObjects(k);
    QList<QByteArray> frames = makeFrames(t0);

    // The kernel's hub under a name of this run; the feeder links out to it.
    const QString prefix = QStringLiteral("bench%1_").arg(QCoreApplication::applicationPid());
    k.connector->setTickInterval(20);
    k.connector->setWaitTimeout(2000);
    QObject::connect(k.connector, &TConnector::NewData, [](uchar, QByteArray&, TMyLocalSocket*) { ++received; });
    k.connector->SetServerName(prefix + QStringLiteral("Routewatch1"));
    QThread feederThread;
    auto* feeder = new Feeder;
    feeder->moveToThread(&feederThread);
    feederThread.start();
    QMetaObject::invokeMethod(feeder, [feeder, prefix] {
        feeder->open(prefix + QStringLiteral("Feeder"), prefix + QStringLiteral("Routewatch1"));
    }, Qt::BlockingQueuedConnection);
    bool ok = true;

    makeRules(k, 100, quint32(t0 - 86400));
    runBus(app, feeder, frames, &ok); // warm up, and the link is up
    makeRules(k, 100, quint32(t0 - 86400));
    const double many = runBus(app, feeder, frames, &ok);
    std::printf("routewatch_100_rules_rate: %.0f positions/s\n", many);
    std::printf("routewatch_100_rules_messages: %llu\n", (unsigned long long)messages);

    makeRules(k, 1, quint32(t0 - 86400));
    const double one = runBus(app, feeder, frames, &ok);
    std::printf("routewatch_one_rule_rate: %.0f positions/s\n", one);
    std::printf("routewatch_one_rule ratio: %.2f\n", one / many);

    makeRules(k, 100, quint32(t0 - 86400));
    const double direct = runDirect(k, frames);
    std::printf("routewatch_100_rules_direct_rate: %.0f positions/s\n", direct);
    std::printf("routewatch_bus ratio: %.2f\n", many / direct);

    QMetaObject::invokeMethod(feeder, [feeder] { delete feeder; }, Qt::BlockingQueuedConnection);
    feederThread.quit();
    feederThread.wait();

    for (int id = 1; id <= kObjects; ++id) {
        MobData m;
        m.id = id;
        m.time_unix = int(t0);
        m.sens_1 = kBaseX + kCell / 2;
        m.sens_2 = kBaseY + kCell / 2;
        m.sensors = {Sensor(255, 13, 1), Sensor(255, 49, 1)};
        k.mapLastMobdata.insert(id, m);
    }
    k.checkScheduleOnTimer(); // the first tick only asks for settings
    QElapsedTimer t;
    t.start();
    k.setClock([&] { return t0 + 3600 + 1200; });
    k.checkScheduleOnTimer();
    std::printf("routewatch_tick_10000: %.1f ms\n", t.nsecsElapsed() / 1e6);
    return ok ? 0 : 1;
}
