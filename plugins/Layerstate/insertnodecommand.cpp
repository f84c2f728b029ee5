/*
 * redo learns from the point count whether a node went in, and undo deletes one only in that case;
 * both then have the object marked again through the viewer.
 */
#include "plugins/Layerstate/insertnodecommand.h"

#include "plugins/Layerstate/layerstate.h"
#include "plugins/operative/graphics/graphobject.h"

InsertNodeCommand::InsertNodeCommand(Layerstate* owner, QStandardItem* target, int index, const QPoint& p, QUndoCommand* parent)
    : ViewerCommand(owner, target, parent), nodeIndex(index), point(p)
{
}

void InsertNodeCommand::redo()
{
    prepare();
    setText(QObject::tr("Insert node"));
    if (!object)
        return;
    // With 3 points, index 3 appends and the count goes to 4, so inserted is true. The result is
    // worked out anew on each redo.
    const int before = object->points.size();
    object->insNode(nodeIndex, point);
    // An index outside 0..n inserts nothing, and then undo must delete nothing.
    inserted = object->points.size() > before;
    viewer->fixModifications(ModChanged, item);
}

void InsertNodeCommand::undo()
{
    prepare();
    if (!object)
        return;
    if (inserted)
        object->delNode(nodeIndex);
    viewer->fixModifications(prevKind, item);
}
