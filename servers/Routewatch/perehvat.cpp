// Interception plans: closings of plan sections by patrols, the comments of a run of a plan, and
// the plan content of the layer tree.

#include "servers/Routewatch/routewatch.h"

#include "common/servertexts.h"
#include "common/tlog.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <limits>

namespace {
const int kInterceptLayerType = 2;
const QString kSep = QStringLiteral("^^^ ");

// A plan's time limit in seconds; a plan always carries it as its first object, the default
// stands in for one that lost it.
qint64 planLimit(const Route* plan)
{
    const int minutes = plan->objects.isEmpty() ? RouteData::timedefPerehvat : plan->objects.first();
    return qint64(minutes) * 60;
}

void writeClosed(QDataStream& out, const Route* plan, int section, const QString& patrol, quint32 closed)
{
    const qint64 lateness = qint64(closed) - planLimit(plan) - qint64(plan->tStart);
    out << true << qint32(plan->id) << qint32(section) << patrol << qint32(closed) << qint32(lateness);
}

void markClosed(Route* plan, int section)
{
    for (RouteSectionData* s : plan->sections) {
        if (s->nSection == section) {
            s->state = 2;
            break;
        }
    }
}
} // namespace

bool Routewatch::mayObservePlan(int userId, int planId)
{
    return hasRight(userId, kInterceptLayerType, planId, {201, 205});
}

void Routewatch::getPerehvat(int layerId, QDataStream& out) const
{
    const Route* plan = mapPerehvat.value(layerId, nullptr);
    if (!plan) {
        out << false;
        return;
    }
    out << true << static_cast<const RouteData*>(plan) << plan->reason << plan->result;
}

void Routewatch::loadPerehvatState(Route* plan, QDataStream& out)
{
    if (!plan) {
        out << false;
        return;
    }
    for (RouteSectionData* s : plan->sections)
        s->state = 0;
    if (plan->modeCheck == 1) {
        // Rows of the running run only; open comment rows have "Closed_T" 0 and never match.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT \"N_section\", \"Closed_T\", \"Patrol\" FROM \"OpChk_Perehvat\""
                                 " WHERE \"Closed_T\" >= ? AND \"Id_route\" = ? AND \"N_section\" >= 0 ORDER BY \"Seq\""));
        q.addBindValue(qint64(plan->tStart));
        q.addBindValue(plan->id);
        if (!q.exec())
            logSql(tr("Reading the closings of plan %1").arg(plan->id), q);
        while (q.isActive() && q.next()) {
            const int section = q.value(0).toInt();
            markClosed(plan, section);
            writeClosed(out, plan, section, q.value(2).toString(), quint32(q.value(1).toLongLong()));
        }
    }
    out << false;
}

// A section is closed once per run: of two operators closing it, the later is refused and shown
// the closing stored. A patrol change may name, trailing, the patrol it starts from; then one made
// meanwhile by another operator is not overwritten, and the change is answered why it was not
// stored (empty when it was). A request without that field is stored and answered as before.
bool Routewatch::closePerehvatSection(QDataStream& out, int planId, int section, unsigned time,
                                      const QString& patrol, const QString* from)
{
    Route* plan = mapPerehvat.value(planId, nullptr);
    auto finish = [&](bool ok, const char* reason) {
        out << false;
        if (from)
            out << QString::fromLatin1(ok ? "" : reason);
        return ok;
    };
    if (!db.transaction()) {
        logMessage(tr("Recording a closing of plan %1: no transaction: %2").arg(planId).arg(db.lastError().text()));
        return finish(false, "the database did not store it");
    }
    QSqlQuery lock(db);
    lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('\"OpChk_Perehvat\"'), ?)"));
    lock.addBindValue(planId);
    // The closing stored for the section in this run, or at the moment named.
    QSqlQuery stored(db);
    if (time != 0) {
        stored.prepare(QStringLiteral("SELECT \"Patrol\", \"Closed_T\" FROM \"OpChk_Perehvat\" WHERE \"Closed_T\" = ?"
                                      " AND \"Id_route\" = ? AND \"N_section\" = ? ORDER BY \"Seq\" LIMIT 1"));
        stored.addBindValue(qint64(time));
    } else {
        stored.prepare(QStringLiteral("SELECT \"Patrol\", \"Closed_T\" FROM \"OpChk_Perehvat\" WHERE \"Closed_T\" > 0"
                                      " AND \"Closed_T\" >= ? AND \"Id_route\" = ? AND \"N_section\" = ? ORDER BY \"Seq\" LIMIT 1"));
        // Only a running plan has a run to close its section in once.
        stored.addBindValue(plan && plan->modeCheck == 1 ? qint64(plan->tStart) : std::numeric_limits<qint64>::max());
    }
    stored.addBindValue(planId);
    stored.addBindValue(section);
    if (!lock.exec() || !stored.exec()) {
        logSql(tr("Reading a closing of plan %1").arg(planId), lock.isActive() ? stored : lock);
        db.rollback();
        return finish(false, "the database could not be read");
    }
    const bool found = stored.next();
    auto refuseShowingStored = [&](const char* reason) {
        db.rollback();
        if (found && plan)
            writeClosed(out, plan, section, stored.value(0).toString(), quint32(stored.value(1).toLongLong()));
        return finish(false, reason);
    };
    if (time == 0 && found) {
        logMessage(tr("Closing of section %1 of plan %2 refused: it is closed already").arg(section).arg(planId));
        return refuseShowingStored("the section was closed by someone else meanwhile");
    }
    if (time != 0 && !found)
        return refuseShowingStored("no such closing (the run was restarted?)");
    if (time != 0 && from && stored.value(0).toString() != *from) {
        logMessage(tr("Patrol of section %1 of plan %2 not changed: someone else changed it meanwhile")
                       .arg(section).arg(planId));
        return refuseShowingStored("the patrol was changed by someone else meanwhile");
    }
    QSqlQuery q(db);
    if (time != 0) {
        q.prepare(QStringLiteral("UPDATE \"OpChk_Perehvat\" SET \"Patrol\" = ? WHERE \"Closed_T\" = ?"
                                 " AND \"Id_route\" = ? AND \"N_section\" = ?"));
        q.addBindValue(patrol);
        q.addBindValue(qint64(time));
        q.addBindValue(planId);
        q.addBindValue(section);
    } else {
        time = unsigned(now());
        q.prepare(QStringLiteral("INSERT INTO \"OpChk_Perehvat\" (\"Patrol\", \"Closed_T\", \"Id_route\", \"N_section\")"
                                 " VALUES (?, ?, ?, ?)"));
        q.addBindValue(patrol);
        q.addBindValue(qint64(time));
        q.addBindValue(planId);
        q.addBindValue(section);
    }
    if (!q.exec()) {
        logSql(tr("Recording a closing of plan %1").arg(planId), q);
        db.rollback();
        return finish(false, "the database did not store it");
    }
    if (!db.commit()) {
        logMessage(tr("Recording a closing of plan %1: commit failed: %2").arg(planId).arg(db.lastError().text()));
        db.rollback();
        return finish(false, "the database did not store it");
    }
    if (plan) {
        markClosed(plan, section);
        writeClosed(out, plan, section, patrol, time);
    }
    return finish(true, "");
}

bool Routewatch::fixPerehvatComments(int planId, int section, unsigned time, const QString& text, const QString* from,
                                     QString* why)
{
    auto refuse = [&](const char* reason) {
        if (why)
            *why = QString::fromLatin1(reason);
        return false;
    };
    if (time != 0) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE \"OpChk_Perehvat\" SET \"Closed_T\" = ? WHERE \"Closed_T\" = 0"
                                 " AND \"Id_route\" = ? AND \"N_section\" < 0"));
        q.addBindValue(qint64(time));
        q.addBindValue(planId);
        if (!q.exec()) {
            logSql(tr("Closing the comments of plan %1").arg(planId), q);
            return false;
        }
        return true;
    }
    if (section != -1 && section != -2)
        return refuse("no such text of a plan");
    // The old text and the new one change together, under the plan's row held to the commit: a
    // second comment at once would miss this one's new row in its deletion and leave two.
    bool ok = db.transaction();
    QSqlQuery lock(db);
    lock.prepare(QStringLiteral("SELECT 1 FROM \"OpChk_Layers\" WHERE \"Id\" = ? FOR UPDATE"));
    lock.addBindValue(planId);
    if (ok && (!lock.exec() || !lock.next())) {
        db.rollback();
        logMessage(tr("Comment of plan %1 not saved: the plan no longer exists").arg(planId));
        return refuse("the plan no longer exists");
    }
    // Made on the text as loaded: one another operator stored meanwhile stays.
    if (ok && from) {
        QSqlQuery stored(db);
        stored.prepare(QStringLiteral("SELECT \"Patrol\" FROM \"OpChk_Perehvat\" WHERE \"Closed_T\" = 0 AND \"Id_route\" = ?"
                                      " AND \"N_section\" = ? ORDER BY \"Seq\" DESC LIMIT 1"));
        stored.addBindValue(planId);
        stored.addBindValue(section);
        if (!stored.exec()) {
            logSql(tr("Reading a comment of plan %1").arg(planId), stored);
            db.rollback();
            return refuse("the database could not be read");
        }
        const QString now = stored.next() ? stored.value(0).toString() : QString();
        if (now != *from) {
            db.rollback();
            logMessage(tr("Comment of plan %1 not saved: another user changed it since").arg(planId));
            return refuse("another user changed the text since it was loaded");
        }
    }
    QSqlQuery del(db);
    del.prepare(QStringLiteral("DELETE FROM \"OpChk_Perehvat\" WHERE \"Closed_T\" = 0 AND \"Id_route\" = ?"
                               " AND \"N_section\" = ?"));
    del.addBindValue(planId);
    del.addBindValue(section);
    ok = ok && del.exec();
    if (ok && !text.isEmpty()) {
        QSqlQuery ins(db);
        ins.prepare(QStringLiteral("INSERT INTO \"OpChk_Perehvat\" (\"Patrol\", \"Closed_T\", \"Id_route\", \"N_section\")"
                                   " VALUES (?, 0, ?, ?)"));
        ins.addBindValue(text);
        ins.addBindValue(planId);
        ins.addBindValue(section);
        ok = ins.exec();
        if (!ok)
            logSql(tr("Storing a comment of plan %1").arg(planId), ins);
    } else if (!ok) {
        logSql(tr("Removing a comment of plan %1").arg(planId), del);
    }
    if (ok && db.commit())
        return true;
    db.rollback();
    return refuse("the database did not store it");
}

void Routewatch::loadPlanComments()
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral(
            "SELECT \"Id_route\", \"N_section\", \"Patrol\" FROM \"OpChk_Perehvat\""
            " WHERE \"Closed_T\" = 0 AND \"N_section\" IN (-1, -2) ORDER BY \"Seq\""))) {
        logSql(tr("Reading the plan comments"), q);
        return;
    }
    while (q.next()) {
        Route* plan = mapPerehvat.value(q.value(0).toInt(), nullptr);
        if (!plan)
            continue;
        (q.value(1).toInt() == -1 ? plan->reason : plan->result) = q.value(2).toString();
    }
}

// The plan's layer and its plan row in one transaction: a layer stored alone would pass for the
// plan on every later request, which then makes no plan row.
bool Routewatch::makeDefaultPlan(const QString& name)
{
    if (!db.transaction()) {
        logMessage(tr("Storing the default plan: no transaction: %1").arg(db.lastError().text()));
        return false;
    }
    // The plans' root row is held to the commit and the plans looked for again under it: another
    // instance making the default plan meanwhile would go unseen and there would be two. When
    // one is there now, that one is the plan.
    QSqlQuery root(db);
    if (!root.exec(QStringLiteral("SELECT 1 FROM \"OpChk_Layers\" WHERE \"Id\" = 3 FOR UPDATE"))
        || !root.exec(QStringLiteral("SELECT 1 FROM \"OpChk_Layers\" WHERE \"Id_parent\" = 3 AND \"Id\" <> 3 LIMIT 1"))) {
        logSql(tr("Storing the default plan"), root);
        db.rollback();
        return false;
    }
    if (root.next()) {
        db.rollback();
        routesLoaded = loadMapRoutes(mapPerehvat, 3, {}) && routesLoaded;
        return true;
    }
    auto plan = std::make_unique<Route>(0);
    plan->checkTimeType = RouteData::PlanPerehvat;
    plan->objects = {RouteData::timedefPerehvat};
    plan->tStop = 4294967295u;
    plan->desc = name;
    plan->id = insertLayer(name, 3, true);
    bool ok = plan->id > 0;
    if (ok) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\")"
                                 " VALUES (?, ?, ?::integer[])"));
        q.addBindValue(plan->id);
        q.addBindValue(plan->checkTimeType);
        q.addBindValue(arrint2sqlstr(plan->objects));
        ok = q.exec();
        if (!ok)
            logSql(tr("Storing the default plan"), q);
    }
    if (ok && !db.commit()) {
        logMessage(tr("Storing the default plan: commit failed: %1").arg(db.lastError().text()));
        ok = false;
    }
    if (!ok) {
        db.rollback();
        return false;
    }
    tellRightsChanged(); // the plan's layer holds the root's rights
    reloadLayers();
    const int layer = plan->id;
    delete mapPerehvat.take(layer);
    mapPerehvat.insert(layer, plan.release());
    return true;
}

void Routewatch::getPerehvatCommand(int userId, QByteArray& answerBytes)
{
    routesLoaded = loadMapRoutes(mapPerehvat, 3, {}) && routesLoaded;
    loadPlanComments();
    auto writeTree = [&] {
        answerBytes.clear();
        QDataStream out(&answerBytes, QIODevice::WriteOnly);
        operative::setProtocolVersion(out);
        return getLayers(3, userId, out, [this](int l, QDataStream& s) { getPerehvat(l, s); });
    };
    if (writeTree() == 0) {
        // No plan at all: the server makes the default one, a plan of its own. Its name is stored
        // in no language: each client shows it in its own.
        const QString name = ServerTexts::defaultPlanKey();
        if (makeDefaultPlan(name))
            writeTree();
    }
    send(QByteArrayLiteral("Get_perehvat"), QByteArrayLiteral("Get_perehvat"), answerBytes, userId);
    const bool admin = isAdmin(userId);
    const QHash<int, quint8> flags = admin ? QHash<int, quint8>() : layerFlags(userId);
    for (Route* plan : qAsConst(mapPerehvat)) {
        if (!admin && flags.value(plan->id) == 0)
            continue; // plans the user may not observe stay unseen
        QByteArray state;
        QDataStream out(&state, QIODevice::WriteOnly);
        operative::setProtocolVersion(out);
        loadPerehvatState(plan, out);
        send(QByteArrayLiteral("Update_sects_perehvat"), QByteArrayLiteral("Update_sects_perehvat"), state, userId);
    }
}
