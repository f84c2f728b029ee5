// The main window's construction, closing and destruction, and MainWindow().

#include "admin/Morvane/mwmorvane.h"

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QSslSocket>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QLibraryInfo>
#include <QTranslator>

#include "admin/Morvane/mwmorvaneform.h"
#include "common/clientlanguage.h"
#include "common/dialogs.h"
#include "renewal/renewal.h"
#include "renewal/renewaldialogs.h"

// The pictures live in a static library: their registration must be asked for.
static void initMorvaneResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(morvane);
        return true;
    }();
    Q_UNUSED(done);
}

mwMorvane::mwMorvane(QWidget* parent, const QString& dir)
    : QMainWindow(parent), appDir(dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir)
{
    initMorvaneResources();
    if (!Renewal::defaultPrompter())
        installRenewalDialogs();
    renewal = new Renewal;
    renewal->setApplicationDir(appDir);
    connect(renewal->timerUpdate, &QTimer::timeout, this, &mwMorvane::ExamineUpdateVersion);
    connect(renewal->timerQuestionUpdate, &QTimer::timeout, this, &mwMorvane::OnQuestionStartUpdate);

    setupTranslations();
    ui = new Ui_mwMorvaneClass;
    ui->setupUi(this);
    openLarger();
    setupTitles();
    setupMenus();
    setupScheme();
    setupFormActions();

    systemSettingsBox = new QWidget;
    systemSettingsBox->setObjectName(tr("System Settings"));
    systemSettingsBox->setEnabled(false);
    pluginSettingsBox = new QWidget;
    pluginSettingsBox->setObjectName(tr("Plugin Settings"));
    pluginSettingsBox->setEnabled(false);
    settingsWindowShown = false;

    pendingFrameSize = 0;
    loginDialog = new fdPassword;
    inputViewers.clear();
    arrowViewers.clear();

    removeEndedWorkingCopies();
    loadAdminPlugins();
    LoadSettings();

    protocolTimer = new QTimer(this);
    protocolTimer->setSingleShot(true);
    connect(protocolTimer, &QTimer::timeout, this, &mwMorvane::timeoutCheckProt);
    reconnectTimer = new QTimer(this);
    reconnectTimer->setSingleShot(true);
    connect(reconnectTimer, &QTimer::timeout, this, &mwMorvane::reconnect);
    handshakeTimer = new QTimer(this);
    handshakeTimer->setSingleShot(true);
    connect(handshakeTimer, &QTimer::timeout, this, &mwMorvane::handshakeOverdue);

    setupActiveUsers();
    setupNewKindDialog();
}

mwMorvane::~mwMorvane()
{
    // The socket goes with the window's children; its last signals must not reach a half-gone window.
    if (socket) {
        socket->disconnect(this);
        socket->abort();
    }
    // The scene has no parent; its items go with it while the menus they use are still there.
    delete scene;
    scene = nullptr;
    // Plug-ins stay loaded to the end; they are only forgotten here.
    plugins.clear();
    requesters.clear();
    delete usersModel;
    usersModel = nullptr;
    delete ui;
    delete newKindDialog;
    delete colourPicker;
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::removeTranslator(translators[i]);
        delete translators[i];
    }
    delete loginDialog;
    delete systemSettingsBox;
    delete pluginSettingsBox;
    // Top-level windows without a parent: they go with the panel.
    delete serverSettingsWindow;
    delete optionsWindow;
    delete renewal;
}

void mwMorvane::setupTranslations()
{
    // The panel's one language, which every admin plug-in follows: Russian where the system (or
    // the language chosen in Settings/Kalmo.ini) is Russian, else English as the sources hold it.
    const QString files[3] = {QStringLiteral("morvane.qm"), QStringLiteral("plugins/common.qm"),
                              QStringLiteral("plugins/Renewal.qm")};
    for (int i = 0; i < 3; ++i)
        translators[i] = installPanelTranslation(this, appDir, files[i]);
    // Qt's own texts (the buttons of its boxes and dialogs): shipped beside the panel, else Qt's.
    translators[3] = installPanelTranslation(this, appDir, QStringLiteral("plugins/qt_ru.qm"));
    if (!translators[3])
        translators[3] = installPanelTranslation(
            this, appDir, QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm"));
}

void mwMorvane::openLarger()
{
    // The form's 710 x 500 leaves a scheme and two docks no room: as large as a usual scheme and a
    // docked editor need, within the screen.
    QSize size(1200, 800);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size.expandedTo(QSize(710, 500)));
}

void mwMorvane::setupTitles()
{
    baseTitle = tr("Morvane");
    QSettings version(appDir + QStringLiteral("/version.ini"), QSettings::IniFormat);
    const QString revision = version.value(QStringLiteral("Base/revision")).toString();
    if (!revision.isEmpty())
        baseTitle += QStringLiteral(" [") + revision + QLatin1Char(']');
    setDisconnectedTitle();
}

void mwMorvane::setDisconnectedTitle()
{
    setWindowTitle(baseTitle + QStringLiteral(" [") + tr("disconnected") + QLatin1Char(']'));
}

void mwMorvane::setupMenus()
{
    programsMenu = menuBar()->addMenu(tr("Programms"));
    addItemMenu = menuBar()->addMenu(tr("&Add item"));
    operationsMenu = menuBar()->addMenu(tr("&Operations"));
    operationsMenu->addAction(ui->action_Arrow);
    operationsMenu->addAction(ui->action_Remove);
    operationsMenu->addAction(ui->action_DataView);
    operationsMenu->addAction(ui->action_LogsView);
    operationsMenu->addSeparator();

    auto make = [this](const QString& text, const char* shortcut) {
        auto* a = new QAction(text, this);
        a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        a->setStatusTip(text);
        a->setWhatsThis(text);
        return a;
    };
    QAction* exitAction = make(tr("Exit"), "Ctrl+W");
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    QAction* settingsAction = make(tr("Settings"), "Ctrl+L");
    connect(settingsAction, &QAction::triggered, this, &mwMorvane::ShowMorvaneOptionWidget);
    serverSettingsAction = make(tr("Server settings"), "Ctrl+P");
    connect(serverSettingsAction, &QAction::triggered, this, &mwMorvane::ShowServerOptionWidget);
    programsMenu->addAction(settingsAction);
    programsMenu->addAction(serverSettingsAction);
    programsMenu->addSeparator();
    programsMenu->addAction(exitAction);
    serverSettingsAction->setEnabled(false);
}

void mwMorvane::setupFormActions()
{
    connect(ui->action_Arrow, &QAction::triggered, this, &mwMorvane::addArrow);
    connect(ui->action_Select, &QAction::triggered, this, &mwMorvane::Select);
    connect(ui->action_Open, &QAction::triggered, this, &mwMorvane::Open);
    connect(ui->action_Save, &QAction::triggered, this, &mwMorvane::Save);
    connect(ui->action_Close, &QAction::triggered, this, &mwMorvane::CloseAdminSocket);
    connect(ui->action_Restart, &QAction::triggered, this, &mwMorvane::RestartProgramm);
    connect(ui->action_Remove, &QAction::triggered, this, &mwMorvane::RemoveItem);
    connect(ui->action_DataView, &QAction::triggered, this, &mwMorvane::ViewData_On);
    connect(ui->action_LogsView, &QAction::triggered, this, &mwMorvane::ReadLogs);
    connect(ui->action_Settings, &QAction::triggered, this, &mwMorvane::Plugin_Settings);
    connect(ui->action_About, &QAction::triggered, this, &mwMorvane::About_Plugin);
    connect(ui->action_AddNewPlugin, &QAction::triggered, this, &mwMorvane::getServersName);
    connect(ui->action_Reread, &QAction::triggered, this, &mwMorvane::Reread);
    ui->action_AddNewPlugin->setEnabled(false);
    ui->action_Reread->setEnabled(false);
    ui->action_Save->setEnabled(false);
}

void mwMorvane::setupActiveUsers()
{
    usersModel = new QStandardItemModel(this);
    ui->tableView->setModel(usersModel);
    usersModel->setColumnCount(3);
    usersModel->setHeaderData(0, Qt::Horizontal, tr("User"), Qt::EditRole);
    usersModel->setHeaderData(1, Qt::Horizontal, tr("Host"), Qt::EditRole);
    usersModel->setHeaderData(2, Qt::Horizontal, tr("Version"), Qt::EditRole);
    QTableView* table = ui->tableView;
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Address with its port and the client's version are read whole: each column takes its text's
    // width, and a narrow dock scrolls.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(false);
    // The dock takes the table's width once its texts are known; laid out at the next turn.
    const auto fitLater = [this] {
        if (usersFitDue)
            return;
        usersFitDue = true;
        QTimer::singleShot(0, this, &mwMorvane::fitActiveUsersDock);
    };
    connect(usersModel, &QAbstractItemModel::rowsInserted, this, fitLater);
    connect(usersModel, &QAbstractItemModel::dataChanged, this, fitLater);
    auto* disconnectAction = new QAction(tr("Disconnect user"), table);
    connect(disconnectAction, &QAction::triggered, this, &mwMorvane::onDisconnectUser);
    auto* messageAction = new QAction(tr("Send message to user"), table);
    connect(messageAction, &QAction::triggered, this, &mwMorvane::onSentMessageToUser);
    table->addAction(disconnectAction);
    table->addAction(messageAction);
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
}

QMainWindow* mwMorvane::MainWindow()
{
    return this;
}

void mwMorvane::closeEvent(QCloseEvent* event)
{
    // The diagram's edits go with the panel unless the user lets them; a save of them on its way
    // is waited for below, and asked about only if it was not stored.
    const bool schemeSaveOut = loggedIn && schemeSavesOut > 0;
    if (!pluginsMayClose()
        || (!schemeSaveOut
            && !mayDropSchemeEdits(tr("Exit"), tr("The scheme has unsaved edits: they are lost when the panel "
                                                  "closes. Close anyway?")))
        || (!closeWaiting && !mayDropSettingsEdits())) {
        closeWaiting = false;
        event->ignore();
        return;
    }
    if (awaitAnswersBeforeClosing()) {
        event->ignore();
        return;
    }
    // Live switches stay on at the servers unless they are switched off before the link goes.
    switchViewersOff();
    QMainWindow::closeEvent(event);
}
