/*
 * Runs SQL on the current database to follow links between semantic objects, graphic objects and
 * templates, and hands back ids, light objects or whole objects. A link table is named after its
 * lower and upper template, and its rows run from the lower object to the upper one, so a walk up
 * filters on Sem_Id_From and a walk down on Sem_Id_To. Functions that query take mapstore_lock()
 * first and keep it while they call one another, so that lock has to allow the same thread to
 * enter again. Id lists are read to the end before objects are loaded from them. The link loaders
 * instead fill lists inside MGraphObjects and MSemObjs, which later calls read from memory.
 */
#include "mapstore/semlinks.h"

#include "mapstore/mapdb.h"
#include "mapstore/mapsearch.h"
#include "mapstore/progress.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextCodec>
#include <QVariant>

#include <memory>

namespace {

// Qt owns the codec, so the pointer is looked up once, kept for the life of the process and not
// deleted.
QTextCodec* cp1251()
{
    static QTextCodec* c = QTextCodec::codecForName("Windows-1251");
    return c;
}

// The order of the arguments matters: linkTable(9, 6) gives Sem_Sem_9_6, the links of template 9
// objects up to template 6 objects.
QString linkTable(int lower, int upper)
{
    return QStringLiteral("Sem_Sem_%1_%2").arg(lower).arg(upper);
}

// Binds the values by position and runs the statement. The query comes back even when it failed,
// and next() on it is then false, so to a caller a failure looks like an empty result unless it
// tests isActive(), as read_graph_links() does. Callers hold the lock.
QSqlQuery bound(const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(currentDatabase());
    // Rows can be read once, from first to last; a caller that has to go back or needs the row
    // count must build its own query.
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : binds)
        q.addBindValue(v);
    q.exec();
    return q;
}

// Writes ids as a PostgreSQL array literal, so one bound value carries a list of any length: 5, 7
// and 12 become {5,7,12}. No ids give {}, and = ANY of that matches no row.
QString idArray(const QList<qint64>& ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts << QString::number(id);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Tests the name against the set kept with the global templates. Other functions here ask
// table_exists() instead, so the two tests need not use the same source.
bool knownTable(const QString& name)
{
    return get_global_tmplts()->tables.contains(name);
}

// Builds an object holding just its id, template and field 1; the caller owns it. Field 1 is added
// even when the name is NULL or empty: its text then has length 0, or is "none" when a placeholder
// is asked for.
MSemObject* lightObject(qint64 semId, int templateNo, const QVariant& name, bool placeholder)
{
    auto* o = new MSemObject;
    o->Sem_Id = semId;
    o->templateNo = quint16(templateNo);
    QByteArray text = cp1251()->fromUnicode(name.toString());
    if (text.isEmpty() && placeholder)
        text = QByteArrayLiteral("none");
    o->addSem(1, 1, text);
    return o;
}

// Expects Sem_Id in column 0 and the name in column 1. The container is made at the first row, so
// null covers both a result without rows and a statement that failed.
MSemObjs* lightObjects(QSqlQuery& q, int templateNo)
{
    MSemObjs* result = nullptr;
    while (q.next()) {
        if (!result) {
            result = new MSemObjs;
            result->list = new QList<MSemObject*>;
        }
        result->append(lightObject(q.value(0).toLongLong(), templateNo, q.value(1), false));
    }
    return result;
}

} // namespace

// ---- look-ups ----

MSemObject* find_sem_obj(long long semId, unsigned short templateNo)
{
    QMutexLocker lock(&mapstore_lock());
    // The table name is part of the SQL text and cannot be bound, so its existence is tested
    // before the statement is built.
    if (!table_exists(QStringLiteral("Data_%1").arg(templateNo)))
        return nullptr;
    // Nothing joins the two tables but the id, which is bound twice. An object entered on three
    // maps gives three rows with the same name and different maps.
    QSqlQuery q = bound(QStringLiteral("SELECT sm.\"Map_Id\", d.\"Field_1\" FROM \"Sem_Map\" sm, \"Data_%1\" d "
                                       "WHERE sm.\"Sem_Id\" = ? AND d.\"Sem_Id\" = ?")
                            .arg(templateNo),
                        {qint64(semId), qint64(semId)});
    MSemObject* last = nullptr;
    while (q.next()) {
        // Frees the object of the previous row, so just the last one survives. Without an ORDER BY
        // the server decides which map that is.
        delete last;
        last = lightObject(semId, templateNo, q.value(1), false);
        last->map = q.value(0).toInt();
    }
    return last;
}

QList<long long> get_sem_ids(long long graphId)
{
    QMutexLocker lock(&mapstore_lock());
    QList<long long> out;
    QSqlQuery q = bound(QStringLiteral("SELECT \"Sem_Id\" FROM \"Sem_Graph\" WHERE \"Graph_Id\" = ?"), {qint64(graphId)});
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

// Each inner list has two entries, the template first and the Sem_Id second, so template 9 with
// object 70 is {9, 70}.
QList<QList<long long>> get_sem_ids_with_templates(long long graphId)
{
    QMutexLocker lock(&mapstore_lock());
    QList<QList<long long>> out;
    QSqlQuery q = bound(QStringLiteral("SELECT \"Template_Id\",\"Sem_Id\" FROM \"Sem_Graph\" WHERE \"Graph_Id\" = ?"), {qint64(graphId)});
    while (q.next())
        out << QList<long long>{(long long)q.value(0).toInt(), q.value(1).toLongLong()};
    return out;
}

// The statement runs on currentDatabase(), whichever connection is passed in.
MSemObjs* FindAllTemplateObjs(QSqlDatabase, int templateNo)
{
    QMutexLocker lock(&mapstore_lock());
    if (!table_exists(QStringLiteral("Data_%1").arg(templateNo)))
        return nullptr;
    QSqlQuery q = bound(QStringLiteral("SELECT \"Sem_Id\",\"Field_1\" FROM \"Data_%1\"").arg(templateNo));
    return lightObjects(q, templateNo);
}

MSemObjs* FindAllTemplateMapObjs(int templateNo, int map)
{
    QMutexLocker lock(&mapstore_lock());
    if (!table_exists(QStringLiteral("Data_%1").arg(templateNo)))
        return nullptr;
    // The map filter comes from Sem_Map, so an object without a row there is left out although its
    // data row exists.
    QSqlQuery q = bound(QStringLiteral("SELECT d.\"Sem_Id\",d.\"Field_1\" FROM \"Data_%1\" d, \"Sem_Map\" sm "
                                       "WHERE sm.\"Map_Id\" = ? AND sm.\"Sem_Id\" = d.\"Sem_Id\"")
                            .arg(templateNo),
                        {map});
    return lightObjects(q, templateNo);
}

// ---- link walks ----

QList<long long> find_outcoming_objs_ids(MSemObject* so, int upper)
{
    QList<long long> out;
    if (!so)
        return out;
    QMutexLocker lock(&mapstore_lock());
    // The object's own template is the lower side here: for an object of template 10 and upper 9
    // the table is Sem_Sem_10_9, and the object stands in Sem_Id_From.
    const QString table = linkTable(so->templateNo, upper);
    if (!knownTable(table))
        return out;
    QSqlQuery q = bound(QStringLiteral("SELECT \"Sem_Id_To\" FROM \"%1\" ss WHERE ss.\"Sem_Id_From\" = ?").arg(table), {so->Sem_Id});
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

// Read the result in steps of two: links to objects 5 and 8 of template 9 give 9, 5, 9, 8. Its
// size is therefore twice the number of links.
QList<long long> find_all_outcoming_sobjs_ids(MSemObject* so)
{
    QList<long long> out;
    if (!so)
        return out;
    QMutexLocker lock(&mapstore_lock());
    for (int u : get_outcoming_templates(so->templateNo))
        for (long long id : find_outcoming_objs_ids(so, u))
            out << (long long)u << id;
    return out;
}

MSemObjs* find_outcoming_objs(MSemObject* so, int upper)
{
    if (!so)
        return nullptr;
    // Held over both the id look-up and the loading, which take it again inside, so no other user
    // of the lock gets in between the two.
    QMutexLocker lock(&mapstore_lock());
    MSemObjs* result = nullptr;
    for (long long id : find_outcoming_objs_ids(so, upper))
        if (MSemObject* o = find_whole_sem_obj(id, quint16(upper))) {
            // Made when the first object loads, so ids that cannot be loaded lead to null and not
            // to an empty container.
            if (!result)
                result = new MSemObjs;
            result->append(o);
        }
    return result;
}

// Works in two stages: the lower templates are read from Template_Template, then for each one the
// linking ids are read from its link table and the objects fetched with find(). The result is
// grouped by template in the order of the Template_Template ids.
MSemObjs* FindAllIncomingObjs(MSemObject* so)
{
    if (!so)
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    // The inner block ends the query before the loop below runs further statements on the same
    // connection.
    QList<int> lowers;
    {
        QSqlQuery q = bound(QStringLiteral("SELECT \"Template_Id\" FROM \"Template_Template\" tt WHERE tt.\"Template_Owner_Id\" = ? "
                                           "ORDER BY \"Id\""),
                            {int(so->templateNo)});
        // The cast folds the number into the 16 bits a template number has here: a stored -1
        // becomes 65535, while 9 stays 9.
        while (q.next())
            lowers << int(quint16(q.value(0).toInt()));
    }
    MSemObjs* result = nullptr;
    for (int lower : lowers) {
        const QString table = linkTable(lower, so->templateNo);
        if (!knownTable(table))
            continue;
        // Ids are collected first, so find() is not called in the middle of reading a forward-only
        // result.
        QList<qint64> ids;
        QSqlQuery q = bound(QStringLiteral("SELECT \"Sem_Id_From\" FROM \"%1\" ss WHERE ss.\"Sem_Id_To\" = ?").arg(table), {so->Sem_Id});
        while (q.next())
            ids << q.value(0).toLongLong();
        unsigned short lt = quint16(lower);
        for (qint64 id : ids) {
            if (!result)
                result = new MSemObjs;
            result->append(find(QSqlDatabase(), id, &lt));
        }
    }
    return result;
}

// Tests for one link without loading anything. LIMIT 1 lets the server stop at the first match,
// and a failed statement counts as no links.
bool ThereAreIncomingObjs(MSemObject* so, int lower)
{
    if (!so)
        return false;
    QMutexLocker lock(&mapstore_lock());
    const QString table = linkTable(lower, so->templateNo);
    if (!knownTable(table))
        return false;
    QSqlQuery q = bound(QStringLiteral("SELECT \"Sem_Id_From\" FROM \"%1\" ss WHERE ss.\"Sem_Id_To\" = ? LIMIT 1").arg(table), {so->Sem_Id});
    return q.next();
}

MSemObjs* find_IncomingObjs(MSemObject* so, int n, QString* name)
{
    if (!so || n < 0)
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    QList<int> lowers;
    {
        QSqlQuery q = bound(QStringLiteral("SELECT \"Template_Id\" FROM \"Template_Template\" tt WHERE tt.\"Template_Owner_Id\" = ?"),
                            {int(so->templateNo)});
        while (q.next())
            lowers << q.value(0).toInt();
    }
    if (n >= lowers.size())
        return nullptr;
    // The position n counts from 0 in ascending template numbers, not in stored order: with 10, 6
    // and 9 in the table, n = 1 means template 9. Templates without a link table keep their
    // position, so for those the result is null and the walk does not move on to the next.
    std::sort(lowers.begin(), lowers.end());
    const int lower = lowers[n];
    // A missing table is a statement without rows.
    if (!table_exists(linkTable(lower, so->templateNo)) || !table_exists(QStringLiteral("Data_%1").arg(lower)))
        return nullptr;
    // The first argument is the lower template's number, the second the complete name of its link
    // table. Names are read in the same statement, so the objects need no further load.
    QSqlQuery q = bound(QStringLiteral("SELECT dt.\"Sem_Id\", dt.\"Field_1\" FROM \"Data_%1\" dt, \"%2\" ss "
                                       "WHERE ss.\"Sem_Id_To\" = ? AND ss.\"Sem_Id_From\" = dt.\"Sem_Id\"")
                            .arg(lower)
                            .arg(linkTable(lower, so->templateNo)),
                        {so->Sem_Id});
    MSemObjs* result = nullptr;
    while (q.next()) {
        if (!result)
            result = new MSemObjs;
        // An object without a name gets the text "none" here, unlike the light objects of the
        // other look-ups.
        result->append(lightObject(q.value(0).toLongLong(), lower, q.value(1), true));
    }
    if (!result)
        return nullptr;
    // Reached after at least one object was found, which is why a null result leaves the name
    // untouched. A template with no row in Template sets it to an empty string.
    if (name) {
        QSqlQuery t = bound(QStringLiteral("SELECT \"Template_Name\" FROM \"Template\" WHERE \"Template_Id\" = ?"), {lower});
        *name = t.next() ? t.value(0).toString() : QString();
    }
    return result;
}

// ---- link tables in memory ----

bool MGraphObjects::read_sem_links(QProgressBar* pb)
{
    QMutexLocker lock(&mapstore_lock());
    // The look-ups need an index on "Graph_Id": made once under the library's own name when the
    // base lacks it, never dropped (other clients' plans and indexes stay as they are).
    {
        QSqlQuery q(currentDatabase());
        // indkey[0] is the leading column, so an index that starts with Graph_Id counts and one
        // that has it in second place does not. If the check itself fails, no index is made.
        if (q.exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_index i JOIN pg_catalog.pg_attribute a "
                                  "ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
                                  "WHERE i.indrelid = to_regclass('\"Sem_Graph\"') AND a.attname = 'Graph_Id' LIMIT 1"))
            && !q.next()) {
            QSqlQuery c(currentDatabase());
            // A failure here is logged and the reading goes on, since the index affects speed and
            // not the result.
            if (!c.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"Sem_Graph_graph\" ON \"Sem_Graph\" (\"Graph_Id\")")))
                make_log_record(QStringLiteral("bool MGraphObjects::read_sem_links(QProgressBar *pb)  has failes  with error : ")
                                + c.lastError().text() + QStringLiteral(". \n"));
        }
    }
    // Leaving on a count of zero also keeps the loop below from following a missing list.
    const int n = count();
    Progress progress(pb, n);
    if (!n)
        return false;
    QList<qint64> ids;
    for (MGraphObject* o : *list)
        ids << o->Graph_Id;
    // One statement fetches the links of the whole set and this hash sorts them by Graph_Id, in
    // place of one query per object. Two objects with the same Graph_Id both receive its links.
    QHash<qint64, QList<QPair<qint64, int>>> rows;
    QSqlQuery q = bound(QStringLiteral("SELECT \"Graph_Id\",\"Sem_Id\",\"Template_Id\" FROM \"Sem_Graph\" WHERE \"Graph_Id\" = ANY(?::bigint[])"),
                        {idArray(ids)});
    while (q.next())
        rows[q.value(0).toLongLong()].append(qMakePair(q.value(1).toLongLong(), q.value(2).toInt()));
    bool any = false;
    for (int i = 0; i < n; ++i) {
        progress.step(i);
        MGraphObject* o = list->at(i);
        for (const auto& r : rows.value(o->Graph_Id)) {
            // The two lists run in parallel, so entries must be added to both together: links to
            // object 70 of template 9 and 71 of template 10 give 70, 71 and 9, 10. Entries are
            // appended, so a second call on the same objects adds them again.
            o->linkedSemIds.append(r.first);
            o->linkedTemplates.append(r.second);
            any = true;
        }
    }
    return any;
}

// Works from the lists the objects already hold, as read_sem_links() fills them, and runs no
// statement. Each triple is template, Graph_Id, Sem_Id; get_sem_objs() relies on that order.
QList<QList<qint64>> MGraphObjects::get_graph_sem_links()
{
    QList<QList<qint64>> out;
    if (!list)
        return out;
    for (MGraphObject* o : *list)
        for (int i = 0; i < o->linkedSemIds.size(); ++i)
            out << QList<qint64>{qint64(o->linkedTemplates.value(i)), o->Graph_Id, o->linkedSemIds[i]};
    return out;
}

// Loads one object per link, so a semantic object tied to two graphic objects appears twice, as
// separate loads. Without links the result is null; with links of which none loads it is an empty
// container.
MSemObjs* MGraphObjects::get_sem_objs(QProgressBar* pb)
{
    const QList<QList<qint64>> triples = get_graph_sem_links();
    Progress progress(pb, triples.size());
    if (triples.isEmpty())
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    auto* result = new MSemObjs;
    result->list = new QList<MSemObject*>;
    for (int i = 0; i < triples.size(); ++i) {
        progress.step(i);
        if (MSemObject* o = find_whole_sem_obj(triples[i][2], quint16(triples[i][0])))
            result->append(o);
    }
    return result;
}

bool MSemObjs::read_graph_links()
{
    QMutexLocker lock(&mapstore_lock());
    QList<qint64> ids;
    // Without a list the array is {} and the statement finds nothing, so the method still succeeds
    // and leaves an empty map.
    if (list)
        for (MSemObject* o : *list)
            ids << o->Sem_Id;
    // The ids go bound with the statement: no table shared with other clients.
    QSqlQuery q = bound(QStringLiteral("SELECT \"Sem_Id\",\"Graph_Id\" FROM \"Sem_Graph\" WHERE \"Sem_Id\" = ANY(?::bigint[])"),
                        {idArray(ids)});
    // Tested before the map is touched, so a failed statement leaves the earlier links in place.
    // True means the statement ran, not that links were found.
    if (!q.isActive())
        return false;
    if (!semGraph)
        semGraph = new QMultiMap<qint64, qint64>;
    semGraph->clear();
    while (q.next())
        semGraph->insert(q.value(0).toLongLong(), q.value(1).toLongLong());
    return true;
}

// Replaces the link records by those of the listed objects. The old records are freed first, so
// pointers to them do not survive the call, and without a list an empty record list remains.
bool MSemObjs::read_objs_sem_links()
{
    QMutexLocker lock(&mapstore_lock());
    if (links)
        qDeleteAll(*links);
    delete links;
    links = new QList<MSemLinks*>;
    if (!list)
        return false;
    // Objects by template, in list order; one statement per (template, upper template).
    QList<int> order;
    // The hash has no dependable order of its own, so the separate list of templates keeps the
    // order of first appearance.
    QHash<int, QList<qint64>> byTemplate;
    for (MSemObject* o : *list) {
        if (!byTemplate.contains(o->templateNo))
            order << o->templateNo;
        byTemplate[o->templateNo] << o->Sem_Id;
    }
    bool any = false;
    for (int t : order) {
        for (int u : get_outcoming_templates(t)) {
            MSemLinks* rec = find_sem_links(t, u);
            // The record is added before the table is looked for, so a template pair that is
            // allowed but has no table still has a record, with no links in it.
            if (!rec) {
                rec = new MSemLinks;
                rec->from = t;
                rec->to = u;
                links->append(rec);
            }
            const QString table = linkTable(t, u);
            if (!table_exists(table))
                continue;
            // WITH ORDINALITY numbers the ids as they stand in the array, so links come back in
            // object order: for ids 30, 10 those of 30 come first. The upper id is column 0 and
            // the lower one column 1, hence the swapped columns in the insert below.
            QSqlQuery q = bound(QStringLiteral("SELECT ss.\"Sem_Id_To\", ss.\"Sem_Id_From\" FROM unnest(?::bigint[]) WITH ORDINALITY AS w(id, ord) "
                                               "JOIN \"%1\" ss ON ss.\"Sem_Id_From\" = w.id ORDER BY w.ord")
                                    .arg(table),
                                {idArray(byTemplate.value(t))});
            while (q.next()) {
                rec->links.insert(q.value(1).toLongLong(), q.value(0).toLongLong());
                any = true;
            }
        }
    }
    return any;
}

// Loads a complete link table, whatever objects are listed, and adds to the record of that pair if
// there is one. Other records stay, in contrast to read_objs_sem_links().
bool MSemObjs::read_sem_links(int from, int to)
{
    QMutexLocker lock(&mapstore_lock());
    const QString table = linkTable(from, to);
    if (!table_exists(table))
        return false;
    QSqlQuery q = bound(QStringLiteral("SELECT \"Sem_Id_To\",\"Sem_Id_From\" FROM \"%1\"").arg(table));
    if (!q.isActive())
        return false;
    MSemLinks* rec = nullptr;
    while (q.next()) {
        // The record is looked up or made at the first row, so an empty table leaves no record
        // behind and gives false.
        if (!rec) {
            if (!links)
                links = new QList<MSemLinks*>;
            rec = find_sem_links(from, to);
            if (!rec) {
                rec = new MSemLinks;
                rec->from = from;
                rec->to = to;
                links->append(rec);
            }
        }
        rec->links.insert(q.value(1).toLongLong(), q.value(0).toLongLong());
    }
    return rec != nullptr;
}

// Calls read_sem_links() for the pairs of a template and its lower templates; with 9 below 6 that
// is read_sem_links(9, 6). The return value is 0 whatever was loaded, so callers look in the link
// records.
int MSemObjs::read_all_sem_links()
{
    QMutexLocker lock(&mapstore_lock());
    MTemplates* all = get_global_tmplts();
    if (!all->list)
        return 0;
    // Link tables run from the lower template to the upper one.
    for (MTemplate* t : *all->list)
        for (int lower : get_incoming_templates(t->number, true))
            read_sem_links(lower, t->number);
    return 0;
}

QList<qint64> get_graph_ids(MSemObject* so)
{
    QList<qint64> out;
    if (!so)
        return out;
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q = bound(QStringLiteral("SELECT \"Graph_Id\" FROM \"Sem_Graph\" WHERE \"Sem_Id\" = ?"), {so->Sem_Id});
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

QMap<qint64, qint64> get_graph_sem_links_by_templates(QList<int> templates)
{
    QMap<qint64, qint64> out;
    if (templates.isEmpty())
        return out;
    QMutexLocker lock(&mapstore_lock());
    QStringList parts;
    for (int t : templates)
        parts << QString::number(t);
    QSqlQuery q = bound(QStringLiteral("SELECT \"Sem_Id\",\"Graph_Id\" FROM \"Sem_Graph\" sm WHERE sm.\"Template_Id\" = ANY(?::int[])"),
                        {QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}')});
    // The map is keyed by Graph_Id, the second column. Rows (70, 5) and (71, 5) leave the single
    // entry 5 -> 71.
    while (q.next())
        out.insert(q.value(1).toLongLong(), q.value(0).toLongLong());
    return out;
}

namespace {

// The statement of a template's objects on a map with one column per field; empty for a template
// that is unknown or has no fields.
QString mapTemplateSql(MTemplate* tm)
{
    if (!tm)
        return QString();
    // Fills tm->fields, which get_sobjs_by_map_template() walks again when it reads the rows, so
    // this call has to come before that.
    read_template_fields_postgres(tm);
    if (!tm->fields || tm->fields->isEmpty())
        return QString();
    QString sql = QStringLiteral("SELECT d.\"Sem_Id\" AS d_Sem_Id");
    for (MTemplateField* f : *tm->fields)
        sql += QStringLiteral(",\"Field_%1\"").arg(f->fieldNo);
    // For template 9 with fields 1 and 3 the statement selects d_Sem_Id, Field_1 and Field_3 from
    // Data_9. The map number stays open as its one bound value.
    return sql + QStringLiteral(" FROM \"Data_%1\" d, \"Sem_Map\" sm WHERE d.\"Sem_Id\" = sm.\"Sem_Id\" AND sm.\"Map_Id\" = ?").arg(tm->number);
}

// Stores a column value in the binary form that goes with the field's type text. A NULL number or
// boolean is stored as 0, while NULL or empty text adds no value at all. Types not named here go
// in as text, so a bigint 123 becomes the characters 123.
void addMapValue(MSemObject* o, MTemplateField* f, const QVariant& v)
{
    const QString& t = f->typeText;
    if (t == QLatin1String("int") || t == QLatin1String("integer") || t == QLatin1String("smallint")) {
        // The variable fixes the width at 4 bytes, copied in the machine's own byte order; the
        // double below takes 8 in the same way.
        const qint32 x = v.toInt();
        o->addSem(f->fieldNo, 3, QByteArray(reinterpret_cast<const char*>(&x), 4));
    } else if (t == QLatin1String("double precision")) {
        const double x = v.toDouble();
        o->addSem(f->fieldNo, 12, QByteArray(reinterpret_cast<const char*>(&x), 8));
    } else if (t == QLatin1String("boolean")) {
        o->addSem(f->fieldNo, 14, QByteArray(1, v.toBool() ? 1 : 0));
    } else {
        const QString text = v.toString();
        if (!text.isEmpty())
            o->addSem(f->fieldNo, 1, cp1251()->fromUnicode(text));
    }
}

} // namespace

QMap<qint64, MSemObject*> get_sobjs_by_map_template(int map, int tmplt, QProgressBar* pb)
{
    QMutexLocker lock(&mapstore_lock());
    QMap<qint64, MSemObject*> out;
    MTemplate* tm = get_global_tmplts()->FindTemplateByNum(tmplt);
    const QString sql = mapTemplateSql(tm);
    if (sql.isEmpty() || !table_exists(QStringLiteral("Data_%1").arg(tmplt)))
        return out;
    // Not made with bound(): the query is left scrollable, its row count serves as the progress
    // total, and a failed exec ends the function.
    QSqlQuery q(currentDatabase());
    q.prepare(sql);
    q.addBindValue(map);
    if (!q.exec())
        return out;
    const QSqlRecord rec = q.record();
    Progress progress(pb, q.size());
    for (int i = 0; q.next(); ++i) {
        auto* o = new MSemObject;
        o->Sem_Id = q.value(0).toLongLong();
        o->templateNo = tm->number;
        // Made up front, so an object whose fields are all empty text still has a list.
        o->sems = new QList<MSem*>;
        // Columns are found by name, so the values do not depend on their position in the
        // statement.
        for (MTemplateField* f : *tm->fields)
            addMapValue(o, f, q.value(rec.indexOf(QStringLiteral("Field_%1").arg(f->fieldNo))));
        // An object that comes up in more than one row would leak its earlier copy on insert, so
        // that copy is freed first.
        delete out.value(o->Sem_Id, nullptr);
        out.insert(o->Sem_Id, o);
        progress.step(i);
    }
    return out;
}

QMap<qint64, MSemObject*> get_sobjs_by_map(int map, QProgressBar* pb)
{
    QMutexLocker lock(&mapstore_lock());
    QMap<qint64, MSemObject*> out;
    MTemplates* all = get_global_tmplts();
    if (!all->list)
        return out;
    for (MTemplate* tm : *all->list) {
        const QString sql = mapTemplateSql(tm);
        if (sql.isEmpty() || !table_exists(QStringLiteral("Data_%1").arg(tm->number)))
            continue;
        // Just the ids are taken from this statement, and the block closes the query before
        // find_whole_sem_obj() loads the objects one at a time.
        QList<qint64> ids;
        {
            QSqlQuery q(currentDatabase());
            q.setForwardOnly(true);
            q.prepare(sql);
            q.addBindValue(map);
            if (q.exec())
                while (q.next())
                    ids << q.value(0).toLongLong();
        }
        // Made anew per template, so progress is counted within a template and not over the whole
        // map.
        Progress progress(pb, ids.size());
        for (int k = 0; k < ids.size(); ++k) {
            progress.step(k);
            MSemObject* o = find_whole_sem_obj(ids[k], tm->number);
            if (!o)
                continue;
            delete out.value(o->Sem_Id, nullptr);
            out.insert(o->Sem_Id, o);
        }
    }
    return out;
}

int get_sem_objs(int)
{
    QMutexLocker lock(&mapstore_lock());
    get_global_tmplts();
    return 0;
}
