#pragma once

// The operative check server (bus name "Routewatch1"). Takes the record stream from the monitoring
// server, checks every live position against the route check rules in force, tells operators of
// entries, exits and lateness, stamps the route state into each record (sensor 52) and hands it
// on to the archive "DOvariro1"; passes information messages on to the archive and "Mailherald1";
// writes alarms for positions in alarm zones; answers the operative plug-ins.
//
// Threads: one. Timers: the schedule tick (30 s) and the object-name reload (10 min); both
// intervals and the clock can be set for tests.

#include "bus/tserverplugin.h"
#include "common/operative/operativerecords.h"
#include "common/records.h"

#include <QColor>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSqlDatabase>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class TMyLocalSocket;
class QSqlQuery;

// A rule or interception plan in memory: the record plus the name of its top-level layer.
struct Route : RouteData
{
    explicit Route(int id_ = 0) : RouteData(id_) {}
    QString desc;
    // Open comments of the running run of an interception plan.
    QString reason;
    QString result;
    // The section states agree with the occupancy last told to the clients.
    bool statesSynced = false;
    // Check times of the sections for one period start, computed once per period.
    quint32 cachedPeriodStart = 0;
    bool cacheValid = false;
    QVector<quint32> cachedIn;
    QVector<quint32> cachedOut;
    // Period start of the current time, kept for the second it was computed in.
    qint64 cachedNow = -1;
    quint32 cachedToday = 0;

    // Whether the rule lists the object; a set built on first use (object lists are replaced only
    // with the whole route, by the loaders).
    bool listsObject(int objectId)
    {
        if (objectSetSize != objects.size()) {
            objectSet = QSet<int>(objects.cbegin(), objects.cend());
            objectSetSize = objects.size();
        }
        return objectSet.contains(objectId);
    }

private:
    QSet<int> objectSet;
    int objectSetSize = -1;
};

// One object at one check point.
struct CheckPointState
{
    quint32 time = 0;
    qint32 deviation = 0;
    quint8 flags = 0x10;

    enum : quint8 {
        ClassMask = 0x03,
        Overdue = 0x04,
        Inside = 0x08,
        Fresh = 0x10,
        Visited = 0x20,
        Message = 0x80,
    };
};

// The running check of one object on one route.
struct CheckRes
{
    QMap<int, CheckPointState> points; // section number -> state
    quint32 periodStart = 0;
    quint32 lastTime = 0;
};

class Routewatch : public TServerPlugin
{
    Q_OBJECT
public:
    explicit Routewatch(QObject* parent = nullptr);
    ~Routewatch() override;

    bool LoadSettings(QString path);
    QSqlDatabase currentDatabase() const;

    // Timing, injectable so tests need not wait.
    void setClock(std::function<qint64()> clock) { clockFn = std::move(clock); }
    qint64 now() const;
    // How far ahead of our clock a record may be dated and still count as the object's present
    // position: the receivers' window for live records.
    static constexpr qint64 FutureWindow = 150;
    QTimer* scheduleTimer = nullptr;
    QTimer* namesTimer = nullptr;
    // Works on this connection instead of the one of the ini (tests).
    void useDatabase(const QSqlDatabase& database) { db = database; }
    // Who may read a rule's events, in place of the database's rights (tests without one).
    void setRuleReaders(std::function<QList<int>(int layer)> readers) { ruleReadersFn = std::move(readers); }
    // Observers of every action and data frame sent (tests and benchmarks); the frames still go.
    std::function<void(const QByteArray&, const QByteArray&, const QByteArray&, int)> actionTap;
    std::function<void(uchar, const QString&, const QByteArray&)> dataTap;

    // Record handling.
    void WriteToArchive(const MobData& m, const QByteArray& packet, uchar kind, qint8 flag = 0);
    // rule: the route event's rule, whose layer's readers alone may read the line (0: none).
    void WriteToLog(const MobData& m, const QByteArray& text, uchar level, int rule = 0);
    static QByteArray mobdata2bytearray(const MobData& m);
    // The commands taken that change what is stored, and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    void handleRecord(const MobData& m, const QByteArray& packet, qint8 kind, qint8 flag);

    // Route check engine.
    void checkRouteGeneral(Route* route, const MobData& m, bool overdueOn, signed char kind, int& gobj, int& code,
                           bool fromTick = false);
    static bool checkOneSect(const Route* route, const RouteSectionData* sect, bool isCurrent, bool inside, quint32 t,
                             quint32 tIn, quint32 tOut, bool overdueOn, CheckPointState& st);
    static quint32 getCheckTime(const Route* route, const RouteSectionData* sect, bool out, quint32 periodStart);
    static quint32 getStartMidnight(const Route* route, quint32 t, quint32* period);
    static QRgb makeMessage(const Route* route, const RouteSectionData* sect, bool enter, quint32 tIn, quint32 tOut,
                            quint32 t, const CheckPointState& st, int type, QStringList& list);
    static QString time2Str(int seconds);
    bool calcEverySectionsState(Route* route, bool onlyChanges);
    void fixResult(MobData& m, signed char kind, int best, int code, const QByteArray& packet, qint8 flag = 0);
    // Tells the route state of update's object to the servers that feed us records (by name, as
    // "Sensors_update" for them alone), each only when it differs from what that server was told
    // last; without a named feeder, to every server as before, also only on a change.
    void tellRouteState(const MobData& update, const Sensor& state);
    static void UpdateSensor(MobData& m, const Sensor& s);
    static Sensor routeStateSensor(int best);
    // Sensor 13 (check enabled) and 49 (overdue checks on) of a record.
    static void scanFlags(const MobData& m, bool& check, bool& overdue);

    // Loading.
    // Replaces map with the current rules under root (all, or those of layers).
    bool loadMapRoutes(QMap<int, Route*>& map, int root, const QList<int>& layers);
    bool loadMapGObjs();
    bool loadMapObjsName();
    bool loadAlarmZones();
    bool loadAlarmZonesToIdConnect();
    bool loadMapLastMobData();
    void recountOccupancy(Route* route);

    // Layers and graphic objects.
    GraphObData* getGraphObjByPos(const RouteSectionData* section, int x, int y) const;
    bool objectContains(const GraphObData* o, int x, int y) const;
    // The padded bounding box that spares most containment tests (loading computes it).
    void computeBounds(const GraphObData* o);
    // The padded box of a polygon, circle or line; false when the object is not boxed so.
    static bool boundsOf(const GraphObData* o, QRect& box);
    // markUnwatched (the zone tree): an administrator's layer flags also carry kFlagNoAlarms on
    // each layer of which he is no watcher, since he sees every layer but gets only the alarms of
    // the zones he was given a right on.
    int getLayers(int parentId, int userId, QDataStream& out, const std::function<void(int, QDataStream&)>& content,
                  int depth = 0, bool markUnwatched = false);
    static constexpr quint8 kFlagNoAlarms = 4;
    void getAllLayers(int parentId, QDataStream& out, int depth = 0);
    // A rename with loaded is refused when the layer's name is no longer loaded; why names a
    // refused rename.
    int fixLayer(int id, const QString& desc, int parentId, bool checkable, int userId, const QString* loaded = nullptr,
                 QString* why = nullptr);
    // The new layer's row and the move of its parent's content, inside the caller's transaction;
    // its id, or -1 when a statement failed.
    int insertLayer(const QString& desc, int parentId, bool checkable);
    // Whether layer id is stored, its row held to the commit of the caller's transaction.
    bool layerHeld(int id);
    void fixGraphObjs(QDataStream& in, QDataStream& out, int userId);
    void getGraphObjs(int layerId, QDataStream& out) const;
    void getRoute(int layerId, QDataStream& out) const;
    void getAlarmZone(int layerId, QDataStream& out) const;
    static QVariant trace2Path(const GraphObData* o);
    static void path2trace(const QVariant& v, GraphObData* o);
    static QVariant arrint2sqlstr(const QList<int>& list);
    static void sqlstr2arrint(const QVariant& v, QList<int>& list);

    // Rule store.
    // Answers a triple (4, layer, reason) for each rule it did not store or delete, then (0, 0, 0).
    void fixRoutes(QDataStream& in, QDataStream& out, int userId);
    // A save's trailing rules as loaded, by layer; false when they are cut.
    static bool readLoadedRules(QDataStream& in, std::map<int, std::unique_ptr<RouteData>>& loaded);
    // Why a save of layer's rule (code > 0: a new one) made on loaded may not be stored; 0 when it may.
    int staleRule(int code, int layer, const std::map<int, std::unique_ptr<RouteData>>& loaded);
    bool rewriteRouteSects(const RouteData* route);
    int createLayersRouteGObjs(QDataStream& in, QDataStream& out, int userId);

    // Check mode.
    unsigned setCheckMode(QDataStream& request, QDataStream& answer, QMap<int, Route*>& map, int userId,
                          const QList<int>& rights, QList<int>* applied = nullptr);

    // Interception plans.
    void getPerehvat(int layerId, QDataStream& out) const;
    void loadPerehvatState(Route* plan, QDataStream& out);
    bool closePerehvatSection(QDataStream& out, int planId, int section, unsigned time, const QString& patrol,
                              const QString* from = nullptr);
    // A comment (section -1 or -2) made on the text from is refused when the stored one is no
    // longer from; why names a refused comment.
    bool fixPerehvatComments(int planId, int section, unsigned time, const QString& text,
                             const QString* from = nullptr, QString* why = nullptr);
    void loadPlanComments();
    void getPerehvatCommand(int userId, QByteArray& answerBytes);
    bool makeDefaultPlan(const QString& name);
    bool mayObservePlan(int userId, int planId);

    // Alarm zones and alarms.
    bool checkPosInAlarmZones(QList<int>& users, int x, int y) const;
    void checkPosAlarm(const QByteArray& text, const MobData& m);
    int alarmsFix(int alarm, quint32 time, int object, int status, const QString& text, quint32 x, quint32 y,
                  int user);
    bool alarmsFix(QDataStream& answer, QDataStream& request, int user);
    bool alarmsGet(QDataStream& out, int userId);
    // Adding a preset is the journal's, open to every user; deleting shared presets is the
    // administrator's (the supervisor counts as one).
    // A change of the alarm comments; true when it is to be answered (stored, or refused with why).
    bool alarmsFixComment(QDataStream& in, int userId, QString* why);
    bool replaceAlarmComment(qint32 status, const QString& replaced, const QString& text, QString* why);
    bool addOrDeleteAlarmComment(qint32 op, qint32 status, const QString& text);
    bool alarmsLoadComments(QDataStream& out);
    void fixAlarmZones(QDataStream& in, QDataStream& out, int userId);
    const char* storeAlarmZone(int op, int zone, const QList<int>& ids, const QList<int>* loaded, QList<int>& stored);
    void retryPendingAlarms();
    // Alarms waiting for the database, at most (the oldest are dropped, logged).
    void setMaxPendingAlarms(int n) { maxPendingAlarms = n; }
    int pendingAlarmCount() const { return pendingAlarms.size(); }

    // Route history, replayed on worker threads; the answer and "Progress" come back here.
    void startHistoryRoute(int objectId, int userId);
    void startHistoryReport(const QByteArray& command, QDataStream& in, int userId);
    // Waits for the histories under way and delivers their answers (tests, benchmarks).
    void waitForHistory();

    // Rights: the codes userId holds on a layer (type 2) or object (type 1).
    bool isAdmin(int userId);
    bool hasRight(int userId, int type, int objectId, const QList<int>& codes);
    // The administrators and the users with a right on the layer: those who may read its rule's
    // names. Empty when the rights cannot be read.
    QList<int> ruleReaders(int layer);

    // In-memory state.
    QMap<int, Route*> mapRoutes;
    QMap<int, Route*> mapPerehvat;
    QMap<int, GraphObData*> mapGObjs;         // owns the objects
    QMultiMap<int, GraphObData*> mapLayer2GObj; // layer -> objects (not owning)
    QHash<int, QRect> gobjBounds;             // graphic-object id -> padded bounding box
    QHash<int, QHash<int, CheckRes>> mapGenResults;
    QHash<int, QHash<int, int>> occupancy;    // route -> section number -> objects inside
    QHash<int, MobData> mapLastMobdata;
    QSet<int> listDiscon;
    QMap<int, QList<int>> mapAZone2IdGObjs;
    QMap<int, QList<int>> mapAZone2IdConnects;
    QHash<int, QByteArray> mapObjsName;
    QString daysOfWeek[7];

    bool inputDataOn = false;
    bool loadSettingsSent = false;
    QString connectionName;

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* sender);
    void NewData(uchar type, QByteArray& data, TMyLocalSocket* sender);
    void checkScheduleOnTimer();
    void reloadNames();

private:
    void send(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, int id,
              const QColor& colour = QColor(Qt::blue));
    void logSql(const QString& what, const QSqlQuery& q);
    void sendData(uchar type, const QString& name, QByteArray& payload);
    // Layer rights were written here: the supervisor, which passes a rule's section states only
    // to the users who may see the rule, reads the rights again.
    // (and every administrator's panel, whose open rights editor reads them again).
    void tellRightsChanged();
    // A saved notice to every administrator's panel.
    void noticePanels(const QByteArray& kind, const QByteArray& payload);
    // Layers were written: the shapes, rules, plans and alarm zones in memory are read again.
    void reloadLayers();
    void clearGObjs();
    const QVector<quint32>& checkTimes(Route* route, quint32 periodStart, bool out);
    // `watched`, when given, gets the layers on which the user holds a right of any kind: the
    // zones whose alarms reach him.
    QHash<int, quint8> layerFlags(int userId, QSet<int>* watched = nullptr);

    std::function<qint64()> clockFn;
    std::function<QList<int>(int)> ruleReadersFn;
    QSqlDatabase db;
    // The servers that hand us records and the route state each was told last per object; a
    // new link of a server (its restart) forgets what the old one was told.
    struct Feeder
    {
        QPointer<TMyLocalSocket> link;
        QHash<int, Sensor> told;
    };
    QHash<QByteArray, Feeder> feeders;
    QHash<int, Sensor> toldEveryone;
    void noteFeeder(TMyLocalSocket* link);
    // Loaders that failed at start are tried again on the tick.
    bool routesLoaded = false;
    bool gobjsLoaded = false;
    bool zonesLoaded = false;
    struct PendingAlarm
    {
        quint32 time;
        int object;
        QString text;
        int x, y;
        int user;
    };
    QList<PendingAlarm> pendingAlarms;
    int maxPendingAlarms = 10000;
    QThreadPool* historyPool = nullptr;
    std::atomic<bool> historyCancel{false};
    int historySerial = 0;
};
