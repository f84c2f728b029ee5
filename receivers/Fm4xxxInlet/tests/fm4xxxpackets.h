/*
 * Builds tracker messages from the inside out: Avl::bytes() writes one record, data() puts codec
 * and counts around the records, and packet() adds preamble, length and CRC. The defaults give a
 * well-formed message; the codec, count and crc arguments let a test spoil one part while the rest
 * stays right.
 */
#pragma once

// FM4XXX messages for the tests, built field by field; the CRC is computed here bit by bit,
// apart from the decoder's table-driven one.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace fm4 {

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Writes the low n bytes, highest first: be(150, 2) is 00 96.
inline QByteArray be(quint64 v, int n)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[n - 1 - i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

inline quint16 crc16(const QByteArray& b)
{
    quint16 c = 0;
    for (char ch : b) {
        c ^= quint8(ch);
        for (int i = 0; i < 8; ++i)
            c = (c & 1) ? quint16((c >> 1) ^ 0xA001) : quint16(c >> 1);
    }
    return c;
}

inline QByteArray imei(const QByteArray& digits)
{
    return be(quint64(digits.size()), 2) + digits;
}

using Elements = QList<QPair<quint8, quint64>>;

struct Avl
{
    quint64 ms = 1700000000000ull;
    quint8 priority = 0;
    qint32 lon = 375000000;
    qint32 lat = 557500000;
    quint16 altitude = 150;
    quint16 angle = 90;
    qint8 satellites = 9;
    quint16 speed = 60;
    Elements one, two, four, eight;

    QByteArray bytes() const
    {
        QByteArray r = be(ms, 8);
        r.append(char(priority));
        r += be(quint32(lon), 4) + be(quint32(lat), 4) + be(altitude, 2) + be(angle, 2);
        r.append(char(satellites));
        r += be(speed, 2);
        r.append(char(0));
        r.append(char(one.size() + two.size() + four.size() + eight.size()));
        // The groups go out in the order of their value widths, and an empty group still writes
        // its zero count byte, as the decoder expects four counts.
        const QList<QPair<const Elements*, int>> groups = {{&one, 1}, {&two, 2}, {&four, 4}, {&eight, 8}};
        for (const auto& g : groups) {
            r.append(char(g.first->size()));
            for (const auto& e : *g.first) {
                r.append(char(e.first));
                r += be(e.second, g.second);
            }
        }
        return r;
    }
};

// The data field: codec, count, records, count.
inline QByteArray data(const QList<Avl>& records, quint8 codec = 8, int count = -1)
{
    QByteArray d;
    d.append(char(codec));
    // A given count replaces the real one here and at the end, which makes a field that claims
    // more records than it holds.
    d.append(char(count >= 0 ? count : records.size()));
    for (const Avl& r : records)
        d += r.bytes();
    d.append(char(count >= 0 ? count : records.size()));
    return d;
}

// The whole packet around a data field; crc < 0: the right one.
inline QByteArray packet(const QByteArray& field, qint64 crc = -1)
{
    // The crc may use the full four bytes, so a test can also fill the half that the decoder
    // ignores.
    return be(0, 4) + be(quint32(field.size()), 4) + field + be(crc >= 0 ? quint64(crc) : crc16(field), 4);
}

inline QByteArray ack(quint32 n)
{
    return be(n, 4);
}

} // namespace fm4
