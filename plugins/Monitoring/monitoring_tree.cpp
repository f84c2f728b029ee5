// Monitoring: the object tree and its statistics. The view, proxies and selection, counts and
// collapsing, live state of a row and the details pane of the current object.

#include "plugins/Monitoring/monitoring.h"

#include "common/treesortfilterproxymodel.h"
#include "common/tutils.h"
#include "plugins/Monitoring/monitoring_p.h"
#include "plugins/Monitoring/monitoringsortproxy.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QSignalBlocker>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardItemModel>

#include <algorithm>
#include <functional>

using namespace MonitoringDetail;

namespace {

// printf's "%N.Nd": at least digits digits, zero padded, a minus sign before a negative number.
QString paddedNumber(qint32 value, int digits)
{
    // Filled from the end backwards. The sixteen characters hold the ten digits of any qint32 and
    // its sign; digits must not exceed 15, or the padding leaves no room for the sign.
    char text[16];
    // Negated as unsigned, because -2147483648 has no positive counterpart in qint32.
    quint32 magnitude = value < 0 ? 0u - quint32(value) : quint32(value);
    int at = int(sizeof text);
    do {
        text[--at] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // The sign is not counted: with four digits, 57 gives "0057" and -57 gives "-0057".
    while (int(sizeof text) - at < digits)
        text[--at] = '0';
    if (value < 0)
        text[--at] = '-';
    return QString::fromLatin1(text + at, int(sizeof text) - at);
}

void setCell(QStandardItem* item, const QString& value, int role)
{
    // The type is compared as well as the text: a cell never set reads as an empty string too, but
    // still has to be written.
    const QVariant shown = item->data(role);
    if (shown.userType() != QMetaType::QString || shown.toString() != value)
        item->setData(value, role);
}

} // namespace

QModelIndex Monitoring::toSource(const QModelIndex& viewIndex) const
{
    if (!viewIndex.isValid() || !sortProxy || !filterProxy)
        return QModelIndex();
    // The view stands on sortProxy, which stands on filterProxy, which stands on objectsModel. The
    // order of these two calls, and the reverse one in toView, follows that stack.
    return filterProxy->mapToSource(sortProxy->mapToSource(viewIndex));
}

QModelIndex Monitoring::toView(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || !sortProxy || !filterProxy)
        return QModelIndex();
    // A row that a proxy filters out gives an invalid index. Callers take that as "not shown", not
    // as an error.
    return sortProxy->mapFromSource(filterProxy->mapFromSource(sourceIndex));
}

qint32 Monitoring::GetObjectId(const QModelIndex& viewIndex) const
{
    const QModelIndex src = toSource(viewIndex);
    if (!src.isValid())
        return 0;
    // The record pointer is kept in column 0 alone, so the index is moved there first. Group rows
    // have none and give 0, the same as no selection.
    const MobData* r = fromRole<MobData>(src.sibling(src.row(), 0), RoleRecord);
    return r ? r->id : 0;
}

void Monitoring::UpdateActiveItemsStatistic(QStandardItem* item, int& all, int& active)
{
    all = 0;
    active = 0;
    // Matches the codes onUpdate writes that begin with 0. "10" for inactive and "11" for an old
    // alarm do not match and so do not count as active.
    static const QRegularExpression activeCode(QStringLiteral("^0."));
    const int rows = item ? item->rowCount() : objectsModel->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStandardItem* first = item ? item->child(r, 0) : objectsModel->item(r, 0);
        if (!first)
            continue;
        // A stored record pointer marks an object row; a row without one is taken as a group.
        if (first->data(RoleRecord).toULongLong() != 0) {
            ++all;
            QStandardItem* state = item ? item->child(r, 1) : objectsModel->item(r, 1);
            if (state && activeCode.match(state->data(Qt::UserRole).toString()).hasMatch())
                ++active;
        } else {
            // A group is counted from its children up, and its cell is written on the way back.
            // Three objects with the codes "01", "04" and "10" give "2 (3)", and the same numbers
            // go into the parent's sums.
            int groupAll = 0, groupActive = 0;
            UpdateActiveItemsStatistic(first, groupAll, groupActive);
            QStandardItem* cell = item ? item->child(r, 1) : objectsModel->item(r, 1);
            if (cell)
                cell->setData(QStringLiteral("%1 (%2)").arg(groupActive).arg(groupAll), Qt::DisplayRole);
            all += groupAll;
            active += groupActive;
        }
    }
}

void Monitoring::UpdateStatistic()
{
    if (!objectsModel)
        return;
    int all = 0, active = 0;
    // Null stands for the top level of the model.
    UpdateActiveItemsStatistic(nullptr, all, active);
    objectsModel->setHeaderData(1, Qt::Horizontal, QStringLiteral("%1 (%2)").arg(active).arg(all), Qt::EditRole);
}

void Monitoring::OnCollapseClicked()
{
    QAbstractItemModel* m = objectsTree->model();
    if (!m)
        return;
    // Just the top level is looked at: one open group there is enough to close the whole tree, and
    // the tree is opened only when all of them are closed.
    for (int r = m->rowCount() - 1; r >= 0; --r) {
        if (objectsTree->isExpanded(m->index(r, 0))) {
            objectsTree->collapseAll();
            objectsTree->setCurrentIndex(QModelIndex());
            collapseAction->setIcon(QIcon(QStringLiteral(":/Pic/resources/expand-collapse.png")));
            return;
        }
    }
    objectsTree->expandAll();
    collapseAction->setIcon(QIcon(QStringLiteral(":/Pic/resources/expand-collapse-open.png")));
}

void Monitoring::ShowHideNotActiveObject()
{
    if (!filterProxy || !sortProxy)
        return;
    const bool hide = inactiveAction->isChecked();
    filterProxy->setFilterRegularExpression(hide ? QStringLiteral("^0.") : QString());
    // Escaped so that the typed text is matched literally: a dot finds a dot, not any character.
    sortProxy->setFilterRegularExpression(QRegularExpression::escape(searchEdit->text()));
    if (hide && objectItems)
        for (QStandardItem* item : qAsConst(*objectItems))
            setVisibleCarsNg(item, true, true);
    // While inactive objects are hidden, a row must come or go as soon as its state code changes.
    // Otherwise the proxy is spared that check on each change.
    filterProxy->setDynamicSortFilter(hide);
}

void Monitoring::selectIdObject(quint32 id)
{
    if (!objectItems)
        return;
    QStandardItem* item = objectItems->value(id, nullptr);
    if (!item)
        return;
    // For a shown row the details follow from currentChanged. A row hidden by the proxies cannot
    // become current, so its details are filled in directly.
    const QModelIndex view = toView(item->index());
    if (view.isValid()) {
        objectsTree->setCurrentIndex(view);
        objectsTree->scrollTo(view);
    } else if (const MobData* r = fromRole<MobData>(item->index(), RoleRecord)) {
        setOperativeData(r);
    }
    doubleClicked(item);
}

void Monitoring::on_State_clicked(quint32 id)
{
    if (kernelNotifyer)
        kernelNotifyer->OnSelectIdObject(id);
}

void Monitoring::contextMenuEvent(QPoint globalPos)
{
    const QModelIndex view = objectsTree->selectedIndex();
    if (!view.isValid())
        return;
    QModelIndex src = toSource(view);
    // Both pointers are kept in column 0, whichever column is selected.
    src = src.sibling(src.row(), 0);
    auto* car = fromRole<MapQt::MapCar>(src, RoleMarker);
    if (const MobData* record = fromRole<MobData>(src, RoleRecord)) {
        traceAction->setChecked(traces.contains(record->id));
        showOnMapAction->setChecked(car && car->visible);
        objectMenu->exec(globalPos);
        // The row may have a new record (or be gone) once the menu closes.
        const QModelIndex again = toSource(objectsTree->selectedIndex());
        // contextObject takes a copy of the record, so it does not depend on the row afterwards.
        if (const MobData* r = fromRole<MobData>(again.sibling(again.row(), 0), RoleRecord))
            contextObject = *r;
    } else if (objectsModel && objectsModel->hasChildren(src)) {
        groupMenu->exec(globalPos);
    }
}

void Monitoring::repaintMainMap()
{
    if (mapInterface)
        mapInterface->RepaintMap(mapIndex);
}

// ---------------------------------------------------------------------------------------------
// Live state and details

const MobData* Monitoring::rowRecord(const QModelIndex& index, QModelIndex* first) const
{
    // An index of one of the proxies is refused, as its row number means another row here. On a
    // null result *first may be left unset.
    if (!objectsModel || !index.isValid() || index.model() != objectsModel)
        return nullptr;
    *first = index.sibling(index.row(), 0);
    return fromRole<MobData>(*first, RoleRecord);
}

void Monitoring::onRecord(const QModelIndex& index)
{
    // This runs for every record: straight to the row's item, one look-up in the pending set.
    if (!objectsModel || !index.isValid() || index.model() != objectsModel)
        return;
    QStandardItem* item = objectsModel->itemFromIndex(index.column() == 0 ? index : index.sibling(index.row(), 0));
    const MobData* r = item ? fromRole<MobData>(item, RoleRecord) : nullptr;
    if (!r)
        return;
    // The trace takes each record as it arrives, while the row shows just the latest one at the
    // next tick.
    if (mapInterface)
        traceStep(*r);
    // Comparing sizes tells whether the row was new with a single look-up. Five records for one
    // row before the tick queue it once, and the tick shows the newest.
    const int had = pendingSet.size();
    pendingSet.insert(item);
    if (pendingSet.size() == had)
        return;
    pendingRows.append(item);
    // A running timer is not started again; otherwise a steady stream of records would keep
    // putting the tick off.
    if (!rowTick.isActive())
        rowTick.start(rowTickMs);
}

void Monitoring::showPending()
{
    // A budget of 0 means no limit: all pending rows are shown before this returns.
    showPendingFor(0);
}

void Monitoring::showPendingFor(int budgetMs)
{
    if (!objectsModel || pendingRows.isEmpty())
        return;
    QElapsedTimer spent;
    spent.start();
    int done = 0;
    // A slice of rows at a time: their cells change quietly (each change costs a tree view a walk
    // of its rows), then the views hear of the slice, and that counts in the budget too.
    constexpr int Slice = 128;
    QVector<QModelIndex> firsts;
    firsts.reserve(Slice);
    while (done < pendingRows.size()) {
        // The clock is read between slices and not before the first, so each turn makes progress
        // and may overrun by up to a slice. 300 rows go as 128, 128 and 44.
        if (budgetMs > 0 && done > 0 && spent.elapsed() >= budgetMs)
            break;
        const int end = qMin(pendingRows.size(), done + Slice);
        firsts.clear();
        {
            // The blocker must be gone before announceRows runs, since it would swallow the
            // dataChanged signals sent there. That is why the slice has its own block.
            const QSignalBlocker quiet(objectsModel);
            for (; done < end; ++done) {
                // The queue holds plain pointers, so it has to be emptied whenever the items of
                // the tree are deleted.
                QStandardItem* item = pendingRows.at(done);
                // Out of the set before its update: a record that comes during it shows at the next tick.
                if (done + 1 < pendingRows.size())
                    pendingSet.remove(item);
                else
                    pendingSet.clear();
                const QModelIndex first = item->index();
                onUpdate(first);
                firsts << first;
            }
        }
        announceRows(firsts);
    }
    // Rows queued during the updates stand behind the ones shown, so cutting from the front keeps
    // them.
    pendingRows.remove(0, done);
    // What the budget left goes on at the next turn.
    if (!pendingRows.isEmpty())
        rowTick.start(0);
}

// The views hear of each run of adjacent changed rows, not of one span over the rows between: a
// view walks every row of a span, and the sorted table takes each as changed and sorts it again.
// The runs go in the order the view shows them, so a tree view finds each near the last one.
void Monitoring::announceRows(QVector<QModelIndex>& rows)
{
    if (rows.isEmpty())
        return;
    // Sorted by parent and row so that neighbours stand side by side; the merging below compares
    // each row with the last run alone.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
        return a.parent() != b.parent() ? a.parent() < b.parent() : a.row() < b.row();
    });
    struct Run
    {
        QVector<int> path; // the view's row at each level, empty where the view hides the row
        QModelIndex from, to;
    };
    QVector<Run> runs;
    for (const QModelIndex& row : qAsConst(rows)) {
        if (!runs.isEmpty()) {
            Run& last = runs.last();
            // Rows 3, 4, 5 and 9 of one group give the runs 3 to 5 and 9. The comparison is not a
            // strict equality, so a repeated row joins its run too.
            if (last.to.parent() == row.parent() && last.to.row() + 1 >= row.row()) {
                last.to = row;
                continue;
            }
        }
        runs << Run{{}, row, row};
    }
    for (Run& run : runs) {
        // Climbs from the row to the root, so the third row of the second group gets the path {1,
        // 2}. Paths compare level by level, which is the order on the screen with everything
        // expanded.
        for (QModelIndex v = toView(run.from); v.isValid(); v = v.parent())
            run.path.prepend(v.row());
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.path < b.path; });
    const int lastColumn = qMax(0, objectsModel->columnCount() - 1);
    for (const Run& run : qAsConst(runs))
        emit objectsModel->dataChanged(run.from, run.to.sibling(run.to.row(), lastColumn));
}

QIcon Monitoring::stateDot(const QColor& colour)
{
    // A transparent colour, the default for an immobile object, would give an invisible dot, so
    // light grey stands in for it.
    const QColor fill = colour.isValid() && colour.alpha() > 0 ? colour : QColor(Qt::lightGray);
    // One icon per colour saves drawing, and onUpdate relies on it: it compares cache keys, and a
    // fresh icon would look like a change each time.
    auto it = stateDots.constFind(fill.rgba());
    if (it != stateDots.constEnd())
        return it.value();
    QPixmap dot(12, 12);
    dot.fill(fill);
    return stateDots.insert(fill.rgba(), QIcon(dot)).value();
}

QString Monitoring::timeText(qint32 time) const
{
    // Read as unsigned, so times past 2147483647 go on into later years instead of turning
    // negative.
    const qint64 secs = qint64(uint(time));
    // Zones change their offset on a quarter hour.
    const qint64 quarter = secs / 900;
    auto it = zoneOffsets.constFind(quarter);
    if (it == zoneOffsets.constEnd()) {
        // Bounds the cache: 10000 quarter hours cover about 104 days of different times.
        if (zoneOffsets.size() > 10000)
            zoneOffsets.clear();
        it = zoneOffsets.insert(quarter, QDateTime::fromSecsSinceEpoch(secs).offsetFromUtc());
    }
    // "hh:mm:ss dd.MM.yy" written out directly: the locale's formatter costs more than the rest
    // of the row.
    const qint64 local = secs + it.value();
    // Rounds down for negative values too. Time 0 in a zone five hours behind UTC gives -18000
    // seconds: day -1 and 68400 seconds into it, so 19:00 of the day before.
    const qint64 days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int inDay = int(local - days * 86400);
    // The civil date of a day count since 1970-01-01.
    const qint64 z = days + 719468;
    // 146097 days make 400 Gregorian years, after which the calendar repeats; doe is the day
    // within such a span.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // Day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which comes out as 1
    // January 1970.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March year that began before them, so they need one more.
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[18];
    auto two = [&text](int at, int value) {
        text[at] = char('0' + value / 10 % 10);
        text[at + 1] = char('0' + value % 10);
    };
    two(0, inDay / 3600);
    text[2] = ':';
    two(3, inDay / 60 % 60);
    text[5] = ':';
    two(6, inDay % 60);
    text[8] = ' ';
    two(9, day);
    text[11] = '.';
    two(12, month);
    text[14] = '.';
    two(15, int(((year % 100) + 100) % 100));
    text[17] = '\0';
    return QString::fromLatin1(text, 17);
}

void Monitoring::onUpdate(const QModelIndex& index)
{
    QModelIndex first;
    const MobData* r = rowRecord(index, &first);
    if (!r)
        return;
    auto* car = fromRole<MapQt::MapCar>(first, RoleMarker);
    QColor colour(Qt::transparent);
    // This code remains for an alarm that is too old: the row keeps the alarm colour but no longer
    // counts as active.
    QString code = QStringLiteral("11");
    bool working = true, inactive = false, noNavigation = false, inArea = false;
    const bool alarm = TUtils::isAlarm(*r);

    // The details pane is refreshed when the selected row is the one updated. Both sides are
    // compared in column 0 of the view; a hidden row gives an invalid index and never matches.
    const QModelIndex selected = objectsTree->selectedIndex();
    if (selected.isValid() && selected.sibling(selected.row(), 0) == toView(first))
        setOperativeData(r);

    // A sensor the record lacks leaves its default: working, not inactive, with navigation and
    // outside an area.
    for (const Sensor& s : r->sensors) {
        switch (s.type) {
        case 49: working = s.value < 5.0f; break;
        case 54: inactive = s.value == 0.0f; break;
        case 13: noNavigation = s.value == 0.0f; break;
        case 52: inArea = s.status == 1; break;
        case 254:
            if (car) {
                // The pen is made on first use and then reused; later records just set its colour
                // again.
                if (!car->ringPen)
                    car->ringPen = new QPen;
                car->ringPen->setColor(QColor(QStringLiteral("darkmagenta")));
                car->value1 = qint8(s.status);
            }
            break;
        default: break;
        }
    }
    const quint32 speed = quint32(r->sens_3);
    QString icon;
    // The order is the priority: an alarm beats inactive, which beats no navigation, and speed
    // matters only after those. The limits are strict: 90 still gives "02" and 91 gives "01".
    if (alarm) {
        colour = colours.value(QStringLiteral("Alarm"));
        // Both times are widened before the subtraction, so a record ahead of this computer's
        // clock gets a negative age and counts as recent. With 14 days the limit is 1209600
        // seconds.
        const qint64 age = qint64(quint32(QDateTime::currentSecsSinceEpoch())) - qint64(quint32(r->time_unix));
        if (age <= qint64(daysToShowObjectInAlarms) * 86400)
            code = QStringLiteral("00");
        icon = QStringLiteral("alarm");
    } else if (inactive) {
        colour = colours.value(QStringLiteral("Inactive"));
        code = QStringLiteral("10");
    } else if (noNavigation) {
        colour = colours.value(QStringLiteral("NoNavigation"));
        code = QStringLiteral("08");
    } else if (speed > 90) {
        colour = colours.value(QStringLiteral("VeryFastMotion"));
        code = QStringLiteral("01");
    } else if (speed > 60) {
        colour = colours.value(QStringLiteral("FastMotion"));
        code = QStringLiteral("02");
    } else if (speed != 0) {
        colour = colours.value(QStringLiteral("Motion"));
        code = QStringLiteral("03");
    } else {
        colour = colours.value(QStringLiteral("Immobility"));
        code = QStringLiteral("04");
    }
    const QColor area = colours.value(QStringLiteral("InArea"));
    // The area changes the colour alone. The code stays, so counting by code is not affected.
    if (inArea && area.isValid() && area.alpha() > 0)
        colour = area;

    // A top-level row has no parent item, so its cells are taken from the model itself.
    QStandardItem* parent = objectsModel->itemFromIndex(first.parent());
    auto cell = [&](int column) {
        return parent ? parent->child(first.row(), column) : objectsModel->item(first.row(), column);
    };
    // Cells are written only where they change: a write costs an allocation and a change signal
    // even when it leaves the value as it was.
    if (QStandardItem* time = cell(2)) {
        setCell(time, r->time_unix != 0 ? timeText(r->time_unix) : tr("no data"), Qt::DisplayRole);
        // The shown date does not sort by time as text. The zero-padded number in Qt::UserRole
        // does, as it has the same length for each non-negative time.
        setCell(time, paddedNumber(r->time_unix, 10), Qt::UserRole);
    }
    if (QStandardItem* state = cell(1)) {
        // The circle of the state colour stands for the state icon.
        if (code == QLatin1String("10")) {
            // An inactive object has no dot. It is taken away only if there is one, since clearing
            // an empty cell is a write as well.
            if (state->data(Qt::DecorationRole).isValid())
                state->setData(QVariant(), Qt::DecorationRole);
        } else {
            const QIcon dot = stateDot(colour);
            const QVariant shown = state->data(Qt::DecorationRole);
            if (shown.userType() != QMetaType::QIcon || shown.value<QIcon>().cacheKey() != dot.cacheKey())
                state->setData(dot, Qt::DecorationRole);
        }
        setCell(state, code, Qt::UserRole);
    }
    if (QStandardItem* sp = cell(3)) {
        setCell(sp, QString::number(speed), Qt::DisplayRole);
        setCell(sp, paddedNumber(r->sens_3, 4), Qt::UserRole);
    }
    if (car) {
        auto mode = viewModes.find(r->id);
        // Visibility changes only when the working state flips, so a marker shown or hidden in
        // some other way stays so until the next flip.
        if (mode != viewModes.end() && mode->working != working) {
            if (mode->hideOnStop && !working)
                car->visible = false;
            if (mode->showOnStart && working)
                car->visible = true;
            mode->working = working;
        }
        setCaptionColours(car, colour);
    }
    if (mapInterface)
        mapStep(car);
}

void Monitoring::currentChanged(const QModelIndex& current, const QModelIndex&)
{
    // Reached when the current row is cleared, as in OnCollapseClicked; the details then stay as
    // they were.
    if (!current.isValid())
        return;
    const QModelIndex src = toSource(current.sibling(current.row(), 0));
    const MobData* r = fromRole<MobData>(src, RoleRecord);
    if (!r)
        return;
    setOperativeData(r);
    const qint32 id = GetObjectId(current.sibling(current.row(), 0));
    // Without a connection, an object list or an entry for the id this is null, and the history
    // form gets an empty name.
    KalmoObject* o = connection && connection->GetObjectsInfo() ? connection->GetObjectsInfo()->value(id, nullptr)
                                                               : nullptr;
    if (historyForm)
        historyForm->setup(journalTabs && journalTabs->currentWidget() == historyForm, id, o ? o->name : QString());
}

void Monitoring::setOperativeData(const MobData* record)
{
    // The pane is rebuilt from nothing on each call. The record is read unchecked, so callers must
    // pass one that is not null.
    propertyModel->removeRows(0, propertyModel->rowCount());
    auto append = [this](const QString& name, QStandardItem* value) {
        propertyModel->appendRow({new QStandardItem(name), value});
        if (propertyTable)
            propertyTable->setRowHeight(propertyModel->rowCount() - 1, 15);
    };
    if (showCoordinates) {
        // Coordinates are integers in ten-millionths of a degree: 557512345 shows as 55.7512345.
        append(tr("Latitude") + tr(", grad"), new QStandardItem(QString::number(record->sens_2 / 10000000.0, 'f', 7)));
        append(tr("Longitude") + tr(", grad"), new QStandardItem(QString::number(record->sens_1 / 10000000.0, 'f', 7)));
    }
    append(tr("Course") + tr(", grad"), new QStandardItem(QString::number(quint32(record->sens_4))));
    append(tr("Speed") + tr(", km/h"), new QStandardItem(QString::number(quint32(record->sens_3))));
    const QMap<int, QHash<short, SensorInfo>>* catalog = kernel ? kernel->GetSensorsCatalog() : nullptr;
    const QColor red(255, 0, 0, 125), yellow(238, 255, 43, 125);
    for (const Sensor& s : record->sensors) {
        // A sensor is listed only if the catalogue describes it for this object. Without a
        // catalogue the pane has no sensor rows.
        if (!catalog || !catalog->value(record->id).contains(s.type))
            continue;
        const SensorInfo info = catalog->value(record->id).value(s.type);
        QString text;
        switch (info.Vid) {
        case 'e':
            // A value outside the list of names leaves the text empty instead of reading past its
            // end.
            if (s.value >= 0 && s.value < info.Enum.size())
                text = info.Enum.at(int(s.value));
            break;
        case 'i': text = QString::number(quint32(qint32(s.value))); break;
        case 'f': text = QString::number(double(s.value), 'f', info.Quality); break;
        default: break;
        }
        auto* value = new QStandardItem(text);
        // Types 52 and 30 are left out because their status carries data, an index of a name and a
        // percentage, not a fault mark.
        if (s.status != 0 && s.type != 52 && s.type != 30)
            value->setBackground(red);
        quint32 t = 0;
        // Some types keep a time in seconds in the bytes of the float. They are copied as they
        // are; a numeric conversion would give another number.
        memcpy(&t, &s.value, 4);
        const QString stamp = QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("hh:mm:ss dd.MM.yy"));
        switch (s.type) {
        case 13:
            if (s.value == 0.0f)
                value->setBackground(yellow);
            break;
        case 30:
            // 255 stands for a reading that was not made, so it must be caught before the status
            // is shown as a percentage. The cast also makes it match when a signed status holds
            // -1.
            if (quint8(s.status) == 255) {
                value->setText(tr("reading not performed"));
            } else {
                value->setBackground(yellow);
                value->setText((t ? stamp + QStringLiteral(", ") : QString()) + QStringLiteral("%1%").arg(int(s.status)));
            }
            break;
        case 52:
            if (s.status >= 0 && s.status < info.Enum.size())
                value->setText(info.Enum.at(s.status));
            break;
        case 55:
            if (t == 0) {
                value->setText(tr("no data"));
            } else {
                const qint64 d = QDateTime::currentSecsSinceEpoch() - qint64(t);
                // An age up to 20 seconds shows as zero, and so does a time ahead of the clock.
                // Beyond that, 90061 seconds show as "1d 01:01:01" and the time itself.
                if (d <= 20) {
                    value->setText(QStringLiteral("00:00:00"));
                } else {
                    QString out;
                    if (d / 86400)
                        out = tr("%0d ").arg(d / 86400);
                    out += QTime(0, 0).addSecs(int(d % 86400)).toString(QStringLiteral("hh:mm:ss"));
                    value->setText(out + tr(" (from %0)").arg(stamp));
                }
            }
            break;
        case 56: value->setText(t ? stamp : tr("no data")); break;
        case 254:
            if (s.value == 1.0f)
                value->setBackground(yellow);
            break;
        default: break;
        }
        append(info.Measure.isEmpty() ? info.Name : info.Name + QStringLiteral(", ") + info.Measure, value);
    }
    if (showAddressBox->isChecked()) {
        QString address;
        // The address is looked up only when both coordinates are above zero. The row is added in
        // either case, with an empty text if nothing was found.
        if (findInterface && record->sens_1 > 0 && record->sens_2 > 0) {
            QStringList names = findInterface->GetWhereAbouts(record->sens_1, record->sens_2, 500, 3);
            std::reverse(names.begin(), names.end());
            address = names.join(QStringLiteral(", "));
        }
        append(tr("Address"), new QStandardItem(address));
    }
    if (propertyTable) {
        propertyTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        propertyTable->horizontalHeader()->hide();
    }
}

// ---------------------------------------------------------------------------------------------
// The operator's work across a new tree

QString Monitoring::rowPath(const QModelIndex& source) const
{
    QStringList parts;
    // Builds a key from the root down, such as "g:North" and "#17" on two lines. Unlike row
    // numbers it holds across a rebuilt tree, and the prefixes keep a group named "17" apart from
    // object 17.
    for (QModelIndex i = source.sibling(source.row(), 0); i.isValid(); i = i.parent()) {
        const MobData* r = fromRole<MobData>(i, RoleRecord);
        parts.prepend(r ? QStringLiteral("#%1").arg(r->id) : QStringLiteral("g:") + i.data().toString());
    }
    return parts.join(QLatin1Char('\n'));
}

void Monitoring::keepTreeWork()
{
    // A second reset before the first was taken up sees a tree without the operator's work.
    if (treeWork.held || !objectsModel)
        return;
    treeWork = TreeWork();
    treeWork.held = true;
    // The rows still hold their records and markers here; the object index is already empty.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < objectsModel->rowCount(parent); ++r) {
            const QModelIndex i = objectsModel->index(r, 0, parent);
            // A row without children is taken as an object, so an empty group is neither
            // remembered as expanded nor walked.
            if (!objectsModel->hasChildren(i)) {
                auto* car = fromRole<MapQt::MapCar>(i, RoleMarker);
                const MobData* record = fromRole<MobData>(i, RoleRecord);
                // The marker pointers do not outlast the old tree, so each followed marker is
                // remembered by its object's id.
                for (auto it = cars.cbegin(); car && record && it != cars.cend(); ++it)
                    if (it.value() == car)
                        treeWork.followed.insert(it.key(), record->id);
                continue;
            }
            const QModelIndex view = toView(i);
            if (view.isValid() && objectsTree->isExpanded(view))
                treeWork.expanded.insert(rowPath(i));
            walk(i);
        }
    };
    walk(QModelIndex());
    // The current row can be an object or a group; rowPath names either one.
    const QModelIndex current = toSource(objectsTree->currentIndex());
    if (current.isValid())
        treeWork.current = rowPath(current);
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        if (it->item)
            treeWork.centred.insert(it.key(), rowPath(it->item->index()));
}

void Monitoring::restoreTreeWork()
{
    if (!treeWork.held || !objectsModel)
        return;
    // Taken over and reset before anything is restored, so keepTreeWork can start a new record if
    // another reset comes.
    const TreeWork work = treeWork;
    treeWork = TreeWork();
    bool currentFound = false;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < objectsModel->rowCount(parent); ++r) {
            const QModelIndex i = objectsModel->index(r, 0, parent);
            const bool group = objectsModel->hasChildren(i);
            // An object's path serves just to find the current row. If there was none, building it
            // for each object would be wasted work.
            if (!group && work.current.isEmpty())
                continue;
            const QString path = rowPath(i);
            if (group && work.expanded.contains(path))
                objectsTree->expand(toView(i));
            if (path == work.current) {
                // The details follow the current row, so they show the new tree's record.
                const QModelIndex view = toView(i);
                // A current row that the filter now hides counts as not found, so its details are
                // cleared below.
                if (view.isValid()) {
                    currentFound = true;
                    objectsTree->setCurrentIndex(view);
                    objectsTree->scrollTo(view);
                }
            }
            // The whole list is gone through because several entries may have been centred on the
            // same group.
            for (auto c = work.centred.cbegin(); c != work.centred.cend(); ++c)
                if (group && c.value() == path)
                    restoreCentring(c.key(), objectsModel->itemFromIndex(i));
            if (group)
                walk(i);
        }
    };
    walk(QModelIndex());
    // The details of an object the new tree does not show are no longer true.
    if (!currentFound)
        propertyModel->removeRows(0, propertyModel->rowCount());
    for (auto f = work.followed.cbegin(); f != work.followed.cend(); ++f) {
        // An object that the new tree lacks is no longer followed.
        QStandardItem* item = objectItems ? objectItems->value(uint(f.value()), nullptr) : nullptr;
        if (!item)
            continue;
        restoreFollowing(f.key(), item);
        // Records that came in with the tree already place the marker; later ones move the view.
        const MobData* r = fromRole<MobData>(item->index(), RoleRecord);
        auto* car = fromRole<MapQt::MapCar>(item->index(), RoleMarker);
        // A zero time means the object has no data yet, so its marker has no position worth moving
        // the view to.
        if (mapInterface && r && car && r->time_unix != 0)
            mapInterface->SetMapCoordinate(car->x, car->y, mapIndex, f.key());
    }
}
