// Input of the map view: drag, wheel zoom around the cursor, window activation, keys, hover.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "common/interfaces.h"
#include "plugins/Lumo/htmlview.h"
#include "plugins/Lumo/mainwidget.h"
#include "plugins/Lumo/mapview.h"

namespace NSMap {

namespace {
// Divided by the scale this gives R, the pixels per radian: at scale 10000 R is 63781 and a full
// turn about 400748 pixels.
constexpr qint64 kEventsEarth = 637814000LL;
constexpr double kTwoPi = 6.283185307179586;
} // namespace

// In presentation mode the map centre may lie off the widget's middle. With a width of 800 and
// centerX at 300, x 500 becomes 400, the value atoG is then given.
QPoint TMapControl::presentationOffset(const QPoint& p) const
{
    if (!bPresent)
        return p;
    return QPoint(p.x() - (width() / 2 - centerX), p.y() - (height() / 2 - centerY));
}

void TMapControl::mousePressEvent(QMouseEvent* event)
{
    const int x = event->pos().x(), y = event->pos().y();
    if (event->button() == Qt::LeftButton) {
        const double R = double(qMax<qint64>(1, kEventsEarth / qMax(1, scale)));
        // Starts a drag by adding the pointer position to both anchors, so that anchor minus
        // pointer is the centre during the move. targetPos.x is stretched by the cosine: at cosLat
        // 0.5 a press at x 100 adds 200 to it, but 100 to dragRef.x.
        dragRef.x += x;
        dragRef.y += y;
        targetPos.x = int(double(targetPos.x) + std::floor(double(x) / cosLat));
        targetPos.y += y;
        // Takes off a full turn once the target lies more than one turn out, in either direction.
        if (double(targetPos.x) / R > kTwoPi)
            targetPos.x = int(double(targetPos.x) - kTwoPi * R);
        if (double(targetPos.x) / R < -kTwoPi)
            targetPos.x = int(double(targetPos.x) + kTwoPi * R);
        bDragging = true;
    } else if (event->button() == Qt::RightButton) {
        QList<MapPrimitiveRib> objectHits, primitiveHits;
        {
            // Drawing the model into hitImage collects what lies under the point. The block ends
            // the painter before any signal goes out.
            QPainter painter(hitImage);
            TPoint p;
            p.x = x;
            p.y = y;
            DrawDinamicModel(&painter, p, &objectHits, &primitiveHits);
        }
        if (notifyer && !objectHits.isEmpty())
            emit notifyer->OnDynamicObjectsClickedSignal(&objectHits);
        if (notifyer && !primitiveHits.isEmpty() && mapModel) {
            // Turns index paths into pointers and skips a hit as soon as one of its indices no
            // longer fits the model. The lists are locals, so receivers may use them only during
            // the emit.
            QList<MapQt::MapPrimitive*> pointers;
            for (const MapPrimitiveRib& r : qAsConst(primitiveHits)) {
                MapQt::MapRegion* region = mapModel->value(r.region, nullptr);
                if (!region || r.layer < 0 || r.layer >= region->layers.size())
                    continue;
                MapQt::MapLayer* layer = region->layers.at(r.layer);
                if (!layer || r.object < 0 || r.object >= layer->objects.size())
                    continue;
                MapQt::MapObject* object = layer->objects.at(r.object);
                if (!object || r.primitive < 0 || r.primitive >= object->primitives.size())
                    continue;
                if (MapQt::MapPrimitive* prim = object->primitives.at(r.primitive))
                    pointers << prim;
            }
            emit notifyer->OnMapPrimitivesClickedPtrSignal(&pointers, x, y, event);
            emit notifyer->OnMapPrimitivesClickedSignal(&primitiveHits, x, y, event);
        }
        if (!bPresent) {
            QList<qint64> ids;
            CheckMap(QPoint(x, y), &ids);
            if (notifyer && !ids.isEmpty())
                emit notifyer->OnObjectsClickedSignal(&ids);
        }
    }
    const QPoint g = presentationOffset(event->pos());
    int lon = g.x(), lat = g.y();
    atoG(lon, lat, 1);
    if (notifyer)
        emit notifyer->OnMapMouseDownSignal(lon, lat, event);
    // A press also makes this view the active one. Both views are repainted, and the scale is
    // announced because it may differ from that of the previous view.
    if (mainWidget && mainWidget->active != this && mainWidget->views.contains(this)) {
        TMapControl* previous = mainWidget->active;
        mainWidget->active = this;
        if (previous)
            previous->repaint();
        repaint();
        if (notifyer)
            emit notifyer->OnMapScaleChangedSignal(scale);
    }
}

void TMapControl::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->pos().x(), y = event->pos().y();
    if (x == lastMouseX && y == lastMouseY)
        return;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    lastMouseX = x;
    lastMouseY = y;
    if (bDragging) {
        const double R = double(qMax<qint64>(1, kEventsEarth / qMax(1, scale)));
        const double c = std::cos(double(centerY / 2 - targetPos.y) / R);
        const double oldCos = cosLat;
        centerPos.x = int(double(targetPos.x) - std::floor(double(x) / oldCos));
        double nc = std::fabs(c);
        if (nc < 0.0001)
            nc = 0.0001;
        cosLat = nc;
        const double s = c * 400000;
        // Rebuilds the target for the new cosine, so that target minus stretched pointer gives the
        // same centre and the map does not jump sideways.
        if (scale > s && nc != oldCos)
            targetPos.x = int(double(centerPos.x) + std::floor(double(lastMouseX) / nc));
        centerPos.y = targetPos.y - y;
        viewPos.y = dragRef.y - y;
        viewPos.x = dragRef.x - x;
        shiftLimit = int(s);
        // The redraw by an offset is used only up to scale 5500 and with a cosine above 0.2. s
        // keeps the sign of c, so a negative cosine leads to the full redraw.
        if (s > scale && nc > 0.2 && scale <= 5500) {
            ReDraw(centerPos, viewPos.x - imagePos.x, viewPos.y - imagePos.y, 0);
        } else {
            viewPos = imagePos = centerPos;
            ReDraw(centerPos, 0, 0, 0);
        }
        viewPos = imagePos = centerPos;
        dragRef.x = centerPos.x + x;
        repaint();
        if (notifyer)
            emit notifyer->OnMapMovedSignal();
        // Dragging by hand ends the following of an object, which this view owns.
        delete followed;
        followed = nullptr;
    }
    const QPoint g = presentationOffset(event->pos());
    int lon = g.x(), lat = g.y();
    atoG(lon, lat, 1);
    if (notifyer)
        emit notifyer->OnMapMouseMoveSignal(lon, lat, event);
}

void TMapControl::mouseReleaseEvent(QMouseEvent* event)
{
    const int x = event->pos().x(), y = event->pos().y();
    if (bDragging) {
        // Takes off what the press added, with the cosine of the last move, before the view is
        // redrawn.
        dragRef.x -= x;
        dragRef.y -= y;
        targetPos.x = int(double(targetPos.x) - std::floor(double(x) / cosLat));
        targetPos.y -= y;
        bDragging = false;
        setWindowState(Qt::WindowNoState);
        ReDraw();
    }
    int lon = x, lat = y;
    atoG(lon, lat, 1);
    if (notifyer)
        emit notifyer->OnMapMouseUpSignal(lon, lat, event);
}

void TMapControl::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // Small deltas (touchpads, fine wheels) add up to whole notches of 120; a notch acts as it
    // always did, several at once as one larger step.
    wheelRest += event->angleDelta().y();
    // Division rounds towards zero, so the rest keeps its sign: a sum of 150 gives one notch and
    // leaves 30, and -150 gives -1 and leaves -30.
    const int notches = wheelRest / 120;
    if (notches == 0)
        return;
    wheelRest -= notches * 120;
    const qint64 steps = qint64(notches) * 15;
    if (bPresent && !bMapManage) {
        if (steps > 0)
            fScale = fScale < 2.5f ? float(double(fScale) * double(steps) / 10.0) : 2.5f;
        else
            fScale = fScale > 0.25f ? float(double(fScale) * 10.0 / double(-steps)) : 0.25f;
    }
    qint64 s = (bPresent && !bMapManage) ? presentScale : scale;
    if (!(bPresent && !bMapManage)) {
        // One notch is 15 steps, a factor of 1.5: from 10000 it zooms in to 6666 or out to 15000.
        // Two notches at once zoom in to 3333.
        if (steps > 0) {
            if (s > 10)
                s = s * 10 / steps;
        } else if (s <= 19999999) {
            s = (-steps * s) / 10;
        }
    }
    const int ns = clampScale(s);
    const QPoint pos = event->position().toPoint();
    int ax = pos.x(), ay = pos.y();
    // The point under the cursor must be read before the scale changes, as it is what the loop
    // below brings back there.
    atoG(ax, ay, 1);
    SetMapCoordinate(ax, ay, false);
    SetScale(ns, false);
    // The first step puts a back under the cursor to first order; on the globe the curvature
    // leaves a few pixels at world scales, so the same correction runs again from where it landed.
    for (int pass = 0; pass < 3; ++pass) {
        int bx = pos.x(), by = pos.y();
        atoG(bx, by, 1);
        if (qAbs(qint64(bx) - ax) <= scale && qAbs(qint64(by) - ay) <= scale)
            break;
        int cx = ax, cy = ay;
        if (pass > 0)
            GetMapCoordinate(cx, cy);
        // Moves the centre by the remaining error: with a at 1000 and b at 1300, a centre of 1000
        // goes to 700. The sum is made in 64 bits because two longitudes near the limit overflow
        // an int.
        const qint64 nx = qint64(cx) + ax - bx, ny = qint64(cy) + ay - by;
        SetMapCoordinate(int(qBound<qint64>(-1800000000, nx, 1800000000)),
                         int(qBound<qint64>(-900000000, ny, 900000000)), false);
    }
    ReDraw();
    if (notifyer)
        emit notifyer->OnMapScaleChangedSignal(ns);
    repaint();
}

void TMapControl::wheelEvent_html(QWheelEvent* event)
{
    webWheelRest += event->angleDelta().y();
    // A turn of 120 gives 1 and leaves 40, the next gives 2 and leaves 0; either way the zoom
    // changes by one level at most, between 3 and 17.
    const int q = webWheelRest / 80;
    webWheelRest -= q * 80;
    if (q < 0 && webZoom > 3)
        --webZoom;
    else if (q > 0 && webZoom < 17)
        ++webZoom;
    runScript(QStringLiteral(" map.zoomTo( %0 ); ").arg(webZoom));
    // Maps the zoom level linearly to a scale for the listeners: level 17 gives 1 and level 3
    // gives 3999999.
    if (notifyer)
        emit notifyer->OnMapScaleChangedSignal(int((17.00000350000175 - webZoom) * 3999998 / 14 + 0.5));
    ReDraw();
}

void TMapControl::resizeEvent(QResizeEvent* event)
{
    Q_UNUSED(event);
    // The web view is sized by hand, and only while it is in use.
    if (bWebMap && webView)
        webView->resize(size());
    ReDraw();
}

void TMapControl::keyPressEvent(QKeyEvent* event)
{
    // Accepted, so the key does not travel on to the parent widget; other code learns of it
    // through the notifier. Escape sends its own signal and then the general one.
    event->accept();
    if (event->key() == Qt::Key_Escape && notifyer)
        emit notifyer->OnKeyPressEscSignal();
    if (event->key() == Qt::Key_F7 && viewGlobals().wStatistic)
        viewGlobals().wStatistic->show();
    if (notifyer)
        emit notifyer->OnMapKeyPressSignal(event->key());
}

bool TMapControl::event(QEvent* e)
{
    // Focus follows the pointer, so keys go to the view under it without a click.
    if (e->type() == QEvent::Enter)
        setFocus(Qt::MouseFocusReason);
    else if (e->type() == QEvent::ToolTip && bToolTips)
        generateToolTip();
    return QWidget::event(e);
}

} // namespace NSMap
