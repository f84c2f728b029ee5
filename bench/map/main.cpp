// Map view benchmark: a generated city as a map directory, drawn by one 1920 x 1080 view.
// Prints frames a second while dragging in 16-pixel steps at street scale (without and with
// 10,000 vehicle markers in view), the page load time, pages fetched again, and the memory a
// loaded object costs beyond its page bytes.
//   bench_map [objects (default 1000000)] [markers (default 10000)]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cstdio>

#include "common/interfaces.h"
#include "plugins/Lumo/mapview.h"
#include "plugins/Lumo/testing/mapwriter.h"
#include "plugins/Lumo/vectormap.h"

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
    }
    const double s = t.nsecsElapsed() / 1e9;
    QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &release);
    return frames / s;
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
    {
        lumotest::MapDirWriter w;
        lumotest::addCity(w, kLon, kLat, objects, 7, 3, 3);
        if (!w.write(dir.path())) {
            fprintf(stderr, "bench_map: cannot write the map\n");
            return 1;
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
    return 0;
}
