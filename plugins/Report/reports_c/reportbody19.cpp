/*
 * Asks the server for the segments of the chosen objects and turns the answer into one table per
 * object. refresh gathers the request head, the day list and two form settings, and hands the
 * reply to ReportFrame::send. creating decodes the bytes, pairs object i with block i and writes
 * the rows, then the total, then the header. The two functions share no state of their own; they
 * meet in the shell and in the byte array. Address lookups can run events, so creating has to
 * check for Stop and for the model's presence as it goes.
 */
#include "plugins/Report/reports_c/reportbody19.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStandardItem>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport19class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {
// The column order here must match the order of the texts creating passes to cells(), since
// nothing else ties a value to its caption.
void writeHeader(KVItemModel* model, const QString& title)
{
    // QT_TRANSLATE_NOOP marks the literals for translation and yields them unchanged, so the list
    // holds untranslated captions.
    const QList<ReportColumn> columns{
        {QT_TRANSLATE_NOOP("QVeltReport", "Time start"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Time end"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Duration"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "State"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Geographical \nposition"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Distance, km"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Average \nspeed, km/h"), {}},
    };
    ReportFrame::writeHeader(model, columns, title);
}

// Distance over time in hours; no data unless both are known and the time is above 0.
double speed(double km, qint64 seconds)
{
    // The factor 3600 turns km per second into km per hour: 12 km in 1800 s gives 12 * 3600 / 1800
    // = 24. The check on seconds also keeps the division from running on 0; -1 is the no-data
    // value.
    return km >= 0 && seconds > 0 ? QVeltReport::formatDouble(km * 3600 / double(seconds)) : -1;
}

// Builds one row with a cell per text, in the given order. The caller must pass the list to
// appendRow, which takes ownership of the items.
QList<QStandardItem*> cells(const QStringList& texts)
{
    QList<QStandardItem*> row;
    for (const QString& t : texts)
        row << ReportFrame::numberCell(t);
    return row;
}
} // namespace

namespace ReportBody19 {

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    // Without a page or without this form on it the pointer is null, and both settings below go
    // out as 0.
    auto* form = shell.page() ? shell.page()->findChild<WdtReport19Class*>() : nullptr;
    QByteArray data;
    QString error;
    // The day list is cut from the same head that goes with the request, in steps of 86400 s, one
    // day, so both cover the same period.
    const bool ok = ReportRequests::report19(head, shell.getDateList(uint(head.from), uint(head.to), 86400),
                                             form ? form->getMinParkingTime() : 0, form ? form->getMotionDetalization() : 0, &data,
                                             &error);
    return ReportFrame::send(shell, 19, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    SegmentAnswer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    // An incomplete answer is reported but still shown, as far as its blocks could be read.
    if (!verdict.complete)
        ReportFrame::warnBroken(19, verdict, a.objects.size());
    shell.cleanModels(a.objects.size());
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    // Pressing Stop between two objects leaves the later models without rows or header; the combo
    // box and the display below are still done.
    for (int i = 0; i < a.objects.size() && !shell.cancelRequested(); ++i) {
        KVItemModel* model = shell.objectModel(i);
        const QString name = ReportFrame::objectName(shell, a.objects.at(i));
        // The blocks can be fewer than the objects when the answer was cut. Such an object gets a
        // lone total line without data, so it isn't mistaken for one that never moved.
        if (i >= a.blocks.size()) {
            model->appendRow(cells({QString(), QString(), QString(), QString(), QVeltReport::tr("Total"), QVeltReport::tr("No data"),
                                    QVeltReport::tr("No data")}));
            writeHeader(model, ReportFrame::titleLine(shell, 19, name));
            continue;
        }
        const SegmentBlock& b = a.blocks.at(i);
        double distance = 0;
        qint64 motion = 0;
        // Turns false once a segment with distance has no duration: the total speed would then
        // divide the whole distance by too short a time. The total distance stays valid.
        bool known = true;
        // Stop ends the rows; the object drawn keeps its total (no data: the rows are not all
        // there) and its header, and the finish runs.
        bool whole = true;
        for (int k = 0; k < b.segments.size(); ++k) {
            if (shell.cancelRequested()) {
                whole = false;
                break;
            }
            // The division is never by 0, because the body runs only with at least one segment.
            // Segment index 3 of 12 gives 3 * 100 / 12 = 25 percent within object i.
            shell.setProgressValue(i, a.objects.size(), k * 100 / b.segments.size());
            const Segment& s = b.segments.at(k);
            const QString address = shell.GetAddress(int(s.x), int(s.y), 1000);
            // The events run in the lookup: Stop may have been pressed (the next turn sees it).
            if (!ReportFrame::present(shell, model))
                return;
            // A negative duration is the engine's no-data mark, not a million hours.
            const bool noDuration = s.duration < 0 || b.noDuration.contains(k);
            distance += s.value;
            double average = 0;
            // Only segments with distance add to the motion time, so parking doesn't lower the
            // total speed. 30 km in 3600 s, then 1800 s parked with no distance, totals 30 km/h,
            // not 20; the parked row keeps the average 0.
            if (s.value > 0) {
                average = noDuration ? -1 : speed(s.value, s.duration);
                if (noDuration)
                    known = false;
                else
                    motion += s.duration;
            }
            // A kind other than 1 or 0 shows a single space instead of a state.
            const QString state = s.kind == 1 ? QVeltReport::tr("Motion") : s.kind == 0 ? QVeltReport::tr("Parking") : QStringLiteral(" ");
            model->appendRow(cells({QDateTime::fromSecsSinceEpoch(s.begin).toString(format),
                                    QDateTime::fromSecsSinceEpoch(s.end).toString(format),
                                    noDuration ? QVeltReport::tr("No data") : shell.toTimeFormat(s.duration), state, address,
                                    QStringLiteral("%1").arg(s.value), shell.itemValue(average)}));
        }
        // Four empty cells put "Total" under the position column, next to the distance and speed
        // it belongs to.
        model->appendRow(cells({QString(), QString(), QString(), QString(), QVeltReport::tr("Total"),
                                shell.itemValue(whole ? distance : -1.0),
                                shell.itemValue(known && whole ? speed(distance, motion) : -1.0)}));
        writeHeader(model, ReportFrame::titleLine(shell, 19, name));
    }
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody19

// The number must stay the same as the 19 used above for send, titleLine and warnBroken.
TESSIL_REPORT_BODY(19, &ReportBody19::refresh, &ReportBody19::creating)
