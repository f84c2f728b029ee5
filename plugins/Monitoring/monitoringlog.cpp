/*
 * Keeps one log widget behind a guarded pointer and feeds it through static calls that do nothing
 * when the widget is gone. An event first tries to join the top row's burst, and otherwise becomes
 * a new row 0 that replaces the burst state. That state describes row 0, so whatever removes rows
 * on request resets it too. Writing and resizing both end in a request for a layout, which runs
 * later from a timer and sizes the columns by the room left.
 */
#include "plugins/Monitoring/monitoringlog.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

namespace {
// The one log; guarded, since the host deletes it with its journal.
QPointer<MonitoringLog> MLPrivate;
// On a row's call sign: the object its event is of (0: the link's own message).
constexpr int kObjectRole = Qt::UserRole + 1;
} // namespace

// Leaves table and model null, which is why resizeEvent and layOut test for the table.
MonitoringLog::MonitoringLog(QWidget* parent) : QWidget(parent) {}

// The unnamed flag is never read; it just selects the constructor that builds the table.
MonitoringLog::MonitoringLog(QWidget* parent, bool) : QWidget(parent)
{
    setObjectName(QStringLiteral("MonitoringLog"));
    auto* grid = new QGridLayout(this);
    table = new QTableView(this);
    model = new QStandardItemModel(0, 5, this);
    const QStringList headers{QString(), tr("Time"), tr("Sender"), tr("Call sign"), tr("Event")};
    for (int c = 0; c < 5; ++c)
        model->setHeaderData(c, Qt::Horizontal, headers.at(c));
    table->setModel(model);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setVisible(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Measured by layOut, once a turn: a header sizing to contents measures every row per event.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed height taken from the font spares measuring rows as events arrive.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->verticalHeader()->hide();
    // One line a row: a narrowed call-sign cell keeps both ends, the first name and the count.
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideMiddle);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->addWidget(table, 0, 0);
    setVisible(true);
}

// Created on first use. Once the host has deleted the widget the guarded pointer reads null, so
// the next call builds a new, empty log.
MonitoringLog* MonitoringLog::GetLogWidget()
{
    if (!MLPrivate)
        MLPrivate = new MonitoringLog(nullptr, true);
    return MLPrivate;
}

void MonitoringLog::WriteToLog(const QDateTime& time, const QString& sender, const QString& callSign,
                               const QString& text, LogEntryCategory::LogEntries category, int objectId)
{
    MonitoringLog* log = MLPrivate;
    if (!log || !log->model)
        return;
    log->write(time, sender, callSign, text, category, objectId);
}

void MonitoringLog::Clear()
{
    MonitoringLog* log = MLPrivate;
    if (!log || !log->model)
        return;
    // Removing the rows keeps the column headers, which the model's own clear() would drop as
    // well.
    log->model->removeRows(0, log->model->rowCount());
    log->top = Burst();
}

void MonitoringLog::ForgetObjects()
{
    MonitoringLog* log = MLPrivate;
    if (!log || !log->model)
        return;
    // Bottom up, so a removal does not shift the rows still to be checked.
    for (int r = log->model->rowCount() - 1; r >= 0; --r)
        if (log->model->item(r, 3)->data(kObjectRole).toInt() != 0)
            log->model->removeRow(r);
    // Row 0 may now be a different row, so the next event must not merge into it.
    log->top = Burst();
}

void MonitoringLog::write(const QDateTime& time, const QString& sender, const QString& callSign, const QString& text,
                          LogEntryCategory::LogEntries category, int objectId)
{
    const QString shownTime = time.toString(QStringLiteral("hh:mm:ss dd.MM.yy"));
    if (!mergeIntoTop(time, sender, callSign, text, category, objectId)) {
        QList<QStandardItem*> row{new QStandardItem(QString()), new QStandardItem(shownTime),
                                  new QStandardItem(sender), new QStandardItem(callSign), new QStandardItem(text)};
        for (QStandardItem* it : row)
            it->setBackground(Qt::white);
        row.at(3)->setData(objectId, kObjectRole);
        model->insertRow(0, row);
        while (model->rowCount() > MaxRows)
            model->removeRow(model->rowCount() - 1);
        // An alarm or warning leaves the count at 0, which closes the row to merging.
        top = Burst();
        if (category == LogEntryCategory::Information) {
            top.sender = sender;
            top.text = text;
            top.callSigns << callSign;
            top.seen.insert(callSign);
            top.count = 1;
            top.last.start();
        }
    }
    scheduleLayOut();
}

void MonitoringLog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The last column takes what the window leaves: its texts wrap anew.
    if (table)
        scheduleLayOut();
}

void MonitoringLog::scheduleLayOut()
{
    // Further requests before the timer fires are absorbed by the flag.
    if (!layoutDue) {
        layoutDue = true;
        QTimer::singleShot(0, this, &MonitoringLog::layOut);
    }
}

bool MonitoringLog::mergeIntoTop(const QDateTime& time, const QString& sender, const QString& callSign,
                                 const QString& text, LogEntryCategory::LogEntries category, int objectId)
{
    // The count is tested before the timer, which is started only along with a burst. A call sign
    // already seen begins a new row. The window slides: events arriving at 0, 1500 and 3000 ms
    // share a row, as each gap is within 2000 ms.
    if (category != LogEntryCategory::Information || top.count == 0 || model->rowCount() == 0 || top.sender != sender
        || top.text != text || top.seen.contains(callSign) || top.last.elapsed() > BurstMs)
        return false;
    // One event of an object is enough to make the whole row go in ForgetObjects.
    if (objectId != 0)
        model->item(0, 3)->setData(objectId, kObjectRole);
    ++top.count;
    top.seen.insert(callSign);
    top.last.start();
    constexpr int Named = 3;
    if (top.callSigns.size() < Named)
        top.callSigns << callSign;
    // With five objects A to E the cell reads "A, B, C and 2 more" and the event ends in "(5
    // objects)".
    QString names = top.callSigns.join(QStringLiteral(", "));
    if (top.count > top.callSigns.size())
        names = tr("%1 and %n more", nullptr, top.count - top.callSigns.size()).arg(names);
    model->item(0, 1)->setText(time.toString(QStringLiteral("hh:mm:ss dd.MM.yy")));
    model->item(0, 3)->setText(names);
    model->item(0, 3)->setToolTip(names);
    // Built from the bare text, so counts do not pile up; top.text stays bare too, for the
    // comparison above.
    model->item(0, 4)->setText(tr("%1 (%n objects)", nullptr, top.count).arg(text));
    return true;
}

void MonitoringLog::layOut()
{
    layoutDue = false;
    if (!table)
        return;
    // The others fit what they show; the event, the last column, stretches over the rest. Where
    // the rest is too narrow for the events, the call signs give up width first (a burst names
    // several, its count is in the event); only then the log scrolls sideways, events whole.
    const int last = model->columnCount() - 1;
    int others = 0;
    for (int c = 0; c < last; ++c) {
        table->resizeColumnToContents(c);
        others += table->columnWidth(c);
    }
    // The cast is for access: QTableView makes this method protected, the base has it public, and
    // the virtual call still reaches the table's version.
    const int events = static_cast<QAbstractItemView*>(table)->sizeHintForColumn(last);
    const int room = table->viewport()->width();
    constexpr int CallSigns = 3;
    if (others + events > room) {
        const int header = table->horizontalHeader()->sectionSizeHint(CallSigns);
        const int width = table->columnWidth(CallSigns);
        // With others 400, events 500 and room 800, 100 is missing: call signs 250 wide shrink to
        // 150. They stop at the header's width, and a column already below that is not widened.
        const int narrowed = qMax(qMin(header, width), width - (others + events - room));
        others -= width - narrowed;
        table->setColumnWidth(CallSigns, narrowed);
    }
    const bool stretch = others + events <= room;
    table->horizontalHeader()->setStretchLastSection(stretch);
    if (!stretch)
        table->setColumnWidth(last, events);
    const QModelIndexList selected = table->selectionModel()->selectedIndexes();
    // A selected row stays in view as new ones push it down; without a selection the newest row is
    // shown.
    table->scrollTo(selected.isEmpty() ? model->index(0, 0) : selected.first(), QAbstractItemView::PositionAtTop);
}
