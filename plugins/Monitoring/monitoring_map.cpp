// Monitoring: vehicles on the map. Showing and hiding markers, dynamic traces, map clicks,
// following an object and keeping a group in view of a map window.

#include "plugins/Monitoring/monitoring.h"

#include "common/tutils.h"
#include "plugins/Monitoring/monitoring_p.h"

#include <QAction>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace MonitoringDetail;

// Keeps markers and map windows in step with the object tree. Column 0 of a tree row carries
// pointers to its record and marker, and visibility, traces and clicks are worked out through
// them. cars ties a window number to the marker followed there, groups ties one to a tree row and
// the markers under it; mapStep recentres both when a marker moves. endInWindow releases a window
// before doubleClicked or GroupCenter takes it over. These tables hold plain pointers, so
// dropMapPointers has to clear them while the rows still exist.
QStandardItem* Monitoring::selectedItem() const
{
    if (!objectsModel || !objectsTree)
        return nullptr;
    const QModelIndex src = toSource(objectsTree->selectedIndex());
    return src.isValid() ? objectsModel->itemFromIndex(src.sibling(src.row(), 0)) : nullptr;
}

bool Monitoring::recentAlarm(const MobData& record) const
{
    if (!TUtils::isAlarm(record))
        return false;
    // The age is in seconds and the limit inclusive: 2 days allow 172800. A time in the future
    // gives a negative age and counts as recent.
    const qint64 age = QDateTime::currentSecsSinceEpoch() - qint64(quint32(record.time_unix));
    return age <= qint64(daysToShowObjectInAlarms) * 86400;
}

// Sets visibility down a branch. A row with children passes the call on and its own marker is left
// alone. Hiding spares markers with a recent alarm. In work mode the value set here is replaced by
// onUpdateNavdataAt, which judges by the sensors.
void Monitoring::setVisibleCarsNg(QStandardItem* item, bool show, bool workMode)
{
    if (!item)
        return;
    auto* car = fromRole<MapQt::MapCar>(item->index(), RoleMarker);
    if (item->hasChildren() || !car) {
        for (int r = 0; r < item->rowCount(); ++r)
            setVisibleCarsNg(item->child(r, 0), show, workMode);
        return;
    }
    const MobData* record = fromRole<MobData>(item->index(), RoleRecord);
    car->visible = show || (record && recentAlarm(*record));
    if (workMode)
        onUpdateNavdataAt(item->index());
    else
        onUpdate(item->index());
}

// Shows a marker unless its first sensor of type 49 is 5 or more: 4 shows, 5 hides. A missing
// record or sensor leaves it shown, and a recent alarm overrides the sensor.
void Monitoring::onUpdateNavdataAt(const QModelIndex& index)
{
    const QModelIndex first = index.sibling(index.row(), 0);
    const MobData* r = fromRole<MobData>(first, RoleRecord);
    auto* car = fromRole<MapQt::MapCar>(first, RoleMarker);
    bool working = true;
    if (r) {
        const QModelIndex selected = objectsTree->selectedIndex();
        // first belongs to the source model and the selection to the view, so it is converted
        // before the two are compared.
        if (selected.isValid() && selected.sibling(selected.row(), 0) == toView(first))
            setOperativeData(r);
        for (const Sensor& s : r->sensors) {
            if (s.type == 49) {
                working = s.value < 5.0f;
                break;
            }
        }
        if (recentAlarm(*r))
            working = true;
    }
    if (car)
        car->visible = working;
    onUpdate(first);
}

void Monitoring::repaintNow()
{
    if (mapInterface)
        mapInterface->RepaintMap(mapIndex);
}

void Monitoring::GroupWorkOn()
{
    setVisibleCarsNg(selectedItem(), true, true);
    repaintNow();
}

void Monitoring::GroupShowOn()
{
    setVisibleCarsNg(selectedItem(), true, false);
    repaintNow();
}

void Monitoring::GroupShowOff()
{
    setVisibleCarsNg(selectedItem(), false, false);
    repaintNow();
}

void Monitoring::HideAllObjects()
{
    if (objectItems)
        for (QStandardItem* item : qAsConst(*objectItems))
            setVisibleCarsNg(item, false, false);
}

void Monitoring::ShowAllObjects()
{
    if (objectItems)
        for (QStandardItem* item : qAsConst(*objectItems))
            setVisibleCarsNg(item, true, false);
}

void Monitoring::ShowAllWorkObjects()
{
    if (objectItems)
        for (QStandardItem* item : qAsConst(*objectItems))
            setVisibleCarsNg(item, true, true);
}

void Monitoring::ObjectShowOnMap()
{
    setVisibleCarsNg(selectedItem(), showOnMapAction->isChecked(), false);
}

void Monitoring::mapStep(MapQt::MapCar* car)
{
    if (car) {
        // restoreFollowing leaves a marker in one window at most, so the first match ends the
        // search; groups can share a marker, so the next loop goes through them all.
        for (auto it = cars.begin(); it != cars.end(); ++it) {
            if (it.value() == car) {
                mapInterface->SetMapCoordinate(car->x, car->y, mapIndex, it.key());
                break;
            }
        }
        for (auto it = groups.begin(); it != groups.end(); ++it)
            if (it->cars.contains(car))
                centeringMap(it.value(), it.key());
    }
}

void Monitoring::traceStep(const MobData& record)
{
    auto t = traces.find(record.id);
    if (t == traces.end())
        return;
    MapQt::MapTrace* trace = t.value();
    int& capacity = traceCapacity[record.id];
    // count is the points in use and capacity the room for them: 1 grows to 16, then 32.
    if (trace->count >= capacity) {
        // Grow by doubling: a long trace costs no copy per point.
        const int grown = qMax(16, capacity * 2);
        auto* points = new QPoint[grown];
        for (int i = 0; i < trace->count; ++i)
            points[i] = trace->points[i];
        delete[] trace->points;
        trace->points = points;
        capacity = grown;
    }
    trace->points[trace->count++] = QPoint(record.sens_1, record.sens_2);
}

// Turns the trace of the selected object on or off by the state of the action. Region, layer and
// object are made on first need and shared by the traces.
void Monitoring::DynamicTrace()
{
    QStandardItem* item = selectedItem();
    const MobData* record = item ? fromRole<MobData>(item->index(), RoleRecord) : nullptr;
    if (!record)
        return;
    if (traceAction->isChecked()) {
        MapQt::DinamicMapModel* model = mapInterface ? mapInterface->GetMapModel(mapIndex) : nullptr;
        if (!model)
            return;
        if (!traceRegion || model->region(MapQt::RegionMonitoringTrace) != traceRegion) {
            // A region another model or a reload freed is not ours any more: start again.
            traceRegion = new MapQt::MapRegion;
            // Forgotten, not deleted: these hung below the old region and went with it.
            traceLayer = nullptr;
            traceObject = nullptr;
            traces.clear();
            traceCapacity.clear();
            model->removeRegion(MapQt::RegionMonitoringTrace);
            model->insert(MapQt::RegionMonitoringTrace, traceRegion);
        }
        if (!traceLayer) {
            traceLayer = new MapQt::MapLayer;
            traceRegion->layers.append(traceLayer);
        }
        if (!traceObject) {
            traceObject = new MapQt::MapObject;
            traceLayer->objects.append(traceObject);
        }
        // A second trace would overwrite the table entry and leave the first with no way to be
        // switched off.
        if (traces.contains(record->id))
            return;
        auto* trace = new MapQt::MapTrace;
        trace->pen = new QPen(QBrush(Qt::gray), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        trace->setPoints(QVector<QPoint>{QPoint(record->sens_1, record->sens_2)});
        traceObject->primitives.append(trace);
        traces.insert(record->id, trace);
        // One starting point, so the room is 1 and the first step makes traceStep grow the array.
        traceCapacity.insert(record->id, 1);
    } else {
        MapQt::MapTrace* trace = traces.take(record->id);
        traceCapacity.remove(record->id);
        if (trace && traceObject) {
            traceObject->primitives.removeAll(trace);
            delete trace;
        }
    }
}

// Searches depth first, from the top level when item is null, for the row whose marker address
// equals the number given; an invalid index means none.
QModelIndex Monitoring::selectObjectByPrimitive(QStandardItem* item, qint64 marker) const
{
    if (!objectsModel)
        return QModelIndex();
    const int rows = item ? item->rowCount() : objectsModel->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStandardItem* child = item ? item->child(r, 0) : objectsModel->item(r, 0);
        if (!child)
            continue;
        if (qint64(child->data(RoleMarker).toULongLong()) == marker)
            return child->index();
        const QModelIndex below = selectObjectByPrimitive(child, marker);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

void Monitoring::OnDynamicObjectsClicked(QList<MapPrimitiveRib>* hits)
{
    MapQt::DinamicMapModel* model = mapInterface ? mapInterface->GetMapModel(mapIndex) : nullptr;
    if (!model || !hits || hits->isEmpty())
        return;
    const MapPrimitiveRib hit = hits->last();
    if (hit.region != MapQt::RegionVehicles)
        return;
    MapQt::MapRegion* region = model->region(hit.region);
    // Each level is looked up with a null fallback, so positions that no longer fit the model end
    // in a null primitive and no selection.
    MapQt::MapLayer* layer = region ? region->layers.value(hit.layer, nullptr) : nullptr;
    MapQt::MapObject* object = layer ? layer->objects.value(hit.object, nullptr) : nullptr;
    MapQt::MapPrimitive* primitive = object ? object->primitives.value(hit.primitive, nullptr) : nullptr;
    if (!primitive)
        return;
    const QModelIndex src = selectObjectByPrimitive(nullptr, qint64(quintptr(primitive)));
    const QModelIndex view = toView(src);
    if (view.isValid())
        objectsTree->setCurrentIndex(view);
}

// ---------------------------------------------------------------------------------------------
// Map centring

namespace {

QPixmap checkMark()
{
    QPixmap pic(QStringLiteral(":/Pic/resources/ok.png"));
    if (!pic.isNull())
        return pic.scaled(32, 32);
    // Drawn when the picture is not built in.
    pic = QPixmap(32, 32);
    pic.fill(Qt::transparent);
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 150, 0), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygon({QPoint(6, 17), QPoint(13, 25), QPoint(27, 8)}));
    return pic;
}

// A 64 pixel wide icon is a tick beside the object's own picture; a plain 32 pixel one is not
// enlarged by actualSize.
bool isMarked(const QStandardItem* item)
{
    const QIcon icon = item->icon();
    return !icon.isNull() && icon.actualSize(QSize(64, 32)).width() == 64;
}

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double luminance(const QColor& c)
{
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Below this ratio small text is hard to read (the guidelines' level for normal text).
constexpr double kReadableContrast = 4.5;

} // namespace

// Colours a caption with the state as pen and keeps its background if that is opaque and readable.
// Otherwise black or white is taken, whichever contrasts more: for pure yellow, black gives about
// 19.6 and white 1.07, so black.
void Monitoring::setCaptionColours(MapQt::MapCar* car, const QColor& state)
{
    if (!car)
        return;
    QColor pen = state.isValid() && state.alpha() > 0 ? state : QColor(Qt::lightGray);
    // The contrast sum ignores alpha, so the pen is made opaque; a background that is not opaque
    // is replaced below for the same reason.
    pen.setAlpha(255);
    if (!car->pen)
        car->pen = new QPen(QBrush(pen), 4.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    else
        car->pen->setColor(pen);
    const QColor back = car->brush ? car->brush->color() : QColor(Qt::gray);
    if (car->brush && back.alpha() == 255 && contrast(pen, back) >= kReadableContrast)
        return;
    const QColor better = contrast(pen, Qt::black) >= contrast(pen, Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
    if (!car->brush)
        car->brush = new QBrush(better, Qt::SolidPattern);
    else
        *car->brush = QBrush(better, Qt::SolidPattern);
}

void Monitoring::doubleClicked(const QModelIndex& index)
{
    if (!index.isValid() || !objectsModel)
        return;
    const QModelIndex src = toSource(index.sibling(index.row(), 0));
    doubleClicked(objectsModel->itemFromIndex(src));
}

void Monitoring::doubleClicked(QStandardItem* item)
{
    if (!item)
        return;
    const MobData* record = fromRole<MobData>(item->index(), RoleRecord);
    if (!record || record->time_unix == 0)
        return;
    // Must come before the marking: it removes the tick of the object followed until now, which
    // may be this very one.
    OnMapMoved();
    markFollowed(item);
    setVisibleCarsNg(item, true, false);
    auto* car = fromRole<MapQt::MapCar>(item->index(), RoleMarker);
    if (!mapInterface || !car)
        return;
    const int w = mapInterface->GetActiveMap(mapIndex);
    if (w < 0)
        return;
    restoreFollowing(w, item);
    mapInterface->SetMapCoordinate(car->x, car->y, mapIndex, w);
}

void Monitoring::markFollowed(QStandardItem* item)
{
    const QIcon own = item->icon();
    // Only a 32 wide icon is taken, so a row that has its tick does not get a second.
    if (own.isNull() || own.actualSize(QSize(64, 32)).width() != 32)
        return;
    QPixmap marked(64, 32);
    marked.fill(Qt::transparent);
    {
        QPainter p(&marked);
        p.drawPixmap(0, 0, checkMark());
        p.drawPixmap(32, 0, own.pixmap(32, 32));
    }
    const QIcon icon(marked);
    // Rows are matched by text through the whole tree, -1 meaning no limit, so repeated entries of
    // an object show the tick too.
    const QModelIndexList same = objectsModel->match(objectsModel->index(0, 0), Qt::DisplayRole, item->text(), -1,
                                                     Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchCaseSensitive);
    for (const QModelIndex& i : same)
        if (QStandardItem* row = objectsModel->itemFromIndex(i))
            row->setIcon(icon);
}

void Monitoring::markCentred(QStandardItem* item)
{
    item->setIcon(QIcon(checkMark()));
}

// The marker of item is followed in map window w (and in no other); it is drawn above the others.
void Monitoring::restoreFollowing(int w, QStandardItem* item)
{
    auto* car = fromRole<MapQt::MapCar>(item->index(), RoleMarker);
    if (!car)
        return;
    markFollowed(item);
    for (auto it = cars.begin(); it != cars.end();) {
        if (it.value() == car)
            it = cars.erase(it);
        else
            ++it;
    }
    cars.insert(w, car);
    if (MapQt::MapLayer* layer = connection ? connection->GetLayerObj() : nullptr) {
        // Collected first, because moving entries would disturb the loop over the same list.
        QList<MapQt::MapObject*> mine;
        for (MapQt::MapObject* o : qAsConst(layer->objects))
            if (o->primitives.contains(car))
                mine << o;
        for (MapQt::MapObject* o : qAsConst(mine)) {
            layer->objects.removeOne(o);
            layer->objects.append(o);
        }
    }
}

// The group keeps the markers found under the row now. The window should be released first, as
// GroupCenter does, or the replaced group's row would keep its tick.
void Monitoring::restoreCentring(int w, QStandardItem* item)
{
    markCentred(item);
    GroupData g;
    g.item = item;
    addCars(item, &g.cars);
    groups.insert(w, g);
}

// Takes the tick off the followed object, searching from the top level when row is null. It looks
// the marker up in cars, so it must run before the window's entry is removed, and it compares
// captions because markFollowed marked rows by text.
void Monitoring::RemoveCenteredObject(QStandardItem* row, int window)
{
    if (!objectsModel)
        return;
    MapQt::MapCar* followedCar = cars.value(window, nullptr);
    const int rows = row ? row->rowCount() : objectsModel->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStandardItem* child = row ? row->child(r, 0) : objectsModel->item(r, 0);
        if (!child)
            continue;
        if (child->hasChildren()) {
            RemoveCenteredObject(child, window);
            continue;
        }
        auto* car = fromRole<MapQt::MapCar>(child->index(), RoleMarker);
        if (!followedCar || !car || !isMarked(child) || car->text != followedCar->text)
            continue;
        const QPixmap marked = child->icon().pixmap(64, 32);
        QPixmap own(32, 32);
        own.fill(Qt::transparent);
        {
            QPainter p(&own);
            // Copies the right half, from x = 32, where markFollowed drew the own picture.
            p.drawPixmap(0, 0, marked, 32, 0, 32, 32);
        }
        child->setIcon(QIcon(own));
    }
}

void Monitoring::endInWindow(int w, bool following, bool group)
{
    if (following && cars.contains(w)) {
        RemoveCenteredObject(nullptr, w);
        cars.remove(w);
    }
    if (group && groups.contains(w)) {
        if (QStandardItem* row = groups.value(w).item)
            row->setIcon(QIcon());
        groups.remove(w);
    }
}

void Monitoring::OnMapMoved()
{
    if (!mapInterface)
        return;
    const int w = mapInterface->GetActiveMap(mapIndex);
    if (w >= 0)
        endInWindow(w, true, true);
}

void Monitoring::addCars(QStandardItem* item, QList<MapQt::MapCar*>* list)
{
    if (!item || !list)
        return;
    for (int r = 0; r < item->rowCount(); ++r) {
        QStandardItem* child = item->child(r, 0);
        if (!child)
            continue;
        if (child->hasChildren())
            addCars(child, list);
        else if (auto* car = fromRole<MapQt::MapCar>(child->index(), RoleMarker))
            list->append(car);
    }
}

// Works as a switch: a row centred in some window is released in all of them, otherwise the active
// window is given to it.
void Monitoring::GroupCenter()
{
    QStandardItem* item = selectedItem();
    if (!item)
        return;
    QList<int> centred;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
        if (it->item == item)
            centred << it.key();
    if (!centred.isEmpty()) {
        for (int w : qAsConst(centred))
            endInWindow(w, true, true);
        return;
    }
    if (!mapInterface)
        return;
    const int w = mapInterface->GetActiveMap(mapIndex);
    if (w < 0)
        return;
    endInWindow(w, true, true);
    restoreCentring(w, item);
    centeringMap(groups[w], w);
}

// Puts the window on the mean position of the group's visible markers, at a scale computed from
// them. With none visible the map stays put.
void Monitoring::centeringMap(GroupData& group, int w)
{
    if (!findInterface || !mapInterface)
        return;
    QList<QPoint> points;
    double sumX = 0, sumY = 0;
    for (MapQt::MapCar* car : qAsConst(group.cars)) {
        if (!car->visible)
            continue;
        points << QPoint(car->x, car->y);
        sumX += car->x;
        sumY += car->y;
    }
    if (points.isEmpty())
        return;
    const int s = findInterface->ComputeScale(points);
    const int cx = int(sumX / points.size());
    const int cy = int(sumY / points.size());
    const QRect r = mapInterface->GetGeometryWnd(mapIndex, w);
    // right() is the last column inside, hence the 1. A width of 0 skips the scale and the
    // division by it.
    const int width = r.right() - r.left() + 1;
    if (width > 0) {
        // With s = 400 a window 800 wide gets 500; s = 100 would give 125 and is raised to 200.
        quint32 scale = quint32(s) * 1000u / quint32(width);
        if (scale < 200)
            scale = 200;
        // Scale before centre, for the reason given in showAlarmMap.
        mapInterface->SetScale(int(scale), mapIndex, w);
    }
    mapInterface->SetMapCoordinate(cx, cy, mapIndex, w);
    mapInterface->RepaintMap(mapIndex);
}

// With count 2, windows 0 and 1 are centred afresh and a group in window 2 is released. The keys
// are a copy, as releasing changes groups.
void Monitoring::OnChangeCountMaps(int view, int count)
{
    if (view != mapIndex)
        return;
    const QList<int> windows = groups.keys();
    for (int w : windows) {
        if (w < count)
            centeringMap(groups[w], w);
        else
            endInWindow(w, true, true);
    }
}

// Forgets rows first to last, both included, with what lies below them, in the tables that point
// to them. The rows must still be in the model, as they are read here.
void Monitoring::dropMapPointers(const QModelIndex& parent, int first, int last)
{
    if (!objectsModel)
        return;
    QList<MapQt::MapCar*> gone;
    QSet<QStandardItem*> goneRows;
    std::function<void(QStandardItem*)> collect = [&](QStandardItem* it) {
        goneRows.insert(it);
        if (auto* car = fromRole<MapQt::MapCar>(it->index(), RoleMarker))
            gone << car;
        for (int r = 0; r < it->rowCount(); ++r)
            if (QStandardItem* c = it->child(r, 0))
                collect(c);
    };
    // An invalid parent gives null and means the top level.
    QStandardItem* p = objectsModel->itemFromIndex(parent);
    for (int r = first; r <= last; ++r)
        if (QStandardItem* it = p ? p->child(r, 0) : objectsModel->item(r, 0))
            collect(it);
    // The check on the set stands for both, so pendingSet and pendingRows must name the same rows.
    if (!pendingSet.isEmpty()) {
        for (QStandardItem* it : qAsConst(goneRows))
            pendingSet.remove(it);
        pendingRows.erase(std::remove_if(pendingRows.begin(), pendingRows.end(),
                                         [&goneRows](QStandardItem* it) { return goneRows.contains(it); }),
                          pendingRows.end());
    }
    for (auto it = cars.begin(); it != cars.end();)
        it = gone.contains(it.value()) ? cars.erase(it) : std::next(it);
    for (auto it = groups.begin(); it != groups.end();) {
        // A group whose row goes is dropped without touching the icon; the others lose only the
        // markers that go.
        if (goneRows.contains(it->item)) {
            it = groups.erase(it);
            continue;
        }
        for (MapQt::MapCar* car : qAsConst(gone))
            it->cars.removeAll(car);
        ++it;
    }
}
