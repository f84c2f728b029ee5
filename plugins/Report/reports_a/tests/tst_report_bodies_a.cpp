// Reports 1 (statistics), 2 (mileage), 3 (in connection), 4 (actions), 5 (zones), 6 (patrol), 24 (interception plans), 12 (mileage with fuel level), 13 (parking) and 20 (run) in the client host beside the stand-in connection. The
// stand-in's object map is empty, so every object is named "#<id>". Hand-made answers are
// written by the decoders' twins and checked cell by cell against figures worked out by hand;
// requests go out from the panel and the forms, are read back by the report server's own job on
// the test database, and its real answers are shown whole and cut at every object boundary.

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QScopeGuard>
#include <QtTest>

#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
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

QStringList repeat(const QString& first, const QString& text, int n)
{
    QStringList row{first};
    for (int i = 0; i < n; ++i)
        row << text;
    return row;
}

// Three rounds of 20 minutes moving at 40 km/h and 10 minutes standing, a row every 30 s, from
// 08:00 of the first day; the engine (145) runs while moving.
QList<ArchiveRow> rounds(int object, bool ship)
{
    QList<ArchiveRow> rows;
    int y = 500000000;
    for (int k = 0; k < 180; ++k) {
        const bool moving = k % 60 < 40;
        ArchiveRow r;
        r.time = D0 + 8 * 3600 + 30 * k;
        r.x = 300000000 + object;
        if (moving)
            y += 3300;
        r.y = y;
        r.speed = moving ? 40 : 0;
        r.extra.insert(QStringLiteral("sens_13"), 1);
        if (ship)
            r.extra.insert(QStringLiteral("sens_162"), moving ? 900 : 0);
        else
            r.extra.insert(QStringLiteral("sens_145"), moving ? 1 : 0);
        rows << r;
    }
    return rows;
}

Segment segment(int kind, int begin, int duration, double km, int end = 0)
{
    Segment s;
    s.kind = qint8(kind);
    s.begin = D0 + begin;
    s.end = D0 + (end ? end : begin + duration);
    s.duration = duration;
    s.value = km;
    return s;
}

// A stop of 10 min, two motion segments of 5 min and 2.5 km each, a connection gap of 2 min and
// 0.5 km, a motion of 80 s and 1 km whose duration the server sent broken (-5), a stop of 1 h.
QList<Segment> day()
{
    return {segment(0, 0, 600, 0), segment(1, 600, 300, 2.5), segment(1, 900, 300, 2.5), segment(2, 1200, 120, 0.5),
            segment(1, 1320, -5, 1, 1400), segment(0, 1400, 3600, 0)};
}

SegmentAnswer parkingAnswer(const QList<int>& ids, const QList<QList<Segment>>& lists)
{
    SegmentAnswer a;
    a.objects = ids;
    for (const QList<Segment>& l : lists)
        a.blocks << SegmentBlock{l, {}};
    return a;
}

const QString ND = QStringLiteral("No data");

} // namespace

Q_DECLARE_METATYPE(Segment)

class TestReportBodiesA : public QObject, private BodiesTestRig
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void run20ByHand();
    void run20CutShowsNoData();
    void connection3ByHand();
    void connection3NoDataTotals();
    void mileage12ByHand();
    void statistics1ByHand();
    void statistics1SameName();
    void settingsAsSent_data();
    void settingsAsSent();
    void mileage2ByHand();
    void mileage2AcrossSilence();
    void zones5ByHand();
    void patrol6ByHand();
    void plans24ByHand();
    void actions4_data();
    void actions4();
    void parking13Short();
    void parking13Full();
    void parking13UnknownTotals_data();
    void parking13UnknownTotals();
    void parking13Cancel();
    void refusedPeriod_data();
    void refusedPeriod();
    void realAnswers_data();
    void realAnswers();

private:
    // Ticks exactly these of report 2's 21 column boxes.
    static void columns2(const QList<int>& chosen);
    // The per-object table of object i, or the summary (Daily cleared).
    QList<QStringList> table(int object);
    QList<QStringList> summary();
    int car = 0, idle = 0, ship = 0;
};

void TestReportBodiesA::initTestCase()
{
    open();
    if (tdb->isOpen()) {
        QVERIFY(TestBuild::addSensorColumns(tdb->db(), {13, 145, 162}));
        car = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13, 145});
        idle = TestBuild::addObject(tdb->db(), QStringLiteral("idle"), QString(), {13});
        ship = TestBuild::addObject(tdb->db(), QStringLiteral("tug"), QString(), {13, 162});
        QVERIFY(insertRows(*tdb, car, rounds(car, false)));
        QVERIFY(insertRows(*tdb, ship, rounds(ship, true)));
    }
    start(QStringLiteral("1,2,3,4,5,6,12,13,20,24"));
}

void TestReportBodiesA::cleanupTestCase()
{
    close();
}

void TestReportBodiesA::cleanup()
{
    forget();
}

QList<QStringList> TestReportBodiesA::table(int object)
{
    setDaily(true);
    child<QComboBox>("comboObjects")->setCurrentIndex(object);
    return texts(shown());
}

QList<QStringList> TestReportBodiesA::summary()
{
    setDaily(false);
    return texts(shown());
}

// ---------------------------------------------------------------------------------------------

void TestReportBodiesA::run20ByHand()
{
    choose(20);
    check({1, 2, 3});
    period(D0, D0 + 2 * kDay);
    child<QToolButton>("pushRefresh")->click();
    QVERIFY(prompter.asked.isEmpty());
    // The panel changes after the request: the captions keep the period sent.
    period(D0 + kDay, D0 + 3 * kDay);

    Report20Answer a;
    a.objects = {1, 2, 3};
    // 176 700 s = 49 h 5 min; 1 234.5 km groups its thousands once.
    a.blocks << Report20Block{1, {1234.5, 1000, 0, 176700, 3600, 0, 59, 7200, 12.25, 0}};
    Report20Block ship{2, {}};
    ship.values.fill(-1); // an object of ship sensors: nothing computed
    a.blocks << ship << Report20Block{3, {}};
    deliver("Report_20", ReportAnswers::encode(a));

    const QList<QStringList> expected{
        {"#1", "1 234.50", "1 000.00", "0.00", "49:05:00", "01:00:00", "00:00:00", "00:00:59", "02:00:00", "12.25", "0.00"},
        repeat("#2", "No data", 10),
        {"#3", "0.00", "0.00", "0.00", "00:00:00", "00:00:00", "00:00:00", "00:00:00", "00:00:00", "0.00", "0.00"},
    };
    QCOMPARE(texts(shown()), expected);
    QCOMPARE(shown()->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
    QCOMPARE(shown()->index(0, 1).data(ExportAsTextRole).toBool(), true);

    QStandardItemModel* h = header();
    QVERIFY(h);
    QCOMPARE(h->columnCount(), 8);
    QCOMPARE(h->item(0, 1)->columnCount(), 3);
    QCOMPARE(h->item(0, 7)->child(0, 1)->text(), QStringLiteral("System"));
    QCOMPARE(h->item(0, 0)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 0, 1, 0) \n"));
    QCOMPARE(h->item(0, 1)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 1, 0, 2) \n"));
    QCOMPARE(h->item(0, 7)->child(0, 1)->data(HeaderCellScriptRole).toString(),
             QStringLiteral("insertTextIntoCell(table, 1,  10,"));
    QCOMPARE(h->item(0, 7)->child(0, 1)->data(HeaderMergeScriptRole).toString(),
             QStringLiteral("mergeCells(table,1, 10, 0, 0) \n"));
    QCOMPARE(h->item(0, 0)->data(PageOrientationRole).toString(), QStringLiteral("hor"));
    // One table of all objects: no object's name in its title, the period as sent.
    const QString title = h->item(0, 0)->data(ReportTitleRole).toString();
    QVERIFY2(title.startsWith(QStringLiteral("Run Report from 14.11.2023 00:00:00 to 16.11.2023 00:00:00 from the ")), qPrintable(title));
    // Another object in the combo keeps the one table.
    child<QComboBox>("comboObjects")->setCurrentIndex(2);
    QCOMPARE(texts(shown()).size(), 3);
    QVERIFY(bodyWarnings.isEmpty());
}

void TestReportBodiesA::run20CutShowsNoData()
{
    Report20Answer a;
    a.objects = {7, 8};
    a.blocks << Report20Block{7, {1, 2, 3, 60, 120, 180, 240, 300, 4, 5}} << Report20Block{8, {}};
    const QByteArray whole = ReportAnswers::encode(a);
    // 4 + 2·4 (list) + 84 (first record): the second record cut after its id.
    deliver("Report_20", whole.left(12 + 84 + 4));
    const QList<QStringList> expected{
        {"#7", "1.00", "2.00", "3.00", "00:01:00", "00:02:00", "00:03:00", "00:04:00", "00:05:00", "4.00", "5.00"},
        repeat("#8", "No data", 10),
    };
    QCOMPARE(texts(shown()), expected);
    QCOMPARE(bodyWarnings.size(), 1);
}

void TestReportBodiesA::connection3ByHand()
{
    choose(3);
    // Three intervals; the first two on 14.11.2023: the first is dated the day before.
    Report3Answer a;
    a.objects = {1, 2};
    Report3Block b;
    b.starts = {D0 + 6 * 3600, D0 + 8 * 3600, D0 + kDay};
    b.disconnection = {600, -1, 0};
    b.connection = {6600, 86400, 1800};
    b.satLoss = {60, 0, 30};
    b.engine = {3600, 7200}; // one short: the third day's engine time is no data
    b.standard = {2.5, -1, 1};
    b.system = {5, 10, 3};
    a.blocks << b << Report3Block{};
    deliver("Report_3", ReportAnswers::encode(a));

    // Averages: 5·3600/3600 = 5; 10·3600/7200 = 5; no engine time: no data.
    // Totals skip no data: disconnection 600 s; connection 6600+86400+1800 = 94 800 s = 26:20:00;
    // satellites 90 s; engine 10 800 s; standard 3.5; system 18; average 18·3600/10 800 = 6.
    const QStringList total1{"Total", "00:10:00", "26:20:00", "00:01:30", "03:00:00", "3.50", "18.00", "6.00"};
    const QList<QStringList> first{
        {"13.11.2023", "00:10:00", "01:50:00", "00:01:00", "01:00:00", "2.50", "5.00", "5.00"},
        {"14.11.2023", "No data", "24:00:00", "00:00:00", "02:00:00", "No data", "10.00", "5.00"},
        {"15.11.2023", "00:00:00", "00:30:00", "00:00:30", "No data", "1.00", "3.00", "No data"},
        total1,
    };
    QCOMPARE(table(0), first);
    QCOMPARE(header()->item(0, 0)->text(), QStringLiteral("Date"));
    QVERIFY(header()->item(0, 0)->data(ReportTitleRole).toString().startsWith(QStringLiteral("In connect report of the #1 from ")));
    QCOMPARE(header()->item(0, 6)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0,  6,"));
    QCOMPARE(header()->item(0, 5)->child(0, 1)->data(HeaderCellScriptRole).toString(),
             QStringLiteral("insertTextIntoCell(table, 1,  6,"));
    // No days: only the total, of no data (no day has a figure to add up).
    const QStringList total2{"Total", "No data", "No data", "No data", "No data", "No data", "No data", "No data"};
    QCOMPARE(table(1), QList<QStringList>{total2});
    QStringList row1 = total1, row2 = total2;
    row1[0] = QStringLiteral("#1");
    row2[0] = QStringLiteral("#2");
    QCOMPARE(summary(), (QList<QStringList>{row1, row2}));
    QCOMPARE(header()->item(0, 0)->text(), QStringLiteral("Object"));
    QVERIFY(header()->item(0, 0)->data(ReportTitleRole).toString().startsWith(QStringLiteral("In connect report from ")));

    // Cut inside the second block: the first object whole, the second's totals no data.
    const QByteArray whole = ReportAnswers::encode(a);
    deliver("Report_3", whole.left(whole.size() - 3));
    QCOMPARE(table(0), first);
    QCOMPARE(table(1), QList<QStringList>{repeat("Total", "No data", 7)});
    QCOMPARE(summary().at(1), repeat("#2", "No data", 7));
    QCOMPARE(bodyWarnings.size(), 1);
}

void TestReportBodiesA::mileage12ByHand()
{
    choose(12);
    Report12Answer a;
    a.objects = {1, 2};
    Report12Block b;
    b.starts = {D0 + 5 * 3600, D0 + kDay};
    // Day 1: the counter went back 5 units; day 2: standing all day, no engine data, no movement.
    b.track = {100, 0};
    b.approximated = {105, 0};
    b.sensor = {-5, 12};
    b.motion = {7200, 0};
    b.parking = {3600, 86400};
    b.disconnection = {0, 0};
    b.satLoss = {60, 0};
    b.engine = {9000, -1};
    b.standard = {20, 0};
    b.system = {21, 4};
    b.endFuel = {50.6, -1};
    a.blocks << b << Report12Block{};
    // Object 3: one day without a sensor distance: its total is no data too, not 0.00.
    a.objects << 3;
    Report12Block c;
    c.starts = {D0 + kDay};
    c.track = {10};
    c.approximated = {10};
    c.sensor = {-1};
    c.motion = {600};
    c.parking = {0};
    c.disconnection = {0};
    c.satLoss = {0};
    c.engine = {600};
    c.standard = {1};
    c.system = {1};
    c.endFuel = {-1};
    a.blocks << c;
    deliver("Report_12", ReportAnswers::encode(a));

    // Day 1: engine in parking 9000 − 7200 = 1800 s; 21·100/105 = 20 l/100 km; 21·3600/9000 = 8.4 l/h;
    // the level 50.6 truncated. Day 2: no divisor above 0, no engine: no data.
    // Totals: the counter's −5 left out (12); parking 3600 + 86 400 = 90 000 s = 25 h; system 25;
    // 25·100/105 = 23.81 l/100 km; 25·3600/9000 = 10 l/h; the last level is no data.
    const QStringList total1{"Total", "100.00", "105.00", "12.00", "02:00:00", "25:00:00", "00:00:00", "00:01:00",
                             "02:30:00", "00:30:00", "20.00", "25.00", "23.81", "10.00", "No data"};
    const QList<QStringList> first{
        {"14.11.2023", "100.00", "105.00", "Incorrect data", "02:00:00", "01:00:00", "00:00:00", "00:01:00", "02:30:00",
         "00:30:00", "20.00", "21.00", "20.00", "8.40", "50"},
        {"15.11.2023", "0.00", "0.00", "12.00", "00:00:00", "24:00:00", "00:00:00", "00:00:00", "No data", "No data",
         "0.00", "4.00", "No data", "No data", "No data"},
        total1,
    };
    QCOMPARE(table(0), first);
    QCOMPARE(shown()->index(0, 1).data(ExportAsTextRole).toBool(), false);
    QCOMPARE(shown()->index(2, 0).data(ExportAsTextRole).toBool(), true);
    QCOMPARE(header()->columnCount(), 11);
    QVERIFY(!header()->item(0, 1)->child(0, 2)->data(HeaderMergeScriptRole).isValid());
    QCOMPARE(header()->item(0, 6)->child(0, 1)->data(HeaderCellScriptRole).toString(),
             QStringLiteral("insertTextIntoCell(table, 1,  9,"));
    QCOMPARE(header()->item(0, 10)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 10, 1, 0) \n"));
    const QStringList total2{"Total", "0.00", "0.00", "0.00", "00:00:00", "00:00:00", "00:00:00", "00:00:00",
                             "00:00:00", "00:00:00", "0.00", "0.00", "No data", "No data", "No data"};
    QCOMPARE(table(1), QList<QStringList>{total2});
    QStringList row1 = total1, row2 = total2;
    row1[0] = QStringLiteral("#1");
    row2[0] = QStringLiteral("#2");
    QCOMPARE(table(2).last().value(0), QStringLiteral("Total"));
    QCOMPARE(table(2).last().value(1), QStringLiteral("10.00"));
    QCOMPARE(table(2).last().value(3), QStringLiteral("No data"));
    QCOMPARE(summary().mid(0, 2), (QList<QStringList>{row1, row2}));
    QCOMPARE(header()->item(0, 1)->child(0, 2)->data(HeaderMergeScriptRole).toString(),
             QStringLiteral("mergeCells(table,1, 3, 0, 0) \n"));
    QVERIFY(bodyWarnings.isEmpty());
}

void TestReportBodiesA::columns2(const QList<int>& chosen)
{
    for (QWidget* w : QApplication::allWidgets()) {
        const QString name = w->objectName();
        if (auto* box = qobject_cast<QCheckBox*>(w); box && name.startsWith(QLatin1String("column_")))
            box->setChecked(chosen.contains(name.mid(7).toInt()));
    }
}

void TestReportBodiesA::statistics1ByHand()
{
    choose(1);
    Report1Answer a;
    a.objects = {1, 2};
    for (int k = 0; k < 25; ++k)
        a.flags << (k <= 4 && k != 1);
    // Zone maps come largest name first, as the server's stream has them.
    a.blocks << QList<Report1Event>{{0, {2, 1}, {}},
                                    {2, {}, {{"B", {1, 0}}, {"A", {0, 2}}}},
                                    {3, {}, {{"C", {1, 1}}, {"A", {3, 0}}}},
                                    {4, {1234, 0}, {}}};
    a.blocks << QList<Report1Event>{{0, {0, 0}, {}}, {2, {}, {}}, {3, {}, {}}, {4, {0, 0}, {}}};
    const QByteArray whole = ReportAnswers::encode(a);
    deliver("Report_1", whole);
    const QString lost = child<QCheckBox>("checkBox_1")->text(), cut = child<QCheckBox>("checkBox_5")->text();
    // Event rows in flag order, then the zones by name: A's exit with its entry under it, B's
    // exit, C (entries only) after every exit; the exit total 1 + 0 real, 0 + 2 archive, the
    // entry total A + C = 3 + 1 real, 0 + 1 archive.
    const QList<QStringList> first{
        {lost, "", "3", "2", "1"},
        {cut, "", "1 234", "1 234", "0"},
        {"A", "- zone exit", "2", "0", "2"},
        {"", "- zone entry", "3", "3", "0"},
        {"B", "- zone exit", "1", "1", "0"},
        {"C", "- zone entry", "2", "1", "1"},
        {"Total", "- zone exit", "3", "1", "2"},
        {"", "- zone entry", "5", "4", "1"},
    };
    QCOMPARE(table(0), first);
    QCOMPARE(shown()->index(0, 0).data(CellSpanRole).toString(), QStringLiteral("0:0;1:2"));
    QCOMPARE(shown()->index(2, 0).data(CellSpanRole).toString(), QStringLiteral("2:0;2:1"));
    QCOMPARE(shown()->index(6, 0).data(CellSpanRole).toString(), QStringLiteral("6:0;2:1"));
    QCOMPARE(shown()->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
    QCOMPARE(header()->columnCount(), 5);
    QCOMPARE(header()->item(0, 4)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 4, 0, 0) \n"));
    QCOMPARE(table(1), (QList<QStringList>{{lost, "", "0", "0", "0"}, {cut, "", "0", "0", "0"},
                                           {"Total", "- zone exit", "0", "0", "0"}, {"", "- zone entry", "0", "0", "0"}}));
    const QList<QStringList> all = summary();
    QCOMPARE(all.size(), 12);
    QCOMPARE(all.at(0), QStringList{"#1"} + first.at(0));
    QCOMPARE(all.at(3), QStringList{""} + first.at(3));
    QCOMPARE(all.at(8).at(0), QStringLiteral("#2"));
    QCOMPARE(shown()->index(0, 0).data(CellSpanRole).toString(), QStringLiteral("0:0;8:1"));
    QCOMPARE(shown()->index(8, 0).data(CellSpanRole).toString(), QStringLiteral("8:0;4:1"));
    QCOMPARE(shown()->index(10, 1).data(CellSpanRole).toString(), QStringLiteral("10:1;2:1"));
    QCOMPARE(header()->columnCount(), 6);
    QVERIFY(bodyWarnings.isEmpty());

    // The second object cut short: no data, not zeros.
    deliver("Report_1", whole.left(whole.size() - 2));
    QCOMPARE(table(0), first);
    QCOMPARE(table(1), (QList<QStringList>{{ND, "", ND, ND, ND}}));
    QCOMPARE(bodyWarnings.size(), 1);
}

void TestReportBodiesA::statistics1SameName()
{
    // Two neighbouring objects named alike in the connection's map.
    QMap<int, KalmoObject*>* map = nullptr;
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (auto* c = qobject_cast<ConnectionInterface*>(p->object))
            map = c->GetObjectsInfo();
    QVERIFY(map);
    KalmoObject one, two;
    one.id = 1;
    two.id = 2;
    one.name = two.name = QStringLiteral("Truck");
    map->insert(1, &one);
    map->insert(2, &two);
    choose(1);
    Report1Answer a;
    a.objects = {1, 2};
    for (int k = 0; k < 25; ++k)
        a.flags << (k == 0 || k == 2);
    // Object 1: its event row, zones A and B, their total: 4 rows. Object 2: its event row and
    // the total of no zone: 2 rows.
    a.blocks << QList<Report1Event>{{0, {2, 1}, {}}, {2, {}, {{"B", {1, 0}}, {"A", {0, 2}}}}};
    a.blocks << QList<Report1Event>{{0, {0, 0}, {}}, {2, {}, {}}};
    deliver("Report_1", ReportAnswers::encode(a));
    const QList<QStringList> all = summary();
    map->remove(1);
    map->remove(2);
    QCOMPARE(all.size(), 6);
    QCOMPARE(all.at(0).at(0), QStringLiteral("Truck"));
    QCOMPARE(all.at(4).at(0), QStringLiteral("Truck"));
    for (int r : {1, 2, 3, 5})
        QCOMPARE(all.at(r).at(0), QString());
    QCOMPARE(shown()->index(0, 0).data(CellSpanRole).toString(), QStringLiteral("0:0;4:1"));
    QCOMPARE(shown()->index(4, 0).data(CellSpanRole).toString(), QStringLiteral("4:0;2:1"));
    QVERIFY(bodyWarnings.isEmpty());
}

void TestReportBodiesA::settingsAsSent_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<QList<int>>("atRefresh"); // report 2: the columns; report 4: 1 with addresses
    QTest::addColumn<QList<int>>("atAnswer");
    QTest::addColumn<QList<QStringList>>("first"); // the first object's table
    // One log record with a place; no address service here: the address reads no data.
    QTest::newRow("4: sent with addresses, box cleared meanwhile")
        << 4 << QList<int>{1} << QList<int>{} << QList<QStringList>{{"14.11.2023 00:01:00", "record", ND}};
    QTest::newRow("4: sent without, box ticked meanwhile")
        << 4 << QList<int>{} << QList<int>{1} << QList<QStringList>{{"14.11.2023 00:01:00", "record"}};
    // One day with the counter's 1.5 l alone: column 3 "1.50", column 8 (engine less motion) and
    // 16 no data; the totals count known values only: 1.5, and no data where no day has one.
    QTest::newRow("2: columns 3 and 8 sent, 16 ticked meanwhile")
        << 2 << QList<int>{3, 8} << QList<int>{3, 8, 16}
        << QList<QStringList>{{"14.11.2023", "1.50", ND}, {"Total", "1.50", ND}};
    QTest::newRow("2: columns 3, 8 and 16 sent, 16 cleared meanwhile")
        << 2 << QList<int>{3, 8, 16} << QList<int>{3, 8}
        << QList<QStringList>{{"14.11.2023", "1.50", ND, ND}, {"Total", "1.50", ND, ND}};
}

void TestReportBodiesA::settingsAsSent()
{
    QFETCH(int, report);
    QFETCH(QList<int>, atRefresh);
    QFETCH(QList<int>, atAnswer);
    QFETCH(QList<QStringList>, first);
    const auto set = [&](const QList<int>& choice) {
        if (report == 2)
            columns2(choice);
        else
            child<QCheckBox>("checkAdres")->setChecked(!choice.isEmpty());
    };
    // The boxes as other tests expect them, however this one ends.
    const auto untick = qScopeGuard([&] { set({}); });
    choose(report);
    check({1});
    period(D0, D0 + kDay);
    set(atRefresh);
    child<QToolButton>("pushRefresh")->click();
    QVERIFY(prompter.asked.isEmpty());
    set(atAnswer);
    QByteArray answer;
    if (report == 4) {
        Report4Answer a;
        a.objects = {1};
        a.kind = 3;
        Report4Block b;
        b.times = {D0 + 60};
        b.texts = QStringList{QStringLiteral("record")};
        b.xs = b.ys = {1};
        a.blocks << b;
        answer = ReportAnswers::encode(a);
    } else {
        Report2Answer a;
        a.objects = {1};
        Report2Block b;
        b.starts = {D0};
        b.sensor = {1.5};
        a.blocks << b;
        answer = ReportAnswers::encode(a);
    }
    deliver("Report_" + QByteArray::number(report), answer);
    QCOMPARE(table(0), first);
    QCOMPARE(header()->columnCount(), first.first().size());
    QVERIFY(bodyWarnings.isEmpty());
}

void TestReportBodiesA::actions4_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<QStringList>>("first");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<int>("summaryCells"); // of the second object's no-data row

    auto answer = [](int kind, const Report4Block& b) {
        Report4Answer a;
        a.objects = {1, 2};
        a.kind = kind;
        a.blocks << b << Report4Block{};
        return ReportAnswers::encode(a);
    };
    Report4Block b0;
    speeding s;
    s.begin = D0 + 10 * 3600;
    s.end = D0 + 10 * 3600 + 10;
    s.peakSpeed = 90;
    s.averageSpeed = 83; // (10·70 + 20·90) / 30 by the server's integer division
    b0.speedings << s;
    QTest::newRow("0 speeding") << answer(0, b0) << QList<QStringList>{{"14.11.2023 10:00:00", "14.11.2023 10:00:10", "83.00", "90.00"}}
                                << QStringList{"Time from", "Time to", "Average speed, km/h", "Max speed, km/h"} << 3;
    Report4Block b1;
    b1.times = {D0 + 60, D0 + 120, D0 + 180, D0 + 240};
    b1.numbers = {97, 65, 66, 65};
    b1.values = {1, 1, 0, 0};
    b1.xs = b1.ys = {0, 0, 0, 0};
    QTest::newRow("1 sensor triggers, no sensor names")
        << answer(1, b1)
        // The monitoring server's event texts, shown in the (English) client's language.
        << QList<QStringList>{{"14.11.2023 00:01:00", QString::fromUtf8("Alarm – intrusion {29}()")},
                              {"14.11.2023 00:02:00", QStringLiteral("Switched to backup power. {25}")},
                              {"14.11.2023 00:03:00", QStringLiteral("Backup power critical. {21}")},
                              {"14.11.2023 00:04:00", ""}}
        << QStringList{"Time", "Warning"} << 3;
    Report4Block b2;
    // The period opens while the connection is lost; then 1 h 2 min 3 s without it.
    b2.lostTimes = {-1, D0 + 3600};
    b2.lostXs = b2.lostYs = {0, 5};
    b2.backTimes = {D0 + 60, D0 + 3600 + 3723};
    b2.backXs = b2.backYs = {5, 5};
    QTest::newRow("2 connection losses")
        << answer(2, b2)
        << QList<QStringList>{{ND, "14.11.2023 00:01:00", ND}, {"14.11.2023 01:00:00", "14.11.2023 02:02:03", "01:02:03"}}
        << QStringList{"Disconnection time", "Connection time", "Time without connection"} << 4;
    Report4Block b4;
    b4.numbers = {2, 7};
    b4.times = {D0 + 60, D0 + 120};
    b4.xs = b4.ys = {1, 1};
    QTest::newRow("4 formalized messages")
        << answer(4, b4)
        << QList<QStringList>{{"14.11.2023 00:01:00", QStringLiteral("Arrived on site. {15}")}, {"14.11.2023 00:02:00", "7"}}
        << QStringList{"Date", "Message"} << 3;
}

void TestReportBodiesA::actions4()
{
    QFETCH(QByteArray, answer);
    QFETCH(QList<QStringList>, first);
    QFETCH(QStringList, header);
    QFETCH(int, summaryCells);
    choose(4);
    deliver("Report_4", answer);
    QCOMPARE(table(0), first);
    QStringList heads;
    for (int c = 0; c < this->header()->columnCount(); ++c)
        heads << this->header()->item(0, c)->text();
    QCOMPARE(heads, header);
    QCOMPARE(this->header()->item(0, 0)->data(PageOrientationRole).toString(), QStringLiteral("!hor"));
    QCOMPARE(shown()->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
    // An object without events: one "No data" under "Message".
    QCOMPARE(table(1), QList<QStringList>{{ND}});
    QCOMPARE(this->header()->item(0, 0)->text(), QStringLiteral("Message"));
    const QList<QStringList> all = summary();
    QCOMPARE(all.size(), first.size() + 1);
    QCOMPARE(all.first(), QStringList{"#1"} + first.first());
    QCOMPARE(all.last().mid(0, summaryCells), QStringList{"#2"} + repeat(ND, ND, summaryCells - 2));
    if (first.size() > 1) {
        QCOMPARE(all.at(1).at(0), QString());
        QCOMPARE(shown()->index(0, 0).data(CellSpanRole).toString(), QStringLiteral("0:0;%1:1").arg(first.size()));
    }
    QCOMPARE(this->header()->item(0, 0)->text(), QStringLiteral("Object"));
    QVERIFY(bodyWarnings.isEmpty());
}

void TestReportBodiesA::zones5ByHand()
{
    choose(5);
    Report5Answer a;
    a.objects = {1, 2, 3};
    a.showAddress = false;
    const QString outside = QString::fromUtf8("Не в зоне");
    Report5Block b;
    // In the depot from before the period, out of every zone for 97 509 s, back to the depot
    // until after its end.
    b.names = QStringList{"Depot", outside, "Depot"};
    b.entries = {-1, D0 + 3600, D0 + 3600 + 97509};
    b.entryPoints = {QPoint(-1, -1), QPoint(5, 5), QPoint(6, 6)};
    b.exits = {D0 + 3600, D0 + 3600 + 97509, -1};
    b.exitPoints = {QPoint(5, 5), QPoint(6, 6), QPoint(-1, -1)};
    Report5Block c;
    c.names = QStringList{"Z"};
    c.entries = {D0};
    c.entryPoints = {QPoint(1, 1)};
    c.exits = {D0 + 60};
    c.exitPoints = {QPoint(1, 1)};
    a.blocks << b << Report5Block{} << c;
    deliver("Report_5", ReportAnswers::encode(a));
    // D0 + 3600 + 97 509 s = 15.11.2023 04:05:09; 97 509 s = 27 h 5 min 9 s.
    const QList<QStringList> first{{"Depot", ND, "14.11.2023 01:00:00", ND},
                                   {outside, "14.11.2023 01:00:00", "15.11.2023 04:05:09", "27:05:09"},
                                   {"Depot", "15.11.2023 04:05:09", ND, ND}};
    QCOMPARE(table(0), first);
    QCOMPARE(header()->columnCount(), 4);
    QCOMPARE(header()->item(0, 3)->text(), QStringLiteral("Time in zone"));
    QCOMPARE(table(1), QList<QStringList>{{ND}});
    QCOMPARE(table(2), (QList<QStringList>{{"Z", "14.11.2023 00:00:00", "14.11.2023 00:01:00", "00:01:00"}}));
    const QList<QStringList> all = summary();
    QCOMPARE(all.size(), 5);
    QCOMPARE(all.at(0), QStringList{"#1"} + first.at(0));
    QCOMPARE(all.at(1).at(0), QString());
    QCOMPARE(all.at(3), (QStringList{"#2", ND, ND, ND, ND}));
    QCOMPARE(shown()->index(0, 0).data(CellSpanRole).toString(), QStringLiteral("0:0;3:1"));
    QVERIFY(!shown()->index(4, 0).data(CellSpanRole).isValid());
    QCOMPARE(header()->columnCount(), 5);
    QVERIFY(bodyWarnings.isEmpty());
}

void TestReportBodiesA::plans24ByHand()
{
    choose(24);
    Report24Answer a;
    auto entry = [&a](int t, const QString& zone, const QString& patrol, int check, const QString& plan) {
        a.times << D0 + t;
        a.zones << zone;
        a.patrols << patrol;
        a.checkTimes << check;
        a.plans << plan;
    };
    entry(0, "-1", "crew 1", 10, "P1");
    entry(600, "Z1", "crew 1", 10, "P1");  // exactly the 10 min: no delay
    entry(659, "Z2", "crew 1", 10, "P1");  // 659 s: 10 whole minutes, 0 past the check time
    entry(1500, "Z3", "crew 1", 10, "P1"); // 25 min: 15 past
    entry(1800, "-2", "done", 10, "P1");
    entry(4000, "Z4", "crew 3", 1, "P2");  // a plan whose start is not in the answer: no delay
    entry(5000, "-1", "crew 2", 1, "P2");
    entry(5180, "Z5", "crew 2", 1, "P2");  // 3 min: 2 past
    deliver("Report_24", ReportAnswers::encode(a));
    const QList<QStringList> expected{
        {"Perehvat 'P1' start: 14.11.2023 00:00:00", "", "", ""},
        {"crew 1", "", "", ""},
        {"Z1", "crew 1", "14.11.2023 00:10:00", ""},
        {"Z2", "crew 1", "14.11.2023 00:10:59", "0"},
        {"Z3", "crew 1", "14.11.2023 00:25:00", "15"},
        {"Perehvat 'P1' stop: 14.11.2023 00:30:00", "", "", ""},
        {"done", "", "", ""},
        {"Z4", "crew 3", "14.11.2023 01:06:40", ""},
        {"", "", "", ""},
        {"Perehvat 'P2' start: 14.11.2023 01:23:20", "", "", ""},
        {"crew 2", "", "", ""},
        {"Z5", "crew 2", "14.11.2023 01:26:20", "2"},
    };
    QCOMPARE(texts(shown()), expected);
    QCOMPARE(shown()->index(9, 0).data(CellSpanRole).toString(), QStringLiteral("9:0;1:4"));
    QCOMPARE(child<QTableView>("reportView")->columnSpan(9, 0), 4);
    QCOMPARE(header()->item(0, 1)->text(), QStringLiteral("Potrol"));
    QVERIFY(header()->item(0, 0)->data(ReportTitleRole).toString().startsWith(QStringLiteral("Plan to intercept from ")));
    // Nothing in the period: the message table.
    deliver("Report_24", ReportAnswers::encode(Report24Answer{}));
    QCOMPARE(texts(shown()), QList<QStringList>{{ND}});
    QCOMPARE(header()->item(0, 0)->text(), QStringLiteral("Message"));
    QVERIFY(bodyWarnings.isEmpty());
}

void TestReportBodiesA::patrol6ByHand()
{
    choose(6);
    Report6Answer a;
    a.objects = {1, 2, 3};
    const QString noZone = QString::fromUtf8("Не в зоне");
    // As the server streams a map: largest key first.
    a.blocks << Report6Block{{{noZone, 0}, {"Zone B", 5400}, {"Zone A", 1800}}, 7200} << Report6Block{{}, 0}
             << Report6Block{{{"Zone A", 0}}, 0};
    deliver("Report_6", ReportAnswers::encode(a));
    // 1800·100/7200 = 25 %, 5400·100/7200 = 75 %; the Cyrillic state sorts after the Latin names.
    QCOMPARE(table(0), (QList<QStringList>{{"Zone A", "00:30:00", "25.00"}, {"Zone B", "01:30:00", "75.00"},
                                           {noZone, "00:00:00", "0.00"}}));
    QCOMPARE(header()->item(0, 2)->text(), QStringLiteral("Time in zone, %"));
    QCOMPARE(header()->item(0, 2)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 2, 0, 0) \n"));
    QCOMPARE(header()->item(0, 0)->data(PageOrientationRole).toString(), QStringLiteral("!hor"));
    QVERIFY(header()->item(0, 0)->data(ReportTitleRole).toString().startsWith(QStringLiteral("Patrol percent report of the #1 from ")));
    QCOMPARE(table(1), QList<QStringList>{{ND}});
    QCOMPARE(header()->item(0, 0)->text(), QStringLiteral("Message"));
    // A total of 0: no share.
    QCOMPARE(table(2), (QList<QStringList>{{"Zone A", "00:00:00", ND}}));
    QVERIFY(bodyWarnings.isEmpty());
}

void TestReportBodiesA::connection3NoDataTotals()
{
    // Two days without an ignition sensor: engine time and standard litres no data on both, so
    // their totals too; disconnection 0 + 60 = 60 s, connection 86 400 + 86 340 = 172 740 s =
    // 47:59:00, satellites 0, system 2 + 3 = 5 l.
    choose(3);
    Report3Answer a;
    a.objects = {1};
    Report3Block b;
    b.starts = {D0, D0 + kDay};
    b.disconnection = {0, 60};
    b.connection = {86400, 86340};
    b.satLoss = {0, 0};
    b.engine = {-1, -1};
    b.standard = {-1, -1};
    b.system = {2, 3};
    a.blocks << b;
    deliver("Report_3", ReportAnswers::encode(a));
    QCOMPARE(table(0).value(2), (QStringList{"Total", "00:01:00", "47:59:00", "00:00:00", ND, ND, "5.00", ND}));
}

void TestReportBodiesA::mileage2ByHand()
{
    choose(2);
    columns2({3, 8, 10, 11, 13, 16, 20, 21});
    Report2Answer a;
    a.objects = {1, 2};
    Report2Block b;
    b.starts = {D0 + 5 * 3600, D0 + kDay};
    b.track = {10, 0};
    b.approximated = {12, 0};
    b.sensor = {-2.5, 1.5};
    b.motion = {3600, 0};
    b.parking = {100, 86400};
    b.disconnection = {0, 0};
    b.satLoss = {0, 0};
    b.engine = {5400, -1};
    b.standard = {2, 0};
    b.system = {3, 1};
    b.fillings = {0, 20};
    b.discharges = {0, 0};
    b.firstMotion = {D0 + 8 * 3600, -1};
    b.lastMotion = {D0 + 9 * 3600, -1};
    b.firstFuel = {40, -1};
    b.lastFuel = {37, -1};
    b.firstPoint = {QPoint(-1, -1), QPoint(-1, -1)};
    b.lastPoint = {QPoint(-1, -1), QPoint(-1, -1)};
    a.blocks << b << Report2Block{};
    deliver("Report_2", ReportAnswers::encode(a));
    columns2({2, 4, 5, 6, 7, 9, 16, 19, 20});

    // Columns 3, 8, 10, 11, 13, 16, 20, 21. Day 1: the counter's −2.5 is a wrong reading; engine
    // in parking 5400 − 3600 = 1800 s; 3·100/12 = 25 l/100 km; 3·3600/5400 = 2 l/h. Day 2: no
    // engine data, no distance: no data. Totals: sensor 1.5 (the −2.5 left out), engine 5400 −
    // motion 3600; 4·100/12 = 33.33; 4·3600/5400 = 2.67.
    const QList<QStringList> first{
        {"14.11.2023", "Incorrect data", "00:30:00", "08:00:00", ND, "09:00:00", "2.00", "25.00", "2.00"},
        {"15.11.2023", "1.50", ND, ND, ND, ND, "0.00", ND, ND},
        {"Total", "1.50", "00:30:00", "", "", "", "2.00", "33.33", "2.67"},
    };
    QCOMPARE(table(0), first);
    QCOMPARE(shown()->index(0, 3).data(SelectedTimeRole).toInt(), D0 + 8 * 3600);
    QCOMPARE(shown()->index(1, 3).data(SelectedTimeRole).toInt(), -1);
    QCOMPARE(shown()->index(0, 7).data(ExportAsTextRole).toBool(), false);
    QCOMPARE(header()->columnCount(), 9);
    QCOMPARE(header()->item(0, 1)->text(), QStringLiteral("Distance \nto the sensor data, km"));
    QCOMPARE(header()->item(0, 1)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0,  1, "));
    QVERIFY(!header()->item(0, 1)->data(HeaderMergeScriptRole).isValid());
    // One header row: the first cell merges nothing down.
    QCOMPARE(header()->item(0, 0)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 0, 0, 0) \n"));
    // An object without a day of data: no data in its total, not zeros.
    QCOMPARE(table(1), (QList<QStringList>{{"Total", ND, ND, "", "", "", ND, ND, ND}}));
    // The summary: the first day's begin, the last day's end (none), the totals.
    QCOMPARE(summary(), (QList<QStringList>{{"#1", "1.50", "00:30:00", "14.11.2023\n08:00:00", ND, ND, "2.00", "33.33", "2.67"},
                                            {"#2", ND, ND, ND, ND, ND, ND, ND, ND}}));
    QCOMPARE(header()->item(0, 8)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0, 8,  "));
    QVERIFY(bodyWarnings.isEmpty());
}

void TestReportBodiesA::mileage2AcrossSilence()
{
    // Day 1: 60 l filled across a silence of 1200 s (20 min), 10 l discharged seen as it went;
    // day 2: a discharge of 5 l across a silence of 90 s (1.5 min, shown as 2).
    choose(2);
    columns2({17, 18});
    Report2Answer a;
    a.objects = {1};
    Report2Block b;
    b.starts = {D0, D0 + kDay};
    for (RealList* l : {&b.track, &b.approximated, &b.sensor, &b.motion, &b.parking, &b.disconnection, &b.satLoss, &b.engine,
                        &b.standard, &b.system})
        *l = {0, 0};
    b.fillings = {60, 0};
    b.discharges = {10, 5};
    b.firstMotion = b.lastMotion = {-1, -1};
    b.firstFuel = b.lastFuel = {-1, -1};
    b.firstPoint = b.lastPoint = {QPoint(-1, -1), QPoint(-1, -1)};
    b.fillingSilences = {1200, 0};
    b.dischargeSilences = {0, 90};
    a.blocks << b;
    deliver("Report_2", ReportAnswers::encode(a));
    columns2({2, 4, 5, 6, 7, 9, 16, 19, 20});
    const QList<QStringList> rows = table(0);
    QCOMPARE(rows.value(0), (QStringList{"14.11.2023", "10.00", "60.00 during a 20 min silence"}));
    QCOMPARE(rows.value(1), (QStringList{"15.11.2023", "5.00 during a 2 min silence", "0.00"}));
    QVERIFY(bodyWarnings.isEmpty());
}

void TestReportBodiesA::parking13Short()
{
    choose(13);
    auto* brief = child<QCheckBox>("isShort");
    if (!brief->isChecked())
        brief->click();
    deliver("Report_13", ReportAnswers::encode(parkingAnswer({1, 2}, {day(), {}})));
    brief->click();
    // No address service: every address reads "No data". Rows: the first stop alone; the run
    // of 2 × 300 s and 2 × 2.5 km up to the gap (its parking cells the gap's place and time); the
    // gap (red) up to the next motion; the broken motion (no time) and the last stop.
    // Totals: motion 600 + 120 (gap) + the broken motion's unknown time: no data (720 s would pass
    // for the whole); 2.5 + 2.5 + 0.5 + 1 = 6.5 km; parking 600 + 3600 = 4200 s.
    const QList<QStringList> first{
        {ND, ND, ND, ND, ND, "14.11.2023 00:00:00", "00:10:00"},
        {ND, "14.11.2023 00:10:00", "00:10:00", "5.00", ND, "14.11.2023 00:20:00", ND},
        {"Disconnect: No data", "14.11.2023 00:20:00", "00:02:00", "0.50", "Connect: No data", "14.11.2023 00:22:00", ND},
        {ND, "14.11.2023 00:22:00", ND, "1.00", ND, "14.11.2023 00:23:20", "01:00:00"},
        {"", "Total", ND, "6.50", "", "", "01:10:00"},
    };
    QCOMPARE(table(0), first);
    QCOMPARE(shown()->index(2, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(250, 130, 130));
    QCOMPARE(header()->item(0, 0)->text(), QStringLiteral("Departure"));
    QCOMPARE(header()->item(0, 3)->child(0, 1)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 1,  5,"));
    // An object without a segment in the period: nothing to total, no data rather than zeros.
    QCOMPARE(table(1), (QList<QStringList>{repeat(ND, ND, 6), {"", "Total", ND, ND, "", "", ND}}));
    // The summary: each name once, spanning its rows and its total.
    const QList<QStringList> all = summary();
    QCOMPARE(all.size(), 7);
    QCOMPARE(all.at(0).mid(1), first.at(0));
    QCOMPARE(all.at(0).at(0), QStringLiteral("#1"));
    QCOMPARE(all.at(5).at(0), QStringLiteral("#2"));
    for (int r : {1, 2, 3, 4, 6})
        QCOMPARE(all.at(r).at(0), QString());
    QCOMPARE(shown()->index(0, 0).data(CellSpanRole).toString(), QStringLiteral("0:0;5:1"));
    QCOMPARE(shown()->index(5, 0).data(CellSpanRole).toString(), QStringLiteral("5:0;2:1"));
    QCOMPARE(child<QTableView>("reportView")->rowSpan(0, 0), 5);
    QVERIFY(bodyWarnings.isEmpty());
}

void TestReportBodiesA::parking13Full()
{
    choose(13);
    deliver("Report_13", ReportAnswers::encode(parkingAnswer({1, 2}, {day(), {}})));
    // Speeds 3600 · 2.5 / 300 = 30 km/h; the broken motion has none. Runs: the two motions'
    // 600 s on the first of their rows (both time cells span two rows); the gap's time under
    // motion time. Total speed: the moving distance 5 km over its 600 s = 30 km/h (the gap's and
    // the broken motion's kilometres have no time of motion). Motion time: 600 s and the broken
    // motion's unknown time: no data, not 00:10:00.
    const QList<QStringList> first{
        {"14.11.2023 00:00:00", "14.11.2023 00:10:00", "00:10:00", "", "00:10:00", ND, "0.00", "0.00"},
        {"14.11.2023 00:10:00", "14.11.2023 00:15:00", "00:05:00", "00:10:00", "", ND, "2.50", "30.00"},
        {"14.11.2023 00:15:00", "14.11.2023 00:20:00", "00:05:00", "", "", ND, "2.50", "30.00"},
        {"14.11.2023 00:20:00", "14.11.2023 00:22:00", "00:02:00", "00:02:00", "", "Disconnect: No data", "0.50", "0.00"},
        {"14.11.2023 00:22:00", "14.11.2023 00:23:20", ND, ND, "", ND, "1.00", ND},
        {"14.11.2023 00:23:20", "14.11.2023 01:23:20", "01:00:00", "", "01:00:00", ND, "0.00", "0.00"},
        {"", "", "Total", ND, "01:10:00", "", "6.50", "30.00"},
    };
    QCOMPARE(table(0), first);
    QCOMPARE(shown()->index(1, 3).data(CellSpanRole).toString(), QStringLiteral("1:3;2:1"));
    QCOMPARE(child<QTableView>("reportView")->rowSpan(1, 4), 2);
    // One header row: nothing merges down.
    QCOMPARE(header()->item(0, 7)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 7, 0, 0) \n"));
    QCOMPARE(table(1), (QList<QStringList>{repeat(ND, ND, 7), {"", "", "Total", ND, ND, "", ND, ND}}));
    // The summary books runs as the object's table does, its hints on its own cells.
    const QList<QStringList> all = summary();
    QCOMPARE(all.size(), 9);
    QCOMPARE(all.at(3).mid(1), first.at(3));
    QCOMPARE(all.at(6).mid(1), first.at(6));
    QCOMPARE(shown()->index(1, 4).data(CellSpanRole).toString(), QStringLiteral("1:4;2:1"));
    QCOMPARE(shown()->index(0, 0).data(CellSpanRole).toString(), QStringLiteral("0:0;7:1"));
    QCOMPARE(all.at(7).at(0), QStringLiteral("#2"));
}

void TestReportBodiesA::parking13UnknownTotals_data()
{
    QTest::addColumn<bool>("brief");
    QTest::addColumn<QList<Segment>>("segments");
    QTest::addColumn<QString>("motion");
    QTest::addColumn<QString>("parking");
    // A stop of 10 min, a run of 5 min, a stop of 10 min; "broken" the server's -1.
    const QList<Segment> known{segment(0, 0, 600, 0), segment(1, 600, 300, 2.5), segment(0, 900, 600, 0)};
    const QList<Segment> brokenStop{segment(0, 0, 600, 0), segment(1, 600, 300, 2.5), segment(0, 900, -1, 0, 1500)};
    // A run of 5 min, a gap of unknown time, a run of 5 min, between stops of 10 min.
    const QList<Segment> brokenGap{segment(0, 0, 600, 0), segment(1, 600, 300, 2.5), segment(2, 900, -1, 0.5, 1000),
                                   segment(1, 1000, 300, 1), segment(0, 1300, 600, 0)};
    // 300 s of motion; 600 + 600 = 1200 s of parking.
    QTest::newRow("short, all known") << true << known << "00:05:00" << "00:20:00";
    QTest::newRow("full, all known") << false << known << "00:05:00" << "00:20:00";
    // 600 + unknown: no data.
    QTest::newRow("short, a stop of unknown time") << true << brokenStop << "00:05:00" << ND;
    QTest::newRow("full, a stop of unknown time") << false << brokenStop << "00:05:00" << ND;
    // The short form's motion time takes in gaps: 300 + unknown + 300 is no data; the full form's
    // counts the two runs alone: 300 + 300 = 600 s.
    QTest::newRow("short, a gap of unknown time") << true << brokenGap << ND << "00:20:00";
    QTest::newRow("full, a gap of unknown time") << false << brokenGap << "00:10:00" << "00:20:00";
}

void TestReportBodiesA::parking13UnknownTotals()
{
    QFETCH(bool, brief);
    QFETCH(QList<Segment>, segments);
    QFETCH(QString, motion);
    QFETCH(QString, parking);
    choose(13);
    child<QCheckBox>("isShort")->setChecked(brief);
    deliver("Report_13", ReportAnswers::encode(parkingAnswer({1}, {segments})));
    const QStringList total = table(0).last();
    QCOMPARE(total.at(brief ? 1 : 2), QStringLiteral("Total"));
    QCOMPARE(total.at(brief ? 2 : 3), motion);
    QCOMPARE(total.at(brief ? 6 : 4), parking);
    QVERIFY(bodyWarnings.isEmpty());
}

void TestReportBodiesA::parking13Cancel()
{
    choose(13);
    check({1, 2});
    period(D0, D0 + kDay);
    child<QToolButton>("pushRefresh")->click();
    QList<Segment> many;
    for (int k = 0; k < 20000; ++k)
        many << segment(k % 2, k * 60, 60, k % 2 ? 1 : 0);
    // The cancel press comes while the first object's rows are built.
    QTimer::singleShot(0, child<QToolButton>("pushKillReport"), &QToolButton::click);
    deliver("Report_13", ReportAnswers::encode(parkingAnswer({1, 2}, {many, many})));
    // The first object stops short with its total so far; the second is not rendered.
    const QList<QStringList> rows = table(0);
    QVERIFY(!rows.isEmpty());
    QVERIFY(rows.size() < 20001);
    QCOMPARE(rows.last().at(2), QStringLiteral("Total"));
    QCOMPARE(table(1), QList<QStringList>());
    QCOMPARE(child<QComboBox>("comboObjects")->count(), 2);
    // The cancel's answer replaces the tables.
    deliver("KillReport", request11([](QDataStream& s) { s << qint32(0); }));
    QCOMPARE(texts(shown()), QList<QStringList>{{"Canceled user"}});
}

void TestReportBodiesA::refusedPeriod_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QString>("message");
    QTest::newRow("3, from = to") << 3 << QList<int>{1} << qint64(D0) << qint64(D0) << "Error|Incorrect period.";
    QTest::newRow("20, from after to") << 20 << QList<int>{1} << qint64(D0 + kDay) << qint64(D0) << "Error|Incorrect period.";
    QTest::newRow("2, from = to") << 2 << QList<int>{1} << qint64(D0) << qint64(D0) << "Error|Incorrect period.";
    QTest::newRow("12, from after to") << 12 << QList<int>{1} << qint64(D0 + kDay) << qint64(D0) << "Error|Incorrect period.";
    QTest::newRow("13, from = to") << 13 << QList<int>{1} << qint64(D0) << qint64(D0) << "Error|Incorrect period.";
    QTest::newRow("20, no object") << 20 << QList<int>{} << qint64(D0) << qint64(D0 + kDay)
                                   << "Error|Incorrect objects selection.";
}

void TestReportBodiesA::refusedPeriod()
{
    QFETCH(int, report);
    QFETCH(QList<int>, ids);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QString, message);
    choose(report);
    check(ids);
    period(from, to);
    const QByteArray command = ReportRequests::command(report);
    const QByteArray before = sentData(command);
    child<QToolButton>("pushRefresh")->click();
    QCOMPARE(prompter.asked, QStringList{message});
    QCOMPARE(sentData(command), before);
    QVERIFY(child<QToolButton>("pushRefresh")->isVisibleTo(page()));
}

void TestReportBodiesA::realAnswers_data()
{
    QTest::addColumn<int>("report");
    QTest::newRow("1 statistics, satellites lost and zone entries") << 1;
    QTest::newRow("2 mileage, default columns") << 2;
    QTest::newRow("4 actions, speeding over 60 km/h") << 4;
    QTest::newRow("5 zones, with addresses") << 5;
    QTest::newRow("6 patrol") << 6;
    QTest::newRow("3 in connection") << 3;
    QTest::newRow("12 mileage with fuel level") << 12;
    QTest::newRow("13 parking, full form") << 13;
    QTest::newRow("20 run") << 20;
}

void TestReportBodiesA::realAnswers()
{
    QFETCH(int, report);
    REQUIRE_TEST_DB(*tdb);
    const QByteArray command = ReportRequests::command(report);
    choose(report);
    check({car, idle, ship});
    period(D0, D0 + 2 * kDay);
    child<QLineEdit>("minFueling")->setText(QStringLiteral("7"));
    QList<bool> flags;
    for (int k = 1; k <= 25; ++k) {
        flags << (k == 1 || k == 4);
        child<QCheckBox>(QByteArray("checkBox_" + QByteArray::number(k)).constData())->setChecked(flags.last());
    }
    child<QToolButton>("pushRefresh")->click();
    QVERIFY(prompter.asked.isEmpty());

    // The request is the writer's, byte for byte, and the server's job reads it.
    const RequestHead head{D0, D0 + 2 * kDay, {car, idle, ship}};
    const DateList days{{D0, D0 + kDay}, {D0 + kDay, D0 + 2 * kDay}};
    QByteArray expected;
    if (report == 1)
        QVERIFY(ReportRequests::report1(head, flags, &expected, nullptr));
    else if (report == 6)
        QVERIFY(ReportRequests::report6(head, &expected, nullptr));
    else if (report == 5) // the form's defaults: addresses and satellite losses shown
        QVERIFY(ReportRequests::report5(head, true, true, &expected, nullptr));
    else if (report == 4) // the form's defaults: speeding over 60 km/h
        QVERIFY(ReportRequests::report4(head, 0, 60, &expected, nullptr));
    else if (report == 12 || report == 2)
        QVERIFY(ReportRequests::report2(head, MileageRequest{days, 5, 5, true, true, true}, &expected, nullptr));
    else if (report == 13) // the form's defaults: 15 and 30 min; gaps and losses counted, not shown
        QVERIFY(ReportRequests::report13(head, ParkingRequest{days, 900, 1800, true, true, false, false}, &expected, nullptr));
    else
        QVERIFY(ReportRequests::report3(head, FuelDaysRequest{days, 7, 5}, &expected, nullptr));
    QCOMPARE(sentData(command), expected);
    const QList<JobAnswer> answers = runJob(*tdb, command, expected);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0].command, command);
    const QByteArray bytes = answers[0].data;
    deliver(command, bytes);
    QVERIFY(bodyWarnings.isEmpty());

    const QList<QStringList> whole0 = table(0), whole1 = table(1), whole2 = table(2), wholeSummary = summary();
    if (report == 20) {
        QCOMPARE(whole0.size(), 3);
        // No archive rows: nothing to total, no data in every column, not zeros.
        QCOMPARE(whole0.at(1), (QStringList{"#" + QString::number(idle), ND, ND, ND, ND, ND, ND, ND, ND, ND, ND}));
        // An object of ship sensors: the server computes nothing.
        QCOMPARE(whole0.at(2), repeat("#" + QString::number(ship), "No data", 10));
    } else if (report == 5) {
        // Every object has at least one interval, or the no-data row.
        for (const QList<QStringList>& t : {whole0, whole1, whole2})
            QVERIFY(!t.isEmpty());
    } else if (report == 6) {
        // No patrol zones in the test base: the server books the period under its states; the
        // shares of an object add up to 100 %.
        for (const QList<QStringList>& t : {whole0, whole1, whole2}) {
            double share = 0;
            for (const QStringList& row : t)
                share += row.value(2).toDouble();
            QVERIFY2(qAbs(share - 100) < 0.05 || t == QList<QStringList>{{ND}}, qPrintable(QString::number(share)));
        }
    } else if (report == 4) {
        // The rounds at 40 km/h never go over 60: no run, one "No data" per object.
        for (const QList<QStringList>& t : {whole0, whole1, whole2})
            QCOMPARE(t, QList<QStringList>{{ND}});
    } else if (report == 1) {
        // The event row, then the zone entries and their total; no zone for the idle object.
        QCOMPARE(whole1.first().at(0), child<QCheckBox>("checkBox_1")->text());
        QCOMPARE(whole1.last(), (QStringList{"Total", "- zone entry", "0", "0", "0"}));
    } else if (report == 13) {
        // Every object's table ends with its total; an object without rows reads no data.
        for (const QList<QStringList>& t : {whole0, whole1, whole2})
            QCOMPARE(t.last().at(2), QStringLiteral("Total"));
        QCOMPARE(whole1, (QList<QStringList>{repeat(ND, ND, 7), {"", "", "Total", ND, ND, "", ND, ND}}));
    } else if (report == 12 || report == 2) {
        // Two days and the total per object; no engine sensor: no moto time.
        QCOMPARE(whole0.size(), 3);
        QCOMPARE(whole1.size(), 3);
        QCOMPARE(whole1.at(0).at(8), QStringLiteral("No data"));
        QCOMPARE(wholeSummary.size(), 3);
    } else {
        // Two days and the total; the engine time of an object without an engine sensor is no data.
        QCOMPARE(whole0.size(), 3);
        QCOMPARE(whole0.at(0).at(0), QStringLiteral("14.11.2023"));
        QCOMPARE(whole0.at(1).at(0), QStringLiteral("15.11.2023"));
        QCOMPARE(whole1.at(0).at(4), QStringLiteral("No data"));
        QCOMPARE(wholeSummary.size(), 3);
    }

    // Cut at every object boundary and inside each block: the objects read whole as before, the
    // rest in the no-data form, one warning a cut.
    QList<int> ends;
    if (report == 20) {
        Report20Answer a;
        QVERIFY(ReportAnswers::decode(bytes, &a).complete);
        ends = answercuts::blockEnds(a);
    } else if (report == 5) {
        Report5Answer a;
        QVERIFY(ReportAnswers::decode(bytes, &a).complete);
        ends = answercuts::blockEnds(a);
    } else if (report == 6) {
        Report6Answer a;
        QVERIFY(ReportAnswers::decode(bytes, &a).complete);
        ends = answercuts::blockEnds(a);
    } else if (report == 4) {
        Report4Answer a;
        QVERIFY(ReportAnswers::decode(bytes, &a).complete);
        ends = answercuts::blockEnds(a);
    } else if (report == 1) {
        Report1Answer a;
        QVERIFY(ReportAnswers::decode(bytes, &a).complete);
        ends = answercuts::blockEnds(a);
    } else if (report == 13) {
        SegmentAnswer a;
        QVERIFY(ReportAnswers::decode(bytes, &a).complete);
        ends = answercuts::blockEnds(a);
    } else if (report == 12) {
        Report12Answer a;
        QVERIFY(ReportAnswers::decode(bytes, &a).complete);
        ends = answercuts::blockEnds(a);
    } else if (report == 2) {
        Report2Answer a;
        QVERIFY(ReportAnswers::decode(bytes, &a).complete);
        ends = answercuts::blockEnds(a);
    } else {
        Report3Answer a;
        QVERIFY(ReportAnswers::decode(bytes, &a).complete);
        ends = answercuts::blockEnds(a);
    }
    QCOMPARE(ends.size(), 3);
    const QList<QList<QStringList>> wholeTables{whole0, whole1, whole2};
    // Past the object list (and report 1's 25 flags, which choose its layout).
    int start = 4 + 4 * 3 + (report == 1 ? 4 + 25 : report == 4 ? 4 : report == 5 ? 1 : 0);
    for (int k = 0; k < ends.size(); ++k) {
        for (int cut : {start, (start + ends.at(k)) / 2, ends.at(k) - 1}) {
            bodyWarnings.clear();
            deliver(command, bytes.left(cut));
            QCOMPARE(bodyWarnings.size(), 1);
            if (report == 13 || report == 1 || report == 4 || report == 6 || report == 5) {
                const QList<QStringList> none = report == 1   ? QList<QStringList>{{ND, "", ND, ND, ND}}
                                                : report == 4 || report == 6 || report == 5 ? QList<QStringList>{{ND}}
                                                              : QList<QStringList>{repeat(ND, ND, 7), {"", "", "Total", ND, ND, "", ND, ND}};
                for (int i = 0; i < 3; ++i)
                    QCOMPARE(table(i), i < k ? wholeTables.at(i) : none);
                continue;
            }
            const bool daily = report != 20;
            const int cells = report == 3 ? 7 : report == 12 ? 14 : report == 2 ? 9 : 10;
            const QList<QStringList> sum = daily ? summary() : table(0);
            QCOMPARE(sum.size(), 3);
            for (int i = 0; i < 3; ++i) {
                const QString name = sum.at(i).at(0);
                if (i < k) {
                    QCOMPARE(sum.at(i), daily ? wholeSummary.at(i) : whole0.at(i));
                    if (daily)
                        QCOMPARE(table(i), wholeTables.at(i));
                } else {
                    QCOMPARE(sum.at(i), repeat(name, "No data", cells));
                    if (daily)
                        QCOMPARE(table(i), QList<QStringList>{repeat("Total", "No data", cells)});
                }
            }
        }
        start = ends.at(k);
    }
}

QTEST_MAIN(TestReportBodiesA)
#include "tst_report_bodies_a.moc"
