#pragma once

// The editor window of the admin plug-ins: a dock widget of the panel's main window with a top
// tool bar over three panes side by side (users, objects, properties), each with its own tool bar
// and view; the server the editor works on and sendCommand, its one road to that server; the
// unsaved-changes flag with its Yes / No / Cancel question; the object tree model shared by all
// editors of a plug-in.
//
// Answers: the panel hands a plug-in the answers to what it asked, and the plug-in offers each to
// its visible editors (a closed one still gets those of its saves: takesWhileClosed). An editor takes an answer only from its own server and only while it has a
// request of that command outstanding (takeAnswer), so that another editor's or another server's
// answer never overwrites what it shows.

#include <QByteArray>
#include <QDockWidget>
#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QTreeView>

class AdminKernelInterface;
class AdminPluginInterface;
class QAction;
class QCheckBox;
class QLabel;
class QCloseEvent;
class QDataStream;
class QLineEdit;
class QStandardItemModel;
class QToolBar;
class QVBoxLayout;
class TreeSortFilterProxyModel;

// The users view: announces each in-place edit that really opened.
class QTreeViewStartEd : public QTreeView
{
    Q_OBJECT
public:
    explicit QTreeViewStartEd(QWidget* parent = nullptr) : QTreeView(parent) {}
    using QTreeView::edit; // the public edit(index) slot stays visible beside the override

signals:
    void startEdit(QModelIndex index);

protected:
    bool edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger, QEvent* event) override;
};

class SetupBase : public QDockWidget
{
    Q_OBJECT
public:
    SetupBase(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);
    ~SetupBase() override;

    // Sets the window title from the server instance name.
    virtual void makeTitle(QByteArray& server) = 0;
    // Stores the server the editor works on and reloads. The requests out to the same server stay
    // awaited: the answer to a save sent on Yes before the reload still tells how it went.
    virtual void setServName(QByteArray& name);
    // One answer offered by the plug-in; true when this editor took it.
    virtual bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) = 0;
    // Sends the pending changes.
    virtual void saveProperties() = 0;
    // The save of the unsaved-changes question: false when the editor refused to send (a row it
    // cannot store), so that the question counts as Cancel and the edits stay. Editors that never
    // refuse keep this default.
    virtual bool saveChanges();
    // Discards the editor's state and asks for its data again.
    virtual void reload() = 0;
    // The supervisor could not hand one of this editor's requests to server: true when the editor
    // was waiting for it (the wait is then over).
    bool takeNotDelivered(const QByteArray& server, const QByteArray& command);
    // Whether the editor takes answers of command while closed: those telling whether a save sent
    // on leaving (Yes to the question) was stored. None by default.
    virtual bool takesWhileClosed(const QByteArray& command) const
    {
        Q_UNUSED(command)
        return false;
    }
    // The link to the supervisor went: no answer to what the editor awaits will come, and a later
    // one is never taken for it. Each save out goes the way of one not delivered (its edits kept,
    // unsaved, and said so as a save that got no answer).
    virtual void linkEnded();
    // The line above the tool bars saying the server is not running; hidden while it answers.
    QLabel* serverDownLine() const { return serverDown; }
    // The supervisor's "Start_Plugin" of server: it runs again, so the line goes.
    void serverStarted(const QByteArray& server);

    // Through the panel, with the editor's plug-in as requester; nothing without a panel. False
    // when the request did not leave (no panel, no link): no answer will come.
    bool sendCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data);

    QAction* addUserAction(const QString& text);
    QAction* addObjectAction(const QString& text);
    QAction* addObjectAction(const QString& text, const char* slot);
    QAction* addPropertyAction(const QString& text);
    QAction* addPropertyAction(const QString& text, const char* slot);
    // At the end of bar, or of the properties tool bar when bar is null.
    QAction* addPropertyWidget(QWidget* widget, QToolBar* bar = nullptr);

    void setProperiesChanged(bool changed);
    bool properiesChanged() const { return propertiesChanged; }
    // No at once without changes; else asks, saving on Yes (QMessageBox::StandardButton); a
    // refused save answers Cancel.
    int wasChange();

    void SetLayoutObject(QWidget* widget);
    void SetLayoutProperty(QWidget* widget);
    void setVisibleUsers(bool visible);
    void setVisibleObjects(bool visible);
    void setVisibleProps(bool visible);
    // The properties pane as a permission tree (expandable, no drag) with a select-all box under it.
    QCheckBox* showPermissionPane(const QString& selectAllText);
    void setUsersFilterColumn(int column);
    void setUsersFilterColumns(QList<int> columns);

    QByteArray serverName() const { return servName; }
    // Commands sent and not yet answered (tests and the shell's routing look at them).
    int outstanding(const QByteArray& command) const { return pending.value(command); }

    // The object tree shared by the plug-in's editors; it and the tree reader's records belong to
    // the plug-in object (setTreeOwner), so they outlive every editor and every copy of a row.
    static QStandardItemModel* modelTreeObjects;
    static void setTreeOwner(QObject* owner);
    // Empties the shared object tree (another administrator reads his own).
    static void clearTree();

public slots:
    void filterUsers(QString pattern);

protected:
    void closeEvent(QCloseEvent* event) override;

    // True when the answer comes from this editor's server for a command it is waiting for; the
    // wait is then over. Every workingAnswer starts with it.
    bool takeAnswer(const QByteArray& server, const QByteArray& command);
    // Ends the wait for one request of command to server; false when none was outstanding.
    bool takePending(const QByteArray& server, const QByteArray& command);
    // The question's No: the edits are dropped (the flag is cleared after); nothing by default.
    virtual void dropChanges() {}
    // A request that will get no answer (its server is not running); nothing by default.
    virtual void requestNotDelivered(const QByteArray& command) { Q_UNUSED(command) }
    // A save was not stored: a closed editor comes back, its edits on show, before it says so.
    void showUnsaved();
    // What a save not done says: notRunning, or within linkEnded that the link was lost.
    QString notSavedText(const QString& notRunning) const;
    // Forgets every outstanding request (a new server, a reload that starts afresh).
    void forgetRequests() { pending.clear(); }
    // Forgets the requests of one command (no answer will come to them).
    void forgetRequest(const QByteArray& command) { pending.remove(command); }

    QVBoxLayout* layoutObjects = nullptr;
    QVBoxLayout* layoutProperties = nullptr;
    QToolBar* tbObjects = nullptr;
    QStandardItemModel* modelUsers = nullptr;
    TreeSortFilterProxyModel* proxyUsers = nullptr;
    QTreeViewStartEd* viewUsers = nullptr;
    QStandardItemModel* modelObjects = nullptr;
    QTreeView* viewObjects = nullptr;
    QStandardItemModel* modelProperties = nullptr;
    TreeSortFilterProxyModel* proxyProperties = nullptr;
    QLineEdit* editFilterProperties = nullptr;
    QTreeView* viewProperties = nullptr;
    QAction* actReload = nullptr;
    QAction* actAdd = nullptr;
    QAction* actDelete = nullptr;
    QAction* actSave = nullptr;
    QAction* actAddProperty = nullptr;
    QAction* actDelProperty = nullptr;
    QAction* actDuplicateProperty = nullptr;
    QAction* actUp = nullptr;
    QAction* actDown = nullptr;
    QAction* actCopy = nullptr;
    QAction* actPaste = nullptr;
    AdminPluginInterface* adminPlugin = nullptr;
    AdminKernelInterface* adminKernel = nullptr;
    QByteArray servName;
    QModelIndex currentIndex;
    QToolBar* tbUsers = nullptr;
    QWidget* wUsers = nullptr;
    QWidget* wObjects = nullptr;
    QWidget* wProperties = nullptr;
    QWidget* curObjectWidget = nullptr;
    QWidget* curPropertyWidget = nullptr;
    QToolBar* tbTop = nullptr;
    QLabel* serverDown = nullptr;
    QToolBar* tbProperties = nullptr;

private:
    static void ensureTreeModel(QObject* fallbackOwner);

    bool propertiesChanged = false;
    bool linkLost = false; // within linkEnded
    QHash<QByteArray, int> pending;
    static QPointer<QObject> treeOwner;
    static QPointer<QStandardItemModel> treeModel;
};
