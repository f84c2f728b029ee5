#pragma once

// Writes archives with exactly the entries a test names, hostile ones included (names with "..",
// links anywhere, devices, owner names with quotes), through the archive library's writer.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdio>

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

// One 512-byte ustar header written byte by byte, for what the archive library's writer never
// makes: global headers, sizes that lie about the data behind them. type as in tar's type flag.
inline QByteArray rawHeader(const QByteArray& name, char type, qint64 size, const QByteArray& linkName = QByteArray())
{
    QByteArray h(512, '\0');
    auto put = [&h](int at, const QByteArray& text) { h.replace(at, text.size(), text); };
    put(0, name.left(99));
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    if (size < 077777777777LL) {
        put(124, QByteArray::number(size, 8).rightJustified(11, '0'));
    } else { // base-256, as tar writes sizes past 8 GiB
        h[124] = char(0x80);
        for (int i = 0; i < 8; ++i)
            h[135 - i] = char((size >> (8 * i)) & 0xff);
    }
    put(136, "14571403400");
    h[156] = type;
    put(157, linkName.left(99));
    put(257, QByteArray("ustar\0", 6));
    put(263, "00");
    put(148, "        ");
    unsigned sum = 0;
    for (char c : h)
        sum += uchar(c);
    put(148, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
    return h;
}

// A pax record block ("len key=value\n" each) with its header, padded to whole blocks.
inline QByteArray paxBlock(char type, const QList<QPair<QByteArray, QByteArray>>& records)
{
    QByteArray body;
    for (const auto& r : records) {
        const QByteArray tail = ' ' + r.first + '=' + r.second + '\n';
        int length = tail.size() + 1;
        while (QByteArray::number(length).size() + tail.size() != length)
            ++length;
        body += QByteArray::number(length) + tail;
    }
    QByteArray out = rawHeader("PaxHeader", type, body.size()) + body;
    out += QByteArray(int((512 - out.size() % 512) % 512), '\0');
    return out;
}

// A file entry's header and data, padded.
inline QByteArray rawFile(const QByteArray& name, const QByteArray& data)
{
    QByteArray out = rawHeader(name, '0', data.size()) + data;
    out += QByteArray(int((512 - out.size() % 512) % 512), '\0');
    return out;
}

// Writes blocks + the end marker compressed with bzip2.
inline bool writeRawBz2(const QString& path, const QByteArray& blocks)
{
    const QByteArray tar = blocks + QByteArray(1024, '\0');
    const QByteArray command = "bzip2 -c > '" + QFile::encodeName(path) + "'";
    FILE* pipe = ::popen(command.constData(), "w");
    if (!pipe)
        return false;
    const bool written = std::fwrite(tar.constData(), 1, size_t(tar.size()), pipe) == size_t(tar.size());
    return ::pclose(pipe) == 0 && written;
}

} // namespace ArchiveCraft
