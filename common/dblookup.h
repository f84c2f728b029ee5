#pragma once

// Small database look-ups shared by the servers: user and command texts by id, and the last
// known state of an object read back from the archive.
//
// All of them work on a connection the caller opened. Every value goes to the database as a
// bound parameter; the only names built into a statement are the archive columns
// sens_N/status_N, made from the int16 sensor numbers of the record.

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include "common/records.h"

// "Login" of the "Connections" row whose "Id" is id; empty when there is none.
// When error is given and no value is returned it receives the query's last error: of type
// NoError when the query ran but found no row, the database error when it failed.
QString userNameByID(unsigned int id, QSqlDatabase db, QSqlError* error = nullptr);

// "Description" of that row; same contract as userNameByID.
QString userDescByID(unsigned int id, QSqlDatabase db, QSqlError* error = nullptr);

// "Admin" of that row; false when there is none (or it is null).
bool userIsAdminByID(unsigned int id, QSqlDatabase db, QSqlError* error = nullptr);

// "Description" of the object's command named name (UTF-8). The name matches literally:
// '%' and '_' in it are not wildcards. When several rows match, the lowest "Id" wins.
QString descCommandByName(unsigned int objectId, QByteArray name, QSqlDatabase db, QSqlError* error = nullptr);

// Fills rec from archive.lastdata. When rec holds no sensors, first gives it one fresh Sensor per
// "Sensors" row of the object (in "Id" order) - those stay even when no last state exists.
// A sensor whose column pair the table does not have (yet: the archive adds it on first use, and
// negative numbers never have one) keeps its value; the others are read.
// Returns true when the object's row was read; false when it has none or a query failed, rec's
// values then stay as they were.
bool readLastData(MobData& rec, const QSqlDatabase& db);

// readLastData, or the object's newest archive.master_table row where that is younger (or there
// is no last-state row): the archive writes the last states only now and then and at its stop,
// so after a restart this is where an object was last seen. The (id_object, time_unix) index
// serves the read. Same contract as readLastData.
bool readLatestState(MobData& rec, const QSqlDatabase& db);

// Fills rec from the newest archive.master_table row of the object with t - window <= time_unix < t
// (the lower bound computed in unsigned 32-bit arithmetic, so a window larger than t selects
// nothing). Loads the sensor list as readLastData does. Returns whether a row was found.
bool readPrevData(MobData& rec, unsigned int t, unsigned int window, const QSqlDatabase& db);
