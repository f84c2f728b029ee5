#pragma once

// The backups of the installation before an update. While the server is down the old package
// folders only move, by rename, into a hidden folder of the backups folder
// (".<backup archive name>.d"); after the restart they are packed into the backup archive
// (bzip2 tar, written as ".<name>.part" and renamed when whole) and removed. What a cut-off run
// left is taken up by the next run or the service's start: an unfinished archive is removed, a
// hidden folder is packed, a whole plain tar of an older updater is compressed, and a hidden folder
// whose archive is already there was cut off while being removed: its removal is finished.

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class Logs;

class BackupShelf
{
public:
    struct Pending
    {
        QString holding;            // hidden folder with the old packages ("" for a plain tar)
        QString plainTar;           // whole plain tar left by an older updater
        QString archive;            // the visible backup archive
        QStringList installedItems; // package folders taken from the installation as they are
    };
    struct Failure
    {
        int code;
        QString message;
    };

    BackupShelf(const QString& folder, const QString& rootRelative, Logs* log);

    // Where the hidden folders go when the backups folder lies on another file system than the
    // installation: a folder of the installation's own file system, so the old package folders
    // still only move by rename. Their archives are still written into the backups folder.
    void setNearFolder(const QString& path) { near = path; }
    QString nearFolder() const { return near; }

    // The account whose rights the packing has (a run as root over an installation that
    // belongs to another account): what it packs is only what that account may read itself,
    // whatever it hard-links or swaps into its folders meanwhile.
    void setPackingAccount(uid_t uid, gid_t gid)
    {
        packUid = uid;
        packGid = gid;
    }

    QString archivePath(const QString& archiveName) const { return folder + QLatin1Char('/') + archiveName; }
    // Whether a backup of that archive name exists in any form.
    bool taken(const QString& archiveName) const;
    // Creates the hidden folder for a backup archive of that name; *error says why not.
    bool prepare(const QString& archiveName, bool nearInstallation, QString* holding, QString* error);
    void add(const Pending& pending);
    // Drops a pending backup and removes its folder.
    void discard(const QString& holding);
    // Finds what a cut-off run left; each finding is logged.
    void collectLeftovers();
    bool hasPending() const { return !queue.isEmpty(); }
    // Packs every pending backup; the failures, each already logged.
    QList<Failure> packAll(int threads);

private:
    bool pack(const Pending& p, int threads, Failure* failure);
    static bool removeAll(const QString& path, QString* error);
    static bool makeFolders(const QString& path, QString* error);
    void collectFrom(const QString& from);

    QString folder;
    uid_t packUid = 0;
    gid_t packGid = 0;
    QString near;
    QString rootRelative;
    Logs* logs;
    QList<Pending> queue;
};
