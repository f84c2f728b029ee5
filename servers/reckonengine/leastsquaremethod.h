#pragma once

// A quadratic y = a*x*x + b*x + c fitted to calibration points (revolutions to fuel per hour) by
// least squares, either with all three coefficients or with c held at 0. A plain value type:
// the ship engine keeps copies of its fits.

#include <QMap>

class LeastSquareMethod
{
public:
    LeastSquareMethod() = default;
    // full: a, b and c; otherwise c = 0. Too few distinct keys for the degree fit the next lower
    // degree; no points, or a result that is not finite, give 0, 0, 0.
    LeastSquareMethod(const QMap<double, double>& points, bool full);

    double a() const { return coefA; }
    double b() const { return coefB; }
    double c() const { return coefC; }
    double value(double x) const { return (x * x) * coefA + x * coefB + coefC; }
    // The curve from `from` to `to` (included when the steps reach it exactly); empty unless
    // from < to and step > 0.
    QMap<double, double> values(double from, double to, double step) const;
    // Over the keys of the fitted points.
    QMap<double, double> values(double step) const { return values(minX, maxX, step); }
    // The same with the step widened where needed so that at most maxPoints come out (a stored
    // curve may span millions of keys).
    QMap<double, double> values(double step, int maxPoints) const;
    QMap<double, double> source() const { return sourcePoints; }
    double lowestX() const { return minX; }
    double highestX() const { return maxX; }

private:
    double coefA = 0;
    double coefB = 0;
    double coefC = 0;
    double minX = 0;
    double maxX = 0;
    QMap<double, double> sourcePoints;
};
