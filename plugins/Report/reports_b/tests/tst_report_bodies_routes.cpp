// Reports 16 (route history), 31 (statistics by routes) and 33 (verbose statistics by routes) in
// the client host beside the stand-in connection, with the real plug-in. The stand-in's object map
// is empty, so every object is named "#<id>". Hand-made answers are written by the decoders'
// twins and checked cell by cell; requests go out from the panel, the first ones are read back by
// the report server's own job and the history ones answered by the route-check server's kernel on
// the test database, whose answers are shown whole and cut at every object boundary.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/answers/reportrequests.h"
#include "plugins/Report/answers/tests/answercuts.h"
#include "plugins/Report/testing/bodiestestrig.h"
#include "plugins/Report/testing/gateroute.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "servers/ReckonServer/tests/reportrig.h"
#include "servers/Routewatch/tests/rwrig.h"
#include "shell/testing/hostfixture.h"

namespace {

constexpr int D0 = 1699920000; // 14.11.2023 00:00 UTC
constexpr int kDay = 86400;
constexpr qint32 kRed = qint32(0xffff0000u), kGreen = qint32(0xff00ff00u), kBlue = qint32(0xff0000ffu);
constexpr qint32 kWhite = qint32(0xffffffffu), kEmpty = qint32(0x00ffffffu); // alpha 0: nothing there

// The route dialog is accepted at once with every route ticked (or none).
class RoutesPrompter : public BodiesTestPrompter
{
public:
    bool tickAll = true;
    int dialogs = 0;
    int exec(QDialog* dialog) override
    {
        ++dialogs;
        if (tickAll) {
            if (auto* all = dialog->findChild<QCheckBox*>(QStringLiteral("checkBoxSelectAll")))
                all->click();
        }
        dialog->accept();
        return QDialog::Accepted;
    }
};

// The route tree answer: one layer (id 20, "First") the user may see, no route record.
QByteArray routeTree()
{
    return request11([](QDataStream& s) { s << qint32(1) << qint32(20) << QStringLiteral("First") << qint32(1) << qint32(0) << false; });
}

HistoryRow row(qint32 kind, qint32 colour, const QStringList& cells)
{
    return HistoryRow{kind, false, colour, cells};
}

const QStringList kEventHeads{"Route - sector", "Time in - time out", "Time event", "Event", "Comment"};
const QStringList kPlainHeads{"Route (sectors)", "Num cycles"};
const QStringList kVerboseHeads{"Route", "Sectors", "On route", "Num cycles", "Time on route"};

QString spanOf(const QAbstractItemModel* m, int r, int c)
{
    return m->index(r, c).data(CellSpanRole).toString();
}

QColor background(const QAbstractItemModel* m, int r, int c)
{
    return m->index(r, c).data(Qt::BackgroundRole).value<QBrush>().color();
}

} // namespace

class TestReportBodiesRoutes : public QObject, private BodiesTestRig
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void history16ByHand();
    void history16FromRussianServer();
    void statistics31ByHand();
    void verbose33ByHand();
    void refusals_data();
    void refusals();
    void historyMends_data();
    void historyMends();
    void shortAnswers_data();
    void shortAnswers();
    void realHistory_data();
    void realHistory();
    void nothingShown();
    void unaskedRouteTreeOpensNothing();
    // Last: restarts the host with "viewEmpty" set.
    void viewEmptyListsAll();

private:
    // The panel's tree: each group with its objects, all checked.
    void checkGroups(const QList<QPair<QString, QList<int>>>& groups);
    void refresh() { child<QToolButton>("pushRefresh")->click(); }
    // The route choice as the user opens it: the button asks for the tree, the answer opens it.
    void chooseRoutes()
    {
        auto* button = child<QPushButton>("pushButton");
        QVERIFY(button);
        button->click();
        deliver("Get_tree_rulecheck", routeTree());
    }
    QAbstractItemModel* summary()
    {
        setDaily(false);
        QAbstractItemModel* m = shown();
        return m;
    }
    QAbstractItemModel* object(int index)
    {
        setDaily(true);
        child<QComboBox>("comboObjects")->setCurrentIndex(index);
        return shown();
    }
    QString caption() const { return header()->item(0, 0)->data(ReportTitleRole).toString(); }
    bool busy() const { return child<QToolButton>("pushKillReport")->isVisibleTo(page()); }
    // The history answer of the route-check server's kernel to the page's last history request.
    QByteArray routewatchAnswer(const QByteArray& command);
    // The report server job's answer to the page's last request of the command.
    QByteArray reckonAnswer(const QByteArray& command);

    RoutesPrompter routesPrompter;
    int car = 0, van = 0, user = 0;
};

void TestReportBodiesRoutes::initTestCase()
{
    open();
    ClientPrompter::setActive(&routesPrompter);
    if (tdb->isOpen()) {
        QVERIFY(TestBuild::addSensorColumns(tdb->db(), {13}));
        car = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
        van = TestBuild::addObject(tdb->db(), QStringLiteral("van"), QString(), {13});
        user = TestBuild::addUser(tdb->db(), QStringLiteral("watcher"), QStringLiteral("pw"), true);
        // The gate: a square of 0.01 degree; route 20 of layer 20 checks it for the car.
        QVERIFY(addGateRoute(*tdb, car));
        // The car through the gate twice on the first day (in at 01:00 and 03:00, out a minute
        // later); the van once on the second day.
        QList<ArchiveRow> rows;
        for (int t : {3600, 3 * 3600}) {
            rows << ArchiveRow{D0 + t, 300050000, 500050000, 20, {{QStringLiteral("sens_13"), 8}}};
            rows << ArchiveRow{D0 + t + 60, 300200000, 500050000, 20, {{QStringLiteral("sens_13"), 8}}};
        }
        QVERIFY(insertRows(*tdb, car, rows));
        QVERIFY(insertRows(*tdb, van, {ArchiveRow{D0 + kDay + 3600, 300050000, 500050000, 20, {{QStringLiteral("sens_13"), 8}}},
                                       ArchiveRow{D0 + kDay + 3660, 300200000, 500050000, 20, {{QStringLiteral("sens_13"), 8}}}}));
    }
    start(QStringLiteral("16,31,33"));
    // The route choice: route 20.
    chooseRoutes();
}

void TestReportBodiesRoutes::cleanupTestCase()
{
    close();
}

void TestReportBodiesRoutes::init()
{
    forget();
    routesPrompter.asked.clear();
}

void TestReportBodiesRoutes::checkGroups(const QList<QPair<QString, QList<int>>>& groups)
{
    objects.clear();
    QList<int> all;
    for (const auto& g : groups) {
        auto* group = new QStandardItem(g.first);
        group->setData(-1, kTreeIdRole);
        for (int id : g.second) {
            auto* o = new QStandardItem(QStringLiteral("Object %1").arg(id));
            o->setData(id, kTreeIdRole);
            group->appendRow(o);
            all << id;
        }
        objects.appendRow(group);
    }
    fixture->host->GetDialogObjsFromTo()->treeObjs->setModelAndCheckedO(&objects, &all);
}

QByteArray TestReportBodiesRoutes::routewatchAnswer(const QByteArray& command)
{
    RwRig rig;
    rig.k->useDatabase(tdb->db());
    rig.clock = D0 + 3 * kDay;
    if (!rig.k->loadMapGObjs())
        return QByteArray();
    QByteArray c = command, request = sentData(command);
    rig.k->AdminCommand(c, request, user, nullptr);
    rig.k->waitForHistory();
    const QList<SentAction> answers = rig.named(command);
    return answers.size() == 1 ? answers.first().a3 : QByteArray();
}

QByteArray TestReportBodiesRoutes::reckonAnswer(const QByteArray& command)
{
    const QList<JobAnswer> a = runJob(*tdb, command, sentData(command));
    return a.size() == 1 && a.first().command == command ? a.first().data : QByteArray();
}

// ---------------------------------------------------------------------------------------------

void TestReportBodiesRoutes::history16ByHand()
{
    choose(16);
    check({1, 2, 3});
    period(D0, D0 + kDay);
    refresh();
    QVERIFY(routesPrompter.asked.isEmpty());
    // Objects (3: 1, 2, 3), routes (1: 20), from, to: 1699920000 = 0x6552B880, +86400 = 0x65540A00.
    QCOMPARE(sentData("Get_history4report").toHex(),
             QByteArray("00000003000000010000000200000003" "0000000100000014" "6552b880" "65540a00"));
    // Report 16 keeps the refresh button; only the bar shows.
    QVERIFY(!busy());
    period(D0 + kDay, D0 + 2 * kDay); // edited after sending: the captions keep the period sent

    // Object 1: a red and a green event, an empty one between (not shown), the route row (not
    // an event); object 2: only an empty event (no table); object 3: one blue event.
    HistoryAnswer a;
    a.blocks << HistoryBlock{1,
                             {row(1, kWhite, kEventHeads), row(3, kWhite, kPlainHeads),
                              row(2, kRed, {"R20 - A - Enter", "01:00", "01:02", "late", "c1"}),
                              row(2, kEmpty, {"R20 - B - Enter", "", "", "", ""}),
                              row(2, kGreen, {"R20 - A - Output", "02:00", "02:01", "ok", ""}), row(4, kWhite, {"R20(A, B)", "1"})}};
    a.blocks << HistoryBlock{2, {row(1, kWhite, kEventHeads), row(3, kWhite, kPlainHeads), row(2, kEmpty, {"x", "", "", "", ""})}};
    a.blocks << HistoryBlock{3, {row(1, kWhite, kEventHeads), row(3, kWhite, kPlainHeads), row(2, kBlue, {"R20 - A - Enter", "", "", "", ""})}};
    deliver("Get_history4report", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    QVERIFY(!child<QWidget>("progressBar")->isVisibleTo(page()));

    auto* combo = child<QComboBox>("comboObjects");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("#1"));
    QCOMPARE(combo->itemData(1).toInt(), 3);
    QAbstractItemModel* one = object(0);
    QCOMPARE(texts(one), (QList<QStringList>{{"R20 - A - Enter", "01:00", "01:02", "late", "c1"}, {"R20 - A - Exit", "02:00", "02:01", "ok", ""}}));
    QCOMPARE(background(one, 0, 3), QColor(Qt::red));
    QCOMPARE(background(one, 1, 0), QColor(Qt::green));
    QCOMPARE(one->index(1, 4).data(ExportAsTextRole).toBool(), true);
    QCOMPARE(headerTexts(header()), kEventHeads);
    QCOMPARE(header()->item(0, 0)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0,  0,"));
    QCOMPARE(header()->item(0, 3)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0, 3,"));
    QCOMPARE(header()->item(0, 3)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 3, 0, 0) \n"));
    QCOMPARE(header()->item(0, 0)->data(PageOrientationRole).toString(), QStringLiteral("!hor"));
    QVERIFY2(caption().startsWith(QStringLiteral("Route history of the #1 from 14.11.2023 00:00:00 to 15.11.2023 00:00:00 from the ")),
             qPrintable(caption()));

    QAbstractItemModel* all = summary();
    QCOMPARE(texts(all), (QList<QStringList>{{"#1", "R20 - A - Enter", "01:00", "01:02", "late", "c1"},
                                             {"", "R20 - A - Exit", "02:00", "02:01", "ok", ""},
                                             {"#3", "R20 - A - Enter", "", "", "", ""}}));
    // Object 1 (first, odd) keeps the row colours; object 3 (second, even) is darkened by 150:
    // 255 * 100 / 150 = 170.
    QCOMPARE(spanOf(all, 0, 0), QStringLiteral("0:0;2:1"));
    QCOMPARE(spanOf(all, 2, 0), QString()); // one row: no span
    QCOMPARE(background(all, 0, 1), QColor(Qt::red));
    QCOMPARE(background(all, 2, 1), QColor(0, 0, 170));
    QCOMPARE(background(all, 2, 0), QColor(170, 170, 170));
    QVERIFY(!all->index(0, 0).data(Qt::BackgroundRole).isValid());
    QCOMPARE(headerTexts(header()), QStringList{"Object"} + kEventHeads);
    QCOMPARE(header()->item(0, 1)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0, 1,"));
    QVERIFY2(caption().startsWith(QStringLiteral("Route history from 14.11.2023 00:00:00 to 15.11.2023 00:00:00 from the ")),
             qPrintable(caption()));
}

// The route-check server writes its headers and marks in its own language (Russian here): the
// English client shows them in English, the rest of the cells as they came.
void TestReportBodiesRoutes::history16FromRussianServer()
{
    choose(16);
    check({1});
    period(D0, D0 + kDay);
    refresh();
    HistoryAnswer a;
    a.blocks << HistoryBlock{1,
                             {row(1, kWhite, {"Маршрут - участок", "Время входа - время выхода", "Время события", "Событие",
                                              "Комментарий"}),
                              row(3, kWhite, {"Маршрут (участки)", "Число циклов"}),
                              row(2, kRed, {"R20 - A - Вход", "01:00", "01:02", "Вход в контрольную точку. {64}",
                                            "Опережение графика.  00:05:00. "})}};
    deliver("Get_history4report", ReportAnswers::encode(a));
    QCOMPARE(texts(object(0)), (QList<QStringList>{{"R20 - A - Enter", "01:00", "01:02", "Entry into the check point. {64}",
                                                    "Ahead of schedule.  00:05:00. "}}));
    QCOMPARE(headerTexts(header()), kEventHeads);
}

void TestReportBodiesRoutes::statistics31ByHand()
{
    choose(31);
    check({1, 2});
    period(D0, D0 + kDay);
    refresh();
    QVERIFY(routesPrompter.asked.isEmpty());
    QVERIFY(busy());
    // from, to, the groups {"Fleet": 1, 2} (count 2; the map holds "Fleet" 2 before "Fleet" 1 and
    // Qt writes it from its end: "Fleet" 1, then "Fleet" 2), then the one day.
    const QByteArray fleet = "0000000a0046006c006500650074";
    QCOMPARE(sentData("Report_31").toHex(), QByteArray("6552b880" "65540a00" "00000002") + fleet + "00000001" + fleet +
                                                "00000002" + "000000016552b880" "0000000165540a00");
    period(D0 + 2 * kDay, D0 + 3 * kDay); // the history request keeps the first request's period
    check({7});

    // The groups as sent back: map order (keys ascending, a group's greatest id first) is 2, 1;
    // distances in that order: 2 has -1 (unknown), 1 has 12.3456789 ("%g": 12.3457).
    RouteStatAnswer first;
    first.groups = {{"Fleet", 1}, {"Fleet", 2}};
    first.distances = {-1.0, 12.3456789};
    deliver("Report_31", ReportAnswers::encode(first, false));
    QVERIFY(bodyWarnings.isEmpty());
    QVERIFY(busy());
    QCOMPARE(sentData("Get_history4report").toHex(),
             QByteArray("000000020000000100000002" "0000000100000014" "6552b880" "65540a00"));

    // Object 1: route 20 passed twice, route 21 never (not shown); object 2: both routes.
    HistoryAnswer a;
    a.blocks << HistoryBlock{1,
                             {row(1, kWhite, kEventHeads), row(3, kWhite, kPlainHeads), row(2, kRed, {"e", "", "", "", ""}),
                              row(4, kWhite, {"R20(A, B)", "2"}), row(4, kEmpty, {"R21(C)", "0"})}};
    a.blocks << HistoryBlock{2, {row(1, kWhite, kEventHeads), row(3, kWhite, kPlainHeads), row(4, kGreen, {"R20(A, B)", "1"}),
                                 row(4, kWhite, {"R21(C)", "3"})}};
    deliver("Get_history4report", ReportAnswers::encode(a));
    QVERIFY(!busy());
    QCOMPARE(texts(object(0)), (QList<QStringList>{{"R20(A, B)", "2", "12.3457"}}));
    QCOMPARE(headerTexts(header()), (QStringList{"Route (sectors)", "Num cycles", "Distance, km"}));
    QVERIFY2(caption().startsWith(QStringLiteral("Statistic by routes of the #1 from 14.11.2023 00:00:00 to 15.11.2023 00:00:00")),
             qPrintable(caption()));
    QAbstractItemModel* two = object(1);
    QCOMPARE(texts(two), (QList<QStringList>{{"R20(A, B)", "1", ""}, {"R21(C)", "3", ""}}));
    QCOMPARE(spanOf(two, 0, 2), QStringLiteral("0:2;2:1"));
    QAbstractItemModel* all = summary();
    QCOMPARE(texts(all), (QList<QStringList>{{"#1", "R20(A, B)", "2", "12.3457"}, {"#2", "R20(A, B)", "1", ""}, {"", "R21(C)", "3", ""}}));
    QCOMPARE(spanOf(all, 1, 0), QStringLiteral("1:0;2:1"));
    QCOMPARE(spanOf(all, 1, 3), QStringLiteral("1:3;2:1"));
    QCOMPARE(spanOf(all, 0, 0), QString());
    // Green darkened by 150 on the second object: 255 * 100 / 150 = 170.
    QCOMPARE(background(all, 1, 1), QColor(0, 170, 0));
    QCOMPARE(headerTexts(header()), (QStringList{"Object", "Route (sectors)", "Num cycles", "Distance, km"}));
    QCOMPARE(header()->item(0, 3)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0, 3,"));

    // The distances were used up: the same history again shows none.
    refresh();
    deliver("Report_31", ReportAnswers::encode(RouteStatAnswer{{{"Fleet", 1}}, {}, {}}, false));
    QCOMPARE(bodyWarnings.size(), 0);
    deliver("Get_history4report", ReportAnswers::encode(a));
    QCOMPARE(texts(object(0)), (QList<QStringList>{{"R20(A, B)", "2", ""}}));

    // A run cancelled after its first answer leaves no distance to a later one whose answer
    // holds none for the object.
    refresh();
    deliver("Report_31", ReportAnswers::encode(RouteStatAnswer{{{"Fleet", 1}}, {9.0}, {}}, false));
    child<QToolButton>("pushKillReport")->click();
    refresh();
    deliver("Report_31", ReportAnswers::encode(RouteStatAnswer{{{"Fleet", 1}}, {}, {}}, false));
    deliver("Get_history4report", ReportAnswers::encode(a));
    QCOMPARE(texts(object(0)), (QList<QStringList>{{"R20(A, B)", "2", ""}}));
}

void TestReportBodiesRoutes::verbose33ByHand()
{
    choose(33);
    checkGroups({{"Fleet", {1, 2}}, {"Boats", {3}}});
    period(D0, D0 + kDay);
    refresh();
    QVERIFY(routesPrompter.asked.isEmpty());
    // The map holds Boats 3, Fleet 2, Fleet 1 and is written from its end: Fleet 1, Fleet 2,
    // Boats 3 (each text 4 + 10 bytes).
    const QByteArray fleet = "0000000a0046006c006500650074", boats = "0000000a0042006f006100740073";
    QCOMPARE(sentData("Report_33").mid(8, 4 + 3 * (14 + 4)).toHex(),
             QByteArray("00000003") + fleet + "00000001" + fleet + "00000002" + boats + "00000003");

    // Map order: Boats 3, Fleet 2, Fleet 1; distances 5.5, 7, -1 in that order; models of 1
    // and 3, none of 2.
    RouteStatAnswer first;
    first.groups = {{"Fleet", 1}, {"Fleet", 2}, {"Boats", 3}};
    first.distances = {5.5, 7.0, -1.0};
    first.models = {{3, "Boat"}, {2, ""}, {1, "GAZ"}};
    deliver("Report_33", ReportAnswers::encode(first, true));
    // The history of the groups' values in map order: 3, 2, 1.
    QCOMPARE(sentData("Get_history4report_verbose").left(16).toHex(), QByteArray("00000003000000030000000200000001"));

    auto routeRows = [](const QStringList& cells) {
        return QList<HistoryRow>{row(1, kWhite, kEventHeads), row(3, kWhite, kVerboseHeads), row(4, kWhite, cells)};
    };
    HistoryAnswer a;
    a.blocks << HistoryBlock{3, routeRows({"R20", "A, B", "yes", "1", "   1:02:05"})};
    a.blocks << HistoryBlock{2, routeRows({"R20", "A, B", "no", "2", "   0:10:00"})};
    a.blocks << HistoryBlock{1, routeRows({"R20", "A, B", "yes", "4", "  12:00:00"})};
    a.blocks[2].rows << row(4, kWhite, {"R21", "C", "no", "1", "   0:01:00"});
    deliver("Get_history4report_verbose", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    QAbstractItemModel* all = summary();
    QCOMPARE(texts(all), (QList<QStringList>{{"Boats", "#3", "Boat", "R20", "A, B", "yes", "1", "   1:02:05", "5.5"},
                                             {"Fleet", "#2", "", "R20", "A, B", "no", "2", "   0:10:00", "7"},
                                             {"", "#1", "GAZ", "R20", "A, B", "yes", "4", "  12:00:00", ""},
                                             {"", "", "GAZ", "R21", "C", "no", "1", "   0:01:00", ""}}));
    // Group runs: Boats one row, Fleet three; object 1's model and distance over its two rows.
    QCOMPARE(spanOf(all, 0, 0), QStringLiteral("0:0;1:1"));
    QCOMPARE(spanOf(all, 1, 0), QStringLiteral("1:0;3:1"));
    QCOMPARE(spanOf(all, 2, 1), QStringLiteral("2:1;2:1"));
    QCOMPARE(spanOf(all, 2, 2), QStringLiteral("2:2;2:1"));
    QCOMPARE(spanOf(all, 2, 8), QStringLiteral("2:8;2:1"));
    // Object 2 is the second: its group and model cells darker (white by 150: 170).
    QCOMPARE(background(all, 1, 2), QColor(170, 170, 170));
    QVERIFY(!all->index(0, 2).data(Qt::BackgroundRole).isValid());
    QCOMPARE(headerTexts(header()), QStringList({"Group", "Object", "Vehicle model"}) + kVerboseHeads + QStringList{"Distance, km"});
    QCOMPARE(header()->item(0, 2)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0, 2,"));
    QCOMPARE(header()->item(0, 8)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 8, 0, 0) \n"));
    QAbstractItemModel* one = object(2);
    QCOMPARE(texts(one), (QList<QStringList>{{"R20", "A, B", "yes", "4", "  12:00:00", ""}, {"R21", "C", "no", "1", "   0:01:00", ""}}));
    QCOMPARE(spanOf(one, 0, 5), QStringLiteral("0:5;2:1"));
}

void TestReportBodiesRoutes::refusals_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("length"); // of the period, seconds
    QTest::addColumn<bool>("routes");
    QTest::addColumn<QString>("message");
    const QString objects = QStringLiteral("Error|Incorrect objects selection.");
    const QString period = QStringLiteral("Error|Incorrect period.");
    QTest::newRow("16 without an object") << 16 << QList<int>{} << kDay << true << objects;
    QTest::newRow("16 from equal to to") << 16 << QList<int>{41} << 0 << true << period;
    QTest::newRow("16 from after to") << 16 << QList<int>{42} << -60 << true << period;
    QTest::newRow("16 without a route") << 16 << QList<int>{43} << kDay << false << QStringLiteral("Error|Incorrect route selection.");
    QTest::newRow("31 without an object") << 31 << QList<int>{} << kDay << true << objects;
    QTest::newRow("31 from equal to to") << 31 << QList<int>{44} << 0 << true << period;
    QTest::newRow("33 from after to") << 33 << QList<int>{45} << -1 << true << period;
}

void TestReportBodiesRoutes::refusals()
{
    QFETCH(int, report);
    QFETCH(QList<int>, ids);
    QFETCH(int, length);
    QFETCH(bool, routes);
    QFETCH(QString, message);
    routesPrompter.tickAll = routes;
    chooseRoutes();
    routesPrompter.tickAll = true;
    choose(report);
    check(ids);
    period(D0 + 5 * kDay, D0 + 5 * kDay + length);
    const QByteArray command = report == 16 ? "Get_history4report" : ReportRequests::command(report);
    const QByteArray before = sentData(command);
    refresh();
    QCOMPARE(routesPrompter.asked, QStringList{message});
    QCOMPARE(sentData(command), before);
    QVERIFY(!busy());
    chooseRoutes();
}

void TestReportBodiesRoutes::historyMends_data()
{
    QTest::addColumn<QString>("moves");
    QTest::addColumn<QString>("shown");  // the first row of the first object's table at the end
    QTest::addColumn<bool>("dropped");   // the last answer left the tables as they were
    QTest::addColumn<int>("titled");     // the report the title names (0: not checked)
    // 16 asks, the combo goes to 31 before the answer: read as 16 (the event columns).
    QTest::newRow("combo changed before the answer") << "16,combo31,answer" << "R20 - A - Enter|01:00|||" << false << 16;
    // 31 asks, the panel is edited before its first answer: the history asks for objects 1, 2 of
    // the first period and is read as 31 (object 1's distance 2: map order 2, 1).
    QTest::newRow("panel edited before the follow-up") << "31,edit,combo16,first,answer" << "R20(A)|1|2" << false << 31;
    // No request waits for the second answer.
    QTest::newRow("answer with none pending") << "16,answer,answer" << "R20 - A - Enter|01:00|||" << true << 16;
    // The kill clears the waiting history request; its late answer leaves the cancel shown.
    QTest::newRow("kill then late answer") << "31,first,kill,answer" << "Canceled user" << true << 0;
}

void TestReportBodiesRoutes::historyMends()
{
    QFETCH(QString, moves);
    QFETCH(QString, shown);
    QFETCH(bool, dropped);
    QFETCH(int, titled);
    HistoryAnswer a;
    a.blocks << HistoryBlock{1, {row(1, kWhite, kEventHeads), row(3, kWhite, kPlainHeads), row(2, kRed, {"R20 - A - Enter", "01:00", "", "", ""}),
                                 row(4, kWhite, {"R20(A)", "1"})}};
    a.blocks << HistoryBlock{2, {row(1, kWhite, kEventHeads), row(3, kWhite, kPlainHeads), row(4, kEmpty, {"R20(A)", "0"})}};
    const QByteArray command = "Get_history4report";
    QPointer<QAbstractItemModel> before;
    for (const QString& move : moves.split(QLatin1Char(','))) {
        if (move == QLatin1String("16") || move == QLatin1String("31")) {
            choose(move.toInt());
            check({1, 2});
            period(D0, D0 + kDay);
            refresh();
        } else if (move.startsWith(QLatin1String("combo"))) {
            choose(move.mid(5).toInt());
        } else if (move == QLatin1String("edit")) {
            check({9});
            period(D0 + kDay, D0 + 2 * kDay);
        } else if (move == QLatin1String("first")) {
            deliver("Report_31", ReportAnswers::encode(RouteStatAnswer{{{"Fleet", 1}, {"Fleet", 2}}, {1.0, 2.0}, {}}, false));
            // Objects 1, 2 and the period 14.11 to 15.11.2023 of the first request.
            QCOMPARE(sentData(command).left(12).toHex(), QByteArray("000000020000000100000002"));
            QCOMPARE(sentData(command).right(8).toHex(), QByteArray("6552b88065540a00"));
        } else if (move == QLatin1String("kill")) {
            QVERIFY(busy());
            child<QToolButton>("pushKillReport")->click();
            QVERIFY(!busy());
        } else if (move == QLatin1String("answer")) {
            before = object(0);
            deliver(command, ReportAnswers::encode(a));
        }
    }
    QCOMPARE(texts(object(0)).value(0).join(QLatin1Char('|')), shown);
    // A rendered answer replaces the models shown before it: they go from the event loop.
    if (dropped) {
        QCoreApplication::processEvents();
        QVERIFY(!before.isNull());
    } else {
        QTRY_VERIFY(before.isNull());
    }
    if (titled) {
        auto* combo = child<QComboBox>("comboBox");
        QCOMPARE(child<QLabel>("titleReport")->text(), combo->itemText(combo->findData(titled, Qt::UserRole)));
    }
    QVERIFY(bodyWarnings.isEmpty());
    QVERIFY(!busy());
}

void TestReportBodiesRoutes::shortAnswers_data()
{
    QTest::addColumn<int>("report");
    QTest::newRow("16") << 16;
    QTest::newRow("31") << 31;
    QTest::newRow("33") << 33;
}

// Cut at every object boundary and inside the blocks: the objects read whole are shown, every
// other requested object has a "No data" table and summary row, and one warning tells of it.
void TestReportBodiesRoutes::shortAnswers()
{
    QFETCH(int, report);
    const bool verbose = report == 33;
    const QByteArray command = ReportRequests::historyCommand(verbose);
    HistoryAnswer a;
    for (int id : {1, 2, 3})
        a.blocks << HistoryBlock{id, {row(1, kWhite, kEventHeads), row(3, kWhite, verbose ? kVerboseHeads : kPlainHeads),
                                      row(2, kRed, {QStringLiteral("event %1").arg(id), "", "", "", ""}),
                                      row(4, kWhite, verbose ? QStringList{"R20", "A", "yes", QString::number(id), "   0:00:10"}
                                                             : QStringList{"R20(A)", QString::number(id)})}};
    const QByteArray whole = ReportAnswers::encode(a);
    const QList<int> ends = answercuts::blockEnds(a, 4);
    QList<int> cuts{0, 2, 4};
    for (int e : ends)
        cuts << e - 1 << e << e + 3;
    cuts << whole.size() - 1 << whole.size() + 1;
    const int columns = report == 16 ? 5 : report == 31 ? 3 : 6;
    const int first = report == 33 ? 3 : 1;
    for (int cut : cuts) {
        choose(report);
        checkGroups({{"Fleet", {1, 2, 3}}});
        period(D0, D0 + kDay);
        refresh();
        if (report != 16)
            deliver(ReportRequests::command(report), ReportAnswers::encode(RouteStatAnswer{{{"Fleet", 1}, {"Fleet", 2}, {"Fleet", 3}}, {}, {}}, verbose));
        // Report 33 asks in the groups' order (3, 2, 1): whole blocks of 1 and 2 still name
        // objects asked for, the rest follow in request order.
        bodyWarnings.clear();
        const QByteArray bytes = cut <= whole.size() ? whole.left(cut) : whole + QByteArray(cut - whole.size(), '\0');
        deliver(command, bytes);
        int complete = 0;
        for (int e : ends)
            complete += e <= cut ? 1 : 0;
        if (cut > whole.size() - 4 && cut <= whole.size())
            complete = 3; // the final 0 alone missing
        const bool broken = cut != whole.size();
        QCOMPARE(bodyWarnings.size(), broken ? 1 : 0);
        QCOMPARE(child<QComboBox>("comboObjects")->count(), 3);
        QAbstractItemModel* all = summary();
        QCOMPARE(all->rowCount(), 3);
        for (int k = 0; k < 3; ++k) {
            const QString text = all->index(k, first).data().toString();
            if (k < complete) {
                QVERIFY2(text != QLatin1String("No data"), qPrintable(QStringLiteral("cut %1 object %2").arg(cut).arg(k)));
            } else {
                QCOMPARE(text, QStringLiteral("No data"));
                QCOMPARE(spanOf(all, k, first), QStringLiteral("%1:%2;1:%3").arg(k).arg(first).arg(columns));
                QAbstractItemModel* own = object(k);
                QCOMPARE(texts(own).value(0).value(0), QStringLiteral("No data"));
                QCOMPARE(header()->columnCount(), columns);
                all = summary();
            }
        }
    }
}

void TestReportBodiesRoutes::realHistory_data()
{
    QTest::addColumn<int>("report");
    QTest::newRow("16 events") << 16;
    QTest::newRow("31 routes and distances") << 31;
    QTest::newRow("33 verbose with groups") << 33;
}

// The real servers' answers to the page's requests: the first answer read back from the
// request by the report server's job, the history made by the route-check server's kernel.
void TestReportBodiesRoutes::realHistory()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(int, report);
    const bool verbose = report == 33;
    const QByteArray command = ReportRequests::historyCommand(verbose);
    choose(report);
    checkGroups({{"Fleet", {car, van}}});
    period(D0, D0 + 2 * kDay);
    refresh();
    RouteStatAnswer stats;
    if (report != 16) {
        const QByteArray first = reckonAnswer(ReportRequests::command(report));
        QVERIFY(ReportAnswers::decode(first, &stats, verbose).complete);
        // The server read the groups the page sent: both objects under "Fleet".
        QCOMPARE(stats.groups.size(), 2);
        QCOMPARE(stats.distances.size(), 2);
        deliver(ReportRequests::command(report), first);
    }
    const QByteArray bytes = routewatchAnswer(command);
    HistoryAnswer a;
    QVERIFY(answercuts::wholeAndCut(command, bytes, &a, 4));
    QCOMPARE(a.blocks.size(), 2);
    deliver(command, bytes);
    QVERIFY(bodyWarnings.isEmpty());
    // The car passed the gate twice on the first day: its events (16) or route 20 with its
    // cycles (31, 33) and the distance the report server sent for it.
    const int carIndex = child<QComboBox>("comboObjects")->findData(car);
    QVERIFY(carIndex >= 0);
    QAbstractItemModel* one = object(carIndex);
    if (report == 16) {
        QVERIFY(one->rowCount() >= 2);
        QCOMPARE(one->index(0, 0).data().toString(), QStringLiteral("First - Gate - Enter"));
    } else {
        QCOMPARE(one->rowCount(), 1);
        QCOMPARE(one->index(0, verbose ? 3 : 1).data().toString(), QStringLiteral("2"));
        // Map order: the car (smaller id) after the van, so the second distance.
        const double d = stats.distances.value(1);
        QCOMPARE(one->index(0, verbose ? 5 : 2).data().toString(), d > -1 ? QString::number(d, 'g', 6) : QString());
    }
    // Cut at every object boundary: the whole objects, the rest "No data", one warning each time.
    const QList<int> ends = answercuts::blockEnds(a, 4);
    const int first = verbose ? 3 : 1;
    for (int cut : {0, ends.at(0) - 1, ends.at(0), ends.at(1) - 1, ends.at(1)}) {
        refresh();
        if (report != 16)
            deliver(ReportRequests::command(report), reckonAnswer(ReportRequests::command(report)));
        bodyWarnings.clear();
        deliver(command, bytes.left(cut));
        QCOMPARE(bodyWarnings.size(), 1);
        QAbstractItemModel* all = summary();
        QCOMPARE(all->index(all->rowCount() - 1, first).data().toString() == QLatin1String("No data"), cut < ends.at(1));
        if (cut < ends.at(0)) {
            QCOMPARE(all->rowCount(), 2);
            QCOMPARE(all->index(0, first).data().toString(), QStringLiteral("No data"));
        }
    }
}

// Every event empty and every route passed 0 times: no table, no combo entry, no "No data" row.
void TestReportBodiesRoutes::nothingShown()
{
    choose(31);
    check({1, 2});
    period(D0, D0 + kDay);
    refresh();
    deliver("Report_31", ReportAnswers::encode(RouteStatAnswer{{{"Fleet", 1}, {"Fleet", 2}}, {3.0, 4.0}, {}}, false));
    HistoryAnswer a;
    for (int id : {1, 2})
        a.blocks << HistoryBlock{id, {row(1, kWhite, kEventHeads), row(3, kWhite, kPlainHeads), row(2, kEmpty, {"e", "", "", "", ""}),
                                      row(4, kEmpty, {"R20(A)", "0"})}};
    deliver("Get_history4report", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    QVERIFY(!busy());
    QCOMPARE(child<QComboBox>("comboObjects")->count(), 0);
    QCOMPARE(summary()->rowCount(), 0);
    QCOMPARE(object(0)->rowCount(), 0);
}

// A route tree nobody on the page asked for (another plug-in's, or a late one of a lost link)
// opens no route choice; one asked for opens it once.
void TestReportBodiesRoutes::unaskedRouteTreeOpensNothing()
{
    routesPrompter.dialogs = 0;
    deliver("Get_tree_rulecheck", routeTree());
    QCOMPARE(routesPrompter.dialogs, 0);
    chooseRoutes();
    QCOMPARE(routesPrompter.dialogs, 1);
    deliver("Get_tree_rulecheck", routeTree());
    QCOMPARE(routesPrompter.dialogs, 1);
    // Asked, then the link is lost: the request died with it.
    child<QPushButton>("pushButton")->click();
    fixture->host->GetKernelNotifyer()->OnConnectionStateChanged(false, QString());
    deliver("Get_tree_rulecheck", routeTree());
    QCOMPARE(routesPrompter.dialogs, 1);
}

void TestReportBodiesRoutes::viewEmptyListsAll()
{
    reportSettings = {{QStringLiteral("ReportsByRoutes/viewEmpty"), QStringLiteral("true")}};
    fixture.reset();
    start(QStringLiteral("16,31,33"));
    chooseRoutes();
    HistoryAnswer a;
    a.blocks << HistoryBlock{1, {row(1, kWhite, kEventHeads), row(3, kWhite, kPlainHeads), row(2, kEmpty, {"e", "", "", "", ""}),
                                 row(4, kEmpty, {"R20(A)", "0"}), row(4, kWhite, {"R21(B)", "2"})}};
    // 31: the route passed 0 times is listed and takes the distance (its first shown row).
    choose(31);
    check({1});
    period(D0, D0 + kDay);
    refresh();
    deliver("Report_31", ReportAnswers::encode(RouteStatAnswer{{{"Fleet", 1}}, {0.5}, {}}, false));
    deliver("Get_history4report", ReportAnswers::encode(a));
    QCOMPARE(texts(object(0)), (QList<QStringList>{{"R20(A)", "0", "0.5"}, {"R21(B)", "2", ""}}));
    // 16: the empty event is listed, painted as sent (alpha not painted: white).
    choose(16);
    refresh();
    deliver("Get_history4report", ReportAnswers::encode(a));
    QCOMPARE(texts(object(0)), (QList<QStringList>{{"e", "", "", "", ""}}));
    QCOMPARE(background(shown(), 0, 0), QColor(Qt::white));
}

QTEST_MAIN(TestReportBodiesRoutes)
#include "tst_report_bodies_routes.moc"
