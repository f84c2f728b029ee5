/*
 * Runs SQL and COPY over one libpq connection and reports outcomes as PgResult, so a caller can
 * choose between retrying and giving up from the fault alone. open() must succeed first; exec and
 * copyIn check isOk() before sending. What the server answers goes through fromResult, which takes
 * ownership of it and sorts failures by SQLSTATE, while a call that gets no answer ends in
 * linkFault. A broken connection overrides any other verdict.
 */
#include "servers/Archive/pglink.h"

#include <libpq-fe.h>

#include <QCoreApplication>

#include <vector>

namespace {

// Notices ("column already exists, skipping") are expected; they are not worth a line on stderr.
void ignoreNotice(void*, const char*)
{
}

} // namespace

int PgResult::rows() const
{
    return res ? PQntuples(res.get()) : 0;
}

QByteArray PgResult::value(int row, int col) const
{
    // Only the upper bounds are checked here, so row and col must not be negative. SQL NULL gives
    // empty bytes, as an empty string does; isNull tells them apart.
    if (!res || row >= PQntuples(res.get()) || col >= PQnfields(res.get()))
        return QByteArray();
    return QByteArray(PQgetvalue(res.get(), row, col), PQgetlength(res.get(), row, col));
}

bool PgResult::isNull(int row, int col) const
{
    // A cell outside the result counts as NULL.
    return !res || row >= PQntuples(res.get()) || col >= PQnfields(res.get()) || PQgetisnull(res.get(), row, col);
}

PgResult::Fault PgResult::classify(const QByteArray& state)
{
    // Errors raised by libpq itself, such as a lost connection, carry no SQLSTATE; fromResult
    // passes an empty one, which lands here.
    if (state.size() != 5)
        return Connection;
    // Compared in full, since the rest of class 42 is different: 42501 (no privilege) must end as
    // Other.
    if (state == "42P01" || state == "42703" || state == "3F000")
        return Missing;
    const QByteArray cls = state.left(2);
    if (cls == "08" || state == "57P01" || state == "57P02" || state == "57P03")
        return Connection;
    // For example 22003 (number out of range) or 23505 (duplicate key): sending the same data
    // again would fail again.
    if (cls == "22" || cls == "23")
        return Data;
    return Other;
}

PgLink::~PgLink()
{
    close();
}

bool PgLink::open(const PgParams& p, QString* error)
{
    close();
    // These arrays need names: the parameter list holds bare pointers into them until the connect
    // call returns.
    const QByteArray host = p.host.toUtf8();
    const QByteArray port = p.port > 0 ? QByteArray::number(p.port) : QByteArray();
    const QByteArray user = p.user.toUtf8();
    const QByteArray password = p.password.toUtf8();
    const QByteArray dbname = p.dbname.toUtf8();
    const QByteArray app = p.applicationName.toUtf8();
    // At least 2 seconds, because libpq takes zero as no limit: a setting of 0 becomes 2.
    const QByteArray timeout = QByteArray::number(qMax(2, p.connectTimeoutSec));
    // Keep-alives and a send timeout bound how long a worker can hang on a dead network.
    std::vector<const char*> keys;
    std::vector<const char*> values;
    // An empty value is left out, so libpq falls back to its own default; port -1 goes this way.
    auto add = [&](const char* k, const QByteArray& v) {
        if (!v.isEmpty()) {
            keys.push_back(k);
            values.push_back(v.constData());
        }
    };
    add("host", host);
    add("port", port);
    add("user", user);
    add("password", password);
    add("dbname", dbname);
    add("application_name", app);
    add("connect_timeout", timeout);
    add("client_encoding", QByteArrayLiteral("UTF8"));
    // An idle link is probed after 10 s, then every 5 s, with 3 lost probes as the limit; sent
    // data may stay unacknowledged for 20000 ms.
    add("keepalives", QByteArrayLiteral("1"));
    add("keepalives_idle", QByteArrayLiteral("10"));
    add("keepalives_interval", QByteArrayLiteral("5"));
    add("keepalives_count", QByteArrayLiteral("3"));
    add("tcp_user_timeout", QByteArrayLiteral("20000"));
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before close() frees it.
        if (error)
            *error = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QStringLiteral("out of memory");
        close();
        return false;
    }
    PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
    return true;
}

void PgLink::close()
{
    if (conn) {
        PQfinish(conn);
        conn = nullptr;
    }
}

bool PgLink::isOk() const
{
    // This is the state libpq last saw, without asking the network: a dead link looks fine until a
    // call fails on it.
    return conn && PQstatus(conn) == CONNECTION_OK;
}

int PgLink::socket() const
{
    return conn ? PQsocket(conn) : -1;
}

PgResult PgLink::linkFault(const QString& what)
{
    PgResult r;
    r.fault = PgResult::Connection;
    r.message = what;
    if (conn) {
        const QString detail = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        if (!detail.isEmpty())
            r.message = detail;
    }
    return r;
}

PgResult PgLink::fromResult(pg_result* raw, bool)
{
    PgResult r;
    if (!raw)
        return linkFault(QStringLiteral("no result"));
    // Copies of the PgResult share the raw result; the last one to go clears it.
    r.res.reset(raw, PQclear);
    const ExecStatusType st = PQresultStatus(raw);
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_COPY_IN)
        return r;
    const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
    r.sqlstate = state ? QByteArray(state) : QByteArray();
    r.message = QString::fromUtf8(PQresultErrorMessage(raw)).trimmed();
    r.fault = PgResult::classify(r.sqlstate);
    // With the link gone the SQLSTATE no longer decides: the data must not be blamed for it.
    if (PQstatus(conn) != CONNECTION_OK)
        r.fault = PgResult::Connection;
    return r;
}

PgResult PgLink::exec(const QByteArray& sql)
{
    if (!isOk())
        return linkFault(QStringLiteral("not connected"));
    // Several statements in one text: keep only the last result, but stop at the first failure.
    if (!PQsendQuery(conn, sql.constData()))
        return linkFault(QStringLiteral("send failed"));
    PgResult last;
    bool any = false;
    // Read until null even after a failure, or the connection would not accept the next command.
    while (pg_result* raw = PQgetResult(conn)) {
        PgResult r = fromResult(raw, true);
        // Once last holds a failure it stays: with results ok, error, the error is returned.
        if (!any || last.ok())
            last = r;
        any = true;
    }
    if (!any)
        return linkFault(QStringLiteral("no result"));
    if (!isOk())
        last.fault = PgResult::Connection;
    return last;
}

PgResult PgLink::exec(const QByteArray& sql, const QVector<QByteArray>& values)
{
    if (!isOk())
        return linkFault(QStringLiteral("not connected"));
    std::vector<const char*> v(size_t(values.size()));
    std::vector<int> len(size_t(values.size()));
    for (int i = 0; i < values.size(); ++i) {
        // A null pointer is what libpq sends as NULL; an empty but non-null array stays an empty
        // string.
        v[size_t(i)] = values.at(i).isNull() ? nullptr : values.at(i).constData();
        len[size_t(i)] = values.at(i).size();
    }
    // Takes a single statement only. No parameter types are given, so the server infers them from
    // the SQL, helped by casts such as $1::integer[].
    pg_result* raw = PQexecParams(conn, sql.constData(), values.size(), nullptr, v.data(), len.data(), nullptr, 0);
    return fromResult(raw, true);
}

PgResult PgLink::copyIn(const QByteArray& sql, const QByteArray& data)
{
    int off = 0;
    return copyIn(sql, [&](QByteArray& chunk) {
        constexpr int piece = 1 << 20;
        if (off >= data.size())
            return false;
        const int n = qMin(piece, data.size() - off);
        // Points into data without copying, which holds because data outlives this synchronous
        // call. 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        chunk = QByteArray::fromRawData(data.constData() + off, n);
        off += n;
        return true;
    });
}

PgResult PgLink::copyIn(const QByteArray& sql, const std::function<bool(QByteArray& chunk)>& next)
{
    if (!isOk())
        return linkFault(QStringLiteral("not connected"));
    PgResult start = fromResult(PQexec(conn, sql.constData()), false);
    if (!start.ok())
        return start;
    // The statement ran but was no COPY FROM STDIN, so there is nothing to feed.
    if (PQresultStatus(start.res.get()) != PGRES_COPY_IN) {
        start.fault = PgResult::Other;
        start.message = QStringLiteral("COPY did not start");
        return start;
    }
    // Each chunk goes out while the next one is made, so the server parses as we format.
    QByteArray chunk;
    chunk.reserve(512 * 1024); // kept across resize(0)
    for (;;) {
        chunk.resize(0);
        // Whatever next leaves in the chunk when it returns false is not sent.
        if (!next(chunk))
            break;
        if (!chunk.isEmpty() && PQputCopyData(conn, chunk.constData(), chunk.size()) != 1)
            return linkFault(QStringLiteral("COPY data not sent"));
    }
    // Null means a normal end; a text here would make the server fail the COPY.
    if (PQputCopyEnd(conn, nullptr) != 1)
        return linkFault(QStringLiteral("COPY end not sent"));
    PgResult last;
    bool any = false;
    // The server's verdict on the rows comes only now: a malformed value shows up here as Data
    // although every chunk was sent.
    while (pg_result* raw = PQgetResult(conn)) {
        PgResult r = fromResult(raw, false);
        if (!any || last.ok())
            last = r;
        any = true;
    }
    if (!any)
        return linkFault(QStringLiteral("no COPY result"));
    if (!isOk())
        last.fault = PgResult::Connection;
    return last;
}
