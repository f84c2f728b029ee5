#pragma once

// Reads a "Get_routes" answer with the layout the fast track player reads: ten items, Qt's own
// container stream forms.

#include "common/records.h"
#include "testsupport/testdb.h"

#include <QDataStream>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSqlQuery>

struct Routes
{
    QMap<int, QList<short>> sensorTypes;
    QMap<int, QMap<unsigned int, QMap<int, New_Sens>>> samples;
    QMap<int, QHash<int, double>> mileage;
    QMap<int, QList<MessageProp>> events;
    qint32 timeConnect = -100;
    QMap<int, QHash<int, double>> mileageNo145;
    QMap<int, QHash<int, int>> time145;
    QMap<int, QHash<int, int>> time143;
    QMap<int, int> workStart;
    QMap<int, int> workEnd;

    // True when the bytes hold exactly the ten items.
    bool read(const QByteArray& data)
    {
        QDataStream in(data);
        in.setVersion(QDataStream::Qt_4_5);
        in >> sensorTypes >> samples >> mileage >> events >> timeConnect >> mileageNo145 >> time145 >> time143 >> workStart
            >> workEnd;
        return in.status() == QDataStream::Ok && in.atEnd();
    }
};

// Holds "Sensors" locked from a connection of its own, so that a route request waits in the
// database; released when it goes out of scope (also when a check fails first).
class SensorsLock
{
public:
    explicit SensorsLock(TestDatabase& tdb)
        : tdb(tdb)
        , db(QSqlDatabase::cloneDatabase(tdb.db(), QStringLiteral("sensors_lock")))
    {
        locked = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN"))
            && QSqlQuery(db).exec(QStringLiteral("LOCK TABLE \"Sensors\" IN ACCESS EXCLUSIVE MODE"));
    }
    ~SensorsLock() { release(); }
    bool isLocked() const { return locked; }
    // Statements of this database waiting on a lock.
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
        QSqlDatabase::removeDatabase(QStringLiteral("sensors_lock"));
    }

private:
    TestDatabase& tdb;
    QSqlDatabase db;
    bool locked = false;
};
