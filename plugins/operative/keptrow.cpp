#include "plugins/operative/keptrow.h"

#include <QStandardItem>
#include <QStandardItemModel>

#include "plugins/operative/supporttreelayers.h"

KeptRow::KeptRow(SupportTreeLayers* t) : tree(t) {}

KeptRow::~KeptRow()
{
    // Out of the tree the row is ours; back in, the tree frees it.
    if (cells.isEmpty())
        return;
    tree->destroyExtData(cells.first());
    qDeleteAll(cells);
}

bool KeptRow::take(QStandardItem* item)
{
    if (!cells.isEmpty() || !item || !item->model())
        return false;
    row = item->row();
    if (QStandardItem* parent = item->parent())
        cells = parent->takeRow(row);
    else
        cells = item->model()->takeRow(row);
    // Missing cells come back as nulls; they keep the columns in place when the row returns.
    if (!cells.value(0)) {
        qDeleteAll(cells);
        cells.clear();
    }
    return !cells.isEmpty();
}

QStandardItem* KeptRow::putBack(QStandardItem* parent, int at)
{
    if (cells.isEmpty())
        return nullptr;
    QStandardItemModel* model = tree->treeModel();
    const int rows = parent ? parent->rowCount() : model->rowCount();
    at = qBound(0, at, rows);
    const QList<QStandardItem*> back = cells;
    cells.clear();
    if (parent)
        parent->insertRow(at, back);
    else
        model->insertRow(at, back);
    return back.first();
}
