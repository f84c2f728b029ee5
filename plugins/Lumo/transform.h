#pragma once

// Point transforms of the map view: geo units to screen pixels for the globe (orthographic) and
// the flat (Mercator) views, with the thinning of nearly collinear points and the visibility
// verdict. The vector layers and the dynamic model drawing share them.

#include <QPoint>
#include <QVector>

#include "common/dinamicmapmodel.h"

namespace NSMap {

// The transform parameters.
struct FunObjParam
{
    qint32 mode = 0;   // 10: every transform reports two points; 16 in the dynamic model drawing
    qint32 pixR = 1;   // pixels per radian (R, times fScale in the flat view); never below 1
    qint32 mapX = 0;   // map position under the screen centre (geo units flat, planar globe)
    qint32 mapY = 0;
    qint32 screenX = 0;
    qint32 screenY = 0;
    qint32 clipLeft = 0;
    qint32 clipTop = 0;
    qint32 clipRight = 0;
    qint32 clipBottom = 0;
    qint32 extra = 0;
    double sinLat = 0.0;
    double cosLat = 1.0;
    bool extraFlag = false;
    bool simplify = true;
    qint32 areaB[4] = {0, 0, 0, 0};
};

// Where the points come from: count pairs of int32 geo units (x longitude, y latitude).
struct PointSource
{
    const qint32* pairs = nullptr; // x0, y0, x1, y1, ...
    int count = 0;
    // Sign layers: the points are the outline pairs placed at the first pair of `pairs`.
    const qint32* outline = nullptr;
    int outlineCount = 0;
};

// Transforms into out (grown to the point count + 1 as needed); count receives the number of
// points written; the result is the visibility verdict.
bool transformFlat(const PointSource& src, FunObjParam& param, QVector<QPoint>& out, int& count);
bool transformGlobe(const PointSource& src, FunObjParam& param, QVector<QPoint>& out, int& count);

// Geo units per pixel of the flat transform (637,814,000 div pixR, at least 1).
inline qint64 flatUnitsPerPixel(const FunObjParam& p)
{
    const qint64 a = 637814000LL / (p.pixR > 0 ? p.pixR : 1);
    return a > 0 ? a : 1;
}

} // namespace NSMap
