#pragma once

// Helpers of the decoder tests. Records as one line of text, so that tests can hold their
// expected records in tables:
//   "r 376175300 557558200 45 270 1714565940 | 13=1/0 21=9/0"
// (kind, X, Y, speed, course, time | type=value/status of every sensor in order).

#include "common/recordmessage.h"
#include "receivers/skeleton/decoder.h"

#include <QDateTime>
#include <QStringList>

// Seconds since the epoch of a UTC date and time.
inline int utc(int y, int mo, int d, int h, int mi, int s)
{
    return int(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch());
}

// Values with `precision` significant digits.
inline QString describeSensors(const QList<Sensor>& sensors, int precision = 6)
{
    QStringList parts;
    for (const Sensor& s : sensors)
        parts << QStringLiteral("%1=%2/%3").arg(s.type).arg(QString::number(double(s.value), 'g', precision)).arg(s.status);
    return parts.join(QLatin1Char(' '));
}

inline QString describeRecord(char kind, const MobData& r, int precision = 6)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 | %7")
        .arg(QChar(kind))
        .arg(r.sens_1)
        .arg(r.sens_2)
        .arg(r.sens_3)
        .arg(r.sens_4)
        .arg(r.time_unix)
        .arg(describeSensors(r.sensors, precision));
}

inline QString describeRecord(const RecordMessage& m, int precision = 6)
{
    return describeRecord(char(m.kind), m.record, precision);
}

// The same with the object id first: "12 r 376175300 ...".
inline QString describeObjectRecord(const RecordMessage& m, int precision = 6)
{
    return QString::number(m.record.id) + QLatin1Char(' ') + describeRecord(m, precision);
}

inline QString recordText(char kind, int x, int y, int speed, int course, int time, const QString& sensors)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 | %7").arg(QChar(kind)).arg(x).arg(y).arg(speed).arg(course).arg(time).arg(sensors);
}

inline QString objectRecordText(int object, char kind, int x, int y, int speed, int course, int time, const QString& sensors)
{
    return QString::number(object) + QLatin1Char(' ') + recordText(kind, x, y, speed, course, time, sensors);
}

// Feeds each read to the decoder as the kernel does (appended to the connection's buffer, one
// decode per read) and returns everything the reads produced. With stopOnClose, the reads after
// one whose output closes the connection are not fed (the kernel would have closed it).
inline DecodeOutput feedReads(ReceiverDecoder& decoder, ConnectionState& conn, const DecodeEnv& env,
                              const QList<QByteArray>& reads, bool stopOnClose = false)
{
    DecodeOutput all;
    for (const QByteArray& r : reads) {
        conn.buffer.append(r);
        DecodeOutput out;
        decoder.decode(conn, env, out);
        all.binds += out.binds;
        all.records += out.records;
        all.answers += out.answers;
        all.actions += out.actions;
        all.information += out.information;
        all.display += out.display;
        all.log += out.log;
        all.warnings += out.warnings;
        all.close = all.close || out.close;
        if (out.close)
            all.closeReason = out.closeReason;
        all.identified = all.identified || out.identified;
        if (out.close && stopOnClose)
            break;
    }
    return all;
}

// Byte arrays as spaced hex text, for readable comparisons.
inline QStringList hexList(const QVector<QByteArray>& list)
{
    QStringList out;
    for (const QByteArray& a : list)
        out << QString::fromLatin1(a.toHex(' '));
    return out;
}
