// The provider's documents: the measurement of a record, the statements of the full
// synchronisation and the per-object document read from a test database.

#include "servers/Pellam/provider.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QtTest>

namespace {

TestBuild::Property prop(const QString& name, const QByteArray& value)
{
    TestBuild::Property p;
    p.name = name;
    p.value = value;
    return p;
}

TestBuild::SensorRow sensorRow(int type, const QString& name, const QString& vid = QString(), const QString& enumTexts = QString())
{
    TestBuild::SensorRow s;
    s.type = type;
    s.name = name;
    s.vid = vid;
    s.enumTexts = enumTexts;
    return s;
}

} // namespace

class TestProviderDocs : public QObject
{
    Q_OBJECT
private slots:
    void measurement();
    void states_data();
    void states();
    void statements_data();
    void statements();
    void perObjectDocument();
    void answers_data();
    void answers();
};

void TestProviderDocs::measurement()
{
    MobData r;
    r.id = 42;
    r.time_unix = 1600000000;
    r.sens_1 = -1;
    r.sens_2 = 557654321;
    r.sens_3 = 60;
    r.sens_4 = 270;
    r.sensors = {Sensor(255, 5, 123.9f), Sensor(255, 5, 200)};
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                "xmlns:ws=\"http://provider.tessil/ws\">\n"
                                "    <SOAP-ENV:Body>\n"
                                "        <ws:add-measurement-request>\n"
                                "            <ws:provider-code>QX</ws:provider-code>\n"
                                "            <ws:measurement>\n"
                                "                <ws:code>42</ws:code>\n"
                                "                <ws:date-measurement>2020-09-13T12:26:40Z</ws:date-measurement>\n"
                                "                <ws:longitude>4294967295</ws:longitude>\n"
                                "                <ws:latitude>557654321</ws:latitude>\n"
                                "                <ws:altitude>123</ws:altitude>\n"
                                "                <ws:speed>60</ws:speed>\n"
                                "                <ws:angle>270</ws:angle>\n"
                                "            </ws:measurement>\n"
                                "        </ws:add-measurement-request>\n"
                                "    </SOAP-ENV:Body>\n"
                                "</SOAP-ENV:Envelope>\n";
    QCOMPARE(QString::fromUtf8(Monitoring::Measurement(r, {})), QString::fromUtf8(expected));
}

void TestProviderDocs::states_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("texts");
    QTest::addColumn<QByteArray>("state");
    QTest::newRow("number") << 7 << 2345678.0f << QString() << QByteArray("<ws:code>7</ws:code>\n                    <ws:value>2.34568e+06</ws:value>");
    QTest::newRow("fraction") << 7 << 12.5f << QString() << QByteArray("<ws:value>12.5</ws:value>");
    QTest::newRow("name by value") << 7 << 1.7f << QStringLiteral("off;on") << QByteArray("<ws:value>on</ws:value>");
    QTest::newRow("empty part skipped") << 7 << 0.0f << QStringLiteral(";on") << QByteArray("<ws:value>on</ws:value>");
    QTest::newRow("beyond the names") << 7 << 5.0f << QStringLiteral("off;on") << QByteArray("<ws:value>5</ws:value>");
    QTest::newRow("code as signed") << 40000 << 1.0f << QString() << QByteArray("<ws:code>-25536</ws:code>");
    QTest::newRow("unlisted sensor") << 8 << 1.0f << QString() << QByteArray();
}

void TestProviderDocs::states()
{
    QFETCH(int, type);
    QFETCH(float, value);
    QFETCH(QString, texts);
    QFETCH(QByteArray, state);
    MobData r;
    r.sensors = {Sensor(255, qint16(type), value)};
    QHash<quint16, QString> hash{{quint16(7), texts}, {quint16(40000), texts}};
    const QByteArray doc = Monitoring::Measurement(r, hash);
    if (state.isEmpty())
        QVERIFY(!doc.contains("<ws:state>"));
    else
        QVERIFY2(doc.contains(state), doc.constData());
}

void TestProviderDocs::statements_data()
{
    QTest::addColumn<QList<uint>>("in");
    QTest::addColumn<QList<uint>>("notIn");
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("statement");
    QTest::newRow("both lists") << QList<uint>{3, 8} << QList<uint>{8} << true << 0
                                << QStringLiteral("SELECT \"Id\", guid FROM \"Objects\" WHERE \"Id\" in (3, 8) AND \"Id\" not in (8) ");
    QTest::newRow("only excluded") << QList<uint>() << QList<uint>{5} << false << 2
                                   << QStringLiteral("SELECT \"Id\", \"Id_objects\", \"Name\", \"Type\", \"Vid\", \"Enum\", \"Rate\" "
                                                     "FROM \"Sensors\" WHERE \"Id_objects\" not in (5) ");
    QTest::newRow("all objects") << QList<uint>() << QList<uint>() << false << 4
                                 << QStringLiteral("SELECT \"Id\", \"Id_group\", \"Id_object\" FROM \"Groups_objects\" ");
    QTest::newRow("a list without a number exports none")
        << QList<uint>() << QList<uint>() << true << 1
        << QStringLiteral("SELECT \"Id\", \"Id_objects\", \"Name\", \"Value\", \"Description\" FROM \"Objects_property\" WHERE "
                          "\"Name\" not in ('font_color', 'background_color', 'pic') AND false ");
    QTest::newRow("groups always whole") << QList<uint>{3} << QList<uint>{4} << true << 3
                                         << QStringLiteral("SELECT \"Id\", \"Name\" FROM \"Groups\"");
}

void TestProviderDocs::statements()
{
    QFETCH(QList<uint>, in);
    QFETCH(QList<uint>, notIn);
    QFETCH(bool, restricted);
    QFETCH(int, table);
    QFETCH(QString, statement);
    QCOMPARE(Tables::fullStatements(in, notIn, restricted).at(table), statement);
}

void TestProviderDocs::perObjectDocument()
{
    TestDatabase tdb(QStringLiteral("providerdocs"));
    REQUIRE_TEST_DB(tdb);
    TestBuild::Object o;
    o.name = QStringLiteral("Müller");
    o.guid = "{00000000-0000-0000-0000-000000000001}";
    o.properties = {prop(QStringLiteral("font_color"), "red"), prop(QStringLiteral("note"), QByteArray("Grüße\0tail", 10))};
    o.sensors = {sensorRow(5, QStringLiteral("Alt"))};
    const int id = TestBuild::addObject(tdb.db(), o);
    QVERIFY(id > 0);
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"Groups\" (\"Id\", \"Name\", \"IsRoot\") VALUES (1, 'Fleet', true)")));
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"Groups_objects\" (\"Id_group\", \"Id_object\") VALUES (1, ?)"), {id}));

    const QString doc = QString::fromUtf8(Tables::SaveItem(tdb.db(), uint(id)));
    QVERIFY(!doc.isEmpty());
    QVERIFY(doc.contains(QStringLiteral("<ws:value>Grüße</ws:value>")));
    QVERIFY(doc.contains(QStringLiteral("<ws:value>Müller</ws:value>")));
    QVERIFY(!doc.contains(QStringLiteral("font_color")));
    QVERIFY(doc.contains(QStringLiteral("<ws:value>{00000000-0000-0000-0000-000000000001}</ws:value>")));
    QVERIFY(doc.contains(QStringLiteral("<ws:table-name>Groups_objects</ws:table-name>\n                    <ws:row>")));
    QVERIFY(doc.contains(QStringLiteral("<ws:end-of-syncronization>true</ws:end-of-syncronization>")));
    // The full document decodes the same values alike.
    const QString full = QString::fromUtf8(Tables::SynchronizeTable(tdb.db(), {uint(id)}, {}, true));
    QVERIFY(full.contains(QStringLiteral("<ws:value>Grüße</ws:value>")));
    const QString none = QString::fromUtf8(Tables::SynchronizeTable(tdb.db(), {}, {}, true));
    QVERIFY(!none.contains(QStringLiteral("Grüße")));
    QVERIFY(none.contains(QStringLiteral("Fleet")));
}

void TestProviderDocs::answers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("warning") << QByteArray("<e><b><x-response><success>1</success><error-message>late</error-message></x-response></b></e>")
                             << QStringList{QStringLiteral("Warning in answer x-response.\nlate")};
    QTest::newRow("error") << QByteArray("<x-response><success>2</success><error-message>bad</error-message></x-response>")
                           << QStringList{QStringLiteral("Error in answer x-response.\nbad")};
    QTest::newRow("success 0 ends the scan") << QByteArray("<x-response><success>0</success><error-message>bad</error-message></x-response>")
                                             << QStringList();
    QTest::newRow("message before success") << QByteArray("<x-response><error-message>bad</error-message></x-response>")
                                            << QStringList{QStringLiteral("Error in answer x-response.\nbad")};
    QTest::newRow("not XML") << QByteArray("garbage") << QStringList();
}

void TestProviderDocs::answers()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, messages);
    QCOMPARE(Provider::answerMessages(body), messages);
}

QTEST_MAIN(TestProviderDocs)
#include "tst_providerdocs.moc"
