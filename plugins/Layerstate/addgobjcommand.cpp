/*
 * The first redo builds the object through Layerstate::add and remembers the keys of its row and
 * its layer. A later redo only puts the kept row back under that layer, and undo takes it out
 * again.
 */
#include "plugins/Layerstate/addgobjcommand.h"

#include <QStandardItem>

#include "plugins/Layerstate/layerstate.h"
#include "plugins/operative/graphics/graphobject.h"

GraphObData AddGObjCommand::gobjData;

AddGObjCommand::AddGObjCommand(Layerstate* owner, GraphObData::GraphObTypes t, QUndoCommand* parent)
    : ViewerCommand(owner, parent), type(t), kept(owner)
{
}

Layerstate* AddGObjCommand::viewerGObj() const
{
    return static_cast<Layerstate*>(viewer);
}

void AddGObjCommand::redo()
{
    setText(QObject::tr("Add gobj"));
    Layerstate* owner = viewerGObj();
    if (!made) {
        made = true;
        // Layerstate::add writes the id and name it chooses back into this shared template, so
        // both are cleared first; otherwise the next object would get the same ones.
        gobjData.id = 0;
        gobjData.type = type;
        gobjData.desc.clear(); // the tree names it
        prepare();
        const QModelIndex added = owner->add(index, &gobjData);
        QStandardItem* addedItem = owner->treeModel()->itemFromIndex(added);
        if (!addedItem)
            return;
        key = owner->itemKey(addedItem);
        layerKey = owner->itemKey(addedItem->parent());
        // The key is known only now, so the item has to be looked up again before it is marked.
        prepare();
        owner->fixModifications(ModAdded, item);
        return;
    }
    owner->putRowBack(layerKey, &kept);
}

void AddGObjCommand::undo()
{
    prepare();
    if (item)
        viewerGObj()->takeRow(item, &kept);
}
