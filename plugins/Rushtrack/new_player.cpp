// new_player: the plug-in object: what it answers to the shell, its window (side pane with the
// selection panel and the parameter table, journal pane with the tool bar over the time scale),
// the settings it reads, the profile switches, the hand-off to the reports and its lifecycle.
#include "plugins/Rushtrack/new_player.h"

#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "common/profilerefusal.h"
#include "common/calendar.h"
#include "common/treeobjcheckable.h"
#include "plugins/Rushtrack/complextimescale.h"
#include "plugins/Rushtrack/subscale.h"
#include "plugins/Rushtrack/widgetobjsfromto.h"
#include "plugins/track/peakfilter.h"
#include "plugins/track/playroute.h"
#include "plugins/track/traceviewer.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDataStream>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>

namespace {

// Today's local midnight and the next one, as Unix seconds.
QPair<uint, uint> todayPeriod()
{
    // The end is found by adding a calendar day, not 86400 seconds, so the period still ends at
    // midnight on a day when the clocks change and it lasts 23 or 25 hours.
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    return {uint(midnight.toSecsSinceEpoch()), uint(midnight.addDays(1).toSecsSinceEpoch())};
}

QString profileKey(const char* suffix)
{
    // "/MotoTime" becomes "RushtrackPlugin/MotoTime". Loading, saving and the check of the save's
    // answer all build their keys here, so the names stay the same in the three places.
    return QStringLiteral("RushtrackPlugin") + QLatin1String(suffix);
}

} // namespace

new_player::new_player(QObject* parent)
    : QObject(parent)
{
    // Set before anything is built: buildPanel copies this period into the two date edits and
    // buildJournal gives it to the time scale.
    const QPair<uint, uint> today = todayPeriod();
    requestFrom = today.first;
    requestTo = today.second;

    // Before any text is made, so every tr() below is translated.
    translator = new QTranslator(this);
    const QString appDir = clientApplicationDir();
    if (loadClientTranslation(translator, appDir, appDir + QStringLiteral("/plugins"), QStringLiteral("Rushtrack")))
        QCoreApplication::installTranslator(translator);

    // Made without a parent, like most of the widgets below; the destructor frees them in an order
    // of its own.
    playTimer = new QTimer;
    connect(playTimer, &QTimer::timeout, this, &new_player::timerUpdate);

    traceViewer = new TraceViewer;
    connect(traceViewer, &TraceViewer::reviewObjChecked_signal, this, &new_player::reviewObjChecked);
    connect(traceViewer, &TraceViewer::setObjectByTime, this,
            QOverload<uint, QObject*>::of(&new_player::setPos2));

    // The build order matters. The splitter needs the panel and the table, and buildMenus connects
    // to traceViewer, which therefore exists already.
    modelParking = new QStandardItemModel(0, 0);
    buildPanel();
    buildParameterTable();
    splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(panel);
    splitter->addWidget(tableParams);
    buildJournal();
    buildMenus();
    // Last step of the construction; the same method runs again each time the kernel reports
    // changed settings.
    LoadSettings();
}

new_player::~new_player()
{
    // Teardown goes from what can still call back to what is merely owned. The timer stops first,
    // so no playback step can run on half-freed data. currentRoute is cleared next, because
    // clearing the scale moves its flags and can still run the slots connected to them.
    playTimer->stop();
    currentRoute = nullptr;
    // The scale refers to the bands without owning them, so it lets go of them before they are
    // deleted.
    if (timeScale)
        timeScale->clearSubscales();
    for (const QList<Subscale*>& bands : qAsConst(subscales))
        qDeleteAll(bands);
    subscales.clear();
    // The splitter became the parent of the panel and the table when they were added. Deleting a
    // child first takes it off its parent's list, so the later delete of the splitter doesn't free
    // it twice.
    delete panel;
    delete traceViewer; // its drawing refers to the tracks: gone before them
    delete playTimer;
    delete tableParams;
    delete splitter;
    // Takes the tool bars and the time scale with it, since the grid layout made them its
    // children.
    delete journal;
    delete modelParking;
    qDeleteAll(routes);
    routes.clear();
    delete menuRouteColor;
    delete menuMore;
    // Frees the actions handed to the shell, which have no parent. The entries of the two menus
    // went with their menus.
    qDeleteAll(actions);
    if (translator)
        QCoreApplication::removeTranslator(translator);
}

void new_player::buildPanel()
{
    panel = new WidgetObjsFromTo(nullptr);
    // At the start nothing is loaded, so reading from a file is the one operation of the five that
    // is enabled. Cancel is hidden, not just disabled.
    panel->btnUpdate->setEnabled(false);
    panel->btnCancel->hide();
    panel->btnSaveInFile->setEnabled(false);
    panel->btnReadFromFile->setEnabled(true);
    panel->btnInReport->setEnabled(false);
    const QDateTime from = QDateTime::fromSecsSinceEpoch(requestFrom);
    panel->editFrom->setDateTime(from);
    panel->editTo->setDateTime(QDateTime::fromSecsSinceEpoch(requestTo));
    connect(panel->btnUpdate, &QPushButton::clicked, this, &new_player::clickedUpdate);
    connect(panel->btnCancel, &QPushButton::clicked, this, &new_player::clickedCancel);
    connect(panel->btnSaveInFile, &QPushButton::clicked, this, &new_player::SaveInFile);
    connect(panel->btnReadFromFile, &QPushButton::clicked, this, &new_player::ReadOutOfFile);
    connect(panel->btnInReport, &QPushButton::clicked, this, &new_player::ExportInReport);

    QTreeView* view = panel->tree->getTreeView();
    // One mouse click on a row sends both pressed and clicked, and a double click sends
    // doubleClicked as well, so these slots run in addition to one another.
    connect(view, &QTreeView::doubleClicked, this, &new_player::doubleClicked);
    connect(view, &QTreeView::clicked, this, &new_player::ObjsClicked);
    connect(view, &QTreeView::pressed, this, &new_player::tableObjsPressed);
    // The tree's own item model sits behind its proxy.
    if (auto* proxy = qobject_cast<QAbstractProxyModel*>(view->model()))
        if (auto* items = qobject_cast<QStandardItemModel*>(proxy->sourceModel()))
            connect(items, &QStandardItemModel::itemChanged, this, &new_player::objectItemChanged);
}

void new_player::buildParameterTable()
{
    // The model belongs to this object and not to the view, so deleting the table leaves it valid
    // until the QObject base frees its children.
    modelParams = new QStandardItemModel(0, 2, this);
    modelParams->setHorizontalHeaderLabels({tr("Name"), tr("Value")});
    tableParams = new QTableView;
    // Comes before the column widths: without a model the header has no sections to size.
    tableParams->setModel(modelParams);
    tableParams->setStyleSheet(QStringLiteral(" QTableView { background-color: rgb(215, 215, 215); }"));
    tableParams->setColumnWidth(0, 70);
    tableParams->setColumnWidth(1, 70);
    tableParams->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableParams->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableParams->verticalHeader()->hide();
    tableParams->horizontalHeader()->setStretchLastSection(true);
}

void new_player::buildJournal()
{
    const QString barStyle = QStringLiteral(
        " QToolBar {  background-color: qlineargradient(spread:reflect, x1:0.995494, y1:1, x2:1, y2:0.159, "
        "stop:0 rgba(61, 61, 61, 255), stop:1 rgba(225, 225, 225, 255)); } ");
    toolBar = new QToolBar;
    toolBar->setStyleSheet(barStyle);
    // The sums the dispatcher comes for on a row of their own: beside the play controls and the
    // flags they ended behind the overflow of a pane 1,000 pixels wide.
    sumsBar = new QToolBar;
    sumsBar->setStyleSheet(barStyle);
    journal = new QWidget;
    auto* grid = new QGridLayout(journal);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(toolBar, 0, 0);
    grid->addWidget(sumsBar, 1, 0);

    // Starts with today's period and disabled, since there is no track to move along yet.
    timeScale = new ComplexTimeScale(requestFrom, requestTo);
    timeScale->setEnabled(false);
    grid->addWidget(timeScale, 2, 0);
    // setCurTime and setStartTime before changeTimeSlot.
    connect(timeScale, &ComplexTimeScale::timeChanged, this, &new_player::setCurTime);
    connect(timeScale, &ComplexTimeScale::timeStartChanged, this, &new_player::setStartTime);
    connect(timeScale, &ComplexTimeScale::clickPrevious, this, &new_player::setPreviousTime);
    connect(timeScale, &ComplexTimeScale::clickStop, this, &new_player::stop);
    connect(timeScale, &ComplexTimeScale::clickNext, this, &new_player::setNextTime);
    connect(timeScale, &ComplexTimeScale::clickPlay, this, &new_player::play);
    // Slots run in the order of their connection. These two are connected after setCurTime and
    // setStartTime, so changeTimeSlot runs once the new flag time has been taken over; moving them
    // up would reverse that.
    connect(timeScale, &ComplexTimeScale::timeChanged, this, &new_player::changeTimeSlot);
    connect(timeScale, &ComplexTimeScale::timeStartChanged, this, &new_player::changeTimeSlot);
    // Called after the scale exists, because the bar's buttons are connected straight to the
    // scale's signals.
    buildToolBar();
}

QAction* new_player::addToolAction(const QString& text, const QString& icon)
{
    // The tool bar creates the action and owns it, so these actions aren't in the list the
    // destructor clears.
    return toolBar->addAction(QIcon(icon), text);
}

void new_player::buildToolBar()
{
    spinSpeed = new QSpinBox;
    spinSpeed->setToolTip(tr("Speed of player"));
    spinSpeed->setRange(1, 3600);
    spinSpeed->setValue(1);
    spinSpeed->setMaximumWidth(100);
    // Connected after the range and the value are set, so building the bar doesn't call
    // speedChanged.
    connect(spinSpeed, QOverload<int>::of(&QSpinBox::valueChanged), this, &new_player::speedChanged);
    toolBar->addWidget(spinSpeed);
    toolBar->addSeparator();

    actStepBack = addToolAction(tr("Step back"), QStringLiteral(":/Pic/resources/stepback-stick.png"));
    actPlayBack = addToolAction(tr("Play back"), QStringLiteral(":/Pic/resources/stepback-one.png"));
    actStop = addToolAction(tr("Stop"), QStringLiteral(":/Pic/resources/pause.png"));
    actPlay = addToolAction(tr("Play"), QStringLiteral(":/Pic/resources/stepforward-one.png"));
    actStep = addToolAction(tr("Step"), QStringLiteral(":/Pic/resources/stepforward-stick.png"));
    // The two play directions can show a pressed state; stop and the single steps are plain
    // triggers.
    actPlayBack->setCheckable(true);
    actPlay->setCheckable(true);
    connect(actStepBack, &QAction::triggered, this, &new_player::setPreviousTime);
    connect(actPlayBack, &QAction::triggered, this, &new_player::playPrevious);
    connect(actStop, &QAction::triggered, this, &new_player::stop);
    connect(actPlay, &QAction::triggered, this, &new_player::playNext);
    connect(actStep, &QAction::triggered, this, &new_player::setNextTime);
    toolBar->addSeparator();

    const QDateTime midnight = QDateTime::fromSecsSinceEpoch(todayPeriod().first);
    // Builds one flag's button and time edit and returns the edit. focus is a signal of the scale,
    // so a click on the button is passed on to the view without a slot here.
    auto flagEdit = [&](const char* icon, const QString& tip, const QString& editTip,
                        void (ComplexTimeScale::*focus)()) {
        auto* button = new QToolButton;
        button->setIcon(QIcon(QString::fromLatin1(icon)));
        button->setToolTip(tip);
        connect(button, &QToolButton::clicked, timeScale, focus);
        toolBar->addWidget(button);
        auto* edit = new QDateTimeEdit(midnight);
        edit->setDisplayFormat(QStringLiteral("hh:mm:ss dd.MM.yyyy"));
        edit->setToolTip(editTip);
        // 190 pixels, unless the font needs more: the year was cut off.
        edit->setMinimumWidth(edit->sizeHint().width());
        // The upper limit can't fall below the lower one: a size hint of 210 fixes the width at
        // 210, while a hint of 150 leaves 150 to 190.
        edit->setMaximumWidth(qMax(190, edit->sizeHint().width()));
        toolBar->addWidget(edit);
        return edit;
    };
    editStartFlag = flagEdit("://img/flag_red_1.png", tr("Start flag"), tr("Time of start flag"),
                             &ComplexTimeScale::focusOnLeftTimeSlider);
    // The edit already shows midnight when it is connected, so the initial value isn't taken for a
    // change made by the user.
    connect(editStartFlag, &QDateTimeEdit::dateTimeChanged, this, &new_player::dateTimeStartChanged);
    toolBar->addSeparator();
    editCurrentFlag = flagEdit("://img/flag_blue_1.png", tr("Current flag"), tr("Time of current flag"),
                               &ComplexTimeScale::focusOnRightTimeSlider);
    connect(editCurrentFlag, &QDateTimeEdit::dateTimeChanged, this,
            QOverload<const QDateTime&>::of(&new_player::dateTimeCurChanged));
    toolBar->addSeparator();

    // Filled here, in the middle of the tool bar's work, so that the sums come first and the
    // scale's actions are appended after them.
    buildSumsBar();

    // The scale's zoom and menu follow the sums: on the first row they went behind its overflow
    // in a journal 800 pixels wide.
    sumsBar->addSeparator();
    // Adds a button that sends one of the scale's own signals, which the view answers. Despite its
    // name the lambda adds to sumsBar, while the separators between the calls go to toolBar.
    auto scaleAction = [&](const QString& text, const char* icon, void (ComplexTimeScale::*signal)()) {
        QAction* a = sumsBar->addAction(QIcon(QString::fromLatin1(icon)), text);
        connect(a, &QAction::triggered, timeScale, signal);
    };
    scaleAction(tr("zoom in"), ":/Pic/resources/zoom_in.png", &ComplexTimeScale::zoomIn);
    scaleAction(tr("zoom out"), ":/Pic/resources/zoom_out.png", &ComplexTimeScale::zoomOut);
    toolBar->addSeparator();
    // These two send the view's position signals, to its beginning and its end, although their
    // texts speak of zoom.
    scaleAction(tr("zoom left"), ":/Pic/resources/zoom_left.png", &ComplexTimeScale::positionViewAtBeginning);
    scaleAction(tr("zoom rigth"), ":/Pic/resources/zoom_rigth.png", &ComplexTimeScale::positionViewAtEnd);
    toolBar->addSeparator();
    scaleAction(tr("zoom reset"), ":/Pic/resources/zoom_reset.png", &ComplexTimeScale::zoomReset);
    QAction* more = sumsBar->addAction(QIcon(QStringLiteral(":/Pic/resources/dop_menu.png")), tr("More"));
    connect(more, &QAction::triggered, this, &new_player::tbMainPressed);
}

void new_player::buildSumsBar()
{
    sumsBar->addWidget(new QLabel(tr("Distance, km:")));
    editDistance = new QLineEdit(QStringLiteral("0.00"));
    editDistance->setToolTip(tr("Distance form red flag to blue flag"));
    checkRunEngine = new QCheckBox(tr("count engine running only"));
    // Checked before the connection is made, so ChangeStateRunCheck doesn't run while the bar is
    // still being built.
    checkRunEngine->setChecked(true);
    connect(checkRunEngine, &QCheckBox::stateChanged, this, &new_player::ChangeStateRunCheck);
    labelMotoTime = new QLabel(tr("Engine hours:"));
    editMotoTime = new QLineEdit(QStringLiteral("00:00:00"));
    editMotoTime->setToolTip(tr("Working hours form red flag to blue flag"));
    labelKettleTime = new QLabel(tr("Heater:"));
    editKettleTime = new QLineEdit(QStringLiteral("00:00:00"));
    editKettleTime->setToolTip(tr("Working time of heater form red flag to blue flag"));
    // Wide enough for the longest sums of a long period: 99999.99 km, 999:59:59.
    const auto fit = [](QLineEdit* e, const QString& longest) {
        e->setReadOnly(true);
        const QMargins m = e->textMargins() + e->contentsMargins();
        // Measures the longest text in the field's own font and adds the margins and the frame on
        // both sides. The width is fixed, so the fields don't move as the sums grow.
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(longest) + 4 + m.left() + m.right()
                         + 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) + 4);
    };
    fit(editDistance, QStringLiteral("99999.99"));
    fit(editMotoTime, QStringLiteral("999:59:59"));
    fit(editKettleTime, QStringLiteral("999:59:59"));
    sumsBar->addWidget(editDistance);
    // A widget placed directly in a tool bar is shown and hidden through the action that addWidget
    // returns, so that action is kept; hiding the check box itself wouldn't work.
    actRunEngine = sumsBar->addWidget(checkRunEngine);
    actRunEngine->setVisible(false);
    sumsBar->addSeparator();
    // Engine hours and heater sit in a plain widget with a layout, so their labels and fields can
    // be shown and hidden directly, as ShowKettleTime does.
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(labelMotoTime);
    h->addWidget(editMotoTime);
    h->addWidget(labelKettleTime);
    h->addWidget(editKettleTime);
    h->addStretch();
    // Hidden to match the Heater entry, which buildMenus leaves unchecked.
    labelKettleTime->hide();
    editKettleTime->hide();
    sumsBar->addWidget(box);
}

void new_player::buildMenus()
{
    menuMore = new QMenu;
    actMotoTime = menuMore->addAction(tr("Engine hours"));
    actKettleTime = menuMore->addAction(tr("Heater"));
    actMessages = menuMore->addAction(tr("Messages"));
    for (QAction* a : {actMotoTime, actKettleTime, actMessages})
        a->setCheckable(true);
    // These are the defaults when the profile holds no value: engine hours and messages on, heater
    // off. setChecked doesn't send triggered, so no slot runs here.
    actMotoTime->setChecked(true);
    actMessages->setChecked(true);
    connect(actMotoTime, &QAction::triggered, this, &new_player::ShowMotoTime);
    connect(actKettleTime, &QAction::triggered, this, &new_player::ShowKettleTime);
    connect(actMessages, &QAction::triggered, this, &new_player::ShowMessage);

    // Made without a parent because the actions go into the list that ListActions hands to the
    // shell; this object still frees them.
    actShowParkIcons = new QAction(QIcon(QStringLiteral(":/Pic/resources/parking.png")), tr("Show park icons"), nullptr);
    actShowParkIcons->setCheckable(true);
    actShowParkIcons->setChecked(true);
    actShowParkIcons->setWhatsThis(QStringLiteral("ShowParkIcon"));
    connect(actShowParkIcons, &QAction::triggered, traceViewer, &TraceViewer::setShowParkIcon);
    actPeakFilter = new QAction(tr("No peaks"), nullptr);
    actPeakFilter->setCheckable(true);
    actPeakFilter->setEnabled(false);
    actPeakFilter->setWhatsThis(QStringLiteral("PeakFilter"));
    connect(actPeakFilter, &QAction::triggered, this, &new_player::onPeakFilter);
    actions << actShowParkIcons << actPeakFilter;

    // A menu of its own with the one entry that recolours the current track.
    menuRouteColor = new QMenu;
    actRouteColorOne = menuRouteColor->addAction(tr("Route colour"));
    connect(actRouteColorOne, &QAction::triggered, this, &new_player::setRouteColorOne);
}

QString new_player::Name()
{
    // Not translated, and equal to the prefix that profileKey puts before the stored keys.
    // Changing one without the other would separate the plug-in's name from its saved switches.
    return QStringLiteral("RushtrackPlugin");
}

QString new_player::Hint()
{
    return QStringLiteral("Rushtrack");
}

QWidget* new_player::PluginsTab()
{
    // The shell gets the side pane to show, but the destructor of this object still deletes it.
    return splitter;
}

QWidget* new_player::JournalTab(QTabWidget* journalTabs)
{
    Q_UNUSED(journalTabs);
    return journal;
}

QList<QAction*>* new_player::ListActions()
{
    // Returns the address of the member, so the list must stay valid as long as the shell uses it.
    return &actions;
}

void new_player::SetKernelInterface(KernelInterface* kernel)
{
    // Stored and passed on even when null; the connections and the profile below need a real
    // kernel.
    kernelInterface = kernel;
    traceViewer->setKernelInterface(kernel);
    if (!kernel)
        return;
    if (KernelNotifyer* n = kernel->GetKernelNotifyer()) {
        connect(n, &KernelNotifyer::OnConnectToServerSignal, this, &new_player::ConnectToServer);
        connect(n, &KernelNotifyer::OnSettingsChangedSignal, this, &new_player::LoadSettings);
        connect(n, &KernelNotifyer::OnConnectionStateChangedSignal, this, &new_player::ChangeStateToServer);
        connect(n, &KernelNotifyer::OnTimeSelectedByReportSignal, this,
                QOverload<uint>::of(&new_player::dateTimeCurChanged));
        connect(n, &KernelNotifyer::OnProfileRecievedSignal, this, &new_player::Load_Profile);
    }
    // Keeps a pointer to the kernel's profile and reads nothing from it yet. Load_Profile does
    // that when the profile signal arrives.
    profile = kernel->GetProfile();
    connection = kernel->GetConnectionInterface();
}

void new_player::SetMapModel(MapQt::DinamicMapModel* model, int window)
{
    Q_UNUSED(model);
    activeMap = window;
    // The window number is what counts here; the model passed in is ignored, and the map interface
    // is asked for again on each change of window.
    if (kernelInterface)
        mapInterface = kernelInterface->GetMapInterface();
    traceViewer->setActiveMapModel(window);
}

void new_player::ChangeActiveMapModel(int window)
{
    // Null is fine as the model, because SetMapModel doesn't use it.
    SetMapModel(nullptr, window);
}

void new_player::LoadSettings()
{
    QSettings ini(clientApplicationDir() + QStringLiteral("/Settings/Player.ini"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Player"));
    // A value that is not a number reads as 0.
    minParkingSeconds = ini.value(QStringLiteral("MinLengthParking_Seconds"), kDefaultMinParking).toInt();
    // A static value of the filter, not a copy per track, so a changed setting reaches every user
    // of PeakFilter at once.
    PeakFilter::minLengthParking = minParkingSeconds;
    // A missing key gives the default, while a key with text such as "abc" gives 0.
    timeStep = ini.value(QStringLiteral("PlayerTimeStep"), kDefaultTimeStep).toDouble();
}

void new_player::Load_Profile()
{
    if (!profile)
        return;
    const struct
    {
        const char* suffix;
        QAction* action;
    } keys[] = {{"/MotoTime", actMotoTime}, {"/KettleTime", actKettleTime}, {"/ShowMessage", actMessages}};
    for (const auto& k : keys) {
        // A key missing from the profile leaves the switch as it is, so the defaults from
        // buildMenus survive an empty profile.
        const auto it = profile->constFind(profileKey(k.suffix));
        if (it == profile->constEnd())
            continue;
        // "1" switches on; "0", an empty value and text that isn't a number all read as 0 and
        // switch off.
        const bool on = QString::fromUtf8(it.value()).toInt() != 0;
        // Setting the mark in code doesn't send triggered, so the two slots that show or hide
        // fields are called by hand below.
        k.action->setChecked(on);
        if (k.action == actMotoTime)
            ShowMotoTime(on);
        else if (k.action == actKettleTime)
            ShowKettleTime(on);
    }
}

QByteArray new_player::profileData() const
{
    const QList<QPair<QString, QAction*>> keys = {
        {profileKey("/MotoTime"), actMotoTime},
        {profileKey("/KettleTime"), actKettleTime},
        {profileKey("/ShowMessage"), actMessages},
    };
    QMap<QString, QByteArray> map;
    for (const auto& k : keys)
        map.insert(k.first, k.second->isChecked() ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
    // The old map form: the count, then the entries from the last key to the first.
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // Pins the stream format, so the bytes don't depend on the Qt the client is built with.
    s.setVersion(QDataStream::Qt_4_5);
    s << quint32(map.size());
    // The map sorts by key, so the order written is the count 3, then ShowMessage, MotoTime,
    // KettleTime. The iterator starts past the last entry and therefore steps back before it is
    // read.
    for (auto it = map.constEnd(); it != map.constBegin();) {
        --it;
        s << it.key() << it.value();
    }
    return out;
}

// Saved at close: no window is left to tell.
void new_player::takeProfileSaved(const QByteArray& answer) const
{
    // The same three keys that profileData writes. A switch added there has to be added here and
    // in Load_Profile as well.
    ProfileRefusal::logNotStored(answer, {profileKey("/MotoTime"), profileKey("/KettleTime"), profileKey("/ShowMessage")},
                                 "Rushtrack");
}

void new_player::closeEvent(QCloseEvent* event)
{
    // Without a connection the switches aren't sent, and the window closes all the same. The
    // command goes out with this object as its last argument.
    if (connection) {
        QByteArray receiver = QByteArrayLiteral("Profilekeep1");
        QByteArray command = QByteArrayLiteral("Save_profile");
        QByteArray payload = profileData();
        connection->SetCommand(receiver, command, payload, this);
    }
    // A null event is accepted, so the save can also be started by a direct call.
    if (event)
        event->accept();
}

void new_player::ExportInReport()
{
    if (!kernelInterface || !kernelInterface->GetKernelNotifyer())
        return;
    const uint current = uint(timeScale->time());
    // A copy, so the list stays the same during the call even if it leads back here and changes
    // the selection.
    const QList<int> objects = selectedObjects;
    const uint to = uint(panel->editTo->dateTime().toSecsSinceEpoch());
    // The period comes from the date edits as they stand now, which can differ from requestFrom
    // and requestTo if the user has changed them since the last request.
    const uint from = uint(panel->editFrom->dateTime().toSecsSinceEpoch());
    kernelInterface->GetKernelNotifyer()->OnDataToReport(from, to, objects, current);
}

void new_player::ShowKettleTime(bool on)
{
    // The fields below change at once, even when the rebuild is put off because a request or a
    // load is running.
    rebuildForSwitch();
    labelKettleTime->setVisible(on);
    editKettleTime->setVisible(on);
}

void new_player::ShowMessage()
{
    // The slot needs no argument: the state is the check mark of actMessages, which has already
    // changed when triggered arrives.
    rebuildForSwitch();
}

// While a request is out or a load runs, a switch only records its state: the coming answer is
// built with it, and the panel stays busy until then.
void new_player::rebuildForSwitch()
{
    if (request.isAwaiting() || loading)
        return;
    ReadData();
}

void new_player::setRouteColorOne()
{
    if (!currentRoute)
        return;
    const QColor picked = QColorDialog::getColor(currentRoute->color, nullptr, tr("Select color for one route"));
    // The colour dialog runs its own event loop, so the current track can be gone by the time it
    // returns; that is why the pointer is tested a second time. An invalid colour means the user
    // cancelled.
    if (!picked.isValid() || !currentRoute)
        return;
    currentRoute->color = picked;
    // Hands all tracks to the viewer again, so that the drawing is made with the new colour.
    traceViewer->setup(&routes, modelParking);
}

QString new_player::toTimeFormat(int seconds)
{
    // A negative length is shown as zero, not with a minus sign.
    if (seconds < 0)
        return QStringLiteral("00:00:00");
    const auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    // 3725 seconds give 1 h, 2 min and 5 s, so "01:02:05". Hours don't wrap at a day and may take
    // more than two digits: 360000 seconds give "100:00:00".
    return two(seconds / 3600) + QLatin1Char(':') + two(seconds % 3600 / 60) + QLatin1Char(':') + two(seconds % 60);
}

QObject* new_player::testWidget(const QString& name) const
{
    // Built anew on each call, so it holds the current pointers. A widget must be listed here
    // before a test can reach it by name.
    const QMap<QString, QObject*> widgets = {
        {QStringLiteral("panel"), panel},
        {QStringLiteral("btnUpdate"), panel->btnUpdate},
        {QStringLiteral("btnCancel"), panel->btnCancel},
        {QStringLiteral("btnSaveInFile"), panel->btnSaveInFile},
        {QStringLiteral("btnReadFromFile"), panel->btnReadFromFile},
        {QStringLiteral("btnInReport"), panel->btnInReport},
        {QStringLiteral("editFrom"), panel->editFrom},
        {QStringLiteral("editTo"), panel->editTo},
        {QStringLiteral("tree"), panel->tree->getTreeView()},
        {QStringLiteral("editFind"), panel->editFind},
        {QStringLiteral("labelFind"), panel->labelFind},
        {QStringLiteral("btnClear"), panel->btnClear},
        {QStringLiteral("btnDateFrom"), panel->btnDateFrom},
        {QStringLiteral("btnDateTo"), panel->btnDateTo},
        {QStringLiteral("calendar"), panel->calendar},
        {QStringLiteral("timeScale"), timeScale},
        {QStringLiteral("spinSpeed"), spinSpeed},
        {QStringLiteral("editStartFlag"), editStartFlag},
        {QStringLiteral("editCurrentFlag"), editCurrentFlag},
        {QStringLiteral("editDistance"), editDistance},
        {QStringLiteral("editMotoTime"), editMotoTime},
        {QStringLiteral("editKettleTime"), editKettleTime},
        {QStringLiteral("toolBar"), toolBar},
        {QStringLiteral("actPlay"), actPlay},
        {QStringLiteral("actPlayBack"), actPlayBack},
        {QStringLiteral("actStop"), actStop},
        {QStringLiteral("actStep"), actStep},
        {QStringLiteral("actStepBack"), actStepBack},
        {QStringLiteral("actPeakFilter"), actPeakFilter},
        {QStringLiteral("actMotoTime"), actMotoTime},
        {QStringLiteral("actKettleTime"), actKettleTime},
        {QStringLiteral("actMessages"), actMessages},
        {QStringLiteral("playTimer"), playTimer},
        {QStringLiteral("modelParking"), modelParking},
    };
    // An unknown name gives null.
    return widgets.value(name);
}

QVariantMap new_player::testState() const
{
    QVariantMap tracks;
    for (PlayRoute* track : routes) {
        // count() without an argument is the number of parts and count(part) the points in one of
        // them, so parts of 3 and 4 points are reported as 7.
        int points = 0;
        for (int part = 0; part < track->count(); ++part)
            points += track->count(part);
        tracks.insert(QString::number(track->id), points);
    }
    QVariantMap trackTimes;
    // Keyed by id like the map above, so a test can look up one track in both with the same
    // string.
    for (PlayRoute* track : routes)
        trackTimes.insert(QString::number(track->id), track->current().time);
    QVariantList checked;
    for (int id : selectedObjects)
        checked << id;
    // A snapshot of the state by value. With no current track, selected is -1, its time 0 and its
    // colour an empty text. The two shown entries use isHidden, which tells whether a field itself
    // was hidden, and so they also hold while the journal isn't on screen.
    return {
        {QStringLiteral("mode"), mode},
        {QStringLiteral("playStep"), playStep},
        {QStringLiteral("playSpeed"), playSpeed},
        {QStringLiteral("timerActive"), playTimer->isActive()},
        {QStringLiteral("timerInterval"), playTimer->interval()},
        {QStringLiteral("selected"), currentRoute ? currentRoute->id : -1},
        {QStringLiteral("selectedTime"), currentRoute ? currentRoute->current().time : 0u},
        {QStringLiteral("selectedColor"), currentRoute ? currentRoute->color.name() : QString()},
        {QStringLiteral("tracks"), tracks},
        {QStringLiteral("trackTimes"), trackTimes},
        {QStringLiteral("from"), requestFrom},
        {QStringLiteral("to"), requestTo},
        {QStringLiteral("checked"), checked},
        {QStringLiteral("minParking"), minParkingSeconds},
        {QStringLiteral("peakMinParking"), PeakFilter::minLengthParking},
        {QStringLiteral("timeStep"), timeStep},
        {QStringLiteral("loading"), loading},
        {QStringLiteral("awaiting"), request.isAwaiting()},
        {QStringLiteral("status"), panel->statusBar->currentMessage()},
        {QStringLiteral("scaleTime"), timeScale->time()},
        {QStringLiteral("scaleStart"), timeScale->timeStart()},
        {QStringLiteral("scaleFrom"), timeScale->timeFrom()},
        {QStringLiteral("scaleTo"), timeScale->timeTo()},
        {QStringLiteral("scaleStatus"), timeScale->status()},
        {QStringLiteral("scaleEnabled"), timeScale->isEnabled()},
        {QStringLiteral("bands"), timeScale->subscales().size()},
        {QStringLiteral("parkingRows"), modelParking->rowCount()},
        {QStringLiteral("kettleShown"), !editKettleTime->isHidden()},
        {QStringLiteral("motoShown"), !editMotoTime->isHidden()},
    };
}
