#pragma once

// The graphic report (25): per object the ship's engine, fuel and speed curves averaged over
// steps of a chosen length, on the left and the right plot, the zone changes as vertical lines
// and, on request, the moments of motion along and against the river as dots.

#include <QByteArray>

class QVeltReport;

namespace ReportBody25 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
// The answer's vectors of curve k (0 to 6) on the left and on the right plot: the first three
// curves have one of each, the others one vector drawn on both.
int leftVector(int curve);
int rightVector(int curve);
} // namespace ReportBody25
