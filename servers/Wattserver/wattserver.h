#pragma once

// The central metering data server: site relays deliver metering bodies over TCP (site frames)
// or as files over UDP; readings, clock readings and error reports go into the metering archive,
// gaps between good readings are filled, and the metering admin plug-in edits objects, cards,
// users and personal settings through bus commands.
//
// A body is stored in one transaction; only after COMMIT is it announced ("Data writed in
// database", the arrival list). A body the database does not take even on a fresh connection is
// kept in the spool folder and tried again on the minute tick.
//
// Every stored write of the admin commands (a meter added, deleted, carded or placed, an account,
// rights) is announced after its commit with a saved notice for the administrators' panels
// (common/savednotices.h), so that another's open editor reads it again or says so.

#include "bus/tserverplugin.h"
#include "servers/metering/meterdb.h"
#include "servers/metering/meterbody.h"

#include <QByteArray>
#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVector>
#include <QString>

#include <map>

class QFile;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;
class QTimerEvent;
class TFileTransfer;
class TMyLocalSocket;
struct EnergoObject;

class Wattserver : public TServerPlugin
{
    Q_OBJECT
public:
    explicit Wattserver(QObject* parent = nullptr);
    ~Wattserver() override;

    bool LoadSettings(QString iniPath);
    void Start() override;

    // Stores one body by its tag (tempdb, tempdb_t, error; others are dropped). True when it was
    // committed, or kept in the spool when the database did not take it. A body with a key the
    // archive already holds (a relay sending again what was stored before its answer) is skipped.
    bool StoreBody(const QByteArray& body, const QByteArray& key = QByteArray());

    // Readable form of an "ERROR:" text through the ETRX error table.
    QString parseError(const QString& text) const;

    // Admin lines and operator events; kind 0 "InData" only, 1 "Information", else "Alarm".
    void DisplayEvent(const QString& text, const QByteArray& data = QByteArray(), quint8 kind = 0,
                      quint32 objectId = 0, quint32 stamp = 0);
    // One event-log row of the server itself, stamped now.
    void WriteToEventLog(quint32 source, qint8 type, const QString& message);
    // The data of an "Information" or "Alarm" event: the object, stamped now when stamp is set.
    static QByteArray eventPayload(quint32 objectId, quint32 stamp);

    // Received file of the UDP transfer: dispatched by its content's tag; names beginning "Alarm"
    // are ignored. Returns false only when the body could be neither stored nor spooled.
    bool OnFileReceived(const QString& name);

    // Keys of stored bodies older than this many days are forgotten (minute tick, once an hour).
    static constexpr int BodyKeyDays = 30;
    void pruneBodyKeys();

    // Removes a received file once it is dealt with, logged.
    void removeReceived(QFile& file, const QString& why);

    // Spool: bodies waiting for the database; retried on the minute tick (and by tests).
    void RetrySpool();
    QString spoolFolder() const { return spoolDir; }

    // Settings and state visible to tests.
    quint16 tcpListenPort() const;
    quint16 udpListenPort() const;
    QString receiveFolder() const { return receiveDir; }
    int openConnections() const { return lastActivity.size(); }
    void setIdleLimitSeconds(int s) { idleLimitSeconds = s; }
    // Acknowledgements that may wait unread for a site before its connection is closed.
    void setAckBacklogBytes(qint64 bytes) { ackBacklogBytes = bytes; }
    void runIdleCheck() { idleCheck(); }
    bool inputDataOn = false;
    // Password hashes still being made, and the user lists asked for meanwhile (answered once
    // the accounts are stored, so a list asked for after an addition holds it).
    int hashingUsers = 0;
    QList<int> listsAwaitingHashes;
    QString dbConnectionName;
    // Statement failures injected by tests of the retry and spool path; counts down.
    int failNextStores = 0;

    // The administrator commands AdminCommand takes, sorted: those that change what is stored,
    // and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket);

private slots:
    void NewConnection();
    void ClientReady();
    void ClientDisconnected();
    void SocketError(QAbstractSocket::SocketError error);
    void UdpDatagrams();
    void SendDataTo(QByteArray& datagram, const QString& peer);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct LogRow
    {
        QDateTime when;
        quint32 source;
        qint8 type;
        QString message;
    };
    struct StoreResult
    {
        QList<QPair<qint32, qint32>> arrivals;
        QList<std::function<void()>> afterCommit; // events told only once the body is stored
        QVector<LogRow> logs;                     // event-log rows, written with the body
        bool duplicate = false;                   // its key was stored before: nothing done
    };
    // A body as it came, with the relay's key (empty from relays without acknowledgement).
    struct SiteBody
    {
        QByteArray body;
        QByteArray key;
    };
    // Rows inserted, or missed rows that became good.
    struct Fresh
    {
        qint32 id;
        QString time;
        int status;
    };

    struct ReadingsBody
    {
        QVector<MeterReading> records;
        StoreResult* out;
    };

    // One attempt in one transaction for all bodies; false on any database failure (rolled back).
    bool storeOnce(const QList<SiteBody>& bodies, QVector<StoreResult>& out, QString& error);
    // Marks the keyed bodies already stored as duplicates and records the keys of the others.
    bool checkKeys(QSqlDatabase& db, const QList<SiteBody>& bodies, QVector<StoreResult>& out, QString& error);
    // Tells what a committed body brought: its events and the arrival list.
    void announce(const QByteArray& body, const StoreResult& result);
    // Bodies that arrived together: one transaction when the database takes them all, else each
    // on its own (retried, spooled). Per body: whether it is stored or kept.
    QVector<bool> StoreBodies(const QList<SiteBody>& bodies);
    bool storeReadings(QSqlDatabase& db, const QList<ReadingsBody>& group, QString& error);
    bool storeClocks(QSqlDatabase& db, const QByteArray& body, StoreResult& out, QString& error);
    bool storeErrors(const QByteArray& body, StoreResult& out);
    bool spoolBody(const QByteArray& body, const QString& why, const QByteArray& key);
    bool fillGapsSqlite(QSqlDatabase& db, const QList<Fresh>& fresh, QList<QPair<QString, qint32>>& fills, QString& error);
    bool writeLogs(QSqlDatabase& db, const QVector<LogRow>& logs, QString& error);
    // Statements prepared once per session and kept across bodies; dropped on any failure.
    QSqlQuery* statement(QSqlDatabase& db, const QString& sql, QString& error);
    void dropStatements();
    bool insertLog(QSqlDatabase& db, const QDateTime& when, quint32 source, qint8 type, const QString& message,
                   QString& error);
    void idleCheck();
    // Whether a frame body is to be stored ("live" and empty frames are only shown).
    bool handleFrameBody(QTcpSocket* socket, const QByteArray& body);
    // Stores bodies of one connection and answers the keyed ones; false when it closed the link.
    bool storeAndAnswer(QTcpSocket* socket, const QList<SiteBody>& bodies);
    QString peerText(QTcpSocket* socket) const;
    QSqlDatabase database() const;

    // Admin commands.
    bool isAdmin(int userId);
    bool maySee(int userId, quint32 objectId);
    // The ids of the administrators; empty when they cannot be read.
    QList<int> administrators();
    // The tree answer of command: every object ("Get_full_objects_tree"), the user's data-right
    // objects ("Get_objects_tree", "Add_new_objects", "Delete_objects"), or with branchOwner 0 or
    // more the objects directly under that owner, the answer led by the owner id ("Get_objects_branch").
    void GetObjectTree(int userId, const QByteArray& command, qint32 branchOwner = -1);
    bool LoadCard(QSqlDatabase& db, quint32 id, EnergoObject& object, bool placement);
    // The "Get_card" answer of object id as stored now; false when it cannot be read.
    bool cardAnswer(QSqlDatabase& db, qint32 id, QByteArray* bytes);
    // The version of object id's card rows as stored now (ObjectCard::rowsVersion), which a card
    // editor's "Update_objects" may carry back after the objects as a QMap<qint32, QByteArray>;
    // empty when it cannot be read.
    QByteArray cardVersion(QSqlDatabase& db, qint32 id);
    // Inside "Update_objects"' transaction, the objects locked: why the cards cannot replace the
    // stored ones (an object deleted meanwhile, a card changed since its version was read);
    // empty when they can.
    // versioned: the save names versions (an editor that knows them), so each card must be named.
    QString updateRefusal(QSqlDatabase& db, const QList<EnergoObject>& objects, bool versioned,
                          const QMap<qint32, QByteArray>& versions);
    bool AddCard(QSqlDatabase& db, const EnergoObject& object, quint32 id);
    bool RemoveObjectFromDB(QSqlDatabase& db, quint32 id, QList<quint32>* removed = nullptr);
    // The answer to a writer refused to a user who is no administrator.
    void refuseToNonAdministrator(const QByteArray& command, int userId);
    // "Fix_user": the last administrator and the sender's own account are kept; a change that
    // carries the version the list gave is refused when the account changed since.
    void fixUser(const QByteArray& data, int userId);
    // Inside a rights change's transaction: why rights rows of kind for users and objects cannot be
    // stored (one of them was deleted meanwhile); empty when every one exists.
    QString rightsOwnerGone(QSqlDatabase& db, qint32 kind, const QList<qint32>& users, QList<qint32> objects);
    // "Copy_personal_setup": one user's rows of a kind given to other users.
    // True when the copy was stored.
    bool copyPersonalSetup(const QByteArray& data, int userId);
    QString storeUser(int senderId, qint32 id, const QString& login, const QString& hash, const QString& description,
                      bool admin, const QByteArray* version);
    QString deleteUser(int senderId, qint32 target);
    // "ServerMessage" notices the supervisor reloads the users' rights on.
    void savedUser(qint32 id);
    void savedPersonConfig();
    // A saved notice of each meter stored or deleted, with its card's version, for the panels.
    void savedMeters(QSqlDatabase& db, const QList<quint32>& ids);
    QByteArray userList();
    // True when the change was stored.
    bool FixPersona(QDataStream& in);
    QByteArray GetPersonalSetup(int kind, int user);
    QString aboutText() const;

    QTcpServer* server = nullptr;
    QUdpSocket* udpSocket = nullptr;
    TFileTransfer* fileTransfer = nullptr;
    QHash<QTcpSocket*, quint32> pendingSize;
    QHash<QTcpSocket*, QByteArray> clientBuffer;
    QHash<QTcpSocket*, QDateTime> lastActivity;
    QList<QHostAddress> peerAddresses;
    PeerList allowedPeers;
    int tcpPort = 7077;
    quint16 udpPort = 7077;
    int idleTimerId = 0;
    int idleLimitSeconds = 900;
    // A relay reads its acknowledgements to move its window: far more than a window's worth
    // waiting means a peer that sends and reads nothing.
    qint64 ackBacklogBytes = 1024 * 1024;
    qint64 maxFileBytes = 16 * 1024 * 1024;
    qint64 maxHeldBytes = 64 * 1024 * 1024;
    int maxUnansweredRequests = 30;
    QHash<QByteArray, QString> errorTexts;
    MeterDbSettings dbSettings;
    QString receiveDir;
    QString spoolDir;
    quint32 spoolCounter = 0;
    QDateTime lastKeyPrune;
    std::map<QString, QSqlQuery> statements; // nodes stay put: callers hold several at once
};
