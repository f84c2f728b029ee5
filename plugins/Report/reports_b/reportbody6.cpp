/*
 * Builds the request of report 6 and shows its answer as one table per object, with no summary
 * filled. creating decodes the answer, replaces the shell's models, then lets fill write an
 * object's zones or puts in a message row itself. A cancel stops the loops, but what was made
 * until then is still shown.
 */
#include "plugins/Report/reports_b/reportbody6.h"

#include <QStandardItem>
#include <algorithm>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {

QStandardItem* leftCell(const QString& text)
{
    return ReportFrame::cell(text, Qt::AlignLeft, true);
}

// The header; "!hor" keeps the page upright.
void header(KVItemModel* model, const QList<ReportColumn>& columns, const QString& title)
{
    ReportFrame::writeHeader(model, columns, title);
    model->horizontalHeaderModel->item(0, 0)->setData(QStringLiteral("!hor"), PageOrientationRole);
}

// The zones in name order: time and share of the total (no data without a total above 0).
void fill(QVeltReport& shell, KVItemModel* model, const Report6Block& b, const QString& title)
{
    // Sorted in a copy, as the block is const. QString's < compares character codes, not the
    // locale's order, and the stable sort leaves entries of equal name in the order of the answer.
    MapEntries<QString, qint32> zones = b.zones;
    std::stable_sort(zones.begin(), zones.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (int z = 0; z < zones.size() && !shell.cancelRequested(); ++z) {
        const qint32 seconds = zones.at(z).second;
        // 900 seconds of a total of 3600 give 25.0. The factor 100.0 makes the product a double,
        // so a long time cannot overflow qint32; testing the total first keeps out a division by
        // zero.
        const QString share =
            seconds < 0 || b.total <= 0 ? QVeltReport::tr("No data") : shell.itemValue(seconds * 100.0 / b.total);
        model->appendRow({leftCell(zones.at(z).first), leftCell(shell.toTimeFormat(seconds)), leftCell(share)});
    }
    header(model,
           {{QT_TRANSLATE_NOOP("QVeltReport", "Zone"), {}},
            {QT_TRANSLATE_NOOP("QVeltReport", "Time in zone"), {}},
            {QT_TRANSLATE_NOOP("QVeltReport", "Time in zone, %"), {}}},
           title);
}

} // namespace

namespace ReportBody6 {

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report6(head, &data, &error);
    return ReportFrame::send(shell, 6, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report6Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    // An incomplete answer is reported but not dropped: the objects read whole are shown as usual,
    // the others get the message row below.
    if (!verdict.complete)
        ReportFrame::warnBroken(6, verdict, a.objects.size());
    // Has to come before objectModel(i), with one table for each object named, even where its
    // block is lacking.
    shell.cleanModels(a.objects.size());
    for (int i = 0; i < a.objects.size() && !shell.cancelRequested(); ++i) {
        KVItemModel* model = shell.objectModel(i);
        const QString title = ReportFrame::titleLine(shell, 6, ReportFrame::objectName(shell, a.objects.at(i)));
        // An empty map, or an object not read whole: a message row.
        if (i >= a.blocks.size() || a.blocks.at(i).zones.isEmpty()) {
            model->appendRow(leftCell(QVeltReport::tr("No data")));
            header(model, {{QT_TRANSLATE_NOOP("QVeltReport", "Message"), {}}}, title);
            continue;
        }
        fill(shell, model, a.blocks.at(i), title);
    }
    // The selector is filled from the same list as the tables, so entry i belongs to
    // objectModel(i).
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody6

TESSIL_REPORT_BODY(6, &ReportBody6::refresh, &ReportBody6::creating)
