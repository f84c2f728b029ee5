/*
 * Lays out the save, undo and redo buttons and, under them, a property table whose model starts
 * empty and is filled from outside through model(). Clicks and edits in the table go to slots of
 * OperativeBase; undo and redo go to the undo group.
 */
#include "plugins/operative/panproperties.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QUndoGroup>
#include <QVBoxLayout>

#include "plugins/operative/operativebase.h"

PanProperties::PanProperties(OperativeBase* owner, QUndoGroup* undoGroup) : TypicalPanel(owner)
{
    actSave = addToolAction(QCoreApplication::translate("PanProperties", "Save"),
                            QStringLiteral(":/icon/resource/save.png"), SLOT(onSaveClicked()));
    // Nothing to save until an edit.
    actSave->setEnabled(false);
    toolBar()->addSeparator();
    // The group keeps the enabled state and the text of this action in step with its active stack,
    // so nothing here updates them.
    actUndo = undoGroup->createUndoAction(this, QString());
    actUndo->setIcon(QIcon(QStringLiteral(":/icon/resource/undo.png")));
    toolBar()->addAction(actUndo);
    actRedo = undoGroup->createRedoAction(this, QString());
    actRedo->setIcon(QIcon(QStringLiteral(":/icon/resource/redo.png")));
    toolBar()->addAction(actRedo);
    toolBar()->addSeparator();

    propModel = new QStandardItemModel(0, 0, this);
    propView = new QTableView(this);
    propView->setStyleSheet(QStringLiteral(" QTableView { background-color: rgb(215, 215, 215); }"));
    propView->setModel(propModel);
    propView->setRowHeight(0, 20);
    propView->setSelectionBehavior(QAbstractItemView::SelectRows);
    propView->setEditTriggers(QAbstractItemView::DoubleClicked);
    propView->verticalHeader()->hide();
    propView->horizontalHeader()->show();
    propView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    propView->horizontalHeader()->setStretchLastSection(true);
    panelLayout()->addWidget(propView);

    if (owner) {
        // Activation covers the Enter key and, depending on the platform, a mouse click, so one
        // gesture can reach the slot through both signals.
        connect(propView, &QTableView::activated, owner, &OperativeBase::onPropertyItemClicked);
        connect(propView, &QTableView::clicked, owner, &OperativeBase::onPropertyItemClicked);
        // This signal also fires when code sets an item's data, not only when the user edits a
        // cell.
        connect(propModel, &QStandardItemModel::itemChanged, owner, &OperativeBase::onPropertyItemChanged);
    }
}
