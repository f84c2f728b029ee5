#pragma once

// mwMorvane: the admin panel's main window. It holds the one TLS link to the supervisor's gateway
// and its reader, the server scheme as an editable diagram, the server controls and live views,
// the server settings dialog, the active-users table, the panel's own settings and updates, and
// the host of the admin plug-ins, which reach the servers only through it (AdminKernelInterface).
//
// Everything runs on the GUI thread; no member is locked. Timers: the protocol-check timer
// (single shot, 5 s after "Passwd_true") and the update client's check (30 min) and question
// (15 min) timers. Modal dialogs go through ClientPrompter, so headless callers answer them.
//
// The class spans several files, each opened by a comment on what it holds; the sections below
// name them.

#include <QAbstractSocket>
#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QQueue>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "admin/interfaces/adminkernelinterface.h"
#include "admin/interfaces/adminplugininterface.h"
#include "supervisor/gatewayframe.h"

class QCheckBox;
class QCloseEvent;
class QColorDialog;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QGraphicsView;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSslSocket;
class QStandardItemModel;
class QTabWidget;
class QTimer;
class QTranslator;
class QUndoGroup;

class Arrow;
class DiagramItem;
class DiagramScene;
class QMyLabel;
class Renewal;
class ServerPlugin;
class Ui_mwMorvaneClass;
class ViewData;
class fdPassword;

class mwMorvane : public QMainWindow, public AdminKernelInterface
{
    Q_OBJECT
    Q_INTERFACES(AdminKernelInterface)
public:
    // appDir: the application directory (default: the program's own folder); certificates,
    // Settings/Morvane.ini, version.ini, translations and the "plugins" folder are found there.
    explicit mwMorvane(QWidget* parent = nullptr, const QString& appDir = QString());
    ~mwMorvane() override;

    // AdminKernelInterface
    bool SetCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data,
                    AdminPluginInterface* sender) override;
    // The supervisor could not hand a request to its server: the oldest requester of it is told.
    void deliverNotDelivered(const QByteArray& command, const QByteArray& receiver);
    QMainWindow* MainWindow() override;

    // ---- gateway link and login: mwmorvane_link.cpp
    // Writes one command frame: quint32 length, then command (up to its first zero byte),
    // receiver and data as byte arrays, stream version 11. False (one log line) when the link is
    // not encrypted: the command is not sent, and callers that hold edits keep them.
    bool sendCommandMessageData(const char* command, const QByteArray& receiver, const QByteArray& data);
    // Whether the link is encrypted and the login was accepted.
    bool isLoggedIn() const { return loggedIn; }
    QString applicationDir() const { return appDir; }
    // Why the last link closed (empty while it is up or before the first one).
    QString lastDropReason() const { return dropReason; }
    // Announced frames beyond this are refused and the link dropped.
    static constexpr quint32 MaxFrameSize = 256u * 1024u * 1024u;
    static constexpr const char* ProtocolVersion = "2.0";

    // ---- scheme: mwmorvane_scheme.cpp
    void CreatePluginsAction(QByteArray& data);
    void CreateShemaAction(QByteArray& data);
    DiagramItem* getDiagramitemByPluginid(int id);

    // ---- admin plug-ins: mwmorvane_plugins.cpp
    void loadAdminPlugins();
    const QList<AdminPluginInterface*>& adminPlugins() const { return plugins; }

    // ---- panel settings and updates: mwmorvane_panelsettings.cpp
    void LoadSettings();
    QString connectionString() const { return connection; }
    bool checkingUpdatesEnabled() const { return checkUpdates; }
    bool sslCompressionEnabled() const { return sslCompression; }

    // ---- server settings dialog: mwmorvane_settings.cpp
    void InputSystemSettings(QMap<QString, QVariant>& settings);
    QWidget* GetSystemOptionWiget(QString& group);
    QWidget* GetSmallSystemOptionWiget(QString& group);
    QWidget* GetPluginOptionWidget(QString& group);

    // ---- server control and live views: mwmorvane_servers.cpp
    void openViewData(QMap<unsigned short, ViewData*>& viewers, DiagramItem* item, const QString& title,
                      const QString& kind);
    void closeViewData(ViewData* viewer);

    // Test seams: the gateway socket (null before the first Open) and the active-users model.
    QSslSocket* gatewaySocket() const { return socket; }
    QStandardItemModel* activeUsersModel() const { return usersModel; }
    DiagramScene* schemeScene() const { return scene; }
    Renewal* updateClient() const { return renewal; }
    // How many frames of this command the reader has handled since the window was built.
    int framesHandled(const QByteArray& command) const { return frameCounts.value(command); }

protected:
    void closeEvent(QCloseEvent* event) override;

public slots:
    // ---- gateway link and login: mwmorvane_link.cpp
    void Open();
    void CloseAdminSocket();
    // How long the panel waits between attempts to reopen a link the supervisor closed (test seam).
    void setReconnectInterval(int ms) { reconnectMs = ms; }
    // How long closing waits for the answers plug-ins await (test seam).
    void setCloseAnswerWait(int ms) { closeAnswerWaitMs = ms; }
    void socketStateChanged(QAbstractSocket::SocketState state);
    void socketEncrypted();
    void sslErrors(const QList<QSslError>& errors);
    void timeoutCheckProt();
    void socketReadyRead();

    // ---- scheme: mwmorvane_scheme.cpp
    void itemInserted(DiagramItem* item);
    void Select();
    void addArrow();
    void addPlugin();
    void RemoveItem();
    void Save();
    void addNewPluginInSettings();
    void buttonOk();
    void buttonCancel();
    void klickedColor();

    // ---- server control and live views: mwmorvane_servers.cpp
    void aboutMenuToShow();
    void menuStartStopProgramm();
    void RestartProgramm();
    void ViewData_On();
    void ReadLogs();
    void Plugin_Settings();
    void About_Plugin();
    void getServersName();
    void Reread();

    // ---- server settings dialog: mwmorvane_settings.cpp
    void ShowServerOptionWidget();
    void isChanged();
    void SelectColor();
    void CurrentChangedSystemOptionWidget();
    void SaveAndCloseSettings();
    void CurrentChangedPluginOptionWidget();
    void SaveSystemSettings();

    // ---- active users: mwmorvane_users.cpp
    void onDisconnectUser();
    void onSentMessageToUser();

    // ---- panel settings and updates: mwmorvane_panelsettings.cpp
    void ShowMorvaneOptionWidget();
    void ReadSettings();
    void SaveSettings();
    void ExamineUpdateVersion();
    void OnQuestionStartUpdate();

private:
    // ---- construction: mwmorvane.cpp
    void setupTranslations();
    void setupTitles();
    void setupMenus();
    void setupFormActions();
    void setupActiveUsers();
    void setDisconnectedTitle();

    // ---- gateway link: mwmorvane_link.cpp
    void createGatewaySocket();
    void noteSocketError(QAbstractSocket::SocketError error);
    // One frame off the buffer: 1 taken, 0 more bytes needed, -1 a malformed frame skipped,
    // -2 the link was dropped.
    int takeFrame(EventFrame& frame);
    void handleFrame(EventFrame& frame);
    void onLoginAccepted();
    void onProtocolRefused();
    void dropLink(const QString& reason);
    void resetLinkState();
    void showAbout(const QByteArray& text);
    void onServerPrograms(const QByteArray& data);

    // ---- admin plug-ins: mwmorvane_plugins.cpp
    // Tells every loaded plug-in that the session it served is over.
    void endPluginSessions(AdminPluginInterface::SessionEnd why);
    // An answer that is none of the panel's own: to the oldest plug-in waiting for this command
    // from this server.
    void deliverAnswer(quint16 record, const QByteArray& command, QByteArray& data);
    void deliverToAll(quint16 record, const QByteArray& command, const QByteArray& data);
    // Whether every plug-in agrees to close (asked in load order; the first false stops).
    bool pluginsMayClose();
    // Whether closing waits for answers plug-ins await (a save sent on Yes to their question): only
    // its answer says whether a stopped server got it. Closing is tried again once they are in.
    bool awaitAnswersBeforeClosing();
    void closeWhenAnswered();
    bool closeWaiting = false;
    QElapsedTimer closeWaitClock;
    int closeAnswerWaitMs = 15000;

    // ---- active users: mwmorvane_users.cpp
    void fillActiveUsers(const QByteArray& data);
    // Widens the users' dock (up to two thirds of the window) until every column of its table is in view.
    void fitActiveUsersDock();
    bool usersFitDue = false;
    QString selectedUserHost() const;

    // ---- panel settings and updates: mwmorvane_panelsettings.cpp
    QString settingsFile() const;

    // ---- scheme: mwmorvane_scheme.cpp
    // The scene, its view and the undo group and view (construction steps 8 and 11).
    void setupScheme();
    // The new-kind dialog and the colour picker (construction step 17).
    void setupNewKindDialog();
    // The scheme's part of closing the link: the kinds, the undo stack, the items.
    void clearScheme();
    // "Start_Plugin" / "Finished_Plugin": the running flag and the menu text of that server.
    void setServerRunning(quint16 record, bool running);
    // "NotAnswering_Plugin" / "Answering_Plugin": the server by its record, or by its name when
    // the supervisor has no record of it.
    void setServerAnswering(quint16 record, const QByteArray& name, bool answering);
    void showAnswering(DiagramItem* item, bool answering);
    // The instance name of the server with this record number; empty when none is on the scheme.
    QString serverNameByRecord(quint16 record);
    // The names of the selected server items, in selection order.
    QStringList selectedServerNames() const;

    // ---- server control and live views: mwmorvane_servers.cpp
    void deliverInData(quint16 record, QByteArray& second, QByteArray& data, const QColor& colour);
    void deliverArrowData(quint16 record, QByteArray& second, QByteArray& data, const QColor& colour);
    void deliverLogs(const QByteArray& server, QByteArray& data);
    // Sends the switch-off command of every open viewer (before "&Close" and exit).
    void switchViewersOff();

    // ---- server settings dialog: mwmorvane_settings.cpp
    // "GetSystemSetting" arrived: the settings map, then rebuild or refill the pages.
    void systemSettingsArrived(const QByteArray& data);
    // The supervisor's word on a settings save: why nothing was stored, the keys it refused.
    void settingsSaveAnswered(const QByteArray& command, const QByteArray& server, const QByteArray& data);
    // A refused save of the page: its edits stay pending.
    void keepRefusedSettings(QWidget* page);
    // "Get_Plugin_Settings" arrived: the settings editor of that server; kept: the edits of a
    // refused save made on that read, shown over it.
    void editPluginSettings(const QByteArray& server, const QByteArray& data, const QByteArray& kept = QByteArray());
    // The working copies of the settings editor that panels killed with it open left behind
    // (server settings, passwords among them); those of running panels stay.
    void removeEndedWorkingCopies();
    // On closing: true when the server settings window holds no unsaved edits or the user lets
    // them go.
    bool mayDropSettingsEdits();

    // ---- form and construction
    Ui_mwMorvaneClass* ui = nullptr;
    QString appDir;
    Renewal* renewal = nullptr;
    QTranslator* translators[4] = {nullptr, nullptr, nullptr, nullptr};
    QString baseTitle;
    QMenu* programsMenu = nullptr;
    QMenu* addItemMenu = nullptr;
    QMenu* operationsMenu = nullptr;
    QAction* serverSettingsAction = nullptr;

    // ---- gateway link
    bool checkUpdates = true;
    bool sslCompression = true;
    QString connection;
    QString gatewayHost;
    QSslSocket* socket = nullptr;
    // Bytes read off the link and the announced size of the frame under way (0: a length is
    // awaited); both belong to one link and are reset with it.
    FrameCutter inBuffer;
    qint32 pendingFrameSize = 0;
    QTimer* protocolTimer = nullptr;
    fdPassword* loginDialog = nullptr;
    bool loggedIn = false;
    // The supervisor has answered an administrator's command on this link: a later close is not
    // for want of the right.
    bool adminAnswered = false;
    bool loginDialogOpen = false;
    bool linkUp = false;
    QString dropReason;
    // The supervisor said another login of this user takes the session over: its close is no
    // restart, and the panel stays off.
    bool takenOver = false;
    // After a close that is no takeover (a supervisor restart), the link is opened again with the
    // kept login every reconnectMs until it is up; the diagram with unsaved edits stays.
    QTimer* reconnectTimer = nullptr;
    int reconnectMs = 3000;
    // A gateway that took the connection and never finishes the handshake (its host went away
    // after the accept, a hung process) is given up after a reconnect interval, at least this.
    QTimer* handshakeTimer = nullptr;
    static constexpr int HandshakeWaitMs = 20000;
    void handshakeOverdue();
    bool probing = false;
    bool reconnecting = false;
    bool keptSchemeEdits = false;
    quint16 gatewayPort = 0;
    void connectGateway();
    void reconnect();
    void probeAfterClose();
    void sessionTakenOver();
    QHash<QByteArray, int> frameCounts;
    bool rereadQueued = false;

    // ---- admin plug-ins: the loaded plug-ins, and per command and answering server the
    // plug-ins waiting for an answer, oldest first
    QList<AdminPluginInterface*> plugins;
    QMap<QPair<QString, QByteArray>, QQueue<AdminPluginInterface*>> requesters;

    // ---- scheme
    DiagramScene* scene = nullptr;
    QGraphicsView* view = nullptr;
    QUndoGroup* undoGroup = nullptr;
    QList<ServerPlugin*> serverKinds;
    QList<QString> programNames;
    QDialog* newKindDialog = nullptr;
    QComboBox* programChooser = nullptr;
    QLineEdit* kindNameEdit = nullptr;
    QMyLabel* colourSwatch = nullptr;
    QRadioButton* rectangleButton = nullptr;
    QRadioButton* circleButton = nullptr;
    QDialogButtonBox* newKindButtons = nullptr;
    QColorDialog* colourPicker = nullptr;
    QColor newKindColour;
    QString chosenProgramName;
    QString chosenProgramPath;

    // ---- live views
    QMap<unsigned short, ViewData*> inputViewers;
    QMap<unsigned short, ViewData*> arrowViewers;

    // ---- server settings dialog
    QMap<QString, QVariant> settingsMap;
    QByteArray settingsVersion; // of settingsMap; each page keeps the one it was filled with
    // The pages of the "SaveSystemSettings" sent and not yet answered, oldest first.
    QList<QPointer<QWidget>> settingsSavesOut;
    // A server's settings sent from its editor and not yet answered: the read they were made on
    // and the changes (a stream of the list), oldest first per server.
    struct PluginSettingsSent
    {
        QByteArray read;
        QByteArray edits;
    };
    QHash<QByteArray, QList<PluginSettingsSent>> pluginSettingsOut;
    bool settingsWindowShown = false;
    QString settingsLogin; // whose session filled the pages
    QString pluginsLogin;  // whose session the plug-ins serve
    QWidget* systemSettingsBox = nullptr;
    QWidget* pluginSettingsBox = nullptr;
    QTabWidget* systemTabs = nullptr;
    QTabWidget* pluginTabs = nullptr;
    QPushButton* systemOk = nullptr;
    QPushButton* systemCancel = nullptr;
    QPushButton* systemSave = nullptr;
    QPushButton* pluginOk = nullptr;
    QPushButton* pluginCancel = nullptr;
    QPushButton* pluginSave = nullptr;
    QPointer<QWidget> serverSettingsWindow;

    // ---- active users
    QStandardItemModel* usersModel = nullptr;

    // ---- panel options window (the newest one)
    QPointer<QWidget> optionsWindow;
    QWidget* optionsPage = nullptr;
    QLineEdit* optionsHost = nullptr;
    QSpinBox* optionsPort = nullptr;
    QCheckBox* optionsCheckUpdates = nullptr;
    QCheckBox* optionsCompression = nullptr;
    QPushButton* optionsOk = nullptr;
    QPushButton* optionsCancel = nullptr;
    QPushButton* optionsSave = nullptr;

    // -- M2 --
public:
    // The "Save_shema" request the scheme on show makes (test seam).
    QByteArray saveShemaData() const;

private:
    // Frees the diagram (items, arrows, their start/stop actions, the undo history) and the kinds
    // that were replaced while it was on show.
    void dropDiagram();
    // The window's first size: larger than the form's, within the screen.
    void openLarger();
    // Brings the servers of the scheme into the view (the scene is far larger than any scheme).
    void showSchemeServers();
    DiagramItem* buildServer(ServerPlugin* kind, const struct SchemeServer& record);
    void showNewKindColour();
    // Why the supervisor would drop an "Add_new_plugin" of this name and program; empty if none.
    QString newKindRefusal(const QString& name, const QString& program) const;
    // Kinds replaced by a "PluginsInfo" while the diagram still uses them; freed with it.
    QList<ServerPlugin*> retiredKinds;
    // The "Shema" on show: servers of kinds the panel does not know are saved back from it.
    QByteArray shemaData;
    QHash<quint16, QString> loadedNames;
    // Whether this link's "Shema" has been applied: saving before it would empty the scheme.
    bool schemeApplied = false;
    // The version of the stored scheme the diagram was loaded from or saved as last: a save made
    // on an older one is refused by the supervisor.
    QByteArray schemeVersion;
    // The undo index at the last save sent: what its answer confirms as saved.
    int savedUndoIndex = -1;
    // Saves sent on this link and not yet answered, and since when the last one is on its way.
    int schemeSavesOut = 0;
    QElapsedTimer schemeSaveSent;
    static constexpr qint64 kSchemeAnswerWaitMs = 30000;
    // A save made while one was unanswered, written without a version: sent at once it would
    // carry the version being replaced and be refused, so it goes with the one the answer brings.
    QByteArray heldSchemeSave;
    // The "Save_shema" request of the scheme on show, with version after it when known.
    QByteArray schemeSaveRequest(const QByteArray& version) const;
    // Sends a save and asks for the settings it rewrote; false without a link.
    bool sendSchemeSave(const QByteArray& request);
    // The answer to "Save_shema": confirmed, or why the supervisor kept its scheme.
    void schemeSaveAnswered(const QByteArray& data);
    // Edits of the diagram on show not yet stored (or a save of them held for an answer).
    bool schemeEditsUnsaved() const;
    // Before asking the supervisor for its scheme (Reread, Restart) or closing: true when there are
    // no unsaved edits or the user lets them go.
    bool mayDropSchemeEdits(const QString& title, const QString& question = QString());
    // Edits kept over new kinds: each kind counts on from the replaced kind of its name.
    void keepKindCounters();
    // The user let the next "Shema" replace unsaved edits; any other keeps them on show.
    bool schemeDropAgreed = false;
    // The kinds the diagram on show was built with: servers of other kinds go back as they came,
    // even when a later "PluginsInfo" knows their kind.
    QStringList diagramKinds;
    // -- M3 --
};
