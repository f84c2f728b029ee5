/*
 * Requests sensor curves and draws the answer on the shell's chart. refresh gathers the options
 * and ticked sensors and passes the written request to ReportFrame::send; creating decodes the
 * answer bytes and adds each object's curves under that object's id. Axis format and curve
 * captions come from the answer, not the form, so boxes changed after sending do not disturb them.
 * The per-object models are given a title here and no rows.
 */
#include "plugins/Report/reports_c/reportbody29.h"

#include <QStandardItem>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport29class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "plugins/Report/views/plot.h"

namespace {
constexpr int kFirstColour = 35;
constexpr int kColourStep = 5;
constexpr double kCurveWidth = 2.2;

// Null when the shell has no page or the page holds no such form; refresh then leaves both
// distance options off.
WdtReport29Class* form(const QVeltReport& shell)
{
    return shell.page() ? shell.page()->findChild<WdtReport29Class*>() : nullptr;
}
} // namespace

namespace ReportBody29 {

QColor curveColour(const QStringList& names, int k)
{
    // An empty list would make the remainder below divide by zero.
    if (names.isEmpty())
        return QColor(Qt::black);
    // With 40 names curve 0 takes index 35 and curve 1 index 40 % 40 = 0. The product is formed in
    // 64 bits so that a large k cannot overflow int.
    return QColor(names.at(int((kFirstColour + qint64(kColourStep) * k) % names.size())));
}

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    const WdtReport29Class* f = form(shell);
    SensorGraphRequest r;
    r.needDistance = f && f->needDistance();
    r.distanceAsX = f && f->distanceAsX();
    r.distanceCaption = QVeltReport::tr("Distance, km");
    // Each ticked box sends its own sensor's number: two sensors of one name are two curves.
    for (const WdtReport29Class::Sensor& s : shell.checkedSensors29()) {
        r.captions << s.caption;
        r.sensors << qint16(s.type);
    }
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report29(head, r, &data, &error);
    return ReportFrame::send(shell, 29, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report29Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(29, verdict, a.objects.size());
    Plot* plot = shell.chart();
    if (plot) {
        plot->clear();
        plot->setFormat(a.needDistance && a.distanceAsX ? TimeScaleDraw::Number : TimeScaleDraw::DateTime);
        // The curves' captions carry their sensors' units ("Speed, km/h").
        plot->setAxisTitles(a.needDistance && a.distanceAsX ? QVeltReport::tr("Distance, km") : QVeltReport::tr("Time"),
                            a.captions.join(QStringLiteral("; ")));
    }
    shell.cleanModels(a.objects.size());
    const QStringList colours = QColor::colorNames();
    for (int i = 0; i < a.objects.size(); ++i) {
        const int id = a.objects.at(i);
        auto* caption = new QStandardItem(QString());
        caption->setData(ReportFrame::titleLine(shell, 29, ReportFrame::objectName(shell, id)), ReportTitleRole);
        shell.objectModel(i)->horizontalHeaderModel->setItem(0, 0, caption);
        // An object the answer did not hold whole shows an empty chart.
        if (!plot || i >= a.blocks.size())
            continue;
        const QList<Report29Curve>& curves = a.blocks.at(i);
        // Stops at the shorter of captions and curves. The colour depends on k alone, so a sensor
        // keeps its colour from object to object.
        for (int k = 0; k < a.captions.size() && k < curves.size(); ++k)
            plot->addCurveOnLeftPlot(id, curves.at(k).x, curves.at(k).y, a.captions.at(k), curveColour(colours, k), QwtPlotCurve::Lines,
                                     kCurveWidth);
    }
    ReportFrame::fillObjectCombo(shell, a.objects);
    shell.setTitle();
    shell.objectChange(0);
}

} // namespace ReportBody29

TESSIL_REPORT_BODY(29, &ReportBody29::refresh, &ReportBody29::creating)
