/*
 * Runs one shard's writer thread: it takes batches from the shard's journal, or from its memory
 * queue when the journal is empty, and stores each in PostgreSQL in a single transaction. run()
 * picks the batch, asks the outcome of a transaction left open, hands the batch to writeFront()
 * and pauses in backoff() when the database cannot take it. The batch stays in the shard's
 * inflight list until commitFront() removes its front, so a failed try loses nothing. The
 * transaction id is noted before any row is written, which lets resolveXid() find out after a lost
 * COMMIT answer whether the batch is stored. State shared with other threads is guarded by
 * sh.mutex, the socket number by sh.socketMutex, and database calls are made with neither held.
 */
#include "servers/Archive/archiveworker.h"

#include "servers/Archive/archivecopy.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QByteArray num(qint64 v)
{
    return QByteArray::number(v);
}

// Goes through the COPY writer's own formatter, so a value sent as a statement parameter gets its
// text from the same place as the batch writer's floats.
QByteArray floatText(float v)
{
    QByteArray out;
    ArchiveCopyBatch::appendFloat(out, v);
    return out;
}

// The tables as db/schema.sql makes them, for a database that lacks them.
const char kCreateTables[] = R"(
CREATE SCHEMA IF NOT EXISTS archive;
CREATE TABLE IF NOT EXISTS archive.lastdata (
    id_object integer PRIMARY KEY,
    time_unix integer,
    sens_1    integer,
    sens_2    integer,
    sens_3    integer,
    sens_4    integer
);
CREATE TABLE IF NOT EXISTS archive.master_table (
    id_time       bigserial PRIMARY KEY,
    time_unix     integer,
    type          character(1),
    id_object     integer,
    source_packet bytea,
    sens_1        integer,
    sens_2        integer,
    sens_3        integer,
    sens_4        integer
);
CREATE INDEX IF NOT EXISTS master_table_object_time_idx ON archive.master_table (id_object, time_unix);
CREATE INDEX IF NOT EXISTS master_table_time_idx ON archive.master_table (time_unix);
CREATE TABLE IF NOT EXISTS archive."Logs" (
    "Id"         bigserial PRIMARY KEY,
    "Time_unix"  integer,
    "Id_object"  integer,
    "Id_plugins" integer,
    "Type"       smallint,
    "Text"       text
);
CREATE INDEX IF NOT EXISTS "Logs_object_time_idx" ON archive."Logs" ("Id_object", "Time_unix");
CREATE INDEX IF NOT EXISTS "Logs_time_idx" ON archive."Logs" ("Time_unix");
)";

// $1 is the user, $2 the object. A known user gives one row: login, administrator flag (a null
// flag reads as false) and whether he holds the object. An unknown user gives no row at all, which
// the caller must tell apart from a row of false flags.
const char kRightsSql[] =
    "SELECT c.\"Login\", COALESCE(c.\"Admin\", false), "
    "EXISTS (SELECT 1 FROM \"Person_Setup\" p WHERE p.\"Id_connect\" = c.\"Id\" AND p.\"Type\" = 1 "
    "AND p.\"Id_object\" = $2::integer AND p.\"Id_PersProp\" = 201) "
    "FROM \"Connections\" c WHERE c.\"Id\" = $1::integer";

// A numbered log row takes 6 parameters, so a full statement carries 6000. PostgreSQL counts the
// parameters of a statement in 16 bits, which bounds how far this can be raised.
constexpr int kLogRowsPerInsert = 1000;

} // namespace

ArchiveWorker::ArchiveWorker(ArchiveShard& shard, const ArchiveWriterConfig& config, Logger logger,
                             RejectSink sink, QObject* parent)
    : QThread(parent)
    , sh(shard)
    , cfg(config)
    , log(std::move(logger))
    , reject(std::move(sink))
    , storedRows(link, masterColumns)
{
}

// The outcomes steer the loop: Ok goes on at once, Retry keeps the batch and pauses, Abandoned
// ends the thread. A normal stop first drains journal and memory, but does not wait for a database
// that cannot be written.
void ArchiveWorker::run()
{
    retryMs = cfg.retryMinMs;
    for (;;) {
        {
            QMutexLocker lock(&sh.mutex);
            if (sh.abandoned)
                break;
            // A batch left from a failed try is still here and goes first. Taking new items before
            // it is done would break the order of the queue.
            if (sh.inflight.empty()) {
                // The condition is tested again after each wake, since a wait may end without new
                // work. idle is true just while the thread sleeps here.
                while (sh.mem.empty() && sh.spill.empty() && !sh.stopping && !sh.abandoned) {
                    sh.idle = true;
                    sh.wake.wait(&sh.mutex);
                    sh.idle = false;
                }
                if (sh.abandoned)
                    break;
                if (sh.mem.empty() && sh.spill.empty())
                    break; // stopping and nothing left
                // False means that a journal segment was set aside or that unreadable entries were
                // passed. There may be more behind them, so the queues are looked at again.
                if (!takeBatch())
                    continue;
            }
        }

        // Stands when the link cannot be opened, and so leads to the pause below.
        Outcome o = Retry;
        if (link.isOk() || connectLink()) {
            qint64 xid = 0;
            int xidCount = 0;
            int count = 0;
            {
                QMutexLocker lock(&sh.mutex);
                xid = sh.inflightXid;
                xidCount = sh.inflightXidCount;
                count = int(sh.inflight.size());
            }
            // From here RetryNow means "write the batch"; it also holds when no transaction is
            // open.
            o = RetryNow;
            if (xid != 0) {
                // A batch whose COMMIT answer was lost (in this run or the last one).
                o = resolveXid(xid);
                if (o == Ok) {
                    log(tr("Transaction %1 was stored: its %2 items are not written again").arg(xid).arg(xidCount));
                    // Its records are what this worker stored last (none when it was the last run's).
                    storedRows.committed();
                    // The transaction may cover just the front of the batch. With 500 items in
                    // flight and 250 in the transaction, 250 are removed here; o is Ok, so the
                    // loop comes round and writes the other 250.
                    commitFront(xidCount);
                } else if (o == RetryNow) {
                    log(tr("Transaction %1 was not stored: its %2 items are written again").arg(xid).arg(xidCount));
                }
            }
            if (o == RetryNow)
                o = writeFront(count);
        }
        if (o == Abandoned)
            break;
        if (o == Ok || o == RetryNow) {
            if (failing) {
                log(tr("Archive database writable again after %1 s").arg((nowMs() - failingSinceMs) / 1000));
                failing = false;
                sh.down = false;
            }
            retryMs = cfg.retryMinMs;
            continue;
        }
        // Retry: the database cannot take the batch now.
        bool stopping = false;
        {
            // When asked to stop while the database is down, the thread ends with its batch still
            // in inflight, where the owner of the shard finds it.
            QMutexLocker lock(&sh.mutex);
            stopping = sh.stopping;
        }
        if (stopping)
            break;
        backoff();
    }
    dropLink();
    // Set under the mutex and after the link is closed: whoever sees finished knows that this
    // thread touches neither the batch nor the database any more.
    QMutexLocker lock(&sh.mutex);
    sh.finished = true;
}

// Moves the next batch into inflight. The caller holds sh.mutex and inflight is empty. The journal
// goes first and memory is used when no segment is left. False means there is no batch yet, though
// the queues may have moved.
bool ArchiveWorker::takeBatch()
{
    if (!sh.spill.empty()) {
        JournalSegment* h = sh.spill.head();
        // The segment names a transaction whose outcome is not known here. Its entries up to
        // xidEnd() must come back as one batch, because the answer to the outcome question applies
        // to exactly those; the usual batch limits would cut it short.
        const bool whole = h->xid() != 0;
        // Cached items the journal has passed (read from the file) are of no more use.
        while (!sh.cache.empty()
               && (sh.cache.front().seq < h->seq || (sh.cache.front().seq == h->seq && sh.cache.front().start < h->readPos()))) {
            sh.cacheBytes -= sh.cache.front().item.memSize();
            sh.cache.pop_front();
        }
        if (!whole && !sh.cache.empty() && sh.cache.front().seq == h->seq && sh.cache.front().start == h->readPos()) {
            // The common case: the batch is still in memory.
            qint64 bytes = 0;
            qint64 at = h->readPos();
            // Cached items are taken as long as each starts where the one before ended; a gap ends
            // the batch. The limits are tested before an item is added, so the last one may go
            // over: with batchBytes 1000 and items of 600, two are taken. An item larger than the
            // limit still gets through alone.
            while (!sh.cache.empty() && sh.cache.front().seq == h->seq && sh.cache.front().start == at
                   && int(sh.inflight.size()) < cfg.batchItems && bytes < cfg.batchBytes) {
                CachedItem& c = sh.cache.front();
                const qint64 size = c.item.memSize();
                bytes += size;
                sh.cacheBytes -= size;
                at = c.end;
                // inflightEnds runs parallel to inflight: the journal position after each item,
                // from which commitFront() moves the read place when just a part of the batch is
                // done.
                sh.inflightEnds.push_back(c.end);
                sh.inflight.push_back(std::move(c.item));
                sh.cache.pop_front();
            }
            sh.inflightFromSpill = true;
            return true;
        }
        std::vector<ArchiveItem> items;
        std::vector<qint64> ends;
        qint64 next = h->readPos();
        int skipped = 0;
        QString error;
        if (!h->read(h->readPos(), whole ? 0 : cfg.batchItems, whole ? 0 : cfg.batchBytes, items, ends, &next, &skipped,
                     &error, whole ? h->xidEnd() : 0)) {
            // The path is copied before dropHead() gives up the segment. Renaming keeps the data
            // on disk while the worker goes on with the next segment instead of meeting the same
            // error for ever.
            const QString path = h->path();
            log(tr("Journal %1 cannot be read (%2): set aside as %1.bad").arg(path, error));
            h->close();
            QFile::rename(path, path + QStringLiteral(".bad"));
            sh.spill.dropHead();
            return false;
        }
        if (skipped)
            log(tr("Journal %1: %2 entries that cannot be read skipped").arg(h->path()).arg(skipped));
        // Entries were passed but none could be used. The read place still has to move, or the
        // same stretch would be read again at once.
        if (items.empty()) {
            sh.spill.advanceHead(next, nullptr);
            return false;
        }
        // Skipped entries behind the last good item are passed along with it. If that item ends at
        // 900 and reading stopped at 1000, committing the batch moves the read place to 1000.
        ends.back() = std::max(ends.back(), next);
        // Items from a journal of an earlier run may have been stored before that run ended, so
        // records and log lines are marked for comparison with the archive. A last state needs no
        // mark: it overwrites one row, and writing it twice gives the same row.
        if (h->earlierRun) {
            for (ArchiveItem& it : items) {
                if (it.kind == ArchiveItem::Record)
                    it.check = ArchiveItem::CheckHeld;
                else if (it.kind == ArchiveItem::Log || it.kind == ArchiveItem::UserLog)
                    it.held = true;
            }
        }
        sh.inflight = std::move(items);
        sh.inflightEnds = std::move(ends);
        sh.inflightFromSpill = true;
        // Makes run() ask the outcome before it writes anything of this batch.
        if (whole) {
            sh.inflightXid = h->xid();
            sh.inflightXidCount = int(sh.inflight.size());
        }
        return true;
    }
    // The same limits as for the cache: tested before adding, so at least one item is taken from a
    // queue that is not empty when the limits are above zero.
    qint64 bytes = 0;
    while (!sh.mem.empty() && int(sh.inflight.size()) < cfg.batchItems && bytes < cfg.batchBytes) {
        const qint64 size = sh.mem.front().memSize();
        bytes += size;
        sh.memBytes -= size;
        sh.inflight.push_back(std::move(sh.mem.front()));
        sh.mem.pop_front();
    }
    sh.inflightEnds.clear();
    sh.inflightFromSpill = false;
    return !sh.inflight.empty();
}

// Opens a fresh link and reads the columns of that database. The column knowledge belongs to the
// link: the new server may have other tables than the last one, so a link without it is dropped
// again. On failure lastFault holds the reason that backoff() logs.
bool ArchiveWorker::connectLink()
{
    dropLink();
    QString error;
    if (!link.open(cfg.db, &error)) {
        lastFault = error;
        return false;
    }
    {
        QMutexLocker lock(&sh.socketMutex);
        sh.socket = link.socket();
    }
    if (!loadColumns()) {
        dropLink();
        return false;
    }
    return true;
}

// The number is withdrawn and the link closed under one lock. A thread that holds socketMutex and
// sees a number other than -1 therefore has a socket this worker has not closed, not one the
// system has given to something else.
void ArchiveWorker::dropLink()
{
    QMutexLocker lock(&sh.socketMutex);
    sh.socket = -1;
    link.close();
}

// Learns which sensor columns both tables have and whether master_table's types allow binary COPY.
// Missing tables are created first. The members are replaced after both queries have gone through,
// so a failure leaves the earlier knowledge untouched.
bool ArchiveWorker::loadColumns()
{
    // to_regclass gives null for a name that does not exist instead of an error, so a fresh
    // database answers plainly false.
    PgResult r = link.exec("SELECT to_regclass('archive.master_table') IS NOT NULL AND "
                           "to_regclass('archive.lastdata') IS NOT NULL AND to_regclass('archive.\"Logs\"') IS NOT NULL");
    if (!r.ok()) {
        lastFault = r.message;
        return false;
    }
    if (r.value(0, 0) != "t" && !ensureTables())
        return false;
    r = link.exec("SELECT c.relname, a.attname, a.atttypid::integer FROM pg_attribute a "
                  "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                  "WHERE n.nspname = 'archive' AND c.relname IN ('master_table', 'lastdata') "
                  "AND a.attnum > 0 AND NOT a.attisdropped AND (a.attname ~ '^(sens|status)_[0-9]+$' "
                  "OR a.attname IN ('time_unix', 'type', 'id_object', 'source_packet'))");
    if (!r.ok()) {
        lastFault = r.message;
        return false;
    }
    // Type oids the binary form is written for.
    constexpr int kInt2 = 21, kInt4 = 23, kFloat4 = 700, kBytea = 17, kBpchar = 1042;
    // A number has its columns when both of its pair exist.
    std::vector<int> master(kMaxArchiveSensor + 1, 0);
    std::vector<int> last(kMaxArchiveSensor + 1, 0);
    std::vector<int> masterTyped(kMaxArchiveSensor + 1, 0);
    int baseTyped = 0;
    for (int i = 0; i < r.rows(); ++i) {
        const bool isMaster = r.value(i, 0) == "master_table";
        const QByteArray name = r.value(i, 1);
        const int type = r.value(i, 2).toInt();
        if (isMaster) {
            if ((name == "time_unix" || name == "id_object") && type == kInt4)
                ++baseTyped;
            else if (name == "type" && type == kBpchar)
                ++baseTyped;
            else if (name == "source_packet" && type == kBytea)
                ++baseTyped;
            else if (name.size() == 6 && name.startsWith("sens_") && name[5] >= '1' && name[5] <= '4' && type == kInt4)
                ++baseTyped;
        }
        if (!name.startsWith("sens_") && !name.startsWith("status_"))
            continue;
        const int us = name.indexOf('_');
        bool ok = false;
        const int n = name.mid(us + 1).toInt(&ok);
        if (!ok || !ArchiveRules::archivable(n))
            continue;
        // Bit 1 stands for the sens column and bit 2 for status. A sensor with just one of the two
        // ends at 1 or 2, counts as unknown, and ensureColumns() adds the other half.
        const bool value = name.startsWith("sens_");
        (isMaster ? master : last)[size_t(n)] |= value ? 1 : 2;
        // Records whether the types fit as well; a column of another type can still take values
        // sent as text.
        if (isMaster && ((value && type == kFloat4) || (!value && type == kInt2)))
            masterTyped[size_t(n)] |= value ? 1 : 2;
    }
    masterColumns.assign(kMaxArchiveSensor + 1, false);
    lastColumns.assign(kMaxArchiveSensor + 1, false);
    masterBinary.assign(kMaxArchiveSensor + 1, false);
    for (int n = 0; n <= kMaxArchiveSensor; ++n) {
        masterColumns[size_t(n)] = master[size_t(n)] == 3;
        lastColumns[size_t(n)] = last[size_t(n)] == 3;
        masterBinary[size_t(n)] = masterTyped[size_t(n)] == 3;
    }
    // Eight fixed columns must match: time_unix, id_object, type, source_packet and sens_1 to
    // sens_4. One of another type leaves the count at 7 and turns the binary form off for the
    // whole table.
    masterBaseBinary = baseTyped == 8;
    return true;
}

// Sent as one string without parameters, which lets PostgreSQL run the whole series. Tables and
// indexes that exist are left as they are, so calling it for a single missing table is fine.
bool ArchiveWorker::ensureTables()
{
    const PgResult r = link.exec(kCreateTables);
    if (!r.ok()) {
        lastFault = r.message;
        log(tr("Cannot create the archive tables: %1").arg(r.message));
        return false;
    }
    log(tr("Archive tables checked and created where missing"));
    return true;
}

// Adds the columns that numbers needs and known lacks. None means that all are there; Missing that
// the tables were just made anew and the caller should start over; Connection that the link is
// gone; Other that the change failed. It runs a transaction of its own, so it must not be called
// inside one. known is one of the two member vectors, which loadColumns() refills.
PgResult::Fault ArchiveWorker::ensureColumns(const char* table, std::vector<bool>& known, const QVector<qint16>& numbers)
{
    QVector<qint16> missing;
    for (const qint16 n : numbers) {
        if (!known[size_t(n)])
            missing.append(n);
    }
    if (missing.isEmpty())
        return PgResult::None;
    // Column names come from int16 sensor numbers only.
    QByteArray alter = QByteArray("ALTER TABLE archive.") + table;
    QStringList names;
    for (int i = 0; i < missing.size(); ++i) {
        const QByteArray n = num(missing.at(i));
        // Numbers 7 and 12 give one ALTER TABLE with sens_7, status_7, sens_12 and status_12. A
        // single statement takes the table lock once and adds all of them or none.
        alter += (i ? ", " : " ") + QByteArray("ADD COLUMN IF NOT EXISTS sens_") + n
            + " real, ADD COLUMN IF NOT EXISTS status_" + n + " smallint";
        names << QString::number(missing.at(i));
    }
    // A short lock wait: a reader holding the table must not stall every writer queued behind us.
    PgResult r = link.exec("BEGIN");
    // The steps hang on each other, so r keeps the first failure. SET LOCAL ends with the
    // transaction and leaves later statements without the short lock limit.
    if (r.ok())
        r = link.exec("SET LOCAL lock_timeout = '2s'");
    if (r.ok())
        r = link.exec(alter);
    if (r.ok())
        r = link.exec("COMMIT");
    columnsLocked = false;
    if (!r.ok()) {
        lastFault = r.message;
        // 55P03 is PostgreSQL's code for a lock not obtained in time. deferForColumns() uses the
        // flag to tell a busy table, where other objects can go on, from a real failure.
        columnsLocked = r.sqlstate == "55P03";
        // A failed statement leaves the transaction open and refusing all others until it is
        // rolled back; ensureTables() below could not run in it.
        if (link.isOk())
            link.exec("ROLLBACK");
        if (r.fault == PgResult::Connection) {
            dropLink();
            return PgResult::Connection;
        }
        if (r.fault == PgResult::Missing && ensureTables() && loadColumns())
            return PgResult::Missing;
        log(tr("Cannot add sensor columns %1 to archive.%2: %3")
                .arg(names.join(QLatin1Char(',')), QString::fromLatin1(table), r.message));
        return PgResult::Other;
    }
    log(tr("Sensor columns %1 added to archive.%2").arg(names.join(QLatin1Char(',')), QString::fromLatin1(table)));
    // Read back what is there now, types included: another session may have made a column first.
    if (!loadColumns()) {
        dropLink();
        return PgResult::Connection;
    }
    return PgResult::None;
}

// Looks after items whose sensors have no column yet. It tries to add the columns; if another
// session holds the table, copies of the affected objects' items go to the back of the queue and
// the originals are marked deferred. Ok means that attempt() can write the items not marked. Retry
// and RetryNow end the try with nothing written.
ArchiveWorker::Outcome ArchiveWorker::deferForColumns(int count)
{
    const ArchiveItem* items = sh.inflight.data();
    std::vector<const ArchiveItem*> records;
    std::vector<const ArchiveItem*> states;
    for (int i = 0; i < count; ++i) {
        if (items[i].deferred)
            continue;
        if (items[i].kind == ArchiveItem::Record)
            records.push_back(&items[i]);
        else if (items[i].kind == ArchiveItem::LastState)
            states.push_back(&items[i]);
    }
    auto lacks = [](const ArchiveItem& it, const std::vector<bool>& known) {
        for (const Sensor& s : it.rec.sensors) {
            if (ArchiveRules::archivable(s.type) && !known[size_t(s.type)])
                return true;
        }
        return false;
    };
    bool missing = false;
    for (const ArchiveItem* it : records)
        missing = missing || lacks(*it, masterColumns);
    for (const ArchiveItem* it : states)
        missing = missing || lacks(*it, lastColumns);
    // Even when this batch lacks no column, it may hold later items of an object that already
    // waits; those must not overtake the earlier ones.
    if (!missing && waitingObjects.empty())
        return Ok;
    // While the pause runs no ALTER is tried, as each could block on the lock for up to two
    // seconds. The items are sorted out below all the same.
    const bool tried = missing && nowMs() >= columnsRetryAtMs;
    if (tried) {
        PgResult::Fault f = ensureColumns("master_table", masterColumns, ArchiveCopyBatch::sensorNumbers(records));
        if (f == PgResult::None && !states.empty())
            f = ensureColumns("lastdata", lastColumns, ArchiveCopyBatch::sensorNumbers(states));
        // With the columns there nobody has to wait: copies queued earlier are written when their
        // turn comes.
        if (f == PgResult::None) {
            waitingObjects.clear();
            columnsWaitMs = 0;
            return Ok;
        }
        if (!columnsLocked)
            return f == PgResult::Missing ? RetryNow : Retry;
        // Another session holds the table (a client's open read): the column waits, the other
        // objects' items do not.
        columnsWaitMs = std::min(30000, std::max(1000, columnsWaitMs * 2));
        // The wait doubles with each locked try: 1000 ms at first, then 2000, 4000, 8000, 16000,
        // and from then on 30000.
        columnsRetryAtMs = nowMs() + columnsWaitMs;
    }
    for (const ArchiveItem* it : records) {
        if (lacks(*it, masterColumns))
            waitingObjects.insert(it->objectId());
    }
    for (const ArchiveItem* it : states) {
        if (lacks(*it, lastColumns))
            waitingObjects.insert(it->objectId());
    }
    // Every later item of a waiting object waits too, so that an object's items keep their order.
    std::vector<int> places;
    // Counts the items not yet marked, to see below whether anything in the batch could still be
    // written.
    int open = 0;
    for (int i = 0; i < count; ++i) {
        if (items[i].deferred)
            continue;
        ++open;
        if (waitingObjects.count(items[i].objectId()))
            places.push_back(i);
    }
    if (places.empty())
        return Ok;
    bool othersQueued = false;
    {
        QMutexLocker lock(&sh.mutex);
        // A batch from the journal stays among the pending entries until commitFront() moves the
        // read place, so its own size is taken off. A batch from memory has left its queue
        // already, and any journal entry counts as other work.
        othersQueued = !sh.mem.empty()
            || sh.spill.pendingEntries() > (sh.inflightFromSpill ? qint64(sh.inflight.size()) : 0);
    }
    // Queueing the batch behind nothing would bring the same items straight back, round and round
    // without a pause.
    if (int(places.size()) == open && !othersQueued) {
        // Nothing else waits: the batch is tried again after a pause.
        lastFault = tr("sensor columns cannot be added while another session holds the table");
        return Retry;
    }
    if (!requeue(places))
        return Retry;
    // Once a try of the columns, not at every batch that passes them by.
    if (tried) {
        QStringList ids;
        for (const int id : waitingObjects)
            ids << QString::number(id);
        log(tr("%1 items of objects %2 wait behind the queue until their sensor columns can be added")
                .arg(places.size())
                .arg(ids.join(QLatin1Char(','))));
    }
    return Ok;
}

// Copies the given items to the back of the queue their batch came from and marks the originals.
// Either all are queued or none: if the journal cannot be written, nothing is marked and the batch
// stays as it was. After the shard is abandoned or its batch journaled, this thread must leave the
// items alone.
bool ArchiveWorker::requeue(const std::vector<int>& places)
{
    QMutexLocker lock(&sh.mutex);
    if (sh.abandoned || sh.journaled)
        return false;
    // Behind everything queued before this batch is stored: a copy that is there twice after a
    // crash is stored once (items of an earlier run's journal are checked).
    if (sh.inflightFromSpill) {
        std::vector<QByteArray> entries;
        entries.reserve(places.size());
        for (const int i : places)
            entries.push_back(sh.inflight[size_t(i)].encode());
        QString error;
        if (!sh.spill.append(entries, &error)) {
            log(tr("Journal not written: %1").arg(error));
            return false;
        }
        sh.walDirty = true;
    } else {
        for (const int i : places) {
            ArchiveItem copy = sh.inflight[size_t(i)];
            sh.memBytes += copy.memSize();
            sh.mem.push_back(std::move(copy));
        }
    }
    // Marked after the copies are made: a copy taken later would carry the mark along and be
    // passed over when its turn comes.
    for (const int i : places)
        sh.inflight[size_t(i)].deferred = true;
    return true;
}

// Notes the open transaction and how many front items it covers. From here until clearXid() or
// commitFront() run() asks for its outcome before it writes. False means that the shard was
// abandoned and the caller must roll back.
bool ArchiveWorker::setXid(qint64 xid, int count)
{
    QMutexLocker lock(&sh.mutex);
    if (sh.abandoned)
        return false;
    sh.inflightXid = xid;
    sh.inflightXidCount = count;
    return true;
}

void ArchiveWorker::noteXid(qint64 xid, int count)
{
    // Items from the journal: the journal learns the transaction before it commits, so that a
    // process killed between the COMMIT and the journal's new read place does not store them twice.
    int fd = -1;
    {
        QMutexLocker lock(&sh.mutex);
        JournalSegment* h = sh.spill.head();
        // Just a batch read from the journal has a segment to note the id in, and count must have
        // an end position: it is used as an index below.
        if (!sh.inflightFromSpill || sh.journaled || sh.abandoned || !h || count <= 0
            || count > int(sh.inflightEnds.size()))
            return;
        QString error;
        // The id goes in with the end of the last item it covers. With ends 100, 200, 300 and
        // count 3 that is 300, the point up to which takeBatch() reads the batch after a restart.
        // A failure here is logged and the batch is written all the same.
        if (!h->setXid(xid, sh.inflightEnds[size_t(count - 1)], &error)) {
            log(tr("Journal: transaction %1 not noted: %2").arg(xid).arg(error));
            return;
        }
        // Syncing may take long, so it is done without the mutex. The duplicate descriptor stays
        // valid even if the segment is closed meanwhile.
        fd = ::dup(h->handle());
    }
    if (fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
    }
}

// Called once it is settled that the transaction stored nothing, so that run() does not ask about
// it again. The note in the journal segment is left as it is.
void ArchiveWorker::clearXid()
{
    QMutexLocker lock(&sh.mutex);
    sh.inflightXid = 0;
    sh.inflightXidCount = 0;
}

// Takes the first count items off the batch once they are stored, refused or queued again. What
// lies behind them moves to the front, which writeFront() relies on for its second half.
void ArchiveWorker::commitFront(int count)
{
    QMutexLocker lock(&sh.mutex);
    count = std::min<int>(count, int(sh.inflight.size()));
    // Once the main thread has journaled the batch, the journal (with the transaction id) decides.
    if (count <= 0 || sh.journaled)
        return;
    if (sh.inflightFromSpill) {
        QString error;
        if (!sh.spill.advanceHead(sh.inflightEnds[size_t(count - 1)], &error, count))
            log(tr("Journal place not saved: %1").arg(error));
        // The rest keep their own ends, so that item and end stay paired for the next part.
        sh.inflightEnds.erase(sh.inflightEnds.begin(), sh.inflightEnds.begin() + count);
    }
    bool moved = false;
    for (int i = 0; i < count; ++i) {
        const ArchiveItem& it = sh.inflight[size_t(i)];
        if (it.deferred)
            continue; // its copy waits
        // Items without a sequence number are not looked up. One item found in memUnsafe is enough
        // for a signal, and one signal goes out per call, with the mutex still held.
        moved = moved || (it.seq != 0 && sh.memUnsafe.count(it.seq) != 0);
        sh.memSafe(it);
    }
    sh.inflight.erase(sh.inflight.begin(), sh.inflight.begin() + count);
    if (moved)
        emit stored();
    // An id covering 250 items is forgotten when those 250 are removed, even if more items stay in
    // flight: these belong to no transaction yet.
    sh.inflightXidCount = std::max(0, sh.inflightXidCount - count);
    if (sh.inflightXidCount == 0)
        sh.inflightXid = 0;
    if (sh.inflight.empty()) {
        sh.inflightFromSpill = false;
        sh.inflightEnds.clear();
    }
}

// Asks the server what became of a transaction. Ok: it was committed, and the id stays until
// commitFront() clears it. RetryNow: nothing was stored or the outcome cannot be known, and the id
// is cleared. Retry: the link failed, and the id is kept so that the question is put again after
// the pause.
ArchiveWorker::Outcome ArchiveWorker::resolveXid(qint64 xid)
{
    for (;;) {
        {
            QMutexLocker lock(&sh.mutex);
            if (sh.abandoned)
                return Abandoned;
        }
        if (!link.isOk() && !connectLink())
            return Retry;
        const PgResult r = link.exec("SELECT txid_status($1::bigint)", {num(xid)});
        if (!r.ok()) {
            if (r.fault == PgResult::Connection) {
                lastFault = r.message;
                dropLink();
                return Retry;
            }
            // An id this database never gave (a restored database): nothing was stored by it.
            log(tr("Outcome of transaction %1 cannot be asked (%2): the batch is written again").arg(xid).arg(r.message));
            clearXid();
            return RetryNow;
        }
        const QByteArray status = r.value(0, 0);
        if (status == "committed")
            return Ok;
        // The old session may still be finishing on the server after the link broke. Writing now
        // could store the batch twice if it commits after all, so the question is repeated every
        // 100 ms until it is decided.
        if (status == "in progress") {
            if (!waitMs(100))
                return Abandoned;
            continue;
        }
        if (r.isNull(0, 0))
            log(tr("Outcome of transaction %1 no longer known: the batch is written again").arg(xid));
        clearXid();
        return RetryNow;
    }
}

// Turns a failed statement into an outcome and keeps its text for backoff() to log. RetryNow comes
// back just when missing tables were made again; all else waits for the pause.
ArchiveWorker::Outcome ArchiveWorker::fault(const PgResult& r, const QString& what)
{
    lastFault = what.isEmpty() ? r.message : what + QStringLiteral(": ") + r.message;
    // Comes before ensureTables(), whose statements would be refused inside the failed
    // transaction.
    if (link.isOk() && r.fault != PgResult::Connection)
        link.exec("ROLLBACK");
    if (r.fault == PgResult::Connection) {
        dropLink();
        return Retry;
    }
    if (r.fault == PgResult::Missing) {
        if (ensureTables() && loadColumns())
            return RetryNow;
        return Retry;
    }
    return Retry;
}

// Stores the first count items and isolates those the database refuses. With 8 items and the third
// one bad: 8 fail, 1-4 fail, 1-2 are stored, 3-4 fail, 3 is rejected, 4 is stored, then 5-8 are
// stored in one go. Each part commits by itself, so the good items stay stored whatever happens
// later.
ArchiveWorker::Outcome ArchiveWorker::writeFront(int count)
{
    QString refusedWhy;
    Outcome o = Retry;
    // RetryNow says that something was put right, such as tables created or types read again, and
    // another try may pass. After three in a row it becomes Retry, so the loop cannot spin without
    // a pause.
    for (int tries = 0; tries < 3; ++tries) {
        refusedWhy.clear();
        o = attempt(count, &refusedWhy);
        if (o != RetryNow)
            break;
    }
    if (o == RetryNow)
        return Retry;
    // Ok with a text in refusedWhy means that the data was refused and rolled back, not stored.
    if (o != Ok || refusedWhy.isEmpty())
        return o;
    // The database refused something in the batch: find it by halves, store the rest.
    if (count == 1) {
        ArchiveItem item;
        {
            QMutexLocker lock(&sh.mutex);
            // Copied because commitFront() erases the original, and so that reject() runs without
            // the mutex.
            item = sh.inflight.front();
        }
        reject(item, refusedWhy);
        ++sh.refused;
        commitFront(1);
        return Ok;
    }
    // An odd count leaves the larger part for the second call: 5 is split into 2 and 3. The first
    // part is off the batch by then, so both calls start at the front.
    const int half = count / 2;
    o = writeFront(half);
    if (o != Ok)
        return o;
    return writeFront(count - half);
}

// One try at storing the first count items in one transaction. Rights checks and column changes
// come before BEGIN: a failed query there spoils no transaction, and ensureColumns() needs one of
// its own. Then follow records, log lines and last states, and after COMMIT the items leave the
// batch. Rows refused as data are reported as Ok with refusedWhy filled.
ArchiveWorker::Outcome ArchiveWorker::attempt(int count, QString* refusedWhy)
{
    const Outcome deferred = deferForColumns(count);
    if (deferred != Ok)
        return deferred;
    // The worker alone changes the front of inflight, so it reads it without the lock.
    const ArchiveItem* items = sh.inflight.data();
    // These lists point into inflight, which must keep its items until the transaction is over;
    // commitFront() at the end is what erases them.
    std::vector<const ArchiveItem*> records;
    std::vector<const ArchiveItem*> states;
    // The text is held apart from the item because a user's line may be completed below. plugins
    // and type are what goes into Id_plugins and Type.
    struct LogRow
    {
        const ArchiveItem* item;
        QByteArray text;
        qint32 plugins = 0;
        qint16 type = 0;
    };
    std::vector<LogRow> logs;
    for (int i = 0; i < count; ++i) {
        const ArchiveItem& it = items[i];
        if (it.deferred)
            continue;
        switch (it.kind) {
        case ArchiveItem::Record:
            records.push_back(&it);
            break;
        case ArchiveItem::LastState:
            states.push_back(&it);
            break;
        case ArchiveItem::Log:
            logs.push_back({&it, it.text, it.rule > 0 ? LogKinds::ruleLine(it.rule) : 0, it.level});
            break;
        case ArchiveItem::UserLog: {
            // Client lines: only from a user who holds the object or an administrator; the
            // server (0) and the supervisor (-1) pass. Checked here, so that a line waiting for
            // the database is judged once it can be.
            const PgResult r = link.exec(kRightsSql, {num(it.userId), num(it.objectId())});
            // A broken link or a general error ends the try, and the line is judged again next
            // time. If the query itself cannot be answered, just this line is dropped, so it does
            // not hold up the batch.
            if (!r.ok()) {
                if (r.fault == PgResult::Connection || r.fault == PgResult::Other)
                    return fault(r, tr("rights check"));
                log(tr("Log line of user %1 for object %2 refused: rights cannot be checked (%3)")
                        .arg(it.userId)
                        .arg(it.objectId())
                        .arg(r.message));
                break;
            }
            // No row means an unknown user: no login and no rights. The server ids pass by their
            // number alone.
            const bool known = r.rows() > 0;
            const QByteArray login = known ? r.value(0, 0) : QByteArray();
            const bool admin = known && r.value(0, 1) == "t";
            const bool holds = known && r.value(0, 2) == "t";
            const bool server = it.userId == 0 || it.userId == -1;
            // A user's own request line (an administrator's too) goes to object 0 under his id
            // and a kind of its own, so it never reads as a system message.
            if (known && !server && it.objectId() == 0 && it.check == ArchiveItem::CheckWriteLog) {
                logs.push_back({&it, it.text, it.userId, ArchiveRules::kUserRequestLogType});
                break;
            }
            // Object 0 holds system messages: only administrators and servers write them.
            if (!(server || admin || (holds && it.objectId() != 0))) {
                log(it.objectId() == 0
                        ? tr("Log line of user %1 for object 0 refused: only administrators and servers write system messages")
                              .arg(it.userId)
                        : tr("Log line of user %1 for object %2 refused: the user does not hold the object")
                              .arg(it.userId)
                              .arg(it.objectId()));
                // The line is not put among the rows, but it still counts as part of the batch,
                // and commitFront() removes it with the rest.
                ++sh.refused;
                break;
            }
            QByteArray text = it.text;
            // The login is known from the rights row and nowhere earlier, so such a line gets it,
            // followed by a quote mark, at this point.
            if (it.check == ArchiveItem::CheckEventAccepted)
                text += ArchiveRules::cleanText(login) + '\'';
            // A user's line on an object names its author, so a colleague reads whose it is; the
            // servers' lines and the system messages of object 0 keep 0.
            const qint32 author = !server && it.objectId() != 0 ? it.userId : 0;
            logs.push_back({&it, text, author, it.level});
            break;
        }
        }
    }

    // Taken from the records left after deferring, so a column that cannot be added yet does not
    // hold up the others.
    const QVector<qint16> numbers = ArchiveCopyBatch::sensorNumbers(records);
    PgResult::Fault f = ensureColumns("master_table", masterColumns, numbers);
    if (f == PgResult::None && !states.empty())
        f = ensureColumns("lastdata", lastColumns, ArchiveCopyBatch::sensorNumbers(states));
    if (f != PgResult::None)
        return f == PgResult::Missing ? RetryNow : Retry;

    // txid_current() makes the server assign a permanent id at once; without it resolveXid() would
    // have nothing to ask about. Two statements can share one call because there are no
    // parameters, and the row read is that of the second.
    PgResult r = link.exec("BEGIN; SELECT txid_current()");
    if (!r.ok())
        return fault(r, tr("begin"));
    const qint64 xid = r.value(0, 0).toLongLong();
    if (!setXid(xid, count)) {
        link.exec("ROLLBACK");
        return Abandoned;
    }
    // Must precede the first row: once COMMIT is sent, the journal already has to name the
    // transaction.
    noteXid(xid, count);

    bool binaryUsed = false;
    // The common way out for failures after BEGIN, a COMMIT refused by the server included. A
    // fault in the data is not an error of the try: it returns Ok with the reason in refusedWhy,
    // and writeFront() starts to halve.
    auto failInTx = [&](const PgResult& res, const QString& what) {
        // Before COMMIT nothing is stored, also when the link broke.
        clearXid();
        // 22P03 (invalid binary representation) and 08P01 (protocol violation) are what PostgreSQL
        // answers to binary rows that do not fit. They are caught before the data check, or good
        // records would be halved down and rejected one by one.
        if (binaryUsed && link.isOk() && (res.sqlstate == "22P03" || res.sqlstate == "08P01")) {
            // Not the data: the binary form does not fit the columns (a type changed since they
            // were read). Read the types again; text from now on if that does not help.
            link.exec("ROLLBACK");
            if (++binaryFailures > 1) {
                binaryRefused = true;
                log(tr("Binary COPY refused (%1): records are sent as text").arg(res.message));
            }
            return loadColumns() ? RetryNow : Retry;
        }
        if (res.fault == PgResult::Data) {
            if (link.isOk())
                link.exec("ROLLBACK");
            *refusedWhy = res.message;
            return Ok;
        }
        return fault(res, what);
    };

    // Binary when every column has the type the writer gives it, text otherwise.
    bool binary = masterBaseBinary && !binaryRefused;
    // One column of another type is enough to send the whole batch as text, because a COPY has a
    // single format for all its columns.
    for (const qint16 n : numbers)
        binary = binary && masterBinary[size_t(n)];
    // Streams rows into table. copyIn() calls the function for one chunk after another until it
    // returns false. The call that adds the last row also adds the trailer and returns true, so
    // that its data is sent; the next call ends the copy.
    auto copyRows = [&](const std::vector<const ArchiveItem*>& rows, const QByteArray& table) {
        binaryUsed = binary;
        ArchiveCopyBatch batch(numbers);
        size_t row = 0;
        bool headerDone = false;
        bool trailerDone = false;
        return link.copyIn(ArchiveCopyBatch::statement(numbers, binary, table), [&](QByteArray& chunk) {
            if (trailerDone)
                return false;
            if (binary && !headerDone) {
                ArchiveCopyBatch::appendBinaryHeader(chunk);
                headerDone = true;
            }
            // The size is tested before a row is added, so a chunk may pass 256 KiB by one row,
            // and a larger row still fits. Memory stays near one chunk whatever the batch size.
            while (row < rows.size() && chunk.size() < 256 * 1024) {
                if (binary)
                    batch.appendBinaryRow(chunk, *rows[row++]);
                else
                    batch.appendRow(chunk, *rows[row++]);
            }
            if (row >= rows.size()) {
                if (binary)
                    ArchiveCopyBatch::appendBinaryTrailer(chunk);
                trailerDone = true;
            }
            return true;
        });
    };
    if (!records.empty()) {
        // Records sent again after a link dropped or read from an old journal: one writer at a
        // time per object, also from another archive on this database.
        QByteArray heldObjects;
        for (const ArchiveItem* it : records) {
            // Builds an array literal: objects 5, 9 and 9 give {5,9,9} once the brace is closed
            // below. DISTINCT in the query removes the repeats.
            if (it->check == ArchiveItem::CheckHeld || it->type == 'a')
                heldObjects += (heldObjects.isEmpty() ? "{" : ",") + num(it->rec.id);
        }
        if (!heldObjects.isEmpty()) {
            // Locks are taken in the order of the object numbers, so two writers with overlapping
            // objects queue up instead of blocking each other crosswise. They are released when
            // the transaction ends.
            r = link.exec("SELECT pg_advisory_xact_lock(hashtext('archive.master_table'), o.id_object) "
                          "FROM (SELECT DISTINCT unnest($1::integer[]) AS id_object ORDER BY 1) o",
                          {heldObjects + "}"});
            if (!r.ok())
                return failInTx(r, tr("records held"));
        }
        // Comes after the locks: another writer's rows for these objects are committed by then and
        // can be seen. Asking earlier could miss them and store a record twice.
        r = storedRows.leaveNew(records);
        if (!r.ok())
            return failInTx(r, tr("records already stored"));
        // The check may have left nothing to copy.
        if (!records.empty()) {
            r = copyRows(records, QByteArrayLiteral("archive.master_table"));
            if (!r.ok())
                return failInTx(r, tr("records"));
        }
    }

    // Lines that may be here already go first, through a table of their own, each added only
    // as far as the batch holds more identical lines (object, source, second, kind and text) than
    // the archive: two identical lines of one second stay two. The rest go straight in.
    std::vector<const LogRow*> heldLogs;
    std::vector<const LogRow*> plainLogs;
    for (const LogRow& row : logs)
        (row.item->held ? heldLogs : plainLogs).push_back(&row);
    // Rows into table; numbered: with their place in the batch first, as column n.
    auto insertLogs = [&](const std::vector<const LogRow*>& rows, const QByteArray& table, bool numbered) {
        const int per = numbered ? 6 : 5;
        for (size_t start = 0; start < rows.size(); start += kLogRowsPerInsert) {
            const size_t end = std::min(rows.size(), start + kLogRowsPerInsert);
            QByteArray sql = "INSERT INTO " + table + " (" + (numbered ? "n, " : "")
                + "\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") VALUES ";
            QVector<QByteArray> values;
            values.reserve(int(end - start) * per);
            for (size_t i = start; i < end; ++i) {
                // Parameters are numbered from 1 across the statement. For the second numbered row
                // p is 6: n is $7 and the five columns are $8 to $12. Without n the second row
                // starts at $6.
                const int p = int(i - start) * per;
                sql += i > start ? ",(" : "(";
                if (numbered) {
                    sql += "$" + num(p + 1) + "::integer,";
                    // The place in the whole list, not in this statement, so that n stays unique
                    // and in order over several inserts.
                    values << num(qint64(i));
                }
                const int q = p + (numbered ? 1 : 0);
                sql += "$" + num(q + 1) + "::integer,$" + num(q + 2) + "::integer,$" + num(q + 3)
                    + "::integer,$" + num(q + 4) + "::smallint,$" + num(q + 5) + "::text)";
                const ArchiveItem* it = rows[i]->item;
                values << num(it->rec.time_unix) << num(it->rec.id) << num(rows[i]->plugins) << num(rows[i]->type)
                       << rows[i]->text;
            }
            const PgResult res = link.exec(sql, values);
            if (!res.ok())
                return res;
        }
        return PgResult();
    };
    if (!heldLogs.empty()) {
        // Dropped at commit and undone by a rollback, so the next transaction can create it again
        // under the same name.
        r = link.exec("CREATE TEMP TABLE held_logs (n integer, \"Time_unix\" integer, \"Id_object\" integer, "
                      "\"Id_plugins\" integer, \"Type\" smallint, \"Text\" text) ON COMMIT DROP");
        if (!r.ok())
            return failInTx(r, tr("log lines held"));
        r = insertLogs(heldLogs, QByteArrayLiteral("held_logs"), true);
        if (!r.ok())
            return failInTx(r, tr("log lines held"));
        // As for records: one writer at a time per object and in a fixed order, before the lines
        // in the archive are counted.
        r = link.exec("SELECT pg_advisory_xact_lock(hashtext('archive.\"Logs\"'), o.\"Id_object\") "
                      "FROM (SELECT DISTINCT \"Id_object\" FROM held_logs ORDER BY 1) o");
        if (!r.ok())
            return failInTx(r, tr("log lines held"));
        // k numbers identical lines within the batch. If the batch holds three and the archive
        // two, k = 1 and 2 are passed over and k = 3 is added. If the archive has none, all three
        // go in. ORDER BY n keeps the order of the batch.
        r = link.exec("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                      "SELECT \"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\" FROM "
                      "(SELECT t.*, row_number() OVER (PARTITION BY \"Time_unix\", \"Id_object\", \"Id_plugins\", "
                      "\"Type\", \"Text\" ORDER BY n) AS k FROM held_logs t) t "
                      "WHERE k > (SELECT count(*) FROM archive.\"Logs\" l WHERE l.\"Id_object\" = t.\"Id_object\" "
                      "AND l.\"Time_unix\" = t.\"Time_unix\" AND l.\"Id_plugins\" = t.\"Id_plugins\" "
                      "AND l.\"Type\" = t.\"Type\" AND l.\"Text\" = t.\"Text\") ORDER BY n");
        if (!r.ok())
            return failInTx(r, tr("log lines held"));
    }
    r = insertLogs(plainLogs, QByteArrayLiteral("archive.\"Logs\""), false);
    if (!r.ok())
        return failInTx(r, tr("log lines"));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const ArchiveItem* st : states) {
        // A state from a journal of an earlier run may lie far ahead: it never becomes the row.
        if (!ArchiveRules::mayBeLastState(st->rec.time_unix, now))
            continue;
        // Newest by time: an older state never replaces a newer one already stored, unless that
        // one lies so far ahead that it would hold the row for good.
        QByteArray cols = "id_object, time_unix, sens_1, sens_2, sens_3, sens_4";
        // The six fixed values take $1 to $6; the sensors follow in pairs.
        QByteArray vals = "$1::integer, $2::integer, $3::integer, $4::integer, $5::integer, $6::integer";
        QByteArray sets = "time_unix = EXCLUDED.time_unix, sens_1 = EXCLUDED.sens_1, sens_2 = EXCLUDED.sens_2, "
                          "sens_3 = EXCLUDED.sens_3, sens_4 = EXCLUDED.sens_4";
        const MobData& m = st->rec;
        QVector<qint64> ints {m.id, m.time_unix, m.sens_1, m.sens_2, m.sens_3, m.sens_4};
        QVector<QByteArray> values;
        for (const qint64 v : ints)
            values << num(v);
        for (const Sensor& s : m.sensors) {
            if (!ArchiveRules::archivable(s.type))
                continue;
            const QByteArray n = num(s.type);
            // With the six fixed values in place, the first sensor gets $7 and $8, the second $9
            // and $10.
            const int p = values.size();
            cols += ", sens_" + n + ", status_" + n;
            vals += ", $" + num(p + 1) + "::real, $" + num(p + 2) + "::smallint";
            // Just the sensors in this state are set. One that is absent keeps the value and
            // status already in the row.
            sets += ", sens_" + n + " = EXCLUDED.sens_" + n + ", status_" + n + " = EXCLUDED.status_" + n;
            values << floatText(s.value) << num(s.status);
        }
        // Equal times also replace, so of two states of the same second the later in the queue
        // wins. A row without a time is replaced as well.
        const QByteArray sql = "INSERT INTO archive.lastdata AS l (" + cols + ") VALUES (" + vals
            + ") ON CONFLICT (id_object) DO UPDATE SET " + sets
            + " WHERE l.time_unix IS NULL OR l.time_unix <= EXCLUDED.time_unix OR l.time_unix > $"
            + num(values.size() + 1) + "::bigint";
        // Added after the statement is built, since its number there is one more than the values
        // so far: with two sensors there are 10, and the bound is $11.
        values << num(now + ArchiveRules::kFutureToleranceSec);
        r = link.exec(sql, values);
        if (!r.ok())
            return failInTx(r, tr("last state"));
    }

    // Until the answer comes the outcome is open. The id is still set, so if the question below
    // fails too, run() asks again before it writes.
    r = link.exec("COMMIT");
    if (!r.ok()) {
        if (r.fault == PgResult::Connection) {
            // The answer is lost: the batch may be stored. Ask before writing anything again.
            lastFault = r.message;
            dropLink();
            log(tr("Answer to COMMIT of transaction %1 lost (%2): asking its outcome").arg(xid).arg(r.message));
            const Outcome o = resolveXid(xid);
            if (o == Ok)
                log(tr("Transaction %1 was stored").arg(xid));
            else if (o == RetryNow)
                log(tr("Transaction %1 was not stored: its %2 items are written again").arg(xid).arg(count));
            // A commit confirmed afterwards goes on below exactly like one answered normally.
            if (o != Ok)
                return o;
        } else {
            return failInTx(r, tr("commit"));
        }
    }
    sh.storedRecords += qint64(records.size());
    sh.storedLogs += qint64(logs.size());
    sh.storedStates += qint64(states.size());
    storedRows.committed();
    commitFront(count);
    return Ok;
}

// Sleeps on the shard's condition, so new work or an abandoned shard can end the pause early;
// callers must not count on the full time. False means abandoned. A time of zero or less is raised
// to 1 ms.
bool ArchiveWorker::waitMs(int ms)
{
    QMutexLocker lock(&sh.mutex);
    if (sh.abandoned)
        return false;
    sh.wake.wait(&sh.mutex, ulong(std::max(1, ms)));
    return !sh.abandoned;
}

// Called after a failed try, with the batch still in flight. It bounds the memory used while the
// database is down, logs the trouble and then pauses.
void ArchiveWorker::backoff()
{
    const qint64 now = nowMs();
    qint64 waiting = 0;
    {
        QMutexLocker lock(&sh.mutex);
        waiting = sh.pendingLocked();
        // While the database is down, the journal alone holds what waits.
        if (sh.cacheBytes > cfg.spillBytes) {
            // These are copies of journal entries, so nothing is lost: takeBatch() finds no match
            // in the cache and reads the file.
            sh.cache.clear();
            sh.cacheBytes = 0;
        }
        // While the database is down, memory goes to the journal.
        if (sh.memBytes > cfg.spillBytes && !sh.abandoned) {
            // The whole queue goes over in its order. Memory is cleared once the journal has taken
            // it; if the append fails the items stay where they are, and the next pause tries
            // again.
            std::vector<QByteArray> entries;
            entries.reserve(sh.mem.size());
            for (const ArchiveItem& item : sh.mem)
                entries.push_back(item.encode());
            QString error;
            if (sh.spill.append(entries, &error)) {
                for (const ArchiveItem& item : sh.mem)
                    sh.memSafe(item);
                sh.mem.clear();
                sh.memBytes = 0;
            } else {
                log(tr("Journal not written: %1").arg(error));
            }
        }
    }
    // The first failure is logged at once, later ones no more often than the interval allows.
    // run() clears the flag at the next success and logs how long the trouble lasted.
    if (!failing) {
        failing = true;
        sh.down = true;
        failingSinceMs = now;
        lastDownLogMs = now;
        log(tr("Cannot write to the archive database: %1. %2 items wait").arg(lastFault).arg(waiting));
    } else if (now - lastDownLogMs >= cfg.downLogIntervalMs) {
        lastDownLogMs = now;
        log(tr("Archive database still not writable: %1. %2 items wait").arg(lastFault).arg(waiting));
    }
    waitMs(retryMs);
    // Doubles the pause within its bounds. With a minimum of 500 and a maximum of 10000 the pauses
    // are 500, 1000, 2000, 4000, 8000 and then 10000; a success sets it back to the minimum.
    retryMs = std::min(cfg.retryMaxMs, std::max(cfg.retryMinMs, retryMs * 2));
}
