// OperativeBase: construction, the host's side (pages, map binding, answers) and the main tree.
// The record of unsaved changes and the save are in operativebase_save.cpp.
#include "plugins/operative/operativebase.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDataStream>
#include <QHeaderView>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QUndoGroup>
#include <QUndoStack>
#include <QVBoxLayout>

#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "common/operative/operativerecords.h"
#include "plugins/operative/dialogselectgraphobj.h"
#include "plugins/operative/graphics/graphobject.h"
#include "plugins/operative/panmain.h"
#include "plugins/operative/panproperties.h"

namespace {
const char* const kTreeStyle =
    "QTreeView { background-color: rgb(215, 215, 215); } QTreeView::item:selected{background-color: rgb(163, 186, "
    "234);} QTreeView::branch:closed:has-children:has-siblings , "
    "QTreeView::branch:has-children:!has-siblings:closed { image: url(:/Pic/resources/branch-closed.png);  }  "
    "QTreeView::branch:open:has-children:has-siblings , QTreeView::branch:open:has-children:!has-siblings { image: "
    "url(:/Pic/resources/branch-open.png); }";
} // namespace

// The tool and tree pictures live in this static library: their registration must be asked for.
static void initOperativeResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(operativegui);
        return true;
    }();
    Q_UNUSED(done)
}

OperativeBase::OperativeBase()
{
    initOperativeResources();
    // Made once: a new icon per reload would leave its pixmaps in the pixmap cache every time.
    branchClosed = QIcon(QStringLiteral(":/Pic/resources/branch-closed.png"));
    branchOpen = QIcon(QStringLiteral(":/Pic/resources/branch-open.png"));
    const QString appDir = clientApplicationDir();
    if (loadClientTranslation(&translator, appDir, appDir + QStringLiteral("/plugins"), QStringLiteral("Routeplan")))
        QCoreApplication::installTranslator(&translator);

    undoStack = new QUndoStack(this);
    undoGroup = new QUndoGroup(this);
    undoGroup->addStack(undoStack);
    undoGroup->setActiveStack(undoStack);

    GraphObject::init();

    itemPrototype = new QStandardItem;
    itemPrototype->setEditable(false);
    itemPrototype->setCheckable(false);

    pageContainer = new QWidget;
    mainLayout = new QVBoxLayout(pageContainer);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    panMain = new PanMain(this);
    panMain->selectAllBox()->setChecked(false);
    mainLayout->addWidget(panMain);
    noRightsNote = new QLabel(noRightsText());
    noRightsNote->setObjectName(QStringLiteral("noLayerRights"));
    noRightsNote->setWordWrap(true);
    noRightsNote->setMargin(6);
    noRightsNote->hide();
    mainLayout->addWidget(noRightsNote);
    auto* splitter = new QSplitter(Qt::Vertical);
    mainLayout->addWidget(splitter);

    mainView = new QTreeView;
    mainView->setStyleSheet(QLatin1String(kTreeStyle));
    mainView->setDragEnabled(false);
    mainView->setDragDropMode(QAbstractItemView::NoDragDrop);
    mainView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mainView->setSelectionMode(QAbstractItemView::SingleSelection);
    mainView->setIconSize(QSize(32, 32));
    mainView->setRootIsDecorated(true);
    mainView->setAlternatingRowColors(true);
    mainView->setItemsExpandable(true);
    mainView->setHeaderHidden(false);
    mainView->header()->setSectionResizeMode(QHeaderView::Interactive);
    mainView->header()->setStretchLastSection(true);
    mainView->setModel(layerModel);
    splitter->addWidget(mainView);

    panProperties = new PanProperties(this, undoGroup);
    splitter->addWidget(panProperties);

    connect(mainView, &QTreeView::activated, this, &OperativeBase::onMainItemClicked);
    connect(mainView, &QTreeView::clicked, this, &OperativeBase::onMainItemClicked);
}

OperativeBase::~OperativeBase()
{
    // The commands go before the tree whose rows they keep, the view before its model. The host
    // may have freed the page, and the panels and the tree with it.
    clearTree();
    delete pageContainer.data();
    delete itemPrototype;
    QCoreApplication::removeTranslator(&translator);
}

QWidget* OperativeBase::PluginsTab(QTabWidget* first, QTabWidget* second)
{
    Q_UNUSED(first);
    pluginsTabs = second;
    const int key = second ? second->count() - 1 : 0;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    pages[key] = page;
    if (!currentPage) {
        currentPage = page;
        layout->addWidget(pageContainer);
    }
    return page;
}

void OperativeBase::SetKernelInterface(KernelInterface* kernel)
{
    kernelInterface = kernel;
    if (KernelNotifyer* n = kernel ? kernel->GetKernelNotifyer() : nullptr)
        connect(n, &KernelNotifyer::OnConnectToServerSignal, this, &OperativeBase::ConnectToServer,
                Qt::UniqueConnection);
}

void OperativeBase::SetMapModel(MapQt::DinamicMapModel* model, int index)
{
    Q_UNUSED(model);
    if (firstMapIndex != -1)
        return;
    firstMapIndex = index;
    setupMap(kernelInterface, index, MapQt::RegionOperative);
}

void OperativeBase::ChangeActiveMapModel(int index)
{
    if (!pluginsTabs)
        return;
    QWidget* target = pages.value(pluginsTabs->currentIndex());
    if (!target)
        return;
    currentPage = target;
    // A layout that has a parent is never set again: the one container moves between pages.
    if (target->layout() && pageContainer && pageContainer->parentWidget() != target)
        target->layout()->addWidget(pageContainer);
    const bool moved = !isBound() || map->GetMapModel(index) != dinModel || boundMapIndex() != index;
    if (moved) {
        {
            RepaintHold hold(this);
            reviewCheckedItems(nullptr, false);
        }
        setupMap(kernelInterface, index, MapQt::RegionOperative);
    }
    RepaintHold hold(this);
    if (moved)
        reviewCheckedItems(nullptr, true);
}

void OperativeBase::AnswerFromServer(QByteArray& command, QByteArray& data)
{
    QString text = QString::fromUtf8(command);
    // Answers asked for by another plug-in reach every plug-in; they are not ours to act on.
    if (!ledger.take(text))
        return;
    QDataStream in(data);
    operative::setProtocolVersion(in);
    // Whatever one answer changes on the map is drawn once.
    RepaintHold hold(this);
    handlerAnswer(text, in);
}

void OperativeBase::closeEvent(QCloseEvent* event)
{
    reset();
    // The map windows are freed after the plug-ins are closed; a map object frees what it lists.
    takeTreeOffMaps(nullptr);
    if (event)
        event->accept();
}

void OperativeBase::queryToServer(const QByteArray& command, const QByteArray& data)
{
    ConnectionInterface* connection = kernelInterface ? kernelInterface->GetConnectionInterface() : nullptr;
    if (!connection)
        return;
    ledger.asked(QString::fromUtf8(command));
    QByteArray receiver = QByteArrayLiteral("Routewatch1");
    QByteArray cmd = command;
    QByteArray body = data;
    connection->SetCommand(receiver, cmd, body, this);
}

void OperativeBase::ConnectToServer(QByteArray& connection)
{
    Q_UNUSED(connection);
    // Answers awaited on the old link never come.
    ledger.clear();
    // Reloaded once the connection's handler is done, so the live view's own requests go first.
    if (reloadDue)
        return;
    reloadDue = true;
    QTimer::singleShot(0, this, [this] {
        reloadDue = false;
        reloadAfterLink();
    });
}

void OperativeBase::onGetClicked()
{
    // A reload replaces the tree: the operator decides first what becomes of unsaved edits, once.
    if (!checkWasChange())
        return;
    QScopedValueRollback<bool> settled(changesSettled, true);
    reload();
}

void OperativeBase::destroyExtData(QStandardItem* item)
{
    if (!item)
        return;
    if (RouteData* route = itemRecord<RouteData>(item, RoleRouteData)) {
        item->setData(0, RoleRouteData);
        delete route;
    }
    // Sections belong to their route, freed with it.
    if (item->data(RoleSectionData).toLongLong() != 0)
        item->setData(0, RoleSectionData);
    SupportTreeLayers::destroyExtData(item);
}

void OperativeBase::clearTree()
{
    undoStack->clear();
    lastClickedIndex = QModelIndex();
    if (pageContainer) {
        QScopedValueRollback<bool> quiet(applyingProp, true);
        panProperties->model()->removeRows(0, panProperties->model()->rowCount());
    }
    const bool connected = mainItemConnected;
    blockMainItemChanged(true);
    releaseTree();
    blockMainItemChanged(!connected);
}

void OperativeBase::reviewCheckedItems(QStandardItem* from, bool show)
{
    if (!from) {
        for (int r = 0; r < layerModel->rowCount(); ++r)
            reviewCheckedItems(layerModel->item(r, 0), show);
        return;
    }
    if (from->isCheckable() && from->checkState() == Qt::Checked)
        reviewItem(from, show);
    for (int r = 0; r < from->rowCount(); ++r)
        reviewCheckedItems(from->child(r, 0), show);
}

void OperativeBase::takeTreeOffMaps(QStandardItem* from)
{
    if (!from) {
        for (int r = 0; r < layerModel->rowCount(); ++r)
            takeTreeOffMaps(layerModel->item(r, 0));
        return;
    }
    if (GraphObject* object = itemRecord<GraphObject>(from, RoleGraphObject))
        object->takeOffMaps();
    for (int r = 0; r < from->rowCount(); ++r)
        takeTreeOffMaps(from->child(r, 0));
}

void OperativeBase::blockMainItemChanged(bool block)
{
    if (block) {
        disconnect(layerModel, &QStandardItemModel::itemChanged, this, &OperativeBase::onMainItemChanged);
        mainItemConnected = false;
    } else {
        connect(layerModel, &QStandardItemModel::itemChanged, this, &OperativeBase::onMainItemChanged,
                Qt::UniqueConnection);
        mainItemConnected = true;
    }
}

QStandardItem* OperativeBase::getItemByRouteId(int routeId, QStandardItem* from)
{
    if (!from) {
        for (int r = 0; r < layerModel->rowCount(); ++r)
            if (QStandardItem* found = getItemByRouteId(routeId, layerModel->item(r, 0)))
                return found;
        return nullptr;
    }
    RouteData* route = itemRecord<RouteData>(from, RoleRouteData);
    if (route && route->id == routeId)
        return from;
    for (int r = 0; r < from->rowCount(); ++r)
        if (QStandardItem* found = getItemByRouteId(routeId, from->child(r, 0)))
            return found;
    return nullptr;
}

OperativeBase::ItemKey OperativeBase::itemKey(QStandardItem* item) const
{
    if (!item)
        return {};
    for (int role : {int(RoleSectionData), int(RoleRouteData), int(RoleGraphObject)}) {
        const qint64 address = item->data(role).toLongLong();
        if (address != 0)
            return {role, address};
    }
    const QVariant layer = item->data(RoleLayerId);
    return layer.isValid() ? ItemKey{RoleLayerId, layer.toLongLong()} : ItemKey{};
}

namespace {
QStandardItem* findByKey(const OperativeBase* base, QStandardItem* item, const OperativeBase::ItemKey& key)
{
    if (base->itemKey(item) == key)
        return item;
    for (int r = 0; r < item->rowCount(); ++r)
        if (QStandardItem* child = item->child(r, 0))
            if (QStandardItem* found = findByKey(base, child, key))
                return found;
    return nullptr;
}
} // namespace

QStandardItem* OperativeBase::itemByKey(const ItemKey& key) const
{
    if (key.role == 0)
        return nullptr;
    for (int r = 0; r < layerModel->rowCount(); ++r)
        if (QStandardItem* found = findByKey(this, layerModel->item(r, 0), key))
            return found;
    return nullptr;
}

void OperativeBase::selectAllChecked(int state)
{
    RepaintHold hold(this);
    for (int r = 0; r < layerModel->rowCount(); ++r)
        if (QStandardItem* item = layerModel->item(r, 0))
            item->setCheckState(Qt::CheckState(state));
}

void OperativeBase::select(const QModelIndex& index)
{
    mainView->setCurrentIndex(index);
    lastClickedIndex = QModelIndex();
    onMainItemClicked(index);
}

void OperativeBase::onMainItemChanged(QStandardItem* item)
{
    if (!item || item->column() != 0)
        return;
    // The whole cascade below one operator's change redraws the map once.
    RepaintHold hold(this);
    QScopedValueRollback<int> depth(itemChangeDepth, itemChangeDepth + 1);
    QStandardItem* reference = item->isCheckable() ? item : item->parent();
    const bool shown = reference && reference->checkState() == Qt::Checked;
    reviewItem(item, shown);
    const int state = item->data(Qt::CheckStateRole).toInt();
    for (int r = 0; r < item->rowCount(); ++r) {
        QStandardItem* child = item->child(r, 0);
        if (child && child->isCheckable())
            child->setCheckState(Qt::CheckState(state));
    }
    // Only the item the operator touched becomes current, not each one the check spread to.
    if (itemChangeDepth == 1 && mainView->currentIndex() != item->index())
        mainView->setCurrentIndex(item->index());
}

void OperativeBase::onMainItemClicked(const QModelIndex& index)
{
    const QModelIndex first = index.sibling(index.row(), 0);
    if (first == lastClickedIndex)
        return;
    lastClickedIndex = first;
    QStandardItem* item = layerModel->itemFromIndex(first);
    panProperties->setEnabled(item && (item->data(RoleRights).toUInt() & RightEditable));
    {
        // Filling the table is no edit.
        QScopedValueRollback<bool> quiet(applyingProp, true);
        setupPropEdit(item);
    }
    // Each object's table has its own names, some long in some languages: shown whole, the
    // values take the rest.
    panProperties->view()->resizeColumnToContents(0);
    savedPropValue.clear();
}

void OperativeBase::onCollapseClicked()
{
    bool anyOpen = false;
    for (int r = layerModel->rowCount() - 1; r >= 0 && !anyOpen; --r)
        anyOpen = mainView->isExpanded(layerModel->index(r, 0));
    if (anyOpen) {
        mainView->collapseAll();
        mainView->setCurrentIndex(QModelIndex());
        panMain->expandAction()->setIcon(branchClosed);
    } else {
        mainView->expandAll();
        panMain->expandAction()->setIcon(branchOpen);
    }
}

void OperativeBase::onEditorOnOff(bool on)
{
    panProperties->setVisible(on);
}

void OperativeBase::readTreeAnswer(QDataStream& in, const std::function<void()>& layout)
{
    if (treeWouldDropEdits())
        return;
    RepaintHold hold(this);
    reviewCheckedItems(nullptr, false);
    blockMainItemChanged(true);
    reset();
    forgetEdits();
    buildMainTree(in);
    layout();
    // The graphic objects are the dialog's; when it has them already, the items checked before
    // show again now.
    restoreListCheckedItem(false, nullptr);
    reviewCheckedItems(nullptr, true);
    repaintMap();
    blockMainItemChanged(false);
}

void OperativeBase::buildMainTree(QDataStream& in)
{
    // The layers the user may not see are dropped while the tree is built: whether there were
    // any is read off the answer's first count.
    qint32 layersSent = 0;
    if (in.device() && in.device()->bytesAvailable() >= 4) {
        QDataStream peek(in.device()->peek(4));
        peek >> layersSent;
    }
    buildTreeLayers(nullptr, in);
    // An empty tree says why: no layer exists yet, or none is open to this user.
    if (layersSent == 0)
        noRightsNote->setText(tr("There is no layer here yet: an administrator creates them in the admin panel."));
    else
        noRightsNote->setText(noRightsText());
    noRightsNote->setVisible(layersSent == 0 || !anyLayerRight(layerModel->invisibleRootItem()));
}

QString OperativeBase::noRightsText()
{
    return tr("You hold no right on any layer here: an administrator grants them in the admin panel.");
}

bool OperativeBase::anyLayerRight(const QStandardItem* item)
{
    if (!item)
        return false;
    if (item->data(RoleRights).toUInt() != 0)
        return true;
    for (int r = 0; r < item->rowCount(); ++r)
        if (anyLayerRight(item->child(r, 0)))
            return true;
    return false;
}

void OperativeBase::renewGraphObjects(DialogSelectGraphObj* dialog, QDataStream& data)
{
    RepaintHold hold(this);
    dialog->reload(data);
    blockMainItemChanged(true);
    restoreListCheckedItem(true, nullptr);
    blockMainItemChanged(false);
    reviewCheckedItems(nullptr, true);
}

void OperativeBase::fillQuietly(const std::function<void()>& fill)
{
    QStandardItemModel* model = panProperties->model();
    disconnect(model, &QStandardItemModel::itemChanged, this, &OperativeBase::onPropertyItemChanged);
    fill();
    connect(model, &QStandardItemModel::itemChanged, this, &OperativeBase::onPropertyItemChanged,
            Qt::UniqueConnection);
}
