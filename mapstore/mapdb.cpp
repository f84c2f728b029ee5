/*
 * Serves the map store from one of two back ends, a PostgreSQL base or a map directory, and
 * answers which graphic objects lie around a point. Settings are guarded by a small mutex of their
 * own, while longer work runs under the recursive mapstore_lock(); database calls get their
 * connection from currentDatabase(), which gives a thread its own clone. Writing takes objects
 * through a grid split, then per page through lock, decode, merge, encode, index and "Obj_Page"
 * rows in one transaction. Point queries turn a radius into a square, the square into page ids,
 * and hand out deep copies, so callers never hold objects of a kept page. Changing the base or
 * writing objects must drop the kept pages, which set_activeDb() and write_graph_objs() do.
 */
#include "mapstore/mapdb.h"
#include "mapstore/mapdb_p.h"
#include "mapstore/pageindex.h"
#include "mapstore/filebase.h"
#include "mapstore/mapsearch.h"

#include "mapstore/progress.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <memory>

// Go through the four set and get functions below, which read and write both settings under
// settingsMutex().
QString activeDb;
int base_type = 0;

namespace {

// Separate from mapstore_lock(), so that currentDatabase() can read the name without waiting for a
// long page write on another thread.
QMutex& settingsMutex()
{
    static QMutex m;
    return m;
}

// Raised by set_activeDb(), even when the same name is set again. A thread compares it with the
// number stored beside its clone to see that the clone is out of date.
std::atomic<quint64> g_connectionGeneration{0};

// An empty or unregistered name is ignored, so this may be called before a clone exists or after
// it has been removed.
void removeConnection(const QString& name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        // The handle lives in an inner block because Qt wants no QSqlDatabase copy left when
        // removeDatabase() runs. The false argument keeps a closed connection from being opened
        // just to be closed.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The clone of this thread, of the connection named by activeDb when it was made; removed with the
// thread, or when activeDb has been set again since.
struct ThreadConnections
{
    // Empty until the thread first asks for a connection, and again after the finished handler has
    // removed it.
    QString clone;
    quint64 generation = 0;
    bool hooked = false;
    ~ThreadConnections() { removeConnection(clone); }
};

// Since the object is thread_local, it needs no lock: a thread reaches only its own clone name.
ThreadConnections& threadConnections()
{
    thread_local ThreadConnections tc;
    return tc;
}

// Builds a PostgreSQL array literal: ids 3 and 5 give "{3,5}", no ids give "{}". It is bound as
// one text parameter and cast with ?::bigint[], so the statement text stays the same for any
// number of ids.
QString idArray(const QVector<qint64>& ids)
{
    QString s = QStringLiteral("{");
    for (int i = 0; i < ids.size(); ++i) {
        if (i)
            s += QLatin1Char(',');
        s += QString::number(ids[i]);
    }
    return s + QLatin1Char('}');
}

// A null filter admits everything, while an empty one admits nothing.
bool admits(const QList<int>* filter, int v)
{
    return !filter || filter->contains(v);
}

// Boxes that only touch count as meeting: an object ending at x = 100 meets a square starting at
// 100. An object for which GetExtreems() gives no box never meets.
bool boxMeets(MGraphObject* o, int x0, int y0, int x1, int y1)
{
    int minX, minY, maxX, maxY;
    if (!o->GetExtreems(&minX, &minY, &maxX, &maxY))
        return false;
    return !(maxX < x0 || x1 < minX || maxY < y0 || y1 < minY);
}

// Gives the corners of a square centred on (x, y) by converting two planar offsets, lower left and
// upper right, back to map coordinates.
void square(int x, int y, int metres, int* x0, int* y0, int* x1, int* y1)
{
    // The product is formed in 64 bits and clamped so that both cm and -cm fit an int. For
    // example, 30000000 metres would be 3000000000 cm and becomes 2000000000; a negative radius
    // becomes 0.
    const int cm = int(qBound<qint64>(0, qint64(metres) * 100, 2000000000));
    FromPlanarToGeo(-cm, -cm, x0, y0, x, y);
    FromPlanarToGeo(cm, cm, x1, y1, x, y);
}

// The file back end: the square's pages of scale level 1, read from the map directory under the
// library lock; GlobalGPL holds the latest square's pages.
MGraphObjects* objectsAroundInFiles(int x0, int y0, int x1, int y1, QList<int>* layers)
{
    // Held for the whole search, because GlobalGPL is shared and another call may delete and
    // replace it.
    QMutexLocker lock(&mapstore_lock());
    MGraphPages* fresh = WhatPagesBelongsRectangle(x0, y0, x1, y1);
    if (!fresh)
        return nullptr;
    MGraphPages* work = fresh;
    const QString dir = GetMapDir();
    // The same directory and the same set of pages mean the list kept from the last call can serve
    // again; the new list is then deleted at once.
    if (GlobalGPL && GlobalGPL->mapDir == dir && GlobalGPL->is_same(fresh)) {
        delete fresh;
        work = GlobalGPL;
    }
    work->mapDir = dir;
    QList<int> scales{WhatScale(10)};
    work->ReadPages(nullptr, nullptr, &scales, nullptr);
    MGraphObjects* result = nullptr;
    for (MGraphPage* page : *work->list) {
        if (!page->objects || !page->objects->list)
            continue;
        for (MGraphObject* o : *page->objects->list) {
            if (!admits(layers, o->layer) || !boxMeets(o, x0, y0, x1, y1))
                continue;
            // The pages stay with GlobalGPL, which the next search elsewhere deletes, so the
            // result must own copies.
            auto* copy = new MGraphObject;
            copy->copy(o);
            if (!result)
                result = new MGraphObjects;
            result->append(copy);
        }
    }
    // The old list goes only when another takes its place. When the kept list was reused, deleting
    // it here would leave GlobalGPL pointing at freed memory.
    if (work != GlobalGPL) {
        delete GlobalGPL;
        GlobalGPL = work;
    }
    return result;
}

} // namespace

// The steps run in order: first the new name and generation, so later currentDatabase() calls make
// new clones, then the pages and catalogues of the former base are dropped.
void set_activeDb(const QString& name)
{
    {
        // Released before mapstore_lock() is taken below. A thread holding mapstore_lock() takes
        // this mutex inside currentDatabase(), so holding both here in the opposite order could
        // deadlock.
        QMutexLocker lock(&settingsMutex());
        activeDb = name;
        ++g_connectionGeneration;
    }
    drop_page_caches();
    // Another base: its catalogues are read anew.
    QMutexLocker lock(&mapstore_lock());
    delete Maps;
    Maps = nullptr;
    delete Layers;
    Layers = nullptr;
    delete global_tmplts;
    global_tmplts = nullptr;
    // The address search's kept lists name objects of the base before.
    drop_address_caches();
}

QString get_activeDb()
{
    QMutexLocker lock(&settingsMutex());
    return activeDb;
}

void set_Base_type(int type)
{
    {
        // Setting the type already in force returns here and leaves the address caches as they
        // are.
        QMutexLocker lock(&settingsMutex());
        if (base_type == type)
            return;
        base_type = type;
    }
    // The other back end's objects are not those the address search kept.
    drop_address_caches();
}

int get_Base_type()
{
    QMutexLocker lock(&settingsMutex());
    return base_type;
}

QRecursiveMutex& mapstore_lock()
{
    static QRecursiveMutex m;
    return m;
}

// The registered connection serves only as a pattern: the statements run on a clone, also on the
// thread that opened the original. An empty or unregistered name gives an invalid QSqlDatabase. If
// opening fails, that is logged and the closed handle is returned, so the caller's statement fails
// in turn.
QSqlDatabase currentDatabase()
{
    const QString name = get_activeDb();
    if (name.isEmpty() || !QSqlDatabase::contains(name))
        return QSqlDatabase();
    ThreadConnections& tc = threadConnections();
    const quint64 generation = g_connectionGeneration.load();
    // A new clone is needed on first use, after set_activeDb(), and when the clone was removed
    // from Qt's registry in the meantime.
    if (tc.clone.isEmpty() || tc.generation != generation || !QSqlDatabase::contains(tc.clone)) {
        removeConnection(tc.clone);
        // Qt's connection names are global to the process, so the thread id keeps clones apart:
        // connection "base" on thread 77 gives "base#mapvault#77".
        tc.clone = QStringLiteral("%1#mapvault#%2").arg(name).arg(quintptr(QThread::currentThreadId()));
        tc.generation = generation;
        QSqlDatabase::cloneDatabase(name, tc.clone);
        // A QThread's waiters wake before its thread_local objects go: remove the clone as the
        // thread finishes, so it is gone once wait() returns.
        if (!tc.hooked) {
            // Connected once per thread, however often the clone is remade: the handler looks up
            // the clone's name when it runs, not now. With no receiver object it runs directly in
            // the finishing thread, so threadConnections() there is that thread's own.
            tc.hooked = true;
            QObject::connect(QThread::currentThread(), &QThread::finished, [] {
                ThreadConnections& own = threadConnections();
                removeConnection(own.clone);
                own.clone.clear();
            });
        }
    }
    // The false argument leaves opening to the next line, where a failure can be logged.
    QSqlDatabase db = QSqlDatabase::database(tc.clone, false);
    if (!db.isOpen() && !db.open())
        make_log_record(QStringLiteral("currentDatabase() failed  with error : ") + db.lastError().text() + QStringLiteral(".\n"));
    return db;
}

bool table_exists(QString name)
{
    QSqlQuery q(currentDatabase());
    // Resolved as a statement would resolve the name: through the search path, or as written with
    // its schema.
    const bool qualified = name.contains(QLatin1Char('.'));
    q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
    // Without quotes PostgreSQL would fold Layer to layer and miss the table. An inner quote is
    // doubled, so a"b becomes "a""b". A name with a dot is passed as it stands, so the caller must
    // already have quoted its parts where case matters.
    q.addBindValue(qualified ? name : QStringLiteral("\"%1\"").arg(QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
    // to_regclass() gives null for an unknown table instead of an error, so this branch means the
    // look-up itself failed; the answer is then false as well.
    if (!q.exec() || !q.next()) {
        make_log_record(QStringLiteral("table_exists(QString name) failed  with error : ") + q.lastError().text() + QStringLiteral(".\n"));
        return false;
    }
    return q.value(0).toBool();
}

// Appends to the list without clearing it. The result is 1 even when the statement fails; that
// shows only in the log and in a list that has not grown.
int read_maps_postgres(MMaps* maps)
{
    QSqlQuery q(currentDatabase());
    if (!q.exec(QStringLiteral("SELECT \"Map_Id\",\"Map_Name\",\"Empty\",\"Min_X\",\"Min_Y\",\"Max_X\",\"Max_Y\" FROM \"Map\""))) {
        make_log_record(QStringLiteral("MMaps::read_postgres() failed  with error : ") + q.lastError().text() + QStringLiteral(".\n"));
        return 1;
    }
    while (q.next()) {
        auto* m = new MMap;
        m->id = q.value(0).toInt();
        m->name = q.value(1).toString();
        m->empty = q.value(2).toBool();
        m->minX = q.value(3).toInt();
        m->minY = q.value(4).toInt();
        m->maxX = q.value(5).toInt();
        m->maxY = q.value(6).toInt();
        maps->append(m);
    }
    return 1;
}

namespace {

// Takes the text form of an integer[] apart: "{10,20}" gives 10 and 20. A NULL column gives an
// empty list.
QList<int> palette(const QVariant& v)
{
    QList<int> out;
    QString t = v.toString();
    if (t.isEmpty())
        return out;
    t.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    for (const QString& piece : t.split(QLatin1Char(',')))
        out << piece.toInt();
    return out;
}

} // namespace

int read_layers_postgres(MLayers* layers)
{
    QSqlQuery q(currentDatabase());
    // The values below are read by position, so a column added in the middle of this list shifts
    // every index after it.
    if (!q.exec(QStringLiteral("SELECT \"Number\",\"Order\",\"Name\",\"Type\",\"Pen_Color\",\"Brush_Color\",\"Transparent\","
                               "\"Visible\",\"Brush_Type\",\"Width\",\"Min_Size\",\"Max_Size\",\"Min_Scale\",\"Max_Scale\","
                               "\"File\",\"Kind\",\"Sign\",\"PaletteBrush\",\"PalettePen\" FROM \"Layer\" ORDER BY \"Order\""))) {
        make_log_record(QStringLiteral("MLayers::read_postgres() failed  with error : ") + q.lastError().text() + QStringLiteral(".\n"));
        return 1;
    }
    while (q.next()) {
        auto* l = new MLayer;
        l->number = quint16(q.value(0).toInt());
        l->storedOrder = q.value(1).toInt();
        // Both start equal; update_order() writes back order, not storedOrder.
        l->order = l->storedOrder;
        l->name = q.value(2).toString();
        l->type = quint16(q.value(3).toInt());
        l->penColor = q.value(4).toInt();
        l->brushColor = q.value(5).toInt();
        l->transparent = q.value(6).toBool();
        l->visible = q.value(7).toBool();
        l->brushType = q.value(8).toInt();
        // Keeps the low 16 bits of the brush type as a signed number beside the full value.
        l->brushType16 = qint16(l->brushType);
        l->width = q.value(9).toInt();
        l->minSize = q.value(10).toInt();
        l->maxSize = q.value(11).toInt();
        l->minScale = q.value(12).toInt();
        l->maxScale = q.value(13).toInt();
        l->fileName = q.value(14).toString();
        l->kind = q.value(15).toInt();
        l->sign = q.value(16).toByteArray();
        l->brushPalette = palette(q.value(17));
        l->penPalette = palette(q.value(18));
        layers->append(l);
        layers->visibility.insert(l->number, l->visible);
    }
    return 1;
}

// ---- the layer table ----

bool MLayers::update_order()
{
    if (!list)
        return true;
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    // Prepared once and run per layer; after exec() the next addBindValue() starts again at the
    // first placeholder.
    q.prepare(QStringLiteral("UPDATE \"Layer\" SET \"Order\"=? WHERE \"Number\"=?"));
    for (MLayer* l : *list) {
        q.addBindValue(l->order);
        q.addBindValue(int(l->number));
        if (!q.exec()) {
            make_log_record(QStringLiteral("bool MLayers::update_order()  has failed  with error : ") + q.lastError().text()
                            + QStringLiteral(". \n"));
            // Stops at the first failure. No transaction is opened here, so unless the caller has
            // one open, the layers before it keep their new order in the table.
            return false;
        }
    }
    return true;
}

namespace {

// True when the table has the column (in the schemas the connection sees first).
bool hasColumn(QSqlDatabase db, const QString& table, const QString& column)
{
    // A failed query also reads as a missing column. The repair then uses ADD COLUMN IF NOT
    // EXISTS, which leaves a column that is there unchanged.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_name=? AND column_name=? "
                             "AND table_schema = ANY(current_schemas(false))"));
    q.addBindValue(table);
    q.addBindValue(column);
    return q.exec() && q.next();
}

// For statements without parameters; `what` names the caller at the start of the log line.
bool execLogged(QSqlDatabase db, const QString& sql, const QString& what)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    make_log_record(what + QStringLiteral(" failed  with error : ") + q.lastError().text() + QStringLiteral(".\n"));
    return false;
}

} // namespace

int layer_table_is_correct()
{
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    return hasColumn(db, QStringLiteral("Layer"), QStringLiteral("PalettePen")) && hasColumn(db, QStringLiteral("Layer"), QStringLiteral("PaletteBrush"))
        ? 1
        : -1;
}

void add_pen_and_brush_palletes()
{
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    // Each on its own: one column already there does not keep the other out.
    execLogged(db, QStringLiteral("ALTER TABLE \"Layer\" ADD COLUMN IF NOT EXISTS \"PalettePen\" integer[]"),
               QStringLiteral("add_pen_and_brush_palletes()"));
    execLogged(db, QStringLiteral("ALTER TABLE \"Layer\" ADD COLUMN IF NOT EXISTS \"PaletteBrush\" integer[]"),
               QStringLiteral("add_pen_and_brush_palletes()"));
}

int check_repair_layer_table()
{
    // The table is tested, altered and tested again; the result rests on the second test and not
    // on whether the ALTER statements reported success.
    if (layer_table_is_correct() == 1)
        return 1;
    add_pen_and_brush_palletes();
    if (layer_table_is_correct() == 1)
        return 1;
    make_log_record(QStringLiteral("check_repair_layer_table() failed  with error : the palette columns could not be added.\n"));
    return -1;
}

void repair_layers()
{
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT \"Number\",\"Min_Size\",\"Max_Size\" FROM \"Layer\"")))
        return;
    // All rows are collected before the first UPDATE, so the table is not changed while it is
    // still being read.
    QList<QVector<int>> rows;
    while (q.next())
        rows << QVector<int>{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()};
    QSqlQuery u(db);
    u.prepare(QStringLiteral("UPDATE \"Layer\" SET \"Min_Size\"=?, \"Max_Size\"=?, \"Min_Scale\"=?, \"Max_Scale\"=? WHERE \"Number\"=?"));
    for (const QVector<int>& r : rows) {
        // Equal bounds count as empty: 5 to 5 and 7 to 3 both become 1 to 10, while 2 to 8 stays.
        // NULL sizes read as 0 and 0 and so also become 1 to 10.
        const bool empty = r[1] >= r[2];
        u.addBindValue(empty ? 1 : r[1]);
        u.addBindValue(empty ? 10 : r[2]);
        u.addBindValue(1);
        u.addBindValue(1800000000);
        u.addBindValue(r[0]);
        u.exec();
    }
}

bool for_each_page_postgres(QSqlDatabase db, const QVector<qint64>& ids,
                            const std::function<void(qint64 id, const QByteArray& cat, const QByteArray& pnt)>& take)
{
    // Nothing to read counts as success, and no statement is sent.
    if (ids.isEmpty())
        return true;
    QSqlQuery q(db);
    // Must be set before the statement runs; it spares Qt from keeping the rows already passed. In
    // this mode `take` should not run another statement on the same connection, since with the
    // PostgreSQL driver that can lose the rows still to come.
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"Page_Id\",\"Cat\",\"Pnt\" FROM \"GraphPage\" WHERE \"Page_Id\" = ANY(?::bigint[])"));
    q.addBindValue(idArray(ids));
    if (!q.exec())
        return false;
    while (q.next())
        take(q.value(0).toLongLong(), q.value(1).toByteArray(), q.value(2).toByteArray());
    return true;
}

bool read_pages_postgres(QSqlDatabase db, const QVector<qint64>& ids, QHash<qint64, QPair<QByteArray, QByteArray>>* out)
{
    // Rows are added to whatever *out already holds. They arrive in no fixed order, so callers
    // that need page order walk their own id list and look each one up here.
    return for_each_page_postgres(db, ids, [out](qint64 id, const QByteArray& cat, const QByteArray& pnt) { out->insert(id, qMakePair(cat, pnt)); });
}

// ---- writing ----

namespace {

// Runs inside the page's transaction; on failure rolls it back while its statements still exist.
bool writeOnePage(QSqlDatabase db, MGraphPage* page, QString* error)
{
    // Copies the error text before rolling back, then gives false, so a caller that sees false
    // need not roll back again.
    auto fail = [&](const QSqlQuery& q) {
        *error = q.lastError().text();
        db.rollback();
        return false;
    };
    QSqlQuery q(db);
    // The row lock lasts until commit or rollback, so a second writer of this stored page waits
    // and then merges into the result instead of overwriting it.
    q.prepare(QStringLiteral("SELECT \"Cat\",\"Pnt\" FROM \"GraphPage\" WHERE \"Page_Id\"=? FOR UPDATE"));
    q.addBindValue(page->page_id);
    if (!q.exec())
        return fail(q);
    MGraphObjects* incoming = page->objects;
    // Detaches the objects, because ownership passes one by one to `stored`; left attached, they
    // would belong to two pages.
    page->objects = nullptr;
    MGraphPage stored(page->page_id);
    if (q.next()) {
        stored.cat = q.value(0).toByteArray();
        stored.pnt = q.value(1).toByteArray();
        // Decoded without filters, since the page is written back whole: an object left out here
        // would vanish from the base.
        stored.FillList(nullptr, nullptr);
    }
    if (!stored.objects)
        stored.objects = new MGraphObjects;
    // An object already on the page is replaced in place; a new one goes to the end.
    QHash<qint64, int> at;
    // Ids that came in with this call, as opposed to those merely carried over from the stored
    // page.
    QSet<qint64> written;
    for (int i = 0; i < stored.objects->count(); ++i)
        at.insert(stored.objects->list->at(i)->Graph_Id, i);
    while (incoming && incoming->count()) {
        MGraphObject* o = incoming->list->takeFirst();
        written.insert(o->Graph_Id);
        const auto it = at.constFind(o->Graph_Id);
        if (it != at.constEnd()) {
            delete stored.objects->list->at(it.value());
            (*stored.objects->list)[it.value()] = o;
        } else {
            // The count before appending is the position the object is about to get: with 3 stored
            // objects a new id is noted at 3. A repeat of that id among the incoming objects then
            // finds position 3 and replaces the earlier one.
            at.insert(o->Graph_Id, stored.objects->count());
            stored.objects->append(o);
        }
    }
    delete incoming;
    // Encodes the merged objects back into the two blocks, so it must come before they are bound
    // and indexed below.
    stored.make_arrays();
    QSqlQuery w(db);
    w.prepare(QStringLiteral("INSERT INTO \"GraphPage\"(\"Page_Id\",\"Cat\",\"Pnt\") VALUES(?,?,?) "
                             "ON CONFLICT (\"Page_Id\") DO UPDATE SET \"Cat\"=EXCLUDED.\"Cat\",\"Pnt\"=EXCLUDED.\"Pnt\""));
    w.addBindValue(page->page_id);
    w.addBindValue(stored.cat);
    w.addBindValue(stored.pnt);
    if (!w.exec())
        return fail(w);
    // The index is written on the same connection inside the same transaction, so page and index
    // change together or not at all.
    if (!write_page_index(db, page->page_id, stored.cat, stored.pnt, error)) {
        db.rollback();
        return false;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QSqlQuery op(db);
    // A row marked deleted comes back to life here, as storing the object again sets "Del" to
    // false.
    op.prepare(QStringLiteral("INSERT INTO \"Obj_Page\"(\"Graph_Id\",\"Page_Id\",\"Map_Id\",\"NL\",\"ChangeTime\",\"Del\") "
                              "VALUES(?,?,?,?,?,false) ON CONFLICT (\"Graph_Id\",\"Page_Id\") DO UPDATE SET "
                              "\"Map_Id\"=EXCLUDED.\"Map_Id\",\"NL\"=EXCLUDED.\"NL\",\"ChangeTime\"=EXCLUDED.\"ChangeTime\",\"Del\"=false"));
    for (MGraphObject* o : *stored.objects->list) {
        // Objects that were only carried over keep their rows, and with them their recorded change
        // times.
        if (!written.contains(o->Graph_Id))
            continue;
        op.addBindValue(o->Graph_Id);
        op.addBindValue(page->page_id);
        op.addBindValue(o->map);
        op.addBindValue(int(o->layer));
        // A change time of 0 means none was set, and the time of this write is used.
        op.addBindValue(o->changeTime ? qint64(o->changeTime) : now);
        if (!op.exec())
            return fail(op);
    }
    return true;
}

} // namespace

// Each page has its own transaction, so a failing page costs only its own objects and the loop
// goes on with the next.
int write_graph_objs(MGraphObjects* gos, QProgressBar* pb)
{
    if (mapstore_in_events())
        return 0;
    QMutexLocker lock(&mapstore_lock());
    if (!gos || gos->isEmpty())
        return 0;
    gos->delete_if_no_points();
    std::unique_ptr<MGraphPages> pages(spread_Graph_objects_among_pages(gos, nullptr));
    if (!pages)
        return 0;
    QSqlDatabase db = currentDatabase();
    int stored = 0;
    Progress progress(pb, pages->count());
    for (int i = 0; i < pages->count(); ++i) {
        progress.step(i);
        MGraphPage* page = pages->list->at(i);
        // Counted now, because writeOnePage() takes the objects away from the page.
        const int n = page->objectCount();
        QString error;
        if (!db.transaction()) {
            make_log_record(QStringLiteral("write_graph_objs(MGraphObjects *gos,QProgressBar *pb) failed  with error : ")
                            + db.lastError().text() + QStringLiteral(".\n"));
            continue;
        }
        if (writeOnePage(db, page, &error)) {
            // writeOnePage() has already rolled back when it gives false; only a failed commit is
            // left to roll back here. Objects are counted after the commit, so the total never
            // includes a page that did not last.
            if (db.commit()) {
                stored += n;
                continue;
            }
            error = db.lastError().text();
            db.rollback();
        }
        make_log_record(QStringLiteral("write_graph_objs(MGraphObjects *gos,QProgressBar *pb) failed  with error : ")
                        + error + QStringLiteral(" (page %1 rolled back).\n").arg(page->page_id));
    }
    // Done even when some pages failed, since the others may have made kept pages out of date.
    drop_page_caches();
    return stored;
}

bool there_is_such_go_id_in_obj_page_table(qint64 isfNO)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT count(*) FROM \"Obj_Page\" WHERE \"Graph_Id\"=?"));
    q.addBindValue(isfNO);
    if (!q.exec() || !q.next()) {
        make_log_record(QStringLiteral("there_is_such_go_id_in_obj_page_table(qint64 isfNO) has failed  with error : ") + q.lastError().text()
                        + QStringLiteral(". \n"));
        return false;
    }
    // Rows marked deleted are counted too. An object with rows on two pages gives 2 and so false,
    // as an unknown id does.
    return q.value(0).toLongLong() == 1;
}

// Shortens the list itself and deletes the objects taken out; the result is 0 in every case. When
// the look-up fails the list stays as it was.
int MGraphObjects::delete_already_existing_in_base(QProgressBar* pb)
{
    if (!list || list->isEmpty())
        return 0;
    QMutexLocker lock(&mapstore_lock());
    Progress progress(pb, list->size());
    QVector<qint64> ids;
    for (MGraphObject* o : *list)
        ids << o->Graph_Id;
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    // "Del" is not looked at, so an object whose rows are marked deleted still counts as existing.
    q.prepare(QStringLiteral("SELECT DISTINCT \"Graph_Id\" FROM \"Obj_Page\" WHERE \"Graph_Id\" = ANY(?::bigint[])"));
    q.addBindValue(idArray(ids));
    if (!q.exec()) {
        make_log_record(QStringLiteral("MGraphObjects::delete_already_existing_in_base(QProgressBar *pb) failed  with error : ")
                        + q.lastError().text() + QStringLiteral(".\n"));
        return 0;
    }
    QSet<qint64> stored;
    while (q.next())
        stored.insert(q.value(0).toLongLong());
    // The index moves on only when an object is kept: after takeAt(i) the next object already
    // stands at i.
    for (int i = 0; i < list->size();) {
        progress.step(i);
        if (stored.contains(list->at(i)->Graph_Id))
            delete list->takeAt(i);
        else
            ++i;
    }
    return 0;
}

bool write_gr_ids(MGraphObjects* gos, QProgressBar* pb)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    QSqlQuery q(db);
    // Made before the transaction begins, so a later failure leaves the table in place with its
    // former rows.
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"GrIds\"(\"Id\" bigint NOT NULL PRIMARY KEY)"))) {
        make_log_record(QStringLiteral("write_gr_ids(MGraphObjects *gos,QProgressBar *pb) failed  with error : ") + q.lastError().text()
                        + QStringLiteral(".\n"));
        return false;
    }
    QVector<qint64> ids;
    // A null list leaves ids empty, so the table is still emptied below.
    for (int i = 0; gos && i < gos->count(); ++i)
        ids << gos->list->at(i)->Graph_Id;
    Progress progress(pb, ids.size());
    // The whole list or nothing: readers never see a half-filled table.
    bool ok = db.transaction() && q.exec(QStringLiteral("DELETE FROM \"GrIds\""));
    if (ok && !ids.isEmpty()) {
        // Repeated ids are dropped by the key: 7, 7, 9 stores 7 and 9.
        q.prepare(QStringLiteral("INSERT INTO \"GrIds\"(\"Id\") SELECT unnest(?::bigint[]) ON CONFLICT DO NOTHING"));
        q.addBindValue(idArray(ids));
        ok = q.exec();
    }
    ok = ok && db.commit();
    if (!ok) {
        make_log_record(QStringLiteral("write_gr_ids(MGraphObjects *gos,QProgressBar *pb) failed  with error : ") + q.lastError().text()
                        + QStringLiteral(".\n"));
        db.rollback();
        return false;
    }
    progress.step(ids.size());
    return gos != nullptr;
}

// ---- objects at a point ----

MGraphObjects* GetObjectsByCoords(int x, int y, int metres, QList<int>* layers, bool linkedOnly)
{
    if (mapstore_in_events())
        return nullptr;
    // Read once, so a change of back end during the call cannot mix the two paths.
    const int backEnd = get_Base_type();
    if (backEnd != 0 && backEnd != 1)
        return nullptr;
    // An empty list can match nothing, so no page is read for it.
    if (layers && layers->isEmpty())
        return nullptr;
    int x0, y0, x1, y1;
    square(x, y, metres, &x0, &y0, &x1, &y1);
    if (backEnd == 0) {
        MGraphObjects* found = objectsAroundInFiles(x0, y0, x1, y1, layers);
        if (found && linkedOnly) {
            attach_file_links(found); // from the map directory's semantic base
            if (found->isEmpty()) {
                delete found;
                found = nullptr;
            }
        }
        return found;
    }
    QVector<qint64> ids;
    if (!mapcodec::rectanglePageIds(x0, y0, x1, y1, &ids))
        return nullptr;
    QSqlDatabase db = currentDatabase();
    const QHash<int, int> types = pagecache::layerTypes(db);

    // The same moment serves for fetching the pages and for purging old ones at the end, so the
    // time this call takes does not age the pages it used.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    pagecache::HeldPages held = pagecache::pages(db, ids, types, now);

    MGraphObjects* result = nullptr;
    QVector<int> meeting;
    // Walking ids rather than the held pages keeps the result in page order; a page that is not
    // held is skipped.
    for (qint64 id : ids) {
        const auto cached = held.value(id);
        if (!cached || !cached->page.objects || !cached->page.objects->list)
            continue;
        cached->meeting(x0, y0, x1, y1, &meeting);
        for (int i : meeting) {
            MGraphObject* o = cached->page.objects->list->at(i);
            if (!admits(layers, o->layer))
                continue;
            // Cached pages are shared between threads, so callers get copies they may change and
            // delete.
            auto* copy = new MGraphObject;
            copy->copy(o);
            if (!result)
                result = new MGraphObjects;
            result->append(copy);
        }
    }
    // From here on only the copies are needed, so the pages are let go before the link query and
    // the purge.
    held.clear();

    if (result && linkedOnly) {
        // Links go onto the copies; the cached pages stay as stored.
        QVector<qint64> gids;
        for (MGraphObject* o : *result->list)
            gids << o->Graph_Id;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT \"Graph_Id\",\"Template_Id\",\"Sem_Id\" FROM \"Sem_Graph\" WHERE \"Graph_Id\" = ANY(?::bigint[])"));
        q.addBindValue(idArray(gids));
        QHash<qint64, QPair<int, qint64>> link;
        if (q.exec())
            while (q.next())
                link.insert(q.value(0).toLongLong(), qMakePair(q.value(1).toInt(), q.value(2).toLongLong()));
        // Runs backwards so that removing an object does not shift those still to be visited.
        for (int i = result->count() - 1; i >= 0; --i) {
            MGraphObject* o = result->list->at(i);
            // An object without a row gets template 0, so it is dropped just like one whose row
            // holds template 0.
            const auto l = link.value(o->Graph_Id, qMakePair(0, qint64(0)));
            if (l.first == 0) {
                delete result->list->takeAt(i);
                continue;
            }
            o->linkedTemplates.append(l.first);
            o->linkedSemIds.append(l.second);
        }
        // Callers are promised null, not an empty list, when nothing is left.
        if (!result->count()) {
            delete result;
            result = nullptr;
        }
    }

    pagecache::purgeAged(now);
    return result;
}

QList<long long>* get_ObjectsByCoords(int x, int y, int metres, QList<int>* layers)
{
    // Only linked objects are asked for, so an object without a semantic link does not appear. The
    // caller owns the returned list; null means none.
    std::unique_ptr<MGraphObjects> found(GetObjectsByCoords(x, y, metres, layers, true));
    if (!found || !found->count())
        return nullptr;
    auto* ids = new QList<long long>;
    for (MGraphObject* o : *found->list)
        ids->append(o->Graph_Id);
    return ids;
}

QMap<long long, QList<int>> get_ObjsCoordsByCoords(int x, int y, int metres, QList<int>* layers)
{
    QMap<long long, QList<int>> out;
    std::unique_ptr<MGraphObjects> found(GetObjectsByCoords(x, y, metres, layers, false));
    if (!found || !found->list)
        return out;
    for (MGraphObject* o : *found->list) {
        QList<int> pts;
        pts.reserve(2 * o->pointCount);
        // The points lie flat, two numbers each, so an object of 3 points gives a list of 6.
        for (int i = 0; i < 2 * o->pointCount; ++i)
            pts << o->points[i];
        out.insert(o->Graph_Id, pts);
    }
    return out;
}

// Unlike GetObjectsByCoords(), this reads the pages straight from the base without the page cache,
// and it tests the shape of an object and not only its box.
MGraphObjects* get_all_objects_hit_by_point_postgres(int x, int y, int metres, QList<int> layers, int scale)
{
    if (mapstore_in_events())
        return nullptr;
    int x0, y0, x1, y1;
    square(x, y, metres, &x0, &y0, &x1, &y1);
    QVector<qint64> ids, wanted;
    if (!mapcodec::rectanglePageIds(x0, y0, x1, y1, &ids))
        return nullptr;
    // The scale level is part of the page id, so pages of other levels are sorted out before
    // anything is read.
    for (qint64 id : ids)
        if (get_Scale(id) == scale)
            wanted << id;
    QHash<qint64, QPair<QByteArray, QByteArray>> rows;
    if (!read_pages_postgres(currentDatabase(), wanted, &rows))
        return nullptr;
    MGraphObjects* result = nullptr;
    for (qint64 id : wanted) {
        const auto it = rows.constFind(id);
        if (it == rows.constEnd())
            continue;
        MGraphPage page(id);
        page.cat = it.value().first;
        page.pnt = it.value().second;
        page.FillList(&layers, nullptr);
        if (!page.objects || !page.objects->list)
            continue;
        for (MGraphObject* o : *page.objects->list) {
            // The box test against the square comes first; PointBelongs() then tests the given
            // point itself, so an object that is merely near it is left out.
            if (!boxMeets(o, x0, y0, x1, y1) || !o->PointBelongs(x, y))
                continue;
            // The page is local to this pass of the loop, so what outlives it must be a copy.
            auto* copy = new MGraphObject;
            copy->copy(o);
            if (!result)
                result = new MGraphObjects;
            result->append(copy);
        }
    }
    return result;
}
