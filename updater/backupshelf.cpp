#include "updater/backupshelf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include "renewal/insidefile.h"
#include "renewal/logs.h"
#include "updater/killpoint.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

namespace {

void waitFor(QProcess& process)
{
    while (!process.waitForFinished(30000) && process.state() != QProcess::NotRunning) {
    }
}

int exitCode(const QProcess& process)
{
    if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// Same bzip2 format as tar -j writes; lbzip2 packs on every core it is given.
QString bzip2Program()
{
    const QString lbzip2 = QStandardPaths::findExecutable(QStringLiteral("lbzip2"));
    return lbzip2.isEmpty() ? QStringLiteral("bzip2") : lbzip2;
}

} // namespace

BackupShelf::BackupShelf(const QString& folder, const QString& rootRelative, Logs* log)
    : folder(folder), rootRelative(rootRelative), logs(log)
{
}

bool BackupShelf::taken(const QString& archiveName) const
{
    const QString base = folder + QLatin1Char('/');
    if (!near.isEmpty() && QFileInfo::exists(near + QStringLiteral("/.") + archiveName + QStringLiteral(".d")))
        return true;
    return QFileInfo::exists(base + archiveName) || QFileInfo::exists(base + QLatin1Char('.') + archiveName + QStringLiteral(".d"))
        || QFileInfo::exists(base + QLatin1Char('.') + archiveName + QStringLiteral(".part"))
        || QFileInfo::exists(base + QLatin1Char('.') + archiveName + QStringLiteral(".tar"));
}

bool BackupShelf::prepare(const QString& archiveName, bool nearInstallation, QString* holding, QString* error)
{
    const QString in = nearInstallation ? near : folder;
    *holding = in + QStringLiteral("/.") + archiveName + QStringLiteral(".d");
    if (!QFileInfo(folder).isDir() || (nearInstallation && !makeFolders(near, error))
        || !makeFolders(*holding + QLatin1Char('/') + rootRelative, error)) {
        *error = QStringLiteral("Cannot create %1: %2").arg(*holding, *error);
        return false;
    }
    return true;
}

bool BackupShelf::makeFolders(const QString& path, QString* error)
{
    // Step by step from "/", each made when missing and none followed.
    const QStringList steps = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 1; i <= steps.size(); ++i) {
        const int fd = InsideFile::openFolder(QStringLiteral("/"), steps.mid(0, i).join(QLatin1Char('/')), true, error);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

void BackupShelf::add(const Pending& pending) { queue << pending; }

bool BackupShelf::removeAll(const QString& path, QString* error)
{
    // Canonical paths: every step from "/" is opened without following a link, so a link planted
    // in the backups folder is removed itself and what it leads to stays.
    return InsideFile::remove(QStringLiteral("/"), QDir::cleanPath(path).mid(1), error);
}

void BackupShelf::discard(const QString& holding)
{
    for (int i = queue.size() - 1; i >= 0; --i) {
        if (queue.at(i).holding == holding)
            queue.removeAt(i);
    }
    QString error;
    if (QFileInfo::exists(holding) || QFileInfo(holding).isSymLink()) {
        if (removeAll(holding, &error))
            logs->appendLog(QStringLiteral("Removed: %1").arg(holding));
        else
            logs->appendLog(QStringLiteral("Cannot remove %1: %2").arg(holding, error));
    }
}

void BackupShelf::collectLeftovers()
{
    if (!near.isEmpty() && QFileInfo(near).isDir()) {
        collectFrom(near);
        QDir().rmdir(near); // only when nothing is left in it
    }
    collectFrom(folder);
}

void BackupShelf::collectFrom(const QString& from)
{
    QDir dir(from);
    const QDir archives(folder);
    const QStringList names = dir.entryList(QStringList{QStringLiteral(".velt-*")},
                                            QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                            QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        QString error;
        if (name.endsWith(QLatin1String(".part"))) {
            removeAll(path, &error);
            logs->appendLog(QStringLiteral("Unfinished backup archive %1 removed.").arg(path));
        } else if (name.endsWith(QLatin1String(".d")) && QFileInfo(path).isDir()) {
            Pending p;
            p.holding = path;
            p.archive = archives.filePath(name.mid(1).chopped(2));
            if (QFileInfo::exists(p.archive)) {
                // Packed and renamed whole, then cut off while being removed: what is left of
                // the folder is less than the archive holds, and never packs over it.
                if (removeAll(path, &error))
                    logs->appendLog(QStringLiteral("Backup %1 is whole; the removal of %2 is finished.").arg(p.archive, path));
                else
                    logs->appendLog(QStringLiteral("Backup %1 is whole; %2 cannot be removed: %3").arg(p.archive, path, error));
                continue;
            }
            if (QDir(path + QLatin1Char('/') + rootRelative).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty()) {
                removeAll(path, &error);
                logs->appendLog(QStringLiteral("Empty backup folder %1 removed.").arg(path));
                continue;
            }
            logs->appendLog(QStringLiteral("Backup folder %1 left by a cut-off run: packed into %2 after the start.").arg(path, p.archive));
            queue << p;
        } else if (from == folder && name.endsWith(QLatin1String(".tar")) && QFileInfo(path).isFile()) {
            // A plain tar of an older updater: whole when tar reads it to its end.
            QProcess tar;
            tar.setStandardOutputFile(QProcess::nullDevice());
            tar.setStandardErrorFile(QProcess::nullDevice());
            tar.start(QStringLiteral("tar"), {QStringLiteral("-tf"), path});
            waitFor(tar);
            if (exitCode(tar) != 0) {
                removeAll(path, &error);
                logs->appendLog(QStringLiteral("Truncated backup %1 removed.").arg(path));
                continue;
            }
            Pending p;
            p.plainTar = path;
            p.archive = dir.filePath(name.mid(1).chopped(4));
            logs->appendLog(QStringLiteral("Whole backup %1 left by a cut-off run: compressed into %2 after the start.").arg(path, p.archive));
            queue << p;
        }
    }
}

QList<BackupShelf::Failure> BackupShelf::packAll(int threads)
{
    QList<Failure> failures;
    for (const Pending& p : qAsConst(queue)) {
        Failure failure{0, QString()};
        if (!pack(p, threads, &failure)) {
            logs->appendLog(failure.message);
            failures << failure;
        }
    }
    queue.clear();
    if (!near.isEmpty())
        QDir().rmdir(near); // only when every backup in it was packed
    return failures;
}

namespace {

// A process that drops to an account's rights before it runs its program.
class AccountProcess : public QProcess
{
public:
    AccountProcess(uid_t uid, gid_t gid) : uid(uid), gid(gid) {}

protected:
    void setupChildProcess() override
    {
        if (uid == 0)
            return;
        // Nothing runs when a step fails: with root's rights it would read what the account may not.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(127);
    }

private:
    uid_t uid;
    gid_t gid;
};

} // namespace

bool BackupShelf::pack(const Pending& p, int threads, Failure* failure)
{
    const QString part = QFileInfo(p.archive).path() + QStringLiteral("/.") + QFileInfo(p.archive).fileName() + QStringLiteral(".part");
    const QString source = p.plainTar.isEmpty() ? p.holding : p.plainTar;
    int holdingFd = -1;
    const auto closeHolding = qScopeGuard([&holdingFd]() {
        if (holdingFd >= 0)
            ::close(holdingFd);
    });
    AccountProcess tar(packUid, packGid);
    QProcess packer;
    const QString program = bzip2Program();
    QStringList packerArgs{QStringLiteral("-c")};
    if (program.endsWith(QLatin1String("lbzip2")))
        packerArgs = QStringList{QStringLiteral("-n"), QString::number(threads), QStringLiteral("-c")};
    // Made new by this run and never through a link: its name is known long before. The packer
    // writes into the file as opened.
    const QFileInfo archiveInfo(p.archive);
    QString why;
    const int folderFd = InsideFile::openFolder(QStringLiteral("/"), QDir::cleanPath(archiveInfo.path()).mid(1), false, &why);
    const QByteArray partName = QFile::encodeName(QLatin1Char('.') + archiveInfo.fileName() + QStringLiteral(".part"));
    const QByteArray archiveName = QFile::encodeName(archiveInfo.fileName());
    if (folderFd >= 0)
        InsideFile::removeTree(folderFd, partName, &why);
    const int partFd = folderFd < 0 ? -1
                                    : ::openat(folderFd, partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (partFd < 0) {
        if (folderFd >= 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
            ::close(folderFd);
        }
        failure->code = -1;
        failure->message = QStringLiteral("ERROR COMPRESS BACKUP! %1 kept uncompressed (%2: %3).\nexitCode=-1").arg(source, part, why);
        return false;
    }
    packer.setStandardOutputFile(QStringLiteral("/proc/self/fd/%1").arg(partFd));
    if (p.plainTar.isEmpty()) {
        // Names as the installation has them: the old folders lie below the root's own path.
        QStringList args{QStringLiteral("--sparse"), QStringLiteral("-cf"), QStringLiteral("-")};
        // The hidden folder as opened here, handed to tar open: a link put in its name's place
        // never makes tar pack what it leads to. The folders below it are this run's own.
        QString why;
        holdingFd = InsideFile::openFolder(QStringLiteral("/"), QDir::cleanPath(p.holding).mid(1), false, &why);
        QList<QByteArray> names;
        const int insideFd = holdingFd < 0 ? -1 : InsideFile::openFolder(QStringLiteral("/proc/self/fd/%1").arg(holdingFd), rootRelative, false, &why);
        if (insideFd >= 0) {
            InsideFile::entries(insideFd, &names, &why);
            ::close(insideFd);
        }
        QStringList kept;
        for (const QByteArray& n : qAsConst(names))
            kept << QFile::decodeName(n);
        kept.sort();
        if (!kept.isEmpty() && holdingFd >= 0 && ::fcntl(holdingFd, F_SETFD, 0) == 0)
            args << QStringLiteral("-C") << QStringLiteral("/proc/self/fd/%1").arg(holdingFd);
        else
            kept.clear();
        for (const QString& n : kept)
            args << rootRelative + n;
        if (!p.installedItems.isEmpty())
            args << QStringLiteral("-C") << QStringLiteral("/");
        for (const QString& item : p.installedItems)
            args << item.mid(1);
        tar.setStandardOutputProcess(&packer);
        tar.setStandardErrorFile(QProcess::nullDevice());
        packer.start(program, packerArgs);
        tar.start(QStringLiteral("tar"), args);
        waitFor(tar);
    } else {
        // Read with the packing account's rights too: the name lies in the backups folder.
        tar.setStandardOutputProcess(&packer);
        tar.setStandardErrorFile(QProcess::nullDevice());
        packer.start(program, packerArgs);
        tar.start(QStringLiteral("cat"), {QStringLiteral("--"), p.plainTar});
        waitFor(tar);
    }
    waitFor(packer);
    ::close(partFd);
    const int packed = exitCode(packer);
    const int listed = exitCode(tar);
    if (packed != 0 || listed != 0) {
        ::unlinkat(folderFd, partName.constData(), 0);
        ::close(folderFd);
        failure->code = packed != 0 ? packed : (listed != 0 ? listed : -1);
        failure->message = QStringLiteral("ERROR COMPRESS BACKUP! %1 kept uncompressed.\nexitCode=%2").arg(source).arg(failure->code);
        return false;
    }
    killPoint(QStringLiteral("packed"));
    // Never over a backup of that name: it holds an installation as it was.
    const int renamed = ::renameat2(folderFd, partName.constData(), folderFd, archiveName.constData(), RENAME_NOREPLACE);
    if (renamed != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::unlinkat(folderFd, partName.constData(), 0);
        ::close(folderFd);
        failure->code = -1;
        failure->message = QStringLiteral("ERROR COMPRESS BACKUP! %1 kept uncompressed (%2: %3).\nexitCode=-1").arg(source, p.archive, why);
        return false;
    }
    ::close(folderFd);
    logs->appendLog(QStringLiteral("Backup compressed: %1").arg(p.archive));
    killPoint(QStringLiteral("compressed"));
    QString error;
    if (!removeAll(source, &error)) {
        // Packed whole, but what is left of it would be packed again by the next run.
        failure->code = -1;
        failure->message = QStringLiteral("ERROR REMOVE BACKUP FOLDER! %1 is packed into %2 but cannot be removed: %3\nexitCode=-1")
                               .arg(source, p.archive, error);
        return false;
    }
    logs->appendLog(QStringLiteral("Removed after packing: %1").arg(source));
    return true;
}
