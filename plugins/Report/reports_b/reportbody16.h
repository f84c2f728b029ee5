#pragma once

// The route history report (16) and the one reader of the route-check server's history answers,
// which reports 31 and 33 share: per object its shown rows (check events, or routes with their
// cycles), one table per object with rows and a summary of all objects.

#include <QByteArray>

class QVeltReport;

namespace ReportBody16 {
bool refresh(QVeltReport& shell);
// A history answer read as report `report` (16, 31 or 33, the report whose request it answers);
// any other number touches nothing.
void history(QVeltReport& shell, const QByteArray& data, int report);
} // namespace ReportBody16
