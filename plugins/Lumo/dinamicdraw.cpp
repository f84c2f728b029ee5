// Drawing and hit testing of the dynamic map model over the map.
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <memory>

#include "plugins/Lumo/mapview.h"

namespace NSMap {

namespace {

// Angles in this file are ten-millionths of a degree, so 1.8e9 units are half a turn, and value *
// kDrawPi / 1.8e9 gives radians.
constexpr double kDrawPi = 3.141592653589793;
// Divided by the map's scale this gives the globe's radius in pixels. It is 64-bit so that the
// arithmetic on it stays 64-bit too.
constexpr qint64 kDrawEarth = 637814000LL;
// Cosine and sine of 15 degrees, the angle by which each barb of an arrow head leaves its line.
constexpr double kCos15 = 0.9659258262890683;
constexpr double kSin15 = 0.25881904510252074;
// The colour the probe pixel is filled with before a hit test. A stroke of exactly this colour
// would go unnoticed, so it is one that is hardly ever drawn; plain black, (0, 0, 0), already
// differs from it.
const QRgb kHit = qRgb(0, 0, 1);

// Turns a vector by +15 degrees, clockwise on the screen because y grows downwards: (1, 0) becomes
// about (0.97, 0.26). The length stays the same.
QPointF turnPlus(QPointF u)
{
    return QPointF(u.x() * kCos15 - u.y() * kSin15, u.y() * kCos15 + u.x() * kSin15);
}
// The mirror of turnPlus: (1, 0) becomes about (0.97, -0.26). An arrow head is one line to each of
// the two.
QPointF turnMinus(QPointF u)
{
    return QPointF(u.x() * kCos15 + u.y() * kSin15, u.y() * kCos15 - u.x() * kSin15);
}
// Cuts towards zero instead of rounding as QPointF::toPoint does: 2.7 gives 2 and -2.7 gives -2.
QPoint truncP(QPointF p)
{
    return QPoint(int(p.x()), int(p.y()));
}

// One label renders every rich text; it lives until the application ends.
QLabel* richLabel()
{
    // Made on first use and not at load time, because a QLabel needs a running QApplication. Its
    // text, size and style stay from one use to the next, so the caller sets them all each time.
    static std::unique_ptr<QLabel> label;
    if (!label)
        label.reset(new QLabel);
    return label.get();
}

// A marker without a picture: an arrow pointing along the course (degrees clockwise from north)
// in the caption's colour, outlined so that it stands out on light and dark maps alike. Returns
// the size the ring around it takes.
QSize drawDefaultMarker(QPainter* painter, QPoint p, qint32 course, QColor fill)
{
    // A half-transparent caption colour would let the map shine through the arrow, so the fill is
    // made opaque. The argument is a copy; the caller's colour keeps its alpha.
    fill.setAlpha(255);
    // The move, the turn, the pen and the brush below must not reach the ring and the caption that
    // the caller draws next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(p);
    painter->rotate(course);
    // Lightness runs from 0 to 255; a fill darker than 96 gets a white outline, any other a black
    // one.
    painter->setPen(QPen(fill.lightness() < 96 ? Qt::white : Qt::black, 1));
    painter->setBrush(fill);
    // The tip lies 10 pixels above the centre, so course 0 points up. The turn is clockwise: at
    // course 90 the tip stands 10 pixels to the right, which is east. The point (0, 4) is the
    // notch in the tail.
    painter->drawPolygon(QPolygon({QPoint(0, -10), QPoint(7, 8), QPoint(0, 4), QPoint(-7, 8)}));
    painter->restore();
    return QSize(20, 20);
}

// The marker's picture in grey, made once per picture while the link is down.
QPixmap greyPixmap(const QPixmap& pixmap)
{
    // Keyed by QPixmap::cacheKey, which changes when the picture's content does, so an edited
    // picture gets a new grey copy. The old copy stays until the whole cache is dropped, which
    // keeps it bounded.
    static QHash<qint64, QPixmap> cache;
    if (cache.size() > 4096)
        cache.clear();
    auto it = cache.constFind(pixmap.cacheKey());
    if (it != cache.constEnd())
        return it.value();
    // Format_ARGB32 holds colours not multiplied by alpha. In a premultiplied format the grey of a
    // half-transparent pixel would come out too dark once written back with qRgba.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // qGray weighs the channels (11 red, 16 green, 5 blue, over 32): pure red 255 becomes
            // 87. Alpha is carried over, so the picture keeps its shape.
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return cache[pixmap.cacheKey()] = QPixmap::fromImage(image);
}

// The same grey as greyPixmap gives a pixel, for a single colour; used for a marker's ring.
QColor greyOf(const QColor& c)
{
    const int g = qGray(c.rgb());
    return QColor(g, g, g, c.alpha());
}


// Layers with at least this many points are drawn into an image once per view and content and
// the image is shown on the frames between: a player's day of tracks then costs one picture a
// frame instead of projecting every point again. Smaller layers (markers) are drawn as they are.
constexpr qint64 kCachedLayerPoints = 2000;

// Mixes every field of a layer that its drawing reads into one number (the points summed, far
// cheaper than projecting them), so that any change of content draws the layer anew.
struct ContentHash
{
    // Each value is xored in and the result multiplied, wrapping at 64 bits. Order therefore
    // counts: the same values in another order give another number.
    quint64 h = 1469598103934665603ULL;
    void add(quint64 v) { h = (h ^ v) * 1099511628211ULL; }
    void add(const QString& s) { add(qHash(s)); }
    void add(const QPen* p)
    {
        // Both the address and the content are mixed. The address alone would miss a pen changed
        // in place; a null pen adds just a zero and is not read.
        add(quintptr(p));
        if (p) {
            add(p->color().rgba());
            // Keeps fractions of a width apart: 1.5 is mixed as 1536 and 1.25 as 1280, where a
            // plain cast would make both 1.
            add(quint64(p->widthF() * 1024));
            add(quint64(p->style()));
        }
    }
    void add(const QBrush* b)
    {
        add(quintptr(b));
        if (b) {
            add(b->color().rgba());
            add(quint64(b->style()));
        }
    }
};

// Where a layer's picture may grow instead of being drawn anew. The primitives of the visible
// objects count as slots in drawing order; `at` names the slots a picture holds: `atHash` is the
// content mixed up to the end of slot at - 1, and `drawn`/`drawnHash` the same for the last
// visible primitive, what a picture made now holds. Primitives shown after those of the picture
// (a player revealing its tracks part by part) are then drawn on it alone.
struct ContentProbe
{
    // Set by the caller before layerContent runs. Slots count from 1, so 0 matches none and leaves
    // atHash at 0. The same holds when the layer now has fewer slots than the picture held.
    int at = 0;
    quint64 atHash = 0;
    int drawn = 0;
    quint64 drawnHash = 0;
};

// Returns the hash of the whole layer, hidden primitives included, and fills the probe on the way.
// `points` is added to, not reset, so the caller starts it at 0. A drawing case that begins to
// read another field needs that field mixed in here, or an old picture stays on screen.
quint64 layerContent(const MapQt::MapLayer* layer, qint64* points, ContentProbe* probe)
{
    ContentHash m;
    m.add(layer->pen);
    m.add(layer->brush);
    int slot = 0;
    for (const MapQt::MapObject* o : layer->objects) {
        // Mixed before the test, so that adding, removing or swapping even a hidden object changes
        // the number.
        m.add(quintptr(o));
        if (!o || !o->visible)
            continue;
        for (const MapQt::MapPrimitive* p : o->primitives) {
            // Counted before the null test and for hidden primitives too. DrawDinamicModel numbers
            // its slots by the same rule; if the two differed, a growing picture would miss
            // primitives or get some twice.
            ++slot;
            m.add(quintptr(p));
            if (!p) {
                // A slot that has become null still ends a state, so the probe is compared against
                // it as against any other.
                if (slot == probe->at)
                    probe->atHash = m.h;
                continue;
            }
            m.add(p->type);
            m.add(p->visible);
            m.add(quint32(p->x));
            m.add(quint32(p->y));
            m.add(p->pen);
            m.add(p->brush);
            switch (p->type) {
            case MapQt::TypeTrace:
            case MapQt::TypePolygon:
            case MapQt::TypePolyline:
            case MapQt::TypeRichText:
            case MapQt::TypeImage: {
                // These types all carry points, count and style through MapTrace, so one cast
                // reads them all; what rich text and image add is mixed further down.
                const auto* t = static_cast<const MapQt::MapTrace*>(p);
                m.add(quint32(t->count));
                m.add(quint64(t->style));
                // The multiplication makes the order of the points count. x fills the upper 32
                // bits and y the lower; the cast through quint32 keeps a negative y from spreading
                // its sign over x.
                quint64 sum = 0;
                for (int i = 0; t->points && i < t->count; ++i)
                    sum = sum * 1000003ULL + (quint64(quint32(t->points[i].x())) << 32 | quint32(t->points[i].y()));
                m.add(sum);
                *points += qMax(0, t->count);
                if (p->type == MapQt::TypeRichText) {
                    m.add(static_cast<const MapQt::MapRichText*>(p)->text);
                    m.add(quint32(static_cast<const MapQt::MapRichText*>(p)->corner));
                } else if (p->type == MapQt::TypeImage) {
                    // The key stands for the pixels: it changes when the image is altered, so they
                    // need not be read here.
                    m.add(quint64(static_cast<const MapQt::MapImage*>(p)->image.cacheKey()));
                }
                break;
            }
            case MapQt::TypeLabel: {
                const auto* l = static_cast<const MapQt::MapLabel*>(p);
                m.add(quint32(l->x2));
                m.add(quint32(l->y2));
                m.add(l->text);
                m.add(l->alongLine);
                // A label along a line gets its size from the drawing: not content.
                if (!l->alongLine)
                    m.add(quint32(l->size));
                *points += 1;
                break;
            }
            // A marker counts as one point, so a layer of markers alone reaches the image cache at
            // 2000 of them. Whether vehicles are shown as stale is not content; it is part of the
            // view key.
            case MapQt::TypeCar: {
                const auto* c = static_cast<const MapQt::MapCar*>(p);
                m.add(quint32(c->vectorLength));
                m.add(quint32(c->course));
                m.add(quint32(c->radius));
                m.add(c->text);
                m.add(quint64(c->pixmap.cacheKey()));
                m.add(c->ringPen);
                m.add(c->radiusPen);
                *points += 1;
                break;
            }
            default:
                break;
            }
            // The state at the end of a slot: what a picture of the slots up to it mixed.
            if (slot == probe->at)
                probe->atHash = m.h;
            // Hidden primitives at the end do not move `drawn`. With five slots of which 1 to 3
            // are visible, drawn is 3. When slot 4 is shown later, the hash at slot 3 is unchanged
            // and slot 4 can be added alone; showing a slot before 3 or hiding slot 3 changes that
            // hash.
            if (p->visible) {
                probe->drawn = slot;
                probe->drawnHash = m.h;
            }
        }
    }
    // Unlike drawnHash this covers the slots after the last visible one as well, so an equal value
    // means nothing at all has to be drawn.
    return m.h;
}

// Appends the bytes of a value as they lie in memory. Meant for plain numbers and flags: a struct
// with padding would bring in undefined bytes and a key that never matches.
template <typename T>
void appendRaw(QByteArray& key, const T& v)
{
    key.append(reinterpret_cast<const char*>(&v), int(sizeof(v)));
}
} // namespace

// Draws the model when both lists are null. With a list given it runs the same drawing as a hit
// test: the scene is shifted so that `point` falls on the origin, and after a primitive is
// painted, pixel (1, 1) of hitImage tells whether it touched that place. The painter must then be
// drawing on hitImage.
void TMapControl::DrawDinamicModel(QPainter* painter, TPoint point, QList<MapPrimitiveRib>* objectHits,
                                   QList<MapPrimitiveRib>* primitiveHits)
{
    if (!mapModel || !painter)
        return;
    const bool hitMode = objectHits || primitiveHits;
    painter->setFont(*viewFont);
    if (bSmooth)
        painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // A reference to the member, so what is set here outlasts the call; simplify is therefore put
    // in order again at the end.
    FunObjParam& tp = dynParam;
    const bool keepSimplify = tp.simplify;
    // The globe's radius in pixels: at scale 100000 it is 637814000 / 100000 = 6378. The inner
    // bound avoids a division by zero, the outer one keeps R usable as a divisor below.
    const qint64 R = qMax<qint64>(1, kDrawEarth / qMax(1, scale));
    if (!hitMode) {
        tp.mapX = point.x;
        tp.mapY = point.y;
        tp.screenX = centerX;
        tp.screenY = centerY;
        tp.clipLeft = 0;
        tp.clipTop = 0;
        tp.clipRight = 2 * centerX;
        tp.clipBottom = 2 * centerY;
    } else {
        // The cursor becomes the origin, and just the 100 pixels around it are kept, so most of
        // the model drops out before it is painted.
        tp.mapX = imagePos.x;
        tp.mapY = imagePos.y;
        tp.screenX = imagePos.x + centerX - point.x - viewPos.x;
        tp.screenY = imagePos.y + centerY - point.y - viewPos.y;
        tp.clipLeft = -100;
        tp.clipTop = -100;
        tp.clipRight = 100;
        tp.clipBottom = 100;
        // The trace case pairs projected point i with source point i when it records a hit, so the
        // points are not to be thinned out here.
        tp.simplify = false;
    }
    tp.mode = 16;
    // mapY / R is the angle of the view's centre in radians: with R 6378 and mapY -3189 it is 0.5.
    tp.sinLat = std::sin(-double(tp.mapY) / double(R));
    tp.cosLat = std::cos(-double(tp.mapY) / double(R));
    // The upper bound keeps the product inside an int before the cast.
    tp.pixR = int(qBound<double>(1.0, double(R) * double(fScale), 2e9));
    const int W = width(), H = height();
    bool flat = b2D;
    if (bWebMap) {
        // The call takes a copy, since the centre is read back from it, while `point` itself is
        // still needed as the cursor position for the hit tests.
        TPoint p = point;
        GetMapParam(p, tp);
        tp.mapX = p.x;
        tp.mapY = p.y;
        tp.clipLeft = 0;
        tp.clipTop = 0;
        tp.clipRight = 2 * centerX;
        tp.clipBottom = 2 * centerY;
        // Shifted after GetMapParam, which receives tp; in this mode the cursor is subtracted from
        // the screen centre it leaves there.
        if (hitMode) {
            tp.screenX -= point.x;
            tp.screenY -= point.y;
            tp.clipLeft = tp.clipTop = -100;
            tp.clipRight = tp.clipBottom = 100;
            tp.simplify = false;
        }
        flat = true;
    }
    // With both flags set this block has the last word: screen, centre and clip are assigned anew,
    // so the shift made for the web map is not applied twice.
    if (b2D) {
        if (bPresent) {
            tp.screenX = W - centerX;
            tp.screenY = H - centerY;
        } else {
            tp.screenX = W / 2;
            tp.screenY = H / 2;
        }
        // The middle pixel goes in and its map coordinates come out in the same variables; they
        // become the centre of the projection.
        int cx = W / 2, cy = H / 2;
        ConvPixelCoordTo2D(cx, cy);
        tp.mapX = cx;
        tp.mapY = cy;
        tp.clipLeft = 0;
        tp.clipTop = 0;
        tp.clipRight = W;
        tp.clipBottom = H;
        if (hitMode) {
            tp.screenX -= point.x;
            tp.screenY -= point.y;
            tp.clipLeft = tp.clipTop = -100;
            tp.clipRight = tp.clipBottom = 100;
            tp.simplify = false;
        }
    }
    // On a flat map mapY is an angle and no longer a pixel distance, so the cosine is taken again:
    // mapY 600000000 is 60 degrees and gives 0.5.
    if (flat)
        tp.cosLat = std::cos(double(tp.mapY) * kDrawPi / 1.8e9);

    // Projects x, y pairs into the shared dynPoints and returns whether there is anything to draw.
    // The next call overwrites dynPoints, so each case uses up its points before projecting again.
    auto project = [&](const qint32* pairs, int n, int& outCount) -> bool {
        PointSource src;
        src.pairs = pairs;
        // At most 10000 points of one primitive are projected; the rest of a longer one is not
        // drawn.
        src.count = qMin(n, 10000);
        if (src.count <= 0) {
            outCount = 0;
            return false;
        }
        projectedPoints += src.count;
        return flat ? transformFlat(src, tp, dynPoints, outCount) : transformGlobe(src, tp, dynPoints, outCount);
    };

    // Screen position of an anchor point (markers): globe with a depth test, flat, or web.
    auto anchor = [&](qint32 gx, qint32 gy, QPoint& out) -> bool {
        // On a plain web map the pixel is taken as it comes, with neither the depth test nor the
        // bounds test further down.
        if (bWebMap && !b2D) {
            int x = gx, y = gy;
            GoogleCoordinateToPixel(x, y);
            out = QPoint(x, y);
            if (hitMode)
                out -= QPoint(point.x, point.y);
            return true;
        }
        // The point is placed on a sphere of radius Rr, turned by the view's longitude (inside
        // lambda) and tilted by its latitude T. 572957795 is one radian in ten-millionths of a
        // degree and turns imagePos.x / Rr into the unit of gx.
        const double Rr = double(R);
        const double T = -double(imagePos.y) / Rr;
        const double colat = 900000000.0 - gy;
        const double lambda = (double(gx) - double(imagePos.x) * 572957795.0 / Rr) * kDrawPi / 1.8e9;
        const double c = kDrawPi + colat * kDrawPi / 1.8e9;
        const double A = Rr * std::sin(c), B = Rr * std::cos(c);
        double sx = double(imagePos.x) + A * std::sin(lambda) + centerX - viewPos.x + 1;
        double sy = A * std::cos(lambda) * std::sin(T) + B * std::cos(T) + centerY + imagePos.y - viewPos.y;
        // Positive on the half facing the viewer. On the equator with T 0, A is -Rr: lambda of
        // half a turn gives depth Rr, the nearest point, and lambda 0 gives -Rr, the far side.
        const double depth = A * std::cos(lambda) * std::cos(T) - B * std::sin(T);
        if (b2D || bWebMap) {
            // In the 2D view the converted pixel replaces the globe's position; in the
            // presentation it is also moved by the distance between the widget's middle and
            // centerX, centerY.
            int x = gx, y = gy;
            Conv2DCoordToPixel(x, y);
            sx = x;
            sy = y;
            if (bPresent) {
                sx += W / 2 - centerX;
                sy += H / 2 - centerY;
            }
        }
        if (hitMode) {
            sx -= point.x;
            sy -= point.y;
        }
        // Keeps the casts to int below in range.
        if (std::fabs(sx) > 1e9 || std::fabs(sy) > 1e9)
            return false;
        out = QPoint(int(sx), int(sy));
        // The depth is waived just for the 2D view over a web map; the 2D view by itself still
        // goes by the globe's.
        const bool depthOk = (bWebMap && b2D) ? true : depth > 0;
        if (!depthOk)
            return false;
        // The window is wider than the probe pixel because picture, vector and caption reach away
        // from the anchor. A marker anchored 100 pixels or more from the cursor on either axis is
        // not tried.
        if (hitMode)
            return out.x() > -100 && out.x() < 100 && out.y() > -100 && out.y() < 100;
        // The anchor itself must lie inside the view: a marker just past the edge is left out
        // whole, even where its caption would reach in.
        return out.x() > 0 && out.x() < 2 * centerX && out.y() > 0 && out.y() < 2 * centerY;
    };

    // Null while drawing, which turns probeHit into a plain false.
    QImage* probe = hitMode ? hitImage : nullptr;
    // Puts the probe colour back, whatever transform or clip the painter has at the moment.
    // CompositionMode_Source overwrites where blending could leave a trace of the last stroke.
    auto refill = [&]() {
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->resetTransform();
        painter->setClipping(false);
        painter->fillRect(QRect(0, 0, 10, 10), QColor(kHit));
        painter->restore();
    };
    // A hit when pixel (1, 1) no longer holds the probe colour.
    auto probeHit = [&]() -> bool {
        if (!probe)
            return false;
        // The painter may still hold the stroke in its buffers: flush by reading through the device.
        const QRgb px = probe->pixel(1, 1);
        // Alpha is masked out, so just a change of colour counts. After a hit the pixel is
        // refilled, or the next primitive would be reported for paint that is not its own. For the
        // same reason a second call in a row gives false.
        if ((px & 0xffffff) != (kHit & 0xffffff)) {
            refill();
            return true;
        }
        return false;
    };

    // Everything of the view the drawing reads: a layer's image serves while it is the same.
    QByteArray viewKey;
    // Layer images cover the device from its corner at its own resolution, so they serve just the
    // widget and the web view, with no transform or clip in force. Drawing onto any other device
    // goes the direct way.
    QPaintDevice* device = painter->device();
    const bool cacheLayers = !hitMode && device && (device == this || device == webView)
        && painter->transform().isIdentity() && !painter->hasClipping();
    if (cacheLayers) {
        // Anything of the view that a drawing case begins to read must join this key. A value left
        // out would keep an outdated image on screen after it changes.
        const FunObjParam& k = tp;
        for (qint32 v : {k.mode, k.pixR, k.mapX, k.mapY, k.screenX, k.screenY, k.clipLeft, k.clipTop, k.clipRight,
                         k.clipBottom, point.x, point.y, imagePos.x, imagePos.y, viewPos.x, viewPos.y, centerX, centerY,
                         scale, webZoom, presentLon, presentLat, presentScale, W, H, device->width(), device->height(),
                         carFontSize})
            appendRaw(viewKey, v);
        for (double v : {k.sinLat, k.cosLat, double(fScale), device->devicePixelRatioF()})
            appendRaw(viewKey, v);
        // The stale flag is here because it recolours the markers without touching any field of
        // the layer.
        for (bool v : {k.simplify, flat, b2D, bWebMap, bPresent, bSmooth, viewGlobals().staleVehicles})
            appendRaw(viewKey, v);
        viewKey += painter->font().toString().toUtf8();
        // Each entry has to be claimed again during this frame; those that are not are dropped at
        // the end.
        for (auto it = dynLayerImages.begin(); it != dynLayerImages.end(); ++it)
            it->used = false;
    }
    // `painter` is switched to the image while a cached layer is drawn, and the lambdas that hold
    // it by reference follow; this keeps the way back to the real one.
    QPainter* const target = painter;
    QPainter layerPainter;
    // The image, then the painter as drawing the layer left it, as the next layer expects.
    auto showLayerImage = [](QPainter* to, const DynLayerImage& c) {
        // The image is transparent wherever the layer drew nothing, so the map and the earlier
        // layers stay visible under it.
        to->drawImage(QPointF(0, 0), c.image);
        to->setPen(c.pen);
        to->setBrush(c.brush);
        to->setFont(c.font);
        // setRenderHints with true just adds hints, so those in force are cleared first.
        to->setRenderHints(to->renderHints(), false);
        to->setRenderHints(c.hints, true);
        to->setBackgroundMode(c.backgroundMode);
        to->setBackground(c.background);
    };

    QList<int> keys = mapModel->keys();
    for (int key : qAsConst(keys)) {
        MapQt::MapRegion* region = mapModel->value(key);
        if (!region)
            continue;
        // The record names the first key under which this region is stored.
        int regionKey = key;
        // A region stored under keys 3 and 7 is drawn for both, and its hits name the one that
        // comes first in `keys` each time.
        for (int k2 : qAsConst(keys)) {
            if (mapModel->value(k2) == region) {
                regionKey = k2;
                break;
            }
        }
        for (int li = 0; li < region->layers.size(); ++li) {
            MapQt::MapLayer* layer = region->layers.at(li);
            if (!layer)
                continue;
            // Some cases paint without probing, so each layer starts with a clean pixel and is not
            // charged with paint of the layer before.
            if (hitMode)
                refill();
            DynLayerImage* cached = nullptr;
            int firstSlot = 0; // slots before it are on the layer's picture already
            if (cacheLayers) {
                qint64 points = 0;
                // The index belongs to the key along with the address, because one layer object
                // may stand at more than one place in the list.
                const auto cacheKey = qMakePair(static_cast<const void*>(layer), li);
                const auto known = dynLayerImages.constFind(cacheKey);
                ContentProbe probe;
                probe.at = known != dynLayerImages.constEnd() ? known->drawn : 0;
                const quint64 content = layerContent(layer, &points, &probe);
                // A layer below the limit does not claim its entry, so an image from a time when
                // it had more points is dropped after this frame.
                if (points >= kCachedLayerPoints) {
                    cached = &dynLayerImages[cacheKey];
                    cached->used = true;
                    const bool sameView = cached->view == viewKey && !cached->image.isNull();
                    // Same content and same view: the image stands for the whole layer and no
                    // point is projected.
                    if (cached->content == content && sameView) {
                        showLayerImage(painter, *cached);
                        continue;
                    }
                    // Only primitives shown after those of the picture: drawn on it, from where
                    // its drawing left the painter.
                    const bool grows = sameView && cached->drawn > 0 && probe.atHash == cached->drawnHash;
                    cached->content = content;
                    cached->view = viewKey;
                    DynLayerImage start;
                    if (grows) {
                        // Slots 1 to `drawn` are skipped: with drawn 3 the loop starts painting at
                        // the fourth.
                        firstSlot = cached->drawn;
                        start = *cached;
                        start.image = QImage(); // shared, the picture would be copied on the first stroke
                    } else {
                        const qreal dpr = device->devicePixelRatioF();
                        // Sized in device pixels: 800 wide at a ratio of 1.5 makes 1200. The ratio
                        // set on the image lets the drawing code go on using the widget's
                        // coordinates.
                        cached->image = QImage(int(device->width() * dpr), int(device->height() * dpr),
                                               QImage::Format_ARGB32_Premultiplied);
                        cached->image.setDevicePixelRatio(dpr);
                        // A new QImage holds arbitrary memory, so it has to be cleared before
                        // anything is painted on it.
                        cached->image.fill(Qt::transparent);
                        // A painter begun on an image has default settings. The drawing below
                        // relies on the font and on a pen or brush left by what came before, so
                        // the real painter's state is carried over.
                        start.font = target->font();
                        start.hints = target->renderHints();
                        start.pen = target->pen();
                        start.brush = target->brush();
                        start.backgroundMode = target->backgroundMode();
                        start.background = target->background();
                    }
                    layerPainter.begin(&cached->image);
                    layerPainter.setFont(start.font);
                    layerPainter.setRenderHints(start.hints);
                    layerPainter.setPen(start.pen);
                    layerPainter.setBrush(start.brush);
                    layerPainter.setBackgroundMode(start.backgroundMode);
                    layerPainter.setBackground(start.background);
                    // What the picture holds once this layer is through; the next frame looks for
                    // the hash at exactly this slot.
                    cached->drawn = probe.drawn;
                    cached->drawnHash = probe.drawnHash;
                    painter = &layerPainter;
                }
            }
            int slot = 0;
            for (int oi = 0; oi < layer->objects.size(); ++oi) {
                MapQt::MapObject* object = layer->objects.at(oi);
                if (!object || !object->visible)
                    continue;
                for (int pi = 0; pi < object->primitives.size(); ++pi) {
                    MapQt::MapPrimitive* prim = object->primitives.at(pi);
                    // The increment has to stay first in the condition: null and hidden primitives
                    // take a slot as well, as they do in layerContent.
                    if (slot++ < firstSlot || !prim || !prim->visible)
                        continue;
                    // Names the primitive by its place in the model. The end points x1 to y2 are
                    // filled in for traces alone.
                    MapPrimitiveRib rib;
                    rib.region = regionKey;
                    rib.layer = li;
                    rib.object = oi;
                    rib.primitive = pi;
                    switch (prim->type) {
                    case MapQt::TypeTrace: {
                        auto* tr = static_cast<MapQt::MapTrace*>(prim);
                        int n = 0;
                        if (!tr->points || !project(reinterpret_cast<const qint32*>(tr->points), tr->count, n))
                            break;
                        QPen pen = tr->pen ? *tr->pen : layer->pen ? *layer->pen : QPen();
                        // A wider line makes a thin trace catch the cursor from a pixel beside it.
                        if (primitiveHits)
                            pen.setWidth(3);
                        painter->setPen(pen);
                        // With no brush on either the trace or the layer, the brush left by the
                        // previous primitive stays in force. That is why a cached layer stores the
                        // painter's state next to its picture.
                        if (tr->brush)
                            painter->setBrush(*tr->brush);
                        else if (layer->brush)
                            painter->setBrush(*layer->brush);
                        const int style = tr->style;
                        // Works by segments, so a single projected point draws nothing, and arrow
                        // heads appear on every segment, not just the last.
                        for (int i = 0; i + 1 < n; ++i) {
                            const QPoint P = dynPoints[i], Q = dynPoints[i + 1];
                            const QPoint d = Q - P;
                            const int L = qAbs(d.x()) + qAbs(d.y());
                            if (!primitiveHits) {
                                if (style == 2)
                                    painter->drawEllipse(QRect(P, P + QPoint(3, 3)));
                                else
                                    painter->drawLine(P, Q);
                                // L is the sum of the two distances, not the true length, so u is
                                // shorter than 1 on slanted lines: d (30, 40) gives L 70 and u
                                // (0.43, 0.57), and a barb of 10 comes out about 7 pixels long.
                                // For two equal points u is zero and the barbs shrink to a dot.
                                const QPointF u = L == 0 ? QPointF(d) : QPointF(double(d.x()) / L, double(d.y()) / L);
                                // Segments under 15 get barbs of 2, so that the heads do not cover
                                // a dense track.
                                const double e = L < 15 ? 2 : (style <= 2 ? 10 : 14);
                                if (style == 1 || style == 4 || style == 5) {
                                    painter->drawLine(Q, truncP(QPointF(Q) - e * turnPlus(u)));
                                    painter->drawLine(Q, truncP(QPointF(Q) - e * turnMinus(u)));
                                }
                                if (style == 3 || style == 5) {
                                    painter->drawLine(P, truncP(QPointF(P) + e * turnPlus(u)));
                                    painter->drawLine(P, truncP(QPointF(P) + e * turnMinus(u)));
                                }
                            } else {
                                if (style <= 1)
                                    painter->drawLine(P, Q);
                                else
                                    painter->drawEllipse(QRect(P, P + QPoint(3, 3)));
                                // v points back along the segment, cut to whole pixels: d (30, 40)
                                // with k -10 gives (-4, -5), doubled to (-8, -10) for styles above
                                // 2. Two equal points would divide by zero and take (2, 2)
                                // instead.
                                const int k = L > 5 ? -10 : -2;
                                QPointF v = L == 0 ? QPointF(2, 2)
                                                   : QPointF(int(double(k) * d.x() / L), int(double(k) * d.y() / L));
                                if (style > 2)
                                    v *= 2;
                                if (style == 1 || style == 3 || style == 5) {
                                    painter->drawLine(Q, P + truncP(QPointF(d) + turnPlus(v)));
                                    painter->drawLine(Q, P + truncP(QPointF(d) + turnMinus(v)));
                                }
                                if (style == 4 || style == 5) {
                                    painter->drawLine(P, P + truncP(turnPlus(-v)));
                                    painter->drawLine(P, P + truncP(turnMinus(-v)));
                                }
                                // Probed after every segment, so a trace crossing the cursor twice
                                // gives two records, each with the source end points of its
                                // segment. Traces go into primitiveHits alone.
                                if (probeHit()) {
                                    MapPrimitiveRib r = rib;
                                    // Guards the source array, as i counts projected points and
                                    // not source points.
                                    if (i + 1 < tr->count) {
                                        r.x1 = tr->points[i].x();
                                        r.y1 = tr->points[i].y();
                                        r.x2 = tr->points[i + 1].x();
                                        r.y2 = tr->points[i + 1].y();
                                    }
                                    primitiveHits->append(r);
                                }
                            }
                        }
                        break;
                    }
                    case MapQt::TypePolygon: {
                        auto* tr = static_cast<MapQt::MapTrace*>(prim);
                        int n = 0;
                        if (!tr->points || !project(reinterpret_cast<const qint32*>(tr->points), tr->count, n))
                            break;
                        painter->setPen(tr->pen ? *tr->pen : layer->pen ? *layer->pen : QPen());
                        if (tr->brush)
                            painter->setBrush(*tr->brush);
                        else if (layer->brush)
                            painter->setBrush(*layer->brush);
                        if (n >= 2)
                            painter->drawPolygon(dynPoints.constData(), n, Qt::OddEvenFill);
                        // Asked once and the answer used for both lists, since the first call
                        // already refills the pixel. The rich text and image cases do the same.
                        // With a brush set, the inside of the polygon counts as a hit too.
                        if (hitMode && probeHit()) {
                            if (objectHits)
                                objectHits->append(rib);
                            if (primitiveHits)
                                primitiveHits->append(rib);
                        }
                        break;
                    }
                    case MapQt::TypeLabel: {
                        auto* lb = static_cast<MapQt::MapLabel*>(prim);
                        const QColor textColour =
                            lb->pen ? lb->pen->color() : layer->pen ? layer->pen->color() : QColor(Qt::blue);
                        // Fills the glyph outlines as polygons, so the text follows the scale and
                        // turn set before it, with its base line starting at the origin. It ends
                        // by resetting the transform, so anything placed with that transform has
                        // to be drawn earlier.
                        auto fillText = [&]() {
                            painter->setPen(Qt::NoPen);
                            QPainterPath path;
                            path.addText(QPointF(0, 0), painter->font(), lb->text);
                            painter->setRenderHint(QPainter::Antialiasing, true);
                            const QList<QPolygonF> polys = path.toFillPolygons(QTransform());
                            painter->setBrush(QBrush(textColour));
                            for (int i = polys.size() - 1; i >= 0; --i)
                                painter->drawPolygon(polys.at(i), Qt::OddEvenFill);
                            painter->resetTransform();
                            // These two hints stay off for the primitives that follow; they are
                            // among the settings a layer image carries along.
                            painter->setRenderHint(QPainter::TextAntialiasing, false);
                            painter->setRenderHint(QPainter::Antialiasing, false);
                        };
                        if (!lb->alongLine) {
                            qint32 pt[2] = {lb->x, lb->y};
                            int n = 0;
                            project(pt, 1, n);
                            const QPoint p0 = dynPoints[0];
                            painter->translate(p0);
                            // Size 37 draws the font as it is, size 74 at double.
                            painter->scale(lb->size / 37.0, lb->size / 37.0);
                            painter->setPen(Qt::black);
                            if (lb->brush) {
                                painter->setBrush(*lb->brush);
                                // The rectangle passed in is there just to measure the text;
                                // nothing is drawn by this call.
                                const QRect br = painter->boundingRect(QRect(0, 0, 99, 99), Qt::AlignLeft, lb->text);
                                const int w = br.width(), h = br.height();
                                // The back reaches a quarter of the text height past both ends and
                                // below the base line. For text 60 wide and 16 high it runs from x
                                // -4 to 63 and from y 4 up to -13.
                                painter->drawRect(QRect(QPoint(int(-h / 4.0), int(h / 4.0)),
                                                        QPoint(int(-h / 4.0) + int(w + h / 2.0) - 1, int(h / 4.0) - h - 1)));
                            }
                            fillText();
                        } else {
                            qint32 pts[4] = {lb->x, lb->y, lb->x2, lb->y2};
                            int n = 0;
                            const bool saveSimplify = tp.simplify;
                            // Both end points are needed, so thinning is off for this one
                            // projection and put back at once, before any way out of the case.
                            tp.simplify = false;
                            const bool vis = project(pts, 2, n);
                            tp.simplify = saveSimplify;
                            if (!vis || n < 2) {
                                // The size of such a label is a result of the drawing; 0 records
                                // that it was not shown.
                                lb->size = 0;
                                break;
                            }
                            const QPoint P0 = dynPoints[0], P1 = dynPoints[1];
                            painter->setPen(Qt::black);
                            const double dx = P0.x() - P1.x(), dy = P0.y() - P1.y();
                            const double len = std::sqrt(dx * dx + dy * dy);
                            const QRect br = painter->boundingRect(QRect(0, 0, 99, 99), Qt::AlignLeft, lb->text);
                            const int w = br.width(), h = br.height();
                            painter->setPen(Qt::NoPen);
                            // The scale at which the text would fill the line exactly: a line of
                            // 200 pixels and a text of 100 give 2.
                            const double ratio = w > 0 ? len / w : w;
                            double k = ratio;
                            if (44 * ratio > 40)
                                k = 40.0 / 44.0;
                            // Written back on each drawing, also when the label then turns out too
                            // small to show. Were it counted as content, drawing the layer would
                            // by itself make its picture outdated.
                            lb->size = int(44 * k / fScale);
                            // A text squeezed below this size could not be read, so a label of
                            // width 100 on a line of 10 pixels (44 * 0.1 = 4.4) is left out.
                            if (P0 == P1 || 44 * k <= 5)
                                break;
                            double theta;
                            // dx and dy run from the second point to the first, and the text reads
                            // from the first to the second. A line down to the right, dx and dy
                            // both -100, gives 45 degrees, clockwise in Qt. Level and upright
                            // lines are handled apart, which also keeps dx out of the division
                            // when it is 0.
                            if (dy == 0 && dx > 0)
                                theta = -180;
                            else if (dy == 0 && dx < 0)
                                theta = 0;
                            else if (dx == 0 && dy > 0)
                                theta = -90;
                            else if (dx == 0 && dy < 0)
                                theta = -270;
                            else if (dx > 0)
                                theta = std::atan(dy / dx) * 180 / kDrawPi - 180;
                            else
                                theta = std::atan(dy / dx) * 180 / kDrawPi;
                            const int Lt = int(len);
                            if (Lt == 0)
                                break;
                            const int freeLen = Lt - int(Lt * k / ratio);
                            const double c = freeLen * 0.5 / Lt;
                            // The first part moves the base line a quarter of the text height
                            // across the line, which brings the letters' middle onto it; the
                            // second moves the start along the line by the share c.
                            painter->translate(int(P0.x() + h * (dy / Lt) * k * 0.25) - int(c * dx),
                                               int(P0.y() - k * h * (dx / Lt) * 0.25) - int(c * dy));
                            painter->scale(k, k);
                            painter->rotate(theta);
                            if (lb->brush) {
                                painter->setBrush(*lb->brush);
                                painter->drawRect(QRect(QPoint(int(-h / 4.0), int(h / 4.0)),
                                                        QPoint(int(-h / 4.0) + int(w + h / 2.0) - 1, int(h / 4.0) - h - 1)));
                            }
                            fillText();
                        }
                        if (primitiveHits && probeHit())
                            primitiveHits->append(rib);
                        break;
                    }
                    case MapQt::TypeCar: {
                        auto* car = static_cast<MapQt::MapCar*>(prim);
                        QPoint p;
                        if (!anchor(car->x, car->y, p))
                            break;
                        const bool stale = viewGlobals().staleVehicles;
                        painter->setPen(stale ? QColor(Qt::gray) : QColor(Qt::red));
                        // Sine and cosine of a + pi amount to sin(course) and -cos(course), so
                        // course 0 points up the screen and 90 to the right.
                        const double a = -double(car->course) * kDrawPi / 180;
                        const double Lc = double(car->vectorLength) * 100;
                        const double sc = double(qMax(1, scale));
                        // The vector's length in pixels is vectorLength * 100 / scale: 500 at
                        // scale 1000 gives 50.
                        const QPoint t = p + QPoint(int(Lc * std::sin(a + kDrawPi) / sc), int(Lc * std::cos(a + kDrawPi) / sc));
                        painter->drawLine(p, t);
                        // The head is two lines from the tip back to points at 0.65 of the length,
                        // 0.094 radians (5.4 degrees) to each side of the vector; the two
                        // constants are pi plus and minus that angle.
                        const double Lb = qMax(0.0, std::trunc(0.65 * Lc));
                        painter->drawLine(t, p + QPoint(int(Lb * std::sin(a + 3.235840433197487) / sc),
                                                        int(Lb * std::cos(a + 3.235840433197487) / sc)));
                        painter->drawLine(t, p + QPoint(int(Lb * std::sin(a + 3.0473448739820994) / sc),
                                                        int(Lb * std::cos(a + 3.0473448739820994) / sc)));
                        const QPen* ownPen = car->pen ? car->pen : layer->pen;
                        QPen captionPen = ownPen ? *ownPen : QPen(Qt::white);
                        QBrush captionBack = car->brush ? *car->brush : layer->brush ? *layer->brush : QBrush(Qt::gray);
                        if (stale) {
                            // Grey on light grey: still readable, plainly not live.
                            captionPen.setColor(QColor(80, 80, 80));
                            captionBack = QBrush(QColor(210, 210, 210));
                        }
                        // Without a picture the arrow is drawn right here, as a side effect of
                        // asking for the size. It uses the caption colour, so the stale colours
                        // have to be set before.
                        const QSize icon = car->pixmap.isNull()
                                               ? drawDefaultMarker(painter, p, car->course, captionPen.color())
                                               : car->pixmap.size();
                        const int pw = icon.width(), ph = icon.height();
                        if (!car->pixmap.isNull())
                            painter->drawPixmap(p - QPoint(pw / 2, ph / 2), stale ? greyPixmap(car->pixmap) : car->pixmap);
                        if (car->ringPen) {
                            QPen ring = *car->ringPen;
                            if (stale)
                                ring.setColor(greyOf(ring.color()));
                            painter->setPen(ring);
                            painter->setBrush(Qt::NoBrush);
                            // Leaves 2 pixels around the picture: for the 20 by 20 arrow the ring
                            // is 24 wide and starts 12 left of the anchor.
                            painter->drawEllipse(QRect(p - QPoint(2 + pw / 2, 2 + ph / 2), QSize(pw + 4, ph + 4)));
                        }
                        if (car->radiusPen) {
                            painter->setPen(*car->radiusPen);
                            painter->setBrush(Qt::NoBrush);
                            // Computed in 64 bits, as radius * 100 can exceed an int. The limit
                            // then keeps the casts and the doubling in range and leaves out
                            // circles far larger than a screen.
                            const qint64 r = qint64(car->radius) * 100 / qMax(1, scale);
                            if (r < 100000)
                                painter->drawEllipse(QRect(p - QPoint(int(r) + 2, int(r) + 2), QSize(2 * int(r) + 4, 2 * int(r) + 4)));
                        }
                        painter->setPen(captionPen);
                        painter->translate(p + QPoint(10, 0));
                        painter->scale(carFontSize / 37.0, carFontSize / 37.0);
                        if (!car->text.isEmpty()) {
                            // Laying out text is the costly part of a caption, so it is kept per
                            // text. Inside this block the name hides the `cached` pointer of the
                            // layer image.
                            auto cached = captionCache.find(car->text);
                            if (cached == captionCache.end()) {
                                // Emptied before the insert and not after, so the iterator used
                                // for drawing stays valid.
                                if (captionCache.size() > 50000)
                                    captionCache.clear();
                                QStaticText laid(car->text);
                                // Without this, Qt might take a caption containing tags for rich
                                // text.
                                laid.setTextFormat(Qt::PlainText);
                                laid.setPerformanceHint(QStaticText::AggressiveCaching);
                                // Laid out for the very transform and font in force here; with
                                // others, drawStaticText would have to lay the text out again.
                                laid.prepare(painter->transform(), *viewFont);
                                cached = captionCache.insert(car->text, laid);
                            }
                            // As an opaque text draws it: the back behind the line's full height,
                            // the base line at the anchor.
                            const int ascent = viewFontMetrics->ascent();
                            painter->fillRect(QRectF(0, -ascent, cached->size().width(), viewFontMetrics->height()), captionBack);
                            // drawStaticText takes the top left corner and not the base line,
                            // hence the shift up by the ascent.
                            painter->drawStaticText(QPointF(0, -ascent), *cached);
                        }
                        painter->resetTransform();
                        // Markers are reported in objectHits alone. When just primitives are
                        // wanted, the probe is still called for its refill, so the marker's paint
                        // is not counted for the next primitive.
                        if (objectHits && probeHit())
                            objectHits->append(rib);
                        else if (!objectHits && probe)
                            probeHit();
                        break;
                    }
                    case MapQt::TypeRichText: {
                        auto* rt = static_cast<MapQt::MapRichText*>(prim);
                        int n = 0;
                        if (!rt->points || !project(reinterpret_cast<const qint32*>(rt->points), rt->count, n))
                            break;
                        // The index of the point opposite point 0, which together with it spans
                        // the text box; an outline with too few points is not drawn.
                        const int ci = (rt->corner == -1 || rt->corner > 3) ? 2 : 5;
                        if (n > 2 && ci < n) {
                            const QPoint P0 = dynPoints[0], C = dynPoints[ci];
                            // The text lies inside the outline: with P0.x 10 and C.x 110, x0 is 11
                            // and w 97, so the image covers 11 to 108.
                            const int x0 = P0.x() + 1, y0 = P0.y() + 1, w = C.x() - 2 - x0, h = C.y() - 2 - y0;
                            // Negative sizes arise when C lies left of or above P0; those boxes,
                            // and ones too large, are left out together with their outline.
                            if (w <= 998 && h <= 998 && w >= 0 && h >= 0) {
                                QImage img(w + 1, h + 1, QImage::Format_ARGB32);
                                img.fill(Qt::transparent);
                                if (rt->brush)
                                    img.fill(rt->brush->color());
                                QLabel* l = richLabel();
                                l->setAutoFillBackground(false);
                                l->setText(rt->text);
                                // The label is laid out at its unscaled size and painted through a
                                // scale of fScale, so lines break at the same words at any zoom.
                                l->resize(int((w + 1) / fScale), int((h + 1) / fScale));
                                l->setStyleSheet(QStringLiteral("background-color: argb(0,0,0,0);"));
                                l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                                {
                                    // The inner block ends this painter before the image is drawn
                                    // onto the map.
                                    QPainter ip(&img);
                                    ip.scale(fScale, fScale);
                                    l->render(&ip, QPoint(0, 0), QRegion(),
                                              QWidget::DrawWindowBackground | QWidget::DrawChildren);
                                }
                                if (rt->brush)
                                    painter->setBrush(*rt->brush);
                                if (rt->pen)
                                    painter->setPen(*rt->pen);
                                // The outline and its fill go first, as they would cover the text.
                                painter->drawPolygon(dynPoints.constData(), n, Qt::OddEvenFill);
                                painter->drawImage(QRect(x0, y0, w + 1, h + 1), img);
                            }
                        }
                        if (hitMode && probeHit()) {
                            if (objectHits)
                                objectHits->append(rib);
                            if (primitiveHits)
                                primitiveHits->append(rib);
                        }
                        break;
                    }
                    case MapQt::TypeImage: {
                        auto* im = static_cast<MapQt::MapImage*>(prim);
                        int n = 0;
                        if (!im->points || !project(reinterpret_cast<const qint32*>(im->points), im->count, n))
                            break;
                        if (n > 2) {
                            // Points 0 and 2 are taken as opposite corners and the picture is
                            // stretched to the upright box between them; the other points do not
                            // matter here.
                            const QPoint P0 = dynPoints[0], P2 = dynPoints[2];
                            const int w = P2.x() - P0.x(), h = P2.y() - P0.y();
                            if (w <= 998 && h <= 998)
                                painter->drawImage(QRect(P0.x(), P0.y(), w + 1, h + 1), im->image);
                        }
                        if (hitMode && probeHit()) {
                            if (objectHits)
                                objectHits->append(rib);
                            if (primitiveHits)
                                primitiveHits->append(rib);
                        }
                        break;
                    }
                    default:
                        break;
                    }
                }
            }
            if (painter != target) {
                // Read before end(), which discards the painter's settings. They serve this
                // frame's following layers as well as later frames that show or extend the
                // picture.
                cached->pen = painter->pen();
                cached->brush = painter->brush();
                cached->font = painter->font();
                cached->hints = painter->renderHints();
                cached->backgroundMode = painter->backgroundMode();
                cached->background = painter->background();
                // Painting has to be finished before the image is shown on the real painter.
                layerPainter.end();
                painter = target;
                showLayerImage(painter, *cached);
            }
        }
    }
    if (cacheLayers) {
        // A layer gone from the model takes its image with it.
        for (auto it = dynLayerImages.begin(); it != dynLayerImages.end();)
            it = it->used ? std::next(it) : dynLayerImages.erase(it);
    }
    // A drawing hands simplify back as it found it, while a hit test leaves it switched on
    // whatever it was before.
    if (!hitMode)
        tp.simplify = keepSimplify;
    else
        tp.simplify = true;
}

} // namespace NSMap
