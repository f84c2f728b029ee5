/*
 * Turns a point or graphic object ids into place names taken from the linked semantic objects. The
 * point search walks the objects in range layer by layer from the top and names the nearest ones,
 * by one rule for both back ends; links from the file base are first copied into the graphic
 * objects so that the rule can read them. The lookups by id use the database, and the one for a
 * single object follows template chains built at the end of the code. The public calls hold
 * mapstore_lock() while they use the shared layer catalogue, semantic base and template table.
 */
#include "mapstore/whereabouts.h"

#include "mapstore/deepsearch.h"
#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "mapstore/progress.h"
#include "mapstore/semlinks.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTextCodec>
#include <QVariant>

#include <memory>

// Not owned here: existingTables() copies the list at each call, so the list must stay alive while
// the pointer is set.
QStringList* p_strl_global_exist_tbls = nullptr;

namespace {

constexpr int kStreet = 9, kHouse = 10, kPassedOver = 11;

QTextCodec* cp1251()
{
    static QTextCodec* c = QTextCodec::codecForName("Windows-1251");
    return c;
}

QStringList existingTables()
{
    return p_strl_global_exist_tbls ? *p_strl_global_exist_tbls : QStringList();
}

// The first row of the path statement of an object along a chain; false without one.
bool pathRow(qint64 semId, const QList<int>& chain, const QStringList& tables, QVariantList* row)
{
    const QString sql = create_whereabouts_chain_sql(semId, chain, tables);
    if (sql.isNull())
        return false;
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    if (!q.exec(sql) || !q.next())
        return false;
    row->clear();
    // Two columns per template, Sem_Id then name, top first. For {9, 10} column 1 is the street's
    // name and column 3 the house's.
    for (int i = 0; i < 2 * chain.size(); ++i)
        row->append(q.value(i));
    return true;
}

// A house adds two names at once and can overshoot: with a cap of 1 its number stays and its
// street goes.
void cut(QStringList* names, int maxNames)
{
    if (maxNames > 0)
        while (names->size() > maxNames)
            names->removeLast();
}

bool full(const QStringList& names, int maxNames)
{
    return maxNames > 0 && names.size() >= maxNames;
}

// Removes (and frees) every remaining object linked to the template.
void dropTemplate(MGraphObjects* remaining, int t)
{
    delete remaining->extract_by_template(t);
}

// The house number and street name of a house: from the database's link tables, or from the
// file base's link fields (the first linked street that has a name).
bool houseAndStreet(bool files, MGraphObject* o, qint64 semId, QString* house, QString* street)
{
    // The back ends differ for a house without a street: here no path row means false and the
    // house goes unnamed, while the file branch returns true with street left empty.
    if (!files) {
        QVariantList row;
        if (!pathRow(semId, {kStreet, kHouse}, existingTables(), &row))
            return false;
        *house = row.value(3).toString();
        *street = row.value(1).toString();
        return true;
    }
    std::unique_ptr<MSemObject> so(GetObjByGraphId(o->Graph_Id));
    const MSem* own = so ? so->FindSemByNum(1) : nullptr;
    if (!own)
        return false;
    *house = own->get_string(cp1251());
    // Goes through the link fields by index until there are no more or a street has a name. The
    // loop condition tests street, so the inner break ends both loops.
    for (int k = 0; street->isEmpty(); ++k) {
        MTemplateField f;
        std::unique_ptr<MSemObjs> linked(FindAllOutcomingObjs(so.get(), k, &f));
        if (!linked)
            break;
        if (!linked->list)
            continue;
        for (MSemObject* l : *linked->list) {
            const MSem* s = l->templateNo == kStreet ? l->FindSemByNum(1) : nullptr;
            if (s && !s->data.isEmpty()) {
                *street = s->get_string(cp1251());
                break;
            }
        }
    }
    return true;
}

// Both back ends' rule for the nearest object of a layer: true when the rest of the layer is
// dropped. A house gives its number and its street, after which no other house and no street
// is named; every other object its own name, once per template.
bool nameNearest(bool files, MGraphObject* o, MGraphObjects* remaining, QStringList* names, int maxNames, bool* houseNamed)
{
    // Only the first link counts. False sends the caller to the next nearest object of the same
    // layer.
    const int t = o->linkedTemplates.isEmpty() ? 0 : o->linkedTemplates.first();
    if (t == 0 || t == kPassedOver)
        return false;
    const qint64 semId = o->linkedSemIds.value(0);
    if (t == kHouse) {
        QString house;
        QString street;
        if (!houseAndStreet(files, o, semId, &house, &street) || house.isEmpty())
            return false;
        names->append(house);
        // The number stays although false is returned, so the layer goes on and another house may
        // be named.
        if (street.isEmpty()) {
            cut(names, maxNames);
            return false;
        }
        names->append(street);
        cut(names, maxNames);
        // Takes the houses out of the layers still to come; returning true drops those of the
        // current layer.
        dropTemplate(remaining, kHouse);
        *houseNamed = true;
        return true;
    }
    // After a named house, a street adds no name but still ends its layer. An object whose field 1
    // is missing does the same.
    if (!(t == kStreet && *houseNamed)) {
        std::unique_ptr<MSemObject> so(files ? GetObjByGraphId(o->Graph_Id) : find_sem_obj(semId, quint16(t)));
        // A dangling link names nothing and leaves the layer to its next object.
        if (!so)
            return false;
        if (const MSem* s = so->FindSemByNum(1))
            names->append(s->get_string(cp1251()));
    }
    dropTemplate(remaining, t);
    return true;
}

// The file base keeps the link from a graphic object to its semantic object in its own index:
// entered as the database's objects carry it, so that one rule serves both.
void linkFromFiles(MGraphObjects* objects)
{
    if (!objects->list)
        return;
    for (MGraphObject* o : *objects->list) {
        if (!o->linkedTemplates.isEmpty())
            continue;
        std::unique_ptr<MSemObject> so(GetObjByGraphId(o->Graph_Id));
        // Such an object keeps its empty links, which nameNearest() reads as template 0 and passes
        // over.
        if (!so)
            continue;
        o->linkedTemplates = {int(so->templateNo)};
        o->linkedSemIds = {so->Sem_Id};
    }
}

} // namespace

QStringList GetWhereabouts(int x, int y, int metres, int maxNames)
{
    QStringList names;
    if (mapstore_in_events())
        return names;
    QMutexLocker lock(&mapstore_lock());
    const bool files = get_Base_type() == 0;
    if (files && !GlobalSemBase)
        open_global_sem_base();
    std::unique_ptr<MGraphObjects> remaining(GetObjectsByCoords(x, y, metres, nullptr, true));
    if (!remaining || remaining->isEmpty())
        return names;
    // Kept for later calls, so after a change of back end Layers must be cleared, or the former
    // catalogue is used.
    if (!Layers) {
        Layers = new MLayers;
        if (files)
            Layers->Read();
        else
            read_layers_postgres(Layers);
    }
    // maxNames also decides visibility: 0 filters without a cap, -1 neither filters nor caps, 3
    // does both.
    if (maxNames >= 0)
        remaining->filter_visible(Layers->visibility);
    // Objects read from pages carry no kind: their layer's.
    if (remaining->list)
        for (MGraphObject* o : *remaining->list)
            if (!o->type)
                if (const MLayer* l = Layers->GetLayerByNL(o->layer))
                    o->type = quint8(l->type);
    // Must come before the loop, where nameNearest() reads these links.
    if (files)
        linkFromFiles(remaining.get());
    bool houseNamed = false;
    while (!remaining->isEmpty()) {
        // Objects of layers the catalogue lacks come last, as one layer.
        std::unique_ptr<MGraphObjects> layer(remaining->ExcludeTopObjects());
        if (!layer || layer->isEmpty()) {
            // The whole list moves into layer. Clearing remaining->list leaves it a single holder
            // and makes this the last pass.
            layer.reset(new MGraphObjects);
            layer->list = remaining->list;
            remaining->list = nullptr;
        }
        while (!layer->isEmpty()) {
            double distance = 0;
            MGraphObject* nearest = layer->GetClosest(x, y, &distance);
            // The others in the layer are no nearer, so the first one out of range ends the layer.
            if (!nearest || distance > metres)
                break;
            // Taken out before o owns it; otherwise the layer would still hold it and GetClosest()
            // could return it again.
            layer->list->removeOne(nearest);
            std::unique_ptr<MGraphObject> o(nearest);
            if (nameNearest(files, o.get(), remaining.get(), &names, maxNames, &houseNamed)) {
                if (full(names, maxNames))
                    return names;
                break;
            }
            // False can still have added a name, the number of a house without a street, so the
            // cap is checked here too.
            if (full(names, maxNames))
                return names;
        }
        if (full(names, maxNames))
            return names;
    }
    return names;
}

QStringList get_whereabouts_by_go_ids(QList<qint64> graphIds, QList<qint64>* graphIdsOut, QList<qint64>* semIdsOut,
                                      QList<qint64>* templatesOut)
{
    QStringList texts;
    if (graphIds.isEmpty() || !graphIdsOut || !semIdsOut || !templatesOut)
        return texts;
    QMutexLocker lock(&mapstore_lock());
    MTemplates* templates = get_global_tmplts();
    QStringList ids;
    for (qint64 id : qAsConst(graphIds))
        ids << QString::number(id);
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT sg.\"Template_Id\",sg.\"Sem_Id\",sg.\"Graph_Id\" FROM \"Sem_Graph\" sg WHERE sg.\"Graph_Id\" = ANY(?::bigint[])"));
    // The ids travel as one array literal, such as {3001,3004}, so one placeholder serves any
    // number of them.
    q.addBindValue(QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}'));
    if (!q.exec())
        return texts;
    struct Row
    {
        int t;
        qint64 semId, graphId;
    };
    // Rows are collected first, since the loop over them runs queries of its own.
    QList<Row> rows;
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toLongLong()});
    for (const Row& r : qAsConst(rows)) {
        // templatesOut is input too: templates it already holds are skipped. A template joins it
        // only with a text, so when one object gives none, a later one of the same template gets
        // its turn.
        if (templatesOut->contains(r.t))
            continue;
        // A template the template table lacks is named by its number.
        const MTemplate* tm = templates ? templates->FindTemplateByNum(r.t) : nullptr;
        const QString templateName = tm ? tm->name : QString::number(r.t);
        QString text;
        if (r.t == kHouse) {
            QVariantList row;
            if (!pathRow(r.semId, {kStreet, kHouse}, existingTables(), &row))
                continue;
            text = row.value(1).toString() + QLatin1Char(',') + row.value(3).toString();
        } else {
            std::unique_ptr<MSemObject> so(find_sem_obj(r.semId, quint16(r.t)));
            const MSem* s = so ? so->FindSemByNum(1) : nullptr;
            if (!s)
                continue;
            text = s->get_string(cp1251());
        }
        // The appends go together, so texts, Graph_Ids and Sem_Ids added here match by position;
        // templatesOut is shifted by what it held on entry.
        texts << text + QLatin1Char('(') + templateName + QLatin1Char(')');
        graphIdsOut->append(r.graphId);
        semIdsOut->append(r.semId);
        templatesOut->append(r.t);
    }
    return texts;
}

QStringList get_whereabouts_by_go_id(qint64 graphId, QStringList tables, QList<qint64>* semIds, QList<qint64>* templates)
{
    QStringList names;
    if (!semIds || !templates)
        return names;
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT sm.\"Template\",sg.\"Sem_Id\" FROM \"Sem_Graph\" sg, \"Sem_Map\" sm "
                             "WHERE sg.\"Graph_Id\" = ? AND sg.\"Sem_Id\" = sm.\"Sem_Id\""));
    q.addBindValue(graphId);
    // Only the first row is used when the object has several links.
    if (!q.exec() || !q.next())
        return names;
    const int t = q.value(0).toInt();
    const qint64 semId = q.value(1).toLongLong();
    MTemplates* all = get_global_tmplts();
    if (!all)
        return names;
    // Building chains costs a query per template, so they are kept; an empty result is built again
    // at the next call.
    if (all->chains.isEmpty())
        all->make_chains();
    for (const QList<int>& chain : get_chains_terminating_with(t, all->chains)) {
        // A chain whose template numbers fall at some step is passed over: {6, 9, 10} is tried,
        // {6, 12, 9} is not.
        bool ascending = true;
        for (int k = 0; k + 1 < chain.size(); ++k)
            if (chain[k] > chain[k + 1])
                ascending = false;
        if (!ascending)
            continue;
        QVariantList row;
        if (!pathRow(semId, chain, tables, &row))
            continue;
        // Nothing is appended before a row is found, so a failed chain leaves the outputs alone.
        // For k = 1 in {6, 9, 10} the street's Sem_Id is column 2 and its name column 3.
        for (int k = 0; k < chain.size(); ++k) {
            templates->append(chain[k]);
            semIds->append(row.value(2 * k).toLongLong());
            names << row.value(2 * k + 1).toString();
        }
        return names;
    }
    return names;
}

// ---- template chains ----

void MTemplate::read_children()
{
    // Cleared first, so that a repeated call does not double the children and a failed query
    // leaves none.
    lower.clear();
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"Template_Id\" FROM \"Template_Template\" WHERE \"Template_Owner_Id\" = ?"));
    q.addBindValue(int(number));
    if (!q.exec()) {
        make_log_record(QStringLiteral("MTemplate::read_children() failes  with error : ") + q.lastError().text() + QStringLiteral(".\n"));
        return;
    }
    while (q.next())
        lower << q.value(0).toInt();
}

QList<QList<int>> MTemplates::make_chains()
{
    chains.clear();
    if (!list)
        return chains;
    // A template can own several others, hence a multimap from owner to child, such as 6 to 9 and
    // 9 to 10.
    QMultiMap<int, int> children;
    QList<int> entries;
    for (MTemplate* t : *list) {
        t->read_children();
        for (int l : qAsConst(t->lower))
            children.insert(t->number, l);
        if (t->entryFlag)
            entries << t->number;
    }
    // Chains grow from the first template in list order that has entryFlag; without one the result
    // is empty.
    if (!entries.isEmpty())
        chains = get_chains(QList<int>(), entries.first(), children);
    return chains;
}
