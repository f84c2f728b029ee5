// Row selection in the object lists: by Sem_Id in one list, by object in a tab set, and the
// lower object of a history step in the current upper list. Rows are scanned as the list shows
// them (through the filter), so rows the filter hides are never selected.
#include "plugins/Find/find.h"

#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>

#include "mapstore/place.h"
#include "plugins/Find/findtabwidget.h"

namespace {

// The object of the shown row `row` of the list; null when the row holds none.
MSemObject* shownRowObject(FindTabWidget* list, int row)
{
    const QModelIndex shown = list->filterModel->index(row, 0);
    const QModelIndex source = list->filterModel->mapToSource(shown);
    return reinterpret_cast<MSemObject*>(list->itemModel->data(source, ObjectRole).toULongLong());
}

void selectShownRow(FindTabWidget* list, int row)
{
    const QModelIndex shown = list->filterModel->index(row, 0);
    list->listView->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::Select);
    list->listView->scrollTo(shown, QAbstractItemView::EnsureVisible);
}

// Selects the first shown row whose object has the Sem_Id; true when one was found.
bool selectFirst(FindTabWidget* list, qint64 id)
{
    const int rows = list->filterModel->rowCount();
    for (int r = 0; r < rows; ++r) {
        MSemObject* o = shownRowObject(list, r);
        if (o && o->Sem_Id == id) {
            selectShownRow(list, r);
            return true;
        }
    }
    return false;
}

} // namespace

bool Find::SetSelection(FindTabWidget* list, qint64 id)
{
    if (list)
        selectFirst(list, id);
    return true;
}

bool Find::SetSelection(QTabWidget* set, MSemObject* obj)
{
    if (!obj || !set)
        return false;
    if (set->count() == 0) {
        set->setCurrentIndex(0);
        return false;
    }
    for (int t = 0; t < set->count(); ++t) {
        set->setCurrentIndex(t);
        auto* list = qobject_cast<FindTabWidget*>(set->widget(t));
        if (!list || list->itemModel->rowCount() == 0)
            continue;
        auto* first = reinterpret_cast<MSemObject*>(list->itemModel->item(0)->data(ObjectRole).toULongLong());
        if (!first || first->templateNo != obj->templateNo)
            continue;
        if (selectFirst(list, obj->Sem_Id))
            return true;
    }
    set->setCurrentIndex(0);
    return false;
}

void Find::SetTopSelection(MSearchHistoryStep* step)
{
    if (!step || !step->lower || !topTabs)
        return;
    auto* list = qobject_cast<FindTabWidget*>(topTabs->currentWidget());
    if (!list)
        return;
    const int rows = list->filterModel->rowCount();
    for (int r = 0; r < rows; ++r) {
        MSemObject* o = shownRowObject(list, r);
        if (o && o->Sem_Id == step->lower->Sem_Id)
            selectShownRow(list, r);
    }
}
