#pragma once

// Deletes one node of the graphic object of `target`, keeping the point; undo inserts it again at
// the same index.

#include <QPoint>

#include "plugins/operative/viewercommand.h"

class Layerstate;

class DelNodeCommand : public ViewerCommand
{
public:
    DelNodeCommand(Layerstate* owner, QStandardItem* target, int index, int second, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;

private:
    int nodeIndex;
    QPoint removed;
    bool deleted = false;
};
