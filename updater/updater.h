#pragma once

// The installation of one update archive: runtime check, server stop, member check, staging,
// backup, the atomic switch of each package, revision records, restart and the run log.

#include <QMap>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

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
    void printlog(QString text);
    void appendExitCodeErrorList(int code, QString text);
    static bool isExistFolder(QString path);

private:
    void logHeader(bool graphical);
    void loadServerSwitch();
    bool lockRoot();
    void installArchive(const QString& fileName);
    bool decompress(const QString& archivePath, QString* error);
    QString plainTar() const;
    bool checkArchive(const QString& archivePath);
    bool stagePackages(const QString& archivePath, QStringList* staged);
    void syncStages();
    bool unpackPackages(const QString& archivePath, QStringList* staged);
    bool stopServer();
    bool backUp();
    void switchPackages(const QStringList& staged);
    void restart();
    void result();
    void compressBackups();

    Renewal* renewal = nullptr;
    Zipper* zipper = nullptr;
    QList<QMap<int, QString>> errorList;

    PackageSwitch* packages = nullptr;
    QString appDir;
    QString root;
    QString backupsFolder;
    QString revision;
    QString prefix;
    QString extension;
    QString key;
    bool stopDone = false;
    bool stopFailed = false;
    int lockFd = -1;
    QList<QPair<QString, QString>> pendingBackups; // plain tar, backup archive
};
