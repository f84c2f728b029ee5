#pragma once

// Wialon IPS messages and retranslator packets for the tests, built from the protocols' tables.

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <cstring>

namespace wialon {

inline QByteArray be32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

inline QByteArray be16(quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    return QByteArray(b, 2);
}

inline QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

inline QByteArray leDouble(double v)
{
    quint64 bits = 0;
    std::memcpy(&bits, &v, 8);
    char b[8];
    qToLittleEndian(bits, b);
    return QByteArray(b, 8);
}

inline QByteArray beDouble(double v)
{
    quint64 bits = 0;
    std::memcpy(&bits, &v, 8);
    char b[8];
    qToBigEndian(bits, b);
    return QByteArray(b, 8);
}

inline QByteArray be64(quint64 v)
{
    char b[8];
    qToBigEndian(v, b);
    return QByteArray(b, 8);
}

// A data block: type 0x0BBB, size, attribute 1, data type, name, NUL, value.
inline QByteArray block(const QByteArray& name, quint8 dataType, const QByteArray& value)
{
    QByteArray content;
    content.append(char(0x01));
    content.append(char(dataType));
    content += name;
    content.append('\0');
    content += value;
    return QByteArray("\x0b\xbb", 2) + be32(quint32(content.size())) + content;
}

inline QByteArray posinfo(double lon, double lat, double alt, quint16 speed, quint16 course, int satellites = -1)
{
    QByteArray v = leDouble(lon) + leDouble(lat) + leDouble(alt) + be16(speed) + be16(course);
    if (satellites >= 0)
        v.append(char(satellites));
    return block("posinfo", 2, v);
}

// A whole packet: size (little-endian), UID, NUL, time, flags, blocks.
inline QByteArray packet(const QByteArray& uid, quint32 time, const QByteArray& blocks)
{
    const QByteArray body = uid + QByteArray(1, '\0') + be32(time) + be32(1) + blocks;
    return le32(quint32(body.size())) + body;
}

} // namespace wialon
