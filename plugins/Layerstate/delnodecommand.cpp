/*
 * redo copies the point before deleting it, and undo inserts that copy at the same index; both
 * then have the object marked again through the viewer.
 */
#include "plugins/Layerstate/delnodecommand.h"

#include "plugins/Layerstate/layerstate.h"
#include "plugins/operative/graphics/graphobject.h"

DelNodeCommand::DelNodeCommand(Layerstate* owner, QStandardItem* target, int index, int second, QUndoCommand* parent)
    : ViewerCommand(owner, target, parent), nodeIndex(index)
{
    Q_UNUSED(second);
}

void DelNodeCommand::redo()
{
    prepare();
    setText(QObject::tr("Del node"));
    if (!object)
        return;
    // With 3 points the valid indexes are 0 to 2. An index of 3 leaves deleted false, so undo
    // inserts nothing.
    deleted = nodeIndex >= 0 && nodeIndex < object->points.size();
    if (deleted)
        removed = object->points[nodeIndex];
    object->delNode(nodeIndex);
    viewer->fixModifications(ModChanged, item);
}

void DelNodeCommand::undo()
{
    prepare();
    if (!object)
        return;
    if (deleted)
        object->insNode(nodeIndex, removed);
    viewer->fixModifications(prevKind, item);
}
