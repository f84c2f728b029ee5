#pragma once

// The installation of one update archive: runtime check, server stop, member check, staging,
// backup, the atomic switch of each package, revision records, restart and the run log.

#include <QMap>
#include <QList>
#include <QDateTime>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class BackupShelf;
class PackageSwitch;
class Renewal;
class Zipper;

class Updater : public QObject
{
    Q_OBJECT
public:
    explicit Updater(QObject* parent = nullptr);
    ~Updater() override;

    void start(QString revisionArgument, QString key, bool graphical);
    // Before the service starts: undoes or finishes a cut-off update. 0: the service may start;
    // 1: the installation could not be made whole; 3: an update holds the installation with
    // the server down and did not end in time, so the service must not start now.
    enum RecoveryVerdict { Whole = 0, NotWhole = 1, UpdateRunning = 3 };
    int recoverAtServiceStart();
    // Packs the backups a cut-off run left, once no other run holds the lock; first checks the
    // start of a revision that a cut-off run switched to and had not seen start.
    void packLeftBackups();
    // What the run came to, for the program's exit code: 0 done (installed, or nothing to
    // install), 1 the archive was refused, 2 it could not be read or unpacked, 3 the new revision
    // did not run and the old one is back, 4 another run holds the installation, 5 the revision
    // is older than the installed one, 6 any other failure.
    enum Exit { Done = 0, Refused = 1, Unreadable = 2, SwitchedBack = 3, Locked = 4, Older = 5, Failed = 6 };
    int exitCode() const;
    void printlog(QString text);
    void appendExitCodeErrorList(int code, QString text);
    static bool isExistFolder(QString path);

private:
    void logHeader(bool graphical);
    QDateTime openLog();
    void loadServerSwitch();
    bool lockRoot(QString* error, int waitSeconds = 0);
    int openLockFile(QString* error);
    // What the lock file tells a service start while this run holds it ("down": the server is
    // stopped for the switch; "starting": the run starts it itself).
    void setRunState(const QByteArray& state);
    bool backupsOnInstallationDevice();
    // After a switch back a refused start is a failure: what runs is not the old revision.
    bool startServer(bool afterSwitchBack = false);
    bool serverRuns(bool startFailed = false);
    // How long the service's status may take (30 s; a test's VELTUPDATER_STATUS_WAIT_S, in s).
    static int statusWaitMs();
    bool stopStartedServer();
    void startOwnProgram();
    bool checkCutStart();
    void writeOutcome();
    void adoptOwner(const QString& path);
    void installArchive(const QString& fileName);
    bool olderThanInstalled();
    QString installedRevision() const;
    bool stagePackages(const QString& archivePath, QStringList* staged);
    void syncStages();
    bool unpackPackages(const QString& archivePath, QStringList* staged);
    bool stopServer();
    bool recoverCutRun(bool serviceStart = false);
    bool backUp(const QStringList& staged, QString* holding);
    void switchPackages(const QStringList& staged, const QString& holding);
    void restart();
    bool switchBack();
    void result();
    void packBackups();

    Renewal* renewal = nullptr;
    Zipper* zipper = nullptr;
    QList<QMap<int, QString>> errorList;

    PackageSwitch* packages = nullptr;
    QString appDir;
    QString logFolder;
    QString logFile;
    QString root;
    QString updatesName;         // the updates folder's name below root
    QString backupsFolder;
    QString revision;
    QString prefix;
    QString extension;
    QString key;
    bool stopDone = false;
    bool keepStage = false;      // the stage still holds old folders that were not moved
    bool holdNear = false;       // Backups/ is on another file system than the installation
    bool switchedBack = false;
    bool installedNow = false;
    bool archiveRefused = false;
    bool archiveUnreadable = false;
    bool lockedOut = false;
    bool olderRefused = false;
    bool allowOlder = false;     // "AllowOlderRevision" of the server's settings
    QString serverState;         // "yes" / "no" after a checked start, empty when not checked
    int startCheckSeconds = 30;  // for the status to say "running" at all
    // For it to keep saying so: past a real start on a loaded machine and the first work of a
    // server that fails at it.
    int startSettleSeconds = 30;
    // The supervisor's gateway port from its settings (0: not known), and how long the
    // supervisor waits for its servers before it opens the port anyway.
    quint16 gatewayPort = 0;
    int gatewayOpenSeconds = 60;
    bool stopFailed = false;
    int lockFd = -1;
    qint64 maxMemberSize = 1024LL * 1024 * 1024;
    BackupShelf* backups = nullptr;
    QList<QPair<QString, QString>> switchedNow; // package, its old folder in the backup folder
    QStringList holdingsNow;
};
