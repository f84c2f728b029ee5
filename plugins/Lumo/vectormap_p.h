#pragma once

// Helpers the vector map's files share; not for other modules.

#include <QByteArray>
#include <QString>
#include <QTextCodec>

namespace NSMap {

inline QString decode1251(const QByteArray& b)
{
    static QTextCodec* codec = QTextCodec::codecForName("CP1251");
    return codec ? codec->toUnicode(b) : QString::fromLatin1(b);
}

// Layer table colours: red, green, blue in bits 8..31, alpha in 0..7 (0 opaque) -> 0xAARRGGBB.
inline quint32 tableColour(qint32 c, bool withAlpha)
{
    const quint32 u = quint32(c);
    quint32 a = u & 0xff;
    if (!withAlpha || a == 0)
        a = 255;
    return (a << 24) | (u >> 8);
}

} // namespace NSMap
