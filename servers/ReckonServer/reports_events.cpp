// Reports 1 (event statistics), 4 (actions) and 21 (accident).

#include "servers/ReckonServer/report.h"
#include "servers/ReckonServer/requestreader.h"

#include "common/logkinds.h"
#include "common/tlog.h"

#include <QSet>
#include <QSqlError>

namespace {

// The text that stands for a zone id with no name on record. zoneStatistic() keys its map by name,
// so all such ids share one pair of counters under this text.
const QString kNoZone = QString::fromUtf8("Нет зоны");

} // namespace

// ---------------------------------------------------------------------------------------------
// Statistics

QList<int> Report::transitions(const RowTable& rows, const QString& column, const QList<int>& from, const QList<int>& to,
                               bool everyValue)
{
    // Element 0 counts changes on rows whose Type is "r", element 1 those on rows of any other
    // type. The pair has the same meaning in loopStatistic() and zoneStatistic().
    QList<int> out{0, 0};
    const int c = rows.columnIndex(column);
    const int ct = rows.columnIndex(QStringLiteral("Type"));
    if (rows.rowCount() == 0)
        return out;
    // The first row only sets the starting value, so it is not a change itself. If it is null the
    // start is 0: with from {0} and to {1, 2, 3, 4}, the rows null, 2 count one change, while the
    // rows 2, 2 count none.
    qint64 prev = rows.isNull(c, 0) ? 0 : rows.integer(c, 0);
    for (int r = 0; r < rows.rowCount(); ++r) {
        // A stop hands back the counts reached so far. Report_1 tests the flag again before it
        // sends, so they do not go out.
        if (stopped)
            return out;
        if (rows.isNull(c, r))
            continue;
        const int v = int(rows.integer(c, r));
        // The target may also stand in the from list, because an unchanged value is ruled out by v
        // != prev. With from {0, 1, 2, 3, 4} and to {0}, the rows 3, 0, 0, 2, 0 count two changes,
        // at the second and the fifth row.
        if (to.contains(v) && v != prev && from.contains(int(prev)))
            ++out[rows.text(ct, r) == QLatin1String("r") ? 0 : 1];
        // Without everyValue, a value outside both lists is passed over and the previous one
        // stays: with from {0, 1} and to {1}, the rows 0, 7, 1 count one change. With everyValue
        // the 7 becomes the previous value, and since 7 is not in from, nothing is counted.
        if (everyValue || to.contains(v) || from.contains(v))
            prev = v;
    }
    return out;
}

QList<int> Report::sensorStatistic(const RowTable& rows, int number, const QList<int>& from, const QList<int>& to)
{
    // Sensor readings outside the two lists are treated as noise between listed values, hence
    // everyValue is false.
    return transitions(rows, QStringLiteral("sens_%1").arg(number), from, to, false);
}

QList<int> Report::statusStatistic(const RowTable& rows, int number, const QList<int>& from, const QList<int>& to)
{
    // For a status column each non-null value replaces the previous one, so an unlisted status
    // between two listed ones breaks the change.
    return transitions(rows, QStringLiteral("status_%1").arg(number), from, to, true);
}

// Counts the rows where sens_15 takes a new positive number while the given sensor is above 0 and
// sens_14 equals 1. The number in sens_15 marks the occasion, so a sensor value repeated under the
// same number is counted once.
QList<int> Report::loopStatistic(const RowTable& rows, int number)
{
    QList<int> out{0, 0};
    const int c = rows.columnIndex(QStringLiteral("sens_%1").arg(number));
    const int c15 = rows.columnIndex(QStringLiteral("sens_15"));
    const int c14 = rows.columnIndex(QStringLiteral("sens_14"));
    const int ct = rows.columnIndex(QStringLiteral("Type"));
    if (rows.rowCount() == 0)
        return out;
    qint64 prev = rows.isNull(c15, 0) ? 0 : rows.integer(c15, 0);
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (stopped)
            return out;
        // Such a row leaves prev untouched. If sens_15 goes from 5 to 6 on a row where the sensor
        // is null, the 6 still counts as new on the next row that has both values.
        if (rows.isNull(c, r) || rows.isNull(c15, r))
            continue;
        const qint64 g = rows.integer(c15, r);
        // Zero and negative numbers are not counted but do become prev, so the same number is new
        // again after them: 5, 6, 0, 6 offers two rows for the test below, both with 6.
        if (g == prev || g <= 0) {
            prev = g;
            continue;
        }
        if (rows.integer(c, r) > 0 && rows.integer(c14, r) == 1)
            ++out[rows.text(ct, r) == QLatin1String("r") ? 0 : 1];
        prev = g;
    }
    return out;
}

// Looks a zone up in the zoneNames cache first and asks the database only for an id that is not
// there yet. A lookup that gives no row is cached as a null string, so it is not repeated for each
// row of a table.
QString Report::zoneName(int zoneId, bool* known)
{
    auto it = zoneNames.constFind(zoneId);
    if (it == zoneNames.constEnd()) {
        QSqlQuery q;
        QString name;
        if (exec(q, QStringLiteral("SELECT \"Desc\" FROM \"OpChk_GraphObjs\" WHERE \"Id\" = ?"), {zoneId}, 0) && q.next())
            name = q.value(0).toString();
        else
            name = QString(); // null: no such zone
        it = zoneNames.insert(zoneId, name);
    }
    // The returned text alone cannot tell a missing zone from a real one, so a caller that cares
    // passes known; zoneStatistic() leaves it out.
    if (known)
        *known = !it.value().isNull();
    return it.value().isNull() ? kNoZone : it.value();
}

// Counts entries or exits per zone name in one pass over time-ordered rows. For the zones 0, 7, 7,
// 9, 0 entering gives one entry each for 7 and 9, and leaving gives one exit each for 7 and 9.
QMap<QString, QList<int>> Report::zoneStatistic(const RowTable& rows, bool entering)
{
    QMap<QString, QList<int>> out;
    const int cz = rows.columnIndex(QStringLiteral("sens_52"));
    const int cs = rows.columnIndex(QStringLiteral("status_52"));
    const int ct = rows.columnIndex(QStringLiteral("Type"));
    if (rows.rowCount() == 0)
        return out;
    qint64 prev = rows.isNull(cz, 0) ? 0 : rows.integer(cz, 0);
    auto count = [&](int zone, int r) {
        const QString name = zoneName(zone);
        // Indexing the map creates an empty list for a new name, which has to be given its two
        // counters before one is raised. Zones with equal names are added together.
        QList<int>& c = out[name];
        if (c.isEmpty())
            c = {0, 0};
        ++c[rows.text(ct, r) == QLatin1String("r") ? 0 : 1];
    };
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (stopped)
            return out;
        if (rows.isNull(cz, r))
            continue;
        const qint64 status = rows.integer(cs, r);
        // Rows with another status are passed over without touching prev, so the object is held to
        // be in its last zone until a row with status 0 or 1 says otherwise.
        if (status != 0 && status != 1)
            continue;
        const qint64 z = rows.integer(cz, r);
        // A move from one zone straight into another is an exit and an entry.
        if (entering && z != 0 && z != prev)
            count(int(z), r);
        // An exit is booked to the zone that was left, but the Type is taken from the row on which
        // the object is first seen elsewhere.
        if (!entering && prev != 0 && z != prev)
            count(int(prev), r);
        // Both tests above compare against the previous zone, so it may move on only after them.
        prev = z;
    }
    return out;
}

QList<int> Report::zoneEntries(const QVector<qint64>& zones, const QVector<bool>& live, bool liveOnly, const std::atomic_bool* stop)
{
    // Unlike the statistics above, element 0 holds entries and element 1 exits; the split by row
    // type is made through live instead.
    QList<int> out{0, 0};
    const int n = zones.size();
    // A crossing needs a row before and a row after it.
    if (n < 2)
        return out;
    QList<qint64> distinct;
    QSet<qint64> seen;
    for (qint64 z : zones)
        if (!seen.contains(z)) {
            seen.insert(z);
            distinct << z;
        }
    // With liveOnly off, each row passes. With it on, a row beyond the end of live counts as not
    // live.
    auto isLive = [&](int r) { return !liveOnly || live.value(r, false); };
    // One scan per zone: a run of it that starts after the first row is an entry (into a real
    // zone), the row that ends it an exit. Without the live test the last row starts no run.
    const int limit = liveOnly ? n : n - 1;
    for (qint64 g : distinct) {
        if (stop && stop->load())
            return out;
        int k = 0;
        // For the zones 0, 7, 7, 9, 0 without the live test, zone 7 gives an entry at index 1 and
        // an exit at index 3, zone 9 an entry at 3 and an exit at 4: the result is {2, 2}. For 0,
        // 0, 7 the last row is not looked at as a start and the result is {0, 0}.
        while (k < limit) {
            if (zones[k] != g) {
                ++k;
                continue;
            }
            if (k > 0 && g > 0 && isLive(k))
                ++out[0];
            while (k < n && zones[k] == g)
                ++k;
            // A run that reaches the end of the rows has no exit, as nothing shows the object
            // leaving. Leaving 0 is no exit either, since 0 stands for being outside the zones.
            if (g != 0 && k < n && isLive(k))
                ++out[1];
            // The row that ended the run belongs to another zone, so it can be skipped in the scan
            // for g.
            ++k;
        }
    }
    return out;
}

QList<int> Report::zoneEntriesOf(int from, int to, int objectId, bool liveOnly)
{
    RowTable rows;
    const QString status = sensorRef(52, QStringLiteral("status_"));
    // The SQL keeps only rows with a position and a status below 2; a null status fails that
    // comparison and drops the row. The Type column is selected only for the live variant, so ct
    // may be used only under liveOnly.
    loadRows(rows,
             QStringLiteral("SELECT \"time_unix\" AS \"Time_unix\", %1 AS \"Zone\", %2 AS \"status_52\"%3 FROM archive.master_table "
                            "WHERE time_unix >= ? AND time_unix < ? AND id_object = ? AND \"sens_1\" > 0 AND \"sens_2\" > 0 "
                            "AND %2 < 2 ORDER BY \"time_unix\" ASC")
                 .arg(sensorRef(52), status, liveOnly ? QStringLiteral(", \"type\" AS \"Type\"") : QString()),
             {from, to, objectId}, objectId);
    const int cz = rows.columnIndex(QStringLiteral("Zone"));
    const int ct = rows.columnIndex(QStringLiteral("Type"));
    QVector<qint64> zones(rows.rowCount());
    QVector<bool> live(liveOnly ? rows.rowCount() : 0);
    for (int r = 0; r < rows.rowCount(); ++r) {
        // A null zone is read as 0 and therefore ends a run, where zoneStatistic() would skip the
        // row. The zones 7, null, 7, 7 give one exit and one entry here.
        zones[r] = rows.isNull(cz, r) ? 0 : rows.integer(cz, r);
        if (liveOnly)
            live[r] = rows.text(ct, r) == QLatin1String("r");
    }
    return zoneEntries(zones, live, liveOnly, &stopped);
}

QList<int> Report::find_zones_entries(int from, int to, int objectId)
{
    return zoneEntriesOf(from, to, objectId, false);
}

QList<int> Report::find_zones_entries_r(int from, int to, int objectId)
{
    // All row types still form the runs of zones; only the row on which a crossing happens has to
    // be of type "r" to be counted.
    return zoneEntriesOf(from, to, objectId, true);
}

// ---------------------------------------------------------------------------------------------
// Report 1

void Report::Report_1(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, false);
    const qint32 from = io.from, to = io.to;
    QList<bool> flags = request::bools(io.in);
    if (malformed(io.in, "event statistics request"))
        return;
    io.out << io.objects << flags;
    // The flags were echoed above in the length they came in. The padding comes after that, so the
    // reader gets its own list back while flags.at(f) below is valid for all 25 statistics.
    while (flags.size() < 25)
        flags << false;
    // Percentage reached after each statistic, starting from the 20 that is set once the rows are
    // loaded.
    static const int kProgress[25] = {23, 26, 29, 32, 35, 38, 41, 44, 47, 50, 53, 56, 59,
                                      62, 65, 68, 71, 74, 77, 80, 84, 88, 93, 96, 100};
    progress.setAllSteps(io.objects.size());
    for (int i = 0; i < io.objects.size(); ++i) {
        if (stopped)
            return;
        const int id = io.objects.at(i);
        progress.setCurStep(i);
        progress.setCurProgress(5);
        // Stays empty for an object that is not allowed. Its statistics are still computed and
        // written, as zeros and empty maps, so the answer keeps the same shape for each object.
        RowTable rows;
        if (allowed(id)) {
            QString cols = QStringLiteral("\"time_unix\" AS \"Time_unix\", %1, \"type\" AS \"Type\", \"id_time\"").arg(sensorColumn(15));
            // Each column that the switch below reads must be in this list or in the text before
            // it: sens_ and status_ for these numbers, and sens_15 alone.
            for (int n : {13, 52, 53, 54, 65, 66, 14, 50, 72, 76, 97, 98, 99, 100, 101, 106, 49})
                cols += QStringLiteral(", ") + sensorColumn(n) + QStringLiteral(", ") + sensorColumn(n, QStringLiteral("status_"));
            // The counting compares neighbouring rows, so their order decides the result; id_time
            // orders the rows that share a second.
            loadRows(rows,
                     QStringLiteral("SELECT %1 FROM archive.master_table WHERE time_unix >= ? AND time_unix < ? AND \"id_object\" = ? "
                                    "ORDER BY \"time_unix\", \"id_time\" ASC")
                         .arg(cols),
                     {from, to, id}, id);
        }
        progress.setCurProgress(20);
        for (int f = 0; f < 25; ++f) {
            if (stopped)
                return;
            // Only requested statistics are written, in the order of their index and without a
            // tag. A reader has to use the echoed flags to tell which list is which; indexes 2 and
            // 3 are maps by zone name, the others plain pairs.
            if (flags.at(f)) {
                switch (f) {
                case 0: io.out << sensorStatistic(rows, 13, {0, 1}, {0}); break;
                case 1: io.out << sensorStatistic(rows, 13, {0, 1}, {1}); break;
                case 2: io.out << zoneStatistic(rows, false); break;
                case 3: io.out << zoneStatistic(rows, true); break;
                case 4: io.out << sensorStatistic(rows, 54, {0, 1, 2, 3, 4}, {0}); break;
                // Only leaving 0 counts here, and case 4 counts only the return to 0. A step from
                // 1 to 3 is in neither.
                case 5: io.out << sensorStatistic(rows, 54, {0}, {1, 2, 3, 4}); break;
                case 6: io.out << sensorStatistic(rows, 66, {0, 1}, {1}); break;
                case 7: io.out << statusStatistic(rows, 65, {0, 1}, {0}); break;
                case 8: io.out << statusStatistic(rows, 65, {0, 1}, {1}); break;
                case 9: io.out << sensorStatistic(rows, 14, {0, 1, 2}, {1}); break;
                // The counterpart of case 9: that one counts arrivals at 1, this one departures
                // from 1 to 0 or 2.
                case 10: io.out << sensorStatistic(rows, 14, {1}, {0, 2}); break;
                case 11: io.out << sensorStatistic(rows, 50, {0, 1, 2, 3}, {0}); break;
                case 12: io.out << sensorStatistic(rows, 50, {0, 1, 2, 3}, {1}); break;
                case 13: io.out << sensorStatistic(rows, 50, {0, 1, 2, 3}, {2}); break;
                case 14: io.out << sensorStatistic(rows, 50, {0, 1, 2, 3}, {3}); break;
                case 15: io.out << sensorStatistic(rows, 76, {0, 1}, {1}); break;
                case 16: io.out << loopStatistic(rows, 97); break;
                case 17: io.out << loopStatistic(rows, 98); break;
                case 18: io.out << loopStatistic(rows, 99); break;
                case 19: io.out << loopStatistic(rows, 100); break;
                case 20: io.out << loopStatistic(rows, 101); break;
                case 21: io.out << sensorStatistic(rows, 49, {0, 1, 2}, {1}); break;
                case 22: io.out << sensorStatistic(rows, 49, {0, 1, 2}, {2}); break;
                case 23: io.out << sensorStatistic(rows, 49, {0, 1, 2}, {0}); break;
                case 24: io.out << sensorStatistic(rows, 106, {0}, {1}); break;
                }
            }
            progress.setCurProgress(kProgress[f]);
        }
        if (stopped || !fits(io.answer))
            return;
    }
    send(io.answer);
}

// ---------------------------------------------------------------------------------------------
// Report 4

QPoint Report::getLastCoordinate(int time, int objectId)
{
    bool found = false;
    const QString v = propertyText(objectId, QStringLiteral("time_connect"), &found);
    // The search goes back 180 times the time_connect property, or 300 when the object has none. A
    // property of 5 looks back 900 from the given time.
    const int w = found ? 180 * v.toInt() : 300;
    QSqlQuery q;
    // Both bounds are inclusive and the order is descending, so a record at the very time asked
    // for wins over earlier ones.
    if (exec(q, QStringLiteral("SELECT time_unix, sens_1, sens_2 FROM archive.master_table WHERE time_unix >= ? AND time_unix <= ? "
                               "AND id_object = ? ORDER BY time_unix DESC LIMIT 1"),
             {time - w, time, objectId}, objectId)
        && q.next())
        return QPoint(q.value(1).toInt(), q.value(2).toInt());
    // The pair 0, 0 stands for no position; Report_4 writes it into its lists like a real one.
    return QPoint(0, 0);
}

// One request asks for one kind of action, and kind selects both the query and the lists written
// per object. An object that is not allowed gets the same lists, empty, so the reader can walk the
// objects in order. The lists of one block run in parallel: one index is one event in all of them.
void Report::Report_4(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, false);
    qint32 kind = 0, maxSpeed = 0;
    const qint32 from = io.from, to = io.to;
    io.in >> kind >> maxSpeed;
    if (malformed(io.in, "actions request"))
        return;
    io.out << io.objects << kind;
    progress.setAllSteps(io.objects.size());
    // The sensors watched by kind 1. Each needs its sens_ and status_ column in the query of that
    // case, and their order here is the order of events found on the same row.
    static const QList<int> kWatched{65, 66, 72, 76, 97, 98, 99, 100, 101, 106};
    for (int o = 0; o < io.objects.size(); ++o) {
        if (stopped)
            return;
        const int id = io.objects.at(o);
        progress.setCurStep(o);
        const bool ok = allowed(id);
        switch (kind) {
        case 0: {
            progress.setCurProgress(5);
            RowTable rows;
            if (ok)
                loadRows(rows,
                         QStringLiteral("SELECT \"time_unix\", \"sens_1\", \"sens_2\", \"sens_3\" FROM archive.master_table "
                                        "WHERE time_unix >= ? AND time_unix < ? AND id_object = ? AND \"sens_1\" > 0 AND \"sens_2\" > 0 "
                                        "ORDER BY \"time_unix\" ASC"),
                         {from, to, id}, id);
            progress.setCurProgress(5);
            io.out << kernel::CalculateSpeeding(&rows, maxSpeed, &progress, &stopped);
            progress.setCurProgress(95);
            break;
        }
        case 1: {
            progress.setCurProgress(5);
            RowTable rows;
            if (ok) {
                QString cols = QStringLiteral("\"time_unix\", \"sens_1\", \"sens_2\", %1").arg(sensorColumn(15));
                for (int n : QList<int>{54, 72, 76, 97, 98, 99, 100, 101, 106, 66, 65})
                    cols += QStringLiteral(", ") + sensorColumn(n) + QStringLiteral(", ") + sensorColumn(n, QStringLiteral("status_"));
                loadRows(rows,
                         QStringLiteral("SELECT %1 FROM archive.master_table WHERE time_unix >= ? AND time_unix < ? AND id_object = ? "
                                        "AND \"sens_1\" > 0 AND \"sens_2\" > 0 ORDER BY \"time_unix\" ASC")
                             .arg(cols),
                         {from, to, id}, id);
            }
            QList<int> times, numbers, values, xs, ys;
            const int n = rows.rowCount();
            if (n > 0) {
                progress.setCurProgress(15);
                QHash<int, qint64> value, status;
                QHash<int, int> cv, cs;
                for (int s : kWatched) {
                    cv[s] = rows.columnIndex(QStringLiteral("sens_%1").arg(s));
                    cs[s] = rows.columnIndex(QStringLiteral("status_%1").arg(s));
                    // The first row is the baseline. Compared with itself in the loop it gives no
                    // event.
                    value[s] = rows.integer(cv[s], 0);
                    status[s] = rows.integer(cs[s], 0);
                }
                const int ct = rows.columnIndex(QStringLiteral("time_unix"));
                const int c15 = rows.columnIndex(QStringLiteral("sens_15"));
                const int cx = rows.columnIndex(QStringLiteral("sens_1"));
                const int cy = rows.columnIndex(QStringLiteral("sens_2"));
                for (int i = 0; i < n && !stopped; ++i) {
                    // Keeps progress calls to at most 80, however many rows there are. With 160
                    // rows it fires on each second row, and row 80 reports 15 + 40 = 55. The
                    // 64-bit factor keeps the product from overflowing.
                    if (qint64(80) * i % n == 0)
                        progress.setCurProgress(int(15 + qint64(80) * i / n));
                    const int t = rows.toInt(ct, i);
                    const qint64 s15 = rows.integer(c15, i);
                    for (int s : kWatched) {
                        const qint64 v = rows.integer(cv[s], i);
                        const qint64 st = rows.integer(cs[s], i);
                        bool event;
                        if (s == 66) {
                            // Backup power critical: each fall of the status from above 0 to 0.
                            event = status[s] > 0 && st == 0;
                            status[s] = st;
                        } else {
                            // The baseline moves on even when the status, sens_15 or a zero value
                            // blocks the event. A 3 that first shows up with status 0 is not
                            // reported later when the status rises, while 3, 0, 3 reports the
                            // second 3, given a status and sens_15 above 0.
                            event = v != value[s] && st > 0 && s15 > 0 && v > 0;
                            value[s] = v;
                            status[s] = st;
                        }
                        if (event) {
                            times << t;
                            numbers << s;
                            values << int(v);
                            xs << rows.toInt(cx, i);
                            ys << rows.toInt(cy, i);
                        }
                    }
                }
                progress.setCurProgress(95);
            }
            io.out << times << numbers << values << xs << ys;
            break;
        }
        case 2: {
            progress.setCurProgress(5);
            QList<QPair<QString, int>> logs;
            if (ok) {
                QSqlQuery q;
                // The end of the period is inclusive here, unlike in the queries on master_table
                // in this report. Ascending time is what lets the loop below pair a line with the
                // ones after it.
                if (exec(q, QStringLiteral("SELECT \"Text\", \"Time_unix\", \"Id_object\" FROM archive.\"Logs\" WHERE \"Time_unix\" >= ? "
                                           "AND \"Time_unix\" <= ? AND (\"Text\" LIKE '%{1}%' OR \"Text\" LIKE '%{2}%') "
                                           "AND \"Id_object\" = ? ORDER BY \"Time_unix\" ASC"),
                         {from, to, id}, id))
                    while (q.next())
                        logs.append({q.value(0).toString(), q.value(1).toInt()});
            }
            progress.setCurProgress(15);
            QList<int> lt, lx, ly, rt, rx, ry;
            const int rowsN = logs.size();
            int k = 0;
            while (k < rowsN && !stopped) {
                progress.setCurProgress(int(15 + qint64(80) * k / rowsN));
                const QString text = logs[k].first;
                const int t = logs[k].second;
                if (text.contains(QLatin1String("{1}"))) {
                    lt << t;
                    const QPoint p = getLastCoordinate(t, id);
                    lx << p.x();
                    ly << p.y();
                    int m = k + 1;
                    // Repeats of the opening text belong to the same pair, and the next line with
                    // a different text closes it. With {1} at 100, the same text at 110 and a {2}
                    // line at 200, one pair 100 to 200 is written.
                    while (m < rowsN && logs[m].first == text && !stopped) {
                        progress.setCurProgress(int(15 + qint64(80) * (m + 1) / rowsN));
                        ++m;
                    }
                    if (m < rowsN) {
                        rt << logs[m].second;
                        const QPoint r = getLastCoordinate(logs[m].second, id);
                        rx << r.x();
                        ry << r.y();
                        k = m + 1;
                    } else {
                        // No line closes the pair within the period: time -1 with position 0, 0
                        // keeps the six lists equally long.
                        rt << -1;
                        rx << 0;
                        ry << 0;
                        k = m;
                    }
                } else if (k == 0) {
                    // The period opens with a closing line, so the start lies before it and is
                    // written as -1. This can only hold for the first line; later closing lines
                    // with no open pair are passed over.
                    lt << -1;
                    lx << 0;
                    ly << 0;
                    rt << t;
                    const QPoint r = getLastCoordinate(t, id);
                    rx << r.x();
                    ry << r.y();
                    k = 1;
                } else {
                    ++k;
                }
            }
            io.out << lt << lx << ly << rt << rx << ry;
            progress.setCurProgress(100);
            break;
        }
        case 3: {
            QList<int> times, xs, ys;
            QList<QString> texts;
            if (ok) {
                QSqlQuery q;
                if (exec(q, QStringLiteral("SELECT \"Text\", \"Time_unix\" FROM archive.\"Logs\" WHERE \"Time_unix\" > ? AND \"Time_unix\" < ? "
                                           "AND \"Id_object\" = ? AND \"Text\" != '' AND %1 ORDER BY \"Time_unix\" ASC")
                                .arg(LogKinds::ruleLinesReadableBy(idConnect)),
                         {from, to, id}, id)) {
                    QList<QPair<QString, int>> logs;
                    while (q.next())
                        logs.append({q.value(0).toString(), q.value(1).toInt()});
                    for (const auto& l : logs) {
                        if (stopped)
                            break;
                        times << l.second;
                        texts << l.first;
                        QSqlQuery p;
                        // The position must come from a record at exactly the time of the line.
                        // There is no look-back as in getLastCoordinate(), so a line that falls
                        // between two records gets 0, 0.
                        if (exec(p, QStringLiteral("SELECT \"sens_1\", \"sens_2\" FROM archive.master_table WHERE time_unix = ? AND id_object = ? "
                                                   "ORDER BY time_unix ASC LIMIT 1"),
                                 {l.second, id}, id)
                            && p.next()) {
                            xs << p.value(0).toInt();
                            ys << p.value(1).toInt();
                        } else {
                            xs << 0;
                            ys << 0;
                        }
                    }
                }
            }
            io.out << times << texts << xs << ys;
            break;
        }
        case 4: {
            RowTable rows;
            if (ok)
                loadRows(rows,
                         QStringLiteral("SELECT \"sens_1\", \"sens_2\", \"time_unix\", %1, %2 FROM archive.master_table "
                                        "WHERE time_unix >= ? AND time_unix < ? AND id_object = ? ORDER BY time_unix ASC")
                             .arg(sensorColumn(50), sensorColumn(50, QStringLiteral("status_"))),
                         {from, to, id}, id);
            QList<int> codes, times, xs, ys;
            const int n = rows.rowCount();
            const int c50 = rows.columnIndex(QStringLiteral("sens_50"));
            const int ct = rows.columnIndex(QStringLiteral("time_unix"));
            const int cx = rows.columnIndex(QStringLiteral("sens_1"));
            const int cy = rows.columnIndex(QStringLiteral("sens_2"));
            qint64 code = n > 0 ? rows.integer(c50, 0) : 0;
            int prevTime = n > 0 ? rows.toInt(ct, 0) : 0;
            for (int i = 1; i < n && !stopped; ++i) {
                const int t = rows.toInt(ct, i);
                const qint64 v = rows.integer(c50, i);
                // A change on a row with the same time as the row before is put off, not lost,
                // because code keeps its old value. With times 100, 100, 101 and codes 1, 2, 2 the
                // change to 2 is written at 101.
                if (v != code && t != prevTime) {
                    code = v;
                    codes << int(v);
                    times << t;
                    xs << rows.toInt(cx, i);
                    ys << rows.toInt(cy, i);
                }
                prevTime = t;
            }
            io.out << codes << times << xs << ys;
            break;
        }
        default:
            break;
        }
        if (stopped || !fits(io.answer))
            return;
    }
    send(io.answer);
}

// ---------------------------------------------------------------------------------------------
// Report 21

void Report::Report_21(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, false);
    qint32 x = 0, y = 0;
    double radius = 0;
    const qint32 from = io.from, to = io.to;
    io.in >> x >> y >> radius;
    if (malformed(io.in, "accident request"))
        return;
    io.out << io.objects;
    progress.setAllSteps(io.objects.size());
    const QPoint centre(x, y);
    for (int o = 0; o < io.objects.size() && !stopped; ++o) {
        const int id = io.objects.at(o);
        progress.setCurStep(o);
        progress.setCurProgress(o);
        if (stopped)
            return;
        RowTable rows;
        if (allowed(id))
            loadRows(rows,
                     QStringLiteral("SELECT \"time_unix\" AS \"Time_unix\", \"id_object\", \"sens_1\" AS \"X\", \"sens_2\" AS \"Y\" "
                                    "FROM archive.master_table WHERE time_unix >= ? AND time_unix < ? AND id_object = ? "
                                    "AND \"sens_1\" > 0 AND \"sens_2\" > 0 ORDER BY \"time_unix\" ASC"),
                     {from, to, id}, id);
        const int ct = rows.columnIndex(QStringLiteral("Time_unix"));
        const int cx = rows.columnIndex(QStringLiteral("X"));
        const int cy = rows.columnIndex(QStringLiteral("Y"));
        auto metres = [&](int r) {
            // Cuts the distance to whole metres, so 50.9 m becomes 50 and lies within a radius of
            // 50.5. A distance equal to the radius is outside, as the tests below are strict.
            return qint64(DistanceBetweenPoints(QPoint(rows.toInt(cx, r), rows.toInt(cy, r)), centre) * 1000);
        };
        QList<double> distances;
        QList<int> entries, durations;
        const int n = rows.rowCount();
        int i = 0;
        while (i < n && !stopped) {
            qint64 m = metres(i);
            if (radius > double(m)) {
                // The distance kept is the one at the entry row, not the smallest of the stay.
                distances << double(m);
                const int entry = rows.toInt(ct, i);
                entries << entry;
                while (radius > double(m)) {
                    if (i == n - 1 || stopped)
                        break;
                    ++i;
                    m = metres(i);
                }
                // The stay ends at the first row outside, or at the last row when the data end
                // inside. With radius 100, times 10, 20, 30, 40 and distances 150, 80, 60, 120,
                // the entry is 20 and the duration 40 - 20 = 20. A stay seen only on the last row
                // lasts 0.
                durations << rows.toInt(ct, i) - entry;
            }
            ++i;
        }
        io.out << distances << entries << durations;
        if (!fits(io.answer))
            return;
    }
    progress.setCurProgress(100);
    send(io.answer);
}
