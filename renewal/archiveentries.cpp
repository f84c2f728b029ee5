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
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool absolute(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'))
        || (path.size() >= 2 && path.at(1) == QLatin1Char(':'));
}

} // namespace

QString entryForm(const QString& written)
{
    QStringList steps = parts(written);
    steps.removeAll(QStringLiteral("."));
    return steps.join(QLatin1Char('/'));
}

QString entryTop(const QString& written) { return entryForm(written).section(QLatin1Char('/'), 0, 0); }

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

// Why the name or link target is not spelled in its form, which is what the writer writes and
// every check looks up: "a//up" and "a/up" are one link on disk. A "\\" is a separator to some
// tools and a plain character to the writer. In a symbolic link's target ".." only leads: after
// a named step it spells the same place a second way.
QString spellingRefusal(const ArchiveEntry& entry)
{
    QString name = entry.name;
    if (entry.type == ArchiveEntry::Folder && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    if (name.contains(QLatin1Char('\\')) || name != entryForm(name))
        return QStringLiteral("the entry \"%1\" is not spelled as it is written (\"%2\").").arg(entry.name, entryForm(name));
    if (entry.type != ArchiveEntry::SymLink && entry.type != ArchiveEntry::HardLink)
        return QString();
    const QString& target = entry.target;
    bool named = false;
    bool climbsLate = false;
    for (const QString& step : parts(target)) {
        climbsLate = climbsLate || (named && step == QLatin1String(".."));
        named = named || step != QLatin1String("..");
    }
    if (target.contains(QLatin1Char('\\')) || target != entryForm(target) || climbsLate)
        return QStringLiteral("the link \"%1\" has a target not spelled as it resolves (%2).").arg(entry.name, target);
    return QString();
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


namespace {

QString placeRefusal(const ArchiveEntry& entry, const QSet<QString>& links, const QSet<QString>& files)
{
    const QString name = entryForm(entry.name);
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
            || !walkStaysInside(parts(entry.target), links, &through))
            return QStringLiteral("the link \"%1\" points outside its folder (%2).").arg(entry.name, entry.target);
        // A hard link to a symbolic link copies the link's text into another folder, where it
        // may lead elsewhere; to a folder it is no link at all.
        if (!files.contains(entryForm(entry.target)) || links.contains(entryForm(entry.target)))
            return QStringLiteral("the hard link \"%1\" points to \"%2\", which is no file of the archive.")
                .arg(entry.name, entry.target);
        return QString();
    default:
        return QString();
    }
}

} // namespace

namespace {

// A name the file system cannot hold fails only at the write, after every check walked its steps
// (a 1 MB pax name is half a million of them).
QString lengthRefusal(const ArchiveEntry& entry)
{
    const int pathMax = 4095;
    const int nameMax = 255;
    for (const QString* text : {&entry.name, &entry.target}) {
        const QByteArray bytes = text->toUtf8();
        bool over = bytes.size() > pathMax;
        for (int from = 0; !over && from < bytes.size();) {
            int slash = bytes.indexOf('/', from);
            if (slash < 0)
                slash = bytes.size();
            over = slash - from > nameMax;
            from = slash + 1;
        }
        if (over)
            return QStringLiteral("the entry \"%1...\" is longer than a name on disk may be (%2 bytes, each step %3).")
                .arg(entry.name.left(64))
                .arg(pathMax)
                .arg(nameMax);
    }
    return QString();
}

} // namespace

QString entryRefusal(const ArchiveEntry& entry, const QSet<QString>& links, const QSet<QString>& files)
{
    const QString tooLong = lengthRefusal(entry);
    if (!tooLong.isEmpty())
        return tooLong;
    // Where it would land is said first; any entry not spelled in its form is refused as well.
    const QString why = placeRefusal(entry, links, files);
    return why.isEmpty() ? spellingRefusal(entry) : why;
}

QString packageEscape(const ArchiveEntry& entry)
{
    if (entry.type != ArchiveEntry::SymLink && entry.type != ArchiveEntry::HardLink)
        return QString();
    QStringList steps = parts(entry.target);
    if (entry.type == ArchiveEntry::SymLink) {
        steps = parts(entry.name);
        steps.removeLast();
        steps += parts(entry.target);
    }
    // Checked in the form the writer uses, after the archive's own checks: no step is "." and
    // no step passes through a link, so the steps resolve as they read.
    QStringList at;
    bool out = false;
    for (const QString& step : qAsConst(steps)) {
        if (step == QLatin1String("..")) {
            out = out || at.isEmpty();
            if (!at.isEmpty())
                at.removeLast();
        } else if (step != QLatin1String(".")) {
            at.append(step);
        }
    }
    if (out || at.size() < 2 || at.first() != entryTop(entry.name))
        return QStringLiteral("%1: link leads out of its package (%2)").arg(entry.name, entry.target);
    return QString();
}

QString EntryCheck::refusal(const ArchiveEntry& entry)
{
    const QString name = entryForm(entry.name);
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
            links.insert(entryForm(e.name));
        else if (e.type == ArchiveEntry::File)
            files.insert(entryForm(e.name));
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
