#include "renewal/logs.h"

#include "renewal/insidefile.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Logs::Logs() = default;

bool Logs::appendLog(QString text)
{
    qDebug().noquote() << text;
    if (!root.isEmpty()) {
        QString error;
        if (InsideFile::append(root, folder + QLatin1Char('/') + fileName, "\n" + text.toUtf8(), &error))
            return true;
        qDebug().noquote() << error + QStringLiteral(" is not opened =(");
        return false;
    }
    const QByteArray dirName = QFile::encodeName(folder);
    ::mkdir(dirName.constData(), 0755); // one level only; its parent must already exist
    // Neither the folder nor the file is followed when it is a link: an entry never lands outside.
    const int dir = ::open(dirName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int fd = dir < 0 ? -1
                           : ::openat(dir, QFile::encodeName(fileName).constData(),
                                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (dir >= 0)
        ::close(dir);
    const QString path = folder + QLatin1Char('/') + fileName;
    if (fd >= 0) {
        const QByteArray bytes = "\n" + text.toUtf8();
        const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        ::close(fd);
        if (written)
            return true;
    }
    qDebug().noquote() << path + QStringLiteral(" is not opened =(");
    return false;
}
