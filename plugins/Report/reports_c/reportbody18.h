#pragma once

// The ship specification report (18): per ship and day the mean revolutions of the two main
// engines and the two shafts and the average speed; a "Total" row with the period's means and
// its distance over its time in motion; one summary row per ship.

#include <QByteArray>

class QVeltReport;

namespace ReportBody18 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
// The track player's shortest parking, in seconds ("Settings/Player.ini", read afresh); 0 when
// missing or not a number.
qint32 minParkingSeconds();
} // namespace ReportBody18
