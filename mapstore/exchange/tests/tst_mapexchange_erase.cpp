// Erasing with history on the real database: graphic objects by id (pages and marks in one
// transaction, a failed page undone and not reported), semantic objects and links (one
// transaction, missing link tables skipped), the bulk erase over a generated town on both paths
// (with its psql load and the fallback when the load comes up short), the area erase with its own
// meeting test, and the journal table.

#include "mapstore/exchange/mapexchange.h"
#include "mapstore/testing/mapgen.h"
#include "testsupport/testdb.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The fixtures of the single-object tests are placed by offsets from this corner. An offset of 300
// leaves two squares on one page, while 3000000 puts them on separate pages, and the page-level
// tests depend on both.
constexpr int kX = 375912345;
constexpr int kY = 557512345;

// The caller owns the result. xy is a flat run of x, y pairs, so eight numbers give four points
// and an empty vector gives an object with no points. type and scale are cut to 8 bits.
MGraphObject* makeObj(qint64 id, int type, const QVector<int>& xy, quint16 layer = 10, int map = 1, int scale = 1)
{
    auto* o = new MGraphObject;
    o->Graph_Id = id;
    o->type = quint8(type);
    o->layer = layer;
    o->map = map;
    o->scale = quint8(scale);
    o->parts = 1;
    o->setPoints(xy.constData(), xy.size() / 2);
    return o;
}

// An area of type 2 with four corners. The first corner isn't repeated at the end, so the edge
// from the last point back to the first is implied.
MGraphObject* square(qint64 id, int x, int y, int d, quint16 layer = 10, int map = 1, int scale = 1)
{
    return makeObj(id, 2, {x, y, x + d, y, x + d, y + d, x, y + d}, layer, map, scale);
}

// Builds the form in which the erase calls take ids: objects with nothing but Graph_Id filled in.
// Duplicates are kept, which the "listed twice" row needs. The caller owns the list.
MGraphObjects* idList(const QList<qint64>& ids)
{
    auto* l = new MGraphObjects;
    for (qint64 id : ids) {
        auto* o = new MGraphObject;
        o->Graph_Id = id;
        l->append(o);
    }
    return l;
}

// A null result and an empty one both give an empty set, so a test that must tell them apart
// checks the pointer as well.
QSet<qint64> idsOf(MGraphObjects* gos)
{
    QSet<qint64> s;
    if (gos && gos->list)
        for (MGraphObject* o : *gos->list)
            s.insert(o->Graph_Id);
    return s;
}

// Graph_Ids that some page still holds.
QSet<qint64> onPages()
{
    QSet<qint64> s;
    std::unique_ptr<MGraphPages> pages(get_pages_in_base());
    if (!pages)
        return s;
    // Runs before the loop so that the objects of pages not yet read are there to be collected. A
    // page that still has no objects is passed over.
    readMissing(pages.get());
    for (MGraphPage* p : *pages->list)
        if (p->objects && p->objects->list)
            for (MGraphObject* o : *p->objects->list)
                s.insert(o->Graph_Id);
    return s;
}

// Reads the history side of an erase, while onPages reads the page side. Tests compare the two,
// since an erased object should be off its pages and have its rows flagged. DISTINCT folds an
// object's several rows into one id.
QSet<qint64> marked(TestDatabase& db)
{
    QSet<qint64> s;
    QSqlQuery q(db.db());
    q.exec(QStringLiteral("SELECT DISTINCT \"Graph_Id\" FROM \"Obj_Page\" WHERE \"Del\""));
    while (q.next())
        s.insert(q.value(0).toLongLong());
    return s;
}

// A log that was never written reads as empty text, so checks that "failed" is absent also pass
// when nothing was logged.
QString logText(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

} // namespace

// init and cleanup run around each data row, not just each test function, so a row starts with a
// new database, an empty log and no cached pages. The exchange functions under test are free
// functions that work on process-wide settings, which is why those are set and reset there.
class TestMapexchangeErase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void eraseByIds_data();
    void eraseByIds();
    void eraseWithResultAndProgress();
    void failedPageUndone();
    void otherConnectionsIdsApart();
    void semanticErase();
    void semanticEraseRollsBack();
    void linksRemoved();
    void mapTemplatesErased();
    void bulkErase_data();
    void bulkErase();
    void bulkShortLoadMarksByStatements();
    void bulkStopKeepsMarksWithPages();
    void pointlessObjects();
    void areaMeets_data();
    void areaMeets();
    void areaErase_data();
    void areaErase();
    void mapExtentErase();
    void changesTable();

private:
    void writeObjects(const QList<MGraphObject*>& objs);
    void semFixture();
    // Reads the first value of a query as an int. Mostly that is a count, but semanticErase also
    // fetches a ChangeTime through it.
    int count(const QString& sql) { return m_db->scalar(sql).toInt(); }
    std::unique_ptr<TestDatabase> m_db;
    // One directory serves the whole run and goes away with the test object. The log names in it
    // carry the test function's name to keep them apart.
    QTemporaryDir m_dir;
    QString m_log;
};

void TestMapexchangeErase::init()
{
    // Returning ahead of the database checks lets the geometry rows run on a machine without a
    // test database. m_db stays null for them.
    if (QByteArray(QTest::currentTestFunction()) == "areaMeets")
        return; // geometry only
    SKIP_WITHOUT_TEST_DB();
    m_db.reset(new TestDatabase);
    REQUIRE_TEST_DB(*m_db);
    m_log = m_dir.filePath(QStringLiteral("mapvault_log_%1.txt").arg(QTest::currentTestFunction()));
    // Rows of one test function share a log name, so text left by the row before could satisfy or
    // break this row's log checks.
    QFile::remove(m_log);
    set_mapvault_log_path(m_log);
    set_deleted_ids_file_path(m_dir.filePath(QStringLiteral("aux_deleted_gr_ids.txt")));
    // The exchange functions take no database argument. They find this test's base through the
    // active connection name, so it must be set before the first call to them.
    set_activeDb(m_db->connectionName());
    set_Base_type(1);
    // Page caches and the template list live in the process and outlast a database. Left in place,
    // they could describe the base of the row before.
    drop_page_caches();
    delete global_tmplts;
    global_tmplts = nullptr;
}

// Caches and the active connection name are cleared while the database object still exists, and
// the database goes last. This also runs after areaMeets, where m_db is null and the reset does
// nothing.
void TestMapexchangeErase::cleanup()
{
    drop_page_caches();
    delete global_tmplts;
    global_tmplts = nullptr;
    set_activeDb(QString());
    m_db.reset();
}

// The objects are handed over to a local list, so callers must not use their pointers after this.
// The write has to report as many objects as were given.
void TestMapexchangeErase::writeObjects(const QList<MGraphObject*>& objs)
{
    MGraphObjects gos;
    for (MGraphObject* o : objs)
        gos.append(o);
    QCOMPARE(write_graph_objs(&gos, nullptr), objs.size());
}

// time is the change time to record, with 0 standing for the current time. gone names the ids that
// should end up marked and off their pages.
void TestMapexchangeErase::eraseByIds_data()
{
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<int>("time");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QList<qint64>>("gone");

    // An empty list counts as success, while a list from which nothing could be erased gives
    // false. One known id among unknown ones is enough for true, as the last row shows.
    QTest::newRow("empty list") << QList<qint64>{} << 0 << true << QList<qint64>{};
    QTest::newRow("unknown id") << QList<qint64>{999} << 0 << false << QList<qint64>{};
    QTest::newRow("one object") << QList<qint64>{1} << 1500000000 << true << QList<qint64>{1};
    QTest::newRow("listed twice") << QList<qint64>{1, 1} << 0 << true << QList<qint64>{1};
    QTest::newRow("two on one page") << QList<qint64>{1, 2} << 1600000000 << true << QList<qint64>{1, 2};
    // Object 4 is written with scale 3 and object 1 with scale 1, so this erase has to change more
    // than one page.
    QTest::newRow("two scale levels") << QList<qint64>{1, 4} << 0 << true << QList<qint64>{1, 4};
    QTest::newRow("known and unknown") << QList<qint64>{999, 3} << 0 << true << QList<qint64>{3};
}

void TestMapexchangeErase::eraseByIds()
{
    QFETCH(QList<qint64>, ids);
    QFETCH(int, time);
    QFETCH(bool, result);
    QFETCH(QList<qint64>, gone);
    writeObjects({square(1, kX, kY, 100), square(2, kX + 300, kY, 100), square(3, kX + 600, kY, 100),
                  square(4, kX, kY + 300, 100, 10, 1, 3)});
    // Taken before the call so that, for time 0, the recorded second must lie between this value
    // and the clock read afterwards. An exact comparison would fail whenever the second changed in
    // between.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    std::unique_ptr<MGraphObjects> list(idList(ids));
    QCOMPARE(erase_with_time(list.get(), nullptr, nullptr, time), result);
    QCOMPARE(list->count(), ids.size()); // the input is left alone
    const QSet<qint64> goneSet(gone.begin(), gone.end());
    QCOMPARE(marked(*m_db), goneSet);
    // What isn't listed must survive: for ids {999, 3}, the pages still hold 1, 2 and 4.
    QCOMPARE(onPages(), QSet<qint64>({1, 2, 3, 4}) - goneSet);
    for (qint64 id : gone) {
        const qint64 t = m_db->scalar(QStringLiteral("SELECT min(\"ChangeTime\") FROM \"Obj_Page\" WHERE \"Graph_Id\"=%1").arg(id)).toLongLong();
        if (time)
            QCOMPARE(t, qint64(time));
        else
            QVERIFY(t >= before && t <= QDateTime::currentSecsSinceEpoch());
    }
    // The work table is the connection's own and holds this erase's ids.
    QSqlQuery own(currentDatabase());
    QVERIFY(own.exec(QStringLiteral("SELECT count(*) FROM pg_temp.\"GrIds\"")) && own.next());
    // The table holds distinct ids, known or not: {1, 1} gives 1 row, {999, 3} gives 2, and the
    // empty list gives an existing table with 0 rows.
    QCOMPARE(own.value(0).toInt(), QSet<qint64>(ids.begin(), ids.end()).size());
    // to_regclass yields null for a name that doesn't exist instead of raising an error. The erase
    // must not leave a shared table of this name in the public schema.
    QVERIFY(!m_db->scalar(QStringLiteral("SELECT to_regclass('public.\"GrIds\"') IS NOT NULL")).toBool());
}

// Covers the variant that hands back the erased objects and reports to widgets. The two objects
// have different scales, so the result is gathered over more than one page.
void TestMapexchangeErase::eraseWithResultAndProgress()
{
    writeObjects({square(1, kX, kY, 100), square(2, kX, kY + 300, 100, 10, 1, 3)});
    QProgressBar bar;
    QLabel label;
    std::unique_ptr<MGraphObjects> list(idList({1, 2}));
    std::unique_ptr<MGraphObjects> res(erase_with_res(list.get(), &bar, &label));
    QVERIFY(res);
    QCOMPARE(idsOf(res.get()), QSet<qint64>({1, 2}));
    for (MGraphObject* o : *res->list) {
        // The input objects carried ids alone, so the points here must come from the stored pages.
        // The bulk path of erase_mls differs: it returns objects without points.
        QCOMPARE(int(o->pointCount), 4);
        QCOMPARE(o->points[0], kX);
    }
    // The bar is back at zero after the work, not left at its maximum.
    QCOMPARE(bar.value(), 0);
    QCOMPARE(label.text(), QStringLiteral("Erasing has finished successfully."));
    // Repeating the erase finds nothing on the pages and gives null, not an empty list. The
    // single-id call answers the same situation with false, and null lists are refused too.
    std::unique_ptr<MGraphObjects> again(erase_with_res(list.get(), nullptr, nullptr));
    QVERIFY(!again);
    QVERIFY(!erase_go_by_id(1));
    QVERIFY(!erase_with_res(nullptr, nullptr, nullptr));
    QVERIFY(!erase(nullptr, nullptr, nullptr));
}

void TestMapexchangeErase::failedPageUndone()
{
    // Object 2's mark fails: its page (shared with 1) is rolled back whole; 3 on another page goes.
    writeObjects({square(1, kX, kY, 100), square(2, kX + 300, kY, 100), square(3, kX, kY + 300, 100, 10, 1, 3)});
    // The mark is made by updating the object's row in "Obj_Page", so a BEFORE UPDATE trigger that
    // raises for id 2 makes exactly that step fail after the erase has started.
    QVERIFY(m_db->exec(QStringLiteral(
        "CREATE FUNCTION refuse_two() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.\"Graph_Id\" = 2 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse_two BEFORE UPDATE ON \"Obj_Page\" FOR EACH ROW EXECUTE FUNCTION refuse_two()")));
    std::unique_ptr<MGraphObjects> list(idList({1, 2, 3}));
    std::unique_ptr<MGraphObjects> res(erase_with_res(list.get(), nullptr, nullptr));
    // Object 1 could have been marked on its own, but it shares the page with 2. The page is the
    // unit that is kept or undone, so 1 must be missing from the result, still be on its page and
    // carry no mark.
    QCOMPARE(idsOf(res.get()), QSet<qint64>({3}));
    QCOMPARE(onPages(), QSet<qint64>({1, 2}));
    QCOMPARE(marked(*m_db), QSet<qint64>({3}));
    QVERIFY(logText(m_log).contains(QStringLiteral("erase_with_res failed  with error : ")));
    // Only object 2 listed: nothing taken, so false.
    std::unique_ptr<MGraphObjects> two(idList({2}));
    QVERIFY(!erase(two.get(), nullptr, nullptr));
}

void TestMapexchangeErase::otherConnectionsIdsApart()
{
    writeObjects({square(1, kX, kY, 100), square(2, kX + 300, kY, 100)});
    // Another connection to the same base with its own work table holding id 2.
    QSqlDatabase other = QSqlDatabase::cloneDatabase(m_db->db(), QStringLiteral("other"));
    QVERIFY(other.open());
    {
        // The query lives in its own block because it must be gone before the connection is
        // removed at the end of the test.
        QSqlQuery q(other);
        QVERIFY(q.exec(QStringLiteral("CREATE TEMPORARY TABLE \"GrIds\"(\"Id\" bigint NOT NULL PRIMARY KEY)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO \"GrIds\" VALUES (2)")));
    }
    QVERIFY(erase_go_by_id(1));
    // If the erase had seen the other session's table, id 2 would be marked here. The check below
    // covers the other direction: the foreign table still holds its 2.
    QCOMPARE(marked(*m_db), QSet<qint64>({1}));
    {
        QSqlQuery q(other);
        QVERIFY(q.exec(QStringLiteral("SELECT \"Id\" FROM \"GrIds\"")) && q.next());
        QCOMPARE(q.value(0).toLongLong(), 2LL);
    }
    other.close();
    // Qt expects no open handle when a connection is removed. Assigning an empty QSqlDatabase lets
    // go of the last one, and the name can then be removed without a warning.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// Templates 5 (streets) and 9 (houses); 9 links to 5 and to 7 (a pair without a link table).
void TestMapexchangeErase::semFixture()
{
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (5,'Street'),(9,'House')")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Name\",\"Field_Type\") VALUES "
                                      "(1,5,'Name','text'),(1,9,'Number','text')")));
    // The pair is (owner, template), so 5 and 7 both own 9. The link table of a pair is named
    // from-side first: "Sem_Sem_9_5" leads from objects of template 9 to objects of template 5.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template_Template\"(\"Template_Owner_Id\",\"Template_Id\") VALUES (5,9),(7,9)")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Data_5\"(\"Sem_Id\" bigint PRIMARY KEY, \"Field_1\" text)")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Data_9\"(\"Sem_Id\" bigint PRIMARY KEY, \"Field_1\" text)")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Sem_Sem_9_5\"(\"Sem_Id_From\" bigint NOT NULL, \"Sem_Id_To\" bigint NOT NULL)")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Sem_Sem_5_9\"(\"Sem_Id_From\" bigint NOT NULL, \"Sem_Id_To\" bigint NOT NULL)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Data_5\" VALUES (50,'Main'),(51,'Side')")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Data_9\" VALUES (90,'1'),(91,'2'),(92,'3')")));
    // Map 1 has the objects 50, 90 and 91, and map 2 has 51 and 92. ChangeTime 10 differs from the
    // times the tests pass in, so a rewritten row can be told from an untouched one.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\",\"ChangeTime\") VALUES "
                                      "(50,1,5,10),(51,2,5,10),(90,1,9,10),(91,1,9,10),(92,2,9,10)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Sem_9_5\" VALUES (90,50),(91,50),(92,51)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Sem_5_9\" VALUES (50,90)")));
    // The values are template, Sem_Id and Graph_Id. Object 90 hangs on two graphic objects, 1000
    // and 1001, and the others on one each. No graphic objects are stored, just their ids.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Graph\" VALUES (9,90,1000),(9,90,1001),(9,91,1002),(5,50,1003),(9,92,1004)")));
}

void TestMapexchangeErase::semanticErase()
{
    semFixture();
    MSemObjs objs;
    // Both fields are needed: the id picks the rows, and the template number picks the "Data_" and
    // "Sem_Sem_" tables.
    auto* so = new MSemObject;
    so->Sem_Id = 90;
    so->templateNo = 9;
    objs.append(so);
    QVERIFY(erase_sem_objs_with_time(&objs, nullptr, 1234));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Data_9\" WHERE \"Sem_Id\"=90")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Graph\" WHERE \"Sem_Id\"=90")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Sem_9_5\" WHERE \"Sem_Id_From\"=90")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Sem_5_9\" WHERE \"Sem_Id_To\"=90")), 1); // incoming stays
    // The register row is kept and flagged with the given time, while the values and links are
    // really deleted.
    QCOMPARE(count(QStringLiteral("SELECT \"ChangeTime\" FROM \"Sem_Map\" WHERE \"Sem_Id\"=90 AND \"Del\"")), 1234);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Data_9\"")), 2);
    // Template 9 also pairs with 7, which has no link table, so this shows that the missing table
    // was passed over without a logged failure.
    QVERIFY(!logText(m_log).contains(QStringLiteral("failed")));

    // By graphic objects: 91 (on 1002) loses values, links and graphic links; its Sem_Map stays.
    std::unique_ptr<MGraphObjects> gos(idList({1002}));
    QVERIFY(erase_sem_objs(gos.get(), nullptr));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Data_9\" WHERE \"Sem_Id\"=91")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Sem_9_5\" WHERE \"Sem_Id_From\"=91")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Graph\" WHERE \"Sem_Id\"=91")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Map\" WHERE \"Sem_Id\"=91 AND NOT \"Del\"")), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Data_9\" WHERE \"Sem_Id\"=92")), 1);
    // The cast picks the overload for semantic objects, since a bare nullptr would fit the graphic
    // one as well. Null is refused, but an empty list is a success with nothing to do.
    QVERIFY(!erase_sem_objs(static_cast<MSemObjs*>(nullptr), nullptr));
    MSemObjs none;
    QVERIFY(erase_sem_objs(&none, nullptr));
}

void TestMapexchangeErase::semanticEraseRollsBack()
{
    semFixture();
    QVERIFY(m_db->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                      "RAISE EXCEPTION 'refused'; END $$")));
    // Marking the register row is an UPDATE, so this trigger breaks that one step and leaves the
    // deletes of values and links able to run.
    QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON \"Sem_Map\" FOR EACH ROW EXECUTE FUNCTION refuse()")));
    MSemObjs objs;
    auto* so = new MSemObject;
    so->Sem_Id = 90;
    so->templateNo = 9;
    objs.append(so);
    QVERIFY(!erase_sem_objs_with_time(&objs, nullptr, 0));
    // The row is back with its values, and so are both graphic links of 90, to 1000 and 1001. A
    // transaction per table would have lost some of them.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Data_9\" WHERE \"Sem_Id\"=90")), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Graph\" WHERE \"Sem_Id\"=90")), 2);
    QVERIFY(logText(m_log).contains(QStringLiteral("refused")));
}

void TestMapexchangeErase::linksRemoved()
{
    semFixture();
    QVERIFY(erase_graph_sem_links(1003));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Graph\" WHERE \"Graph_Id\"=1003")), 0);
    // No link has this id. Having nothing to delete counts as success, unlike the empty and null
    // lists further down, which give false.
    QVERIFY(erase_graph_sem_links(777));
    QVERIFY(erase_sem_graph_links(92));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Graph\" WHERE \"Sem_Id\"=92")), 0);
    std::unique_ptr<MGraphObjects> gos(idList({1000, 1002}));
    QVERIFY(delete_from_sem_graph(gos.get()));
    // Of the five fixture rows, 1003, 1004, 1000 and 1002 are gone by now. The one left joins 90
    // to 1001 and is what erase_all_links has to remove below.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Graph\"")), 1);
    MGraphObjects empty;
    QVERIFY(!delete_from_sem_graph(&empty));
    QVERIFY(!delete_from_sem_graph(nullptr));

    // Template 9 links to 5 (table there) and 7 (no table): skipped, not a failure.
    MSemObject so;
    so.Sem_Id = 90;
    so.templateNo = 9;
    QVERIFY(erase_all_links(&so));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Graph\" WHERE \"Sem_Id\"=90")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Sem_9_5\" WHERE \"Sem_Id_From\"=90")), 0);
    // This row leads from 50 to 90. Links that come in from other objects aren't part of
    // erase_all_links.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Sem_5_9\"")), 1);
    QVERIFY(!erase_all_links(nullptr));

    // Pairs out of "Sem_Sem_9_5": to-side template first. A short pair is skipped.
    QProgressBar bar;
    // The table now holds (91,50) and (92,51). The template numbers are given to-side first, but
    // each pair is still from, to: {92, 51} deletes a row, {91} is too short, and {91, 51} matches
    // nothing, so (91,50) remains.
    erase_semsem_links(5, 9, {{92, 51}, {91}, {91, 51}}, &bar);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Sem_9_5\"")), 1);
    erase_semsem_links(9, 7, {{1, 2}}, nullptr); // no such table: nothing, no failure
    QVERIFY(!logText(m_log).contains(QStringLiteral("failed")));
}

void TestMapexchangeErase::mapTemplatesErased()
{
    semFixture();
    // Only the listed template 9 of map 1 goes: its values, incoming links from lower templates (5
    // is lower of 9 through the 5 -> 9 row? no: lower of 9 are those that 9 owns), outgoing links,
    // graphic links and register rows. Template 5's objects of map 1 stay whole.
    QVERIFY(erase_sem_objs(1, QList<int>{9, 4242}, true, nullptr));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Data_9\"")), 1); // 92 is on map 2
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Sem_9_5\"")), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Graph\" WHERE \"Sem_Id\" IN (90,91)")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Graph\" WHERE \"Sem_Id\"=50")), 1);
    // Map 1 had rows for 50, 90 and 91, and just that of 50 is left. This call deletes register
    // rows, where erase_sem_objs_with_time flags them.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Map\" WHERE \"Map_Id\"=1")), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Data_5\"")), 2);
    // Without links: values go, register rows stay.
    QVERIFY(erase_sem_objs(2, QList<int>{5}, false, nullptr));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Data_5\" WHERE \"Sem_Id\"=51")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Map\" WHERE \"Sem_Id\"=51")), 1);
    // A failing statement makes it false and undoes the call.
    QVERIFY(m_db->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                      "RAISE EXCEPTION 'refused'; END $$")));
    // The trigger is on DELETE because this call removes register rows. The links flag must be
    // true in the next call, since without links the register isn't touched and nothing would
    // fail.
    QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON \"Sem_Map\" FOR EACH ROW EXECUTE FUNCTION refuse()")));
    QVERIFY(!erase_sem_objs(2, QList<int>{9}, true, nullptr));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Data_9\" WHERE \"Sem_Id\"=92")), 1);
}

// The first three rows have a map list, are inclusive and don't ask for all pages, which sends
// them down the bulk path. The other three each break one of these conditions or more. An empty
// layer or scale list means no limit on it.
void TestMapexchangeErase::bulkErase_data()
{
    QTest::addColumn<bool>("allPages");
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<QList<int>>("maps"); // empty: absent
    QTest::addColumn<QList<int>>("layers");
    QTest::addColumn<QList<int>>("scales");
    QTest::addColumn<bool>("wholeWorld");
    QTest::addColumn<bool>("links");

    QTest::newRow("bulk map 1") << false << true << QList<int>{1} << QList<int>{} << QList<int>{} << true << false;
    QTest::newRow("bulk maps 1,2 streets") << false << true << QList<int>{1, 2} << QList<int>{20} << QList<int>{} << true << true;
    QTest::newRow("bulk map 3 level 3, rectangle") << false << true << QList<int>{3} << QList<int>{} << QList<int>{3} << false << false;
    QTest::newRow("other maps than 2") << false << false << QList<int>{2} << QList<int>{10, 30} << QList<int>{} << true << true;
    QTest::newRow("all pages map 2") << true << true << QList<int>{2} << QList<int>{} << QList<int>{1, 2} << false << false;
    // Excluding without naming a map selects nothing, so this row expects an erase that takes no
    // object and still ends with the success text.
    QTest::newRow("no map list, exclusive") << false << false << QList<int>{} << QList<int>{} << QList<int>{} << true << false;
}

void TestMapexchangeErase::bulkErase()
{
    QFETCH(bool, allPages);
    QFETCH(bool, inclusive);
    QFETCH(QList<int>, maps);
    QFETCH(QList<int>, layers);
    QFETCH(QList<int>, scales);
    QFETCH(bool, wholeWorld);
    QFETCH(bool, links);

    TownOptions opt;
    opt.objects = 600;
    std::unique_ptr<MGraphObjects> town(generateTown(opt));
    QString error;
    QVERIFY2(copyTownToBase(*m_db, town.get(), &error), qPrintable(error));
    // Gives each "Obj_Page" row one graphic link with an invented semantic id. The link count
    // checked later is in objects, so it relies on a town object having a single row there.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Graph\" SELECT 9, \"Graph_Id\" + 1, \"Graph_Id\" FROM \"Obj_Page\"")));
    // Without the whole world the rectangle runs from half a spread below the town's centre up to
    // the centre in both axes, which leaves part of the town outside it.
    const int x0 = wholeWorld ? -1800000000 : opt.centreX - opt.spread / 2;
    const int y0 = wholeWorld ? -900000000 : opt.centreY - opt.spread / 2;
    const int x1 = wholeWorld ? 1800000000 : opt.centreX;
    const int y1 = wholeWorld ? 900000000 : opt.centreY;

    // The expected ids are worked out from the generated objects in memory, not from the base, so
    // they don't depend on the code under test having read pages correctly.
    QSet<qint64> expected;
    for (MGraphObject* o : *town->list) {
        // With maps {2} and inclusive false, an object of map 1 gives false != false and goes on
        // to the next tests, while one of map 2 gives true != false and is skipped. Without a
        // list, inclusive lets every map through and exclusive none.
        if (maps.isEmpty() ? !inclusive : maps.contains(o->map) != inclusive)
            continue;
        if ((!layers.isEmpty() && !layers.contains(o->layer)) || (!scales.isEmpty() && !scales.contains(o->scale)))
            continue;
        int a, b, c, d;
        o->GetExtreems(&a, &b, &c, &d);
        // Compares the object's bounding box with the rectangle, not its shape, and touching
        // borders count as a hit.
        if (c >= x0 && a <= x1 && d >= y0 && b <= y1)
            expected.insert(o->Graph_Id);
    }
    // Has to be read before the erase, since the pages that remain are checked as this set minus
    // the expected one.
    const QSet<qint64> all = onPages();
    QList<int> m = maps, l = layers, s = scales;
    QProgressBar bar;
    QLabel label;
    // erase_mls takes a list that isn't there as a null pointer, so empty lists from the data row
    // are turned into null and not passed as empty lists.
    std::unique_ptr<MGraphObjects> res(erase_mls(allPages, true, true, inclusive, links, maps.isEmpty() ? nullptr : &m,
                                                 layers.isEmpty() ? nullptr : &l, scales.isEmpty() ? nullptr : &s, x0, y0, x1, y1,
                                                 &bar, &label));
    QCOMPARE(idsOf(res.get()), expected);
    QCOMPARE(onPages(), all - expected);
    QCOMPARE(marked(*m_db), expected);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Graph\"")), all.size() - (links ? expected.size() : 0));
    QCOMPARE(label.text(), QStringLiteral("Erasing graph objects has finished successfully."));
    // Must follow the choice that erase_mls makes between its two paths. The id file and the
    // "DeletedGrIds" table are checked just for rows on the bulk path.
    const bool bulk = !allPages && !maps.isEmpty() && inclusive;
    if (bulk) {
        QFile ids(deleted_ids_file_path());
        QVERIFY(ids.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = ids.readAll().split('\n');
        // The file is a COPY command followed by one id per line. Its last newline leaves an empty
        // piece after the split, which is taken off first so that the remaining lines can be
        // counted as ids.
        QCOMPARE(lines.takeFirst(), QByteArray("COPY \"DeletedGrIds\" (\"Graph_Id\") FROM stdin;"));
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.size(), expected.size());
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"DeletedGrIds\"")), expected.size());
        // The entry is expected even though the table has just been found fully loaded, so its
        // presence in the log doesn't by itself tell of a short load.
        QVERIFY(logText(m_log).contains(QStringLiteral("has failed with the folowing messages")));
        // Points dropped on the bulk path, count kept.
        if (res)
            for (MGraphObject* o : *res->list)
                QVERIFY(!o->points && o->pointCount > 0);
    }
    // Nothing more to erase: null.
    std::unique_ptr<MGraphObjects> again(erase_mls(allPages, false, false, inclusive, links, maps.isEmpty() ? nullptr : &m,
                                                   layers.isEmpty() ? nullptr : &l, scales.isEmpty() ? nullptr : &s, x0, y0, x1, y1,
                                                   nullptr, nullptr));
    // The same selection is run again without widgets. It must find no object left, which also
    // holds for the row that selected nothing in the first place.
    QVERIFY(!again);
}

void TestMapexchangeErase::bulkShortLoadMarksByStatements()
{
    // The load into "DeletedGrIds" fails: the objects still have their marks, made page by page.
    writeObjects({square(1, kX, kY, 100, 10, 1), square(2, kX + 300, kY, 100, 10, 2), square(3, kX, kY + 300, 100, 10, 1, 3)});
    QVERIFY(m_db->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                      "RAISE EXCEPTION 'refused'; END $$")));
    // The load inserts into this table, so refusing inserts leaves it empty while the pages and
    // "Obj_Page" can still be changed.
    QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"DeletedGrIds\" FOR EACH ROW EXECUTE FUNCTION refuse()")));
    QList<int> maps{1};
    std::unique_ptr<MGraphObjects> res(
        erase_mls(false, false, false, true, false, &maps, nullptr, nullptr, -1800000000, -900000000, 1800000000, 900000000, nullptr, nullptr));
    QVERIFY(res);
    QCOMPARE(res->count(), 0); // not returned, but not null
    // Objects 1 and 3 belong to map 1 and lie at different scales, so the fallback has to mark
    // across more than one page. Object 2 of map 2 shares the place but isn't selected.
    QCOMPARE(marked(*m_db), QSet<qint64>({1, 3}));
    QCOMPARE(onPages(), QSet<qint64>({2}));
    QVERIFY(logText(m_log).contains(QStringLiteral("marked page by page")));

    // An id file that cannot be made: nothing swept.
    set_deleted_ids_file_path(m_dir.filePath(QStringLiteral("no/such/dir/ids.txt")));
    QList<int> two{2};
    QVERIFY(!erase_mls(false, true, false, true, false, &two, nullptr, nullptr, -1800000000, -900000000, 1800000000, 900000000,
                       nullptr, nullptr));
    QCOMPARE(onPages(), QSet<qint64>({2}));
    QVERIFY(logText(m_log).contains(QStringLiteral("could not be created")));
}

// A bulk erase stopped half way (a mark refused on the second page): every object on no page is
// marked, every object still on a page is not.
void TestMapexchangeErase::bulkStopKeepsMarksWithPages()
{
    writeObjects({square(1, kX, kY, 100, 10, 1), square(3, kX + 3000000, kY, 100, 10, 1)});
    // The trigger looks at single rows, but an error undoes the whole statement. One update over
    // both ids would therefore leave 1 unmarked too, so the mark expected on 1 has to come from a
    // statement without 3.
    QVERIFY(m_db->exec(QStringLiteral("CREATE FUNCTION refuse3() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                      "IF NEW.\"Graph_Id\" = 3 THEN RAISE EXCEPTION 'stop'; END IF; RETURN NEW; END $$")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse3 BEFORE UPDATE ON \"Obj_Page\" FOR EACH ROW EXECUTE FUNCTION refuse3()")));
    QList<int> maps{1};
    std::unique_ptr<MGraphObjects> res(
        erase_mls(false, true, false, true, false, &maps, nullptr, nullptr, -1800000000, -900000000, 1800000000, 900000000, nullptr, nullptr));
    QCOMPARE(onPages(), QSet<qint64>({3}));
    QCOMPARE(marked(*m_db), QSet<qint64>({1}));
}

// The page is put together by hand and inserted directly, together with its "Obj_Page" rows, so
// that the stored state is exactly the one wanted.
void TestMapexchangeErase::pointlessObjects()
{
    // A page with an object without points (map 2) beside one with points (map 1).
    MGraphPage page;
    // The page id is computed from the box of the square alone, since the second object has no
    // points and adds nothing to the extent.
    page.setId(mapcodec::pageIdOfBox(1, kX, kY, kX + 100, kY + 100));
    page.objects = new MGraphObjects;
    page.objects->append(square(1, kX, kY, 100, 10, 1));
    MGraphObject* bare = makeObj(2, 1, {}, 20, 2);
    page.objects->append(bare);
    // Packs the objects into the two byte arrays that are stored below, so it must come after the
    // last append.
    QVERIFY(page.make_arrays());
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"GraphPage\" VALUES (?,?,?)"), {page.page_id, page.cat, page.pnt}));
    // Map and layer repeat what the objects themselves say: 1 and 10 for the square, 2 and 20 for
    // the bare one.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Obj_Page\"(\"Graph_Id\",\"Page_Id\",\"Map_Id\",\"NL\",\"ChangeTime\") VALUES "
                                      "(1,?,1,10,5),(2,?,2,20,5)"),
                       {page.page_id, page.page_id}));
    QCOMPARE(onPages(), QSet<qint64>({1, 2}));
    // Map 1 only, far rectangle: the map test keeps the bare object of map 2, the rectangle keeps 1.
    QList<int> maps{1};
    QVERIFY(!erase_mls(true, true, false, true, false, &maps, nullptr, nullptr, 0, 0, 10, 10, nullptr, nullptr));
    QList<int> mapTwo{2};
    // The rectangle from 0 to 10 is the same as before and far from the page. An object without
    // points has no box to hold against it, so map 2 alone decides and object 2 is erased.
    std::unique_ptr<MGraphObjects> res(
        erase_mls(true, true, false, true, false, &mapTwo, nullptr, nullptr, 0, 0, 10, 10, nullptr, nullptr));
    QCOMPARE(idsOf(res.get()), QSet<qint64>({2}));
    QCOMPARE(onPages(), QSet<qint64>({1}));
}

void TestMapexchangeErase::areaMeets_data()
{
    QTest::addColumn<QVector<int>>("area");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<int>>("candidate");
    QTest::addColumn<bool>("meets");

    const QVector<int> sq{0, 0, 100, 0, 100, 100, 0, 100};
    QTest::newRow("point inside") << sq << 3 << QVector<int>{50, 50} << true;
    QTest::newRow("point outside") << sq << 3 << QVector<int>{150, 50} << false;
    // Both ends lie outside the square, at x = -50 and x = 150, so a test that just looked for
    // vertices inside would miss it.
    QTest::newRow("line crossing, no vertex inside") << sq << 1 << QVector<int>{-50, 50, 150, 50} << true;
    // The crossed edge is x = 0, from the last corner (0,100) back to the first (0,0), which isn't
    // stored as a segment. The line's end at (50,50) also lies inside.
    QTest::newRow("line crossing the closing edge") << sq << 1 << QVector<int>{-50, 50, 50, 50 + 0} << true;
    QTest::newRow("line beside") << sq << 1 << QVector<int>{-50, 150, 150, 150} << false;
    // The line's four points surround the small square, but type 1 isn't closed and encloses
    // nothing. The next row has the same points as type 2, and there the answer turns to true.
    QTest::newRow("open line's ends around the area") << QVector<int>{40, 40, 60, 40, 60, 60, 40, 60} << 1
                                                      << QVector<int>{0, 0, 100, 0, 100, 100, 0, 100} << false;
    QTest::newRow("area around the area") << QVector<int>{40, 40, 60, 40, 60, 60, 40, 60} << 2
                                          << QVector<int>{0, 0, 100, 0, 100, 100, 0, 100} << true;
    // The upright bar covers x from 40 to 60 and the flat one y from 40 to 60. Neither has a
    // corner inside the other, so just the crossing edges, for instance at (40,40), show that they
    // meet.
    QTest::newRow("areas crossing like a plus") << QVector<int>{40, -50, 60, -50, 60, 150, 40, 150} << 2
                                                << QVector<int>{-50, 40, 150, 40, 150, 60, -50, 60} << true;
    // The border belongs to the area.
    QTest::newRow("touching corner") << sq << 3 << QVector<int>{100, 100} << true;
    QTest::newRow("boxes apart") << sq << 2 << QVector<int>{200, 200, 300, 200, 300, 300} << false;
    // An object without points meets nothing, whichever side it is on.
    QTest::newRow("no points") << sq << 2 << QVector<int>{} << false;
    QTest::newRow("empty area") << QVector<int>{} << 3 << QVector<int>{0, 0} << false;
}

void TestMapexchangeErase::areaMeets()
{
    QFETCH(QVector<int>, area);
    QFETCH(int, type);
    QFETCH(QVector<int>, candidate);
    QFETCH(bool, meets);
    std::unique_ptr<MGraphObject> a(makeObj(1, 2, area));
    std::unique_ptr<MGraphObject> c(makeObj(2, type, candidate));
    QCOMPARE(area_meets(a.get(), c.get()), meets);
}

void TestMapexchangeErase::areaErase_data()
{
    QTest::addColumn<bool>("inside");
    QTest::addColumn<QList<int>>("maps");
    QTest::addColumn<QList<qint64>>("erased");
    // 1 inside, 2 crossing with no vertex inside, 3 outside (map 2), 4 outside (map 1).
    QTest::newRow("inside") << true << QList<int>{} << QList<qint64>{1, 2};
    // Object 3 is the one on map 2 and it lies outside, so the map list and the area together
    // leave nothing.
    QTest::newRow("inside, map 2 only") << true << QList<int>{2} << QList<qint64>{};
    QTest::newRow("outside") << false << QList<int>{} << QList<qint64>{3, 4};
    QTest::newRow("outside, map 1 only") << false << QList<int>{1} << QList<qint64>{4};
}

void TestMapexchangeErase::areaErase()
{
    QFETCH(bool, inside);
    QFETCH(QList<int>, maps);
    QFETCH(QList<qint64>, erased);
    // The polygon is a square of side 1000 from the corner. Object 2 runs from 500 before it to
    // 500 past it at half height, with both ends outside, so it tests the crossing case on stored
    // data.
    writeObjects({square(1, kX + 100, kY + 100, 100), makeObj(2, 1, {kX - 500, kY + 500, kX + 1500, kY + 500}, 20),
                  square(3, kX + 5000, kY + 5000, 100, 10, 2), square(4, kX - 5000, kY, 100, 10, 1)});
    MGeoPolygon poly;
    poly.append(kX, kY);
    poly.append(kX + 1000, kY);
    poly.append(kX + 1000, kY + 1000);
    poly.append(kX, kY + 1000);
    QList<int> m = maps;
    std::unique_ptr<MGraphObjects> res(erase_mls_via_container(maps.isEmpty() ? nullptr : &m, nullptr, nullptr, &poly, inside,
                                                               nullptr, nullptr));
    // For the row that erases nothing this accepts a null result as well as an empty list.
    QCOMPARE(idsOf(res.get()), QSet<qint64>(erased.begin(), erased.end()));
    QCOMPARE(marked(*m_db), QSet<qint64>(erased.begin(), erased.end()));
    QVERIFY(!erase_mls_via_container(nullptr, nullptr, nullptr, nullptr, true, nullptr, nullptr));
    // The polygon limit doesn't depend on the row, so checking it under one tag is enough and
    // spares building the large polygon four times.
    if (QByteArray(QTest::currentDataTag()) != "outside")
        return;
    MGeoPolygon huge;
    // 65536 points are one more than the 65535 named in the message. The y value switches between
    // 0 and 1000 above the corner, so the points don't lie on one line.
    for (int i = 0; i < 65536; ++i)
        huge.append(kX + i, kY + (i % 2) * 1000);
    QVERIFY(!erase_mls_via_container(nullptr, nullptr, nullptr, &huge, false, nullptr, nullptr));
    QVERIFY(logText(m_log).contains(QStringLiteral("at most 65535")));
}

void TestMapexchangeErase::mapExtentErase()
{
    writeObjects({square(1, kX, kY, 100, 10, 1), square(2, kX + 300, kY, 100, 20, 1), square(3, kX, kY, 100, 10, 2),
                  square(4, kX, kY + 300, 100, 10, 1, 4)});
    // The map supplies both the id to select by and the rectangle. Object 3 lies exactly where 1
    // does but belongs to map 2, so it must outlast both calls.
    MMap map;
    map.id = 1;
    map.minX = kX;
    map.minY = kY;
    map.maxX = kX + 1000;
    map.maxY = kY + 1000;
    QList<int> layers{10};
    QList<int> scales{1};
    std::unique_ptr<MGraphObjects> res(erase_mls(&map, &layers, &scales, nullptr, nullptr));
    QCOMPARE(idsOf(res.get()), QSet<qint64>({1}));
    // Without lists the layer and scale limits fall away. The first call left 2 because of its
    // layer 20 and 4 because of its scale 4, and now both go.
    std::unique_ptr<MGraphObjects> rest(erase_mls(&map, nullptr, nullptr, nullptr, nullptr));
    QCOMPARE(idsOf(rest.get()), QSet<qint64>({2, 4}));
    QCOMPARE(onPages(), QSet<qint64>({3}));
    // The cast selects the overload that takes a map.
    QVERIFY(!erase_mls(static_cast<MMap*>(nullptr), nullptr, nullptr, nullptr, nullptr));
}

void TestMapexchangeErase::changesTable()
{
    // A new test base already has this table, so it is dropped to make the next call build it from
    // nothing.
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE \"LargeTables\".\"ChangesOut\"")));
    create_changes_table(nullptr);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname='LargeTables' AND tablename='ChangesOut'")), 3);
    // Asks the catalog which index of the table is flagged as the one CLUSTER orders by.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT c.relname FROM pg_index i JOIN pg_class c ON c.oid=i.indexrelid "
                                         "WHERE i.indrelid='\"LargeTables\".\"ChangesOut\"'::regclass AND i.indisclustered"))
                 .toString(),
             QStringLiteral("ind_ch_id"));
    // The length is passed because the data starts with a zero byte, which would otherwise end the
    // string at once. The row written here is also what shows below that a second call keeps the
    // table's contents.
    QVERIFY(write_trace(1, 2, 3, 4, 5, QByteArray("\0\xff", 2)));
    // Existing table (and a second call): nothing changes, no failure.
    create_changes_table(nullptr);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"LargeTables\".\"ChangesOut\"")), 1);
    // Without its indexes: they come back.
    QVERIFY(m_db->exec(QStringLiteral("DROP INDEX \"LargeTables\".ind_ut, \"LargeTables\".ind_ch_id")));
    create_changes_table(nullptr);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname='LargeTables' AND tablename='ChangesOut'")), 3);
}

// Starts a full application object, which the progress bars and labels in these tests need.
QTEST_MAIN(TestMapexchangeErase)
#include "tst_mapexchange_erase.moc"
