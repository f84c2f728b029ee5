#include "plugins/Monitoring/monitoringsortproxy.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace {
// Often enough that a row is seen at its new place at once, seldom enough that a stream of
// records costs a few sorts a second.
constexpr int kTickMs = 200;

// Texts (every sort value of the table is one) as the base compares them.
bool textLess(const QString& a, const QString& b, bool localeAware, Qt::CaseSensitivity cs)
{
    return localeAware ? a.localeAwareCompare(b) < 0 : a.compare(b, cs) < 0;
}
} // namespace

MonitoringSortProxy::MonitoringSortProxy(QObject* parent) : TreeSortFilterProxyModel(parent)
{
    tick.setSingleShot(true);
    tick.setInterval(kTickMs);
    connect(&tick, &QTimer::timeout, this, &MonitoringSortProxy::flush);
    connect(this, &QAbstractItemModel::dataChanged, this, &MonitoringSortProxy::onDataChanged);
    // Rows the search lets through again changed unseen while hidden.
    connect(this, &QAbstractItemModel::rowsInserted, this, [this] { text.clear(); });
}

void MonitoringSortProxy::setLive(bool on)
{
    live = on;
    // Changes went untracked while not live.
    text.clear();
    setDynamicSortFilter(false);
    if (!live) {
        pending = false;
        changed.clear();
        tick.stop();
    }
}

void MonitoringSortProxy::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                        const QVector<int>& roles)
{
    if (!live || topLeft.parent().isValid())
        return;
    const int column = sortColumn();
    if (column < topLeft.column() || column > bottomRight.column())
        return;
    if (!roles.isEmpty() && !roles.contains(sortRole()))
        return;
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
        changed.insert(mapToSource(index(r, 0)).row());
    if (!pending) {
        pending = true;
        tick.start();
    }
}

void MonitoringSortProxy::flush()
{
    tick.stop();
    if (!pending || !live) {
        changed.clear();
        return;
    }
    pending = false;
    if (sortColumn() >= 0 && !placeChanged(sortColumn(), sortOrder()))
        sort(sortColumn(), sortOrder());
    changed.clear();
}

// The rows left unchanged are still in order among themselves: only the changed ones are sorted
// and merged in, the table's order coming out as a stable sort of the shown order would give it
// (equal values keep their places relative to each other). Qt's sort then only follows the ranks.
// False where this cannot be done (values that are neither texts nor empty, rows out of order that
// no change explains): the caller sorts in full.
bool MonitoringSortProxy::placeChanged(int column, Qt::SortOrder order)
{
    QAbstractItemModel* source = sourceModel();
    if (!source || column >= source->columnCount())
        return false;
    const int shown = rowCount();
    const int all = source->rowCount();
    // The values are read again only for the changed rows while the source keeps its rows.
    const bool reread = textColumn != column || text.size() != all;
    if (reread) {
        text = QVector<QString>(all);
        none = QVector<bool>(all, false);
        textColumn = column;
    }
    QVector<int> current(shown);
    QVector<int> place(all, -1);
    QVector<bool> mark(all, false);
    for (int s : qAsConst(changed)) {
        if (s >= 0 && s < all)
            mark[s] = true;
    }
    for (int p = 0; p < shown; ++p) {
        const int s = mapToSource(index(p, 0)).row();
        if (s < 0 || s >= all)
            return false;
        current[p] = s;
        place[s] = p;
        if (reread || mark.at(s)) {
            const QVariant v = source->index(s, column).data(sortRole());
            // No value yet (an object without a record): the base sorts it after every value.
            none[s] = v.userType() == QMetaType::UnknownType;
            if (!none.at(s) && v.userType() != QMetaType::QString) {
                text.clear();
                return false;
            }
            text[s] = v.toString();
        }
    }
    const bool localeAware = isSortLocaleAware();
    const Qt::CaseSensitivity cs = sortCaseSensitivity();
    auto less = [&](int a, int b) {
        if (none.at(a))
            return false;
        return none.at(b) || textLess(text[a], text[b], localeAware, cs);
    };
    // a strictly before b in the sort order.
    auto before = [&](int a, int b) { return order == Qt::AscendingOrder ? less(a, b) : less(b, a); };
    // Equal values keep the shown order.
    auto precedes = [&](int a, int b) { return before(a, b) || (!before(b, a) && place[a] < place[b]); };

    QVector<int> moved;
    QVector<int> kept;
    moved.reserve(changed.size());
    kept.reserve(shown);
    for (int s : qAsConst(current)) {
        if (mark.at(s))
            moved << s;
        else {
            if (!kept.isEmpty() && before(s, kept.last()))
                return false;
            kept << s;
        }
    }
    std::sort(moved.begin(), moved.end(), precedes);
    QVector<int> target(shown);
    std::merge(kept.cbegin(), kept.cend(), moved.cbegin(), moved.cend(), target.begin(), precedes);
    if (target == current)
        return true;
    QVector<int> rank(all, -1);
    for (int p = 0; p < shown; ++p)
        rank[target.at(p)] = order == Qt::AscendingOrder ? p : shown - 1 - p;
    QScopedValueRollback<QVector<int>> hold(ranks, rank);
    TreeSortFilterProxyModel::sort(column, order);
    return true;
}

void MonitoringSortProxy::setSourceModel(QAbstractItemModel* source)
{
    for (const QMetaObject::Connection& c : qAsConst(sourceLinks))
        disconnect(c);
    sourceLinks.clear();
    text.clear();
    TreeSortFilterProxyModel::setSourceModel(source);
    if (!source)
        return;
    // Rows come, go or move: the source rows' values are read afresh at the next tick.
    auto forget = [this] { text.clear(); };
    sourceLinks << connect(source, &QAbstractItemModel::rowsInserted, this, forget)
                << connect(source, &QAbstractItemModel::rowsRemoved, this, forget)
                << connect(source, &QAbstractItemModel::rowsMoved, this, forget)
                << connect(source, &QAbstractItemModel::layoutChanged, this, forget)
                << connect(source, &QAbstractItemModel::modelReset, this, forget);
}

void MonitoringSortProxy::sort(int column, Qt::SortOrder order)
{
    pending = false;
    changed.clear();
    text.clear();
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

Qt::ItemFlags MonitoringSortProxy::flags(const QModelIndex& index) const
{
    // A row without children says so: else the view's "expand all" keeps every object row as
    // expanded, a tracked index that each sort has to move as well.
    Qt::ItemFlags f = TreeSortFilterProxyModel::flags(index);
    if (index.isValid() && !hasChildren(index.sibling(index.row(), 0)))
        f |= Qt::ItemNeverHasChildren;
    return f;
}

bool MonitoringSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // The rest, and rows below a group, through the base.
    if (left.parent().isValid() || right.parent().isValid())
        return TreeSortFilterProxyModel::lessThan(left, right);
    const int l = left.row(), r = right.row();
    if (l < ranks.size() && r < ranks.size() && ranks.at(l) >= 0 && ranks.at(r) >= 0)
        return ranks.at(l) < ranks.at(r);
    if (l < keys.size() && r < keys.size()) {
        const QVariant& a = keys.at(l);
        const QVariant& b = keys.at(r);
        if (a.userType() == QMetaType::QString && b.userType() == QMetaType::QString)
            return textLess(a.toString(), b.toString(), isSortLocaleAware(), sortCaseSensitivity());
    }
    return TreeSortFilterProxyModel::lessThan(left, right);
}
