#pragma once

// Writes a small vector map directory for tests, benchmarks and screenshots, in the map store's
// own page format (through its codec): "Layers.vsp", sign files and, per scale level, the page
// index, records and points files.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QVector>
#include <QColor>

namespace lumotest {

struct MapLayer
{
    quint16 number = 0;
    quint8 type = 2;
    quint32 pen = 0x000000;       // 0xRRGGBB
    quint32 brush = 0xff808080u;  // 0xAARRGGBB
    bool visible = true;
    bool transparent = false;
    qint32 width = 0;
    int maxSize = 16;
    qint32 minScale = 0;
    qint32 maxScale = 40000000;
    int brushType = 1;
    int kind = 0;
    QByteArray signName;           // sign file under "Sign/"
    QVector<QPoint> signOutline;   // written to that file (x, y relative, y southward)
};

struct MapObject
{
    quint16 layer = 0;
    qint64 id = 0;
    QVector<QPoint> points;  // x longitude, y latitude, 1e-7 degree
    QVector<quint16> parts;  // point counts of the parts, empty for one part
    QByteArray text;         // Windows-1251
    bool ownColours = false;
    quint32 pen = 0;         // 0xRRGGBB
    quint32 brush = 0;       // 0xAARRGGBB
};

class MapDirWriter
{
public:
    void addLayer(const MapLayer& l) { layers << l; }
    // The object goes onto the page of its box at that scale level (1 to 7).
    void addObject(int scaleLevel, const MapObject& o) { objects[scaleLevel] << o; }
    bool write(const QString& dir, const QMap<QString, int>& scales = {}) const;
    // The page blocks of one scale level by page id, as the database holds them.
    QMap<qint64, QPair<QByteArray, QByteArray>> pages(int scaleLevel) const;

    QList<MapLayer> layers;
    QMap<int, QList<MapObject>> objects;
};

} // namespace lumotest

namespace lumotest {

// The web map of an application folder: "WebMaps/init.html" and, under "MapGoogle", the
// OpenLayers script and solid-colour tiles of 256 x 256 pixels (tileColour(z, x, y)) for zoom
// levels 3 to 17 within `radius` tiles of the tile holding (lon, lat).
QString webPageSource();
bool writeWebFolder(const QString& appDir, int lon, int lat, int radius, QRgb (*tileColour)(int z, int x, int y));
// The tile (x, y) of a position at zoom z.
QPoint tileOf(int lon, int lat, int z);

// A generated city: `objects` areas, lines and signs on `layers` layers around (lon, lat), all at
// the scale levels from `fromLevel` to `toLevel`; deterministic for a seed.
void addCity(MapDirWriter& w, int lon, int lat, int objects, quint32 seed = 1, int fromLevel = 1, int toLevel = 7);

// The country around such a city, for the overview scales: forests, lakes and towns over some
// 40 by 16 degrees, and highways from the centre to the towns; nothing within a third of a degree
// of the centre. Its layers come first, so the city draws over it.
void addRegion(MapDirWriter& w, int lon, int lat, quint32 seed = 1);

} // namespace lumotest
