// Track players over a generated day of 1 s records (testsupport/daygen.h) for many objects:
// - the archive player's load, twice: the stored functions alone (archive.player_open and
//   player_get_route per object through libpq asynchronously, rolled back, rows into PlayRoute
//   tracks, events every 20 ms),
//   and the Player plug-in's own load in a client host with the map (onEnterParams: route query,
//   parking rows, object list, map drawing, up to the last part of the tracks on the map); archive rows a second beside a plain SELECT of the
//   same rows and columns; the worst lateness of a 10 ms timer during each; heap bytes a point;
// - Player playing at PlayerTimeStep 1/60 with the map repainting 1920 x 1080: frames a second
//   and the share of them the player's tick takes (marker moves, tables), the map's apart;
// - the fast player's answer reader: the route data server's task per object in process, its
//   answer bytes, the objects one bus frame holds and the reader's rows a second.
// Every time is the median of the runs (each plain SELECT and its load taken in turn).
// The plug-in's load and playback run once; the map shows no map data (an empty view), so its
// frame is the background, the tracks and the markers.
//   bench/run-with-db.sh bench_players [BUILD_DIR] [objects (default 100)] [runs (default 3)]
#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <libpq-fe.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QRadioButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/Player/asyncstatement.h"
#include "plugins/Player/player.h"
#include "plugins/Rushtrack/rushtrackroutedata.h"
#include "plugins/track/playroute.h"
#include "servers/Rushfeed/runreport.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/daygen.h"
#include "testsupport/testdb.h"

namespace {

constexpr int kMinParking = 300;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

size_t heapBytes()
{
    return mallinfo2().uordblks;
}

// Runs events at most every 20 ms, as a paced load does, and keeps the worst lateness of a
// 10 ms timer firing meanwhile.
class Pacer
{
public:
    Pacer()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0)
                worstNs = std::max(worstNs, now - last - 10000000);
            last = now;
        });
    }
    void start()
    {
        clock.start();
        last = -1;
        timer.start();
        lastEvents = 0;
    }
    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        if (now - lastEvents >= 20000000) {
            QCoreApplication::processEvents();
            lastEvents = clock.nsecsElapsed();
        }
    }
    void stop()
    {
        QCoreApplication::processEvents();
        timer.stop();
    }
    double worstMs() const { return worstNs / 1e6; }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 lastEvents = 0;
    qint64 worstNs = 0;
};

struct LoadResult
{
    double seconds = 0;
    qint64 archiveRows = 0; // the position records of the loaded objects' periods
    qint64 points = 0;      // route rows made into points
    double worstLateMs = 0;
    double bytesPerPoint = 0;
};

// One object's track as the archive player reads it, into a PlayRoute: both statements go
// through libpq asynchronously with the events running while the server works, the rows one
// result each (as the plug-in reads them).
bool loadObject(QSqlDatabase& db, int id, PlayRoute* route, Pacer& pacer, LoadResult& r)
{
    db.transaction();
    QString error;
    bool ok = true;
    {
        AsyncStatement statement(db, nullptr);
        const QByteArray open = QStringLiteral("SELECT archive.player_open('a', %1, %2, '{%3}')")
                                    .arg(DayGen::kT0)
                                    .arg(DayGen::kT0 + DayGen::kDay)
                                    .arg(id)
                                    .toLatin1();
        ok = statement.start(open, false, &error);
        while (ok && !statement.wasCancelled()) {
            PGresult* res = statement.next(&error);
            if (!res)
                break;
            if (PQresultStatus(res) != PGRES_TUPLES_OK) {
                error = AsyncStatement::resultError(res);
                ok = false;
            }
            PQclear(res);
        }
        ok = ok && error.isEmpty()
            && statement.start(QStringLiteral("SELECT * FROM archive.player_get_route('a', %1)").arg(kMinParking).toLatin1(),
                               true, &error);
        int cObject = -1, cTime = -1, cX = -1, cY = -1, cSpeed = -1, cCourse = -1;
        int number = 0;
        while (ok) {
            PGresult* res = statement.next(&error);
            if (!res)
                break;
            const ExecStatusType status = PQresultStatus(res);
            if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
                error = AsyncStatement::resultError(res);
                PQclear(res);
                continue;
            }
            if (cObject < 0) {
                cObject = PQfnumber(res, "id_object");
                cTime = PQfnumber(res, "time_unix");
                cX = PQfnumber(res, "x");
                cY = PQfnumber(res, "y");
                cSpeed = PQfnumber(res, "speed");
                cCourse = PQfnumber(res, "course");
            }
            for (int row = 0; row < PQntuples(res); ++row) {
                const auto value = [&](int c) { return QByteArray(PQgetvalue(res, row, c)).toLongLong(); };
                PlayData p;
                p.objectId = int(value(cObject));
                p.time = uint(value(cTime));
                p.x = int(value(cX));
                p.y = int(value(cY));
                p.speed = int(value(cSpeed));
                p.course = int(value(cCourse));
                p.number = ++number;
                route->append(p);
                ++r.points;
                pacer.tick();
            }
            PQclear(res);
        }
        ok = ok && error.isEmpty();
    }
    if (!ok) {
        std::fprintf(stderr, "object %d: %s\n", id, qPrintable(error));
        db.rollback();
        return false;
    }
    // The open reads no records: the day's records with a position are what the route read.
    r.archiveRows += DayGen::kPositionRowsPerObject;
    db.rollback();
    pacer.tick();
    return true;
}

LoadResult loadPlayer(QSqlDatabase& db, const QList<int>& ids, bool measureHeap)
{
    LoadResult r;
    Pacer pacer;
    QMap<int, PlayRoute*> routes;
    const size_t before = heapBytes();
    QElapsedTimer t;
    pacer.start();
    t.start();
    for (int id : ids) {
        auto* route = new PlayRoute(id, QStringLiteral("Car %1").arg(id));
        routes.insert(id, route);
        loadObject(db, id, route, pacer, r);
    }
    r.seconds = t.nsecsElapsed() / 1e9;
    pacer.stop();
    r.worstLateMs = pacer.worstMs();
    if (measureHeap && r.points > 0)
        r.bytesPerPoint = double(heapBytes() - before) / double(r.points);
    qDeleteAll(routes);
    return r;
}

// The same archive rows and columns by a plain SELECT, read into integers.
double plainSelect(QSqlDatabase& db, const QList<int>& ids, qint64* rows)
{
    QElapsedTimer t;
    t.start();
    *rows = 0;
    qint64 sum = 0;
    for (int id : ids) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT id_object, time_unix, sens_1, sens_2, sens_3, sens_4 FROM archive.master_table "
                              "WHERE id_object = %1 AND time_unix >= %2 AND time_unix < %3 AND sens_1 <> 0 AND sens_2 <> 0 "
                              "ORDER BY time_unix, id_time")
                   .arg(id)
                   .arg(DayGen::kT0)
                   .arg(DayGen::kT0 + DayGen::kDay));
        while (q.next()) {
            for (int c = 0; c < 6; ++c)
                sum += q.value(c).toInt();
            ++*rows;
        }
    }
    if (sum == 42)
        std::printf("\n");
    return t.nsecsElapsed() / 1e9;
}

double benchLoad(QSqlDatabase& db, const QList<int>& ids, int runs)
{
    std::vector<double> player, plain, late;
    LoadResult first;
    qint64 plainRows = 0;
    for (int i = 0; i < runs; ++i) {
        plain.push_back(plainSelect(db, ids, &plainRows));
        const LoadResult r = loadPlayer(db, ids, i == 0);
        if (i == 0)
            first = r;
        player.push_back(r.seconds);
        late.push_back(r.worstLateMs);
    }
    const double playerRate = first.archiveRows / median(player);
    const double plainRate = plainRows / median(plain);
    std::printf("player load archive rows: %lld rows\n", first.archiveRows);
    std::printf("player load points: %lld points\n", first.points);
    std::printf("player load: %.0f rows/s\n", playerRate);
    std::printf("plain select: %.0f rows/s\n", plainRate);
    std::printf("player load ratio: %.3f\n", playerRate / plainRate);
    std::printf("player load timer worst lateness: %.1f ms\n", median(late));
    std::printf("player load bytes per point: %.1f bytes\n", first.bytesPerPoint);
    return plainRate;
}

// The route data server's task for one object, in process.
QByteArray routeAnswer(const TestDatabase& tdb, int id)
{
    RunReport task(unsigned(DayGen::kT0), unsigned(DayGen::kT0 + DayGen::kDay), {id}, tdb.db(), 0);
    task.setAutoDelete(false);
    QByteArray answer;
    QObject::connect(&task, &RunReport::SendDataSignal, [&](bool, QByteArray d, int) { answer = d; });
    task.run();
    return answer;
}

void benchRushtrack(const TestDatabase& tdb, const QList<int>& ids, int runs)
{
    // A few objects are enough for the reader: every object's day is alike.
    const QList<int> some = ids.mid(0, std::min(5, int(ids.size())));
    std::vector<double> task, read;
    qint64 bytes = 0, rows = 0;
    for (int i = 0; i < runs; ++i) {
        bytes = rows = 0;
        double taskS = 0, readS = 0;
        for (int id : some) {
            QElapsedTimer t;
            t.start();
            const QByteArray a = routeAnswer(tdb, id);
            taskS += t.nsecsElapsed() / 1e9;
            bytes += a.size();
            RushtrackRouteData d;
            t.restart();
            if (!d.readAnswer(a))
                std::fprintf(stderr, "object %d: the answer did not read\n", id);
            readS += t.nsecsElapsed() / 1e9;
            rows += d.samples.value(id).size();
        }
        task.push_back(taskS);
        read.push_back(readS);
    }
    const double perObject = double(bytes) / some.size();
    std::printf("rushtrack answer bytes per object: %.0f bytes\n", perObject);
    std::printf("rushtrack objects per frame: %d objects\n", int(RunReport::MaxAnswerBytes / perObject));
    std::printf("rushtrack server task: %.0f rows/s\n", rows / median(task));
    std::printf("rushtrack answer reader: %.0f rows/s\n", rows / median(read));
    std::printf("rushtrack answer reader ratio: %.3f\n", median(task) / median(read));
}

QObject* connectionPlugin(MainWindow* host)
{
    for (VeltPlugin* p : *host->GetPlugins())
        if (qobject_cast<ConnectionInterface*>(p->object))
            return p->object;
    return nullptr;
}

QWidget* mapView(MainWindow* host)
{
    for (QWidget* w : host->findChildren<QWidget*>())
        if (qstrcmp(w->metaObject()->className(), "NSMap::TMapControl") == 0)
            return w;
    return nullptr;
}

// The Player plug-in's own load and playback in a client host with the map.
void benchPlayerPlugin(const TestDatabase& tdb, const QList<int>& ids, double plainRate, int frames)
{
    HostFixture fixture;
    if (!fixture.start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                        {QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")}},
                       1)) {
        std::fprintf(stderr, "no client host\n");
        return;
    }
    QStandardItemModel* objects = fixture.host->GetObjectsModel();
    for (int id : ids) {
        auto* item = new QStandardItem(QStringLiteral("Car %1").arg(id));
        item->setData(id, kTreeIdRole);
        objects->appendRow(item);
    }
    QMetaObject::invokeMethod(connectionPlugin(fixture.host.get()), "setConnectionString",
                              Q_ARG(QStringList, QStringList({tdb.name(), TestDatabase::host(), TestDatabase::user(), QString(),
                                                              QString::number(TestDatabase::port())})));
    QTemporaryDir appDir;
    {
        QSettings ini(appDir.filePath(QStringLiteral("Settings/Player.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Player/PlayerTimeStep"), 1.0 / 60);
        ini.setValue(QStringLiteral("Player/MinLengthParking_Seconds"), kMinParking);
    }
    QWidget* view = mapView(fixture.host.get());
    if (view) {
        view->window()->resize(1920, 1080);
        view->window()->show();
        view->resize(1920, 1080);
    }
    Player player(appDir.path());
    player.SetKernelInterface(fixture.host.get());
    player.SetMapModel(fixture.host->GetMapInterface() ? fixture.host->GetMapInterface()->GetMapModel(0) : nullptr, 0);
    DialogObjsFromTo* dialog = fixture.host->GetDialogObjsFromTo();
    QObject::disconnect(dialog, &QDialog::accepted, nullptr, nullptr);
    dialog->radioPlayerWithReports->setChecked(true);
    dialog->checkViewLogs->setChecked(false);
    dialog->checkViewPackets->setChecked(false);
    QList<int> chosen = ids;
    dialog->treeObjs->setModelAndCheckedO(objects, &chosen);
    dialog->dateTimeEditFrom->setDateTime(QDateTime::fromSecsSinceEpoch(DayGen::kT0));
    dialog->dateTimeEditTo->setDateTime(QDateTime::fromSecsSinceEpoch(DayGen::kT0 + DayGen::kDay));

    Pacer pacer; // only its timer: the player runs the events itself
    const size_t before = heapBytes();
    QElapsedTimer t;
    pacer.start();
    t.start();
    player.onEnterParams();
    const double seconds = t.nsecsElapsed() / 1e9;
    // The tracks reach the map over some turns of the event loop: the lateness counts them all.
    while (player.drawingTracks())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    pacer.stop();
    qint64 points = 0;
    for (PlayRoute* r : player.tracks())
        for (int part = 0; part < r->count(); ++part)
            points += r->count(part);
    const double rate = double(ids.size()) * DayGen::kPositionRowsPerObject / seconds;
    std::printf("player plug-in load points: %lld points\n", points);
    std::printf("player plug-in load: %.0f rows/s\n", rate);
    std::printf("player plug-in load ratio: %.3f\n", rate / plainRate);
    std::printf("player plug-in load timer worst lateness: %.1f ms\n", pacer.worstMs());
    if (points > 0)
        std::printf("player plug-in bytes per point: %.1f bytes\n", double(heapBytes() - before) / double(points));

    // Playing from the morning drive: a tick of the player, then the map's frame.
    if (!view || points == 0)
        return;
    QMetaObject::invokeMethod(&player, "setPos", Q_ARG(uint, uint(DayGen::kT0 + DayGen::kNorthFrom)));
    view->repaint();
    qint64 tickNs = 0;
    QElapsedTimer all, one;
    all.start();
    for (int i = 0; i < frames; ++i) {
        one.start();
        player.tickForTest();
        tickNs += one.nsecsElapsed();
        view->repaint();
    }
    const double total = all.nsecsElapsed() / 1e9;
    std::printf("player playing frames: %.1f frames/s\n", frames / total);
    std::printf("player playing tick share: %.3f\n", tickNs / 1e9 / total);
    std::printf("player playing frames without the tick: %.1f frames/s\n", frames / (total - tickNs / 1e9));
}

} // namespace

int main(int argc, char** argv)
{
    // Drawn offscreen unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int objects = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    TestDatabase tdb;
    if (!tdb.isOpen()) {
        std::fprintf(stderr, "no database: %s (run through bench/run-with-db.sh)\n", qPrintable(tdb.error()));
        return 1;
    }
    DayGen day;
    for (int i = 1; i <= objects; ++i)
        day.objects << i;
    QElapsedTimer gen;
    gen.start();
    QString error;
    if (!day.write(tdb.db(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("generated day: %d objects, %lld rows in %.1f s\n", objects, qint64(objects) * DayGen::kRowsPerObject,
                gen.nsecsElapsed() / 1e9);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_player"));
    db.setHostName(TestDatabase::host());
    db.setPort(TestDatabase::port());
    db.setUserName(TestDatabase::user());
    db.setDatabaseName(tdb.name());
    if (!db.open()) {
        std::fprintf(stderr, "player connection: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    const double plainRate = benchLoad(db, day.objects, runs);
    benchPlayerPlugin(tdb, day.objects, plainRate, 600);
    benchRushtrack(tdb, day.objects, runs);
    return 0;
}
