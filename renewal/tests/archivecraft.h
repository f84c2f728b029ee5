#pragma once

// Writes archives with exactly the entries a test names, hostile ones included (names with "..",
// links anywhere, devices, owner names with quotes), through the archive library's writer.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

namespace ArchiveCraft {

struct Entry
{
    enum Type { File, Folder, SymLink, HardLink, CharDevice, Fifo };
    Type type = File;
    QByteArray name;
    QByteArray target; // links
    QByteArray data;   // files
    QByteArray owner = "root";
};

// format: "tbz2" (bzip2 tar) or "zip".
inline bool write(const QString& path, const QString& format, const QList<Entry>& entries)
{
    archive* a = archive_write_new();
    if (format == QLatin1String("zip")) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_bzip2(a);
    }
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry& in : entries) {
        if (!ok)
            break;
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, in.name.constData());
        archive_entry_set_uname(e, in.owner.constData());
        archive_entry_set_gname(e, in.owner.constData());
        archive_entry_set_mtime(e, 1700000000, 0);
        switch (in.type) {
        case Entry::File:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_size(e, in.data.size());
            break;
        case Entry::Folder:
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
            break;
        case Entry::SymLink:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_perm(e, 0777);
            archive_entry_set_symlink(e, in.target.constData());
            break;
        case Entry::HardLink:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_hardlink(e, in.target.constData());
            archive_entry_set_size(e, 0);
            break;
        case Entry::CharDevice:
            archive_entry_set_filetype(e, AE_IFCHR);
            archive_entry_set_perm(e, 0666);
            archive_entry_set_rdev(e, 0x0103);
            break;
        case Entry::Fifo:
            archive_entry_set_filetype(e, AE_IFIFO);
            archive_entry_set_perm(e, 0644);
            break;
        }
        ok = archive_write_header(a, e) == ARCHIVE_OK;
        if (ok && in.type == Entry::File && !in.data.isEmpty())
            ok = archive_write_data(a, in.data.constData(), size_t(in.data.size())) == in.data.size();
        archive_entry_free(e);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

inline Entry fileEntry(const QByteArray& name, const QByteArray& data = "x")
{
    Entry e;
    e.name = name;
    e.data = data;
    return e;
}

inline Entry folderEntry(const QByteArray& name)
{
    Entry e;
    e.type = Entry::Folder;
    e.name = name;
    return e;
}

inline Entry linkEntry(const QByteArray& name, const QByteArray& target, Entry::Type type = Entry::SymLink)
{
    Entry e;
    e.type = type;
    e.name = name;
    e.target = target;
    return e;
}

inline Entry specialEntry(const QByteArray& name, Entry::Type type)
{
    Entry e;
    e.type = type;
    e.name = name;
    return e;
}

} // namespace ArchiveCraft
