// Readings, clock readings and error reports into the metering archive, inside the transaction
// that Wattserver::storeOnce opened. Events are queued in StoreResult::afterCommit and told only
// once the body is committed.

#include "servers/Wattserver/wattserver.h"

#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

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

// PostgreSQL array literal of server-made texts (numbers and formatted times only).
bool run(QSqlQuery& q, QString& error)
{
    if (q.exec())
        return true;
    error = q.lastError().text();
    return false;
}

struct Slot
{
    qint32 id = 0;
    QDateTime time;
    QString values[5];
    quint16 status = 0;
};

} // namespace

bool Wattserver::storeReadings(QSqlDatabase& db, const QByteArray& body, StoreResult& out, QString& error)
{
    const QVector<MeterReading> records = parseReadings(body);
    // One slot per object and time; a good reading replaces a missed one of the same body.
    QVector<Slot> cells;
    QHash<QPair<qint32, qint64>, int> index;
    for (const MeterReading& r : records) {
        const QDateTime t = r.stamp();
        const qint32 id = qint32(r.objectId);
        out.arrivals.append(qMakePair(id, t.isValid() ? qint32(t.toSecsSinceEpoch()) : qint32(-1)));
        if (!t.isValid()) {
            const QString text = tr("INSERT INTO main_arch failed: ") + tr("unreadable reading time \"%1 %2\"").arg(r.date, r.time);
            out.afterCommit.append([this, text] { DisplayEvent(text); });
            continue;
        }
        Slot s;
        s.id = id;
        s.time = t;
        for (int i = 0; i < 5; ++i)
            s.values[i] = shortestDecimal(r.registers[i]);
        s.status = r.status;
        const auto key = qMakePair(id, t.toSecsSinceEpoch());
        const auto it = index.constFind(key);
        if (it == index.cend()) {
            index.insert(key, cells.size());
            cells.append(s);
        } else if (cells[it.value()].status != 0 && s.status == 0) {
            cells[it.value()] = s;
        }
    }

    // Rows inserted, or missed rows that became good: (object, time text, status).
    struct Fresh
    {
        qint32 id;
        QString time;
        int status;
    };
    QList<Fresh> fresh;
    QList<QPair<QString, qint32>> fills; // message, object of each completed interpolation

    if (!cells.isEmpty() && isPostgres(db)) {
        QStringList ids, times, regs[5], statuses;
        for (const Slot& s : cells) {
            ids << QString::number(s.id);
            times << s.time.toString(kTimeFormat);
            for (int i = 0; i < 5; ++i)
                regs[i] << s.values[i];
            statuses << QString::number(s.status);
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO archive.main_arch AS m (id_object, datetime_data, pwr, pwr1, pwr2, pwr3, pwr4, status) "
            "SELECT * FROM unnest(?::int[], ?::timestamp[], ?::numeric[], ?::numeric[], ?::numeric[], ?::numeric[], "
            "?::numeric[], ?::int[]) "
            "ON CONFLICT (id_object, datetime_data) DO UPDATE SET pwr = EXCLUDED.pwr, pwr1 = EXCLUDED.pwr1, "
            "pwr2 = EXCLUDED.pwr2, pwr3 = EXCLUDED.pwr3, pwr4 = EXCLUDED.pwr4, status = 0, restored = false "
            "WHERE m.status <> 0 AND EXCLUDED.status = 0 "
            "RETURNING id_object, to_char(datetime_data, 'YYYY-MM-DD HH24:MI:SS'), status"));
        q.addBindValue(pgArray(ids, false));
        q.addBindValue(pgArray(times, true));
        for (int i = 0; i < 5; ++i)
            q.addBindValue(pgArray(regs[i], false));
        q.addBindValue(pgArray(statuses, false));
        if (!run(q, error))
            return false;
        while (q.next())
            fresh.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt()});

        if (!fresh.isEmpty()) {
            QStringList fid, ft;
            for (const Fresh& f : fresh) {
                fid << QString::number(f.id);
                ft << f.time;
            }
            // Missed rows between two good readings take values on the straight line between
            // them, in numeric: multiplied before divided, so whole steps come out exact.
            QSqlQuery g(db);
            g.prepare(QStringLiteral(
                "WITH n AS (SELECT * FROM unnest(?::int[], ?::timestamp[]) AS n(id_object, t)), "
                "w AS (SELECT id_object, min(t) AS tmin, max(t) AS tmax FROM n GROUP BY id_object), "
                "b AS (SELECT w.id_object, "
                " coalesce((SELECT max(p.datetime_data) FROM archive.main_arch p WHERE p.id_object = w.id_object "
                "  AND p.status = 0 AND p.datetime_data < w.tmin), w.tmin) AS lo, "
                " coalesce((SELECT min(p.datetime_data) FROM archive.main_arch p WHERE p.id_object = w.id_object "
                "  AND p.status = 0 AND p.datetime_data > w.tmax), w.tmax) AS hi FROM w), "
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
                "RETURNING u.id_object, to_char(x.t0, 'YYYY-MM-DD HH24:MI:SS'), to_char(x.t1, 'YYYY-MM-DD HH24:MI:SS')"));
            g.addBindValue(pgArray(fid, false));
            g.addBindValue(pgArray(ft, true));
            if (!run(g, error))
                return false;
            QMap<QPair<qint32, QPair<QString, QString>>, int> counts;
            while (g.next())
                ++counts[qMakePair(g.value(0).toInt(), qMakePair(g.value(1).toString(), g.value(2).toString()))];
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                const QString text = tr("Completed interpolation of missing data from the %1 to %2 for the object "
                                        "number %3. Reverted %4 entries")
                                         .arg(it.key().second.first, it.key().second.second)
                                         .arg(it.key().first)
                                         .arg(it.value());
                fills.append(qMakePair(text, it.key().first));
            }
        }
    } else if (!cells.isEmpty()) {
        // SQLite: one slot at a time, the fill in doubles between the object's two newest good readings.
        for (const Slot& s : cells) {
            const QString t = s.time.toString(kTimeFormat);
            QSqlQuery sel(db);
            sel.prepare(QStringLiteral("SELECT id, status FROM archive.main_arch WHERE id_object = ? AND datetime_data = ?"));
            sel.addBindValue(s.id);
            sel.addBindValue(t);
            if (!run(sel, error))
                return false;
            QSqlQuery w(db);
            if (sel.next()) {
                if (sel.value(1).toInt() == 0 || s.status != 0)
                    continue;
                w.prepare(QStringLiteral("UPDATE archive.main_arch SET pwr = ?, pwr1 = ?, pwr2 = ?, pwr3 = ?, pwr4 = ?, "
                                         "status = 0, restored = 0 WHERE id = ?"));
                for (int i = 0; i < 5; ++i)
                    w.addBindValue(s.values[i].isNull() ? QVariant() : QVariant(s.values[i].toDouble()));
                w.addBindValue(sel.value(0));
            } else {
                w.prepare(QStringLiteral("INSERT INTO archive.main_arch (id_object, datetime_data, pwr, pwr1, pwr2, pwr3, "
                                         "pwr4, status, restored) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)"));
                w.addBindValue(s.id);
                w.addBindValue(t);
                for (int i = 0; i < 5; ++i)
                    w.addBindValue(s.values[i].isNull() ? QVariant() : QVariant(s.values[i].toDouble()));
                w.addBindValue(int(s.status));
            }
            if (!run(w, error))
                return false;
            fresh.append({s.id, t, int(s.status)});
            if (s.status != 0)
                continue;
            QSqlQuery goods(db);
            goods.prepare(QStringLiteral("SELECT datetime_data, pwr, pwr1, pwr2, pwr3, pwr4 FROM archive.main_arch "
                                         "WHERE id_object = ? AND status = 0 ORDER BY datetime_data DESC LIMIT 2"));
            goods.addBindValue(s.id);
            if (!run(goods, error))
                return false;
            QDateTime tt[2];
            double v[2][5];
            int n = 0;
            while (n < 2 && goods.next()) {
                tt[n] = QDateTime::fromString(goods.value(0).toString(), kTimeFormat);
                for (int i = 0; i < 5; ++i)
                    v[n][i] = goods.value(1 + i).toDouble();
                ++n;
            }
            if (n < 2)
                continue;
            QSqlQuery gaps(db);
            gaps.prepare(QStringLiteral("SELECT id, datetime_data FROM archive.main_arch WHERE id_object = ? AND "
                                        "status <> 0 AND restored = 0 AND datetime_data > ? AND datetime_data < ?"));
            gaps.addBindValue(s.id);
            gaps.addBindValue(tt[1].toString(kTimeFormat));
            gaps.addBindValue(tt[0].toString(kTimeFormat));
            if (!run(gaps, error))
                return false;
            const double t0 = double(tt[1].toSecsSinceEpoch());
            const double span = double(tt[0].toSecsSinceEpoch()) - t0;
            int count = 0;
            while (gaps.next()) {
                const double f = (double(QDateTime::fromString(gaps.value(1).toString(), kTimeFormat).toSecsSinceEpoch()) - t0) / span;
                QSqlQuery u(db);
                u.prepare(QStringLiteral("UPDATE archive.main_arch SET pwr = ?, pwr1 = ?, pwr2 = ?, pwr3 = ?, pwr4 = ?, "
                                         "restored = 1 WHERE id = ?"));
                for (int i = 0; i < 5; ++i)
                    u.addBindValue(v[1][i] + (v[0][i] - v[1][i]) * f);
                u.addBindValue(gaps.value(0));
                if (!run(u, error))
                    return false;
                ++count;
            }
            if (count > 0)
                fills.append(qMakePair(tr("Completed interpolation of missing data from the %1 to %2 for the object "
                                          "number %3. Reverted %4 entries")
                                           .arg(tt[1].toString(kTimeFormat), tt[0].toString(kTimeFormat))
                                           .arg(s.id)
                                           .arg(count),
                                       s.id));
        }
    }

    const QDateTime now = QDateTime::currentDateTime();
    for (const Fresh& f : fresh) {
        if (f.status == 0)
            continue;
        const QString missing = tr("Data from object %1 missing").arg(quint32(f.id));
        if (!insertLog(db, now, 0, 1, missing, error))
            return false;
        const QString st = statusText(quint16(f.status));
        const quint32 id = quint32(f.id);
        out.afterCommit.append([this, missing, st, id] {
            DisplayEvent(missing, QByteArray(), 1, 0, 0);
            DisplayEvent(st, QByteArray(), 1, id, 1);
        });
    }
    for (const auto& fill : fills) {
        if (!insertLog(db, now, 0, 1, fill.first, error))
            return false;
        const QString text = fill.first;
        out.afterCommit.append([this, text] { DisplayEvent(text, QByteArray(), 1, 0, 0); });
    }
    const bool empty = records.isEmpty();
    const QString closing = empty ? tr("Data is empty") : tr("Data writed in database");
    if (!insertLog(db, now, 0, empty ? 1 : 0, closing, error))
        return false;
    out.afterCommit.append([this, empty, closing] {
        DisplayEvent(tr("Ok"));
        DisplayEvent(closing, QByteArray(), empty ? 0 : 1);
    });
    return true;
}

bool Wattserver::storeClocks(QSqlDatabase& db, const QByteArray& body, StoreResult& out, QString& error)
{
    const QVector<MeterClock> records = parseClocks(body);
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    for (const MeterClock& c : records) {
        const QDateTime tr_ = c.stampR();
        const QDateTime tc = QDateTime::fromString(c.timeC, kTimeFormat);
        out.arrivals.append(qMakePair(qint32(c.objectId), tr_.isValid() ? qint32(tr_.toSecsSinceEpoch()) : qint32(-1)));
        if (!tr_.isValid() || !tc.isValid()) {
            const QString text = tr("INSERT INTO main_arch failed: ") + tr("unreadable clock times \"%1\", \"%2\"").arg(c.timeC, c.timeR);
            out.afterCommit.append([this, text] { DisplayEvent(text); });
            continue;
        }
        // Today keeps only the latest clock reading of the object; an older record of today
        // (or one of another day) leaves newer rows alone.
        if (tr_.date() == today) {
            QSqlQuery d(db);
            d.prepare(QStringLiteral("DELETE FROM archive.time_arch WHERE id_object = ? AND time_r >= ? AND time_r <= ?"));
            d.addBindValue(qint32(c.objectId));
            d.addBindValue(QDateTime(today, QTime(0, 0)).toString(kTimeFormat));
            d.addBindValue(tr_.toString(kTimeFormat));
            if (!run(d, error))
                return false;
            QSqlQuery newer(db);
            newer.prepare(QStringLiteral("SELECT 1 FROM archive.time_arch WHERE id_object = ? AND time_r > ?"));
            newer.addBindValue(qint32(c.objectId));
            newer.addBindValue(tr_.toString(kTimeFormat));
            if (!run(newer, error))
                return false;
            if (newer.next())
                continue; // a newer reading of today is kept
        }
        QSqlQuery i(db);
        i.prepare(QStringLiteral("INSERT INTO archive.time_arch (id_object, time_c, time_r) VALUES (?, ?, ?)"));
        i.addBindValue(qint32(c.objectId));
        i.addBindValue(tc.toString(kTimeFormat));
        i.addBindValue(tr_.toString(kTimeFormat));
        if (!run(i, error))
            return false;
    }
    const bool empty = records.isEmpty();
    const QString closing = empty ? tr("Data is empty") : tr("Data writed in database");
    if (!insertLog(db, now, 0, empty ? 1 : 0, closing, error))
        return false;
    out.afterCommit.append([this, empty, closing] {
        DisplayEvent(tr("Ok"));
        DisplayEvent(closing, QByteArray(), empty ? 0 : 1);
    });
    return true;
}

bool Wattserver::storeErrors(QSqlDatabase& db, const QByteArray& body, StoreResult& out, QString& error)
{
    const QList<QByteArray> lines = body.mid(5).split('\n');
    for (QByteArray line : lines) {
        if (line.isEmpty())
            continue;
        const int zero = line.indexOf('\0');
        if (zero >= 0)
            line.truncate(zero);
        const QStringList f = QString::fromLatin1(line).split(QLatin1Char('#'));
        if (f.size() < 3)
            continue;
        const int code = f[2].mid(6, 2).toInt();
        QDateTime when = QDateTime::fromString(f[1], kTimeFormat);
        const quint32 id = f[0].toUInt();
        const quint8 kind = code == 55 ? 2 : 1;
        const QString text = parseError(f[2]);
        // A line whose time does not read is kept with the time of its arrival.
        if (!when.isValid())
            when = QDateTime::currentDateTime();
        if (!insertLog(db, when, id, 2, text, error))
            return false;
        out.afterCommit.append([this, text, kind, id] { DisplayEvent(text, QByteArray(), kind, id, 1); });
    }
    return true;
}
