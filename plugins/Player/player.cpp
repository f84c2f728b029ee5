// Player: construction, the plug-in operations, "/Settings/Player.ini" with its option page and
// the one monitoring setting read here.
#include "plugins/Player/player.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTranslator>
#include <QVBoxLayout>

#include <cmath>

#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "plugins/Player/formcursor.h"
#include "plugins/Player/mtoolbar.h"
#include "plugins/track/peakfilter.h"
#include "plugins/track/playroute.h"
#include "plugins/track/traceviewer.h"

KernelInterface* Player::pIKernel = nullptr;

// The tool bar pictures live in a static library: their registration must be asked for.
static void initPlayerResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(player);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {
const char* const kTableStyle = " QTableView { background-color: rgb(215, 215, 215); }";
const double kDefaultTimeStep = 0.3333333333;

QString playerGroup()
{
    return QStringLiteral("Player");
}

void styleTable(QTableView* view)
{
    view->setStyleSheet(QLatin1String(kTableStyle));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
}
} // namespace

Player::Player(const QString& dir)
    : appDir(clientApplicationDir(dir))
{
    initPlayerResources();
    translator = new QTranslator(this);
    if (loadClientTranslation(translator, appDir, appDir + QStringLiteral("/plugins"), QStringLiteral("Player")))
        QCoreApplication::installTranslator(translator);

    traceViewer = new TraceViewer(this);
    connect(traceViewer, &TraceViewer::reviewObjChecked_signal, this, &Player::reviewObjChecked);
    connect(traceViewer, &TraceViewer::setObjectByTime, this,
            static_cast<void (Player::*)(uint, QObject*)>(&Player::setPos));
    connect(traceViewer, QOverload<int>::of(&TraceViewer::viewParking), this, &Player::viewParking);

    progressDialog = new QProgressDialog(tr("Building route..."), tr("Cancel"), 0, 100);
    progressDialog->setAutoReset(false);
    progressDialog->reset();

    // Until a period is chosen the action says how to choose one.
    actInterval = new QAction(tr("Choose a period..."), this);
    actInterval->setWhatsThis(QStringLiteral("Interval"));
    connect(actInterval, &QAction::triggered, this, &Player::onOpen);
    actions.append(actInterval);

    buildToolBar();
    buildViews();
    LoadOwnSettings();
    LoadMonitoringSettings();
}

Player::~Player()
{
    stopTimer();
    // The drawing first, so no marker outlives its track.
    delete traceViewer;
    traceViewer = nullptr;
    currentRoute = nullptr;
    qDeleteAll(routes);
    routes.clear();
    delete progressDialog;
    delete toolBar;
    delete splitter;
    delete cursorLogs;
    delete cursorPackets;
    delete tableParking;
    delete menuRouteColor;
    delete optionWidget.data();
    if (!connectionName.isEmpty()) {
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
    }
}

void Player::buildToolBar()
{
    toolBar = new mToolBar(nullptr);
    toolBar->setStyleSheet(QStringLiteral(
        " QToolBar {  background-color: qlineargradient(spread:reflect, x1:0.995494, y1:1, x2:1, y2:0.159, "
        "stop:0 rgba(61, 61, 61, 255), stop:1 rgba(225, 225, 225, 255)); } "));

    menuBlackBox = new QMenu(toolBar);
    actOpenBlackBox = new QAction(QIcon(QStringLiteral(":/Pic/resources/open.png")), tr("Open 'BlackBox' file. "), this);
    actOpenBlackBox->setMenu(menuBlackBox);
    connect(actOpenBlackBox, &QAction::triggered, this, &Player::viewBlackBoxFile);
    actViewBlackBox = menuBlackBox->addAction(tr("Open 'BlackBox' file. ") + tr("View only"), this, &Player::viewBlackBoxFile);
    actSendBlackBox = menuBlackBox->addAction(tr("Open 'BlackBox' file. ") + tr("Write to DB"), this, &Player::sendBlackBoxFile);
    actViewBlackBoxMk7 = menuBlackBox->addAction(tr("Open 'BlackBox' file of MK. ") + tr("View only"), this,
                                                 &Player::viewBlackBoxFileMk7);
    actSendBlackBoxMk7 = menuBlackBox->addAction(tr("Open 'BlackBox' file of MK. ") + tr("Write to DB"), this,
                                                 &Player::sendBlackBoxFileMk7);
    toolBar->addAction(actOpenBlackBox);
    toolBar->addSeparator();

    spinSpeed = new QSpinBox;
    spinSpeed->setRange(1, 3600);
    spinSpeed->setValue(1);
    spinSpeed->setMaximumWidth(100);
    connect(spinSpeed, QOverload<int>::of(&QSpinBox::valueChanged), this, &Player::speedChanged);
    toolBar->addWidget(spinSpeed);
    toolBar->addSeparator();

    auto addPlay = [this](const char* icon, const QString& text, bool checkable, void (Player::*slot)()) {
        auto* a = new QAction(QIcon(QLatin1String(icon)), text, this);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, slot);
        toolBar->addAction(a);
        return a;
    };
    actStepBack = addPlay(":/Pic/resources/stepback-stick.png", tr("Step back"), false, &Player::stepBack);
    actPlayBack = addPlay(":/Pic/resources/stepback-one.png", tr("Play back"), true, &Player::playBack);
    actStop = addPlay(":/Pic/resources/pause.png", tr("Stop"), false, &Player::stop);
    actPlay = addPlay(":/Pic/resources/stepforward-one.png", tr("Play"), true, &Player::playForward);
    actStep = addPlay(":/Pic/resources/stepforward-stick.png", tr("Step"), false, &Player::stepForward);
    toolBar->addSeparator();

    slider = new QSlider(Qt::Horizontal);
    slider->setMinimumWidth(50);
    // The slider takes the width the bar has to spare, whatever the others need.
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slider->setFocusPolicy(Qt::WheelFocus);
    connect(slider, &QSlider::sliderMoved, this, &Player::sliderMoved);
    connect(slider, &QSlider::sliderReleased, this, &Player::sliderReleased);
    toolBar->addWidget(slider);
    toolBar->addSeparator();

    dateTimeEdit = new QDateTimeEdit(QDateTime(QDate(2009, 1, 1), QTime(0, 0)));
    dateTimeEdit->setDisplayFormat(QStringLiteral("hh:mm:ss dd.MM.yyyy"));
    // 190 pixels, unless the font needs more: the year was cut off.
    dateTimeEdit->setMinimumWidth(dateTimeEdit->sizeHint().width());
    dateTimeEdit->setMaximumWidth(qMax(190, dateTimeEdit->sizeHint().width()));
    connect(dateTimeEdit, &QDateTimeEdit::dateTimeChanged, this, &Player::dateTimeChanged);
    toolBar->addWidget(dateTimeEdit);
    toolBar->addSeparator();

    actShowParkIcons = new QAction(QIcon(QStringLiteral(":/Pic/resources/parking.png")), tr("Show park icons"), this);
    actShowParkIcons->setCheckable(true);
    actShowParkIcons->setChecked(true);
    connect(actShowParkIcons, &QAction::triggered, traceViewer, &TraceViewer::setShowParkIcon);
    toolBar->addAction(actShowParkIcons);

    menuViewMode = new QMenu(toolBar);
    actViewMode = new QAction(QIcon(QStringLiteral(":/Pic/resources/viewmode.png")), tr("Route view"), this);
    actViewMode->setMenu(menuViewMode);
    const QList<QPair<QString, int>> modes = {{tr("Vector"), 0},         {tr("Vector with N"), 2},
                                              {tr("Vector with time"), 4}, {tr("Circle"), 1},
                                              {tr("Circle with N"), 3},    {tr("Circle with time"), 5}};
    for (const auto& m : modes)
        menuViewMode->addAction(m.first)->setData(m.second);
    connect(menuViewMode, &QMenu::triggered, this, &Player::setViewMode);
    toolBar->addAction(actViewMode);

    actRouteColorGen = new QAction(QIcon(QStringLiteral(":/Pic/resources/marshrut_colors1.png")), tr("Colour of all routes"), this);
    connect(actRouteColorGen, &QAction::triggered, this, &Player::setRouteColorGen);
    toolBar->addAction(actRouteColorGen);

    actPeakFilter = new QAction(tr("No peaks"), this);
    actPeakFilter->setCheckable(true);
    actPeakFilter->setEnabled(false);
    connect(actPeakFilter, &QAction::triggered, this, &Player::onPeakFilter);
    toolBar->addAction(actPeakFilter);

    menuRouteColor = new QMenu;
    actRouteColorOne = menuRouteColor->addAction(tr("Route colour"), this, &Player::setRouteColorOne);

    connect(toolBar, &mToolBar::OnResizeEvent, this, &Player::resizeToolBarEvent);
}

void Player::buildViews()
{
    splitter = new QSplitter(Qt::Vertical);
    modelObjects = new QStandardItemModel(0, 1, this);
    modelObjects->setHorizontalHeaderLabels({tr("Objects")});
    tableObjects = new QTableView;
    tableObjects->setModel(modelObjects);
    styleTable(tableObjects);
    tableObjects->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(modelObjects, &QStandardItemModel::itemChanged, this, &Player::objectItemChanged);
    connect(tableObjects, &QTableView::clicked, this, &Player::tableObjsClicked);
    connect(tableObjects, &QTableView::pressed, this, &Player::tableObjsPressed);
    splitter->addWidget(tableObjects);

    modelParams = new QStandardItemModel(0, 2, this);
    modelParams->setHorizontalHeaderLabels({tr("Parameter"), tr("Value")});
    tableParams = new QTableView;
    tableParams->setModel(modelParams);
    styleTable(tableParams);
    tableParams->setColumnWidth(0, 70);
    tableParams->setColumnWidth(1, 70);
    splitter->addWidget(tableParams);

    modelLogs = new QStandardItemModel(this);
    cursorLogs = new FormCursor(modelLogs, nullptr);
    connect(cursorLogs, &FormCursor::activated, this, &Player::activatedLogs);
    connect(cursorLogs, &FormCursor::selected, this, &Player::selectedLogs);
    connect(cursorLogs, &FormCursor::readPage, this, &Player::readpageLogs);
    modelPackets = new QStandardItemModel(this);
    cursorPackets = new FormCursor(modelPackets, nullptr);
    connect(cursorPackets, &FormCursor::activated, this, &Player::activatedPackets);
    connect(cursorPackets, &FormCursor::selected, this, &Player::selectedPackets);
    connect(cursorPackets, &FormCursor::readPage, this, &Player::readpagePackets);

    modelParking = new QStandardItemModel(this);
    proxyParking = new QSortFilterProxyModel(this);
    proxyParking->setSourceModel(modelParking);
    proxyParking->setSortRole(Qt::UserRole + 1);
    tableParking = new QTableView;
    tableParking->setModel(proxyParking);
    styleTable(tableParking);
    tableParking->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableParking->setColumnWidth(0, 70);
    tableParking->setColumnWidth(1, 70);
    connect(tableParking, &QTableView::activated, this, &Player::activatedParking);
    connect(tableParking->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &Player::selectedParking);
}

QToolBar* Player::CentralBar()
{
    return toolBar;
}

QWidget* Player::PluginsTab(QTabWidget* tabs)
{
    pluginsTabWidget = tabs;
    return splitter;
}

QWidget* Player::JournalTab(QTabWidget* tabs)
{
    journalTabWidget = tabs;
    if (tabs) {
        tabs->setCurrentIndex(tabs->addTab(cursorPackets, tr("Packets")));
        tabs->setCurrentIndex(tabs->addTab(tableParking, tr("Parking")));
        tabs->setCurrentIndex(0);
    }
    return cursorLogs;
}

void Player::SetKernelInterface(KernelInterface* kernel)
{
    pIKernel = kernel;
    traceViewer->setKernelInterface(kernel);
    if (!kernel)
        return;
    queryModel = kernel->GetQueryModel();
    paramsDialog = kernel->GetDialogObjsFromTo();
    if (paramsDialog) {
        const QDateTime today(QDate::currentDate(), QTime(0, 0));
        paramsDialog->dateTimeEditFrom->setDateTime(today);
        paramsDialog->dateTimeEditTo->setDateTime(today.addDays(1));
        connect(paramsDialog, &QDialog::accepted, this, &Player::onEnterParams);
    }
    if (KernelNotifyer* n = kernel->GetKernelNotifyer()) {
        connect(n, &KernelNotifyer::OnSettingsChangedSignal, this, &Player::LoadMonitoringSettings);
        connect(n, &KernelNotifyer::OnDataToReportSignal, this, &Player::setDataReport);
        connect(n, &KernelNotifyer::OnTimeSelectedByReportSignal, this,
                static_cast<void (Player::*)(uint)>(&Player::setPos));
    }
}

void Player::SetMapModel(MapQt::DinamicMapModel* model, int index)
{
    Q_UNUSED(model);
    activeMap = index;
    traceViewer->setActiveMapModel(index);
    if (!paramsDialog)
        return;
    for (QWidget* w : {static_cast<QWidget*>(paramsDialog->radioPlayerWithReports),
                       static_cast<QWidget*>(paramsDialog->radioOnlyPlayer),
                       static_cast<QWidget*>(paramsDialog->radioOnlyReports),
                       static_cast<QWidget*>(paramsDialog->checkViewLogs),
                       static_cast<QWidget*>(paramsDialog->checkViewPackets)})
        w->setVisible(true);
    paramsDialog->radioPlayerWithReports->setChecked(true);
}

void Player::ChangeActiveMapModel(int index)
{
    // The drawing follows the active map (the region moves, never two copies).
    if (index < 0)
        return;
    activeMap = index;
    traceViewer->setActiveMapModel(index);
}

void Player::closeEvent(QCloseEvent* event)
{
    if (event)
        event->accept();
}

QSqlDatabase Player::currentDBase()
{
    return QSqlDatabase::database(connectionName, true);
}

void Player::setCheckStateObj(int id)
{
    for (int row = 0; row < modelObjects->rowCount(); ++row) {
        QStandardItem* item = modelObjects->item(row, 0);
        if (item && item->data(Qt::UserRole + 10).toInt() == id) {
            item->setData(Qt::Checked, Qt::CheckStateRole);
            return;
        }
    }
}

void Player::resizeToolBarEvent(QResizeEvent* event)
{
    Q_UNUSED(event);
    // In a main window the bar takes a row of its own: beside the host's bar, which shows the
    // loaded period, the slider had no room left.
    auto* window = qobject_cast<QMainWindow*>(toolBar->parentWidget());
    if (window && !window->toolBarBreak(toolBar))
        window->insertToolBarBreak(toolBar);
}

// ---------------------------------------------------------------------------------------------
// Settings.

QString Player::settingsFile() const
{
    return appDir + QStringLiteral("/Settings/Player.ini");
}

void Player::LoadOwnSettings()
{
    QSettings s(settingsFile(), QSettings::IniFormat);
    s.beginGroup(playerGroup());
    minParkingSeconds = s.value(QStringLiteral("MinLengthParking_Seconds"), QStringLiteral("60")).toInt();
    includeRepeatedNodes = s.value(QStringLiteral("IncludeRepeatedNodes"), false).toBool();
    timeStep = s.value(QStringLiteral("PlayerTimeStep"), QStringLiteral("0.3333333333")).toDouble();
    // A step of 0, below 0 or not a number would spin a zero-interval timer that never moves.
    if (!std::isfinite(timeStep) || timeStep <= 0)
        timeStep = kDefaultTimeStep;
    PeakFilter::minLengthParking = static_cast<unsigned int>(qMax(0, minParkingSeconds));
}

void Player::LoadMonitoringSettings()
{
    QSettings s(appDir + QStringLiteral("/Settings/Monitoring.ini"), QSettings::IniFormat);
    showCoordinates = s.value(QStringLiteral("Main/ShowCoordinates"), QStringLiteral("false")).toBool();
}

QWidget* Player::GetOptionWidget()
{
    auto* page = new QWidget;
    page->setObjectName(tr("Player"));
    auto* group = new QGroupBox(tr("Player"), page);
    auto* form = new QFormLayout(group);
    checkRepeatedNodes = new QCheckBox(tr("Include repeated nodes"), group);
    form->addRow(checkRepeatedNodes);
    spinMinParking = new QSpinBox(group);
    spinMinParking->setRange(0, 999);
    spinMinParking->setSingleStep(1);
    spinMinParking->setFixedWidth(100);
    form->addRow(tr("Min length parking, sec"), spinMinParking);
    spinTimeStep = new QDoubleSpinBox(group);
    spinTimeStep->setDecimals(6);
    spinTimeStep->setSingleStep(0.000001);
    spinTimeStep->setFixedWidth(100);
    form->addRow(tr("Player time step"), spinTimeStep);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(tr("OK"), page);
    buttonCancel = new QPushButton(tr("Cancel"), page);
    buttonSave = new QPushButton(tr("Save"), page);
    buttons->addWidget(ok);
    buttons->addWidget(buttonCancel);
    buttons->addWidget(buttonSave);
    buttons->addStretch(2);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &Player::SaveAndCloseSettings);
    connect(buttonSave, &QPushButton::clicked, this, &Player::SaveSettings);
    connect(buttonCancel, &QPushButton::clicked, this, &Player::ReadSettings);
    optionWidget = page;
    ReadSettings();
    connect(checkRepeatedNodes, &QCheckBox::toggled, this, &Player::isChanged);
    connect(spinMinParking, QOverload<int>::of(&QSpinBox::valueChanged), this, &Player::isChanged);
    connect(spinTimeStep, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &Player::isChanged);
    return page;
}

void Player::ReadSettings()
{
    if (!optionWidget)
        return;
    QSettings s(settingsFile(), QSettings::IniFormat);
    s.beginGroup(playerGroup());
    checkRepeatedNodes->setChecked(s.value(QStringLiteral("IncludeRepeatedNodes"), QStringLiteral("False")).toBool());
    spinMinParking->setValue(s.value(QStringLiteral("MinLengthParking_Seconds"), QStringLiteral("60")).toInt());
    spinTimeStep->setValue(s.value(QStringLiteral("PlayerTimeStep"), QStringLiteral("0.3333333333")).toDouble());
    buttonCancel->setEnabled(false);
    buttonSave->setEnabled(false);
}

void Player::isChanged()
{
    if (!optionWidget)
        return;
    buttonCancel->setEnabled(true);
    buttonSave->setEnabled(true);
}

void Player::SaveSettings()
{
    if (!optionWidget)
        return;
    {
        QSettings s(settingsFile(), QSettings::IniFormat);
        s.beginGroup(playerGroup());
        s.setValue(QStringLiteral("IncludeRepeatedNodes"), checkRepeatedNodes->isChecked());
        s.setValue(QStringLiteral("MinLengthParking_Seconds"), spinMinParking->value());
        s.setValue(QStringLiteral("PlayerTimeStep"), spinTimeStep->value());
        s.endGroup();
        s.sync();
        if (s.status() != QSettings::NoError)
            qWarning("Player: cannot write %s", qPrintable(settingsFile()));
    }
    LoadOwnSettings();
    if (pIKernel)
        if (KernelNotifyer* n = pIKernel->GetKernelNotifyer())
            n->OnSettingsChanged();
    buttonCancel->setEnabled(false);
    buttonSave->setEnabled(false);
}

void Player::SaveAndCloseSettings()
{
    SaveSettings();
    if (!optionWidget)
        return;
    // The shell's settings window holds the page three levels up.
    QWidget* w = optionWidget;
    for (int i = 0; i < 3 && w; ++i)
        w = w->parentWidget();
    if (w)
        w->close();
}

void Player::SessionEnded(SessionEnd why)
{
    Q_UNUSED(why)
    // A load under way holds the tracks: they go when it returns.
    if (loading) {
        forgetAfterLoad = true;
        return;
    }
    forgetSession();
}

// Nothing of the last user's objects stays: no track or marker on the map, no rows, no chosen
// objects, and no cursor opened for them.
void Player::forgetSession()
{
    forgetAfterLoad = false;
    freeTracks();
    for (QStandardItemModel* m : {modelObjects, modelParams, modelLogs, modelPackets, modelParking})
        m->removeRows(0, m->rowCount());
    selectedObjects.clear();
    stopStarts.clear();
    periodFrom = periodTo = 0;
    actInterval->setText(tr("Choose a period..."));
    actPeakFilter->setEnabled(false);
    dropConnection();
}
