#pragma once

// The statistics report (1): per object the counts of the chosen event kinds (real-time and
// archive records) and, for zone exits and entries, per zone with their totals; a summary of
// every object's rows under its name.

#include <QByteArray>

class QVeltReport;

namespace ReportBody1 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody1
