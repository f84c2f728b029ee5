#pragma once

// Inserts a node into the graphic object of `target` (before `index`; the node count appends);
// undo deletes it again.

#include <QPoint>

#include "plugins/operative/viewercommand.h"

class Layerstate;

class InsertNodeCommand : public ViewerCommand
{
public:
    InsertNodeCommand(Layerstate* owner, QStandardItem* target, int index, const QPoint& point, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;

private:
    int nodeIndex;
    QPoint point;
    bool inserted = false;
};
