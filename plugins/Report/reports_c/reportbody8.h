#pragma once

// The system message report (8): the server's own log lines of the period, one row each with
// its time and text, in one table whatever objects are checked.

#include <QByteArray>

class QVeltReport;

namespace ReportBody8 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody8
