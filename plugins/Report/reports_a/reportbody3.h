#pragma once

// The in-connection report (3): per object a table of days (time out of and in connection,
// without satellites, engine time, fuel by norm and by sensor, the average per engine hour) with
// a "Total" row, and a summary of the objects' totals.

#include <QByteArray>

class QVeltReport;

namespace ReportBody3 {
bool refresh(QVeltReport& shell);
// The request of reports 3 and 20: the head, the days, the least fuelling and discharge.
bool refreshFuelDays(QVeltReport& shell, int report);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody3
