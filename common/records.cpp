/*
 * Turns records, settings, cards and metering data into stream bytes and back. The two operators
 * of a type handle the same fields in the same order, so they must change together. MobData is
 * packed by hand: a header in the stream's byte order, then sensor images that stay little-endian
 * whatever that order is. Counts read from a stream are checked against the bytes left before
 * memory is reserved for them. A read that fails shows in the stream's status, which the caller
 * has to check.
 */
#include "common/records.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int kMobHeaderSize = 7 * 4; // six int32 fields and the int32 sensor count
constexpr int kChunkSensors = 256;    // sensor images moved per raw read or write

inline void putInt32(char* p, qint32 v, bool bigEndian)
{
    if (bigEndian)
        qToBigEndian(v, p);
    else
        qToLittleEndian(v, p);
}

inline qint32 getInt32(const char* p, bool bigEndian)
{
    return bigEndian ? qFromBigEndian<qint32>(p) : qFromLittleEndian<qint32>(p);
}

// Copies the bits unchanged, so 1.0f gives 0x3f800000. memcpy is the form the language allows;
// reading the float through an integer pointer would break its aliasing rules.
inline quint32 floatBits(float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

inline float bitsFloat(quint32 bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// writeRawData reports a short write through its count, so the status is set here for callers that
// look only at the stream.
inline void writeRaw(QDataStream& s, const char* data, int len)
{
    if (s.writeRawData(data, len) != len)
        s.setStatus(QDataStream::WriteFailed);
}

// Qt's text forms of a setting or map key: UTF-8 bytes, cut at the first NUL when read.
inline QString textUpToNul(const QByteArray& bytes)
{
    // The bytes "ab", NUL, "cd" give "ab"; without a NUL the search stops at the array's size.
    return QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
}

// Reads an int32 count; a count below 1 (or a failed read) gives 0.
inline qint32 readCount(QDataStream& s)
{
    // A count of -1 therefore reads as an empty list and leaves the status Ok.
    qint32 count = 0;
    s >> count;
    return s.status() == QDataStream::Ok && count > 0 ? count : 0;
}

// Smallest stream forms, used to bound reserves on counts from outside.
constexpr int kMinTextBytes = 4;
// Id and the lengths of two empty texts take 4 bytes each, type and format 1 each: 14 in all.
constexpr int kMinDocumentBytes = 4 + 4 + 4 + 1 + 1;
constexpr int kMinSettingBytes = 4 + 4;
// Follows the field order of the CardsProperty operators, 22 bytes in all; a field added there
// changes this sum.
constexpr int kMinCardBytes = 4 + 4 + 4 + 4 + 2 + 4;

} // namespace

// --- helpers ---------------------------------------------------------------------------------------

int streamReserveLimit(QDataStream& s, qint64 count, int minItemBytes)
{
    QIODevice* dev = s.device();
    if (count <= 0 || !dev)
        return 0;
    // A claimed count of 1000000 with 1200 bytes left and items of 12 bytes gives 100. The callers
    // here use the result only to reserve, so a device that shows fewer bytes than will still come
    // costs reallocations, not items.
    const qint64 fit = dev->bytesAvailable() / std::max(1, minItemBytes);
    return int(std::min<qint64>({count, fit, qint64(std::numeric_limits<int>::max() / 16)}));
}

// Layout: mark at 0, type at 2, value at 4, status at 8. The gaps are zeroed so that equal sensors
// give equal bytes and nothing left over in the caller's buffer goes out. A type of 258 (0x0102)
// is stored as 02 01.
void writeSensorImage(const Sensor& sensor, char* out)
{
    out[0] = char(sensor.mark);
    out[1] = 0;
    qToLittleEndian(sensor.type, out + 2);
    qToLittleEndian(floatBits(sensor.value), out + 4);
    out[8] = char(sensor.status);
    out[9] = out[10] = out[11] = 0;
}

Sensor readSensorImage(const char* in)
{
    Sensor sn;
    sn.mark = quint8(in[0]);
    sn.type = qFromLittleEndian<qint16>(in + 2);
    sn.value = bitsFloat(qFromLittleEndian<quint32>(in + 4));
    sn.status = qint8(in[8]);
    return sn;
}

// --- Sensor, MobData -------------------------------------------------------------------------------

QDataStream& operator<<(QDataStream& s, const Sensor& v)
{
    // This is not the image form: status follows mark directly, there are no gaps, and the
    // stream's byte order applies. From version Qt_4_6 on, a stream writes a float as a double by
    // default, so the size depends on the version the caller set.
    return s << v.mark << v.status << v.type << v.value;
}

QDataStream& operator>>(QDataStream& s, Sensor& v)
{
    return s >> v.mark >> v.status >> v.type >> v.value;
}

namespace {

void putMobHeader(char* buf, const MobData& v, bool be)
{
    putInt32(buf, v.id, be);
    putInt32(buf + 4, v.sens_1, be);
    putInt32(buf + 8, v.sens_2, be);
    putInt32(buf + 12, v.sens_3, be);
    putInt32(buf + 16, v.sens_4, be);
    putInt32(buf + 20, v.time_unix, be);
    putInt32(buf + 24, v.sensors.size(), be);
}

} // namespace

// Appends the bytes that operator<< writes to a big-endian stream; the header and readMobDataImage
// depend on that order.
void appendMobDataImage(QByteArray& out, const MobData& v)
{
    const int at = out.size();
    out.resize(at + kMobHeaderSize + v.sensors.size() * kSensorImageSize);
    // Taken after the resize, which may move the buffer.
    char* p = out.data() + at;
    putMobHeader(p, v, true);
    p += kMobHeaderSize;
    for (const Sensor& sn : v.sensors) {
        writeSensorImage(sn, p);
        p += kSensorImageSize;
    }
}

QDataStream& operator<<(QDataStream& s, const MobData& v)
{
    // Built in one buffer and written with as few raw writes as possible: this runs for every record.
    char buf[kMobHeaderSize + kChunkSensors * kSensorImageSize];
    putMobHeader(buf, v, s.byteOrder() == QDataStream::BigEndian);
    char* p = buf + kMobHeaderSize;
    for (const Sensor& sn : v.sensors) {
        // The first bufferful holds the header and kChunkSensors images: 300 sensors go out as the
        // header with 256 images, then the other 44. Where the cuts fall does not matter to a
        // reader, as the bytes follow on without a gap.
        if (p + kSensorImageSize > buf + sizeof buf) {
            writeRaw(s, buf, int(p - buf));
            p = buf;
        }
        writeSensorImage(sn, p);
        p += kSensorImageSize;
    }
    // Also sends the header alone when the record has no sensors.
    writeRaw(s, buf, int(p - buf));
    return s;
}

namespace {

// The six fields from the got header bytes that arrived; as with Qt's integer readers, a field
// whose bytes did not arrive reads as 0.
void takeMobHeader(const char* head, int got, bool be, MobData& v)
{
    // With 10 bytes got, id and sens_1 are whole and are read; sens_2 would need 12, so it and the
    // fields after it become 0.
    int* fields[6] = {&v.id, &v.sens_1, &v.sens_2, &v.sens_3, &v.sens_4, &v.time_unix};
    for (int i = 0; i < 6; ++i)
        *fields[i] = got >= 4 * (i + 1) ? getInt32(head + 4 * i, be) : 0;
}

} // namespace

// False means that the header or some of the announced sensors are missing; what arrived whole is
// in v all the same. Sensors are added to those v already holds, so pass a fresh record to get
// just this one. Bytes after the last image are ignored.
bool readMobDataImage(const char* bytes, int size, MobData& v)
{
    takeMobHeader(bytes, qBound(0, size, kMobHeaderSize), true, v);
    if (size < kMobHeaderSize)
        return false;
    const qint32 count = getInt32(bytes + 24, true);
    if (count <= 0)
        return true;
    // A count of 5 with room for three and a half images gives 3: these are kept and the result is
    // false. The division also keeps a huge count from causing a huge reserve.
    const int whole = int(qMin<qint64>(count, (size - kMobHeaderSize) / kSensorImageSize));
    v.sensors.reserve(v.sensors.size() + whole);
    const char* p = bytes + kMobHeaderSize;
    for (int i = 0; i < whole; ++i, p += kSensorImageSize)
        v.sensors.append(readSensorImage(p));
    return whole == count;
}

QDataStream& operator>>(QDataStream& s, MobData& v)
{
    char head[kMobHeaderSize];
    // readRawData gives -1 on an error, which counts as no bytes.
    const int got = std::max(0, s.readRawData(head, kMobHeaderSize));
    const bool be = s.byteOrder() == QDataStream::BigEndian;
    takeMobHeader(head, got, be, v);
    if (got != kMobHeaderSize || s.status() != QDataStream::Ok)
        return s;
    qint32 count = getInt32(head + 24, be);
    if (count <= 0)
        return s;

    // The count comes from outside: reserve only what the remaining bytes can hold.
    v.sensors.reserve(v.sensors.size() + streamReserveLimit(s, count, kSensorImageSize));
    char buf[kChunkSensors * kSensorImageSize];
    while (count > 0) {
        const int want = std::min(count, kChunkSensors);
        const int read = std::max(0, s.readRawData(buf, want * kSensorImageSize));
        const int whole = read / kSensorImageSize;
        for (int i = 0; i < whole; ++i)
            v.sensors.append(readSensorImage(buf + i * kSensorImageSize));
        // The images that came whole stay in v, but the status must say that the record is cut
        // off: RecordMessage::decode rejects a record by that status alone.
        if (read != want * kSensorImageSize) {
            if (s.status() == QDataStream::Ok)
                s.setStatus(QDataStream::ReadPastEnd);
            break;
        }
        count -= want;
    }
    return s;
}

// time_unix is left out, so the same readings taken at another time give the same hash. The order
// of the sensors does count.
QByteArray MobData::hash() const
{
    // The bytes of a version-11 stream of sens_1, sens_2, id, sens_3, sens_4 and each sensor's own
    // form (mark, status, type, value), built directly: no stream or buffer allocation per record.
    constexpr int kSensorForm = 1 + 1 + 2 + 4;
    char buf[5 * 4 + kChunkSensors * kSensorForm];
    qToBigEndian<qint32>(sens_1, buf);
    qToBigEndian<qint32>(sens_2, buf + 4);
    qToBigEndian<qint32>(id, buf + 8);
    qToBigEndian<qint32>(sens_3, buf + 12);
    qToBigEndian<qint32>(sens_4, buf + 16);
    QCryptographicHash md5(QCryptographicHash::Md5);
    char* p = buf + 20;
    for (const Sensor& sn : sensors) {
        // MD5 fed in pieces gives the same digest as in one go, so the buffer size can change
        // without changing any hash.
        if (p + kSensorForm > buf + sizeof buf) {
            md5.addData(buf, int(p - buf));
            p = buf;
        }
        p[0] = char(sn.mark);
        p[1] = char(sn.status);
        qToBigEndian(sn.type, p + 2);
        // The bits are hashed, not the number: 0.0 and -0.0 give different digests.
        qToBigEndian(floatBits(sn.value), p + 4);
        p += kSensorForm;
    }
    md5.addData(buf, int(p - buf));
    return md5.result();
}

// --- sensor descriptions ---------------------------------------------------------------------------

QDataStream& operator<<(QDataStream& s, const SensorInfo& v)
{
    s << qint32(v.Enum.size());
    for (const QString& item : v.Enum)
        s << item;
    return s << v.Measure << v.Name << qint32(v.Quality) << v.Type << v.Vid;
}

QDataStream& operator>>(QDataStream& s, SensorInfo& v)
{
    // Enum is replaced, while the list readers further down add to what their target holds.
    v.Enum.clear();
    const qint32 count = readCount(s);
    v.Enum.reserve(streamReserveLimit(s, count, kMinTextBytes));
    for (qint32 i = 0; i < count; ++i) {
        QString item;
        s >> item;
        // The item that failed is not kept. QDataStream holds on to its first error, so the caller
        // still sees it after the fields read below.
        if (s.status() != QDataStream::Ok)
            break;
        v.Enum.append(item);
    }
    return s >> v.Measure >> v.Name >> v.Quality >> v.Type >> v.Vid;
}

QDataStream& operator<<(QDataStream& s, const SensorInfoX& v)
{
    // The cast selects the base type's operator; without it this operator would call itself
    // without end.
    return s << static_cast<const SensorInfo&>(v) << v.Calculate << v.Rate;
}

QDataStream& operator>>(QDataStream& s, SensorInfoX& v)
{
    // MayEdit and MayDelete are the editor's own: they keep their values.
    return s >> static_cast<SensorInfo&>(v) >> v.Calculate >> v.Rate;
}

// --- route data ------------------------------------------------------------------------------------

QDataStream& operator<<(QDataStream& s, const New_Sens& v)
{
    return s << v.value << qint32(v.status);
}

QDataStream& operator>>(QDataStream& s, New_Sens& v)
{
    return s >> v.value >> v.status;
}

QDataStream& operator<<(QDataStream& s, const MessageProp& v)
{
    // The casts fix these fields at 32 bits in the stream. The reader fills the members directly,
    // so their own width must match.
    return s << qint32(v.time) << v.text << qint32(v.type);
}

QDataStream& operator>>(QDataStream& s, MessageProp& v)
{
    return s >> v.time >> v.text >> v.type;
}

// --- documents and settings ------------------------------------------------------------------------

QDataStream& operator<<(QDataStream& s, const DocumentInfo& v)
{
    return s << qint32(v.ID) << v.Name << v.Description << v.Type << v.Format;
}

QDataStream& operator>>(QDataStream& s, DocumentInfo& v)
{
    return s >> v.ID >> v.Name >> v.Description >> v.Type >> v.Format;
}

QDataStream& operator<<(QDataStream& s, const QList<DocumentInfo>& v)
{
    s << qint32(v.size());
    for (const DocumentInfo& d : v)
        s << d;
    return s;
}

QDataStream& operator>>(QDataStream& s, QList<DocumentInfo>& v)
{
    // Documents are added after those already in v. When the stream ends inside one, the earlier
    // ones stay and the status tells of the failure.
    const qint32 count = readCount(s);
    v.reserve(v.size() + streamReserveLimit(s, count, kMinDocumentBytes));
    for (qint32 i = 0; i < count; ++i) {
        DocumentInfo d;
        s >> d;
        if (s.status() != QDataStream::Ok)
            break;
        v.append(d);
    }
    return s;
}

QDataStream& operator<<(QDataStream& s, const QList<Setting>& v)
{
    // Texts go as UTF-8 byte arrays, not as QString, which a stream writes in UTF-16. The key "a"
    // with the value "bc" takes 4 + 1 + 4 + 2 = 11 bytes.
    s << qint32(v.size());
    for (const Setting& e : v)
        s << e.key.toUtf8() << e.value.toUtf8();
    return s;
}

QDataStream& operator>>(QDataStream& s, QList<Setting>& v)
{
    const qint32 count = readCount(s);
    v.reserve(v.size() + streamReserveLimit(s, count, kMinSettingBytes));
    for (qint32 i = 0; i < count; ++i) {
        QByteArray key, value;
        s >> key >> value;
        if (s.status() != QDataStream::Ok)
            break;
        v.append(Setting{textUpToNul(key), textUpToNul(value)});
    }
    return s;
}

QDataStream& operator<<(QDataStream& s, const QMap<QString, unsigned int>& v)
{
    // Values above 2147483647 go out as negative numbers with the same bits; the reader's quint32
    // turns them back, so 4294967295 travels as -1 and returns unchanged.
    s << qint32(v.size());
    for (auto it = v.constBegin(); it != v.constEnd(); ++it)
        s << it.key().toUtf8() << qint32(it.value());
    return s;
}

QDataStream& operator>>(QDataStream& s, QMap<QString, unsigned int>& v)
{
    const qint32 count = readCount(s);
    for (qint32 i = 0; i < count; ++i) {
        QByteArray key;
        qint32 value = 0;
        s >> key >> value;
        if (s.status() != QDataStream::Ok)
            break;
        // A key that comes twice, or is already in the map, takes the later value.
        v.insert(textUpToNul(key), quint32(value));
    }
    return s;
}

// --- cards and commands ----------------------------------------------------------------------------

QDataStream& operator<<(QDataStream& s, const CardsProperty& v)
{
    return s << v.Name << v.Description << qint32(v.Type) << v.Value << v.Visible << qint32(v.Id);
}

QDataStream& operator>>(QDataStream& s, CardsProperty& v)
{
    return s >> v.Name >> v.Description >> v.Type >> v.Value >> v.Visible >> v.Id;
}

QDataStream& operator<<(QDataStream& s, const CmdDesc& v)
{
    return s << qint32(v.Id) << v.Name << qint32(v.Operation) << v.Description << v.ExecBy
             << qint32(v.NumParams);
}

QDataStream& operator>>(QDataStream& s, CmdDesc& v)
{
    return s >> v.Id >> v.Name >> v.Operation >> v.Description >> v.ExecBy >> v.NumParams;
}

QDataStream& operator<<(QDataStream& s, const ParamDesc& v)
{
    return s << v.Name << v.Value << v.Description << qint32(v.Type) << qint32(v.Id);
}

QDataStream& operator>>(QDataStream& s, ParamDesc& v)
{
    return s >> v.Name >> v.Value >> v.Description >> v.Type >> v.Id;
}

// --- metering --------------------------------------------------------------------------------------

QDataStream& operator<<(QDataStream& s, const ZCounterProperty& v)
{
    return s << qint32(v.id) << v.type << v.name << v.value << v.description;
}

QDataStream& operator>>(QDataStream& s, ZCounterProperty& v)
{
    return s >> v.id >> v.type >> v.name >> v.value >> v.description;
}

QDataStream& operator<<(QDataStream& s, const ZData& v)
{
    return s << qint32(v.id) << qint32(v.time) << v.text << v.kind << v.value1 << v.value2 << v.value3
             << v.value4 << v.value5;
}

QDataStream& operator>>(QDataStream& s, ZData& v)
{
    return s >> v.id >> v.time >> v.text >> v.kind >> v.value1 >> v.value2 >> v.value3 >> v.value4
             >> v.value5;
}

QDataStream& operator<<(QDataStream& s, const ZProp& v)
{
    return s << v.description << v.value << v.stamp << v.total << v.tariff1 << v.tariff2 << v.reserved1
             << v.reserved2;
}

QDataStream& operator>>(QDataStream& s, ZProp& v)
{
    return s >> v.description >> v.value >> v.stamp >> v.total >> v.tariff1 >> v.tariff2 >> v.reserved1
             >> v.reserved2;
}

QDataStream& operator<<(QDataStream& s, const ZNebalans_Data& v)
{
    return s << v.name << v.feederDelta << v.consumersDelta << v.feederClean << v.consumersClean
             << v.restoredTaken;
}

QDataStream& operator>>(QDataStream& s, ZNebalans_Data& v)
{
    return s >> v.name >> v.feederDelta >> v.consumersDelta >> v.feederClean >> v.consumersClean
             >> v.restoredTaken;
}

QDataStream& operator<<(QDataStream& s, const ZRDCCCard& v)
{
    return s << qint32(v.global_id) << v.Type << v.UIN << v.Number << v.Model << v.Description
             << v.KI_Number;
}

QDataStream& operator>>(QDataStream& s, ZRDCCCard& v)
{
    return s >> v.global_id >> v.Type >> v.UIN >> v.Number >> v.Model >> v.Description >> v.KI_Number;
}

QDataStream& operator<<(QDataStream& s, const EnergoObject& v)
{
    // The count is unsigned here, unlike the qint32 counts of the lists above.
    s << qint32(v.id) << v.name << quint32(v.card.size());
    for (const CardsProperty& c : v.card)
        s << c;
    return s << qint32(v.xcor) << qint32(v.ycor) << v.obj_type;
}

QDataStream& operator>>(QDataStream& s, EnergoObject& v)
{
    // Without this, reading into an object already in use could mix its old cards with the new.
    v.card.clear();
    s >> v.id >> v.name;
    readCheckedList(s, v.card, kMinCardBytes);
    return s >> v.xcor >> v.ycor >> v.obj_type;
}

QByteArray EnergoObject::data() const
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // LoadFromByteArray sets the same version; the two must stay equal, or texts and numbers may
    // be read in another form than they were written.
    s.setVersion(QDataStream::Qt_4_5);
    s << *this;
    return bytes;
}

// Starts from a default object, so nothing of the old content remains. On false, the fields read
// before the failure are still set, so the result must be checked before the object is used. Bytes
// left after the object do not count as a failure.
bool EnergoObject::LoadFromByteArray(const QByteArray& bytes)
{
    *this = EnergoObject();
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_4_5);
    s >> *this;
    return s.status() == QDataStream::Ok;
}
