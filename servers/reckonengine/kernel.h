#pragma once

// The motion analysis engine of one object: its archive rows over one report period become
// motion segments (stop, motion, connection gap, satellite loss) and per-interval totals
// (distances, motion, parking and no-data time, satellite loss, archive share, engine time,
// norm fuel). A report builds one engine per object after reading the object's rows, sets its
// thresholds, runs one pass sequence, reads the lists and destroys it.
//
// Rows come as a RowTable in ascending time with the columns "time_unix", "X", "Y", "Speed",
// "Course", "Sat" and, where selected, "type", "sens_145", "sens_143", "sens_20", "fuellevel",
// "sens_164", "sens_165". The engine reads each column by index, once per row and pass.

#include "servers/reckonengine/motionrecords.h"
#include "servers/reckonengine/progress.h"
#include "servers/reckonengine/rowtable.h"

#include <QHash>
#include <QList>
#include <QMultiMap>
#include <QObject>
#include <QPoint>
#include <QVector>

#include <atomic>

class kernel : public QObject
{
    Q_OBJECT
public:
    kernel(const RowTable* rows, int periodFrom, int periodTo, const DateList& dates, double wheelspin);
    ~kernel() override;

    void setProgress(Progress* p) { progress = p; }
    void setStopped(const std::atomic_bool* flag) { stopped = flag; }
    void setNeedDisconnect(bool on) { needDisconnect = on; }
    void setNeedSat(bool on) { needSat = on; }
    void setNeedOutputDisconnect(bool on) { needOutputDisconnect = on; }
    void setNeedOutputSat(bool on) { needOutputSat = on; }
    void setIsMobil(bool on) { isMobil = on; }
    void setIsSens_145(bool on) { isSens_145 = on; }
    void setIsSens_143(bool on) { isSens_143 = on; }
    void setMinParkingTime(int seconds) { minParkingTime = seconds; }
    void setMotionDetalization(int seconds) { motionDetalization = seconds; }
    void setMinSpeed(int kmh) { minSpeed = kmh; }
    void setMaxSpeed(int kmh) { maxSpeed = kmh; }
    // time-out = minutes * 60 + 1 s; the maximum speed becomes a whole number.
    void setTimeConnect(int minutes);
    void setConsumptionRate(const QMultiMap<int, double>& rates) { consumptionRate = rates; }
    // Whether calculateMotion keeps the running totals of each row (mileageByRow, sens145ByRow,
    // sens143ByRow); only the route data and report 29 read them, so reports leave them off.
    void setRunningTotals(bool on) { runningTotals = on; }

    // Pass sequences; each prepares the lists itself, so the engine must be fresh.
    void Report2(bool mobile, bool sens145);
    void Report3(bool mobile, bool sens145);
    void Report31(bool mobile, bool sens145);

    // Single passes (after getLists()).
    virtual void getLists();
    void calculateMotion();
    void calculateSat();
    void calculateArchive();
    void getSensorWorkingTime(QList<double>& out, int sensor);
    void calculateConsumption();
    void calculateConsumptionUsingMotoTimeOnly();

    // Runs of rows whose "sens_3" is strictly above limit ("time_unix", "sens_1", "sens_2",
    // "sens_3" in ascending time). Posts 5 + 90 * row / rows before each row.
    static QList<speeding> CalculateSpeeding(const RowTable* rows, int limit, Progress* progress,
                                             const std::atomic_bool* stop);

    static double formatDouble(double v);
    static double DistanceBetweenPoints(const QPoint& a, const QPoint& b);
    static double Angle(const QPoint& a, const QPoint& b, const QPoint& c);
    static double Delta(const QPoint& a, const QPoint& b, const QPoint& c);

    // Settings (read by tests and callers).
    int timeConnect = 180;
    double maxSpeed = 250.0;
    double minSpeed = 0.0;
    qint32 minParkingTime = 0;
    qint32 motionDetalization = 0;
    bool needDisconnect = true;
    bool needSat = true;
    bool needOutputDisconnect = true;
    bool needOutputSat = true;
    bool isMobil = false;
    bool isSens_145 = false;
    bool isSens_143 = false;
    bool runningTotals = false;
    double wheelspin = 1.05;
    int periodFrom = 0;
    int periodTo = 0;

    // Results.
    DateList dates;
    QVector<Segment> segments;
    QList<int> workStartTime;
    QList<int> workEndTime;
    QList<double> mileage;
    QList<double> trackDistance;
    QList<double> odometerDistance;
    QList<double> parkingTime;
    QList<double> motionTime;
    QList<double> noDataTime;
    QList<double> noSatTime;
    QList<double> archivePercent;
    QList<double> sensorWorkTime;
    QList<double> fuelConsumption;
    QList<double> workStartFuel;
    QList<double> workEndFuel;
    QList<double> dataTime;
    QList<QPoint> firstPoint;
    QList<QPoint> lastPoint;
    QList<QPoint> startPoint;
    // Running totals, one entry per row of the model (a later pass rewrites the rows it walks):
    // the mileage credits in km, and the seconds with sensor 145 and with sensor 143 on. By row
    // time, the last row of a second gives that second's total.
    QVector<double> mileageByRow;
    QVector<int> sens145ByRow;
    QVector<int> sens143ByRow;
    // mileageByRow keyed by row time.
    QHash<int, double> mileageByTime() const;
    QMultiMap<int, double> consumptionRate;

protected:
    bool isStopped() const { return stopped && stopped->load(std::memory_order_relaxed); }
    void post(int percent)
    {
        if (progress)
            progress->setCurProgress(percent);
    }
    // First interval at or after i that contains t; the last interval when none does.
    int searchInterval(int i, int t) const;
    void sensor145Correction();

    const RowTable* model = nullptr;
    const std::atomic_bool* stopped = nullptr;
    Progress* progress = nullptr;
};
