#pragma once

// Player: the archive track player of the client. It reads the chosen objects' tracks for a period
// straight from the archive over a database connection of its own (the clients' read-only
// account the connection plug-in received), plays them on the map, pages the period's packets and
// log lines, lists and inspects parkings, and reads black-box dumps to show them or to send their
// records to the monitoring server. Other plug-ins follow it through PlayerInterface.
//
// Everything runs on the GUI thread. One object timer (playback, timerId). Loads that process
// events (the route query, the plain dump reader) hold the loading guard: a second load or dump
// is refused with a status meanwhile, and positions asked from outside wait for its end.
//
// The class spans files:
//   player.cpp           construction, plug-in operations, settings and option page
//   player_playback.cpp  play position, timer, slider and date-time edit
//   player_archive.cpp   database connection, route query, request log, black-box point sink
//   player_objects.cpp   object list, object cells, report hand-off, parameter table, parking rows
//   player_tables.cpp    sensors of a point, packets and logs views
//   player_parking.cpp   parking table, parking points, view modes, route colours, peak filter
//   player_blackbox.cpp  black-box files

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include "common/interfaces.h"
#include "plugins/track/playdata.h"

class AsyncStatement;
class DialogObjsFromTo;
class FormCursor;
class PlayRoute;
class QAction;
class QCheckBox;
class QCloseEvent;
class QDateTimeEdit;
class QDoubleSpinBox;
class QMenu;
class QProgressDialog;
class QPushButton;
class QResizeEvent;
class QSlider;
class QSortFilterProxyModel;
class QSpinBox;
class QSplitter;
class QSqlQuery;
class QSqlQueryModel;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class QTimerEvent;
class QTranslator;
class TraceViewer;
class mToolBar;
typedef struct pg_result PGresult;

class Player : public QObject, public PluginInterface, public PlayerInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface PlayerInterface)
public:
    // appDir: the application directory holding "Settings/" and "plugins/" (default: the
    // program's own folder).
    explicit Player(const QString& appDir = QString());
    ~Player() override;

    // PluginInterface
    QString Name() override { return QStringLiteral("PlayerPlugin"); }
    QString Hint() override { return QStringLiteral("Player"); }
    QWidget* CentralTab() override { return nullptr; }
    QToolBar* CentralBar() override;
    QWidget* PluginsTab() override { return nullptr; }
    QWidget* PluginsTab(QTabWidget* tabs) override;
    QWidget* JournalTab(QTabWidget* tabs) override;
    QList<QAction*>* ListActions() override { return &actions; }
    void SetKernelInterface(KernelInterface* kernel) override;
    void SetMapModel(MapQt::DinamicMapModel* model, int index) override;
    void ChangeActiveMapModel(int index) override;
    void closeEvent(QCloseEvent* event) override;
    QWidget* GetOptionWidget() override;
    // Tracks, markers, tables and the chosen objects go when the link is lost or another user
    // logs in (player.cpp).
    void SessionEnded(SessionEnd why) override;

    // PlayerInterface
    PlayerNotifyer* GetPlayerNotifyer() override { return &notifyer; }
    int currentUnixTime() override;

    // The plug-in's own database connection (invalid before the first successful open).
    QSqlDatabase currentDBase();
    void setCheckStateObj(int id);

    // Archive connection and route query (player_archive.cpp).
    bool openDBase();
    bool openConnection(QSqlDatabase db, const QStringList& params);
    void dropConnection();
    void queryRoute(uint* first, uint* last);
    PlayRoute* createRoute(int id);
    void viewRoutes(uint t);
    void insertPlayDataP(PlayData& point, int flag);
    void closeStop(const PlayData& start, uint end);
    void writeLog(QString result);
    // The "Write_Log" payload of one request log line (test seam: byte-exact).
    static QByteArray logRecord(const QString& text, uint now);

    // Object cells, parameter table and parking rows (player_objects.cpp).
    static QStandardItem* createObjItem(int id);
    void setOperativeData(PlayData* point);
    void insertParkingData(const PlayData& point, long duration, bool computed);

    // Sensors of a point, packets and logs (player_tables.cpp).
    void querySensors(PlayData* point);
    bool queryPackets();
    bool queryLogs();
    int searchPackets(uint time, PlayRoute* route);
    int searchLogs(uint time, PlayRoute* route);
    static QString bytea2hexstr(QByteArray& bytes);

    // Parking table and parking points (player_parking.cpp).
    int searchParking(uint time, PlayRoute* route);
    void queryParkingDetail(PlayRoute* route, uint start, uint end);

    // Black-box files (player_blackbox.cpp).
    void sendMobdataToServer(PlayData& point, int last);

    // Test seams.
    bool isLoading() const { return loading; }
    bool isPlaying() const { return timerId != -1; }
    void tickForTest() { step_by_timer(); }
    QStandardItemModel* objectsModel() const { return modelObjects; }
    QStandardItemModel* parkingModel() const { return modelParking; }
    QProgressDialog* progress() const { return progressDialog; }
    QAction* intervalAction() const { return actInterval; }
    int timerInterval() const { return timerMs; }
    double playPosition() const { return playTime; }
    PlayRoute* current() const { return currentRoute; }
    const QMap<int, PlayRoute*>& tracks() const { return routes; }
    // True while the map still shows the loaded tracks part by part.
    bool drawingTracks() const;
    QString settingsFile() const;

    static KernelInterface* pIKernel;
    static const QString queryCondObject;
    static const QString queryCondTimeUnix;
    static const QString queryXYSC;
    static const QString queryRouteOpen;
    static const QString queryRouteGet;
    static const QString queryRouteClose;

public slots:
    // Settings (player.cpp).
    void LoadMonitoringSettings();
    void ReadSettings();
    void SaveSettings();
    void SaveAndCloseSettings();
    void isChanged();
    void resizeToolBarEvent(QResizeEvent* event);

    // Playback (player_playback.cpp).
    void speedChanged(int speed);
    void sliderMoved(int value);
    void sliderReleased();
    void dateTimeChanged(const QDateTime& dt);
    void stepForward();
    void stepBack();
    void playForward();
    void playBack();
    void stop();
    void setPos(uint t, QObject* sender) override;
    void setPos(uint t);

    // Loading (player_archive.cpp).
    void onOpen();
    void onEnterParams();

    // Object list and report hand-off (player_objects.cpp).
    void objectItemChanged(QStandardItem* item);
    void tableObjsClicked(const QModelIndex& index);
    void tableObjsPressed(const QModelIndex& index);
    void reviewObjChecked();
    void setDataReport(uint from, uint to, QList<int> objects, uint time);

    // Packets and logs (player_tables.cpp).
    void activatedLogs(const QModelIndex& index);
    void selectedLogs(const QModelIndex& index);
    void readpageLogs(QSqlQuery* page);
    void activatedPackets(const QModelIndex& index);
    void selectedPackets(const QModelIndex& index);
    void readpagePackets(QSqlQuery* page);

    // Parking table, view modes, colours, peak filter (player_parking.cpp).
    void activatedParking(const QModelIndex& index);
    void selectedParking(const QModelIndex& current, const QModelIndex& previous);
    void changedCheckParking(QStandardItem* item);
    void viewParking(int iconNumber);
    void setViewMode(QAction* action);
    void setRouteColorGen();
    void setRouteColorOne();
    void onPeakFilter(bool checked);

    // Black-box files (player_blackbox.cpp).
    void viewBlackBoxFile();
    void sendBlackBoxFile();
    void viewBlackBoxFileMk7();
    void sendBlackBoxFileMk7();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // player.cpp
    void buildToolBar();
    void buildViews();
    void LoadOwnSettings();
    // player_playback.cpp
    void start();
    void stopTimer();
    void step();
    void step_by_timer();
    void showDateTime(uint t);
    // player_archive.cpp
    void freeTracks();
    void showPlayerWidgets(bool visible);
    void loadFailed(const QString& status);
    bool readRoute(int index, int id);
    // The state of one object's rows across the results of single-row mode.
    struct RouteReader
    {
        int index = 0;
        int id = 0;
        PlayRoute* route = nullptr;
        int cId = -1, cTime = -1, cX = -1, cY = -1, cSpeed = -1, cCourse = -1, cPark = -1;
        double span = 1.0;
        int lastId = -1;
        uint lastTime = 0;
        bool newPart = false;
        int counter = 0;
    };
    bool runOpen(AsyncStatement& statement, const QString& open, QString* error);
    bool readRouteRows(RouteReader& r, PGresult* res);
    void paceEvents();
    bool beginLoad(const QString& what);
    void endLoad();
    QString objectNames() const;

    QString appDir;
    QTranslator* translator = nullptr;
    double playTime = 0;
    double timeStep = 0.3333333333;
    PlayerNotifyer notifyer;
    QTabWidget* pluginsTabWidget = nullptr;
    QTabWidget* journalTabWidget = nullptr;
    QList<QAction*> actions;
    QAction* actInterval = nullptr;
    mToolBar* toolBar = nullptr;
    QAction* actOpenBlackBox = nullptr;
    QAction* actViewBlackBox = nullptr;
    QAction* actSendBlackBox = nullptr;
    QAction* actViewBlackBoxMk7 = nullptr;
    QAction* actSendBlackBoxMk7 = nullptr;
    QAction* actPlay = nullptr;
    QAction* actPlayBack = nullptr;
    QAction* actStop = nullptr;
    QAction* actStep = nullptr;
    QAction* actStepBack = nullptr;
    QAction* actShowParkIcons = nullptr;
    QAction* actViewMode = nullptr;
    QAction* actRouteColorGen = nullptr;
    QAction* actRouteColorOne = nullptr;
    QAction* actPeakFilter = nullptr;
    QSlider* slider = nullptr;
    QSpinBox* spinSpeed = nullptr;
    QDateTimeEdit* dateTimeEdit = nullptr;
    QMenu* menuBlackBox = nullptr;
    QMenu* menuViewMode = nullptr;
    QMenu* menuRouteColor = nullptr;
    QSplitter* splitter = nullptr;
    QStandardItemModel* modelObjects = nullptr;
    QTableView* tableObjects = nullptr;
    QStandardItemModel* modelParams = nullptr;
    QTableView* tableParams = nullptr;
    QString connectionName;
    QSqlQueryModel* queryModel = nullptr;
    DialogObjsFromTo* paramsDialog = nullptr;
    uint requestFrom = 0;
    uint requestTo = 0;
    QList<int> selectedObjects;
    QProgressDialog* progressDialog = nullptr;
    QMap<int, PlayRoute*> routes;
    PlayRoute* currentRoute = nullptr;
    TraceViewer* traceViewer = nullptr;
    QStandardItemModel* modelLogs = nullptr;
    FormCursor* cursorLogs = nullptr;
    QHash<qint64, QString> logins; // by user id, for the logs page
    QStandardItemModel* modelPackets = nullptr;
    FormCursor* cursorPackets = nullptr;
    QStandardItemModel* modelParking = nullptr;
    QTableView* tableParking = nullptr;
    QSortFilterProxyModel* proxyParking = nullptr;
    int minParkingSeconds = 60;
    int activeMap = -1;
    int timerId = -1;
    bool playBackward = false;
    bool resumeAfterSlider = false;
    uint periodFrom = 0;
    uint periodTo = 0;
    QMap<int, PlayData> stopStarts; // the open stop of each object of a black-box file
    bool includeRepeatedNodes = false;
    bool showCoordinates = false;
    QPointer<QWidget> optionWidget;
    QSpinBox* spinMinParking = nullptr;
    QDoubleSpinBox* spinTimeStep = nullptr;
    QCheckBox* checkRepeatedNodes = nullptr;
    QPushButton* buttonCancel = nullptr;
    QPushButton* buttonSave = nullptr;

    // The loading guard and the pacing of events during a load.
    bool loading = false;
    bool forgetAfterLoad = false; // another user logged in during a load
    void forgetSession();
    bool hasPendingPos = false;
    uint pendingPos = 0;
    int timerMs = 0;
    qint64 lastEvents = 0;
    QElapsedTimer loadClock;

    // -- PL2 --
public:
    // The dialogs of the black-box commands; tests replace them (null: the real modal ones).
    struct BlackBoxDialogs
    {
        std::function<QString(const QString& caption)> openFile; // empty: cancelled
        std::function<bool()> confirmWrite;
        std::function<void(const QString& title, const QString& text)> message;
    };
    void setBlackBoxDialogs(const BlackBoxDialogs& dialogs) { blackBoxDialogs = dialogs; }
    // "View only" and "Write to DB" of a chosen file, past the dialogs (end-to-end tests call
    // these). True when the file held a record.
    bool viewBlackBox(const QString& fileName, bool mk7);
    bool sendBlackBox(const QString& fileName, bool mk7);
    // The "TestData" payload of a point: its MobData stream form, a null packet, kind 'a'.
    static QByteArray testDataPayload(const PlayData& point);
    int blackBoxRecordsSent() const { return blackBoxSent; }
    int blackBoxRecordsSkipped() const { return blackBoxSkipped; }
    // Archive rows the last "Write to DB" read to find what is stored already.
    qint64 blackBoxArchiveRowsRead() const { return blackBoxRowsRead; }

private:
    void runBlackBox(bool mk7, bool write);
    bool prepareBlackBox();
    // The file's records in file order (the reader's closing call left out), with its time bounds.
    static bool readBlackBox(const QString& fileName, bool mk7, QVector<PlayData>* records, uint* from, uint* to);
    void blackBoxMessage(const QString& title, const QString& text);
    // Which of the records the archive already holds: same object and second, same position,
    // speed and course (a dump written before, or the live record of that moment). False with
    // the reason when the archive cannot be read. Only the records' own seconds are read, with
    // the event loop running while the server looks them up.
    bool archivedAlready(const QVector<PlayData>& records, QVector<bool>* archived, QString* error);
    BlackBoxDialogs blackBoxDialogs;
    int blackBoxSent = 0;
    int blackBoxSkipped = 0;
    qint64 blackBoxRowsRead = 0;
    // -- PL3 --
    bool loadParkingPoints(PlayRoute* route, uint start, uint end, QString* error);
    QObject* seekingView = nullptr; // the view a search scrolls: its selection moves nothing
    bool checkingParking = false;   // check states set while parking points load
};
