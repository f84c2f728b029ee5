/*
 * Keeps the archives of one folder: lists them, replaces one as a whole, removes one, and gives a
 * digest by which a caller can tell whether a file has changed. The folder path is the object's
 * one piece of state, and nothing read from the disk is cached between calls. Adding and removing
 * first pass the name through the same check, which builds on the filter the listing uses, so a
 * file that the listing filters out cannot be replaced or removed here. Failures come back as
 * false with a text in error, where the caller gave a place for it.
 */
#include "servers/TkernelVELT_UPDATER/veltupdaterstore.h"

#include "common/durablefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The rename is only as durable as the folder entry that now names the file.
void syncFolder(const QString& folder)
{
    // A failure to open is ignored: by this point the rename has happened and the new file is in
    // place, so write() still reports success.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// The path is just stored; a missing folder is neither made nor reported until write() needs it.
VeltUpdaterStore::VeltUpdaterStore(const QString& folder)
    : dir(folder)
{
}

bool VeltUpdaterStore::hiddenFromListing(const QString& name)
{
    // "VeltUpdater.exe" contains "VeltUpdater".
    static const char* const parts[] = {"version", "VeltUpdater", "log"};
    // A part matches anywhere in the name: "catalog.zip" is hidden because it contains "log",
    // while "Version.txt" stays visible because of its capital letter.
    for (const char* part : parts) {
        if (name.contains(QLatin1String(part), Qt::CaseSensitive))
            return true;
    }
    return false;
}

bool VeltUpdaterStore::bareName(const QString& name)
{
    // path() simply joins folder and name, so a separator or ".." would lead out of the folder.
    // The backslash is refused as well, although Linux allows it in a file name.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool VeltUpdaterStore::acceptedName(const QString& name, QString* error)
{
    // The first rule that fails gives the reason. For an accepted name error is left untouched, so
    // callers should go by the return value and not by the text.
    QString reason;
    if (!bareName(name))
        reason = tr("not a plain file name");
    else if (name.startsWith(QLatin1Char('.')))
        reason = tr("hidden files are not archives");
    else if (std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        reason = tr("control characters in the name");
    else if (hiddenFromListing(name))
        reason = tr("the name of the updater, a revision file or a log");
    if (reason.isEmpty())
        return true;
    if (error)
        *error = reason;
    return false;
}

QString VeltUpdaterStore::path(const QString& name) const
{
    // Nothing is checked here: a name that comes from a caller has to pass bareName() or
    // acceptedName() first.
    return dir + QLatin1Char('/') + name;
}

QStringList VeltUpdaterStore::list() const
{
    // Without QDir::Hidden, dot files (the temporary files among them) stay out.
    QStringList names = QDir(dir).entryList(QDir::Files, QDir::NoSort);
    // remove_if only moves the kept names to the front; erase then cuts off the rest.
    names.erase(std::remove_if(names.begin(), names.end(), hiddenFromListing), names.end());
    // Character-code order, whatever the locale.
    std::sort(names.begin(), names.end());
    return names;
}

VeltUpdaterStore::LastRun VeltUpdaterStore::lastRun() const
{
    // Starts out empty and is returned like that when the note is missing, unreadable or too
    // large. Unknown keys are skipped, and of a repeated key the last line counts.
    LastRun last;
    QFile file(path(QStringLiteral(".update.outcome")));
    // A few short lines; anything larger is no note of the updater.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return last;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The first "=" splits the line, so "detail=a=b" gives the value "a=b". Lines without "="
        // or with nothing before it are skipped.
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1)).left(1000);
        if (key == "revision")
            last.revision = value;
        else if (key == "outcome")
            last.outcome = value;
        else if (key == "running")
            last.running = value;
        else if (key == "time")
            last.time = QDateTime::fromString(value, Qt::ISODate);
        else if (key == "detail")
            last.detail = value;
    }
    return last;
}

bool VeltUpdaterStore::write(const QString& name, const char* data, qint64 size, QString* error) const
{
    // Each early return below leaves the automatic removal of the temporary file switched on, so
    // its destructor deletes the partial file.
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!acceptedName(name, error))
        return false;
    if (!QFileInfo(dir).isDir() && !QDir().mkdir(dir))
        return fail(tr("the folder %1 cannot be made").arg(dir));

    // The temporary file must lie in the same folder: a rename cannot cross file systems, and
    // within one it swaps the name in a single step.
    QTemporaryFile file(path(QLatin1Char('.') + name + QStringLiteral(".XXXXXX")));
    if (!file.open())
        return fail(tr("no temporary file beside %1: %2").arg(path(name), file.errorString()));
    // Held until the file has its name: the sweep of a store starting meanwhile leaves it alone.
    ::flock(file.handle(), LOCK_EX);
    // Pieces of 1 MiB let the error text tell how far the write came. A size of 0 skips the loop
    // and stores an empty file; a negative size skips it too and then fails the size check below.
    const qint64 chunk = 1 << 20;
    for (qint64 done = 0; done < size;) {
        const qint64 n = std::min(chunk, size - done);
        if (file.write(data + done, n) != n)
            return fail(tr("writing %1 failed after %2 of %3 bytes: %4").arg(file.fileName()).arg(done).arg(size).arg(file.errorString()));
        done += n;
    }
    // Qt's buffer has to reach the kernel first, or fsync and the size check would miss the bytes
    // still held in the program.
    if (!file.flush())
        return fail(tr("writing %1 failed: %2").arg(file.fileName(), file.errorString()));
    if (::fsync(file.handle()) != 0)
        return fail(tr("syncing %1 failed: %2").arg(file.fileName(), systemError()));
    struct stat st;
    if (::fstat(file.handle(), &st) != 0 || st.st_size != size)
        return fail(tr("%1 holds not the %2 bytes written").arg(file.fileName()).arg(size));
    // As an archive made by a plain open would be, not the temporary file's owner-only mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(file.handle(), 0666 & ~mask);
    // Readers find either the old file or the complete new one under the name, which is why this
    // comes after the sync and the size check.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path(name)).constData()) != 0)
        return fail(tr("%1 cannot replace %2: %3").arg(file.fileName(), path(name), systemError()));
    // Switched off only after the rename succeeded; from here on the file lives under its final
    // name.
    file.setAutoRemove(false);
    syncFolder(dir);
    return true;
}

QStringList VeltUpdaterStore::removeCutOffWrites() const
{
    // The temporary names of write(); the updater's own hidden files (".update.lock", its
    // journal and outcome note with their temporary files) are its business.
    const QString c = QStringLiteral("[A-Za-z0-9]");
    // The six character classes stand for what replaces XXXXXX in write(): ".maps.zip.aBcDeF"
    // matches, "maps.zip" does not. Both places must change together.
    return removeCutOffParts(dir, QStringLiteral(".*.") + c + c + c + c + c + c, {QStringLiteral(".update.*")});
}

QByteArray VeltUpdaterStore::version(const QString& name) const
{
    struct stat st;
    // Just bareName() is asked, so a name hidden from the listing gets a digest too. A folder or
    // other special file counts as no file.
    if (!bareName(name) || ::stat(QFile::encodeName(path(name)).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QByteArray();
    // Every write renames a new file over the name: its inode tells it from the one listed.
    const QByteArray facts = QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':'
        + QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
    // The separators in the text keep neighbouring numbers apart, so 1 and 23 do not read like 12
    // and 3. The digest is good for comparing only.
    return QCryptographicHash::hash(facts, QCryptographicHash::Sha256);
}

bool VeltUpdaterStore::remove(const QString& name, QString* error) const
{
    if (!acceptedName(name, error))
        return false;
    QFile file(path(name));
    // Also refuses a folder of that name, and gives a missing archive its own message.
    if (!QFileInfo(file.fileName()).isFile()) {
        if (error)
            *error = tr("%1 is not there").arg(file.fileName());
        return false;
    }
    if (!file.remove()) {
        if (error)
            *error = tr("%1 cannot be removed: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}
