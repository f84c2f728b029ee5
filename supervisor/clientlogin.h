#pragma once

// The per-user database login that "Get_connection" hands to a GUI client: its name, derived
// from the client role and the user id only, a new random password for every hand-out, and the
// SCRAM-SHA-256 verifier of that password that PostgreSQL stores, so the password itself never
// reaches the database server or any log. The role is made by api.client_login_set
// (db/schema.d/80-clientlogins.sql).

#include <QByteArray>
#include <QList>
#include <QString>

class ClientLogin
{
public:
    // "<clientRole>_<databaseOid>_<userId>": roles are the whole cluster's, so two sites' users of
    // one id never share a login, even under one client role. Empty for a user id that is no
    // user's (0 and below), a database oid of 0, a client role that is not a plain lower-case
    // name, or when the name would pass PostgreSQL's 63 bytes.
    static QString loginName(const QString& clientRole, quint32 databaseOid, int userId);
    // 32 characters of base64url from 24 bytes of the system's secure random source.
    static QString newPassword();
    // "SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>" (RFC 5802, 7677) of an ASCII
    // password; a fresh 16-byte salt when salt is empty.
    static QString scramVerifier(const QString& password, QByteArray salt = QByteArray(), int iterations = 4096);
    // The sessions of the client role's logins on the database (PostgreSQL's processes of this
    // machine, titled "postgres: <login> <database> ...") to end because the login's sessions
    // together hold more private memory than limitKb (a session's parallel workers, titled
    // "parallel worker for PID <session>", count as its own): its largest, until the rest holds
    // no more.
    // A database on another machine has no such processes here: none.
    static QList<int> sessionsOverMemory(const QString& clientRole, quint32 databaseOid, const QString& database,
                                         qint64 limitKb, const QString& procDir = QStringLiteral("/proc"));
};
