/*
 * Puts ids and pages through the database for an erase. Ids travel as one bound text array, and
 * each page is changed in a transaction of its own. sweepPage locks the page row, moves the
 * selected objects out of the decoded list, runs the caller's step on them, then writes the page
 * and its index before the commit. The moved objects belong to sweepPage until the commit
 * succeeds; after that they pass to the caller's list.
 */
#include "mapstore/exchange/erasecommon.h"
#include "mapstore/pageindex.h"

#include <QDateTime>
#include <QLabel>
#include <QSqlError>
#include <QVariant>

namespace mapexchange {

int eraseTime(int time)
{
    return time ? time : int(QDateTime::currentSecsSinceEpoch());
}

QString idArray(const QList<qint64>& ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts << QString::number(id);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

bool runSql(QSqlDatabase db, const QString& sql, const QVariantList& binds, QString* error, QString* failedSql)
{
    QSqlQuery q(db);
    bool ok;
    if (binds.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant& v : binds)
            q.addBindValue(v);
        // A failed prepare leaves ok false, so exec is skipped and lastError still tells of the
        // prepare.
        ok = ok && q.exec();
    }
    if (!ok) {
        if (error)
            *error = q.lastError().text();
        if (failedSql)
            *failedSql = sql;
    }
    return ok;
}

// The first failing statement ends the chain with its error. The table outlives the call on its
// connection, hence the DELETE; pg_temp keeps that DELETE off a permanent table of the same name.
// DISTINCT protects the primary key: ids 5, 5, 7 give two rows.
bool fillIdTable(QSqlDatabase db, const QString& table, const QList<qint64>& ids, QString* error)
{
    return runSql(db, QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS \"%1\"(\"Id\" bigint NOT NULL PRIMARY KEY)").arg(table), {},
                  error)
        && runSql(db, QStringLiteral("DELETE FROM pg_temp.\"%1\"").arg(table), {}, error)
        && (ids.isEmpty()
            || runSql(db, QStringLiteral("INSERT INTO pg_temp.\"%1\"(\"Id\") SELECT DISTINCT unnest(?::bigint[])").arg(table),
                      {idArray(ids)}, error));
}

Sweep sweepPage(QSqlDatabase db, qint64 pageId, const Selector& select, const ObjectStep& step, const FailText& failText,
                QList<MGraphObject*>* erased)
{
    QString error, sql;
    QList<MGraphObject*> taken;
    // Reads error and sql by reference, so both must be set before the call. The taken objects
    // have left the page's list and are freed here.
    auto failed = [&]() {
        db.rollback();
        qDeleteAll(taken);
        make_log_record(failText(error, sql));
        return Sweep::Failed;
    };
    if (!db.transaction()) {
        error = db.lastError().text();
        sql = QStringLiteral("BEGIN");
        return failed();
    }
    QSqlQuery r(db);
    sql = QStringLiteral("SELECT \"Cat\",\"Pnt\" FROM \"GraphPage\" WHERE \"Page_Id\"=? FOR UPDATE");
    r.prepare(sql);
    r.addBindValue(pageId);
    if (!r.exec()) {
        error = r.lastError().text();
        return failed();
    }
    if (!r.next()) {
        db.rollback();
        return Sweep::Skipped;
    }
    MGraphPage page(pageId);
    page.cat = r.value(0).toByteArray();
    page.pnt = r.value(1).toByteArray();
    // Closes the result; the row lock stays until commit or rollback.
    r.finish();
    if (!page.cat.isEmpty() && !page.FillList(nullptr, nullptr)) {
        error = QStringLiteral("page %1 does not decode exactly; left as it is").arg(pageId);
        // No statement failed here, so the SELECT must not show up in the log text.
        sql.clear();
        return failed();
    }
    if (page.objects && page.objects->list) {
        QList<MGraphObject*>* list = page.objects->list;
        // The index moves on just for a kept object, because takeAt shifts the next one into its
        // place.
        for (int i = 0; i < list->size();) {
            if (select(list->at(i)))
                taken << list->takeAt(i);
            else
                ++i;
        }
    }
    // Nothing to write: the rollback releases the row lock, and Done comes back with `erased`
    // unchanged.
    if (taken.isEmpty()) {
        db.rollback();
        return Sweep::Done;
    }
    for (MGraphObject* o : taken)
        if (!step(db, o, &error, &sql))
            return failed();
    if (!page.make_arrays()) {
        page.cat = QByteArray("", 0);
        page.pnt = QByteArray("", 0);
    }
    // Null arrays would be stored as NULL: a page without objects keeps two empty arrays.
    const QByteArray cat = page.cat.isNull() ? QByteArray("", 0) : page.cat;
    const QByteArray pnt = page.pnt.isNull() ? QByteArray("", 0) : page.pnt;
    if (!runSql(db, QStringLiteral("UPDATE \"GraphPage\" SET \"Cat\"=?, \"Pnt\"=? WHERE \"Page_Id\"=?"), {cat, pnt, pageId},
                &error, &sql))
        return failed();
    // The object positions beside the page follow it, or the server routine walks it again.
    if (!write_page_index(db, pageId, cat, pnt, &error)) {
        sql = QStringLiteral("page index");
        return failed();
    }
    if (!db.commit()) {
        error = db.lastError().text();
        sql = QStringLiteral("COMMIT");
        return failed();
    }
    *erased << taken;
    return Sweep::Done;
}

void setLabel(QLabel* lbl, const QString& text)
{
    if (!lbl)
        return;
    lbl->setText(text); // the next progress step lets it show
}

} // namespace mapexchange
