// Address search and incoming links on the real test database: a hand-made address chain whose
// houses and streets are graphic objects in the pages.

#include "mapstore/mapdb.h"
#include "mapstore/mapsearch.h"
#include "mapstore/testing/mapgen.h"
#include "testsupport/testdb.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Base point of the squares: boxX moves them along x from here, and they all share this y.
constexpr int kX = 375912345;
constexpr int kY = 557512345;
// Start value of x and y before a search. No square here has such a coordinate, so a point still
// at -1 shows that the search wrote nothing.
constexpr int kUntouched = -1;

// Windows-1251 has one byte per Cyrillic letter, so size() of the result is the number of
// characters passed as a length.
QByteArray cp(const char* utf8)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(QString::fromUtf8(utf8));
}

// Graphic object `id` is a square of side 100 at kX + 1000 * (id - 1000), kY.
int boxX(qint64 id)
{
    // boxX(1002) is kX + 2000. Squares are 100 wide and 1000 apart, so a wrong house always shows
    // as a different point.
    return kX + 1000 * int(id - 1000);
}

MGraphObject* square(qint64 id)
{
    auto* o = new MGraphObject;
    o->Graph_Id = id;
    o->type = 2;
    o->layer = 10;
    o->map = 1;
    o->scale = 1;
    const int x = boxX(id);
    const QVector<int> xy{x, kY, x + 100, kY, x + 100, kY + 100, x, kY + 100};
    o->setPoints(xy.constData(), 4);
    return o;
}

// The point the search gives for the union of the squares of these ids.
QPoint centre(QList<qint64> ids)
{
    // boxX grows with the id, so after sorting the first and last ids give the two ends of the
    // union. The list is a copy, and the caller's order stays.
    std::sort(ids.begin(), ids.end());
    const int minX = boxX(ids.first()), maxX = boxX(ids.last()) + 100;
    // Each half is cut to a whole number before the addition. kY is odd, so y gives 278756172 +
    // 278756222 = 557512394, one less than the exact middle 557512395. Halving the sum instead
    // would miss the expected points by one.
    return QPoint(minX / 2 + maxX / 2, kY / 2 + (kY + 100) / 2);
}

// A null name stays a null QString, which keeps it apart from an empty one; rows 420 and 421 need
// that difference. `upper` is the id of the object above, 0 at the top.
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

} // namespace

Q_DECLARE_METATYPE(QList<qint64>)

class TestMapvaultSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void wordsCorrelation_data();
    void wordsCorrelation();
    void houseNumbers_data();
    void houseNumbers();
    void incomingObjects();
    void addressWalk_data();
    void addressWalk();
    void streetListKeptPerSettlement();
    void joinedQuery_data();
    void joinedQuery();
    void formsAgree();
    void anotherBaseAnswersFromItsOwn();
    void objectOnTwoMaps_data();
    void objectOnTwoMaps();
    void polygonMeets_data();
    void polygonMeets();
    void polygonContents();

private:
    // Created once in initTestCase and shared by all tests, unlike the caches, which init drops
    // each time. A test that adds address rows has to take them out again if later tests could
    // find them.
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_logDir;
};

void TestMapvaultSearch::init()
{
    drop_address_caches();
    // The pure text comparisons run without a database, and they are recognised by their names. A
    // new test whose name starts with "words" or "house" would therefore not be skipped when the
    // base is missing.
    const QByteArray name(QTest::currentTestFunction());
    if (!name.startsWith("words") && !name.startsWith("house") && !m_db)
        SKIP_WITHOUT_TEST_DB();
}

// One address chain serves every case: the searches only read it.
void TestMapvaultSearch::initTestCase()
{
    // Leaves m_db null, by which init later skips the tests that need it. If a database is
    // demanded by the environment, its absence is a failure instead.
    if (!TestDatabase::available()) {
        QVERIFY2(!TestDatabase::required(), "no test database, but TESSIL_TEST_REQUIRE_DB is set");
        return;
    }
    m_db.reset(new TestDatabase);
    REQUIRE_TEST_DB(*m_db);
    set_mapvault_log_path(m_logDir.filePath(QStringLiteral("mapvault_log.txt")));
    set_activeDb(m_db->connectionName());
    set_Base_type(1);
    drop_page_caches();

    MGraphObjects gos;
    // Squares 1000 to 1039. Id 9999, used by one house below, is deliberately not among them.
    for (qint64 id = 1000; id < 1040; ++id)
        gos.append(square(id));
    QCOMPARE(write_graph_objs(&gos, nullptr), 40);
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Layer\"(\"Number\",\"Order\",\"Name\",\"Type\") VALUES (10,1,'Houses',2)")));
    // Each row gives id, template, name, the id above it and its graphic objects. The levels are
    // region 2, settlement 6, street 9 and house 10, so house 402 leads through street 300 and
    // settlement 200 to region 100.
    const QList<AddressRow> rows{
        row(100, 2, "Область", 0),
        row(200, 6, "Липки", 100, {1029}),
        row(201, 6, "Липецк", 100),
        row(300, 9, "Садовая ул", 200, {1020, 1021}),
        row(301, 9, "Лесная", 200, {1022}),
        row(302, 9, "Пустая", 200, {1023}),
        row(310, 9, "Садовая", 201, {1024}),
        row(400, 10, "10", 300, {1000}),
        row(401, 10, "11", 300, {1001}),
        row(402, 10, "15", 300, {1002}),
        row(403, 10, "16", 300, {1003}),
        row(410, 10, "12", 301, {1010}),
        row(411, 10, "1а", 301, {1011}),
        row(412, 10, "30", 301, {1012}),
        row(413, 10, "3", 301, {1013}),
        row(414, 10, "7", 301, {9999}), // its graphic object is missing
        row(420, 10, nullptr, 302, {1014}),
        row(421, 10, "", 302, {1015}),
        row(430, 10, "5", 310, {1016}),
        // Two settlements that "Ключи" begins, the longer listed first.
        row(202, 6, "Ключи Новые", 100),
        row(203, 6, "Ключи", 100),
        row(320, 9, "Садовая", 202, {1028}),
        row(321, 9, "Садовая", 203, {1028}),
        row(440, 10, "5", 320, {1026}),
        row(441, 10, "5", 321, {1027}),
        // Street words inside other names, a Latin name, houses with a block and a leading zero.
        row(204, 6, "Мирный", 100),
        row(330, 9, "улица Мира", 204, {1030}),
        row(331, 9, "Садовая улица", 204, {1031}),
        row(332, 9, "Fifth Avenue", 204),
        row(450, 10, "15 к1", 330, {1032}),
        row(451, 10, "01666", 330, {1033}),
        row(452, 10, "7", 330, {1034}),
        row(453, 10, "1", 331, {1035}),
        row(454, 10, "3а", 331, {1036}),
        row(455, 10, "12", 332, {1037}),
        row(456, 10, "15", 332), // no graphic object: the street has none either
    };
    QString error;
    QVERIFY2(writeAddresses(*m_db, rows, &error), qPrintable(error));
}

void TestMapvaultSearch::cleanupTestCase()
{
    // The caches go first, while the base they were read from is still there.
    drop_address_caches();
    drop_page_caches();
    set_activeDb(QString());
    m_db.reset();
}

// The scores agree with the mean of what the shared part makes up of either text. For "abc" in
// "xabcyz" that is (3/3 + 3/6) / 2 = 0.75, for "garden" in "gardenroad" (6/6 + 6/10) / 2 = 0.8. Of
// "ab" and "ba" one character can be matched in order, which gives 0.5.
void TestMapvaultSearch::wordsCorrelation_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("score");
    QTest::newRow("equal ignoring case") << QString::fromUtf8("Садовая") << QString::fromUtf8("сАДОВАЯ") << 1.0;
    QTest::newRow("contained in twice as long") << "abc" << "xabcyz" << 0.75;
    QTest::newRow("six in ten") << "garden" << "gardenroad" << 0.8;
    QTest::newRow("two characters swapped") << "ab" << "ba" << 0.5;
    QTest::newRow("empty") << "" << "abc" << 0.0;
    QTest::newRow("nothing shared") << "abc" << "xyz" << 0.0;
}

void TestMapvaultSearch::wordsCorrelation()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, score);
    QVERIFY(qAbs(countWordsCorrelationCoefficient(a, b) - score) < 1e-9);
    // The score must not depend on which text comes first.
    QVERIFY(qAbs(countWordsCorrelationCoefficient(b, a) - score) < 1e-9);
}

// House numbers either agree or do not; there is no score in between. The Cyrillic "д.", blanks
// and case are ignored, but a further letter makes another house, and an empty text agrees with
// nothing.
void TestMapvaultSearch::houseNumbers_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("score");
    QTest::newRow("letter d and blank") << QString::fromUtf8("д. 12") << "12" << 1.0;
    QTest::newRow("case") << QString::fromUtf8("12А") << QString::fromUtf8("12а") << 1.0;
    QTest::newRow("other letter") << QString::fromUtf8("12б") << "12" << 0.0;
    QTest::newRow("empty") << "" << "12" << 0.0;
}

void TestMapvaultSearch::houseNumbers()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, score);
    QCOMPARE(countHouseNumbersCorrelationCoefficient(a, b), score);
}

// Asks for the objects of a template that link to the given one. Street 302 has the houses 420,
// with a NULL name, and 421, with an empty one, and both must read "none".
void TestMapvaultSearch::incomingObjects()
{
    MSemObject street;
    street.Sem_Id = 302;
    street.templateNo = 9;
    std::unique_ptr<MSemObjs> light(FindIncomingObjs(&street, 10, false));
    QVERIFY(light);
    QCOMPARE(light->count(), 2);
    for (MSemObject* o : *light->list) {
        QCOMPARE(int(o->templateNo), 10);
        QCOMPARE(o->map, 1);
        QCOMPARE(o->FindSemByNum(1)->data, QByteArray("none")); // NULL and empty names alike
    }
    MSemObject settlement;
    settlement.Sem_Id = 201;
    settlement.templateNo = 6;
    std::unique_ptr<MSemObjs> streets(FindIncomingObjs(&settlement, 9, false));
    QVERIFY(streets);
    QCOMPARE(streets->count(), 1);
    QCOMPARE(streets->list->at(0)->FindSemByNum(1)->data, cp("Садовая"));
    // Houses are linked to streets, so no table leads from template 10 to 6. The answer is null,
    // as it is below for an object that simply has no links; the caller cannot tell the two apart.
    QVERIFY(!FindIncomingObjs(&settlement, 10, false)); // no such link table
    MSemObject nobody;
    nobody.Sem_Id = 999;
    nobody.templateNo = 9;
    QVERIFY(!FindIncomingObjs(&nobody, 10, false));
}

void TestMapvaultSearch::addressWalk_data()
{
    QTest::addColumn<QByteArray>("settlement");
    QTest::addColumn<QByteArray>("street");
    QTest::addColumn<QByteArray>("house");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<qint64>>("graph"); // whose box centre is the point; empty: untouched

    using L = QList<qint64>;
    // The street has the houses 10, 11, 15 and 16. From 12 their distances are 2, 1, 3 and 4, so
    // the nearest two are 10 and 11, both on the same side. The point is the centre of the box
    // around both.
    QTest::newRow("two nearest numbers") << cp("Липки") << cp("Садовая") << QByteArray("12") << false << 2 << L{1000, 1001};
    QTest::newRow("exact street and house") << cp("Липки") << cp("Садовая ул") << QByteArray("15") << true << 1 << L{1002};
    // "1" may be continued by a letter, as in "1а", but not by a digit, so house 12 is no match.
    QTest::newRow("prefix is not a longer number") << cp("Липки") << cp("Лесная") << QByteArray("1") << false << 1 << L{1011};
    QTest::newRow("equal beats longer") << cp("Липки") << cp("Лесная") << QByteArray("3") << false << 1 << L{1013};
    // From 99 the nearest are 30 at distance 69 and 12 at distance 87.
    QTest::newRow("far number") << cp("Липки") << cp("Лесная") << QByteArray("99") << false << 2 << L{1010, 1012};
    QTest::newRow("empty house gives street") << cp("Липки") << cp("Лесная") << QByteArray() << false << 3 << L{1022};
    QTest::newRow("empty house, exact street") << cp("Липки") << cp("Лесная") << QByteArray() << true << 3 << L{1022};
    // House 7 is in the address tables, but its graphic object 9999 does not exist. The search
    // falls back to the street with code 3; in exact mode, on the next line, it gives up with 0.
    QTest::newRow("house without objects gives street") << cp("Липки") << cp("Лесная") << QByteArray("7") << false << 3 << L{1022};
    QTest::newRow("house without objects, exact") << cp("Липки") << cp("Лесная") << QByteArray("7") << true << 0 << L{};
    QTest::newRow("nameless houses give street") << cp("Липки") << cp("Пустая") << QByteArray("4") << false << 3 << L{1023};
    QTest::newRow("nameless houses, exact") << cp("Липки") << cp("Пустая") << QByteArray("4") << true << 0 << L{};
    QTest::newRow("street too unlike") << cp("Липки") << cp("Заречная") << QByteArray("1") << false << 0 << L{};
    QTest::newRow("unknown exact street") << cp("Липки") << cp("Заречная") << QByteArray("1") << true << 0 << L{};
    QTest::newRow("settlement prefix") << cp("Липе") << cp("Садовая") << QByteArray("5") << false << 1 << L{1016};
    // "Ключи Новые" is listed first and also begins with the text, yet the settlement with exactly
    // this name wins.
    QTest::newRow("whole name before a longer one") << cp("Ключи") << cp("Садовая") << QByteArray("5") << false << 1 << L{1027};
    // The text begins two settlements and equals neither. The first listed one, 202, is used, and
    // the code is 2 even though its house 5 matches fully.
    QTest::newRow("prefix of two settlements: not exact") << cp("Клю") << cp("Садовая") << QByteArray("5") << false << 2 << L{1026};
    QTest::newRow("empty settlement") << QByteArray() << cp("Садовая") << QByteArray("5") << false << 0 << L{};
    QTest::newRow("unknown settlement") << cp("Москва") << cp("Садовая") << QByteArray("5") << false << 0 << L{};
}

// Also checks that a search with code 0 leaves x and y as they were, so a caller has to look at
// the code before using the point.
void TestMapvaultSearch::addressWalk()
{
    QFETCH(QByteArray, settlement);
    QFETCH(QByteArray, street);
    QFETCH(QByteArray, house);
    QFETCH(bool, exact);
    QFETCH(int, code);
    QFETCH(QList<qint64>, graph);
    int x = kUntouched, y = kUntouched;
    QCOMPARE(getAddressPointByTexts(settlement.data(), settlement.size(), street.data(), street.size(), house.data(),
                                    house.size(), &x, &y, exact),
             code);
    const QPoint expected = graph.isEmpty() ? QPoint(kUntouched, kUntouched) : centre(graph);
    QCOMPARE(QPoint(x, y), expected);
    // Without a settlement, isf_NO_city must end at 0; after a successful walk it holds the Sem_Id
    // of the settlement, as streetListKeptPerSettlement shows with 200.
    if (settlement.isEmpty() || settlement == cp("Москва"))
        QCOMPARE(isf_NO_city, qint64(0));
}

void TestMapvaultSearch::streetListKeptPerSettlement()
{
    QByteArray city = cp("Липки"), other = cp("Липецк"), street = cp("Новая"), house("1");
    int x = kUntouched, y = kUntouched;
    QCOMPARE(getAddressPointByTexts(city.data(), city.size(), street.data(), street.size(), house.data(), 1, &x, &y, false), 0);
    QVERIFY(sos_streets);
    // The streets 300, 301 and 302 of settlement 200.
    QCOMPARE(sos_streets->count(), 3);
    // A street added now is not seen while the same settlement is asked again...
    QString error;
    QVERIFY2(writeAddresses(*m_db, {row(303, 9, "Новая", 200, {1025})}, &error), qPrintable(error));
    // The house is empty, so finding the new street would give code 3. The 0 shows that the street
    // list read earlier was used again.
    QCOMPARE(getAddressPointByTexts(city.data(), city.size(), street.data(), street.size(), QByteArray().data(), 0, &x, &y, false), 0);
    // ...and is once another settlement was asked in between.
    QCOMPARE(getAddressPointByTexts(other.data(), other.size(), street.data(), street.size(), house.data(), 1, &x, &y, false), 0);
    // The search in the other settlement replaced the kept list, so this one reads the streets of
    // 200 afresh and finds street 303.
    QCOMPARE(getAddressPointByTexts(city.data(), city.size(), street.data(), street.size(), QByteArray().data(), 0, &x, &y, false), 3);
    QCOMPARE(QPoint(x, y), centre({1025}));
    QCOMPARE(isf_NO_city, qint64(200));
    // Unlinks the street from its settlement again, because the base is shared with the tests that
    // follow. The link is what the searches go by.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM \"Sem_Sem_9_6\" WHERE \"Sem_Id_From\" = 303")));
}

void TestMapvaultSearch::joinedQuery_data()
{
    QTest::addColumn<QByteArray>("region");
    QTest::addColumn<QByteArray>("settlement");
    QTest::addColumn<QByteArray>("street");
    QTest::addColumn<QByteArray>("house");
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<qint64>>("graph");
    using L = QList<qint64>;
    // The codes of the walk: 1 the house, 2 the houses nearest in number, 3 the street, 0 none.
    const QByteArray region = cp("Область"), lipki = cp("Липк");
    // "Липк" and "Садовая у" are beginnings of one stored name each, so the house is still an
    // exact answer.
    QTest::newRow("equal house") << region << lipki << cp("Садовая у") << QByteArray("15") << 1 << L{1002};
    // As the walk: "1" names "1а" but not "12".
    QTest::newRow("house and a letter") << region << lipki << cp("Лесн") << QByteArray("1") << 1 << L{1011};
    // From 19 the houses 16 and 15 are nearest, at distances 3 and 4.
    QTest::newRow("two nearest numbers") << region << lipki << cp("Садовая у") << QByteArray("19") << 2 << L{1002, 1003};
    QTest::newRow("unknown region") << cp("Край") << lipki << cp("Садовая у") << QByteArray("15") << 0 << L{};
    // Used as a pattern, "%" would fit all streets and find house 15; it has to be compared as an
    // ordinary character.
    QTest::newRow("pattern characters are text") << region << lipki << QByteArray("%") << QByteArray("15") << 0 << L{};
    QTest::newRow("whole settlement name") << region << cp("Ключи") << cp("Садовая") << QByteArray("5") << 1 << L{1027};
    // As the walk: the first settlement the text begins, its house not exact.
    QTest::newRow("text begins two settlements") << region << cp("Клю") << cp("Садовая") << QByteArray("5") << 2 << L{1026};
    // A settlement is found by the beginning of its name, not by a part from the middle.
    QTest::newRow("text inside a name") << region << cp("ипк") << cp("Садовая у") << QByteArray("15") << 0 << L{};
    QTest::newRow("empty settlement") << region << QByteArray() << cp("Садовая у") << QByteArray("15") << 0 << L{};
    QTest::newRow("empty street") << region << lipki << QByteArray() << QByteArray("15") << 0 << L{};
    QTest::newRow("empty house gives the street") << region << lipki << cp("Лесная") << QByteArray() << 3 << L{1022};
    QTest::newRow("empty house, street too unlike") << region << lipki << cp("Заречная") << QByteArray() << 0 << L{};
    QTest::newRow("all fields empty") << region << QByteArray() << QByteArray() << QByteArray() << 0 << L{};
}

// The lengths are passed as 0 although most texts are not empty, so the function has to find the
// end of the text itself. That works because QByteArray ends its data with a zero byte.
void TestMapvaultSearch::joinedQuery()
{
    QFETCH(QByteArray, region);
    QFETCH(QByteArray, settlement);
    QFETCH(QByteArray, street);
    QFETCH(QByteArray, house);
    QFETCH(int, code);
    QFETCH(QList<qint64>, graph);
    int x = kUntouched, y = kUntouched;
    QCOMPARE(getAddressPointByTexts(region.data(), settlement.data(), 0, street.data(), 0, house.data(), 0, &x, &y, true, false), code);
    QCOMPARE(QPoint(x, y), graph.isEmpty() ? QPoint(kUntouched, kUntouched) : centre(graph));
}

namespace {

// Texts a dispatcher might type for a stored name: the name, its case changed, parts of it
// (beginnings, endings, the middle, each word), padded, blank, pattern characters.
QStringList typedVariants(const QString& name)
{
    QStringList v{name, name.toUpper(), name.toLower(), QLatin1Char(' ') + name, name + QLatin1Char(' '),
                  QLatin1Char('%') + name.mid(1), name.left(name.size() - 1) + QLatin1Char('_'), name + QLatin1Char('%')};
    // The bounds drop cuts that would be empty or the whole name: a name of one character yields
    // no parts at all. Short names give the same cut more than once, for instance k = 1 three
    // times for "15".
    for (int k : {1, 2, 3, name.size() / 2, name.size() - 1})
        if (k > 0 && k < name.size())
            v << name.left(k) << name.mid(k) << name.left(k).toUpper();
    if (name.size() > 2)
        v << name.mid(1, name.size() - 2);
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "Садовая ул" adds "Садовая", "ул" and "ул Садовая".
    if (words.size() > 1) {
        v << words;
        QStringList reversed = words;
        std::reverse(reversed.begin(), reversed.end());
        v << reversed.join(QLatin1Char(' '));
    }
    return v;
}

// Reads the first column only. A failing statement looks like one without rows.
QStringList column(const QString& connection, const QString& statement)
{
    QStringList values;
    QSqlQuery q(QSqlDatabase::database(connection));
    if (q.exec(statement))
        while (q.next())
            values << q.value(0).toString();
    return values;
}

} // namespace

// The eleven-argument form on one region's chain answers as the nine-argument walk answers, code
// and point, over texts made from every name the base holds.
void TestMapvaultSearch::formsAgree()
{
    const QString conn = m_db->connectionName();
    // The comparison with '' also leaves out NULL names, since NULL <> '' is not true in SQL.
    QStringList houses = column(conn, QStringLiteral("SELECT DISTINCT \"Field_1\" FROM \"Data_10\" WHERE \"Field_1\" <> ''"));
    QStringList houseTexts{QString(), QStringLiteral(" "), QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("0"),
                           QStringLiteral("99"), QStringLiteral("-3"), QStringLiteral("1666"), QStringLiteral("д. 15")};
    // Besides its typed variants, each stored number is tried with a letter, a digit and a leading
    // zero added: 15 gives "15а", "150" and "015".
    for (const QString& h : houses)
        houseTexts << typedVariants(h) << h + QStringLiteral("а") << h + QStringLiteral("0") << QLatin1Char('0') + h;
    houseTexts.removeDuplicates();

    struct Address
    {
        QString region, settlement, street, house;
    };
    QList<Address> addresses;
    QSqlQuery q(QSqlDatabase::database(conn));
    // Gives one address per street with its settlement and region. The house is the smallest name
    // as text, so "10" comes before "5", and is empty for a street without houses.
    QVERIFY(q.exec(QStringLiteral(
        "SELECT r.\"Field_1\", c.\"Field_1\", s.\"Field_1\", COALESCE((SELECT MIN(h.\"Field_1\") FROM \"Sem_Sem_10_9\" l3 "
        "JOIN \"Data_10\" h ON h.\"Sem_Id\" = l3.\"Sem_Id_From\" WHERE l3.\"Sem_Id_To\" = s.\"Sem_Id\"), '') "
        "FROM \"Data_2\" r JOIN \"Sem_Sem_6_2\" l1 ON l1.\"Sem_Id_To\" = r.\"Sem_Id\" JOIN \"Data_6\" c ON c.\"Sem_Id\" = l1.\"Sem_Id_From\" "
        "JOIN \"Sem_Sem_9_6\" l2 ON l2.\"Sem_Id_To\" = c.\"Sem_Id\" JOIN \"Data_9\" s ON s.\"Sem_Id\" = l2.\"Sem_Id_From\" ORDER BY s.\"Sem_Id\"")));
    while (q.next())
        addresses.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    // Without this, a failed chain of joins would leave nothing to compare and the test would
    // pass.
    QVERIFY(addresses.size() >= 8);

    QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    QStringList differ;
    int asked = 0;
    // Both forms get the same bytes and the same start point, so they agree only if the code
    // matches and both wrote the same point or none. Differences are collected rather than
    // asserted, so one run shows up to 25 of them.
    const auto compare = [&](const Address& a) {
        QByteArray r = codec->fromUnicode(a.region), s = codec->fromUnicode(a.settlement),
                   st = codec->fromUnicode(a.street), h = codec->fromUnicode(a.house);
        int wx = kUntouched, wy = kUntouched, jx = kUntouched, jy = kUntouched;
        const int walked = getAddressPointByTexts(s.data(), s.size(), st.data(), st.size(), h.data(), h.size(), &wx, &wy, false);
        const int joined = getAddressPointByTexts(r.data(), s.data(), 0, st.data(), 0, h.data(), 0, &jx, &jy, true, false);
        ++asked;
        if (walked != joined || wx != jx || wy != jy)
            differ << QStringLiteral("'%1' '%2' '%3': walk %4 (%5 %6), joined %7 (%8 %9)")
                          .arg(a.settlement, a.street, a.house)
                          .arg(walked).arg(wx).arg(wy).arg(joined).arg(jx).arg(jy);
    };
    // One field is varied at a time while the others keep their stored text. The number of
    // searches is then the sum of the variants and not their product.
    for (const Address& base : addresses) {
        for (const QString& text : typedVariants(base.settlement))
            compare({base.region, text, base.street, base.house});
        QStringList streets = typedVariants(base.street);
        streets << QString() << QStringLiteral(" ") << QStringLiteral("%") << QStringLiteral("_") << QStringLiteral("1");
        for (const QString& text : streets)
            compare({base.region, base.settlement, text, base.house});
        for (const QString& text : houseTexts)
            compare({base.region, base.settlement, base.street, text});
    }
    QVERIFY2(differ.isEmpty(), qPrintable(QStringLiteral("%1 of %2 differ:\n").arg(differ.size()).arg(asked)
                                          + differ.mid(0, 25).join(QLatin1Char('\n'))));
}

// A client that opens another map base (new settings) finds addresses in that base: the lists the
// walk keeps between searches belonged to the base before.
void TestMapvaultSearch::anotherBaseAnswersFromItsOwn()
{
    const QByteArray s = cp("Липки"), st = cp("Садовая у"), h("15");
    QByteArray s1 = s, st1 = st, h1 = h;
    int x = kUntouched, y = kUntouched;
    // Fills the kept lists from the first base, which is what the search after the switch could
    // wrongly answer from.
    QCOMPARE(getAddressPointByTexts(s1.data(), s1.size(), st1.data(), st1.size(), h1.data(), h1.size(), &x, &y, false), 1);
    QCOMPARE(QPoint(x, y), centre({1002}));

    // The same address in a base of its own Sem_Ids and objects.
    TestDatabase other(QStringLiteral("second_map"));
    REQUIRE_TEST_DB(other);
    // Changing the active connection is the only step taken here; the caches are not dropped by
    // hand, since the switch itself must be enough.
    set_activeDb(other.connectionName());
    // Declared after `other`, so it runs first at the end of the scope: the shared base is active
    // again before the second one is destroyed, also when a check returns early.
    const auto back = qScopeGuard([this] { set_activeDb(m_db->connectionName()); });
    MGraphObjects gos;
    gos.append(square(1100));
    QCOMPARE(write_graph_objs(&gos, nullptr), 1);
    QString error;
    QVERIFY2(writeAddresses(other, {row(700, 2, "Область", 0), row(800, 6, "Липки", 700), row(900, 9, "Садовая ул", 800),
                                    row(950, 10, "15", 900, {1100})},
                            &error),
             qPrintable(error));
    x = y = kUntouched;
    QCOMPARE(getAddressPointByTexts(s1.data(), s1.size(), st1.data(), st1.size(), h1.data(), h1.size(), &x, &y, false), 1);
    // The second base has one object, 1100. The centre of 1002 would mean an answer from the
    // first.
    QCOMPARE(QPoint(x, y), centre({1100}));
    QByteArray r = cp("Область");
    x = y = kUntouched;
    QCOMPARE(getAddressPointByTexts(r.data(), s1.data(), 0, st1.data(), 0, h1.data(), 0, &x, &y, false, false), 1);
    QCOMPARE(QPoint(x, y), centre({1100}));
}

void TestMapvaultSearch::objectOnTwoMaps_data()
{
    QTest::addColumn<QByteArray>("house");
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<qint64>>("graph");
    // "Липк" begins one settlement; "13" lies between the houses 11 and 15.
    QTest::newRow("the house") << QByteArray("15") << 1 << QList<qint64>{1002};
    // From 13 the houses 11 and 15 are both 2 away and 10 is 3 away.
    QTest::newRow("the two nearest") << QByteArray("13") << 2 << QList<qint64>{1001, 1002};
}

// A settlement and a house shown on two maps are still one settlement and one house: both forms
// answer as they do with each on one map.
void TestMapvaultSearch::objectOnTwoMaps()
{
    QFETCH(QByteArray, house);
    QFETCH(int, code);
    QFETCH(QList<qint64>, graph);
    // Gives settlement 200 and house 402 a second map. A join that counted the rows could take the
    // settlement for two, turning code 1 into 2, or fill both places of the nearest two with house
    // 402.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\") "
                                      "SELECT \"Sem_Id\", 2, \"Template\" FROM \"Sem_Map\" WHERE \"Sem_Id\" IN (200, 402)")));
    // The base is shared, so the added rows must go even when a check below ends the test early.
    const auto back = qScopeGuard([this] {
        m_db->exec(QStringLiteral("DELETE FROM \"Sem_Map\" WHERE \"Map_Id\" = 2 AND \"Sem_Id\" IN (200, 402)"));
    });
    QByteArray r = cp("Область"), s = cp("Липк"), st = cp("Садовая у"), h = house;
    int x = kUntouched, y = kUntouched;
    QCOMPARE(getAddressPointByTexts(s.data(), s.size(), st.data(), st.size(), h.data(), h.size(), &x, &y, false), code);
    QCOMPARE(QPoint(x, y), centre(graph));
    x = y = kUntouched;
    QCOMPARE(getAddressPointByTexts(r.data(), s.data(), 0, st.data(), 0, h.data(), 0, &x, &y, false, false), code);
    QCOMPARE(QPoint(x, y), centre(graph));
}

void TestMapvaultSearch::polygonMeets_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<int>>("xy");
    QTest::addColumn<bool>("meets");
    // The polygon: a vertical bar x 400..600, y -500..1500.
    QTest::newRow("line inside") << 1 << QVector<int>{450, 0, 550, 100} << true;
    // No end point of the line is inside, so this is found only by testing the edges for
    // crossings.
    QTest::newRow("line across, no vertex inside") << 1 << QVector<int>{0, 500, 1000, 500} << true;
    QTest::newRow("line outside") << 1 << QVector<int>{0, 0, 300, 1000} << false;
    QTest::newRow("type 4 across") << 4 << QVector<int>{0, 700, 1000, 700} << true;
    QTest::newRow("type 15 inside") << 15 << QVector<int>{450, 0, 550, 100, 500, 200} << true;
    // The two shapes cross like a plus: neither has a corner inside the other.
    QTest::newRow("area across like a plus") << 2 << QVector<int>{-500, 400, 1500, 400, 1500, 600, -500, 600} << true;
    // No edges cross here and no corner of the area is inside the polygon; the polygon lies wholly
    // within the area, which needs a test in that direction.
    QTest::newRow("area around the polygon") << 2 << QVector<int>{-9000, -9000, 9000, -9000, 9000, 9000, -9000, 9000} << true;
    QTest::newRow("area beside") << 2 << QVector<int>{700, 0, 900, 0, 900, 200, 700, 200} << false;
    // The shapes share just the point (600, 1500), and touching counts as meeting.
    QTest::newRow("area touching a vertex") << 2 << QVector<int>{600, 1500, 900, 1500, 900, 1800} << true;
    QTest::newRow("point inside") << 3 << QVector<int>{500, 500} << true;
    QTest::newRow("point outside") << 3 << QVector<int>{700, 500} << false;
    QTest::newRow("type 7 on a vertex") << 7 << QVector<int>{400, -500} << true;
    // The point (500, 500) is inside, yet type 12 is not counted.
    QTest::newRow("text inside") << 12 << QVector<int>{500, 500, 520, 500} << false;
}

void TestMapvaultSearch::polygonMeets()
{
    QFETCH(int, type);
    QFETCH(QVector<int>, xy);
    QFETCH(bool, meets);
    // Four points as x, y pairs. The count passed below is in points, not in numbers.
    const int bar[] = {400, -500, 600, -500, 600, 1500, 400, 1500};
    MGraphObject o;
    o.type = quint8(type);
    o.setPoints(xy.constData(), xy.size() / 2);
    QCOMPARE(meets_polygon(&o, bar, 4), meets);
}

void TestMapvaultSearch::polygonContents()
{
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Data_32003\"(\"Sem_Id\" bigint PRIMARY KEY, \"Field_19\" int, \"Field_20\" int)")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Sem_Sem_32003_10\"(\"Sem_Id_From\" bigint, \"Sem_Id_To\" bigint)")));
    // Links object 900, with 3 and 4 in its fields, to house 402. That is where the 7 people of
    // house 15 come from; the other houses have no such link and read 0.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Data_32003\" VALUES (900, 3, 4)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Sem_32003_10\" VALUES (900, 402)")));
    // The list of templates is kept once read and would not know the new tables. Setting the
    // pointer to null makes the library read it again.
    delete global_tmplts; // the link tables made above
    global_tmplts = nullptr;
    // Around squares 1000 to 1003 (houses 10, 11, 15, 16 of one street).
    int around[] = {kX - 50, kY - 50, boxX(1003) + 150, kY - 50, boxX(1003) + 150, kY + 150, kX - 50, kY + 150};
    QStringList lines{QStringLiteral("kept")};
    QVERIFY(GetSemObjsInfoFromPolygon(around, 4, 10, &lines));
    // The line already in the list stays and the four houses are added after it.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.first(), QStringLiteral("kept"));
    for (const QString& l : lines.mid(1))
        QVERIFY2(l.contains(QString::fromUtf8("; Street: Садовая ул; Settlement: Липки; ")) && l.contains(QString::fromUtf8("Region: Область")),
                 qPrintable(l));
    // Upper objects without a data table read "none" (the root of the chain).
    QVERIFY(lines.contains(QString::fromUtf8("House: 15; Street: Садовая ул; Settlement: Липки; Region: Область; Root: none"))
            || lines.contains(QString::fromUtf8("House: 15; Street: Садовая ул; Settlement: Липки; Root: none; Region: Область")));

    // This form replaces the list: it goes in with five lines and comes out with four. They are
    // sorted because their order is not part of the check.
    QVERIFY(GetSemObjsInfoFromPolygon2(around, 4, 10, &lines));
    lines.sort();
    QCOMPARE(lines, (QStringList{QString::fromUtf8("House: 10; Street: Садовая ул; People: 0"),
                                 QString::fromUtf8("House: 11; Street: Садовая ул; People: 0"),
                                 QString::fromUtf8("House: 15; Street: Садовая ул; People: 7"),
                                 QString::fromUtf8("House: 16; Street: Садовая ул; People: 0")}));

    // A street with two graphic objects inside gives one line; other templates none.
    int streetBox[] = {boxX(1020) - 50, kY - 50, boxX(1021) + 150, kY - 50, boxX(1021) + 150, kY + 150, boxX(1020) - 50, kY + 150};
    QStringList streets;
    QVERIFY(GetSemObjsInfoFromPolygon(streetBox, 4, 9, &streets));
    QCOMPARE(streets.size(), 1);
    QVERIFY(streets.first().startsWith(QString::fromUtf8("Street: Садовая ул; Settlement: Липки")));
    // The assignment empties the list before the call receives its address. The box holds graphic
    // objects of a street only, so asking for houses finds nothing and returns false.
    QVERIFY(!GetSemObjsInfoFromPolygon(streetBox, 4, 10, &(streets = QStringList())));
    QVERIFY(!GetSemObjsInfoFromPolygon2(streetBox, 4, 10, &streets));

    // Filled beforehand to show what happens to old content: an unknown object leaves the lists
    // alone, and a found one replaces them, so the 1 and the 2 are gone afterwards.
    QList<int> coords{1}, counts{2};
    QVERIFY(!get_polygons(55555, &coords, &counts));
    QCOMPARE(counts, QList<int>{2});
    QVERIFY(get_polygons(1002, &coords, &counts));
    // One polygon of 4 points; coords then holds their 8 numbers in the order in which square()
    // set them.
    QCOMPARE(counts, QList<int>{4});
    QCOMPARE(coords, (QList<int>{boxX(1002), kY, boxX(1002) + 100, kY, boxX(1002) + 100, kY + 100, boxX(1002), kY + 100}));
    delete global_tmplts;
    global_tmplts = nullptr;
}

QTEST_GUILESS_MAIN(TestMapvaultSearch)
#include "tst_mapvault_search.moc"
