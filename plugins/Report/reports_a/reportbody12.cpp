#include "plugins/Report/reports_a/reportbody12.h"

#include <QDateTime>
#include <QStandardItem>
#include <array>
#include <cmath>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport2class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {
QList<ReportColumn> columns(const char* first)
{
    return {
        {first, {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Distance, km"),
         {QT_TRANSLATE_NOOP("QVeltReport", "ruler"), QT_TRANSLATE_NOOP("QVeltReport", "approximated"),
          QT_TRANSLATE_NOOP("QVeltReport", "sensor data")}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Motion \ntime"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Parking \ntime"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Disconnection \ntime"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Sat \ntime"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Moto time"),
         {QT_TRANSLATE_NOOP("QVeltReport", "Moto time all"), QT_TRANSLATE_NOOP("QVeltReport", "Moto time of parking")}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Fuel consamption, l"),
         {QT_TRANSLATE_NOOP("QVeltReport", "Standard"), QT_TRANSLATE_NOOP("QVeltReport", "System")}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Average fuel \nconsamption, \nl/100km"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Average fuel \nconsamption, \nl/h"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Fuel level \nat end of \nperiod"), {}},
    };
}

// L1 to L10 of a day (or their totals) and the level after the last movement; -1 is no data.
struct Values
{
    std::array<double, 10> l;
    double level = -1;
    bool incorrectSensor = false;
};

Values noData()
{
    Values v;
    v.l.fill(-1);
    return v;
}

// A quotient of two values: no data when either is missing or the divisor is not above 0.
QString per(const QVeltReport& shell, double dividend, double divisor, double scale)
{
    if (dividend < 0 || !(divisor > 0))
        return QVeltReport::tr("No data");
    return shell.itemValue(dividend * scale / divisor);
}

// Moto time less motion time: no data when either is.
QString parkingMoto(const QVeltReport& shell, double moto, double motion)
{
    return moto < 0 || motion < 0 ? QVeltReport::tr("No data") : shell.toTimeFormat(moto - motion);
}

QStringList texts(const QVeltReport& shell, const Values& v)
{
    const auto& l = v.l;
    return {
        shell.itemValue(l[0]),
        shell.itemValue(l[1]),
        v.incorrectSensor ? QVeltReport::tr("Incorrect data") : shell.itemValue(l[2]),
        shell.toTimeFormat(l[3]),
        shell.toTimeFormat(l[4]),
        shell.toTimeFormat(l[5]),
        shell.toTimeFormat(l[6]),
        shell.toTimeFormat(l[7]),
        parkingMoto(shell, l[7], l[3]),
        shell.itemValue(l[8]),
        shell.itemValue(l[9]),
        per(shell, l[9], l[1], 100),
        per(shell, l[9], l[7], 3600),
        shell.itemValue(int(std::trunc(v.level))),
    };
}

// The day rows of one object and its totals (only values above 0 add up, no data where no day has
// a value; the level is the last day's).
Values fillDays(QVeltReport& shell, KVItemModel* model, const Report12Block& b)
{
    const QList<int> starts = shell.correctDateList(b.starts);
    const std::array<const RealList*, 10> lists{&b.track, &b.approximated, &b.sensor, &b.motion, &b.parking,
                                                &b.disconnection, &b.satLoss, &b.engine, &b.standard, &b.system};
    Values total;
    total.l.fill(0);
    std::array<bool, 10> known{};
    for (int u = 0; u < starts.size(); ++u) {
        Values v;
        for (size_t k = 0; k < lists.size(); ++k) {
            v.l[k] = ReportAnswers::at(*lists[k], u, -1.0);
            if (v.l[k] > 0)
                total.l[k] += v.l[k];
            if (v.l[k] >= 0)
                known[k] = true;
        }
        // A counter that went back, or a distance the server marks broken.
        v.incorrectSensor = v.l[2] <= -2 || v.l[1] <= -2;
        v.level = ReportAnswers::at(b.endFuel, u, -1.0);
        total.level = v.level;
        const QString day = QDateTime::fromSecsSinceEpoch(starts.at(u)).toString(QStringLiteral("dd.MM.yyyy"));
        model->appendRow(ReportFrame::row(day, texts(shell, v), &ReportFrame::numberCell));
    }
    // Days that all lack a value: the total is no data, not a zero.
    for (size_t k = 0; k < known.size(); ++k)
        if (!starts.isEmpty() && !known[k])
            total.l[k] = -1;
    return total;
}
} // namespace

namespace ReportBody12 {

bool refresh(QVeltReport& shell)
{
    return refreshMileage(shell, 12);
}

bool refreshMileage(QVeltReport& shell, int report)
{
    const RequestHead head = ReportFrame::head(shell);
    wdtreport2class* form = wdtreport2class::Instance();
    MileageRequest r;
    r.days = shell.getDateList(uint(head.from), uint(head.to), 86400);
    r.minFuel = form->getMinFuel();
    r.minDischarge = form->getMinSliv();
    r.needDisconnect = form->getNeedDisconnect();
    r.needSat = form->getNeedSat();
    r.needEngine = form->getNeedSens_145();
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report2(head, r, &data, &error);
    return ReportFrame::send(shell, report, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report12Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(12, verdict, a.objects.size());
    ReportFrame::renderDaily(shell, 12, a.objects, a.blocks.size(), columns(QT_TRANSLATE_NOOP("QVeltReport", "Date")),
                             columns(QT_TRANSLATE_NOOP("QVeltReport", "Object")), texts(shell, noData()),
                             [&](int i, KVItemModel* model) { return texts(shell, fillDays(shell, model, a.blocks.at(i))); },
                             &ReportFrame::numberCell);
    // The per-object tables' distance sub-columns carry their cell call only.
    for (int i = 0; i < a.objects.size(); ++i) {
        if (QStandardItem* distance = shell.objectModel(i)->horizontalHeaderModel->item(0, 1)) {
            for (int k = 0; k < distance->columnCount(); ++k)
                distance->child(0, k)->setData(QVariant(), HeaderMergeScriptRole);
        }
    }
}

} // namespace ReportBody12

TESSIL_REPORT_BODY(12, &ReportBody12::refresh, &ReportBody12::creating)
