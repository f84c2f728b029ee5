/*
 * Builds report 18, engine and shaft revolutions with average speed, by requesting daily figures
 * and laying out the answer. The request also carries a minimum parking length read from the
 * settings file. Each object's days fill its own model, while running sums collect what the
 * closing row needs: mean revolutions and one speed for the whole period. That closing row is
 * repeated in the shared summary model under the object's name. Models are cleared to the object
 * count before being filled, and shown once all headers are written.
 */
#include "plugins/Report/reports_c/reportbody18.h"

#include <QDateTime>
#include <QSettings>
#include <QStandardItem>

#include <array>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {
// Order everywhere: main left, main right, shaft left, shaft right, as in the two header groups.
constexpr int kRevolutions = 4;

void writeHeader(KVItemModel* model, const char* first, const QString& title)
{
    const QList<ReportColumn> columns{
        {first, {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Revolutions m/e,\n rev/min"),
         {QT_TRANSLATE_NOOP("QVeltReport", "left"), QT_TRANSLATE_NOOP("QVeltReport", "right")}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Revolutions shaft,\n rev/min"),
         {QT_TRANSLATE_NOOP("QVeltReport", "left"), QT_TRANSLATE_NOOP("QVeltReport", "right")}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Average speed, km/h"), {}},
    };
    // Creates the header items that the next lines dereference.
    ReportFrame::writeHeader(model, columns, title);
    QStandardItemModel* h = model->horizontalHeaderModel;
    h->item(0, 0)->setData(QStringLiteral("!hor"), PageOrientationRole);
    // Index 3 is the speed column, because each left and right pair counts as one top-level item.
    h->item(0, 3)->setData(1, VerticalTextRole);
}

// The first cell, the four revolutions and the speed; null figures: an object not read whole.
QList<QStandardItem*> row(const QVeltReport& shell, const QString& first, const std::array<int, kRevolutions>* revolutions,
                          double speed)
{
    QList<QStandardItem*> cells{ReportFrame::numberCell(first)};
    for (int k = 0; k < kRevolutions; ++k)
        cells << ReportFrame::numberCell(shell.itemValue(revolutions ? (*revolutions)[size_t(k)] : -1));
    // The speed argument is ignored when the revolutions are null, so callers may pass 0 and the
    // cell still means no data.
    cells << ReportFrame::numberCell(shell.itemValue(revolutions ? speed : -1.0));
    return cells;
}
} // namespace

namespace ReportBody18 {

// Falls back to 0 when the key is absent, is not a whole number or does not fit an int. A negative
// number is returned as it stands.
qint32 minParkingSeconds()
{
    QSettings s(QVeltReport::applicationDir() + QStringLiteral("/Settings/Player.ini"), QSettings::IniFormat);
    bool ok = false;
    const int seconds = s.value(QStringLiteral("Player/MinLengthParking_Seconds"), QStringLiteral("0")).toString().toInt(&ok);
    return ok ? seconds : 0;
}

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    const DateList days = shell.getDateList(uint(head.from), uint(head.to), 86400);
    QByteArray data;
    QString error;
    // The parking length is looked up for each request, not kept between them.
    const bool ok = ReportRequests::report18(head, days, minParkingSeconds(), &data, &error);
    return ReportFrame::send(shell, 18, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report18Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(18, verdict, a.objects.size());
    shell.cleanModels(a.objects.size());
    KVItemModel* summary = shell.summaryModel();
    for (int i = 0; i < a.objects.size(); ++i) {
        KVItemModel* model = shell.objectModel(i);
        const QString name = ReportFrame::objectName(shell, a.objects.at(i));
        // Objects beyond the last block keep their place in both tables, with no-data figures.
        if (i >= a.blocks.size()) {
            model->appendRow(row(shell, QVeltReport::tr("Total"), nullptr, 0));
            summary->appendRow(row(shell, name, nullptr, 0));
        } else {
            const Report18Block& b = a.blocks.at(i);
            const std::array<const IntList*, kRevolutions> lists{&b.mainLeft, &b.mainRight, &b.shaftLeft, &b.shaftRight};
            const QList<int> starts = shell.correctDateList(b.starts);
            // Each list has its own count, because a day may have a value for one engine and none
            // for the other. The 64-bit sums leave room for long periods.
            std::array<qint64, kRevolutions> sums{}, counts{};
            // These give the period's speed: 100 km in 10 hours and 10 km in 5 hours make 110 /
            // 15, about 7.3 km/h, where averaging the daily speeds of 10 and 2 would give 6.
            double distance = 0, motion = 0;
            for (int d = 0; d < starts.size(); ++d) {
                // Lists shorter than the days (never sent): the missing values are no data.
                std::array<int, kRevolutions> day{};
                for (int k = 0; k < kRevolutions; ++k) {
                    day[size_t(k)] = lists[size_t(k)]->value(d, -1);
                    // Zero and no-data days count neither in the sum nor in the divisor: 600, 0,
                    // -1 and 801 give 1401 over 2 days, which whole-number division turns into
                    // 700.
                    if (day[size_t(k)] > 0) {
                        sums[size_t(k)] += day[size_t(k)];
                        ++counts[size_t(k)];
                    }
                }
                // A list shorter than the days yields 0 here, which adds nothing.
                if (b.distance.value(d) > 0)
                    distance += b.distance.value(d);
                if (b.motionHours.value(d) > 0)
                    motion += b.motionHours.value(d);
                const QString date = QDateTime::fromSecsSinceEpoch(starts.at(d)).toString(QStringLiteral("dd.MM.yyyy"));
                // The day's speed is displayed as received and takes no part in the period's
                // speed.
                model->appendRow(row(shell, date, &day, b.averageSpeed.value(d, -1)));
            }
            std::array<int, kRevolutions> means{};
            // The count check prevents division by zero; a list without a positive value gets a
            // mean of 0, not the no-data mark.
            for (int k = 0; k < kRevolutions; ++k)
                means[size_t(k)] = counts[size_t(k)] > 0 && sums[size_t(k)] > 0 ? int(sums[size_t(k)] / counts[size_t(k)]) : 0;
            // The period's distance over its time in motion, not the mean of the daily speeds.
            const double speed = distance > 0 && motion > 0 ? QVeltReport::formatDouble(distance / motion) : 0;
            model->appendRow(row(shell, QVeltReport::tr("Total"), &means, speed));
            summary->appendRow(row(shell, name, &means, speed));
        }
        writeHeader(model, QT_TRANSLATE_NOOP("QVeltReport", "Date"), ReportFrame::titleLine(shell, 18, name));
    }
    // Written after the loop, as the summary gains a row from every object.
    writeHeader(summary, QT_TRANSLATE_NOOP("QVeltReport", "Object"), ReportFrame::titleLine(shell, 18, QString()));
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody18

// Passes both functions on under number 18, the same number used for the titles and the request.
TESSIL_REPORT_BODY(18, &ReportBody18::refresh, &ReportBody18::creating)
