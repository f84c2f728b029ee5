#pragma once

// The ship fuel report (17): per ship and day the fuel of the two main engines, the two diesel
// generators and the boiler in kg, the day's total, a "Total" row; one summary row per ship.

#include <QByteArray>

class QVeltReport;

namespace ReportBody17 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody17
