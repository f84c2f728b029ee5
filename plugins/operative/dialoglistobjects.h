#pragma once

// Choice of monitored objects from a checkable copy of the host's object tree.

#include <QDialog>
#include <QList>
#include <QVariant>

class QDialogButtonBox;
class QGridLayout;
class QStandardItemModel;
class TreeObjCheckable;

class DialogListObjects : public QDialog
{
    Q_OBJECT
public:
    explicit DialogListObjects(QWidget* parent = nullptr);

    // Modal; on Ok `ids` becomes the checked objects, on Cancel it stays. The dialog result.
    int objsViewSelect(QStandardItemModel* objects, QList<int>* ids);
    // Shows the tree with `ids` checked without blocking.
    void showWithSelectObj(QStandardItemModel* objects, QList<int>* ids);
    // The object ids checked now.
    QList<int> checkedIds() const;

    TreeObjCheckable* objectTree() const { return tree; }
    // The record the open dialog was opened for (a non-modal choice applies to it, not to whatever
    // is current at Ok); the caller keeps its identity here.
    void setTarget(const QVariant& key) { openedFor = key; }
    QVariant target() const { return openedFor; }

private:
    TreeObjCheckable* tree;
    QGridLayout* gridLayout;
    QDialogButtonBox* buttonBox;
    QVariant openedFor;
};
