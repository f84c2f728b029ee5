#pragma once

// The mileage report (2): per object a table of days with the columns chosen in the report's
// column dialog (of 21: distances, times, begin and end of motion, fuel) and a "Total" row, and a
// summary with a row per object.

#include <QByteArray>

class QVeltReport;

namespace ReportBody2 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody2
