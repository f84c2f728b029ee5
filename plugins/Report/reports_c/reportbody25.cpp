/*
 * Requests averaged curves per object and draws them on the shell's shared chart. refresh checks
 * the step length, packs the form's choices into a GraphRequest and sends it; creating clears the
 * chart, then gives each object a caption and, where a block was read, its markers, lines and dots
 * under the object's id. Which curves are drawn is taken from the answer, while their titles come
 * from the form. leftVector and rightVector translate a curve number into the position of its data
 * in the block.
 */
#include "plugins/Report/reports_c/reportbody25.h"

#include <QColor>
#include <QStandardItem>
#include <algorithm>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport25class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "plugins/Report/views/plot.h"

namespace {
// Bounds both the colour table and the drawing loop; a further curve needs a colour here and a
// vector in leftVector and rightVector.
constexpr int kCurves = 7;
constexpr double kCurveWidth = 2.2;
constexpr double kDotWidth = 3.0;

// Indexes the table unchecked, so k must lie in 0 to 6.
QColor curveColour(int k)
{
    static const QColor colours[kCurves] = {QColor(Qt::blue),       QColor(Qt::red),    QColor(0, 100, 0),  QColor(255, 165, 0),
                                            QColor(0, 0, 0),        QColor(165, 13, 170), QColor(226, 56, 18)};
    return colours[k];
}

// Null when the shell has no page or the page holds no such form; both callers test for it.
WdtReport25Class* form(const QVeltReport& shell)
{
    return shell.page() ? shell.page()->findChild<WdtReport25Class*>() : nullptr;
}

// A map's pairs come largest key first: the dots go left to right.
void riverDots(Plot* plot, int id, MapEntries<double, double> dots, const QString& title, const QColor& colour)
{
    // A map without pairs adds no curve at all.
    if (dots.isEmpty())
        return;
    // The list was passed by value, so sorting leaves the decoded answer as it was. Points with
    // equal keys keep their order.
    std::stable_sort(dots.begin(), dots.end(), [](const QPair<double, double>& l, const QPair<double, double>& r) { return l.first < r.first; });
    QVector<double> x, y;
    x.reserve(dots.size());
    y.reserve(dots.size());
    for (const auto& d : qAsConst(dots)) {
        x << d.first;
        y << d.second;
    }
    // The same dots go on both plots, since the river moments don't belong to one side.
    plot->addCurveOnRightPlot(id, x, y, title, colour, QwtPlotCurve::Dots, kDotWidth);
    plot->addCurveOnLeftPlot(id, x, y, title, colour, QwtPlotCurve::Dots, kDotWidth);
}

void drawObject(Plot* plot, int id, const Report25Block& b, const QList<bool>& flags, const QList<QString>& titles)
{
    plot->addMarker(id, b.zoneTimes, b.zoneTimes, b.zoneNames);
    for (int k = 0; k < kCurves; ++k) {
        // A flag list shorter than seven counts as off for the rest, and a missing title below
        // becomes an empty text.
        if (!flags.value(k, false))
            continue;
        const QString title = titles.value(k);
        plot->addCurveOnLeftPlot(id, b.times, b.curves.at(size_t(ReportBody25::leftVector(k))), title, curveColour(k),
                                 QwtPlotCurve::Lines, kCurveWidth);
        plot->addCurveOnRightPlot(id, b.times, b.curves.at(size_t(ReportBody25::rightVector(k))), title, curveColour(k),
                                  QwtPlotCurve::Lines, kCurveWidth);
    }
    // The dots depend on the block's own river mark, not on the form's present setting.
    if (b.river) {
        riverDots(plot, id, b.along, QVeltReport::tr("riveralong"), Qt::black);
        riverDots(plot, id, b.against, QVeltReport::tr("riveragains"), Qt::lightGray);
    }
}
} // namespace

namespace ReportBody25 {

int leftVector(int curve)
{
    // Curves 0, 1, 2 use the even positions 0, 2, 4; curves 3 to 6 use 6 to 9. The block must
    // therefore hold ten vectors.
    return curve < 3 ? 2 * curve : curve + 3;
}

int rightVector(int curve)
{
    // The right partner sits just after the left one: curve 1 reads 2 on the left and 3 on the
    // right, while curve 3 reads 6 on both.
    return curve < 3 ? 2 * curve + 1 : curve + 3;
}

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    const WdtReport25Class* f = form(shell);
    // With no objects checked the step isn't tested and the request goes on to send. Past this
    // check the form can be null only in that case.
    if (!head.objects.isEmpty() && (!f || !f->detalisationValid())) {
        // A step under a second would close an interval at every record.
        shell.refuse(QVeltReport::tr("Incorrect value of motion detalization."));
        return false;
    }
    GraphRequest r;
    r.days = shell.getDateList(uint(head.from), uint(head.to), 86400);
    // The form's step is multiplied by 60 and its fraction cut off: 0.5 becomes 30, and 1.51
    // becomes 90, not 90.6.
    if (f) {
        r.curves = f->getCurvesList();
        r.detail = qint32(f->getDetalisationTime() * 60.0);
        r.river = f->needRiver();
    }
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report25(head, r, &data, &error);
    return ReportFrame::send(shell, 25, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report25Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(25, verdict, a.objects.size());
    Plot* plot = shell.chart();
    // Cleared once before the loop, because all objects draw on the same plot; clearing per object
    // would wipe the ones drawn before.
    if (plot)
        plot->clear();
    shell.cleanModels(a.objects.size());
    const WdtReport25Class* f = form(shell);
    const QList<QString> titles = f ? f->curveNames : QList<QString>();
    for (int i = 0; i < a.objects.size(); ++i) {
        const int id = a.objects.at(i);
        // The header cell has an empty text and carries the title line in ReportTitleRole. setItem
        // takes ownership of it.
        auto* caption = new QStandardItem(QString());
        caption->setData(ReportFrame::titleLine(shell, 25, ReportFrame::objectName(shell, id)), ReportTitleRole);
        shell.objectModel(i)->horizontalHeaderModel->setItem(0, 0, caption);
        // An object the answer did not hold whole shows an empty chart.
        if (plot && i < a.blocks.size())
            drawObject(plot, id, a.blocks.at(i), a.curves, titles);
    }
    ReportFrame::fillObjectCombo(shell, a.objects);
    shell.setTitle();
    shell.objectChange(0);
}

} // namespace ReportBody25

TESSIL_REPORT_BODY(25, &ReportBody25::refresh, &ReportBody25::creating)
