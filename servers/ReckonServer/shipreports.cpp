// The vessel reports: 17 (fuel), 18 (particulars), 19 (motion segments), 23 (consolidated),
// 25 (graphs), 27 (revolution bands and calibration curves) and 32 (accounting export), and the
// river line of the map database.

#include "servers/ReckonServer/report.h"

#include "common/tlog.h"
#include "mapstore/mapdb.h"
#include "mapstore/mgraph.h"
#include "servers/ReckonServer/mapstorelock.h"
#include "servers/ReckonServer/requestreader.h"
#include "servers/reckonengine/ship.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSettings>

#include <cmath>
#include <memory>

namespace {

// Sensor columns of the vessel statements.
const QList<int> kShipColumns{145, 117, 118, 119, 121, 162, 163, 164, 165};
// The order counts: Report_17 takes the first eleven entries with mid(0, 11), which leaves out
// 174, so a new sensor belongs at the end.
const QList<int> kShipAll{145, 117, 118, 119, 121, 162, 163, 164, 165, 172, 173, 174};
// graphSteps and Report_25 find these columns by name, so the order is free, but dropping one
// takes away a curve's source. 52 is there for the zone changes in Report_25.
const QList<int> kGraphColumns{145, 117, 118, 119, 121, 122, 123, 162, 163, 164, 165, 172, 173, 174, 52};
// Report_19 probes for these to decide between the vessel statement and the mobile one.
const QList<int> kRevolutionSensors{117, 121, 162, 163, 164, 165};

// Guards mapFile alone. mapConfigured is read and written under mapStoreLock() instead, together
// with the connection it describes.
QMutex mapFileLock;
QString mapFile;
QString mapConfigured; // the settings the map connection was made with

// Above this many bands revolutionBands gives none at all rather than a cut-off list. From 0 to
// 4000 by 10 makes exactly 400 and is counted; by 9 it makes 444 and is not.
constexpr int kMaxBands = 400;
// Report 27's fits go out one a revolution up to this many points (0 to 4000 rev/min); a wider
// calibration curve is sampled more coarsely.
constexpr int kMaxFitPoints = 4001;

} // namespace

// Takes effect at the next getLayerPoints call, which reads the path afresh. An empty path brings
// back the default file beside the application.
void Report::setMapSettingsFile(const QString& path)
{
    QMutexLocker lock(&mapFileLock);
    mapFile = path;
}

// Builds the archive query for one object. The values are bound in the order from, to, object id.
// The column aliases are what the row readers look up by name, "Speed" and the "sens_N" columns
// among them, so renaming one here means changing those lookups too.
QString Report::shipStatement(const QList<int>& sensors, bool endIncluded, bool withType)
{
    QString sql = QStringLiteral("SELECT \"id_object\", \"time_unix\", \"sens_1\" AS \"X\", \"sens_2\" AS \"Y\", \"sens_3\" AS \"Speed\", "
                                 "\"sens_4\" AS \"Course\", %1 AS \"Sat\"")
                      .arg(sensorRef(13));
    if (withType)
        sql += QStringLiteral(", \"type\"");
    for (int n : sensors)
        sql += QStringLiteral(", ") + sensorColumn(n);
    // With endIncluded a row exactly at the end time is part of the result; without it the
    // interval is half-open and that row is left out.
    sql += endIncluded ? QStringLiteral(" FROM archive.master_table WHERE time_unix >= ? AND time_unix <= ? AND id_object = ?")
                       : QStringLiteral(" FROM archive.master_table WHERE time_unix >= ? AND time_unix < ? AND id_object = ?");
    // Rows without a position are dropped, whether a coordinate is zero, negative or null, since a
    // comparison with null is not true in SQL. The ascending order is a precondition of graphSteps
    // and revolutionBands, which subtract the times of earlier rows from later ones.
    sql += QStringLiteral(" AND \"sens_1\" > 0 AND \"sens_2\" > 0 ORDER BY \"time_unix\" ASC");
    return sql;
}

// The object's "kotel" property, or 6.8 when it has none. The default stands for a missing
// property, not for an unreadable one: text that is no number converts to 0.
double Report::boilerFactor(int objectId)
{
    bool found = false;
    const QString v = propertyText(objectId, QStringLiteral("kotel"), &found);
    return found ? v.toDouble() : 6.8;
}

// Returns the vertices of the layer's objects found around x, y as one flat list, object after
// object, so the borders between objects are not kept. The list is empty when nothing is found.
// Ship calls this through the function that setUpShip hands it.
QList<QPoint> Report::getLayerPoints(int x, int y)
{
    QString path;
    {
        // The path is copied out and the lock released before the settings file is read, so
        // setMapSettingsFile never waits for file access.
        QMutexLocker lock(&mapFileLock);
        path = mapFile;
    }
    if (path.isEmpty())
        path = QCoreApplication::applicationDirPath() + QStringLiteral("/Settings/Report_Server1.ini");
    // The settings are read on every call, and the key built from them decides whether the
    // existing connection still fits.
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("MapQav"));
    const QString host = ini.value(QStringLiteral("host"), QStringLiteral("127.0.0.1")).toString();
    const int port = ini.value(QStringLiteral("port"), QStringLiteral("5432")).toInt();
    const QString user = ini.value(QStringLiteral("user"), QStringLiteral("velt")).toString();
    const QString password = ini.value(QStringLiteral("password")).toString();
    const QString name = ini.value(QStringLiteral("dbname"), QStringLiteral("map_qav")).toString();
    ini.endGroup();
    // The password takes part as a hash, so a changed password also rebuilds the connection, while
    // mapConfigured never holds it in plain text.
    const QString key = QStringLiteral("%1|%2|%3|%4|").arg(host).arg(port).arg(user, name)
        + QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());

    const QString connection = QStringLiteral("mapconnection");
    QList<QPoint> out;
    // The map store's connection name and storage kind are process-wide: set-up, query and copy
    // under one lock. Each thread reads through its own clone of the connection.
    QMutexLocker lock(&mapStoreLock());
    // Rebuild when a setting has changed or the connection is gone. The old one is removed first
    // to free its name, and the key is stored with the new one so that the next call can reuse it.
    // The connection is only described here, not opened.
    if (key != mapConfigured || !QSqlDatabase::contains(connection)) {
        if (QSqlDatabase::contains(connection))
            QSqlDatabase::removeDatabase(connection);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(host);
        db.setPort(port);
        db.setDatabaseName(name);
        db.setUserName(user);
        db.setPassword(password);
        // The PostgreSQL client gives up connecting after five seconds. The map store lock is held
        // meanwhile, so an unreachable host would otherwise keep every other user of that lock
        // waiting as well.
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        mapConfigured = key;
        set_activeDb(connection);
    } else if (get_activeDb() != connection) {
        // The connection still fits, but a different one has been made active in the meantime, and
        // the search below runs on the active one.
        set_activeDb(connection);
    }
    set_Base_type(1);
    QList<int> layers{50};
    // The result is owned here and freed on return, so its points are copied out first. Both the
    // object and its list may be null, which gives an empty answer.
    std::unique_ptr<MGraphObjects> found(GetObjectsByCoords(x, y, 2000, &layers, false));
    if (found && found->list) {
        for (const MGraphObject* o : *found->list) {
            // Coordinates lie in pairs: point p has its x at 2p and its y at 2p + 1, so three
            // points take up six numbers.
            for (int p = 0; p < o->pointCount; ++p)
                out << QPoint(o->points[2 * p], o->points[2 * p + 1]);
        }
    }
    return out;
}

// The ship is given pointers to this job's progress and stop flag and a function that captures
// this, so the report has to outlive it. The report methods keep each Ship as a local of the loop
// body, which ensures that.
void Report::setUpShip(Ship& s, int id)
{
    s.setProgress(&progress);
    s.setStopped(&stopped);
    s.setTimeConnect(getTime_connect(id));
    s.setRiverLine([this](int x, int y) { return getLayerPoints(x, y); });
}

// For an object the user may not see, just the boiler factor and density are set. Its row table is
// empty, and it gets no river line.
void Report::setUpShip(Ship& s, const ShipStep& step, double density)
{
    if (step.ok)
        setUpShip(s, step.id);
    s.setFuelBoler(step.boiler);
    s.setFuelDensity(density);
}

// The table is reused from object to object, so it is emptied even when nothing is loaded;
// otherwise a refused object would be reported with the rows of the one before it.
void Report::loadShipRows(RowTable& rows, const Exchange& io, int id, bool ok, const QList<int>& sensors)
{
    rows.emptyRows();
    if (ok)
        loadRows(rows, shipStatement(sensors, true), {io.from, io.to, id}, id);
}

// Does the opening steps that reports 17, 23 and 32 share for object i. False means the job was
// stopped and the caller should leave. A refused object is not a failure: it returns true with
// step.ok false and no rows, so that it still gets its block in the answer.
bool Report::loadShipStep(const Exchange& io, int i, const QList<int>& sensors, int loading, int loaded, RowTable& rows,
                          ShipStep& step)
{
    step.id = io.objects.at(i);
    step.ok = allowed(step.id);
    step.boiler = step.ok ? boilerFactor(step.id) : 6.8;
    progress.setCurStep(i);
    progress.setCurProgress(loading);
    loadShipRows(rows, io, step.id, step.ok, sensors);
    if (stopped)
        return false;
    progress.setCurProgress(loaded);
    return true;
}

// ---------------------------------------------------------------------------------------------
// 17 and 18

void Report::Report_17(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, true);
    double density = 0;
    io.in >> density;
    // One check after the last read is enough, because a QDataStream keeps its error status once a
    // read has failed.
    if (malformed(io.in, "ship fuel request"))
        return;
    // The object list goes first and each object then adds one block in the same order. The blocks
    // carry no id, so skipping one would shift all that follow.
    io.out << io.objects;
    progress.setAllSteps(io.objects.size());
    RowTable rows;
    for (int i = 0; i < io.objects.size(); ++i) {
        if (stopped)
            return;
        ShipStep v;
        // The diesel generators' flow columns too: without them their fuel would always be 0.
        if (!loadShipStep(io, i, kShipAll.mid(0, 11), 15, 40, rows, v))
            return;
        Ship s(&rows, io.from, io.to, io.dates);
        setUpShip(s, v, density);
        progress.setCurProgress(55);
        s.Report17();
        io.out << s.dates.starts << s.consumptionMainLeft << s.consumptionMainRight << s.consumptionDiselLeft << s.consumptionDiselRight
               << s.consumptionBoler;
        progress.setCurProgress(95);
        // Leaving here skips the send below, so a half-built answer is not sent from this method.
        if (stopped || !fits(io.answer))
            return;
    }
    send(io.answer);
}

void Report::Report_18(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, true);
    qint32 minParking = 0;
    io.in >> minParking;
    if (malformed(io.in, "ship particulars request"))
        return;
    io.out << io.objects;
    progress.setAllSteps(io.objects.size());
    RowTable rows;
    for (int i = 0; i < io.objects.size(); ++i) {
        if (stopped)
            return;
        const int id = io.objects.at(i);
        progress.setCurStep(i);
        progress.setCurProgress(11);
        const bool ok = allowed(id);
        loadShipRows(rows, io, id, ok, kShipColumns);
        if (stopped)
            return;
        Ship s(&rows, io.from, io.to, io.dates);
        // A refused object has no rows and no set-up, yet Report18 still runs so that the block
        // has all its fields.
        if (ok)
            setUpShip(s, id);
        s.setMinParkingTime(minParking);
        s.Report18();
        io.out << s.dates.starts << s.revolutionsMainLeft << s.revolutionsMainRight << s.revolutionsShaftLeft << s.revolutionsShaftRight
               << s.averageSpeed << s.mileage << s.motionTime;
        if (stopped || !fits(io.answer))
            return;
    }
    send(io.answer);
}

// ---------------------------------------------------------------------------------------------
// 19

void Report::Report_19(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, true);
    qint32 minParking = 0, detail = 0;
    io.in >> minParking >> detail;
    if (malformed(io.in, "ship motion request"))
        return;
    io.out << io.objects;
    progress.setAllSteps(io.objects.size());
    RowTable rows;
    for (int i = 0; i < io.objects.size(); ++i) {
        if (stopped)
            return;
        const int id = io.objects.at(i);
        progress.setCurStep(i);
        progress.setCurProgress(5);
        rows.emptyRows();
        if (!allowed(id)) {
            // One segment list per object is expected, so a refused object contributes an empty
            // one rather than nothing.
            io.out << QVector<Segment>();
            continue;
        }
        const double spin = wheelspinOf(id);
        bool mobile = false, sens145 = true;
        QString sql;
        // An object with revolution sensors is read as a vessel. Any other is treated as mobile:
        // its statement leaves out a row exactly at the end time, adds the "type" column, and asks
        // for sensor 145 only if the object has it. Both findings are passed on to Report2.
        if (probe(id, kRevolutionSensors) > 0) {
            sql = shipStatement(kShipColumns, true);
        } else {
            mobile = true;
            sens145 = probe(id, {145}) > 0;
            sql = shipStatement(sens145 ? QList<int>{145} : QList<int>{}, false, true);
        }
        if (stopped)
            return;
        loadRows(rows, sql, {io.from, io.to, id}, id);
        if (stopped)
            return;
        kernel k(&rows, io.from, io.to, io.dates, spin);
        k.setProgress(&progress);
        k.setStopped(&stopped);
        k.setTimeConnect(getTime_connect(id));
        k.setMinParkingTime(minParking);
        k.setMotionDetalization(detail);
        k.Report2(mobile, sens145);
        io.out << k.segments;
        if (stopped || !fits(io.answer))
            return;
    }
    send(io.answer);
}

// ---------------------------------------------------------------------------------------------
// 23 and 32

void Report::Report_23(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, true);
    double density = 0;
    bool direction = false;
    qint32 minParking = 0;
    io.in >> density >> direction >> minParking;
    if (malformed(io.in, "consolidated ship request"))
        return;
    io.out << io.objects;
    progress.setAllSteps(io.objects.size());
    RowTable rows;
    for (int i = 0; i < io.objects.size(); ++i) {
        if (stopped)
            return;
        ShipStep v;
        if (!loadShipStep(io, i, kShipAll, 7, 30, rows, v))
            return;
        // Declared inside the loop so that no calibration points carry over to the next object.
        // For a refused object they stay empty and the fits are made from no points.
        QMap<double, double> left, right, idleLeft, idleRight;
        if (v.ok) {
            getCalibrationData(v.id, density, &left, &right);
            getCalibrationIdleData(v.id, density, &idleLeft, &idleRight);
        }
        Ship s(&rows, io.from, io.to, io.dates);
        setUpShip(s, v, density);
        s.setMinParkingTime(minParking);
        s.setFuelFromRevolutionsLeft(LeastSquareMethod(left, false));
        s.setFuelFromRevolutionsRight(LeastSquareMethod(right, false));
        s.setFuelFromRevolutionsLeftIdle(LeastSquareMethod(idleLeft, false));
        s.setFuelFromRevolutionsRightIdle(LeastSquareMethod(idleRight, false));
        // The river direction needs the river line, which setUpShip sets for allowed objects only.
        s.Report23(direction && v.ok);
        progress.setCurProgress(95);
        // The stream holds values without names, so this order is the format of the answer.
        // Adding, removing or moving a field means changing the reader in step.
        io.out << s.dates.starts << s.consumptionMainLeft << s.consumptionMainRight << s.consumptionPerHourMainLeft
               << s.consumptionPerHourMainRight << s.workTimeMainLeft << s.workTimeMainRight << s.consumptionDiselLeft
               << s.consumptionDiselRight << s.consumptionDiselThird << s.consumptionPerHourDiselLeft << s.consumptionPerHourDiselRight
               << s.consumptionPerHourDiselThird << s.workTimeDiselLeft << s.workTimeDiselRight << s.workTimeDiselThird << s.workTimeBoler
               << s.consumptionBoler << s.parkingTime << s.motionTime << s.noDataTime << s.revolutionsMainLeft << s.revolutionsMainRight
               << s.revolutionsShaftLeft << s.revolutionsShaftRight << s.averageSpeed << s.mileage << s.motionTimeRiverAlong
               << s.motionTimeRiverAgainst << s.motionTimeSea << s.firstPoint << s.lastPoint << s.expectedConsumptionLeft
               << s.expectedConsumptionRight;
        if (stopped || !fits(io.answer))
            return;
    }
    progress.setCurProgress(97);
    send(io.answer);
}

// Adds up the fuel of all consumers, one total per interval. Values of 0 or less count as no data
// and are skipped, and a list too short for the interval yields -1 and is skipped too. For example
// 12, -1, 3, 0, a missing value and 2.5 give 17.5; with no data at all the total is 0.
QList<double> Report::totalFuel(const Ship& s)
{
    QList<double> out;
    for (int k = 0; k < s.dates.count(); ++k) {
        double sum = 0;
        for (const QList<double>* l : {&s.consumptionMainLeft, &s.consumptionMainRight, &s.consumptionDiselLeft, &s.consumptionDiselRight,
                                       &s.consumptionDiselThird, &s.consumptionBoler}) {
            const double v = l->value(k, -1);
            if (v > 0)
                sum += v;
        }
        out << sum;
    }
    return out;
}

void Report::Report_32(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, true);
    double density = 0;
    qint32 minParking = 0;
    io.in >> density >> minParking;
    if (malformed(io.in, "accounting export request"))
        return;
    io.out << io.objects;
    progress.setAllSteps(io.objects.size());
    RowTable rows;
    for (int i = 0; i < io.objects.size(); ++i) {
        if (stopped)
            return;
        ShipStep v;
        if (!loadShipStep(io, i, kShipAll, 7, 30, rows, v))
            return;
        Ship s(&rows, io.from, io.to, io.dates);
        setUpShip(s, v, density);
        s.setMinParkingTime(minParking);
        // Report 32 exports consumed fuel and not the expected consumption, so no calibration
        // curves are loaded or set before this call.
        s.Report23(false);
        if (stopped)
            return;
        io.out << io.dates.starts << io.dates.ends << totalFuel(s) << s.mileage << s.parkingTime << s.revolutionsMainLeft
               << s.revolutionsMainRight << s.startPoint;
        progress.setCurProgress(98);
        if (!fits(io.answer))
            return;
    }
    send(io.answer);
}

// ---------------------------------------------------------------------------------------------
// 25

Report::GraphBlock Report::graphSteps(const RowTable& rows, const QList<bool>& curves, int detail, const std::atomic_bool* stop,
                                      Progress* progress)
{
    // Averages the rows over steps. A step closes at the first row that lies detail or more after
    // the previous closing row, or at the last row, and takes that row's time. With detail 60 and
    // rows at 0, 20, 40, 60 and 80, the first step closes at 60 with four rows and the second at
    // 80 with one.
    GraphBlock b;
    const int n = rows.rowCount();
    if (n == 0)
        return b;
    const int ct = rows.columnIndex(QStringLiteral("time_unix")), cs = rows.columnIndex(QStringLiteral("Speed"));
    // Ten vectors feed seven curves: curves 0 to 2 have two vectors each, the rest one. Vector 6
    // has no column of its own, hence the -1, because it is worked out from "Speed" and the shaft
    // columns.
    const int c[10] = {rows.columnIndex(QStringLiteral("sens_163")), rows.columnIndex(QStringLiteral("sens_162")),
                       rows.columnIndex(QStringLiteral("sens_165")), rows.columnIndex(QStringLiteral("sens_164")),
                       rows.columnIndex(QStringLiteral("sens_117")), rows.columnIndex(QStringLiteral("sens_121")),
                       -1,
                       rows.columnIndex(QStringLiteral("sens_172")), rows.columnIndex(QStringLiteral("sens_173")),
                       rows.columnIndex(QStringLiteral("sens_174"))};
    // vector v belongs to curve kCurve[v]
    static const int kCurve[10] = {0, 0, 1, 1, 2, 2, 3, 4, 5, 6};
    bool on[10];
    // A request with fewer flags than curves leaves the missing ones off instead of reading past
    // the end of the list.
    for (int v = 0; v < 10; ++v)
        on[v] = curves.value(kCurve[v], false);
    qint64 whole[4] = {0, 0, 0, 0};
    double sums[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    qint64 count = 0;
    qint64 t0 = rows.toInt(ct, 0);
    const int shaftLeft = c[2], shaftRight = c[3];
    for (int r = 0; r < n; ++r) {
        if (stop && stop->load())
            break;
        // Moves from 10 to just under 95: the last of 1000 rows gives 999 * 85 / 1000 + 10 = 94.
        // The 64-bit product keeps large row counts from overflowing.
        if (progress)
            progress->setCurProgress(int(qint64(r) * 85 / n + 10));
        const qint64 t = rows.toInt(ct, r);
        for (int v = 0; v < 4; ++v)
            if (on[v])
                whole[v] += rows.integer(c[v], r);
        for (int v = 4; v < 10; ++v) {
            if (!on[v])
                continue;
            if (v == 6) {
                // A speed above 50 counts as 0. A speed of exactly 0 counts as 1 while either
                // shaft turns, so running on the spot shows on the curve. The shaft columns are
                // read even if their own curve is off.
                const qint64 speed = rows.integer(cs, r);
                double value = double(speed);
                if (speed > 50)
                    value = 0;
                else if (speed == 0)
                    value = rows.integer(shaftLeft, r) > 0 || rows.integer(shaftRight, r) > 0 ? 1 : 0;
                sums[v] += value;
            } else {
                sums[v] += rows.real(c[v], r);
            }
        }
        ++count;
        // The last row always closes a step, however short, so no rows are left out at the end.
        if (t - t0 < detail && r != n - 1)
            continue;
        b.times << double(t);
        for (int v = 0; v < 10; ++v) {
            if (!on[v])
                continue;
            double value;
            // Whole-number division drops the fraction: 100, 101 and 101 average to 100. The count
            // is at least 1 here, because the current row has already been added.
            if (v < 4)
                value = double(whole[v] / count);
            else if (v == 6)
                value = sums[v] * 20 / double(count);
            else
                value = sums[v] * 49.68 / double(count);
            b.curves[v] << value;
        }
        // The next step is measured from the closing row and not from a fixed grid, so a long
        // silence in the data produces no empty steps.
        t0 = t;
        for (int v = 0; v < 10; ++v)
            sums[v] = 0;
        for (int v = 0; v < 4; ++v)
            whole[v] = 0;
        count = 0;
    }
    return b;
}

void Report::Report_25(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, true);
    QList<bool> curves = request::bools(io.in);
    qint32 detail = 0;
    bool needRiver = false;
    io.in >> detail >> needRiver;
    if (malformed(io.in, "graphic request"))
        return;
    io.out << io.objects << curves;
    progress.setAllSteps(io.objects.size());
    RowTable rows;
    for (int i = 0; i < io.objects.size() && !stopped; ++i) {
        const int id = io.objects.at(i);
        progress.setCurStep(i);
        progress.setCurProgress(0);
        const bool ok = allowed(id);
        loadShipRows(rows, io, id, ok, kGraphColumns);
        if (stopped)
            break;
        progress.setCurProgress(10);
        GraphBlock b = graphSteps(rows, curves, detail, &stopped, &progress);
        QVector<double> changeTimes;
        QVector<QString> names;
        const int cz = rows.columnIndex(QStringLiteral("sens_52")), ct = rows.columnIndex(QStringLiteral("time_unix"));
        // Starts at the second row because each row is compared with the one before. Zones 4, 4, 7
        // give one change, at the third row's time and with the name of zone 7; the zone at the
        // start is not listed.
        for (int j = 1; j < rows.rowCount() && !stopped; ++j) {
            const qint64 zone = rows.integer(cz, j);
            if (zone != rows.integer(cz, j - 1)) {
                names << zoneName(int(zone));
                changeTimes << double(rows.toInt(ct, j));
            }
        }
        Ship s(&rows, io.from, io.to, io.dates);
        if (ok)
            setUpShip(s, id);
        s.Report25(needRiver && ok);
        io.out << b.times;
        for (const QVector<double>& v : b.curves)
            io.out << v;
        // needRiver is written as requested even for a refused object, and the two mark lists
        // follow whenever it is true, so the reader can rely on the flag alone.
        io.out << changeTimes << names << needRiver;
        if (needRiver)
            io.out << s.riverAlongMarks << s.riverAgainstMarks;
        if (!fits(io.answer))
            break;
    }
    progress.setCurProgress(100);
    send(io.answer);
}

// ---------------------------------------------------------------------------------------------
// 27

double Report::bandFuel(double v)
{
    // Cuts to two decimals, except that a 9 in the third decimal rounds up: 1.2345 becomes 1234 +
    // 1 = 1235 thousandths and gives 1.23, while 1.2395 becomes 1240 and gives 1.24.
    return std::trunc((std::trunc(v * 1000) + 1) / 10) / 100;
}

// Index 0 pairs the revolutions of sens_163 with the flow of sens_117, index 1 those of sens_162
// with sens_121. The output lists are appended to at the very end, so they all get the same
// length, or stay as they were when there are no bands or the job is stopped.
void Report::revolutionBands(const RowTable& rows, qint64 min, qint64 max, qint64 step, double density, const std::atomic_bool* stop,
                             QList<int> seconds[2], QList<double> fuel[2], QList<int>& lower, QList<int>& upper)
{
    // No band for a step of 0 or less, none when max - step < min; 64 bits keep max - step and the
    // band limits from overflowing.
    if (step <= 0 || max - step < min)
        return;
    // Only whole steps make a band. From 0 to 1000 by 300 gives 700 / 300 + 1 = 3 bands, the last
    // ending at 900; revolutions from 900 on are not counted.
    const qint64 bands = (max - step - min) / step + 1;
    if (bands > kMaxBands)
        return;
    QVector<qint64> secs[2] = {QVector<qint64>(int(bands), 0), QVector<qint64>(int(bands), 0)};
    QVector<double> sums[2] = {QVector<double>(int(bands), 0.0), QVector<double>(int(bands), 0.0)};
    const int ct = rows.columnIndex(QStringLiteral("time_unix"));
    const int rev[2] = {rows.columnIndex(QStringLiteral("sens_163")), rows.columnIndex(QStringLiteral("sens_162"))};
    const int flow[2] = {rows.columnIndex(QStringLiteral("sens_117")), rows.columnIndex(QStringLiteral("sens_121"))};
    // Each pair of rows counts for the band of the later row's revolutions; bands starting at
    // 49 or less stay at 0.
    for (int j = 0; j + 1 < rows.rowCount(); ++j) {
        if (stop && stop->load())
            return;
        const qint64 dt = qint64(rows.toInt(ct, j + 1)) - rows.toInt(ct, j);
        for (int e = 0; e < 2; ++e) {
            const double r = rows.real(rev[e], j + 1);
            // Written as a negated comparison so that a NaN is skipped as well; it must not reach
            // the conversion to int below.
            if (!(r >= double(min)))
                continue;
            // The band number is compared as a double before it becomes an int, so a huge reading
            // cannot overflow. A value on a limit belongs to the upper band: with min 0 and step
            // 100, 250 falls in band 2 and 300 in band 3.
            const double b = std::floor((r - double(min)) / double(step));
            if (b >= double(bands))
                continue;
            const int band = int(b);
            // The start of the band decides, not the reading: with min 0 and step 100, a row at 90
            // revolutions falls in band 0 and adds neither time nor fuel.
            if (min + band * step <= 49)
                continue;
            secs[e][band] += dt;
            // The flow is taken per minute and dt is in seconds, hence the 60: a flow of 2 at
            // density 0.8 over 30 seconds adds 0.8.
            sums[e][band] += rows.real(flow[e], j + 1) * density * double(dt) / 60;
        }
    }
    for (int band = 0; band < bands; ++band) {
        const qint64 x = min + band * step;
        for (int e = 0; e < 2; ++e) {
            seconds[e] << int(secs[e][band]);
            fuel[e] << (x > 49 ? bandFuel(sums[e][band]) : 0.0);
        }
        lower << int(x);
        upper << int(x + step);
    }
}

void Report::Report_27(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, false);
    bool statistic = false;
    qint32 min = 0, max = 0, step = 0;
    double density = 0;
    io.in >> statistic >> min >> max >> step >> density;
    if (malformed(io.in, "analytic request"))
        return;
    // Logged once per request, before the loop. The job goes on, and each object's band lists are
    // then empty. The widening to 64 bits comes before the subtraction so that extreme limits
    // cannot overflow.
    if (statistic && (step <= 0 || (qint64(max) - step - min) / qMax<qint64>(step, 1) + 1 > kMaxBands))
        logMessage(tr("%1 (request %2): revolution bands from %3 to %4 by %5 are not counted").arg(reportName).arg(idConnect).arg(min).arg(max).arg(step));
    io.out << io.objects << statistic;
    RowTable rows;
    for (int i = 0; i < io.objects.size(); ++i) {
        if (stopped)
            return;
        const int id = io.objects.at(i);
        const bool ok = allowed(id);
        loadShipRows(rows, io, id, ok, kShipColumns);
        if (stopped)
            return;
        // The statistic flag, echoed ahead of the blocks, tells the reader which of the two
        // layouts every object has: band totals, or the raw series with the calibration points and
        // their fits.
        if (statistic) {
            QList<int> seconds[2], lower, upper;
            QList<double> fuel[2];
            revolutionBands(rows, min, max, step, density, &stopped, seconds, fuel, lower, upper);
            io.out << seconds[0] << fuel[0] << seconds[1] << fuel[1] << lower << upper;
        } else {
            QMap<double, double> left, right, idleLeft, idleRight, passLeft, passRight;
            if (ok) {
                getCalibrationData(id, density, &left, &right);
                getCalibrationIdleData(id, density, &idleLeft, &idleRight);
                getCalibrationDataPassport(id, density, &passLeft, &passRight);
            }
            QList<int> times;
            QList<double> revLeft, revRight, rateLeft, rateRight;
            const int ct = rows.columnIndex(QStringLiteral("time_unix")), c163 = rows.columnIndex(QStringLiteral("sens_163")),
                      c162 = rows.columnIndex(QStringLiteral("sens_162")), c117 = rows.columnIndex(QStringLiteral("sens_117")),
                      c121 = rows.columnIndex(QStringLiteral("sens_121"));
            for (int r = 0; r < rows.rowCount() && !stopped; ++r) {
                times << rows.toInt(ct, r);
                revLeft << rows.real(c163, r);
                revRight << rows.real(c162, r);
                // The factor 60 turns the flow per minute into a rate per hour, and the density is
                // applied as in revolutionBands.
                rateLeft << rows.real(c117, r) * (density * 60);
                rateRight << rows.real(c121, r) * (density * 60);
            }
            io.out << times << revLeft << revRight << rateLeft << rateRight << left << right << passLeft << passRight
                   << LeastSquareMethod(left, false).values(1.0, kMaxFitPoints) << LeastSquareMethod(right, false).values(1.0, kMaxFitPoints)
                   << LeastSquareMethod(idleLeft, true).values(1.0, kMaxFitPoints)
                   << LeastSquareMethod(idleRight, true).values(1.0, kMaxFitPoints);
        }
        if (stopped || !fits(io.answer))
            return;
    }
    send(io.answer);
}
