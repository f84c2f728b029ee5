#include "common/durablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Opens the temporary file locked, has fill write it, syncs it and renames it over path.
template <typename Fill>
bool writeThenRename(const QString& path, const QString& partPath, QString* error, Fill fill)
{
    const QString tmp = partPath.isEmpty() ? path + QStringLiteral(".part") : partPath;
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(tmp, why);
        QFile::remove(tmp);
        return false;
    };
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(f.errorString());
    // Held until the process ends or the file is closed: a sweep at another program's start
    // leaves a write in progress alone.
    ::flock(f.handle(), LOCK_EX);
    QString why;
    if (!fill(f, &why))
        return fail(why);
    if (!f.flush())
        return fail(f.errorString());
    if (::fsync(f.handle()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // rename(2) replaces a file of that name in one step; QFile::rename would refuse to. The
    // file stays open, and locked, until it has its name.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    f.close();
    // The new name reaches the disk with the folder.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace

bool writeDurable(const QString& path, const QByteArray& bytes, const QString& partPath, QString* error)
{
    return writeThenRename(path, partPath, error, [&bytes](QFile& f, QString* why) {
        if (f.write(bytes) == bytes.size())
            return true;
        *why = f.errorString();
        return false;
    });
}

bool copyDurable(const QString& source, const QString& path, const QString& partPath, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(source, in.errorString());
        return false;
    }
    return writeThenRename(path, partPath, error, [&in](QFile& f, QString* why) {
        QByteArray chunk;
        while (!(chunk = in.read(1 << 20)).isEmpty()) {
            if (f.write(chunk) != chunk.size()) {
                *why = f.errorString();
                return false;
            }
        }
        if (in.error() != QFileDevice::NoError) {
            *why = QStringLiteral("reading %1: %2").arg(in.fileName(), in.errorString());
            return false;
        }
        f.setPermissions(in.permissions());
        return true;
    });
}

QStringList removeCutOffParts(const QString& dir, const QString& partPattern, const QStringList& spare)
{
    QStringList removed;
    const QDir d(dir);
    const QStringList kept = spare.isEmpty() ? QStringList() : d.entryList(spare, QDir::Files | QDir::Hidden);
    for (const QString& name : d.entryList({partPattern}, QDir::Files | QDir::Hidden)) {
        if (kept.contains(name))
            continue;
        const QString path = d.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A writer that still lives holds the lock; the kill of one released it.
        const bool idle = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (idle && QFile::remove(path))
            removed << path;
        ::close(fd);
    }
    return removed;
}
