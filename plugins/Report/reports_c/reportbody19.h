#pragma once

// The ship motion report (19): per object the motion and parking segments of the period with
// their times, place, distance and average speed, closed by a total line.

#include <QByteArray>

class QVeltReport;

namespace ReportBody19 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody19
