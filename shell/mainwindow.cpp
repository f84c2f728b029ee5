#include "shell/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QJsonObject>
#include <QLibrary>
#include <QMenu>
#include <QMenuBar>
#include <QPluginLoader>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QSqlQueryModel>
#include <QStatusBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtMath>

#include "common/clientlanguage.h"
#include "common/closemodal.h"
#include "common/pagelabels.h"
#include "common/dialogs.h"
#include "shell/linkstatus.h"

#ifndef TESSIL_HOST_REVISION
#define TESSIL_HOST_REVISION "0:000000000000"
#endif

namespace {

constexpr double kEarthRadiusKm = 6378.14;
constexpr int kMaxMapWindows = 9;
// The window at first start, when the screen has room for it.
constexpr int kStartWidth = 1280;
constexpr int kStartHeight = 800;
// A page that needs more width than this scrolls sideways in its tab instead of widening the
// window beyond the screen.
constexpr int kWidePage = 640;
// The least widths the panel and the right side keep whatever their pages ask later, so that
// both and the splitter's handle stay within the start width.
constexpr int kPanelLeast = 600;
constexpr int kRightLeast = 640;
// The same for heights: with the menu, the tool bars, the status bar and a window manager's frame
// the panel and the right side (central tabs above the journal) stay within an 800-pixel screen.
constexpr int kPanelLeastHeight = 600;
constexpr int kCentralLeastHeight = 440;
constexpr int kJournalLeastHeight = 160;

// Qt's own texts (the buttons of message boxes, the menus of text fields) in the client's
// language, from Qt's translations folder; false for English or when Qt has none for it.
bool loadQtTranslation(QTranslator* translator, const QString& appDir)
{
    const QLocale locale = clientLocale(appDir);
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return false;
    return translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::location(QLibraryInfo::TranslationsPath));
}

} // namespace

void MainWindow::installPluginTranslations()
{
    const QLocale locale = clientLocale(appDir);
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return;
    const QDir folder(appDir + QStringLiteral("/plugins"));
    const QString common = QStringLiteral("common");
    QStringList done{common};
    for (const QString& tag : {locale.name(), locale.name().section(QLatin1Char('_'), 0, 0)})
        for (const QString& file : folder.entryList({QStringLiteral("*_") + tag + QStringLiteral(".qm")}, QDir::Files, QDir::Name)) {
            const QString name = file.left(file.size() - tag.size() - 4);
            if (done.contains(name))
                continue;
            auto* t = new QTranslator(this);
            if (t->load(folder.filePath(file))) {
                QCoreApplication::installTranslator(t);
                done << name;
            } else {
                delete t;
            }
        }
}

QString MainWindow::pageLabel(const QString& hint)
{
    return pagelabels::pageLabel(hint);
}

MainWindow::MainWindow(const QString& dir, QWidget* parent)
    : QMainWindow(parent),
      appDir(dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir),
      notifyer(this),
      objectsModel(new QStandardItemModel(this)),
      dialogObjs(nullptr),
      queryModel(new QSqlQueryModel(this)),
      standInPlayer(this),
      translator(new QTranslator(this)),
      qtTranslator(new QTranslator(this)),
      commonTranslator(new QTranslator(this))
{
    setObjectName(QStringLiteral("MainWindow"));
    // Before the first text of the window is made.
    if (loadClientTranslation(translator, appDir, appDir, QStringLiteral("MainWindow")))
        QCoreApplication::installTranslator(translator);
    if (loadQtTranslation(qtTranslator, appDir))
        QCoreApplication::installTranslator(qtTranslator);
    // The shared dialogs and the servers' fixed texts, beside the plug-ins.
    if (loadClientTranslation(commonTranslator, appDir, appDir + QStringLiteral("/plugins"), QStringLiteral("common")))
        QCoreApplication::installTranslator(commonTranslator);
    // Every plug-in's file too, before any plug-in is made: a plug-in builds windows of shared
    // libraries whose texts another plug-in's file holds, and some before it loads its own.
    installPluginTranslations();
    // Calendars and date fields name months and days in the client's language.
    QLocale::setDefault(clientLocale(appDir));
    // The period dialog only now, in that language.
    dialogObjs = new DialogObjsFromTo;

    // Left the plug-in panel; right the central tabs (tab 0: one tab per map window) above the journal.
    panel = new QTabWidget;
    panel->setObjectName(QStringLiteral("pluginPanel"));
    central = new QTabWidget;
    central->setObjectName(QStringLiteral("centralTabs"));
    maps = new QTabWidget;
    maps->setObjectName(QStringLiteral("mapTabs"));
    maps->setTabPosition(QTabWidget::South);
    central->addTab(maps, tr("Map"));
    journal = new QTabWidget;
    journal->setObjectName(QStringLiteral("journalTabs"));

    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(central);
    right->addWidget(journal);
    right->setStretchFactor(0, 4);
    right->setStretchFactor(1, 1);
    right->setSizes({600, 150});
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(panel);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    // Wide enough for the operative panels' tab row and their journals' columns.
    split->setSizes({460, 1140});
    setCentralWidget(split);

    toolBar = addToolBar(tr("Main"));
    toolBar->setObjectName(QStringLiteral("mainToolBar"));
    fileMenu = menuBar()->addMenu(tr("File"));
    fileMenu->addAction(tr("Settings..."), this, &MainWindow::openSettings);
    fileMenu->addSeparator();
    fileMenu->addAction(tr("Quit"), this, &QWidget::close, QKeySequence::Quit);

    linkState = new LinkStatus(&notifyer);
    statusBar()->addPermanentWidget(linkState);
}

MainWindow::~MainWindow()
{
    // Plug-ins go before everything they were handed.
    shutdown(nullptr);
    delete dialogObjs;
    dialogObjs = nullptr;
}

void MainWindow::readSettings()
{
    QSettings s(appDir + QStringLiteral("/Settings/Kalmo.ini"), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Main"));
    // Missing keys are written back with their defaults.
    if (!s.contains(QStringLiteral("MapWindows")))
        s.setValue(QStringLiteral("MapWindows"), 1);
    if (!s.contains(QStringLiteral("MapDirectory")))
        s.setValue(QStringLiteral("MapDirectory"), appDir + QStringLiteral("/Maps/"));
    bool ok = false;
    mapWindows = s.value(QStringLiteral("MapWindows")).toInt(&ok);
    if (!ok || mapWindows < 1 || mapWindows > kMaxMapWindows) {
        qWarning("MainWindow: MapWindows=%s is not 1 to %d; using 1",
                 qPrintable(s.value(QStringLiteral("MapWindows")).toString()), kMaxMapWindows);
        mapWindows = 1;
    }
    mapDirectory = s.value(QStringLiteral("MapDirectory")).toString();
    s.endGroup();
}

QList<MainWindow::Candidate> MainWindow::scanPlugins()
{
    QList<Candidate> out;
    QDir dir(appDir + QStringLiteral("/plugins/"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& name : files) {
        if (!QLibrary::isLibrary(name))
            continue;
        const QString path = dir.filePath(name);
        // The identifier is checked from the metadata, before any plug-in code runs.
        QPluginLoader loader(path);
        const QJsonObject meta = loader.metaData();
        if (meta.isEmpty()) {
            errors << QStringLiteral("%1: not a plug-in (%2)").arg(name, loader.errorString());
            continue;
        }
        if (meta.value(QStringLiteral("IID")).toString() != QLatin1String(PluginInterface_iid)) {
            errors << QStringLiteral("%1: not a client plug-in (%2)")
                          .arg(name, meta.value(QStringLiteral("IID")).toString());
            continue;
        }
        const QString role =
            meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Role")).toString();
        out.append({path, role});
    }
    return out;
}

VeltPlugin* MainWindow::instantiate(const Candidate& c)
{
    QPluginLoader loader(c.path);
    // The loader going out of scope leaves the library loaded: plug-ins are deleted, never unloaded.
    QObject* obj = loader.instance();
    const QString name = QFileInfo(c.path).fileName();
    if (!obj) {
        errors << QStringLiteral("%1: %2").arg(name, loader.errorString());
        return nullptr;
    }
    auto* iface = qobject_cast<PluginInterface*>(obj);
    if (!iface) {
        errors << QStringLiteral("%1: does not implement the plug-in interface").arg(name);
        delete obj;
        return nullptr;
    }
    auto* p = new VeltPlugin;
    p->plugin = iface;
    p->object = obj;
    p->fileName = name;
    return p;
}

int MainWindow::start()
{
    if (started)
        return plugins.size();
    started = true;

    readSettings();

    // Creation order: the map plug-in first, the connection plug-in last.
    const QList<Candidate> found = scanPlugins();
    QList<Candidate> order;
    for (const Candidate& c : found)
        if (c.role == QLatin1String("map"))
            order << c;
    for (const Candidate& c : found)
        if (c.role != QLatin1String("map") && c.role != QLatin1String("connection"))
            order << c;
    for (const Candidate& c : found)
        if (c.role == QLatin1String("connection"))
            order << c;

    QList<VeltPlugin*> loaded;
    for (const Candidate& c : qAsConst(order)) {
        if (VeltPlugin* p = instantiate(c))
            loaded << p;
    }
    // By file name, as found.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const VeltPlugin* a, const VeltPlugin* b) { return a->fileName < b->fileName; });

    VeltPlugin* connectionPlugin = nullptr;
    for (VeltPlugin* p : qAsConst(loaded)) {
        if (!mapPlugin && qobject_cast<MapInterface*>(p->object)) {
            mapPlugin = p;
            mapInterface = qobject_cast<MapInterface*>(p->object);
        } else if (!connectionPlugin && qobject_cast<ConnectionInterface*>(p->object)) {
            connectionPlugin = p;
            connection = qobject_cast<ConnectionInterface*>(p->object);
        }
        if (!findInterface)
            findInterface = qobject_cast<FindInterface*>(p->object);
        if (!playerInterface)
            playerInterface = qobject_cast<PlayerInterface*>(p->object);
    }
    if (mapPlugin)
        plugins << mapPlugin;
    if (connectionPlugin)
        plugins << connectionPlugin;
    for (VeltPlugin* p : qAsConst(loaded))
        if (p != mapPlugin && p != connectionPlugin)
            plugins << p;

    for (const QString& e : qAsConst(errors))
        qWarning("MainWindow: plug-in skipped: %s", qPrintable(e));

    linkState->setConnection(connection);
    // Before the plug-ins connect: they are told the last session ended before they take the
    // new one's link state and records.
    connect(&notifyer, &KernelNotifyer::OnConnectionStateChangedSignal, this, &MainWindow::onLinkState);
    connect(&notifyer, &KernelNotifyer::OnObjectsReceivedSignal, this, &MainWindow::onLoginSeen);
    for (VeltPlugin* p : qAsConst(plugins))
        p->plugin->SetKernelInterface(this);

    if (mapInterface) {
        int first = -1;
        for (int i = 0; i < mapWindows; ++i) {
            const int window = mapInterface->Initialise(maps, i == 0 ? -1 : first);
            if (i == 0)
                first = window;
            // The map's own start view until a profile places the windows.
            mapInterface->SetMapDirectory(mapDirectory, window);
            windowIndexes << window;
            if (QWidget* w = mapInterface->CentralTab(window)) {
                maps->addTab(w, tr("Map %1").arg(i + 1));
                placed.insert(w);
            }
            MapQt::DinamicMapModel* model = mapInterface->GetMapModel(window);
            for (VeltPlugin* p : qAsConst(plugins))
                p->plugin->SetMapModel(model, window);
            for (VeltPlugin* p : qAsConst(plugins))
                placeWidgets(p, window);
        }
    } else {
        for (VeltPlugin* p : qAsConst(plugins))
            placeWidgets(p, 0);
    }
    for (VeltPlugin* p : qAsConst(plugins))
        placeOnce(p);

    for (VeltPlugin* p : qAsConst(plugins))
        versions.insert(p->plugin->Hint(), p->plugin->GetPluginVersion());

    // Pages fill in after a login (long names, translated labels, a selected vehicle's details);
    // their sizes as measured now are kept, so that a page grown later is narrowed or shortened in
    // its tab instead of pushing the window, and its status bar, off the screen.
    panel->setMinimumWidth(qMin(panel->minimumSizeHint().width(), kPanelLeast));
    for (QTabWidget* tabs : {central, journal})
        tabs->setMinimumWidth(qMin(tabs->minimumSizeHint().width(), kRightLeast));
    panel->setMinimumHeight(qMin(panel->minimumSizeHint().height(), kPanelLeastHeight));
    central->setMinimumHeight(qMin(central->minimumSizeHint().height(), kCentralLeastHeight));
    journal->setMinimumHeight(qMin(journal->minimumSizeHint().height(), kJournalLeastHeight));

    toolBar->setVisible(!toolBar->actions().isEmpty());
    central->setCurrentIndex(0);
    panel->setCurrentIndex(0);
    activateMap(windowIndexes.value(0, 0));
    connect(maps, &QTabWidget::currentChanged, this, &MainWindow::onMapTabChanged);
    setWindowTitle(tr("Fleet monitoring %1").arg(GetKernelVersion()));
    return plugins.size();
}

void MainWindow::placeWidgets(VeltPlugin* p, int window)
{
    Q_UNUSED(window);
    PluginInterface* pi = p->plugin;
    if (QWidget* w = pi->CentralTab(); w && !placed.contains(w)) {
        addPage(central, w, pageLabel(pi->Hint()));
        placed.insert(w);
    }
    if (QWidget* w = pi->PluginsTab()) {
        hadPanelPage[p] = true;
        if (!placed.contains(w)) {
            addPage(panel, w, pageLabel(pi->Hint()));
            placed.insert(w);
        }
    }
}

void MainWindow::placeOnce(VeltPlugin* p)
{
    PluginInterface* pi = p->plugin;
    auto place = [this, pi](QTabWidget* tabs, QWidget* w) {
        // A plug-in may have added its page itself.
        if (!w || placed.contains(w))
            return;
        placed.insert(w);
        if (tabs->indexOf(w) < 0)
            addPage(tabs, w, pageLabel(pi->Hint()));
    };
    if (!hadPanelPage.value(p)) {
        QWidget* w = pi->PluginsTab(panel);
        if (!w)
            w = pi->PluginsTab(panel, maps);
        place(panel, w);
    }
    place(central, pi->CentralTab(central));
    place(journal, pi->JournalTab(journal));
    if (QToolBar* bar = pi->CentralBar(); bar && !placed.contains(bar)) {
        placed.insert(bar);
        addToolBar(Qt::TopToolBarArea, bar);
    }
    if (QList<QAction*>* actions = pi->ListActions(); actions && !actions->isEmpty()) {
        toolBar->addActions(*actions);
        QMenu* menu = menuBar()->addMenu(pageLabel(pi->Hint()));
        menu->addActions(*actions);
    }
}

void MainWindow::addPage(QTabWidget* tabs, QWidget* page, const QString& label)
{
    if (page->minimumSizeHint().width() <= kWidePage) {
        tabs->addTab(page, label);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    tabs->addTab(scroll, label);
}

void MainWindow::fitToScreen(const QRect& available)
{
    if (!toolBarsWrapped) {
        int row = 0;
        QToolBar* firstOfPlugins = nullptr;
        for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (bar->isHidden() || toolBarArea(bar) != Qt::TopToolBarArea)
                continue;
            row += bar->sizeHint().width();
            if (bar != toolBar && !firstOfPlugins)
                firstOfPlugins = bar;
        }
        if (firstOfPlugins && row > available.width()) {
            insertToolBarBreak(firstOfPlugins);
            toolBarsWrapped = true;
        }
    }
    // The frame's share is known once the window is shown; before that it counts as none.
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
    // The least sizes kept for the start size shrink with a smaller screen (1024 x 768), so the
    // tab areas and the splitter's handle stay within it.
    const double across = qMin(1.0, double(available.width() - frame.width()) / kStartWidth);
    const double down = qMin(1.0, double(available.height() - frame.height()) / kStartHeight);
    auto lower = [](QWidget* w, int width, int height) {
        w->setMinimumSize(qMin(w->minimumWidth(), width), qMin(w->minimumHeight(), height));
    };
    lower(panel, int(kPanelLeast * across), int(kPanelLeastHeight * down));
    lower(central, int(kRightLeast * across), int(kCentralLeastHeight * down));
    lower(journal, int(kRightLeast * across), int(kJournalLeastHeight * down));
    resize(qMin(kStartWidth, available.width() - frame.width()), qMin(kStartHeight, available.height() - frame.height()));
    if (!available.contains(frameGeometry()))
        move(available.topLeft());
}

void MainWindow::activateMap(int index)
{
    for (VeltPlugin* p : qAsConst(plugins))
        p->plugin->ChangeActiveMapModel(index);
    notifyer.OnChangeActiveMapModel(index);
}

void MainWindow::onMapTabChanged(int index)
{
    if (index >= 0 && index < windowIndexes.size() && !shutDown)
        activateMap(windowIndexes.at(index));
}

void MainWindow::onLinkState(bool connected)
{
    if (connected)
        onLoginSeen();
    else
        endSession(PluginInterface::SessionEnd::LinkEnded);
}

void MainWindow::onLoginSeen()
{
    const QString login = connection ? connection->GetLogin() : QString();
    if (login.isEmpty())
        return;
    if (!sessionLogin.isEmpty() && login != sessionLogin)
        endSession(PluginInterface::SessionEnd::UserChanged);
    sessionLogin = login;
}

void MainWindow::endSession(PluginInterface::SessionEnd why)
{
    if (shutDown)
        return;
    for (VeltPlugin* p : qAsConst(plugins))
        p->plugin->SessionEnded(why);
}

double MainWindow::GetDistance(int x1, int y1, int x2, int y2)
{
    // Great circle on a sphere; positions in 1e-7 degree, x the longitude.
    const double lon1 = qDegreesToRadians(x1 * 1e-7), lat1 = qDegreesToRadians(y1 * 1e-7);
    const double lon2 = qDegreesToRadians(x2 * 1e-7), lat2 = qDegreesToRadians(y2 * 1e-7);
    const double sLat = std::sin((lat2 - lat1) / 2), sLon = std::sin((lon2 - lon1) / 2);
    const double h = sLat * sLat + std::cos(lat1) * std::cos(lat2) * sLon * sLon;
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

PlayerInterface* MainWindow::GetPlayerInterface()
{
    if (playerInterface)
        return playerInterface;
    return &standInPlayer;
}

QString MainWindow::GetKernelVersion()
{
    QSettings v(appDir + QStringLiteral("/version.ini"), QSettings::IniFormat);
    QString revision = v.value(QStringLiteral("Base/revision")).toString();
    if (revision.isEmpty())
        revision = QStringLiteral(TESSIL_HOST_REVISION);
    return QStringLiteral("5.4.") + revision;
}

void MainWindow::QuitClient()
{
    // Plug-ins call this from inside their own handlers: the close waits for the event loop. A
    // modal box open at that moment (the server update's notice) is closed first, so that the
    // close runs from the main loop and nothing keeps the program alive.
    closeModalWindows(this);
    quitAsked = true;
    QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
}

QDialog* MainWindow::openSettings()
{
    // dialog -> tab widget -> page: the plug-ins close the dialog through the page's third ancestor.
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("settingsDialog"));
    dialog->setWindowTitle(tr("Settings"));
    auto* layout = new QVBoxLayout(dialog);
    auto* tabs = new QTabWidget(dialog);
    layout->addWidget(tabs);
    for (VeltPlugin* p : qAsConst(plugins)) {
        if (QWidget* page = p->plugin->GetOptionWidget())
            tabs->addTab(page, page->objectName());
    }
    dialog->resize(640, 480);
    dialog->show();
    return dialog;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The operator's quit: a plug-in with unsaved changes may keep the program open. A quit a
    // plug-in asked for (QuitClient) does not ask.
    if (started && !shutDown && !quitAsked) {
        for (VeltPlugin* p : qAsConst(plugins)) {
            if (!p->plugin->mayQuit()) {
                event->ignore();
                return;
            }
        }
    }
    shutdown(event);
    event->accept();
}

void MainWindow::shutdown(QCloseEvent* event)
{
    if (shutDown || !started)
        return;
    shutDown = true;
    QCloseEvent local;
    QCloseEvent* e = event ? event : &local;
    // While the map windows still exist.
    for (VeltPlugin* p : qAsConst(plugins))
        p->plugin->closeEvent(e);
    // Let what the plug-ins sent on closing ("Save_profile") leave.
    if (flushMs > 0) {
        QEventLoop loop;
        QTimer::singleShot(flushMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Reverse order: the map plug-in, first in the list, goes last.
    mapInterface = nullptr;
    connection = nullptr;
    linkState->setConnection(nullptr);
    findInterface = nullptr;
    playerInterface = nullptr;
    while (!plugins.isEmpty()) {
        VeltPlugin* p = plugins.takeLast();
        delete p->object;
        delete p;
    }
    mapPlugin = nullptr;
}
