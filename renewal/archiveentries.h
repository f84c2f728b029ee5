#pragma once

// The entries of an update archive (tar in any compression, or zip) as the archive library reads
// them: each entry's type, name and link target straight from its header, never from a listing
// printed by a tool. The checks say which entries would write outside the folder they are
// unpacked into.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

struct archive_entry;

struct ArchiveEntry
{
    enum Type { File, Folder, SymLink, HardLink, Other };
    Type type = File;
    QString name;   // as stored: "/" separated, possibly absolute or with ".."
    QString target; // link target (hard links: a name of the same archive)
    qint64 size = 0;
    unsigned int mode = 0; // permission bits
    bool sparse = false;
};

// The one spelling of a name or link target that the writer and every check use: its "/"
// separated steps without empty or "." steps. An entry whose name or target is not already
// spelled so is refused (entryRefusal), so on disk it is the name as written.
QString entryForm(const QString& written);
// The first step of a name's form ("Updates" for "Updates/VeltUpdater").
QString entryTop(const QString& written);


// An entry as the archive library's header gives it.
ArchiveEntry archiveEntryOf(archive_entry* e);

// Reads every header. False with *error set when the file cannot be opened or read to its end.
bool readArchiveEntries(const QString& path, QVector<ArchiveEntry>* entries, QString* error);

// Why an entry must not be unpacked (empty when it may): a name or link target not spelled in
// its form (entryForm; a folder may end in one "/"), or with a "\"; an absolute name or one
// with a ".." part; a device, pipe or socket; a symbolic link whose target, seen from the link's folder, is
// absolute or climbs above the top; a hard link to an absolute name or one with ".."; a name or
// link target that passes through a symbolic link of the same archive; a hard link to anything
// but a file of the archive (a name that any entry made a symbolic link counts as none); a sparse
// file.
// One text per entry, in order; empty for an entry that may be unpacked.
QStringList entryRefusals(const QVector<ArchiveEntry>& entries);
// Every refusal of an archive, one text per refused entry.
QStringList archiveRefusals(const QVector<ArchiveEntry>& entries);

// Links must stay inside their own package (the first step of the name): empty when the entry
// is no link or stays inside, else why not.
QString packageEscape(const ArchiveEntry& entry);

// Why this entry must not be unpacked, seen against the archive's symbolic links and files.
QString entryRefusal(const ArchiveEntry& entry, const QSet<QString>& links, const QSet<QString>& files);

// The same check for entries as they are read one by one: each is judged against the links and
// files that came before it.
class EntryCheck
{
public:
    QString refusal(const ArchiveEntry& entry);

private:
    QSet<QString> links;
    QSet<QString> files;
};
