// Routewatch on the test database: loading, check mode, rights, layers, graphic objects, alarm
// zones and alarms. The kernel runs in process with its frames caught and a moved clock.

#include "servers/Routewatch/tests/rwrig.h"

#include "testsupport/heldtransaction.h"
#include "testsupport/testdb.h"

#include <QSqlQuery>

namespace {

QByteArray body(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

const int kAdmin = 1, kEditor = 2, kObserver = 3, kNobody = 4;

} // namespace

class TestRoutewatchDb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadsRulesInSavedOrder();
    void failedLoadKeepsMemory();
    void checkMode_data();
    void checkMode();
    void frozenCopies();
    void checkModeRights_data();
    void checkModeRights();
    void fixRoutes();
    void ruleSaveBesideAnotherWriter_data();
    void ruleSaveBesideAnotherWriter();
    void zoneSaveBesideAnotherWriter();
    void layersAndTreeAnswers();
    void administratorSeesEveryLayer();
    void fixLayerRightsAndDeletion();
    void createLayerWithRuleIsWhole_data();
    void createLayerWithRuleIsWhole();
    void graphicObjectsSave();
    void alarmsPerUser_data();
    void alarmsPerUser();
    void zoneWatchersFollowRightChanges_data();
    void zoneWatchersFollowRightChanges();
    void failedAlarmRetriedOnce();
    void waitingAlarmsBounded();
    void alarmsFixOwnership();
    void alarmsFixFromStatus_data();
    void alarmsFixFromStatus();
    void alarmZonesFromLoaded_data();
    void alarmZonesFromLoaded();
    void alarmJournal();
    void commentDuplicatesEditOneRow();
    void commentEditKeepsItsPlace();
    void commentBesideAnotherWriter_data();
    void commentBesideAnotherWriter();

private:
    bool seed();
    bool seedAlarmZone();
    void command(const QByteArray& name, const QByteArray& data, int user);
    QByteArray answerOf(const QByteArray& name) const;
    int count(const QString& sql, const QVariantList& binds = {});

    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<RwRig> rig;
};

void TestRoutewatchDb::init()
{
    tdb.reset(new TestDatabase(QStringLiteral("rwdb")));
    rig.reset(new RwRig);
    rig->k->useDatabase(tdb->db());
    rig->clock = RwRig::local(QStringLiteral("2026-03-10 12:00:00"));
}

void TestRoutewatchDb::cleanup()
{
    rig.reset();
    tdb.reset();
}

int TestRoutewatchDb::count(const QString& sql, const QVariantList& binds)
{
    return tdb->scalar(sql, binds).toInt();
}

void TestRoutewatchDb::command(const QByteArray& name, const QByteArray& data, int user)
{
    QByteArray c = name;
    QByteArray d = data;
    rig->k->AdminCommand(c, d, user, nullptr);
}

QByteArray TestRoutewatchDb::answerOf(const QByteArray& name) const
{
    const QList<SentAction> a = rig->named(name);
    return a.isEmpty() ? QByteArray() : a.last().a3;
}

// Users 1 (administrator), 2 (205 on layer 20), 3 (201 on layer 20), 4 (nothing). Rule layers:
// 10 "Top" under the rules root, 20 "Leaf" under 10, 21 "Other" under 10; objects layer 30.
bool TestRoutewatchDb::seed()
{
    bool ok = true;
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES (1, 'a', true),"
                                   " (2, 'e', false), (3, 'o', false), (4, 'n', false)"));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES"
                                   " (10, 2, 'Top'), (20, 10, 'Leaf'), (21, 10, 'Other'), (30, 1, 'Objects')"));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 2, 20, 205), (2, 3, 20, 201), (2, 2, 30, 205)"));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\")"
                                   " VALUES (101, 30, 3, 'sq', '[(0, 0),(1000, 0),(1000, 1000),(0, 1000)]')"));
    ok &= tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\")"
                                   " VALUES (20, 1, '{7,8}'), (21, 1, '{-9}')"));
    // Saved order 5 then 2; 00:00 is a time like any other.
    ok &= tdb->exec(QStringLiteral(
        "INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"N_section\", \"Desc\", \"Id_graphobjs\", \"Chk_T_in\","
        " \"Chk_T_out\", \"Mess_on_in\", \"Mess_on_out\", \"DeltaT_in_ahead\", \"DeltaT_in_behind\","
        " \"DeltaT_out_ahead\", \"DeltaT_out_behind\") VALUES"
        " (20, 5, 'five', '{101}', 0, 600, true, true, 1, 2, 3, 4),"
        " (20, 2, 'two', '{101,999,101}', -1, -1, true, false, 0, 0, 0, 0)"));
    return ok;
}

// seed() and zone layer 40 around graphic object 101, watched by user 3, who may observe object
// 7; loaded.
bool TestRoutewatchDb::seedAlarmZone()
{
    return seed()
        && tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (40, 4, 'Z1')"))
        && tdb->exec(QStringLiteral("INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"Id_graphobjs\") VALUES (40, '{101}')"))
        && tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 3, 40, 201), (1, 3, 7, 201)"))
        && rig->k->loadMapGObjs() && rig->k->loadMapObjsName() && rig->k->loadAlarmZones();
}

void TestRoutewatchDb::loadsRulesInSavedOrder()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    QVERIFY(rig->k->loadMapGObjs());
    QVERIFY(rig->k->loadMapRoutes(rig->k->mapRoutes, 2, {}));
    QCOMPARE(rig->k->mapRoutes.keys(), (QList<int>{20, 21}));
    const Route* r = rig->k->mapRoutes.value(20);
    QCOMPARE(r->desc, QStringLiteral("Top"));
    QCOMPARE(r->objects, (QList<int>{7, 8}));
    QCOMPARE(r->modeCheck, 0);
    QCOMPARE(r->tStop, 4294967295u);
    QCOMPARE(r->sections.size(), 2);
    QCOMPARE(r->sections[0]->nSection, 5);
    QCOMPARE(r->sections[1]->nSection, 2);
    QVERIFY(r->sections[0]->checkSchedule);
    QCOMPARE(r->sections[0]->deltaTOutBehind, 4);
    QVERIFY(!r->sections[1]->checkSchedule);
    QCOMPARE(rig->k->mapRoutes.value(21)->objects, QList<int>{-9});
    // Only the listed layers.
    QMap<int, Route*> own;
    QVERIFY(rig->k->loadMapRoutes(own, 2, {21}));
    QCOMPARE(own.keys(), QList<int>{21});
    qDeleteAll(own);
    // The graphic object came back with its points.
    QCOMPARE(rig->k->mapGObjs.value(101)->points.size(), 4);
    QVERIFY(rig->k->mapGObjs.value(101)->isPointIn(500, 500));
}

void TestRoutewatchDb::failedLoadKeepsMemory()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    QVERIFY(rig->k->loadMapGObjs());
    QVERIFY(rig->k->loadMapRoutes(rig->k->mapRoutes, 2, {}));
    QVERIFY(tdb->exec(QStringLiteral("ALTER TABLE \"OpChk_RouteSects\" RENAME TO \"gone\"")));
    QVERIFY(!rig->k->loadMapRoutes(rig->k->mapRoutes, 2, {}));
    QCOMPARE(rig->k->mapRoutes.size(), 2);
    QCOMPARE(rig->k->mapRoutes.value(20)->sections.size(), 2);
    QVERIFY(tdb->exec(QStringLiteral("ALTER TABLE \"OpChk_GraphObjs\" RENAME TO \"gone2\"")));
    QVERIFY(!rig->k->loadMapGObjs());
    QVERIFY(rig->k->mapGObjs.contains(101));
}

void TestRoutewatchDb::checkMode_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("inForce");  // rows of layer 20 in force afterwards
    QTest::addColumn<int>("edited");   // edited rows of layer 20 afterwards
    QTest::addColumn<int>("stopped");  // rows with both times afterwards
    for (int mode : {1, 0}) {
        const QString m = mode ? QStringLiteral("on") : QStringLiteral("off");
        QTest::newRow(qPrintable("edited, " + m)) << "edited" << mode << true << mode << (mode ? 0 : 1) << 0;
        QTest::newRow(qPrintable("in force, " + m)) << "in force" << mode << true << mode << 0 << 1;
        QTest::newRow(qPrintable("stopped, " + m)) << "stopped" << mode << true << mode << 0 << 1;
        QTest::newRow(qPrintable("not loaded, " + m)) << "not loaded" << mode << false << 0 << 1 << 0;
    }
    QTest::newRow("mode 2 is on") << "edited" << 2 << true << 1 << 0 << 0;
}

void TestRoutewatchDb::checkMode()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QString, state);
    QFETCH(int, mode);
    QFETCH(bool, listed);
    QVERIFY(seed());
    const qint64 t0 = rig->clock - 1000;
    if (state == QLatin1String("in force"))
        QVERIFY(tdb->exec(QStringLiteral("UPDATE \"OpChk_Routes\" SET \"T_start\" = ? WHERE \"Id_layer\" = 20"), {t0}));
    if (state == QLatin1String("stopped"))
        QVERIFY(tdb->exec(QStringLiteral("UPDATE \"OpChk_Routes\" SET \"T_start\" = ?, \"T_stop\" = ? WHERE \"Id_layer\" = 20"),
                          {t0, t0 + 10}));
    QVERIFY(rig->k->loadMapGObjs());
    QVERIFY(rig->k->loadMapRoutes(rig->k->mapRoutes, 2, {}));
    if (state == QLatin1String("not loaded"))
        delete rig->k->mapRoutes.take(20);
    rig->k->mapGenResults[20][7] = CheckRes();
    command("Set_check_mode", body([&](QDataStream& s) { s << qint32(mode) << QList<int>{20, 20}; }), kEditor);
    QDataStream a(answerOf("Set_check_mode"));
    a.setVersion(QDataStream::Qt_4_5);
    qint32 t = -1;
    QList<int> ids;
    a >> t >> ids;
    QCOMPARE(t, mode ? qint32(rig->clock) : 0);
    QCOMPARE(ids, listed ? QList<int>{20} : QList<int>{});
    QTEST(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 20 AND \"T_start\" > 0"
                               " AND \"T_stop\" IS NULL")),
          "inForce");
    QTEST(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 20 AND \"T_start\" = 0")),
          "edited");
    QTEST(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 20 AND \"T_start\" > 0"
                               " AND \"T_stop\" IS NOT NULL")),
          "stopped");
    if (listed) {
        QCOMPARE(rig->k->mapRoutes.value(20)->modeCheck, mode ? 1 : 0);
        QVERIFY(!rig->k->mapGenResults.contains(20));
        // Memory agrees with what a reload reads.
        QVERIFY(rig->k->loadMapRoutes(rig->k->mapRoutes, 2, {}));
        QCOMPARE(rig->k->mapRoutes.value(20)->modeCheck, mode ? 1 : 0);
    }
}

void TestRoutewatchDb::frozenCopies()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    QVERIFY(rig->k->loadMapGObjs());
    QVERIFY(rig->k->loadMapRoutes(rig->k->mapRoutes, 2, {}));
    command("Set_check_mode", body([&](QDataStream& s) { s << qint32(1) << QList<int>{20}; }), kAdmin);
    QSqlQuery q(tdb->db());
    QVERIFY(q.exec(QStringLiteral("SELECT \"Sections\", \"GraphObjs\", \"T_start\", \"Objects\" FROM \"OpChk_Routes\""
                                  " WHERE \"Id_layer\" = 20")));
    QVERIFY(q.next());
    QCOMPARE(q.value(2).toLongLong(), rig->clock);
    QCOMPARE(q.value(3).toString(), QStringLiteral("{7,8}"));
    QDataStream s(q.value(0).toByteArray());
    s.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0;
    s >> n;
    QCOMPARE(n, 2);
    RouteSectionData *a = nullptr, *b = nullptr;
    s >> a >> b;
    QCOMPARE(a->nSection, 5);
    QCOMPARE(b->graphObjs, (QList<int>{101, 999, 101}));
    delete a;
    delete b;
    // Object 101 once for section 5 and twice for section 2; 999 is not loaded.
    QDataStream g(q.value(1).toByteArray());
    g.setVersion(QDataStream::Qt_4_5);
    int objects = 0;
    bool more = false;
    for (g >> more; more && g.status() == QDataStream::Ok; g >> more) {
        GraphObData* o = nullptr;
        g >> o;
        QCOMPARE(o->id, 101);
        delete o;
        ++objects;
    }
    QCOMPARE(objects, 3);
    QCOMPARE(g.status(), QDataStream::Ok);
    QVERIFY(g.atEnd());
}

void TestRoutewatchDb::checkModeRights_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<bool>("applied");
    QTest::newRow("right 205") << kEditor << true;
    QTest::newRow("right 201 only") << kObserver << false;
    QTest::newRow("no right") << kNobody << false;
    QTest::newRow("administrator") << kAdmin << true;
    QTest::newRow("a server (0)") << 0 << true;
    QTest::newRow("the supervisor (-1)") << -1 << true;
}

void TestRoutewatchDb::checkModeRights()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(int, user);
    QFETCH(bool, applied);
    QVERIFY(seed());
    QVERIFY(rig->k->loadMapRoutes(rig->k->mapRoutes, 2, {}));
    command("Set_check_mode", body([&](QDataStream& s) { s << qint32(1) << QList<int>{20, 21}; }), user);
    QDataStream a(answerOf("Set_check_mode"));
    a.setVersion(QDataStream::Qt_4_5);
    qint32 t = 0;
    QList<int> ids;
    a >> t >> ids;
    // Layer 21: only administrators and servers.
    QList<int> expected;
    if (applied)
        expected = (user == kEditor) ? QList<int>{20} : QList<int>{20, 21};
    QCOMPARE(ids, expected);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"T_start\" > 0")), expected.size());
    // Rights also decide renaming a layer.
    command("Fix_layer", body([&](QDataStream& s) { s << qint32(20) << QStringLiteral("Renamed") << true; }), user);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Desc\" FROM \"OpChk_Layers\" WHERE \"Id\" = 20")).toString(),
             applied ? QStringLiteral("Renamed") : QStringLiteral("Leaf"));
    // Server messages are for servers only.
    rig->k->mapLastMobdata.insert(7, RwRig::record(7, 100, 1, 2));
    MobData upd = RwRig::record(7, 100, 1, 2);
    upd.sensors = {Sensor(255, 49, 42)};
    command("Sensors_update", body([&](QDataStream& s) { s << upd; }), user);
    const bool server = user == 0 || user == -1;
    QCOMPARE(RwRig::sensor(rig->k->mapLastMobdata.value(7), 49)->value, server ? 42.0f : 1.0f);
}

void TestRoutewatchDb::fixRoutes()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    QVERIFY(rig->k->loadMapRoutes(rig->k->mapRoutes, 2, {}));
    command("Set_check_mode", body([&](QDataStream& s) { s << qint32(1) << QList<int>{20}; }), kEditor);
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 21")));
    RouteData edited(20);
    edited.objects = {7, 8, 9};
    edited.sections.append(RwRig::section(4, QStringLiteral("four"), {101}, 100, 200));
    RouteData fresh(21);
    fresh.objects = {5};
    fresh.sections.append(RwRig::section(1, QStringLiteral("one"), {101}, -1, -1));
    const QByteArray req = body([&](QDataStream& s) {
        s << qint32(20) << static_cast<const RouteData*>(&edited);
        s << qint32(21) << static_cast<const RouteData*>(&fresh); // the editor holds no right on 21
        s << qint32(-1) << QList<int>{20};
    });
    command("Fix_routes", req, kEditor);
    // The refused rule is named with its reason; the stored one needs no word.
    auto answer = [&] {
        QList<QList<int>> triples;
        QDataStream a(answerOf("Fix_routes"));
        a.setVersion(QDataStream::Qt_4_5);
        for (;;) {
            qint32 k = 0, x = 0, y = 0;
            a >> k >> x >> y;
            if (a.status() != QDataStream::Ok)
                break;
            triples.append({k, x, y});
            if (k == 0)
                break;
        }
        return triples;
    };
    QCOMPARE(answer(), (QList<QList<int>>{{operative::SaveRefused, 21, operative::RefusedNoRight}, {0, 0, 0}}));
    // Layer 20 was in force: its current row took the change; no second edited row; the
    // deletion listed in the same request did not remove the new version.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 20")), 1);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Objects\"::text FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 20")).toString(),
             QStringLiteral("{7,8,9}"));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = 20")), 1);
    QCOMPARE(rig->k->mapRoutes.value(20)->objects, (QList<int>{7, 8, 9}));
    QCOMPARE(rig->k->mapRoutes.value(20)->modeCheck, 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 21")), 0);
    // The administrator stores the new one; deleting the rule in force stops it.
    command("Fix_routes", req.left(req.size() - 12) + body([](QDataStream& s) { s << qint32(-1) << QList<int>{}; }),
            kAdmin);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 21 AND \"T_start\" = 0")), 1);
    rig->clock += 5;
    command("Fix_routes", body([](QDataStream& s) { s << qint32(-1) << QList<int>{20, 21}; }), kAdmin);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 20 AND \"T_stop\" = ?"),
                   {rig->clock}),
             1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 21")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_RouteSects\"")), 0);
    QCOMPARE(rig->k->mapRoutes.value(20)->modeCheck, 0);
    // A truncated request stores nothing half.
    command("Fix_routes", req.left(30), kAdmin);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_RouteSects\"")), 0);
    // A rule of a layer another user deleted meanwhile is refused, even to the administrator,
    // and stored under no layer.
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM \"OpChk_Layers\" WHERE \"Id\" = 21")));
    command("Fix_routes", req.left(req.size() - 12) + body([](QDataStream& s) { s << qint32(-1) << QList<int>{}; }),
            kAdmin);
    QCOMPARE(answer(), (QList<QList<int>>{{operative::SaveRefused, 21, operative::RefusedGone}, {0, 0, 0}}));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 21")), 0);
}

void TestRoutewatchDb::ruleSaveBesideAnotherWriter_data()
{
    QTest::addColumn<QStringList>("other");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("refusal");
    QTest::newRow("the layer deleted meanwhile")
        << QStringList{QStringLiteral("DELETE FROM \"OpChk_Layers\" WHERE \"Id\" = 21")} << 0 << int(operative::RefusedGone);
    QTest::newRow("the same new rule saved by another server")
        << QStringList{QStringLiteral("SELECT 1 FROM \"OpChk_Layers\" WHERE \"Id\" = 21 FOR UPDATE"),
                       QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\") "
                                      "VALUES (21, 1, '{6}')")}
        << 1 << 0;
}

// Another server writes layer 21, which holds no rule, in a transaction not yet committed while
// the administrator saves a rule of it here: the save waits for that writer, then is refused as
// gone or replaces the other one's row, never stored beside it or under no layer.
void TestRoutewatchDb::ruleSaveBesideAnotherWriter()
{
    QFETCH(QStringList, other);
    QFETCH(int, rows);
    QFETCH(int, refusal);
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    QVERIFY(rig->k->loadMapRoutes(rig->k->mapRoutes, 2, {}));
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 21")));
    RouteData fresh(21);
    fresh.objects = {5};
    fresh.sections.append(RwRig::section(1, QStringLiteral("one"), {101}, -1, -1));
    bool waited = false;
    {
        HeldTransaction writer(*tdb, other);
        QVERIFY(writer.waitHeld());
        command("Fix_routes", body([&](QDataStream& s) {
                    s << qint32(21) << static_cast<const RouteData*>(&fresh) << qint32(-1) << QList<int>{};
                }),
                kAdmin);
        waited = writer.finish();
    }
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 21")), rows);
    QDataStream a(answerOf("Fix_routes"));
    a.setVersion(QDataStream::Qt_4_5);
    qint32 kind = 0, layer = 0, reason = 0;
    a >> kind >> layer >> reason;
    QCOMPARE(reason, qint32(refusal));
    if (rows > 0)
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Objects\"::text FROM \"OpChk_Routes\" WHERE \"Id_layer\" = 21")).toString(),
                 QStringLiteral("{5}"));
    QVERIFY(waited);
}

// Another server replaces zone 40's row in a transaction not yet committed (holding the zone's
// layer) while the administrator saves the zone here: the save waits, and the zone keeps one row.
void TestRoutewatchDb::zoneSaveBesideAnotherWriter()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seedAlarmZone());
    {
        HeldTransaction writer(*tdb, {QStringLiteral("SELECT 1 FROM \"OpChk_Layers\" WHERE \"Id\" = 40 FOR UPDATE"),
                                      QStringLiteral("DELETE FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = 40"),
                                      QStringLiteral("INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"Id_graphobjs\") "
                                                     "VALUES (40, '{999}')")});
        QVERIFY(writer.waitHeld());
        command("Fix_alarmzones", body([](QDataStream& s) {
                    s << true << qint32(2) << qint32(40) << QList<int>{101} << false;
                }),
                kAdmin);
        QVERIFY(writer.finish());
    }
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT string_agg(\"Id_graphobjs\"::text, ' ') FROM \"OpChk_RouteSects\" "
                                        "WHERE \"Id_route\" = 40"))
                 .toString(),
             QStringLiteral("{101}"));
}

void TestRoutewatchDb::layersAndTreeAnswers()
{
    REQUIRE_TEST_DB(*tdb);
    command("Get_all_layers", QByteArray(), kAdmin);
    QByteArray roots;
    {
        QDataStream s(&roots, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        s << qint32(4);
        const char* names[] = {"Graph objects", "Check rules", "Plan Perehvat", "Alarm zones"};
        for (int i = 0; i < 4; ++i)
            s << qint32(i + 1) << QString::fromLatin1(names[i]) << qint32(0);
    }
    QCOMPARE(answerOf("Get_all_layers").toHex(), roots.toHex());
    QVERIFY(seed());
    rig->clear();
    command("Get_tree_rulecheck", QByteArray(), kEditor);
    // Root 2: one child "Top" (no rights) with children "Leaf" (3: 205) and "Other" (0); the
    // content only where the user may observe: the rule of 20, nothing of 21.
    QDataStream a(answerOf("Get_tree_rulecheck"));
    a.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0, id = 0, flags = 0;
    QString desc;
    a >> n >> id >> desc >> flags;
    QCOMPARE(n, 1);
    QCOMPARE(id, 10);
    QCOMPARE(flags, 0);
    a >> n >> id >> desc >> flags;
    QCOMPARE(n, 2);
    QCOMPARE(desc, QStringLiteral("Leaf"));
    QCOMPARE(flags, 3);
    bool has = false;
    a >> n >> has;
    QCOMPARE(n, 0);
    QVERIFY(has);
    RouteData* r = nullptr;
    a >> r;
    QCOMPARE(r->id, 20);
    QCOMPARE(r->sections.size(), 2);
    delete r;
    a >> id >> desc >> flags >> n >> has;
    QCOMPARE(id, 21);
    QCOMPARE(flags, 0);
    QVERIFY(!has); // not observable: the empty form
    a >> has;      // layer 10's own content: no rights, empty
    QVERIFY(!has);
    a >> has; // root 2's content: no rule on the root
    QVERIFY(!has);
    QCOMPARE(a.status(), QDataStream::Ok);
    QVERIFY(a.atEnd());
}

// The administrator holds no row in "Person_Setup" on the rule layers, yet sees each with both
// rights and its content: the rule of 21, hidden from the editor above, too.
void TestRoutewatchDb::administratorSeesEveryLayer()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    command("Get_tree_rulecheck", QByteArray(), kAdmin);
    QDataStream a(answerOf("Get_tree_rulecheck"));
    a.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0, id = 0, flags = 0;
    QString desc;
    bool has = false;
    RouteData* r = nullptr;
    a >> n >> id >> desc >> flags;
    QCOMPARE(n, 1);
    QCOMPARE(desc, QStringLiteral("Top"));
    QCOMPARE(flags, 3);
    a >> n >> id >> desc >> flags;
    QCOMPARE(n, 2);
    QCOMPARE(desc, QStringLiteral("Leaf"));
    QCOMPARE(flags, 3);
    a >> n >> has >> r;
    QVERIFY(has);
    QCOMPARE(r->id, 20);
    delete r;
    r = nullptr;
    a >> id >> desc >> flags >> n >> has;
    QCOMPARE(desc, QStringLiteral("Other"));
    QCOMPARE(flags, 3);
    QVERIFY(has);
    a >> r;
    QCOMPARE(r->id, 21);
    delete r;
    a >> has; // layer 10 holds no rule of its own
    QVERIFY(!has);
    a >> has; // nor does the root
    QVERIFY(!has);
    QCOMPARE(a.status(), QDataStream::Ok);
    QVERIFY(a.atEnd());

    // A zone layer the administrator makes under the zones' root, where nobody holds a right,
    // is in his next tree.
    command("Fix_layer", body([&](QDataStream& s) { s << qint32(0) << qint32(4) << QStringLiteral("North") << false; }),
            kAdmin);
    QDataStream made(answerOf("Fix_layer"));
    made.setVersion(QDataStream::Qt_4_5);
    qint32 zone = 0;
    made >> zone;
    QVERIFY(zone > 4);
    // He sees it with both rights, and is told that its alarms do not reach him (4): no row names
    // him its watcher. Given one, the mark goes.
    for (bool watcher : {false, true}) {
        if (watcher)
            QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, %1, %2, 201)").arg(kAdmin).arg(zone)));
        rig->clear();
        command("Get_tree_alarmzones", QByteArray(), kAdmin);
        QDataStream z(answerOf("Get_tree_alarmzones"));
        z.setVersion(QDataStream::Qt_4_5);
        z >> n >> id >> desc >> flags;
        QCOMPARE(n, 1);
        QCOMPARE(id, zone);
        QCOMPARE(desc, QStringLiteral("North"));
        QCOMPARE(flags, watcher ? 3 : 7);
    }
}

void TestRoutewatchDb::fixLayerRightsAndDeletion()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    // Create under 20 (editor holds 205): the child takes the content and the rights.
    command("Fix_layer", body([&](QDataStream& s) { s << qint32(0) << qint32(20) << QStringLiteral("Sub") << true; }),
            kEditor);
    QDataStream a(answerOf("Fix_layer"));
    a.setVersion(QDataStream::Qt_4_5);
    qint32 child = 0;
    a >> child;
    QVERIFY(child > 4 && child != 10 && child != 20 && child != 21);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"Id_layer\" = ?"), {child}), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_object\" = ?"), {child}), 2);
    QVERIFY(rig->k->mapRoutes.contains(child)); // memory reloaded
    // The observer may not create.
    rig->clear();
    command("Fix_layer", body([&](QDataStream& s) { s << qint32(0) << qint32(20) << QStringLiteral("X") << true; }),
            kObserver);
    QDataStream b(answerOf("Fix_layer"));
    b.setVersion(QDataStream::Qt_4_5);
    qint32 refused = 0;
    b >> refused;
    QCOMPARE(refused, -1);
    // A layer with a child layer stays.
    command("Fix_layer", body([&](QDataStream& s) { s << qint32(-20); }), kEditor);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Layers\" WHERE \"Id\" = 20")), 1);
    // Deleting the leaf in force stops its rule and keeps the history row.
    command("Set_check_mode", body([&](QDataStream& s) { s << qint32(1) << QList<int>{child}; }), kEditor);
    rig->clock += 60;
    command("Fix_layer", body([&](QDataStream& s) { s << qint32(-child); }), kEditor);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Layers\" WHERE \"Id\" = ?"), {child}), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"Id_layer\" = ? AND \"T_stop\" = ?"),
                   {child, rig->clock}),
             1);
    QVERIFY(!rig->k->mapRoutes.contains(child));
    // Roots are never renamed or deleted.
    command("Fix_layer", body([&](QDataStream& s) { s << qint32(-2); }), kAdmin);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Layers\" WHERE \"Id\" = 2")), 1);
}

void TestRoutewatchDb::createLayerWithRuleIsWhole_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("result");
    QTest::newRow("nothing refused, all stored") << QString() << 0;
    QTest::newRow("graphic object refused, no layer") << QStringLiteral("\"OpChk_GraphObjs\"") << -4;
    QTest::newRow("rule row refused, no layer") << QStringLiteral("\"OpChk_Routes\"") << -5;
    QTest::newRow("section refused, no layer") << QStringLiteral("\"OpChk_RouteSects\"") << -6;
}

// The new layer (which takes over its parent's content and rights), the graphic objects, the
// rule row and its sections are one change: a failing part leaves none of it and is answered.
void TestRoutewatchDb::createLayerWithRuleIsWhole()
{
    QFETCH(QString, refused);
    QFETCH(int, result);
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    if (!refused.isEmpty())
        QVERIFY(tdb->failWrites(refused));
    RouteData rule;
    rule.checkTimeType = RouteData::Weekly;
    rule.objects = {7};
    rule.sections = {RwRig::section(0, QStringLiteral("s0"), {101}, 0, 600)};
    GraphObData square(GraphObData::Polygone, -1);
    square.desc = QStringLiteral("new");
    square.points = {QPoint(0, 0), QPoint(5, 0), QPoint(5, 5)};
    command("Create_layers_route_gobjs", body([&](QDataStream& s) {
                s << qint32(20) << QStringLiteral("Made") << static_cast<const RouteData*>(&rule) << qint32(30)
                  << QList<GraphObData*>{&square};
            }),
            kAdmin);
    QDataStream a(answerOf("Create_layers_route_gobjs"));
    a.setVersion(QDataStream::Qt_4_5);
    qint32 answered = 1;
    a >> answered;
    QCOMPARE(answered, result);
    const int made = count(QStringLiteral("SELECT count(*) FROM \"OpChk_Layers\" WHERE \"Desc\" = 'Made'"));
    const int layer =
        count(QStringLiteral("SELECT coalesce(max(\"Id\"), 0) FROM \"OpChk_Layers\" WHERE \"Desc\" = 'Made'"));
    const auto rows = [&](const QString& sql, int id) { return count(sql, {id}); };
    const QString routes = QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\" WHERE \"Id_layer\" = ?");
    const QString sects = QStringLiteral("SELECT count(*) FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = ?");
    const QString rights =
        QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Type\" = 2 AND \"Id_object\" = ?");
    if (result == 0) {
        QCOMPARE(made, 1);
        // The parent's rule row moved to the child, beside the new one; the sections are the new ones.
        QCOMPARE(rows(routes, layer), 2);
        QCOMPARE(rows(sects, layer), 1);
        QCOMPARE(rows(rights, layer), 2);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\"")), 2);
        QVERIFY(rig->k->mapRoutes.contains(layer));
        // The supervisor reads the new layer's rights.
        QCOMPARE(rig->notices("SavedPersonConfig"), 1);
        return;
    }
    QCOMPARE(made, 0);
    QCOMPARE(rig->notices("SavedPersonConfig"), 0);
    // The parent keeps what it held, and nothing new is stored.
    QCOMPARE(rows(routes, 20), 1);
    QCOMPARE(rows(sects, 20), 2);
    QCOMPARE(rows(rights, 20), 2);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Layers\"")), 4 + 4);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\"")), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_Routes\"")), 2);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\"")), 3);
}

void TestRoutewatchDb::graphicObjectsSave()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    QVERIFY(rig->k->loadMapGObjs());
    GraphObData fresh(GraphObData::Circle, -5);
    fresh.desc = QStringLiteral("c");
    fresh.points = {QPoint(-10, 20)};
    fresh.props.insert(QStringLiteral("Color"), QColor(1, 2, 3));
    GraphObData changed(GraphObData::Polygone, 101);
    changed.desc = QStringLiteral("renamed");
    changed.points = {QPoint(0, 0), QPoint(5, 5), QPoint(0, 5)};
    const QByteArray req = body([&](QDataStream& s) {
        s << qint32(30) << static_cast<const GraphObData*>(&fresh);
        s << qint32(21) << static_cast<const GraphObData*>(&fresh); // no right on 21
        s << qint32(0) << static_cast<const GraphObData*>(&changed);
        s << qint32(-1) << QList<int>{};
    });
    command("Fix_graphobjects", req, kEditor);
    QDataStream a(answerOf("Fix_graphobjects"));
    a.setVersion(QDataStream::Qt_4_5);
    qint32 k = 0, x = 0, y = 0;
    a >> k >> x >> y;
    QCOMPARE(k, 1);
    QCOMPARE(x, -5);
    const int newId = y;
    a >> k >> x >> y; // the item for layer 21 is refused by name
    QCOMPARE(k, qint32(operative::SaveRefused));
    QCOMPARE(x, -5);
    QCOMPARE(y, int(operative::RefusedNoRight));
    a >> k >> x >> y;
    QCOMPARE(k, 2);
    QCOMPARE(x, 101);
    a >> k >> x >> y;
    QCOMPARE(k, 0);
    QVERIFY(a.atEnd());
    const GraphObData* stored = rig->k->mapGObjs.value(newId);
    QVERIFY(stored);
    QCOMPARE(stored->points, QList<QPoint>{QPoint(-10, 20)});
    QCOMPARE(stored->props.value(QStringLiteral("Color")).value<QColor>(), QColor(1, 2, 3));
    QCOMPARE(rig->k->mapGObjs.value(101)->desc, QStringLiteral("renamed"));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\"")), 2);
    // A truncated request stops at the end of the bytes; the observer deletes nothing.
    rig->clear();
    QByteArray cut = req.left(req.size() - 20);
    command("Fix_graphobjects", body([&](QDataStream& s) { s << qint32(-1) << QList<int>{101}; }), kObserver);
    command("Fix_graphobjects", cut, kEditor);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\" WHERE \"Id\" = 101")), 1);
    command("Fix_graphobjects", body([&](QDataStream& s) { s << qint32(-1) << QList<int>{101, newId}; }), kEditor);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"OpChk_GraphObjs\"")), 1); // the one made by the cut request
}

void TestRoutewatchDb::alarmsPerUser_data()
{
    QTest::addColumn<int>("zones");       // zones holding the point (0, 1, 2)
    QTest::addColumn<bool>("zoneRight");  // user 3 watches the zones
    QTest::addColumn<bool>("objectRight"); // user 3 holds 201 on the object
    QTest::addColumn<int>("rows");
    for (int zones : {0, 1, 2})
        for (bool zr : {false, true})
            for (bool orr : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 zones, zone right %2, object right %3").arg(zones).arg(zr).arg(orr)))
                    << zones << zr << orr << ((zones > 0 && zr && orr) ? 1 : 0);
}

void TestRoutewatchDb::alarmsPerUser()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(int, zones);
    QFETCH(bool, zoneRight);
    QFETCH(bool, objectRight);
    QVERIFY(seed());
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (40, 4, 'Z1'), (41, 4, 'Z2')")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\")"
                                     " VALUES (102, 30, 3, 'far', '[(5000, 5000),(6000, 5000),(6000, 6000)]')")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"Id_graphobjs\") VALUES (40, ?), (41, ?)"),
                      {zones >= 1 ? "{101}" : "{102}", zones >= 2 ? "{101}" : "{102}"}));
    if (zoneRight)
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 3, 40, 201), (2, 3, 41, 205)")));
    // Another user watches the zones but may not observe the object.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 4, 40, 201), (2, 4, 41, 201)")));
    if (objectRight)
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (1, 3, 7, 201)")));
    QVERIFY(rig->k->loadMapGObjs());
    QVERIFY(rig->k->loadMapObjsName());
    QVERIFY(rig->k->loadAlarmZones());
    MobData m = RwRig::record(7, 5000, 500, 500);
    command("Check_pos_in_alarmzones", body([&](QDataStream& s) { s << QByteArray("Тревога") << m; }), 3);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM archive.\"Alarms\"")), 0); // a user may not send it
    command("Check_pos_in_alarmzones", body([&](QDataStream& s) { s << QByteArray("Тревога") << m; }), 0);
    QFETCH(int, rows);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM archive.\"Alarms\" WHERE \"Id_connection\" = 3")), rows);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM archive.\"Alarms\"")), rows);
    const QList<SentAction> sent = rig->named("Check_pos_in_alarmzones");
    QCOMPARE(sent.size(), rows);
    if (rows) {
        QCOMPARE(sent.first().id, 3);
        const int alarm = count(QStringLiteral("SELECT \"Alarm\" FROM archive.\"Alarms\""));
        QByteArray expected = body([&](QDataStream& s) {
            s << qint32(alarm) << qint32(5000) << qint32(7) << qint32(1) << QStringLiteral("Тревога") << qint32(500)
              << qint32(500) << QStringLiteral("(key obj=7)").toUtf8();
        });
        QCOMPARE(sent.first().a3.toHex(), expected.toHex());
    }
}

// seedAlarmZone(): zone 40 around the point, watched by user 3; user 4 may observe object 7 but
// watches no zone. The administrator changes the zone rights, and the very next alarm goes to
// the watchers as they are now, with no reload in between.
void TestRoutewatchDb::zoneWatchersFollowRightChanges_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<int>>("alarmed");
    // Kind 2 (operative layers), the user, the layers, the rights removed, the rights set.
    auto change = [](int user, const QList<int>& remove, const QList<int>& set) {
        return body([&](QDataStream& s) { s << qint32(2) << qint32(user) << QList<int>{40} << remove << set; });
    };
    QTest::newRow("watcher withdrawn") << QByteArray("Fix_personal_setup_changes") << change(3, {201}, {})
                                       << QList<int>{};
    QTest::newRow("watcher granted") << QByteArray("Fix_personal_setup_changes") << change(4, {}, {201})
                                     << QList<int>{3, 4};
    QTest::newRow("rights copied to another user")
        << QByteArray("Copy_personal_setup") << body([](QDataStream& s) { s << qint32(2) << qint32(3) << QList<int>{4}; })
        << QList<int>{3, 4};
    // The new layer takes over the zone and its watchers.
    QTest::newRow("zone layer split")
        << QByteArray("Fix_layer") << body([](QDataStream& s) { s << qint32(0) << qint32(40) << QStringLiteral("Sub") << false; })
        << QList<int>{3};
}

void TestRoutewatchDb::zoneWatchersFollowRightChanges()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, request);
    QFETCH(QList<int>, alarmed);
    QVERIFY(seedAlarmZone());
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (1, 4, 7, 201)")));
    const MobData m = RwRig::record(7, 5000, 500, 500);
    this->command("Check_pos_in_alarmzones", body([&](QDataStream& s) { s << QByteArray("A") << m; }), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM archive.\"Alarms\" WHERE \"Id_connection\" = 3")), 1);
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM archive.\"Alarms\"")));

    this->command(command, request, kAdmin);
    // The supervisor, which passes a rule's section states by these rights, reads them again.
    QCOMPARE(rig->notices("SavedPersonConfig"), 1);
    this->command("Check_pos_in_alarmzones", body([&](QDataStream& s) { s << QByteArray("A") << m; }), 0);
    QList<int> users;
    QSqlQuery q(tdb->db());
    QVERIFY(q.exec(QStringLiteral("SELECT \"Id_connection\" FROM archive.\"Alarms\" ORDER BY 1")));
    while (q.next())
        users << q.value(0).toInt();
    QCOMPARE(users, alarmed);
}

void TestRoutewatchDb::failedAlarmRetriedOnce()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") VALUES (7, 'name', 'Car 7')")));
    QVERIFY(seedAlarmZone());
    QVERIFY(tdb->exec(QStringLiteral("ALTER TABLE archive.\"Alarms\" RENAME TO \"Alarms_away\"")));
    command("Check_pos_in_alarmzones", body([&](QDataStream& s) { s << QByteArray("A") << RwRig::record(7, 5000, 500, 500); }), 0);
    QVERIFY(rig->named("Check_pos_in_alarmzones").isEmpty());
    QVERIFY(tdb->exec(QStringLiteral("ALTER TABLE archive.\"Alarms_away\" RENAME TO \"Alarms\"")));
    rig->k->checkScheduleOnTimer(); // first tick: settings only
    rig->k->checkScheduleOnTimer();
    rig->k->checkScheduleOnTimer();
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM archive.\"Alarms\"")), 1);
    QCOMPARE(rig->named("Check_pos_in_alarmzones").size(), 1);
    QVERIFY(rig->named("Check_pos_in_alarmzones").first().a3.endsWith(QByteArray("Car 7")));
}

// Five alarms while the alarm table is away, three may wait: the two oldest are dropped, the
// three newest stored once it is back.
void TestRoutewatchDb::waitingAlarmsBounded()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seedAlarmZone());
    rig->k->setMaxPendingAlarms(3);
    QVERIFY(tdb->exec(QStringLiteral("ALTER TABLE archive.\"Alarms\" RENAME TO \"Alarms_away\"")));
    for (int i = 1; i <= 5; ++i)
        command("Check_pos_in_alarmzones",
                body([&](QDataStream& s) { s << QByteArray("A") << RwRig::record(7, 5000 + i, 500, 500); }), 0);
    QCOMPARE(rig->k->pendingAlarmCount(), 3);
    QVERIFY(tdb->exec(QStringLiteral("ALTER TABLE archive.\"Alarms_away\" RENAME TO \"Alarms\"")));
    rig->k->retryPendingAlarms();
    QCOMPARE(rig->k->pendingAlarmCount(), 0);
    QCOMPARE(count(QStringLiteral("SELECT string_agg(\"Time_unix\"::text, ',' ORDER BY \"Time_unix\") = '5003,5004,5005'::text "
                                  "FROM archive.\"Alarms\"")), 1);
}

void TestRoutewatchDb::alarmsFixOwnership()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (1, 3, 7, 201)")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Commands\" (\"Id_object\", \"Name\", \"ExecBy\") VALUES (7, 'alarm_off', 'GalileoSkyInlet1')")));
    auto fix = [&](int alarm, int object, int status, int user) {
        rig->clear();
        command("Alarms_fix", body([&](QDataStream& s) {
                    s << qint32(alarm) << quint32(100) << qint32(object) << qint32(status) << QStringLiteral("t")
                      << quint32(1) << quint32(2);
                }), user);
        QDataStream a(answerOf("Alarms_fix"));
        a.setVersion(QDataStream::Qt_4_5);
        qint32 r = 0;
        a >> r;
        return int(r);
    };
    QCOMPARE(fix(0, 7, 1, kNobody), 0); // no right on object 7
    const int alarm = fix(0, 7, 1, kObserver);
    QVERIFY(alarm > 0);
    QCOMPARE(fix(alarm, 7, 3, kEditor), 0); // not the owner
    // The owner closes it, naming another object: the stored object is used.
    QCOMPARE(fix(alarm, 99, 0, kObserver), alarm);
    QCOMPARE(count(QStringLiteral("SELECT \"Id_object\" FROM archive.\"Alarms\" ORDER BY \"Id\" DESC LIMIT 1")), 7);
    const QList<SentAction> off = rig->named("MessageToServerPlugin");
    QCOMPARE(off.size(), 1);
    QDataStream t(off.first().a2);
    t.setVersion(QDataStream::Qt_4_5);
    QByteArray server, cmd;
    t >> server >> cmd;
    QCOMPARE(server, QByteArray("GalileoSkyInlet1"));
    QCOMPARE(cmd, QByteArray("alarm_off"));
    QCOMPARE(off.first().a3.toHex(), QByteArray("000000070000000000000000"));
}

// A change that names the status it starts from: stored and answered with an empty reason and
// the new status while the alarm still holds that status; refused with the reason and the status
// held when the alarm moved on (another window of the owner) or is not the sender's. A change
// without it is stored over whatever the alarm holds and answered with the id alone, as before.
void TestRoutewatchDb::alarmsFixFromStatus_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("from"); // -1: not sent
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("stored"); // the latest status afterwards
    QTest::newRow("from the status held: stored") << kObserver << 4 << QString() << 2;
    QTest::newRow("from an older status: refused") << kObserver << 1 << QStringLiteral("the alarm was changed in another window since it was loaded")
                                                   << 4;
    QTest::newRow("not the owner's: refused") << kEditor << 4 << QStringLiteral("no such alarm of this user") << 4;
    QTest::newRow("no status named: stored as before") << kObserver << -1 << QString() << 2;
}

void TestRoutewatchDb::alarmsFixFromStatus()
{
    QFETCH(int, user);
    QFETCH(int, from);
    QFETCH(QString, reason);
    QFETCH(int, stored);
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    // Alarm 60 of the observer went from Alarm to Received.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Alarms\" (\"Alarm\", \"Time_unix\", \"Id_object\", \"Status\","
                                     " \"Id_connection\", \"Text\", \"X\", \"Y\") VALUES"
                                     " (60, 10, 7, 1, 3, 'raised', 1, 2), (60, 20, 7, 4, 3, 'there', 1, 2)")));
    command("Alarms_fix", body([&](QDataStream& s) {
                s << qint32(60) << quint32(30) << qint32(7) << qint32(2) << QStringLiteral("t") << quint32(1) << quint32(2);
                if (from >= 0)
                    s << qint32(from);
            }), user);
    QCOMPARE(count(QStringLiteral("SELECT \"Status\" FROM archive.\"Alarms\" WHERE \"Alarm\" = 60 ORDER BY \"Id\" DESC LIMIT 1")),
             stored);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM archive.\"Alarms\"")), stored == 2 ? 3 : 2);
    const QByteArray answer = answerOf("Alarms_fix");
    if (from < 0) {
        QCOMPARE(answer.toHex(), QByteArray("0000003c"));
        return;
    }
    QDataStream a(answer);
    a.setVersion(QDataStream::Qt_4_5);
    qint32 id = 0, now = 0;
    QString why;
    a >> id >> why >> now;
    QCOMPARE(a.status(), QDataStream::Ok);
    QVERIFY(a.atEnd());
    QCOMPARE(id, 60);
    QCOMPARE(why, reason);
    QCOMPARE(now, reason.isEmpty() ? 2 : (user == kObserver ? 4 : -1));
}

// Zone 40 holds {101}; the editor (user 1, an administrator, or 3, a watcher with no edit right)
// replaces it by {102}. Sent with the ids it loaded, the change is stored while the zone still
// holds them and refused, named with why and what the zone holds, when not; sent without them it
// is stored over whatever the zone holds and answered with nothing, as before.
void TestRoutewatchDb::alarmZonesFromLoaded_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("loaded"); // "-": not sent
    QTest::addColumn<QString>("stored"); // the zone afterwards
    QTest::addColumn<QString>("reason");
    QTest::newRow("loaded what it holds: stored") << kAdmin << QStringLiteral("101") << QStringLiteral("{102}") << QString();
    QTest::newRow("loaded before a change: refused") << kAdmin << QString() << QStringLiteral("{101}")
                                                     << QStringLiteral("the zone was changed by someone else since it was loaded");
    QTest::newRow("no edit right: refused") << kObserver << QStringLiteral("101") << QStringLiteral("{101}")
                                            << QStringLiteral("the user may not edit this zone");
    QTest::newRow("loaded not sent: stored as before") << kAdmin << QStringLiteral("-") << QStringLiteral("{102}") << QString();
}

void TestRoutewatchDb::alarmZonesFromLoaded()
{
    QFETCH(int, user);
    QFETCH(QString, loaded);
    QFETCH(QString, stored);
    QFETCH(QString, reason);
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seedAlarmZone());
    QList<int> loadedIds;
    if (!loaded.isEmpty() && loaded != QLatin1String("-"))
        loadedIds << loaded.toInt();
    command("Fix_alarmzones", body([&](QDataStream& s) {
                s << true << qint32(3) << qint32(40) << QList<int>{102} << false;
                if (loaded != QLatin1String("-"))
                    s << loadedIds;
            }), user);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT string_agg(\"Id_graphobjs\"::text, ';') FROM \"OpChk_RouteSects\""
                                        " WHERE \"Id_route\" = 40")).toString(), stored);
    const QByteArray answer = answerOf("Fix_alarmzones");
    if (loaded == QLatin1String("-")) {
        QVERIFY(answer.isEmpty());
        return;
    }
    QDataStream a(answer);
    a.setVersion(QDataStream::Qt_4_5);
    qint32 n = -1;
    a >> n;
    QCOMPARE(n, reason.isEmpty() ? 0 : 1);
    if (n == 1) {
        qint32 zone = 0;
        QString why;
        QList<int> held;
        a >> zone >> why >> held;
        QCOMPARE(zone, 40);
        QCOMPARE(why, reason);
        QCOMPARE(held, QList<int>{101});
    }
    QCOMPARE(a.status(), QDataStream::Ok);
    QVERIFY(a.atEnd());
}

void TestRoutewatchDb::alarmJournal()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Alarms\" (\"Alarm\", \"Time_unix\", \"Id_object\", \"Status\","
                                     " \"Id_connection\", \"Text\", \"X\", \"Y\") VALUES"
                                     " (50, 10, 7, 1, 4, 'open', 1, 2), (51, 11, 8, 1, 4, 'was', 1, 2),"
                                     " (51, 12, 8, 0, 4, 'closed', 1, 2), (52, 13, 9, 2, 4, 'other user', 1, 2)")));
    QVERIFY(tdb->exec(QStringLiteral("UPDATE archive.\"Alarms\" SET \"Id_connection\" = 3 WHERE \"Alarm\" IN (50, 51)")));
    command("Alarms_get", QByteArray(), kObserver);
    QDataStream a(answerOf("Alarms_get"));
    a.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0, alarm = 0;
    a >> n >> alarm;
    QCOMPARE(n, 1);
    QCOMPARE(alarm, 50);
    // Comments: op 2 matches exactly, "%" is no wildcard. A text already there for the status is
    // not stored twice, and the list still answers.
    for (const QString& text : {QStringLiteral("a%"), QStringLiteral("ab"), QStringLiteral("ab")})
        command("Alarms_fix_comment", body([&](QDataStream& s) { s << qint32(1) << qint32(2) << text; }), kObserver);
    QCOMPARE(answerOf("Alarms_load_comments").toHex(),
             QByteArray("00000002" "00000002" "00000004" "00610025" "00000002" "00000004" "00610062"));
    // Deleting shared presets is the administrator's: an operator's delete changes nothing, unanswered.
    rig->clear();
    command("Alarms_fix_comment", body([&](QDataStream& s) { s << qint32(2) << qint32(2) << QStringLiteral("ab"); }), kObserver);
    QVERIFY(rig->actions.isEmpty());
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"AlarmComments\"")), 2);
    command("Alarms_fix_comment", body([&](QDataStream& s) { s << qint32(2) << qint32(2) << QStringLiteral("a%"); }), kAdmin);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"AlarmComments\"")), 1);
    rig->clear();
    command("Alarms_fix_comment", body([&](QDataStream& s) { s << qint32(1) << qint32(-1) << QStringLiteral("x"); }), kObserver);
    QVERIFY(rig->actions.isEmpty());
    command("Alarms_fix_comment", body([&](QDataStream& s) { s << qint32(2) << qint32(2) << QStringLiteral("ab"); }), kAdmin);
    QCOMPARE(answerOf("Alarms_load_comments").toHex(), QByteArray("00000000"));
}

void TestRoutewatchDb::commentDuplicatesEditOneRow()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    // Rows stored twice before texts were kept unique per status: a delete (the first half of an
    // edit) takes one of them, the other stays.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"AlarmComments\" (\"Status\", \"Text\") VALUES"
                                     " (1, 'dup'), (1, 'dup'), (2, 'dup')")));
    command("Alarms_fix_comment", body([&](QDataStream& s) { s << qint32(2) << qint32(1) << QStringLiteral("dup"); }), kAdmin);
    command("Alarms_fix_comment", body([&](QDataStream& s) { s << qint32(1) << qint32(1) << QStringLiteral("new"); }), kAdmin);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"AlarmComments\" WHERE \"Status\" = 1 AND \"Text\" = 'dup'")), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"AlarmComments\" WHERE \"Status\" = 1 AND \"Text\" = 'new'")), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"AlarmComments\" WHERE \"Status\" = 2")), 1);
    // The same text under another status is another comment.
    command("Alarms_fix_comment", body([&](QDataStream& s) { s << qint32(1) << qint32(3) << QStringLiteral("new"); }), kAdmin);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"AlarmComments\" WHERE \"Text\" = 'new'")), 2);
}

// An edited comment keeps its place: the next quick double click still edits the row it shows.
// A text the status holds already is not stored twice (the edited row goes); an operator edits
// nothing.
void TestRoutewatchDb::commentEditKeepsItsPlace()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"AlarmComments\" (\"Status\", \"Text\") VALUES"
                                     " (1, 'a'), (1, 'b'), (1, 'c'), (2, 'a')")));
    const auto edit = [&](const QString& from, const QString& to, int user) {
        command("Alarms_fix_comment", body([&](QDataStream& s) { s << qint32(3) << qint32(1) << to << from; }), user);
    };
    const auto texts = [&]() {
        QStringList out;
        QSqlQuery q(tdb->db());
        q.exec(QStringLiteral("SELECT \"Status\", \"Text\" FROM \"AlarmComments\" ORDER BY \"Id\""));
        while (q.next())
            out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
        return out;
    };
    edit(QStringLiteral("a"), QStringLiteral("a2"), kAdmin);
    QCOMPARE(texts(), (QStringList{"1:a2", "1:b", "1:c", "2:a"}));
    QVERIFY(!answerOf("Alarms_load_comments").isEmpty());
    edit(QStringLiteral("b"), QStringLiteral("c"), kAdmin);
    QCOMPARE(texts(), (QStringList{"1:a2", "1:c", "2:a"}));
    rig->clear();
    edit(QStringLiteral("c"), QStringLiteral("x"), kObserver);
    QVERIFY(rig->actions.isEmpty());
    QCOMPARE(texts(), (QStringList{"1:a2", "1:c", "2:a"}));
    // Made on a text another administrator edited meanwhile: nothing changes, and the list as
    // stored comes back with why.
    edit(QStringLiteral("gone"), QStringLiteral("y"), kAdmin);
    QCOMPARE(texts(), (QStringList{"1:a2", "1:c", "2:a"}));
    QDataStream in(answerOf("Alarms_load_comments"));
    in.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n; ++i) {
        qint32 status = 0;
        QString text;
        in >> status >> text;
    }
    QString why;
    in >> why;
    QCOMPARE(n, 3);
    QCOMPARE(why, QStringLiteral("the comment was changed by someone else since it was loaded"));
    QVERIFY(in.atEnd());
}

void TestRoutewatchDb::commentBesideAnotherWriter_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("the same comment added")
        << body([](QDataStream& s) { s << qint32(1) << qint32(1) << QStringLiteral("new"); })
        << QStringList{"1:a", "1:new"};
    QTest::newRow("a comment edited into the one added")
        << body([](QDataStream& s) { s << qint32(3) << qint32(1) << QStringLiteral("new") << QStringLiteral("a"); })
        << QStringList{"1:new"};
}

// Another server adds the comment "new" in a transaction not yet committed while the same text is
// added or edited in here: this one waits for that writer and does not store the text twice.
void TestRoutewatchDb::commentBesideAnotherWriter()
{
    QFETCH(QByteArray, request);
    QFETCH(QStringList, texts);
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(seed());
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"AlarmComments\" (\"Status\", \"Text\") VALUES (1, 'a')")));
    bool waited = false;
    {
        HeldTransaction other(*tdb, {QStringLiteral("INSERT INTO \"AlarmComments\" (\"Status\", \"Text\") VALUES (1, 'new')")});
        QVERIFY(other.waitHeld());
        command("Alarms_fix_comment", request, kAdmin);
        waited = other.finish();
    }
    QStringList stored;
    QSqlQuery q(tdb->db());
    QVERIFY(q.exec(QStringLiteral("SELECT \"Status\", \"Text\" FROM \"AlarmComments\" ORDER BY \"Text\"")));
    while (q.next())
        stored << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
    QCOMPARE(stored, texts);
    QVERIFY(waited);
}

ROUTEWATCH_TEST_MAIN(TestRoutewatchDb)
#include "tst_routewatchdb.moc"
