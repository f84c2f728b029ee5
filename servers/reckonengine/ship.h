#pragma once

// The vessel engine: the motion engine's lists plus, per report interval, fuel and working time
// of two main engines, three diesel generators and the boiler, main engine and shaft revolutions,
// average speed, motion along and against the river line and the fuel the main engines should
// burn by their calibration fits. One Ship serves one object of one request, on the report's
// thread.
//
// Rows: "time_unix", "X", "Y", "Speed", "Course", "Sat" and the ship sensors "sens_117",
// "sens_118", "sens_119", "sens_121", "sens_145", "sens_162" to "sens_165", "sens_172" to
// "sens_174" as the report selects them; a column not selected reads as 0.

#include "servers/reckonengine/kernel.h"
#include "servers/reckonengine/leastsquaremethod.h"

#include <QMap>
#include <QPoint>

#include <functional>

class Ship : public kernel
{
    Q_OBJECT
public:
    // The river line near a position: vertices of the map's river objects in object and vertex
    // order (x longitude, y latitude, 1e-7 degree).
    using RiverLine = std::function<QList<QPoint>(int x, int y)>;

    Ship(const RowTable* rows, int periodFrom, int periodTo, const DateList& dates);
    ~Ship() override;

    void setFuelBoler(double kgPerHour) { fuelBoler = kgPerHour; }
    void setFuelDensity(double kgPerLitre) { fuelDensity = kgPerLitre; }
    void setFuelFromRevolutionsLeft(const LeastSquareMethod& f) { fuelFromRevolutionsLeft = f; }
    void setFuelFromRevolutionsRight(const LeastSquareMethod& f) { fuelFromRevolutionsRight = f; }
    void setFuelFromRevolutionsLeftIdle(const LeastSquareMethod& f) { fuelFromRevolutionsLeftIdle = f; }
    void setFuelFromRevolutionsRightIdle(const LeastSquareMethod& f) { fuelFromRevolutionsRightIdle = f; }
    void setRiverLine(RiverLine f) { riverLine = std::move(f); }

    void getLists() override;

    // Passes (after getLists()).
    void calculateRevolutions();
    void calculateAverageSpeed();
    void calculateConsamptionMain(const QString& name);
    void calculateConsamptionMainPerH();
    void calculateConsamptionDiselPerH();
    void calculateConsamptionFromRevolutionsl();
    void calculateFuelBoler();
    void calculateConsamptionDisel(const QString& name);
    void calculateWorkingTimeBoler();
    void calculateWorkingTimeDisel(const QString& name);
    void calculateMotionTimeRiverSea();

    // Report pass sequences; each starts with getLists().
    void Report17();
    void Report18();
    void Report23(bool needMovementDirection);
    void Report25(bool needRiver);

    // Cosine of the angle between p1->p2 and p3->p4 on a local grid of centimetres; 0 when
    // either vector has no length.
    static double AngleBetweenVectors(const QPoint& p1, const QPoint& p2, const QPoint& p3, const QPoint& p4);

    QList<double> consumptionMainLeft;
    QList<double> consumptionMainRight;
    QList<double> consumptionPerHourMainRight;
    QList<double> consumptionPerHourMainLeft;
    QList<double> workTimeMainLeft;
    QList<double> workTimeMainRight;
    QList<double> consumptionDiselLeft;
    QList<double> consumptionDiselRight;
    QList<double> consumptionDiselThird;
    QList<double> consumptionPerHourDiselLeft;
    QList<double> consumptionPerHourDiselRight;
    QList<double> consumptionPerHourDiselThird;
    QList<double> workTimeDiselLeft;
    QList<double> workTimeDiselRight;
    QList<double> workTimeDiselThird;
    QList<double> workTimeBoler;
    QList<double> consumptionBoler;
    QList<int> revolutionsMainLeft;
    QList<int> revolutionsMainRight;
    QList<int> revolutionsShaftLeft;
    QList<int> revolutionsShaftRight;
    QList<double> averageSpeed;
    QList<double> motionTimeRiverAlong;
    QList<double> motionTimeRiverAgainst;
    QList<double> motionTimeSea;
    QList<double> expectedConsumptionLeft;
    QList<double> expectedConsumptionRight;
    QMap<double, double> riverAlongMarks;
    QMap<double, double> riverAgainstMarks;
    double fuelDensity = 0.828;
    double fuelBoler = 5;
    LeastSquareMethod fuelFromRevolutionsLeft;
    LeastSquareMethod fuelFromRevolutionsRight;
    LeastSquareMethod fuelFromRevolutionsLeftIdle;
    LeastSquareMethod fuelFromRevolutionsRightIdle;

private:
    // The shared row-to-interval walk: row(j, k, t) for every row, close(k, final) when a row
    // leaves interval k (final false) and once after the last row (final true).
    void walk(const std::function<void(int j, int k, int t)>& row, const std::function<void(int k, bool final)>& close);
    // Per interval, each engine's fuel per working hour into out; 0 without working time.
    struct PerHour
    {
        QList<double>* out;
        const QList<double>* fuel;
        const QList<double>* hours;
    };
    void perHour(std::initializer_list<PerHour> engines);
    bool isDay(int k) const { return qint64(dates.end(k)) - dates.begin(k) == 86400; }
    double intervalHours(int k) const { return (double(dates.end(k)) - dates.begin(k)) / 3600.0; }
    int col(const char* name) const;

    RiverLine riverLine;
};
