// Routeplan: sections on the map in their live state, and the map framed on a rule or section.
#include "plugins/Routeplan/routeplan.h"

#include "common/operative/geocalctools.h"
#include "plugins/operative/dialogselectgraphobj.h"
#include "plugins/operative/graphics/graphobject.h"

#include <QAction>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>

#include <climits>

void Routeplan::reviewItem(QStandardItem* item, bool show)
{
    if (item && !itemRecord<RouteData>(item, RoleRouteData) && itemRecord<RouteSectionData>(item, RoleSectionData))
        item = item->parent();
    RouteData* rule = itemRecord<RouteData>(item, RoleRouteData);
    if (!rule)
        return;
    for (RouteSectionData* s : qAsConst(rule->sections))
        reviewSection(s, show);
    repaintMap();
}

void Routeplan::reviewSection(RouteSectionData* section, bool shown)
{
    if (!section || section->graphObjs.isEmpty() || !isBound() || !object1)
        return;
    QList<GraphObject*> found;
    gobjDialog->findGObjById(&section->graphObjs, &found);
    GraphObject::ShowMode mode = GraphObject::ShowHidden;
    if (shown)
        mode = section->state == 1 ? GraphObject::ShowRed
                                   : (section->state == 2 ? GraphObject::ShowGreen : GraphObject::ShowNormal);
    for (GraphObject* o : qAsConst(found))
        o->showhideViewPrimitivies(object1, mode);
}

void Routeplan::onMainItemDblClicked(const QModelIndex& index)
{
    if (index.column() != 0)
        return;
    QStandardItem* item = layerModel->itemFromIndex(index);
    if (!item)
        return;
    QList<int> ids;
    if (RouteSectionData* s = itemRecord<RouteData>(item, RoleRouteData) ? nullptr
                                                                          : itemRecord<RouteSectionData>(item, RoleSectionData)) {
        ids = s->graphObjs;
        item = item->parent();
    } else if (RouteData* rule = itemRecord<RouteData>(item, RoleRouteData)) {
        for (const RouteSectionData* sect : qAsConst(rule->sections))
            ids += sect->graphObjs;
    }
    QList<GraphObject*> found;
    if (!ids.isEmpty())
        gobjDialog->findGObjById(&ids, &found);
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (GraphObject* o : qAsConst(found))
        o->getCoordsMinMax(minX, minY, maxX, maxY);
    const bool boxed = minX != INT_MAX && minY != INT_MAX && maxX != INT_MIN && maxY != INT_MIN;
    if (boxed && map) {
        const int active = map->GetActiveMap(mapIndex);
        if (minX != maxX || minY != maxY)
            map->SetScale(GeoCalcTools::CalculateScale(QPoint(minX, minY), QPoint(maxX, maxY)), mapIndex, active);
        map->SetMapCoordinate(minX + (maxX - minX) / 2, minY + (maxY - minY) / 2, mapIndex, active);
    }
    if (item && item->isCheckable())
        item->setCheckState(Qt::Checked);
}

void Routeplan::onContextMenuRequested(const QPoint& pos)
{
    const QModelIndexList selected = mainView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    QStandardItem* item = layerModel->itemFromIndex(selected.first().sibling(selected.first().row(), 0));
    if (!item || (!itemRecord<RouteData>(item, RoleRouteData) && itemRecord<RouteSectionData>(item, RoleSectionData)))
        return;
    actShowOnMap->setChecked(item->checkState() == Qt::Checked);
    contextMenu->popup(mainView->viewport()->mapToGlobal(pos));
}

void Routeplan::onShowOnMap()
{
    const QModelIndexList selected = mainView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const QModelIndex first = selected.first().sibling(selected.first().row(), 0);
    if (actShowOnMap->isChecked())
        onMainItemDblClicked(first);
    else if (QStandardItem* item = layerModel->itemFromIndex(first))
        item->setCheckState(Qt::Unchecked);
}
