/*
 * Rebuilds and repairs the "Obj_Page" table, which tells on which stored page a graphic object
 * lies, from the pages themselves. create_obj_page() decodes the pages one at a time, writes their
 * rows into one SQL script and hands it to run_psql_script(), so the table is untouched until the
 * script is complete. check_repair_obj_page() takes the first missing column from
 * obj_page_table_is_correct() and chooses between that rebuild and a single ALTER. The table
 * methods take mapstore_lock() and call one another while holding it, so the mutex has to be
 * recursive.
 */
#include "mapstore/mapdb.h"
#include "mapstore/pageindex.h"

#include "mapstore/progress.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

namespace {

// Escapes one field of a pgpass line, where a colon separates fields. Backslashes go first: done
// second, they would double the ones just put before colons. `a:b\c` becomes `a\:b\\c`.
QString passEscape(QString s)
{
    return s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char(':'), QStringLiteral("\\:"));
}

// Every page id of the base, ascending; false with the reason when the statement failed.
bool allPageIds(QSqlDatabase db, QVector<qint64>* out, QString* error)
{
    QSqlQuery ids(db);
    if (!ids.exec(QStringLiteral("SELECT \"Page_Id\" FROM \"GraphPage\" ORDER BY \"Page_Id\""))) {
        *error = ids.lastError().text();
        return false;
    }
    while (ids.next())
        *out << ids.value(0).toLongLong();
    return true;
}

// The page read and decoded (one page in memory at a time); false when it could not be read.
bool readDecoded(QSqlDatabase db, MGraphPage* page)
{
    // A page id absent from `rows` gives two empty blocks through value(), not a failure; only a
    // failed read returns false.
    QHash<qint64, QPair<QByteArray, QByteArray>> rows;
    if (!read_pages_postgres(db, {page->page_id}, &rows))
        return false;
    page->cat = rows.value(page->page_id).first;
    page->pnt = rows.value(page->page_id).second;
    page->FillList(nullptr, nullptr);
    return true;
}

void fail(const QString& why)
{
    make_log_record(QStringLiteral("create_obj_page(QProgressBar *pb) failed  with error : ") + why + QStringLiteral(".\n"));
}

} // namespace

// Runs a script file through psql on a connection of its own, with the host, port, user and
// database of `db`. It therefore sees only what other sessions have committed. A `timeoutMs` of -1
// waits without limit. `error` is set only on failure, and both pointers may be null.
bool run_psql_script(QSqlDatabase db, const QString& file, bool singleTransaction, int timeoutMs, QString* error,
                     QStringList* output)
{
    auto failWith = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Removed with its contents when the function returns, on each path, so the password file
    // lasts no longer than the psql run.
    QTemporaryDir dir; // private: 0700
    if (!dir.isValid())
        return failWith(QStringLiteral("no temporary folder"));
    // The password reaches psql through a private file, never its command line or environment.
    QFile pass(dir.filePath(QStringLiteral("pgpass")));
    if (!pass.open(QIODevice::WriteOnly))
        return failWith(pass.errorString());
    pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // One line of host:port:database:user:password. An unset host or port becomes `*`, which
    // matches whatever psql falls back to; the same two are then left off the command line below.
    pass.write((passEscape(db.hostName().isEmpty() ? QStringLiteral("*") : db.hostName()) + QLatin1Char(':')
                + (db.port() > 0 ? QString::number(db.port()) : QStringLiteral("*")) + QLatin1Char(':')
                + passEscape(db.databaseName()) + QLatin1Char(':') + passEscape(db.userName()) + QLatin1Char(':')
                + passEscape(db.password()) + QLatin1Char('\n'))
                   .toUtf8());
    pass.close();

    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSFILE"), pass.fileName());
    // libpq prefers PGPASSWORD to the password file, so an inherited value would override the one
    // written above.
    env.remove(QStringLiteral("PGPASSWORD"));
    psql.setProcessEnvironment(env);
    // -w makes psql fail instead of waiting for a password nobody can type, -X skips the user's
    // psqlrc, and ON_ERROR_STOP turns the first SQL error into a non-zero exit code; without it
    // psql would carry on and exit with 0.
    QStringList args{QStringLiteral("-w"), QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                     QStringLiteral("ON_ERROR_STOP=1")};
    if (singleTransaction)
        args << QStringLiteral("--single-transaction");
    if (!db.hostName().isEmpty())
        args << QStringLiteral("-h") << db.hostName();
    if (db.port() > 0)
        args << QStringLiteral("-p") << QString::number(db.port());
    args << QStringLiteral("-U") << db.userName() << QStringLiteral("-d") << db.databaseName() << QStringLiteral("-f") << file;
    psql.start(QStringLiteral("psql"), args);
    const bool ran = psql.waitForStarted() && psql.waitForFinished(timeoutMs);
    // Reached with a live process only after a timeout. The second wait, at most five seconds,
    // lets the killed process end before its output is read.
    if (!ran && psql.state() != QProcess::NotRunning) {
        psql.kill();
        psql.waitForFinished(5000);
    }
    const QString err = QString::fromLocal8Bit(psql.readAllStandardError());
    // Filled for failed runs too: the error stream line by line, then the whole standard output as
    // one last entry.
    if (output) {
        *output = err.split(QLatin1Char('\n'));
        *output << QString::fromLocal8Bit(psql.readAllStandardOutput());
    }
    if (!ran)
        return failWith(QStringLiteral("psql did not run: ") + psql.errorString());
    if (psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0)
        return failWith(QStringLiteral("psql exit code %1: %2").arg(psql.exitCode()).arg(err.trimmed()));
    return true;
}

bool create_obj_page(QProgressBar* pb)
{
    // Tested before the lock, because a recursive mutex lets the same thread in again and could
    // not stop a nested call.
    if (mapstore_in_events())
        return false;
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    // Declared before `load`, so the file object is destroyed, and its handle closed, before the
    // folder is deleted.
    QTemporaryDir dir; // private: 0700
    if (!dir.isValid()) {
        fail(QStringLiteral("no temporary folder"));
        return false;
    }
    QFile load(dir.filePath(QStringLiteral("aux_obj_page.backup")));
    if (!load.open(QIODevice::WriteOnly)) {
        fail(load.errorString());
        return false;
    }
    // The added NOT NULL columns need their defaults, or the ALTER would fail on a table that has
    // rows. ON COMMIT DROP relies on the script running as a single transaction: with a commit
    // after each statement the load table would be gone before COPY.
    load.write("SET client_encoding = 'UTF8';\n"
               "CREATE TABLE IF NOT EXISTS \"Obj_Page\"(\"Graph_Id\" bigint NOT NULL, \"Page_Id\" bigint NOT NULL,"
               "\"Map_Id\" int NOT NULL,\"NL\" int NOT NULL,\"ChangeTime\" int NOT NULL,\"User\" bigint DEFAULT 0,"
               "\"Del\" bool DEFAULT false);\n"
               // A table in an older layout gets the columns it lacks in place: its rows stay.
               "ALTER TABLE \"Obj_Page\" ADD COLUMN IF NOT EXISTS \"Map_Id\" int NOT NULL DEFAULT 0,"
               " ADD COLUMN IF NOT EXISTS \"NL\" int NOT NULL DEFAULT 0,"
               " ADD COLUMN IF NOT EXISTS \"ChangeTime\" int NOT NULL DEFAULT 0,"
               " ADD COLUMN IF NOT EXISTS \"User\" bigint DEFAULT 0,"
               " ADD COLUMN IF NOT EXISTS \"Del\" bool DEFAULT false;\n"
               // The pages' rows go in by upsert: "User" stays, and so do the rows of objects on no
               // page (erased ones), which the change journal reads.
               "CREATE TEMP TABLE obj_page_load (\"Graph_Id\" bigint, \"Page_Id\" bigint, \"Map_Id\" int, \"NL\" int,"
               "\"ChangeTime\" int) ON COMMIT DROP;\n"
               "COPY obj_page_load (\"Graph_Id\", \"Page_Id\", \"Map_Id\", \"NL\", \"ChangeTime\") FROM stdin;\n");
    // One time for the whole run, given to objects whose own changeTime is 0.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVector<qint64> pageIds;
    QString error;
    if (!allPageIds(db, &pageIds, &error)) {
        fail(error);
        return false;
    }
    Progress progress(pb, pageIds.size());
    for (int i = 0; i < pageIds.size(); ++i) {
        progress.step(i);
        MGraphPage page(pageIds[i]);
        // One unreadable page ends the rebuild. Going on without it would make the final DELETE
        // drop that page's rows for objects that also lie on other pages.
        if (!readDecoded(db, &page)) {
            fail(QStringLiteral("page %1 not read").arg(pageIds[i]));
            return false;
        }
        if (!page.objects || !page.objects->list)
            continue;
        // Keeps the first record of an object per page. Two equal pairs in the load table would
        // both pass the NOT EXISTS test and be inserted twice. The set is new for each page, so an
        // object on three pages still gets three rows.
        QSet<qint64> seen;
        QByteArray lines;
        for (MGraphObject* o : *page.objects->list) {
            if (seen.contains(o->Graph_Id))
                continue;
            seen.insert(o->Graph_Id);
            // COPY text format: tabs between fields, one line per row. All five values are
            // integers, so nothing needs escaping.
            lines += QByteArray::number(o->Graph_Id) + '\t' + QByteArray::number(pageIds[i]) + '\t' + QByteArray::number(o->map)
                + '\t' + QByteArray::number(o->layer) + '\t' + QByteArray::number(o->changeTime ? qint64(o->changeTime) : now)
                + '\n';
        }
        load.write(lines);
    }
    // The `\.` line ends the COPY data. Example: object 7 had rows for pages 1 and 2 and now lies
    // on 2 and 3. The UPDATE refreshes (7,2), the INSERT adds (7,3) and the DELETE removes (7,1).
    // An object with no loaded row is touched by none of the three. ANALYZE gives the planner
    // statistics for the joins, since autovacuum does not handle temporary tables.
    load.write("\\.\n"
               "CREATE INDEX ON obj_page_load (\"Graph_Id\", \"Page_Id\");\n"
               "ANALYZE obj_page_load;\n"
               "UPDATE \"Obj_Page\" o SET \"Map_Id\"=l.\"Map_Id\", \"NL\"=l.\"NL\", \"ChangeTime\"=l.\"ChangeTime\", \"Del\"=false "
               "FROM obj_page_load l WHERE o.\"Graph_Id\"=l.\"Graph_Id\" AND o.\"Page_Id\"=l.\"Page_Id\";\n"
               "INSERT INTO \"Obj_Page\" (\"Graph_Id\", \"Page_Id\", \"Map_Id\", \"NL\", \"ChangeTime\", \"User\", \"Del\") "
               "SELECT l.\"Graph_Id\", l.\"Page_Id\", l.\"Map_Id\", l.\"NL\", l.\"ChangeTime\", 0, false FROM obj_page_load l "
               "WHERE NOT EXISTS (SELECT 1 FROM \"Obj_Page\" o WHERE o.\"Graph_Id\"=l.\"Graph_Id\" AND o.\"Page_Id\"=l.\"Page_Id\");\n"
               // An object on a page keeps only the rows of the pages it is on.
               "DELETE FROM \"Obj_Page\" o WHERE EXISTS (SELECT 1 FROM obj_page_load l WHERE l.\"Graph_Id\"=o.\"Graph_Id\") "
               "AND NOT EXISTS (SELECT 1 FROM obj_page_load l WHERE l.\"Graph_Id\"=o.\"Graph_Id\" AND l.\"Page_Id\"=o.\"Page_Id\");\n"
               "CREATE INDEX IF NOT EXISTS \"Obj_Page_page\" ON \"Obj_Page\" (\"Page_Id\");\n"
               "CREATE INDEX IF NOT EXISTS \"Obj_Page_map\" ON \"Obj_Page\" (\"Map_Id\", \"NL\");\n");
    // psql opens the file by name, so the buffered rows have to reach the disk first.
    load.close();

    if (!run_psql_script(db, load.fileName(), true, -1, &error, nullptr)) {
        fail(error);
        return false;
    }
    drop_page_caches();
    // The pages were all read anyway: their object positions come with them.
    index_graph_pages(nullptr);
    // The table is already committed here, so a failed indexing pass is only logged and does not
    // change the result.
    return true;
}

// ---- checks and upgrades of the table ----

namespace {

// Runs one statement on the current database. A failure goes to the log only, so callers carry on
// either way.
void execLogged(const QString& sql, const QString& what, const QString& tail = QStringLiteral(".\n"))
{
    QSqlQuery q(currentDatabase());
    if (!q.exec(sql))
        make_log_record(what + QStringLiteral(" failed  with error : ") + q.lastError().text() + tail);
}

} // namespace

// Returns 1 when the five columns exist, otherwise minus the position of the first missing one: 0
// for "Map_Id", -3 for "User", -4 for "Del". Zero is thus a defect, not success, and is also the
// answer when the table does not exist. Only schemas on the search path are looked at, so a
// namesake elsewhere does not count.
int obj_page_table_is_correct()
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_name='Obj_Page' AND column_name=? "
                             "AND table_schema = ANY(current_schemas(false))"));
    const char* const columns[] = {"Map_Id", "NL", "ChangeTime", "User", "Del"};
    for (int i = 0; i < 5; ++i) {
        q.addBindValue(QLatin1String(columns[i]));
        if (!q.exec() || !q.next())
            return -i; // a failed query counts as a missing column
    }
    return 1;
}

void add_user_to_obj_page_table()
{
    QMutexLocker lock(&mapstore_lock());
    execLogged(QStringLiteral("ALTER TABLE \"Obj_Page\" ADD COLUMN IF NOT EXISTS \"User\" bigint DEFAULT 0"),
               QStringLiteral("add_user_to_obj_page_table()"));
}

void add_del_to_obj_page_table()
{
    QMutexLocker lock(&mapstore_lock());
    execLogged(QStringLiteral("ALTER TABLE \"Obj_Page\" ADD COLUMN IF NOT EXISTS \"Del\" bool DEFAULT false"),
               QStringLiteral("add_del_to_obj_page_table()"));
}

// The setting belongs to the table, not the session, so it also holds for the separate psql
// connection. USER leaves the internal triggers behind foreign keys alone.
void enable_obj_page_trigger(bool enable)
{
    QMutexLocker lock(&mapstore_lock());
    execLogged(enable ? QStringLiteral("ALTER TABLE \"Obj_Page\" ENABLE TRIGGER USER") : QStringLiteral("ALTER TABLE \"Obj_Page\" DISABLE TRIGGER USER"),
               QStringLiteral("enable_obj_page_trigger() has"), QStringLiteral(". \n"));
}

// Triggers are switched off first so that the bulk changes do not fire them, and on again whatever
// the repair returned. A result of 1 leaves the table as it is.
void check_repair_obj_page(QProgressBar* pb)
{
    QMutexLocker lock(&mapstore_lock());
    enable_obj_page_trigger(false);
    const int r = obj_page_table_is_correct();
    // The first three columns hold data that comes from the pages, so a default is not enough and
    // the rows are rebuilt. "User" and "Del" can start from their defaults.
    if (r == 0 || r == -1 || r == -2)
        create_obj_page(pb); // the missing columns added in place, the rows rebuilt by upsert
    else if (r == -3)
        add_user_to_obj_page_table();
    else if (r == -4)
        add_del_to_obj_page_table();
    enable_obj_page_trigger(true);
}

// Adds "Layer_Id" and fills it from the decoded pages, with the same value create_obj_page()
// stores as "NL". A page that cannot be read is skipped, unlike in the rebuild.
void add_layer_to_graph_page_table(QProgressBar* pb)
{
    if (mapstore_in_events())
        return;
    QMutexLocker lock(&mapstore_lock());
    const QString what = QStringLiteral("add_layer_to_graph_page_table(QProgressBar *pb)");
    execLogged(QStringLiteral("ALTER TABLE \"Obj_Page\" ADD COLUMN IF NOT EXISTS \"Layer_Id\" int"), what);
    QSqlDatabase db = currentDatabase();
    QVector<qint64> pageIds;
    QString error;
    // After a failure `pageIds` is empty, so the loop below does nothing.
    if (!allPageIds(db, &pageIds, &error))
        make_log_record(what + QStringLiteral(" failed  with error : ") + error + QStringLiteral(".\n"));
    Progress progress(pb, pageIds.size());
    // A page's updates in one transaction.
    for (int i = 0; i < pageIds.size(); ++i) {
        progress.step(i);
        MGraphPage page(pageIds[i]);
        if (!readDecoded(db, &page) || !page.objects || !page.objects->list)
            continue;
        db.transaction();
        QSqlQuery u(db);
        // Matches by object alone, so each row of an object is set whatever its page; for an
        // object on several pages the page with the highest id decides.
        u.prepare(QStringLiteral("UPDATE \"Obj_Page\" SET \"Layer_Id\"=? WHERE \"Graph_Id\"=?"));
        for (MGraphObject* o : *page.objects->list) {
            u.addBindValue(int(o->layer));
            u.addBindValue(o->Graph_Id);
            if (!u.exec())
                make_log_record(what + QStringLiteral(" failed  with error : ") + u.lastError().text() + QStringLiteral(".\n"));
        }
        db.commit();
    }
}
