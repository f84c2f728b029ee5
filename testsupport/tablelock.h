#pragma once

// Holds one table of the test database locked (ACCESS EXCLUSIVE, in an open transaction on a
// connection of its own), so that a statement of the code under test waits on it: the way to
// catch a job in the middle of its query and cancel it there.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include "testsupport/testdb.h"

class TableLock
{
public:
    // `table` as SQL names it, e.g. "archive.master_table" or "\"Sensors\"".
    TableLock(TestDatabase& tdb, const QString& table)
        : tdb(tdb)
        , name(QStringLiteral("table_lock_%1").arg(quintptr(this)))
        , db(QSqlDatabase::cloneDatabase(tdb.db(), name))
    {
        locked = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN"))
            && QSqlQuery(db).exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
    }
    ~TableLock() { release(); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    bool isLocked() const { return locked; }
    // Statements of the test database waiting on a lock.
    int waiting() const
    {
        return tdb.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                         "AND datname = current_database()"))
            .toInt();
    }
    void release()
    {
        if (!db.isValid())
            return;
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

private:
    TestDatabase& tdb;
    QString name;
    QSqlDatabase db;
    bool locked = false;
};
