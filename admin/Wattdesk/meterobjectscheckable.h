#pragma once

// A check-box copy of a metering objects tree with a "Select/Deselect all" box under it. Every
// node is an object (its id in Qt::UserRole + 10): ticking a node ticks the nodes below it, never
// the ones above (the common TreeObjCheckableE ticks the owners too, but an owner here is an
// object granted on its own). ticksChanged() follows every change of the ticks, by mouse,
// keyboard or the select-all box; a refill does not signal.

#include <QList>
#include <QWidget>

class QCheckBox;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

class MeterObjectsCheckable : public QWidget
{
    Q_OBJECT
public:
    explicit MeterObjectsCheckable(QWidget* parent = nullptr);

    QTreeView* getTreeView() const { return view; }
    QStandardItemModel* model() const { return own; }
    // Fills the copy from source; the objects whose ids are in checked start ticked.
    void setModelAndCheckedO(QStandardItemModel* source, const QList<int>* checked);
    // Ticks exactly the nodes whose ids are in ids, without signalling.
    void setTicks(const QList<int>& ids);
    // The ids (above 0) of the ticked nodes, in tree order, each once.
    void getCheckedObjs(QList<int>* list) const;
    // Sets the select-all box; a change ticks or unticks every node.
    void setCheckedSelectAll(int on);
    QCheckBox* selectAllBox() const { return box; }

signals:
    void checkedSelectAll(int state);
    void ticksChanged();

private slots:
    void onItemChanged(QStandardItem* item);
    void onSelectAll(int state);

private:
    void copyRows(const QStandardItem* from, QStandardItem* to, const QList<int>* checked, int depth);
    void setSubtree(QStandardItem* item, Qt::CheckState state);
    void collect(const QStandardItem* item, QList<int>* list) const;
    void tick(QStandardItem* item, const QList<int>& ids);

    QStandardItemModel* own = nullptr;
    QTreeView* view = nullptr;
    QCheckBox* box = nullptr;
    bool quiet = false;
};
