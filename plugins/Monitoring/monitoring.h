#pragma once

// Monitoring: the dispatcher's live view. The object tree over the host's objects model with state
// colours, codes and counts, the details of the current object, object commands with their
// parameters, alarm and information windows with sounds, and the monitoring log.

#include <QColor>
#include <QDialog>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include <QVector>
#include <QHash>
#include <QIcon>

#include "common/interfaces.h"
#include "common/privatefolder.h"
#include "common/profileonce.h"

class QAction;
class QCheckBox;

class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class QTranslator;
class MonitoringSortProxy;
class TreeSortFilterProxyModel;
#include "plugins/Monitoring/histrouteform.h"
#include "plugins/Monitoring/objectcardform.h"
#include "plugins/Monitoring/objecteventwindow.h"
#include "plugins/megatree/qmegatreeview.h"


// The command parameter dialog: its object name carries "<command id>;<command>;<server>".
class formParamsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit formParamsDialog(QWidget* parent = nullptr);
    int paramCount = 0;
    QList<QByteArray> paramNames;
    QList<QWidget*> editors; // one per parameter; null where the type has no editor
    qint32 objectId = 0;     // the object the command window showed when the command was picked
};

class Monitoring : public QObject, public PluginInterface, public MonitoringInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface MonitoringInterface)
public:
    struct ViewHideMode
    {
        bool working = true;
        bool hideOnStop = false;
        bool showOnStart = false;
    };
    // A group kept in view by one map window: its markers when the centring started, its row.
    struct GroupData
    {
        QList<MapQt::MapCar*> cars;
        QStandardItem* item = nullptr;
    };

    explicit Monitoring(const QString& appDir = QString());
    ~Monitoring() override;

    // PluginInterface
    QString Name() override { return QStringLiteral("MonitoringPlugin"); }
    QString Hint() override { return QStringLiteral("Monitoring"); }
    QIcon Icon() override { return QIcon(); }
    QWidget* CentralTab() override { return nullptr; }
    QWidget* PluginsTab() override;
    QWidget* JournalTab(QTabWidget* journal) override;
    QList<QAction*>* ListActions() override { return nullptr; }
    void SetKernelInterface(KernelInterface* kernel) override;
    void SetMapModel(MapQt::DinamicMapModel* model, int index) override;
    void AnswerFromServer(QByteArray& command, QByteArray& data) override;
    void ActionFromServer(Kalmo::ActionMessages kind, QByteArray& text, MobData& record) override;
    void closeEvent(QCloseEvent* event) override;
    QWidget* GetOptionWidget() override;
    // The link lost or another user logged in: the log, the event windows and the Oper.check
    // page empty.
    void SessionEnded(SessionEnd why) override;

    static QColor GetColor(const QString& text);
    // The event code of an event text ({n} after its first character) and the text without it.
    static bool takeEventCode(QString& text, int* code);

    // For the host and tests.
    QMegaTreeView* tree() const { return objectsTree; }
    QStandardItemModel* details() const { return propertyModel; }
    ObjectEventWindowA* alarms() const { return alarmWindow; }
    ObjectEventWindowI* infos() const { return infoWindow; }
    QWidget* commands() const { return commandWindow; }
    formParamsDialog* parameters() const { return paramsDialog; }
    QAction* inactiveToggle() const { return inactiveAction; }
    QLineEdit* quickSearch() const { return searchEdit; }
    QWidget* alarmMap() const { return alarmMapWindow; }
    const QMap<int, QList<int>*>& personalSetup() const { return personal; }
    int repaintInterval() const { return repaintMainMapTimeout; }
    QColor stateColour(const QString& key) const { return colours.value(key); }
    int daysInAlarm() const { return daysToShowObjectInAlarms; }
    QString imageFolder() const;
    ObjectCardForm* card() const { return cardForm; }
    HistoryRouteForm* history() const { return historyForm; }
    QDialog* searchWindow() const { return searchPanel; }
    QLineEdit* searchText() const { return searchField; }
    QLabel* searchLabel() const { return resultLabel; }
    QTableView* searchTable() const { return resultTable; }
    QCheckBox* searchAutoClose() const { return autoCloseBox; }
    QTimer* searchDelay() const { return searchTimer; }
    QAction* searchToggle() const { return advancedSearchAction; }
    QStandardItemModel* searchResults() const { return searchResultsModel; }
    QMenu* objectActions() const { return objectMenu; }
    QMenu* groupActions() const { return groupMenu; }
    const QMap<int, MapQt::MapTrace*>& dynamicTraces() const { return traces; }
    const QMap<int, MapQt::MapCar*>& followed() const { return cars; }
    const QMap<int, GroupData>& centredGroups() const { return groups; }
    QList<QPushButton*> colourButtons() const;
    QLineEdit* colourEdit(int row) const;

    // ---- the host and the servers, implementation in monitoring.cpp
public slots:
    void ConnectToServer(QByteArray& connection);
    void layOutColumns();
    void Load_profile();
    void OnObjectsReceived();
    // The link's state: while it is down the tree, its counts and the details are shown greyed.
    void OnConnectionStateChanged(bool connected, QString host);
public:
    bool linkDown() const { return stale; }
private:
    QString objectName(qint32 id) const;
    void onPersonalSetup(const QByteArray& data);
    void onImage(const QByteArray& data);
    void send(const char* receiver, const char* command, const QByteArray& data);

    // ---- tree, statistics, live state and details, implementation in monitoring_tree.cpp
public slots:
    // Shows the row's state now.
    void onUpdate(const QModelIndex& index);
    // A new record behind the row: what counts every record (the trace) takes it at once; the
    // row, its marker and its details show the newest record at the next tick, once however many
    // came in between.
    void onRecord(const QModelIndex& index);
public:
    // Shows now the rows records came for since the last tick.
    void showPending();
    bool hasPending() const { return !pendingRows.isEmpty(); }
    // How often rows that got records are shown (default 250 ms).
    void setRowTickInterval(int ms) { rowTickMs = ms; }
public slots:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous);
    void selectIdObject(quint32 id);
    void contextMenuEvent(QPoint globalPos);
    void OnCollapseClicked();
    void ShowHideNotActiveObject();
    void UpdateStatistic();
    void on_State_clicked(quint32 id);
    void repaintMainMap();
private:
    QModelIndex toSource(const QModelIndex& viewIndex) const;
    QModelIndex toView(const QModelIndex& sourceIndex) const;
    qint32 GetObjectId(const QModelIndex& viewIndex) const;
    void setOperativeData(const MobData* record);
    // The record behind an objects-model row (null for a group row or another model); first
    // gets the row's first cell.
    const MobData* rowRecord(const QModelIndex& index, QModelIndex* first) const;
    // Shows pending rows for at most budgetMs (0: all of them), the rest at the next turn.
    void showPendingFor(int budgetMs);
    void announceRows(QVector<QModelIndex>& rows);
    QIcon stateDot(const QColor& colour);
    QString timeText(qint32 time) const;
    void UpdateActiveItemsStatistic(QStandardItem* item, int& all, int& active);
    // The operator's work on the tree, kept across a new tree (a re-login rebuilds it): rows are
    // found again by their path of group names and object ids.
    struct TreeWork
    {
        bool held = false;
        QSet<QString> expanded;     // group paths
        QString current;            // path of the current row
        QMap<int, qint32> followed; // map window -> object id
        QMap<int, QString> centred; // map window -> group path
    };
    QString rowPath(const QModelIndex& source) const;
    void keepTreeWork();
    void restoreTreeWork();

    // ---- object commands, implementation in monitoring_commands.cpp
public slots:
    void ObjectManagement();
    void ObjectSetmode();
    void ObjectConfig();
    void SomeButtonClicked();
    void formParamsAccepted();
private:
    void askCommands(int operation);
    void onObjectCommands(const QByteArray& data);
    void onCommandParams(const QByteArray& data);

    // ---- alarm and information events, implementation in monitoring_events.cpp
public slots:
    void onAcceptEvent(MobData record, QString name, QString message, quint32 time);
private:
    void showAlarmMap(const MobData& record);

    // ---- settings and the options page, implementation in monitoring_settings.cpp
public slots:
    void LoadSettings();
    void ReadSettings();
    void SaveSettings();
    void SaveAndCloseSettings();
    void isChanged();
    void SelectColor();

    // ---- object card, route history and advanced search, implementation in monitoring_search.cpp
public slots:
    void ObjectCardShow();
    void ObjectCardSave(QMap<int, CardsProperty> card);
    void onHRouteQuery(int id);
    void onJTabCurrentChanged(int index);
    void AdvancedSearch(bool on);
    void AdvancedSearchSlot();
    void AdvancedSearchSelectSlot(const QModelIndex& index);
    void AdvancedSearchIsCloseSlot(bool on);
public:
    // The panel's frame for a wanted size: centred on the screen's available area, within it.
    static QRect searchPanelGeometry(const QSize& wanted, const QRect& available);
private:
    void onCard(const QByteArray& data);
    void onCardSaved(const QByteArray& data);
    void onSearchAnswer(const QByteArray& data);
    void placeSearchPanel(const QSize& size);

    // ---- vehicles on the map, traces, following and centring, implementation in monitoring_map.cpp
public:
    void setVisibleCarsNg(QStandardItem* item, bool show, bool workMode);
    void onUpdateNavdataAt(const QModelIndex& index);
    QModelIndex selectObjectByPrimitive(QStandardItem* item, qint64 marker) const;
    void addCars(QStandardItem* item, QList<MapQt::MapCar*>* list);
    void centeringMap(GroupData& group, int window);
    void RemoveCenteredObject(QStandardItem* row, int window);
    // The marker's caption pen in the state colour (light gray for a transparent one, as the
    // tree's state circle), its background switched to black or white when the two are too alike
    // to read; the map draws a marker without a picture as an arrow in the pen's colour.
    static void setCaptionColours(MapQt::MapCar* car, const QColor& state);
public slots:
    void ObjectShowOnMap();
    void DynamicTrace();
    void GroupWorkOn();
    void GroupShowOn();
    void GroupShowOff();
    void HideAllObjects();
    void ShowAllObjects();
    void ShowAllWorkObjects();
    void OnDynamicObjectsClicked(QList<MapPrimitiveRib>* hits);
    void doubleClicked(const QModelIndex& index);
    void doubleClicked(QStandardItem* item);
    void OnMapMoved();
    void OnChangeCountMaps(int view, int count);
    void GroupCenter();
private:
    QStandardItem* selectedItem() const;
    bool recentAlarm(const MobData& record) const;
    // A followed marker or a centred group keeps its map window on it.
    void mapStep(MapQt::MapCar* car);
    // The record's point on the object's trace, where it has one.
    void traceStep(const MobData& record);
    void endInWindow(int window, bool following, bool group);
    void dropMapPointers(const QModelIndex& parent, int first, int last);
    void repaintNow();
    // Marks a followed object's rows, a centred group's row.
    void markFollowed(QStandardItem* item);
    void markCentred(QStandardItem* item);
    // Following and centring taken up again on the rows of a new tree.
    void restoreFollowing(int window, QStandardItem* item);
    void restoreCentring(int window, QStandardItem* item);

    // ---- members
    QString appDir;
    ConnectionInterface* connection = nullptr;
    QTranslator* translator = nullptr;
    QMultiHash<uint, QStandardItem*>* objectItems = nullptr;
    QMap<QString, QByteArray>* profile = nullptr;
    int alarmMapIndex = -1;
    int mapIndex = 0;
    Notifyer* mapNotifyer = nullptr;
    KernelInterface* kernel = nullptr;
    KernelNotifyer* kernelNotifyer = nullptr;
    // The login whose events the log and the event windows show.
    MapInterface* mapInterface = nullptr;
    FindInterface* findInterface = nullptr;
    MobData contextObject;

    QAction* showOnMapAction = nullptr;
    QAction* cardAction = nullptr;
    QAction* managementAction = nullptr;
    QAction* setModeAction = nullptr;
    QAction* configAction = nullptr;
    QAction* traceAction = nullptr;
    QLineEdit* searchEdit = nullptr;
    QAction* inactiveAction = nullptr;
    QCheckBox* showAddressBox = nullptr;
    QAction* collapseAction = nullptr;
    QMenu* objectMenu = nullptr;
    QMenu* groupMenu = nullptr;
    QPointer<QMegaTreeView> objectsTree;
    QPointer<QTableView> propertyTable;
    QStandardItemModel* objectsModel = nullptr;
    TreeSortFilterProxyModel* filterProxy = nullptr;
    MonitoringSortProxy* sortProxy = nullptr;
    QStandardItemModel* propertyModel = nullptr;
    // Handed to the host, which may delete it with its window: guarded.
    QPointer<QSplitter> pluginPage;
    QPointer<QWidget> alarmMapWindow;
    QPointer<QWidget> commandWindow;
    QPointer<formParamsDialog> paramsDialog;
    QPointer<ObjectEventWindowI> infoWindow;
    QPointer<ObjectEventWindowA> alarmWindow;
    QPointer<ObjectCardForm> cardForm;
    QByteArray cardVersion; // of the card the form shows, named by its save
    // After a refused save the stored card is read again for its version only: the edits stay,
    // and their next save is made on the card as it is now.
    bool cardVersionAsked = false;
    QPointer<HistoryRouteForm> historyForm;
    // The cameras' pictures: their windows, and their copies on the disk, both the session's.
    QList<QPointer<QWidget>> imageWindows;
    PrivateFolder::SessionFiles pictures{PrivateFolder::userTempPath(QStringLiteral("Quorbalin"))};
    QAction* advancedSearchAction = nullptr;
    QAction* centerGroupAction = nullptr;
    QPointer<QDialog> searchPanel;
    QLineEdit* searchField = nullptr;
    QLabel* resultLabel = nullptr;
    QTableView* resultTable = nullptr;
    QCheckBox* autoCloseBox = nullptr;
    QTimer* searchTimer = nullptr;
    QStandardItemModel* searchResultsModel = nullptr;
    bool autoClose = false;

    // Map drawing: the trace region, layer and object in the map's model (the model owns them),
    // traces by object id with the allocated length of each point array.
    MapQt::MapRegion* traceRegion = nullptr;
    MapQt::MapLayer* traceLayer = nullptr;
    MapQt::MapObject* traceObject = nullptr;
    QMap<int, MapQt::MapTrace*> traces;
    QMap<int, int> traceCapacity;
    // Followed markers and centred groups by map window.
    QMap<int, MapQt::MapCar*> cars;
    QMap<int, GroupData> groups;
    QMap<int, ViewHideMode> viewModes;
    QMap<int, QList<int>*> personal;

    QMap<QString, QColor> colours;
    bool showCoordinates = false;
    int daysToShowObjectInAlarms = 14;
    int repaintMainMapTimeout = 333;
    bool mainModelIsTable = false;
    bool tableIsDynamicSorted = false;
    QPointer<QTabWidget> journalTabs;
    QTimer repaintTimer;
    // Rows that got a record since the last tick, each once, oldest first.
    QVector<QStandardItem*> pendingRows;
    QSet<QStandardItem*> pendingSet;
    QTimer rowTick;
    // Often enough to look live, seldom enough that an object sending several records a second
    // costs one row change a tick.
    int rowTickMs = 250;
    // The state circles by colour, made once.
    QHash<QRgb, QIcon> stateDots;
    // The local time's offset by quarter hour since the epoch: the zone is looked up once a
    // quarter hour of records, not once a record.
    mutable QHash<qint64, int> zoneOffsets;
    QTimer* statisticsTimer = nullptr;
    TreeWork treeWork;
    bool stale = false;
    // Column widths, the quick filter and the profile's layout are set up once: a re-login keeps
    // what the operator made of them.
    bool connectedOnce = false;
    ProfileOnce profileOnce;

    // The options page of the last GetOptionWidget.
    QPointer<QWidget> page;
    QPointer<QSpinBox> repaintSpin, daysSpin;
    QPointer<QCheckBox> coordinatesCheck, tableCheck, sortedCheck;
    QList<QPointer<QLineEdit>> colourEdits;
    QList<QPointer<QPushButton>> colourPickers;
    QPointer<QPushButton> cancelButton, saveButton;
};
