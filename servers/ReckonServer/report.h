#pragma once

// One report request: the job that a ReportThread carries. It reads the request, opens its own
// clone of the server's connection on the job's thread, computes the report named by its
// command and sends progress and one result through sendData (queued to the main thread).
//
// Every statement carries the tag "/*ID=<request id>*/" and binds its values. A cancel sets
// stopped and cancels the statement running on this job's own backend (libpq cancel request),
// nothing else. A failed statement is logged (report, object, database text) and read as no
// rows. An answer that would not fit a bus frame ends the job like a cancel, but the "KillReport"
// that ends it says why: qint32 1 and the reason as a QString, where a cancel sends qint32 0.

#include "servers/reckonengine/archivecolumns.h"
#include "servers/reckonengine/jobconnection.h"
#include "servers/reckonengine/kernel.h"
#include "servers/reckonengine/ship.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <QVector>

#include <atomic>

// One request's stream and its answer's, both of stream version 11, with the period, the
// objects and the intervals that most requests begin with.
struct Exchange
{
    explicit Exchange(const QByteArray& request);
    QByteArray answer;
    QDataStream out;
    QDataStream in;
    qint32 from = 0;
    qint32 to = 0;
    QList<int> objects;
    DateList dates;
};

class Report : public QObject
{
    Q_OBJECT
public:
    // Largest result payload: the action frame (and the supervisor's frame to the client)
    // around it must stay within the bus limit of 50,000,000 bytes.
    static constexpr qint64 MaxAnswerBytes = 50000000 - 4096;

    Report(const QByteArray& command, const QByteArray& request, int id);
    ~Report() override;

    // On the job's thread: clones source under "Report_connection_<id>_<uuid>" and opens it.
    bool openDataBase(const QSqlDatabase& source);
    // On the job's thread, last: closes the connection and removes its name.
    void closeDataBase();
    void run();

    // Main thread: sets the flag and cancels the job's running statement on the server.
    void cancelled();
    // Main thread: asks the server again to cancel whatever the job runs now (a statement that
    // began just after the first request).
    void cancelStatement();

    bool isStopped() const { return stopped.load(); }

    // Zone entries and exits of one object over [from, to), over all zones, from its own archive
    // statement (rows with a position and a zone status below 2): {entries, exits}. The second
    // counts only events seen at live records. A failed statement gives {0, 0}; a cancel the
    // counts reached so far.
    QList<int> find_zones_entries(int from, int to, int objectId);
    QList<int> find_zones_entries_r(int from, int to, int objectId);
    // The walk of both over the zone of each row in time order; live marks live records and is
    // only read when liveOnly is set.
    static QList<int> zoneEntries(const QVector<qint64>& zones, const QVector<bool>& live, bool liveOnly,
                                  const std::atomic_bool* stop = nullptr);
    int requestId() const { return idConnect; }
    QByteArray commandName() const { return command; }
    // Test hook: the answer limit.
    static void setAnswerLimit(qint64 bytes);
    // Test hook: the ini that holds the season boundaries (default
    // "<application dir>/Settings/Report_Server1.ini"); empty restores the default.
    static void setSeasonFile(const QString& path);
    // Test hook: the ini whose group "MapQav" names the map database of the river line (default
    // "<application dir>/Settings/Report_Server1.ini"); empty restores the default.
    static void setMapSettingsFile(const QString& path);

    // Object settings read on the job's connection (public for the fuel reports and tests).
    // Calibration tables "key:value;key:value|key:value;..." into two maps, every value times
    // factor; entries without two numbers are skipped, the maps are not cleared first.
    void getCalibrationData(int objectId, double factor, QMap<double, double>* first, QMap<double, double>* second);
    void getCalibrationIdleData(int objectId, double factor, QMap<double, double>* first, QMap<double, double>* second);
    void getCalibrationDataPassport(int objectId, double factor, QMap<double, double>* first, QMap<double, double>* second);
    // Per interval: the motion rate per 100 km inserted first, the standing rate per hour
    // second, of the season in which the interval starts.
    QMultiMap<int, double> getConsumptionRate(int objectId, const DateList& dates);

    // Shared helpers, public for tests.
    static double formatDouble(double x);
    static double sumList(const QList<double>& list);
    // sumList, but -1 (no data) when no entry is a figure (every one negative, or none).
    static double totalOf(const QList<double>& list);
    // The total of fuel used per interval, where a figure below zero is a fault to show, not
    // no data: only -1 says none; -1 when every interval says none.
    static double usedTotalOf(const QList<double>& list);
    static double ConvertToMetric(double x);
    static double DistanceBetweenPoints(const QPoint& p1, const QPoint& p2);

    std::atomic_bool stopped{false};
    Progress progress;

signals:
    void sendData(QByteArray command, QByteArray data, QColor colour, int id);

private:
    friend class ReportAccess;

    // Report functions, one per command number; those not built here answer nothing.
    void Report_1(QByteArray command, QByteArray request, int idConnect);
    void Report_2(QByteArray command, QByteArray request, int idConnect);
    void Report_3(QByteArray command, QByteArray request, int idConnect);
    void Report_4(QByteArray command, QByteArray request, int idConnect);
    void Report_5(QByteArray command, QByteArray request, int idConnect);
    void Report_6(QByteArray command, QByteArray request, int idConnect);
    void Report_12(QByteArray command, QByteArray request, int idConnect);
    void Report_13(QByteArray command, QByteArray request, int idConnect);
    void Report_20(QByteArray command, QByteArray request, int idConnect);
    void Report_21(QByteArray command, QByteArray request, int idConnect);
    void Report_24(QByteArray command, QByteArray request, int idConnect);
    void Report_31(QByteArray command, QByteArray request, int idConnect);
    void Report_33(QByteArray command, QByteArray request, int idConnect);
    // System messages and fuel (fuelreports.cpp).
    void Report_8(QByteArray command, QByteArray request, int idConnect);
    void Report_9(QByteArray command, QByteArray request, int idConnect);
    // Vessel reports (shipreports.cpp).
    void Report_17(QByteArray command, QByteArray request, int idConnect);
    void Report_18(QByteArray command, QByteArray request, int idConnect);
    void Report_19(QByteArray command, QByteArray request, int idConnect);
    void Report_23(QByteArray command, QByteArray request, int idConnect);
    void Report_25(QByteArray command, QByteArray request, int idConnect);
    void Report_27(QByteArray command, QByteArray request, int idConnect);
    void Report_32(QByteArray command, QByteArray request, int idConnect);
    // Sensor and card reports (sensorreports.cpp).
    void Report_26(QByteArray command, QByteArray request, int idConnect);
    void Report_28(QByteArray command, QByteArray request, int idConnect);
    void Report_29(QByteArray command, QByteArray request, int idConnect);
    void Report_30(QByteArray command, QByteArray request, int idConnect);

    // A vessel's rows over [from, to] (or [from, to)): the motion columns, "type" when asked for,
    // and the sensors listed.
    QString shipStatement(const QList<int>& sensors, bool endIncluded, bool withType = false);
    // The boiler's fuel per working hour ("kotel"), 6.8 without the property.
    double boilerFactor(int objectId);
    // Vertices of the river objects (map layer 50) within 2 km of the point, from the map
    // database of the "MapQav" settings.
    QList<QPoint> getLayerPoints(int x, int y);
    void setUpShip(Ship& s, int id);
    // One vessel of a fuel report: its id, the user's right on it and its boiler factor.
    struct ShipStep
    {
        int id = 0;
        bool ok = false;
        double boiler = 6.8;
    };
    // The engine of a vessel step, with its boiler factor and the fuel density.
    void setUpShip(Ship& s, const ShipStep& step, double density);
    // A vessel's rows of the period with the sensors listed; none without the right (ok false).
    void loadShipRows(RowTable& rows, const Exchange& io, int id, bool ok, const QList<int>& sensors);
    // Step i's vessel of a fuel report: the right and boiler factor, then its rows between the
    // progress marks loading and loaded. False when the job stopped during the load.
    bool loadShipStep(const Exchange& io, int i, const QList<int>& sensors, int loading, int loaded, RowTable& rows,
                      ShipStep& step);
    // Per interval: the positive fuel figures of the main engines, diesel generators and boiler.
    static QList<double> totalFuel(const Ship& s);
    // Report 25's time steps: closing times and the ten curve vectors.
    struct GraphBlock
    {
        QVector<double> times;
        QVector<double> curves[10];
    };
    static GraphBlock graphSteps(const RowTable& rows, const QList<bool>& curves, int detail, const std::atomic_bool* stop,
                                 Progress* progress);
    // Report 27's band fuel: cut to thousandths, one added, cut to hundredths.
    static double bandFuel(double v);
    // Report 27's revolution bands of both main engines.
    static void revolutionBands(const RowTable& rows, qint64 min, qint64 max, qint64 step, double density,
                                const std::atomic_bool* stop, QList<int> seconds[2], QList<double> fuel[2], QList<int>& lower,
                                QList<int>& upper);
    // Report 29's distance by row time from the motion engine.
    QHash<int, double> distanceTable(int id, int from, int to);
    void routeStatistics(const QByteArray& command, const QByteArray& request, bool withModel);

    // Statements.
    QString tag() const;
    bool exec(QSqlQuery& q, const QString& sql, const QVariantList& binds, int objectId);
    bool loadRows(RowTable& rows, const QString& sql, const QVariantList& binds, int objectId);
    int countRows(const QString& sql, const QVariantList& binds, int objectId);
    // The archive column "sens_<n>" or, before the archive writer has met that sensor, NULL
    // under the same name.
    QString sensorColumn(int n, const QString& prefix = QStringLiteral("sens_"));
    QString sensorRef(int n, const QString& prefix = QStringLiteral("sens_"));
    // The archive rows of a motion report: a vehicle's columns ([from, to), optional engine,
    // odometer and fuel level columns) or a ship's ([from, to]).
    QString motionStatement(bool ship, const QString& speedExpr, bool sens145, bool sens20, const QString& fuelLevel);
    struct MotionSetup
    {
        bool mobile = true;
        bool sens145 = false;
        int odometer = 0;
        bool tank150 = false;
        bool tank151 = false;
        int type6 = 0;
        double wheelspin = 1.05;
    };
    // Probes an object and reads its motion rows over [from, to): the ship probe over shipTypes;
    // for a vehicle the engine probe (only when engine is asked for), the odometer probe and,
    // with fuel, the tank probes and, with six, the type-6 probe; a ship always counts its engine.
    // Posts afterProbes once the ship probe is done. False when the job stopped on the way.
    bool motionRows(int id, int from, int to, const QList<int>& shipTypes, bool engine, bool fuel, bool six, int afterProbes,
                    MotionSetup& m, RowTable& rows);
    // A motion engine over rows with the job's progress, cancel flag and the object's time-out.
    void setUp(kernel& k, int id);

    // Statistics of report 1 over one object's rows: changes of a column into a value of to from
    // a value of from, counted live and from the black box; values outside both lists are
    // passed over (a sensor's value) or taken as the last one (a status).
    QList<int> transitions(const RowTable& rows, const QString& column, const QList<int>& from, const QList<int>& to,
                           bool everyValue);
    QList<int> sensorStatistic(const RowTable& rows, int number, const QList<int>& from, const QList<int>& to);
    QList<int> statusStatistic(const RowTable& rows, int number, const QList<int>& from, const QList<int>& to);
    QList<int> loopStatistic(const RowTable& rows, int number);
    QMap<QString, QList<int>> zoneStatistic(const RowTable& rows, bool entering);
    QString zoneName(int zoneId, bool* known = nullptr);
    // An object's rows with a position and its zone sensor over [from, to); without allStates
    // only those inside or outside a zone. No rows for an object the user may not see.
    void zoneRows(RowTable& rows, int id, int from, int to, bool allStates);
    QList<int> zoneEntriesOf(int from, int to, int objectId, bool liveOnly);
    QPoint getLastCoordinate(int time, int objectId);
    QHash<int, QString> zoneNames;

    // Object settings.
    bool allowed(int objectId);
    bool layerAllowed(int layerId);
    int getTime_connect(int objectId);
    double wheelspinOf(int objectId);
    int probe(int objectId, const QList<int>& types);
    QString propertyText(int objectId, const QString& name, bool* found = nullptr);
    // The rows (level, amount; NaN for no amount) of a fuel-event function per interval.
    struct FuelRows
    {
        bool ok = false;
        QVector<QPair<double, double>> rows;
        QVector<int> silences; // per row: the seconds of the silence an event went across, else 0
    };
    QList<FuelRows> fuelRows(const QString& function, const DateList& dates, int objectId);
    // The rows of api.get_filling and of api.get_discharge per interval, from one statement
    // over every interval (one pass of the database per interval for both kinds).
    void fuelRowsOfBoth(const DateList& dates, int objectId, QList<FuelRows>* fillings, QList<FuelRows>* discharges);
    // Starting level plus the fillings of at least minFilling less the final level; below 0 when
    // the level rose by more than the fillings counted.
    static double consumptionOf(const FuelRows& f, double minFilling);
    // The amounts of at least minAmount.
    static double eventsOf(const FuelRows& f, double minAmount);
    // The longest silence an event of at least minAmount went across, in seconds; 0 for none.
    static double silenceOf(const FuelRows& f, double minAmount);
    // Fuel used per interval; -1 for an interval whose fuel statement failed.
    QList<double> calculateConsumption(const DateList& dates, int objectId, double minFilling);
    void readCalibration(int objectId, const QString& property, double factor, QMap<double, double>* first,
                         QMap<double, double>* second);

    // Request reading: false (logged) when malformed. Intervals that end before they start
    // mark the stream corrupt and give the reason for "KillReport".
    bool malformed(const QDataStream& in, const char* what);
    bool readDates(QDataStream& in, DateList& dates);
    // The period, then the object list and the intervals when asked for.
    void readHead(Exchange& x, bool objects, bool dates);
    // The answer so far still fits a frame; otherwise logs and ends the job like a cancel.
    bool fits(const QByteArray& answer);
    void send(const QByteArray& answer);

    QByteArray command;
    JobConnection connection;
    QSqlDatabase& database = connection.db();
    QByteArray request;
    int idConnect = 0;
    bool failed = false;
    // Why the job ended without its answer, when it was not cancelled.
    QString endReason;

    QHash<int, bool> access;
    QHash<int, bool> layerAccess;
    ArchiveColumns archiveColumns;
    bool archiveColumnsRead = false;
    QString reportName;
};
