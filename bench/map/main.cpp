// Map view benchmark: a generated city as a map directory and, when a test database is at hand,
// in the map database, drawn by one 1920 x 1080 view. Prints frames a second while dragging in
// 16-pixel steps at street scale (without and with 10,000 vehicle markers in view), the page
// load time, pages fetched again, the memory a loaded object costs beyond its page bytes, and a
// view's load from the database against the same view from the warm disk cache.
//   bench_map [objects (default 1000000)] [markers (default 10000)]
//   bench/run-with-db.sh bench_map [BUILD_DIR] [objects] [markers]    (with the database side)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "common/interfaces.h"
#include "plugins/Lumo/mapview.h"
#include "plugins/Lumo/testing/mapwriter.h"
#include "plugins/Lumo/vectormap.h"
#include "testsupport/testdb.h"

#include <QSettings>
#include <QSqlQuery>

using NSMap::TMapControl;

namespace {

constexpr int kLon = 375000000, kLat = 557000000;

qint64 rssBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * 4096 : 0;
}

double dragFps(TMapControl& v, int frames)
{
    QPoint at(960, 540);
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &press);
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= frames; ++i) {
        // Back and forth so the view stays over the city.
        const int dx = ((i / 20) % 2 == 0) ? 16 : -16;
        at += QPoint(dx, (i % 3) - 1);
        QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&v, &move);
        // A frame is shown too: the picture and the dynamic model on top.
        v.repaint();
    }
    const double s = t.nsecsElapsed() / 1e9;
    QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &release);
    return frames / s;
}

// Layer table colours: red, green, blue in bits 8 to 31, alpha in 0 to 7 (0 opaque).
qint32 tableColour(quint32 argb, bool alpha)
{
    quint32 a = alpha ? (argb >> 24) : 0;
    if (a == 255)
        a = 0;
    return qint32(((argb & 0xffffff) << 8) | a);
}

bool fillDatabase(TestDatabase& db, const QList<lumotest::MapLayer>& layers,
                  const QMap<qint64, QPair<QByteArray, QByteArray>>& pages)
{
    int order = 0;
    for (const lumotest::MapLayer& l : layers)
        if (!db.exec(QStringLiteral("INSERT INTO \"Layer\" (\"Number\", \"Order\", \"Type\", \"Pen_Color\", "
                                    "\"Brush_Color\", \"Visible\", \"Width\", \"Max_Size\", \"Min_Scale\", "
                                    "\"Max_Scale\", \"Brush_Type\") VALUES (?, ?, ?, ?, ?, true, ?, ?, ?, ?, ?)"),
                     {l.number, order++, l.type, tableColour(l.pen, false), tableColour(l.brush, true), l.width,
                      l.maxSize, l.minScale, l.maxScale, l.brushType}))
            return false;
    QSqlDatabase d = db.db();
    d.transaction();
    QSqlQuery q(d);
    q.prepare(QStringLiteral("INSERT INTO \"GraphPage\" (\"Page_Id\", \"Cat\", \"Pnt\") VALUES (?, ?, ?)"));
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        q.addBindValue(it.key());
        q.addBindValue(it.value().first);
        q.addBindValue(it.value().second);
        if (!q.exec())
            return false;
    }
    return d.commit();
}

// A view of the map database at street scale over the city; the time of its first full load.
struct DbView
{
    int bytes = 0;
    TMapControl v;
    DbView() : v(&bytes, nullptr, nullptr)
    {
        v.resize(1920, 1080);
        v.SetMapDirectory();
        v.show();
        if (!QTest::qWaitForWindowExposed(&v))
            fprintf(stderr, "bench_map: the view was not shown; frames are not painted\n");
        v.ReDraw();
        v.SetScale(2000, false);
        v.SetMapCoordinate(kLon, kLat, false);
    }
    double load()
    {
        QElapsedTimer t;
        t.start();
        v.ReDraw();
        return t.nsecsElapsed() / 1e6;
    }
};

int databaseFigures(const QList<lumotest::MapLayer>& layers, const QMap<qint64, QPair<QByteArray, QByteArray>>& pages)
{
    TestDatabase db(QStringLiteral("bench"));
    if (!db.isOpen()) {
        fprintf(stderr, "bench_map: no database: %s\n", qPrintable(db.error()));
        return 1;
    }
    QElapsedTimer t;
    t.start();
    if (!fillDatabase(db, layers, pages)) {
        fprintf(stderr, "bench_map: the map did not go into the database\n");
        return 1;
    }
    printf("map into the database: %.1f s\n", t.nsecsElapsed() / 1e9);
    QTemporaryDir app;
    {
        QSettings s(app.path() + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
        db.writeBaseKeys(s);
        s.setValue(QStringLiteral("Base/LoadFromSql"), true);
        s.setValue(QStringLiteral("Base/UseCache"), true);
        s.setValue(QStringLiteral("Base/SqlDriver"), QStringLiteral("postgres"));
    }
    NSMap::setAppDir(app.path());
    double fromDatabase = 0, fromCache = 0;
    {
        DbView d;
        NSMap::MAPControl* mc = d.v.mapControl;
        const int before = mc->pagesFromDatabase;
        fromDatabase = d.load();
        const int fetched = mc->pagesFromDatabase - before;
        printf("view load from the database: %.1f ms\n", fromDatabase);
        printf("pages from the database: %d pages\n", fetched);
        // 280 steps come back to where they started: the second pass goes over the same pages.
        const double fps = dragFps(d.v, 280);
        printf("drag 16 px at street scale, database map: %.1f frames/s\n", fps);
        const int afterFirstPass = mc->pagesFromDatabase;
        dragFps(d.v, 280);
        printf("pages fetched again from the database on a second pass: %d pages\n",
               mc->pagesFromDatabase - afterFirstPass);
    }
    {
        // A new view, its own pages: everything from the disk cache the first view filled.
        DbView d;
        NSMap::MAPControl* mc = d.v.mapControl;
        const int cached = mc->pagesFromCache, asked = mc->pagesFromDatabase;
        fromCache = d.load();
        printf("view load from the disk cache: %.1f ms\n", fromCache);
        printf("pages from the disk cache: %d pages\n", mc->pagesFromCache - cached);
        printf("pages from the database with a warm cache: %d pages\n", mc->pagesFromDatabase - asked);
    }
    if (fromCache > 0)
        printf("view load ratio (database/disk cache): %.2f\n", fromDatabase / fromCache);
    NSMap::setAppDir(QString());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int objects = argc > 1 ? atoi(argv[1]) : 1000000;
    const int markerCount = argc > 2 ? atoi(argv[2]) : 10000;
    QTemporaryDir dir;
    QElapsedTimer t;
    t.start();
    QList<lumotest::MapLayer> layers;
    QMap<qint64, QPair<QByteArray, QByteArray>> pages;
    {
        lumotest::MapDirWriter w;
        lumotest::addCity(w, kLon, kLat, objects, 7, 3, 3);
        if (!w.write(dir.path())) {
            fprintf(stderr, "bench_map: cannot write the map\n");
            return 1;
        }
        if (TestDatabase::available()) {
            layers = w.layers;
            pages = w.pages(3);
        }
    }
    printf("map write: %.1f s\n", t.nsecsElapsed() / 1e9);

    const qint64 rss0 = rssBytes();
    int bytes = 0;
    TMapControl v(&bytes, nullptr, nullptr);
    v.resize(1920, 1080);
    v.pathToMap = dir.path();
    v.SetMapDirectory();
    v.show();
    if (!QTest::qWaitForWindowExposed(&v))
        fprintf(stderr, "bench_map: the view was not shown; frames are not painted\n");
    v.ReDraw();
    v.SetScale(2000, false);
    v.SetMapCoordinate(kLon, kLat, false);
    t.restart();
    v.ReDraw();
    const double loadMs = t.nsecsElapsed() / 1e6;
    NSMap::MAPControl* mc = v.mapControl;
    qint64 loadedObjects = 0;
    for (NSMap::Region* r : qAsConst(mc->pages))
        for (NSMap::Layer* l : qAsConst(r->pieces))
            loadedObjects += l->objects.size();
    const qint64 rss1 = rssBytes();
    printf("first view load: %.1f ms\n", loadMs);
    printf("pages loaded: %d pages\n", mc->pagesRead);
    printf("objects loaded: %lld objects\n", loadedObjects);
    // Everything the view holds beyond the page bytes, the view's own pictures included.
    if (loadedObjects > 0)
        printf("memory per loaded object beyond page bytes: %.0f bytes\n",
               double(rss1 - rss0 - mc->loadedPageBytes()) / double(loadedObjects));

    const int pagesBefore = mc->pagesRead;
    const double fps = dragFps(v, 300);
    printf("drag 16 px at street scale: %.1f frames/s\n", fps);
    printf("pages fetched again while dragging: %d pages\n", mc->pagesRead - pagesBefore);

    MapQt::DinamicMapModel model;
    MapQt::MapRegion* region = model.ensureRegion(MapQt::RegionVehicles, 1);
    QPixmap pm(16, 16);
    pm.fill(Qt::darkBlue);
    for (int i = 0; i < markerCount; ++i) {
        auto* o = new MapQt::MapObject;
        auto* car = new MapQt::MapCar;
        // Spread over the view (about 1920 x 1080 pixels at this scale).
        car->x = kLon - 350000 + (i * 7919) % 700000;
        car->y = kLat - 100000 + (i * 104729) % 200000;
        car->course = i % 360;
        car->vectorLength = 100;
        car->text = QStringLiteral("%1").arg(i);
        car->pixmap = pm;
        o->primitives << car;
        region->layers[0]->objects << o;
    }
    v.mapModel = &model;
    v.SetMapCoordinate(kLon, kLat, true);
    const double fpsMarkers = dragFps(v, 60);
    printf("drag 16 px with %d markers in view: %.1f frames/s\n", markerCount, fpsMarkers);
    printf("drag fps ratio (markers/none): %.3f\n", fpsMarkers / fps);
    v.mapModel = nullptr;
    if (!TestDatabase::available()) {
        printf("database side: skipped (no test database; run through bench/run-with-db.sh)\n");
        return 0;
    }
    return databaseFigures(layers, pages);
}
