#pragma once

// The mileage report with fuel level (12): per object a table of days (distances three ways,
// motion, parking, disconnection, satellite and engine times, fuel by norm and by level, the
// averages per 100 km and per hour, the level after the last movement) with a "Total" row, and a
// summary of the objects' totals.

#include <QByteArray>

class QVeltReport;

namespace ReportBody12 {
bool refresh(QVeltReport& shell);
// The mileage request of reports 2 and 12: the head, the days and the form's values.
bool refreshMileage(QVeltReport& shell, int report);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody12
