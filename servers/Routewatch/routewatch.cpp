/*
 * Judges tracked objects against route rules loaded from a database and publishes a route state
 * for them. Bus frames enter through NewData; a plain record goes on through handleRecord, which
 * collects the best result over the matching rules, and fixResult, which archives it, tells the
 * feeding peers and updates the last known record. A timer repeats the check from those last
 * records, so a state can change while no new data comes in. LoadSettings has to run first,
 * because it opens the connection, fills the maps and starts both timers. The graphic object and
 * rule loaders build their data aside and swap it in after their queries succeed, so a failed load
 * keeps the old set.
 */
#include "servers/Routewatch/routewatch.h"

#include "bus/tmylocalsocket.h"
#include "common/dblookup.h"
#include "common/recordmessage.h"
#include "common/roadreadings.h"
#include "common/savednotices.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QDateTime>
#include <climits>
#include <cmath>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const QString kArchive = QStringLiteral("DOvariro1");
const QString kMail = QStringLiteral("Mailherald1");
// Both intervals are in milliseconds: 30 seconds for the schedule tick, 10 minutes for the names.
const int kTickMs = 30000;
const int kNamesMs = 600000;
} // namespace

Routewatch::Routewatch(QObject* parent)
    : TServerPlugin(parent)
{
    // QT_TR_NOOP only marks the literals for translation; tr() in the loop does the lookup, with
    // whatever translator is installed when the object is constructed.
    const char* days[7] = {QT_TR_NOOP("Mon"), QT_TR_NOOP("Tue"), QT_TR_NOOP("Wed"), QT_TR_NOOP("Thu"),
                           QT_TR_NOOP("Fri"), QT_TR_NOOP("Sat"), QT_TR_NOOP("Sun")};
    for (int i = 0; i < 7; ++i)
        daysOfWeek[i] = tr(days[i]);
    // The string form of connect is matched at run time, so a changed signature on either side
    // still compiles and merely prints a warning while the slot stays silent.
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(NewData(uchar,QByteArray&,TMyLocalSocket*)));
    // Both timers are only configured in the constructor; LoadSettings starts them once the maps
    // have been filled.
    scheduleTimer = new QTimer(this);
    scheduleTimer->setInterval(kTickMs);
    connect(scheduleTimer, &QTimer::timeout, this, &Routewatch::checkScheduleOnTimer);
    historyPool = new QThreadPool(this);
    historyPool->setMaxThreadCount(2);
    namesTimer = new QTimer(this);
    namesTimer->setInterval(kNamesMs);
    connect(namesTimer, &QTimer::timeout, this, &Routewatch::reloadNames);
}

Routewatch::~Routewatch()
{
    // waitForDone blocks until the pool's tasks have returned, so none of them is still running
    // while the maps and the connection below are torn down.
    historyCancel = true;
    historyPool->waitForDone();
    qDeleteAll(mapRoutes);
    qDeleteAll(mapPerehvat);
    clearGObjs();
    // The member handle has to be dropped before removeDatabase, otherwise Qt reports the
    // connection as still in use and the queries on it stop working.
    db = QSqlDatabase();
    if (!connectionName.isEmpty())
        QSqlDatabase::removeDatabase(connectionName);
}

// Seconds since the epoch. A function placed in clockFn replaces the system clock, which moves
// both the schedule tick and the future limit in fixResult.
qint64 Routewatch::now() const
{
    return clockFn ? clockFn() : QDateTime::currentSecsSinceEpoch();
}

QSqlDatabase Routewatch::currentDatabase() const
{
    return QSqlDatabase::database(connectionName, true);
}

// The result tells only whether the database opened. Failed loads of objects, rules or zones are
// remembered in their flags, and the schedule tick retries them.
bool Routewatch::LoadSettings(QString path)
{
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);
    QSettings ini(path, QSettings::IniFormat);
    rebuildSettingsByTemplate(ini, *prepareTemplateSettings());
    connectionName = QStringLiteral("Browser1");
    const bool ok = openDataBaseBySettings(connectionName, ini, QStringLiteral("Base"), QString());
    db = QSqlDatabase::database(connectionName, true);
    loadMapLastMobData();
    gobjsLoaded = loadMapGObjs();
    routesLoaded = loadMapRoutes(mapRoutes, 2, {});
    reloadNames();
    // The call stands left of && on purpose: the second rule set is loaded even when the first one
    // failed, while the flag still ends up false if either did.
    routesLoaded = loadMapRoutes(mapPerehvat, 3, {}) && routesLoaded;
    zonesLoaded = loadAlarmZones();
    scheduleTimer->start();
    namesTimer->start();
    return ok;
}

void Routewatch::send(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, int id, const QColor& colour)
{
    if (pLog && pLog->level > 1)
        logMessage(QStringLiteral("IDConnection: %2, Action: %1")
                       .arg(QString::fromUtf8(a1.constData()))
                       .arg(id, 3));
    // The tap runs before the base class gets the action; it receives the three parts and the id,
    // but not the colour.
    if (actionTap)
        actionTap(a1, a2, a3, id);
    TServerPlugin::SetAction(a1, a2, a3, colour, id);
}

void Routewatch::sendData(uchar type, const QString& name, QByteArray& payload)
{
    if (dataTap)
        dataTap(type, name, payload);
    connector->SetData(type, name, payload);
}

void Routewatch::tellRightsChanged()
{
    send(QByteArrayLiteral("ServerMessage"), QByteArrayLiteral("SavedPersonConfig"), QByteArray(), -1);
    noticePanels(QByteArray(SavedNotices::kPersonConfig), QByteArray());
}

void Routewatch::noticePanels(const QByteArray& kind, const QByteArray& payload)
{
    send(kind, kind, payload, -1, QColor(Qt::red));
}

// The loaded flags are left as they are. Objects and rules that fail to load here simply stay at
// their previous contents.
void Routewatch::reloadLayers()
{
    loadMapGObjs();
    loadMapRoutes(mapRoutes, 2, {});
    loadMapRoutes(mapPerehvat, 3, {});
    loadAlarmZones();
}

void Routewatch::logSql(const QString& what, const QSqlQuery& q)
{
    logMessage(tr("%1 failed: %2").arg(what, q.lastError().text()));
}

// The stream version is fixed before writing, so the bytes do not depend on the default of the Qt
// version in use.
QByteArray Routewatch::mobdata2bytearray(const MobData& m)
{
    QByteArray buf;
    QDataStream s(&buf, QIODevice::WriteOnly);
    operative::setProtocolVersion(s);
    s << m;
    return buf;
}

void Routewatch::WriteToArchive(const MobData& m, const QByteArray& packet, uchar kind, qint8 flag)
{
    RecordMessage r;
    r.record = m;
    r.packet = packet;
    r.kind = qint8(kind);
    r.flag = flag;
    QByteArray payload = r.encode();
    sendData(BusDataRecord, kArchive, payload);
}

// The payload is the record, the text, one byte of level and then, only for a non-zero rule, four
// more bytes. A reader has to take the rule as optional and see from the remaining bytes whether
// it is there.
void Routewatch::WriteToLog(const MobData& m, const QByteArray& text, uchar level, int rule)
{
    QByteArray payload;
    QDataStream s(&payload, QIODevice::WriteOnly);
    operative::setProtocolVersion(s);
    s << m << text << quint8(level);
    if (rule != 0)
        s << qint32(rule);
    sendData(BusDataInformation, kArchive, payload);
}

// Both flags start as false, so a missing sensor means no check and not overdue. If a type occurs
// twice, the later entry wins. For example, type 13 with value 1 and type 49 with value 3 give
// check and overdue both true; type 49 with value 5 clears overdue.
void Routewatch::scanFlags(const MobData& m, bool& check, bool& overdue)
{
    check = false;
    overdue = false;
    for (const Sensor& s : m.sensors) {
        if (s.type == 13)
            check = s.value != 0.0f;
        else if (s.type == 49)
            overdue = s.value != 5.0f;
    }
}

void Routewatch::NewData(uchar type, QByteArray& data, TMyLocalSocket* link)
{
    // The raw frame is echoed before decoding, so frames that are dropped further down show up
    // here too.
    if (inputDataOn)
        send(QByteArrayLiteral("InData"), QByteArrayLiteral("InData"), data, -1);
    // Information frames are passed on unread to both receivers and never take part in the rule
    // check.
    if (type == BusDataInformation) {
        sendData(BusDataInformation, kArchive, data);
        sendData(BusDataInformation, kMail, data);
        return;
    }
    RecordMessage r;
    if (!RecordMessage::decode(data, r)) {
        logMessage(tr("A record frame of type %1 too short to hold a record (%2 bytes) was dropped")
                       .arg(type)
                       .arg(data.size()));
        return;
    }
    if (type != BusDataRecord) {
        // Other record forms reach the archive as plain records, unchecked.
        if (type == BusDataBlockRecord) {
            // A block record loses its packet and is archived as a live record with flag 0; the
            // other forms keep their own packet, kind and flag.
            r.packet.clear();
            r.kind = RecordMessage::KindLive;
            r.flag = 0;
        }
        WriteToArchive(r.record, r.packet, uchar(r.kind), r.flag);
        return;
    }
    // Reached only for a decoded plain record, so a peer that sends nothing but other frames does
    // not become a feeder.
    noteFeeder(link);
    handleRecord(r.record, r.packet, r.kind, r.flag);
}

// Feeders are keyed by peer name, and a link without a name is ignored. A different link pointer
// under a known name means a new connection, so the memory of what it was told is emptied and the
// current states go out to it again.
void Routewatch::noteFeeder(TMyLocalSocket* link)
{
    if (!link || link->peerName.isEmpty())
        return;
    Feeder& f = feeders[link->peerName];
    if (f.link != link) {
        f.link = link;
        f.told.clear();
    }
}

// Sends a route state only where it differs from the last one told, comparing value and status but
// not the time. Two records in a row with value 7 and status 1 cause one message; a following
// value 0 with status 3 causes another. Each feeder has its own memory, and toldEveryone serves
// while no feeder is known.
void Routewatch::tellRouteState(const MobData& update, const Sensor& state)
{
    auto differs = [&](QHash<int, Sensor>& told) {
        auto it = told.find(update.id);
        if (it != told.end() && it->value == state.value && it->status == state.status)
            return false;
        // The state counts as told from here on; nothing waits for the peer to confirm it.
        told.insert(update.id, state);
        return true;
    };
    if (feeders.isEmpty()) {
        if (differs(toldEveryone))
            send(QByteArrayLiteral("ServerMessage"), QByteArrayLiteral("Sensors_update"), mobdata2bytearray(update), -1);
        return;
    }
    QByteArray bytes;
    for (auto it = feeders.begin(); it != feeders.end(); ++it) {
        if (!differs(it->told))
            continue;
        // The record is serialised at most once, for the first feeder that needs it, and the bytes
        // are shared by the rest.
        if (bytes.isNull())
            bytes = mobdata2bytearray(update);
        QByteArray target;
        // The envelope holds the peer name and the inner action. Its stream version is pinned
        // separately from the one used for the record, and the receiver must read it with the same
        // version.
        QDataStream out(&target, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        out << it.key() << QByteArrayLiteral("Sensors_update");
        send(QByteArrayLiteral("MessageToServerPlugin"), target, bytes, -1);
    }
}

void Routewatch::handleRecord(const MobData& in, const QByteArray& packet, qint8 kind, qint8 flag)
{
    // A working copy, because fixResult writes the route state into the record it is given.
    MobData m = in;
    bool check = false, overdue = false;
    scanFlags(m, check, overdue);
    // The starting value -2 survives when the check flag is off and becomes status 2. With the
    // flag on but no rule that applies, -1 takes its place and becomes status 3.
    int best = -2, bestCode = -2;
    if (check) {
        if (mapRoutes.isEmpty()) {
            best = bestCode = -1;
        } else {
            bool any = false;
            for (Route* route : qAsConst(mapRoutes)) {
                // A rule counts only if it is being checked, lists the object and had already
                // started at the time of the record, so late records are not judged by a newer
                // rule.
                if (route->modeCheck != 1 || !route->listsObject(m.id) || route->tStart > quint32(m.time_unix))
                    continue;
                int gobj = -2, code = -2;
                checkRouteGeneral(route, m, overdue, kind, gobj, code);
                // The highest result over the rules wins: -1 from one rule and 7 from another give
                // 7.
                best = qMax(best, gobj);
                bestCode = qMax(bestCode, code);
                any = true;
            }
            if (!any)
                best = bestCode = -1;
        }
    }
    fixResult(m, kind, best, bestCode, packet, flag);
}

// Turns the result number into the route state sensor. The values from -3 to 0 carry 0 and are
// told apart by the last argument alone; any other number is carried itself with a 1 behind it, so
// 7 gives 7 and 1.
Sensor Routewatch::routeStateSensor(int best)
{
    switch (best) {
    case -3:
        return Sensor(255, RoadReadings::RouteState, 0, 4);
    case -2:
        return Sensor(255, RoadReadings::RouteState, 0, 2);
    case -1:
        return Sensor(255, RoadReadings::RouteState, 0, 3);
    case 0:
        return Sensor(255, RoadReadings::RouteState, 0, 0);
    default:
        return Sensor(255, RoadReadings::RouteState, float(best), 1);
    }
}

// Overwrites every sensor of the same type, so duplicates end up equal, and appends one only if
// the type was absent.
void Routewatch::UpdateSensor(MobData& m, const Sensor& s)
{
    bool found = false;
    for (Sensor& x : m.sensors) {
        if (x.type == s.type) {
            x = s;
            found = true;
        }
    }
    if (!found)
        m.sensors.append(s);
}

void Routewatch::fixResult(MobData& m, signed char kind, int best, int, const QByteArray& packet, qint8 flag)
{
    // Three versions of the record are needed: one for the archive, one that carries nothing but
    // the route state for the peers, and the full one for the last known map and NavData.
    MobData archive = m;
    MobData update = m;
    update.sensors.clear();
    // A tick result repeats an old record, so only the new state is archived and not its sensors a
    // second time.
    if (kind == 'z')
        archive.sensors.clear();
    const Sensor s = routeStateSensor(best);
    UpdateSensor(update, s);
    UpdateSensor(m, s);
    UpdateSensor(archive, s);
    // Kind 'u' is not archived at all, and kinds other than 'r', 'z' and 'u' end after archiving:
    // they change neither the last known record nor what clients see.
    if (kind != 'u')
        WriteToArchive(archive, packet, uchar(kind), flag);
    if (kind != 'r' && kind != 'z' && kind != 'u')
        return;
    tellRouteState(update, s);
    if (kind == 'u') {
        // A lost connection changes only the route state of the last record.
        auto it = mapLastMobdata.find(m.id);
        if (it != mapLastMobdata.end())
            UpdateSensor(*it, s);
    } else {
        // The tick checks from the newest position: a record that came late does not replace it,
        // nor one dated beyond the live window ahead (a wrong device clock would hold it for hours).
        auto it = mapLastMobdata.find(m.id);
        const bool present = qint64(m.time_unix) <= now() + FutureWindow;
        // Equal times do replace the entry. The tick depends on this, since it hands in the stored
        // record with its own time and needs the new route state written back.
        if (present && (it == mapLastMobdata.end() || it->time_unix <= m.time_unix))
            mapLastMobdata.insert(m.id, m);
    }
    send(QByteArrayLiteral("NavData"), QByteArrayLiteral("NavData"), mobdata2bytearray(m), -1);
}

// The first tick only sends Load_settings and returns, so checking begins with the second tick,
// about a minute after the start.
void Routewatch::checkScheduleOnTimer()
{
    if (!loadSettingsSent) {
        send(QByteArrayLiteral("ServerMessage"), QByteArrayLiteral("Load_settings"), QByteArray(), -1);
        loadSettingsSent = true;
        return;
    }
    reloadNames();
    if (!gobjsLoaded)
        gobjsLoaded = loadMapGObjs();
    // If the first load fails the second is skipped; the flag stays false and the next tick tries
    // both again.
    if (!routesLoaded)
        routesLoaded = loadMapRoutes(mapRoutes, 2, {}) && loadMapRoutes(mapPerehvat, 3, {});
    if (!zonesLoaded)
        zonesLoaded = loadAlarmZones();
    retryPendingAlarms();

    const quint32 t = quint32(now());
    struct Best
    {
        int gobj = -2;
        int code = -2;
    };
    QMap<int, Best> results; // one route state per object, the best over all its routes
    for (Route* route : qAsConst(mapRoutes)) {
        if (route->modeCheck != 1)
            continue;
        for (int id : qAsConst(route->objects)) {
            int gobj = -2, code = -2;
            auto last = mapLastMobdata.find(id);
            if (last == mapLastMobdata.end()) {
                // An object without a known record is still passed to the check with just its id
                // and the current time. The outcome is not collected, so no route state is
                // published for it.
                MobData probe;
                probe.id = id;
                probe.time_unix = int(t);
                checkRouteGeneral(route, probe, false, 't', gobj, code, true);
                continue;
            }
            bool check = false, overdue = false;
            scanFlags(*last, check, overdue);
            if (!check)
                continue;
            // The last known position is judged as if it were reported now, which lets the passing
            // of time alone change the result.
            MobData probe = *last;
            probe.time_unix = int(t);
            checkRouteGeneral(route, probe, overdue, 'r', gobj, code, true);
            Best& b = results[id];
            b.gobj = qMax(b.gobj, gobj);
            b.code = qMax(b.code, code);
        }
    }
    // Publishing waits until all rules are done, so an object listed in two rules with results 0
    // and 7 gets one state, 7, and not two in turn.
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        auto last = mapLastMobdata.find(it.key());
        if (last == mapLastMobdata.end())
            continue;
        // The stored record is used here and not the probe, so its original time is kept. It is
        // copied because fixResult changes its argument and may store it in the same map.
        MobData stored = *last;
        fixResult(stored, 'z', it->gobj, it->code, QByteArray());
    }
}

void Routewatch::reloadNames()
{
    loadMapObjsName();
}

// ---------------------------------------------------------------------------------------------
// Loading

bool Routewatch::loadMapLastMobData()
{
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT \"Id_objects\" FROM \"Objects_property\" WHERE \"Name\" = 'modem'"))) {
        logSql(tr("Reading the objects"), q);
        return false;
    }
    // Filled aside and assigned at the end, so a failed query leaves the old records in place.
    // Objects with a 'modem' property make up the set.
    QHash<int, MobData> fresh;
    while (q.next()) {
        MobData m;
        m.id = q.value(0).toInt();
        readLatestState(m, db);
        fresh.insert(m.id, m);
    }
    mapLastMobdata = fresh;
    return true;
}

bool Routewatch::loadMapObjsName()
{
    if (!db.isOpen())
        return false;
    // The zone links are refreshed along with the names and before the name query, so they are
    // reloaded even if that query fails.
    loadAlarmZonesToIdConnect();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT \"Id_objects\", \"Value\" FROM \"Objects_property\" WHERE \"Name\" = 'name' "
                               "ORDER BY \"Id_objects\""))) {
        logSql(tr("Reading the object names"), q);
        return false;
    }
    QHash<int, QByteArray> fresh;
    while (q.next()) {
        // A NULL name is left out of the map altogether and not stored as an empty one.
        if (!q.isNull(1))
            fresh.insert(q.value(0).toInt(), q.value(1).toByteArray());
    }
    mapObjsName = fresh;
    return true;
}

// mapGObjs owns the objects, while mapLayer2GObj holds the same pointers and gobjBounds is keyed
// by their ids. All three must be emptied together, or the layer map would keep pointers to
// deleted objects.
void Routewatch::clearGObjs()
{
    qDeleteAll(mapGObjs);
    mapGObjs.clear();
    mapLayer2GObj.clear();
    gobjBounds.clear();
}

bool Routewatch::loadMapGObjs()
{
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT \"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\", \"Map_props\" "
                               "FROM \"OpChk_GraphObjs\" ORDER BY \"Id_layer\", \"Desc\", \"Id\""))) {
        logSql(tr("Reading the graphic objects"), q);
        return false;
    }
    QMap<int, GraphObData*> objs;
    QMultiMap<int, GraphObData*> byLayer;
    QList<int> layerOrder;
    while (q.next()) {
        auto* o = new GraphObData(GraphObData::GraphObTypes(q.value(2).toInt()), q.value(0).toInt());
        o->desc = q.value(3).toString();
        path2trace(q.value(4), o);
        const QByteArray props = q.value(5).toByteArray();
        QDataStream s(props);
        operative::setProtocolVersion(s);
        s >> o->props;
        // Properties that cannot be read in full are dropped as a whole, an empty column included,
        // so that readers fall back to their defaults and do not work with half a set.
        if (s.status() != QDataStream::Ok)
            o->props.clear();
        // For a repeated id the first row in query order stays and the later one is freed at once,
        // as no map has taken it.
        if (objs.contains(o->id)) {
            delete o;
            continue;
        }
        objs.insert(o->id, o);
        byLayer.insert(q.value(1).toInt(), o);
    }
    // The old objects are deleted here, so a GraphObData pointer must not be kept across a reload;
    // keep the id and look it up again.
    clearGObjs();
    mapGObjs = objs;
    // QMultiMap::insert puts a new value before the others of its key; keep the load order.
    const QList<int> keys = byLayer.uniqueKeys();
    for (int layer : keys) {
        QList<GraphObData*> list = byLayer.values(layer);
        for (int i = list.size() - 1; i >= 0; --i)
            mapLayer2GObj.insert(layer, list.at(i));
    }
    for (const GraphObData* o : qAsConst(mapGObjs))
        computeBounds(o);
    return true;
}

void Routewatch::computeBounds(const GraphObData* o)
{
    QRect box;
    if (boundsOf(o, box))
        gobjBounds.insert(o->id, box);
}

// Computes a box that encloses the object with its width, for a cheap test before the exact one.
// Coordinates are ten-millionths of a degree, x for longitude and y for latitude. False means no
// box, which makes objectContains run the exact test every time.
bool Routewatch::boundsOf(const GraphObData* o, QRect& box)
{
    if (o->points.isEmpty())
        return false;
    int minX = o->points.first().x(), maxX = minX, minY = o->points.first().y(), maxY = minY;
    for (const QPoint& p : o->points) {
        minX = qMin(minX, p.x());
        maxX = qMax(maxX, p.x());
        minY = qMin(minY, p.y());
        maxY = qMax(maxY, p.y());
    }
    double padMetres = 0;
    if (o->type == GraphObData::Circle)
        padMetres = o->props.value(QStringLiteral("Diameter"), 50.0).toDouble() * 0.5;
    else if (o->type == GraphObData::Line)
        padMetres = o->props.value(QStringLiteral("Width"), 50).toInt() * 0.5;
    else if (o->type != GraphObData::Polygone)
        return false;
    // A box spanning more than half the globe in longitude (a line across 180 degrees) is not
    // bounded this way: no box, always tested.
    if (qint64(maxX) - qint64(minX) > 1800000000LL)
        return false;
    // Earth radius times one unit in radians, about 0.01113 metres. A circle with the default
    // diameter of 50 has a padding of 25 metres, or about 2246 units, plus 2 units of margin.
    const double metresPerUnit = 6378140.0 * 1.7453292519943295e-9;
    const double padY = padMetres / metresPerUnit + 2;
    // A metre covers more longitude units the farther it is from the equator, so the padding in x
    // uses the extreme latitude of the object. At 60 degrees the cosine is 0.5 and 25 metres
    // become about 4492 units.
    const double maxLat = qMax(qAbs(double(minY)), qAbs(double(maxY))) + padY;
    // The latitude is capped at 89 degrees to keep the cosine, a divisor in the next line, away
    // from zero.
    const double c = std::cos(qMin(maxLat, 890000000.0) * 1.7453292519943295e-9);
    const double padX = padMetres / (metresPerUnit * c) + 2;
    // The edges are worked out in 64 bits and clamped, because the padding can push them past the
    // range of the int corners of QRect.
    const qint64 l = qMax<qint64>(INT_MIN, qint64(minX - padX)), r = qMin<qint64>(INT_MAX, qint64(maxX + padX));
    const qint64 b = qMax<qint64>(INT_MIN, qint64(minY - padY)), t = qMin<qint64>(INT_MAX, qint64(maxY + padY));
    if (r - l > INT_MAX || t - b > INT_MAX)
        return false;
    box = QRect(QPoint(int(l), int(b)), QPoint(int(r), int(t)));
    return true;
}

bool Routewatch::objectContains(const GraphObData* o, int x, int y) const
{
    // A missing box is no rejection. The box can only rule a point out; isPointIn decides on the
    // rest.
    auto it = gobjBounds.constFind(o->id);
    if (it != gobjBounds.constEnd() && !it->contains(x, y))
        return false;
    return o->isPointIn(x, y);
}

// The first object in the order of the section that contains the point wins, also where objects
// overlap. The result stays owned by mapGObjs, and null means the point lies in none of them.
GraphObData* Routewatch::getGraphObjByPos(const RouteSectionData* section, int x, int y) const
{
    for (int id : section->graphObjs) {
        GraphObData* o = mapGObjs.value(id, nullptr);
        if (!o)
            continue; // a deleted object does not disable the rest of the check point
        if (objectContains(o, x, y))
            return o;
    }
    return nullptr;
}

bool Routewatch::loadMapRoutes(QMap<int, Route*>& map, int root, const QList<int>& layers)
{
    if (!db.isOpen())
        return false;
    // The name of the top-level layer of every layer under root; the walk up is bounded by depth,
    // so a cycle in the parent links cannot run away.
    QSqlQuery q(db);
    // Each layer starts as its own row and climbs through its parents; the row whose parent is
    // root carries the name wanted. With root 2, layer 10 under 2 and layer 15 under 10, the rule
    // of layer 15 gets the name of layer 10. Of several rules in a layer, the one with the latest
    // start is taken, and the higher Seq decides a tie.
    q.prepare(QStringLiteral(
        "WITH RECURSIVE laybase(id, id_base, \"Desc\", depth) AS ("
        " SELECT \"Id\", \"Id_parent\", \"Desc\", 0 FROM \"OpChk_Layers\""
        " UNION ALL"
        " SELECT laybase.id, l.\"Id_parent\", l.\"Desc\", laybase.depth + 1 FROM \"OpChk_Layers\" l"
        " JOIN laybase ON l.\"Id\" = laybase.id_base WHERE laybase.depth < 64)"
        " SELECT r.\"Id_layer\", (r.\"T_start\" > 0 AND r.\"T_stop\" IS NULL), r.\"Check_time_type\", r.\"T_start\","
        " coalesce(r.\"T_stop\", 4294967295), r.\"Objects\", lb.\"Desc\""
        " FROM \"OpChk_Routes\" r JOIN laybase lb ON lb.id_base = ? AND lb.id = r.\"Id_layer\""
        " WHERE r.\"Seq\" = (SELECT r2.\"Seq\" FROM \"OpChk_Routes\" r2 WHERE r2.\"Id_layer\" = r.\"Id_layer\""
        "                    ORDER BY r2.\"T_start\" DESC, r2.\"Seq\" DESC LIMIT 1)"
        " AND (? OR r.\"Id_layer\" = ANY(?::integer[]))"
        " ORDER BY r.\"Id_layer\""));
    // The binding order follows the question marks. With no layers given, the second value is true
    // and switches the layer filter off, so an empty list means all layers.
    q.addBindValue(root);
    q.addBindValue(layers.isEmpty());
    q.addBindValue(arrint2sqlstr(layers));
    if (!q.exec()) {
        logSql(tr("Reading the rules"), q);
        return false;
    }
    QMap<int, Route*> fresh;
    QList<int> ids;
    while (q.next()) {
        // A rule is identified by its layer id, which also links it to its sections and to the
        // occupancy and result maps.
        auto* r = new Route(q.value(0).toInt());
        // A rule is checked only if it has a start and no stop.
        r->modeCheck = q.value(1).toBool() ? 1 : 0;
        r->checkTimeType = q.value(2).toInt();
        r->tStart = quint32(q.value(3).toLongLong());
        // An open end arrives as 4294967295, the largest quint32, and is read through a 64-bit
        // value because it does not fit an int.
        r->tStop = quint32(q.value(4).toLongLong());
        sqlstr2arrint(q.value(5), r->objects);
        r->desc = q.value(6).toString();
        // If a layer comes up twice, the earlier rule is freed before the later one takes its key.
        delete fresh.value(r->id, nullptr);
        fresh.insert(r->id, r);
        ids.append(r->id);
    }
    QSqlQuery s(db);
    s.prepare(QStringLiteral(
        "SELECT \"Id_route\", \"N_section\", \"Desc\", \"Id_graphobjs\", \"Chk_T_in\", \"Chk_T_out\", \"Mess_on_in\","
        " \"Mess_on_out\", \"DeltaT_in_ahead\", \"DeltaT_in_behind\", \"DeltaT_out_ahead\", \"DeltaT_out_behind\""
        " FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = ANY(?::integer[]) ORDER BY \"Id_route\", \"Seq\""));
    s.addBindValue(arrint2sqlstr(ids));
    if (!s.exec()) {
        logSql(tr("Reading the sections"), s);
        // The rules read so far exist only in fresh, so they are freed here; the caller's map has
        // not been touched yet.
        qDeleteAll(fresh);
        return false;
    }
    while (s.next()) {
        Route* r = fresh.value(s.value(0).toInt(), nullptr);
        if (!r)
            continue;
        auto* sect = new RouteSectionData();
        sect->nSection = s.value(1).toInt();
        sect->desc = s.value(2).toString();
        sqlstr2arrint(s.value(3), sect->graphObjs);
        sect->tIn = s.value(4).toInt();
        sect->tOut = s.value(5).toInt();
        sect->messOnIn = s.value(6).toBool();
        sect->messOnOut = s.value(7).toBool();
        sect->deltaTInAhead = s.value(8).toInt();
        sect->deltaTInBehind = s.value(9).toInt();
        sect->deltaTOutAhead = s.value(10).toInt();
        sect->deltaTOutBehind = s.value(11).toInt();
        sect->deriveSchedule();
        r->sections.append(sect);
    }
    // Both queries have succeeded by now. The old rules are freed, so no Route pointer from this
    // map may be held across a reload.
    qDeleteAll(map);
    map = fresh;
    // Occupancy belongs to the live rules; a private map (a history request) leaves it alone.
    if (&map == &mapRoutes)
        for (Route* r : qAsConst(map))
            recountOccupancy(r);
    return true;
}

// Rebuilds, for each check point of a rule, the number of listed objects now marked as inside.
// Clearing first drops objects that are no longer in the rule and leaves the counts empty if there
// are no results. If objects 4 and 9 are both inside point 2, the count for 2 is 2.
void Routewatch::recountOccupancy(Route* route)
{
    QHash<int, int>& occ = occupancy[route->id];
    occ.clear();
    auto res = mapGenResults.constFind(route->id);
    if (res == mapGenResults.constEnd())
        return;
    for (int id : qAsConst(route->objects)) {
        auto cr = res->constFind(id);
        if (cr == res->constEnd())
            continue;
        for (auto p = cr->points.cbegin(); p != cr->points.cend(); ++p)
            if (p->flags & CheckPointState::Inside)
                ++occ[p.key()];
    }
}

// ---------------------------------------------------------------------------------------------
// Column encodings

QVariant Routewatch::trace2Path(const GraphObData* o)
{
    // No object or no points yields a null string, which is bound as SQL NULL. Otherwise two
    // points give text such as [(10, 20),(30, 40)], the PostgreSQL form of an open path.
    if (!o || o->points.isEmpty())
        return QVariant(QVariant::String);
    QString text = QStringLiteral("[");
    for (int i = 0; i < o->points.size(); ++i) {
        if (i)
            text += QLatin1Char(',');
        text += QStringLiteral("(%1, %2)").arg(o->points[i].x()).arg(o->points[i].y());
    }
    text += QLatin1Char(']');
    return text;
}

// Anything but digits and minus signs separates numbers, so either kind of bracket is accepted:
// [(10,-20),(30,40)] gives the points 10,-20 and 30,40. Coordinates must be whole numbers, as a
// decimal point would split one in two. A last number without a partner is ignored.
void Routewatch::path2trace(const QVariant& v, GraphObData* o)
{
    o->points.clear();
    static const QRegularExpression sep(QStringLiteral("[^-\\d]+"));
    const QStringList parts = v.toString().split(sep, Qt::SkipEmptyParts);
    for (int i = 0; i + 1 < parts.size(); i += 2)
        o->points.append(QPoint(parts[i].toInt(), parts[i + 1].toInt()));
}

// Gives PostgreSQL array text such as {4,9}, which the queries cast to integer[]. An empty list
// becomes {}, an array that ANY matches with nothing.
QVariant Routewatch::arrint2sqlstr(const QList<int>& list)
{
    QStringList parts;
    parts.reserve(list.size());
    for (int v : list)
        parts.append(QString::number(v));
    return QString(QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}'));
}

// The reverse of arrint2sqlstr: {5,-7} gives 5 and -7. The target list is emptied first, so NULL
// or {} leaves it empty.
void Routewatch::sqlstr2arrint(const QVariant& v, QList<int>& list)
{
    list.clear();
    static const QRegularExpression sep(QStringLiteral("[^-\\d]+"));
    const QStringList parts = v.toString().split(sep, Qt::SkipEmptyParts);
    for (const QString& p : parts)
        list.append(p.toInt());
}
