#pragma once

// The clients' read-only database account on a test database: a login role of its own with the
// rights of scripts/lib/client-role.sql, and a QPSQL connection made with it, as a GUI client's
// plug-in connects with the parameters it received. Dropped with its rights on destruction.
// Header only; needs TESSIL_SOURCE_DIR (add_module_test defines it).

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QUuid>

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
        if (!role.isEmpty()) {
            tdb->exec(QStringLiteral("DROP OWNED BY %1").arg(role));
            tdb->exec(QStringLiteral("REVOKE CONNECT ON DATABASE \"%1\" FROM %2").arg(tdb->name(), role));
            tdb->exec(QStringLiteral("DROP ROLE %1").arg(role));
        }
    }
    ClientAccount(const ClientAccount&) = delete;
    ClientAccount& operator=(const ClientAccount&) = delete;

    // Makes the role and opens the connection; false with the reason.
    bool open(QString* error)
    {
        role = QStringLiteral("client_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        QFile sql(QStringLiteral(TESSIL_SOURCE_DIR "/scripts/lib/client-role.sql"));
        if (!tdb->exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role))
            || !tdb->exec(QStringLiteral("GRANT CONNECT ON DATABASE \"%1\" TO %2").arg(tdb->name(), role))
            || !sql.open(QIODevice::ReadOnly)
            || !tdb->exec(QStringLiteral("SET tessil.client_role = '%1'").arg(role))
            || !tdb->exec(QString::fromUtf8(sql.readAll()))) {
            *error = QStringLiteral("the client role could not be made");
            return false;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(TestDatabase::host());
        db.setPort(TestDatabase::port());
        db.setUserName(role);
        db.setDatabaseName(tdb->name());
        if (!db.open()) {
            *error = db.lastError().text();
            return false;
        }
        return true;
    }

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }
    QString roleName() const { return role; }

private:
    TestDatabase* tdb;
    QString connection;
    QString role;
};
