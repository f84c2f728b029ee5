#include "servers/Archive/storedrecords.h"

#include "servers/Archive/archivecopy.h"

#include "common/roadreadings.h"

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
// or counted anew after a restart or by another site, holds another), and those the servers add on
// the road.
bool measured(qint16 type)
{
    return type != 0 && !RoadReadings::added(type);
}

bool sameValue(const Sensor& a, const Sensor& b)
{
    return a.value == b.value || (std::isnan(a.value) && std::isnan(b.value));
}

bool sameReading(const Sensor& a, const Sensor& b)
{
    return a.status == b.status && sameValue(a, b);
}

bool stampedReadings(const QList<Sensor>& sensors)
{
    return std::any_of(sensors.begin(), sensors.end(), [](const Sensor& s) { return RoadReadings::added(s.type); });
}

const Sensor* firstOf(const QList<Sensor>& sensors, qint16 type)
{
    const auto it = std::find_if(sensors.begin(), sensors.end(), [&](const Sensor& s) { return s.type == type; });
    return it == sensors.end() ? nullptr : &*it;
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

bool RecordCopy::stamped() const
{
    return stampedReadings(sensors);
}

bool RecordCopy::same(const ArchiveItem& record) const
{
    if (type != record.type)
        return true;
    if (!base || speed != record.rec.sens_3 || course != record.rec.sens_4)
        return false;
    const bool road = stamped() || stampedReadings(record.rec.sensors);
    for (const Sensor& s : record.rec.sensors) {
        if (!measured(s.type))
            continue;
        const Sensor* mine = firstOf(sensors, s.type);
        if (road ? mine && !sameValue(*mine, s) : !mine || !sameReading(*mine, s))
            return false;
    }
    return true;
}

QList<Sensor> RecordCopy::gains(const ArchiveItem& record) const
{
    QList<Sensor> out;
    if (type != record.type)
        return out;
    const bool road = stampedReadings(record.rec.sensors);
    const bool fromDevice = (!road || record.measuredToo) && stamped();
    if (!road && !fromDevice)
        return out;
    for (const Sensor& s : record.rec.sensors) {
        if (!ArchiveRules::archivable(s.type) || s.type == 0 || firstOf(out, s.type) || firstOf(record.rec.sensors, s.type) != &s)
            continue;
        const Sensor* mine = firstOf(sensors, s.type);
        if ((RoadReadings::added(s.type) || fromDevice) && (!mine || !sameReading(*mine, s)))
            out.append(s);
    }
    return out;
}

void RecordCopy::take(const QList<Sensor>& readings)
{
    for (const Sensor& s : readings) {
        const auto mine = std::find_if(sensors.begin(), sensors.end(), [&](const Sensor& m) { return m.type == s.type; });
        if (mine == sensors.end())
            sensors.append(s);
        else
            *mine = s;
    }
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

void RecordCopies::add(RecordCopy copy)
{
    anyStamped = anyStamped || copy.stamped();
    copies.push_back(std::move(copy));
}

void RecordCopies::changed()
{
    indexed = 0;
    kinds.clear();
    firstOfKind.clear();
    byReading.clear();
    anyStamped = std::any_of(copies.begin(), copies.end(), [](const RecordCopy& c) { return c.stamped(); });
}

void RecordCopies::index()
{
    for (; indexed < copies.size(); ++indexed) {
        const RecordCopy& copy = copies[indexed];
        if (!kinds.contains(copy.type)) {
            kinds += copy.type;
            firstOfKind.push_back(indexed);
        }
        if (copy.base) {
            byReading[reading(copy.speed, copy.course, nullptr)].push_back(indexed);
            for (const Sensor& s : copy.sensors)
                byReading[reading(copy.speed, copy.course, &s)].push_back(indexed);
        }
    }
}

RecordCopy* RecordCopies::find(const ArchiveItem& record)
{
    // As RecordCopy::same over every copy: another kind, or a copy with every measured reading of
    // the record, looked for among the copies that share its rarest reading. The road's copies
    // agree with the device's on values alone and only where both hold a reading: compared one
    // by one.
    if (copies.size() <= kCopiesComparedOneByOne || anyStamped || stampedReadings(record.rec.sensors)) {
        for (RecordCopy& copy : copies) {
            if (copy.same(record))
                return &copy;
        }
        return nullptr;
    }
    index();
    for (int k = 0; k < kinds.size(); ++k) {
        if (kinds.at(k) != record.type)
            return &copies[firstOfKind[size_t(k)]];
    }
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
        return nullptr;
    for (const Sensor& s : record.rec.sensors) {
        if (measured(s.type) && !narrow(reading(speed, course, &s)))
            return nullptr;
    }
    for (const size_t place : *fewest) {
        if (copies[place].same(record))
            return &copies[place];
    }
    return nullptr;
}

const RecordCopy* StoredRecords::NewestRows::find(const RecordKey& key, const ArchiveItem& record) const
{
    for (const StoredRow& row : rows) {
        if (row.key == key && row.copy.same(record))
            return &row.copy;
    }
    return nullptr;
}

StoredRecords::StoredRecords(PgLink& pgLink, const std::vector<bool>& masterColumns)
    : link(pgLink)
    , columns(masterColumns)
{
}

PgResult StoredRecords::leaveNew(std::vector<const ArchiveItem*>& records)
{
    pendingNewest.clear();
    gained.clear();
    updatedObjects.clear();
    // Repeats within the batch: a record an earlier one is goes, what it adds going into the
    // earlier one.
    std::unordered_map<RecordKey, RecordCopies, RecordKeyHash> batchCopies;
    batchCopies.reserve(records.size());
    std::vector<const ArchiveItem*> fresh;
    fresh.reserve(records.size());
    std::unordered_map<size_t, ArchiveItem*> own; // the batch's records that gained, by place
    for (const ArchiveItem* it : records) {
        RecordCopies& same = batchCopies[keyOf(*it)];
        if (RecordCopy* earlier = same.find(*it)) {
            const QList<Sensor> more = earlier->gains(*it);
            if (!more.isEmpty()) {
                ArchiveItem*& mine = own[earlier->item];
                if (!mine) {
                    gained.push_back(*fresh[earlier->item]);
                    mine = &gained.back();
                    fresh[earlier->item] = mine;
                }
                // A row stamped on the road then gains from it what the device measured too.
                mine->measuredToo = mine->measuredToo || !stampedReadings(mine->rec.sensors) || !stampedReadings(it->rec.sensors);
                earlier->take(more);
                mine->rec.sensors = earlier->sensors;
                same.changed();
            }
            continue;
        }
        RecordCopy copy = RecordCopy::of(*it);
        copy.item = fresh.size();
        same.add(std::move(copy));
        fresh.push_back(it);
    }
    PgResult r = lookUpNewestStored(fresh);
    if (!r.ok())
        return r;
    // A live record newer than every row of its object cannot be there, nor one of the newest
    // second that no row of that second is when they are all known; the others are looked up,
    // and so is one whose row would gain readings. Records that may be there by their road
    // always are.
    std::unordered_set<const ArchiveItem*> held;
    std::vector<const ArchiveItem*> doubtful;
    for (const ArchiveItem* it : fresh) {
        const NewestRows& n = newestStored[it->rec.id];
        const RecordKey key = keyOf(*it);
        if (it->check == ArchiveItem::CheckHeld || it->type != 'r' || key.time < n.time || (key.time == n.time && !n.complete)) {
            doubtful.push_back(it);
        } else if (key.time == n.time) {
            if (const RecordCopy* row = n.find(key, *it)) {
                // Which row it is, the table tells.
                if (row->gains(*it).isEmpty())
                    held.insert(it);
                else
                    doubtful.push_back(it);
            }
        }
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
    // A row that gained readings may be one known in memory: its second is looked up again.
    for (const qint32 object : updatedObjects) {
        NewestRows& n = newestStored[object];
        n.complete = false;
        n.rows.clear();
    }
    updatedObjects.clear();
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
    // The readings of the records' own sensors: a reading a row has beyond them is not looked at;
    // and the road's readings, which tell a copy the road stamped.
    QVector<qint16> numbers = ArchiveCopyBatch::sensorNumbers(records);
    for (const qint16 n : RoadReadings::all) {
        if (!numbers.contains(n) && size_t(n) < columns.size() && columns[size_t(n)])
            numbers.append(n);
    }
    constexpr int kFirstSensorColumn = 8;
    QByteArray sql = "SELECT m.id_object, m.time_unix, m.sens_1, m.sens_2, m.type, m.sens_3, m.sens_4, m.id_time";
    int fixColumn = -1;
    for (int k = 0; k < numbers.size(); ++k) {
        if (numbers[k] == kFixSensor)
            fixColumn = kFirstSensorColumn + 2 * k;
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
        copy.row = r.value(row, 7).toLongLong();
        for (int k = 0; k < numbers.size(); ++k) {
            const int col = kFirstSensorColumn + 2 * k;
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
        RecordCopies& same = byKey[keyOf(*it)];
        RecordCopy* row = same.find(*it);
        if (!row)
            continue;
        held.insert(it);
        const QList<Sensor> more = row->gains(*it);
        if (more.isEmpty())
            continue;
        const PgResult u = update(row->row, more);
        if (!u.ok())
            return u;
        row->take(more);
        same.changed();
        updatedObjects.push_back(it->rec.id);
    }
    return r;
}

PgResult StoredRecords::update(qint64 row, const QList<Sensor>& readings)
{
    QByteArray sql = "UPDATE archive.master_table SET ";
    QVector<QByteArray> values;
    for (const Sensor& s : readings) {
        const QByteArray n = decimal(s.type);
        const int p = values.size();
        sql += (p == 0 ? "sens_" : ", sens_") + n + " = $" + decimal(p + 1) + "::real, status_" + n + " = $"
            + decimal(p + 2) + "::smallint";
        QByteArray value;
        ArchiveCopyBatch::appendFloat(value, s.value);
        values << value << decimal(s.status);
    }
    sql += " WHERE id_time = $" + decimal(values.size() + 1) + "::bigint";
    values << decimal(row);
    return link.exec(sql, values);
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

