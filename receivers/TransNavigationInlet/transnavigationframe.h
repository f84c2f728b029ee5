#pragma once

// The TransNavigation frame, shared by the receiver (its answers) and the relay (its packages):
// "~~", the u32 length of the whole frame, six zero bytes, the blocks, and one check byte that
// is the XOR of every byte before it. Numbers are little-endian.

#include <QByteArray>
#include <QtEndian>

namespace tnframe {

constexpr int Header = 12;

inline quint8 xorOf(const char* data, int size)
{
    quint8 x = 0;
    for (int i = 0; i < size; ++i)
        x ^= quint8(data[i]);
    return x;
}

inline void appendU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    out.append(b, 4);
}

inline void appendU16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian<quint16>(v, b);
    out.append(b, 2);
}

// The frame around blocks that are already built.
inline QByteArray frame(const QByteArray& blocks)
{
    QByteArray f;
    f.reserve(Header + blocks.size() + 1);
    f.append("~~", 2);
    appendU32(f, quint32(Header + blocks.size() + 1));
    f.append(6, '\0');
    f.append(blocks);
    f.append(char(xorOf(f.constData(), f.size())));
    return f;
}

} // namespace tnframe
