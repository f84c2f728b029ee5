#include "plugins/Report/reportbodies.h"

#include <QDebug>

namespace {
// Function-local so that it exists before the first static row registers.
ReportBody* rows()
{
    static ReportBody table[ReportBodies::kLast + 1];
    return table;
}

ReportFollowUpFn* followUps()
{
    static ReportFollowUpFn table[ReportBodies::kLast + 1] = {};
    return table;
}

ReportHistoryFn& historyRow()
{
    static ReportHistoryFn fn = nullptr;
    return fn;
}

bool inRange(int number)
{
    return number >= ReportBodies::kFirst && number <= ReportBodies::kLast;
}
} // namespace

bool ReportBodies::add(int number, ReportRefreshFn refresh, ReportCreatingFn creating)
{
    if (!inRange(number)) {
        qWarning("Report: body for report %d refused: no such report number", number);
        return false;
    }
    ReportBody& row = rows()[number];
    if (row.refresh || row.creating) {
        qWarning("Report: body for report %d refused: its row is already filled", number);
        return false;
    }
    row.refresh = refresh;
    row.creating = creating;
    return true;
}

ReportBody ReportBodies::body(int number)
{
    return inRange(number) ? rows()[number] : ReportBody();
}

void ReportBodies::replace(int number, ReportRefreshFn refresh, ReportCreatingFn creating)
{
    if (!inRange(number))
        return;
    rows()[number] = ReportBody{refresh, creating};
}

bool ReportBodies::addFollowUp(int number, ReportFollowUpFn followUp)
{
    if (number != 31 && number != 33) {
        qWarning("Report: follow-up for report %d refused: only reports 31 and 33 have one", number);
        return false;
    }
    followUps()[number] = followUp;
    return true;
}

ReportFollowUpFn ReportBodies::followUp(int number)
{
    return inRange(number) ? followUps()[number] : nullptr;
}

bool ReportBodies::setHistory(ReportHistoryFn history)
{
    historyRow() = history;
    return true;
}

ReportHistoryFn ReportBodies::history()
{
    return historyRow();
}
