// Construction, the plug-in operations the host calls first (SetKernelInterface, SetMapModel,
// PluginsTab), the map-event binding and destruction.
#include "plugins/Find/find.h"

#include <QAction>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCodec>
#include <QToolBar>
#include <QTreeView>
#include <QTranslator>
#include <QVBoxLayout>

#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "mapstore/mapsearch.h"
#include "mapstore/msem.h"
#include "mapstore/whereabouts.h"
#include "plugins/Find/findtabwidget.h"
#include "plugins/Find/graphlinksdialog.h"
#include "plugins/Find/infowidget.h"

// No search step has been shown yet in this process.
static bool bFirstStart = true;

// A free function because Q_INIT_RESOURCE declares an external function and must be expanded
// outside any namespace.
static void initFindResources()
{
    // The initialiser of a local static runs once, so the resources are registered a single time
    // however many Find objects are made.
    static const bool done = [] {
        Q_INIT_RESOURCE(find);
        return true;
    }();
    Q_UNUSED(done);
}

// The order matters: the translator comes before the widgets, whose texts are translated as they
// are made; the back end is chosen before anything is read from it; and the places come last,
// because showing one uses the widgets, the lists and the information window.
Find::Find()
{
    initFindResources();

    translator = new QTranslator(this);
    if (loadClientTranslation(translator, AppDir(), AppDir() + QStringLiteral("/plugins"), QStringLiteral("Find")))
        QCoreApplication::installTranslator(translator);

    // 1 stands for the database and 0 for map files. The map library is told as well, so both
    // sides read from the same back end.
    baseType = ReadBaseType(AppDir() + QStringLiteral("/Settings/Lumo.ini"));
    set_Base_type(baseType);
    if (baseType == 0)
        useMapDirectoryOf(AppDir() + QStringLiteral("/Settings/Lumo.ini"));
    if (baseType == 1)
        create_Connection();
    else
        LoadSettings();

    placeIndex = 0;
    buildWidgets();
    // Only the interval is set here; the timer does not run until something starts it.
    shineTimer.setInterval(500);
    shineTimer.stop();
    connect(&shineTimer, &QTimer::timeout, this, &Find::OnShineTimeOut);
    activeMap = 0;

    // The template and table lists come before any place is shown: showing one reads them. The
    // lists an earlier plug-in object or search left are freed here.
    delete sos_settlements;
    sos_settlements = nullptr;
    delete sos_streets;
    sos_streets = nullptr;
    delete global_tmplts;
    // The new set stays in place even when it is not filled: without an open database the
    // templates are empty, not null.
    global_tmplts = new MTemplates;
    if (baseType == 1 && db.isOpen())
        read_templates_postgres(global_tmplts);
    delete p_strl_global_exist_tbls;
    p_strl_global_exist_tbls = new QStringList;
    read_list_of_existing_tables();
    p_strl_global_exist_tbls->append(existingTables);
    infoWidget = new Info_widget(nullptr);
    connect(infoWidget, &Info_widget::OnDocumentDoubleClicked, this, &Find::CopyBottomDocumentClicked);
    graphObjects = new MGraphObjects;
    graphObjects->list = new QList<MGraphObject*>;

    // Both tab sets report to the same slot. They are connected only now, so tab changes during
    // construction do not reach it before the objects above exist.
    connect(bottomTabs, &QTabWidget::currentChanged, this, &Find::on_change_BottomTab);
    connect(copyBottomTabs, &QTabWidget::currentChanged, this, &Find::on_change_BottomTab);
    ReloadPlaces();
}

// Reads the places again, refills the combo and shows the last place: with three places that is
// index 2. With none, nothing is shown and bFirstStart stays as it was, which leaves the first
// filling of the tabs to PluginsTab.
void Find::ReloadPlaces()
{
    readPlaces();
    fillPlacesCombo();
    if (!places.isEmpty()) {
        FindPlace(places.size() - 1);
        bFirstStart = false;
    }
}

// Builds the panel without showing it: a vertical splitter with the tool bar and top tabs above
// and the bottom tabs below. The splitter has no parent until PluginsTab puts it into a container.
// Slots are connected at the end, after the widgets they concern exist.
void Find::buildWidgets()
{
    splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("findSplitter"));

    auto* upper = new QWidget;
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setSpacing(1);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar;
    bar->setStyleSheet(QStringLiteral(
        " QToolBar {  background-color: qlineargradient(spread:reflect, x1:0.995494, y1:1, x2:1, y2:0.159, "
        "stop:0 rgba(61, 61, 61, 255), stop:1 rgba(225, 225, 225, 255)); } "));
    // The actions are children of this object, not of the bar, so they outlive the bar when the
    // splitter is deleted.
    linkUpAction = new QAction(QIcon(QStringLiteral(":/Pic/resources/up1.png")), tr("Up the link"), this);
    addPlaceAction = new QAction(QIcon(QStringLiteral(":/Pic/resources/add.png")), tr("Add place"), this);
    erasePlaceAction = new QAction(QIcon(QStringLiteral(":/Pic/resources/delete.png")), tr("Delete place"), this);
    bar->addAction(linkUpAction);
    bar->addAction(addPlaceAction);
    bar->addAction(erasePlaceAction);
    placesCombo = new QComboBox(bar);
    placesCombo->setObjectName(QStringLiteral("placesCombo"));
    // A long place name must not widen the bar past the panel (the check box went behind its
    // overflow): the combo keeps room for some twelve letters, a longer name shows whole as its tip.
    placesCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    placesCombo->setMinimumContentsLength(12);
    bar->addWidget(placesCombo);
    allowMouse = new QCheckBox(tr("Allow mouse"));
    allowMouse->setObjectName(QStringLiteral("allowMouse"));
    allowMouse->setChecked(true);
    bar->addWidget(allowMouse);
    // The panel keeps room for the whole bar.
    bar->setMinimumWidth(bar->sizeHint().width());
    upperLayout->addWidget(bar);
    topLabel = new QLabel(QStringLiteral("Top"));
    // Whatever text is set later shows literally, so a name with "<b>" in it is not read as
    // markup.
    topLabel->setTextFormat(Qt::PlainText);
    upperLayout->addWidget(topLabel);
    topTabs = new QTabWidget;
    topTabs->setObjectName(QStringLiteral("topTabs"));
    // The tab widget becomes the parent of the page, so the page goes with the splitter.
    auto* test = new FindTabWidget;
    topTabs->addTab(test, tr("Test"));
    connect(test->listView, &QTreeView::doubleClicked, this, &Find::TopDoubleClicked);
    upperLayout->addWidget(topTabs);
    splitter->addWidget(upper);

    auto* lower = new QWidget;
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setSpacing(1);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    bottomLabel = new QLabel(QStringLiteral("Bottom"));
    bottomLabel->setTextFormat(Qt::PlainText);
    lowerLayout->addWidget(bottomLabel);
    bottomTabs = new QTabWidget;
    bottomTabs->setObjectName(QStringLiteral("bottomTabs"));
    lowerLayout->addWidget(bottomTabs);
    splitter->addWidget(lower);
    // Both sets share the panel's height: the lower one, where houses are picked, started three
    // rows high. Each keeps room for some ten rows.
    for (QWidget* set : {upper, lower})
        set->setMinimumHeight(set->fontMetrics().height() * 14);
    // Equal factors share any extra height evenly when the panel grows.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    // Belongs to neither half of the splitter and has no parent yet, so the destructor deletes it
    // separately.
    copyBottomTabs = new QTabWidget;
    copyBottomTabs->setObjectName(QStringLiteral("copyBottomTabs"));

    connect(linkUpAction, &QAction::triggered, this, &Find::LinkUpBtnClicked);
    connect(addPlaceAction, &QAction::triggered, this, &Find::AddPlaceBtnClicked);
    connect(erasePlaceAction, &QAction::triggered, this, &Find::ErasePlaceBtnClicked);
    // activated comes only from a choice by the user, not from refilling the combo or setting its
    // index in code, so fillPlacesCombo does not start a search. The overload is named because Qt
    // 5 also has one with a string.
    connect(placesCombo, QOverload<int>::of(&QComboBox::activated), this, &Find::FindPlace);
}

// Stops the timer and empties the tabs while the widgets still exist, then deletes the widgets,
// then the data. Shared pointers are set to null after deletion, so that a later Find, which
// deletes some of them again in its constructor, deletes null.
Find::~Find()
{
    shineTimer.stop();
    ClearDynamicObjs();
    TabsClear(bottomTabs);
    TabsClear(copyBottomTabs);
    TabsClear(topTabs);
    // Takes the bar, the labels and both tab sets in it along; topTabs and bottomTabs must not be
    // used after this, which is why they are cleared above.
    delete splitter;
    splitter = nullptr;
    // The copy set and the field table may sit in the information window: each goes before it.
    delete copyBottomTabs;
    copyBottomTabs = nullptr;
    delete infoWidget;
    infoWidget = nullptr;
    delete GlobalSemBase;
    GlobalSemBase = nullptr;
    delete GlobalHistory;
    GlobalHistory = nullptr;
    delete GlobalGPL;
    GlobalGPL = nullptr;
    delete GNIPagesList;
    GNIPagesList = nullptr;
    delete mapLinksDialog;
    mapLinksDialog = nullptr;
    delete global_tmplts;
    global_tmplts = nullptr;
    delete p_strl_global_exist_tbls;
    p_strl_global_exist_tbls = nullptr;
    qDeleteAll(actions);
    actions.clear();
    delete infoLinksDialog;
    infoLinksDialog = nullptr;
    delete fieldLinksDialog;
    fieldLinksDialog = nullptr;
    places.clear();
    delete graphObjects;
    graphObjects = nullptr;
    // An installed translator must be taken out of the application before it dies with this
    // object.
    if (translator)
        QCoreApplication::removeTranslator(translator);
    // Only a directory that useMapDirectoryOf has set is withdrawn.
    if (mapDirSet)
        set_MapDir(QString());
}

// Points the map library at the directory named in the given settings file, for map files only:
// the constructor calls it when the base type is 0. It has to run before LoadSettings and the
// reading of places.
void Find::useMapDirectoryOf(const QString& lumoIni)
{
    // The library reads the map directory from the program's own folder; a host serving another
    // folder (TESSIL_CLIENT_DIR) has it in that folder's file, where the map plug-in reads it.
    if (AppDir() == QCoreApplication::applicationDirPath())
        return;
    // A missing key reads as an empty string and leaves the library's own directory in force.
    const QSettings lumo(lumoIni, QSettings::IniFormat);
    const QString dir = lumo.value(QStringLiteral("Base/PathToMap")).toString();
    if (dir.isEmpty())
        return;
    set_MapDir(dir);
    mapDirSet = true;
}

// Returns 1 when the settings ask for the database, otherwise 0. A missing file or key gives 0, as
// the value is then empty.
int Find::ReadBaseType(const QString& lumoIni)
{
    QSettings lumo(lumoIni, QSettings::IniFormat);
    lumo.beginGroup(QStringLiteral("Base"));
    // The map plug-in writes "LoadFromSql": the key is matched without regard to case, as the
    // ini files were on the system they come from, so both plug-ins use the same back end.
    QVariant v;
    // The exact spelling wins over the variants: with LoadFromSql=1 and LoadFromSQL=0 in the file
    // the result is 0. Without the exact one, the last variant listed counts.
    const QStringList keys = lumo.childKeys();
    for (const QString& k : keys) {
        if (k.compare(QLatin1String("LoadFromSQL"), Qt::CaseInsensitive) == 0) {
            v = lumo.value(k);
            if (k == QLatin1String("LoadFromSQL"))
                break;
        }
    }
    const QString t = v.toString().trimmed();
    // Values parsed from an ini file are strings, so they are judged by their text: "0", "False"
    // and blanks mean off, while "1", "true" or any other word means on.
    const bool on = v.type() == QVariant::Bool ? v.toBool()
                                                : !(t.isEmpty() || t == QLatin1String("0")
                                                    || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    return on ? 1 : 0;
}

QString Find::AppDir()
{
    return clientApplicationDir();
}

QString Find::SettingsFile()
{
    return AppDir() + QStringLiteral("/Settings/Find.ini");
}

// Takes the text of the object's entry number 1. "none" means there is no object or no such entry,
// "no name" that the entry is there but empty, so a caller gets a text to show in each case.
QString Find::ObjectName(MSemObject* obj)
{
    MSem* name = obj ? obj->FindSemByNum(1) : nullptr;
    if (!name)
        return QStringLiteral("none");
    // Looked up once and kept. Without the codec the Latin-1 fallback still gets ASCII right, but
    // not Cyrillic: byte 0xC0 would show as "À" instead of the Cyrillic "А".
    static QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    const QString text = codec ? codec->toUnicode(name->data) : QString::fromLatin1(name->data);
    return text.isEmpty() ? QStringLiteral("no name") : text;
}

// Gives the splitter itself, not the container PluginsTab wraps round it; it stays the property of
// this object.
QWidget* Find::Panel() const
{
    return splitter;
}

// Counts 0 both before the first history is made and for a history whose list is null.
int Find::HistoryCount() const
{
    return GlobalHistory && GlobalHistory->steps ? GlobalHistory->steps->size() : 0;
}

// Stores the kernel and fetches what it offers. A null kernel is stored too, and SetMapModel,
// PluginsTab and TestBtnClicked test for it. The notifier is only looked up here; its map events
// are bound in SetMapModel.
void Find::SetKernelInterface(KernelInterface* k)
{
    kernelInterface = k;
    if (!k)
        return;
    mapInterface = k->GetMapInterface();
    // Without a map interface the model and notifier become null instead of keeping the values of
    // an earlier kernel.
    mapModel = mapInterface ? mapInterface->GetMapModel(activeMap) : nullptr;
    notifyer = mapInterface ? mapInterface->GetMapNotifyer(activeMap) : nullptr;
    profile = k->GetProfile();
    connection = k->GetConnectionInterface();
    // The host may call this more than once; the unique connections keep a profile or settings
    // change from being handled twice.
    if (KernelNotifyer* kn = k->GetKernelNotifyer()) {
        connect(kn, &KernelNotifyer::OnProfileRecievedSignal, this, &Find::Load_Profile, Qt::UniqueConnection);
        connect(kn, &KernelNotifyer::OnSettingsChangedSignal, this, &Find::LoadSettings, Qt::UniqueConnection);
    }
}

// Binds all the map events this plug-in handles to one window's notifier. Nothing is disconnected
// here, so windows bound earlier go on reporting to the same slots. Unique connections work with
// member function slots only: replacing a slot with a lambda would lose the protection against
// double events.
void Find::connectNotifyer(Notifyer* n)
{
    if (!n)
        return;
    // Unique: a window bound twice (SetMapModel, then TestBtnClicked) still reports each event once.
    connect(n, &Notifyer::OnMapPrimitivesHintedSignal, this, &Find::OnMapPrimitivesHinted, Qt::UniqueConnection);
    connect(n, &Notifyer::OnMapPrimitivesClickedSignal, this, &Find::OnMapPrimitivesClicked, Qt::UniqueConnection);
    connect(n, &Notifyer::OnObjectsHintedSignal, this, &Find::OnObjectsHinted, Qt::UniqueConnection);
    connect(n, &Notifyer::OnObjectsClickedSignal, this, &Find::OnObjectsClicked, Qt::UniqueConnection);
    connect(n, &Notifyer::OnDynamicObjectsHintedSignal, this, &Find::OnDynamicObjectsHinted, Qt::UniqueConnection);
    connect(n, &Notifyer::OnMapMouseMoveSignal, this, &Find::OnMapMouseMove, Qt::UniqueConnection);
    connect(n, &Notifyer::OnDynamicObjectsClickedSignal, this, &Find::OnDynamicObjectsClicked, Qt::UniqueConnection);
    connect(n, &Notifyer::OnKeyPressEscSignal, this, &Find::sEscape, Qt::UniqueConnection);
}

// The model passed in is ignored: model and notifier are both fetched by the index, so that they
// belong to the same window. activeMap is not changed.
void Find::SetMapModel(MapQt::DinamicMapModel* model, int i)
{
    Q_UNUSED(model);
    if (!kernelInterface)
        return;
    mapInterface = kernelInterface->GetMapInterface();
    if (!mapInterface)
        return;
    mapModel = mapInterface->GetMapModel(i);
    notifyer = mapInterface->GetMapNotifyer(i);
    connectNotifyer(notifyer);
}

// Prepares the search history, fills the tabs if they need it and returns a new container holding
// the panel. With map files the history starts afresh at each call; with the database an existing
// one is kept, because the constructor may already have shown a place through it.
QWidget* Find::PluginsTab()
{
    if (baseType == 0) {
        delete GlobalHistory;
        GlobalHistory = new MSearchHistory;
        GlobalHistory->steps = new QList<MSearchHistoryStep*>;
        auto* step = new MSearchHistoryStep;
        GlobalHistory->append(step);
        FillTabs(nullptr, step);
    } else {
        if (!GlobalHistory)
            GlobalHistory = new MSearchHistory;
        MSearchHistoryStep* step = GlobalHistory->last();
        // A history without steps gets an empty one, since the lines below read step->upper and
        // step->lower.
        if (!step) {
            step = new MSearchHistoryStep;
            GlobalHistory->append(step);
        }
        // Skipped once a place has been shown, as filling the tabs from the start would replace
        // that result.
        if (bFirstStart)
            FillTabs(step->upper, true, step->lower, true);
    }
    // The flag is shared by the whole process, so a later Find object does not count as a first
    // start either.
    bFirstStart = false;

    // The assignment inside the condition is intended: it refreshes the member and tests it in one
    // go.
    if (kernelInterface && (mapInterface = kernelInterface->GetMapInterface())) {
        mapModel = mapInterface->GetMapModel(activeMap);
        notifyer = mapInterface->GetMapNotifyer(activeMap);
    }
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the splitter makes the container its parent. There is one splitter only, so a second
    // call moves it into the new container and leaves the earlier one empty.
    layout->addWidget(splitter);
    tabWidgets.append(container);
    if (baseType == 0)
        fillPlacesCombo();
    return container;
}

// Starts over with a history of one empty step and binds the map events of the active window
// again. The history is replaced even when there is no kernel or map interface; only the binding
// is then left out.
void Find::TestBtnClicked()
{
    delete GlobalHistory;
    GlobalHistory = new MSearchHistory;
    GlobalHistory->append(new MSearchHistoryStep);
    if (!kernelInterface || !(mapInterface = kernelInterface->GetMapInterface()))
        return;
    mapModel = mapInterface->GetMapModel(activeMap);
    // The old notifier has to be released before the member is overwritten below, as the member is
    // what the disconnecting goes through.
    if (notifyer) {
        disconnect(notifyer, &Notifyer::OnMapMouseMoveSignal, this, &Find::OnMapMouseMove);
        disconnect(notifyer, &Notifyer::OnObjectsClickedSignal, this, &Find::OnObjectsClicked);
        disconnect(notifyer, &Notifyer::OnDynamicObjectsHintedSignal, this, &Find::OnDynamicObjectsHinted);
        disconnect(notifyer, &Notifyer::OnMapPrimitivesHintedSignal, this, &Find::OnMapPrimitivesHinted);
        disconnect(notifyer, &Notifyer::OnObjectsHintedSignal, this, &Find::OnObjectsHinted);
    }
    // This is often the same notifier as before. The Esc signal was not disconnected above, so
    // only the unique connection keeps it from being handled twice.
    notifyer = mapInterface->GetMapNotifyer(activeMap);
    if (notifyer) {
        connect(notifyer, &Notifyer::OnMapPrimitivesHintedSignal, this, &Find::OnMapPrimitivesHinted, Qt::UniqueConnection);
        connect(notifyer, &Notifyer::OnObjectsHintedSignal, this, &Find::OnObjectsHinted, Qt::UniqueConnection);
        connect(notifyer, &Notifyer::OnObjectsClickedSignal, this, &Find::OnObjectsClicked, Qt::UniqueConnection);
        connect(notifyer, &Notifyer::OnDynamicObjectsHintedSignal, this, &Find::OnDynamicObjectsHinted, Qt::UniqueConnection);
        connect(notifyer, &Notifyer::OnMapMouseMoveSignal, this, &Find::OnMapMouseMove, Qt::UniqueConnection);
        connect(notifyer, &Notifyer::OnKeyPressEscSignal, this, &Find::sEscape, Qt::UniqueConnection);
    }
}
