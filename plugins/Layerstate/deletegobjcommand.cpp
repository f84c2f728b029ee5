/*
 * redo moves the current object's row into the kept row, and undo puts it back at the end of the
 * layer whose key the constructor stored.
 */
#include "plugins/Layerstate/deletegobjcommand.h"

#include <QStandardItem>

#include "plugins/Layerstate/layerstate.h"
#include "plugins/operative/graphics/graphobject.h"

DeleteGObjCommand::DeleteGObjCommand(Layerstate* owner, QUndoCommand* parent)
    : ViewerCommand(owner, parent), kept(owner)
{
    // The layer is noted while the row is still in the tree; once taken out, the item has no
    // parent to ask.
    if (item && object)
        layerKey = owner->itemKey(item->parent());
}

Layerstate* DeleteGObjCommand::viewerGObj() const
{
    return static_cast<Layerstate*>(viewer);
}

void DeleteGObjCommand::redo()
{
    setText(QObject::tr("Del gobj"));
    prepare();
    if (item && object)
        viewerGObj()->takeRow(item, &kept);
}

void DeleteGObjCommand::undo()
{
    viewerGObj()->putRowBack(layerKey, &kept);
}
