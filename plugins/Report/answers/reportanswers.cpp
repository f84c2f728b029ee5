/*
 * Chooses an answer type at run time from a command name, for callers that hold bytes but not the
 * type. decodeAny maps the name to a type, and a helper decodes into a local answer, stores the
 * verdict and, on request, encodes that same answer again. A returned true says only that a layout
 * was found; how the decoding went is in the verdict.
 */
#include "plugins/Report/answers/reportanswers.h"

namespace {

template <typename A>
bool roundTrip(const QByteArray& bytes, AnswerVerdict* verdict, QByteArray* reencoded)
{
    A a;
    *verdict = ReportAnswers::decode(bytes, &a);
    // Encodes whatever was decoded, even after a bad verdict, so the result may be shorter than
    // the input.
    if (reencoded)
        *reencoded = ReportAnswers::encode(a);
    return true;
}

// Separate from roundTrip because the models flag must reach both decode and encode.
bool routeTrip(const QByteArray& bytes, bool models, AnswerVerdict* verdict, QByteArray* reencoded)
{
    RouteStatAnswer a;
    *verdict = ReportAnswers::decode(bytes, &a, models);
    if (reencoded)
        *reencoded = ReportAnswers::encode(a, models);
    return true;
}

} // namespace

// Each name here has a branch in decodeAny; a new report needs an entry in both.
QList<QByteArray> ReportAnswers::commands()
{
    return {"Report_1",  "Report_2",  "Report_3",  "Report_4",  "Report_5",  "Report_6",  "Report_8",
            "Report_9",  "Report_12", "Report_13", "Report_17", "Report_18", "Report_19", "Report_20",
            "Report_21", "Report_23", "Report_24", "Report_25", "Report_26", "Report_27", "Report_28",
            "Report_29", "Report_30", "Report_31", "Report_32", "Report_33", "Get_history4report",
            "Get_history4report_verbose"};
}

bool ReportAnswers::decodeAny(const QByteArray& command, const QByteArray& bytes, AnswerVerdict* verdict, QByteArray* reencoded)
{
    // Gives the helpers a place to store the verdict, as they write through the pointer without a
    // null check.
    AnswerVerdict none;
    if (!verdict)
        verdict = &none;
    // The prefix matches the plain and the verbose command, which share one layout.
    if (command.startsWith("Get_history4report"))
        return roundTrip<HistoryAnswer>(bytes, verdict, reencoded);
    if (!command.startsWith("Report_"))
        return false;
    bool ok = false;
    // All the text after the seven characters of "Report_" must be a number: "Report_13" gives 13,
    // "Report_13x" is refused.
    const int n = command.mid(7).toInt(&ok);
    if (!ok)
        return false;
    switch (n) {
    case 1: return roundTrip<Report1Answer>(bytes, verdict, reencoded);
    case 2: return roundTrip<Report2Answer>(bytes, verdict, reencoded);
    case 3: return roundTrip<Report3Answer>(bytes, verdict, reencoded);
    case 4: return roundTrip<Report4Answer>(bytes, verdict, reencoded);
    case 5: return roundTrip<Report5Answer>(bytes, verdict, reencoded);
    case 6: return roundTrip<Report6Answer>(bytes, verdict, reencoded);
    case 8: return roundTrip<Report8Answer>(bytes, verdict, reencoded);
    case 9: return roundTrip<Report9Answer>(bytes, verdict, reencoded);
    case 12: return roundTrip<Report12Answer>(bytes, verdict, reencoded);
    case 13:
    case 19: return roundTrip<SegmentAnswer>(bytes, verdict, reencoded);
    case 17: return roundTrip<Report17Answer>(bytes, verdict, reencoded);
    case 18: return roundTrip<Report18Answer>(bytes, verdict, reencoded);
    case 20: return roundTrip<Report20Answer>(bytes, verdict, reencoded);
    case 21: return roundTrip<Report21Answer>(bytes, verdict, reencoded);
    case 23: return roundTrip<Report23Answer>(bytes, verdict, reencoded);
    case 24: return roundTrip<Report24Answer>(bytes, verdict, reencoded);
    case 25: return roundTrip<Report25Answer>(bytes, verdict, reencoded);
    case 26: return roundTrip<Report26Answer>(bytes, verdict, reencoded);
    case 27: return roundTrip<Report27Answer>(bytes, verdict, reencoded);
    case 28: return roundTrip<Report28Answer>(bytes, verdict, reencoded);
    case 29: return roundTrip<Report29Answer>(bytes, verdict, reencoded);
    case 30: return roundTrip<Report30Answer>(bytes, verdict, reencoded);
    // Reports 31 and 33 share a type and differ only in whether the models map follows.
    case 31: return routeTrip(bytes, false, verdict, reencoded);
    case 32: return roundTrip<Report32Answer>(bytes, verdict, reencoded);
    case 33: return routeTrip(bytes, true, verdict, reencoded);
    default: return false;
    }
}
