#pragma once

// Tree filtering that keeps a group while any member at any depth matches, over one or several key
// columns; every item reports itself checkable.

#include <QList>
#include <QSortFilterProxyModel>

class TreeSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TreeSortFilterProxyModel(QObject* parent = nullptr);

    QList<int> filterKeyColumns() const { return keyColumns; }
    // Takes effect at the next filter change or invalidation.
    void setFilterKeyColumns(QList<int> columns) { keyColumns = columns; }

    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool resultAcceptsRow(int sourceRow, const QModelIndex& sourceParent, int column) const;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool patternEmpty() const;
    bool textMatches(const QString& text) const;

    QList<int> keyColumns;
};
