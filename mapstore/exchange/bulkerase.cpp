// Bulk erasing: by maps, layers, scale levels and a rectangle (marks loaded through psql from an id
// file), by a map's extent, and inside or outside an area.

#include "mapstore/exchange/erasecommon.h"

#include "mapstore/progress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QSqlError>
#include <QVariant>

#include <memory>

using namespace mapexchange;

namespace {

// kP and kS are joined in front of the log lines of the sweeps and the bulk erase. They are plain
// text, so a change to a real signature does not alter them.
const QString kP = QStringLiteral("MGraphObjects MAPVAULT_EXPORT * ");
const QString kS = QStringLiteral(
    "erase_mls(bool b_return_erased,bool b_erase_points,bool b_maps_inclusive,QList<int>*il_maps,QList<int> *il_lrs,QList<int> "
    "*il_scls,int i_min_x,int i_min_y,int i_max_x,int i_max_y,QProgressBar *pb,QLabel *lbl)");
// One bulk erase per database at a time: "DeletedGrIds" is shared by every connection.
constexpr qint64 kBulkLockKey = 0x4d56444731LL;

// Empty until set_deleted_ids_file_path() is given a path; while it is empty,
// deleted_ids_file_path() falls back to a file in the application directory.
QString g_idFile;

QString markSql()
{
    // The text is kept in one place because the error messages of two erases below compare the
    // failing statement with it. The values are bound in this order: time, then object id.
    return QStringLiteral("UPDATE \"Obj_Page\" SET \"Del\"=true,\"ChangeTime\"=? WHERE \"Graph_Id\"=?");
}

// The erase is a mark: the "Obj_Page" row stays, with "Del" set and `t` as its change time.
bool markObject(QSqlDatabase db, int t, MGraphObject* o, QString* error, QString* sql)
{
    return runSql(db, markSql(), {t, o->Graph_Id}, error, sql);
}

// The step of a page's sweep: an object's mark (and links) in the page's own transaction, so
// no stop leaves an object on no page with a live "Obj_Page" row.
ObjectStep markStep(int t, bool eraseLinks)
{
    // Both values are captured by copy, since the returned function runs after markStep() has
    // returned. A failed mark skips the link delete, so err and sql describe the mark.
    return [t, eraseLinks](QSqlDatabase d, MGraphObject* o, QString* err, QString* sql) {
        return markObject(d, t, o, err, sql)
            && (!eraseLinks || runSql(d, QStringLiteral("DELETE FROM \"Sem_Graph\" WHERE \"Graph_Id\"=?"), {o->Graph_Id}, err, sql));
    };
}

// A null list means no restriction on that attribute, except for maps, where `inclusive` decides.
// The lists belong to the caller and are not deleted here.
struct Selection
{
    QList<int>* maps = nullptr;
    bool inclusive = true;
    QList<int>* layers = nullptr;
    QList<int>* scales = nullptr;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;

    bool passes(MGraphObject* o) const
    {
        // With maps {3, 5} and inclusive true, an object of map 5 goes on to the next test and one
        // of map 7 is rejected; inclusive false reverses both. With no list, inclusive lets each
        // map through and exclusive lets none through.
        if (maps ? maps->contains(o->map) != inclusive : !inclusive)
            return false;
        if (layers && !layers->contains(o->layer))
            return false;
        if (scales && !scales->contains(o->scale))
            return false;
        // An object without points is judged by map, layer and scale alone, whatever the
        // rectangle.
        if (o->pointCount == 0)
            return true; // no box to test
        int x0, y0, x1, y1;
        o->GetExtreems(&x0, &y0, &x1, &y1);
        // Two boxes meet when they overlap on both axes, edges included. For minX 100 and maxX
        // 200, an object spanning x 200 to 250 passes on this axis, while one spanning 201 to 250
        // does not.
        return x1 >= minX && x0 <= maxX && y1 >= minY && y0 <= maxY;
    }
};

// Takes over the erased objects: they move into the result or are deleted here, and `erased` is
// left empty. With keep false the result is an empty collection, not null, so the caller can still
// tell that something was erased.
MGraphObjects* resultOf(QList<MGraphObject*>& erased, bool keep, bool dropPoints)
{
    if (erased.isEmpty())
        return nullptr;
    // Cached pages may still hold the erased objects, so the caches are dropped before the result
    // is handed out. If nothing was erased they are left alone.
    drop_page_caches();
    auto* out = new MGraphObjects;
    out->list = new QList<MGraphObject*>;
    for (MGraphObject* o : erased) {
        if (!keep) {
            delete o;
            continue;
        }
        // The pointers are nulled after the delete so that nothing reaches the freed arrays
        // through the object; pointCount keeps its value.
        if (dropPoints) {
            delete[] o->points;
            o->points = nullptr;
            delete[] o->props;
            o->props = nullptr;
        }
        out->append(o);
    }
    erased.clear();
    return out;
}

QList<qint64> idsOf(const QList<MGraphObject*>& objects)
{
    QList<qint64> ids;
    for (MGraphObject* o : objects)
        ids << o->Graph_Id;
    return ids;
}

// Page by page: every stored page, each with its marks (and links) in one transaction.
void sweepAllPages(QSqlDatabase db, const Selection& sel, bool eraseLinks, QProgressBar* pb, QList<MGraphObject*>* erased)
{
    QSqlQuery q(db);
    QList<qint64> pages;
    // A failure is logged and leaves `pages` empty, so the loop below has nothing to sweep.
    if (!q.exec(QStringLiteral("SELECT \"Page_Id\" FROM \"GraphPage\" ORDER BY \"Page_Id\"")))
        make_log_record(kP + kS + QStringLiteral(" failed  with error : ") + q.lastError().text());
    while (q.next())
        pages << q.value(0).toLongLong();
    // The ids have been copied out, so the result set is released before the pages open their own
    // transactions on the same connection.
    q.finish();
    Progress progress(pb, pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        progress.step(i);
        // The scale is worked out from the page id, so a page of an unwanted scale is passed over
        // before sweepPage() is called. Selection::passes() still tests the scale of each object.
        if (sel.scales && !sel.scales->contains(get_Scale(pages[i])))
            continue;
        // eraseTime(0) is called anew for each page, so marks on different pages may carry
        // different times.
        sweepPage(
            db, pages[i], [&](MGraphObject* o) { return sel.passes(o); }, markStep(eraseTime(0), eraseLinks),
            [&](const QString& err, const QString& sql) {
                return kP + kS + QStringLiteral(" failed  with error : ") + err + QStringLiteral(" SQL: ") + sql;
            },
            erased);
    }
}

// The pages of the listed maps, each with its marks (and links) in its own transaction; ids of
// each page go to the id file after its commit, then psql loads them into "DeletedGrIds".
void sweepBulk(QSqlDatabase db, MGraphPages* pages, const Selection& sel, bool eraseLinks, QProgressBar* pb, QLabel* lbl,
               QList<MGraphObject*>* erased, bool* idFileFailed)
{
    const QString path = deleted_ids_file_path();
    QFile file(path);
    // Opened before the first page is swept, so if it fails nothing has been marked, and the flag
    // makes erase_mls() return null. Truncate removes the ids of an earlier run.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        make_log_record(kP + kS + QStringLiteral(" failes  with error : file") + path + QStringLiteral("could not be created"));
        *idFileFailed = true;
        return;
    }
    // The file is a psql script: this COPY header, then one id per line.
    file.write("COPY \"DeletedGrIds\" (\"Graph_Id\") FROM stdin;\n");
    pages->extract_scales(sel.scales);
    const int n = pages->count();
    Progress progress(pb, n);
    setLabel(lbl, QObject::tr("Erasing graph objects..."));
    QList<qint64> ids;
    for (int i = 0; i < n; ++i) {
        // A fresh list for each page lets the ids of just this page be written once its sweep has
        // returned.
        QList<MGraphObject*> fromPage;
        const Sweep s = sweepPage(
            db, pages->list->at(i)->page_id, [&](MGraphObject* o) { return sel.passes(o); }, markStep(eraseTime(0), eraseLinks),
            [&](const QString& err, const QString&) { return kP + kS + QStringLiteral(" failes  with error : ") + err + QStringLiteral(".\n"); },
            &fromPage);
        // A skipped page writes no lines and leaves the progress bar where it was.
        if (s == Sweep::Skipped)
            continue;
        QByteArray lines;
        for (MGraphObject* o : fromPage)
            lines += QByteArray::number(o->Graph_Id) + '\n';
        file.write(lines);
        file.flush();
        ids << idsOf(fromPage);
        *erased << fromPage;
        progress.step(i);
    }
    file.close();

    QString error;
    // The table is shared, so rows of an earlier run must go first; with 2 old rows and 3 new ids
    // the count below would be 5 instead of 3.
    if (!runSql(db, QStringLiteral("DELETE FROM \"DeletedGrIds\""), {}, &error))
        make_log_record(kP + kS + QStringLiteral(" failed  with error : ") + error);
    QStringList output;
    QString psqlError;
    const bool loaded = run_psql_script(db, path, true, 30000, &psqlError, &output);
    if (!loaded)
        output << psqlError;
    make_log_records(kP + kS, output);
    QSqlQuery c(db);
    // Loading counts as complete when psql succeeded and the table holds as many rows as there are
    // collected ids. A mismatch is just logged, because the marks were made in the page
    // transactions and do not depend on this table.
    const bool complete = loaded && c.exec(QStringLiteral("SELECT count(*) FROM \"DeletedGrIds\"")) && c.next()
        && c.value(0).toLongLong() == ids.size();
    c.finish();
    if (!complete)
        make_log_record(kP + kS + QStringLiteral(": the id file was not loaded whole; the objects were marked page by page"));
}

} // namespace

QString deleted_ids_file_path()
{
    return g_idFile.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/aux_deleted_gr_ids.txt") : g_idFile;
}

// An empty path restores the default. The lock file name is built from the same path, so it moves
// along with the id file.
void set_deleted_ids_file_path(const QString& path)
{
    g_idFile = path;
}

// Sweeps either the pages of the listed maps, with an id file, or the whole page store. Null is
// returned when nothing was erased, and also when a lock or the id file could not be obtained.
// With b_return_erased false, a successful erase gives an empty collection.
MGraphObjects* erase_mls(bool b_all_pages, bool b_return_erased, bool b_erase_points, bool b_maps_inclusive,
                         bool b_erase_links, QList<int>* il_maps, QList<int>* il_lrs, QList<int>* il_scls, int i_min_x,
                         int i_min_y, int i_max_x, int i_max_y, QProgressBar* pb, QLabel* lbl)
{
    if (mapstore_in_events())
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    QString error;
    // A failure here is logged and the erase goes on, since the marks are written to "Obj_Page".
    if (!runSql(db, QStringLiteral("CREATE TABLE IF NOT EXISTS \"DeletedGrIds\"(\"Graph_Id\" bigint NOT NULL)"), {}, &error))
        make_log_record(kP + kS + QStringLiteral(" failed  with error : ") + error);
    Selection sel;
    sel.maps = il_maps;
    sel.inclusive = b_maps_inclusive;
    sel.layers = il_lrs;
    sel.scales = il_scls;
    sel.minX = i_min_x;
    sel.minY = i_min_y;
    sel.maxX = i_max_x;
    sel.maxY = i_max_y;

    // Objects of other maps may lie on any page: only the inclusive sense narrows the pages.
    std::unique_ptr<MGraphPages> pages;
    if (!b_all_pages && il_maps && b_maps_inclusive)
        pages.reset(WhatPagesBelongMaps(il_maps));
    QList<MGraphObject*> erased;
    // If no page is found for the maps, the erase falls back to the sweep of the whole store
    // instead of ending with nothing done.
    const bool bulk = pages && pages->count() > 0;
    if (bulk) {
        // Two locks are taken in a fixed order: the file lock covers processes that share the id
        // file, the advisory lock covers connections to the same database. The file lock is
        // released when this block ends.
        QLockFile fileLock(deleted_ids_file_path() + QStringLiteral(".lock"));
        // With zero, age alone does not make the lock stale, so a long erase keeps it.
        fileLock.setStaleLockTime(0);
        if (!fileLock.lock()) {
            make_log_record(kP + kS + QStringLiteral(" failes  with error : file") + deleted_ids_file_path()
                            + QStringLiteral("could not be created"));
            return nullptr;
        }
        // Waits until another holder lets go. The lock belongs to the session, not to a
        // transaction, so it outlasts the commits and rollbacks of the page transactions and has
        // to be released explicitly.
        if (!runSql(db, QStringLiteral("SELECT pg_advisory_lock(?)"), {kBulkLockKey}, &error)) {
            make_log_record(kP + kS + QStringLiteral(" failed  with error : ") + error);
            return nullptr;
        }
        bool idFileFailed = false;
        sweepBulk(db, pages.get(), sel, b_erase_links, pb, lbl, &erased, &idFileFailed);
        // Released before idFileFailed is tested, so the early return does not leave the
        // connection holding the lock.
        runSql(db, QStringLiteral("SELECT pg_advisory_unlock(?)"), {kBulkLockKey}, &error);
        if (idFileFailed)
            return nullptr;
    } else {
        sweepAllPages(db, sel, b_erase_links, pb, &erased);
        runSql(db, QStringLiteral("CLOSE \"Cur\""), {}, &error); // a cursor of that name left open by a caller
    }
    setLabel(lbl, QObject::tr("Erasing graph objects has finished successfully."));
    if (erased.isEmpty())
        return nullptr;
    // Points are dropped just after a bulk sweep; the sweep of the whole store returns its objects
    // with their points whatever b_erase_points says.
    MGraphObjects* out = resultOf(erased, b_return_erased, b_erase_points && bulk);
    if (!out->list)
        out->list = new QList<MGraphObject*>;
    return out;
}

// The map's extent chooses the pages, and the map id of each object decides what is erased on
// them. The erased objects are returned with their points, or null when there were none.
MGraphObjects* erase_mls(MMap* map, QList<int>* il_lrs, QList<int>* il_scls, QProgressBar* pb, QLabel* lbl)
{
    if (!map || mapstore_in_events())
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    // Taken once, so the marks of the whole erase carry the same time.
    const int t = eraseTime(0);
    std::unique_ptr<MGraphPages> pages(WhatPagesBelongsRectangle(map->minX, map->minY, map->maxX, map->maxY));
    // Without pages for the extent, the stored pages are used, narrowed to the wanted scales. The
    // first choice is not narrowed, so the test below checks the scale itself.
    if (!pages) {
        pages.reset(get_pages_in_base());
        if (pages)
            pages->extract_scales(il_scls);
    }
    const int n = pages ? pages->count() : 0;
    Progress progress(pb, n);
    setLabel(lbl, QObject::tr("Erasing graph objects..."));
    QList<MGraphObject*> erased;
    for (int i = 0; i < n; ++i) {
        const Sweep s = sweepPage(
            db, pages->list->at(i)->page_id,
            [&](MGraphObject* o) {
                return o->map == map->id && (!il_lrs || il_lrs->contains(o->layer)) && (!il_scls || il_scls->contains(o->scale));
            },
            [&](QSqlDatabase d, MGraphObject* o, QString* err, QString* sql) { return markObject(d, t, o, err, sql); },
            [&](const QString& err, const QString& sql) {
                // The failing statement selects the message: a failed mark is logged with its SQL,
                // another failure with the full signature and no SQL.
                return sql == markSql()
                    ? QStringLiteral("erase_mls(MMap*...)  with error : ") + err + QStringLiteral(" SQL: ") + sql
                    : QStringLiteral("erase_mls(MMap *map,QList<int> *il_lrs,QList<int> *il_scls,QProgressBar *pb,QLabel *lbl) "
                                     "failes  with error : ")
                        + err + QStringLiteral(".\n");
            },
            &erased);
        if (s != Sweep::Skipped)
            progress.step(i);
    }
    setLabel(lbl, QObject::tr("Erasing has finished successfully."));
    return resultOf(erased, true, false);
}

namespace {

// Segments of an object: contours from its part sizes, closed for areas.
void forEachSegment(MGraphObject* o, bool closed, const std::function<bool(qint64, qint64, qint64, qint64)>& f)
{
    // Index of the contour's first point. Point i has its x at 2*i and its y at 2*i+1, so for part
    // sizes 4 and 3 the second contour starts at point 4, which is points[8] and points[9].
    int first = 0;
    for (int size : o->partSizes()) {
        // A contour of 4 points gives the segments 0-1, 1-2 and 2-3; one of a single point gives
        // none. A true result from f ends the whole walk.
        for (int i = 0; i + 1 < size; ++i)
            if (f(o->points[2 * (first + i)], o->points[2 * (first + i) + 1], o->points[2 * (first + i + 1)],
                  o->points[2 * (first + i + 1) + 1]))
                return;
        // Joins the last point to the first. With two points this would repeat the segment already
        // visited, hence the size test.
        if (closed && size > 2
            && f(o->points[2 * (first + size - 1)], o->points[2 * (first + size - 1) + 1], o->points[2 * first],
                 o->points[2 * first + 1]))
            return;
        first += size;
    }
}

} // namespace

// True when the two share some place, not when c lies wholly inside. The tests run from cheap to
// costly: boxes, then vertices, then pairs of segments. An object without points meets nothing.
bool area_meets(MGraphObject* area, MGraphObject* c)
{
    if (!area || !c || area->pointCount == 0 || c->pointCount == 0)
        return false;
    int ax0, ay0, ax1, ay1, cx0, cy0, cx1, cy1;
    area->GetExtreems(&ax0, &ay0, &ax1, &ay1);
    c->GetExtreems(&cx0, &cy0, &cx1, &cy1);
    if (cx1 < ax0 || cx0 > ax1 || cy1 < ay0 || cy0 > ay1)
        return false;
    for (int i = 0; i < c->pointCount; ++i)
        if (area->PointBelongs(c->points[2 * i], c->points[2 * i + 1]))
            return true;
    // The area may lie wholly within c, with no vertex of c inside it, so its vertices are tested
    // against c as well.
    if (c->type == 2)
        for (int i = 0; i < area->pointCount; ++i)
            if (c->PointBelongs(area->points[2 * i], area->points[2 * i + 1]))
                return true;
    // Catches crossings with no vertex inside the other shape: a line from (0,5) to (10,5) has
    // both ends outside an area spanning x 4 to 6 and y 0 to 10, yet meets its side at x 4.
    bool crossed = false;
    forEachSegment(c, c->type == 2, [&](qint64 x1, qint64 y1, qint64 x2, qint64 y2) {
        forEachSegment(area, true, [&](qint64 x3, qint64 y3, qint64 x4, qint64 y4) {
            crossed = segments_meet(x1, y1, x2, y2, x3, y3, x4, y4);
            return crossed;
        });
        return crossed;
    });
    return crossed;
}

MGraphObjects* erase_mls_via_container(QList<int>* il_maps, QList<int>* il_lrs, QList<int>* il_scls,
                                       MGeoPolygon* polyg_container, bool b_inside, QProgressBar* pb, QLabel* lbl)
{
    if (!polyg_container || mapstore_in_events())
        return nullptr;
    if (polyg_container->points.size() > 65535) {
        make_log_record(QStringLiteral("erase_mls_via_container: a polygon of %1 points does not fit an object (at most 65535); "
                                       "nothing erased.\n")
                            .arg(polyg_container->points.size()));
        return nullptr;
    }
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    const int t = eraseTime(0);
    // The polygon becomes a temporary one-part object of type 2, the form area_meets() works on.
    MGraphObject area;
    area.type = 2;
    area.parts = 1;
    QVector<qint32> xy;
    for (MGeoPoint* p : polyg_container->points)
        xy << p->x << p->y;
    // `xy` holds two numbers per point, so 4 points give 8 numbers and a count of 4.
    area.setPoints(xy.constData(), xy.size() / 2);

    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::unique_ptr<MGraphPages> pages;
    // Objects to erase inside are looked for on the pages under the polygon's own box. Those
    // outside may lie elsewhere, so the extent of the maps chooses the pages instead.
    if (b_inside) {
        if (area.pointCount && area.GetExtreems(&x0, &y0, &x1, &y1))
            pages.reset(WhatPagesBelongsRectangle(x0, y0, x1, y1));
    } else if (get_maps_extreems(il_maps, &x0, &y0, &x1, &y1)) {
        pages.reset(WhatPagesBelongsRectangle(x0, y0, x1, y1));
    }
    // Must be read before the fallback fills `pages`; later it selects the labels and the message
    // wording.
    const bool covered = pages != nullptr;
    if (!covered)
        pages.reset(get_pages_in_base());
    if (pages)
        pages->extract_scales(il_scls);
    const int n = pages ? pages->count() : 0;
    Progress progress(pb, n);
    if (covered)
        setLabel(lbl, QObject::tr("Erasing graph objects..."));
    QList<MGraphObject*> erased;
    for (int i = 0; i < n; ++i) {
        if (covered)
            setLabel(lbl, QString::number(i));
        sweepPage(
            db, pages->list->at(i)->page_id,
            [&](MGraphObject* o) {
                // The list tests come first, so the costlier geometry runs just for objects that
                // pass them.
                if ((il_maps && !il_maps->contains(o->map)) || (il_lrs && !il_lrs->contains(o->layer))
                    || (il_scls && !il_scls->contains(o->scale)))
                    return false;
                // An object that merely touches the polygon counts as inside. One without points
                // does not meet it, so it is erased when b_inside is false.
                return area_meets(&area, o) == b_inside;
            },
            [&](QSqlDatabase d, MGraphObject* o, QString* err, QString* sql) { return markObject(d, t, o, err, sql); },
            [&](const QString& err, const QString& sql) {
                if (sql == markSql())
                    return (covered ? QStringLiteral("erase_mls_via_container() failed  with error : ")
                                    : QStringLiteral("erase_mls_via_container failed  with error : "))
                        + err + QStringLiteral(" SQL: ") + sql;
                return QStringLiteral("erase_mls_via_container(QList<int>*il_maps,QList<int> *il_lrs,QList<int> *il_scls, "
                                      "MGeoPolygon*polyg_container,bool b_inside,QProgressBar *pb,QLabel *lbl) failes  with error : ")
                    + err + QStringLiteral(".\n");
            },
            &erased);
        progress.step(i);
    }
    setLabel(lbl, QObject::tr("Erasing has finished successfully."));
    return resultOf(erased, true, false);
}
