/*
 * Reads the nested layer stream into the model, drops layers whose rights miss the mask, and frees
 * records before their rows go. For each layer buildTreeLayers() first reads the sub-layers by
 * recursion, then calls readExtData(), which adds the graphic objects through insertGObjItem().
 * Items hold their records as plain integers, so removing a row frees no record: destroyExtData()
 * has to run first. The searches and the saving and restoring of checks walk the same tree, a null
 * item standing for all top rows.
 */
#include "plugins/operative/supporttreelayers.h"

#include <QDataStream>
#include <QSignalBlocker>
#include <QStandardItem>
#include <QStandardItemModel>

#include "common/operative/operativerecords.h"
#include "common/servertexts.h"
#include "plugins/operative/graphics/graphobject.h"
#include "plugins/operative/operativeroles.h"

namespace {
// A tree deeper than this is no layer tree the server writes; the rest of the stream is refused
// rather than read by unbounded recursion.
constexpr int kMaxDepth = 64;

bool streamLeft(QDataStream& in)
{
    return in.status() == QDataStream::Ok && !in.atEnd();
}

// Counts the item itself: null gives 0, a top row 1, its child 2.
int depthOf(QStandardItem* item)
{
    int d = 0;
    for (; item; item = item->parent())
        ++d;
    return d;
}
} // namespace

SupportTreeLayers::SupportTreeLayers() : layerModel(new QStandardItemModel(0, 2)) {}

SupportTreeLayers::~SupportTreeLayers()
{
    // Only this class's records are reachable from here; subclasses release the tree first.
    releaseTree();
    delete layerModel;
}

void SupportTreeLayers::releaseTree()
{
    {
        // Zeroing the roles is no edit: nobody is told item by item.
        const QSignalBlocker quiet(layerModel);
        for (int r = 0; r < layerModel->rowCount(); ++r)
            destroyExtData(layerModel->item(r, 0));
    }
    // The blocker's scope has ended by now, because attached views must hear that the rows go.
    layerModel->removeRows(0, layerModel->rowCount());
}

int SupportTreeLayers::buildTreeLayers(QStandardItem* parent, QDataStream& in)
{
    qint32 count = 0;
    in >> count;
    if (count < 1 || in.status() != QDataStream::Ok)
        return 0;
    if (depthOf(parent) >= kMaxDepth) {
        qWarning("Operative layer tree: deeper than %d levels, the rest refused", kMaxDepth);
        // The bad status makes streamLeft() false, which also ends the loops of all the outer
        // levels.
        in.setStatus(QDataStream::ReadCorruptData);
        return 0;
    }
    int result = 0;
    // The count never drives the loop past the bytes present.
    for (qint32 i = 0; i < count && streamLeft(in); ++i) {
        qint32 id = 0;
        QString name;
        qint32 rights = 0;
        in >> id >> name >> rights;
        // A layer that was only partly read gets no row.
        if (in.status() != QDataStream::Ok)
            break;
        auto* item = new QStandardItem(ServerTexts::show(name));
        item->setData(id, RoleLayerId);
        item->setData(uint(rights), RoleRights);
        item->setData(0, RoleGraphObject);
        item->setData(0, RoleRouteData);
        item->setEditable(false);
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
        // The row joins the tree before its sub-layers are read, since depthOf() climbs through
        // parent().
        if (parent)
            parent->appendRow(item);
        else
            layerModel->appendRow(item);

        // Sub-layers pass their rights up, except RightNoAlarms. With own rights 1 and 6 from
        // below, all becomes 1 | (6 & ~4) = 3; an own bit 4 would stay.
        uint all = uint(rights) | (uint(buildTreeLayers(item, in)) & ~uint(RightNoAlarms));
        readExtData(item, in);
        // Stored after readExtData(), so the graphic-object rows have copied the layer's own
        // rights, not the combined ones.
        item->setData(all, RoleRights);
        // All bits of the mask are needed. With mask 1 a layer with 3 stays and one with 2 goes;
        // with mask 3 a layer with 1 goes too. A dropped layer adds nothing to the result.
        if ((all & uint(rightsMask)) == uint(rightsMask)) {
            result |= int(all);
            continue;
        }
        // Read all the same, so the stream stays in step; its records go with the row.
        destroyExtData(item);
        if (parent)
            parent->removeRow(item->row());
        else
            layerModel->removeRow(item->row());
    }
    return result;
}

void SupportTreeLayers::readExtData(QStandardItem* layerItem, QDataStream& in)
{
    qint32 m = 0;
    in >> m;
    for (qint32 i = 0; i < m && streamLeft(in); ++i) {
        GraphObData* record = nullptr;
        in >> record;
        if (!record)
            break;
        // A record cut short by a read error is freed and never becomes a row.
        if (in.status() != QDataStream::Ok) {
            delete record;
            break;
        }
        // Objects of a layer that is dropped afterwards count towards the maximum as well.
        maxGObjId = qMax(maxGObjId, int(record->id));
        insertGObjItem(record, layerItem);
        // The row carries the GraphObject made from the record, not the record, which still
        // belongs to this loop.
        delete record;
    }
}

QStandardItem* SupportTreeLayers::insertGObjItem(GraphObData* data, QStandardItem* layerItem)
{
    GraphObject* object = GraphObject::create(data);
    if (!object)
        return nullptr;
    auto* item = new QStandardItem;
    object->prepareMainItem(item);
    item->setData(int(ModNone), RoleModKind);
    item->setData(recordValue(object), RoleGraphObject);
    item->setData(0, RoleRouteData);
    item->setEditable(false);
    item->setCheckable(true);
    item->setCheckState(Qt::Unchecked);
    if (layerItem) {
        item->setData(layerItem->data(RoleLayerId), RoleLayerId);
        item->setData(layerItem->data(RoleRights), RoleRights);
        layerItem->appendRow(item);
    } else {
        layerModel->appendRow(item);
    }
    // Hidden at first, to match the unchecked box.
    reviewItem(item, false);
    return item;
}

void SupportTreeLayers::destroyExtData(QStandardItem* item)
{
    if (!item)
        return;
    if (GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject)) {
        // Zeroed before the object is freed, so whoever reacts to the change finds no dead address
        // and a second call finds nothing to free.
        item->setData(0, RoleGraphObject);
        releaseGraphObject(object);
    }
    for (int r = 0; r < item->rowCount(); ++r)
        destroyExtData(item->child(r, 0));
}

void SupportTreeLayers::reviewItem(QStandardItem* item, bool show)
{
    Q_UNUSED(item);
    Q_UNUSED(show);
}

qint64 SupportTreeLayers::getUniqueIdItem(QStandardItem* item)
{
    GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject);
    return object ? object->id : 0;
}

// Adds to `found` without clearing it, and goes on after a hit, so several items with the same id
// are all returned.
void SupportTreeLayers::searchItemsByGobjId(QList<QStandardItem*>& found, const QList<int>& ids, QStandardItem* from)
{
    if (!from) {
        for (int r = 0; r < layerModel->rowCount(); ++r)
            searchItemsByGobjId(found, ids, layerModel->item(r, 0));
        return;
    }
    GraphObject* object = itemRecord<GraphObject>(from, RoleGraphObject);
    if (object && ids.contains(object->id))
        found.append(from);
    for (int r = 0; r < from->rowCount(); ++r)
        searchItemsByGobjId(found, ids, from->child(r, 0));
}

void SupportTreeLayers::saveListCheckedItem(QStandardItem* item)
{
    if (!item) {
        checkedIds.clear();
        for (int r = 0; r < layerModel->rowCount(); ++r)
            saveListCheckedItem(layerModel->item(r, 0));
        return;
    }
    // A partly checked item is saved too, and restoring makes it fully checked.
    if (item->isCheckable() && item->checkState() != Qt::Unchecked)
        checkedIds.insert(getUniqueIdItem(item));
    for (int r = 0; r < item->rowCount(); ++r)
        saveListCheckedItem(item->child(r, 0));
}

void SupportTreeLayers::restoreListCheckedItem(bool clear, QStandardItem* item)
{
    if (!item) {
        // With nothing saved, the rows keep the state they have.
        if (checkedIds.isEmpty())
            return;
        for (int r = 0; r < layerModel->rowCount(); ++r)
            restoreListCheckedItem(clear, layerModel->item(r, 0));
        // Cleared only after the whole walk, as each row looks itself up in the set.
        if (clear)
            checkedIds.clear();
        return;
    }
    // Each change of state signals itemChanged, so a caller that listens to the model has to block
    // its handler around the walk.
    if (item->isCheckable())
        item->setCheckState(checkedIds.contains(getUniqueIdItem(item)) ? Qt::Checked : Qt::Unchecked);
    for (int r = 0; r < item->rowCount(); ++r)
        restoreListCheckedItem(clear, item->child(r, 0));
}

void SupportTreeLayers::releaseGraphObject(GraphObject* object)
{
    // Its primitives may sit on map objects of any window: off them before the memory goes.
    object->takeOffMaps();
    delete object;
}
