#pragma once

// The parking report (13): per object its motion analysis, either one row per run of motion with
// the departure and the parking that follows (short form), or one row per segment with runs of
// one kind grouped (full form); a "Total" row per object and a summary of every object's rows
// under its name.

#include <QByteArray>

class QVeltReport;

namespace ReportBody13 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody13
