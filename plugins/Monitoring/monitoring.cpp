// Monitoring: construction of the page and its tool bar, the host interfaces, the profile, closing,
// the answers of the servers (personal setup, device pictures) and their dispatch.

#include "plugins/Monitoring/monitoring.h"

#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "common/privatefolder.h"
#include "common/profilerefusal.h"
#include "common/treesortfilterproxymodel.h"
#include "common/tutils.h"
#include "plugins/Monitoring/monitoring_p.h"
#include "plugins/Monitoring/monitoringlog.h"
#include "plugins/Monitoring/monitoringsortproxy.h"
#include "plugins/Monitoring/objecteventwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QGraphicsColorizeEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QTranslator>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

using namespace MonitoringDetail;

// Shell

// The tool bar and menu pictures live in a static library: their registration must be asked for.
static void initMonitoringResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(monitoring);
        return true;
    }();
    Q_UNUSED(done);
}

Monitoring::Monitoring(const QString& dir)
    : appDir(clientApplicationDir(dir))
{
    initMonitoringResources();
    translator = new QTranslator(this);
    if (loadClientTranslation(translator, appDir, appDir + QStringLiteral("/plugins"), QStringLiteral("Monitoring")))
        QCoreApplication::installTranslator(translator);

    objectsTree = new QMegaTreeView;
    objectsTree->header()->setStretchLastSection(true);
    objectsTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    objectsTree->setIconSize(QSize(64, 32));
    objectsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows of one height: the view finds a changed row without walking all rows before it.
    objectsTree->setUniformRowHeights(true);
    connect(objectsTree.data(), &QMegaTreeView::ContextMenu, this, &Monitoring::contextMenuEvent);
    connect(objectsTree.data(), &QTreeView::doubleClicked, this,
            QOverload<const QModelIndex&>::of(&Monitoring::doubleClicked));

    propertyModel = new QStandardItemModel(0, 2, this);
    propertyModel->setHorizontalHeaderLabels({tr("Name"), tr("Value")});
    propertyTable = new QTableView;
    propertyTable->setObjectName(QStringLiteral("propertyTable"));
    propertyTable->setStyleSheet(QStringLiteral(" QTableView { background-color: rgb(215, 215, 215); }"));
    propertyTable->setModel(propertyModel);
    propertyTable->setColumnWidth(0, 70);
    propertyTable->setColumnWidth(1, 70);
    propertyTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    propertyTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    propertyTable->verticalHeader()->hide();
    propertyTable->horizontalHeader()->setStretchLastSection(true);

    pluginPage = new QSplitter(Qt::Vertical);
    pluginPage->setObjectName(QStringLiteral("MonitoringPage"));
    auto* bar = new QToolBar;
    bar->setFixedHeight(28);
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(false);
    bar->setStyleSheet(QStringLiteral("QToolBar { padding: 0px; spacing: 1px; } QToolButton { padding: 1px; }"
                                      " QCheckBox { spacing: 3px; }"));
    // Icons rather than texts, so that the quick filter and "Show address" fit the panel's
    // default width instead of going to the overflow.
    inactiveAction = bar->addAction(QIcon(QStringLiteral(":/Pic/resources/action-eye-blue.png")),
                                    tr("Hide/show not active objects"));
    inactiveAction->setToolTip(tr("Hide/show not active objects"));
    inactiveAction->setCheckable(true);
    connect(inactiveAction, &QAction::triggered, this, &Monitoring::ShowHideNotActiveObject);
    searchEdit = new QLineEdit;
    searchEdit->setObjectName(QStringLiteral("quickFilter"));
    searchEdit->setToolTip(tr("Search objects"));
    searchEdit->setFixedWidth(100);
    bar->addWidget(searchEdit);
    advancedSearchAction = bar->addAction(QIcon(QStringLiteral(":/Pic/resources/find.png")), tr("Advanced search"));
    advancedSearchAction->setCheckable(true);
    advancedSearchAction->setToolTip(tr("Advanced search"));
    advancedSearchAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    connect(advancedSearchAction, &QAction::toggled, this, &Monitoring::AdvancedSearch);
    showAddressBox = new QCheckBox(tr("Show address"));
    bar->addWidget(showAddressBox);
    // Not the map's closed-branch arrow of the same name, which reads as the tool bar's overflow.
    collapseAction = bar->addAction(QIcon(QStringLiteral(":/Pic/resources/expand-collapse.png")), tr("Expand/Collapse"));
    collapseAction->setToolTip(tr("Expand/Collapse"));
    connect(collapseAction, &QAction::triggered, this, &Monitoring::OnCollapseClicked);
    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(bar);
    topLayout->addWidget(objectsTree);
    pluginPage->addWidget(top);
    pluginPage->addWidget(propertyTable);

    auto objectAction = [this](const QString& text, bool checkable, void (Monitoring::*slot)()) {
        auto* a = new QAction(text, objectsTree);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    showOnMapAction = objectAction(tr("Show On Map"), true, &Monitoring::ObjectShowOnMap);
    showOnMapAction->setStatusTip(tr("Show Object On The map"));
    cardAction = objectAction(tr("Show Object Card"), false, &Monitoring::ObjectCardShow);
    cardAction->setStatusTip(tr("Show Object Card"));
    cardAction->setIcon(QIcon(QStringLiteral(":/Pic/resources/docs_16.png")));
    managementAction = objectAction(tr("Object Management"), false, &Monitoring::ObjectManagement);
    setModeAction = objectAction(tr("Set mode object"), false, &Monitoring::ObjectSetmode);
    configAction = objectAction(tr("Config object"), false, &Monitoring::ObjectConfig);
    for (QAction* a : {managementAction, setModeAction, configAction})
        a->setIcon(QIcon(QStringLiteral(":/Pic/resources/web_16.png")));
    traceAction = objectAction(tr("Dynamic trace"), true, &Monitoring::DynamicTrace);
    traceAction->setIcon(QIcon(QStringLiteral(":/Pic/resources/route.png")));
    objectMenu = new QMenu(objectsTree);
    for (QAction* a : {showOnMapAction, cardAction, managementAction, setModeAction, configAction, traceAction}) {
        objectMenu->addAction(a);
        objectMenu->addSeparator();
    }
    historyForm = new HistoryRouteForm;
    connect(historyForm.data(), &HistoryRouteForm::makeQuery, this, &Monitoring::onHRouteQuery);

    groupMenu = new QMenu(objectsTree);
    auto groupAction = [this, &objectAction](const QString& text, void (Monitoring::*slot)()) {
        QAction* a = objectAction(text, false, slot);
        a->setStatusTip(text);
        groupMenu->addAction(a);
        return a;
    };
    centerGroupAction = groupAction(tr("Centering Group"), &Monitoring::GroupCenter);
    groupAction(tr("Group work on"), &Monitoring::GroupWorkOn);
    groupAction(tr("Group view on"), &Monitoring::GroupShowOn);
    groupAction(tr("Group view off"), &Monitoring::GroupShowOff);
    groupMenu->addSeparator();
    groupAction(tr("All objects view off"), &Monitoring::HideAllObjects);
    groupAction(tr("All objects view on"), &Monitoring::ShowAllObjects);
    groupAction(tr("All work objects view on"), &Monitoring::ShowAllWorkObjects);

    cardForm = new ObjectCardForm;
    connect(cardForm.data(), &ObjectCardForm::ObjectCardSave_SIGNAL, this, &Monitoring::ObjectCardSave);
    connect(cardForm.data(), &ObjectCardForm::ObjectCardUpdate_SIGNAL, this, &Monitoring::ObjectCardShow);

    commandWindow = new QWidget;
    commandWindow->setObjectName(QStringLiteral("0"));
    paramsDialog = new formParamsDialog;

    infoWindow = new ObjectEventWindowI(appDir);
    infoWindow->SetText(tr("Information"), QColor(QStringLiteral("blue")));
    alarmWindow = new ObjectEventWindowA(appDir);
    alarmWindow->SetText(tr("Alarm"), Qt::red);
    for (ObjectEventWindow* w : {static_cast<ObjectEventWindow*>(infoWindow.data()),
                                 static_cast<ObjectEventWindow*>(alarmWindow.data())}) {
        connect(w, &ObjectEventWindow::eventAccepted, this, &Monitoring::onAcceptEvent);
        connect(w, &ObjectEventWindow::on_State_clicked_signal, this, &Monitoring::on_State_clicked);
    }

    mapIndex = 0;
    LoadSettings();

    searchResultsModel = new QStandardItemModel(0, 3, this);
    searchResultsModel->setHorizontalHeaderLabels({tr("object name"), tr("param value"), tr("param name")});
    searchPanel = new QDialog;
    searchPanel->setObjectName(QStringLiteral("AdvancedSearchPanel"));
    searchPanel->setWindowTitle(tr("Advanced search"));
    auto* searchLayout = new QVBoxLayout(searchPanel);
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(new QLabel(tr("Find"), searchPanel));
    searchField = new QLineEdit(searchPanel);
    findRow->addWidget(searchField);
    auto* clear = new QPushButton(searchPanel);
    clear->setIcon(QIcon(QStringLiteral(":/Pic/resources/fileclose.png")));
    clear->setFlat(true);
    clear->setCursor(Qt::ArrowCursor);
    clear->setStyleSheet(QStringLiteral("QPushButton {border: none; padding: 0px; padding-top: 3px;}"));
    findRow->addWidget(clear);
    searchLayout->addLayout(findRow);
    auto* labelRow = new QHBoxLayout;
    resultLabel = new QLabel(tr("Result search"), searchPanel);
    QFont bold = resultLabel->font();
    bold.setWeight(75);
    resultLabel->setFont(bold);
    resultLabel->hide();
    labelRow->addStretch();
    labelRow->addWidget(resultLabel);
    labelRow->addStretch();
    searchLayout->addLayout(labelRow);
    resultTable = new QTableView(searchPanel);
    resultTable->setModel(searchResultsModel);
    resultTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    resultTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    resultTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultTable->hide();
    searchLayout->addWidget(resultTable, 30);
    searchLayout->addStretch(1);
    autoCloseBox = new QCheckBox(tr("Auto close"), searchPanel);
    searchLayout->addWidget(autoCloseBox);
    searchTimer = new QTimer(this);
    searchTimer->setSingleShot(true);
    searchTimer->setInterval(300);
    connect(searchField, &QLineEdit::textChanged, searchTimer, QOverload<>::of(&QTimer::start));
    connect(searchTimer, &QTimer::timeout, this, &Monitoring::AdvancedSearchSlot);
    connect(clear, &QPushButton::clicked, searchField, &QLineEdit::clear);
    auto* esc = new QShortcut(QKeySequence(QStringLiteral("Esc")), searchPanel);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, advancedSearchAction, &QAction::toggle);
    connect(searchPanel.data(), &QDialog::rejected, this, [this] {
        if (advancedSearchAction->isChecked())
            advancedSearchAction->toggle();
    });
    connect(autoCloseBox, &QCheckBox::toggled, this, &Monitoring::AdvancedSearchIsCloseSlot);
    connect(resultTable, &QTableView::doubleClicked, this, &Monitoring::AdvancedSearchSelectSlot);

    statisticsTimer = new QTimer(this);
    connect(statisticsTimer, &QTimer::timeout, this, &Monitoring::UpdateStatistic);
    connect(&repaintTimer, &QTimer::timeout, this, &Monitoring::repaintMainMap);
    rowTick.setSingleShot(true);
    connect(&rowTick, &QTimer::timeout, this, [this] { showPendingFor(RowTickBudgetMs); });
}

Monitoring::~Monitoring()
{
    delete objectsTree.data();
    delete propertyTable.data();
    delete pluginPage.data();
    delete commandWindow.data();
    delete paramsDialog.data();
    delete infoWindow.data();
    delete alarmWindow.data();
    delete cardForm.data();
    delete alarmMapWindow.data();
    qDeleteAll(personal);
    delete historyForm.data();
    personal.clear();
    delete searchPanel.data();
    for (QWidget* w : qAsConst(imageWindows))
        delete w;
    delete filterProxy;
    delete sortProxy;
}

QWidget* Monitoring::PluginsTab()
{
    return pluginPage;
}

QWidget* Monitoring::JournalTab(QTabWidget* journal)
{
    journalTabs = journal;
    if (journalTabs && historyForm) {
        journalTabs->addTab(historyForm, tr("Oper.check state"));
        connect(journalTabs.data(), &QTabWidget::currentChanged, this, &Monitoring::onJTabCurrentChanged);
    }
    return MonitoringLog::GetLogWidget();
}

void Monitoring::SetKernelInterface(KernelInterface* k)
{
    kernel = k;
    // A new host starts a new session.
    connectedOnce = false;
    profileOnce.reset();
    if (!kernel)
        return;
    objectsModel = kernel->GetObjectsModel();
    if (objectsModel) {
        filterProxy = new TreeSortFilterProxyModel;
        filterProxy->setSourceModel(objectsModel);
        filterProxy->setFilterRole(Qt::UserRole);
        filterProxy->setFilterKeyColumn(1);
        filterProxy->setDynamicSortFilter(true);
        sortProxy = new MonitoringSortProxy;
        sortProxy->setSourceModel(filterProxy);
        objectsTree->setModel(sortProxy);
        sortProxy->setSortRole(Qt::UserRole);
        connect(objectsTree->selectionModel(), &QItemSelectionModel::currentChanged, this, &Monitoring::currentChanged);
        kernelNotifyer = kernel->GetKernelNotifyer();
        connect(kernelNotifyer, &KernelNotifyer::OnConnectToServerSignal, this, &Monitoring::ConnectToServer);
        connect(kernelNotifyer, &KernelNotifyer::OnSetNavigationDataSignal, this, &Monitoring::onRecord);
        connect(kernelNotifyer, &KernelNotifyer::OnObjectsReceivedSignal, this, &Monitoring::OnObjectsReceived);
        connect(kernelNotifyer, &KernelNotifyer::OnSelectIdObjectSignal, this, &Monitoring::selectIdObject);
        connect(kernelNotifyer, &KernelNotifyer::OnSettingsChangedSignal, this, &Monitoring::LoadSettings);
        connect(searchEdit, &QLineEdit::textChanged, sortProxy, &QSortFilterProxyModel::setFilterFixedString);
        // Followed markers and centred group rows go with the rows that carry them; what the
        // operator made of the tree is taken up again once the new tree is in (Linkgate fills
        // it right after the reset, in the same pass).
        connect(objectsModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            pendingRows.clear();
            pendingSet.clear();
            keepTreeWork();
            cars.clear();
            groups.clear();
        });
        connect(objectsModel, &QAbstractItemModel::modelReset, this, [this] {
            QMetaObject::invokeMethod(this, &Monitoring::restoreTreeWork, Qt::QueuedConnection);
        });
        connect(objectsModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, &Monitoring::dropMapPointers);
    }
    kernelNotifyer = kernel->GetKernelNotifyer();
    if (kernelNotifyer) {
        connect(kernelNotifyer, &KernelNotifyer::OnProfileRecievedSignal, this, &Monitoring::Load_profile);
        connect(kernelNotifyer, &KernelNotifyer::OnConnectionStateChangedSignal, this,
                &Monitoring::OnConnectionStateChanged);
    }
    profile = kernel->GetProfile();
    connection = kernel->GetConnectionInterface();
    objectItems = kernel->GetObjectItems();
    findInterface = kernel->GetFindInterface();
}

void Monitoring::SetMapModel(MapQt::DinamicMapModel*, int index)
{
    mapInterface = kernel ? kernel->GetMapInterface() : nullptr;
    mapIndex = index;
    if (!mapInterface)
        return;
    mapNotifyer = mapInterface->GetMapNotifyer(index);
    if (mapNotifyer) {
        connect(mapNotifyer, &Notifyer::OnMapMovedSignal, this, &Monitoring::OnMapMoved, Qt::UniqueConnection);
        connect(mapNotifyer, &Notifyer::OnDynamicObjectsClickedSignal, this, &Monitoring::OnDynamicObjectsClicked,
                Qt::UniqueConnection);
        connect(mapNotifyer, &Notifyer::OnChangeCountMapsSignal, this, &Monitoring::OnChangeCountMaps,
                Qt::UniqueConnection);
    }
    repaintTimer.start(repaintMainMapTimeout);
}

void Monitoring::layOutColumns()
{
    // The time as wide as its widest figures or "no data" ask in the tree's font.
    QStyleOptionViewItem option;
    option.initFrom(objectsTree);
    option.font = objectsTree->font();
    option.features = QStyleOptionViewItem::HasDisplay;
    int time = 120;
    for (const QString& text : {QStringLiteral("00:00:00 00.00.00"), QStringLiteral("88:88:88 88.88.88"), tr("no data")}) {
        option.text = text;
        time = qMax(time, objectsTree->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), objectsTree).width());
    }
    const int widths[5] = {200, 48, time, 50, 100};
    for (int c = 0; c < 5; ++c)
        objectsTree->setColumnWidth(c, widths[c]);
    objectsTree->setColumnHidden(3, !mainModelIsTable);
    objectsTree->setColumnHidden(4, !mainModelIsTable);
}

void Monitoring::ConnectToServer(QByteArray&)
{
    if (!connectedOnce) {
        connectedOnce = true;
        objectsTree->header()->setStretchLastSection(true);
        objectsTree->header()->setSectionsMovable(false);
        searchEdit->clear();
        inactiveAction->setChecked(false);
        // The tree comes after the link, and again after each login: its columns are laid out
        // when they exist, since widths given to absent columns are lost.
        connect(sortProxy, &QAbstractItemModel::columnsInserted, this, &Monitoring::layOutColumns, Qt::QueuedConnection);
    }
    objectsTree->setSortingEnabled(mainModelIsTable);
    layOutColumns();
    if (mainModelIsTable)
        objectsTree->sortByColumn(0, Qt::AscendingOrder);
    if (sortProxy)
        sortProxy->setLive(mainModelIsTable && tableIsDynamicSorted);
    ShowHideNotActiveObject();
    send("Watchserver1", "Get_personalsetup4objects", QByteArray());
    statisticsTimer->start(5000);
}

void Monitoring::OnObjectsReceived()
{
    if (!objectsModel)
        return;
    for (int r = 0; r < objectsModel->rowCount(); ++r)
        setVisibleCarsNg(objectsModel->item(r, 0), true, true);
}

void Monitoring::SessionEnded(SessionEnd why)
{
    // The log, the event windows and the Oper.check page name objects the new user may not
    // observe, and on a lost link they are answers that are not renewed; the log keeps the
    // link's own messages (that it was lost) for the same user.
    if (why == SessionEnd::UserChanged)
        MonitoringLog::Clear();
    else
        MonitoringLog::ForgetObjects();
    for (QWidget* w : {static_cast<QWidget*>(alarmWindow.data()), static_cast<QWidget*>(infoWindow.data()), alarmMapWindow.data()})
        if (w)
            w->hide();
    for (ObjectEventWindow* w : {static_cast<ObjectEventWindow*>(alarmWindow.data()), static_cast<ObjectEventWindow*>(infoWindow.data())})
        if (w)
            w->forget();
    if (historyForm)
        historyForm->forget();
    // An object's commands and a command's parameters: an OK pressed later would send it to
    // that object whoever is logged in then.
    if (commandWindow) {
        commandWindow->hide();
        qDeleteAll(commandWindow->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly));
        delete commandWindow->layout();
        commandWindow->setWindowTitle(QString());
        commandWindow->setObjectName(QStringLiteral("0"));
    }
    if (paramsDialog) {
        paramsDialog->hide();
        qDeleteAll(paramsDialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        delete paramsDialog->layout();
        paramsDialog->editors.clear();
        paramsDialog->paramNames.clear();
        paramsDialog->paramCount = 0;
        paramsDialog->objectId = 0;
        paramsDialog->setObjectName(QString());
    }
    // The search's text and what it found name objects.
    if (searchPanel) {
        if (advancedSearchAction && advancedSearchAction->isChecked())
            advancedSearchAction->setChecked(false);
        else
            AdvancedSearch(false);
        searchTimer->stop();
        searchResultsModel->removeRows(0, searchResultsModel->rowCount());
        // Its answer never comes on the link that ended.
        searchPanel->unsetCursor();
    }
    // A picture shows the object by name; its copy on the disk stays for the same user.
    for (QWidget* w : qAsConst(imageWindows))
        delete w;
    imageWindows.clear();
    if (why == SessionEnd::UserChanged)
        for (const QString& path : pictures.removeAll())
            qWarning().noquote() << QStringLiteral("Monitoring: could not remove the picture %1").arg(path);
    propertyModel->removeRows(0, propertyModel->rowCount());
    // A card with the user's unsaved changes stays for him over a lost link, and so do the
    // changes of a save the link ended before answering.
    if (cardForm && why == SessionEnd::LinkEnded)
        cardForm->saveUnanswered();
    if (cardForm && (why == SessionEnd::UserChanged || !cardForm->isChanged())) {
        cardForm->hide();
        cardForm->Clear();
        cardForm->SetTitle(QString());
        cardForm->objectId = 0;
    }
}

void Monitoring::Load_profile()
{
    if (!profile || !pluginPage)
        return;
    // Every login brings the profile again; a silent re-login of the same user keeps the layout.
    if (!profileOnce.take(kernel))
        return;
    auto it = profile->constFind(QStringLiteral("Mon_splPlugins"));
    if (it != profile->constEnd())
        pluginPage->restoreState(it.value());
}

void Monitoring::OnConnectionStateChanged(bool connected, QString)
{
    if (stale == !connected)
        return;
    stale = !connected;
    for (QWidget* w : {static_cast<QWidget*>(objectsTree.data()), static_cast<QWidget*>(propertyTable.data())}) {
        if (!w)
            continue;
        if (stale) {
            // Grey, not disabled: the operator still scrolls, selects and reads the last known state.
            auto* grey = new QGraphicsColorizeEffect;
            grey->setColor(Qt::darkGray);
            grey->setStrength(1.0);
            w->setGraphicsEffect(grey);
        } else {
            w->setGraphicsEffect(nullptr); // deletes the effect
        }
    }
}

void Monitoring::closeEvent(QCloseEvent* event)
{
    if (searchPanel && searchPanel->isVisible())
        searchPanel->close();
    if (connection && pluginPage) {
        QMap<QString, QByteArray> map;
        map.insert(QStringLiteral("Mon_splPlugins"), pluginPage->saveState());
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        v11(out) << map;
        send("Profilekeep1", "Save_profile", data);
    }
    if (event)
        event->accept();
}

void Monitoring::send(const char* receiver, const char* command, const QByteArray& data)
{
    if (!connection)
        return;
    QByteArray r(receiver), c(command), d(data);
    connection->SetCommand(r, c, d, this);
}

QString Monitoring::objectName(qint32 id) const
{
    KalmoObject* o = connection && connection->GetObjectsInfo() ? connection->GetObjectsInfo()->value(id, nullptr)
                                                               : nullptr;
    return o ? o->name : QStringLiteral("#%1").arg(id);
}

// ---------------------------------------------------------------------------------------------
// Server answers

void Monitoring::AnswerFromServer(QByteArray& command, QByteArray& data)
{
    const int zero = command.indexOf('\0');
    const QString cmd = QString::fromUtf8(zero < 0 ? command : command.left(zero));
    if (cmd == QLatin1String("Get_object_card_v2"))
        onCard(data);
    else if (cmd == QLatin1String("Update_object_card_field"))
        onCardSaved(data);
    else if (cmd == QLatin1String("Get_object_command"))
        onObjectCommands(data);
    else if (cmd == QLatin1String("Get_command_params"))
        onCommandParams(data);
    else if (cmd == QLatin1String("Get_personalsetup4objects"))
        onPersonalSetup(data);
    else if (cmd == QLatin1String("Get_history_route")) {
        if (historyForm) {
            QDataStream in(data);
            v11(in);
            historyForm->readDetails(in);
        }
    } else if (cmd == QLatin1String("get_image"))
        onImage(data);
    else if (cmd == QLatin1String("Advanced_search"))
        onSearchAnswer(data);
    else if (cmd == QLatin1String("Save_profile")) // saved at close: no window is left to tell
        ProfileRefusal::logNotStored(data, {QStringLiteral("Mon_splPlugins")}, "Monitoring");
}

void Monitoring::onPersonalSetup(const QByteArray& data)
{
    qDeleteAll(personal);
    personal.clear();
    QDataStream in(data);
    v11(in);
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        qint32 id = 0;
        in >> id;
        QList<int>*& list = personal[id];
        if (!list)
            list = new QList<int>;
        else
            list->clear();
        quint32 count = 0;
        in >> count;
        for (quint32 k = 0; k < count && in.status() == QDataStream::Ok && !in.atEnd(); ++k) {
            qint32 code = 0;
            in >> code;
            if (in.status() == QDataStream::Ok)
                list->append(code);
        }
        ViewHideMode& mode = viewModes[id];
        mode.working = true;
        mode.hideOnStop = list->contains(211);
        mode.showOnStart = list->contains(212);
    }
}

QString Monitoring::imageFolder() const
{
    // Per user and private: another account on the machine can neither read the pictures nor plant
    // a link where they are written.
    return PrivateFolder::userTempPath(QStringLiteral("Quorbalin"));
}

void Monitoring::onImage(const QByteArray& data)
{
    QByteArray picture;
    MobData record;
    QDataStream in(data);
    v11(in) >> picture >> record;
    if (in.status() != QDataStream::Ok) {
        qWarning("Monitoring: malformed \"get_image\" answer ignored");
        return;
    }
    const QString dir = imageFolder();
    QString error;
    if (PrivateFolder::ensure(dir, &error)) {
        QSaveFile f(dir + QLatin1Char('/')
                    + QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha1).toHex())
                    + QStringLiteral(".jpg"));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(picture);
            if (f.commit())
                pictures.keep(f.fileName());
        }
    } else {
        qWarning("Monitoring: %s; the picture is only shown", qPrintable(error));
    }
    QString name = objectName(record.id);
    if (objectItems) {
        if (QStandardItem* it = objectItems->value(uint(record.id), nullptr))
            name = it->text();
    }
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("ImageWindow"));
    window->setWindowTitle(tr("New image from object %1 at %2")
                               .arg(name, QDateTime::fromSecsSinceEpoch(uint(record.time_unix)).toString(clientDateTimeFormat())));
    auto* layout = new QHBoxLayout(window);
    auto* label = new QLabel(window);
    QPixmap pix;
    pix.loadFromData(picture);
    label->setPixmap(pix);
    label->resize(pix.size());
    layout->addWidget(label);
    imageWindows.removeAll(nullptr);
    imageWindows << window;
    window->show();
}
