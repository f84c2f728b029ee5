// Alarm zones, alarm rows and the alarm journal.

#include "servers/Routewatch/routewatch.h"

#include "common/tlog.h"

#include <QSqlError>
#include <QSqlQuery>

bool Routewatch::loadAlarmZones()
{
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT \"Id_route\", \"Id_graphobjs\" FROM \"OpChk_RouteSects\" ORDER BY \"Seq\""))) {
        logSql(tr("Reading the alarm zones"), q);
        return false;
    }
    QMap<int, QList<int>> fresh;
    while (q.next()) {
        QList<int> ids;
        sqlstr2arrint(q.value(1), ids);
        if (!ids.isEmpty())
            fresh.insert(q.value(0).toInt(), ids);
    }
    mapAZone2IdGObjs = fresh;
    return true;
}

bool Routewatch::loadAlarmZonesToIdConnect()
{
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral(
            "WITH RECURSIVE laybase(id, id_base, depth) AS ("
            " SELECT \"Id\", \"Id_parent\", 0 FROM \"OpChk_Layers\""
            " UNION ALL SELECT laybase.id, l.\"Id_parent\", laybase.depth + 1 FROM \"OpChk_Layers\" l"
            " JOIN laybase ON l.\"Id\" = laybase.id_base WHERE laybase.depth < 64)"
            " SELECT DISTINCT id, ARRAY(SELECT DISTINCT perm.\"Id_connect\" FROM \"Person_Setup\" perm"
            "  WHERE perm.\"Type\" = 2 AND perm.\"Id_PersProp\" <> 0 AND perm.\"Id_object\" = laybase.id)"
            " FROM laybase WHERE id_base = 4"))) {
        logSql(tr("Reading the alarm zone users"), q);
        return false;
    }
    QMap<int, QList<int>> fresh;
    while (q.next()) {
        QList<int> users;
        sqlstr2arrint(q.value(1), users);
        if (!users.isEmpty())
            fresh.insert(q.value(0).toInt(), users);
    }
    mapAZone2IdConnects = fresh;
    return true;
}

bool Routewatch::checkPosInAlarmZones(QList<int>& users, int x, int y) const
{
    users.clear();
    QSet<int> hits;
    for (auto zone = mapAZone2IdGObjs.cbegin(); zone != mapAZone2IdGObjs.cend(); ++zone) {
        for (int id : zone.value()) {
            bool in = hits.contains(id);
            if (!in) {
                const GraphObData* o = mapGObjs.value(id, nullptr);
                if (o && objectContains(o, x, y)) {
                    hits.insert(id);
                    in = true;
                }
            }
            if (in) {
                users.append(mapAZone2IdConnects.value(zone.key()));
                break; // one zone lists its users once
            }
        }
    }
    return !users.isEmpty();
}

void Routewatch::checkPosAlarm(const QByteArray& textBytes, const MobData& m)
{
    QList<int> users;
    if (!checkPosInAlarmZones(users, m.sens_1, m.sens_2))
        return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT DISTINCT \"Id_connect\" FROM \"Person_Setup\" WHERE \"Id_object\" = ?"
                             " AND \"Id_PersProp\" = 201 AND \"Type\" = 1 AND \"Id_connect\" = ANY(?::integer[])"
                             " ORDER BY \"Id_connect\""));
    q.addBindValue(m.id);
    q.addBindValue(arrint2sqlstr(users));
    if (!q.exec()) {
        logSql(tr("Reading who may observe object %1").arg(m.id), q);
        return;
    }
    const QString text = QString::fromUtf8(textBytes);
    while (q.next()) {
        const int user = q.value(0).toInt();
        PendingAlarm p{quint32(m.time_unix), m.id, text, m.sens_1, m.sens_2, user};
        pendingAlarms.append(p);
    }
    // A database away for long must not take the memory: the oldest waiting alarms go first.
    if (pendingAlarms.size() > maxPendingAlarms) {
        const int dropped = pendingAlarms.size() - maxPendingAlarms;
        pendingAlarms.erase(pendingAlarms.begin(), pendingAlarms.begin() + dropped);
        logMessage(tr("%1 alarms waiting for the database dropped (at most %2 wait)").arg(dropped).arg(maxPendingAlarms));
    }
    retryPendingAlarms();
}

void Routewatch::retryPendingAlarms()
{
    QList<PendingAlarm> left;
    for (const PendingAlarm& p : qAsConst(pendingAlarms)) {
        // After a failure the rest wait too, in order: one failed statement per pass.
        const int alarm = left.isEmpty()
            ? alarmsFix(0, p.time, p.object, 1, p.text, quint32(p.x), quint32(p.y), p.user)
            : 0;
        if (alarm == 0) {
            // Not stored: kept and tried again on the tick, never written twice.
            left.append(p);
            continue;
        }
        QByteArray record;
        QDataStream s(&record, QIODevice::WriteOnly);
        operative::setProtocolVersion(s);
        const QByteArray name = mapObjsName.contains(p.object)
            ? mapObjsName.value(p.object)
            : QStringLiteral("(key obj=%1)").arg(p.object).toUtf8();
        s << qint32(alarm) << qint32(p.time) << qint32(p.object) << qint32(1) << p.text << qint32(p.x) << qint32(p.y)
          << name;
        send(QByteArrayLiteral("Check_pos_in_alarmzones"), QByteArrayLiteral("Check_pos_in_alarmzones"), record, p.user);
    }
    pendingAlarms = left;
}

int Routewatch::alarmsFix(int alarm, quint32 time, int object, int status, const QString& text, quint32 x,
                          quint32 y, int user)
{
    QSqlQuery q(db);
    if (alarm != 0)
        q.prepare(QStringLiteral("INSERT INTO archive.\"Alarms\" (\"Time_unix\", \"Id_object\", \"Status\","
                                 " \"Id_connection\", \"Text\", \"X\", \"Y\", \"Alarm\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
                                 " RETURNING \"Alarm\""));
    else
        q.prepare(QStringLiteral("INSERT INTO archive.\"Alarms\" (\"Time_unix\", \"Id_object\", \"Status\","
                                 " \"Id_connection\", \"Text\", \"X\", \"Y\") VALUES (?, ?, ?, ?, ?, ?, ?)"
                                 " RETURNING \"Alarm\""));
    q.addBindValue(qint32(time));
    q.addBindValue(object);
    q.addBindValue(status);
    q.addBindValue(user);
    q.addBindValue(text);
    q.addBindValue(qint32(x));
    q.addBindValue(qint32(y));
    if (alarm != 0)
        q.addBindValue(alarm);
    if (!q.exec() || !q.next()) {
        logSql(tr("Storing an alarm of object %1").arg(object), q);
        return 0;
    }
    const int id = q.value(0).toInt();
    if (status == 0) {
        QSqlQuery c(db);
        c.prepare(QStringLiteral("SELECT \"ExecBy\" FROM \"Commands\" WHERE \"Id_object\" = ? AND \"Name\" LIKE 'alarm_off'"));
        c.addBindValue(object);
        if (c.exec() && c.next()) {
            QByteArray target, data;
            {
                QDataStream s(&target, QIODevice::WriteOnly);
                operative::setProtocolVersion(s);
                s << c.value(0).toByteArray() << QByteArrayLiteral("alarm_off");
            }
            {
                QDataStream s(&data, QIODevice::WriteOnly);
                operative::setProtocolVersion(s);
                s << qint32(object) << qint32(0) << qint32(0);
            }
            send(QByteArrayLiteral("MessageToServerPlugin"), target, data, -1);
        }
    }
    return id;
}

bool Routewatch::alarmsFix(QDataStream& answer, QDataStream& request, int user)
{
    qint32 alarm = 0, object = 0, status = 0;
    quint32 time = 0, x = 0, y = 0;
    QString text;
    request >> alarm >> time >> object >> status >> text >> x >> y;
    // A journal that shows refusals names, after the record, the status its change starts from:
    // another window of the user may have moved the alarm on since, and that change must not be
    // undone. Such a journal is answered why a change was not stored; an older one sends nothing
    // more and is stored and answered as before.
    qint32 from = 0;
    const bool checked = !request.atEnd();
    if (checked)
        request >> from;
    if (request.status() != QDataStream::Ok)
        return false;
    auto refuse = [&](const char* reason, int stored) {
        if (!checked)
            return false;
        answer << qint32(alarm) << QString::fromLatin1(reason) << qint32(stored);
        return true;
    };
    if (alarm == 0) {
        if (!hasRight(user, 1, object, {201})) {
            logMessage(tr("No alarm for object %1: user %2 may not observe it").arg(object).arg(user));
            return false;
        }
        const int result = alarmsFix(alarm, time, object, status, text, x, y, user);
        if (result == 0)
            return refuse("the database did not store it", -1);
        answer << qint32(result);
        if (checked)
            answer << QString() << qint32(status);
        return true;
    }
    // An existing alarm: only its owner changes it, and the object is the stored one. The check
    // and the new row are one transaction, the alarm locked, so two windows cannot both pass it.
    if (!db.transaction()) {
        logMessage(tr("Changing alarm %1: no transaction: %2").arg(alarm).arg(db.lastError().text()));
        return refuse("the database did not store it", -1);
    }
    QSqlQuery lock(db);
    lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('archive.\"Alarms\"'), ?)"));
    lock.addBindValue(alarm);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"Id_connection\", \"Id_object\", \"Status\" FROM archive.\"Alarms\""
                             " WHERE \"Alarm\" = ? ORDER BY \"Id\" DESC LIMIT 1"));
    q.addBindValue(alarm);
    if (!lock.exec() || !q.exec()) {
        logSql(tr("Reading alarm %1").arg(alarm), lock.isActive() ? q : lock);
        db.rollback();
        return refuse("the database could not be read", -1);
    }
    if (!q.next() || q.value(0).toInt() != user) {
        db.rollback();
        logMessage(tr("Alarm %1 not changed: it is not an alarm of user %2").arg(alarm).arg(user));
        return refuse("no such alarm of this user", -1);
    }
    object = q.value(1).toInt();
    const int stored = q.value(2).toInt();
    if (checked && stored != from) {
        db.rollback();
        logMessage(tr("Alarm %1 not changed: its status is %2 since another window changed it, not %3")
                       .arg(alarm).arg(stored).arg(from));
        return refuse("the alarm was changed in another window since it was loaded", stored);
    }
    const int result = alarmsFix(alarm, time, object, status, text, x, y, user);
    if (result == 0 || !db.commit()) {
        db.rollback();
        return refuse("the database did not store it", stored);
    }
    answer << qint32(result);
    if (checked)
        answer << QString() << qint32(status);
    return true;
}

bool Routewatch::alarmsGet(QDataStream& out, int userId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "SELECT a.\"Alarm\", a.\"Time_unix\", a.\"Id_object\", a.\"Status\", a.\"Text\", a.\"X\", a.\"Y\", c.\"Value\""
        " FROM archive.\"Alarms\" a"
        " JOIN (SELECT max(\"Id\") maxid FROM archive.\"Alarms\" GROUP BY \"Alarm\") b ON a.\"Id\" = b.maxid"
        " LEFT JOIN \"Objects_property\" c ON c.\"Name\" = 'name' AND a.\"Id_object\" = c.\"Id_objects\""
        " WHERE a.\"Status\" <> 0 AND a.\"Id_connection\" = ? ORDER BY a.\"Time_unix\", a.\"Alarm\""));
    q.addBindValue(userId);
    if (!q.exec()) {
        logSql(tr("Reading the alarms"), q);
        return false;
    }
    QList<QByteArray> rows;
    while (q.next()) {
        QByteArray row;
        QDataStream s(&row, QIODevice::WriteOnly);
        operative::setProtocolVersion(s);
        const int object = q.value(2).toInt();
        const QByteArray name = q.isNull(7) ? QStringLiteral("(key obj=%1)").arg(object).toUtf8() : q.value(7).toByteArray();
        s << qint32(q.value(0).toInt()) << qint32(q.value(1).toInt()) << qint32(object) << qint32(q.value(3).toInt())
          << q.value(4).toString() << qint32(q.value(5).toInt()) << qint32(q.value(6).toInt()) << name;
        rows.append(row);
    }
    out << qint32(rows.size());
    for (const QByteArray& r : qAsConst(rows))
        out.writeRawData(r.constData(), r.size());
    return true;
}

bool Routewatch::alarmsFixComment(QDataStream& in, int userId, QString* why)
{
    qint32 op = 0, status = 0;
    QString text;
    in >> op >> status >> text;
    // An edit (op 3) names the text it replaces after the new one.
    QString replaced;
    if (op == 3)
        in >> replaced;
    if (in.status() != QDataStream::Ok || status < 0)
        return false;
    if ((op == 2 || op == 3) && userId != -1 && !isAdmin(userId)) {
        logMessage(tr("Deleting an alarm comment refused: user %1 is not an administrator").arg(userId));
        return false;
    }
    if (op < 1 || op > 3)
        return false;
    // The check for the text and the write go in one transaction, under a lock no other writer of
    // comments passes until the commit: two instances at once would each find the text missing
    // and both store it. LOCK cannot be prepared; it holds no values.
    if (!db.transaction()) {
        logMessage(tr("%1 failed: %2").arg(tr("Changing the alarm comments"), db.lastError().text()));
        return false;
    }
    QSqlQuery lock(db);
    bool ok = lock.exec(QStringLiteral("LOCK TABLE \"AlarmComments\" IN SHARE ROW EXCLUSIVE MODE"));
    if (!ok)
        logSql(tr("Changing the alarm comments"), lock);
    ok = ok && (op == 3 ? replaceAlarmComment(status, replaced, text, why) : addOrDeleteAlarmComment(op, status, text));
    if (ok && !db.commit()) {
        logMessage(tr("%1 failed: %2").arg(tr("Changing the alarm comments"), db.lastError().text()));
        ok = false;
    }
    if (!ok)
        db.rollback();
    // A refused edit is answered too, with the list as stored and why.
    return ok || !why->isEmpty();
}

// A text is kept once per status, and a delete takes one row: an edit of one of two equal rows
// (stored before that) changes that one alone.
bool Routewatch::addOrDeleteAlarmComment(qint32 op, qint32 status, const QString& text)
{
    QSqlQuery q(db);
    if (op == 1)
        q.prepare(QStringLiteral("INSERT INTO \"AlarmComments\" (\"Status\", \"Text\") SELECT ?, ?"
                                 " WHERE NOT EXISTS (SELECT 1 FROM \"AlarmComments\" WHERE \"Status\" = ? AND \"Text\" = ?)"));
    else
        q.prepare(QStringLiteral("DELETE FROM \"AlarmComments\" WHERE \"Id\" = (SELECT min(\"Id\") FROM \"AlarmComments\""
                                 " WHERE \"Status\" = ? AND \"Text\" = ?)"));
    q.addBindValue(status);
    q.addBindValue(text);
    if (op == 1) {
        q.addBindValue(status);
        q.addBindValue(text);
    }
    if (!q.exec()) {
        logSql(tr("Changing the alarm comments"), q);
        return false;
    }
    return true;
}

// The row keeps its place in the list (its id): a delete and an insert would move it to the end,
// and the next quick double click would edit another comment. A text the status already holds
// is not stored twice: then the edited row goes.
bool Routewatch::replaceAlarmComment(qint32 status, const QString& replaced, const QString& text, QString* why)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT count(*) FROM \"AlarmComments\" WHERE \"Status\" = ? AND \"Text\" = ?"));
    q.addBindValue(status);
    q.addBindValue(text);
    if (!q.exec() || !q.next()) {
        logSql(tr("Changing the alarm comments"), q);
        return false;
    }
    const bool taken = q.value(0).toInt() > 0 && text != replaced;
    QSqlQuery c(db);
    c.prepare(taken ? QStringLiteral("DELETE FROM \"AlarmComments\" WHERE \"Id\" = (SELECT min(\"Id\") FROM \"AlarmComments\""
                                     " WHERE \"Status\" = ? AND \"Text\" = ?)")
                    : QStringLiteral("UPDATE \"AlarmComments\" SET \"Text\" = ? WHERE \"Id\" = (SELECT min(\"Id\") FROM"
                                     " \"AlarmComments\" WHERE \"Status\" = ? AND \"Text\" = ?)"));
    if (!taken)
        c.addBindValue(text);
    c.addBindValue(status);
    c.addBindValue(replaced);
    if (!c.exec()) {
        logSql(tr("Changing the alarm comments"), c);
        return false;
    }
    // The text the edit was made on is gone (edited or deleted meanwhile): nothing was changed.
    if (c.numRowsAffected() <= 0) {
        *why = QStringLiteral("the comment was changed by someone else since it was loaded");
        logMessage(tr("Editing alarm comment \"%1\" refused: %2").arg(replaced, *why));
        return false;
    }
    return true;
}

bool Routewatch::alarmsLoadComments(QDataStream& out)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT \"Status\", \"Text\" FROM \"AlarmComments\" ORDER BY \"Status\", \"Id\""))) {
        logSql(tr("Reading the alarm comments"), q);
        return false;
    }
    QList<QPair<int, QString>> rows;
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toString()});
    out << qint32(rows.size());
    for (const auto& r : qAsConst(rows))
        out << qint32(r.first) << r.second;
    return true;
}

void Routewatch::fixAlarmZones(QDataStream& in, QDataStream& out, int userId)
{
    struct Change
    {
        qint32 op = 0, zone = 0;
        QList<int> ids;
    };
    QList<Change> changes;
    while (in.status() == QDataStream::Ok) {
        bool more = false;
        in >> more;
        if (in.status() != QDataStream::Ok || !more)
            break;
        Change c;
        in >> c.op >> c.zone;
        operative::readIntList(in, c.ids);
        if (in.status() != QDataStream::Ok)
            break;
        changes.append(c);
    }
    // An editor that shows refusals sends, after the closing false, each change's objects as it
    // loaded them: a zone another user changed since is not overwritten but named in the answer
    // with why and what it holds now. An older editor sends nothing more and is stored as before.
    QList<QList<int>> loaded;
    const bool checked = in.status() == QDataStream::Ok && !in.atEnd();
    for (int i = 0; checked && i < changes.size() && in.status() == QDataStream::Ok; ++i) {
        QList<int> ids;
        operative::readIntList(in, ids);
        loaded.append(ids);
    }
    if (checked && (in.status() != QDataStream::Ok || loaded.size() != changes.size())) {
        logMessage(tr("Fix_alarmzones of user %1: the loaded zones are cut; nothing stored").arg(userId));
        return;
    }
    struct Refusal
    {
        qint32 zone;
        const char* reason;
        QList<int> stored;
    };
    QList<Refusal> refused;
    const bool admin = isAdmin(userId);
    for (int i = 0; i < changes.size(); ++i) {
        Change& c = changes[i];
        if (!admin && !hasRight(userId, 2, c.zone, {205})) {
            logMessage(tr("Alarm zone %1 not stored: user %2 may not edit it").arg(c.zone).arg(userId));
            refused.append({c.zone, "the user may not edit this zone", mapAZone2IdGObjs.value(c.zone)});
            continue;
        }
        if (c.ids.isEmpty())
            c.op = 1;
        if (c.op != 1 && c.op != 2 && c.op != 3)
            continue;
        QList<int> stored = mapAZone2IdGObjs.value(c.zone);
        if (const char* why = storeAlarmZone(c.op, c.zone, c.ids, checked ? &loaded.at(i) : nullptr, stored))
            refused.append({c.zone, why, stored});
    }
    loadAlarmZones();
    if (!checked)
        return;
    out << qint32(refused.size());
    for (const Refusal& r : qAsConst(refused))
        out << r.zone << QString::fromLatin1(r.reason) << r.stored;
}

// The zone's one row is replaced (or removed for op 1) in one transaction. With `loaded`, the
// zone is locked and its stored objects (into `stored`) compared first: another user's change
// since is not overwritten. Null when stored, else why not.
const char* Routewatch::storeAlarmZone(int op, int zone, const QList<int>& ids, const QList<int>* loaded,
                                       QList<int>& stored)
{
    const char* notStored = "the database did not store it";
    if (!db.transaction()) {
        logMessage(tr("Storing alarm zone %1: no transaction: %2").arg(zone).arg(db.lastError().text()));
        return notStored;
    }
    // The zone's layer is held to the commit: a second save at once waits for this one, and a
    // layer deleted meanwhile gets no zone.
    QSqlQuery lock(db);
    lock.prepare(QStringLiteral("SELECT 1 FROM \"OpChk_Layers\" WHERE \"Id\" = ? FOR UPDATE"));
    lock.addBindValue(zone);
    if (!lock.exec() || !lock.next()) {
        db.rollback();
        logMessage(tr("Alarm zone %1 not saved: its layer no longer exists").arg(zone));
        return "no such zone (deleted?)";
    }
    bool ok = true;
    if (loaded) {
        QSqlQuery read(db);
        // As loadAlarmZones reads them: the last row with objects holds the zone.
        read.prepare(QStringLiteral("SELECT \"Id_graphobjs\" FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = ? ORDER BY \"Seq\""));
        read.addBindValue(zone);
        ok = read.exec();
        if (!ok)
            logSql(tr("Reading alarm zone %1").arg(zone), read);
        else
            stored.clear();
        while (ok && read.next()) {
            QList<int> row;
            sqlstr2arrint(read.value(0), row);
            if (!row.isEmpty())
                stored = row;
        }
        if (ok && stored != *loaded) {
            db.rollback();
            logMessage(tr("Alarm zone %1 not stored: it was changed since it was loaded").arg(zone));
            return "the zone was changed by someone else since it was loaded";
        }
    }
    QSqlQuery del(db);
    del.prepare(QStringLiteral("DELETE FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = ?"));
    del.addBindValue(zone);
    ok = ok && del.exec();
    if (ok && op != 1) {
        // Update or insert alike: the zone's one row is replaced.
        QSqlQuery ins(db);
        ins.prepare(QStringLiteral(
            "INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"N_section\", \"Desc\", \"Id_graphobjs\", \"Chk_T_in\","
            " \"Chk_T_out\", \"Mess_on_in\", \"Mess_on_out\", \"DeltaT_in_ahead\", \"DeltaT_in_behind\","
            " \"DeltaT_out_ahead\", \"DeltaT_out_behind\") VALUES (?, 0, '', ?::integer[], 0, 0, false, false, 0, 0, 0, 0)"));
        ins.addBindValue(zone);
        ins.addBindValue(arrint2sqlstr(ids));
        ok = ins.exec();
        if (!ok)
            logSql(tr("Storing alarm zone %1").arg(zone), ins);
    }
    if (ok && db.commit()) {
        if (op == 1)
            mapAZone2IdGObjs.remove(zone);
        else
            mapAZone2IdGObjs.insert(zone, ids);
        return nullptr;
    }
    db.rollback();
    return notStored;
}
