#pragma once

// Swaps installed packages for staged ones without ever leaving a half-written package folder.
// Packages are unpacked into "<root>.velt.stage/<name>", completed with hard links to the
// installed files the archive does not carry (settings, certificates, logs) and its version.ini,
// then exchanged with the installed folder in one renameat2(RENAME_EXCHANGE). The old folders
// then move, by rename, into a hidden backup folder that is packed after the restart. A journal
// in the updates folder lets the next run, or the service's start, undo a switch that was cut
// off or finish one that was done.

#include <QString>
#include <QStringList>

struct stat;

class Logs;
class Renewal;

class PackageSwitch
{
public:
    // root ends with "/"; names are package names without the trailing "/".
    PackageSwitch(const QString& root, const QString& updatesFolder, Renewal* renewal, Logs* log);
    ~PackageSwitch();
    PackageSwitch(const PackageSwitch&) = delete;
    PackageSwitch& operator=(const PackageSwitch&) = delete;

    QString stageFolder() const;                      // the container beside the packages, as opened
    QString stageShown() const;                       // its name, for the log
    QString stagedPackage(const QString& name) const; // a package inside it
    QString installedPackage(const QString& name) const;

    // Empties and creates the container.
    bool prepareStage(QString* error);
    // The container as opened by prepareStage (-1 before): the unpacking writes below it.
    int stageDescriptor() const { return stageFd; }
    // Hard links every installed file the staged package lacks; copies version.ini and writes
    // the revision into the copy.
    bool completeStage(const QString& name, const QString& revision, QString* error);
    // Journal "switch" with the packages about to be exchanged and the backup folder their old
    // folders go to.
    bool beginSwitch(const QString& revision, const QStringList& names, const QString& backup, QString* error);
    bool exchange(const QString& name, QString* error);
    // Journal "commit": the old folders are no longer needed.
    bool commitSwitch(QString* error);
    // Moves the old folders of the switched packages from the container into the backup folder;
    // journal "backup done".
    bool keepOldAsBackup(QString* error);
    // Journal "return": the switched packages go back to their old folders in the backup
    // folder, as a cut-off run's recovery would finish it.
    bool beginReturn(QString* error);
    // Where a package's old folder lies inside a backup folder: below the installation root's own
    // path, so that packing the backup folder gives the names the installation has.
    QString backupPackage(const QString& backup, const QString& name) const;
    // The installation root without its leading "/", ending with "/".
    QString rootRelative() const;
    // Exchanges the given packages back, newest first; "Restored <package>" per package.
    bool rollBack(const QStringList& switched);
    // Removes the container and the journal.
    void dropStages();
    void dropStage();
    void dropJournal();

    // The journal also says, until dropped, that the new revision was not yet seen to start
    // ("unchecked"; "checking" while a run checks it): set before the switch of a "-server" run.
    void awaitStart(bool on) { startCheck = on ? QStringLiteral("unchecked") : QString(); }
    QString pendingStart() const { return startCheck; }
    bool markStartChecking(QString* error);
    // The packages still on the journal's revision go back to their old folders in the backup
    // folder, newest first ("Restored <package>/ from the backup"); the backup folder, which
    // then holds the revision that did not start, is removed with the stage and the journal.
    bool returnToBackup();
    QString journalBackupFolder() const { return journalBackup; }
    QString revisionSwitchedTo() const { return journalRevision; }
    QStringList switchedPackages() const { return journalNames; }

    // Finishes or undoes what a cut-off run left: false when a package could not be restored
    // (the journal stays for the next run). At the service's start a switch whose start was
    // being checked goes back to the old folders, and one not yet checked keeps its journal
    // for the check after the start (pendingStart()); elsewhere both count as done.
    bool recover(bool serviceStart = false);
    // Whether recover() undid a switch that was cut off before its commit.
    bool undidSwitch() const { return undone; }
    bool readJournal(QString* phase);

    static const QStringList& packageNames();
    // Run as root on an installation of another user: path gets like's owner (and, for a folder
    // like one, its mode), so the service that runs as that user can still write there.
    static void adoptOwner(const QString& path, const QString& like);

private:
    bool openStage();
    void closeStage();
    void adoptFolders(int installed, int staged, const QString& name);
    static void adoptBelow(int installed, int staged, const struct stat& package);
    static void handOver(int dirFd, const struct stat& like, bool withMode);
    bool writeJournal(const QString& phase, QString* error);
    QString journalPath() const;
    QString updatesName() const;

    QString rootPath;
    QString updates;
    Renewal* lib;
    Logs* logs;
    QString journalRevision;
    QStringList journalNames;
    QString journalBackup;
    QString startCheck;
    bool undone = false;
    int rootFd = -1;
    int stageFd = -1;
};
