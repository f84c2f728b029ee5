#pragma once

// GalileoSky packets for the tests, built tag by tag; the CRC is computed here bit by bit, apart
// from the decoder's table-driven one.

#include <QByteArray>

namespace galileo {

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

inline quint16 crc16(const QByteArray& b)
{
    quint16 c = 0xFFFF;
    for (char ch : b) {
        c ^= quint8(ch);
        for (int i = 0; i < 8; ++i)
            c = (c & 1) ? quint16((c >> 1) ^ 0xA001) : quint16(c >> 1);
    }
    return c;
}

inline QByteArray tag(quint8 t, quint64 value, int n)
{
    return QByteArray(1, char(t)) + le(value, n);
}

inline QByteArray deviceTag(quint16 number) { return tag(0x04, number, 2); }
inline QByteArray recordNumberTag(quint16 n) { return tag(0x10, n, 2); }
inline QByteArray timeTag(quint32 t) { return tag(0x20, t, 4); }
inline QByteArray statusTag(quint16 w) { return tag(0x40, w, 2); }

// Satellites and validity in one byte, latitude and longitude in 1e-6 degree.
inline QByteArray positionTag(quint8 satsAndValidity, qint32 lat, qint32 lon)
{
    return QByteArray(1, char(0x30)) + QByteArray(1, char(satsAndValidity)) + le(quint32(lat), 4) + le(quint32(lon), 4);
}

inline QByteArray speedTag(quint16 tenths, quint16 courseTenths)
{
    return QByteArray(1, char(0x33)) + le(tenths, 2) + le(courseTenths, 2);
}

// The head packet a tracker sends first: hardware and firmware version, IMEI, device number.
inline QByteArray headRecord(quint16 number, const QByteArray& imei = QByteArray("868204001530934"))
{
    return tag(0x01, 0x11, 1) + tag(0x02, 0xDF, 1) + QByteArray(1, char(0x03)) + imei + deviceTag(number);
}

// 0x01, the body length (bit 15 as given), the body, the CRC low byte first.
inline QByteArray packet(const QByteArray& body, bool bit15 = false, qint32 crc = -1)
{
    QByteArray p(1, char(0x01));
    p += le(quint32(body.size()) | (bit15 ? 0x8000u : 0u), 2);
    p += body;
    return p + le(crc >= 0 ? quint32(crc) : crc16(p), 2);
}

inline QByteArray ackOf(const QByteArray& packet)
{
    return QByteArray(1, char(0x02)) + packet.right(2);
}

} // namespace galileo
