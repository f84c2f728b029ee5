/*
 * Fetches map objects from PostgreSQL by their graph ids and hands them back as one MGraphObjects
 * list, or nullptr when there is none. Two routes lead there: a server routine that packs
 * everything into one binary reply, and plain SQL that finds the pages holding the objects and
 * reads only the needed pieces where an index allows it. Both put bytes into an MGraphPage and let
 * FillList() build the objects. Change time and user come from a separate query over "Obj_Page".
 * The functions that query hold mapstore_lock() and call one another while holding it, so that
 * mutex has to be recursive.
 */
#include "mapstore/mapdb.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtEndian>

#include <memory>

namespace {

// Writes the ids as a PostgreSQL array literal, 4 and 9 becoming {4,9}, so a list of any length
// travels as one bound value that the SQL casts to bigint[]. An empty list gives {}, a valid empty
// array.
QString idArray(const QVector<qint64>& ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts << QString::number(id);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Same joining without the braces: the server routine takes the bare form 4,9, and the array
// callers add the braces themselves.
QString idText(const QList<qint64>& ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

} // namespace

// Looks only in the schemas of the current search path, system ones left out, and compares the
// name with its case. A failed query also answers false, so callers then take the route that needs
// no routine.
bool routine_exists(QString name)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    // The catalogue itself: the information schema view costs milliseconds per look-up.
    q.prepare(QStringLiteral("SELECT 1 FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
                             "WHERE p.proname = ? AND n.nspname = ANY(current_schemas(false)) LIMIT 1"));
    q.addBindValue(name);
    if (!q.exec()) {
        make_log_record(QStringLiteral("routine_exists() failed  with error : ") + q.lastError().text() + QStringLiteral(".\n"));
        return false;
    }
    return q.next();
}

// Returns -1 when the query fails, 0 when there is no row or the value is empty, and 1 when reply
// holds data. objects_by_graph_ids() relies on the difference between -1 and 0: only a failure
// makes it doubt that the routine exists.
int get_objs_byte_array(QList<qint64> ids, QByteArray* reply)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT spi_get_gobjs_in_bytearray(?)"));
    q.addBindValue(idText(ids));
    if (!q.exec()) {
        make_log_record(QStringLiteral("get_objs_byte_array_for_new_sync_by_dll(QList<qint64> lisf_NOs) failed  with error : ")
                        + q.lastError().text() + QStringLiteral(".\n"));
        return -1;
    }
    if (!q.next())
        return 0;
    *reply = q.value(0).toByteArray();
    return reply->isEmpty() ? 0 : 1;
}

namespace {

MGraphObjects* objectsFromReply(const QByteArray& reply)
{
    // The three lengths must lie inside the reply, or nothing of it is trusted.
    if (reply.size() < 12) {
        make_log_record(QStringLiteral("get_ObjsByGraphId_c_dll failed  with error : reply of %1 bytes.\n").arg(reply.size()));
        return nullptr;
    }
    // The reply is three little-endian 32-bit lengths, then c bytes for cat, p bytes for pnt and n
    // bytes of 64-bit ids. With c=100, p=40 and n=16, the ids start at byte 152 and the reply
    // needs at least 168 bytes.
    const qint32 c = qFromLittleEndian<qint32>(reply.constData());
    const qint32 p = qFromLittleEndian<qint32>(reply.constData() + 4);
    const qint32 n = qFromLittleEndian<qint32>(reply.constData() + 8);
    // The sum is made in 64 bits, since three large positive lengths could overflow 32 and slip
    // under the size.
    if (c < 0 || p < 0 || n < 0 || qint64(c) + p + n + 12 > reply.size()) {
        make_log_record(QStringLiteral("get_ObjsByGraphId_c_dll failed  with error : lengths past the reply.\n"));
        return nullptr;
    }
    MGraphPage page;
    page.cat = reply.mid(12, c);
    page.pnt = reply.mid(12 + c, p);
    // Points into reply, which must outlive the loop below. Ids are matched to objects by
    // position: object k takes the scale of id k, and objects past the n / 8 ids get scale 0.
    const char* pageIds = reply.constData() + 12 + c + p;
    page.FillList(nullptr, nullptr);
    MGraphObjects* result = page.objects;
    // Detaches the list from the page, so that it belongs to the caller once page goes out of
    // scope.
    page.objects = nullptr;
    if (result && result->list)
        for (int k = 0; k < result->count(); ++k)
            result->list->at(k)->scale = quint8(k < n / 8 ? get_Scale(qFromLittleEndian<qint64>(pageIds + 8 * k)) : 0);
    // An empty list becomes nullptr, so callers have a single way to test for nothing found.
    if (result && !result->count()) {
        delete result;
        result = nullptr;
    }
    return result;
}

} // namespace

MGraphObjects* get_ObjsByGraphId_c_dll(QList<qint64> ids)
{
    QByteArray reply;
    if (get_objs_byte_array(ids, &reply) < 1) {
        make_log_record(QStringLiteral("get_ObjsByGraphId_c_dll failed  with error : .\n"));
        return nullptr;
    }
    return objectsFromReply(reply);
}

// Works without the server routine: list the pages, read indexed ones in pieces and the others
// whole, then pick out the wanted objects. An object stored on two pages is returned once for
// each.
MGraphObjects* get_ObjsByGraphId_library(QList<qint64> ids)
{
    QMutexLocker lock(&mapstore_lock());
    if (ids.isEmpty())
        return nullptr;
    QSqlDatabase db = currentDatabase();
    const QString wanted = QLatin1Char('{') + idText(ids) + QLatin1Char('}');
    // Every page of the wanted objects, in the order its first object is listed, and whether its
    // index of object positions is that of the page as stored.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // For ids 7, 9, 7 the ordinals are 1, 2, 3; a page holding 7 gets first = 1 and precedes one
    // holding only 9. The index joins only while its "Page_Xmin" equals the page row's xmin, which
    // changes with every update of that row, so a stale index counts as none.
    q.prepare(QStringLiteral("SELECT p.\"Page_Id\", ix.\"Page_Id\" IS NOT NULL FROM (SELECT op.\"Page_Id\", min(w.ord) AS first "
                             "FROM unnest(?::bigint[]) WITH ORDINALITY AS w(id, ord) JOIN \"Obj_Page\" op ON op.\"Graph_Id\" = w.id "
                             "GROUP BY op.\"Page_Id\") p JOIN \"GraphPage\" g ON g.\"Page_Id\" = p.\"Page_Id\" "
                             "LEFT JOIN \"GraphPage_Index\" ix ON ix.\"Page_Id\" = g.\"Page_Id\" AND ix.\"Page_Xmin\" = g.xmin "
                             "ORDER BY p.first, p.\"Page_Id\""));
    q.addBindValue(wanted);
    if (!q.exec())
        return nullptr;
    QVector<qint64> pageIds, indexed, whole;
    while (q.next()) {
        pageIds << q.value(0).toLongLong();
        (q.value(1).toBool() ? indexed : whole) << pageIds.last();
    }
    // Indexed pages: only the wanted records and their points leave the server.
    QHash<qint64, QPair<QByteArray, QByteArray>> rows;
    if (!indexed.isEmpty()) {
        QSqlQuery s(db);
        s.setForwardOnly(true);
        // Stored positions count from 0 and substring() from 1, hence the + 1; a point takes 8
        // bytes, so 3 points are 24. DISTINCT keeps an id listed twice from fetching its record
        // twice. The order by r.k matters because records and points are appended separately and
        // must stay in step. The xmin test is repeated as the page may have changed since the
        // first query.
        s.prepare(QStringLiteral("SELECT g.\"Page_Id\", substring(g.\"Cat\" FROM ix.\"Cat_Pos\"[r.k] + 1 FOR ix.\"Cat_Size\"[r.k]), "
                                 "substring(g.\"Pnt\" FROM ix.\"Pnt_Pos\"[r.k] + 1 FOR ix.\"Pnt_Num\"[r.k] * 8) "
                                 "FROM unnest(?::bigint[]) AS pg(id) JOIN \"GraphPage\" g ON g.\"Page_Id\" = pg.id "
                                 "JOIN \"GraphPage_Index\" ix ON ix.\"Page_Id\" = g.\"Page_Id\" AND ix.\"Page_Xmin\" = g.xmin "
                                 "CROSS JOIN LATERAL (SELECT DISTINCT x.k FROM unnest(?::bigint[]) AS w(id), "
                                 "unnest(array_positions(ix.\"Ids\", w.id)) AS x(k)) r ORDER BY g.\"Page_Id\", r.k"));
        s.addBindValue(idArray(indexed));
        s.addBindValue(wanted);
        if (!s.exec())
            return nullptr;
        // Pages that gave at least one row. An indexed page missing here is read whole, also when
        // its index lists none of the wanted ids.
        QSet<qint64> answered;
        while (s.next()) {
            auto& row = rows[s.value(0).toLongLong()];
            row.first += s.value(1).toByteArray();
            row.second += s.value(2).toByteArray();
            answered.insert(s.value(0).toLongLong());
        }
        // A page rewritten in between lost its index: read whole.
        for (qint64 id : indexed)
            if (!answered.contains(id))
                whole << id;
    }
    if (!read_pages_postgres(db, whole, &rows))
        return nullptr;
    // Whole pages bring along objects nobody asked for, so each object is checked against this
    // set.
    const QSet<qint64> wantedSet(ids.constBegin(), ids.constEnd());
    MGraphObjects* result = nullptr;
    // Follows pageIds rather than the hash, whose order is arbitrary, to keep the order of the
    // request.
    for (qint64 id : pageIds) {
        const auto it = rows.constFind(id);
        if (it == rows.constEnd())
            continue;
        MGraphPage page(id);
        page.cat = it.value().first;
        page.pnt = it.value().second;
        page.FillList(nullptr, nullptr);
        if (!page.objects || !page.objects->list)
            continue;
        // takeAt() moves the next object into slot i, so i advances only when an object stays.
        // With 5, 7, 9 and 7 wanted: 5 is passed, 7 is taken at 1, then 9 is looked at in that
        // same slot.
        for (int i = 0; i < page.objects->list->size();) {
            if (wantedSet.contains(page.objects->list->at(i)->Graph_Id)) {
                if (!result)
                    result = new MGraphObjects;
                result->append(page.objects->list->takeAt(i));
            } else {
                ++i;
            }
        }
    }
    return result;
}

// Returns the change time and sets user on the object; storing the time is left to the caller. For
// an object on several pages the lowest "Page_Id" decides. A failed query returns 0 and leaves
// user as it was, while a missing row also resets it to 0.
int MGraphObject::read_time_and_user_from_postgres(qint64 isf_go)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT \"ChangeTime\",\"User\" FROM \"Obj_Page\" WHERE \"Graph_Id\"=? ORDER BY \"Page_Id\" LIMIT 1"));
    q.addBindValue(isf_go);
    const QString what = QStringLiteral("int MGraphObject::read_time_and_user_from_postgres(qint64 isf_go) failed  with error : ");
    if (!q.exec()) {
        make_log_record(what + q.lastError().text() + QStringLiteral(".\n"));
        return 0;
    }
    if (!q.next()) {
        user = 0;
        make_log_record(what + QStringLiteral("no such go ") + QString::number(isf_go) + QStringLiteral(".\n"));
        return 0;
    }
    user = q.value(1).toLongLong();
    return q.value(0).toInt();
}

// Does for a whole list, in one query, what read_time_and_user_from_postgres() does for one
// object.
void set_time_to_gos(MGraphObjects* gos)
{
    QMutexLocker lock(&mapstore_lock());
    if (!gos || !gos->list || gos->list->isEmpty())
        return;
    QStringList parts;
    for (MGraphObject* o : *gos->list)
        parts << QString::number(o->Graph_Id);
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT \"Graph_Id\",\"ChangeTime\",\"User\" FROM \"Obj_Page\" WHERE \"Graph_Id\" = ANY(?::bigint[]) "
                             "ORDER BY \"Graph_Id\",\"Page_Id\""));
    q.addBindValue(QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}'));
    QHash<qint64, QPair<qint32, qint64>> rows;
    if (q.exec())
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            // Rows arrive by page within each id, so keeping the first picks the lowest page, as
            // the single-object read does.
            if (!rows.contains(id))
                rows.insert(id, qMakePair(q.value(1).toInt(), q.value(2).toLongLong()));
        }
    for (MGraphObject* o : *gos->list) {
        const auto it = rows.constFind(o->Graph_Id);
        if (it == rows.constEnd()) {
            o->changeTime = 0;
            o->user = 0;
            make_log_record(QStringLiteral("int MGraphObject::read_time_and_user_from_postgres(qint64 isf_go) failed  with error : "
                                           "no such go %1.\n")
                                .arg(o->Graph_Id));
            continue;
        }
        o->changeTime = it->first;
        o->user = it->second;
    }
}

namespace {

// Whether the routine is there, remembered per base: one catalogue look-up per base instead of one
// per call. A call of a routine dropped since fails, and the look-up is made again.
QHash<QString, bool>& routineKnown()
{
    // Shared by all callers without a mutex of its own; objects_by_graph_ids() touches it while
    // holding mapstore_lock().
    static QHash<QString, bool> known;
    return known;
}

} // namespace

// Prefers the routine and falls back to the SQL route. Unlike get_ObjsByGraphId(), it remembers
// the look-up and leaves change time and user unfilled.
MGraphObjects* objects_by_graph_ids(QList<qint64> ids)
{
    QMutexLocker lock(&mapstore_lock());
    const QSqlDatabase db = currentDatabase();
    const QString base = get_activeDb() + QLatin1Char('/') + db.databaseName();
    auto it = routineKnown().find(base);
    if (it == routineKnown().end())
        it = routineKnown().insert(base, routine_exists(QStringLiteral("spi_get_gobjs_in_bytearray")));
    if (it.value() && !ids.isEmpty()) {
        QByteArray reply;
        const int got = get_objs_byte_array(ids, &reply);
        if (got >= 0)
            return got ? objectsFromReply(reply) : nullptr;
        // The remembered answer is dropped before asking again, so the next call looks afresh. If
        // the routine is gone, this call still gets its objects through SQL.
        routineKnown().remove(base);
        if (routine_exists(QStringLiteral("spi_get_gobjs_in_bytearray")))
            return nullptr; // there, but it failed: logged
    }
    return get_ObjsByGraphId_library(ids);
}

// Asks the catalogue on every call, then adds change time and user to what was found. The caller
// owns the result.
MGraphObjects* get_ObjsByGraphId(QList<qint64> ids)
{
    QMutexLocker lock(&mapstore_lock());
    MGraphObjects* result = routine_exists(QStringLiteral("spi_get_gobjs_in_bytearray")) ? get_ObjsByGraphId_c_dll(ids)
                                                                                          : get_ObjsByGraphId_library(ids);
    if (result)
        set_time_to_gos(result);
    return result;
}
