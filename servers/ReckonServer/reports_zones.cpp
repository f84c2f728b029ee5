// Reports 5 (zone stays), 6 (patrol percent) and 24 (interception plans): the zone sensor 52 in
// the archive and the operative-check tables.

#include "servers/ReckonServer/report.h"
#include "servers/ReckonServer/requestreader.h"

#include "common/tlog.h"

#include <functional>

namespace {

// The stay code of a row from its zone status: 1 the zone, 0 outside, 2 no navigation, 3 no
// control; false for any other status (the row is left out).
bool stayCode(qint64 status, qint64 zone, int* code)
{
    // Status 2 and 3 become the negative codes -2 and -3, so one int carries either a zone number
    // or the reason there is none. With status 1 a sensor value of 7 gives 7; with status 0 the
    // sensor value is ignored.
    switch (status) {
    case 0: *code = 0; return true;
    case 1: *code = int(zone); return true;
    case 2: *code = -2; return true;
    case 3: *code = -3; return true;
    default: return false;
    }
}

// Both zone reports compare each row with the one before it, so the ascending time order is
// required. Rows without a position above zero in both coordinates are left out. The period is
// half-open: a row stamped exactly at the end belongs to the next period.
const char* const kZoneStatement =
    "SELECT time_unix, sens_1, sens_2, %1, %2 FROM archive.master_table WHERE time_unix >= ? AND time_unix < ? "
    "AND id_object = ? AND sens_1 > 0 AND sens_2 > 0 %3 ORDER BY time_unix ASC";

} // namespace

// Stay names: outside, no navigation, no control, the zone's "Desc", or no such zone.
static QString stayName(Report* self, int code, const std::function<QString(int)>& zone)
{
    Q_UNUSED(self);
    if (code == 0)
        return QString::fromUtf8("Не в зоне");
    if (code == -2)
        return QString::fromUtf8("Нет навигации");
    if (code == -3)
        return QString::fromUtf8("Нет контроля");
    // Codes -2 and -3 are already taken above, so this catches a zone status whose sensor value
    // is, say, -1. The lookup below therefore gets numbers from 1 up.
    if (code < 1)
        return QString::fromUtf8("Нет зоны");
    return zone(code);
}

// Loads the rows that Report_5 and Report_6 walk; an object the user may not see leaves the table
// as it was passed in. Without allStates only statuses 0 and 1 are read, so a loss of navigation
// between two rows of one zone does not split the stay.
void Report::zoneRows(RowTable& rows, int id, int from, int to, bool allStates)
{
    if (allowed(id))
        loadRows(rows,
                 QString::fromLatin1(kZoneStatement)
                     .arg(sensorColumn(52), sensorColumn(52, QStringLiteral("status_")),
                          allStates ? QString() : QStringLiteral("AND (\"status_52\" = 0 OR \"status_52\" = 1)")),
                 {from, to, id}, id);
}

// Turns the rows of an object into consecutive stays, where a stay lasts as long as the code does
// not change. Names, entry times and points, exit times and points go out as separate lists,
// matched by index.
void Report::Report_5(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, false);
    bool addresses = false, satLosses = false;
    io.in >> addresses >> satLosses;
    if (malformed(io.in, "zone request"))
        return;
    io.out << io.objects << addresses;
    auto zone = [this](int id) { return zoneName(id); };
    for (int id : io.objects) {
        if (stopped)
            return;
        RowTable rows;
        zoneRows(rows, id, io.from, io.to, satLosses);
        const int ct = rows.columnIndex(QStringLiteral("time_unix"));
        const int cx = rows.columnIndex(QStringLiteral("sens_1"));
        const int cy = rows.columnIndex(QStringLiteral("sens_2"));
        const int cz = rows.columnIndex(QStringLiteral("sens_52"));
        const int cs = rows.columnIndex(QStringLiteral("status_52"));
        QList<int> codes, entries, exits;
        QList<QPoint> entryPoints, exitPoints;
        bool open = false;
        int current = 0;
        for (int j = 0; j < rows.rowCount() && !stopped; ++j) {
            int code = 0;
            if (!stayCode(rows.integer(cs, j), rows.integer(cz, j), &code))
                continue;
            const QPoint p(rows.toInt(cx, j), rows.toInt(cy, j));
            if (!open) {
                // The first usable row: a stay that began before the period.
                open = true;
                current = code;
                codes << code;
                entries << -1;
                entryPoints << QPoint(-1, -1);
                continue;
            }
            if (code == current)
                continue;
            // One row closes the old stay and opens the new one, with the same time and point for
            // both, so stays leave no gap. Codes 4, 4, 0 at 100, 200, 300 give entries -1, 300
            // and, after the loop, exits 300, -1.
            exits << rows.toInt(ct, j);
            exitPoints << p;
            current = code;
            codes << code;
            entries << rows.toInt(ct, j);
            entryPoints << p;
        }
        if (stopped)
            return;
        // The last stay has no observed end within the period, so its exit takes the same -1 marks
        // as the entry of the first stay.
        exits << -1;
        exitPoints << QPoint(-1, -1);
        QList<QString> names;
        for (int code : codes) {
            if (stopped)
                return;
            names << stayName(this, code, zone);
        }
        io.out << names << entries << entryPoints << exits << exitPoints;
        if (!fits(io.answer))
            return;
    }
    send(io.answer);
}

// Sums the time spent under each stay name and sends the seconds with their total; no percentage
// is computed here. All four statuses are loaded, so time without navigation or control counts
// towards the total.
void Report::Report_6(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, false);
    if (malformed(io.in, "patrol request"))
        return;
    io.out << io.objects;
    auto zone = [this](int id) { return zoneName(id); };
    for (int id : io.objects) {
        if (stopped)
            return;
        RowTable rows;
        zoneRows(rows, id, io.from, io.to, true);
        const int ct = rows.columnIndex(QStringLiteral("time_unix"));
        const int cz = rows.columnIndex(QStringLiteral("sens_52"));
        const int cs = rows.columnIndex(QStringLiteral("status_52"));
        QList<int> codes, entries, exits;
        int current = 0;
        int lastTime = 0;
        for (int j = 0; j < rows.rowCount() && !stopped; ++j) {
            int code = 0;
            if (!stayCode(rows.integer(cs, j), rows.integer(cz, j), &code))
                continue;
            const int t = rows.toInt(ct, j);
            // Kept for every usable row, because the last stay is closed with the time of the last
            // row seen, not with the end of the period.
            lastTime = t;
            if (codes.isEmpty() || code != current) {
                if (!codes.isEmpty())
                    exits << t;
                current = code;
                codes << code;
                entries << t;
            }
        }
        if (stopped)
            return;
        if (!codes.isEmpty())
            exits << lastTime;
        QMap<QString, qint32> seconds;
        qint64 total = 0;
        for (int n = 0; n < codes.size(); ++n) {
            if (stopped)
                return;
            const QString name = stayName(this, codes.at(n), zone);
            const qint32 d = exits.at(n) - entries.at(n);
            // Keyed by name, so repeated visits add up, as do two zones sharing a name. Zone 5 at
            // 100 and 160, then outside at 200 and 260, gives 100 s for the zone, 60 s outside and
            // a total of 160.
            seconds[name] += d;
            total += d;
        }
        io.out << seconds << qint32(total);
        if (!fits(io.answer))
            return;
    }
    send(io.answer);
}

void Report::Report_24(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, false, false);
    const qint32 from = io.from, to = io.to;
    if (malformed(io.in, "interception request"))
        return;
    struct Run
    {
        int layer;
        QString objects;
        int start, stop;
        QString plan;
    };
    QList<Run> runs;
    {
        QSqlQuery q;
        if (exec(q, QStringLiteral("SELECT route.\"Id_layer\", route.\"Objects\", route.\"T_start\", route.\"T_stop\", lay.\"Desc\" "
                                   "FROM \"OpChk_Routes\" AS route, \"OpChk_Layers\" AS lay WHERE route.\"Id_layer\" = lay.\"Id\" "
                                   "AND route.\"T_start\" > ? AND route.\"T_stop\" < ? AND lay.\"Id_parent\" = 3"),
                 {from, to}, 0))
            while (q.next())
                runs.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt(), q.value(4).toString()});
    }
    QList<int> times, objectIds;
    QList<QString> descs, patrols, plans;
    for (const Run& run : runs) {
        if (stopped)
            return;
        // Layers the user may not see are dropped before their interceptions are queried.
        if (!layerAllowed(run.layer))
            continue;
        QString objs = run.objects;
        // Only a single id survives the conversion: "{17}" becomes 17, while "{17,18}" or an empty
        // list does not parse and is sent as object 0.
        objs.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
        bool ok = false;
        int objectId = objs.toInt(&ok, 10);
        if (!ok)
            objectId = 0;
        QSqlQuery q;
        // Three sources are merged in time order: sections closed strictly inside the run, with
        // their description; marker rows with section -1, placed at the run's start; and marker
        // rows with section -2, placed at its stop. The markers carry their section number as text
        // so that the description columns match in type. The nine binds repeat start, stop and
        // layer for the three parts.
        const QString sql = QStringLiteral(
            "SELECT perehvat.\"Closed_T\", perehvat.\"Id_route\", perehvat.\"N_section\", perehvat.\"Patrol\", sect.\"Desc\" "
            "FROM \"OpChk_Perehvat\" AS perehvat JOIN \"OpChk_RouteSects\" AS sect "
            "ON (sect.\"Id_route\" = perehvat.\"Id_route\" AND sect.\"N_section\" = perehvat.\"N_section\" AND perehvat.\"N_section\" > 0) "
            "WHERE \"Closed_T\" > ? AND \"Closed_T\" < ? AND perehvat.\"Id_route\" = ? "
            "UNION "
            "SELECT st.\"T_start\", perehvat.\"Id_route\", perehvat.\"N_section\", perehvat.\"Patrol\", text(perehvat.\"N_section\") "
            "FROM \"OpChk_Routes\" AS st JOIN \"OpChk_Perehvat\" AS perehvat ON (perehvat.\"Closed_T\" = \"T_stop\" AND perehvat.\"N_section\" = -1) "
            "WHERE st.\"T_stop\" >= ? AND st.\"T_stop\" <= ? AND perehvat.\"Id_route\" = ? "
            "UNION "
            "SELECT st.\"T_stop\", perehvat.\"Id_route\", perehvat.\"N_section\", perehvat.\"Patrol\", text(perehvat.\"N_section\") "
            "FROM \"OpChk_Routes\" AS st JOIN \"OpChk_Perehvat\" AS perehvat ON (perehvat.\"Closed_T\" = \"T_stop\" AND perehvat.\"N_section\" = -2) "
            "WHERE st.\"T_stop\" >= ? AND st.\"T_stop\" <= ? AND perehvat.\"Id_route\" = ? "
            "ORDER BY \"Closed_T\" ASC");
        if (!exec(q, sql, {run.start, run.stop, run.layer, run.start, run.stop, run.layer, run.start, run.stop, run.layer}, run.layer))
            continue;
        while (q.next() && !stopped) {
            // The five lists grow together, one entry per row, and the object and plan repeat for
            // all rows of a run.
            times << q.value(0).toInt();
            descs << q.value(4).toString();
            patrols << q.value(3).toString();
            objectIds << objectId;
            plans << run.plan;
        }
    }
    if (stopped)
        return;
    io.out << times << descs << patrols << objectIds << plans;
    send(io.answer);
}
