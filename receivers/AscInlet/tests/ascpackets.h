#pragma once

// ASC packets for the tests, built field by field from the protocol's tables.

#include <QByteArray>

#include <cstring>

namespace asc {

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline QByteArray le(quint64 v, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

inline QByteArray lef(float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return le(bits, 4);
}

// Identification: control byte kind 3, the 15-character device number, padding to 34 bytes.
inline QByteArray identification(const QByteArray& number)
{
    QByteArray p = hex("AA 55 22 03") + number.left(15).leftJustified(15, '\0');
    return p + QByteArray(34 - p.size(), '\0');
}

struct Data
{
    quint8 control = 0x00;
    quint16 number = 7;   // sensor 0
    quint16 flags = 0;    // F
    float lat = 55.75f;
    float lon = 37.5f;
    quint16 course = 3599;
    quint16 speed = 605;
    quint32 time = 0;
    quint16 voltage = 12345; // sensor 65, millivolts
    quint16 second = 0;      // the second block's number (sensor 145)
    quint16 fuel[3] = {0, 0, 0};

    QByteArray bytes() const
    {
        QByteArray p = hex("AA 55 22");
        p.append(char(control));
        p.append(char(0));
        p += le(number, 2) + le(flags, 2) + lef(lat) + lef(lon) + le(course, 2) + le(speed, 2) + QByteArray(5, '\0')
            + le(time, 4) + le(voltage, 2) + QByteArray(2, '\0');
        if (control & 0x04)
            p += hex("01020304");
        if (control & 0x08)
            p += le(0xBEEF, 2) + le(second, 2) + QByteArray(8, '\x11');
        if (control & 0x10)
            p += QByteArray(8, '\x22');
        if (control & 0x20)
            p += le(fuel[0], 2) + le(fuel[1], 2) + le(fuel[2], 2);
        return p;
    }
};

// A calibration table of (x, y) points.
inline QByteArray table(std::initializer_list<std::pair<quint16, quint16>> points)
{
    QByteArray t;
    for (const auto& p : points)
        t += le(p.first, 2) + le(p.second, 2);
    return t;
}

} // namespace asc
