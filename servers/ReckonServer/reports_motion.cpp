// The motion reports: 2 (mileage), 3 (in connection), 12 (mileage with fuel level), 13 (parking),
// 20 (run totals), 31 and 33 (mileage per selected object).

#include "servers/ReckonServer/report.h"
#include "servers/ReckonServer/requestreader.h"

#include "common/tlog.h"

#include <algorithm>

namespace {

// Sensor numbers that make an object a ship: motionRows() takes it as mobile only if the probe for
// them gives 0.
const QList<int> kShip{117, 121, 162, 164, 165};
// Adds 163 to the list above and serves reports 3 and 20. An object with 163 as its only ship
// sensor is therefore a ship there, but mobile in reports 2, 12, 13, 31 and 33.
const QList<int> kShip3{117, 121, 162, 163, 164, 165};

// Gives the lists of one value per interval their start: -1 for fuel figures without data, 0 for
// silences. No intervals give an empty list.
QList<double> filled(int n, double v)
{
    QList<double> out;
    for (int i = 0; i < n; ++i)
        out << v;
    return out;
}

// The fuel figures of the intervals that hold no record of the object become -1 (no data):
// a day without records used nothing that anyone knows of, which is not 0 L. Rows in time
// order.
void noRecordsNoFuel(const RowTable& rows, const DateList& dates, const std::initializer_list<QList<double>*>& lists)
{
    const int c = rows.columnIndex(QStringLiteral("time_unix"));
    const int n = rows.rowCount();
    for (int i = 0; i < dates.count(); ++i) {
        // The first row at or after the interval's begin.
        int a = 0, b = n;
        // Binary search: rows before a lie before the begin, rows from b on do not. For times 10,
        // 20, 30, 40 and a begin of 25 it ends at the row with 30; if the interval ends at 28,
        // that row is outside and the figures are marked. An empty table or a missing time column
        // marks all intervals.
        while (a < b) {
            const int m = (a + b) / 2;
            if (c >= 0 && rows.toInt(c, m) < dates.begin(i))
                a = m + 1;
            else
                b = m;
        }
        if (c >= 0 && a < n && rows.toInt(c, a) < dates.end(i))
            continue;
        // A list may be shorter than the number of intervals, so the index is checked for each.
        for (QList<double>* l : lists)
            if (i < l->size())
                (*l)[i] = -1.0;
    }
}

} // namespace

// Builds the one query behind the motion reports, for a ship or a mobile object. Both forms take
// from, to and the object id in this order, which lets callers bind the same three values. The
// ship form ignores the remaining arguments.
QString Report::motionStatement(bool ship, const QString& speedExpr, bool sens145, bool sens20, const QString& fuelLevel)
{
    QString sql;
    if (ship) {
        sql = QStringLiteral("SELECT \"id_object\", \"time_unix\", \"sens_1\" AS \"X\", \"sens_2\" AS \"Y\", \"sens_3\" AS \"Speed\", "
                             "\"sens_4\" AS \"Course\", %1 AS \"Sat\"")
                  .arg(sensorRef(13));
        for (int n : {117, 118, 119, 121, 162, 163, 164, 165})
            sql += QStringLiteral(", ") + sensorColumn(n);
        // The end of the period is inclusive for ships and exclusive in the mobile form below, so
        // a record exactly at to is loaded only for a ship.
        sql += QStringLiteral(" FROM archive.master_table WHERE time_unix >= ? AND time_unix <= ? AND id_object = ?");
    } else {
        sql = QStringLiteral("SELECT \"time_unix\", \"sens_1\" AS \"X\", \"sens_2\" AS \"Y\", %1 AS \"Speed\", \"sens_4\" AS \"Course\", "
                             "%2 AS \"Sat\", \"type\"")
                  .arg(speedExpr, sensorRef(13));
        if (sens145)
            sql += QStringLiteral(", ") + sensorColumn(145);
        if (sens20)
            sql += QStringLiteral(", ") + sensorColumn(20);
        if (!fuelLevel.isEmpty())
            sql += QStringLiteral(", ") + fuelLevel + QStringLiteral(" AS fuellevel");
        sql += QStringLiteral(" FROM archive.master_table WHERE time_unix >= ? AND time_unix < ? AND id_object = ?");
    }
    // Records without a position are left out, and the rows come in time order, which
    // noRecordsNoFuel() needs for its search.
    sql += QStringLiteral(" AND \"sens_1\" > 0 AND \"sens_2\" > 0 ORDER BY \"time_unix\" ASC");
    return sql;
}


// Probes what the object has, builds the fitting statement and loads its rows. False means only
// that the report was stopped, and callers then return without sending. The flags engine, fuel and
// six save probes for columns the report does not use.
bool Report::motionRows(int id, int from, int to, const QList<int>& shipTypes, bool engine, bool fuel, bool six, int afterProbes,
                        MotionSetup& m, RowTable& rows)
{
    m.wheelspin = wheelspinOf(id);
    m.mobile = probe(id, shipTypes) == 0;
    progress.setCurProgress(afterProbes);
    if (stopped)
        return false;
    QString sql;
    if (m.mobile) {
        m.sens145 = engine && probe(id, {145}) > 0;
        if (stopped)
            return false;
        m.odometer = probe(id, {20});
        if (stopped)
            return false;
        QString fuelLevel;
        if (fuel) {
            // With both tanks present their levels are added into one fuellevel column. Without
            // either, the expression stays empty and the column is left out of the query.
            m.tank150 = probe(id, {150}) > 0;
            m.tank151 = probe(id, {151}) > 0;
            if (m.tank150 && m.tank151)
                fuelLevel = QStringLiteral("(%1 + %2)").arg(sensorRef(150), sensorRef(151));
            else if (m.tank151)
                fuelLevel = sensorRef(151);
            else if (m.tank150)
                fuelLevel = sensorRef(150);
        }
        m.type6 = six ? probe(id, {6}) : 0;
        if (stopped)
            return false;
        // A record with speed 0 but a positive sensor 6 gets the speed 0.2; a speed of 5 stays 5.
        // The null test matters: without it a null sensor 6 at speed 0 would make the condition
        // null, and with it the whole speed.
        const QString speed = m.type6 > 0
            ? QStringLiteral("sens_3::real + (NOT %1 IS NULL AND %1 > 0 AND sens_3 = 0)::integer * 0.2").arg(sensorRef(6))
            : QStringLiteral("\"sens_3\"");
        sql = motionStatement(false, speed, m.sens145, m.odometer > 0, fuelLevel);
    } else {
        // The ship statement has a fixed set of columns, so the probes for odometer, fuel and
        // sensor 6 are skipped and m keeps its initial values for them.
        m.sens145 = true;
        sql = motionStatement(true, QString(), false, false, QString());
    }
    if (stopped)
        return false;
    loadRows(rows, sql, {from, to, id}, id);
    return !stopped;
}

// The kernel is given pointers to the progress and stop flag of this report, so it must not
// outlive the report. This has to happen before one of its report methods runs.
void Report::setUp(kernel& k, int id)
{
    k.setProgress(&progress);
    k.setStopped(&stopped);
    k.setTimeConnect(getTime_connect(id));
}

void Report::Report_2(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, true);
    qint32 minFuel = 0, minDischarge = 0;
    bool needDisconnect = true, needSat = true, needEngine = false;
    io.in >> minFuel >> minDischarge >> needDisconnect >> needSat >> needEngine;
    if (malformed(io.in, "mileage request"))
        return;
    // Report_12() runs this same method, and command alone tells the two apart. It decides on the
    // sensor 6 probe and on which fuel lists are written.
    const bool r12 = command == "Report_12";
    const DateList& dates = io.dates;
    io.out << io.objects;
    progress.setAllSteps(io.objects.size());
    if (!io.objects.isEmpty() && stopped)
        return;
    RowTable rows; // one table for every object: its arrays keep their room
    // Per object and interval, the longest silence a counted filling and discharge went across:
    // written after the last object, where readers that know nothing of it stop.
    QList<QList<double>> fillingSilences, dischargeSilences;
    for (int d = 0; d < io.objects.size(); ++d) {
        const int id = io.objects.at(d);
        progress.setCurStep(d);
        progress.setCurProgress(5);
        const int n = dates.count();
        // The table is shared, so the rows of the object before must go first. An object that is
        // not allowed would otherwise be worked out from them.
        rows.emptyRows();
        MotionSetup m;
        const bool ran = allowed(id) && n > 0;
        if (ran) {
            if (!motionRows(id, io.from, io.to, kShip, needEngine, true, !r12, 7, m, rows))
                return;
            progress.setCurProgress(20);
        }
        kernel k(&rows, io.from, io.to, dates, m.wheelspin);
        k.setNeedDisconnect(needDisconnect);
        k.setNeedSat(needSat);
        if (ran) {
            setUp(k, id);
            k.setConsumptionRate(getConsumptionRate(id, dates));
            k.Report2(m.mobile, m.sens145);
        } else {
            // An object that is not computed still has its lists written below, so the blocks of
            // the answer stay in step with the objects.
            k.getLists();
        }
        progress.setCurProgress(90);
        // The order of these lists is the format of the answer; a change here has to be made in
        // its readers too.
        io.out << k.dates.starts << k.trackDistance << k.mileage << k.odometerDistance << k.motionTime << k.parkingTime
              << k.noDataTime << k.noSatTime << k.sensorWorkTime << k.fuelConsumption;
        if (r12) {
            // Report 12 takes its measured consumption from calculateConsumption() and writes no
            // fillings, discharges or silences, so the two silence lists stay empty and nothing
            // follows the last object.
            io.out << (ran ? calculateConsumption(dates, id, minFuel) : filled(n, -1.0));
            io.out << k.workEndFuel;
        } else {
            // One reading of the fuel events serves the consumption, the fillings and the discharges.
            QList<double> used = filled(n, -1.0), fillings = filled(n, -1.0), discharges = filled(n, -1.0);
            QList<double> fillingSilence = filled(n, 0.0), dischargeSilence = filled(n, 0.0);
            if (ran) {
                QList<FuelRows> f, g;
                // f holds the rows for the fillings and g those for the discharges, one entry per
                // interval. The consumption is worked out from f, with the filling threshold.
                fuelRowsOfBoth(dates, id, &f, &g);
                for (int i = 0; i < n; ++i) {
                    if (rows.rowCount() > 0)
                        used[i] = consumptionOf(f[i], minFuel);
                    fillings[i] = eventsOf(f[i], minFuel);
                    discharges[i] = eventsOf(g[i], minDischarge);
                    fillingSilence[i] = silenceOf(f[i], minFuel);
                    dischargeSilence[i] = silenceOf(g[i], minDischarge);
                }
            }
            // Has to come after the loop above, as it overwrites its figures with -1 for intervals
            // without a record. The silences are not passed in and keep their values.
            noRecordsNoFuel(rows, dates, {&used, &fillings, &discharges});
            io.out << used << fillings << discharges;
            fillingSilences << fillingSilence;
            dischargeSilences << dischargeSilence;
            io.out << k.workStartTime << k.workEndTime << k.workStartFuel << k.workEndFuel << k.firstPoint << k.lastPoint;
        }
        progress.setCurProgress(95);
        if (stopped || !fits(io.answer))
            return;
    }
    // Without an interval there is nothing to mark: nothing is written.
    if (dates.count() > 0)
        for (int d = 0; d < fillingSilences.size(); ++d)
            io.out << fillingSilences.at(d) << dischargeSilences.at(d);
    if (!fits(io.answer))
        return;
    send(io.answer);
}

void Report::Report_12(QByteArray c, QByteArray r, int i)
{
    // command still holds the name of report 12 here, and that is what selects its branches in
    // Report_2().
    Report_2(c, r, i);
}

// Runs the same steps as Report_2() with the wider ship list and the engine probe always on. Fuel
// level and sensor 6 are not asked for, so neither affects the rows the kernel sees.
void Report::Report_3(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, true);
    qint32 minFuel = 0, minDischarge = 0;
    io.in >> minFuel >> minDischarge;
    if (malformed(io.in, "in-connection request"))
        return;
    const DateList& dates = io.dates;
    io.out << io.objects;
    progress.setAllSteps(io.objects.size());
    for (int d = 0; d < io.objects.size(); ++d) {
        if (stopped)
            return;
        const int id = io.objects.at(d);
        progress.setCurStep(d);
        progress.setCurProgress(1);
        const int n = dates.count();
        RowTable rows;
        MotionSetup m;
        const bool ran = allowed(id) && n > 0;
        if (ran) {
            if (!motionRows(id, io.from, io.to, kShip3, true, false, false, 2, m, rows))
                return;
            progress.setCurProgress(5);
        }
        kernel k(&rows, io.from, io.to, dates, m.wheelspin);
        if (ran) {
            setUp(k, id);
            k.setConsumptionRate(getConsumptionRate(id, dates));
            k.Report3(m.mobile, m.sens145);
        } else {
            k.getLists();
        }
        io.out << k.dates.starts << k.noDataTime << k.dataTime << k.noSatTime << k.sensorWorkTime << k.fuelConsumption;
        QList<double> used = ran ? calculateConsumption(dates, id, minFuel) : filled(n, -1.0);
        // For an object that was not computed the table is empty, so this leaves its figures at
        // the -1 they already have.
        noRecordsNoFuel(rows, dates, {&used});
        io.out << used;
        progress.setCurProgress(90);
        if (stopped || !fits(io.answer))
            return;
    }
    send(io.answer);
}

// Uses the mileage calculation of the kernel but writes only its segments. No consumption rate is
// set, since no fuel figure goes into the answer.
void Report::Report_13(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, true);
    qint32 minParking = 0, detail = 0;
    bool needDisconnect = true, needSat = true, outDisconnect = true, outSat = true;
    io.in >> minParking >> detail >> needDisconnect >> needSat >> outDisconnect >> outSat;
    if (malformed(io.in, "parking request"))
        return;
    io.out << io.objects;
    progress.setAllSteps(io.objects.size());
    RowTable rows; // one table for every object: its arrays keep their room
    for (int d = 0; d < io.objects.size(); ++d) {
        if (stopped)
            return;
        const int id = io.objects.at(d);
        progress.setCurStep(d);
        progress.setCurProgress(5);
        MotionSetup m;
        const bool ran = allowed(id) && io.dates.count() > 0;
        if (ran && !motionRows(id, io.from, io.to, kShip, true, false, false, 7, m, rows))
            return;
        kernel k(&rows, io.from, io.to, io.dates, m.wheelspin);
        if (ran) {
            setUp(k, id);
            k.setNeedDisconnect(needDisconnect);
            k.setNeedSat(needSat);
            k.setNeedOutputDisconnect(outDisconnect);
            k.setNeedOutputSat(outSat);
            k.setMinParkingTime(minParking);
            k.setMotionDetalization(detail);
            // The limits and output switches above have to be set before this call, which does the
            // calculating.
            k.Report2(m.mobile, m.sens145);
        } else {
            rows.emptyRows();
        }
        io.out << k.segments;
        if (stopped || !fits(io.answer))
            return;
    }
    send(io.answer);
}

void Report::Report_20(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, true);
    qint32 minFueling = 0, minSliv = 0;
    io.in >> minFueling >> minSliv;
    if (malformed(io.in, "run request"))
        return;
    const qint32 from = io.from, to = io.to;
    const DateList& dates = io.dates;
    QDataStream& out = io.out;
    out << io.objects;
    // The record of an object that is not totalled: no data in all ten values.
    auto noData = [&out](int id) {
        out << qint32(id);
        for (int k = 0; k < 10; ++k)
            out << -1.0;
    };
    for (int id : io.objects) {
        if (stopped)
            return;
        if (!allowed(id)) {
            noData(id);
            continue;
        }
        const double spin = wheelspinOf(id);
        if (stopped)
            return;
        // Ships are not totalled. From here on the object is mobile, which is why the statement
        // and Report2() below are given fixed values for that.
        if (probe(id, kShip3) > 0) {
            noData(id);
            continue;
        }
        if (stopped)
            return;
        const bool sens145 = probe(id, {145}) > 0;
        if (stopped)
            return;
        const bool sens20 = probe(id, {20}) > 0;
        if (stopped)
            return;
        RowTable rows;
        // The speed is the plain sens_3, without the 0.2 that motionRows() can add for sensor 6,
        // and no fuel level is selected.
        loadRows(rows, motionStatement(false, QStringLiteral("\"sens_3\""), sens145, sens20, QString()), {from, to, id}, id);
        if (stopped)
            return;
        // Without a record in the period there is nothing to total: no data, not zeros.
        if (rows.rowCount() == 0) {
            noData(id);
            continue;
        }
        kernel k(&rows, from, to, dates, spin);
        setUp(k, id);
        k.setConsumptionRate(getConsumptionRate(id, dates));
        if (dates.count() > 0)
            k.Report2(true, sens145);
        // The fuel used by the level sensors by the rule of the mileage reports, interval by
        // interval, so that every report shows the same figure.
        // A total of intervals that all say no data says no data (engine time without an
        // ignition sensor), not 0.
        const double measured = usedTotalOf(calculateConsumption(dates, id, minFueling));
        out << qint32(id) << totalOf(k.trackDistance) << totalOf(k.mileage) << totalOf(k.odometerDistance)
            << totalOf(k.motionTime) << totalOf(k.parkingTime) << totalOf(k.noDataTime) << totalOf(k.noSatTime)
            << totalOf(k.sensorWorkTime) << totalOf(k.fuelConsumption) << measured;
        if (stopped || !fits(io.answer))
            return;
    }
    send(io.answer);
}

void Report::Report_31(QByteArray, QByteArray, int)
{
    routeStatistics(command, request, false);
}

void Report::Report_33(QByteArray, QByteArray, int)
{
    routeStatistics(command, request, true);
}

// Serves reports 31 and 33, which differ only in the models added at the end. Mileages are
// collected while the objects are worked through and written as one list afterwards, not object by
// object.
void Report::routeStatistics(const QByteArray&, const QByteArray& req, bool withModel)
{
    Exchange io(req);
    readHead(io, false, false);
    const QMultiMap<QString, int> selection = request::selection(io.in);
    // The dates follow the selection in this request, so both are read here in that order.
    readDates(io.in, io.dates);
    if (malformed(io.in, "route statistics request"))
        return;
    io.out << static_cast<const QMap<QString, int>&>(selection);
    QList<double> mileages;
    QMap<int, QString> models;
    progress.setAllSteps(selection.size());
    int i = 0;
    for (auto it = selection.constBegin(); it != selection.constEnd() && !stopped; ++it, ++i) {
        const int id = it.value();
        progress.setCurStep(i);
        progress.setCurProgress(5);
        if (!allowed(id)) {
            // One mileage is kept per entry of the selection, in its order, so an object that is
            // not allowed needs a 0 to hold its place. The models are keyed by id instead: an
            // object selected under two names has two mileages and one model.
            mileages << 0.0;
            if (withModel)
                models.insert(id, QString());
            continue;
        }
        if (withModel)
            models.insert(id, propertyText(id, QStringLiteral("model")));
        MotionSetup m;
        RowTable rows;
        if (!motionRows(id, io.from, io.to, kShip, true, false, false, 7, m, rows))
            return;
        progress.setCurProgress(20);
        kernel k(&rows, io.from, io.to, io.dates, m.wheelspin);
        setUp(k, id);
        k.setNeedDisconnect(true);
        k.setNeedSat(true);
        if (io.dates.count() > 0)
            k.Report31(m.mobile, m.sens145);
        progress.setCurProgress(90);
        mileages << sumList(k.mileage);
        progress.setCurProgress(95);
    }
    // The loop also ends on a stop, and then the mileages do not cover the whole selection, so
    // nothing may be sent.
    if (stopped)
        return;
    io.out << mileages;
    if (withModel)
        io.out << models;
    send(io.answer);
}
