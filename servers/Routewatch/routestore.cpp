// Layers, graphic objects, rule content of the tree answers, check mode and rights.

#include "servers/Routewatch/routewatch.h"

#include "bus/workingadmcommands.h"
#include "common/tlog.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

#include <vector>

namespace {
// Bounds the recursion of getLayers and getAllLayers, which count depth from the first call. The
// SQL in getLayers that climbs to a root carries its own literal 64, so the two limits have to be
// changed together.
const int kMaxDepth = 64; // layer trees are shallow; a cycle in the parent links stops here
// The same number stands as a literal in the SQL of fixLayer and insertLayer that deletes and
// copies rights, so a change here alone would leave those statements on the old type.
const int kLayerType = 2; // "Person_Setup" type of operative layers
// layerFlags turns this code into bit 1 and kRightEdit into bits 1 and 2 (value 3), so a user who
// may edit may also observe. setCheckMode compares the codes 201 and 205 as literals.
const int kRightObserve = 201;
const int kRightEdit = 205;

// The position is the id of the root layer less one: entry 0 names root 1, entry 3 names root 4.
// The strings are only marked for translation here; getAllLayers translates them when it writes
// them.
const char* const kRootNames[4] = {QT_TRANSLATE_NOOP("QObject", "Graph objects"),
                                   QT_TRANSLATE_NOOP("QObject", "Check rules"),
                                   QT_TRANSLATE_NOOP("QObject", "Plan Perehvat"),
                                   QT_TRANSLATE_NOOP("QObject", "Alarm zones")};
} // namespace

bool Routewatch::isAdmin(int userId)
{
    return WorkingAdmCommands::isAdministrator(userId, db);
}

// Holding any one of the codes on the object is enough, and an administrator passes without a row.
// A query that fails counts as no right, so a database error refuses the action rather than
// letting it through.
bool Routewatch::hasRight(int userId, int type, int objectId, const QList<int>& codes)
{
    if (isAdmin(userId))
        return true;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM \"Person_Setup\" WHERE \"Type\" = ? AND \"Id_connect\" = ?"
                             " AND \"Id_object\" = ? AND \"Id_PersProp\" = ANY(?::integer[]) LIMIT 1"));
    q.addBindValue(type);
    q.addBindValue(userId);
    q.addBindValue(objectId);
    q.addBindValue(arrint2sqlstr(codes));
    if (!q.exec()) {
        logSql(tr("Reading the rights"), q);
        return false;
    }
    return q.next();
}

// Ids of the administrators and of the users with an observe or edit right on the layer. UNION
// drops duplicates, so an administrator who also holds a right is listed once. ruleReadersFn, when
// set, replaces the query altogether; a closed or failing database gives an empty list.
QList<int> Routewatch::ruleReaders(int layer)
{
    if (ruleReadersFn)
        return ruleReadersFn(layer);
    QList<int> users;
    if (!db.isOpen())
        return users;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"Id\" FROM \"Connections\" WHERE \"Admin\" UNION SELECT \"Id_connect\""
                             " FROM \"Person_Setup\" WHERE \"Type\" = ? AND \"Id_object\" = ?"
                             " AND \"Id_PersProp\" IN (?, ?)"));
    q.addBindValue(kLayerType);
    q.addBindValue(layer);
    q.addBindValue(kRightObserve);
    q.addBindValue(kRightEdit);
    if (!q.exec()) {
        logSql(tr("Reading the rights"), q);
        return users;
    }
    while (q.next())
        users.append(q.value(0).toInt());
    return users;
}

// One pass over the user's rights rows, OR-ing bits per layer, so the row order does not matter:
// codes 201 and 205 on layer 12 give 1 | 3 = 3. A layer without either code is absent and reads as
// 0. Administrators get no special treatment here, so callers test isAdmin themselves. On a failed
// query the hash is empty, which means no rights.
QHash<int, quint8> Routewatch::layerFlags(int userId, QSet<int>* watched)
{
    QHash<int, quint8> flags;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"Id_object\", \"Id_PersProp\" FROM \"Person_Setup\" WHERE \"Type\" = ?"
                             " AND \"Id_connect\" = ?"));
    q.addBindValue(kLayerType);
    q.addBindValue(userId);
    if (!q.exec()) {
        logSql(tr("Reading the rights"), q);
        return flags;
    }
    while (q.next()) {
        const int code = q.value(1).toInt();
        // Any right makes a watcher, as the alarm routing reads them (loadAlarmZonesToIdConnect).
        if (watched && code != 0)
            watched->insert(q.value(0).toInt());
        if (code == kRightObserve)
            flags[q.value(0).toInt()] |= 1;
        else if (code == kRightEdit)
            flags[q.value(0).toInt()] |= 3;
    }
    return flags;
}

// Writes the subtree depth first: the child count, then for each child its id, name, flags and own
// subtree, and last the content of parentId itself. Root 2 with one childless layer 10 gives 1,
// 10, name, flags, 0, content of 10, content of 2. The reader relies on this order, as nothing in
// the stream marks where a layer ends. Returns the number of layers below parentId, 1 in this
// example.
int Routewatch::getLayers(int parentId, int userId, QDataStream& out,
                          const std::function<void(int, QDataStream&)>& content, int depth, bool markUnwatched)
{
    if (parentId == 0 || depth > kMaxDepth) {
        out << qint32(0);
        return 0;
    }
    QSqlQuery q(db);
    // The second condition leaves out a layer that names itself as parent, which would otherwise
    // recurse into itself. Sorting by id after the name keeps layers of equal name in a stable
    // order.
    q.prepare(QStringLiteral("SELECT \"Id\", \"Desc\" FROM \"OpChk_Layers\" WHERE \"Id_parent\" = ? AND \"Id\" <> ?"
                             " ORDER BY \"Desc\", \"Id\""));
    q.addBindValue(parentId);
    q.addBindValue(parentId);
    QList<QPair<int, QString>> children;
    if (q.exec()) {
        while (q.next())
            children.append({q.value(0).toInt(), q.value(1).toString()});
    } else {
        logSql(tr("Reading the layers"), q);
    }
    // An administrator sees and edits every layer, as the saves already let him.
    const bool admin = isAdmin(userId);
    // The hash stays empty for an administrator because flagsOf answers 3 for him without looking
    // into it.
    const QHash<int, quint8> flags = admin ? QHash<int, quint8>() : layerFlags(userId);
    auto flagsOf = [&](int layer) { return admin ? quint8(3) : flags.value(layer); };
    // Only an administrator needs the mark: he sees layers on which he holds no right of his own.
    // His own rows are read into watched for this, and a child missing there gets kFlagNoAlarms on
    // top of his 3.
    const bool marking = markUnwatched && admin && !children.isEmpty();
    QSet<int> watched;
    if (marking)
        layerFlags(userId, &watched);
    // The children are gathered in a list first because their count has to go out ahead of them,
    // and so that the query is finished with before the recursion runs its own.
    out << qint32(children.size());
    int sum = children.size();
    for (const auto& c : qAsConst(children)) {
        const quint8 shown = marking && !watched.contains(c.first) ? quint8(flagsOf(c.first) | kFlagNoAlarms)
                                                                   : flagsOf(c.first);
        out << qint32(c.first) << c.second << qint32(shown);
        sum += getLayers(c.first, userId, out, content, depth + 1, markUnwatched);
    }
    // The four roots pass whatever the user's rights are. Each other layer needs at least one
    // flag; its place in the tree and its name are written either way, only the content is held
    // back.
    if ((parentId >= 1 && parentId <= 4) || flagsOf(parentId) != 0) {
        content(parentId, out);
    } else {
        // Only layers the user may observe show their content.
        QDataStream::Status keep = out.status();
        Q_UNUSED(keep)
        int root = 0;
        // The root kind decides the empty form.
        QSqlQuery up(db);
        // Climbs from the layer to the row whose parent is 0. For layer 12 under 10 under root 2
        // the rows are 12, 10 and 2, and 2 is returned. The depth limit ends the climb if the
        // parent links form a cycle; no row then has parent 0 and root stays 0.
        up.prepare(QStringLiteral(
            "WITH RECURSIVE up(id, parent, depth) AS (SELECT \"Id\", \"Id_parent\", 0 FROM \"OpChk_Layers\" WHERE \"Id\" = ?"
            " UNION ALL SELECT l.\"Id\", l.\"Id_parent\", up.depth + 1 FROM \"OpChk_Layers\" l JOIN up ON l.\"Id\" = up.parent"
            " WHERE up.depth < 64) SELECT id FROM up WHERE parent = 0 LIMIT 1"));
        up.addBindValue(parentId);
        if (up.exec() && up.next())
            root = up.value(0).toInt();
        if (root == 1)
            out << qint32(0);
        else if (root == 2 || root == 3)
            out << false;
        else
            out << QList<int>();
    }
    return sum;
}

// The bare tree of ids and names, without rights, flags or content. Parent 0 stands for the whole
// forest: the four roots are written from kRootNames rather than from the table, each followed by
// its subtree. Past kMaxDepth the query is not run and the layer is written with no children.
void Routewatch::getAllLayers(int parentId, QDataStream& out, int depth)
{
    if (parentId == 0) {
        out << qint32(4);
        for (int root = 1; root <= 4; ++root) {
            out << qint32(root) << QObject::tr(kRootNames[root - 1]);
            getAllLayers(root, out, depth + 1);
        }
        return;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"Id\", \"Desc\" FROM \"OpChk_Layers\" WHERE \"Id_parent\" = ? AND \"Id\" <> ?"
                             " ORDER BY \"Desc\", \"Id\""));
    q.addBindValue(parentId);
    q.addBindValue(parentId);
    QList<QPair<int, QString>> children;
    if (depth <= kMaxDepth && q.exec()) {
        while (q.next())
            children.append({q.value(0).toInt(), q.value(1).toString()});
    }
    out << qint32(children.size());
    for (const auto& c : qAsConst(children)) {
        out << qint32(c.first) << c.second;
        getAllLayers(c.first, out, depth + 1);
    }
}

void Routewatch::getGraphObjs(int layerId, QDataStream& out) const
{
    QList<GraphObData*> list = mapLayer2GObj.values(layerId);
    // values() lists the latest insertion first; the load entered them in order.
    std::reverse(list.begin(), list.end());
    out << qint32(list.size());
    for (const GraphObData* o : qAsConst(list))
        out << o;
}

// The leading bool tells the reader whether a rule follows. The cast to RouteData selects the
// stream operator of the base, so only that part of the Route is written.
void Routewatch::getRoute(int layerId, QDataStream& out) const
{
    const Route* r = mapRoutes.value(layerId, nullptr);
    if (!r) {
        out << false;
        return;
    }
    out << true << static_cast<const RouteData*>(r);
}

void Routewatch::getAlarmZone(int layerId, QDataStream& out) const
{
    out << mapAZone2IdGObjs.value(layerId);
}

// The sign of id picks the action: -12 deletes layer 12, 12 renames it, 0 creates a layer under
// parentId. Deleting and renaming return 0 whether or not they succeeded; a refused rename is told
// through why, a refused delete is not told to the caller. Creating returns the new id, or -1. Ids
// 1 to 4 are the roots and can be neither deleted nor renamed.
int Routewatch::fixLayer(int id, const QString& desc, int parentId, bool checkable, int userId, const QString* loaded,
                         QString* why)
{
    if (id < 0) {
        const int layer = -id;
        if (layer <= 4 || !(isAdmin(userId) || hasRight(userId, kLayerType, layer, {kRightEdit})))
            return 0;
        QSqlQuery kids(db);
        kids.prepare(QStringLiteral("SELECT 1 FROM \"OpChk_Layers\" WHERE \"Id_parent\" = ? LIMIT 1"));
        kids.addBindValue(layer);
        // A failed query is treated like a found child: without proof that the layer is empty it
        // is not deleted, since its children would be left without a parent.
        if (!kids.exec() || kids.next()) {
            logMessage(tr("Layer %1 not deleted: it has child layers").arg(layer));
            return 0;
        }
        const qint64 t = now();
        if (!db.transaction()) {
            logMessage(tr("Deleting layer %1: no transaction: %2").arg(layer).arg(db.lastError().text()));
            return 0;
        }
        // A rule row with T_start 0 is the edited rule and goes with the layer. A row in force
        // (T_start above 0, T_stop null) is closed at the present time instead and stays in the
        // table, as do rows stopped earlier.
        const QStringList statements{
            QStringLiteral("DELETE FROM \"OpChk_Layers\" WHERE \"Id\" = ?"),
            QStringLiteral("DELETE FROM \"OpChk_GraphObjs\" WHERE \"Id_layer\" = ?"),
            QStringLiteral("DELETE FROM \"OpChk_Routes\" WHERE \"T_start\" = 0 AND \"Id_layer\" = ?"),
            QStringLiteral("UPDATE \"OpChk_Routes\" SET \"T_stop\" = ? WHERE \"T_start\" > 0 AND \"T_stop\" IS NULL"
                           " AND \"Id_layer\" = ?"),
            QStringLiteral("DELETE FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = ?"),
            QStringLiteral("DELETE FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = ?"),
            QStringLiteral("DELETE FROM \"Person_Setup\" WHERE \"Type\" = 2 AND \"Id_object\" = ?")};
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            q.prepare(sql);
            // The UPDATE has two placeholders, the stop time before the layer. The binds are
            // positional, so the time must be bound first.
            if (sql.startsWith(QLatin1String("UPDATE")))
                q.addBindValue(t);
            q.addBindValue(layer);
            if (!q.exec()) {
                logSql(tr("Deleting layer %1").arg(layer), q);
                db.rollback();
                return 0;
            }
        }
        if (!db.commit()) {
            logMessage(tr("Deleting layer %1: commit failed: %2").arg(layer).arg(db.lastError().text()));
            db.rollback();
        }
        reloadLayers();
        return 0;
    }
    if (id > 0) {
        auto refuse = [&](const char* reason) {
            if (why)
                *why = QString::fromLatin1(reason);
            return 0;
        };
        if (id <= 4 || !(isAdmin(userId) || hasRight(userId, kLayerType, id, {kRightEdit})))
            return refuse("the user may not edit this layer");
        // Made on the name as loaded: a layer renamed since keeps the other user's name.
        QSqlQuery q(db);
        // The old name is part of the WHERE clause, so the comparison and the change are one
        // statement and no rename can slip in between. Without loaded the name is overwritten
        // unconditionally.
        q.prepare(QStringLiteral("UPDATE \"OpChk_Layers\" SET \"Desc\" = ?, \"Is_checkable\" = ? WHERE \"Id\" = ?")
                  + (loaded ? QStringLiteral(" AND COALESCE(\"Desc\", '') = ?") : QString()));
        q.addBindValue(desc);
        q.addBindValue(checkable);
        q.addBindValue(id);
        // A null QString would be bound as SQL NULL, and a comparison with NULL is never true. The
        // empty string matches what COALESCE makes of a missing name.
        if (loaded)
            q.addBindValue(loaded->isNull() ? QStringLiteral("") : *loaded);
        if (!q.exec()) {
            logSql(tr("Renaming layer %1").arg(id), q);
            return refuse("the database did not store it");
        }
        // No row changed means either that the layer is gone or that its name differs from the
        // loaded one; a second query tells the two apart for the message.
        if (q.numRowsAffected() <= 0) {
            QSqlQuery exists(db);
            exists.prepare(QStringLiteral("SELECT 1 FROM \"OpChk_Layers\" WHERE \"Id\" = ?"));
            exists.addBindValue(id);
            const bool gone = !(exists.exec() && exists.next());
            logMessage(gone ? tr("Layer %1 not renamed: it no longer exists").arg(id)
                            : tr("Layer %1 not renamed: another user renamed it since").arg(id));
            return refuse(gone ? "the layer no longer exists" : "another user changed the layer since it was loaded");
        }
        return 0;
    }
    // The edit right is asked on the parent, as the new layer has no rights rows yet. This
    // includes the roots: a user needs the right on root 2 to create a layer directly under it.
    if (parentId <= 0 || !(isAdmin(userId) || hasRight(userId, kLayerType, parentId, {kRightEdit})))
        return -1;
    if (!db.transaction()) {
        logMessage(tr("Creating a layer: no transaction: %1").arg(db.lastError().text()));
        return -1;
    }
    const int n = insertLayer(desc, parentId, checkable);
    // insertLayer logs its own failures, so only the commit is reported here. The rollback also
    // undoes an insert whose moves failed halfway.
    if (n < 0 || !db.commit()) {
        if (n >= 0)
            logMessage(tr("Creating a layer: commit failed: %1").arg(db.lastError().text()));
        db.rollback();
        return -1;
    }
    // The new layer holds its parent's rights (and its rule, under the new id).
    tellRightsChanged();
    reloadLayers();
    return n;
}

// Locks the layer's row until the current transaction ends, so it only protects anything when
// called inside one. False means the row is missing or the query failed; callers treat both as no
// layer.
bool Routewatch::layerHeld(int id)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM \"OpChk_Layers\" WHERE \"Id\" = ? FOR UPDATE"));
    q.addBindValue(id);
    if (!q.exec()) {
        logSql(tr("Reading layer %1").arg(id), q);
        return false;
    }
    return q.next();
}

// Runs inside the caller's transaction and leaves commit and rollback to it: after -1 some moves
// may already be made, so the caller must roll back. With parent 12 and new id 31, the objects,
// rules, sections and Perehvat rows of 12 become those of 31, while the rights are copied and 12
// keeps its own. All rule rows move, whether edited, in force or stopped.
int Routewatch::insertLayer(const QString& desc, int parentId, bool checkable)
{
    // The parent's row is held to the caller's commit: a layer under one deleted meanwhile would
    // hang under no layer at all.
    if (!layerHeld(parentId)) {
        logMessage(tr("Layer not created: its parent %1 no longer exists").arg(parentId));
        return -1;
    }
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\", \"Is_checkable\")"
                               " VALUES (DEFAULT, ?, ?, ?) RETURNING \"Id\""));
    ins.addBindValue(parentId);
    ins.addBindValue(desc);
    ins.addBindValue(checkable);
    if (!ins.exec() || !ins.next()) {
        logSql(tr("Creating a layer"), ins);
        return -1;
    }
    const int n = ins.value(0).toInt();
    // The new child takes over what its parent held, and inherits its rights.
    const QStringList moves{
        QStringLiteral("UPDATE \"OpChk_GraphObjs\" SET \"Id_layer\" = :n WHERE \"Id_layer\" = :p"),
        QStringLiteral("UPDATE \"OpChk_Routes\" SET \"Id_layer\" = :n WHERE \"Id_layer\" = :p"),
        QStringLiteral("UPDATE \"OpChk_RouteSects\" SET \"Id_route\" = :n WHERE \"Id_route\" = :p"),
        QStringLiteral("UPDATE \"OpChk_Perehvat\" SET \"Id_route\" = :n WHERE \"Id_route\" = :p"),
        QStringLiteral("INSERT INTO \"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\")"
                       " SELECT \"Type\", \"Id_connect\", :n, \"Id_PersProp\" FROM \"Person_Setup\""
                       " WHERE \"Id_object\" = :p AND \"Type\" = 2")};
    for (const QString& sql : moves) {
        if (parentId <= 4 && !sql.startsWith(QLatin1String("INSERT")))
            continue; // a root holds no content of its own
        QSqlQuery q(db);
        q.prepare(sql);
        q.bindValue(QStringLiteral(":n"), n);
        q.bindValue(QStringLiteral(":p"), parentId);
        if (!q.exec()) {
            logSql(tr("Moving the content of layer %1").arg(parentId), q);
            return -1;
        }
    }
    return n;
}

// The answer is a run of triples: 1 with the client's id and the new id of a stored object, 2 with
// the id of an updated one, 3 once for the deletions, SaveRefused with id and reason, and three
// zeros as the end. Items are handled one by one without a common transaction, so one refusal does
// not undo the others.
void Routewatch::fixGraphObjs(QDataStream& in, QDataStream& out, int userId)
{
    // Another user's save may have moved or removed objects since this user's tree.
    loadMapGObjs();
    const bool admin = isAdmin(userId);
    const QHash<int, quint8> flags = layerFlags(userId);
    auto mayEdit = [&](int layer) { return admin || (flags.value(layer) & 2); };
    // Finds the layer by what the server has loaded, not by what the client claims. 0 means the
    // object is not stored.
    auto layerOf = [&](int objectId) {
        for (auto it = mapLayer2GObj.cbegin(); it != mapLayer2GObj.cend(); ++it)
            if (it.value()->id == objectId)
                return it.key();
        return 0;
    };
    // A refused item is named with its reason, so the client keeps it unsaved and says why.
    auto refuse = [&](int objectId, int reason) {
        out << qint32(operative::SaveRefused) << qint32(objectId) << qint32(reason);
    };
    // The items first, then the deletions, then (from an editor that shows refusals) each edited
    // object as it was loaded: an edit of an object changed since is refused, not stored over it.
    std::vector<std::pair<qint32, std::unique_ptr<GraphObData>>> items;
    // The whole request is read before anything is stored, because the loaded objects that the
    // edits are checked against come last. An item is a code and an object: a positive code is the
    // layer to add it to, 0 an update of a stored object, -1 the end of the items.
    while (in.status() == QDataStream::Ok) {
        qint32 code = -1;
        in >> code;
        if (in.status() != QDataStream::Ok || code == -1)
            break;
        if (code < -1)
            continue;
        GraphObData* o = nullptr;
        in >> o;
        std::unique_ptr<GraphObData> hold(o);
        if (in.status() != QDataStream::Ok)
            break; // a truncated item is not stored
        items.emplace_back(code, std::move(hold));
    }
    QList<int> remove;
    if (in.status() == QDataStream::Ok)
        operative::readIntList(in, remove);
    QHash<int, GraphObData*> loaded;
    QList<GraphObData*> loadedList;
    // Data left after the deletions means the editor sent the objects as loaded. If none is left,
    // loaded stays empty, changedSince is false for every id, and edits are stored without that
    // check.
    const bool checked = in.status() == QDataStream::Ok && !in.atEnd();
    if (checked)
        in >> loadedList;
    // loadedList owns the objects and loaded only points to them, so they are freed once, on every
    // way out of the function.
    auto dropLoaded = qScopeGuard([&] { qDeleteAll(loadedList); });
    // With the list cut, it could not be told which edits clash with another user's, so the save
    // ends before the first write and the answer holds only the end triple.
    if (checked && in.status() != QDataStream::Ok) {
        logMessage(tr("Fix_graphobjects of user %1: the loaded objects are cut; nothing stored").arg(userId));
        out << qint32(0) << qint32(0) << qint32(0);
        return;
    }
    for (GraphObData* o : qAsConst(loadedList))
        loaded.insert(o->id, o);
    // Made on the object as loaded: what is stored now (read at the start of this save; this
    // server is the one writer of these rows) must still be what was loaded.
    auto changedSince = [&](int objectId) {
        const GraphObData* was = loaded.value(objectId, nullptr);
        const GraphObData* now = mapGObjs.value(objectId, nullptr);
        return was && now && !(now->desc == was->desc && now->points == was->points && now->props == was->props);
    };
    auto propsOf = [](const GraphObData* o) {
        QByteArray props;
        QDataStream ps(&props, QIODevice::WriteOnly);
        operative::setProtocolVersion(ps);
        ps << o->props;
        return props;
    };
    for (const auto& item : items) {
        const qint32 code = item.first;
        GraphObData* o = item.second.get();
        const QByteArray props = propsOf(o);
        const QVariant path = trace2Path(o);
        QSqlQuery q(db);
        if (code > 0) {
            if (!mayEdit(code)) {
                logMessage(tr("Graphic object %1 not stored: user %2 may not edit layer %3").arg(o->id).arg(userId).arg(code));
                refuse(o->id, operative::RefusedNoRight);
                continue;
            }
            // An id of 0 or below is the client's provisional one: the database assigns the real
            // id, and the answer pairs the two, for instance 1, -3, 57. A positive id is stored as
            // given and gets no triple on success. Id is the last column so that its bind can be
            // left out.
            if (o->id <= 0) {
                q.prepare(QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id_layer\", \"Type\", \"Desc\", \"Points\","
                                         " \"Map_props\", \"Id\") VALUES (?, ?, ?, ?::path, ?, DEFAULT) RETURNING \"Id\""));
            } else {
                q.prepare(QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id_layer\", \"Type\", \"Desc\", \"Points\","
                                         " \"Map_props\", \"Id\") VALUES (?, ?, ?, ?::path, ?, ?)"));
            }
            q.addBindValue(code);
            q.addBindValue(o->type);
            q.addBindValue(o->desc);
            q.addBindValue(path);
            q.addBindValue(props);
            if (o->id > 0)
                q.addBindValue(o->id);
            if (!q.exec()) {
                logSql(tr("Storing a graphic object"), q);
                refuse(o->id, operative::RefusedNotStored);
                continue;
            }
            if (o->id <= 0 && q.next())
                out << qint32(1) << qint32(o->id) << qint32(q.value(0).toInt());
        } else {
            // Layer 0 skips the rights check because there is no layer to ask about. If the object
            // is really gone, the UPDATE below matches no row and it is answered as RefusedGone.
            const int layer = layerOf(o->id);
            if (layer != 0 && !mayEdit(layer)) {
                logMessage(tr("Graphic object %1 not updated: user %2 may not edit layer %3").arg(o->id).arg(userId).arg(layer));
                refuse(o->id, operative::RefusedNoRight);
                continue;
            }
            const GraphObData* was = loaded.value(o->id, nullptr);
            // An editor that sends loaded objects must name each one it edits; without that the
            // comparison could not be made, so the edit is refused rather than stored unchecked.
            if (checked && !was) {
                logMessage(tr("Graphic object %1 not updated: the save does not name it as loaded").arg(o->id));
                refuse(o->id, operative::RefusedNotStored);
                continue;
            }
            if (changedSince(o->id)) {
                logMessage(tr("Graphic object %1 not updated: another user changed it since").arg(o->id));
                refuse(o->id, operative::RefusedChanged);
                continue;
            }
            q.prepare(QStringLiteral("UPDATE \"OpChk_GraphObjs\" SET \"Desc\" = ?, \"Points\" = ?::path,"
                                     " \"Map_props\" = ? WHERE \"Id\" = ? AND \"Id_layer\" = ?"));
            q.addBindValue(o->desc);
            q.addBindValue(path);
            q.addBindValue(props);
            q.addBindValue(o->id);
            q.addBindValue(layer);
            if (!q.exec()) {
                logSql(tr("Updating graphic object %1").arg(o->id), q);
                refuse(o->id, operative::RefusedNotStored);
                continue;
            }
            // Only a changed row is a saved edit: an object deleted meanwhile changes none.
            if (q.numRowsAffected() <= 0) {
                logMessage(tr("Graphic object %1 not updated: it no longer exists").arg(o->id));
                refuse(o->id, operative::RefusedGone);
                continue;
            }
            out << qint32(2) << qint32(o->id) << qint32(0);
        }
    }
    // Collects the ids that pass, so that they go in one DELETE: either all of them are deleted
    // or, if it fails, each is refused as not stored.
    QList<int> allowed;
    for (int id : qAsConst(remove)) {
        const int layer = layerOf(id);
        if (layer == 0)
            continue; // already gone: nothing left to delete
        // A delete named with the object as loaded is made on it: one another user changed since stays.
        if (changedSince(id)) {
            logMessage(tr("Graphic object %1 not deleted: another user changed it since").arg(id));
            refuse(id, operative::RefusedChanged);
            continue;
        }
        if (mayEdit(layer)) {
            allowed.append(id);
        } else {
            logMessage(tr("Graphic object %1 not deleted: user %2 may not edit layer %3").arg(id).arg(userId).arg(layer));
            refuse(id, operative::RefusedNoRight);
        }
    }
    if (!allowed.isEmpty()) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM \"OpChk_GraphObjs\" WHERE \"Id\" = ANY(?::integer[])"));
        q.addBindValue(arrint2sqlstr(allowed));
        if (q.exec()) {
            out << qint32(3) << qint32(0) << qint32(0);
        } else {
            logSql(tr("Deleting graphic objects"), q);
            for (int id : qAsConst(allowed))
                refuse(id, operative::RefusedNotStored);
        }
    } else if (!remove.isEmpty()) {
        out << qint32(3) << qint32(0) << qint32(0); // what is not refused is gone already
    }
    loadMapGObjs();
    out << qint32(0) << qint32(0) << qint32(0);
}

// Puts rules in force or stops them: the database first, in one transaction, then the routes in
// map. Any failed statement empties the list, so the routes in memory stay as they were and the
// answer names none as switched. applied receives the same list as the answer.
unsigned Routewatch::setCheckMode(QDataStream& request, QDataStream& answer, QMap<int, Route*>& map, int userId,
                                  const QList<int>& rights, QList<int>* applied)
{
    qint32 mode = 0;
    QList<int> ids;
    request >> mode;
    operative::readIntList(request, ids);
    const bool on = mode != 0;
    // One time serves the whole call, so a rule that is switched on while already in force has its
    // old period end exactly where the new one starts.
    const quint32 t = quint32(now());
    // Only loaded routes on layers the user may switch, each once.
    const bool admin = isAdmin(userId);
    const QHash<int, quint8> flags = admin ? QHash<int, quint8>() : layerFlags(userId);
    QList<int> list;
    for (int id : qAsConst(ids)) {
        if (list.contains(id) || !map.contains(id))
            continue;
        bool allowed = admin;
        // rights names the codes that are enough for this call. With {205}, a user whose flags are
        // 1 is refused since 1 & 2 is 0; with {201}, flags 1 and 3 both pass.
        for (int code : rights)
            allowed |= (code == 205 && (flags.value(id) & 2)) || (code == 201 && (flags.value(id) & 1));
        if (allowed)
            list.append(id);
    }
    if (!list.isEmpty()) {
        bool ok = db.transaction();
        // After the first failure the remaining statements are skipped, so the log names the one
        // that caused it and not those that would fail after it.
        auto run = [&](QSqlQuery& q, const QString& what) {
            if (ok && !q.exec()) {
                logSql(what, q);
                ok = false;
            }
        };
        // The layers' rows are held to the commit: a rule of a layer deleted meanwhile is not
        // put in force under no layer, nor answered as switched.
        for (int i = list.size() - 1; ok && i >= 0; --i) {
            if (!layerHeld(list.at(i))) {
                logMessage(tr("Rule %1 not switched: its layer no longer exists").arg(list.at(i)));
                list.removeAt(i);
            }
        }
        const QVariant idsBound = arrint2sqlstr(list);
        // Runs for switching on as well: the open period is closed before a new row is inserted,
        // so a layer does not end up with two rows in force.
        QSqlQuery stop(db);
        stop.prepare(QStringLiteral("UPDATE \"OpChk_Routes\" SET \"T_stop\" = ? WHERE \"T_start\" > 0"
                                    " AND \"T_stop\" IS NULL AND \"Id_layer\" = ANY(?::integer[])"));
        stop.addBindValue(qint64(t));
        stop.addBindValue(idsBound);
        run(stop, tr("Stopping the rules in force"));
        if (on) {
            QSqlQuery del(db);
            del.prepare(QStringLiteral("DELETE FROM \"OpChk_Routes\" WHERE \"T_start\" = 0 AND \"T_stop\" IS NULL"
                                       " AND \"Id_layer\" = ANY(?::integer[])"));
            del.addBindValue(idsBound);
            run(del, tr("Removing the edited rules"));
            for (int id : qAsConst(list)) {
                const Route* r = map.value(id);
                // The row in force carries its own copy of the sections and of the graphic objects
                // they use, so later edits of those objects do not alter what this period records.
                QByteArray sections, objects;
                {
                    QDataStream s(&sections, QIODevice::WriteOnly);
                    operative::setProtocolVersion(s);
                    s << qint32(r->sections.size());
                    for (const RouteSectionData* sect : r->sections)
                        s << sect;
                }
                {
                    // No count is written: each object is preceded by true and the list ends with
                    // false. Ids without a loaded object are skipped, and an object used by two
                    // sections is written twice.
                    QDataStream s(&objects, QIODevice::WriteOnly);
                    operative::setProtocolVersion(s);
                    for (const RouteSectionData* sect : r->sections) {
                        for (int g : sect->graphObjs) {
                            const GraphObData* o = mapGObjs.value(g, nullptr);
                            if (o)
                                s << true << o;
                        }
                    }
                    s << false;
                }
                QSqlQuery ins(db);
                ins.prepare(QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\","
                                           " \"T_start\", \"Sections\", \"GraphObjs\") VALUES (?, ?, ?::integer[], ?, ?, ?)"));
                ins.addBindValue(r->id);
                ins.addBindValue(r->checkTimeType);
                ins.addBindValue(arrint2sqlstr(r->objects));
                ins.addBindValue(qint64(t));
                ins.addBindValue(sections);
                ins.addBindValue(objects);
                run(ins, tr("Putting rule %1 in force").arg(id));
            }
        }
        if (ok)
            ok = db.commit();
        else
            db.rollback();
        if (!ok)
            list.clear();
    }
    // Reached with ids only after a successful commit. The results and occupancy gathered under
    // the previous mode are dropped and the cache marks cleared, so the check starts afresh;
    // sections in state 2 keep it, the others go back to 0.
    for (int id : qAsConst(list)) {
        Route* r = map.value(id);
        mapGenResults.remove(id);
        occupancy.remove(id);
        r->modeCheck = on ? 1 : 0;
        r->tStart = t;
        // 4294967295 is the largest quint32 and leaves the period open. When stopping, tStart and
        // tStop both become t, a period of no length.
        r->tStop = on ? 4294967295u : t;
        r->cacheValid = false;
        r->statesSynced = false;
        for (RouteSectionData* s : r->sections)
            if (s->state != 2)
                s->state = 0;
    }
    // The answer carries the time when switching on and 0 when switching off; the return value is
    // the reverse, 0 for on and the stop time for off. Neither depends on whether a rule was
    // switched, so callers have to look at the list for that.
    answer << qint32(on ? t : 0) << list;
    if (applied)
        *applied = list;
    return on ? 0 : t;
}
