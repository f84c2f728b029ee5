#pragma once

// The entries of an update archive (tar in any compression, or zip) as the archive library reads
// them: each entry's type, name and link target straight from its header, never from a listing
// printed by a tool. The checks say which entries would write outside the folder they are
// unpacked into.

#include <QString>
#include <QStringList>
#include <QVector>

struct ArchiveEntry
{
    enum Type { File, Folder, SymLink, HardLink, Other };
    Type type = File;
    QString name;   // as stored: "/" separated, possibly absolute or with ".."
    QString target; // link target (hard links: a name of the same archive)
    qint64 size = 0;
    unsigned int mode = 0; // permission bits
};

// Reads every header. False with *error set when the file cannot be opened or read to its end.
bool readArchiveEntries(const QString& path, QVector<ArchiveEntry>* entries, QString* error);

// Why an entry must not be unpacked (empty when it may): an absolute name or one with a ".."
// part; a device, pipe or socket; a symbolic link whose target, seen from the link's folder, is
// absolute or climbs above the top; a hard link to an absolute name or one with ".."; a name or
// link target that passes through a symbolic link of the same archive.
// One text per entry, in order; empty for an entry that may be unpacked.
QStringList entryRefusals(const QVector<ArchiveEntry>& entries);
// Every refusal of an archive, one text per refused entry.
QStringList archiveRefusals(const QVector<ArchiveEntry>& entries);
