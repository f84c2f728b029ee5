/*
 * Packs folders into zip archives and unpacks archives in two separate ways. Zip() walks a folder
 * and feeds a ZipWriter, which wraps libzip and writes the archive out when it is closed.
 * unZipAll() first lists the entries, asks entryRefusals() which to leave out, and then creates
 * folders, files and links in that order with libarchive supplying the data. unZip() instead walks
 * the local headers itself, filters by name and inflates with zlib. All Zipper methods write their
 * messages to the shared logs object, often as the only trace of a single failed entry.
 */
#include "renewal/zipper.h"

#include "renewal/archiveentries.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QVector>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <cstring>

namespace {

// Milliseconds for one round of waiting in waitFor(), not a limit on how long a tool may run.
const int kToolWaitStep = 30000;
const int kInflateBuffer = 65500;

// Maps the flags bit by bit, so ReadOwner, WriteOwner, ReadGroup and ReadOther give 0644. The file
// type is not included; ZipWriter::setMode() adds it.
unsigned int modeFromPermissions(QFileDevice::Permissions p)
{
    unsigned int m = 0;
    if (p & QFileDevice::ReadOwner) m |= 0400;
    if (p & QFileDevice::WriteOwner) m |= 0200;
    if (p & QFileDevice::ExeOwner) m |= 0100;
    if (p & QFileDevice::ReadGroup) m |= 0040;
    if (p & QFileDevice::WriteGroup) m |= 0020;
    if (p & QFileDevice::ExeGroup) m |= 0010;
    if (p & QFileDevice::ReadOther) m |= 0004;
    if (p & QFileDevice::WriteOther) m |= 0002;
    if (p & QFileDevice::ExeOther) m |= 0001;
    return m;
}

// The reverse of modeFromPermissions(), except that the owner bits also set Qt's User flags. Bits
// above 0777 are ignored, so a full mode such as 0100755 gives the same result as 0755.
QFileDevice::Permissions permissionsFromMode(unsigned int m)
{
    QFileDevice::Permissions p;
    if (m & 0400) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (m & 0200) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (m & 0100) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (m & 0040) p |= QFileDevice::ReadGroup;
    if (m & 0020) p |= QFileDevice::WriteGroup;
    if (m & 0010) p |= QFileDevice::ExeGroup;
    if (m & 0004) p |= QFileDevice::ReadOther;
    if (m & 0002) p |= QFileDevice::WriteOther;
    if (m & 0001) p |= QFileDevice::ExeOther;
    return p;
}

// An archive path that stays below the folder it is unpacked into: relative, no ".." component.
bool staysInside(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))  // drive letter
        return false;
    // Both separators split the name, so "..\x" is refused like "../x". Whole components are
    // compared: "a..b/c" passes, while "a/../b" is refused even though it would end up inside.
    const QStringList parts = name.split(QRegExp(QStringLiteral("[/\\\\]")));
    return !parts.contains(QStringLiteral(".."));
}

// The caller must make sure that two bytes exist at the offset. The uchar cast prevents sign
// extension: 0x80 as a plain signed char would fill the upper bits of the result.
quint16 le16(const QByteArray& b, int at)
{
    return quint16(uchar(b[at])) | quint16(uchar(b[at + 1])) << 8;
}

// Needs four bytes at the offset. The bytes 50 4b 03 04 give the halves 0x4b50 and 0x0403, thus
// 0x04034b50.
quint32 le32(const QByteArray& b, int at)
{
    return quint32(le16(b, at)) | quint32(le16(b, at + 2)) << 16;
}

// Raw deflate stream; a corrupt stream yields what was decoded up to the fault.
QByteArray inflateRaw(const QByteArray& in)
{
    QByteArray out;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    // Negative window bits tell zlib to expect no zlib header or checksum, which is how deflate
    // data is kept in a zip entry.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = uInt(in.size());
    QByteArray chunk(kInflateBuffer, Qt::Uninitialized);
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
        zs.avail_out = uInt(chunk.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        // What inflate() did not use of the chunk is subtracted, and this part is appended before
        // the return code is examined, because the call that reports the end of the stream can
        // still deliver data.
        const int produced = chunk.size() - int(zs.avail_out);
        out.append(chunk.constData(), produced);
        // Z_STREAM_END and errors both end the loop. The second condition stops on truncated
        // input, when nothing is left to read and nothing more comes out.
        if (rc != Z_OK || (produced == 0 && zs.avail_in == 0))
            break;
    }
    inflateEnd(&zs);
    return out;
}

// waitForFinished() also returns false on a mere timeout, so the state decides whether to go on. A
// process that never started is NotRunning and ends the loop at once.
void waitFor(QProcess& process)
{
    while (!process.waitForFinished(kToolWaitStep) && process.state() != QProcess::NotRunning) {
    }
}

}  // namespace

// ---------------------------------------------------------------- ZipWriter

ZipWriter::ZipWriter(const QString& archivePath)
{
    int code = 0;
    // On failure archive stays null. The add methods and close() test for that, so a writer that
    // could not open its file refuses work and keeps the message in error.
    archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
    }
}

// Closes an archive still open, but the result is lost here. A caller that needs to know whether
// the archive was written has to call close() itself.
ZipWriter::~ZipWriter() { close(); }

bool ZipWriter::setMode(long long index, unsigned int typeBits)
{
    // Unix modes sit in the upper 16 bits of a zip entry's external attributes. A regular file
    // with 0644 is 0100644, or 0x81A4, and is stored as 0x81A40000. The permissions member applies
    // to entries added afterwards, so it must be set before the add call.
    const zip_uint32_t attributes = zip_uint32_t(typeBits | modeFromPermissions(permissions)) << 16;
    return zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, attributes) == 0;
}

bool ZipWriter::addDirectory(const QString& name)
{
    if (!archive)
        return false;
    QString n = name;
    if (!n.endsWith(QLatin1Char('/')))
        n += QLatin1Char('/');
    const zip_int64_t index = zip_dir_add(archive, n.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        error = QString::fromUtf8(zip_strerror(archive));
        return false;
    }
    return setMode(index, S_IFDIR);
}

static zip_int64_t addBuffer(zip_t* archive, const QString& name, const QByteArray& data)
{
    // libzip reads the source only when the archive is closed, so it gets its own copy.
    // An empty buffer is never handed over: libzip does not free a zero-length one.
    void* copy = nullptr;
    if (!data.isEmpty()) {
        copy = std::malloc(size_t(data.size()));
        if (!copy)
            return -1;
        std::memcpy(copy, data.constData(), size_t(data.size()));
    }
    // With the flag at 1, libzip takes over the copy and releases it with free(), which is why it
    // was allocated with malloc().
    zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(data.size()), copy ? 1 : 0);
    if (!source) {
        // No source was created, so the copy still belongs to this function; free() accepts null
        // for the empty case.
        std::free(copy);
        return -1;
    }
    const zip_int64_t index =
        zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0)
        zip_source_free(source);
    return index;
}

bool ZipWriter::addFile(const QString& name, const QByteArray& data)
{
    if (!archive)
        return false;
    const zip_int64_t index = addBuffer(archive, name, data);
    if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0) {
        error = QString::fromUtf8(zip_strerror(archive));
        return false;
    }
    return setMode(index, S_IFREG);
}

bool ZipWriter::addSymLink(const QString& name, const QString& target)
{
    if (!archive)
        return false;
    const zip_int64_t index = addBuffer(archive, name, QFile::encodeName(target));
    // The entry's data is the target path, stored uncompressed; the S_IFLNK type set below is what
    // makes it a link for an unpacker.
    if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0) {
        error = QString::fromUtf8(zip_strerror(archive));
        return false;
    }
    const QFileDevice::Permissions saved = permissions;
    // Sets each read, write and execute flag, so the mode becomes 0120777. The member is only
    // borrowed for setMode() and restored afterwards, so that the next file gets the caller's
    // permissions again.
    permissions = QFileDevice::Permissions(0x7777);
    const bool ok = setMode(index, S_IFLNK);
    permissions = saved;
    return ok;
}

bool ZipWriter::close()
{
    // With no open archive the answer comes from the stored error: a writer whose opening failed
    // reports false, and a repeated close after a successful, error-free run reports true.
    if (!archive)
        return error.isEmpty();
    if (zip_close(archive) != 0) {
        error = QString::fromUtf8(zip_strerror(archive));
        // A failed zip_close() leaves the handle allocated, so it has to be discarded. The message
        // is read before that, while the handle is still valid.
        zip_discard(archive);
        archive = nullptr;
        return false;
    }
    archive = nullptr;
    return true;
}

// ---------------------------------------------------------------- Zipper

Zipper::Zipper() { start(); }

// The Logs object belongs to the Zipper from start() in the constructor until here. The other
// methods use the pointer without a null check.
Zipper::~Zipper()
{
    delete logs;
    logs = nullptr;
}

void Zipper::start() { logs = new Logs; }

namespace {

bool listEntries(const QString& archivePath, Logs* logs, QVector<ArchiveEntry>* entries)
{
    QString error;
    // A folder or a missing path is turned away before the reader is tried. Each kind of failure
    // produces the same log line.
    if (!QFileInfo(archivePath).isFile() || !readArchiveEntries(archivePath, entries, &error)) {
        logs->appendLog(QStringLiteral("Error:\"") + archivePath + QStringLiteral("\" is not zip_reader.exists()!"));
        return false;
    }
    return true;
}

// The archive's entries in order with their data: calls take(index, reader) for each.
bool walkData(const QString& archivePath, const std::function<void(int, archive*)>& take)
{
    archive* a = archive_read_new();
    archive_read_support_filter_all(a);
    // Tar formats are enabled beside zip, so this walk is not limited to zip files.
    archive_read_support_format_zip(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_gnutar(a);
    if (archive_read_open_filename(a, QFile::encodeName(archivePath).constData(), 65536) != ARCHIVE_OK) {
        archive_read_free(a);
        return false;
    }
    archive_entry* e = nullptr;
    int index = 0;
    int rc = ARCHIVE_OK;
    while ((rc = archive_read_next_header(a, &e)) >= ARCHIVE_WARN)
        take(index++, a);
    archive_read_free(a);
    return rc == ARCHIVE_EOF;
}

// Copies the data of the entry the reader currently stands on; libarchive reports its end with 0.
// A read error or a short write gives false and leaves what was written so far in the output.
bool copyData(archive* a, QIODevice& out)
{
    char buffer[65536];
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (out.write(buffer, n) != n)
            return false;
    }
}

} // namespace

bool Zipper::show(QString archivePath)
{
    QVector<ArchiveEntry> entries;
    if (!listEntries(archivePath, logs, &entries))
        return true;
    logs->appendLog(QStringLiteral("Number of items in the zip archive =%1").arg(entries.size()));
    for (const ArchiveEntry& e : entries) {
        if (e.type == ArchiveEntry::File)
            logs->appendLog(QStringLiteral("%1\t - \t %2").arg(e.name).arg(e.size));
        else
            logs->appendLog(QStringLiteral("%1").arg(e.name));
    }
    return true;
}

bool Zipper::unZipAll(QString archivePath, QString destination, QString)
{
    QVector<ArchiveEntry> entries;
    if (!listEntries(archivePath, logs, &entries))
        return false;
    show(archivePath);

    // Type, name and link target come from each entry's header; a refused entry is skipped.
    const QStringList refusals = entryRefusals(entries);
    const QString base = QDir::cleanPath(QDir(destination).absolutePath());
    // Checks and builds the output path in one step. Each loop tests the entry type before calling
    // it, so a refused entry is logged by the one pass that handles its type and not three times.
    auto target = [&](int i, QString* path) {
        if (!refusals.at(i).isEmpty()) {
            logs->appendLog(QStringLiteral("Refused entry of %1: %2").arg(base, refusals.at(i)));
            return false;
        }
        QString name = entries.at(i).name;
        // Folder names end in "/" in an archive; "b/sub/" becomes base + "/b/sub".
        while (name.endsWith(QLatin1Char('/')))
            name.chop(1);
        *path = base + QLatin1Char('/') + name;
        return true;
    };

    // Folders first, then files, links last: no file is ever written through a link from the archive.
    QVector<QPair<QString, unsigned int>> folderModes;
    for (int i = 0; i < entries.size(); ++i) {
        QString path;
        if (entries.at(i).type != ArchiveEntry::Folder || !target(i, &path))
            continue;
        if (!QDir().mkpath(path))
            logs->appendLog(QStringLiteral("ERROR mkdir folder ") + path);
        else if (entries.at(i).mode)
            folderModes.append({path, entries.at(i).mode});
    }
    const bool complete = walkData(archivePath, [&](int i, archive* a) {
        QString path;
        // The index from the data walk is used on the list read earlier, so both readers must
        // number the entries alike. The bounds test comes first because at() must not be called
        // beyond the end.
        if (i >= entries.size() || entries.at(i).type != ArchiveEntry::File || !target(i, &path))
            return;
        // An archive may contain a file without an entry for its folder, so the parent is created
        // here when needed.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            logs->appendLog(QStringLiteral("The file ") + path + QStringLiteral(" is not Opened!"));
            return;
        }
        if (!copyData(a, out))
            logs->appendLog(QStringLiteral("The file ") + path + QStringLiteral(" is not written!"));
        out.close();
        // Applied after writing and closing, so a read-only mode can't get in the way of opening
        // the file for writing.
        if (entries.at(i).mode)
            QFile::setPermissions(path, permissionsFromMode(entries.at(i).mode));
    });
    if (!complete)
        logs->appendLog(QStringLiteral("The archive ") + archivePath + QStringLiteral(" could not be read to its end."));
    for (int i = 0; i < entries.size(); ++i) {
        QString path;
        if (entries.at(i).type != ArchiveEntry::SymLink || !target(i, &path))
            continue;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!QFile::link(entries.at(i).target, path))
            logs->appendLog(QStringLiteral("The link ") + path + QStringLiteral(" is not created!"));
    }
    // Folder permissions last, so a read-only folder does not keep its own files out.
    for (int i = folderModes.size() - 1; i >= 0; --i)
        QFile::setPermissions(folderModes.at(i).first, permissionsFromMode(folderModes.at(i).second));
    // True means that the archive could be listed; entries that were refused or could not be
    // written show up only in the log.
    return true;
}

int Zipper::unZip(QString archivePath, QString destinationPrefix, QString filter)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly)) {
        logs->appendLog(QStringLiteral("Failed to open file") + archivePath);
        return ArchiveNotOpened;
    }
    logs->appendLog(QStringLiteral("Archive: ") + archivePath);
    logs->appendLog(QStringLiteral("Item  Size Name"));

    int count = 0;
    for (;;) {
        // Each round starts exactly where the previous entry's data ended. Any other signature,
        // such as that of the central directory, or fewer than 4 remaining bytes ends the walk
        // normally.
        const QByteArray signature = file.read(4);
        if (signature.size() < 4 || le32(signature, 0) != 0x04034b50u)
            break;
        const QByteArray header = file.read(26);
        if (header.size() < 26)
            break;
        // version(0) flags(2) method(4) time(6) date(8) crc(10) compressed(14) size(18) name(22) extra(24)
        const quint16 method = le16(header, 4);
        // The size in the header is limited to what remains in the file, so a tiny archive that
        // claims 4 GB does not cause a read request of that size.
        const qint64 compressedSize = std::min<qint64>(le32(header, 14), file.size() - file.pos());
        const quint16 nameLength = le16(header, 22);
        const quint16 extraLength = le16(header, 24);
        const QByteArray nameBytes = file.read(nameLength);
        // The content of the extra field is not used, but it must be read to bring the position to
        // the first data byte.
        file.read(extraLength);
        const QByteArray compressed = file.read(std::max<qint64>(0, compressedSize));
        const QByteArray data = method == 0 ? compressed : inflateRaw(compressed);

        const QString name = QString::fromUtf8(nameBytes);
        // The filter may match anywhere in the name and not just at its start. Name, extra field
        // and data have already been read, so skipping an entry here leaves the file positioned at
        // the next header.
        if (!name.contains(filter))
            continue;
        if (!staysInside(name)) {
            logs->appendLog(QStringLiteral("Skipped \"%1\": it would be written outside the destination.").arg(name));
            continue;
        }
        ++count;
        logs->appendLog(QStringLiteral("%1 %2 ").arg(count, 3).arg(data.size(), 6) + name);

        // Plain concatenation without a separator: the prefix must end in "/", or "/dest" and "a"
        // would become "/desta".
        const QString outPath = destinationPrefix + name;
        // The data size alone decides between file and folder; a trailing "/" in the name is not
        // consulted. A nonempty file needs its folder to exist already.
        if (data.size() > 0) {
            QFile out(outPath);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                logs->appendLog(QStringLiteral("The file ") + outPath + QStringLiteral(" is not Opened!"));
                return OutputNotWritten;
            }
            if (out.write(data) != data.size()) {
                logs->appendLog(QStringLiteral("The file ") + outPath + QStringLiteral(" is busy!"));
                out.close();
                return OutputNotWritten;
            }
            out.close();
        } else if (!QDir(outPath).exists()) {
            // mkdir() creates one level only, so "a/b/" fails unless "a" was created by an earlier
            // entry or by the caller.
            if (!QDir().mkdir(outPath)) {
                logs->appendLog(QStringLiteral("ERROR mkdir folder ") + outPath);
                return FolderNotCreated;
            }
            logs->appendLog(QStringLiteral("\t create new folder:%1").arg(outPath));
        }
    }
    // Counts accepted entries, so the message also appears for a valid archive in which the filter
    // matched nothing or each match was refused.
    if (count == 0) {
        logs->appendLog(QStringLiteral("Not a ZIP file!"));
        return NothingExtracted;
    }
    return Done;
}

bool Zipper::Zip(ZipWriter& writer, QString folderPath, QString displayName)
{
    logs->appendLog(QStringLiteral("------ zip -- ") + folderPath);
    QString path = folderPath;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // For "/r/a/b/" the path is now "/r/a/b", dirName is "b" and parent is "/r/a/". Cutting the
    // parent's length off each found path leaves names that begin with the folder's own name, such
    // as "b/in.txt".
    const QString dirName = path.section(QLatin1Char('/'), -1);
    const QString parent = path.left(path.size() - dirName.size());
    logs->appendLog(QStringLiteral("snf: ") + displayName);
    logs->appendLog(QStringLiteral("dirname: ") + dirName);
    logs->appendLog(QStringLiteral("PW: ") + path);
    logs->appendLog(QStringLiteral("PWATH: ") + parent);

    // Only what lies below the folder is taken, so the walk starts there rather than at its parent.
    bool taken = false;
    const QString inside = path + QLatin1Char('/');
    if (!dirName.isEmpty()) {
        // Subfolders are visited, but linked folders are not entered. The QFileInfo tests below
        // follow links, so a linked file is packed with its target's content.
        QDirIterator it(path, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            if (!entry.startsWith(inside))
                continue;
            const QFileInfo info(entry);
            const QString relative = entry.mid(parent.size());
            taken = true;
            if (info.isDir()) {
                // Must precede the add call, because the writer applies its current permissions to
                // the entry it adds next.
                writer.setCreationPermissions(info.permissions());
                writer.addDirectory(relative);
                logs->appendLog(QStringLiteral("addDirectory: ") + entry);
            } else if (info.isFile()) {
                QFile file(entry);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                writer.setCreationPermissions(file.permissions());
                writer.addFile(relative, file.readAll());
                logs->appendLog(QStringLiteral("addFile: ") + entry);
            } else {
                logs->appendLog(QStringLiteral("Error addFile or addDirectory: ") + entry);
            }
        }
    }
    if (!taken)
        logs->appendLog(QStringLiteral("The \"") + displayName + QStringLiteral("\" is not exist! - OFF"));
    return true;
}

int Zipper::processStart(QString commandLine)
{
    // Keeps double-quoted parts together, so sh -c "echo hi" gives three parts. The first is the
    // program, which is started directly without a shell.
    QStringList parts = QProcess::splitCommand(commandLine);
    if (parts.isEmpty()) {
        logs->appendLog(QStringLiteral("Empty command line."));
        return -1;
    }
    const QString program = parts.takeFirst();
    QProcess process;
    process.start(program, parts);
    // The tool sees the end of its standard input at once; one that reads from it would otherwise
    // wait forever, and waitFor() with it.
    process.closeWriteChannel();
    waitFor(process);
    if (process.error() == QProcess::FailedToStart) {
        logs->appendLog(QStringLiteral("Cann't start %1: %2").arg(program, process.errorString()));
        return -1;
    }
    logs->appendLog(QString::fromUtf8(process.readAllStandardOutput()));
    // After a crash exitCode() has no meaning, so -1 is returned, though the output collected so
    // far has already been logged.
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}
