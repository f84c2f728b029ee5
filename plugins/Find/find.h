#pragma once

// The find plug-in: the search tab pair over the map store's semantic objects (upper and lower
// tab sets, search history, preset places), the map-click inspector and hover hints, show on map
// with a blinking highlight, the information and links windows, and FindInterface, the map-search
// service of the other plug-ins (addresses from the map store or a reverse-geocoding service).
//
// One class spread over files, each opened by a comment on what it holds:
//   find.cpp            construction, the plug-in operations, destruction
//   find_events.cpp     map event slots, the highlight and its blinking, Esc, active map window
//   find_places.cpp     preset search places
//   find_settings.cpp   settings (Find.ini group "Main"), option page, "Allow mouse" profile entry
//   find_selection.cpp  row selection in the object lists
//   find_tabs.cpp       the tab pair: filling, emptying, lazy fill, from history steps, all links
//   find_history.cpp    navigation entries and the search history
//   find_showmap.cpp    show on map and zoom to a link
//   find_services.cpp   FindInterface operations and the reverse-geocoding call
//   find_store.cpp      the map-store connection and the table list
//   find_inspector.cpp  the map-click inspector
//   find_info.cpp       the information window and the field table
//   find_hints.cpp      hover hints
//   find_documents.cpp  linked documents
//
// Threads: everything runs in the GUI thread except the reverse-geocoding request, which runs in a
// thread of its own per call while the caller waits. Timer: shineTimer, 500 ms, blinks the
// highlight.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include "common/interfaces.h"
#include "common/profileonce.h"
#include "mapstore/place.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTranslator;

class FindTabWidget;
class GraphLinksDialog;
class Info_widget;
class MGraphObjects;
class MSemObject;
class MSemObjs;
class MSearchHistoryStep;

// Item data role of every object-list row: the address of the row's MSemObject.
constexpr int ObjectRole = Qt::UserRole + 4;
// Item data role of the links window's rows: the value its click signals hand on.
constexpr int LinkRole = Qt::UserRole + 5;
// Key of the highlight region in a map window's dynamic model.
constexpr int HighlightRegionKey = 106;

class Find : public QObject, public PluginInterface, public FindInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface FindInterface)
public:
    Find();
    ~Find() override;
    Find(const Find&) = delete;
    Find& operator=(const Find&) = delete;

    // PluginInterface (find.cpp; closeEvent, AnswerFromServer and GetOptionWidget: find_settings.cpp;
    // ChangeActiveMapModel: find_events.cpp)
    QString Name() override { return QStringLiteral("FindPlugin"); }
    QString Hint() override { return QStringLiteral("Find"); }
    // Holds places and map objects, none of the tracked objects.
    void SessionEnded(SessionEnd) override {}
    QWidget* PluginsTab() override;
    using PluginInterface::PluginsTab;
    QList<QAction*>* ListActions() override { return &actions; }
    void SetKernelInterface(KernelInterface* k) override;
    void SetMapModel(MapQt::DinamicMapModel* model, int i) override;
    void ChangeActiveMapModel(int index) override;
    void closeEvent(QCloseEvent* e) override;
    void AnswerFromServer(QByteArray& command, QByteArray& data) override;
    QWidget* GetOptionWidget() override;

    // FindInterface (find_services.cpp)
    QStringList GetWhereAbouts(int x, int y, int distance, int count) override;
    QString GetWhereAbouts(int x, int y, int distance) override;
    int get_polygons_by_graph_id(qint64 graphId, QList<int>* coords, QList<int>* counts) override;
    int ComputeScale(QList<QPoint> points) override;
    int getAddressPoint(char* settlement, int settlementLength, char* street, int streetLength, char* house,
                        int houseLength, int* x, int* y, bool flag) override;
    int getAddressPoint(char* region, char* settlement, int settlementLength, char* street, int streetLength,
                        char* house, int houseLength, int* x, int* y, bool flag1, bool flag2) override;
    QList<qint64>* get_all_objects_hit_by_point(int x, int y, QList<int>* layers, int level) override;
    bool get_Objs_Info_From_Polygon(int* points, int count, int tmplt, QStringList* lines) override;
    bool get_Objs_Info_From_Polygon2(int* points, int count, int tmplt, QStringList* lines) override;
    QList<qint64>* get_objects_by_coords(int x, int y, int halfSide, QList<int>* layers) override;
    QMap<long long, QList<int>> get_objs_coords_by_coords(int x, int y, int halfSide, QList<int>* layers) override;

    // The reverse-geocoding call: at most `count` address parts of (x, y) when count > 0
    // (find_services.cpp).
    QStringList GetWhereAboutsOsm(int x, int y, int count);

    // The map-store connection (find_store.cpp): true when the connection is open.
    bool create_Connection();

    // The tab pair (find_tabs.cpp).
    void TabFill(MSemObjs* objs, FindTabWidget* tab);
    void TabsClear(QTabWidget* tabs);
    bool FillTabs(MSemObject* topObj, bool fillTop, MSemObject* bottomObj, bool fillBottom);
    bool FillTabs(MSearchHistoryStep* prevStep, MSearchHistoryStep* nextStep);
    void FillTabsAnyway(MSemObject* upper, MSemObject* lower);

    // Row selection (find_selection.cpp).
    bool SetSelection(FindTabWidget* list, qint64 id);
    bool SetSelection(QTabWidget* set, MSemObject* obj);
    void SetTopSelection(MSearchHistoryStep* step);

    // The field table of the information window (find_info.cpp).
    void GetData(MSemObject* so, Info_widget* w);

    // The highlight (find_events.cpp). ClearDynamicObjs removes it from the model that holds it
    // and frees it. EnsureHighlight makes region, layer and object in the active map's model when
    // there is none and answers the object (null without a model); ClearHighlightTraces empties
    // the object's primitives; NewHighlightTrace is a blue trace of width 3 over the points
    // (pairs x, y), null without points.
    void ClearDynamicObjs();
    MapQt::MapObject* EnsureHighlight();
    void ClearHighlightTraces();
    static MapQt::MapTrace* NewHighlightTrace(const int* points, int count);

    // Settings read by the other parts (find_settings.cpp).
    Q_INVOKABLE bool UseOsmInfo() const { return useOsmInfo; }
    Q_INVOKABLE int Timeout() const { return timeout; }
    // "OsmBaseUrl" of group "Main": scheme and host of the reverse-geocoding service.
    Q_INVOKABLE QString OsmBaseUrl() const { return osmBaseUrl; }
    // The service used when "OsmBaseUrl" is absent or empty.
    static const char* const kDefaultOsmBaseUrl;
    // "Timeout" as stored, bounded to 1 to 999 (350 when it is no number).
    static int ClampTimeout(const QVariant& stored);
    // The profile message sent at close: the stream form (version 11) of a map holding the one
    // entry "FindPlugin/AllowMouse" = "1" or "0".
    static QByteArray ProfileMessage(bool allow);
    // The back end that "LoadFromSQL" of group "Base" of the map plug-in's settings file chooses:
    // 1 the database, 0 the map directory.
    static int ReadBaseType(const QString& lumoIni);
    // The application directory the plug-in reads its settings under.
    static QString AppDir();
    // The settings file "Settings/Find.ini".
    static QString SettingsFile();
    // The name shown for an object: field 1 as Windows-1251 text; "none" without field 1, "no
    // name" for an empty one; plain text (never rich text).
    static QString ObjectName(MSemObject* obj);
    // The list order of object names: a name that starts with a number (a house) by that number,
    // then by what follows it; others by character code.
    static bool NameLess(const QString& a, const QString& b);

    // Test seams: read-only views of the state the tests check (invokable, so a test reaches the
    // module's own copy of the class by name).
    Q_INVOKABLE QWidget* Panel() const;
    Q_INVOKABLE QTabWidget* TopTabs() const { return topTabs; }
    Q_INVOKABLE QTabWidget* BottomTabs() const { return bottomTabs; }
    Q_INVOKABLE QTabWidget* CopyBottomTabs() const { return copyBottomTabs; }
    Q_INVOKABLE QComboBox* PlacesCombo() const { return placesCombo; }
    Q_INVOKABLE QCheckBox* AllowMouse() const { return allowMouse; }
    Q_INVOKABLE int PlaceIndex() const { return placeIndex; }
    Q_INVOKABLE int PlaceCount() const { return places.size(); }
    Q_INVOKABLE int ActiveMap() const { return activeMap; }
    Q_INVOKABLE int BaseType() const { return baseType; }
    Q_INVOKABLE bool IsShining() const { return shineTimer.isActive(); }
    Q_INVOKABLE QDateTime LastMapEventTime() const { return lastMapEventTime; }
    Q_INVOKABLE QPoint MouseGlobalPos() const { return mouseGlobalPos; }
    Q_INVOKABLE int TabWidgetCount() const { return tabWidgets.size(); }
    Q_INVOKABLE QWidget* TabWidget(int i) const { return tabWidgets.value(i); }
    Q_INVOKABLE int HistoryCount() const;
    // Reads the saved places, fills the selector and shows the last place, as construction does.
    Q_INVOKABLE void ReloadPlaces();
    // Puts one highlight trace over the points (x, y pairs) into the active map's model, as show on
    // map does; the number of traces afterwards, -1 when there is no model.
    Q_INVOKABLE int AddHighlightTrace(const QList<int>& points);
    const QList<MPlace>& Places() const { return places; }
    const QTimer& ShineTimer() const { return shineTimer; }
    MapQt::MapObject* HighlightObject() const { return highlightObject; }
    MapQt::DinamicMapModel* HighlightModel() const { return highlightModel; }
    const QList<QWidget*>& TabWidgets() const { return tabWidgets; }
    GraphLinksDialog* InfoLinksDialog() const { return infoLinksDialog; }
    GraphLinksDialog* MapLinksDialog() const { return mapLinksDialog; }

public slots:
    void TestBtnClicked();
    void TopClicked(QModelIndex index);
    void BottomClicked(QModelIndex index);
    void TopDoubleClicked(QModelIndex index);
    void BottomDoubleClicked(QModelIndex index);
    void LinkUpBtnClicked();
    void AddPlaceBtnClicked();
    void ErasePlaceBtnClicked();
    void OnActivateMenu(QList<MSemObject*> objs);
    void OnShowOnMap(MSemObject* object);
    void OnShowInfo(MSemObject* so);
    void OnObjectsClicked(QList<qint64>* ids);
    void OnDynamicObjectsHinted(QList<MapPrimitiveRib>* lst);
    void OnDynamicObjectsClicked(QList<MapPrimitiveRib>* lst);
    void OnMapPrimitivesHinted(QList<MapPrimitiveRib>* lst, int x, int y);
    void OnMapPrimitivesClicked(QList<MapPrimitiveRib>* lst, int x, int y, QMouseEvent* e);
    void OnShineTimeOut();
    void sEscape();
    void DocLinkDoubleClicked(qint64 l);
    void GraphLinksClicked(int index);
    void GraphLinksDoubleClicked(qint64 value);
    void OnObjectsHinted(QList<qint64>* gol);
    void OnMapMouseMove(int x, int y, QMouseEvent* e);
    void FindPlace(int index);
    void on_change_BottomTab(int index);
    void on_change_TopTab(int index);
    void CopyBottomDoubleClicked(QModelIndex index);
    void read_list_of_existing_tables();
    void CopyBottomDocumentClicked(qint64 id);
    void Load_Profile();
    void ReadSettings();
    void SaveSettings();
    void SaveAndCloseSettings();
    void LoadSettings();
    void isChanged();

private:
    // Construction helpers (find.cpp).
    void buildWidgets();
    void connectNotifyer(Notifyer* n);
    void useMapDirectoryOf(const QString& lumoIni);
    // Preset places (find_places.cpp).
    void readPlaces();
    void fillPlacesCombo();
    void addPlaceItem(const QString& name);
    void writePlaces();
    // A new object by Sem_Id (null for 0 or when not found): a copy from the file base, or read
    // whole from the database.
    MSemObject* lookUpObject(qint64 semId, quint16 tmplt) const;
    // The array position after the last saved entry.
    int nextPlaceSlot() const;

    QTranslator* translator = nullptr;
    QDateTime lastMapEventTime;
    Notifyer* notifyer = nullptr;
    QPoint mouseGlobalPos;
    MSemObject* graphLinksObject = nullptr; // not owned
    QList<int> bottomTmpltNums;
    QList<int> topTmpltNums;
    QList<MPlace> places;
    int baseType = 0;
    QSqlDatabase db;
    QSqlError dbError;
    QStringList existingTables;
    MGraphObjects* graphObjects = nullptr;
    QList<qint64> excludedGraphIds;
    int placeIndex = 0;
    QTimer shineTimer;
    ConnectionInterface* connection = nullptr;
    QMap<QString, QByteArray>* profile = nullptr;
    GraphLinksDialog* mapLinksDialog = nullptr;
    GraphLinksDialog* infoLinksDialog = nullptr;
    GraphLinksDialog* fieldLinksDialog = nullptr;
    QSplitter* splitter = nullptr;
    QAction* addPlaceAction = nullptr;
    QAction* erasePlaceAction = nullptr;
    QAction* linkUpAction = nullptr;
    QCheckBox* allowMouse = nullptr;
    QTabWidget* topTabs = nullptr;
    QTabWidget* bottomTabs = nullptr;
    QTabWidget* copyBottomTabs = nullptr;
    QLabel* topLabel = nullptr;
    QLabel* bottomLabel = nullptr;
    int activeMap = 0;
    KernelInterface* kernelInterface = nullptr;
    MapInterface* mapInterface = nullptr;
    MapQt::DinamicMapModel* mapModel = nullptr;
    MapQt::MapRegion* highlightRegion = nullptr;
    MapQt::MapLayer* highlightLayer = nullptr;
    MapQt::MapObject* highlightObject = nullptr;
    QList<QAction*> actions;
    QList<QWidget*> tabWidgets;
    QComboBox* placesCombo = nullptr;
    Info_widget* infoWidget = nullptr;
    bool useOsmInfo = false;
    quint16 timeout = 350;
    QWidget* optionWidget = nullptr;
    QCheckBox* useOsmCheck = nullptr;
    QSpinBox* timeoutSpin = nullptr;

    // The model the highlight region was put into: the active map's model may change while the
    // highlight stands.
    MapQt::DinamicMapModel* highlightModel = nullptr;
    // "OsmBaseUrl" of group "Main" (not on the option page).
    QString osmBaseUrl;
    // Position in the saved "Places" array of each place of `places`.
    QList<int> placeSlots;
    // Saved entries whose lower object was not found: kept so every write of the array leaves
    // them in the file (position in the array, place).
    QList<QPair<int, MPlace>> unresolvedPlaces;
    // The map directory was set from the host's folder (and is given back at the end).
    bool mapDirSet = false;
    // Applies the profile once per user: a silent re-login brings the stored, older choice.
    ProfileOnce profileOnce;
    // "Cancel" and "Save" of the option page.
    QPushButton* cancelButton = nullptr;
    QPushButton* saveButton = nullptr;

    // -- F2 --
    // Tab pair helpers (find_tabs.cpp): a tab title shown as plain text; the connections of a new
    // list; the world view ("Country" with the objects of template 1) under a caption; the groups
    // of objects linked under an object (label, container owned by the caller), file base by
    // incoming-link field, database by template; the upper set rebuilt from those groups; the
    // object form's lower and upper sets; filling one upper page for an upper object.
    static QString TabTitle(const QString& text);
    void ConnectList(FindTabWidget* page, bool upper);
    FindTabWidget* ShowWorld(const QString& caption);
    QList<QPair<QString, MSemObjs*>> IncomingGroups(MSemObject* obj);
    void FillUpperGroups(MSemObject* upper, MSemObject* lower);
    void FillLowerObjectForm(MSemObject* bottomObj);
    void FillUpperObjectForm(MSemObject* topObj, MSemObject* bottomObj);
    void FillTopPage(int index, MSemObject* upper);
    // Navigation helpers (find_history.cpp): selects the first of objs[from..] found in the set;
    // the final selection of "LinkUp" with the file back end.
    bool SelectFirstOf(QTabWidget* set, const QList<MSemObject*>& objs, int from);
    void LinkUpSelection(MSearchHistoryStep* prev);

public:
    // Test seam (find_tabs.cpp): the step form from a step (pu, pl) to a step (nu, nl) of file
    // base objects by Sem_Id (0: no object; pu -1: no previous step); its result.
    Q_INVOKABLE bool ShowStepPair(qint64 pu, qint64 pl, qint64 nu, qint64 nl);

    // -- F3 --
private:
    // The information window, made on first use; `clear` empties its rows and lets the objects
    // they stood for go (find_inspector.cpp).
    GraphLinksDialog* InfoWindow(bool clear);
    // The back end's layer catalogue (Layers), loaded once.
    void LoadLayers();
    void InspectorObjectRows(MSemObject* object);
    void InspectorPlaceWindow(int templateNo);
    void InspectorHighlight(qint64 clicked);
    // The object read whole from the back end in use (find_info.cpp).
    MSemObject* ReadWholeObject(const MSemObject* so);
    void InfoLinkRows(MSemObject* obj, int row);
    void OpenDocumentsWindow(class MSem* value, const QString& text);
    Info_widget* FieldTable();
    void FieldTableDocuments(Info_widget* w, const QString& name, const QString& ids);
    // Hints (find_hints.cpp): the text of a named object, and the tool tip at the mouse.
    QString HintText(MSemObject* obj, const QString& name);
    void ShowHint(const QString& text);
};
