#include "plugins/operative/changepropertycommand.h"

#include <QCoreApplication>
#include <QStandardItemModel>

#include "plugins/operative/panproperties.h"

ChangePropertyCommand::ChangePropertyCommand(OperativeBase* v, const QModelIndex& propIndex, const QVariant& oldV,
                                             const QVariant& newV, QUndoCommand* parent)
    : ViewerCommand(v, parent)
    , propRow(propIndex.row())
    , propColumn(propIndex.column())
    , oldValue(oldV)
    , newValue(newV)
{
}

ChangePropertyCommand::ChangePropertyCommand(OperativeBase* v, QStandardItem* target, const QModelIndex& propIndex,
                                             const QVariant& oldV, const QVariant& newV, QUndoCommand* parent)
    : ViewerCommand(v, target, parent)
    , propRow(propIndex.row())
    , propColumn(propIndex.column())
    , oldValue(oldV)
    , newValue(newV)
{
}

void ChangePropertyCommand::apply(const QVariant& value)
{
    // The table shows the record's rows before the value goes into the row of the edit.
    const QModelIndex propIndex = viewer->propertiesPanel()->model()->index(propRow, propColumn);
    viewer->applyPropValue(index, propIndex, value);
}

void ChangePropertyCommand::redo()
{
    prepare();
    setText(QCoreApplication::translate("QObject", "Change property"));
    if (!item)
        return;
    if (!firstRedo)
        viewer->select(index);
    apply(newValue);
    prepare();
    viewer->fixModifications(ModChanged, item);
    firstRedo = false;
}

void ChangePropertyCommand::undo()
{
    prepare();
    if (!item)
        return;
    viewer->select(index);
    apply(oldValue);
    prepare();
    viewer->fixModifications(prevKind, item);
}
