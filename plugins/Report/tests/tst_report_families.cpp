// The report families end to end: one server side (supervisor, Watchserver, Objectkeep, the
// archive, ReckonServer, Routewatch, Profilekeep) on a database filled by the report generator,
// the client host offscreen with Linkgate, the real report plug-in and the map over a generated
// town. Per report and form the
// test presses refresh, waits for the page to go idle, decodes the answer that came over the bus
// (complete, no byte left, its writer twin giving the same bytes) and reads the cells of the
// episodes the generator placed against figures worked out by hand.
//
// The generator (TZ=UTC, objects 1 and 2, from T0 = 15 Nov 2023 00:00): a record every 10 s;
// each hour 40 minutes of driving (records 0-239 of the hour at 40 km/h) and 20 minutes parked
// (records 240-359); on each day hours 10 and 11 parked: from 09:40 to 12:00 one stop of
// 2 h 20 min, inside zone "Depot" from 10:00 to 12:00. On the first day the latitude rises by
// 9 981 units of 1e-7 degree a driving record (111.108 m in 10 s: 40 km/h). The test adds a
// route rule for car 1 whose check point is a square around the place of the long stop.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QToolButton>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include "common/dinamicmapmodel.h"
#include "common/interfaces.h"
#include "mapstore/testing/mapgen.h"
#include "plugins/Report/testing/e2erig.h"

namespace {

constexpr int T0 = ReportE2ERig::kT0;
constexpr int Day = 86400;
// Car 1's long stop: 10 driving hours of 240 records of 9 981 units north of 500 000 000.
constexpr int kStopX = 300100000, kStopY = 523954400;

QByteArray command(int report)
{
    return "Report_" + QByteArray::number(report);
}

} // namespace

class TestReportFamilies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void generatedDayIsPlausible();
    void motion();
    void eventsAndZones();
    void ship();
    void fuelSensorsCards();
    void routes();
    void map();

private:
    MapInterface* mapInterface() const { return rig.host->GetMapInterface(); }
    QWidget* mapView() const;
    QPoint geoOf(QPoint pixel) const
    {
        mapInterface()->ConvertToGeo(pixel.rx(), pixel.ry(), 0, 0);
        return pixel;
    }
    // A pixel towards a place, from the view's scale around its centre (the place picked there
    // is read back).
    QPoint pixelOf(int x, int y) const
    {
        const QPoint c = mapView()->rect().center();
        const QPoint g = geoOf(c), gx = geoOf(c + QPoint(100, 0)), gy = geoOf(c + QPoint(0, 100));
        return c + QPoint(qRound(100.0 * (x - g.x()) / (gx.x() - g.x())), qRound(100.0 * (y - g.y()) / (gy.y() - g.y())));
    }
    // Chooses the report, selects the objects and period, refreshes and checks the answer.
    bool run(int report, const QList<int>& objects, uint from, uint to);
    // The first shown row whose cell `column` reads `text`; -1 without one.
    int rowWith(int column, const QString& text) const;
    QStringList row(int r) const;

    ReportE2ERig rig;
    QTemporaryDir mapDir;
};

void TestReportFamilies::initTestCase()
{
    SKIP_WITHOUT_TEST_DB();
    rig.objects = 2;
    rig.days = 4;
    rig.plugins << QStringLiteral(LINKGATE_PLUGIN) << QStringLiteral(REPORT_PLUGIN) << QStringLiteral(LUMO_PLUGIN);
    rig.addGateRule();
    QVERIFY2(rig.start(), qPrintable(rig.error));
    // A generated town around car 1's long stop (x 300 100 000, y 523 954 400), the map view
    // looking at it at 1:25,000.
    TownOptions town;
    town.objects = 200;
    town.centreX = kStopX;
    town.centreY = kStopY;
    town.spread = 200000;
    std::unique_ptr<MGraphObjects> objects(generateTown(town));
    QString error;
    QVERIFY2(writeMapDirectory(mapDir.path(), objects.get(), &error), qPrintable(error));
    QVERIFY(mapInterface());
    mapInterface()->SetMapDirectory(mapDir.path() + QLatin1Char('/'), 0);
    rig.host->resize(1200, 800);
    rig.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.host.get()));
    mapInterface()->SetScale(25000, 0, 0);
    mapInterface()->SetMapCoordinate(kStopX, kStopY, 0, 0);
    QVERIFY(mapView());
}

QWidget* TestReportFamilies::mapView() const
{
    for (QWidget* w : mapInterface()->CentralTab(0)->findChildren<QWidget*>())
        if (w->inherits("NSMap::TMapControl"))
            return w;
    return nullptr;
}

void TestReportFamilies::cleanupTestCase()
{
    rig.stop();
}

bool TestReportFamilies::run(int report, const QList<int>& objects, uint from, uint to)
{
    if (!rig.choose(report))
        return false;
    rig.select(objects, from, to);
    return rig.refresh(command(report)) && rig.answerComplete(command(report));
}

int TestReportFamilies::rowWith(int column, const QString& text) const
{
    for (int r = 0; r < rig.table()->rowCount(); ++r)
        if (rig.cell(r, column) == text)
            return r;
    return -1;
}

QStringList TestReportFamilies::row(int r) const
{
    QStringList cells;
    for (int c = 0; c < rig.table()->columnCount(); ++c)
        cells << rig.cell(r, c);
    return cells;
}

#define RUN(report, objects, from, to) \
    QVERIFY2(run(report, objects, from, to), qPrintable(QStringLiteral("report %1: %2").arg(report).arg(rig.error)))

void TestReportFamilies::generatedDayIsPlausible()
{
    // Per car and day, the way between its records (on the engine's 6 378.14 km sphere) against
    // speed times time (each record's speed held for its 10 s): both 586.65 km by hand (52 699 680
    // units; 5 280 driving records at 40 km/h give 586.67 km), within 1 %; the first day north,
    // the second back south to where the first began.
    QSqlQuery q(rig.tdb->db());
    QVERIFY2(q.exec(QStringLiteral(
                 "WITH r AS (SELECT id_object AS o, (time_unix - %1) / 86400 AS d, sens_1 AS x, sens_2 AS y, sens_3 AS v, "
                 "  coalesce(lag(sens_1) OVER w, sens_1) AS px, coalesce(lag(sens_2) OVER w, sens_2) AS py FROM archive.master_table "
                 "  WHERE id_object IN (1, 2) AND time_unix >= %1 AND time_unix < %1 + 2 * 86400 WINDOW w AS (PARTITION BY id_object ORDER BY time_unix)) "
                 "SELECT o, d, sum(6378.14 * radians(sqrt(power((y - py) * 1e-7, 2) + power((x - px) * 1e-7 * cos(radians(y * 1e-7)), 2)))), "
                 "  sum(v * 10 / 3600.0), min(y), max(y) FROM r GROUP BY o, d ORDER BY o, d")
                 .arg(T0)),
             qPrintable(q.lastError().text()));
    int rows = 0;
    while (q.next()) {
        ++rows;
        const double way = q.value(2).toDouble(), driven = q.value(3).toDouble();
        const QString what = QStringLiteral("car %1 day %2: %3 km between the records, %4 km driven")
                                 .arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(way).arg(driven);
        QVERIFY2(qAbs(way - 586.65) < 0.01 && qAbs(driven - 586.67) < 0.01, qPrintable(what));
        QVERIFY2(qAbs(way / driven - 1) < 0.01, qPrintable(what));
        QCOMPARE(q.value(4).toInt(), 500000000);
        QCOMPARE(q.value(5).toInt(), 552699680);
    }
    QCOMPARE(rows, 4);
}

void TestReportFamilies::motion()
{
    // Day 1 of both cars. The records span 00:00:00 to 23:59:50 (86 390 s of the 86 400).
    // Parking: 21 stops from minute 40 to the next hour (120 records of 10 s: 1 200 s) and the
    // stop of 09:40 to 12:00 (8 400 s): 21 * 1 200 + 8 400 = 33 600 s = 09:20:00.
    // Satellite losses: records 100-105 of hours 0, 6, 12 and 18 have no fix; each runs from the
    // fixed record 99 to the fixed record 106: 70 s, four of them 280 s = 00:04:40.
    // Track: the motion from the first to the last driving record of each hour, 239 steps of
    // 9 981 units north (1e-7 degree; the 240th step ends on the parked record): 22 * 239 *
    // 9 981 = 52 480 098 units on one meridian, 6378.14 * 5.2480098 * pi / 180 = 584.2060 km:
    // "584.21".
    // Fuel: 4 litres less at minute 50 of each of the 24 hours: 96 litres.
    RUN(2, rig.ids, T0, T0 + Day);
    QCOMPARE(rig.cell(0, 0), QStringLiteral("15.11.2023"));
    QCOMPARE(rig.cell(0, 3), QStringLiteral("09:20:00"));
    QCOMPARE(rig.cell(0, 5), QStringLiteral("00:04:40"));
    QCOMPARE(rig.cell(0, 8), QStringLiteral("96.00"));
    QCOMPARE(rig.cell(1, 0), QStringLiteral("Total"));
    QCOMPARE(rig.cell(1, 3), QStringLiteral("09:20:00"));

    // Connection: 86 390 s = 23:59:50 from the first record to the last, the 10 s after the
    // last one to midnight disconnected.
    RUN(3, rig.ids, T0, T0 + Day);
    QCOMPARE(row(0).mid(0, 4), (QStringList{"15.11.2023", "00:00:10", "23:59:50", "00:04:40"}));

    // Report 12 adds the fuel at the end of the day's last motion: 23:39:50 is record 8 519,
    // (8 519 + 60) / 360 = 23 falls: 400 - 23 * 4 = 308.
    RUN(12, rig.ids, T0, T0 + Day);
    QCOMPARE(rig.cell(0, 1), QStringLiteral("584.21"));
    QCOMPARE(rig.cell(0, 5), QStringLiteral("09:20:00"));
    QCOMPARE(rig.cell(0, 7), QStringLiteral("00:04:40"));
    QCOMPARE(rig.cell(0, 14), QStringLiteral("308"));

    // Parking, full form: hour 0 drives to its last moving record 00:39:50 and stands to 01:00:00
    // (1 210 s = 00:20:10). The long stop runs from hour 9's last moving record 09:39:50 to the
    // first of hour 12, 12:00:00: 8 410 s = 02:20:10.
    RUN(13, rig.ids, T0, T0 + Day);
    QCOMPARE(row(2).mid(0, 5), (QStringList{"15.11.2023 00:39:50", "15.11.2023 01:00:00", "00:20:10", "", "00:20:10"}));
    int stop = rowWith(0, QStringLiteral("15.11.2023 09:39:50"));
    QVERIFY(stop > 0);
    QCOMPARE(row(stop).mid(1, 4), (QStringList{"15.11.2023 12:00:00", "02:20:10", "", "02:20:10"}));
    // The short form: one row a departure and its stop; hours 10 and 11 have none.
    rig.child<QCheckBox>("isShort")->setChecked(true);
    RUN(13, rig.ids, T0, T0 + Day);
    rig.child<QCheckBox>("isShort")->setChecked(false);
    QCOMPARE(rig.cell(9, 1), QStringLiteral("15.11.2023 09:00:00"));
    QCOMPARE(rig.cell(9, 5), QStringLiteral("15.11.2023 09:39:50"));
    QCOMPARE(rig.cell(9, 6), QStringLiteral("02:20:10"));
    QCOMPARE(rig.cell(10, 1), QStringLiteral("15.11.2023 12:00:00"));

    // Ship motion: the same segments as motion and parking.
    RUN(19, rig.ids, T0, T0 + Day);
    QCOMPARE(row(2).mid(0, 4), (QStringList{"15.11.2023 00:39:50", "15.11.2023 01:00:00", "00:20:10", "Parking"}));
    stop = rowWith(0, QStringLiteral("15.11.2023 09:39:50"));
    QVERIFY(stop > 0);
    QCOMPARE(row(stop).mid(1, 3), (QStringList{"15.11.2023 12:00:00", "02:20:10", "Parking"}));

    // Run totals, one row per car: track, parking, satellite losses and fuel as report 2's.
    RUN(20, rig.ids, T0, T0 + Day);
    for (int r : {0, 1}) {
        QCOMPARE(rig.cell(r, 0), QStringLiteral("Car %1").arg(r + 1));
        QCOMPARE(rig.cell(r, 1), QStringLiteral("584.21"));
        QCOMPARE(rig.cell(r, 5), QStringLiteral("09:20:00"));
        QCOMPARE(rig.cell(r, 7), QStringLiteral("00:04:40"));
        QCOMPARE(rig.cell(r, 10), QStringLiteral("96.00"));
    }
}

void TestReportFamilies::eventsAndZones()
{
    // Event statistics, every flag: the satellite fix is lost at record 100 of hours 0, 6, 12
    // and 18 and back at record 106, all live records ("r": 100, 2 260, 4 420 and 6 580 are no
    // multiples of 97): 4 live, 0 from the black box. Zone 901 "Depot" is entered at 10:00 and
    // left at 12:00 (records 3 600 and 4 320, live): once each.
    rig.choose(1);
    rig.child<QCheckBox>("checkBox")->click();
    RUN(1, rig.ids, T0, T0 + Day);
    QCOMPARE(row(rowWith(0, QStringLiteral("No satellite fix"))).mid(2), (QStringList{"4", "4", "0"}));
    QCOMPARE(row(rowWith(0, QStringLiteral("Satellite fix restored"))).mid(2), (QStringList{"4", "4", "0"}));
    const int depot = rowWith(0, QStringLiteral("Depot"));
    QVERIFY(depot > 0);
    QCOMPARE(row(depot).mid(1), (QStringList{"- zone exit", "1", "1", "0"}));
    QCOMPARE(row(depot + 1).mid(1), (QStringList{"- zone entry", "1", "1", "0"}));

    // Zone stays: outside until 10:00, in "Depot" 10:00 to 12:00 (7 200 s), outside again.
    RUN(5, rig.ids, T0, T0 + Day);
    QCOMPARE(rig.table()->rowCount(), 3);
    QCOMPARE(row(1), (QStringList{"Depot", "15.11.2023 10:00:00", "No data", "15.11.2023 12:00:00", "No data", "02:00:00"}));
    QCOMPARE(rig.cell(2, 1), QStringLiteral("15.11.2023 12:00:00"));

    // Patrol: of the 86 390 s the records span, 7 200 s in "Depot" (8.33 %) and 79 190 s =
    // 21:59:50 outside (91.67 %).
    RUN(6, rig.ids, T0, T0 + Day);
    QCOMPARE(row(0), (QStringList{"Depot", "02:00:00", "8.33"}));
    QCOMPARE(rig.cell(1, 1), QStringLiteral("21:59:50"));
    QCOMPARE(rig.cell(1, 2), QStringLiteral("91.67"));

    // System messages and interception plans: none in the database.
    RUN(8, rig.ids, T0, T0 + Day);
    QCOMPARE(rig.cell(0, 0), QStringLiteral("No data"));
    RUN(24, rig.ids, T0, T0 + Day);
    QCOMPARE(rig.cell(0, 0), QStringLiteral("No data"));

    // Actions, every kind. Speeding over 30 km/h: each driving hour from its record 0 to its
    // record 239 at 40 km/h; 22 of them, the 11th after the long stop at 12:00.
    rig.choose(4);
    rig.child<QSpinBox>("maxSpeed")->setValue(30);
    rig.child<QRadioButton>("radioSpeed")->setChecked(true);
    RUN(4, rig.ids, T0, T0 + Day);
    QCOMPARE(rig.table()->rowCount(), 22);
    QCOMPARE(row(0), (QStringList{"15.11.2023 00:00:00", "15.11.2023 00:39:50", "40.00", "40.00"}));
    QCOMPARE(rig.cell(10, 0), QStringLiteral("15.11.2023 12:00:00"));
    // No sensor triggers, connection breaks, log records or formalized messages were placed.
    for (const char* kind : {"radioSensor", "radioDisconnect", "radioSystemMess", "radioFormolizeMess"}) {
        rig.child<QRadioButton>(kind)->setChecked(true);
        RUN(4, rig.ids, T0, T0 + Day);
        QCOMPARE(rig.cell(0, 0), QStringLiteral("No data"));
    }

    // The accident place picked on the map near car 1's long stop; a radius of 200 m.
    QVERIFY(rig.choose(21));
    auto* form = rig.child<QWidget>("wdtreport21class");
    form->findChild<QSpinBox*>(QStringLiteral("lineEdit"))->setValue(200);
    form->findChild<QToolButton*>(QStringLiteral("toolButton"))->click();
    const QPoint pixel = pixelOf(kStopX, kStopY);
    QTest::mouseClick(mapView(), Qt::LeftButton, Qt::NoModifier, pixel);
    QCOMPARE(geoOf(pixel), QPoint(300118126, 523953643));
    RUN(21, rig.ids, T0, T0 + Day);
    // Car 1 runs north on x 300 100 000, 18 126 units of longitude west of the place:
    // 0.0018126 degree * 111.3195 km * cos 52.3954 degrees = 123.1 m. Inside 200 m while the
    // latitude is within sqrt(200^2 - 123.1^2) = 157.6 m = 14 158 units of 523 953 643, from
    // 523 939 485 to 523 967 801: reached in hour 9 (9 driving hours done) at record 239
    // ((2 160 + 239) * 9 981 = 23 944 419 >= 23 939 485; record 238 at 23 934 438 short):
    // 09:39:50; the last record inside is record 1 after the stop, 12:00:10 (2 401 * 9 981 =
    // 23 964 381 <= 23 967 801), the stay lasts until the first one outside, record 2 at
    // 12:00:20 (23 974 362, 261 m away): 02:20:30.
    QCOMPARE(rig.table()->rowCount(), 1);
    QCOMPARE(rig.cell(0, 0), QStringLiteral("15.11.2023 09:39:50"));
    QCOMPARE(rig.cell(0, 2), QStringLiteral("02:20:30"));
    // Car 2 runs 81 874 units east of the place: 556 m, never inside.
    rig.showObject(1);
    QCOMPARE(rig.cell(0, 0), QStringLiteral("No entry to the zone"));
}

void TestReportFamilies::ship()
{
    for (int report : {17, 18, 23})
        RUN(report, rig.ids, T0, T0 + Day);
    // Graphs.
    RUN(25, rig.ids, T0, T0 + Day);
    // Revolutions in both modes.
    rig.choose(27);
    auto* statistic = rig.child<QWidget>("WdtReport27Class")->findChild<QCheckBox*>(QStringLiteral("checkBox"));
    for (bool on : {false, true}) {
        statistic->setChecked(on);
        RUN(27, rig.ids, T0, T0 + Day);
    }
    // Accounting export: the start point of car 1 is x = 300 100 000e-7 = 30.01 degrees =
    // 30 degrees 0 minutes 36 seconds, latitude 50 degrees.
    RUN(32, rig.ids, T0, T0 + Day);
    QCOMPARE(rig.cell(0, 0), QStringLiteral("Car 1"));
    QCOMPARE(rig.cell(0, 1), QStringLiteral("15.11.2023 00:00:00"));
    QCOMPARE(rig.cell(0, 2), QStringLiteral("16.11.2023 00:00:00"));
    QCOMPARE(rig.cell(0, 8), QStringLiteral("30°0`36``;50°0`0``"));
}

void TestReportFamilies::fuelSensorsCards()
{
    // Fuel on 17 Nov: the level is 400 - 71 * 4 = 116 litres up to record 25 859 (23:49:50,
    // parked) and 400 from record 25 860 (23:50:00): one filling of 284 litres in 10 s.
    RUN(9, {1}, T0 + 2 * Day, T0 + 3 * Day);
    QCOMPARE(rig.table()->rowCount(), 1);
    QCOMPARE(row(0), (QStringList{"17.11.2023 23:49:50", "charge", "Turn off", "116", "400", "284", "00:00:10"}));
    // Idle objects: a row per car.
    RUN(26, rig.ids, T0, T0 + Day);
    QCOMPARE(rig.cell(0, 0), QStringLiteral("Car 1"));
    RUN(28, rig.ids, T0, T0 + Day);
    QCOMPARE(rig.cell(0, 0), QStringLiteral("No data"));
    // Sensor graph of car 1: every sensor box ticked.
    rig.select({1}, T0, T0 + Day);
    rig.choose(29);
    for (QCheckBox* box : rig.child<QWidget>("WdtReport29Class")->findChildren<QCheckBox*>())
        if (!box->objectName().startsWith(QLatin1String("cbDistance")))
            box->setChecked(true);
    RUN(29, {1}, T0, T0 + Day);
    // Cards: the catalogue comes when the report is chosen, the request after it.
    rig.page()->setProperty("answer:SettingsDialogReport30", QVariant());
    rig.choose(30);
    QVERIFY(QTest::qWaitFor([&] { return rig.page()->property("answer:SettingsDialogReport30").isValid(); }, 60000));
    RUN(30, rig.ids, T0, T0 + Day);
    QCOMPARE(rig.cell(0, 0), QStringLiteral("Car 1"));
    QCOMPARE(rig.cell(1, 0), QStringLiteral("Car 2"));
}

void TestReportFamilies::routes()
{
    // The route choice: every rule of the tree ticked and taken.
    rig.choose(16);
    rig.select({1}, T0, T0 + Day);
    QVERIFY2(rig.chooseAllRoutes(), qPrintable(rig.error));
    QVERIFY2(rig.refresh(QByteArrayLiteral("Get_history4report")), qPrintable(rig.error));
    QVERIFY2(rig.answerComplete(QByteArrayLiteral("Get_history4report")), qPrintable(rig.error));
    // Car 1 drives north by 9 981 units a record from y 521 558 960 at 09:00 (9 driving hours
    // done): it reaches the square's edge 523 904 400 at record 235 (2 395 * 9 981 = 23 904 495
    // >= 23 904 400, record 234 short by 9 886), 09:39:10. After the stop it leaves from
    // y 523 954 400 at 12:00 and passes 524 004 400 at record 6 (2 406 * 9 981 = 24 014 286 >
    // 24 004 400; record 5 at 24 004 305 still inside), 12:01:00.
    QCOMPARE(rig.table()->rowCount(), 2);
    QCOMPARE(row(0).mid(0, 3), (QStringList{"Gate rule - Gate - Enter", "", "09:39:10 15.11.23"}));
    QCOMPARE(row(1).mid(0, 3), (QStringList{"Gate rule - Gate - Exit", "", "12:01:00 15.11.23"}));
    // Statistics by routes, then the history they ask for: one pass of the rule's check point.
    for (int report : {31, 33}) {
        const QByteArray history = report == 33 ? "Get_history4report_verbose" : "Get_history4report";
        QVERIFY(rig.choose(report));
        rig.select({1}, T0, T0 + Day);
        QVERIFY2(rig.refresh(QList<QByteArray>{command(report), history}), qPrintable(rig.error));
        QVERIFY2(rig.answerComplete(command(report)), qPrintable(rig.error));
        QVERIFY2(rig.answerComplete(history), qPrintable(rig.error));
        QCOMPARE(rig.table()->rowCount(), 1);
        if (report == 31)
            QCOMPARE(row(0).mid(0, 2), (QStringList{"Gate rule(Gate)", "1"}));
    }
    QCOMPARE(row(0).mid(0, 4), (QStringList{"Gate rule", "Gate", "yes", "1"}));
}

void TestReportFamilies::map()
{
    // The map picture: taken of the map window, no request goes out.
    QVERIFY(rig.choose(7));
    rig.select(rig.ids, T0, T0 + Day);
    rig.child<QToolButton>("pushRefresh")->click();
    QVERIFY(rig.prompter.asked.isEmpty());
    QVERIFY(rig.idle());
    const QPixmap picture = rig.table()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>();
    QCOMPARE(picture.size(), mapInterface()->CentralTab(0)->size());
}

QTEST_MAIN(TestReportFamilies)
#include "tst_report_families.moc"
