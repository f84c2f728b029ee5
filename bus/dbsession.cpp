#include "bus/dbsession.h"

#include "common/tlog.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>
#include <poll.h>

namespace {

int retryMs = 5000;
// Connection name -> time (ms since the epoch) of its last failed opening.
QHash<QString, qint64> failedAt;

PGconn* postgresHandle(const QSqlDatabase& db)
{
    if (!db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "PGconn*") != 0)
        return nullptr;
    return *static_cast<PGconn* const*>(v.data());
}

} // namespace

void setDatabaseRetryInterval(int ms)
{
    retryMs = ms < 0 ? 0 : ms;
}

void reopenDatabaseSoon(const QString& connectionName, int minMs)
{
    const auto last = failedAt.find(connectionName);
    if (last != failedAt.end() && QDateTime::currentMSecsSinceEpoch() - last.value() >= minMs)
        last.value() = 0;
}

bool databaseSessionEnded(const QSqlDatabase& db)
{
    if (!db.isOpen())
        return false;
    // The PostgreSQL driver, whatever name it was opened under ("QPSQL", "QPSQL7").
    PGconn* conn = postgresHandle(db);
    if (!conn)
        return false;
    if (PQstatus(conn) != CONNECTION_OK)
        return true;
    const int fd = PQsocket(conn);
    if (fd < 0)
        return true;
    // Between commands the connection is idle: the server sends nothing unless it is going.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    // Something arrived (its farewell, its closing, or a harmless notice): one statement tells.
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT 1")))
        return false;
    PGconn* after = postgresHandle(db);
    return !after || PQstatus(after) != CONNECTION_OK;
}

QSqlDatabase liveDatabase(const QString& connectionName)
{
    if (connectionName.isEmpty() || !QSqlDatabase::contains(connectionName))
        return QSqlDatabase();
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (databaseSessionEnded(db)) {
        logMessage(QStringLiteral("Database %1: the server ended the session; opening it again").arg(connectionName));
        db.close();
    }
    if (db.isOpen())
        return db;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto last = failedAt.constFind(connectionName);
    if (last != failedAt.constEnd() && now - last.value() < retryMs)
        return db;
    if (db.open()) {
        if (failedAt.remove(connectionName) > 0)
            logMessage(QStringLiteral("Database %1: open again").arg(connectionName));
        return db;
    }
    failedAt.insert(connectionName, now);
    logMessage(QStringLiteral("Database %1 cannot be opened: %2").arg(connectionName, db.lastError().text()));
    return db;
}

bool execLive(QSqlQuery& query, const QString& connectionName, const QString& sql, const QVariantList& values)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        QSqlDatabase db = liveDatabase(connectionName);
        query = QSqlQuery(db);
        query.prepare(sql);
        for (const QVariant& v : values)
            query.addBindValue(v);
        if (query.exec())
            return true;
        // A statement error on a live session is not worth a second try.
        if (!db.isOpen() || !databaseSessionEnded(db))
            return false;
        logMessage(QStringLiteral("Database %1: the session ended under a statement; opening it again").arg(connectionName));
        db.close();
    }
    return false;
}
