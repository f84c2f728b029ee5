#pragma once

// The dynamic map model: the in-memory drawing list that client plug-ins fill and the map plug-in
// draws over the map of every window. Plain classes with raw owning pointers; no locks and no
// change signals (every writer and the drawing run on the GUI thread, and a writer asks the map to
// repaint after a change). Each level owns the next:
//   DinamicMapModel -> region key -> MapRegion -> MapLayer -> MapObject -> MapPrimitive.

#include <QBrush>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPen>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QVector>
#include <type_traits>

namespace NSMap {
// A pair of int32: geo units (1e-7 degree, x longitude, y latitude) in the model, planar pixels in
// the map view.
struct TPoint
{
    qint32 x = 0;
    qint32 y = 0;
};
} // namespace NSMap

// The hit record of a dynamic primitive, passed back in map events. The last four fields are
// filled only for hits on a trace (the two stored points of the hit segment); zero otherwise.
struct MapPrimitiveRib
{
    qint32 region = 0;
    qint32 layer = 0;
    qint32 object = 0;
    qint32 primitive = 0;
    qint32 x1 = 0;
    qint32 y1 = 0;
    qint32 x2 = 0;
    qint32 y2 = 0;
};

namespace MapQt {

// Region keys: each owning plug-in keeps its content in its own region; keys are drawn in
// ascending order, so the key is also the stacking order.
enum MapRegionIds {
    RegionOperative = 99,
    RegionSearch = 106,
    RegionPlayer = 107,
    RegionMonitoringTrace = 108,
    RegionReport = 112,
    RegionVehicles = 201,
    RegionRuler = 250,
};

enum MapPrimitiveType : quint8 {
    TypeTrace = 1,
    TypePolygon = 2,
    TypePolyline = 3,
    TypeLabel = 4,
    TypeCar = 5,
    TypeRichText = 6,
    TypeImage = 7,
};

// Base of every primitive. The destructor is virtual, so a primitive may be deleted through a
// MapPrimitive* as well as through its concrete class (deletePrimitive below does the latter).
// A plug-in that frees its own primitives, objects or region takes them out of the model first:
// the model frees whatever it still holds.
class MapPrimitive
{
public:
    qint32 x = 0; // anchor, geo units
    qint32 y = 0;
    quint8 type = 0;
    QPen* pen = nullptr;
    QBrush* brush = nullptr;
    bool visible = true;
    bool flag2 = false;  // kept for the writers; the drawing does not read it
    qint32 value1 = 0;   // free for the writers (state value of a marker, ...)
    qint32 value2 = 0;

    MapPrimitive() = default;
    MapPrimitive(const MapPrimitive&) = delete;
    MapPrimitive& operator=(const MapPrimitive&) = delete;
    virtual void Test() {}

    virtual ~MapPrimitive()
    {
        delete pen;
        pen = nullptr;
        delete brush;
        brush = nullptr;
    }
};

// A polyline of points in geo units (x longitude, y latitude); at most the first 10,000 points
// are drawn.
class MapTrace : public MapPrimitive
{
public:
    QPoint* points = nullptr; // array new, owned
    qint32 count = 0;         // points in use; the array may be longer
    qint8 style = 0;          // 0 plain, 1 arrows at segment ends, 2 dots, 3/4/5 arrows at starts/ends/both
    bool traceFlag = false;   // kept for the writers; the drawing does not read it

    MapTrace() { type = TypeTrace; }
    ~MapTrace() override
    {
        delete[] points;
        points = nullptr;
    }

    // Replaces the points with a copy of pts (count = pts.size()).
    void setPoints(const QVector<QPoint>& pts)
    {
        delete[] points;
        points = nullptr;
        count = pts.size();
        if (count > 0) {
            points = new QPoint[count];
            for (int i = 0; i < count; ++i)
                points[i] = pts[i];
        }
    }
    // TPoint arrays too (a template, so that a braced list picks the QPoint form).
    template <typename P, typename = typename std::enable_if<std::is_same<P, NSMap::TPoint>::value>::type>
    void setPoints(const QVector<P>& pts)
    {
        QVector<QPoint> q(pts.size());
        for (int i = 0; i < pts.size(); ++i)
            q[i] = QPoint(pts[i].x, pts[i].y);
        setPoints(q);
    }
};

class MapPolygon : public MapTrace
{
public:
    MapPolygon() { type = TypePolygon; }
    ~MapPolygon() override = default;
};

class MapPolyline : public MapTrace
{
public:
    MapPolyline() { type = TypePolyline; }
    ~MapPolyline() override = default;
};

class MapLabel : public MapPrimitive
{
public:
    qint32 x2 = 0;
    qint32 y2 = 0;
    qint32 size = 37; // text scale = size / 37 of the map's label font
    QString text;
    bool alongLine = false;

    MapLabel() { type = TypeLabel; }
    ~MapLabel() override = default;
};

// The vehicle marker.
class MapCar : public MapPrimitive
{
public:
    qint32 vectorLength = 0; // course arrow, metres
    qint32 course = 0;       // degrees clockwise from north
    qint32 radius = 0;       // metres, drawn with radiusPen
    QString text;
    QPixmap pixmap;
    QPen* ringPen = nullptr;
    QPen* radiusPen = nullptr;

    MapCar() { type = TypeCar; }
    ~MapCar() override
    {
        delete ringPen;
        ringPen = nullptr;
        delete radiusPen;
        radiusPen = nullptr;
    }
};

class MapRichText : public MapTrace
{
public:
    QString text;
    qint32 corner = -1;

    MapRichText() { type = TypeRichText; }
    ~MapRichText() override = default;
};

class MapImage : public MapTrace
{
public:
    QImage image;

    MapImage() { type = TypeImage; }
    ~MapImage() override = default;
};

// Deletes a primitive through its concrete class; an unknown type code is left alone (the model
// holds only types 1 to 7, so that would be a writer's fault and freeing it blind would be worse).
inline void deletePrimitive(MapPrimitive* p)
{
    if (!p)
        return;
    switch (p->type) {
    case TypeTrace: delete static_cast<MapTrace*>(p); break;
    case TypePolygon: delete static_cast<MapPolygon*>(p); break;
    case TypePolyline: delete static_cast<MapPolyline*>(p); break;
    case TypeLabel: delete static_cast<MapLabel*>(p); break;
    case TypeCar: delete static_cast<MapCar*>(p); break;
    case TypeRichText: delete static_cast<MapRichText*>(p); break;
    case TypeImage: delete static_cast<MapImage*>(p); break;
    default: break;
    }
}

class MapObject
{
public:
    QList<MapPrimitive*> primitives;
    bool visible = true;
    bool flag2 = false; // kept for the writers; the drawing does not read it

    MapObject() = default;
    MapObject(const MapObject&) = delete;
    MapObject& operator=(const MapObject&) = delete;
    ~MapObject()
    {
        while (!primitives.isEmpty())
            deletePrimitive(primitives.takeFirst());
    }
};

class MapLayer
{
public:
    QPen* pen = nullptr;
    QBrush* brush = nullptr;
    QList<MapObject*> objects;

    MapLayer() = default;
    MapLayer(const MapLayer&) = delete;
    MapLayer& operator=(const MapLayer&) = delete;
    ~MapLayer()
    {
        while (!objects.isEmpty())
            delete objects.takeFirst();
        delete pen;
        pen = nullptr;
        delete brush;
        brush = nullptr;
    }
};

class MapRegion
{
public:
    QList<MapLayer*> layers;

    MapRegion() = default;
    MapRegion(const MapRegion&) = delete;
    MapRegion& operator=(const MapRegion&) = delete;
    ~MapRegion()
    {
        while (!layers.isEmpty())
            delete layers.takeFirst();
    }
};

// The model is the region map itself: plug-ins look regions up, insert and remove them by key.
class DinamicMapModel : public QMap<int, MapRegion*>
{
public:
    DinamicMapModel() = default;
    DinamicMapModel(const DinamicMapModel&) = delete;
    DinamicMapModel& operator=(const DinamicMapModel&) = delete;
    ~DinamicMapModel()
    {
        for (MapRegion* r : qAsConst(*this))
            delete r;
        clear();
    }

    MapRegion* region(int key) const { return value(key, nullptr); }

    // Takes the region out of the model and frees it; nothing happens for a missing key.
    void removeRegion(int key) { delete take(key); }

    // The region under key, made with `layerCount` empty layers when missing; an existing region
    // (another plug-in of the same kind made it) is reused, with layers added up to the count.
    MapRegion* ensureRegion(int key, int layerCount)
    {
        MapRegion*& r = (*this)[key];
        if (!r)
            r = new MapRegion;
        while (r->layers.size() < layerCount)
            r->layers.append(new MapLayer);
        return r;
    }
};

} // namespace MapQt
