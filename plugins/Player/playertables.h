#pragma once

// The archive reading behind Player's tables: the sensors of one track point, the statements and
// page rows of the packets and logs cursors, the points of one parking and the search of the
// parking table by play time. Static helpers without widgets, so that they run against a test
// database as they run in the plug-in. Statements take only numbers of the program: single-row
// reads bind them, cursor texts (which cannot be prepared) carry them as decimal integers.

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

#include "plugins/track/playdata.h"
#include "plugins/track/traceviewer.h"

class QAbstractItemModel;
class QSqlQuery;
class QSqlQueryModel;
class QSqlRecord;
class QStandardItem;
class QStandardItemModel;

class PlayerTables
{
public:
    // Makes the object cell of a row (Player::createObjItem in the plug-in).
    using ObjectCell = std::function<QStandardItem*(int id)>;

    static constexpr int TimeRole = TraceViewer::RoleTime;     // Unix time of a time cell
    static constexpr int ObjectRole = TraceViewer::RoleObject; // id of an object cell

    // -- sensors of a point --
    // Fills point->sensors from the object's record at exactly point->time (the first by id_time)
    // and its configured sensor numbers. The record query runs on recordModel, which keeps the
    // result. No record at that second adds nothing; a failing statement or connection leaves the
    // list as it was and gives false with the reason for the log.
    static bool querySensors(QSqlDatabase db, QSqlQueryModel* recordModel, PlayData* point,
                             QString* error = nullptr);
    // The sensors one record gives for the configured numbers (kind 'a' leaves out 30 and 55;
    // a missing or NULL column gives none; equal entries once).
    static void appendSensors(const QSqlRecord& record, const QList<int>& numbers, QList<Sensor>* sensors);

    // -- packets and logs --
    static QString condTimeUnix(uint from, uint to);
    static QString condObject(int id);
    // The "FROM ... WHERE ..." text of the packets and logs cursors, and their order parts.
    static QString packetsFromWhere(uint from, uint to, const QList<int>& objects);
    static QString packetsOrder();
    static QString logsFromWhere(uint from, uint to, const QList<int>& objects);
    static QString logsOrder();
    // Refill a model from one fetched page (an inactive page leaves it empty, with headers).
    static void fillPackets(QStandardItemModel* model, QSqlQuery* page, const ObjectCell& objectCell);
    // logins: the logins the client knows by user id; a user it does not know is "user <id>".
    // The servers' lines are shown in the client's language, the users' as they wrote them.
    static void fillLogs(QStandardItemModel* model, QSqlQuery* page, const ObjectCell& objectCell,
                         const QHash<qint64, QString>& logins = {});
    // A log text without its first "{...}" event code.
    static QString logMessage(const QString& text);
    static QString hexText(const QByteArray& bytes);
    static QString timeText(qint64 unixTime);

    // -- parkings --
    // The points of one parking: start < time <= end, with a position, in time order.
    static bool parkingPoints(QSqlDatabase db, int objectId, uint start, uint end, QList<PlayData>* points,
                              QString* error = nullptr);
    // The last of count rows, ordered by time, whose time is at or before t (-1: none). Equal
    // times never stop the search early: the last of them is found.
    static int lastAtOrBefore(int count, uint t, const std::function<uint(int row)>& timeAt);
    // The row of the shown parking table for play time t: the latest parking of objectId that
    // started at or before t, or -1.
    static int parkingRow(const QAbstractItemModel* shown, uint t, int objectId);
};
