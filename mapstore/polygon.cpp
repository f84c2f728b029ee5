/*
 * Finds the graphic objects that meet a polygon and describes the semantic objects linked to them.
 * polygon_hits() narrows the search by pages, then by bounding boxes, and leaves the exact test to
 * meets_polygon(). GetSemObjsInfoFromPolygon() then follows links object by object, while
 * GetSemObjsInfoFromPolygon2() gets its lines from one joined query. The decoded pages are shared
 * through GlobalGPL, which polygon_hits() may replace without locking, so both callers hold
 * mapstore_lock() around it.
 */
#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "mapstore/mapsearch.h"

#include <QSet>
#include <QSqlQuery>
#include <QTextCodec>
#include <QVariant>

#include <memory>

namespace {

QTextCodec* cp1251()
{
    static QTextCodec* c = QTextCodec::codecForName("Windows-1251");
    return c;
}

// Ray casting over the closed ring of `n` points starting at `p`; a vertex counts as inside.
bool ringHolds(const int* p, int n, int x, int y)
{
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const qint64 xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        if (xi == x && yi == y)
            return true;
        // A vertex exactly at height y counts as below, so a ray through a shared vertex is not
        // counted for both edges of a rising or falling chain. Horizontal edges fail the test,
        // which keeps yj - yi from being 0 below.
        if ((yi > y) != (yj > y)) {
            // x of the edge at height y, compared without division
            const qint64 lhs = (qint64(x) - xi) * (yj - yi);
            const qint64 rhs = (xj - xi) * (qint64(y) - yi);
            // Multiplying by a negative yj - yi turns the comparison round, hence two cases. For
            // the edge (4,0)-(8,8) and the point (5,4), lhs is 1*8 = 8 and rhs 4*4 = 16, so the
            // edge, at x = 6 there, lies to the right and flips `inside`. The products of
            // coordinate differences need 64 bits.
            if ((yj > yi) ? lhs < rhs : lhs > rhs)
                inside = !inside;
        }
    }
    return inside;
}

// Whether a segment of the object's chain (closed per contour for areas) meets an edge of the
// closed polygon.
bool edgesMeet(MGraphObject* o, bool closed, const int* pts, int n)
{
    const QVector<int> sizes = o->partSizes();
    int first = 0;
    for (int size : sizes) {
        // A closed contour has one segment more, from its last point to its first. With 4 points
        // starting at 10 the segments are 10-11, 11-12, 12-13 and 13-10; an open chain stops at
        // 12-13, so the modulo does not wrap.
        const int segments = closed ? size : size - 1;
        for (int i = 0; i < segments; ++i) {
            const int a = first + i, b = first + (i + 1) % size;
            for (int k = 0; k < n; ++k) {
                const int c = k, d = (k + 1) % n;
                if (segments_meet(o->points[2 * a], o->points[2 * a + 1], o->points[2 * b], o->points[2 * b + 1], pts[2 * c],
                                  pts[2 * c + 1], pts[2 * d], pts[2 * d + 1]))
                    return true;
            }
        }
        // Contours lie one after another in `points`, and no segment may join the end of one to
        // the start of the next.
        first += size;
    }
    return false;
}

bool anyVertexInPolygon(MGraphObject* o, const int* pts, int n)
{
    for (int i = 0; i < o->pointCount; ++i)
        if (ringHolds(pts, n, o->points[2 * i], o->points[2 * i + 1]))
            return true;
    return false;
}

} // namespace

// The graphic objects of the map pages that meet the polygon, copied, in page order; the pages
// stay decoded in GlobalGPL for the next call over the same pages. `files`: the pages of scale
// level 1 from the map directory, kinds from its layer catalogue.
std::unique_ptr<MGraphObjects> polygon_hits(const int* pts, int n, bool files)
{
    std::unique_ptr<MGraphObjects> hits(new MGraphObjects);
    // Invalid input gives an empty result, not null, so callers can use the pointer unchecked.
    if (!pts || n < 1 || n > 65535)
        return hits;
    int x0, y0, x1, y1;
    GetExtreems(const_cast<int*>(pts), n, &x0, &y0, &x1, &y1);
    MGraphPages* fresh = WhatPagesBelongsRectangle(x0, y0, x1, y1);
    if (!fresh)
        return hits;
    MGraphPages* work = fresh;
    // `fresh` has served only for comparison when the cached set covers the same pages. For files
    // the directory must match as well, since the same pages of another map hold other objects.
    if (GlobalGPL && GlobalGPL->is_same(fresh) && (!files || GlobalGPL->mapDir == GetMapDir())) {
        delete fresh;
        work = GlobalGPL;
    }
    const QHash<int, int> types = files ? fileLayerTypes() : layerTypeMap();
    // Noted before reading, so that kinds are set only on pages decoded in this call; cached pages
    // are left as they are.
    QSet<MGraphPage*> unread;
    for (MGraphPage* p : *work->list)
        if (!p->objects)
            unread.insert(p);
    if (files) {
        work->mapDir = GetMapDir();
        QList<int> scales{WhatScale(10)};
        work->ReadPages(nullptr, nullptr, &scales, nullptr);
    } else {
        readMissing(work);
    }
    // The kind of an object (area, line, point) is its layer's.
    for (MGraphPage* p : qAsConst(unread))
        if (p->objects && p->objects->list)
            for (MGraphObject* o : *p->objects->list)
                o->type = quint8(types.value(o->layer, o->type));
    for (MGraphPage* p : *work->list) {
        if (!p->objects || !p->objects->list)
            continue;
        for (MGraphObject* o : *p->objects->list) {
            int a, b, c, d;
            // Boxes that merely touch are kept for the exact test. An object whose extent cannot
            // be found is skipped.
            if (!o->GetExtreems(&a, &b, &c, &d) || c < x0 || a > x1 || d < y0 || b > y1)
                continue;
            if (!meets_polygon(o, pts, n))
                continue;
            // The hits are copies because the cached pages can be deleted by a later call while
            // the caller still holds its result.
            auto* copy = new MGraphObject;
            copy->copy(o);
            hits->append(copy);
        }
    }
    // The old set is deleted only now, after the search; from here on GlobalGPL owns `work`.
    if (work != GlobalGPL) {
        delete GlobalGPL;
        GlobalGPL = work;
    }
    return hits;
}

// Decides by the object's kind. A vertex inside is the cheap test and comes first; the edge test
// finds a line that crosses the polygon with both ends outside. Kinds 3 and 7 are tested by their
// points alone, and kinds not listed do not meet any polygon.
bool meets_polygon(MGraphObject* o, const int* pts, int n)
{
    if (!o || !o->pointCount || !o->points || !pts || n < 1)
        return false;
    switch (o->type) {
    case 2:
        if (anyVertexInPolygon(o, pts, n) || edgesMeet(o, true, pts, n))
            return true;
        // Needed when the polygon lies wholly inside the area: for an area from 0 to 100 and a
        // polygon from 40 to 60, no object vertex is inside and no edges meet.
        for (int k = 0; k < n; ++k)
            if (o->PointBelongs(pts[2 * k], pts[2 * k + 1]))
                return true;
        return false;
    case 1:
    case 4:
    case 15:
        return anyVertexInPolygon(o, pts, n) || edgesMeet(o, false, pts, n);
    case 3:
    case 7:
        return anyVertexInPolygon(o, pts, n);
    default:
        return false;
    }
}

// Makes a light object holding just field 1 and the map number, owned by the caller. The query
// runs on currentDatabase(), whichever database is passed. Null comes back only for a missing or
// zero template; with no matching row, including one absent from "Sem_Map", the object is still
// made and its field reads "none".
MSemObject* find(QSqlDatabase, long long semId, unsigned short* templateNo)
{
    if (!templateNo || *templateNo == 0)
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    // A table name cannot be a bound value, so the template number, an unsigned short, is put into
    // the text.
    q.prepare(QStringLiteral("SELECT d.\"Field_1\", sm.\"Map_Id\" FROM \"Data_%1\" d, \"Sem_Map\" sm WHERE d.\"Sem_Id\" = ? AND sm.\"Sem_Id\" = ?")
                  .arg(*templateNo));
    q.addBindValue(semId);
    q.addBindValue(semId);
    auto* o = new MSemObject;
    o->Sem_Id = semId;
    o->templateNo = *templateNo;
    QString name;
    if (q.exec() && q.next()) {
        name = q.value(0).toString();
        o->map = q.value(1).toInt();
    }
    o->addSem(1, 1, name.isEmpty() ? QByteArrayLiteral("none") : cp1251()->fromUnicode(name));
    return o;
}

// Returns the first linked object that can be loaded, owned by the caller, or null. The links are
// collected before any object is looked up, so this query is read to its end first.
MSemObject* get_SObjByGraphId(long long graphId)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"Template_Id\",\"Sem_Id\" FROM \"Sem_Graph\" sg WHERE sg.\"Graph_Id\" = ?"));
    q.addBindValue(graphId);
    if (!q.exec())
        return nullptr;
    QList<QPair<int, qint64>> links;
    while (q.next())
        links.append(qMakePair(q.value(0).toInt(), q.value(1).toLongLong()));
    for (const auto& l : links)
        if (MSemObject* o = find_whole_sem_obj(l.second, quint16(l.first)))
            return o;
    return nullptr;
}

// Gives "name: value", with the template's number when its name is unknown: "10: 5A", or "10:none"
// when field 1 is absent or empty.
QString MSemObject::get_first_field()
{
    MTemplates* templates = get_global_tmplts();
    MTemplate* t = templates ? templates->FindTemplateByNum(templateNo) : nullptr;
    const QString name = t ? t->name : QString::number(templateNo);
    const MSem* s = FindSemByNum(1);
    if (s && !s->data.isEmpty())
        return name + QStringLiteral(": ") + cp1251()->toUnicode(s->data);
    return name + QStringLiteral(":none");
}

// Collects the objects reachable through the upper templates' link tables: direct ones first, then
// what each of them leads to. `visited` is shared by the whole recursion, so an object reached
// twice is listed once and a cycle ends. The caller owns the result, which is null when no link
// was found.
MSemObjs* FindAllOutcomingObjs(MSemObject* so, QList<long long>* visited)
{
    if (!so || !visited)
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    MTemplates* templates = get_global_tmplts();
    MSemObjs* result = nullptr;
    const QList<unsigned short> uppers = get_Upper_templates(so->templateNo);
    for (int u = uppers.size() - 1; u >= 0; --u) {
        const QString table = QStringLiteral("Sem_Sem_%1_%2").arg(so->templateNo).arg(uppers[u]);
        // Not every pair of templates need have a link table; the check avoids a query that would
        // fail.
        if (!templates->tables.contains(table))
            continue;
        QSqlQuery q(currentDatabase());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT \"Sem_Id_To\" FROM \"%1\" ss WHERE ss.\"Sem_Id_From\" = ?").arg(table));
        q.addBindValue(so->Sem_Id);
        if (!q.exec())
            continue;
        QList<qint64> ids;
        while (q.next())
            ids.prepend(q.value(0).toLongLong()); // rows from the last to the first
        if (!ids.isEmpty() && !result)
            result = new MSemObjs;
        unsigned short ut = uppers[u];
        for (qint64 id : ids) {
            if (visited->contains(id))
                continue;
            visited->append(id);
            result->append(find(QSqlDatabase(), id, &ut));
        }
    }
    if (!result || !result->list)
        return result;
    // Fixed before the loop, because `result` grows inside it. The appended objects were already
    // followed by the recursive call that found them.
    const int direct = result->count();
    for (int i = 0; i < direct; ++i) {
        std::unique_ptr<MSemObjs> further(FindAllOutcomingObjs(result->list->at(i), visited));
        if (further && further->list) {
            for (MSemObject* o : *further->list)
                result->append(o);
            // The objects now belong to `result`, so this list is emptied before `further` is
            // destroyed.
            further->list->clear();
        }
    }
    return result;
}

// Writes one line per semantic object of template `tmplt`: its own first field, then those of the
// linked objects, separated by semicolons. Several graphic objects may share one semantic object,
// so `done` admits it once.
bool GetSemObjsInfoFromPolygon(int* pts, int n, int tmplt, QStringList* out)
{
    if (!out)
        return false;
    QMutexLocker lock(&mapstore_lock());
    std::unique_ptr<MGraphObjects> hits(polygon_hits(pts, n, false));
    QSet<qint64> done;
    if (hits->list)
        for (MGraphObject* g : *hits->list) {
            std::unique_ptr<MSemObject> so(get_SObjByGraphId(g->Graph_Id));
            if (!so || done.contains(so->Sem_Id) || so->templateNo != tmplt)
                continue;
            done.insert(so->Sem_Id);
            QString line = so->get_first_field();
            // New for each object, so a linked object may appear in the lines of several.
            QList<long long> visited;
            std::unique_ptr<MSemObjs> linked(FindAllOutcomingObjs(so.get(), &visited));
            if (linked && linked->list)
                for (MSemObject* o : *linked->list)
                    line += QStringLiteral("; ") + o->get_first_field();
            out->append(line);
        }
    return !out->isEmpty();
}

// Clears `out`, then fills it with a line per house. The inner join on "Data_10" limits the result
// to objects with a row there; street and people may be missing without losing the house.
bool GetSemObjsInfoFromPolygon2(int* pts, int n, int tmplt, QStringList* out)
{
    if (!out)
        return false;
    QMutexLocker lock(&mapstore_lock());
    std::unique_ptr<MGraphObjects> hits(polygon_hits(pts, n, false));
    out->clear();
    if (!hits->count())
        return false;
    QStringList ids;
    for (MGraphObject* g : *hits->list)
        ids << QString::number(g->Graph_Id);
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT sg.\"Sem_Id\", street.\"Field_1\" AS \"Street\", dom.\"Field_1\" AS \"Dom\", tex.\"Field_19\" AS \"const\", "
        "tex.\"Field_20\" AS \"vremen\" FROM \"Sem_Graph\" sg "
        "INNER JOIN \"Data_10\" dom ON dom.\"Sem_Id\" = sg.\"Sem_Id\" "
        "LEFT JOIN \"Sem_Sem_32003_10\" sem003_10 ON sem003_10.\"Sem_Id_To\" = dom.\"Sem_Id\" "
        "LEFT JOIN \"Data_32003\" tex ON tex.\"Sem_Id\" = sem003_10.\"Sem_Id_From\" "
        "LEFT JOIN \"Sem_Sem_10_9\" sem10_9 ON sem10_9.\"Sem_Id_From\" = dom.\"Sem_Id\" "
        "LEFT JOIN \"Data_9\" street ON street.\"Sem_Id\" = sem10_9.\"Sem_Id_To\" "
        "WHERE sg.\"Template_Id\" = ? AND sg.\"Graph_Id\" = ANY(?::bigint[])"));
    q.addBindValue(tmplt);
    // The ids travel as one array literal, such as {5,8}, so the statement has the same two
    // placeholders for any number of hits.
    q.addBindValue(QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}'));
    if (!q.exec())
        return false;
    QSet<qint64> done;
    while (q.next()) {
        const qint64 semId = q.value(0).toLongLong();
        // The outer joins repeat a house that has several streets or people rows; only its first
        // row is used.
        if (done.contains(semId))
            continue;
        done.insert(semId);
        const QString street = q.value(1).toString(), house = q.value(2).toString();
        // A house with neither name still gets an entry, an empty one, so the list has one entry
        // per house. A null people field counts as 0 in the sum.
        if (street.isEmpty() && house.isEmpty())
            out->append(QString());
        else
            out->append(QStringLiteral("House: %1; Street: %2; People: %3").arg(house, street).arg(q.value(3).toInt() + q.value(4).toInt()));
    }
    return !out->isEmpty();
}

// Flattens the objects with this number: counts 3 and 2 mean ten values in `coords`, the second
// object starting at index 6. When nothing is found, both lists keep their old contents.
bool get_polygons(qint64 graphId, QList<int>* coords, QList<int>* counts)
{
    if (!coords || !counts)
        return false;
    std::unique_ptr<MGraphObjects> gos(get_ObjsByGraphId({graphId}));
    if (!gos || !gos->list)
        return false;
    coords->clear();
    counts->clear();
    for (MGraphObject* o : *gos->list) {
        counts->append(o->pointCount);
        for (int i = 0; i < 2 * o->pointCount; ++i)
            coords->append(o->points[i]);
    }
    return true;
}
