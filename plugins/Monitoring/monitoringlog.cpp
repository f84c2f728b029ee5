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
} // namespace

MonitoringLog::MonitoringLog(QWidget* parent) : QWidget(parent) {}

MonitoringLog::MonitoringLog(QWidget* parent, bool) : QWidget(parent)
{
    setObjectName(QStringLiteral("MonitoringLog"));
    auto* grid = new QGridLayout(this);
    table = new QTableView(this);
    model = new QStandardItemModel(0, 5, this);
    const QStringList headers{QString(), tr("Time"), tr("Sender"), tr("CallSign"), tr("Event")};
    for (int c = 0; c < 5; ++c)
        model->setHeaderData(c, Qt::Horizontal, headers.at(c));
    table->setModel(model);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setVisible(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Measured by layOut, once a turn: a header sizing to contents measures every row per event.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->verticalHeader()->hide();
    // A text wider than its column (a burst's count on a narrow log) wraps onto the lines it needs.
    table->setWordWrap(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->addWidget(table, 0, 0);
    setVisible(true);
}

MonitoringLog* MonitoringLog::GetLogWidget()
{
    if (!MLPrivate)
        MLPrivate = new MonitoringLog(nullptr, true);
    return MLPrivate;
}

void MonitoringLog::WriteToLog(const QDateTime& time, const QString& sender, const QString& callSign,
                               const QString& text, LogEntryCategory::LogEntries category)
{
    MonitoringLog* log = MLPrivate;
    if (!log || !log->model)
        return;
    log->write(time, sender, callSign, text, category);
}

void MonitoringLog::write(const QDateTime& time, const QString& sender, const QString& callSign, const QString& text,
                          LogEntryCategory::LogEntries category)
{
    const QString shownTime = time.toString(QStringLiteral("hh:mm:ss dd.MM.yy"));
    if (!mergeIntoTop(time, sender, callSign, text, category)) {
        QList<QStandardItem*> row{new QStandardItem(QString()), new QStandardItem(shownTime),
                                  new QStandardItem(sender), new QStandardItem(callSign), new QStandardItem(text)};
        for (QStandardItem* it : row)
            it->setBackground(Qt::white);
        model->insertRow(0, row);
        while (model->rowCount() > MaxRows)
            model->removeRow(model->rowCount() - 1);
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
    if (!layoutDue) {
        layoutDue = true;
        QTimer::singleShot(0, this, &MonitoringLog::layOut);
    }
}

bool MonitoringLog::mergeIntoTop(const QDateTime& time, const QString& sender, const QString& callSign,
                                 const QString& text, LogEntryCategory::LogEntries category)
{
    if (category != LogEntryCategory::Information || top.count == 0 || model->rowCount() == 0 || top.sender != sender
        || top.text != text || top.seen.contains(callSign) || top.last.elapsed() > BurstMs)
        return false;
    ++top.count;
    top.seen.insert(callSign);
    top.last.start();
    constexpr int Named = 3;
    if (top.callSigns.size() < Named)
        top.callSigns << callSign;
    QString names = top.callSigns.join(QStringLiteral(", "));
    if (top.count > top.callSigns.size())
        names = tr("%1 and %n more", nullptr, top.count - top.callSigns.size()).arg(names);
    model->item(0, 1)->setText(time.toString(QStringLiteral("hh:mm:ss dd.MM.yy")));
    model->item(0, 3)->setText(names);
    model->item(0, 4)->setText(tr("%1 (%n objects)", nullptr, top.count).arg(text));
    return true;
}

void MonitoringLog::layOut()
{
    layoutDue = false;
    if (!table)
        return;
    // The last column stretches; the others fit what they show.
    for (int c = 0; c + 1 < model->columnCount(); ++c)
        table->resizeColumnToContents(c);
    // Then the rows, at the widths just set: each takes the lines of its longest text.
    table->resizeRowsToContents();
    const QModelIndexList selected = table->selectionModel()->selectedIndexes();
    table->scrollTo(selected.isEmpty() ? model->index(0, 0) : selected.first(), QAbstractItemView::PositionAtTop);
}
