// Object searches on the database: by one property value, by the structured search of the
// objects editors, and by the statements of older editors, hostile ones among them.

#include "objectkeeptest.h"

namespace {

QList<qint32> readIds(const QByteArray& bytes, bool* complete = nullptr)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    QList<qint32> ids;
    in >> ids;
    if (complete)
        *complete = in.status() == QDataStream::Ok && in.atEnd();
    return ids;
}

QByteArray fieldsRequest(qint32 scope, const QString& key, qint32 kind, const QString& text)
{
    return stream11([&](QDataStream& s) { s << scope << key << kind << text; });
}

QByteArray statementRequest(const QString& statement)
{
    return stream11([&](QDataStream& s) { s << statement; });
}

} // namespace

class TestObjectkeepSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void conditionWithEmptyPattern();
    void conditionByPropertyName();
    void conditionWithoutName();

    void fields_data();
    void fields();
    void fieldsWithQuoteAndSemicolon();

    void statements_data();
    void statements();
    void hostileStatements_data();
    void hostileStatements();
    void malformedRequestsAnswerEmpty_data();
    void malformedRequestsAnswerEmpty();

private:
    void buildObjects();
    QString tableDigest();

    KernelFixture fx;
    int truck = 0, bus = 0, van = 0, quoted = 0;
};

void TestObjectkeepSearch::initTestCase()
{
    FIXTURE_START(fx);
}

void TestObjectkeepSearch::init()
{
    fx.reset();
    buildObjects();
}

// Truck (modem 100, subdivision North, sensor 12 "fuel", command Open/5 by Radioinlet1, group Night),
// Bus (modem 200, two "gos_znak" rows, sensor 13 with Enum "on;off"), Van (Type 2 number value),
// and an object whose name holds a quote and a semicolon.
void TestObjectkeepSearch::buildObjects()
{
    TestBuild::Object t;
    t.name = QStringLiteral("Truck 7");
    t.modem = QStringLiteral("100");
    t.subdivision = QStringLiteral("North");
    t.sensors << TestBuild::SensorRow{12, QStringLiteral("fuel"), QString(), QString(), 0, QString(), QString(), QByteArray()};
    truck = TestBuild::addObject(fx.db(), t);
    TestBuild::Object b;
    b.name = QString::fromUtf8("Автобус");
    b.modem = QStringLiteral("200");
    b.properties << TestBuild::Property{QStringLiteral("gos_znak"), "A123", 10, QString(), QStringLiteral("t")}
                 << TestBuild::Property{QStringLiteral("gos_znak"), "A124", 10, QString(), QStringLiteral("t")};
    b.sensors << TestBuild::SensorRow{13, QStringLiteral("door"), QString(), QString(), 0, QStringLiteral("on;off"), QString(),
                                      QByteArray()};
    bus = TestBuild::addObject(fx.db(), b);
    TestBuild::Object v;
    v.name = QStringLiteral("Van");
    v.properties << TestBuild::Property{QStringLiteral("seats"), "8", 2, QString(), QStringLiteral("t")}
                 << TestBuild::Property{QStringLiteral("pic"), "Truck", 12, QString(), QStringLiteral("t")};
    van = TestBuild::addObject(fx.db(), v);
    quoted = TestBuild::addObject(fx.db(), QStringLiteral("O'Brien; 100%_done"));
    TestBuild::addCommand(fx.db(), truck, QStringLiteral("Open"), 5, QStringLiteral("Opens the door"), "Radioinlet1");
    TestBuild::addCommand(fx.db(), van, QStringLiteral("Close"), 6, QStringLiteral("Closes"), "Serialinlet1");
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups\" VALUES (1, 'Night', true), (2, 'Day', true)"));
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups_objects\" VALUES (1, ?), (2, ?), (2, ?)"), {truck, bus, van});
}

// Every row of the tables a statement could reach, so that a test sees any change.
QString TestObjectkeepSearch::tableDigest()
{
    return fx.tdb
        .scalar(QStringLiteral(
            "SELECT md5(concat((SELECT string_agg(p::text, '|' ORDER BY p.\"Id\") FROM \"Objects_property\" p), "
            "(SELECT string_agg(o::text, '|' ORDER BY o.\"Id\") FROM \"Objects\" o), "
            "(SELECT string_agg(c::text, '|' ORDER BY c.\"Id\") FROM \"Connections\" c), "
            "(SELECT string_agg(s::text, '|' ORDER BY s.\"Id\") FROM \"Sensors\" s), "
            "(SELECT string_agg(g::text, '|' ORDER BY g.\"Id\") FROM \"Groups\" g)))"))
        .toString();
}

void TestObjectkeepSearch::conditionWithEmptyPattern()
{
    const QList<qint32> ids = readIds(fx.ask("Get_objs_by_condition_v2",
                                             stream11([](QDataStream& s) { s << QString() << QStringLiteral("name"); }), fx.admin));
    QVERIFY(ids.isEmpty());
}

void TestObjectkeepSearch::conditionByPropertyName()
{
    bool complete = false;
    const QList<qint32> ids = readIds(fx.ask("Get_objs_by_condition_v2",
                                             stream11([](QDataStream& s) { s << QStringLiteral("A12%") << QStringLiteral("gos_znak"); }),
                                             fx.admin),
                                      &complete);
    QVERIFY(complete);
    QCOMPARE(ids, (QList<qint32>{bus, bus})); // once per matching row
    QCOMPARE(readIds(fx.ask("Get_objs_by_condition_v2",
                            stream11([](QDataStream& s) { s << QStringLiteral("O'Brien;%") << QStringLiteral("name"); }), fx.admin)),
             QList<qint32>{quoted});
}

void TestObjectkeepSearch::conditionWithoutName()
{
    // Without a name: values of types 10 and 2 only ("pic" of Van is type 12).
    QCOMPARE(readIds(fx.ask("Get_objs_by_condition_v2", stream11([](QDataStream& s) { s << QStringLiteral("Truck%") << QString(); }),
                            fx.admin)),
             QList<qint32>{truck});
    QCOMPARE(readIds(fx.ask("Get_objs_by_condition_v2", stream11([](QDataStream& s) { s << QStringLiteral("8") << QString(); }),
                            fx.admin)),
             QList<qint32>{van});
}

void TestObjectkeepSearch::fields_data()
{
    QTest::addColumn<qint32>("scope");
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint32>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // object names

    QTest::newRow("no field: names and numbers") << 2 << QString() << 0 << QStringLiteral("ruck") << QStringList{QStringLiteral("truck")};
    QTest::newRow("no field: type 2 value") << 4 << QString() << 2 << QStringLiteral("8") << QStringList{QStringLiteral("van")};
    QTest::newRow("property contains") << 1 << QStringLiteral("gos_znak") << 0 << QStringLiteral("12") << QStringList{QStringLiteral("bus")};
    QTest::newRow("property equals") << 1 << QStringLiteral("modem") << 1 << QStringLiteral("100") << QStringList{QStringLiteral("truck")};
    QTest::newRow("property equals, no hit on part") << 1 << QStringLiteral("modem") << 1 << QStringLiteral("10") << QStringList{};
    QTest::newRow("wildcard percent") << 1 << QStringLiteral("gos_znak") << 0 << QStringLiteral("A%4") << QStringList{QStringLiteral("bus")};
    QTest::newRow("wildcard underscore") << 1 << QStringLiteral("modem") << 0 << QStringLiteral("_00") << (QStringList{QStringLiteral("truck"), QStringLiteral("bus")});
    QTest::newRow("empty text finds every holder") << 1 << QStringLiteral("gos_znak") << 0 << QString() << QStringList{QStringLiteral("bus")};
    QTest::newRow("sensor name") << 2 << QStringLiteral("Name") << 0 << QStringLiteral("ue") << QStringList{QStringLiteral("truck")};
    QTest::newRow("sensor number") << 2 << QStringLiteral("Type") << 2 << QStringLiteral("12") << QStringList{QStringLiteral("truck")};
    QTest::newRow("sensor number, no number") << 2 << QStringLiteral("Type") << 2 << QStringLiteral("12a") << QStringList{};
    QTest::newRow("sensor enum") << 2 << QStringLiteral("Enum") << 0 << QStringLiteral("off") << QStringList{QStringLiteral("bus")};
    QTest::newRow("sensor unknown key") << 2 << QStringLiteral("Rate") << 0 << QString() << QStringList{};
    QTest::newRow("command description") << 3 << QStringLiteral("Description") << 0 << QStringLiteral("door") << QStringList{QStringLiteral("truck")};
    QTest::newRow("command operation") << 3 << QStringLiteral("Operation") << 2 << QStringLiteral("6") << QStringList{QStringLiteral("van")};
    QTest::newRow("command server") << 3 << QStringLiteral("ExecBy") << 1 << QStringLiteral("Radioinlet1") << QStringList{QStringLiteral("truck")};
    QTest::newRow("group") << 4 << QStringLiteral("Name") << 0 << QStringLiteral("Da") << (QStringList{QStringLiteral("bus"), QStringLiteral("van")});
    QTest::newRow("group equals") << 4 << QStringLiteral("Name") << 1 << QStringLiteral("Night") << QStringList{QStringLiteral("truck")};
    QTest::newRow("bad scope") << 9 << QStringLiteral("Name") << 0 << QStringLiteral("a") << QStringList{};
}

void TestObjectkeepSearch::fields()
{
    QFETCH(qint32, scope);
    QFETCH(QString, key);
    QFETCH(qint32, kind);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QMap<QString, int> byName{{QStringLiteral("truck"), truck}, {QStringLiteral("bus"), bus}, {QStringLiteral("van"), van}};
    QList<qint32> want;
    for (const QString& n : expected)
        want << byName.value(n);
    std::sort(want.begin(), want.end());
    bool complete = false;
    const QList<qint32> ids = readIds(fx.ask("Get_objs_by_query_v2", fieldsRequest(scope, key, kind, text), fx.admin), &complete);
    QVERIFY(complete);
    QCOMPARE(ids, want);
}

void TestObjectkeepSearch::fieldsWithQuoteAndSemicolon()
{
    const QString digest = tableDigest();
    QCOMPARE(readIds(fx.ask("Get_objs_by_query_v2", fieldsRequest(1, QStringLiteral("name"), 0, QStringLiteral("'Brien;")), fx.admin)),
             QList<qint32>{quoted});
    QCOMPARE(readIds(fx.ask("Get_objs_by_query_v2",
                            fieldsRequest(1, QStringLiteral("name"), 0, QStringLiteral("'; DELETE FROM \"Objects\"; --")), fx.admin)),
             QList<qint32>{});
    QCOMPARE(readIds(fx.ask("Get_objs_by_query_v2",
                            fieldsRequest(1, QStringLiteral("name' OR '1'='1"), 0, QString()), fx.admin)),
             QList<qint32>{});
    QCOMPARE(tableDigest(), digest);
}

void TestObjectkeepSearch::statements_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("expected");
    const QString op = QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Objects_property\" WHERE ");
    QTest::newRow("names and numbers") << op + QStringLiteral("(\"Type\" = 10 OR \"Type\" = 2) AND \"Value\" LIKE '%ruck%'")
                                       << QStringList{QStringLiteral("truck")};
    QTest::newRow("named property") << op + QStringLiteral("\"Name\" = 'gos_znak' AND \"Value\" LIKE '%124%'")
                                    << QStringList{QStringLiteral("bus")};
    QTest::newRow("octal pattern") << op + QStringLiteral("\"Value\" LIKE E'%\\320\\220\\320\\262\\321\\202%'")
                                   << QStringList{QStringLiteral("bus")};
    QTest::newRow("quote and semicolon") << op + QStringLiteral("\"Value\" LIKE '%O''Brien;%'") << QStringList{QStringLiteral("quoted")};
    QTest::newRow("injection text stays a pattern")
        << op + QStringLiteral("\"Value\" LIKE E'%\\' OR 1=1; DELETE FROM \"Objects\"; --%'") << QStringList{};
    QTest::newRow("sensor number") << QStringLiteral("select distinct \"Id_objects\" from \"Sensors\" where \"Type\" = 13")
                                   << QStringList{QStringLiteral("bus")};
    QTest::newRow("command server") << QStringLiteral("SELECT DISTINCT \"Id_object\" FROM \"Commands\" WHERE \"ExecBy\" LIKE '%Serial%'")
                                    << QStringList{QStringLiteral("van")};
    QTest::newRow("group")
        << QStringLiteral("SELECT DISTINCT \"Groups_objects\".\"Id_object\" FROM \"Groups\" JOIN \"Groups_objects\" ON "
                          "\"Groups_objects\".\"Id_group\" = \"Groups\".\"Id\" WHERE \"Groups\".\"Name\" LIKE 'Day'")
        << QStringList{QStringLiteral("bus"), QStringLiteral("van")};
}

void TestObjectkeepSearch::statements()
{
    QFETCH(QString, statement);
    QFETCH(QStringList, expected);
    QMap<QString, int> byName{{QStringLiteral("truck"), truck},
                              {QStringLiteral("bus"), bus},
                              {QStringLiteral("van"), van},
                              {QStringLiteral("quoted"), quoted}};
    QList<qint32> want;
    for (const QString& n : expected)
        want << byName.value(n);
    std::sort(want.begin(), want.end());
    const QString digest = tableDigest();
    bool complete = false;
    QCOMPARE(readIds(fx.ask("Get_objs_by_query_v2", statementRequest(statement), fx.admin), &complete), want);
    QVERIFY(complete);
    QCOMPARE(tableDigest(), digest);
}

void TestObjectkeepSearch::hostileStatements_data()
{
    QTest::addColumn<QString>("statement");
    const QString like = QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Objects_property\" WHERE \"Value\" LIKE '%ruck%'");
    QTest::newRow("extra statement") << like + QStringLiteral("; DELETE FROM \"Objects_property\"");
    QTest::newRow("extra statement, no blank") << like + QStringLiteral(";UPDATE \"Connections\" SET \"Admin\" = true");
    QTest::newRow("drop") << like + QStringLiteral("; DROP TABLE \"Objects\"");
    QTest::newRow("comment") << like + QStringLiteral(" --");
    QTest::newRow("union")
        << like + QStringLiteral(" UNION SELECT \"Id\" FROM \"Connections\" WHERE \"Admin\"");
    QTest::newRow("or true") << like + QStringLiteral(" OR 1=1");
    QTest::newRow("quote breaks out") << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Objects_property\" WHERE \"Value\" "
                                                        "LIKE '%a\\'; DELETE FROM \"Objects\"; --'");
    QTest::newRow("another table") << QStringLiteral("SELECT DISTINCT \"Id\" FROM \"Connections\" WHERE \"Login\" LIKE '%'");
    QTest::newRow("second condition") << like + QStringLiteral(" AND \"Name\" LIKE '%'");
    QTest::newRow("pg_sleep") << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Objects_property\" WHERE \"Value\" LIKE "
                                                "(SELECT pg_sleep(5))");
    QTest::newRow("delete") << QStringLiteral("DELETE FROM \"Objects_property\"");
}

void TestObjectkeepSearch::hostileStatements()
{
    QFETCH(QString, statement);
    const QString digest = tableDigest();
    bool complete = false;
    QCOMPARE(readIds(fx.ask("Get_objs_by_query_v2", statementRequest(statement), fx.admin), &complete), QList<qint32>{});
    QVERIFY(complete);
    QCOMPARE(tableDigest(), digest);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Connections\" WHERE \"Admin\"")), 1);
}

void TestObjectkeepSearch::malformedRequestsAnswerEmpty_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("odd string length") << QByteArray::fromHex("00000003616263");
    QTest::newRow("string longer than the bytes") << QByteArray::fromHex("7ffffffe0041");
    QTest::newRow("fields cut short") << stream11([](QDataStream& s) { s << qint32(2) << QStringLiteral("Type"); });
    QTest::newRow("statement and more") << stream11([](QDataStream& s) { s << QStringLiteral("SELECT") << qint32(1); });
}

void TestObjectkeepSearch::malformedRequestsAnswerEmpty()
{
    QFETCH(QByteArray, request);
    bool complete = false;
    QCOMPARE(readIds(fx.ask("Get_objs_by_query_v2", request, fx.admin), &complete), QList<qint32>{});
    QVERIFY(complete);
}

QTEST_MAIN(TestObjectkeepSearch)
#include "tst_objectkeep_search.moc"
