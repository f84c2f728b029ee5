#pragma once

// Records that the engine fills and the reports stream: motion segments, speeding runs and the
// report intervals of a request.

#include <QDataStream>
#include <QList>
#include <QVector>
#include <QtGlobal>

struct Segment
{
    qint32 begin = 0;
    qint32 end = 0;
    qint32 duration = 0;
    double value = 0.0; // km
    qint64 x = 0;
    qint64 y = 0;
    qint8 kind = 0; // 0 stop, 1 motion, 2 connection gap, 3 satellite loss
};

Q_DECLARE_TYPEINFO(Segment, Q_PRIMITIVE_TYPE);

struct speeding
{
    qint64 x = 0;
    qint64 y = 0;
    double peakSpeed = 0.0;
    double averageSpeed = 0.0;
    qint32 begin = 0;
    qint32 end = 0;
};

// Interval i covers begin(i) <= t < end(i), Unix seconds.
struct DateList
{
    QList<int> starts;
    QList<int> ends;

    int count() const { return starts.size(); }
    int begin(int i) const { return starts.at(i); }
    int end(int i) const { return ends.at(i); }
    // Lists of unequal length are cut to the shorter; returns whether anything was cut.
    bool cutToShorter();
};

// qint32 count, then 37 bytes per entry: begin, end, duration, value, x, y, kind.
QDataStream& operator<<(QDataStream& out, const QList<Segment>& list);
QDataStream& operator<<(QDataStream& out, const QVector<Segment>& list);
QDataStream& operator>>(QDataStream& in, QList<Segment>& list);
// qint32 count, then 40 bytes per entry: begin, end, max speed, mean speed, x, y.
QDataStream& operator<<(QDataStream& out, const QList<speeding>& list);
QDataStream& operator>>(QDataStream& in, QList<speeding>& list);
// Two QList<int>: the starts, then the ends.
QDataStream& operator>>(QDataStream& in, DateList& dates);
QDataStream& operator<<(QDataStream& out, const DateList& dates);
