#pragma once

// What the decoder tests of every receiver share: a record as one line of text, to compare with
// the table rows, and a decoder fed read by read with the outputs gathered. Header only.

#include "receivers/skeleton/decoder.h"

#include <QList>
#include <QString>
#include <QStringList>

// "type=value/status ..." in list order; values with `precision` significant digits.
inline QString describeSensors(const QList<Sensor>& sensors, int precision = 7)
{
    QStringList parts;
    for (const Sensor& s : sensors)
        parts << QStringLiteral("%1=%2/%3").arg(s.type).arg(QString::number(double(s.value), 'g', precision)).arg(s.status);
    return parts.join(QLatin1Char(' '));
}

// "object kind x y speed course time | sensors"
inline QString describeRecord(const RecordMessage& m, int precision = 7)
{
    const MobData& r = m.record;
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 | %8")
        .arg(r.id)
        .arg(QChar(m.kind))
        .arg(r.sens_1)
        .arg(r.sens_2)
        .arg(r.sens_3)
        .arg(r.sens_4)
        .arg(r.time_unix)
        .arg(describeSensors(r.sensors, precision));
}

// Each read appended to the connection's buffer and decoded, the outputs gathered in order.
// With stopOnClose, the reads after one whose output closes the connection are not fed (the
// kernel would have closed it).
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
        all.identified = all.identified || out.identified;
        if (out.close) {
            all.close = true;
            all.closeReason = out.closeReason;
            if (stopOnClose)
                break;
        }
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
