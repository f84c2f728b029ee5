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
#include <dirent.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

const char kStage[] = ".velt.stage";

} // namespace

PackageSwitch::PackageSwitch(const QString& root, const QString& updatesFolder, Renewal* renewal, Logs* log)
    : rootPath(root), updates(updatesFolder), lib(renewal), logs(log)
{
    // Every step below the root goes from this descriptor: the installation's own folders may
    // belong to an account that swaps any of them for a link while a run as root works there.
    rootFd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

PackageSwitch::~PackageSwitch()
{
    closeStage();
    if (rootFd >= 0)
        ::close(rootFd);
}

void PackageSwitch::closeStage()
{
    if (stageFd >= 0)
        ::close(stageFd);
    stageFd = -1;
}

bool PackageSwitch::openStage()
{
    if (stageFd >= 0)
        return true;
    stageFd = ::openat(rootFd, kStage, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (stageFd >= 0 && (::fstat(stageFd, &st) != 0 || st.st_uid != ::geteuid())) {
        // Not made by this updater's account: nothing in it is trusted or worked on.
        logs->appendLog(QStringLiteral("%1 does not belong to this run's account: it is not used.").arg(stageShown()));
        closeStage();
    }
    return stageFd >= 0;
}

const QStringList& PackageSwitch::packageNames()
{
    static const QStringList names{QStringLiteral("velt_admin"), QStringLiteral("velt_client"),
                                   QStringLiteral("velt_server"), QStringLiteral("libs")};
    return names;
}

QString PackageSwitch::stageShown() const { return rootPath + QLatin1String(kStage); }

QString PackageSwitch::stageFolder() const
{
    // The folder as opened: a link put in its name's place later is never walked.
    return stageFd >= 0 ? QStringLiteral("/proc/self/fd/%1").arg(stageFd) : stageShown();
}

QString PackageSwitch::stagedPackage(const QString& name) const { return stageFolder() + QLatin1Char('/') + name; }

QString PackageSwitch::installedPackage(const QString& name) const { return rootPath + name; }

QString PackageSwitch::updatesName() const { return QFileInfo(QFileInfo(updates).canonicalFilePath()).fileName(); }

QString PackageSwitch::journalPath() const { return updates + QStringLiteral("/.update.journal"); }

bool PackageSwitch::prepareStage(QString* error)
{
    closeStage();
    QString why;
    if (rootFd < 0 || !InsideFile::removeTree(rootFd, kStage, &why)) {
        *error = QStringLiteral("Cannot empty %1: %2").arg(stageShown(), rootFd < 0 ? sysError() : why);
        return false;
    }
    if (::mkdirat(rootFd, kStage, 0755) != 0 || !openStage()) {
        *error = QStringLiteral("Cannot create %1: %2").arg(stageShown(), sysError());
        return false;
    }
    return true;
}

namespace {

QList<QByteArray> entriesOf(int dirFd)
{
    QList<QByteArray> names;
    QString error;
    InsideFile::entries(dirFd, &names, &error);
    return names;
}

int openSub(int dirFd, const QByteArray& name)
{
    return dirFd < 0 ? -1 : ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Hard links every entry of the installed folder from that the staged folder to lacks, folder
// by folder from opened descriptors; flag 0: a symbolic link is linked itself, never followed.
bool linkMissing(int from, int to, const QString& at, bool top, QString* error)
{
    for (const QByteArray& n : entriesOf(from)) {
        if (top && n == "version.ini")
            continue;
        struct stat source;
        struct stat have;
        if (::fstatat(from, n.constData(), &source, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString path = at + QLatin1Char('/') + QFile::decodeName(n);
        const bool present = ::fstatat(to, n.constData(), &have, AT_SYMLINK_NOFOLLOW) == 0;
        if (S_ISDIR(source.st_mode)) {
            // A folder the archive turned into a file or a link: the archive's entry wins.
            if (present && !S_ISDIR(have.st_mode))
                continue;
            if (!present && ::mkdirat(to, n.constData(), 0755) != 0) {
                *error = QStringLiteral("Cannot create %1: %2").arg(path, sysError());
                return false;
            }
            const int subFrom = openSub(from, n);
            const int subTo = openSub(to, n);
            const bool ok = subFrom < 0 || subTo < 0 || linkMissing(subFrom, subTo, path, false, error);
            if (subFrom >= 0)
                ::close(subFrom);
            if (subTo >= 0)
                ::close(subTo);
            if (!ok)
                return false;
        } else if (!present && ::linkat(from, n.constData(), to, n.constData(), 0) != 0) {
            *error = QStringLiteral("Cannot link %1: %2").arg(path, sysError());
            return false;
        }
    }
    return true;
}

bool copyRecord(int from, int to, const char* name, QString* error)
{
    ::unlinkat(to, name, 0);
    const int in = ::openat(from, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return errno == ENOENT;
    struct stat st;
    QByteArray bytes;
    if (::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (1 << 20)) {
        char chunk[4096];
        for (ssize_t n; (n = ::read(in, chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, int(n));
    }
    ::close(in);
    const int out = ::openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const bool ok = out >= 0 && ::write(out, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (!ok)
        *error = sysError();
    if (out >= 0)
        ::close(out);
    return ok;
}

} // namespace

bool PackageSwitch::completeStage(const QString& name, const QString& revision, QString* error)
{
    const QByteArray n = QFile::encodeName(name);
    openStage();
    const QString to = stagedPackage(name);
    const int installed = openSub(rootFd, n);
    const int staged = openSub(stageFd, n);
    bool ok = installed >= 0 && staged >= 0;
    if (!ok)
        *error = QStringLiteral("Cannot open %1: %2").arg(installed < 0 ? installedPackage(name) : to, sysError());
    if (ok && !linkMissing(installed, staged, to, true, error))
        ok = false;
    // The record is a copy, never a link: writing it must not touch the installed one.
    QString why;
    if (ok && !copyRecord(installed, staged, "version.ini", &why)) {
        *error = QStringLiteral("Cannot copy %1/version.ini: %2").arg(installedPackage(name), why);
        ok = false;
    }
    if (ok && (!lib->putToVersionINI(QStringLiteral("revision"), revision, to)
               || Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), to) != revision)) {
        *error = QStringLiteral("Cannot write %1/version.ini").arg(to);
        ok = false;
    }
    if (ok)
        adoptFolders(installed, staged, name);
    if (installed >= 0)
        ::close(installed);
    if (staged >= 0)
        ::close(staged);
    return ok;
}

void PackageSwitch::adoptOwner(const QString& path, const QString& like)
{
    // From like (a folder of the installation) down, no step followed: a link in the way is
    // never handed over, nor what it leads to.
    const QString base = QDir::cleanPath(like);
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(base + QLatin1Char('/')))
        return;
    const QString relative = clean.mid(base.size() + 1);
    struct stat want;
    if (::stat(QFile::encodeName(base).constData(), &want) != 0)
        return;
    QString error;
    const int parent = InsideFile::openFolder(base, relative.section(QLatin1Char('/'), 0, -2), false, &error);
    if (parent < 0)
        return;
    const QByteArray leaf = QFile::encodeName(relative.section(QLatin1Char('/'), -1));
    struct stat have;
    if (::fstatat(parent, leaf.constData(), &have, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(have.st_mode)) {
            const int dir = openSub(parent, leaf);
            if (dir >= 0)
                handOver(dir, want, S_ISDIR(want.st_mode));
            if (dir >= 0)
                ::close(dir);
        } else if (::geteuid() == 0 && (have.st_uid != want.st_uid || have.st_gid != want.st_gid)) {
            (void)!::fchownat(parent, leaf.constData(), want.st_uid, want.st_gid, AT_SYMLINK_NOFOLLOW);
        }
    }
    ::close(parent);
}

void PackageSwitch::handOver(int dirFd, const struct stat& like, bool withMode)
{
    struct stat have;
    if (::fstat(dirFd, &have) != 0)
        return;
    if (::geteuid() == 0 && (have.st_uid != like.st_uid || have.st_gid != like.st_gid))
        (void)!::fchown(dirFd, like.st_uid, like.st_gid);
    if (withMode && (have.st_mode & 07777) != (like.st_mode & 07777))
        (void)!::fchmod(dirFd, like.st_mode & 07777);
}

void PackageSwitch::adoptFolders(int installed, int staged, const QString& name)
{
    // Every folder the installed package has keeps its owner and mode; what the archive brought
    // and this run made gets the package's owner. Files linked from the installation are the
    // installed files themselves and stay as they are. A folder is handed over only after all
    // below it: until then only root can change what is inside.
    struct stat package;
    if (::fstat(installed, &package) != 0)
        return;
    adoptBelow(installed, staged, package);
    killPoint(QStringLiteral("handing over:") + name);
    handOver(staged, package, true);
}

void PackageSwitch::adoptBelow(int installed, int staged, const struct stat& package)
{
    const bool asRoot = ::geteuid() == 0;
    for (const QByteArray& n : entriesOf(staged)) {
        struct stat now;
        if (::fstatat(staged, n.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(now.st_mode)) {
            const int sub = openSub(staged, n);
            if (sub < 0)
                continue;
            const int old = openSub(installed, n);
            struct stat oldStat;
            const bool hasOld = old >= 0 && ::fstat(old, &oldStat) == 0;
            adoptBelow(old, sub, package);
            if (hasOld)
                handOver(sub, oldStat, true);
            else if (now.st_uid == ::geteuid())
                handOver(sub, package, false);
            if (old >= 0)
                ::close(old);
            ::close(sub);
        } else if (asRoot && now.st_uid == ::geteuid() && !(S_ISREG(now.st_mode) && now.st_nlink > 1)
                   && (now.st_uid != package.st_uid || now.st_gid != package.st_gid)) {
            (void)!::fchownat(staged, n.constData(), package.st_uid, package.st_gid, AT_SYMLINK_NOFOLLOW);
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
    if (!InsideFile::replace(rootPath, updatesName() + QStringLiteral("/.update.journal"), text, &why)) {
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
        const QByteArray leaf = QFile::encodeName(n);
        const int held = InsideFile::openFolder(QStringLiteral("/"), backupPackage(journalBackup, QString()), false, &error);
        struct stat st;
        if (Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), installedPackage(n)) != journalRevision || held < 0
            || ::fstatat(held, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
            if (held >= 0)
                ::close(held);
            continue; // went back before a cut
        }
        const int exchanged = ::renameat2(held, leaf.constData(), rootFd, leaf.constData(), RENAME_EXCHANGE);
        ::close(held);
        if (exchanged != 0) {
            logs->appendLog(QStringLiteral("ERROR RESTORE! Cannot exchange %1 with %2: %3").arg(old, installedPackage(n), sysError()));
            ok = false;
            continue;
        }
        logs->appendLog(QStringLiteral("Restored %1 from the backup").arg(n + QLatin1Char('/')));
    }
    if (!ok)
        return false;
    // It now holds the revision that did not run: nothing to keep.
    if (InsideFile::remove(QStringLiteral("/"), journalBackup.mid(1), &error))
        logs->appendLog(QStringLiteral("Removed: %1").arg(journalBackup));
    else
        logs->appendLog(QStringLiteral("Cannot remove %1: %2").arg(journalBackup, error));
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
    // The backup folder was made by this run below the backups folder; opened step by step, so
    // that a link put in its place never takes the old packages anywhere else.
    QString why;
    const int held = InsideFile::openFolder(QStringLiteral("/"), backupPackage(journalBackup, QString()), false, &why);
    if (held < 0 || !openStage()) {
        *error = QStringLiteral("Cannot open %1: %2").arg(held < 0 ? backupPackage(journalBackup, QString()) : stageShown(),
                                                          held < 0 ? why : sysError());
        if (held >= 0)
            ::close(held);
        return false;
    }
    // A rename each: the old files stay where they are on the disk, nothing is deleted while the
    // server is down.
    bool ok = true;
    for (const QString& n : qAsConst(journalNames)) {
        const QByteArray leaf = QFile::encodeName(n);
        struct stat st;
        if (::fstatat(stageFd, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // moved before a cut
        if (::renameat2(stageFd, leaf.constData(), held, leaf.constData(), RENAME_NOREPLACE) != 0) {
            *error = QStringLiteral("Cannot move %1 to %2: %3").arg(stagedPackage(n), backupPackage(journalBackup, n), sysError());
            ok = false;
            break;
        }
    }
    ::close(held);
    return ok && writeJournal(QStringLiteral("backup done"), error);
}

bool PackageSwitch::exchange(const QString& name, QString* error)
{
    const QByteArray n = QFile::encodeName(name);
    if ((stageFd < 0 && !openStage()) || ::renameat2(stageFd, n.constData(), rootFd, n.constData(), RENAME_EXCHANGE) != 0) {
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
    closeStage();
    QString error;
    if (rootFd >= 0 && !InsideFile::removeTree(rootFd, kStage, &error))
        logs->appendLog(QStringLiteral("Cannot remove %1: %2").arg(stageShown(), error));
}

void PackageSwitch::dropJournal()
{
    QString error;
    if (!InsideFile::remove(rootPath, updatesName() + QStringLiteral("/.update.journal"), &error) && QFileInfo::exists(journalPath()))
        logs->appendLog(QStringLiteral("Cannot remove %1: %2").arg(journalPath(), error));
}

bool PackageSwitch::readJournal(QString* phase)
{
    phase->clear();
    journalRevision.clear();
    journalNames.clear();
    journalBackup.clear();
    startCheck.clear();
    // Opened without following a link; a run as root follows only a journal root wrote: the
    // journal names the folders the run exchanges and removes.
    QString error;
    const int fd = InsideFile::openExisting(rootPath, updatesName() + QStringLiteral("/.update.journal"), O_RDONLY, &error);
    if (fd < 0)
        return false;
    struct stat st;
    QByteArray bytes;
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (1 << 20);
    if (plain && (st.st_uid == ::geteuid() || ::geteuid() != 0)) {
        char chunk[4096];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, int(n));
    }
    ::close(fd);
    if (!plain || (::geteuid() == 0 && st.st_uid != 0)) {
        logs->appendLog(QStringLiteral("ERROR RESTORE! %1 was not written by root: a run as root does not follow it.").arg(journalPath()));
        return false;
    }
    for (const QByteArray& line : bytes.split('\n')) {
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
    if (!readJournal(&phase))
        return false;
    openStage();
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
