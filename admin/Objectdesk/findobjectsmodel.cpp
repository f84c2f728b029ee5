/*
 * Passes either every row or just those whose id was listed last; each switch stores its state
 * first and then has the rows tested again.
 */
#include "admin/Objectdesk/findobjectsmodel.h"

#include "admin/framework/adminroles.h"


FindObjectsModel::FindObjectsModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    setSortRole(Qt::UserRole + 16);
}

void FindObjectsModel::showAll()
{
    showAllRows = true;
    invalidateFilter();
}

void FindObjectsModel::showOnly(const QList<int>& list)
{
    ids = list;
    // The set serves the test made for each row; the list keeps the given order for idList.
    idSet = QSet<int>(list.cbegin(), list.cend());
    showAllRows = false;
    invalidateFilter();
}

bool FindObjectsModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (showAllRows)
        return true;
    const QModelIndex cell = sourceModel()->index(sourceRow, 0, sourceParent);
    return idSet.contains(cell.data(AdminRole::Id).toInt());
}
