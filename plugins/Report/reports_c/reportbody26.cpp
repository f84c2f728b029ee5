/*
 * Lists objects that have been silent for too long, all in one table. refresh refuses an empty
 * selection and sends the limit from the form; creating reads for each object either a last time
 * or a negative mark, and turns it into a full row, a no-data row or no row. Alarm pairs become
 * text in alarmText, with names looked up in the kernel's sensor catalogue. The title is built
 * from the limit in the answer, not from the form, so it fits the data shown.
 */
#include "plugins/Report/reports_c/reportbody26.h"

#include <QDateTime>
#include <QMap>
#include <QStandardItem>

#include "common/interfaces.h"
#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport26class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {
// These marks arrive in lastTime in place of a time; being negative, they can't be mixed up with
// the positive times the table prints.
constexpr qint32 kNotIdle = -1;
constexpr qint32 kNoData = -2;

// The captions follow the order of the cells in creating's rows. The list is built on the first
// call and then reused.
const QList<ReportColumn>& columns()
{
    static const QList<ReportColumn> list{
        {QT_TRANSLATE_NOOP("QVeltReport", "Object"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Time of last message"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Group"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Last message"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Alarm sensors"), {}},
    };
    return list;
}

QStandardItem* cell(const QString& text)
{
    return ReportFrame::cell(text, Qt::AlignRight, true);
}

// Gives an empty hash when the kernel, its catalogue or the object's entry is missing. alarmText
// still works with that: a sensor with value 5 then reads "(5)", without a name.
QHash<short, SensorInfo> sensorsOf(const QVeltReport& shell, int id)
{
    KernelInterface* k = shell.kernel();
    const QMap<int, QHash<short, SensorInfo>>* all = k ? k->GetSensorsCatalog() : nullptr;
    return all ? all->value(id) : QHash<short, SensorInfo>();
}

// Title, the limit ("more then 24 hour"), then the period and the moment.
QString caption(const QVeltReport& shell, double hours)
{
    QString line = ReportFrame::titleLine(shell, 26, QString());
    const QString title = shell.reportTitle(26);
    // Inserting at the title's length relies on titleLine starting with that very title; the
    // period and the moment shift to the right behind the limit.
    line.insert(title.size(), QStringLiteral(" %1 %2 %3").arg(QVeltReport::tr("more then")).arg(hours).arg(QVeltReport::tr("hour")));
    return line;
}
} // namespace

namespace ReportBody26 {

QString alarmText(const QList<QPair<qint32, qint32>>& alarms, const QHash<short, SensorInfo>& sensors)
{
    // The stream gives the map largest key first; the text lists the sensors ascending.
    QMap<qint32, qint32> sorted;
    // Should a sensor number come twice, the later pair replaces the earlier one.
    for (const auto& p : alarms)
        sorted.insert(p.first, p.second);
    QStringList entries;
    for (auto it = sorted.constBegin(); it != sorted.constEnd(); ++it) {
        const SensorInfo info = sensors.value(short(it.key()));
        QString entry = info.Name;
        if (!info.Measure.isEmpty())
            entry += QStringLiteral(", ") + info.Measure;
        const int v = it.value();
        // A value is named only when the sensor has at least two texts and the value is an index
        // into them. With the texts "off" and "on", 1 shows "on" while 2 shows "2".
        const bool named = info.Enum.size() >= 2 && v >= 0 && v < info.Enum.size();
        entry += QLatin1Char('(') + (named ? info.Enum.at(v) : QString::number(v)) + QLatin1Char(')');
        entries << entry;
    }
    // The separator stands between entries only, so no alarms give an empty text.
    return entries.join(QStringLiteral(";\n"));
}

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    // refuse tells the user why; the bare return below for a negative limit stays silent.
    if (head.objects.isEmpty()) {
        shell.refuse(QVeltReport::tr("Incorrect objects selection."));
        return false;
    }
    // A text that is no number has been told by the form; a negative limit sends nothing.
    const double limit = WdtReport26Class::Instance()->getData();
    if (limit < 0)
        return false;
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report26(head, limit, &data, &error);
    return ReportFrame::send(shell, 26, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report26Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(26, verdict, a.objects.size());
    // One model serves all objects, so each object adds at most one row.
    shell.cleanModels(1);
    KVItemModel* model = shell.objectModel(0);
    const QString noData = QVeltReport::tr("No data");
    for (int i = 0; i < a.objects.size(); ++i) {
        const int id = a.objects.at(i);
        const QString name = ReportFrame::objectName(shell, id);
        // Blocks pair with objects by index, and a cut answer has fewer of them. The row is kept
        // so that the object doesn't pass for one that isn't idle.
        if (i >= a.blocks.size()) {
            // Not read whole: whether it is idle is unknown.
            model->appendRow({cell(name), cell(noData), cell(noData), cell(noData), cell(noData)});
            continue;
        }
        const Report26Block& b = a.blocks.at(i);
        // This test must come before the next one: -1 also satisfies lastTime <= 0 and would
        // otherwise list every active object as having no data.
        if (b.lastTime == kNotIdle)
            continue;
        // Zero is treated like the no-data mark, as it would print as the start of 1970. The group
        // is still known here and is shown.
        if (b.lastTime == kNoData || b.lastTime <= 0) {
            model->appendRow({cell(name), cell(noData), cell(b.group), cell(noData), cell(noData)});
            continue;
        }
        // The time is converted to the local time zone of this machine.
        const QString last = QDateTime::fromSecsSinceEpoch(b.lastTime).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        model->appendRow({cell(name), cell(last), cell(b.group), cell(b.message), cell(alarmText(b.alarms, sensorsOf(shell, id)))});
    }
    // The answer holds the limit in seconds: 86400 / 3600 gives "more then 24 hour".
    const QString title = caption(shell, a.limit / 3600);
    // No rows means no object was left to list, so the table becomes a single message under a
    // single "Message" column.
    if (model->rowCount() == 0) {
        model->appendRow(cell(QVeltReport::tr("Idle objects are no")));
        ReportFrame::writeHeader(model, {{QT_TRANSLATE_NOOP("QVeltReport", "Message"), {}}}, title);
    } else {
        ReportFrame::writeHeader(model, columns(), title);
    }
    // Must follow writeHeader in either branch, since the hint is stored on the header's first
    // item.
    model->horizontalHeaderModel->item(0, 0)->setData(QStringLiteral("!hor"), PageOrientationRole);
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody26

TESSIL_REPORT_BODY(26, &ReportBody26::refresh, &ReportBody26::creating)
