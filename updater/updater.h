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
    // Before the service starts: undoes or finishes a cut-off update; false when the
    // installation could not be made whole.
    bool recoverAtServiceStart();
    // Packs the backups a cut-off run left, once no other run holds the lock.
    void packLeftBackups();
    void printlog(QString text);
    void appendExitCodeErrorList(int code, QString text);
    static bool isExistFolder(QString path);

private:
    void logHeader(bool graphical);
    QDateTime openLog();
    void loadServerSwitch();
    bool lockRoot(QString* error);
    void installArchive(const QString& fileName);
    bool stagePackages(const QString& archivePath, QStringList* staged);
    void syncStages();
    bool unpackPackages(const QString& archivePath, QStringList* staged);
    bool stopServer();
    bool recoverCutRun();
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
    QString backupsFolder;
    QString revision;
    QString prefix;
    QString extension;
    QString key;
    bool stopDone = false;
    bool stopFailed = false;
    int lockFd = -1;
    qint64 maxMemberSize = 1024LL * 1024 * 1024;
    BackupShelf* backups = nullptr;
    QList<QPair<QString, QString>> switchedNow; // package, its old folder in the backup folder
    QStringList holdingsNow;
};
