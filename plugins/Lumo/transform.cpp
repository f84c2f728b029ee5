/*
 * Turns geo coordinates into screen pixels for a Mercator and a globe view. Both transforms run
 * one loop: fetch a source point, project it, write it at out[count], then let the thinning step
 * either advance count or fold the point into the one before. The thinning step also counts kept
 * points beyond the edges of the clip rectangle, and the closing verdict compares those counts
 * with count. The caller's buffer is reused between calls, so entries from count onward are
 * leftovers.
 */
#include "plugins/Lumo/transform.h"

#include <cmath>

namespace NSMap {

namespace {

constexpr double kTransformPi = 3.141592653589793;

struct Counter
{
    // Kept points beyond each clip edge; a point off a corner counts in two of them.
    int left = 0, right = 0, above = 0, below = 0;
    // Sum of the deviations merged since the last kept point. Once it reaches 2.0 the next point
    // is kept, so a slow curve cannot be flattened by many tiny merges.
    double acc = 0.0;
};

// Thinning and counting of the point just written at out[count]; advances count when the point
// is kept.
void acceptPoint(QVector<QPoint>& out, int& count, bool last, const FunObjParam& p, Counter& c, int x, int y)
{
    if (p.simplify && count >= 2 && !last && c.acc < 2.0) {
        const QPoint P = out[count], A = out[count - 2], B = out[count - 1];
        const qint64 cross = qint64(P.x() - A.x()) * (B.y() - A.y()) - qint64(P.y() - A.y()) * (B.x() - A.x());
        const qint64 den = qint64(B.x() - A.x()) * (B.x() - A.x()) + qint64(P.y() - A.y()) * (P.y() - A.y());
        const double d = den != 0 ? double(cross) * double(cross) / double(den) : double(cross);
        if (d > -1.0 && d < 1.0) {
            // P takes B's slot and count stays, so the next point overwrites out[count]. With A
            // (0,0), B (10,0) and P (20,0) the cross product is 0, and the line becomes A to P.
            out[count - 1] = P;
            c.acc += d;
            return;
        }
    }
    ++count;
    c.acc = 0.0;
    c.left += x < p.clipLeft;
    c.right += x > p.clipRight;
    c.above += y < p.clipTop;
    c.below += y > p.clipBottom;
}

int clampPix(double v)
{
    // Limits far-off coordinates to -2000 to 4000 before the conversion to int: 4500.0 gives 4000,
    // -2500.0 gives -2000.
    if (v > 4000.0)
        return 4000;
    if (v < -2000.0)
        return -2000;
    return int(v);
}

// The source point i in geo units.
void sourcePoint(const PointSource& s, int i, double cosLat, double& X, double& Y, bool& outline)
{
    // An outline takes precedence over the pairs. Its values come back as raw offsets, and the
    // caller places them at the first pair.
    if (s.outline) {
        outline = true;
        X = double(s.outline[2 * i]);
        Y = double(s.outline[2 * i + 1]);
        Q_UNUSED(cosLat);
        return;
    }
    outline = false;
    X = double(s.pairs[2 * i]);
    Y = double(s.pairs[2 * i + 1]);
}

bool verdict(FunObjParam& p, int& count, const Counter& c)
{
    if (p.mode == 10) {
        count = 2;
        return c.above != 2 && c.right != 2 && c.below != 2;
    }
    // Rejects a shape whose kept points all lie beyond one and the same edge; points spread over
    // different edges pass. With count 0 the comparisons fail and the result is false.
    return c.left != count && c.above != count && c.right != count && c.below != count;
}

} // namespace

bool transformFlat(const PointSource& src, FunObjParam& p, QVector<QPoint>& out, int& count)
{
    count = 0;
    const int m = src.outline ? src.outlineCount : src.count;
    // The pairs are needed even with an outline, because pairs[0] and pairs[1] are its anchor.
    if (m <= 0 || !src.pairs)
        return false;
    // Grows but does not shrink. The extra entry means that one source point still leaves room for
    // the two points mode 10 reports.
    if (out.size() < m + 1)
        out.resize(m + 1);
    const double a = double(flatUnitsPerPixel(p));
    const double tc = std::tan(double(p.mapY) * kTransformPi / 1.8e9 * 0.5 + 0.7853981633974483);
    // Mercator northing of the map centre in geo units, where 1.8e9 units are half a turn. The
    // equator gives tan(pi/4) = 1 and so 0.
    const qint64 mc = qint64(std::log(tc) / kTransformPi * 1.8e9);
    Counter c;
    for (int i = 0; i < m; ++i) {
        double X, Y;
        bool isOutline;
        sourcePoint(src, i, p.cosLat, X, Y, isOutline);
        if (isOutline) {
            // Widens the longitude offset by the cosine of the latitude; the small substitute
            // avoids a division by zero.
            const double cl = p.cosLat != 0.0 ? p.cosLat : 0.0001;
            X = std::trunc(double(src.pairs[0]) - X / cl);
            Y = double(src.pairs[1]) - Y;
        }
        double t;
        // Mercator runs to infinity at the poles, so latitudes beyond 85 degrees use the tangent
        // for 85 degrees.
        if (Y > 850000000.0)
            t = std::tan(1.5271630954950384);
        else if (Y < -850000000.0)
            t = 0.04366094290851201;
        else
            t = std::tan(Y * kTransformPi / 1.8e9 * 0.5 + kTransformPi / 4);
        const qint64 mt = qint64(std::log(t) / kTransformPi * 1.8e9);
        // Screen y grows downward, hence the minus: at 100 units per pixel, a point 1000 units
        // north of the centre lands 10 pixels above screenY.
        const double yy = std::trunc(double(p.screenY) - double(mt - mc) / a);
        const double xx = std::trunc(double(p.screenX) + (X - double(p.mapX)) / a);
        out[count] = QPoint(clampPix(xx), clampPix(yy));
        // The edge counters get the position before the pixel clamp. It is bounded first because
        // converting a double outside the int range is undefined.
        const int ux = xx > 2e9 ? 2000000000 : xx < -2e9 ? -2000000000 : int(xx);
        const int uy = yy > 2e9 ? 2000000000 : yy < -2e9 ? -2000000000 : int(yy);
        acceptPoint(out, count, i == m - 1, p, c, ux, uy);
    }
    return verdict(p, count, c);
}

bool transformGlobe(const PointSource& src, FunObjParam& p, QVector<QPoint>& out, int& count)
{
    count = 0;
    const int m = src.outline ? src.outlineCount : src.count;
    if (m <= 0 || !src.pairs)
        return false;
    if (out.size() < m + 1)
        out.resize(m + 1);
    const double P = double(p.pixR > 0 ? p.pixR : 1);
    const qint64 k = 637814000LL / qint64(P);
    // Sign enlargement by units per pixel: pixR 200000 gives k = 3189 and so a factor of 8.
    const int s = k <= 400 ? 1 : k <= 800 ? 2 : k <= 1600 ? 4 : k <= 3200 ? 8 : k <= 5400 ? 16 : k <= 18000 ? 32 : k <= 36000 ? 64 : 128;
    // mapX is planar here: divided by P it is an angle in radians, and 572957795 units make one
    // radian.
    const double lon0 = double(p.mapX) * 572957795.0 / P;
    bool anyVisible = false;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    Counter c;
    for (int i = 0; i < m; ++i) {
        double X, Y, colat;
        bool isOutline;
        sourcePoint(src, i, p.cosLat, X, Y, isOutline);
        if (isOutline) {
            if (p.cosLat == 0.0)
                p.cosLat = 0.0001;
            colat = s * Y - double(src.pairs[1]) + 900000000.0;
            X = double(src.pairs[0]) - s * (X / p.cosLat);
        } else {
            colat = 900000000.0 - Y;
        }
        const double lambda = (X - lon0) * kTransformPi / 1.8e9;
        const double sl = std::sin(lambda), cl = std::cos(lambda);
        // The added half turn negates both sine and cosine, and with them u, v and w; the sign
        // test on depth relies on this.
        const double ang = (colat + 1.8e9) * kTransformPi / 1.8e9;
        const double sc = std::sin(ang), cc = std::cos(ang);
        const double u = cl * sc * P, v = sl * sc * P, w = cc * P;
        const double depth = p.cosLat * u - w * p.sinLat;
        double Xs = v, Ys = w * p.cosLat + u * p.sinLat;
        // A point behind the horizon is moved out to the rim at radius P, so a partly hidden shape
        // follows the edge of the globe.
        if (depth < 0) {
            const double len = std::sqrt(Xs * Xs + Ys * Ys);
            if (len > 0) {
                Xs *= P / len;
                Ys *= P / len;
            }
        } else {
            anyVisible = true;
        }
        const double xx = std::trunc(p.screenX + Xs), yy = std::trunc(p.screenY + Ys);
        const int ix = clampPix(xx), iy = clampPix(yy);
        if (count == 0) {
            minX = maxX = ix;
            minY = maxY = iy;
        } else {
            minX = qMin(minX, ix);
            maxX = qMax(maxX, ix);
            minY = qMin(minY, iy);
            maxY = qMax(maxY, iy);
        }
        // Leading hidden points are dropped until the first visible one. Later hidden points are
        // written at their place on the rim.
        if (!anyVisible)
            continue;
        if (p.simplify && count >= 1) {
            const QPoint prev = out[count - 1];
            if (qAbs(prev.x() - ix) <= 1 && qAbs(prev.y() - iy) <= 1)
                continue;
        }
        out[count] = QPoint(ix, iy);
        acceptPoint(out, count, i == m - 1, p, c, ix, iy);
    }
    bool v = verdict(p, count, c) && anyVisible;
    // Drops shapes under two pixels in both directions: an extent of 1 by 1 fails, 1 by 2 passes.
    if (v && maxX - minX < 2)
        v = (maxY - minY) > 1;
    return v;
}

} // namespace NSMap
