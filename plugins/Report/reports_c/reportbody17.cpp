/*
 * Builds report 17 in two steps: one requests the figures, the other turns the answer bytes into
 * tables. The request covers the chosen period cut into days and goes out with the fuel density.
 * The answer fills one model per object and adds one row per object to a shared summary model,
 * both held by the shell. Throughout, -1 stands for no data and is kept out of the sums. Rows go
 * in first, then the headers, and the tables are shown last.
 */
#include "plugins/Report/reports_c/reportbody17.h"

#include <QDateTime>
#include <QStandardItem>

#include <array>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport23class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {
// Order everywhere: main left, main right, generator left, generator right, boiler. The header
// columns between the first and the total must follow it.
constexpr int kUnits = 5;

// Gives seven leaf columns (1 + 2 + 2 + 1 + 1), matching a row's first cell, five values and sum.
// The titles are only marked for translation here and stay source text.
QList<ReportColumn> columns(const char* first)
{
    return {
        {first, {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Main engine"),
         {QT_TRANSLATE_NOOP("QVeltReport", "left"), QT_TRANSLATE_NOOP("QVeltReport", "right")}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Disel generator"),
         {QT_TRANSLATE_NOOP("QVeltReport", "left"), QT_TRANSLATE_NOOP("QVeltReport", "right")}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Boiler"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Total consumption d/t, kg"), {}},
    };
}

void writeHeader(KVItemModel* model, const char* first, const QString& title)
{
    // Must run first, since the lines below use the header items without a null check.
    ReportFrame::writeHeader(model, columns(first), title);
    QStandardItemModel* h = model->horizontalHeaderModel;
    h->item(0, 0)->setData(QStringLiteral("!hor"), PageOrientationRole);
    // Compares translated text, so the padding reaches the summary table in whatever language is
    // loaded; object tables start with the date column instead.
    if (h->item(0, 0)->text() == QVeltReport::tr("Object"))
        h->item(0, 0)->setText(QStringLiteral(" %1 ").arg(h->item(0, 0)->text()));
    // Only these two groups have left and right children; indexes count top-level items, not leaf
    // columns.
    for (int c : {1, 2})
        for (int k = 0; k < 2; ++k)
            h->item(0, c)->child(0, k)->setText(QStringLiteral("  %1  ").arg(h->item(0, c)->child(0, k)->text()));
    for (int c : {3, 4})
        h->item(0, c)->setData(1, VerticalTextRole);
}

QStandardItem* number(const QString& text)
{
    return ReportFrame::numberCell(text);
}

// The first cell, then the five values and their sum; a null `values` is an object not read whole.
QList<QStandardItem*> totalsRow(const QVeltReport& shell, const QString& first, const std::array<double, kUnits>* values)
{
    QList<QStandardItem*> row{number(first)};
    double sum = 0;
    for (int u = 0; u < kUnits; ++u) {
        const double v = values ? (*values)[size_t(u)] : -1;
        sum += v;
        row << number(shell.itemValue(v));
    }
    // With null values the loop has summed five times -1, so -1 is passed here instead of -5.
    row << number(shell.itemValue(values ? sum : -1.0));
    return row;
}
} // namespace

namespace ReportBody17 {

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    const DateList days = shell.getDateList(uint(head.from), uint(head.to), 86400);
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report17(head, days, WdtReport23Class::Instance()->fuelDensity(), &data, &error);
    // Called after a failed request too, with the flag and error text passed along.
    return ReportFrame::send(shell, 17, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report17Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    // A broken answer is only warned about; whatever was decoded is still laid out below.
    if (!verdict.complete)
        ReportFrame::warnBroken(17, verdict, a.objects.size());
    shell.cleanModels(a.objects.size());
    KVItemModel* summary = shell.summaryModel();
    for (int i = 0; i < a.objects.size(); ++i) {
        KVItemModel* model = shell.objectModel(i);
        const QString name = ReportFrame::objectName(shell, a.objects.at(i));
        // With three objects and two blocks, the third object still gets a Total row and a summary
        // row, all marked as no data.
        if (i >= a.blocks.size()) {
            model->appendRow(totalsRow(shell, QVeltReport::tr("Total"), nullptr));
            summary->appendRow(totalsRow(shell, name, nullptr));
        } else {
            const Report17Block& b = a.blocks.at(i);
            // Pointers into the block, in the header's order, let one loop serve all five lists.
            const std::array<const RealList*, kUnits> units{&b.mainLeft, &b.mainRight, &b.generatorLeft, &b.generatorRight, &b.boiler};
            const QList<int> starts = shell.correctDateList(b.starts);
            std::array<double, kUnits> totals{};
            for (int d = 0; d < starts.size(); ++d) {
                QList<QStandardItem*> row{number(QDateTime::fromSecsSinceEpoch(starts.at(d)).toString(QStringLiteral("dd.MM.yyyy")))};
                double sum = 0;
                for (int u = 0; u < kUnits; ++u) {
                    // A list shorter than the days (never sent): the missing value is no data.
                    const double v = units[size_t(u)]->value(d, -1);
                    // Values of 120, -1, 30, 0 and 15 add up to 165; the -1 still reaches its own
                    // cell below.
                    if (v > 0) {
                        sum += v;
                        totals[size_t(u)] += v;
                    }
                    row << number(shell.itemValue(v));
                }
                row << number(shell.itemValue(sum));
                model->appendRow(row);
            }
            model->appendRow(totalsRow(shell, QVeltReport::tr("Total"), &totals));
            // The same totals feed both tables, so an object's summary row agrees with its Total
            // row.
            summary->appendRow(totalsRow(shell, name, &totals));
        }
        writeHeader(model, QT_TRANSLATE_NOOP("QVeltReport", "Date"), ReportFrame::titleLine(shell, 17, name));
    }
    writeHeader(summary, QT_TRANSLATE_NOOP("QVeltReport", "Object"), ReportFrame::titleLine(shell, 17, QString()));
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody17

TESSIL_REPORT_BODY(17, &ReportBody17::refresh, &ReportBody17::creating)
