// The motion reports: 2 (mileage), 3 (in connection), 12 (mileage with fuel level), 13 (parking),
// 20 (run totals), 31 and 33 (mileage per selected object).

#include "servers/ReckonServer/report.h"
#include "servers/ReckonServer/requestreader.h"

#include "common/tlog.h"

namespace {

const QList<int> kShip{117, 121, 162, 164, 165};
const QList<int> kShip3{117, 121, 162, 163, 164, 165};

QDataStream& stream11(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_5);
    return s;
}

QList<double> filled(int n, double v)
{
    QList<double> out;
    for (int i = 0; i < n; ++i)
        out << v;
    return out;
}

} // namespace

QString Report::motionStatement(bool ship, const QString& speedExpr, bool sens145, bool sens20, const QString& fuelLevel)
{
    QString sql;
    if (ship) {
        sql = QStringLiteral("SELECT \"id_object\", \"time_unix\", \"sens_1\" AS \"X\", \"sens_2\" AS \"Y\", \"sens_3\" AS \"Speed\", "
                             "\"sens_4\" AS \"Course\", %1 AS \"Sat\"")
                  .arg(sensorRef(13));
        for (int n : {117, 118, 119, 121, 162, 163, 164, 165})
            sql += QStringLiteral(", ") + sensorColumn(n);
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
    sql += QStringLiteral(" AND \"sens_1\" > 0 AND \"sens_2\" > 0 ORDER BY \"time_unix\" ASC");
    return sql;
}


void Report::Report_2(QByteArray, QByteArray, int)
{
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    stream11(out);
    QDataStream in(request);
    stream11(in);
    qint32 from = 0, to = 0, minFuel = 0, minDischarge = 0;
    bool needDisconnect = true, needSat = true, needEngine = false;
    in >> from >> to;
    const QList<int> objects = request::ints(in);
    DateList dates;
    readDates(in, dates);
    in >> minFuel >> minDischarge >> needDisconnect >> needSat >> needEngine;
    if (malformed(in, "mileage request"))
        return;
    const bool r12 = command == "Report_12";
    out << objects;
    progress.setAllSteps(objects.size());
    if (!objects.isEmpty() && stopped)
        return;
    for (int d = 0; d < objects.size(); ++d) {
        const int id = objects.at(d);
        progress.setCurStep(d);
        progress.setCurProgress(5);
        const int n = dates.count();
        RowTable rows;
        MotionSetup m;
        bool ran = false;
        double spin = 1.05;
        if (allowed(id) && n > 0) {
            ran = true;
            spin = wheelspinOf(id);
            m.mobile = probe(id, kShip) == 0;
            progress.setCurProgress(7);
            if (stopped)
                return;
            QString sql;
            if (m.mobile) {
                m.sens145 = needEngine && probe(id, {145}) > 0;
                m.odometer = probe(id, {20});
                m.tank150 = probe(id, {150}) > 0;
                m.tank151 = probe(id, {151}) > 0;
                m.type6 = r12 ? 0 : probe(id, {6});
                if (stopped)
                    return;
                QString fuel;
                if (m.tank150 && m.tank151)
                    fuel = QStringLiteral("(%1 + %2)").arg(sensorRef(150), sensorRef(151));
                else if (m.tank151)
                    fuel = sensorRef(151);
                else if (m.tank150)
                    fuel = sensorRef(150);
                const QString speed = m.type6 > 0
                    ? QStringLiteral("sens_3::real + (NOT %1 IS NULL AND %1 > 0 AND sens_3 = 0)::integer * 0.2").arg(sensorRef(6))
                    : QStringLiteral("\"sens_3\"");
                sql = motionStatement(false, speed, m.sens145, m.odometer > 0, fuel);
            } else {
                m.sens145 = true;
                sql = motionStatement(true, QString(), false, false, QString());
            }
            progress.setCurProgress(10);
            if (stopped)
                return;
            loadRows(rows, sql, {from, to, id}, id);
            progress.setCurProgress(20);
        }
        kernel k(&rows, from, to, dates, spin);
        k.setProgress(&progress);
        k.setStopped(&stopped);
        k.setNeedDisconnect(needDisconnect);
        k.setNeedSat(needSat);
        if (ran) {
            k.setTimeConnect(getTime_connect(id));
            k.setConsumptionRate(getConsumptionRate(id, dates));
            k.Report2(m.mobile, m.sens145);
        } else {
            k.getLists();
        }
        progress.setCurProgress(90);
        out << k.dates.starts << k.trackDistance << k.mileage << k.odometerDistance << k.motionTime << k.parkingTime
            << k.noDataTime << k.noSatTime << k.sensorWorkTime << k.fuelConsumption;
        if (r12) {
            out << (ran ? calculateConsumption(dates, id, minFuel) : filled(n, -1.0));
            out << k.workEndFuel;
        } else {
            out << (ran && rows.rowCount() > 0 ? calculateConsumption(dates, id, minFuel) : filled(n, -1.0));
            out << (ran ? fuelEvents(QStringLiteral("get_filling"), dates, id, minFuel) : filled(n, -1.0));
            out << (ran ? fuelEvents(QStringLiteral("get_discharge"), dates, id, minDischarge) : filled(n, -1.0));
            out << k.workStartTime << k.workEndTime << k.workStartFuel << k.workEndFuel << k.firstPoint << k.lastPoint;
        }
        progress.setCurProgress(95);
        if (stopped || !fits(answer))
            return;
    }
    send(answer);
}

void Report::Report_12(QByteArray c, QByteArray r, int i)
{
    Report_2(c, r, i);
}

void Report::Report_3(QByteArray, QByteArray, int)
{
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    stream11(out);
    QDataStream in(request);
    stream11(in);
    qint32 from = 0, to = 0, minFuel = 0, minDischarge = 0;
    in >> from >> to;
    const QList<int> objects = request::ints(in);
    DateList dates;
    readDates(in, dates);
    in >> minFuel >> minDischarge;
    if (malformed(in, "in-connection request"))
        return;
    out << objects;
    progress.setAllSteps(objects.size());
    for (int d = 0; d < objects.size(); ++d) {
        if (stopped)
            return;
        const int id = objects.at(d);
        progress.setCurStep(d);
        progress.setCurProgress(1);
        const int n = dates.count();
        RowTable rows;
        bool mobile = true, sens145 = false, ran = false;
        double spin = 1.05;
        if (allowed(id) && n > 0) {
            ran = true;
            spin = wheelspinOf(id);
            mobile = probe(id, kShip3) == 0;
            progress.setCurProgress(2);
            QString sql;
            if (mobile) {
                sens145 = probe(id, {145}) > 0;
                const int odo = probe(id, {20});
                sql = motionStatement(false, QStringLiteral("\"sens_3\""), sens145, odo > 0, QString());
            } else {
                sens145 = true;
                sql = motionStatement(true, QString(), false, false, QString());
            }
            if (stopped)
                return;
            loadRows(rows, sql, {from, to, id}, id);
            progress.setCurProgress(5);
        }
        kernel k(&rows, from, to, dates, spin);
        k.setProgress(&progress);
        k.setStopped(&stopped);
        if (ran) {
            k.setTimeConnect(getTime_connect(id));
            k.setConsumptionRate(getConsumptionRate(id, dates));
            k.Report3(mobile, sens145);
        } else {
            k.getLists();
        }
        out << k.dates.starts << k.noDataTime << k.dataTime << k.noSatTime << k.sensorWorkTime << k.fuelConsumption;
        out << (ran ? calculateConsumption(dates, id, minFuel) : filled(n, -1.0));
        progress.setCurProgress(90);
        if (stopped || !fits(answer))
            return;
    }
    send(answer);
}

void Report::Report_13(QByteArray, QByteArray, int)
{
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    stream11(out);
    QDataStream in(request);
    stream11(in);
    qint32 from = 0, to = 0, minParking = 0, detail = 0;
    bool needDisconnect = true, needSat = true, outDisconnect = true, outSat = true;
    in >> from >> to;
    const QList<int> objects = request::ints(in);
    DateList dates;
    readDates(in, dates);
    in >> minParking >> detail >> needDisconnect >> needSat >> outDisconnect >> outSat;
    if (malformed(in, "parking request"))
        return;
    out << objects;
    progress.setAllSteps(objects.size());
    for (int d = 0; d < objects.size(); ++d) {
        if (stopped)
            return;
        const int id = objects.at(d);
        progress.setCurStep(d);
        progress.setCurProgress(5);
        RowTable rows;
        bool mobile = true, sens145 = false, ran = false;
        double spin = 1.05;
        if (allowed(id) && dates.count() > 0) {
            ran = true;
            spin = wheelspinOf(id);
            mobile = probe(id, kShip) == 0;
            if (stopped)
                return;
            progress.setCurProgress(7);
            QString sql;
            if (mobile) {
                sens145 = probe(id, {145}) > 0;
                if (stopped)
                    return;
                const int odo = probe(id, {20});
                if (stopped)
                    return;
                sql = motionStatement(false, QStringLiteral("\"sens_3\""), sens145, odo > 0, QString());
            } else {
                sens145 = true;
                sql = motionStatement(true, QString(), false, false, QString());
            }
            if (stopped)
                return;
            loadRows(rows, sql, {from, to, id}, id);
        }
        kernel k(&rows, from, to, dates, spin);
        if (ran) {
            k.setTimeConnect(getTime_connect(id));
            k.setProgress(&progress);
            k.setStopped(&stopped);
            k.setNeedDisconnect(needDisconnect);
            k.setNeedSat(needSat);
            k.setNeedOutputDisconnect(outDisconnect);
            k.setNeedOutputSat(outSat);
            k.setMinParkingTime(minParking);
            k.setMotionDetalization(detail);
            k.Report2(mobile, sens145);
        }
        rows.clear();
        out << k.segments;
        if (stopped || !fits(answer))
            return;
    }
    send(answer);
}

void Report::Report_20(QByteArray, QByteArray, int)
{
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    stream11(out);
    QDataStream in(request);
    stream11(in);
    qint32 from = 0, to = 0, minFueling = 0, minSliv = 0;
    in >> from >> to;
    const QList<int> objects = request::ints(in);
    DateList dates;
    readDates(in, dates);
    in >> minFueling >> minSliv;
    if (malformed(in, "run request"))
        return;
    out << objects;
    for (int id : objects) {
        if (stopped)
            return;
        if (!allowed(id)) {
            out << qint32(id);
            for (int k = 0; k < 10; ++k)
                out << -1.0;
            continue;
        }
        const double spin = wheelspinOf(id);
        if (stopped)
            return;
        if (probe(id, kShip3) > 0) {
            out << qint32(id);
            for (int k = 0; k < 10; ++k)
                out << -1.0;
            continue;
        }
        if (stopped)
            return;
        double measured = 0;
        if (probe(id, {150}) > 0) {
            RowTable fuel;
            loadRows(fuel,
                     QStringLiteral("SELECT \"time_unix\", \"sens_3\" AS \"Speed\", %1 AS \"sens_150\" FROM archive.master_table "
                                    "WHERE time_unix >= ? AND time_unix < ? AND id_object = ? AND %1 > 0 "
                                    "AND \"sens_1\" > 0 AND \"sens_2\" > 0 ORDER BY \"time_unix\" ASC")
                         .arg(sensorRef(150)),
                     {from, to, id}, id);
            const int ct = fuel.columnIndex(QStringLiteral("time_unix"));
            const int cs = fuel.columnIndex(QStringLiteral("Speed"));
            const int cf = fuel.columnIndex(QStringLiteral("sens_150"));
            const int rc = fuel.rowCount();
            QVector<qint64> T, P;
            qint64 firstLevel = 0, lastLevel = 0;
            bool any = false;
            for (int j = 3; j < rc - 4 && !stopped; ++j) {
                qint64 sum = 0;
                for (int w = j - 3; w <= j + 3; ++w)
                    sum += fuel.integer(cf, w);
                const qint64 level = sum / 7;
                if (!any)
                    firstLevel = level;
                any = true;
                lastLevel = level;
                if (fuel.integer(cs, j) == 0) {
                    T << fuel.integer(ct, j);
                    P << level;
                }
            }
            if (T.size() > 2) {
                for (int i = 0; i < T.size() - 2 && !stopped;) {
                    if (P[i] == P[i + 1]) {
                        T.remove(i);
                        P.remove(i);
                    } else {
                        ++i;
                    }
                }
            }
            double current = double(firstLevel);
            const int n = T.size();
            if (n > 1) {
                int a = 0;
                while (!stopped && a < n - 1) {
                    int next;
                    if (P[a + 1] > P[a] || P[a + 1] < P[a]) {
                        const bool rise = P[a + 1] > P[a];
                        int k = a;
                        while ((rise ? P[k] < P[k + 1] : P[k] > P[k + 1]) && k < n - 2 && T[k + 1] - T[k] < 60)
                            ++k;
                        const int e = k;
                        if (rise) {
                            const double span = double(T[e] - T[a]);
                            const double rate = span > 0 ? std::abs(double(P[a] - P[e])) / span : 0.0;
                            if (double(P[e] - P[a]) > minFueling && span > 10 && rate >= 0.02 && rate < 3) {
                                measured += current - double(P[a]);
                                current = double(P[e]);
                            }
                        }
                        next = e + 1;
                    } else {
                        next = a + 1;
                    }
                    a = next;
                }
            }
            if (current > double(lastLevel))
                measured += current - double(lastLevel);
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
        loadRows(rows, motionStatement(false, QStringLiteral("\"sens_3\""), sens145, sens20, QString()), {from, to, id}, id);
        kernel k(&rows, from, to, dates, spin);
        k.setProgress(&progress);
        k.setStopped(&stopped);
        k.setTimeConnect(getTime_connect(id));
        k.setConsumptionRate(getConsumptionRate(id, dates));
        if (dates.count() > 0)
            k.Report2(true, sens145);
        out << qint32(id) << sumList(k.trackDistance) << sumList(k.mileage) << sumList(k.odometerDistance)
            << sumList(k.motionTime) << sumList(k.parkingTime) << sumList(k.noDataTime) << sumList(k.noSatTime)
            << sumList(k.sensorWorkTime) << sumList(k.fuelConsumption) << measured;
        if (stopped || !fits(answer))
            return;
    }
    send(answer);
}

void Report::Report_31(QByteArray, QByteArray, int)
{
    routeStatistics(command, request, false);
}

void Report::Report_33(QByteArray, QByteArray, int)
{
    routeStatistics(command, request, true);
}

void Report::routeStatistics(const QByteArray&, const QByteArray& req, bool withModel)
{
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    stream11(out);
    QDataStream in(req);
    stream11(in);
    qint32 from = 0, to = 0;
    in >> from >> to;
    const QMultiMap<QString, int> selection = request::selection(in);
    DateList dates;
    readDates(in, dates);
    if (malformed(in, "route statistics request"))
        return;
    out << static_cast<const QMap<QString, int>&>(selection);
    QList<double> mileages;
    QMap<int, QString> models;
    progress.setAllSteps(selection.size());
    int i = 0;
    for (auto it = selection.constBegin(); it != selection.constEnd() && !stopped; ++it, ++i) {
        const int id = it.value();
        progress.setCurStep(i);
        progress.setCurProgress(5);
        if (!allowed(id)) {
            mileages << 0.0;
            if (withModel)
                models.insert(id, QString());
            continue;
        }
        const double spin = wheelspinOf(id);
        if (withModel)
            models.insert(id, propertyText(id, QStringLiteral("model")));
        const bool mobile = probe(id, kShip) == 0;
        progress.setCurProgress(7);
        if (stopped)
            return;
        QString sql;
        bool sens145 = true;
        if (mobile) {
            sens145 = probe(id, {145}) > 0;
            if (stopped)
                return;
            const bool sens20 = probe(id, {20}) > 0;
            sql = motionStatement(false, QStringLiteral("\"sens_3\""), sens145, sens20, QString());
        } else {
            sql = motionStatement(true, QString(), false, false, QString());
        }
        progress.setCurProgress(10);
        if (stopped)
            return;
        RowTable rows;
        loadRows(rows, sql, {from, to, id}, id);
        progress.setCurProgress(20);
        kernel k(&rows, from, to, dates, spin);
        k.setProgress(&progress);
        k.setStopped(&stopped);
        k.setNeedDisconnect(true);
        k.setNeedSat(true);
        k.setTimeConnect(getTime_connect(id));
        if (dates.count() > 0)
            k.Report31(mobile, sens145);
        progress.setCurProgress(90);
        mileages << sumList(k.mileage);
        progress.setCurProgress(95);
    }
    if (stopped)
        return;
    out << mileages;
    if (withModel)
        out << models;
    send(answer);
}
