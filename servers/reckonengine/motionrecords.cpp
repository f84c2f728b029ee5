/*
 * Streams motion and speeding records as a count followed by fields in a fixed order, and evens
 * out a pair of interval lists. Each reader mirrors its writer, so a change of field order or
 * width has to be made on both sides at once. Readers replace what the target list held and report
 * failure only through the stream's status.
 */
#include "servers/reckonengine/motionrecords.h"

bool DateList::cutToShorter()
{
    if (starts.size() == ends.size())
        return false;
    // With 5 starts and 4 ends, n is 4 and the fifth start is dropped, so end(i) exists for every
    // i below count().
    const int n = qMin(starts.size(), ends.size());
    starts = starts.mid(0, n);
    ends = ends.mid(0, n);
    return true;
}

namespace {

template <class List>
QDataStream& writeSegments(QDataStream& out, const List& list)
{
    out << qint32(list.size());
    for (const Segment& s : list)
        out << s.begin << s.end << s.duration << s.value << s.x << s.y << s.kind;
    return out;
}

} // namespace

QDataStream& operator<<(QDataStream& out, const QList<Segment>& list)
{
    return writeSegments(out, list);
}

QDataStream& operator<<(QDataStream& out, const QVector<Segment>& list)
{
    return writeSegments(out, list);
}

QDataStream& operator>>(QDataStream& in, QList<Segment>& list)
{
    list.clear();
    qint32 n = 0;
    in >> n;
    // A zero or negative count reads nothing, and a count larger than the data stops at the first
    // failed read.
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        Segment s;
        in >> s.begin >> s.end >> s.duration >> s.value >> s.x >> s.y >> s.kind;
        // An entry cut off midway is dropped; the whole ones before it stay in the list.
        if (in.status() == QDataStream::Ok)
            list.append(s);
    }
    return in;
}

QDataStream& operator<<(QDataStream& out, const QList<speeding>& list)
{
    out << qint32(list.size());
    for (const speeding& s : list)
        out << s.begin << s.end << s.peakSpeed << s.averageSpeed << s.x << s.y;
    return out;
}

QDataStream& operator>>(QDataStream& in, QList<speeding>& list)
{
    list.clear();
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        speeding s;
        in >> s.begin >> s.end >> s.peakSpeed >> s.averageSpeed >> s.x >> s.y;
        if (in.status() == QDataStream::Ok)
            list.append(s);
    }
    return in;
}

QDataStream& operator>>(QDataStream& in, DateList& dates)
{
    in >> dates.starts >> dates.ends;
    return in;
}

QDataStream& operator<<(QDataStream& out, const DateList& dates)
{
    out << dates.starts << dates.ends;
    return out;
}
