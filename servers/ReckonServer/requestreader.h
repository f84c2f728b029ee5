#pragma once

// Request fields read with their counts checked against the bytes that are left: a count that
// its bytes cannot hold marks the stream corrupt instead of reserving room for it.

#include "servers/reckonengine/motionrecords.h"

#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QString>

namespace request {

inline bool countFits(QDataStream& in, quint32 n, qint64 minBytesEach)
{
    if (in.status() != QDataStream::Ok)
        return false;
    const qint64 left = in.device() ? in.device()->bytesAvailable() : 0;
    if (qint64(n) * minBytesEach > left) {
        in.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    return true;
}

template <class T>
QList<T> readList(QDataStream& in, qint64 minBytesEach)
{
    QList<T> out;
    quint32 n = 0;
    in >> n;
    if (!countFits(in, n, minBytesEach))
        return out;
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        T v;
        in >> v;
        out.append(v);
    }
    return out;
}

inline QList<int> ints(QDataStream& in) { return readList<int>(in, 4); }
inline QList<bool> bools(QDataStream& in) { return readList<bool>(in, 1); }

// A selection by name keeps every id under a name (a group name may carry several), in the
// order QDataStream gives them back.
inline QMultiMap<QString, int> selection(QDataStream& in)
{
    QMultiMap<QString, int> out;
    quint32 n = 0;
    in >> n;
    if (!countFits(in, n, 8))
        return out;
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        QString k;
        qint32 v = 0;
        in >> k >> v;
        if (in.status() == QDataStream::Ok)
            out.insert(k, v);
    }
    return out;
}

inline DateList dates(QDataStream& in)
{
    DateList d;
    d.starts = ints(in);
    d.ends = ints(in);
    return d;
}

} // namespace request
