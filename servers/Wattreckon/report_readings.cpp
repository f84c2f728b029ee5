// Reports that pass readings on: last readings (0), start and end readings (1, 5), reading
// series (6), the event log (4) and clock corrections (11).

#include "servers/Wattreckon/reports.h"

#include "common/records.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QRegExp>
#include <QSet>

namespace {

constexpr QDataStream::Version kReadingsStream = QDataStream::Qt_4_6;
const QString kReadingsTimeText = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// n ids of a qint32 count and that many qint32; false when the bytes cannot hold them.
bool readCountedIds(QDataStream& in, qint32& n, QList<int>& ids)
{
    in >> n;
    if (in.status() != QDataStream::Ok)
        return false;
    if (n <= 0)
        return true;
    if (qint64(n) * 4 > in.device()->bytesAvailable()) {
        in.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    for (qint32 i = 0; i < n; ++i) {
        qint32 v = 0;
        in >> v;
        ids.append(v);
    }
    return in.status() == QDataStream::Ok;
}

double wireDouble(const QVariant& numericText)
{
    return numericText.isNull() ? 0.0 : numericText.toString().toDouble();
}

qint32 unixOf(const QString& localText)
{
    return qint32(QDateTime::fromString(localText, kReadingsTimeText).toSecsSinceEpoch());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Last readings of today

void Reports::Report_0(QByteArray cmd, QByteArray data, int)
{
    QFile trace(QCoreApplication::applicationDirPath() + QStringLiteral("/log1.txt"));
    const bool tracing = trace.open(QIODevice::WriteOnly | QIODevice::Truncate);
    auto note = [&](const char* text) {
        if (tracing)
            trace.write(text);
    };
    note("Repo1");
    QDataStream in(data);
    in.setVersion(kReadingsStream);
    qint32 n = 0;
    QList<int> ids;
    if (!readCountedIds(in, n, ids) && malformed(in))
        return;
    if (stopNow())
        return;

    struct Record
    {
        double pwr = -1, pwr1 = -1, pwr2 = -1;
        qint32 time = 0;
        qint32 status = 1;
    };
    QHash<int, Record> found;
    if (n > 0) {
        // The newest reading of each object stamped after the start of today.
        const QString today = QDateTime(QDate::currentDate(), QTime(0, 0)).toString(kReadingsTimeText);
        QSqlQuery q;
        const bool ok = exec(q,
                             QStringLiteral("SELECT DISTINCT ON (id_object) id_object, pwr::text, pwr1::text, pwr2::text, "
                                            "status, to_char(datetime_data, 'YYYY-MM-DD HH24:MI:SS') "
                                            "FROM archive.main_arch WHERE id_object = ANY (?::int[]) "
                                            "AND datetime_data > ?::timestamp ORDER BY id_object, datetime_data DESC"),
                             {pgIntArray(ids), today});
        if (serverCancel || cancelFlag)
            return;
        note(" NE STOP  cikl???  ");
        QList<int> faulty;
        if (ok) {
            note("V cikl hochu\r\n");
            while (q.next()) {
                note(cancelFlag ? "V cikle 1\r\n" : "V cikle 0\r\n");
                if (cancelFlag)
                    return;
                Record r;
                r.pwr = wireDouble(q.value(1));
                r.pwr1 = wireDouble(q.value(2));
                r.pwr2 = wireDouble(q.value(3));
                r.status = q.value(4).toInt();
                r.time = unixOf(q.value(5).toString());
                found.insert(q.value(0).toInt(), r);
                if (r.status != 0)
                    faulty.append(q.value(0).toInt());
            }
        }
        if (!faulty.isEmpty()) {
            // A faulty latest reading shows the object's last good one, by reading time.
            QSqlQuery g;
            if (exec(g,
                     QStringLiteral("SELECT DISTINCT ON (id_object) id_object, pwr::text, pwr1::text, pwr2::text, "
                                    "to_char(datetime_data, 'YYYY-MM-DD HH24:MI:SS') FROM archive.main_arch "
                                    "WHERE id_object = ANY (?::int[]) AND status = 0 "
                                    "ORDER BY id_object, datetime_data DESC"),
                     {pgIntArray(faulty)})) {
                while (g.next()) {
                    Record& r = found[g.value(0).toInt()];
                    r.pwr = wireDouble(g.value(1));
                    r.pwr1 = wireDouble(g.value(2));
                    r.pwr2 = wireDouble(g.value(3));
                    r.time = unixOf(g.value(4).toString());
                }
            } else if (serverCancel) {
                return;
            }
        }
    }
    if (stopNow())
        return;
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(kReadingsStream);
    out << n;
    const qint32 now = qint32(QDateTime::currentSecsSinceEpoch());
    for (int object : qAsConst(ids)) {
        if (cancelFlag)
            return;
        const auto it = found.constFind(object);
        Record r;
        r.time = now;
        if (it != found.constEnd())
            r = it.value();
        out << qint32(object) << r.pwr << r.pwr1 << r.pwr2 << r.time << r.status;
    }
    send(cmd, answer);
}

// ---------------------------------------------------------------------------------------------
// Start and end readings

void Reports::Report_1(QByteArray cmd, QByteArray data, int)
{
    startAndEnd(cmd, data);
}

void Reports::Report_5(QByteArray cmd, QByteArray data, int)
{
    startAndEnd(cmd, data);
}

void Reports::startAndEnd(const QByteArray& cmd, const QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(kReadingsStream);
    qint32 from = 0, to = 0, n = 0;
    in >> from >> to;
    QList<int> ids;
    if (!readCountedIds(in, n, ids) && malformed(in))
        return;
    struct Ends
    {
        double start = -1, end = -1;
        bool restored = false;
        qint32 status = 1;
    };
    QHash<int, Ends> found;
    if (n >= 1) {
        if (cancelFlag)
            return;
        QSqlQuery q;
        const bool ok = exec(
            q,
            QStringLiteral("SELECT o.id, f.pwr::text, f.status, f.restored, l.pwr::text, f.pwr <= l.pwr "
                           "FROM unnest(?::int[]) AS o(id) "
                           "CROSS JOIN LATERAL (SELECT pwr, status, restored FROM archive.main_arch a "
                           " WHERE a.id_object = o.id AND a.datetime_data >= ?::timestamp AND a.datetime_data <= ?::timestamp "
                           " ORDER BY a.datetime_data LIMIT 1) f "
                           "CROSS JOIN LATERAL (SELECT pwr FROM archive.main_arch a "
                           " WHERE a.id_object = o.id AND a.datetime_data >= ?::timestamp AND a.datetime_data <= ?::timestamp "
                           " ORDER BY a.datetime_data DESC LIMIT 1) l"),
            {pgIntArray(ids), meterTimeText(from), meterTimeText(to), meterTimeText(from), meterTimeText(to)});
        if (serverCancel)
            return;
        if (ok) {
            while (q.next()) {
                Ends e;
                e.start = wireDouble(q.value(1));
                e.status = q.value(2).toInt();
                e.restored = q.value(3).toBool();
                // A final reading below the first (meter replaced) ends where it started.
                e.end = q.value(5).toBool() ? wireDouble(q.value(4)) : e.start;
                found.insert(q.value(0).toInt(), e);
            }
        }
    }
    if (cancelFlag)
        return;
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(kReadingsStream);
    out << n;
    for (int object : qAsConst(ids)) {
        const Ends e = found.value(object);
        out << qint32(object) << e.start << e.end << e.restored << e.status;
    }
    send(cmd, answer);
}

// ---------------------------------------------------------------------------------------------
// Reading series

void Reports::Report_6(QByteArray cmd, QByteArray data, int)
{
    QDataStream in(data);
    in.setVersion(kReadingsStream);
    QList<int> objects;
    readCheckedList(in, objects, 4);
    qint32 mode = 0;
    QDateTime from, to;
    in >> mode >> from >> to;
    if (malformed(in))
        return;
    QMultiMap<int, QList<QVariant>> result;
    qint64 bytes = 0;
    auto add = [&](int object, const QList<QVariant>& values) {
        result.insert(object, values);
        bytes += 8 + 13 * values.size();
    };
    if (!objects.isEmpty()) {
        QSqlQuery q;
        const bool ok = exec(q,
                             QStringLiteral("SELECT id_object, pwr::text, pwr1::text, pwr2::text, status, "
                                            "to_char(datetime_data, 'YYYY-MM-DD HH24:MI:SS'), restored "
                                            "FROM archive.main_arch WHERE id_object = ANY (?::int[]) "
                                            "AND datetime_data >= ?::timestamp AND datetime_data <= ?::timestamp "
                                            "ORDER BY datetime_data, id_object"),
                             {pgIntArray(objects), from.toString(kReadingsTimeText), to.toString(kReadingsTimeText)});
        if (serverCancel)
            return;
        // Rows grouped by object, each group in time order.
        QHash<int, QVector<QList<QVariant>>> rows;
        QHash<int, QVector<QDateTime>> times;
        if (ok) {
            while (q.next()) {
                const QDateTime at = QDateTime::fromString(q.value(5).toString(), kReadingsTimeText);
                const int object = q.value(0).toInt();
                rows[object].append({wireDouble(q.value(1)), wireDouble(q.value(2)), wireDouble(q.value(3)), at,
                                     q.value(4).toInt(), q.value(6).toBool()});
                times[object].append(at);
            }
        }
        if (!rows.isEmpty()) {
            if (cancelFlag)
                return;
            for (int k = 0; k < objects.size(); ++k) {
                const int object = objects[k];
                const QVector<QList<QVariant>> own = rows.value(object);
                const QVector<QDateTime> at = times.value(object);
                QDateTime step = from;
                QList<QVariant> previous;
                for (int i = 0; i < own.size(); ++i) {
                    if (mode == 2) {
                        add(object, own[i]);
                    } else if (mode == 1) {
                        if (at[i].time().minute() == 0)
                            add(object, own[i]);
                    } else if (mode == 0) {
                        if (at[i].date() > step.date()) {
                            add(object, previous);
                            step = at[i];
                        }
                    }
                    previous = own[i];
                }
                if (bytes > answerBytesLimit()) {
                    refuseLarge(cmd, bytes);
                    return;
                }
                if (k + 1 < objects.size() && cancelFlag)
                    return;
            }
        }
        // Objects without an entry get their newest good reading of any time.
        QSet<int> filled;
        for (int object : qAsConst(objects)) {
            if (result.contains(object) || filled.contains(object))
                continue;
            filled.insert(object);
            QSqlQuery f;
            if (!exec(f,
                      QStringLiteral("SELECT pwr::text, pwr1::text, pwr2::text, status, "
                                     "to_char(datetime_data, 'YYYY-MM-DD HH24:MI:SS'), restored "
                                     "FROM archive.main_arch WHERE id_object = ? AND status = 0 "
                                     "ORDER BY datetime_data DESC LIMIT 1"),
                      {object})) {
                if (serverCancel)
                    return;
                continue;
            }
            if (f.next()) {
                add(object, {wireDouble(f.value(0)), wireDouble(f.value(1)), wireDouble(f.value(2)),
                             QDateTime::fromString(f.value(4).toString(), kReadingsTimeText), f.value(3).toInt(),
                             f.value(5).toBool()});
            } else {
                add(object, QList<QVariant>() << QVariant() << QVariant() << QVariant() << QVariant() << QVariant()
                                              << QVariant());
            }
        }
    }
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(kReadingsStream);
    out << objects << static_cast<const QMap<int, QList<QVariant>>&>(result);
    send(cmd, answer);
}

// ---------------------------------------------------------------------------------------------
// Event log

void Reports::Report_4(QByteArray cmd, QByteArray data, int)
{
    QDataStream in(data);
    in.setVersion(kReadingsStream);
    QList<int> sources;
    readCheckedList(in, sources, 4);
    qint32 from = 0, to = 0;
    in >> from >> to;
    if (malformed(in))
        return;
    if (sources.isEmpty())
        sources.append(0); // the server's own lines
    QSqlQuery q;
    const bool ok = exec(q,
                         QStringLiteral("SELECT p.\"Value\", l.source, "
                                        "to_char(l.datetime_write, 'YYYY-MM-DD\"T\"HH24:MI:SS'), l.message "
                                        "FROM archive.main_logs l JOIN \"Objects_property\" p "
                                        "ON p.\"Id_objects\" = l.source AND p.\"Name\" = 'name' "
                                        "WHERE l.datetime_write > ?::timestamp AND l.datetime_write < ?::timestamp "
                                        "AND l.source = ANY (?::bigint[]) ORDER BY l.datetime_write, l.id"),
                         {meterTimeText(from), meterTimeText(to), pgIntArray(sources)});
    if (serverCancel)
        return;
    QList<QString> times, messages;
    QList<QByteArray> names;
    QList<int> ids;
    qint64 bytes = 0;
    if (ok) {
        while (q.next()) {
            times.append(q.value(2).toString());
            messages.append(q.value(3).toString());
            names.append(q.value(0).toByteArray());
            ids.append(q.value(1).toInt());
            bytes += 60 + messages.last().size() * 2 + names.last().size();
            if (bytes > answerBytesLimit()) {
                refuseLarge(cmd, bytes);
                return;
            }
        }
    }
    if (times.isEmpty()) {
        times.append(QStringLiteral("-1"));
        messages.append(QStringLiteral("-1"));
        names.append(QByteArrayLiteral("-1"));
    }
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(kReadingsStream);
    out << times << messages << names << ids;
    send(cmd, answer);
}

// ---------------------------------------------------------------------------------------------
// Clock corrections

void Reports::Report_11(QByteArray cmd, QByteArray data, int)
{
    QDataStream in(data);
    in.setVersion(kReadingsStream);
    qint32 n = 0;
    QList<int> requested;
    if (!readCountedIds(in, n, requested) && malformed(in))
        return;
    if (cancelFlag)
        return;
    QList<int> answered;
    QMap<int, QString> corrections;
    QMap<int, QDateTime> readAt;
    auto take = [&](const QSqlQuery& q) {
        const int object = q.value(0).toInt();
        answered.append(object);
        corrections.insert(object, clockCorrection(q.value(2).toString()));
        readAt.insert(object, QDateTime::fromString(q.value(1).toString(), kReadingsTimeText));
    };
    if (!requested.isEmpty()) {
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QSqlQuery q;
        const bool ok = exec(q,
                             QStringLiteral("SELECT DISTINCT id_object, to_char(time_r, 'YYYY-MM-DD HH24:MI:SS'), "
                                            "(time_r - time_c)::text, time_r FROM archive.time_arch "
                                            "WHERE id_object = ANY (?::int[]) AND time_r >= ?::timestamp "
                                            "ORDER BY time_r, id_object, 3"),
                             {pgIntArray(requested), today});
        if (serverCancel || cancelFlag)
            return;
        if (ok) {
            while (q.next()) {
                if (cancelFlag)
                    return;
                take(q);
            }
        }
    }
    if (cancelFlag)
        return;
    if (n > 0 && answered.size() != n) {
        QList<int> missing;
        for (int object : qAsConst(requested)) {
            if (!answered.contains(object) && !missing.contains(object))
                missing.append(object);
        }
        // The newest clock reading of any day, for every object without one today at once.
        QSqlQuery q;
        const bool ok = !missing.isEmpty()
                        && exec(q,
                                QStringLiteral("SELECT DISTINCT ON (id_object) id_object, "
                                               "to_char(time_r, 'YYYY-MM-DD HH24:MI:SS'), (time_r - time_c)::text "
                                               "FROM archive.time_arch WHERE id_object = ANY (?::int[]) "
                                               "ORDER BY id_object, time_r DESC"),
                                {pgIntArray(missing)});
        if (serverCancel)
            return;
        QHash<int, QPair<QString, QString>> latest;
        if (ok) {
            while (q.next())
                latest.insert(q.value(0).toInt(), qMakePair(q.value(1).toString(), q.value(2).toString()));
        }
        for (int object : qAsConst(missing)) {
            answered.append(object);
            const auto it = latest.constFind(object);
            if (it != latest.constEnd()) {
                corrections.insert(object, clockCorrection(it->second));
                readAt.insert(object, QDateTime::fromString(it->first, kReadingsTimeText));
            }
            if (cancelFlag)
                return;
        }
    }
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(kReadingsStream);
    out << n;
    for (qint32 i = 0; i < n; ++i)
        out << qint32(answered.value(i, requested.value(i)));
    out << corrections << readAt;
    send(cmd, answer);
}
