#pragma once

// Choice of graphic objects from the server's layer tree (the "Get_tree_graphobj" answer):
// checking a layer checks everything below it; only graphic objects are reported.

#include <QDialog>
#include <QList>
#include <QVariant>
#include <QString>

#include "plugins/operative/supporttreelayers.h"

class QDataStream;
class QDialogButtonBox;
class QGridLayout;
class QStandardItem;
class QTreeView;

class DialogSelectGraphObj : public QDialog, public SupportTreeLayers
{
    Q_OBJECT
public:
    explicit DialogSelectGraphObj(QWidget* parent = nullptr);
    ~DialogSelectGraphObj() override;

    // Replaces the tree by the one in the stream.
    void reload(QDataStream& in);
    // Modal, with `ids` checked; on Ok `ids` becomes the checked objects and their names are
    // appended to `names`. The dialog result.
    int objsViewSelect(QList<int>* ids, QString* names);
    // Checks `ids` and shows the dialog without blocking.
    void showSelectedGObj(QList<int>* ids, QString* names);
    // Empties `ids`, fills it with the checked objects and appends their names to `names`.
    void getSelectedGObj(QList<int>* ids, QString* names);
    // Appends the tree's graphic objects whose id is in `ids`, depth first.
    void findGObjById(QList<int>* ids, QList<GraphObject*>* found);

    void setItemCheck(QStandardItem* item, QList<int>* ids);
    void getCheckedItem(QStandardItem* item, QList<int>* ids, QString* names);
    void getFoundGObj(QStandardItem* item, QList<int>* ids, QList<GraphObject*>* found);

    QTreeView* view() const { return treeView; }
    // The record the open dialog was opened for (a non-modal choice applies to it, not to whatever
    // is current at Ok); the caller keeps its identity here.
    void setTarget(const QVariant& key) { openedFor = key; }
    QVariant target() const { return openedFor; }

public slots:
    void itemChangedX(QStandardItem* item);

private:
    void checkIds(QList<int>* ids);
    // Widens the tree to its names after a reload.
    void fitNames();

    QGridLayout* gridLayout;
    QTreeView* treeView;
    QDialogButtonBox* buttonBox;
    QVariant openedFor;
};
