/*
 * Searches, cleans and repairs the map store's PostgreSQL tables. Read-only scans go through
 * eachPage(), which decodes pages in small batches and hands each to a callback, while the
 * cleaning passes go through cleanPages(), which gives every page its own transaction and lets a
 * rule decide what to remove. The remaining functions work in SQL on the link tables, on
 * "Map_Page" and on "Sem_Map". They share the connection from currentDatabase() and the lock from
 * mapstore_lock(); locked functions call one another on the same thread, so that mutex has to be
 * recursive. Many entry points return early while mapstore_in_events() is true, because a
 * recursive lock would not stop a nested call on the same thread.
 */
#include "mapstore/maintenance.h"

#include "mapstore/mapdb.h"
#include "mapstore/pageindex.h"
#include "mapstore/progress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <functional>
#include <memory>

namespace {

// A null filter lets every value through, while an empty list lets none through. Callers pass null
// for "no restriction", so the two must not be swapped.
bool admits(const QList<int>* filter, int v)
{
    return !filter || filter->contains(v);
}

// Ids come in ascending order. A failed query gives an empty list, which callers cannot tell from
// a table without pages.
QVector<qint64> allPageIds()
{
    QVector<qint64> ids;
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT \"Page_Id\" FROM \"GraphPage\" ORDER BY \"Page_Id\"")))
        while (q.next())
            ids << q.value(0).toLongLong();
    return ids;
}

// Decodes the listed pages a few at a time (whole, no filter) and hands each to `visit`.
void eachPage(const QVector<qint64>& ids, QProgressBar* bar, const std::function<void(MGraphPage&)>& visit)
{
    // Only one batch of raw page data is held at a time. With 70 ids the batches start at 0, 32
    // and 64, and mid() cuts the last one to 6.
    constexpr int kChunk = 32;
    Progress progress(bar, ids.size());
    for (int from = 0; from < ids.size(); from += kChunk) {
        const QVector<qint64> chunk = ids.mid(from, kChunk);
        QHash<qint64, QPair<QByteArray, QByteArray>> rows;
        read_pages_postgres(currentDatabase(), chunk, &rows);
        for (int k = 0; k < chunk.size(); ++k) {
            progress.step(from + k);
            const qint64 id = chunk[k];
            if (id == 0) {
                // A page with id 0 is illegal; whether to delete it is the caller's decision.
                make_log_record(QStringLiteral("page with id 0 found in \"GraphPage\"; kept.\n"));
                continue;
            }
            // A page may have been deleted after its id was listed; it is then skipped without a
            // call to the visitor.
            const auto it = rows.constFind(id);
            if (it == rows.constEnd())
                continue;
            // The page lives for this one iteration. A visitor that wants to keep an object must
            // take it out of the list before returning, as the polygon search does.
            MGraphPage page(id);
            page.cat = it.value().first;
            page.pnt = it.value().second;
            page.FillList(nullptr, nullptr);
            visit(page);
        }
    }
}

} // namespace

// Whole seconds since the epoch, narrowed to int to match the int "ChangeTime" column that
// alter_sem_map() creates.
int get_unix_time()
{
    return int(QDateTime::currentSecsSinceEpoch());
}

// ---- extent and polygon ----

bool search_map_extreems(QList<int>* maps, QList<int>* layers, QList<int>* scales, QProgressBar* bar, int* minX, int* minY,
                         int* maxX, int* maxY)
{
    if (mapstore_in_events())
        return false;
    QMutexLocker lock(&mapstore_lock());
    QVector<qint64> ids;
    // The scale test needs only the id, so pages of other scales are dropped before their data is
    // read and decoded.
    for (qint64 id : allPageIds())
        if (admits(scales, get_Scale(id)))
            ids << id;
    bool any = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    eachPage(ids, bar, [&](MGraphPage& page) {
        if (!page.objects || !page.objects->list)
            return;
        for (MGraphObject* o : *page.objects->list) {
            int a, b, c, d;
            if (!admits(maps, o->map) || !admits(layers, o->layer) || !o->GetExtreems(&a, &b, &c, &d))
                continue;
            // The first accepted object sets the box instead of being merged into the zeros.
            // Otherwise an x range of 100 to 200 would come out as 0 to 200.
            if (!any) {
                x0 = a, y0 = b, x1 = c, y1 = d;
                any = true;
            } else {
                x0 = qMin(x0, a), y0 = qMin(y0, b), x1 = qMax(x1, c), y1 = qMax(y1, d);
            }
        }
    });
    if (any) {
        *minX = x0, *minY = y0, *maxX = x1, *maxY = y1;
    }
    return any;
}

// Returns the objects that intersect the polygon, in a new list the caller must delete. Null means
// that nothing matched, that the polygon was null or empty, or that the call was refused during
// event handling.
MGraphObjects* get_graph_objs_mls_via_container(QList<int>* maps, QList<int>* layers, QList<int>* scales, MGeoPolygon* polygon,
                                                QProgressBar* bar)
{
    if (!polygon || polygon->points.isEmpty() || mapstore_in_events())
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    // The polygon is turned into a temporary graph object so that the intersects() of graph
    // objects can do the exact test later.
    MGraphObject container;
    container.type = 2;
    QVector<qint32> xy;
    for (const MGeoPoint* p : polygon->points)
        xy << p->x << p->y;
    // The array is flat, x then y, but the count is in points: three points give six numbers and a
    // count of 3.
    container.setPoints(xy.constData(), polygon->points.size());
    container.GetExtreems();
    int x0, y0, x1, y1;
    container.GetExtreems(&x0, &y0, &x1, &y1);
    QVector<qint64> ids;
    // The rectangle around the polygon narrows the search to candidate pages. Without a usable
    // page list the code falls back to every page of the wanted scales, which is slower but goes
    // through the same exact test.
    std::unique_ptr<MGraphPages> grid(WhatPagesBelongsRectangle(x0, y0, x1, y1));
    if (grid && grid->list) {
        for (MGraphPage* p : *grid->list)
            if (admits(scales, p->scale))
                ids << p->page_id;
    } else {
        for (qint64 id : allPageIds())
            if (admits(scales, get_Scale(id)))
                ids << id;
    }
    MGraphObjects* result = nullptr;
    eachPage(ids, bar, [&](MGraphPage& page) {
        if (!page.objects || !page.objects->list)
            return;
        // The index moves on only when an object stays, since taking one out shifts the next into
        // the same position.
        for (int i = 0; i < page.objects->list->size();) {
            MGraphObject* o = page.objects->list->at(i);
            if (admits(maps, o->map) && admits(layers, o->layer) && admits(scales, page.scale) && container.intersects(o)) {
                if (!result)
                    result = new MGraphObjects;
                // takeAt() moves the object out of the page, so it is no longer in the page's list
                // when the page is destroyed after this callback.
                result->append(page.objects->list->takeAt(i));
            } else {
                ++i;
            }
        }
    });
    return result;
}

// Keeps only the objects in memory that have a link in "Sem_Graph" and notes the linked template
// and object id on each. The database itself is not changed.
void MGraphPage::filter_with_sems()
{
    if (!objects || !objects->list)
        return;
    QMutexLocker lock(&mapstore_lock());
    QStringList parts;
    for (MGraphObject* o : *objects->list)
        parts << QString::number(o->Graph_Id);
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"Graph_Id\",\"Template_Id\",\"Sem_Id\" FROM \"Sem_Graph\" WHERE \"Graph_Id\" = ANY(?::bigint[])"));
    // The ids travel as one PostgreSQL array literal, for example {12,15}, so one bound value
    // serves any number of objects. An empty list becomes {}, which matches no row.
    q.addBindValue(QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}'));
    QHash<qint64, QPair<qint64, qint64>> last;
    if (q.exec())
        while (q.next())
            last.insert(q.value(0).toLongLong(), qMakePair(q.value(1).toLongLong(), q.value(2).toLongLong()));
    // insert() replaces an earlier entry, so each object gets one link: rows (5, 10) and then (7,
    // 20) for the same "Graph_Id" leave template 7 and id 20.
    for (int i = 0; i < objects->list->size();) {
        MGraphObject* o = objects->list->at(i);
        const QPair<qint64, qint64> link = last.value(o->Graph_Id, qMakePair(qint64(0), qint64(0)));
        // Zero stands for "no link", both for an id missing from the hash and for a row whose
        // "Template_Id" is 0. The object is deleted and the index stays, as the next one has moved
        // into its place.
        if (link.first == 0) {
            delete objects->list->takeAt(i);
            continue;
        }
        o->linkedTemplates.append(int(link.first));
        o->linkedSemIds.append(link.second);
        ++i;
    }
}

// ---- page cleaning passes ----

namespace {

// The rule removes objects from the decoded page and runs their "Obj_Page" action; false when an
// action failed (the page is then rolled back).
using PassRule = std::function<int(MGraphObjects* objects, QSqlDatabase db, QString* error)>;

// Runs the rule on each page in a separate transaction, so a bad page costs only its own changes.
// The rule's result steers the page: negative rolls it back, 0 leaves the stored row alone, and a
// positive count has the page written back. Returns the number of objects removed by committed
// pages, which is also 0 when the call is refused.
int cleanPages(const QString& name, QProgressBar* pb, const PassRule& rule)
{
    if (mapstore_in_events())
        return 0;
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    const QVector<qint64> ids = allPageIds();
    Progress progress(pb, ids.size());
    int removed = 0;
    for (int i = 0; i < ids.size(); ++i) {
        progress.step(i);
        // Failing to open a transaction ends the whole pass, unlike a failure inside a page, after
        // which the loop goes on with the next id.
        if (!db.transaction()) {
            make_log_record(name + QStringLiteral(" has failed  with error : ") + db.lastError().text() + QStringLiteral(". \n"));
            break;
        }
        QString error;
        int n = 0;
        bool ok = true;
        {
            // The statements live in an inner scope so that on success they are gone before the
            // transaction is ended below.
            QSqlQuery q(db);
            // FOR UPDATE holds the row until the transaction ends. Without it another session
            // could change the page between this read and the write, and that change would be
            // overwritten.
            q.prepare(QStringLiteral("SELECT \"Cat\",\"Pnt\" FROM \"GraphPage\" WHERE \"Page_Id\"=? FOR UPDATE"));
            q.addBindValue(ids[i]);
            ok = q.exec();
            if (!ok)
                error = q.lastError().text();
            MGraphPage page(ids[i]);
            // If the page has vanished since the ids were read there is no row here; n stays 0 and
            // nothing is written.
            if (ok && q.next()) {
                page.cat = q.value(0).toByteArray();
                page.pnt = q.value(1).toByteArray();
                page.FillList(nullptr, nullptr);
            }
            if (ok && page.objects && page.objects->list) {
                n = rule(page.objects, db, &error);
                ok = n >= 0;
            }
            if (ok && n > 0) {
                QSqlQuery w(db);
                // make_arrays() packs the shortened object list back into the two blobs. If it
                // returns false the page row is deleted rather than updated.
                if (page.make_arrays()) {
                    w.prepare(QStringLiteral("UPDATE \"GraphPage\" SET \"Cat\"=?, \"Pnt\"=? WHERE \"Page_Id\"=?"));
                    w.addBindValue(page.cat);
                    w.addBindValue(page.pnt);
                    w.addBindValue(ids[i]);
                    // The page index is written in the same transaction as the blobs, so a failure
                    // in either one undoes both.
                    ok = w.exec() && write_page_index(db, ids[i], page.cat, page.pnt, &error);
                } else {
                    w.prepare(QStringLiteral("DELETE FROM \"GraphPage\" WHERE \"Page_Id\"=?"));
                    w.addBindValue(ids[i]);
                    ok = w.exec();
                }
                // write_page_index() may already have filled in the message; the statement's own
                // error is used only when it has not.
                if (!ok && error.isEmpty())
                    error = w.lastError().text();
                if (!ok)
                    db.rollback(); // while the statements exist: they are freed after it
            }
            if (!ok && n <= 0)
                db.rollback();
        }
        // An untouched page is rolled back just to release its row lock. The count grows only
        // after a successful commit, so rolled back removals are never reported.
        if (ok && (n == 0 ? db.rollback() : db.commit())) {
            removed += n;
            continue;
        }
        if (error.isEmpty())
            error = db.lastError().text();
        db.rollback();
        make_log_record(name + QStringLiteral(" has failed  with error : ") + error + QStringLiteral(" (page %1 rolled back). \n").arg(ids[i]));
    }
    // Cached pages may still hold the removed objects, so the caches are dropped, once and only if
    // something was committed.
    if (removed)
        drop_page_caches();
    return removed;
}

// The library's own numbers only, written into the text: an unprepared statement leaves nothing
// to free in a transaction that failed.
bool runOn(QSqlDatabase db, const QString& sql, QString* error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    *error = q.lastError().text();
    return false;
}

} // namespace

// Removes objects whose map or layer is 0 and marks their "Obj_Page" rows as deleted instead of
// erasing them. All rows marked by one call carry the same time, taken before the pass starts.
int eliminate_zero_map_or_layer_gobjs(QProgressBar* pb)
{
    const qint64 now = get_unix_time();
    return cleanPages(QStringLiteral("eliminate_zero_map_or_layer_gobjs(QProgressBar *pb)"), pb,
                      [now](MGraphObjects* objects, QSqlDatabase db, QString* error) {
                          for (int i = 0; i < objects->list->size(); ++i) {
                              MGraphObject* o = objects->list->at(i);
                              if (o->map != 0 && o->layer != 0)
                                  continue;
                              if (!runOn(db, QStringLiteral("UPDATE \"Obj_Page\" SET \"Del\"=true,\"ChangeTime\"='%1' WHERE \"Graph_Id\"='%2'")
                                                 .arg(now)
                                                 .arg(o->Graph_Id),
                                         error))
                                  return -1;
                              delete objects->list->takeAt(i);
                              // A page holding three such objects needs three calls. A caller who
                              // wants them all gone has to repeat the call until it returns 0.
                              return 1; // one per page and call
                          }
                          return 0;
                      });
}

// Removes objects of the given map with at least one vertex on the line x or on the line y. One
// matching coordinate is enough: with x = 0 and y = 0, a vertex at (0, 57) condemns the whole
// object. Unlike the zero map pass, this one erases the "Obj_Page" rows.
int eliminate_limit_gobjs(QProgressBar* pb, int map, int x, int y)
{
    return cleanPages(QStringLiteral("eliminate_limit_gobjs(QProgressBar *pb,int i_map,int i_x,int i_y)"), pb,
                      [=](MGraphObjects* objects, QSqlDatabase db, QString* error) {
                          int n = 0;
                          for (int i = 0; i < objects->list->size();) {
                              MGraphObject* o = objects->list->at(i);
                              bool hit = false;
                              // Vertex k has its x at index 2k and its y at 2k + 1. The search
                              // stops at the first hit, and objects without points are kept.
                              if (o->map == map && o->pointCount)
                                  for (int k = 0; k < o->pointCount && !hit; ++k)
                                      hit = o->points[2 * k] == x || o->points[2 * k + 1] == y;
                              if (!hit) {
                                  ++i;
                                  continue;
                              }
                              if (!runOn(db, QStringLiteral("DELETE FROM \"Obj_Page\" WHERE \"Graph_Id\"='%1'").arg(o->Graph_Id), error))
                                  return -1;
                              delete objects->list->takeAt(i);
                              ++n;
                          }
                          return n;
                      });
}

// Keeps the first object with each "Graph_Id" on a page and removes the later ones: ids 7, 9, 7
// become 7, 9 and count as one removal. The set starts empty for each page, so the same id on two
// pages is left alone. "Obj_Page" is not touched, because the id is still present on the page.
int eliminate_repeating_gobjs(QProgressBar* pb)
{
    return cleanPages(QStringLiteral("eliminate_repeating_gobjs(QProgressBar *pb)"), pb, [](MGraphObjects* objects, QSqlDatabase, QString*) {
        QSet<qint64> seen;
        int n = 0;
        for (int i = 0; i < objects->list->size();) {
            MGraphObject* o = objects->list->at(i);
            if (seen.contains(o->Graph_Id)) {
                delete objects->list->takeAt(i);
                ++n;
            } else {
                seen.insert(o->Graph_Id);
                ++i;
            }
        }
        return n;
    });
}

// ---- link tables without repeats ----

namespace {

// Pending events are handled so the new text can appear during long work. uniqueInPlace() calls
// this only before its transaction opens and after it commits, so handlers run here cannot slip
// statements into it.
void say(QLabel* label, const QString& text)
{
    if (label)
        label->setText(text);
    if (!mapstore_in_events())
        QCoreApplication::processEvents();
}

// Removes the repeats of the key columns (the first row kept) and rows with an empty key, then adds
// the key when the table has none; all in one transaction.
bool uniqueInPlace(const QString& table, const QStringList& key, QLabel* label)
{
    QSqlDatabase db = currentDatabase();
    // A table that does not exist has no repeats, so it counts as success and does not spoil the
    // caller's overall result.
    if (!table_exists(table))
        return true;
    say(label, QStringLiteral("Eliminating repetitions in '%1'; \n").arg(table));
    QStringList same, nulls;
    for (const QString& c : key) {
        same << QStringLiteral("a.\"%1\" = b.\"%1\"").arg(c);
        // Rows with a null key must go separately: null never equals null in the self join, and a
        // primary key does not accept null columns.
        nulls << QStringLiteral("\"%1\" IS NULL").arg(c);
    }
    QStringList columns;
    for (const QString& c : key)
        columns << QLatin1Char('"') + c + QLatin1Char('"');
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    QString error;
    int removed = 0;
    // This lock keeps other sessions from writing while still letting them read. It lasts until
    // the transaction ends, so no new repeat can appear between the deletes and the creation of
    // the key.
    bool ok = q.exec(QStringLiteral("LOCK TABLE \"%1\" IN SHARE ROW EXCLUSIVE MODE").arg(table))
              && q.exec(QStringLiteral("DELETE FROM \"%1\" WHERE %2").arg(table, nulls.join(QStringLiteral(" OR "))));
    if (ok) {
        removed += q.numRowsAffected();
        // ctid is a row's physical position. For equal keys at (0,1), (0,4) and (2,1), the last
        // two each find a smaller match and go, leaving (0,1).
        ok = q.exec(QStringLiteral("DELETE FROM \"%1\" a USING \"%1\" b WHERE %2 AND a.ctid > b.ctid").arg(table, same.join(QStringLiteral(" AND "))));
        removed += ok ? q.numRowsAffected() : 0;
    }
    if (ok) {
        // A table can have only one primary key, so any existing one, whatever its columns, means
        // that none is added.
        ok = q.exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_constraint WHERE conrelid = to_regclass('\"%1\"') AND contype = 'p'").arg(table));
        if (ok && !q.next())
            ok = q.exec(QStringLiteral("ALTER TABLE \"%1\" ADD PRIMARY KEY (%2)").arg(table, columns.join(QLatin1Char(','))));
    }
    if (!ok)
        error = q.lastError().text();
    if (ok && db.commit()) {
        say(label, QStringLiteral("In '%1' %2 repeated rows were removed; \n").arg(table).arg(removed));
        return true;
    }
    // An empty message at this point means the statements succeeded and the commit did not, so the
    // reason comes from the connection.
    if (error.isEmpty())
        error = db.lastError().text();
    db.rollback();
    make_log_record(QStringLiteral("make_links_unique(QLabel *lb,QProgressBar *pb) failed  with error : ") + error
                    + QStringLiteral(" (table %1 left as it was).\n").arg(table));
    return false;
}

} // namespace

// Applies uniqueInPlace() to both fixed link tables and to the table of every template pair. Each
// table has its own transaction, so one failure makes the result false but does not undo or stop
// the others.
bool make_links_unique(QLabel* label, QProgressBar* pb)
{
    if (mapstore_in_events())
        return false;
    QMutexLocker lock(&mapstore_lock());
    bool ok = uniqueInPlace(QStringLiteral("Sem_Graph"), {QStringLiteral("Sem_Id"), QStringLiteral("Graph_Id")}, label);
    // The call stands to the left of && so that it still runs after an earlier table has failed;
    // the same holds in the loop below.
    ok = uniqueInPlace(QStringLiteral("Sem_Map"), {QStringLiteral("Sem_Id"), QStringLiteral("Map_Id")}, label) && ok;
    MTemplates templates;
    read_templates_postgres(&templates);
    const int n = templates.list ? templates.list->size() : 0;
    Progress progress(pb, n);
    for (int k = 0; k < n; ++k) {
        progress.step(k);
        const int t = templates.list->at(k)->number;
        QList<int> done;
        for (int u : get_outcoming_templates(t)) {
            // A target may be listed more than once, but each pair has one table: template 3
            // leading to 8 is handled once as "Sem_Sem_3_8".
            if (done.contains(u))
                continue;
            done << u;
            ok = uniqueInPlace(QStringLiteral("Sem_Sem_%1_%2").arg(t).arg(u), {QStringLiteral("Sem_Id_From"), QStringLiteral("Sem_Id_To")},
                               label)
                 && ok;
        }
    }
    return ok;
}

// ---- map page table ----

bool map_page_table_exists()
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    if (!q.exec(QStringLiteral("SELECT \"Map_Id\" FROM \"Map_Page\" LIMIT 1"))) {
        make_log_record(QStringLiteral("map_page_table_exists() failed  with error : ") + q.lastError().text() + QStringLiteral(".\n"));
        return false;
    }
    return q.next();
}

// Rebuilds the list of which maps occur on which pages by decoding every page. The table is
// created before the transaction and stays even if filling it fails; the old rows are replaced
// only if the whole fill commits.
bool create_map_page(QProgressBar* pb)
{
    if (mapstore_in_events())
        return false;
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    const QString logText = QStringLiteral("create_map_page(QProgressBar *pb) failes  with error : ");
    QSqlQuery q(db);
    // Every pair of map and page: the key holds both.
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"Map_Page\"(\"Map_Id\" int NOT NULL, \"Page_Id\" bigint NOT NULL, "
                               "PRIMARY KEY (\"Map_Id\",\"Page_Id\"))"))) {
        make_log_record(logText + q.lastError().text() + QStringLiteral(".\n"));
        return false;
    }
    const QVector<qint64> ids = allPageIds();
    if (!db.transaction()) {
        make_log_record(logText + db.lastError().text() + QStringLiteral(".\n"));
        return false;
    }
    bool ok = q.exec(QStringLiteral("DELETE FROM \"Map_Page\""));
    QString error = ok ? QString() : q.lastError().text();
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO \"Map_Page\"(\"Map_Id\",\"Page_Id\") VALUES(?,?) ON CONFLICT DO NOTHING"));
    if (ok)
        eachPage(ids, pb, [&](MGraphPage& page) {
            // eachPage() cannot be stopped early, so after a failed insert the remaining visits
            // return at once.
            if (!ok || !page.objects || !page.objects->list)
                return;
            // Each map is written once per page: objects on maps 1, 1 and 3 of page 40 give the
            // rows (1, 40) and (3, 40).
            QList<int> maps;
            for (MGraphObject* o : *page.objects->list)
                if (!maps.contains(o->map))
                    maps << o->map;
            for (int m : maps) {
                ins.addBindValue(m);
                ins.addBindValue(page.page_id);
                if (!ins.exec()) {
                    ok = false;
                    error = ins.lastError().text();
                    return;
                }
            }
        });
    if (ok && db.commit())
        return true;
    if (error.isEmpty())
        error = db.lastError().text();
    db.rollback();
    make_log_record(logText + error + QStringLiteral(".\n"));
    return false;
}

// Fills "Map_Page" only when it is missing or empty. The result is 1 even if create_map_page()
// returns false.
int check_maps_limits(QProgressBar* pb)
{
    QMutexLocker lock(&mapstore_lock());
    if (!map_page_table_exists())
        create_map_page(pb);
    return 1;
}

// ---- "Sem_Map" layout and repair ----

namespace {

// 1 the column exists, 0 it does not, -1 unknown.
int semMapHas(const QString& column)
{
    QSqlQuery q(currentDatabase());
    // to_regclass() gives null for a missing table, so the count is then 0 rather than an error.
    // The other conditions leave out system columns and columns that were dropped but still have a
    // catalog entry.
    q.prepare(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_attribute WHERE attrelid = to_regclass('\"Sem_Map\"') "
                             "AND attname = ? AND attnum > 0 AND NOT attisdropped"));
    q.addBindValue(column);
    if (!q.exec() || !q.next()) {
        make_log_record(QStringLiteral("sem_map_table_is_correct() failed  with error : ") + q.lastError().text() + QStringLiteral(".\n"));
        return -1;
    }
    return q.value(0).toInt() > 0 ? 1 : 0;
}

void alterSemMap(const QString& sql, const QString& logText)
{
    QSqlQuery q(currentDatabase());
    if (!q.exec(sql))
        make_log_record(logText + q.lastError().text() + QStringLiteral(".\n"));
}

} // namespace

// Reports the first problem found: 0 when the table is missing or a query failed, -1 to -4 for a
// missing column, -5 when a row has template 0, and 1 when none of these applies.
int sem_map_table_is_correct()
{
    QMutexLocker lock(&mapstore_lock());
    {
        QSqlQuery q(currentDatabase());
        if (!q.exec(QStringLiteral("SELECT to_regclass('\"Sem_Map\"') IS NOT NULL")) || !q.next() || !q.value(0).toBool())
            return 0;
    }
    // The order of this list defines the result codes and must match the switch in
    // check_repair_sem_map(). If "User" is the first one missing, its index 2 gives -3, which
    // leads to add_user_to_sem_map_table().
    const QStringList columns{QStringLiteral("ChangeTime"), QStringLiteral("Template"), QStringLiteral("User"), QStringLiteral("Del")};
    for (int i = 0; i < columns.size(); ++i) {
        const int has = semMapHas(columns[i]);
        if (has < 0)
            return 0;
        if (!has)
            return -1 - i;
    }
    QSqlQuery q(currentDatabase());
    if (!q.exec(QStringLiteral("SELECT 1 FROM \"Sem_Map\" sm WHERE sm.\"Template\" = 0 LIMIT 1"))) {
        make_log_record(QStringLiteral("sem_map_table_is_correct() failed  with error : ") + q.lastError().text() + QStringLiteral(".\n"));
        return 0;
    }
    return q.next() ? -5 : 1;
}

// The current time goes into the column default as a constant, and rows already in the table take
// that value.
void alter_sem_map()
{
    QMutexLocker lock(&mapstore_lock());
    alterSemMap(QStringLiteral("ALTER TABLE \"Sem_Map\" ADD COLUMN IF NOT EXISTS \"ChangeTime\" int DEFAULT %1").arg(get_unix_time()),
                QStringLiteral("alter_sem_map() failed  with error : "));
}

void add_tmplt_num_to_sem_map_table()
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    if (!q.exec(QStringLiteral("ALTER TABLE \"Sem_Map\" ADD COLUMN IF NOT EXISTS \"Template\" bigint DEFAULT 0"))) {
        make_log_record(QStringLiteral("add_tmplt_num_to_sem_map_table() failed  with error : ") + q.lastError().text() + QStringLiteral(".\n"));
        return;
    }
    // Existing rows have just received template 0, so they are filled in right away. If that fails
    // the column remains, and the next check finds the zeros and returns -5.
    fill_template_in_sem_map_table(nullptr);
}

void add_user_to_sem_map_table()
{
    QMutexLocker lock(&mapstore_lock());
    alterSemMap(QStringLiteral("ALTER TABLE \"Sem_Map\" ADD COLUMN IF NOT EXISTS \"User\" bigint DEFAULT 0"),
                QStringLiteral("add_user_to_sem_map_table() failed  with error : "));
}

void add_del_to_sem_map_table()
{
    QMutexLocker lock(&mapstore_lock());
    alterSemMap(QStringLiteral("ALTER TABLE \"Sem_Map\" ADD COLUMN IF NOT EXISTS \"Del\" bool DEFAULT false"),
                QStringLiteral("add_del_num_to_sem_map_table() failed  with error : "));
}

// Sets the template of each "Sem_Map" row by finding its "Sem_Id" in the "Data_" tables. All
// updates share one transaction, and the first error ends the loop and undoes them. Rows found in
// no data table keep the value they had.
bool fill_template_in_sem_map_table(QProgressBar* pb)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    MTemplates templates;
    read_templates_postgres(&templates);
    const int n = templates.list ? templates.list->size() : 0;
    Progress progress(pb, n);
    if (!db.transaction()) {
        make_log_record(QStringLiteral("fill_template_in_sem_map_table() failed  with error : ") + db.lastError().text() + QStringLiteral(".\n"));
        return false;
    }
    QString error;
    QSqlQuery q(db);
    for (int k = 0; k < n && error.isEmpty(); ++k) {
        progress.step(k);
        const int t = templates.list->at(k)->number;
        if (!table_exists(QStringLiteral("Data_%1").arg(t)))
            continue;
        // In list order: an object in two data tables ends with the later template.
        if (!q.exec(QStringLiteral("UPDATE \"Sem_Map\" sm SET \"Template\" = %1 FROM \"Data_%1\" d WHERE d.\"Sem_Id\" = sm.\"Sem_Id\"").arg(t)))
            error = q.lastError().text();
    }
    if (error.isEmpty() && db.commit())
        return true;
    if (error.isEmpty())
        error = db.lastError().text();
    db.rollback();
    make_log_record(QStringLiteral("fill_template_in_sem_map_table() failed  with error : ") + error + QStringLiteral(".\n"));
    return false;
}

// True means the statement ran, even if no row matched.
bool erase_zero_templates_from_sem_map_table()
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    return q.exec(QStringLiteral("DELETE FROM \"Sem_Map\" WHERE \"Template\" = 0"));
}

// USER covers the table's user-defined triggers and leaves the internal ones that enforce foreign
// keys active. The setting is stored with the table and outlives the session, so each switch-off
// needs a matching switch-on.
void enable_sem_map_trigger(bool enable)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    if (!q.exec(enable ? QStringLiteral("ALTER TABLE \"Sem_Map\" ENABLE TRIGGER USER") : QStringLiteral("ALTER TABLE \"Sem_Map\" DISABLE TRIGGER USER")))
        make_log_record(QStringLiteral("enable_sem_map_trigger() has failed  with error : ") + q.lastError().text() + QStringLiteral(". \n"));
}

// Carries out at most one repair per call, for the first problem the check reports, so a table
// lacking two columns needs two calls. The triggers are off meanwhile, so bulk updates do not fire
// them. The result is 1 in every case, including a refused call.
int check_repair_sem_map(QLabel* label, QProgressBar* pb)
{
    if (mapstore_in_events())
        return 1;
    QMutexLocker lock(&mapstore_lock());
    enable_sem_map_trigger(false);
    switch (sem_map_table_is_correct()) {
    case -1:
        alter_sem_map();
        break;
    case -2:
        add_tmplt_num_to_sem_map_table();
        break;
    case -3:
        add_user_to_sem_map_table();
        break;
    case -4:
        add_del_to_sem_map_table();
        break;
    case -5:
        if (label)
            label->setText(QCoreApplication::translate("MapStore", "Refill templates in sem_map table because of zero teplates present."));
        // Rows go only after a refill that went through: a failed one would take every row.
        if (fill_template_in_sem_map_table(pb))
            erase_zero_templates_from_sem_map_table();
        break;
    default:
        break;
    }
    // Every branch of the switch ends in a break rather than a return, so that this line is
    // reached and the triggers come back on.
    enable_sem_map_trigger(true);
    return 1;
}

// Puts objects that have no "Sem_Map" row at all onto the given map and returns how many rows were
// added. An object already on map 2 is not added to map 5. Templates are handled independently: a
// failed one is logged, and the rows added for others stay.
int generate_map_of_sem_objs(int map, QProgressBar* pb)
{
    if (mapstore_in_events())
        return 0;
    QMutexLocker lock(&mapstore_lock());
    MTemplates templates;
    read_templates_postgres(&templates);
    const int n = templates.list ? templates.list->size() : 0;
    const int now = get_unix_time();
    Progress progress(pb, n);
    int added = 0;
    for (int k = 0; k < n; ++k) {
        progress.step(k);
        const int t = templates.list->at(k)->number;
        if (!table_exists(QStringLiteral("Data_%1").arg(t)))
            continue;
        QSqlQuery q(currentDatabase());
        // Once a template has added an object, the NOT EXISTS test hides it from later ones. An
        // object in two data tables thus gets the earlier template, whereas
        // fill_template_in_sem_map_table() leaves it with the later one.
        q.prepare(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"ChangeTime\",\"Template\") SELECT d.\"Sem_Id\", ?, ?, %1 "
                                 "FROM \"Data_%1\" d WHERE NOT EXISTS (SELECT 1 FROM \"Sem_Map\" sm WHERE sm.\"Sem_Id\" = d.\"Sem_Id\") "
                                 "ON CONFLICT DO NOTHING")
                      .arg(t));
        q.addBindValue(map);
        q.addBindValue(now);
        if (q.exec())
            added += qMax(0, q.numRowsAffected());
        else
            make_log_record(QStringLiteral("generate_map_of_sem_objs(int i_map,QProgressBar *pb) failes  with error : ") + q.lastError().text()
                            + QStringLiteral(".\n"));
    }
    return added;
}
