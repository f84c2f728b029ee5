/*
 * Swaps the object list in a section's record as an undoable step. redo() remembers the list it
 * replaces, and both directions then run through apply(), which takes the list to set and the
 * modification kind to note.
 */
#include "plugins/operative/selectgraphobjcommand.h"

#include <QCoreApplication>
#include <QStandardItem>

#include "common/operative/operativerecords.h"

SelectGraphObjCommand::SelectGraphObjCommand(OperativeBase* v, const QList<int>& ids, QUndoCommand* parent)
    : ViewerCommand(v, parent)
    , newList(ids)
{
}

SelectGraphObjCommand::SelectGraphObjCommand(OperativeBase* v, QStandardItem* target, const QList<int>& ids,
                                             QUndoCommand* parent)
    : ViewerCommand(v, target, parent)
    , newList(ids)
{
}

void SelectGraphObjCommand::apply(const QList<int>& list, int kind)
{
    RouteSectionData* section = itemRecord<RouteSectionData>(item, RoleSectionData);
    if (!section)
        return;
    const bool shown = item->parent() && item->parent()->checkState() == Qt::Checked;
    RepaintHold hold(viewer);
    // Hidden while the record still holds the old list and shown once it holds the new one; after
    // the swap the old ids could no longer be read from the record.
    if (shown)
        viewer->reviewItem(item, false);
    section->graphObjs = list;
    if (shown)
        viewer->reviewItem(item, true);
    viewer->fixModifications(kind, item);
}

void SelectGraphObjCommand::redo()
{
    prepare();
    // Read before apply() overwrites it, and again on every redo.
    if (RouteSectionData* section = itemRecord<RouteSectionData>(item, RoleSectionData))
        oldList = section->graphObjs;
    apply(newList, ModChanged);
    setText(QCoreApplication::translate("QObject", "Select graph objects"));
}

void SelectGraphObjCommand::undo()
{
    prepare();
    apply(oldList, prevKind);
}
