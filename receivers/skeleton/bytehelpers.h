#pragma once

// Byte helpers shared by the receivers: 0xF8 framing, packed decimal digits, calibration tables.

#include <QByteArray>

// The body between two 0xF8 markers, unescaped (0x1B b stands for b ^ 0x1B; a lone trailing
// 0x1B stands for itself).
QByteArray From_F8F8(const QByteArray& body);
// 0xF8, the escaped body (0xF8 -> 1B E3, 0x1B -> 1B 00), 0xF8.
QByteArray To_F8F8(const QByteArray& body);

// A packed decimal byte: high nibble tens, low nibble units; a nibble above 9 counts as 0.
inline int HexToDec(uchar b)
{
    const int high = b >> 4;
    const int low = b & 0x0F;
    return (high <= 9 ? high * 10 : 0) + (low <= 9 ? low : 0);
}
// One nibble by the same rule.
inline int nibbleDec(int n)
{
    return n <= 9 ? n : 0;
}

// ASCII digits packed two to a byte ("47" -> 0x47, "123" -> 0x12 0x03).
QByteArray AsciiToHex(const QByteArray& digits);

// The value of one or two decimal digit characters as AsciiToHex and HexToDec read them together.
// data + pos, n characters (1 or 2); characters past end read as nothing.
int digitGroup(const char* data, int size, int pos, int n);

// A calibration table ("Rate" of a sensor): points of two unsigned 16-bit little-endian numbers
// (input, output) in ascending input order; every whole point is used.
// Returns the output for input x: linear between the two points around x (status 0); at or
// below the first point's input its output (status 0); above the last input the last output
// with status 15. An empty table gives 0 with status 15.
float calibrate(const QByteArray& rate, double x, qint8& status);

// CRC-16 with the reflected polynomial 0xA001 and no final inversion: from start 0xFFFF it is
// CRC-16/MODBUS, from 0 CRC-16/ARC.
quint16 crc16A001(const char* data, int size, quint16 start);
