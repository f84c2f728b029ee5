// Pictures of the client host with the map plug-in for a reviewer: two map windows, the first
// with four views, the second a web map over local tiles, vehicle markers and a zone on top.
// Run from the application folder that holds plugins/ (scripts/mapshot prepares it).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QSettings>
#include <QTabWidget>

#include "common/interfaces.h"
#include "mapstore/codec/mapcodec.h"
#include "plugins/Lumo/testing/mapwriter.h"
#include "shell/mainwindow.h"

namespace {

// Where a map view starts when its map directory is set (77 degrees east, 60 north): the
// generated country and its city lie around it, so a client without a profile shows them.
constexpr int kLon = 770000000, kLat = 600000000;
// What the generator writes; an older generated map in the folder is replaced.
const QByteArray kMake = "region and cities 3";
// The demo fleet of scripts/run drives in a second city.
constexpr int kFleetLon = 375000000, kFleetLat = 557000000;

QRgb tileColour(int z, int x, int y)
{
    static const QRgb palette[] = {0xffe8dcc8, 0xffd0e4c4, 0xffc8d8ec, 0xfff0e0a8, 0xffdcc8e4, 0xffc4e8e0};
    return palette[(x * 3 + y * 5 + z) % 6];
}

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void markers(MapQt::DinamicMapModel* model)
{
    MapQt::MapRegion* r = model->ensureRegion(MapQt::RegionVehicles, 1);
    for (int i = 0; i < 12; ++i) {
        auto* o = new MapQt::MapObject;
        auto* car = new MapQt::MapCar;
        car->x = kLon + (i % 4 - 2) * 60000;
        car->y = kLat + (i / 4 - 1) * 40000;
        car->course = i * 30;
        car->vectorLength = 200 + 50 * i;
        car->text = QStringLiteral("Bus %1").arg(100 + i);
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setBrush(QColor::fromHsv(i * 30, 200, 220));
        p.setPen(Qt::black);
        p.drawEllipse(1, 1, 13, 13);
        p.end();
        car->pixmap = pm;
        if (i == 5)
            car->ringPen = new QPen(Qt::red, 2);
        o->primitives << car;
        r->layers[0]->objects << o;
    }
    MapQt::MapRegion* z = model->ensureRegion(MapQt::RegionOperative, 1);
    auto* o = new MapQt::MapObject;
    auto* zone = new MapQt::MapPolygon;
    zone->setPoints(QVector<QPoint>{{kLon - 150000, kLat - 80000}, {kLon + 150000, kLat - 80000},
                                    {kLon + 150000, kLat + 80000}, {kLon - 150000, kLat + 80000}});
    zone->pen = new QPen(QColor(200, 0, 0), 2);
    zone->brush = new QBrush(QColor(255, 0, 0, 40));
    o->primitives << zone;
    z->layers[0]->objects << o;
}

} // namespace

// A small generated map, the web page and local tiles in an application folder; the map path
// goes into Settings/Lumo.ini unless one is set.
bool prepare(const QString& appDir)
{
    const QString maps = appDir + QStringLiteral("/Maps");
    QFile marker(maps + QStringLiteral("/generated"));
    bool write = !QFileInfo::exists(maps + QStringLiteral("/Layers.vsp"));
    if (!write && marker.open(QIODevice::ReadOnly)) {
        write = marker.readAll().trimmed() != kMake;
        marker.close();
    } else if (!write) {
        // Before the marker the generator wrote the city's four layers only; a map put here by
        // hand has other layers and stays.
        QFile f(maps + QStringLiteral("/Layers.vsp"));
        QVector<mapcodec::LayerFileEntry> layers;
        if (f.open(QIODevice::ReadOnly) && mapcodec::readLayersFile(f.readAll(), &layers)) {
            QList<int> numbers;
            for (const mapcodec::LayerFileEntry& e : qAsConst(layers))
                numbers << e.number;
            write = numbers == QList<int>{100, 101, 200, 300};
        }
    }
    if (write) {
        QDir(maps).removeRecursively();
        lumotest::MapDirWriter map;
        lumotest::addRegion(map, kLon, kLat);
        lumotest::addCity(map, kLon, kLat, 3000);
        lumotest::addCity(map, kFleetLon, kFleetLat, 3000, 2);
        if (!map.write(maps) || !marker.open(QIODevice::WriteOnly) || marker.write(kMake + '\n') < 0)
            return false;
        marker.close();
    }
    if (!lumotest::writeWebFolder(appDir, kLon, kLat, 2, tileColour))
        return false;
    QSettings l(appDir + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
    if (!l.contains(QStringLiteral("Base/PathToMap")))
        l.setValue(QStringLiteral("Base/PathToMap"), appDir + QStringLiteral("/Maps"));
    return true;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--prepare") {
        const QString dir = QString::fromLocal8Bit(argv[2]);
        if (!prepare(dir)) {
            qCritical("mapshot: cannot write the map folders under %s", qPrintable(dir));
            return 1;
        }
        return 0;
    }
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : appDir + QStringLiteral("/shots");
    QDir().mkpath(out);
    if (!prepare(appDir)) {
        qCritical("mapshot: cannot write the map folders under %s", qPrintable(appDir));
        return 1;
    }
    {
        QSettings k(appDir + QStringLiteral("/Settings/Kalmo.ini"), QSettings::IniFormat);
        k.setValue(QStringLiteral("Main/MapWindows"), 2);
        QSettings l(appDir + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
        l.setValue(QStringLiteral("Paint/EnableSmooth"), true);
    }
    MainWindow host(appDir);
    host.start();
    MapInterface* m = host.GetMapInterface();
    if (!m) {
        qCritical("mapshot: no map plug-in in %s/plugins", qPrintable(appDir));
        return 1;
    }
    host.resize(1400, 900);
    host.show();
    QMap<QString, QByteArray>& profile = *host.GetProfile();
    profile.insert(QStringLiteral("MapPlugin/CountWidgets"), "2");
    profile.insert(QStringLiteral("MapPlugin/index1_0/CountMaps"), "4");
    const int scales[4] = {3000, 12000, 60000, 500000};
    for (int v = 0; v < 4; ++v) {
        const QString stem = QStringLiteral("MapPlugin/index1_0/Map_%1").arg(v);
        profile.insert(stem + QStringLiteral("/Scale"), QByteArray::number(scales[v]));
        profile.insert(stem + QStringLiteral("/X"), QByteArray::number(kLon));
        profile.insert(stem + QStringLiteral("/Y"), QByteArray::number(kLat));
    }
    profile.insert(QStringLiteral("MapPlugin/index1_1/CountMaps"), "1");
    profile.insert(QStringLiteral("MapPlugin/index1_1/IsWeb"), "1");
    profile.insert(QStringLiteral("MapPlugin/index1_1/Map_0/Scale"), "40000");
    profile.insert(QStringLiteral("MapPlugin/index1_1/Map_0/X"), QByteArray::number(kLon));
    profile.insert(QStringLiteral("MapPlugin/index1_1/Map_0/Y"), QByteArray::number(kLat));
    emit host.GetKernelNotifyer()->OnProfileRecievedSignal();
    markers(m->GetMapModel(0));
    m->Set2D(true, 0, 1);
    m->SetScale(12000, 0, 1);
    m->SetMapCoordinate(kLon, kLat, 0, 1);
    m->SetScale(40000, 1, 0);
    m->SetMapCoordinate(kLon, kLat, 1, 0);
    wait(1500);
    m->RepaintMap(0);
    wait(300);
    host.grab().save(out + QStringLiteral("/window0.png"));
    if (auto* tabs = m->CentralTab(1)->parentWidget() ? qobject_cast<QTabWidget*>(m->CentralTab(1)->parentWidget()->parentWidget()) : nullptr)
        tabs->setCurrentIndex(1);
    m->SetScale(40000, 1, 0);
    m->SetMapCoordinate(kLon, kLat, 1, 0);
    wait(2000);
    m->RepaintMap(1);
    wait(300);
    host.grab().save(out + QStringLiteral("/window1-web.png"));
    QImage photo(800, 600, QImage::Format_ARGB32);
    m->GetMapPhoto2(&photo, nullptr, PhotoMap | PhotoDynamic);
    photo.save(out + QStringLiteral("/photo.png"));
    printf("mapshot: %s/window0.png, window1-web.png, photo.png\n", qPrintable(out));
    host.close();
    return 0;
}
