#pragma once

// Which records of a batch the archive holds already. One record of an object is stored once
// whatever road brought it (live, sent again after a reconnect or a receiver's restart, read
// from a black box, through another site); it is checked where it is stored, in the batch's own
// transaction. One instance belongs to one database worker and its link: an object's records are
// written by its shard's worker alone.

#include "servers/Archive/archiveitem.h"
#include "servers/Archive/pglink.h"


#include <deque>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Where a record of an object lies: the object, the second and the position; a record without a
// position fix (sensor 13 at 0) lies at no position, as its receiver put in the last one it knew.
// Two records of one key are one record as RecordCopy::same tells.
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
        return qHash(quint64(quint32(k.object)) << 32 | quint32(k.time), uint(k.x) * 31u + uint(k.y));
    }
};

// What a stored record holds beyond its key.
struct RecordCopy
{
    char type = 'r';
    bool base = true; // speed and course known (a row written by hand may lack them)
    qint32 speed = 0;
    qint32 course = 0;
    QList<Sensor> sensors; // archivable, each number once
    qint64 row = 0;        // the stored row's id_time, 0 where not known
    size_t item = 0;       // of a batch: its record's place in the batch

    static RecordCopy of(const ArchiveItem& record);
    // Whether record is this copy's record. A copy from a black box and a live one are one record
    // at one key: a black box keeps speed and course rounded and has its own readings. Two copies
    // of one kind are one record when they agree on speed, course and every reading of record the
    // device measured, whatever packet carried each: a device sends a record again grouped with
    // others, and one packet may carry two records of one second. Sensor 0 (the receiving
    // program's count, or the packet's number) and the readings the servers add on the road are
    // no measurement. A copy the road stamped (the route check's, handed on by the monitoring
    // server as the object's merged state: the object's configured sensors only, their statuses
    // its own) and the receiver's copy of the record agree on the values of the readings both hold.
    bool same(const ArchiveItem& record) const;
    // What the row of this copy gains from record, its same record: the road readings record
    // holds otherwise or alone, and what the device measured that this copy, stamped on the road,
    // left out or holds with another status.
    QList<Sensor> gains(const ArchiveItem& record) const;
    // The row holds readings from now on.
    void take(const QList<Sensor>& readings);
    bool stamped() const;
};

// The copies stored at one key, so that whether one of them holds a record is told without
// comparing it with each (a device whose clock stands still puts thousands at one key).
class RecordCopies
{
public:
    void add(RecordCopy copy);
    // The copy that is record's record, or none.
    RecordCopy* find(const ArchiveItem& record);
    // The copy found took readings: its place in the index is made again.
    void changed();

private:
    // One reading of a copy with its speed and course; number -1 stands for the copy's speed and
    // course alone (a record without readings).
    struct Reading
    {
        qint32 speed;
        qint32 course;
        qint32 number;
        quint32 value; // the float's bits, every NaN alike and -0 as 0
        qint32 status;
        bool operator==(const Reading& o) const
        {
            return speed == o.speed && course == o.course && number == o.number && value == o.value && status == o.status;
        }
    };
    struct ReadingHash
    {
        size_t operator()(const Reading& r) const;
    };
    static Reading reading(qint32 speed, qint32 course, const Sensor* s);
    // Brings the index up to the copies added since (a few copies are only compared one by one).
    void index();

    std::vector<RecordCopy> copies;
    size_t indexed = 0;
    bool anyStamped = false;
    QByteArray kinds;
    std::vector<size_t> firstOfKind; // the place of the first copy of each of kinds
    std::unordered_map<Reading, std::vector<size_t>, ReadingHash> byReading;
};

class StoredRecords
{
public:
    // columns: whether archive.master_table has the columns of a sensor number, as the worker knows.
    StoredRecords(PgLink& link, const std::vector<bool>& columns);

    // Takes out of records those the archive holds already and the repeats among them; a row or
    // a record of the batch that a later copy adds road readings to gains them (the rows in this
    // transaction).
    PgResult leaveNew(std::vector<const ArchiveItem*>& records);
    // After the COMMIT of the records leaveNew left last: they count as stored from now on.
    void committed();

private:
    // A statement over archive.master_table run through its indexes.
    static PgResult execByIndex(PgLink& link, const QByteArray& sql, const QVector<QByteArray>& values);
    // Fills newestStored for the objects of records it does not know yet.
    PgResult lookUpNewestStored(const std::vector<const ArchiveItem*>& records);
    // Those of records that rows stored at their objects and times hold, into held.
    PgResult readStoredRows(const std::vector<const ArchiveItem*>& records,
                            std::unordered_set<const ArchiveItem*>& held);
    // Writes what a stored row gains.
    PgResult update(qint64 row, const QList<Sensor>& readings);

    PgLink& link;
    const std::vector<bool>& columns;
    struct StoredRow
    {
        RecordKey key;
        RecordCopy copy;
    };
    // The newest second of the rows of each object met, as the archive held it then and this
    // worker has stored since, with the rows stored at that second when they are all known.
    struct NewestRows
    {
        qint32 time = std::numeric_limits<qint32>::min();
        bool complete = true;
        std::vector<StoredRow> rows;
        // The row that is record's record, or none.
        const RecordCopy* find(const RecordKey& key, const ArchiveItem& record) const;
    };
    std::unordered_map<qint32, NewestRows> newestStored;
    // The rows of the batch being written, for newestStored once it is committed.
    std::vector<StoredRow> pendingNewest;
    // The records of the batch that gained readings from later copies, in their place.
    std::deque<ArchiveItem> gained;
    // The objects of the rows of the batch's transaction that gained readings.
    std::vector<qint32> updatedObjects;
};
