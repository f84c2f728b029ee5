// One statement sent through libpq on a QPSQL connection's own handle, its results awaited
// with the event loop running: the GUI thread stays live while the server computes.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QSqlDatabase;
typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

class AsyncStatement
{
public:
    // `cancelled` is asked while waiting; true stops the wait and cancels the statement.
    AsyncStatement(const QSqlDatabase& db, std::function<bool()> cancelled);
    // Cancels what still runs and drains the results: the connection is idle again for QtSql.
    ~AsyncStatement();
    AsyncStatement(const AsyncStatement&) = delete;
    AsyncStatement& operator=(const AsyncStatement&) = delete;

    // Sends the text; `singleRow` hands the rows one result each.
    bool start(const QByteArray& sql, bool singleRow, QString* error);
    // The next result (the caller frees it with PQclear); null at the end, on a cancel
    // (wasCancelled) or a broken connection (error set).
    PGresult* next(QString* error);
    bool wasCancelled() const { return cancelled; }
    // Stops the statement now (a cancel seen while reading rows).
    void cancel();

    static QString resultError(const PGresult* res);

private:
    bool waitReady(QString* error);
    void finish();

    PGconn* conn = nullptr;
    std::function<bool()> isCancelled;
    bool running = false;
    bool cancelled = false;
};
