#pragma once

// The two EGTS check sums, shared by the receiver and the relay: CRC-8 of the transport header
// (polynomial 0x31, start 0xFF) and CRC-16 of the frame data (0x1021, start 0xFFFF), both most
// significant bit first, without reflection or final XOR.

#include <QtGlobal>

namespace egtscrc {

struct Tables
{
    quint8 t8[256];
    quint16 t16[256];
    Tables()
    {
        for (int i = 0; i < 256; ++i) {
            quint8 c = quint8(i);
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 0x80) ? quint8((c << 1) ^ 0x31) : quint8(c << 1);
            t8[i] = c;
            quint16 w = quint16(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                w = (w & 0x8000) ? quint16((w << 1) ^ 0x1021) : quint16(w << 1);
            t16[i] = w;
        }
    }
};

inline const Tables& tables()
{
    static const Tables t;
    return t;
}

inline quint8 crc8(const char* data, int size)
{
    const Tables& t = tables();
    quint8 crc = 0xFF;
    for (int i = 0; i < size; ++i)
        crc = t.t8[crc ^ uchar(data[i])];
    return crc;
}

inline quint16 crc16(const char* data, int size)
{
    const Tables& t = tables();
    quint16 crc = 0xFFFF;
    for (int i = 0; i < size; ++i)
        crc = quint16((crc << 8) ^ t.t16[((crc >> 8) ^ uchar(data[i])) & 0xFF]);
    return crc;
}

} // namespace egtscrc
