// Link walks, object descriptions and polygon contents over the semantic base of a map directory.

#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"

#include <QSet>
#include <QTextCodec>

#include <cstring>
#include <memory>

namespace {

QTextCodec* cp1251()
{
    static QTextCodec* c = QTextCodec::codecForName("Windows-1251");
    return c;
}

// Values are raw 8-byte integers in the machine's byte order, copied with memcpy because the
// stored bytes need not be aligned. A null pointer or a type other than 13 gives an empty list, so
// a FindSemByNum result can be passed straight in.
QList<qint64> int64Values(const MSem* s)
{
    QList<qint64> ids;
    if (!s || s->type != 13)
        return ids;
    for (int i = 0; i < s->GetQua(); ++i) {
        qint64 v;
        std::memcpy(&v, s->Get(i), 8);
        ids << v;
    }
    return ids;
}

// Null stands for no base, templates not read, or an unknown number. A non-null result therefore
// also proves that the base pointer can be used.
MTemplate* fileTemplate(MSemBase* base, int number)
{
    return base && base->templates ? base->templates->FindTemplateByNum(number) : nullptr;
}

} // namespace

// n counts the object's link values in stored order, not the template's fields. With values of
// fields 1, 4, 4, 7, where 4 and 7 are links, n = 1 takes the second value of field 4 and n = 3
// gives null. The caller owns the returned list.
MSemObjs* FindAllOutcomingObjs(MSemObject* so, int n, MTemplateField* field)
{
    if (!so || !so->sems || n < 0)
        return nullptr;
    // get_Info calls this function with the same lock already held, so mapstore_lock has to stay
    // recursive.
    QMutexLocker lock(&mapstore_lock());
    MSemBase* base = GlobalSemBase ? GlobalSemBase : open_global_sem_base();
    MTemplate* t = fileTemplate(base, so->templateNo);
    if (!t)
        return nullptr;
    int count = 0;
    const MSem* chosen = nullptr;
    MTemplateField* def = nullptr;
    for (const MSem* s : *so->sems) {
        MTemplateField* f = t->FindTmpltFldByNum(s->field);
        if (!f || f->kind != 2)
            continue;
        if (count++ == n) {
            chosen = s;
            def = f;
            break;
        }
    }
    if (!chosen)
        return nullptr;
    if (field)
        field->Copy(def);
    // A link value without Sem_Ids gives an empty result, so that a caller's walk over n goes on.
    auto* result = new MSemObjs;
    // Drops any request still set on the base; a caller that needs its earlier search afterwards
    // has to set it again.
    base->setSearch(nullptr);
    for (qint64 id : int64Values(chosen)) {
        // A new MFind for each id keeps the lookups apart. The objects are copied because the
        // returned list outlives it.
        MFind find;
        find.base = base;
        find.Find(id);
        if (find.result && find.result->list)
            for (MSemObject* o : *find.result->list) {
                auto* c = new MSemObject;
                c->Copy(o);
                result->append(c);
            }
        find.base = nullptr;
    }
    return result;
}

// Here n counts the template's fields of kind 3, disabled ones included. Null means no object, no
// template or no n-th field; a field that exists but finds nothing gives an empty list, which lets
// callers loop on n until null.
MSemObjs* FindAllIncomingObjs(MSemObject* so, int n, MTemplateField* field)
{
    if (!so || n < 0)
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    MSemBase* base = GlobalSemBase ? GlobalSemBase : open_global_sem_base();
    MTemplate* t = fileTemplate(base, so->templateNo);
    if (!t || !t->fields)
        return nullptr;
    int count = 0;
    MTemplateField* def = nullptr;
    for (MTemplateField* f : *t->fields)
        if (f->kind == 3 && count++ == n) {
            def = f;
            break;
        }
    if (!def)
        return nullptr;
    if (field)
        field->Copy(def);
    // A disabled field (flag not 1) gives an empty result, so that a caller's walk over n goes on.
    if (def->linkFlag != 1)
        return new MSemObjs;
    MTemplate* lower = fileTemplate(base, def->linkedTemplate);
    // The search runs from the other side: it needs the field of the linked template that points
    // back to this object's template.
    MTemplateField* link = lower && lower->fields ? lower->FindLinkByTmpltNum(so->templateNo) : nullptr;
    if (!link)
        return new MSemObjs;
    auto* request = new MSearchConditions;
    request->templateNo = def->linkedTemplate;
    auto* c = new MSearchCondition;
    c->kind = 3;
    c->field = link->fieldNo;
    auto* v = new MSem;
    v->field = link->fieldNo;
    v->type = 13;
    // The eight raw bytes of Sem_Id are the form int64Values reads. Under kind 3 an object holding
    // several ids matches as soon as one of them equals this id.
    v->setData(QByteArray(reinterpret_cast<const char*>(&so->Sem_Id), 8));
    c->addValue(v);
    request->append(c);
    // The base owns the request from here on, and Find takes it from the base, so it must be set
    // before the search and cleared after it.
    base->setSearch(request);
    MFind find;
    find.base = base;
    find.Find();
    MSemObjs* result = find.result;
    // Detached so that the result outlives the local MFind.
    find.result = nullptr;
    find.base = nullptr;
    base->setSearch(nullptr);
    return result ? result : new MSemObjs;
}

// The search for a field runs before its name is compared, so each field passed over costs a full
// lookup. A disabled field of the right name ends the walk with an empty list, and of two fields
// with one name the first wins.
MSemObjs* find_incoming_by_name(MSemObject* so, const QString& fieldName)
{
    for (int n = 0;; ++n) {
        MTemplateField f;
        MSemObjs* objs = FindAllIncomingObjs(so, n, &f);
        if (!objs)
            return nullptr;
        if (f.name == fieldName)
            return objs;
        delete objs;
    }
}

QList<qint64> file_graph_ids(const MSemObject* so)
{
    if (!so)
        return {};
    QMutexLocker lock(&mapstore_lock());
    MSemBase* base = GlobalSemBase ? GlobalSemBase : open_global_sem_base();
    MTemplate* t = fileTemplate(base, so->templateNo);
    const MTemplateField* f = t ? t->FindTmpltFldByName(QString::fromUtf8("Графические ссылки")) : nullptr;
    // The field number comes from the template when it has the named field, and is 5 otherwise. An
    // object without that value gives an empty list.
    return int64Values(so->FindSemByNum(f ? f->fieldNo : 5));
}

void attach_file_links(MGraphObjects* gos)
{
    if (!gos || !gos->list)
        return;
    QMutexLocker lock(&mapstore_lock());
    MSemBase* base = GlobalSemBase ? GlobalSemBase : open_global_sem_base();
    const auto& links = base->graphLinks();
    // Runs backwards so that removing an entry does not shift those still to be visited.
    for (int i = gos->list->size() - 1; i >= 0; --i) {
        MGraphObject* o = gos->list->at(i);
        const auto it = links.constFind(o->Graph_Id);
        if (it == links.constEnd()) {
            delete gos->list->takeAt(i);
            continue;
        }
        // Cleared first, so attaching twice does not double the links. The two lists stay
        // parallel: links (2, 100) and (3, 55) give templates 2, 3 and Sem_Ids 100, 55.
        o->linkedTemplates.clear();
        o->linkedSemIds.clear();
        for (const auto& l : it.value()) {
            o->linkedTemplates << l.first;
            o->linkedSemIds << l.second;
        }
    }
}

// Joins the template name, the object's own name (field 1) and the names of linked objects.
// Template "Road", name "Main" and a link field "City" to "Perm" give "Road: Main|| City: Perm".
// Without a name of its own the object gives an empty string.
QString MSemObject::get_Info()
{
    if (get_Base_type() != 0)
        return QString();
    QMutexLocker lock(&mapstore_lock());
    MSemBase* base = GlobalSemBase ? GlobalSemBase : open_global_sem_base();
    const MSem* name = FindSemByNum(1);
    if (!name || name->data.isEmpty())
        return QString();
    // An unknown template is named by its number.
    const MTemplate* t = fileTemplate(base, templateNo);
    QString text = (t ? t->name : QString::number(templateNo)) + QStringLiteral(": ") + cp1251()->toUnicode(name->data);
    for (int n = 0;; ++n) {
        MTemplateField f;
        // An unknown template gives null at n = 0, so the text then ends after the object's own
        // name.
        std::unique_ptr<MSemObjs> linked(FindAllOutcomingObjs(this, n, &f));
        if (!linked)
            break;
        if (linked->list)
            for (MSemObject* o : *linked->list)
                if (const MSem* s = o->FindSemByNum(1))
                    text += QStringLiteral("|| ") + f.name + QStringLiteral(": ") + cp1251()->toUnicode(s->data);
    }
    return text;
}

QHash<int, int> fileLayerTypes()
{
    // Stays empty when the catalogue cannot be read; for a repeated layer number the last entry
    // wins.
    QHash<int, int> types;
    MLayers layers;
    if (layers.Read() && layers.list)
        for (const MLayer* l : *layers.list)
            types.insert(l->number, l->type);
    return types;
}

bool GetSemObjsInfoFromPolygon(int* pts, int n, MTemplate* tmplt, QStringList* out)
{
    if (!out)
        return false;
    QMutexLocker lock(&mapstore_lock());
    std::unique_ptr<MGraphObjects> hits(polygon_hits(pts, n, true));
    if (tmplt && hits->list) {
        // GetObjByGraphId finds nothing unless a file base is open.
        open_global_sem_base();
        QSet<qint64> done;
        for (MGraphObject* g : *hits->list) {
            std::unique_ptr<MSemObject> so(GetObjByGraphId(g->Graph_Id));
            // Several graphic objects may link to one semantic object, which still gets one line.
            // Sem_Id is enough as the key because ids are added only after the template has
            // matched.
            if (!so || done.contains(so->Sem_Id) || so->templateNo != tmplt->number)
                continue;
            done.insert(so->Sem_Id);
            out->append(so->get_Info());
        }
    }
    // Lines are appended, so entries already in the list before the call also make this true.
    return !out->isEmpty();
}
