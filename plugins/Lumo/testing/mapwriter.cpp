#include "plugins/Lumo/testing/mapwriter.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtEndian>

#include "mapstore/codec/mapcodec.h"

namespace lumotest {

namespace {

qint32 tableColour(quint32 argb, bool alpha)
{
    const quint32 rgb = argb & 0xffffff;
    quint32 a = alpha ? (argb >> 24) & 0xff : 0;
    if (a == 255)
        a = 0; // 0 means opaque in the table form
    return qint32((rgb << 8) | a);
}

} // namespace

QMap<qint64, QPair<QByteArray, QByteArray>> MapDirWriter::pages(int scaleLevel) const
{
    QMap<qint64, mapcodec::PageWriter> writers;
    for (const MapObject& o : objects.value(scaleLevel)) {
        if (o.points.isEmpty())
            continue;
        int minX = o.points[0].x(), maxX = minX, minY = o.points[0].y(), maxY = minY;
        QVector<qint32> xy;
        for (const QPoint& p : o.points) {
            minX = qMin(minX, p.x());
            maxX = qMax(maxX, p.x());
            minY = qMin(minY, p.y());
            maxY = qMax(maxY, p.y());
            xy << p.x() << p.y();
        }
        const qint64 id = mapcodec::pageIdOfBox(scaleLevel, minX, minY, maxX, maxY);
        mapcodec::PropSections s;
        if (!o.text.isEmpty()) {
            s.hasText = true;
            s.text = o.text;
        }
        if (!o.parts.isEmpty()) {
            s.hasParts = true;
            s.parts = o.parts;
        }
        if (o.ownColours) {
            s.hasOwn = true;
            s.ownMask = mapcodec::OwnBrush | mapcodec::OwnPen;
            s.brushColor = tableColour(o.brush, true);
            s.penColor = tableColour(o.pen, false);
        }
        quint8 flags = 0;
        const QByteArray props = mapcodec::buildProps(s, &flags);
        writers[id].add(o.layer, o.id, 0, 0, flags, props.constData(), quint16(props.size()), xy.constData(),
                        quint16(o.points.size()));
    }
    QMap<qint64, QPair<QByteArray, QByteArray>> out;
    for (auto it = writers.cbegin(); it != writers.cend(); ++it)
        out.insert(it.key(), qMakePair(it.value().cat, it.value().pnt));
    return out;
}

bool MapDirWriter::write(const QString& dirPath, const QMap<QString, int>& scales) const
{
    QDir dir(dirPath);
    if (!dir.mkpath(QStringLiteral(".")) || !dir.mkpath(QStringLiteral("Sign")))
        return false;
    QVector<mapcodec::LayerFileEntry> entries;
    for (const MapLayer& l : layers) {
        mapcodec::LayerFileEntry e;
        e.number = l.number;
        e.type = l.type;
        e.name = "layer " + QByteArray::number(l.number);
        mapcodec::LayerAttributes a;
        a.penColor = tableColour(l.pen, false);
        a.brushColor = tableColour(l.brush, true);
        a.transparent = l.transparent;
        a.width = l.width;
        a.visible = l.visible;
        a.maxSize = l.maxSize;
        a.extended = true;
        a.brushType = l.brushType;
        a.minScale = l.minScale;
        a.maxScale = l.maxScale;
        a.kind = l.kind;
        e.attributes = mapcodec::encodeLayerAttributes(a);
        e.signName = l.signName;
        entries << e;
        if (!l.signName.isEmpty() && !l.signOutline.isEmpty()) {
            QFile f(dir.filePath(QStringLiteral("Sign/") + QString::fromLatin1(l.signName)));
            if (!f.open(QIODevice::WriteOnly))
                return false;
            QByteArray b(14, '\0');
            b[13] = char(l.type);
            b.append(char(l.signOutline.size()));
            for (const QPoint& p : l.signOutline) {
                char v[8];
                qToBigEndian<qint32>(p.x(), v);
                qToBigEndian<qint32>(p.y(), v + 4);
                b.append(v, 8);
            }
            f.write(b);
        }
    }
    {
        QFile f(dir.filePath(QStringLiteral("Layers.vsp")));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(mapcodec::writeLayersFile(entries));
    }
    if (!scales.isEmpty()) {
        QSettings s(dir.filePath(QStringLiteral("MapSettings.ini")), QSettings::IniFormat);
        for (auto it = scales.cbegin(); it != scales.cend(); ++it)
            s.setValue(QStringLiteral("Scales/") + it.key(), it.value());
    }
    for (int L = 1; L <= 7; ++L) {
        if (!dir.mkpath(mapcodec::scaleDirName(L)))
            return false;
        QFile index(dir.filePath(mapcodec::pageIndexFileName(L)));
        QFile cat(dir.filePath(mapcodec::catFileName(L, 1)));
        QFile pnt(dir.filePath(mapcodec::pntFileName(L, 1)));
        if (!index.open(QIODevice::WriteOnly) || !cat.open(QIODevice::WriteOnly) || !pnt.open(QIODevice::WriteOnly))
            return false;
        // The index covers the whole grid; only the entries of pages are written (a sparse file).
        index.resize(mapcodec::pageIndexEntryCount() * mapcodec::kIndexEntrySize);
        const auto blocks = pages(L);
        for (auto it = blocks.cbegin(); it != blocks.cend(); ++it) {
            const qint64 id = it.key();
            const int level = get_page_level(id), column = get_page_column(id), row = get_page_row(id);
            mapcodec::PageFileHeader h;
            h.level = quint8(level);
            h.column = qint16(column);
            h.row = qint16(row);
            h.catLength = it.value().first.size();
            h.pntOffset = qint32(pnt.pos());
            h.pntLength = it.value().second.size();
            const qint32 offset = qint32(cat.pos());
            cat.write(mapcodec::encodePageHeader(h));
            cat.write(it.value().first);
            pnt.write(it.value().second);
            const qint64 entry = mapcodec::pageIndexEntry(level, row, column);
            if (entry < 0 || !index.seek(entry * mapcodec::kIndexEntrySize))
                return false;
            index.write(mapcodec::encodeIndexEntry(1, offset));
        }
    }
    return true;
}

} // namespace lumotest

#include <QFileInfo>
#include <QImage>
#include <cmath>

namespace lumotest {

QString webPageSource()
{
    return QStringLiteral(TESSIL_SOURCE_DIR "/plugins/Lumo/web/init.html");
}

QPoint tileOf(int lon, int lat, int z)
{
    const double n = std::pow(2.0, z);
    const double lonDeg = lon / 1e7, latRad = lat / 1e7 * 3.141592653589793 / 180;
    const int x = int((lonDeg + 180.0) / 360.0 * n);
    const int y = int((1.0 - std::log(std::tan(latRad) + 1.0 / std::cos(latRad)) / 3.141592653589793) / 2.0 * n);
    return QPoint(x, y);
}

bool writeWebFolder(const QString& appDir, int lon, int lat, int radius, QRgb (*tileColour)(int, int, int))
{
    QDir app(appDir);
    if (!app.mkpath(QStringLiteral("WebMaps")) || !app.mkpath(QStringLiteral("MapGoogle")))
        return false;
    QFile::remove(app.filePath(QStringLiteral("WebMaps/init.html")));
    if (!QFile::copy(webPageSource(), app.filePath(QStringLiteral("WebMaps/init.html"))))
        return false;
    const QString ol = QStringLiteral("/usr/share/javascript/openlayers/OpenLayers.js");
    QFile::remove(app.filePath(QStringLiteral("MapGoogle/OpenLayers.js")));
    if (!QFile::copy(ol, app.filePath(QStringLiteral("MapGoogle/OpenLayers.js"))))
        return false;
    for (int z = 3; z <= 17; ++z) {
        const QPoint c = tileOf(lon, lat, z);
        const int n = 1 << z;
        for (int dx = -radius; dx <= radius; ++dx)
            for (int dy = -radius; dy <= radius; ++dy) {
                const int x = ((c.x() + dx) % n + n) % n, y = c.y() + dy;
                if (y < 0 || y >= n)
                    continue;
                const QString dir = QStringLiteral("MapGoogle/tiles/%1/%2").arg(z).arg(x);
                app.mkpath(dir);
                QImage tile(256, 256, QImage::Format_RGB32);
                tile.fill(tileColour(z, x, y));
                if (!tile.save(app.filePath(dir + QStringLiteral("/%1.png").arg(y))))
                    return false;
            }
    }
    return true;
}

void addCity(MapDirWriter& w, int lon, int lat, int objects, quint32 seed, int fromLevel, int toLevel)
{
    bool hasCityLayers = false;
    for (const MapLayer& l : qAsConst(w.layers))
        hasCityLayers = hasCityLayers || l.number == 100;
    if (!hasCityLayers) {
        MapLayer block;
        block.number = 100;
        block.type = 2;
        block.pen = 0x606060;
        block.brush = 0xffd8d0c0u;
        w.addLayer(block);
        MapLayer park = block;
        park.number = 101;
        park.brush = 0xffa0d090u;
        w.addLayer(park);
        MapLayer road;
        road.number = 200;
        road.type = 4;
        road.pen = 0xf0f0f0;
        road.width = 1500;
        road.maxSize = 8;
        w.addLayer(road);
        MapLayer stop;
        stop.number = 300;
        stop.type = 7;
        stop.brush = 0xffe04040u;
        stop.signName = "stop.sgn";
        stop.signOutline = {{-600, -600}, {600, -600}, {600, 600}, {-600, 600}};
        w.addLayer(stop);
    }
    quint32 state = seed ? seed : 1;
    auto rnd = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % quint32(n));
    };
    // Blocks on a grid of streets, 400 m apart, within a square big enough for the count.
    const int side = int(std::ceil(std::sqrt(double(objects) / 3)));
    const int step = 40000; // about 400 m of latitude
    for (int i = 0; i < objects; ++i) {
        const int kind = i % 3;
        const int cell = i / 3;
        const int cx = lon + (cell % side - side / 2) * step * 2, cy = lat + (cell / side - side / 2) * step;
        MapObject o;
        o.id = qint64(i) + 1;
        if (kind == 0) {
            o.layer = rnd(5) == 0 ? 101 : 100;
            const int hw = 25000 + rnd(20000), hh = 12000 + rnd(10000);
            o.points = {{cx - hw, cy - hh}, {cx + hw, cy - hh}, {cx + hw, cy + hh}, {cx - hw, cy + hh}};
        } else if (kind == 1) {
            o.layer = 200;
            o.points = {{cx - step, cy + step / 2}, {cx + step, cy + step / 2}};
        } else {
            o.layer = 300;
            o.points = {{cx + step - 2000, cy}};
        }
        for (int L = fromLevel; L <= toLevel; ++L)
            w.addObject(L, o);
    }
}

void addRegion(MapDirWriter& w, int lon, int lat, quint32 seed)
{
    MapLayer forest;
    forest.number = 50;
    forest.type = 2;
    forest.pen = 0x5a8a4a;
    forest.brush = 0xff9cc98au;
    MapLayer water = forest;
    water.number = 51;
    water.pen = 0x3a6ea8;
    water.brush = 0xff6f9fd0u;
    MapLayer town = forest;
    town.number = 52;
    town.pen = 0x806040;
    town.brush = 0xffe0b890u;
    MapLayer highway;
    highway.number = 60;
    highway.type = 4;
    highway.pen = 0xd04020;
    highway.width = 40000; // 400 m: a hairline at the overview, wider nearer
    highway.maxSize = 5;
    for (const MapLayer& l : {forest, water, town, highway})
        w.addLayer(l);
    quint32 state = seed ? seed : 1;
    auto rnd = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % quint32(n));
    };
    const int degree = 10000000;
    const double stretch = 1.0 / qMax(0.2, std::cos(lat / 1e7 * 3.141592653589793 / 180));
    qint64 id = 10000000;
    // A blob of 16 points around (x, y): r across, in longitude units, kept round on the ground.
    auto blob = [&](int x, int y, int r) {
        QVector<QPoint> pts;
        for (int k = 0; k < 16; ++k) {
            const double a = k * 3.141592653589793 / 8;
            const double f = 0.7 + rnd(60) / 100.0;
            pts << QPoint(x + int(r * f * std::cos(a)), y + int(r * f * std::sin(a) / stretch));
        }
        return pts;
    };
    auto add = [&](quint16 layer, const QVector<QPoint>& pts) {
        MapObject o;
        o.layer = layer;
        o.id = id++;
        o.points = pts;
        for (int L = 1; L <= 7; ++L)
            w.addObject(L, o);
    };
    // Around the centre the city keeps its place: nothing of the region lies there.
    auto clear = [&](int x, int y, int r) {
        return qAbs(qint64(x) - lon) > r + degree / 3 || qAbs(qint64(y) - lat) > r / stretch + degree / 6;
    };
    for (int i = 0; i < 70; ++i) {
        const int x = lon + (rnd(40) - 20) * degree + rnd(degree), y = lat + (rnd(16) - 8) * degree + rnd(degree);
        const int r = degree / 2 + rnd(3 * degree / 2);
        if (clear(x, y, r))
            add(50, blob(x, y, r));
    }
    for (int i = 0; i < 30; ++i) {
        const int x = lon + (rnd(40) - 20) * degree + rnd(degree), y = lat + (rnd(16) - 8) * degree + rnd(degree);
        const int r = degree / 3 + rnd(degree);
        if (clear(x, y, r))
            add(51, blob(x, y, r));
    }
    QVector<QPoint> towns;
    for (int i = 0; i < 18; ++i) {
        const int x = lon + (rnd(36) - 18) * degree, y = lat + (rnd(14) - 7) * degree;
        const int r = degree / 3 + rnd(degree / 4);
        if (!clear(x, y, r))
            continue;
        towns << QPoint(x, y);
        add(52, blob(x, y, r));
    }
    // Highways from the city to every town, bending a little on the way.
    for (const QPoint& t : qAsConst(towns)) {
        QVector<QPoint> road;
        for (int k = 0; k <= 12; ++k) {
            const int jitter = (k == 0 || k == 12) ? 0 : (rnd(degree / 2) - degree / 4);
            road << QPoint(int(lon + (qint64(t.x()) - lon) * k / 12) + jitter,
                           int(lat + (qint64(t.y()) - lat) * k / 12) + jitter / 2);
        }
        add(60, road);
    }
}

} // namespace lumotest
