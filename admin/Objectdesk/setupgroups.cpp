#include "admin/Objectdesk/setupgroups.h"

#include "admin/interfaces/adminkernelinterface.h"
#include "admin/Objectdesk/findobjectsmodel.h"
#include "admin/Objectdesk/grouptree.h"
#include "common/clientprompter.h"
#include "common/servertexts.h"
#include "common/treesortfilterproxymodel.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSet>
#include <QStandardItemModel>
#include <QTreeView>

SetupGroups::SetupGroups(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : SetupObjects(plugin, kernel, parent, false)
{
    viewProperties->setModel(proxyProperties);
    addFindPanel();
    viewObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
    filterEdit = new QLineEdit(this);
    disconnect(viewObjects, &QTreeView::clicked, this, &SetupObjects::OnClickedObj);
    connect(viewObjects, &QTreeView::clicked, this, &SetupGroups::OnClickedObj2);
    connect(filterEdit, &QLineEdit::textChanged, this, &SetupGroups::filterRegExpTextChanged);
    connect(filterEdit, &QLineEdit::textEdited, proxyProperties,
            qOverload<const QString&>(&QSortFilterProxyModel::setFilterRegExp));
    addPropertyWidget(filterEdit);
    actSave = addPropertyAction(QObject::tr("Save"), SLOT(saveProperties()));
    actAdd = addPropertyAction(QObject::tr("Add group"), SLOT(OnAddGroup()));
    actDelete = addPropertyAction(QObject::tr("Del group"), SLOT(OnDelGroup()));
    addPropertyAction(QObject::tr("Add subgroup"), SLOT(OnInsGroup()));
    addPropertyAction(QObject::tr("Insert objects"), SLOT(OnBindObjects()));
    // A click in the object list loads nothing: the group editor never asks for properties.
    propertiesCommand.clear();
    saveCommand = QByteArrayLiteral("Save_objects_tree");
}

void SetupGroups::makeTitle(QByteArray& name)
{
    setWindowTitle(QString::fromLatin1(name.constData()) + QObject::tr("  : Setup Groups"));
}

void SetupGroups::setHeaderForProperties()
{
    modelProperties->setColumnCount(1);
    modelProperties->setHeaderData(0, Qt::Horizontal, QObject::tr("Name"), Qt::EditRole);
}

bool SetupGroups::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in)
{
    // Before the base, which would end the wait for it and drop it.
    if (command == "Save_objects_tree") {
        if (!takeAnswer(server, command))
            return false;
        takeSaveAnswer(in);
        return true;
    }
    const bool handled = SetupObjects::workingAnswer(server, command, in);
    if (handled && command == "Get_full_objects_tree") {
        // Servers that know versions send the stored tree's after the tree.
        treeVersion.clear();
        if (in.status() == QDataStream::Ok && !in.atEnd()) {
            QByteArray version;
            in >> version;
            if (in.status() == QDataStream::Ok && in.atEnd())
                treeVersion = version;
        }
        loadGroupTree();
    }
    return handled;
}

void SetupGroups::takeSaveAnswer(QDataStream& in)
{
    // A save held for this answer was made on top of it: after a refusal it would be refused too.
    const QByteArray held = outstanding(saveCommand) == 0 ? heldTree : QByteArray();
    if (!held.isEmpty())
        heldTree.clear();
    QString why;
    in >> why;
    if (in.status() != QDataStream::Ok)
        return;
    if (!why.isEmpty()) {
        // The tree shown is what was sent: the edits stay for the administrator to redo on a reload.
        setProperiesChanged(true);
        showUnsaved();
        ClientPrompter::active()->warning(this, QString(),
                                          tr("The group tree was not saved: %1. Your edits stay; reload to see the "
                                             "stored tree.")
                                              .arg(ServerTexts::show(why)));
        return;
    }
    QByteArray stored;
    if (!in.atEnd())
        in >> stored;
    // Edits made meanwhile go on top of what was stored: the next save carries its version.
    if (in.status() == QDataStream::Ok && !stored.isEmpty())
        treeVersion = stored;
    // The held save was made on what this one stored.
    if (!held.isEmpty() && !sendRequest(held))
        setProperiesChanged(true);
}

void SetupGroups::clearPropertyModel()
{
    SetupObjects::clearPropertyModel();
    treeShown = false;
}

void SetupGroups::requestNotDelivered(const QByteArray& command)
{
    // A save held for it would not get there either.
    if (command == saveCommand && outstanding(saveCommand) == 0)
        heldTree.clear();
    SetupObjects::requestNotDelivered(command);
    // A reload (Yes on leaving) cleared the tree sent: an empty tree marked unsaved would, saved,
    // remove every group.
    if (command == saveCommand && !treeShown)
        setProperiesChanged(false);
}

void SetupGroups::loadGroupTree()
{
    filterEdit->clear();
    proxyProperties->setFilterRegExp(QString());
    blockPropItemChanged(true);
    modelProperties->clear();
    GroupTree::copyGroups(modelTreeObjects, modelProperties);
    setHeaderForProperties();
    blockPropItemChanged(false);
    viewProperties->setRootIsDecorated(true);
    viewProperties->collapseAll();
    setProperiesChanged(false);
    treeShown = true;
}

void SetupGroups::OnClickedObj2(QModelIndex)
{
}

void SetupGroups::filterRegExpTextChanged(QString text)
{
    viewProperties->collapseAll();
    if (!text.isEmpty())
        viewProperties->expandAll();
}

void SetupGroups::markNewGroup(const QModelIndex& first)
{
    QAbstractItemModel* model = viewProperties->model();
    for (int c = 0; c < model->columnCount(first.parent()); ++c) {
        const QModelIndex cell = first.sibling(first.row(), c);
        model->setData(cell, tr("[No data]"), Qt::EditRole);
        model->setData(cell, -1, GroupTree::IdRole);
    }
}

void SetupGroups::OnAddGroup()
{
    QAbstractItemModel* model = viewProperties->model();
    const QModelIndex current = viewProperties->currentIndex();
    if (current.isValid() && current.data(GroupTree::IdRole).toInt() >= 0)
        return;
    const QModelIndex parent = current.isValid() ? current.parent() : QModelIndex();
    const int row = current.isValid() ? current.row() + 1 : 0;
    if (!model->insertRows(row, 1, parent))
        return;
    markNewGroup(model->index(row, 0, parent));
    setProperiesChanged(true);
}

void SetupGroups::OnInsGroup()
{
    QAbstractItemModel* model = viewProperties->model();
    const QModelIndex current = viewProperties->currentIndex();
    if (!current.isValid() || current.data(GroupTree::IdRole).toInt() >= 0)
        return;
    if (model->columnCount(current) == 0 && !model->insertColumns(0, 1, current))
        return;
    if (!model->insertRows(0, 1, current))
        return;
    const QModelIndex first = model->index(0, 0, current);
    markNewGroup(first);
    for (int c = 0; c < model->columnCount(current); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString().isEmpty())
            model->setHeaderData(c, Qt::Horizontal, QStringLiteral("[No header]"), Qt::EditRole);
    }
    viewProperties->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
    setProperiesChanged(true);
}

void SetupGroups::OnDelGroup()
{
    const QModelIndex current = viewProperties->currentIndex();
    if (!current.isValid())
        return;
    if (viewProperties->model()->removeRow(current.row(), current.parent()))
        setProperiesChanged(true);
}

void SetupGroups::OnBindObjects()
{
    const QModelIndex current = viewProperties->currentIndex();
    if (!current.isValid() || current.data(GroupTree::IdRole).toInt() >= 0)
        return;
    QStandardItem* group = modelProperties->itemFromIndex(proxyProperties->mapToSource(current.sibling(current.row(), 0)));
    if (!group)
        return;
    QSet<int> members;
    for (int r = 0; r < group->rowCount(); ++r) {
        if (const QStandardItem* child = group->child(r, 0))
            members.insert(child->data(GroupTree::IdRole).toInt());
    }
    bool added = false;
    for (const QModelIndex& selected : viewObjects->selectionModel()->selectedRows(1)) {
        const QModelIndex source = objectSourceIndex(selected);
        const QStandardItem* name = modelObjects->itemFromIndex(source.sibling(source.row(), 1));
        if (!name)
            continue;
        const int id = name->data(GroupTree::IdRole).toInt();
        if (members.contains(id))
            continue;
        members.insert(id);
        QStandardItem* clone = name->clone();
        clone->setEditable(false);
        clone->setData(id, GroupTree::IdRole);
        group->appendRow(clone);
        added = true;
    }
    if (added)
        setProperiesChanged(true);
}

void SetupGroups::saveProperties()
{
    sendTree();
}

bool SetupGroups::saveChanges()
{
    return sendTree();
}

bool SetupGroups::sendTree()
{
    // No tree from the server yet (just opened, or a reload unanswered): an empty tree saved
    // would remove every group.
    if (!treeShown)
        return true;
    // The source model: rows a filter hides are groups too.
    const QByteArray tree = GroupTree::saveRequest(modelProperties);
    // Sent before the earlier save is answered, this one would carry the version that one
    // replaces and be refused as changed by someone else: it goes with the version the answer
    // brings (not for an answer lost with a dropped panel link: after a while a save goes at once).
    if (outstanding(saveCommand) > 0 && treeSent.isValid() && treeSent.elapsed() < kSaveAnswerWaitMs) {
        heldTree = tree;
        setProperiesChanged(false);
        return true;
    }
    return sendRequest(tree);
}

bool SetupGroups::sendRequest(const QByteArray& tree)
{
    QByteArray request = tree;
    if (!treeVersion.isEmpty()) {
        QDataStream out(&request, QIODevice::Append);
        out.setVersion(QDataStream::Qt_4_5);
        out << treeVersion;
    }
    if (!sendSave(request))
        return false;
    treeSent.start();
    return true;
}

QList<FindField> SetupGroups::getFindFields()
{
    return {{QObject::tr("Group, name"), QStringLiteral("Name"), FindContains}};
}

int SetupGroups::getFindQuery()
{
    return FindGroups;
}
