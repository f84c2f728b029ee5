#include "plugins/Report/reports_c/reportbody9.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QStandardItem>
#include <cmath>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport9class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "plugins/Report/views/plot.h"

namespace {
constexpr double kUnknown = -1; // a figure the answer does not hold

QList<ReportColumn> eventColumns(bool named, bool address)
{
    QList<ReportColumn> list;
    if (named)
        list << ReportColumn{QT_TRANSLATE_NOOP("QVeltReport", "Object"), {}};
    list << ReportColumn{QT_TRANSLATE_NOOP("QVeltReport", "Date"), {}} << ReportColumn{QT_TRANSLATE_NOOP("QVeltReport", "State"), {}}
         << ReportColumn{QT_TRANSLATE_NOOP("QVeltReport", "State of\n engine"), {}}
         << ReportColumn{QT_TRANSLATE_NOOP("QVeltReport", "Start value, l"), {}}
         << ReportColumn{QT_TRANSLATE_NOOP("QVeltReport", "End value, l"), {}}
         << ReportColumn{QT_TRANSLATE_NOOP("QVeltReport", "Value, l"), {}}
         << ReportColumn{QT_TRANSLATE_NOOP("QVeltReport", "Duration"), {}};
    if (address)
        list << ReportColumn{QT_TRANSLATE_NOOP("QVeltReport", "Address"), {}};
    return list;
}

const QList<ReportColumn>& messageColumns()
{
    static const QList<ReportColumn> list{{QT_TRANSLATE_NOOP("QVeltReport", "Object"), {}},
                                          {QT_TRANSLATE_NOOP("QVeltReport", "Message"), {}}};
    return list;
}

// The per-object tables carry no page orientation: only the summary's decides the document.
void writeObjectHeader(KVItemModel* model, const QList<ReportColumn>& columns, const QString& title)
{
    ReportFrame::writeHeader(model, columns, title);
    model->horizontalHeaderModel->item(0, 0)->setData(QVariant(), PageOrientationRole);
}

// The minimums of the request last sent: the answer's captions tell those it was computed with,
// whatever the form reads since.
struct Minimums
{
    int filling = -1;
    int discharge = -1;
};

Minimums& sentMinimums()
{
    static Minimums m;
    return m;
}

// What the event rows leave out: the events under the minimums, and drains slower than the
// server takes for an event (a theft in small sips or a slow one, seen only as the level's fall
// on the chart).
QString leftOutNote()
{
    Minimums m = sentMinimums();
    if (m.filling < 0) {
        const wdtreport9class* form = wdtreport9class::Instance();
        m = Minimums{form->getMinFueling(), form->getMinSliv()};
    }
    return QVeltReport::tr("Not listed: fillings under %1 l, discharges under %2 l and drains slower than 30 l/h standing "
                           "or 120 l/h while driving (a theft in small sips or a slow one): see the level on the chart.")
        .arg(m.filling)
        .arg(m.discharge);
}

QString titleWithMinimums(const QVeltReport& shell, const QString& name)
{
    return ReportFrame::titleLine(shell, 9, name) + QStringLiteral(". ") + leftOutNote();
}

QStandardItem* leftCell(const QString& text)
{
    return ReportFrame::cell(text, Qt::AlignLeft, true);
}

// The first sample of each time: an event finds its engine state and place there.
QHash<double, int> sampleIndex(const QVector<double>& times)
{
    QHash<double, int> index;
    index.reserve(times.size());
    for (int j = times.size() - 1; j >= 0; --j)
        index.insert(times.at(j), j);
    return index;
}

// One object's rendering: the shell, its model, the summary, the pace of events.
struct Pass
{
    QVeltReport& shell;
    KVItemModel* model;
    KVItemModel* summary;
    QString name;
    bool address;
    int object;
    int objects;
    QElapsedTimer* pace;

    QString engine(const Report9Block& b, int j) const
    {
        const double v = j >= 0 ? b.engine.value(j, -2) : -2;
        if (v == 0)
            return QVeltReport::tr("Turn off");
        return v > 0 ? QVeltReport::tr("Turn on") : QVeltReport::tr("No Data");
    }

    // The cells of event k; false once the models are gone (the lookup lets events run).
    bool eventRow(const Report9Block& b, int k, const QHash<double, int>& samples, QList<QStandardItem*>* cells)
    {
        const double time = b.eventTimes.at(k);
        const int j = samples.value(time, -1);
        const double kind = b.eventKinds.value(k, kUnknown);
        const double start = b.eventLevels.value(k, kUnknown);
        const double volume = b.eventVolumes.value(k, kUnknown);
        QString state = QVeltReport::tr("No data");
        double end = kUnknown;
        if (kind >= 0) {
            state = kind > 0 ? QVeltReport::tr("charge") : QVeltReport::tr("discharge");
            if (start >= 0 && volume >= 0)
                end = kind > 0 ? start + volume : start - volume;
        }
        const double duration = b.eventDurations.value(k, kUnknown);
        QStringList texts{QDateTime::fromSecsSinceEpoch(qint64(time)).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                          state,
                          engine(b, j),
                          ReportBody9::litres(start),
                          ReportBody9::litres(end),
                          ReportBody9::litres(volume),
                          // Whole days stay in the hours (a clock time would drop them).
                          shell.toTimeFormat(duration >= 0 ? std::trunc(duration) : kUnknown)};
        // A change seen only either side of a silence lasted the silence, not a pump's run.
        if (b.eventAcrossSilence.value(k, 0) > 0)
            texts.last() += QLatin1Char(' ') + ReportFrame::silenceNote(duration);
        if (address) {
            QString where;
            if (j >= 0 && j < b.xs.size() && j < b.ys.size()) {
                where = shell.GetAddress(int(b.xs.at(j)), int(b.ys.at(j)), 100);
                // Stop pressed meanwhile ends the rows after this one (eventRows).
                if (!ReportFrame::present(shell, model))
                    return false;
            }
            texts << where;
        }
        for (const QString& t : texts)
            *cells << ReportFrame::cell(t, Qt::AlignRight, true);
        return true;
    }

    // The object's event rows and their copies in the summary; false once the models are gone or
    // the report was cancelled.
    bool eventRows(const Report9Block& b)
    {
        const QHash<double, int> samples = sampleIndex(b.times);
        const int m = b.eventTimes.size();
        for (int k = 0; k < m; ++k) {
            if (!ReportFrame::breathe(shell, pace, model, object, objects, k, m) || shell.cancelRequested())
                return false;
            QList<QStandardItem*> cells;
            if (!eventRow(b, k, samples, &cells)) {
                qDeleteAll(cells);
                return false;
            }
            QList<QStandardItem*> copy{leftCell(k == 0 ? name : QString())};
            for (const QStandardItem* c : qAsConst(cells))
                copy << c->clone();
            model->appendRow(cells);
            summary->appendRow(copy);
        }
        return true;
    }

    // An object without events, or one the answer did not hold whole.
    void message(const QString& text, int columns)
    {
        writeObjectHeader(model, messageColumns(), titleWithMinimums(shell, name));
        model->appendRow({ReportFrame::cell(name, Qt::AlignRight, true), ReportFrame::cell(text, Qt::AlignRight, true)});
        QList<QStandardItem*> row{leftCell(name)};
        for (int c = 1; c < columns; ++c)
            row << leftCell(QVeltReport::tr("No data"));
        summary->appendRow(row);
    }
};

// The object cell spans the rows of its object's events.
void nameSpan(KVItemModel* summary, int first)
{
    const int rows = summary->rowCount() - first;
    if (rows > 1)
        summary->item(first, 0)->setData(QStringLiteral("%1:%2;%3:%4").arg(first).arg(0).arg(rows).arg(1), CellSpanRole);
}
} // namespace

namespace ReportBody9 {

QString litres(double value)
{
    return value >= 0 && std::isfinite(value) ? QStringLiteral("%1").arg(value) : QVeltReport::tr("No data");
}

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    const wdtreport9class* form = wdtreport9class::Instance();
    FuelRequest r;
    r.days = shell.getDateList(uint(head.from), uint(head.to), 86400);
    r.minFueling = form->getMinFueling();
    r.minDischarge = form->getMinSliv();
    r.showAddress = form->showAddress();
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report9(head, r, &data, &error);
    const bool sent = ReportFrame::send(shell, 9, head, ok, data, error);
    if (sent)
        sentMinimums() = Minimums{r.minFueling, r.minDischarge};
    return sent;
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report9Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(9, verdict, a.objects.size());
    Plot* plot = shell.chart();
    if (plot) {
        plot->clear();
        plot->setAxisTitles(QVeltReport::tr("Time"), QVeltReport::tr("Fuel level, l"));
    }
    shell.cleanModels(a.objects.size());
    KVItemModel* summary = shell.summaryModel();
    const int columns = a.showAddress ? 9 : 8;
    ReportFrame::writeHeader(summary, eventColumns(true, a.showAddress), titleWithMinimums(shell, QString()));
    summary->horizontalHeaderModel->item(0, 0)->setData(QStringLiteral("!hor"), PageOrientationRole);
    QElapsedTimer events;
    events.start();
    for (int i = 0; i < a.objects.size(); ++i) {
        const int id = a.objects.at(i);
        Pass p{shell, shell.objectModel(i), summary, ReportFrame::objectName(shell, id), a.showAddress, i, a.objects.size(), &events};
        if (i >= a.blocks.size()) {
            p.message(QVeltReport::tr("No data"), columns);
            continue;
        }
        const Report9Block& b = a.blocks.at(i);
        if (plot) {
            plot->addCurveOnLeftPlot(id, b.times, b.levels, QVeltReport::tr("Fuel"), Qt::blue, QwtPlotCurve::Lines, 2.2);
            plot->addMarker(id, b.eventTimes, b.eventVolumes, b.eventKinds);
        }
        if (b.eventTimes.isEmpty()) {
            p.message(QVeltReport::tr("Charges or discharges are not detected.") + QLatin1Char(' ') + leftOutNote(), columns);
            continue;
        }
        writeObjectHeader(p.model, eventColumns(false, a.showAddress), titleWithMinimums(shell, p.name));
        const int first = summary->rowCount();
        const bool whole = p.eventRows(b);
        if (!ReportFrame::present(shell, p.model))
            return; // a later answer replaced the models
        nameSpan(summary, first);
        if (!whole)
            break; // cancelled: the rows so far stay
    }
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody9

TESSIL_REPORT_BODY(9, &ReportBody9::refresh, &ReportBody9::creating)
