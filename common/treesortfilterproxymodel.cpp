/*
 * Decides for each source row whether it stays visible, by looking for the base class's pattern in
 * its cells and then in its descendants. filterAcceptsRow chooses the columns and resultAcceptsRow
 * tests one; for a group without a match they call each other down the tree, so each descendant
 * visited is tried on the whole column set again. No result is stored between calls.
 */
#include "common/treesortfilterproxymodel.h"

#include <QRegExp>
#include <QRegularExpression>

TreeSortFilterProxyModel::TreeSortFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

bool TreeSortFilterProxyModel::patternEmpty() const
{
    return filterRegExp().pattern().isEmpty() && filterRegularExpression().pattern().isEmpty();
}

// A substring search with the base class's pattern (fixed string, wildcard or regular expression).
bool TreeSortFilterProxyModel::textMatches(const QString& text) const
{
    if (!filterRegExp().pattern().isEmpty())
        return text.contains(filterRegExp());
    return text.contains(filterRegularExpression());
}

bool TreeSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (patternEmpty())
        return true;
    if (keyColumns.isEmpty()) {
        if (filterKeyColumn() == -1)
            return true;
        return resultAcceptsRow(sourceRow, sourceParent, filterKeyColumn());
    }
    for (int column : keyColumns) {
        if (resultAcceptsRow(sourceRow, sourceParent, column))
            return true;
    }
    return false;
}

bool TreeSortFilterProxyModel::resultAcceptsRow(int sourceRow, const QModelIndex& sourceParent, int column) const
{
    const QAbstractItemModel* src = sourceModel();
    if (!src)
        return false;
    const QModelIndex cell = src->index(sourceRow, column, sourceParent);
    // Children hang under column 0 by Qt convention, so the descent starts there whichever column
    // is tested.
    const QModelIndex first = src->index(sourceRow, 0, sourceParent);
    const bool match = textMatches(src->data(cell, filterRole()).toString());
    // A matching group is kept without looking at its members, which are still judged separately
    // when their own rows are filtered.
    if (!src->hasChildren(first) || match)
        return match;
    const int rows = src->rowCount(first);
    for (int r = 0; r < rows; ++r) {
        if (filterAcceptsRow(r, first))
            return true;
    }
    return false;
}

Qt::ItemFlags TreeSortFilterProxyModel::flags(const QModelIndex& index) const
{
    return QSortFilterProxyModel::flags(index) | Qt::ItemIsUserCheckable;
}
