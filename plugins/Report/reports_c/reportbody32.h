#pragma once

// The accounting export report (32): per vessel and time step the fuel, distance, parking time,
// main engine revolutions and the position at the step's start, all vessels in one table.

#include <QByteArray>
#include <QString>

class QVeltReport;

namespace ReportBody32 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
// The position as the accounting system reads it: degrees, minutes and seconds of x, then of y,
// each truncated toward zero: "D°M`S``;D°M`S``".
QString positionText(int x, int y);
} // namespace ReportBody32
