/*
 * Identifies layer and section items for later lookup and draws sections on the map. A dialog's
 * target joins the address of a section record with a ticket stamped on its item, and both must
 * match when the dialog is accepted. Drawing and framing look up graphic objects by id in the
 * selection dialog's tree, so an id that is not found there has no effect on the map.
 */
#include "plugins/Routeplan/routeplansections.h"

#include "common/interfaces.h"
#include "common/operative/geocalctools.h"
#include "plugins/operative/dialogselectgraphobj.h"

#include <QStandardItem>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <climits>

bool RouteplanSections::keyOf(QStandardItem* item, OperativeBase::ItemKey* key)
{
    if (!item)
        return false;
    // The section record is tried before the layer id; an address of 0 counts as no section.
    if (const qint64 section = item->data(RoleSectionData).toLongLong()) {
        *key = {RoleSectionData, section};
        return true;
    }
    const QVariant layer = item->data(RoleLayerId);
    if (!layer.isValid())
        return false;
    *key = {RoleLayerId, layer.toLongLong()};
    return true;
}

namespace {
// Beyond the operative roles; read by no view.
constexpr int RoleDialogTicket = Qt::UserRole + 0x7d1;
} // namespace

QVariant RouteplanSections::dialogTarget(QStandardItem* sectionItem)
{
    static quint64 lastTicket = 0;
    const qint64 section = sectionItem ? sectionItem->data(RoleSectionData).toLongLong() : 0;
    if (!section)
        return QVariant();
    // Tickets start at 1 and are not repeated while the program runs. Opening the dialog again for
    // the same section stamps a new one, and the earlier target stops matching.
    const qulonglong ticket = ++lastTicket;
    {
        // A private mark, no edit: the tree's change handlers must not see it.
        const QSignalBlocker blocker(sectionItem->model());
        sectionItem->setData(ticket, RoleDialogTicket);
    }
    return QVariantList{section, ticket};
}

QStandardItem* RouteplanSections::dialogSection(const OperativeBase* owner, const QVariant& target)
{
    const QVariantList parts = target.toList();
    if (!owner || parts.size() != 2)
        return nullptr;
    QStandardItem* item = owner->itemByKey({RoleSectionData, parts.at(0).toLongLong()});
    if (!item || !itemRecord<RouteSectionData>(item, RoleSectionData))
        return nullptr;
    const QVariant ticket = item->data(RoleDialogTicket);
    // The address alone is not proof: an item made later for a record at the same address carries
    // no ticket or another one, and is refused.
    return ticket.isValid() && ticket.toULongLong() == parts.at(1).toULongLong() ? item : nullptr;
}

GraphObject::ShowMode RouteplanSections::showMode(const RouteSectionData* section, bool shown)
{
    if (!shown)
        return GraphObject::ShowHidden;
    if (section->state == 1)
        return GraphObject::ShowRed;
    return section->state == 2 ? GraphObject::ShowGreen : GraphObject::ShowNormal;
}

void RouteplanSections::show(DialogSelectGraphObj* objects, MapQt::MapObject* mo, RouteSectionData* section,
                             bool shown)
{
    if (!section || section->graphObjs.isEmpty() || !mo)
        return;
    QList<GraphObject*> found;
    objects->findGObjById(&section->graphObjs, &found);
    const GraphObject::ShowMode mode = showMode(section, shown);
    for (GraphObject* o : qAsConst(found))
        o->showhideViewPrimitivies(mo, mode);
}

namespace {
// Walks the tree depth first; items without a graphic object, such as groups, are passed through
// to their children.
void takeItemsOff(QStandardItem* item)
{
    if (!item)
        return;
    if (GraphObject* o = itemRecord<GraphObject>(item, RoleGraphObject))
        o->takeOffMaps();
    for (int r = 0; r < item->rowCount(); ++r)
        takeItemsOff(item->child(r, 0));
}
} // namespace

void RouteplanSections::takeOffMaps(DialogSelectGraphObj* objects)
{
    takeItemsOff(objects->treeModel()->invisibleRootItem());
}

bool RouteplanSections::frame(MapInterface* map, int mapIndex, DialogSelectGraphObj* objects, QList<int> ids)
{
    QList<GraphObject*> found;
    if (!ids.isEmpty())
        objects->findGObjById(&ids, &found);
    // The bounds start inside out, so the first object's coordinates replace them. A bound still
    // at its start value after the loop means no coordinates were found.
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (GraphObject* o : qAsConst(found))
        o->getCoordsMinMax(minX, minY, maxX, maxY);
    if (minX == INT_MAX || minY == INT_MAX || maxX == INT_MIN || maxY == INT_MIN || !map)
        return false;
    const int active = map->GetActiveMap(mapIndex);
    // A single point has no extent to work a scale out from, so the current scale is kept.
    if (minX != maxX || minY != maxY)
        map->SetScale(GeoCalcTools::CalculateScale(QPoint(minX, minY), QPoint(maxX, maxY)), mapIndex, active);
    // Adding half the width to the lower bound, 100 and 300 giving 200, avoids the sum of two
    // large coordinates, which could overflow an int.
    map->SetMapCoordinate(minX + (maxX - minX) / 2, minY + (maxY - minY) / 2, mapIndex, active);
    return true;
}
