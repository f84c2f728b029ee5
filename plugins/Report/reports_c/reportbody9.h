#pragma once

// The fuel report (9): per object its fillings and discharges (time, kind, engine state, level
// before and after, volume, duration, address on request), a summary of every object's events
// and the chart of the fuel level with the events marked.

#include <QByteArray>
#include <QString>

class QVeltReport;

namespace ReportBody9 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
// A litre figure as the tables show it: six significant digits ("%1" of a double); a negative or
// unknown figure is no data.
QString litres(double value);
} // namespace ReportBody9
