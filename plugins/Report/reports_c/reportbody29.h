#pragma once

// The sensor graph report (29): for one object the curves of the ticked sensors and, on request,
// the distance travelled, over time or over the distance.

#include <QByteArray>
#include <QColor>
#include <QStringList>

class QVeltReport;

namespace ReportBody29 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
// The colour of curve k: every fifth named colour from the 36th on, round the list again past
// its end.
QColor curveColour(const QStringList& names, int k);
} // namespace ReportBody29
