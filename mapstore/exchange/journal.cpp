// The change journal "LargeTables"."ChangesOut" and the change state of single objects.

#include "mapstore/exchange/erasecommon.h"

#include <QSqlError>
#include <QVariant>

using namespace mapexchange;

// The statements can be repeated on an existing table. A failed one is logged and the loop goes on
// with the next, so the caller learns of a failure from the log alone.
void create_changes_table(QProgressBar*)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    // Each command alone: a refused owner change must not take the new table with it.
    const bool existed = table_exists(QStringLiteral("\"LargeTables\".\"ChangesOut\""));
    QStringList steps{QStringLiteral(
        "CREATE TABLE IF NOT EXISTS \"LargeTables\".\"ChangesOut\"(\"Id\" serial,\"Time_unix\" int not null,\"Time_key\" bigint not "
        "null,\"User\" BIGINT NOT NULL,\"Operation\" INT NOT NULL,\"MapNum\" int not null, \"Data\" BYTEA NOT NULL,CONSTRAINT "
        "\"ChangesOut_pkey\" PRIMARY KEY (\"Time_unix\", \"Time_key\"))")};
    // existed was read before the CREATE, so the owner is changed just for a table that was not
    // there. The DO block passes over servers without the role, where the ALTER would fail.
    if (!existed)
        steps << QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'postgres') THEN "
                                "ALTER TABLE \"LargeTables\".\"ChangesOut\" OWNER TO postgres; END IF; END $$");
    // CLUSTER ON moves no rows; it marks the index that a later CLUSTER will use. A table holds
    // one such mark, so the order counts and ind_ch_id ends up with it.
    steps << QStringLiteral("CREATE INDEX IF NOT EXISTS ind_ut ON \"LargeTables\".\"ChangesOut\" USING btree (\"User\", \"Time_unix\")")
          << QStringLiteral("ALTER TABLE \"LargeTables\".\"ChangesOut\" CLUSTER ON ind_ut")
          << QStringLiteral("CREATE INDEX IF NOT EXISTS ind_ch_id ON \"LargeTables\".\"ChangesOut\" USING btree (\"Time_key\")")
          << QStringLiteral("ALTER TABLE \"LargeTables\".\"ChangesOut\" CLUSTER ON ind_ch_id");
    for (const QString& sql : steps) {
        QString error;
        if (!runSql(db, sql, {}, &error))
            make_log_record(QStringLiteral("create_changes_table(QProgressBar *pb) failed  with error : ") + error
                            + QStringLiteral(" SQL: ") + sql + QStringLiteral(".\n"));
    }
}

// The primary key is the pair of Time_unix and Time_key. Writing the same pair a second time is
// refused by the database, logged and returned as false.
bool write_trace(int i_t, qint64 isf_change_id, qint64 isf_user_id, int i_operation, int i_map, QByteArray ba_data)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("INSERT INTO \"LargeTables\".\"ChangesOut\" (\"Time_unix\",\"Time_key\",\"User\",\"Operation\",\"MapNum\","
                             "\"Data\")VALUES (?,?,?,?,?,?);"));
    q.addBindValue(i_t);
    q.addBindValue(isf_change_id);
    q.addBindValue(isf_user_id);
    q.addBindValue(i_operation);
    q.addBindValue(i_map);
    // Never NULL: the column refuses it, and an empty body is a body.
    q.addBindValue(ba_data.isNull() ? QByteArray("", 0) : ba_data, QSql::In | QSql::Binary);
    if (q.exec())
        return true;
    if (q.lastError().isValid())
        make_log_record(QStringLiteral("bool MAPVAULT_EXPORT write_trace(int i_t,qint64 isf_change_id,qint64 isf_user_id,int "
                                       "i_operation,int i_map,QByteArray ba_data)  has failed  with error : ")
                        + q.lastError().text() + QStringLiteral(". \n"));
    return false;
}

// Returns 1 for a deleted object, -1 for a live one, and 0 when there is no row or the query
// failed. With 0 neither output is written. An object on several maps is judged by its lowest
// Map_Id: with rows for maps 3 and 8, map 3 answers.
int sem_obj_is_deleted(qint64 isf_NO, qint64* isf_template, int* changeTime)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT \"Del\",\"Template\",\"ChangeTime\" FROM \"Sem_Map\" WHERE \"Sem_Id\"=? ORDER BY \"Map_Id\""));
    q.addBindValue(isf_NO);
    if (!q.exec()) {
        make_log_record(QStringLiteral("sem_obj_is_deleted(qint64 isf_NO,qint64 *isf_template) failed  with error : ")
                        + q.lastError().text() + QStringLiteral(".\n"));
        return 0;
    }
    if (!q.next())
        return 0;
    if (isf_template)
        *isf_template = q.value(1).toLongLong();
    if (changeTime)
        *changeTime = q.value(2).toInt();
    return q.value(0).toBool() ? 1 : -1;
}

// False means a live object, no row or a failed query. In the last two cases changeTime keeps the
// value the caller gave it.
bool graph_obj_is_deleted(qint64 isf_NO, int* changeTime)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    // The first row by page, as the objects by Graph_Id take their time from it.
    q.prepare(QStringLiteral("SELECT \"Del\",\"ChangeTime\" FROM \"Obj_Page\" WHERE \"Graph_Id\"=? ORDER BY \"Page_Id\" LIMIT 1"));
    q.addBindValue(isf_NO);
    if (!q.exec()) {
        make_log_record(QStringLiteral("graph_obj_is_deleted(qint64 isf_NO) failed  with error : ") + q.lastError().text()
                        + QStringLiteral(".\n"));
        return false;
    }
    if (!q.next())
        return false;
    if (changeTime)
        *changeTime = q.value(1).toInt();
    return q.value(0).toBool();
}

namespace {

// The time is bound first and the id second, so the statement must have its placeholders in that
// order. True means the statement ran, even if no row matched the id. `failure` is the start of
// the log line.
bool setChangeTime(const QString& sql, qint64 id, qint32 t, const QString& failure)
{
    QMutexLocker lock(&mapstore_lock());
    QString error;
    if (runSql(currentDatabase(), sql, {t, id}, &error))
        return true;
    make_log_record(failure + error + QStringLiteral(".\n"));
    return false;
}

} // namespace

// Sets the time on the object's rows of every map, so the row that sem_obj_is_deleted picks
// carries it too.
bool write_so_changetime_pg(qint64 isf_so, qint32 itt_changetime)
{
    return setChangeTime(QStringLiteral("UPDATE \"Sem_Map\" SET \"ChangeTime\"=? WHERE \"Sem_Id\"=?"), isf_so, itt_changetime,
                         QStringLiteral("write_so_changetime_pg(qint64 isf_so,qint32 itt_changetime) failes  with error : "));
}

// An object can have rows for several pages. The update is not limited to one page, so the first
// row by page, which graph_obj_is_deleted reads, gets the new time as well.
bool write_go_changetime_pg(qint64 isf_go, qint32 itt_changetime)
{
    return setChangeTime(QStringLiteral("UPDATE \"Obj_Page\" SET \"ChangeTime\"=? WHERE \"Graph_Id\"=?"), isf_go, itt_changetime,
                         QStringLiteral("write_go_changetime_pg(qint64 isf_go,qint32 itt_changetime) failes  with error : "));
}
