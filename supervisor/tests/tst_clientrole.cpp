// The client role (scripts/lib/client-role.sql, applied by scripts/run) and a user's login in it
// (api.client_login_set): the login reads the tables the clients need, never a password column,
// the users or the rights, and writes nothing; the role itself cannot log in. It holds nothing a
// server could wait for: of every right the catalogues know, only those the clients use, and a
// session that keeps a server's session waiting, or idles in a transaction, is ended from outside.

#include "supervisor/clientlogin.h"
#include "testsupport/backgroundstatement.h"
#include "testsupport/builders.h"
#include "testsupport/clientaccount.h"
#include "testsupport/testdb.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_ClientRole : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void reads_data();
    void reads();
    void roleCannotLogIn();
    void holdsOnlyTheAllowList_data();
    void holdsOnlyTheAllowList();
    void takesNothingServersWaitFor_data();
    void takesNothingServersWaitFor();
    void playerWithoutTemporaryTables();
    void sessionBlockingAServerEnds();
    void idleTransactionEnds_data();
    void idleTransactionEnds();
    void longTransactionEnds_data();
    void longTransactionEnds();
    void heavySessionEnds();
    void parallelWorkersCount();
    void parallelWorkersTemporaryFilesCount();
    void clientSessionsBeyondTheBoundEnd();
    void notificationQueueHolderEnds();
    void meterRightOnlyOnMeters();
    void refusedRoles_data();
    void refusedRoles();
    void scramVerifierAsPostgresMakesIt();
    void loginNames_data();
    void loginNames();
    void sessionsOverMemory_data();
    void sessionsOverMemory();

private:
    // The process of the login's session (0 when the query fails), as the servers' account sees
    // it: the login itself may not ask.
    int sessionPid(QSqlQuery& q) const
    {
        if (!q.exec(QStringLiteral("SELECT 1")))
            return 0;
        return tdb->scalar(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE usename = ? AND backend_type = 'client backend' "
                                          "ORDER BY backend_start DESC LIMIT 1"),
                           {account->loginName()})
            .toInt();
    }

    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<ClientAccount> account;
};

void tst_ClientRole::initTestCase()
{
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const int alice = TestBuild::addUser(tdb->db(), QStringLiteral("alice"), QStringLiteral("pw-alice"));
    QVERIFY(alice > 0);
    account.reset(new ClientAccount(tdb.get(), QStringLiteral("client")));
    QString error;
    QVERIFY2(account->open(&error, alice), qPrintable(error));
    // Again, as every start of scripts/run does.
    QFile sql(QStringLiteral(TESSIL_SOURCE_DIR "/scripts/lib/client-role.sql"));
    QVERIFY(sql.open(QIODevice::ReadOnly));
    QVERIFY(tdb->exec(QStringLiteral("SET tessil.client_role = '%1'").arg(account->roleName())));
    QVERIFY(tdb->exec(QString::fromUtf8(sql.readAll())));
}

void tst_ClientRole::cleanupTestCase()
{
    account.reset();
    tdb.reset();
}

void tst_ClientRole::reads_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("login names") << QStringLiteral("SELECT \"Id\", \"Login\", \"Admin\" FROM \"Connections\"") << false;
    QTest::newRow("password hashes") << QStringLiteral("SELECT \"Password\" FROM \"Connections\"") << false;
    QTest::newRow("whole user rows") << QStringLiteral("SELECT * FROM \"Connections\"") << false;
    QTest::newRow("hashes in a function") << QStringLiteral("SELECT max(length(\"Password\")) FROM \"Connections\"") << false;
    QTest::newRow("rights") << QStringLiteral("SELECT * FROM \"Person_Setup\"") << false;
    QTest::newRow("older rights") << QStringLiteral("SELECT * FROM \"Objects_permission\"") << false;
    QTest::newRow("logins of users") << QStringLiteral("SELECT * FROM \"ClientLogins\"") << false;
    QTest::newRow("making logins") << QStringLiteral("SELECT api.client_login_set('x_1', 'x', 1, 'pw')") << false;
    QTest::newRow("objects") << QStringLiteral("SELECT * FROM \"Objects\"") << true;
    QTest::newRow("archive") << QStringLiteral("SELECT * FROM archive.lastdata") << true;
    QTest::newRow("no writes") << QStringLiteral("UPDATE \"Objects\" SET \"guid\" = 'x'") << false;
    QTest::newRow("no password writes") << QStringLiteral("UPDATE \"Connections\" SET \"Password\" = 'x'") << false;
    QTest::newRow("no rights of his own") << QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (1, 1, 1, 201)") << false;
}

void tst_ClientRole::reads()
{
    QFETCH(QString, statement);
    QFETCH(bool, allowed);
    QSqlQuery q(account->db());
    const bool ok = q.exec(statement);
    QVERIFY2(ok == allowed, qPrintable(q.lastError().text()));
    if (!allowed)
        QVERIFY2(q.lastError().text().contains(QLatin1String("permission denied")), qPrintable(q.lastError().text()));
}

void tst_ClientRole::roleCannotLogIn()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("group"));
    db.setHostName(TestDatabase::host());
    db.setPort(TestDatabase::port());
    db.setUserName(account->roleName());
    db.setDatabaseName(tdb->name());
    QVERIFY(!db.open());
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("group"));
}

// Every right the login holds, read from the catalogues: the list is all there is.
void tst_ClientRole::holdsOnlyTheAllowList_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");
    // Routines of the project's schemas (every schema but the system's).
    QTest::newRow("routines") << QStringLiteral(
        "SELECT string_agg(p.oid::regprocedure::text, ' ' ORDER BY 1) FROM pg_proc p "
        "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') "
        "AND has_function_privilege(:login, p.oid, 'EXECUTE')")
                              << QStringLiteral(
                                     "api.client_documents() api.client_layers() api.client_objects() api.client_sees_all() api.client_sees_system() "
                                     "api.client_user() api.fuel_edge(boolean[],integer,integer,boolean) api.fuel_event_rows(integer,integer,integer) "
                                     "api.fuel_median(integer[],double precision[],integer,integer,integer,integer) api.fuel_reading(real,smallint) "
                                     "api.get_discharge(integer,integer,integer) api.get_filling(integer,integer,integer) "
                                     "archive.player_close(text) archive.player_get_route(text,integer) "
                                     "archive.player_open(text,bigint,bigint,integer[]) spi_get_gobj_byte_array(bigint) "
                                     "spi_get_gobjs_in_bytearray(text)");
    // A routine on the list runs as the login, so every project routine it calls by name must be
    // on the list too, or the client's call fails (pairs "caller->callee" the login cannot run).
    QTest::newRow("routines the allowed ones call") << QStringLiteral(
        "SELECT string_agg(DISTINCT a.oid::regprocedure::text || '->' || c.oid::regprocedure::text, ' ') FROM pg_proc a "
        "JOIN pg_namespace an ON an.oid = a.pronamespace JOIN pg_proc c ON a.oid <> c.oid "
        "AND a.prosrc ~ ('\\m' || c.proname || '\\s*\\(') JOIN pg_namespace cn ON cn.oid = c.pronamespace "
        "WHERE an.nspname NOT IN ('pg_catalog', 'information_schema') AND cn.nspname NOT IN ('pg_catalog', 'information_schema') "
        "AND NOT a.prosecdef AND has_function_privilege(:login, a.oid, 'EXECUTE') "
        "AND NOT has_function_privilege(:login, c.oid, 'EXECUTE')")
                                                    << QString();
    // Of the system's functions, those that keep something beyond the statement: locks, large
    // objects, a sleeping transaction, the notification queue.
    QTest::newRow("holding system functions")
        << QStringLiteral("SELECT string_agg(DISTINCT p.proname, ' ') FROM pg_proc p WHERE p.pronamespace = 'pg_catalog'::regnamespace "
                          "AND (p.proname ~ '^pg_(try_)?advisory_' OR p.proname ~ '^lo_(creat|create|from_bytea|import|export|put|truncate|unlink)' "
                          "OR p.proname IN ('lowrite', 'pg_sleep', 'pg_sleep_for', 'pg_sleep_until', 'pg_notify')) "
                          "AND has_function_privilege(:login, p.oid, 'EXECUTE')")
        << QString();
    // Every routine of the system's schemas the login may run is on the allow-list, and every
    // one on it runs: the walk goes over pg_proc, not over the list.
    QTest::newRow("system routines off the allow-list") << QStringLiteral(
        "SELECT string_agg(p.oid::regprocedure::text, ' ') FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname IN ('pg_catalog', 'information_schema') AND has_function_privilege(:login, p.oid, 'EXECUTE') "
        "AND p.oid NOT IN (SELECT a.routine FROM api.client_allow_list() a)")
                                                        << QString();
    QTest::newRow("allow-list routines refused") << QStringLiteral(
        "SELECT string_agg(a.routine::text, ' ') FROM api.client_allow_list() a "
        "WHERE NOT has_function_privilege(:login, a.routine, 'EXECUTE')")
                                                 << QString();
    // Of the list, what has an effect beyond its result: a setting of the session (the track
    // player's request) and a read of a large object (Find's documents); nothing that writes,
    // locks, sleeps or takes a transaction id.
    QTest::newRow("volatile routines on the allow-list")
        << QStringLiteral("SELECT string_agg(DISTINCT p.proname, ' ') FROM pg_proc p WHERE p.provolatile = 'v' "
                          "AND has_function_privilege(:login, p.oid, 'EXECUTE') "
                          "AND p.pronamespace IN ('pg_catalog'::regnamespace, 'information_schema'::regnamespace)")
        << QStringLiteral("lo_get set_config");
    // The untrusted ones (C, internal) are a superuser's whatever their rights say.
    QTest::newRow("languages") << QStringLiteral("SELECT string_agg(lanname, ' ') FROM pg_language "
                                                 "WHERE lanpltrusted AND has_language_privilege(:login, oid, 'USAGE')")
                               << QString();
    // Other tests' databases (TestDatabase's names) come and go beside this one, each open to
    // PUBLIC from its creation until its own set-up revokes that.
    QTest::newRow("databases") << QStringLiteral("SELECT string_agg(datname || ':' || concat_ws(',', "
                                                 "CASE WHEN has_database_privilege(:login, oid, 'CONNECT') THEN 'connect' END, "
                                                 "CASE WHEN has_database_privilege(:login, oid, 'TEMPORARY') THEN 'temporary' END, "
                                                 "CASE WHEN has_database_privilege(:login, oid, 'CREATE') THEN 'create' END), ' ') "
                                                 "FROM pg_database WHERE datallowconn AND (datname = current_database() OR datname !~ '^t_[0-9a-f]{20}$') "
                                                 "AND (has_database_privilege(:login, oid, 'CONNECT') "
                                                 "OR has_database_privilege(:login, oid, 'TEMPORARY') OR has_database_privilege(:login, oid, 'CREATE'))")
                               << QStringLiteral("@db:connect");
    QTest::newRow("schemas") << QStringLiteral("SELECT string_agg(nspname || CASE WHEN has_schema_privilege(:login, oid, 'CREATE') "
                                               "THEN ':create' ELSE '' END, ' ' ORDER BY nspname) FROM pg_namespace "
                                               "WHERE nspname NOT IN ('pg_catalog', 'information_schema') AND nspname !~ '^pg_' "
                                               "AND (has_schema_privilege(:login, oid, 'USAGE') OR has_schema_privilege(:login, oid, 'CREATE'))")
                             << QStringLiteral("api archive public");
    QTest::newRow("writes on tables") << QStringLiteral(
        "SELECT string_agg(c.oid::regclass::text || ':' || w.p, ' ') FROM pg_class c "
        "JOIN pg_namespace n ON n.oid = c.relnamespace CROSS JOIN unnest(ARRAY['INSERT', 'UPDATE', 'DELETE', 'TRUNCATE', "
        "'REFERENCES', 'TRIGGER']) AS w(p) WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND n.nspname NOT IN ('pg_catalog', "
        "'information_schema') AND (has_table_privilege(:login, c.oid, w.p) OR has_any_column_privilege(:login, c.oid, "
        "CASE WHEN w.p IN ('INSERT', 'UPDATE', 'REFERENCES') THEN w.p ELSE 'INSERT' END))")
                                      << QString();
    QTest::newRow("reads outside the client schemas") << QStringLiteral(
        "SELECT string_agg(c.oid::regclass::text, ' ') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND n.nspname NOT IN ('pg_catalog', 'information_schema', 'public', "
        "'archive', 'api') AND has_any_column_privilege(:login, c.oid, 'SELECT')")
                                                      << QString();
    QTest::newRow("sequences") << QStringLiteral("SELECT string_agg(c.oid::regclass::text, ' ') FROM pg_class c WHERE c.relkind = 'S' "
                                                 "AND (has_sequence_privilege(:login, c.oid, 'USAGE') OR has_sequence_privilege(:login, c.oid, 'UPDATE'))")
                               << QString();
    QTest::newRow("large objects") << QStringLiteral("SELECT string_agg(oid::text, ' ') FROM pg_largeobject_metadata "
                                                     "WHERE lomowner = (SELECT oid FROM pg_roles WHERE rolname = :login)")
                                   << QString();
    QTest::newRow("role attributes") << QStringLiteral("SELECT string_agg(concat_ws(',', CASE WHEN rolsuper THEN 'super' END, "
                                                       "CASE WHEN rolcreaterole THEN 'createrole' END, CASE WHEN rolcreatedb THEN 'createdb' END, "
                                                       "CASE WHEN rolreplication THEN 'replication' END, CASE WHEN rolbypassrls THEN 'bypassrls' END), '') "
                                                       "FROM pg_roles WHERE rolname = :login")
                                     << QString();
    // Groups beyond its client role: the predefined ones (pg_signal_backend, pg_read_all_data...).
    QTest::newRow("groups") << QStringLiteral("SELECT string_agg(g.rolname, ' ' ORDER BY g.rolname) FROM pg_roles g "
                                              "WHERE g.rolname <> :login AND pg_has_role(:login, g.oid, 'USAGE')")
                            << QStringLiteral("@role tessil_client_logins");
}

void tst_ClientRole::holdsOnlyTheAllowList()
{
    QFETCH(QString, query);
    QFETCH(QString, expected);
    QString sql = query;
    sql.replace(QStringLiteral(":login"), QStringLiteral("'%1'").arg(account->loginName()));
    expected.replace(QStringLiteral("@db"), tdb->name()).replace(QStringLiteral("@role"), account->roleName());
    QSqlQuery q(tdb->db());
    QVERIFY2(q.exec(sql) && q.next(), qPrintable(q.lastError().text()));
    const QStringList got = q.value(0).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList want = expected.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList sortedGot = got;
    sortedGot.sort();
    want.sort();
    QCOMPARE(sortedGot.join(QLatin1Char(' ')), want.join(QLatin1Char(' ')));
}

// What a client session could keep that a server waits for, or that fills the disk.
void tst_ClientRole::takesNothingServersWaitFor_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("the archive's key") << QStringLiteral("SELECT pg_advisory_lock(hashtext('archive.master_table'), 2)");
    QTest::newRow("the rights' key") << QStringLiteral("SELECT pg_advisory_lock(hashtext('public.Person_Setup'))");
    QTest::newRow("a shared key") << QStringLiteral("SELECT pg_advisory_lock_shared(hashtext('archive.\"Logs\"'), 1)");
    QTest::newRow("a key in the transaction") << QStringLiteral("SELECT pg_try_advisory_xact_lock(7)");
    QTest::newRow("a large object") << QStringLiteral("SELECT lo_from_bytea(0, '\\x00'::bytea)");
    QTest::newRow("an empty large object") << QStringLiteral("SELECT lo_create(0)");
    QTest::newRow("a temporary table") << QStringLiteral("CREATE TEMP TABLE fill (b bytea)");
    QTest::newRow("sleeping") << QStringLiteral("SELECT pg_sleep(0)");
    QTest::newRow("the notification queue") << QStringLiteral("SELECT pg_notify('x', 'y')");
    QTest::newRow("another table's lock") << QStringLiteral("LOCK TABLE archive.master_table IN SHARE MODE");
    QTest::newRow("a message into the log") << QStringLiteral("SELECT pg_logical_emit_message(true, 'x', 'y')");
    QTest::newRow("a transaction id") << QStringLiteral("SELECT txid_current()");
    QTest::newRow("a new transaction id") << QStringLiteral("SELECT pg_current_xact_id()");
    QTest::newRow("a loop of transactions") << QStringLiteral("DO $$BEGIN FOR i IN 1..1000 LOOP COMMIT; END LOOP; END$$");
    QTest::newRow("a busy block") << QStringLiteral("DO $$BEGIN PERFORM count(*) FROM generate_series(1, 100000000); END$$");
}

void tst_ClientRole::takesNothingServersWaitFor()
{
    QFETCH(QString, statement);
    QSqlDatabase db = account->db();
    QVERIFY(db.transaction());
    QSqlQuery q(db);
    QVERIFY2(!q.exec(statement), qPrintable(statement));
    const QString error = q.lastError().text();
    db.rollback();
    QVERIFY2(error.contains(QLatin1String("permission denied")), qPrintable(error));
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                                        "WHERE l.locktype = 'advisory' AND a.usename = ?"),
                         {account->loginName()})
                 .toInt(),
             0);
}

// The track player keeps its request in the transaction, not in a temporary table.
void tst_ClientRole::playerWithoutTemporaryTables()
{
    const int object = TestBuild::addObject(tdb->db(), QStringLiteral("Player car"), QStringLiteral("931"), {});
    QVERIFY(object > 0);
    const int alice = tdb->scalar(QStringLiteral("SELECT \"Id\" FROM \"Connections\" WHERE \"Login\" = 'alice'")).toInt();
    QVERIFY(TestBuild::addRight(tdb->db(), alice, object, 201, 1));
    for (const int t : {1700000000, 1700000010, 1700000020})
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, sens_2, sens_3, sens_4) "
                                         "VALUES (?, 'r', ?, 375000000, 555000000, 30, 0)"),
                          {t, object}));
    QSqlDatabase db = account->db();
    QVERIFY(db.transaction());
    QSqlQuery q(db);
    QVERIFY2(q.exec(QStringLiteral("SELECT archive.player_open('h1', 1700000000, 1700000015, ARRAY[%1])").arg(object)) && q.next(),
             qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY2(q.exec(QStringLiteral("SELECT count(*) FROM archive.player_get_route('h1', 60)")) && q.next(),
             qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toInt(), 2);
    QVERIFY(q.exec(QStringLiteral("SELECT archive.player_close('h1'), archive.player_close('h1')")) && q.next());
    QCOMPARE(q.value(0).toBool(), true);
    QCOMPARE(q.value(1).toBool(), false);
    QVERIFY(!q.exec(QStringLiteral("SELECT count(*) FROM archive.player_get_route('h1', 60)")));
    db.rollback();
    // The handle ends with the transaction.
    QVERIFY(q.exec(QStringLiteral("SELECT archive.player_open('h2', 1700000000, 1700000030, ARRAY[%1])").arg(object)));
    QVERIFY(!q.exec(QStringLiteral("SELECT count(*) FROM archive.player_get_route('h2', 60)")));
}

// A client session reads the archive in a transaction it keeps open, its own timeout lifted;
// a server's ALTER waits for it, and the watch ends the client's session (not the server's).
void tst_ClientRole::sessionBlockingAServerEnds()
{
    QSqlDatabase db = account->db();
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 0")));
    QVERIFY(q.exec(QStringLiteral("SET statement_timeout = 0")));
    QVERIFY(db.transaction());
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM archive.master_table")));
    const int clientPid = tdb->scalar(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE usename = ?"), {account->loginName()}).toInt();
    QVERIFY(clientPid > 0);
    // Nothing waits for it yet, and it has idled for less than an hour: it stays.
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM api.client_sessions_end('1 hour', '1 hour')")).toInt(), 0);
    BackgroundStatement server(*tdb, {QStringLiteral("SET lock_timeout = '120s'"),
                                      QStringLiteral("ALTER TABLE archive.master_table ADD COLUMN IF NOT EXISTS sens_977 real")});
    QString ended;
    const bool seen = QTest::qWaitFor(
        [&] {
            QSqlQuery w(tdb->db());
            if (!w.exec(QStringLiteral("SELECT login, pid, reason FROM api.client_sessions_end('1 hour', '1 hour')")))
                qWarning("%s", qPrintable(w.lastError().text()));
            else if (w.next())
                ended = QStringLiteral("%1 %2 %3").arg(w.value(0).toString()).arg(w.value(1).toInt()).arg(w.value(2).toString());
            return !ended.isEmpty();
        },
        60000);
    if (!seen)
        db.rollback(); // the server's statement ends either way
    QVERIFY(QTest::qWaitFor([&] { return server.done(); }, 60000));
    QVERIFY(seen);
    QCOMPARE(ended, QStringLiteral("%1 %2 blocks a server").arg(account->loginName()).arg(clientPid));
    QVERIFY2(server.ok(), qPrintable(server.error()));
    QVERIFY(!q.exec(QStringLiteral("SELECT 1")));
    db.close();
    QVERIFY(db.open());
}

// An idle transaction, or a cursor kept past its transaction (its rows in a temporary file, up to
// temp_file_limit a session, while the session idles outside any transaction): ended once idle
// past the bound.
void tst_ClientRole::idleTransactionEnds_data()
{
    QTest::addColumn<bool>("heldCursor");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a transaction") << false << QStringLiteral("idle in transaction");
    QTest::newRow("a cursor held past its transaction") << true << QStringLiteral("keeps temporary files");
}

void tst_ClientRole::idleTransactionEnds()
{
    QFETCH(bool, heldCursor);
    QFETCH(QString, expected);
    QSqlDatabase db = account->db();
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 0")));
    // An idle session outside a transaction holds nothing: it stays.
    QVERIFY(q.exec(QStringLiteral("SELECT 1")));
    QVERIFY(QTest::qWaitFor([&] {
        return tdb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = ? AND state = 'idle'"),
                           {account->loginName()})
                   .toInt()
            == 1;
    }));
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM api.client_sessions_end('0 seconds', '1 hour')")).toInt(), 0);
    const int clientPid = tdb->scalar(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE usename = ?"), {account->loginName()}).toInt();
    QVERIFY(clientPid > 0);
    const QString files = QStringLiteral("SELECT count(*) FROM pg_ls_tmpdir() WHERE name ~ ('^pgsql_tmp' || ? || '[.]')");
    QVERIFY(db.transaction());
    if (heldCursor) {
        QVERIFY(q.exec(QStringLiteral("SET work_mem = '64kB'")));
        QVERIFY(q.exec(QStringLiteral("DECLARE held CURSOR WITH HOLD FOR SELECT g, g::text FROM generate_series(1, 100000) g")));
        QVERIFY(db.commit());
        QCOMPARE(tdb->scalar(files, {clientPid}).toInt(), 1);
        // Within the bound it stays.
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM api.client_sessions_end('1 hour', '1 hour')")).toInt(), 0);
    } else {
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM public.\"Objects\"")));
    }
    QString reason;
    QVERIFY(QTest::qWaitFor([&] {
        reason = tdb->scalar(QStringLiteral("SELECT reason FROM api.client_sessions_end('0 seconds', '1 hour') WHERE login = ?"),
                             {account->loginName()})
                     .toString();
        return !reason.isEmpty();
    }));
    QCOMPARE(reason, expected);
    QVERIFY(!q.exec(QStringLiteral("SELECT 1")));
    QVERIFY(QTest::qWaitFor([&] { return tdb->scalar(files, {clientPid}).toInt() == 0; }));
    db.close();
    QVERIFY(db.open());
}

// A session that lifts its statement timeout, or keeps its transaction busy with a statement now
// and then (never idle for long), is ended once its transaction is older than the bound.
void tst_ClientRole::longTransactionEnds_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("a statement, its timeout lifted") << false;
    QTest::newRow("a transaction kept busy") << true;
}

void tst_ClientRole::longTransactionEnds()
{
    QFETCH(bool, busy);
    QSqlDatabase db = account->db();
    QSqlQuery q(db);
    std::unique_ptr<BackgroundStatement> statement;
    if (busy) {
        QVERIFY(q.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 0")));
        QVERIFY(db.transaction());
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM archive.master_table")));
    } else {
        statement = std::make_unique<BackgroundStatement>(
            *tdb,
            QStringList{QStringLiteral("SET statement_timeout = 0"),
                        QStringLiteral("SELECT count(*) FROM generate_series(1, 1000000000) a, generate_series(1, 1000000000) b")},
            account->loginName(), account->password());
        QVERIFY(QTest::qWaitFor(
            [&] {
                return tdb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = ? AND state = 'active'"),
                                   {account->loginName()})
                           .toInt()
                    == 1;
            },
            60000));
    }
    // Within the bound it stays, however long it runs.
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM api.client_sessions_end('1 hour', '1 hour')")).toInt(), 0);
    QString reason;
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (busy)
                q.exec(QStringLiteral("SELECT 1"));
            reason = tdb->scalar(QStringLiteral("SELECT reason FROM api.client_sessions_end('1 hour', '2 seconds') WHERE login = ?"),
                                 {account->loginName()})
                         .toString();
            return !reason.isEmpty();
        },
        60000));
    QCOMPARE(reason, QStringLiteral("runs too long"));
    if (busy) {
        QVERIFY(!q.exec(QStringLiteral("SELECT 1")));
        db.close();
        QVERIFY(db.open());
    } else {
        QVERIFY(QTest::qWaitFor([&] { return statement->done(); }, 60000));
        QVERIFY(!statement->ok());
    }
}

// A session the supervisor found holding too much memory is ended if it is a client login's here;
// a server's session named so is left alone.
void tst_ClientRole::heavySessionEnds()
{
    QSqlDatabase db = account->db();
    QSqlQuery q(db);
    const int clientPid = sessionPid(q);
    QVERIFY(clientPid > 0);
    BackgroundStatement server(*tdb, {QStringLiteral("SELECT pg_sleep(60)")});
    int serverPid = 0;
    QVERIFY(QTest::qWaitFor([&] {
        serverPid = tdb->scalar(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE query = 'SELECT pg_sleep(60)' "
                                               "AND datname = current_database()"))
                        .toInt();
        return serverPid > 0;
    }));
    QSqlQuery w(tdb->db());
    QVERIFY(w.prepare(QStringLiteral("SELECT login, pid, reason FROM api.client_sessions_end('1 hour', '1 hour', ?::integer[])")));
    w.addBindValue(QStringLiteral("{%1,%2,%3}").arg(serverPid).arg(clientPid).arg(tdb->scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt()));
    QVERIFY2(w.exec(), qPrintable(w.lastError().text()));
    QStringList ended;
    while (w.next())
        ended << QStringLiteral("%1 %2 %3").arg(w.value(0).toString()).arg(w.value(1).toInt()).arg(w.value(2).toString());
    QCOMPARE(ended, QStringList{QStringLiteral("%1 %2 uses too much memory").arg(account->loginName()).arg(clientPid)});
    QVERIFY(!q.exec(QStringLiteral("SELECT 1")));
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {serverPid}).toInt(), 1);
    tdb->scalar(QStringLiteral("SELECT pg_cancel_backend(?)"), {serverPid});
    QVERIFY(QTest::qWaitFor([&] { return server.done(); }, 60000));
    db.close();
    QVERIFY(db.open());
}

// A client query sorted in parallel workers (every setting for it is the session's own): the
// workers' memory is the session's, so the watch finds the session past the bound while the
// session's own process holds little, and the session and its workers end.
void tst_ClientRole::parallelWorkersCount()
{
    QVERIFY(tdb->exec(QStringLiteral("CREATE TABLE public.parallel_fill AS SELECT g, md5(g::text) AS t FROM generate_series(1, 2000000) g")));
    QVERIFY(tdb->exec(QStringLiteral("ANALYZE public.parallel_fill")));
    QVERIFY(tdb->exec(QStringLiteral("GRANT SELECT ON public.parallel_fill TO %1").arg(account->roleName())));
    const quint32 oid = tdb->scalar(QStringLiteral("SELECT oid FROM pg_database WHERE datname = current_database()")).toUInt();
    // A login named as the supervisor names them, which the watch knows by its name.
    const int alice = tdb->scalar(QStringLiteral("SELECT \"Id\" FROM \"Connections\" WHERE \"Login\" = 'alice'")).toInt();
    const QString login = ClientLogin::loginName(account->roleName(), oid, alice);
    const QString password = ClientLogin::newPassword();
    QVERIFY(!login.isEmpty());
    QVERIFY(tdb->exec(QStringLiteral("SELECT api.client_login_set(?, ?, ?, ?)"),
                      {login, account->roleName(), alice, ClientLogin::scramVerifier(password)}));
    BackgroundStatement sort(*tdb,
                             {QStringLiteral("SET statement_timeout = 0"), QStringLiteral("SET work_mem = '2GB'"),
                              QStringLiteral("SET max_parallel_workers_per_gather = 4"), QStringLiteral("SET parallel_setup_cost = 0"),
                              QStringLiteral("SET parallel_tuple_cost = 0"), QStringLiteral("SET min_parallel_table_scan_size = 0"),
                              QStringLiteral("SET parallel_leader_participation = off"),
                              // The session's own process reads the sorted rows slowly, holding none.
                              QStringLiteral("SELECT count(*) FROM (SELECT * FROM public.parallel_fill ORDER BY t, g OFFSET 0) s "
                                             "WHERE (SELECT count(*) FROM generate_series(1, 5000 + s.g % 2)) > 0")},
                             login, password);
    int leader = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            leader = tdb->scalar(QStringLiteral("SELECT leader_pid FROM pg_stat_activity WHERE leader_pid IS NOT NULL "
                                                "AND usename = ? LIMIT 1"),
                                 {login})
                         .toInt();
            return leader > 0;
        },
        60000));
    // 100 MB: the workers pass it, the session's own process (no part in the sort) does not.
    const qint64 boundKb = 100 * 1024;
    QList<int> over;
    const bool found = QTest::qWaitFor(
        [&] {
            over = ClientLogin::sessionsOverMemory(account->roleName(), oid, tdb->name(), boundKb);
            return over.contains(leader);
        },
        60000);
    // The session's own process stays below the bound: the workers' memory put it past.
    QFile status(QStringLiteral("/proc/%1/status").arg(leader));
    QVERIFY(status.open(QIODevice::ReadOnly));
    const QByteArray text = status.readAll();
    const int at = text.indexOf("RssAnon:");
    QVERIFY(at >= 0);
    const qint64 ownKb = text.mid(at + 8, text.indexOf('\n', at) - at - 8).trimmed().split(' ').value(0).toLongLong();
    QVERIFY2(ownKb > 0 && ownKb < boundKb, qPrintable(QString::number(ownKb)));
    QSqlQuery w(tdb->db());
    QVERIFY(w.prepare(QStringLiteral("SELECT reason FROM api.client_sessions_end('1 hour', '1 hour', ?::integer[])")));
    w.addBindValue(QStringLiteral("{%1}").arg(leader));
    QVERIFY2(w.exec() && w.next(), qPrintable(w.lastError().text()));
    QCOMPARE(w.value(0).toString(), QStringLiteral("uses too much memory"));
    QVERIFY(QTest::qWaitFor([&] { return sort.done(); }, 60000));
    QVERIFY(!sort.ok());
    QVERIFY(QTest::qWaitFor([&] {
        return tdb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ? OR leader_pid = ?"), {leader, leader})
                   .toInt()
            == 0;
    }));
    QVERIFY(tdb->exec(QStringLiteral("DROP TABLE public.parallel_fill")));
    QVERIFY2(found, "the session's parallel workers were not counted");
}

// temp_file_limit bounds each process alone: a session whose parallel workers each stay below
// the login's limit, but not together, is ended by the watch; the same sort in one process is
// ended by PostgreSQL itself.
void tst_ClientRole::parallelWorkersTemporaryFilesCount()
{
    QVERIFY(tdb->exec(QStringLiteral("CREATE TABLE public.spill_fill AS SELECT g, md5(g::text) AS t FROM generate_series(1, 1000000) g")));
    QVERIFY(tdb->exec(QStringLiteral("ANALYZE public.spill_fill")));
    QVERIFY(tdb->exec(QStringLiteral("GRANT SELECT ON public.spill_fill TO %1").arg(account->roleName())));
    const quint32 oid = tdb->scalar(QStringLiteral("SELECT oid FROM pg_database WHERE datname = current_database()")).toUInt();
    const int alice = tdb->scalar(QStringLiteral("SELECT \"Id\" FROM \"Connections\" WHERE \"Login\" = 'alice'")).toInt();
    const QString login = ClientLogin::loginName(account->roleName(), oid, alice);
    const QString password = ClientLogin::newPassword();
    QVERIFY(tdb->exec(QStringLiteral("SELECT api.client_login_set(?, ?, ?, ?)"),
                      {login, account->roleName(), alice, ClientLogin::scramVerifier(password)}));
    // The sort spills some 50 MB, about 12 MB in each of four workers: below this limit each,
    // past it together.
    QVERIFY(tdb->exec(QStringLiteral("ALTER ROLE %1 SET temp_file_limit = '30MB'").arg(login)));
    const QStringList spill = {QStringLiteral("SET statement_timeout = 0"), QStringLiteral("SET work_mem = '64kB'"),
                               QStringLiteral("SET parallel_setup_cost = 0"), QStringLiteral("SET parallel_tuple_cost = 0"),
                               QStringLiteral("SET min_parallel_table_scan_size = 0"),
                               QStringLiteral("SET parallel_leader_participation = off")};
    {
        BackgroundStatement one(*tdb,
                                QStringList(spill) << QStringLiteral("SET max_parallel_workers_per_gather = 0")
                                                   << QStringLiteral("SELECT count(*) FROM (SELECT * FROM public.spill_fill ORDER BY t, g OFFSET 0) s"),
                                login, password);
        QVERIFY(QTest::qWaitFor([&] { return one.done(); }, 120000));
        QVERIFY(!one.ok());
    }
    BackgroundStatement sort(*tdb,
                             QStringList(spill) << QStringLiteral("SET max_parallel_workers_per_gather = 4")
                                                << QStringLiteral("SELECT count(*) FROM (SELECT * FROM public.spill_fill ORDER BY t, g OFFSET 0) s "
                                                                  "WHERE (SELECT count(*) FROM generate_series(1, 20000 + s.g % 2)) > 0"),
                             login, password);
    QString reason;
    int leader = 0;
    const bool ended = QTest::qWaitFor(
        [&] {
            if (sort.done())
                return true;
            QSqlQuery w(tdb->db());
            if (!w.exec(QStringLiteral("SELECT pid, reason FROM api.client_sessions_end('1 hour', '1 hour')")))
                return false;
            while (w.next()) {
                leader = w.value(0).toInt();
                reason = w.value(1).toString();
            }
            return !reason.isEmpty();
        },
        120000);
    // Not ended by the watch: by hand, so that the table goes.
    if (!sort.done())
        tdb->exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = ?"), {login});
    QVERIFY(QTest::qWaitFor([&] { return sort.done(); }, 120000));
    QVERIFY(tdb->exec(QStringLiteral("DROP TABLE public.spill_fill")));
    QVERIFY(ended);
    QVERIFY2(!reason.isEmpty(), "the session's workers' temporary files were not counted");
    QCOMPARE(reason, QStringLiteral("writes too many temporary files"));
    QVERIFY(leader > 0);
    QVERIFY(!sort.ok());
}

// The client logins' connection limits add up past the cluster's: past the bound of client
// sessions the youngest are ended (those of this database), however few each login has; within
// it none. The servers' sessions are never counted or ended.
void tst_ClientRole::clientSessionsBeyondTheBoundEnd()
{
    QSqlDatabase db = account->db();
    QSqlQuery q(db);
    const int clientPid = sessionPid(q);
    QVERIFY(clientPid > 0);
    // By default the bound leaves a quarter of the connections and the superusers' reserve: with
    // the few sessions of the tests beside this one, nobody is past it.
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM api.client_sessions_end('1 hour', '1 hour')")).toInt(), 0);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM api.client_sessions_end('1 hour', '1 hour', '{}', 100000)")).toInt(), 0);
    QVERIFY(q.exec(QStringLiteral("SELECT 1")));
    // No client session at all may stay: this database's go.
    const QString ended = tdb->scalar(QStringLiteral("SELECT string_agg(login || ' ' || pid || ' ' || reason, ',') "
                                                     "FROM api.client_sessions_end('1 hour', '1 hour', '{}', 0)"))
                              .toString();
    QCOMPARE(ended, QStringLiteral("%1 %2 too many client sessions").arg(account->loginName()).arg(clientPid));
    QVERIFY(!q.exec(QStringLiteral("SELECT 1")));
    QVERIFY(tdb->scalar(QStringLiteral("SELECT 1")).toInt() == 1);
    db.close();
    QVERIFY(db.open());
}

// NOTIFY needs no right, and a listener that reads nothing (in a transaction) keeps every later
// notification on disk, up to the queue's 8 GB: once the queue holds more than the bound, the
// client sessions here that may be holding it are ended; below it none.
void tst_ClientRole::notificationQueueHolderEnds()
{
    QSqlDatabase db = account->db();
    QSqlQuery q(db);
    const int clientPid = sessionPid(q);
    QVERIFY(clientPid > 0);
    QVERIFY(q.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 0")));
    QVERIFY(q.exec(QStringLiteral("LISTEN fill")));
    QVERIFY(db.transaction());
    QVERIFY(q.exec(QStringLiteral("SELECT 1")));
    QStringList notes;
    for (int i = 0; i < 40; ++i)
        notes << QStringLiteral("NOTIFY fill, '%1%2'").arg(QString(7900, QLatin1Char('x'))).arg(i);
    {
        BackgroundStatement notifier(*tdb, notes, account->loginName(), account->password());
        QVERIFY(QTest::qWaitFor([&] { return notifier.done(); }, 60000));
        QVERIFY2(notifier.ok(), qPrintable(notifier.error()));
    }
    QVERIFY(tdb->scalar(QStringLiteral("SELECT pg_notification_queue_usage() > 0")).toBool());
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM api.client_sessions_end('1 hour', '1 hour')")).toInt(), 0);
    const QString ended = tdb->scalar(QStringLiteral("SELECT string_agg(login || ' ' || pid || ' ' || reason, ',') "
                                                     "FROM api.client_sessions_end('1 hour', '1 hour', '{}', NULL, 0)"))
                              .toString();
    QCOMPARE(ended, QStringLiteral("%1 %2 holds the notification queue").arg(account->loginName()).arg(clientPid));
    QVERIFY(!q.exec(QStringLiteral("SELECT 1")));
    db.close();
    QVERIFY(db.open());
}

// A meter's right (code 300) opens a meter only, never a vehicle of that id.
void tst_ClientRole::meterRightOnlyOnMeters()
{
    const int vehicle = TestBuild::addObject(tdb->db(), QStringLiteral("Meter-right car"), QStringLiteral("932"), {});
    QVERIFY(vehicle > 0);
    const int alice = tdb->scalar(QStringLiteral("SELECT \"Id\" FROM \"Connections\" WHERE \"Login\" = 'alice'")).toInt();
    QVERIFY(TestBuild::addRight(tdb->db(), alice, vehicle, 300, 1));
    QSqlQuery q(account->db());
    q.prepare(QStringLiteral("SELECT ?::integer = ANY (api.client_objects()), (SELECT count(*) FROM public.\"Objects\" WHERE \"Id\" = ?)"));
    q.addBindValue(vehicle);
    q.addBindValue(vehicle);
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toBool(), false);
    QCOMPARE(q.value(1).toInt(), 0);
    // The same right on a meter of that id counts.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO meter.\"Objects\" (\"Id\") VALUES (?)"), {vehicle}));
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toBool(), true);
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM meter.\"Objects\" WHERE \"Id\" = ?"), {vehicle}));
}

// A login goes only into a role set up as a client role, and only a plain role becomes a login.
void tst_ClientRole::refusedRoles_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("group");
    QTest::newRow("the supervisor's own account") << QString() << QStringLiteral("x_cr_1") << TestDatabase::user();
    QTest::newRow("a predefined role") << QString() << QStringLiteral("x_cr_2") << QStringLiteral("pg_read_all_data");
    QTest::newRow("a role without the client rights") << QStringLiteral("CREATE ROLE x_cr_plain NOLOGIN")
                                                      << QStringLiteral("x_cr_3") << QStringLiteral("x_cr_plain");
    QTest::newRow("a login name that is an administrator's")
        << QStringLiteral("CREATE ROLE x_cr_boss LOGIN CREATEROLE") << QStringLiteral("x_cr_boss") << QString();
}

void tst_ClientRole::refusedRoles()
{
    QFETCH(QString, setup);
    QFETCH(QString, login);
    QFETCH(QString, group);
    if (group.isEmpty())
        group = account->roleName();
    if (!setup.isEmpty())
        QVERIFY(tdb->exec(setup));
    QSqlQuery q(tdb->db());
    QVERIFY(q.prepare(QStringLiteral("SELECT api.client_login_set(?, ?, 1, 'pw')")));
    q.addBindValue(login);
    q.addBindValue(group);
    QVERIFY(!q.exec());
    QVERIFY2(q.lastError().text().contains(QLatin1String("client_login_set")), qPrintable(q.lastError().text()));
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM \"ClientLogins\" WHERE \"Role\" = ?"), {login}).toInt(), 0);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT rolcreaterole FROM pg_roles WHERE rolname = ?"), {login}).toBool(),
             login == QLatin1String("x_cr_boss"));
    for (const char* made : {"x_cr_plain", "x_cr_boss"})
        tdb->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(QLatin1String(made)));
}

// PostgreSQL hashes a password text itself; with its salt and count the supervisor's verifier
// of the same password must be the same text.
void tst_ClientRole::scramVerifierAsPostgresMakesIt()
{
    QVERIFY(tdb->exec(QStringLiteral("CREATE ROLE x_cr_scram NOLOGIN")));
    QVERIFY(tdb->exec(QStringLiteral("SET password_encryption = 'scram-sha-256'")));
    QVERIFY(tdb->exec(QStringLiteral("ALTER ROLE x_cr_scram PASSWORD 'pencil-7Hq'")));
    const QString stored = tdb->scalar(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = 'x_cr_scram'")).toString();
    tdb->exec(QStringLiteral("DROP ROLE x_cr_scram"));
    // SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>
    const QStringList parts = stored.split(QLatin1Char('$'));
    QCOMPARE(parts.size(), 3);
    const QStringList head = parts.at(1).split(QLatin1Char(':'));
    QCOMPARE(head.size(), 2);
    const QByteArray salt = QByteArray::fromBase64(head.at(1).toLatin1());
    QCOMPARE(ClientLogin::scramVerifier(QStringLiteral("pencil-7Hq"), salt, head.at(0).toInt()), stored);
    QVERIFY(ClientLogin::scramVerifier(QStringLiteral("pencil-7Hr"), salt, head.at(0).toInt()) != stored);
}

void tst_ClientRole::loginNames_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<uint>("database");
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("tessil_client") << 16384u << 42 << QStringLiteral("tessil_client_16384_42");
    QTest::newRow("another database") << QStringLiteral("tessil_client") << 16391u << 42
                                      << QStringLiteral("tessil_client_16391_42");
    QTest::newRow("no database") << QStringLiteral("tessil_client") << 0u << 42 << QString();
    QTest::newRow("no user yet") << QStringLiteral("tessil_client") << 16384u << 0 << QString();
    QTest::newRow("temporary id") << QStringLiteral("tessil_client") << 16384u << -10 << QString();
    QTest::newRow("quote in the role") << QStringLiteral("a\"b") << 16384u << 1 << QString();
    QTest::newRow("capitals") << QStringLiteral("Client") << 16384u << 1 << QString();
    QTest::newRow("empty role") << QString() << 16384u << 1 << QString();
    // 41 letters, "_", ten digits, "_" and ten digits: 63 bytes, PostgreSQL's most.
    QTest::newRow("63 bytes") << QString(41, QLatin1Char('c')) << 4294967295u << 2147483647
                              << QString(41, QLatin1Char('c')) + "_4294967295_2147483647";
    QTest::newRow("64 bytes") << QString(42, QLatin1Char('c')) << 4294967295u << 2147483647 << QString();
}

void tst_ClientRole::loginNames()
{
    QFETCH(QString, role);
    QFETCH(uint, database);
    QFETCH(int, user);
    QFETCH(QString, name);
    QCOMPARE(ClientLogin::loginName(role, database, user), name);
}

// The processes of a machine, as /proc shows them: pid, title, private memory in kB.
void tst_ClientRole::sessionsOverMemory_data()
{
    QTest::addColumn<QStringList>("processes");
    QTest::addColumn<qint64>("limitKb");
    QTest::addColumn<QList<int>>("ended");
    const QString a = QStringLiteral("101|postgres: r_7_1 site 127.0.0.1(5000) SELECT|");
    QTest::newRow("within the bound") << QStringList{a + "900000"} << qint64(1000000) << QList<int>{};
    QTest::newRow("one session past it") << QStringList{a + "1200000"} << qint64(1000000) << QList<int>{101};
    // 400 + 500 + 300 MB: the largest goes, the others stay within 1 GB.
    QTest::newRow("a login's sessions together")
        << QStringList{a + "400000", "102|postgres: r_7_1 site 127.0.0.1(5001) idle|500000",
                       "103|postgres: r_7_1 site 127.0.0.1(5002) idle in transaction|300000"}
        << qint64(1000000) << QList<int>{102};
    QTest::newRow("two logins, each within") << QStringList{a + "600000", "104|postgres: r_7_2 site [local] idle|600000"}
                                             << qint64(1000000) << QList<int>{};
    QTest::newRow("a cluster's name in the title")
        << QStringList{"105|postgres: main: r_7_3 site 127.0.0.1(5003) SELECT|2000000"} << qint64(1000000) << QList<int>{105};
    // A session's parallel workers hold its memory: 100 + 2 x 500 MB.
    QTest::newRow("a session's parallel workers")
        << QStringList{a + "100000", "201|postgres: parallel worker for PID 101|500000",
                       "202|postgres: main: parallel worker for PID 101|500000",
                       "203|postgres: parallel worker for PID 109|2000000",
                       "109|postgres: postgres site 127.0.0.1(5007) SELECT|10000"}
        << qint64(1000000) << QList<int>{101};
    // Not this site's client logins: another database, another database's oid, the role itself,
    // a server's account, and what only looks like a title.
    QTest::newRow("others") << QStringList{"106|postgres: r_7_1 othersite 127.0.0.1(5004) SELECT|2000000",
                                           "107|postgres: r_8_1 site 127.0.0.1(5005) SELECT|2000000",
                                           "108|postgres: r_7_ site 127.0.0.1(5006) SELECT|2000000",
                                           "109|postgres: postgres site 127.0.0.1(5007) SELECT|2000000",
                                           "110|/usr/bin/postgres: r_7_1 site|2000000",
                                           "111|postgres: r_7_1 site_b 127.0.0.1(5008) SELECT|2000000"}
                            << qint64(1000000) << QList<int>{};
}

void tst_ClientRole::sessionsOverMemory()
{
    QFETCH(QStringList, processes);
    QFETCH(qint64, limitKb);
    QFETCH(QList<int>, ended);
    QTemporaryDir proc;
    QVERIFY(proc.isValid());
    // Beside them, entries that are no process.
    QVERIFY(QDir(proc.path()).mkpath(QStringLiteral("self")) && QDir(proc.path()).mkpath(QStringLiteral("sys")));
    for (const QString& p : qAsConst(processes)) {
        const QStringList f = p.split(QLatin1Char('|'));
        QVERIFY(QDir(proc.path()).mkpath(f.at(0)));
        QFile cmdline(proc.path() + QLatin1Char('/') + f.at(0) + QStringLiteral("/cmdline"));
        QVERIFY(cmdline.open(QIODevice::WriteOnly));
        // The title as PostgreSQL sets it: padded, with NUL bytes after it.
        cmdline.write(f.at(1).toUtf8() + QByteArray(30, ' ') + QByteArray(3, '\0'));
        QFile status(proc.path() + QLatin1Char('/') + f.at(0) + QStringLiteral("/status"));
        QVERIFY(status.open(QIODevice::WriteOnly));
        status.write(QStringLiteral("Name:\tpostgres\nVmRSS:\t%1 kB\nRssAnon:\t%2 kB\nRssShmem:\t262144 kB\n")
                         .arg(f.at(2).toLongLong() + 300000)
                         .arg(f.at(2))
                         .toUtf8());
    }
    QCOMPARE(ClientLogin::sessionsOverMemory(QStringLiteral("r"), 7, QStringLiteral("site"), limitKb, proc.path()), ended);
}

QTEST_GUILESS_MAIN(tst_ClientRole)
#include "tst_clientrole.moc"
