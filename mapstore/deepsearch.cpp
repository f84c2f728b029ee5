/*
 * Builds SELECT statements over chains of linked templates and runs them to find objects by the
 * text of their names. A chain lists template numbers from top to bottom, and small helpers turn
 * the numbers into table names and aliases. find_deep and find_deep_by_str_list first let a
 * builder fill in a statement and its patterns, then take the store lock, run it through runBound
 * and append to two parallel lists of names and Sem_Ids. there_is_in_data_tables asks the data
 * tables one by one, while create_whereabouts_chain_sql only returns text for its caller to run.
 */
#include "mapstore/deepsearch.h"

#include "mapstore/mapdb.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Template 12 gives Data_12. there_is_in_data_tables gets the number back by cutting off the first
// five characters, so the prefix and that cut must change together.
QString dataName(int t)
{
    return QStringLiteral("Data_%1").arg(t);
}

// Link table of template `lower` directly below `upper`.
QString linkName(int lower, int upper)
{
    return QStringLiteral("Sem_Sem_%1_%2").arg(lower).arg(upper);
}

// The alias depends on the template number alone, so a template may stand only once in a chain.
// create_whereabouts_chain_sql spells the same aliases out by hand.
QString alias(int t)
{
    return QStringLiteral("d%1").arg(t);
}

QString linkAlias(int lower, int upper)
{
    return QStringLiteral("ss_%1_%2").arg(lower).arg(upper);
}

// A % or _ inside the text keeps its wildcard meaning for ILIKE. An empty text gives %%, which
// matches every name that is not null.
QString pattern(const QString& text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

// Each call puts one placeholder into the statement, so the caller must add exactly one pattern,
// in the same order. The cast to text lets ILIKE work whatever type the column has.
QString nameMatches(int t)
{
    return alias(t) + QStringLiteral(".\"Field_1\"::text ILIKE ?");
}

// Data table of each template and the link table below it, top first; the first missing ends it.
bool chainTablesExist(const QList<int>& chain, const QStringList& tables)
{
    // Refusing an empty chain here lets the builders index chain[n - 1] without a test of their
    // own.
    if (chain.isEmpty())
        return false;
    for (int k = 1; k <= chain.size(); ++k) {
        if (!tables.contains(dataName(chain[k - 1])))
            return false;
        // For the chain 2, 5, 9 the names tested are Data_2, Sem_Sem_5_2, Data_5, Sem_Sem_9_5 and
        // Data_9; the last template has no link table below it.
        if (k < chain.size() && !tables.contains(linkName(chain[k], chain[k - 1])))
            return false;
    }
    return true;
}

// Runs a statement with its patterns bound in order; false (logged) on failure or without rows.
bool runBound(QSqlQuery& q, const QString& sql, const QStringList& patterns, const QString& logText)
{
    // Must be set before the statement runs. The callers read the rows once from first to last, so
    // the driver need not keep them for going back.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        make_log_record(logText + q.lastError().text() + QStringLiteral(".\n"));
        return false;
    }
    for (const QString& p : patterns)
        q.addBindValue(p);
    if (!q.exec()) {
        make_log_record(logText + q.lastError().text() + QStringLiteral(".\n"));
        return false;
    }
    // A statement that ran but found nothing also gives true; callers learn about rows from
    // q.next().
    return true;
}

// Doubles quotes inside the name, so a"b becomes "a""b" and stays one identifier. The name is
// taken by value because replace() changes it in place.
QString quotedIdentifier(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

bool make_template_chain_sql(QString* statement, QList<int> chain, QStringList tables, QString mask, QStringList* patterns)
{
    if (!statement || !patterns || !chainTablesExist(chain, tables))
        return false;
    const int n = chain.size();
    QStringList columns, from, where;
    // Two columns per template, Sem_Id and then Field_1. find_deep reads them by position, at 2k
    // and 2k+1, so this order is fixed.
    for (int t : chain) {
        columns << alias(t) + QStringLiteral(".\"Sem_Id\"") << alias(t) + QStringLiteral(".\"Field_1\"");
        from << QLatin1Char('"') + dataName(t) + QStringLiteral("\" ") + alias(t);
    }
    // A link row points from the lower object to the upper one: for the chain 2, 5 it needs
    // Sem_Id_To = d2 and Sem_Id_From = d5. A chain of one template adds no link.
    for (int i = 0; i + 1 < n; ++i) {
        const QString ss = linkAlias(chain[i + 1], chain[i]);
        from << QLatin1Char('"') + linkName(chain[i + 1], chain[i]) + QStringLiteral("\" ") + ss;
        where << ss + QStringLiteral(".\"Sem_Id_To\"=") + alias(chain[i]) + QStringLiteral(".\"Sem_Id\"")
              << ss + QStringLiteral(".\"Sem_Id_From\"=") + alias(chain[i + 1]) + QStringLiteral(".\"Sem_Id\"");
    }
    // The first placeholder takes the whole mask as typed; the patterns of the single words follow
    // it in the order their conditions are written.
    QStringList values{pattern(mask)};
    QString text = QLatin1Char('(') + nameMatches(chain[n - 1]);
    const QStringList words = mask.trimmed().split(QLatin1Char(' '));
    const int m = words.size();
    // One word is already covered by the whole mask, and more words than templates could not be
    // paired. With the chain 2, 5, 9 and the mask "Oak Mill", d9 must match %Mill% and d5 %Oak%,
    // while d2 stays free.
    if (m >= 2 && m <= n) {
        QStringList each;
        for (int i = 0; i < m; ++i) {
            each << nameMatches(chain[n - 1 - i]);
            values << pattern(words[m - 1 - i]);
        }
        text += QStringLiteral(" OR (") + each.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    // The outer brackets keep the OR among the name tests. Without them the second alternative
    // would escape the link conditions joined by AND.
    text += QLatin1Char(')');
    where << text;
    *statement = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + from.join(QStringLiteral(", "))
                 + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    *patterns = values;
    return true;
}

bool make_template_chain_sql_for_stringlist(QString* statement, QList<int> chain, QStringList tables, QStringList masks,
                                            QList<qint64> ids, QStringList* patterns)
{
    if (!statement || !patterns || chain.isEmpty() || masks.isEmpty())
        return false;
    // Only the last template and its link upwards are used. The levels above were settled by
    // earlier steps and are represented by the last id alone.
    const int last = chain.last();
    const bool linked = chain.size() >= 2;
    if (!tables.contains(dataName(last)))
        return false;
    // Without an object above to link to, the link table would only multiply the rows.
    if (linked && (ids.isEmpty() || !tables.contains(linkName(last, chain[chain.size() - 2]))))
        return false;
    QString sql = QStringLiteral("SELECT %1.\"Sem_Id\",%1.\"Field_1\" FROM \"%2\" %1").arg(alias(last), dataName(last));
    QStringList where;
    if (linked) {
        const int prev = chain[chain.size() - 2];
        const QString ss = linkAlias(last, prev);
        sql += QStringLiteral(", \"%1\" %2").arg(linkName(last, prev), ss);
        where << QStringLiteral("%1.\"Sem_Id_To\"='%2'").arg(ss).arg(ids.last())
              << QStringLiteral("%1.\"Sem_Id_From\"=%2.\"Sem_Id\"").arg(ss, alias(last));
    }
    where << nameMatches(last);
    *statement = sql + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    *patterns = QStringList{pattern(masks.last())};
    qDebug().noquote() << *statement;
    return true;
}

// Fixes the bottom object and joins upwards, so an object linked to two upper objects gives one
// row for each path.
QString create_whereabouts_chain_sql(qint64 semId, QList<int> chain, QStringList tables)
{
    if (!chainTablesExist(chain, tables))
        return QString();
    const int n = chain.size();
    QString sql = QStringLiteral("SELECT ");
    for (int k = 0; k < n; ++k)
        sql += QStringLiteral("d%1.\"Sem_Id\",d%1.\"Field_1\"").arg(chain[k]) + (k + 1 < n ? QStringLiteral(",") : QString());
    sql += QStringLiteral("\n FROM ");
    for (int k = 0; k < n; ++k)
        sql += QStringLiteral("\"Data_%1\" d%1").arg(chain[k]) + (k + 1 < n ? QStringLiteral(", ") : QStringLiteral(" "));
    for (int i = 0; i + 1 < n; ++i) {
        // The comma that parts data tables from link tables is written only when a link exists; a
        // single template would otherwise leave it dangling.
        if (i == 0)
            sql += QStringLiteral(", ");
        sql += QStringLiteral("\"Sem_Sem_%2_%1\" ss_%2_%1").arg(chain[i]).arg(chain[i + 1])
               + (i + 2 < n ? QStringLiteral(", ") : QStringLiteral(" "));
    }
    sql += QStringLiteral("WHERE ");
    for (int i = 0; i + 1 < n; ++i)
        sql += QStringLiteral("ss_%2_%1.\"Sem_Id_To\"=d%1.\"Sem_Id\" AND ss_%2_%1.\"Sem_Id_From\"=d%2.\"Sem_Id\" AND ")
                   .arg(chain[i])
                   .arg(chain[i + 1]);
    // Every link condition above ends in AND, so this one must always follow. For one template it
    // is the whole WHERE clause.
    sql += QStringLiteral(" d%1.\"Sem_Id\"='%2'").arg(chain[n - 1]).arg(semId);
    return sql;
}

bool there_is_in_data_tables(QString mask, QStringList tables, QList<int>* templates)
{
    if (!templates)
        return false;
    const QStringList words = mask.trimmed().split(QLatin1Char(' '));
    // Each word is searched by itself. A template matching two words is appended twice, and what
    // earlier words appended stays in the list when a later word fails.
    if (words.size() > 1) {
        for (const QString& w : words)
            if (!there_is_in_data_tables(w, tables, templates))
                return false;
        return true;
    }
    // Taken only for a single word, so a search for several words releases the lock between them.
    QMutexLocker lock(&mapstore_lock());
    bool any = false;
    for (const QString& name : tables) {
        if (!name.contains(QLatin1String("Data_")))
            continue;
        QSqlQuery q(currentDatabase());
        // LIMIT 1 is enough because only the existence of a match counts. A table whose query
        // fails is logged and passed over, and the others are still asked.
        if (!runBound(q,
                      QStringLiteral("SELECT \"Field_1\" FROM %1 WHERE \"Field_1\"::text ILIKE ? LIMIT 1").arg(quotedIdentifier(name)),
                      {pattern(words.value(0))},
                      QStringLiteral("there_is_in_data_tables(QString str_mask,QStringList strl_exist_tbls) failed  with error : ")))
            continue;
        if (q.next()) {
            templates->append(name.mid(5).toInt());
            any = true;
        }
    }
    return any;
}

bool find_deep(QString mask, int, QStringList tables, QList<int> chain, QList<QStringList>* names, QList<QList<qint64>>* semIds)
{
    QString sql;
    QStringList patterns;
    if (!names || !semIds || !make_template_chain_sql(&sql, chain, tables, mask, &patterns))
        return false;
    // Declared before the query, so the query is destroyed while the lock is still held.
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    if (!runBound(q, sql, patterns,
                  QStringLiteral("find_deep(QString str_mask,int i_qua_limit,QList<int> li_tmplts_chain,QStringList * p_strl_res,"
                                 "QList<qint64> *p_lisf_semids_res) failed  with error : ")))
        return false;
    bool any = false;
    while (q.next()) {
        QStringList rowNames;
        QList<qint64> rowIds;
        for (int k = 0; k < chain.size(); ++k) {
            rowIds << q.value(2 * k).toLongLong();
            rowNames << q.value(2 * k + 1).toString();
        }
        // Both lists grow together: the same index in names and semIds describes the same path.
        names->append(rowNames);
        semIds->append(rowIds);
        any = true;
    }
    return any;
}

bool find_deep_by_str_list(QStringList masks, QList<qint64> ids, int, QStringList tables, QList<int> compulsory, QList<int> candidate,
                           QList<QStringList>* names, QList<QList<qint64>>* semIds)
{
    if (!names || !semIds || candidate.size() < compulsory.size())
        return false;
    // The candidate chain must begin with the compulsory one; an empty compulsory chain admits any
    // candidate.
    for (int i = 0; i < compulsory.size(); ++i)
        if (candidate[i] != compulsory[i])
            return false;
    QString sql;
    QStringList patterns;
    if (!make_template_chain_sql_for_stringlist(&sql, candidate, tables, masks, ids, &patterns))
        return false;
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    if (!runBound(q, sql, patterns,
                  QStringLiteral("find_deep_by_str_list(QStringList strl_masks,int i_qua_limit,QStringList strl_exist_tbls,"
                                 "QList<int> li_compulsory_tmplts_chain,QList<int> li_candidate_tmplts_chain,"
                                 "QList< QStringList > * p_strll_res,QList< QList<qint64> > *p_llisf_semids_res) failed  with error : ")))
        return false;
    bool any = false;
    while (q.next()) {
        // Takes one mask for each id already chosen. With masks North, Oak, mi and ids 3, 40, a
        // row (51, Mill) gives the names North, Oak, Mill and the ids 3, 40, 51.
        QStringList rowNames = masks.mid(0, ids.size());
        rowNames << q.value(1).toString();
        QList<qint64> rowIds = ids;
        rowIds << q.value(0).toLongLong();
        names->append(rowNames);
        semIds->append(rowIds);
        any = true;
    }
    return any;
}
