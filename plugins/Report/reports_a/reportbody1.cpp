#include "plugins/Report/reports_a/reportbody1.h"

#include <QStandardItem>
#include <algorithm>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport1class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {

#define TR1(text) QT_TRANSLATE_NOOP("QVeltReport", text)

QList<ReportColumn> layout(bool zones, bool summary)
{
    QList<ReportColumn> c;
    if (summary)
        c << ReportColumn{TR1("Object"), {}};
    if (zones)
        c << ReportColumn{TR1("Zone"), {}};
    c << ReportColumn{TR1("Warning"), {}} << ReportColumn{TR1("Number of \nactions"), {}}
      << ReportColumn{TR1("Number of \nreal actions"), {}} << ReportColumn{TR1("Number of \narchive actions"), {}};
    return c;
}

QString spanText(int row, int column, int rows, int columns)
{
    return QStringLiteral("%1:%2;%3:%4").arg(row).arg(column).arg(rows).arg(columns);
}

using Zones = MapEntries<QString, IntList>;

// Real and archive counts: their sum and each; a count that is missing is no data.
struct Counts
{
    qint32 real = 0;
    qint32 archive = 0;
    Counts& operator+=(const Counts& o)
    {
        real = real < 0 || o.real < 0 ? -1 : real + o.real;
        archive = archive < 0 || o.archive < 0 ? -1 : archive + o.archive;
        return *this;
    }
};

Counts countsOf(const IntList& list)
{
    return {ReportAnswers::at(list, 0, qint32(-1)), ReportAnswers::at(list, 1, qint32(-1))};
}

struct Object1
{
    QVeltReport& shell;
    KVItemModel* model;
    KVItemModel* summary;
    QString name;
    bool zones; // the zone layout

    // Appends a row to the object's table and its copy under the name to the summary; returns
    // the object table's row.
    int append(const QString& first, const QString& second, const Counts& c, bool withSecond)
    {
        const auto value = [this](qint32 v) { return shell.itemValue(int(v)); };
        const qint32 sum = c.real < 0 || c.archive < 0 ? -1 : c.real + c.archive;
        QStringList texts{first};
        if (withSecond)
            texts << second;
        texts << value(sum) << value(c.real) << value(c.archive);
        QList<QStandardItem*> cells;
        QList<QStandardItem*> copy{ReportFrame::textCell(name)};
        for (int k = 0; k < texts.size(); ++k) {
            auto* item = new QStandardItem(texts.at(k));
            item->setData(int(k == 0 ? Qt::AlignLeft : Qt::AlignRight), Qt::TextAlignmentRole);
            QVeltReport::checkExportDataType(item);
            cells << item;
            copy << item->clone();
        }
        model->appendRow(cells);
        summary->appendRow(copy);
        return model->rowCount() - 1;
    }
    // The span of (row, column) of the object's table and of its summary copy.
    void span(int row, int rows, int columns)
    {
        const int summaryRow = summary->rowCount() - model->rowCount() + row;
        model->item(row, 0)->setData(spanText(row, 0, rows, columns), CellSpanRole);
        summary->item(summaryRow, 1)->setData(spanText(summaryRow, 1, rows, columns), CellSpanRole);
    }

    void eventRow(const QString& caption, const Counts& c)
    {
        const int r = append(caption, QString(), c, zones);
        if (zones)
            span(r, 1, 2);
    }

    // Zone rows in name order with their totals; both kinds pair each zone's exit and entry.
    void zoneRows(Zones exits, Zones entries, bool withExits, bool withEntries)
    {
        const auto byName = [](const QPair<QString, IntList>& a, const QPair<QString, IntList>& b) { return a.first < b.first; };
        std::stable_sort(exits.begin(), exits.end(), byName);
        std::stable_sort(entries.begin(), entries.end(), byName);
        const QString total = QVeltReport::tr("Total");
        const QString out = QVeltReport::tr("- zone exit"), in = QVeltReport::tr("- zone entry");
        Counts exitTotal, entryTotal;
        if (!withExits || !withEntries) {
            const Zones& zones = withExits ? exits : entries;
            const QString label = withExits ? out : in;
            Counts sum;
            for (int z = 0; z < zones.size() && !shell.cancelRequested(); ++z) {
                append(zones.at(z).first, label, countsOf(zones.at(z).second), true);
                sum += countsOf(zones.at(z).second);
            }
            append(total, label, sum, true);
            return;
        }
        QStringList shown;
        bool cancelled = false;
        for (const auto& exit : qAsConst(exits)) {
            if ((cancelled = shell.cancelRequested()))
                break;
            const int r = append(exit.first, out, countsOf(exit.second), true);
            exitTotal += countsOf(exit.second);
            shown << exit.first;
            const auto entry = std::find_if(entries.cbegin(), entries.cend(), [&](const auto& e) { return e.first == exit.first; });
            if (entry != entries.cend()) {
                append(QString(), in, countsOf(entry->second), true);
                entryTotal += countsOf(entry->second);
                span(r, 2, 1);
            }
        }
        for (const auto& entry : qAsConst(entries)) {
            if (cancelled || shell.cancelRequested())
                break;
            if (shown.contains(entry.first))
                continue;
            append(entry.first, in, countsOf(entry.second), true);
            entryTotal += countsOf(entry.second);
        }
        const int r = append(total, out, exitTotal, true);
        append(QString(), in, entryTotal, true);
        span(r, 2, 1);
    }

    void render(const QList<bool>& flags, const QList<Report1Event>* events, wdtreport1class* form)
    {
        if (!events) { // not read whole: no data, not zeros
            append(QVeltReport::tr("No data"), QString(), Counts{-1, -1}, zones);
            return;
        }
        Zones exits, entries;
        for (const Report1Event& e : *events) {
            if (e.flag == 2)
                exits = e.zones;
            else if (e.flag == 3)
                entries = e.zones;
            else
                eventRow(form->getFlagName(e.flag), countsOf(e.counts));
        }
        const bool withExits = flags.value(2), withEntries = flags.value(3);
        if (withExits || withEntries)
            zoneRows(exits, entries, withExits, withEntries);
    }
};

// The object's name once, on its first summary row, spanning its rows from `first` on (by
// object, not by equal text: two neighbours may share a name).
void nameSpan(KVItemModel* summary, int first)
{
    const int n = summary->rowCount() - first;
    if (n <= 0)
        return;
    for (int r = first + 1; r < first + n; ++r)
        summary->item(r, 0)->setText(QString());
    summary->item(first, 0)->setData(spanText(first, 0, n, 1), CellSpanRole);
}

} // namespace

namespace ReportBody1 {

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report1(head, wdtreport1class::Instance()->getFlags(), &data, &error);
    return ReportFrame::send(shell, 1, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report1Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(1, verdict, a.objects.size());
    shell.cleanModels(a.objects.size());
    wdtreport1class* form = wdtreport1class::Instance();
    const bool zones = a.flags.value(2) || a.flags.value(3);
    KVItemModel* summary = shell.summaryModel();
    for (int i = 0; i < a.objects.size() && !shell.cancelRequested(); ++i) {
        Object1 o{shell, shell.objectModel(i), summary, ReportFrame::objectName(shell, a.objects.at(i)), zones};
        ReportFrame::writeHeader(o.model, layout(zones, false), ReportFrame::titleLine(shell, 1, o.name));
        const int first = summary->rowCount();
        o.render(a.flags, i < a.blocks.size() ? &a.blocks.at(i) : nullptr, form);
        nameSpan(summary, first);
    }
    ReportFrame::writeHeader(summary, layout(zones, true), ReportFrame::titleLine(shell, 1, QString()));
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody1

TESSIL_REPORT_BODY(1, &ReportBody1::refresh, &ReportBody1::creating)
