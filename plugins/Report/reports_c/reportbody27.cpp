/*
 * Shows revolutions and fuel of two engines either as a table of bands or as curves on two plots.
 * refresh copies the form's mode and band settings into a RevolutionRequest; creating follows the
 * mode stored in the answer, so a later change on the form doesn't affect the display. Table mode
 * hides the plot and fills models through bandRows; chart mode hides the table, clears the plot
 * and draws through curves. Both modes write a header with the title into each object's model.
 */
#include "plugins/Report/reports_c/reportbody27.h"

#include <QColor>
#include <QStandardItem>
#include <QVector>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport27class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "plugins/Report/views/kvtableview.h"
#include "plugins/Report/views/plot.h"

namespace {

// Must equal the number of entries in bandColumns(), so that a no-data row fills the table's full
// width.
constexpr int kColumns = 6;

// The order matches the cells in bandRows: the two limits, then time and fuel of the left engine,
// then of the right. Chart mode uses just the first entry.
const QList<ReportColumn>& bandColumns()
{
    static const QList<ReportColumn> list{
        {QT_TRANSLATE_NOOP("QVeltReport", "Min revolutions"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Max revolutions"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Time left"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Consumption left"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Time right"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Consumption right"), {}},
    };
    return list;
}

QStandardItem* cell(const QString& text)
{
    return ReportFrame::cell(text, Qt::AlignRight, true);
}

// One header row; portrait page.
void writeHeader(KVItemModel* model, const QList<ReportColumn>& columns, const QString& title)
{
    ReportFrame::writeHeader(model, columns, title);
    // The page hint sits on the first header item, so the header has to be written before.
    model->horizontalHeaderModel->item(0, 0)->setData(QStringLiteral("!hor"), PageOrientationRole);
}

// The band rows of one object; a list shorter than the first shows no data in its cells.
void bandRows(const QVeltReport& shell, const Report27Block& b, KVItemModel* model)
{
    // The left engine's times decide the number of rows; if that list is empty, the object gets
    // none. With three left times and two right ones, row 2 takes the default -1 for the right
    // time.
    for (int j = 0; j < b.secondsLeft.size(); ++j) {
        const auto seconds = [&](const IntList& l) { return shell.toTimeFormat(ReportAnswers::at(l, j, qint32(-1))); };
        const auto fuel = [&](const RealList& l) { return shell.itemValue(ReportAnswers::at(l, j, -1.0)); };
        model->appendRow({cell(shell.itemValue(ReportAnswers::at(b.lower, j, qint32(-1)))),
                          cell(shell.itemValue(ReportAnswers::at(b.upper, j, qint32(-1)))), cell(seconds(b.secondsLeft)),
                          cell(fuel(b.fuelLeft)), cell(seconds(b.secondsRight)), cell(fuel(b.fuelRight))});
    }
}

// A table's points in ascending key order: the stream gives them largest key first, so reversed
// they come as the server's map held them.
void points(const MapEntries<double, double>& table, QVector<double>* x, QVector<double>* y)
{
    // The vectors are emptied first because curves() passes the same pair for table after table;
    // without this the points would pile up.
    x->clear();
    y->clear();
    for (int k = table.size() - 1; k >= 0; --k) {
        *x << table.at(k).first;
        *y << table.at(k).second;
    }
}

// Draws six tables as points or lines and two sample clouds, all under the object's id. Both sides
// get the same titles and colours, so only the plot tells left from right.
void curves(Plot* plot, int id, const Report27Block& b)
{
    // The values are positions in b.tables, so their order must match the order in which the
    // answer stores its eight tables.
    enum { CalibrationLeft, CalibrationRight, PassportLeft, PassportRight, FitLeft, FitRight, IdleLeft, IdleRight };
    const QColor fit(0, 250, 0, 255), idle(130, 48, 23, 255), calibration(226, 0, 0, 255), passport(0, 0, 0, 255);
    QVector<double> x, y;
    // Reloads the shared x and y with table t, then adds them to the plot chosen by right. The
    // vectors hold one table at a time, so each call has to load and draw in one go.
    const auto table = [&](int t, bool right, const char* title, const QColor& colour, QwtPlotCurve::CurveStyle style, double width) {
        points(b.tables[size_t(t)], &x, &y);
        if (right)
            plot->addCurveOnRightPlot(id, x, y, QString::fromLatin1(title), colour, style, width);
        else
            plot->addCurveOnLeftPlot(id, x, y, QString::fromLatin1(title), colour, style, width);
    };
    // The fits are drawn as lines, whereas the calibration and passport points they stand beside
    // are drawn as wider dots.
    table(FitLeft, false, "Interpolation", fit, QwtPlotCurve::Lines, 2.2);
    table(FitRight, true, "Interpolation", fit, QwtPlotCurve::Lines, 2.2);
    table(IdleLeft, false, "Interpolation idle", idle, QwtPlotCurve::Lines, 2.2);
    table(IdleRight, true, "Interpolation idle", idle, QwtPlotCurve::Lines, 2.2);
    table(CalibrationLeft, false, "Calibration", calibration, QwtPlotCurve::Dots, 5);
    table(PassportLeft, false, "Calibration passport", passport, QwtPlotCurve::Dots, 5);
    // The cloud pairs the two lists up to the shorter one: a lone value has no point.
    const auto cloud = [&](const RealList& rev, const RealList& rate, bool right) {
        // With 5 revolutions and 3 rates n is 3, and the last two revolutions are left out. If
        // either list is empty, the curve is added without points.
        const int n = qMin(rev.size(), rate.size());
        const QVector<double> xs = rev.mid(0, n).toVector(), ys = rate.mid(0, n).toVector();
        if (right)
            plot->addCurveOnRightPlot(id, xs, ys, QStringLiteral("Cloud"), QColor(Qt::blue), QwtPlotCurve::Dots, 2.2);
        else
            plot->addCurveOnLeftPlot(id, xs, ys, QStringLiteral("Cloud"), QColor(Qt::blue), QwtPlotCurve::Dots, 2.2);
    };
    cloud(b.revLeft, b.rateLeft, false);
    table(CalibrationRight, true, "Calibration", calibration, QwtPlotCurve::Dots, 5);
    table(PassportRight, true, "Calibration passport", passport, QwtPlotCurve::Dots, 5);
    cloud(b.revRight, b.rateRight, true);
}

} // namespace

namespace ReportBody27 {

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    // The form is reached through its Instance(), not looked up on the shell's page. Its values go
    // into the request as they are, with no check here.
    WdtReport27Class* form = WdtReport27Class::Instance();
    RevolutionRequest r;
    r.statistic = form->isStatistic();
    r.min = form->getMin();
    r.max = form->getMax();
    r.step = form->getStep();
    r.density = form->getDensity();
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report27(head, r, &data, &error);
    return ReportFrame::send(shell, 27, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report27Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(27, verdict, a.objects.size());
    shell.cleanModels(a.objects.size());
    Plot* plot = shell.chart();
    // Table mode also sets the axis format back to DateTime, because chart mode leaves the shared
    // plot on Number.
    if (a.statistic) {
        if (plot) {
            plot->hide();
            plot->setFormat(TimeScaleDraw::DateTime);
        }
    } else {
        // The clearing happens once, before the loop, since the curves of all objects are kept on
        // the one plot.
        shell.tableView()->hide();
        if (plot) {
            plot->show();
            plot->clear();
            plot->setFormat(TimeScaleDraw::Number);
        }
    }
    const QString noData = QVeltReport::tr("No data");
    for (int i = 0; i < a.objects.size(); ++i) {
        const int id = a.objects.at(i);
        KVItemModel* model = shell.objectModel(i);
        const QString title = ReportFrame::titleLine(shell, 27, ReportFrame::objectName(shell, id));
        // Blocks are matched to objects by index; a cut answer holds fewer blocks than objects,
        // and the objects at the end count as not read.
        const bool read = i < a.blocks.size();
        if (!a.statistic) {
            // A chart object's model gets one column to carry the title and the page hint. It has
            // no rows if the block was read.
            writeHeader(model, {bandColumns().first()}, title);
            if (read && plot)
                curves(plot, id, a.blocks.at(i));
            else if (!read)
                model->appendRow(cell(noData)); // the object's export says what the chart lacks
            continue;
        }
        // The header is written whether or not the block was read, so a no-data row still stands
        // under the six captions.
        writeHeader(model, bandColumns(), title);
        if (read) {
            bandRows(shell, a.blocks.at(i), model);
        } else {
            // One row of six cells, so the row looks like a band whose values are all unknown.
            // appendRow takes ownership of the items.
            QList<QStandardItem*> row;
            for (int c = 0; c < kColumns; ++c)
                row << cell(noData);
            model->appendRow(row);
        }
    }
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody27

TESSIL_REPORT_BODY(27, &ReportBody27::refresh, &ReportBody27::creating)
