#pragma once

// One property cell of the current record changed: redo writes the new value (the push writes it
// once, without showing the row again), undo the old, each marking the record's kind.

#include <QVariant>

#include "plugins/operative/viewercommand.h"

class ChangePropertyCommand : public ViewerCommand
{
public:
    ChangePropertyCommand(OperativeBase* viewer, const QModelIndex& propIndex, const QVariant& oldValue,
                          const QVariant& newValue, QUndoCommand* parent = nullptr);
    ChangePropertyCommand(OperativeBase* viewer, QStandardItem* target, const QModelIndex& propIndex,
                          const QVariant& oldValue, const QVariant& newValue, QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

private:
    void apply(const QVariant& value);

    bool firstRedo = true;
    int propRow;
    int propColumn;
    QVariant oldValue;
    QVariant newValue;
};
