// Reports 9 (fuel), 25 (graphic) and 29 (sensor graph) in the client host with the real plug-in
// beside the stand-in connection. The stand-in's object map is empty, so every object is named
// "#<id>". Hand-made answers are written by the decoders' twins and checked cell by cell and
// curve point by point; requests go out from the panel and the forms, are read back by the
// report server's own job on the test database, and its real answers are shown whole and cut at
// every object boundary.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <functional>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_draw.h>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/answers/reportrequests.h"
#include "plugins/Report/answers/tests/answercuts.h"
#include "plugins/Report/testing/bodiestestrig.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "servers/ReckonServer/tests/reportrig.h"
#include "shell/testing/hostfixture.h"

namespace {

constexpr int D0 = 1699920000; // 14.11.2023 00:00 UTC
constexpr int kDay = 86400;
constexpr int T = D0 + 8 * 3600; // 08:00, where the episodes start

QStringList repeated(const QString& text, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << text;
    return out;
}

// A drawn curve as the chart holds it.
struct Drawn
{
    QString title;
    QColor colour;
    double width = 0;
    int style = 0;
    QVector<QPointF> points;
};

QList<Drawn> drawn(const QwtPlot* plot)
{
    QList<Drawn> out;
    for (QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        const auto* c = static_cast<const QwtPlotCurve*>(item);
        Drawn d{c->title().text(), c->pen().color(), c->pen().widthF(), int(c->style()), {}};
        for (size_t i = 0; i < c->dataSize(); ++i)
            d.points << c->sample(int(i));
        out << d;
    }
    // The chart attaches an object's curves newest first: sort by title for stable checks.
    std::sort(out.begin(), out.end(), [](const Drawn& a, const Drawn& b) { return a.title < b.title; });
    return out;
}

QStringList markerTexts(const QwtPlot* plot)
{
    QStringList out;
    for (QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotMarker)) {
        const auto* m = static_cast<const QwtPlotMarker*>(item);
        out << QStringLiteral("%1 %2").arg(qint64(m->xValue())).arg(m->label().text());
    }
    out.sort();
    return out;
}

// One event of report 9's answer with the samples around it.
Report9Block fuelBlock(const QVector<double>& times, const QVector<double>& levels, const QVector<double>& engine,
                       const QVector<double>& eventTimes, const QVector<double>& durations, const QVector<double>& volumes,
                       const QVector<double>& kinds, const QVector<double>& startLevels)
{
    Report9Block b;
    b.times = times;
    b.levels = levels;
    b.engine = engine;
    b.eventTimes = eventTimes;
    b.eventDurations = durations;
    b.eventVolumes = volumes;
    b.eventKinds = kinds;
    b.eventLevels = startLevels;
    return b;
}

// Three objects: two fillings; none; one discharge whose time is no sample's.
Report9Answer threeObjects()
{
    Report9Answer a;
    a.objects = {1, 2, 3};
    a.blocks << fuelBlock({T, T + 600.0, T + 1200.0, T + 1800.0}, {100, 160, 160, 150}, {0, 1, -2, 0}, {T + 600.0, T + 1200.0},
                          {300, 90000}, {60.5, 10}, {1, 1}, {120.25, 1234.5678})
             << fuelBlock({T}, {40}, {0}, {}, {}, {}, {}, {})
             << fuelBlock({T, T + 1800.0}, {180, 120}, {0, 0}, {T + 900.0}, {3725.9}, {60.5}, {0}, {120.25});
    return a;
}

const QString kPlace = QStringLiteral("Springfield, Main street 1");

const QStringList kFuelColumns{"Date", "State", "State of\n engine", "Start value, l", "End value, l", "Value, l", "Duration"};

// The rows of the three objects: 60.5 l onto 120.25 l is 180.75 l; 10 l onto 1234.5678 l is
// 1244.5678 l, six digits 1244.57; 90 000 s are 25 h; 3 725.9 s are 1 h 2 min 5 s; 120.25 - 60.5
// = 59.75 l.
const QStringList kFilling1{at(T + 600), "charge", "Turn on", "120.25", "180.75", "60.5", "00:05:00"};
const QStringList kFilling2{at(T + 1200), "charge", "No Data", "1234.57", "1244.57", "10", "25:00:00"};
const QStringList kDischarge{at(T + 900), "discharge", "No Data", "120.25", "59.75", "60.5", "01:02:05"};

// The series of the car on the test database: a sample a minute from 08:00, the level at 50 l
// for samples 0-9, 60 to 100 l for 10-14, 100 l for 15-34, the engine off; tank 151 at 30 l for
// samples 0-4.
QList<ArchiveRow> carRows()
{
    QList<ArchiveRow> rows;
    for (int k = 0; k < 35; ++k) {
        ArchiveRow r;
        r.time = T + 60 * k;
        r.x = 300000000;
        r.y = 500000000;
        r.extra = {{QStringLiteral("sens_13"), 1}, {QStringLiteral("status_150"), 0}, {QStringLiteral("sens_145"), 0}};
        r.extra.insert(QStringLiteral("sens_150"), k < 10 ? 50 : k < 15 ? 60 + 10 * (k - 10) : 100);
        if (k < 5)
            r.extra.insert(QStringLiteral("sens_151"), 30);
        rows << r;
    }
    return rows;
}

// The tug: a record a minute from 08:00 for 20 minutes at 10 km/h, main engine revolutions 100 + k,
// its right twin 200; in the depot (zone 5005) from 08:15.
QList<ArchiveRow> tugRows()
{
    QList<ArchiveRow> rows;
    for (int k = 0; k <= 20; ++k) {
        ArchiveRow r;
        r.time = T + 60 * k;
        r.x = 300000000;
        r.y = 500000000 + 1000 * k;
        r.speed = 10;
        r.extra = {{QStringLiteral("sens_13"), 1}, {QStringLiteral("sens_163"), 100 + k}, {QStringLiteral("sens_162"), 200},
                   {QStringLiteral("sens_52"), k < 15 ? 0 : 5005}};
        rows << r;
    }
    return rows;
}

} // namespace

class TestReportBodiesCharts : public QObject, private BodiesTestRig
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void fuel9ByHand();
    void fuel9AcrossSilence();
    void fuel9Cells_data();
    void fuel9Cells();
    void fuel9Addresses();
    void fuel9InTheLookup_data();
    void fuel9InTheLookup();
    void fuel9Requests_data();
    void fuel9Requests();
    void stopInTheLookup_data();
    void stopInTheLookup();
    void graphic25ByHand();
    void chartTitlesOfTheLastReport();
    void graphic25Requests_data();
    void graphic25Requests();
    void sensors29Colours_data();
    void sensors29Colours();
    void sensors29Requests();
    void realAnswers_data();
    void realAnswers();

public slots:
    // From inside the find stand-in's look-up: the mischief of the row being run.
    void lookingUp(int call)
    {
        if (call == mischiefAt && mischief)
            mischief();
    }

private:
    QObject* find() const
    {
        for (VeltPlugin* p : *fixture->host->GetPlugins())
            if (p->plugin->Name() == QLatin1String("Find"))
                return p->object;
        return nullptr;
    }
    std::function<void()> mischief;
    int mischiefAt = 1; // the look-up that does it
    QwtPlot* leftPlot() const { return child<QwtPlot>("qwtPlotLeft"); }
    QwtPlot* rightPlot() const { return child<QwtPlot>("qwtPlotRight"); }
    QComboBox* objectCombo() const { return child<QComboBox>("comboObjects"); }
    void showPlot(bool on)
    {
        auto* box = child<QCheckBox>("showPlot");
        if (box->isChecked() != on)
            box->click();
    }
    // The combo's entry `index` and the chart drawn for it.
    void pick(int index)
    {
        objectCombo()->setCurrentIndex(index);
        QCOMPARE(objectCombo()->currentIndex(), index);
    }
    QCheckBox* sensorBox(const QString& caption, int nth = 0) const
    {
        auto* form = child<QWidget>("WdtReport29Class");
        int seen = 0;
        for (QCheckBox* b : form->findChildren<QCheckBox*>())
            if (b->text() == caption && seen++ == nth)
                return b;
        return nullptr;
    }
    void refresh() { child<QToolButton>("pushRefresh")->click(); }
    // Report 29's boxes for the one object checked.
    void prepare29(int id)
    {
        check({id});
        choose(9);
        choose(29);
    }
    int car = 0, van = 0, tug = 0;
};

void TestReportBodiesCharts::initTestCase()
{
    open();
    if (tdb->isOpen()) {
        QVERIFY(TestBuild::addSensorColumns(tdb->db(), {13, 52, 145, 150, 151, 162, 163}));
        // Tank 151 is in the archive for the sensor graph only: with both tanks listed the fuel
        // report would sum them.
        car = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13, 145, 150});
        van = TestBuild::addObject(tdb->db(), QStringLiteral("van"), QString(), {13});
        tug = TestBuild::addObject(tdb->db(), QStringLiteral("tug"), QString(), {13, 52, 162, 163});
        QVERIFY(insertRows(*tdb, car, carRows()));
        QVERIFY(insertRows(*tdb, van, carRows().mid(0, 10)));
        QVERIFY(insertRows(*tdb, tug, tugRows()));
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Desc\") VALUES (5005, 'Depot')")));
    }
    start(QStringLiteral("2,4,5,9,13,23,25,29"), {{QStringLiteral(FIND_PLUGIN), QStringLiteral("f_find.so")}});
    QVERIFY(find());
    QVERIFY(connect(find(), SIGNAL(lookingUp(int)), this, SLOT(lookingUp(int)), Qt::DirectConnection));
}

void TestReportBodiesCharts::cleanupTestCase()
{
    close();
}

void TestReportBodiesCharts::cleanup()
{
    forget();
    mischief = nullptr;
    mischiefAt = 1;
    // The stand-in counts look-ups from 1 again.
    int calls = 0;
    QMetaObject::invokeMethod(find(), "takeCalls", Q_RETURN_ARG(int, calls));
}

// ---------------------------------------------------------------------------------------------

void TestReportBodiesCharts::fuel9ByHand()
{
    choose(9);
    showPlot(false);
    deliver("Report_9", ReportAnswers::encode(threeObjects()));
    QVERIFY(bodyWarnings.isEmpty());

    // The summary: each object's events behind its name, the name cell spanning them; the object
    // without events has its row of no data (7 cells without the address column).
    setDaily(false);
    QCOMPARE(texts(shown()), (QList<QStringList>{QStringList{"#1"} + kFilling1, QStringList{""} + kFilling2,
                                                 QStringList{"#2"} + repeated("No data", 7), QStringList{"#3"} + kDischarge}));
    QCOMPARE(headerTexts(header()), QStringList{"Object"} + kFuelColumns);
    QStandardItem* h0 = header()->item(0, 0);
    QCOMPARE(h0->data(PageOrientationRole).toString(), QStringLiteral("!hor"));
    QVERIFY2(h0->data(ReportTitleRole).toString().startsWith(QStringLiteral("Fuel Report from ")), qPrintable(h0->data(ReportTitleRole).toString()));
    for (int c = 0; c < 8; ++c) {
        QCOMPARE(header()->item(0, c)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0,  %1,").arg(c));
        QCOMPARE(header()->item(0, c)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, %1, 0, 0) \n").arg(c));
    }
    QCOMPARE(shown()->index(0, 0).data(CellSpanRole).toString(), QStringLiteral("0:0;2:1"));
    for (int r = 1; r < 4; ++r)
        QVERIFY(!shown()->index(r, 0).data(CellSpanRole).isValid());
    QCOMPARE(shown()->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
    QCOMPARE(shown()->index(0, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
    QCOMPARE(shown()->index(2, 5).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
    QCOMPARE(shown()->index(0, 4).data(ExportAsTextRole).toBool(), true);

    setDaily(true);
    pick(0);
    QCOMPARE(texts(shown()), (QList<QStringList>{kFilling1, kFilling2}));
    QCOMPARE(headerTexts(header()), kFuelColumns);
    QCOMPARE(header()->item(0, 0)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0,  0,"));
    QVERIFY(!header()->item(0, 0)->data(PageOrientationRole).isValid());
    QVERIFY(header()->item(0, 0)->data(ReportTitleRole).toString().startsWith(QStringLiteral("Fuel Report of the #1 from ")));
    QCOMPARE(shown()->index(1, 6).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
    pick(1);
    // The object without events is told what the rows leave out: the events under the minimums
    // (the form's 5 l) and drains too slow for an event.
    QCOMPARE(texts(shown()), (QList<QStringList>{{"#2", "Charges or discharges are not detected. Not listed: fillings under 5 l, discharges under 5 l and drains slower than "
                                                              "30 l/h standing or 120 l/h while driving (a theft in small sips or a slow one): see the "
                                                              "level on the chart."}}));
    QCOMPARE(headerTexts(header()), (QStringList{"Object", "Message"}));
    QCOMPARE(header()->item(0, 1)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 1, 0, 0) \n"));
    pick(2);
    QCOMPARE(texts(shown()), QList<QStringList>{kDischarge});

    // The chart: object 1's level curve point by point and its two fillings; the right plot hidden.
    showPlot(true);
    pick(0);
    const QList<Drawn> left = drawn(leftPlot());
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].title, QStringLiteral("Fuel"));
    QCOMPARE(left[0].colour, QColor(Qt::blue));
    QCOMPARE(left[0].width, 2.2);
    QCOMPARE(left[0].style, int(QwtPlotCurve::Lines));
    QCOMPARE(left[0].points, (QVector<QPointF>{{double(T), 100}, {T + 600.0, 160}, {T + 1200.0, 160}, {T + 1800.0, 150}}));
    QCOMPARE(markerTexts(leftPlot()), (QStringList{QStringLiteral("%1 charge  60.5 l").arg(T + 600), QStringLiteral("%1 charge  10 l").arg(T + 1200)}));
    QVERIFY(!rightPlot()->isVisibleTo(page()));
    QVERIFY(drawn(rightPlot()).isEmpty());
    // The axes say what they measure and in which unit.
    QCOMPARE(leftPlot()->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Time"));
    QCOMPARE(leftPlot()->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("Fuel level, l"));
    pick(2);
    QCOMPARE(drawn(leftPlot()).value(0).points, (QVector<QPointF>{{double(T), 180}, {T + 1800.0, 120}}));
    QCOMPARE(markerTexts(leftPlot()), QStringList{QStringLiteral("%1 discharge  60.5 l").arg(T + 900)});

    // Cut at each object boundary and inside the second block: the objects read whole as above,
    // the others in the no-data form, one warning each time.
    showPlot(false);
    const QByteArray whole = ReportAnswers::encode(threeObjects());
    const QList<int> ends = answercuts::blockEnds(threeObjects());
    const QList<QStringList> summary{QStringList{"#1"} + kFilling1, QStringList{""} + kFilling2};
    for (int cut : {ends[0], ends[0] + 9, ends[1]}) {
        forget();
        deliver("Report_9", whole.left(cut));
        QCOMPARE(bodyWarnings.size(), 1);
        setDaily(false);
        QList<QStringList> expected = summary;
        // The second object has no event, whole or not: its summary row reads no data either way.
        expected << QStringList{"#2"} + repeated("No data", 7) << QStringList{"#3"} + repeated("No data", 7);
        QCOMPARE(texts(shown()), expected);
        setDaily(true);
        pick(2);
        QCOMPARE(texts(shown()), (QList<QStringList>{{"#3", "No data"}}));
        QCOMPARE(headerTexts(header()), (QStringList{"Object", "Message"}));
    }
}

void TestReportBodiesCharts::fuel9AcrossSilence()
{
    // Object 1's second filling went across a silence of its 90 000 s (1500 min); the first did
    // not. An answer without the marks (an older server) shows both as before.
    choose(9);
    showPlot(false);
    setDaily(true);
    Report9Answer a = threeObjects();
    a.blocks[0].eventAcrossSilence = {0, 1};
    deliver("Report_9", ReportAnswers::encode(a));
    pick(0);
    QCOMPARE(texts(shown()), (QList<QStringList>{kFilling1, kFilling2.mid(0, 6) + QStringList{"25:00:00 during a 1500 min silence"}}));
    QVERIFY(bodyWarnings.isEmpty());
}

void TestReportBodiesCharts::fuel9Cells_data()
{
    QTest::addColumn<double>("kind");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("volume");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("engine"); // at the event's sample; NaN: no sample at its time
    QTest::addColumn<QStringList>("cells"); // state, engine, start, end, value, duration
    // 120.25 + 60.5 = 180.75; 120.25 - 60.5 = 59.75.
    QTest::newRow("filling of 60.5 l onto 120.25 l, engine on")
        << 1.0 << 120.25 << 60.5 << 600.0 << 1.0 << QStringList{"charge", "Turn on", "120.25", "180.75", "60.5", "00:10:00"};
    QTest::newRow("discharge of 60.5 l from 120.25 l, engine off")
        << 0.0 << 120.25 << 60.5 << 600.0 << 0.0 << QStringList{"discharge", "Turn off", "120.25", "59.75", "60.5", "00:10:00"};
    // Six significant digits: 1234.5678 is 1234.57, 1234.5678 + 5 = 1239.5678 is 1239.57.
    QTest::newRow("level of six digits") << 1.0 << 1234.5678 << 5.0 << 60.0 << -2.0
                                         << QStringList{"charge", "No Data", "1234.57", "1239.57", "5", "00:01:00"};
    // 9876543.21 in six digits: 9.87654e+06; minus 1 still rounds to it.
    QTest::newRow("level of seven digits") << 0.0 << 9876543.21 << 1.0 << 60.0 << 0.0
                                           << QStringList{"discharge", "Turn off", "9.87654e+06", "9.87654e+06", "1", "00:01:00"};
    // 3725.9 s cut to 3725 s: 1 h, 2 min, 5 s.
    QTest::newRow("duration cut to whole seconds") << 1.0 << 10.0 << 10.0 << 3725.9 << 1.0
                                                   << QStringList{"charge", "Turn on", "10", "20", "10", "01:02:05"};
    // 90 000 s = 25 h: the hours keep the day (a clock time would show 01:00:00).
    QTest::newRow("duration over a day") << 1.0 << 10.0 << 10.0 << 90000.0 << 1.0 << QStringList{"charge", "Turn on", "10", "20", "10", "25:00:00"};
    // 2 days, 3 h, 4 min, 5 s = 183 845 s: 51:04:05.
    QTest::newRow("duration over two days") << 0.0 << 50.0 << 10.0 << 183845.0 << 0.0
                                            << QStringList{"discharge", "Turn off", "50", "40", "10", "51:04:05"};
    QTest::newRow("no sample at the event's time") << 1.0 << 10.0 << 10.0 << 60.0 << qQNaN()
                                                   << QStringList{"charge", "No Data", "10", "20", "10", "00:01:00"};
    // The server's no-data mark -1 as the start level: neither it nor the end is a figure.
    QTest::newRow("start level of no data") << 1.0 << -1.0 << 10.0 << 60.0 << 1.0
                                            << QStringList{"charge", "Turn on", "No data", "No data", "10", "00:01:00"};
    QTest::newRow("duration of no data") << 0.0 << 30.0 << 10.0 << -1.0 << 1.0
                                         << QStringList{"discharge", "Turn on", "30", "20", "10", "No data"};
}

void TestReportBodiesCharts::fuel9Cells()
{
    QFETCH(double, kind);
    QFETCH(double, start);
    QFETCH(double, volume);
    QFETCH(double, duration);
    QFETCH(double, engine);
    QFETCH(QStringList, cells);
    choose(9);
    showPlot(false);
    Report9Answer a;
    a.objects = {7};
    const bool sampled = !std::isnan(engine);
    a.blocks << fuelBlock({double(T), T + 60.0}, {10, 20}, {sampled ? engine : 0.0, 0}, {sampled ? double(T) : T + 30.0}, {duration},
                          {volume}, {kind}, {start});
    deliver("Report_9", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    setDaily(true);
    QCOMPARE(texts(shown()), (QList<QStringList>{QStringList{at(sampled ? T : T + 30)} + cells}));
}

void TestReportBodiesCharts::fuel9Addresses()
{
    choose(9);
    showPlot(false);
    // With the address flag: the column after the duration. The find stand-in names the place
    // "Main street 1", "Springfield": shown the later name first. An event at no sample makes no
    // lookup and stays empty.
    Report9Answer a = threeObjects();
    a.showAddress = true;
    a.blocks[0].xs = {300000000, 300000100, 300000200, 300000300};
    a.blocks[0].ys = {500000000, 500000100, 500000200, 500000300};
    a.blocks[1].xs = {300000000};
    a.blocks[1].ys = {500000000};
    a.blocks[2].xs = {300000000, 300000000};
    a.blocks[2].ys = {500000000, 500000000};
    deliver("Report_9", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    setDaily(false);
    QCOMPARE(texts(shown()), (QList<QStringList>{QStringList{"#1"} + kFilling1 + QStringList{kPlace},
                                                 QStringList{""} + kFilling2 + QStringList{kPlace},
                                                 QStringList{"#2"} + repeated("No data", 8), QStringList{"#3"} + kDischarge + QStringList{""}}));
    QCOMPARE(headerTexts(header()), QStringList{"Object"} + kFuelColumns + QStringList{"Address"});
    QCOMPARE(header()->item(0, 8)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0,  8,"));
    setDaily(true);
    pick(0);
    QCOMPARE(headerTexts(header()), kFuelColumns + QStringList{"Address"});
    QCOMPARE(header()->item(0, 7)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 7, 0, 0) \n"));
    QCOMPARE(texts(shown()).size(), 2);
}

void TestReportBodiesCharts::fuel9InTheLookup_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("newer");
    QTest::newRow("cancelled in the first lookup") << true << false;
    QTest::newRow("a newer answer in the first lookup") << false << true;
}

void TestReportBodiesCharts::fuel9InTheLookup()
{
    QFETCH(bool, cancel);
    QFETCH(bool, newer);
    // Sent from the panel: the cancel flag is cleared, the page busy until the answer.
    choose(9);
    showPlot(false);
    check({1, 2, 3});
    period(D0, D0 + kDay);
    refresh();
    QVERIFY(prompter.asked.isEmpty());
    Report9Answer a = threeObjects();
    a.showAddress = true;
    a.blocks[0].xs = {300000000, 300000100, 300000200, 300000300};
    a.blocks[0].ys = {500000000, 500000100, 500000200, 500000300};
    // The newer answer: object 3's discharge alone, no address.
    Report9Answer later;
    later.objects = {3};
    later.blocks << threeObjects().blocks.at(2);
    mischief = [&] {
        if (cancel)
            child<QToolButton>("pushKillReport")->click();
        if (newer)
            deliver("Report_9", ReportAnswers::encode(later));
    };
    deliver("Report_9", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    if (newer) {
        // Read after the first reading ended, into models of its own; the page is idle.
        QCOMPARE(objectCombo()->count(), 1);
        QCOMPARE(objectCombo()->itemText(0), QStringLiteral("#3"));
        QCOMPARE(texts(shown()), QList<QStringList>{kDischarge});
        QVERIFY(child<QToolButton>("pushRefresh")->isVisibleTo(page()));
        return;
    }
    // The cancel stops the rows after the one whose lookup let it through; the objects stay
    // listed, the rows so far shown; the server's answer to the cancel ends the busy state.
    QCOMPARE(objectCombo()->count(), 3);
    pick(0);
    QCOMPARE(texts(shown()), QList<QStringList>{kFilling1 + QStringList{kPlace}});
    pick(2);
    QCOMPARE(texts(shown()), QList<QStringList>{});
    deliver("KillReport", QByteArray(4, '\0'));
    QTRY_VERIFY(child<QToolButton>("pushRefresh")->isVisibleTo(page()));
}

namespace {

// Answers of three objects whose every row has a place to look up: report 2 ten days, report 4
// (log records) and report 5 (zone visits) ten rows, report 13 ten stops between runs, report 23
// ten intervals.
QByteArray placesAnswer(int report)
{
    const QList<int> ids{1, 2, 3};
    const QPoint at(300000000, 500000000);
    if (report == 2) {
        Report2Answer a;
        a.objects = ids;
        Report2Block b;
        for (int j = 0; j < 10; ++j) {
            b.starts << D0 + j * kDay;
            b.firstMotion << T + j * kDay;
            b.lastMotion << T + j * kDay + 600;
            b.firstPoint << at;
            b.lastPoint << at;
        }
        a.blocks << b << b << b;
        return ReportAnswers::encode(a);
    }
    if (report == 4) {
        Report4Answer a;
        a.objects = ids;
        a.kind = 3;
        Report4Block b;
        for (int j = 0; j < 10; ++j) {
            b.times << T + 60 * j;
            b.texts << QStringLiteral("record %1").arg(j);
            b.xs << at.x();
            b.ys << at.y();
        }
        a.blocks << b << b << b;
        return ReportAnswers::encode(a);
    }
    if (report == 5) {
        Report5Answer a;
        a.objects = ids;
        a.showAddress = true;
        Report5Block b;
        for (int j = 0; j < 10; ++j) {
            b.names << QStringLiteral("Zone %1").arg(j);
            b.entries << T + 600 * j;
            b.entryPoints << at;
            b.exits << T + 600 * j + 300;
            b.exitPoints << at;
        }
        a.blocks << b << b << b;
        return ReportAnswers::encode(a);
    }
    if (report == 23) {
        Report23Answer a;
        a.objects = ids;
        Report23Block b;
        for (int j = 0; j < 10; ++j) {
            b.starts << D0 + j * kDay;
            b.firstPoint << at;
            b.lastPoint << at;
        }
        a.blocks << b << b << b;
        return ReportAnswers::encode(a);
    }
    SegmentAnswer a;
    a.objects = ids;
    SegmentBlock b;
    for (int j = 0; j < 20; ++j) {
        Segment s;
        s.begin = T + 600 * j;
        s.end = s.begin + 600;
        s.duration = 600;
        s.value = j % 2 ? 5.0 : 0.0;
        s.x = at.x();
        s.y = at.y();
        s.kind = qint8(j % 2 ? 1 : 0);
        b.segments << s;
    }
    a.blocks << b << b << b;
    return ReportAnswers::encode(a);
}

} // namespace

void TestReportBodiesCharts::stopInTheLookup_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<int>("stopAt"); // the look-up during which Stop is pressed; 0 none
    QTest::addColumn<int>("calls");  // the look-ups without Stop; -1 not counted here
    // Report 2 with begin and end address only: per object 10 day rows and the summary row, two
    // look-ups each: 2 · 3 · (10 + 1) = 66.
    QTest::newRow("report 2 without Stop: every look-up") << 2 << 0 << 66;
    QTest::newRow("report 2, Stop in look-up 3") << 2 << 3 << -1;
    QTest::newRow("report 4, Stop in look-up 3") << 4 << 3 << -1;
    QTest::newRow("report 5, Stop in look-up 3") << 5 << 3 << -1;
    QTest::newRow("report 13, Stop in look-up 3") << 13 << 3 << -1;
    QTest::newRow("report 23, Stop in look-up 3") << 23 << 3 << -1;
}

void TestReportBodiesCharts::stopInTheLookup()
{
    QFETCH(int, report);
    QFETCH(int, stopAt);
    QFETCH(int, calls);
    choose(report);
    if (report == 2) {
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* box = qobject_cast<QCheckBox*>(w); box && w->objectName().startsWith(QLatin1String("column_")))
                box->setChecked(w->objectName() == QLatin1String("column_11") || w->objectName() == QLatin1String("column_14"));
        }
    }
    if (auto* box = child<QCheckBox>("checkAdres"); box && report == 4)
        box->setChecked(true);
    if (auto* box = child<QCheckBox>("cbGeo"); box && report == 23)
        box->setChecked(true);
    check({1, 2, 3});
    period(D0, D0 + 10 * kDay);
    // Sent from the panel: the cancel flag of the run before is cleared.
    refresh();
    mischiefAt = stopAt;
    mischief = [&] { child<QToolButton>("pushKillReport")->click(); };
    deliver("Report_" + QByteArray::number(report), placesAnswer(report));
    int done = 0;
    QMetaObject::invokeMethod(find(), "takeCalls", Q_RETURN_ARG(int, done));
    if (stopAt == 0) {
        QCOMPARE(done, calls);
        QTRY_VERIFY(child<QToolButton>("pushRefresh")->isVisibleTo(page()));
        return;
    }
    // The look-up that let Stop through ends, at most one more may follow: not the rest of the
    // thirty rows' look-ups.
    QVERIFY2(done >= stopAt && done <= stopAt + 1, qPrintable(QString::number(done)));
    deliver("KillReport", QByteArray(4, '\0'));
    QTRY_VERIFY(child<QToolButton>("pushRefresh")->isVisibleTo(page()));
}

void TestReportBodiesCharts::fuel9Requests_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("fueling");
    QTest::addColumn<bool>("address");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QByteArray>("tail"); // minimum filling, minimum discharge, address flag
    QTest::newRow("defaults: 5 l and 5 l, no address") << QList<int>{1, 2} << D0 + kDay << "5" << false << QString()
                                                      << QByteArray("000000050000000500");
    // 300 = 0x12C.
    QTest::newRow("300 l and addresses") << QList<int>{1} << D0 + kDay << "300" << true << QString() << QByteArray("0000012c0000000501");
    QTest::newRow("no object") << QList<int>{} << D0 + kDay << "5" << false << QStringLiteral("Error|Incorrect objects selection.")
                               << QByteArray();
    QTest::newRow("period of no length") << QList<int>{1} << D0 << "5" << false << QStringLiteral("Error|Incorrect period.") << QByteArray();
}

void TestReportBodiesCharts::fuel9Requests()
{
    QFETCH(QList<int>, ids);
    QFETCH(int, to);
    QFETCH(QString, fueling);
    QFETCH(bool, address);
    QFETCH(QString, refusal);
    QFETCH(QByteArray, tail);
    choose(9);
    check(ids);
    period(D0, to);
    auto* form = child<QWidget>("wdtreport9class");
    QVERIFY(form);
    form->findChild<QLineEdit*>(QStringLiteral("minFueling"))->setText(fueling);
    form->findChild<QCheckBox*>(QStringLiteral("cbShowAddress"))->setChecked(address);
    const QByteArray before = sentData("Report_9");
    refresh();
    if (!refusal.isEmpty()) {
        QCOMPARE(prompter.asked, QStringList{refusal});
        QCOMPARE(sentData("Report_9"), before);
        return;
    }
    QVERIFY(prompter.asked.isEmpty());
    const QByteArray sent = sentData("Report_9");
    // Head: from 0x6552B880, to 0x65540A00 (a day on), the count and ids; then one day: two lists of one.
    QCOMPARE(sent.left(8).toHex(), QByteArray("6552b88065540a00"));
    QCOMPARE(sent.size(), 12 + 4 * ids.size() + 16 + 9);
    QCOMPARE(sent.right(9).toHex(), tail);
    // Edited after sending: the captions keep the period and the minimums sent.
    period(D0 + kDay, D0 + 3 * kDay);
    form->findChild<QLineEdit*>(QStringLiteral("minFueling"))->setText(QStringLiteral("7"));
    // The answer to it comes back through the stand-in and ends the busy state.
    Report9Answer a;
    a.objects = ids;
    for (int i = 0; i < ids.size(); ++i)
        a.blocks << Report9Block{};
    deliver("Report_9", ReportAnswers::encode(a));
    QVERIFY(child<QToolButton>("pushRefresh")->isVisibleTo(page()));
    showPlot(false);
    setDaily(false);
    const QString caption = header()->item(0, 0)->data(ReportTitleRole).toString();
    QVERIFY2(caption.startsWith(QStringLiteral("Fuel Report from 14.11.2023 00:00:00 to 15.11.2023 00:00:00 from the ")), qPrintable(caption));
    // The caption says what the event rows leave out: the events under the minimums, and drains
    // too slow to be told from consumption, such as a theft in small sips.
    const QString leftOut = QStringLiteral(". Not listed: fillings under %1 l, discharges under 5 l and drains slower than 30 l/h "
                                           "standing or 120 l/h while driving (a theft in small sips or a slow one): see the level "
                                           "on the chart.")
                                .arg(fueling);
    QVERIFY2(caption.endsWith(leftOut), qPrintable(caption));
    setDaily(true);
    pick(0);
    const QString objectCaption = header()->item(0, 0)->data(ReportTitleRole).toString();
    QVERIFY2(objectCaption.endsWith(leftOut), qPrintable(objectCaption));
}

// ---------------------------------------------------------------------------------------------

void TestReportBodiesCharts::chartTitlesOfTheLastReport()
{
    // Report 9 names its axes; report 25 after it on the same chart names none of them.
    choose(9);
    showPlot(true);
    deliver("Report_9", ReportAnswers::encode(threeObjects()));
    QCOMPARE(leftPlot()->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("Fuel level, l"));
    choose(25);
    Report25Answer a;
    a.objects = {1};
    a.curves = {true, false, false, false, false, false, false};
    Report25Block one;
    one.times = {T + 600.0, T + 1200.0};
    one.curves[0] = {105, 115};
    a.blocks << one;
    deliver("Report_25", ReportAnswers::encode(a));
    for (QwtPlot* p : {leftPlot(), rightPlot()})
        for (int axis : {int(QwtPlot::yLeft), int(QwtPlot::xBottom)})
            QCOMPARE(p->axisTitle(axis).text(), QString());
}

void TestReportBodiesCharts::graphic25ByHand()
{
    choose(25);
    Report25Answer a;
    a.objects = {1, 2};
    a.curves = {true, false, false, true, false, false, false};
    Report25Block one;
    one.times = {T + 600.0, T + 1200.0};
    one.curves[0] = {105, 115};
    one.curves[1] = {200, 200};
    one.curves[6] = {200, 220};
    one.zoneTimes = {T + 900.0};
    one.zoneNames = {QStringLiteral("Depot")};
    one.river = true;
    one.along = {{T + 1200.0, 70}, {T + 600.0, 70}}; // a map's pairs: largest key first
    Report25Block two;
    two.times = {T + 60.0};
    two.curves[0] = {1};
    two.curves[1] = {2};
    two.curves[6] = {3};
    a.blocks << one << two;
    deliver("Report_25", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    QVERIFY(!child<QTableView>("reportView")->isVisibleTo(page()));
    QVERIFY(!child<QCheckBox>("Daily")->isVisibleTo(page()));
    QCOMPARE(objectCombo()->count(), 2);
    QCOMPARE(objectCombo()->itemText(1), QStringLiteral("#2"));
    QCOMPARE(objectCombo()->itemData(1).toInt(), 2);

    // Both plots: flag 0 from its left and its right vector, the speed (flag 3) from its one
    // vector on both, the river dots left to right; the zone change on both.
    rightPlot()->show();
    pick(1);
    pick(0);
    const QString engine = QStringLiteral("Main engine revolutions, rpm"), speed = QStringLiteral("Speed, km/h (x20)");
    const QVector<QPointF> dots{{T + 600.0, 70}, {T + 1200.0, 70}};
    for (QwtPlot* plot : {leftPlot(), rightPlot()}) {
        const bool left = plot == leftPlot();
        const QList<Drawn> d = drawn(plot);
        QCOMPARE(d.size(), 3);
        QCOMPARE(d[0].title, engine);
        QCOMPARE(d[0].colour, QColor(Qt::blue));
        QCOMPARE(d[0].width, 2.2);
        QCOMPARE(d[0].points, left ? (QVector<QPointF>{{T + 600.0, 105}, {T + 1200.0, 115}}) : (QVector<QPointF>{{T + 600.0, 200}, {T + 1200.0, 200}}));
        QCOMPARE(d[1].title, speed);
        QCOMPARE(d[1].colour, QColor(255, 165, 0));
        QCOMPARE(d[1].points, (QVector<QPointF>{{T + 600.0, 200}, {T + 1200.0, 220}}));
        QCOMPARE(d[2].title, QStringLiteral("riveralong"));
        QCOMPARE(d[2].colour, QColor(Qt::black));
        QCOMPARE(d[2].style, int(QwtPlotCurve::Dots));
        QCOMPARE(d[2].width, 3.0);
        QCOMPARE(d[2].points, dots);
        QCOMPARE(markerTexts(plot), QStringList{QStringLiteral("%1 Depot").arg(T + 900)});
    }
    // The time axis: "dd.MM.yy hh:mm" of the Unix seconds.
    QCOMPARE(leftPlot()->axisScaleDraw(QwtPlot::xBottom)->label(T + 600.0).text(), QStringLiteral("14.11.23 08:10"));
    pick(1);
    QCOMPARE(drawn(leftPlot()).size(), 2);
    QCOMPARE(drawn(leftPlot()).value(0).points, (QVector<QPointF>{{T + 60.0, 1}}));
    QCOMPARE(drawn(rightPlot()).value(0).points, (QVector<QPointF>{{T + 60.0, 2}}));
    QVERIFY(markerTexts(leftPlot()).isEmpty());

    // Cut inside the second block: the first object as before, the second an empty chart.
    const QList<int> ends = answercuts::blockEnds(a);
    deliver("Report_25", ReportAnswers::encode(a).left(ends[0] + 5));
    QCOMPARE(bodyWarnings.size(), 1);
    QCOMPARE(objectCombo()->count(), 2);
    pick(1);
    QVERIFY(drawn(leftPlot()).isEmpty());
    pick(0);
    QCOMPARE(drawn(leftPlot()).size(), 3);
}

void TestReportBodiesCharts::graphic25Requests_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QByteArray>("tail"); // the seven flags as made, the step in seconds, the river flag
    // 30 min = 1 800 s = 0x708.
    QTest::newRow("30 minutes") << "30" << D0 + kDay << QString() << QByteArray("00000007010101010000000000070800");
    // 2.5 min = 150 s = 0x96.
    QTest::newRow("2.5 minutes") << "2.5" << D0 + kDay << QString() << QByteArray("00000007010101010000000000009600");
    // 0.01 min = 0.6 s: under a second, every record would close a step.
    QTest::newRow("0.01 minutes") << "0.01" << D0 + kDay << QStringLiteral("Error|Incorrect value of motion detalization.") << QByteArray();
    QTest::newRow("no step") << "" << D0 + kDay << QStringLiteral("Error|Incorrect value of motion detalization.") << QByteArray();
    QTest::newRow("period of no length") << "30" << D0 << QStringLiteral("Error|Incorrect period.") << QByteArray();
}

void TestReportBodiesCharts::graphic25Requests()
{
    QFETCH(QString, step);
    QFETCH(int, to);
    QFETCH(QString, refusal);
    QFETCH(QByteArray, tail);
    choose(25);
    check({1});
    period(D0, to);
    child<QLineEdit>("detaLisationTime")->setText(step);
    const QByteArray before = sentData("Report_25");
    refresh();
    if (!refusal.isEmpty()) {
        QCOMPARE(prompter.asked, QStringList{refusal});
        QCOMPARE(sentData("Report_25"), before);
        return;
    }
    QVERIFY(prompter.asked.isEmpty());
    QCOMPARE(sentData("Report_25").right(16).toHex(), tail);
    deliver("Report_25", ReportAnswers::encode(Report25Answer{{1}, {}, {Report25Block{}}}));
}

// ---------------------------------------------------------------------------------------------

void TestReportBodiesCharts::sensors29Colours_data()
{
    QTest::addColumn<bool>("byDistance");
    QTest::addColumn<int>("curve");
    QTest::addColumn<QString>("colour");
    // Curve k takes name 35 + 5 k of the 148 in alphabetical order, round the list past its end.
    QTest::newRow("curve 0: name 35") << false << 0 << "darkslateblue";
    QTest::newRow("curve 1: name 40") << false << 1 << "deeppink";
    QTest::newRow("curve 2: name 45") << true << 2 << "firebrick";
    QTest::newRow("curve 22: name 145, the last in the list") << false << 22 << "whitesmoke";
    QTest::newRow("curve 23: 150 - 148 = 2") << true << 23 << "aqua";
    QTest::newRow("curve 24: 155 - 148 = 7") << false << 24 << "black";
    QTest::newRow("curve 25: 160 - 148 = 12") << true << 25 << "burlywood";
}

void TestReportBodiesCharts::sensors29Colours()
{
    QFETCH(bool, byDistance);
    QFETCH(int, curve);
    QFETCH(QString, colour);
    choose(29);
    // 26 curves of one point each: curve k at (k, 10 k).
    Report29Answer a;
    a.objects = {4};
    a.needDistance = byDistance;
    a.distanceAsX = byDistance;
    QList<Report29Curve> curves;
    for (int k = 0; k < 26; ++k) {
        a.captions << QStringLiteral("c%1").arg(k, 2, 10, QLatin1Char('0'));
        curves << Report29Curve{{double(k)}, {10.0 * k}};
    }
    a.blocks << curves;
    deliver("Report_29", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    QVERIFY(!objectCombo()->isVisibleTo(page()));
    QCOMPARE(objectCombo()->itemData(0).toInt(), 4);
    const QList<Drawn> d = drawn(leftPlot());
    QCOMPARE(d.size(), 26);
    QVERIFY(drawn(rightPlot()).isEmpty());
    QCOMPARE(d[curve].title, QStringLiteral("c%1").arg(curve, 2, 10, QLatin1Char('0')));
    QCOMPARE(d[curve].colour, QColor(colour));
    QCOMPARE(d[curve].points, (QVector<QPointF>{{double(curve), 10.0 * curve}}));
    QCOMPARE(d[curve].width, 2.2);
    QCOMPARE(d[curve].style, int(QwtPlotCurve::Lines));
    // Distances on X are plain numbers; times "dd.MM.yy hh:mm".
    QCOMPARE(leftPlot()->axisScaleDraw(QwtPlot::xBottom)->label(12.5).text(), byDistance ? QStringLiteral("12.5") : QStringLiteral("01.01.70 00:00"));
    QCOMPARE(leftPlot()->axisTitle(QwtPlot::xBottom).text(), byDistance ? QStringLiteral("Distance, km") : QStringLiteral("Time"));
    QVERIFY2(leftPlot()->axisTitle(QwtPlot::yLeft).text().startsWith(QLatin1String("c00; c01; ")),
             qPrintable(leftPlot()->axisTitle(QwtPlot::yLeft).text()));

    // An answer cut inside the one block: no curve, one warning.
    deliver("Report_29", ReportAnswers::encode(a).left(ReportAnswers::encode(a).size() - 3));
    QCOMPARE(bodyWarnings.size(), 1);
    QVERIFY(drawn(leftPlot()).isEmpty());
}

void TestReportBodiesCharts::sensors29Requests()
{
    // Two tanks of one name (each its own number) and a door that is no graph sensor.
    QHash<short, SensorInfo> sensors;
    sensors.insert(150, SensorInfo{QStringLiteral("Tank"), QStringLiteral("l"), 0, 150, 'f', {}});
    sensors.insert(151, SensorInfo{QStringLiteral("Tank"), QStringLiteral("l"), 0, 151, 'f', {}});
    sensors.insert(160, SensorInfo{QStringLiteral("Door"), QString(), 0, 160, 'b', {}});
    fixture->host->GetSensorsCatalog()->insert(11, sensors);
    period(D0, D0 + kDay);
    prepare29(11);
    QVERIFY(prompter.asked.isEmpty());
    auto* form = child<QWidget>("WdtReport29Class");
    QVERIFY(sensorBox(QStringLiteral("Speed, km/h")));
    QVERIFY(sensorBox(QStringLiteral("Tank, l"), 1));
    QVERIFY(!sensorBox(QStringLiteral("Door")));
    auto* distance = form->findChild<QCheckBox*>(QStringLiteral("cbDistance"));
    QVERIFY(distance);

    // Nothing ticked and no distance: refused.
    refresh();
    QCOMPARE(prompter.asked, QStringList{"Error|No flags selected."});
    prompter.asked.clear();
    // The distance alone is a request: empty caption and number lists (count 0, count 0).
    distance->click();
    refresh();
    QVERIFY(prompter.asked.isEmpty());
    QCOMPARE(sentData("Report_29").right(8).toHex(), QByteArray("0000000000000000"));
    deliver("Report_29", ReportAnswers::encode(Report29Answer{{11}, true, false, {QStringLiteral("Distance, km")}, {{Report29Curve{}}}}));
    distance->click();

    // Both tanks: each box sends its own number, 150 = 0x96 and 151 = 0x97.
    sensorBox(QStringLiteral("Tank, l"), 0)->click();
    sensorBox(QStringLiteral("Tank, l"), 1)->click();
    refresh();
    QVERIFY(prompter.asked.isEmpty());
    const QByteArray sent = sentData("Report_29");
    QCOMPARE(sent.right(8).toHex(), QByteArray("0000000200960097"));
    SensorGraphRequest expected{false, false, QStringLiteral("Distance, km"), {QStringLiteral("Tank, l"), QStringLiteral("Tank, l")}, {150, 151}};
    QByteArray bytes;
    QVERIFY(ReportRequests::report29(RequestHead{D0, D0 + kDay, {11}}, expected, &bytes, nullptr));
    QCOMPARE(sent, bytes);
    deliver("Report_29", ReportAnswers::encode(Report29Answer{{11}, false, false, expected.captions, {{Report29Curve{}, Report29Curve{}}}}));

    // Two objects, and none.
    check({11, 12});
    refresh();
    QCOMPARE(prompter.asked, QStringList{"Error|You have chosen more than one object"});
    prompter.asked.clear();
    check({});
    refresh();
    QCOMPARE(prompter.asked, QStringList{"Error|Incorrect objects selection."});
}

// ---------------------------------------------------------------------------------------------

void TestReportBodiesCharts::realAnswers_data()
{
    QTest::addColumn<int>("report");
    QTest::newRow("9 fuel of the car and the van, with addresses") << 9;
    QTest::newRow("25 graphs of the tug and the van") << 25;
    QTest::newRow("29 both tanks of the car") << 29;
}

void TestReportBodiesCharts::realAnswers()
{
    QFETCH(int, report);
    REQUIRE_TEST_DB(*tdb);
    const QByteArray command = ReportRequests::command(report);
    period(D0, D0 + kDay);
    const QString carName = "#" + QString::number(car), vanName = "#" + QString::number(van);
    if (report == 9) {
        check({car, van});
        choose(9);
        child<QWidget>("wdtreport9class")->findChild<QCheckBox*>(QStringLiteral("cbShowAddress"))->setChecked(true);
        showPlot(false);
    } else if (report == 25) {
        check({tug, van});
        choose(25);
        // Flags 0 and 3 in steps of 10 minutes.
        auto* form = child<QWidget>("WdtReport25Class");
        for (const char* box : {"checkBox", "checkBox_2", "checkBox_3", "checkBox_4", "checkBox_5", "checkBox_6", "checkBox_7"})
            form->findChild<QCheckBox*>(QLatin1String(box))->setChecked(QByteArray(box) == "checkBox" || QByteArray(box) == "checkBox_4");
        child<QLineEdit>("detaLisationTime")->setText(QStringLiteral("10"));
    } else {
        QHash<short, SensorInfo> sensors;
        sensors.insert(150, SensorInfo{QStringLiteral("Tank"), QStringLiteral("l"), 0, 150, 'f', {}});
        sensors.insert(151, SensorInfo{QStringLiteral("Tank"), QStringLiteral("l"), 0, 151, 'f', {}});
        fixture->host->GetSensorsCatalog()->insert(car, sensors);
        prepare29(car);
        sensorBox(QStringLiteral("Tank, l"), 0)->setChecked(true);
        sensorBox(QStringLiteral("Tank, l"), 1)->setChecked(true);
    }
    refresh();
    QVERIFY(prompter.asked.isEmpty());
    const QList<JobAnswer> answers = runJob(*tdb, command, sentData(command));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0].command, command);
    const QByteArray bytes = answers[0].data;
    deliver(command, bytes);
    QVERIFY(bodyWarnings.isEmpty());

    QList<int> ends;
    if (report == 9) {
        // The server's filling: 50 l to 100 l from 08:09 over 300 s (api.get_filling on the
        // series); the engine is off; the find stand-in names the place. The van has no fuel sensor.
        const QStringList filling{at(T + 540), "charge", "Turn off", "50", "100", "50", "00:05:00", kPlace};
        setDaily(false);
        QCOMPARE(texts(shown()), (QList<QStringList>{QStringList{carName} + filling, QStringList{vanName} + repeated("No data", 8)}));
        setDaily(true);
        pick(1);
        QCOMPARE(texts(shown()), (QList<QStringList>{{vanName, "Charges or discharges are not detected. Not listed: fillings under 5 l, discharges under 5 l and drains slower than "
                                                              "30 l/h standing or 120 l/h while driving (a theft in small sips or a slow one): see the "
                                                              "level on the chart."}}));
        // The level curve: every row, the first and the last too, its level the mean in litres
        // as read of the row and up to three neighbours on each side (fewer at the ends), 35
        // samples: row 0 (08:00) 4 x 50 / 4 = 50; row 9 (08:09) (4 x 50 + 60 + 70 + 80) / 7 =
        // 410 / 7; row 12 (08:12) (50 + 60 + 70 + 80 + 90 + 100 + 100) / 7 = 550 / 7; row 34
        // (08:34) 4 x 100 / 4 = 100.
        showPlot(true);
        pick(0);
        const QList<Drawn> d = drawn(leftPlot());
        QCOMPARE(d.size(), 1);
        QCOMPARE(d[0].points.size(), 35);
        QCOMPARE(d[0].points.at(0), QPointF(T, 50));
        QCOMPARE(d[0].points.at(9), QPointF(T + 540, 410.0 / 7));
        QCOMPARE(d[0].points.at(12), QPointF(T + 720, 550.0 / 7));
        QCOMPARE(d[0].points.at(34), QPointF(T + 2040, 100));
        QCOMPARE(markerTexts(leftPlot()), QStringList{QStringLiteral("%1 charge  50 l").arg(T + 540)});
        showPlot(false);
        Report9Answer a;
        QVERIFY(ReportAnswers::decode(bytes, &a).complete);
        ends = answercuts::blockEnds(a);
    } else if (report == 25) {
        // Steps of 600 s from 08:00: rows 0-10 close at 08:10, rows 11-20 at 08:20. Revolutions
        // (100 + ... + 110) / 11 = 1155 / 11 = 105 and (111 + ... + 120) / 10 = 1155 / 10 = 115
        // (integer division); the twin 200; the speed 10 km/h x 20 = 200. Depot from 08:15.
        rightPlot()->show();
        pick(1);
        pick(0);
        const QList<Drawn> d = drawn(leftPlot());
        QCOMPARE(d.size(), 2);
        QCOMPARE(d[0].points, (QVector<QPointF>{{T + 600.0, 105}, {T + 1200.0, 115}}));
        QCOMPARE(d[1].points, (QVector<QPointF>{{T + 600.0, 200}, {T + 1200.0, 200}}));
        QCOMPARE(drawn(rightPlot()).value(0).points, (QVector<QPointF>{{T + 600.0, 200}, {T + 1200.0, 200}}));
        QCOMPARE(markerTexts(leftPlot()), QStringList{QStringLiteral("%1 Depot").arg(T + 900)});
        Report25Answer a;
        QVERIFY(ReportAnswers::decode(bytes, &a).complete);
        ends = answercuts::blockEnds(a);
    } else {
        // Tank 150 once a minute from 08:00 (35 values), tank 151 the five values of 30 l.
        const QList<Drawn> d = drawn(leftPlot());
        QCOMPARE(d.size(), 2);
        QVector<QPointF> tank150, tank151;
        for (int k = 0; k < 35; ++k)
            tank150 << QPointF(T + 60 * k, k < 10 ? 50 : k < 15 ? 60 + 10 * (k - 10) : 100);
        for (int k = 0; k < 5; ++k)
            tank151 << QPointF(T + 60 * k, 30);
        QSet<QString> colours{d[0].colour.name(), d[1].colour.name()};
        QCOMPARE(colours, (QSet<QString>{QColor("darkslateblue").name(), QColor("deeppink").name()}));
        QCOMPARE(d[0].points.size() == 35 ? d[0].points : d[1].points, tank150);
        QCOMPARE(d[0].points.size() == 35 ? d[1].points : d[0].points, tank151);
        QCOMPARE(leftPlot()->axisScaleDraw(QwtPlot::xBottom)->label(T).text(), QStringLiteral("14.11.23 08:00"));
        Report29Answer a;
        QVERIFY(ReportAnswers::decode(bytes, &a).complete);
        ends = answercuts::blockEnds(a);
        ends.prepend(ends.first() - 1); // inside the one block
    }

    // Cut at every object boundary (and for the one object inside it): the objects before show
    // as above, the rest in the no-data form, one warning each time.
    for (int k = 0; k < ends.size() - 1; ++k) {
        forget();
        deliver(command, bytes.left(ends[k]));
        QCOMPARE(bodyWarnings.size(), 1);
        if (report == 9) {
            setDaily(false);
            QCOMPARE(texts(shown()).size(), 2);
            QCOMPARE(texts(shown()).at(0).at(1), at(T + 540));
            QCOMPARE(texts(shown()).at(1), QStringList{vanName} + repeated("No data", 8));
        } else if (report == 25) {
            pick(1);
            QVERIFY(drawn(leftPlot()).isEmpty());
            pick(0);
            QCOMPARE(drawn(leftPlot()).size(), 2);
        } else {
            QVERIFY(drawn(leftPlot()).isEmpty());
        }
    }
}

QTEST_MAIN(TestReportBodiesCharts)
#include "tst_report_bodies_charts.moc"
