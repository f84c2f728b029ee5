/*
 * Turns archive items into the data stream of a PostgreSQL COPY, as text or in the binary format.
 * One list of sensor numbers fixes the layout: it names the columns in the statement, and the
 * constructor maps each number to a slot, so rows must come from a batch built with the same list
 * as their statement. A binary stream needs the header first, then rows, then the trailer; text
 * rows need neither. Both row functions reuse the member row as scratch space, so one batch object
 * cannot serve two threads at once.
 */
#include "servers/Archive/archivecopy.h"

#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Binary COPY takes its integers in network byte order, whatever the host uses.
inline void put16(QByteArray& out, qint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}

inline void put32(QByteArray& out, qint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

// One field: its length, then its bytes.
inline void field32(QByteArray& out, qint32 v)
{
    put32(out, 4);
    put32(out, v);
}

} // namespace

// Flags indexed by sensor number give sorting and uniqueness in one pass: sensors 7, 5, 7 yield 5,
// 7. The archivable test also keeps the index inside the array.
QVector<qint16> ArchiveCopyBatch::sensorNumbers(const std::vector<const ArchiveItem*>& records)
{
    bool used[kMaxArchiveSensor + 1] = {};
    for (const ArchiveItem* item : records) {
        for (const Sensor& s : item->rec.sensors) {
            if (ArchiveRules::archivable(s.type))
                used[s.type] = true;
        }
    }
    QVector<qint16> out;
    for (int n = 0; n <= kMaxArchiveSensor; ++n) {
        if (used[n])
            out.append(qint16(n));
    }
    return out;
}

QByteArray ArchiveCopyBatch::columns(const QVector<qint16>& numbers)
{
    QByteArray cols = "time_unix, type, id_object, source_packet, sens_1, sens_2, sens_3, sens_4";
    for (const qint16 n : numbers) {
        const QByteArray num = QByteArray::number(int(n));
        cols += ", sens_" + num + ", status_" + num;
    }
    return cols;
}

QByteArray ArchiveCopyBatch::statement(const QVector<qint16>& numbers, bool binary, const QByteArray& table)
{
    return "COPY " + table + " (" + columns(numbers) + (binary ? ") FROM STDIN (FORMAT binary)" : ") FROM STDIN");
}

// Each number must lie in 0 to kMaxArchiveSensor, as it indexes slotOf unchecked. With numbers 0,
// 5, 9, slotOf[9] is 2 and slotOf[6] stays -1.
ArchiveCopyBatch::ArchiveCopyBatch(const QVector<qint16>& numbers_)
    : numbers(numbers_)
    , slotOf(kMaxArchiveSensor + 1, -1)
    , row(size_t(numbers_.size()), nullptr)
{
    for (int i = 0; i < numbers.size(); ++i)
        slotOf[size_t(numbers.at(i))] = i;
}

void ArchiveCopyBatch::appendInt(QByteArray& out, qint64 v)
{
    // The longest qint64 takes 20 characters with its sign, so the conversion cannot run out of
    // room. to_chars writes no NUL, hence the explicit length.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, int(r.ptr - buf));
}

void ArchiveCopyBatch::appendFloat(QByteArray& out, float v)
{
    // Shortest text that reads back to the same float; the special values in the forms the
    // server's float input takes.
    if (std::isnan(v)) {
        out.append("NaN");
        return;
    }
    if (std::isinf(v)) {
        out.append(v > 0 ? "Infinity" : "-Infinity");
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, int(r.ptr - buf));
}

void ArchiveCopyBatch::appendByteaHex(QByteArray& out, const QByteArray& bytes)
{
    static const char digits[] = "0123456789abcdef";
    const int start = out.size();
    // Three characters of prefix and two digits a byte: bytes 01 AB become \\x01ab. An empty
    // packet still gives the prefix, so it is stored as empty and not as NULL.
    out.resize(start + 3 + 2 * bytes.size());
    char* p = out.data() + start;
    // COPY text reads "\\" as one backslash, so the field becomes bytea's hex form "\x...".
    *p++ = '\\';
    *p++ = '\\';
    *p++ = 'x';
    for (const char c : bytes) {
        *p++ = digits[(uchar(c) >> 4) & 0xF];
        *p++ = digits[uchar(c) & 0xF];
    }
}

void ArchiveCopyBatch::appendRow(QByteArray& out, const ArchiveItem& item)
{
    const MobData& r = item.rec;
    appendInt(out, r.time_unix);
    out.append('\t');
    out.append(item.type == 'a' ? 'a' : 'r');
    out.append('\t');
    appendInt(out, r.id);
    out.append('\t');
    appendByteaHex(out, item.packet);
    for (const int v : {r.sens_1, r.sens_2, r.sens_3, r.sens_4}) {
        out.append('\t');
        appendInt(out, v);
    }
    // The slots still point into the previous item's sensors and must be cleared first.
    std::fill(row.begin(), row.end(), nullptr);
    for (const Sensor& s : r.sensors) {
        if (!ArchiveRules::archivable(s.type))
            continue;
        // Sensors outside this batch have slot -1 and are skipped; of duplicates the first keeps
        // the slot.
        const int slot = slotOf[size_t(s.type)];
        if (slot >= 0 && !row[size_t(slot)])
            row[size_t(slot)] = &s;
    }
    for (const Sensor* s : row) {
        if (s) {
            out.append('\t');
            appendFloat(out, s->value);
            out.append('\t');
            appendInt(out, s->status);
        } else {
            out.append("\t\\N\t\\N");
        }
    }
    out.append('\n');
}

void ArchiveCopyBatch::appendBinaryHeader(QByteArray& out)
{
    // The length is explicit because the signature contains a NUL byte.
    out.append("PGCOPY\n\xff\r\n\0", 11);
    put32(out, 0); // flags
    put32(out, 0); // header extension length
}

void ArchiveCopyBatch::appendBinaryTrailer(QByteArray& out)
{
    // A field count of -1 marks the end of the data.
    put16(out, -1);
}

void ArchiveCopyBatch::appendBinaryRow(QByteArray& out, const ArchiveItem& item)
{
    const MobData& r = item.rec;
    // Eight fixed columns plus a value and a status per number: three numbers make 14 fields.
    put16(out, qint16(8 + 2 * numbers.size()));
    field32(out, r.time_unix);
    put32(out, 1);
    out.append(item.type == 'a' ? 'a' : 'r');
    field32(out, r.id);
    put32(out, item.packet.size());
    out.append(item.packet);
    for (const int v : {r.sens_1, r.sens_2, r.sens_3, r.sens_4})
        field32(out, v);
    std::fill(row.begin(), row.end(), nullptr);
    for (const Sensor& s : r.sensors) {
        if (!ArchiveRules::archivable(s.type))
            continue;
        const int slot = slotOf[size_t(s.type)];
        if (slot >= 0 && !row[size_t(slot)])
            row[size_t(slot)] = &s;
    }
    for (const Sensor* s : row) {
        if (s) {
            // The float's bits are copied unchanged into an integer so that put32 can order the
            // bytes; 1.0 goes out as 3F 80 00 00.
            quint32 bits;
            std::memcpy(&bits, &s->value, 4);
            field32(out, qint32(bits));
            put32(out, 2);
            put16(out, s->status);
        } else {
            // Length -1 means NULL and no bytes follow it.
            put32(out, -1);
            put32(out, -1);
        }
    }
}
