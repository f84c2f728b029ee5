/*
 * Two widgets show a checkable copy of a caller's item tree and hand back the ids of the checked
 * items. setModelAndCheckedO clones the caller's items into the widget's own model and ticks the
 * ids in the given list; getCheckedObjs walks that copy later. In the first widget a change
 * spreads down to the children and up to the ancestors and the select-all box. In the second it
 * also reaches items with the same id, and only ticking moves up. Handlers disconnect or guard
 * against signals from their own changes, so the order of disconnect, change and connect matters.
 */
#include "common/treeobjcheckable.h"

#include <QCheckBox>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "common/records.h"
#include "common/treesortfilterproxymodel.h"

namespace {

// The object id an item of the caller's tree stands for: the record's id when the item carries a
// record address, else its id role.
int sourceId(const QStandardItem* item)
{
    // The role holds a MobData pointer as a number, so the record must still exist while the tree
    // is copied. Afterwards only the id role is read.
    const qint64 address = item->data(kTreeRecordRole).toLongLong();
    if (address != 0)
        return reinterpret_cast<const MobData*>(address)->id;
    return item->data(kTreeIdRole).toInt();
}

// 0/2 when every child has that state, 1 otherwise.
Qt::CheckState childrenSummary(const QStandardItem* item)
{
    const int n = item->rowCount();
    if (n == 0)
        return item->checkState();
    // One ticked and one clear child give PartiallyChecked; children that are all partly checked
    // give the same through first.
    const Qt::CheckState first = item->child(0)->checkState();
    for (int r = 1; r < n; ++r) {
        if (item->child(r)->checkState() != first)
            return Qt::PartiallyChecked;
    }
    return first;
}

bool readState(const QStandardItem* item, int* state)
{
    // An item without a check state holds no number, so ok is false; that differs from Unchecked,
    // which is 0.
    bool ok = false;
    *state = item->data(Qt::CheckStateRole).toInt(&ok);
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TreeObjCheckable

TreeObjCheckable::TreeObjCheckable(QWidget* parent) : QWidget(parent)
{
    itemModel = new QStandardItemModel(this);
    proxy = new TreeSortFilterProxyModel(this);
    proxy->setSourceModel(itemModel);
    connect(itemModel, &QStandardItemModel::itemChanged, this, &TreeObjCheckable::itemChangedGen);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    view = new QTreeView(this);
    // The view shows the proxy, so its indexes belong to the proxy and not to itemModel.
    view->setModel(proxy);
    view->setHeaderHidden(true);
    view->setAutoExpandDelay(1);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(view);

    checkBox = new QCheckBox(tr("Select/Deselect all"), this);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    connect(checkBox, &QCheckBox::stateChanged, this, &TreeObjCheckable::selectAllChecked);
    layout->addWidget(checkBox);
}

void TreeObjCheckable::setModelAndCheckedO(QStandardItemModel* model, QList<int>* checked)
{
    idList = checked;
    disconnect(itemModel, &QStandardItemModel::itemChanged, this, &TreeObjCheckable::itemChangedGen);
    itemModel->clear();
    connect(itemModel, &QStandardItemModel::itemChanged, this, &TreeObjCheckable::itemChangedGen);
    hits.clear();
    if (model) {
        for (int r = 0; r < model->rowCount(); ++r) {
            QStandardItem* src = model->item(r, 0);
            if (!src)
                continue;
            QStandardItem* copy = copyItem(src);
            itemModel->appendRow(copy);
            // copyItem worked outside the model and raised no signals, so the box is brought up to
            // date here, row by row.
            itemChangedMark(copy);
        }
    }
    if (itemModel->rowCount() == 0)
        setBoxState(Qt::Unchecked);
    idList = nullptr;
}

QStandardItem* TreeObjCheckable::copyItem(QStandardItem* item)
{
    // clone() copies an item's data but not its children; they are added one by one below.
    QStandardItem* copy = item->clone();
    copy->setCheckable(true);
    if (item->hasChildren()) {
        for (int r = 0; r < item->rowCount(); ++r) {
            QStandardItem* child = item->child(r, 0);
            if (!child)
                continue;
            copy->appendRow(copyItem(child));
            copy->setCheckState(childrenSummary(copy));
        }
        return copy;
    }
    int id = sourceId(item);
    if (id < 0)
        id = -1;
    copy->setData(id, kTreeIdRole);
    // Id 0 can be ticked here, a negative id cannot. With no list every leaf starts clear.
    copy->setCheckState(idList && id >= 0 && idList->contains(id) ? Qt::Checked : Qt::Unchecked);
    return copy;
}

void TreeObjCheckable::getCheckedObjs(QList<int>* list, const QModelIndex& index)
{
    if (!list)
        return;
    list->clear();
    idList = list;
    // No index means the whole tree. An index of another model, the view's proxy included, matches
    // neither branch, and the list stays empty.
    if (!index.isValid())
        getCheckedObjs(itemModel->invisibleRootItem());
    else if (index.model() == itemModel)
        getCheckedObjs(itemModel->itemFromIndex(index));
    idList = nullptr;
}

void TreeObjCheckable::getCheckedObjs(QMap<int, QString>* map, const QModelIndex& index)
{
    if (!map)
        return;
    map->clear();
    idMap = map;
    if (!index.isValid())
        getCheckedObjs(itemModel->invisibleRootItem());
    else if (index.model() == itemModel)
        getCheckedObjs(itemModel->itemFromIndex(index));
    idMap = nullptr;
}

void TreeObjCheckable::getCheckedObjs(QStandardItem* item)
{
    if (!item)
        return;
    // Only leaves are reported. The root is tested on its own so that an empty tree is not taken
    // for a leaf with id 0.
    if (item->hasChildren() || item == itemModel->invisibleRootItem()) {
        for (int r = 0; r < item->rowCount(); ++r)
            getCheckedObjs(item->child(r, 0));
        return;
    }
    const int id = item->data(kTreeIdRole).toInt();
    if (id < 0 || item->checkState() != Qt::Checked)
        return;
    if (idList && !idList->contains(id))
        idList->append(id);
    // An id found under several parents keeps the text of the last one, as insert() replaces; a
    // leaf at the top level gets an empty text.
    if (idMap)
        idMap->insert(id, item->parent() ? item->parent()->text() : QString());
}

int TreeObjCheckable::getCurrentObj()
{
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return 0;
    return current.data(kTreeIdRole).toInt();
}

void TreeObjCheckable::setBoxState(int state)
{
    // The box here only shows the tree's state. Left connected, it would call selectAllChecked and
    // overwrite the very items it sums up.
    disconnect(checkBox, &QCheckBox::stateChanged, this, &TreeObjCheckable::selectAllChecked);
    checkBox->setTristate(state == Qt::PartiallyChecked);
    checkBox->setCheckState(Qt::CheckState(state));
    connect(checkBox, &QCheckBox::stateChanged, this, &TreeObjCheckable::selectAllChecked);
}

void TreeObjCheckable::setCheckedSelectAll(int state)
{
    // setBoxState does not trigger selectAllChecked, so the items are set by a direct call, even
    // when the box already showed this state.
    setBoxState(state);
    selectAllChecked(state);
}

void TreeObjCheckable::changeStateObject(QStandardItem* item, Qt::CheckState state, int id)
{
    if (!item || id < 0)
        return;
    if (!item->hasChildren()) {
        if (item->data(kTreeIdRole).toInt() == id && item != itemModel->invisibleRootItem())
            item->setCheckState(state);
        return;
    }
    for (int r = 0; r < item->rowCount(); ++r)
        changeStateObject(item->child(r, 0), state, id);
}

void TreeObjCheckable::OnSearchTree(QString text)
{
    view->collapseAll();
    view->selectionModel()->clear();
    hits.clear();
    if (text.isEmpty())
        return;
    // The search runs on the view's proxy, so rows hidden by the filter are not found.
    QAbstractItemModel* m = view->model();
    // Case-insensitive prefix matches at every depth. Adding MatchFixedString would turn the match
    // type into an unknown value that Qt treats as "contains".
    const QModelIndexList found = m->match(m->index(0, 0), Qt::DisplayRole, text, -1,
                                           Qt::MatchStartsWith | Qt::MatchWrap | Qt::MatchRecursive);
    hits = found;
    if (!hits.isEmpty())
        view->setCurrentIndex(hits.first());
}

void TreeObjCheckable::goToHit(int step)
{
    // Looked up before the selection is cleared, which also clears the current index. When the
    // current row is not a hit, nothing moves.
    const int at = hits.indexOf(view->currentIndex());
    if (at < 0 || hits.isEmpty())
        return;
    const int n = hits.size();
    // Wraps both ways: with 3 hits, at 0 and step -1, -1 % 3 is -1, and adding 3 gives 2, the last
    // hit.
    const int next = ((at + step) % n + n) % n;
    view->collapseAll();
    view->selectionModel()->clear();
    view->setCurrentIndex(hits.at(next));
    view->scrollTo(hits.at(next));
}

void TreeObjCheckable::go_right()
{
    goToHit(1);
}

void TreeObjCheckable::go_left()
{
    goToHit(-1);
}

void TreeObjCheckable::setFilterStr(QString str)
{
    proxy->setFilterFixedString(str);
    if (str.isEmpty())
        view->collapseAll();
    else
        view->expandAll();
}

void TreeObjCheckable::itemChangedGen(QStandardItem* item)
{
    // Changes made here start no new propagation.
    disconnect(itemModel, &QStandardItemModel::itemChanged, this, &TreeObjCheckable::itemChangedGen);
    itemChangedRepeat(item);
    itemChangedMark(item);
    connect(itemModel, &QStandardItemModel::itemChanged, this, &TreeObjCheckable::itemChangedGen);
}

// Downward: the whole subtree takes the item's state.
void TreeObjCheckable::itemChangedRepeat(QStandardItem* item)
{
    const Qt::CheckState state = item->checkState();
    for (int r = 0; r < item->rowCount(); ++r) {
        QStandardItem* child = item->child(r, 0);
        if (!child)
            continue;
        child->setCheckState(state);
        itemChangedRepeat(child);
    }
}

// Upward: each ancestor shows the summary of its children; the select-all box that of the top level.
void TreeObjCheckable::itemChangedMark(QStandardItem* item)
{
    QStandardItem* parent = item->parent();
    if (parent) {
        const Qt::CheckState summary = childrenSummary(parent);
        // An ancestor that already shows the right state ends the climb: nothing above it, the box
        // included, needs a change.
        if (parent->checkState() != summary) {
            parent->setCheckState(summary);
            itemChangedMark(parent);
        }
        return;
    }
    const Qt::CheckState summary = childrenSummary(itemModel->invisibleRootItem());
    setBoxState(itemModel->rowCount() == 0 ? Qt::Unchecked : summary);
}

void TreeObjCheckable::selectAllChecked(int state)
{
    // A partly checked state counts as ticked. Each item that changes goes through itemChangedGen,
    // which carries the state down to its children.
    const Qt::CheckState applied = state != 0 ? Qt::Checked : Qt::Unchecked;
    for (int r = 0; r < itemModel->rowCount(); ++r)
        itemModel->item(r, 0)->setCheckState(applied);
    emit checkedSelectAll(applied);
}

// ---------------------------------------------------------------------------------------------
// TreeObjCheckableE

TreeObjCheckableE::TreeObjCheckableE(QWidget* parent) : QWidget(parent)
{
    itemModel = new QStandardItemModel(this);
    connect(itemModel, &QStandardItemModel::itemChanged, this, &TreeObjCheckableE::itemChangedX);

    auto* layout = new QVBoxLayout(this);
    view = new QTreeView(this);
    view->setModel(itemModel);
    view->setHeaderHidden(true);
    view->setAutoExpandDelay(1);
    layout->addWidget(view);

    checkBox = new QCheckBox(tr("Select/Deselect all"), this);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    connect(checkBox, &QCheckBox::stateChanged, this, &TreeObjCheckableE::selectAllChecked);
    layout->addWidget(checkBox);
}

void TreeObjCheckableE::setModelAndCheckedO(QStandardItemModel* model, QList<int>* checked)
{
    idList = checked;
    disconnect(itemModel, &QStandardItemModel::itemChanged, this, &TreeObjCheckableE::itemChangedX);
    itemModel->clear();
    connect(itemModel, &QStandardItemModel::itemChanged, this, &TreeObjCheckableE::itemChangedX);
    if (model) {
        for (int r = 0; r < model->rowCount(); ++r) {
            if (QStandardItem* src = model->item(r, 0))
                itemModel->appendRow(copyItem(src));
        }
    }
    view->expandAll();
    // The box starts clear whatever is ticked; in this widget it does not sum up the tree.
    uncheckBoxQuietly();
    idList = nullptr;
}

QStandardItem* TreeObjCheckableE::copyItem(QStandardItem* item)
{
    QStandardItem* copy = item->clone();
    copy->setCheckable(true);
    if (item->hasChildren()) {
        for (int r = 0; r < item->rowCount(); ++r) {
            if (QStandardItem* child = item->child(r, 0))
                copy->appendRow(copyItem(child));
        }
        return copy;
    }
    int id = sourceId(item);
    // Here 0 is no id either, unlike in TreeObjCheckable.
    if (id <= 0)
        id = -1;
    copy->setData(id, kTreeIdRole);
    copy->setCheckState(idList && id > 0 && idList->contains(id) ? Qt::Checked : Qt::Unchecked);
    return copy;
}

void TreeObjCheckableE::getCheckedObjs(QList<int>* list)
{
    if (!list)
        return;
    list->clear();
    idList = list;
    QStandardItem* root = itemModel->invisibleRootItem();
    for (int r = 0; r < root->rowCount(); ++r)
        getCheckedObjs(root->child(r, 0));
    idList = nullptr;
}

void TreeObjCheckableE::getCheckedObjs(QStandardItem* item)
{
    if (!item || !idList)
        return;
    int state = 0;
    const int id = item->data(kTreeIdRole).toInt();
    // Groups count too when they have an id and are ticked, and an id that occurs more than once
    // is listed once.
    if (readState(item, &state) && id > 0 && state == Qt::Checked && !idList->contains(id))
        idList->append(id);
    for (int r = 0; r < item->rowCount(); ++r)
        getCheckedObjs(item->child(r, 0));
}

void TreeObjCheckableE::setCheckedSelectAll(int state)
{
    // The box's stateChanged signal does the work, so a call that leaves the box as it is changes
    // no item.
    checkBox->setChecked(state != 0);
}

void TreeObjCheckableE::setStateAll(QStandardItem* item, Qt::CheckState state)
{
    if (!item)
        return;
    item->setCheckState(state);
    for (int r = 0; r < item->rowCount(); ++r)
        setStateAll(item->child(r, 0), state);
}

void TreeObjCheckableE::changeStateObject(QStandardItem* item, Qt::CheckState state, int id)
{
    if (!item || id <= 0)
        return;
    if (item->data(kTreeIdRole).toInt() == id)
        item->setCheckState(state);
    for (int r = 0; r < item->rowCount(); ++r)
        changeStateObject(item->child(r, 0), state, id);
}

void TreeObjCheckableE::uncheckBoxQuietly()
{
    // Left connected, clearing the box would clear every item in the tree.
    disconnect(checkBox, &QCheckBox::stateChanged, this, &TreeObjCheckableE::selectAllChecked);
    checkBox->setCheckState(Qt::Unchecked);
    connect(checkBox, &QCheckBox::stateChanged, this, &TreeObjCheckableE::selectAllChecked);
}

// The handler stays connected while it changes items. This ends because QStandardItem raises no
// signal when a role is set to the value it already has: with id 5 in two groups, ticking one leaf
// ticks the other, whose own call finds both ticked and changes no more leaves.
void TreeObjCheckableE::itemChangedX(QStandardItem* item)
{
    int state = 0;
    if (!readState(item, &state))
        state = 0;
    const int id = item->data(kTreeIdRole).toInt();
    if (!item->hasChildren() && id > 0) {
        // Every other occurrence of the same id follows.
        for (int r = 0; r < itemModel->rowCount(); ++r)
            changeStateObject(itemModel->item(r, 0), Qt::CheckState(state), id);
    }
    // nesting is above 0 while a ticked child ticks its parent. Without the check the parent would
    // then tick all its other children.
    if (item->hasChildren() && nesting == 0) {
        for (int r = 0; r < item->rowCount(); ++r)
            item->child(r, 0)->setCheckState(Qt::CheckState(state));
    }
    // Only ticking moves up; clearing a leaf leaves its group as it was.
    if (state == Qt::Checked && item->parent()) {
        ++nesting;
        item->parent()->setCheckState(Qt::Checked);
        --nesting;
    }
    if (state == Qt::Unchecked || state == Qt::Checked)
        uncheckBoxQuietly();
}

void TreeObjCheckableE::selectAllChecked(int state)
{
    // With the handler connected, the first changed item would clear the box again, so setStateAll
    // walks the tree on its own.
    disconnect(itemModel, &QStandardItemModel::itemChanged, this, &TreeObjCheckableE::itemChangedX);
    for (int r = 0; r < itemModel->rowCount(); ++r)
        setStateAll(itemModel->item(r, 0), Qt::CheckState(state));
    connect(itemModel, &QStandardItemModel::itemChanged, this, &TreeObjCheckableE::itemChangedX);
    emit checkedSelectAll(state);
}
