/*
 * Gives a job its own database connection, runs statements on it and lets another thread cancel
 * the one in progress. open() clones the source and takes a libpq cancel handle; exec() uses the
 * connection without the lock, while cancel() touches just the handle, under the lock that open()
 * and close() take to set and free it. exec() sorts a failure by its SQLSTATE into cancelled, lost
 * or neither.
 */
#include "servers/reckonengine/jobconnection.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>

JobConnection::~JobConnection()
{
    close();
}

bool JobConnection::open(const QSqlDatabase& source, const QString& connectionName, QString* error)
{
    close();
    name = connectionName;
    database = QSqlDatabase::cloneDatabase(source, name);
    if (!database.open()) {
        if (error)
            *error = database.lastError().text();
        // The name stays set, so close() still removes the clone that did not open.
        return false;
    }
    // Once per connection, so that statements carry no settings of their own.
    QSqlQuery set(database);
    set.exec(QStringLiteral("SET constraint_exclusion = on"));
    const QVariant h = database.driver()->handle();
    // The type name is compared before the cast because another driver keeps another pointer here.
    // Without a PGconn no handle is taken, and cancel() then returns true without doing anything.
    if (h.isValid() && qstrcmp(h.typeName(), "PGconn*") == 0) {
        PGconn* conn = *static_cast<PGconn* const*>(h.data());
        if (conn) {
            QMutexLocker l(&lock);
            handle = PQgetCancel(conn);
        }
    }
    return true;
}

void JobConnection::close()
{
    {
        // Freed under the lock, so a cancel on another thread either finishes with the handle or
        // finds it null.
        QMutexLocker l(&lock);
        if (handle) {
            PQfreeCancel(handle);
            handle = nullptr;
        }
    }
    if (name.isEmpty())
        return;
    if (database.isOpen())
        database.close();
    // removeDatabase() wants no copy of the connection left in use, so the member gives up its own
    // first.
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    name.clear();
}

bool JobConnection::cancel(QString* error)
{
    QMutexLocker l(&lock);
    if (!handle)
        return true;
    char err[256] = {0};
    if (PQcancel(handle, err, sizeof(err)))
        return true;
    if (error)
        *error = QString::fromLocal8Bit(err);
    return false;
}

bool JobConnection::isLost(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
        || code == QLatin1String("57P03"))
        return true;
    if (e.type() == QSqlError::ConnectionError)
        return true;
    const QString text = e.text();
    return code.isEmpty()
        && (text.contains(QLatin1String("server closed the connection")) || text.contains(QLatin1String("no connection to the server"))
            || text.contains(QLatin1String("terminating connection")));
}

bool JobConnection::exec(QSqlQuery& q, const QString& statement, const QVariantList& binds, bool* cancelled, QString* error,
                         bool* lost)
{
    q = QSqlQuery(database);
    q.setForwardOnly(true);
    bool ok = q.prepare(statement);
    if (ok) {
        for (const QVariant& v : binds)
            q.addBindValue(v);
        ok = q.exec();
    }
    // The three results are written on failure alone; a caller that reads them after success must
    // have set them itself.
    if (!ok) {
        const QSqlError e = q.lastError();
        if (cancelled)
            *cancelled = isCancelled(e.nativeErrorCode());
        if (error)
            *error = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        if (lost)
            *lost = isLost(e);
    }
    return ok;
}
