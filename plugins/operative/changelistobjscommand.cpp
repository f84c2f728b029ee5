/*
 * An undoable replacement of the object list in a route record. redo() saves the list it replaces
 * and undo() puts it back; both then report the modification and select the index.
 */
#include "plugins/operative/changelistobjscommand.h"

#include <QCoreApplication>
#include <QStandardItem>

#include "common/operative/operativerecords.h"

ChangeListObjsCommand::ChangeListObjsCommand(OperativeBase* v, const QList<int>& ids, QUndoCommand* parent)
    : ViewerCommand(v, parent)
    , newList(ids)
{
}

ChangeListObjsCommand::ChangeListObjsCommand(OperativeBase* v, QStandardItem* target, const QList<int>& ids,
                                             QUndoCommand* parent)
    : ViewerCommand(v, target, parent)
    , newList(ids)
{
}

void ChangeListObjsCommand::redo()
{
    prepare();
    setText(QCoreApplication::translate("QObject", "Select objects"));
    RouteData* route = itemRecord<RouteData>(item, RoleRouteData);
    if (!route)
        return;
    // Saved on each redo, before the overwrite, so undo restores what the record held just then.
    oldList = route->objects;
    route->objects = newList;
    viewer->fixModifications(ModChanged, item);
    viewer->select(index);
}

void ChangeListObjsCommand::undo()
{
    prepare();
    RouteData* route = itemRecord<RouteData>(item, RoleRouteData);
    if (!route)
        return;
    route->objects = oldList;
    // Passes prevKind where redo passes ModChanged, after the old list is back in the record.
    viewer->fixModifications(prevKind, item);
    viewer->select(index);
}
