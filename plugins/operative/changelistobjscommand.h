#pragma once

// A route's list of monitored objects replaced (the route's record on the current item).

#include <QList>

#include "plugins/operative/viewercommand.h"

class ChangeListObjsCommand : public ViewerCommand
{
public:
    ChangeListObjsCommand(OperativeBase* viewer, const QList<int>& ids, QUndoCommand* parent = nullptr);
    ChangeListObjsCommand(OperativeBase* viewer, QStandardItem* target, const QList<int>& ids,
                          QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

private:
    QList<int> oldList;
    QList<int> newList;
};
