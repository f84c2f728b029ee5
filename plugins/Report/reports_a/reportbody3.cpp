/*
 * Requests daily fuel and time figures and renders the reply as day rows with totals per object.
 * refresh() goes through refreshFuelDays(), which takes the report number so that report 20 can
 * send the same request. creating() gives ReportFrame::renderDaily a callback that runs fillDays()
 * to append an object's days and returns its totals as texts. A value of -1 means no data until it
 * is formatted.
 */
#include "plugins/Report/reports_a/reportbody3.h"

#include <QDateTime>
#include <QStandardItem>
#include <algorithm>
#include <array>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport9class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {
// The seven columns after the first must follow the order of texts().
QList<ReportColumn> columns(const char* first)
{
    return {
        {first, {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Disconnection \ntime"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Connection \ntime"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Sat \ntime"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Moto time"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Fuel consamption, l"),
         {QT_TRANSLATE_NOOP("QVeltReport", "Standard"), QT_TRANSLATE_NOOP("QVeltReport", "System")}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Average fuel \nconsamption, \nl/h"), {}},
    };
}

// Disconnection, connection, satellite and engine seconds, standard and system litres; -1 is no
// data.
using Values = std::array<double, 6>;

Values noData()
{
    Values v;
    v.fill(-1);
    return v;
}

// Litres per engine hour; no data when either is missing or the engine did not run.
QString average(const QVeltReport& shell, double litres, double engineSeconds)
{
    // 12 l over 5400 s gives 12 * 3600 / 5400 = 8 l/h; 0 l with the engine running gives 0, not no
    // data.
    if (litres < 0 || !(engineSeconds > 0))
        return QVeltReport::tr("No data");
    return shell.itemValue(litres * 3600 / engineSeconds);
}

QStringList texts(const QVeltReport& shell, const Values& v)
{
    QStringList out;
    for (int k = 0; k < 4; ++k)
        out << shell.toTimeFormat(v[size_t(k)]);
    // The average uses system litres. For totals it divides the sums: 10 l in 1 h and 10 l in 4 h
    // give 20 / 5 = 4 l/h, not the mean of 6.25.
    out << shell.itemValue(v[4]) << shell.itemValue(v[5]) << average(shell, v[5], v[3]);
    return out;
}

// The day rows of one object and its totals (only values above 0 add up); a total stays no data
// when every day's figure is.
Values fillDays(QVeltReport& shell, KVItemModel* model, const Report3Block& b)
{
    const QList<int> starts = shell.correctDateList(b.starts);
    const std::array<const RealList*, 6> lists{&b.disconnection, &b.connection, &b.satLoss, &b.engine, &b.standard, &b.system};
    Values total = noData();
    for (int j = 0; j < starts.size(); ++j) {
        Values v;
        for (size_t k = 0; k < lists.size(); ++k) {
            v[k] = ReportAnswers::at(*lists[k], j, -1.0);
            // The first figure lifts the total from -1 to 0 before adding: days of -1, 5, -1, 3
            // give 5, then 8.
            if (v[k] >= 0)
                total[k] = std::max(total[k], 0.0) + std::max(v[k], 0.0);
        }
        const QString day = QDateTime::fromSecsSinceEpoch(starts.at(j)).toString(QStringLiteral("dd.MM.yyyy"));
        model->appendRow(ReportFrame::row(day, texts(shell, v), &ReportFrame::textCell));
    }
    return total;
}
} // namespace

namespace ReportBody3 {

bool refresh(QVeltReport& shell)
{
    return refreshFuelDays(shell, 3);
}

bool refreshFuelDays(QVeltReport& shell, int report)
{
    const RequestHead head = ReportFrame::head(shell);
    wdtreport9class* form = wdtreport9class::Instance();
    FuelDaysRequest r;
    r.days = shell.getDateList(uint(head.from), uint(head.to), 86400);
    r.minFueling = form->getMinFueling();
    r.minDischarge = form->getMinSliv();
    QByteArray data;
    QString error;
    // ok is not tested here; send() receives it together with the error text.
    const bool ok = ReportRequests::report3(head, r, &data, &error);
    return ReportFrame::send(shell, report, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report3Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(3, verdict, a.objects.size());
    // The callback indexes a.blocks directly, so i must stay below the block count passed here. It
    // captures locals by reference and must not outlive this call.
    ReportFrame::renderDaily(
        shell, 3, a.objects, a.blocks.size(), columns(QT_TRANSLATE_NOOP("QVeltReport", "Date")),
        columns(QT_TRANSLATE_NOOP("QVeltReport", "Object")), texts(shell, noData()),
        [&](int i, KVItemModel* model) { return texts(shell, fillDays(shell, model, a.blocks.at(i))); }, &ReportFrame::textCell);
}

} // namespace ReportBody3

TESSIL_REPORT_BODY(3, &ReportBody3::refresh, &ReportBody3::creating)
