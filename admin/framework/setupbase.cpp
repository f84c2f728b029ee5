/*
 * Builds an editor window of three panes and keeps count of the requests it has out to one server.
 * sendCommand adds one to the count of its command; takeAnswer, takeNotDelivered and linkEnded
 * take it off again, so a reply that is not awaited here is turned away. Failed requests end in
 * the requestNotDelivered hook, where a subclass deals with its edits. wasChange asks about
 * unsaved edits, and closeEvent obeys its result. The object tree model is static and made by the
 * first editor that finds none.
 */
#include "admin/framework/setupbase.h"

#include "admin/interfaces/savenotsent.h"

#include "admin/framework/adminroles.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QToolBar>
#include <QVBoxLayout>

#include "admin/interfaces/adminkernelinterface.h"
#include "admin/interfaces/adminplugininterface.h"
#include "admin/interfaces/serverdownline.h"
#include "common/clientprompter.h"
#include "common/treesortfilterproxymodel.h"

namespace {

const char* const kToolBarStyle =
    " QToolBar {  background-color: qlineargradient(spread:reflect, x1:0.995494, y1:1, x2:1, y2:0.159, "
    "stop:0 rgba(61, 61, 61, 255), stop:1 rgba(225, 225, 225, 255)); } ";


void setUpView(QTreeView* view, QAbstractItemView::SelectionMode mode)
{
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(mode);
    view->setIconSize(QSize(32, 32));
    view->setRootIsDecorated(false);
    view->setAlternatingRowColors(true);
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

QVBoxLayout* paneLayout()
{
    auto* l = new QVBoxLayout;
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    return l;
}

} // namespace

// A plain copy of treeModel for use outside. Only the QPointer notices when the model is deleted,
// so ensureTreeModel tests that one and then rewrites this.
QStandardItemModel* SetupBase::modelTreeObjects = nullptr;
QPointer<QObject> SetupBase::treeOwner;
QPointer<QStandardItemModel> SetupBase::treeModel;

bool QTreeViewStartEd::edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger, QEvent* event)
{
    const bool opened = QAbstractItemView::edit(index, trigger, event);
    // The index belongs to the model the view shows. For viewUsers that is proxyUsers, so a
    // listener must map it before using it on modelUsers.
    if (opened)
        emit startEdit(index);
    return opened;
}

SetupBase::SetupBase(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : QDockWidget(parent), adminPlugin(plugin), adminKernel(kernel)
{
    tbTop = new QToolBar(this);
    tbUsers = new QToolBar(this);
    tbObjects = new QToolBar(this);
    tbProperties = new QToolBar(this);
    for (QToolBar* bar : {tbTop, tbUsers, tbObjects, tbProperties})
        bar->setStyleSheet(QLatin1String(kToolBarStyle));

    modelUsers = new QStandardItemModel(0, 7, this);
    proxyUsers = new TreeSortFilterProxyModel(this);
    proxyUsers->setSourceModel(modelUsers);
    proxyUsers->setSortRole(AdminRole::Sort);
    viewUsers = new QTreeViewStartEd;
    viewUsers->setModel(proxyUsers);
    viewUsers->setSortingEnabled(true);

    modelObjects = new QStandardItemModel(0, 1, this);
    modelObjects->setSortRole(AdminRole::Sort);
    viewObjects = new QTreeView;
    viewObjects->setModel(modelObjects);

    modelProperties = new QStandardItemModel(0, 5, this);
    proxyProperties = new TreeSortFilterProxyModel(this);
    proxyProperties->setSourceModel(modelProperties);
    viewProperties = new QTreeView;
    // This view gets the source model, so its indexes need no mapping, unlike those of viewUsers.
    viewProperties->setModel(modelProperties);

    // The plug-in object outlives its editors; without one (a bare editor) the editor keeps it.
    QObject* pluginObject = plugin ? dynamic_cast<QObject*>(plugin) : nullptr;
    // The argument counts only when there is no model yet and setTreeOwner has named no owner.
    ensureTreeModel(pluginObject ? pluginObject : static_cast<QObject*>(this));

    setUpView(viewUsers, QAbstractItemView::SingleSelection);
    setUpView(viewObjects, QAbstractItemView::SingleSelection);
    setUpView(viewProperties, QAbstractItemView::ExtendedSelection);

    QVBoxLayout* users = paneLayout();
    users->addWidget(tbUsers);
    users->addWidget(viewUsers);
    wUsers = new QWidget;
    wUsers->setLayout(users);

    layoutObjects = paneLayout();
    layoutObjects->addWidget(tbObjects);
    wObjects = new QWidget;
    wObjects->setLayout(layoutObjects);
    // The tool bar is already in the layout, so the view lands below it.
    SetLayoutObject(viewObjects);

    layoutProperties = paneLayout();
    layoutProperties->addWidget(tbProperties);
    wProperties = new QWidget;
    wProperties->setLayout(layoutProperties);
    SetLayoutProperty(viewProperties);

    // The panes were made without a parent; the splitter and the layouts adopt them, and they are
    // deleted with the window.
    auto* splitter = new QSplitter;
    splitter->addWidget(wUsers);
    splitter->addWidget(wObjects);
    splitter->addWidget(wProperties);
    auto* content = new QWidget(this);
    QVBoxLayout* main = paneLayout();
    serverDown = newServerDownLine(content);
    main->addWidget(serverDown);
    main->addWidget(tbTop);
    main->addWidget(splitter);
    content->setLayout(main);
    setWidget(content);
    setVisibleUsers(false);
}

SetupBase::~SetupBase() = default;

// Works before or after the model exists: the owner is kept for ensureTreeModel, and a model
// already made moves to it. A null owner is only remembered; the model keeps its present parent.
void SetupBase::setTreeOwner(QObject* owner)
{
    treeOwner = owner;
    if (treeModel && owner)
        treeModel->setParent(owner);
}

// Only the rows go. The model object stays, so views on it and modelTreeObjects remain valid.
void SetupBase::clearTree()
{
    if (treeModel)
        treeModel->removeRows(0, treeModel->rowCount());
}

void SetupBase::ensureTreeModel(QObject* fallbackOwner)
{
    if (!treeModel) {
        // The plug-in owns the model when it said so; a bare editor (a test) keeps it itself.
        treeModel = new QStandardItemModel(0, 1, treeOwner ? treeOwner.data() : fallbackOwner);
    }
    modelTreeObjects = treeModel;
}

void SetupBase::setServName(QByteArray& name)
{
    // Must be compared before servName changes. Counts carry no server name, so a request left
    // over from the old server would let an unasked answer of the new one pass takePending.
    if (name != servName)
        pending.clear();
    servName = name;
    reload();
}

void SetupBase::linkEnded()
{
    // The counts are copied and cleared first, so a requestNotDelivered that sends again neither
    // disturbs this loop nor loses its new request. The hook runs once per request: counts of 2
    // for one command and 1 for another give three calls, with the commands in no fixed order.
    const QHash<QByteArray, int> out = pending;
    pending.clear();
    linkLost = true;
    for (auto it = out.cbegin(); it != out.cend(); ++it) {
        for (int i = 0; i < it.value(); ++i)
            requestNotDelivered(it.key());
    }
    linkLost = false;
}

QString SetupBase::notSavedText(const QString& notRunning) const
{
    return linkLost ? saveUnansweredText(servName) : notRunning;
}

void SetupBase::showUnsaved()
{
    if (isVisible())
        return;
    show();
    raise();
}

bool SetupBase::sendCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data)
{
    if (!adminKernel || !adminKernel->SetCommand(receiver, command, data, adminPlugin))
        return false;
    // Counted only once the request has left, since nothing would ever take off a failed one.
    // Requests to other receivers are not counted, so takeAnswer refuses their replies.
    if (receiver == servName)
        ++pending[command];
    return true;
}

bool SetupBase::takePending(const QByteArray& server, const QByteArray& command)
{
    auto it = pending.find(command);
    if (server != servName || it == pending.end())
        return false;
    // Requests of one command are not told apart, only counted. After two sends the first reply
    // leaves 1, the second reaches 0 and removes the entry, and a third is refused.
    if (--it.value() <= 0)
        pending.erase(it);
    return true;
}

bool SetupBase::takeAnswer(const QByteArray& server, const QByteArray& command)
{
    if (!takePending(server, command))
        return false;
    // The server answers: it runs again.
    serverDown->hide();
    return true;
}

void SetupBase::serverStarted(const QByteArray& server)
{
    if (server == servName)
        serverDown->hide();
}

bool SetupBase::takeNotDelivered(const QByteArray& server, const QByteArray& command)
{
    if (!takePending(server, command))
        return false;
    // The lists stay as they were last read: the administrator must know they may be stale.
    showServerDown(serverDown, servName);
    // The wait is already over here, so the hook may send the command again and have it counted
    // afresh. linkLost is false on this path, so notSavedText returns the text it was given.
    requestNotDelivered(command);
    return true;
}

QAction* SetupBase::addUserAction(const QString& text)
{
    return tbUsers->addAction(text);
}

QAction* SetupBase::addObjectAction(const QString& text)
{
    return tbObjects->addAction(text);
}

QAction* SetupBase::addObjectAction(const QString& text, const char* slot)
{
    QAction* a = tbObjects->addAction(text);
    // slot must be a SLOT() string. It is looked up at run time in the object's real class, so a
    // subclass can name its own slots, but a misspelt name only shows as a warning when this runs.
    connect(a, SIGNAL(triggered()), this, slot);
    return a;
}

QAction* SetupBase::addPropertyAction(const QString& text)
{
    return tbProperties->addAction(text);
}

QAction* SetupBase::addPropertyAction(const QString& text, const char* slot)
{
    QAction* a = tbProperties->addAction(text);
    connect(a, SIGNAL(triggered()), this, slot);
    return a;
}

QAction* SetupBase::addPropertyWidget(QWidget* widget, QToolBar* bar)
{
    // The tool bar takes over the widget. Use the returned action to show or hide it, as hiding
    // the widget itself does not work in a tool bar.
    return (bar ? bar : tbProperties)->addWidget(widget);
}

void SetupBase::setProperiesChanged(bool changed)
{
    propertiesChanged = changed;
}

bool SetupBase::saveChanges()
{
    // True says only that saveProperties has run. Whether the server stored the edits is learnt
    // later, from its answer or from requestNotDelivered.
    saveProperties();
    return true;
}

int SetupBase::wasChange()
{
    if (!propertiesChanged)
        return QMessageBox::No;
    const int answer = ClientPrompter::active()->questionYesNoCancel(
        nullptr, windowTitle(), QCoreApplication::translate("QObject", "There are unstored changes. Do you want to save it?"));
    if (answer == QMessageBox::Yes)
        return saveChanges() ? QMessageBox::Yes : QMessageBox::Cancel;
    if (answer == QMessageBox::No) {
        // dropChanges runs while the flag is still set; clearing it afterwards also covers a flag
        // raised again by the dropping itself.
        dropChanges();
        setProperiesChanged(false);
        return QMessageBox::No;
    }
    return QMessageBox::Cancel;
}

// The former widget only leaves the layout: it stays a child of the pane with its old geometry, so
// the caller must hide or delete it.
void SetupBase::SetLayoutObject(QWidget* widget)
{
    if (curObjectWidget)
        layoutObjects->removeWidget(curObjectWidget);
    curObjectWidget = widget;
    layoutObjects->addWidget(widget, 0);
}

void SetupBase::SetLayoutProperty(QWidget* widget)
{
    if (curPropertyWidget)
        layoutProperties->removeWidget(curPropertyWidget);
    curPropertyWidget = widget;
    // Added at the end, so a view set after showPermissionPane would come below the select-all
    // box.
    layoutProperties->addWidget(widget, 0);
}

void SetupBase::setVisibleUsers(bool visible)
{
    wUsers->setVisible(visible);
}

void SetupBase::setVisibleObjects(bool visible)
{
    wObjects->setVisible(visible);
}

void SetupBase::setVisibleProps(bool visible)
{
    wProperties->setVisible(visible);
}

QCheckBox* SetupBase::showPermissionPane(const QString& selectAllText)
{
    setVisibleProps(true);
    viewProperties->setItemsExpandable(true);
    viewProperties->setRootIsDecorated(true);
    viewProperties->setDragEnabled(false);
    viewProperties->setDragDropMode(QAbstractItemView::NoDragDrop);
    // Each call adds another box, so call this once per editor.
    auto* selectAll = new QCheckBox(selectAllText);
    layoutProperties->addWidget(selectAll);
    return selectAll;
}

void SetupBase::filterUsers(QString pattern)
{
    // The text is read as a regular expression: "a.c" also finds "abc". An empty pattern lets
    // every row through.
    proxyUsers->setFilterRegExp(QRegExp(pattern, Qt::CaseInsensitive));
}

void SetupBase::setUsersFilterColumn(int column)
{
    proxyUsers->setFilterKeyColumn(column);
}

void SetupBase::setUsersFilterColumns(QList<int> columns)
{
    proxyUsers->setFilterKeyColumns(columns);
}

void SetupBase::closeEvent(QCloseEvent* event)
{
    // After Yes the window closes as soon as the save is sent, before its result is known; a
    // refused save counts as Cancel and keeps it open.
    if (wasChange() == QMessageBox::Cancel)
        event->ignore();
    else
        event->accept();
}
