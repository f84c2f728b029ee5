#include "plugins/Report/reports_a/reportbody13.h"

#include <QBrush>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStandardItem>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport13class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {

#define TR13(text) QT_TRANSLATE_NOOP("QVeltReport", text)

const QList<ReportColumn>& shortColumns(bool summary)
{
    static const QList<ReportColumn> own{
        {TR13("Departure"), {TR13("Address"), TR13("Time")}},
        {TR13("Time \nin motion"), {}},
        {TR13("Distance, km"), {}},
        {TR13("Parking"), {TR13("Address"), TR13("Time")}},
        {TR13("Duration of \nparking"), {}},
    };
    static const QList<ReportColumn> all{
        {TR13("Object"), {}},
        {TR13("Departure"), {TR13("Address"), TR13("Time")}},
        {TR13("Motion time"), {}},
        {TR13("Distance, km"), {}},
        {TR13("Parking"), {TR13("Address"), TR13("Time")}},
        {TR13("Duration"), {}},
    };
    return summary ? all : own;
}

const QList<ReportColumn>& fullColumns(bool summary)
{
    static const QList<ReportColumn> own{
        {TR13("Time start"), {}}, {TR13("Time end"), {}}, {TR13("Duration"), {}},
        {TR13("Motion time"), {}}, {TR13("Parking time"), {}}, {TR13("Address"), {}},
        {TR13("Distance, km"), {}}, {TR13("Average \nspeed, km/h"), {}},
    };
    static const QList<ReportColumn> all = QList<ReportColumn>{{TR13("Object"), {}}} + own;
    return summary ? all : own;
}

QString noData()
{
    return QVeltReport::tr("No data");
}

QString moment(qint32 t)
{
    return QVeltReport::momentText(t);
}

// What one object's rendering shares: the shell, the object's model, the summary, the pace of
// events.
struct Pass
{
    QVeltReport& shell;
    KVItemModel* model;
    KVItemModel* summary;
    QString name;
    int object = 0;
    int objects = 0;
    QElapsedTimer* events = nullptr;

    // False once Stop was pressed or the models are gone: no further row then.
    bool alive() const { return ReportFrame::alive(shell, model); }
    // False once the models are gone: nothing may touch them then.
    bool present() const { return ReportFrame::present(shell, model); }
    bool cancelled() const { return shell.cancelRequested(); }
    // Progress and events while rows are built; false once the models are gone.
    bool breathe(int j, int m) { return ReportFrame::breathe(shell, events, model, object, objects, j, m); }
    // The address of a segment (lets events run); false after Stop or when the models went.
    bool address(const Segment& s, QString* text)
    {
        *text = shell.GetAddress(int(s.x), int(s.y), 100);
        return alive();
    }
    QString duration(qint64 seconds) const { return seconds < 0 ? noData() : shell.toTimeFormat(double(seconds)); }
    QString distance(double km) const { return shell.itemValue(QVeltReport::formatDouble(km)); }

    // Appends a row to the object's table and its copy (the name in front) to the summary.
    void append(const QStringList& texts, const QBrush& colour = QBrush(), bool named = true)
    {
        QList<QStandardItem*> cells;
        cells.reserve(texts.size());
        for (const QString& t : texts) {
            QStandardItem* c = ReportFrame::textCell(t);
            if (colour.style() != Qt::NoBrush)
                c->setData(colour, Qt::BackgroundRole);
            cells << c;
        }
        appendCells(cells, named);
    }
    void appendCells(const QList<QStandardItem*>& cells, bool named)
    {
        QList<QStandardItem*> copy;
        copy.reserve(cells.size() + 1);
        copy << ReportFrame::textCell(named ? name : QString());
        for (QStandardItem* c : cells)
            copy << c->clone();
        model->appendRow(cells);
        summary->appendRow(copy);
    }
};

// Shared by every cell they colour: a brush made per cell is an allocation per cell.
const QBrush& gapColour()
{
    static const QBrush brush(QColor(250, 130, 130, 255));
    return brush;
}

const QBrush& satColour()
{
    static const QBrush brush(Qt::lightGray);
    return brush;
}

// ---- short form: one row per run of motion and the parking after it

// A sum that takes in a segment of unknown (negative) duration is unknown itself: a plain
// smaller figure would pass for the whole.
struct ShortTotals
{
    qint64 motion = 0;
    double km = 0;
    qint64 parking = 0;
    bool motionKnown = true;
    bool parkingKnown = true;
};

// Returns false when the models went away.
bool shortRows(Pass& p, const QList<Segment>& segs, ShortTotals* t)
{
    const int m = segs.size();
    for (int j = 0; j < m && !p.cancelled(); ++j) {
        if (!p.breathe(j, m))
            return false;
        const Segment& s = segs.at(j);
        QStringList c;
        QBrush colour;
        QString where;
        if (s.kind == 1) {
            if (!p.address(s, &where))
                return false;
            qint64 runTime = 0;
            double runKm = 0;
            bool timeKnown = true;
            for (; segs.at(j).kind == 1; ++j) {
                const Segment& r = segs.at(j);
                // A negative duration is the server's broken value, not a long run.
                if (r.duration < 0)
                    timeKnown = false, t->motionKnown = false;
                else
                    runTime += r.duration, t->motion += r.duration;
                runKm += r.value;
                t->km += r.value;
                if (j == m - 1)
                    break;
            }
            c << where << moment(s.begin) << p.duration(timeKnown ? runTime : -1) << p.distance(runKm);
        } else if (s.kind == 0) {
            c << noData() << noData() << noData() << noData();
        } else if (s.kind == 2 || s.kind == 3) {
            const bool gap = s.kind == 2;
            if (!p.address(s, &where))
                return false;
            if (s.duration >= 0)
                t->motion += s.duration;
            else
                t->motionKnown = false;
            t->km += s.value;
            c << (gap ? QVeltReport::tr("Disconnect: ") : QVeltReport::tr("Loss of satellites: ")) + where << moment(s.begin)
              << p.duration(s.duration) << p.distance(s.value);
            if (j + 1 < m) {
                const Segment& next = segs.at(j + 1);
                if (!p.address(next, &where))
                    return false;
                c << (gap ? QVeltReport::tr("Connect: ") : QVeltReport::tr("Restore of satellites: ")) + where
                  << moment(next.begin) << noData();
            } else {
                c << noData() << noData() << noData();
            }
            p.append(c, gap ? gapColour() : satColour());
            continue;
        } else {
            p.append(QStringList{noData(), noData(), noData(), noData(), noData(), noData(), noData()});
            continue;
        }
        // The parking cells from the segment the row stopped at.
        const Segment& stop = segs.at(j);
        if (stop.kind == 0) {
            if (!p.address(stop, &where))
                return false;
            c << where << moment(stop.begin) << p.duration(stop.duration);
            if (stop.duration >= 0)
                t->parking += stop.duration;
            else
                t->parkingKnown = false;
        } else if (stop.kind == 2 || stop.kind == 3) {
            if (!p.address(stop, &where))
                return false;
            c << where << moment(stop.begin) << noData();
            --j; // the gap gets a row of its own
        } else {
            c << noData() << noData() << noData();
        }
        p.append(c);
    }
    return true;
}

bool shortObject(Pass& p, const SegmentBlock* block)
{
    ShortTotals t;
    if (!block || block->segments.isEmpty()) {
        p.append(QStringList{noData(), noData(), noData(), noData(), noData(), noData(), noData()});
    } else if (!shortRows(p, block->segments, &t) && !p.present()) {
        return false; // Stopped: the rows so far and their total
    }
    // Nothing read, or nothing in the period: nothing to total.
    if (!block || block->segments.isEmpty()) {
        p.append({QString(), QVeltReport::tr("Total"), noData(), noData(), QString(), QString(), noData()}, QBrush(), false);
        return true;
    }
    p.append({QString(), QVeltReport::tr("Total"), p.duration(t.motionKnown ? t.motion : -1), p.distance(t.km), QString(),
              QString(), p.duration(t.parkingKnown ? t.parking : -1)},
             QBrush(), false);
    return true;
}

// ---- full form: one row per segment, runs of one kind grouped

struct FullTotals
{
    qint64 motion = 0; // seconds of motion segments that moved
    double motionKm = 0;
    qint64 parking = 0;
    double km = 0;
    bool motionKnown = true; // no moving segment of unknown duration
    bool parkingKnown = true;
};

struct FullRow
{
    QList<QStandardItem*> cells;
    int kind = 0;
    qint64 duration = 0; // -1: no data
};

bool fullRows(Pass& p, const QList<Segment>& segs, FullTotals* t, QList<FullRow>* rows)
{
    const int m = segs.size();
    rows->reserve(m);
    const QString zeroSpeed = p.shell.itemValue(0.0);
    for (int j = 0; j < m && !p.cancelled(); ++j) {
        if (!p.breathe(j, m)) {
            for (FullRow& r : *rows)
                qDeleteAll(r.cells);
            return false;
        }
        const Segment& s = segs.at(j);
        t->km += s.value;
        QString speed = zeroSpeed;
        if (s.kind == 1 && s.value > 0) {
            if (s.duration > 0) {
                speed = p.shell.itemValue(QVeltReport::formatDouble(3600 * s.value / s.duration));
                t->motion += s.duration;
                t->motionKm += s.value;
            } else {
                speed = noData();
                if (s.duration < 0)
                    t->motionKnown = false;
            }
        } else if (s.kind == 0) {
            if (s.duration >= 0)
                t->parking += s.duration;
            else
                t->parkingKnown = false;
        }
        QString where;
        if (!p.address(s, &where)) {
            if (p.present())
                return true; // Stopped: the rows so far and their total
            for (FullRow& r : *rows)
                qDeleteAll(r.cells);
            return false;
        }
        const QString prefix = s.kind == 2 ? QVeltReport::tr("Disconnect: ")
                                           : s.kind == 3 ? QVeltReport::tr("Loss of satellites: ") : QString();
        FullRow row;
        row.kind = s.kind;
        row.duration = s.duration < 0 ? -1 : s.duration;
        row.cells.reserve(8);
        for (const QString& text : {moment(s.begin), moment(s.end), p.duration(row.duration), QString(), QString(),
                                    prefix + where, p.distance(s.value), speed}) {
            QStandardItem* c = ReportFrame::textCell(text);
            if (s.kind == 2 || s.kind == 3)
                c->setData(s.kind == 2 ? gapColour() : satColour(), Qt::BackgroundRole);
            row.cells << c;
        }
        row.cells[3]->setData(int(s.kind), SegmentKindRole);
        rows->append(row);
    }
    return true;
}

// Runs of one kind: their summed time on the first row, under "Motion time" for motion, gaps and
// satellite losses, under "Parking time" for stops; both time cells span the run.
void groupRuns(QList<FullRow>& rows, const Pass& p, int firstRow)
{
    for (int r = 0; r < rows.size();) {
        int k = r;
        qint64 sum = rows.at(r).duration;
        while (k + 1 < rows.size() && rows.at(k + 1).kind == rows.at(r).kind) {
            ++k;
            sum = sum < 0 || rows.at(k).duration < 0 ? -1 : sum + rows.at(k).duration;
        }
        if (k > r) {
            for (int col : {3, 4})
                rows[r].cells[col]->setData(QStringLiteral("%1:%2;%3:%4").arg(firstRow + r).arg(col).arg(k - r + 1).arg(1),
                                            CellSpanRole);
        }
        rows[r].cells[rows.at(r).kind == 0 ? 4 : 3]->setText(p.duration(sum));
        r = k + 1;
    }
}

bool fullObject(Pass& p, const SegmentBlock* block)
{
    const QStringList none{noData(), noData(), noData(), noData(), noData(), noData(), noData(), noData()};
    // Nothing read, or nothing in the period: nothing to total.
    if (!block || block->segments.isEmpty()) {
        p.append(none);
        p.append({QString(), QString(), QVeltReport::tr("Total"), noData(), noData(), QString(), noData(), noData()}, QBrush(),
                 false);
        return true;
    }
    FullTotals t;
    QList<FullRow> rows;
    if (!fullRows(p, block->segments, &t, &rows))
        return false;
    groupRuns(rows, p, p.model->rowCount());
    const int summaryFirst = p.summary->rowCount();
    for (int r = 0; r < rows.size(); ++r) {
        // A long object copies many rows into the summary: events keep running meanwhile.
        if (!p.breathe(r, rows.size()))
            return false;
        p.appendCells(rows.at(r).cells, true);
        // The summary's hints name its own cells (one column to the right).
        for (int col : {4, 5}) {
            QStandardItem* c = p.summary->item(summaryFirst + r, col);
            int spanRows = 0, spanCols = 0;
            if (KVItemModel::parseSpan(c->data(CellSpanRole).toString(), &spanRows, &spanCols))
                c->setData(QStringLiteral("%1:%2;%3:%4").arg(summaryFirst + r).arg(col).arg(spanRows).arg(spanCols), CellSpanRole);
        }
    }
    // The average speed of the total: the distance of the motion that counts as such over its time.
    const QString speed = t.motion > 0 ? p.distance(t.motionKm * 3600 / t.motion) : noData();
    p.append({QString(), QString(), QVeltReport::tr("Total"), p.duration(t.motionKnown ? t.motion : -1),
              p.duration(t.parkingKnown ? t.parking : -1), QString(), p.distance(t.km), speed},
             QBrush(), false);
    return true;
}

// The object's name once, on its first summary row, spanning its rows and its total.
void nameSpan(KVItemModel* summary, int first)
{
    const int last = summary->rowCount() - 1;
    for (int r = first + 1; r <= last; ++r)
        summary->item(r, 0)->setText(QString());
    summary->item(first, 0)->setData(QStringLiteral("%1:%2;%3:%4").arg(first).arg(0).arg(last - first + 1).arg(1), CellSpanRole);
}

} // namespace

namespace ReportBody13 {

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    WdtReport13Class* form = WdtReport13Class::Instance();
    ParkingRequest r;
    r.days = shell.getDateList(uint(head.from), uint(head.to), 86400);
    r.minParking = form->getMinParkingTime();
    r.detail = form->getMotionDetalization();
    r.needDisconnect = form->needDisconnect();
    r.needSat = form->needSat();
    r.outDisconnect = form->needOutputDisconnect();
    r.outSat = form->needOutputSat();
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report13(head, r, &data, &error);
    return ReportFrame::send(shell, 13, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    SegmentAnswer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(13, verdict, a.objects.size());
    shell.cleanModels(a.objects.size());
    const bool brief = WdtReport13Class::Instance()->isShort();
    KVItemModel* summary = shell.summaryModel();
    ReportFrame::writeHeader(summary, brief ? shortColumns(true) : fullColumns(true), ReportFrame::titleLine(shell, 13, QString()));
    QElapsedTimer events;
    events.start();
    for (int i = 0; i < a.objects.size() && !shell.cancelRequested(); ++i) {
        Pass p{shell, shell.objectModel(i), summary, ReportFrame::objectName(shell, a.objects.at(i)), i, a.objects.size(), &events};
        ReportFrame::writeHeader(p.model, brief ? shortColumns(false) : fullColumns(false), ReportFrame::titleLine(shell, 13, p.name));
        const int first = summary->rowCount();
        const SegmentBlock* block = i < a.blocks.size() ? &a.blocks.at(i) : nullptr;
        if (!(brief ? shortObject(p, block) : fullObject(p, block)))
            return; // a later answer replaced the models
        nameSpan(summary, first);
    }
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody13

TESSIL_REPORT_BODY(13, &ReportBody13::refresh, &ReportBody13::creating)
