#pragma once

// Black-box data as tests build it: plain record dumps (text pages of 62-digit records of 31
// bytes), MK7 dump lines (MK1 field packets 0xA4 0xD5 written as hexadecimal text), and the block
// protocol's BCD, time and coordinate pieces that block tests share.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "common/tutils.h"

// One record of a plain dump, as the block stores it.
struct BlackBoxRecord
{
    qint32 x = 0;            // packed degrees and minutes: degrees * 1e7 + minutes * 1e5
    qint32 y = 0;
    quint32 time = 0;        // Unix seconds
    quint8 speed = 0;        // knots
    quint8 course = 0;       // units of 2 degrees
    quint32 odometer = 0;
    quint8 flags = 0;        // bit 6 alarm, bits 5 and 4 both set: 13, bit 1: guard (14)
    quint8 inputs[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    quint8 mode = 0xAF;      // 0xAF: no mode
};

// The 62 upper-case hexadecimal digits of a record (multi-byte fields little-endian).
QByteArray blackBoxRecordDigits(const BlackBoxRecord& record);

// Writer of a plain dump: header lines and data lines in the order they are added.
class BlackBoxDumpWriter
{
public:
    void date(const QString& text);
    void pageNumber(int page);
    void modem(quint32 number);              // written in hexadecimal
    void sensors(const QList<int>& types);   // sensor numbers of input bytes 0 to 7
    // Records on one data line (so a line of n records holds 62n digits), plus tail characters.
    void records(const QList<BlackBoxRecord>& list, const QByteArray& tail = QByteArray());
    void line(const QByteArray& text);       // any other line, as it stands

    QByteArray bytes() const { return text; }
    bool save(const QString& fileName, QString* error = nullptr) const;

private:
    QByteArray text;
};

// MK7 dump lines: MK1 field packets.
namespace mk7 {

// Header (0xA4 0xD5, a spare byte, block number big-endian, declared length little-endian), the
// groups and the two closing bytes.
QByteArray fieldPacket(const QByteArray& groups, quint16 block);
// A group of one field.
QByteArray oneField(const QByteArray& field);
// A status field (tag 12): bit 6 alarm, bit 1 guard.
QByteArray statusField(quint8 status);
// A live time field (tag 1).
QByteArray timeField(quint32 time);
// One short stored record (22 bytes): X, Y, time, speed (km/h), course / 2, a spare byte and
// the bytes of sensors 65, 66, 72, 112, 113, 114 and 115.
QByteArray shortRecord(qint32 x, qint32 y, quint32 time, quint8 speed, quint8 course,
                       const QByteArray& sensors = QByteArray(7, '\0'));
// The 0xE7 field of up to 11 short records.
QByteArray shortRecordsField(const QList<QByteArray>& records);
// A packet as a dump line: upper-case hexadecimal digits and a line end.
QByteArray line(const QByteArray& packet);

} // namespace mk7

// Pieces of the block protocol, shared by the block tests.
namespace blockpkt {

inline QByteArray bcd(int value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i) {
        const int two = value % 100;
        value /= 100;
        out[i] = char(((two / 10) << 4) | (two % 10));
    }
    return out;
}

inline QByteArray time6(const QDateTime& t)
{
    return TUtils::dateTimeToHex(t.toUTC());
}

// Degrees and minutes as the block writes them: a degree byte and MMmmmm in BCD.
inline QByteArray coordinate(int degrees, int minutesTimes10000)
{
    QByteArray out(1, char(degrees));
    out += bcd(minutesTimes10000, 3);
    return out;
}

// The coordinate in 1e-7 degree that such bytes decode to.
inline int units(int degrees, int minutesTimes10000)
{
    return degrees * 10000000 + int(qint64(minutesTimes10000) * 1000 / 60);
}

// A black-box record of 22 bytes.
inline QByteArray bbRecord(int type, const QDateTime& t, const QByteArray& contents)
{
    QByteArray r(2, '\0');
    r.append(char(type));
    r += time6(t);
    QByteArray c = contents.left(13);
    c.append(QByteArray(13 - c.size(), '\0'));
    r += c;
    return r;
}

inline QByteArray motion(const QDateTime& t, int latDeg, int latMin, int lonDeg, int lonMin, int speed, int course)
{
    QByteArray c = coordinate(latDeg, latMin) + coordinate(lonDeg, lonMin) + bcd(speed, 2) + bcd(course, 2);
    return bbRecord(16, t, c);
}

} // namespace blockpkt
