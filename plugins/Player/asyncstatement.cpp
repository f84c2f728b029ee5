/*
 * Sends one SQL statement through libpq on the connection handle borrowed from a QSqlDatabase and
 * hands its results out one at a time. start() sends the text, then next() is called until it
 * returns null, each call waiting in waitReady() on a local event loop. The `running` flag ties
 * them together: start() sets it, and the last result or finish() clears it.
 */
#include "plugins/Player/asyncstatement.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTimer>
#include <QVariant>
#include <libpq-fe.h>

namespace {
// How often a wait asks whether the user cancelled.
const int kCancelPollMs = 20;

QString connError(PGconn* conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}
} // namespace

AsyncStatement::AsyncStatement(const QSqlDatabase& db, std::function<bool()> cancelled)
    : isCancelled(std::move(cancelled))
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    // With a driver whose handle is not a PGconn*, conn stays null and start() reports an error.
    if (h.isValid() && qstrcmp(h.typeName(), "PGconn*") == 0)
        conn = *static_cast<PGconn* const*>(h.data());
}

AsyncStatement::~AsyncStatement()
{
    finish();
}

bool AsyncStatement::start(const QByteArray& sql, bool singleRow, QString* error)
{
    cancelled = false;
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        *error = QStringLiteral("no open PostgreSQL connection");
        return false;
    }
    if (!PQsendQuery(conn, sql.constData())) {
        *error = connError(conn);
        return false;
    }
    running = true;
    // libpq accepts this mode only between sending the query and taking its first result.
    if (singleRow)
        PQsetSingleRowMode(conn);
    return true;
}

PGresult* AsyncStatement::next(QString* error)
{
    if (!running)
        return nullptr;
    if (!waitReady(error)) {
        finish();
        return nullptr;
    }
    PGresult* res = PQgetResult(conn);
    // Null marks the end of the statement, so finish() then has nothing to cancel or drain.
    if (!res)
        running = false;
    return res;
}

void AsyncStatement::cancel()
{
    cancelled = true;
    finish();
}

QString AsyncStatement::resultError(const PGresult* res)
{
    return QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
}

// True once a result can be taken without blocking.
bool AsyncStatement::waitReady(QString* error)
{
    // Rows already read from the socket need no read of it (single-row mode asks per row).
    if (!PQisBusy(conn))
        return true;
    if (!PQconsumeInput(conn)) {
        *error = connError(conn);
        return false;
    }
    if (!PQisBusy(conn))
        return true;
    // Asked once before the loop, so a cancel already made does not wait for the first poll.
    if (isCancelled && isCancelled()) {
        cancelled = true;
        return false;
    }
    bool ok = true;
    QEventLoop loop;
    QSocketNotifier readable(PQsocket(conn), QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
        // A partial result keeps the loop waiting; reading the socket also stops the notifier from
        // firing again for the same bytes.
        if (!PQconsumeInput(conn)) {
            *error = connError(conn);
            ok = false;
            loop.quit();
        } else if (!PQisBusy(conn)) {
            loop.quit();
        }
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (isCancelled && isCancelled()) {
            // The error text stays untouched here; wasCancelled() tells a cancel from a broken
            // connection.
            cancelled = true;
            ok = false;
            loop.quit();
        }
    });
    poll.start(kCancelPollMs);
    loop.exec();
    return ok;
}

// A statement still running is cancelled; its results are read to the end either way.
void AsyncStatement::finish()
{
    if (!running || !conn)
        return;
    running = false;
    // Takes in what has already arrived, so a statement whose result is complete gets no cancel
    // request.
    PQconsumeInput(conn);
    if (PQisBusy(conn)) {
        if (PGcancel* c = PQgetCancel(conn)) {
            char err[256] = {0};
            if (!PQcancel(c, err, sizeof(err)))
                qWarning("Player: cannot cancel the archive statement: %s", err);
            PQfreeCancel(c);
        }
    }
    // libpq refuses a new query until PQgetResult has returned null.
    while (PGresult* res = PQgetResult(conn))
        PQclear(res);
}
