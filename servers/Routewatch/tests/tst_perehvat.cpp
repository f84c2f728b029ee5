// Interception plans on the test database: the default plan, closings and their lateness, patrol
// changes, run comments, switching plans on and off, and who may do what.

#include "servers/Routewatch/tests/rwrig.h"

#include "testsupport/heldtransaction.h"
#include "testsupport/testdb.h"

#include <QSqlQuery>

namespace {

// These ids are the "Connections" rows that seed() inserts, and its "Person_Setup" rows give users
// 2 and 3 their rights by the same numbers, so a change here has to be made in that SQL as well.
const int kAdmin = 1, kEditor = 2, kObserver = 3, kNobody = 4;
// Many queries below spell out 50 and 51 as literals instead of binding these constants; both
// sides have to stay equal.
const int kPlan = 50, kOddPlan = 51;

// One record of the closed-section list. The lateness is signed: seconds past the plan's limit,
// negative when the section was closed before the limit ran out.
struct Closed
{
    int plan = 0, section = 0;
    QString patrol;
    int closed = 0, lateness = 0;
};

// A closed-section list: records while the marker is true; false ends it.
QList<Closed> readClosed(const QByteArray& bytes, bool* complete = nullptr)
{
    // An empty array and the single byte 00 both give an empty list, so a missing answer looks
    // like an answer without closings. Callers that must tell them apart pass the complete flag.
    QDataStream s(bytes);
    // The version fixes how strings and lists are laid out, so it has to equal the one used on the
    // writing side; the frames and streams in these tests use the same one.
    s.setVersion(QDataStream::Qt_4_5);
    QList<Closed> list;
    bool more = false;
    // The marker is read before the first record and again after each one. The status check ends
    // the loop if the data runs out, since a record cut short leaves no usable marker behind it.
    for (s >> more; more && s.status() == QDataStream::Ok; s >> more) {
        Closed c;
        qint32 plan = 0, section = 0, closed = 0, lateness = 0;
        // This is the wire order of a record: plan, section, patrol, closing time, lateness.
        // Swapping two of the integers would still read without error and only give wrong values.
        s >> plan >> section >> c.patrol >> closed >> lateness;
        c.plan = plan;
        c.section = section;
        c.closed = closed;
        c.lateness = lateness;
        list.append(c);
    }
    // Complete means that the false marker was really read and nothing follows it. An answer with
    // a trailing reason fails this, which is why twoOperatorsOnOneSection() reads that part by
    // hand.
    if (complete)
        *complete = s.status() == QDataStream::Ok && !more && s.atEnd();
    return list;
}

} // namespace

// QtTest calls init() and cleanup() around each test function, and for the data-driven ones around
// each row, so every row starts from its own database and server rig and no row sees closings left
// by another.
class TestPerehvat : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void defaultPlanOnEmptyBase();
    void defaultPlanIsWhole();
    void defaultPlanBesideAnotherInstance();
    void closing_data();
    void closing();
    void closingRights_data();
    void closingRights();
    void twoOperatorsOnOneSection_data();
    void twoOperatorsOnOneSection();
    void comments();
    void commentBesideAnotherInstance();
    void switchOffClosesTheRun_data();
    void switchOffClosesTheRun();
    void treeAndStatesAfterGet();

private:
    bool seed();
    void command(const QByteArray& name, const QByteArray& data, int user);
    QList<SentAction> answers(const QByteArray& name) const { return rig->named(name); }
    // Takes the payload of the last answer sent under this name, or an empty array if there was
    // none. Tests that need one particular answer call rig->clear() first, so that older ones
    // can't be picked up.
    QByteArray answerOf(const QByteArray& name) const
    {
        const QList<SentAction> a = rig->named(name);
        return a.isEmpty() ? QByteArray() : a.last().a3;
    }
    // Also serves to read a single integer such as a layer id. A query that yields no value counts
    // as 0, because an invalid QVariant converts to 0.
    int count(const QString& sql, const QVariantList& binds = {}) { return tdb->scalar(sql, binds).toInt(); }
    void switchPlan(int mode, int user);

    // The rig works on the database handle owned here. Members are destroyed in reverse order of
    // declaration, so declaring the rig second lets it go first, as cleanup() also does
    // explicitly.
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<RwRig> rig;
};

void TestPerehvat::init()
{
    // The database has to exist before the rig, whose k is given its handle two lines further on.
    tdb.reset(new TestDatabase(QStringLiteral("rwplan")));
    rig.reset(new RwRig);
    rig->k->useDatabase(tdb->db());
    // The clock stands still until a test moves it, so expected closing times and lateness can be
    // computed exactly from rig->clock.
    rig->clock = RwRig::local(QStringLiteral("2026-03-10 12:00:00"));
}

void TestPerehvat::cleanup()
{
    // The rig goes first because its k still holds the handle of the database that is dropped
    // next.
    rig.reset();
    tdb.reset();
}

void TestPerehvat::command(const QByteArray& name, const QByteArray& data, int user)
{
    // AdminCommand() gets local copies, so the arrays of the caller stay as they were whatever the
    // call does with its arguments.
    QByteArray c = name;
    QByteArray d = data;
    rig->k->AdminCommand(c, d, user, nullptr);
}

// Users 1 (administrator), 2 (205 on plan 50), 3 (201 on plan 50), 4 (nothing). Plans: 50 "Plan A"
// with sections 0 and 1 and a limit of 10 minutes; 51, whose name holds the comment separator.
bool TestPerehvat::seed()
{
    // The &= operator does not short-circuit: the later statements still run after a failed one,
    // and the result is true only if all of them succeeded.
    bool ok = true;
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES (1, 'a', true),"
                                   " (2, 'e', false), (3, 'o', false), (4, 'n', false)"));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES"
                                   " (50, 3, 'Plan A'), (51, 3, 'Plan ^^^ B')"));
    // The columns used here are the user in second place, the object in third and the right in
    // last. User 4 has no row at all, and neither has user 1, whose access rests on the Admin flag
    // alone.
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 2, 50, 205), (2, 3, 50, 201), (2, 2, 51, 205)"));
    // For these plans "Objects" holds the time limit in minutes: 10 on plan 50 gives the 600
    // seconds that closing_data() and treeAndStatesAfterGet() subtract.
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\")"
                                   " VALUES (50, 4, '{10}'), (51, 4, '{15}')"));
    // Only plan 50 gets sections. The tests that store a closing therefore use plan 50, while plan
    // 51 serves for comments and for refused requests.
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"N_section\", \"Desc\") VALUES"
                                   " (50, 0, 'p0'), (50, 1, 'p1')"));
    // Must come after the inserts, as it fills mapPerehvat from the tables. Tests then dereference
    // mapPerehvat.value(kPlan), which would be a null pointer if the plan had not been loaded.
    ok &= rig->k->loadMapRoutes(rig->k->mapPerehvat, 3, {});
    return ok;
}

void TestPerehvat::switchPlan(int mode, int user)
{
    // The frame holds the mode, the list of plans to switch and one more plan id. Mode 1 switches
    // on and 0 switches off; the result is answered under "Set_check_mode", not under this name.
    command("Set_perehvat_onoff", body([&](QDataStream& s) { s << qint32(mode) << QList<int>{kPlan} << qint32(kPlan); }),
            user);
}

void TestPerehvat::defaultPlanOnEmptyBase()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\") VALUES (2, 'e')")));
    // The right is given on layer 3, the parent of the plans, and not on any plan. The new plan
    // can only be shown with rights if it takes them over from there.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 2, 3, 205)")));
    command("Get_perehvat", QByteArray(), kEditor);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Layers\" WHERE \"Id_parent\" = 3")), 1);
    // The new layer took the root's rights: the supervisor reads them again.
    QCOMPARE(rig->notices("SavedPersonConfig"), 1);
    const int layer = count(QStringLiteral("SELECT \"Id\" FROM \"OpChk_Layers\" WHERE \"Id_parent\" = 3"));
    QVERIFY(layer > 4);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Desc\" FROM \"OpChk_Layers\" WHERE \"Id\" = ?"), {layer}).toString(),
             QStringLiteral("for gen control"));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"Id_layer\" = ? AND \"Check_time_type\" = 4"
                                  " AND \"Objects\" = '{15}'"),
                   {layer}),
             1);
    // The tree answer in its whole form: the new layer with the rights it took from the root, its
    // (empty) subtree, the plan, then the root's own empty content.
    QDataStream a(answerOf("Get_perehvat"));
    a.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0, id = 0, flags = 0, kids = -1;
    QString name, reason, result;
    bool has = false;
    // A node is laid out as id, name, rights flags, number of children and a flag telling whether
    // content follows. If it does, the plan, its reason and its result come next.
    a >> n >> id >> name >> flags >> kids >> has;
    QCOMPARE(n, 1);
    QCOMPARE(id, layer);
    QCOMPARE(name, QStringLiteral("for gen control"));
    // Right 205 shows as 3 here; treeAndStatesAfterGet() expects 1 for a user with 201 and 0 for a
    // user without a right on the plan.
    QCOMPARE(flags, 3);
    QCOMPARE(kids, 0);
    QVERIFY(has);
    // The stream operator sets this pointer to an object that the reader then owns, hence the
    // delete below.
    RouteData* plan = nullptr;
    a >> plan >> reason >> result;
    QVERIFY(plan);
    QCOMPARE(plan->checkTimeType, 4);
    QCOMPARE(plan->objects, QList<int>{15});
    delete plan;
    QVERIFY(reason.isEmpty() && result.isEmpty());
    // This last flag belongs to the root itself: false, as the root has no content of its own.
    // With it the answer must end, which the atEnd() check confirms.
    a >> has;
    QVERIFY(!has);
    QCOMPARE(a.status(), QDataStream::Ok);
    QVERIFY(a.atEnd());
    // Then the plan's closings, none.
    QCOMPARE(answers("Update_sects_perehvat").size(), 1);
    // A lone false marker: the list was sent but holds no record.
    QCOMPARE(answerOf("Update_sects_perehvat").toHex(), QByteArray("00"));
    // A second request finds the plan and makes no other.
    command("Get_perehvat", QByteArray(), kEditor);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Layers\" WHERE \"Id_parent\" = 3")), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\"")), 1);
}

// The plan's layer and its plan row are made together: a refused row leaves no layer, which
// would pass for the plan on every later request, and the next request makes the plan whole.
void TestPerehvat::defaultPlanIsWhole()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\") VALUES (2, 'e')")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 2, 3, 205)")));
    // Only the second of the two inserts is made to fail. The layer insert before it succeeds on
    // its own, so the zero count below shows that it was rolled back.
    QVERIFY(tdb->failWrites(QStringLiteral("\"OpChk_Routes\"")));
    command("Get_perehvat", QByteArray(), kEditor);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Layers\" WHERE \"Id_parent\" = 3")), 0);
    // The rights copied to the new layer have to vanish with it; the only row left is the one this
    // test inserted for layer 3.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_object\" <> 3")), 0);
    QVERIFY(rig->k->mapPerehvat.isEmpty());
    QCOMPARE(rig->notices("SavedPersonConfig"), 0);
    QDataStream a(answerOf("Get_perehvat"));
    a.setVersion(QDataStream::Qt_4_5);
    qint32 n = -1;
    a >> n;
    QCOMPARE(n, 0); // no plan shown that is not stored
    QVERIFY(tdb->allowWrites(QStringLiteral("\"OpChk_Routes\"")));
    command("Get_perehvat", QByteArray(), kEditor);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Layers\" WHERE \"Id_parent\" = 3")), 1);
    // The join proves more than two separate counts would: the one plan row belongs to the one
    // layer below 3.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" r JOIN \"OpChk_Layers\" l"
                                  " ON l.\"Id\" = r.\"Id_layer\" WHERE l.\"Id_parent\" = 3 AND r.\"Check_time_type\" = 4")),
             1);
}

// Another instance makes the default plan in a transaction not yet committed while a request here
// finds no plan: this one waits for it and shows that plan, so that there are not two.
void TestPerehvat::defaultPlanBesideAnotherInstance()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\") VALUES (2, 'e')")));
    // The right on layer 60 is stored beforehand, because the other instance is played by plain
    // SQL that copies no rights from the root.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 2, 3, 205), (2, 2, 60, 205)")));
    bool waited = false;
    {
        // The first statement locks the row of layer 3. The request below has to wait on that lock
        // before it decides that no plan exists; otherwise it would not see the uncommitted layer
        // 60 and would add a second one.
        HeldTransaction other(*tdb, {QStringLiteral("SELECT 1 FROM \"OpChk_Layers\" WHERE \"Id\" = 3 FOR UPDATE"),
                                     QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\", \"Is_checkable\")"
                                                    " VALUES (60, 3, 'for gen control', true)"),
                                     QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\")"
                                                    " VALUES (60, 4, '{15}')")});
        QVERIFY(other.waitHeld());
        command("Get_perehvat", QByteArray(), kEditor);
        waited = other.finish();
    }
    // Counted after the block, when the other transaction is over and its rows are visible. One
    // layer and one plan row mean that the request added nothing.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Layers\" WHERE \"Id_parent\" = 3")), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\"")), 1);
    QDataStream a(answerOf("Get_perehvat"));
    a.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0, id = 0;
    a >> n >> id;
    QCOMPARE(n, 1);
    QCOMPARE(id, 60);
    QVERIFY(rig->k->mapPerehvat.contains(60));
    // The counts alone would also hold if the request had met no lock, so the test insists that it
    // really waited.
    QVERIFY(waited);
}

void TestPerehvat::closing_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("after");      // seconds after the switch-on when closed
    QTest::addColumn<int>("lateness");   // reported with the closing
    QTest::addColumn<int>("reloaded");   // records a reload of the states reports
    // The limit of plan 50 is 10 minutes, so lateness is the seconds since the switch-on minus
    // 600: 600 gives 0, 540 gives -60 and 725 gives 125.
    QTest::newRow("at the deadline") << true << 600 << 0 << 1;
    QTest::newRow("a minute early") << true << 540 << -60 << 1;
    QTest::newRow("late") << true << 725 << 125 << 1;
    // A plan not running still stores the closing and marks the section; a reload of its states
    // reports nothing and clears the mark.
    QTest::newRow("plan not running") << false << 30 << 30 - 600 << 0;
}

void TestPerehvat::closing()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(bool, running);
    QFETCH(int, after);
    QFETCH(int, lateness);
    QFETCH(int, reloaded);
    QVERIFY(seed());
    const qint64 on = rig->clock;
    // Switching on starts the run at the current clock. Without a run the start time is set by
    // hand to the same moment, so lateness follows the same formula and 30 seconds give -570.
    if (running)
        switchPlan(1, kEditor);
    else
        rig->k->mapPerehvat.value(kPlan)->tStart = quint32(on);
    rig->clock = on + after;
    // Drops what the switch-on sent, so that the answer read below is the one to the closing.
    rig->clear();
    // A time of 0 as the last field asks for a new closing; a nonzero one names an existing
    // closing whose patrol is to change. The quote and the dashes in the patrol text must come
    // back and be stored unchanged.
    command("Update_sects_perehvat",
            body([&](QDataStream& s) { s << qint32(kPlan) << qint32(1) << QStringLiteral("Car 7 'x'); --") << qint32(0); }),
            kObserver);
    bool complete = false;
    const QList<Closed> got = readClosed(answerOf("Update_sects_perehvat"), &complete);
    QVERIFY(complete);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].plan, kPlan);
    QCOMPARE(got[0].section, 1);
    QCOMPARE(got[0].patrol, QStringLiteral("Car 7 'x'); --"));
    // The frame carried no time: the closing is stamped with the server's clock, and the same
    // value is expected in the table.
    QCOMPARE(qint64(got[0].closed), rig->clock);
    QCOMPARE(got[0].lateness, lateness);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = 50 AND \"N_section\" = 1"
                                  " AND \"Closed_T\" = ? AND \"Patrol\" = ?"),
                   {rig->clock, QStringLiteral("Car 7 'x'); --")}),
             1);
    const Route* plan = rig->k->mapPerehvat.value(kPlan);
    // State 2 marks a closed section and 0 an open one. Section 0 is checked as well, to show that
    // only the section named in the frame changed.
    QCOMPARE(plan->sections[1]->state, 2);
    QCOMPARE(plan->sections[0]->state, 0);
    // Rebuilt from the table.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    // Writes the same kind of list that a closing is answered with, this time from the stored
    // rows, and sets the section states anew on the way.
    rig->k->loadPerehvatState(rig->k->mapPerehvat.value(kPlan), out);
    const QList<Closed> again = readClosed(bytes, &complete);
    QVERIFY(complete);
    QCOMPARE(again.size(), reloaded);
    if (reloaded)
        QCOMPARE(again[0].lateness, lateness);
    QCOMPARE(plan->sections[1]->state, reloaded ? 2 : 0);
}

void TestPerehvat::closingRights_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("plan");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("right 205") << kEditor << kPlan << true;
    QTest::newRow("right 201") << kObserver << kPlan << true;
    QTest::newRow("no right") << kNobody << kPlan << false;
    // The observer does hold 201, but on plan 50. The row shows that the right is looked up for
    // the plan named in the frame.
    QTest::newRow("201 on another plan only") << kObserver << kOddPlan << false;
    QTest::newRow("administrator") << kAdmin << kPlan << true;
}

void TestPerehvat::closingRights()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(int, user);
    QFETCH(int, plan);
    QFETCH(bool, allowed);
    QVERIFY(seed());
    // The plan is not switched on in this test. Closings are stored all the same, so a refusal
    // here can only come from the missing right.
    command("Update_sects_perehvat",
            body([&](QDataStream& s) { s << qint32(plan) << qint32(0) << QStringLiteral("P") << qint32(0); }), user);
    QCOMPARE(readClosed(answerOf("Update_sects_perehvat")).size(), allowed ? 1 : 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\"")), allowed ? 1 : 0);
    // Section -1 carries the run's reason instead of a closing, through the same command, so it
    // needs its own check of the right.
    command("Update_sects_perehvat",
            body([&](QDataStream& s) { s << qint32(plan) << qint32(-1) << QStringLiteral("Why") << qint32(0); }), user);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"N_section\" = -1")), allowed ? 1 : 0);
    // A patrol change needs the right too, and one that matches no closing records nothing.
    rig->clear();
    // The clock has not moved since the first command, so this equals the "Closed_T" of that
    // closing, and a frame with this time finds it.
    const qint64 closed = rig->clock;
    command("Update_sects_perehvat",
            body([&](QDataStream& s) { s << qint32(plan) << qint32(0) << QStringLiteral("Q") << qint32(closed); }), user);
    QCOMPARE(readClosed(answerOf("Update_sects_perehvat")).size(), allowed ? 1 : 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"Patrol\" = 'Q'")), allowed ? 1 : 0);
    rig->clear();
    // Section 1 was never closed, so the time matches no row. The answer is an empty list for
    // users with and without the right alike.
    command("Update_sects_perehvat",
            body([&](QDataStream& s) { s << qint32(plan) << qint32(1) << QStringLiteral("R") << qint32(closed); }), user);
    QCOMPARE(answerOf("Update_sects_perehvat").toHex(), QByteArray("00"));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"Patrol\" = 'R'")), 0);
}

void TestPerehvat::twoOperatorsOnOneSection_data()
{
    QTest::addColumn<bool>("patrolChange"); // the second operator changes the patrol, else closes too
    QTest::addColumn<bool>("checked");      // his editor names the patrol it starts from
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("stored");    // the patrol stored after both
    QTest::addColumn<QString>("reason");    // his answer's trailing reason
    // An older editor's frame ends after the closing time. The first closing still stands, but no
    // reason is told, as that frame format gets none.
    QTest::newRow("both close, an older editor") << false << false << QString() << "B" << QString();
    QTest::newRow("both close") << false << true << QString() << "B" << "the section was closed by someone else meanwhile";
    // The second operator starts from A while B is already stored, so the change to C is refused.
    // In the next row he starts from B and C is stored.
    QTest::newRow("patrol changed meanwhile") << true << true << "A" << "B" << "the patrol was changed by someone else meanwhile";
    QTest::newRow("patrol changed from the one stored") << true << true << "B" << "C" << QString();
    // Without the starting patrol there is nothing to compare with, so the change goes through.
    QTest::newRow("patrol change, an older editor") << true << false << QString() << "C" << QString();
}

// Two operators on one section of a running plan: the first closes it with patrol A and changes
// that to B; the second, who saw it open or with A, closes it too or changes the patrol to C.
void TestPerehvat::twoOperatorsOnOneSection()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(bool, patrolChange);
    QFETCH(bool, checked);
    QFETCH(QString, from);
    QFETCH(QString, stored);
    QFETCH(QString, reason);
    QVERIFY(seed());
    switchPlan(1, kEditor);
    rig->clock += 60;
    command("Update_sects_perehvat",
            body([&](QDataStream& s) { s << qint32(kPlan) << qint32(0) << QStringLiteral("A") << qint32(0) << QString(); }),
            kEditor);
    // Kept from before the clock moves on: it is the key for both patrol changes and the time that
    // must still be shown at the end.
    const qint32 closed = qint32(rig->clock);
    command("Update_sects_perehvat",
            body([&](QDataStream& s) { s << qint32(kPlan) << qint32(0) << QStringLiteral("B") << closed << QStringLiteral("A"); }),
            kEditor);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Patrol\" FROM \"OpChk_Perehvat\" WHERE \"N_section\" = 0")).toString(),
             QStringLiteral("B"));
    // A second closing stored by mistake would now carry a time 30 seconds later, so it would show
    // up in the count or in the closing time compared below.
    rig->clock += 30;
    rig->clear();
    command("Update_sects_perehvat", body([&](QDataStream& s) {
                s << qint32(kPlan) << qint32(0) << (patrolChange ? QStringLiteral("C") : QStringLiteral("Z")) << (patrolChange ? closed : 0);
                // The field is left out altogether for the older editor. Sending an empty string
                // instead would be the newer format.
                if (checked)
                    s << from;
            }),
            kObserver);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = 50 AND \"N_section\" = 0")), 1);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Patrol\" FROM \"OpChk_Perehvat\" WHERE \"N_section\" = 0")).toString(),
             stored);
    // He is shown the closing stored, and why his change was not.
    const QByteArray answer = answerOf("Update_sects_perehvat");
    // Reading stops at the false marker, so a reason after it does no harm here.
    const QList<Closed> got = readClosed(answer);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].closed, closed);
    QCOMPARE(got[0].patrol, stored);
    QDataStream a(answer);
    a.setVersion(QDataStream::Qt_4_5);
    bool more = true;
    qint32 i = 0;
    QString p, told;
    // Steps over one record by hand: marker, plan, section, patrol, time, lateness and the closing
    // marker. The integers all go into the same variable, as their values were checked above.
    a >> more >> i >> i >> p >> i >> i >> more;
    // A newer editor gets the reason string even when it is empty. For an older one nothing may
    // follow the marker, or the atEnd() check fails.
    if (checked)
        a >> told;
    QCOMPARE(a.status(), QDataStream::Ok);
    QVERIFY(a.atEnd());
    QCOMPARE(told, reason);
}

void TestPerehvat::comments()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    // A QVERIFY that fails inside the lambda leaves only the lambda. The test goes on, but is
    // still reported as failed.
    auto comment = [&](int plan, int section, const QString& text) {
        rig->clear();
        command("Update_sects_perehvat",
                body([&](QDataStream& s) { s << qint32(plan) << qint32(section) << text << qint32(0); }), kEditor);
        QVERIFY(rig->named("Update_sects_perehvat").isEmpty()); // comments are not answered
    };
    comment(kPlan, -1, QStringLiteral("First"));
    // Replaces the open reason instead of adding to it. Together with the result stored under -2
    // that makes the two rows of plan 50 counted below.
    comment(kPlan, -1, QStringLiteral("Fire at the depot"));
    comment(kPlan, -2, QStringLiteral("Caught"));
    comment(kOddPlan, -2, QStringLiteral("Odd result"));
    comment(kPlan, -3, QStringLiteral("ignored"));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = 50")), 2);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"N_section\" = -3")), 0);
    QVERIFY(rig->k->fixPerehvatComments(kPlan, -1, 0, QStringLiteral("Fire at the depot")));
    // Only -1 and -2 hold comments. A real section number such as 0 is refused with false.
    QVERIFY(!rig->k->fixPerehvatComments(kPlan, 0, 0, QStringLiteral("x")));

    // The tree carries each plan's open reason and result, whatever its layer is called.
    command("Get_perehvat", QByteArray(), kEditor);
    QDataStream a(answerOf("Get_perehvat"));
    a.setVersion(QDataStream::Qt_4_5);
    QMap<int, QStringList> texts;
    qint32 n = 0;
    a >> n;
    QCOMPARE(n, 2);
    for (int i = 0; i < n; ++i) {
        qint32 id = 0, flags = 0, kids = 0;
        QString name, reason, result;
        bool has = false;
        a >> id >> name >> flags >> kids >> has;
        QVERIFY(has);
        RouteData* plan = nullptr;
        a >> plan >> reason >> result;
        delete plan;
        texts.insert(id, {name, reason, result});
    }
    QCOMPARE(a.status(), QDataStream::Ok);
    QCOMPARE(texts.value(kPlan), (QStringList{"Plan A", "Fire at the depot", "Caught"}));
    // The layer name contains the separator itself, yet name, empty reason and result must each
    // arrive in their own field.
    QCOMPARE(texts.value(kOddPlan), (QStringList{"Plan ^^^ B", "", "Odd result"}));
    QCOMPARE(rig->k->mapPerehvat.value(kOddPlan)->desc, QStringLiteral("Plan ^^^ B"));

    // An empty text removes the open comment.
    comment(kPlan, -1, QString());
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = 50 AND \"N_section\" = -1")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = 50 AND \"N_section\" = -2")), 1);
}

// Another instance stores the reason of plan 50 in a transaction not yet committed while the
// editor stores one here: this one waits for it and replaces it, so that the plan does not keep
// two open reasons.
void TestPerehvat::commentBesideAnotherInstance()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    bool waited = false;
    {
        // Locks the row of layer 50 and then adds an open reason, recognisable by a "Closed_T" of
        // 0. The command below has to wait for that lock, or it would miss the uncommitted row and
        // leave two.
        HeldTransaction other(*tdb, {QStringLiteral("SELECT 1 FROM \"OpChk_Layers\" WHERE \"Id\" = 50 FOR UPDATE"),
                                     QStringLiteral("INSERT INTO \"OpChk_Perehvat\" (\"Patrol\", \"Closed_T\", \"Id_route\", \"N_section\")"
                                                    " VALUES ('Other', 0, 50, -1)")});
        QVERIFY(other.waitHeld());
        command("Update_sects_perehvat",
                body([](QDataStream& s) { s << qint32(kPlan) << qint32(-1) << QStringLiteral("Mine") << qint32(0); }), kEditor);
        waited = other.finish();
    }
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = 50 AND \"N_section\" = -1")), 1);
    // The later writer wins: having waited, the command replaces the text the other transaction
    // had just committed.
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Patrol\" FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = 50 AND \"N_section\" = -1"))
                 .toString(),
             QStringLiteral("Mine"));
    QVERIFY(waited);
}

void TestPerehvat::switchOffClosesTheRun_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("right 201") << kObserver << true;
    QTest::newRow("no right") << kNobody << false;
}

void TestPerehvat::switchOffClosesTheRun()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(int, user);
    QFETCH(bool, allowed);
    QVERIFY(seed());
    switchPlan(1, kEditor);
    QCOMPARE(rig->k->mapPerehvat.value(kPlan)->modeCheck, 1);
    QVERIFY(rig->k->fixPerehvatComments(kPlan, -1, 0, QStringLiteral("Reason")));
    QVERIFY(rig->k->fixPerehvatComments(kPlan, -2, 0, QStringLiteral("Result")));
    // An open comment of another plan, stored to show that ending the run of plan 50 leaves it
    // alone.
    QVERIFY(rig->k->fixPerehvatComments(kOddPlan, -1, 0, QStringLiteral("Other plan")));
    // Moves the clock so that the end of the run has a time of its own, by which the closed
    // comments are then found.
    rig->clock += 100;
    rig->clear();
    switchPlan(0, user);
    // Answered under the check-mode name.
    QVERIFY(rig->named("Set_perehvat_onoff").isEmpty());
    QDataStream a(answerOf("Set_check_mode"));
    a.setVersion(QDataStream::Qt_4_5);
    qint32 t = -1;
    QList<int> ids;
    a >> t >> ids;
    QCOMPARE(t, 0);
    // A refused request is answered too, with an empty list of switched plans.
    QCOMPARE(ids, allowed ? QList<int>{kPlan} : QList<int>{});
    // Ending the run stamps the reason and the result with the current time in place of 0, hence
    // two rows; a refused switch leaves both open.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = 50 AND \"Closed_T\" = ?"),
                   {rig->clock}),
             allowed ? 2 : 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = 51 AND \"Closed_T\" = 0")), 1);
    QCOMPARE(rig->k->mapPerehvat.value(kPlan)->modeCheck, allowed ? 0 : 1);
    // Switching on closes nothing.
    if (allowed) {
        // Opens a new reason beside the two closed ones. After the next switch-on it must still
        // have a "Closed_T" of 0.
        QVERIFY(rig->k->fixPerehvatComments(kPlan, -1, 0, QStringLiteral("Next run")));
        rig->clock += 10;
        switchPlan(1, kEditor);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = 50 AND \"Closed_T\" = 0")), 1);
    }
}

void TestPerehvat::treeAndStatesAfterGet()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    // A closing of an earlier run, then the plan switched on and section 0 closed in this run.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Perehvat\" (\"Patrol\", \"Closed_T\", \"Id_route\", \"N_section\")"
                                     " VALUES ('old', ?, 50, 1)"),
                      {rig->clock - 5000}));
    switchPlan(1, kEditor);
    rig->clock += 60;
    command("Update_sects_perehvat",
            body([&](QDataStream& s) { s << qint32(kPlan) << qint32(0) << QStringLiteral("P1") << qint32(0); }), kEditor);
    rig->clear();
    command("Get_perehvat", QByteArray(), kObserver);
    // One state answer per plan the user may observe: plan 50 only.
    const QList<SentAction> states = answers("Update_sects_perehvat");
    QCOMPARE(states.size(), 1);
    QCOMPARE(states[0].id, kObserver);
    const QList<Closed> got = readClosed(states[0].a3);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].section, 0);
    QCOMPARE(got[0].patrol, QStringLiteral("P1"));
    // Closed 60 seconds into a run with a limit of 600, so 540 seconds early.
    QCOMPARE(got[0].lateness, 60 - 600);
    const Route* plan = rig->k->mapPerehvat.value(kPlan);
    QCOMPARE(plan->sections[0]->state, 2);
    QCOMPARE(plan->sections[1]->state, 0);
    // The tree shows plan 51's content only in its empty form to this user.
    QDataStream a(answerOf("Get_perehvat"));
    a.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0, id = 0, flags = 0, kids = 0;
    QString name, reason, result;
    bool has = false;
    a >> n >> id >> name >> flags >> kids >> has;
    QCOMPARE(id, kPlan);
    QCOMPARE(flags, 1);
    QVERIFY(has);
    RouteData* r = nullptr;
    a >> r >> reason >> result;
    QCOMPARE(r->modeCheck, 1);
    QCOMPARE(r->sections.size(), 2);
    delete r;
    // With the content flag false, neither plan nor reason nor result follows for plan 51. Reading
    // them anyway would run past the node.
    a >> id >> name >> flags >> kids >> has;
    QCOMPARE(id, kOddPlan);
    QCOMPARE(flags, 0);
    QVERIFY(!has);
}

// The class with Q_OBJECT is declared in a .cpp, so the generated moc code has to be included at
// the end, where the class is already known.
ROUTEWATCH_TEST_MAIN(TestPerehvat)
#include "tst_perehvat.moc"
