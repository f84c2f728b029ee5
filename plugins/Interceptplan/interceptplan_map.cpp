// Interceptplan: sections on the map (closed ones in their own colour), the map framed on a plan
// or section, and the choice of a section's graphic objects.
#include "plugins/Interceptplan/interceptplan.h"

#include "plugins/Routeplan/routeplansections.h"
#include "plugins/operative/dialogselectgraphobj.h"
#include "plugins/operative/panproperties.h"
#include "plugins/operative/selectgraphobjcommand.h"

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QUndoStack>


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
    if (isBound())
        RouteplanSections::show(selectDialog, object1, section, show);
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
    RouteplanSections::frame(map, mapIndex, selectDialog, ids);
    if (item->isCheckable())
        item->setCheckState(Qt::Checked);
}

void Interceptplan::onSelGObjClicked()
{
    QStandardItem* item = currentMainItem();
    RouteSectionData* section = itemRecord<RouteSectionData>(item, RoleSectionData);
    if (!section)
        return;
    selectDialog->setTarget(RouteplanSections::dialogTarget(item));
    selectDialog->showSelectedGObj(&section->graphObjs, nullptr);
}

void Interceptplan::onSelGObjAccepted()
{
    // The very section the dialog was opened for, wherever it is now; gone (even if its address
    // is reused): the choice is dropped.
    QStandardItem* item = RouteplanSections::dialogSection(this, selectDialog->target());
    if (!item)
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
