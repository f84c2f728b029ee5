#pragma once

// EGTS packets for the tests, built field by field from the protocol's tables. The checks are
// computed here bit by bit, apart from the decoder's table-driven ones.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QVector>
#include <QtEndian>

namespace egts {

inline quint8 crc8(const QByteArray& b)
{
    quint8 c = 0xFF;
    for (char ch : b) {
        c ^= quint8(ch);
        for (int i = 0; i < 8; ++i)
            c = (c & 0x80) ? quint8((c << 1) ^ 0x31) : quint8(c << 1);
    }
    return c;
}

inline quint16 crc16(const QByteArray& b)
{
    quint16 c = 0xFFFF;
    for (char ch : b) {
        c ^= quint16(quint8(ch) << 8);
        for (int i = 0; i < 8; ++i)
            c = (c & 0x8000) ? quint16((c << 1) ^ 0x1021) : quint16(c << 1);
    }
    return c;
}

inline QByteArray le(quint32 v, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A whole packet: header (HL 11, or 16 with the route fields), body, body check.
inline QByteArray packet(quint16 pid, quint8 pt, const QByteArray& body, bool route = false)
{
    QByteArray h;
    h.append(char(0x01));
    h.append(char(0x00));
    h.append(char(route ? 0x23 : 0x03));
    h.append(char(route ? 16 : 11));
    h.append(char(0x00));
    h += le(quint32(body.size()), 2) + le(pid, 2);
    h.append(char(pt));
    if (route)
        h += hex("0100 0200 05");
    h.append(char(crc8(h)));
    if (body.isEmpty())
        return h;
    return h + body + le(crc16(body), 2);
}

// A service record; oid < 0: without OID.
inline QByteArray sdr(quint16 rn, quint8 sst, const QByteArray& data, qint64 oid = -1)
{
    QByteArray r = le(quint32(data.size()), 2) + le(rn, 2);
    r.append(char(oid >= 0 ? 0x01 : 0x00));
    if (oid >= 0)
        r += le(quint32(oid), 4);
    r.append(char(sst));
    r.append(char(sst));
    return r + data;
}

inline QByteArray sub(quint8 srt, const QByteArray& data)
{
    QByteArray s;
    s.append(char(srt));
    return s + le(quint32(data.size()), 2) + data;
}

inline QByteArray termIdentity(quint32 tid, quint8 flags = 0, const QByteArray& rest = QByteArray())
{
    QByteArray d = le(tid, 4);
    d.append(char(flags));
    return sub(1, d + rest);
}

inline QByteArray dispatcherIdentity(quint32 did)
{
    QByteArray d;
    d.append(char(0x00));
    return sub(5, d + le(did, 4) + QByteArray("platform"));
}

const quint32 TimeBase = 1262304000;

inline quint32 ntmOf(int y, int mo, int d, int h, int mi, int s)
{
    return quint32(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch()) - TimeBase;
}

// EGTS_SR_POS_DATA data (21 bytes, or `size` when given).
inline QByteArray posData(quint32 ntm, quint32 lat, quint32 lon, quint8 flg, quint16 spd, quint8 dir, quint32 odm,
                          int size = 21)
{
    QByteArray d = le(ntm, 4) + le(lat, 4) + le(lon, 4);
    d.append(char(flg));
    d += le(spd, 2);
    d.append(char(dir));
    d += le(odm, 3);
    d.append(char(0x00)); // DIN
    d.append(char(0x00)); // SRC
    return d.left(size);
}

inline QByteArray pos(const QByteArray& data)
{
    return sub(16, data);
}

// The acknowledgement as the response table lays it out: one service record numbered pid with a
// record response for each record number.
inline QByteArray answer(quint16 pid, const QVector<quint16>& rns)
{
    QByteArray body = le(pid, 2);
    body.append(char(0x00));
    QByteArray responses;
    for (quint16 rn : rns) {
        responses.append(char(0x00));
        responses += le(3, 2) + le(rn, 2);
        responses.append(char(0x00));
    }
    body += le(quint32(responses.size()), 2) + le(pid, 2);
    body.append(char(0x00));
    body.append(char(0x01));
    body.append(char(0x01));
    body += responses;
    QByteArray h = hex("01 00 02 0b 00") + le(quint32(body.size()), 2) + le(pid, 2);
    h.append(char(0x00));
    h.append(char(crc8(h)));
    return h + body + le(crc16(body), 2);
}

} // namespace egts
