/*
 * Replays an object's archived positions against its routes and writes the result as rows of a
 * binary answer. Positions are read period by period and passed through the same checkOneSect and
 * makeMessage as live records; the end of a period adds rows for visits that did not take place,
 * and each route closes with a summary. The server's two start methods check rights and gather
 * copies on the event loop, then hand the work to a pool thread. That thread clones the database
 * connection, builds the whole answer and posts it back to be sent. Routes and graph objects are
 * only borrowed during the replay and must outlive it.
 */
#include "servers/Routewatch/routehistory.h"

#include "common/tlog.h"
#include "servers/reckonengine/progress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <climits>

namespace {

// A free function has no tr(), so the context is named to share the translations of Routewatch.
QString text(const char* source)
{
    return QCoreApplication::translate("Routewatch", source);
}

// Integers of an array's text form ("{1,-2,3}"); parsed here without the server's shared
// expression, which belongs to the event loop's thread.
QList<int> intArray(const QString& textForm)
{
    // In "{1,-2,3}" each character that is no digit closes the number before it and sets the sign
    // for the next, so the list is 1, -2, 3. Empty braces give an empty list.
    QList<int> list;
    int value = 0, digits = 0;
    bool negative = false;
    for (const QChar c : textForm) {
        if (c.isDigit()) {
            value = value * 10 + c.digitValue();
            ++digits;
            continue;
        }
        if (digits)
            list.append(negative ? -value : value);
        negative = c == QLatin1Char('-');
        value = 0;
        digits = 0;
    }
    // Needed for a text that ends in a digit, with no closing brace to finish the last number.
    if (digits)
        list.append(negative ? -value : value);
    return list;
}

// The kind comes first so that a reader can tell a row from the closing 0 of an object. Kinds 1
// and 3 are the headings, 2 an event and 4 the summary of a route.
void writeRow(QDataStream& out, int kind, bool flag, QRgb colour, const QStringList& cells)
{
    out << qint32(kind) << flag << qint32(colour) << cells;
}

// Calendar periods: a month is the month it is, not 30 days.
quint32 nextPeriod(const Route* r, quint32 periodStart, quint32 length)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(qint64(periodStart));
    switch (r->checkTimeType) {
    case RouteData::EveryDay:
        return quint32(d.addDays(1).toSecsSinceEpoch());
    case RouteData::Weekly:
        return quint32(d.addDays(7).toSecsSinceEpoch());
    case RouteData::Monthly:
        return quint32(d.addMonths(1).toSecsSinceEpoch());
    default:
        // The sum is made in 64 bits and capped, so it cannot wrap round to an early time.
        return quint32(qMin<qint64>(qint64(periodStart) + length, 4294967295LL));
    }
}

// Verdict at the end of a period for one check time (entry or exit).
int endVerdict(qint64 now, quint32 qTo, quint32 prev2, int timeout, bool disconnected, quint32 checkTime, int ahead,
               int behind, CheckPointState& st)
{
    if (now > qTo)
        return (prev2 != 0 && qint64(prev2) + timeout < qint64(qTo)) ? 4 : 3;
    if (disconnected)
        return 5;
    const qint64 dev = qint64(qTo) - qint64(checkTime);
    int cls;
    if (dev > behind) {
        st.deviation = qint32(dev - behind);
        cls = 2;
    } else if (dev < -qint64(ahead)) {
        st.deviation = qint32(dev + ahead);
        cls = 1;
    } else {
        st.deviation = qint32(dev);
        cls = 0;
    }
    st.flags = quint8((st.flags & ~CheckPointState::ClassMask) | cls);
    return cls == 1 ? 2 : 3;
}

} // namespace

RouteHistory::RouteHistory(const QSqlDatabase& database, qint64 now_, const QSet<int>& disconnected_)
    : db(database)
    , now(now_)
    , disconnected(disconnected_)
{
}

RouteHistory::~RouteHistory() = default;

// The property holds minutes and the result is in seconds, so "5" gives 300. A missing, NULL or
// unreadable value falls back to 120.
int RouteHistory::connectionTimeout(int objectId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ?"
                             " AND \"Name\" = 'time_connect' LIMIT 1"));
    q.addBindValue(objectId);
    if (q.exec() && q.next() && !q.isNull(0)) {
        bool ok = false;
        const int minutes = q.value(0).toString().trimmed().toInt(&ok);
        if (ok)
            return minutes * 60;
    }
    return 120;
}

// Returns the first graph object of the section, in list order, that holds the position, or null.
// The exact test runs only when the position is within the bounding box, which is computed once
// per object and kept for the whole replay.
const GraphObData* RouteHistory::objectAt(const RouteSectionData* s, int x, int y,
                                          const QMap<int, GraphObData*>& objects)
{
    for (int id : s->graphObjs) {
        const GraphObData* o = objects.value(id, nullptr);
        if (!o)
            continue; // a deleted object leaves the rest of the check point working
        auto box = bounds.constFind(o);
        if (box == bounds.constEnd()) {
            QRect r;
            // A null box means that no bounds are known; it must not reject a position, so the
            // exact test decides alone.
            if (!Routewatch::boundsOf(o, r))
                r = QRect();
            box = bounds.insert(o, r);
        }
        if (!box->isNull() && !box->contains(x, y))
            continue;
        if (o->isPointIn(x, y))
            return o;
    }
    return nullptr;
}

void RouteHistory::getHistoryCommon(QDataStream& out, int objectId, const QMap<int, Route*>& routes,
                                    const QMap<int, GraphObData*>& objects, Progress* progress)
{
    history(out, objectId, routes, objects, progress, false);
}

void RouteHistory::getHistoryCommonVerbose(QDataStream& out, int objectId, const QMap<int, Route*>& routes,
                                           const QMap<int, GraphObData*>& objects, Progress* progress)
{
    history(out, objectId, routes, objects, progress, true);
}

void RouteHistory::history(QDataStream& out, int objectId, const QMap<int, Route*>& routes,
                           const QMap<int, GraphObData*>& objects, Progress* progress, bool verbose)
{
    // The boxes are keyed by address, and objects of an earlier call may be gone and their
    // addresses in use again.
    bounds.clear();
    const int timeout = connectionTimeout(objectId);
    const bool discon = disconnected.contains(objectId);
    out << qint32(objectId);
    // These five headings match the cells of makeMessage for types above 0, so the two have to
    // change together.
    writeRow(out, 1, true, White,
             {text("Route - sector"), text("Time in - time out"), text("Time event"), text("Event"), text("Comment")});
    if (verbose)
        writeRow(out, 3, true, White,
                 {text("Route"), text("Sectors"), text("On route"), text("Num cycles"), text("Time on route")});
    else
        writeRow(out, 3, true, White, {text("Route (sectors)"), text("Num cycles")});

    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Prepared once and run again for each period with new values. The end of the range is
    // excluded, so a record on the border of two periods is counted in the later one alone.
    const bool prepared = q.prepare(QStringLiteral(
        "SELECT time_unix, sens_1, sens_2, sens_13 FROM archive.master_table WHERE time_unix >= ? AND time_unix < ?"
        " AND id_object = ? ORDER BY time_unix"));
    // The work goes on without records, so the reader still gets a complete answer.
    if (!prepared && log)
        log(QStringLiteral("Route history: the archive query failed: %1").arg(q.lastError().text()));

    QHash<int, CheckRes> results;
    int routeIndex = 0;
    QStringList cells;
    for (const Route* r : routes) {
        CheckRes& res = results[r->id];
        int cycles = 0;
        QHash<int, int> cycle;
        qint64 onRoute = 0;
        quint32 cycleStart = 0;
        quint32 length = 0;
        // This may lie before tStart, because periods follow the calendar; check times count from
        // here, while the query starts at qFrom.
        quint32 periodStart = Routewatch::getStartMidnight(r, r->tStart, &length);
        quint32 qTo = 0;
        do {
            const quint32 periodEnd = nextPeriod(r, periodStart, length);
            const quint32 qFrom = qMax(periodStart, r->tStart);
            qTo = qMin(periodEnd, r->tStop);
            // Both start anew in each period, so the first record of a period is not judged to
            // come after a gap.
            quint32 prev = 0, prev2 = 0;
            if (prepared && !cancelled()) {
                // The values are bound as signed 32-bit integers, so later times are held at the
                // greatest one.
                q.addBindValue(qint64(qFrom) > INT_MAX ? INT_MAX : int(qFrom));
                q.addBindValue(qint64(qTo) > INT_MAX ? INT_MAX : int(qTo));
                q.addBindValue(objectId);
                if (!q.exec() && log)
                    log(QStringLiteral("Route history of object %1: %2").arg(objectId).arg(q.lastError().text()));
            }
            while (prepared && q.isActive() && q.next()) {
                const quint32 t = quint32(q.value(0).toLongLong());
                const int x = q.value(1).toInt(), y = q.value(2).toInt();
                // A record with NULL or 0 here moves no check point, but it still counts as
                // contact, since prev is updated below in any case.
                const bool satellites = !q.isNull(3) && q.value(3).toDouble() != 0.0;
                if (satellites && !r->sections.isEmpty()) {
                    // The check point the position belongs to: the nearest in time among those
                    // holding it; the first of equals.
                    const qint64 rel = qint64(t) - qint64(periodStart);
                    int chosen = -1;
                    qint64 best = INT_MAX;
                    for (const RouteSectionData* s : r->sections) {
                        if (!objectAt(s, x, y, objects))
                            continue;
                        if (!s->checkSchedule) {
                            chosen = s->nSection;
                            break;
                        }
                        // The same measure as in the live check: to the entry before its window
                        // opens, to the exit afterwards.
                        qint64 dev = rel - s->tIn;
                        if (dev >= -qint64(s->deltaTInAhead))
                            dev = rel - s->tOut;
                        if (qAbs(dev) < qAbs(best)) {
                            best = dev;
                            chosen = s->nSection;
                        }
                    }
                    if (chosen >= 0)
                        res.points[chosen].flags |= CheckPointState::Visited;
                    for (const RouteSectionData* s : r->sections) {
                        CheckPointState& st = res.points[s->nSection];
                        const quint32 in = s->checkSchedule ? Routewatch::getCheckTime(r, s, false, periodStart) : 0;
                        const quint32 outT = s->checkSchedule ? Routewatch::getCheckTime(r, s, true, periodStart) : 0;
                        const bool inside = objectAt(s, x, y, objects) != nullptr;
                        // Overdue checks are off, so a replayed record yields only entries and
                        // exits; what did not happen is settled at the end of the period.
                        if (!Routewatch::checkOneSect(r, s, s->nSection == chosen, inside, t, in, outT, false, st))
                            continue;
                        // With a timeout of 120 and the previous record at 1000, a change at 1121
                        // is undecided and one at 1120 is not. All class bits set make class 3,
                        // which makeMessage shows without time and event.
                        if (prev != 0 && qint64(t) > qint64(prev) + timeout)
                            st.flags |= CheckPointState::ClassMask; // a gap in the connection: undecided
                        QRgb colour;
                        // The planned times in a row are the tolerance window of the one event,
                        // not entry and exit as in the live text.
                        if (st.flags & CheckPointState::Inside)
                            colour = Routewatch::makeMessage(r, s, true, in - s->deltaTInAhead, in + s->deltaTInBehind, t,
                                                             st, 1, cells);
                        else
                            colour = Routewatch::makeMessage(r, s, false, outT - s->deltaTOutAhead,
                                                             outT + s->deltaTOutBehind, t, st, 1, cells);
                        const bool fresh = st.flags & CheckPointState::Fresh;
                        // A repeated visit in the same period is still listed, but in yellow and
                        // with the flag off.
                        writeRow(out, 2, fresh, fresh ? colour : Yellow, cells);
                        if (st.flags & CheckPointState::Inside) {
                            if (verbose) {
                                // A cycle is complete once every section has been entered. Here a
                                // second entry into the same section starts it over, while the
                                // short form lets repeats pass: entries 1, 2, 1, 3 on three
                                // sections make one cycle there and none here.
                                if (cycle.contains(s->nSection))
                                    cycle.clear(); // the cycle starts again at this entry
                                if (cycle.isEmpty())
                                    cycleStart = t;
                                ++cycle[s->nSection];
                                if (cycle.size() == r->sections.size()) {
                                    // The time of a cycle runs from its first entry to the entry
                                    // into its last section, not to the exit from it.
                                    onRoute += qint64(t) - qint64(cycleStart);
                                    ++cycles;
                                    cycle.clear();
                                }
                            } else {
                                ++cycle[s->nSection];
                                if (cycle.size() == r->sections.size()) {
                                    cycle.clear();
                                    ++cycles;
                                }
                            }
                        }
                        // Neither inside nor overdue means that the visit is over; from here on
                        // the point counts as visited for the rest of the period.
                        if ((st.flags & 0x1c) == CheckPointState::Fresh)
                            st.flags &= quint8(~CheckPointState::Fresh);
                    }
                }
                prev2 = prev;
                prev = t;
            }
            // Check points of this period never reached.
            for (const RouteSectionData* s : r->sections) {
                CheckPointState& st = res.points[s->nSection];
                // Points without schedule have no times to miss, so their state runs on through
                // all periods and is settled after the loop.
                if (!s->checkSchedule)
                    continue;
                const quint32 in = Routewatch::getCheckTime(r, s, false, periodStart);
                const quint32 outT = Routewatch::getCheckTime(r, s, true, periodStart);
                // Fresh means that no visit was completed. The planned stay must also overlap the
                // range examined, or a route put in force at noon would list the points of that
                // morning as missed.
                if ((st.flags & CheckPointState::Fresh) && outT > qFrom && in < qTo) {
                    // If the object is still inside, its entry has been written already and just
                    // the exit is open.
                    if (!(st.flags & CheckPointState::Inside)) {
                        const int v = endVerdict(now, qTo, prev2, timeout, discon, in, s->deltaTInAhead,
                                                 s->deltaTInBehind, st);
                        const QRgb c = Routewatch::makeMessage(r, s, true, in - s->deltaTInAhead,
                                                               in + s->deltaTInBehind, qTo, st, v, cells);
                        writeRow(out, 2, true, c, cells);
                    }
                    const int v = endVerdict(now, qTo, prev2, timeout, discon, outT, s->deltaTOutAhead,
                                             s->deltaTOutBehind, st);
                    const QRgb c = Routewatch::makeMessage(r, s, false, outT - s->deltaTOutAhead,
                                                           outT + s->deltaTOutBehind, qTo, st, v, cells);
                    writeRow(out, 2, true, c, cells);
                }
                // Each period judges the scheduled points from scratch, even when the object is
                // still inside one.
                st = CheckPointState();
            }
            // A route of length 0, or an end capped at the greatest time, would otherwise repeat
            // the same period for ever.
            if (periodEnd <= periodStart)
                break; // no later period can be told apart
            periodStart = periodEnd;
        } while (periodStart < r->tStop && !cancelled());

        // Check points without schedule never entered.
        for (const RouteSectionData* s : r->sections) {
            CheckPointState& st = res.points[s->nSection];
            if (s->checkSchedule || !(st.flags & CheckPointState::Fresh))
                continue;
            // qTo holds the end of the last period here. When that is the present moment and the
            // object is disconnected, the rows say so; otherwise the verdict stays empty.
            const int v = (now == qint64(qTo) && discon) ? 5 : 2;
            if (!(st.flags & CheckPointState::Inside))
                writeRow(out, 2, true, Routewatch::makeMessage(r, s, true, 0, 0, qTo, st, v, cells), cells);
            writeRow(out, 2, true, Routewatch::makeMessage(r, s, false, 0, 0, qTo, st, v, cells), cells);
        }

        if (!r->sections.isEmpty()) {
            QStringList names;
            for (const RouteSectionData* s : r->sections)
                names.append(s->desc);
            // A route without a full cycle keeps white but loses the alpha part, as empty rows do.
            const QRgb colour = cycles > 0 ? White : (White & 0x00ffffffu);
            if (verbose) {
                // 3725 seconds give 1:02:05; the hours are not turned into days.
                const qint64 h = onRoute / 3600, m = (onRoute / 60) % 60, sec = onRoute % 60;
                writeRow(out, 4, true, colour,
                         {r->desc, names.join(QStringLiteral(", ")),
                          r->objects.contains(objectId) ? text("yes") : text("no"), QString::number(cycles),
                          QString::asprintf("%4lld:%2.2lld:%2.2lld", h, m, sec)});
            } else {
                writeRow(out, 4, true, colour,
                         {r->desc + QStringLiteral("(") + names.join(QStringLiteral(", ")) + QStringLiteral(")"),
                          QString::number(cycles)});
            }
        }
        if (progress) {
            // Steps count routes over all objects, while the progress value is the share of routes
            // done for this object: the second of four routes reports 25. Inside this loop n
            // cannot be 0.
            const int n = routes.size();
            progress->setAllSteps(n * objectCount);
            progress->setCurStep(n * objectIndex);
            progress->setCurProgress(100 * routeIndex / n);
        }
        ++routeIndex;
    }
    // Closes the rows of this object in the place of a row kind. It is written after a cancel too,
    // so the stream stays readable.
    out << qint32(0);
}

// Loads the rules in force that list the object, limited to the allowed layers, and replays each
// from its start until now. The routes and graph objects made here belong to this method.
void RouteHistory::getHistoryRoute(QDataStream& out, int objectId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "SELECT r.\"Id_layer\", (r.\"T_stop\" IS NULL), r.\"Check_time_type\", r.\"T_start\", r.\"Objects\", lay.\"Desc\","
        " r.\"Sections\", r.\"GraphObjs\" FROM \"OpChk_Routes\" r JOIN \"OpChk_Layers\" lay ON r.\"Id_layer\" = lay.\"Id\""
        " WHERE ? = SOME(r.\"Objects\") AND r.\"Check_time_type\" < 4 AND r.\"T_start\" > 0 AND r.\"T_stop\" IS NULL"
        " ORDER BY r.\"Seq\""));
    q.addBindValue(objectId);
    if (!q.exec() && log)
        log(QStringLiteral("Route history of object %1: the rules in force: %2").arg(objectId).arg(q.lastError().text()));
    QMap<int, Route*> routes;
    QMap<int, GraphObData*> objects;
    while (q.isActive() && q.next()) {
        const int layer = q.value(0).toInt();
        if (!allLayers && !allowedLayers.contains(layer))
            continue;
        auto* r = new Route(layer);
        r->modeCheck = q.value(1).toBool() ? 1 : 0;
        r->checkTimeType = q.value(2).toInt();
        r->tStart = quint32(q.value(3).toLongLong());
        // A rule in force has no stop time, so the moment of the request closes its last period.
        r->tStop = quint32(now);
        r->objects = intArray(q.value(4).toString());
        r->desc = q.value(5).toString();
        {
            QDataStream s(q.value(6).toByteArray());
            operative::setProtocolVersion(s);
            qint32 n = 0;
            s >> n;
            for (int i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
                RouteSectionData* sect = nullptr;
                s >> sect;
                // A broken section ends the list, but the sections read before it remain in use.
                // Testing the status also bounds the loop when the stored count is wrong.
                if (s.status() != QDataStream::Ok) {
                    delete sect;
                    break;
                }
                r->maxSection = qMax(r->maxSection, sect->nSection);
                r->sections.append(sect);
            }
        }
        {
            QDataStream s(q.value(7).toByteArray());
            operative::setProtocolVersion(s);
            bool more = false;
            // Here a flag stands before each object in place of a count. The objects of all rules
            // share one map, as sections refer to them by id.
            for (s >> more; more && s.status() == QDataStream::Ok; s >> more) {
                GraphObData* o = nullptr;
                s >> o;
                // The status has to be tested first, because after a failed read the pointer may
                // still be null.
                if (s.status() != QDataStream::Ok || objects.contains(o->id)) {
                    delete o; // the first copy of an id stays
                    if (s.status() != QDataStream::Ok)
                        break;
                    continue;
                }
                objects.insert(o->id, o);
            }
        }
        // The order of the answer: by layer, then by the time put in force (32-bit key as stored).
        const int key = int(quint32(layer) * 65536u + r->tStart);
        // The map does not own its routes, so one with the same key is deleted before insert()
        // would drop its pointer.
        delete routes.value(key, nullptr);
        routes.insert(key, r);
    }
    getHistoryCommon(out, objectId, routes, objects, nullptr);
    // Safe only after the replay, which holds plain pointers to both.
    qDeleteAll(routes);
    qDeleteAll(objects);
}

// ---------------------------------------------------------------------------------------------
// The server's side: a history request runs on a worker of its own with its own connection, over
// copies, so live records and alarms go on meanwhile. Answers and progress come back to the
// event loop, which alone sends.

namespace {
const int kObjectType = 1;
const int kHistoryLayerType = 2;
} // namespace

// Has to run on the thread of this object. The workers post their answers and log lines without
// waiting for delivery, so the wait cannot block them; once it ends, everything posted is
// delivered before the method returns.
void Routewatch::waitForHistory()
{
    historyPool->waitForDone();
    QCoreApplication::sendPostedEvents(this);
}

// Rights, time and the disconnected objects are read here on the event loop and captured by value,
// so the worker does not touch tables that live records change.
void Routewatch::startHistoryRoute(int objectId, int userId)
{
    const bool admin = isAdmin(userId);
    QSet<int> layers;
    if (!admin) {
        const QHash<int, quint8> flags = layerFlags(userId);
        for (auto it = flags.cbegin(); it != flags.cend(); ++it)
            if (it.value())
                layers.insert(it.key());
    }
    // An object the user may not observe shows no rule.
    const bool objectAllowed = admin || hasRight(userId, kObjectType, objectId, {201});
    // With no layers left the answer is still sent, but it holds only headings.
    if (!objectAllowed)
        layers.clear();
    const bool allLayers = admin;
    const qint64 t = now();
    const QSet<int> discon = listDiscon;
    // A Qt connection may be used only in the thread that created it, so the worker gets the name
    // and makes a clone. The serial number keeps the names of parallel requests apart.
    const QString source = db.connectionName();
    const QString name = QStringLiteral("Routewatch_history_%1").arg(++historySerial);
    historyPool->start([=] {
        QByteArray answer;
        {
            // The inner block ends the life of the connection handle and its queries before
            // removeDatabase(), which requires that none are in use.
            QSqlDatabase hdb = QSqlDatabase::cloneDatabase(source, name);
            // A failed open is only logged. The queries then fail as well, and the user receives
            // an answer without routes instead of none.
            if (!hdb.open())
                QMetaObject::invokeMethod(this, [e = hdb.lastError().text()] {
                    logMessage(tr("Route history: no connection of its own: %1").arg(e));
                }, Qt::QueuedConnection);
            RouteHistory h(hdb, t, discon);
            h.allLayers = allLayers;
            h.allowedLayers = layers;
            h.cancel = &historyCancel;
            // Called on the worker, so the line is posted to the event loop, where logMessage()
            // runs.
            h.log = [this](const QString& line) {
                QMetaObject::invokeMethod(this, [line] { logMessage(line); }, Qt::QueuedConnection);
            };
            QDataStream out(&answer, QIODevice::WriteOnly);
            operative::setProtocolVersion(out);
            h.getHistoryRoute(out, objectId);
        }
        QSqlDatabase::removeDatabase(name);
        QMetaObject::invokeMethod(this, [this, answer, userId] {
            send(QByteArrayLiteral("Get_history_route"), QByteArrayLiteral("Get_history_route"), answer, userId);
        }, Qt::QueuedConnection);
    });
}

void Routewatch::startHistoryReport(const QByteArray& command, QDataStream& in, int userId)
{
    // The request is read in full here, in the order objects, layers, start and end, because the
    // stream belongs to the caller and may be gone when the worker runs.
    QList<int> objectIds, layerIds;
    qint32 from = 0, to = 0;
    operative::readIntList(in, objectIds);
    operative::readIntList(in, layerIds);
    in >> from >> to;
    const bool verbose = command == "Get_history4report_verbose";
    // Only what the user may observe: objects with 201, rule layers with 201 or 205.
    const bool admin = isAdmin(userId);
    QList<int> objectList, layerList;
    const QHash<int, quint8> flags = admin ? QHash<int, quint8>() : layerFlags(userId);
    // A layer missing from the flags yields 0 and is refused. Repeated layers are dropped, while
    // repeated objects are reported again.
    for (int l : qAsConst(layerIds))
        if ((admin || flags.value(l)) && !layerList.contains(l))
            layerList.append(l);
    for (int o : qAsConst(objectIds))
        if (admin || hasRight(userId, kObjectType, o, {201}))
            objectList.append(o);
    // Shared pointers let the worker's closure hold the maps without copying them; the routes and
    // objects inside are still plain pointers and are deleted by hand at the end.
    auto routes = std::make_shared<QMap<int, Route*>>();
    if (!layerList.isEmpty())
        loadMapRoutes(*routes, 2, layerList); // an empty list would mean every layer
    auto objects = std::make_shared<QMap<int, GraphObData*>>();
    for (Route* r : qAsConst(*routes)) {
        // The requested range replaces the route's own start and stop, so the report covers it
        // whatever time the rule was in force.
        r->tStart = quint32(from);
        r->tStop = quint32(to);
        for (const RouteSectionData* s : qAsConst(r->sections))
            for (int id : s->graphObjs)
                if (!objects->contains(id) && mapGObjs.contains(id))
                    objects->insert(id, new GraphObData(*mapGObjs.value(id)));
    }
    const qint64 t = now();
    const QSet<int> discon = listDiscon;
    const QString source = db.connectionName();
    const QString name = QStringLiteral("Routewatch_history_%1").arg(++historySerial);
    historyPool->start([=] {
        QByteArray answer;
        {
            QSqlDatabase hdb = QSqlDatabase::cloneDatabase(source, name);
            if (!hdb.open())
                QMetaObject::invokeMethod(this, [e = hdb.lastError().text()] {
                    logMessage(tr("Route history: no connection of its own: %1").arg(e));
                }, Qt::QueuedConnection);
            RouteHistory h(hdb, t, discon);
            h.cancel = &historyCancel;
            h.log = [this](const QString& line) {
                QMetaObject::invokeMethod(this, [line] { logMessage(line); }, Qt::QueuedConnection);
            };
            h.objectCount = objectList.size();
            Progress progress;
            progress.setIdConnect(userId);
            // Progress lives on the worker, so its signal is queued to this object and sent from
            // the event loop like the answer.
            QObject::connect(&progress, &Progress::sendData, this,
                             [this](QByteArray c, QByteArray d, QColor colour, int id) { send(c, c, d, id, colour); },
                             Qt::QueuedConnection);
            QDataStream out(&answer, QIODevice::WriteOnly);
            operative::setProtocolVersion(out);
            // The flag is tested between objects here and between periods inside the replay, so a
            // cancel takes effect without waiting for the whole list.
            for (int i = 0; i < objectList.size() && !historyCancel; ++i) {
                h.objectIndex = i;
                if (verbose)
                    h.getHistoryCommonVerbose(out, objectList.at(i), *routes, *objects, &progress);
                else
                    h.getHistoryCommon(out, objectList.at(i), *routes, *objects, &progress);
            }
            // A 0 in the place of an object id ends the report; the 0 before it closed only the
            // rows of the last object.
            out << qint32(0);
        }
        QSqlDatabase::removeDatabase(name);
        // The replay object is already gone at this point, and with it the boxes keyed by these
        // addresses.
        qDeleteAll(*routes);
        qDeleteAll(*objects);
        // The answer carries the name of the request, which tells the short report from the
        // verbose one.
        QMetaObject::invokeMethod(this, [this, answer, userId, command] { send(command, command, answer, userId); },
                                  Qt::QueuedConnection);
    });
}
