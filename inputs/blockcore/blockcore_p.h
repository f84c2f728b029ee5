#pragma once

// Helpers the BlockCore files share (sensors, the sent-seconds list, gaps, bytes, times); not for
// other modules.

#include "inputs/blockcore/blockcore.h"
#include "receivers/skeleton/decoder.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>

#include <algorithm>
#include <limits>

#define TR(text) QCoreApplication::translate("TKernelInputPoint", text)

namespace BlockCoreParts {

inline Sensor makeSensor(int type, double value, int status = 0)
{
    return Sensor(255, qint16(type), float(value), qint8(status));
}

inline bool sentBefore(const ParvekObj& b, quint32 t)
{
    return std::binary_search(b.sentSeconds.cbegin(), b.sentSeconds.cend(), t);
}

inline void markSent(ParvekObj& b, quint32 t)
{
    auto it = std::lower_bound(b.sentSeconds.begin(), b.sentSeconds.end(), t);
    if (it != b.sentSeconds.end() && *it == t)
        return;
    b.sentSeconds.insert(it, t);
    if (b.sentSeconds.size() > ParvekObj::MaxSentSeconds)
        b.sentSeconds.removeFirst();
}

// Ready gaps that overlap or touch become one, so that no second is read twice: the earliest
// start, the latest end, and the state before the earliest start (the block's own rather than a
// server notice's when both start together).
inline void mergeGaps(QList<TimeInterval>& gaps)
{
    for (int i = 0; i < gaps.size(); ++i) {
        if (!gaps.at(i).ready)
            continue;
        for (int j = i + 1; j < gaps.size();) {
            TimeInterval& a = gaps[i];
            const TimeInterval& c = gaps.at(j);
            if (!c.ready || qint64(c.from) > qint64(a.to) + 1 || qint64(a.from) > qint64(c.to) + 1) {
                ++j;
                continue;
            }
            if (c.from < a.from || (c.from == a.from && a.notice && !c.notice)) {
                a.data = c.data;
                a.notice = c.notice;
            }
            a.from = qMin(a.from, c.from);
            a.to = qMax(a.to, c.to);
            a.notify = a.notify || c.notify;
            a.command = a.command || c.command;
            a.requeued = a.requeued && c.requeued;
            gaps.removeAt(j);
            j = i + 1; // the wider gap may now meet one it passed
        }
    }
}

inline quint8 byteAt(const QByteArray& d, int i)
{
    return i >= 0 && i < d.size() ? quint8(d.at(i)) : 0;
}

inline quint32 le(const QByteArray& d, int pos, int n)
{
    quint32 v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | byteAt(d, pos + i);
    return v;
}

// Packed decimal digits of n bytes read as one decimal number; a nibble above 9 makes it 0.
inline quint32 bcd(const QByteArray& d, int pos, int n)
{
    quint32 v = 0;
    for (int i = 0; i < n; ++i) {
        const quint8 b = byteAt(d, pos + i);
        if ((b >> 4) > 9 || (b & 0x0F) > 9)
            return 0;
        v = v * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    return v;
}

// Six BCD bytes (day, month, year - 2000, hour, minute, second) as UTC Unix seconds; -1 when they
// make no date and time the archive can hold. Computed directly: going through the local zone costs a time-zone file
// look-up per call.
inline qint64 utcTime(const QByteArray& d, int pos)
{
    if (d.size() < pos + 6)
        return -1;
    auto field = [&](int i) {
        const quint8 b = byteAt(d, pos + i);
        return ((b >> 4) <= 9 ? (b >> 4) * 10 : 0) + ((b & 0x0F) <= 9 ? (b & 0x0F) : 0);
    };
    const qint64 t = utcSeconds(2000 + field(2), field(1), field(0), field(3), field(4), field(5));
    // Records carry 32-bit signed seconds: a date past 2038 is as impossible as day 0.
    return t <= std::numeric_limits<qint32>::max() ? t : -1;
}

inline QDateTime fromUnix(quint32 t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(t), Qt::UTC);
}

inline bool hasSensor(const MobData& r, int type, double value)
{
    for (const Sensor& s : r.sensors) {
        if (s.type == type && s.value == float(value))
            return true;
    }
    return false;
}

inline QByteArray streamOf(const MobData& r)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << r;
    return bytes;
}

inline MobData eventRecord(int objectId, quint32 t)
{
    MobData r;
    r.id = objectId;
    r.time_unix = int(t);
    return r;
}

} // namespace BlockCoreParts
