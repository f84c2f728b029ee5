#pragma once

// The base of the operative plug-ins that edit Routewatch's data (Routeplan, Layerstate,
// Interceptplan): the plug-in page (tool panel, main tree, properties panel), the map binding,
// requests to "Routewatch1" and the routing of their answers, the undo stack, the record of
// unsaved changes and the one save command that carries them. A plug-in supplies what a reload
// asks, how an answer is read, how its records are written into the save body and how a property
// is shown and changed. See plugins/operative/README.md.

#include <QHash>
#include <QIcon>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QTranslator>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "common/interfaces.h"
#include "plugins/operative/bindtomapmodel.h"
#include "plugins/operative/operativeroles.h"
#include "plugins/operative/requestledger.h"
#include "plugins/operative/supporttreelayers.h"

class DialogSelectGraphObj;
struct RouteData;
class PanMain;
class QLabel;
class PanProperties;
class QDataStream;
class QStandardItem;
class QTabWidget;
class QTreeView;
class QUndoGroup;
class QUndoStack;
class QVBoxLayout;

class OperativeBase : public QObject, public PluginInterface, public BindToMapModel, public SupportTreeLayers
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface)
public:
    OperativeBase();
    ~OperativeBase() override;

    // PluginInterface
    QWidget* PluginsTab(QTabWidget* first, QTabWidget* second) override;
    using PluginInterface::PluginsTab;
    void SetKernelInterface(KernelInterface* kernel) override;
    void SetMapModel(MapQt::DinamicMapModel* model, int mapIndex) override;
    void ChangeActiveMapModel(int mapIndex) override;
    void AnswerFromServer(QByteArray& command, QByteArray& data) override;
    void closeEvent(QCloseEvent* event) override;
    // With unsaved changes the operator is asked first: saved, dropped, or the quit cancelled.
    bool mayQuit() override;
    // Answers awaited on the link never come. A lost link keeps the operator's unsaved edits, so
    // that he saves them when he is back; another user's login drops them with their undo and the
    // tree read under the last user's rights, as they were the last user's.
    void SessionEnded(SessionEnd why) override;

    // Sends a request to Routewatch with this plug-in as requester; its answer is then awaited.
    void queryToServer(const QByteArray& command, const QByteArray& data);

    // Unsaved changes.
    void appendModifications(int kind, int id, QStandardItem* item);
    void resetModifications(QStandardItem* item);
    // Whether the caller may go on discarding the unsaved changes (asks the operator when there
    // are any: save, drop or cancel).
    bool checkWasChange();
    // The same question under title.
    bool askAboutChanges(const QString& title);
    // What the operator's answer (a QMessageBox button) makes of the unsaved changes: saved,
    // undone, or kept (false: the caller does not go on).
    bool settleChanges(int answer);
    // The reload after a new link; with unsaved changes it asks first, without holding the live view.
    void reloadAfterLink();
    static QString unsavedQuestion();
    // True when a tree that arrives now would replace edits the operator made after asking for
    // it (not yet saved, or their save not yet answered); such a tree is set aside.
    bool treeWouldDropEdits() const;
    // The save body: each top-level row's records (sendChanges), -1, the deleted ids; false when
    // there is nothing to save.
    bool buildSaveBody(QByteArray* body);
    // Sends the save; false when it could not go out (no link) and the edits stay unsaved.
    bool sendSave();
    // Reads a "Fix_routes" answer: what it confirms is saved, what it refuses stays unsaved and
    // the operator is told why.
    void settleRuleSave(QDataStream& in);
    // The warning after a save the server did not confirm whole, with the reasons it named.
    static QString refusalText(int unsaved, const QList<int>& reasons);

    void blockMainItemChanged(bool block);
    QStandardItem* getItemByRouteId(int routeId, QStandardItem* from);
    // Writes a property value through changePropValue without it counting as an operator's edit.
    void applyPropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value);

    // The identity of the record an item carries (graphic object, route, section: its address;
    // a layer: its id), and the item carrying it now, wherever its row went. Undo commands find
    // their target by it, never by row.
    struct ItemKey
    {
        int role = 0;
        qint64 value = 0;
        bool operator==(const ItemKey& o) const { return role == o.role && value == o.value; }
    };
    virtual ItemKey itemKey(QStandardItem* item) const;
    QStandardItem* itemByKey(const ItemKey& key) const;

    QUndoStack* undo() const { return undoStack; }
    QTreeView* treeView() const { return mainView; }
    PanMain* mainPanel() const { return panMain; }
    PanProperties* propertiesPanel() const { return panProperties; }
    QWidget* page() const { return currentPage; }
    QWidget* pageFor(int tabIndex) const { return pages.value(tabIndex); }
    QWidget* container() const { return pageContainer; }
    const QSet<int>& deletedRecordIds() const { return deletedIds; }
    const RequestLedger& requests() const { return ledger; }
    QStandardItem* prototypeItem() const { return itemPrototype; }

public slots:
    virtual void reset() {}
    virtual void reload() = 0;
    void destroyExtData(QStandardItem* item) override;
    virtual void select(const QModelIndex& index);
    virtual void fixModifications(int kind, QStandardItem* item) = 0;
    virtual void changePropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value) = 0;
    virtual bool testPropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value);
    virtual void handlerAnswer(QString& command, QDataStream& data) = 0;
    virtual bool sendChanges(QStandardItem* topItem, QDataStream& out) = 0;
    // After the deleted ids: what the edited records were made on, for a server that refuses an
    // edit of a record changed since (older servers read no further). Nothing by default.
    // By default the rules kept with keepSentRule and the deleted ones, each as loaded (nothing when
    // there are none).
    virtual void sendLoaded(QDataStream& out);
    virtual void setupPropEdit(QStandardItem* item) = 0;
    virtual void onMainItemChanged(QStandardItem* item);

    void ConnectToServer(QByteArray& connection);
    void selectAllChecked(int state);
    void onGetClicked();
    void onCollapseClicked();
    void onEditorOnOff(bool on);
    void onMainItemClicked(const QModelIndex& index);
    void onSaveClicked();
    void onPropertyItemClicked(const QModelIndex& index);
    void onPropertyItemChanged(QStandardItem* cell);

protected:
    // Frees the tree's records and empties it; the undo stack goes first, its commands name
    // records of the old tree.
    void clearTree();
    // Starts a fresh record of unsaved changes: no undo, no deleted id, nothing as loaded or sent,
    // "Save" off. A tree read anew takes it, so that what a save sends (its rows, the deleted ids
    // and the rules they were made on) is all of one read.
    void forgetEdits();
    // Puts the objects of the checked items on the bound map again (after a rebind).
    void reviewCheckedItems(QStandardItem* from, bool show);
    // Takes the primitives of every graphic object of the tree off the maps.
    void takeTreeOffMaps(QStandardItem* from);
    // Reads a tree answer into the emptied tree, lays it out (`layout`: expansion, columns) and
    // shows the items checked before again.
    void readTreeAnswer(QDataStream& in, const std::function<void()>& layout);
    // Builds the main tree from a tree answer and says when none of its layers may be seen.
    void buildMainTree(QDataStream& in);
    static bool anyLayerRight(const QStandardItem* item);
    static QString noRightsText();
    // Renews the graphic objects' dialog from its answer: the checked items show its objects, so
    // they are shown again.
    void renewGraphObjects(DialogSelectGraphObj* dialog, QDataStream& data);
    // Fills the properties table without the fill counting as the operator's edit.
    void fillQuietly(const std::function<void()>& fill);
    // A rule or plan as the server gave it, and as a save sends it: the save names each edited one
    // as loaded, so that the server refuses an edit of one another user changed since.
    void keepLoadedRule(const RouteData* rule);
    void keepSentRule(const RouteData* rule);
    static QByteArray ruleBytes(const RouteData* rule);
    QHash<int, QByteArray> loadedRules;
    QHash<int, QByteArray> sentRules;

    KernelInterface* kernelInterface = nullptr;
    QUndoStack* undoStack;
    QUndoGroup* undoGroup;
    QTreeView* mainView;
    QPointer<QWidget> currentPage;
    QPointer<QWidget> pageContainer; // the panels and the tree; moved between pages whole
    QVBoxLayout* mainLayout;
    PanMain* panMain;
    // Shown while the tree holds no layer the user may see or edit.
    QLabel* noRightsNote;
    PanProperties* panProperties;
    QStandardItem* itemPrototype;
    QPersistentModelIndex lastClickedIndex;
    QSet<int> deletedIds;
    const char* saveCommand = "";
    QVariant savedPropValue;
    QMap<int, QPointer<QWidget>> pages;
    QTabWidget* pluginsTabs = nullptr;
    int firstMapIndex = -1;

private:
    QTranslator translator;
    QIcon branchClosed;
    QIcon branchOpen;
    RequestLedger ledger;
    bool mainItemConnected = false;
    bool applyingProp = false;
    bool changesSettled = false; // the operator already chose what becomes of the unsaved changes
    bool reloadDue = false;      // a reload after a new link waits for the event loop
    bool questionOpen = false;   // the question after a new link waits for the operator's answer
    int session = 0;             // counts users at this client: a question asked for the last one is void
    int itemChangeDepth = 0;
};

Q_DECLARE_TYPEINFO(OperativeBase::ItemKey, Q_PRIMITIVE_TYPE);
