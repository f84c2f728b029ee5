/*
 * Builds the request of report 5 and turns its answer into one table per object plus a summary.
 * creating decodes the answer, replaces the shell's models and walks the objects; intervals writes
 * each row twice, into the object's table and into the summary. Address lookups and long loops can
 * let a later answer replace those models, so the fill checks for that and stops without touching
 * them again. A cancel is milder: the rows made so far are still given headers and shown.
 */
#include "plugins/Report/reports_b/reportbody5.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStandardItem>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport5class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {

// Only marks the text for translation in the QVeltReport context; the literal itself stays
// untranslated at this point.
#define TR5(text) QT_TRANSLATE_NOOP("QVeltReport", text)

// The order here must match the order in which intervals fills a row. The summary has one more
// column in front, so addresses give 7 columns there and 6 in an object's table; without addresses
// it is 5 and 4.
QList<ReportColumn> columns(bool addresses, bool summary)
{
    QList<ReportColumn> c;
    if (summary)
        c << ReportColumn{TR5("Object"), {}};
    c << ReportColumn{TR5("Zone"), {}} << ReportColumn{TR5("Time input"), {}};
    if (addresses)
        c << ReportColumn{TR5("Address input"), {}};
    c << ReportColumn{TR5("Time output"), {}};
    if (addresses)
        c << ReportColumn{TR5("Address output"), {}};
    c << ReportColumn{TR5("Time in zone"), {}};
    return c;
}

QStandardItem* leftCell(const QString& text)
{
    return ReportFrame::cell(text, Qt::AlignLeft, true);
}

void header(KVItemModel* model, const QList<ReportColumn>& c, const QString& title)
{
    ReportFrame::writeHeader(model, c, title);
    // Set after writeHeader, which has to have made the first header item; without that item the
    // mark is left out.
    if (QStandardItem* first = model->horizontalHeaderModel->item(0, 0))
        first->setData(QStringLiteral("!hor"), PageOrientationRole);
}

QString noData()
{
    return QVeltReport::tr("No data");
}

// The object's intervals, a row each in its table and the summary; false once the models went.
bool intervals(QVeltReport& shell, KVItemModel* model, KVItemModel* summary, const QString& name, const Report5Block& b,
               bool addresses, int object, int objects, QElapsedTimer* events)
{
    const int n = b.names.size();
    for (int k = 0; k < n && !shell.cancelRequested(); ++k) {
        if (!ReportFrame::breathe(shell, events, model, object, objects, k, n))
            return false;
        // The -1 passed as the fallback is not above 0, so such a moment ends up as "No data", as
        // does its address.
        const qint32 in = ReportAnswers::at(b.entries, k, qint32(-1)), out = ReportAnswers::at(b.exits, k, qint32(-1));
        QStringList row{b.names.at(k)};
        // Adds an address cell only when the address columns exist, which keeps row and header in
        // step. The models are checked after GetAddress, since they may have gone during the
        // lookup; false ends the whole fill.
        auto place = [&](qint32 t, const QPoint& at) {
            if (!addresses)
                return true;
            row << (t > 0 ? shell.GetAddress(at.x(), at.y(), 100) : noData());
            return ReportFrame::alive(shell, model);
        };
        const auto moment = [](qint32 t) {
            return t > 0 ? QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : noData();
        };
        row << moment(in);
        if (!place(in, ReportAnswers::at(b.entryPoints, k, QPoint(-1, -1))))
            return false;
        row << moment(out);
        if (!place(out, ReportAnswers::at(b.exitPoints, k, QPoint(-1, -1))))
            return false;
        // A length needs both ends: entry 1699920000 and exit 1699923600 give 3600 seconds, while
        // a missing end gives "No data".
        row << (in > 0 && out > 0 ? shell.toTimeFormat(double(out) - in) : noData());
        // The summary gets cells of its own, because an item can belong to one model only. The
        // object's name stands on its first interval and the later rows leave it blank for the
        // span.
        QList<QStandardItem*> cells, copy{leftCell(k == 0 ? name : QString())};
        for (const QString& t : row) {
            cells << leftCell(t);
            copy << leftCell(t);
        }
        model->appendRow(cells);
        summary->appendRow(copy);
    }
    return true;
}

} // namespace

namespace ReportBody5 {

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    WdtReport5Class* form = WdtReport5Class::Instance();
    QByteArray data;
    QString error;
    // A failed build is not handled here: ok and the error text go on to send, which decides the
    // result.
    const bool ok = ReportRequests::report5(head, form->showAddress(), form->showLossSat(), &data, &error);
    return ReportFrame::send(shell, 5, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report5Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(5, verdict, a.objects.size());
    // Sized by the objects, not the blocks: an answer cut short can name more objects than it has
    // blocks, and each still gets a table.
    shell.cleanModels(a.objects.size());
    KVItemModel* summary = shell.summaryModel();
    QElapsedTimer events;
    events.start();
    for (int i = 0; i < a.objects.size() && !shell.cancelRequested(); ++i) {
        KVItemModel* model = shell.objectModel(i);
        const QString name = ReportFrame::objectName(shell, a.objects.at(i));
        const QString title = ReportFrame::titleLine(shell, 5, name);
        // Remembers where this object's summary rows begin, for the name's span below.
        const int first = summary->rowCount();
        // No interval, or an object not read whole: the no-data form.
        if (i >= a.blocks.size() || a.blocks.at(i).names.isEmpty()) {
            model->appendRow(leftCell(noData()));
            header(model, {{TR5("Message"), {}}}, title);
            QList<QStandardItem*> copy{leftCell(name)};
            // Starts at 1 because the name fills column 0; with addresses six "No data" cells
            // follow it, without them four.
            for (int c = 1; c < columns(a.showAddress, true).size(); ++c)
                copy << leftCell(noData());
            summary->appendRow(copy);
            continue;
        }
        if (!intervals(shell, model, summary, name, a.blocks.at(i), a.showAddress, i, a.objects.size(), &events))
            return; // a later answer replaced the models
        // Also reached when a cancel ended intervals early, as that returns true.
        header(model, columns(a.showAddress, false), title);
        const int rows = summary->rowCount() - first;
        // The span reads row:column;rows:columns, so three intervals starting at summary row 4
        // give "4:0;3:1". A single row needs no span.
        if (rows > 1)
            summary->item(first, 0)->setData(QStringLiteral("%1:%2;%3:%4").arg(first).arg(0).arg(rows).arg(1), CellSpanRole);
    }
    header(summary, columns(a.showAddress, true), ReportFrame::titleLine(shell, 5, QString()));
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody5

TESSIL_REPORT_BODY(5, &ReportBody5::refresh, &ReportBody5::creating)
