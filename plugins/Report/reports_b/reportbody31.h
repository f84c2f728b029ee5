#pragma once

// The statistics by routes (31) and its verbose form (33) ask twice: first the report server for
// each object's distance (33 also its vehicle model), kept in the page, then, with the same
// objects and period, the route-check server for the routes' history, which the history reader
// of reportbody16 shows with the kept values.

#include <QByteArray>

class QVeltReport;

namespace ReportBody31 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
bool followUp(QVeltReport& shell, const QByteArray& firstAnswer);

// What 31 and 33 share: the first request from the panel's groups, the kept first answer, and
// the history request for the objects and period of the first request.
bool refreshStatistics(QVeltReport& shell, int report);
void keepStatistics(QVeltReport& shell, const QByteArray& data, int report);
bool askHistory(QVeltReport& shell, int report);
} // namespace ReportBody31
