#include "updater/packageswitch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "renewal/logs.h"
#include "renewal/renewal.h"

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
    return true;
}

bool PackageSwitch::writeJournal(const QString& phase, QString* error)
{
    QSaveFile file(journalPath());
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Cannot write %1").arg(journalPath());
        return false;
    }
    QByteArray text = "phase=" + phase.toUtf8() + "\nrevision=" + journalRevision.toUtf8() + '\n';
    for (const QString& n : journalNames)
        text += "package=" + n.toUtf8() + '\n';
    if (!journalBackup.isEmpty())
        text += "backup=" + QFile::encodeName(journalBackup) + '\n';
    file.write(text);
    if (!file.commit()) {
        *error = QStringLiteral("Cannot write %1").arg(journalPath());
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
    QDir stage(stageFolder());
    if (stage.exists())
        stage.removeRecursively();
    QFile::remove(journalPath());
}

bool PackageSwitch::recover()
{
    QFile file(journalPath());
    if (!file.exists()) {
        dropStages();
        return true;
    }
    QString phase;
    journalRevision.clear();
    journalNames.clear();
    journalBackup.clear();
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (text.startsWith(QLatin1String("phase=")))
                phase = text.mid(6);
            else if (text.startsWith(QLatin1String("revision=")))
                journalRevision = text.mid(9);
            else if (text.startsWith(QLatin1String("package=")) && packageNames().contains(text.mid(8)))
                journalNames << text.mid(8);
            else if (line.startsWith("backup="))
                journalBackup = QFile::decodeName(line.mid(7));
        }
    }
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
    } else if (phase == QLatin1String("return") && !journalBackup.isEmpty()) {
        // The new revision did not start: each package still on it goes back to its old folder.
        for (const QString& n : qAsConst(journalNames)) {
            const QString old = backupPackage(journalBackup, n);
            if (Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), installedPackage(n)) != journalRevision
                || !QFileInfo(old).isDir())
                continue;
            if (::renameat2(AT_FDCWD, QFile::encodeName(old).constData(), AT_FDCWD,
                            QFile::encodeName(installedPackage(n)).constData(), RENAME_EXCHANGE) != 0) {
                logs->appendLog(QStringLiteral("ERROR RESTORE! Cannot exchange %1 with %2: %3").arg(old, installedPackage(n), sysError()));
                return false;
            }
            logs->appendLog(QStringLiteral("Restored %1 from the backup").arg(n + QLatin1Char('/')));
        }
    } else if (phase == QLatin1String("commit") && !journalBackup.isEmpty()) {
        // Every package was switched: the old folders still in the container join the backup.
        QString error;
        if (!keepOldAsBackup(&error)) {
            logs->appendLog(QStringLiteral("ERROR BACKUP! %1").arg(error));
            return false;
        }
        logs->appendLog(QStringLiteral("The old packages are kept in %1.").arg(journalBackup));
    }
    dropStages();
    return true;
}
