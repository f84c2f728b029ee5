#pragma once

// The interception plan report (24): every plan that ran in the period, its start, each zone
// closed (by which patrol, when, how many minutes past the check time) and its stop, in one table.

#include <QByteArray>

class QVeltReport;

namespace ReportBody24 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody24
