#include "plugins/Monitoring/monitoringlog.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>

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
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->hide();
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
                               const QString& text, LogEntryCategory::LogEntries)
{
    MonitoringLog* log = MLPrivate;
    if (!log || !log->model)
        return;
    QList<QStandardItem*> row{new QStandardItem(QString()),
                              new QStandardItem(time.toString(QStringLiteral("hh:mm:ss dd.MM.yy"))),
                              new QStandardItem(sender), new QStandardItem(callSign), new QStandardItem(text)};
    for (QStandardItem* it : row)
        it->setBackground(Qt::white);
    log->model->insertRow(0, row);
    while (log->model->rowCount() > MaxRows)
        log->model->removeRow(log->model->rowCount() - 1);
    log->table->resizeColumnsToContents();
    log->table->horizontalHeader()->setStretchLastSection(true);
    log->table->resizeRowsToContents();
    const QModelIndexList selected = log->table->selectionModel()->selectedIndexes();
    log->table->scrollTo(selected.isEmpty() ? log->model->index(0, 0) : selected.first(), QAbstractItemView::PositionAtTop);
}
