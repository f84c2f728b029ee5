#pragma once

// Mercurial frames for the tests, built field by field from the protocol's table.

#include <QByteArray>

namespace mercurial {

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline QByteArray be(quint64 v, int n)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[n - 1 - i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

struct Frame
{
    quint8 type = 0x01;
    quint64 number = 864209;
    quint8 state = 0x80;
    quint32 time = 0;
    qint32 lat = 5575000;   // 1e-5 degree
    qint32 lon = 3750000;
    quint16 speed = 605;    // tenths
    qint8 satellites = 9;   // offset 38
    quint8 inputs = 0;      // offset 39
    quint16 course = 3599;  // tenths
    QByteArray tail;        // bytes after offset 41

    QByteArray bytes() const
    {
        QByteArray f = hex("10 02 00 2A");
        f.append(char(type));
        f += hex("00 00") + be(number, 8);
        f.append(char(state));
        f += be(time, 4) + be(quint32(lat), 4) + be(quint32(lon), 4) + hex("00 00") + be(speed, 2) + QByteArray(6, '\0');
        f.append(char(satellites));
        f.append(char(inputs));
        f += be(course, 2);
        return f + tail;
    }
};

} // namespace mercurial
