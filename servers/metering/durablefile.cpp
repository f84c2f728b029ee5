#include "servers/metering/durablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool writeDurable(const QString& path, const QByteArray& bytes, const QString& partPath, QString* error)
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
    if (f.write(bytes) != bytes.size() || !f.flush())
        return fail(f.errorString());
    if (::fsync(f.handle()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    f.close();
    // rename(2) replaces a file of that name in one step; QFile::rename would refuse to.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // The new name reaches the disk with the folder.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

QStringList removeCutOffParts(const QString& dir, const QString& partPattern)
{
    QStringList removed;
    const QDir d(dir);
    for (const QString& name : d.entryList({partPattern}, QDir::Files | QDir::Hidden)) {
        if (QFile::remove(d.filePath(name)))
            removed << d.filePath(name);
    }
    return removed;
}
