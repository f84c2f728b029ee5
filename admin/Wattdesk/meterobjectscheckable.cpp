/*
 * Keeps a private, checkable copy of a source tree and reports changes of its ticks. A user's tick
 * spreads downwards in onItemChanged(), and the select-all box works through onSelectAll(); both
 * signal once, after the whole tree has settled. Code that changes many items sets quiet first,
 * because each changed item raises itemChanged and would otherwise start a cascade and a signal of
 * its own.
 */
#include "admin/Wattdesk/meterobjectscheckable.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "admin/framework/adminroles.h"

namespace {
// Bounds the recursion: top rows are copied at depth 1, so 64 levels are kept and anything deeper
// is left out.
constexpr int kMaxCopyDepth = 64;
}

MeterObjectsCheckable::MeterObjectsCheckable(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    own = new QStandardItemModel(this);
    view = new QTreeView;
    view->setModel(own);
    view->header()->hide();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    box = new QCheckBox(tr("Select/Deselect all"));
    box->setObjectName(QStringLiteral("checkBox"));
    layout->addWidget(view);
    layout->addWidget(box);
    connect(own, &QStandardItemModel::itemChanged, this, &MeterObjectsCheckable::onItemChanged);
    connect(box, &QCheckBox::stateChanged, this, &MeterObjectsCheckable::onSelectAll);
}

void MeterObjectsCheckable::copyRows(const QStandardItem* from, QStandardItem* to, const QList<int>* checked, int depth)
{
    if (depth > kMaxCopyDepth)
        return;
    for (int r = 0; r < from->rowCount(); ++r) {
        const QStandardItem* src = from->child(r, 0);
        if (!src)
            continue;
        auto* item = new QStandardItem(src->text());
        const int id = src->data(AdminRole::Id).toInt();
        item->setData(src->data(AdminRole::Id), AdminRole::Id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A null list leaves every node unticked.
        item->setCheckState(checked && checked->contains(id) ? Qt::Checked : Qt::Unchecked);
        copyRows(src, item, checked, depth + 1);
        to->appendRow(item);
    }
}

void MeterObjectsCheckable::setModelAndCheckedO(QStandardItemModel* source, const QList<int>* checked)
{
    quiet = true;
    own->clear();
    if (source) {
        // The copy grows under a loose root and its top rows then move to the model. takeRow()
        // hands over ownership, so deleting the root does not delete them.
        auto* root = new QStandardItem;
        copyRows(source->invisibleRootItem(), root, checked, 1);
        QList<QStandardItem*> top;
        while (root->rowCount() > 0)
            top.append(root->takeRow(0).value(0));
        delete root;
        for (QStandardItem* item : top)
            own->appendRow(item);
    }
    view->expandAll();
    {
        // Without the blocker, clearing the box would run onSelectAll(), which would untick the
        // nodes just filled in and emit signals.
        const QSignalBlocker still(box);
        box->setChecked(false);
    }
    quiet = false;
}

void MeterObjectsCheckable::collect(const QStandardItem* item, QList<int>* list) const
{
    for (int r = 0; r < item->rowCount(); ++r) {
        const QStandardItem* child = item->child(r, 0);
        if (!child)
            continue;
        const int id = child->data(AdminRole::Id).toInt();
        // An object that stands in several places is listed once, where the walk first meets it
        // ticked.
        if (id > 0 && child->checkState() == Qt::Checked && !list->contains(id))
            list->append(id);
        collect(child, list);
    }
}

void MeterObjectsCheckable::tick(QStandardItem* item, const QList<int>& ids)
{
    for (int r = 0; r < item->rowCount(); ++r) {
        QStandardItem* child = item->child(r, 0);
        child->setCheckState(ids.contains(child->data(AdminRole::Id).toInt()) ? Qt::Checked : Qt::Unchecked);
        tick(child, ids);
    }
}

void MeterObjectsCheckable::setTicks(const QList<int>& ids)
{
    // The former value is put back instead of false, so a call made while quiet is already set
    // does not end that stretch early.
    const bool was = quiet;
    quiet = true;
    tick(own->invisibleRootItem(), ids);
    quiet = was;
}

void MeterObjectsCheckable::getCheckedObjs(QList<int>* list) const
{
    list->clear();
    collect(own->invisibleRootItem(), list);
}

void MeterObjectsCheckable::setSubtree(QStandardItem* item, Qt::CheckState state)
{
    for (int r = 0; r < item->rowCount(); ++r) {
        QStandardItem* child = item->child(r, 0);
        if (!child)
            continue;
        child->setCheckState(state);
        setSubtree(child, state);
    }
}

void MeterObjectsCheckable::onItemChanged(QStandardItem* item)
{
    if (quiet)
        return;
    quiet = true;
    setSubtree(item, item->checkState());
    {
        const QSignalBlocker still(box);
        // A single tick always clears the select-all box, blocked so that this does not untick the
        // tree.
        box->setChecked(false);
    }
    quiet = false;
    emit ticksChanged();
}

void MeterObjectsCheckable::setCheckedSelectAll(int on)
{
    // If the box already has this state, stateChanged is not emitted and the nodes keep their
    // ticks.
    box->setChecked(on != 0);
}

void MeterObjectsCheckable::onSelectAll(int state)
{
    quiet = true;
    const Qt::CheckState s = state != 0 ? Qt::Checked : Qt::Unchecked;
    for (int r = 0; r < own->rowCount(); ++r) {
        own->item(r, 0)->setCheckState(s);
        setSubtree(own->item(r, 0), s);
    }
    quiet = false;
    emit checkedSelectAll(int(s));
    emit ticksChanged();
}
