#pragma once

// A route section's list of graphic objects replaced (the section's record on the current item);
// under a checked route the old objects leave the map and the new ones appear.

#include <QList>

#include "plugins/operative/viewercommand.h"

class SelectGraphObjCommand : public ViewerCommand
{
public:
    SelectGraphObjCommand(OperativeBase* viewer, const QList<int>& ids, QUndoCommand* parent = nullptr);
    SelectGraphObjCommand(OperativeBase* viewer, QStandardItem* target, const QList<int>& ids,
                          QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

private:
    void apply(const QList<int>& list, int kind);

    QList<int> oldList;
    QList<int> newList;
};
