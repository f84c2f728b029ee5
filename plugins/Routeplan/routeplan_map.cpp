// Routeplan: sections on the map in their live state, and the map framed on a rule or section.
#include "plugins/Routeplan/routeplan.h"

#include "plugins/Routeplan/routeplansections.h"
#include "plugins/operative/dialogselectgraphobj.h"

#include <QAction>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>

// Draws or hides all sections of the item's rule and repaints once, after the last of them.
void Routeplan::reviewItem(QStandardItem* item, bool show)
{
    RouteData* rule = itemRecord<RouteData>(ruleItemOf(item), RoleRouteData);
    if (!rule)
        return;
    for (RouteSectionData* s : qAsConst(rule->sections))
        reviewSection(s, show);
    repaintMap();
}

// Only sets how the section's objects are drawn; callers follow up with repaintMap, once for a
// whole batch.
void Routeplan::reviewSection(RouteSectionData* section, bool shown)
{
    if (isBound())
        RouteplanSections::show(gobjDialog, object1, section, shown);
}

// Frames the map on a section's own objects, or on those of all sections for a rule, and then
// ticks the rule so that they are visible.
void Routeplan::onMainItemDblClicked(const QModelIndex& index)
{
    if (index.column() != 0)
        return;
    QStandardItem* item = layerModel->itemFromIndex(index);
    if (!item)
        return;
    QList<int> ids;
    // An item with a rule counts as a rule, whatever its section role holds.
    if (RouteSectionData* s = itemRecord<RouteData>(item, RoleRouteData) ? nullptr
                                                                          : itemRecord<RouteSectionData>(item, RoleSectionData)) {
        ids = s->graphObjs;
        // Sections are shown through their rule, so the tick below belongs to the parent.
        item = item->parent();
    } else if (RouteData* rule = itemRecord<RouteData>(item, RoleRouteData)) {
        for (const RouteSectionData* sect : qAsConst(rule->sections))
            ids += sect->graphObjs;
    }
    RouteplanSections::frame(map, mapIndex, gobjDialog, ids);
    if (item && item->isCheckable())
        item->setCheckState(Qt::Checked);
}

void Routeplan::onContextMenuRequested(const QPoint& pos)
{
    const QModelIndexList selected = mainView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // Records and the tick sit on column 0, while the selected cell may be in another column.
    QStandardItem* item = layerModel->itemFromIndex(selected.first().sibling(selected.first().row(), 0));
    // Sections get no menu, as they are not shown or hidden one by one.
    if (!item || (!itemRecord<RouteData>(item, RoleRouteData) && itemRecord<RouteSectionData>(item, RoleSectionData)))
        return;
    // The action must mirror the tick before the menu opens: the click toggles it, and onShowOnMap
    // acts on the toggled state.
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
