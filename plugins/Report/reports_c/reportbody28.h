#pragma once

// The alarm report (28): the alarm journal of the checked objects in two tables, the entries
// the requester recorded (summary model) and, for an administrator, those of all users (first
// per-object model, shown while "All users" is ticked).

#include <QByteArray>
#include <QString>

class QVeltReport;

namespace ReportBody28 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
// The fixed text of a journal state 0 to 7; the number for any other.
QString stateText(int state);
} // namespace ReportBody28
