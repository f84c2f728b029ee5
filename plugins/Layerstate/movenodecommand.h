#pragma once

// Moves a node (second < 0, or second == first) or a range of nodes of the graphic object of `target`
// by an offset; undo moves them back.

#include <QPoint>

#include "plugins/operative/viewercommand.h"

class Layerstate;

class MoveNodeCommand : public ViewerCommand
{
public:
    MoveNodeCommand(Layerstate* owner, QStandardItem* target, int first, int second, const QPoint& offset, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;

private:
    int firstNode;
    int secondNode;
    QPoint offset;
};
