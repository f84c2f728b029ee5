#pragma once

// The run report (20): one row of totals per object over the whole period (distances three
// ways, motion, parking, disconnection, satellite-loss and engine times, fuel by norm and by
// sensor) in one table.

#include <QByteArray>

class QVeltReport;

namespace ReportBody20 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody20
