// Dumping a whole map into the change journal.

#include "mapstore/exchange/erasecommon.h"

#include "mapstore/progress.h"

#include <QDateTime>
#include <QSqlError>
#include <QVariant>

#include <map>
#include <memory>

using namespace mapexchange;

namespace {

// Every semantic object of the map, whole, by Sem_Id.
std::map<qint64, std::unique_ptr<MSemObject>> semanticObjectsOfMap(int map)
{
    // The map owns the objects and is walked in order of Sem_Id, which gives the passes of the
    // dump the same fixed order.
    std::map<qint64, std::unique_ptr<MSemObject>> out;
    QSqlQuery q(currentDatabase());
    // A null "Del" counts as not deleted; without the coalesce such rows would drop out of the
    // result.
    q.prepare(QStringLiteral("SELECT \"Sem_Id\",\"Template\" FROM \"Sem_Map\" WHERE \"Map_Id\"=? AND NOT coalesce(\"Del\", false) "
                             "ORDER BY \"Sem_Id\""));
    q.addBindValue(map);
    if (!q.exec()) {
        make_log_record(QStringLiteral("get_sobjs_by_map(int i_map,QProgressBar *pb) failed  with error : ") + q.lastError().text()
                        + QStringLiteral(".\n"));
        return out;
    }
    // The rows are copied out and the query finished before find_whole_sem_obj() is called for
    // each of them.
    QList<QPair<qint64, int>> rows;
    while (q.next())
        rows << qMakePair(q.value(0).toLongLong(), q.value(1).toInt());
    q.finish();
    for (const auto& row : rows) {
        MSemObject* so = find_whole_sem_obj(row.first, quint16(row.second));
        if (!so) { // a register row without values: an object of no values
            so = new MSemObject;
            so->Sem_Id = row.first;
            so->templateNo = quint16(row.second);
        }
        so->map = map;
        // Should an id appear twice, reset() frees the earlier object and the later row stands.
        out[row.first].reset(so);
    }
    return out;
}

// Writes one journal entry under a newly generated key. The dump below uses code 4 for a semantic
// object, 7 for a link between two of them, 9 for the graphic links of one, and 3 for a graphic
// object.
bool record(qint64* count, int map, int code, const QByteArray& data)
{
    ++*count;
    return write_trace(int(QDateTime::currentDateTimeUtc().toSecsSinceEpoch()), GenerateNO(), 1, code, map, data);
}

} // namespace

// Writes semantic objects, then their links to each other, then their graphic links, and last the
// graphic objects. True is returned just when the whole set has been committed.
bool dump_map_to_log(int map, QProgressBar* pb)
{
    if (mapstore_in_events())
        return false;
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    auto objects = semanticObjectsOfMap(map);
    // Done before the transaction opens, so a later rollback does not take the new table away.
    if (!table_exists(QStringLiteral("\"LargeTables\".\"ChangesOut\"")))
        create_changes_table(pb);

    QString error, sql;
    qint64 count = 0;
    // The whole dump is one transaction: a failure leaves the journal as it was.
    if (!db.transaction()) {
        make_log_record(QStringLiteral("dump_map_to_log(int i_map,QProgressBar *pb) failed  with error : ") + db.lastError().text()
                        + QStringLiteral(".\n"));
        return false;
    }
    // Stops at the first failure and leaves its details in `error` and `sql`, where they are set,
    // for the log line at the end.
    auto work = [&]() {
        // The key and indexes are dropped so that the inserts need not maintain them. PostgreSQL
        // treats this as part of the transaction, so a rollback brings them back; until the end,
        // other sessions wait for the table.
        if (!runSql(db, QStringLiteral("ALTER TABLE \"LargeTables\".\"ChangesOut\" DROP CONSTRAINT IF EXISTS \"ChangesOut_pkey\""), {},
                    &error, &sql)
            || !runSql(db, QStringLiteral("DROP INDEX IF EXISTS \"LargeTables\".ind_ut,\"LargeTables\".ind_ch_id"), {}, &error, &sql))
            return false;
        Progress progress(pb, int(objects.size()));
        int i = 0;
        // Semantic objects in their stream form: the form the receiving side reads.
        for (const auto& entry : objects) {
            progress.step(i++);
            QByteArray data;
            QDataStream s(&data, QIODevice::WriteOnly);
            s << entry.second.get();
            if (!record(&count, map, 4, data))
                return false;
        }
        // A separate pass, so that link records come after the records of the map's semantic
        // objects.
        for (const auto& entry : objects) {
            MSemObject* so = entry.second.get();
            // A template listed twice would otherwise have its link table read, and its links
            // recorded, twice for this object.
            QList<int> seen;
            for (int u : get_outcoming_templates(so->templateNo)) {
                // Links from template 12 to template 30 are in Sem_Sem_12_30.
                const QString table = QStringLiteral("Sem_Sem_%1_%2").arg(so->templateNo).arg(u);
                if (seen.contains(u) || !table_exists(table))
                    continue;
                seen << u;
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT \"Sem_Id_To\" FROM \"%1\" WHERE \"Sem_Id_From\"=? ORDER BY \"Sem_Id_To\"").arg(table));
                q.addBindValue(so->Sem_Id);
                if (!q.exec()) {
                    error = q.lastError().text();
                    return false;
                }
                QList<qint64> targets;
                while (q.next())
                    targets << q.value(0).toLongLong();
                for (qint64 to : targets) {
                    QByteArray data;
                    QDataStream s(&data, QIODevice::WriteOnly);
                    // The reader must take the fields in this order: source id, source template,
                    // target id, target template. The templates are widened to 64 bits, so their
                    // width in the stream is fixed.
                    s << so->Sem_Id << qint64(so->templateNo) << to << qint64(u);
                    if (!record(&count, map, 7, data))
                        return false;
                }
            }
        }
        i = 0;
        for (const auto& entry : objects) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT \"Graph_Id\" FROM \"Sem_Graph\" WHERE \"Sem_Id\"=? ORDER BY \"Graph_Id\""));
            q.addBindValue(entry.first);
            if (!q.exec()) {
                error = q.lastError().text();
                return false;
            }
            QList<qint64> graphIds;
            while (q.next())
                graphIds << q.value(0).toLongLong();
            // An object with no graphic links gets no record and does not move the progress bar.
            if (graphIds.isEmpty())
                continue;
            progress.step(i++);
            QByteArray data;
            QDataStream s(&data, QIODevice::WriteOnly);
            // One record carries the whole list of graphic ids, unlike the semantic links above,
            // which get a record each.
            s << entry.first << qint64(entry.second->templateNo) << graphIds;
            if (!record(&count, map, 9, data))
                return false;
        }
        QList<int> maps{map};
        // Loading level by level means that the objects of one level are freed before the next is
        // read.
        for (int level = 1; level <= 7; ++level) {
            std::unique_ptr<MGraphObjects> gos(get_objects_postgres(true, &maps, nullptr, level, pb));
            if (!gos || !gos->list)
                continue;
            Progress levelProgress(pb, gos->count());
            for (int k = 0; k < gos->count(); ++k) {
                levelProgress.step(k);
                QByteArray data;
                QDataStream s(&data, QIODevice::WriteOnly);
                s << gos->list->at(k);
                if (!record(&count, map, 3, data))
                    return false;
            }
        }
        // The new primary key is checked against the whole table, rows from before the dump
        // included, so a repeated pair of time and key fails here and undoes the dump. CLUSTER ON
        // just notes the index for a later CLUSTER and moves no rows.
        return runSql(db, QStringLiteral("ALTER TABLE \"LargeTables\".\"ChangesOut\" ADD CONSTRAINT \"ChangesOut_pkey\" PRIMARY KEY "
                                         "(\"Time_unix\", \"Time_key\")"),
                      {}, &error, &sql)
            && runSql(db, QStringLiteral("CREATE INDEX ind_ut ON \"LargeTables\".\"ChangesOut\" USING btree (\"User\", \"Time_unix\")"), {},
                      &error, &sql)
            && runSql(db, QStringLiteral("CREATE INDEX ind_ch_id ON \"LargeTables\".\"ChangesOut\" USING btree (\"Time_key\")"), {},
                      &error, &sql)
            && runSql(db, QStringLiteral("ALTER TABLE \"LargeTables\".\"ChangesOut\" CLUSTER ON ind_ch_id"), {}, &error, &sql);
    };
    if (work() && db.commit())
        return true;
    // A failed commit or journal write may leave `error` empty, so the connection's last error
    // stands in. It is read before rollback(), which could replace it.
    if (error.isEmpty())
        error = db.lastError().text();
    db.rollback();
    make_log_record(QStringLiteral("dump_map_to_log(int i_map,QProgressBar *pb) failed  with error : ") + error
                    + (sql.isEmpty() ? QString() : QStringLiteral(" SQL: ") + sql) + QStringLiteral(".\n"));
    return false;
}
