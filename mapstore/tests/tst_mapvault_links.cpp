// Deep search along template chains, semantic look-ups, link walks, link tables in memory and
// the whole-object read on the real test database, over a small hand-made address chain.

#include "mapstore/deepsearch.h"
#include "mapstore/mapdb.h"
#include "mapstore/semlinks.h"
#include "mapstore/testing/mapgen.h"
#include "testsupport/testdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <cstring>
#include <memory>

// Both list types are used as data columns below, and QTest::addColumn and QFETCH work only with
// types known to Qt's metatype system, so the declarations stand before the first use.
Q_DECLARE_METATYPE(QList<int>)
Q_DECLARE_METATYPE(QList<qint64>)

namespace {

// upper is the id of the parent row, 0 for the top one. A null name pointer gives a null QString,
// while "" gives an empty one that is not null, as for house 411.
AddressRow row(qint64 id, int t, const char* name, qint64 upper, QList<qint64> graph = {})
{
    AddressRow r;
    r.semId = id;
    r.templateNo = t;
    r.name = name ? QString::fromUtf8(name) : QString();
    r.upper = upper;
    r.graphIds = graph;
    return r;
}

// The tables the searches may use. In a link table's name the lower template comes first:
// Sem_Sem_10_9 leads from template 10 up to 9. Several cases lean on what is absent here: there is
// no Data_1, no Data_11 and no direct link from 10 to 6.
const QStringList kTables{QStringLiteral("Data_2"),       QStringLiteral("Data_6"),       QStringLiteral("Data_9"),
                          QStringLiteral("Data_10"),      QStringLiteral("Sem_Sem_6_2"),  QStringLiteral("Sem_Sem_9_6"),
                          QStringLiteral("Sem_Sem_10_9"), QStringLiteral("Sem_Sem_6_1")};

// Paths as "name/name/..." (sorted), and their Sem_Ids checked to be as long.
QStringList paths(const QList<QStringList>& names, const QList<QList<qint64>>& ids)
{
    QStringList out;
    for (int i = 0; i < names.size(); ++i) {
        out << names[i].join(QLatin1Char('/'));
        // value(i) gives an empty list past the end, so a missing id path shows up as the marker
        // in the failure text instead of stopping the test on a bad index.
        if (ids.value(i).size() != names[i].size())
            out << QStringLiteral("<ids differ>");
    }
    // Sorting makes the comparison independent of the order in which rows are returned; the
    // expected lists have to be written in the same plain code-unit order.
    out.sort();
    return out;
}

// Decodes the stored bytes of field 1 from Windows-1251. A missing object or field gives a marker
// text, so it can't be mistaken for a field that is present but empty.
QString field1(const MSemObject* o)
{
    const MSem* s = o ? o->FindSemByNum(1) : nullptr;
    return s ? QTextCodec::codecForName("Windows-1251")->toUnicode(s->data) : QStringLiteral("<no field>");
}

// Renders each object as "id:text". A null collection gives an empty list just as an empty one
// does, so tests that care about the difference check the pointer itself.
QStringList names(MSemObjs* sos)
{
    QStringList out;
    if (sos && sos->list)
        for (MSemObject* o : *sos->list)
            out << QStringLiteral("%1:%2").arg(o->Sem_Id).arg(field1(o));
    return out;
}

// Discards the shared template cache under the library's lock. Tests call it after adding rows to
// "Template" or "Field", since a cache filled earlier would not hold them. The pointer is reset so
// that nobody uses or deletes the old object again.
void dropTemplates()
{
    QMutexLocker lock(&mapstore_lock());
    delete global_tmplts;
    global_tmplts = nullptr;
}

} // namespace

// All tests share one database, and Qt Test runs the slots in the order declared. The counts
// checked by the earlier tests hold for the rows written in initTestCase; the last two tests add
// templates, tables and objects which they leave behind.
class TestMapvaultLinks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void deepSearch_data();
    void deepSearch();
    void chainStatements();
    void thereIsInDataTables_data();
    void thereIsInDataTables();
    void deepByStringList_data();
    void deepByStringList();
    void lookups();
    void outgoingAndIncoming();
    void linkTablesInMemory();
    void indexesKeptOnRead();
    void wholeObject_data();
    void wholeObject();
    void wholeObjectFailedRead();

private:
    // Stays null when there is no test database, which is what init() looks at.
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_logDir;
};

// Runs before each test, and for each data row. initTestCase can return without a failure and
// without a database, and then the tests are skipped here rather than run on a null m_db.
void TestMapvaultLinks::init()
{
    if (!m_db)
        SKIP_WITHOUT_TEST_DB();
}

void TestMapvaultLinks::initTestCase()
{
    // No database normally means skipped tests. When one is required, the same situation is a
    // failure, so a misconfigured run can't pass unnoticed.
    if (!TestDatabase::available()) {
        QVERIFY2(!TestDatabase::required(), "no test database, but TESSIL_TEST_REQUIRE_DB is set");
        return;
    }
    m_db.reset(new TestDatabase);
    REQUIRE_TEST_DB(*m_db);
    // The log path and the active connection are set before any look-up runs: most library
    // functions called below take no connection argument, and their log goes to the temporary
    // directory.
    set_mapvault_log_path(m_logDir.filePath(QStringLiteral("mapvault_log.txt")));
    set_activeDb(m_db->connectionName());
    set_Base_type(1);
    // Each row names its parent, e.g. 400 -> 300 -> 200 -> 100. Similar street names lie under
    // different settlements (300 under 200, 310 under 201), graph object 1000 belongs to both
    // street 300 and house 400, house 400 has two graph objects, and house 411 has an empty name.
    // Changing a row shifts the expected results of many tests.
    const QList<AddressRow> rows{
        row(100, 2, "Область", 0),
        row(200, 6, "Липки", 100),
        row(201, 6, "Липецк", 100),
        row(300, 9, "Садовая ул", 200, {1000}),
        row(301, 9, "Лесная", 200),
        row(302, 9, "Baker Street", 200),
        row(310, 9, "Садовая", 201),
        row(400, 10, "10", 300, {1000, 1001}),
        row(401, 10, "11", 300, {1002}),
        row(410, 10, "12", 301, {1003}),
        row(411, 10, "", 301),
        row(430, 10, "5", 310, {1004}),
    };
    QString error;
    QVERIFY2(writeAddresses(*m_db, rows, &error), qPrintable(error));
    // A second map holds one house too.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE \"Sem_Map\" SET \"Map_Id\"=2 WHERE \"Sem_Id\"=430")));
    // Anything cached before the rows were written is dropped, so the tests start from the
    // templates now in the database.
    dropTemplates();
}

// The chain runs from the upper template to the lower one, and a path lists its names in the same
// order. An empty expected list also means that the search has to return false.
void TestMapvaultLinks::deepSearch_data()
{
    QTest::addColumn<QList<int>>("chain");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("expected");

    // The digit may stand anywhere in the house name: 10, 11 and 12 match, while "5" and the empty
    // name of house 411 do not.
    QTest::newRow("houses holding 1") << QList<int>{9, 10} << "1"
                                      << QStringList{"Лесная/12", "Садовая ул/10", "Садовая ул/11"};
    QTest::newRow("one template") << QList<int>{9} << "Садовая" << QStringList{"Садовая", "Садовая ул"};
    QTest::newRow("case ignored") << QList<int>{9} << "baker STREET" << QStringList{"Baker Street"};
    // A single word is looked for in the lowest template only; the settlement is left open, so
    // streets 300 and 310 are both found, each with its own settlement.
    QTest::newRow("whole mask on the street") << QList<int>{6, 9} << "Садовая" << QStringList{"Липецк/Садовая", "Липки/Садовая ул"};
    // Words are dealt out from the last one upwards: "Садовая" goes to template 9 and "Липки" to
    // template 6, which rules out the street under "Липецк".
    QTest::newRow("words upwards") << QList<int>{6, 9} << "Липки Садовая" << QStringList{"Липки/Садовая ул"};
    // Three words on four templates: "5" falls to 10, "Садовая" to 9 and "Липецк" to 6. Template 2
    // gets no word and is not restricted.
    QTest::newRow("words on the whole chain") << QList<int>{2, 6, 9, 10} << "Липецк Садовая 5"
                                              << QStringList{"Область/Липецк/Садовая/5"};
    // The two spaces enclose an empty word, which falls to template 6 and restricts nothing there,
    // so both settlements remain.
    QTest::newRow("empty word matches any name") << QList<int>{2, 6, 9} << "Обл  Садовая"
                                                 << QStringList{"Область/Липецк/Садовая", "Область/Липки/Садовая ул"};
    // Three words can't be spread over two templates, and no street name holds the whole mask
    // either.
    QTest::newRow("more words than templates") << QList<int>{6, 9} << "Липки Садовая ул" << QStringList{};
    QTest::newRow("apostrophe is a character") << QList<int>{9} << "O'Neil" << QStringList{};
    // The percent sign acts as the SQL wildcard: "Садовая ул" has "ул" somewhere after "Сад",
    // plain "Садовая" has not.
    QTest::newRow("percent keeps its meaning") << QList<int>{9} << "Сад%ул" << QStringList{"Садовая ул"};
    QTest::newRow("missing link table") << QList<int>{1, 6} << "Лип" << QStringList{};
}

void TestMapvaultLinks::deepSearch()
{
    QFETCH(QList<int>, chain);
    QFETCH(QString, mask);
    QFETCH(QStringList, expected);
    // Both lists start with one entry. This shows that results are appended, and that the return
    // value tells of new matches and not of a list that merely has content.
    QList<QStringList> found{{"kept"}};
    QList<QList<qint64>> ids{{1}};
    const bool any = find_deep(mask, 1, kTables, chain, &found, &ids);
    QCOMPARE(any, !expected.isEmpty());
    QCOMPARE(found.takeFirst(), QStringList{"kept"}); // appended, never replaced
    // The seed is removed from the ids as well, so that both lists line up again by index.
    ids.takeFirst();
    QCOMPARE(paths(found, ids), expected);
}

void TestMapvaultLinks::chainStatements()
{
    // The chain goes from the upper template to the lower one, and the id fixes the object of the
    // last one. Only the text is built here, so object 77 need not exist.
    const QString sql = create_whereabouts_chain_sql(77, {9, 10}, kTables);
    QCOMPARE(sql, QStringLiteral("SELECT d9.\"Sem_Id\",d9.\"Field_1\",d10.\"Sem_Id\",d10.\"Field_1\"\n FROM \"Data_9\" d9, \"Data_10\" d10 , "
                                 "\"Sem_Sem_10_9\" ss_10_9 WHERE ss_10_9.\"Sem_Id_To\"=d9.\"Sem_Id\" AND "
                                 "ss_10_9.\"Sem_Id_From\"=d10.\"Sem_Id\" AND  d10.\"Sem_Id\"='77'"));
    // A chain that can't be joined from the listed tables gives a null string and no partial
    // statement. In the second case both data tables are listed, but the link table between them
    // is not.
    QVERIFY(create_whereabouts_chain_sql(77, {1, 6}, kTables).isNull());
    QVERIFY(create_whereabouts_chain_sql(77, {9, 10}, {"Data_9", "Data_10"}).isNull());

    // The path statement runs as built.
    QSqlQuery q(m_db->db());
    QVERIFY2(q.exec(create_whereabouts_chain_sql(401, {2, 6, 9, 10}, kTables)), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QStringList got;
    // Four templates give two columns each, id and then name, from the top down: 8 values in all.
    for (int k = 0; k < 8; ++k)
        got << q.value(k).toString();
    QCOMPARE(got, (QStringList{"100", "Область", "200", "Липки", "300", "Садовая ул", "401", "11"}));
    // House 401 has one parent at each level, so the joins give exactly one row.
    QVERIFY(!q.next());

    // Patterns: the whole mask first, then the words from the last upwards.
    QString statement = QStringLiteral("untouched");
    QStringList patterns;
    QVERIFY(make_template_chain_sql(&statement, {6, 9, 10}, kTables, QStringLiteral(" Липки Садовая "), &patterns));
    // The outer spaces remain in the whole-mask pattern but make no words of their own. That
    // leaves three patterns, each needing its own placeholder, in this order.
    QCOMPARE(patterns, (QStringList{"% Липки Садовая %", "%Садовая%", "%Липки%"}));
    QCOMPARE(statement.count(QLatin1Char('?')), 3);
    // The mask reaches the database as bound values only, so its characters can't alter the SQL
    // text.
    QVERIFY(!statement.contains(QStringLiteral("Липки")));
    statement = QStringLiteral("untouched");
    // Template 11 has no table in the list. The call fails and leaves the caller's statement as it
    // was.
    QVERIFY(!make_template_chain_sql(&statement, {6, 9, 11}, kTables, QStringLiteral("x"), &patterns));
    QCOMPARE(statement, QStringLiteral("untouched"));
    // The chain is fine here; the call fails only because there is nowhere to put the statement.
    QVERIFY(!make_template_chain_sql(nullptr, {9}, kTables, QStringLiteral("x"), &patterns));
}

// The words are tried from the left, and each one found adds its template. The search ends at the
// first word not found: "Сад nowhere" still leaves 9 in the list, "nowhere Сад" leaves nothing.
// "Сад" occurs in two streets, yet 9 is listed once.
void TestMapvaultLinks::thereIsInDataTables_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QList<int>>("templates");
    QTest::newRow("one word") << "Сад" << true << QList<int>{9};
    QTest::newRow("two words") << "Липки Сад" << true << QList<int>{6, 9};
    QTest::newRow("second word missing") << "Сад nowhere" << false << QList<int>{9};
    QTest::newRow("first word missing") << "nowhere Сад" << false << QList<int>{};
    QTest::newRow("number") << "12" << true << QList<int>{10};
}

void TestMapvaultLinks::thereIsInDataTables()
{
    QFETCH(QString, mask);
    QFETCH(bool, result);
    QFETCH(QList<int>, templates);
    QList<int> found;
    // A listed table that does not exist is logged and passed over.
    QCOMPARE(there_is_in_data_tables(mask, QStringList(kTables) << QStringLiteral("Data_77"), &found), result);
    // Compared for failed searches too, because the templates found before the missing word stay
    // in the list.
    QCOMPARE(found, templates);
}

// There is one mask for each level of the result, and the ids fix the upper levels. The fixed
// levels show the mask text as given and not the stored name, hence "Лип/Садовая ул" and not
// "Липки/Садовая ул".
void TestMapvaultLinks::deepByStringList_data()
{
    QTest::addColumn<QStringList>("masks");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QList<int>>("compulsory");
    QTest::addColumn<QList<int>>("candidate");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("streets of a settlement") << QStringList{"Лип", "Сад"} << QList<qint64>{200} << QList<int>{6} << QList<int>{6, 9}
                                             << QStringList{"Лип/Садовая ул"};
    // With no ids and a single template there is no parent to filter by, so streets of both
    // settlements are found.
    QTest::newRow("first level") << QStringList{"Сад"} << QList<qint64>{} << QList<int>{} << QList<int>{9}
                                 << QStringList{"Садовая", "Садовая ул"};
    // Ids 200 and 301 fix the settlement and the street. Houses 410 and 411 lie below; with empty
    // masks above, "12" gives "//12" and the empty name gives "//".
    QTest::newRow("houses of a street") << QStringList{"", "", ""} << QList<qint64>{200, 301} << QList<int>{6, 9}
                                        << QList<int>{6, 9, 10} << QStringList{"//", "//12"};
    // The ids belong to the compulsory chain. The candidate has to continue that chain, and {6, 9}
    // does not begin with 2.
    QTest::newRow("candidate leaves the compulsory chain") << QStringList{"Лип", "Сад"} << QList<qint64>{200} << QList<int>{2}
                                                           << QList<int>{6, 9} << QStringList{};
    // Template 9 would need an object of template 6 above it, but no id is given for that level.
    QTest::newRow("nothing above to link to") << QStringList{"Сад"} << QList<qint64>{} << QList<int>{} << QList<int>{6, 9}
                                              << QStringList{};
}

void TestMapvaultLinks::deepByStringList()
{
    QFETCH(QStringList, masks);
    QFETCH(QList<qint64>, ids);
    QFETCH(QList<int>, compulsory);
    QFETCH(QList<int>, candidate);
    QFETCH(QStringList, expected);
    QList<QStringList> found;
    QList<QList<qint64>> foundIds;
    QCOMPARE(find_deep_by_str_list(masks, ids, 10, kTables, compulsory, candidate, &found, &foundIds), !expected.isEmpty());
    QCOMPARE(paths(found, foundIds), expected);
    // Each id path starts with exactly the ids passed in; the found object comes after them.
    for (const QList<qint64>& path : foundIds)
        QCOMPARE(path.mid(0, ids.size()), ids);
}

void TestMapvaultLinks::lookups()
{
    // The look-ups hand over ownership of what they return, hence the smart pointers here and
    // below.
    std::unique_ptr<MSemObject> o(find_sem_obj(300, 9));
    QVERIFY(o);
    QCOMPARE(field1(o.get()), QStringLiteral("Садовая ул"));
    QCOMPARE(o->map, 1);
    o.reset(find_sem_obj(411, 10));
    QVERIFY(o);
    // An empty stored text is treated differently by each reader: here it is a field of length 0,
    // FindAllIncomingObjs gives "none", and get_sobjs_by_map_template gives no field at all.
    QCOMPARE(o->FindSemByNum(1)->length(), quint16(0)); // no placeholder here
    QVERIFY(!find_sem_obj(999, 10));
    QVERIFY(!find_sem_obj(300, 77)); // no data table

    // Street 300 and house 400 share graph object 1000, so one graph id can lead to objects of
    // several templates.
    QCOMPARE(get_sem_ids(1000).size(), 2);
    QVERIFY(get_sem_ids(1000).contains(300) && get_sem_ids(1000).contains(400));
    // Each entry is {template, object id}. The order is not part of the contract checked here, so
    // the pairs are sorted first.
    QList<QList<long long>> pairs = get_sem_ids_with_templates(1000);
    std::sort(pairs.begin(), pairs.end());
    QCOMPARE(pairs, (QList<QList<long long>>{{9, 300}, {10, 400}}));
    QVERIFY(get_sem_ids(4242).isEmpty());

    // An invalid connection handle is accepted, and the objects are still read.
    std::unique_ptr<MSemObjs> all(FindAllTemplateObjs(QSqlDatabase(), 10));
    QStringList houses = names(all.get());
    houses.sort();
    QCOMPARE(houses, (QStringList{"400:10", "401:11", "410:12", "411:", "430:5"}));
    // Only house 430 was moved to map 2, so the map filter has to leave out the other four.
    all.reset(FindAllTemplateMapObjs(10, 2));
    QCOMPARE(names(all.get()), QStringList{"430:5"});
    QCOMPARE(all->list->first()->templateNo, quint16(10));
    // Nothing found means a null pointer and not an empty collection, both for an unknown template
    // and for a map without such objects. Callers have to check before using the list.
    QVERIFY(!FindAllTemplateObjs(QSqlDatabase(), 77));
    QVERIFY(!FindAllTemplateMapObjs(10, 5));
}

void TestMapvaultLinks::outgoingAndIncoming()
{
    dropTemplates();
    // The id and the template number are enough for following links; the object itself need not be
    // loaded.
    MSemObject house;
    house.Sem_Id = 400;
    house.templateNo = 10;
    QCOMPARE(find_outcoming_objs_ids(&house, 9), QList<long long>{300});
    QVERIFY(find_outcoming_objs_ids(&house, 6).isEmpty()); // no such link table
    MSemObject street;
    street.Sem_Id = 300;
    street.templateNo = 9;
    // The result is one flat list of pairs: template 6, then object 200 in it.
    QCOMPARE(find_all_outcoming_sobjs_ids(&street), (QList<long long>{6, 200}));
    MSemObject settlement;
    settlement.Sem_Id = 200;
    settlement.templateNo = 6;
    // Owners 1 and 2 in hierarchy order; the root object is in no data table but its id is listed.
    QCOMPARE(find_all_outcoming_sobjs_ids(&settlement), (QList<long long>{1, addressRootId(), 2, 100}));
    // Unlike the id look-ups, this one loads the objects themselves, names included.
    std::unique_ptr<MSemObjs> whole(find_outcoming_objs(&settlement, 2));
    QCOMPARE(names(whole.get()), QStringList{"100:Область"});
    QVERIFY(!find_outcoming_objs(&settlement, 1)); // the root loads as no object

    std::unique_ptr<MSemObjs> in(FindAllIncomingObjs(&street));
    QStringList got = names(in.get());
    got.sort();
    QCOMPARE(got, (QStringList{"400:10", "401:11"}));
    MSemObject lesnaya;
    lesnaya.Sem_Id = 301;
    lesnaya.templateNo = 9;
    in.reset(FindAllIncomingObjs(&lesnaya));
    got = names(in.get());
    got.sort();
    // House 411 has an empty name, and this reader puts "none" in its place.
    QCOMPARE(got, (QStringList{"410:12", "411:none"}));
    QVERIFY(ThereAreIncomingObjs(&street, 10));
    QVERIFY(!ThereAreIncomingObjs(&house, 11));

    QString name = QStringLiteral("untouched");
    // The second argument is an index among the templates linking to the object, not a template
    // number. Index 0 is template 10, whose name comes back through the last argument.
    in.reset(find_IncomingObjs(&lesnaya, 0, &name));
    got = names(in.get());
    got.sort();
    QCOMPARE(got, (QStringList{"410:12", "411:none"}));
    QCOMPARE(name, QStringLiteral("House"));
    name = QStringLiteral("untouched");
    // An index past the end, a negative index and an object with nothing below it all give null,
    // and the name keeps its former value.
    QVERIFY(!find_IncomingObjs(&lesnaya, 1, &name));
    QVERIFY(!find_IncomingObjs(&lesnaya, -1, &name));
    QVERIFY(!find_IncomingObjs(&house, 0, &name));
    QCOMPARE(name, QStringLiteral("untouched"));
}

void TestMapvaultLinks::linkTablesInMemory()
{
    dropTemplates();
    MGraphObjects gos;
    // 1000 has two linked objects, 1002 has one and 5555 has none; an unlinked id must not make
    // the whole read fail.
    for (qint64 id : {1000, 1002, 5555}) {
        auto* o = new MGraphObject;
        o->Graph_Id = id;
        gos.append(o);
    }
    QVERIFY(gos.read_sem_links(nullptr));
    QCOMPARE(gos.list->at(0)->linkedSemIds.size(), 2);
    QCOMPARE(gos.list->at(2)->linkedSemIds.size(), 0);
    // Each triple is {template, graph id, object id}. Graph object 1000 appears twice, once for
    // the street and once for the house.
    QList<QList<qint64>> triples = gos.get_graph_sem_links();
    std::sort(triples.begin(), triples.end());
    QCOMPARE(triples, (QList<QList<qint64>>{{9, 1000, 300}, {10, 1000, 400}, {10, 1002, 401}}));
    std::unique_ptr<MSemObjs> sos(gos.get_sem_objs(nullptr));
    QVERIFY(sos);
    QCOMPARE(sos->count(), 3);
    MGraphObjects none;
    // An empty collection has nothing to ask for, which counts as failure here and not as an empty
    // success.
    QVERIFY(!none.read_sem_links(nullptr));
    QVERIFY(!none.get_sem_objs(nullptr));

    // Graph links of a collection, and its links to the upper templates.
    MSemObjs houses;
    for (qint64 id : {400, 410, 430}) {
        auto* o = new MSemObject;
        o->Sem_Id = id;
        o->templateNo = 10;
        houses.append(o);
    }
    QVERIFY(houses.read_graph_links());
    // semGraph can hold several values under one key: house 400 has graph objects 1000 and 1001.
    QCOMPARE(houses.semGraph->values(400).size(), 2);
    QCOMPARE(houses.semGraph->value(430), 1004LL);
    QVERIFY(houses.read_objs_sem_links());
    // Arguments are the lower and then the upper template. The links map goes from the lower id to
    // the upper one, and the returned pointer belongs to the collection, so it is not deleted
    // here.
    MSemLinks* up = houses.find_sem_links(10, 9);
    QVERIFY(up);
    QCOMPARE(up->links.value(400), 300LL);
    QCOMPARE(up->links.value(430), 310LL);
    QCOMPARE(up->links.size(), 3);

    // Whole tables run from the lower template to the upper one.
    MSemObjs all;
    // Here 0 is the result of a good read, unlike the bool results of the other read methods.
    QCOMPARE(all.read_all_sem_links(), 0);
    QVERIFY(all.find_sem_links(10, 9));
    // With no objects in the collection the tables are read whole, so all five houses are linked
    // and not just three.
    QCOMPARE(all.find_sem_links(10, 9)->links.size(), 5);
    QCOMPARE(all.find_sem_links(9, 6)->links.value(310), 201LL);
    QVERIFY(!all.find_sem_links(9, 10));
    QVERIFY(!all.read_sem_links(9, 10)); // no such table

    MSemObject street;
    street.Sem_Id = 300;
    QCOMPARE(get_graph_ids(&street), QList<qint64>{1000});
    // The map is keyed by graph id. Limiting it to template 10 leaves one object for each of the
    // graph ids 1000 to 1004; street 300, which also has 1000, is filtered out.
    const QMap<qint64, qint64> byGraph = get_graph_sem_links_by_templates({10});
    QCOMPARE(byGraph.size(), 5);
    QCOMPARE(byGraph.value(1002), 401LL);
    // An empty template list selects nothing; it does not mean "all templates".
    QVERIFY(get_graph_sem_links_by_templates({}).isEmpty());

    QMap<qint64, MSemObject*> onMap = get_sobjs_by_map_template(1, 10, nullptr);
    QCOMPARE(onMap.keys(), (QList<qint64>{400, 401, 410, 411}));
    QVERIFY(!onMap.value(411)->FindSemByNum(1)); // an empty text gives no value
    QCOMPARE(field1(onMap.value(410)), QStringLiteral("12"));
    // The map holds plain pointers that the caller has to delete.
    qDeleteAll(onMap);
    QVERIFY(get_sobjs_by_map_template(1, 77, nullptr).isEmpty());
    QMap<qint64, MSemObject*> whole = get_sobjs_by_map(2, nullptr);
    QCOMPARE(whole.keys(), QList<qint64>{430});
    qDeleteAll(whole);
}

// Reading links keeps every index of the base; one on "Graph_Id" is made only when none exists.
void TestMapvaultLinks::indexesKeptOnRead()
{
    QVERIFY(m_db->exec(QStringLiteral("CREATE INDEX ind_g ON \"Obj_Page\" (\"Graph_Id\")")));
    // With its index gone, the table gives the first read a reason to create it, while ind_g on
    // the other table has to survive.
    QVERIFY(m_db->exec(QStringLiteral("DROP INDEX \"Sem_Graph_graph\"")));
    MGraphObjects gos;
    auto* o = new MGraphObject;
    o->Graph_Id = 1002;
    gos.append(o);
    QVERIFY(gos.read_sem_links(nullptr));
    QVERIFY(gos.read_sem_links(nullptr));
    // The second read finds the index in place again. It also shows that reading appends to
    // linkedSemIds and does not clear it, so a repeated read doubles the ids.
    QCOMPARE(o->linkedSemIds, (QList<qint64>{401, 401}));
    QSqlQuery q(m_db->db());
    QVERIFY(q.exec(QStringLiteral("SELECT indexname FROM pg_indexes WHERE tablename IN ('Obj_Page','Sem_Graph') ORDER BY 1")));
    QStringList indexes;
    while (q.next())
        indexes << q.value(0).toString();
    QVERIFY2(indexes.contains(QStringLiteral("ind_g")), qPrintable(indexes.join(',')));
    QVERIFY2(indexes.contains(QStringLiteral("Sem_Graph_graph")), qPrintable(indexes.join(',')));
    // The extra index is removed; Sem_Graph_graph is back already, so later tests find the indexes
    // as before.
    QVERIFY(m_db->exec(QStringLiteral("DROP INDEX ind_g")));
}

// value is pasted into the INSERT as an SQL literal. A valueType of 0 means that no value is
// expected at all, and docs of -1 means no document list, as opposed to an empty one.
void TestMapvaultLinks::wholeObject_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("valueType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("docs");

    // Gives the raw bytes of a number in the machine's own byte order, the form the stored value
    // is compared in. QByteArray copies them, so the parameter may go out of scope.
    auto num = [](auto v) { return QByteArray(reinterpret_cast<const char*>(&v), sizeof v); };
    QTest::newRow("text") << "text" << "'Дом'" << 1 << QTextCodec::codecForName("Windows-1251")->fromUnicode(QStringLiteral("Дом")) << -1;
    QTest::newRow("empty text") << "text" << "''" << 0 << QByteArray() << -1;
    QTest::newRow("null int") << "int" << "NULL" << 0 << QByteArray() << -1;
    QTest::newRow("int") << "int" << "-7" << 3 << num(qint32(-7)) << -1;
    QTest::newRow("double") << "double precision" << "2.75" << 12 << num(2.75) << -1;
    QTest::newRow("smallint") << "smallint" << "-3" << 4 << num(qint16(-3)) << -1;
    QTest::newRow("boolean") << "boolean" << "true" << 14 << QByteArray(1, 1) << -1;
    QTest::newRow("bytea") << "bytea" << "'\\x0102'" << 2 << QByteArray("\x01\x02", 2) << -1;
    // Each id counts only when a comma follows it: "7,9," gives two ids, 16 bytes, while "7,9"
    // gives just 7. The document count is 1 in both cases because only document 7 has a row in
    // HugeData.
    QTest::newRow("documents with final comma") << "files (*.pdf)" << "'7,9,'" << 15 << (num(qint64(7)) + num(qint64(9))) << 1;
    QTest::newRow("documents, rest dropped") << "FILES(*.jpg)" << "'7,9'" << 15 << num(qint64(7)) << 1;
    // An empty document field still yields a value, with no bytes and no list, whereas an empty
    // text yields no value.
    QTest::newRow("no documents") << "files (*.ppt)" << "''" << 15 << QByteArray() << -1;
}

void TestMapvaultLinks::wholeObject()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(int, valueType);
    QFETCH(QByteArray, bytes);
    QFETCH(int, docs);
    // Each data row needs its own template number, since the tables made for earlier rows remain.
    // The first is 41, with object id 5041. Numbers must not reach 77, which wholeObjectFailedRead
    // takes as unknown.
    static int next = 40;
    const int t = ++next;
    const qint64 id = 5000 + t;
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (%1,'T')").arg(t)));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Type\") VALUES (3,%1,'%2')").arg(t).arg(type)));
    // The column type comes from the library's own mapping, so the table matches what the reader
    // expects for this field type.
    const QString column = get_postgres_type(type);
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Data_%1\"(\"Sem_Id\" bigint PRIMARY KEY, \"Field_3\" %2)").arg(t).arg(column)));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Data_%1\" VALUES (%2, %3)").arg(t).arg(id).arg(value)));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\",\"User\",\"ChangeTime\") "
                                      "VALUES (%1,4,%2,8,1700000000)")
                           .arg(id)
                           .arg(t)));
    // The row is shared by all data rows, so later inserts of id 7 are ignored. The Data_OID is
    // larger than a signed 32-bit number can hold, which would reveal a narrowing on the way to
    // dataOid.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"LargeTables\".\"HugeData\"(\"Id\",\"FName\",\"Data_OID\") VALUES (7,'a.pdf',4000000000) "
                                      "ON CONFLICT DO NOTHING")));
    // The template was added just now; a cache filled by the previous data row does not know it.
    dropTemplates();
    // The object's own row names its template, whatever the caller passes.
    std::unique_ptr<MSemObject> so(find_whole_sem_obj(id, 0));
    QVERIFY(so);
    QCOMPARE(so->templateNo, quint16(t));
    QCOMPARE(so->map, 4);
    QCOMPARE(so->user, 8LL);
    QCOMPARE(so->changeTime, 1700000000u);
    QVERIFY(so->sems); // an object without values has an empty list
    MSem* s = so->FindSemByNum(3);
    if (!valueType) {
        QVERIFY(!s);
        return;
    }
    QVERIFY(s);
    QCOMPARE(int(s->type), valueType);
    QCOMPARE(s->data, bytes);
    QCOMPARE(s->docs ? s->docs->size() : -1, docs);
    if (docs > 0) {
        QCOMPARE(s->docs->first()->fileName, QStringLiteral("a.pdf"));
        QCOMPARE(s->docs->first()->dataOid, 4000000000LL);
    }
}

// A value read that fails gives no object at all, never one with zeros in place of the values.
void TestMapvaultLinks::wholeObjectFailedRead()
{
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (90,'Broken')")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Type\") VALUES (1,90,'int')")));
    // The division by zero has to happen while the row is read. random() is volatile, so the
    // planner can't work out the expression beforehand, and the error comes from the value query
    // itself.
    QVERIFY(m_db->exec(QStringLiteral("CREATE VIEW \"Data_90\" AS SELECT 9000::bigint AS \"Sem_Id\", 1/(random()*0)::int AS \"Field_1\"")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\") VALUES (9000,1,90)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (91,'No fields')")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Data_91\"(\"Sem_Id\" bigint PRIMARY KEY)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Data_91\" VALUES (9100)")));
    dropTemplates();
    // Both entry points are tried: one is given the template, the other finds it from the object
    // id.
    QVERIFY(!find_whole_sem_obj(9000, 90));
    QVERIFY(!find_whole_so_by_id_only(9000));
    QVERIFY(!find_whole_sem_obj(9100, 91)); // a template without fields
    QVERIFY(!find_whole_sem_obj(4242, 10)); // no data row
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\") VALUES (9200,1,0)")));
    QVERIFY(!find_whole_sem_obj(9200, 77)); // an unknown template is never used
}

// The test needs an application object for Qt's SQL plugins but no GUI. The .moc include after it
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMapvaultLinks)
#include "tst_mapvault_links.moc"
