// The map store on the real test database: the schema fragment, page writes (merge, rollback of a
// failed page), the objects around a point with their page cache, and the same searches from
// several threads at once against a one-thread run.

#include "mapstore/mapdb.h"
#include "mapstore/testing/mapgen.h"
#include "testsupport/testdb.h"

#include <QSqlQuery>
#include <QTextCodec>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// Moscow, where the generated objects live.
constexpr int kX = 375912345;
constexpr int kY = 557512345;

// The values in xy are flat x, y pairs, so four values make two points, a lone value at the end is
// ignored and an empty vector gives an object without points. Type and scale are narrowed to
// quint8 and so must stay within 0 to 255. The callers here hand the new object straight to an
// MGraphObjects list and do not delete it themselves.
MGraphObject* makeObj(qint64 id, int type, const QVector<int>& xy, quint16 layer = 10, int map = 1, int scale = 1)
{
    auto* o = new MGraphObject;
    o->Graph_Id = id;
    o->type = quint8(type);
    o->layer = layer;
    o->map = map;
    o->scale = quint8(scale);
    o->setPoints(xy.constData(), xy.size() / 2);
    return o;
}

// A square house of side `d` units with its south-west corner at (x, y).
MGraphObject* house(qint64 id, int x, int y, int d = 100, quint16 layer = 10, int scale = 1)
{
    // The four corners run counter-clockwise from the south-west one, and the first is not
    // repeated at the end. With x = 0, y = 0 and d = 100 they are (0,0), (100,0), (100,100),
    // (0,100). The map is fixed at 1; tests that need another map call makeObj.
    return makeObj(id, 2, {x, y, x + d, y, x + d, y + d, x, y + d}, layer, 1, scale);
}

// Accepts a null result and a result without a list, and gives an empty set for both. Being a set,
// it hides order and repeats, so a test that cares about either has to walk the list itself.
QSet<qint64> ids(MGraphObjects* gos)
{
    QSet<qint64> s;
    if (gos && gos->list)
        for (MGraphObject* o : *gos->list)
            s.insert(o->Graph_Id);
    return s;
}

// Takes ownership of the reader's result and frees it before returning, so only ids leave this
// function. A null result and an empty one look alike here; tests that must see the null call
// GetObjectsByCoords directly. A null layers pointer means no layer filter, while an empty list
// lets nothing through.
QSet<qint64> around(int x, int y, int metres, QList<int>* layers = nullptr, bool linked = false)
{
    std::unique_ptr<MGraphObjects> r(GetObjectsByCoords(x, y, metres, layers, linked));
    return ids(r.get());
}

} // namespace

// Qt Test runs init before and cleanup after each test function, and again for each data row, so a
// test starts on a fresh TestDatabase holding only what init inserts. The store's settings, caches
// and global template list are process-wide, which is why tests that change them rely on init to
// set them again or undo the change at their end.
class TestMapvaultDb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void schemaAndTableChecks();
    void objectsAroundAPoint_data();
    void objectsAroundAPoint();
    void linkedOnlyUsesCopies();
    void writesMergeAndDropCaches();
    void failedPageRolledBack();
    void hitByPoint();
    void idsAndCoordsHelpers();
    void threadsMatchOneThread();
    void writeBetweenReadAndCache();
    void writerAndColdReader();
    void otherWriterSeenUnderSteadyReader();
    void objectsByGraphId_data();
    void objectsByGraphId();
    void templatesAndHierarchy();
    void semanticObjects();
    void groupsAndLinks();
    void fileAndBaseAlike();
    void objPageRebuild();
    void readersByMapsAndRectangle();

private:
    void fillTown(int houses);
    std::unique_ptr<TestDatabase> m_db;
    // Lives as long as the test object, so the log has the same path in each test. The tests that
    // expect a failure open this file and look for its message.
    QTemporaryDir m_logDir;
};

// The skip check stands first so that nothing is created without a test database. The connection
// must be open before its name becomes the active one, and the caches are emptied because pages of
// an earlier database would answer for this one. The long lifetime of 3600 keeps pages from
// expiring in mid-test and also undoes the value of 2 left by the steady reader test.
void TestMapvaultDb::init()
{
    SKIP_WITHOUT_TEST_DB();
    m_db.reset(new TestDatabase);
    REQUIRE_TEST_DB(*m_db);
    set_mapvault_log_path(m_logDir.filePath(QStringLiteral("mapvault_log.txt")));
    set_activeDb(m_db->connectionName());
    set_Base_type(1);
    drop_page_caches();
    set_page_lifetime(3600);
    // The tests use these layer numbers throughout: houses go to 10 unless stated otherwise, 20
    // serves as the other layer for filters, and 30 carries the point object of the hit test.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Layer\"(\"Number\",\"Order\",\"Name\",\"Type\") VALUES "
                                      "(10,1,'Houses',2),(20,2,'Streets',1),(30,3,'Signs',3)")));
}

// The caches and the active connection name are cleared while the database object still exists;
// after the reset, that name would point at a connection that is gone.
void TestMapvaultDb::cleanup()
{
    drop_page_caches();
    set_activeDb(QString());
    m_db.reset();
}

// A QCOMPARE that fails in here returns from this helper only, so the calling test records the
// failure but goes on running.
void TestMapvaultDb::fillTown(int houses)
{
    MGraphObjects gos;
    // A grid of houses every 200 units (about 12 m east, 22 m north) around the point.
    int side = 1;
    // Finds the smallest square that holds the houses: 400 gives side 20, and 401 would give 21
    // with the last rows partly empty.
    while (side * side < houses)
        ++side;
    // Column and row come from i and are shifted by half a side to centre the grid. For 400
    // houses, i = 5 gives id 1005 at kX - 1000, kY - 2000, on layer 20 since 5 % 3 is 2, and with
    // scale 2 since 5 is odd. One town thus mixes two layers and two scales.
    for (int i = 0; i < houses; ++i)
        gos.append(house(1000 + i, kX + (i % side - side / 2) * 200, kY + (i / side - side / 2) * 200, 100,
                         quint16(i % 3 == 2 ? 20 : 10), 1 + i % 2));
    QCOMPARE(write_graph_objs(&gos, nullptr), houses);
}

// A name may be bare, or carry a schema with quoted parts. A bare name is looked up on the search
// path only, so Data_77 is missing by itself and yet found once its schema is written in front.
void TestMapvaultDb::schemaAndTableChecks()
{
    QVERIFY(table_exists(QStringLiteral("GraphPage")));
    QVERIFY(table_exists(QStringLiteral("Obj_Page")));
    QVERIFY(table_exists(QStringLiteral("\"LargeTables\".\"HugeData\"")));
    QVERIFY(!table_exists(QStringLiteral("No_Such_Table")));
    // A table of another schema, off the search path, is not ours.
    QVERIFY(m_db->exec(QStringLiteral("CREATE SCHEMA elsewhere")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE elsewhere.\"Data_77\"(\"Sem_Id\" bigint)")));
    QVERIFY(!table_exists(QStringLiteral("Data_77")));
    QVERIFY(table_exists(QStringLiteral("elsewhere.\"Data_77\"")));
    // A name with a quote is taken as a name, not as SQL.
    QVERIFY(!table_exists(QStringLiteral("Map\"; DROP TABLE \"Map")));
    QVERIFY(table_exists(QStringLiteral("Map")));
}

// A null layer pointer cannot be told from an empty list in a data column, so allLayers carries
// the difference: true passes null and finds objects on any layer, false passes the list as it is,
// and an empty list then finds nothing.
void TestMapvaultDb::objectsAroundAPoint_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("metres");
    QTest::addColumn<QList<int>>("layers");
    QTest::addColumn<bool>("allLayers");
    QTest::addColumn<QSet<qint64>>("expected");
    // Houses 1 (kX, kY)-(kX+100, kY+100), 2 on layer 20 (kX+1000, kY), 3 a scale-7 house far
    // away (kX+100000, kY).
    QTest::newRow("inside house 1, 0 m") << 50 << 50 << 0 << QList<int>{} << true << QSet<qint64>{1};
    // The point lies exactly on the north-east corner (kX + 100, kY + 100), so the row fixes that
    // the outline belongs to the house even at distance 0.
    QTest::newRow("on house 1's corner, 0 m") << 100 << 100 << 0 << QList<int>{} << true << QSet<qint64>{1};
    QTest::newRow("between, 0 m") << 500 << 50 << 0 << QList<int>{} << true << QSet<qint64>{};
    // The point is 400 units east of house 1, which ends at 100, and 500 units west of house 2,
    // which begins at 1000. The same point at 0 m finds neither, so here only the distance brings
    // them in.
    QTest::newRow("between, 50 m") << 500 << 50 << 50 << QList<int>{} << true << QSet<qint64>{1, 2};
    QTest::newRow("layer 20 only") << 500 << 50 << 50 << QList<int>{20} << false << QSet<qint64>{2};
    QTest::newRow("empty layer list") << 500 << 50 << 50 << QList<int>{} << false << QSet<qint64>{};
    // 100050 is the middle of house 3, which spans 100000 to 100100. The house has scale 7 and the
    // call names no scale, so the search must look beyond the scale 1 pages.
    QTest::newRow("other scale level found too") << 100050 << 50 << 10 << QList<int>{} << true << QSet<qint64>{3};
}

// The three houses are written anew for each data row, since init gives each row its own database.
// The list is fetched as a non-const variable because the reader takes a plain pointer to it.
void TestMapvaultDb::objectsAroundAPoint()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, metres);
    QFETCH(QList<int>, layers);
    QFETCH(bool, allLayers);
    QFETCH(QSet<qint64>, expected);
    MGraphObjects gos;
    gos.append(house(1, kX, kY));
    gos.append(house(2, kX + 1000, kY, 100, 20));
    gos.append(house(3, kX + 100000, kY, 100, 10, 7));
    QCOMPARE(write_graph_objs(&gos, nullptr), 3);
    // Twice: the second answer comes from the cache and must be the same.
    for (int pass = 0; pass < 2; ++pass)
        QCOMPARE(around(kX + dx, kY + dy, metres, allLayers ? nullptr : &layers), expected);
    std::unique_ptr<MGraphObjects> r(GetObjectsByCoords(kX + 50, kY + 50, 0, nullptr, false));
    QVERIFY(r);
    QCOMPARE(int(r->list->at(0)->type), 2); // the layer's type
    // A base type that is neither 0 nor 1, the two values used elsewhere in these tests, makes the
    // reader return null rather than an empty object. The next init sets it back to 1.
    set_Base_type(5);
    QVERIFY(!GetObjectsByCoords(kX + 50, kY + 50, 0, nullptr, false));
}

// The link rows hold template, semantic id and graph id. House 1 has a real link (12, 900), house
// 2 has none, and house 3 has one with template 0, which does not count as a link. Link lists
// belong to the answer and must not end up on the cached objects, or the later call without the
// flag would show them.
void TestMapvaultDb::linkedOnlyUsesCopies()
{
    MGraphObjects gos;
    gos.append(house(1, kX, kY));
    gos.append(house(2, kX + 200, kY));
    gos.append(house(3, kX + 400, kY));
    QCOMPARE(write_graph_objs(&gos, nullptr), 3);
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Graph\" VALUES (12, 900, 1), (0, 901, 3)")));
    std::unique_ptr<MGraphObjects> linked(GetObjectsByCoords(kX, kY, 100, nullptr, true));
    QVERIFY(linked);
    QCOMPARE(ids(linked.get()), QSet<qint64>{1});
    QCOMPARE(linked->list->at(0)->linkedTemplates, QList<int>{12});
    QCOMPARE(linked->list->at(0)->linkedSemIds, QList<qint64>{900});
    // The next call without the flag sees every object again, without links.
    std::unique_ptr<MGraphObjects> all(GetObjectsByCoords(kX, kY, 100, nullptr, false));
    QCOMPARE(ids(all.get()), (QSet<qint64>{1, 2, 3}));
    for (MGraphObject* o : *all->list)
        QVERIFY(o->linkedTemplates.isEmpty());
    // The point is the middle of house 3, which spans 400 to 500, so the house itself is hit at 0
    // m. The null result comes from the link filter alone: this function reports linked objects
    // only.
    QVERIFY(!get_ObjectsByCoords(kX + 450, kY + 50, 0, nullptr)); // only the template-0 link there
}

// Follows one page through an empty read, a first write and a second write, checking after each
// write that the cache does not answer with the earlier state. The first read matters: it makes
// the store remember the pages as missing, and the write has to undo that.
void TestMapvaultDb::writesMergeAndDropCaches()
{
    // Pages found missing are not asked for again, until a write of this library fills them.
    QVERIFY(around(kX, kY, 100).isEmpty());
    MGraphObjects first;
    first.append(house(1, kX, kY));
    first.append(house(2, kX + 200, kY));
    QCOMPARE(write_graph_objs(&first, nullptr), 2);
    QCOMPARE(around(kX, kY, 100), (QSet<qint64>{1, 2}));
    QVERIFY(page_cache_size() > 0);
    // House 2 moves within its page, house 4 joins it: the page is merged, not replaced.
    MGraphObjects second;
    second.append(house(2, kX + 210, kY));
    second.append(house(4, kX + 400, kY));
    // House 2 brings its own change time, which must be stored as given. House 4 brings none, so
    // the write has to stamp it, and the later check expects a time beyond 1700000000.
    second.list->at(0)->changeTime = 1700000000;
    QCOMPARE(write_graph_objs(&second, nullptr), 2);
    QCOMPARE(page_cache_size(), 0);
    std::unique_ptr<MGraphObjects> r(GetObjectsByCoords(kX, kY, 100, nullptr, false));
    QCOMPARE(ids(r.get()), (QSet<qint64>{1, 2, 4}));
    QCOMPARE(r->find_go_by_id(2)->points[0], kX + 210);
    // Three rows for houses 1, 2 and 4 show that house 2 was updated in the index and not added a
    // second time, and that house 1 kept its row although the second write did not mention it.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Obj_Page\"")).toInt(), 3);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT \"ChangeTime\" FROM \"Obj_Page\" WHERE \"Graph_Id\"=2")).toInt(),
             1700000000);
    QVERIFY(m_db->scalar(QStringLiteral("SELECT \"ChangeTime\" FROM \"Obj_Page\" WHERE \"Graph_Id\"=4")).toLongLong()
            > 1700000000);
    // Objects without points are not written.
    MGraphObjects empty;
    empty.append(makeObj(5, 2, {}));
    QCOMPARE(write_graph_objs(&empty, nullptr), 0);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Obj_Page\" WHERE \"Graph_Id\"=5")).toInt(), 0);
}

void TestMapvaultDb::failedPageRolledBack()
{
    MGraphObjects first;
    first.append(house(1, kX, kY));
    QCOMPARE(write_graph_objs(&first, nullptr), 1);
    // Only one page exists at this moment, so the query needs no condition. After the second write
    // there are two, and the comparison has to name the page by its id.
    const QByteArray before = m_db->scalar(QStringLiteral("SELECT \"Cat\" FROM \"GraphPage\"")).toByteArray();
    // The index row of object 66 cannot be written: its whole page stays as it was.
    QVERIFY(m_db->exec(QStringLiteral(
        "CREATE FUNCTION refuse66() RETURNS trigger AS $$ BEGIN IF NEW.\"Graph_Id\" = 66 THEN "
        "RAISE EXCEPTION 'no 66'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse66 BEFORE INSERT OR UPDATE ON \"Obj_Page\" "
                                      "FOR EACH ROW EXECUTE FUNCTION refuse66()")));
    // House 66 falls on the page of house 1, so storing it would change that page's bytes. House 7
    // has scale 7 and lies on another page. Each page stands or falls by itself: the first is
    // undone, the second is kept, and the returned count of 1 covers only the object that was
    // stored.
    MGraphObjects second;
    second.append(house(66, kX + 200, kY));
    second.append(house(7, kX + 100000, kY, 100, 10, 7)); // another page, written
    QCOMPARE(write_graph_objs(&second, nullptr), 1);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT \"Cat\" FROM \"GraphPage\" WHERE \"Page_Id\"=?"),
                          {make_page_id(1, 1, 2727, 762)})
                 .toByteArray(),
             before);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Obj_Page\" WHERE \"Graph_Id\" IN (66, 7)")).toInt(), 1);
    QFile log(m_logDir.filePath(QStringLiteral("mapvault_log.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("no 66"));
    // Also reads through the cache: house 66 must not turn up there after its page was rolled
    // back.
    QCOMPARE(around(kX, kY, 100), QSet<qint64>{1});
}

// Uses an object with a hole, which a test of the outer outline alone would get wrong, and a point
// object, which at tolerance 0 is hit only at its exact position. An answer without hits is null,
// not an empty list.
void TestMapvaultDb::hitByPoint()
{
    MGraphObjects gos;
    MGraphObject* ring = makeObj(1, 2, {kX, kY, kX + 1000, kY, kX + 1000, kY + 1000, kX, kY + 1000, kX + 400, kY + 400,
                                        kX + 600, kY + 400, kX + 600, kY + 600, kX + 400, kY + 600});
    mapcodec::PropSections s;
    // The eight points are split into two parts of four: an outer square from 0 to 1000 and an
    // inner one from 400 to 600. Without the part sizes the points would read as a single outline.
    // buildProps also gets the address of the flags, so the flags and the property bytes are made
    // together.
    s.hasParts = true;
    s.parts = {4, 4};
    const QByteArray b = mapcodec::buildProps(s, &ring->flags);
    ring->setProps(b.constData(), b.size());
    gos.append(ring);
    gos.append(makeObj(2, 3, {kX + 200, kY + 200}, 30));
    QCOMPARE(write_graph_objs(&gos, nullptr), 2);
    const QList<int> all{10, 30};
    std::unique_ptr<MGraphObjects> r(get_all_objects_hit_by_point_postgres(kX + 100, kY + 100, 0, all, 1));
    QCOMPARE(ids(r.get()), QSet<qint64>{1});
    r.reset(get_all_objects_hit_by_point_postgres(kX + 500, kY + 500, 0, all, 1)); // in the hole
    QVERIFY(!r);
    r.reset(get_all_objects_hit_by_point_postgres(kX + 200, kY + 200, 0, all, 1));
    QCOMPARE(ids(r.get()), (QSet<qint64>{1, 2}));
    // One unit east of the point object it is no longer hit, while the surrounding area still is.
    // This separates an exact match from a near one.
    r.reset(get_all_objects_hit_by_point_postgres(kX + 201, kY + 200, 0, all, 1));
    QCOMPARE(ids(r.get()), QSet<qint64>{1});
    r.reset(get_all_objects_hit_by_point_postgres(kX + 200, kY + 200, 0, QList<int>{}, 1));
    QVERIFY(!r);
    r.reset(get_all_objects_hit_by_point_postgres(kX + 200, kY + 200, 0, all, 2));
    QVERIFY(!r);
}

// The two helpers report an empty result differently: get_ObjectsByCoords returns null and
// otherwise a list the caller has to free, while get_ObjsCoordsByCoords returns a map by value
// that is simply empty. The link row is needed because the first one reports linked objects only.
// Coordinates come back as flat x, y values in the order written.
void TestMapvaultDb::idsAndCoordsHelpers()
{
    MGraphObjects gos;
    gos.append(house(1, kX, kY));
    QCOMPARE(write_graph_objs(&gos, nullptr), 1);
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Graph\" VALUES (5, 50, 1)")));
    std::unique_ptr<QList<long long>> l(get_ObjectsByCoords(kX, kY, 10, nullptr));
    QVERIFY(l);
    QCOMPARE(*l, QList<long long>{1});
    QVERIFY(!get_ObjectsByCoords(kX + 100000, kY, 10, nullptr));
    const auto coords = get_ObjsCoordsByCoords(kX, kY, 10, nullptr);
    QCOMPARE(coords.size(), 1);
    QCOMPARE(coords.value(1), (QList<int>{kX, kY, kX + 100, kY, kX + 100, kY + 100, kX, kY + 100}));
    QVERIFY(get_ObjsCoordsByCoords(kX + 100000, kY, 10, nullptr).isEmpty());
}

void TestMapvaultDb::threadsMatchOneThread()
{
    fillTown(400);
    // Squares over and around the town, overlapping one another.
    QVector<QPair<int, int>> points;
    // Gives an 8 by 5 grid of search points, from kX - 2000 to kX + 1500 and from kY - 1400 to kY
    // + 1400, over a town that begins at kX - 2000, kY - 2000.
    for (int i = 0; i < 40; ++i)
        points << qMakePair(kX + (i % 8 - 4) * 500, kY + (i / 8 - 2) * 700);
    QList<int> houses{10};
    QVector<QSet<qint64>> expected;
    // The size of expected before the append is the index of the point being searched, so points
    // with an odd index use the layer filter. The threads choose the filter by the same parity of
    // k; if the two rules differed, the comparison would fail without any fault in the store.
    for (const auto& p : points)
        expected << around(p.first, p.second, 50, (expected.size() % 2) ? &houses : nullptr);
    int nonEmpty = 0;
    for (const auto& e : expected)
        nonEmpty += !e.isEmpty();
    // Guards the test itself: if the searches found nothing, empty sets would match empty sets and
    // the threads would prove nothing.
    QVERIFY(nonEmpty > 10);

    // Worker threads only count differences in an atomic, and the main thread judges the total.
    // The Qt Test macros return from the function they stand in, which inside a thread would
    // merely end that thread's lambda.
    std::atomic<int> mismatches{0};
    std::atomic<bool> stop{false};
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t)
        threads << QThread::create([&, t] {
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < points.size(); ++i) {
                    // 7 has no common factor with the 40 points, so each round visits every point
                    // once, and t and round only shift the start. Thread 0 begins round 0 with 0,
                    // 7, 14 and thread 1 with 13, 20, 27, so the threads work on different pages
                    // at the same moment.
                    const int k = (i * 7 + t * 13 + round) % points.size();
                    const auto got = around(points[k].first, points[k].second, 50, (k % 2) ? &houses : nullptr);
                    if (got != expected[k])
                        ++mismatches;
                }
        });
    // A purger: pages come and go while the readers work.
    QThread* purger = QThread::create([&] {
        while (!stop) {
            drop_page_caches();
            QThread::msleep(2);
        }
    });
    purger->start();
    for (QThread* t : threads)
        t->start();
    for (QThread* t : threads) {
        QVERIFY(t->wait(120000));
        delete t;
    }
    // The purger is stopped only after the readers have ended, so pages keep disappearing for as
    // long as anyone reads.
    stop = true;
    purger->wait();
    delete purger;
    QCOMPARE(int(mismatches), 0);
    // The threads' connections went with them.
    for (const QString& c : QSqlDatabase::connectionNames())
        QVERIFY2(!c.contains(QLatin1String("#mapvault#")) || c.endsWith(QString::number(quintptr(QThread::currentThreadId()))),
                 qPrintable(c));
}

// A reader that read a page before a write committed must not put the old page into the cache
// after the write dropped it. Step by step first: the write falls between the read and the caching.
void TestMapvaultDb::writeBetweenReadAndCache()
{
    MGraphObjects first;
    first.append(house(1, kX, kY));
    QCOMPARE(write_graph_objs(&first, nullptr), 1);
    // The house is written (and the caches dropped) once, between the first read and its caching.
    auto writeOnFirstRead = [](qint64 id, int x) {
        // Starts with an empty cache; a cached page would be answered without a read, and the tap
        // would not run. The flag is shared between the tap and the returned pointer, so it
        // outlives this lambda and the test can check that the write really took place.
        drop_page_caches();
        auto wrote = std::make_shared<bool>(false);
        set_page_read_tap([wrote, id, x] {
            if (*wrote)
                return;
            *wrote = true;
            // The flag is already set at this point, so a further page read, including one made
            // during this write, finds it true and does not start another write.
            MGraphObjects one;
            one.append(house(id, x, kY));
            write_graph_objs(&one, nullptr);
        });
        return wrote;
    };
    auto wrote = writeOnFirstRead(2, kX + 200);
    // The old answer is accepted here, because the page was read before house 2 was stored. What
    // matters is the next search: it must find house 2, which it would miss had the old page been
    // cached after the write dropped the caches.
    QCOMPARE(around(kX, kY, 100), (QSet<qint64>{1})); // read before the write
    set_page_read_tap(nullptr);
    QVERIFY(*wrote);
    QCOMPARE(around(kX, kY, 100), (QSet<qint64>{1, 2}));
    // A page found missing before a write fills it is not remembered as missing either.
    wrote = writeOnFirstRead(3, kX + 3000000);
    QVERIFY(around(kX + 3000000, kY, 100).isEmpty());
    set_page_read_tap(nullptr);
    QVERIFY(*wrote);
    QCOMPARE(around(kX + 3000000, kY, 100), (QSet<qint64>{3}));
}

// The same with threads: a writer and two cold readers over 20 pages; once the writer is done,
// every page shows all its houses.
void TestMapvaultDb::writerAndColdReader()
{
    // 20 places far enough apart to lie on 20 pages.
    QVector<QPair<int, int>> places;
    // Five columns and four rows, 500000 units apart: place 7 has column 2 and row 1, so it lies
    // at kX + 1000000, kY + 500000.
    for (int i = 0; i < 20; ++i)
        places << qMakePair(kX + (i % 5) * 500000, kY + (i / 5) * 500000);
    // Kept outside the rounds because houses are added and not replaced: after round 0 each place
    // has one house, after round 11 it has twelve.
    QHash<int, QSet<qint64>> written; // place -> houses
    for (int round = 0; round < 12; ++round) {
        drop_page_caches();
        std::atomic<bool> done{false};
        QList<QThread*> readers;
        for (int r = 0; r < 2; ++r)
            readers << QThread::create([&, r] {
                while (!done)
                    for (int i = 0; i < places.size(); ++i) {
                        // The second reader starts seven places further on, so the two seldom ask
                        // for the same page together and more pages are being read while the
                        // writer changes them.
                        const auto& p = places[(i + r * 7) % places.size()];
                        around(p.first, p.second, 50);
                    }
            });
        for (QThread* t : readers)
            t->start();
        for (int i = 0; i < places.size(); ++i) {
            // The id is unique because i stays below 100: round 3 at place 5 gives 10305. Houses
            // are 100 wide and shifted by 150 each round, so they do not overlap. Round 11 lies
            // 1650 units east and must still be within the 50 m search for the sizes to match.
            const qint64 id = 10000 + round * 100 + i;
            MGraphObjects one;
            one.append(house(id, places[i].first + round * 150, places[i].second));
            QCOMPARE(write_graph_objs(&one, nullptr), 1);
            written[i].insert(id);
        }
        done = true;
        for (QThread* t : readers) {
            QVERIFY(t->wait(60000));
            delete t;
        }
        // Checked only after the readers have ended, and without dropping the caches first. An old
        // page that a reader cached too late would still be there and show too few houses.
        for (int i = 0; i < places.size(); ++i)
            QCOMPARE(around(places[i].first, places[i].second, 50).size(), written[i].size());
    }
}

namespace {

// Each object as its stream form and scale, in order.
QList<QByteArray> forms(MGraphObjects* gos)
{
    QList<QByteArray> out;
    // A null result gives an empty list, so two readers compare as equal when both find nothing,
    // whichever way they report it.
    if (gos && gos->list)
        for (MGraphObject* o : *gos->list) {
            QByteArray b;
            QDataStream s(&b, QIODevice::WriteOnly);
            // Scale and user are written after the object's own stream form, so a difference in
            // either one shows up in the comparison.
            s << o << o->scale << o->user;
            out << b;
        }
    return out;
}

} // namespace

// Another process writes a page that this one keeps reading: its cached copy is not kept alive by
// the reads, so the write shows once the lifetime is over.
void TestMapvaultDb::otherWriterSeenUnderSteadyReader()
{
    MGraphObjects first;
    first.append(house(1, kX, kY));
    first.append(house(2, kX + 200, kY));
    QCOMPARE(write_graph_objs(&first, nullptr), 2);
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE pages_before AS SELECT * FROM \"GraphPage\"")));
    // The library itself makes the page with house 3, so the saved table holds valid page bytes.
    // The table is then put back, and the later swap is plain SQL that the library's own write
    // path does not see and so cannot answer by dropping its caches.
    MGraphObjects second;
    second.append(house(3, kX + 400, kY));
    QCOMPARE(write_graph_objs(&second, nullptr), 1);
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE pages_after AS SELECT * FROM \"GraphPage\"")));
    // Back to the pages before house 3, as this process last read them.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM \"GraphPage\"")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"GraphPage\" SELECT * FROM pages_before")));
    drop_page_caches();
    // The short lifetime is set before the page is read, so that the page enters the cache under
    // it. With the usual 3600 the old copy would outlive the 60 s limit below.
    set_page_lifetime(2);
    QCOMPARE(around(kX, kY, 100), (QSet<qint64>{1, 2}));
    QVERIFY(page_cache_size() > 0);

    // The other process's write goes straight to the table: nothing here hears of it.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM \"GraphPage\"")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"GraphPage\" SELECT * FROM pages_after")));
    // A reader asks every 50 ms; the write is seen within the lifetime (2 s) and a purge turn,
    // given 60 s on a loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(around(kX, kY, 100), (QSet<qint64>{1, 2, 3}), 60000);
}

// The expected order follows pages, not the request: ids 2 and 1 share a page and come back as 1,
// 2, while 7 and 1 lie on two pages and keep the order asked for. Repeated ids give one object,
// unknown ids are passed over, and a negative id is as valid as any other.
void TestMapvaultDb::objectsByGraphId_data()
{
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QList<qint64>>("found");
    QTest::newRow("two pages") << QList<qint64>{7, 1} << QList<qint64>{7, 1};
    QTest::newRow("one page, two objects") << QList<qint64>{2, 1} << QList<qint64>{1, 2};
    QTest::newRow("unknown") << QList<qint64>{999} << QList<qint64>{};
    QTest::newRow("repeated") << QList<qint64>{1, 1, 2, 1} << QList<qint64>{1, 2};
    QTest::newRow("empty") << QList<qint64>{} << QList<qint64>{};
    QTest::newRow("mixed") << QList<qint64>{999, 2, 7, 8} << QList<qint64>{2, 7, 8};
    QTest::newRow("negative id") << QList<qint64>{-5} << QList<qint64>{-5};
}

void TestMapvaultDb::objectsByGraphId()
{
    // This variable hides the helper function of the same name, and a set would lose the order
    // anyway. The ids are therefore collected into a list further down.
    QFETCH(QList<qint64>, ids);
    QFETCH(QList<qint64>, found);
    MGraphObjects gos;
    gos.append(house(1, kX, kY));
    gos.append(house(2, kX + 200, kY));
    gos.append(house(7, kX + 100000, kY, 100, 10, 7));
    gos.append(house(8, kX + 100200, kY, 100, 20, 7));
    // A negative id on a scale 3 page of its own, to show that the sign survives storing and both
    // ways of reading.
    gos.append(house(-5, kX - 100000, kY - 50000, 100, 10, 3));
    // House 2 gets a text section, so the comparison of the two paths also covers property bytes
    // and not only coordinates.
    mapcodec::PropSections s;
    s.hasText = true;
    s.text = "12";
    const QByteArray b = mapcodec::buildProps(s, &gos.list->at(1)->flags);
    gos.list->at(1)->setProps(b.constData(), b.size());
    gos.list->at(0)->changeTime = 1600000000;
    QCOMPARE(write_graph_objs(&gos, nullptr), 5);
    QVERIFY(m_db->exec(QStringLiteral("UPDATE \"Obj_Page\" SET \"User\"=42 WHERE \"Graph_Id\"=1")));

    QVERIFY(routine_exists(QStringLiteral("spi_get_gobjs_in_bytearray")));
    std::unique_ptr<MGraphObjects> server(get_ObjsByGraphId(ids));
    // The same request is answered once by the database routine and once by the library's own page
    // reading. The library result goes through set_time_to_gos before it is compared, because the
    // forms include values such as the user, 42 for object 1, which the server's answer already
    // carries.
    std::unique_ptr<MGraphObjects> library(get_ObjsByGraphId_library(ids));
    if (library)
        set_time_to_gos(library.get());
    QList<qint64> got;
    if (server)
        for (MGraphObject* o : *server->list)
            got << o->Graph_Id;
    QCOMPARE(got, found);
    QCOMPARE(forms(server.get()), forms(library.get()));
    if (server && server->find_go_by_id(1)) {
        QCOMPARE(server->find_go_by_id(1)->changeTime, 1600000000);
        QCOMPARE(server->find_go_by_id(1)->user, qint64(42));
    }
    if (server && server->find_go_by_id(7))
        QCOMPARE(int(server->find_go_by_id(7)->scale), 7);

    // Without the routine the library path answers, alike.
    QVERIFY(m_db->exec(QStringLiteral("DROP FUNCTION spi_get_gobjs_in_bytearray(text)")));
    // The routine's absence is noticed on the same connection right after the drop, so the earlier
    // positive answer is not kept. The next call depends on this to take the library path.
    QVERIFY(!routine_exists(QStringLiteral("spi_get_gobjs_in_bytearray")));
    std::unique_ptr<MGraphObjects> without(get_ObjsByGraphId(ids));
    QCOMPARE(forms(without.get()), forms(server.get()));
}

// Template 1 owns 2, 3 and 4, and template 2 owns 3. The row (1, 2) is inserted twice on purpose,
// to tell the functions that report every row from those that report each template once. Template
// 4 has a link row but no row of its own.
void TestMapvaultDb::templatesAndHierarchy()
{
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template\" VALUES (1,'Settlement',true,1700000000,11),(2,'Street',false,0,12),"
                                      "(3,'House',false,0,13)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Name\",\"Field_Type\",\"Field_Role\",\"Visible\") VALUES "
                                      "(1,3,'Number','text','info',true),(2,3,'Floors','int','[info]',false),"
                                      "(3,3,'Street','int','link',true)")));
    // 3 lies under 2 and under 1; 2 under 1. Find order: 3 (order 5) after 2 (order 1) under 1.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template_Template\"(\"Template_Owner_Id\",\"Template_Id\",\"Visible_In_Find\",\"Order_In_Find\") VALUES "
                                      "(2,3,true,0),(1,3,true,5),(1,2,true,1),(1,2,true,1),(1,4,false,0)")));
    // These two report one entry per link row, so template 2 shows its owner 1 twice.
    // get_Upper_templates and get_Lower_templates drop the repeats.
    QCOMPARE(get_outcoming_templates(3), (QList<int>{2, 1}));
    QCOMPARE(get_outcoming_templates(2), (QList<int>{1, 1}));
    QCOMPARE(get_Upper_templates(2), (QList<unsigned short>{1}));
    QCOMPARE(get_Lower_templates(1), (QList<unsigned short>{3, 2, 4}));
    QCOMPARE(get_incoming_templates(1, true), (QList<int>{3, 2, 2, 4}));
    // With false only links visible in find count, without repeats and sorted by their order
    // number: template 2 with order 1 comes before template 3 with order 5, and the hidden
    // template 4 is left out. With true all four rows of owner 1 appear, the repeat included.
    QCOMPARE(get_incoming_templates(1, false), (QList<int>{2, 3}));
    QCOMPARE(get_Template_name(2), QStringLiteral("Street"));
    QCOMPARE(get_Template_name(9), QString());
    std::unique_ptr<MTemplateField> f(find_tmplt_fld_by_num(3, 2));
    QVERIFY(f);
    QCOMPARE(f->name, QStringLiteral("Floors"));
    // Type and role names from the table become numbers: int is 3, and the role info is 1 with or
    // without square brackets, as the [info] of this row shows. The role link of field 3 becomes
    // 2.
    QCOMPARE(int(f->valueType), 3);
    QCOMPARE(int(f->kind), 1);
    QCOMPARE(f->visible, 0);
    f.reset(find_tmplt_fld_by_num(3, 3));
    QCOMPARE(int(f->kind), 2);
    QVERIFY(!find_tmplt_fld_by_num(3, 9));

    MTemplates* t = get_global_tmplts();
    QVERIFY(t->FindTemplateByNum(3));
    QCOMPARE(t->FindTemplateByNum(1)->key, qint64(11));
    QCOMPARE(t->FindTemplateByNum(1)->time.toSecsSinceEpoch(), qint64(1700000000));
    QVERIFY(t->FindTemplateByNum(1)->entryFlag);
    QCOMPARE(t->FindTemplateByNum(3)->FindTmpltFldByName(QStringLiteral("Street"))->fieldNo, quint16(3));
    // A template without fields has a null field list, not an empty one, so callers must test the
    // pointer before walking it.
    QVERIFY(!t->FindTemplateByNum(2)->fields);
    QVERIFY(t->tables.contains(QStringLiteral("GraphPage")));
    QCOMPARE(t->fieldsLoaded, 1);
    // The global template list was filled from this test's database. It is deleted and set to null
    // so that a later test loads its own templates instead of finding these or a dangling pointer.
    delete global_tmplts;
    global_tmplts = nullptr;

    QMultiMap<int, int> children;
    children.insert(1, 2);
    children.insert(1, 3);
    children.insert(2, 3);
    const QList<QList<int>> chains = get_chains({}, 1, children);
    QCOMPARE(chains, (QList<QList<int>>{{1, 3}, {1, 2, 3}}));
    // Of the three chains only those ending in 3 remain: {1, 2} is dropped, and the shorter {1, 3}
    // comes back before {1, 2, 3} although it was given second.
    QCOMPARE(get_chains_terminating_with(3, {{1, 2, 3}, {1, 3}, {1, 2}}), (QList<QList<int>>{{1, 3}, {1, 2, 3}}));
}

void TestMapvaultDb::readersByMapsAndRectangle()
{
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Map\" VALUES (1,'Town',false,375900000,557500000,375930000,557530000),"
                                      "(2,'Far',false,375912345,557512345,375912445,557512445)")));
    MGraphObjects gos;
    // Four objects that each differ in what a filter can see: 1 is the plain case, 2 is on another
    // layer and 5000 units east, 3 is on map 2, and 4 has scale 2. The map reader for map 1 and
    // scale 1 therefore finds 1 and 2 only.
    gos.append(makeObj(1, 2, {kX, kY, kX + 100, kY, kX + 100, kY + 100}, 10, 1));
    gos.append(makeObj(2, 1, {kX + 5000, kY, kX + 5100, kY}, 20, 1));
    gos.append(makeObj(3, 2, {kX, kY, kX + 10, kY + 10}, 10, 2));
    gos.append(makeObj(4, 2, {kX, kY, kX + 10, kY + 10}, 10, 1, 2));
    QCOMPARE(write_graph_objs(&gos, nullptr), 4);
    QList<int> m1{1}, m12{1, 2}, l10{10}, l20{20};
    std::unique_ptr<MGraphObjects> r(get_objects_postgres(false, &m1, nullptr, 1, nullptr));
    QCOMPARE(ids(r.get()), (QSet<qint64>{1, 2}));
    QCOMPARE(int(r->find_go_by_id(2)->type), 1);
    // Buffered pages answer other filters as a fresh read would.
    r.reset(get_objects_postgres(false, &m1, &l20, 1, nullptr));
    QCOMPARE(ids(r.get()), QSet<qint64>{2});
    r.reset(get_objects_postgres(false, &m12, &l10, 1, nullptr));
    QCOMPARE(ids(r.get()), (QSet<qint64>{1, 3}));
    // Without a map list this overload finds nothing and returns null, whereas the rectangle
    // overload below is called with no map list and still finds objects on both maps.
    QVERIFY(!get_objects_postgres(false, nullptr, nullptr, 1, nullptr));
    // The rectangle reader tests every object's box, buffered or not.
    QList<int> scales{1, 2};
    for (int pass = 0; pass < 2; ++pass) {
        // The rectangle runs from 4000 to 6000 units east, so of the four only object 2, at 5000
        // to 5100, is inside. The second pass finds the pages already buffered and must still test
        // each box.
        r.reset(get_objects_postgres(false, nullptr, nullptr, &scales, kX + 4000, kY - 10, kX + 6000, kY + 10, false, nullptr));
        QCOMPARE(ids(r.get()), QSet<qint64>{2});
    }
    // Touching the rectangle is enough: object 1 reaches 100 units east while the rectangle ends
    // at 20. Object 4 appears because the scale list includes 2.
    r.reset(get_objects_postgres(false, nullptr, nullptr, &scales, kX - 10, kY - 10, kX + 20, kY + 20, false, nullptr));
    QCOMPARE(ids(r.get()), (QSet<qint64>{1, 3, 4}));
    // A write drops the buffer: the new object shows.
    MGraphObjects more;
    more.append(makeObj(5, 2, {kX + 1, kY + 1, kX + 2, kY + 2}, 10, 1));
    QCOMPARE(write_graph_objs(&more, nullptr), 1);
    r.reset(get_objects_postgres(false, nullptr, nullptr, &scales, kX - 10, kY - 10, kX + 20, kY + 20, false, nullptr));
    QCOMPARE(ids(r.get()), (QSet<qint64>{1, 3, 4, 5}));
    // A map added to the catalogue after it was read is found.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Map\" VALUES (3,'New',false,0,0,10,10)")));
    int x0, y0, x1, y1;
    QList<int> m3{3};
    QVERIFY(get_maps_extreems(&m3, &x0, &y0, &x1, &y1));
    QCOMPARE(x1, 10);
    std::unique_ptr<MGraphPages> pages(WhatPagesBelongMaps(&m12));
    QVERIFY(pages);
    QCOMPARE(pages->count(), 3); // map 1 on a scale 1 and a scale 2 page, map 2 on the scale 1 one again
    // With base type 0, the setting the file test uses for reading a map directory, this database
    // reader gives null even though the rows are still there.
    set_Base_type(0);
    QVERIFY(!get_objects_postgres(false, &m1, nullptr, 1, nullptr));
}

// Writes one object with a value for each kind of field, reads it back, then updates it and
// finally makes a write fail. Values travel as raw bytes in the machine's own byte order, next to
// a type code that matches the field: 1 text, 3 int, 4 smallint, 12 double, 14 boolean, 15 files.
void TestMapvaultDb::semanticObjects()
{
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (5,'House')")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Name\",\"Field_Type\") VALUES "
                                      "(1,5,'Number','text'),(2,5,'Floors','int'),(3,5,'Area','double precision'),"
                                      "(4,5,'Entrances','smallint'),(5,5,'Living','boolean'),(6,5,'Plan','files (*.pdf)'),"
                                      "(7,5,'Bad','int; DROP TABLE \"Map\"')")));
    // The data oid 4000000000 is above 2147483647, so it survives only if no step on the way
    // squeezes it into a signed 32-bit number.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"LargeTables\".\"HugeData\" VALUES (77,'plan.pdf','ground floor',4000000000)")));
    MSemObjs sos;
    auto* a = new MSemObject;
    a->Sem_Id = 100;
    a->templateNo = 5;
    a->map = 1;
    a->changeTime = 1650000000;
    // Text is stored as Windows-1251 bytes, where 0xC0 is the Cyrillic capital A. It is read back
    // through that codec and compared with the Cyrillic letter, not the Latin one it resembles.
    a->addSem(1, 1, QByteArray("12\xc0"));
    const qint32 floors = 9;
    a->addSem(2, 3, QByteArray(reinterpret_cast<const char*>(&floors), 4));
    const double area = 2.75;
    a->addSem(3, 12, QByteArray(reinterpret_cast<const char*>(&area), 8));
    const qint16 entrances = -3;
    a->addSem(4, 4, QByteArray(reinterpret_cast<const char*>(&entrances), 2));
    a->addSem(5, 14, QByteArray(1, 1));
    const qint64 doc = 77;
    // A files field holds the 8-byte id of a row in HugeData. Reading resolves it to that row, so
    // the value comes back as a document with name and oid.
    a->addSem(6, 15, QByteArray(reinterpret_cast<const char*>(&doc), 8));
    // The type text of field 7 is not a plain type name, so the field gets no column. Its value is
    // dropped while the rest of the object is still written.
    a->addSem(7, 3, QByteArray(reinterpret_cast<const char*>(&floors), 4));
    sos.append(a);
    auto* b = new MSemObject; // empty numbers: the row is kept, the values are NULL
    b->Sem_Id = 101;
    b->templateNo = 5;
    b->map = 2;
    b->addSem(2, 3, QByteArray());
    b->addSem(3, 12, QByteArray());
    sos.append(b);
    auto* c = new MSemObject; // unknown template: not written
    c->Sem_Id = 102;
    c->templateNo = 99;
    sos.append(c);
    QCOMPARE(write_sem_objs(&sos, nullptr, false), 2);
    // Seven columns are the object id and the six usable fields; field 7 has none.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_name='Data_5'")).toInt(), 7);
    QVERIFY(table_exists(QStringLiteral("Map")));

    std::unique_ptr<MSemObject> back(find_whole_so_by_id_only(100));
    QVERIFY(back);
    QCOMPARE(int(back->templateNo), 5);
    QCOMPARE(back->map, 1);
    QCOMPARE(back->changeTime, quint32(1650000000));
    QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    QCOMPARE(back->FindSemByNum(1)->get_string(codec), QString::fromUtf8("12А"));
    QCOMPARE(back->FindSemByNum(2)->get_string(codec), QStringLiteral("9"));
    QCOMPARE(back->FindSemByNum(3)->get_string(codec), QStringLiteral("2.75"));
    QCOMPARE(back->FindSemByNum(4)->get_string(codec), QStringLiteral("-3"));
    QCOMPARE(back->FindSemByNum(5)->get_string(codec), QStringLiteral("true"));
    QCOMPARE(back->FindSemByNum(6)->docs->size(), 1);
    QCOMPARE(back->FindSemByNum(6)->docs->at(0)->fileName, QStringLiteral("plan.pdf"));
    QCOMPARE(back->FindSemByNum(6)->docs->at(0)->dataOid, qint64(4000000000));
    QVERIFY(!back->FindSemByNum(7));
    std::unique_ptr<MSemObject> empty(find_whole_so_by_id_only(101));
    QVERIFY(empty);
    QVERIFY(!empty->FindSemByNum(2)); // NULL reads as no value, not as 0
    QVERIFY(!find_whole_so_by_id_only(102));
    QVERIFY(!find_whole_so_by_id_only(555));

    // On two maps: "present" is any row, and an update reaches both.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"ChangeTime\",\"Template\",\"Del\") VALUES (100,7,1,5,true)")));
    bool del = true;
    QVERIFY(there_is_such_so_in_sem_map_table(100, &del));
    QVERIFY(!del);
    QVERIFY(!there_is_such_so_in_sem_map_table(555, &del));
    back->changeTime = 1660000000;
    const qint32 ten = 10;
    back->FindSemByNum(2)->data = QByteArray(reinterpret_cast<const char*>(&ten), 4);
    QVERIFY(update_sem_obj(back.get()));
    // Both rows carry the new time and are no longer marked deleted, so an update also revives the
    // object on map 7.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Sem_Map\" WHERE \"Sem_Id\"=100 AND \"ChangeTime\"=1660000000 AND NOT \"Del\"")).toInt(), 2);
    std::unique_ptr<MSemObject> again(find_whole_so_by_id_only(100));
    QCOMPARE(again->FindSemByNum(2)->get_string(codec), QStringLiteral("10"));
    // An object without any row is refused; the update does not insert it.
    MSemObject ghost;
    ghost.Sem_Id = 556;
    ghost.templateNo = 5;
    QVERIFY(!update_sem_obj(&ghost));

    // A value write that fails leaves no "Sem_Map" row.
    QVERIFY(m_db->exec(QStringLiteral("ALTER TABLE \"Data_5\" ADD CONSTRAINT few_floors CHECK (\"Field_2\" < 50)")));
    MSemObjs bad;
    auto* d = new MSemObject;
    d->Sem_Id = 103;
    d->templateNo = 5;
    const qint32 many = 80;
    d->addSem(2, 3, QByteArray(reinterpret_cast<const char*>(&many), 4));
    bad.append(d);
    QCOMPARE(write_sem_objs(&bad, nullptr, false), 0);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Sem_Map\" WHERE \"Sem_Id\"=103")).toInt(), 0);
    delete global_tmplts;
    global_tmplts = nullptr;
}

// write_graph_group picks its action by the rows the object already has: none inserts a row, a
// single one is changed to the new group, and with several the pair is added unless it is there.
// Object 1 shows the first two cases and object 2 the last.
void TestMapvaultDb::groupsAndLinks()
{
    QVERIFY(find_graphic_groups(1).isEmpty());
    write_graph_group(1, 50);
    QCOMPARE(find_graphic_groups(1), QList<qint64>{50});
    write_graph_group(1, 60); // the only row changes
    QCOMPARE(find_graphic_groups(1), QList<qint64>{60});
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Links_GObj\" VALUES (2, 70), (2, 80)")));
    write_graph_group(2, 70); // pair present: nothing
    write_graph_group(2, 90); // several rows: added, never doubled
    write_graph_group(2, 90);
    QCOMPARE(find_graphic_groups(2), (QList<qint64>{70, 80, 90}));

    // The repeated link counts once and the list with a single value is skipped as incomplete, so
    // two of the four entries are stored.
    QCOMPARE(write_graph_sem_links({{12, 1, 900}, {12, 2, 900}, {12, 1, 900}, {3}}, nullptr), 2);
    // Replaces the whole set for semantic id 900 and template 12: graph id 1 goes, 2 stays and 3
    // is added. An empty list, as in the next call, removes the links altogether.
    QVERIFY(rewrite_semgraph_links(900, 12, {2, 3}));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT string_agg(\"Graph_Id\"::text, ',' ORDER BY \"Graph_Id\") FROM \"Sem_Graph\" WHERE \"Sem_Id\"=900")).toString(),
             QStringLiteral("2,3"));
    QVERIFY(rewrite_semgraph_links(900, 12, {}));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Sem_Graph\"")).toInt(), 0);

    QCOMPARE(write_semsem_links(1, 2, {{10, 20}, {11, 20}}, false, nullptr), 2);
    // The pair (10, 20) is there from the first call, so only (12, 21) counts as new and the table
    // ends with three rows. For the templates 1 and 2 the table name carries the 2 first.
    QCOMPARE(write_semsem_links(1, 2, {{10, 20}, {12, 21}}, true, nullptr), 1);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Sem_Sem_2_1\"")).toInt(), 3);

    // The id list is this connection's own: another client's table of that name is untouched.
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"SemIds\"(\"Id\" bigint PRIMARY KEY)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"SemIds\" VALUES (5)")));
    MSemObjs sos;
    for (qint64 id : {7, 8, 7}) {
        auto* o = new MSemObject;
        o->Sem_Id = id;
        sos.append(o);
    }
    // The result is a success flag, not a count: it is 1 for three objects with two distinct ids,
    // and 0 for a null list.
    QCOMPARE(create_SemIds_table(&sos, nullptr), 1);
    QCOMPARE(create_SemIds_table(nullptr, nullptr), 0);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM public.\"SemIds\"")).toInt(), 1);
    // pg_temp means the temporary schema of the session that asks, so the query has to run on the
    // library's current connection. The ids 7, 8, 7 leave two rows.
    QSqlQuery own(currentDatabase());
    QVERIFY(own.exec(QStringLiteral("SELECT count(*) FROM pg_temp.\"SemIds\"")) && own.next());
    QCOMPARE(own.value(0).toInt(), 2);
}

// Puts one generated town into map files and into the database, then asks both the same questions
// by switching the base type between searches. The second half damages the file index and checks
// that the reader gives up on that page only with a log entry.
void TestMapvaultDb::fileAndBaseAlike()
{
    TownOptions opt;
    opt.objects = 1500;
    opt.spread = 300000;
    std::unique_ptr<MGraphObjects> town(generateTown(opt));
    QTemporaryDir dir;
    QString error;
    QVERIFY2(writeMapDirectory(dir.path(), town.get(), &error), qPrintable(error));
    QVERIFY2(copyTownToBase(*m_db, town.get(), &error), qPrintable(error));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Obj_Page\"")).toInt(), 1500);
    set_MapDir(dir.path());
    MLayers fileLayers;
    QVERIFY(fileLayers.Read());
    QCOMPARE(fileLayers.list->size(), 4);
    QCOMPARE(int(fileLayers.GetLayerByNL(20)->type), 1);
    QSet<qint64> scaleOne;
    for (MGraphObject* o : *town->list)
        if (o->scale == 1)
            scaleOne.insert(o->Graph_Id);
    int compared = 0;
    for (int i = 0; i < 25; ++i) {
        const int x = opt.centreX + (i % 5 - 2) * 100000, y = opt.centreY + (i / 5 - 2) * 100000;
        for (int layerCase = 0; layerCase < 2; ++layerCase) {
            QList<int> houses{10};
            QList<int>* layers = layerCase ? &houses : nullptr;
            set_Base_type(1);
            // The database search returns objects of every scale, so its answer is cut down to
            // scale 1 before it is compared with the file answer.
            QSet<qint64> base = around(x, y, 200, layers) & scaleOne;
            set_Base_type(0);
            const QSet<qint64> files = around(x, y, 200, layers);
            QCOMPARE(files, base);
            compared += files.size();
        }
    }
    // Equal answers prove little if they are empty, so the searches must have found more than 50
    // objects in total.
    QVERIFY(compared > 50);
    // A damaged index entry: the page is skipped and logged, nothing is read past the files.
    drop_page_caches();
    const qint64 entry = mapcodec::pageIndexEntry(1, mapcodec::gridRow(1, opt.centreY), mapcodec::gridColumn(1, mapcodec::gridRow(1, opt.centreY), opt.centreX));
    QFile index(dir.path() + QStringLiteral("/S1/PagesIndex_1"));
    QVERIFY(index.open(QIODevice::ReadWrite));
    // Index entries are 6 bytes each, so the entry number times 6 is its place in the file. The
    // new entry holds 0x7ffffff0, 16 below 2147483648, which points far outside the small files of
    // this town. The file is closed before the search so that the bytes have reached it.
    index.seek(entry * 6);
    index.write(mapcodec::encodeIndexEntry(1, 0x7ffffff0));
    index.close();
    set_Base_type(0);
    QVERIFY(around(opt.centreX, opt.centreY, 10).isEmpty());
    QFile log(m_logDir.filePath(QStringLiteral("mapvault_log.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("does not fit its files"));
    // The directory is removed when this test ends, so the store must stop pointing at it.
    set_MapDir(QString());
    drop_page_caches();
}

// Empties the index table and has it rebuilt from the pages. The change time 1500000000 returns
// although its row was deleted, so it is stored in the page itself and the index can be restored
// from there.
void TestMapvaultDb::objPageRebuild()
{
    MGraphObjects gos;
    gos.append(house(1, kX, kY));
    gos.append(house(2, kX + 100000, kY, 100, 20, 7));
    gos.list->at(0)->changeTime = 1500000000;
    QCOMPARE(write_graph_objs(&gos, nullptr), 2);
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM \"Obj_Page\"")));
    QVERIFY(create_obj_page(nullptr));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Obj_Page\"")).toInt(), 2);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT \"ChangeTime\" FROM \"Obj_Page\" WHERE \"Graph_Id\"=1")).toInt(), 1500000000);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT \"NL\" FROM \"Obj_Page\" WHERE \"Graph_Id\"=2")).toInt(), 20);
    // A rebuild keeps "User", the rows of objects on no page (erased: the change journal reads
    // them) and drops only rows of on-page objects naming a page they are not on.
    const qint64 page1 = m_db->scalar(QStringLiteral("SELECT \"Page_Id\" FROM \"Obj_Page\" WHERE \"Graph_Id\"=1")).toLongLong();
    const qint64 page2 = m_db->scalar(QStringLiteral("SELECT \"Page_Id\" FROM \"Obj_Page\" WHERE \"Graph_Id\"=2")).toLongLong();
    QVERIFY(page1 != page2);
    // Gives the row a user that must survive and a false time that must not. The rebuild takes the
    // time from the page and keeps the user, which gives the pair 5 and 1500000000.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE \"Obj_Page\" SET \"User\"=5, \"ChangeTime\"=1 WHERE \"Graph_Id\"=1")));
    // Object 99 is on no page and its deleted row must stay. The second row claims that object 1
    // is also on the page of object 2, which is untrue and must go. Of four rows three are left:
    // 1, 2 and 99.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Obj_Page\" VALUES (99,%1,1,10,1600000000,7,true),(1,%2,1,10,1,3,false)")
                           .arg(page1)
                           .arg(page2)));
    QVERIFY(create_obj_page(nullptr));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Obj_Page\"")).toInt(), 3);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT \"User\"::text||' '||\"ChangeTime\" FROM \"Obj_Page\" WHERE \"Graph_Id\"=1")).toString(),
             QStringLiteral("5 1500000000"));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT \"User\"::text||' '||\"Del\" FROM \"Obj_Page\" WHERE \"Graph_Id\"=99")).toString(),
             QStringLiteral("7 true"));
    // A rebuild that fails half way leaves the rows as they were.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE \"Obj_Page\" SET \"User\"=9")));
    // With the row of object 2 gone, the rebuild has to insert it again, and the trigger below
    // refuses just that. The rows of 1 and 99 must both still be there afterwards, hence the count
    // of 2.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM \"Obj_Page\" WHERE \"Graph_Id\"=2")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE FUNCTION refuse2() RETURNS trigger AS $$ BEGIN IF NEW.\"Graph_Id\" = 2 THEN "
                                      "RAISE EXCEPTION 'no 2'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse2 BEFORE INSERT ON \"Obj_Page\" FOR EACH ROW EXECUTE FUNCTION refuse2()")));
    QVERIFY(!create_obj_page(nullptr));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"Obj_Page\" WHERE \"User\"=9")).toInt(), 2);
    QFile log(m_logDir.filePath(QStringLiteral("mapvault_log.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("create_obj_page(QProgressBar *pb) failed"));
}

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestMapvaultDb)
#include "tst_mapvault_db.moc"
