#include "plugins/Monitoring/monitoring.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QToolBar>
#include <QTranslator>
#include <QVBoxLayout>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "common/clientprompter.h"
#include "common/treesortfilterproxymodel.h"
#include "common/tutils.h"
#include "plugins/Monitoring/monitoringlog.h"
#include "plugins/Monitoring/objecteventwindow.h"

namespace {

constexpr int RoleRecord = Qt::UserRole + 1;
constexpr int RoleMarker = Qt::UserRole + 2;

QDataStream& v11(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_5);
    return s;
}

template <typename T>
T* fromRole(const QModelIndex& index, int role)
{
    return reinterpret_cast<T*>(quintptr(index.data(role).toULongLong()));
}

// Circle colour keys with their defaults, in the file's order.
const QList<QPair<QString, QString>>& colourKeys()
{
    static const QList<QPair<QString, QString>> keys{
        {QStringLiteral("Immobility"), QStringLiteral("transparent")},
        {QStringLiteral("Motion"), QStringLiteral("#0000FF")},
        {QStringLiteral("FastMotion"), QStringLiteral("#00B4FF")},
        {QStringLiteral("VeryFastMotion"), QStringLiteral("#0078FF")},
        {QStringLiteral("Alarm"), QStringLiteral("red")},
        {QStringLiteral("Inactive"), QStringLiteral("white")},
        {QStringLiteral("NoNavigation"), QStringLiteral("transparent")},
        {QStringLiteral("InArea"), QString()}};
    return keys;
}

} // namespace

// ---------------------------------------------------------------------------------------------

QMegaTreeView::QMegaTreeView(QWidget* parent) : QTreeView(parent)
{
    setStyleSheet(QStringLiteral("QTreeView { background-color: rgb(215, 215, 215); }"
                                 "QTreeView::item:selected{background-color: rgb(163, 186, 234);}"));
}

QModelIndex QMegaTreeView::selectedIndex() const
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

void QMegaTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    emit ContextMenu(event->globalPos());
}

void QMegaTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    if (model() && model()->hasChildren(index))
        opt.state |= QStyle::State_Children;
    QTreeView::drawRow(painter, opt, index);
}

formParamsDialog::formParamsDialog(QWidget* parent) : QDialog(parent) {}

// ---------------------------------------------------------------------------------------------
// Shell

Monitoring::Monitoring(const QString& dir)
    : appDir(clientApplicationDir(dir))
{
    translator = new QTranslator(this);
    translator->load(appDir + QStringLiteral("/plugins/Monitoring.qm"));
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
    inactiveAction = bar->addAction(tr("Hide/show not active objects"));
    inactiveAction->setToolTip(tr("Hide/show not active objects"));
    inactiveAction->setCheckable(true);
    connect(inactiveAction, &QAction::triggered, this, &Monitoring::ShowHideNotActiveObject);
    searchEdit = new QLineEdit;
    searchEdit->setToolTip(tr("Search objects"));
    searchEdit->setFixedWidth(100);
    bar->addWidget(searchEdit);
    showAddressBox = new QCheckBox(tr("Show address"));
    bar->addWidget(showAddressBox);
    collapseAction = bar->addAction(tr("Expand/Collapse"));
    collapseAction->setToolTip(tr("Expand/Collapse"));
    connect(collapseAction, &QAction::triggered, this, &Monitoring::OnCollapseClicked);
    advancedSearchAction = new QAction(tr("Advanced search"), bar);
    advancedSearchAction->setCheckable(true);
    advancedSearchAction->setToolTip(tr("Advanced search"));
    advancedSearchAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    bar->insertAction(collapseAction, advancedSearchAction);
    connect(advancedSearchAction, &QAction::toggled, this, &Monitoring::AdvancedSearch);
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
    managementAction = objectAction(tr("Object Management"), false, &Monitoring::ObjectManagement);
    setModeAction = objectAction(tr("Set mode object"), false, &Monitoring::ObjectSetmode);
    configAction = objectAction(tr("Config object"), false, &Monitoring::ObjectConfig);
    traceAction = objectAction(tr("Dynamic trace"), true, &Monitoring::DynamicTrace);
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
    if (!kernel)
        return;
    objectsModel = kernel->GetObjectsModel();
    if (objectsModel) {
        filterProxy = new TreeSortFilterProxyModel;
        filterProxy->setSourceModel(objectsModel);
        filterProxy->setFilterRole(Qt::UserRole);
        filterProxy->setFilterKeyColumn(1);
        filterProxy->setDynamicSortFilter(true);
        sortProxy = new TreeSortFilterProxyModel;
        sortProxy->setSourceModel(filterProxy);
        objectsTree->setModel(sortProxy);
        sortProxy->setSortRole(Qt::UserRole);
        connect(objectsTree->selectionModel(), &QItemSelectionModel::currentChanged, this, &Monitoring::currentChanged);
        kernelNotifyer = kernel->GetKernelNotifyer();
        connect(kernelNotifyer, &KernelNotifyer::OnConnectToServerSignal, this, &Monitoring::ConnectToServer);
        connect(kernelNotifyer, &KernelNotifyer::OnSetNavigationDataSignal, this, &Monitoring::onUpdate);
        connect(kernelNotifyer, &KernelNotifyer::OnObjectsReceivedSignal, this, &Monitoring::OnObjectsReceived);
        connect(kernelNotifyer, &KernelNotifyer::OnSelectIdObjectSignal, this, &Monitoring::selectIdObject);
        connect(kernelNotifyer, &KernelNotifyer::OnSettingsChangedSignal, this, &Monitoring::LoadSettings);
        connect(searchEdit, &QLineEdit::textChanged, sortProxy, &QSortFilterProxyModel::setFilterFixedString);
        // Followed markers and centred group rows go with the rows that carry them.
        connect(objectsModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            cars.clear();
            groups.clear();
        });
        connect(objectsModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, &Monitoring::dropMapPointers);
    }
    kernelNotifyer = kernel->GetKernelNotifyer();
    if (kernelNotifyer)
        connect(kernelNotifyer, &KernelNotifyer::OnProfileRecievedSignal, this, &Monitoring::Load_profile);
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

void Monitoring::ConnectToServer(QByteArray&)
{
    const int widths[5] = {200, 48, 120, 50, 100};
    for (int c = 0; c < 5; ++c)
        objectsTree->setColumnWidth(c, widths[c]);
    objectsTree->header()->setStretchLastSection(true);
    objectsTree->header()->setSectionsMovable(false);
    searchEdit->clear();
    inactiveAction->setChecked(false);
    objectsTree->setSortingEnabled(mainModelIsTable);
    objectsTree->setColumnHidden(3, !mainModelIsTable);
    objectsTree->setColumnHidden(4, !mainModelIsTable);
    if (mainModelIsTable)
        objectsTree->sortByColumn(0, Qt::AscendingOrder);
    if (sortProxy)
        sortProxy->setDynamicSortFilter(mainModelIsTable && tableIsDynamicSorted);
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

void Monitoring::Load_profile()
{
    if (!profile || !pluginPage)
        return;
    auto it = profile->constFind(QStringLiteral("Mon_splPlugins"));
    if (it != profile->constEnd())
        pluginPage->restoreState(it.value());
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
    return QDir::tempPath() + QStringLiteral("/Quorbalin-") + QString::number(getuid());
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
    const QByteArray path = QFile::encodeName(dir);
    mkdir(path.constData(), 0700);
    struct stat st;
    const bool safe = lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()
        && (st.st_mode & 077) == 0;
    if (safe) {
        QSaveFile f(dir + QLatin1Char('/')
                    + QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha1).toHex())
                    + QStringLiteral(".jpg"));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(picture);
            f.commit();
        }
    } else {
        qWarning("Monitoring: %s is not a private folder of this user; the picture is only shown", path.constData());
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
                               .arg(name, QDateTime::fromSecsSinceEpoch(uint(record.time_unix))
                                              .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))));
    auto* layout = new QHBoxLayout(window);
    auto* label = new QLabel(window);
    QPixmap pix;
    pix.loadFromData(picture);
    label->setPixmap(pix);
    label->resize(pix.size());
    layout->addWidget(label);
    window->show();
}

// ---------------------------------------------------------------------------------------------
// Commands

void Monitoring::askCommands(int operation)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    v11(out) << qint32(GetObjectId(objectsTree->selectedIndex())) << qint32(operation);
    send("Watchserver1", "Get_object_command", data);
}

void Monitoring::ObjectManagement() { askCommands(2); }
void Monitoring::ObjectSetmode() { askCommands(3); }
void Monitoring::ObjectConfig() { askCommands(4); }

void Monitoring::onObjectCommands(const QByteArray& data)
{
    if (!commandWindow)
        return;
    qDeleteAll(commandWindow->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly));
    delete commandWindow->layout();
    QDataStream in(data);
    v11(in);
    qint32 id = 0, n = 0;
    in >> id >> n;
    if (n <= 0) {
        ClientPrompter::active()->information(nullptr, QString(), tr("There are not accessible commands"));
        return;
    }
    commandWindow->setWindowFlags(Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    commandWindow->setObjectName(QString::number(id));
    commandWindow->setWindowTitle(tr("Manage object %0").arg(objectName(id)));
    auto* box = new QDialogButtonBox(Qt::Vertical, commandWindow);
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        QByteArray name, execBy;
        qint32 operation = 0, numParams = 0, commandId = 0;
        QString description;
        in >> name >> operation >> description >> execBy >> numParams >> commandId;
        if (in.status() != QDataStream::Ok)
            break;
        QPushButton* b = box->addButton(description, QDialogButtonBox::RejectRole);
        b->setObjectName(QStringLiteral("%1;").arg(commandId) + QString::fromUtf8(name) + QLatin1Char(';')
                         + QString::fromUtf8(execBy));
        connect(b, &QPushButton::clicked, this, &Monitoring::SomeButtonClicked);
    }
    qint32 operation = 0;
    in >> operation;
    if (operation == 2) {
        for (const Sensor& s : qAsConst(contextObject.sensors)) {
            if (s.type == 14) {
                if (s.value != 1.0f) {
                    ClientPrompter::active()->information(nullptr, QString(),
                                                          tr("Accessible commands only block in archive mode"));
                    return;
                }
                break;
            }
        }
    }
    auto* layout = new QVBoxLayout(commandWindow);
    layout->addWidget(box);
    commandWindow->show();
}

void Monitoring::SomeButtonClicked()
{
    auto* b = qobject_cast<QPushButton*>(sender());
    if (!b || !paramsDialog || !commandWindow)
        return;
    const QStringList parts = b->objectName().split(QLatin1Char(';'));
    paramsDialog->setObjectName(b->objectName());
    paramsDialog->setWindowTitle(b->text());
    // The object is the one shown now: the window may show another by the time OK is pressed.
    paramsDialog->objectId = commandWindow->objectName().toInt();
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    v11(out) << qint32(parts.value(0).toInt());
    send("Watchserver1", "Get_command_params", data);
}

void Monitoring::onCommandParams(const QByteArray& data)
{
    if (!paramsDialog)
        return;
    qDeleteAll(paramsDialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    delete paramsDialog->layout();
    auto* form = new QFormLayout(paramsDialog);
    paramsDialog->setWindowFlags(Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    paramsDialog->paramNames.clear();
    paramsDialog->editors.clear();
    QDataStream in(data);
    v11(in);
    qint32 n = 0;
    in >> n;
    qint32 read = 0;
    for (; read < n && in.status() == QDataStream::Ok && !in.atEnd(); ++read) {
        QByteArray name, value;
        QString description;
        qint32 type = 0;
        in >> name >> description >> type >> value;
        if (in.status() != QDataStream::Ok)
            break;
        paramsDialog->paramNames << name;
        const int zero = value.indexOf('\0');
        const QString text = QString::fromUtf8(zero < 0 ? value : value.left(zero));
        QWidget* editor = nullptr;
        switch (type) {
        case 1: {
            auto* c = new QCheckBox(paramsDialog);
            c->setTristate(true);
            c->setCheckState(Qt::CheckState(text.toInt()));
            editor = c;
            break;
        }
        case 2: {
            auto* s = new QSpinBox(paramsDialog);
            s->setRange(0, 100000);
            s->setValue(text.toInt());
            editor = s;
            break;
        }
        case 10: editor = new QLineEdit(text, paramsDialog); break;
        case 16: {
            QDateTime t = QDateTime::fromString(text, Qt::ISODate);
            t.setTimeSpec(Qt::UTC);
            editor = new QDateTimeEdit(t.toLocalTime(), paramsDialog);
            break;
        }
        default: break;
        }
        paramsDialog->editors << editor;
        if (editor)
            form->addRow(description, editor);
    }
    paramsDialog->paramCount = read;
    if (read > 0) {
        auto* box = new QDialogButtonBox(paramsDialog);
        QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        QPushButton* cancel = box->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
        connect(ok, &QPushButton::clicked, this, &Monitoring::formParamsAccepted);
        connect(cancel, &QPushButton::clicked, paramsDialog.data(), &QDialog::reject);
        form->addRow(box);
        paramsDialog->show();
    } else {
        QTimer::singleShot(0, this, &Monitoring::formParamsAccepted);
    }
}

void Monitoring::formParamsAccepted()
{
    if (!paramsDialog)
        return;
    paramsDialog->close();
    const qint32 objectId = paramsDialog->objectId;
    const QStringList parts = paramsDialog->objectName().split(QLatin1Char(';'));
    const qint32 commandId = parts.value(0).toInt();
    const QByteArray command = parts.value(1).toUtf8();
    const QByteArray server = parts.value(2).toUtf8();
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        v11(out) << objectId << commandId << qint32(paramsDialog->paramCount);
        for (int i = 0; i < paramsDialog->paramCount; ++i) {
            QWidget* e = paramsDialog->editors.value(i);
            QString value;
            if (auto* dt = qobject_cast<QDateTimeEdit*>(e))
                value = dt->dateTime().toUTC().toString(Qt::ISODate);
            else if (auto* sp = qobject_cast<QSpinBox*>(e))
                value = QString::number(sp->value());
            else if (auto* le = qobject_cast<QLineEdit*>(e))
                value = le->text();
            else if (auto* cb = qobject_cast<QCheckBox*>(e))
                value = QString::number(int(cb->checkState()));
            out << paramsDialog->paramNames.value(i) << value.toUtf8();
        }
    }
    if (paramsDialog->paramCount > 0)
        send("Watchserver1", "Save_params", data);
    const bool yes = ClientPrompter::active()->question(
        nullptr, tr("Confirm command"),
        tr("Are you sure you want to send command '%0' to object '%1'?").arg(paramsDialog->windowTitle(), objectName(objectId)));
    if (yes && connection) {
        QByteArray r = server, c = command, d = data;
        connection->SetCommand(r, c, d, this);
    }
}


// ---------------------------------------------------------------------------------------------
// Tree, statistics, selection

QModelIndex Monitoring::toSource(const QModelIndex& viewIndex) const
{
    if (!viewIndex.isValid() || !sortProxy || !filterProxy)
        return QModelIndex();
    return filterProxy->mapToSource(sortProxy->mapToSource(viewIndex));
}

QModelIndex Monitoring::toView(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || !sortProxy || !filterProxy)
        return QModelIndex();
    return sortProxy->mapFromSource(filterProxy->mapFromSource(sourceIndex));
}

qint32 Monitoring::GetObjectId(const QModelIndex& viewIndex) const
{
    const QModelIndex src = toSource(viewIndex);
    if (!src.isValid())
        return 0;
    const MobData* r = fromRole<MobData>(src.sibling(src.row(), 0), RoleRecord);
    return r ? r->id : 0;
}

void Monitoring::UpdateActiveItemsStatistic(QStandardItem* item, int& all, int& active)
{
    all = 0;
    active = 0;
    static const QRegularExpression activeCode(QStringLiteral("^0."));
    const int rows = item ? item->rowCount() : objectsModel->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStandardItem* first = item ? item->child(r, 0) : objectsModel->item(r, 0);
        if (!first)
            continue;
        if (first->data(RoleRecord).toULongLong() != 0) {
            ++all;
            QStandardItem* state = item ? item->child(r, 1) : objectsModel->item(r, 1);
            if (state && activeCode.match(state->data(Qt::UserRole).toString()).hasMatch())
                ++active;
        } else {
            int groupAll = 0, groupActive = 0;
            UpdateActiveItemsStatistic(first, groupAll, groupActive);
            QStandardItem* cell = item ? item->child(r, 1) : objectsModel->item(r, 1);
            if (cell)
                cell->setData(QStringLiteral("%1 (%2)").arg(groupActive).arg(groupAll), Qt::DisplayRole);
            all += groupAll;
            active += groupActive;
        }
    }
}

void Monitoring::UpdateStatistic()
{
    if (!objectsModel)
        return;
    int all = 0, active = 0;
    UpdateActiveItemsStatistic(nullptr, all, active);
    objectsModel->setHeaderData(1, Qt::Horizontal, QStringLiteral("%1 (%2)").arg(active).arg(all), Qt::EditRole);
}

void Monitoring::OnCollapseClicked()
{
    QAbstractItemModel* m = objectsTree->model();
    if (!m)
        return;
    for (int r = m->rowCount() - 1; r >= 0; --r) {
        if (objectsTree->isExpanded(m->index(r, 0))) {
            objectsTree->collapseAll();
            objectsTree->setCurrentIndex(QModelIndex());
            return;
        }
    }
    objectsTree->expandAll();
}

void Monitoring::ShowHideNotActiveObject()
{
    if (!filterProxy || !sortProxy)
        return;
    const bool hide = inactiveAction->isChecked();
    filterProxy->setFilterRegularExpression(hide ? QStringLiteral("^0.") : QString());
    sortProxy->setFilterRegularExpression(QRegularExpression::escape(searchEdit->text()));
    if (hide && objectItems)
        for (QStandardItem* item : qAsConst(*objectItems))
            setVisibleCarsNg(item, true, true);
    filterProxy->setDynamicSortFilter(hide);
}

void Monitoring::selectIdObject(quint32 id)
{
    if (!objectItems)
        return;
    QStandardItem* item = objectItems->value(id, nullptr);
    if (!item)
        return;
    const QModelIndex view = toView(item->index());
    if (view.isValid()) {
        objectsTree->setCurrentIndex(view);
        objectsTree->scrollTo(view);
    } else if (const MobData* r = fromRole<MobData>(item->index(), RoleRecord)) {
        setOperativeData(r);
    }
    doubleClicked(item);
}

void Monitoring::on_State_clicked(quint32 id)
{
    if (kernelNotifyer)
        kernelNotifyer->OnSelectIdObject(id);
}

void Monitoring::contextMenuEvent(QPoint globalPos)
{
    const QModelIndex view = objectsTree->selectedIndex();
    if (!view.isValid())
        return;
    QModelIndex src = toSource(view);
    src = src.sibling(src.row(), 0);
    auto* car = fromRole<MapQt::MapCar>(src, RoleMarker);
    if (const MobData* record = fromRole<MobData>(src, RoleRecord)) {
        traceAction->setChecked(traces.contains(record->id));
        showOnMapAction->setChecked(car && car->visible);
        objectMenu->exec(globalPos);
        // The row may have a new record (or be gone) once the menu closes.
        const QModelIndex again = toSource(objectsTree->selectedIndex());
        if (const MobData* r = fromRole<MobData>(again.sibling(again.row(), 0), RoleRecord))
            contextObject = *r;
    } else if (objectsModel && objectsModel->hasChildren(src)) {
        groupMenu->exec(globalPos);
    }
}

void Monitoring::repaintMainMap()
{
    if (mapInterface)
        mapInterface->RepaintMap(mapIndex);
}

// ---------------------------------------------------------------------------------------------
// Live state and details

void Monitoring::onUpdate(const QModelIndex& index)
{
    if (!objectsModel || !index.isValid() || index.model() != objectsModel)
        return;
    const QModelIndex first = index.sibling(index.row(), 0);
    const MobData* r = fromRole<MobData>(first, RoleRecord);
    if (!r)
        return;
    auto* car = fromRole<MapQt::MapCar>(first, RoleMarker);
    QColor colour(Qt::transparent);
    QString code = QStringLiteral("11");
    bool working = true, inactive = false, noNavigation = false, inArea = false;
    const bool alarm = TUtils::isAlarm(*r);

    const QModelIndex selected = objectsTree->selectedIndex();
    if (selected.isValid() && selected.sibling(selected.row(), 0) == toView(first))
        setOperativeData(r);

    for (const Sensor& s : r->sensors) {
        switch (s.type) {
        case 49: working = s.value < 5.0f; break;
        case 54: inactive = s.value == 0.0f; break;
        case 13: noNavigation = s.value == 0.0f; break;
        case 52: inArea = s.status == 1; break;
        case 254:
            if (car) {
                if (!car->ringPen)
                    car->ringPen = new QPen;
                car->ringPen->setColor(QColor(QStringLiteral("darkmagenta")));
                car->value1 = qint8(s.status);
            }
            break;
        default: break;
        }
    }
    const quint32 speed = quint32(r->sens_3);
    QString icon;
    if (alarm) {
        colour = colours.value(QStringLiteral("Alarm"));
        const qint64 age = qint64(quint32(QDateTime::currentSecsSinceEpoch())) - qint64(quint32(r->time_unix));
        if (age <= qint64(daysToShowObjectInAlarms) * 86400)
            code = QStringLiteral("00");
        icon = QStringLiteral("alarm");
    } else if (inactive) {
        colour = colours.value(QStringLiteral("Inactive"));
        code = QStringLiteral("10");
    } else if (noNavigation) {
        colour = colours.value(QStringLiteral("NoNavigation"));
        code = QStringLiteral("08");
    } else if (speed > 90) {
        colour = colours.value(QStringLiteral("VeryFastMotion"));
        code = QStringLiteral("01");
    } else if (speed > 60) {
        colour = colours.value(QStringLiteral("FastMotion"));
        code = QStringLiteral("02");
    } else if (speed != 0) {
        colour = colours.value(QStringLiteral("Motion"));
        code = QStringLiteral("03");
    } else {
        colour = colours.value(QStringLiteral("Immobility"));
        code = QStringLiteral("04");
    }
    const QColor area = colours.value(QStringLiteral("InArea"));
    if (inArea && area.isValid() && area.alpha() > 0)
        colour = area;

    QStandardItem* parent = objectsModel->itemFromIndex(first.parent());
    auto cell = [&](int column) {
        return parent ? parent->child(first.row(), column) : objectsModel->item(first.row(), column);
    };
    if (QStandardItem* time = cell(2)) {
        time->setText(r->time_unix != 0
                          ? QDateTime::fromSecsSinceEpoch(uint(r->time_unix)).toString(QStringLiteral("hh:mm:ss dd.MM.yy"))
                          : tr("no data"));
        time->setData(QString::asprintf("%10.10d", r->time_unix), Qt::UserRole);
    }
    if (QStandardItem* state = cell(1)) {
        // The circle of the state colour stands for the state icon.
        QPixmap dot(12, 12);
        dot.fill(colour.isValid() && colour.alpha() > 0 ? colour : QColor(Qt::lightGray));
        state->setData(code == QLatin1String("10") ? QVariant() : QVariant(QIcon(dot)), Qt::DecorationRole);
        state->setData(code, Qt::UserRole);
    }
    if (QStandardItem* sp = cell(3)) {
        sp->setText(QString::number(speed));
        sp->setData(QString::asprintf("%4.4d", r->sens_3), Qt::UserRole);
    }
    if (car) {
        auto mode = viewModes.find(r->id);
        if (mode != viewModes.end() && mode->working != working) {
            if (mode->hideOnStop && !working)
                car->visible = false;
            if (mode->showOnStart && working)
                car->visible = true;
            mode->working = working;
        }
        if (!car->pen)
            car->pen = new QPen(QBrush(colour), 4.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        else
            car->pen->setColor(colour);
    }
    if (mapInterface)
        mapStep(*r, car);
}

void Monitoring::currentChanged(const QModelIndex& current, const QModelIndex&)
{
    if (!current.isValid())
        return;
    const QModelIndex src = toSource(current.sibling(current.row(), 0));
    const MobData* r = fromRole<MobData>(src, RoleRecord);
    if (!r)
        return;
    setOperativeData(r);
    const qint32 id = GetObjectId(current.sibling(current.row(), 0));
    KalmoObject* o = connection && connection->GetObjectsInfo() ? connection->GetObjectsInfo()->value(id, nullptr)
                                                               : nullptr;
    if (historyForm)
        historyForm->setup(journalTabs && journalTabs->currentWidget() == historyForm, id, o ? o->name : QString());
}

void Monitoring::setOperativeData(const MobData* record)
{
    propertyModel->removeRows(0, propertyModel->rowCount());
    auto append = [this](const QString& name, QStandardItem* value) {
        propertyModel->appendRow({new QStandardItem(name), value});
        if (propertyTable)
            propertyTable->setRowHeight(propertyModel->rowCount() - 1, 15);
    };
    if (showCoordinates) {
        append(tr("Latitude") + tr(", grad"), new QStandardItem(QString::number(record->sens_2 / 10000000.0, 'f', 7)));
        append(tr("Longitude") + tr(", grad"), new QStandardItem(QString::number(record->sens_1 / 10000000.0, 'f', 7)));
    }
    append(tr("Course") + tr(", grad"), new QStandardItem(QString::number(quint32(record->sens_4))));
    append(tr("Speed") + tr(", km/h"), new QStandardItem(QString::number(quint32(record->sens_3))));
    const QMap<int, QHash<short, SensorInfo>>* catalog = kernel ? kernel->GetSensorsCatalog() : nullptr;
    const QColor red(255, 0, 0, 125), yellow(238, 255, 43, 125);
    for (const Sensor& s : record->sensors) {
        if (!catalog || !catalog->value(record->id).contains(s.type))
            continue;
        const SensorInfo info = catalog->value(record->id).value(s.type);
        QString text;
        switch (info.Vid) {
        case 'e':
            if (s.value >= 0 && s.value < info.Enum.size())
                text = info.Enum.at(int(s.value));
            break;
        case 'i': text = QString::number(quint32(qint32(s.value))); break;
        case 'f': text = QString::number(double(s.value), 'f', info.Quality); break;
        default: break;
        }
        auto* value = new QStandardItem(text);
        if (s.status != 0 && s.type != 52 && s.type != 30)
            value->setBackground(red);
        quint32 t = 0;
        memcpy(&t, &s.value, 4);
        const QString stamp = QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("hh:mm:ss dd.MM.yy"));
        switch (s.type) {
        case 13:
            if (s.value == 0.0f)
                value->setBackground(yellow);
            break;
        case 30:
            if (quint8(s.status) == 255) {
                value->setText(tr("reading not performed"));
            } else {
                value->setBackground(yellow);
                value->setText((t ? stamp + QStringLiteral(", ") : QString()) + QStringLiteral("%1%").arg(int(s.status)));
            }
            break;
        case 52:
            if (s.status >= 0 && s.status < info.Enum.size())
                value->setText(info.Enum.at(s.status));
            break;
        case 55:
            if (t == 0) {
                value->setText(tr("no data"));
            } else {
                const qint64 d = QDateTime::currentSecsSinceEpoch() - qint64(t);
                if (d <= 20) {
                    value->setText(QStringLiteral("00:00:00"));
                } else {
                    QString out;
                    if (d / 86400)
                        out = tr("%0d ").arg(d / 86400);
                    out += QTime(0, 0).addSecs(int(d % 86400)).toString(QStringLiteral("hh:mm:ss"));
                    value->setText(out + tr(" (from %0)").arg(stamp));
                }
            }
            break;
        case 56: value->setText(t ? stamp : tr("no data")); break;
        case 254:
            if (s.value == 1.0f)
                value->setBackground(yellow);
            break;
        default: break;
        }
        append(info.Measure.isEmpty() ? info.Name : info.Name + QStringLiteral(", ") + info.Measure, value);
    }
    if (showAddressBox->isChecked()) {
        QString address;
        if (findInterface && record->sens_1 > 0 && record->sens_2 > 0) {
            QStringList names = findInterface->GetWhereAbouts(record->sens_1, record->sens_2, 500, 3);
            std::reverse(names.begin(), names.end());
            address = names.join(QStringLiteral(", "));
        }
        append(tr("Address"), new QStandardItem(address));
    }
    if (propertyTable) {
        propertyTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        propertyTable->horizontalHeader()->hide();
    }
}

// ---------------------------------------------------------------------------------------------
// Events

bool Monitoring::takeEventCode(QString& text, int* code)
{
    const int open = text.indexOf(QLatin1Char('{'));
    if (open <= 0)
        return false;
    const int close = text.indexOf(QLatin1Char('}'), open);
    if (close < 0)
        return false;
    bool ok = false;
    const int value = text.mid(open + 1, close - open - 1).toInt(&ok, 10);
    if (!ok)
        return false;
    *code = value;
    text.remove(open, close - open + 1);
    return true;
}

void Monitoring::ActionFromServer(Kalmo::ActionMessages kind, QByteArray& text, MobData& record)
{
    if (kind != Kalmo::Alarm && kind != Kalmo::Information)
        return;
    const int zero = text.indexOf('\0');
    const QString whole = QString::fromUtf8(zero < 0 ? text : text.left(zero));
    const QStringList fields = whole.split(QLatin1Char('^'), Qt::SkipEmptyParts);
    const QString callSign = fields.value(0);
    QString message = fields.value(1);
    int code = 0;
    const bool hasCode = takeEventCode(message, &code);
    const QList<int>* subscribed = personal.value(record.id, nullptr);
    const bool wanted = hasCode && subscribed && subscribed->contains(code);
    const QDateTime time = QDateTime::fromSecsSinceEpoch(uint(record.time_unix));
    if (kind == Kalmo::Alarm) {
        if (whole == QLatin1String("NavData"))
            return;
        if (wanted && alarmWindow) {
            alarmWindow->SetEvent(callSign, record, message);
            alarmWindow->show();
            showAlarmMap(record);
        }
        MonitoringLog::WriteToLog(time, tr("Monitoring"), callSign, message, LogEntryCategory::Alarm);
        return;
    }
    bool outOfService = false;
    for (const Sensor& s : record.sensors) {
        if (s.type == 49) {
            outOfService = s.value == 6.0f;
            break;
        }
    }
    if (wanted && !outOfService && infoWindow) {
        infoWindow->SetEvent(callSign, record, message);
        infoWindow->show();
    }
    MonitoringLog::WriteToLog(time, tr("Monitoring"), callSign, message, LogEntryCategory::Information);
}

void Monitoring::showAlarmMap(const MobData& record)
{
    // Without a map plug-in there is no alarm map; window, sound and log line stand.
    mapInterface = kernel ? kernel->GetMapInterface() : nullptr;
    if (!mapInterface)
        return;
    if (!alarmMapWindow) {
        alarmMapWindow = new QWidget;
        alarmMapWindow->setObjectName(QStringLiteral("AlarmMapWindow"));
        auto* grid = new QGridLayout(alarmMapWindow);
        alarmMapIndex = mapInterface->Initialise(alarmMapWindow, mapIndex);
        mapInterface->SetMapDirectory(kernel->GetMapDirectory(), alarmMapIndex);
        if (QWidget* view = mapInterface->CentralTab(alarmMapIndex))
            grid->addWidget(view, 0, 0);
        alarmMapWindow->resize(600, 400);
        alarmMapWindow->setWindowTitle(tr("Alarm"));
    }
    // Scale first: the map keeps its centre in pixels of the scale it has, and a new window starts
    // at some kilometres a pixel, so the centre set before the zoom would land that far off.
    mapInterface->SetScale(1000, alarmMapIndex, 0);
    mapInterface->SetMapCoordinate(record.sens_1, record.sens_2, alarmMapIndex, 0);
    alarmMapWindow->show();
    mapInterface->RepaintMap(alarmMapIndex);
}

void Monitoring::onAcceptEvent(MobData record, QString name, QString message, quint32 time)
{
    const QString received =
        QDateTime::fromSecsSinceEpoch(uint(record.time_unix)).toString(QStringLiteral("hh:mm:ss dd.MM.yy"));
    MonitoringLog::WriteToLog(QDateTime::fromSecsSinceEpoch(time), tr("Monitoring"), name,
                              tr("The message '%1' received in %2 is accepted").arg(message, received),
                              LogEntryCategory::Information);
    MobData r;
    r.id = record.id;
    r.time_unix = record.time_unix;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    v11(out) << r << message << qint32(time);
    send("DOvariro1", "The_event_accepted", data);
}

// ---------------------------------------------------------------------------------------------
// Settings

QColor Monitoring::GetColor(const QString& text)
{
    QColor c;
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() == 4) {
        int v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = parts.at(i).trimmed().toInt();
        for (int i = 0; i < 4; ++i)
            if (v[i] < 0 || v[i] > 255)
                return QColor();
        c.setRgb(v[0], v[1], v[2], v[3]);
        return c;
    }
    c.setNamedColor(text);
    return c;
}

void Monitoring::LoadSettings()
{
    QSettings s(appDir + QStringLiteral("/Settings/Monitoring.ini"), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("CircleColors"));
    for (const auto& k : colourKeys())
        colours.insert(k.first, GetColor(s.value(k.first, k.second).toString()));
    s.endGroup();
    s.beginGroup(QStringLiteral("Main"));
    showCoordinates = s.value(QStringLiteral("ShowCoordinates"), false).toBool();
    daysToShowObjectInAlarms = s.value(QStringLiteral("DaysToShowObjectInAlarms"), 14).toInt();
    repaintMainMapTimeout = s.value(QStringLiteral("RepaintMainMapTimeout"), 333).toInt();
    s.endGroup();
    s.beginGroup(QStringLiteral("Base"));
    mainModelIsTable = s.value(QStringLiteral("MainModelIsTable"), false).toBool();
    tableIsDynamicSorted = s.value(QStringLiteral("TableIsDynamicSorted"), false).toBool();
    s.endGroup();
    if (sortProxy)
        sortProxy->setDynamicSortFilter(mainModelIsTable && tableIsDynamicSorted);
    if (repaintTimer.isActive())
        repaintTimer.start(repaintMainMapTimeout);
}

QWidget* Monitoring::GetOptionWidget()
{
    page = new QWidget;
    page->setObjectName(tr("Monitoring  "));
    auto* mainBox = new QGroupBox(tr("Main"));
    auto* mainForm = new QFormLayout(mainBox);
    repaintSpin = new QSpinBox;
    repaintSpin->setRange(10, 1000);
    repaintSpin->setFixedWidth(70);
    daysSpin = new QSpinBox;
    daysSpin->setRange(0, 999);
    daysSpin->setFixedWidth(70);
    coordinatesCheck = new QCheckBox(tr("Show coordinates"));
    tableCheck = new QCheckBox(tr("Objects model as table"));
    sortedCheck = new QCheckBox(tr("Enable dynamic sorting in table"));
    mainForm->addRow(tr("Main map repaint timeout, msecs"), repaintSpin);
    mainForm->addRow(tr("Day to show object in alarm"), daysSpin);
    mainForm->addRow(coordinatesCheck);
    mainForm->addRow(tableCheck);
    mainForm->addRow(sortedCheck);
    auto* colourBox = new QGroupBox(tr("Circle colors"));
    auto* grid = new QGridLayout(colourBox);
    const QStringList captions{tr("Immobility"), tr("Motion"), tr("Fast motion"), tr("Very fast motion"),
                               tr("Alarm"), tr("Inactive"), tr("No navigation"), tr("In area")};
    colourEdits.clear();
    colourPickers.clear();
    for (int i = 0; i < captions.size(); ++i) {
        auto* edit = new QLineEdit;
        colourEdits << edit;
        grid->addWidget(new QLabel(captions.at(i)), i, 0);
        grid->addWidget(edit, i, 1);
        auto* pick = new QPushButton(tr("Set color"));
        colourPickers << pick;
        grid->addWidget(pick, i, 2);
        connect(pick, &QPushButton::clicked, this, &Monitoring::SelectColor);
    }
    auto* ok = new QPushButton(tr("OK"));
    cancelButton = new QPushButton(tr("Cancel"));
    saveButton = new QPushButton(tr("Save"));
    connect(ok, &QPushButton::clicked, this, &Monitoring::SaveAndCloseSettings);
    connect(cancelButton.data(), &QPushButton::clicked, this, &Monitoring::ReadSettings);
    connect(saveButton.data(), &QPushButton::clicked, this, &Monitoring::SaveSettings);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    buttons->addStretch(2);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(mainBox);
    layout->addWidget(colourBox);
    layout->addLayout(buttons);
    ReadSettings();
    for (QCheckBox* c : {coordinatesCheck.data(), tableCheck.data(), sortedCheck.data()})
        connect(c, &QCheckBox::toggled, this, &Monitoring::isChanged);
    for (QSpinBox* sp : {repaintSpin.data(), daysSpin.data()})
        connect(sp, QOverload<int>::of(&QSpinBox::valueChanged), this, &Monitoring::isChanged);
    for (const QPointer<QLineEdit>& e : qAsConst(colourEdits))
        connect(e.data(), &QLineEdit::textChanged, this, &Monitoring::isChanged);
    return page;
}

void Monitoring::ReadSettings()
{
    if (!page)
        return;
    QSettings s(appDir + QStringLiteral("/Settings/Monitoring.ini"), QSettings::IniFormat);
    repaintSpin->setValue(s.value(QStringLiteral("Main/RepaintMainMapTimeout"), 333).toInt());
    daysSpin->setValue(s.value(QStringLiteral("Main/DaysToShowObjectInAlarms"), 14).toInt());
    coordinatesCheck->setChecked(s.value(QStringLiteral("Main/ShowCoordinates"), false).toBool());
    tableCheck->setChecked(s.value(QStringLiteral("Base/MainModelIsTable"), false).toBool());
    sortedCheck->setChecked(s.value(QStringLiteral("Base/TableIsDynamicSorted"), false).toBool());
    for (int i = 0; i < colourEdits.size(); ++i)
        colourEdits.at(i)->setText(
            s.value(QStringLiteral("CircleColors/") + colourKeys().at(i).first, colourKeys().at(i).second).toString());
    sortedCheck->setEnabled(tableCheck->isChecked());
    cancelButton->setEnabled(false);
    saveButton->setEnabled(false);
}

void Monitoring::SaveSettings()
{
    if (!page)
        return;
    {
        QSettings s(appDir + QStringLiteral("/Settings/Monitoring.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Main/ShowCoordinates"), coordinatesCheck->isChecked());
        s.setValue(QStringLiteral("Main/DaysToShowObjectInAlarms"), daysSpin->value());
        s.setValue(QStringLiteral("Main/RepaintMainMapTimeout"), repaintSpin->value());
        s.setValue(QStringLiteral("Base/MainModelIsTable"), tableCheck->isChecked());
        s.setValue(QStringLiteral("Base/TableIsDynamicSorted"), sortedCheck->isChecked());
        for (int i = 0; i < colourEdits.size(); ++i)
            s.setValue(QStringLiteral("CircleColors/") + colourKeys().at(i).first, colourEdits.at(i)->text());
        s.sync();
    }
    if (kernelNotifyer)
        kernelNotifyer->OnSettingsChanged();
    else
        LoadSettings();
    cancelButton->setEnabled(false);
    saveButton->setEnabled(false);
}

void Monitoring::SaveAndCloseSettings()
{
    SaveSettings();
    QWidget* w = page;
    for (int i = 0; i < 3 && w; ++i)
        w = w->parentWidget();
    if (w)
        w->close();
}

void Monitoring::isChanged()
{
    if (sortedCheck && tableCheck)
        sortedCheck->setEnabled(tableCheck->isChecked());
    if (cancelButton)
        cancelButton->setEnabled(true);
    if (saveButton)
        saveButton->setEnabled(true);
}

QLineEdit* Monitoring::colourEdit(int row) const
{
    return colourEdits.value(row).data();
}

QList<QPushButton*> Monitoring::colourButtons() const
{
    QList<QPushButton*> out;
    for (const QPointer<QPushButton>& b : colourPickers)
        out << b.data();
    return out;
}

void Monitoring::SelectColor()
{
    const int row = colourPickers.indexOf(qobject_cast<QPushButton*>(sender()));
    QLineEdit* edit = colourEdits.value(row);
    if (!edit)
        return;
    const QColor c = ClientPrompter::active()->getColor(GetColor(edit->text()), nullptr, QString());
    if (!c.isValid())
        return;
    edit->setText(c.alpha() == 255 ? c.name()
                                   : QStringLiteral("%1, %2, %3, %4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()));
}

// ---------------------------------------------------------------------------------------------
// Object card, route history

void Monitoring::ObjectCardShow()
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    v11(out) << qint32(GetObjectId(objectsTree->selectedIndex()));
    send("Objectkeep1", "Get_object_card_v2", data);
}

void Monitoring::ObjectCardSave(QMap<int, CardsProperty> map)
{
    if (!cardForm)
        return;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    v11(out) << qint32(cardForm->objectId);
    out << quint32(map.size());
    // Qt's map form: pairs from the last key to the first.
    for (auto it = map.constEnd(); it != map.constBegin();) {
        --it;
        out << qint32(it.key()) << it.value();
    }
    send("Objectkeep1", "Update_object_card_field", data);
}

void Monitoring::onCard(const QByteArray& data)
{
    if (!cardForm)
        return;
    // Edits not stored yet are the operator's to keep or drop, not the answer's.
    if (cardForm->isVisible() && cardForm->wasChange() == QMessageBox::Cancel)
        return;
    cardForm->Clear();
    QDataStream in(data);
    v11(in);
    qint32 id = 0, n = 0;
    in >> id >> n;
    cardForm->objectId = id;
    int k = 0;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        CardsProperty p;
        in >> p;
        if (in.status() != QDataStream::Ok)
            break;
        if (char(p.Visible & 0xff) == 'f' || !ObjectCardForm::shownType(p.Type))
            continue;
        cardForm->card.insert(k++, p);
        cardForm->SetField(p.Description, QVariant::Type(p.Type), p.Value, p.Visible);
    }
    cardForm->SetTitle(tr("Object %0").arg(objectName(id)));
    if (!cardForm->isVisible())
        cardForm->show();
}

void Monitoring::onHRouteQuery(int id)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    v11(out) << qint32(id);
    send("Routewatch1", "Get_history_route", data);
}

void Monitoring::onJTabCurrentChanged(int)
{
    if (historyForm && journalTabs)
        historyForm->setup(journalTabs->currentWidget() == historyForm, -1, QString());
}

// ---------------------------------------------------------------------------------------------
// Advanced search

void Monitoring::AdvancedSearch(bool on)
{
    if (!searchPanel)
        return;
    searchField->clear();
    if (!on) {
        searchPanel->hide();
        return;
    }
    searchPanel->resize(400, 100);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = searchPanel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        searchPanel->move(frame.topLeft());
    }
    searchPanel->show();
}

void Monitoring::AdvancedSearchSlot()
{
    if (!searchPanel)
        return;
    const QString text = searchField->text();
    if (!text.isEmpty()) {
        searchPanel->setCursor(Qt::WaitCursor);
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        v11(out) << text;
        send("Objectkeep1", "Advanced_search", data);
        return;
    }
    searchResultsModel->removeRows(0, searchResultsModel->rowCount());
    resultTable->hide();
    resultLabel->hide();
    QCoreApplication::processEvents();
    searchPanel->resize(400, 100);
}

void Monitoring::onSearchAnswer(const QByteArray& data)
{
    if (!searchPanel)
        return;
    searchResultsModel->removeRows(0, searchResultsModel->rowCount());
    resultLabel->show();
    resultTable->show();
    QDataStream in(data);
    v11(in);
    bool ok = false;
    in >> ok;
    if (ok) {
        qint32 n = 0;
        in >> n;
        for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
            qint32 id = 0;
            QByteArray name, value, property;
            QString description;
            in >> id >> name >> value >> description >> property;
            if (in.status() != QDataStream::Ok)
                break;
            auto* first = new QStandardItem(QString::fromUtf8(name));
            first->setData(id, Qt::UserRole);
            searchResultsModel->appendRow({first, new QStandardItem(QString::fromUtf8(value)), new QStandardItem(description)});
        }
        if (searchResultsModel->rowCount() > 0) {
            resultLabel->setText(tr("Result search"));
            searchPanel->resize(850, 500);
        } else {
            resultLabel->setText(tr("Nothing found"));
            resultTable->hide();
            searchPanel->resize(400, 100);
        }
    } else {
        QString error;
        in >> error;
        ClientPrompter::active()->critical(pluginPage, tr("Advanced search error"), error);
    }
    searchPanel->setCursor(Qt::ArrowCursor);
}

void Monitoring::AdvancedSearchSelectSlot(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const quint32 id = index.sibling(index.row(), 0).data(Qt::UserRole).toUInt();
    if (kernelNotifyer)
        kernelNotifyer->OnSelectIdObject(id);
    if (autoClose && searchPanel)
        searchPanel->reject();
}

void Monitoring::AdvancedSearchIsCloseSlot(bool on)
{
    autoClose = on;
}

// ---------------------------------------------------------------------------------------------
// Vehicles on the map

QStandardItem* Monitoring::selectedItem() const
{
    if (!objectsModel || !objectsTree)
        return nullptr;
    const QModelIndex src = toSource(objectsTree->selectedIndex());
    return src.isValid() ? objectsModel->itemFromIndex(src.sibling(src.row(), 0)) : nullptr;
}

bool Monitoring::recentAlarm(const MobData& record) const
{
    if (!TUtils::isAlarm(record))
        return false;
    const qint64 age = QDateTime::currentSecsSinceEpoch() - qint64(quint32(record.time_unix));
    return age <= qint64(daysToShowObjectInAlarms) * 86400;
}

void Monitoring::setVisibleCarsNg(QStandardItem* item, bool show, bool workMode)
{
    if (!item)
        return;
    auto* car = fromRole<MapQt::MapCar>(item->index(), RoleMarker);
    if (item->hasChildren() || !car) {
        for (int r = 0; r < item->rowCount(); ++r)
            setVisibleCarsNg(item->child(r, 0), show, workMode);
        return;
    }
    const MobData* record = fromRole<MobData>(item->index(), RoleRecord);
    car->visible = show || (record && recentAlarm(*record));
    if (workMode)
        onUpdateNavdataAt(item->index());
    else
        onUpdate(item->index());
}

void Monitoring::onUpdateNavdataAt(const QModelIndex& index)
{
    const QModelIndex first = index.sibling(index.row(), 0);
    const MobData* r = fromRole<MobData>(first, RoleRecord);
    auto* car = fromRole<MapQt::MapCar>(first, RoleMarker);
    bool working = true;
    if (r) {
        const QModelIndex selected = objectsTree->selectedIndex();
        if (selected.isValid() && selected.sibling(selected.row(), 0) == toView(first))
            setOperativeData(r);
        for (const Sensor& s : r->sensors) {
            if (s.type == 49) {
                working = s.value < 5.0f;
                break;
            }
        }
        if (recentAlarm(*r))
            working = true;
    }
    if (car)
        car->visible = working;
    onUpdate(first);
}

void Monitoring::repaintNow()
{
    if (mapInterface)
        mapInterface->RepaintMap(mapIndex);
}

void Monitoring::GroupWorkOn()
{
    setVisibleCarsNg(selectedItem(), true, true);
    repaintNow();
}

void Monitoring::GroupShowOn()
{
    setVisibleCarsNg(selectedItem(), true, false);
    repaintNow();
}

void Monitoring::GroupShowOff()
{
    setVisibleCarsNg(selectedItem(), false, false);
    repaintNow();
}

void Monitoring::HideAllObjects()
{
    if (objectItems)
        for (QStandardItem* item : qAsConst(*objectItems))
            setVisibleCarsNg(item, false, false);
}

void Monitoring::ShowAllObjects()
{
    if (objectItems)
        for (QStandardItem* item : qAsConst(*objectItems))
            setVisibleCarsNg(item, true, false);
}

void Monitoring::ShowAllWorkObjects()
{
    if (objectItems)
        for (QStandardItem* item : qAsConst(*objectItems))
            setVisibleCarsNg(item, true, true);
}

void Monitoring::ObjectShowOnMap()
{
    setVisibleCarsNg(selectedItem(), showOnMapAction->isChecked(), false);
}

void Monitoring::mapStep(const MobData& record, MapQt::MapCar* car)
{
    if (car) {
        for (auto it = cars.begin(); it != cars.end(); ++it) {
            if (it.value() == car) {
                mapInterface->SetMapCoordinate(car->x, car->y, mapIndex, it.key());
                break;
            }
        }
        for (auto it = groups.begin(); it != groups.end(); ++it)
            if (it->cars.contains(car))
                centeringMap(it.value(), it.key());
    }
    auto t = traces.find(record.id);
    if (t == traces.end())
        return;
    MapQt::MapTrace* trace = t.value();
    int& capacity = traceCapacity[record.id];
    if (trace->count >= capacity) {
        // Grow by doubling: a long trace costs no copy per point.
        const int grown = qMax(16, capacity * 2);
        auto* points = new QPoint[grown];
        for (int i = 0; i < trace->count; ++i)
            points[i] = trace->points[i];
        delete[] trace->points;
        trace->points = points;
        capacity = grown;
    }
    trace->points[trace->count++] = QPoint(record.sens_1, record.sens_2);
}

void Monitoring::DynamicTrace()
{
    QStandardItem* item = selectedItem();
    const MobData* record = item ? fromRole<MobData>(item->index(), RoleRecord) : nullptr;
    if (!record)
        return;
    if (traceAction->isChecked()) {
        MapQt::DinamicMapModel* model = mapInterface ? mapInterface->GetMapModel(mapIndex) : nullptr;
        if (!model)
            return;
        if (!traceRegion || model->region(MapQt::RegionMonitoringTrace) != traceRegion) {
            // A region another model or a reload freed is not ours any more: start again.
            traceRegion = new MapQt::MapRegion;
            traceLayer = nullptr;
            traceObject = nullptr;
            traces.clear();
            traceCapacity.clear();
            model->removeRegion(MapQt::RegionMonitoringTrace);
            model->insert(MapQt::RegionMonitoringTrace, traceRegion);
        }
        if (!traceLayer) {
            traceLayer = new MapQt::MapLayer;
            traceRegion->layers.append(traceLayer);
        }
        if (!traceObject) {
            traceObject = new MapQt::MapObject;
            traceLayer->objects.append(traceObject);
        }
        if (traces.contains(record->id))
            return;
        auto* trace = new MapQt::MapTrace;
        trace->pen = new QPen(QBrush(Qt::gray), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        trace->setPoints(QVector<QPoint>{QPoint(record->sens_1, record->sens_2)});
        traceObject->primitives.append(trace);
        traces.insert(record->id, trace);
        traceCapacity.insert(record->id, 1);
    } else {
        MapQt::MapTrace* trace = traces.take(record->id);
        traceCapacity.remove(record->id);
        if (trace && traceObject) {
            traceObject->primitives.removeAll(trace);
            delete trace;
        }
    }
}

QModelIndex Monitoring::selectObjectByPrimitive(QStandardItem* item, qint64 marker) const
{
    if (!objectsModel)
        return QModelIndex();
    const int rows = item ? item->rowCount() : objectsModel->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStandardItem* child = item ? item->child(r, 0) : objectsModel->item(r, 0);
        if (!child)
            continue;
        if (qint64(child->data(RoleMarker).toULongLong()) == marker)
            return child->index();
        const QModelIndex below = selectObjectByPrimitive(child, marker);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

void Monitoring::OnDynamicObjectsClicked(QList<MapPrimitiveRib>* hits)
{
    MapQt::DinamicMapModel* model = mapInterface ? mapInterface->GetMapModel(mapIndex) : nullptr;
    if (!model || !hits || hits->isEmpty())
        return;
    const MapPrimitiveRib hit = hits->last();
    if (hit.region != MapQt::RegionVehicles)
        return;
    MapQt::MapRegion* region = model->region(hit.region);
    MapQt::MapLayer* layer = region ? region->layers.value(hit.layer, nullptr) : nullptr;
    MapQt::MapObject* object = layer ? layer->objects.value(hit.object, nullptr) : nullptr;
    MapQt::MapPrimitive* primitive = object ? object->primitives.value(hit.primitive, nullptr) : nullptr;
    if (!primitive)
        return;
    const QModelIndex src = selectObjectByPrimitive(nullptr, qint64(quintptr(primitive)));
    const QModelIndex view = toView(src);
    if (view.isValid())
        objectsTree->setCurrentIndex(view);
}

// ---------------------------------------------------------------------------------------------
// Map centring

namespace {

QPixmap checkMark()
{
    QPixmap pic(QStringLiteral(":/Pic/resources/ok.png"));
    if (!pic.isNull())
        return pic.scaled(32, 32);
    // Drawn when the picture is not built in.
    pic = QPixmap(32, 32);
    pic.fill(Qt::transparent);
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 150, 0), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygon({QPoint(6, 17), QPoint(13, 25), QPoint(27, 8)}));
    return pic;
}

bool isMarked(const QStandardItem* item)
{
    const QIcon icon = item->icon();
    return !icon.isNull() && icon.actualSize(QSize(64, 32)).width() == 64;
}

} // namespace

void Monitoring::doubleClicked(const QModelIndex& index)
{
    if (!index.isValid() || !objectsModel)
        return;
    const QModelIndex src = toSource(index.sibling(index.row(), 0));
    doubleClicked(objectsModel->itemFromIndex(src));
}

void Monitoring::doubleClicked(QStandardItem* item)
{
    if (!item)
        return;
    const MobData* record = fromRole<MobData>(item->index(), RoleRecord);
    if (!record || record->time_unix == 0)
        return;
    OnMapMoved();
    const QIcon own = item->icon();
    if (!own.isNull() && own.actualSize(QSize(64, 32)).width() == 32) {
        QPixmap marked(64, 32);
        marked.fill(Qt::transparent);
        {
            QPainter p(&marked);
            p.drawPixmap(0, 0, checkMark());
            p.drawPixmap(32, 0, own.pixmap(32, 32));
        }
        const QIcon icon(marked);
        const QModelIndexList same = objectsModel->match(objectsModel->index(0, 0), Qt::DisplayRole, item->text(), -1,
                                                         Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchCaseSensitive);
        for (const QModelIndex& i : same)
            if (QStandardItem* row = objectsModel->itemFromIndex(i))
                row->setIcon(icon);
    }
    setVisibleCarsNg(item, true, false);
    auto* car = fromRole<MapQt::MapCar>(item->index(), RoleMarker);
    if (!mapInterface || !car)
        return;
    const int w = mapInterface->GetActiveMap(mapIndex);
    if (w < 0)
        return;
    for (auto it = cars.begin(); it != cars.end();) {
        if (it.value() == car)
            it = cars.erase(it);
        else
            ++it;
    }
    cars.insert(w, car);
    if (MapQt::MapLayer* layer = connection ? connection->GetLayerObj() : nullptr) {
        QList<MapQt::MapObject*> mine;
        for (MapQt::MapObject* o : qAsConst(layer->objects))
            if (o->primitives.contains(car))
                mine << o;
        for (MapQt::MapObject* o : qAsConst(mine)) {
            layer->objects.removeOne(o);
            layer->objects.append(o);
        }
    }
    mapInterface->SetMapCoordinate(car->x, car->y, mapIndex, w);
}

void Monitoring::RemoveCenteredObject(QStandardItem* row, int window)
{
    if (!objectsModel)
        return;
    MapQt::MapCar* followedCar = cars.value(window, nullptr);
    const int rows = row ? row->rowCount() : objectsModel->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStandardItem* child = row ? row->child(r, 0) : objectsModel->item(r, 0);
        if (!child)
            continue;
        if (child->hasChildren()) {
            RemoveCenteredObject(child, window);
            continue;
        }
        auto* car = fromRole<MapQt::MapCar>(child->index(), RoleMarker);
        if (!followedCar || !car || !isMarked(child) || car->text != followedCar->text)
            continue;
        const QPixmap marked = child->icon().pixmap(64, 32);
        QPixmap own(32, 32);
        own.fill(Qt::transparent);
        {
            QPainter p(&own);
            p.drawPixmap(0, 0, marked, 32, 0, 32, 32);
        }
        child->setIcon(QIcon(own));
    }
}

void Monitoring::endInWindow(int w, bool following, bool group)
{
    if (following && cars.contains(w)) {
        RemoveCenteredObject(nullptr, w);
        cars.remove(w);
    }
    if (group && groups.contains(w)) {
        if (QStandardItem* row = groups.value(w).item)
            row->setIcon(QIcon());
        groups.remove(w);
    }
}

void Monitoring::OnMapMoved()
{
    if (!mapInterface)
        return;
    const int w = mapInterface->GetActiveMap(mapIndex);
    if (w >= 0)
        endInWindow(w, true, true);
}

void Monitoring::addCars(QStandardItem* item, QList<MapQt::MapCar*>* list)
{
    if (!item || !list)
        return;
    for (int r = 0; r < item->rowCount(); ++r) {
        QStandardItem* child = item->child(r, 0);
        if (!child)
            continue;
        if (child->hasChildren())
            addCars(child, list);
        else if (auto* car = fromRole<MapQt::MapCar>(child->index(), RoleMarker))
            list->append(car);
    }
}

void Monitoring::GroupCenter()
{
    QStandardItem* item = selectedItem();
    if (!item)
        return;
    QList<int> centred;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
        if (it->item == item)
            centred << it.key();
    if (!centred.isEmpty()) {
        for (int w : qAsConst(centred))
            endInWindow(w, true, true);
        return;
    }
    if (!mapInterface)
        return;
    const int w = mapInterface->GetActiveMap(mapIndex);
    if (w < 0)
        return;
    endInWindow(w, true, true);
    item->setIcon(QIcon(checkMark()));
    GroupData g;
    g.item = item;
    addCars(item, &g.cars);
    groups.insert(w, g);
    centeringMap(groups[w], w);
}

void Monitoring::centeringMap(GroupData& group, int w)
{
    if (!findInterface || !mapInterface)
        return;
    QList<QPoint> points;
    double sumX = 0, sumY = 0;
    for (MapQt::MapCar* car : qAsConst(group.cars)) {
        if (!car->visible)
            continue;
        points << QPoint(car->x, car->y);
        sumX += car->x;
        sumY += car->y;
    }
    if (points.isEmpty())
        return;
    const int s = findInterface->ComputeScale(points);
    const int cx = int(sumX / points.size());
    const int cy = int(sumY / points.size());
    const QRect r = mapInterface->GetGeometryWnd(mapIndex, w);
    const int width = r.right() - r.left() + 1;
    if (width > 0) {
        quint32 scale = quint32(s) * 1000u / quint32(width);
        if (scale < 200)
            scale = 200;
        mapInterface->SetScale(int(scale), mapIndex, w);
    }
    mapInterface->SetMapCoordinate(cx, cy, mapIndex, w);
    mapInterface->RepaintMap(mapIndex);
}

void Monitoring::OnChangeCountMaps(int view, int count)
{
    if (view != mapIndex)
        return;
    const QList<int> windows = groups.keys();
    for (int w : windows) {
        if (w < count)
            centeringMap(groups[w], w);
        else
            endInWindow(w, true, true);
    }
}

void Monitoring::dropMapPointers(const QModelIndex& parent, int first, int last)
{
    if (!objectsModel)
        return;
    QList<MapQt::MapCar*> gone;
    QSet<QStandardItem*> goneRows;
    std::function<void(QStandardItem*)> collect = [&](QStandardItem* it) {
        goneRows.insert(it);
        if (auto* car = fromRole<MapQt::MapCar>(it->index(), RoleMarker))
            gone << car;
        for (int r = 0; r < it->rowCount(); ++r)
            if (QStandardItem* c = it->child(r, 0))
                collect(c);
    };
    QStandardItem* p = objectsModel->itemFromIndex(parent);
    for (int r = first; r <= last; ++r)
        if (QStandardItem* it = p ? p->child(r, 0) : objectsModel->item(r, 0))
            collect(it);
    for (auto it = cars.begin(); it != cars.end();)
        it = gone.contains(it.value()) ? cars.erase(it) : std::next(it);
    for (auto it = groups.begin(); it != groups.end();) {
        if (goneRows.contains(it->item)) {
            it = groups.erase(it);
            continue;
        }
        for (MapQt::MapCar* car : qAsConst(gone))
            it->cars.removeAll(car);
        ++it;
    }
}
