// Map maintenance on the real test database: extents and polygon queries over the pages, linked
// objects of a page, the page cleaning passes, link tables without repeats, the map page table and
// the "Sem_Map" repair.

#include "mapstore/maintenance.h"
#include "mapstore/mapdb.h"
#include "testsupport/testdb.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Fills a fresh database per test, through write_graph_objs, storePage or plain SQL, runs a
// maintenance function on it and reads the tables back with column() or scalar(). The maintenance
// functions are handed no connection: they work on the one named by set_activeDb, so init must set
// that name before a test body calls them, and cleanup clears it before the database goes. Tests
// reuse small ids such as 1, 2 and 3 freely, which works because no rows carry over from one test
// to the next.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// Common corner of most squares here. The cleaning tests also use it as the limit lines x = kX and
// y = kY, so an offset given to a square decides whether that square lies on a limit.
constexpr int kX = 375912345;
constexpr int kY = 557512345;

// Returns a new object that the callers hand to an object list and never delete themselves. The
// corners run (x, y), (x+d, y), (x+d, y+d), (x, y+d) and the first is not repeated at the end, so
// setPoints gets 4 points from 8 numbers.
MGraphObject* square(qint64 id, int x, int y, int d, int map = 1, quint16 layer = 10)
{
    auto* o = new MGraphObject;
    o->Graph_Id = id;
    o->type = 2;
    o->layer = layer;
    o->map = map;
    o->scale = 1;
    const QVector<int> xy{x, y, x + d, y, x + d, y + d, x, y + d};
    o->setPoints(xy.constData(), 4);
    return o;
}

// Gives one string per row with the columns joined by ':', so id 1 with a true flag reads
// "1:true". NULL becomes an empty text. A statement that fails gives an empty list, the same as a
// statement without rows, so expected lists should hold at least one row.
QStringList column(TestDatabase& db, const QString& sql)
{
    QStringList out;
    QSqlQuery q(db.db());
    if (q.exec(sql))
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            out << row.join(QLatin1Char(':'));
        }
    return out;
}

} // namespace

class TestMapvaultMaintenance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void extent_data();
    void extent();
    void polygonContainer();
    void filterWithSems();
    void cleaningPasses();
    void cleaningFailureRollsBack();
    void linksUnique();
    void mapPageTable();
    void semMapRepairSteps();
    void semMapFailedRefillKeepsRows();
    void mapOfSemObjects();

private:
    // Writes a hand-made page of these objects (as stored, no merging) with their "Obj_Page" rows.
    void storePage(qint64 pageId, QList<MGraphObject*> objects);
    // Replaced in init and freed in cleanup. Qt Test runs both around each data row too, so the
    // five rows of extent use five databases.
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_logDir;
};

void TestMapvaultMaintenance::init()
{
    SKIP_WITHOUT_TEST_DB();
    m_db.reset(new TestDatabase);
    REQUIRE_TEST_DB(*m_db);
    set_mapvault_log_path(m_logDir.filePath(QStringLiteral("mapvault_log.txt")));
    // Has to follow the creation of the database, since the connection name comes from it.
    set_activeDb(m_db->connectionName());
    set_Base_type(1);
}

void TestMapvaultMaintenance::cleanup()
{
    // The name is cleared first, so the library is not left pointing at a connection whose
    // database has just been destroyed.
    set_activeDb(QString());
    m_db.reset();
}

// Goes around write_graph_objs so that a page can hold what the cleaning passes look for: zero
// maps, repeats, objects without points. A failed QVERIFY leaves only this method; the calling
// test is marked as failed but goes on.
void TestMapvaultMaintenance::storePage(qint64 pageId, QList<MGraphObject*> objects)
{
    MGraphPage page(pageId);
    page.objects = new MGraphObjects;
    for (MGraphObject* o : objects)
        page.objects->append(o);
    // Builds the cat and pnt blocks bound below from the object list, so it has to come after the
    // last append.
    page.make_arrays();
    QSqlQuery q(m_db->db());
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO \"GraphPage\" VALUES (?,?,?)")));
    q.addBindValue(pageId);
    q.addBindValue(page.cat);
    q.addBindValue(page.pnt);
    QVERIFY(q.exec());
    // An object repeated on a page still gets one row: page 104 of cleaningPasses holds object 9
    // three times, and ON CONFLICT DO NOTHING lets the second and third insert pass.
    for (MGraphObject* o : objects)
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Obj_Page\"(\"Graph_Id\",\"Page_Id\",\"Map_Id\",\"NL\",\"ChangeTime\") "
                                          "VALUES (%1,%2,%3,%4,5) ON CONFLICT DO NOTHING")
                               .arg(o->Graph_Id)
                               .arg(pageId)
                               .arg(o->map)
                               .arg(o->layer)));
}

// An empty list stands for "no filter". The objects are a square over 0..10 on map 1, layer 10,
// and a line from (-5, 2) to (3, 20) on map 2, layer 20. Together they span x -5..10 and y 0..20,
// which is the box of "all". A box of four sevens means that the outputs were left alone.
void TestMapvaultMaintenance::extent_data()
{
    QTest::addColumn<QList<int>>("maps");
    QTest::addColumn<QList<int>>("layers");
    QTest::addColumn<QList<int>>("scales");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QList<int>>("box");
    QTest::newRow("all") << QList<int>{} << QList<int>{} << QList<int>{} << true << QList<int>{-5, 0, 10, 20};
    QTest::newRow("one map") << QList<int>{1} << QList<int>{} << QList<int>{} << true << QList<int>{0, 0, 10, 10};
    QTest::newRow("one layer") << QList<int>{} << QList<int>{20} << QList<int>{} << true << QList<int>{-5, 2, 3, 20};
    QTest::newRow("no such map") << QList<int>{9} << QList<int>{} << QList<int>{} << false << QList<int>{7, 7, 7, 7};
    QTest::newRow("no such scale") << QList<int>{} << QList<int>{} << QList<int>{6} << false << QList<int>{7, 7, 7, 7};
}

void TestMapvaultMaintenance::extent()
{
    QFETCH(QList<int>, maps);
    QFETCH(QList<int>, layers);
    QFETCH(QList<int>, scales);
    QFETCH(bool, found);
    QFETCH(QList<int>, box);
    MGraphObjects gos;
    gos.append(square(1, 0, 0, 10, 1, 10));
    auto* o = new MGraphObject;
    o->Graph_Id = 2;
    o->type = 1;
    o->layer = 20;
    o->map = 2;
    o->scale = 1;
    const QVector<int> xy{-5, 2, 3, 20};
    o->setPoints(xy.constData(), 2);
    gos.append(o);
    QCOMPARE(write_graph_objs(&gos, nullptr), 2);
    // The start values must not take part in the result: "one layer" expects x1 = 3, which a
    // maximum begun at 7 could not give. When nothing is found, they must still be 7 afterwards.
    int x0 = 7, y0 = 7, x1 = 7, y1 = 7;
    // The filters are passed as null when their list is empty, so this test says nothing about
    // passing an empty list.
    QCOMPARE(search_map_extreems(maps.isEmpty() ? nullptr : &maps, layers.isEmpty() ? nullptr : &layers,
                                 scales.isEmpty() ? nullptr : &scales, nullptr, &x0, &y0, &x1, &y1),
             found);
    QCOMPARE((QList<int>{x0, y0, x1, y1}), box);
}

// Relative to (kX, kY), the long side of the triangle is the line x + y = 1150. Square 2 starts at
// (1000, 1000), a sum of 2000, and is outside although the triangle's bounding box covers it.
// Square 3 reaches (200, 200), a sum of 400, and is inside. A pass that compared boxes alone would
// return all three.
void TestMapvaultMaintenance::polygonContainer()
{
    MGraphObjects gos;
    gos.append(square(1, kX, kY, 100, 1, 10));
    gos.append(square(2, kX + 1000, kY + 1000, 100, 1, 10)); // in the polygon's box, outside the triangle
    gos.append(square(3, kX + 100, kY + 100, 100, 2, 20));
    QCOMPARE(write_graph_objs(&gos, nullptr), 3);
    QVERIFY(!get_graph_objs_mls_via_container(nullptr, nullptr, nullptr, nullptr, nullptr));
    MGeoPolygon triangle;
    triangle.append(kX - 50, kY - 50);
    triangle.append(kX + 1200, kY - 50);
    triangle.append(kX - 50, kY + 1200);
    // The result belongs to the caller, hence the unique_ptr.
    std::unique_ptr<MGraphObjects> all(get_graph_objs_mls_via_container(nullptr, nullptr, nullptr, &triangle, nullptr));
    QVERIFY(all);
    QSet<qint64> ids;
    for (MGraphObject* o : *all->list)
        ids << o->Graph_Id;
    QCOMPARE(ids, (QSet<qint64>{1, 3}));
    QList<int> maps{2};
    std::unique_ptr<MGraphObjects> one(get_graph_objs_mls_via_container(&maps, nullptr, nullptr, &triangle, nullptr));
    QVERIFY(one);
    QCOMPARE(one->count(), 1);
    QCOMPARE(one->list->first()->Graph_Id, 3LL);
    MGeoPolygon far;
    far.append(kX + 500000, kY + 500000);
    far.append(kX + 500100, kY + 500000);
    far.append(kX + 500000, kY + 500100);
    // A search that finds nothing returns null, not an empty list, so callers must test the
    // pointer before they read it.
    QVERIFY(!get_graph_objs_mls_via_container(nullptr, nullptr, nullptr, &far, nullptr));
}

// Object 1 has a link with template 12 and stays. Object 2 has no link row, and the row of object
// 3 carries template 0; both are dropped from the page. The kept object receives the template and
// the Sem_Id of its link.
void TestMapvaultMaintenance::filterWithSems()
{
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Graph\" VALUES (12,900,1),(0,901,3)")));
    MGraphPage page(5);
    page.objects = new MGraphObjects;
    for (qint64 id : {1, 2, 3})
        page.objects->append(square(id, kX, kY, 10));
    page.filter_with_sems();
    QCOMPARE(page.objectCount(), 1);
    MGraphObject* a = page.objects->list->first();
    QCOMPARE(a->Graph_Id, 1LL);
    QCOMPARE(a->linkedTemplates, QList<int>{12});
    QCOMPARE(a->linkedSemIds, QList<qint64>{900});
    // The call adds to the link lists without clearing them, so a second pass over the same page
    // lists 900 twice.
    page.filter_with_sems();
    QCOMPARE(a->linkedSemIds, (QList<qint64>{900, 900}));
    // A page made from its id alone, with no object list assigned, must pass through the filter
    // unharmed.
    MGraphPage empty(6);
    empty.filter_with_sems();
    QCOMPARE(empty.objectCount(), 0);
}

// The pages are laid out so that each pass has its own prey: 101 holds a zero map and a zero
// layer, 102 and 103 hold map 7 for the limit pass, 104 holds the repeats. The order of the passes
// matters to the counts, because all four pages stay in the base throughout.
void TestMapvaultMaintenance::cleaningPasses()
{
    QCOMPARE(eliminate_zero_map_or_layer_gobjs(nullptr), 0); // no pages
    storePage(101, {square(1, kX, kY, 10, 0), square(2, kX, kY, 10, 1, 0), square(3, kX, kY, 10)});
    storePage(102, {square(4, kX, kY, 10, 7), square(5, kX + 20, kY, 10, 7)});
    MGraphObject* bare = square(6, kX, kY, 10, 7);
    bare->setPoints(nullptr, 0);
    storePage(103, {bare, square(7, kX + 3, kY + 3, 10, 7), square(8, kX, kY, 10, 1)});
    storePage(104, {square(9, kX, kY, 10), square(10, kX, kY, 10), square(9, kX + 1, kY, 10), square(9, kX + 2, kY, 10)});

    // Map 0 or layer 0: one object per page and call.
    QCOMPARE(eliminate_zero_map_or_layer_gobjs(nullptr), 1);
    QCOMPARE(column(*m_db, QStringLiteral("SELECT \"Graph_Id\", \"Del\" FROM \"Obj_Page\" WHERE \"Graph_Id\" IN (1,2) ORDER BY 1")),
             (QStringList{"1:true", "2:false"}));
    // Page 101 had two objects to remove, so it takes two calls, and the third returns 0. A caller
    // that wants a clean base has to repeat the call until then.
    QCOMPARE(eliminate_zero_map_or_layer_gobjs(nullptr), 1);
    QCOMPARE(eliminate_zero_map_or_layer_gobjs(nullptr), 0);
    std::unique_ptr<MGraphObjects> left(get_ObjsByGraphId_library({1, 2, 3}));
    QCOMPARE(left->count(), 1);

    // Limit: every object of map 7 with a point on x = kX or y = kY; none without points.
    QCOMPARE(eliminate_limit_gobjs(nullptr, 7, kX, kY), 2);
    // The 2 are objects 4 and 5: square 5 starts at kX + 20 but has its lower side on y = kY.
    // Object 7 lies 3 off both lines, 6 has no points and 8 is on map 1, so page 103 survives.
    QCOMPARE(column(*m_db, QStringLiteral("SELECT \"Page_Id\" FROM \"GraphPage\" WHERE \"Page_Id\" IN (102,103) ORDER BY 1")),
             QStringList{"103"}); // page 102 emptied and gone
    // This pass deletes the link rows outright, while the zero map pass above keeps the row and
    // sets "Del".
    QCOMPARE(column(*m_db, QStringLiteral("SELECT \"Graph_Id\" FROM \"Obj_Page\" WHERE \"Graph_Id\" BETWEEN 4 AND 8 ORDER BY 1")),
             (QStringList{"6", "7", "8"}));
    // Now x = kX + 3 is the limit and meets the left side of square 7.
    QCOMPARE(eliminate_limit_gobjs(nullptr, 7, kX + 3, 0), 1);

    // Repeats on one page: A B A A keeps A B.
    QCOMPARE(eliminate_repeating_gobjs(nullptr), 2);
    QCOMPARE(eliminate_repeating_gobjs(nullptr), 0);
    std::unique_ptr<MGraphObjects> page(get_ObjsByGraphId_library({9, 10}));
    QCOMPARE(page->count(), 2);
    // The dropped copies of object 9 began at kX + 1 and kX + 2, so the copy that was first on the
    // page is the one that stays.
    QCOMPARE(page->list->at(0)->points[0], kX);
    // Removing a repeat must not take the link row, which the remaining copy still needs.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Obj_Page\" WHERE \"Graph_Id\" IN (9,10)")).toInt(), 2);
}

// A page whose "Obj_Page" change fails stays as it was and is not counted.
void TestMapvaultMaintenance::cleaningFailureRollsBack()
{
    storePage(101, {square(1, kX, kY, 10, 0), square(3, kX, kY, 10)});
    QVERIFY(m_db->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'refused'; END$$")));
    // Inserts are not covered by the trigger; it refuses just the changes that a cleaning pass
    // makes to the link rows.
    QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OR DELETE ON \"Obj_Page\" FOR EACH ROW EXECUTE FUNCTION refuse()")));
    QCOMPARE(eliminate_zero_map_or_layer_gobjs(nullptr), 0);
    // Object 1 is still on its page: the page must not be rewritten when its link row could not be
    // changed, or the two tables would disagree.
    std::unique_ptr<MGraphObjects> kept(get_ObjsByGraphId_library({1, 3}));
    QCOMPARE(kept->count(), 2);
    QVERIFY(m_db->exec(QStringLiteral("DROP TRIGGER refuse ON \"Obj_Page\"")));
    // The same call succeeds once the trigger is gone, which shows that the earlier 0 came from
    // the refusal and not from a page with nothing to clean.
    QCOMPARE(eliminate_zero_map_or_layer_gobjs(nullptr), 1);
}

void TestMapvaultMaintenance::linksUnique()
{
    // Tables of an older base: no keys, repeated rows.
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE \"Sem_Graph\"")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Sem_Graph\"(\"Template_Id\" smallint, \"Sem_Id\" bigint, \"Graph_Id\" bigint)")));
    // Rows are the same link when "Sem_Id" and "Graph_Id" agree; the template does not count, so
    // (8,1,10) goes as a repeat of (9,1,10). The row with a NULL goes as well, since a primary key
    // column cannot hold one.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Graph\" VALUES (9,1,10),(9,1,10),(8,1,10),(9,2,10),(9,NULL,11)")));
    QVERIFY(m_db->exec(QStringLiteral("ALTER TABLE \"Sem_Map\" DROP CONSTRAINT \"Sem_Map_pkey\"")));
    // The key here is "Sem_Id" with "Map_Id": of the two rows (1,1) the one with time 5 stays, and
    // (1,2) is a link of its own.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"ChangeTime\") VALUES (1,1,5),(1,1,6),(1,2,5)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (9,'Street'),(10,'House')")));
    // Template 9 owns 10, which makes "Sem_Sem_10_9", from the owned to the owner, a link table to
    // be treated. The reverse table matches no such relation and keeps its repeated rows.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template_Template\"(\"Template_Owner_Id\",\"Template_Id\") VALUES (9,10)")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Sem_Sem_10_9\"(\"Sem_Id_From\" bigint, \"Sem_Id_To\" bigint)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Sem_10_9\" VALUES (1,2),(1,2),(1,3)")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Sem_Sem_9_10\"(\"Sem_Id_From\" bigint, \"Sem_Id_To\" bigint)"))); // no owner relation
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Sem_9_10\" VALUES (1,2),(1,2)")));

    QVERIFY(make_links_unique(nullptr, nullptr));
    QCOMPARE(column(*m_db, QStringLiteral("SELECT \"Template_Id\",\"Sem_Id\",\"Graph_Id\" FROM \"Sem_Graph\" ORDER BY 2,3")),
             (QStringList{"9:1:10", "9:2:10"})); // the first row of a key stays
    QCOMPARE(column(*m_db, QStringLiteral("SELECT \"Sem_Id\",\"Map_Id\",\"ChangeTime\" FROM \"Sem_Map\" ORDER BY 1,2")),
             (QStringList{"1:1:5", "1:2:5"}));
    QCOMPARE(column(*m_db, QStringLiteral("SELECT * FROM \"Sem_Sem_10_9\" ORDER BY 1,2")), (QStringList{"1:2", "1:3"}));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Sem_Sem_9_10\"")).toInt(), 2);
    // Each treated table must end with a primary key, which stops new repeats from being stored.
    // The inner quotes in to_regclass keep the capitals of the name.
    for (const char* t : {"Sem_Graph", "Sem_Map", "Sem_Sem_10_9"})
        QVERIFY2(m_db->scalar(QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conrelid = to_regclass('\"%1\"') AND contype='p'")
                                  .arg(QLatin1String(t)))
                         .toInt()
                     == 1,
                 t);
    QVERIFY(make_links_unique(nullptr, nullptr)); // again: nothing to do
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Sem_Sem_10_9\"")).toInt(), 2);
}

// map_page_table_exists answers true only once the table has rows, so a table just created still
// reads as absent. check_maps_limits creates it when missing and fills it when empty, and gives 1
// in each of these cases.
void TestMapvaultMaintenance::mapPageTable()
{
    QVERIFY(!map_page_table_exists()); // no table yet
    QCOMPARE(check_maps_limits(nullptr), 1);
    QVERIFY(!map_page_table_exists()); // made, but no page to fill it
    storePage(101, {square(1, kX, kY, 10, 3), square(2, kX, kY, 10, 5), square(3, kX, kY, 10, 3)});
    storePage(102, {square(4, kX, kY, 10, 0)});
    QCOMPARE(check_maps_limits(nullptr), 1);
    // Map 3 has two objects on page 101 but one row, and map 0 is listed like other maps.
    QCOMPARE(column(*m_db, QStringLiteral("SELECT \"Map_Id\",\"Page_Id\" FROM \"Map_Page\" ORDER BY 2,1")),
             (QStringList{"3:101", "5:101", "0:102"}));
    QVERIFY(map_page_table_exists());
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM \"GraphPage\" WHERE \"Page_Id\"=102")));
    // A filled table is not compared with the pages, so the row of the deleted page 102 remains
    // until create_map_page rebuilds the table from the pages that are left.
    QCOMPARE(check_maps_limits(nullptr), 1); // filled: left alone
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Map_Page\"")).toInt(), 3);
    QVERIFY(create_map_page(nullptr));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Map_Page\"")).toInt(), 2);
}

void TestMapvaultMaintenance::semMapRepairSteps()
{
    // The oldest layout, with a user trigger that must be off during the repair.
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE \"Sem_Map\"")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Sem_Map\"(\"Sem_Id\" bigint NOT NULL, \"Map_Id\" int NOT NULL)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Map\" VALUES (1,1),(2,1),(3,1)")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'refused'; END$$")));
    // The repair updates and deletes rows, so it can get through only with this trigger switched
    // off.
    QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OR DELETE ON \"Sem_Map\" FOR EACH ROW EXECUTE FUNCTION refuse()")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (9,'Street'),(10,'House')")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Data_9\"(\"Sem_Id\" bigint PRIMARY KEY)")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Data_10\"(\"Sem_Id\" bigint PRIMARY KEY)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Data_9\" VALUES (1),(2)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Data_10\" VALUES (2)")));

    // sem_map_table_is_correct names the first thing still wrong, and one repair call moves the
    // table on by exactly one step. Five calls lead from -1 to the correct state 1; the sixth
    // finds nothing to do and also returns 1.
    const QList<int> codes{-1, -2, -3, -4, -5, 1};
    for (int expected : codes) {
        QCOMPARE(sem_map_table_is_correct(), expected);
        QCOMPARE(check_repair_sem_map(nullptr, nullptr), 1);
        if (expected == -1)
            QVERIFY(qAbs(m_db->scalar(QStringLiteral("SELECT \"ChangeTime\" FROM \"Sem_Map\" WHERE \"Sem_Id\"=1")).toInt() - get_unix_time()) < 100);
    }
    // Filled when added (an object in two data tables has the later one); the row of no data table went.
    QCOMPARE(column(*m_db, QStringLiteral("SELECT \"Sem_Id\",\"Template\" FROM \"Sem_Map\" ORDER BY 1")), (QStringList{"1:9", "2:10"}));
    // The value 'O' means an enabled trigger: the repair has to switch it on again when done.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname='refuse' AND tgenabled='O'")).toInt(), 1);
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE \"Sem_Map\"")));
    QCOMPARE(sem_map_table_is_correct(), 0); // unknown: nothing to repair
    QCOMPARE(check_repair_sem_map(nullptr, nullptr), 1);
}

// A refill that fails leaves every row in place: nothing is deleted after it.
void TestMapvaultMaintenance::semMapFailedRefillKeepsRows()
{
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\") VALUES (1,1,0),(2,1,0)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (9,'Street')")));
    // PostgreSQL has no equality between bigint and text, so the statement that would fill
    // "Template" from this table fails.
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Data_9\"(\"Sem_Id\" text)"))); // cannot be joined
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Data_9\" VALUES ('x')")));
    QCOMPARE(sem_map_table_is_correct(), -5);
    // The result is 1 although the refill failed, so it does not tell whether the rows were
    // filled. Both rows still have template 0 here, and a deletion of unfilled rows would have
    // emptied the table.
    QCOMPARE(check_repair_sem_map(nullptr, nullptr), 1);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Sem_Map\"")).toInt(), 2);
}

// Objects that have no map yet get map 4; object 1 keeps map 5. Object 2 is in both data tables
// and takes template 9, the first of them, whereas the repair in semMapRepairSteps gives such an
// object the later one.
void TestMapvaultMaintenance::mapOfSemObjects()
{
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (9,'Street'),(10,'House')")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Data_9\"(\"Sem_Id\" bigint PRIMARY KEY)")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Data_10\"(\"Sem_Id\" bigint PRIMARY KEY)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Data_9\" VALUES (1),(2)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Data_10\" VALUES (2),(3)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\") VALUES (1,5,9)")));
    QCOMPARE(generate_map_of_sem_objs(4, nullptr), 2);
    QCOMPARE(column(*m_db, QStringLiteral("SELECT \"Sem_Id\",\"Map_Id\",\"Template\" FROM \"Sem_Map\" ORDER BY 1")),
             (QStringList{"1:5:9", "2:4:9", "3:4:10"}));
    // All three objects have a map now, so a repeated call adds nothing.
    QCOMPARE(generate_map_of_sem_objs(4, nullptr), 0);
}

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestMapvaultMaintenance)
#include "tst_mapvault_maintenance.moc"
