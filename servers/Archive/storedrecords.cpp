#include "servers/Archive/storedrecords.h"

#include "servers/Archive/archivecopy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

QByteArray decimal(qint64 v)
{
    return QByteArray::number(v);
}

// Sensor 13: whether the device had a position fix (0: none). Without one the receiver puts in
// the last position it knows, which has moved on when the device sends the record again after
// newer ones: such a record lies where no position is, apart from those with a fix.
constexpr qint16 kFixSensor = 13;
constexpr qint32 kNoPosition = std::numeric_limits<qint32>::min();

RecordKey keyAt(qint32 object, qint32 time, qint32 x, qint32 y, bool fix)
{
    return fix ? RecordKey{object, time, x, y} : RecordKey{object, time, kNoPosition, kNoPosition};
}

RecordKey keyOf(const ArchiveItem& it)
{
    const auto fix = std::find_if(it.rec.sensors.begin(), it.rec.sensors.end(),
                                  [](const Sensor& s) { return s.type == kFixSensor; });
    return keyAt(it.rec.id, it.rec.time_unix, it.rec.sens_1, it.rec.sens_2,
                 fix == it.rec.sensors.end() || !(fix->value == 0.0f));
}

// Times of one object closer than this are read back in one range.
constexpr qint64 kKeyRangeGapSec = 600;

// Rows of one newest second kept in memory; beyond them (a device whose clock stands still) that
// second is looked up.
constexpr size_t kNewestRowsKept = 1024;

// Copies of one key up to this many are compared one by one; beyond, through their readings.
constexpr size_t kCopiesComparedOneByOne = 8;

// Readings that are no measurement of the device's: sensor 0, the receiving program's count of
// the records or the number of the packet that carried one (a record sent again in another packet,
// or counted anew after a restart or by another site, holds another), and sensor 55, the time
// since which the object's data are out of date, kept by the monitoring road.
bool measured(qint16 type)
{
    return type != 0 && type != 55;
}

bool sameReading(const Sensor& a, const Sensor& b)
{
    return a.status == b.status && (a.value == b.value || (std::isnan(a.value) && std::isnan(b.value)));
}

// A real column's value in the server's text form: its words for the values that are no number
// too, and the largest values, whose shortest text lies a hair beyond the type once widened.
bool realValue(const QByteArray& text, float* value)
{
    if (text == "NaN") {
        *value = std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    if (text == "Infinity" || text == "-Infinity") {
        *value = text.startsWith('-') ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return true;
    }
    bool ok = false;
    const double d = text.toDouble(&ok);
    const double max = double(std::numeric_limits<float>::max());
    if (!ok || !(std::fabs(d) <= max * (1 + 1e-7)))
        return false;
    *value = std::fabs(d) > max ? float(std::copysign(max, d)) : float(d);
    return true;
}

} // namespace

RecordCopy RecordCopy::of(const ArchiveItem& record)
{
    RecordCopy c;
    c.type = record.type;
    c.speed = record.rec.sens_3;
    c.course = record.rec.sens_4;
    c.sensors = record.rec.sensors;
    return c;
}

bool RecordCopy::holds(const ArchiveItem& record) const
{
    if (type != record.type)
        return true;
    if (!base || speed != record.rec.sens_3 || course != record.rec.sens_4)
        return false;
    for (const Sensor& s : record.rec.sensors) {
        if (!measured(s.type))
            continue;
        const auto mine = std::find_if(sensors.begin(), sensors.end(), [&](const Sensor& m) { return m.type == s.type; });
        if (mine == sensors.end() || !sameReading(*mine, s))
            return false;
    }
    return true;
}

RecordCopies::Reading RecordCopies::reading(qint32 speed, qint32 course, const Sensor* s)
{
    if (!s)
        return {speed, course, -1, 0, 0};
    quint32 bits = 0;
    if (std::isnan(s->value)) {
        bits = 0x7fc00000u;
    } else if (s->value != 0.0f) {
        std::memcpy(&bits, &s->value, sizeof bits);
    }
    return {speed, course, s->type, bits, s->status};
}

size_t RecordCopies::ReadingHash::operator()(const Reading& r) const
{
    // Shifted unsigned: a reading may be negative.
    return qHash(quint64(quint32(r.speed)) << 32 | quint32(r.course),
                 qHash(quint64(quint32(r.number)) << 32 | r.value, uint(quint8(r.status))));
}

void RecordCopies::index() const
{
    for (; indexed < copies.size(); ++indexed) {
        const RecordCopy& copy = copies[indexed];
        if (!kinds.contains(copy.type))
            kinds += copy.type;
        if (copy.base) {
            byReading[reading(copy.speed, copy.course, nullptr)].push_back(indexed);
            for (const Sensor& s : copy.sensors)
                byReading[reading(copy.speed, copy.course, &s)].push_back(indexed);
        }
    }
}

bool RecordCopies::holds(const ArchiveItem& record) const
{
    // As RecordCopy::holds over every copy: another kind, or a copy with every measured reading of
    // the record, looked for among the copies that share its rarest reading.
    if (copies.size() <= kCopiesComparedOneByOne) {
        for (const RecordCopy& copy : copies) {
            if (copy.holds(record))
                return true;
        }
        return false;
    }
    index();
    if (kinds.size() > 1 || kinds.at(0) != record.type)
        return true;
    const qint32 speed = record.rec.sens_3;
    const qint32 course = record.rec.sens_4;
    const std::vector<size_t>* fewest = nullptr;
    auto narrow = [&](const Reading& r) {
        const auto it = byReading.find(r);
        if (it == byReading.end())
            return false;
        if (!fewest || it->second.size() < fewest->size())
            fewest = &it->second;
        return true;
    };
    if (!narrow(reading(speed, course, nullptr)))
        return false;
    for (const Sensor& s : record.rec.sensors) {
        if (measured(s.type) && !narrow(reading(speed, course, &s)))
            return false;
    }
    for (const size_t place : *fewest) {
        if (copies[place].holds(record))
            return true;
    }
    return false;
}

bool StoredRecords::NewestRows::holds(const RecordKey& key, const ArchiveItem& record) const
{
    for (const StoredRow& row : rows) {
        if (row.key == key && row.copy.holds(record))
            return true;
    }
    return false;
}

StoredRecords::StoredRecords(PgLink& pgLink)
    : link(pgLink)
{
}

PgResult StoredRecords::leaveNew(std::vector<const ArchiveItem*>& records)
{
    pendingNewest.clear();
    // Repeats within the batch: a record an earlier one holds goes.
    std::unordered_map<RecordKey, RecordCopies, RecordKeyHash> batchCopies;
    batchCopies.reserve(records.size());
    std::vector<const ArchiveItem*> fresh;
    fresh.reserve(records.size());
    for (const ArchiveItem* it : records) {
        RecordCopies& same = batchCopies[keyOf(*it)];
        if (same.holds(*it))
            continue;
        same.add(RecordCopy::of(*it));
        fresh.push_back(it);
    }
    PgResult r = lookUpNewestStored(fresh);
    if (!r.ok())
        return r;
    // A live record newer than every row of its object cannot be there, nor one of the newest
    // second that no row of that second holds when they are all known; the others are looked
    // up. Records that may be there by their road always are.
    std::unordered_set<const ArchiveItem*> held;
    std::vector<const ArchiveItem*> doubtful;
    for (const ArchiveItem* it : fresh) {
        const NewestRows& n = newestStored[it->rec.id];
        const RecordKey key = keyOf(*it);
        if (it->check == ArchiveItem::CheckHeld || it->type != 'r' || key.time < n.time || (key.time == n.time && !n.complete))
            doubtful.push_back(it);
        else if (key.time == n.time && n.holds(key, *it))
            held.insert(it);
    }
    if (!doubtful.empty()) {
        r = readStoredRows(doubtful, held);
        if (!r.ok())
            return r;
    }
    records.clear();
    for (const ArchiveItem* it : fresh) {
        if (held.count(it))
            continue;
        records.push_back(it);
        pendingNewest.push_back({keyOf(*it), RecordCopy::of(*it)});
    }
    return r;
}

void StoredRecords::committed()
{
    for (StoredRow& row : pendingNewest) {
        NewestRows& n = newestStored[row.key.object];
        if (row.key.time > n.time) {
            n.time = row.key.time;
            n.complete = true;
            n.rows.clear();
        }
        if (row.key.time != n.time || !n.complete)
            continue;
        if (n.rows.size() >= kNewestRowsKept) {
            n.complete = false;
            n.rows.clear();
            continue;
        }
        n.rows.push_back(std::move(row));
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

PgResult StoredRecords::readStoredRows(const std::vector<const ArchiveItem*>& records,
                                       std::unordered_set<const ArchiveItem*>& held)
{
    // The rows stored at the records' keys.
    std::unordered_map<RecordKey, RecordCopies, RecordKeyHash> byKey;
    byKey.reserve(records.size());
    for (const ArchiveItem* it : records)
        byKey[keyOf(*it)];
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
    // The readings of the records' own sensors: a reading a row has beyond them is not looked at.
    const QVector<qint16> numbers = ArchiveCopyBatch::sensorNumbers(records);
    QByteArray sql = "SELECT m.id_object, m.time_unix, m.sens_1, m.sens_2, m.type, m.sens_3, m.sens_4";
    int fixColumn = -1;
    for (int k = 0; k < numbers.size(); ++k) {
        if (numbers[k] == kFixSensor)
            fixColumn = 7 + 2 * k;
        sql += ", m.sens_" + decimal(numbers[k]) + ", m.status_" + decimal(numbers[k]);
    }
    sql += " FROM unnest($1::integer[], $2::integer[], $3::integer[]) AS k(o, t0, t1) "
           "JOIN archive.master_table m ON m.id_object = k.o AND m.time_unix BETWEEN k.t0 AND k.t1";
    const PgResult r = execByIndex(link, sql, {objects + "}", froms + "}", tos + "}"});
    if (!r.ok())
        return r;
    for (int row = 0; row < r.rows(); ++row) {
        // A row without a position is no record's copy.
        if (r.isNull(row, 2) || r.isNull(row, 3))
            continue;
        float fixValue = 1;
        const bool noFix = fixColumn >= 0 && !r.isNull(row, fixColumn) && realValue(r.value(row, fixColumn), &fixValue)
            && fixValue == 0.0f;
        const auto same = byKey.find(keyAt(r.value(row, 0).toInt(), r.value(row, 1).toInt(), r.value(row, 2).toInt(),
                                           r.value(row, 3).toInt(), !noFix));
        if (same == byKey.end())
            continue;
        RecordCopy copy;
        copy.type = r.value(row, 4) == "a" ? 'a' : 'r';
        copy.base = !r.isNull(row, 5) && !r.isNull(row, 6);
        copy.speed = r.value(row, 5).toInt();
        copy.course = r.value(row, 6).toInt();
        for (int k = 0; k < numbers.size(); ++k) {
            const int col = 7 + 2 * k;
            float value = 0;
            const bool valueOk = realValue(r.value(row, col), &value);
            bool statusOk = false;
            const int status = r.value(row, col + 1).toInt(&statusOk);
            // A reading the row lacks, or holds in a form of its own, is no reading of the record.
            if (valueOk && statusOk)
                copy.sensors.append(Sensor(255, numbers[k], value, qint8(status)));
        }
        same->second.add(std::move(copy));
    }
    for (const ArchiveItem* it : records) {
        if (byKey[keyOf(*it)].holds(*it))
            held.insert(it);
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

