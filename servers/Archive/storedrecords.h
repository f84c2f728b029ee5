#pragma once

// Which records of a batch the archive holds already. One record of an object is stored once
// whatever road brought it (live, sent again after a reconnect or a receiver's restart, read
// from a black box, through another site); it is checked where it is stored, in the batch's own
// transaction. One instance belongs to one database worker and its link: an object's records are
// written by its shard's worker alone.

#include "servers/Archive/archiveitem.h"
#include "servers/Archive/pglink.h"

#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// One record of an object, whatever road brought it and whatever its kind: the object, the
// second and the position. Speed and course are left out, as a black box keeps them rounded.
struct RecordKey
{
    qint32 object;
    qint32 time;
    qint32 x;
    qint32 y;
    bool operator==(const RecordKey& o) const { return object == o.object && time == o.time && x == o.x && y == o.y; }
};

struct RecordKeyHash
{
    size_t operator()(const RecordKey& k) const
    {
        return qHash(qint64(k.object) << 32 | quint32(k.time), uint(k.x) * 31u + uint(k.y));
    }
};

class StoredRecords
{
public:
    explicit StoredRecords(PgLink& link);

    // Takes out of records those the archive holds already and the repeats among them.
    PgResult leaveNew(std::vector<const ArchiveItem*>& records);
    // After the COMMIT of the records leaveNew left last: they count as stored from now on.
    void committed();

private:
    // A statement over archive.master_table run through its indexes.
    static PgResult execByIndex(PgLink& link, const QByteArray& sql, const QVector<QByteArray>& values);
    // Fills newestStored for the objects of records it does not know yet.
    PgResult lookUpNewestStored(const std::vector<const ArchiveItem*>& records);
    // The keys of the rows stored at the objects and times of records.
    PgResult readStoredKeys(const std::vector<const ArchiveItem*>& records,
                            std::unordered_set<RecordKey, RecordKeyHash>& stored);

    PgLink& link;
    // The newest second of the rows of each object met, as the archive held it then and this
    // worker has stored since, with the positions stored at that second when they are all known.
    struct NewestRows
    {
        qint32 time = std::numeric_limits<qint32>::min();
        bool complete = true;
        std::set<std::pair<qint32, qint32>> positions;
    };
    std::unordered_map<qint32, NewestRows> newestStored;
    // The keys of the batch being written, for newestStored once it is committed.
    std::vector<RecordKey> pendingNewest;
};
