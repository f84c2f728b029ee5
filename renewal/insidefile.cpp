/*
 * Reaches files through folder descriptors rather than whole paths: a relative path is split into
 * steps, the folders are walked down from root, and the last step is opened, renamed or removed
 * relative to its parent's descriptor. Appending and the two open calls share one route that ends
 * in a check for a plain file, while replacing and removing work on the parent folder directly.
 * Reading takes a whole path and makes that same check. No state is kept between calls, and a
 * descriptor handed back is the caller's to close.
 */
#include "renewal/insidefile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString insideError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A write may take only part of the bytes, so the loop goes on from done: when 4 of 10 are taken,
// the next call offers the other 6. Empty bytes succeed without a write. After false, what was
// already written stays in the file.
bool writeWhole(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The folder steps and the file's name; false when a step is empty, "." or "..".
bool plainSteps(const QString& relative, QStringList* folders, QByteArray* leaf)
{
    *folders = relative.split(QLatin1Char('/'));
    // An empty step also covers an empty path, a leading or trailing slash and "a//b". What passes
    // has at least one step, so there is a last one to take.
    for (const QString& s : qAsConst(*folders)) {
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
            return false;
    }
    *leaf = QFile::encodeName(folders->takeLast());
    return true;
}

} // namespace

bool InsideFile::entries(int dirFd, QList<QByteArray>* names, QString* error)
{
    names->clear();
    // closedir closes the descriptor it was given, so the stream gets a duplicate and dirFd stays
    // open for the caller.
    const int listing = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        // fdopendir takes over the descriptor only when it succeeds; otherwise the duplicate is
        // still ours to close.
        if (listing >= 0)
            ::close(listing);
        *error = insideError();
        return false;
    }
    // The duplicate shares its offset with the folder's descriptor: read from the start.
    ::rewinddir(dir);
    while (const dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            *names << QByteArray(d->d_name);
    }
    ::closedir(dir);
    return true;
}

// "logs/run.txt" gives the folder "logs" and the leaf "run.txt". A bare "run.txt" leaves no folder
// steps, and the descriptor is then that of root itself.
int InsideFile::openParent(const QString& root, const QString& relative, bool makeFolder, QByteArray* leaf, QString* error)
{
    QStringList folders;
    if (!plainSteps(relative, &folders, leaf)) {
        *error = QStringLiteral("%1/%2: not a plain path").arg(root, relative);
        return -1;
    }
    return openFolder(root, folders.join(QLatin1Char('/')), makeFolder, error);
}

int InsideFile::openFolder(const QString& root, const QString& relative, bool makeLast, QString* error)
{
    // Root is opened without O_NOFOLLOW, so links in its own path are followed; the refusal of
    // links starts with the first step below it.
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(root, insideError());
        return -1;
    }
    QString at = root;
    const QStringList steps = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < steps.size(); ++i) {
        const QString& step = steps.at(i);
        at += QLatin1Char('/') + step;
        if (step == QLatin1String(".") || step == QLatin1String("..")) {
            ::close(fd);
            *error = QStringLiteral("%1: not a plain path").arg(at);
            return -1;
        }
        const QByteArray name = QFile::encodeName(step);
        int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // With "logs/old" only a missing "old" is made; a missing "logs" fails. The new folder is
        // opened with the same flags, so a link put there in the meantime is still refused.
        if (next < 0 && errno == ENOENT && makeLast && i + 1 == steps.size() && ::mkdirat(fd, name.constData(), 0755) == 0)
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            *error = QStringLiteral("%1: %2").arg(at, errno == ELOOP || errno == ENOTDIR ? QStringLiteral("a link or a file, not a folder")
                                                                                         : insideError());
            ::close(fd);
            return -1;
        }
        ::close(fd);
        // Only the descriptor of the folder reached so far is held, so the depth of the path does
        // not add open descriptors.
        fd = next;
    }
    return fd;
}

bool InsideFile::replace(const QString& root, const QString& relative, const QByteArray& bytes, QString* error)
{
    QByteArray leaf;
    const int dir = openParent(root, relative, false, &leaf, error);
    if (dir < 0)
        return false;
    dropLeftTemporaries(dir, leaf);
    // The temporary lies in the same folder as the target because a rename replaces a file in one
    // step only within one file system. For "conf" and process 812 it is ".conf.new-812".
    const QByteArray temporary = '.' + leaf + ".new-" + QByteArray::number(qint64(::getpid()));
    ::unlinkat(dir, temporary.constData(), 0);
    const int fd = ::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // The bytes are synced before the rename, so the final name is not given to contents still
    // waiting to reach the disk.
    bool ok = fd >= 0 && writeWhole(fd, bytes) && ::fsync(fd) == 0;
    if (!ok)
        *error = QStringLiteral("%1/%2: %3").arg(root, relative, insideError());
    if (fd >= 0)
        ::close(fd);
    if (ok && ::renameat(dir, temporary.constData(), dir, leaf.constData()) != 0) {
        *error = QStringLiteral("%1/%2: %3").arg(root, relative, insideError());
        ok = false;
    }
    if (!ok)
        ::unlinkat(dir, temporary.constData(), 0);
    ::close(dir);
    return ok;
}

int InsideFile::open(const QString& root, const QString& relative, int flags, QString* error)
{
    return openIn(root, relative, flags, false, error);
}

void InsideFile::dropLeftTemporaries(int dir, const QByteArray& leaf)
{
    // A run killed between writing and renaming leaves its temporary; one whose process is gone
    // is removed by the next replace.
    const QByteArray prefix = '.' + leaf + ".new-";
    QList<QByteArray> names;
    QString error;
    entries(dir, &names, &error);
    // With the leaf "conf", ".conf.new-812" yields 812, while ".conf.new-x" is no number and
    // stays. When the listing fails, names is empty and nothing is removed.
    for (const QByteArray& name : qAsConst(names)) {
        bool ok = false;
        const qint64 pid = name.startsWith(prefix) ? name.mid(prefix.size()).toLongLong(&ok) : 0;
        // Signal 0 only asks whether the process exists. Zero and negative numbers would address
        // process groups, hence pid > 0, and a refusal for lack of rights means the process lives,
        // so only ESRCH counts as gone.
        if (ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ::unlinkat(dir, name.constData(), 0);
    }
}

int InsideFile::openExisting(const QString& root, const QString& relative, int flags, QString* error)
{
    return openIn(root, relative, flags, false, error, false);
}

// A missing entry counts as removed, but a missing folder on the way to it is an error. An empty
// relative path is refused, so root itself cannot be removed this way.
bool InsideFile::remove(const QString& root, const QString& relative, QString* error)
{
    QStringList folders;
    QByteArray leaf;
    if (!plainSteps(relative, &folders, &leaf)) {
        *error = QStringLiteral("%1/%2: not a plain path").arg(root, relative);
        return false;
    }
    const int dir = openFolder(root, folders.join(QLatin1Char('/')), false, error);
    if (dir < 0)
        return false;
    const bool ok = removeTree(dir, leaf, error);
    ::close(dir);
    return ok;
}

bool InsideFile::removeTree(int dirFd, const QByteArray& name, QString* error)
{
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        const int sub = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            *error = QStringLiteral("%1: %2").arg(QFile::decodeName(name), insideError());
            return false;
        }
        QList<QByteArray> names;
        QString why;
        // All names are collected before the first removal, so the listing is not read while the
        // folder changes.
        if (!entries(sub, &names, &why)) {
            ::close(sub);
            *error = QStringLiteral("%1: %2").arg(QFile::decodeName(name), why);
            return false;
        }
        bool ok = true;
        for (const QByteArray& n : qAsConst(names)) {
            QString why;
            // A failure does not stop the other entries from being removed; the last one is
            // reported. Each level puts its name in front, so a failing c in a/b reads "a/b/c:
            // cause".
            if (!removeTree(sub, n, &why)) {
                *error = QFile::decodeName(name) + QLatin1Char('/') + why;
                ok = false;
            }
        }
        ::close(sub);
        if (!ok)
            return false;
        // ENOENT is accepted because another process may have removed the entry since it was
        // looked up.
        if (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            *error = QStringLiteral("%1: %2").arg(QFile::decodeName(name), insideError());
            return false;
        }
        return true;
    }
    if (::unlinkat(dirFd, name.constData(), 0) != 0 && errno != ENOENT) {
        *error = QStringLiteral("%1: %2").arg(QFile::decodeName(name), insideError());
        return false;
    }
    return true;
}

int InsideFile::openIn(const QString& root, const QString& relative, int flags, bool makeFolder, QString* error, bool create)
{
    QByteArray leaf;
    const int dir = openParent(root, relative, makeFolder, &leaf, error);
    if (dir < 0)
        return -1;
    // Never waits on a pipe or a device put in a file's place: opened without blocking, and
    // taken only when it is a plain file.
    int fd = ::openat(dir, leaf.constData(), flags | (create ? O_CREAT : 0) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        *error = QStringLiteral("%1/%2: %3").arg(root, relative, errno == ELOOP ? QStringLiteral("a link") : insideError());
    ::close(dir);
    if (fd >= 0 && !plainFile(fd)) {
        ::close(fd);
        fd = -1;
        *error = QStringLiteral("%1/%2: not a plain file").arg(root, relative);
    }
    return fd;
}

bool InsideFile::plainFile(int fd)
{
    struct stat st;
    // The open descriptor is examined, not the path, so the answer holds for the very file that
    // will be used.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Read and written as a plain file from here on.
    const int fl = ::fcntl(fd, F_GETFL);
    // Only O_NONBLOCK is cleared; other status flags, such as the O_APPEND that append relies on,
    // are kept.
    return fl >= 0 && ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
}

QByteArray InsideFile::readPlain(const QString& path, qint64 limit, bool* ok)
{
    QByteArray bytes;
    *ok = false;
    // The last step never followed as root: the file is read from where it lies.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (::geteuid() == 0 ? O_NOFOLLOW : 0));
    if (fd < 0)
        return bytes;
    struct stat st;
    // The size is checked before reading, so a file already above limit is not read at all.
    if (plainFile(fd) && ::fstat(fd, &st) == 0 && st.st_size <= limit) {
        char chunk[4096];
        ssize_t n = 0;
        // Only reaching the end of the file leaves n at 0. After a read error the bytes so far are
        // still returned, so callers must look at *ok first.
        while ((n = ::read(fd, chunk, sizeof chunk)) > 0 && bytes.size() <= limit)
            bytes.append(chunk, int(n));
        *ok = n == 0;
    }
    ::close(fd);
    return bytes;
}

bool InsideFile::append(const QString& root, const QString& relative, const QByteArray& bytes, QString* error)
{
    // With O_APPEND the system places each write at the current end of the file, even when another
    // process has added to it since the open.
    const int fd = openIn(root, relative, O_WRONLY | O_APPEND, true, error);
    if (fd < 0)
        return false;
    const bool ok = writeWhole(fd, bytes);
    if (!ok)
        *error = QStringLiteral("%1/%2: %3").arg(root, relative, insideError());
    ::close(fd);
    return ok;
}
