#pragma once

// The zone report (5): per object each interval spent in one zone or zone-less state, with the
// time and place it began and ended and its length; a summary of every object's rows under its
// name.

#include <QByteArray>

class QVeltReport;

namespace ReportBody5 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody5
