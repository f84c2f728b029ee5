// Real answers: each request that the writers make is read by the report server's own job in
// process (ReckonServer on the test database) and by the route-check server's kernel
// (Routewatch), and each answer decodes complete with no byte left, its twin writes the same
// bytes, and every cut of it names the first object not read whole.
// With REPORT_ANSWER_CORPUS set, the answers are also written there as fuzz seeds (a first byte
// picking the layout, then the answer).

#include "plugins/Report/answers/reportrequests.h"
#include "plugins/Report/answers/tests/answercuts.h"
#include "plugins/Report/testing/gateroute.h"
#include "servers/ReckonServer/tests/reportrig.h"
#include "servers/Routewatch/tests/rwrig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <ctime>

namespace {

// 1699920000 is 19675 * 86400, so a time of day is a plain offset from it: D0 + 8 * 3600 is 08:00
// UTC.
constexpr int D0 = 1699920000; // a UTC midnight
constexpr int kDay = 86400;

// The intervals touch, each end being the next start, and both lists get n entries. days(2)
// therefore covers exactly the period D0 to D0 + 2 * kDay that the request heads below ask for;
// the archive has rows on its first day alone.
DateList days(int n)
{
    DateList d;
    for (int i = 0; i < n; ++i) {
        d.starts << D0 + i * kDay;
        d.ends << D0 + (i + 1) * kDay;
    }
    return d;
}

// Three rounds of 20 minutes north at 40 km/h and 10 minutes standing, a row every 30 s, from
// 08:00; the engine (145) runs while moving, the level (150) falls by 1 l a row while moving.
QList<ArchiveRow> rounds(int object, bool ship)
{
    QList<ArchiveRow> rows;
    // Position and level carry over from row to row, so standing rows repeat the last ones. After
    // 120 moving rows y has grown by 396000 and the level has gone from 300 to 180.
    int y = 500000000, level = 300;
    for (int k = 0; k < 180; ++k) {
        // Rows 0 to 39 of each 60 move and rows 40 to 59 stand. The last row, k = 179, is at
        // 09:29:30.
        const bool moving = k % 60 < 40;
        ArchiveRow r;
        r.time = D0 + 8 * 3600 + 30 * k;
        // The id goes into x, so each object drives on a line of its own while y is the same for
        // all at the same k.
        r.x = 300000000 + object;
        if (moving)
            y += 3300;
        r.y = y;
        r.speed = moving ? 40 : 0;
        // The zeros fall on k = 50 (08:25:00, standing) and k = 140 (09:10:00, moving), so one
        // loss of each sort is in the data.
        r.extra.insert(QStringLiteral("sens_13"), k % 90 == 50 ? 0 : 1); // satellite fix, lost once a round and a half
        // The value changes to 5005 at k = 100, 08:50:00, the first standing row of the second
        // round. initTestCase gives that id a row in OpChk_GraphObjs.
        r.extra.insert(QStringLiteral("sens_52"), k < 100 ? 0 : 5005);
        if (ship) {
            for (int s : {117, 121})
                r.extra.insert(QStringLiteral("sens_%1").arg(s), moving ? 0.5 : 0.05);
            for (int s : {162, 163, 164, 165})
                r.extra.insert(QStringLiteral("sens_%1").arg(s), moving ? 900 + k : 0);
        } else {
            r.extra.insert(QStringLiteral("sens_145"), moving ? 1 : 0);
            if (moving)
                --level;
            // One row jumps by 100 and the running level is left alone: k = 120 stores 319 where
            // the level is 219, and the next row stores 218 again.
            r.extra.insert(QStringLiteral("sens_150"), k == 120 ? level + 100 : level);
        }
        rows << r;
    }
    return rows;
}

} // namespace

class TestReportAnswersReal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs once for each row of reckonServer_data, which has written the requests by then; the
    // answer is fetched here, inside the row's own test.
    void reckonServer_data();
    void reckonServer();
    void routeHistory();
    void decodedValues();
    void tailsReadBack();

private:
    // The job's one answer to request, under command.
    QByteArray answer(const QByteArray& command, const QByteArray& request);
    // Does nothing unless REPORT_ANSWER_CORPUS is set, so an ordinary run leaves no files behind.
    void keepSeed(const QByteArray& command, const QByteArray& bytes);

    // Held by pointer so that it can be made in initTestCase after the time zone is set, and given
    // up in cleanupTestCase.
    std::unique_ptr<TestDatabase> tdb;
    // Ids come from the database in initTestCase. Expected values must be built from these fields,
    // never from literal ids.
    int car = 0, other = 0, ship = 0;
};

void TestReportAnswersReal::initTestCase()
{
    // The server's job runs inside this process and shares its time zone. With UTC set before the
    // database and the jobs exist, local midnight and D0 agree, and the day lists are whole local
    // days on any machine.
    qputenv("TZ", "UTC");
    tzset();
    tdb = std::make_unique<TestDatabase>();
    REQUIRE_TEST_DB(*tdb);
    // The columns have to exist before the rows go in, because rounds() fills sens_13, sens_52 and
    // the engine, level and ship columns by name.
    QVERIFY(TestBuild::addSensorColumns(tdb->db(), {13, 52, 55, 117, 121, 145, 150, 162, 163, 164, 165}));
    car = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13, 145, 150});
    other = TestBuild::addObject(tdb->db(), QStringLiteral("van"), QString(), {13});
    ship = TestBuild::addObject(tdb->db(), QStringLiteral("tug"), QString(), {13, 117, 121, 162, 163, 164, 165});
    QVERIFY(insertRows(*tdb, car, rounds(car, false)));
    // The van gets rows 0 to 49 only: one drive of 40 rows and 10 standing rows, ending at
    // 08:24:30. It stops just short of the satellite loss at k = 50 and of the zone at k = 100, so
    // it stands for an object with few events.
    QVERIFY(insertRows(*tdb, other, rounds(other, false).mid(0, 50)));
    QVERIFY(insertRows(*tdb, ship, rounds(ship, true)));
    const QString log = QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                                       "VALUES (?, ?, 0, 0, ?)");
    // Two messages belong to the car and one to object 0. decodedValues depends on this split:
    // report 8 must return the third alone, and the car's card must show the 09:05 message
    // although the one at 10:00 is newer.
    QVERIFY(tdb->exec(log, {D0 + 9 * 3600, car, QStringLiteral("Connection lost {1}")}));
    QVERIFY(tdb->exec(log, {D0 + 9 * 3600 + 300, car, QStringLiteral("Connection restored {2}")}));
    QVERIFY(tdb->exec(log, {D0 + 10 * 3600, 0, QStringLiteral("Server started")}));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Desc\") VALUES (5005, 'Depot')")));
}

// reset() on an empty pointer does nothing, so this also holds when initTestCase stopped before
// making the database.
void TestReportAnswersReal::cleanupTestCase()
{
    tdb.reset();
}

// Exactly one message under the same command counts as an answer. Anything else is logged and
// comes back as an empty array, which callers have to treat as failure.
QByteArray TestReportAnswersReal::answer(const QByteArray& command, const QByteArray& request)
{
    const QList<JobAnswer> a = runJob(*tdb, command, request);
    if (a.size() != 1 || a[0].command != command) {
        qWarning() << command << "answered" << a.size() << "messages";
        return QByteArray();
    }
    return a[0].data;
}

void TestReportAnswersReal::keepSeed(const QByteArray& command, const QByteArray& bytes)
{
    const QString dir = qEnvironmentVariable("REPORT_ANSWER_CORPUS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // The first byte is the command's position in ReportAnswers::commands(), so changing the order
    // of that list gives older seeds another layout.
    const QByteArray seed = QByteArray(1, char(ReportAnswers::commands().indexOf(command))) + bytes;
    // The name holds 12 hex digits of the seed's own hash. The same answer overwrites its file on
    // the next run, while different answers to one command, such as the five kinds of Report_4,
    // each keep a file.
    QFile f(dir + QStringLiteral("/%1-%2").arg(QString::fromLatin1(command),
                                               QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().left(12))));
    // A file that can't be opened is passed over without failing the test, since the seeds are
    // only a by-product.
    if (f.open(QIODevice::WriteOnly))
        f.write(seed);
}

void TestReportAnswersReal::reckonServer_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("objects"); // how many objects the answer's list must hold, -1: no list
    const RequestHead all{D0, D0 + 2 * kDay, {car, other, ship}};
    const RequestHead cars{D0, D0 + 2 * kDay, {car, other}};
    QByteArray b;
    QString e;
    // The writer call stands in the argument list, so it has filled b and e before this body reads
    // them. The row takes its bytes from b at once, because the next call writes into the same
    // array.
    auto row = [&](const char* name, const char* command, bool ok, int objects) {
        if (!ok)
            qWarning() << name << "refused:" << e;
        QTest::newRow(name) << QByteArray(command) << b << objects;
    };
    QList<bool> flags;
    // Sets the 13 even flags and flag 3, 14 of 25.
    for (int i = 0; i < 25; ++i)
        flags << (i % 2 == 0 || i == 3);
    row("1 statistics, every other flag and the zone exits", "Report_1", ReportRequests::report1(all, flags, &b, &e), 3);
    row("2 mileage", "Report_2", ReportRequests::report2(all, MileageRequest{days(2)}, &b, &e), 3);
    row("3 in connection", "Report_3", ReportRequests::report3(all, FuelDaysRequest{days(2)}, &b, &e), 3);
    // The limit of 30 lies below the 40 km/h of the moving rows, so the speeding kind, 0, has runs
    // to report.
    for (int kind = 0; kind <= 4; ++kind) {
        const QByteArray name = "4 actions of kind " + QByteArray::number(kind);
        row(name.constData(), "Report_4", ReportRequests::report4(cars, kind, 30, &b, &e), 2);
    }
    row("5 zones", "Report_5", ReportRequests::report5(all, true, true, &b, &e), 3);
    row("6 patrol", "Report_6", ReportRequests::report6(all, &b, &e), 3);
    // Report 8 is asked without objects, yet its answer still starts with an object list. Hence 0,
    // an empty list to be checked, and not -1.
    row("8 system messages", "Report_8", ReportRequests::report8(RequestHead{D0, D0 + 2 * kDay, {}}, days(2), &b, &e), 0);
    row("9 fuel with addresses", "Report_9", ReportRequests::report9(cars, FuelRequest{days(2), 5, 5, true}, &b, &e), 2);
    // Some commands share a request form, so there is one writer for each pair: report2 for 2 and
    // 12, report3 for 3 and 20, report6 for 6 and 28, report31 for 31 and 33. Only the command
    // tells the server which answer to build.
    row("12 mileage with fuel level", "Report_12", ReportRequests::report2(all, MileageRequest{days(2)}, &b, &e), 3);
    row("13 parking", "Report_13", ReportRequests::report13(all, ParkingRequest{days(2), 60, 60}, &b, &e), 3);
    row("17 ship fuel", "Report_17", ReportRequests::report17(all, days(2), 0.86, &b, &e), 3);
    row("18 ship particulars", "Report_18", ReportRequests::report18(all, days(2), 300, &b, &e), 3);
    row("19 ship motion", "Report_19", ReportRequests::report19(all, days(2), 300, 600, &b, &e), 3);
    row("20 run", "Report_20", ReportRequests::report3(all, FuelDaysRequest{days(2)}, &b, &e), 3);
    // The place lies on the car's own track: ten moving rows add 10 * 3300 = 33000 to y, which the
    // car reaches at k = 9, 08:04:30.
    row("21 accident", "Report_21", ReportRequests::report21(all, 300000000 + car, 500000000 + 33000, 500, &b, &e), 3);
    row("23 consolidated ship report", "Report_23",
        ReportRequests::report23(all, ShipSummaryRequest{days(2), 0.86, false, 0}, &b, &e), 3);
    row("24 interception plans", "Report_24", ReportRequests::report24(D0, D0 + 2 * kDay, &b, &e), -1);
    row("25 graphs", "Report_25",
        ReportRequests::report25(all, GraphRequest{days(2), {true, true, true, true, true, false, false}, 600, false}, &b, &e), 3);
    row("26 idle objects", "Report_26", ReportRequests::report26(all, 3600, &b, &e), 3);
    row("27 revolution bands", "Report_27", ReportRequests::report27(all, RevolutionRequest{true, 0, 2000, 100, 0.828}, &b, &e), 3);
    row("27 revolution samples", "Report_27", ReportRequests::report27(all, RevolutionRequest{false, 0, 2000, 100, 0.828}, &b, &e), 3);
    row("28 alarms", "Report_28", ReportRequests::report6(all, &b, &e), 3);
    // Report 29 takes one object only; its writer refuses a longer list, so this row has a head of
    // its own.
    row("29 distance and speed", "Report_29",
        ReportRequests::report29(RequestHead{D0, D0 + 2 * kDay, {car}},
                                 SensorGraphRequest{true, false, QStringLiteral("Distance, km"), {QStringLiteral("Speed")}, {3}}, &b, &e),
        1);
    row("30 object cards", "Report_30", ReportRequests::report30(all, {QStringLiteral("Id"), QStringLiteral("model")}, &b, &e), 3);
    // A multimap, because a group holds several objects: "fleet" appears twice, once with each id.
    QMultiMap<QString, int> groups;
    groups.insert(QStringLiteral("fleet"), car);
    groups.insert(QStringLiteral("fleet"), other);
    groups.insert(QStringLiteral("boats"), ship);
    row("31 route statistics", "Report_31", ReportRequests::report31(RouteStatRequest{D0, D0 + 2 * kDay, groups, days(2)}, &b, &e), -1);
    row("33 route statistics with models", "Report_33",
        ReportRequests::report31(RouteStatRequest{D0, D0 + 2 * kDay, groups, days(2)}, &b, &e), -1);
    row("32 accounting export", "Report_32", ReportRequests::report32(all, days(2), 0.86, 0, &b, &e), 3);
}

void TestReportAnswersReal::reckonServer()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, request);
    QFETCH(int, objects);
    const QByteArray bytes = answer(command, request);
    QVERIFY(!bytes.isEmpty());
    // The seed is kept before the decoding checks, so an answer that fails them is still there to
    // be studied.
    keepSeed(command, bytes);
    // The list is read with a bare QDataStream instead of the decoder, which makes the count a
    // check that doesn't depend on the code under test.
    if (objects >= 0) {
        // The object list as the server read it from the request.
        QDataStream in(bytes);
        QList<int> ids;
        in >> ids;
        QCOMPARE(ids.size(), objects);
    }
    // "Report_" has seven characters, so "Report_12" gives 12. The number picks the answer type at
    // compile time, which a table row can't carry.
    const int n = command.mid(7).toInt();
    switch (n) {
    case 1: QVERIFY(answercuts::wholeAndCut<Report1Answer>(command, bytes)); break;
    case 2: QVERIFY(answercuts::wholeAndCut<Report2Answer>(command, bytes)); break;
    case 3: QVERIFY(answercuts::wholeAndCut<Report3Answer>(command, bytes)); break;
    case 4: QVERIFY(answercuts::wholeAndCut<Report4Answer>(command, bytes)); break;
    case 5: QVERIFY(answercuts::wholeAndCut<Report5Answer>(command, bytes)); break;
    case 6: QVERIFY(answercuts::wholeAndCut<Report6Answer>(command, bytes)); break;
    case 9: QVERIFY(answercuts::wholeAndCut<Report9Answer>(command, bytes)); break;
    case 12: QVERIFY(answercuts::wholeAndCut<Report12Answer>(command, bytes)); break;
    // Reports 13 and 19 answer in one layout, so they share a type.
    case 13:
    case 19: QVERIFY(answercuts::wholeAndCut<SegmentAnswer>(command, bytes)); break;
    case 17: QVERIFY(answercuts::wholeAndCut<Report17Answer>(command, bytes)); break;
    case 18: QVERIFY(answercuts::wholeAndCut<Report18Answer>(command, bytes)); break;
    case 20: QVERIFY(answercuts::wholeAndCut<Report20Answer>(command, bytes)); break;
    case 21: QVERIFY(answercuts::wholeAndCut<Report21Answer>(command, bytes)); break;
    case 23: QVERIFY(answercuts::wholeAndCut<Report23Answer>(command, bytes)); break;
    case 25: QVERIFY(answercuts::wholeAndCut<Report25Answer>(command, bytes)); break;
    case 26: QVERIFY(answercuts::wholeAndCut<Report26Answer>(command, bytes)); break;
    case 27: QVERIFY(answercuts::wholeAndCut<Report27Answer>(command, bytes)); break;
    case 29: QVERIFY(answercuts::wholeAndCut<Report29Answer>(command, bytes)); break;
    case 30: QVERIFY(answercuts::wholeAndCut<Report30Answer>(command, bytes)); break;
    case 32: QVERIFY(answercuts::wholeAndCut<Report32Answer>(command, bytes)); break;
    // These commands name no answer type here. A report added to the table without a case of its
    // own also lands in this branch.
    default: QVERIFY(answercuts::wholeAndCutSingle(command, bytes)); break; // 8, 24, 28, 31, 33
    }
}

void TestReportAnswersReal::routeHistory()
{
    REQUIRE_TEST_DB(*tdb);
    const int user = TestBuild::addUser(tdb->db(), QStringLiteral("watcher"), QStringLiteral("pw"), true);
    QVERIFY(addGateRoute(*tdb, car));
    // Both commands get the same request; only the command name asks for the plain or the verbose
    // answer. The user and the gate route are made once, before the loop, and serve both passes.
    for (const QByteArray& command : {ReportRequests::historyCommand(false), ReportRequests::historyCommand(true)}) {
        // A new rig for each command starts with no recorded messages, so the count of one below
        // can't include the other pass.
        RwRig rig;
        rig.k->useDatabase(tdb->db());
        // The clock stands a day after the end of the requested period, so the whole period is in
        // the past.
        rig.clock = D0 + 3 * kDay;
        QVERIFY(rig.k->loadMapGObjs());
        QByteArray request;
        QString error;
        QVERIFY2(ReportRequests::history(HistoryRequest{{car, other}, {20}, D0, D0 + 2 * kDay}, &request, &error), qPrintable(error));
        // A copy is handed over, since command is const and is needed unchanged below to find the
        // answer.
        QByteArray c = command;
        rig.k->AdminCommand(c, request, user, nullptr);
        rig.k->waitForHistory();
        // The macro keeps processing events while it waits, up to 30 seconds, so an answer
        // delivered through the event loop still arrives. A plain comparison would look only once.
        QTRY_COMPARE_WITH_TIMEOUT(rig.named(command).size(), 1, 30000);
        const QByteArray bytes = rig.named(command).first().a3;
        keepSeed(command, bytes);
        HistoryAnswer a;
        QVERIFY(answercuts::wholeAndCut(command, bytes, &a, 4));
        // The van has no gate route added here and must still have a block. The blocks follow the
        // order of the request, and checking the size first keeps the indexing below in range.
        QCOMPARE(a.blocks.size(), 2);
        QCOMPARE(a.blocks[0].object, car);
        QCOMPARE(a.blocks[1].object, other);
        // The head rows: kind 1, then kind 3 with the verbose form's five texts.
        QCOMPARE(a.blocks[0].rows.value(0).kind, 1);
        // value() gives a default row when the list is too short, so a missing row fails the
        // comparison instead of stopping the program.
        QCOMPARE(a.blocks[0].rows.value(1).kind, 3);
        QCOMPARE(a.blocks[0].rows.value(1).cells.size(), command.endsWith("verbose") ? 5 : 2);
    }
}

void TestReportAnswersReal::decodedValues()
{
    const RequestHead cars{D0, D0 + 2 * kDay, {car, other}};
    QByteArray request;
    QString error;

    // The one system message, at 10:00.
    QVERIFY(ReportRequests::report8(RequestHead{D0, D0 + 2 * kDay, {}}, days(2), &request, &error));
    Report8Answer messages;
    QVERIFY(ReportAnswers::decode(answer("Report_8", request), &messages).complete);
    // The car's two log rows lie in the same period but carry its id, so they must not appear
    // here.
    QCOMPARE(messages.times, IntList{D0 + 10 * 3600});
    QCOMPARE(messages.texts, QStringList{QStringLiteral("Server started")});

    // Speeding over 30 km/h: the car drives three rounds at 40 km/h with stops between, the van
    // only the first 40 rows of one (its 50 rows end standing).
    QVERIFY(ReportRequests::report4(cars, 0, 30, &request, &error));
    Report4Answer runs;
    QVERIFY(ReportAnswers::decode(answer("Report_4", request), &runs).complete);
    // rowCount takes the object's position in the request, 0 for the car and 1 for the van, not
    // its id.
    QCOMPARE(runs.rowCount(0), 3);
    QCOMPARE(runs.rowCount(1), 1);

    // The car's connection episode: lost ("{1}") at 09:00, restored ("{2}") five minutes later.
    QVERIFY(ReportRequests::report4(cars, 2, 30, &request, &error));
    Report4Answer episodes;
    QVERIFY(ReportAnswers::decode(answer("Report_4", request), &episodes).complete);
    QCOMPARE(episodes.blocks.size(), 2);
    // Lost at 1699952400 and back at 1699952700. The size check above must come first, as
    // blocks[0] is read without a test.
    QCOMPARE(episodes.blocks[0].lostTimes, IntList{D0 + 9 * 3600});
    QCOMPARE(episodes.blocks[0].backTimes, IntList{D0 + 9 * 3600 + 300});
    QCOMPARE(episodes.rowCount(1), 0);

    // The groups come back in the map's stream form: "fleet" before "boats", and of "fleet" the
    // first inserted first; the models of 33 largest id first.
    QMultiMap<QString, int> groups;
    groups.insert(QStringLiteral("fleet"), car);
    groups.insert(QStringLiteral("fleet"), other);
    groups.insert(QStringLiteral("boats"), ship);
    QVERIFY(ReportRequests::report31(RouteStatRequest{D0, D0 + 2 * kDay, groups, days(2)}, &request, &error));
    RouteStatAnswer stats;
    // The last argument tells the decoder to expect the list of models, which the layout of 33 has
    // in addition to that of 31.
    QVERIFY(ReportAnswers::decode(answer("Report_33", request), &stats, true).complete);
    // Compared as a list of pairs, because a map would hide the order. A QMultiMap iterates
    // boats/ship, fleet/other, fleet/car, and the stream form is exactly the reverse.
    QCOMPARE(stats.groups, (MapEntries<QString, qint32>{{"fleet", car}, {"fleet", other}, {"boats", ship}}));
    QCOMPARE(stats.distances.size(), 3);
    QCOMPARE(stats.models.size(), 3);
    // The ids are assigned by the database, so only their order is checked: the first must be
    // larger than the last.
    QVERIFY(stats.models[0].first > stats.models[2].first);

    // The card of the car: its newest message of the period under "last_message".
    QVERIFY(ReportRequests::report30(cars, {QStringLiteral("Id")}, &request, &error));
    Report30Answer cards;
    QVERIFY(ReportAnswers::decode(answer("Report_30", request), &cards).complete);
    QCOMPARE(cards.blocks.size(), 2);
    // "last_message" comes without being asked for, next to the one requested column, and stands
    // first because it sorts after "Id".
    QCOMPARE(cards.blocks[0].values, (MapEntries<QString, QString>{{"last_message", "Connection restored {2}"}, {"Id", QString::number(car)}}));
}

// The fields the server sends back as it read them from the request's tail.
void TestReportAnswersReal::tailsReadBack()
{
    const RequestHead cars{D0, D0 + 2 * kDay, {car, other}};
    QByteArray request;
    QString error;

    // Four flags instead of 25: the list carries its own count. The pattern isn't symmetrical, so
    // a reversed or shifted reading would show.
    QList<bool> flags{false, true, false, true};
    QVERIFY(ReportRequests::report1(cars, flags, &request, &error));
    Report1Answer r1;
    QVERIFY(ReportAnswers::decode(answer("Report_1", request), &r1).complete);
    QCOMPARE(r1.flags, flags);
    // A block has entries for the set flags only, so position and flag number differ: entry 1 is
    // flag 3.
    QCOMPARE(r1.blocks.value(0).size(), 2); // flags 1 and 3
    QCOMPARE(r1.blocks.value(0).value(1).flag, 3);

    QVERIFY(ReportRequests::report4(cars, 3, 90, &request, &error));
    Report4Answer r4;
    QVERIFY(ReportAnswers::decode(answer("Report_4", request), &r4).complete);
    QCOMPARE(r4.kind, 3);

    QVERIFY(ReportRequests::report5(cars, false, true, &request, &error));
    Report5Answer r5;
    QVERIFY(ReportAnswers::decode(answer("Report_5", request), &r5).complete);
    QCOMPARE(r5.showAddress, false);

    QVERIFY(ReportRequests::report9(cars, FuelRequest{days(2), 5, 5, true}, &request, &error));
    Report9Answer r9;
    QVERIFY(ReportAnswers::decode(answer("Report_9", request), &r9).complete);
    QCOMPARE(r9.showAddress, true);
    // With the address flag the coordinates come with every level sample.
    QCOMPARE(r9.blocks.value(0).xs.size(), r9.blocks.value(0).times.size());

    // Only the second and the last of the seven are set, which would expose an order read
    // backwards or a list cut short.
    const QList<bool> curves{false, true, false, false, false, false, true};
    QVERIFY(ReportRequests::report25(cars, GraphRequest{days(2), curves, 900, false}, &request, &error));
    Report25Answer r25;
    QVERIFY(ReportAnswers::decode(answer("Report_25", request), &r25).complete);
    QCOMPARE(r25.curves, curves);
    QCOMPARE(r25.blocks.value(0).river, false);

    QVERIFY(ReportRequests::report26(cars, 5400, &request, &error));
    Report26Answer r26;
    QVERIFY(ReportAnswers::decode(answer("Report_26", request), &r26).complete);
    // The limit travels as a double although it is given in whole seconds, hence 5400.0.
    QCOMPARE(r26.limit, 5400.0);

    QVERIFY(ReportRequests::report27(cars, RevolutionRequest{false, 0, 1000, 5, 0.828}, &request, &error));
    Report27Answer r27;
    QVERIFY(ReportAnswers::decode(answer("Report_27", request), &r27).complete);
    QCOMPARE(r27.statistic, false);

    // With distance as X the sensor supplies the curve and the distance label names no curve, so
    // one sensor must give one caption and one curve.
    const SensorGraphRequest speedByDistance{true, true, QStringLiteral("Distance, km"), {QStringLiteral("Speed")}, {3}};
    QVERIFY(ReportRequests::report29(RequestHead{D0, D0 + 2 * kDay, {car}}, speedByDistance, &request, &error));
    Report29Answer r29;
    QVERIFY(ReportAnswers::decode(answer("Report_29", request), &r29).complete);
    QVERIFY(r29.needDistance && r29.distanceAsX);
    // Distance as X: the sensor captions alone, one curve each.
    QCOMPARE(r29.captions, QStringList{QStringLiteral("Speed")});
    QCOMPARE(r29.blocks.value(0).size(), 1);
}

// This main creates a QCoreApplication, which the event processing in routeHistory's timed wait
// needs, and requires no display.
QTEST_GUILESS_MAIN(TestReportAnswersReal)
#include "tst_report_answers_real.moc"
