#pragma once

// The fast track player plug-in: asks the route data server for the prepared routes of the
// checked objects over a period, shows them as bands and marks of a time scale with a start flag
// and a current flag, draws the tracks into the active map and moves every object's marker with
// the current flag. Everything runs on the GUI thread: server answers, notifier signals and the
// playback timer arrive through the event loop. One instance per loaded library.
//
// A load (an answer, a track file, a switch that rebuilds the bands) lets the event loop run
// while the time scale takes its bands; another load asked meanwhile is refused with a status,
// and an answer arriving then is read once the running load ends.

#include "common/interfaces.h"
#include "plugins/Rushtrack/complextimescale.h"
#include "plugins/Rushtrack/rushtrackrequest.h"
#include "plugins/Rushtrack/rushtrackroutedata.h"
#include "plugins/Rushtrack/widgetobjsfromto.h"
#include "plugins/track/playdata.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QSplitter>
#include <QString>
#include <QTableView>
#include <QVariantMap>

class PlayRoute;
class QAction;
class QCheckBox;
class QCloseEvent;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QToolBar;
class QTranslator;
class Subscale;
class TraceViewer;

class new_player : public QObject, public PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface)

public:
    // The settings' defaults: minimal parking length (s) and the player's time step (s).
    static constexpr int kDefaultMinParking = 60;
    static constexpr double kDefaultTimeStep = 0.3333333333;

    explicit new_player(QObject* parent = nullptr);
    ~new_player() override;

    // -- PluginInterface (new_player.cpp; AnswerFromServer in new_player_request.cpp) --
    QString Name() override;
    QString Hint() override;
    QWidget* CentralTab() override { return nullptr; }
    QWidget* PluginsTab() override;
    QWidget* JournalTab(QTabWidget* journal) override;
    QList<QAction*>* ListActions() override;
    void SetKernelInterface(KernelInterface* kernel) override;
    void SetMapModel(MapQt::DinamicMapModel* model, int window) override;
    // The drawing moves with the active map window as the shell switches it.
    void ChangeActiveMapModel(int window) override;
    void AnswerFromServer(QByteArray& command, QByteArray& data) override;
    void closeEvent(QCloseEvent* event) override;
    // The link lost or another user logged in: tracks, readings and the file to save go
    // (new_player_request.cpp).
    void SessionEnded(SessionEnd why) override;
    using PluginInterface::CentralTab;
    using PluginInterface::PluginsTab;

    // "hh:mm:ss", hours not wrapped; a negative input gives "00:00:00".
    static QString toTimeFormat(int seconds);

    // The profile form of the three switches (version 11 map, entries from the last key down).
    QByteArray profileData() const;
    void takeProfileSaved(const QByteArray& answer) const;

    // Test seams: the widgets and state a test drives and reads.
    WidgetObjsFromTo* selectionPanel() const { return panel; }
    ComplexTimeScale* scale() const { return timeScale; }
    QSpinBox* speedBox() const { return spinSpeed; }
    QDateTimeEdit* startFlagEdit() const { return editStartFlag; }
    QDateTimeEdit* currentFlagEdit() const { return editCurrentFlag; }
    QLineEdit* distanceField() const { return editDistance; }
    QLineEdit* motoTimeField() const { return editMotoTime; }
    QLineEdit* kettleTimeField() const { return editKettleTime; }
    QAction* playAction() const { return actPlay; }
    QAction* playBackAction() const { return actPlayBack; }
    QAction* peakFilterAction() const { return actPeakFilter; }
    QAction* motoTimeSwitch() const { return actMotoTime; }
    QAction* kettleTimeSwitch() const { return actKettleTime; }
    QAction* messagesSwitch() const { return actMessages; }
    QStandardItemModel* parameterModel() const { return modelParams; }
    QStandardItemModel* parkingModel() const { return modelParking; }
    QTimer* playbackTimer() const { return playTimer; }
    TraceViewer* drawer() const { return traceViewer; }
    const QMap<int, PlayRoute*>& tracks() const { return routes; }
    PlayRoute* selectedTrack() const { return currentRoute; }
    const RushtrackRouteData& routeData() const { return data; }
    const QList<int>& checkedObjects() const { return selectedObjects; }
    uint periodFrom() const { return requestFrom; }
    uint periodTo() const { return requestTo; }
    int minParking() const { return minParkingSeconds; }
    double playerTimeStep() const { return timeStep; }
    int playMode() const { return mode; }
    int playStepValue() const { return playStep; }
    bool isLoading() const { return loading; }
    // Where the track files are saved and read: the dialogs unless a test names the file.
    Q_INVOKABLE void setFileNameForTest(const QString& path)
    {
        testFileName = path;
        testFileNameSet = true;
    }
    // For tests reaching the plug-in module through the meta-object (the module holds its own
    // copy of the classes): a widget by member name, and the state as a map.
    Q_INVOKABLE QObject* testWidget(const QString& name) const;
    Q_INVOKABLE QVariantMap testState() const;
    Q_INVOKABLE QString testTimeFormat(int seconds) const { return toTimeFormat(seconds); }

    // Part of the route answer reader and the file read: rebuilds tracks, bands and parking rows
    // from the tables held now (new_player_request.cpp). False when refused (a load runs).
    bool ReadData();
    // The track of an object of the answer, made on first use (new_player_objects.cpp).
    PlayRoute* createRoute(int objectId);
    // One parking row of the parking model (new_player_request.cpp).
    void insertParkingData(const PlayData& point, uint duration);
    // The parameter table for the object's record at that time (new_player_request.cpp).
    void setOperativeData(int objectId, uint time);
    // The latest record time of the object not after t; the first one when t precedes them all.
    uint findTime(uint t, int objectId) const;
    // The sums between the flags (new_player_sums.cpp).
    void setDistance();
    void setMotoTime();
    void setKettleTime();
    // Restores the plain icon of the item centred in the window (-1 the active one) below parent
    // (null: the whole tree) (new_player_objects.cpp).
    void RemoveCenteredObject(QStandardItem* parent, int window);

public slots:
    // -- Shell: new_player.cpp --
    void LoadSettings();
    void Load_Profile();
    void ExportInReport();
    void ShowKettleTime(bool on);
    void ShowMessage();
    void setRouteColorOne();

    // -- Request and cancel, answer, track files: new_player_request.cpp --
    void ConnectToServer(QByteArray& connection);
    void ChangeStateToServer(bool connected, QString text);
    void clickedUpdate();
    void clickedCancel();
    void SaveInFile();
    void ReadOutOfFile();

    // -- Playback: new_player_playback.cpp --
    void play(int step);
    void stop();
    void playPrevious();
    void playNext();
    void speedChanged(int speed);
    void setPreviousTime();
    void setNextTime();
    void setCurTime(QDateTime dt);
    void setStartTime(QDateTime dt);
    void dateTimeStartChanged(const QDateTime& dt);
    void dateTimeCurChanged(const QDateTime& dt);
    void dateTimeCurChanged(uint t);
    void changeTimeSlot(QDateTime dt);
    void timerUpdate();
    void setPos(uint t, QObject* sender = nullptr);
    void setPos2(uint t, QObject* sender = nullptr);
    void onPeakFilter(bool on);

    // -- Sums between the flags: new_player_sums.cpp --
    void ShowMotoTime(bool on);
    void tbMainPressed();
    void ChangeStateRunCheck(int state);

    // -- Object list: new_player_objects.cpp --
    void ObjsClicked(const QModelIndex& index);
    void tableObjsPressed(const QModelIndex& index);
    void doubleClicked(const QModelIndex& index);
    void reviewObjChecked();
    void objectItemChanged(QStandardItem* item);

private:
    // Construction (new_player.cpp).
    void buildPanel();
    void buildParameterTable();
    void buildToolBar();
    void buildSumsBar();
    void buildJournal();
    void buildMenus();
    QAction* addToolAction(const QString& text, const QString& icon);
    void rebuildForSwitch();

    // Request cycle and loads (new_player_request.cpp).
    void discardResult();
    void freeTracks();
    void freeSubscales();
    void enterBusy();
    void returnToIdle();
    void resetView();
    void readAnswer(const QByteArray& answer);
    void buildObject(int objectId);
    void closeLoad();
    void selectFirstObject();
    bool refuseWhileLoading();
    void reloadTree();
    QString askFileName(bool save);
    void saveToFile(const QString& path);
    void readFromFile(const QString& path);

    // Playback (new_player_playback.cpp).
    void recomputeSums();
    void stepBy(bool forward);
    void setEditQuietly(QDateTimeEdit* edit, const QDateTime& dt);
    // The time step in use: the setting, or the default where it is not a usable step.
    double effectiveTimeStep() const;

    QTranslator* translator = nullptr;
    ConnectionInterface* connection = nullptr;
    QMap<QString, QByteArray>* profile = nullptr;
    QMap<int, PlayRoute*> routes;
    PlayRoute* currentRoute = nullptr;
    TraceViewer* traceViewer = nullptr;
    QTimer* playTimer = nullptr;
    QStandardItemModel* modelParking = nullptr;
    int activeMap = 0;
    MapInterface* mapInterface = nullptr;
    KernelInterface* kernelInterface = nullptr;
    QList<QAction*> actions;
    QPointer<WidgetObjsFromTo> panel; // the widgets the shell takes in may go with its window
    QStandardItemModel* modelParams = nullptr;
    QPointer<QTableView> tableParams;
    QPointer<QSplitter> splitter;
    QSpinBox* spinSpeed = nullptr;
    QAction* actPlay = nullptr;
    QAction* actPlayBack = nullptr;
    QAction* actStop = nullptr;
    QAction* actStep = nullptr;
    QAction* actStepBack = nullptr;
    QDateTimeEdit* editStartFlag = nullptr;
    QDateTimeEdit* editCurrentFlag = nullptr;
    QLineEdit* editDistance = nullptr;
    QLineEdit* editMotoTime = nullptr;
    QLineEdit* editKettleTime = nullptr;
    QCheckBox* checkRunEngine = nullptr;
    QAction* actRunEngine = nullptr; // the check box's tool bar entry
    QAction* actShowParkIcons = nullptr;
    QAction* actPeakFilter = nullptr;
    QAction* actRouteColorOne = nullptr;
    QAction* actMotoTime = nullptr;
    QAction* actKettleTime = nullptr;
    QAction* actMessages = nullptr;
    QMenu* menuRouteColor = nullptr;
    QLabel* labelKettleTime = nullptr;
    QLabel* labelMotoTime = nullptr;
    QPointer<QWidget> journal;
    QToolBar* toolBar = nullptr;
    QToolBar* sumsBar = nullptr; // under toolBar: distance, engine hours, heater, the scale's zoom
    QPointer<ComplexTimeScale> timeScale;
    uint requestFrom = 0;
    uint requestTo = 0;
    int minParkingSeconds = kDefaultMinParking;
    double timeStep = kDefaultTimeStep;
    int playStep = 1;
    int playSpeed = 1;
    int mode = 0; // 0 stopped, 1 playing back, 2 playing forward
    // The play position with its fraction: ticks add step x time step to it, so speeds whose
    // advance is under a second still move; any other move of the current flag re-anchors it.
    double playTime = 0;
    bool playTimeValid = false;
    bool ticking = false; // the timer itself moves the current flag
    QString connectionText;
    bool cancelled = false;
    bool flagsMoved = false;
    // Map window -> id of the object a double click centred there (ids, never marker addresses,
    // which die with the drawing or the tree).
    QMap<int, int> centredObjects;
    QList<int> selectedObjects;
    RushtrackRouteData data;           // the ten route-data tables
    RushtrackRequest request;          // which answer is awaited
    QMap<int, QList<Subscale*>> subscales; // per object its bands
    int lastClickedObject = -1;
    QMenu* menuMore = nullptr;

    bool loading = false;
    QByteArray pendingAnswer; // an awaited answer that came during a load
    bool pendingAnswerSet = false;
    bool forgetAfterLoad = false; // another user logged in during a load
    void forgetSession();
    QString testFileName;
    bool testFileNameSet = false;

    // -- RT2 --
};
