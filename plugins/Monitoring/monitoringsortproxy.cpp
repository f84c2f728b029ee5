#include "plugins/Monitoring/monitoringsortproxy.h"

#include <QScopedValueRollback>

namespace {
// Often enough that a row is seen at its new place at once, seldom enough that a stream of
// records costs a few sorts a second.
constexpr int kTickMs = 200;
} // namespace

MonitoringSortProxy::MonitoringSortProxy(QObject* parent) : TreeSortFilterProxyModel(parent)
{
    tick.setSingleShot(true);
    tick.setInterval(kTickMs);
    connect(&tick, &QTimer::timeout, this, &MonitoringSortProxy::flush);
    connect(this, &QAbstractItemModel::dataChanged, this, &MonitoringSortProxy::onDataChanged);
}

void MonitoringSortProxy::setLive(bool on)
{
    live = on;
    setDynamicSortFilter(false);
    if (!live) {
        pending = false;
        tick.stop();
    }
}

void MonitoringSortProxy::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                        const QVector<int>& roles)
{
    if (!live || pending)
        return;
    const int column = sortColumn();
    if (column < topLeft.column() || column > bottomRight.column())
        return;
    if (!roles.isEmpty() && !roles.contains(sortRole()))
        return;
    pending = true;
    tick.start();
}

void MonitoringSortProxy::flush()
{
    tick.stop();
    if (!pending || !live)
        return;
    pending = false;
    if (sortColumn() >= 0)
        sort(sortColumn(), sortOrder());
}

void MonitoringSortProxy::sort(int column, Qt::SortOrder order)
{
    pending = false;
    QAbstractItemModel* source = sourceModel();
    if (!source || column < 0 || column >= source->columnCount()) {
        TreeSortFilterProxyModel::sort(column, order);
        return;
    }
    // The proxy filters no column: its column is the source's.
    QVector<QVariant> read(source->rowCount());
    for (int r = 0; r < read.size(); ++r)
        read[r] = source->index(r, column).data(sortRole());
    QScopedValueRollback<QVector<QVariant>> hold(keys, read);
    TreeSortFilterProxyModel::sort(column, order);
}

bool MonitoringSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Texts (every sort value of the table is one) as the base compares them; the rest, and rows
    // below a group, through the base.
    if (!left.parent().isValid() && !right.parent().isValid() && left.row() < keys.size() && right.row() < keys.size()) {
        const QVariant& a = keys.at(left.row());
        const QVariant& b = keys.at(right.row());
        if (a.userType() == QMetaType::QString && b.userType() == QMetaType::QString) {
            const QString sa = a.toString(), sb = b.toString();
            return isSortLocaleAware() ? sa.localeAwareCompare(sb) < 0 : sa.compare(sb, sortCaseSensitivity()) < 0;
        }
    }
    return TreeSortFilterProxyModel::lessThan(left, right);
}
