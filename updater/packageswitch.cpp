#include "updater/packageswitch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "renewal/insidefile.h"
#include "renewal/logs.h"
#include "renewal/renewal.h"
#include "updater/killpoint.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

PackageSwitch::PackageSwitch(const QString& root, const QString& updatesFolder, Renewal* renewal, Logs* log)
    : rootPath(root), updates(updatesFolder), lib(renewal), logs(log)
{
}

const QStringList& PackageSwitch::packageNames()
{
    static const QStringList names{QStringLiteral("velt_admin"), QStringLiteral("velt_client"),
                                   QStringLiteral("velt_server"), QStringLiteral("libs")};
    return names;
}

QString PackageSwitch::stageFolder() const { return rootPath + QStringLiteral(".velt.stage"); }

QString PackageSwitch::stagedPackage(const QString& name) const { return stageFolder() + QLatin1Char('/') + name; }

QString PackageSwitch::installedPackage(const QString& name) const { return rootPath + name; }

QString PackageSwitch::journalPath() const { return updates + QStringLiteral("/.update.journal"); }

bool PackageSwitch::prepareStage(QString* error)
{
    QDir stage(stageFolder());
    if (stage.exists() && !stage.removeRecursively()) {
        *error = QStringLiteral("Cannot empty %1").arg(stage.path());
        return false;
    }
    if (!QDir().mkpath(stage.path())) {
        *error = QStringLiteral("Cannot create %1").arg(stage.path());
        return false;
    }
    return true;
}

bool PackageSwitch::completeStage(const QString& name, const QString& revision, QString* error)
{
    const QString from = installedPackage(name);
    const QString to = stagedPackage(name);
    const QString versionFile = QStringLiteral("version.ini");
    // Every step below the staged package is opened without following a link: a link the archive
    // put where the installation has a folder must not carry the installation's files elsewhere.
    const int stage = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (stage < 0) {
        *error = QStringLiteral("Cannot open %1: %2").arg(to, sysError());
        return false;
    }
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    bool ok = true;
    while (ok && it.hasNext()) {
        const QString source = it.next();
        const QString relative = source.mid(from.size() + 1);
        if (relative == versionFile)
            continue;
        QStringList steps = relative.split(QLatin1Char('/'));
        const QByteArray leaf = QFile::encodeName(steps.takeLast());
        int parent = ::fcntl(stage, F_DUPFD_CLOEXEC, 0);
        for (const QString& step : qAsConst(steps)) {
            if (parent < 0)
                break;
            const QByteArray part = QFile::encodeName(step);
            int next = ::openat(parent, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && errno == ENOENT && ::mkdirat(parent, part.constData(), 0755) == 0)
                next = ::openat(parent, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int why = errno;
            ::close(parent);
            parent = next;
            errno = why;
        }
        if (parent < 0) {
            // A folder the archive turned into a file or a link: the archive's entry wins.
            if (errno == ENOTDIR || errno == ELOOP)
                continue;
            *error = QStringLiteral("Cannot create the folder of %1 in %2: %3").arg(relative, to, sysError());
            ok = false;
            break;
        }
        struct stat st;
        const QFileInfo info = it.fileInfo();
        if (::fstatat(parent, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // The archive's entry wins.
        } else if (info.isDir() && !info.isSymLink()) {
            if (::mkdirat(parent, leaf.constData(), 0755) != 0 && errno != EEXIST) {
                *error = QStringLiteral("Cannot create %1/%2: %3").arg(to, relative, sysError());
                ok = false;
            }
        } else if (::linkat(AT_FDCWD, QFile::encodeName(source).constData(), parent, leaf.constData(), 0) != 0) {
            // Flag 0: a symbolic link is linked itself, never followed.
            *error = QStringLiteral("Cannot link %1 to %2/%3: %4").arg(source, to, relative, sysError());
            ok = false;
        }
        ::close(parent);
    }
    ::close(stage);
    if (!ok)
        return false;
    // The record is a copy, never a link: writing it must not touch the installed one.
    const QString installedRecord = from + QLatin1Char('/') + versionFile;
    const QString stagedRecord = to + QLatin1Char('/') + versionFile;
    QFile::remove(stagedRecord);
    if (QFile::exists(installedRecord) && !QFile::copy(installedRecord, stagedRecord)) {
        *error = QStringLiteral("Cannot copy %1").arg(installedRecord);
        return false;
    }
    if (!lib->putToVersionINI(QStringLiteral("revision"), revision, to)
        || Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), to) != revision) {
        *error = QStringLiteral("Cannot write %1").arg(stagedRecord);
        return false;
    }
    adoptFolders(from, to);
    return true;
}

void PackageSwitch::adoptOwner(const QString& path, const QString& like)
{
    struct stat want;
    struct stat have;
    const QByteArray target = QFile::encodeName(path);
    if (::stat(QFile::encodeName(like).constData(), &want) != 0 || ::lstat(target.constData(), &have) != 0)
        return;
    if (::geteuid() == 0 && (have.st_uid != want.st_uid || have.st_gid != want.st_gid))
        (void)!::lchown(target.constData(), want.st_uid, want.st_gid);
    if (S_ISDIR(have.st_mode) && S_ISDIR(want.st_mode) && (have.st_mode & 07777) != (want.st_mode & 07777))
        ::chmod(target.constData(), want.st_mode & 07777);
}

void PackageSwitch::adoptFolders(const QString& from, const QString& to)
{
    // Every folder the installed package has keeps its owner and mode; what the archive brought
    // and this run made gets the package's owner. Files linked from the installation are the
    // installed files themselves and stay as they are.
    struct stat package;
    if (::stat(QFile::encodeName(from).constData(), &package) != 0)
        return;
    const bool asRoot = ::geteuid() == 0;
    QStringList paths{to};
    QDirIterator it(to, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : qAsConst(paths)) {
        const QByteArray bytes = QFile::encodeName(path);
        struct stat now;
        struct stat old;
        if (::lstat(bytes.constData(), &now) != 0)
            continue;
        const QString installed = from + path.mid(to.size());
        if (S_ISDIR(now.st_mode) && ::lstat(QFile::encodeName(installed).constData(), &old) == 0 && S_ISDIR(old.st_mode)) {
            adoptOwner(path, installed);
        } else if (asRoot && now.st_uid == ::geteuid() && !(S_ISREG(now.st_mode) && now.st_nlink > 1)
                   && (now.st_uid != package.st_uid || now.st_gid != package.st_gid)) {
            (void)!::lchown(bytes.constData(), package.st_uid, package.st_gid);
        }
    }
}

bool PackageSwitch::writeJournal(const QString& phase, QString* error)
{
    QByteArray text = "phase=" + phase.toUtf8() + "\nrevision=" + journalRevision.toUtf8() + '\n';
    for (const QString& n : journalNames)
        text += "package=" + n.toUtf8() + '\n';
    if (!journalBackup.isEmpty())
        text += "backup=" + QFile::encodeName(journalBackup) + '\n';
    if (!startCheck.isEmpty())
        text += "start=" + startCheck.toUtf8() + '\n';
    // Written step by step from the root: a link in the updates folder is replaced, not followed.
    QString why;
    if (!InsideFile::replace(rootPath, QFileInfo(QFileInfo(updates).canonicalFilePath()).fileName() + QStringLiteral("/.update.journal"),
                             text, &why)) {
        *error = QStringLiteral("Cannot write %1: %2").arg(journalPath(), why);
        return false;
    }
    return true;
}

bool PackageSwitch::beginSwitch(const QString& revision, const QStringList& names, const QString& backup, QString* error)
{
    journalRevision = revision;
    journalNames = names;
    journalBackup = backup;
    return writeJournal(QStringLiteral("switch"), error);
}

bool PackageSwitch::commitSwitch(QString* error) { return writeJournal(QStringLiteral("commit"), error); }

bool PackageSwitch::beginReturn(QString* error) { return writeJournal(QStringLiteral("return"), error); }

bool PackageSwitch::markStartChecking(QString* error)
{
    startCheck = QStringLiteral("checking");
    return writeJournal(QStringLiteral("backup done"), error);
}

bool PackageSwitch::returnToBackup()
{
    QString error;
    if (journalBackup.isEmpty() || !beginReturn(&error)) {
        logs->appendLog(error.isEmpty() ? QStringLiteral("ERROR RESTORE! No backup folder is recorded in %1").arg(journalPath()) : error);
        return false;
    }
    killPoint(QStringLiteral("returning"));
    bool ok = true;
    for (int i = journalNames.size() - 1; i >= 0; --i) {
        const QString& n = journalNames.at(i);
        const QString old = backupPackage(journalBackup, n);
        if (Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), installedPackage(n)) != journalRevision
            || !QFileInfo(old).isDir())
            continue; // went back before a cut
        if (::renameat2(AT_FDCWD, QFile::encodeName(old).constData(), AT_FDCWD,
                        QFile::encodeName(installedPackage(n)).constData(), RENAME_EXCHANGE) != 0) {
            logs->appendLog(QStringLiteral("ERROR RESTORE! Cannot exchange %1 with %2: %3").arg(old, installedPackage(n), sysError()));
            ok = false;
            continue;
        }
        logs->appendLog(QStringLiteral("Restored %1 from the backup").arg(n + QLatin1Char('/')));
    }
    if (!ok)
        return false;
    // It now holds the revision that did not run: nothing to keep.
    QDir(journalBackup).removeRecursively();
    logs->appendLog(QStringLiteral("Removed: %1").arg(journalBackup));
    startCheck.clear();
    dropStages();
    return true;
}

QString PackageSwitch::rootRelative() const
{
    QString relative = rootPath;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return relative;
}

QString PackageSwitch::backupPackage(const QString& backup, const QString& name) const
{
    return backup + QLatin1Char('/') + rootRelative() + name;
}

bool PackageSwitch::keepOldAsBackup(QString* error)
{
    if (journalBackup.isEmpty()) {
        *error = QStringLiteral("No backup folder is recorded in %1").arg(journalPath());
        return false;
    }
    if (!QDir().mkpath(backupPackage(journalBackup, QString()))) {
        *error = QStringLiteral("Cannot create %1").arg(backupPackage(journalBackup, QString()));
        return false;
    }
    // A rename each: the old files stay where they are on the disk, nothing is deleted while the
    // server is down.
    for (const QString& n : qAsConst(journalNames)) {
        const QString from = stagedPackage(n);
        const QString to = backupPackage(journalBackup, n);
        struct stat st;
        if (::lstat(QFile::encodeName(from).constData(), &st) != 0)
            continue; // moved before a cut
        if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                        RENAME_NOREPLACE) != 0) {
            *error = QStringLiteral("Cannot move %1 to %2: %3").arg(from, to, sysError());
            return false;
        }
    }
    return writeJournal(QStringLiteral("backup done"), error);
}

bool PackageSwitch::exchange(const QString& name, QString* error)
{
    if (::renameat2(AT_FDCWD, QFile::encodeName(stagedPackage(name)).constData(), AT_FDCWD,
                    QFile::encodeName(installedPackage(name)).constData(), RENAME_EXCHANGE) != 0) {
        *error = QStringLiteral("Cannot exchange %1 with %2: %3").arg(stagedPackage(name), installedPackage(name), sysError());
        return false;
    }
    return true;
}

bool PackageSwitch::rollBack(const QStringList& switched)
{
    bool ok = true;
    for (int i = switched.size() - 1; i >= 0; --i) {
        QString error;
        if (exchange(switched.at(i), &error)) {
            logs->appendLog(QStringLiteral("Restored %1").arg(switched.at(i) + QLatin1Char('/')));
        } else {
            logs->appendLog(QStringLiteral("ERROR RESTORE! %1").arg(error));
            ok = false;
        }
    }
    return ok;
}

void PackageSwitch::dropStages()
{
    dropStage();
    dropJournal();
}

void PackageSwitch::dropStage()
{
    QDir stage(stageFolder());
    if (stage.exists())
        stage.removeRecursively();
}

void PackageSwitch::dropJournal() { QFile::remove(journalPath()); }

bool PackageSwitch::readJournal(QString* phase)
{
    QFile file(journalPath());
    phase->clear();
    journalRevision.clear();
    journalNames.clear();
    journalBackup.clear();
    startCheck.clear();
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QLatin1String("phase=")))
            *phase = text.mid(6);
        else if (text.startsWith(QLatin1String("revision=")))
            journalRevision = text.mid(9);
        else if (text.startsWith(QLatin1String("package=")) && packageNames().contains(text.mid(8)))
            journalNames << text.mid(8);
        else if (line.startsWith("backup="))
            journalBackup = QFile::decodeName(line.mid(7));
        else if (text.startsWith(QLatin1String("start=")))
            startCheck = text.mid(6);
    }
    return true;
}

bool PackageSwitch::recover(bool serviceStart)
{
    if (!QFile::exists(journalPath())) {
        dropStages();
        return true;
    }
    QString phase;
    readJournal(&phase);
    logs->appendLog(QStringLiteral("Unfinished update to revision %1 found (%2).").arg(journalRevision, phase));
    if (phase == QLatin1String("switch")) {
        // A staged folder that no longer carries the new record holds the old package: switched.
        QStringList switched;
        for (const QString& n : journalNames) {
            if (QFileInfo(stagedPackage(n)).isDir()
                && Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), stagedPackage(n)) != journalRevision)
                switched << n;
        }
        if (!rollBack(switched))
            return false;
        // The old revision is installed again: no start of the new one is left to check.
        undone = true;
        startCheck.clear();
        dropStages();
        return true;
    } else if (phase == QLatin1String("return")) {
        // The new revision did not start: each package still on it goes back to its old folder.
        return returnToBackup();
    } else if (phase == QLatin1String("commit") && !journalBackup.isEmpty()) {
        // Every package was switched: the old folders still in the container join the backup.
        QString error;
        if (!keepOldAsBackup(&error)) {
            logs->appendLog(QStringLiteral("ERROR BACKUP! %1").arg(error));
            return false;
        }
        logs->appendLog(QStringLiteral("The old packages are kept in %1.").arg(journalBackup));
    }
    if (serviceStart && startCheck == QLatin1String("checking")) {
        // The check of the new revision's start was cut off with the server it watched: that
        // start is not trusted, the old folders are.
        logs->appendLog(QStringLiteral("The start of revision %1 was not seen to work: the packages go back to the backup's.")
                            .arg(journalRevision));
        return returnToBackup();
    }
    if (serviceStart && startCheck == QLatin1String("unchecked")) {
        // Checked once the service has started; the old folders stay until then.
        logs->appendLog(QStringLiteral("Revision %1 has not yet been seen to start: its start is checked after this one.")
                            .arg(journalRevision));
        dropStage();
        return true;
    }
    startCheck.clear();
    dropStages();
    return true;
}
