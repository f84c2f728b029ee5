#pragma once

// The database connection of one report job or route task: a clone of the server's connection,
// opened on the thread that runs the job and removed by that thread at its end. A cancel from
// another thread reaches exactly this connection's backend (libpq cancel request), never the
// statements of other jobs or other servers that carry a tag of the same form.

#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class QSqlError;
class QSqlQuery;

struct pg_cancel;

class JobConnection
{
public:
    JobConnection() = default;
    ~JobConnection();
    JobConnection(const JobConnection&) = delete;
    JobConnection& operator=(const JobConnection&) = delete;

    // Clones source under name and opens it; sets constraint_exclusion once. False (with the
    // database's text in error) when it did not open.
    bool open(const QSqlDatabase& source, const QString& name, QString* error = nullptr);
    // On the opening thread: closes the connection and removes its name.
    void close();
    // Any thread: asks the server to cancel the statement this connection runs now. False (text
    // in error) when the request could not be sent; true when there is nothing to cancel.
    bool cancel(QString* error = nullptr);

    // Runs statement (its tag included) with the values bound, forward only. On failure
    // cancelled tells whether the server cancelled it on request, error holds the text and lost
    // whether the connection itself went (the backend ended, the socket closed).
    bool exec(QSqlQuery& q, const QString& statement, const QVariantList& binds, bool* cancelled, QString* error,
              bool* lost = nullptr);

    QSqlDatabase& db() { return database; }
    bool isOpen() const { return database.isOpen(); }

    // SQLSTATE of a statement cancelled on request.
    static bool isCancelled(const QString& nativeErrorCode) { return nativeErrorCode == QLatin1String("57014"); }
    // A failure that took the connection with it: SQLSTATE class 08 (connection exception) or
    // 57P01-57P03 (the backend shut down), or no SQLSTATE with libpq's texts of a dead socket.
    static bool isLost(const QSqlError& e);

private:
    QSqlDatabase database;
    QString name;
    QMutex lock;
    pg_cancel* handle = nullptr;
};
