/*
 * Runs one report job and holds the helpers its report methods share. openDataBase gives the job
 * its connection, run() finds the method for its command, and that method reads the request
 * through readHead, queries through exec and hands its answer to send. Two flags end a job early:
 * stopped, set by a cancel, a failed statement or an oversized answer, and failed, set by a
 * connection that did not open or a malformed request. Either makes run() emit KillReport at its
 * end. The answer limit and the season file path are shared by all jobs of the process.
 */
#include "servers/ReckonServer/report.h"

#include "bus/workingadmcommands.h"
#include "common/tlog.h"
#include "servers/ReckonServer/requestreader.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// Atomic because fits() reads it without a lock while setAnswerLimit may change it.
std::atomic<qint64> answerLimit{Report::MaxAnswerBytes};

// Guards seasonFile: a QString may not be copied in one thread while another assigns it.
QMutex seasonFileLock;
QString seasonFile;

} // namespace

void Report::setAnswerLimit(qint64 bytes)
{
    answerLimit = bytes;
}

void Report::setSeasonFile(const QString& path)
{
    QMutexLocker lock(&seasonFileLock);
    seasonFile = path;
}

Report::Report(const QByteArray& cmd, const QByteArray& req, int id)
    : QObject(nullptr)
    , command(cmd)
    , request(req)
    , idConnect(id)
{
    progress.setIdConnect(id);
    reportName = QString::fromLatin1(cmd);
}

Report::~Report()
{
    closeDataBase();
}

bool Report::openDataBase(const QSqlDatabase& source)
{
    QString error;
    // Two jobs of one user would get the same connection name from the id alone; the UUID keeps
    // the names apart.
    if (!connection.open(source, QStringLiteral("Report_connection_%1_%2").arg(idConnect).arg(QUuid::createUuid().toString()),
                         &error)) {
        logMessage(tr("%1 (request %2): the job connection did not open: %3").arg(reportName).arg(idConnect).arg(error));
        failed = true;
        return false;
    }
    return true;
}

void Report::closeDataBase()
{
    connection.close();
}

void Report::cancelled()
{
    // Set before the cancel request goes out: exec() then starts no further statement, and the one
    // being cancelled is not logged as a failure.
    stopped = true;
    cancelStatement();
}

void Report::cancelStatement()
{
    QString error;
    if (!connection.cancel(&error))
        logMessage(tr("%1 (request %2): cancel request failed: %3").arg(reportName).arg(idConnect).arg(error));
}

void Report::run()
{
    using Fn = void (Report::*)(QByteArray, QByteArray, int);
    // A new report method needs an entry here; a command that is not in the table finds nullptr
    // and runs nothing.
    static const QHash<QByteArray, Fn> table{
        {"Report_1", &Report::Report_1},   {"Report_2", &Report::Report_2},   {"Report_3", &Report::Report_3},
        {"Report_4", &Report::Report_4},   {"Report_5", &Report::Report_5},   {"Report_6", &Report::Report_6},
        {"Report_12", &Report::Report_12}, {"Report_13", &Report::Report_13}, {"Report_20", &Report::Report_20},
        {"Report_21", &Report::Report_21}, {"Report_24", &Report::Report_24}, {"Report_31", &Report::Report_31},
        {"Report_33", &Report::Report_33}, {"Report_8", &Report::Report_8},   {"Report_9", &Report::Report_9},
        {"Report_17", &Report::Report_17}, {"Report_18", &Report::Report_18}, {"Report_19", &Report::Report_19},
        {"Report_23", &Report::Report_23}, {"Report_25", &Report::Report_25}, {"Report_26", &Report::Report_26},
        {"Report_27", &Report::Report_27}, {"Report_28", &Report::Report_28}, {"Report_29", &Report::Report_29},
        {"Report_30", &Report::Report_30}, {"Report_32", &Report::Report_32},
    };
    if (!failed) {
        const Fn fn = table.value(command, nullptr);
        if (fn)
            (this->*fn)(command, request, idConnect);
    }
    if (stopped || failed) {
        command = QByteArrayLiteral("KillReport");
        QByteArray payload;
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        // The payload is a lone 0 when there is no reason to tell, as after a plain cancel, or 1
        // followed by the text.
        if (endReason.isEmpty())
            out << qint32(0);
        else
            out << qint32(1) << endReason;
        emit sendData(command, payload, QColor(Qt::blue), idConnect);
    }
    closeDataBase();
}

// ---------------------------------------------------------------------------------------------
// Helpers

double Report::formatDouble(double x)
{
    // Cuts to thousandths, and only a third decimal of 9 then rounds up: 1.2395 gives 1239, 1240 /
    // 10 = 124 and so 1.24, while 1.2385 gives 1239 / 10 = 123 and so 1.23. The -1 that marks a
    // missing figure comes out as -0.99, so test for it before formatting. x * 1000 must fit in 32
    // bits.
    const qint32 t = qint32(x * 1000);
    const qint32 u = (t + 1) / 10;
    return u / 100.0;
}

// Adds the positive entries only, so a -1 for a missing figure does not lower the sum.
double Report::sumList(const QList<double>& list)
{
    double s = 0;
    for (double v : list)
        if (v > 0)
            s += v;
    return s;
}

// Keeps "nothing known" apart from zero: {5, -1, 3} gives 8, {0, -1} gives 0, while {-1, -1} and
// an empty list give -1.
double Report::totalOf(const QList<double>& list)
{
    return std::any_of(list.cbegin(), list.cend(), [](double v) { return v >= 0; }) ? sumList(list) : -1.0;
}

// Unlike totalOf, it lets negative figures count and leaves out only the exact -1: {-1, 5, -2}
// gives 3. A true sum of -1, as from {-3, 2}, is moved to -1.000001 so that it is not read as a
// missing figure.
double Report::usedTotalOf(const QList<double>& list)
{
    double sum = 0;
    bool any = false;
    for (double v : list)
        if (v != -1.0) {
            sum += v;
            any = true;
        }
    return any ? (sum == -1.0 ? -1.0 - 1e-6 : sum) : -1.0;
}

double Report::ConvertToMetric(double x)
{
    // Turns degrees scaled by 10 000 000 into radians: 450000000 is 45 degrees, about 0.785.
    return x * 3.141592653589793 / 180 / 10000000;
}

// Takes y as latitude and x as longitude. h is (1 - cos of the central angle) / 2, so the arcsine
// of its root is half that angle, and the factor it is multiplied by is a diameter, not a radius.
double Report::DistanceBetweenPoints(const QPoint& p1, const QPoint& p2)
{
    const double f1 = ConvertToMetric(p1.y()), l1 = ConvertToMetric(p1.x());
    const double f2 = ConvertToMetric(p2.y()), l2 = ConvertToMetric(p2.x());
    double h = (1 - std::sin(f1) * std::sin(f2) - std::cos(f1) * std::cos(f2) * std::cos(l2 - l1)) * 0.5;
    // For points very close together rounding can leave h just below zero, where the square root
    // would give NaN.
    if (h < 0)
        h = -h;
    if (h == 0)
        return 0;
    return std::asin(std::sqrt(h)) * 12756280 / 1000;
}

QString Report::tag() const
{
    // An SQL comment that exec() puts before each statement, so that the statement text names the
    // request it belongs to.
    return QStringLiteral("/*ID=%1*/").arg(idConnect);
}

// Returns false for a stopped job, a cancelled statement and a failed one; only the failure is
// logged and given an endReason. As a failure also sets stopped, callers may go on with empty
// values after a false: later statements return at once and send() emits nothing.
bool Report::exec(QSqlQuery& q, const QString& sql, const QVariantList& binds, int objectId)
{
    if (stopped) {
        // Gives the caller an empty query, so a next() on it cannot walk through rows of an
        // earlier statement.
        q = QSqlQuery(database);
        return false;
    }
    bool cancelled = false, lost = false;
    QString error;
    const bool ok = connection.exec(q, tag() + sql, binds, &cancelled, &error, &lost);
    if (!ok && !cancelled && !stopped) {
        // The line names what failed: the driver's text where the connection gave none.
        if (error.trimmed().isEmpty())
            error = q.lastError().text();
        if (error.trimmed().isEmpty())
            error = lost ? tr("the connection was lost") : tr("the database gave no reason");
        logMessage(tr("%1 (request %2), object %3: statement failed: %4").arg(reportName).arg(idConnect).arg(objectId).arg(error));
        // What was read so far is no whole report: end it and say why, in words the one who
        // asked can act on (the database's own text is in the log above).
        endReason = lost ? tr("the database connection was lost while reading object %1; run the report again").arg(objectId)
                         : tr("the database could not read the data of object %1, so the report would be incomplete; run the report "
                              "again, and if it fails again, ask the administrator to look at the report server's log")
                               .arg(objectId);
        stopped = true;
    }
    return ok;
}

bool Report::loadRows(RowTable& rows, const QString& sql, const QVariantList& binds, int objectId)
{
    QSqlQuery q;
    if (!exec(q, sql, binds, objectId)) {
        // The caller may reuse one table for many objects; without this the previous object's rows
        // would pass for this one's.
        rows.clear();
        return false;
    }
    rows.load(q);
    return true;
}

// Gives 0 both for no rows and for a statement that did not run; where the difference matters, the
// caller must look at stopped.
int Report::countRows(const QString& sql, const QVariantList& binds, int objectId)
{
    QSqlQuery q;
    if (!exec(q, sql, binds, objectId))
        return 0;
    int n = 0;
    while (q.next())
        ++n;
    return n;
}

QString Report::sensorRef(int n, const QString& prefix)
{
    if (!archiveColumnsRead) {
        // Set before the query, so the column list is asked for once per job even when reading it
        // fails.
        archiveColumnsRead = true;
        QSqlQuery q;
        if (exec(q, ArchiveColumns::statement(), {}, 0)) {
            while (q.next())
                archiveColumns.insert(q.value(0).toString());
        }
    }
    return archiveColumns.ref(n, prefix);
}

QString Report::sensorColumn(int n, const QString& prefix)
{
    // Called for its side effect: it makes sure the column list has been read.
    sensorRef(n, prefix);
    return archiveColumns.column(n, prefix);
}

// Ids 0 and -1 pass without a check. For other users the result is kept for the job, so each
// object costs one query and a refusal is logged once. A check that could not run counts as a
// refusal.
bool Report::allowed(int objectId)
{
    if (idConnect == 0 || idConnect == -1)
        return true;
    auto it = access.constFind(objectId);
    if (it != access.constEnd())
        return it.value();
    // The inner "?" stands for the user, so the object's number is bound first and the user's
    // second.
    const bool ok = countRows(QStringLiteral("SELECT 1 WHERE CAST(? AS integer) IN (%1)")
                                  .arg(WorkingAdmCommands::observedObjects(QStringLiteral("?"))),
                              {objectId, idConnect}, objectId)
        > 0;
    if (!ok)
        logMessage(tr("%1: user %2 has no right on object %3; its block is left empty").arg(reportName).arg(idConnect).arg(objectId));
    access.insert(objectId, ok);
    return ok;
}

bool Report::layerAllowed(int layerId)
{
    if (idConnect == 0 || idConnect == -1)
        return true;
    // Layers have a cache of their own: a layer and an object can carry the same number, and a
    // right on one is no right on the other. In the query "Type" = 2 keeps them apart.
    auto it = layerAccess.constFind(layerId);
    if (it != layerAccess.constEnd())
        return it.value();
    const bool ok = countRows(QStringLiteral("SELECT 1 FROM \"Person_Setup\" WHERE \"Type\" = 2 AND \"Id_connect\" = ? "
                                             "AND \"Id_object\" = ? AND \"Id_PersProp\" IN (201, 205) LIMIT 1"),
                              {idConnect, layerId}, layerId)
        > 0;
    if (!ok)
        logMessage(tr("%1: user %2 has no right on layer %3; its runs are left out").arg(reportName).arg(idConnect).arg(layerId));
    layerAccess.insert(layerId, ok);
    return ok;
}

// With several rows of one name, the one with the lowest "Id" counts. found tells a property
// stored empty from one that does not exist; it stays false when the query fails.
QString Report::propertyText(int objectId, const QString& name, bool* found)
{
    QSqlQuery q;
    if (found)
        *found = false;
    if (!exec(q, QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = ? ORDER BY \"Id\""),
              {objectId, name}, objectId)
        || !q.next())
        return QString();
    if (found)
        *found = true;
    return QString::fromUtf8(q.value(0).toByteArray());
}

int Report::getTime_connect(int objectId)
{
    bool found = false;
    const QString v = propertyText(objectId, QStringLiteral("time_connect"), &found);
    // The default stands in only for a missing property; a stored text that is not a number gives
    // 0.
    return found ? v.toInt() : 2;
}

double Report::wheelspinOf(int objectId)
{
    bool found = false;
    const QString v = propertyText(objectId, QStringLiteral("wheelspin"), &found);
    return found ? v.toDouble() : 1.05;
}

// Counts the object's sensor rows of the given types, with one placeholder per type: {117, 121}
// makes IN (?,?). types must not be empty, as IN () is no valid SQL. A failed query also gives 0,
// so a caller that takes 0 for "no such sensor" must check stopped as well.
int Report::probe(int objectId, const QList<int>& types)
{
    QStringList marks;
    QVariantList binds{objectId};
    for (int t : types) {
        marks << QStringLiteral("?");
        binds << t;
    }
    return countRows(QStringLiteral("SELECT \"Type\" FROM \"Sensors\" WHERE \"Id_objects\" = ? AND \"Type\" IN (%1)").arg(marks.join(',')),
                     binds, objectId);
}

// Gives two rates for each interval index, for motion and for parking, taken from the summer or
// the winter set. A rate the object has no property for stays 0.
QMultiMap<int, double> Report::getConsumptionRate(int objectId, const DateList& dates)
{
    QString path;
    {
        // Held only while the path is copied, so jobs do not wait for each other's file reading.
        QMutexLocker lock(&seasonFileLock);
        path = seasonFile;
    }
    if (path.isEmpty())
        path = QCoreApplication::applicationDirPath() + QStringLiteral("/Settings/Report_Server1.ini");
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Main"));
    const QString summer = ini.value(QStringLiteral("SummerTime"), QStringLiteral("30.03")).toString();
    const QString winter = ini.value(QStringLiteral("WinterTime"), QStringLiteral("30.10")).toString();
    ini.endGroup();

    double sm = 0, wm = 0, sp = 0, wp = 0;
    QSqlQuery q;
    if (exec(q, QStringLiteral("SELECT \"Name\", \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" IN "
                               "('winter_cons_parking', 'summer_cons_parking', 'winter_cons_motion', 'summer_cons_motion') ORDER BY \"Id\""),
             {objectId}, objectId)) {
        // Of several rows with one name the last by "Id" wins here, while propertyText takes the
        // first.
        while (q.next()) {
            const QString name = q.value(0).toString();
            const double v = QString::fromUtf8(q.value(1).toByteArray()).toDouble();
            if (name == QLatin1String("summer_cons_motion"))
                sm = v;
            else if (name == QLatin1String("winter_cons_motion"))
                wm = v;
            else if (name == QLatin1String("summer_cons_parking"))
                sp = v;
            else if (name == QLatin1String("winter_cons_parking"))
                wp = v;
        }
    }
    auto midnight = [](const QString& dayMonth, const QString& year) -> quint32 {
        const QDate d = QDate::fromString(dayMonth + year, QStringLiteral("dd.MM.yyyy"));
        // An unreadable date becomes the largest 32-bit value. As the summer start it makes every
        // interval a winter one; as the winter start it lets summer run to the end of the year.
        if (!d.isValid())
            return 4294967295u;
        return quint32(QDateTime(d, QTime(0, 0)).toSecsSinceEpoch());
    };
    QMultiMap<int, double> out;
    for (int i = 0; i < dates.count(); ++i) {
        // The start alone decides the season: with the default dates an interval from 29 October
        // to 5 November gets summer rates throughout.
        const quint32 s = quint32(dates.begin(i));
        const QString y = QDateTime::fromSecsSinceEpoch(dates.begin(i)).toString(QStringLiteral(".yyyy"));
        const quint32 a = midnight(summer, y), b = midnight(winter, y);
        if (a <= s && s < b) {
            // The order of insertion matters: QMultiMap::values(i) lists the newest first, so it
            // gives parking, then motion.
            out.insert(i, sm);
            out.insert(i, sp);
        } else {
            out.insert(i, wm);
            out.insert(i, wp);
        }
    }
    return out;
}

// Adds one entry per interval even when its statement fails, so index i in the result is always
// interval i. A null filling_value becomes NaN, which marks a row that carries only a level. The
// function name goes into the SQL text, since a name cannot be bound.
QList<Report::FuelRows> Report::fuelRows(const QString& function, const DateList& dates, int objectId)
{
    QList<FuelRows> out;
    for (int i = 0; i < dates.count(); ++i) {
        FuelRows f;
        QSqlQuery q;
        // In the function's order: the last level row may share its time with an event (one
        // across a silence after the interval's last record), and it stays last.
        f.ok = exec(q, QStringLiteral("SELECT e.fuel_level, e.filling_value FROM api.%1(?, ?, ?) WITH ORDINALITY AS e ORDER BY e.ordinality").arg(function),
                    {objectId, dates.begin(i), dates.end(i)}, objectId);
        while (f.ok && q.next())
            f.rows.append({q.value(0).toDouble(), q.value(1).isNull() ? std::nan("") : q.value(1).toDouble()});
        out << f;
    }
    return out;
}

// Reads all intervals in one statement instead of one per interval and kind. The bounds travel as
// array texts such as "{100,200}", and d.i says which interval a row belongs to.
void Report::fuelRowsOfBoth(const DateList& dates, int objectId, QList<FuelRows>* fillings, QList<FuelRows>* discharges)
{
    QStringList starts, ends;
    for (int i = 0; i < dates.count(); ++i) {
        starts << QString::number(dates.begin(i));
        ends << QString::number(dates.end(i));
    }
    QSqlQuery q;
    const bool ok = exec(q,
                         QStringLiteral("SELECT d.i, e.kind, e.fuel_level, e.filling_value, CASE WHEN e.across_gap THEN e.duration ELSE 0 END "
                                        "FROM unnest(?::integer[], ?::integer[]) WITH ORDINALITY AS d(s, e, i) "
                                        "CROSS JOIN LATERAL api.fuel_event_rows(?, d.s, d.e) WITH ORDINALITY AS e "
                                        "ORDER BY d.i, e.ordinality"),
                         {QStringLiteral("{%1}").arg(starts.join(QLatin1Char(','))), QStringLiteral("{%1}").arg(ends.join(QLatin1Char(','))),
                          objectId},
                         objectId);
    // Each interval starts with the statement's outcome, so after a failure consumptionOf and
    // eventsOf give -1 for every one of them.
    FuelRows none;
    none.ok = ok;
    *fillings = QList<FuelRows>();
    *discharges = QList<FuelRows>();
    for (int i = 0; i < dates.count(); ++i) {
        *fillings << none;
        *discharges << none;
    }
    while (ok && q.next()) {
        // WITH ORDINALITY counts from 1, the lists from 0.
        const int i = q.value(0).toInt() - 1;
        const int kind = q.value(1).toInt();
        if (i < 0 || i >= dates.count())
            continue;
        const QPair<double, double> row{q.value(2).toDouble(), q.value(3).isNull() ? std::nan("") : q.value(3).toDouble()};
        const int silence = q.value(4).toInt();
        // Kind 0 passes this test and the next one, so such a row goes into both lists; a positive
        // kind is a filling only, a negative one a discharge only. rows and silences grow
        // together, since silenceOf pairs them by index.
        if (kind >= 0) {
            (*fillings)[i].rows.append(row);
            (*fillings)[i].silences.append(silence);
        }
        if (kind <= 0) {
            (*discharges)[i].rows.append(row);
            (*discharges)[i].silences.append(silence);
        }
    }
}

// Starting level plus fillings minus last level: a level of 50, a filling of 30 and a last level
// of 40 give 40. Fillings under minFilling are left out, and level rows between the first and the
// last do not count. No rows or a lone level give 0, a failed read gives -1.
double Report::consumptionOf(const FuelRows& f, double minFilling)
{
    if (!f.ok)
        return -1.0;
    const int n = f.rows.size();
    double sum = 0;
    for (int j = 0; j < n; ++j) {
        const double level = f.rows[j].first;
        const double fill = f.rows[j].second;
        if (!std::isnan(fill)) {
            if (fill >= minFilling)
                sum += fill;
        } else if (j == 0) {
            // The starting level; a lone row is first and last at once.
            sum += level;
            if (n == 1)
                sum = 0;
        } else if (j == n - 1) {
            // Below zero the level rose by more than the fillings counted: a fault to show
            // as it is, never a 0 (-1 stays the sign of no figure).
            sum -= level;
            if (sum == -1.0)
                sum = -1.0 - 1e-6;
        }
    }
    return sum;
}

// Gives 0 when no event reaches minAmount and -1 when the rows could not be read. Level rows hold
// NaN and add nothing.
double Report::eventsOf(const FuelRows& f, double minAmount)
{
    if (!f.ok)
        return -1.0;
    double sum = 0;
    for (const auto& r : f.rows) {
        const double v = std::isnan(r.second) ? 0.0 : r.second;
        if (v >= minAmount)
            sum += v;
    }
    return sum;
}

// Takes the longest silence, not their sum: events across 600 and 1800 give 1800. Rows from
// fuelRows() carry no silences, so for them the result is 0.
double Report::silenceOf(const FuelRows& f, double minAmount)
{
    double longest = 0;
    for (int j = 0; j < f.rows.size() && j < f.silences.size(); ++j) {
        const double v = f.rows[j].second;
        if (!std::isnan(v) && v >= minAmount)
            longest = qMax(longest, double(f.silences[j]));
    }
    return longest;
}

QList<double> Report::calculateConsumption(const DateList& dates, int objectId, double minFilling)
{
    QList<double> out;
    for (const FuelRows& f : fuelRows(QStringLiteral("get_filling"), dates, objectId))
        out << consumptionOf(f, minFilling);
    return out;
}

void Report::getCalibrationData(int objectId, double factor, QMap<double, double>* first, QMap<double, double>* second)
{
    readCalibration(objectId, QStringLiteral("calibration_data"), factor, first, second);
}

void Report::getCalibrationIdleData(int objectId, double factor, QMap<double, double>* first, QMap<double, double>* second)
{
    readCalibration(objectId, QStringLiteral("calibration_data_idle"), factor, first, second);
}

void Report::getCalibrationDataPassport(int objectId, double factor, QMap<double, double>* first, QMap<double, double>* second)
{
    readCalibration(objectId, QStringLiteral("calibration_data_passport"), factor, first, second);
}

// Reads texts like "10:5;20:9|10:6": the part before the bar fills first, the part after it
// second. With a factor of 2 first becomes {10: 10, 20: 18}. Either map may be null and is then
// skipped. Without the property or the bar both maps stay as they were.
void Report::readCalibration(int objectId, const QString& property, double factor, QMap<double, double>* first,
                             QMap<double, double>* second)
{
    bool found = false;
    const QString text = propertyText(objectId, property, &found);
    if (!found)
        return;
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() < 2)
        return;
    auto fill = [factor](const QString& part, QMap<double, double>* map) {
        for (const QString& entry : part.split(QLatin1Char(';'))) {
            const QStringList f = entry.split(QLatin1Char(':'));
            // an entry without two numbers is no calibration point
            bool okKey = false, okValue = false;
            // The key must be a whole number, so "10.5:3" is skipped. value() gives an empty
            // string for a missing field, so a short entry fails the conversion instead of reading
            // past the list.
            const int key = f.value(0).trimmed().toInt(&okKey);
            const double value = f.value(1).trimmed().toDouble(&okValue);
            if (f.size() < 2 || !okKey || !okValue)
                continue;
            // A key that comes twice keeps its last value.
            map->insert(double(key), value * factor);
        }
    };
    if (first)
        fill(parts.at(0), first);
    if (second)
        fill(parts.at(1), second);
}

// ---------------------------------------------------------------------------------------------
// Request and answer

bool Report::malformed(const QDataStream& in, const char* what)
{
    // QDataStream keeps its first error, so one call after the last read covers all the reads
    // before it.
    if (in.status() == QDataStream::Ok)
        return false;
    logMessage(tr("%1 (request %2): malformed request (%3); nothing computed").arg(reportName).arg(idConnect).arg(QLatin1String(what)));
    // Makes run() answer with KillReport once the report method has returned.
    failed = true;
    return true;
}

Exchange::Exchange(const QByteArray& request)
    : out(&answer, QIODevice::WriteOnly)
    , in(request)
{
    // Fixes the byte layout for both directions, so it does not change with the Qt release the
    // server is built with.
    out.setVersion(QDataStream::Qt_4_5);
    in.setVersion(QDataStream::Qt_4_5);
}

// Reads in the order of the request: period, objects, intervals. A report then reads its own
// fields from x.in and calls malformed(). The result of readDates may be dropped, as a refusal
// also shows in the stream's status.
void Report::readHead(Exchange& x, bool objects, bool dates)
{
    x.in >> x.from >> x.to;
    if (objects)
        x.objects = request::ints(x.in);
    if (dates)
        readDates(x.in, x.dates);
}

bool Report::readDates(QDataStream& in, DateList& dates)
{
    dates = request::dates(in);
    if (in.status() != QDataStream::Ok)
        return false;
    if (dates.cutToShorter())
        logMessage(tr("%1 (request %2): interval lists of unequal length, cut to %3").arg(reportName).arg(idConnect).arg(dates.count()));
    for (int i = 0; i < dates.count(); ++i) {
        // An interval of zero length is let through; only one that ends before it starts is
        // refused.
        if (dates.end(i) >= dates.begin(i))
            continue;
        // Its times would come out negative (the gap time first of all).
        endReason = tr("Interval %1 ends (%2) before it starts (%3): the request is refused").arg(i + 1).arg(dates.end(i)).arg(dates.begin(i));
        logMessage(tr("%1 (request %2): %3").arg(reportName).arg(idConnect).arg(endReason));
        // Marks the stream as bad so that the caller's malformed() ends the job; endReason then
        // goes out with KillReport.
        in.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    return true;
}

// Can be called while the answer is still growing, as Report_9 does after each object, so an
// oversized report ends before the remaining objects are read. An answer of exactly the limit
// still fits.
bool Report::fits(const QByteArray& answer)
{
    if (answer.size() <= answerLimit.load())
        return true;
    logMessage(tr("%1 (request %2): answer of %3 bytes exceeds the frame limit; request of %4 bytes ended")
                   .arg(reportName)
                   .arg(idConnect)
                   .arg(answer.size())
                   .arg(request.size()));
    // The byte count is for the log; the one who asked gets what to do.
    endReason = tr("The report is too large for one answer: choose a shorter period or fewer objects");
    stopped = true;
    return false;
}

void Report::send(const QByteArray& answer)
{
    // A job cancelled or failed midway holds only part of its data; that part is dropped here, and
    // run() reports the end instead.
    if (stopped || !fits(answer))
        return;
    emit sendData(command, answer, QColor(Qt::blue), idConnect);
}
