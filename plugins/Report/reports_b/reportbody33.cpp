/*
 * Routes each step of report 33 into the ReportBody31 helpers, with the number 33 as the only
 * thing added, so a change to those helpers reaches both reports.
 */
#include "plugins/Report/reports_b/reportbody33.h"

#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_b/reportbody31.h"

namespace ReportBody33 {

bool refresh(QVeltReport& shell)
{
    return ReportBody31::refreshStatistics(shell, 33);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    ReportBody31::keepStatistics(shell, data, 33);
}

// The first answer goes unread here, because creating has already handed it to keepStatistics.
bool followUp(QVeltReport& shell, const QByteArray&)
{
    return ReportBody31::askHistory(shell, 33);
}

} // namespace ReportBody33

TESSIL_REPORT_BODY(33, &ReportBody33::refresh, &ReportBody33::creating)
TESSIL_REPORT_FOLLOWUP(33, &ReportBody33::followUp)
