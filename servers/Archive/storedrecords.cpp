#include "servers/Archive/storedrecords.h"

#include <algorithm>

namespace {

QByteArray decimal(qint64 v)
{
    return QByteArray::number(v);
}

RecordKey keyOf(const ArchiveItem& it)
{
    return {it.rec.id, it.rec.time_unix, it.rec.sens_1, it.rec.sens_2};
}

// Times of one object closer than this are read back in one range.
constexpr qint64 kKeyRangeGapSec = 600;

} // namespace

StoredRecords::StoredRecords(PgLink& pgLink)
    : link(pgLink)
{
}

PgResult StoredRecords::leaveNew(std::vector<const ArchiveItem*>& records)
{
    pendingNewest.clear();
    // Repeats within the batch: the first stays.
    std::unordered_set<RecordKey, RecordKeyHash> keys;
    keys.reserve(records.size());
    std::vector<const ArchiveItem*> fresh;
    fresh.reserve(records.size());
    for (const ArchiveItem* it : records) {
        if (keys.insert(keyOf(*it)).second)
            fresh.push_back(it);
    }
    PgResult r = lookUpNewestStored(fresh);
    if (!r.ok())
        return r;
    // A live record newer than every row of its object cannot be there, nor one of the newest
    // second at a position not stored then when every row of that second is known; the others
    // are looked up. Records that may be there by their road always are.
    std::unordered_set<RecordKey, RecordKeyHash> stored;
    std::vector<const ArchiveItem*> doubtful;
    for (const ArchiveItem* it : fresh) {
        const NewestRows& n = newestStored[it->rec.id];
        const RecordKey key = keyOf(*it);
        if (it->check == ArchiveItem::CheckHeld || it->type != 'r' || key.time < n.time || (key.time == n.time && !n.complete))
            doubtful.push_back(it);
        else if (key.time == n.time && n.positions.count({key.x, key.y}))
            stored.insert(key);
    }
    if (!doubtful.empty()) {
        r = readStoredKeys(doubtful, stored);
        if (!r.ok())
            return r;
    }
    records.clear();
    for (const ArchiveItem* it : fresh) {
        const RecordKey key = keyOf(*it);
        if (stored.count(key))
            continue;
        records.push_back(it);
        pendingNewest.push_back(key);
    }
    return r;
}

void StoredRecords::committed()
{
    for (const RecordKey& key : pendingNewest) {
        NewestRows& n = newestStored[key.object];
        if (key.time > n.time) {
            n.time = key.time;
            n.complete = true;
            n.positions.clear();
        }
        if (key.time == n.time)
            n.positions.insert({key.x, key.y});
    }
    pendingNewest.clear();
}

PgResult StoredRecords::lookUpNewestStored(const std::vector<const ArchiveItem*>& records)
{
    QByteArray objects;
    for (const ArchiveItem* it : records) {
        if (newestStored.find(it->rec.id) != newestStored.end())
            continue;
        // Known from now on: a repeat in this batch is not asked for twice.
        newestStored.emplace(it->rec.id, NewestRows());
        objects += (objects.isEmpty() ? "{" : ",") + decimal(it->rec.id);
    }
    if (objects.isEmpty())
        return PgResult();
    const PgResult r = execByIndex(link, "SELECT o, (SELECT max(m.time_unix) FROM archive.master_table m WHERE m.id_object = o) "
                                   "FROM unnest($1::integer[]) AS o",
                                   {objects + "}"});
    if (!r.ok()) {
        // Asked again with the next attempt.
        for (const ArchiveItem* it : records)
            newestStored.erase(it->rec.id);
        return r;
    }
    for (int row = 0; row < r.rows(); ++row) {
        if (r.isNull(row, 1))
            continue;
        // Rows of that second are there, which is not known.
        NewestRows& n = newestStored[r.value(row, 0).toInt()];
        n.time = r.value(row, 1).toInt();
        n.complete = false;
    }
    return r;
}

PgResult StoredRecords::readStoredKeys(const std::vector<const ArchiveItem*>& records,
                                       std::unordered_set<RecordKey, RecordKeyHash>& stored)
{
    // Read back as a few time ranges per object.
    std::vector<std::pair<qint32, qint32>> times; // object, time
    times.reserve(records.size());
    for (const ArchiveItem* it : records)
        times.emplace_back(it->rec.id, it->rec.time_unix);
    std::sort(times.begin(), times.end());
    QByteArray objects = "{";
    QByteArray froms = "{";
    QByteArray tos = "{";
    for (size_t i = 0; i < times.size();) {
        size_t j = i;
        while (j + 1 < times.size() && times[j + 1].first == times[i].first
               && qint64(times[j + 1].second) - times[j].second <= kKeyRangeGapSec)
            ++j;
        const char* sep = i == 0 ? "" : ",";
        objects += sep + decimal(times[i].first);
        froms += sep + decimal(times[i].second);
        tos += sep + decimal(times[j].second);
        i = j + 1;
    }
    const PgResult r = execByIndex(link, "SELECT m.id_object, m.time_unix, m.sens_1, m.sens_2 "
                                   "FROM unnest($1::integer[], $2::integer[], $3::integer[]) AS k(o, t0, t1) "
                                   "JOIN archive.master_table m ON m.id_object = k.o AND m.time_unix BETWEEN k.t0 AND k.t1",
                                   {objects + "}", froms + "}", tos + "}"});
    if (!r.ok())
        return r;
    for (int row = 0; row < r.rows(); ++row) {
        // A row without a position is no record's copy.
        if (r.isNull(row, 2) || r.isNull(row, 3))
            continue;
        stored.insert({r.value(row, 0).toInt(), r.value(row, 1).toInt(), r.value(row, 2).toInt(), r.value(row, 3).toInt()});
    }
    return r;
}

PgResult StoredRecords::execByIndex(PgLink& link, const QByteArray& sql, const QVector<QByteArray>& values)
{
    // Through the object and time index, whatever the table's statistics say: a table analysed
    // while (nearly) empty would be read whole for every object or batch as it grows.
    PgResult r = link.exec("SET LOCAL enable_seqscan = off; SET LOCAL enable_hashjoin = off; "
                           "SET LOCAL enable_mergejoin = off");
    if (!r.ok())
        return r;
    r = link.exec(sql, values);
    if (!r.ok())
        return r;
    const PgResult reset = link.exec("SET LOCAL enable_seqscan TO DEFAULT; SET LOCAL enable_hashjoin TO DEFAULT; "
                                     "SET LOCAL enable_mergejoin TO DEFAULT");
    return reset.ok() ? r : reset;
}

