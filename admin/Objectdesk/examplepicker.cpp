/*
 * Builds the table and gives subclasses the steps to fill and run it: start the table, append the
 * rows, finish, then pick. Starting drops the rows of the previous fill, so one dialog can serve
 * many runs. The rows handed back are numbered in the order they were appended.
 */
#include "admin/Objectdesk/examplepicker.h"

#include "common/clientprompter.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

ExamplePicker::ExamplePicker(QWidget* parent) : QDialog(parent)
{
    layout = new QGridLayout(this);
    view = new QTableView(this);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    model = new QStandardItemModel(this);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setModel(model);
    layout->addWidget(view, 0, 0);
    layout->addWidget(buttons, 1, 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ExamplePicker::startTable(const QStringList& headers)
{
    model->clear();
    // clear() removed the columns too, and setHeaderData refuses a section that does not exist, so
    // the count is set before the titles.
    model->setColumnCount(headers.size());
    for (int c = 0; c < headers.size(); ++c)
        model->setHeaderData(c, Qt::Horizontal, headers.at(c));
}

void ExamplePicker::appendExample(const QList<QStandardItem*>& row)
{
    for (QStandardItem* item : row)
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // The model takes ownership of the items; callers create them with new and do not delete them.
    model->appendRow(row);
}

void ExamplePicker::finishTable()
{
    view->resizeColumnsToContents();
    resize(view->size());
}

QList<int> ExamplePicker::pickRows()
{
    QList<int> rows;
    if (ClientPrompter::active()->exec(this) != QDialog::Accepted)
        return rows;
    // selectedRows(0) gives one index per selected row, so a row is not repeated for each of its
    // cells.
    for (const QModelIndex& index : view->selectionModel()->selectedRows(0))
        rows.append(index.row());
    return rows;
}
