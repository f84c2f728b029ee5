#include "servers/reckonengine/leastsquaremethod.h"

#include <cmath>

namespace {

// Solves the m x m system in place by elimination with partial pivoting. False when a pivot is
// negligible against the matrix's scale (the points do not fix that many coefficients).
bool solve(double m[3][3], double r[3], int size, double out[3])
{
    double scale = 0;
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
            scale = std::max(scale, std::fabs(m[i][j]));
    if (scale == 0)
        return false;
    for (int col = 0; col < size; ++col) {
        int pivot = col;
        for (int i = col + 1; i < size; ++i)
            if (std::fabs(m[i][col]) > std::fabs(m[pivot][col]))
                pivot = i;
        if (std::fabs(m[pivot][col]) <= 1e-12 * scale)
            return false;
        if (pivot != col) {
            for (int j = 0; j < size; ++j)
                std::swap(m[col][j], m[pivot][j]);
            std::swap(r[col], r[pivot]);
        }
        for (int i = col + 1; i < size; ++i) {
            const double f = m[i][col] / m[col][col];
            for (int j = col; j < size; ++j)
                m[i][j] -= f * m[col][j];
            r[i] -= f * r[col];
        }
    }
    for (int i = size - 1; i >= 0; --i) {
        double s = r[i];
        for (int j = i + 1; j < size; ++j)
            s -= m[i][j] * out[j];
        out[i] = s / m[i][i];
    }
    return true;
}

} // namespace

LeastSquareMethod::LeastSquareMethod(const QMap<double, double>& points, bool full)
    : sourcePoints(points)
{
    minX = 999999;
    maxX = -999999;
    // Keys scaled to at most 1 in magnitude keep the sums of x^4 comparable with the count.
    double s = 0;
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        s = std::max(s, std::fabs(it.key()));
        if (it.key() < minX)
            minX = it.key();
        if (it.key() > maxX)
            maxX = it.key();
    }
    if (points.isEmpty())
        return;
    if (s == 0 || !std::isfinite(s))
        s = 1;
    double S[5] = {0, 0, 0, 0, 0}, T[3] = {0, 0, 0};
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        const double x = it.key() / s, y = it.value();
        double p = 1;
        for (int k = 0; k <= 4; ++k) {
            S[k] += p;
            if (k <= 2)
                T[k] += p * y;
            p *= x;
        }
    }
    // Unknowns, highest power first: (a, b, c) of the full fit, (a, b) of the reduced one.
    // Powers present: full 2, 1, 0; reduced 2, 1. A singular system drops the highest power.
    QList<int> powers = full ? QList<int>{2, 1, 0} : QList<int>{2, 1};
    double coef[3] = {0, 0, 0};
    bool solved = false;
    while (!powers.isEmpty() && !solved) {
        const int size = powers.size();
        double m[3][3], r[3], out[3] = {0, 0, 0};
        for (int i = 0; i < size; ++i) {
            for (int j = 0; j < size; ++j)
                m[i][j] = S[powers[i] + powers[j]];
            r[i] = T[powers[i]];
        }
        if (solve(m, r, size, out)) {
            solved = true;
            for (int i = 0; i < size; ++i)
                coef[2 - powers[i]] = out[i];
        } else {
            powers.removeFirst();
        }
    }
    const double a = coef[0] / (s * s), b = coef[1] / s, c = coef[2];
    if (!solved || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c))
        return;
    coefA = a;
    coefB = b;
    coefC = c;
}

QMap<double, double> LeastSquareMethod::values(double from, double to, double step) const
{
    QMap<double, double> out;
    if (!(from < to) || !(step > 0))
        return out;
    // A step too small to move x would never end.
    for (double x = from; x <= to; x += step) {
        out.insert(x, value(x));
        if (x + step == x)
            break;
    }
    return out;
}

QMap<double, double> LeastSquareMethod::values(double step, int maxPoints) const
{
    if (maxPoints >= 2 && step > 0 && (maxX - minX) / step + 1 > maxPoints)
        step = (maxX - minX) / (maxPoints - 1);
    return values(minX, maxX, step);
}
