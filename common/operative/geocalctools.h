#pragma once

// Geometry of the operative graphic objects: a local plane in metres about an origin, great-circle
// distance, the corridor ring of a line and the map scale that shows a box. Map coordinates are
// integers in 1e-7 degree (x longitude, y latitude). No state.

#include <QList>
#include <QPoint>
#include <QPointF>

class GeoCalcTools
{
public:
    static constexpr double kRadPerUnit = 1.7453292519943295e-9; // pi / 180 / 1e7
    static constexpr double kEarthRadius = 6378140.0;
    static constexpr double kMetresPerUnit = kEarthRadius * kRadPerUnit;
    static constexpr int kDefaultWidth = 50;       // metres, line corridor and circle diameter
    static constexpr qint64 kHalfTurn = 1800000000; // 180 degrees in coordinate units

    // Planar metres of geo relative to origin (east, north); the cosine is that of geo's latitude.
    // Longitude differences wrap across +-180 degrees.
    static QPointF FromGeoToPlanar(QPointF geo, const QPointF& origin);
    // Inverse of the above (coordinate units, not rounded).
    static QPointF FromPlanarToGeoM(const QPointF& planar, const QPointF& origin);
    static double Distance(const QPoint& a, const QPoint& b);
    static int CalculateScale(const QPoint& a, const QPoint& b);
    // Direction of p seen from origin, radians in [0, 2 pi), from east towards north.
    static double slope(QPoint p, const QPoint& origin);
    // Appends one node (rounded) to a ring under construction, cutting off a loop the new edge
    // would close. Always 1.
    static int appendRib(QList<QPoint>* ring, const QPointF& planar, const QPointF& origin, bool skipFirst,
                         int spare);
    // The closed ring covering line with the given width (metres); 1 when built, 0 when out is
    // null or the line has fewer than two distinct points. Joins farther than twice the half-width
    // from their node are bevelled.
    static int LineAsPolygon(QList<QPoint>* out, const QList<QPoint>& line, double width);

    // Whether (x, y) lies within half the width of the line: in the corridor of one segment, or
    // within half the width of an inner node. Repeated points are ignored.
    static bool isPointNearLine(int x, int y, const QList<QPoint>& line, double width);

    // The line with consecutive repeated points dropped.
    static QList<QPoint> withoutRepeats(const QList<QPoint>& line);
};
