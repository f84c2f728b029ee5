/*
 * Edits one user's rights on the ticked objects. Choosing a user requests the setup, takeSetup()
 * stores it in objPerms as permission ids by object, and recount() turns it into box states by
 * counting how many ticked objects hold each permission. Saving compares the boxes with those
 * counts and sends only the differences. So checkedObjs, permCount and the boxes must describe the
 * same objects, and a user's change of ticks or user, or a reload, first settles unsaved edits
 * through wasChange(). setupRequests tells whether an arriving setup still counts for the current
 * user.
 */
#include "admin/Wattdesk/personalconfigbasee.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDataStream>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>

#include "admin/Wattdesk/meterobjectscheckable.h"
#include "admin/framework/adminroles.h"
#include "admin/framework/permissionnodes.h"
#include "admin/framework/userlistbase.h"
#include "admin/framework/readtreeobjectmodel.h"
#include "common/clientprompter.h"
#include "common/servertexts.h"
#include "common/treesortfilterproxymodel.h"

namespace {

// Leaves out the editable flag, so a double click cannot change the text; callers add the
// checkable flag where a box is wanted.
QStandardItem* fixedItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

PersonalConfigBaseE::PersonalConfigBaseE(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : SetupBase(plugin, kernel, parent)
{
    setVisibleUsers(true);
    viewUsers->setSortingEnabled(false);
    // Column -1 drops the sorting, so the users stay in the order of the source model.
    proxyUsers->sort(-1);
    connect(viewUsers, &QTreeView::clicked, this, &PersonalConfigBaseE::onClickedUser);
    actReload = addUserAction(QObject::tr("Reload"));
    actCopy = addUserAction(QObject::tr("Copy to marked"));
    connect(actReload, &QAction::triggered, this, &PersonalConfigBaseE::onReload);
    connect(actCopy, &QAction::triggered, this, &PersonalConfigBaseE::onCopyToUsers);

    setVisibleObjects(true);
    objectsModel = new QStandardItemModel(this);
    objectTree = new MeterObjectsCheckable;
    objectTree->setObjectName(QStringLiteral("treeView"));
    SetLayoutObject(objectTree);
    // The inherited pointer moves to the new tree's view right after the delete, so that it is not
    // left pointing at the deleted widget.
    delete viewObjects;
    viewObjects = objectTree->getTreeView();
    connect(objectTree, &MeterObjectsCheckable::ticksChanged, this, &PersonalConfigBaseE::onTicksChanged);

    cbSelectAllProps = showPermissionPane(QCoreApplication::translate("PersonalConfigBaseE", "Select/deselect all"));
    connect(modelProperties, &QStandardItemModel::itemChanged, this, &PersonalConfigBaseE::onCheckedProp);
    actSave = addPropertyAction(QObject::tr("Save"));
    connect(actSave, &QAction::triggered, this, &PersonalConfigBaseE::saveProperties);
    connect(cbSelectAllProps, &QCheckBox::stateChanged, this, &PersonalConfigBaseE::onSelectAllProps);
}

PersonalConfigBaseE::~PersonalConfigBaseE() = default;

void PersonalConfigBaseE::setPropsEnabled(bool enabled)
{
    viewProperties->setEnabled(enabled);
    cbSelectAllProps->setEnabled(enabled);
    actSave->setEnabled(enabled);
    actCopy->setEnabled(enabled);
}

// Returns the editor to having no user, rights or objects. The pane stays disabled until a setup
// is accepted for a user chosen later.
void PersonalConfigBaseE::resetState()
{
    {
        // Unblocked, clearing this box would run onSelectAllProps() over the old tree and count as
        // an edit.
        const QSignalBlocker still(cbSelectAllProps);
        cbSelectAllProps->setChecked(false);
    }
    modelUsers->removeRows(0, modelUsers->rowCount());
    currentIndex = QModelIndex();
    // -1 stands for no user; saving and copying both stop on a negative id.
    currentUserId = -1;
    setupRequests.reset(-1);
    objPerms.clear();
    checkedObjs.clear();
    permCount.clear();
    modelProperties->clear();
    objectsModel->clear();
    objectTree->setModelAndCheckedO(nullptr, nullptr);
    setProperiesChanged(false);
    setPropsEnabled(false);
}

void PersonalConfigBaseE::reload()
{
    resetState();
}

void PersonalConfigBaseE::onReload()
{
    if (wasChange() != QMessageBox::Cancel)
        reload();
}

bool PersonalConfigBaseE::workingAnswer(QByteArray&, QByteArray&, QDataStream&)
{
    return false;
}

void PersonalConfigBaseE::fillUserModel(QDataStream& in)
{
    // The proxy is detached during the refill, so it does not have to follow the clearing and each
    // added row, and takes the finished model at the end.
    proxyUsers->setSourceModel(nullptr);
    modelUsers->clear();
    currentIndex = QModelIndex();
    for (const UserListBase::UserFields& u : UserListBase::readUsers(in, false)) {
        const qint32 id = u.id;
        const QString& login = u.login;
        const QString& description = u.description;
        QStandardItem* idItem = fixedItem(QStringLiteral("%0").arg(id));
        idItem->setFlags(idItem->flags() | Qt::ItemIsUserCheckable);
        idItem->setCheckState(Qt::Unchecked);
        idItem->setData(int(id), AdminRole::Record);
        modelUsers->appendRow({idItem, fixedItem(login), fixedItem(description)});
        // clear() made the old index useless, so the current user's row is found again by id. If
        // that user is gone from the list, currentIndex stays invalid.
        if (id == currentUserId)
            currentIndex = modelUsers->index(modelUsers->rowCount() - 1, 0);
    }
    modelUsers->setHorizontalHeaderLabels({QObject::tr("ID"), QObject::tr("Login"), QObject::tr("Description")});
    proxyUsers->setSourceModel(modelUsers);
    if (currentIndex.isValid())
        viewUsers->setCurrentIndex(proxyUsers->mapFromSource(currentIndex));
}

void PersonalConfigBaseE::fillPropModel(QStandardItem* parent, QDataStream& in)
{
    PermissionNodes::read(in, parent, [this](QStandardItem* above, qint32 id, const QByteArray& name) {
        // Known ids get a count of 0 here; recount() resets these entries and adds to them.
        if (id != 0)
            permCount.insert(id, 0);
        const int zero = name.indexOf('\0');
        QStandardItem* item = fixedItem(ServerTexts::show(QString::fromUtf8(zero < 0 ? name : name.left(zero))));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(int(id), AdminRole::Record);
        (above ? above : modelProperties->invisibleRootItem())->appendRow(item);
        return item;
    });
}

void PersonalConfigBaseE::fillObjects(QDataStream& in)
{
    readTreeObjectModel::readE(objectsModel, in, false);
    // The ticks stay on the objects still there; the boxes follow them.
    QList<int> kept = checkedObjs;
    // The refill does not signal, hence the recount by hand. It also reads the ticks back: with 3
    // and 7 ticked and 7 missing from the new tree, checkedObjs becomes just 3.
    objectTree->setModelAndCheckedO(objectsModel, &kept);
    recount();
}

void PersonalConfigBaseE::requestPersonSetup(int userId)
{
    // The boxes are locked until takeSetup() accepts an answer, so nobody edits rights that are
    // about to be replaced. ask() decides whether the request goes out now.
    setPropsEnabled(false);
    if (setupRequests.ask(userId))
        reloadPersonSetup(userId);
}

bool PersonalConfigBaseE::takeSetup(QDataStream& in)
{
    const PersonSetupRequests::Answer answer = setupRequests.take(currentUserId);
    // A stale answer is not stored; the setup is asked for again for the user who is current now.
    if (answer == PersonSetupRequests::Answer::Stale && currentUserId > 0)
        requestPersonSetup(currentUserId);
    if (answer != PersonSetupRequests::Answer::Current)
        return false;
    // Read into a local map first, so an answer cut short leaves objPerms as it was.
    QMap<int, QList<int>> perms;
    qint32 n = 0;
    in >> n;
    // The status test ends the loop at the first failed read, however large the count claims to
    // be. A count of 0 or below gives an empty map, which means no rights.
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        qint32 object = 0;
        QList<qint32> ids;
        in >> object;
        readCheckedList(in, ids, 4);
        if (in.status() != QDataStream::Ok)
            break;
        // If an object comes twice, the later entry replaces the earlier one.
        perms.insert(object, ids);
    }
    if (in.status() != QDataStream::Ok) {
        qWarning("Wattdesk: a cut rights answer was dropped");
        return false;
    }
    objPerms = perms;
    setPropsEnabled(true);
    recount();
    return true;
}

void PersonalConfigBaseE::onClickedUser(QModelIndex index)
{
    const QModelIndex source = proxyUsers->mapToSource(index);
    if (!source.isValid())
        return;
    const int id = modelUsers->index(source.row(), 0).data(AdminRole::Record).toInt();
    if (currentIndex.isValid() && id == currentUserId)
        return;
    if (wasChange() == QMessageBox::Cancel) {
        // The click has already moved the view's current row, so Cancel moves it back to the user
        // still being edited.
        if (currentIndex.isValid())
            viewUsers->setCurrentIndex(proxyUsers->mapFromSource(currentIndex));
        return;
    }
    currentIndex = modelUsers->index(source.row(), 0);
    if (id == currentUserId) {
        recount(); // "No" dropped the edits: the boxes show what is stored again
        return;
    }
    currentUserId = id;
    // Dropped before the request, so the previous user's rights are not shown under the new name
    // while the answer is on its way.
    objPerms.clear();
    {
        // This silences only the signals objectTree itself sends. Its inner box and model still
        // work, so a ticked select-all box does untick the nodes, and the recount below takes the
        // place of onTicksChanged().
        const QSignalBlocker still(objectTree);
        objectTree->setCheckedSelectAll(0);
    }
    recount();
    requestPersonSetup(id);
}

// Compares a permission's count with the number of ticked objects. With three ticked, 3 gives
// Checked, 1 or 2 PartiallyChecked and 0 Unchecked. Zero is tested first because with nothing
// ticked the count equals the size, and the box would otherwise come out Checked.
int PersonalConfigBaseE::stateByCntobj(int id)
{
    if (!permCount.contains(id))
        permCount.insert(id, 0);
    const int c = permCount.value(id);
    if (c == 0)
        return Qt::Unchecked;
    return c == checkedObjs.size() ? Qt::Checked : Qt::PartiallyChecked;
}

// Sets the boxes from the bottom up. A leaf follows its count; a node with children takes the
// state they all share, and Unchecked when they differ. Two partial children make it partial,
// while one ticked and one unticked leave it unticked. The node's own id is not consulted then.
int PersonalConfigBaseE::groupState(QStandardItem* item)
{
    if (!item->hasChildren()) {
        const int state = stateByCntobj(item->data(AdminRole::Record).toInt());
        item->setCheckState(Qt::CheckState(state));
        return state;
    }
    int common = -1;
    bool agree = true;
    for (int r = 0; r < item->rowCount(); ++r) {
        const int s = groupState(item->child(r, 0));
        if (common < 0)
            common = s;
        else if (s != common)
            agree = false;
    }
    const int state = agree && common >= 0 ? common : int(Qt::Unchecked);
    item->setCheckState(Qt::CheckState(state));
    return state;
}

void PersonalConfigBaseE::recount()
{
    {
        const QSignalBlocker still(cbSelectAllProps);
        cbSelectAllProps->setChecked(false);
    }
    // The ticks are read before the counting, since stateByCntobj() measures the counts against
    // the size of this list.
    objectTree->getCheckedObjs(&checkedObjs);
    for (auto it = permCount.begin(); it != permCount.end(); ++it)
        it.value() = 0;
    for (int object : qAsConst(checkedObjs)) {
        const auto it = objPerms.constFind(object);
        if (it == objPerms.constEnd())
            continue;
        // With objects 4 and 9 ticked, 4 holding permissions 1 and 2 and 9 holding only 2, the
        // counts are 1 for permission 1 and 2 for permission 2: partial and ticked.
        for (int p : it.value())
            ++permCount[p];
    }
    {
        // Unblocked, each box set here would reach onCheckedProp() and pass for a user's edit. The
        // view does not hear of the changes either, which is why its viewport is updated by hand
        // below.
        const QSignalBlocker still(modelProperties);
        for (int r = 0; r < modelProperties->rowCount(); ++r)
            groupState(modelProperties->item(r, 0));
    }
    viewProperties->viewport()->update();
    setProperiesChanged(false);
}

void PersonalConfigBaseE::onTicksChanged()
{
    QList<int> ticked;
    objectTree->getCheckedObjs(&ticked);
    // The same ticks as before need no recount, and one would wipe the edited boxes.
    if (ticked == checkedObjs)
        return;
    if (properiesChanged()) {
        // The edited boxes belong to the objects they were counted on.
        objectTree->setTicks(checkedObjs);
        if (wasChange() == QMessageBox::Cancel)
            return;
        // The edits are settled, so the new ticks go back in. setTicks() does not signal, so this
        // slot is not entered again.
        objectTree->setTicks(ticked);
    }
    recount();
}

void PersonalConfigBaseE::setSubtree(QStandardItem* item, Qt::CheckState state)
{
    for (int r = 0; r < item->rowCount(); ++r) {
        QStandardItem* child = item->child(r, 0);
        child->setCheckState(state);
        setSubtree(child, state);
    }
}

// A ticked node means that everything under it is ticked, so one box losing its tick takes it from
// all nodes above. The reverse is not done: ticking the last child leaves its parent as it is.
void PersonalConfigBaseE::uncheckAncestors(QStandardItem* item)
{
    for (QStandardItem* p = item->parent(); p; p = p->parent())
        p->setCheckState(Qt::Unchecked);
}

void PersonalConfigBaseE::onCheckedProp(QStandardItem* item)
{
    // The cascade below changes more boxes, and each change calls this slot again; without the
    // guard every one of them would start its own cascade.
    if (guard > 0 || !item)
        return;
    ++guard;
    const Qt::CheckState state = item->checkState();
    setSubtree(item, state);
    if (state != Qt::Checked)
        uncheckAncestors(item);
    --guard;
    viewProperties->viewport()->update();
    setProperiesChanged(true);
}

void PersonalConfigBaseE::onSelectAllProps(int state)
{
    // The guard is not raised here, so each top row that changes goes through onCheckedProp(),
    // which carries the state down and marks the edit.
    for (int r = 0; r < modelProperties->rowCount(); ++r)
        modelProperties->item(r, 0)->setCheckState(state != 0 ? Qt::Checked : Qt::Unchecked);
}

// Sorts the boxes that differ from the stored state into permissions to take away and to grant. A
// partial box means leave each object as it is and is skipped. A permission held by 2 of 3 ticked
// objects counts as partial, so ticking its box puts the id in add and clearing it puts the id in
// del.
void PersonalConfigBaseE::getChanges(QStandardItem* item, QList<int>& del, QList<int>& add)
{
    const int id = item->data(AdminRole::Record).toInt();
    const int shown = item->checkState();
    if (shown != Qt::PartiallyChecked && shown != stateByCntobj(id))
        (shown == Qt::Unchecked ? del : add).append(id);
    for (int r = 0; r < item->rowCount(); ++r)
        getChanges(item->child(r, 0), del, add);
}

void PersonalConfigBaseE::saveProperties()
{
    storeProperties();
}

bool PersonalConfigBaseE::saveChanges()
{
    return storeProperties();
}

bool PersonalConfigBaseE::storeProperties()
{
    // Stored against the objects the boxes were counted on, once that user's setup is in.
    if (currentUserId < 0 || setupRequests.pending())
        return true;
    // With no object ticked there are no counts to compare with, so the shared helper settles the
    // case, told whether there are edits.
    if (checkedObjs.isEmpty())
        return PersonSetupRequests::saveWithoutObjects(this, properiesChanged());
    QList<int> del, add;
    for (int r = 0; r < modelProperties->rowCount(); ++r)
        getChanges(modelProperties->item(r, 0), del, add);
    // Boxes that were changed and then changed back leave both lists empty, and nothing is sent.
    if (del.isEmpty() && add.isEmpty())
        return true;
    if (!sendCommand(servName, QByteArrayLiteral("Fix_personal_setup_changes"),
                     PersonSetupRequests::changes(setupKind, currentUserId, checkedObjs, del, add))) {
        // The boxes stay as edited, and so does the question on leaving them.
        ClientPrompter::active()->warning(this, QObject::tr("Personal config"),
                                          tr("Not sent: there is no link to the server. The changes are kept."));
        return false;
    }
    // The edits count as saved once sent, and the setup is asked for again so that the boxes come
    // to show what the server holds. requestNotDelivered() takes this back if the save did not
    // arrive.
    setProperiesChanged(false);
    requestPersonSetup(currentUserId);
    return true;
}

bool PersonalConfigBaseE::takesWhileClosed(const QByteArray& command) const
{
    return command == "Fix_personal_setup_changes";
}

void PersonalConfigBaseE::linkEnded()
{
    SetupBase::linkEnded();
    // No answer will come over the ended link; a request still pending would keep saving and
    // copying blocked.
    setupRequests.reset(-1);
}

void PersonalConfigBaseE::requestNotDelivered(const QByteArray& command)
{
    if (!takesWhileClosed(command))
        return;
    // The boxes still show what was sent; the setup asked for after it will not come either.
    setupRequests.reset(-1);
    // Undoes what storeProperties() did after sending: the pane it locked opens again if a user is
    // chosen, and the edits count as unsaved once more.
    setPropsEnabled(currentUserId >= 0);
    setProperiesChanged(true);
    showUnsaved();
    ClientPrompter::active()->warning(
        this, QObject::tr("Personal config"),
        notSavedText(tr("Not saved: the server %1 is not running. The changes are kept.").arg(QString::fromUtf8(servName))));
}

// Copies the current user's stored rights to the users ticked in the list. The current user is
// left out of the targets: with 2, 5 and 7 ticked and 5 current, they are 2 and 7.
void PersonalConfigBaseE::onCopyToUsers()
{
    if (currentUserId < 0 || setupRequests.pending())
        return;
    QList<int> targets;
    for (int r = 0; r < modelUsers->rowCount(); ++r) {
        const QStandardItem* item = modelUsers->item(r, 0);
        const int id = item->data(AdminRole::Record).toInt();
        if (item->checkState() == Qt::Checked && id != currentUserId)
            targets.append(id);
    }
    if (targets.isEmpty())
        return;
    // What is copied is what is stored: edits go first, or are dropped.
    if (wasChange() == QMessageBox::Cancel)
        return;
    sendCommand(servName, QByteArrayLiteral("Copy_personal_setup"), PersonSetupRequests::copy(setupKind, currentUserId, targets));
    requestPersonSetup(currentUserId);
}
