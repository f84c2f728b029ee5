#pragma once

// The archive writer as the kernel sees it: items go in on the main thread, "DBConnectionsCount"
// workers write them, and a stop writes what it can and journals the rest.

#include "servers/Archive/archiveworker.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ArchiveWriter : public QObject
{
    Q_OBJECT
public:
    explicit ArchiveWriter(QObject* parent = nullptr);
    ~ArchiveWriter() override;

    void setConfig(const ArchiveWriterConfig& config) { cfg = config; }
    const ArchiveWriterConfig& config() const { return cfg; }

    // Takes over the journal left in journalDir (it is written first) and starts the workers.
    bool start(int workerCount, const QString& journalDir);
    bool isStarted() const { return started; }
    bool isStopped() const { return stopped_; }
    QString journalDir() const { return dir; }
    QString rejectedPath() const;

    void enqueue(ArchiveItem&& item);
    // Items are numbered as they are taken: the newest number, and the number up to which every
    // item is safe (synced to the journal, or with the write-ahead log off stored or journaled).
    // progressed() says the latter may have moved.
    quint64 takenSeq() const { return lastSeq; }
    quint64 safeSeq() const;

    // Writes what is queued for at most drainMs, then journals what is left; emits stopped().
    void beginStop(int drainMs);
    // The same, waiting here (for a program whose event loop has ended).
    void stopNow(int drainMs);

    // Counters over all workers.
    qint64 storedRecords() const;
    qint64 storedLogs() const;
    qint64 storedStates() const;
    qint64 refused() const;
    qint64 pending() const;
    bool isDown() const;
    // Write-ahead log: items written to it, and of those the ones synced to disk.
    qint64 walAccepted() const;
    qint64 walSynced() const;
    // Syncs what the log holds now (the sync thread does it every walSyncMs).
    void syncWal();
    int workerCount() const { return int(shards.size()); }

    // Shuts the workers' database sockets down under them, as a broken network does; they notice,
    // reconnect and carry on. For tests of lost answers.
    void cutLinks();

signals:
    void stopped();
    void progressed();

private:
    void pollStop();
    void abandonAll();
    void finishStop();
    void journalShard(ArchiveShard& sh, bool workerGone);
    void rejectItem(const ArchiveItem& item, const QString& reason);
    void walLoop();
    void stopSyncer();

    ArchiveWriterConfig cfg;
    QString dir;
    bool started = false;
    bool stopping = false;
    bool stopped_ = false;
    std::vector<std::unique_ptr<ArchiveShard>> shards;
    std::vector<ArchiveWorker*> workers;
    QTimer stopTimer;
    QElapsedTimer stopClock;
    int stopDrainMs = 0;
    qint64 shardMemLimit = 0;
    quint64 lastSeq = 0;

    QMutex rejectMutex;
    JournalSegment rejectFile;

    std::thread syncer;
    std::mutex syncMutex;
    std::condition_variable syncWake;
    bool syncStop = false;
};
