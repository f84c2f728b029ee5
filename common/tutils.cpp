/*
 * Converts between device bytes and program values, and edits a record's sensor list. Coordinates
 * and dates are read through small BCD helpers that take bytes past the end as zero, so short
 * input never reads out of range. The checksum functions share one constant table, and nothing
 * else is kept between calls.
 */
#include "common/tutils.h"

#include <QDate>
#include <QTime>

#include <array>
#include <cmath>

TUtils::TUtils(QObject* parent)
    : QObject(parent)
{
}

int TUtils::lSensorAdd(MobData* rec, Sensor* sensor)
{
    bool found = false;
    // The loop goes on after a match, so duplicates of one type are all updated; any field other
    // than these three keeps its old value.
    for (Sensor& s : rec->sensors) {
        if (s.type == sensor->type) {
            s.mark = sensor->mark;
            s.value = sensor->value;
            s.status = sensor->status;
            found = true;
        }
    }
    if (!found)
        rec->sensors.append(*sensor);
    return 0;
}

bool SensorExist(const MobData& rec, short type)
{
    for (const Sensor& s : rec.sensors) {
        if (s.type == type)
            return true;
    }
    return false;
}

bool TUtils::isAlarm(const MobData& rec)
{
    for (const Sensor& s : rec.sensors) {
        if (s.type == 15)
            return s.status != 0;
    }
    return false;
}

QString TUtils::TypeToString(short)
{
    return tr("Unknow");
}

int TUtils::ConvertCoordinates(int value)
{
    // Division truncates toward zero, so both parts keep the input's sign. 553000000 (55 degrees
    // 30 minutes) splits into 55 and 3000000; the minutes scale to 5000000, giving 555000000, or
    // 55.5 degrees.
    const int q = value / 10000000;
    const int r = value - q * 10000000;
    const double result = double(q) * 10000000.0 + double(r) * 1000000.0 / 600000.0;
    // Inputs near the int32 limits give results just past them; wrap like the 32-bit field
    // arithmetic around it instead of converting an out-of-range double.
    return int(quint32(qint64(std::trunc(result))));
}

namespace {

// Three BCD bytes as six decimal digits; a letter anywhere makes the whole field 0.
quint32 bcdDigits(const QByteArray& data, int from)
{
    quint32 digits = 0;
    for (int i = from; i < from + 3; ++i) {
        const quint8 b = i < data.size() ? quint8(data.at(i)) : 0;
        const quint8 hi = b >> 4;
        const quint8 lo = b & 0x0F;
        if (hi > 9 || lo > 9)
            return 0;
        digits = digits * 100 + hi * 10 + lo;
    }
    return digits;
}

quint32 decodeCoordinate(const QByteArray& data, int from, bool convert)
{
    const quint32 degrees = from < data.size() ? quint8(data.at(from)) : 0;
    // Unsigned because the largest value, (255 * 1000000 + 999999) * 10 = 2559999990, exceeds a
    // signed int. Hex bytes 37 30 00 00 give 553000000.
    quint32 value = (degrees * 1000000u + bcdDigits(data, from + 1)) * 10u;
    if (convert)
        value = quint32(TUtils::ConvertCoordinates(int(value)));
    return value;
}

bool isCoordinateMarker(quint32 value)
{
    // Hex bytes 7F FF FF FF match the second value: the BCD letters zero the minutes, leaving
    // 1270000000, which ConvertCoordinates returns unchanged.
    return value == 2550000000u || value == 1270000000u || value == 0xFFFFFFFFu;
}

int bcdByte(const QByteArray& data, int i)
{
    const quint8 b = i < data.size() ? quint8(data.at(i)) : 0;
    if ((b >> 4) > 9 || (b & 0x0F) > 9)
        return 0;
    return (b >> 4) * 10 + (b & 0x0F);
}

} // namespace

void TUtils::getCoords(const QByteArray& data, unsigned int& first, unsigned int& second,
                       bool convert, bool keep)
{
    const quint32 a = decodeCoordinate(data, 0, convert);
    const quint32 b = decodeCoordinate(data, 4, convert);
    if (!keep || !isCoordinateMarker(a))
        first = a;
    if (!keep || !isCoordinateMarker(b))
        second = b;
}

QDateTime TUtils::getDateTime(const QByteArray& data)
{
    // A letter in the day or month byte, or a missing byte, reads as 0; QDate rejects that, so the
    // result is invalid.
    const QDate date(bcdByte(data, 2) + 2000, bcdByte(data, 1), bcdByte(data, 0));
    const QTime time(bcdByte(data, 3), bcdByte(data, 4), bcdByte(data, 5), 0);
    // QDateTime turns an invalid time into midnight; a bad time field must stay invalid.
    if (!time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::LocalTime);
}

QByteArray TUtils::intToBinDec(int value)
{
    const quint32 tens = quint32(value / 10);
    const quint32 units = quint32(value % 10);
    return QByteArray(1, char(((tens << 4) | units) & 0xFF));
}

QByteArray TUtils::dateTimeToHex(const QDateTime& dateTime)
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    // Two-digit year code: year - 2000 for 2000..2127, 0 for anything the device cannot hold.
    int yearCode = (d.year() + 48) % 256;
    if (yearCode < 0)
        yearCode += 256;
    // 2024 gives 2072 % 256 = 24; 1999 gives 2047 % 256 = 255 and so becomes 0.
    if (yearCode >= 128)
        yearCode = 0;
    QByteArray out;
    out += intToBinDec(d.day());
    out += intToBinDec(d.month());
    out += intToBinDec(yearCode);
    out += intToBinDec(t.hour());
    out += intToBinDec(t.minute());
    out += intToBinDec(t.second());
    return out;
}

int GetExternalSupplyValue(int raw)
{
    // Higher bits are ignored: 356 (0x164) is looked up as 100 and gives 14.
    const int b = raw & 0xFF;
    if (b <= 34)
        return 0;
    if (b <= 56)
        return 6;
    if (b <= 63)
        return 7;
    if (b <= 70)
        return 8;
    if (b <= 85)
        return 10;
    if (b <= 99)
        return 12;
    if (b <= 113)
        return 14;
    if (b <= 128)
        return 16;
    if (b <= 143)
        return 18;
    if (b <= 156)
        return 20;
    if (b <= 172)
        return 22;
    return 24;
}

namespace {

constexpr std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // Each entry is the register after eight bit steps on one byte: for 1, seven shifts reach
        // 0x8000 and the eighth leaves 0x1021.
        quint16 crc = quint16(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
        table[size_t(i)] = crc;
    }
    return table;
}

constexpr std::array<quint16, 256> kCrcTable = makeCrcTable();

} // namespace

quint16 CRC_CCITT(const QByteArray& data, bool zeroStart)
{
    quint16 crc = zeroStart ? 0x0000 : 0xFFFF;
    // The register's top byte combined with the data byte picks the entry that replaces eight bit
    // steps. Empty data returns the start value.
    for (const char c : data)
        crc = quint16((crc << 8) ^ kCrcTable[((crc >> 8) ^ quint8(c)) & 0xFF]);
    return crc;
}

void Append_CRC_CCITT(QByteArray& data, bool zeroStart)
{
    // Computed before anything is appended. With the high byte first, CRC_CCITT over the extended
    // data and the same start gives 0, which a receiver can test.
    const quint16 crc = CRC_CCITT(data, zeroStart);
    data.append(char(crc >> 8));
    data.append(char(crc & 0xFF));
}

int TUtils::GetVersion(QByteArray& answer, unsigned int& version)
{
    if (answer.size() != 8 || answer.at(0) != 'R' || answer.mid(5, 3) != "555")
        return 0;
    // The quint8 casts stop bytes from 0x80 up from sign-extending into the higher bytes. A
    // refused answer leaves version untouched.
    version = quint32(quint8(answer.at(1))) | (quint32(quint8(answer.at(2))) << 8)
        | (quint32(quint8(answer.at(3))) << 16) | (quint32(quint8(answer.at(4))) << 24);
    return 1;
}

int TUtils::ParceAnswer(QByteArray&)
{
    return 0;
}
