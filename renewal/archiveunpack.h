#pragma once

// Unpacks a tar archive in one pass with the same reader that checks it: every header is judged
// before its data is written, nothing is written through a link found on disk, and the sizes the
// headers declare are held against a cap per member and the free space of the file system.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

#include "renewal/archiveentries.h"

struct UnpackRequest
{
    QString archivePath;
    QString destination; // an existing folder without links in its path
    // Top-level names whose entries are written; every other entry is checked and skipped.
    std::function<bool(const QString& top)> wanted;
    // Decompresses the archive to its standard output ("lbzip2", "-dc", ...); empty: the archive
    // library decompresses in process.
    QString decompressor;
    QStringList decompressorArgs;
    qint64 maxMemberSize = 1024LL * 1024 * 1024;
    // What all members together may declare, written or skipped: a skipped member of a tar
    // stream is still decompressed to be passed over.
    qint64 maxTotalSize = 2048LL * 1024 * 1024;
    qint64 spaceReserve = 64LL * 1024 * 1024; // left free after the written members
    // A further refusal of the caller's own (empty: accepted).
    std::function<QString(const ArchiveEntry&)> extraCheck;
    // Each entry as it is read.
    std::function<void(const ArchiveEntry&)> listed;
};

struct UnpackResult
{
    enum Outcome { Done, Refused, ReadFailed, WriteFailed };
    Outcome outcome = Done;
    QString member; // the entry the run stopped at, when known
    QString cause;
    QStringList writtenTops; // top-level names that got at least one entry

    bool ok() const { return outcome == Done; }
    // "member: cause", or the cause alone.
    QString text() const;
};

UnpackResult unpackChecked(const UnpackRequest& request);

// How many threads a decompressor or compressor should run: the idle share of the processors
// this process may run on, over a tenth of a second; at least one.
int usableProcessors();

// The idle time of the processors cpus between two readings of /proc/stat, in processors (1.5:
// one and a half of them idle); -1 when the readings show none of them.
double idleProcessors(const QByteArray& statBefore, const QByteArray& statAfter, const QVector<int>& cpus);

// Moves what the folder from holds into the folder to, merging folders: nothing moves unless
// every folder on the way exists in to as a real folder or not at all (a link or a file there
// refuses the whole move, named in *error). A file or link of to is replaced itself, never what
// it points to. Both folders lie on one file system.
bool moveTreeInto(const QString& from, const QString& to, QString* error);
