// MAPControl: drawing the loaded pages (objects, signs, captions) and finding the objects under a
// pixel.

#include "plugins/Lumo/vectormap.h"
#include "plugins/Lumo/vectormap_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainterPath>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QtEndian>
#include <libpq-fe.h>
#include <libpq/libpq-fs.h>
#include <climits>
#include <cmath>

#include "common/blockgraph.h"
#include "common/clientprompter.h"
#include "mapstore/codec/mapcodec.h"
#include "plugins/Lumo/mainwidget.h"
#include "plugins/Lumo/mapview.h"

namespace NSMap {

namespace {


constexpr double kPi = 3.141592653589793;
// Divided by a scale it gives the sphere's radius in pixels: at scale 50000 hitTest gets 637814000
// / 50000 = 12756. draw() uses it the same way to turn a layer's Width into a threshold radius.
constexpr qint64 kEarth = 637814000LL;

// The fill picture of areas whose brush type is 15.
const QImage& layerTexture()
{
    // Loaded on first use and kept. The resources are initialised before the path is opened, since
    // the image is looked up only this once.
    static const QImage texture = [] {
        initLumoResources();
        return QImage(QStringLiteral(":/LayerBrush/Texture1"));
    }();
    return texture;
}

// Passes the alpha on explicitly: QColor built from a QRgb ignores it and would make translucent
// fills opaque.
QColor argb(quint32 c)
{
    return QColor(qRed(c), qGreen(c), qBlue(c), qAlpha(c));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Drawing.

void MAPControl::paintObject(QPainter& painter, const Object& o, LayerProperties* props, const QPoint* pts, int n,
                             int type)
{
    switch (type) {
    case 1:
    case 3:
    case 4:
    case 6:
        if (n >= 2)
            painter.drawPolyline(pts, n);
        break;
    case 15:
        if (n >= 2) {
            painter.drawPolyline(pts, n);
            // Kinds 12 to 16 lay a narrower line over the base line. draw() makes the base 5
            // pixels wide for kinds 12, 14 and 16 and 4 for 13 and 15, against 3 and 2 here, so
            // one pixel of the base colour shows on each side. The two sets of widths must be
            // changed together.
            QPen extra;
            bool has = true;
            switch (props->Kind) {
            case 12:
                extra = QPen(Qt::white, 3);
                // Dash lengths count in pen widths: at width 3 the dash is 21 pixels and the gap
                // 24, before the line caps.
                extra.setDashPattern({7, 8});
                break;
            case 13: extra = QPen(Qt::yellow, 2); break;
            case 14: extra = QPen(Qt::yellow, 3); break;
            case 15: extra = QPen(Qt::red, 2); break;
            case 16: extra = QPen(Qt::red, 3); break;
            default: has = false; break;
            }
            if (has) {
                const QPen keep = painter.pen();
                painter.setPen(extra);
                painter.drawPolyline(pts, n);
                painter.setPen(keep);
            }
        }
        break;
    case 100:
        if (n >= 3) {
            // Copied so that the first point can be added at the end: four points become five and
            // the outline closes, without a fill.
            QVector<QPoint> ring(pts, pts + n);
            ring << pts[0];
            painter.drawPolyline(ring.constData(), ring.size());
        }
        break;
    case 2:
        if (n >= 2) {
            // Objects with their own colours replace the layer's for this one polygon. The brush
            // keeps its alpha, while the pen is taken as opaque.
            if (o.ownColors) {
                const QPen pen = painter.pen();
                const QBrush brush = painter.brush();
                painter.setPen(QColor(QRgb(o.penColor)));
                painter.setBrush(argb(o.brushColor));
                painter.drawPolygon(pts, n, Qt::OddEvenFill);
                painter.setPen(pen);
                painter.setBrush(brush);
            } else {
                painter.drawPolygon(pts, n, Qt::OddEvenFill);
            }
        }
        break;
    case 7:
        if (n >= 3)
            painter.drawPolygon(pts, n, Qt::OddEvenFill);
        break;
    case 12: {
        if (o.text.isEmpty() || n < 2)
            break;
        // A caption runs from the first point to the second. It is scaled to fill that distance,
        // limited by Max_Size, centred if shorter, and turned along the line.
        const QString text = decode1251(o.text);
        const QPoint p0 = pts[0], p1 = pts[1];
        const double dx = p0.x() - p1.x(), dy = p0.y() - p1.y();
        const double D = std::sqrt(dx * dx + dy * dy);
        const QRect br = painter.boundingRect(QRect(0, 0, 100, 100), Qt::AlignLeft, text);
        const int bw = br.width(), bh = br.height();
        if (bw <= 0 || D < 1)
            break;
        const float s0 = float(D / bw);
        // Written to the layer itself, so the replacement limit also holds for its later captions.
        if (props->Max_Size <= 4)
            props->Max_Size = 25;
        // 44 is the text size that scale 1 stands for. With points 200 pixels apart and a text 100
        // wide, s0 is 2; as 88 exceeds a Max_Size of 25, s becomes 25 / 44, about 0.57.
        const float s = s0 * 44 > props->Max_Size ? float(props->Max_Size) / 44 : s0;
        float a;
        // Angle in degrees of the direction from p0 to p1. The upright and level cases come first
        // because the quotient dy / dx fails at dx = 0 and cannot tell left from right at dy = 0.
        // With p0 left of p1 the angle is 0, with p0 below p1 it is -90, so the text climbs.
        if (dy == 0)
            a = dx > 0 ? -180.f : 0.f;
        else if (dx == 0)
            a = dy > 0 ? -90.f : -270.f;
        else if (dx > 0)
            a = float(std::atan(dy / dx) * 180 / kPi - 180);
        else
            a = float((std::atan(dy / dx) + kPi) * 180 / kPi - 180);
        // Captions that would come out at Min_Size or smaller are left out.
        if (s * 44 <= props->Min_Size)
            break;
        // D is at least 1 here, so Di is not zero in the divisions below.
        const int Di = int(D);
        const int Ls = int((s / s0) * Di);
        // Share of the distance left free at each end. In the example above Ls is 56 of 200, so f
        // is 0.36: 72 pixels before the text, 56 of text, 72 after it.
        const double f = (Di - Ls) * 0.5 / Di;
        // Besides the centring shift, the baseline moves a quarter of the scaled text height
        // across the line, so the text lies about the line and not on top of it.
        const int tx = int((dy / Di) * bh * s * 0.25 + p0.x()) - int(f * dx);
        const int ty = int(p0.y() - 0.25 * s * bh * (dx / Di)) - int(dy * f);
        // From here coordinates are in unscaled text units with the start of the baseline at the
        // origin; the matching restore() below undoes it.
        painter.save();
        painter.translate(tx, ty);
        painter.scale(s, s);
        painter.rotate(a);
        // Leaves a quarter of the text height free at both ends. For a text of 100 by 20 the box
        // starts at (-5, -15) and is 110 by 20, reaching 5 below the baseline.
        const QRect frame(int(-bh / 4.0), int(bh / 4.0) - bh, int(bw + bh / 2.0), bh);
        // Only kind 1 sets its own pen and brush; the frames of kinds 2 and 3 take those set for
        // the layer. draw() turns layers that are not transparent into kind 1, which gives them
        // this filled box.
        if (props->Kind == 1) {
            painter.setPen(argb(props->Brush_Color));
            painter.setBrush(argb(props->Brush_Color));
            painter.drawRect(frame);
        } else if (props->Kind == 2) {
            painter.drawRoundedRect(frame, 26, 26, Qt::AbsoluteSize);
        } else if (props->Kind == 3) {
            const QPoint hex[6] = {QPoint(0, int(bh / 4.0)),          QPoint(int(-bh / 2.0), int(-bh / 4.0)),
                                   QPoint(0, int(-3 * bh / 4.0)),     QPoint(bw, int(-3 * bh / 4.0)),
                                   QPoint(int(bw + bh / 2.0), int(-bh / 4.0)), QPoint(bw, int(bh / 4.0))};
            painter.drawConvexPolygon(hex, 6);
        }
        // The text is drawn as filled outlines, so it scales and turns like any other shape.
        // Pen_Color is therefore used as the fill, with no pen.
        QPainterPath path;
        path.addText(QPointF(0, 0), painter.font(), text);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QRgb(props->Pen_Color)));
        const QList<QPolygonF> polys = path.toFillPolygons();
        for (int i = polys.size() - 1; i >= 0; --i)
            painter.drawPolygon(polys.at(i), Qt::OddEvenFill);
        painter.restore();
        // Placed after restore(), which brings back the earlier render hints, so these two
        // settings last for the objects that follow.
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setRenderHint(QPainter::Antialiasing, false);
        break;
    }
    default:
        break;
    }
}

// Draws a sign made of blocks at the object's point. Each item becomes an outline around the
// common anchor, is projected by the same transforms as ordinary objects and painted by
// paintObject. drawPiece calls it when the layer has blocks.
void MAPControl::drawSign(QPainter& painter, const Object& o, const PointSource& anchor, LayerProperties* props,
                          FunObjParam& param, bool flat)
{
    // The anchor of the blocks: the first point of the last item named "BasePoint".
    qint64 bx = 0, by = 0;
    for (const BlockGraphObject* b : qAsConst(props->blocks))
        for (int i = 0; i < b->count; ++i) {
            const AbsGraphObject* item = b->items[i];
            if (item->name == QLatin1String("BasePoint") && !item->points.isEmpty()) {
                bx = item->points.first().x();
                by = item->points.first().y();
            }
        }
    const double cosLat = param.cosLat;
    QVector<qint32> outline;
    for (const BlockGraphObject* b : qAsConst(props->blocks))
        for (int i = 0; i < b->count; ++i) {
            const AbsGraphObject* item = b->items[i];
            int type;
            // Item types 4, 6 and 7 are painted as filled polygons, type 3 as an open line; items
            // of other types are not drawn.
            switch (item->type) {
            case 4: case 6: case 7: type = 7; break;
            case 3: type = 6; break;
            default: continue;
            }
            const QVariant brush = item->props.value(QStringLiteral("Brush"));
            const QVariant pen = item->props.value(QStringLiteral("Color"));
            painter.setBrush(QBrush(brush.canConvert<QColor>() ? brush.value<QColor>() : QColor()));
            // An item without "PixelWidth" gets width 0, which Qt draws as a line one pixel wide
            // at any scale.
            painter.setPen(QPen(pen.canConvert<QColor>() ? pen.value<QColor>() : QColor(),
                                item->props.value(QStringLiteral("PixelWidth")).toInt()));
            const int m = item->points.size();
            // The anchor item only gives the position and is not drawn itself.
            if (m < 1 || item->name == QLatin1String("BasePoint"))
                continue;
            // Each point relative to the anchor, in the outline's form (x shrunk by the latitude, y
            // southward); the transforms place it on the object's point. 64-bit: damaged blocks
            // may hold any coordinates.
            outline.resize(2 * m);
            for (int k = 0; k < m; ++k) {
                const QPoint& pt = item->points.at(k);
                // With the anchor at (500, 500), cosLat 0.5 and a point at (300, 700) the pair is
                // (100, -200). Values beyond 32 bits are held at the limits.
                outline[2 * k] = qint32(qBound<qint64>(INT_MIN, qint64((bx - pt.x()) * cosLat), INT_MAX));
                outline[2 * k + 1] = qint32(qBound<qint64>(INT_MIN, by - pt.y(), INT_MAX));
            }
            // The copy keeps the object's point and swaps the outline. It points into the local
            // vector, which must not be resized until the transform has returned.
            PointSource src = anchor;
            src.outline = outline.constData();
            src.outlineCount = m;
            int n = 0;
            const bool visible =
                flat ? transformFlat(src, param, signBuffer, n) : transformGlobe(src, param, signBuffer, n);
            if (visible)
                paintObject(painter, o, props, signBuffer.constData(), n, type);
        }
}

// Draws the objects of one layer piece with the pen and brush the caller has set. Objects outside
// the area or too small to see are dropped by their boxes, the others are projected and painted.
// With hits given, it also finds out after each object whether the probe pixel was painted and
// collects that object's id.
void MAPControl::drawPiece(TMapControl* view, QPainter& painter, Layer* piece, FunObjParam& param, bool flat,
                           qint64 Rd, QList<qint64>* hits, QImage* hitImage)
{
    Q_UNUSED(view);
    LayerProperties* props = piece->props;
    const Region* page = piece->region;
    const qint32* words = page->words.constData();
    const int wordCount = page->words.size();
    // The clip fields of param serve twice: on entry they hold the area in map units, during the
    // transforms the window in pixels. This copy serves the box tests and restores them after each
    // object.
    const int area[4] = {param.clipLeft, param.clipTop, param.clipRight, param.clipBottom};
    // On a sphere of Rd pixels 1800000000 units span pi * Rd pixels, so this is about three
    // pixels. At Rd 637814 it is some 2822 units.
    const double minSize = 1800000000.0 / double(qMax<qint64>(1, Rd));
    bool penOff = false;
    const QRgb probeColour = qRgb(0, 0, 1);
    for (const Object& o : piece->objects) {
        if (o.maxX < area[0] || o.minX > area[2] || o.maxY < area[1] || o.minY > area[3])
            continue;
        // Objects this small in both directions are skipped. Captions and signs are exempt, since
        // their size on screen does not follow from the box, and so is hit testing.
        if (!hits && o.maxX - o.minX <= minSize && o.maxY - o.minY <= minSize && props->Type != 12 && !props->isSignLayer())
            continue;
        // Objects whose points leave the page's point block are skipped whole.
        if (o.first < 0 || qint64(o.first + o.count) * 2 > wordCount)
            continue;
        PointSource src;
        src.pairs = words + 2 * o.first;
        src.count = o.count;
        bool painted = false;
        if (props->isSignLayer()) {
            // Sign objects without points, or an outline shorter than its count, draw nothing.
            if (props->signCount < 1 || o.count < 1 || props->signOutline.size() < 4 + 2 * props->signCount)
                continue;
            // Four values precede the outline's points, so a sign of 6 points needs at least 16
            // values, which the test above makes sure of.
            src.outline = props->signOutline.constData() + 4;
            src.outlineCount = props->signCount;
        }
        // The transforms count against the screen window while they run.
        param.clipLeft = -2000;
        param.clipTop = -2000;
        param.clipRight = 4000;
        param.clipBottom = 4000;
        // hitTest shifts the projection so that the tested pixel lies at the origin; a small
        // window around it is enough.
        if (hits) {
            param.clipLeft = param.clipTop = -100;
            param.clipRight = param.clipBottom = 100;
        }
        if (o.parts.isEmpty()) {
            int n = 0;
            const bool visible = flat ? transformFlat(src, param, buffer, n) : transformGlobe(src, param, buffer, n);
            // Captions go on even when the transform reports them as not visible; paintObject
            // itself drops those with fewer than two points.
            if (visible || props->Type == 12) {
                if (!props->blocks.isEmpty())
                    drawSign(painter, o, src, props, param, flat);
                else
                    paintObject(painter, o, props, buffer.constData(), n,
                                props->isSignLayer() ? (props->Type == 6 ? 6 : 7) : props->Type);
                painted = true;
            }
        } else {
            QPainterPath path;
            int start = 0;
            for (quint16 partCount : o.parts) {
                // The parts lie one after another in the object's points: with counts 5 and 4 the
                // second starts at pair 5. The start moves on for invisible parts as well, or the
                // next one would read the wrong points.
                PointSource part = src;
                part.pairs = src.pairs + 2 * start;
                part.count = partCount;
                start += partCount;
                int n = 0;
                const bool visible = flat ? transformFlat(part, param, buffer, n) : transformGlobe(part, param, buffer, n);
                if (visible && n > 0) {
                    path.moveTo(buffer[0]);
                    for (int i = 1; i < n; ++i)
                        path.lineTo(buffer[i]);
                    path.closeSubpath();
                }
            }
            if (!path.isEmpty()) {
                // All rings are in one path, so a ring inside another is left open as a hole.
                path.setFillRule(Qt::OddEvenFill);
                if (!penOff) {
                    painter.setPen(Qt::NoPen);
                    penOff = true;
                }
                painter.drawPath(path);
                painted = true;
            }
        }
        // Must be reached for every object that got as far as the pixel window; a new continue
        // between the two would leave that window in place for the next piece.
        param.clipLeft = area[0];
        param.clipTop = area[1];
        param.clipRight = area[2];
        param.clipBottom = area[3];
        if (hits && painted && hitImage) {
            // The probe pixel starts in a known colour, so a change shows that this object covered
            // it. Its id is noted and the spot refilled, which lets objects lying beneath later
            // ones be found too. The painter has to draw on hitImage for this to work.
            if ((hitImage->pixel(1, 1) & 0xffffff) != (probeColour & 0xffffff)) {
                hits->append(o.id);
                painter.save();
                painter.resetTransform();
                painter.setClipping(false);
                // With the transform and clipping off and source mode on, the fill replaces the
                // pixels exactly, whatever was set for the piece.
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.fillRect(QRect(0, 0, 10, 10), QColor(probeColour));
                painter.restore();
            }
        }
    }
}

// Brings the pages for the view up to date, sets up the projection, and draws layer by layer. For
// a partial redraw only the areas a and b are painted. The projection is worked on in a copy, so
// the caller's param stays unchanged.
void MAPControl::draw(TMapControl* view, QPainter& painter, const TPoint& centre, qint64 Rd, bool partial,
                      const QRect& a, const QRect& b, FunObjParam& param)
{
    DeleteMap(view, false);
    if (view->bFromBase)
        LoadMap_fromBase(view);
    else
        LoadMap(view);
    const bool flat = view->b2D || view->bWebMap;
    const int W = 2 * view->centerX, H = 2 * view->centerY;
    FunObjParam p = param;
    p.mode = 0;
    p.simplify = true;
    p.screenX = view->centerX;
    p.screenY = view->centerY;
    // In the flat view the centre is in map units: a centre.y of 600000000 is 60 degrees and
    // cosLat 0.5. On the globe it is in pixels on the sphere, so dividing by Rd gives the angle in
    // radians.
    if (flat) {
        p.mapX = centre.x;
        p.mapY = centre.y;
        // Bounded before the conversion, as the product can exceed what an int holds.
        p.pixR = int(qBound<double>(1.0, double(Rd) * double(view->fScale), 2e9));
        p.cosLat = std::cos(double(centre.y) * kPi / 1.8e9);
    } else {
        p.mapX = centre.x;
        p.mapY = centre.y;
        p.pixR = int(Rd);
        p.sinLat = std::sin(-double(centre.y) / double(Rd));
        p.cosLat = std::cos(-double(centre.y) / double(Rd));
    }
    // The visible area in geo units (x longitude, y colatitude).
    p.clipLeft = view->frameWest;
    p.clipTop = view->frameNorthColat;
    p.clipRight = view->frameEast;
    p.clipBottom = view->frameSouthColat;
    if (p.clipLeft < -1800000000 || p.clipRight > 1800000000) {
        // The frame crosses the date line: take every longitude.
        p.clipLeft = -1800000000;
        p.clipRight = 1800000000;
    }
    painter.save();
    if (partial)
        painter.setClipRegion(QRegion(a.normalized()) + QRegion(b.normalized()));
    else
        painter.setClipRect(QRect(0, 0, W, H));
    // The windows drawn: the whole picture, or the strips of a partial redraw. Near the ground (a
    // sphere much larger than the picture) the frame maps linearly to the picture, so a strip's
    // geographic box follows from its pixels, widened for pens, labels and signs that reach past
    // their boxes; only the objects of the strips are then transformed.
    struct Window
    {
        QRect rect;
        qint32 clip[4];
    };
    QVector<Window> windows;
    const bool strips = selectByStrips && partial && !flat && Rd > 20LL * qMax(W, H) && p.clipLeft > -1800000000
                        && p.clipRight < 1800000000 && W > 0 && H > 0;
    if (strips) {
        // Map units per pixel. A frame 10000000 units wide on a picture of 1000 pixels gives gx
        // 10000; a strip whose left edge is pixel 200 then starts (200 - 64) * 10000 = 1360000
        // units east of the frame's edge. right() and bottom() name the last pixel inside, hence
        // the + 1.
        const double gx = double(p.clipRight - p.clipLeft) / W, gy = double(p.clipBottom - p.clipTop) / H;
        for (const QRect& r : {a.normalized(), b.normalized()}) {
            if (r.width() <= 0 || r.height() <= 0)
                continue;
            const int m = 64; // pixels of margin
            Window w{r, {qint32(qMax<double>(-1800000000, p.clipLeft + (r.left() - m) * gx)),
                         qint32(qMax<double>(-1, p.clipTop + (r.top() - m) * gy)),
                         qint32(qMin<double>(1800000000, p.clipLeft + (r.right() + 1 + m) * gx)),
                         qint32(qMin<double>(1810000000, p.clipTop + (r.bottom() + 1 + m) * gy))}};
            windows << w;
        }
    } else {
        // The rectangle stays empty for a partial redraw because it is used only with strips; the
        // clip region set above remains in force.
        windows << Window{partial ? QRect() : QRect(0, 0, W, H), {p.clipLeft, p.clipTop, p.clipRight, p.clipBottom}};
    }
    const int scale = view->scale;
    // The statistics window, while shown, gets the page level and each layer's drawing time; a
    // catalogue entry n from the fourth on has row n - 2 (the level row and the table's layers).
    QStandardItemModel* stat = viewGlobals().statModel;
    if (!(viewGlobals().wStatistic && viewGlobals().wStatistic->isVisible()))
        stat = nullptr;
    if (stat && stat->rowCount() > 0)
        stat->setItem(0, 1, new QStandardItem(QString::number(view->scaleLevel)));
    QElapsedTimer layerClock;
    // Catalogue order is drawing order: a layer is drawn from every page before the next one
    // begins, so later layers lie on top across page borders.
    for (int entry = 0; entry < layerProps.size(); ++entry) {
        LayerProperties* props = layerProps.at(entry);
        // Both limits are exclusive: with Max_Scale 5000 the layer is gone at scale 5000.
        if (!props->Visible || !(props->Min_Scale < scale && scale < props->Max_Scale))
            continue;
        layerClock.start();
        // Writes the layer's time when the loop body is left, so the picture layers that end with
        // continue are timed too. The three built-in entries come to rows -2 to 0 and are passed
        // over. The clock is declared outside the loop because it is held by reference.
        struct StatRow
        {
            QStandardItemModel* model;
            int row;
            const QElapsedTimer& clock;
            ~StatRow()
            {
                if (model && row >= 1 && row < model->rowCount())
                    model->setItem(row, 1, new QStandardItem(QString::number(clock.elapsed())));
            }
        } statRow{stat, entry - 2, layerClock};
        // A layer of type 10 draws no page objects: it marks the place in the order where the
        // pictures of this level go.
        if (props->Type == 10) {
            for (const MapPicture* pic : qAsConst(mapPictures())) {
                if (pic->level != view->scaleLevel)
                    continue;
                // A picture is projected by two opposite corners and stretched between them;
                // normalized() allows for corners that arrive in swapped order.
                const qint32 corners[4] = {pic->minX, pic->minY, pic->maxX, pic->maxY};
                PointSource src;
                src.pairs = corners;
                src.count = 2;
                FunObjParam pp = p;
                pp.mode = 10;
                pp.simplify = false;
                pp.clipLeft = pp.clipTop = -2000;
                pp.clipRight = pp.clipBottom = 4000;
                int n = 0;
                const bool ok = flat ? transformFlat(src, pp, buffer, n) : transformGlobe(src, pp, buffer, n);
                if (ok && n >= 2)
                    painter.drawImage(QRect(buffer[0], buffer[1]).normalized(), pic->image);
            }
            continue;
        }
        for (Region* page : qAsConst(pages)) {
            if (page->scaleIndex != view->scaleLevel)
                continue;
            for (Layer* piece : qAsConst(page->pieces)) {
                if (piece->props != props)
                    continue;
                // Radius at which a line of the layer is one pixel wide. For types 4 and 6 with
                // Width 5000 it is 127562, so at Rd 637814 the pen is 5 pixels wide, subject to
                // Max_Size. Type 5 layers use it as a threshold and appear only when Rd is larger.
                // With the default kEarth the width is 0 at smaller radii, which Qt draws as one
                // pixel.
                qint64 O = kEarth;
                if (props->Type == 5) {
                    O = props->Width == 0 ? kEarth : kEarth / qAbs(qint64(props->Width));
                    if (!(O < Rd))
                        continue;
                } else if ((props->Type == 4 || props->Type == 6) && props->Width >= 1) {
                    O = qMax<qint64>(1, kEarth / props->Width);
                }
                const int width = int(qMin<qint64>(props->Max_Size, Rd / qMax<qint64>(1, O)));
                QPen pen(QColor(QRgb(props->Pen_Color)), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
                if (props->Type == 15) {
                    // Kinds 0 to 11 combine four line patterns with three widths: the group of
                    // three picks the pattern, the remainder the width. Kind 4 is dotted and 2
                    // pixels wide, kind 5 dotted and 3 wide; remainder 0 keeps the width worked
                    // out above.
                    switch (props->Kind) {
                    case 0: case 1: case 2: pen.setStyle(Qt::DashLine); break;
                    case 3: case 4: case 5: pen.setStyle(Qt::DotLine); break;
                    case 6: case 7: case 8: pen.setStyle(Qt::DashDotLine); break;
                    case 9: case 10: case 11: pen.setDashPattern({7, 2, 2, 2, 2, 2}); break;
                    default: break;
                    }
                    if (props->Kind <= 11 && props->Kind % 3 == 1)
                        pen.setWidth(2);
                    else if (props->Kind <= 11 && props->Kind % 3 == 2)
                        pen.setWidth(3);
                    else if (props->Kind == 12 || props->Kind == 14 || props->Kind == 16)
                        pen.setWidth(5);
                    else if (props->Kind == 13 || props->Kind == 15)
                        pen.setWidth(4);
                }
                QBrush brush(argb(props->Brush_Color));
                // Types 0 to 14 are Qt's own brush style numbers. 15 would be a gradient in Qt,
                // which setStyle cannot make, and stands for the texture here.
                if (props->Type == 2 && props->Brush_Type < 15 && props->Brush_Type >= 0)
                    brush.setStyle(Qt::BrushStyle(props->Brush_Type));
                else if (props->Type == 2 && props->Brush_Type == 15)
                    brush.setTextureImage(layerTexture());
                painter.setPen(pen);
                painter.setBrush(brush);
                // Gives captions of layers that are not transparent their filled box. Type 15 is
                // left out because its Kind selects the line pattern.
                if (!props->Transparent && props->Type != 15 && props->Kind != 12)
                    props->Kind = 1;
                // An object that meets both strips is drawn in each, cut to that strip's
                // rectangle.
                for (const Window& w : qAsConst(windows)) {
                    if (strips)
                        painter.setClipRect(w.rect);
                    p.clipLeft = w.clip[0];
                    p.clipTop = w.clip[1];
                    p.clipRight = w.clip[2];
                    p.clipBottom = w.clip[3];
                    drawPiece(view, painter, piece, p, flat, Rd, nullptr, nullptr);
                }
                // Puts the clip back to both strips, which a following picture layer relies on.
                if (strips)
                    painter.setClipRegion(QRegion(a.normalized()) + QRegion(b.normalized()));
            }
        }
    }
    painter.restore();
}

// Finds the objects under a pixel by drawing them: the projection is shifted so that the pixel
// falls at the picture's origin, and drawPiece watches a spot there. Ids are added in drawing
// order, so the topmost object comes last.
void MAPControl::hitTest(TMapControl* view, QPainter& painter, const QPoint& pixel, QList<qint64>* ids)
{
    const qint64 R = qMax<qint64>(1, kEarth / qMax(1, view->scale));
    FunObjParam p;
    p.simplify = false;
    p.mode = 0;
    const bool flat = view->b2D || view->bWebMap;
    if (flat) {
        int cx = view->width() / 2, cy = view->height() / 2;
        view->ConvPixelCoordTo2D(cx, cy);
        p.mapX = cx;
        p.mapY = cy;
        p.pixR = int(qBound<double>(1.0, double(R) * double(view->fScale), 2e9));
        p.cosLat = std::cos(double(cy) * kPi / 1.8e9);
        // With a view 800 wide and pixel.x 300 the centre is placed at 100, which puts the tested
        // pixel at 0.
        p.screenX = view->width() / 2 - pixel.x();
        p.screenY = view->height() / 2 - pixel.y();
    } else {
        p.mapX = view->imagePos.x;
        p.mapY = view->imagePos.y;
        p.pixR = int(R);
        p.sinLat = std::sin(-double(p.mapY) / double(R));
        p.cosLat = std::cos(-double(p.mapY) / double(R));
        // The projection is centred on imagePos, so its distance from viewPos is added to stay
        // with what the view shows at that pixel.
        p.screenX = view->centerX - pixel.x() + view->imagePos.x - view->viewPos.x;
        p.screenY = view->centerY - pixel.y() + view->imagePos.y - view->viewPos.y;
    }
    // The whole range of the map, so no object is dropped by its box.
    p.clipLeft = -1800000000;
    p.clipTop = -1;
    p.clipRight = 1800000000;
    p.clipBottom = 1810000000;
    const int level = view->pageLevel(view->scale);
    // Lays down the probe colour that drawPiece compares with; the two must stay equal, or the
    // first object drawn would count as a hit wherever it lies.
    painter.fillRect(QRect(0, 0, 10, 10), QColor(qRgb(0, 0, 1)));
    for (LayerProperties* props : qAsConst(layerProps)) {
        if (!props->Visible)
            continue;
        for (Region* page : qAsConst(pages)) {
            if (page->scaleIndex != level)
                continue;
            for (Layer* piece : qAsConst(page->pieces)) {
                if (piece->props != props)
                    continue;
                QPen pen(QColor(QRgb(props->Pen_Color)), 2);
                QColor bc = argb(props->Brush_Color);
                // With alpha 0 the inside leaves the probe pixel unchanged, so areas of
                // transparent layers are hit only at their edge.
                if (props->Transparent)
                    bc.setAlpha(0);
                painter.setPen(pen);
                painter.setBrush(bc);
                drawPiece(view, painter, piece, p, flat, R, ids, view->hitImage);
            }
        }
    }
}

} // namespace NSMap
