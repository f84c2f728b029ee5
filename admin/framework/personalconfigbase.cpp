/*
 * Edits one user's permissions over a set of ticked objects. recount turns the permission ids held
 * per object into counts per permission, and a box shows whether none, some or all of the ticked
 * objects have it. Saving compares the boxes with those counts and sends only the differences, so
 * checkedObjs, checkedCount and the counts must stay as they were when the boxes were drawn. A
 * change of user or ticks therefore asks about unsaved edits first and recounts afterwards. The
 * boxes are locked while a user's setup is awaited.
 */
#include "admin/framework/personalconfigbase.h"

#include "admin/framework/adminroles.h"
#include "admin/framework/permissionnodes.h"
#include "admin/framework/userlistbase.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/clientprompter.h"
#include "common/servertexts.h"
#include "common/treeobjcheckable.h"
#include "common/treesortfilterproxymodel.h"

namespace {

// clone() copies an item's data and flags but not its children, so the rows below are rebuilt one
// by one. Only column 0 is followed.
QStandardItem* cloneBranch(const QStandardItem* item)
{
    QStandardItem* copy = item->clone();
    for (int r = 0; r < item->rowCount(); ++r) {
        if (const QStandardItem* child = item->child(r, 0))
            copy->appendRow(cloneBranch(child));
    }
    return copy;
}

// Rows can still be selected, but their text cannot be typed over and they cannot be dragged or
// dropped on.
Qt::ItemFlags fixedFlags(const QStandardItem& item)
{
    return item.flags() & ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
}

// The state is set explicitly because a view draws no box for an item without check state data.
// The id stored here is what the counting, saving and copying code reads back.
QStandardItem* boxItem(const QString& text, int id)
{
    auto* item = new QStandardItem(text);
    item->setFlags(fixedFlags(*item) | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(id, AdminRole::Record);
    return item;
}

// Builds the icon from XPM text: 16 by 16 pixels, 2 colours, 1 character per pixel. Pixels marked
// 8 are green for full access and yellow for partial, and dots are transparent. The colour line is
// kept in a local because the array holds only a pointer into it.
QPixmap accessMark(bool full)
{
    const QByteArray colour = full ? QByteArrayLiteral("8 c #008000") : QByteArrayLiteral("8 c #ffff00");
    const char* xpm[] = {"16 16 2 1", ". c None", colour.constData(),
                         "................", ".888  .88...88..", ".8 8  8..8.8..8.", "8. 8  8..8.8....",
                         "88888 8..8.8..8.", "8. .8 .88...88..", "................", "88888.8..8.8888.",
                         "..8...8..8.8..8.", "..8....8.8.8..8.", "..8.... 8..8..8.", "..8... 8...8..8.",
                         "................", "................", "................", "................"};
    return QPixmap(xpm);
}

} // namespace

PersonalConfigBase::PersonalConfigBase(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : SetupBase(plugin, kernel, parent)
{
    setVisibleUsers(true);
    connect(viewUsers, &QTreeView::clicked, this, &PersonalConfigBase::onClickedUser);
    actReload = tbUsers->addAction(tr("Reload"));
    connect(actReload, &QAction::triggered, this, &PersonalConfigBase::onReload);
    actSave = tbUsers->addAction(tr("Save"));
    connect(actSave, &QAction::triggered, this, &PersonalConfigBase::saveProperties);
    tbUsers->addSeparator();
    tbUsers->addWidget(new QLabel(tr("Find:")));
    auto* find = new QLineEdit;
    find->setObjectName(QStringLiteral("findStr"));
    find->setMaximumWidth(200);
    tbUsers->addWidget(find);
    connect(find, &QLineEdit::textChanged, this, &SetupBase::filterUsers);
    // Columns 1 and 2 are the login and the description, as fillUserModel lays them out.
    setUsersFilterColumns({1, 2});

    setVisibleObjects(true);
    objectTree = new TreeObjCheckable;
    objectTree->setObjectName(QStringLiteral("treeView"));
    SetLayoutObject(objectTree);
    // The base class's view gives way to the one inside the checkable tree. The connections below
    // must come after the swap, or they would be made on the deleted view.
    delete viewObjects;
    viewObjects = objectTree->getTreeView();
    auto* objectFilter = new QLineEdit;
    tbObjects->addWidget(objectFilter);
    connect(objectFilter, &QLineEdit::textEdited, objectTree, &TreeObjCheckable::setFilterStr);
    connect(viewObjects, &QTreeView::clicked, this, &PersonalConfigBase::onClickedObj);
    connect(objectTree, &TreeObjCheckable::checkedSelectAll, this, &PersonalConfigBase::onSelectAllObjs);
    // Ticks changed by the keyboard or by the tree's own cascades recount as well.
    connect(viewObjects->model(), &QAbstractItemModel::dataChanged, this,
            [this]() { QTimer::singleShot(0, this, &PersonalConfigBase::onObjectTicksChanged); });

    cbSelectAllProps = showPermissionPane(tr("Select/deselect all"));
    // itemChanged also fires when code sets a box, and onCheckedProp takes each such signal for an
    // edit. Code that only displays a state has to block the signals of modelProperties.
    connect(modelProperties, &QStandardItemModel::itemChanged, this, &PersonalConfigBase::onCheckedProp);
    connect(cbSelectAllProps, &QCheckBox::stateChanged, this, &PersonalConfigBase::onSelectAllProps);
}

PersonalConfigBase::~PersonalConfigBase()
{
    clearObjectMaps();
}

// The maps hold owning pointers, so the lists are deleted before the entries go; clearing a map
// alone would leak them.
void PersonalConfigBase::clearObjectMaps()
{
    for (QMap<int, QList<int>*>* map : {&objPerms, &objEmail, &objPhone}) {
        qDeleteAll(*map);
        map->clear();
    }
}

// Locks the boxes and Save together. The user list and the object tree stay usable, so another
// user can be picked while a setup is awaited.
void PersonalConfigBase::setPropsEnabled(bool enabled)
{
    viewProperties->setEnabled(enabled);
    cbSelectAllProps->setEnabled(enabled);
    if (actSave)
        actSave->setEnabled(enabled);
}

void PersonalConfigBase::reload()
{
    // With no valid index storeProperties has nothing to save, so a save before the next click on
    // a user sends nothing.
    currentUserId = -1;
    currentIndex = QModelIndex();
    checkedObjs.clear();
    {
        // Unblocked, the untick would run onSelectAllProps and clear the boxes as if the
        // administrator had edited them.
        const QSignalBlocker quiet(cbSelectAllProps);
        cbSelectAllProps->setChecked(false);
    }
    modelUsers->clear();
    sendCommand(servName, QByteArrayLiteral("Get_user_list"), QByteArray());
    // Clearing the field emits textChanged when it held text, which runs filterUsers again with an
    // empty filter.
    if (auto* find = tbUsers->findChild<QLineEdit*>(QStringLiteral("findStr")))
        find->clear();
}

void PersonalConfigBase::onReload()
{
    if (wasChange() == QMessageBox::Cancel)
        return;
    reload();
}

bool PersonalConfigBase::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in)
{
    in.device()->seek(0);
    // The command is compared first, so takeAnswer is not asked about commands this class does not
    // handle. The result tells the caller whether the answer was used up here.
    if (command != "Get_user_list" || !takeAnswer(server, command))
        return false;
    fillUserModel(in);
    return true;
}

void PersonalConfigBase::fillUserModel(QDataStream& in)
{
    // The rows go in with the proxy detached: one reset for the view, not signals per row.
    proxyUsers->setSourceModel(nullptr);
    modelUsers->clear();
    for (const UserListBase::UserFields& u : UserListBase::readUsers(in, true)) {
        const int id = u.id;
        const QString& login = u.login;
        const QString& description = u.description;
        // A tick in this column makes the user a target of the "Repeat setup" copy in
        // storeProperties.
        QStandardItem* idItem = boxItem(QString::number(id), id);
        // The key is a number, since as text 10 would sort ahead of 9. The login and description
        // keys are lower case, so that capitals do not affect the order.
        idItem->setData(int(id), AdminRole::Sort);
        auto* loginItem = new QStandardItem(login);
        loginItem->setData(login.toLower(), AdminRole::Sort);
        loginItem->setFlags(fixedFlags(*loginItem));
        auto* descItem = new QStandardItem(description);
        descItem->setData(description.toLower(), AdminRole::Sort);
        descItem->setFlags(fixedFlags(*descItem));
        modelUsers->appendRow({idItem, loginItem, descItem});
    }
    // clear() removed the headers together with the rows, so they are set on each fill.
    modelUsers->setHorizontalHeaderLabels({tr("ID"), tr("Login"), tr("Description")});
    proxyUsers->setSourceModel(modelUsers);
    checkedObjs.clear();
}

void PersonalConfigBase::fillPropModel(QStandardItem* parent, QDataStream& in)
{
    PermissionNodes::read(in, parent, [this](QStandardItem* above, qint32 id, const QByteArray& name) {
        // Groups have id 0 and get no counter, as their boxes only summarise the rows below. Each
        // permission starts at 0 and keeps its entry from then on, because recount zeroes the
        // values without removing them.
        if (id != 0)
            permCount.insert(id, 0);
        QStandardItem* item = boxItem(ServerTexts::show(QString::fromUtf8(name)), id);
        if (above)
            above->appendRow({item, boxItem(tr("Send to email"), id), boxItem(tr("Send to phone"), id)});
        else
            modelProperties->appendRow({item, new QStandardItem(QString()), new QStandardItem(QString())});
        return item;
    });
}

// With 3 objects ticked, a count of 0 gives unchecked, 2 gives partial and 3 gives checked. Zero
// is tested first: with nothing ticked, 0 would equal checkedCount and show every box as checked.
int PersonalConfigBase::countState(const QMap<int, int>& counts, int id) const
{
    const int c = counts.value(id);
    if (c == 0)
        return Qt::Unchecked;
    return c == checkedCount ? Qt::Checked : Qt::PartiallyChecked;
}

int PersonalConfigBase::stateByCntobj(int id)
{
    if (!permCount.contains(id))
        permCount.insert(id, 0);
    return countState(permCount, id);
}

// Works from the leaves up: a leaf takes its state from the counts, a group folds its children's
// states. Checked and checked stay checked, checked and unchecked become partial, and once partial
// the group stays partial. Call it with the signals of modelProperties blocked, as recount does,
// or each box set here would be handled as an edit.
int PersonalConfigBase::setGroupCheckstate(QStandardItem* item)
{
    int state = Qt::Unchecked;
    if (item->hasChildren()) {
        for (int r = 0; r < item->rowCount(); ++r) {
            const int s = setGroupCheckstate(item->child(r, 0));
            state = r == 0 ? s : (s == state ? state : int(Qt::PartiallyChecked));
        }
    } else {
        const int id = item->data(AdminRole::Record).toInt();
        state = stateByCntobj(id);
        // Email and phone boxes sit beside the permission in its parent's rows, so a top-level row
        // has none to set.
        if (id > 0 && item->parent()) {
            QStandardItem* parent = item->parent();
            if (QStandardItem* e = parent->child(item->row(), 1))
                e->setCheckState(Qt::CheckState(countState(emailCount, id)));
            if (QStandardItem* p = parent->child(item->row(), 2))
                p->setCheckState(Qt::CheckState(countState(phoneCount, id)));
        }
    }
    item->setCheckState(Qt::CheckState(state));
    // With the model's signals blocked the view hears of no change, so it is told to repaint.
    viewProperties->viewport()->update();
    setProperiesChanged(false);
    return state;
}

// Passes a group's tick down to its children; each child that changes emits itemChanged and comes
// back here, which carries the tick to deeper levels. Only column 0 cascades, so ticking a
// permission leaves its email and phone boxes alone.
void PersonalConfigBase::onCheckedProp(QStandardItem* item)
{
    const Qt::CheckState s = item->checkState();
    if (item->column() == 0 && item->hasChildren()) {
        for (int r = 0; r < item->rowCount(); ++r) {
            if (QStandardItem* child = item->child(r, 0))
                child->setCheckState(s);
        }
    }
    if (item->parent())
        setParentBox(item);
    setProperiesChanged(true);
}

// The parent's box summarises its children's permission boxes, set quietly: no edit, no cascade.
void PersonalConfigBase::setParentBox(QStandardItem* item)
{
    QStandardItem* parent = item->parent();
    int state = Qt::Unchecked;
    for (int r = 0; r < parent->rowCount(); ++r) {
        const int s = parent->child(r, 0) ? int(parent->child(r, 0)->checkState()) : 0;
        state = r == 0 ? s : (s == state ? state : int(Qt::PartiallyChecked));
    }
    const QSignalBlocker quiet(modelProperties);
    parent->setCheckState(Qt::CheckState(state));
    viewProperties->viewport()->update();
}

// Sets the top-level permission boxes with signals on, so groups pass the state down through
// onCheckedProp and the change counts as an edit. Email and phone boxes are not touched.
void PersonalConfigBase::onSelectAllProps(int state)
{
    for (int r = 0; r < modelProperties->rowCount(); ++r) {
        if (QStandardItem* item = modelProperties->item(r, 0))
            item->setCheckState(Qt::CheckState(state));
    }
}

void PersonalConfigBase::onClickedUser(QModelIndex index)
{
    // The view shows sorted and filtered rows, so the clicked row has to be mapped before it is
    // used on modelUsers.
    const QModelIndex source = proxyUsers->mapToSource(index);
    const int id = modelUsers->index(source.row(), 0).data(AdminRole::Record).toInt();
    // The user's id, not the row: a sort or a refill moves rows.
    if (!source.isValid() || (currentIndex.isValid() && id == currentUserId))
        return;
    if (wasChange() == QMessageBox::Cancel) {
        // The click has already moved the highlight; it goes back to the user whose boxes are
        // still shown.
        viewUsers->setCurrentIndex(proxyUsers->mapFromSource(currentIndex));
        return;
    }
    currentIndex = modelUsers->index(source.row(), 0);
    // The same id gets this far only when the stored index had become invalid; then the index is
    // renewed and nothing is asked for again.
    if (id != currentUserId) {
        currentUserId = id;
        checkedObjs.clear();
        objectTree->setCheckedSelectAll(0);
        recount();
        requestPersonSetup(currentUserId);
    }
}

// The boxes are locked even when ask returns false and no request goes out now.
void PersonalConfigBase::requestPersonSetup(int userId)
{
    setPropsEnabled(false);
    if (setupRequests.ask(userId))
        reloadPersonSetup(userId);
}

// Only a current answer unlocks the boxes and returns true, which is the caller's leave to read
// the setup. A stale one is dropped, and the setup is asked for again if a user is selected.
bool PersonalConfigBase::takeSetupAnswer()
{
    const PersonSetupRequests::Answer answer = setupRequests.take(currentUserId);
    if (answer == PersonSetupRequests::Answer::Stale && currentUserId > 0)
        requestPersonSetup(currentUserId);
    if (answer != PersonSetupRequests::Answer::Current)
        return false;
    setPropsEnabled(true);
    // Once the subclass has read the setup and rebuilt the tree, the boxes show it.
    QTimer::singleShot(0, this, &PersonalConfigBase::recount);
    return true;
}

void PersonalConfigBase::onClickedObj(QModelIndex index)
{
    QList<int> ticked;
    objectTree->getCheckedObjs(&ticked, QModelIndex());
    // A click that only moves the selection leaves the ticked set as it was and ends here.
    if (index.isValid() && ticked == checkedObjs)
        return;
    onObjectTicksChanged();
}

void PersonalConfigBase::onSelectAllObjs(int)
{
    onObjectTicksChanged();
}

// A new set of ticked objects: edited boxes are saved (against the set they were counted on) or
// dropped first, or, on Cancel, the ticks go back to that set.
void PersonalConfigBase::onObjectTicksChanged()
{
    // The flag stops signals that arrive while the ticks are being restored or counted. Those
    // deferred by the timer arrive after it is cleared and end at the comparison below, since the
    // ticks then equal checkedObjs. That comparison depends on order, and both lists come from
    // getCheckedObjs.
    if (recounting)
        return;
    QList<int> ticked;
    objectTree->getCheckedObjs(&ticked, QModelIndex());
    if (ticked == checkedObjs)
        return;
    if (wasChange() == QMessageBox::Cancel) {
        recounting = true;
        restoreTicks();
        recounting = false;
        return;
    }
    recount();
}

// From the tree the editor shows (an editor may fill it from a model of its own, not the shared
// objects tree): a snapshot of its rows is put back with only the counted objects ticked.
void PersonalConfigBase::restoreTicks()
{
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(objectTree->getTreeView()->model());
    auto* shown = proxy ? qobject_cast<QStandardItemModel*>(proxy->sourceModel()) : nullptr;
    if (!shown)
        return;
    // The snapshot is destroyed when this function returns, so the tree may use it only during the
    // call below.
    QStandardItemModel snapshot;
    for (int r = 0; r < shown->rowCount(); ++r) {
        if (QStandardItem* item = shown->item(r, 0))
            snapshot.appendRow(cloneBranch(item));
    }
    // The call takes a pointer it could write through, so it gets a copy and checkedObjs keeps the
    // counted set.
    QList<int> counted = checkedObjs;
    objectTree->setModelAndCheckedO(&snapshot, &counted);
}

// Rebuilds the counts and boxes from the ticked objects. If objects 10 and 11 are ticked, 10
// holding permissions 1 and 2 and 11 holding only 1, then permission 1 counts 2 and shows checked,
// while permission 2 counts 1 and shows partial. The object maps are only read.
void PersonalConfigBase::recount()
{
    recounting = true;
    {
        const QSignalBlocker quiet(cbSelectAllProps);
        cbSelectAllProps->setChecked(false);
    }
    objectTree->getCheckedObjs(&checkedObjs, QModelIndex());
    checkedCount = checkedObjs.size();
    for (QMap<int, int>* counts : {&permCount, &emailCount, &phoneCount}) {
        for (auto it = counts->begin(); it != counts->end(); ++it)
            it.value() = 0;
    }
    const QList<QPair<QMap<int, QList<int>*>*, QMap<int, int>*>> maps = {
        {&objPerms, &permCount}, {&objEmail, &emailCount}, {&objPhone, &phoneCount}};
    for (const auto& m : maps) {
        for (int object : qAsConst(checkedObjs)) {
            const QList<int>* ids = m.first->value(object);
            // An object without an entry adds to no count but is still part of checkedCount, so it
            // keeps the boxes from showing checked.
            if (!ids)
                continue;
            // Each id may stand only once in an object's list, as a repeat would count that object
            // twice.
            for (int p : *ids)
                ++(*m.second)[p];
        }
    }
    {
        const QSignalBlocker quiet(modelProperties);
        for (int r = 0; r < modelProperties->rowCount(); ++r) {
            if (QStandardItem* item = modelProperties->item(r, 0))
                setGroupCheckstate(item);
        }
    }
    // The boxes now match the counts, so there is nothing to save.
    setProperiesChanged(false);
    recounting = false;
}

void PersonalConfigBase::getChanges(QStandardItem* item, QList<int>& delPerm, QList<int>& addPerm,
                                    QList<int>& delEmail, QList<int>& addEmail, QList<int>& delPhone,
                                    QList<int>& addPhone)
{
    qDebug() << "getChanges" << item->text();
    // A group's box is only a summary; the changes are taken from the leaves below it.
    if (item->hasChildren()) {
        for (int r = 0; r < item->rowCount(); ++r) {
            if (QStandardItem* child = item->child(r, 0))
                getChanges(child, delPerm, addPerm, delEmail, addEmail, delPhone, addPhone);
        }
        return;
    }
    const int id = item->data(AdminRole::Record).toInt();
    // A partial box left alone equals its count state and sends nothing. Ticked, it goes to the
    // add list for the whole set of objects; unticked, it goes to the delete list. The email and
    // phone boxes follow the same rule with their own counts.
    if (item->checkState() != stateByCntobj(id))
        (item->checkState() == Qt::Unchecked ? delPerm : addPerm).append(id);
    QStandardItem* parent = item->parent();
    if (!parent)
        return;
    if (QStandardItem* e = parent->child(item->row(), 1)) {
        if (e->checkState() != countState(emailCount, id))
            (e->checkState() == Qt::Unchecked ? delEmail : addEmail).append(id);
    }
    if (QStandardItem* p = parent->child(item->row(), 2)) {
        if (p->checkState() != countState(phoneCount, id))
            (p->checkState() == Qt::Unchecked ? delPhone : addPhone).append(id);
    }
}

// Two empty lists count as success without a request. Otherwise the request names checkedObjs, the
// set the differences were worked out on, so it must go out before the next recount.
bool PersonalConfigBase::sendChanges(int kind, int userId, const QList<int>& del, const QList<int>& add)
{
    if (del.isEmpty() && add.isEmpty())
        return true;
    return sendCommand(servName, QByteArrayLiteral("Fix_personal_setup_changes"),
                       PersonSetupRequests::changes(kind, userId, checkedObjs, del, add));
}

// Flattens the boxes depth-first: three states for a row, then its children. A top row with one
// child gives six entries, 0 to 2 for the row and 3 to 5 for the child. A missing cell is recorded
// as -1 so later positions do not shift. restoreBoxes walks in the same order, so the two must be
// changed together.
void PersonalConfigBase::collectBoxes(QStandardItem* parent, QList<int>& states) const
{
    const int rows = parent ? parent->rowCount() : modelProperties->rowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QStandardItem* cell = parent ? parent->child(r, c) : modelProperties->item(r, c);
            states.append(cell ? int(cell->checkState()) : -1);
        }
        if (QStandardItem* item = parent ? parent->child(r, 0) : modelProperties->item(r, 0))
            collectBoxes(item, states);
    }
}

void PersonalConfigBase::restoreBoxes(QStandardItem* parent, int* at)
{
    const int rows = parent ? parent->rowCount() : modelProperties->rowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 3; ++c) {
            QStandardItem* cell = parent ? parent->child(r, c) : modelProperties->item(r, c);
            // The position is shared by the whole recursion and advances for missing cells too.
            const int state = savedBoxes.value((*at)++, -1);
            if (cell && state >= 0)
                cell->setCheckState(Qt::CheckState(state));
        }
        if (QStandardItem* item = parent ? parent->child(r, 0) : modelProperties->item(r, 0))
            restoreBoxes(item, at);
    }
}

QString PersonalConfigBase::noLinkText()
{
    return tr("Not sent: there is no link to the server. The changes are kept.");
}

// These are the two commands that store something; requestNotDelivered uses the same test to
// choose which failures to report.
bool PersonalConfigBase::takesWhileClosed(const QByteArray& command) const
{
    return command == "Fix_personal_setup_changes" || command == "Copy_personal_setup";
}

void PersonalConfigBase::linkEnded()
{
    SetupBase::linkEnded();
    // A setup still awaited would keep storeProperties returning early, so the wait is given up
    // with the link.
    setupRequests.reset(0);
}

void PersonalConfigBase::requestNotDelivered(const QByteArray& command)
{
    // Told once a save, however many of its requests come back.
    if (!takesWhileClosed(command) || unstoredTold)
        return;
    unstoredTold = true;
    // The setup asked for after the save will not come either: the boxes get the edits back,
    // editable (the recount after the save showed them as stored).
    setupRequests.reset(0);
    setPropsEnabled(true);
    QList<int> boxes;
    collectBoxes(nullptr, boxes);
    // A different size means the permission rows were rebuilt since the save, and the saved
    // positions would no longer fit them.
    if (boxes.size() == savedBoxes.size()) {
        // With signals on, restoring a group's box would cascade and overwrite its children.
        const QSignalBlocker quiet(modelProperties);
        int at = 0;
        restoreBoxes(nullptr, &at);
        viewProperties->viewport()->update();
    }
    // The blocked signals marked no edit, so it is done here; the question on leaving then comes
    // up again.
    setProperiesChanged(true);
    showUnsaved();
    ClientPrompter::active()->warning(
        this, windowTitle(),
        notSavedText(tr("Not saved: the server %1 is not running. The changes are kept.").arg(QString::fromUtf8(servName))));
}

void PersonalConfigBase::saveProperties()
{
    storeProperties();
}

bool PersonalConfigBase::saveChanges()
{
    return storeProperties();
}

// True at the end means the requests were sent, not that they were stored: a failed delivery is
// reported later through requestNotDelivered.
bool PersonalConfigBase::storeProperties()
{
    // Stored against the objects the boxes were counted on, and only once that user's setup is in.
    if (!currentIndex.isValid() || currentUserId < 1 || setupRequests.pending())
        return true;
    if (checkedObjs.isEmpty())
        return PersonSetupRequests::saveWithoutObjects(this, properiesChanged());
    QList<int> delPerm, addPerm, delEmail, addEmail, delPhone, addPhone;
    for (int r = 0; r < modelProperties->rowCount(); ++r) {
        if (QStandardItem* item = modelProperties->item(r, 0))
            getChanges(item, delPerm, addPerm, delEmail, addEmail, delPhone, addPhone);
    }
    // A new save may be reported as not stored once more.
    unstoredTold = false;
    // Kind 3 carries the email changes and kind 4 the phone changes. Sending stops at the first
    // request that fails.
    if (!sendChanges(setupKind, currentUserId, delPerm, addPerm) || !sendChanges(3, currentUserId, delEmail, addEmail)
        || !sendChanges(4, currentUserId, delPhone, addPhone)) {
        // The boxes stay as edited, and so does the question on leaving them.
        ClientPrompter::active()->warning(this, windowTitle(), noLinkText());
        return false;
    }

    QList<int> targets;
    for (int r = 0; r < modelUsers->rowCount(); ++r) {
        QStandardItem* item = modelUsers->item(r, 0);
        const int id = item ? item->data(AdminRole::Record).toInt() : 0;
        // The edited user is left out even when ticked, as the copy would go from that user to
        // itself.
        if (item && item->checkState() == Qt::Checked && id != currentUserId)
            targets.append(id);
    }
    if (!targets.isEmpty()
        && ClientPrompter::active()->questionButtons(nullptr, tr("Repeat setup"),
                                                     tr("There are some checked users. Do repeat setup to these users?"),
                                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
               == QMessageBox::Yes) {
        // The copy is sent after the changes, so that it follows them to the server.
        if (!sendCommand(servName, QByteArrayLiteral("Copy_personal_setup"),
                         PersonSetupRequests::copy(setupKind, currentUserId, targets))) {
            ClientPrompter::active()->warning(this, windowTitle(), noLinkText());
            return false;
        }
    }
    // What was stored comes back with the user's setup; "No" to the copy skips only the copy.
    savedBoxes.clear();
    // Must run before recount, which redraws the boxes from the old counts; requestNotDelivered
    // puts this record back if the save does not arrive.
    collectBoxes(nullptr, savedBoxes);
    requestPersonSetup(currentUserId);
    recount();
    return true;
}

// Marks the rows that hold used objects and returns 0 for none, 1 when each child row is marked
// and 2 for some. Three leaves giving 1, 1 and 0 make marked 2 of 3, so the group returns 2 with a
// yellow icon; 1, 1 and 1 return 1 with a green one.
int PersonalConfigBase::markUsedObjs(QStandardItem* item, QList<int>* usedIds)
{
    int marked = 0;
    int full = 0;
    for (int r = 0; r < item->rowCount(); ++r) {
        QStandardItem* child = item->child(r, 0);
        if (!child)
            continue;
        const int m = markUsedObjs(child, usedIds);
        marked += m != 0;
        full += m == 1;
    }
    int result;
    bool green;
    if (item->rowCount() == 0) {
        const int id = item->data(AdminRole::Id).toInt();
        // Group rows carry negative ids, so an empty group is not taken for an object. Without a
        // list nothing counts as used, and the old icons are removed.
        result = id >= 0 && usedIds && usedIds->contains(id) ? 1 : 0;
        green = true;
    } else {
        result = marked == 0 ? 0 : (marked == item->rowCount() ? 1 : 2);
        green = full == item->rowCount();
    }
    if (result != 0) {
        item->setData(accessMark(green), Qt::DecorationRole);
    } else {
        item->setData(QVariant(), Qt::DecorationRole);
        // Only the view's own rows can be collapsed; the shared tree is shown through copies.
        if (item->model() == viewObjects->model())
            viewObjects->collapse(item->index());
    }
    return result;
}
