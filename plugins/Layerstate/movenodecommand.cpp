/*
 * Redo and undo apply one stored offset with opposite signs, then report a modification kind to
 * the viewer.
 */
#include "plugins/Layerstate/movenodecommand.h"

#include "plugins/Layerstate/layerstate.h"
#include "plugins/operative/graphics/graphobject.h"

MoveNodeCommand::MoveNodeCommand(Layerstate* owner, QStandardItem* target, int first, int second, const QPoint& off, QUndoCommand* parent)
    : ViewerCommand(owner, target, parent), firstNode(first), secondNode(second), offset(off)
{
}

void MoveNodeCommand::redo()
{
    prepare();
    setText(QObject::tr("Move node"));
    if (!object)
        return;
    object->movNode(firstNode, secondNode, offset);
    viewer->fixModifications(ModChanged, item);
}

void MoveNodeCommand::undo()
{
    prepare();
    if (!object)
        return;
    // A move by (30, -10) is taken back by (-30, 10).
    object->movNode(firstNode, secondNode, -offset);
    // The earlier kind, not ModChanged: undoing the only move of an unchanged object returns it to
    // ModNone.
    viewer->fixModifications(prevKind, item);
}
