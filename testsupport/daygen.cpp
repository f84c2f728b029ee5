/*
 * Fills a test database with one generated day of records, by SQL that makes the rows on the
 * server. statements() returns the texts in the order they must run and write() executes them one
 * by one. The phase arithmetic exists twice: y() and speed() give tests their expected values,
 * while ySql() and statements() say the same in SQL. Both sides read the same constants, so a
 * moved phase needs one edit, but a changed formula must be changed in both.
 */
#include "testsupport/daygen.h"

#include <QSqlError>
#include <QSqlQuery>

// Before C++17 a static constexpr array that is indexed at run time needs this one definition
// outside the class, or the program does not link.
constexpr int DayGen::kRepeated[2];
constexpr DayGen::Stop DayGen::kStops[4];

namespace {

// y of second k, as DayGen::y() works it out, in SQL.
QString ySql()
{
    const QString y0 = QString::number(DayGen::kY0);
    const auto n = [](int v) { return QString::number(v); };
    // The branches are tested from the top, so each needs just its upper bound. The subtracted
    // start is one less than the phase's first second, which makes the factor 1 there: k = 28800
    // gives y0 + 900 * (28800 - 28799).
    return QStringLiteral("CASE WHEN k < ") + n(DayGen::kNorthFrom) + QStringLiteral(" THEN ") + y0
        + QStringLiteral(" WHEN k < ") + n(DayGen::kStop2From) + QStringLiteral(" THEN ") + y0 + QStringLiteral(" + ")
        + n(DayGen::kFastStep) + QStringLiteral(" * (k - ") + n(DayGen::kNorthFrom - 1) + QStringLiteral(")")
        + QStringLiteral(" WHEN k < ") + n(DayGen::kSouthFrom) + QStringLiteral(" THEN ") + n(DayGen::kY0 + DayGen::kNorthUnits)
        + QStringLiteral(" WHEN k < ") + n(DayGen::kGapFrom) + QStringLiteral(" THEN ") + n(DayGen::kY0 + DayGen::kNorthUnits)
        + QStringLiteral(" - ") + n(DayGen::kFastStep) + QStringLiteral(" * (k - ") + n(DayGen::kSouthFrom - 1) + QStringLiteral(")")
        + QStringLiteral(" WHEN k < ") + n(DayGen::kSlowFrom) + QStringLiteral(" THEN ") + n(DayGen::kY0 + DayGen::kSlowUnits)
        + QStringLiteral(" WHEN k < ") + n(DayGen::kHomeFrom) + QStringLiteral(" THEN ") + n(DayGen::kY0 + DayGen::kSlowUnits)
        + QStringLiteral(" - ") + n(DayGen::kSlowStep) + QStringLiteral(" * (k - ") + n(DayGen::kSlowFrom - 1) + QStringLiteral(")")
        + QStringLiteral(" ELSE ") + y0 + QStringLiteral(" END");
}

// Ids {1, 2} become ARRAY[1,2]::integer[]. The cast gives the array a type even without elements.
QString idArray(const QList<int>& ids)
{
    QStringList s;
    for (int id : ids)
        s << QString::number(id);
    return QStringLiteral("ARRAY[%1]::integer[]").arg(s.join(QLatin1Char(',')));
}

} // namespace

// The phases join without a jump: the last second north, 35999, gives 900 * 7200 = 6480000, which
// is kNorthUnits, the height of the stop that follows.
int DayGen::y(int k)
{
    if (k < kNorthFrom)
        return kY0;
    if (k < kStop2From)
        return kY0 + kFastStep * (k - kNorthFrom + 1);
    if (k < kSouthFrom)
        return kY0 + kNorthUnits;
    if (k < kGapFrom)
        return kY0 + kNorthUnits - kFastStep * (k - kSouthFrom + 1);
    // 6480000 - 4860000 leaves 1620000, the same as kSlowUnits. This branch also answers for the
    // gap and for the seconds without a position, so ask stored() and hasPosition() first.
    if (k < kSlowFrom)
        return kY0 + kNorthUnits - kSouthUnits;
    // The last slow second, 50399, takes off 450 * 3600 = 1620000 and so lands on kY0.
    if (k < kHomeFrom)
        return kY0 + kSlowUnits - kSlowStep * (k - kSlowFrom + 1);
    return kY0;
}

// Bounds are half open, as in y(): a phase's first second already has its speed, and the first
// second of the next phase no longer does.
int DayGen::speed(int k)
{
    if ((k >= kNorthFrom && k < kStop2From) || (k >= kSouthFrom && k < kGapFrom))
        return kFastSpeed;
    if (k >= kSlowFrom && k < kHomeFrom)
        return kSlowSpeed;
    return 0;
}

QStringList DayGen::statements() const
{
    QStringList out;
    // Without objects there is nothing to run, so write() succeeds and leaves the database as it
    // was.
    if (objects.isEmpty())
        return out;
    const QString ids = idArray(objects);
    // This covers the slow phase too, so the speed column must test for the slow phase before it
    // uses this condition. The engine column uses it alone.
    const QString driving = QStringLiteral("((k >= %1 AND k < %2) OR (k >= %3 AND k < %4) OR (k >= %5 AND k < %6))")
                                .arg(kNorthFrom)
                                .arg(kStop2From)
                                .arg(kSouthFrom)
                                .arg(kGapFrom)
                                .arg(kSlowFrom)
                                .arg(kHomeFrom);
    // Both conditions are filled in before they enter the large statement. arg() replaces the
    // lowest marker still present, so a leftover marker inside them would shift the values after
    // it. The repeated seconds are joined in as plain k values and pass through the same
    // expressions, which makes their rows equal to the first ones.
    const QString noFix = QStringLiteral("(k >= %1 AND k < %2)").arg(kNoFixFrom).arg(kStop3From);
    // Seconds in time order, the repeats beside their first record; objects within a second in
    // list order, as the archive writer interleaves them.
    out << QStringLiteral(
               "INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, sens_2, sens_3, sens_4, "
               "sens_13, status_13, sens_143, status_143, sens_145, status_145) "
               "SELECT %1 + k, 'r', o, "
               "CASE WHEN %2 THEN 0 ELSE %3 + (i - 1) * %4 END, "
               "CASE WHEN %2 THEN 0 ELSE %5 END, "
               "CASE WHEN k >= %6 AND k < %7 THEN %8 WHEN %9 THEN %10 ELSE 0 END, "
               "CASE WHEN k >= %11 AND k < %7 THEN 180 ELSE 0 END, "
               "CASE WHEN %2 THEN 0 ELSE %12 END, CASE WHEN %2 THEN %22 ELSE 0 END, "
               "CASE WHEN (k >= %13 AND k < %14) OR (k >= %15 AND k < %11) THEN 1 ELSE 0 END, 0, "
               "CASE WHEN %9 THEN 1 ELSE 0 END, 0 "
               "FROM (SELECT k, 0 AS rep FROM generate_series(0, %16) k WHERE k < %17 OR k >= %18 "
               "      UNION ALL SELECT %19, 1 UNION ALL SELECT %20, 1) s, "
               "     unnest(%21) WITH ORDINALITY AS ob(o, i) "
               "ORDER BY k, rep, i")
               .arg(kT0)
               .arg(noFix)
               .arg(kX0)
               .arg(kXStep)
               .arg(ySql())
               .arg(kSlowFrom)
               .arg(kHomeFrom)
               .arg(kSlowSpeed)
               .arg(driving)
               .arg(kFastSpeed)
               .arg(kSouthFrom)
               .arg(kFix)
               .arg(kHeaterFrom)
               .arg(kNorthFrom)
               .arg(kStop2From)
               .arg(kDay - 1)
               .arg(kGapFrom)
               .arg(kNoFixFrom)
               .arg(kRepeated[0])
               .arg(kRepeated[1])
               .arg(ids)
               .arg(kNoFixStatus);
    // The cross join gives every object the three sensors, so two objects make six rows.
    if (sensorRows)
        // Whole rows as an object card stores them: a row without a kind ("Vid") has a name but
        // no value text in the clients' tables.
        out << QStringLiteral("INSERT INTO public.\"Sensors\" (\"Id_objects\", \"Name\", \"Measure\", \"Type\", "
                              "\"Calculate\", \"Vid\", \"Quality\", \"Enum\") "
                              "SELECT o, n, '', s, '', v, 0, e FROM unnest(%1) o, (VALUES (13, 'Fix', 'i', ''), "
                              "(143, 'Heater', 'e', 'off;on'), (145, 'Engine', 'e', 'off;on')) d(s, n, v, e) ORDER BY o, s")
                   .arg(ids);
    // Two objects give five lines, as the receiver line is written once. Column i keeps list order
    // among lines of the same second.
    if (logLines)
        out << QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                              "SELECT t, o, 0, l, x FROM (SELECT %1 AS t, o, 0 AS l, 'Engine started {101}' AS x, i "
                              "FROM unnest(%4) WITH ORDINALITY a(o, i) "
                              "UNION ALL SELECT %2, o, 1, 'Parking {102}', i FROM unnest(%4) WITH ORDINALITY a(o, i) "
                              "UNION ALL SELECT %3, 0, 2, 'Receiver link lost {7}', 0) l ORDER BY t, i")
                   .arg(kT0 + kEngineLogAt)
                   .arg(kT0 + kParkingLogAt)
                   .arg(kT0 + kServerLogAt)
                   .arg(ids);
    // Fresh statistics let the planner work with the real size of the table right after the bulk
    // insert.
    out << QStringLiteral("ANALYZE archive.master_table");
    return out;
}

// Stops at the first statement that fails. There is no transaction here, so rows of earlier
// statements stay unless the caller has opened one.
bool DayGen::write(const QSqlDatabase& db, QString* error) const
{
    for (const QString& sql : statements()) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            // The error pointer may be null; the warning below is printed either way.
            if (error)
                *error = QStringLiteral("day generator: %1 (%2)").arg(q.lastError().text(), sql.left(120));
            qWarning("%s", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}
