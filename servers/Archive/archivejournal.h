#pragma once

// The archive writer's journal: what the database has not taken yet, on disk. A shard's queue
// is its journal segments (oldest) followed by the records in memory (newest); segments are
// written while the database is down and at a stop, and read back first.
//
// While the write-ahead log is on, every item the kernel accepts is appended to its shard's tail
// segment at once (synced in groups by the writer), and the worker reads its batches from the
// segments, through a cache of the newest items in memory; so the segments are the queue itself.
//
// Segment file "<count>-<shard>-<seq>.jrn" in the journal folder (count: the number of shards
// that wrote it; seq: 20 decimal digits, so names sort in queue order):
//   8 bytes   "TSJRNL02"
//   qint64    offset of the first entry not yet stored (big-endian)
//   qint64    id of a transaction that may have stored the entries up to the next offset
//             already, 0 when none; they are checked against the database before they are
//             written again
//   qint64    offset after the last entry of that transaction
//   entries   quint32 length (big-endian), then ArchiveItem::encode() of that length
// Files of the first form ("TSJRNL01", a 24-byte header without the end offset) are still read;
// their transaction covers every entry not yet stored.
// A torn last entry (the process died while writing it) is cut off when the file is opened.

#include "servers/Archive/archiveitem.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

class JournalSegment
{
public:
    static constexpr qint64 HeaderSize = 32;
    static constexpr qint64 HeaderSizeV1 = 24;
    static constexpr quint32 MaxEntrySize = 64 * 1024 * 1024;

    ~JournalSegment();

    // A new, empty segment (replaces a file of that name).
    bool create(const QString& path, qint64 xid, QString* error);
    // An existing segment: reads the header and finds the end of the last whole entry.
    bool open(const QString& path, QString* error);

    bool append(const std::vector<QByteArray>& entries, QString* error);
    bool appendOne(const QByteArray& entry, QString* error) { return append(std::vector<QByteArray>{entry}, error); }

    // Up to maxItems entries from offset from (all of them when maxItems <= 0), not beyond offset
    // until (the end when until <= 0); ends receives the offset after each item, next the offset
    // after the last entry looked at. An entry that does not decode is skipped (its place counts
    // as passed) and counted in *skipped.
    bool read(qint64 from, int maxItems, qint64 maxBytes, std::vector<ArchiveItem>& items,
              std::vector<qint64>& ends, qint64* next, int* skipped, QString* error, qint64 until = 0);

    // Marks everything before pos as stored (written into the header); a transaction that ends
    // there is forgotten. passed: how many entries that passes, when the caller knows (otherwise
    // they are counted here).
    bool setReadPos(qint64 pos, QString* error, qint64 passed = -1);
    // Notes (in the header) that transaction xid may store the entries from the read place up to
    // end, before it is committed.
    bool setXid(qint64 xid, qint64 end, QString* error);
    void flush(bool sync);
    void close();
    bool removeFile();

    QString path() const { return file.fileName(); }
    qint64 readPos() const { return readOffset; }
    qint64 endPos() const { return endOffset; }
    qint64 xid() const { return txid; }
    qint64 xidEnd() const { return txidEnd; }
    int handle() const { return file.handle(); }
    // A file with the short header: nothing new is appended to it, since its transaction would
    // cover the new entries too.
    bool firstForm() const { return headerSize == HeaderSizeV1; }
    qint64 entries() const { return entryCount; }
    bool consumed() const { return readOffset >= endOffset; }

    quint64 seq = 0; // place in its shard's queue (from the file name)
    // Left by an earlier run: its records may also come again from their senders, who had not
    // heard that they were taken.
    bool earlierRun = false;

private:
    bool writeHeader(QString* error);

    QFile file;
    qint64 headerSize = HeaderSize;
    qint64 readOffset = HeaderSize;
    qint64 endOffset = HeaderSize;
    qint64 txid = 0;
    qint64 txidEnd = 0;
    qint64 entryCount = 0;
};

// The segments of one shard, oldest first.
class ShardSpill
{
public:
    ShardSpill() = default;
    ShardSpill(const ShardSpill&) = delete;
    ShardSpill& operator=(const ShardSpill&) = delete;

    void setup(const QString& dir, int shardCount, int shard);
    // Takes over existing segments of this shard (in queue order).
    void adopt(std::vector<std::unique_ptr<JournalSegment>> segments);

    // Nothing left to store (a used-up tail segment may remain, to take the next entries).
    bool empty() const { return pendingEntries() == 0; }
    qint64 pendingEntries() const;
    JournalSegment* head() { return segments.empty() ? nullptr : segments.front().get(); }
    JournalSegment* tail() { return segments.empty() ? nullptr : segments.back().get(); }

    // Appends entries behind everything queued (a new tail segment when the last one is large).
    bool append(const std::vector<QByteArray>& entries, QString* error);
    // Removes the files of used-up segments, the tail too.
    void dropConsumed();
    // Set when a segment file was made since the last call (its folder entry needs a sync).
    bool takeCreated()
    {
        const bool c = created;
        created = false;
        return c;
    }
    // Puts entries in front of everything queued, as one segment of their own (under its name
    // once whole: "<name>.stop.part" before, which the next load removes).
    bool prepend(const std::vector<QByteArray>& entries, qint64 xid, QString* error);
    // Marks the head read up to pos; drops it when it is used up.
    bool advanceHead(qint64 pos, QString* error, qint64 passed = -1);
    // Marks seg (one of ours) read up to pos; drops it when it is used up.
    bool advance(JournalSegment* seg, qint64 pos, QString* error, qint64 passed = -1);
    // Drops the head segment whatever it holds.
    void dropHead();
    void flush(bool sync);

    static QString fileName(int shardCount, int shard, quint64 seq);
    // count, shard and seq of a segment file name; false when the name is not one.
    static bool parseName(const QString& name, int* shardCount, int* shard, quint64* seq);

    qint64 segmentLimit = 64 * 1024 * 1024;

private:
    QString dir;
    int count = 1;
    int index = 0;
    quint64 nextSeq = 0;
    bool created = false;
    std::deque<std::unique_ptr<JournalSegment>> segments;
};

// Opens the segments left in dir and sorts them into shardCount queues. Segments written with
// another shard count are rewritten into this count's files (each object keeps its order): under
// a ".part" suffix first, then, once all are whole and the note "reshard.done" names the old
// files, the old files go and the new ones take their names. A start killed before the note left
// the old files whole (the ".part" files are dropped), one killed after it is finished here.
// Damaged files are reported in messages and skipped.
std::vector<std::vector<std::unique_ptr<JournalSegment>>> loadJournal(const QString& dir, int shardCount,
                                                                      QStringList* messages);

// Which shard an object's items go to.
inline int shardOf(int objectId, int shardCount)
{
    return int(quint32(objectId) % quint32(shardCount > 0 ? shardCount : 1));
}
