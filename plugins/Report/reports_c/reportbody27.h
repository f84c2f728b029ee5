#pragma once

// The analytic revolution report (27) of the two main engines. Statistic mode: per object a
// table of revolution bands with each engine's time and fuel in the band. Chart mode: per object
// fuel rate against revolutions on the two plots (left and right engine): the calibration and
// passport tables, the fits of the calibration and of the idle calibration, the sample cloud.

#include <QByteArray>

class QVeltReport;

namespace ReportBody27 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody27
