#include "plugins/Report/reports_b/reportbody31.h"

#include <QDateTimeEdit>
#include <QHash>

#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/answers/reportrequests.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"

namespace {

// The first request of 31 or 33 as it went out: its history request asks for the same.
struct FirstRequest
{
    QList<int> objects; // in the order the history request sends them
    uint from = 0;
    uint to = 0;
};

QHash<int, FirstRequest>& firstRequests()
{
    static QHash<int, FirstRequest> sent;
    return sent;
}

// Group name (the parent's text in the panel's tree) to object id, each checked object once;
// ids inserted in ascending order, so that a group lists its greatest id first.
QMultiMap<QString, int> checkedGroups(const QVeltReport& shell)
{
    QMap<int, QString> parents;
    DialogObjsFromTo* panel = shell.kernel() ? shell.kernel()->GetDialogObjsFromTo() : nullptr;
    if (panel && panel->treeObjs)
        panel->treeObjs->getCheckedObjs(&parents, QModelIndex());
    QMultiMap<QString, int> groups;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it)
        groups.insert(it.value(), it.key());
    return groups;
}

} // namespace

namespace ReportBody31 {

bool refreshStatistics(QVeltReport& shell, int report)
{
    RouteStatRequest r;
    r.groups = checkedGroups(shell);
    r.from = qint32(shell.periodFrom());
    r.to = qint32(shell.periodTo());
    QString error;
    QByteArray data;
    if (r.from < r.to)
        r.days = shell.getDateList(uint(r.from), uint(r.to), 86400);
    const bool ok = ReportRequests::report31(r, &data, &error);
    if (!ReportFrame::send(shell, report, RequestHead{r.from, r.to, shell.checkedObjects()}, ok, data, error))
        return false;
    // 31 asks for the history of the objects in the panel's order, 33 in the groups' order.
    firstRequests().insert(report, FirstRequest{report == 33 ? r.groups.values() : shell.checkedObjects(), uint(r.from),
                                                uint(r.to)});
    return true;
}

void keepStatistics(QVeltReport& shell, const QByteArray& data, int report)
{
    RouteStatAnswer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a, report == 33);
    if (!verdict.complete)
        ReportFrame::warnBroken(report, verdict, 1);
    // The map comes largest key first, each group in the order the map's own reader keeps
    // (inserting in stream order gives the sender's map back).
    QMultiMap<QString, int>& groups = shell.routeGroups();
    groups.clear();
    for (const QPair<QString, qint32>& g : qAsConst(a.groups))
        groups.insert(g.first, g.second);
    // One distance per entry, in the map's order; a short list leaves the others unknown (not
    // as a cancelled run before left them).
    shell.routeDistances().clear();
    const QList<int> ids = groups.values();
    for (int i = 0; i < ids.size() && i < a.distances.size(); ++i)
        shell.routeDistances().insert(ids.at(i), a.distances.at(i));
    if (report == 33) {
        shell.routeModels().clear();
        for (const QPair<qint32, QString>& m : qAsConst(a.models))
            shell.routeModels().insert(m.first, m.second);
    }
}

bool askHistory(QVeltReport& shell, int report)
{
    const auto sent = firstRequests().constFind(report);
    HistoryRequest r;
    if (sent != firstRequests().constEnd())
        r = HistoryRequest{sent->objects, shell.routeIds(), qint32(sent->from), qint32(sent->to)};
    QByteArray data;
    QString error;
    if (!ReportRequests::history(r, &data, &error)) {
        shell.refuse(error);
        return false;
    }
    if (!shell.sendCommand(ReportRequests::routeServer(), ReportRequests::historyCommand(report == 33), data, report,
                           r.objects, uint(r.from), uint(r.to)))
        return false;
    ReportFrame::keepSentPeriod(report, uint(r.from), uint(r.to));
    return true;
}

bool refresh(QVeltReport& shell)
{
    return refreshStatistics(shell, 31);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    keepStatistics(shell, data, 31);
}

bool followUp(QVeltReport& shell, const QByteArray&)
{
    return askHistory(shell, 31);
}

} // namespace ReportBody31

TESSIL_REPORT_BODY(31, &ReportBody31::refresh, &ReportBody31::creating)
TESSIL_REPORT_FOLLOWUP(31, &ReportBody31::followUp)
