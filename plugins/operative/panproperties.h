#pragma once

// The properties panel below an operative plug-in's main tree: "Save", the undo and redo actions
// of the owner's undo group, and the property table of the clicked record.

#include "plugins/operative/typicalpanel.h"

class OperativeBase;
class QAction;
class QStandardItemModel;
class QTableView;
class QUndoGroup;

class PanProperties : public TypicalPanel
{
public:
    PanProperties(OperativeBase* owner, QUndoGroup* undoGroup);

    QAction* saveAction() const { return actSave; }
    QAction* undoAction() const { return actUndo; }
    QAction* redoAction() const { return actRedo; }
    QStandardItemModel* model() const { return propModel; }
    QTableView* view() const { return propView; }

private:
    QAction* actSave;
    QAction* actUndo;
    QAction* actRedo;
    QStandardItemModel* propModel;
    QTableView* propView;
};
