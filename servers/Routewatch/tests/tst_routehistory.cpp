// The route history on the test database: event rows and cycles replayed from archived
// positions, the check point chosen by time, missed check points at the end of a period,
// calendar months, and the three requests through the server (worker thread, rights, progress).

#include "servers/Routewatch/routehistory.h"
#include "servers/Routewatch/tests/rwrig.h"

#include "testsupport/testdb.h"

#include <QSqlQuery>

namespace {

// One row of a history reply as the tests decode it. Kind 2 marks the entry and exit rows and kind
// 4 the closing row of a rule with its cycles. Kind 0 is never stored, because in the stream it
// ends an object.
struct Row
{
    int kind = 0;
    bool flag = false;
    quint32 colour = 0;
    QStringList cells;
};

struct ObjectHistory
{
    int object = 0;
    QList<Row> rows;
    // True once the closing zero was read without a stream error. Check it before trusting rows,
    // since a reply cut short can leave a half-read row at the end of the list.
    bool complete = false;
    QList<Row> ofKind(int kind) const
    {
        QList<Row> r;
        for (const Row& x : rows)
            if (x.kind == kind)
                r.append(x);
        return r;
    }
};

// Reads one object and stops right behind its closing zero, so a caller can go on with the next
// object in the same stream. The layout is the object's id, then kind, flag, colour and cells for
// each row, then a kind of 0.
ObjectHistory readOne(QDataStream& s)
{
    ObjectHistory h;
    qint32 id = 0;
    s >> id;
    h.object = id;
    for (;;) {
        qint32 kind = 0;
        s >> kind;
        // QDataStream sets the value to 0 when a read fails, which looks like the closing zero.
        // Testing the status first returns with complete still false.
        if (s.status() != QDataStream::Ok)
            return h;
        if (kind == 0)
            break;
        Row r;
        r.kind = kind;
        qint32 colour = 0;
        s >> r.flag >> colour >> r.cells;
        r.colour = quint32(colour);
        h.rows.append(r);
    }
    h.complete = s.status() == QDataStream::Ok;
    return h;
}

// For replies that hold exactly one object: bytes left over after the closing zero also make the
// history incomplete. A reply with several objects has to go through readOne() instead.
ObjectHistory readHistory(const QByteArray& bytes)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_4_5);
    ObjectHistory h = readOne(s);
    h.complete = h.complete && s.atEnd();
    return h;
}

// Users 1, 3 and 4 exist only where a test inserts them into Connections, with 1 as the
// administrator. Object 7 is the one that route() lists; object 8 is not listed there.
const int kAdmin = 1, kWatcher = 3, kNobody = 4;
const int kObject = 7, kOther = 8;

} // namespace

// Two ways lead to a history here. run() calls RouteHistory directly with the rules and squares
// kept in the maps below; the last two tests store rules in the database, send a command to the
// server and decode what it sent back.
class TestRouteHistory : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row as well as each test, so every row
    // starts with a new database, clock and set of squares.
    void init();
    void cleanup();
    void cyclesPlainAndVerbose();
    void nearestCheckPointByTime_data();
    void nearestCheckPointByTime();
    void missedCheckPoints_data();
    void missedCheckPoints();
    void calendarMonths();
    void historyRouteThroughTheServer_data();
    void historyRouteThroughTheServer();
    void reportWithProgress();

private:
    void position(int object, qint64 t, int x, int y, double satellites = 8);
    Route* route(int id, int type, const QList<RouteSectionData*>& sections, qint64 from, qint64 to);
    ObjectHistory run(int object, bool verbose = false, qint64 now = 0);
    // Passes local copies, so whatever the call does to its arguments stays here. The reply does
    // not come back from this call: wait with waitForHistory(), then look it up with rig->named().
    void command(const QByteArray& name, const QByteArray& data, int user)
    {
        QByteArray c = name, d = data;
        rig->k->AdminCommand(c, d, user, nullptr);
    }
    // The corners run round the square without repeating the first one. The caller owns the
    // result; objects put into the map are deleted by cleanup().
    static GraphObData* square(int id, int x0, int y0, int size)
    {
        auto* o = new GraphObData(GraphObData::Polygone, id);
        o->points = {QPoint(x0, y0), QPoint(x0 + size, y0), QPoint(x0 + size, y0 + size), QPoint(x0, y0 + size)};
        return o;
    }

    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<RwRig> rig;
    // Both maps own their raw pointers until cleanup(). Inserting an id a second time would drop
    // the earlier pointer without deleting it, so use each id once per test.
    QMap<int, Route*> routes;
    QMap<int, GraphObData*> objects;
};

void TestRouteHistory::init()
{
    tdb.reset(new TestDatabase(QStringLiteral("rwhist")));
    rig.reset(new RwRig);
    rig->k->useDatabase(tdb->db());
    // The fixed present for run() and the server: noon on 10 March, so an interval covering 9
    // March is already over.
    rig->clock = RwRig::local(QStringLiteral("2026-03-10 12:00:00"));
    // Check points A, B, C side by side.
    objects.insert(101, square(101, 0, 0, 1000));
    // The gaps between the squares are used too: A covers x 0 to 1000, B 2000 to 3000 and C 4000
    // to 5000, so x 1500 lies in none of them and serves as an exit.
    objects.insert(102, square(102, 2000, 0, 1000));
    objects.insert(103, square(103, 4000, 0, 1000));
}

void TestRouteHistory::cleanup()
{
    qDeleteAll(routes);
    // qDeleteAll() leaves the dead pointers in the map; without clear() the next test would hand
    // them to RouteHistory.
    routes.clear();
    qDeleteAll(objects);
    objects.clear();
    // The server was given this database's connection, so it goes before the database does.
    rig.reset();
    tdb.reset();
}

void TestRouteHistory::position(int object, qint64 t, int x, int y, double satellites)
{
    // A failed QVERIFY returns from this helper only. The test is marked as failed but its next
    // lines still run.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.master_table (time_unix, id_object, sens_1, sens_2, sens_13)"
                                     " VALUES (?, ?, ?, ?, ?)"),
                      {t, object, x, y, satellites}));
}

// Builds a rule in memory only, without a database row, and leaves it to the routes map. The
// description, R20 for id 20, is the name that the expected cells begin with.
Route* TestRouteHistory::route(int id, int type, const QList<RouteSectionData*>& sections, qint64 from, qint64 to)
{
    auto* r = new Route(id);
    r->desc = QStringLiteral("R%1").arg(id);
    r->modeCheck = 1;
    r->checkTimeType = type;
    r->tStart = quint32(from);
    r->tStop = quint32(to);
    r->objects = {kObject};
    r->sections = sections;
    routes.insert(id, r);
    return r;
}

// Writes one object's history into a buffer and decodes it again, with no server or worker thread
// involved. A now of 0 means the rig's clock.
ObjectHistory TestRouteHistory::run(int object, bool verbose, qint64 now)
{
    RouteHistory h(tdb->db(), now ? now : rig->clock, {});
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The same version as in readHistory(); the stream does not record it, so both ends have to
    // agree.
    out.setVersion(QDataStream::Qt_4_5);
    if (verbose)
        h.getHistoryCommonVerbose(out, object, routes, objects, nullptr);
    else
        h.getHistoryCommon(out, object, routes, objects, nullptr);
    return readHistory(bytes);
}

// The visits are A 01:00, B 02:00, A 03:00, C 03:16:40 and B 04:02:05. One cycle is expected,
// lasting 3725 s or 1:02:05, which is the time from the second A to the last B. So coming back to
// A before C starts the cycle anew, and C may come before B.
void TestRouteHistory::cyclesPlainAndVerbose()
{
    REQUIRE_TEST_DB(*tdb);
    const qint64 day = RwRig::local(QStringLiteral("2026-03-09 00:00:00"));
    route(20, RouteData::EveryDay,
          {RwRig::section(1, QStringLiteral("A"), {101}, -1, -1), RwRig::section(2, QStringLiteral("B"), {102}, -1, -1),
           RwRig::section(3, QStringLiteral("C"), {103}, -1, -1)},
          day, day + 86400);
    // Inside 1, 2, 1 again, 3, then 2: each entry followed by a position between the points.
    const qint64 t3 = day + 3 * 3600;
    // Start time and x of each visit; y is 500 throughout. The position without satellites added
    // after the loop has A's coordinates, so counting it would break the ten events expected
    // below.
    const QList<QPair<qint64, int>> visits{
        {day + 3600, 500}, {day + 2 * 3600, 2500}, {t3, 500}, {t3 + 1000, 4500}, {t3 + 3725, 2500}};
    for (const auto& v : visits) {
        position(kObject, v.first, v.second, 500);
        position(kObject, v.first + 60, 1500, 500);
    }
    // No satellites: never in a check point.
    position(kObject, day + 50000, 500, 500, 0);

    const ObjectHistory plain = run(kObject);
    QVERIFY(plain.complete);
    QCOMPARE(plain.object, kObject);
    QCOMPARE(plain.rows.first().kind, 1);
    QCOMPARE(plain.rows.first().cells.size(), 5);
    QCOMPARE(plain.rows.at(1).cells, (QStringList{"Route (sectors)", "Num cycles"}));
    const QList<Row> events = plain.ofKind(2);
    QCOMPARE(events.size(), 10); // five entries, five exits
    QCOMPARE(events.first().cells.first(), QStringLiteral("R20 - A - Enter"));
    QVERIFY(events.first().cells.contains(QStringLiteral("Вход в зону наблюдения. {58}")));
    QCOMPARE(events.at(1).cells.first(), QStringLiteral("R20 - A - Output"));
    QCOMPARE(plain.ofKind(4).size(), 1);
    QCOMPARE(plain.ofKind(4).first().cells, (QStringList{"R20(A, B, C)", "1"}));
    QCOMPARE(plain.ofKind(4).first().colour, 0xffffffffu);

    // The verbose closing row splits name and check points into two cells and adds whether the
    // rule lists the object, then the cycles and the cycle time. The plain row has only the joined
    // name and the cycles.
    const ObjectHistory verbose = run(kObject, true);
    QVERIFY(verbose.complete);
    QCOMPARE(verbose.ofKind(4).first().cells,
             (QStringList{"R20", "A, B, C", "yes", "1", QStringLiteral("   1:02:05")}));
    // The object not listed by the rule, and no visit at all: no cycle, alpha 0.
    const ObjectHistory other = run(kOther, true);
    QCOMPARE(other.ofKind(4).first().cells.at(2), QStringLiteral("no"));
    QCOMPARE(other.ofKind(4).first().cells.at(3), QStringLiteral("0"));
    QCOMPARE(other.ofKind(4).first().colour, 0x00ffffffu);
    // Check points without schedule never entered: one entry and one exit row each.
    QCOMPARE(other.ofKind(2).size(), 6);
}

void TestRouteHistory::nearestCheckPointByTime_data()
{
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("entered");
    // Both points cover the position; A is due 08:00-08:30, B 10:00-10:30 (tolerances 5 min).
    QTest::newRow("early for A: distance to A's entry") << "07:00:00" << "A";
    // 08:50 is 20 minutes after A's exit and 70 before B's entry. At 09:40 the two distances are
    // swapped, and at 09:15 both are 45 minutes, where the earlier section wins.
    QTest::newRow("between: nearer A's exit") << "08:50:00" << "A";
    QTest::newRow("between: nearer B's entry") << "09:40:00" << "B";
    QTest::newRow("equal distance: the first") << "09:15:00" << "A";
    QTest::newRow("late for both: nearer B's exit") << "12:00:00" << "B";
}

void TestRouteHistory::nearestCheckPointByTime()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QString, at);
    QFETCH(QString, entered);
    // The same square as 101, so the position is inside both check points and only its time can
    // decide between them.
    objects.insert(104, square(104, 0, 0, 1000));
    const qint64 day = RwRig::local(QStringLiteral("2026-03-09 00:00:00"));
    // Section times are seconds from midnight: 8 * 3600 + 1800 is 08:30.
    route(20, RouteData::EveryDay,
          {RwRig::section(1, QStringLiteral("A"), {101}, 8 * 3600, 8 * 3600 + 1800),
           RwRig::section(2, QStringLiteral("B"), {104}, 10 * 3600, 10 * 3600 + 1800)},
          day, day + 86400);
    position(kObject, RwRig::local(QStringLiteral("2026-03-09 ") + at), 500, 500);
    const QList<Row> events = run(kObject).ofKind(2);
    // Keeps first() below from being called on an empty list.
    QVERIFY(!events.isEmpty());
    QCOMPARE(events.first().cells.first(), QStringLiteral("R20 - %1 - Enter").arg(entered));
}

// An offset of 3600 puts now at 10:00, an hour after the interval ended; -1 puts it at 08:59:59,
// still inside. The verdict is the text expected in the last cell of the exit row.
void TestRouteHistory::missedCheckPoints_data()
{
    QTest::addColumn<int>("nowOffset"); // now against the end of the interval
    QTest::addColumn<bool>("gap");      // the record before the last lies beyond the time-out
    QTest::addColumn<QString>("verdict");
    // The interval ends at 09:00, inside the window 08:00-10:00.
    QTest::newRow("interval over") << 3600 << false << QStringLiteral("Отставание от графика. ");
    QTest::newRow("interval over, connection lost") << 3600 << true << QStringLiteral("Неопределенное. ");
    // Still running: judged by the current deviation, an hour before the exit is due.
    QTest::newRow("interval still running") << -1 << false << QString();
}

void TestRouteHistory::missedCheckPoints()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(int, nowOffset);
    QFETCH(bool, gap);
    QFETCH(QString, verdict);
    const qint64 day = RwRig::local(QStringLiteral("2026-03-09 00:00:00"));
    const qint64 to = day + 9 * 3600;
    route(20, RouteData::EveryDay, {RwRig::section(1, QStringLiteral("A"), {101}, 8 * 3600, 10 * 3600)}, day, to);
    // Positions never in the check point.
    position(kObject, day + 3600, 9000, 9000);
    // The last record is at 08:59:10. The one before it is at 02:00 with the gap, almost seven
    // hours earlier, or at 08:58:20 without it, only 50 s earlier. The long silence after the
    // 01:00 record in the second case does not change the verdict.
    position(kObject, gap ? day + 7200 : to - 100, 9000, 9000);
    position(kObject, to - 50, 9000, 9000);
    const ObjectHistory h = run(kObject, false, to + nowOffset);
    QVERIFY(h.complete);
    const QList<Row> events = h.ofKind(2);
    // A check point that was never entered still gives both rows, and both carry the flag.
    QCOMPARE(events.size(), 2); // entry and exit
    QCOMPARE(events.at(0).cells.first(), QStringLiteral("R20 - A - Enter"));
    QCOMPARE(events.at(1).cells.first(), QStringLiteral("R20 - A - Output"));
    QCOMPARE(events.at(1).cells.last(), verdict);
    QVERIFY(events.at(0).flag && events.at(1).flag);
    QCOMPARE(h.ofKind(4).first().cells.last(), QStringLiteral("0"));
}

void TestRouteHistory::calendarMonths()
{
    REQUIRE_TEST_DB(*tdb);
    // Due on the first of every month, 01:00-02:00; January to March: three missed windows, each
    // on the first of its month.
    const qint64 from = RwRig::local(QStringLiteral("2026-01-01 00:00:00"));
    const qint64 to = RwRig::local(QStringLiteral("2026-03-31 00:00:00"));
    // No positions are stored, so every window is missed. The interval runs past the rig's clock
    // of 10 March, but the window of 1 March has already closed by then. Stepping by a fixed 31
    // days would fail here: from 1 February it lands on 4 March.
    route(20, RouteData::Monthly, {RwRig::section(1, QStringLiteral("A"), {101}, 3600, 7200, 0)}, from, to);
    const QList<Row> events = run(kObject).ofKind(2);
    QStringList windows;
    for (const Row& r : events)
        if (r.cells.first().endsWith(QLatin1String("Output")))
            windows.append(r.cells.at(1));
    // An exit row shows the exit window (no tolerance here).
    QCOMPARE(windows, (QStringList{"02:00:00 01.01.26 - 02:00:00 01.01.26", "02:00:00 01.02.26 - 02:00:00 01.02.26",
                                   "02:00:00 01.03.26 - 02:00:00 01.03.26"}));
}

void TestRouteHistory::historyRouteThroughTheServer_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<bool>("seen");
    QTest::newRow("administrator") << kAdmin << true;
    QTest::newRow("201 on the object and the layer") << kWatcher << true;
    QTest::newRow("no right") << kNobody << false;
}

// A user without rights still gets exactly one well-formed answer with the object's id, only
// without any rule in it.
void TestRouteHistory::historyRouteThroughTheServer()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(int, user);
    QFETCH(bool, seen);
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES (1, 'a', true),"
                                     " (3, 'w', false), (4, 'n', false)")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (20, 2, 'Gate rule')")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 3, 20, 201), (1, 3, 7, 201)")));
    // In force for an hour, with its frozen check point; the server's own graphic objects know
    // nothing of it, the frozen copy decides.
    const qint64 start = rig->clock - 3600;
    QByteArray sections = body([](QDataStream& s) {
        std::unique_ptr<RouteSectionData> a(RwRig::section(1, QStringLiteral("Gate"), {101}, -1, -1));
        s << qint32(1) << static_cast<const RouteSectionData*>(a.get());
    });
    // A bool before each object says that one follows; the final false ends the list.
    QByteArray frozen = body([&](QDataStream& s) { s << true << static_cast<const GraphObData*>(objects.value(101)) << false; });
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\", \"T_start\","
                                     " \"Sections\", \"GraphObjs\") VALUES (20, 1, '{7}', ?, ?, ?),"
                                     " (20, 1, '{7}', ?, ?, ?)"),
                      {start, sections, frozen, start - 7200, sections, frozen}));
    // Closes the second row ten seconds before the first one starts. It is found by its T_start,
    // so this value has to match the one inserted above. The single closing row expected below
    // shows that the earlier period is left out.
    QVERIFY(tdb->exec(QStringLiteral("UPDATE \"OpChk_Routes\" SET \"T_stop\" = ? WHERE \"T_start\" = ?"), {start - 10, start - 7200}));
    position(kObject, start + 600, 500, 500);
    position(kObject, start + 700, 1500, 500);
    command("Get_history_route", body([](QDataStream& s) { s << qint32(kObject); }), user);
    // The answer is produced on the worker thread; looking for it before this returns could find
    // nothing.
    rig->k->waitForHistory();
    const QList<SentAction> answers = rig->named("Get_history_route");
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().id, user);
    const ObjectHistory h = readHistory(answers.first().a3);
    QVERIFY(h.complete);
    QCOMPARE(h.object, kObject);
    QCOMPARE(h.ofKind(4).size(), seen ? 1 : 0);
    if (seen) {
        QCOMPARE(h.ofKind(2).size(), 2);
        QCOMPARE(h.ofKind(2).first().cells.first(), QStringLiteral("Gate rule - Gate - Enter"));
        QCOMPARE(h.ofKind(4).first().cells, (QStringList{"Gate rule(Gate)", "1"}));
    }
}

// Asks for three objects and three rules with one forbidden of each, and expects the reply and the
// progress to cover only the remaining two by two.
void TestRouteHistory::reportWithProgress()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES (3, 'w', false)")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES"
                                     " (20, 2, 'First'), (21, 2, 'Second'), (22, 2, 'Hidden'), (30, 1, 'Shapes')")));
    // The watcher sees objects 7 and 8 and rules 20 and 21, not object 9 nor rule 22.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 3, 20, 201), (2, 3, 21, 205),"
                                     " (1, 3, 7, 201), (1, 3, 8, 201)")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\")"
                                     " VALUES (101, 30, 3, 'sq', '[(0, 0),(1000, 0),(1000, 1000),(0, 1000)]')")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\")"
                                     " VALUES (20, 0, '{7}'), (21, 0, '{8}'), (22, 0, '{7}')")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"N_section\", \"Desc\", \"Id_graphobjs\")"
                                     " VALUES (20, 1, 'Gate', '{101}'), (21, 1, 'Yard', '{101}'), (22, 1, 'Secret', '{101}')")));
    // Has to come after the insert above: these rules have no frozen copy, so the server needs
    // square 101 from its own graphic objects.
    QVERIFY(rig->k->loadMapGObjs());
    const qint64 from = rig->clock - 7200, to = rig->clock - 3600;
    position(kObject, from + 100, 500, 500);
    position(kObject, from + 200, 1500, 500);
    // The forbidden object 9 stands between the allowed ones, so the test also shows that leaving
    // it out keeps the order of the others.
    command("Get_history4report_verbose",
            body([&](QDataStream& s) { s << QList<int>{kObject, 9, kOther} << QList<int>{20, 21, 22} << qint32(from) << qint32(to); }),
            kWatcher);
    rig->k->waitForHistory();
    QList<QList<int>> progress;
    for (const SentAction& a : rig->named("Progress")) {
        QCOMPARE(a.id, kWatcher);
        QDataStream s(a.a3);
        s.setVersion(QDataStream::Qt_4_5);
        qint32 all = 0, step = 0, percent = 0;
        s >> all >> step >> percent;
        progress.append({all, step, percent});
    }
    // Total, step and percent. The total is 2 objects times 2 rules, so what the user may not see
    // is removed before counting; otherwise it would be 9. Each object reports at 0 and 50
    // percent, and the step moves on by its two rules.
    QCOMPARE(progress, (QList<QList<int>>{{4, 0, 0}, {4, 0, 50}, {4, 2, 0}, {4, 2, 50}}));
    const QList<SentAction> answers = rig->named("Get_history4report_verbose");
    QCOMPARE(answers.size(), 1);
    QDataStream s(answers.first().a3);
    s.setVersion(QDataStream::Qt_4_5);
    // Both objects and the closing zero lie in one stream, so the order of these reads has to
    // follow the reply.
    const ObjectHistory first = readOne(s);
    const ObjectHistory second = readOne(s);
    qint32 end = -1;
    s >> end;
    QCOMPARE(end, 0);
    QVERIFY(s.atEnd());
    QCOMPARE(first.object, kObject);
    QCOMPARE(second.object, kOther);
    // Two rules for each: 7 entered the gate once (one cycle), and is listed only by rule 20.
    const QList<Row> sums = first.ofKind(4);
    QCOMPARE(sums.size(), 2);
    QCOMPARE(sums.at(0).cells.mid(0, 4), (QStringList{"First", "Gate", "yes", "1"}));
    // Object 7 is not listed by rule 21, yet its visit to the shared square counts as a cycle: the
    // listing and the count are independent. The cycle time in the fifth cell is left out of these
    // comparisons.
    QCOMPARE(sums.at(1).cells.mid(0, 4), (QStringList{"Second", "Yard", "no", "1"}));
    QCOMPARE(second.ofKind(4).at(1).cells.mid(0, 4), (QStringList{"Second", "Yard", "yes", "0"}));
}

ROUTEWATCH_TEST_MAIN(TestRouteHistory)
#include "tst_routehistory.moc"
