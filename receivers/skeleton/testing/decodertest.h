#pragma once

// Helpers of the decoder tests. Records as one line of text, so that tests can hold their
// expected records in tables:
//   "r 376175300 557558200 45 270 1714565940 | 13=1/0 21=9/0"
// (kind, X, Y, speed, course, time | type=value/status of every sensor in order).

#include "common/recordmessage.h"
#include "receivers/skeleton/decoder.h"

#include <QStringList>

inline QString describeSensors(const QList<Sensor>& sensors)
{
    QStringList parts;
    for (const Sensor& s : sensors)
        parts << QStringLiteral("%1=%2/%3").arg(s.type).arg(QString::number(double(s.value), 'g', 6)).arg(s.status);
    return parts.join(QLatin1Char(' '));
}

inline QString describeRecord(char kind, const MobData& r)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 | %7")
        .arg(QChar(kind))
        .arg(r.sens_1)
        .arg(r.sens_2)
        .arg(r.sens_3)
        .arg(r.sens_4)
        .arg(r.time_unix)
        .arg(describeSensors(r.sensors));
}

inline QString describeRecord(const RecordMessage& m)
{
    return describeRecord(char(m.kind), m.record);
}

inline QString recordText(char kind, int x, int y, int speed, int course, int time, const QString& sensors)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 | %7").arg(QChar(kind)).arg(x).arg(y).arg(speed).arg(course).arg(time).arg(sensors);
}

// Feeds each read to the decoder as the kernel does (appended to the connection's buffer, one
// decode per read) and returns everything the reads produced.
inline DecodeOutput feedReads(ReceiverDecoder& decoder, ConnectionState& conn, const DecodeEnv& env,
                              const QList<QByteArray>& reads)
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
    }
    return all;
}
