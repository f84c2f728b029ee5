#pragma once

// Radio-modem frames for tests and stand-ins: payloads laid out as the stations send them
// (payload index = frame index - 1), framed by radio::buildFrame.

#include "inputs/Radioinlet/radiodecoder.h"

#include <QByteArray>

namespace radiotest {

inline void put16(QByteArray& p, int at, quint16 v)
{
    p[at] = char(v >> 8);
    p[at + 1] = char(v & 0xFF);
}

inline QByteArray newData(quint16 modem, char fix, quint8 xdeg, quint16 xmin, quint8 ydeg, quint16 ymin, qint8 s0 = 0)
{
    QByteArray p(19, '\x11');
    p[3] = 3;
    put16(p, 4, modem);
    p[7] = fix;
    p[8] = char(xdeg);
    put16(p, 9, xmin);
    p[11] = char(ydeg);
    put16(p, 12, ymin);
    p[18] = char(s0);
    return p;
}

// time: six BCD bytes (day, month, year-2000, hour, minute, second); coords: eight bytes.
inline QByteArray nav(quint16 modem, const QByteArray& time, const QByteArray& coords, quint16 speedBcd,
                      quint16 courseBcd, quint8 state, quint8 b24 = 0, quint8 b25 = 0, quint8 b26 = 0,
                      quint8 b27 = 0, qint8 s0 = 0)
{
    QByteArray p(28, '\0');
    put16(p, 1, modem);
    p[3] = 0;
    for (int i = 0; i < 6; ++i)
        p[4 + i] = time.at(i);
    for (int i = 0; i < 8; ++i)
        p[10 + i] = coords.at(i);
    put16(p, 18, speedBcd);
    put16(p, 20, courseBcd);
    p[22] = char(state);
    p[23] = char(b24);
    p[24] = char(b25);
    p[25] = char(b26);
    p[26] = char(b27);
    p[27] = char(s0);
    return p;
}

inline QByteArray status(quint16 modem, const QByteArray& time, quint64 counter, quint16 voltage)
{
    QByteArray p(32, '\0');
    put16(p, 1, modem);
    p[3] = 1;
    for (int i = 0; i < 6; ++i)
        p[4 + i] = time.at(i);
    for (int i = 0; i < 5; ++i)
        p[10 + i] = char((counter >> (8 * i)) & 0xFF);
    p[25] = char(voltage & 0xFF);
    p[26] = char(voltage >> 8);
    return p;
}

// 2024-05-01 12:00:ss UTC as BCD bytes, and its Unix time.
inline QByteArray bcdTime(int second)
{
    return QByteArray::fromHex("010524120000").left(5) + char(((second / 10) << 4) | (second % 10));
}
constexpr int kBaseTime = 1714564800; // 2024-05-01 12:00:00 UTC

// 55 deg 45.1234 min N, 37 deg 37.5000 min E.
inline QByteArray moscow()
{
    return QByteArray::fromHex("37451234" "25375000");
}

} // namespace radiotest
