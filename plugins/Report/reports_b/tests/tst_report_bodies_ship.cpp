// Reports 23 (consolidated ship report) and 27 (revolution analysis) in the client host beside
// the stand-in connection, with the real plug-in. The stand-in's object map is empty, so every
// object is named "#<id>"; the host has no address lookup, so address cells read "No data".
// Hand-made answers are written by the decoders' twins and checked cell by cell (the arithmetic
// beside them); requests go out from the panel and the forms, are read back by the report
// server's own job on the test database, and its real answers are shown whole and cut at every
// object boundary.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <cmath>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/answers/reportrequests.h"
#include "plugins/Report/answers/tests/answercuts.h"
#include "plugins/Report/testing/bodiestestrig.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "servers/ReckonServer/tests/reportrig.h"

namespace {

constexpr int D0 = 1699920000; // 14.11.2023 00:00 UTC
constexpr int kHour = 3600;
constexpr int kDay = 86400;
constexpr int X0 = 300000000, Y0 = 500000000;
const QString ND = QStringLiteral("No data");

using B = Report23Block;

// A block of report 23 whose every figure is missing (-1) in each interval.
Report23Block blank(const QList<int>& starts)
{
    Report23Block b;
    b.starts = starts;
    const RealList none = QVector<double>(starts.size(), -1).toList();
    for (RealList& l : b.reals)
        l = none;
    for (RealList& l : b.motion)
        l = none;
    for (IntList& l : b.revolutions)
        l = QVector<int>(starts.size(), -1).toList();
    b.firstPoint = b.lastPoint = QVector<QPoint>(starts.size(), QPoint(-1, -1)).toList();
    b.expectedLeft = b.expectedRight = none;
    return b;
}

// Row 0 of a ship's rows (-1 and one figure each): the interval figures below, per list.
Report23Block shipOne()
{
    Report23Block b = blank({D0 + 6 * kHour, D0 + 12 * kHour, D0 + kDay});
    b.reals[B::MainLeft] = {120.5, 29.5, -1};
    b.reals[B::MainRight] = {-1, 0, -1};
    b.reals[B::MainRateLeft] = {30, 14.75, 10};
    b.reals[B::MainRateRight] = {0, 0, -1};
    b.reals[B::MainHoursLeft] = {4, 2, -1};
    b.reals[B::MainHoursRight] = {0, 0, -1};
    b.reals[B::GenLeft] = {10, 20, -1};
    b.reals[B::GenRight] = {0, 0, -1};
    b.reals[B::GenThird] = {-1, 6, -1};
    b.reals[B::GenRateLeft] = {5, 20, -1};
    b.reals[B::GenRateRight] = {-1, 0, -1};
    b.reals[B::GenRateThird] = {0, 6, -1};
    b.reals[B::GenHoursLeft] = {2, 1, -1};
    b.reals[B::GenHoursRight] = {0, 0, -1};
    b.reals[B::GenHoursThird] = {-1, 1, -1};
    b.reals[B::BoilerHours] = {2, 1, 2};
    b.reals[B::BoilerFuel] = {13.6, 1.4, -1};
    b.reals[B::ParkingHours] = {-0.0, 2.25, 0.0};
    b.reals[B::MotionHours] = {1.5, 2.5, -0.0};
    b.reals[B::DisconnectionHours] = {0.5, 0, -1};
    b.revolutions[0] = {600, 700, -1};
    b.revolutions[1] = {601, 600, -1};
    b.revolutions[2] = {0, -1, -1};
    b.revolutions[3] = {700, 0, -1};
    b.motion[B::AverageSpeed] = {12.5, -1, -1};
    b.motion[B::Distance] = {18.75, 31.25, -1};
    b.motion[B::RiverAlong] = {0.0, 1.25, -1};
    b.motion[B::RiverAgainst] = {-0.0, 0.5, -1};
    b.motion[B::Sea] = {1.0, -1, -1};
    b.firstPoint = {QPoint(X0, Y0), QPoint(X0 + 1, Y0), QPoint(-1, -1)};
    b.lastPoint = {QPoint(X0, Y0 + 1), QPoint(X0 + 1, Y0 + 1), QPoint(-1, -1)};
    b.expectedLeft = {100, 20, -1};
    b.expectedRight = {-1, 5, -1};
    return b;
}

// The summary's cells of a ship table's row: its columns 1, 2 and 5 on.
QStringList summaryOf(const QString& name, const QStringList& shipRow)
{
    return QStringList{name} + shipRow.mid(1, 2) + shipRow.mid(5);
}

QBrush background(const QAbstractItemModel* m, int row, int column)
{
    return m->index(row, column).data(Qt::BackgroundRole).value<QBrush>();
}

QList<QwtPlotCurve*> curvesOf(const QwtPlot* plot)
{
    QList<QwtPlotCurve*> out;
    for (QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
        out << static_cast<QwtPlotCurve*>(item);
    return out;
}

QList<QPointF> pointsOf(const QwtPlotCurve* c)
{
    QList<QPointF> out;
    for (size_t i = 0; i < c->dataSize(); ++i)
        out << c->sample(int(i));
    return out;
}

// The curve of a plot by title: its points; the titles in the plot go to *titles.
QList<QPointF> curve(const QwtPlot* plot, const QString& title, const QwtPlotCurve** found = nullptr)
{
    for (QwtPlotCurve* c : curvesOf(plot)) {
        if (c->title().text() == title) {
            if (found)
                *found = c;
            return pointsOf(c);
        }
    }
    return {{-1, -1}};
}

QStringList titlesOf(const QwtPlot* plot)
{
    QStringList out;
    for (QwtPlotCurve* c : curvesOf(plot))
        out << c->title().text();
    out.sort();
    return out;
}

} // namespace

class TestReportBodiesShip : public QObject, private BodiesTestRig
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void ship23ByHand();
    void ship23Location();
    void ship23Cancelled();
    void ship23Mends_data();
    void ship23Mends();
    void ship23Starts_data();
    void ship23Starts();
    void requests_data();
    void requests();
    void revolution27Statistic();
    void revolution27Chart();
    void realAnswers_data();
    void realAnswers();

private:
    template <typename T> T* form(const char* formName, const char* name) const
    {
        auto* f = child<QWidget>(formName);
        return f ? f->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QwtPlot* plot(bool right) const { return child<QwtPlot>(right ? "qwtPlotRight" : "qwtPlotLeft"); }
    void showShip(int index)
    {
        setDaily(true);
        child<QComboBox>("comboObjects")->setCurrentIndex(index);
    }
    // Sends report n for `ids` over [from, to), so that its answer's captions name that period.
    void send(int n, const QList<int>& ids, qint64 from, qint64 to)
    {
        choose(n);
        check(ids);
        period(from, to);
        child<QToolButton>("pushRefresh")->click();
        QVERIFY(prompter.asked.isEmpty());
    }
    int shipA = 0, shipB = 0, shipC = 0;
};

void TestReportBodiesShip::initTestCase()
{
    open();
    if (tdb->isOpen()) {
        QVERIFY(TestBuild::addSensorColumns(tdb->db(), {13, 117, 121, 145, 162, 163, 164, 165, 172, 173, 174}));
        shipA = TestBuild::addObject(tdb->db(), QStringLiteral("ship a"), QString(), {13, 117, 145, 163, 172, 174});
        shipB = TestBuild::addObject(tdb->db(), QStringLiteral("ship b"), QString(), {13, 117, 145, 163, 172, 174});
        shipC = TestBuild::addObject(tdb->db(), QStringLiteral("ship c"), QString(), {13, 117, 121, 162, 163});
        // Half an hour at anchor from 01:00 of the first day, a row a minute (31 rows): left main
        // engine 2 l/min at 1000 rev/min, left and third diesel generators 1 l/min, boiler on;
        // ship c's right engine at 500 rev/min without flow. Ship b has no rows.
        QList<ArchiveRow> rows, rowsC;
        for (int k = 0; k <= 30; ++k) {
            ArchiveRow r;
            r.time = D0 + kHour + 60 * k;
            r.x = X0;
            r.y = Y0;
            r.extra = {{"sens_13", 1},  {"sens_117", 2}, {"sens_121", 0},    {"sens_172", 1},   {"sens_173", 0}, {"sens_174", 1},
                       {"sens_145", 1}, {"sens_163", 1000}, {"sens_162", 0}, {"sens_164", 0}, {"sens_165", 0}};
            rows << r;
            r.extra["sens_162"] = 500;
            rowsC << r;
        }
        QVERIFY(insertRows(*tdb, shipA, rows));
        QVERIFY(insertRows(*tdb, shipC, rowsC));
        const QString property = QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") VALUES (?, ?, ?)");
        QVERIFY(tdb->exec(property, {shipA, QStringLiteral("kotel"), QByteArray("9.5")}));
        // Ship c: load curve 600 -> 10, 1200 -> 30 l/h (left), passport 700 -> 11; idle 100 -> 1, 200 -> 2.
        QVERIFY(tdb->exec(property, {shipC, QStringLiteral("calibration_data"), QByteArray("600:10;1200:30|600:12;1200:33")}));
        QVERIFY(tdb->exec(property, {shipC, QStringLiteral("calibration_data_idle"), QByteArray("100:1;200:2|100:1;200:2")}));
        QVERIFY(tdb->exec(property, {shipC, QStringLiteral("calibration_data_passport"), QByteArray("700:11|700:12")}));
    }
    start(QStringLiteral("23,27"));
}

void TestReportBodiesShip::cleanupTestCase()
{
    close();
}

void TestReportBodiesShip::cleanup()
{
    forget();
}

// ---------------------------------------------------------------------------------------------

void TestReportBodiesShip::ship23ByHand()
{
    form<QCheckBox>("WdtReport23Class", "cbGeo")->setChecked(false);
    send(23, {1, 2}, D0, D0 + 2 * kDay);
    period(D0 + kDay, D0 + 3 * kDay); // edited after sending: the summary names the period sent

    Report23Answer a;
    a.objects = {1, 2};
    a.blocks << shipOne() << blank({});
    deliver("Report_23", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());

    // Interval A: total 120.5 + 10 + 13.6 (boiler worked 2 h) = 144.10; hourly 30 + 5 + 13.6 / 2
    // = 41.80, daily 24 * 41.80 = 1 003.20. Parking and river against -0.00: no data.
    const QStringList rowA{at(D0 + 6 * kHour), "120.50", ND, "100.00", ND, "30.00", "0.00", "4.00", "0.00",
                           "10.00", "0.00", ND, "5.00", ND, "0.00", "2.00", "0.00", ND,
                           "2.00", "13.60", "144.10", "41.80", "1 003.20", ND, "1.50", "0.50",
                           "600", "601", "0", "700", "12.50", "18.75", "0.00", ND, "1.00"};
    // Interval B: total 29.5 + 0 + 20 + 0 + 6 + 1.4 = 56.90; hourly 14.75 + 20 + 6 + 1.4 / 1
    // = 42.15, daily 1 011.60.
    const QStringList rowB{at(D0 + 12 * kHour), "29.50", "0.00", "20.00", "5.00", "14.75", "0.00", "2.00", "0.00",
                           "20.00", "0.00", "6.00", "20.00", "0.00", "6.00", "1.00", "0.00", "1.00",
                           "1.00", "1.40", "56.90", "42.15", "1 011.60", "2.25", "2.50", "0.00",
                           "700", "600", ND, "0", ND, "31.25", "1.25", "0.50", ND};
    // Interval C: only the boiler's 2 h and the left rate 10; the boiler's fuel is missing, so its
    // rate adds nothing: hourly 10.00, daily 240.00; total 0. Motion -0.00: no data.
    QStringList rowC{at(D0 + kDay)};
    for (int c = 1; c <= 34; ++c)
        rowC << ND;
    rowC[5] = "10.00";
    rowC[18] = "2.00";
    rowC[20] = "0.00";
    rowC[21] = "10.00";
    rowC[22] = "240.00";
    rowC[23] = "0.00";
    // Sums of the values above 0: main left 150 kg in 6 h (rate 25.00), right 0 in 0 h (rate no
    // data); expected 120 and 5; generators 30 kg in 3 h (10.00), 0 in 0 h (no data), 6 kg in 1 h
    // (6.00); boiler 5 h, 15 kg (3.00). Total 150 + 30 + 6 + 15 = 201.00; hourly 25 + 10 + 6 + 3
    // = 44.00, daily 1 056.00. Revolutions (600 + 700) / 2 = 650, (601 + 600) / 2 = 600 truncated,
    // none counted (0 and -1), 700 alone. Speed 50 km / 4 h = 12.50.
    const QStringList total{"Total", "150.00", "0.00", "120.00", "5.00", "25.00", ND, "6.00", "0.00",
                            "30.00", "0.00", "6.00", "10.00", ND, "6.00", "3.00", "0.00", "1.00",
                            "5.00", "15.00", "201.00", "44.00", "1 056.00", "2.25", "4.00", "0.50",
                            "650", "600", ND, "700", "12.50", "50.00", "1.25", "0.50", "1.00"};
    showShip(0);
    QCOMPARE(texts(shown()), (QList<QStringList>{rowA, rowB, rowC, total}));
    // Backgrounds: rates salmon, total gold, hourly green, daily grey, disconnection red above 0.
    QCOMPARE(background(shown(), 0, 5).color(), QColor(255, 160, 122));
    QCOMPARE(background(shown(), 0, 14).color(), QColor(255, 160, 122));
    QCOMPARE(background(shown(), 0, 20).color(), QColor(255, 193, 37));
    QCOMPARE(background(shown(), 1, 21).color(), QColor(154, 205, 50));
    QCOMPARE(background(shown(), 2, 22).color(), QColor(190, 190, 190));
    QCOMPARE(background(shown(), 0, 25).color(), QColor(255, 100, 100));
    QCOMPARE(background(shown(), 1, 25).style(), Qt::NoBrush);
    QCOMPARE(background(shown(), 3, 25).color(), QColor(255, 100, 100));
    QCOMPARE(background(shown(), 0, 1).style(), Qt::NoBrush);
    // Right-aligned; "1 003.20" and "No data" go out as text, "120.50" as a number.
    QCOMPARE(shown()->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
    QCOMPARE(shown()->index(0, 22).data(ExportAsTextRole).toBool(), true);
    QCOMPARE(shown()->index(0, 2).data(ExportAsTextRole).toBool(), true);
    QCOMPARE(shown()->index(0, 1).data(ExportAsTextRole).toBool(), false);

    // The three-row header of the ship table.
    QStandardItemModel* h = header();
    QCOMPARE(h->columnCount(), 17);
    QCOMPARE(headerTexts(h).mid(0, 5), (QStringList{"Date", "Main engine", "Disel generator", "Boiler", "Total consumption d/t, kg"}));
    QStandardItem* expected = h->item(0, 1)->child(0, 1);
    QCOMPARE(expected->text(), QStringLiteral("Expected \nconsumption d/t, kg"));
    QCOMPARE(expected->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 1,  2,"));
    QCOMPARE(expected->child(0, 0)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 2,  3,"));
    QVERIFY(!expected->child(0, 0)->data(HeaderMergeScriptRole).isValid());
    QCOMPARE(expected->child(0, 0)->data(VerticalTextRole).toInt(), 1);
    QCOMPARE(h->item(0, 0)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 0, 2, 0) \n"));
    QCOMPARE(h->item(0, 1)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 1, 0, 7) \n"));
    QCOMPARE(h->item(0, 2)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 2, 0, 8) \n"));
    QCOMPARE(h->item(0, 2)->child(0, 2)->child(0, 2)->data(HeaderCellScriptRole).toString(),
             QStringLiteral("insertTextIntoCell(table, 2,  17,"));
    QCOMPARE(h->item(0, 3)->child(0, 0)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 1,  8,"));
    QCOMPARE(h->item(0, 3)->child(0, 0)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,1, 8, 1, 0) \n"));
    QVERIFY(!h->item(0, 3)->child(0, 0)->data(VerticalTextRole).isValid());
    QCOMPARE(h->item(0, 10)->child(0, 0)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 1,  16,"));
    QCOMPARE(h->item(0, 11)->child(0, 1)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,1, 19, 1, 0) \n"));
    QCOMPARE(h->item(0, 16)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 16, 2, 0) \n"));
    QCOMPARE(h->item(0, 1)->child(0, 2)->data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 160, 122));
    QCOMPARE(h->item(0, 4)->data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 193, 37));
    QCOMPARE(h->item(0, 4)->data(VerticalTextRole).toInt(), 1);
    QCOMPARE(h->item(0, 0)->data(PageOrientationRole).toString(), QStringLiteral("hor"));
    // The ship's caption names the ship and the moment, no period.
    const QString shipTitle = h->item(0, 0)->data(ReportTitleRole).toString();
    QVERIFY2(shipTitle.startsWith(QStringLiteral("Consolidated report of the #1 from the ")), qPrintable(shipTitle));
    QVERIFY(!shipTitle.contains(QStringLiteral(" to ")));

    // A ship without intervals: zero sums, rates and means no data.
    QStringList zeros{"Total"};
    for (int c = 1; c <= 34; ++c)
        zeros << ((c >= 5 && c <= 6) || (c >= 12 && c <= 14) || (c >= 26 && c <= 30) ? ND : "0.00");
    showShip(1);
    QCOMPARE(texts(shown()), QList<QStringList>{zeros});

    // The summary: one row per ship, the expected fuel left out; its own header.
    setDaily(false);
    QCOMPARE(texts(shown()), (QList<QStringList>{summaryOf("#1", total), summaryOf("#2", zeros)}));
    QCOMPARE(shown()->columnCount(), 33);
    QCOMPARE(background(shown(), 0, 23).color(), QColor(255, 100, 100)); // disconnection 0.50
    QCOMPARE(background(shown(), 1, 23).style(), Qt::NoBrush);
    h = header();
    QCOMPARE(h->item(0, 0)->text(), QStringLiteral("Object"));
    QCOMPARE(h->item(0, 1)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 1, 0, 5) \n"));
    QCOMPARE(h->item(0, 1)->child(0, 1)->text(), QStringLiteral("Consumption d/t, kg/h"));
    QCOMPARE(h->item(0, 1)->child(0, 1)->child(0, 0)->data(HeaderCellScriptRole).toString(),
             QStringLiteral("insertTextIntoCell(table, 2,  3,"));
    QCOMPARE(h->item(0, 10)->child(0, 0)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 1,  15,"));
    const QString title = h->item(0, 0)->data(ReportTitleRole).toString();
    QVERIFY2(title.startsWith(QStringLiteral("Consolidated report from 14.11.2023 00:00:00 to 16.11.2023 00:00:00 from the ")),
             qPrintable(title));
    auto* combo = child<QComboBox>("comboObjects");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), QStringLiteral("#2"));
    QCOMPARE(combo->itemData(1).toInt(), 2);

    // Cut inside the second ship: the first as before, the second in the no-data form, one warning.
    const QByteArray whole = ReportAnswers::encode(a);
    const QList<int> ends = answercuts::blockEnds(a);
    deliver("Report_23", whole.left(ends.at(0) + 6));
    QCOMPARE(bodyWarnings.size(), 1);
    QStringList cut{"Total"};
    for (int c = 1; c <= 34; ++c)
        cut << ND;
    showShip(0);
    QCOMPARE(texts(shown()).last(), total);
    showShip(1);
    QCOMPARE(texts(shown()), QList<QStringList>{cut});
    setDaily(false);
    QCOMPARE(texts(shown()), (QList<QStringList>{summaryOf("#1", total), summaryOf("#2", cut)}));

    // No ship in the answer: the page says so instead of a blank table, an empty combo, no
    // warning.
    bodyWarnings.clear();
    deliver("Report_23", ReportAnswers::encode(Report23Answer{}));
    QVERIFY(bodyWarnings.isEmpty());
    const QList<QStringList> nothing{{QStringLiteral("No data for the chosen objects and period")}};
    QCOMPARE(texts(shown()), nothing);
    setDaily(false);
    QCOMPARE(texts(shown()), nothing);
    QCOMPARE(combo->count(), 0);
}

void TestReportBodiesShip::ship23Location()
{
    auto* geo = form<QCheckBox>("WdtReport23Class", "cbGeo");
    geo->setChecked(true);
    send(23, {1}, D0, D0 + 2 * kDay);
    Report23Answer a;
    a.objects = {1};
    a.blocks << shipOne();
    deliver("Report_23", ReportAnswers::encode(a));
    geo->setChecked(false);
    // Two more columns in both tables; without a lookup the addresses read no data.
    showShip(0);
    QCOMPARE(shown()->columnCount(), 37);
    const QList<QStringList> rows = texts(shown());
    QCOMPARE(rows.size(), 4);
    for (const QStringList& r : rows)
        QCOMPARE(r.mid(35), (QStringList{ND, ND}));
    QStandardItemModel* h = header();
    QCOMPARE(h->columnCount(), 19);
    QCOMPARE(h->item(0, 17)->text(), QStringLiteral("Geographical position start"));
    QCOMPARE(h->item(0, 18)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0,  18,"));
    QCOMPARE(h->item(0, 18)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 18, 2, 0) \n"));
    setDaily(false);
    QCOMPARE(shown()->columnCount(), 35);
    QCOMPARE(texts(shown()).at(0).mid(33), (QStringList{ND, ND}));
    QCOMPARE(header()->columnCount(), 19);
}

// The cancel button stops the rows: pressed before the answer, no interval row; pressed while
// the rows are built (the renderer lets events run every 50 ms), the rows stop there. Either way
// the totals of a ship not shown whole are no data, not the sums of the rows that made it.
void TestReportBodiesShip::ship23Cancelled()
{
    QStringList cut{"Total"};
    for (int c = 1; c <= 34; ++c)
        cut << ND;
    Report23Answer a;
    a.objects = {1, 2};
    a.blocks << shipOne() << shipOne();
    send(23, {1, 2}, D0, D0 + 2 * kDay);
    child<QToolButton>("pushKillReport")->click();
    deliver("Report_23", ReportAnswers::encode(a));
    for (int i = 0; i < 2; ++i) {
        showShip(i);
        QCOMPARE(texts(shown()), QList<QStringList>{cut});
    }
    // The page stays busy until the server answers the cancel.
    deliver("KillReport", QByteArray());

    // 20,000 intervals of an hour: far more than 50 ms of rows.
    QList<int> starts;
    for (int j = 0; j < 20000; ++j)
        starts << D0 + j * kHour;
    a.blocks = {blank(starts), blank(starts)};
    send(23, {1, 2}, D0, D0 + 20000 * kHour);
    QTimer::singleShot(0, child<QToolButton>("pushKillReport"), &QToolButton::click);
    deliver("Report_23", ReportAnswers::encode(a));
    showShip(0);
    const QList<QStringList> rows = texts(shown());
    QVERIFY2(rows.size() < starts.size() + 1, qPrintable(QString::number(rows.size())));
    QCOMPARE(rows.last(), cut);
    showShip(1);
    QCOMPARE(texts(shown()), QList<QStringList>{cut});
    QVERIFY(bodyWarnings.isEmpty());
    deliver("KillReport", QByteArray());
}

// One interval whose figures are all missing but the listed ones: the cell of the column.
void TestReportBodiesShip::ship23Mends_data()
{
    QTest::addColumn<QList<int>>("lists"); // 0..19 the double lists 2.2..2.21, 20..24 lists 2.26..2.30
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    const int motion = B::RealCount;
    QTest::newRow("parking -0.00 is the no-data mark") << QList<int>{B::ParkingHours} << QList<double>{-0.0} << 23 << ND;
    QTest::newRow("parking +0.00 is zero") << QList<int>{B::ParkingHours} << QList<double>{0.0} << 23 << "0.00";
    QTest::newRow("motion -0.00") << QList<int>{B::MotionHours} << QList<double>{-0.0} << 24 << ND;
    QTest::newRow("river along -0.00") << QList<int>{motion + B::RiverAlong} << QList<double>{-0.0} << 32 << ND;
    QTest::newRow("river against +0.00") << QList<int>{motion + B::RiverAgainst} << QList<double>{0.0} << 33 << "0.00";
    QTest::newRow("sea -0.00") << QList<int>{motion + B::Sea} << QList<double>{-0.0} << 34 << ND;
    QTest::newRow("disconnection -0.00") << QList<int>{B::DisconnectionHours} << QList<double>{-0.0} << 25 << ND;
    // 2 h of boiler without its fuel: the rate is unknown and adds nothing (not -1 / 2 = -0.50).
    QTest::newRow("boiler fuel missing, hourly")
        << QList<int>{B::BoilerHours, B::BoilerFuel, B::MainRateLeft} << QList<double>{2, -1, 10} << 21 << "10.00";
    QTest::newRow("boiler fuel missing, total")
        << QList<int>{B::BoilerHours, B::BoilerFuel, B::MainLeft} << QList<double>{2, -1, 10} << 20 << "10.00";
    // 13.6 kg in 2 h: 6.80 an hour, daily 163.20.
    QTest::newRow("boiler rate, daily") << QList<int>{B::BoilerHours, B::BoilerFuel} << QList<double>{2, 13.6} << 22 << "163.20";
    QTest::newRow("boiler fuel without hours, total") << QList<int>{B::BoilerHours, B::BoilerFuel} << QList<double>{0, 13.6} << 20
                                                      << "0.00";
}

void TestReportBodiesShip::ship23Mends()
{
    QFETCH(QList<int>, lists);
    QFETCH(QList<double>, values);
    QFETCH(int, column);
    QFETCH(QString, text);
    send(23, {1}, D0, D0 + kDay);
    Report23Answer a;
    a.objects = {1};
    Report23Block b = blank({D0});
    for (int k = 0; k < lists.size(); ++k) {
        RealList& l = lists.at(k) < B::RealCount ? b.reals[size_t(lists.at(k))] : b.motion[size_t(lists.at(k) - B::RealCount)];
        l = {values.at(k)};
    }
    a.blocks << b;
    deliver("Report_23", ReportAnswers::encode(a));
    showShip(0);
    QCOMPARE(shown()->index(0, column).data().toString(), text);
    QVERIFY(bodyWarnings.isEmpty());
}

// The interval starts are shown as the server sent them (not moved a day back when the first
// two fall on one day), with their time of day.
void TestReportBodiesShip::ship23Starts_data()
{
    QTest::addColumn<QList<int>>("starts");
    QTest::newRow("first two on one day") << QList<int>{D0 + 6 * kHour, D0 + 12 * kHour, D0 + kDay};
    QTest::newRow("one interval") << QList<int>{D0 + 6 * kHour};
    QTest::newRow("whole days") << QList<int>{D0, D0 + kDay};
}

void TestReportBodiesShip::ship23Starts()
{
    QFETCH(QList<int>, starts);
    send(23, {1}, D0, D0 + 2 * kDay);
    Report23Answer a;
    a.objects = {1};
    a.blocks << blank(starts);
    deliver("Report_23", ReportAnswers::encode(a));
    showShip(0);
    const QList<QStringList> rows = texts(shown());
    QCOMPARE(rows.size(), starts.size() + 1);
    for (int j = 0; j < starts.size(); ++j)
        QCOMPARE(rows.at(j).at(0), at(starts.at(j)));
}

// What goes out from the panel and the forms, and what is refused with the "Error" box.
void TestReportBodiesShip::requests_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QString>("refusal");
    const QString objects = QStringLiteral("Error|Incorrect objects selection.");
    const QString period = QStringLiteral("Error|Incorrect period.");
    QTest::newRow("23 one day") << 23 << QList<int>{1, 2} << qint64(D0) << qint64(D0 + kDay) << QString();
    QTest::newRow("23 no object") << 23 << QList<int>{} << qint64(D0) << qint64(D0 + kDay) << objects;
    QTest::newRow("23 from = to") << 23 << QList<int>{1} << qint64(D0) << qint64(D0) << period;
    QTest::newRow("23 from after to") << 23 << QList<int>{1} << qint64(D0 + kDay) << qint64(D0) << period;
    QTest::newRow("27 one day") << 27 << QList<int>{1, 2} << qint64(D0) << qint64(D0 + kDay) << QString();
    QTest::newRow("27 no object") << 27 << QList<int>{} << qint64(D0) << qint64(D0 + kDay) << objects;
    QTest::newRow("27 from = to") << 27 << QList<int>{1} << qint64(D0) << qint64(D0) << period;
}

void TestReportBodiesShip::requests()
{
    QFETCH(int, report);
    QFETCH(QList<int>, ids);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QString, refusal);
    {
        QSettings s(fixture->dir.filePath(QStringLiteral("Settings/Player.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("Player/MinLengthParking_Seconds"), QStringLiteral("600"));
    }
    form<QDoubleSpinBox>("WdtReport23Class", "spTimeStep")->setValue(6);
    form<QDoubleSpinBox>("WdtReport23Class", "spDensity")->setValue(0.8);
    form<QCheckBox>("WdtReport23Class", "cbRiverMotion")->setChecked(true);
    form<QCheckBox>("WdtReport27Class", "checkBox")->setChecked(false);
    form<QSpinBox>("WdtReport27Class", "min")->setValue(100);
    form<QSpinBox>("WdtReport27Class", "max")->setValue(900);
    form<QSpinBox>("WdtReport27Class", "step")->setValue(50);
    form<QDoubleSpinBox>("WdtReport27Class", "density")->setValue(0.85);
    const QByteArray command = ReportRequests::command(report);
    const QByteArray before = sentData(command);
    choose(report);
    check(ids);
    period(from, to);
    child<QToolButton>("pushRefresh")->click();
    if (!refusal.isEmpty()) {
        QCOMPARE(prompter.asked, QStringList{refusal});
        QCOMPARE(sentData(command), before);
        return;
    }
    QVERIFY(prompter.asked.isEmpty());
    const QByteArray sent = sentData(command);
    // From 1699920000 = 0x6552B880 to 1700006400 = 0x65540A00, two objects.
    QCOMPARE(sent.left(20).toHex(), QByteArray("6552b88065540a00000000020000000100000002"));
    QDataStream in(sent);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 f = 0, t = 0;
    QList<int> objects;
    in >> f >> t >> objects;
    if (report == 23) {
        // Intervals of 6 h: 00:00, 06:00, 12:00, 18:00; density, direction, the player's 600 s.
        DateList days;
        in >> days;
        QCOMPARE(days.starts, (QList<int>{D0, D0 + 6 * kHour, D0 + 12 * kHour, D0 + 18 * kHour}));
        QCOMPARE(days.ends, (QList<int>{D0 + 6 * kHour, D0 + 12 * kHour, D0 + 18 * kHour, D0 + kDay}));
        double density = 0;
        bool direction = false;
        qint32 parking = 0;
        in >> density >> direction >> parking;
        QVERIFY(std::fabs(density - 0.8) < 1e-9);
        QVERIFY(direction);
        QCOMPARE(parking, 600);
    } else {
        bool statistic = true;
        qint32 min = 0, max = 0, step = 0;
        double density = 0;
        in >> statistic >> min >> max >> step >> density;
        QVERIFY(!statistic);
        QCOMPARE((QList<int>{min, max, step}), (QList<int>{100, 900, 50}));
        QVERIFY(std::fabs(density - 0.85) < 1e-9);
    }
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    form<QCheckBox>("WdtReport23Class", "cbRiverMotion")->setChecked(false);
    form<QDoubleSpinBox>("WdtReport23Class", "spTimeStep")->setValue(24);
    form<QCheckBox>("WdtReport27Class", "checkBox")->setChecked(true);
}

void TestReportBodiesShip::revolution27Statistic()
{
    send(27, {1, 2}, D0, D0 + kDay);
    period(D0 + kDay, D0 + 2 * kDay);
    Report27Answer a;
    a.objects = {1, 2};
    a.statistic = true;
    Report27Block b;
    // 3725 s = 01:02:05; 90000 s = 25:00:00 (hours not wrapped); a right list one short.
    b.lower = {0, 50, 1000};
    b.upper = {50, 100, 1050};
    b.secondsLeft = {0, 3725, 59};
    b.fuelLeft = {0, 12.5, 1234.5};
    b.secondsRight = {90000, -1};
    b.fuelRight = {0.004, 3};
    a.blocks << b << Report27Block{};
    deliver("Report_27", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    QVERIFY(child<QTableView>("reportView")->isVisibleTo(page()));
    QVERIFY(!plot(false)->isVisibleTo(page()));
    showShip(0);
    QCOMPARE(texts(shown()), (QList<QStringList>{{"0", "50", "00:00:00", "0.00", "25:00:00", "0.00"},
                                                 {"50", "100", "01:02:05", "12.50", ND, "3.00"},
                                                 {"1 000", "1 050", "00:00:59", "1 234.50", ND, ND}}));
    QCOMPARE(shown()->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
    QCOMPARE(shown()->index(0, 3).data(ExportAsTextRole).toBool(), true);
    QStandardItemModel* h = header();
    QCOMPARE(headerTexts(h), (QStringList{"Min revolutions", "Max revolutions", "Time left", "Consumption left", "Time right",
                                          "Consumption right"}));
    // One header row: nothing merges down into the first data row.
    QCOMPARE(h->item(0, 0)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 0, 0, 0) \n"));
    QCOMPARE(h->item(0, 5)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0,  5,"));
    QCOMPARE(h->item(0, 0)->data(PageOrientationRole).toString(), QStringLiteral("!hor"));
    const QString title = h->item(0, 0)->data(ReportTitleRole).toString();
    QVERIFY2(title.startsWith(QStringLiteral("Analytic report of the #1 from 14.11.2023 00:00:00 to 15.11.2023 00:00:00 from the ")),
             qPrintable(title));
    // No bands: the header alone.
    showShip(1);
    QCOMPARE(texts(shown()), QList<QStringList>{});
    QCOMPARE(headerTexts(header()).size(), 6);

    // Cut inside the second object: the first as before, the second one no-data row, one warning.
    const QByteArray whole = ReportAnswers::encode(a);
    deliver("Report_27", whole.left(whole.size() - 2));
    QCOMPARE(bodyWarnings.size(), 1);
    showShip(0);
    QCOMPARE(texts(shown()).size(), 3);
    showShip(1);
    QCOMPARE(texts(shown()), (QList<QStringList>{{ND, ND, ND, ND, ND, ND}}));
}

void TestReportBodiesShip::revolution27Chart()
{
    send(27, {1, 2}, D0, D0 + kDay);
    Report27Answer a;
    a.objects = {1, 2};
    a.statistic = false;
    Report27Block b;
    enum { CalL, CalR, PassL, PassR, FitL, FitR, IdleL, IdleR };
    // The stream's order: largest key first.
    b.tables[CalL] = {{1200, 24}, {600, 8}};
    b.tables[PassL] = {{700, 8.8}};
    b.tables[FitL] = {{602, 2}, {601, 1.5}, {600, 1}};
    b.tables[CalR] = {{900, 12}};
    b.tables[IdleR] = {{200, 2}, {100, 1}};
    b.times = {D0, D0 + 60};
    b.revLeft = {1000, 900};
    b.rateLeft = {96, 80, 70}; // one more than the revolutions: no third point
    b.revRight = {500};
    b.rateRight = {40};
    Report27Block other;
    other.tables[CalL] = {{100, 1}};
    a.blocks << b << other;
    deliver("Report_27", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    QVERIFY(!child<QTableView>("reportView")->isVisibleTo(page()));
    QVERIFY(plot(false)->isVisibleTo(page()));
    QVERIFY(plot(true)->isVisibleTo(page()));
    const QStringList five{"Calibration", "Calibration passport", "Cloud", "Interpolation", "Interpolation idle"};
    QCOMPARE(titlesOf(plot(false)), five);
    QCOMPARE(titlesOf(plot(true)), five);
    const QwtPlotCurve* c = nullptr;
    QCOMPARE(curve(plot(false), "Calibration", &c), (QList<QPointF>{{600, 8}, {1200, 24}}));
    QCOMPARE(c->pen().color(), QColor(226, 0, 0));
    QCOMPARE(c->pen().widthF(), 5.0);
    QCOMPARE(c->style(), QwtPlotCurve::Dots);
    QCOMPARE(curve(plot(false), "Calibration passport", &c), (QList<QPointF>{{700, 8.8}}));
    QCOMPARE(c->pen().color(), QColor(0, 0, 0));
    QCOMPARE(curve(plot(false), "Interpolation", &c), (QList<QPointF>{{600, 1}, {601, 1.5}, {602, 2}}));
    QCOMPARE(c->pen().color(), QColor(0, 250, 0));
    QCOMPARE(c->pen().widthF(), 2.2);
    QCOMPARE(c->style(), QwtPlotCurve::Lines);
    QCOMPARE(curve(plot(false), "Interpolation idle"), QList<QPointF>{});
    QCOMPARE(curve(plot(false), "Cloud", &c), (QList<QPointF>{{1000, 96}, {900, 80}}));
    QCOMPARE(c->pen().color(), QColor(Qt::blue));
    QCOMPARE(curve(plot(true), "Calibration"), (QList<QPointF>{{900, 12}}));
    QCOMPARE(curve(plot(true), "Interpolation idle", &c), (QList<QPointF>{{100, 1}, {200, 2}}));
    QCOMPARE(c->pen().color(), QColor(130, 48, 23));
    QCOMPARE(curve(plot(true), "Cloud"), (QList<QPointF>{{500, 40}}));
    // The combo redraws the chart for the chosen object.
    child<QComboBox>("comboObjects")->setCurrentIndex(1);
    QCOMPARE(curve(plot(false), "Calibration"), (QList<QPointF>{{100, 1}}));
    QCOMPARE(curve(plot(false), "Cloud"), QList<QPointF>{});

    // Cut inside the second object: its curves are gone; one warning.
    const QByteArray whole = ReportAnswers::encode(a);
    deliver("Report_27", whole.left(whole.size() - 3));
    QCOMPARE(bodyWarnings.size(), 1);
    QCOMPARE(curve(plot(false), "Calibration"), (QList<QPointF>{{600, 8}, {1200, 24}}));
    child<QComboBox>("comboObjects")->setCurrentIndex(1);
    QCOMPARE(curvesOf(plot(false)).size(), 0);
}

void TestReportBodiesShip::realAnswers_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<bool>("statistic");
    QTest::newRow("23 consolidated, two ships") << 23 << false;
    QTest::newRow("27 revolution bands") << 27 << true;
    QTest::newRow("27 revolution chart") << 27 << false;
}

void TestReportBodiesShip::realAnswers()
{
    QFETCH(int, report);
    QFETCH(bool, statistic);
    REQUIRE_TEST_DB(*tdb);
    const QList<int> ships = report == 23 ? QList<int>{shipA, shipB} : QList<int>{shipC, shipB};
    form<QDoubleSpinBox>("WdtReport23Class", "spDensity")->setValue(0.8);
    form<QDoubleSpinBox>("WdtReport23Class", "spTimeStep")->setValue(24);
    form<QCheckBox>("WdtReport23Class", "cbGeo")->setChecked(false);
    form<QCheckBox>("WdtReport27Class", "checkBox")->setChecked(statistic);
    form<QSpinBox>("WdtReport27Class", "min")->setValue(0);
    form<QSpinBox>("WdtReport27Class", "max")->setValue(1100);
    form<QSpinBox>("WdtReport27Class", "step")->setValue(100);
    form<QDoubleSpinBox>("WdtReport27Class", "density")->setValue(0.8);
    {
        QSettings s(fixture->dir.filePath(QStringLiteral("Settings/Player.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("Player/MinLengthParking_Seconds"), QStringLiteral("600"));
    }
    const QByteArray command = ReportRequests::command(report);
    send(report, ships, D0, D0 + 2 * kDay);
    const QList<JobAnswer> answers = runJob(*tdb, command, sentData(command));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0].command, command);
    const QByteArray bytes = answers[0].data;
    deliver(command, bytes);
    QVERIFY(bodyWarnings.isEmpty());

    const QString other = "#" + QString::number(shipB);
    QList<int> ends;
    QList<QList<QStringList>> whole; // per object its table
    if (report == 23) {
        Report23Answer a;
        QVERIFY(answercuts::wholeAndCut(command, bytes, &a));
        ends = answercuts::blockEnds(a);
        // Day 1, 01:00 to 01:30 at anchor: 30 steps of a minute. Main left 30 * 2 l * 0.8 = 48 kg
        // in 0.5 h: 96 kg/h; left and third generators 30 l * 0.8 = 24 kg each, 48 kg/h; the
        // boiler 0.5 h * 9.5 kg/h = 4.75 kg. Total 48 + 24 + 24 + 4.75 = 100.75; hourly 96 + 48 +
        // 48 + 4.75 / 0.5 = 201.50, daily 4 836.00. Left engine at 1000 rev/min.
        showShip(0);
        const QList<QStringList> rows = texts(shown());
        QCOMPARE(rows.size(), 3);
        const QStringList day1 = rows.at(0);
        QCOMPARE(day1.at(0), at(D0));
        QCOMPARE(rows.at(1).at(0), at(D0 + kDay));
        QCOMPARE((QStringList{day1.at(1), day1.at(5), day1.at(7), day1.at(9), day1.at(11), day1.at(14)}),
                 (QStringList{"48.00", "96.00", "0.50", "24.00", "24.00", "48.00"}));
        QCOMPARE((QStringList{day1.at(18), day1.at(19), day1.at(20), day1.at(21), day1.at(22), day1.at(26)}),
                 (QStringList{"0.50", "4.75", "100.75", "201.50", "4 836.00", "1 000"}));
        // Day 2 has no rows: the fuel is no data; the totals are day 1's.
        QCOMPARE(rows.at(1).at(1), ND);
        QCOMPARE(rows.at(2).mid(0, 2), (QStringList{"Total", "48.00"}));
        QCOMPARE(rows.at(2).at(20), QStringLiteral("100.75"));
        setDaily(false);
        QCOMPARE(texts(shown()).size(), 2);
        QCOMPARE(texts(shown()).at(1).at(0), other);
        for (int i = 0; i < 2; ++i) {
            showShip(i);
            whole << texts(shown());
        }
    } else {
        Report27Answer a;
        QVERIFY(answercuts::wholeAndCut(command, bytes, &a));
        ends = answercuts::blockEnds(a);
        if (statistic) {
            // Eleven bands of 100 from 0. Left: 30 steps of 60 s at 1000 rev/min, 2 l/min * 0.8:
            // 00:30:00 and 48.00 in [1000, 1100). Right: 30 min at 500 without flow.
            showShip(0);
            const QList<QStringList> rows = texts(shown());
            QCOMPARE(rows.size(), 11);
            QCOMPARE(rows.at(0), (QStringList{"0", "100", "00:00:00", "0.00", "00:00:00", "0.00"}));
            QCOMPARE(rows.at(5), (QStringList{"500", "600", "00:00:00", "0.00", "00:30:00", "0.00"}));
            QCOMPARE(rows.at(10), (QStringList{"1 000", "1 100", "00:30:00", "48.00", "00:00:00", "0.00"}));
            for (int i = 0; i < 2; ++i) {
                showShip(i);
                whole << texts(shown());
            }
        } else {
            // Calibration 600 -> 10 and 1200 -> 30 l/h times 0.8; passport 700 -> 11 * 0.8; the
            // cloud: 31 samples, the first at 1000 rev/min and 2 l/min * 60 * 0.8 = 96.
            QVERIFY(plot(false)->isVisibleTo(page()));
            QCOMPARE(curve(plot(false), "Calibration"), (QList<QPointF>{{600, 8}, {1200, 24}}));
            const QList<QPointF> passport = curve(plot(false), "Calibration passport");
            QCOMPARE(passport.size(), 1);
            QVERIFY(std::fabs(passport.at(0).y() - 8.8) < 1e-9);
            const QList<QPointF> cloud = curve(plot(false), "Cloud");
            QCOMPARE(cloud.size(), 31);
            QCOMPARE(cloud.at(0).x(), 1000.0);
            QVERIFY(std::fabs(cloud.at(0).y() - 96) < 1e-9);
            QCOMPARE(curve(plot(true), "Cloud").value(0).x(), 500.0);
            QCOMPARE(curve(plot(false), "Interpolation").size(), 601); // 600 to 1200 by 1
        }
    }

    // Cut at every object boundary and inside each block: one warning, the objects read whole as
    // before and the rest in the no-data form.
    int start = 4 + 4 * ships.size() + (report == 27 ? 1 : 0);
    for (int k = 0; k < ends.size(); ++k) {
        for (int cut : {start, (start + ends.at(k)) / 2, ends.at(k) - 1}) {
            bodyWarnings.clear();
            deliver(command, bytes.left(cut));
            QCOMPARE(bodyWarnings.size(), 1);
            if (report == 27 && !statistic) {
                child<QComboBox>("comboObjects")->setCurrentIndex(0);
                QCOMPARE(curvesOf(plot(false)).size(), k >= 1 ? 5 : 0);
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                showShip(i);
                QList<QStringList> noData;
                if (report == 23) {
                    QStringList row{"Total"};
                    for (int c = 1; c <= 34; ++c)
                        row << ND;
                    noData << row;
                } else {
                    noData << QStringList{ND, ND, ND, ND, ND, ND};
                }
                QCOMPARE(texts(shown()), i < k ? whole.at(i) : noData);
            }
            if (report == 23) {
                setDaily(false);
                QCOMPARE(texts(shown()).size(), 2);
                QCOMPARE(texts(shown()).at(1).at(1), k >= 2 ? whole.at(1).last().at(1) : ND);
            }
        }
        start = ends.at(k);
    }
}

QTEST_MAIN(TestReportBodiesShip)
#include "tst_report_bodies_ship.moc"
