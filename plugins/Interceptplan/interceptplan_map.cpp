// Interceptplan: sections on the map (closed ones in their own colour), the map framed on a plan
// or section, and the choice of a section's graphic objects.
#include "plugins/Interceptplan/interceptplan.h"

#include "common/operative/geocalctools.h"
#include "plugins/operative/dialogselectgraphobj.h"
#include "plugins/operative/graphics/graphobject.h"
#include "plugins/operative/panproperties.h"
#include "plugins/operative/selectgraphobjcommand.h"

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QUndoStack>

#include <climits>

void Interceptplan::reviewItem(QStandardItem* item, bool show)
{
    item = planItemOf(item);
    PerehvatData* plan = planOf(item);
    if (!plan)
        return;
    for (RouteSectionData* s : qAsConst(plan->sections))
        reviewSection(s, show);
    repaintMap();
}

void Interceptplan::reviewSection(RouteSectionData* section, bool show)
{
    if (!section || section->graphObjs.isEmpty() || !isBound() || !object1)
        return;
    QList<GraphObject*> found;
    selectDialog->findGObjById(&section->graphObjs, &found);
    GraphObject::ShowMode mode = GraphObject::ShowHidden;
    if (show)
        mode = section->state == 1 ? GraphObject::ShowRed
                                   : (section->state == 2 ? GraphObject::ShowGreen : GraphObject::ShowNormal);
    for (GraphObject* o : qAsConst(found))
        o->showhideViewPrimitivies(object1, mode);
}

void Interceptplan::onMainItemDblClicked(const QModelIndex& index)
{
    if (index.column() != ColName)
        return;
    QStandardItem* item = layerModel->itemFromIndex(index);
    QList<int> ids;
    if (RouteSectionData* s = planOf(item) ? nullptr : itemRecord<RouteSectionData>(item, RoleSectionData)) {
        ids = s->graphObjs;
        item = item->parent();
    } else if (PerehvatData* plan = planOf(item)) {
        for (const RouteSectionData* sect : qAsConst(plan->sections))
            ids += sect->graphObjs;
    }
    if (!item)
        return;
    QList<GraphObject*> found;
    if (!ids.isEmpty())
        selectDialog->findGObjById(&ids, &found);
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
    if (item->isCheckable())
        item->setCheckState(Qt::Checked);
}

void Interceptplan::onSelGObjClicked()
{
    QStandardItem* item = currentMainItem();
    RouteSectionData* section = itemRecord<RouteSectionData>(item, RoleSectionData);
    if (!section)
        return;
    const ItemKey key = itemKey(item);
    selectDialog->setTarget(QVariantList{key.role, key.value});
    selectDialog->showSelectedGObj(&section->graphObjs, nullptr);
}

void Interceptplan::onSelGObjAccepted()
{
    // The section the dialog was opened for, wherever it is now; gone: the choice is dropped.
    const QVariantList target = selectDialog->target().toList();
    QStandardItem* item =
        target.size() == 2 ? itemByKey({target.at(0).toInt(), target.at(1).toLongLong()}) : nullptr;
    if (!itemRecord<RouteSectionData>(item, RoleSectionData))
        return;
    QList<int> ids;
    QString text;
    selectDialog->getSelectedGObj(&ids, &text);
    undoStack->beginMacro(QCoreApplication::translate("QObject", "Select graph objects"));
    text = text.trimmed();
    if (!text.isEmpty()) {
        // The name goes into the section's own table, never into whatever table is shown.
        select(item->index());
        if (QStandardItem* cell = panProperties->model()->item(0, 1)) {
            onPropertyItemClicked(cell->index());
            cell->setText(text);
        }
    }
    undoStack->push(new SelectGraphObjCommand(this, item, ids));
    undoStack->endMacro();
}
