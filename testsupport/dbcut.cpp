/*
 * Cuts a test database off from its clients and lets them back in, working through a separate
 * session on the "postgres" database. allowConnections() switches the database's flag and, when
 * refusing, calls endOtherSessions(), which ends the client sessions and waits for them to go. The
 * flag must come first, or a client could reconnect between the two steps.
 */
#include "testsupport/dbcut.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QDebug>

namespace {

// A session on another database: a database cannot refuse its own sessions.
QSqlDatabase adminSession()
{
    // The named connection is kept and reused by later calls. A failed open leaves it closed,
    // which the callers check with isOpen().
    const QString name = QStringLiteral("dbcut_admin");
    QSqlDatabase admin = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                      : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (!admin.isOpen()) {
        admin.setHostName(TestDatabase::host());
        admin.setPort(TestDatabase::port());
        admin.setUserName(TestDatabase::user());
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open())
            qWarning() << "dbcut:" << admin.lastError().text();
    }
    return admin;
}

} // namespace

int endOtherSessions(TestDatabase& tdb, int waitMs)
{
    QSqlDatabase admin = adminSession();
    if (!admin.isOpen())
        return -1;
    // The test's own session is spared by its process id.
    const QVariant own = tdb.scalar(QStringLiteral("SELECT pg_backend_pid()"));
    QSqlQuery q(admin);
    // Background workers of the server are left out by backend_type. A result of 0, with no other
    // client connected, counts as success.
    q.prepare(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                             "WHERE datname = ? AND pid <> ? AND backend_type = 'client backend'"));
    q.addBindValue(tdb.name());
    q.addBindValue(own);
    if (!q.exec() || !q.next()) {
        qWarning() << "dbcut:" << q.lastError().text();
        return -1;
    }
    const int ended = q.value(0).toInt();
    // The sessions end a moment later: wait until the server no longer lists them, so that their
    // sockets are closed when the test goes on.
    QElapsedTimer t;
    t.start();
    // Looks at least once, even with waitMs 0, then every 5 ms until the list is empty or the time
    // is up.
    for (;;) {
        QSqlQuery left(admin);
        left.prepare(QStringLiteral("SELECT count(*) FROM pg_stat_activity "
                                    "WHERE datname = ? AND pid <> ? AND backend_type = 'client backend'"));
        left.addBindValue(tdb.name());
        left.addBindValue(own);
        if (!left.exec() || !left.next())
            return -1;
        if (left.value(0).toInt() == 0)
            break;
        if (t.elapsed() > waitMs) {
            qWarning() << "dbcut: sessions still there after" << waitMs << "ms";
            return -1;
        }
        QThread::msleep(5);
    }
    return ended;
}

bool allowConnections(TestDatabase& tdb, bool on)
{
    QSqlDatabase admin = adminSession();
    if (!admin.isOpen())
        return false;
    QSqlQuery q(admin);
    if (!q.exec(QStringLiteral("ALTER DATABASE \"%1\" WITH ALLOW_CONNECTIONS %2").arg(tdb.name(), on ? "true" : "false"))) {
        qWarning() << "dbcut:" << q.lastError().text();
        return false;
    }
    // Allowing connections ends no session; refusing succeeds only when the others are gone too.
    return on || endOtherSessions(tdb) >= 0;
}
