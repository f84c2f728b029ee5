#pragma once

// A row of the main tree taken out by a delete command, with the records hanging on its items.
// The row is the command's only while the deletion is in force; once put back it is the tree's
// again, so dropping the command (a cleared stack, a dropped redo branch) frees it only while it
// is out. Delete commands find the parent again by identity before putting it back.

#include <QList>

class QStandardItem;
class SupportTreeLayers;

class KeptRow
{
public:
    explicit KeptRow(SupportTreeLayers* tree);
    ~KeptRow();
    KeptRow(const KeptRow&) = delete;
    KeptRow& operator=(const KeptRow&) = delete;

    // Takes the whole row of `item` out of its parent (or the model's top level); false when the
    // row is already out or `item` is in no model.
    bool take(QStandardItem* item);
    // Puts the row back under `parent` (null: top level) at `row`, clamped to the rows there;
    // returns its first item, null when nothing was out.
    QStandardItem* putBack(QStandardItem* parent, int row);

    bool isOut() const { return !cells.isEmpty(); }
    QStandardItem* first() const { return cells.value(0); }
    // Where the row stood when taken.
    int takenRow() const { return row; }

private:
    SupportTreeLayers* tree;
    QList<QStandardItem*> cells;
    int row = -1;
};
