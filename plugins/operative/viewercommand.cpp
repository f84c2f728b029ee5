#include "plugins/operative/viewercommand.h"

#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>

#include "plugins/operative/graphics/graphobject.h"

ViewerCommand::ViewerCommand(OperativeBase* v, QUndoCommand* parent)
    : ViewerCommand(v, v->treeModel()->itemFromIndex(v->treeView()->currentIndex().sibling(
                           v->treeView()->currentIndex().row(), 0)),
                    parent)
{
}

ViewerCommand::ViewerCommand(OperativeBase* v, QStandardItem* target, QUndoCommand* parent)
    : QUndoCommand(parent)
    , viewer(v)
    , key(v->itemKey(target))
{
    prepare();
    prevKind = item ? item->data(RoleModKind).toInt() : int(ModNone);
}

void ViewerCommand::prepare()
{
    item = viewer->itemByKey(key);
    index = item ? item->index() : QModelIndex();
    object = itemRecord<GraphObject>(item, RoleGraphObject);
}
