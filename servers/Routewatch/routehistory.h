#pragma once

// The route history: the route check replayed over the archived positions of one object, as
// table rows of check-point events with a summary per route (complete cycles and, verbose, the
// time spent on them). Runs on a worker thread over its own connection and its own copies of the
// routes and graphic objects; it touches no live check state and writes nothing to the database.
//
// Answer of one object: qint32 object id; header rows 1 and 3; per route its event rows (kind 2)
// and, when it has sections, its summary row (kind 4); qint32 0. A row: qint32 kind, bool,
// qint32 colour (rgba), QStringList cells.

#include "servers/Routewatch/routewatch.h"
#include "servers/reckonengine/progress.h"

#include <QHash>
#include <QMap>
#include <QRect>
#include <QSet>
#include <QSqlDatabase>

#include <atomic>
#include <functional>

class RouteHistory
{
public:
    RouteHistory(const QSqlDatabase& db, qint64 now, const QSet<int>& disconnected);
    ~RouteHistory();

    // Body of "Get_history_route": the rules in force now that list the object, from the moment
    // each was put in force until now. Layers outside allowedLayers are left out (all when
    // allLayers).
    void getHistoryRoute(QDataStream& out, int objectId);
    // History of one object over the given routes, whose tStart/tStop bound the replay.
    void getHistoryCommon(QDataStream& out, int objectId, const QMap<int, Route*>& routes,
                          const QMap<int, GraphObData*>& objects, Progress* progress);
    void getHistoryCommonVerbose(QDataStream& out, int objectId, const QMap<int, Route*>& routes,
                                 const QMap<int, GraphObData*>& objects, Progress* progress);

    // Progress counters of a report over several objects.
    int objectCount = 1;
    int objectIndex = 0;
    QSet<int> allowedLayers;
    bool allLayers = true;
    // Stops the replay between periods (the server is going down).
    const std::atomic<bool>* cancel = nullptr;
    // Log lines, handed to the server's thread by the caller.
    std::function<void(const QString&)> log;

    static const QRgb White = 0xffffffffu;
    static const QRgb Yellow = 0xffffff00u;

private:
    void history(QDataStream& out, int objectId, const QMap<int, Route*>& routes,
                 const QMap<int, GraphObData*>& objects, Progress* progress, bool verbose);
    int connectionTimeout(int objectId);
    const GraphObData* objectAt(const RouteSectionData* s, int x, int y, const QMap<int, GraphObData*>& objects);
    bool cancelled() const { return cancel && cancel->load(); }

    QSqlDatabase db;
    qint64 now;
    QSet<int> disconnected;
    QHash<const GraphObData*, QRect> bounds; // padded boxes of the objects met so far
};
