// Saving route check rules and interception plans.

#include "servers/Routewatch/routewatch.h"

#include "common/tlog.h"

#include <QSqlError>
#include <QScopeGuard>
#include <QSqlQuery>

#include <map>
#include <memory>
#include <vector>

bool Routewatch::rewriteRouteSects(const RouteData* route)
{
    QSqlQuery del(db);
    del.prepare(QStringLiteral("DELETE FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = ?"));
    del.addBindValue(route->id);
    if (!del.exec()) {
        logSql(tr("Removing the sections of rule %1").arg(route->id), del);
        return false;
    }
    for (const RouteSectionData* s : route->sections) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"N_section\", \"Desc\", \"Id_graphobjs\", \"Chk_T_in\","
            " \"Chk_T_out\", \"Mess_on_in\", \"Mess_on_out\", \"DeltaT_in_ahead\", \"DeltaT_in_behind\","
            " \"DeltaT_out_ahead\", \"DeltaT_out_behind\") VALUES (?, ?, ?, ?::integer[], ?, ?, ?, ?, ?, ?, ?, ?)"));
        q.addBindValue(route->id);
        q.addBindValue(s->nSection);
        q.addBindValue(s->desc.isNull() ? QStringLiteral("") : s->desc);
        q.addBindValue(arrint2sqlstr(s->graphObjs));
        q.addBindValue(s->tIn);
        q.addBindValue(s->tOut);
        q.addBindValue(s->messOnIn);
        q.addBindValue(s->messOnOut);
        q.addBindValue(s->deltaTInAhead);
        q.addBindValue(s->deltaTInBehind);
        q.addBindValue(s->deltaTOutAhead);
        q.addBindValue(s->deltaTOutBehind);
        if (!q.exec()) {
            logSql(tr("Storing a section of rule %1").arg(route->id), q);
            return false;
        }
    }
    return true;
}

namespace {
bool sameRule(const RouteData& a, const RouteData& b)
{
    if (a.checkTimeType != b.checkTimeType || a.objects != b.objects || a.sections.size() != b.sections.size())
        return false;
    for (int i = 0; i < a.sections.size(); ++i)
        if (!a.sections.at(i)->sameDefinition(*b.sections.at(i)))
            return false;
    return true;
}
} // namespace

bool Routewatch::readLoadedRules(QDataStream& in, std::map<int, std::unique_ptr<RouteData>>& loaded)
{
    quint32 n = 0;
    in >> n;
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        RouteData* r = nullptr;
        in >> r;
        std::unique_ptr<RouteData> hold(r);
        if (in.status() == QDataStream::Ok)
            loaded[r->id] = std::move(hold);
    }
    return in.status() == QDataStream::Ok;
}

int Routewatch::staleRule(int code, int layer, const std::map<int, std::unique_ptr<RouteData>>& loaded)
{
    QMap<int, Route*> stored;
    auto drop = qScopeGuard([&] { qDeleteAll(stored); });
    // A layer is under one root only: its rule or its interception plan.
    if (!loadMapRoutes(stored, 2, {layer}) || (stored.isEmpty() && !loadMapRoutes(stored, 3, {layer})))
        return operative::RefusedNotStored;
    const Route* now = stored.value(layer, nullptr);
    const auto was = loaded.find(layer);
    if (was == loaded.end()) {
        // A new rule is made on none: one another user made meanwhile stays. An edit must name
        // what it was made on.
        return code > 0 ? (now ? int(operative::RefusedChanged) : 0) : int(operative::RefusedNotStored);
    }
    if (!now)
        return operative::RefusedGone;
    return sameRule(*now, *was->second) ? 0 : int(operative::RefusedChanged);
}

void Routewatch::fixRoutes(QDataStream& in, QDataStream& out, int userId)
{
    const bool admin = isAdmin(userId);
    const QHash<int, quint8> flags = admin ? QHash<int, quint8>() : layerFlags(userId);
    auto mayEdit = [&](int layer) { return admin || (flags.value(layer) & 2); };
    // A refused rule is named with its reason, so the client keeps it unsaved and says why.
    auto refuse = [&](int layer, int reason) {
        out << qint32(operative::SaveRefused) << qint32(layer) << qint32(reason);
    };
    auto layerExists = [&](int layer) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM \"OpChk_Layers\" WHERE \"Id\" = ?"));
        q.addBindValue(layer);
        return q.exec() && q.next();
    };
    // The rules first, then the deletions, then (from an editor that shows refusals) each edited
    // rule as it was loaded: an edit of a rule changed since is refused, not stored over it.
    std::vector<std::pair<qint32, std::unique_ptr<RouteData>>> items;
    while (in.status() == QDataStream::Ok) {
        qint32 code = -1;
        in >> code;
        if (in.status() != QDataStream::Ok || code == -1)
            break;
        if (code < -1)
            continue;
        RouteData* r = nullptr;
        in >> r;
        std::unique_ptr<RouteData> hold(r);
        if (in.status() != QDataStream::Ok)
            break; // a truncated rule is not stored
        items.emplace_back(code, std::move(hold));
    }
    QList<int> remove;
    if (in.status() == QDataStream::Ok)
        operative::readIntList(in, remove);
    std::map<int, std::unique_ptr<RouteData>> loaded;
    const bool checked = in.status() == QDataStream::Ok && !in.atEnd();
    if (checked && !readLoadedRules(in, loaded)) {
        logMessage(tr("Fix_routes of user %1: the loaded rules are cut; nothing stored").arg(userId));
        out << qint32(0) << qint32(0) << qint32(0);
        return;
    }
    QSet<int> written;
    for (const auto& item : items) {
        const qint32 code = item.first;
        RouteData* r = item.second.get();
        if (!mayEdit(r->id)) {
            logMessage(tr("Rule %1 not saved: user %2 may not edit the layer").arg(r->id).arg(userId));
            refuse(r->id, operative::RefusedNoRight);
            continue;
        }
        // One transaction per rule: its row and its sections together. The layer's row is held to
        // the commit: a rule of a layer deleted meanwhile would be stored under no layer at all,
        // and two saves at once of a layer without a row would each insert one.
        bool ok = db.transaction();
        if (ok && !layerHeld(r->id)) {
            db.rollback();
            logMessage(tr("Rule %1 not saved: its layer no longer exists").arg(r->id));
            refuse(r->id, operative::RefusedGone);
            continue;
        }
        // Made on the rule as loaded, read under the layer's lock: another user's rule stays.
        if (checked) {
            const int refusal = staleRule(code, r->id, loaded);
            if (refusal != 0) {
                db.rollback();
                logMessage(refusal == operative::RefusedGone
                               ? tr("Rule %1 not saved: another user deleted it since").arg(r->id)
                               : tr("Rule %1 not saved: another user changed it since").arg(r->id));
                refuse(r->id, refusal);
                continue;
            }
        }
        // The current row (greatest "T_start") is updated whether edited, in force or stopped; a
        // layer without rows gets its edited row.
        QSqlQuery up(db);
        up.prepare(QStringLiteral(
            "UPDATE \"OpChk_Routes\" SET \"Check_time_type\" = ?, \"Objects\" = ?::integer[] WHERE \"Seq\" ="
            " (SELECT \"Seq\" FROM \"OpChk_Routes\" WHERE \"Id_layer\" = ? ORDER BY \"T_start\" DESC, \"Seq\" DESC LIMIT 1)"));
        up.addBindValue(r->checkTimeType);
        up.addBindValue(arrint2sqlstr(r->objects));
        up.addBindValue(r->id);
        ok = ok && up.exec();
        if (ok && up.numRowsAffected() == 0) {
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\")"
                                       " VALUES (?, ?, ?::integer[])"));
            ins.addBindValue(r->id);
            ins.addBindValue(r->checkTimeType);
            ins.addBindValue(arrint2sqlstr(r->objects));
            ok = ins.exec();
            if (!ok)
                logSql(tr("Storing rule %1").arg(r->id), ins);
        } else if (!ok) {
            logSql(tr("Storing rule %1").arg(r->id), up);
        }
        ok = ok && rewriteRouteSects(r);
        if (ok && db.commit()) {
            written.insert(r->id);
        } else {
            db.rollback();
            refuse(r->id, operative::RefusedNotStored);
        }
    }
    QList<int> allowed;
    for (int id : qAsConst(remove)) {
        if (written.contains(id) || allowed.contains(id) || !layerExists(id))
            continue; // a rule written in this request keeps its new version; a gone one is gone
        // A delete named with the rule as loaded is made on it: one another user changed since stays.
        if (checked && loaded.count(id) != 0) {
            const int refusal = staleRule(0, id, loaded);
            if (refusal == operative::RefusedChanged || refusal == operative::RefusedNotStored) {
                logMessage(tr("Rule %1 not deleted: another user changed it since").arg(id));
                refuse(id, refusal);
                continue;
            }
        }
        if (mayEdit(id)) {
            allowed.append(id);
        } else {
            logMessage(tr("Rule %1 not deleted: user %2 may not edit the layer").arg(id).arg(userId));
            refuse(id, operative::RefusedNoRight);
        }
    }
    if (!allowed.isEmpty()) {
        const QVariant ids = arrint2sqlstr(allowed);
        bool ok = db.transaction();
        const QStringList statements{
            QStringLiteral("DELETE FROM \"OpChk_Routes\" WHERE \"T_start\" = 0 AND \"Id_layer\" = ANY(?::integer[])"),
            QStringLiteral("DELETE FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = ANY(?::integer[])"),
            QStringLiteral("UPDATE \"OpChk_Routes\" SET \"T_stop\" = ? WHERE \"T_start\" > 0 AND \"T_stop\" IS NULL"
                           " AND \"Id_layer\" = ANY(?::integer[])")};
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            q.prepare(sql);
            if (sql.startsWith(QLatin1String("UPDATE")))
                q.addBindValue(now());
            q.addBindValue(ids);
            if (ok && !q.exec()) {
                logSql(tr("Deleting rules"), q);
                ok = false;
            }
        }
        if (!(ok && db.commit())) {
            db.rollback();
            for (int id : qAsConst(allowed))
                refuse(id, operative::RefusedNotStored);
        }
    }
    routesLoaded = loadMapRoutes(mapRoutes, 2, {});
    routesLoaded = loadMapRoutes(mapPerehvat, 3, {}) && routesLoaded;
    out << qint32(0) << qint32(0) << qint32(0);
}

int Routewatch::createLayersRouteGObjs(QDataStream& in, QDataStream& out, int userId)
{
    qint32 parentId = 0, objectsLayer = 0;
    QString name;
    RouteData* r = nullptr;
    in >> parentId >> name >> r;
    std::unique_ptr<RouteData> route(r);
    in >> objectsLayer;
    QList<GraphObData*> objects;
    in >> objects;
    auto cleanup = qScopeGuard([&] { qDeleteAll(objects); });
    int result = 0;
    if (in.status() != QDataStream::Ok || !route)
        result = -1;
    else if (route->sections.isEmpty())
        result = -2;
    else if (!isAdmin(userId))
        result = -3; // administrators only
    if (result == 0 && parentId <= 0)
        result = -3;
    // The layer, its objects, its rule row and its sections are one change: a part that fails
    // leaves none of it, nor the parent's content moved into a layer that is not there.
    if (result == 0 && !db.transaction()) {
        logMessage(tr("Creating a layer with its rule: no transaction: %1").arg(db.lastError().text()));
        result = -3;
    }
    if (result == 0) {
        route->id = insertLayer(name, parentId, true);
        bool ok = route->id >= 0;
        if (!ok)
            result = -3;
        if (ok && !objects.isEmpty() && !layerHeld(objectsLayer)) {
            logMessage(tr("Creating a layer with its rule: the objects' layer %1 no longer exists").arg(objectsLayer));
            ok = false;
            result = -4;
        }
        for (GraphObData* o : qAsConst(objects)) {
            if (!ok)
                break;
            QByteArray props;
            {
                QDataStream ps(&props, QIODevice::WriteOnly);
                operative::setProtocolVersion(ps);
                ps << o->props;
            }
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id_layer\", \"Type\", \"Desc\", \"Points\","
                                     " \"Map_props\") VALUES (?, ?, ?, ?::path, ?) RETURNING \"Id\""));
            q.addBindValue(objectsLayer);
            q.addBindValue(o->type);
            q.addBindValue(o->desc);
            q.addBindValue(trace2Path(o));
            q.addBindValue(props);
            if (!(q.exec() && q.next())) {
                logSql(tr("Storing a graphic object"), q);
                ok = false;
                result = -4;
                break;
            }
            route->sections.first()->graphObjs.append(q.value(0).toInt());
        }
        if (ok) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\")"
                                     " VALUES (?, ?, ?::integer[])"));
            q.addBindValue(route->id);
            q.addBindValue(route->checkTimeType);
            q.addBindValue(arrint2sqlstr(route->objects));
            if (!q.exec()) {
                logSql(tr("Storing rule %1").arg(route->id), q);
                ok = false;
                result = -5;
            }
        }
        if (ok && !rewriteRouteSects(route.get())) {
            ok = false;
            result = -6;
        }
        if (ok && !db.commit()) {
            logMessage(tr("Creating a layer with its rule: commit failed: %1").arg(db.lastError().text()));
            ok = false;
            result = -6; // the last step did not last
        }
        if (ok) {
            tellRightsChanged(); // the new layer holds its parent's rights
            reloadLayers();
        } else {
            db.rollback();
        }
    }
    out << qint32(result);
    if (result == 0)
        out << static_cast<const RouteData*>(route.get());
    return result;
}
