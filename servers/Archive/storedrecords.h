#pragma once

// Which records of a batch the archive holds already. One record of an object is stored once
// whatever road brought it (live, sent again after a reconnect or a receiver's restart, read
// from a black box, through another site); it is checked where it is stored, in the batch's own
// transaction. One instance belongs to one database worker and its link: an object's records are
// written by its shard's worker alone.

#include "servers/Archive/archiveitem.h"
#include "servers/Archive/pglink.h"


#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Where a record of an object lies: the object, the second and the position; a record without a
// position fix (sensor 13 at 0) lies at no position, as its receiver put in the last one it knew.
// Two records of one key are one record when a row of one holds the other (RecordCopy::holds).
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

    static RecordCopy of(const ArchiveItem& record);
    // Whether this copy holds record, so that storing it again would add nothing. A copy from a
    // black box and a live one are one record at one key: a black box keeps speed and course
    // rounded and has its own readings. Two copies of one kind are one record when they agree on
    // speed, course and every reading of record the device measured, whatever packet carried
    // each: a device sends a record again grouped with others, and one packet may carry two
    // records of one second. Sensor 0 (the receiving program's count, or the packet's number)
    // and the monitoring road's time stamp in sensor 55 are no measurement.
    bool holds(const ArchiveItem& record) const;
};

// The copies stored at one key, so that whether one of them holds a record is told without
// comparing it with each (a device whose clock stands still puts thousands at one key).
class RecordCopies
{
public:
    void add(RecordCopy copy) { copies.push_back(std::move(copy)); }
    bool holds(const ArchiveItem& record) const;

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
    void index() const;

    std::vector<RecordCopy> copies;
    mutable size_t indexed = 0;
    mutable QByteArray kinds;
    mutable std::unordered_map<Reading, std::vector<size_t>, ReadingHash> byReading;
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
    // Those of records that rows stored at their objects and times hold, into held.
    PgResult readStoredRows(const std::vector<const ArchiveItem*>& records,
                            std::unordered_set<const ArchiveItem*>& held);

    PgLink& link;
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
        bool holds(const RecordKey& key, const ArchiveItem& record) const;
    };
    std::unordered_map<qint32, NewestRows> newestStored;
    // The rows of the batch being written, for newestStored once it is committed.
    std::vector<StoredRow> pendingNewest;
};
