#include "admin/Wattdesk/treeeditor.h"
#include "admin/interfaces/savenotsent.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDataStream>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSet>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "admin/Wattdesk/multiplytreeitemdialog.h"
#include "admin/framework/adminroles.h"
#include "admin/framework/readtreeobjectmodel.h"
#include "admin/interfaces/adminkernelinterface.h"
#include "common/clientprompter.h"
#include "common/objectcard.h"
#include "common/savednotices.h"
#include "common/servertexts.h"

namespace {

const char* const kToolBarStyle =
    " QToolBar {  background-color: qlineargradient(spread:reflect, x1:0.995494, y1:1, x2:1, y2:0.159, "
    "stop:0 rgba(61, 61, 61, 255), stop:1 rgba(225, 225, 225, 255)); } ";

QString trEditor(const char* text)
{
    return QCoreApplication::translate("TreeEditor", text);
}

QByteArray stream11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    fill(out);
    return bytes;
}

// The ids of a branch, every child before its owner.
void branchIds(const QStandardItem* item, QList<quint32>& ids)
{
    for (int r = 0; r < item->rowCount(); ++r)
        branchIds(item->child(r, 0), ids);
    ids.append(item->data(AdminRole::Id).toUInt());
}

} // namespace

TreeEditor::TreeEditor(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : QDockWidget(parent), adminPlugin(plugin), adminKernel(kernel)
{
    tbTree = new QToolBar(this);
    tbCard = new QToolBar(this);
    tbTree->setObjectName(QStringLiteral("treeToolBar"));
    tbCard->setObjectName(QStringLiteral("cardToolBar"));
    tbTree->setStyleSheet(QLatin1String(kToolBarStyle));
    tbCard->setStyleSheet(QLatin1String(kToolBarStyle));
    connect(addAction(QObject::tr("Reload"), QStringLiteral("tree")), &QAction::triggered, this, &TreeEditor::onReload_tree);
    connect(addAction(QObject::tr("Save"), QStringLiteral("tree")), &QAction::triggered, this, &TreeEditor::onSave_tree);
    connect(addAction(QObject::tr("Add"), QStringLiteral("tree")), &QAction::triggered, this, &TreeEditor::onAdd_tree);
    connect(addAction(QObject::tr("Multiply"), QStringLiteral("tree")), &QAction::triggered, this, &TreeEditor::onMultiply_tree);
    connect(addAction(QObject::tr("Delete"), QStringLiteral("tree")), &QAction::triggered, this, &TreeEditor::onDelete_tree);
    connect(addAction(QObject::tr("Make config file to RDCC"), QStringLiteral("tree")), &QAction::triggered, this,
            &TreeEditor::onMakeTableToRDCC_tree);
    connect(addAction(QObject::tr("Reload"), QStringLiteral("card")), &QAction::triggered, this, &TreeEditor::onReload_card);
    connect(addAction(QObject::tr("Save"), QStringLiteral("card")), &QAction::triggered, this, &TreeEditor::onSave_card);
    connect(addAction(QObject::tr("Add"), QStringLiteral("card")), &QAction::triggered, this, &TreeEditor::onAdd_card);
    connect(addAction(QObject::tr("Delete"), QStringLiteral("card")), &QAction::triggered, this, &TreeEditor::onDelete_card);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* treePane = new QWidget;
    auto* cardPane = new QWidget;
    splitter->addWidget(treePane);
    splitter->addWidget(cardPane);
    setWidget(splitter);
    auto* treeLayout = new QVBoxLayout(treePane);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    viewTree = new QTreeView;
    treeLayout->addWidget(tbTree);
    treeLayout->addWidget(viewTree);
    auto* cardLayout = new QVBoxLayout(cardPane);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardCaption = new QLabel(trEditor("Object not selected"));
    viewCard = new QTableView;
    cardLayout->addWidget(tbCard);
    cardLayout->addWidget(cardCaption);
    cardLayout->addWidget(viewCard);
    // The tree pane as wide as its tool bar: at 100 pixels "Make config file to RDCC" went into
    // the bar's overflow menu, where nobody found it.
    tbTree->ensurePolished();
    splitter->setSizes({tbTree->sizeHint().width(), qMax(300, tbCard->sizeHint().width())});
    connect(viewTree, &QTreeView::activated, this, &TreeEditor::onClicked_tree);
    connect(viewCard, &QTableView::activated, this, &TreeEditor::onClicked_card);

    modelTree = new QStandardItemModel(0, 1, this);
    modelTree->setHorizontalHeaderLabels({trEditor("Object")});
    viewTree->setModel(modelTree);

    modelCard = new QStandardItemModel(0, 5, this);
    modelCard->setHorizontalHeaderLabels(
        {trEditor("Name"), trEditor("Description"), trEditor("Value"), trEditor("Type"), trEditor("Visible")});
    viewCard->setModel(modelCard);
    // Rows move between rows only: no cell takes a drop, so a drop never overwrites or nests.
    viewCard->setDragDropMode(QAbstractItemView::InternalMove);
    viewCard->setDragDropOverwriteMode(false);
    viewCard->setDropIndicatorShown(true);
    viewCard->setSelectionBehavior(QAbstractItemView::SelectRows);
    viewCard->setSelectionMode(QAbstractItemView::SingleSelection);
    viewCard->setIconSize(QSize(32, 32));
    viewCard->setAlternatingRowColors(true);
    viewCard->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto cardEdited = [this] {
        if (!fillingCard)
            setCardChanged(true);
    };
    connect(modelCard, &QStandardItemModel::itemChanged, this, cardEdited);
    connect(modelCard, &QStandardItemModel::rowsInserted, this, cardEdited);
    connect(modelCard, &QStandardItemModel::rowsRemoved, this, cardEdited);
}

TreeEditor::~TreeEditor() = default;

QAction* TreeEditor::addAction(const QString& text, const QString& bar)
{
    auto* action = new QAction(text, this);
    (bar == QLatin1String("card") ? tbCard : tbTree)->addAction(action);
    return action;
}

void TreeEditor::makeTitle(QString& title)
{
    setWindowTitle(title);
}

void TreeEditor::setServer(const QByteArray& name)
{
    if (name != servName) {
        pending.clear();
        additionOwners.clear();
        noticeReads.clear();
        ownSaves.clear();
        warnedVersions.clear();
        unsentDeletions.clear();
        unsentCards.clear();
        // Ids repeat between servers: the card and the object remembered would be saved or
        // deleted on the new server's object of that id.
        dropCard();
    }
    servName = name;
}

QString TreeEditor::caption() const
{
    return cardCaption->text();
}

bool TreeEditor::sendCommand(const QByteArray& command, const QByteArray& data)
{
    if (!adminKernel || !adminKernel->SetCommand(servName, command, data, adminPlugin))
        return false;
    ++pending[command];
    return true;
}

bool TreeEditor::takeAnswer(const QByteArray& server, const QByteArray& command)
{
    auto it = pending.find(command);
    if (server != servName || it == pending.end())
        return false;
    if (--it.value() <= 0)
        pending.erase(it);
    return true;
}

void TreeEditor::reload()
{
    modelTree->removeRows(0, modelTree->rowCount());
    deletedIds.clear();
    treeChanged = false;
    sendCommand(QByteArrayLiteral("Get_full_objects_tree"), QByteArray());
}

void TreeEditor::GetCard(quint32 id)
{
    sendCommand(QByteArrayLiteral("Get_card"), stream11([id](QDataStream& out) { out << qint32(id); }));
}

bool TreeEditor::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in)
{
    if (command == SavedNotices::kMeterCard) {
        savedElsewhere(server, in);
        return false; // every editor of the server is told
    }
    if (command != "Get_full_objects_tree" && command != "Add_new_objects" && command != "Get_card"
        && command != "Get_objects_branch" && command != "Update_objects")
        return false;
    if (!takeAnswer(server, command))
        return false;
    if (command == "Add_new_objects") {
        // The answer holds only what the requester's own rights show: the branches that grew are
        // asked for. All additions out are covered at once (the server runs requests in order), so
        // one that got no answer (its owner gone) is not left behind.
        const QList<qint64> owners = additionOwners;
        additionOwners.clear();
        if (owners.contains(-1)) {
            sendCommand(QByteArrayLiteral("Get_full_objects_tree"), QByteArray());
        } else {
            QList<qint64> asked;
            for (qint64 owner : owners) {
                if (asked.contains(owner))
                    continue;
                asked.append(owner);
                sendCommand(QByteArrayLiteral("Get_objects_branch"), stream11([owner](QDataStream& out) { out << qint32(owner); }));
            }
        }
    } else if (command == "Get_objects_branch") {
        refreshBranch(in);
    } else if (command == "Get_card") {
        qint32 id = 0;
        EnergoObject object;
        in >> id >> object;
        if (in.status() != QDataStream::Ok) {
            qWarning("Wattdesk: a cut card answer was dropped");
            return true;
        }
        // Read again: the version the card's next save is made on, unless the tree holds edits.
        QStandardItem* item = itemOf(quint32(id));
        if (item && item->data(AdminRole::Mark).toString() == QLatin1String("0")) {
            item->setText(object.name);
            item->setData(object.data(), AdminRole::Card);
            item->setData(ObjectCard::rowsVersion(object.card), AdminRole::Version);
        }
        // Read for another's save: the pane changes only where it shows that card unedited.
        if (noticeReads.remove(quint32(id)) && (cardObject != quint32(id) || cardChanged))
            return true;
        fillCard(quint32(id), object, ObjectCard::rowsVersion(object.card));
    } else if (command == "Update_objects") {
        takeUpdateAnswer(in);
    } else {
        rebuild(in);
    }
    return true;
}

void TreeEditor::rebuild(QDataStream& in)
{
    QMap<quint32, quint32> owners;
    QList<EnergoObject> objects;
    if (!readTreeObjectModel::readAnswerE(in, owners, objects)) {
        qWarning("Wattdesk: a cut objects tree answer was dropped; the tree stays as it was");
        return;
    }
    QMap<quint32, bool> expanded;
    GetExpandedTree(nullptr, expanded);
    modelTree->removeRows(0, modelTree->rowCount());
    deletedIds.clear();
    treeChanged = false;
    // The server answers: a save sent before this tree reached it.
    unsentDeletions.clear();
    unsentCards.clear();
    readTreeObjectModel::addGroupIntoModelE(modelTree, nullptr, 0, owners, objects);
    if (!expanded.isEmpty())
        SetExpandedTree(nullptr, expanded);
    viewTree->selectionModel()->clearSelection();
    if (modelTree->rowCount() > 0) {
        const QModelIndex last = modelTree->index(modelTree->rowCount() - 1, 0);
        viewTree->selectionModel()->select(last, QItemSelectionModel::Select);
        viewTree->scrollTo(last, QAbstractItemView::EnsureVisible);
    }
    refreshCardPane();
}

void TreeEditor::refreshBranch(QDataStream& in)
{
    qint32 owner = 0;
    in >> owner;
    QMap<quint32, quint32> links;
    QList<EnergoObject> objects;
    if (!readTreeObjectModel::readAnswerE(in, links, objects)) {
        qWarning("Wattdesk: a cut branch answer was dropped; the tree stays as it was");
        return;
    }
    QStandardItem* parent = owner == 0 ? modelTree->invisibleRootItem() : itemOf(quint32(owner));
    if (!parent) {
        // The branch is no longer shown (the tree changed meanwhile): the whole tree tells where it went.
        sendCommand(QByteArrayLiteral("Get_full_objects_tree"), QByteArray());
        return;
    }
    QHash<quint32, const EnergoObject*> byId;
    for (const EnergoObject& o : qAsConst(objects))
        byId.insert(quint32(o.id), &o);
    // Children the server no longer has go; the others keep their branches and, unless edited
    // here, take the server's name and card.
    QSet<quint32> shown;
    for (int r = parent->rowCount() - 1; r >= 0; --r) {
        QStandardItem* child = parent->child(r, 0);
        const quint32 id = child->data(AdminRole::Id).toUInt();
        if (!links.contains(id)) {
            parent->removeRow(r);
            continue;
        }
        shown.insert(id);
        const EnergoObject* o = byId.value(id);
        if (o && child->data(AdminRole::Mark).toString() == QLatin1String("0")) {
            child->setText(o->name);
            child->setData(o->data(), AdminRole::Card);
            child->setData(ObjectCard::rowsVersion(o->card), AdminRole::Version);
        }
    }
    refreshCardPane();
    // New children (not deleted here and not yet saved) go last, in id order as a rebuild puts them.
    QMap<quint32, quint32> fresh;
    for (auto it = links.cbegin(); it != links.cend(); ++it) {
        if (!shown.contains(it.key()) && !deletedIds.contains(it.key()))
            fresh.insert(it.key(), quint32(owner));
    }
    if (fresh.isEmpty())
        return;
    readTreeObjectModel::addGroupIntoModelE(modelTree, owner == 0 ? nullptr : parent, owner, fresh, objects);
    const QModelIndex last = parent->child(parent->rowCount() - 1, 0)->index();
    viewTree->selectionModel()->clearSelection();
    viewTree->selectionModel()->select(last, QItemSelectionModel::Select);
    viewTree->scrollTo(last, QAbstractItemView::EnsureVisible);
}

void TreeEditor::GetExpandedTree(QStandardItem* item, QMap<quint32, bool>& expanded) const
{
    if (!item) {
        for (int r = 0; r < modelTree->rowCount(); ++r)
            GetExpandedTree(modelTree->item(r, 0), expanded);
        return;
    }
    expanded.insert(item->data(AdminRole::Id).toUInt(), viewTree->isExpanded(item->index()));
    for (int r = 0; r < item->rowCount(); ++r)
        GetExpandedTree(item->child(r, 0), expanded);
}

void TreeEditor::SetExpandedTree(QStandardItem* item, const QMap<quint32, bool>& expanded)
{
    if (!item) {
        for (int r = 0; r < modelTree->rowCount(); ++r)
            SetExpandedTree(modelTree->item(r, 0), expanded);
        return;
    }
    if (expanded.value(item->data(AdminRole::Id).toUInt(), true) && item->hasChildren())
        viewTree->expand(item->index());
    for (int r = 0; r < item->rowCount(); ++r)
        SetExpandedTree(item->child(r, 0), expanded);
}

QStandardItem* TreeEditor::itemOf(quint32 id) const
{
    if (id == 0)
        return nullptr;
    const QModelIndexList hits = modelTree->match(modelTree->index(0, 0), AdminRole::Id, QVariant(uint(id)), 1,
                                                  Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? nullptr : modelTree->itemFromIndex(hits.first());
}

int TreeEditor::wasChange()
{
    if (!hasChanges())
        return QMessageBox::No;
    const int answer = ClientPrompter::active()->questionYesNoCancel(
        nullptr, boxTitle(), QObject::tr("There are unstored changes. Do you want to save it?"));
    if (answer == QMessageBox::Yes) {
        if (cardChanged) {
            onSave_card();
            if (cardChanged)
                return QMessageBox::Cancel; // the card had nowhere to go: keep it on show
        }
        // Not sent (no link): the edits stay on show.
        return saveTree() ? QMessageBox::Yes : QMessageBox::Cancel;
    }
    if (answer == QMessageBox::No) {
        setCardChanged(false);
        treeChanged = false;
        return QMessageBox::No;
    }
    return QMessageBox::Cancel;
}

void TreeEditor::closeEvent(QCloseEvent* event)
{
    if (wasChange() == QMessageBox::Cancel)
        event->ignore();
    else
        event->accept();
}

void TreeEditor::setCardChanged(bool changed)
{
    cardChanged = changed;
}

void TreeEditor::onReload_tree()
{
    if (wasChange() != QMessageBox::Cancel)
        reload();
}

void TreeEditor::LoadModifiedCards(QStandardItem* item, QList<EnergoObject>& list, QMap<qint32, QByteArray>* versions) const
{
    if (!item) {
        for (int r = 0; r < modelTree->rowCount(); ++r)
            LoadModifiedCards(modelTree->item(r, 0), list, versions);
        return;
    }
    if (item->data(AdminRole::Mark).toString().toInt() != 0) {
        EnergoObject o;
        o.LoadFromByteArray(item->data(AdminRole::Card).toByteArray());
        list.append(o);
        const QByteArray loaded = item->data(AdminRole::Version).toByteArray();
        if (versions && !loaded.isEmpty())
            versions->insert(o.id, loaded);
    }
    for (int r = 0; r < item->rowCount(); ++r)
        LoadModifiedCards(item->child(r, 0), list, versions);
}

void TreeEditor::clearModifiedMarks(QStandardItem* item)
{
    if (!item) {
        for (int r = 0; r < modelTree->rowCount(); ++r)
            clearModifiedMarks(modelTree->item(r, 0));
        return;
    }
    item->setData(QStringLiteral("0"), AdminRole::Mark);
    for (int r = 0; r < item->rowCount(); ++r)
        clearModifiedMarks(item->child(r, 0));
}

void TreeEditor::onSave_tree()
{
    saveTree();
}

bool TreeEditor::saveTree()
{
    const QList<quint32> deleted = deletedIds;
    QList<EnergoObject> modified;
    // Each card goes with the version it was loaded at: a card changed meanwhile is refused.
    QMap<qint32, QByteArray> versions;
    LoadModifiedCards(nullptr, modified, &versions);
    bool sent = true;
    if (!deleted.isEmpty()) {
        sent = sendCommand(QByteArrayLiteral("Delete_objects"), stream11([&deleted](QDataStream& out) {
                               out << quint32(deleted.size());
                               for (quint32 id : deleted)
                                   out << id;
                           }));
    }
    if (sent && !modified.isEmpty()) {
        sent = sendCommand(QByteArrayLiteral("Update_objects"), stream11([&modified, &versions](QDataStream& out) {
                               out << quint32(modified.size());
                               for (const EnergoObject& o : modified)
                                   out << o;
                               out << versions;
                           }));
        if (!sent)
            pending.remove("Update_objects");
    }
    // The delete's answer is not read (it is the rights-filtered tree).
    pending.remove("Delete_objects");
    if (!sent) {
        // The deletions and the changed cards stay marked, and so does the question on leaving.
        ClientPrompter::active()->warning(nullptr, boxTitle(),
                                          trEditor("Not sent: there is no link to the server. The changes are kept."));
        return false;
    }
    if (deleted.isEmpty() && modified.isEmpty())
        return true;
    // Kept until the server answers the tree asked below: a save it never got is put back.
    unsentDeletions = deleted;
    unsentCards.clear();
    for (const EnergoObject& o : modified)
        unsentCards.append(quint32(o.id));
    deletedIds.clear();
    clearModifiedMarks(nullptr);
    treeChanged = false;
    sendCommand(QByteArrayLiteral("Get_full_objects_tree"), QByteArray());
    return true;
}

void TreeEditor::takeUpdateAnswer(QDataStream& in)
{
    // The cards stored, then why nothing was (servers that know versions) and the versions now
    // stored; the tree asked after the save shows what is stored either way.
    QList<EnergoObject> stored;
    readCheckedList(in, stored, 21);
    QString why;
    if (in.status() == QDataStream::Ok && !in.atEnd())
        in >> why;
    QMap<qint32, QByteArray> versions;
    if (in.status() == QDataStream::Ok && why.isEmpty() && !in.atEnd())
        in >> versions;
    // The notices of this save that follow are this editor's own.
    if (in.status() == QDataStream::Ok) {
        for (auto it = versions.cbegin(); it != versions.cend(); ++it)
            ownSaves.insert(quint32(it.key()), it.value());
    }
    if (in.status() != QDataStream::Ok || why.isEmpty())
        return;
    ClientPrompter::active()->warning(
        nullptr, boxTitle(),
        trEditor("The cards were not saved: %1. The tree shows what is stored; make the changes again.").arg(ServerTexts::show(why)));
}

// Another administrator stored a meter's card (or deleted the meter): a tree without edits is read
// again; a card with edits here is told that its save would be refused, and the edits stay;
// any other card is read again on its own, the edits elsewhere kept.
void TreeEditor::savedElsewhere(const QByteArray& server, QDataStream& in)
{
    qint32 id = 0;
    QByteArray version;
    in >> id >> version;
    if (in.status() != QDataStream::Ok || server != servName || servName.isEmpty())
        return;
    const quint32 object = quint32(id);
    QStandardItem* item = itemOf(object);
    // This editor's own save (its answer came first, and only the notice right after it is its
    // own: a later one with that version is another's storing the same card again), or a card it
    // read already: nothing new.
    const auto own = ownSaves.find(object);
    if (own != ownSaves.end()) {
        const bool mine = own.value() == version;
        ownSaves.erase(own);
        if (mine)
            return;
    }
    if (item && !version.isEmpty() && item->data(AdminRole::Version).toByteArray() == version)
        return;
    const bool editedHere = (cardObject == object && cardChanged)
        || (item && item->data(AdminRole::Mark).toString() != QLatin1String("0"));
    if (editedHere) {
        tellChangedElsewhere(object, version);
        return;
    }
    if (outstanding("Get_full_objects_tree") > 0)
        return; // the tree on its way shows it
    if (!hasChanges()) {
        sendCommand(QByteArrayLiteral("Get_full_objects_tree"), QByteArray());
        return;
    }
    if (item && !version.isEmpty() && !noticeReads.contains(object)) {
        noticeReads.insert(object);
        GetCard(object);
    }
}

void TreeEditor::tellChangedElsewhere(quint32 id, const QByteArray& version)
{
    if (warnedVersions.contains(id) && warnedVersions.value(id) == version)
        return;
    warnedVersions.insert(id, version);
    // Never a modal box inside the panel's delivery: the panel reads on meanwhile.
    QTimer::singleShot(0, this, [this, id]() {
        ClientPrompter::active()->warning(
            nullptr, boxTitle(),
            trEditor("Object %1 was changed by someone else while you edit it: your save would be refused. Your edits "
                     "stay; reload the tree to see what is stored.")
                .arg(id));
    });
}

void TreeEditor::notDelivered(const QByteArray& server, const QByteArray& command)
{
    // No answer comes to it: a read still counted as on its way would let every later notice
    // wait for a tree that never arrives.
    takeAnswer(server, command);
    if (server != servName || (command != "Delete_objects" && command != "Update_objects"))
        return;
    keepUnstored(trEditor("Not saved: the server %1 is not running. The changes are kept.").arg(QString::fromUtf8(server)));
}

void TreeEditor::linkEnded()
{
    pending.clear();
    additionOwners.clear();
    keepUnstored(saveUnansweredText(servName));
}

void TreeEditor::keepUnstored(const QString& text)
{
    if (unsentDeletions.isEmpty() && unsentCards.isEmpty())
        return; // the save's other request was reported already
    for (quint32 id : qAsConst(unsentDeletions)) {
        if (!deletedIds.contains(id))
            deletedIds.append(id);
    }
    for (quint32 id : qAsConst(unsentCards)) {
        if (QStandardItem* item = itemOf(id))
            item->setData(QStringLiteral("1"), AdminRole::Mark);
    }
    unsentDeletions.clear();
    unsentCards.clear();
    treeChanged = true;
    // Closed with Yes meanwhile: back, so that the edits not stored are seen.
    show();
    raise();
    ClientPrompter::active()->warning(nullptr, boxTitle(), text);
}

void TreeEditor::sendAddition(quint32 owner, const QList<EnergoObject>& objects, bool wholeTree)
{
    additionOwners.append(wholeTree ? qint64(-1) : qint64(owner));
    sendCommand(QByteArrayLiteral("Add_new_objects"), stream11([owner, &objects](QDataStream& out) {
                    out << qint32(owner) << quint32(objects.size());
                    for (const EnergoObject& o : objects)
                        out << o;
                }));
}

void TreeEditor::onAdd_tree()
{
    // Edits answered No are put back from the server with the full tree.
    const bool hadChanges = hasChanges();
    const int answer = wasChange();
    if (answer == QMessageBox::Cancel)
        return;
    const QModelIndex current = viewTree->currentIndex();
    const quint32 owner = current.isValid() ? current.data(AdminRole::Id).toUInt() : 0;
    sendAddition(owner, {}, hadChanges && answer == QMessageBox::No);
}

void TreeEditor::onMultiply_tree()
{
    const bool hadChanges = hasChanges();
    const int answer = wasChange();
    if (answer == QMessageBox::Cancel)
        return;
    MultiplyTreeItemDialog dialog;
    dialog.setWindowTitle(trEditor("Multiply"));
    if (ClientPrompter::active()->exec(&dialog) != QDialog::Accepted)
        return;
    const quint16 count = dialog.getMultiplier();
    if (count == 0) {
        ClientPrompter::active()->warning(nullptr, boxTitle(), trEditor("The number of copies must be a whole number from 1 to 65535."));
        return;
    }
    QStandardItem* item = modelTree->itemFromIndex(viewTree->currentIndex());
    if (!item)
        return;
    const quint32 owner = item->parent() ? item->parent()->data(AdminRole::Id).toUInt() : 0;
    EnergoObject source;
    source.LoadFromByteArray(item->data(AdminRole::Card).toByteArray());
    QList<EnergoObject> copies;
    copies.reserve(count);
    for (int i = 0; i < count; ++i)
        copies.append(source);
    sendAddition(owner, copies, hadChanges && answer == QMessageBox::No);
}

void TreeEditor::onDelete_tree()
{
    QStandardItem* item = itemOf(remembered);
    if (!item)
        return;
    // The server deletes one level below each id it is sent: every object of the branch goes.
    branchIds(item, deletedIds);
    if (QStandardItem* parent = item->parent())
        parent->removeRow(item->row());
    else
        modelTree->removeRow(item->row());
    treeChanged = true;
    const QModelIndex current = viewTree->currentIndex();
    remembered = current.isValid() ? current.data(AdminRole::Id).toUInt() : 0;
}

void TreeEditor::onClicked_tree(QModelIndex index)
{
    if (!index.isValid())
        return;
    const quint32 id = index.data(AdminRole::Id).toUInt();
    if (id == remembered) {
        viewTree->selectionModel()->clear();
        remembered = 0;
        return;
    }
    if (cardChanged) {
        const int answer = ClientPrompter::active()->questionYesNoCancel(
            nullptr, boxTitle(), QObject::tr("There are unstored changes. Do you want to save it?"));
        if (answer == QMessageBox::Yes)
            onSave_card();
        else if (answer == QMessageBox::No)
            setCardChanged(false);
        if (cardChanged) {
            if (QStandardItem* back = itemOf(remembered))
                viewTree->setCurrentIndex(back->index());
            return;
        }
    }
    remembered = id;
    EnergoObject object;
    object.LoadFromByteArray(index.data(AdminRole::Card).toByteArray());
    fillCard(id, object, index.data(AdminRole::Version).toByteArray());
}
