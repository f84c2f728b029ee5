#pragma once

// The patrol report (6): per object the time spent in each patrol zone or no-zone state over the
// period and its share of the object's total.

#include <QByteArray>

class QVeltReport;

namespace ReportBody6 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody6
