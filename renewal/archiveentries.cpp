#include "renewal/archiveentries.h"

#include <QFile>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

namespace {

QString decode(const char* bytes)
{
    return bytes ? QString::fromUtf8(bytes) : QString();
}

QString pathName(archive_entry* e)
{
    const char* utf8 = archive_entry_pathname_utf8(e);
    return utf8 ? QString::fromUtf8(utf8) : decode(archive_entry_pathname(e));
}

QString symlinkTarget(archive_entry* e)
{
    const char* utf8 = archive_entry_symlink_utf8(e);
    return utf8 ? QString::fromUtf8(utf8) : decode(archive_entry_symlink(e));
}

QString hardlinkTarget(archive_entry* e)
{
    const char* utf8 = archive_entry_hardlink_utf8(e);
    return utf8 ? QString::fromUtf8(utf8) : decode(archive_entry_hardlink(e));
}

QStringList parts(const QString& path)
{
    return path.split(QRegExp(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
}

bool absolute(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'))
        || (path.size() >= 2 && path.at(1) == QLatin1Char(':'));
}

} // namespace

QString trimmedEntryName(QString name)
{
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    while (name.startsWith(QLatin1String("./")))
        name.remove(0, 2);
    return name;
}

namespace {

// Walks the parts from the top: false when the walk leaves the top, or steps through one of the
// archive's symbolic links (*through names it) before its last part.
bool walkStaysInside(const QStringList& steps, const QSet<QString>& links, QString* through)
{
    QStringList at;
    for (int i = 0; i < steps.size(); ++i) {
        const QString& step = steps.at(i);
        if (step == QLatin1String("."))
            continue;
        if (step == QLatin1String("..")) {
            if (at.isEmpty())
                return false;
            at.removeLast();
            continue;
        }
        at.append(step);
        const QString here = at.join(QLatin1Char('/'));
        if (i + 1 < steps.size() && links.contains(here)) {
            *through = here;
            return false;
        }
    }
    return true;
}

} // namespace

ArchiveEntry archiveEntryOf(archive_entry* e)
{
    ArchiveEntry entry;
    entry.name = pathName(e);
    entry.size = archive_entry_size_is_set(e) ? qint64(archive_entry_size(e)) : 0;
    entry.mode = unsigned(archive_entry_perm(e));
    entry.sparse = archive_entry_sparse_count(e) > 0;
    if (archive_entry_hardlink(e)) {
        entry.type = ArchiveEntry::HardLink;
        entry.target = hardlinkTarget(e);
        return entry;
    }
    switch (archive_entry_filetype(e)) {
    case AE_IFREG: entry.type = ArchiveEntry::File; break;
    case AE_IFDIR: entry.type = ArchiveEntry::Folder; break;
    case AE_IFLNK:
        entry.type = ArchiveEntry::SymLink;
        entry.target = symlinkTarget(e);
        break;
    default: entry.type = ArchiveEntry::Other; break;
    }
    return entry;
}

bool readArchiveEntries(const QString& path, QVector<ArchiveEntry>* entries, QString* error)
{
    entries->clear();
    archive* a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_gnutar(a);
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK) {
        *error = decode(archive_error_string(a));
        archive_read_free(a);
        return false;
    }
    bool ok = true;
    for (;;) {
        archive_entry* e = nullptr;
        const int rc = archive_read_next_header(a, &e);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc < ARCHIVE_WARN) {
            *error = decode(archive_error_string(a));
            ok = false;
            break;
        }
        entries->append(archiveEntryOf(e));
        archive_read_data_skip(a);
    }
    archive_read_free(a);
    return ok;
}


QString entryRefusal(const ArchiveEntry& entry, const QSet<QString>& links, const QSet<QString>& files)
{
    const QString name = trimmedEntryName(entry.name);
    QString through;
    if (name.isEmpty() || absolute(entry.name) || parts(entry.name).contains(QStringLiteral("..")))
        return QStringLiteral("the entry \"%1\" would be unpacked outside its folder.").arg(entry.name);
    if (!walkStaysInside(parts(name), links, &through))
        return QStringLiteral("the entry \"%1\" would be written through the link \"%2\".").arg(entry.name, through);

    // Unpacked, a few bytes of header make a file of any size: nothing a release carries.
    if (entry.sparse)
        return QStringLiteral("the entry \"%1\" is a sparse file.").arg(entry.name);
    switch (entry.type) {
    case ArchiveEntry::Other:
        return QStringLiteral("the entry \"%1\" is a device, pipe or socket.").arg(entry.name);
    case ArchiveEntry::SymLink: {
        if (entry.target.isEmpty() || absolute(entry.target))
            return QStringLiteral("the link \"%1\" points outside its folder (%2).").arg(entry.name, entry.target);
        QStringList steps = parts(name);
        steps.removeLast(); // seen from the link's own folder
        steps += parts(entry.target);
        if (!walkStaysInside(steps, links, &through)) {
            if (through.isEmpty())
                return QStringLiteral("the link \"%1\" points outside its folder (%2).").arg(entry.name, entry.target);
            return QStringLiteral("the link \"%1\" points through the link \"%2\" (%3).").arg(entry.name, through, entry.target);
        }
        return QString();
    }
    case ArchiveEntry::HardLink:
        if (entry.target.isEmpty() || absolute(entry.target) || parts(entry.target).contains(QStringLiteral(".."))
            || !walkStaysInside(parts(trimmedEntryName(entry.target)), links, &through))
            return QStringLiteral("the link \"%1\" points outside its folder (%2).").arg(entry.name, entry.target);
        // A hard link to a symbolic link copies the link's text into another folder, where it
        // may lead elsewhere; to a folder it is no link at all.
        if (!files.contains(trimmedEntryName(entry.target)) || links.contains(trimmedEntryName(entry.target)))
            return QStringLiteral("the hard link \"%1\" points to \"%2\", which is no file of the archive.")
                .arg(entry.name, entry.target);
        return QString();
    default:
        return QString();
    }
}

QString EntryCheck::refusal(const ArchiveEntry& entry)
{
    const QString name = trimmedEntryName(entry.name);
    const QString why = entryRefusal(entry, links, files);
    // A name is what its last entry made it: a file that a later entry turned into a link is no
    // file a hard link may copy. Once a link, always a link: nothing is written through it.
    if (entry.type != ArchiveEntry::File)
        files.remove(name);
    if (entry.type == ArchiveEntry::SymLink)
        links.insert(name);
    else if (entry.type == ArchiveEntry::File)
        files.insert(name);
    return why;
}

QStringList entryRefusals(const QVector<ArchiveEntry>& entries)
{
    QSet<QString> links;
    QSet<QString> files;
    for (const ArchiveEntry& e : entries) {
        if (e.type == ArchiveEntry::SymLink)
            links.insert(trimmedEntryName(e.name));
        else if (e.type == ArchiveEntry::File)
            files.insert(trimmedEntryName(e.name));
    }
    QStringList out;
    out.reserve(entries.size());
    for (const ArchiveEntry& e : entries)
        out.append(entryRefusal(e, links, files));
    return out;
}

QStringList archiveRefusals(const QVector<ArchiveEntry>& entries)
{
    QStringList out = entryRefusals(entries);
    out.removeAll(QString());
    return out;
}
