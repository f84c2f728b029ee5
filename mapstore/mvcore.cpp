/*
 * Provides the log, random 64-bit ids and the integer and planar geometry that the map store
 * builds on. Geographic coordinates are integers with 1800000000 units to 180 degrees, so one
 * degree is 10000000 units; planar offsets are centimetres around a chosen origin. Conversions go
 * through radians, and LineAsPolygon chains them: to the plane, widen there, and back. Log entries
 * pass through appendLog, where one mutex guards the path and the file writes.
 */
#include "mapstore/mvcore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QUuid>
#include <QtEndian>

#include <cmath>

std::atomic<int> iGC{0};
std::atomic<int> iGO{0};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kUnitsPerRad = 1800000000.0 / kPi;

QMutex& logMutex()
{
    static QMutex m;
    return m;
}

QString& logPathOverride()
{
    static QString p;
    return p;
}

// Opens and closes the file for each entry, so an entry is handed over before the next begins.
// When the file cannot be opened the entry is dropped without notice.
void appendLog(const QString& entry)
{
    // Must come before the lock: mapvault_log_path takes the same non-recursive mutex and would
    // deadlock inside it.
    const QString path = mapvault_log_path();
    QMutexLocker lock(&logMutex());
    static QString shown;
    // The path is printed at the first entry and again whenever it changes; shown is shared state
    // under the lock.
    if (shown != path) {
        shown = path;
        qDebug() << path;
    }
    QFile f(path);
    if (!f.open(QIODevice::Append | QIODevice::WriteOnly))
        return;
    f.write(entry.toUtf8());
}

double rad(int units)
{
    return units / kUnitsPerRad;
}

} // namespace

// Returns a copy made under the lock. An empty override means the default, a file beside the
// application, or in the working directory while no application object exists.
QString mapvault_log_path()
{
    QMutexLocker lock(&logMutex());
    if (!logPathOverride().isEmpty())
        return logPathOverride();
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QStringLiteral(".");
    return dir + QStringLiteral("/mapvault_log.txt");
}

void set_mapvault_log_path(const QString& path)
{
    QMutexLocker lock(&logMutex());
    logPathOverride() = path;
}

void make_log_record(QString text)
{
    appendLog(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.z")) + QLatin1Char(' ')
              + text + QStringLiteral("\n\n"));
}

// Writes one entry with the messages numbered from 1, built whole before appendLog so that entries
// of other threads cannot fall between its lines.
void make_log_records(QString function, QStringList messages)
{
    QString e = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.z")) + QLatin1Char(' ')
        + function + QStringLiteral(" has failed with the folowing messages\n");
    for (int i = 0; i < messages.size(); ++i)
        e += QString::number(i + 1) + QStringLiteral(". ") + messages[i] + QLatin1Char('\n');
    appendLog(e + QLatin1Char('\n'));
}

// Takes the last 8 bytes of a random UUID. The first of them carries the fixed variant bits and
// lands in the lowest byte, which is thus 128 to 191: the id is never 0, but it may be negative.
qint64 GenerateNO()
{
    const QByteArray b = QUuid::createUuid().toRfc4122();
    return qFromLittleEndian<qint64>(b.constData() + 8);
}

// ---- geometry ----

MGeoPolygon::~MGeoPolygon()
{
    clear_points(&points);
}

// An empty list returns true with min and max untouched, so callers should preset them or check
// for points.
bool get_extreems(QList<MGeoPoint*>* points, MGeoPoint* min, MGeoPoint* max)
{
    if (!points || !min || !max)
        return false;
    for (int i = 0; i < points->size(); ++i) {
        const MGeoPoint* p = points->at(i);
        if (i == 0) {
            *min = *p;
            *max = *p;
            continue;
        }
        min->x = qMin(min->x, p->x);
        min->y = qMin(min->y, p->y);
        max->x = qMax(max->x, p->x);
        max->y = qMax(max->y, p->y);
    }
    return true;
}

// Frees the points but keeps the list object, now empty and ready for reuse.
void clear_points(QList<MGeoPoint*>* points)
{
    if (!points)
        return;
    qDeleteAll(*points);
    points->clear();
}

// Angle from the first vector (point 1 to 2) counter-clockwise to the second (point 3 to 4), at
// least 0 and below 2 pi. From (1, 0) to (0, -1) the cross product is -1 and the dot product 0,
// giving 3 pi / 2. A vector without length gives 0.
double get_angle_on_plane(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    const double ax = x2 - x1, ay = y2 - y1, bx = x4 - x3, by = y4 - y3;
    if ((ax == 0 && ay == 0) || (bx == 0 && by == 0))
        return 0;
    const double cross = ax * by - ay * bx;
    const double dot = ax * bx + ay * by;
    if (cross == 0)
        return dot > 0 ? 0 : kPi;
    if (dot == 0)
        return cross > 0 ? kPi / 2 : 3 * kPi / 2;
    double a = std::atan2(cross, dot);
    if (a < 0)
        a += 2 * kPi;
    // A tiny negative angle plus 2 pi can round to exactly 2 pi; it is folded to 0 to keep the
    // upper bound exclusive.
    if (a >= 2 * kPi)
        a = 0;
    return a;
}

namespace {

using i128 = __int128;

// Side of c seen from a towards b: 1 left, -1 right, 0 on the line. The 128-bit products keep the
// sign exact: coordinate differences reach 3600000000 by 1800000000, about 6.5e18 per product, and
// two of those together exceed 64 bits.
int orient(qint64 ax, qint64 ay, qint64 bx, qint64 by, qint64 cx, qint64 cy)
{
    const i128 v = i128(bx - ax) * (cy - ay) - i128(by - ay) * (cx - ax);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// Checks only the bounding box, so it is meaningful just for a point already known to be on the
// line.
bool onSegment(qint64 ax, qint64 ay, qint64 bx, qint64 by, qint64 px, qint64 py)
{
    return qMin(ax, bx) <= px && px <= qMax(ax, bx) && qMin(ay, by) <= py && py <= qMax(ay, by);
}

} // namespace

// Touching counts as meeting. Segments cross when each has its ends on different sides of the
// other; the second test covers collinear overlap and ends that lie on the other segment.
bool segments_meet(qint64 ax, qint64 ay, qint64 bx, qint64 by, qint64 cx, qint64 cy, qint64 dx, qint64 dy)
{
    const int o1 = orient(ax, ay, bx, by, cx, cy);
    const int o2 = orient(ax, ay, bx, by, dx, dy);
    const int o3 = orient(cx, cy, dx, dy, ax, ay);
    const int o4 = orient(cx, cy, dx, dy, bx, by);
    if (o1 != o2 && o3 != o4)
        return true;
    return (o1 == 0 && onSegment(ax, ay, bx, by, cx, cy)) || (o2 == 0 && onSegment(ax, ay, bx, by, dx, dy))
        || (o3 == 0 && onSegment(cx, cy, dx, dy, ax, ay)) || (o4 == 0 && onSegment(cx, cy, dx, dy, bx, by));
}

// The caller owns the result; null means nothing shared. A single common point comes back as a
// sector with equal ends.
M2DSector* get_sections_intersection(M2DSector a, M2DSector b)
{
    const long double ax = a.x2 - a.x1, ay = a.y2 - a.y1, bx = b.x2 - b.x1, by = b.y2 - b.y1;
    const long double den = ax * by - ay * bx;
    const long double wx = b.x1 - a.x1, wy = b.y1 - a.y1;
    if (den != 0) {
        // t and u are the crossing's positions along a and b, and both must be within 0 to 1. For
        // (0,0)-(10,0) and (5,-5)-(5,5) den is 100 and both are 0.5, giving the point (5, 0).
        const long double t = (wx * by - wy * bx) / den;
        const long double u = (wx * ay - wy * ax) / den;
        if (t < 0 || t > 1 || u < 0 || u > 1)
            return nullptr;
        auto* s = new M2DSector;
        s->x1 = s->x2 = double(a.x1 + t * ax);
        s->y1 = s->y2 = double(a.y1 + t * ay);
        return s;
    }
    // Parallel: only collinear segments share a part.
    if (wx * ay - wy * ax != 0)
        return nullptr;
    const long double len2 = ax * ax + ay * ay;
    if (len2 == 0) {
        // a is a point
        const long double blen2 = bx * bx + by * by;
        if (blen2 == 0) {
            if (a.x1 == b.x1 && a.y1 == b.y1)
                return new M2DSector{a.x1, a.y1, a.x1, a.y1};
            return nullptr;
        }
        const long double t = ((a.x1 - b.x1) * bx + (a.y1 - b.y1) * by) / blen2;
        if (t < 0 || t > 1)
            return nullptr;
        return new M2DSector{a.x1, a.y1, a.x1, a.y1};
    }
    // The ends of b as fractions of a, swapped when b runs the other way, then clipped to a. With
    // a from 0 to 10 and b from 15 to 5 on one axis, 1.5 and 0.5 become the range 0.5 to 1, which
    // is the part from 5 to 10.
    long double t0 = (wx * ax + wy * ay) / len2;
    long double t1 = ((b.x2 - a.x1) * ax + (b.y2 - a.y1) * ay) / len2;
    if (t0 > t1)
        std::swap(t0, t1);
    const long double lo = qMax<long double>(0, t0), hi = qMin<long double>(1, t1);
    if (lo > hi)
        return nullptr;
    return new M2DSector{double(a.x1 + lo * ax), double(a.y1 + lo * ay), double(a.x1 + hi * ax),
                         double(a.y1 + hi * ay)};
}

// The borders belong to the rectangle; the first corner must hold the smaller coordinates.
bool point_belongs_to_rectangle(int x, int y, int x1, int y1, int x2, int y2)
{
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

// Great-circle distance by the spherical law of cosines, using angles from the pole instead of
// latitudes.
double Distance(int x1, int y1, int x2, int y2)
{
    const double c1 = kPi / 2 - rad(y1);
    const double c2 = kPi / 2 - rad(y2);
    double c = std::cos(c1) * std::cos(c2) + std::sin(c1) * std::sin(c2) * std::cos(rad(x2) - rad(x1));
    // Rounding can push the cosine just past 1 for nearly equal points, and acos would then give
    // NaN.
    c = qBound(-1.0, c, 1.0);
    return dEarthRadius * std::acos(c);
}

// A quarter of the distance, cut to a whole number and at least 1: 10 gives 2, while 3 gives 0 and
// so 1.
int CalculateScale(int x1, int y1, int x2, int y2)
{
    const int s = int(std::trunc(Distance(x1, y1, x2, y2) / 4));
    return s == 0 ? 1 : s;
}

// Uses the diagonal of the points' bounding box, so their order does not matter. No points give
// -1, which the other overload cannot return.
int CalculateScale(QList<QPoint> points)
{
    if (points.isEmpty())
        return -1;
    int minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
    for (const QPoint& p : points) {
        minX = qMin(minX, p.x());
        maxX = qMax(maxX, p.x());
        minY = qMin(minY, p.y());
        maxY = qMax(maxY, p.y());
    }
    return CalculateScale(minX, minY, maxX, maxY);
}

// n counts x, y pairs, so the array holds 2 * n numbers. The result is the count, not a success
// flag: with null points the outputs stay unwritten although a positive n is still returned.
int GetExtreems(int* points, int n, int* minX, int* minY, int* maxX, int* maxY)
{
    if (!points || n <= 0)
        return qMax(0, n);
    int ax = points[0], ay = points[1], bx = ax, by = ay;
    for (int i = 1; i < n; ++i) {
        ax = qMin(ax, points[2 * i]);
        bx = qMax(bx, points[2 * i]);
        ay = qMin(ay, points[2 * i + 1]);
        by = qMax(by, points[2 * i + 1]);
    }
    *minX = ax;
    *minY = ay;
    *maxX = bx;
    *maxY = by;
    return n;
}

void FromPlanarToGeo(int east, int north, int* x, int* y, int originX, int originY)
{
    const double dLat = north / 100.0 / dEarthRadius;
    const double cosLat = std::cos(rad(originY));
    // At a pole the cosine is practically zero and the longitude shift undefined, so the origin's
    // longitude is kept instead of dividing.
    const double dLon = cosLat > 1e-12 ? east / 100.0 / (dEarthRadius * cosLat) : 0;
    // Summed in 64 bits because origin plus shift can exceed an int. The result is then clamped to
    // the valid range, so a shift past 180 degrees stops there and does not wrap around.
    const qint64 gx = qint64(originX) + qint64(std::trunc(dLon * kUnitsPerRad));
    const qint64 gy = qint64(originY) + qint64(std::trunc(dLat * kUnitsPerRad));
    *x = int(qBound<qint64>(-1800000000, gx, 1800000000));
    *y = int(qBound<qint64>(-900000000, gy, 900000000));
}

// East is scaled by the cosine of the point's own latitude, and both offsets are truncated to
// whole centimetres.
void FromGeoToPlanar(int x, int y, int* east, int* north, int originX, int originY)
{
    const double cosLat = std::cos(rad(y));
    *east = int(std::trunc((rad(x) - rad(originX)) * dEarthRadius * cosLat * 100));
    *north = int(std::trunc((rad(y) - rad(originY)) * dEarthRadius * 100));
}

// Builds a closed ring around the line at halfWidth metres to each side. An empty line succeeds
// with an empty outline; only a null outline returns false.
bool LineAsPolygon(QList<QPoint> line, QList<QPoint>* outline, double halfWidth)
{
    if (!outline)
        return false;
    outline->clear();
    if (line.isEmpty())
        return true;
    const QPoint o = line[0];
    // Planar metres around the first point.
    QVector<double> px, py;
    for (const QPoint& p : line) {
        int e, n;
        FromGeoToPlanar(p.x(), p.y(), &e, &n, o.x(), o.y());
        // Points that fall on the same centimetre as their predecessor are skipped: a segment
        // without length would make the division by len below fail.
        if (!px.isEmpty() && px.last() == e / 100.0 && py.last() == n / 100.0)
            continue;
        px << e / 100.0;
        py << n / 100.0;
    }
    auto toGeo = [&](double e, double n) {
        int x, y;
        FromPlanarToGeo(int(std::trunc(e * 100)), int(std::trunc(n * 100)), &x, &y, o.x(), o.y());
        return QPoint(x, y);
    };
    const int n = px.size();
    if (n == 1) {
        // A point: the square around it.
        *outline << toGeo(-halfWidth, -halfWidth) << toGeo(halfWidth, -halfWidth) << toGeo(halfWidth, halfWidth)
                 << toGeo(-halfWidth, halfWidth) << toGeo(-halfWidth, -halfWidth);
        return true;
    }
    // One side: every segment shifted by side * halfWidth along its left normal, neighbours joined at
    // the crossing of their shifted lines (or the shared shifted end when they are parallel).
    auto side = [&](double s) {
        QVector<QPair<double, double>> pts;
        QVector<double> nx(n - 1), ny(n - 1);
        for (int i = 0; i + 1 < n; ++i) {
            const double dx = px[i + 1] - px[i], dy = py[i + 1] - py[i];
            const double len = std::hypot(dx, dy);
            // The left normal scaled to the half width. A segment running 10 east with halfWidth 2
            // and s = 1 gets (0, 2), which is north of it.
            nx[i] = -dy / len * halfWidth * s;
            ny[i] = dx / len * halfWidth * s;
        }
        pts.append({px[0] + nx[0], py[0] + ny[0]});
        for (int i = 1; i + 1 < n; ++i) {
            const double ax = px[i - 1] + nx[i - 1], ay = py[i - 1] + ny[i - 1];
            const double adx = px[i] - px[i - 1], ady = py[i] - py[i - 1];
            const double bx = px[i] + nx[i], by = py[i] + ny[i];
            const double bdx = px[i + 1] - px[i], bdy = py[i + 1] - py[i];
            const double den = adx * bdy - ady * bdx;
            if (std::fabs(den) < 1e-9) {
                pts.append({px[i] + nx[i], py[i] + ny[i]});
                continue;
            }
            // Position of the crossing along the previous shifted line. For (0,0), (10,0), (10,10)
            // and half width 2, the left side has t = 0.8 and the corner (8, 2); the right side
            // has t = 1.2 and (12, -2), so t may exceed 1 on the outer side of a bend.
            const double t = ((bx - ax) * bdy - (by - ay) * bdx) / den;
            pts.append({ax + t * adx, ay + t * ady});
        }
        pts.append({px[n - 1] + nx[n - 2], py[n - 1] + ny[n - 2]});
        return pts;
    };
    // The left side is taken forwards and the right side backwards, so that the outline runs
    // around the line without crossing over between the sides. With the first point repeated to
    // close it, n distinct points give 2n + 1: three become seven.
    const auto left = side(1);
    const auto right = side(-1);
    for (const auto& p : left)
        outline->append(toGeo(p.first, p.second));
    for (int i = right.size() - 1; i >= 0; --i)
        outline->append(toGeo(right[i].first, right[i].second));
    outline->append(outline->first());
    return true;
}

// Level 1 to 7 by the first limit above the denominator. Limits are exclusive: 49999 gives 1,
// 50000 gives 2, and 20000000 or more gives 7.
int WhatScale(int denominator)
{
    static const int limits[] = {50000, 200000, 500000, 1000000, 5000000, 20000000};
    for (int i = 0; i < 6; ++i)
        if (denominator < limits[i])
            return i + 1;
    return 7;
}
