// Readings, clock readings and error reports into the metering archive, inside the transaction
// that Wattserver::storeOnce opened. Events are queued in StoreResult::afterCommit and told only
// once the body is committed.

#include "servers/Wattserver/wattserver.h"
#include "servers/metering/meterdecimal.h"

#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

// Fixed width with leading zeros, so comparing two such texts compares the times. The window in
// fillGapsSqlite and the range conditions on SQLite text columns depend on that, and the to_char
// patterns below produce the same layout.
const QString kArchiveTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Any other status, 0 included, gives a null string. storeReadings uses the text for the second
// event of a missed reading.
QString statusText(quint16 status)
{
    switch (status) {
    case 1:
        return QCoreApplication::translate("Wattserver", "Counter doesn't answer");
    case 2:
        return QCoreApplication::translate("Wattserver", "Controler doesn't answer");
    case 3:
        return QCoreApplication::translate("Wattserver", "Modem doesn't answer");
    default:
        return QString();
    }
}

// Executes a statement that is already prepared and bound. The error text is written on failure
// only, so a caller can pass the same string through many calls.
bool run(QSqlQuery& q, QString& error)
{
    if (q.exec())
        return true;
    error = q.lastError().text();
    return false;
}

// One row to be written to main_arch. The registers stay decimal text so that PostgreSQL can take
// them as numeric without a detour through a double; a null text is bound as NULL on SQLite.
struct Slot
{
    qint32 id = 0;
    QString time; // "yyyy-MM-dd hh:mm:ss"
    QString values[5];
    quint16 status = 0;
};

// The reading times of one body: most readings of a body share a few times, and turning a local
// time into seconds reads the zone rules, so each distinct text is read once.
struct StampCache
{
    // An unreadable time keeps secs at -1, and that is the value its arrival entry carries.
    struct Stamp
    {
        bool valid = false;
        qint32 secs = -1;
        QString text;
    };
    QHash<QString, Stamp> seen;

    // The reference points into the hash and may dangle after the next call that inserts, so use
    // it before asking for another reading. Unreadable times are remembered too and are not parsed
    // again.
    const Stamp& of(const MeterReading& r)
    {
        const QString key = r.date + r.time;
        auto it = seen.find(key);
        if (it != seen.end())
            return it.value();
        Stamp s;
        const QDateTime t = r.stamp();
        s.valid = t.isValid();
        if (s.valid) {
            s.secs = qint32(t.toSecsSinceEpoch());
            s.text = t.toString(kArchiveTimeFormat);
        }
        return seen.insert(key, s).value();
    }
};

QString fillText(qint32 id, const QString& from, const QString& to, int count)
{
    // The two-argument arg fills %1 and %2 in one pass; the calls after it take the lowest marker
    // left, so the id goes to %3 and the count to %4. A translation must keep all four markers.
    return QCoreApplication::translate("Wattserver", "Completed interpolation of missing data from the %1 to %2 for the "
                                                     "object number %3. Reverted %4 entries")
        .arg(from, to)
        .arg(id)
        .arg(count);
}

// A register of an SQLite file (a double) as the exact decimal it was stored from.
MeterDecimal sqliteRegister(const QVariant& v)
{
    if (v.isNull())
        return MeterDecimal::fromText(QString());
    // The shortest text that reads back as the same double: a stored 0.1 becomes "0.1" and not the
    // long binary expansion, so the interpolation starts from clean decimal digits.
    return MeterDecimal::fromText(QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest));
}

} // namespace

// Prepares each SQL text once and hands out the kept query. The key is the text alone, without the
// connection, so dropStatements has to run before another connection is used. The pointer stays
// good while more statements are added, which lets callers hold several at once. On failure it
// returns null with the error set and keeps nothing, so the next call prepares again.
QSqlQuery* Wattserver::statement(QSqlDatabase& db, const QString& sql, QString& error)
{
    auto it = statements.find(sql);
    if (it != statements.end())
        return &it->second;
    QSqlQuery q(db);
    // Must come before prepare. Results are read once from front to back, so the driver need not
    // keep the rows.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        error = q.lastError().text();
        return nullptr;
    }
    return &statements.emplace(sql, q).first->second;
}

// Pointers obtained from statement() are dead after this call.
void Wattserver::dropStatements()
{
    statements.clear();
}

// Writes the rows inside the caller's transaction. PostgreSQL takes them all in one statement, as
// four parallel arrays that unnest puts side by side again by position; SQLite takes them one by
// one, stopping at the first failure.
bool Wattserver::writeLogs(QSqlDatabase& db, const QVector<LogRow>& logs, QString& error)
{
    if (logs.isEmpty())
        return true;
    if (isPostgres(db)) {
        QStringList when, source, type, message;
        for (const LogRow& l : logs) {
            when << l.when.toString(kArchiveTimeFormat);
            source << QString::number(l.source);
            type << QString::number(l.type);
            // A null message becomes an empty one, so the array holds a text for each row.
            message << (l.message.isNull() ? QStringLiteral("") : l.message);
        }
        QSqlQuery* q = statement(db,
                                 QStringLiteral("INSERT INTO archive.main_logs (datetime_write, source, type, message) "
                                                "SELECT * FROM unnest(?::timestamp[], ?::bigint[], ?::int[], ?::text[])"),
                                 error);
        if (!q)
            return false;
        q->bindValue(0, pgArray(when, true));
        q->bindValue(1, pgArray(source, false));
        q->bindValue(2, pgArray(type, false));
        q->bindValue(3, pgArray(message, true));
        const bool ok = run(*q, error);
        // Releases the result but leaves the statement prepared for the next call. The error was
        // already copied by run.
        q->finish();
        return ok;
    }
    for (const LogRow& l : logs) {
        if (!insertLog(db, l.when, l.source, l.type, l.message, error))
            return false;
    }
    return true;
}

// Bodies of readings whose objects do not meet: one statement for all of them leaves the archive
// as storing them one after the other would, and each body keeps its own events and log rows.
bool Wattserver::storeReadings(QSqlDatabase& db, const QList<ReadingsBody>& group, QString& error)
{
    // One slot per object and time; a good reading replaces a missed one of the same body.
    QVector<Slot> cells;
    // Object and seconds to the position in cells, to find a repeated slot without searching.
    QHash<QPair<qint32, qint32>, int> index;
    // Leads from a database row back to the body that brought it. This works because no object
    // occurs in two bodies of the group; otherwise the last body would get the other's events and
    // log rows.
    QHash<qint32, int> bodyOf;
    StampCache stamps;
    for (int b = 0; b < group.size(); ++b) {
    StoreResult& out = *group[b].out;
    for (const MeterReading& r : group[b].records) {
        const StampCache::Stamp& t = stamps.of(r);
        const qint32 id = qint32(r.objectId);
        bodyOf.insert(id, b);
        // Appended before any check, so the arrival list has one entry per reading in the order of
        // the body, repeated and unreadable ones included.
        out.arrivals.append(qMakePair(id, t.secs));
        // One unreadable time does not fail the body: the reading is reported after the commit and
        // left out of the archive. The text is captured by value because the lambda runs when this
        // loop is long over.
        if (!t.valid) {
            const QString text = tr("INSERT INTO main_arch failed: ") + tr("unreadable reading time \"%1 %2\"").arg(r.date, r.time);
            out.afterCommit.append([this, text] { DisplayEvent(text); });
            continue;
        }
        Slot s;
        s.id = id;
        s.time = t.text;
        for (int i = 0; i < 5; ++i)
            s.values[i] = shortestDecimal(r.registers[i]);
        s.status = r.status;
        // If object 7 sends status 2 and then status 0 for the same time, the second takes the
        // place of the first; after a status 0, nothing later replaces it. The slots have to be
        // unique here, because PostgreSQL rejects an ON CONFLICT DO UPDATE that would touch one
        // row twice.
        const auto key = qMakePair(id, t.secs);
        const auto it = index.constFind(key);
        if (it == index.cend()) {
            index.insert(key, cells.size());
            cells.append(s);
        } else if (cells[it.value()].status != 0 && s.status == 0) {
            cells[it.value()] = s;
        }
    }
    }

    // Rows that were inserted, or turned from missed to good. Readings the archive already had are
    // not in it, so a body sent twice raises no second "missing" message and no second fill.
    QList<Fresh> fresh;
    QList<QPair<QString, qint32>> fills; // message, object of each completed interpolation

    if (!cells.isEmpty() && isPostgres(db)) {
        QStringList ids, times, regs[5], statuses;
        for (const Slot& s : cells) {
            ids << QString::number(s.id);
            times << s.time;
            for (int i = 0; i < 5; ++i)
                regs[i] << s.values[i];
            statuses << QString::number(s.status);
        }
        // The condition on the conflict lets a good reading replace a missed row, even one already
        // filled by interpolation, and clears its restored mark. In other conflicts the row stays
        // as it is and RETURNING leaves it out. A replaced row comes back with status 0, an
        // inserted one with its own status.
        QSqlQuery* q = statement(db, QStringLiteral(
            "INSERT INTO archive.main_arch AS m (id_object, datetime_data, pwr, pwr1, pwr2, pwr3, pwr4, status) "
            "SELECT * FROM unnest(?::int[], ?::timestamp[], ?::numeric[], ?::numeric[], ?::numeric[], ?::numeric[], "
            "?::numeric[], ?::int[]) "
            "ON CONFLICT (id_object, datetime_data) DO UPDATE SET pwr = EXCLUDED.pwr, pwr1 = EXCLUDED.pwr1, "
            "pwr2 = EXCLUDED.pwr2, pwr3 = EXCLUDED.pwr3, pwr4 = EXCLUDED.pwr4, status = 0, restored = false "
            "WHERE m.status <> 0 AND EXCLUDED.status = 0 "
            "RETURNING id_object, to_char(datetime_data, 'YYYY-MM-DD HH24:MI:SS'), status"), error);
        if (!q)
            return false;
        q->bindValue(0, pgArray(ids, false));
        q->bindValue(1, pgArray(times, true));
        for (int i = 0; i < 5; ++i)
            q->bindValue(2 + i, pgArray(regs[i], false));
        q->bindValue(7, pgArray(statuses, false));
        if (!run(*q, error))
            return false;
        while (q->next())
            fresh.append({q->value(0).toInt(), q->value(1).toString(), q->value(2).toInt()});
        q->finish();

        // Per object, the query spans the new rows and widens that window to the nearest good row
        // on each side, or keeps the edge where there is none. Each unfilled missed row in it then
        // looks up its own good neighbours; with one missing, the lateral join drops it. With 10
        // at 12:00 and 16 at 13:00, a gap at 12:20 has dt 1200 and span 3600 and gets 10 + 6 *
        // 1200 / 3600 = 12. The status stays nonzero, so filled rows never serve as end points.
        if (!fresh.isEmpty()) {
            QStringList fid, ft;
            for (const Fresh& f : fresh) {
                fid << QString::number(f.id);
                ft << f.time;
            }
            // Missed rows between two good readings take values on the straight line between
            // them, in numeric: multiplied before divided, so whole steps come out exact. Only
            // objects with an unfilled missed row at all are looked at (the partial index), and
            // that first.
            QSqlQuery* g = statement(db, QStringLiteral(
                "WITH n AS (SELECT * FROM unnest(?::int[], ?::timestamp[]) AS n(id_object, t)), "
                "w AS (SELECT id_object, min(t) AS tmin, max(t) AS tmax FROM n GROUP BY id_object), "
                "c AS MATERIALIZED (SELECT * FROM w WHERE EXISTS (SELECT 1 FROM archive.main_arch p WHERE p.id_object = w.id_object "
                "  AND p.status <> 0 AND NOT p.restored)), "
                "b AS (SELECT c.id_object, "
                " coalesce((SELECT max(p.datetime_data) FROM archive.main_arch p WHERE p.id_object = c.id_object "
                "  AND p.status = 0 AND p.datetime_data < c.tmin), c.tmin) AS lo, "
                " coalesce((SELECT min(p.datetime_data) FROM archive.main_arch p WHERE p.id_object = c.id_object "
                "  AND p.status = 0 AND p.datetime_data > c.tmax), c.tmax) AS hi FROM c), "
                "x AS (SELECT gr.id, gr.id_object, a.datetime_data AS t0, z.datetime_data AS t1, "
                " extract(epoch FROM gr.datetime_data - a.datetime_data) AS dt, "
                " extract(epoch FROM z.datetime_data - a.datetime_data) AS span, "
                " a.pwr AS a0, a.pwr1 AS a1, a.pwr2 AS a2, a.pwr3 AS a3, a.pwr4 AS a4, "
                " z.pwr AS b0, z.pwr1 AS b1, z.pwr2 AS b2, z.pwr3 AS b3, z.pwr4 AS b4 "
                " FROM b JOIN archive.main_arch gr ON gr.id_object = b.id_object AND gr.status <> 0 "
                "  AND NOT gr.restored AND gr.datetime_data >= b.lo AND gr.datetime_data <= b.hi "
                " CROSS JOIN LATERAL (SELECT * FROM archive.main_arch p WHERE p.id_object = gr.id_object "
                "  AND p.status = 0 AND p.datetime_data < gr.datetime_data ORDER BY p.datetime_data DESC LIMIT 1) a "
                " CROSS JOIN LATERAL (SELECT * FROM archive.main_arch p WHERE p.id_object = gr.id_object "
                "  AND p.status = 0 AND p.datetime_data > gr.datetime_data ORDER BY p.datetime_data LIMIT 1) z) "
                "UPDATE archive.main_arch u SET "
                " pwr = trim_scale(x.a0 + (x.b0 - x.a0) * x.dt / x.span), "
                " pwr1 = trim_scale(x.a1 + (x.b1 - x.a1) * x.dt / x.span), "
                " pwr2 = trim_scale(x.a2 + (x.b2 - x.a2) * x.dt / x.span), "
                " pwr3 = trim_scale(x.a3 + (x.b3 - x.a3) * x.dt / x.span), "
                " pwr4 = trim_scale(x.a4 + (x.b4 - x.a4) * x.dt / x.span), restored = true "
                "FROM x WHERE u.id = x.id "
                "RETURNING u.id_object, to_char(x.t0, 'YYYY-MM-DD HH24:MI:SS'), to_char(x.t1, 'YYYY-MM-DD HH24:MI:SS')"),
                error);
            if (!g)
                return false;
            g->bindValue(0, pgArray(fid, false));
            g->bindValue(1, pgArray(ft, true));
            if (!run(*g, error))
                return false;
            // Filled rows are counted per object and pair of good neighbours: three gaps between
            // the same two readings make one message with the count 3.
            QMap<QPair<qint32, QPair<QString, QString>>, int> counts;
            while (g->next())
                ++counts[qMakePair(g->value(0).toInt(), qMakePair(g->value(1).toString(), g->value(2).toString()))];
            g->finish();
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                fills.append(qMakePair(fillText(it.key().first, it.key().second.first, it.key().second.second, it.value()),
                                       it.key().first));
        }
    } else if (!cells.isEmpty()) {
        // SQLite: slot by slot, then the same fill over the objects that changed.
        QSqlQuery* sel = statement(db, QStringLiteral("SELECT id, status FROM archive.main_arch WHERE id_object = ? AND "
                                                      "datetime_data = ?"), error);
        // Each statement is prepared only if the one before it was, so testing ins covers all
        // three and the error is that of the first failure.
        QSqlQuery* upd = sel ? statement(db, QStringLiteral("UPDATE archive.main_arch SET pwr = ?, pwr1 = ?, pwr2 = ?, "
                                                            "pwr3 = ?, pwr4 = ?, status = 0, restored = 0 WHERE id = ?"), error)
                             : nullptr;
        QSqlQuery* ins = upd ? statement(db, QStringLiteral("INSERT INTO archive.main_arch (id_object, datetime_data, pwr, "
                                                            "pwr1, pwr2, pwr3, pwr4, status, restored) VALUES (?, ?, ?, ?, ?, "
                                                            "?, ?, ?, 0)"), error)
                             : nullptr;
        if (!ins)
            return false;
        for (const Slot& s : cells) {
            sel->bindValue(0, s.id);
            sel->bindValue(1, s.time);
            if (!run(*sel, error))
                return false;
            const bool exists = sel->next();
            const int status = exists ? sel->value(1).toInt() : 0;
            const qint64 rowId = exists ? sel->value(0).toLongLong() : 0;
            // Closes the read before the same table is written.
            sel->finish();
            QSqlQuery* w = ins;
            // Position of the next placeholder. An insert uses 0 and 1 for object and time, 2 to 6
            // for the registers and 7 for the status; an update uses 0 to 4 for the registers and
            // 5 for the row id.
            int k = 0;
            if (exists) {
                // The same rule as the WHERE of the PostgreSQL upsert: a good row is never
                // overwritten, and a missed one gives way only to a good reading. A skipped slot
                // does not enter fresh.
                if (status == 0 || s.status != 0)
                    continue;
                w = upd;
            } else {
                ins->bindValue(k++, s.id);
                ins->bindValue(k++, s.time);
            }
            for (int i = 0; i < 5; ++i)
                w->bindValue(k++, s.values[i].isNull() ? QVariant() : QVariant(s.values[i].toDouble()));
            if (exists)
                w->bindValue(k++, rowId);
            else
                w->bindValue(k++, int(s.status));
            if (!run(*w, error))
                return false;
            fresh.append({s.id, s.time, exists ? 0 : int(s.status)});
        }
        // With nothing fresh there is no window, and the call returns without touching a row.
        if (!fillGapsSqlite(db, fresh, fills, error))
            return false;
    }

    // One moment for all log rows of the group.
    const QDateTime now = QDateTime::currentDateTime();
    for (int b = 0; b < group.size(); ++b) {
        StoreResult& out = *group[b].out;
        for (const Fresh& f : fresh) {
            // Only missed readings are announced here, each under the body its object came from.
            if (f.status == 0 || bodyOf.value(f.id) != b)
                continue;
            const QString missing = tr("Data from object %1 missing").arg(quint32(f.id));
            out.logs.append({now, 0, 1, missing});
            const QString st = statusText(quint16(f.status));
            const quint32 id = quint32(f.id);
            // Everything but the kernel itself is captured by value, since the locals are gone
            // when the events are told.
            out.afterCommit.append([this, missing, st, id] {
                // The meter's event, not every operator's: its id names another site's meter.
                DisplayEvent(missing, QByteArray(), 1, id, 0);
                DisplayEvent(st, QByteArray(), 1, id, 1);
            });
        }
        for (const auto& fill : fills) {
            if (bodyOf.value(fill.second) != b)
                continue;
            out.logs.append({now, 0, 1, fill.first});
            const QString text = fill.first;
            const quint32 id = quint32(fill.second);
            out.afterCommit.append([this, text, id] { DisplayEvent(text, QByteArray(), 1, id, 0); });
        }
        // Judged by the records received, not by the rows changed: a body of known readings still
        // closes with the normal message.
        const bool empty = group[b].records.isEmpty();
        const QString closing = empty ? tr("Data is empty") : tr("Data writed in database");
        out.logs.append({now, 0, qint8(empty ? 1 : 0), closing});
        out.afterCommit.append([this, empty, closing] {
            DisplayEvent(tr("Ok"));
            DisplayEvent(closing, QByteArray(), empty ? 0 : 1);
        });
    }
    return true;
}

// The fill of an SQLite file, as PostgreSQL's: for each object with new rows, every unfilled
// missed row between the good readings around the new ones takes the value on the straight line
// between its own good neighbours, in exact decimals.
bool Wattserver::fillGapsSqlite(QSqlDatabase& db, const QList<Fresh>& fresh, QList<QPair<QString, qint32>>& fills,
                                QString& error)
{
    QMap<qint32, QPair<QString, QString>> window; // object: first and last new time
    for (const Fresh& f : fresh) {
        auto it = window.find(f.id);
        if (it == window.end()) {
            window.insert(f.id, qMakePair(f.time, f.time));
        } else {
            if (f.time < it->first)
                it->first = f.time;
            if (f.time > it->second)
                it->second = f.time;
        }
    }
    QSqlQuery* before = statement(db, QStringLiteral("SELECT datetime_data, pwr, pwr1, pwr2, pwr3, pwr4 FROM archive.main_arch "
                                                     "WHERE id_object = ? AND status = 0 AND datetime_data < ? "
                                                     "ORDER BY datetime_data DESC LIMIT 1"), error);
    // Prepared in a chain as in storeReadings, so the test of set covers all four. Both neighbour
    // queries take the same two parameters and return the same six columns, which lets one lambda
    // serve them.
    QSqlQuery* after = before ? statement(db, QStringLiteral("SELECT datetime_data, pwr, pwr1, pwr2, pwr3, pwr4 FROM "
                                                             "archive.main_arch WHERE id_object = ? AND status = 0 AND "
                                                             "datetime_data > ? ORDER BY datetime_data LIMIT 1"), error)
                              : nullptr;
    QSqlQuery* gaps = after ? statement(db, QStringLiteral("SELECT id, datetime_data FROM archive.main_arch WHERE id_object = ? "
                                                           "AND status <> 0 AND restored = 0 AND datetime_data >= ? AND "
                                                           "datetime_data <= ? ORDER BY datetime_data"), error)
                            : nullptr;
    QSqlQuery* set = gaps ? statement(db, QStringLiteral("UPDATE archive.main_arch SET pwr = ?, pwr1 = ?, pwr2 = ?, pwr3 = ?, "
                                                         "pwr4 = ?, restored = 1 WHERE id = ?"), error)
                          : nullptr;
    if (!set)
        return false;
    // A good reading beside a gap. NULL registers are marked apart from the decimals, so one of
    // them blanks its own register and not the others.
    struct Good
    {
        bool found = false;
        QString time;
        MeterDecimal v[5];
        bool null[5] = {};
    };
    // False means a database error. Finding no row is a success with found left false, and the
    // callers must test that themselves.
    auto neighbour = [&](QSqlQuery* q, qint32 id, const QString& t, Good& g) {
        q->bindValue(0, id);
        q->bindValue(1, t);
        if (!run(*q, error))
            return false;
        g = Good();
        if (q->next()) {
            g.found = true;
            g.time = q->value(0).toString();
            for (int i = 0; i < 5; ++i) {
                g.null[i] = q->value(1 + i).isNull();
                g.v[i] = sqliteRegister(q->value(1 + i));
            }
        }
        q->finish();
        return true;
    };
    for (auto w = window.cbegin(); w != window.cend(); ++w) {
        const qint32 id = w.key();
        Good lo, hi;
        if (!neighbour(before, id, w->first, lo) || !neighbour(after, id, w->second, hi))
            return false;
        gaps->bindValue(0, id);
        // Without a good reading before the window, gaps earlier than its first new time have no
        // left neighbour and could not be filled, so the search may start there. The same holds at
        // the other end.
        gaps->bindValue(1, lo.found ? lo.time : w->first);
        gaps->bindValue(2, hi.found ? hi.time : w->second);
        if (!run(*gaps, error))
            return false;
        // The rows are collected and the query finished before the updates start, as these change
        // the very rows it selects.
        QList<QPair<qint64, QString>> rows;
        while (gaps->next())
            rows.append(qMakePair(gaps->value(0).toLongLong(), gaps->value(1).toString()));
        gaps->finish();
        QMap<QPair<QString, QString>, int> counts;
        for (const auto& row : rows) {
            Good a, z;
            if (!neighbour(before, id, row.second, a) || !neighbour(after, id, row.second, z))
                return false;
            // A gap with a good reading on one side only stays unfilled and unmarked, so a later
            // body can still complete it.
            if (!a.found || !z.found)
                continue;
            const qint64 t0 = QDateTime::fromString(a.time, kArchiveTimeFormat).toSecsSinceEpoch();
            // Times as seconds from the left neighbour: for a gap at 12:20 between 12:00 and
            // 13:00, dt is 1200 and span 3600, and a register going from 10 to 16 gets 12.
            const qint64 dt = QDateTime::fromString(row.second, kArchiveTimeFormat).toSecsSinceEpoch() - t0;
            const qint64 span = QDateTime::fromString(z.time, kArchiveTimeFormat).toSecsSinceEpoch() - t0;
            for (int i = 0; i < 5; ++i) {
                const MeterDecimal v = a.v[i] + (z.v[i] - a.v[i]).scaled(dt, span);
                set->bindValue(i, a.null[i] || z.null[i] || !v.isValid() ? QVariant() : QVariant(v.toDouble()));
            }
            set->bindValue(5, row.first);
            if (!run(*set, error))
                return false;
            // Counted per pair of neighbours, so a run of gaps between two readings gives one
            // message.
            ++counts[qMakePair(a.time, z.time)];
        }
        for (auto c = counts.cbegin(); c != counts.cend(); ++c)
            fills.append(qMakePair(fillText(id, c.key().first, c.key().second, c.value()), id));
    }
    return true;
}

// Stores the clock readings of one body in the open transaction. False means a database error, and
// the caller's error text is set; a record with unreadable times is reported and skipped.
bool Wattserver::storeClocks(QSqlDatabase& db, const QByteArray& body, StoreResult& out, QString& error)
{
    const QVector<MeterClock> records = parseClocks(body);
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    // One writer of an object's readings at a time, held to the commit and taken in the objects'
    // order: another server's reading not yet committed would miss the deletion below and today
    // would keep two. SQLite runs one writer at a time anyway.
    if (isPostgres(db)) {
        QSet<qint32> ids;
        for (const MeterClock& c : records)
            ids.insert(qint32(c.objectId));
        QList<qint32> ordered = ids.values();
        // Two servers that need the same objects then ask for the locks in the same order and
        // cannot wait for each other in a circle.
        std::sort(ordered.begin(), ordered.end());
        QSqlQuery lock(db);
        // The first number, hashed from the table name, sets these locks apart from other uses and
        // the second is the object. PostgreSQL releases them at the end of the transaction, so
        // there is no unlock.
        lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('archive.time_arch'), ?)"));
        for (qint32 id : qAsConst(ordered)) {
            lock.addBindValue(id);
            if (!run(lock, error))
                return false;
        }
    }
    for (const MeterClock& c : records) {
        const QDateTime tr_ = c.stampR();
        const QDateTime tc = QDateTime::fromString(c.timeC, kArchiveTimeFormat);
        // The arrival carries time_r, or -1 if it does not read, and is added even when the record
        // is then skipped.
        out.arrivals.append(qMakePair(qint32(c.objectId), tr_.isValid() ? qint32(tr_.toSecsSinceEpoch()) : qint32(-1)));
        if (!tr_.isValid() || !tc.isValid()) {
            const QString text = tr("INSERT INTO main_arch failed: ") + tr("unreadable clock times \"%1\", \"%2\"").arg(c.timeC, c.timeR);
            out.afterCommit.append([this, text] { DisplayEvent(text); });
            continue;
        }
        // Today keeps only the latest clock reading of the object; an older record of today
        // (or one of another day) leaves newer rows alone.
        if (tr_.date() == today) {
            // The range runs from midnight up to and including this reading, so one sent again
            // replaces itself. With rows of 08:00 and 12:00 today, a reading of 10:00 deletes the
            // first, then finds the second below and is not inserted.
            QSqlQuery d(db);
            d.prepare(QStringLiteral("DELETE FROM archive.time_arch WHERE id_object = ? AND time_r >= ? AND time_r <= ?"));
            d.addBindValue(qint32(c.objectId));
            d.addBindValue(QDateTime(today, QTime(0, 0)).toString(kArchiveTimeFormat));
            d.addBindValue(tr_.toString(kArchiveTimeFormat));
            if (!run(d, error))
                return false;
            QSqlQuery newer(db);
            newer.prepare(QStringLiteral("SELECT 1 FROM archive.time_arch WHERE id_object = ? AND time_r > ?"));
            newer.addBindValue(qint32(c.objectId));
            newer.addBindValue(tr_.toString(kArchiveTimeFormat));
            if (!run(newer, error))
                return false;
            if (newer.next())
                continue; // a newer reading of today is kept
        }
        QSqlQuery i(db);
        i.prepare(QStringLiteral("INSERT INTO archive.time_arch (id_object, time_c, time_r) VALUES (?, ?, ?)"));
        i.addBindValue(qint32(c.objectId));
        i.addBindValue(tc.toString(kArchiveTimeFormat));
        i.addBindValue(tr_.toString(kArchiveTimeFormat));
        if (!run(i, error))
            return false;
    }
    const bool empty = records.isEmpty();
    const QString closing = empty ? tr("Data is empty") : tr("Data writed in database");
    out.logs.append({now, 0, qint8(empty ? 1 : 0), closing});
    out.afterCommit.append([this, empty, closing] {
        DisplayEvent(tr("Ok"));
        DisplayEvent(closing, QByteArray(), empty ? 0 : 1);
    });
    return true;
}

// Splits the body into lines of the form object#time#text and queues a log row and an event for
// each. It does not use the database itself and returns true even if no line was usable.
bool Wattserver::storeErrors(const QByteArray& body, StoreResult& out)
{
    // The first five bytes of the body are not part of the first line.
    const QList<QByteArray> lines = body.mid(5).split('\n');
    for (QByteArray line : lines) {
        if (line.isEmpty())
            continue;
        // The rest of a line from its first zero byte on is dropped.
        const int zero = line.indexOf('\0');
        if (zero >= 0)
            line.truncate(zero);
        const QStringList f = QString::fromLatin1(line).split(QLatin1Char('#'));
        // Lines with fewer than three fields are passed over silently; fields after the third are
        // ignored.
        if (f.size() < 3)
            continue;
        // Characters 6 and 7 of the third field, read as a decimal number. Text that is too short
        // or not numeric gives 0, and so kind 1.
        const int code = f[2].mid(6, 2).toInt();
        QDateTime when = QDateTime::fromString(f[1], kArchiveTimeFormat);
        // An object number that does not read becomes 0, and the line is still kept.
        const quint32 id = f[0].toUInt();
        const quint8 kind = code == 55 ? 2 : 1;
        const QString text = parseError(f[2]);
        // A line whose time does not read is kept with the time of its arrival.
        if (!when.isValid())
            when = QDateTime::currentDateTime();
        out.logs.append({when, id, 2, text});
        out.afterCommit.append([this, text, kind, id] { DisplayEvent(text, QByteArray(), kind, id, 1); });
    }
    return true;
}
