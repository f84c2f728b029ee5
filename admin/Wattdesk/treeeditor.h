#pragma once

// The metering objects tree and card editor: the left pane shows Wattserver's objects tree (every
// object nested under its owner), the right pane the card of the object last activated. Card
// edits are saved into the tree item; the tree's "Save" sends the deletions (every object of a
// deleted branch, children first) and the changed cards. "Add" and "Multiply" go to the server at
// once; the server answers them with the rights-filtered tree, in which a new object may not show,
// so then only the branch that grew is asked for ("Get_objects_branch": the owner's children) and
// brought up to date: children the server no longer has go, new ones are appended, the rest keep
// their own branches. After a No to the unsaved-edits question the full tree is asked for instead
// (it brings back what was dropped). "Make config file to RDCC" writes the current object's group
// as a meter file.
//
// The item last activated is remembered by object id, so it is found again after a rebuild; a card
// whose object is gone is not saved. Unsaved card and tree edits are asked about before a reload,
// "Add", "Multiply", another item and closing. A tree save that cannot leave (no link) or that the
// supervisor reports not delivered is said so, and its edits stay marked. The editor takes a tree or card answer only while
// its own request of that command is out. Another administrator's stored card ("SavedMeterCard")
// reads the tree again when it holds no edits, or says that a save of edits of that card would
// be refused.

#include <QByteArray>
#include <QDockWidget>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

#include "common/records.h"

class AdminKernelInterface;
class AdminPluginInterface;
class QAction;
class QDataStream;
class QLabel;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class QToolBar;
class QTreeView;

class TreeEditor : public QDockWidget
{
    Q_OBJECT
public:
    TreeEditor(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);
    ~TreeEditor() override;

    void makeTitle(QString& title);
    void setServer(const QByteArray& name);
    QByteArray server() const { return servName; }
    // Empties the tree and asks for the full tree.
    void reload();
    // One answer offered by the plug-in; true when this editor took it.
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in);
    // No at once without unsaved edits; else asks Yes / No / Cancel (Yes saves; Cancel when the
    // save cannot leave).
    int wasChange();
    // The supervisor could not hand a request of this window to server (not running): a tree save
    // is put back, its deletions and cards marked unsaved again, and said not stored.
    void notDelivered(const QByteArray& server, const QByteArray& command);
    // The link went: nothing awaited is answered; a save out keeps its edits, said so.
    void linkEnded();
    bool hasChanges() const { return cardChanged || treeChanged; }

    // The meter file records of the current object's group: its children (type 0), then itself
    // (type 1); empty when there is no current object or it has no children.
    QList<ZRDCCCard> groupRecords() const;
    static ZRDCCCard recordOf(const QStandardItem* item, qint8 type);

    // Seams for tests and pictures.
    QStandardItemModel* treeModel() const { return modelTree; }
    QStandardItemModel* cardModel() const { return modelCard; }
    QTreeView* treeView() const { return viewTree; }
    QTableView* cardView() const { return viewCard; }
    QString caption() const;
    quint32 cardObjectId() const { return cardObject; }
    quint32 rememberedObject() const { return remembered; }
    QList<quint32> deletedObjects() const { return deletedIds; }
    int outstanding(const QByteArray& command) const { return pending.value(command); }
    QStandardItem* itemOf(quint32 id) const;

public slots:
    void onReload_tree();
    void onSave_tree();
    void onAdd_tree();
    void onMultiply_tree();
    void onDelete_tree();
    void onMakeTableToRDCC_tree();
    void onReload_card();
    void onSave_card();
    void onAdd_card();
    void onDelete_card();
    void onClicked_tree(QModelIndex index);
    void onClicked_card(QModelIndex index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // False when the request did not leave (no link).
    bool sendCommand(const QByteArray& command, const QByteArray& data);
    // Sends the deletions and the changed cards; false, with a message, when they did not leave.
    bool saveTree();
    bool takeAnswer(const QByteArray& server, const QByteArray& command);
    QAction* addAction(const QString& text, const QString& bar);
    void GetCard(quint32 id);
    // The title of the editor's message boxes: the window's name in the panel's menu.
    static QString boxTitle() { return QObject::tr("Objects tree setup"); }
    void rebuild(QDataStream& in);
    // The answer to "Get_objects_branch": the owner's children as the server holds them.
    void refreshBranch(QDataStream& in);
    // version: what the rows were read at, sent with them when the card is saved.
    void fillCard(quint32 id, const EnergoObject& object, const QByteArray& version);
    void refreshCardPane();
    // No card on show and no object remembered: what the window showed of another server.
    void dropCard();
    void GetExpandedTree(QStandardItem* item, QMap<quint32, bool>& expanded) const;
    void SetExpandedTree(QStandardItem* item, const QMap<quint32, bool>& expanded);
    // The cards marked changed under item (all of the tree when null), and the version each was
    // loaded at when versions is given.
    void LoadModifiedCards(QStandardItem* item, QList<EnergoObject>& list, QMap<qint32, QByteArray>* versions = nullptr) const;
    // An "Update_objects" answer: a refusal is told, the tree asked after the save shows the rest.
    void takeUpdateAnswer(QDataStream& in);
    // A saved notice of a meter's card: read again, or told once per version when edited here.
    void savedElsewhere(const QByteArray& server, QDataStream& in);
    void tellChangedElsewhere(quint32 id, const QByteArray& version);
    void clearModifiedMarks(QStandardItem* item);
    // wholeTree: the answer asks for the full tree, else for the owner's branch.
    void sendAddition(quint32 owner, const QList<EnergoObject>& objects, bool wholeTree);
    void setCardChanged(bool changed);

    QStandardItemModel* modelTree = nullptr;
    QStandardItemModel* modelCard = nullptr;
    QTreeView* viewTree = nullptr;
    QLabel* cardCaption = nullptr;
    QTableView* viewCard = nullptr;
    QToolBar* tbTree = nullptr;
    QToolBar* tbCard = nullptr;
    AdminPluginInterface* adminPlugin = nullptr;
    AdminKernelInterface* adminKernel = nullptr;
    QByteArray servName;
    quint32 cardObject = 0;
    QByteArray cardVersion; // of the rows on show
    quint32 remembered = 0;
    QPersistentModelIndex rememberedCardRow;
    // The deletions and cards of a save not stored are unsaved again; the editor says text.
    void keepUnstored(const QString& text);
    QList<quint32> deletedIds;
    // The last tree save until the server answers again: its deletions and the ids of its cards.
    QList<quint32> unsentDeletions;
    QList<quint32> unsentCards;
    QHash<QByteArray, int> pending;
    QList<qint64> additionOwners; // per "Add_new_objects" not yet answered: its owner, or -1 for the full tree
    QSet<quint32> noticeReads; // cards asked for after another's save, not for the pane
    QHash<quint32, QByteArray> ownSaves; // the versions this editor's saves stored, until their notice comes
    QHash<quint32, QByteArray> warnedVersions; // the stored version each edited card was told of
    bool cardChanged = false;
    bool treeChanged = false;
    bool fillingCard = false;
};
