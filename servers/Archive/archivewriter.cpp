/*
 * Spreads accepted items over shards by object id, keeps each one in the shard's journal or
 * memory, and leaves the database to one ArchiveWorker thread per shard. start() loads the old
 * journal, builds the shards and only then starts the workers and the optional sync thread;
 * enqueue() does nothing useful before it. safeSeq() turns the shards' progress into one number up
 * to which items are safe. A stop runs from beginStop() through pollStop(), or through the
 * blocking stopNow(), to finishStop(), which journals what is left. Queue state is guarded by each
 * shard's mutex, its socket by a second one, and the counters are atomic.
 */
#include "servers/Archive/archivewriter.h"

#include "common/tlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Workers log through the main thread: the daily log is not shared between threads.
void postLog(const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The lambda holds its own copy of the text and runs in the application object's thread, once
    // that thread handles its events.
    QMetaObject::invokeMethod(app, [text] { logMessage(text); }, Qt::QueuedConnection);
}

// Applies to each worker in turn, not to all together: four stuck workers can hold the caller for
// 12 seconds.
constexpr int kAbandonWaitMs = 3000;

} // namespace

ArchiveWriter::ArchiveWriter(QObject* parent)
    : QObject(parent)
{
    stopTimer.setInterval(10);
    connect(&stopTimer, &QTimer::timeout, this, &ArchiveWriter::pollStop);
}

ArchiveWriter::~ArchiveWriter()
{
    // If beginStop() has already run, its drain time counts and not this one second.
    if (started && !stopped_)
        stopNow(1000);
    // Does nothing if the thread has been joined already; destroying a std::thread that is still
    // joinable would end the process.
    stopSyncer();
    bool stuck = false;
    for (ArchiveWorker* w : workers) {
        if (w->isRunning())
            stuck = true;
        else
            delete w;
    }
    workers.clear();
    if (stuck) {
        // A worker that did not end holds its shard: leave both to the end of the process
        // rather than pull memory from under it.
        logMessage(tr("Archive writer: a database worker did not end"));
        for (auto& sh : shards)
            (void)sh.release();
    }
}

QString ArchiveWriter::rejectedPath() const
{
    return dir + QStringLiteral("/rejected.jrn");
}

bool ArchiveWriter::start(int workerCount, const QString& journalDir)
{
    if (started)
        return false;
    dir = journalDir;
    workerCount = qBound(1, workerCount, 64);
    // An equal share, raised to 32 MiB or to the whole limit if that is smaller. With 256 MiB, 4
    // workers get 64 MiB each, while 64 workers get 32 MiB and not 4. With a limit of 16 MiB each
    // shard gets 16 MiB.
    shardMemLimit = std::max<qint64>(cfg.memLimitBytes / workerCount, std::min<qint64>(cfg.memLimitBytes, 32 * 1024 * 1024));
    QStringList messages;
    auto loaded = loadJournal(dir, workerCount, &messages);
    for (const QString& m : messages)
        logMessage(tr("Journal: %1").arg(m));
    qint64 journaled = 0;
    for (int i = 0; i < workerCount; ++i) {
        auto sh = std::make_unique<ArchiveShard>();
        sh->index = i;
        sh->wal = cfg.wal;
        sh->spill.setup(dir, workerCount, i);
        // No lock is needed for the journal here, as no worker runs yet.
        sh->spill.adopt(std::move(loaded[size_t(i)]));
        journaled += sh->spill.pendingEntries();
        shards.push_back(std::move(sh));
    }
    if (journaled > 0)
        logMessage(tr("Journal %1: %2 items left by the last run are written first").arg(dir).arg(journaled));
    for (auto& sh : shards) {
        // The worker keeps a reference to its shard. Each shard is its own heap object, so its
        // address does not depend on the list.
        auto* w = new ArchiveWorker(*sh, cfg, postLog,
                                    [this](const ArchiveItem& item, const QString& why) { rejectItem(item, why); });
        w->setObjectName(QStringLiteral("ArchiveWorker%1").arg(sh->index));
        // The signal comes from the worker's thread; queueing it makes progressed() run in this
        // object's thread.
        connect(w, &ArchiveWorker::stored, this, &ArchiveWriter::progressed, Qt::QueuedConnection);
        workers.push_back(w);
        w->start();
    }
    // Started after the shard list is complete, because syncWal() walks that list without a lock.
    // Without this thread enqueue() counts an item as synced as soon as it is in the file.
    if (cfg.wal && cfg.walSyncMs > 0) {
        syncStop = false;
        syncer = std::thread([this] { walLoop(); });
    }
    started = true;
    return true;
}

void ArchiveWriter::walLoop()
{
    std::unique_lock<std::mutex> lock(syncMutex);
    while (!syncStop) {
        // stopSyncer() can cut the wait short; any other early wake merely syncs sooner.
        syncWake.wait_for(lock, std::chrono::milliseconds(cfg.walSyncMs));
        if (syncStop)
            break;
        // Released during the disk work, so that stopSyncer() can set its flag without waiting for
        // a sync.
        lock.unlock();
        syncWal();
        lock.lock();
    }
}

void ArchiveWriter::stopSyncer()
{
    if (!syncer.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(syncMutex);
        // Set under the mutex, so the notification cannot fall between the loop's check of the
        // flag and its wait.
        syncStop = true;
    }
    syncWake.notify_all();
    syncer.join();
}

void ArchiveWriter::syncWal()
{
    bool moved = false;
    for (auto& shp : shards) {
        ArchiveShard& sh = *shp;
        int fd = -1;
        bool folder = false;
        qint64 upTo = 0;
        quint64 upToSeq = 0;
        {
            // Held only to take a consistent snapshot; the slow sync runs without it, so enqueue()
            // is not blocked by the disk.
            QMutexLocker lock(&sh.mutex);
            JournalSegment* tail = sh.spill.tail();
            if (!sh.walDirty || !tail)
                continue;
            // A copy of the descriptor: the segment may be dropped while we sync.
            fd = ::dup(tail->handle());
            folder = sh.spill.takeCreated();
            // Only items written before this moment are reported as synced. If 500 are accepted
            // now and 20 more arrive during the sync, walSynced becomes 500 and the 20 wait for
            // the next round.
            upTo = sh.walAccepted;
            upToSeq = sh.walQueuedSeq;
            // Cleared before the sync, not after it, so that an append made meanwhile sets it
            // again and is not forgotten.
            sh.walDirty = false;
        }
        if (fd < 0)
            continue;
        const bool ok = ::fdatasync(fd) == 0;
        ::close(fd);
        if (folder) {
            // A new file's name must reach the disk too.
            const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
            if (dfd >= 0) {
                ::fsync(dfd);
                ::close(dfd);
            }
        }
        if (ok) {
            sh.walSynced = upTo;
            {
                QMutexLocker lock(&sh.mutex);
                sh.walSyncedSeq = qMax(sh.walSyncedSeq, upToSeq);
            }
            moved = true;
        }
    }
    // Emitted once for the whole pass and outside the shard locks, so a directly connected
    // receiver can call safeSeq() without a deadlock.
    if (moved)
        emit progressed();
}

quint64 ArchiveWriter::safeSeq() const
{
    if (stopped_)
        return lastSeq; // all of it journaled
    // The slowest shard decides; one with nothing unsafe returns the largest number and does not
    // limit the result. Example: lastSeq is 120, one shard is synced to 100 with 110 queued,
    // another has item 96 only in memory: min(120, 100, 95) gives 95.
    quint64 safe = lastSeq;
    for (const auto& sh : shards) {
        QMutexLocker lock(&sh->mutex);
        safe = std::min(safe, sh->safeUpToLocked());
    }
    return safe;
}

qint64 ArchiveWriter::walAccepted() const
{
    qint64 n = 0;
    for (const auto& sh : shards) {
        QMutexLocker lock(&sh->mutex);
        n += sh->walAccepted;
    }
    return n;
}

// Reads atomics without locks, unlike walAccepted(), whose field is plain and needs the mutex.
qint64 ArchiveWriter::walSynced() const
{
    qint64 n = 0;
    for (const auto& sh : shards)
        n += sh->walSynced;
    return n;
}

void ArchiveWriter::enqueue(ArchiveItem&& item)
{
    if (shards.empty())
        return;
    // Numbers grow over all shards, so within a shard they ascend with gaps. safeUpToLocked()
    // relies on this order.
    item.seq = ++lastSeq;
    ArchiveShard& sh = *shards[size_t(shardOf(item.objectId(), int(shards.size())))];
    QMutexLocker lock(&sh.mutex);
    // Set by journalShard(): no worker will take the item from memory any more.
    if (sh.journaled) {
        // After the stop: straight into the journal.
        QString error;
        if (!sh.spill.append({item.encode()}, &error))
            logMessage(tr("Journal not written, item of object %1 lost: %2").arg(item.objectId()).arg(error));
        sh.spill.flush(false);
        return;
    }
    // The journal counts as older than memory, so an item journaled while others still wait in
    // memory would overtake them.
    if (sh.wal && sh.walBroken && sh.mem.empty())
        sh.walBroken = false; // what waited in memory is gone: the journal may take items again
    if (sh.wal && !sh.walBroken) {
        // Accepted once it is in the journal; the sync thread puts it on disk.
        const QByteArray entry = item.encode();
        QString error;
        if (sh.spill.append({entry}, &error)) {
            JournalSegment* tail = sh.spill.tail();
            ++sh.walAccepted;
            sh.walDirty = true;
            sh.walQueuedSeq = item.seq;
            // Without the sync thread the system writes it out: in the file is as safe as it gets.
            if (!syncer.joinable())
                sh.walSyncedSeq = item.seq;
            // Measured before the item is moved into the cache.
            const qint64 size = item.memSize();
            // While the database is down the journal alone holds what waits.
            const qint64 limit = sh.down ? cfg.spillBytes : shardMemLimit;
            // The cache holds copies, so dropping it loses nothing. It is emptied whole and the
            // new item is not cached either; caching resumes with the next one, so the cache stays
            // an unbroken run of the newest entries.
            if (sh.cacheBytes + size > limit) {
                sh.cache.clear();
                sh.cacheBytes = 0;
            } else {
                sh.cacheBytes += size;
                // An entry takes four bytes more than its encoded size: with 100 bytes and an end
                // at 1104 it starts at 1000. The first field is the segment's number, not the
                // item's.
                sh.cache.push_back({tail->seq, tail->endPos() - 4 - entry.size(), tail->endPos(), std::move(item)});
            }
            if (sh.idle)
                sh.wake.wakeOne();
            return;
        }
        // Kept in memory instead, behind what the journal holds, until the journal takes items again.
        if (sh.walFailures++ % 10000 == 0)
            logMessage(tr("Journal not written (%1 times so far), items wait in memory: %2").arg(sh.walFailures).arg(error));
        // Later items skip the journal attempt and queue in memory, behind this one, until memory
        // is empty.
        sh.walBroken = true;
    }
    sh.memBytes += item.memSize();
    // Holds safeSeq() below this number until memSafe() removes it.
    sh.memUnsafe.insert(item.seq);
    sh.mem.push_back(std::move(item));
    if (sh.memBytes > shardMemLimit) {
        // The worker cannot keep up (or cannot even journal): the journal takes the memory.
        std::vector<QByteArray> entries;
        entries.reserve(sh.mem.size());
        for (const ArchiveItem& it : sh.mem)
            entries.push_back(it.encode());
        QString error;
        // All of memory goes in one append, which keeps its order behind the older journal
        // entries. If it fails, the items stay in memory and the next item that lands there tries
        // again.
        if (sh.spill.append(entries, &error)) {
            for (const ArchiveItem& it : sh.mem)
                sh.memSafe(it);
            sh.mem.clear();
            sh.memBytes = 0;
        } else {
            logMessage(tr("Journal not written: %1").arg(error));
        }
    }
    if (sh.idle)
        sh.wake.wakeOne();
}

// Returns at once: the workers are told to finish, and pollStop() completes the stop from the
// event loop. A drain time of zero or less abandons whatever still runs at the first poll.
void ArchiveWriter::beginStop(int drainMs)
{
    if (!started || stopping)
        return;
    stopping = true;
    stopDrainMs = qMax(0, drainMs);
    for (auto& sh : shards) {
        QMutexLocker lock(&sh->mutex);
        sh->stopping = true;
        sh->wake.wakeAll();
    }
    stopClock.start();
    stopTimer.start();
}

void ArchiveWriter::pollStop()
{
    bool all = true;
    for (ArchiveWorker* w : workers)
        all = all && w->isFinished();
    // Ends early when all workers have finished, otherwise once the drain time is over.
    if (!all && stopClock.elapsed() < stopDrainMs)
        return;
    stopTimer.stop();
    if (!all) {
        abandonAll();
        for (ArchiveWorker* w : workers)
            w->wait(kAbandonWaitMs);
    }
    finishStop();
}

void ArchiveWriter::stopNow(int drainMs)
{
    if (!started || stopped_)
        return;
    // A stop already under way keeps its own drain time and clock: after beginStop(5000) two
    // seconds ago, at most three seconds of draining remain, whatever drainMs says.
    if (!stopping)
        beginStop(drainMs);
    // Otherwise a later poll could run finishStop() a second time.
    stopTimer.stop();
    QDeadlineTimer deadline(qMax<qint64>(0, stopDrainMs - stopClock.elapsed()));
    bool all = true;
    // The wait stands left of the &&, so each worker is waited for even after one has failed. They
    // share one deadline, so the times do not add up.
    for (ArchiveWorker* w : workers)
        all = w->wait(deadline) && all;
    if (!all) {
        abandonAll();
        for (ArchiveWorker* w : workers)
            w->wait(kAbandonWaitMs);
    }
    finishStop();
    // Worker messages posted to a loop that no longer runs.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

void ArchiveWriter::abandonAll()
{
    for (auto& sh : shards) {
        {
            // Released before the socket mutex is taken: the two are not held together here, so
            // they cannot deadlock over their order.
            QMutexLocker lock(&sh->mutex);
            sh->abandoned = true;
            sh->wake.wakeAll();
        }
        // Wakes a worker blocked on the network; it finds the shard abandoned and leaves.
        QMutexLocker lock(&sh->socketMutex);
        if (sh->socket >= 0)
            ::shutdown(sh->socket, SHUT_RDWR);
    }
}

// Breaks the connections without setting the abandoned flag, so the workers are not told to leave.
// The descriptor is shut down but not closed, so its number cannot be reused while a worker still
// holds it.
void ArchiveWriter::cutLinks()
{
    for (auto& sh : shards) {
        QMutexLocker lock(&sh->socketMutex);
        if (sh->socket >= 0)
            ::shutdown(sh->socket, SHUT_RDWR);
    }
}

// The caller holds the shard's mutex. Parts go back in queue order: the batch in front of the
// journal, the items in memory behind it.
void ArchiveWriter::journalShard(ArchiveShard& sh, bool workerGone)
{
    QString error;
    if (!sh.inflight.empty()) {
        // How many items at the front of the batch an unresolved transaction may have stored
        // already; zero without such a transaction.
        const int xidCount = sh.inflightXid ? qMin(sh.inflightXidCount, int(sh.inflight.size())) : 0;
        if (sh.inflightFromSpill) {
            // Still in the head segment; only a transaction begun on it in this run is new.
            JournalSegment* head = sh.spill.head();
            if (head && xidCount > 0 && sh.inflightXid != head->xid()) {
                std::vector<QByteArray> part;
                for (int i = 0; i < xidCount; ++i)
                    part.push_back(sh.inflight[size_t(i)].encode());
                const qint64 end = sh.inflightEnds[size_t(xidCount - 1)];
                // The head moves on only after the copies are written in front of it. With 10
                // items in the batch and 6 under the transaction, those 6 go in front with its id
                // and the head continues at the seventh.
                if (sh.spill.prepend(part, sh.inflightXid, &error))
                    sh.spill.advance(head, end, &error);
            }
        } else {
            std::vector<QByteArray> first;
            std::vector<QByteArray> rest;
            for (int i = 0; i < int(sh.inflight.size()); ++i)
                (i < xidCount ? first : rest).push_back(sh.inflight[size_t(i)].encode());
            // Each prepend lands in front of the last, so the later items go first. The result is
            // the items under the transaction, the rest of the batch, then the older journal.
            if (!sh.spill.prepend(rest, 0, &error) || !sh.spill.prepend(first, sh.inflightXid, &error))
                logMessage(tr("Journal not written, a batch of shard %1 lost: %2").arg(sh.index).arg(error));
            else
                for (const ArchiveItem& it : sh.inflight)
                    sh.memSafe(it);
        }
        // A worker that has not ended may still read its batch: leave the memory to it.
        if (workerGone) {
            sh.inflight.clear();
            sh.inflightEnds.clear();
            sh.inflightFromSpill = false;
            sh.inflightXid = 0;
            sh.inflightXidCount = 0;
        }
    }
    if (!sh.mem.empty()) {
        std::vector<QByteArray> entries;
        entries.reserve(sh.mem.size());
        for (const ArchiveItem& it : sh.mem)
            entries.push_back(it.encode());
        if (sh.spill.append(entries, &error)) {
            for (const ArchiveItem& it : sh.mem)
                sh.memSafe(it);
            sh.mem.clear();
            sh.memBytes = 0;
        } else {
            logMessage(tr("Journal not written, %1 items of shard %2 lost: %3").arg(entries.size()).arg(sh.index).arg(error));
        }
    }
    sh.cache.clear();
    sh.cacheBytes = 0;
    sh.spill.flush(true);
    // From here on enqueue() writes straight to the journal.
    sh.journaled = true;
}

void ArchiveWriter::finishStop()
{
    // Joined before the shard locks are taken, since a sync pass takes them too and would
    // otherwise wait on this thread while being waited for.
    stopSyncer();
    qint64 kept = 0;
    for (size_t i = 0; i < shards.size(); ++i) {
        ArchiveShard& sh = *shards[i];
        QMutexLocker lock(&sh.mutex);
        // Tells whether the worker has really ended; one that outlasted the abandon wait keeps its
        // batch in memory.
        journalShard(sh, i >= workers.size() || !workers[i]->isRunning());
        kept += sh.spill.pendingEntries();
        if (sh.spill.empty())
            sh.spill.dropConsumed();
    }
    {
        QMutexLocker lock(&rejectMutex);
        rejectFile.flush(true);
    }
    // Set only after every shard has been through journalShard(), because safeSeq() then answers
    // with lastSeq at once.
    stopped_ = true;
    if (kept > 0) {
        logMessage(tr("Archive writer stopped: %1 items kept in the journal %2").arg(kept).arg(dir));
    } else {
        logMessage(tr("Archive writer stopped: everything written"));
        QDir().rmdir(dir); // only when nothing (not even refused items) is left in it
    }
    emit stopped();
}

// Called from the workers' threads, hence the mutex around the shared file and postLog() for the
// message.
void ArchiveWriter::rejectItem(const ArchiveItem& item, const QString& reason)
{
    QMutexLocker lock(&rejectMutex);
    QString error;
    bool ok = true;
    // The file is made at the first refusal, and again if it has vanished from the disk since.
    if (rejectFile.path().isEmpty() || !QFileInfo::exists(rejectFile.path())) {
        QDir().mkpath(dir);
        if (QFileInfo::exists(rejectedPath()))
            ok = rejectFile.open(rejectedPath(), &error) || rejectFile.create(rejectedPath(), 0, &error);
        else
            ok = rejectFile.create(rejectedPath(), 0, &error);
    }
    if (ok)
        ok = rejectFile.appendOne(item.encode(), &error);
    // The last two texts are filled in by one call, so a percent sign in the database's reason is
    // not taken for a place marker.
    postLog(tr("Item of object %1 at %2 refused by the database (%3): %4")
                .arg(item.objectId())
                .arg(item.rec.time_unix)
                .arg(reason, ok ? tr("kept in %1").arg(rejectedPath()) : tr("lost: %1").arg(error)));
}

// Read without locks while workers go on counting, so the sum may mix slightly different moments.
qint64 ArchiveWriter::storedRecords() const
{
    qint64 n = 0;
    for (const auto& sh : shards)
        n += sh->storedRecords;
    return n;
}

qint64 ArchiveWriter::storedLogs() const
{
    qint64 n = 0;
    for (const auto& sh : shards)
        n += sh->storedLogs;
    return n;
}

qint64 ArchiveWriter::storedStates() const
{
    qint64 n = 0;
    for (const auto& sh : shards)
        n += sh->storedStates;
    return n;
}

qint64 ArchiveWriter::refused() const
{
    qint64 n = 0;
    for (const auto& sh : shards)
        n += sh->refused;
    return n;
}

qint64 ArchiveWriter::pending() const
{
    qint64 n = 0;
    for (const auto& sh : shards) {
        QMutexLocker lock(&sh->mutex);
        // A batch read from the journal is still counted there. With 3 items in flight, 5 in
        // memory and 10 in the journal this gives 15 if the batch came from the journal, otherwise
        // 18.
        n += sh->pendingLocked();
    }
    return n;
}

// One shard without its database is enough, even if the others still write.
bool ArchiveWriter::isDown() const
{
    for (const auto& sh : shards) {
        if (sh->down)
            return true;
    }
    return false;
}
