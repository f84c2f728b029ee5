/*
 * Answers map, page and template queries with SQL on the current database. A rectangle read lists
 * the pages concerned, decodes those that are not decoded yet, and copies the matching objects
 * into a new list, so the page buffer GlobalGPL can be reused or deleted independently of the
 * result. Layers, Maps, global_tmplts and GlobalGPL are shared and filled on demand under
 * mapstore_lock(). Functions here call one another while holding that lock, so it has to be
 * recursive; the file-local helpers take no lock and rely on their callers for it.
 */
#include "mapstore/mapdb.h"

#include "mapstore/progress.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <memory>

namespace {

// Binds are positional, in list order. The result of exec() is not reported: after a failed
// statement isActive() is false and next() yields nothing, so a caller that does not test
// isActive() sees a failure as an empty result. Forward-only: the rows can be walked once.
QSqlQuery run(const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : binds)
        q.addBindValue(v);
    q.exec();
    return q;
}

// A null filter admits every value, while an empty list admits none.
bool admits(const QList<int>* filter, int v)
{
    return !filter || filter->contains(v);
}

// Edges count as meeting: a box with maxX 10 meets a rectangle starting at x0 = 10, but not one
// starting at 11. An object for which GetExtreems reports no box never meets.
bool boxMeets(MGraphObject* o, int x0, int y0, int x1, int y1)
{
    int minX, minY, maxX, maxY;
    if (!o->GetExtreems(&minX, &minY, &maxX, &maxY))
        return false;
    return !(maxX < x0 || x1 < minX || maxY < y0 || y1 < minY);
}

} // namespace

// Reuses Layers when it is already loaded, so a changed layer table shows only after someone has
// deleted and nulled that pointer. If a number occurs twice, the later layer in the list wins.
QHash<int, int> layerTypeMap()
{
    if (!Layers) {
        Layers = new MLayers;
        read_layers_postgres(Layers);
    }
    QHash<int, int> types;
    if (Layers->list)
        for (MLayer* l : *Layers->list)
            types.insert(l->number, l->type);
    return types;
}

// A null `objects` is the mark of a page still to be read. Needs a non-null pages->list. A page
// whose id has no row keeps the null and is therefore asked for again on the next call.
void readMissing(MGraphPages* pages)
{
    QVector<qint64> ids;
    QHash<qint64, QList<MGraphPage*>> wanted;
    for (MGraphPage* p : *pages->list)
        if (!p->objects) {
            // The same id may stand in the list several times: it is requested once, and the row
            // then fills each of its pages. The reference is used up before the next wanted[]
            // call, which could rehash and invalidate it.
            QList<MGraphPage*>& same = wanted[p->page_id];
            if (same.isEmpty())
                ids << p->page_id;
            same << p;
        }
    // Each row decoded as it arrives: one page's bytes in memory, not those of all.
    for_each_page_postgres(currentDatabase(), ids, [&](qint64 id, const QByteArray& cat, const QByteArray& pnt) {
        for (MGraphPage* p : wanted.value(id)) {
            p->cat = cat;
            p->pnt = pnt;
            p->FillList(nullptr, nullptr);
            // The raw bytes are needed only for decoding; the pages may live on in GlobalGPL, so
            // they are released here.
            p->cat.clear();
            p->pnt.clear();
        }
    });
}


// Appends to what `templates` already holds, so it expects a fresh object; a second call would
// double the entries. current_schemas(false) leaves out the implicitly searched system schemas.
// Fields are not read here.
int read_templates_postgres(MTemplates* templates)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery names = run(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = ANY(current_schemas(false))"));
    while (names.next())
        templates->tables << names.value(0).toString();
    QSqlQuery q = run(QStringLiteral("SELECT \"Template_Id\",\"Template_Name\",\"Entry_Flag\",\"DateTime\",\"Key\" FROM \"Template\""));
    if (!q.isActive()) {
        make_log_record(QStringLiteral("MTemplates::read_postgres() failed  with error : ") + q.lastError().text() + QStringLiteral(".\n"));
        return 1;
    }
    while (q.next()) {
        auto* t = new MTemplate;
        t->number = quint16(q.value(0).toInt());
        t->name = q.value(1).toString();
        t->entryFlag = q.value(2).toBool();
        t->time = QDateTime::fromSecsSinceEpoch(q.value(3).toLongLong());
        t->key = q.value(4).toLongLong();
        templates->append(t);
    }
    return 1;
}

// Can be called again to refresh a template: the old fields are deleted first, so pointers to them
// taken earlier become invalid.
int read_template_fields_postgres(MTemplate* t)
{
    QMutexLocker lock(&mapstore_lock());
    if (t->fields)
        qDeleteAll(*t->fields);
    delete t->fields;
    // Without this a template that has no field rows would keep a pointer to the freed list.
    t->fields = nullptr;
    QSqlQuery q = run(QStringLiteral("SELECT \"Field_Id\",\"Field_Name\",\"Field_Type\",\"Field_Role\",\"Visible\" FROM \"Field\" "
                                     "WHERE \"Template_Id\"=? ORDER BY \"Field_Id\""),
                      {int(t->number)});
    while (q.next()) {
        auto* f = new MTemplateField;
        f->fieldNo = quint16(q.value(0).toInt());
        f->templateNo = t->number;
        f->name = q.value(1).toString();
        f->typeText = q.value(2).toString();
        f->role = q.value(3).toString();
        f->visible = q.value(4).toBool() ? 1 : 0;
        t->addField(f);
    }
    return 1;
}

// One statement per template. With no templates loaded it returns 0 and leaves fieldsLoaded as it
// was.
int read_all_fields_postgres(MTemplates* templates)
{
    if (!templates->list || templates->list->isEmpty())
        return 0;
    for (MTemplate* t : *templates->list)
        read_template_fields_postgres(t);
    templates->fieldsLoaded = 1;
    return 1;
}

// Filled on the first call and then shared: the caller must not delete the result. Templates come
// before fields, because the field reader walks the template list.
MTemplates* get_global_tmplts()
{
    QMutexLocker lock(&mapstore_lock());
    if (!global_tmplts) {
        global_tmplts = new MTemplates;
        read_templates_postgres(global_tmplts);
        read_all_fields_postgres(global_tmplts);
    }
    return global_tmplts;
}

// A null list gives fixed limits without touching the catalogue. Otherwise the result is the union
// of the boxes of the maps found; when none is found it returns false and leaves the four outputs
// untouched.
bool get_maps_extreems(QList<int>* maps, int* minX, int* minY, int* maxX, int* maxY)
{
    QMutexLocker lock(&mapstore_lock());
    if (!maps) {
        *minX = -1800000000;
        *minY = -900000000;
        *maxX = 1800000000;
        *maxY = 900000000;
        return true;
    }
    // A map missing from the catalogue may be new: read it again once.
    for (int pass = 0; pass < 2; ++pass) {
        if (!Maps) {
            Maps = new MMaps;
            read_maps_postgres(Maps);
        }
        bool missing = false;
        for (int id : *maps)
            missing |= !Maps->get(id);
        // Leaving on the second pass before the delete below guarantees that Maps is non-null
        // afterwards. Ids still unknown then are skipped in the union.
        if (!missing || pass == 1)
            break;
        // Invalidates every MMap pointer taken from the old catalogue.
        delete Maps;
        Maps = nullptr;
    }
    bool any = false;
    for (int id : *maps) {
        MMap* m = Maps->get(id);
        if (!m)
            continue;
        // The first map found seeds the box. Taking the minimum with the caller's preset instead
        // would be wrong: a preset 0 and a minX of 500 would give 0.
        if (!any) {
            *minX = m->minX;
            *minY = m->minY;
            *maxX = m->maxX;
            *maxY = m->maxY;
            any = true;
            continue;
        }
        *minX = qMin(*minX, m->minX);
        *minY = qMin(*minY, m->minY);
        *maxX = qMax(*maxX, m->maxX);
        *maxY = qMax(*maxY, m->maxY);
    }
    return any;
}

// The pages carry only their ids, with nothing decoded. Returns null rather than an empty list
// when there are no rows; the caller owns the result.
MGraphPages* get_pages_in_base()
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q = run(QStringLiteral("SELECT \"Page_Id\" FROM \"GraphPage\""));
    MGraphPages* pages = nullptr;
    while (q.next()) {
        if (!pages)
            pages = new MGraphPages;
        pages->append(new MGraphPage(q.value(0).toLongLong()));
    }
    return pages;
}

// DISTINCT works within one map only: if map 1 has pages 7 and 9 and map 2 has page 9, the
// appended ids are 7, 9, 9. Null means no maps given or no page found.
MGraphPages* WhatPagesBelongMaps(QList<int>* maps)
{
    QMutexLocker lock(&mapstore_lock());
    if (!maps)
        return nullptr;
    MGraphPages* pages = nullptr;
    for (int map : *maps) {
        QSqlQuery q = run(QStringLiteral("SELECT DISTINCT \"Page_Id\" FROM \"Obj_Page\" WHERE \"Map_Id\"=? ORDER BY \"Page_Id\""), {map});
        while (q.next()) {
            if (!pages)
                pages = new MGraphPages;
            pages->append(new MGraphPage(q.value(0).toLongLong()));
        }
    }
    return pages;
}

namespace {

// The shared part of both readers: pages of the rectangle (or of the whole base when there are
// too many), decoded whole and kept in GlobalGPL; the objects that match copied out.
MGraphObjects* readRectangle(QList<int>* maps, QList<int>* layers, QList<int>* scales, int x0, int y0, int x1, int y1,
                             bool boxTest, bool deletePagesAfter, QProgressBar* pb)
{
    const QHash<int, int> types = layerTypeMap();
    std::unique_ptr<MGraphPages> fresh(WhatPagesBelongsRectangle(x0, y0, x1, y1));
    bool fallback = false;
    if (!fresh) {
        fresh.reset(get_pages_in_base());
        fallback = true;
        if (!fresh)
            return nullptr;
    }
    // Has to precede the comparison with GlobalGPL, since the list stored there at the end of this
    // function has been through the same step.
    fresh->extract_scales(scales);
    MGraphPages* work = fresh.get();
    // On a match the buffer's pages are used, with whatever is already decoded in them, and
    // `fresh` is freed on return. The whole-base list is never compared with the buffer nor stored
    // in it.
    if (!fallback && GlobalGPL && GlobalGPL->is_same(fresh.get()))
        work = GlobalGPL;
    MGraphObjects* result = nullptr;
    if (work->list) {
        readMissing(work);
        Progress progress(pb, work->count());
        for (int i = 0; i < work->count(); ++i) {
            progress.step(i);
            MGraphPage* page = work->list->at(i);
            if (page->objects && page->objects->list)
                for (MGraphObject* o : *page->objects->list) {
                    // The cheap list tests come first, so a box is computed only for objects that
                    // pass them.
                    if (!admits(maps, o->map) || !admits(layers, o->layer))
                        continue;
                    if (boxTest && !boxMeets(o, x0, y0, x1, y1))
                        continue;
                    // The result needs objects of its own: the page's may be deleted right after
                    // this loop, or later together with the buffer.
                    auto* c = new MGraphObject;
                    c->copy(o);
                    // The layer's type replaces the object's own, which stays only when the layer
                    // is not in the map.
                    c->type = quint8(types.value(o->layer, o->type));
                    if (!result)
                        result = new MGraphObjects;
                    result->append(c);
                }
            // Nulling `objects` marks the page as unread, so a buffer kept without its objects is
            // decoded again by readMissing on the next use. In the whole-base case this also keeps
            // memory to the pages not yet walked.
            if (deletePagesAfter || fallback) {
                delete page->objects;
                page->objects = nullptr;
            }
        }
    }
    // Only a list made by this call replaces the buffer. If `work` is GlobalGPL itself, it stays;
    // release() keeps the unique_ptr from deleting what the buffer now owns.
    if (!fallback && work == fresh.get()) {
        delete GlobalGPL;
        GlobalGPL = fresh.release();
    }
    return result;
}

} // namespace

// Selects by map, layer and one scale; the rectangle serves only to choose pages, hence no box
// test. A null `maps` gives null here, whereas the overload below takes it as every map. Null is
// also the answer when nothing matches.
MGraphObjects* get_objects_postgres(bool deletePagesAfter, QList<int>* maps, QList<int>* layers, int scale, QProgressBar* pb)
{
    if (mapstore_in_events())
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    if (get_Base_type() != 1 || !maps)
        return nullptr;
    // Preset because get_maps_extreems writes nothing when it finds none of the maps.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    get_maps_extreems(maps, &x0, &y0, &x1, &y1);
    QList<int> scales{scale};
    return readRectangle(maps, layers, &scales, x0, y0, x1, y1, false, deletePagesAfter, pb);
}

MGraphObjects* get_objects_postgres(bool deletePagesAfter, QList<int>* maps, QList<int>* layers, QList<int>* scales,
                                    int xMin, int yMin, int xMax, int yMax, bool eraseBuffer, QProgressBar* pb)
{
    if (mapstore_in_events())
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    // Dropped before the read so that layer types come fresh from the table, and again afterwards
    // so that the next reader loads its own. Layer pointers held from before the call become
    // invalid.
    delete Layers;
    Layers = nullptr;
    if (eraseBuffer) {
        delete GlobalGPL;
        GlobalGPL = nullptr;
    }
    MGraphObjects* result = nullptr;
    if (get_Base_type() == 1)
        result = readRectangle(maps, layers, scales, xMin, yMin, xMax, yMax, true, deletePagesAfter, pb);
    delete Layers;
    Layers = nullptr;
    return result;
}

// ---- template hierarchy ----

QList<int> get_outcoming_templates(int t)
{
    QMutexLocker lock(&mapstore_lock());
    QList<int> out;
    QSqlQuery q = run(QStringLiteral("SELECT \"Template_Owner_Id\" FROM \"Template_Template\" WHERE \"Template_Id\"=? ORDER BY \"Id\""), {t});
    while (q.next())
        out << q.value(0).toInt();
    return out;
}

// Owners of `t` in row order without repeats: rows 5, 3, 5 give 5, 3. The lock is taken inside
// get_outcoming_templates, which keeps the repeats.
QList<unsigned short> get_Upper_templates(unsigned short t)
{
    QList<unsigned short> out;
    for (int v : get_outcoming_templates(t))
        if (!out.contains((unsigned short)v))
            out << (unsigned short)v;
    return out;
}

QList<unsigned short> get_Lower_templates(unsigned short t)
{
    QMutexLocker lock(&mapstore_lock());
    QList<unsigned short> out;
    QSqlQuery q = run(QStringLiteral("SELECT \"Template_Id\" FROM \"Template_Template\" WHERE \"Template_Owner_Id\"=? ORDER BY \"Id\""), {int(t)});
    while (q.next()) {
        const auto v = (unsigned short)q.value(0).toInt();
        if (!out.contains(v))
            out << v;
    }
    return out;
}

// With `all` the result has every row in \"Id\" order, repeats included. Without it, only rows
// visible in find count, sorted by their order value, each template once.
QList<int> get_incoming_templates(int t, bool all)
{
    QMutexLocker lock(&mapstore_lock());
    QList<int> out;
    QSqlQuery q = run(QStringLiteral("SELECT \"Template_Id\",\"Visible_In_Find\",\"Order_In_Find\" FROM \"Template_Template\" "
                                     "WHERE \"Template_Owner_Id\"=? ORDER BY \"Id\""),
                      {t});
    QList<QPair<int, int>> pairs; // order, template, in row order
    while (q.next()) {
        if (all) {
            out << q.value(0).toInt();
            continue;
        }
        if (q.value(1).toBool())
            pairs << qMakePair(q.value(2).toInt(), q.value(0).toInt());
    }
    if (all)
        return out;
    // Ascending order; of equal orders the later row first.
    std::stable_sort(pairs.begin(), pairs.end(), [](const QPair<int, int>& a, const QPair<int, int>& b) { return a.first < b.first; });
    for (int i = 0; i < pairs.size();) {
        int j = i;
        while (j < pairs.size() && pairs[j].first == pairs[i].first)
            ++j;
        // Walks a run of equal orders backwards, which relies on the stable sort having kept row
        // order. Pairs (2,10), (1,11), (2,12) sort to (1,11), (2,10), (2,12) and come out as 11,
        // 12, 10.
        for (int k = j - 1; k >= i; --k)
            if (!out.contains(pairs[k].second))
                out << pairs[k].second;
        i = j;
    }
    return out;
}

// Uses the current database, whatever is passed as the second argument. Of several maps the lowest
// \"Map_Id\" decides. Only the low 16 bits are kept, so 65541 gives 5; 0 stands for no row or a
// failed statement.
unsigned short get_Template_Id(long long semId, QSqlDatabase)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    // "Sem_Map" holds each semantic object's template in this base (no separate "Sem_Template").
    q.prepare(QStringLiteral("SELECT \"Template\" FROM \"Sem_Map\" WHERE \"Sem_Id\"=? ORDER BY \"Map_Id\" LIMIT 1"));
    q.addBindValue(semId);
    if (!q.exec() || !q.next())
        return 0;
    return static_cast<unsigned short>(q.value(0).toLongLong() & 0xFFFF);
}

QList<int> get_sem_links_templates(MGraphObjects* gos)
{
    QList<int> out;
    if (!gos || gos->isEmpty())
        return out;
    QMutexLocker lock(&mapstore_lock());
    QStringList ids;
    for (MGraphObject* o : *gos->list)
        ids << QString::number(o->Graph_Id);
    // One statement for the list; per object its link of the lowest template.
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT DISTINCT ON (\"Graph_Id\") \"Graph_Id\",\"Template_Id\" FROM \"Sem_Graph\" "
                             "WHERE \"Graph_Id\" = ANY(?::bigint[]) ORDER BY \"Graph_Id\",\"Template_Id\""));
    // The ids travel as one array literal, such as {12,15}, so the statement text stays the same
    // for a list of whatever length.
    q.addBindValue(QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}'));
    if (!q.exec())
        return out;
    QHash<qint64, int> first;
    while (q.next())
        first.insert(q.value(0).toLongLong(), q.value(1).toInt());
    // Walks the objects again rather than the rows, so templates come in the order of `gos`, not
    // of \"Graph_Id\". Objects without a link add nothing.
    for (MGraphObject* o : *gos->list) {
        const auto it = first.constFind(o->Graph_Id);
        if (it != first.constEnd() && !out.contains(it.value()))
            out << it.value();
    }
    return out;
}

QString get_Template_name(unsigned short t)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q = run(QStringLiteral("SELECT \"Template_Name\" FROM \"Template\" WHERE \"Template_Id\"=?"), {int(t)});
    return q.next() ? q.value(0).toString() : QString();
}

// Allocates a new field on each call, which the caller owns. Null means no such field or a failed
// statement; only the failure is logged.
MTemplateField* find_tmplt_fld_by_num(unsigned short usTemplate, unsigned short usNum)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q = run(QStringLiteral("SELECT \"Field_Name\",\"Field_Type\",\"Field_Role\",\"Visible\" FROM \"Field\" "
                                     "WHERE \"Template_Id\"=? AND \"Field_Id\"=?"),
                      {int(usTemplate), int(usNum)});
    if (!q.isActive()) {
        make_log_record(QStringLiteral("find_tmplt_fld_by_num(unsigned short usTemplate,unsigned short usNum) has failed  with error : ")
                        + q.lastError().text() + QStringLiteral(". \n"));
        return nullptr;
    }
    if (!q.next())
        return nullptr;
    auto* f = new MTemplateField;
    f->fieldNo = usNum;
    f->templateNo = usTemplate;
    f->name = q.value(0).toString();
    f->typeText = q.value(1).toString();
    f->role = q.value(2).toString();
    f->visible = q.value(3).toBool() ? 1 : 0;
    // The type text must match exactly, case included; anything else gives 0.
    f->valueType = f->typeText == QLatin1String("text") ? 1 : f->typeText == QLatin1String("int") ? 3
        : f->typeText == QLatin1String("double precision")                                     ? 12
                                                                                                : 0;
    f->kind = (f->role == QLatin1String("info") || f->role == QLatin1String("[info]")) ? 1 : f->role == QLatin1String("link") ? 2 : 4;
    return f;
}

// Depth-first walk that returns each chain from `t` down to where it can go no further. `path` is
// passed by value, so sibling branches do not see each other's steps.
QList<QList<int>> get_chains(QList<int> path, int t, QMap<int, int> children)
{
    QList<QList<int>> out;
    path << t;
    const QList<int> lower = QMultiMap<int, int>(children).values(t);
    bool extended = false;
    for (int l : lower) {
        // Stops cycles: with 1 -> 2 and 2 -> 1, starting at 1 gives the single chain 1, 2.
        if (path.contains(l))
            continue;
        extended = true;
        out += get_chains(path, l, children);
    }
    // Only a path that no child could extend is stored; its shorter beginnings are not listed
    // separately.
    if (!extended)
        out << path;
    return out;
}

// Shortest chain first, equal lengths in input order. Empty chains are skipped before last(),
// which needs at least one element.
QList<QList<int>> get_chains_terminating_with(int t, QList<QList<int>> chains)
{
    QList<QList<int>> out;
    for (const QList<int>& c : chains)
        if (!c.isEmpty() && c.last() == t)
            out << c;
    std::stable_sort(out.begin(), out.end(), [](const QList<int>& a, const QList<int>& b) { return a.size() < b.size(); });
    return out;
}
