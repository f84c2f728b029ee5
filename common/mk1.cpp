// Decoder of the MK1 on-board block packets.
//
// A packet comes from the air (GPRS, SMS) or from a saved black-box file, so nothing in it is
// trusted: every read goes through Field::at(), which reads 0 past the field and past the packet,
// and every loop advances by at least one byte.

#include "common/tlog.h"
#include "common/tutils.h"

#include <QVector>

#include <array>
#include <cmath>
#include <cstring>

namespace {

// Turns one block packet into a live record, any black-box records it carries, and the byte
// strings collected for replies. ParceMK1 checks the head, lets frameFields cut the groups into
// Field windows, and then passes the windows in packet order to one Mk1Decoder. Live fields write
// into the caller's record, while the black-box forms fill a shared working record that is copied
// to the list once per stored record. Field order matters, because a status byte changes how later
// sensors are flagged and a channel header serves later fields of the same packet. complete() has
// to run last, since it fills in readings that no field supplied.
constexpr quint8 kPacketStart = 0xA4;
constexpr quint8 kFieldPacket = 0xD5;
constexpr quint8 kMemoryPacket = 0xD6;
constexpr int kMemoryPacketSize = 545;
constexpr int kMemoryBodySize = 541;
constexpr int kMinPacketSize = 13;
constexpr int kFirstGroup = 7;

constexpr double kKnotsToKmh = 1.85325;

// Doubles computed from device codes can exceed int32 only for nonsense codes; wrap them
// instead of converting an out-of-range double.
int wrapToInt(double v)
{
    // The detour through qint64 and quint32 keeps the low 32 bits. The largest code, 4294967295,
    // gives about 7.96e9 after scaling, which fits qint64 but not int.
    return int(quint32(qint64(std::trunc(v))));
}

// The code is in knots and the result is whole km/h, cut rather than rounded: 60 gives 111.195 and
// so 111.
int speedFromCode(quint32 code)
{
    return wrapToInt(double(code) * kKnotsToKmh);
}

// One step of the code is two degrees, so 90 gives 180. The product is unsigned, so a huge code
// wraps instead of overflowing a signed int.
int courseFromCode(quint32 code)
{
    return int(code * 2u);
}

// The raw count is in hundredths of a knot-second: dividing by 100 and by 3600 gives nautical
// miles, and the factor turns them into km. A count of 360000 gives 1.85325.
float odometerFromRaw(quint32 raw)
{
    return float(double(raw) * kKnotsToKmh / 3600.0 / 100.0);
}

// Copying the bits reinterprets them as a float without breaking the aliasing rules, which a
// pointer cast would do.
float floatFromBits(quint32 bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The value is stored as a float, so whole numbers above 16777216 may lose their low digits. This
// concerns the sensors read from 32-bit fields.
Sensor makeSensor(int type, double value, int status = 0)
{
    return Sensor(255, qint16(type), float(value), qint8(status));
}

// A window on the packet. Bytes past the field or past the received packet read as 0.
struct Field
{
    // Not owned: the packet must outlive the window and keep its bytes while fields are being
    // decoded.
    const QByteArray* packet = nullptr;
    int start = 0;
    int len = 0;

    quint8 at(int i) const
    {
        if (i < 0 || i >= len)
            return 0;
        const int p = start + i;
        return p < packet->size() ? quint8(packet->at(p)) : 0;
    }
    // On a field that ends early the missing low byte reads 0, so a lone 0x12 gives 0x1200, not
    // 0x12.
    quint16 be16(int i) const { return quint16((at(i) << 8) | at(i + 1)); }
    quint32 be32(int i) const
    {
        return (quint32(at(i)) << 24) | (quint32(at(i + 1)) << 16) | (quint32(at(i + 2)) << 8)
            | quint32(at(i + 3));
    }
    // Here missing bytes are the high ones, so a short field still gives the right small number:
    // 10 27 alone reads as 10000.
    quint32 le32(int i) const
    {
        return quint32(at(i)) | (quint32(at(i + 1)) << 8) | (quint32(at(i + 2)) << 16)
            | (quint32(at(i + 3)) << 24);
    }
    // Up to n bytes from i, never past the field's end.
    QByteArray bytes(int i, int n) const
    {
        // The count is cut at the field's end, but bytes of the field that lie past the received
        // packet are still appended, as zeros.
        QByteArray out;
        for (int k = i; k < i + n && k < len; ++k)
            out.append(char(at(k)));
        return out;
    }
};

// Lives for one packet. The three lists may be null, and each field handler decides for itself
// what it skips then. raws is filled by the E3, E6 and E8 forms but not by E2 or E7, so records
// and raws match by index only in packets without those two.
class Mk1Decoder
{
public:
    Mk1Decoder(MobData& rec_, bool& statusBit_, QList<MobData>* records_,
               QList<QByteArray>* replies_, QList<QByteArray>* raws_, bool convert_)
        : rec(rec_), statusBit(statusBit_), records(records_), replies(replies_), raws(raws_),
          convert(convert_)
    {
    }

    void decodeField(const Field& f);
    void complete();

    // Collects TUtils flags by OR while the fields are decoded; ParceMK1 returns it.
    int result = 0;

private:
    // With convert off, the raw 32 bits pass through as a signed number.
    int coordinate(quint32 raw) const
    {
        return convert ? TUtils::ConvertCoordinates(int(raw)) : int(raw);
    }
    // Sensors 97 to 101 count as alarms only while the sensor-14 mark is on, so the same reading
    // is flagged or not depending on whether a status byte setting the mark came before it.
    bool alarmFor(int number, double value) const
    {
        return number >= 97 && number <= 101 && value > 0 && mark14;
    }
    void statusField(quint8 s);
    void sensorAlarmField(int number);
    void liveRecordE2(const Field& f);
    void fixedRecordsE3(const Field& f);
    void variableRecords(const Field& f);
    void variableItem(const Field& f, int pos, int size);
    void shortRecordsE7(const Field& f);
    void startRecord();
    void appendFlagSensors(quint8 flags);
    void putWork(int type, double value, int status = 0)
    {
        Sensor s = makeSensor(type, value, status);
        TUtils::lSensorAdd(&work, &s);
    }

    MobData& rec;
    bool& statusBit;
    QList<MobData>* records;
    QList<QByteArray>* replies;
    QList<QByteArray>* raws;
    bool convert;

    // Live status fields and status items inside black-box records share this mark, so it carries
    // over from one record to the next and between the two kinds.
    bool mark14 = false; // the sensor-14 mark, changed only by status bytes
    // These three record that a reading has been appended, so that complete() does not add a zero
    // beside it.
    bool seen49 = false;
    bool seen76 = false;
    bool seen106 = false;
    MobData work; // black-box working record, one per packet
    // Sensor numbers of the eight channel bytes in an E3 record. They are kept for the whole
    // packet because a later E3 field may come without its own header.
    std::array<quint8, 8> channels{};
    bool haveChannels = false;
};

// Splits the status byte into sensors 15, 13 and 14. For 0x42, sensor 15 is 1 with status 15,
// sensor 13 is 0 with status 15 since bits 0x30 are not both set, and sensor 14 is 1 with status
// 15, which turns the mark on.
void Mk1Decoder::statusField(quint8 s)
{
    if (s & 0x40)
        rec.sensors.append(makeSensor(15, 1, 15));
    else
        rec.sensors.append(makeSensor(15, 0, 0));
    if ((s & 0x30) == 0x30)
        rec.sensors.append(makeSensor(13, 1, 0));
    else
        rec.sensors.append(makeSensor(13, 0, 15));
    // Bit 0x04 wins over 0x02: with both set, sensor 14 is 2 and the mark goes off.
    if (s & 0x04) {
        rec.sensors.append(makeSensor(14, 2));
        mark14 = false;
    } else if (s & 0x02) {
        rec.sensors.append(makeSensor(14, 1, 15));
        mark14 = true;
    } else {
        rec.sensors.append(makeSensor(14, 0));
        mark14 = false;
    }
    if (s & 0x04)
        rec.sensors.append(makeSensor(50, 4));
    result |= TUtils::Mk1Status;
    // Written only when a status field arrives; without one the caller's value stays as it was.
    statusBit = (s & 0x01) != 0;
}

// Raises the alarm status on readings of this sensor that are already in the record, keeping their
// values. A reading that comes later in the packet is not touched, so when none is found a new one
// with value 1 stands in for it.
void Mk1Decoder::sensorAlarmField(int number)
{
    bool found = false;
    for (Sensor& s : rec.sensors) {
        if (s.type == number) {
            s.status = 15;
            found = true;
        }
    }
    if (!found) {
        rec.sensors.append(makeSensor(number, 1, 15));
        if (number == 76)
            seen76 = true;
        if (number == 106)
            seen106 = true;
    }
}

// Byte 0 is the tag and the value starts at byte 1. A repeated time, position, speed or course
// overwrites the earlier one, while sensor readings are appended and can occur twice.
void Mk1Decoder::decodeField(const Field& f)
{
    const int tag = f.at(0);
    switch (tag) {
    case 1:
        rec.time_unix = int(f.le32(1));
        return;
    case 2:
        rec.sens_1 = coordinate(f.le32(1));
        return;
    case 3:
        rec.sens_2 = coordinate(f.le32(1));
        return;
    case 4:
        rec.sens_3 = speedFromCode(f.at(1));
        return;
    case 5:
        rec.sens_4 = courseFromCode(f.at(1));
        return;
    case 11:
        // Position, speed, course and time in one field of 15 bytes with its tag, equal to tags 2,
        // 3, 4, 5 and 1 together.
        rec.sens_1 = coordinate(f.le32(1));
        rec.sens_2 = coordinate(f.le32(5));
        rec.sens_3 = speedFromCode(f.at(9));
        rec.sens_4 = courseFromCode(f.at(10));
        rec.time_unix = int(f.le32(11));
        return;
    case 12:
        statusField(f.at(1));
        return;
    case 15:
        sensorAlarmField(f.at(1));
        return;
    case 20:
        rec.sensors.append(makeSensor(20, odometerFromRaw(f.le32(1))));
        return;
    case 47:
        return;
    case 49:
        // The signed byte is moved up to 0..255: 0x80 gives 0, 0x00 gives 128 and 0x7F gives 255.
        rec.sensors.append(makeSensor(49, int(qint8(f.at(1))) + 128));
        seen49 = true;
        return;
    case 50:
        // One field gives two sensors: byte 1 less 21 for sensor 50, and a big-endian float from
        // bytes 2 to 5 for sensor 56.
        rec.sensors.append(makeSensor(50, int(f.at(1)) - 21));
        rec.sensors.append(makeSensor(56, floatFromBits(f.be32(2))));
        return;
    case 52:
        if (replies)
            replies->append(f.bytes(0, f.len));
        return;
    case 65:
        rec.sensors.append(makeSensor(65, GetExternalSupplyValue(f.at(1))));
        return;
    case 66: {
        // Low external supply: flagged like the record forms flag it.
        const bool low = f.at(1) <= 94;
        rec.sensors.append(makeSensor(66, low ? 1 : 0, low ? 15 : 0));
        return;
    }
    case 72:
        rec.sensors.append(makeSensor(72, qint8(f.at(1)) > 16 ? 1 : 0));
        return;
    case 95: {
        // Bits 1 to 4 become sensors 57 to 60; bit 0 is ignored. For 0x0A, sensors 57 and 59 are 1
        // and the other two 0.
        const quint8 b = f.at(1);
        for (int bit = 1; bit <= 4; ++bit)
            rec.sensors.append(makeSensor(56 + bit, (b >> bit) & 1));
        return;
    }
    case 112:
    case 113:
    case 150:
    case 151:
    case 161:
    case 162:
    case 163:
    case 164:
    case 165:
        rec.sensors.append(makeSensor(tag, f.be16(1)));
        return;
    case 114:
    case 115:
    case 122:
    case 123:
        rec.sensors.append(makeSensor(tag, f.be32(1)));
        return;
    case 117:
    case 118:
    case 119:
    case 120:
    case 121: {
        // The field length, tag included, tells the width: 5 means four value bytes and 3 means
        // two. Any other length gives 0.
        double v = 0;
        if (f.len == 5)
            v = f.be32(1);
        else if (f.len == 3)
            v = f.be16(1);
        rec.sensors.append(makeSensor(tag, v));
        return;
    }
    case 140:
        if (replies) {
            // The flag is set only together with an appended reply, so a caller who passes no list
            // does not see it.
            replies->append(f.bytes(0, f.len));
            result |= TUtils::Mk1Reply8C;
        }
        return;
    case 171:
        // Adding 0.5 before floor rounds to the nearest whole number: 100 gives 1853.25 and so
        // 1853.
        rec.sensors.append(makeSensor(171, std::floor(f.be16(1) * kKnotsToKmh * 10.0 + 0.5)));
        return;
    case 172:
    case 173:
    case 174:
        rec.sensors.append(makeSensor(tag, f.len == 3 ? f.be16(1) : 0));
        return;
    case 0xE2:
        liveRecordE2(f);
        return;
    case 0xE3:
        fixedRecordsE3(f);
        return;
    case 0xE4:
        if (replies) {
            replies->append(f.bytes(0, 3));
            result |= TUtils::Mk1ReplyE4;
        }
        return;
    case 0xE5:
        if (replies)
            replies->append(f.bytes(0, 3));
        return;
    case 0xE6:
    case 0xE8:
        variableRecords(f);
        return;
    case 0xE7:
        shortRecordsE7(f);
        return;
    default: {
        // Any tag without a case of its own is taken as a sensor number with a one-byte value.
        const int value = f.at(1);
        rec.sensors.append(makeSensor(tag, value, alarmFor(tag, value) ? 15 : 0));
        if (tag == 76)
            seen76 = true;
        if (tag == 106)
            seen106 = true;
        return;
    }
    }
}

// Gives the live record a zero for sensors 49, 76 and 106 when no field brought them. Run before
// the last field it could add a zero beside a real reading.
void Mk1Decoder::complete()
{
    if (!seen49)
        rec.sensors.append(makeSensor(49, 0));
    if (!seen76)
        rec.sensors.append(makeSensor(76, 0));
    if (!seen106)
        rec.sensors.append(makeSensor(106, 0));
}

// Sets the id alone. Position, time and sensors left from the previous record stay until the
// caller overwrites or clears them.
void Mk1Decoder::startRecord()
{
    work.id = rec.id;
}

// The black-box counterpart of statusField: it does not touch mark14, and sensors 13 and 14 get no
// alarm status.
void Mk1Decoder::appendFlagSensors(quint8 flags)
{
    if (flags & 0x40)
        work.sensors.append(makeSensor(15, 1, 15));
    else
        work.sensors.append(makeSensor(15, 0, 0));
    work.sensors.append(makeSensor(13, (flags & 0x30) == 0x30 ? 1 : 0));
    work.sensors.append(makeSensor(14, (flags & 0x02) ? 1 : 0));
}

// Bytes 1 to 19 hold position, time, speed, course, odometer and flags; byte 20 is the number of
// extra readings and byte 21 their size. Without both lists nothing is decoded and no flag is set.
void Mk1Decoder::liveRecordE2(const Field& f)
{
    if (!replies || !records)
        return;
    startRecord();
    work.sens_1 = coordinate(f.le32(1));
    work.sens_2 = coordinate(f.le32(5));
    work.time_unix = int(f.le32(9));
    // Short fields read 0 past their end, which gives speed and course 0 as required.
    work.sens_3 = speedFromCode(f.at(13));
    work.sens_4 = courseFromCode(f.at(14));
    work.sensors.append(makeSensor(49, 3));
    work.sensors.append(makeSensor(54, 4));
    work.sensors.append(makeSensor(20, odometerFromRaw(f.le32(15))));
    appendFlagSensors(f.at(19));
    const int pairs = f.at(20);
    // Only readings of two bytes, a sensor number and its value, are understood. The count is one
    // byte, so the loop ends after at most 255 turns.
    if (f.at(21) == 2 && pairs != 0) {
        for (int i = 0; i < pairs; ++i) {
            const int number = f.at(22 + 2 * i);
            const quint8 b = f.at(23 + 2 * i);
            if (number == 72)
                work.sensors.append(makeSensor(72, b > 16 ? 1 : 0));
            else if (number == 66)
                work.sensors.append(makeSensor(66, b <= 94 ? 1 : 0, b <= 94 ? 15 : 0));
            else
                work.sensors.append(makeSensor(number, b));
        }
    }
    records->append(work);
    work.sensors.clear();
    result |= TUtils::Mk1BlackBox;
}

// A zero in byte 1 announces a header: two bytes echoed in the reply, then eight channel numbers,
// with records from byte 12. Otherwise records start at byte 2 and use the channels of an earlier
// E3 field. With a header and a length of 74, two records are read, at bytes 12 and 43.
void Mk1Decoder::fixedRecordsE3(const Field& f)
{
    if (!records || !replies || !raws)
        return;
    constexpr int kRecordSize = 31;
    int o = 2;
    if (f.at(1) == 0) {
        QByteArray head(1, char(0xE3));
        head += f.bytes(2, 2);
        replies->append(head);
        for (int k = 0; k < 8; ++k)
            channels[size_t(k)] = f.at(4 + k);
        haveChannels = true;
        o = 12;
    }
    // The test is on the start of a record, so a last record cut short is still stored, its
    // missing bytes read as 0.
    for (; o < f.len; o += kRecordSize) {
        startRecord();
        work.sens_1 = coordinate(f.le32(o));
        work.sens_2 = coordinate(f.le32(o + 4));
        work.time_unix = int(f.le32(o + 8));
        work.sens_3 = speedFromCode(f.at(o + 12));
        work.sens_4 = courseFromCode(f.at(o + 13));
        work.sensors.append(makeSensor(49, 3));
        work.sensors.append(makeSensor(54, 4));
        work.sensors.append(makeSensor(20, odometerFromRaw(f.le32(o + 14))));
        appendFlagSensors(f.at(o + 18));
        // Without an earlier header the channel numbers are unknown: the channels are left out.
        if (haveChannels) {
            for (int k = 0; k < 8; ++k) {
                const int p = o + 19 + k;
                const int number = channels[size_t(k)];
                const quint8 b = f.at(p);
                if (number == 65) {
                    const int volts = GetExternalSupplyValue(b);
                    work.sensors.append(makeSensor(65, volts, volts < 8 ? 15 : 0));
                } else if (number == 72) {
                    work.sensors.append(makeSensor(72, b > 16 ? 1 : 0));
                } else if (number == 66) {
                    work.sensors.append(makeSensor(66, b <= 94 ? 1 : 0, b <= 94 ? 15 : 0));
                } else if (number == 150 || number == 151 || (number >= 162 && number <= 165)) {
                    // A wide value begins at its own channel's byte and runs on into the bytes of
                    // the following channels.
                    work.sensors.append(makeSensor(number, f.be16(p)));
                } else if (number >= 117 && number <= 121) {
                    // Four bytes are read only if the field still has them; otherwise the value is
                    // taken from two.
                    const bool wide = f.len - p >= 4;
                    work.sensors.append(makeSensor(number, wide ? double(f.be32(p)) : f.be16(p)));
                } else {
                    work.sensors.append(makeSensor(number, b));
                }
            }
        }
        const quint8 state = f.at(o + 27);
        // The byte counts only with 0xA in its high half and some low bit set. The highest set bit
        // decides: 0xA6 has 0x04 and 0x02 and gives 2, while 0xA1 gives the default 1.
        if ((state >> 4) == 0xA && (state & 0x0F) != 0) {
            int v = 1;
            if (state & 0x08)
                v = 3;
            else if (state & 0x04)
                v = 2;
            else if (state & 0x02)
                v = 0;
            work.sensors.append(makeSensor(50, v));
        }
        records->append(work);
        raws->append(f.bytes(o, kRecordSize));
        // The copy is already in the list; clearing here keeps these appended readings out of the
        // next record.
        work.sensors.clear();
    }
    result |= TUtils::Mk1BlackBox;
}

// Decodes one item into the working record. size counts the tag too, so a size of 3 means two
// value bytes. Numbers here are little-endian, unlike most multi-byte sensor values of the live
// fields.
void Mk1Decoder::variableItem(const Field& f, int pos, int size)
{
    const int tag = f.at(pos);
    const int valueBytes = size - 1;
    // Value byte i of this item (0-based); nothing past the item.
    auto vb = [&](int i) -> quint8 { return i < valueBytes ? f.at(pos + 1 + i) : 0; };
    // One little-endian number; longer items keep their low 32 bits.
    quint32 v = 0;
    for (int i = 0; i < valueBytes && i < 4; ++i)
        v |= quint32(vb(i)) << (8 * i);

    switch (tag) {
    case 1:
        work.time_unix = int(v);
        return;
    case 2:
        work.sens_1 = coordinate(v);
        return;
    case 3:
        work.sens_2 = coordinate(v);
        return;
    case 4:
        work.sens_3 = speedFromCode(v);
        return;
    case 5:
        work.sens_4 = courseFromCode(v);
        return;
    case 11:
    case 47:
        return;
    case 12: {
        const quint8 s = quint8(v);
        putWork(15, (s & 0x40) ? 1 : 0, (s & 0x40) ? 15 : 0);
        putWork(13, (s & 0x30) == 0x30 ? 1 : 0);
        if (s & 0x04) {
            putWork(14, 2);
            mark14 = false;
        } else if (s & 0x02) {
            putWork(14, 1);
            mark14 = true;
        } else {
            putWork(14, 0);
            mark14 = false;
        }
        return;
    }
    case 15:
    case 31:
        // The value is itself a sensor number: tags 15 and 31 set that sensor to 1 with alarm
        // status, and tag 33 sets it to 0 without.
        putWork(int(qint16(v)), 1, 15);
        return;
    case 20:
        putWork(20, odometerFromRaw(v));
        return;
    case 33:
        putWork(int(qint16(v)), 0);
        return;
    case 50: {
        putWork(50, int(vb(0)) - 21);
        // The float is big-endian and follows the first value byte, so it is put together from
        // single bytes instead of being taken from v.
        const quint32 bits = (quint32(vb(1)) << 24) | (quint32(vb(2)) << 16)
            | (quint32(vb(3)) << 8) | quint32(vb(4));
        putWork(56, floatFromBits(bits));
        return;
    }
    case 65: {
        const int volts = GetExternalSupplyValue(int(v & 0xFF));
        putWork(65, volts, volts < 8 ? 15 : 0);
        return;
    }
    case 66:
        putWork(66, v <= 94 ? 1 : 0, v <= 94 ? 15 : 0);
        return;
    case 95: {
        const quint8 b = vb(0);
        for (int bit = 1; bit <= 4; ++bit)
            putWork(56 + bit, (b >> bit) & 1);
        return;
    }
    default:
        putWork(tag, v, alarmFor(tag, v) ? 15 : 0);
        return;
    }
}

// Each record is a length byte, one skipped byte, then groups of a count, an item size and that
// many items. A zero in byte 1 means that two bytes to echo precede the records. The working
// record is not cleared between records, so a position or time that a record omits keeps the value
// of the one before.
void Mk1Decoder::variableRecords(const Field& f)
{
    if (!records || !replies || !raws)
        return;
    int o = 2;
    if (f.at(1) == 0) {
        QByteArray head(1, char(f.at(0)));
        head += f.bytes(2, 2);
        replies->append(head);
        o = 4;
    }
    while (o < f.len) {
        const int start = o;
        // The length byte counts within the field, modulo 256 as the block does.
        const int end = (start + f.at(start)) & 0xFF;
        const int limit = qMin(end, f.len);
        // Past the length byte and the byte after it: every record moves on by at least two
        // bytes, so a length of 0 (or one that wraps behind the start) cannot stall the walk.
        int pos = start + 2;
        startRecord();
        while (pos < limit) {
            const int count = f.at(pos);
            const int size = f.at(pos + 1);
            pos += 2;
            // Items of size 0 hold not even a tag: the group is skipped.
            if (size == 0)
                continue;
            // The record's end is tested only between groups; inside a group just the field's end
            // stops the items.
            for (int k = 0; k < count && pos < f.len; ++k) {
                variableItem(f, pos, size);
                pos += size;
            }
        }
        putWork(49, 3);
        putWork(54, 4);
        records->append(work);
        // The last item may step past the field, so the length is capped at the field's end.
        raws->append(f.bytes(start, qMin(pos, f.len) - start));
        // The next record starts where the walk stopped, which need not be the end given by the
        // length byte.
        o = pos;
    }
    result |= TUtils::Mk1BlackBox;
}

// Whole records of 22 bytes follow the tag and a remainder is ignored: a length of 45 gives two
// records, at bytes 1 and 23. The black-box flag is set even when there is no list to fill.
void Mk1Decoder::shortRecordsE7(const Field& f)
{
    result |= TUtils::Mk1BlackBox;
    if (!records)
        return;
    constexpr int kRecordSize = 22;
    constexpr std::array<int, 7> kNumbers{65, 66, 72, 112, 113, 114, 115};
    const int count = (f.len - 1) / kRecordSize;
    for (int r = 0; r < count; ++r) {
        const int o = 1 + r * kRecordSize;
        startRecord();
        work.sens_1 = coordinate(f.le32(o));
        work.sens_2 = coordinate(f.le32(o + 4));
        work.time_unix = int(f.le32(o + 8));
        // This form's speed byte is stored as it is, without the knots factor.
        work.sens_3 = f.at(o + 12);
        work.sens_4 = courseFromCode(f.at(o + 13));
        work.sensors.append(makeSensor(49, 3));
        work.sensors.append(makeSensor(54, 4));
        // Seven one-byte values from offset 15, in the order of kNumbers, stored without scaling
        // or alarm status.
        for (size_t k = 0; k < kNumbers.size(); ++k)
            work.sensors.append(makeSensor(kNumbers[k], f.at(o + 15 + int(k))));
        records->append(work);
        work.sensors.clear();
    }
}

quint8 byteAt(const QByteArray& packet, int i)
{
    return i >= 0 && i < packet.size() ? quint8(packet.at(i)) : 0;
}

// Splits the groups of a field packet into fields. False when the groups do not frame the
// declared length.
bool frameFields(const QByteArray& packet, QVector<Field>& fields, QString& why)
{
    // The declared length is little-endian and counts from the packet's first byte. Received bytes
    // beyond it are accepted.
    const int L = byteAt(packet, 5) | (byteAt(packet, 6) << 8);
    if (L < 2 || L > packet.size()) {
        why = QStringLiteral("declared length %1 does not fit the %2 received bytes")
                  .arg(L)
                  .arg(packet.size());
        return false;
    }
    int pos = kFirstGroup;
    // The last two bytes of the declared length are not read as a group header.
    while (pos < L - 2) {
        // The count is signed: a negative one sets no number of fields, and the group runs until a
        // field starts at or past the declared length.
        const int count = qint8(byteAt(packet, pos));
        int size = byteAt(packet, pos + 1);
        pos += 2;
        if (count == 0)
            continue;
        int taken = 0;
        for (;;) {
            const int fieldStart = pos;
            // Each field starting with E2 takes one byte off the group's size, and the smaller
            // size stays for the fields after it.
            if (byteAt(packet, fieldStart) == 0xE2)
                --size;
            // A size that has dropped to 0 would never move on: the packet is malformed.
            if (size <= 0) {
                why = QStringLiteral("field size %1 at byte %2").arg(size).arg(fieldStart);
                return false;
            }
            Field f;
            f.packet = &packet;
            f.start = fieldStart;
            f.len = size;
            fields.append(f);
            pos += size;
            ++taken;
            if ((count > 0 && taken == count) || fieldStart >= L)
                break;
        }
    }
    // For a declared length of 19, one group of two 4-byte fields goes from byte 7 to 17, which is
    // the length less 2 and is accepted.
    if (pos != L && pos != L - 2 && pos != L + 1) {
        why = QStringLiteral("groups end at byte %1, declared length %2").arg(pos).arg(L);
        return false;
    }
    return true;
}

} // namespace

// Checks the head and the framing without decoding or logging. On success why is set to an empty
// text.
bool TUtils::isMk1FieldPacket(const QByteArray& packet, QString* why)
{
    if (packet.size() < kMinPacketSize || byteAt(packet, 0) != kPacketStart || byteAt(packet, 1) != kFieldPacket) {
        if (why)
            *why = QStringLiteral("no field packet");
        return false;
    }
    QVector<Field> fields;
    QString reason;
    const bool framed = frameFields(packet, fields, reason);
    if (why)
        *why = reason;
    return framed;
}

// Returns the collected flags, or 0 for a packet that is foreign or malformed; a well-framed
// packet with no flagged field gives 0 too. The caller's record is not cleared first, so its old
// sensors remain and new ones are appended.
int TUtils::ParceMK1(QByteArray& packet, MobData& rec, bool& statusBit, QList<MobData>* records,
                     QList<QByteArray>* replies, QList<QByteArray>* raws, bool convert)
{
    if (packet.size() < kMinPacketSize || byteAt(packet, 0) != kPacketStart)
        return 0;
    const quint8 kind = byteAt(packet, 1);
    if (kind == kMemoryPacket && packet.size() == kMemoryPacketSize) {
        // The id is a signed 16-bit number, so 0xFFFF becomes -1. Memory packets carry it one byte
        // earlier than field packets.
        rec.id = qint16(quint16((byteAt(packet, 2) << 8) | byteAt(packet, 3)));
        rec.time_unix = -1;
        if (replies)
            replies->append(packet.right(kMemoryBodySize));
        return Mk1BlockMemory;
    }
    if (kind != kFieldPacket)
        return 0;

    rec.id = qint16(quint16((byteAt(packet, 3) << 8) | byteAt(packet, 4)));

    QVector<Field> fields;
    QString why;
    // All groups are framed before any field is decoded, so a malformed packet changes nothing in
    // the record but its id.
    if (!frameFields(packet, fields, why)) {
        logMessage(QStringLiteral("MK1: malformed packet of object %1 (%2 bytes): %3")
                       .arg(rec.id)
                       .arg(packet.size())
                       .arg(why));
        return 0;
    }

    Mk1Decoder decoder(rec, statusBit, records, replies, raws, convert);
    for (const Field& f : fields)
        decoder.decodeField(f);
    decoder.complete();
    return decoder.result;
}
