#pragma once

// The consolidated ship report (23): per ship and interval of the chosen step the fuel, rates and
// working hours of the main engines, the diesel generators and the boiler, the interval's total
// and hourly consumption, parking, motion and disconnection time, mean revolutions, speed,
// distance, river and sea motion and, on request, the first and last addresses; a "Total" row
// per ship and one summary row per ship.

#include <QByteArray>

class QVeltReport;

namespace ReportBody23 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody23
