// The object positions kept beside each page: the server routine answers from them byte for byte
// as from a walk of the page, a page changed by another writer is walked again, and the library
// path gives the same objects.

#include "mapstore/mapdb.h"
#include "mapstore/pageindex.h"
#include "testsupport/testdb.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>

// Builds page blocks byte by byte, stores them as another program would, and compares the answers
// for the same ids before indexing, after indexing and after the page has changed. The raw reply
// of the server routine is compared as bytes, and the objects of the server and library paths
// through forms(). The order of steps inside a test is part of the check: the walked reply must be
// taken before index_graph_pages runs, since afterwards the walk is no longer used.
Q_DECLARE_METATYPE(QList<qint64>)

namespace {

constexpr qint64 kPage = Q_INT64_C(0x0101000500070001);

// Lowest byte first, cut to the given width: le(10, 2) is 0A 00 and le(1600000000, 4) is 00 10 5E
// 5F.
QByteArray le(qint64 v, int bytes)
{
    QByteArray b(bytes, 0);
    for (int i = 0; i < bytes; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// The fixed part is 2 + 8 + 4 + 1 + 2 + 2 + 1 = 20 bytes. With one of the bits 0x3C set, a
// two-byte length and the properties follow, so "abc" makes 25. Flag 0x02 adds no bytes. The point
// count is written as given and need not match the point block.
QByteArray record(qint64 gid, int points, quint8 flags, const QByteArray& props = {})
{
    QByteArray r = le(10, 2) + le(gid, 8) + le(1600000000, 4);
    r += char(0);
    r += le(3, 2); // map 3
    r += le(points, 2);
    r += char(flags);
    if (flags & 0x3C)
        r += le(props.size(), 2) + props;
    return r;
}

// Eight bytes per point, x before y, which is the unit behind the expected point positions.
QByteArray points(int n, int base)
{
    QByteArray p;
    for (int i = 0; i < n; ++i)
        p += le(375000000 + base + i, 4) + le(557000000 + base, 4);
    return p;
}

// Turns objects into bytes so that two lists can be compared in content and order. The scale is
// written separately after the object. A null list and an empty one give the same result.
QList<QByteArray> forms(MGraphObjects* gos)
{
    QList<QByteArray> out;
    if (gos && gos->list)
        for (MGraphObject* o : *gos->list) {
            QByteArray b;
            QDataStream s(&b, QIODevice::WriteOnly);
            s << o << o->scale;
            out << b;
        }
    return out;
}

QByteArray reply(const QList<qint64>& ids)
{
    QByteArray r;
    get_objs_byte_array(ids, &r);
    return r;
}

// Squares of side 100; the tests place two of them 200 apart, and both land on one page.
MGraphObject* house(qint64 id, int x, int y)
{
    auto* o = new MGraphObject;
    o->Graph_Id = id;
    o->type = 2;
    o->layer = 10;
    o->map = 1;
    o->scale = 1;
    const QVector<int> xy{x, y, x + 100, y, x + 100, y + 100, x, y + 100};
    o->setPoints(xy.constData(), 4);
    return o;
}

} // namespace

class TestMapvaultPageIndex : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsOfAPage();
    void routineFromIndexMatchesWalk_data();
    void routineFromIndexMatchesWalk();
    void routineDroppedAfterUse();

private:
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_logDir;
};

void TestMapvaultPageIndex::init()
{
    SKIP_WITHOUT_TEST_DB();
    m_db.reset(new TestDatabase);
    REQUIRE_TEST_DB(*m_db);
    set_mapvault_log_path(m_logDir.filePath(QStringLiteral("mapvault_log.txt")));
    set_activeDb(m_db->connectionName());
    set_Base_type(1);
}

void TestMapvaultPageIndex::cleanup()
{
    set_activeDb(QString());
    m_db.reset();
}

// Kept: plain records, extended ones, no points, repeats; left out: flag 0x02 and points past the
// block; a record cut short ends the page.
void TestMapvaultPageIndex::recordsOfAPage()
{
    // The records start at 0, 20, 40, 65, 85, 105 and 125. Record 12 is left out, but its point
    // still has to be stepped over: 11 uses point bytes 0 to 16, 12 uses 16 to 24, so 13 starts at
    // 24. Record 15 would need bytes 40 to 56 of a 48-byte block. Record 16 is 24 bytes long and
    // is cut inside its length field.
    const QByteArray cat = record(11, 2, 0) + record(12, 1, 0x02) + record(13, 1, 0x04, "abc") + record(14, 0, 0) + record(11, 1, 0)
                           + record(15, 2, 0) + record(16, 0, 0x08, "xy").left(21);
    const QByteArray pnt = points(5, 0) + points(1, 50);
    const PageRecordIndex ix = index_page_records(cat, pnt);
    QCOMPARE(ix.ids, (QVector<qint64>{11, 13, 14, 11}));
    QCOMPARE(ix.catPos, (QVector<int>{0, 40, 65, 85}));
    QCOMPARE(ix.catSize, (QVector<int>{20, 25, 20, 20}));
    QCOMPARE(ix.pntPos, (QVector<int>{0, 24, 32, 32}));
    QCOMPARE(ix.pntCount, (QVector<int>{2, 1, 0, 1}));
    QVERIFY(index_page_records(QByteArray(), QByteArray()).ids.isEmpty());
}

void TestMapvaultPageIndex::routineFromIndexMatchesWalk_data()
{
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<int>("objects");
    QTest::newRow("one") << QList<qint64>{11} << 2; // both records of 11
    QTest::newRow("left out by its flag") << QList<qint64>{12} << 0;
    QTest::newRow("extended and plain") << QList<qint64>{13, 11} << 3;
    QTest::newRow("no points") << QList<qint64>{14} << 1;
    QTest::newRow("points past the block") << QList<qint64>{15} << 0;
    QTest::newRow("two pages") << QList<qint64>{21, 11} << 3;
    // Asking for 11 twice does not double its records: 2 for 11 and one each for 21 and 22 make 4.
    QTest::newRow("repeated ids") << QList<qint64>{11, 11, 21, 22} << 4;
    QTest::newRow("unknown") << QList<qint64>{999} << 0;
    QTest::newRow("empty") << QList<qint64>{} << 0;
}

void TestMapvaultPageIndex::routineFromIndexMatchesWalk()
{
    QFETCH(QList<qint64>, ids);
    QFETCH(int, objects);
    // A page from another writer (no index row) and one the library writes (indexed at once).
    const QByteArray cat = record(11, 2, 0) + record(12, 1, 0x02) + record(13, 1, 0x04, "abc") + record(14, 0, 0) + record(11, 1, 0)
                           + record(15, 2, 0);
    const QByteArray pnt = points(5, 0) + points(1, 50);
    QSqlQuery q(m_db->db());
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO \"GraphPage\" VALUES (?,?,?)")));
    q.addBindValue(kPage);
    q.addBindValue(cat);
    q.addBindValue(pnt);
    QVERIFY(q.exec());
    // The ids 12 and 15 get link rows as well, so their empty answers come from the page records
    // and not from an unknown id.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Obj_Page\"(\"Graph_Id\",\"Page_Id\",\"Map_Id\",\"NL\",\"ChangeTime\") "
                                      "SELECT g, %1, 3, 10, 1600000000 FROM unnest('{11,12,13,14,15}'::bigint[]) g")
                           .arg(kPage)));
    MGraphObjects gos;
    gos.append(house(21, 375912345, 557512345));
    gos.append(house(22, 375912545, 557512345));
    QCOMPARE(write_graph_objs(&gos, nullptr), 2);
    // The one row belongs to the page just written by the library; the page inserted by SQL has
    // none and will be walked.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"GraphPage_Index\"")).toInt(), 1);

    // Must be read before the next line indexes the page.
    const QByteArray walked = reply(ids);
    // Counts newly indexed pages, so the second call returns 0.
    QCOMPARE(index_graph_pages(nullptr), 1);
    QCOMPARE(index_graph_pages(nullptr), 0);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM \"GraphPage_Index\"")).toInt(), 2);
    const QByteArray indexed = reply(ids);
    QCOMPARE(indexed.toHex(), walked.toHex());
    // The number at byte 8 of the reply is divided by 8 to give the object count. A reply shorter
    // than 12 bytes reads as -1, so even an answer without objects must have its full header.
    if (!ids.isEmpty())
        QCOMPARE(walked.size() >= 12 ? qFromLittleEndian<qint32>(walked.constData() + 8) / 8 : -1, objects);

    std::unique_ptr<MGraphObjects> server(get_ObjsByGraphId_c_dll(ids));
    std::unique_ptr<MGraphObjects> library(get_ObjsByGraphId_library(ids));
    QCOMPARE(forms(server.get()), forms(library.get()));

    // Another writer changes the page without its index: the row no longer counts.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE \"GraphPage\" SET \"Cat\" = substring(\"Cat\" FROM 1 FOR 40) WHERE \"Page_Id\"=%1").arg(kPage)));
    // Taken while the outdated index row still exists. The cut page keeps records 11 and 12, yet
    // the row still places 13 at byte 40, now past the end; using it would give another reply than
    // the walk after the row is deleted.
    const QByteArray afterChange = reply(ids);
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM \"GraphPage_Index\"")));
    QCOMPARE(afterChange.toHex(), reply(ids).toHex());
    std::unique_ptr<MGraphObjects> changed(get_ObjsByGraphId_library(ids));
    std::unique_ptr<MGraphObjects> changedServer(get_ObjsByGraphId_c_dll(ids));
    QCOMPARE(forms(changedServer.get()), forms(changed.get()));
}

// The routine's presence is remembered; once dropped, the library path answers alike.
void TestMapvaultPageIndex::routineDroppedAfterUse()
{
    MGraphObjects gos;
    gos.append(house(21, 375912345, 557512345));
    gos.append(house(22, 375912545, 557512345));
    QCOMPARE(write_graph_objs(&gos, nullptr), 2);
    std::unique_ptr<MGraphObjects> first(objects_by_graph_ids({22, 21}));
    QVERIFY(first);
    // The first call has already found the routine, so the second is the one that runs into its
    // absence; the third checks the state left behind by that failure.
    QVERIFY(m_db->exec(QStringLiteral("DROP FUNCTION spi_get_gobjs_in_bytearray(text)")));
    std::unique_ptr<MGraphObjects> second(objects_by_graph_ids({22, 21}));
    QCOMPARE(forms(second.get()), forms(first.get()));
    std::unique_ptr<MGraphObjects> third(objects_by_graph_ids({22, 21}));
    QCOMPARE(forms(third.get()), forms(first.get()));
    // No ids give null, not an empty list.
    QVERIFY(!objects_by_graph_ids({}));
}

QTEST_GUILESS_MAIN(TestMapvaultPageIndex)
#include "tst_mapvault_pageindex.moc"
