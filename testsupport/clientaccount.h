#pragma once

// The clients' database access on a test database, as the supervisor hands it out: a client role
// with the rights of scripts/lib/client-role.sql, one user's login in it (api.client_login_set,
// with a password) and a QPSQL connection made with that login, as a GUI client's plug-in
// connects with the parameters it received. Without a user id the login is an administrator's
// of its own, who reads every object's rows. Dropped with its rights on destruction.
// Header only; needs TESSIL_SOURCE_DIR (add_module_test defines it).

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <QVariant>

#include "testsupport/testdb.h"

class ClientAccount
{
public:
    ClientAccount(TestDatabase* tdb, const QString& connectionName)
        : tdb(tdb)
        , connection(connectionName)
    {
    }
    ~ClientAccount()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(connection, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        dropRole(tdb, role);
    }
    ClientAccount(const ClientAccount&) = delete;
    ClientAccount& operator=(const ClientAccount&) = delete;

    // A client role of that name with the rights of client-role.sql; false with the reason.
    static bool makeRole(TestDatabase* tdb, const QString& name, QString* error)
    {
        QFile sql(QStringLiteral(TESSIL_SOURCE_DIR "/scripts/lib/client-role.sql"));
        if (!tdb->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(name)) || !sql.open(QIODevice::ReadOnly)
            || !tdb->exec(QStringLiteral("SET tessil.client_role = '%1'").arg(name))
            || !tdb->exec(QString::fromUtf8(sql.readAll()))) {
            *error = QStringLiteral("the client role could not be made");
            return false;
        }
        return true;
    }
    // Drops the client role, its members' logins and their rights (roles outlive the database).
    static void dropRole(TestDatabase* tdb, const QString& name)
    {
        if (!tdb || name.isEmpty())
            return;
        QSqlQuery members(tdb->db());
        members.prepare(QStringLiteral("SELECT m.rolname FROM pg_auth_members a JOIN pg_roles m ON m.oid = a.member "
                                       "JOIN pg_roles g ON g.oid = a.roleid WHERE g.rolname = ?"));
        members.addBindValue(name);
        QStringList logins;
        if (members.exec())
            while (members.next())
                logins << members.value(0).toString();
        for (const QString& login : qAsConst(logins)) {
            tdb->exec(QStringLiteral("DROP OWNED BY \"%1\"").arg(login));
            tdb->exec(QStringLiteral("DROP ROLE \"%1\"").arg(login));
        }
        tdb->exec(QStringLiteral("DROP OWNED BY %1").arg(name));
        tdb->exec(QStringLiteral("REVOKE CONNECT ON DATABASE \"%1\" FROM %2").arg(tdb->name(), name));
        tdb->exec(QStringLiteral("DROP ROLE %1").arg(name));
    }

    // Makes the role and the login of userId (0: an administrator of its own) and opens the
    // connection; false with the reason.
    bool open(QString* error, int userId = 0)
    {
        role = QStringLiteral("client_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        if (!makeRole(tdb, role, error))
            return false;
        if (userId <= 0)
            userId = tdb->scalar(QStringLiteral("INSERT INTO \"Connections\" (\"Login\", \"Admin\") VALUES (?, true) RETURNING \"Id\""),
                                 {role})
                         .toInt();
        login = QStringLiteral("%1_%2").arg(role).arg(userId);
        secret = QUuid::createUuid().toString(QUuid::Id128);
        if (userId <= 0
            || !tdb->exec(QStringLiteral("SELECT api.client_login_set(?, ?, ?, ?)"), {login, role, userId, secret})) {
            *error = QStringLiteral("the client login could not be made");
            return false;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(TestDatabase::host());
        db.setPort(TestDatabase::port());
        db.setUserName(login);
        db.setPassword(secret);
        db.setDatabaseName(tdb->name());
        if (!db.open()) {
            *error = db.lastError().text();
            return false;
        }
        return true;
    }

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }
    // The client role (grants and revokes go here) and the login of its user.
    QString roleName() const { return role; }
    QString loginName() const { return login; }
    QString password() const { return secret; }

private:
    TestDatabase* tdb;
    QString connection;
    QString role;
    QString login;
    QString secret;
};
