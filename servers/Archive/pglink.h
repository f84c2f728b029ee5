#pragma once

// A thin libpq connection for the archive writer's workers: COPY, statements with bound values
// (text format) and the SQLSTATE of every failure. One link belongs to one thread.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

struct pg_conn;
struct pg_result;

struct PgParams
{
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString dbname;
    QString applicationName;
    int connectTimeoutSec = 5;
};

struct PgResult
{
    enum Fault {
        None,
        Connection, // the link is gone or the server is going away: try again later
        Missing,    // a table, schema or column does not exist
        Data,       // the data was refused (data exception, integrity constraint)
        Other,      // anything else (rights, locks, resources): try again later
    };

    Fault fault = None;
    QByteArray sqlstate;
    QString message;
    std::shared_ptr<pg_result> res;

    bool ok() const { return fault == None; }
    int rows() const;
    QByteArray value(int row, int col) const;
    bool isNull(int row, int col) const;

    static Fault classify(const QByteArray& sqlstate);
};

class PgLink
{
public:
    PgLink() = default;
    ~PgLink();
    PgLink(const PgLink&) = delete;
    PgLink& operator=(const PgLink&) = delete;

    bool open(const PgParams& params, QString* error);
    void close();
    bool isOk() const;
    int socket() const;

    PgResult exec(const QByteArray& sql);
    // Values in text form; a null QByteArray is SQL NULL.
    PgResult exec(const QByteArray& sql, const QVector<QByteArray>& values);
    // COPY ... FROM STDIN with the whole data; sent in pieces.
    PgResult copyIn(const QByteArray& sql, const QByteArray& data);
    // The same with data made while it is sent: next fills the chunk it is given (emptied before
    // each call) and returns false once there is nothing more.
    PgResult copyIn(const QByteArray& sql, const std::function<bool(QByteArray& chunk)>& next);

private:
    PgResult fromResult(pg_result* r, bool wantTuples);
    PgResult linkFault(const QString& what);

    pg_conn* conn = nullptr;
};
