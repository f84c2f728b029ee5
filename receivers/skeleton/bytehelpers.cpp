#include "receivers/skeleton/bytehelpers.h"

#include <QtEndian>

QByteArray From_F8F8(const QByteArray& body)
{
    QByteArray out;
    out.reserve(body.size());
    const int n = body.size();
    for (int i = 0; i < n; ++i) {
        const char c = body.at(i);
        if (uchar(c) != 0x1B) {
            out.append(c);
            continue;
        }
        // A lone escape at the end: the missing byte counts as 0.
        const uchar next = i + 1 < n ? uchar(body.at(i + 1)) : 0;
        out.append(char(next ^ 0x1B));
        ++i;
    }
    return out;
}

QByteArray To_F8F8(const QByteArray& body)
{
    QByteArray out;
    out.reserve(body.size() + 8);
    out.append(char(0xF8));
    for (char c : body) {
        const uchar b = uchar(c);
        if (b == 0xF8 || b == 0x1B) {
            out.append(char(0x1B));
            out.append(char(b ^ 0x1B));
        } else {
            out.append(c);
        }
    }
    out.append(char(0xF8));
    return out;
}

QByteArray AsciiToHex(const QByteArray& digits)
{
    QByteArray out;
    out.reserve(digits.size() / 2 + 1);
    for (int i = 0; i < digits.size(); ++i) {
        const int c = uchar(digits.at(i));
        if (i % 2 == 0) {
            out.append(char(uchar(c - 0x30)));
        } else {
            const int x = uchar(out.at(out.size() - 1));
            out[out.size() - 1] = char(uchar(x * 16 + c - 0x30));
        }
    }
    return out;
}

int digitGroup(const char* data, int size, int pos, int n)
{
    if (pos < 0 || pos >= size || n <= 0)
        return 0;
    if (n > 2)
        n = 2;
    if (pos + n > size)
        n = size - pos;
    int b = uchar(data[pos]) - 0x30;
    if (n == 2)
        b = b * 16 + uchar(data[pos + 1]) - 0x30;
    return HexToDec(uchar(b));
}

float calibrate(const QByteArray& rate, double x, qint8& status)
{
    const int points = rate.size() / 4;
    if (points <= 0) {
        status = 15;
        return 0;
    }
    const uchar* p = reinterpret_cast<const uchar*>(rate.constData());
    for (int i = 0; i < points; ++i) {
        const double X = qFromLittleEndian<quint16>(p + i * 4);
        const double Y = qFromLittleEndian<quint16>(p + i * 4 + 2);
        if (X < x)
            continue;
        status = 0;
        if (i == 0)
            return float(Y); // nothing below the first point to interpolate with
        const double Xp = qFromLittleEndian<quint16>(p + (i - 1) * 4);
        const double Yp = qFromLittleEndian<quint16>(p + (i - 1) * 4 + 2);
        if (X == Xp)
            return float(Y);
        return float(Y - (Y - Yp) / (X - Xp) * (X - x));
    }
    status = 15;
    return float(qFromLittleEndian<quint16>(p + (points - 1) * 4 + 2));
}

namespace {

struct CrcA001Table
{
    quint16 t[256];
    CrcA001Table()
    {
        for (int i = 0; i < 256; ++i) {
            quint16 c = quint16(i);
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) ? quint16((c >> 1) ^ 0xA001) : quint16(c >> 1);
            t[i] = c;
        }
    }
};

const CrcA001Table CrcA001;

} // namespace

quint16 crc16A001(const char* data, int size, quint16 start)
{
    quint16 crc = start;
    for (int i = 0; i < size; ++i)
        crc = quint16((crc >> 8) ^ CrcA001.t[(crc ^ uchar(data[i])) & 0xFF]);
    return crc;
}
