/*
 * Checks the test database by reading PostgreSQL's catalog, by running the kind of SQL other
 * modules send, and by writing rows through the TestBuild helpers and reading them back with plain
 * SQL. The column and repeated-row checks work on one database held from initTestCase to
 * cleanupTestCase; the other tests open one each, since they count rows, add tables or columns, or
 * create a role. REQUIRE_TEST_DB follows each construction directly, before the first use, and
 * ends the test there when no database came up.
 */
#include "common/password.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

#include <memory>

// What other modules rely on in db/schema.sql (names, byte columns, column positions, absent
// keys, run-time child tables, the lc_messages grant), and that the builders write what they say.
class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void columns_data();
    void columns();
    void repeatedRowsAreAccepted_data();
    void repeatedRowsAreAccepted();
    void childTablesShareParentIds();
    void plainRoleMayProbeInEnglish();

    void objectBuilder();
    void userBuilder();
    void commandBuilder();
    void rightBuilder();
    void sensorColumnsBuilder();

private:
    std::unique_ptr<TestDatabase> shared; // for the read-only and insert-only checks
};

// A skip or failure here keeps QtTest from running the test functions at all, so those that use
// the shared database can dereference the pointer without a check.
void TestSchema::initTestCase()
{
    shared = std::make_unique<TestDatabase>(QStringLiteral("schema_shared"));
    REQUIRE_TEST_DB(*shared);
}

// Runs even after initTestCase was skipped or failed; resetting an empty pointer does nothing.
void TestSchema::cleanupTestCase()
{
    shared.reset();
}

// Types must be spelled as format_type prints them, "character varying(150)" and not
// "varchar(150)". Names are compared as text with the catalog, so upper and lower case count:
// "Id_objects" does not match a column "id_objects".
void TestSchema::columns_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("position"); // 1-based, 0: any

    // Byte columns.
    QTest::newRow("property value") << "public" << "Objects_property" << "Value" << "bytea" << 0;
    QTest::newRow("sensor rate") << "public" << "Sensors" << "Rate" << "bytea" << 0;
    QTest::newRow("param value") << "public" << "Params" << "Value" << "bytea" << 0;
    QTest::newRow("command exec by") << "public" << "Commands" << "ExecBy" << "bytea" << 0;
    QTest::newRow("template data") << "public" << "Templates" << "SpecificData" << "bytea" << 0;
    QTest::newRow("firm template data") << "public" << "TemplatesFirm" << "SpecificData" << "bytea" << 0;
    QTest::newRow("packet") << "archive" << "master_table" << "source_packet" << "bytea" << 0;
    // Spellings that differ by table.
    QTest::newRow("sensors object") << "public" << "Sensors" << "Id_objects" << "integer" << 0;
    QTest::newRow("property object") << "public" << "Objects_property" << "Id_objects" << "integer" << 0;
    QTest::newRow("commands object") << "public" << "Commands" << "Id_object" << "integer" << 0;
    QTest::newRow("setup object") << "public" << "Person_Setup" << "Id_object" << "integer" << 0;
    QTest::newRow("child group with q") << "public" << "Groups_groups" << "Id_qroup" << "integer" << 0;
    QTest::newRow("permission user") << "public" << "Objects_permission" << "Id_connection" << "integer" << 0;
    // Users.
    QTest::newRow("admin flag") << "public" << "Connections" << "Admin" << "boolean" << 5;
    QTest::newRow("email") << "public" << "Connections" << "Email" << "character varying(150)" << 6;
    QTest::newRow("phone") << "public" << "Connections" << "Phone" << "character varying(10)" << 7;
    QTest::newRow("example visible is boolean") << "public" << "ExampleObjProps" << "Visible" << "boolean" << 5;
    // Positions read by "SELECT *" readers.
    QTest::newRow("master time") << "archive" << "master_table" << "time_unix" << "integer" << 2;
    QTest::newRow("master object") << "archive" << "master_table" << "id_object" << "integer" << 4;
    QTest::newRow("master kind") << "archive" << "master_table" << "type" << "character(1)" << 0;
    QTest::newRow("logs id") << "archive" << "Logs" << "Id" << "bigint" << 1;
    QTest::newRow("logs time") << "archive" << "Logs" << "Time_unix" << "integer" << 2;
    QTest::newRow("logs object") << "archive" << "Logs" << "Id_object" << "integer" << 3;
    QTest::newRow("logs plugin") << "archive" << "Logs" << "Id_plugins" << "integer" << 4;
    QTest::newRow("logs level") << "archive" << "Logs" << "Type" << "smallint" << 5;
    QTest::newRow("logs text") << "archive" << "Logs" << "Text" << "text" << 6;
    QTest::newRow("last state object") << "archive" << "lastdata" << "id_object" << "integer" << 1;
    QTest::newRow("last state time") << "archive" << "lastdata" << "time_unix" << "integer" << 2;
}

void TestSchema::columns()
{
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, type);
    QFETCH(int, position);

    // The subquery counts the live columns up to this one, which is the place the column has in a
    // "SELECT *" row. The attnum itself would not do, since dropped columns keep their number:
    // with attnums 1, 2 (dropped) and 3, the last column is at position 2. System columns have
    // negative numbers and are left out by attnum > 0.
    QSqlQuery q(shared->db());
    QVERIFY(q.prepare(QStringLiteral(
        "SELECT format_type(a.atttypid, a.atttypmod), "
        "(SELECT count(*) FROM pg_attribute b WHERE b.attrelid = a.attrelid AND b.attnum > 0 "
        "AND NOT b.attisdropped AND b.attnum <= a.attnum) "
        "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = ? AND c.relname = ? AND a.attname = ? AND NOT a.attisdropped")));
    q.addBindValue(schema);
    q.addBindValue(table);
    q.addBindValue(column);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // No row means that the schema, the table or the column is missing, or that a name differs in
    // case.
    QVERIFY2(q.next(), qPrintable(QStringLiteral("missing column %1.\"%2\".\"%3\"").arg(schema, table, column)));
    QCOMPARE(q.value(0).toString(), type);
    if (position > 0)
        QCOMPARE(q.value(1).toInt(), position);
}

// Each statement is valid on its own and is meant to be run twice as it stands. The property row
// names its columns and leaves out "Id", so that the id comes from the column's default and does
// not repeat.
void TestSchema::repeatedRowsAreAccepted_data()
{
    QTest::addColumn<QString>("insert");
    QTest::newRow("same right twice") << "INSERT INTO \"Person_Setup\" VALUES (1, 3, 0, 201)";
    QTest::newRow("same group id twice") << "INSERT INTO \"Groups\" VALUES (5, 'g', true)";
    QTest::newRow("same nesting twice") << "INSERT INTO \"Groups_groups\" VALUES (5, 6)";
    QTest::newRow("same membership twice") << "INSERT INTO \"Groups_objects\" VALUES (5, 0)";
    QTest::newRow("same property name twice")
        << "INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\") VALUES (0, 'name')";
}

void TestSchema::repeatedRowsAreAccepted()
{
    QFETCH(QString, insert);
    // The first insert shows that the row itself is accepted, so a failure of the second can only
    // come from the repetition, as with a primary key or unique index. The rows stay in the shared
    // database, where columns() is not disturbed by them because it reads only the catalog.
    QVERIFY(shared->exec(insert));
    QVERIFY(shared->exec(insert));
}

void TestSchema::childTablesShareParentIds()
{
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    // As the receivers create them at run time.
    QVERIFY(tdb.exec(QStringLiteral("CREATE TABLE \"TemplatesFirm-T1\"() INHERITS(\"TemplatesFirm\")")));
    QVERIFY(tdb.exec(QStringLiteral("CREATE TABLE \"ExampleControls-T1\" () INHERITS(\"ExampleControls\")")));
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"ExampleControls\" (\"Owner\", \"Description\") VALUES (-1, 'X')")));
    // INHERITS copies the parent's column defaults, so the child table draws its ids from the
    // parent's sequence although it was created with an empty column list.
    const QVariant child = tdb.scalar(QStringLiteral(
        "INSERT INTO \"ExampleControls-T1\"(\"Owner\", \"Description\") VALUES ('-1', 'T1') returning \"Id\""));
    QVERIFY(child.isValid());
    QVERIFY(child.toInt() > 0);
    // A select on the parent also reads its child tables, so it sees both rows. With a sequence
    // for each table both ids could be 1 and the distinct count would be 1.
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(DISTINCT \"Id\") FROM \"ExampleControls\"")).toInt(), 2);
    // The inner select reads "TemplatesFirm" with its children. No row has class 't' yet, so max
    // is null, coalesce makes it 0 and the new owner is 0 + 1 = 1.
    const QVariant owner = tdb.scalar(QStringLiteral(
        "INSERT INTO \"TemplatesFirm-T1\"(\"Owner\",\"Class\", \"Name\", \"Description\") VALUES ((select "
        "coalesce(max(\"Owner\"), 0)+1 from \"TemplatesFirm\" where \"Class\"='t'), 't', 'T1', ? ) returning \"Owner\""),
        {QStringLiteral("T1")});
    QCOMPARE(owner.toInt(), 1);
}

void TestSchema::plainRoleMayProbeInEnglish()
{
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    // Roles belong to the cluster: a name of its own, removed again.
    const QString role = QStringLiteral("probe_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QVERIFY(tdb.exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)));
    QVERIFY(tdb.exec(QStringLiteral("GRANT CONNECT ON DATABASE \"%1\" TO %2").arg(tdb.name(), role)));
    // Results are collected here and checked only after the role is dropped: a failing QVERIFY
    // returns at once and would leave the role in the cluster. superuser starts as true so that a
    // failed connection or query cannot pass for a plain role.
    QString errorText;
    bool superuser = true;
    {
        // The inner block destroys the query and the connection object before removeDatabase,
        // which otherwise warns that the connection is still in use.
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("schema_plain"));
        plain.setHostName(TestDatabase::host());
        plain.setPort(TestDatabase::port());
        plain.setUserName(role);
        plain.setDatabaseName(tdb.name());
        if (plain.open()) {
            QSqlQuery q(plain);
            // A superuser may change lc_messages without a grant, so the probe would prove nothing
            // for one.
            if (q.exec(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user")) && q.next())
                superuser = q.value(0).toBool();
            // Three statements: Qt's PostgreSQL driver reports only the first result of a
            // multi-statement text, so an error of the probe itself would be lost.
            if (!q.exec(QStringLiteral("SET lc_messages TO 'en_US.UTF-8'"))) {
                errorText = QStringLiteral("SET refused: ") + q.lastError().text();
            } else {
                // The table is absent on purpose, and the error text is the result wanted. Should
                // the query succeed, the text stays empty and the last check fails.
                q.exec(QStringLiteral("SELECT COUNT(*) FROM \"TemplatesFirm-none\""));
                errorText = q.lastError().text();
                if (!q.exec(QStringLiteral("RESET lc_messages")))
                    errorText = QStringLiteral("RESET refused: ") + q.lastError().text();
            }
        } else {
            errorText = plain.lastError().text();
        }
        plain.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("schema_plain"));
    // The grant goes first, because PostgreSQL refuses to drop a role that still holds privileges.
    // Neither result is checked, so the verdict below is still reached.
    tdb.exec(QStringLiteral("REVOKE CONNECT ON DATABASE \"%1\" FROM %2").arg(tdb.name(), role));
    tdb.exec(QStringLiteral("DROP ROLE %1").arg(role));

    QVERIFY(!superuser);
    // The text may instead hold a failed open, SET or RESET; it is printed in brackets so that an
    // empty one shows too.
    QVERIFY2(errorText.contains(QLatin1String("does not exist")), qPrintable(QStringLiteral("[%1]").arg(errorText)));
}

void TestSchema::objectBuilder()
{
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);

    TestBuild::Object o;
    o.name = QStringLiteral("Грузовик 7");
    o.modem = QStringLiteral("356938035643809");
    o.subdivision = QStringLiteral("North");
    // The length is given because the data starts with a zero byte: without it QByteArray would
    // stop there and be empty.
    o.properties.append(TestBuild::Property{QStringLiteral("pic"), QByteArray("\0\1\2", 3), 12, QStringLiteral("Pic"),
                                            QStringLiteral("f")});
    TestBuild::SensorRow fuel;
    fuel.type = 150;
    fuel.name = QStringLiteral("Fuel");
    // Neither byte could pass through a text column: 0xff is not valid UTF-8 and PostgreSQL text
    // cannot hold a zero byte.
    fuel.rate = QByteArray("\xff\x00", 2);
    // The second sensor has a type but no name, to see the builder make up "Sensor 5" from the
    // type.
    o.sensors = {fuel, TestBuild::SensorRow{5, {}, {}, {}, 0, {}, {}, {}}};
    const int id = TestBuild::addObject(tdb.db(), o);
    QVERIFY(id > 0);

    const QString guid = tdb.scalar(QStringLiteral("SELECT guid FROM \"Objects\" WHERE \"Id\" = ?"), {id}).toString();
    // 32 hex digits, 4 hyphens and 2 braces make 38.
    QCOMPARE(guid.size(), 38);
    QVERIFY(guid.startsWith(QLatin1Char('{')) && guid.endsWith(QLatin1Char('}')));

    QSqlQuery q(tdb.db());
    QVERIFY(q.prepare(QStringLiteral("SELECT \"Name\", \"Value\", \"Type\", \"Visible\" FROM \"Objects_property\" "
                                     "WHERE \"Id_objects\" = ? ORDER BY \"Id\"")));
    q.addBindValue(id);
    QVERIFY(q.exec());
    // Rows are expected in the order of their ids: name, subdivision and modem, then the extra
    // property, whatever order the fields were assigned in above. The name is non-ASCII, so its
    // bytes also show that it is stored as UTF-8.
    const QList<QPair<QString, QByteArray>> card = {{QStringLiteral("name"), o.name.toUtf8()},
                                                   {QStringLiteral("subdivision"), QByteArray("North")},
                                                   {QStringLiteral("modem"), QByteArray("356938035643809")},
                                                   {QStringLiteral("pic"), QByteArray("\0\1\2", 3)}};
    for (const auto& row : card) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), row.first);
        QCOMPARE(q.value(1).toByteArray(), row.second);
    }
    // Fields left empty in the object must not have produced rows of their own.
    QVERIFY(!q.next());

    QVERIFY(q.prepare(QStringLiteral("SELECT \"Type\", \"Name\", \"Rate\" FROM \"Sensors\" WHERE \"Id_objects\" = ? "
                                     "ORDER BY \"Id\"")));
    q.addBindValue(id);
    QVERIFY(q.exec());
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 150);
    QCOMPARE(q.value(1).toString(), QStringLiteral("Fuel"));
    QCOMPARE(q.value(2).toByteArray(), QByteArray("\xff\x00", 2));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 5);
    QCOMPARE(q.value(1).toString(), QStringLiteral("Sensor 5"));
    QVERIFY(!q.next());

    // The shorthand gives distinct objects and guids.
    const int other = TestBuild::addObject(tdb.db(), QStringLiteral("Bus"), QString(), {1, 2});
    QVERIFY(other > id);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(DISTINCT guid) FROM \"Objects\"")).toInt(), 2);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM \"Sensors\" WHERE \"Id_objects\" = ?"), {other}).toInt(), 2);
}

void TestSchema::userBuilder()
{
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    const int admin = TestBuild::addUser(tdb.db(), QStringLiteral("root"), QStringLiteral("pw"), true);
    // addUserStored writes the password text as given, while addUser hashes it; the checks below
    // tell the two apart.
    const int legacy = TestBuild::addUserStored(tdb.db(), QStringLiteral("old"), QStringLiteral("plain"));
    QVERIFY(admin > 0 && legacy > admin);

    const QString stored =
        tdb.scalar(QStringLiteral("SELECT \"Password\" FROM \"Connections\" WHERE \"Id\" = ?"), {admin}).toString();
    QVERIFY(stored.startsWith(QLatin1String("$argon2id$")));
    // Verified rather than compared with a fixed text, since an encoded Argon2 hash contains its
    // salt.
    QVERIFY(verifyPassword(QStringLiteral("pw"), stored));
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT \"Admin\" FROM \"Connections\" WHERE \"Id\" = ?"), {admin}).toBool(), true);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT \"Password\" FROM \"Connections\" WHERE \"Id\" = ?"), {legacy}).toString(),
             QStringLiteral("plain"));
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT \"Admin\" FROM \"Connections\" WHERE \"Id\" = ?"), {legacy}).toBool(), false);
}

void TestSchema::commandBuilder()
{
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    // The parameters' last numbers, 2 and 1, run against their order in the list. The ids must
    // follow the list, so the names read back by id are "n,v".
    const int cmd = TestBuild::addCommand(tdb.db(), 7, QStringLiteral("out"), 3, QStringLiteral("Output"),
                                          QByteArray("Watchserver1"),
                                          {{QStringLiteral("n"), QByteArray("1"), QStringLiteral("number"), 2},
                                           {QStringLiteral("v"), QByteArray("\0", 1), QStringLiteral("value"), 1}});
    QVERIFY(cmd > 0);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT \"ExecBy\" FROM \"Commands\" WHERE \"Id\" = ?"), {cmd}).toByteArray(),
             QByteArray("Watchserver1"));
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT string_agg(\"Name\", ',' ORDER BY \"Id\") FROM \"Params\" "
                                       "WHERE \"Id_command\" = ?"),
                        {cmd})
                 .toString(),
             QStringLiteral("n,v"));
    // A single zero byte has to come back as one byte, not as an empty value.
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Params\" WHERE \"Id_command\" = ? AND \"Name\" = 'v'"),
                        {cmd})
                 .toByteArray(),
             QByteArray("\0", 1));
}

void TestSchema::rightBuilder()
{
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    // Without a last argument the right gets type 1; the second call passes 2. That call also uses
    // object 0, which must be stored as the number 0, since a null would not match the query
    // below.
    QVERIFY(TestBuild::addRight(tdb.db(), 4, 9, 201));
    QVERIFY(TestBuild::addRight(tdb.db(), 4, 0, 203, 2));
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Type\" = 1 AND \"Id_connect\" = 4 "
                                       "AND \"Id_object\" = 9 AND \"Id_PersProp\" = 201"))
                 .toInt(),
             1);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Type\" = 2 AND \"Id_object\" = 0"))
                 .toInt(),
             1);
}

void TestSchema::sensorColumnsBuilder()
{
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    QVERIFY(TestBuild::addSensorColumns(tdb.db(), {13, 52}));
    QVERIFY(TestBuild::addSensorColumns(tdb.db(), {13})); // again: nothing to add
    // The two inserts cross over: sens_13 and status_52 here, sens_52 and status_13 in lastdata.
    // Together they need a sens and a status column in both tables, and both numbers; a missing
    // column makes its insert fail.
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, sens_13, status_52) "
                                    "VALUES (1, 'r', 2, 1.5, 3)")));
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO archive.lastdata (id_object, time_unix, sens_52, status_13) "
                                    "VALUES (2, 1, 0.5, 1)")));
    // The type is read from the catalog because the inserts would also succeed with a wider
    // integer column.
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT format_type(atttypid, atttypmod) FROM pg_attribute "
                                       "WHERE attrelid = 'archive.lastdata'::regclass AND attname = 'status_52'"))
                 .toString(),
             QStringLiteral("smallint"));
}

// Creates a QCoreApplication without a GUI before the tests run; QSqlDatabase needs one to load
// its drivers.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
