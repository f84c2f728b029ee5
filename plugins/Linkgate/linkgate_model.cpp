// The host's objects model, the catalogue of objects and the vehicle markers.

#include "plugins/Linkgate/linkgate.h"

#include <QDataStream>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVarLengthArray>
#include <QtDebug>

namespace {

constexpr int RoleName = Qt::UserRole;       // 32
constexpr int RoleRecord = Qt::UserRole + 1; // 33
constexpr int RoleMarker = Qt::UserRole + 2; // 34

template <typename T>
T* fromRole(const QStandardItem* item, int role)
{
    return reinterpret_cast<T*>(quintptr(item->data(role).toULongLong()));
}

QVariant toRole(const void* p)
{
    return QVariant::fromValue<qulonglong>(quintptr(p));
}

void moveMarker(MapQt::MapCar* car, const MobData* r, float factor)
{
    car->x = r->sens_1;
    car->y = r->sens_2;
    car->course = r->sens_4;
    car->vectorLength = qint32(float(quint32(r->sens_3)) * factor);
}

// A record without a fix carries 0 N 0 E.
bool hasPosition(const MobData* r)
{
    return r && (r->sens_1 != 0 || r->sens_2 != 0);
}

} // namespace

void Linkgate::SetMapModel(MapQt::DinamicMapModel* model, int window)
{
    mapModel = model;
    mapInterface = kernel ? kernel->GetMapInterface() : nullptr;
    if (!mapInterface)
        return;
    mapModel = mapInterface->GetMapModel(window);
    if (carRegion || !mapModel)
        return;
    carRegion = new MapQt::MapRegion;
    carLayer = new MapQt::MapLayer;
    carRegion->layers.append(carLayer);
    mapModel->removeRegion(MapQt::RegionVehicles);
    mapModel->insert(MapQt::RegionVehicles, carRegion);
}

void Linkgate::ClearPrimitives()
{
    // The layer is the one made at the first binding, whatever model was bound last.
    if (!carRegion || !carLayer)
        return;
    qDeleteAll(carLayer->objects);
    carLayer->objects.clear();
    markerHolders.clear();
    currentCarObject = nullptr;
}

void Linkgate::placeMarker(MapQt::MapCar* car, const MobData* record)
{
    // The marker stays off the map until its object's position is known, and a record without a
    // fix later leaves it where it was. The primitive's own visibility is the monitoring
    // plug-in's (objects shown); its holder's is whether there is a position.
    if (!hasPosition(record))
        return;
    MapQt::MapObject* holder = markerHolders.value(car, nullptr);
    moveMarker(car, record, zoomSpeedArrow);
    if (holder)
        holder->visible = true;
}

MapQt::MapCar* Linkgate::AddCar(MobData* record, const QString& text, const QIcon& icon)
{
    if (!mapInterface || !carLayer)
        return nullptr;
    auto* car = new MapQt::MapCar;
    car->visible = true;
    car->text = text;
    car->pixmap = icon.pixmap(46, 46, QIcon::Normal, QIcon::Off)
                      .scaled(carIconSize, carIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    currentCarObject = new MapQt::MapObject;
    currentCarObject->visible = false;
    currentCarObject->primitives.append(car);
    carLayer->objects.append(currentCarObject);
    markerHolders.insert(car, currentCarObject);
    placeMarker(car, record);
    return car;
}

void Linkgate::freeRowsAndMarkers()
{
    // The records still held by rows: every row of one object holds the same one.
    QSet<MobData*> records;
    if (objectItems) {
        for (QStandardItem* item : qAsConst(*objectItems))
            if (MobData* r = fromRole<MobData>(item, RoleRecord))
                records.insert(r);
        objectItems->clear();
    }
    for (KalmoObject* o : qAsConst(objects)) {
        if (o->live)
            records.insert(o->live);
        o->live = nullptr;
    }
    qDeleteAll(objects);
    objects.clear();
    // Readers (the monitoring plug-in) drop their pointers on the reset, before anything is freed.
    if (objectsModel)
        objectsModel->clear();
    qDeleteAll(records);
    ClearPrimitives();
}

bool Linkgate::buildObjectsTree(const QByteArray& data)
{
    // The last record of each object, for the objects the new tree keeps: after a re-login their
    // markers stand where they were until the login's first records, also if the link drops first.
    QHash<int, MobData> last;
    for (const KalmoObject* o : qAsConst(objects))
        if (o->live && o->live->time_unix != 0)
            last.insert(o->id, *o->live);
    freeRowsAndMarkers();

    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    auto ok = [&in] { return in.status() == QDataStream::Ok; };

    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n && ok(); ++i) {
        qint32 id = 0;
        QByteArray name;
        QImage picture;
        QColor pen, brush;
        in >> id >> name >> picture >> pen >> brush;
        if (!ok())
            break;
        auto* o = new KalmoObject;
        o->id = id;
        o->name = QString::fromUtf8(name);
        o->icon = QIcon(QPixmap::fromImage(picture));
        o->penColor = pen;
        o->brushColor = brush;
        o->live = new MobData(last.value(id));
        o->live->id = id;
        if (KalmoObject* old = objects.value(id, nullptr)) {
            delete old->live;
            delete old;
        }
        objects.insert(id, o);
    }

    const bool tree = !mainModelIsTable;
    QMap<int, GroupDsc> groups;
    QHash<uint, QList<QStandardItem*>> groupRows;
    QList<int> topGroups; // group ids whose rows are at the top level, in order
    QHash<int, int> parentOf;

    auto groupRow = [](const QString& name) {
        QList<QStandardItem*> row;
        auto* first = new QStandardItem(name);
        first->setData(0, RoleRecord);
        first->setData(0, RoleMarker);
        row << first;
        for (int c = 1; c < 5; ++c)
            row << new QStandardItem(QString());
        for (QStandardItem* it : row)
            it->setData(QColor(Qt::lightGray), Qt::BackgroundRole);
        return row;
    };

    n = 0;
    in >> n;
    for (qint32 i = 0; i < n && ok(); ++i) {
        qint32 id = 0;
        QByteArray name;
        in >> id >> name;
        if (!ok())
            break;
        GroupDsc& g = groups[id];
        g.name = QString::fromUtf8(name);
        g.childGroups.clear();
        g.objectIds.clear();
        g.named = true;
        if (tree) {
            if (groupRows.contains(uint(id))) {
                topGroups.removeAll(id);
                qDeleteAll(groupRows.take(uint(id)));
            }
            groupRows.insert(uint(id), groupRow(g.name));
            topGroups << id;
        }
    }

    // Whether `a` is `b` or one of b's ancestors.
    auto isAncestorOrSelf = [&parentOf](int a, int b) {
        for (int cur = b, guard = 0; guard < 1000000; ++guard) {
            if (cur == a)
                return true;
            auto it = parentOf.constFind(cur);
            if (it == parentOf.constEnd())
                return false;
            cur = it.value();
        }
        return true;
    };

    n = 0;
    in >> n;
    for (qint32 i = 0; i < n && ok(); ++i) {
        // The server writes each link as the parent group, then the group inside it.
        qint32 child = 0, parent = 0;
        in >> parent >> child;
        if (!ok())
            break;
        // A group has one parent, and a link never closes a cycle.
        if (parentOf.contains(child) || isAncestorOrSelf(child, parent)) {
            qWarning("Linkgate: group link %d -> %d skipped (second parent or cycle)", child, parent);
            continue;
        }
        parentOf.insert(child, parent);
        groups[parent].childGroups << child;
        if (tree && groupRows.contains(uint(child)) && groupRows.contains(uint(parent)) && topGroups.contains(child)) {
            topGroups.removeAll(child);
            groupRows.value(uint(parent)).first()->appendRow(groupRows.value(uint(child)));
        }
    }

    QList<int> placedObjects;
    QList<QList<QStandardItem*>> topObjectRows;
    bool withMap = mapInterface && carLayer;

    auto objectRow = [&](KalmoObject* o, const QString* groupName) -> QList<QStandardItem*> {
        MapQt::MapCar* car = nullptr;
        if (withMap) {
            car = AddCar(o->live, o->name, o->icon);
            if (car) {
                car->pen = new QPen(o->penColor);
                car->brush = new QBrush(o->brushColor, Qt::SolidPattern);
            }
        }
        QList<QStandardItem*> row;
        auto* first = new QStandardItem(o->icon, o->name);
        first->setData(o->name, RoleName);
        first->setData(toRole(o->live), RoleRecord);
        first->setData(toRole(car), RoleMarker);
        row << first << new QStandardItem(QString()) << new QStandardItem(QString()) << new QStandardItem(QString());
        auto* group = new QStandardItem(groupName ? *groupName : QString());
        if (groupName)
            group->setData(*groupName, RoleName);
        row << group;
        if (objectItems)
            objectItems->insert(uint(o->id), first);
        return row;
    };

    n = 0;
    in >> n;
    for (qint32 i = 0; i < n && ok(); ++i) {
        qint32 groupId = 0, objectId = 0;
        in >> groupId >> objectId;
        if (!ok())
            break;
        KalmoObject* o = objects.value(objectId, nullptr);
        if (!o)
            continue;
        GroupDsc& g = groups[groupId];
        g.objectIds << objectId;
        QStandardItem* groupItem = tree && groupRows.contains(uint(groupId)) ? groupRows.value(uint(groupId)).first()
                                                                            : nullptr;
        const QString groupName = g.name;
        QList<QStandardItem*> row = objectRow(o, &groupName);
        if (tree && groupItem)
            groupItem->appendRow(row);
        else
            topObjectRows << row;
        placedObjects << objectId;
    }
    if (!ok())
        qWarning("Linkgate: \"Get_objects_tree\" cut short; the tree shows what arrived");

    const QSet<int> placed(placedObjects.begin(), placedObjects.end());
    for (KalmoObject* o : qAsConst(objects))
        if (!placed.contains(o->id))
            topObjectRows << objectRow(o, nullptr);

    if (tree) {
        // Empty groups go, repeatedly: a parent left without children goes in a later pass. A
        // group without a row is dropped too, so the passes always end.
        bool removed = true;
        while (removed) {
            removed = false;
            const QList<int> ids = groups.keys();
            for (int id : ids) {
                auto it = groups.find(id);
                if (it == groups.end() || !it->childGroups.isEmpty() || !it->objectIds.isEmpty())
                    continue;
                for (GroupDsc& other : groups)
                    other.childGroups.removeOne(id);
                groups.erase(it);
                removed = true;
                if (groupRows.contains(uint(id))) {
                    QList<QStandardItem*> row = groupRows.take(uint(id));
                    QStandardItem* first = row.first();
                    if (QStandardItem* parent = first->parent()) {
                        parent->removeRow(first->row());
                    } else {
                        topGroups.removeAll(id);
                        qDeleteAll(row);
                    }
                }
            }
        }
    }

    if (objectsModel) {
        // Whole subtrees at once: views see one insertion per top-level row, not one per object.
        objectsModel->setColumnCount(5);
        for (int id : qAsConst(topGroups))
            if (groupRows.contains(uint(id)))
                objectsModel->appendRow(groupRows.value(uint(id)));
        for (const QList<QStandardItem*>& row : qAsConst(topObjectRows))
            objectsModel->appendRow(row);
        objectsModel->setHorizontalHeaderLabels({tr("Name"), QString(), tr("Time"), tr("Speed"), tr("Group")});
    } else {
        for (int id : qAsConst(topGroups))
            qDeleteAll(groupRows.value(uint(id)));
        for (const QList<QStandardItem*>& row : qAsConst(topObjectRows))
            qDeleteAll(row);
    }
    // Without a map the rows carry no marker; the build still completes.
    return true;
}

void Linkgate::fillSensors(const QByteArray& data)
{
    QMap<int, QHash<short, SensorInfo>>* catalog = kernel ? kernel->GetSensorsCatalog() : nullptr;
    if (!catalog)
        return;
    catalog->clear();
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        qint32 id = 0;
        SensorInfo info;
        in >> id >> info;
        if (in.status() != QDataStream::Ok)
            break;
        (*catalog)[id].insert(info.Type, info);
    }
    if (in.status() != QDataStream::Ok)
        qWarning("Linkgate: \"Get_sensors\" cut short");
}

MobData* Linkgate::UpdateData(MobData* record, QStandardItem* item, MobData* keep)
{
    Q_UNUSED(item);
    MobData* result = keep ? keep : record;
    if (!record || !objectItems)
        return result;
    bool taken = false;
    // Walked in place: no list made per record.
    for (auto at = objectItems->constFind(uint(record->id)); at != objectItems->constEnd() && at.key() == uint(record->id);
         ++at) {
        QStandardItem* it = at.value();
        MobData* old = fromRole<MobData>(it, RoleRecord);
        if (!old || old->id != record->id)
            continue;
        if (auto* car = fromRole<MapQt::MapCar>(it, RoleMarker))
            placeMarker(car, record);
        {
            // The record behind a row is shown by the monitoring plug-in, which tells the views
            // once per row and tick; a change signalled here for every record cost the views a
            // pass of their own.
            const QSignalBlocker quiet(objectsModel);
            it->setData(toRole(record), RoleRecord);
        }
        if (notifier)
            notifier->OnSetNavigationData(it->index());
        if (old != record) {
            // Every row of an object holds the same record: it is handed back once.
            result = old;
        }
        taken = true;
    }
    if (taken) {
        if (KalmoObject* o = objects.value(record->id, nullptr))
            o->live = record;
        if (result == record)
            result = nullptr;
    }
    return result;
}

bool Linkgate::takeLive(MobData& record)
{
    if (!objectItems)
        return true;
    const uint id = uint(record.id);
    MobData* own = nullptr;
    QVarLengthArray<QStandardItem*, 4> rows;
    for (auto at = objectItems->constFind(id); at != objectItems->constEnd() && at.key() == id; ++at) {
        MobData* r = fromRole<MobData>(at.value(), RoleRecord);
        if (!r || r->id != record.id)
            continue;
        if (own && r != own)
            return false;
        own = r;
        rows.append(at.value());
    }
    // An object not in the tree: nothing to show.
    if (!own)
        return true;
    own->sens_1 = record.sens_1;
    own->sens_2 = record.sens_2;
    own->sens_3 = record.sens_3;
    own->sens_4 = record.sens_4;
    own->time_unix = record.time_unix;
    own->sensors.swap(record.sensors);
    for (QStandardItem* it : rows) {
        if (auto* car = fromRole<MapQt::MapCar>(it, RoleMarker))
            placeMarker(car, own);
        if (notifier)
            notifier->OnSetNavigationData(it->index());
    }
    return true;
}

void Linkgate::UpdateSensors(MobData* record, QStandardItem* parent)
{
    Q_UNUSED(parent);
    if (!objectsModel || !record || !objectItems)
        return;
    // The object's rows by its id: a burst of events for thousands of objects must not walk the
    // whole tree for each.
    const QList<QStandardItem*> items = objectItems->values(uint(record->id));
    for (QStandardItem* item : items) {
        MobData* stored = fromRole<MobData>(item, RoleRecord);
        if (!stored || stored->id != record->id)
            continue;
        if (record->time_unix != 0)
            stored->time_unix = record->time_unix;
        if (record->sens_1 != 0 && record->sens_2 != 0) {
            stored->sens_1 = record->sens_1;
            stored->sens_2 = record->sens_2;
            stored->sens_3 = record->sens_3;
            stored->sens_4 = record->sens_4;
            if (auto* car = fromRole<MapQt::MapCar>(item, RoleMarker))
                placeMarker(car, record);
        }
        for (Sensor& s : stored->sensors) {
            for (const Sensor& n : qAsConst(record->sensors)) {
                if (n.type == s.type) {
                    s = n;
                    break;
                }
            }
        }
        item->setData(toRole(stored), RoleRecord);
        if (notifier)
            notifier->OnSetNavigationData(item->index());
    }
}
