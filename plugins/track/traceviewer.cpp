#include "plugins/track/traceviewer.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCursor>
#include <QDateTime>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <cmath>

#include "common/interfaces.h"
#include "plugins/track/playroute.h"

namespace {

const int kRegionKey = MapQt::RegionPlayer;
// Points of the tracks a turn of the event loop shows (some 10 ms of drawing).
constexpr qint64 kRevealPointsPerTurn = 100000;

QString timeText(uint t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(t)).toString(QStringLiteral("hh:mm:ss dd.MM.yyyy"));
}

MapQt::MapObject* newObject(MapQt::MapLayer* layer, bool visible)
{
    auto* o = new MapQt::MapObject;
    o->visible = visible;
    layer->objects.append(o);
    return o;
}

} // namespace

TraceViewer::TraceViewer(QObject* parent) : QObject(parent)
{
    parkingMenu = new QMenu();
    parkingMenu->setObjectName(QStringLiteral("menuViewPark"));
    parkingAction = parkingMenu->addAction(tr("View parking"));
    connect(parkingAction, &QAction::triggered, this, qOverload<>(&TraceViewer::viewParking));
    revealTimer.setSingleShot(true);
    revealTimer.setInterval(0);
    connect(&revealTimer, &QTimer::timeout, this, &TraceViewer::revealMore);
}

TraceViewer::~TraceViewer()
{
    leaveModel();
    // The markers go with the marker object; the tracks' pointers are their players' to drop.
    delete ownRegion;
    ownRegion = nullptr;
    delete parkingMenu;
}

void TraceViewer::setKernelInterface(KernelInterface* k)
{
    kernel = k;
}

MapQt::DinamicMapModel* TraceViewer::liveModel() const
{
    return map ? map->GetMapModel(mapIndex) : nullptr;
}

void TraceViewer::setActiveMapModel(int index)
{
    MapInterface* m = kernel ? kernel->GetMapInterface() : nullptr;
    if (!m || m != map) {
        // The old model is checked under the old index before the index changes.
        leaveModel();
        map = m;
    }
    MapQt::DinamicMapModel* fresh = map ? map->GetMapModel(index) : nullptr;
    if (fresh != model) {
        // The region moves to the new map: never left behind in the old one, never doubled.
        leaveModel();
    }
    mapIndex = index;
    model = fresh;
    if (!map)
        return;
    if (!ownRegion) {
        ownRegion = new MapQt::MapRegion;
        trackLayer = new MapQt::MapLayer;
        markerLayer = new MapQt::MapLayer;
        ownRegion->layers << trackLayer << markerLayer;
        layerIndex = ownRegion->layers.indexOf(trackLayer);
    }
    enterRegion();
    connectNotifier(map->GetMapNotifyer(mapIndex));
}

void TraceViewer::enterRegion()
{
    if (model && ownRegion && model->region(kRegionKey) != ownRegion)
        model->insert(kRegionKey, ownRegion);
}

void TraceViewer::leaveModel()
{
    if (!model)
        return;
    if (liveModel() == model) {
        // Only our own region: the other player may hold the key now.
        if (model->region(kRegionKey) == ownRegion)
            model->take(kRegionKey);
    } else if (ownRegion) {
        // The model we were in is gone and may have freed our region with it: forget it
        // rather than free it twice.
        forgetMarkers();
        ownRegion = nullptr;
        trackLayer = markerLayer = nullptr;
        tracksObj = markersObj = parkingObj = labelsObj = nullptr;
    }
    model = nullptr;
}

void TraceViewer::connectNotifier(Notifyer* n)
{
    if (n == notifier)
        return;
    if (notifier)
        disconnect(notifier, nullptr, this, nullptr);
    notifier = n;
    if (!n)
        return;
    connect(n, &Notifyer::OnMapMouseMoveSignal, this, &TraceViewer::OnMouseMove);
    connect(n, &Notifyer::OnMapPrimitivesClickedSignal, this, &TraceViewer::OnPrimitivesClicked);
    connect(n, &Notifyer::OnMapPrimitivesHintedSignal, this, &TraceViewer::OnMapPrimitivesHinted);
    connect(n, &Notifyer::OnChangeCountMapsSignal, this, &TraceViewer::OnChangeCountMaps);
    connect(n, &Notifyer::OnMapMovedSignal, this, &TraceViewer::OnMapMoved);
}

void TraceViewer::forgetMarkers()
{
    if (!tracks)
        return;
    for (PlayRoute* t : qAsConst(*tracks))
        if (t)
            t->marker = nullptr;
}

void TraceViewer::clear()
{
    if (!map)
        return;
    // The markers die with their object: a stale address compared later could match a new one.
    forgetMarkers();
    for (MapQt::MapLayer* layer : {trackLayer, markerLayer}) {
        if (!layer)
            continue;
        qDeleteAll(layer->objects);
        layer->objects.clear();
    }
    tracksObj = markersObj = parkingObj = labelsObj = nullptr;
    revealTimer.stop();
    revealNext = -1;
    lastParking = -1;
    map->RepaintMap(mapIndex);
}

void TraceViewer::setup(QMap<int, PlayRoute*>* trackTable, QAbstractItemModel* parkingModel)
{
    if (!map || !ownRegion)
        return;
    clear();
    enterRegion();
    markersObj = newObject(markerLayer, true);
    labelsObj = newObject(trackLayer, labelMode());
    tracksObj = newObject(trackLayer, true);
    parkingObj = newObject(trackLayer, showParking);
    map->RepaintMap(mapIndex);
    tracks = trackTable;
    if (tracks)
        for (PlayRoute* t : qAsConst(*tracks))
            if (t)
                drawTrack(t);
    parking = parkingModel;
    drawParkings();
    hideLaterParts();
    map->RepaintMap(mapIndex);
}

// The traces past the first turn's points wait hidden, the parkings (drawn over them) too.
void TraceViewer::hideLaterParts()
{
    revealTimer.stop();
    revealNext = -1;
    qint64 points = 0;
    QList<MapQt::MapPrimitive*>& traces = tracksObj->primitives;
    for (int i = 0; i < traces.size(); ++i) {
        if (revealNext >= 0) {
            traces[i]->visible = false;
            continue;
        }
        points += static_cast<MapQt::MapTrace*>(traces[i])->count;
        if (points >= kRevealPointsPerTurn && i + 1 < traces.size())
            revealNext = i + 1;
    }
    if (revealNext < 0)
        return;
    showParkings(false);
    revealTimer.start();
}

void TraceViewer::revealMore()
{
    if (!tracksObj || revealNext < 0)
        return;
    qint64 points = 0;
    QList<MapQt::MapPrimitive*>& traces = tracksObj->primitives;
    while (revealNext < traces.size() && points < kRevealPointsPerTurn) {
        traces[revealNext]->visible = true;
        points += static_cast<MapQt::MapTrace*>(traces[revealNext])->count;
        ++revealNext;
    }
    if (revealNext >= traces.size()) {
        revealNext = -1;
        showParkings(true);
    } else {
        revealTimer.start();
    }
    if (map)
        map->RepaintMap(mapIndex);
}

void TraceViewer::showParkings(bool visible)
{
    if (parkingObj)
        for (MapQt::MapPrimitive* p : qAsConst(parkingObj->primitives))
            p->visible = visible;
}

void TraceViewer::drawTrack(PlayRoute* track)
{
    const QColor colour = track->color.isValid() ? track->color : generated;
    PlayData previous = track->getByIndex(0, 0);
    for (int part = 0; part < track->count(); ++part) {
        const QList<PlayData>& points = *track->partAt(part);
        const int n = points.size();
        auto* trace = new MapQt::MapTrace;
        trace->pen = new QPen(QBrush(colour), 3);
        trace->points = new QPoint[n + 2];
        trace->count = n + 1;
        trace->style = circleMode() ? 2 : 1;
        // Each part's line starts at the last point of the part before it.
        trace->points[0] = QPoint(previous.x, previous.y);
        for (int i = 0; i < n; ++i) {
            const PlayData& p = points.at(i);
            trace->points[i + 1] = QPoint(p.x, p.y);
            // Labels only where they are shown: a mode change rebuilds the drawing.
            if (labelMode()) {
                auto* label = new MapQt::MapLabel;
                label->x = p.x + 20;
                label->y = p.y;
                label->size = 6;
                label->pen = new QPen(Qt::white);
                label->brush = new QBrush(colour);
                label->text = pointLabel(p);
                labelsObj->primitives.append(label);
            }
        }
        if (n > 0)
            previous = points.last();
        tracksObj->primitives.append(trace);
    }
}

QString TraceViewer::pointLabel(const PlayData& p) const
{
    const bool timed = mode == VectorWithTime || mode == CircleWithTime;
    if (p.number <= 0) {
        QString text = QStringLiteral("P%1").arg(-qint64(p.number));
        if (timed)
            text += QLatin1Char(' ') + timeText(p.time);
        return text;
    }
    if (timed)
        return timeText(p.time);
    return labelMode() ? QString::number(p.number) : QString();
}

int TraceViewer::parkingSize(qint64 seconds)
{
    if (seconds <= 119)
        return 4;
    if (seconds <= 299)
        return 6;
    if (seconds <= 2399)
        return 10;
    if (seconds <= 7199)
        return 14;
    return 18;
}

void TraceViewer::drawParkings()
{
    if (!parking)
        return;
    for (int r = 0; r < parking->rowCount(); ++r) {
        const QModelIndex cell = parking->index(r, 2);
        auto* label = new MapQt::MapLabel;
        label->text = QStringLiteral("[ P ]");
        label->pen = new QPen(Qt::white);
        label->brush = new QBrush(QColor(85, 210, 255));
        label->size = parkingSize(cell.data(RoleLength).toLongLong());
        label->x = cell.data(RoleX).toInt();
        label->y = cell.data(RoleY).toInt();
        parkingObj->primitives.append(label);
        parking->setData(cell, parkingObj->primitives.size() - 1, RoleIcon);
    }
}

void TraceViewer::setViewMode(RouteViewMode m)
{
    if (m == mode)
        return;
    mode = m;
    if (tracks)
        setup(tracks, parking);
}

void TraceViewer::setColorGen(const QColor& c)
{
    if (!c.isValid() || c == generated)
        return;
    generated = c;
    setup(tracks, parking);
}

void TraceViewer::setShowParkIcon(bool show)
{
    showParking = show;
    if (parkingObj)
        parkingObj->visible = show;
    if (map)
        map->RepaintMap(mapIndex);
}

void TraceViewer::showObject(PlayRoute* track)
{
    if (!track || !markersObj)
        return;
    if (track->marker) {
        if (markersObj->primitives.removeOne(track->marker))
            delete track->marker;
        track->marker = nullptr;
    }
    const PlayData p = track->current();
    auto* car = new MapQt::MapCar;
    car->text = track->name;
    car->pixmap = track->icon.pixmap(46, 46);
    car->value1 = p.speed; // the marker's speed, km/h
    car->course = p.course;
    car->x = p.x;
    car->y = p.y;
    markersObj->primitives.append(car);
    track->marker = car;
}

void TraceViewer::showObjects()
{
    if (!map || !tracks)
        return;
    for (PlayRoute* t : qAsConst(*tracks))
        if (t)
            showObject(t);
    centerByDataXY();
}

void TraceViewer::centerByDataXY()
{
    if (!map || !tracks)
        return;
    for (PlayRoute* t : qAsConst(*tracks)) {
        if (t && t->followMap >= 0) {
            const PlayData p = t->current();
            map->SetMapCoordinate(p.x, p.y, mapIndex, t->followMap);
        }
    }
    map->RepaintMap(mapIndex);
}

int TraceViewer::getIndexSubMap() const
{
    return map ? map->GetActiveMap(mapIndex) : -1;
}

double TraceViewer::calcDist(int x1, int y1, int x2, int y2)
{
    const double k = 1.7453292519943295e-9; // pi / 180 * 1e-7
    const double a = (900000000.0 - y1) * k;
    const double b = (900000000.0 - y2) * k;
    const double dl = (double(x2) - double(x1)) * k;
    // Rounding can push the cosine just past 1 for close points, where acos gives NaN.
    const double c = qBound(-1.0, std::cos(a) * std::cos(b) + std::sin(a) * std::sin(b) * std::cos(dl), 1.0);
    return std::acos(c) * 6378140.0;
}

bool TraceViewer::checkCorner(QList<long>& list, long v)
{
    if (v < 0)
        return false;
    if (list.contains(v)) {
        list.clear();
        return true;
    }
    list.append(v);
    return false;
}

bool TraceViewer::isOurs(const MapPrimitiveRib& hit, MapQt::MapObject* object) const
{
    // Key 107 is shared by both players: a hit is ours only while our region is the one drawn.
    return object && model && trackLayer && hit.region == kRegionKey && model->region(kRegionKey) == ownRegion
        && hit.layer == layerIndex && hit.object == trackLayer->objects.indexOf(object);
}

QPair<int, int> TraceViewer::findCorner(PlayRoute* track, QList<MapPrimitiveRib>* hits) const
{
    const QPair<int, int> none(-1, -1);
    if (!track || !hits)
        return none;
    QList<long> seen;
    QPair<int, int> a = none;
    QPair<int, int> b = none;
    bool endA = false;
    bool endB = false;
    for (const MapPrimitiveRib& hit : qAsConst(*hits)) {
        if (!isOurs(hit, tracksObj))
            continue;
        a = track->searchByXY(hit.x1, hit.y1, &endA);
        if (checkCorner(seen, a.first))
            return a;
        b = track->searchByXY(hit.x2, hit.y2, &endB);
        if (checkCorner(seen, b.first))
            return b;
    }
    if (hits->size() != 1)
        return none;
    if (!circleMode())
        return endA ? a : endB ? b : none;
    return a != none ? a : b != none ? b : none;
}

void TraceViewer::OnPrimitivesClicked(QList<MapPrimitiveRib>* hits, int, int, QMouseEvent*)
{
    if (!tracks || !hits)
        return;
    for (PlayRoute* t : qAsConst(*tracks)) {
        if (!t)
            continue;
        const QPair<int, int> at = findCorner(t, hits);
        if (at.first >= 0 && at.second >= 0) {
            t->curPart = at.first;
            t->curIndex = at.second;
            emit setObjectByTime(t->current().time, t);
        }
    }
    for (int i = hits->size() - 1; i >= 0; --i) {
        const MapPrimitiveRib& hit = hits->at(i);
        if (!isOurs(hit, parkingObj))
            continue;
        lastParking = hit.primitive;
        if (!parking)
            return;
        for (int r = 0; r < parking->rowCount(); ++r) {
            const QModelIndex cell = parking->index(r, 2);
            if (cell.data(RoleIcon).toInt() == lastParking && cell.data(RoleMenu).toBool())
                parkingMenu->exec(QCursor::pos());
        }
        return;
    }
}

void TraceViewer::viewParking()
{
    emit viewParking(lastParking);
}

void TraceViewer::OnMouseMove(int, int, QMouseEvent* e)
{
    if (e)
        mousePos = e->globalPos();
}

void TraceViewer::OnMapPrimitivesHinted(QList<MapPrimitiveRib>* hits, int, int)
{
    if (!tracks)
        return;
    QString text;
    for (PlayRoute* t : qAsConst(*tracks)) {
        if (!t)
            continue;
        const QPair<int, int> at = findCorner(t, hits);
        if (at.first >= 0 && at.second >= 0)
            text += t->name + QStringLiteral(" - ") + timeText(t->getByIndex(at.first, at.second).time)
                + QLatin1Char('\n');
    }
    text += getParkingInfo(hits);
    if (!text.isEmpty())
        QToolTip::showText(mousePos, text);
}

QString TraceViewer::getParkingInfo(QList<MapPrimitiveRib>* hits) const
{
    if (!parking || !hits)
        return QString();
    for (int i = hits->size() - 1; i >= 0; --i) {
        const MapPrimitiveRib& hit = hits->at(i);
        if (!isOurs(hit, parkingObj))
            continue;
        for (int r = 0; r < parking->rowCount(); ++r) {
            if (parking->index(r, 2).data(RoleIcon).toInt() != hit.primitive)
                continue;
            PlayRoute* t = tracks ? tracks->value(parking->index(r, 1).data(RoleObject).toInt(), nullptr) : nullptr;
            if (!t)
                return QString();
            const uint start = parking->index(r, 0).data(RoleTime).toUInt();
            const qint64 len = parking->index(r, 2).data(RoleLength).toLongLong();
            return QStringLiteral("%1, %2, %3:%4:%5\n")
                .arg(t->name, timeText(start))
                .arg(len / 3600, 2)
                .arg((len % 3600) / 60, 2)
                .arg(len % 60, 2);
        }
        return QString();
    }
    return QString();
}

void TraceViewer::OnMapMoved()
{
    if (!map || !tracks)
        return;
    const int active = map->GetActiveMap(mapIndex);
    for (PlayRoute* t : qAsConst(*tracks))
        if (t && t->followMap == active)
            t->followMap = -1;
    emit reviewObjChecked_signal();
}

void TraceViewer::OnChangeCountMaps(int index, int count)
{
    if (!map || !tracks)
        return;
    if (index == mapIndex)
        for (PlayRoute* t : qAsConst(*tracks))
            if (t && t->followMap >= count)
                t->followMap = -1;
    emit reviewObjChecked_signal();
}
