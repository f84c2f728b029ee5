#pragma once

// Linkgate: the client plug-in that holds the one TLS link to the supervisor's gateway. It logs in,
// routes the other plug-ins' commands to named servers and hands each answer back, receives live
// records, information and alarms, fills the host's objects model and keeps the vehicle markers in
// region 201 of the map model. Everything runs on the GUI thread.

#include <QAbstractSocket>
#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QStringList>

#include "common/interfaces.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QSslSocket;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QTimerEvent;
class QTranslator;
class Renewal;
class fdPassword;

// One object group while a tree is built.
struct GroupDsc
{
    QString name;
    QList<int> childGroups;
    QList<int> objectIds;
    bool named = false; // listed by the server (a group only named by links has no row)
};

class Linkgate : public QObject, public PluginInterface, public ConnectionInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface ConnectionInterface)
public:
    // appDir: the application directory (default: the program's own folder).
    explicit Linkgate(const QString& appDir = QString());
    ~Linkgate() override;

    // PluginInterface
    QString Name() override { return QStringLiteral("LinkgatePlugin"); }
    QString Hint() override { return tr("Linkgate"); }
    // The connection itself: the objects tree is made anew at every login.
    void SessionEnded(SessionEnd) override {}
    QList<QAction*>* ListActions() override;
    void SetMapModel(MapQt::DinamicMapModel* model, int window) override;
    void SetKernelInterface(KernelInterface* kernel) override;
    QWidget* GetOptionWidget() override;

    // ConnectionInterface
    void SetCommand(QByteArray& receiver, QByteArray& command, QByteArray& data,
                    PluginInterface* requester) override;
    QStringList GetConnectionString() override { return connectionString; }
    QMap<int, KalmoObject*>* GetObjectsInfo() override { return &objects; }
    MapQt::MapLayer* GetLayerObj() override { return carLayer; }
    QString GetLogin() override;
    bool IsLinkUp() override;
    QString Get_Login_Info() override;
    int Get_Current_Korvan_Info() override;

    // Writes one command frame; dropped unless the link is encrypted.
    void sendCommandMessageData(const char* command, const QByteArray& receiver, const QByteArray& data);

    // Objects model and markers.
    MapQt::MapCar* AddCar(MobData* record, const QString& text, const QIcon& icon);
    void ClearPrimitives();
    // Moves the marker to the record's position; keeps it off the map while there is none.
    void placeMarker(MapQt::MapCar* car, const MobData* record);
    // Returns the record the caller must free (null: nothing to free).
    MobData* UpdateData(MobData* record, QStandardItem* item, MobData* keep);
    void UpdateSensors(MobData* record, QStandardItem* parent);
    // Copies a live record into its object's own record, which its rows keep; the record takes
    // the old sensor list. False when the rows do not share one record (UpdateData then).
    bool takeLive(MobData& record);
    // False when the build stopped early.
    bool buildObjectsTree(const QByteArray& data);
    void fillSensors(const QByteArray& data);

    // Frames above this declared length end the link: no answer of the server side comes near it.
    static constexpr quint32 MaxFrameLength = 64u << 20;
    // How long one turn of the event loop takes frames before it lets the GUI run. A turn of frames,
    // one of the monitoring rows and a paint can fall into one pass of the loop: each stays short.
    static constexpr int TurnBudgetMs = 8;

    // State, for the host and tests.
    bool isLinkUp() const { return linkUp; }
    bool isReconnectAllowed() const { return reconnectAllowed; }
    bool isAutoLogin() const { return autoLogin; }
    // How often a client that has never reached the gateway tries again (default 5 s).
    void setFirstContactInterval(int ms);
    int NextTrySeconds() override;
    int reconnectPeriod() const { return reconnectInterval; }
    QString gatewayAddress() const { return hostAddress; }
    void setGatewayAddress(const QString& address) { hostAddress = address; }
    QSslSocket* socket() const { return linkSocket; }
    fdPassword* loginForm() const { return loginDialog; }
    Renewal* updateClient() const { return renewal; }
    float arrowFactor() const { return zoomSpeedArrow; }
    int iconSize() const { return carIconSize; }
    bool tableMode() const { return mainModelIsTable; }
    bool checkingUpdates() const { return checkingUpdatesEnabled; }
    bool silentUpdates() const { return silentUpdate; }
    bool sslCompression() const { return enableSslCompression; }
    bool extendedConnection() const { return extConnection; }
    QMap<QString, QList<PluginInterface*>> requesterTable() const { return requesters; }
    // The time-correction program ("sudo"; found on PATH).
    void setSudoProgram(const QString& program) { sudoProgram = program; }

    // Protected form of a stored password; readable back by revealPassword, which also passes
    // older clear-text values through.
    QString protectPassword(const QString& plain) const;
    QString revealPassword(const QString& stored) const;

public slots:
    void OnActivate();
    void socketError(QAbstractSocket::SocketError error);
    void socketEncrypted();
    void sslErrors(const QList<QSslError>& errors);
    void sslDisconnected();
    void socketReadyRead();
    void slotTimerEvent();
    void ExamineUpdateVersion();
    void OnQuestionStartUpdate();
    void OpenBase() {}
    void LoadSettings();
    void ReadSettings();
    void SaveSettings();
    void LoadMonitoringSettings();
    void SaveAndCloseSettings();
    void isChanged();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Frame
    {
        qint16 head = 0;
        QByteArray command;
        QByteArray second;
        QByteArray data;
    };

    // Takes the whole frames read so far, for at most TurnBudgetMs a turn.
    void takeFrames();
    // Takes the next whole frame from inBuf at inPos; 0 none yet, 1 a frame, -1 a malformed frame skipped,
    // -2 the link was dropped.
    int takeFrame(Frame& frame);
    void handleFrame(Frame& frame);
    void routeAnswer(Frame& frame);
    void broadcastAction(Kalmo::ActionMessages kind, QByteArray& text, MobData& record);
    void onLogin(const QByteArray& data);
    void onConnectionList(const QByteArray& data);
    void onObjectsData(const QByteArray& data);
    void onInformation(Frame& frame);
    void onAlarm(Frame& frame);
    void onTimeCorrection(const QByteArray& data);
    void onProfile(const QByteArray& data);
    void linkLost();
    // Runs the login dialog; false when the operator rejected it.
    bool askLogin();
    void freeRowsAndMarkers();
    QString settingsPath() const;
    QString keyPath() const;

    QString appDir;
    QTranslator* ownTranslator = nullptr;
    QTranslator* renewalTranslator = nullptr;
    qint64 reconnectTimerId = 0;
    bool linkUp = false;
    bool reconnectAllowed = false;
    int reconnectInterval = 60000;
    MapQt::MapRegion* carRegion = nullptr;
    MapQt::MapLayer* carLayer = nullptr;
    MapQt::MapObject* currentCarObject = nullptr;
    QHash<const MapQt::MapCar*, MapQt::MapObject*> markerHolders; // each marker's object on the layer
    MapQt::DinamicMapModel* mapModel = nullptr;
    MapInterface* mapInterface = nullptr;
    UserInfo* userObject = nullptr;
    QStringList connectionString;
    QStringList connectionInfo;
    QMap<int, KalmoObject*> objects;
    QStandardItemModel* objectsModel = nullptr;
    QMultiHash<uint, QStandardItem*>* objectItems = nullptr;
    QAction* connectAction = nullptr;
    QAction* openBaseAction = nullptr;
    QList<QAction*> actions;
    QSslSocket* linkSocket = nullptr;
    quint32 pendingLength = 0;
    QString hostAddress;
    bool extConnection = false;
    fdPassword* loginDialog = nullptr;
    // The requesters waiting for each command's answers, oldest first: the frame carries no request
    // id, and the server answers one link's requests of a command in order.
    QMap<QString, QList<PluginInterface*>> requesters;
    QList<VeltPlugin*>* plugins = nullptr;
    QMap<QString, QByteArray>* profile = nullptr;
    KernelInterface* kernel = nullptr;
    KernelNotifyer* notifier = nullptr;
    bool autoLogin = false;
    bool mainModelIsTable = false;
    float zoomSpeedArrow = 1;
    quint16 carIconSize = 32;
    Renewal* renewal = nullptr;
    bool checkingUpdatesEnabled = true;
    bool silentUpdate = false;
    bool enableSslCompression = true;

    // The settings page of the last GetOptionWidget (the host owns the page).
    QPointer<QWidget> page;
    QPointer<QCheckBox> proxyCheck, extCheck, autoCheck, updatesCheck, silentCheck, compressionCheck;
    QPointer<QSpinBox> portSpin, proxyPortSpin, reconnectSpin;
    QPointer<QLineEdit> hostEdit, loginEdit, passwordEdit, proxyHostEdit, proxyUserEdit, proxyPasswordEdit;
    QPointer<QPushButton> cancelButton, saveButton;

    QByteArray inBuf;        // bytes read off the socket, not yet cut into frames
    int inPos = 0;           // where in inBuf the next frame starts
    MobData liveSpare;       // the last live record's bytes are decoded here
    bool moreQueued = false; // a turn is queued for frames left over
    bool lossReported = false; // the loss was reported; cleared when data arrives
    // Until the gateway has answered once, a failed connect is tried again on this timer whatever
    // the login mode, so that a client started before the server side waits for it.
    bool everEncrypted = false;
    QTimer* firstContactTimer = nullptr;
    bool restoreToLog = false; // a link that was up went down: its return is logged
    QElapsedTimer reconnectClock; // since the last reconnect tick
    // Since the last connect: a handshake the gateway has not finished within a reconnect
    // interval, and at least HandshakeWaitMs, is given up (its host went away after the accept,
    // a hung process) and the link opened again.
    QElapsedTimer connectClock;
    static constexpr int HandshakeWaitMs = 20000;
    bool hostDialogFree = true;
    bool loginDialogOpen = false;
    QString sudoProgram = QStringLiteral("sudo");
    // The supervisor takes logins before its servers are up, and a request to a server that is not
    // there yet is dropped: the tree is asked again until it arrives.
    QTimer* treeTimer = nullptr;
    int treeRetryMs = 5000;
    static constexpr int MaxTreeRetryMs = 60000;
    // The tree built in this login (its hash) and the asks of this login not answered yet: the
    // answers to the other asks of a slow start are not built anew.
    QByteArray builtTreeHash;
    int treeAsksOpen = 0;
    QByteArray loginData;
    // The data poll of a login: sent as soon as the supervisor has answered "Get_connection" (so the
    // answers keep their order), at the latest when this one-shot timer runs out.
    QTimer* dataPollTimer = nullptr;

public:
    void setTreeRetryInterval(int ms);
    void setDataPollDelay(int ms);
};
