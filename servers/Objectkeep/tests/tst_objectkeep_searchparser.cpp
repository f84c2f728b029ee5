// The object search request forms alone: which statements are taken, what they become, and that
// nothing of a request's text ever becomes statement text.

#include "servers/Objectkeep/objectsearch.h"

#include <QtTest>

// Checks the two ways to build an ObjectSearch: parseSearchStatement(), which reads a request
// written as SQL, and objectSearchFromFields(), which takes scope, key, kind and text separately.
// Both fill the same kind of object, whose statement() then yields SQL with placeholders and a
// list of values to bind. Data tables drive the tests: a request is either accepted, with its
// parsed fields or generated SQL compared, or refused, for statements with a reason. The tests
// share only the constant statement prefix kOp, so they do not depend on running in a fixed order.
Q_DECLARE_METATYPE(ObjectSearch::Source)
Q_DECLARE_METATYPE(ObjectSearch::Match)

class TestSearchParser : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds the private slots by name: a slot ending in _data runs first and fills the
    // table, then its namesake runs once per row. Renaming one of a pair without the other leaves
    // the test without its data.
    void accepted_data();
    void accepted();
    void hostile_data();
    void hostile();
    void reasons_data();
    void reasons();
    void statementsAreFixed_data();
    void statementsAreFixed();
    void fields_data();
    void fields();
};

namespace {

// Start of most Objects_property requests below; a row appends only its condition. The expected
// positions in reasons_data() count from the start of this text, so changing its length shifts
// them all.
const QString kOp = QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Objects_property\" WHERE ");

} // namespace

void TestSearchParser::accepted_data()
{
    // Each row must stream its values in exactly this column order and with these types, because
    // Qt Test matches them at run time and not when compiling. accepted() fetches them by the same
    // names.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<ObjectSearch::Source>("source");
    QTest::addColumn<bool>("distinct");
    QTest::addColumn<int>("form"); // 0 column match, 1 types 10/2, 2 property name
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("propertyName");
    QTest::addColumn<ObjectSearch::Match>("match");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("number");

    // Short names for the enum values keep the rows readable, and they carry the enum type that
    // the source and match columns were declared with.
    const auto OP = ObjectSearch::ObjectsProperty;
    const auto Like = ObjectSearch::Like;
    const auto Num = ObjectSearch::EqualsNumber;
    // Form 1: the type pair 10 and 2 plus a pattern on "Value". The column field stays empty in
    // such rows because accepted() does not compare it for this form.
    QTest::newRow("types with OR") << kOp + QStringLiteral("(\"Type\" = 10 OR \"Type\" = 2) AND \"Value\" LIKE '%Truck%'")
                                   << OP << true << 1 << QString() << QString() << Like << QByteArray("%Truck%") << 0;
    // Keywords may be in any case, and tabs, line breaks and repeated blanks separate words like a
    // single blank. IN (2,10) counts as the same pair as the bracketed OR, whichever number comes
    // first.
    QTest::newRow("lower case, IN, blanks")
        << QStringLiteral("  select   distinct\n\"Id_objects\"\tfrom \"Objects_property\"\r\nwhere \"Type\" in (2,10) and \"Value\" like '%a%'  ")
        << OP << true << 1 << QString() << QString() << Like << QByteArray("%a%") << 0;
    // The two sides of AND may change places; the result must equal that of the first row apart
    // from the pattern.
    QTest::newRow("value first") << kOp + QStringLiteral("\"Value\" LIKE '%x%' AND (\"Type\" = 2 OR \"Type\" = 10)") << OP << true
                                 << 1 << QString() << QString() << Like << QByteArray("%x%") << 0;
    // Form 2: an equality on "Name" picks the property, and the pattern applies to "Value". Both
    // texts are kept apart, as propertyName and text.
    QTest::newRow("property name") << kOp + QStringLiteral("\"Name\" = 'modem' AND \"Value\" LIKE '%123%'") << OP << true << 2
                                   << QStringLiteral("Value") << QStringLiteral("modem") << Like << QByteArray("%123%") << 0;
    // A doubled quote inside a literal stands for one quote, so 'it''s' must arrive as it's. The
    // name condition is also accepted in second place.
    QTest::newRow("property name second") << kOp + QStringLiteral("\"Value\" LIKE '%1%' AND \"Name\" = 'it''s'") << OP << true
                                          << 2 << QStringLiteral("Value") << QStringLiteral("it's") << Like << QByteArray("%1%")
                                          << 0;
    QTest::newRow("one text column") << kOp + QStringLiteral("\"Description\" LIKE '%x%'") << OP << true << 0
                                     << QStringLiteral("Description") << QString() << Like << QByteArray("%x%") << 0;
    // A table name before the column is accepted and dropped: the parsed column is Value, not the
    // qualified name.
    QTest::newRow("qualified column") << kOp + QStringLiteral("\"Objects_property\".\"Value\" LIKE '%x%'") << OP << true << 0
                                      << QStringLiteral("Value") << QString() << Like << QByteArray("%x%") << 0;
    QTest::newRow("schema prefix")
        << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM public.\"Objects_property\" WHERE \"Name\" LIKE '%n%'") << OP << true
        << 0 << QStringLiteral("Name") << QString() << Like << QByteArray("%n%") << 0;
    // Leaving out DISTINCT is allowed but remembered, so the distinct field must come back false.
    // The pattern has no wildcard and is kept as it is, with no percent signs added.
    QTest::newRow("without distinct") << QStringLiteral("SELECT \"Id_objects\" FROM \"Objects_property\" WHERE \"Name\" LIKE 'n'")
                                      << OP << false << 0 << QStringLiteral("Name") << QString() << Like << QByteArray("n") << 0;
    // In an E literal, octal escapes give single bytes, and the result is read as UTF-8. Here
    // \320\242 is D0 A2, the Cyrillic letter Т, and \321\200 is D1 80, the letter р, so the
    // pattern is %Тр%.
    QTest::newRow("E octal UTF-8") << kOp + QStringLiteral("\"Value\" LIKE E'%\\320\\242\\321\\200%'") << OP << true << 0
                                   << QStringLiteral("Value") << QString() << Like << QString::fromUtf8("%Тр%").toUtf8() << 0;
    QTest::newRow("quote in literal") << kOp + QStringLiteral("\"Value\" LIKE '%O''Brien%'") << OP << true << 0
                                      << QStringLiteral("Value") << QString() << Like << QByteArray("%O'Brien%") << 0;
    QTest::newRow("semicolon in literal") << kOp + QStringLiteral("\"Value\" LIKE '%a;b%'") << OP << true << 0
                                          << QStringLiteral("Value") << QString() << Like << QByteArray("%a;b%") << 0;
    // In an E literal a backslash protects the quote after it, so the literal runs on to the last
    // quote and everything between is plain pattern text. The same characters in a plain literal
    // are refused, see "quote ends early" in hostile_data().
    QTest::newRow("statement text inside E literal")
        << kOp + QStringLiteral("\"Value\" LIKE E'%a\\' OR 1=1; DROP TABLE \"Objects\" --%'") << OP << true << 0
        << QStringLiteral("Value") << QString() << Like << QByteArray("%a' OR 1=1; DROP TABLE \"Objects\" --%") << 0;
    // In a plain literal the backslash is an ordinary character and must reach the pattern
    // unchanged, not be read as an escape.
    QTest::newRow("backslash in plain literal") << kOp + QStringLiteral("\"Value\" LIKE '%a\\b%'") << OP << true << 0
                                                << QStringLiteral("Value") << QString() << Like << QByteArray("%a\\b%") << 0;
    QTest::newRow("sensor name") << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Sensors\" WHERE \"Name\" LIKE '%fuel%'")
                                 << ObjectSearch::Sensors << true << 0 << QStringLiteral("Name") << QString() << Like
                                 << QByteArray("%fuel%") << 0;
    QTest::newRow("sensor enum") << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Sensors\" WHERE \"Enum\" LIKE '%on%'")
                                 << ObjectSearch::Sensors << true << 0 << QStringLiteral("Enum") << QString() << Like
                                 << QByteArray("%on%") << 0;
    // An integer column is compared with a number. Such rows leave text empty, which tells
    // accepted() to skip its search for a text among the bound values.
    QTest::newRow("sensor number") << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Sensors\" WHERE \"Type\" = 12")
                                   << ObjectSearch::Sensors << true << 0 << QStringLiteral("Type") << QString() << Num
                                   << QByteArray() << 12;
    // The minus sign belongs to the number, so the parsed value is -3.
    QTest::newRow("negative number") << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Sensors\" WHERE \"Type\" = -3")
                                     << ObjectSearch::Sensors << true << 0 << QStringLiteral("Type") << QString() << Num
                                     << QByteArray() << -3;
    QTest::newRow("command server") << QStringLiteral("SELECT DISTINCT \"Id_object\" FROM \"Commands\" WHERE \"ExecBy\" LIKE '%Radio%'")
                                    << ObjectSearch::Commands << true << 0 << QStringLiteral("ExecBy") << QString() << Like
                                    << QByteArray("%Radio%") << 0;
    // Brackets around a single condition change nothing. Compare "deep brackets" in
    // hostile_data(), where twenty of them are refused.
    QTest::newRow("command operation")
        << QStringLiteral("SELECT DISTINCT \"Id_object\" FROM \"Commands\" WHERE (\"Operation\" = 5)") << ObjectSearch::Commands
        << true << 0 << QStringLiteral("Operation") << QString() << Num << QByteArray() << 5;
    // Groups are searched through a join, since the ids asked for are in "Groups_objects" while
    // the name is in "Groups". The only join condition accepted links "Id_group" to the group's
    // "Id".
    QTest::newRow("groups join")
        << QStringLiteral("SELECT DISTINCT \"Groups_objects\".\"Id_object\" FROM \"Groups\" JOIN \"Groups_objects\" ON "
                          "\"Groups_objects\".\"Id_group\" = \"Groups\".\"Id\" WHERE \"Groups\".\"Name\" LIKE '%Night%'")
        << ObjectSearch::Groups << true << 0 << QStringLiteral("Name") << QString() << Like << QByteArray("%Night%") << 0;
    // The same join with the tables, and the sides of ON, exchanged, with INNER written out and
    // the columns unqualified. It must be taken as the same Groups search on "Name".
    QTest::newRow("groups inner join, turned round")
        << QStringLiteral("select distinct \"Id_object\" from \"Groups_objects\" inner join \"Groups\" on \"Groups\".\"Id\" = "
                          "\"Groups_objects\".\"Id_group\" where \"Name\" like 'N%'")
        << ObjectSearch::Groups << true << 0 << QStringLiteral("Name") << QString() << Like << QByteArray("N%") << 0;
}

void TestSearchParser::accepted()
{
    QFETCH(QString, statement);
    QFETCH(ObjectSearch::Source, source);
    QFETCH(bool, distinct);
    QFETCH(int, form);
    QFETCH(QString, column);
    QFETCH(QString, propertyName);
    QFETCH(ObjectSearch::Match, match);
    QFETCH(QByteArray, text);
    QFETCH(int, number);

    ObjectSearch s;
    QString why;
    // Passing why as the failure message shows the parser's own reason when a row is refused
    // unexpectedly.
    QVERIFY2(parseSearchStatement(statement, &s, &why), qPrintable(why));
    QCOMPARE(s.source, source);
    QCOMPARE(s.distinct, distinct);
    // The two flags tell the forms apart: form 1 sets the first, form 2 the second, and form 0
    // neither. Checking both in every row catches a form taken for another.
    QCOMPARE(s.textOrNumberValues, form == 1);
    QCOMPARE(s.byPropertyName, form == 2);
    if (form != 1) {
        QCOMPARE(s.column, column);
        QCOMPARE(s.match, match);
    }
    if (form == 2)
        QCOMPARE(s.propertyName, propertyName);
    // Only one of number and text is meaningful in a result. For 12 in "sensor number" the number
    // is compared; in every LIKE row, whatever the form, the pattern is compared.
    if (match == ObjectSearch::EqualsNumber && form == 0)
        QCOMPARE(s.number, number);
    else
        QCOMPARE(s.text, text);

    // What runs is built from fixed text only.
    QString sql;
    QVariantList binds;
    // statement() is asked for its SQL right after parsing, so each accepted form is also shown to
    // be one that can be turned into a query.
    QVERIFY(s.statement(&sql, &binds));
    // No quote in the SQL means that no text literal was written into it; the texts can then only
    // travel in binds. This holds even for the rows whose pattern contains quotes, such as
    // %O'Brien%.
    QVERIFY(!sql.contains(QLatin1Char('\'')));
    // A semicolon would mean that statement text had been carried over, as from the row with
    // %a;b%.
    QVERIFY(!sql.contains(QLatin1Char(';')));
    // The text is bound as bytes for some columns and as a string for others, as the expected
    // values in statementsAreFixed_data() show, so either one counts here.
    if (!text.isEmpty())
        QVERIFY(binds.contains(QVariant(text)) || binds.contains(QVariant(QString::fromUtf8(text))));
}

void TestSearchParser::hostile_data()
{
    QTest::addColumn<QString>("statement");
    // A complete, acceptable statement. Rows that append to it prove that the parser reads to the
    // end and refuses whatever follows, instead of stopping after the first valid condition.
    const QString like = kOp + QStringLiteral("\"Value\" LIKE '%a%'");
    QTest::newRow("second statement") << like + QStringLiteral("; DELETE FROM \"Objects\"");
    // Even a single closing semicolon is refused, although it would add nothing to the statement.
    QTest::newRow("trailing semicolon") << like + QStringLiteral(";");
    QTest::newRow("line comment") << like + QStringLiteral(" -- note");
    QTest::newRow("block comment") << like + QStringLiteral(" /* note */");
    QTest::newRow("comment inside") << kOp + QStringLiteral("\"Value\" /**/ LIKE '%a%'");
    QTest::newRow("union") << like + QStringLiteral(" UNION SELECT \"Id\" FROM \"Connections\"");
    QTest::newRow("or true") << like + QStringLiteral(" OR 1 = 1");
    QTest::newRow("or second column") << like + QStringLiteral(" OR \"Name\" LIKE '%b%'");
    QTest::newRow("limit") << like + QStringLiteral(" LIMIT 1");
    QTest::newRow("escape clause") << like + QStringLiteral(" ESCAPE '!'");
    QTest::newRow("order by") << like + QStringLiteral(" ORDER BY 1");
    // In a plain literal the backslash protects nothing, so the literal is '%a\' and ends there.
    // What follows, OR 1=1 and a comment, is statement text and must cause the refusal.
    QTest::newRow("quote ends early") << kOp + QStringLiteral("\"Value\" LIKE '%a\\' OR 1=1 --'");
    QTest::newRow("unterminated literal") << kOp + QStringLiteral("\"Value\" LIKE '%a");
    QTest::newRow("unterminated identifier") << kOp + QStringLiteral("\"Value LIKE '%a%'");
    QTest::newRow("dollar quoting") << kOp + QStringLiteral("\"Value\" LIKE $$%a%$$");
    // Of the prefixed literals, the accepted rows contain only the E form; U& and dollar quoting
    // are refused.
    QTest::newRow("unicode literal") << kOp + QStringLiteral("\"Value\" LIKE U&'%a%'");
    QTest::newRow("function") << kOp + QStringLiteral("lower(\"Value\") LIKE '%a%'");
    QTest::newRow("cast") << kOp + QStringLiteral("\"Type\"::text LIKE '%a%'");
    QTest::newRow("subselect pattern") << kOp + QStringLiteral("\"Value\" LIKE (SELECT \"Password\" FROM \"Connections\")");
    QTest::newRow("other table") << QStringLiteral("SELECT DISTINCT \"Id\" FROM \"Connections\" WHERE \"Login\" LIKE '%a%'");
    QTest::newRow("other selection") << QStringLiteral("SELECT DISTINCT \"Name\" FROM \"Objects_property\" WHERE \"Value\" LIKE '%a%'");
    QTest::newRow("star") << QStringLiteral("SELECT * FROM \"Objects_property\" WHERE \"Value\" LIKE '%a%'");
    QTest::newRow("two selections") << QStringLiteral("SELECT \"Id_objects\", \"Value\" FROM \"Objects_property\" WHERE \"Value\" LIKE '%a%'");
    QTest::newRow("two conditions") << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Sensors\" WHERE \"Name\" LIKE 'a' AND \"Enum\" LIKE 'b'");
    // AND binds more tightly than OR, so without brackets this asks for every row of type 10 plus
    // the matching rows of type 2. It is a different question from the bracketed form and must not
    // be taken for it.
    QTest::newRow("types without brackets") << kOp + QStringLiteral("\"Type\" = 10 OR \"Type\" = 2 AND \"Value\" LIKE '%a%'");
    // The type condition must be exactly the pair 10 and 2. A third number is refused here, a
    // missing one in the next row, because the stored flag could express neither.
    QTest::newRow("three types") << kOp + QStringLiteral("\"Type\" IN (10, 2, 3) AND \"Value\" LIKE '%a%'");
    QTest::newRow("one type") << kOp + QStringLiteral("\"Type\" = 10 AND \"Value\" LIKE '%a%'");
    QTest::newRow("name with equals value") << kOp + QStringLiteral("\"Name\" = 'x' AND \"Value\" = 'y'");
    QTest::newRow("ilike") << kOp + QStringLiteral("\"Value\" ILIKE '%a%'");
    QTest::newRow("similar to") << kOp + QStringLiteral("\"Value\" SIMILAR TO '%a%'");
    QTest::newRow("regex") << kOp + QStringLiteral("\"Value\" ~ 'a'");
    QTest::newRow("not like") << kOp + QStringLiteral("NOT \"Value\" LIKE '%a%'");
    // The operator has to suit the column: a text column takes no number, and in the next row a
    // number column takes no pattern.
    QTest::newRow("number on text column") << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Sensors\" WHERE \"Name\" = 5");
    QTest::newRow("like on number column") << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Sensors\" WHERE \"Type\" LIKE '5'");
    QTest::newRow("unsearched sensor column") << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Sensors\" WHERE \"Rate\" LIKE '%a%'");
    QTest::newRow("unknown column") << kOp + QStringLiteral("\"Password\" LIKE '%a%'");
    // 99999999999 is far above 2147483647, the largest 32-bit integer, and has to be refused
    // rather than cut down to some other number.
    QTest::newRow("number too large") << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Sensors\" WHERE \"Type\" = 99999999999");
    QTest::newRow("join other table")
        << QStringLiteral("SELECT DISTINCT \"Id_object\" FROM \"Groups\" JOIN \"Connections\" ON \"Connections\".\"Id\" = "
                          "\"Groups\".\"Id\" WHERE \"Groups\".\"Name\" LIKE '%a%'");
    // The tables are right but the link is not: "Id_object" compared with a group's "Id" would
    // pair unrelated ids.
    QTest::newRow("join on other columns")
        << QStringLiteral("SELECT DISTINCT \"Id_object\" FROM \"Groups\" JOIN \"Groups_objects\" ON \"Groups_objects\".\"Id_object\" = "
                          "\"Groups\".\"Id\" WHERE \"Groups\".\"Name\" LIKE '%a%'");
    // The join itself is accepted elsewhere; here the condition is on "Groups_objects", while a
    // groups search takes a column of "Groups".
    QTest::newRow("join condition on joined table")
        << QStringLiteral("SELECT DISTINCT \"Id_object\" FROM \"Groups\" JOIN \"Groups_objects\" ON \"Groups_objects\".\"Id_group\" = "
                          "\"Groups\".\"Id\" WHERE \"Groups_objects\".\"Id_object\" = 3");
    QTest::newRow("comma join") << QStringLiteral("SELECT DISTINCT \"Id_object\" FROM \"Groups\", \"Groups_objects\" WHERE \"Name\" LIKE 'a'");
    // A word in double quotes is an identifier, so "SELECT" is no keyword.
    QTest::newRow("quoted keyword") << QStringLiteral("\"SELECT\" DISTINCT \"Id_objects\" FROM \"Objects_property\" WHERE \"Name\" LIKE 'a'");
    // PostgreSQL folds unquoted names to lower case, so this would name a different table from the
    // quoted one.
    QTest::newRow("unquoted table") << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM Objects_property WHERE \"Name\" LIKE 'a'");
    QTest::newRow("doubled quote in identifier") << kOp + QStringLiteral("\"Val\"\"ue\" LIKE '%a%'");
    // The escape \000 would put a zero byte into the text, which PostgreSQL text cannot hold. The
    // next row's \377 is the byte FF, which never occurs in valid UTF-8.
    QTest::newRow("NUL by escape") << kOp + QStringLiteral("\"Value\" LIKE E'%\\000%'");
    QTest::newRow("invalid UTF-8 by escape") << kOp + QStringLiteral("\"Value\" LIKE E'%\\377%'");
    // The condition inside is acceptable by itself, so it is the nesting depth of twenty that is
    // refused. The limit keeps a long run of brackets from driving the parser ever deeper.
    QTest::newRow("deep brackets") << kOp + QString(20, QLatin1Char('(')) + QStringLiteral("\"Name\" LIKE 'a'") + QString(20, QLatin1Char(')'));
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   \n ");
    QTest::newRow("no where") << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Objects_property\"");
    QTest::newRow("delete") << QStringLiteral("DELETE FROM \"Objects_property\" WHERE \"Name\" LIKE '%'");
    QTest::newRow("update") << QStringLiteral("UPDATE \"Connections\" SET \"Admin\" = true");
}

void TestSearchParser::hostile()
{
    QFETCH(QString, statement);
    ObjectSearch s;
    QString why;
    // Refusal needs both the false result and a non-empty reason. The wording is left to
    // reasons(), so these rows need no change when a message does.
    QVERIFY(!parseSearchStatement(statement, &s, &why));
    QVERIFY(!why.isEmpty());
}

void TestSearchParser::reasons_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("why");
    // kOp is 59 characters long.
    QTest::newRow("unterminated literal") << kOp + QStringLiteral("\"Value\" LIKE '%a") << QStringLiteral("unterminated string at 72");
    // The two quotes at the end are one escaped quote and close nothing, so the literal is still
    // open when the statement ends.
    QTest::newRow("unterminated after doubled quote")
        << kOp + QStringLiteral("\"Value\" LIKE 'a''") << QStringLiteral("unterminated string at 72");
    QTest::newRow("unterminated identifier") << kOp + QStringLiteral("\"Value LIKE '%a%'")
                                             << QStringLiteral("unterminated identifier at 59");
    // The doubled quote is decoded before the column is looked up, which is why the message shows
    // Val"ue with one quote inside.
    QTest::newRow("doubled quote in identifier")
        << kOp + QStringLiteral("\"Val\"\"ue\" LIKE '%a%'") << QStringLiteral("unknown or ambiguous column \"Val\"ue\"");
    // When the text ends too soon, the position is the length of the statement: 59 plus the 18
    // characters of the condition is 77. In the next row AND and the blank after it bring it to
    // 79.
    QTest::newRow("nothing after OR") << kOp + QStringLiteral("\"Name\" LIKE 'a' OR") << QStringLiteral("quoted column name expected at 77");
    QTest::newRow("nothing after AND") << kOp + QStringLiteral("\"Name\" LIKE 'a' AND ") << QStringLiteral("quoted column name expected at 79");
    // Each part parses, so no position is given; it is the combination that matches none of the
    // accepted forms.
    QTest::newRow("OR inside AND") << kOp + QStringLiteral("\"Name\" = 'a' AND (\"Type\" = 1 OR \"Type\" = 2 OR \"Type\" = 10)")
                                   << QStringLiteral("not an accepted condition");
}

void TestSearchParser::reasons()
{
    QFETCH(QString, statement);
    QFETCH(QString, why);
    ObjectSearch s;
    QString reason;
    QVERIFY(!parseSearchStatement(statement, &s, &reason));
    QCOMPARE(reason, why);
}

// Rows give the four request fields and the exact SQL and values expected. Scope 1 takes the key
// as a property name, while 2, 3 and 4 take it as a column of "Sensors", "Commands" and "Groups".
// Kind 0 searches for a part of the text, 1 for the whole text, and 2 compares a number when the
// column holds one.
void TestSearchParser::statementsAreFixed_data()
{
    QTest::addColumn<qint32>("scope");
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint32>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("binds");

    // With an empty key, scope 2 searches the property values of types 10 and 2 and not the
    // sensors, and kind 2 acts as a contains search. The text x'; -- turns up only in the bound
    // value, between percent signs.
    QTest::newRow("no field")
        << 2 << QString() << 2 << QStringLiteral("x'; --")
        << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Objects_property\" WHERE \"Type\" IN (10, 2) AND \"Value\" "
                          "LIKE CAST(? AS bytea) ORDER BY 1")
        << QVariantList{QByteArray("%x'; --%")};
    // The property name is the first value and the pattern the second, in the order of the
    // placeholders.
    QTest::newRow("property contains")
        << 1 << QStringLiteral("gos_znak") << 0 << QStringLiteral("A1")
        << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Objects_property\" WHERE \"Name\" = ? AND \"Value\" "
                          "LIKE CAST(? AS bytea) ORDER BY 1")
        << QVariantList{QStringLiteral("gos_znak"), QByteArray("%A1%")};
    QTest::newRow("property equals")
        << 1 << QStringLiteral("modem") << 1 << QStringLiteral("123")
        << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Objects_property\" WHERE \"Name\" = ? AND \"Value\" = "
                          "CAST(? AS bytea) ORDER BY 1")
        << QVariantList{QStringLiteral("modem"), QByteArray("123")};
    QTest::newRow("sensor number")
        << 2 << QStringLiteral("Type") << 2 << QStringLiteral("12")
        << QStringLiteral("SELECT DISTINCT \"Id_objects\" FROM \"Sensors\" WHERE \"Type\" = ? ORDER BY 1") << QVariantList{12};
    // "Description" is compared as text and bound as a string, while "ExecBy" in the next row is
    // cast to bytea and bound as bytes.
    QTest::newRow("command description")
        << 3 << QStringLiteral("Description") << 0 << QStringLiteral("open")
        << QStringLiteral("SELECT DISTINCT \"Id_object\" FROM \"Commands\" WHERE \"Description\" LIKE ? ORDER BY 1")
        << QVariantList{QStringLiteral("%open%")};
    QTest::newRow("command server")
        << 3 << QStringLiteral("ExecBy") << 1 << QStringLiteral("Radioinlet1")
        << QStringLiteral("SELECT DISTINCT \"Id_object\" FROM \"Commands\" WHERE \"ExecBy\" = CAST(? AS bytea) ORDER BY 1")
        << QVariantList{QByteArray("Radioinlet1")};
    QTest::newRow("group")
        << 4 << QStringLiteral("Name") << 0 << QStringLiteral("Night")
        << QStringLiteral("SELECT DISTINCT go.\"Id_object\" FROM \"Groups\" g JOIN \"Groups_objects\" go ON go.\"Id_group\" = "
                          "g.\"Id\" WHERE g.\"Name\" LIKE ? ORDER BY 1")
        << QVariantList{QStringLiteral("%Night%")};
}

void TestSearchParser::statementsAreFixed()
{
    QFETCH(qint32, scope);
    QFETCH(QString, key);
    QFETCH(qint32, kind);
    QFETCH(QString, text);
    QFETCH(QString, sql);
    QFETCH(QVariantList, binds);
    ObjectSearch s;
    QVERIFY(objectSearchFromFields(scope, key, kind, text, &s));
    QString got;
    QVariantList values;
    QVERIFY(s.statement(&got, &values));
    // The whole text is compared, so any change of wording in the SQL, even of blanks, has to be
    // repeated in the table.
    QCOMPARE(got, sql);
    QCOMPARE(values, binds);
}

void TestSearchParser::fields_data()
{
    QTest::addColumn<qint32>("scope");
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint32>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    // Scopes run from 1 to 4 and kinds from 0 to 2; the first four rows step just outside these
    // ranges.
    QTest::newRow("scope 0") << 0 << QStringLiteral("Name") << 0 << QStringLiteral("a") << false;
    QTest::newRow("scope 5") << 5 << QStringLiteral("Name") << 0 << QStringLiteral("a") << false;
    QTest::newRow("kind 3") << 2 << QStringLiteral("Name") << 3 << QStringLiteral("a") << false;
    QTest::newRow("kind -1") << 2 << QStringLiteral("Name") << -1 << QStringLiteral("a") << false;
    QTest::newRow("sensor key not listed") << 2 << QStringLiteral("Rate") << 0 << QStringLiteral("a") << false;
    // For scopes 2 to 4 the key becomes a column name in the SQL, so it has to match a listed
    // column exactly. This one starts like the listed "Name" and must still be refused.
    QTest::newRow("key naming a statement") << 2 << QStringLiteral("Name\" = '' OR 1=1 --") << 0 << QStringLiteral("a") << false;
    QTest::newRow("command key not listed") << 3 << QStringLiteral("Id_object") << 2 << QStringLiteral("1") << false;
    QTest::newRow("group key not listed") << 4 << QStringLiteral("Id") << 2 << QStringLiteral("1") << false;
    QTest::newRow("number kind, no number") << 2 << QStringLiteral("Type") << 2 << QStringLiteral("twelve") << false;
    // 4294967296 is 2 to the power of 32; cut to 32 bits it would turn into 0 and silently search
    // for another operation.
    QTest::newRow("number kind, too large") << 3 << QStringLiteral("Operation") << 2 << QStringLiteral("4294967296") << false;
    QTest::newRow("equals on number column, no number") << 2 << QStringLiteral("Type") << 1 << QStringLiteral("x") << false;
    // In scope 1 the key is a bound value and not a column, so quotes of both kinds are acceptable
    // in it.
    QTest::newRow("any property name") << 1 << QStringLiteral("it's \"mine\"") << 0 << QStringLiteral("a") << true;
    QTest::newRow("empty key in scope 3") << 3 << QString() << 1 << QStringLiteral("a") << true;
    QTest::newRow("empty text") << 2 << QStringLiteral("Name") << 0 << QString() << true;
}

void TestSearchParser::fields()
{
    QFETCH(qint32, scope);
    QFETCH(QString, key);
    QFETCH(qint32, kind);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    ObjectSearch s;
    QCOMPARE(objectSearchFromFields(scope, key, kind, text, &s), accepted);
    if (accepted) {
        QString sql;
        QVariantList binds;
        QVERIFY(s.statement(&sql, &binds));
        QVERIFY(!sql.contains(QLatin1Char('\'')));
        // Every string contains the empty string, so an empty key is left out of the check. "Name"
        // may appear because it is a real column; any other accepted key here must be among the
        // bound values only.
        if (!key.isEmpty())
            QVERIFY(!sql.contains(key) || key == QLatin1String("Name"));
    }
}

// Supplies main() with a core application and no GUI, which is enough as the tests work on strings
// alone. The moc file is included after it because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestSearchParser)
#include "tst_objectkeep_searchparser.moc"
