/*
 * Turns per-interval ship figures into a wide table per ship and a summary with one row per ship.
 * refresh() sends the form's settings with a list of interval days; creating() decodes the reply
 * and runs Render::ship() for each object, which adds the interval rows, sums them in Sums and
 * writes the totals to both tables. Figures are held in arrays indexed by table column, with -1
 * for no data, so the column numbers and the header tree have to agree. Progress updates and
 * address lookups let events run, so a false result means the models are gone and the rendering
 * ends at once.
 */
#include "plugins/Report/reports_b/reportbody23.h"

#include <QBrush>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStandardItem>

#include <array>
#include <cmath>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport23class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/reports_c/reportbody18.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {

using B = Report23Block;

// Leaf columns of a ship's table: 0 the date, 1 to 34 the figures, 35 and 36 the addresses.
constexpr int kFigures = 35;
using Figures = std::array<double, kFigures>;

// Where each double list of the answer stands in the table.
constexpr std::array<int, B::RealCount> kRealColumn{1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 23, 24, 25};
constexpr std::array<int, B::MotionCount> kMotionColumn{30, 31, 32, 33, 34};
// These numbers are leaf positions in headerTree(false, ...): 1 to 8 main engines, 9 to 17
// generators, 18 and 19 the boiler's hours and fuel. A column added to the tree shifts all that
// follow, here, in the two arrays above and in the literal indexes below.
constexpr int kExpectedLeft = 3, kExpectedRight = 4, kTotal = 20, kHourly = 21, kDaily = 22, kDisconnection = 25;
constexpr int kFirstRevolution = 26, kSpeed = 30;
// The deepest path has three levels, such as "Main engine", "Consumption", "left"; headers without
// children stretch down to the last row.
constexpr int kHeaderRows = 3;

enum Tint { Plain, Salmon, Gold, Green, Grey, Red };

QBrush brush(Tint t)
{
    switch (t) {
    case Salmon: return QBrush(QColor(255, 160, 122, 255));
    case Gold: return QBrush(QColor(255, 193, 37, 255));
    case Green: return QBrush(QColor(154, 205, 50, 255));
    case Grey: return QBrush(QColor(190, 190, 190, 255));
    case Red: return QBrush(QColor(255, 100, 100, 255));
    case Plain: break;
    }
    return QBrush();
}

// Takes the ship table's column number, in the summary too, although two columns are left out
// there. The tints match those of the headers; the disconnection time alone depends on its value.
Tint columnTint(int column, double value)
{
    switch (column) {
    case 5: case 6: case 12: case 13: case 14: return Salmon;
    case kTotal: return Gold;
    case kHourly: return Green;
    case kDaily: return Grey;
    case kDisconnection: return value > 0 ? Red : Plain;
    default: return Plain;
    }
}

// Keeps the -1 mark out of sums: a missing figure adds 0 instead of taking 1 away.
double pos(double v)
{
    return v > 0 ? v : 0;
}

// The server marks a missing figure with a negative value; its hour lists arrive rounded to two
// decimals, so there the mark is -0.00: a set sign bit is no data as well.
double figure(const RealList& list, int j)
{
    // The negated comparison catches NaN along with negative values, and signbit catches -0.0,
    // which compares equal to 0. What comes back is either -1 or a figure from +0 up.
    const double v = ReportAnswers::at(list, j, -1.0);
    return !(v >= 0) || std::signbit(v) ? -1.0 : v;
}

// A rate from two figures: no data (-1) when either is missing or the divisor is not above 0.
double ratio(double dividend, double divisor)
{
    // 120 kg over 8 h gives 15 and 0 kg over 8 h gives 0, while 120 kg over 0 h gives -1 instead
    // of an infinite rate.
    return dividend >= 0 && divisor > 0 ? QVeltReport::formatDouble(dividend / divisor) : -1.0;
}

// One interval's figures as the answer gives them, and the derived ones.
Figures intervalFigures(const B& b, int j)
{
    Figures f;
    // Column 0 holds the date and has no figure, so it keeps this -1.
    f.fill(-1);
    for (size_t k = 0; k < kRealColumn.size(); ++k)
        f[size_t(kRealColumn[k])] = figure(b.reals[k], j);
    for (size_t k = 0; k < kMotionColumn.size(); ++k)
        f[size_t(kMotionColumn[k])] = figure(b.motion[k], j);
    for (size_t k = 0; k < b.revolutions.size(); ++k)
        f[size_t(kFirstRevolution) + k] = ReportAnswers::at(b.revolutions[k], j, qint32(-1));
    f[kExpectedLeft] = figure(b.expectedLeft, j);
    f[kExpectedRight] = figure(b.expectedRight, j);
    const double boilerHours = f[18], boilerFuel = f[19];
    // Missing parts count as 0, so an interval without data totals 0, not -1. Boiler fuel counts
    // when the boiler has hours: 40 + 35 + 10 kg and 6 kg from a boiler that ran 2 h make 91.
    f[kTotal] = pos(f[1]) + pos(f[2]) + pos(f[9]) + pos(f[10]) + pos(f[11]) + (boilerHours > 0 ? pos(boilerFuel) : 0);
    // The engine and generator rates come ready in the answer; the boiler's is worked out here, 6
    // kg in 2 h adding 3 kg/h.
    f[kHourly] = pos(f[5]) + pos(f[6]) + pos(f[12]) + pos(f[13]) + pos(f[14]) + pos(ratio(boilerFuel, boilerHours));
    f[kDaily] = f[kHourly] * 24;
    return f;
}

// A ship's sums of the figures above 0 and its revolution counts.
struct Sums
{
    // Starts at zero, unlike an interval's figures, because add() accumulates into it.
    Figures sum{};
    std::array<int, 4> counted{};

    void add(const Figures& f)
    {
        // Rates and derived columns are summed here as well, but totals() replaces those sums with
        // values worked out anew.
        for (int c = 1; c < kFigures; ++c) {
            if (f[size_t(c)] > 0)
                sum[size_t(c)] += f[size_t(c)];
        }
        // Intervals with no revolutions or no data are not counted, so a standing engine does not
        // lower its mean.
        for (size_t k = 0; k < counted.size(); ++k) {
            if (f[size_t(kFirstRevolution) + k] > 0)
                ++counted[k];
        }
    }

    // The "Total" row: sums, rates of the sums, means of the revolutions.
    Figures totals() const
    {
        Figures f = sum;
        // A rate of the sums weighs each interval by its hours: 100 kg in 10 h and 20 kg in 1 h
        // give 120 / 11, about 10.9 kg/h, where the mean of the two rates would be 15.
        f[5] = ratio(sum[1], sum[7]);
        f[6] = ratio(sum[2], sum[8]);
        f[12] = ratio(sum[9], sum[15]);
        f[13] = ratio(sum[10], sum[16]);
        f[14] = ratio(sum[11], sum[17]);
        f[kTotal] = sum[1] + sum[2] + sum[9] + sum[10] + sum[11] + sum[19];
        f[kHourly] = pos(f[5]) + pos(f[6]) + pos(f[12]) + pos(f[13]) + pos(f[14]) + pos(ratio(sum[19], sum[18]));
        f[kDaily] = f[kHourly] * 24;
        for (size_t k = 0; k < counted.size(); ++k) {
            const size_t c = size_t(kFirstRevolution) + k;
            // Whole-number division drops the fraction: 700 and 705 over two counted intervals
            // give 702. With nothing counted the mean is no data, which also avoids a division by
            // zero.
            f[c] = counted[k] > 0 ? double(qint64(sum[c]) / counted[k]) : -1.0;
        }
        // Distance over motion time, so parking does not slow the average: 150 km in 10 h of
        // motion is 15 km/h.
        f[kSpeed] = ratio(sum[31], sum[24]);
        return f;
    }
};

// The item has no owner until its row is appended to a model; a caller that gives up before that
// has to delete it.
QStandardItem* cell(const QString& text, Tint tint)
{
    QStandardItem* item = ReportFrame::numberCell(text);
    if (tint != Plain)
        item->setData(brush(tint), Qt::BackgroundRole);
    return item;
}

// The cells of the figure columns, the expected fuel left out in the summary.
QList<QStandardItem*> figureCells(const QVeltReport& shell, const QString& first, const Figures& f, bool summary)
{
    // Gives 35 cells for a ship's table and 33 for the summary, the same as the leaves of
    // headerTree() without addresses.
    QList<QStandardItem*> cells{cell(first, Plain)};
    for (int c = 1; c < kFigures; ++c) {
        if (summary && (c == kExpectedLeft || c == kExpectedRight))
            continue;
        const double v = f[size_t(c)];
        // Revolutions are whole numbers and go through the integer form of itemValue().
        const bool revolution = c >= kFirstRevolution && c < kFirstRevolution + 4;
        cells << cell(revolution ? shell.itemValue(int(v)) : shell.itemValue(v), columnTint(c, v));
    }
    return cells;
}

// ---- header

struct HeaderNode
{
    // Untranslated source text; place() translates it when it makes the item.
    const char* text;
    Tint tint = Plain;
    bool vertical = false;
    QList<HeaderNode> children = {};
};

// The children share the parent's tint and are drawn vertically, while the parent stays
// horizontal.
HeaderNode pair(const char* text, Tint tint = Plain)
{
    return {text, tint, false, {{QT_TRANSLATE_NOOP("QVeltReport", "left"), tint, true}, {QT_TRANSLATE_NOOP("QVeltReport", "right"), tint, true}}};
}

HeaderNode triple(const char* text, Tint tint = Plain)
{
    HeaderNode n = pair(text, tint);
    n.children << HeaderNode{QT_TRANSLATE_NOOP("QVeltReport", "third"), tint, true};
    return n;
}

HeaderNode column(const char* text, Tint tint = Plain)
{
    return {text, tint, true};
}

// The leaves, read from left to right, are the table's columns. Leaving out the expected
// consumption here has to go with the same omission in figureCells(), or the summary's headers
// would stand over the wrong figures.
QList<HeaderNode> headerTree(bool summary, bool geo)
{
    HeaderNode main{QT_TRANSLATE_NOOP("QVeltReport", "Main engine")};
    main.children << pair(QT_TRANSLATE_NOOP("QVeltReport", "Consumption \nd/t, kg"));
    if (!summary)
        main.children << pair(QT_TRANSLATE_NOOP("QVeltReport", "Expected \nconsumption d/t, kg"));
    main.children << pair(QT_TRANSLATE_NOOP("QVeltReport", "Consumption d/t, kg/h"), Salmon)
                  << pair(QT_TRANSLATE_NOOP("QVeltReport", "Working \ntime, h"));
    HeaderNode generator{QT_TRANSLATE_NOOP("QVeltReport", "Disel generator")};
    generator.children << triple(QT_TRANSLATE_NOOP("QVeltReport", "Consumption \nd/t, kg"))
                       << triple(QT_TRANSLATE_NOOP("QVeltReport", "Consumption d/t, kg/h"), Salmon)
                       << triple(QT_TRANSLATE_NOOP("QVeltReport", "Working \ntime, h"));
    HeaderNode boiler{QT_TRANSLATE_NOOP("QVeltReport", "Boiler")};
    boiler.children << HeaderNode{QT_TRANSLATE_NOOP("QVeltReport", "h")} << HeaderNode{QT_TRANSLATE_NOOP("QVeltReport", "kg")};
    HeaderNode engines = pair(QT_TRANSLATE_NOOP("QVeltReport", "Revolutions m/e,\n rev/min"));
    HeaderNode shafts = pair(QT_TRANSLATE_NOOP("QVeltReport", "Revolutions shaft,\n rev/min"));
    QList<HeaderNode> tree{{summary ? QT_TRANSLATE_NOOP("QVeltReport", "Object") : QT_TRANSLATE_NOOP("QVeltReport", "Date")},
                           main,
                           generator,
                           boiler,
                           column(QT_TRANSLATE_NOOP("QVeltReport", "Total consumption d/t, kg"), Gold),
                           column(QT_TRANSLATE_NOOP("QVeltReport", "Hourly consumption \nd/t, kg/h"), Green),
                           column(QT_TRANSLATE_NOOP("QVeltReport", "Average daily \nconsumption d/t, kg/d"), Grey),
                           column(QT_TRANSLATE_NOOP("QVeltReport", "Parking time, h")),
                           column(QT_TRANSLATE_NOOP("QVeltReport", "Motion time, h")),
                           column(QT_TRANSLATE_NOOP("QVeltReport", "Disconnection time, h")),
                           engines,
                           shafts,
                           column(QT_TRANSLATE_NOOP("QVeltReport", "Average speed, km/h")),
                           column(QT_TRANSLATE_NOOP("QVeltReport", "Distance, km")),
                           column(QT_TRANSLATE_NOOP("QVeltReport", "Motion along in river, h")),
                           column(QT_TRANSLATE_NOOP("QVeltReport", "Motion against in river, h")),
                           column(QT_TRANSLATE_NOOP("QVeltReport", "Motion in sea, h"))};
    if (geo)
        tree << column(QT_TRANSLATE_NOOP("QVeltReport", "Geographical position start"))
             << column(QT_TRANSLATE_NOOP("QVeltReport", "Geographical position end"));
    return tree;
}

// A header item with the document rows it covers (from its level down to lastRow) and its leaves.
struct PlacedHeader
{
    QStandardItem* item;
    int level, lastRow, firstLeaf, leaves;
};

// Makes the item of a node and, depth first, those of its children, and returns how many leaf
// columns it covers: 8 for "Main engine" in a ship's table, 6 in the summary. The item is handed
// back in *made for the caller to attach to its parent or to the header model.
int place(const HeaderNode& node, int level, int firstLeaf, QList<PlacedHeader>* out, QStandardItem** made)
{
    auto* item = new QStandardItem(QVeltReport::tr(node.text));
    if (node.tint != Plain)
        item->setData(brush(node.tint), Qt::BackgroundRole);
    if (node.vertical)
        item->setData(1, VerticalTextRole);
    // An index, not a reference: the recursive calls append to the same list and may move its
    // elements. The leaf count is filled in through it once the children are placed.
    const int at = out->size();
    out->append({item, level, node.children.isEmpty() ? kHeaderRows - 1 : level, firstLeaf, 0});
    int leaves = 0;
    for (int k = 0; k < node.children.size(); ++k) {
        QStandardItem* child = nullptr;
        leaves += place(node.children.at(k), level + 1, firstLeaf + leaves, out, &child);
        item->setChild(0, k, child);
    }
    (*out)[at].leaves = qMax(leaves, 1);
    *made = item;
    return (*out)[at].leaves;
}

// The three-row header: a cell's document column is the number of cells that stand in its row
// to its left, those coming down from above included.
void writeHeader(KVItemModel* model, const QList<HeaderNode>& tree, const QString& title)
{
    QStandardItemModel* h = model->horizontalHeaderModel;
    h->clear();
    QList<PlacedHeader> placed;
    int leaf = 0;
    for (int c = 0; c < tree.size(); ++c) {
        QStandardItem* top = nullptr;
        // The running leaf count gives each top header its first column, so the tree has to be
        // walked from left to right.
        leaf += place(tree.at(c), 0, leaf, &placed, &top);
        h->setItem(0, c, top);
    }
    for (const PlacedHeader& p : placed) {
        int column = 0;
        // For "h" under "Boiler" in a ship's table, row 1 has "Date" reaching down from above,
        // four main engine headers and three generator headers to its left, which makes column 8.
        for (const PlacedHeader& q : placed) {
            if (q.level <= p.level && p.level <= q.lastRow && q.firstLeaf < p.firstLeaf)
                ++column;
        }
        p.item->setData(QStringLiteral("insertTextIntoCell(table, %1,  %2,").arg(p.level).arg(column), HeaderCellScriptRole);
        // Headers in the last row cover a single cell and need no merge. The last two numbers
        // count the extra rows and columns: "Main engine" gives 0, 1, 0, 7 and "Date" gives 0, 0,
        // 2, 0.
        if (p.level < kHeaderRows - 1)
            p.item->setData(QStringLiteral("mergeCells(table,%1, %2, %3, %4) \n")
                                .arg(p.level)
                                .arg(column)
                                .arg(p.lastRow - p.level)
                                .arg(p.leaves - 1),
                            HeaderMergeScriptRole);
    }
    // Title and page orientation travel on the first header item, which exists because
    // headerTree() starts with "Object" or "Date".
    QStandardItem* first = h->item(0, 0);
    first->setData(QStringLiteral("hor"), PageOrientationRole);
    first->setData(title, ReportTitleRole);
}

// The ship table's caption names the ship and the moment, not the period.
QString shipCaption(const QVeltReport& shell, const QString& name)
{
    return QStringList{shell.reportTitle(23), QVeltReport::tr("of the"), name, QVeltReport::tr("from the"),
                       shell.now().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))}
        .join(QLatin1Char(' '));
}

// ---- rendering

struct Render
{
    // The methods return false when the models no longer exist. The caller then has to leave
    // without touching them and free the cells it still holds.
    QVeltReport& shell;
    bool geo = false;
    int objects = 0;
    QElapsedTimer events;

    // The two address cells; false once the models went while a lookup let events run.
    bool addresses(const KVItemModel* model, const QPoint& first, const QPoint& last, QList<QStandardItem*>* cells)
    {
        // No cells are added without addresses, so the row keeps the width of its header.
        if (!geo)
            return true;
        for (const QPoint& p : {first, last}) {
            const QString text = shell.GetAddress(p.x(), p.y(), 1000);
            if (!ReportFrame::alive(shell, model))
                return false;
            *cells << cell(text, Plain);
        }
        return true;
    }

    // The interval rows of ship i; false once the models are gone. Stops adding rows on cancel
    // (*whole false): the ship's totals then show no data.
    bool intervals(int i, const B& b, KVItemModel* model, Sums* sums, bool* whole)
    {
        // The start times set the number of rows; other lists that are shorter yield no data for
        // the rest.
        const int m = b.starts.size();
        for (int j = 0; j < m; ++j) {
            if (!ReportFrame::breathe(shell, &events, model, i, objects, j, m))
                return false;
            if (shell.cancelRequested()) {
                *whole = false;
                // Cancelling leaves the models in place, so this is no failure: the rows added so
                // far stay and ship() goes on to finish the table.
                return true;
            }
            const Figures f = intervalFigures(b, j);
            sums->add(f);
            const QString start = QDateTime::fromSecsSinceEpoch(b.starts.at(j)).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
            QList<QStandardItem*> cells = figureCells(shell, start, f, false);
            if (!addresses(model, ReportAnswers::at(b.firstPoint, j, QPoint(-1, -1)), ReportAnswers::at(b.lastPoint, j, QPoint(-1, -1)),
                           &cells)) {
                // The row has not reached the model yet, so its cells, perhaps with the first
                // address among them, are still ours to delete.
                qDeleteAll(cells);
                return false;
            }
            model->appendRow(cells);
        }
        return true;
    }

    // Ship i: its rows, "Total" row, header and summary row; false once the models are gone.
    bool ship(int i, const Report23Answer& a, bool read)
    {
        KVItemModel* model = shell.objectModel(i);
        KVItemModel* summary = shell.summaryModel();
        const QString name = ReportFrame::objectName(shell, a.objects.at(i));
        Sums sums;
        // whole also guards a.blocks.at(i): a ship past the last block read has none. After a
        // cancel, later ships skip their intervals but still get a "Total" row, a header and a
        // summary row.
        bool whole = read && !shell.cancelRequested();
        QPoint first(-1, -1), last(-1, -1);
        if (whole) {
            const B& b = a.blocks.at(i);
            if (!intervals(i, b, model, &sums, &whole))
                return false;
            if (!b.lastPoint.isEmpty()) {
                // The ship's addresses are the start of its first interval and the end of its
                // last.
                first = ReportAnswers::at(b.firstPoint, 0, QPoint(-1, -1));
                last = b.lastPoint.last();
            }
        }
        Figures totals;
        totals.fill(-1); // not read whole or cancelled: no data rather than zeros
        if (whole)
            totals = sums.totals();
        QList<QStandardItem*> total = figureCells(shell, QVeltReport::tr("Total"), totals, false);
        QList<QStandardItem*> row = figureCells(shell, name, totals, true);
        if (!addresses(model, first, last, &total)) {
            qDeleteAll(total);
            qDeleteAll(row);
            return false;
        }
        // Columns from 35 on are the addresses, looked up once for the "Total" row. They are
        // cloned because an item can belong to one model at a time; without addresses the loop
        // does not run.
        for (int k = 35; k < total.size(); ++k)
            row << total.at(k)->clone();
        model->appendRow(total);
        writeHeader(model, headerTree(false, geo), shipCaption(shell, name));
        summary->appendRow(row);
        return true;
    }
};

} // namespace

namespace ReportBody23 {

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    WdtReport23Class* form = WdtReport23Class::Instance();
    ShipSummaryRequest r;
    r.density = form->fuelDensity();
    r.direction = form->needMovementDirection();
    // The shortest parking is taken from report 18, not from this report's form.
    r.minParking = ReportBody18::minParkingSeconds();
    // A period that is no period gets no day list: the writer refuses it.
    if (head.from < head.to)
        r.days = shell.getDateList(uint(head.from), uint(head.to), form->timeStepSeconds());
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report23(head, r, &data, &error);
    return ReportFrame::send(shell, 23, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report23Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(23, verdict, a.objects.size());
    Render r{shell, false, 0, QElapsedTimer()};
    // Read once: the lookups let events run, and the rows and headers of one rendering stay alike.
    r.geo = WdtReport23Class::Instance()->needGeoPosition();
    // The number of ships and the running timer are what breathe() gets from intervals(), so both
    // are set before the first ship.
    r.objects = a.objects.size();
    r.events.start();
    shell.cleanModels(a.objects.size());
    for (int i = 0; i < a.objects.size(); ++i) {
        // With the models gone, the summary header, the object list and the title are left alone
        // too.
        if (!r.ship(i, a, i < a.blocks.size()))
            return;
    }
    writeHeader(shell.summaryModel(), headerTree(true, r.geo), ReportFrame::titleLine(shell, 23, QString()));
    ReportFrame::fillObjectCombo(shell, a.objects);
    shell.setTitle();
    if (!shell.objectModels().isEmpty())
        shell.objectChange(0);
}

} // namespace ReportBody23

TESSIL_REPORT_BODY(23, &ReportBody23::refresh, &ReportBody23::creating)
