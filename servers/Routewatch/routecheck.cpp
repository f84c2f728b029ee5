// The route check: which check point an object is in, whether it keeps to the schedule, what
// changed since its previous record, the event texts and the occupancy of the check points.

#include "servers/Routewatch/routewatch.h"

#include <QDateTime>

#include <cstdio>

namespace {

// getCheckTime returns this for an exit that would fall into a following period where the route
// has none; the search for missed points in checkRouteGeneral passes over it.
const quint32 kNoTime = 4294967295u;

// Schedule class of a deviation e against a tolerance window: 0 on time, 1 early, 2 late.
int classify(qint64 e, int ahead, int behind, qint32& dev)
{
    if (e > behind) {
        dev = qint32(e - behind);
        return 2;
    }
    if (e < -qint64(ahead)) {
        dev = qint32(e + ahead);
        return 1;
    }
    dev = 0;
    return 0;
}

// "hh:mm:ss dd.MM.yy" in local time. The C library reads the zone file again on every local
// conversion, and a tick formats tens of thousands of times; so the last two local days are kept
// per thread, each only when it has no clock change.
QString stamp(quint32 t)
{
    struct Day
    {
        // A start after the end makes an unfilled slot match no second at all.
        qint64 start = 1, end = 0;
        int d = 0, m = 0, y = 0;
    };
    thread_local Day days[2];
    thread_local int next = 0;
    const qint64 s = qint64(t);
    const Day* day = nullptr;
    for (const Day& d : days)
        if (s >= d.start && s < d.end)
            day = &d;
    if (!day) {
        const QDate date = QDateTime::fromSecsSinceEpoch(s).date();
        const qint64 start = QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
        const qint64 end = QDateTime(date.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
        // The arithmetic below holds only for a day of exactly 86400 seconds that contains s; any
        // other day takes the slow conversion and is not stored.
        if (end - start != 86400 || s < start || s >= end)
            return QDateTime::fromSecsSinceEpoch(s).toString(QStringLiteral("hh:mm:ss dd.MM.yy"));
        days[next] = {start, end, date.day(), date.month(), ((date.year() % 100) + 100) % 100};
        day = &days[next];
        // The two slots are replaced in turn, so times that alternate between two neighbouring
        // days, such as those around midnight, keep hitting the cache.
        next ^= 1;
    }
    // For example, 45296 seconds after midnight become 12:34:56.
    const int sec = int(s - day->start);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d %02d.%02d.%02d", sec / 3600, sec / 60 % 60, sec % 60, day->d,
                  day->m, day->y);
    return QString::fromLatin1(buf);
}

// Calendar steps in local time keep the wall-clock hour across a clock change, which adding 86400
// seconds would not. A step of months that lands on a missing day takes the last day of that
// month.
QDateTime addPeriods(const QDateTime& d, int type, int n)
{
    switch (type) {
    case RouteData::EveryDay:
        return d.addDays(n);
    case RouteData::Weekly:
        return d.addDays(7 * n);
    case RouteData::Monthly:
        return d.addMonths(n);
    default:
        return d.addDays(n);
    }
}

} // namespace

// Finds the start of the schedule period that t belongs to. The two types tied to the route's own
// span have a single period from tStart to tStop; the others start at a local midnight. The period
// length is optional and nominal, at 86400 seconds a day even when the clock changes.
quint32 Routewatch::getStartMidnight(const Route* route, quint32 t, quint32* period)
{
    const int type = route->checkTimeType;
    if (type == RouteData::AtStart || type == RouteData::PlanPerehvat) {
        if (period)
            *period = route->tStop - route->tStart;
        return route->tStart;
    }
    const QDateTime d = QDateTime::fromSecsSinceEpoch(qint64(t));
    QDate day = d.date();
    quint32 len = 86400;
    if (type == RouteData::Weekly) {
        // dayOfWeek() is 1 for Monday, so a week starts on Monday and a Monday stays where it is.
        day = day.addDays(-(day.dayOfWeek() - 1));
        len = 604800;
    } else if (type == RouteData::Monthly) {
        day = QDate(day.year(), day.month(), 1);
        len = quint32(day.daysInMonth()) * 86400u;
    }
    if (period)
        *period = len;
    // An exit earlier than its entry belongs to the next period, so the first seconds of a period
    // may still be part of the one before. In a daily route with entry 82800 (23:00), exit 3600
    // (01:00) and 600 of tolerance, tail is 4200: a record at 01:05 counts for yesterday, one at
    // 01:15 for today.
    qint64 tail = -1;
    for (const RouteSectionData* s : route->sections) {
        if (s->tIn >= 0 && s->tOut >= 0 && s->tOut < s->tIn)
            tail = qMax(tail, qint64(s->tOut) + s->deltaTOutBehind);
    }
    const QDateTime c(day, QTime(0, 0));
    if (tail >= 0 && qint64(t) - c.toSecsSinceEpoch() < tail)
        return quint32(addPeriods(c, type, -1).toSecsSinceEpoch());
    return quint32(c.toSecsSinceEpoch());
}

quint32 Routewatch::getCheckTime(const Route* route, const RouteSectionData* sect, bool out, quint32 periodStart)
{
    // Seconds after the period start are plain seconds; only an exit that falls into the next
    // period needs the calendar.
    if (!out)
        return quint32(qint64(periodStart) + sect->tIn);
    if (sect->tOut >= sect->tIn)
        return quint32(qint64(periodStart) + sect->tOut);
    // These types have one run and no next period to put the exit in.
    const int type = route->checkTimeType;
    if (type == RouteData::AtStart || type == RouteData::PlanPerehvat)
        return kNoTime;
    // The seconds are added first and the calendar period after them, so an exit at 01:00 stays at
    // 01:00 when the clock changes in between.
    const QDateTime e = QDateTime::fromSecsSinceEpoch(qint64(periodStart)).addSecs(sect->tOut);
    return quint32(addPeriods(e, type, 1).toSecsSinceEpoch());
}

// Both vectors are filled together, so asking for entries and then exits of the same period
// computes once. The result refers to the route's own cache, and a call with another period
// overwrites it. A change of check times that leaves the number of sections alone is noticed only
// through cacheValid.
const QVector<quint32>& Routewatch::checkTimes(Route* route, quint32 periodStart, bool out)
{
    if (!route->cacheValid || route->cachedPeriodStart != periodStart
        || route->cachedIn.size() != route->sections.size()) {
        route->cachedIn.resize(route->sections.size());
        route->cachedOut.resize(route->sections.size());
        for (int i = 0; i < route->sections.size(); ++i) {
            const RouteSectionData* s = route->sections.at(i);
            // Points without schedule get 0, which keeps the indexes in step with route->sections.
            route->cachedIn[i] = s->checkSchedule ? getCheckTime(route, s, false, periodStart) : 0;
            route->cachedOut[i] = s->checkSchedule ? getCheckTime(route, s, true, periodStart) : 0;
        }
        route->cachedPeriodStart = periodStart;
        route->cacheValid = true;
    }
    return out ? route->cachedOut : route->cachedIn;
}

// Works out the new state of one check point and stores it only when Inside or Overdue changes;
// the return value tells the caller to report. Both the live check and the history replay go
// through here, so a change affects both.
bool Routewatch::checkOneSect(const Route* route, const RouteSectionData* sect, bool isCurrent, bool inside,
                              quint32 t, quint32 tIn, quint32 tOut, bool overdueOn, CheckPointState& st)
{
    const quint8 F = st.flags;
    const bool wasIn = F & CheckPointState::Inside;
    const bool sched = sect->checkSchedule;
    bool I = false, L = false, M = true;
    int S = 2;
    qint32 D = 0;
    // Entering needs the point to be the chosen one, but staying needs only containment. Where
    // points overlap, one record therefore enters a single point, and a later choice of its
    // neighbour does not end the stay.
    if (isCurrent && !wasIn) {
        I = true;
        if (sched)
            S = classify(qint64(t) - qint64(tIn), sect->deltaTInAhead, sect->deltaTInBehind, D);
        M = sect->messOnIn;
    } else if (wasIn && !inside) {
        if (sched)
            S = classify(qint64(t) - qint64(tOut), sect->deltaTOutAhead, sect->deltaTOutBehind, D);
        M = sect->messOnOut;
    } else if (wasIn && inside && overdueOn && sched) {
        // Still inside: the planned exit decides whether the departure is overdue. The point stays
        // Inside, and only a late verdict raises Overdue.
        I = true;
        S = classify(qint64(t) - qint64(tOut), sect->deltaTOutAhead, sect->deltaTOutBehind, D);
        L = S == 2;
        if (S != 2)
            D = 0;
    } else if (!inside && !wasIn && overdueOn && sched && tOut > route->tStart) {
        S = classify(qint64(t) - qint64(tIn), sect->deltaTInAhead, sect->deltaTInBehind, D);
        L = S == 2;
        if (S != 2)
            D = 0;
    } else {
        // Nothing decided here: keep inside and overdue as they are (clearing overdue would
        // report a false exit and silence the check point).
        I = wasIn;
        L = F & CheckPointState::Overdue;
    }
    // The class, Inside, Overdue and Message bits are built anew, while the bits of 0x70 carry
    // over from the old state. Message stays true for overdue verdicts, whatever messOnIn and
    // messOnOut say.
    const quint8 flags = quint8((I ? CheckPointState::Inside : 0) | (L ? CheckPointState::Overdue : 0) | (S & 3)
                                | (M ? CheckPointState::Message : 0) | (F & 0x70));
    // An unchanged pair leaves the stored class, deviation and time alone too, so an overdue point
    // is reported once and not again on each check.
    if (((flags ^ F) & (CheckPointState::Inside | CheckPointState::Overdue)) == 0)
        return false;
    st.flags = flags;
    st.deviation = D;
    st.time = t;
    return true;
}

// Applies one record to one route. gobj receives the id of the graph object the record lies in, or
// 0, and code the verdict: -1 none, 0 on time, 1 early, 2 late or a point missed, 3 outside with
// nothing missed. Kind 'a' is judged by the period of its own time and reports nothing; kind 't'
// cannot enter a point, though exits and overdue verdicts still apply.
void Routewatch::checkRouteGeneral(Route* route, const MobData& m, bool overdueOn, signed char kind, int& gobj,
                                   int& code, bool fromTick)
{
    CheckRes& res = mapGenResults[route->id][m.id];
    const quint32 t = quint32(m.time_unix);
    const qint64 nowValue = now();
    // The start of the current period is worked out once per value of now() while the cache is
    // valid, as calendar conversions are costly.
    if (route->cachedNow != nowValue || !route->cacheValid) {
        route->cachedToday = getStartMidnight(route, quint32(nowValue), nullptr);
        route->cachedNow = nowValue;
    }
    const quint32 today = route->cachedToday;
    const quint32 refDay = kind == 'a' ? getStartMidnight(route, t, nullptr) : today;

    // Which sections hold the object before this record, for the occupancy counts.
    QVarLengthArray<int, 16> before;
    for (auto p = res.points.cbegin(); p != res.points.cend(); ++p)
        if (p->flags & CheckPointState::Inside)
            before.append(p.key());

    // A new period forgets all point states of the object. The list of occupied points had to be
    // taken before this, or their counts would never be lowered.
    if (res.periodStart != today) {
        res.points.clear();
        res.periodStart = today;
        res.lastTime = today;
    }
    gobj = 0;
    code = -1;
    int current = -1;
    bool anySchedule = false;
    const int x = m.sens_1, y = m.sens_2;
    // Containment of each section, computed once per record.
    QVarLengthArray<GraphObData*, 128> hit(route->sections.size());
    for (int i = 0; i < route->sections.size(); ++i)
        hit[i] = getGraphObjByPos(route->sections.at(i), x, y);

    if (!route->sections.isEmpty()) {
        qint64 best = 2147483647;
        for (int i = 0; i < route->sections.size(); ++i) {
            const RouteSectionData* s = route->sections.at(i);
            anySchedule |= s->checkSchedule;
            GraphObData* g = hit[i];
            if (!g || kind == 't')
                continue;
            // A point without schedule that holds the object wins at once, even over a scheduled
            // one found earlier.
            if (!s->checkSchedule) {
                gobj = g->id;
                code = -1;
                current = s->nSection;
                break;
            }
            // Among scheduled points the nearest in time wins, and the first of equals. Before the
            // entry window the distance runs to the entry, otherwise to the exit. With entry
            // 36000, exit 39600 and 300 ahead, a record at 35400 gives -600 and "early"; one at
            // 37800 is measured to the exit and gives -1800 and "on time".
            const qint64 u = qint64(t) - qint64(refDay);
            qint64 d = u - s->tIn;
            int c;
            if (d < -qint64(s->deltaTInAhead)) {
                c = 1;
            } else {
                d = u - s->tOut;
                c = d > s->deltaTInBehind ? 2 : 0;
            }
            if (qAbs(d) < qAbs(best)) {
                best = d;
                gobj = g->id;
                code = c;
                current = s->nSection;
            }
        }
    }
    // The mark lasts until the period changes, so a point visited and left is not taken for a
    // missed one below.
    if (current >= 0)
        res.points[current].flags |= CheckPointState::Visited;

    if (anySchedule && gobj == 0) {
        code = 3;
        const QVector<quint32>& outs = checkTimes(route, refDay, true);
        for (int i = 0; i < route->sections.size(); ++i) {
            const RouteSectionData* s = route->sections.at(i);
            if (!s->checkSchedule)
                continue;
            const quint32 tOut = outs.at(i);
            if (tOut == kNoTime)
                continue; // no exit time in this run
            if (tOut > route->tStart && qint64(t) > qint64(tOut) + s->deltaTOutBehind) {
                if (!(res.points.value(s->nSection).flags & CheckPointState::Visited)) {
                    code = 2;
                    break;
                }
            }
        }
    }

    // State changes come only from records of the current period that are not older than the last
    // one applied; others yield just gobj, code and the Visited mark.
    if (refDay == today && t >= res.lastTime) {
        // The tick checks with the current time; it never moves the last applied time, or live
        // records delayed across a tick would be ignored.
        if (!fromTick)
            res.lastTime = t;
        const QVector<quint32> ins = checkTimes(route, refDay, false);
        const QVector<quint32> outs = checkTimes(route, refDay, true);
        for (int i = 0; i < route->sections.size(); ++i) {
            const RouteSectionData* s = route->sections.at(i);
            // A state is stored once it first changes; an absent one is a fresh one.
            CheckPointState scratch;
            auto it = res.points.find(s->nSection);
            CheckPointState* state = it != res.points.end() ? &*it : &scratch;
            // A record older than the point's last decision (a tick's "no arrival" taken at the
            // current time) does not undo it.
            if (!fromTick && t < state->time)
                continue;
            const quint32 tIn = s->checkSchedule ? ins.at(i) : 0;
            const quint32 tOut = s->checkSchedule ? outs.at(i) : 0;
            const bool inside = hit[i] != nullptr;
            if (!checkOneSect(route, s, current == s->nSection, inside, t, tIn, tOut, overdueOn, *state))
                continue;
            if (state == &scratch)
                state = &(res.points[s->nSection] = scratch);
            CheckPointState& st = *state;
            const bool fresh = st.flags & CheckPointState::Fresh;
            const bool overdue = st.flags & CheckPointState::Overdue;
            // A scheduled point speaks only while it is Fresh, and for a disconnected object only
            // about overdue verdicts. A point without schedule reports each change.
            if (kind != 'a' && (fresh || !s->checkSchedule)
                && (!listDiscon.contains(m.id) || !s->checkSchedule || overdue)) {
                QStringList list;
                makeMessage(route, s, false, tIn, tOut, t, st, 0, list);
                const QByteArray text = list.join(QStringLiteral(". ")).toUtf8();
                // The text names the rule and its check point: the archived line goes with the
                // rule's id, the notice to each user who may read the rule, and the supervisor
                // passes it on only to those who may observe the object.
                WriteToLog(m, text, 0, route->id);
                if (kind == 'r' && (st.flags & CheckPointState::Message)) {
                    const QByteArray record = mobdata2bytearray(m);
                    for (int user : ruleReaders(route->id))
                        send(QByteArrayLiteral("Information"), text, record, user);
                }
            }
            // Once a scheduled point is neither inside nor overdue its visit is finished, and
            // later returns in the same period stay silent.
            if ((st.flags & 0x1c) == 0x10)
                st.flags &= quint8(~CheckPointState::Fresh);
        }
    }

    // Occupancy: apply the difference this record made.
    QVarLengthArray<int, 16> after;
    for (auto p = res.points.cbegin(); p != res.points.cend(); ++p)
        if (p->flags & CheckPointState::Inside)
            after.append(p.key());
    const bool changed = before != after;
    if (changed) {
        QHash<int, int>& occ = occupancy[route->id];
        // Lowering all old points and raising all new ones leaves the common ones as they were:
        // from {3} to {3, 5}, only point 5 gains one.
        for (int n : before)
            --occ[n];
        for (int n : after)
            ++occ[n];
    }
    // Unchanged occupancy of a route whose section states were already told has nothing to tell.
    if (changed || !route->statesSynced)
        calcEverySectionsState(route, true);
}

// Turns the occupancy counts into 0 or 1 per section and sends them as the route id, pairs of
// section number and state, and a closing 0 in the place of a section number. With onlyChanges
// false, unchanged sections are included as well.
bool Routewatch::calcEverySectionsState(Route* route, bool onlyChanges)
{
    QByteArray payload;
    QDataStream s(&payload, QIODevice::WriteOnly);
    operative::setProtocolVersion(s);
    s << qint32(route->id);
    const QHash<int, int> occ = occupancy.value(route->id);
    bool any = false;
    for (RouteSectionData* sect : route->sections) {
        // State 2 is neither overwritten nor sent, whatever the occupancy.
        if (sect->state == 2)
            continue;
        const int occupied = occ.value(sect->nSection) > 0 ? 1 : 0;
        if (!onlyChanges || occupied != sect->state) {
            sect->state = occupied;
            s << qint32(sect->nSection) << qint32(occupied);
            any = true;
        }
    }
    s << qint32(0);
    // Set even when nothing is sent: all states now agree with the counts, so checkRouteGeneral
    // need not come here again without a change.
    route->statesSynced = true;
    if (any)
        send(QByteArrayLiteral("Every_sections_state"), QByteArrayLiteral("Every_sections_state"), payload, -1);
    return true;
}

QString Routewatch::time2Str(int seconds)
{
    QString out;
    if (seconds > 86399)
        out = tr(" %1 days").arg(seconds / 86400);
    const int day = seconds % 86400;
    // arg() fills the lowest place number first, so seconds, minutes and hours end up in reverse
    // order of the calls. 90061 seconds give one day and 01:01:01.
    out += QStringLiteral(" %3:%2:%1. ")
               .arg(day % 60, 2, 10, QLatin1Char('0'))
               .arg((day / 60) % 60, 2, 10, QLatin1Char('0'))
               .arg(day / 3600, 2, 10, QLatin1Char('0'));
    return out;
}

// Fills list with the heading, the planned times, the event and the verdict, and returns the row's
// colour. Type 0 is the live text; types above 0 are history rows with one more cell for the event
// time, five in all. Type 1 is a real event, 2 leaves the verdict empty, and 3, 4 and 5 mean late,
// undecided and disconnected.
QRgb Routewatch::makeMessage(const Route* route, const RouteSectionData* sect, bool enter, quint32 tIn, quint32 tOut,
                             quint32 t, const CheckPointState& st, int type, QStringList& list)
{
    list.clear();
    const bool sched = sect->checkSchedule;
    const bool inside = st.flags & CheckPointState::Inside;
    const bool overdue = st.flags & CheckPointState::Overdue;
    const int cls = st.flags & CheckPointState::ClassMask;
    bool late = false;

    QString head = route->desc + QStringLiteral(" - ") + sect->desc;
    if (type > 0)
        head += QStringLiteral(" - ") + (enter ? tr("Enter") : tr("Output"));
    list.append(head);
    QStringList rest;
    rest.append(sched ? stamp(tIn) + QStringLiteral(" - ") + stamp(tOut) : QString());
    if (type > 0) {
        // Class 3 marks a change seen after a gap in the connection, so its moment and event are
        // left blank and only the verdict speaks.
        if (type == 1)
            rest.append(sched && cls == 3 ? QString() : stamp(t));
        else
            rest.append(QString());
    }
    QString event;
    if (type <= 1) {
        if (!sched)
            event = inside ? QStringLiteral("Вход в зону наблюдения. {58}") : QStringLiteral("Выход из зоны наблюдения. {59}");
        else if (cls == 3)
            event = QString();
        else if (inside && !overdue)
            event = QStringLiteral("Вход в контрольную точку. {64}");
        else if (!inside && !overdue)
            event = QStringLiteral("Выход из контрольной точки. {65}");
        else if (!inside && overdue)
            event = QStringLiteral("Нет прибытия в контрольную точку. {66}");
        else
            event = QStringLiteral("Нет убытия из контрольной точки. {67}");
    } else if (sched && !inside && overdue) {
        event = QStringLiteral("Нет прибытия в контрольную точку. {66}");
    }
    rest.append(event);
    QString verdict;
    if (type <= 1) {
        if (sched) {
            switch (cls) {
            case 0:
                verdict = QStringLiteral("Движение по графику. ");
                break;
            case 1:
                verdict = QStringLiteral("Опережение графика. ") + time2Str(qAbs(st.deviation));
                // Early arrivals share the colour of late ones.
                late = true;
                break;
            case 2:
                // In the live text the overdue event already says what is wrong, so the amount is
                // left out, but the colour still applies.
                if (type != 0 || !overdue)
                    verdict = QStringLiteral("Отставание от графика. ") + time2Str(qAbs(st.deviation));
                late = true;
                break;
            default:
                verdict = QStringLiteral("Неопределенное. ");
                break;
            }
        }
    } else if (type == 3) {
        verdict = QStringLiteral("Отставание от графика. ");
    } else if (type == 4) {
        verdict = QStringLiteral("Неопределенное. ");
    } else if (type == 5) {
        verdict = tr("Disconnected");
    }
    const int open = verdict.indexOf(QLatin1Char('{'));
    if (open >= 0) {
        const int close = verdict.indexOf(QLatin1Char('}'), open);
        if (close > open)
            verdict.remove(open, close - open + 1);
    }
    rest.append(verdict);
    list.append(rest);
    QRgb colour = late ? qRgba(255, 107, 129, 0) : qRgba(255, 255, 255, 255);
    // The heading is not part of this test, as it is filled in any case. A type 2 row of a point
    // without schedule has no other text, and its colour loses the alpha part.
    bool allEmpty = true;
    for (const QString& p : qAsConst(rest))
        allEmpty &= p.isEmpty();
    if (allEmpty)
        colour &= 0x00ffffffu;
    return colour;
}
