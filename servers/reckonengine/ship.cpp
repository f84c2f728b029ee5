/*
 * Turns a ship's archive rows into one figure per report interval: revolutions, fuel, working
 * hours and time along or against a river. getLists must come first, since it gives each result
 * list one slot per interval and the passes write by index. Most passes hand walk two lambdas, one
 * adding up a row and one storing and resetting the sums when an interval closes. Some passes read
 * what others left, such as hours before fuel per hour, so the order of calls in the report
 * methods matters.
 */
#include "servers/reckonengine/ship.h"

#include <cmath>

namespace {

// A named engine of a pass: its sensor column and the two lists the pass works with.
struct Engine
{
    const char* name = nullptr;
    const char* column = nullptr;
    QList<double>* first = nullptr;
    QList<double>* second = nullptr;
};

// The engine of that exact name; one without a column when none has it.
Engine engineNamed(const QString& name, std::initializer_list<Engine> engines)
{
    // The match is case-sensitive. The default Engine returned for an unknown name has a null
    // column, which callers test before they touch its list pointers.
    for (const Engine& e : engines)
        if (name == QLatin1String(e.name))
            return e;
    return {};
}

} // namespace

Ship::Ship(const RowTable* rows, int from, int to, const DateList& d)
    : kernel(rows, from, to, d, 1.05)
{
}

Ship::~Ship() = default;

// A missing column gives -1, which the table reads as 0, so a pass over a sensor that was not
// selected runs on and finds zero readings.
int Ship::col(const char* name) const
{
    return model ? model->columnIndex(QLatin1String(name)) : -1;
}

// Puts -1 into each slot as the mark for "not calculated", which differs from a calculated 0.
// Later code relies on it: calculateFuelBoler skips negative hours, and perHour takes them as no
// hours.
void Ship::getLists()
{
    kernel::getLists();
    QList<double>* lists[] = {&consumptionMainLeft, &consumptionMainRight, &consumptionPerHourMainRight, &consumptionPerHourMainLeft,
                              &workTimeMainLeft, &workTimeMainRight, &consumptionDiselLeft, &consumptionDiselRight,
                              &consumptionDiselThird, &consumptionPerHourDiselLeft, &consumptionPerHourDiselRight,
                              &consumptionPerHourDiselThird, &workTimeDiselLeft, &workTimeDiselRight, &workTimeDiselThird,
                              &workTimeBoler, &consumptionBoler, &averageSpeed, &motionTimeRiverAlong, &motionTimeRiverAgainst,
                              &motionTimeSea, &expectedConsumptionLeft, &expectedConsumptionRight};
    QList<int>* ints[] = {&revolutionsMainLeft, &revolutionsMainRight, &revolutionsShaftLeft, &revolutionsShaftRight};
    const int n = dates.count();
    // Generic so that the same code serves the double and the int lists; clearing first keeps a
    // second call from lengthening them.
    auto reset = [n](auto& all) {
        for (auto* l : all) {
            l->clear();
            for (int i = 0; i < n; ++i)
                l->append(-1);
        }
    };
    reset(lists);
    reset(ints);
}

// Drives a pass over the rows in order. row gets the row number, the interval and the time; close
// gets the interval and whether it is the final call. With intervals 0-100 and 100-200 and rows at
// 50, 90, 120 and 150, close(0, false) runs after the row at 90 and before the one at 120, and
// close(1, true) after the row at 150. Intervals that are never current are never closed and keep
// their -1.
void Ship::walk(const std::function<void(int, int, int)>& row, const std::function<void(int, bool)>& close)
{
    const int n = dates.count();
    const int rows = model ? model->rowCount() : 0;
    if (n == 0 || rows == 0)
        return;
    const int ct = col("time_unix");
    int k = searchInterval(0, model->toInt(ct, 0));
    for (int j = 0; j < rows; ++j) {
        // Stopping leaves without closing, so the current interval's partial sums are not stored.
        if (isStopped())
            return;
        const int t = model->toInt(ct, j);
        const bool inside = dates.begin(k) <= t && t < dates.end(k);
        // The last row never switches interval: even when it lies outside, it is added to the
        // current one, which is closed after the loop.
        if (!inside && j != rows - 1) {
            close(k, false);
            k = searchInterval(k, t);
        }
        row(j, k, t);
    }
    close(k, true);
}

// ---------------------------------------------------------------------------------------------
// Revolutions and speed

void Ship::calculateRevolutions()
{
    // The columns and the output lists below are paired by position, so both arrays have to be
    // reordered together.
    const int c[4] = {col("sens_163"), col("sens_162"), col("sens_165"), col("sens_164")};
    QList<int>* out[4] = {&revolutionsMainLeft, &revolutionsMainRight, &revolutionsShaftLeft, &revolutionsShaftRight};
    qint64 sum[4] = {0, 0, 0, 0}, count[4] = {0, 0, 0, 0};
    walk(
        [&](int j, int, int) {
            for (int m = 0; m < 4; ++m) {
                const qint64 v = model->integer(c[m], j);
                // Only readings from 51 to 1999 enter the mean, so standstill zeros do not pull it
                // down.
                if (v > 50 && v < 2000) {
                    sum[m] += v;
                    ++count[m];
                }
            }
        },
        [&](int k, bool) {
            // The mean is an integer division: 600 and 601 give 600. An interval without a usable
            // reading gets 0 instead of -1.
            for (int m = 0; m < 4; ++m) {
                (*out[m])[k] = count[m] > 0 ? int(sum[m] / count[m]) : 0;
                sum[m] = count[m] = 0;
            }
        });
}

// Expects motionTime in hours, so the report methods convert it from seconds before calling this.
// A mileage of 120 over 8 hours gives 15; a missing or non-positive value on either side gives 0.
void Ship::calculateAverageSpeed()
{
    for (int k = 0; k < averageSpeed.size(); ++k) {
        if (isStopped())
            return;
        const double t = motionTime.value(k, -1), m = mileage.value(k, -1);
        averageSpeed[k] = t > 0 && m > 0 ? formatDouble(m / t) : 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Fuel

void Ship::calculateConsamptionMain(const QString& name)
{
    // flow meter, fuel, working hours
    const Engine e = engineNamed(name, {{"left", "sens_117", &consumptionMainLeft, &workTimeMainLeft},
                                        {"right", "sens_121", &consumptionMainRight, &workTimeMainRight},
                                        {"leftDisel", "sens_172", &consumptionDiselLeft, &workTimeDiselLeft},
                                        {"rightDisel", "sens_173", &consumptionDiselRight, &workTimeDiselRight},
                                        {"thirdDisel", "sens_174", &consumptionDiselThird, &workTimeDiselThird}});
    // An unknown name changes nothing; its lists keep what they held.
    if (!e.column)
        return;
    QList<double>* fuel = e.first;
    QList<double>* hours = e.second;
    const int c = col(e.column);
    double litres = 0, seconds = 0;
    int prev = 0;
    walk(
        [&](int j, int, int t) {
            const double v = model->real(c, j);
            if (v > 0) {
                const qint64 d = qint64(t) - prev;
                // The first row has no step before it, and a gap longer than timeConnect is left
                // out of both fuel and hours.
                if (d > 0 && d <= timeConnect && prev > 0) {
                    // The reading is a rate per minute applied to the time since the previous row:
                    // 0.5 over 120 seconds adds 1 litre.
                    litres += v * double(d) / 60;
                    seconds += double(d);
                }
            }
            // Set for rows without flow too, so when flow returns only the step from the row just
            // before is counted.
            prev = t;
        },
        [&](int k, bool) {
            (*fuel)[k] = formatDouble(litres * fuelDensity);
            (*hours)[k] = formatDouble(seconds / 3600);
            // After a day interval the step across its end is dropped; otherwise that step goes
            // whole to the interval of the later row.
            if (isDay(k))
                prev = 0;
            litres = seconds = 0;
        });
}

// Divides fuel by hours for each engine, so both lists must already be calculated. Hours of 0 or
// -1 give 0, which also avoids dividing by zero.
void Ship::perHour(std::initializer_list<PerHour> engines)
{
    for (int k = 0; k < dates.count(); ++k) {
        if (isStopped())
            return;
        for (const PerHour& e : engines)
            (*e.out)[k] = (*e.hours)[k] > 0 ? formatDouble((*e.fuel)[k] / (*e.hours)[k]) : 0;
    }
}

void Ship::calculateConsamptionMainPerH()
{
    perHour({{&consumptionPerHourMainLeft, &consumptionMainLeft, &workTimeMainLeft},
             {&consumptionPerHourMainRight, &consumptionMainRight, &workTimeMainRight}});
}

void Ship::calculateConsamptionDiselPerH()
{
    perHour({{&consumptionPerHourDiselLeft, &consumptionDiselLeft, &workTimeDiselLeft},
             {&consumptionPerHourDiselRight, &consumptionDiselRight, &workTimeDiselRight},
             {&consumptionPerHourDiselThird, &consumptionDiselThird, &workTimeDiselThird}});
}

// Needs calculateWorkingTimeBoler to have run: the fuel is the hours times the fixed rate
// fuelBoler.
void Ship::calculateFuelBoler()
{
    for (int k = 0; k < workTimeBoler.size(); ++k) {
        if (isStopped())
            return;
        // Hours still at -1 leave the fuel at -1 as well, so "not calculated" is not turned into a
        // figure.
        if (workTimeBoler[k] >= 0)
            consumptionBoler[k] = formatDouble(fuelBoler * workTimeBoler[k]);
    }
}

// Estimates fuel from the fitted curves instead of a flow meter. It has its own loop because it
// treats the last row differently from walk. The sums are stored as they come, without
// formatDouble or fuelDensity.
void Ship::calculateConsamptionFromRevolutionsl()
{
    const int n = dates.count();
    const int rows = model ? model->rowCount() : 0;
    if (n == 0 || rows == 0)
        return;
    const int ct = col("time_unix"), c163 = col("sens_163"), c165 = col("sens_165"), c162 = col("sens_162"),
              c164 = col("sens_164");
    double left = 0, right = 0;
    int prev = 0;
    int k = searchInterval(0, model->toInt(ct, 0));
    for (int j = 0; j < rows; ++j) {
        if (isStopped())
            return;
        const int t = model->toInt(ct, j);
        const bool inside = dates.begin(k) <= t && t < dates.end(k);
        // The last row closes its interval before it is counted: its step never counts.
        if (!inside || j == rows - 1) {
            expectedConsumptionLeft[k] = left;
            expectedConsumptionRight[k] = right;
            left = right = 0;
            // Only a row that really lies outside moves on; a last row that is inside stays with
            // the interval just stored.
            if (!inside)
                k = searchInterval(k, t);
        }
        // Makes the first step 0, so the first row adds nothing.
        if (prev == 0)
            prev = t;
        const qint64 d = qint64(t) - prev;
        if (d <= timeConnect && d != 0) {
            const qint64 revL = model->integer(c163, j);
            if (revL > 0) {
                // A shaft turning below 1 while the engine runs selects the idle curve, since the
                // same revolutions then burn a different amount.
                const LeastSquareMethod& f = model->integer(c165, j) < 1 ? fuelFromRevolutionsLeftIdle : fuelFromRevolutionsLeft;
                // The curve gives fuel per hour: 36 held for 100 seconds adds 1.
                left += double(d) * f.value(double(revL)) / 3600;
            }
            const qint64 revR = model->integer(c162, j);
            if (revR > 0) {
                const LeastSquareMethod& f = model->integer(c164, j) < 1 ? fuelFromRevolutionsRightIdle : fuelFromRevolutionsRight;
                right += double(d) * f.value(double(revR)) / 3600;
            }
        }
        prev = t;
    }
}

// Sums the small rises of a running counter. Readings 100, 102, 110, 1, 3 count 2 + 2 = 4: the
// first reading, the jump of 8 and the fall to 1 only move the reference.
void Ship::calculateConsamptionDisel(const QString& name)
{
    // counter, fuel
    const Engine e = engineNamed(name, {{"left", "sens_118", &consumptionDiselLeft}, {"right", "sens_119", &consumptionDiselRight}});
    if (!e.column)
        return;
    QList<double>* out = e.first;
    const int c = col(e.column);
    double counted = 0, reference = 0;
    walk(
        [&](int j, int, int) {
            const double v = model->real(c, j);
            if (v > reference && v - reference < 5)
                counted += v - reference;
            // Moves on every row, so a jump or a counter reset is skipped once and counting
            // resumes from the new level.
            reference = v;
        },
        [&](int k, bool) {
            (*out)[k] = counted * fuelDensity;
            // After a day the next reading is compared with 0, so a counter standing at 5 or more
            // only sets the reference again.
            if (isDay(k))
                reference = 0;
            counted = 0;
        });
}

// ---------------------------------------------------------------------------------------------
// Working time

void Ship::calculateWorkingTimeBoler()
{
    const int c = col("sens_145");
    double seconds = 0;
    int prev = 0;
    walk(
        [&](int j, int, int t) {
            // Leaving before prev is set means time is measured between rows with the boiler on. A
            // short off reading between two of them does not break the run as long as they are
            // less than timeConnect apart.
            if (model->integer(c, j) <= 0)
                return;
            const qint64 d = qint64(t) - prev;
            // With prev at 0 the step is the whole Unix time, so it is the timeConnect limit that
            // keeps the first row out.
            if (d > 0 && d < timeConnect)
                seconds += double(d);
            prev = t;
        },
        [&](int k, bool) {
            // No interval holds more working hours than it has.
            workTimeBoler[k] = std::min(formatDouble(seconds / 3600), intervalHours(k));
            if (isDay(k))
                prev = 0;
            seconds = 0;
        });
}

// Derives hours from the counter: the time between two rises counts as work when it is at most
// 2400 seconds. The fuel list of the same engine must be filled beforehand, because hours are kept
// only where fuel is above 0.
void Ship::calculateWorkingTimeDisel(const QString& name)
{
    // counter, working hours, fuel
    const Engine e = engineNamed(name, {{"left", "sens_118", &workTimeDiselLeft, &consumptionDiselLeft},
                                        {"right", "sens_119", &workTimeDiselRight, &consumptionDiselRight}});
    if (!e.column)
        return;
    QList<double>* hours = e.first;
    const QList<double>* fuel = e.second;
    if (!model || model->rowCount() == 0)
        return;
    const int c = col(e.column), ct = col("time_unix");
    // Starting from row 0 itself makes the first visit add nothing.
    double refTime = model->toInt(ct, 0), refValue = double(model->integer(c, 0));
    double seconds = 0;
    // close is not told the row number, so the last visited row is remembered for it.
    int current = 0;
    walk(
        [&](int j, int, int t) {
            current = j;
            // Rounded to whole units, so a move from 10.1 to 10.4 is no rise, while 10.4 to 10.6
            // is one.
            const double v = double(model->integer(c, j));
            // The reference stays put while the counter stands still. With 10 at second 0, 10 at
            // 600 and 11 at 1200, the last row adds the full 1200 seconds. A reference of 0 is
            // never counted from.
            if (v > refValue && t - refTime <= 2400 && refValue != 0) {
                seconds += t - refTime;
                refTime = t;
                refValue = v;
            } else if (t - refTime > 2400) {
                // Too long without a counted rise: the waiting time is discarded and measuring
                // restarts from this row.
                refTime = t;
                refValue = v;
            }
        },
        [&](int k, bool final) {
            const double h = std::min(formatDouble(seconds / 3600), intervalHours(k));
            (*hours)[k] = fuel->value(k, -1) > 0 ? h : 0;
            // After a day the reference restarts at the new interval's first row, so no time is
            // carried over. On the final call there is no next row to read.
            if (isDay(k) && !final) {
                // the row that left the interval; it is visited next
                const int j = current + 1;
                refTime = model->toInt(ct, j);
                refValue = double(model->integer(c, j));
            }
            seconds = 0;
        });
}

// ---------------------------------------------------------------------------------------------
// River and sea

double Ship::AngleBetweenVectors(const QPoint& p1, const QPoint& p2, const QPoint& p3, const QPoint& p4)
{
    // Converts a point in 1e-7 degrees to whole centimetres on a sphere of radius 6378140 m.
    // Longitude is shrunk by the cosine of the latitude, so that both axes have the same scale.
    auto grid = [](const QPoint& p, double& X, double& Y) {
        const double lat = p.y() / 1e7 / 180 * M_PI;
        const double lon = p.x() / 1e7 / 180 * M_PI;
        X = std::trunc(lon * 100 * 6378140 * std::cos(lat));
        Y = std::trunc(lat * 100 * 6378140);
    };
    double x1, y1, x2, y2, x3, y3, x4, y4;
    grid(p1, x1, y1);
    grid(p2, x2, y2);
    grid(p3, x3, y3);
    grid(p4, x4, y4);
    const double ux = x2 - x1, uy = y2 - y1, wx = x4 - x3, wy = y4 - y3;
    const double L = std::sqrt(ux * ux + uy * uy) * std::sqrt(wx * wx + wy * wy);
    // A vector without length has no direction; returning here avoids 0 / 0.
    if (L == 0)
        return 0;
    // The result is the cosine, not the angle: 1 for the same direction, 0 at right angles, -1 for
    // opposite. Vectors (3, 4) and (3, 4) give 25 / 25 = 1.
    return (ux * wx + uy * wy) / L;
}

// Splits moving time into along and against the river by comparing each move with the direction of
// the nearest stretch of the river line. The sums are in seconds, and Report23 converts them to
// hours afterwards.
void Ship::calculateMotionTimeRiverSea()
{
    const int n = dates.count();
    const int rows = model ? model->rowCount() : 0;
    if (n == 0 || rows == 0)
        return;
    const int ct = col("time_unix"), cx = col("X"), cy = col("Y"), cs = col("Speed"), c164 = col("sens_164"),
              c165 = col("sens_165");
    // Looked up once, from the first row's position, and used for the whole period. Without a
    // riverLine function the line is empty.
    const QList<QPoint> line = riverLine ? riverLine(model->toInt(cx, 0), model->toInt(cy, 0)) : QList<QPoint>();
    double along = 0, against = 0;
    QPoint prevPos(0, 0);
    int prevTime = 0;
    qint64 prevSpeed = 0;
    int k = searchInterval(0, model->toInt(ct, 0));
    for (int j = 0; j < rows; ++j) {
        if (isStopped())
            return;
        const int t = model->toInt(ct, j);
        const bool inside = dates.begin(k) <= t && t < dates.end(k);
        if (!inside && j != rows - 1) {
            motionTimeRiverAlong[k] = along;
            motionTimeRiverAgainst[k] = against;
            motionTimeSea[k] = 0;
            // After a day the position and time are forgotten, so the step across its end is not
            // counted.
            if (isDay(k)) {
                prevPos = QPoint(0, 0);
                prevTime = 0;
                prevSpeed = 0;
            }
            along = against = 0;
            k = searchInterval(k, t);
        }
        const QPoint pos(model->toInt(cx, j), model->toInt(cy, j));
        // Position (0, 0) stands for "none yet", so the first row becomes its own starting point.
        if (prevPos == QPoint(0, 0))
            prevPos = pos;
        const qint64 d = qint64(t) - prevTime;
        const qint64 speed = model->integer(cs, j);
        if (d > 0 && prevTime > 0) {
            // Speed at either end of the step is enough, and so is a shaft at 50 or more, which
            // covers rows where the speed reads low.
            const bool moving = double(speed) > minSpeed || double(prevSpeed) > minSpeed || model->integer(c164, j) >= 50
                || model->integer(c165, j) >= 50;
            if (moving) {
                if (line.isEmpty())
                    return; // no river here: nothing more is counted
                if (line.size() >= 2) {
                    int nearest = -1;
                    // Starting at 5 doubles as the limit: a line point at that distance or beyond
                    // is not taken, and the step then counts for neither direction.
                    double best = 5;
                    // Stops one short of the last point, because the direction is taken from a
                    // point to the one after it.
                    for (int m = 0; m <= line.size() - 2; ++m) {
                        const double dist = DistanceBetweenPoints(line.at(m), prevPos);
                        if (dist < best) {
                            best = dist;
                            nearest = m;
                        }
                    }
                    if (nearest >= 0) {
                        const double c = AngleBetweenVectors(line.at(nearest), line.at(nearest + 1), prevPos, pos);
                        // A cosine of 0.7 is about 45.6 degrees. Moves within that angle of the
                        // line's direction are along; everything else, crossing included, is
                        // against.
                        if (c > 0.7) {
                            along += double(d);
                            riverAlongMarks.insert(double(t), 70.0);
                        } else {
                            riverAgainstMarks.insert(double(t), 70.0);
                            against += double(d);
                        }
                    }
                }
                // Moves only on moving rows, so slow drift while standing adds up into the next
                // move's direction, whereas prevTime below advances on each row.
                prevPos = pos;
            }
        }
        prevTime = t;
        prevSpeed = speed;
    }
    // The loop stores an interval only when a later row leaves it, so the last one is stored here.
    motionTimeRiverAlong[k] = along;
    motionTimeRiverAgainst[k] = against;
}

// ---------------------------------------------------------------------------------------------
// Report passes

void Ship::Report17()
{
    getLists();
    post(60);
    calculateConsamptionMain(QStringLiteral("leftDisel"));
    post(65);
    calculateConsamptionMain(QStringLiteral("rightDisel"));
    post(70);
    calculateConsamptionMain(QStringLiteral("left"));
    post(75);
    calculateConsamptionMain(QStringLiteral("right"));
    post(80);
    // Must come before calculateFuelBoler, which multiplies these hours.
    calculateWorkingTimeBoler();
    post(85);
    calculateFuelBoler();
    post(90);
}

void Ship::Report18()
{
    getLists();
    post(45);
    calculateRevolutions();
    post(55);
    calculateMotion();
    post(68);
    // calculateMotion leaves seconds; they become hours here because calculateAverageSpeed divides
    // mileage by hours.
    for (int k = 0; k < motionTime.size(); ++k) {
        motionTime[k] = formatDouble(motionTime[k] / 3600);
        parkingTime[k] = formatDouble(parkingTime[k] / 3600);
        noDataTime[k] = formatDouble(noDataTime[k] / 3600);
        post(70 + k);
    }
    post(85);
    calculateAverageSpeed();
    post(90);
}

void Ship::Report23(bool needMovementDirection)
{
    isMobil = false;
    isSens_145 = true;
    getLists();
    calculateConsamptionFromRevolutionsl();
    post(33);
    calculateConsamptionMain(QStringLiteral("leftDisel"));
    post(35);
    calculateConsamptionMain(QStringLiteral("rightDisel"));
    post(38);
    calculateConsamptionMain(QStringLiteral("thirdDisel"));
    post(40);
    calculateConsamptionMain(QStringLiteral("left"));
    post(43);
    calculateConsamptionMain(QStringLiteral("right"));
    post(48);
    // The per-hour figures divide the fuel and hours just filled by the calculateConsamptionMain
    // calls above, so these two calls cannot move ahead of them.
    calculateConsamptionMainPerH();
    post(53);
    calculateConsamptionDiselPerH();
    post(68);
    calculateWorkingTimeBoler();
    post(73);
    calculateFuelBoler();
    post(78);
    calculateRevolutions();
    post(83);
    calculateSat();
    calculateMotion();
    post(88);
    if (needMovementDirection)
        calculateMotionTimeRiverSea();
    post(93);
    // Runs once, after the passes that fill these lists in seconds and before the average speed; a
    // second run would divide by 3600 again.
    for (int k = 0; k < motionTime.size(); ++k) {
        motionTime[k] = formatDouble(motionTime[k] / 3600);
        parkingTime[k] = formatDouble(parkingTime[k] / 3600);
        noDataTime[k] = formatDouble(noDataTime[k] / 3600);
        motionTimeRiverAlong[k] = formatDouble(motionTimeRiverAlong[k] / 3600);
        motionTimeRiverAgainst[k] = formatDouble(motionTimeRiverAgainst[k] / 3600);
        motionTimeSea[k] = formatDouble(motionTimeSea[k] / 3600);
    }
    calculateAverageSpeed();
    post(95);
}

// Fills only the river times and leaves them in seconds, unlike Report23. Without needRiver the
// lists just hold their -1 marks.
void Ship::Report25(bool needRiver)
{
    isMobil = false;
    isSens_145 = true;
    getLists();
    if (needRiver)
        calculateMotionTimeRiverSea();
}
