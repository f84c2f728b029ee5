#include "plugins/Report/reports_a/reportbody2.h"

#include <QDateTime>
#include <QStandardItem>
#include <algorithm>
#include <array>
#include <optional>
#include <cmath>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport2class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportbody12.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {

constexpr int kColumns = 21;

QString noData()
{
    return QVeltReport::tr("No data");
}

// A quotient of two values: no data when either is missing or the divisor is not above 0.
QString per(const QVeltReport& shell, double dividend, double divisor, double scale)
{
    if (!(dividend >= 0) || !(divisor > 0))
        return noData();
    return shell.itemValue(dividend * scale / divisor);
}

// A difference of two durations: no data when either is missing.
QString less(const QVeltReport& shell, double a, double b)
{
    return !(a >= 0) || !(b >= 0) ? noData() : shell.toTimeFormat(a - b);
}

QStandardItem* timeCell(qint32 t, const QString& format)
{
    auto* c = new QStandardItem(t < 0 ? noData() : QDateTime::fromSecsSinceEpoch(t).toString(format));
    c->setData(int(t), SelectedTimeRole);
    return c;
}

QStandardItem* withTip(const QString& text, double raw)
{
    auto* c = new QStandardItem(text);
    c->setData(raw, Qt::ToolTipRole);
    return c;
}

// Sums of lists 2 to 13 (index 0 to 11) over the days that have a figure; -1 (no data) when none has.
using Sums = std::array<double, 12>;

struct Day
{
    std::array<double, 12> v{}; // lists 2 to 13
    qint32 begin = -1, end = -1;
    double beginFuel = -1, endFuel = -1;
    QPoint beginAt{-1, -1}, endAt{-1, -1};
    double fillingSilence = 0, dischargeSilence = 0; // s, the longest a counted event went across
};

Day dayOf(const Report2Block& b, int j)
{
    const std::array<const RealList*, 12> lists{&b.track, &b.approximated, &b.sensor, &b.motion, &b.parking, &b.disconnection,
                                                &b.satLoss, &b.engine, &b.standard, &b.system, &b.fillings, &b.discharges};
    Day d;
    for (size_t k = 0; k < lists.size(); ++k)
        d.v[k] = ReportAnswers::at(*lists[k], j, k >= 10 ? 0.0 : -1.0);
    d.begin = ReportAnswers::at(b.firstMotion, j, qint32(-1));
    d.end = ReportAnswers::at(b.lastMotion, j, qint32(-1));
    d.beginFuel = ReportAnswers::at(b.firstFuel, j, -1.0);
    d.endFuel = ReportAnswers::at(b.lastFuel, j, -1.0);
    d.beginAt = ReportAnswers::at(b.firstPoint, j, QPoint(-1, -1));
    d.endAt = ReportAnswers::at(b.lastPoint, j, QPoint(-1, -1));
    d.fillingSilence = ReportAnswers::at(b.fillingSilences, j, 0.0);
    d.dischargeSilence = ReportAnswers::at(b.dischargeSilences, j, 0.0);
    return d;
}

// Columns 1 to 9 and 16 to 21 from values (a day's or the sums); sensorCheck: a day's column 3
// test of a wrong reading.
QStandardItem* valueCell(const QVeltReport& shell, int k, const std::array<double, 12>& v, bool sensorCheck)
{
    switch (k) {
    case 1: return withTip(shell.itemValue(v[0]), v[0]);
    case 2: return withTip(shell.itemValue(v[1]), v[1]);
    case 3:
        if (sensorCheck && (!(v[2] > -2) || !(v[1] > -2)))
            return new QStandardItem(QVeltReport::tr("Incorrect data"));
        return new QStandardItem(shell.itemValue(v[2]));
    case 4: case 5: case 6: case 7: return new QStandardItem(shell.toTimeFormat(v[size_t(k - 1)]));
    case 8: return new QStandardItem(less(shell, v[7], v[3]));
    case 9: return new QStandardItem(shell.toTimeFormat(v[7]));
    case 16: return new QStandardItem(shell.itemValue(v[8]));
    case 17: return new QStandardItem(shell.itemValue(v[11]));
    case 18: return new QStandardItem(shell.itemValue(v[10]));
    case 19: return new QStandardItem(shell.itemValue(v[9]));
    case 20: return new QStandardItem(per(shell, v[9], v[1], 100));
    case 21: return new QStandardItem(per(shell, v[9], v[7], 3600));
    default: return nullptr;
    }
}

struct Render
{
    QVeltReport& shell;
    QList<int> chosen; // column numbers in ascending order
    KVItemModel* model = nullptr;

    bool alive() const { return ReportFrame::alive(shell, model); }

    void appendRow(KVItemModel* to, QList<QStandardItem*> cells)
    {
        for (QStandardItem* c : cells) {
            c->setData(int(Qt::AlignRight), Qt::TextAlignmentRole);
            QVeltReport::checkExportDataType(c);
        }
        to->appendRow(cells);
    }

    // Columns 10 to 15: the begin of motion from `begin`, its end from `end`; false (and no cell)
    // when Stop was pressed or the models went while an address was looked up.
    bool motionCell(int k, const Day& begin, const Day& end, const QString& format, QStandardItem** out)
    {
        switch (k) {
        case 10: *out = timeCell(begin.begin, format); return true;
        case 13: *out = timeCell(end.end, format); return true;
        case 12: *out = new QStandardItem(shell.itemValue(begin.beginFuel)); return true;
        case 15: *out = new QStandardItem(shell.itemValue(end.endFuel)); return true;
        default: break;
        }
        const QPoint at = k == 11 ? begin.beginAt : end.endAt;
        const QString address = shell.GetAddress(at.x(), at.y(), 100);
        if (!alive())
            return false;
        *out = new QStandardItem(address);
        return true;
    }

    // A day row; false when the models went while an address was looked up.
    bool dayRow(const QString& date, const Day& d)
    {
        QList<QStandardItem*> cells{new QStandardItem(date)};
        for (int k : chosen) {
            QStandardItem* c = valueCell(shell, k, d.v, true);
            if (!c && !motionCell(k, d, d, QStringLiteral("hh:mm:ss"), &c)) {
                qDeleteAll(cells);
                return false;
            }
            // Fillings (18) and discharges (17) seen only either side of a silence say so.
            const QString note = ReportFrame::silenceNote(k == 18 ? d.fillingSilence : k == 17 ? d.dischargeSilence : 0);
            if (!note.isEmpty())
                c->setText(c->text() + QLatin1Char(' ') + note);
            cells << c;
        }
        appendRow(model, cells);
        return true;
    }

    // The "Total" cells (begin and end columns empty) or the summary's (the first day's begin and
    // the last day's end, no data without days).
    bool totalRow(KVItemModel* to, const QString& first, const Sums& sums, const Day* firstDay, const Day* lastDay,
                  bool summary)
    {
        QList<QStandardItem*> cells{new QStandardItem(first)};
        const Day none{};
        const Day& a = firstDay ? *firstDay : none;
        const Day& b = lastDay ? *lastDay : none;
        for (int k : chosen) {
            QStandardItem* c = valueCell(shell, k, sums, false);
            if (!c && !summary)
                c = new QStandardItem(QString());
            else if (!c && !motionCell(k, a, b, QStringLiteral("dd.MM.yyyy\nhh:mm:ss"), &c)) {
                qDeleteAll(cells);
                return false;
            }
            cells << c;
        }
        appendRow(to, cells);
        return true;
    }

    // One header row: the first column and the chosen ones in order; cellScript has %1 for the
    // position.
    void header(KVItemModel* to, const char* first, const QString& title, const QMap<int, QString>& names,
                const QString& cellScript)
    {
        QStandardItemModel* h = to->horizontalHeaderModel;
        auto* head = new QStandardItem(QVeltReport::tr(first));
        head->setData(QStringLiteral("insertTextIntoCell(table, 0,  0,"), HeaderCellScriptRole);
        // One header row: nothing to merge down into.
        head->setData(QStringLiteral("mergeCells(table,0, 0, 0, 0) \n"), HeaderMergeScriptRole);
        head->setData(QStringLiteral("hor"), PageOrientationRole);
        head->setData(title, ReportTitleRole);
        h->setItem(0, 0, head);
        int p = 1;
        for (int k : chosen) {
            auto* c = new QStandardItem(names.value(k));
            c->setData(cellScript.arg(p), HeaderCellScriptRole);
            h->setItem(0, p++, c);
        }
    }
};

} // namespace

namespace ReportBody2 {

namespace {
// The column choice as the last request went out; taken by its answer (the dialog may change it
// while the report runs).
struct SentColumns
{
    QMap<int, bool> choice;
    QMap<int, QString> names;
};
std::optional<SentColumns>& sentColumns()
{
    static std::optional<SentColumns> sent;
    return sent;
}
} // namespace

bool refresh(QVeltReport& shell)
{
    const bool sent = ReportBody12::refreshMileage(shell, 2);
    if (sent) {
        wdtreport2class* form = wdtreport2class::Instance();
        sentColumns() = SentColumns{form->getCurrentColumn(), form->getNameColumn()};
    }
    return sent;
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    wdtreport2class* form = wdtreport2class::Instance();
    const SentColumns columns = sentColumns().value_or(SentColumns{form->getCurrentColumn(), form->getNameColumn()});
    sentColumns().reset();
    const QMap<int, bool>& choice = columns.choice;
    const QMap<int, QString>& names = columns.names;
    Render r{shell, {}, nullptr};
    for (int k = 1; k <= kColumns; ++k) {
        if (choice.value(k))
            r.chosen << k;
    }
    Report2Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(2, verdict, a.objects.size());
    shell.cleanModels(a.objects.size());
    KVItemModel* summary = shell.summaryModel();
    for (int i = 0; i < a.objects.size(); ++i) {
        r.model = shell.objectModel(i);
        const QString name = ReportFrame::objectName(shell, a.objects.at(i));
        // No data until a day has a figure: an object without any shows no data, not zeros.
        Sums sums;
        sums.fill(-1);
        QList<Day> days;
        if (i < a.blocks.size()) {
            const Report2Block& b = a.blocks.at(i);
            const QList<int> starts = shell.correctDateList(b.starts);
            for (int j = 0; j < starts.size(); ++j) {
                if (shell.cancelRequested())
                    return;
                const Day d = dayOf(b, j);
                for (size_t k = 0; k < sums.size(); ++k) {
                    if (d.v[k] >= 0)
                        sums[k] = std::max(sums[k], 0.0) + d.v[k];
                }
                days << d;
                if (!r.dayRow(QDateTime::fromSecsSinceEpoch(starts.at(j)).toString(QStringLiteral("dd.MM.yyyy")), d))
                    return;
            }
        }
        const Day* firstDay = days.isEmpty() ? nullptr : &days.first();
        const Day* lastDay = days.isEmpty() ? nullptr : &days.last();
        if (!r.totalRow(r.model, QVeltReport::tr("Total"), sums, nullptr, nullptr, false)
            || !r.totalRow(summary, name, sums, firstDay, lastDay, true))
            return;
        r.header(r.model, QT_TRANSLATE_NOOP("QVeltReport", "Date"), ReportFrame::titleLine(shell, 2, name), names,
                 QStringLiteral("insertTextIntoCell(table, 0,  %1, "));
    }
    r.header(summary, QT_TRANSLATE_NOOP("QVeltReport", "Object"), ReportFrame::titleLine(shell, 2, QString()), names,
             QStringLiteral("insertTextIntoCell(table, 0, %1,  "));
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody2

TESSIL_REPORT_BODY(2, &ReportBody2::refresh, &ReportBody2::creating)
