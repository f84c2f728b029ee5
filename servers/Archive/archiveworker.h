#pragma once

// One database worker of the archive writer and the queue it shares with the main thread.
//
// A shard's queue is: the batch in flight (oldest), the journal segments, the items in memory
// (newest). Items of one object always go to the same shard, so they are stored in the order
// they came. A batch is one transaction. It leaves the queue only after its COMMIT succeeded;
// when the answer to a COMMIT is lost, the transaction's id is kept with the batch and its
// outcome asked for before anything is written again, so a batch is never stored twice.

#include "servers/Archive/archivejournal.h"
#include "servers/Archive/pglink.h"
#include "servers/Archive/storedrecords.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>
#include <set>
#include <vector>

struct ArchiveWriterConfig
{
    PgParams db;
    int batchItems = 10000;
    qint64 batchBytes = 16 * 1024 * 1024;
    int retryMinMs = 100;
    int retryMaxMs = 5000;
    // While the database is down, memory above this goes to the journal.
    qint64 spillBytes = 4 * 1024 * 1024;
    // Memory all shards together may hold whatever happens (each at least 32 MiB, when the whole
    // allows); beyond it the main thread writes a shard's items to the journal.
    qint64 memLimitBytes = 256 * 1024 * 1024;
    // How long a "cannot write" state lasts before it is logged again.
    int downLogIntervalMs = 60000;
    // The write-ahead log: every accepted item goes to the journal at once; the journal is synced
    // to disk every walSyncMs (0: left to the system).
    bool wal = true;
    int walSyncMs = 5;
};

// An item that is in the journal and, for speed, in memory too.
struct CachedItem
{
    quint64 seq = 0;   // its segment
    qint64 start = 0;  // its place there
    qint64 end = 0;
    ArchiveItem item;
};

// Shared between the main thread and one worker; every member under mutex unless noted.
struct ArchiveShard
{
    int index = 0;
    QMutex mutex;
    QWaitCondition wake;

    // Items only in memory (the write-ahead log off, or not writable): newer than the journal.
    std::deque<ArchiveItem> mem;
    qint64 memBytes = 0;
    ShardSpill spill;
    // The newest journal entries, in journal order, while memory allows.
    std::deque<CachedItem> cache;
    qint64 cacheBytes = 0;
    bool wal = false;       // accepted items go to the journal at once
    bool walBroken = false; // the journal could not be written: memory until it empties
    bool walDirty = false;  // written since the last sync
    qint64 walAccepted = 0; // items written to the journal
    qint64 walFailures = 0;
    // Which taken items are safe (ArchiveItem::seq): those in the journal once it is synced up
    // to walSyncedSeq, those in memory once stored or journaled.
    quint64 walQueuedSeq = 0;
    quint64 walSyncedSeq = 0;
    std::set<quint64> memUnsafe;
    void memSafe(const ArchiveItem& item)
    {
        if (item.seq != 0)
            memUnsafe.erase(item.seq);
    }
    // Every item of this shard up to the returned number is safe.
    quint64 safeUpToLocked() const
    {
        quint64 limit = ~quint64(0);
        if (walSyncedSeq < walQueuedSeq)
            limit = walSyncedSeq;
        if (!memUnsafe.empty())
            limit = std::min(limit, *memUnsafe.begin() - 1);
        return limit;
    }

    // The batch being written: items and, when they came from the journal's head segment, the
    // offset after each one there.
    std::vector<ArchiveItem> inflight;
    std::vector<qint64> inflightEnds;
    bool inflightFromSpill = false;
    // A transaction that may have stored the first inflightXidCount items.
    qint64 inflightXid = 0;
    int inflightXidCount = 0;

    bool idle = false;      // the worker waits for items: wake it on a push
    bool stopping = false;  // write what is left, give up at the first failure
    bool abandoned = false; // stop now; the main thread takes over what is left
    bool finished = false;  // the worker has left its loop
    bool journaled = false; // the main thread has put what was left into the journal

    // The worker's socket, so that an abandon can wake a worker stuck in a network call.
    QMutex socketMutex;
    int socket = -1;

    // Counters, readable from any thread.
    std::atomic<qint64> storedRecords{0};
    std::atomic<qint64> storedLogs{0};
    std::atomic<qint64> storedStates{0};
    std::atomic<qint64> refused{0};
    std::atomic<bool> down{false};
    std::atomic<qint64> walSynced{0}; // of walAccepted, those on disk

    qint64 pendingLocked() const
    {
        return (inflightFromSpill ? 0 : qint64(inflight.size())) + qint64(mem.size()) + spill.pendingEntries();
    }
};

class ArchiveWorker : public QThread
{
    Q_OBJECT
public:
    using Logger = std::function<void(const QString&)>;
    using RejectSink = std::function<void(const ArchiveItem&, const QString& reason)>;

    ArchiveWorker(ArchiveShard& shard, const ArchiveWriterConfig& config, Logger log, RejectSink reject,
                  QObject* parent = nullptr);

signals:
    // Items taken into memory were stored (from the worker's thread).
    void stored();

protected:
    void run() override;

private:
    enum Outcome { Ok, Retry, RetryNow, Abandoned };

    bool takeBatch();          // under shard.mutex
    void noteXid(qint64 xid, int count);
    bool connectLink();
    void dropLink();
    Outcome writeFront(int count);
    Outcome attempt(int count, QString* dataError);
    Outcome resolveXid(qint64 xid);
    void commitFront(int count);
    void clearXid();
    bool setXid(qint64 xid, int count);
    Outcome fault(const PgResult& r, const QString& what);
    bool loadColumns();
    bool ensureTables();
    PgResult::Fault ensureColumns(const char* table, std::vector<bool>& known, const QVector<qint16>& numbers);
    Outcome deferForColumns(int count);
    bool requeue(const std::vector<int>& places); // under no lock
    void backoff();
    bool waitMs(int ms); // false when abandoned

    ArchiveShard& sh;
    ArchiveWriterConfig cfg;
    Logger log;
    RejectSink reject;
    PgLink link;
    std::vector<bool> masterColumns;
    std::vector<bool> lastColumns;
    // Whether the columns have the types the binary COPY form is written for.
    std::vector<bool> masterBinary;
    bool masterBaseBinary = false;
    bool binaryRefused = false; // the server would not read the binary form: text from now on
    int binaryFailures = 0;
    int retryMs = 0;
    bool failing = false;
    qint64 failingSinceMs = 0;
    qint64 lastDownLogMs = 0;
    QString lastFault;
    // Which records of a batch the archive holds already.
    StoredRecords storedRows;
    // The last column addition waited for its lock in vain: the next one not before the time.
    bool columnsLocked = false;
    qint64 columnsRetryAtMs = 0;
    int columnsWaitMs = 0;
    // Objects whose items wait behind the queue for their sensor columns: their later ones too.
    std::set<int> waitingObjects;
};
