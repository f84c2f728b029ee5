#pragma once

// The base of every undo command of an operative plug-in: it ties the command to the plug-in it
// edits and to the record current in the main tree when it was made, and keeps the modification
// kind the record had then, so an undo gives it back. The record is found again by its identity
// at every undo and redo (an undone delete puts a record back as another row), never by row.

#include <QModelIndex>
#include <QUndoCommand>

#include "plugins/operative/operativebase.h"

class GraphObject;
class QStandardItem;

class ViewerCommand : public QUndoCommand
{
public:
    explicit ViewerCommand(OperativeBase* viewer, QUndoCommand* parent = nullptr);
    // For a record other than the current one.
    ViewerCommand(OperativeBase* viewer, QStandardItem* target, QUndoCommand* parent = nullptr);

    OperativeBase* viewerRule() const { return viewer; }
    QStandardItem* targetItem() const { return item; }
    GraphObject* targetObject() const { return object; }
    QModelIndex targetIndex() const { return index; }
    int previousKind() const { return prevKind; }

protected:
    // Finds the record's item now: `item`, `index` (column 0) and `object`; null when it is gone.
    void prepare();

    OperativeBase* viewer;
    OperativeBase::ItemKey key;
    QModelIndex index;
    QStandardItem* item = nullptr;
    GraphObject* object = nullptr;
    int prevKind = ModNone;
};
