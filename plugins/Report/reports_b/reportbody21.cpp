/*
 * Requests the visits to a circle around the form's place and lays the answer out as one table per
 * object plus a summary. refresh() builds the request from the shared request head and the form's
 * coordinates and radius; creating() later takes the reply's bytes, decodes them and fills both
 * kinds of table in one pass over the objects. The summary's header waits until that pass is over,
 * because its form depends on whether a row was added. Summary rows of one object are linked by
 * empty first cells, which spans() merges at the end.
 */
#include "plugins/Report/reports_b/reportbody21.h"

#include <QDateTime>
#include <QStandardItem>
#include <QStringList>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport21class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "plugins/Report/views/kvtableview.h"

namespace {

#define TR21(text) QT_TRANSLATE_NOOP("QVeltReport", text)

QList<ReportColumn> columns(bool summary)
{
    QList<ReportColumn> c;
    if (summary)
        c << ReportColumn{TR21("Object"), {}};
    c << ReportColumn{TR21("Time"), {}} << ReportColumn{TR21("Radius, m"), {}}
      << ReportColumn{TR21("Time in zone"), {}};
    // The last three columns stand in the order of the cells visit() returns, so the two change
    // together.
    return c;
}

// The one-cell form of a table: "Message" over one text.
void message(KVItemModel* model, const QString& text, const QString& title)
{
    model->appendRow(ReportFrame::textCell(text));
    ReportFrame::writeHeader(model, {{TR21("Message"), {}}}, title);
}

QString noData()
{
    return QVeltReport::tr("No data");
}

// Entry k's cells after the object column; a value the lists lack reads "No data".
QStringList visit(const QVeltReport& shell, const Report21Block& b, int k)
{
    // k has to be below distances.size(), which is read without a fallback; the entry and duration
    // lists may be shorter and then give -1.
    const qint32 entry = ReportAnswers::at(b.entries, k, qint32(-1));
    const qint32 stay = ReportAnswers::at(b.durations, k, qint32(-1));
    const QString time =
        entry > 0 ? QDateTime::fromSecsSinceEpoch(entry).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : noData();
    return {time, shell.itemValue(b.distances.at(k)), shell.toTimeFormat(stay)};
}

// Every summary row followed by rows with an empty first cell spans them in column 0.
void spans(KVItemModel* summary)
{
    // Rows reading "A", "", "", "B" give the span "0:0;3:1" for A; B stands alone and gets none.
    const int n = summary->rowCount();
    for (int r = 0; r < n;) {
        int end = r + 1;
        while (end < n && summary->item(end, 0) && summary->item(end, 0)->text().isEmpty())
            ++end;
        if (end - r > 1)
            summary->item(r, 0)->setData(QStringLiteral("%1:%2;%3:%4").arg(r).arg(0).arg(end - r).arg(1), CellSpanRole);
        r = end;
    }
}

} // namespace

namespace ReportBody21 {

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    wdtreport21class* form = wdtreport21class::Instance(shell.page());
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report21(head, form->x, form->y, form->getRadius(), &data, &error);
    return ReportFrame::send(shell, 21, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report21Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(21, verdict, a.objects.size());
    shell.cleanModels(a.objects.size());
    KVItemModel* summary = shell.summaryModel();
    QStringList names;
    for (int i = 0; i < a.objects.size(); ++i) {
        KVItemModel* model = shell.objectModel(i);
        const QString name = ReportFrame::objectName(shell, a.objects.at(i));
        names << name;
        const QString title = ReportFrame::titleLine(shell, 21, name);
        // An object not read whole: its visits are unknown, not absent.
        if (i >= a.blocks.size()) {
            message(model, noData(), title);
            summary->appendRow(ReportFrame::row(name, {noData(), noData(), noData()}, &ReportFrame::textCell));
            continue;
        }
        const Report21Block& b = a.blocks.at(i);
        // Read whole but without a visit: the object's own table says so and the summary gets no
        // row for it.
        if (b.distances.isEmpty()) {
            message(model, shell.itemValue(-2), title);
            continue;
        }
        for (int k = 0; k < b.distances.size(); ++k) {
            const QStringList cells = visit(shell, b, k);
            model->appendRow(ReportFrame::row(cells.first(), cells.mid(1), &ReportFrame::textCell));
            summary->appendRow(ReportFrame::row(k == 0 ? name : QString(), cells, &ReportFrame::textCell));
        }
        ReportFrame::writeHeader(model, columns(false), title);
    }
    // No rows means that no object was unread and none had a visit, since either case adds a row.
    // The title then names the objects, as no row does.
    if (summary->rowCount() == 0) {
        message(summary, shell.itemValue(-2), ReportFrame::titleLine(shell, 21, names.join(QStringLiteral(", "))));
    } else {
        ReportFrame::writeHeader(summary, columns(true), ReportFrame::titleLine(shell, 21, QString()));
        spans(summary);
    }
    ReportFrame::fillObjectCombo(shell, a.objects);
    // The title panel stays: it holds the object choice and "One object".
    ReportFrame::show(shell);
    KVTableView* view = shell.tableView();
    // Hidden during the resizing so that the intermediate sizes are not painted.
    view->hide();
    view->resizeColumnsToContents();
    view->resizeRowsToContents();
    view->show();
    // The report is done: the place's mark leaves the map (the place stays for the next request).
    wdtreport21class::Instance(shell.page())->clearMark();
}

} // namespace ReportBody21

TESSIL_REPORT_BODY(21, &ReportBody21::refresh, &ReportBody21::creating)
