/*
 * Fills one table with a row per object from a decoded Report20Answer. refresh() sends the request
 * through report 3's builder under number 20; creating() decodes the reply, appends the rows to
 * object model 0 and writes the header after them. An object without a decoded block still gets a
 * row. The values keep one fixed order from the answer's array through row() to the columns, so a
 * change to one needs the others.
 */
#include "plugins/Report/reports_a/reportbody20.h"

#include <QStandardItem>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportbody3.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {
// After the name come ten value columns: three distances, five times and two fuel amounts, in the
// order row() emits its cells.
const QList<ReportColumn>& columns()
{
    static const QList<ReportColumn> list{
        {QT_TRANSLATE_NOOP("QVeltReport", "Object"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Distance, km"),
         {QT_TRANSLATE_NOOP("QVeltReport", "ruler"), QT_TRANSLATE_NOOP("QVeltReport", "approximated"),
          QT_TRANSLATE_NOOP("QVeltReport", "sensor data")}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Motion \ntime"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Parking \ntime"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Disconnection \ntime"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Sat \ntime"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Moto time"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Fuel consamption, l"),
         {QT_TRANSLATE_NOOP("QVeltReport", "Standard"), QT_TRANSLATE_NOOP("QVeltReport", "System")}},
    };
    return list;
}

// The ten values: three distances, five durations, two amounts; an object not read whole shows
// no data in all of them.
QList<QStandardItem*> row(const QVeltReport& shell, const QString& name, const std::array<double, 10>* values)
{
    QList<QStandardItem*> cells{ReportFrame::cell(name, Qt::AlignRight, true)};
    for (int k = 0; k < 10; ++k) {
        const double v = values ? (*values)[size_t(k)] : -1;
        // Indices 3 to 7, motion to engine time, are durations; 0 to 2 and 8 to 9 are plain
        // amounts.
        const QString text = k >= 3 && k <= 7 ? shell.toTimeFormat(v) : shell.itemValue(v);
        cells << ReportFrame::cell(text, Qt::AlignRight, true);
    }
    return cells;
}
} // namespace

namespace ReportBody20 {

bool refresh(QVeltReport& shell)
{
    return ReportBody3::refreshFuelDays(shell, 20);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report20Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(20, verdict, a.objects.size());
    // One table of all objects: the combo's other entries would show empty models.
    shell.cleanModels(1);
    KVItemModel* model = shell.objectModel(0);
    for (int i = 0; i < a.objects.size(); ++i) {
        // Blocks pair with objects by position and may be fewer: with 5 objects and 3 blocks, i =
        // 3 and 4 take the id from the object list and pass null values.
        const bool whole = i < a.blocks.size();
        const int id = whole ? a.blocks.at(i).id : a.objects.at(i);
        model->appendRow(row(shell, ReportFrame::objectName(shell, id), whole ? &a.blocks.at(i).values : nullptr));
    }
    // The table holds every object: the summary's title, not the last object's.
    if (!a.objects.isEmpty())
        ReportFrame::writeHeader(model, columns(), ReportFrame::titleLine(shell, 20, QString()));
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody20

TESSIL_REPORT_BODY(20, &ReportBody20::refresh, &ReportBody20::creating)
