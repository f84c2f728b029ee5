/*
 * Keeps a user's temporary files in folders whose mode shuts out other accounts, and clears them
 * once their process is gone. ensure checks the shared folder first; runFolder then makes one
 * locked folder per process inside it, and removeEndedRuns tells ended processes from running ones
 * by trying those locks. SessionFiles sweeps ended runs when it is constructed, then rewrites its
 * list of paths in this process's run folder as files are kept or removed. That list lets a later
 * process delete the files of one that was killed.
 */
#include "common/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QDebug>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFolder {

QString userTempPath(const QString& base)
{
    return QDir::tempPath() + QLatin1Char('/') + base + QLatin1Char('-') + QString::number(getuid());
}

bool ensure(const QString& path, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is no failure yet: whatever already holds the name, a link or a plain file too, is
    // judged by the checks below.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("cannot make %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    struct stat st;
    // lstat looks at the name itself, so a link to a directory fails S_ISDIR. The mask 077 covers
    // the group's and others' bits: 0700 passes, 0750 leaves 050 and is refused, not repaired.
    if (lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()
        || (st.st_mode & 077) != 0) {
        if (error)
            *error = QStringLiteral("%1 is not a private folder of this user").arg(path);
        return false;
    }
    return true;
}

bool createExclusive(QFile& file, const QString& path, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // AutoCloseHandle applies only once open has succeeded; on failure the descriptor is still
    // ours to close.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString runFolder(const QString& path, QString* error)
{
    static QMutex mutex;
    static QHash<QString, QPair<pid_t, QString>> made;
    QMutexLocker locker(&mutex);
    // A forked process makes its own: the parent's lock is not its.
    const QPair<pid_t, QString> known = made.value(path);
    if (known.first == getpid() && !known.second.isEmpty() && QFileInfo::exists(known.second))
        return known.second;
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    if (!ensure(path, error))
        return QString();
    // Made and locked under another name, then renamed: a sweep never sees a run folder
    // without its lock.
    QByteArray pending = QFile::encodeName(path + QStringLiteral("/made-XXXXXX"));
    // mkdtemp writes the unique letters over the X's in place, so from here on pending holds the
    // folder's real name.
    if (!mkdtemp(pending.data()))
        return fail(QStringLiteral("cannot make a folder in %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    const QByteArray lock = pending + "/lock";
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        // The reason is taken before close and the removal, as either may change errno.
        const QString why = QString::fromLocal8Bit(strerror(errno));
        if (fd >= 0)
            ::close(fd);
        QDir(QFile::decodeName(pending)).removeRecursively();
        return fail(QStringLiteral("cannot lock %1: %2").arg(QFile::decodeName(lock), why));
    }
    // In process 4711, "made-a1B2c3" becomes "run-4711-a1B2c3", which the "run-*" filter of
    // removeEndedRuns matches. The lock survives the rename because flock holds the open file, not
    // its path.
    const QString run = path + QStringLiteral("/run-%1-").arg(getpid()) + QFile::decodeName(pending).right(6);
    if (::rename(pending.constData(), QFile::encodeName(run).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(strerror(errno));
        ::close(fd);
        QDir(QFile::decodeName(pending)).removeRecursively();
        return fail(QStringLiteral("cannot name %1: %2").arg(run, why));
    }
    // The descriptor stays open, and the lock held, until the process ends.
    made.insert(path, qMakePair(getpid(), run));
    return run;
}

namespace {

const QLatin1String kSessionList("files");

// The files of `dir` itself that the list names, removed.
QStringList removeListed(const QDir& dir, const QString& list)
{
    QStringList removed;
    QFile in(list);
    if (!in.open(QIODevice::ReadOnly))
        return removed;
    const QString folder = dir.absolutePath();
    for (const QByteArray& line : in.readAll().split('\n')) {
        const QFileInfo file(QString::fromUtf8(line));
        // An entry counts only when its file lies directly in `dir`: with /tmp/x-1000, the entry
        // /tmp/x-1000/a.png passes, /tmp/x-1000/sub/a.png does not. The newline that ends the list
        // gives a last, empty line.
        if (line.isEmpty() || file.absolutePath() != folder || !file.isFile())
            continue;
        if (QFile::remove(file.absoluteFilePath()))
            removed << file.absoluteFilePath();
    }
    return removed;
}

} // namespace

QStringList removeEndedRuns(const QString& path)
{
    QStringList removed;
    const QDir dir(path);
    for (const QString& name : dir.entryList({QStringLiteral("run-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString run = dir.filePath(name);
        // flock belongs to one opening of a file, so this second descriptor is refused even for a
        // run folder that this same process has locked.
        const int fd = ::open(QFile::encodeName(run + QStringLiteral("/lock")).constData(),
                              O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A process that still runs holds the lock; the end of one, a kill too, released it.
        const bool ended = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // The list lies inside the run folder, so it must be used before that folder is removed.
        if (ended)
            removed += removeListed(dir, run + QLatin1String("/") + kSessionList);
        if (ended && QDir(run).removeRecursively())
            removed << run;
        ::close(fd);
    }
    return removed;
}

// A missing folder is not made here; that is left to runFolder, at the first keep.
SessionFiles::SessionFiles(const QString& folder) : folder(folder)
{
    // What clients that ended without removing their files (killed) left; the runs of clients
    // still running, this one's too, stay.
    if (!QFileInfo(folder).isDir() || !ensure(folder))
        return;
    for (const QString& gone : removeEndedRuns(folder))
        qInfo().noquote() << QStringLiteral("Removed what an ended client left: %1").arg(gone);
}

void SessionFiles::keep(const QString& path)
{
    files.insert(path);
    writeList();
}

QStringList SessionFiles::removeAll()
{
    QStringList failed;
    for (const QString& path : qAsConst(files))
        if (QFile::exists(path) && !QFile::remove(path))
            failed << path;
    // Noted before the set is emptied: a session that kept nothing writes no list, and so makes no
    // run folder just to end.
    const bool listed = !files.isEmpty();
    files.clear();
    if (listed)
        writeList();
    return failed;
}

void SessionFiles::writeList()
{
    QString error;
    const QString run = runFolder(folder, &error);
    if (run.isEmpty()) {
        qWarning().noquote() << QStringLiteral("The session's files are not listed: %1").arg(error);
        return;
    }
    QByteArray list;
    for (const QString& path : qAsConst(files))
        list += path.toUtf8() + '\n';
    // QSaveFile replaces the old list only at commit, so a process killed while writing leaves the
    // previous list whole.
    QSaveFile out(run + QLatin1String("/") + kSessionList);
    if (!out.open(QIODevice::WriteOnly) || out.write(list) != list.size() || !out.commit())
        qWarning().noquote() << QStringLiteral("The session's files are not listed in %1").arg(run);
}

} // namespace PrivateFolder
