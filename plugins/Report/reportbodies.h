#pragma once

// The table of report bodies, keyed by report number (1 to 33): the request builder and the answer
// reader of each report. A body file fills its row with one line at namespace scope:
//
//   TESSIL_REPORT_BODY(13, &refreshReport13, &creatingReport13)
//
// Reports 31 and 33 add their follow-up request (TESSIL_REPORT_FOLLOWUP), the route history
// reader its one row (TESSIL_REPORT_HISTORY).
//
// The shell asks the table on refresh and on answer; a number without a row sends nothing and
// reads nothing. Rows are filled while the plug-in library loads (static initialisation), so a
// library holding body files is linked whole (WHOLE_ARCHIVE, see plugins/Report/CMakeLists.txt).

#include <QByteArray>

class QVeltReport;

// Sends the request of the report; true when it went out, false after a message box told why.
using ReportRefreshFn = bool (*)(QVeltReport& shell);
// Reads the answer into the shell's result models and shows it.
using ReportCreatingFn = void (*)(QVeltReport& shell, const QByteArray& data);
// Reports 31 and 33: the request that follows their first answer (the route histories); true
// when it went out (the page stays busy until the history answer).
using ReportFollowUpFn = bool (*)(QVeltReport& shell, const QByteArray& firstAnswer);
// The route history answers ("Get_history4report", "Get_history4report_verbose"): `report` is
// the number (16, 31 or 33) of the request that asked.
using ReportHistoryFn = void (*)(QVeltReport& shell, const QByteArray& data, int report);

struct ReportBody
{
    ReportRefreshFn refresh = nullptr;
    ReportCreatingFn creating = nullptr;
};

class ReportBodies
{
public:
    static constexpr int kFirst = 1;
    static constexpr int kLast = 33;

    // Fills the row of `number`; false (and a log line) for a number out of range or a row
    // already filled. Returns a value so that it can initialise a static.
    static bool add(int number, ReportRefreshFn refresh, ReportCreatingFn creating);
    // The row of `number`; empty for a number without one.
    static ReportBody body(int number);
    // Test seam: replaces a row (a stand-in body), or empties it with two nulls.
    static void replace(int number, ReportRefreshFn refresh, ReportCreatingFn creating);

    // The follow-ups of reports 31 and 33 and the one route history reader.
    static bool addFollowUp(int number, ReportFollowUpFn followUp);
    static ReportFollowUpFn followUp(int number);
    static bool setHistory(ReportHistoryFn history);
    static ReportHistoryFn history();
};

#define TESSIL_REPORT_BODY_CAT2(a, b) a##b
#define TESSIL_REPORT_BODY_CAT(a, b) TESSIL_REPORT_BODY_CAT2(a, b)
#define TESSIL_REPORT_BODY(number, refresh, creating)                                                \
    namespace {                                                                                      \
    const bool TESSIL_REPORT_BODY_CAT(reportBodyRow_, __LINE__) =                                    \
        ReportBodies::add(number, refresh, creating);                                                \
    }
#define TESSIL_REPORT_FOLLOWUP(number, followUp)                                                     \
    namespace {                                                                                      \
    const bool TESSIL_REPORT_BODY_CAT(reportFollowUp_, __LINE__) = ReportBodies::addFollowUp(number, followUp); \
    }
#define TESSIL_REPORT_HISTORY(history)                                                               \
    namespace {                                                                                      \
    const bool TESSIL_REPORT_BODY_CAT(reportHistory_, __LINE__) = ReportBodies::setHistory(history); \
    }
