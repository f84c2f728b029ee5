/*
 * Asks for figures per time step and lays the answer out as one table of all objects. refresh
 * converts the form's step to seconds, builds the date list and sends it with the fuel density and
 * parking threshold; creating decodes the answer, appends a row for each step of each object, then
 * writes the header and shows the report. Objects and blocks are matched by index, so a block list
 * shorter than the object list leaves the last objects without figures.
 */
#include "plugins/Report/reports_c/reportbody32.h"

#include <QDateTime>
#include <QStandardItem>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport32class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/reports_c/reportbody18.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {
// Has to equal the number of header texts in writeHeader and of cells in a data row; creating uses
// it to fill a row without figures to full width.
constexpr int kColumns = 9;

// Degrees, minutes, seconds of one coordinate in 1e-7 degree.
void dms(int v, int* d, int* m, int* s)
{
    *d = v / 10000000;
    // Divided in double to keep what the integer division dropped: 557512345 gives 55 degrees and
    // leaves 0.7512345, hence 45 minutes (45.07) and 4 seconds (4.44).
    const double fraction = double(v) / 1e7 - *d;
    *m = int(fraction * 60);
    *s = int((fraction * 60 - *m) * 60);
}

void writeHeader(KVItemModel* model, const QString& title)
{
    const QString revolutions = QVeltReport::tr("Revolutions m/e,\n rev/min");
    const QStringList texts{QVeltReport::tr("Object"),
                            QVeltReport::tr("Time start"),
                            QVeltReport::tr("Time end"),
                            QVeltReport::tr("Consumption \nd/t, kg"),
                            QVeltReport::tr("Distance, km"),
                            QVeltReport::tr("Parking time"),
                            revolutions + QStringLiteral("\n(") + QVeltReport::tr("left") + QLatin1Char(')'),
                            revolutions + QStringLiteral("\n(") + QVeltReport::tr("right") + QLatin1Char(')'),
                            QVeltReport::tr("Geographical position start")};
    QStandardItemModel* h = model->horizontalHeaderModel;
    h->clear();
    for (int c = 0; c < texts.size(); ++c) {
        auto* item = new QStandardItem(texts.at(c));
        item->setData(QStringLiteral("insertTextIntoCell(table, 0,  %1,").arg(c), HeaderCellScriptRole);
        // A one-row header: no row merged down (it would swallow the first data row).
        item->setData(QStringLiteral("mergeCells(table,0, %1, 0, 0) \n").arg(c), HeaderMergeScriptRole);
        h->setItem(0, c, item);
    }
    // Title and page orientation sit on the first header cell, which exists only after the loop:
    // item(0, 0) is null on a cleared model.
    h->item(0, 0)->setData(QStringLiteral("hor"), PageOrientationRole);
    h->item(0, 0)->setData(title, ReportTitleRole);
}
} // namespace

namespace ReportBody32 {

QString positionText(int x, int y)
{
    int d = 0, m = 0, s = 0, d2 = 0, m2 = 0, s2 = 0;
    dms(x, &d, &m, &s);
    dms(y, &d2, &m2, &s2);
    // Built piece by piece: a digit after a filled-in placeholder would read as a two-digit one.
    const QChar degree(0x00B0);
    return QString::number(d) + degree + QString::number(m) + QLatin1Char('`') + QString::number(s) + QStringLiteral("``;")
           + QString::number(d2) + degree + QString::number(m2) + QLatin1Char('`') + QString::number(s2) + QStringLiteral("``");
}

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    WdtReport32Class* form = WdtReport32Class::Instance();
    // The form's step counts in hours: 6 becomes 21600 seconds.
    const int step = int(form->getTimeStep() * 3600);
    QByteArray data;
    QString error;
    // The parking threshold comes from ReportBody18, so a change there also alters this request.
    const bool ok = ReportRequests::report32(head, shell.getDateList(uint(head.from), uint(head.to), step), form->getFuelDensity(),
                                             ReportBody18::minParkingSeconds(), &data, &error);
    return ReportFrame::send(shell, 32, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report32Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(32, verdict, a.objects.size());
    // One table of all objects: further models would only show empty tables in the combo.
    shell.cleanModels(1);
    KVItemModel* model = shell.objectModel(0);
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    auto cell = [](const QString& text) { return ReportFrame::numberCell(text); };
    for (int i = 0; i < a.objects.size(); ++i) {
        const QString name = ReportFrame::objectName(shell, a.objects.at(i));
        if (i >= a.blocks.size()) {
            QList<QStandardItem*> row{cell(name)};
            for (int c = 1; c < kColumns; ++c)
                row << cell(QVeltReport::tr("No data"));
            model->appendRow(row);
            continue;
        }
        const Report32Block& b = a.blocks.at(i);
        // The starts decide the number of rows; an object with a block but no starts adds none.
        for (int k = 0; k < b.starts.size(); ++k) {
            // Lists shorter than the starts (never sent): the missing figures are no data.
            const QPoint p = b.firstPoint.value(k, QPoint(-1, -1));
            // Times are shown in the local time zone. The end is checked against its list's size
            // because any default number would print as a date, while the figures can fall back to
            // -1.
            model->appendRow({cell(name), cell(QDateTime::fromSecsSinceEpoch(b.starts.at(k)).toString(format)),
                              cell(k < b.ends.size() ? QDateTime::fromSecsSinceEpoch(b.ends.at(k)).toString(format)
                                                     : QVeltReport::tr("No data")),
                              cell(shell.itemValue(b.fuel.value(k, -1))), cell(shell.itemValue(b.distance.value(k, -1))),
                              cell(shell.itemValue(b.parkingHours.value(k, -1))), cell(shell.itemValue(b.revLeft.value(k, -1))),
                              cell(shell.itemValue(b.revRight.value(k, -1))), cell(positionText(p.x(), p.y()))});
        }
    }
    // The header has a model of its own, so it can follow the rows, and a table without rows still
    // gets its columns and title.
    writeHeader(model, ReportFrame::titleLine(shell, 32, QString()));
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody32

TESSIL_REPORT_BODY(32, &ReportBody32::refresh, &ReportBody32::creating)
