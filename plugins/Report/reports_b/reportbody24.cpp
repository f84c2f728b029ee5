/*
 * Requests the interception plans of a period and writes the reply as one table of four columns.
 * refresh() sends the period without a list of objects; creating() decodes the reply and has
 * rows() walk the entries in their order. Start and stop entries become wide rows across the
 * table, the others rows of zone, patrol, time and delay. The delay depends on the start entry
 * read before, so the order of the entries matters.
 */
#include "plugins/Report/reports_b/reportbody24.h"

#include <QComboBox>
#include <QDateTime>
#include <QStandardItem>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {

#define TR24(text) QT_TRANSLATE_NOOP("QVeltReport", text)

QString moment(qint32 t)
{
    return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QStandardItem* textCell(const QString& text)
{
    auto* c = new QStandardItem(text);
    c->setData(true, ExportAsTextRole);
    return c;
}

// A row whose one cell spans the four columns.
void wideRow(KVItemModel* model, const QString& text)
{
    // The row count before appending is the new row's index: the sixth row gets the span
    // "5:0;1:4".
    const int r = model->rowCount();
    QStandardItem* c = textCell(text);
    c->setData(QStringLiteral("%1:%2;%3:%4").arg(r).arg(0).arg(1).arg(4), CellSpanRole);
    model->appendRow(c);
}

void header(KVItemModel* model, const QList<ReportColumn>& columns, const QString& title)
{
    ReportFrame::writeHeader(model, columns, title);
    // Set after writeHeader(), which fills the header model this item is read from.
    model->horizontalHeaderModel->item(0, 0)->setData(QStringLiteral("!hor"), PageOrientationRole);
}

// The times set the number of entries; texts missing from shorter lists read as empty.
void rows(KVItemModel* model, const Report24Answer& a)
{
    qint32 start = 0; // of the plan whose entries are read: a delay counts from it
    QString plan;
    for (int i = 0; i < a.times.size(); ++i) {
        const qint32 t = a.times.at(i);
        const QString zone = ReportAnswers::at(a.zones, i, QString());
        const QString patrol = ReportAnswers::at(a.patrols, i, QString());
        const QString name = ReportAnswers::at(a.plans, i, QString());
        // Another plan, or the end of one: its start no longer holds.
        if (name != plan)
            start = 0;
        plan = name;
        // In the zone's place, -1 marks a plan's start and -2 its stop.
        const bool starts = zone == QLatin1String("-1"), stops = zone == QLatin1String("-2");
        if (starts || stops) {
            // An empty row sets a plan apart from what stands above it; the first entry needs
            // none.
            if (starts && i > 0)
                wideRow(model, QString());
            const char* what = starts ? TR24("start") : TR24("stop");
            wideRow(model, QVeltReport::tr("Perehvat") + QStringLiteral(" '") + name + QStringLiteral("' ") +
                               QVeltReport::tr(what) + QStringLiteral(": ") + moment(t));
            wideRow(model, patrol);
            // A stop clears the start, so entries after it show no delay until another plan
            // starts.
            start = starts ? t : 0;
            continue;
        }
        QList<QStandardItem*> cells{textCell(zone), textCell(patrol), textCell(moment(t))};
        const qint32 check = ReportAnswers::at(a.checkTimes, i, qint32(-1));
        const qint64 elapsed = qint64(t) - start;
        // The check time is in minutes. With 10, a zone closed 780 s after the start shows 13 - 10
        // = 3, and one closed after 630 s shows 0, as part minutes are dropped. Without a known
        // start or check time, or when closed in time, the row has three cells.
        if (start > 0 && check >= 0 && elapsed > qint64(check) * 60)
            cells << textCell(QString::number(elapsed / 60 - check));
        model->appendRow(cells);
    }
}

} // namespace

namespace ReportBody24 {

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report24(head.from, head.to, &data, &error);
    return ReportFrame::send(shell, 24, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report24Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete) {
        // One block: a broken answer shows no entry rather than a part of a plan.
        ReportFrame::warnBroken(24, verdict, 1);
        a = Report24Answer();
    }
    shell.cleanModels(0);
    KVItemModel* model = shell.objectModel(0);
    const QString title = ReportFrame::titleLine(shell, 24, QString());
    // Holds for a broken answer as well, since it was emptied above.
    if (a.times.isEmpty()) {
        model->appendRow(ReportFrame::cell(QVeltReport::tr("No data"), Qt::AlignLeft, true));
        header(model, {{TR24("Message"), {}}}, title);
    } else {
        header(model, {{TR24("Zone"), {}}, {TR24("Potrol"), {}}, {TR24("Time closed"), {}}, {TR24("Time delay"), {}}}, title);
        rows(model, a);
    }
    QComboBox* combo = shell.objectCombo();
    // Clearing and refilling the list would otherwise signal a change of object. The earlier
    // blocking state is put back, in case signals were already blocked.
    const bool blocked = combo->blockSignals(true);
    combo->clear();
    combo->addItem(QString());
    combo->blockSignals(blocked);
    ReportFrame::show(shell);
}

} // namespace ReportBody24

TESSIL_REPORT_BODY(24, &ReportBody24::refresh, &ReportBody24::creating)
