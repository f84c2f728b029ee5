#pragma once

// A server's database connection that outlives the end of its session.
//
// PostgreSQL ends a session on a restart, a failover or an administrator's
// pg_terminate_backend. A client learns of it only when its next statement fails, which would
// cost the command that statement belongs to, and a connection taken with
// QSqlDatabase::database(name, false) is never opened again. liveDatabase() is what a server
// takes before each command: it looks whether the server has closed the session (without a
// round trip while nothing has arrived on the idle connection) and opens the connection anew.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// The connection named name, opened again when its session has ended or it is closed. A failed
// opening is logged and tried again at the next call, at most once per retry interval, so that a
// database that is down does not hold the server at every command. Unknown names give an invalid
// database.
QSqlDatabase liveDatabase(const QString& connectionName);

// Whether the server has ended the session of an open connection: something arrived on the idle
// connection (the server's farewell or its closing) and a statement no longer goes through.
// Connections of other drivers are taken as alive.
bool databaseSessionEnded(const QSqlDatabase& db);

// Least time between two attempts to open a connection that failed to open (default 5000 ms;
// tests set 0).
void setDatabaseRetryInterval(int ms);

// For a caller that cannot wait out that interval (a user's login): the next liveDatabase() of
// the connection tries to open it at once, when its last failed opening is at least minMs ago.
void reopenDatabaseSoon(const QString& connectionName, int minMs);

// Prepares sql on liveDatabase(connectionName), binds values in order and runs it into query. When
// the statement fails because the session ended meanwhile (a restart noticed only by the failing
// statement), the connection is opened again and the statement runs once more. False when it
// failed; query then holds the error.
bool execLive(QSqlQuery& query, const QString& connectionName, const QString& sql,
              const QVariantList& values = QVariantList());
