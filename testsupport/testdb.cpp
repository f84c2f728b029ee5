/*
 * Clones a template database under a random name, hands out one open connection to it and drops it
 * again on destruction. Creating and dropping go through short-lived admin connections to the
 * "postgres" database, each removed by name once its handles are gone. The constructor doesn't
 * throw: a failure lands in m_error and leaves m_db closed, so callers check isOpen() before they
 * run SQL. The server address and the template name are read from environment variables at each
 * use.
 */
#include "testsupport/testdb.h"

#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <QDebug>

namespace {

// A variable that is set but empty counts as unset and gives the default.
QString env(const char* key, const QString& def = QString())
{
    const QByteArray v = qgetenv(key);
    return v.isEmpty() ? def : QString::fromUtf8(v);
}

// The connection stays registered under its name even when open() fails, so the caller checks
// isOpen() and later removes it.
QSqlDatabase connect(const QString& connection, const QString& database)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    db.setHostName(TestDatabase::host());
    db.setPort(TestDatabase::port());
    db.setUserName(TestDatabase::user());
    db.setDatabaseName(database);
    db.open();
    return db;
}

} // namespace

bool TestDatabase::available()
{
    return !qgetenv("TESSIL_TEST_PGPORT").isEmpty() && !qgetenv("TESSIL_TEST_TEMPLATE").isEmpty();
}

bool TestDatabase::required() { return !qgetenv("TESSIL_TEST_REQUIRE_DB").isEmpty(); }

QString TestDatabase::host() { return env("TESSIL_TEST_PGHOST", QStringLiteral("127.0.0.1")); }
int TestDatabase::port() { return env("TESSIL_TEST_PGPORT", QStringLiteral("5432")).toInt(); }
QString TestDatabase::user() { return env("TESSIL_TEST_PGUSER", QStringLiteral("postgres")); }
QString TestDatabase::clientHost() { return env("TESSIL_TEST_CLIENT_PGHOST", QStringLiteral("127.0.0.1")); }
int TestDatabase::clientPort() { return env("TESSIL_TEST_CLIENT_PGPORT", QStringLiteral("0")).toInt(); }

void TestDatabase::writeClientKeys(QSettings& s)
{
    // An unset port reads as "0" and text that is no number also converts to 0, so in both cases
    // the ini is left untouched.
    if (clientPort() <= 0)
        return;
    s.setValue(QStringLiteral("Base/ClientSqlHostName"), clientHost());
    s.setValue(QStringLiteral("Base/ClientSqlPort"), clientPort());
}

TestDatabase::TestDatabase(const QString& connectionName)
    : m_connection(connectionName)
{
    if (!available()) {
        m_error = QStringLiteral("no test database configured");
        return;
    }
    // Id128 gives 32 hex digits without braces or dashes; 20 of them after "t_" make a name of 22
    // characters, well within PostgreSQL's limit of 63 bytes.
    m_name = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(20);
    const QString adminName = m_connection + QStringLiteral("_admin");
    {
        QSqlDatabase admin = connect(adminName, QStringLiteral("postgres"));
        if (!admin.isOpen()) {
            m_error = admin.lastError().text();
        } else {
            const QString tmpl = env("TESSIL_TEST_TEMPLATE");
            QSqlQuery q(admin);
            // Several tests clone the template at once; PostgreSQL refuses a clone while another
            // session holds the template, so retry for a while.
            bool ok = false;
            // Up to 50 attempts with 100 ms after each failed one: about 5 seconds of waiting. The
            // kind of error isn't looked at, so a lasting one, such as a missing template, is
            // reported only after all attempts.
            for (int attempt = 0; attempt < 50 && !ok; ++attempt) {
                // A file copy of the small template beats writing it through the log.
                ok = q.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\" STRATEGY FILE_COPY").arg(m_name, tmpl));
                if (!ok)
                    QThread::msleep(100);
            }
            // As every site's database: only the roles given it connect (the clients' logins of
            // another test's database among them).
            if (ok && !q.exec(QStringLiteral("REVOKE CONNECT, TEMPORARY ON DATABASE \"%1\" FROM PUBLIC").arg(m_name)))
                ok = false;
            // q still holds the error of the statement that failed last, be it the clone or the
            // REVOKE. After a failed REVOKE the clone exists already; the destructor drops it, as
            // m_name is set.
            if (!ok)
                m_error = q.lastError().text();
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(adminName);
    if (m_error.isEmpty()) {
        m_db = connect(m_connection, m_name);
        if (!m_db.isOpen())
            m_error = m_db.lastError().text();
    }
}

TestDatabase::~TestDatabase()
{
    // The name is empty only when no cluster was configured. It is set before the clone is tried,
    // so the drop below must also cope with a database that was never created, hence IF EXISTS.
    if (m_name.isEmpty())
        return;
    m_db.close();
    // Qt wants no handle left when a connection is removed, so the member is emptied first. Copies
    // obtained from db() should be gone by now too.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
    if (qEnvironmentVariableIsSet("TESSIL_TEST_KEEP_DB"))
        return;
    const QString adminName = m_connection + QStringLiteral("_drop");
    {
        QSqlDatabase admin = connect(adminName, QStringLiteral("postgres"));
        QSqlQuery q(admin);
        // FORCE ends sessions that are still connected to the database, for example those of a
        // server under test; PostgreSQL would otherwise refuse the drop.
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_name));
        admin.close();
    }
    QSqlDatabase::removeDatabase(adminName);
}

bool TestDatabase::exec(const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(m_db);
    // PostgreSQL prepares only plain DML: statements without values (DDL among them) run directly.
    if (binds.isEmpty()) {
        if (!q.exec(sql)) {
            qWarning() << "exec failed:" << sql << q.lastError().text();
            return false;
        }
        return true;
    }
    if (!q.prepare(sql)) {
        qWarning() << "prepare failed:" << sql << q.lastError().text();
        return false;
    }
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning() << "exec failed:" << sql << q.lastError().text();
        return false;
    }
    return true;
}

// The function is shared and may be replaced freely, while the trigger belongs to its table:
// several tables can refuse writes at once, but a second call for the same table fails until
// allowWrites(). As a row trigger it fires per row, so a statement that touches no rows still
// succeeds.
bool TestDatabase::failWrites(const QString& table, const QString& ops)
{
    return exec(QStringLiteral("CREATE OR REPLACE FUNCTION public.test_refused_write() RETURNS trigger AS $$ "
                               "BEGIN RAISE EXCEPTION 'test: % on % refused', TG_OP, TG_TABLE_NAME; END $$ "
                               "LANGUAGE plpgsql"))
        && exec(QStringLiteral("CREATE TRIGGER test_refused_write BEFORE %1 ON %2 FOR EACH ROW "
                               "EXECUTE FUNCTION public.test_refused_write()")
                    .arg(ops, table));
}

bool TestDatabase::allowWrites(const QString& table)
{
    return exec(QStringLiteral("DROP TRIGGER test_refused_write ON %1").arg(table));
}

QVariant TestDatabase::scalar(const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(m_db);
    bool ok;
    if (binds.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant& v : binds)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok) {
        qWarning() << "query failed:" << sql << q.lastError().text();
        return QVariant();
    }
    // No row and a failed query both give an invalid QVariant, but only the failure logs a
    // warning.
    return q.next() ? q.value(0) : QVariant();
}

void TestDatabase::writeBaseKeys(QSettings& s, const QString& group) const
{
    // The keys land under the group, as in "Base/SqlPort"; endGroup() gives the caller's own group
    // back.
    s.beginGroup(group);
    s.setValue(QStringLiteral("BaseName"), m_name);
    s.setValue(QStringLiteral("SqlHostName"), host());
    s.setValue(QStringLiteral("SqlPort"), port());
    s.setValue(QStringLiteral("SqlLogin"), user());
    s.setValue(QStringLiteral("SqlPassword"), QString());
    s.setValue(QStringLiteral("DBType"), QStringLiteral("postgres"));
    s.endGroup();
}
