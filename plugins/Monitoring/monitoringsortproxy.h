#pragma once

// The sort proxy of the object tree (the outer of the plug-in's two proxies; the search filter of
// the tree). In table mode with dynamic sorting it keeps the table sorted while records stream in:
// the proxy's own dynamic sorting moved a row, and re-laid the whole view, for every record; here
// a change of a sort value only marks the table, and one sort per tick (a single-shot timer the
// first change starts) puts every row changed since in its place: those rows alone are sorted and
// merged into the rest, which kept its order. A sort compares the sort values read once per row,
// not through the models at each comparison.

#include "common/treesortfilterproxymodel.h"

#include <QSet>
#include <QTimer>
#include <QVector>

class MonitoringSortProxy : public TreeSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit MonitoringSortProxy(QObject* parent = nullptr);

    // Kept sorted once a tick; the proxy's own dynamic sorting stays off either way.
    void setLive(bool on);
    bool isLive() const { return live; }
    void setTickInterval(int ms) { tick.setInterval(ms); }
    // True while a change waits for the next tick.
    bool isPending() const { return pending; }
    // Sorts now what changed since the last tick.
    void flush();

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void setSourceModel(QAbstractItemModel* source) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);
    bool placeChanged(int column, Qt::SortOrder order);

    QTimer tick;
    bool live = false;
    bool pending = false;
    // The sort values of the source's top rows while a sort runs.
    QVector<QVariant> keys;
    // The source rows whose sort value changed since the last tick.
    QSet<int> changed;
    // While the changed rows are put in place: each source row's place in the new order.
    QVector<int> ranks;
    // The sort values of the source rows (of textColumn) as of the last tick.
    QVector<QString> text;
    // The source rows without a sort value, as of the last tick.
    QVector<bool> none;
    int textColumn = -1;
    QVector<QMetaObject::Connection> sourceLinks;
};
