// Erasing graphic objects by id, semantic objects and links, with history marks.

#include "mapstore/exchange/erasecommon.h"

#include "mapstore/progress.h"

#include <QLabel>
#include <QSet>
#include <QSqlError>
#include <QVariant>

#include <memory>

using namespace mapexchange;

namespace {

// A null collection or a null list gives no ids. Order and duplicates are kept as they come.
QList<qint64> graphIds(MGraphObjects* gos)
{
    QList<qint64> ids;
    if (gos && gos->list)
        for (MGraphObject* o : *gos->list)
            ids << o->Graph_Id;
    return ids;
}

// The erase of graphic objects by id; the erased objects as decoded, null when none.
MGraphObjects* eraseByIds(MGraphObjects* gos, QProgressBar* pb, QLabel* lbl, int time, const QString& markFailure,
                          const QString& writeFailure)
{
    QSqlDatabase db = currentDatabase();
    const QList<qint64> ids = graphIds(gos);
    QString error;
    // Runs even for an empty id list, so the connection's work table does not keep the ids of an
    // earlier erase. The test for emptiness therefore comes after it.
    if (!fillIdTable(db, QStringLiteral("GrIds"), ids, &error)) {
        make_log_record(markFailure + error + QStringLiteral(".\n"));
        return nullptr;
    }
    if (ids.isEmpty())
        return nullptr;
    // Looked up for the objects of each page, where a search through the list would grow with the
    // number of ids.
    const QSet<qint64> wanted(ids.begin(), ids.end());
    QSqlQuery q(db);
    QList<qint64> pages;
    // The join gives a row per object, so a page comes back as often as it holds wanted objects.
    // Rows 90, 90, 91 become the pages 90 and 91, each swept once.
    if (!q.exec(QStringLiteral("SELECT op.\"Page_Id\" FROM pg_temp.\"GrIds\" gi JOIN \"Obj_Page\" op ON op.\"Graph_Id\"=gi.\"Id\""))) {
        make_log_record(markFailure + q.lastError().text() + QStringLiteral(".\n"));
        return nullptr;
    }
    QSet<qint64> seen;
    while (q.next()) {
        const qint64 p = q.value(0).toLongLong();
        if (!seen.contains(p)) {
            seen.insert(p);
            pages << p;
        }
    }
    q.finish();
    Progress progress(pb, pages.size());
    setLabel(lbl, QObject::tr("Erasing graph objects..."));
    // Worked out once, so that the marks on the different pages carry the same time.
    const int t = eraseTime(time);
    QList<MGraphObject*> erased;
    bool wrote = false;
    for (int j = 0; j < pages.size(); ++j) {
        const Sweep s = sweepPage(
            db, pages[j], [&](MGraphObject* o) { return wanted.contains(o->Graph_Id); },
            [&](QSqlDatabase d, MGraphObject* o, QString* err, QString* sql) {
                // Just the mark is written here; rows in "Sem_Graph" are left for the link
                // functions below.
                return runSql(d, QStringLiteral("UPDATE \"Obj_Page\" SET \"Del\"=true,\"ChangeTime\"=? WHERE \"Graph_Id\"=?"),
                              {t, o->Graph_Id}, err, sql);
            },
            [&](const QString& err, const QString& sql) {
                // The start of the failing statement tells a failed mark from another failure of
                // the sweep, and each has its own message prefix.
                return (sql.startsWith(QStringLiteral("UPDATE \"Obj_Page\"")) ? markFailure : writeFailure) + err
                    + QStringLiteral(".\n");
            },
            &erased);
        wrote = wrote || s == Sweep::Done;
        progress.step(j);
    }
    if (!erased.isEmpty())
        drop_page_caches();
    setLabel(lbl, QObject::tr("Erasing has finished successfully."));
    progress.finish();
    // Null tells the caller that nothing was erased. Otherwise the decoded objects pass to the new
    // collection, which the caller owns.
    if (erased.isEmpty())
        return nullptr;
    auto* out = new MGraphObjects;
    for (MGraphObject* o : erased)
        out->append(o);
    return out;
}

// The SQL part is left out when the caller has no statement to report.
void logSemFailure(const QString& function, const QString& error, const QString& sql)
{
    make_log_record(function + QStringLiteral(" failed  with error : ") + error
                    + (sql.isEmpty() ? QString() : QStringLiteral(" SQL: ") + sql) + QStringLiteral(".\n"));
}

QString dataTable(int t)
{
    return QStringLiteral("Data_%1").arg(t);
}

// The order of the arguments matters: linkTable(3, 8) is Sem_Sem_3_8, whose rows run from objects
// of template 3 to objects of template 8.
QString linkTable(int from, int to)
{
    return QStringLiteral("Sem_Sem_%1_%2").arg(from).arg(to);
}

// Runs `work` in one transaction; a failure rolls back and logs.
bool inTransaction(const QString& function, const std::function<bool(QSqlDatabase, QString*, QString*)>& work)
{
    QSqlDatabase db = currentDatabase();
    QString error, sql;
    if (!db.transaction()) {
        logSemFailure(function, db.lastError().text(), QStringLiteral("BEGIN"));
        return false;
    }
    // `work` reports failure by returning false with the details in error and sql. A failed commit
    // fills them here and falls through to the same rollback and log line.
    if (work(db, &error, &sql)) {
        if (db.commit())
            return true;
        error = db.lastError().text();
        sql = QStringLiteral("COMMIT");
    }
    // The error text has been saved by now, because rollback() may replace the connection's last
    // error.
    db.rollback();
    logSemFailure(function, error, sql);
    return false;
}

} // namespace

// An empty collection succeeds with nothing to do. For a filled one, true means that at least one
// object was erased, not that each id was found. The erased objects are freed on return.
bool erase_with_time(MGraphObjects* gos, QProgressBar* pb, QLabel* lbl, int time)
{
    if (!gos || mapstore_in_events())
        return false;
    QMutexLocker lock(&mapstore_lock());
    if (gos->isEmpty()) {
        // Still leaves the connection's work table empty.
        QString error;
        fillIdTable(currentDatabase(), QStringLiteral("GrIds"), {}, &error);
        return true;
    }
    std::unique_ptr<MGraphObjects> erased(
        eraseByIds(gos, pb, lbl, time,
                   QStringLiteral("erase_with_time(MGraphObjects *gos,QProgressBar *pb,QLabel *lbl) failes  with error : "),
                   QStringLiteral("erase(MGraphObjects *gos,QProgressBar *pb,QLabel *lbl) failes  with error : ")));
    return erased != nullptr;
}

bool erase(MGraphObjects* gos, QProgressBar* pb, QLabel* lbl)
{
    return erase_with_time(gos, pb, lbl, 0);
}

// A bare object with just its id is enough, since eraseByIds() reads nothing else from the input
// and decodes the real object from its page. An id found on no page gives false.
bool erase_go_by_id(long long id)
{
    MGraphObjects list;
    auto* o = new MGraphObject;
    o->Graph_Id = id;
    list.append(o);
    return erase(&list, nullptr, nullptr);
}

// Works like erase_with_time() but hands the erased objects to the caller, who must delete them.
// Null stands for a failure and for nothing erased alike.
MGraphObjects* erase_with_res(MGraphObjects* gos, QProgressBar* pb, QLabel* lbl)
{
    if (!gos || mapstore_in_events())
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    return eraseByIds(gos, pb, lbl, 0, QStringLiteral("erase_with_res failed  with error : "),
                      QStringLiteral("erase_with_res(MGraphObjects *gos,QProgressBar *pb,QLabel *lbl) failes  with error : "));
}

// ---- semantic objects ----

bool erase_sem_objs_with_time(MSemObjs* objs, QProgressBar* pb, int time)
{
    if (!objs || mapstore_in_events())
        return false;
    QMutexLocker lock(&mapstore_lock());
    QList<qint64> ids;
    QList<int> templates;
    if (objs->list)
        for (MSemObject* so : *objs->list)
            ids << so->Sem_Id;
    Progress progress(pb, ids.size());
    const int t = eraseTime(time);
    return inTransaction(QStringLiteral("erase_sem_objs_with_time(MSemObjs *sos,QProgressBar *pb,int itt_changetime)"),
                         [&](QSqlDatabase db, QString* error, QString* sql) {
        // The ids go into a temporary table that the statements below share. An empty list still
        // refills that table and then counts as success.
        if (!fillIdTable(db, QStringLiteral("SemIds"), ids, error))
            return false;
        if (ids.isEmpty())
            return true;
        QSqlQuery q(db);
        *sql = QStringLiteral("SELECT DISTINCT sg.\"Template_Id\" FROM \"Sem_Graph\" sg JOIN pg_temp.\"SemIds\" si ON sg.\"Sem_Id\"=si.\"Id\"");
        // Has to run before the rows of "Sem_Graph" are deleted further down, because it reads the
        // templates from them.
        if (!q.exec(*sql)) {
            *error = q.lastError().text();
            return false;
        }
        while (q.next())
            if (!templates.contains(q.value(0).toInt()))
                templates << q.value(0).toInt();
        // Adds the templates of the objects passed in, as one without graphic links has no row for
        // the query above to find.
        for (MSemObject* so : *objs->list)
            if (!templates.contains(so->templateNo))
                templates << so->templateNo;
        const QString inIds = QStringLiteral(" IN (SELECT \"Id\" FROM pg_temp.\"SemIds\")");
        // A template may have no data table. Deleting from a missing one would be an error, and
        // PostgreSQL then refuses the remaining statements of the transaction, hence the check
        // first.
        for (int tm : templates)
            if (table_exists(dataTable(tm))
                && !runSql(db, QStringLiteral("DELETE FROM \"%1\" WHERE \"Sem_Id\"").arg(dataTable(tm)) + inIds, {}, error, sql))
                return false;
        if (!runSql(db, QStringLiteral("DELETE FROM \"Sem_Graph\" WHERE \"Sem_Id\"") + inIds, {}, error, sql)
            || !runSql(db, QStringLiteral("UPDATE \"Sem_Map\" SET \"Del\"=true,\"ChangeTime\"=? WHERE \"Sem_Id\"") + inIds, {t},
                       error, sql))
            return false;
        for (int tm : templates)
            for (int u : get_outcoming_templates(tm))
                if (table_exists(linkTable(tm, u))
                    && !runSql(db, QStringLiteral("DELETE FROM \"%1\" WHERE \"Sem_Id_From\"").arg(linkTable(tm, u)) + inIds, {},
                               error, sql))
                    return false;
        return true;
    });
}

bool erase_sem_objs(MSemObjs* objs, QProgressBar* pb)
{
    return erase_sem_objs_with_time(objs, pb, 0);
}

// Finds the semantic objects through their links to the given graphic ones and deletes their
// values, outgoing links and graphic links. The graphic objects and the "Sem_Map" rows are not
// touched.
bool erase_sem_objs(MGraphObjects* gos, QProgressBar* pb)
{
    if (!gos || mapstore_in_events())
        return false;
    QMutexLocker lock(&mapstore_lock());
    const QList<qint64> ids = graphIds(gos);
    Progress progress(pb, ids.size());
    return inTransaction(QStringLiteral("erase_sem_objs(MGraphObjects *gos,QProgressBar *pb)"),
                         [&](QSqlDatabase db, QString* error, QString* sql) {
        if (!fillIdTable(db, QStringLiteral("GrIds"), ids, error))
            return false;
        // Picks semantic objects, not single links. If object 50 is linked to graphic objects 1
        // and 2 and just 1 is passed in, the final delete still removes both links of 50.
        const QString linked = QStringLiteral(" IN (SELECT sg.\"Sem_Id\" FROM \"Sem_Graph\" sg JOIN pg_temp.\"GrIds\" gi "
                                              "ON sg.\"Graph_Id\"=gi.\"Id\")");
        QSqlQuery q(db);
        *sql = QStringLiteral("SELECT DISTINCT sg.\"Template_Id\" FROM \"Sem_Graph\" sg JOIN pg_temp.\"GrIds\" gi ON sg.\"Graph_Id\"=gi.\"Id\"");
        // The templates come from the link rows alone, so graphic objects without links lead to no
        // deletes in the loops below.
        if (!q.exec(*sql)) {
            *error = q.lastError().text();
            return false;
        }
        QList<int> templates;
        while (q.next())
            templates << q.value(0).toInt();
        for (int tm : templates)
            if (table_exists(dataTable(tm))
                && !runSql(db, QStringLiteral("DELETE FROM \"%1\" WHERE \"Sem_Id\"").arg(dataTable(tm)) + linked, {}, error, sql))
                return false;
        for (int tm : templates)
            for (int u : get_outcoming_templates(tm))
                if (table_exists(linkTable(tm, u))
                    && !runSql(db, QStringLiteral("DELETE FROM \"%1\" WHERE \"Sem_Id_From\"").arg(linkTable(tm, u)) + linked, {},
                               error, sql))
                    return false;
        // Last: the statements above find the semantic objects through these rows.
        return runSql(db, QStringLiteral("DELETE FROM \"Sem_Graph\" WHERE \"Sem_Id\"") + linked, {}, error, sql);
    });
}

// Erases by map and template. With b_erase_links false, the values and the links pointing to the
// objects go, while their own links and "Sem_Map" rows stay.
bool erase_sem_objs(int i_map_number, QList<int> tmplts, bool b_erase_links, QProgressBar* pb)
{
    if (mapstore_in_events())
        return false;
    QMutexLocker lock(&mapstore_lock());
    MTemplates* all = get_global_tmplts();
    Progress progress(pb, all ? all->list ? all->list->size() : 0 : 0);
    // Templates that are not registered, and repeats, are dropped. If none remain, or there is no
    // register, the transaction does nothing and the result is true.
    QList<int> known;
    for (int tm : tmplts)
        if (all && all->FindTemplateByNum(tm) && !known.contains(tm))
            known << tm;
    return inTransaction(QStringLiteral("erase_sem_objs(int i_map_number,QList<int> tmplts,bool b_erase_links,QProgressBar*pb) has"),
                         [&](QSqlDatabase db, QString* error, QString* sql) {
        // Selects the objects from "Sem_Map" without looking at "Del", so rows marked earlier are
        // covered too. For map 4 and template 12 it reads "Map_Id"=4 AND "Template"=12.
        const QString onMap = QStringLiteral("(SELECT \"Sem_Id\" FROM \"Sem_Map\" WHERE \"Map_Id\"=%1 AND \"Template\"=%2)");
        for (int i = 0; i < known.size(); ++i) {
            progress.step(i);
            const int n = known[i];
            const QString ofN = onMap.arg(i_map_number).arg(n);
            if (table_exists(dataTable(n))
                && !runSql(db, QStringLiteral("DELETE FROM \"%1\" WHERE \"Sem_Id\" IN ").arg(dataTable(n)) + ofN, {}, error, sql))
                return false;
            // Here the objects are the targets, so the other template comes first in the table
            // name and the rows are matched by "Sem_Id_To".
            for (unsigned short l : get_Lower_templates(quint16(n)))
                if (table_exists(linkTable(l, n))
                    && !runSql(db, QStringLiteral("DELETE FROM \"%1\" WHERE \"Sem_Id_To\" IN ").arg(linkTable(l, n)) + ofN, {}, error,
                               sql))
                    return false;
            if (!b_erase_links)
                continue;
            // The other direction: the objects are the sources, so n comes first and the match is
            // by "Sem_Id_From".
            for (unsigned short u : get_Upper_templates(quint16(n)))
                if (table_exists(linkTable(n, u))
                    && !runSql(db, QStringLiteral("DELETE FROM \"%1\" WHERE \"Sem_Id_From\" IN ").arg(linkTable(n, u)) + ofN, {},
                               error, sql))
                    return false;
            // "Sem_Map" must come last, as the deletes before it find their objects through its
            // rows. Unlike erase_sem_objs_with_time(), this removes the rows instead of marking
            // them.
            if (!runSql(db, QStringLiteral("DELETE FROM \"Sem_Graph\" WHERE \"Sem_Id\" IN ") + ofN, {}, error, sql)
                || !runSql(db, QStringLiteral("DELETE FROM \"Sem_Map\" WHERE \"Map_Id\"=%1 AND \"Template\"=%2").arg(i_map_number).arg(n),
                           {}, error, sql))
                return false;
        }
        return true;
    });
}

// ---- links ----

bool erase_graph_sem_links(long long graphId)
{
    QMutexLocker lock(&mapstore_lock());
    QString error;
    // A single statement is atomic by itself, so no explicit transaction is opened.
    if (runSql(currentDatabase(), QStringLiteral("DELETE FROM \"Sem_Graph\" WHERE \"Graph_Id\"=?"), {graphId}, &error))
        return true;
    logSemFailure(QStringLiteral("erase_graph_sem_links(long long isf_go)"), error, QString());
    return false;
}

// Removes just the links to graphic objects; erase_all_links() also removes those leading to other
// semantic objects.
bool erase_sem_graph_links(long long semId)
{
    QMutexLocker lock(&mapstore_lock());
    QString error;
    if (runSql(currentDatabase(), QStringLiteral("DELETE FROM \"Sem_Graph\" WHERE \"Sem_Id\"=?"), {semId}, &error))
        return true;
    logSemFailure(QStringLiteral("erase_sem_graph_links(long long isf_so)"), error, QString());
    return false;
}

// An empty collection gives false here, whereas erase_with_time() returns true for it.
bool delete_from_sem_graph(MGraphObjects* gos_del)
{
    if (!gos_del || gos_del->isEmpty())
        return false;
    QMutexLocker lock(&mapstore_lock());
    QString error;
    // The ids travel as one array parameter, so a single statement covers the whole collection.
    if (runSql(currentDatabase(), QStringLiteral("DELETE FROM \"Sem_Graph\" WHERE \"Graph_Id\" = ANY(?::bigint[])"),
               {idArray(graphIds(gos_del))}, &error))
        return true;
    make_log_record(QStringLiteral("bool delete_from_sem_graph(MGraphObjects *gos_del) failed  with error : ") + error);
    return false;
}

// The object keeps its values and its "Sem_Map" row. Both kinds of link go in one transaction, so
// a failure leaves neither half removed.
bool erase_all_links(MSemObject* so)
{
    if (!so)
        return false;
    QMutexLocker lock(&mapstore_lock());
    return inTransaction(QStringLiteral("erase_all_links(MSemObject *so)"), [&](QSqlDatabase db, QString* error, QString* sql) {
        if (!runSql(db, QStringLiteral("DELETE FROM \"Sem_Graph\" WHERE \"Sem_Id\"=?"), {so->Sem_Id}, error, sql))
            return false;
        // Covers the links that start at this object, one table per outgoing template; a template
        // without a link table is passed over.
        for (int u : get_outcoming_templates(so->templateNo))
            if (table_exists(linkTable(so->templateNo, u))
                && !runSql(db, QStringLiteral("DELETE FROM \"%1\" WHERE \"Sem_Id_From\"=?").arg(linkTable(so->templateNo, u)),
                           {so->Sem_Id}, error, sql))
                return false;
        return true;
    });
}

// The parameters name the target template first, but each pair holds the source id first. With to
// 30, from 12 and the pair {10, 20}, the row from 10 to 20 is deleted from Sem_Sem_12_30.
void erase_semsem_links(int to, int from, QList<QList<long long>> pairs, QProgressBar* pb)
{
    if (pairs.isEmpty() || mapstore_in_events())
        return;
    QMutexLocker lock(&mapstore_lock());
    const QString table = linkTable(from, to);
    if (!table_exists(table))
        return; // nothing to remove
    Progress progress(pb, pairs.size());
    // The pairs share one transaction, so a failure at a later pair restores the links removed for
    // earlier ones. The caller gets no result; the failure is in the log.
    inTransaction(QStringLiteral("erase_semsem_links(int to,int from,QList<QList<long long> > pairs,QProgressBar *pb)"),
                  [&](QSqlDatabase db, QString* error, QString* sql) {
        for (int i = 0; i < pairs.size(); ++i) {
            progress.step(i);
            // A short entry is passed over and the rest go on. Values after the second are
            // ignored.
            if (pairs[i].size() < 2)
                continue; // not a pair
            if (!runSql(db, QStringLiteral("DELETE FROM \"%1\" WHERE \"Sem_Id_From\"=? AND \"Sem_Id_To\"=?").arg(table),
                        {pairs[i][0], pairs[i][1]}, error, sql))
                return false;
        }
        return true;
    });
}
