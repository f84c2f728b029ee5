#pragma once

// The verbose statistics by routes (33): as 31 (reportbody31.h), with the objects' groups and
// vehicle models, each route's assignment and time on the route.

#include <QByteArray>

class QVeltReport;

namespace ReportBody33 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
bool followUp(QVeltReport& shell, const QByteArray& firstAnswer);
} // namespace ReportBody33
