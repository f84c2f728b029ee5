#pragma once

#include "bus/tconnector.h"
#include "common/password.h"
#include "supervisor/gatewaycredentials.h"
#include "supervisor/gatewayframe.h"
#include "supervisor/checkorder.h"
#include "supervisor/loginholds.h"
#include "supervisor/loginmemory.h"
#include "supervisor/schemenames/schemefile.h"
#include "supervisor/tadminserver.h"
#include "supervisor/tplugin.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

class QThreadPool;
struct LoginVerdict;
struct Setting;
class QTimer;
class QTimerEvent;

// Object ids a user may see, ascending.
typedef QList<quint32> KeyList;

struct KeldrunOptions
{
    QString appDir;      // the application directory; the program's own when empty
    QString programName; // base name of the program file; "Keldrun" when empty
    int tickMs = 1000;   // the watchdog tick; the counts stay in ticks
    // The private memory one client login's database sessions may hold together (when the
    // database runs on this machine); past it the largest are ended. Any session may lift its
    // work_mem, and an aggregate's memory has no bound of PostgreSQL's at all.
    qint64 clientMemoryKb = 1024 * 1024;
    int clientMemoryCheckMs = 100;

    // Password checks of logins. Each runs on a pool thread (threads: 0 = one per core the
    // process may run on, at most 16); past loginQueueLimit checks queued or running, a further
    // login is answered "Login_busy" (its client comes again a moment later) and closed. A login
    // held after failures (below) takes no place here until its turn.
    int loginThreads = 0;
    int loginQueueLimit = 256;
    // Failed logins of one login name from one address: the first loginFreeFailures cost nothing
    // (attempts still in their check count among them);
    // after them every attempt of that name from that address waits loginFailureDelayMs after the
    // last failure, doubling with each further failure up to loginMaxDelayMs, and those attempts
    // run one at a time. Other names from the same address (operators behind one router) are not
    // slowed. loginForgetMs without a failure clears the count; a good login does not.
    int loginFreeFailures = 3;
    int loginFailureDelayMs = 1000;
    int loginMaxDelayMs = 30000;
    int loginForgetMs = 15 * 60 * 1000;
    // Attempts of one name from one address that may wait for their turn; more are closed
    // unanswered. A waiting attempt whose connection goes gives its turn back.
    int loginWaitingPerLogin = 4;
    // Failures of one address across all names (a spray of passwords over many names): past
    // loginAddressFailures within loginAddressWindowMs, that address's attempts wait their turn,
    // known names and unknown ones alike, one at a time, loginFailureDelayMs doubling with every
    // failure beyond the bound up to loginMaxDelayMs; at most loginWaitingPerAddress wait, more
    // are closed unanswered. Names that logged in from that address within loginRememberMs
    // (honest operators behind the same router) are not held.
    int loginAddressFailures = 100;
    int loginAddressWindowMs = 60 * 1000;
    int loginWaitingPerAddress = 16;
    // Logins held after failures, by name or by address, from one address (loginWaitingPerAddress)
    // and from all (loginWaitingLimit): more are closed unanswered, not queued.
    int loginWaitingLimit = 512;
    // Failures of one name from the addresses it never logged in from (a guesser at one name from
    // many addresses): past loginNameFailures within loginNameWindowMs its attempts from such
    // addresses wait their turn, one at a time, loginFailureDelayMs doubling with every failure
    // beyond the bound up to loginMaxDelayMs; at most loginWaitingPerName wait, more are closed
    // unanswered. From the addresses it logged in from within loginRememberMs it is not held.
    int loginNameFailures = 5;
    int loginNameWindowMs = 60 * 1000;
    int loginWaitingPerName = 4;
    qint64 loginRememberMs = 30LL * 24 * 3600 * 1000;
    // The order of the password checks: a name that logged in from its address within
    // loginRememberMs first, and a name from an address where another logged in and nothing
    // failed since, loginVouchedAtOnce of those at a time (a flood of wrong logins from ever new
    // addresses cannot tell itself from either); the rest by turn, a turn being a round over the
    // addresses with checks waiting. One from an address where something failed goes as if it
    // came loginUncleanLagTurns rounds later, one held after failures loginHeldLagTurns later:
    // each kind goes after the cleaner ones without waiting out a flood of them.
    int loginVouchedAtOnce = 8;
    int loginUncleanLagTurns = 1;
    int loginHeldLagTurns = 4;
    // Connections not logged in at once, those through their handshake that have sent no login and
    // silent ones included (a login on its way to its check has bounds of its own); 0: half of the
    // descriptors the process may open beyond a reserve for the rest. When every place is taken a
    // newcomer takes the place of the connection that has made the least progress for the
    // longest: among those stuck in their step for silentGraceMs (the time a client needs for a
    // step), the least advanced, the longest stuck first; else the one stuck longest. A genuine
    // client moves on within moments, a flood's connections never do. Out of descriptors, the
    // same one makes room.
    int handshakeLimit = 0;
    // The handshake begins with the client's first byte: a connection that has sent none within
    // silentMs is closed.
    int silentMs = 3000;
    int silentGraceMs = 1000;
    // A client sends its hello whole at once: one that is not within helloMs of its first byte
    // (the gateway has not answered it, and nothing waits unread) is closed.
    int helloMs = 1000;
    // A handshake that has begun is done within handshakeMs (a client's takes a few round trips),
    // else it is closed: a hello sent a byte at a time holds no place for long.
    int handshakeMs = 5000;
    // A connection through its handshake sends its login at once: one that has not within
    // loginWaitMs is closed (a login waiting for its password check is not). One address holds
    // at most idlePerAddress such connections that have not sent their login; past that its
    // oldest one goes, once it has waited silentGraceMs.
    int loginWaitMs = 10000;
    int idlePerAddress = 32;
    // Bytes a client connection may have waiting to be written before its positions are held
    // back, one newest per object, until it has caught up; alarms and messages still go at once.
    qint64 clientBacklogBytes = 2 * 1024 * 1024;
    // Bytes that may wait for a client connection at all. Alarms, messages and answers are never
    // held back, so one that takes none of them is closed past this (it logs in anew and reads its
    // state again). Above the largest frame and clientBacklogBytes.
    qint64 clientLimitBytes = 128 * 1024 * 1024;
    // One connection's share of the servers: bytes of its requests the servers have not taken, and
    // bytes waiting for it (answers, events). Past either its further frames wait unread until it
    // is within both again: one user's stream of requests queues before nobody else's.
    qint64 userRequestBytes = 16 * 1024;
    qint64 userAnswerBytes = 4 * 1024 * 1024;
    // Bytes that may wait for a server link that reads nothing (a stopped or hung process):
    // clients' commands and relayed notices together. Beyond that the oldest notices are
    // dropped and commands are not written, both logged.
    qint64 noticeBacklogBytes = 32 * 1024 * 1024;
    // Relayed notices are dropped only for a server whose link has taken nothing for this long
    // (stopped, hung); one that reads, however slowly, gets them all in order.
    int noticeAwayMs = 5000;
    // Every busHelloTicks each server's bus link is sent a hello, which a server answers with its
    // own; one that answered before and then leaves a hello unanswered for busSilenceTicks (a
    // stopped or hung process) is logged and shown to the panels as not answering.
    int busHelloTicks = 15;
    int busSilenceTicks = 60;
};

// The supervisor: starts and watches the server programs of the scheme, relays the bus and serves
// the TLS gateway of the clients and admin panels. Everything runs on one thread (only the slow
// password check of a login runs on a pool thread and reports back); no handler runs a nested
// event loop, so no command is ever entered while another one is still running.
class TKernelKeldrun : public QObject
{
    Q_OBJECT
public:
    // Most of a day's log one "Read_Plugin_Logs" answer carries (its newest entries).
    static constexpr qint64 LogAnswerBytes = 16 * 1024 * 1024;
    using Options = KeldrunOptions;

    explicit TKernelKeldrun(const Options& options = Options());
    ~TKernelKeldrun() override;

    static Options defaultOptions();
    // The gateway commands the supervisor answers itself; any other name goes to a server.
    static QList<QByteArray> ownCommands();
    // The cores this process may run on: the password checks take one each.
    static int usableCores();
    int loginThreadCount() const;

    // The supervisor's session, opened again when the database server ended it.
    QSqlDatabase currentDatabase() const;
    // Runs sql with values bound in order; a statement that fails because the session ended
    // meanwhile runs once more on a new session. A failure is logged.
    bool execSql(QSqlQuery& query, const QString& sql, const QVariantList& values = QVariantList());

    // ---- orders to the servers and the archive message
    void PluginsSelfStop();
    void SendSignalToPluginAndWait(const QByteArray& command, TPlugin* instance, int ms);
    void WriteToLog(const QByteArray& text, uchar level);

    // ---- settings and scheme
    // "%1/Settings/%2.ini"; empty when the name would lead outside the settings folder.
    QString getIniFilePath(const QString& name) const;
    QString shemaFilePath() const;
    QString appDir() const { return opts.appDir; }
    QString logDirFor(const QString& name) const; // "%1/Logs/Log_%2"
    void checkSettingsStruct(QSettings& ini);
    bool LoadSettings(bool nameHub);
    void checkIniFile(TPlugin* instance);
    // Reads the instance's links from its ini again and sets its command line: its settings and
    // the peers that store records (RecordKeepers). Returns those peers.
    QStringList prepareArguments(TPlugin* instance);
    void addNewPlugin(TPlugin* entry);
    // Whether the "PluginPath" of group "Plugin<index>" names a program file of the application
    // folder; a path that does not is logged and its entry left out.
    bool programPathAllowed(int index, const QString& path);

    // ---- rights
    void LoadPermisions();
    void closeSessionsOfDeletedUsers(const QVariantList& users);
    // Reads the costs of the stored password hashes (storedCosts).
    void loadPasswordCosts();
    QString userNameById(int id);

    // ---- payloads of the scheme and settings commands
    bool LoadShema(QByteArray& out);
    QByteArray pluginsInfo() const;
    // why: the reason a save was refused or failed (empty when stored); without it, it is logged.
    bool SaveShema(QByteArray& in, QString* why = nullptr);
    void answerSaveShema(MySSlSocket* socket, const QString& why);
    bool readStoredScheme(QList<SchemeRecord>* records, QByteArray* version) const;
    QStringList schemeLinks(const QString& serverName) const;
    bool GetSystemSettings(QByteArray& out);
    // The commands dispatch takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();

    // ---- members, as the rest of the supervisor knows them
    QList<TPlugin*> plugins;  // server instances
    QList<TPlugin*> programs; // program entries
    int countPlugins = 0;
    TConnector* connector = nullptr;
    TAdminServer* adminServer = nullptr;
    int delayedStartTimeout = 60;
    bool requestCertificates = true;
    unsigned int tickCount = 0;
    int adminPort = 8810;
    QString dbConnectionName;
    QHash<qint32, KeyList> permissions;
    QList<qint32> adminIds;
    bool enableSslCompression = true;
    QList<MySSlSocket*> adminSockets;
    GatewayCredentials credentials; // of the TLS handshakes
    int tickTimerId = 0;
    int pingTimerId = 0;
    int pingPeriod = 20;
    QTimer* handshakeSweep = nullptr;
    QTimer* clientMemoryWatch = nullptr;
    QTimer* connectionListTimer = nullptr;
    int connectionListInterval = 30;
    QTimer* updateTimer = nullptr;
    QString updateArchive;
    QStringList databaseParams;

    bool settingsLoaded() const { return loaded; }
    // Password checks queued or running.
    int loginChecksPending() const { return loginChecks; }
    // A check's place on the check threads' queue (the higher first): whether its name logged in
    // from its address before, and its turn with any lag added.
    static int loginCheckPriority(bool known, qint64 turn) { return CheckOrder::priority(known, turn); }
    // Logins held after failures, waiting for their turn.
    int loginsHeld() const { return heldLogins; }
    // Of the checks queued or running: those from address, and those of one name from it.
    int loginChecksFrom(const QString& address) const { return checksFrom.value(address); }
    int loginChecksOf(const QString& address, const QString& login) const;
    // Places for connections in their TLS handshake.
    int handshakePlaces() const { return opts.handshakeLimit; }
    // Failed logins counted against a login name from an address (after forgetting old ones).
    int loginFailuresOf(const QString& address, const QString& login);
    // How long the next attempt of that name from that address would wait for its turn (ms).
    qint64 loginWaitOf(const QString& address, const QString& login);
    // Failed logins of an address across names within the window.
    int addressFailuresOf(const QString& address);
    // Failed logins of a name within the window from addresses it never logged in from.
    int strangeFailuresOf(const QString& login) { return nameHolds.failures(login, loginClock.elapsed()); }
    // Argon2 verifications the password checks have made so far (each login costs one).
    struct HashTally
    {
        std::atomic<int> checks{0};
        std::atomic<qint64> work{0};
    };
    int loginHashChecks() const { return hashTally->checks.load(); }
    // Their work: the sum over them of the hash's memory (KiB) times its passes.
    qint64 loginHashWork() const { return hashTally->work.load(); }
    // The costs of the stored password hashes and today's: every login verifies one hash of each,
    // so that neither an unknown name nor a hash of an older cost answers sooner or later.
    QList<PasswordCost> loginCosts() const { return storedCosts; }

public slots:
    // gateway connections
    void newConnection(MySSlSocket* socket);
    void AdminEncrypted();
    void AdminConnected();
    void AdminError(QAbstractSocket::SocketError error);
    void AdminStateChanged(QAbstractSocket::SocketState state);
    void sslErrors(const QList<QSslError>& errors);
    void AdminDisconnected();
    void AdminReady();
    void AdminFirstBytes();
    void acceptFailed(QAbstractSocket::SocketError error);

    // routing
    void NewAction(QByteArray& command, QByteArray& second, QByteArray& data, QColor& colour, int id,
                   TMyLocalSocket* link);
    void SendBusMessage(const QByteArray& first, const QByteArray& second, int id);

    // connection list
    void SendConnectionList();
    void SendClientDisconnectionNotify(int userId);

    // server processes
    void PluginStarted();
    void PluginFinished(int exitCode, QProcess::ExitStatus status);
    void PluginError(QProcess::ProcessError error);

    // server update
    void timerUpdates_timeout();

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void clientBytesWritten();
    void busHelloAnswered(TMyLocalSocket* link);
    void noticeLinkDrained();
    // A server took bytes or a client did: connections over their share may go on.
    void sharesMayGoOn();

private:
    void log(const QString& text);
    void clearInstances();
    void clearPrograms();
    TPlugin* makeInstance(TPlugin* entry, const SchemeRecord& record, qint16 number);
    // wanted when no server has it yet, else one above the highest number in use: event frames
    // and the admin panel tell the servers apart by it.
    qint16 unusedRecordNumber(int wanted) const;
    TPlugin* findInstance(const QString& serverName) const;
    void startInstance(TPlugin* instance);
    void watchBusLinks();
    void tellBusSilence(TMyLocalSocket* link, bool silent);
    void restartPingTimer();
    // When every place is taken, closes the connection that made the least progress for the longest.
    void makeHandshakeRoom();
    // Of the connections holding a place (not logged in, no login on its way), their number and the
    // one that has made the least progress for the longest; null when none.
    MySSlSocket* leastProgress(int* places);
    void dropForRoom(MySSlSocket* victim);
    void closeIfSilent(MySSlSocket* socket);
    // Starts the handshake of a silent connection whose first bytes have come but are not read
    // yet; false when none have come.
    bool beginHandshakeIfSent(MySSlSocket* socket);
    // Bytes from the peer not read yet, by the socket or the handshake.
    static bool bytesWaiting(MySSlSocket* socket);
    // Closes the handshakes past the deadline of their step.
    void sweepHandshakes();
    void beginHandshake(MySSlSocket* socket);
    // Closes a handshake that is not done at its deadline.
    void closeIfStalled(MySSlSocket* socket);
    // Closes a handshake whose hello has not come whole by its deadline.
    void closeIfHelloStalled(MySSlSocket* socket);
    // The step a connection is at (0 nothing sent, 1 hello begun, 2 hello answered, 3 through its
    // handshake, no login sent) and since when.
    int handshakeStep(MySSlSocket* socket, qint64* since);
    // More than clientLimitBytes waits for it (MySSlSocket::overLimit): closed, logged once a second.
    void closeOverLimit(MySSlSocket* socket);
    // Starts the login deadline of a connection through its handshake and bounds its address's
    // connections waiting for a login.
    void watchLoginWait(MySSlSocket* socket);
    void closeIdle(MySSlSocket* socket);
    // Closes a connection that has not logged in: it was nobody's, so none of a user's
    // disconnect handling (its log line, database look-ups, the connection list sent to the
    // panels), which at a flood's rate would leave the event loop no time for anything else.
    void dropStranger(MySSlSocket* socket);
    struct FloodTally;
    // dropStranger, logging one line a second of its kind (line(count, last peer)).
    void dropCounted(MySSlSocket* socket, FloodTally& tally, const std::function<QString(int, const QString&)>& line);
    void secureIniFile(const QString& path);

    // routing
    qint16 sourceOf(const TMyLocalSocket* link) const;
    void routeEvent(qint16 source, const QByteArray& command, const QByteArray& second, const QByteArray& data,
                    const QColor& colour, int id);
    void answer(MySSlSocket* socket, const QByteArray& command, const QByteArray& data,
                const QColor& colour = QColor(Qt::black), const QByteArray& second = QByteArray());
    void writeToAuthorized(const QByteArray& frame);
    // Everything for a server's bus link is written here, and what waits for one link stays
    // within noticeBacklogBytes. Own: the supervisor's own orders (hello, stop, ...), always
    // written. Command: a client's or another server's command, written ahead of waiting notices
    // unless the link is full; then false, nothing written, logged once a second. Notice: one
    // server's notice for another ("ServerMessage") or a log record: while the link holds more
    // than a little unwritten it waits here, its oldest fellows dropped past the bound.
    enum class ToServer { Own, Command, Notice };
    bool writeToServer(TMyLocalSocket* link, const QByteArray& frame, ToServer kind);
    void relayNotice(TMyLocalSocket* link, const QByteArray& frame);
    // Drops the oldest waiting notices of link (never the newest) until it fits the bound, once
    // the link has taken nothing for noticeAwayMs.
    void trimNotices(TMyLocalSocket* link);
    void trimAllNotices();
    // Client send path, implementation in kernel_clientsend.cpp. objectId is that of a position
    // ("NavData" of an object), 0 for any other frame.
    void sendToClient(MySSlSocket* socket, const QByteArray& frame, quint32 objectId);
    void clientDrained(MySSlSocket* socket);
    // Shares of the servers, implementation in kernel_shares.cpp.
    bool overShare(MySSlSocket* socket);
    void holdShare(MySSlSocket* socket);
    void noteRequest(MySSlSocket* socket, TMyLocalSocket* link, qint64 bytes);
    // A user's connection went (left) or a new one of his logged in (joined).
    void shareLeft(MySSlSocket* socket);
    void shareJoined(MySSlSocket* socket);
    // How far the server of an accepted bus link has read what was handed to it; -1: no such link.
    qint64 serverTook(const void* link) const;

    // gateway commands; each returns false when the reading of further frames must stop
    void readFrames(MySSlSocket* socket);
    bool dispatch(MySSlSocket* socket, CommandFrame& frame);
    // The connection's user is an administrator; failed: the database could not say.
    bool isAdministrator(MySSlSocket* socket, bool* failed = nullptr);
    bool adminCheck(MySSlSocket* socket);
    void forward(MySSlSocket* socket, const CommandFrame& frame);
    // Logins, implementation in kernel_logins.cpp; the bounds on their checks in kernel_loginchecks.cpp.
    bool login(MySSlSocket* socket, const QByteArray& data);
    void startLoginCheck(MySSlSocket* socket, const std::shared_ptr<PendingLogin>& job);
    void finishLoginCheck(MySSlSocket* socket, const std::shared_ptr<PendingLogin>& job, const LoginVerdict& verdict);
    void dropLoginCheck(MySSlSocket* socket);
    int failureCount(const QString& key);
    qint64 loginDelay(const QString& key);
    void loginFailed(const PendingLogin& job);
    void releaseLoginSlot(const std::shared_ptr<PendingLogin>& job);
    // Whether one more login from address may be held; else the connection is closed, logged.
    bool roomToHold(MySSlSocket* socket, const QString& address);
    void countHeld(const QString& address, int change);
    // Answers "Login_busy" and closes when loginQueueLimit checks are queued or running.
    bool checkQueueFull(MySSlSocket* socket);
    // A check taken (1) or ended (-1): loginChecks and checksFrom; once each way per check.
    void countCheck(const std::shared_ptr<PendingLogin>& job, int change);
    // The wait of the next attempt after failures beyond the free ones, the last one at
    // lastFailure, the last held attempt started at lastStart (-1: none), turns still held.
    qint64 turnDelay(int beyondFree, qint64 lastFailure, qint64 lastStart, const QList<qint64>& turns) const;
    // Holds the check of a login from a spraying address, unless that name logged in from there
    // before; false when it need not wait.
    bool holdForAddress(MySSlSocket* socket, const std::shared_ptr<PendingLogin>& job);
    // Holds the check of a login from an address its name never logged in from while that name
    // fails from such addresses; false when it need not wait.
    bool holdForName(MySSlSocket* socket, const std::shared_ptr<PendingLogin>& job);
    // The user of a login for the log ("user 12"), never the name itself.
    QString nameInLog(const PendingLogin& job) const;
    // Whether that name logged in from that address (PendingLogin::keyOf), or any name from that
    // address (the address alone), within loginRememberMs.
    bool loggedInFrom(const QString& key) { return loginMemory.knows(key, loginClock.elapsed()); }
    void rememberLogin(const QString& key) { loginMemory.remember(key, loginClock.elapsed()); }
    // Answers a login with command and closes its connection.
    void answerAndClose(MySSlSocket* socket, const QByteArray& command);
    void refuseLogin(MySSlSocket* socket);
    void acceptLogin(MySSlSocket* socket, int userId, const QString& loginName, const QString& revision, bool fromPanel);
    void storeHash(int userId, const QString& hashed, const QString& replaced);
    void forceOff(MySSlSocket* older, MySSlSocket* newer, const QString& login, int newId);
    // Reads userId's administrator flag into adminIds (at a login).
    void noteAdministrator(int userId);
    void checkProtocolVers(MySSlSocket* socket, const QByteArray& data);
    bool reread(MySSlSocket* socket);
    void getServersName(MySSlSocket* socket);
    void addNewPluginCommand(MySSlSocket* socket, const QByteArray& data);
    void saveSystemSettings(MySSlSocket* socket, const QByteArray& data);
    void examineUpdateVersion(MySSlSocket* socket, const QByteArray& data);
    void startProgramm(const QString& name);
    void stopProgramm(const QString& name);
    void restartProgramms();
    void getPluginSettings(MySSlSocket* socket, const QByteArray& receiver);
    void setPluginSettings(MySSlSocket* socket, const QByteArray& receiver, const QByteArray& data);
    // The settings of an ini as the panel is given them (hidden keys left out), and of the
    // supervisor's own ini (passwords left out); a save names what it was made on by their version.
    QList<Setting> visiblePluginSettings(const QString& path) const;
    QMap<QString, QVariant> visibleSystemSettings();
    // Why a settings save stored nothing (empty: stored) and the keys refused, to the panel.
    void answerSettingsSave(MySSlSocket* socket, const QByteArray& command, const QByteArray& receiver,
                            const QString& why, const QStringList& refused);
    void readPluginLogs(MySSlSocket* socket, const QByteArray& receiver, const QByteArray& data);
    void getConnection(MySSlSocket* socket);
    // The oid of the supervisor's database (0 when it cannot be read): in every client login's name.
    quint32 databaseOid();
    // The user's database login opens no session any more (log-off, forced log-off); the next
    // "Get_connection" makes it anew.
    void endClientLogin(int userId);
    // A session of userId ended: its database login too, unless another connection holds one.
    void sessionEnded(int userId);
public:
    // Another day for the database logins of the users still logged in (run every hour).
    void renewClientLogins();
    // Ends the client logins' sessions that keep a server's session waiting for a lock, stay idle
    // in a transaction past the bound or hold too much memory, whatever they set for themselves,
    // and the youngest while the clients hold more of the cluster's connections than the servers
    // leave them (run every second).
    void watchClientSessions();
    // Ends at once the client sessions that hold too much memory, their parallel workers'
    // included (run every clientMemoryCheckMs: a session may grow by gigabytes a second).
    void watchClientMemory();

private:
    MySSlSocket* findPeer(const QByteArray& receiver, bool* wellFormed);
    bool disconnectUser(MySSlSocket* socket, const QByteArray& receiver);
    bool messageToUser(MySSlSocket* socket, const QByteArray& receiver, const QByteArray& data);
    bool closeServerStartTimer(MySSlSocket* socket, const QByteArray& data);

    Options opts;
    // Password checks run here: each takes a large share of memory and CPU for a moment.
    QThreadPool* loginPool = nullptr;
    int loginChecks = 0;
    QHash<QString, int> checksFrom; // of loginChecks, per address
    // Of checksFrom, those vouched for by a colleague's login (PendingLogin::vouched): each may be
    // failing, so the address vouches for at most loginVouchedAtOnce at a time.
    QHash<QString, int> vouchedChecksFrom;
    // Of loginChecks, per name and address (PendingLogin::throttleKey): until their verdicts they
    // count as failures, or a wave sent at once would get more free attempts than one sent in turn.
    struct NameChecks
    {
        int count = 0;
        qint64 lastStart = 0; // ms of loginClock
    };
    QHash<QString, NameChecks> checksOfName;
    // The turns of the checks: the last one done, and the last one given to each address that has
    // checks waiting (PendingLogin::turn).
    CheckOrder checkOrder;
    // Logins held after failures, in all and per address.
    int heldLogins = 0;
    QHash<QString, int> heldFrom;
    // Shared with the pool threads, which may outlive a check's connection.
    std::shared_ptr<HashTally> hashTally = std::make_shared<HashTally>();
    QList<PasswordCost> storedCosts;
    struct LoginFailures
    {
        int count = 0;
        qint64 lastFailure = 0;  // ms of loginClock
        qint64 lastStart = -1;   // when the last delayed attempt began its check
        QList<qint64> turns;     // the start times held by waiting attempts
    };
    // Keyed by address and login name (PendingLogin::throttleKey).
    QHash<QString, LoginFailures> loginFailures;
    // Failures of an address across names, and of a name across the addresses it never logged
    // in from.
    LoginHolds addressHolds;
    LoginHolds nameHolds;
    // Names that logged in from an address (keyOf), and the addresses themselves -> when (ms of
    // loginClock).
    LoginMemory loginMemory;
    QElapsedTimer loginClock;
    // Connections refused or closed in a flood since the last log line about them: one line a
    // second of each kind.
    struct FloodTally
    {
        int count = 0;
        qint64 loggedAt = -1;
    };
    // Counts one more; true when a line is due (the caller logs the count and sets it to 0).
    bool floodLineDue(FloodTally& tally);
    FloodTally silentEvictions;
    FloodTally helloClosings;
    FloodTally heldRefusals;
    FloodTally strangeNameRefusals;
    FloodTally earlyFrameClosings;
    FloodTally silentClosings;
    FloodTally handshakeEvictions;
    FloodTally idleEvictions;
    FloodTally stalledClosings;
    FloodTally overLimitClosings;
    FloodTally idleClosings;
    FloodTally acceptFailures;
    FloodTally busyAnswers;
    FloodTally strangerCloses;
    // Connections that never logged in, gone: their notices (the connection list, "ClientDisconnected"
    // with the ids they had) say the same every time, so a flood's go out once a second.
    QTimer* strangerNotices = nullptr;
    QSet<int> strangerIdsGone;
    bool strangerListDue = false;
    void noticeStrangerGone(int userId, bool disconnected);
    void sendStrangerNotices();
    struct BusLinkWatch
    {
        qint64 answeredAt = -1; // ms of loginClock, the last hello heard
        qint64 askedAt = -1;    // the oldest hello sent and not answered yet; -1: none
        bool answers = false;   // it has answered a hello of ours (servers outside may never)
        bool silent = false;    // logged as not answering
    };
    QHash<TMyLocalSocket*, BusLinkWatch> busWatch;
    // Relayed notices waiting for a server link that has not taken the earlier ones.
    struct NoticeQueue
    {
        QList<QByteArray> frames;
        qint64 bytes = 0;
    };
    QHash<TMyLocalSocket*, NoticeQueue> noticeQueues;
    FloodTally noticeDrops;
    // Connections whose frames wait for their share.
    QList<MySSlSocket*> heldShares;
    // Requests of users whose connection went that the servers have not taken yet, by user: his
    // next connection starts with them.
    QHash<int, UserShare> leftShares;
    // How far each server link's server has read, and since when it has read nothing more: one
    // that reads nothing holds no user back (serverTook).
    struct LinkProgress
    {
        qint64 taken = std::numeric_limits<qint64>::min();
        QElapsedTimer still;
    };
    mutable QHash<const void*, LinkProgress> linkProgress;
    FloodTally shareHolds;
    FloodTally commandDrops;
    QHash<QByteArray, FloodTally> undeliveredLines; // command and server of a command for no server
    // Operative-check layers each user may observe or edit ("Person_Setup" type 2), ascending: a
    // rule's id is its layer's, and only these rules' section states reach him.
    QHash<qint32, KeyList> layerPermissions;
    QString clientSqlLogin; // the client role whose members "Get_connection" hands out, one per user
    // The clients' database door (a pooler in front of PostgreSQL) that "Get_connection" hands out
    // in place of the servers' own address; empty: the servers' address.
    QString clientSqlHost;
    QString clientSqlPort;
    bool clientWatchFailing = false; // the last watch of the client sessions failed (logged once)
    // The client sessions over the memory bound, and the watch's statement run with them.
    QStringList heavyClientSessions();
    QHash<int, qint64> heavyEnded; // sessions told to end for their memory, by when (loginClock)
    void endClientSessions(const QStringList& heavy);
    quint32 dbOid = 0;      // the oid of the supervisor's database, 0 until read
    bool loaded = false;
    int loadRetry = 10;
    // The scheme error last logged: a load tried again every few seconds logs it once.
    QString schemeErrorLogged;
    bool hubNamed = false;
};

// "%1/Settings/%2.ini" under appDir; empty when name would leave the settings folder.
QString getIniFilePath(const QString& appDir, const QString& name);
