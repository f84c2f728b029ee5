/*
 * Shows rows of ready-made items in a read-only table and turns a double click on a row into a
 * signal carrying a document id. The item model holds all the data: callers append rows to it,
 * title it and clear it, and the click handler reads the id back from it.
 */
#include "plugins/Find/infowidget.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

Info_widget::Info_widget(QWidget* parent) : QWidget(parent)
{
    model = new QStandardItemModel(this);
    treeView = new QTreeView;
    treeView->setRootIsDecorated(false);
    treeView->setAlternatingRowColors(true);
    treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeView->header()->show();
    treeView->setModel(model);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(treeView);
    connect(treeView, &QTreeView::doubleClicked, this, &Info_widget::DocDoubleClicked);
}

Info_widget::~Info_widget() = default;

void Info_widget::FillModel(QList<QStandardItem*> row)
{
    model->appendRow(row);
    treeView->resizeColumnToContents(0);
    treeView->resizeColumnToContents(1);
}

void Info_widget::SetTitles(const QStringList& titles)
{
    model->setHorizontalHeaderLabels(titles);
    // However narrow the window starts, the view keeps room for every title whole.
    int width = 0;
    for (int c = 0; c < titles.size(); ++c) {
        treeView->resizeColumnToContents(c);
        width += treeView->header()->sectionSizeHint(c);
    }
    treeView->setMinimumWidth(width + 2 * treeView->frameWidth() + treeView->verticalScrollBar()->sizeHint().width());
}

void Info_widget::ClearModel()
{
    // Drops the header labels along with the rows, so the titles have to be set again afterwards.
    model->clear();
}

void Info_widget::DocDoubleClicked(QModelIndex index)
{
    // The id is looked up in column 1 whichever column was clicked; a row with no valid value
    // there emits nothing.
    const QStandardItem* item = model->item(index.row(), 1);
    if (!item)
        return;
    const QVariant id = item->data(Qt::UserRole);
    if (id.isValid())
        emit OnDocumentDoubleClicked(id.toLongLong());
}
