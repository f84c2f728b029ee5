// Report 8 (system messages) and report 9 (fuel level curve with fillings and discharges).

#include "servers/ReckonServer/report.h"

#include "common/logkinds.h"

#include <QSqlRecord>

#include <algorithm>
#include <cmath>

namespace {

const QList<int> kShipSensors{117, 121, 162, 164, 165};

// A chart shows a few thousand points across, a month of 10 s records is 260 000 samples (over
// 6 MB an object, past the answer limit for a fleet): a curve longer than its chart shows is
// sent as it is drawn, so that a shorter period never makes a larger answer (a fleet's day
// of 10 s records would otherwise be refused where its two days are sent).
constexpr int kChartColumns = 1500;
constexpr int kWholeCurve = 4 * kChartColumns; // samples sent one by one up to this

// Thins a curve to what kChartColumns columns of the period show: of each column's samples
// the first and the last, the lowest and the highest level, the first sample of each of up to
// two engine-state changes; and every sample an event starts at (the client finds its engine
// state and place there).
void thinCurve(int from, int to, const QVector<double>& eventTimes, QVector<double>& times, QVector<double>& levels,
               QVector<double>& states, QVector<qint64>& xs, QVector<qint64>& ys)
{
    const int n = times.size();
    if (n <= kWholeCurve)
        return;
    QVector<bool> keep(n, false);
    const double width = double(qMax(1, to - from)) / kChartColumns;
    auto column = [&](int r) { return qint64((times.at(r) - from) / width); };
    for (int r = 0; r < n;) {
        const qint64 c = column(r);
        int lo = r, hi = r, changes = 0, e = r;
        for (; e < n && column(e) == c; ++e) {
            if (levels.at(e) < levels.at(lo))
                lo = e;
            if (levels.at(e) > levels.at(hi))
                hi = e;
            if (e > r && states.at(e) != states.at(e - 1) && changes < 2) {
                keep[e] = true;
                ++changes;
            }
        }
        keep[r] = keep[lo] = keep[hi] = keep[e - 1] = true;
        r = e;
    }
    for (double t : eventTimes) {
        const auto it = std::lower_bound(times.cbegin(), times.cend(), t);
        if (it != times.cend() && *it == t)
            keep[int(it - times.cbegin())] = true;
    }
    int m = 0;
    const bool places = xs.size() == n && ys.size() == n;
    for (int r = 0; r < n; ++r) {
        if (!keep.at(r))
            continue;
        times[m] = times.at(r);
        levels[m] = levels.at(r);
        states[m] = states.at(r);
        if (places) {
            xs[m] = xs.at(r);
            ys[m] = ys.at(r);
        }
        ++m;
    }
    times.resize(m);
    levels.resize(m);
    states.resize(m);
    if (places) {
        xs.resize(m);
        ys.resize(m);
    }
}

} // namespace

void Report::Report_8(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, true);
    if (malformed(io.in, "system message request"))
        return;
    io.out << io.objects;
    QList<qint32> times;
    QList<QString> texts;
    QSqlQuery q;
    if (exec(q, QStringLiteral("SELECT \"Time_unix\", \"Text\" FROM archive.\"Logs\" WHERE \"Time_unix\" >= ? AND \"Time_unix\" < ? "
                               "AND \"Id_object\" = 0 AND %1")
                    .arg(LogKinds::systemLinesReadableBy(idConnect)),
             {io.from, io.to}, 0)) {
        while (q.next()) {
            if (stopped)
                return;
            times << q.value(0).toInt();
            texts << q.value(1).toString();
        }
    }
    io.out << times << texts;
    send(io.answer);
}

void Report::Report_9(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, true);
    qint32 minFueling = 0, minSliv = 0;
    bool showAddress = false;
    io.in >> minFueling >> minSliv >> showAddress;
    if (malformed(io.in, "fuel request"))
        return;
    io.out << io.objects << showAddress;
    progress.setAllSteps(io.objects.size());
    RowTable rows;
    // Per object, per event: 1 when it went across a silence (its duration is the silence's),
    // written after the last object, where readers that know nothing of it stop.
    QList<QVector<double>> silences;
    for (int i = 0; i < io.objects.size(); ++i) {
        if (stopped)
            return;
        const int id = io.objects.at(i);
        progress.setCurStep(i);
        progress.setCurProgress(0);
        QVector<double> times, levels, states, eventTimes, durations, volumes, kinds, eventLevels, acrossSilence;
        QVector<qint64> xs, ys;
        progress.setCurProgress(15);
        bool treated = allowed(id);
        if (treated) {
            treated = probe(id, kShipSensors) == 0;
            progress.setCurProgress(20);
        }
        bool tank150 = false, tank151 = false;
        if (treated && !stopped) {
            tank150 = probe(id, {150}) > 0;
            tank151 = probe(id, {151}) > 0;
            progress.setCurProgress(30);
            treated = tank150 || tank151;
        }
        if (stopped)
            return;
        if (treated) {
            // The records whose readings are levels as the fuel events read them (a value, no
            // error status, a number: one NaN would spread over the mean of its neighbours).
            QString level, filter;
            if (tank150 && tank151) {
                level = QStringLiteral("%1 + %2").arg(sensorRef(150), sensorRef(151));
                filter = QStringLiteral("(%1 IS NOT NULL OR %2 IS NOT NULL) AND %3 = 0 AND %4 = 0 "
                                        "AND api.fuel_reading(coalesce(%1, 0), %3) AND api.fuel_reading(coalesce(%2, 0), %4)")
                             .arg(sensorRef(150), sensorRef(151), sensorRef(150, QStringLiteral("status_")),
                                  sensorRef(151, QStringLiteral("status_")));
            } else {
                const int n = tank151 ? 151 : 150;
                level = sensorRef(n);
                filter = QStringLiteral("%2 = 0 AND api.fuel_reading(%1, %2)").arg(sensorRef(n), sensorRef(n, QStringLiteral("status_")));
            }
            // One row per archive time: the first of the records that share it.
            const QString sql = QStringLiteral("SELECT DISTINCT ON (time_unix) time_unix, sens_1 AS \"X\", sens_2 AS \"Y\", %1 AS sens_145, "
                                               "%2 AS sens_150 FROM archive.master_table WHERE time_unix >= ? AND time_unix < ? "
                                               "AND id_object = ? AND %3 AND sens_1 > 0 AND sens_2 > 0 ORDER BY time_unix ASC")
                                    .arg(sensorRef(145), level, filter);
            rows.emptyRows();
            loadRows(rows, sql, {io.from, io.to, id}, id);
            if (stopped)
                return;
            const int ct = rows.columnIndex(QStringLiteral("time_unix")), cx = rows.columnIndex(QStringLiteral("X")),
                      cy = rows.columnIndex(QStringLiteral("Y")), c145 = rows.columnIndex(QStringLiteral("sens_145")),
                      cl = rows.columnIndex(QStringLiteral("sens_150"));
            const int n = rows.rowCount();
            auto levelAt = [&](int r) { return rows.isNull(cl, r) ? 0.0 : rows.real(cl, r); };
            // Every record is a sample, the first and the last too, its level the mean of the
            // readings of up to three rows either side (fewer at the curve's ends) in litres as
            // read, up to the first 0 (no reading).
            times.reserve(n);
            levels.reserve(n);
            states.reserve(n);
            bool taken = false;
            int lastTaken = 0;
            for (int r = 0; r < n; ++r) {
                if (stopped)
                    break;
                const int t = rows.toInt(ct, r);
                if (taken && t == lastTaken)
                    continue;
                double sum = 0;
                int count = 0;
                for (int w = qMax(0, r - 3); w <= qMin(n - 1, r + 3); ++w) {
                    const double v = levelAt(w);
                    if (v == 0)
                        break;
                    sum += v;
                    ++count;
                }
                taken = true;
                lastTaken = t;
                times << double(t);
                levels << (count > 0 ? sum / count : 0.0);
                if (showAddress) {
                    xs << qint64(rows.toInt(cx, r));
                    ys << qint64(rows.toInt(cy, r));
                }
                states << (rows.isNull(c145, r) ? -2.0 : double(rows.integer(c145, r)));
            }
            progress.setCurProgress(50);
            QSqlQuery q;
            // One pass gives both kinds (1 a filling, 0 a discharge in the answer).
            if (exec(q, QStringLiteral("SELECT date_time, fuel_level, filling_value, duration, across_gap, "
                                       "CASE WHEN kind > 0 THEN 1 ELSE 0 END AS state FROM api.fuel_event_rows(?, ?, ?) WITH ORDINALITY AS e "
                                       "WHERE kind <> 0 ORDER BY date_time ASC, e.ordinality"),
                     {id, io.from, io.to}, id)) {
                const QSqlRecord rec = q.record();
                const int cs = rec.indexOf(QStringLiteral("state")), cv = rec.indexOf(QStringLiteral("filling_value")),
                          cd = rec.indexOf(QStringLiteral("date_time")), cu = rec.indexOf(QStringLiteral("duration")),
                          cf = rec.indexOf(QStringLiteral("fuel_level")), cg = rec.indexOf(QStringLiteral("across_gap"));
                auto num = [&q](int c) { return c < 0 ? 0.0 : q.value(c).toDouble(); };
                while (q.next()) {
                    const double state = num(cs);
                    const double volume = num(cv);
                    if ((state != 0 && minFueling > volume) || (state == 0 && minSliv > volume))
                        continue;
                    eventTimes << num(cd);
                    durations << num(cu);
                    volumes << volume;
                    kinds << state;
                    eventLevels << num(cf);
                    acrossSilence << (cg >= 0 && q.value(cg).toBool() ? 1.0 : 0.0);
                }
            }
            thinCurve(io.from, io.to, eventTimes, times, levels, states, xs, ys);
        }
        io.out << times << xs << ys << levels << states << eventTimes << durations << volumes << kinds << eventLevels;
        silences << acrossSilence;
        if (!fits(io.answer))
            return;
    }
    // Without an event there is nothing to mark: nothing is written.
    if (std::any_of(silences.cbegin(), silences.cend(), [](const QVector<double>& s) { return !s.isEmpty(); }))
        for (const QVector<double>& s : qAsConst(silences))
            io.out << s;
    if (!fits(io.answer))
        return;
    progress.setCurProgress(99);
    send(io.answer);
}
