/*
 * Turns the time-ordered rows of an object into figures per date interval (parking, motion,
 * satellite loss, missing data, mileage, fuel) and a list of segments. A Report method sets up one
 * list entry per interval, then runs passes that walk the rows with a current interval index and
 * store a total when a row leaves it. Order counts: the motion pass subtracts satellite loss from
 * missing data if that was computed before, and fuel needs mileage, motion and sensor time. The
 * speeding search is static and uses rows alone.
 */
#include "servers/reckonengine/kernel.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0 * 1e-7; // radians per coordinate unit

// Sine and cosine of a coordinate; successive rows repeat their coordinates (a standing object,
// the points shared by successive steps), so the last values of each thread are kept.
struct SinCos
{
    double s, c;
};

SinCos sinCos(int units)
{
    struct Entry
    {
        int key;
        bool set;
        SinCos v;
    };
    thread_local Entry cache[64] = {};
    // The cast keeps the index in range for negative coordinates: -1 % 64 is -1, but unsigned(-1)
    // % 64 is 63. Coordinates that share an entry replace each other.
    Entry& e = cache[unsigned(units) % 64];
    // set tells an unused entry from coordinate 0, whose key looks the same in the zeroed table
    // and would otherwise return a cosine of 0.
    if (!e.set || e.key != units) {
        const double x = units * kDeg;
        e = {units, true, {std::sin(x), std::cos(x)}};
    }
    return e.v;
}

// Column positions, looked up by name once per pass so that the loops over the rows read by index.
struct Cols
{
    int time, x, y, speed, course, sat, sens20, fuel, s145, s143, s164, s165, type;
    explicit Cols(const RowTable* t)
        : time(t->columnIndex(QStringLiteral("time_unix")))
        , x(t->columnIndex(QStringLiteral("X")))
        , y(t->columnIndex(QStringLiteral("Y")))
        , speed(t->columnIndex(QStringLiteral("Speed")))
        , course(t->columnIndex(QStringLiteral("Course")))
        , sat(t->columnIndex(QStringLiteral("Sat")))
        , sens20(t->columnIndex(QStringLiteral("sens_20")))
        , fuel(t->columnIndex(QStringLiteral("fuellevel")))
        , s145(t->columnIndex(QStringLiteral("sens_145")))
        , s143(t->columnIndex(QStringLiteral("sens_143")))
        , s164(t->columnIndex(QStringLiteral("sens_164")))
        , s165(t->columnIndex(QStringLiteral("sens_165")))
        , type(t->columnIndex(QStringLiteral("type")))
    {
    }
};

} // namespace

kernel::kernel(const RowTable* rows, int from, int to, const DateList& d, double spin)
    : QObject(nullptr)
    , wheelspin(spin)
    , periodFrom(from)
    , periodTo(to)
    , dates(d)
    , model(rows)
{
}

kernel::~kernel() = default;

void kernel::setTimeConnect(int minutes)
{
    // The passes test gaps with a strict "less than", so the extra second lets a gap of exactly
    // the given minutes count as connected: 5 minutes give 301, and 300 s still passes.
    timeConnect = minutes * 60 + 1;
    maxSpeed = std::trunc(maxSpeed);
}

double kernel::formatDouble(double v)
{
    // Goes through text so that the stored figure is the double of the two-place decimal: 12.3456
    // becomes 12.35.
    return QString::number(v, 'f', 2).toDouble();
}

double kernel::DistanceBetweenPoints(const QPoint& a, const QPoint& b)
{
    // Without this, rounding inside acos could give a standing object a small distance on each
    // row.
    if (a == b)
        return 0.0;
    const SinCos lat1 = sinCos(a.y());
    const SinCos lat2 = sinCos(b.y());
    const double dlon = a.x() * kDeg - b.x() * kDeg;
    double c = lat1.s * lat2.s + lat1.c * lat2.c * std::cos(dlon);
    // Rounding can push the cosine just past 1, where acos gives NaN, and one NaN would spoil each
    // sum it enters.
    c = qBound(-1.0, c, 1.0);
    return std::acos(c) * 6378.14;
}

// Cosine of the turn at b on flat coordinates, near 1 for straight on and near -1 for a reversal.
// The small constant in both halves makes coinciding points give 1 instead of 0/0. The differences
// are taken in double because two longitudes can lie 3.6e9 units apart, more than an int holds.
double kernel::Angle(const QPoint& a, const QPoint& b, const QPoint& c)
{
    const double d1x = double(b.x()) - a.x(), d1y = double(b.y()) - a.y();
    const double d2x = double(c.x()) - b.x(), d2y = double(c.y()) - b.y();
    return (d1x * d2x + d1y * d2y + 1e-5) / (std::sqrt((d1x * d1x + d1y * d1y) * (d2x * d2x + d2y * d2y)) + 1e-5);
}

// Factor that lengthens the straight step to an arc, t / sin t for a turn by t. A turn of 30
// degrees gives 0.5236 / 0.5 = 1.047. No turn, a standstill or a turn of more than 90 degrees
// gives 1.
double kernel::Delta(const QPoint& a, const QPoint& b, const QPoint& c)
{
    // Unit vectors from latitude and longitude (latitude, not colatitude).
    auto vec = [](const QPoint& p, double out[3]) {
        const SinCos lon = sinCos(p.x());
        const SinCos lat = sinCos(p.y());
        out[0] = lat.c * lon.c;
        out[1] = lat.c * lon.s;
        out[2] = lat.s;
    };
    double va[3], vb[3], vc[3];
    vec(a, va);
    vec(b, vb);
    vec(c, vc);
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = vb[k] - va[k];
        v[k] = vc[k] - vb[k];
    }
    const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const double n = std::sqrt(uu * vv);
    // Two of the points coincide, so there is no direction to compare.
    if (n == 0.0)
        return 1.0;
    const double x = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / n;
    double t;
    if (x > 1.0) {
        t = 0.0;
    } else if (x < -1.0) {
        return 1.0;
    } else {
        t = std::acos(x);
        if (t > M_PI / 2)
            return 1.0;
        // Turns between 45 and 90 degrees are mirrored at 45, so the factor peaks there at about
        // 1.11 and falls back to 1: 60 degrees counts as 30.
        if (t > M_PI / 4)
            t = M_PI / 2 - t;
    }
    // Keeps the division below away from 0/0, also for a right angle, which the mirroring has just
    // turned into 0.
    if (t < 1e-7)
        return 1.0;
    return t / std::sin(t);
}

// Each list gets one entry per interval, with -1 for "not computed". noDataTime starts at the full
// length, and the motion pass subtracts what it covers. Entries are appended, not reset, so this
// runs once and before the passes, which index the lists directly.
void kernel::getLists()
{
    for (int i = 0; i < dates.count(); ++i) {
        parkingTime.append(-1);
        motionTime.append(-1);
        noDataTime.append(double(dates.end(i)) - dates.begin(i));
        noSatTime.append(-1);
        mileage.append(-1);
        trackDistance.append(-1);
        odometerDistance.append(-1);
        archivePercent.append(-1);
        sensorWorkTime.append(-1);
        fuelConsumption.append(-1);
        dataTime.append(-1);
        workStartFuel.append(-1);
        workEndFuel.append(-1);
        workStartTime.append(-1);
        workEndTime.append(-1);
        lastPoint.append(QPoint(-1, -1));
        firstPoint.append(QPoint(-1, -1));
        startPoint.append(QPoint(-1, -1));
    }
}

// Looks forward from i and stops at the last interval even when t is not in it, so the result is a
// usable index. With [0, 100), [200, 300) and [300, 400), time 150 falls in a hole and ends at
// index 2.
int kernel::searchInterval(int i, int t) const
{
    const int last = dates.count() - 1;
    while ((t < dates.begin(i) || t >= dates.end(i)) && i < last)
        ++i;
    return i;
}

// ---------------------------------------------------------------------------------------------
// Motion segmentation

QHash<int, double> kernel::mileageByTime() const
{
    QHash<int, double> out;
    const int n = model ? qMin(model->rowCount(), mileageByRow.size()) : 0;
    if (n == 0)
        return out;
    const int time = model->columnIndex(QStringLiteral("time_unix"));
    out.reserve(n);
    // Rows with the same time share a key, and the later row's running mileage replaces the
    // earlier one's.
    for (int r = 0; r < n; ++r)
        out.insert(model->toInt(time, r), mileageByRow[r]);
    return out;
}

// One walk over the rows. T1 and P1 are the time and place of the last row the track used, P0 the
// place before that, T2 the time of the last row of any sort. A step from T1 to the current row
// becomes a segment: kind 0 parking, 1 motion, 2 gap in the data, 3 satellite loss. The acc sums
// belong to the current interval and are stored by close(); the segment list is condensed at the
// end if settings ask for it.
void kernel::calculateMotion()
{
    const int n = dates.count();
    const int rowCount = model ? model->rowCount() : 0;
    if (n == 0 || rowCount == 0)
        return;
    const Cols c(model);
    const int lastRow = rowCount - 1;
    // About a segment a row: one allocation instead of many.
    segments.reserve(segments.size() + rowCount);
    if (runningTotals) {
        mileageByRow.resize(rowCount);
        sens145ByRow.resize(rowCount);
        sens143ByRow.resize(rowCount);
    }

    auto timeAt = [&](int r) { return model->toInt(c.time, r); };

    int i = 0;
    {
        const int t0 = timeAt(0);
        // When no interval holds the first row, the last one is used.
        i = n - 1;
        for (int j = 0; j < n; ++j) {
            if (dates.begin(j) <= t0 && t0 < dates.end(j)) {
                i = j;
                break;
            }
        }
    }
    double firstOdo = model->isNull(c.sens20, 0) ? -1.0 : model->real(c.sens20, 0);
    double lastOdo = -1.0;
    // The track begins at the start of the first interval and not at the first row, so the time
    // before that row is judged as a step too. Its distance is 0, because P1 is still unset.
    int T1 = dates.begin(0);
    int T2 = dates.begin(0);
    QPoint P1(0, 0), P0(0, 0), lastPos(-1, -1);
    double prevCourse = 0.0, prevSpeed = 0.0;
    int prevIntSpeed = 0;
    double step = 0.0;
    double accMileage = 0.0, accTrack = 0.0, accParking = 0.0, accMotion = 0.0;
    bool wasWorking = false;
    double run145 = 0.0, run143 = 0.0;
    int prevRow = -1;

    // Stores the sums of interval k. The > 0 tests skip the -1 of a figure not computed, and the
    // cap keeps noDataTime from going below 0. A day of 86400 s with 20000 moving and 30000 parked
    // keeps 36400 without data and gets a dataTime of 50000.
    auto close = [&](int k) {
        motionTime[k] = formatDouble(accMotion);
        parkingTime[k] = formatDouble(accParking);
        double covered = 0.0;
        if (motionTime[k] > 0)
            covered += motionTime[k];
        if (parkingTime[k] > 0)
            covered += parkingTime[k];
        if (noSatTime[k] > 0)
            covered += noSatTime[k];
        if (covered > noDataTime[k])
            covered = noDataTime[k];
        noDataTime[k] = noDataTime[k] - covered;
        dataTime[k] = (double(dates.end(k)) - dates.begin(k)) - noDataTime[k];
        trackDistance[k] = accTrack;
        mileage[k] = accMileage;
        if (lastOdo >= 0 && firstOdo >= 0)
            odometerDistance[k] = lastOdo - firstOdo;
        lastPoint[k] = lastPos;
    };
    // The interval left at a boundary that a step crosses, and how its share of that step's
    // figures (taken whole into the interval after it) goes back.
    int carryTo = -1;
    // Valid just after a boundary, while the sums hold nothing but the crossing step. From
    // 23:59:50 to 00:00:20 share is 10/30, so a third of the step goes back to the day left.
    // std::max replaces a -1 before adding.
    auto giveBack = [&](int k, double share) {
        const double km = accMileage * share, track = accTrack * share;
        const double moving = accMotion * share, parked = accParking * share;
        accMileage -= km;
        accTrack -= track;
        accMotion -= moving;
        accParking -= parked;
        mileage[k] = std::max(mileage[k], 0.0) + km;
        trackDistance[k] = std::max(trackDistance[k], 0.0) + track;
        motionTime[k] = formatDouble(std::max(motionTime[k], 0.0) + moving);
        parkingTime[k] = formatDouble(std::max(parkingTime[k], 0.0) + parked);
        noDataTime[k] = std::max(0.0, noDataTime[k] - moving - parked);
        dataTime[k] = (double(dates.end(k)) - dates.begin(k)) - noDataTime[k];
    };

    auto sensorTotals = [&](int r, int dRow) {
        if (!runningTotals)
            return;
        auto one = [&](bool flag, int col, QVector<int>& byRow, double& running) {
            // The time since the previous row counts when the sensor is on at this row and the gap
            // is short enough. Otherwise the row repeats the total so far, so the series never
            // drops.
            const bool on = isMobil && flag && model->integer(col, r) >= 1 && dRow < timeConnect;
            if (on) {
                if (r > 0) {
                    const double total = double(byRow[prevRow]) + dRow;
                    byRow[r] = int(total);
                    running = total;
                } else {
                    byRow[r] = dRow;
                    running = dRow;
                }
            } else {
                byRow[r] = int(running);
            }
        };
        one(isSens_145, c.s145, sens145ByRow, run145);
        one(isSens_143, c.s143, sens143ByRow, run143);
    };

    auto makeSegment = [](int begin, int end, double value, const QPoint& pos, qint8 kind) {
        Segment s;
        s.begin = begin;
        s.end = end;
        s.duration = end - begin;
        s.value = value;
        s.x = pos.x();
        s.y = pos.y();
        s.kind = kind;
        return s;
    };

    for (int r = 0; r < rowCount; ++r) {
        if (isStopped())
            break;
        const int t = timeAt(r);
        const bool isLast = r == lastRow;
        const bool inside = dates.begin(i) <= t && t < dates.end(i);
        QPoint rowPos(model->toInt(c.x, r), model->toInt(c.y, r));
        // The last row does not change the interval even if its time lies outside: it has to close
        // the current one below.
        if (!inside && !isLast) {
            if (T1 > 0 && t - T1 >= timeConnect && needDisconnect)
                segments.append(makeSegment(T1, dates.end(i), step, rowPos, 2));
            close(i);
            const int left = i;
            // The new interval's odometer starts at the row before the boundary, so the distance
            // driven across it is counted here.
            firstOdo = (prevRow < 0 || model->isNull(c.sens20, prevRow)) ? -1.0 : model->real(c.sens20, prevRow);
            i = searchInterval(i, t);
            // An interval without a record keeps its row: a gap over the whole of it.
            for (int k = left + 1; k < i && needDisconnect; ++k)
                segments.append(makeSegment(dates.begin(k), dates.end(k), 0.0, lastPos.x() > 0 ? lastPos : rowPos, 2));
            // A step from the last row before a boundary to the first after it, the intervals
            // meeting there, belongs to both: it is taken whole here and the share before the
            // boundary goes back to the interval left (a day's last seconds of driving would
            // otherwise belong to neither day).
            // Rows that kept coming without a fix (the link alive) join the days as well: the
            // step to the next fix is judged as within one interval.
            const int boundary = dates.end(left);
            // T1 > 0 rules out an unset track, and dates.begin(i) == boundary rules out intervals
            // with a hole between them, where there is no common point to share the step at.
            const bool across = T1 > 0 && T1 < boundary && boundary <= t && dates.begin(i) == boundary
                && (t - T1 < timeConnect || (T2 > 0 && t - T2 < timeConnect));
            carryTo = across ? left : -1;
            // For whole days a step that does not join them starts the track afresh: P1 at (0, 0)
            // and T1 at 0 mean unset, and T1 then moves to the new interval's start, so the
            // silence before it is not charged to the new day. Intervals of another length keep
            // the earlier point.
            if (!across && dates.end(left) - dates.begin(left) == 86400) {
                P1 = QPoint(0, 0);
                T1 = 0;
                T2 = 0;
                prevIntSpeed = 0;
            }
            if (T1 == 0) {
                T1 = dates.begin(i);
                T2 = dates.begin(i);
            }
            accMileage = accTrack = accParking = accMotion = 0.0;
        }
        // dt runs from the last row the track used, dRow from the last row of any sort, so rows
        // without a fix shorten dRow and leave dt growing.
        const int dt = t - T1;
        const int dRow = t - T2;
        if (!model->isNull(c.sens20, r)) {
            lastOdo = model->real(c.sens20, r);
            if (firstOdo < 0)
                firstOdo = lastOdo;
        }
        const bool fix = model->integer(c.sat, r) == 1;

        // The last row comes through here even without a fix, since this branch closes the final
        // step and interval.
        if (fix || isLast) {
            // A last row without a fix and without a position stays where the track was.
            const bool hasPos = rowPos.x() > 0 && rowPos.y() > 0;
            const bool usePos = fix || hasPos;
            const int speedInt = model->toInt(c.speed, r);
            const double speedReal = model->real(c.speed, r);
            const double course = double(model->toInt(c.course, r));
            QPoint cur = usePos ? rowPos : P1;
            if (usePos) {
                if (!(startPoint[i].x() >= 0 && startPoint[i].y() >= 0))
                    startPoint[i] = cur;
                if (!(firstPoint[i].x() > 0 && firstPoint[i].y() > 0))
                    firstPoint[i] = cur;
                lastPos = cur;
            }
            // The first point of a track is its own predecessor, which gives a step of 0 and no
            // turn.
            if (P1.x() == 0 && P1.y() == 0) {
                prevCourse = course;
                P0 = P1 = cur;
                prevSpeed = speedInt;
            }
            step = DistanceBetweenPoints(P1, cur);
            double d = std::fabs(prevCourse - course);
            // Courses lie on a circle: 350 and 10 differ by 340, which folds to 20.
            if (d > 180)
                d = std::fabs(d - 360);

            // Whether the step counts as work. For a mobile object one end above minSpeed is
            // enough, so the steps in which it starts and stops are motion too; with the sens_145
            // flag that sensor must read 1 as well. Otherwise sens_164 or sens_165 above 50
            // decides.
            bool W;
            if (isMobil && isSens_145)
                W = model->integer(c.s145, r) == 1 && (speedReal > minSpeed || prevIntSpeed > minSpeed);
            else if (isMobil)
                W = speedReal > minSpeed || prevIntSpeed > minSpeed;
            else
                W = model->integer(c.s164, r) > 50 || model->integer(c.s165, r) > 50;

            const double fuel = double(model->integer(c.fuel, r));
            // The first working row of an interval sets the start, later ones move the end, and
            // the first idle row after them moves it once more, so the step in which work stopped
            // is included.
            if (W) {
                if (workStartTime[i] == -1) {
                    workStartTime[i] = t;
                    workStartFuel[i] = fuel;
                } else {
                    workEndTime[i] = t;
                    workEndFuel[i] = fuel;
                    wasWorking = true;
                }
            } else if (wasWorking) {
                workEndTime[i] = t;
                workEndFuel[i] = fuel;
                wasWorking = false;
            }

            sensorTotals(r, dRow);

            // Segment decision.
            double credit = 0.0;
            if (T1 > 0) {
                const int tc = timeConnect;
                // Kilometres per second times 3600, the speed the step would need: 0.5 km in 30 s
                // is 60.
                const double v = dt > 0 ? step * 3600.0 / dt : 0.0;
                // A step at or above maxSpeed is taken for a jump of the position. Its time may
                // still count as motion, but it adds no distance.
                const bool plausible = dt > 0 && v < maxSpeed;
                if (dt > 0 && (dt < tc || needDisconnect)) {
                    if (fix && W) {
                        const double factor = Delta(P0, P1, cur) * wheelspin;
                        if (dt < tc) {
                            accMotion += dt;
                            double value = 0.0;
                            if (v < maxSpeed) {
                                // Distance by speed, the mean of both ends times the duration:
                                // from 40 to 60 over 36 s is 50 / 3600 * 36 = 0.5 km before
                                // wheelspin.
                                const double s = (prevSpeed + speedInt) / 2.0 / 3600.0 * dt * wheelspin;
                                // In a turn of more than 10 degrees the line between two points
                                // cuts the corner, so the distance by speed is used there if it is
                                // the longer one. Otherwise the line, lengthened by factor,
                                // stands.
                                value = (d > 10 && s > step * factor) ? s : step * factor;
                            }
                            segments.append(makeSegment(T1, t, value, cur, 1));
                            if (v < maxSpeed) {
                                accMileage += value;
                                credit = value;
                                accTrack += step;
                            }
                        } else if (v < maxSpeed) {
                            accTrack += step;
                        }
                    } else if (fix && !W && dt < tc) {
                        const Segment s = makeSegment(T1, t, 0.0, cur, 0);
                        segments.append(s);
                        accParking += s.duration;
                        // The drift of the position while standing is no distance and must not be
                        // carried on in step.
                        step = 0.0;
                    } else if (!fix && needSat && W) {
                        if (v < maxSpeed)
                            accTrack += step;
                    }
                }
                // A span that is both a gap and a loss is credited once, and only when the
                // step is no jump.
                bool credited = false;
                // Reached by idle steps as well: the gap gets its segment in either case, while
                // mileage grows just for a plausible working step.
                if (dt >= tc && needDisconnect) {
                    if (W && plausible) {
                        accMileage += step;
                        credit = step;
                        credited = true;
                    }
                    segments.append(makeSegment(T1, t, step, cur, 2));
                }
                // Without a fix this can be the last row alone, since other rows of that sort take
                // the else branch.
                if (!fix && needSat) {
                    if (W && plausible && !credited) {
                        accMileage += step;
                        credit = step;
                    }
                    segments.append(makeSegment(T1, t, step, cur, 3));
                }
            }
            // The running mileage does not restart with an interval: it is the previous row's
            // total plus what this step was credited.
            if (runningTotals)
                mileageByRow[r] = credit + (r > 0 ? mileageByRow[prevRow] : 0.0);
            // carryTo is set at the first row after the boundary and waits through rows without a
            // fix. The share must be worked out before T1 moves on, as it measures from the old T1
            // to the boundary.
            if (carryTo >= 0) {
                giveBack(carryTo, dt > 0 ? double(dates.end(carryTo) - T1) / dt : 0.0);
                carryTo = -1;
            }

            // P0 has to take the old P1 before P1 is replaced, or Delta() would see two equal
            // points and never a turn.
            P0 = P1;
            T1 = t;
            prevIntSpeed = speedInt;
            T2 = t;
            if (isLast) {
                close(i);
                if (!segments.isEmpty())
                    segments.last().end = t;
                prevRow = r;
                break;
            }
            prevCourse = course;
            P1 = cur;
            prevSpeed = speedInt;
        } else {
            // Without needSat a row that has no fix breaks the track, and the next fix starts from
            // itself with distance 0. With needSat the next fix is measured from the last good
            // point.
            if (!needSat)
                P1 = QPoint(0, 0);
            if (runningTotals)
                mileageByRow[r] = r > 0 ? mileageByRow[prevRow] : 0.0;
            sensorTotals(r, dRow);
            // T1 stays where it was, so the time without a fix falls into dt of the next fix.
            T2 = t;
            step = 0.0;
        }
        prevRow = r;
    }
    // The intervals after the last record's keep their rows too.
    for (int k = i + 1; k < n && needDisconnect && !isStopped(); ++k)
        segments.append(makeSegment(dates.begin(k), dates.end(k), 0.0, lastPos, 2));

    // Compact departure and parking list.
    if (motionDetalization == 0 && minParkingTime == 0)
        return;
    // In unsigned comparison a negative setting acts as a very large limit.
    const quint32 minPark = quint32(minParkingTime);
    const quint32 detail = quint32(motionDetalization);
    // A gap that is not shown is time without data: neither a stop nor motion (the mileage
    // report counts it in neither).
    if (!needOutputDisconnect)
        segments.erase(std::remove_if(segments.begin(), segments.end(), [](const Segment& s) { return s.kind == 2; }), segments.end());
    // Loss that is not shown on its own passes for motion, and the next loop turns it into parking
    // if it has no distance.
    if (!needOutputSat) {
        for (Segment& s : segments)
            if (s.kind == 3)
                s.kind = 1;
    }
    if (segments.size() < 2)
        return;
    // Motion without distance, such as a jump whose value was left at 0, is shown as a stop. The
    // last segment keeps its kind.
    for (int k = 0; k < segments.size() - 1; ++k) {
        if (segments[k].kind == 1 && !(segments[k].value > 0))
            segments[k].kind = 0;
    }
    // Each rework is one pass that folds a segment into the one before it while the rule holds.
    auto fold = [&](const std::function<bool(const Segment&, const Segment&)>& joins, bool addValue) {
        if (segments.size() < 2)
            return;
        QVector<Segment> out;
        out.reserve(segments.size());
        // Each segment is compared with the grown end of out, so time folded in earlier counts in
        // the next decision.
        for (const Segment& s : qAsConst(segments)) {
            // Never across time left out of the list.
            if (!out.isEmpty() && out.last().end == s.begin && joins(out.last(), s)) {
                Segment& a = out.last();
                a.end = s.end;
                a.duration += s.duration;
                if (addValue)
                    a.value += s.value;
            } else {
                out.append(s);
            }
        }
        segments.swap(out);
    };
    // Neighbours of one kind are joined first, so that the next fold judges a stop by its whole
    // length and not by the single steps it is made of.
    for (qint8 kind : {qint8(0), qint8(2), qint8(3)})
        fold([kind](const Segment& a, const Segment& b) { return a.kind == kind && b.kind == kind; }, false);
    // A stop shorter than minPark vanishes into the motion before it, which leaves the motions on
    // both sides of it touching. The last fold depends on that.
    fold([minPark](const Segment& a, const Segment& b) { return a.kind == 1 && b.kind == 0 && quint32(b.duration) < minPark; }, false);
    // With detail 600, motions of 300 and 200 s join to 500; a further 200 would make 700, so it
    // starts a new segment.
    fold([detail](const Segment& a, const Segment& b) {
        return a.kind == 1 && b.kind == 1 && quint32(a.duration) + quint32(b.duration) <= detail;
    }, true);
}

// ---------------------------------------------------------------------------------------------
// Satellite loss, archive share, sensor time

void kernel::calculateSat()
{
    const int n = dates.count();
    const int rowCount = model ? model->rowCount() : 0;
    if (n == 0 || rowCount == 0)
        return;
    const Cols c(model);
    double lost = 0.0;
    int prevSat = -1;
    int prevTime = 0;
    int i = searchInterval(0, model->toInt(c.time, 0));
    // fresh means there is no earlier row to measure from, so the row sets a start and adds
    // nothing.
    bool fresh = true;
    for (int j = 0; j < rowCount; ++j) {
        if (isStopped())
            return;
        const int t = model->toInt(c.time, j);
        const bool isLast = j == rowCount - 1;
        const int sat = model->toInt(c.sat, j);
        // A step from the last row before a boundary to the first after it, the intervals
        // meeting there, is shared at the boundary (a midnight would otherwise drop it).
        int from = prevTime;
        if ((t < dates.begin(i) || t >= dates.end(i)) && !isLast) {
            const int left = i;
            i = searchInterval(i, t);
            const int boundary = dates.end(left);
            // Last row at 23:59:40, next at 00:00:30, one of them without satellites: 20 s go to
            // the day left and, with from moved to midnight, 30 s to the new one.
            const bool across = !fresh && prevTime < boundary && dates.begin(i) == boundary && boundary <= t;
            if (across && (prevSat == 0 || sat == 0))
                lost += boundary - prevTime;
            noSatTime[left] = formatDouble(lost);
            lost = 0.0;
            fresh = !across;
            from = boundary;
        }
        // A step counts as lost when either of its ends has no satellites, so the steps into and
        // out of a loss are both included.
        if (!fresh && (prevSat == 0 || sat == 0)) {
            const int gap = t - from;
            if (gap > 0)
                lost += gap;
        }
        fresh = false;
        prevSat = sat;
        prevTime = t;
    }
    noSatTime[i] = formatDouble(lost);
}

// Share of rows whose type begins with 'a', in whole percent: the integer division cuts 2 of 3 to
// 66. An interval without rows keeps its -1.
void kernel::calculateArchive()
{
    const int n = dates.count();
    const int rowCount = model ? model->rowCount() : 0;
    if (n == 0 || rowCount == 0)
        return;
    const Cols c(model);
    qint64 count = 0, archived = 0;
    int i = searchInterval(0, model->toInt(c.time, 0));
    for (int j = 0; j < rowCount; ++j) {
        if (isStopped())
            return;
        const int t = model->toInt(c.time, j);
        if ((t < dates.begin(i) || t >= dates.end(i)) && j != rowCount - 1) {
            if (count > 0)
                archivePercent[i] = double(archived * 100 / count);
            i = searchInterval(i, t);
            count = archived = 0;
        }
        ++count;
        if (model->firstChar(c.type, j) == 'a')
            ++archived;
    }
    if (count > 0)
        archivePercent[i] = double(archived * 100 / count);
}

// out must already have an entry per interval, as getLists() makes them. A step counts when the
// sensor is on at its later row and the gap is below timeConnect; intervals that get no rows keep
// their old value.
void kernel::getSensorWorkingTime(QList<double>& out, int sensor)
{
    const int n = dates.count();
    const int rowCount = model ? model->rowCount() : 0;
    if (n == 0 || rowCount == 0)
        return;
    const Cols c(model);
    const int col = model->columnIndex(QStringLiteral("sens_%1").arg(sensor));
    auto cap = [&](int k, double work) {
        // A day at most, or the interval's own length when that is shorter or longer.
        const double len = double(dates.end(k)) - dates.begin(k);
        return qMin(formatDouble(work), len);
    };
    double work = 0.0;
    // With 0 here the first row's gap is its whole Unix time, far above timeConnect, so it adds
    // nothing.
    int prevTime = 0;
    int i = searchInterval(0, model->toInt(c.time, 0));
    for (int j = 0; j < rowCount; ++j) {
        const int t = model->toInt(c.time, j);
        const bool on = model->integer(col, j) > 0;
        // Rows after the last interval's end are still counted in it; cap() then holds the result
        // to the interval's length.
        if ((t < dates.begin(i) || t >= dates.end(i)) && i < n - 1) {
            // A working step over a boundary the intervals meet at is shared there (a
            // midnight would otherwise drop it).
            const int left = i;
            i = searchInterval(i, t);
            const int boundary = dates.end(left);
            const qint64 gap = qint64(t) - prevTime;
            const bool across = prevTime > 0 && prevTime < boundary && dates.begin(i) == boundary && boundary <= t;
            // The whole gap is tested and not its two parts, so a long silence over midnight is
            // not accepted for being short on one side.
            if (across && on && gap > 0 && gap < timeConnect)
                work += double(boundary - prevTime);
            out[left] = cap(left, work);
            work = 0.0;
            if (across && on && gap > 0 && gap < timeConnect)
                work += double(t - boundary);
            prevTime = t;
            continue;
        }
        if (on) {
            const qint64 gap = qint64(t) - prevTime;
            if (gap > 0 && gap < timeConnect)
                work += double(gap);
        }
        prevTime = t;
    }
    out[i] = cap(i, work);
}

// ---------------------------------------------------------------------------------------------
// Fuel by norms

void kernel::calculateConsumption()
{
    for (int i = 0; i < dates.count() && !isStopped(); ++i) {
        const QList<double> rates = consumptionRate.values(i);
        // Qt lists the values of one key from the last inserted to the first, so the parking rate
        // has to be inserted after the motion rate. With fewer than two the interval keeps -1.
        if (rates.size() < 2)
            continue;
        const double parking = rates.at(0);
        const double motion = rates.at(1);
        // The motion rate is per 100 km and the parking rate per hour: 250 km at 30 give 75, and
        // two idle hours at 3 add 6. Idle time is sensor time less motion.
        const double distancePart = mileage.at(i) > 0 ? mileage.at(i) * motion / 100.0 : 0.0;
        const double idlePart =
            sensorWorkTime.at(i) > 0 ? (sensorWorkTime.at(i) - motionTime.at(i)) * parking / 3600.0 : 0.0;
        fuelConsumption[i] = formatDouble(distancePart + idlePart);
    }
}

void kernel::calculateConsumptionUsingMotoTimeOnly()
{
    for (int i = 0; i < dates.count() && !isStopped(); ++i) {
        const QList<double> rates = consumptionRate.values(i);
        if (rates.size() < 2)
            continue;
        const double parking = rates.at(0);
        // The whole sensor time is charged at the parking rate, moving or not, and distance plays
        // no part.
        fuelConsumption[i] = formatDouble(sensorWorkTime.at(i) > 0 ? sensorWorkTime.at(i) * parking / 3600.0 : 0.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Pass sequences

void kernel::sensor145Correction()
{
    // Fills sensorWorkTime for the fuel passes; where this is not called it stays -1 and they add
    // nothing for engine time.
    getSensorWorkingTime(sensorWorkTime, 145);
    for (int i = 0; i < motionTime.size(); ++i) {
        if (motionTime[i] > sensorWorkTime[i])
            motionTime[i] = sensorWorkTime[i];
        // Exactly 0 means rows came but no working time was counted. An interval without rows
        // holds -1 and is left as it is.
        if (sensorWorkTime[i] == 0.0) {
            mileage[i] = 0;
            trackDistance[i] = 0;
            // The whole interval stood, whatever its length.
            parkingTime[i] = double(dates.end(i)) - dates.begin(i);
        }
    }
}

void kernel::Report2(bool mobile, bool sens145)
{
    isMobil = mobile;
    isSens_145 = sens145;
    getLists();
    // Has to precede calculateMotion(), whose close() subtracts noSatTime from the time without
    // data.
    calculateSat();
    post(35);
    calculateArchive();
    post(50);
    calculateMotion();
    post(65);
    // Comes before the fuel pass, which uses the corrected motion and mileage along with the
    // sensor time found here.
    if (mobile && sens145) {
        sensor145Correction();
        post(75);
    }
    calculateConsumption();
    post(90);
}

void kernel::Report3(bool mobile, bool sens145)
{
    isMobil = mobile;
    isSens_145 = sens145;
    getLists();
    post(15);
    // Here noSatTime is still -1 when the intervals are closed, so noDataTime is reduced by motion
    // and parking alone.
    calculateMotion();
    post(25);
    if (mobile && sens145)
        sensor145Correction();
    post(40);
    calculateConsumptionUsingMotoTimeOnly();
    post(60);
    calculateSat();
    post(75);
}

// Gives the segments and motion figures; satellite loss, archive share, sensor time and fuel stay
// at -1.
void kernel::Report31(bool mobile, bool sens145)
{
    isMobil = mobile;
    isSens_145 = sens145;
    getLists();
    calculateMotion();
}

// ---------------------------------------------------------------------------------------------
// Speeding

QList<speeding> kernel::CalculateSpeeding(const RowTable* rows, int limit, Progress* progress,
                                          const std::atomic_bool* stop)
{
    QList<speeding> out;
    // Without rows n is 0 and the loop is not entered, so the -1 columns are never used.
    const int n = rows ? rows->rowCount() : 0;
    const int ct = rows ? rows->columnIndex(QStringLiteral("time_unix")) : -1;
    const int cx = rows ? rows->columnIndex(QStringLiteral("sens_1")) : -1;
    const int cy = rows ? rows->columnIndex(QStringLiteral("sens_2")) : -1;
    const int cs = rows ? rows->columnIndex(QStringLiteral("sens_3")) : -1;
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    int j = 0;
    // The last row starts no run, because a speed is held to last until the next row and that one
    // has none.
    while (j < n - 1 && !stopped()) {
        if (progress)
            progress->setCurProgress(int(qint64(j) * 90 / n + 5));
        // Driving at exactly the limit is no speeding.
        if (rows->integer(cs, j) <= limit) {
            ++j;
            continue;
        }
        speeding run;
        run.peakSpeed = double(rows->integer(cs, j));
        run.begin = rows->toInt(ct, j);
        run.end = run.begin;
        run.x = qint64(rows->toInt(cx, j));
        run.y = qint64(rows->toInt(cy, j));
        qint64 sum = 0, total = 0;
        while (rows->integer(cs, j) > limit && j < n - 1 && !stopped()) {
            const qint64 speed = rows->integer(cs, j);
            // The run ends at its last row above the limit, not at the first one below, so a run
            // of one row has equal begin and end.
            run.end = rows->toInt(ct, j);
            const qint64 dt = qint64(rows->toInt(ct, j + 1)) - rows->toInt(ct, j);
            sum += dt * speed;
            total += dt;
            if (double(speed) > run.peakSpeed)
                run.peakSpeed = double(speed);
            ++j;
        }
        // Average weighted by time and cut to a whole number: 60 s at 100 and 30 s at 130 give
        // 9900 / 90 = 110. When no time passed, the peak stands in and the division by 0 is
        // avoided.
        run.averageSpeed = total > 0 ? double(sum / total) : run.peakSpeed;
        out.append(run);
        // The row that ended the run needs no second look: it is at or below the limit, or the
        // walk is over.
        ++j;
    }
    return out;
}
