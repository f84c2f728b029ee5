// The map store's table checks and repairs on the real test database ("Layer" palettes, sizes and
// order; "Obj_Page" columns, triggers and layer column, tables in older layouts repaired in place),
// the Graph_Id look-ups and lists, object groups, change stamps and the templates of semantic
// objects.

#include "mapstore/mapdb.h"
#include "testsupport/testdb.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Common origin of the test squares. They are 100 units wide and the tests shift them in x by
// steps of 300, so objects written together do not overlap.
constexpr int kX = 375912345;
constexpr int kY = 557512345;

// Builds an object that exists only in memory; a test that needs it stored calls
// write_graph_objs(). The result comes from a bare new, and each caller passes it straight to
// append(). The default layer 10 is one of the layers init() inserts.
MGraphObject* square(qint64 id, int x, int y, quint16 layer = 10)
{
    auto* o = new MGraphObject;
    o->Graph_Id = id;
    o->type = 2;
    o->layer = layer;
    o->map = 1;
    o->scale = 1;
    // Flat list of x,y pairs running round the square. The count passed to setPoints() is points,
    // not numbers: 4 for these 8 values. The first corner is not repeated at the end.
    const QVector<int> xy{x, y, x + 100, y, x + 100, y + 100, x, y + 100};
    o->setPoints(xy.constData(), 4);
    return o;
}

// Keeps the order of the list, so a comparison with the result checks the order of the objects as
// well as which ones are left.
QList<qint64> idsOf(const MGraphObjects& gos)
{
    QList<qint64> out;
    for (int i = 0; i < gos.count(); ++i)
        out << gos.list->at(i)->Graph_Id;
    return out;
}

} // namespace

// QtTest runs init() and cleanup() around every test, and around every row of a test with a _data
// slot, so each starts on its own TestDatabase with the same three layers. The functions under
// test are mostly free functions that find the database through the active connection name, which
// is shared state set in init() and cleared in cleanup(). Results are checked by direct SQL
// through m_db and by the text the store writes to its log.
class TestMapvaultTables : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layerPalettes_data();
    void layerPalettes();
    void layerSizesAndOrder();
    void objPageColumns_data();
    void objPageColumns();
    void objPageRepairOneFindingPerCall();
    void objPageOldLayoutRepairedInPlace();
    void objPageTriggers();
    void objPageLayerColumn();
    void graphIdsPresentAndAbsent();
    void graphIdList();
    void groups();
    void timeAndUser();
    void templatesOfSemanticObjects();

private:
    // A NULL or non-numeric result turns into 0 here, so this is only a sharp check where the
    // expected number is not 0.
    int scalar(const QString& sql) { return m_db->scalar(sql).toInt(); }
    QString logText();
    std::unique_ptr<TestDatabase> m_db;
    // Lives as long as the test object, not one test, so a log file in it would carry over to the
    // next test if init() did not remove it.
    QTemporaryDir m_logDir;
};

void TestMapvaultTables::init()
{
    SKIP_WITHOUT_TEST_DB();
    m_db.reset(new TestDatabase);
    REQUIRE_TEST_DB(*m_db);
    // Some tests provoke a logged failure on purpose, others demand that "failed" is not in the
    // log. Without this removal the first kind would break the second.
    QFile::remove(m_logDir.filePath(QStringLiteral("log.txt")));
    set_mapvault_log_path(m_logDir.filePath(QStringLiteral("log.txt")));
    set_activeDb(m_db->connectionName());
    set_Base_type(1);
    // The size ranges are picked for layerSizesAndOrder(): one empty (5,5), one valid (2,8), one
    // reversed (9,1). The palettes are not set here.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Layer\"(\"Number\",\"Order\",\"Name\",\"Min_Size\",\"Max_Size\",\"Min_Scale\","
                                      "\"Max_Scale\") VALUES (10,1,'Houses',5,5,3,4),(20,2,'Streets',2,8,5,6),(30,3,'Signs',9,1,1,1)")));
}

// The caches and the active connection name go first and the database last, so the store is not
// left pointing at a connection whose owner is already destroyed.
void TestMapvaultTables::cleanup()
{
    drop_page_caches();
    set_activeDb(QString());
    m_db.reset();
}

// If no log was written, open() fails and readAll() gives nothing, so a missing file reads as an
// empty log.
QString TestMapvaultTables::logText()
{
    QFile f(m_logDir.filePath(QStringLiteral("log.txt")));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// "before" is what the check must report ahead of the repair. It is -1 both with one palette
// column missing and with two, so the code does not tell how many have to be added.
void TestMapvaultTables::layerPalettes_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<int>("before");
    QTest::newRow("complete") << QStringList{} << 1;
    QTest::newRow("old layout without PaletteBrush") << QStringList{"PaletteBrush"} << -1;
    QTest::newRow("old layout without palettes") << QStringList{"PalettePen", "PaletteBrush"} << -1;
}

// The palette columns are added in place, once: the layers stay, a second repair changes nothing.
void TestMapvaultTables::layerPalettes()
{
    QFETCH(QStringList, dropped);
    QFETCH(int, before);
    // Set before the columns are dropped, so the rows that keep "PalettePen" can show that the
    // repair leaves stored values alone.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE \"Layer\" SET \"PalettePen\"='{3,7,11}' WHERE \"Number\"=10")));
    for (const QString& c : dropped)
        QVERIFY(m_db->exec(QStringLiteral("ALTER TABLE \"Layer\" DROP COLUMN \"%1\"").arg(c)));
    QCOMPARE(layer_table_is_correct(), before);
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(check_repair_layer_table(), 1);
        QCOMPARE(layer_table_is_correct(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_name='Layer' "
                                       "AND column_name LIKE 'Palette%'")),
                 2);
    }
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM \"Layer\"")), 3);
    MLayers layers;
    QCOMPARE(read_layers_postgres(&layers), 1);
    // Dropping the column loses {3,7,11} for good: the repair brings back the column, not its
    // content, and the layer then reads as having no pen palette.
    QCOMPARE(layers.GetLayerByNL(10)->penPalette, dropped.contains("PalettePen") ? QList<int>{} : (QList<int>{3, 7, 11}));
    QVERIFY(layers.GetLayerByNL(10)->brushPalette.isEmpty());
    QVERIFY(!logText().contains(QStringLiteral("failed")));
}

// The three steps build on each other: the orders stored by the first update_order() are the
// starting point for the refused one.
void TestMapvaultTables::layerSizesAndOrder()
{
    repair_layers();
    // (5,5) is empty: 1 to 10; (2,8) stays; (9,1) is reversed: 1 to 10. Every scale range 1 to 1800000000.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT string_agg(\"Number\"||':'||\"Min_Size\"||'-'||\"Max_Size\"||':'||\"Min_Scale\"||'-'||"
                                         "\"Max_Scale\", ' ' ORDER BY \"Number\") FROM \"Layer\""))
                 .toString(),
             QStringLiteral("10:1-10:1-1800000000 20:2-8:1-1800000000 30:1-10:1-1800000000"));

    MLayers layers;
    read_layers_postgres(&layers);
    // set_order() numbers the layers by their position in the list. Reversed, the list is 30, 20,
    // 10, which gives them the orders 1, 2, 3.
    std::reverse(layers.list->begin(), layers.list->end());
    layers.set_order();
    QVERIFY(layers.update_order());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT string_agg(\"Number\"||':'||\"Order\", ' ' ORDER BY \"Number\") FROM \"Layer\"")).toString(),
             QStringLiteral("10:3 20:2 30:1"));
    // A refused update stops there: the layers before it keep their new order, those after it not.
    QVERIFY(m_db->exec(QStringLiteral("CREATE FUNCTION refuse20() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                      "IF NEW.\"Number\" = 20 THEN RAISE EXCEPTION 'no 20'; END IF; RETURN NEW; END $$")));
    // The exception makes the UPDATE of layer 20 fail before its row changes; for other layers the
    // function returns NEW and the update goes through.
    QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse20 BEFORE UPDATE ON \"Layer\" FOR EACH ROW EXECUTE FUNCTION refuse20()")));
    // In memory the orders become 11, 12, 13 for layers 30, 20, 10. Layer 30 is written first and
    // keeps 11, layer 20 is refused and stays at 2, layer 10 is not reached and stays at 3. What
    // was written before the failure is not rolled back.
    for (MLayer* l : *layers.list)
        l->order += 10;
    QVERIFY(!layers.update_order());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT string_agg(\"Number\"||':'||\"Order\", ' ' ORDER BY \"Number\") FROM \"Layer\"")).toString(),
             QStringLiteral("10:3 20:2 30:11"));
    // Matched literally, double spaces included, so a change to the wording of the log message
    // must be made here too.
    QVERIFY(logText().contains(QStringLiteral("bool MLayers::update_order()  has failed  with error : ")));
}

// Expected codes: 1 for a complete table, 0 if the table or "Map_Id" is missing, -1 to -4 for one
// later column each. The last row fixes the precedence when two are missing.
void TestMapvaultTables::objPageColumns_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("expected");
    QTest::newRow("complete") << QString() << 1;
    QTest::newRow("no table") << "DROP TABLE \"Obj_Page\"" << 0;
    QTest::newRow("no Map_Id") << "ALTER TABLE \"Obj_Page\" DROP COLUMN \"Map_Id\"" << 0;
    QTest::newRow("no NL") << "ALTER TABLE \"Obj_Page\" DROP COLUMN \"NL\"" << -1;
    QTest::newRow("no ChangeTime") << "ALTER TABLE \"Obj_Page\" DROP COLUMN \"ChangeTime\"" << -2;
    QTest::newRow("no User") << "ALTER TABLE \"Obj_Page\" DROP COLUMN \"User\"" << -3;
    QTest::newRow("no Del") << "ALTER TABLE \"Obj_Page\" DROP COLUMN \"Del\"" << -4;
    QTest::newRow("no User nor Del: User first") << "ALTER TABLE \"Obj_Page\" DROP COLUMN \"Del\", DROP COLUMN \"User\"" << -3;
}

void TestMapvaultTables::objPageColumns()
{
    QFETCH(QString, change);
    QFETCH(int, expected);
    if (!change.isEmpty())
        QVERIFY(m_db->exec(change));
    QCOMPARE(obj_page_table_is_correct(), expected);
    // Two calls, because a call may mend only one finding: with "User" and "Del" both gone the
    // code goes from -3 to -4 to 1. For the other rows the second call meets a complete table and
    // must leave it so.
    check_repair_obj_page(nullptr);
    check_repair_obj_page(nullptr);
    QCOMPARE(obj_page_table_is_correct(), 1);
}

// One finding per call: "User" first, then "Del", then nothing; the rows stay with the defaults.
void TestMapvaultTables::objPageRepairOneFindingPerCall()
{
    QVERIFY(m_db->exec(QStringLiteral("ALTER TABLE \"Obj_Page\" DROP COLUMN \"Del\", DROP COLUMN \"User\"")));
    // Values go in by position. With "User" and "Del" dropped, five columns are left: "Graph_Id",
    // "Page_Id", "Map_Id", "NL", "ChangeTime".
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Obj_Page\" VALUES (7,1,1,10,1600000000)")));
    check_repair_obj_page(nullptr);
    QCOMPARE(obj_page_table_is_correct(), -4);
    check_repair_obj_page(nullptr);
    QCOMPARE(obj_page_table_is_correct(), 1);
    check_repair_obj_page(nullptr);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT \"User\"||':'||\"Del\" FROM \"Obj_Page\" WHERE \"Graph_Id\"=7")).toString(),
             QStringLiteral("0:false"));
    // Added once: the columns are there once and no attempt failed.
    add_user_to_obj_page_table();
    add_del_to_obj_page_table();
    // The five columns of the insert above plus "User" and "Del".
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_name='Obj_Page'")), 7);
    QVERIFY2(!logText().contains(QStringLiteral("failed")), qPrintable(logText()));
}

// A table of an older layout (no "Map_Id", "NL", "ChangeTime") is not dropped: the columns are
// added, the rows of objects on pages filled from the pages, the rows of erased objects kept.
void TestMapvaultTables::objPageOldLayoutRepairedInPlace()
{
    MGraphObjects gos;
    gos.append(square(1, kX, kY, 20));
    // A distinct time, so that its return after the column is dropped can only come from the
    // object stored on the page.
    gos.list->at(0)->changeTime = 1500000000;
    QCOMPARE(write_graph_objs(&gos, nullptr), 1);
    // Differs from the default 0, so a repair that rebuilt the rows instead of adding to them
    // would show up as a lost user.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE \"Obj_Page\" SET \"User\"=4")));
    QVERIFY(m_db->exec(QStringLiteral("ALTER TABLE \"Obj_Page\" DROP COLUMN \"Map_Id\", DROP COLUMN \"NL\", DROP COLUMN \"ChangeTime\"")));
    // No object 99 was written to a page, so the repair finds nothing to fill its new columns
    // from.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Obj_Page\"(\"Graph_Id\",\"Page_Id\",\"User\",\"Del\") VALUES (99,5,6,true)")));
    // The same code as for a missing table, so the repair must not take 0 to mean that there are
    // no rows to keep.
    QCOMPARE(obj_page_table_is_correct(), 0);
    // Unlike "User" and "Del", these three columns all come back in a single call.
    check_repair_obj_page(nullptr);
    QCOMPARE(obj_page_table_is_correct(), 1);
    // Object 1 regains map 1, layer 20 and its time from the page and keeps user 4. Row 99 gets
    // zeros in the added columns and keeps user 6 and its deletion mark.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT string_agg(\"Graph_Id\"||':'||\"Map_Id\"||':'||\"NL\"||':'||\"ChangeTime\"||':'||\"User\"||':'||"
                                         "\"Del\", ' ' ORDER BY \"Graph_Id\") FROM \"Obj_Page\""))
                 .toString(),
             QStringLiteral("1:1:20:1500000000:4:false 99:0:0:0:6:true"));
}

// The table's own triggers are off during a repair and on after it; enabling twice is harmless.
void TestMapvaultTables::objPageTriggers()
{
    QVERIFY(m_db->exec(QStringLiteral("CREATE FUNCTION keep() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER keep BEFORE UPDATE ON \"Obj_Page\" FOR EACH ROW EXECUTE FUNCTION keep()")));
    // PostgreSQL's catalogue holds "D" for a disabled trigger and "O" for one that fires normally.
    const QString state = QStringLiteral("SELECT tgenabled FROM pg_trigger WHERE tgname='keep'");
    enable_obj_page_trigger(false);
    QCOMPARE(m_db->scalar(state).toString(), QStringLiteral("D"));
    enable_obj_page_trigger(true);
    enable_obj_page_trigger(true);
    QCOMPARE(m_db->scalar(state).toString(), QStringLiteral("O"));
    // Gives the repair real work to do, so the state read afterwards is that of a repair that
    // changed the table.
    QVERIFY(m_db->exec(QStringLiteral("ALTER TABLE \"Obj_Page\" DROP COLUMN \"Del\"")));
    check_repair_obj_page(nullptr);
    QCOMPARE(m_db->scalar(state).toString(), QStringLiteral("O"));
    QVERIFY(!logText().contains(QStringLiteral("failed")));
}

void TestMapvaultTables::objPageLayerColumn()
{
    MGraphObjects gos;
    gos.append(square(1, kX, kY, 10));
    gos.append(square(2, kX + 300, kY, 20));
    QCOMPARE(write_graph_objs(&gos, nullptr), 2);
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Obj_Page\" VALUES (99,5,1,30,1,0,true)"))); // erased: on no page
    // The second round finds the column already there and must give the same result without a
    // logged failure.
    for (int round = 0; round < 2; ++round) {
        add_layer_to_graph_page_table(nullptr);
        // Row 99 keeps an empty "Layer_Id" although its "NL" is 30, so the layer is taken from the
        // page and not from "NL". The coalesce is needed because a NULL would make the whole text
        // NULL, and string_agg would then leave the row out.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT string_agg(\"Graph_Id\"||':'||coalesce(\"Layer_Id\"::text,'-'), ' ' ORDER BY \"Graph_Id\") "
                                             "FROM \"Obj_Page\""))
                     .toString(),
                 QStringLiteral("1:10 2:20 99:-"));
    }
    QVERIFY(!logText().contains(QStringLiteral("failed")));
}

// The two look-ups differ on repeated rows: there_is_such_go_id_in_obj_page_table() is true for
// exactly one row, while delete_already_existing_in_base() counts an id as stored however many
// rows it has.
void TestMapvaultTables::graphIdsPresentAndAbsent()
{
    MGraphObjects gos;
    gos.append(square(1, kX, kY));
    gos.append(square(2, kX + 300, kY));
    gos.append(square(3, kX + 600, kY));
    QCOMPARE(write_graph_objs(&gos, nullptr), 3);
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Obj_Page\" VALUES (2,12345,1,10,1,0,false)"))); // a second row
    QVERIFY(m_db->exec(QStringLiteral("UPDATE \"Obj_Page\" SET \"Del\"=true WHERE \"Graph_Id\"=3")));
    QVERIFY(there_is_such_go_id_in_obj_page_table(1));
    QVERIFY(!there_is_such_go_id_in_obj_page_table(2)); // two rows
    QVERIFY(!there_is_such_go_id_in_obj_page_table(4)); // none

    // Stored objects go, marked ones too, consecutive ones all; absent ones stay in order.
    MGraphObjects list;
    // 1 and 2 are stored and stand side by side: a loop that steps on after removing an element
    // would skip 2. Object 3 is stored but marked deleted, and goes as well.
    for (qint64 id : {5, 1, 2, 6, 3, 7})
        list.append(square(id, kX, kY));
    QCOMPARE(list.delete_already_existing_in_base(nullptr), 0);
    QCOMPARE(idsOf(list), (QList<qint64>{5, 6, 7}));
    // With every object stored, the first and the last element go too and the list ends up empty.
    MGraphObjects stored;
    stored.append(square(1, kX, kY));
    stored.append(square(2, kX, kY));
    stored.delete_already_existing_in_base(nullptr);
    QCOMPARE(stored.count(), 0);
}

// Each call of write_gr_ids() replaces the content of "GrIds" instead of adding to it: after 1, 2,
// 3 a list with only 9 leaves only 9.
void TestMapvaultTables::graphIdList()
{
    const QString ids = QStringLiteral("SELECT coalesce(string_agg(\"Id\"::text, ' ' ORDER BY \"Id\"), '') FROM \"GrIds\"");
    MGraphObjects gos;
    for (qint64 id : {3, 1, 3, 2})
        gos.append(square(id, kX, kY));
    QVERIFY(write_gr_ids(&gos, nullptr));
    QCOMPARE(m_db->scalar(ids).toString(), QStringLiteral("1 2 3")); // a repeated id once
    MGraphObjects other;
    other.append(square(9, kX, kY));
    QVERIFY(write_gr_ids(&other, nullptr));
    QCOMPARE(m_db->scalar(ids).toString(), QStringLiteral("9"));
    MGraphObjects empty;
    QVERIFY(write_gr_ids(&empty, nullptr));
    QCOMPARE(m_db->scalar(ids).toString(), QString());
    // Puts 9 back, so that the next call has something to clear. A null list is refused with
    // false, yet the table is emptied all the same, so the former ids do not survive that failure.
    QVERIFY(write_gr_ids(&other, nullptr));
    QVERIFY(!write_gr_ids(nullptr, nullptr));
    QCOMPARE(m_db->scalar(ids).toString(), QString());
}

void TestMapvaultTables::groups()
{
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Links_GObj\"(\"Id\",\"OwnerId\") VALUES (1,500),(1,400),(2,600)")));
    // A value that no inserted group has, so it shows whether the function wrote to its output.
    qint64 group = -7;
    QVERIFY(read_group_from_pg(1, &group));
    // 500 was inserted first, so the choice goes by the lowest "OwnerId" and not by the order of
    // insertion.
    QCOMPARE(group, qint64(400)); // of two groups the first
    group = -7;
    QVERIFY(!read_group_from_pg(3, &group));
    QCOMPARE(group, qint64(-7)); // untouched
    QCOMPARE(add_objs_to_groups({}, nullptr), 1);
    // 1 -> 11 joins 400, 2 -> 12 joins 600, 3 has no group: 13 gets none.
    QCOMPARE(add_objs_to_groups({{1, 11}, {2, 12}, {3, 13}}, nullptr), 1);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT string_agg(\"Id\"||':'||\"OwnerId\", ' ' ORDER BY \"Id\",\"OwnerId\") FROM \"Links_GObj\" "
                                         "WHERE \"Id\" > 10"))
                 .toString(),
             QStringLiteral("11:400 12:600"));
}

void TestMapvaultTables::timeAndUser()
{
    // Object 1 has its page 20 row inserted ahead of its page 10 row, so taking whichever row was
    // stored first would give the wrong time and user. Object 2 is marked deleted and is still
    // read.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Obj_Page\" VALUES (1,20,1,10,1700000000,8,false),(1,10,1,10,1600000000,5,false),"
                                      "(2,10,1,10,1650000000,0,true)")));
    MGraphObject o;
    o.user = 99;
    QCOMPARE(o.read_time_and_user_from_postgres(1), 1600000000); // two rows: the first page's
    QCOMPARE(o.user, qint64(5));
    QCOMPARE(o.read_time_and_user_from_postgres(2), 1650000000);
    QCOMPARE(o.user, qint64(0));
    // Set to a non-zero value again, to show that an unknown id resets the user to 0 and does not
    // leave the old one standing.
    o.user = 99;
    QCOMPARE(o.read_time_and_user_from_postgres(3), 0);
    QCOMPARE(o.user, qint64(0));
    QVERIFY(logText().contains(QStringLiteral("int MGraphObject::read_time_and_user_from_postgres(qint64 isf_go) failed  with error : "
                                              "no such go 3.")));
}

void TestMapvaultTables::templatesOfSemanticObjects()
{
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\") VALUES (100,1,7),(100,2,7),(101,1,70000)")));
    // The QSqlDatabase passed is an invalid one, and the answer still comes from the test
    // database.
    QCOMPARE(int(get_Template_Id(100, QSqlDatabase())), 7);
    // 70000 - 65536 = 4464, so template numbers above 65535 do not come back whole.
    QCOMPARE(int(get_Template_Id(101, QSqlDatabase())), 70000 & 0xFFFF); // its low 16 bits: 4464
    // No row for 102: the result is 0, not an error.
    QCOMPARE(int(get_Template_Id(102, QSqlDatabase())), 0);

    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Graph\"(\"Template_Id\",\"Sem_Id\",\"Graph_Id\") VALUES "
                                      "(9,200,1),(4,201,1),(7,202,2),(4,203,3)")));
    QVERIFY(get_sem_links_templates(nullptr).isEmpty());
    MGraphObjects none;
    QVERIFY(get_sem_links_templates(&none).isEmpty());
    MGraphObjects gos;
    for (qint64 id : {2, 5, 1, 3})
        gos.append(square(id, kX, kY));
    // 2 -> 7; 5 has no link; 1 -> 4 (of 9 and 4 the lowest); 3 -> 4 again.
    QCOMPARE(get_sem_links_templates(&gos), (QList<int>{7, 4}));
}

// Runs without a GUI application object. The moc file has to be included below because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestMapvaultTables)
#include "tst_mapvault_tables.moc"
