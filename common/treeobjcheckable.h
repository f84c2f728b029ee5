#pragma once

// Object choice from a checkable copy of a tree of groups and objects.
//   TreeObjCheckable: groups show the summary of their members; only objects are returned.
//   TreeObjCheckableE: groups are choosable too; checking an item checks its ancestors, and every
//   occurrence of one id is kept in step.
// Roles on the caller's tree: display text, check state, Qt::UserRole + 1 (address of the object's
// MobData as a 64-bit integer, optional) and Qt::UserRole + 10 (the object id).

#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QString>
#include <QWidget>

class QCheckBox;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class TreeSortFilterProxyModel;

constexpr int kTreeRecordRole = Qt::UserRole + 1; // MobData address
constexpr int kTreeIdRole = Qt::UserRole + 10;    // object id

class TreeObjCheckable : public QWidget
{
    Q_OBJECT
public:
    explicit TreeObjCheckable(QWidget* parent = nullptr);

    void setModelAndCheckedO(QStandardItemModel* model, QList<int>* checked);
    QStandardItem* copyItem(QStandardItem* item);
    void getCheckedObjs(QList<int>* list, const QModelIndex& index);
    void getCheckedObjs(QMap<int, QString>* map, const QModelIndex& index);
    void getCheckedObjs(QStandardItem* item);
    int getCurrentObj();
    QTreeView* getTreeView() { return view; }
    void setCheckedSelectAll(int state);
    void changeStateObject(QStandardItem* item, Qt::CheckState state, int id);
    void OnSearchTree(QString text);
    int Get_index_size() { return hits.size(); }

signals:
    void checkedSelectAll(int);

public slots:
    void go_right();
    void go_left();
    void setFilterStr(QString str);

private slots:
    void itemChangedGen(QStandardItem* item);
    void itemChangedRepeat(QStandardItem* item);
    void itemChangedMark(QStandardItem* item);

public slots:
    void selectAllChecked(int state);

private:
    void goToHit(int step);
    void setBoxState(int state);

    QStandardItemModel* itemModel;
    TreeSortFilterProxyModel* proxy;
    QTreeView* view;
    QCheckBox* checkBox;
    QList<QModelIndex> hits;
    QList<int>* idList = nullptr;
    QMap<int, QString>* idMap = nullptr;
};

class TreeObjCheckableE : public QWidget
{
    Q_OBJECT
public:
    explicit TreeObjCheckableE(QWidget* parent = nullptr);

    void setModelAndCheckedO(QStandardItemModel* model, QList<int>* checked);
    QStandardItem* copyItem(QStandardItem* item);
    void getCheckedObjs(QList<int>* list);
    void getCheckedObjs(QStandardItem* item);
    QTreeView* getTreeView() { return view; }
    void setCheckedSelectAll(int state);
    void setStateAll(QStandardItem* item, Qt::CheckState state);
    void changeStateObject(QStandardItem* item, Qt::CheckState state, int id);

signals:
    void checkedSelectAll(int);

public slots:
    void itemChangedX(QStandardItem* item);
    void selectAllChecked(int state);

private:
    void uncheckBoxQuietly();

    QStandardItemModel* itemModel;
    QTreeView* view;
    QCheckBox* checkBox;
    QList<int>* idList = nullptr;
    int nesting = 0;
};
