#include "geocalctools.h"
#include "operativerecords.h"

#include <QLineF>
#include <QVector>
#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;

double wrappedDx(double dx)
{
    const double full = 2.0 * double(GeoCalcTools::kHalfTurn);
    if (dx > double(GeoCalcTools::kHalfTurn))
        dx -= full;
    else if (dx < -double(GeoCalcTools::kHalfTurn))
        dx += full;
    return dx;
}

QPointF planarOf(const QPoint& p, const QPointF& origin)
{
    return GeoCalcTools::FromGeoToPlanar(QPointF(p), origin);
}

// Right-hand normal of (dx, dy) scaled to h.
QPointF offsetOf(const QPointF& d, double h)
{
    const double len = std::sqrt(d.x() * d.x() + d.y() * d.y());
    if (len <= 0)
        return QPointF(0, 0);
    return QPointF(d.y() / len * h, -d.x() / len * h);
}

double lengthOf(const QPointF& p)
{
    return std::sqrt(p.x() * p.x() + p.y() * p.y());
}

// One side of the corridor join at P1 between (0,0)->P1 and P1->P2 (planar, origin at the first
// node). Appends the join, or the two offset ends when the join lies too far out (bevel).
void appendJoin(QList<QPoint>* out, const QPointF& P1, const QPointF& P2, const QPointF& o1, const QPointF& o2,
                double h, const QPointF& origin)
{
    const QLineF a(o1, P1 + o1);
    const QLineF b(P1 + o2, P2 + o2);
    QPointF x;
    if (a.intersects(b, &x) == QLineF::NoIntersection)
        return; // parallel: straight on, no join
    if (lengthOf(x - P1) > 2.0 * h) {
        GeoCalcTools::appendRib(out, P1 + o1, origin, false, 0);
        GeoCalcTools::appendRib(out, P1 + o2, origin, false, 0);
        return;
    }
    GeoCalcTools::appendRib(out, x, origin, false, 0);
}

} // namespace

QPointF GeoCalcTools::FromGeoToPlanar(QPointF geo, const QPointF& origin)
{
    const double x = std::cos(geo.y() * kRadPerUnit) * (wrappedDx(geo.x() - origin.x()) * kMetresPerUnit);
    const double y = (geo.y() - origin.y()) * kMetresPerUnit;
    return QPointF(x, y);
}

QPointF GeoCalcTools::FromPlanarToGeoM(const QPointF& planar, const QPointF& origin)
{
    const double phi = (origin.y() * kEarthRadius * kRadPerUnit + planar.y()) / kEarthRadius;
    const double y = phi / kRadPerUnit;
    const double x = planar.x() / (std::cos(phi) * kEarthRadius) / kRadPerUnit + origin.x();
    return QPointF(x, y);
}

double GeoCalcTools::Distance(const QPoint& a, const QPoint& b)
{
    const double ta = (900000000.0 - a.y()) * kRadPerUnit;
    const double tb = (900000000.0 - b.y()) * kRadPerUnit;
    const double dl = double(qint64(b.x()) - qint64(a.x())) * kRadPerUnit;
    double c = std::cos(ta) * std::cos(tb) + std::sin(ta) * std::sin(tb) * std::cos(dl);
    if (c > 1)
        c = 1;
    if (c < -1)
        c = -1;
    return std::acos(c) * kEarthRadius;
}

int GeoCalcTools::CalculateScale(const QPoint& a, const QPoint& b)
{
    const int s = int(Distance(a, b) * 0.25);
    return s == 0 ? 1 : s;
}

double GeoCalcTools::slope(QPoint p, const QPoint& origin)
{
    const double c = std::cos(origin.y() * kRadPerUnit);
    const double dy = double(qint64(p.y()) - qint64(origin.y()));
    const double dx = double(qint64(p.x()) - qint64(origin.x()));
    double angle = std::atan2(dy, c * dx);
    if (angle < 0)
        angle += 2 * kPi;
    return angle;
}

int GeoCalcTools::appendRib(QList<QPoint>* ring, const QPointF& planar, const QPointF& origin, bool skipFirst,
                            int spare)
{
    const int first = skipFirst ? 1 : 0;
    const int last = ring->size() - 1;
    if (ring->size() - first >= 3) {
        const QLineF added(planar, planarOf(ring->at(last), origin));
        for (int i = last - 1; i >= first + 1; --i) {
            const QLineF edge(planarOf(ring->at(i - 1), origin), planarOf(ring->at(i), origin));
            QPointF cross;
            if (added.intersects(edge, &cross) == QLineF::BoundedIntersection) {
                ring->erase(ring->begin() + i, ring->end());
                return appendRib(ring, cross, origin, skipFirst, spare);
            }
        }
    }
    ring->append(FromPlanarToGeoM(planar, origin).toPoint());
    return 1;
}

QList<QPoint> GeoCalcTools::withoutRepeats(const QList<QPoint>& line)
{
    QList<QPoint> out;
    out.reserve(line.size());
    for (const QPoint& p : line)
        if (out.isEmpty() || out.last() != p)
            out.append(p);
    return out;
}

int GeoCalcTools::LineAsPolygon(QList<QPoint>* out, const QList<QPoint>& lineIn, double width)
{
    if (!out)
        return 0;
    const QList<QPoint> line = withoutRepeats(lineIn);
    const int n = line.size();
    if (n < 2)
        return 0;
    const double h = width * 0.5;
    if (n == 2) {
        const QPointF origin(line[0]);
        const QPointF E = planarOf(line[1], origin);
        const QPointF o = offsetOf(E, h);
        appendRib(out, o, origin, false, 0);
        appendRib(out, E + o, origin, false, 0);
        appendRib(out, E - o, origin, false, 0);
        appendRib(out, -o, origin, false, 0);
    } else {
        QPointF rightStart;
        QPointF end;
        for (int i = 0; i <= n - 3; ++i) {
            const QPointF origin(line[i]);
            const QPointF P1 = planarOf(line[i + 1], origin);
            const QPointF P2 = planarOf(line[i + 2], origin);
            const QPointF o1 = offsetOf(P1, h);
            const QPointF o2 = offsetOf(P2 - P1, h);
            if (i == 0) {
                rightStart = o1;
                appendRib(out, o1, origin, false, 0);
            }
            appendJoin(out, P1, P2, o1, o2, h, origin);
            end = P2 + o2;
        }
        appendRib(out, end, QPointF(line[n - 3]), false, 0);
        for (int j = n - 2; j >= 1; --j) {
            const QPointF origin(line[j + 1]);
            const QPointF P1 = planarOf(line[j], origin);
            const QPointF P2 = planarOf(line[j - 1], origin);
            const QPointF o1 = offsetOf(P1, h);
            const QPointF o2 = offsetOf(P2 - P1, h);
            if (j == n - 2)
                appendRib(out, o1, origin, false, 0);
            appendJoin(out, P1, P2, o1, o2, h, origin);
            end = P2 + o2;
        }
        appendRib(out, end, QPointF(line[2]), false, 0);
        appendRib(out, rightStart, QPointF(line[0]), false, 0);
    }
    if (!out->isEmpty() && out->last() != out->first())
        out->append(out->first());
    return 1;
}

bool GeoCalcTools::isPointNearLine(int x, int y, const QList<QPoint>& lineIn, double width)
{
    const QList<QPoint> line = withoutRepeats(lineIn);
    if (line.size() < 2)
        return false;
    const double h = width * 0.5;
    const QPoint p(x, y);
    for (int i = 0; i + 1 < line.size(); ++i) {
        const QPointF origin(line[i]);
        const QPointF E = planarOf(line[i + 1], origin);
        const QPointF P = planarOf(p, origin);
        const double len2 = E.x() * E.x() + E.y() * E.y();
        const double t = (P.x() * E.x() + P.y() * E.y()) / len2;
        if (t < 0 || t > 1)
            continue;
        const double side = std::fabs(P.x() * E.y() - P.y() * E.x()) / std::sqrt(len2);
        if (side < h)
            return true;
    }
    // Round joins: inner nodes only, the ends stay square as the drawn corridor is.
    for (int i = 1; i + 1 < line.size(); ++i)
        if (lengthOf(planarOf(p, QPointF(line[i]))) < h)
            return true;
    return false;
}

bool GraphObData::isPointInPolygon(int x, int y, const QList<QPoint>* polygon)
{
    if (!polygon)
        return false;
    const int n = polygon->size();
    if (n < 1)
        return false;
    QVector<double> xs(n + 1), ys(n + 1);
    for (int i = 0; i < n; ++i) {
        xs[i] = polygon->at(i).x();
        ys[i] = polygon->at(i).y();
    }
    xs[n] = xs[0];
    ys[n] = ys[0];
    bool inside = false;
    const double px = x, py = y;
    for (int j = 0; j < n; ++j) {
        const double xj = xs[j], yj = ys[j], xk = xs[j + 1], yk = ys[j + 1];
        if ((py > yj) != (py > yk)) {
            if ((py - yj) * (xk - xj) / (yk - yj) > px - xj)
                inside = !inside;
        }
    }
    return inside;
}

bool GraphObData::isPointIn(int x, int y) const
{
    switch (type) {
    case Polygone:
        return isPointInPolygon(x, y, &points);
    case Circle: {
        if (points.isEmpty())
            return false;
        const auto it = props.constFind(QStringLiteral("Diameter"));
        const double d = it == props.constEnd() ? double(GeoCalcTools::kDefaultWidth) : it->toDouble();
        return GeoCalcTools::Distance(points.first(), QPoint(x, y)) < d * 0.5;
    }
    case Line: {
        const auto it = props.constFind(QStringLiteral("Width"));
        const int w = it == props.constEnd() ? GeoCalcTools::kDefaultWidth : it->toInt();
        return GeoCalcTools::isPointNearLine(x, y, points, w);
    }
    default:
        return false;
    }
}
