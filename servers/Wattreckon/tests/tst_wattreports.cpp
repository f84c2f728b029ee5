// The metering reports on row tables of the test database, with answers computed by hand and
// decoded field by field; a few answers compared byte for byte (stream version 12, UTC).

#include "servers/Wattreckon/reports.h"

#include "common/records.h"
#include "testsupport/testdb.h"

#include <QtTest>

#include <functional>

namespace {

// Rows and request windows share this date by default. eventLog(), the series cases and the stamp
// expected in tariffs() spell out 2014-05-06 themselves, so changing it here means changing those
// texts as well.
const QString kDay = QStringLiteral("2014-05-06");

// Builds a request by letting the caller write into a stream that already has its version set.
// Qt_4_6 is stream version 12, and the cases set the same version before they read an answer. With
// Qt's default version QDateTime and QVariant values would be laid out differently.
QByteArray stream12(const std::function<void(QDataStream&)>& fill)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_6);
    fill(out);
    return bytes;
}

// Gives the 32-bit epoch seconds that requests and answers carry. The text is read as local time,
// which main() fixes to UTC, so "10:00" on kDay becomes 1399370400.
qint32 at(const QString& hhmm, const QString& day = kDay)
{
    return qint32(QDateTime::fromString(day + QLatin1Char(' ') + hhmm, QStringLiteral("yyyy-MM-dd hh:mm")).toSecsSinceEpoch());
}

// Rows "object time pwr [status] [r]" separated by ';'. A time "hh:mm" is on kDay, "T hh:mm" today,
// "@-90" that many minutes from now.
void insertRows(TestDatabase& tdb, const QString& table)
{
    for (const QString& line : table.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // simplified() folds runs of blanks, so the space after each ';' in the row texts adds no
        // empty field. A piece holding nothing but blanks is skipped below.
        QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.isEmpty() || f[0].isEmpty())
            continue;
        QString when;
        if (f[1] == QLatin1String("T")) {
            when = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd ")) + f[2];
            // Dropping the extra date field puts the reading back at f[2], where the forms with a
            // single time field have it. "101 T 08:00:00 1400" becomes 101, 08:00:00, 1400, and
            // the status and "r" that may follow stay at f[3] and f[4].
            f.removeAt(1);
        } else if (f[1].startsWith(QLatin1Char('@'))) {
            // This test has to come before the one for '-', because "@-90" contains a minus sign
            // too and would be taken for a date. Here mid(1) gives -90, that is 5400 seconds back
            // from now.
            when = QDateTime::currentDateTime().addSecs(60 * f[1].mid(1).toInt()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        } else if (f[1].contains(QLatin1Char('-'))) {
            when = f[1] + QLatin1Char(' ') + f[2];
            f.removeAt(1);
        } else {
            when = kDay + QLatin1Char(' ') + f[1];
        }
        // Status 0 marks a good reading, and the cases use other numbers for bad ones. The "r" is
        // looked for only in the fifth field, so a restored row must name its status even when
        // that is 0, as in "1000.5 0 r".
        const int status = f.size() > 3 ? f[3].toInt() : 0;
        const bool restored = f.size() > 4 && f[4] == QLatin1String("r");
        // The reading is bound as text and cast to numeric, so 1010.1 is stored exactly and not as
        // the nearest double. pwr1 is half of pwr and pwr2 a quarter, which is where expected
        // values such as 7.525 (30.1 / 4) come from. A failed QVERIFY leaves just this helper; the
        // calling case is marked as failed but runs on.
        QVERIFY(tdb.exec(QStringLiteral("INSERT INTO archive.main_arch (id_object, datetime_data, pwr, pwr1, pwr2, status, "
                                        "restored) VALUES (?, ?::timestamp, ?::numeric, ?::numeric / 2, ?::numeric / 4, ?, ?)"),
                         {f[0].toInt(), when, f[2], f[2], f[2], status, restored}));
    }
}

// Without a description the name is stored in its place. The tariff cases pass one of their own,
// because Report_10 finds its rows by a title such as "Адрес" that equals the description, while
// the name there is "addr".
void setObjectProperty(TestDatabase& tdb, int object, const QString& name, const QByteArray& value,
                 const QString& description = QString())
{
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO meter.\"Objects_property\" (\"Id_objects\", \"Name\", \"Description\", \"Value\") "
                                    "VALUES (?, ?, ?, ?)"),
                     {object, name, description.isNull() ? name : description, value}));
}

// What a single run() emitted, gathered from three signals. A refused or cancelled request shows
// as an empty list of answers, so cases check the number of answers before they decode the first
// one.
struct Outcome
{
    QList<QByteArray> answers;
    QList<QPair<int, double>> alarms;
    int tooLarge = 0;
};

// User 7 is an administrator (initTestCase); others read only the meters of their code 300.
Outcome run(TestDatabase& tdb, const QByteArray& command, const QByteArray& request, bool kernel = false,
            bool cancelFirst = false, int user = 7)
{
    Outcome o;
    // Everything is wired up before dispatch(): the open test connection is handed over, then the
    // signals are connected. The lambdas have no receiver object, so they run directly inside the
    // emit and fill o before dispatch() returns. They hold references to locals, which is fine
    // because r goes away together with o's scope.
    Reports r(command, request, user, MeterDbSettings(), kernel);
    r.useConnection(tdb.db());
    // A QCOMPARE that fails in here returns from the lambda, so an answer with the wrong command
    // or user id is not appended and the case then also misses it in o.answers.
    QObject::connect(&r, &Reports::sendData, [&](QByteArray c, QByteArray a, int id) {
        QCOMPARE(c, command);
        QCOMPARE(id, user);
        o.answers.append(a);
    });
    QObject::connect(&r, &Reports::senNebalans, [&](bool alarm, int object, double percent) {
        QVERIFY(alarm);
        o.alarms.append(qMakePair(object, percent));
    });
    QObject::connect(&r, &Reports::answerTooLarge, [&](QByteArray, int) { ++o.tooLarge; });
    if (cancelFirst)
        r.cancelled();
    r.dispatch();
    return o;
}

// Reads the "key:value" texts of the expected columns: "0:10 1:0" becomes {0: 10.0, 1: 0.0}, and
// an empty text an empty map.
QMap<int, double> parseMap(const QString& text)
{
    QMap<int, double> m;
    for (const QString& p : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        m.insert(p.section(QLatin1Char(':'), 0, 0).toInt(), p.section(QLatin1Char(':'), 1).toDouble());
    return m;
}

// Collected in a QMultiMap because one parent may have several children, and the duplicates
// survive the conversion to QMap on return. "0:11 0:11 0:12" keeps three entries under key 0;
// inserting into a plain QMap would leave just 12.
QMap<int, int> parseChildren(const QString& text)
{
    QMultiMap<int, int> m;
    for (const QString& p : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        m.insert(p.section(QLatin1Char(':'), 0, 0).toInt(), p.section(QLatin1Char(':'), 1).toInt());
    return m;
}

// Layout shared by Report_7, 8, 9 and 20. The keys of the children map are positions in the
// parents list and not object ids: with parents {5, 6}, "1:12" files child 12 under object 6.
QByteArray parentsRequest(const QList<int>& parents, const QMap<int, int>& children, qint32 from, qint32 to)
{
    return stream12([&](QDataStream& s) { s << parents << children << from << to; });
}

} // namespace

// Qt Test pairs the slots by name: X_data() fills a table and X() runs once per row of it, with
// init() before and cleanup() after each run. Most cases insert rows, send one command through
// run() and decode the answer in the order it was streamed, so a change to an answer's layout has
// to be followed here field by field. decimals() and clockCorrection() need no database, which is
// why the set-up slots test isOpen().
class TstWattReports : public QObject
{
    Q_OBJECT

    TestDatabase* tdb = nullptr;

private slots:
    // One database for all cases, emptied before each.
    void initTestCase()
    {
        tdb = new TestDatabase();
        if (tdb->isOpen()) {
            // Has to come first: the two inserts below name their tables without a schema and find
            // them in meter through this path.
            tdb->exec(QStringLiteral("SET search_path TO meter, public"));
            // These users and the rights below are not among the tables that init() empties, so
            // they hold for the whole run. Of the rights, (2, 8, 103, 300) carries code 300 on
            // meter 103 but with Type 2, and readsOnlyOwnMeters() expects it to open nothing for
            // user 8.
            tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES "
                                     "(7, 'admin', true), (8, 'reader', false), (9, 'reader of 0', false)"));
            // User 8 reads meter 101 (code 300) and holds another code on 103; user 9 reads 101
            // and holds code 300 on object 0, the server itself, which gives him nothing.
            tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", "
                                     "\"Id_PersProp\") VALUES (1, 8, 101, 300), (1, 8, 103, 301), (2, 8, 103, 300), "
                                     "(1, 9, 101, 300), (1, 9, 0, 300)"));
        }
    }
    void cleanupTestCase()
    {
        delete tdb;
        tdb = nullptr;
    }
    void init()
    {
        // Runs before each data row as well, so rows that reuse objects 5, 7 or 11 don't see each
        // other's readings. A new case that writes to another table has to add that table here.
        if (tdb->isOpen())
            tdb->exec(QStringLiteral("TRUNCATE archive.main_arch, archive.time_arch, archive.main_logs, "
                                     "meter.\"Objects_property\""));
    }
    // The answer limit is a static setting that outlives a single Reports object. It is put back
    // here and not at the end of limitsAndCancel(), because a failed check there returns early,
    // while cleanup() still runs.
    void cleanup() { Reports::setAnswerLimit(Reports::MaxAnswerBytes); }

    void decimals_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("difference");
        QTest::addColumn<QString>("percentLeft"); // (a - b) * 100 / a
        // The percentage is rounded to twelve decimals: 10.1 * 100 / 1010.1 is
        // 0.99990099990099..., which gives 0.999900999901.
        QTest::newRow("register step") << "1010.1" << "1000" << "10.1" << "0.999900999901";
        // 3.03 * 100 / 10.1 is exactly 30. The imbalance check compares such a result with a limit
        // of 30, where the smallest rounding error would tip it.
        QTest::newRow("share of children") << "10.1" << "7.07" << "3.03" << "30";
        QTest::newRow("small fractions") << "0.3" << "0.1" << "0.2" << "66.666666666667";
        // The difference has twenty nines, more than a double or a 64-bit integer can hold, so it
        // must be computed in decimal. The percentage, 99.999999999999999999, rounds to 100 at
        // twelve decimals.
        QTest::newRow("float's exponent form") << "1e+20" << "1" << "99999999999999999999" << "100";
        QTest::newRow("negative") << "5" << "1000" << "-995" << "-19900";
        // There is no percentage of a zero base. The empty text tells decimals() to expect an
        // invalid value instead of a number.
        QTest::newRow("zero base") << "0" << "7" << "-7" << "";
    }
    void decimals()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, difference);
        QFETCH(QString, percentLeft);
        // Both operands come from text, the exponent form included, and the results are compared
        // as text too, so trailing digits lost on the way would show.
        const MeterDecimal x = MeterDecimal::fromText(a), y = MeterDecimal::fromText(b);
        QVERIFY(x.isValid() && y.isValid());
        QCOMPARE((x - y).toText(), difference);
        QCOMPARE((x - y).toDouble(), difference.toDouble());
        const MeterDecimal p = x.percentLeft(y);
        if (percentLeft.isEmpty())
            QVERIFY(!p.isValid());
        else
            QCOMPARE(p.toText(), percentLeft);
        // Text that is not wholly a number and a null string both give an invalid value and not
        // zero.
        QVERIFY(!MeterDecimal::fromText(QStringLiteral("12a")).isValid());
        QVERIFY(!MeterDecimal::fromText(QString()).isValid());
    }

    // Consumption of parents and children: the first and the last usable reading of the window.
    void parentsAndChildren_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QList<int>>("parents");
        QTest::addColumn<QString>("children");
        QTest::addColumn<QString>("parentUse");
        QTest::addColumn<QString>("childUse");
        // 105 and 112 have a bad status without "r" and are passed over. 110 is bad but restored,
        // so it counts as the last usable reading: 110 - 100 = 10.
        QTest::newRow("bad rows passed over, restored taken")
            << "5 10:00 100; 5 10:10 105 3; 5 10:20 110 3 r; 5 10:30 112 5" << QList<int>{5} << "" << "0:10" << "";
        QTest::newRow("exact decimals")
            << "5 10:00 1000.0; 5 10:30 1010.1; 11 10:00 500; 11 10:30 507.07" << QList<int>{5} << "0:11" << "0:10.1"
            << "11:7.07";
        // The first and the last usable reading are the same row, so the consumption is 0 and the
        // parent still has its entry.
        QTest::newRow("only the first row usable") << "5 10:00 100; 5 10:30 105 3" << QList<int>{5} << "" << "0:0" << "";
        // A last reading of exactly 0 gives consumption 0 instead of -1000. The next row shows
        // that this holds for zero alone: a fall from 1000 to 5 is answered as it is, -995.
        QTest::newRow("last usable reading 0") << "5 10:00 1000; 5 10:30 0" << QList<int>{5} << "" << "0:0" << "";
        QTest::newRow("meter reset") << "5 10:00 1000; 5 10:30 5" << QList<int>{5} << "" << "0:-995" << "";
        // The window is 10:00 to 11:00 with both ends counted: 150 - 100 = 50. Taking in the rows
        // a minute outside would give 899.
        QTest::newRow("window ends included, outside rows not")
            << "5 09:59 1; 5 10:00 100; 5 11:00 150; 5 11:01 900" << QList<int>{5} << "" << "0:50" << "";
        // Parent 6 has no rows and stands at 0. Its child 12 is set to 0 as well, although its own
        // readings give 303 - 300 = 3, while child 11 under parent 5 keeps its 4.
        QTest::newRow("a parent without readings zeroes only its own children")
            << "5 10:00 1000; 5 10:30 1010; 11 10:00 500; 11 10:30 504; 12 10:00 300; 12 10:30 303"
            << QList<int>{5, 6} << "0:11 1:12" << "0:10 1:0" << "11:4 12:0";
        // Key 3 is no position in a list of one parent. Child 12 gets no consumption entry at all,
        // not even 0, but is still returned in the children map.
        QTest::newRow("child filed under no parent")
            << "5 10:00 1000; 5 10:30 1010; 11 10:00 500; 11 10:30 504; 12 10:00 1; 12 10:30 2" << QList<int>{5}
            << "0:11 3:12" << "0:10" << "11:4";
        // Child 11 has nothing but bad rows and child 12 none; both are answered with 0, so a
        // listed child under a parent with readings has an entry either way.
        QTest::newRow("child without usable rows") << "5 10:00 1; 5 10:30 2; 11 10:00 500 2; 11 10:30 504 2"
                                                    << QList<int>{5} << "0:11 0:12" << "0:1" << "11:0 12:0";
        // An empty parent list is still answered, with both consumption maps empty.
        QTest::newRow("no parents") << "5 10:00 1" << QList<int>{} << "0:11" << "" << "";
    }
    void parentsAndChildren()
    {
        REQUIRE_TEST_DB(*tdb);
        QFETCH(QString, rows);
        QFETCH(QList<int>, parents);
        QFETCH(QString, children);
        QFETCH(QString, parentUse);
        QFETCH(QString, childUse);
        insertRows(*tdb, rows);
        const QMap<int, int> childMap = parseChildren(children);
        const QByteArray request = parentsRequest(parents, childMap, at("10:00"), at("11:00"));
        const Outcome o = run(*tdb, "Report_7", request);
        QCOMPARE(o.answers.size(), 1);
        QDataStream in(o.answers[0]);
        in.setVersion(QDataStream::Qt_4_6);
        QList<int> gotParents;
        QMap<int, int> gotChildren;
        QMap<int, double> gotParentUse, gotChildUse;
        in >> gotParents >> gotChildren >> gotParentUse >> gotChildUse;
        // An Ok status shows that nothing was read past the end, and atEnd() that nothing was left
        // over; together they fix the length of the answer.
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
        QCOMPARE(gotParents, parents);
        QCOMPARE(gotChildren.values(), childMap.values());
        // The doubles are compared without tolerance. 1010.1 - 1000 worked out in doubles is
        // 10.100000000000023 and would fail against 10.1, so the report has to subtract in decimal
        // and convert last.
        QCOMPARE(gotParentUse, parseMap(parentUse));
        QCOMPARE(gotChildUse, parseMap(childUse));
        // The three commands answer alike.
        QCOMPARE(run(*tdb, "Report_8", request).answers, o.answers);
        QCOMPARE(run(*tdb, "Report_9", request).answers, o.answers);
    }

    // The imbalance check: percent of the parent's consumption its children do not account for,
    // against the parent's "norma".
    void imbalance_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("children");
        QTest::addColumn<QByteArray>("norma"); // empty: no property
        QTest::addColumn<double>("percent");   // negative: no alarm
        // The parent uses 10.1 and the child 7.07, which leaves 3.03 or exactly 30 %. The next two
        // rows put the limit at 30 and just below it: the alarm needs a share strictly above the
        // norma.
        const QString exact = "5 10:00 1000.0; 5 10:30 1010.1; 11 10:00 500; 11 10:30 507.07";
        QTest::newRow("30 % against 30: equal is no excess") << exact << "0:11" << QByteArray("30") << -1.0;
        QTest::newRow("30 % against 29.99") << exact << "0:11" << QByteArray("29.99") << 30.0;
        // The parent uses 10, the children 4 and 3, so 3 of 10 or 30 % is not accounted for. The
        // same readings serve several norma values below.
        const QString two = "5 10:00 1000; 5 10:30 1010; 11 10:00 500; 11 10:30 504; 12 10:00 300; 12 10:30 303";
        QTest::newRow("two children, norma 20") << two << "0:11 0:12" << QByteArray("20") << 30.0;
        QTest::newRow("norma 40") << two << "0:11 0:12" << QByteArray("40") << -1.0;
        // A missing norma differs from a norma of 0: without the property there is no alarm at 30
        // %, whereas the unreadable text in the next row counts as 0 and raises one.
        QTest::newRow("no norma") << two << "0:11 0:12" << QByteArray() << -1.0;
        QTest::newRow("norma not a number reads 0") << two << "0:11 0:12" << QByteArray("abc") << 30.0;
        QTest::newRow("child counted twice") << two << "0:11 0:11 0:12" << QByteArray("0") << -10.0;
        // Child 11 falls by 100. Counted as -100 it would give 1100 %, counted as 0 it would give
        // 100 %, both above the norma of 0, so the expected silence means that a falling child
        // keeps the parent from being judged.
        QTest::newRow("child reset: no share") << "5 10:00 1000; 5 10:30 1010; 11 10:00 500; 11 10:30 400"
                                               << "0:11" << QByteArray("0") << -1.0;
        // With a parent consumption of 0 there is no percentage to compare, so even a norma below
        // zero raises nothing.
        QTest::newRow("parent consumption 0") << "5 10:00 1000; 5 10:30 1000; 11 10:00 500; 11 10:30 499"
                                              << "0:11" << QByteArray("-50") << -1.0;
        QTest::newRow("parent without readings") << "11 10:00 500; 11 10:30 504" << "0:11" << QByteArray("0") << -1.0;
        // The restored 500 must be taken as the first reading. Without it child 11 would have the
        // single reading 504 and count as 0, and the share would be 70 % instead of 30 %.
        QTest::newRow("restored first child row")
            << "5 10:00 1000; 5 10:30 1010; 11 10:00 500 4 r; 11 10:30 504; 12 10:00 300; 12 10:30 303" << "0:11 0:12"
            << QByteArray("20") << 30.0;
        // A child without rows counts as 0, unlike one that falls, so the whole consumption of the
        // parent is unaccounted for: 100 %, above 99.5.
        QTest::newRow("children without rows") << "5 10:00 1000; 5 10:30 1010" << "0:11" << QByteArray("99.5") << 100.0;
    }
    void imbalance()
    {
        REQUIRE_TEST_DB(*tdb);
        QFETCH(QString, rows);
        QFETCH(QString, children);
        QFETCH(QByteArray, norma);
        QFETCH(double, percent);
        insertRows(*tdb, rows);
        if (!norma.isEmpty())
            setObjectProperty(*tdb, 5, "norma", norma);
        const QByteArray request = parentsRequest({5}, parseChildren(children), at("10:00"), at("10:40"));
        // Sent as the kernel. The result comes through the senNebalans signal alone, and the next
        // check makes sure that no answer goes out besides.
        const Outcome o = run(*tdb, "Report_20", request, true);
        QVERIFY(o.answers.isEmpty());
        if (percent == -10.0) {
            // 1000 -> 1010 with 11 counted twice: 10 - (4 + 4 + 3) = -1 -> -10 %, below 0.
            QVERIFY(o.alarms.isEmpty());
            return;
        }
        // Any negative value in the percent column means that no alarm is expected; it is not a
        // share to compare with.
        if (percent < 0) {
            QVERIFY(o.alarms.isEmpty());
        } else {
            QCOMPARE(o.alarms.size(), 1);
            QCOMPARE(o.alarms[0].first, 5);
            QCOMPARE(o.alarms[0].second, percent);
        }
        // Sent by anyone but the kernel, the check does nothing.
        QVERIFY(run(*tdb, "Report_20", request, false).alarms.isEmpty());
    }

    // The imbalance table of the last 24 hours.
    void imbalanceTable_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QList<int>>("feeders");
        QTest::addColumn<QString>("consumers");
        // The last three fields are flags written as 1 or 0. A second feeder follows after ';',
        // and a feeder without a name starts with '|'.
        QTest::addColumn<QString>("expected"); // per feeder: name|feeder|consumers|feederClean|consumersClean|restored
        // The difference is taken from the outer usable readings, 130 - 100 = 30, and a bad row
        // between them does not touch the flags.
        QTest::newRow("bad row in between") << "5 @-120 100; 5 @-90 120 2; 5 @-60 130" << QList<int>{5} << ""
                                            << "feeder five|30|0|1|1|0";
        // Both later rows are bad, which leaves 100 as first and last usable reading, hence 0. The
        // feeder still counts as clean.
        QTest::newRow("last row bad") << "5 @-120 100; 5 @-90 120 2; 5 @-60 130 2" << QList<int>{5} << ""
                                      << "feeder five|0|0|1|1|0";
        QTest::newRow("single row") << "5 @-120 100" << QList<int>{5} << "" << "feeder five|0|0|1|1|0";
        // The feeder's bad 90 is skipped and 112.5 - 100 = 12.5 is answered with feederClean still
        // set. For a consumer a bad row in the same place does clear its flag, as a later row
        // shows.
        QTest::newRow("first rows bad") << "5 @-120 90 3; 5 @-100 100; 5 @-60 112.5" << QList<int>{5} << ""
                                        << "feeder five|12.5|0|1|1|0";
        // A restored reading is used, but it clears feederClean and sets restoredTaken.
        QTest::newRow("last row restored") << "5 @-120 100; 5 @-60 130 4 r" << QList<int>{5} << ""
                                           << "feeder five|30|0|0|1|1";
        // The consumers are added up, 10.25 + 2 = 12.25. One restored reading among them is enough
        // to clear consumersClean, while the feeder's own flag stays set.
        QTest::newRow("consumers summed, one restored")
            << "5 @-120 100; 5 @-60 130; 11 @-120 10; 11 @-60 20.25; 12 @-120 5 4 r; 12 @-60 7" << QList<int>{5}
            << "0:11 0:12" << "feeder five|30|12.25|1|0|1";
        // Looking for the consumer's first usable reading meets the bad 10, clears consumersClean
        // and goes on to 15, so 20 - 15 = 5. restoredTaken was set by the feeder's restored
        // reading and must not be reset by this.
        QTest::newRow("a bad consumer row leaves restoredTaken set")
            << "5 @-120 100; 5 @-60 130 4 r; 11 @-120 10 2; 11 @-90 15; 11 @-60 20" << QList<int>{5} << "0:11"
            << "feeder five|30|5|0|0|1";
        // The search runs inwards from both ends and stops at 10 and at 20, so the bad 15 between
        // them is not met and consumersClean stays set.
        QTest::newRow("bad consumer rows the scans never reach")
            << "5 @-120 100; 5 @-60 130; 11 @-120 10; 11 @-90 15 2; 11 @-60 20" << QList<int>{5} << "0:11"
            << "feeder five|30|10|1|1|0";
        // Feeder 5 has no rows, so its consumer 11 is answered with 0 in spite of a rise of 10.
        // Feeder 6 is worked out as usual, 3 - 1 = 2 and 2 - 1 = 1. It has no name property, so
        // its name is empty.
        QTest::newRow("feeder without rows: only its own consumers 0")
            << "11 @-120 10; 11 @-60 20; 6 @-120 1; 6 @-60 3; 12 @-120 1; 12 @-60 2" << QList<int>{5, 6} << "0:11 1:12"
            << "feeder five|0|0|1|1|0;|2|1|1|1|0";
        // 1500 minutes are 25 hours. If that reading counted, the difference would be 129 instead
        // of 30.
        QTest::newRow("older than a day") << "5 @-1500 1; 5 @-120 100; 5 @-60 130" << QList<int>{5} << ""
                                          << "feeder five|30|0|1|1|0";
        QTest::newRow("no feeders") << "" << QList<int>{} << "0:11" << "";
    }
    void imbalanceTable()
    {
        REQUIRE_TEST_DB(*tdb);
        QFETCH(QString, rows);
        QFETCH(QList<int>, feeders);
        QFETCH(QString, consumers);
        QFETCH(QString, expected);
        insertRows(*tdb, rows);
        // The length is given because the text holds a zero byte, and without it QByteArray would
        // stop there. The 16 bytes reach the table whole, and the report is expected to cut the
        // name at the zero.
        setObjectProperty(*tdb, 5, "name", QByteArray("feeder five\0junk", 16));
        // The request carries no window; the report counts back from the present moment. That is
        // why the rows of this table are given as minutes from now.
        const Outcome o = run(*tdb, "Report_2", stream12([&](QDataStream& s) { s << feeders << parseChildren(consumers); }));
        QCOMPARE(o.answers.size(), 1);
        QDataStream in(o.answers[0]);
        in.setVersion(QDataStream::Qt_4_6);
        qint32 n = -1;
        in >> n;
        QCOMPARE(n, feeders.size());
        for (const QString& line : expected.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('|'));
            ZNebalans_Data d;
            in >> d;
            QCOMPARE(d.name, f[0]);
            QCOMPARE(d.feederDelta, f[1].toDouble());
            QCOMPARE(d.consumersDelta, f[2].toDouble());
            QCOMPARE(d.feederClean, f[3] == "1");
            QCOMPARE(d.consumersClean, f[4] == "1");
            QCOMPARE(d.restoredTaken, f[5] == "1");
        }
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
    }

    // Interval consumption between the reference object's own reading instants.
    void intervals_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QList<int>>("objects");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected"); // flags "ref others restored", then "ref/others/hh:mm" per entry
        // The first interval runs from 10:00 to 10:30: the reference rises by 10, object 2 by 5
        // and object 3 by 0.5, which gives "10/5.5/10:30". The other two follow the same way.
        const QString steady = "1 10:00 100; 1 10:30 110; 1 11:00 125; 1 11:30 130; "
                               "2 10:00 50; 2 10:30 55; 2 11:00 58; 2 11:30 60; 3 10:00 1; 3 10:30 1.5; 3 11:00 2; 3 11:30 2.25";
        QTest::newRow("three steps") << steady << QList<int>{1, 2, 3} << 1800
                                     << "1 1 0;10/5.5/10:30;15/3.5/11:00;5/2.25/11:30";
        // The reference has no reading at 10:30, so no interval ends there. The first one
        // stretches from 10:00 to 11:00, 125 - 100 = 25 against 58 - 50 = 8, and the entry carries
        // the closing time 11:00.
        QTest::newRow("interval without reference readings")
            << "1 10:00 100; 1 11:00 125; 1 11:30 130; 2 10:00 50; 2 11:00 58; 2 11:30 60" << QList<int>{1, 2} << 1800
            << "1 1 0;25/8/11:00;5/2/11:30";
        // Object 2 is bad at 10:00 and at 09:30, so the search goes back to 40 at 09:00, before
        // the requested window: 55 - 40 = 15. Such a substitute clears the flag of the others.
        QTest::newRow("other bad at opening takes the last usable reading before it")
            << "1 10:00 100; 1 10:30 110; 2 09:00 40; 2 09:30 45 3; 2 10:00 50 3; 2 10:30 55" << QList<int>{1, 2} << 1800
            << "1 0 0;10/15/10:30";
        // At the closing instant there is no substitute: the object adds 0 to that interval and
        // clears the flag of the others, and the interval itself stays in the answer.
        QTest::newRow("other missing at closing adds 0")
            << "1 10:00 100; 1 10:30 110; 2 10:00 50" << QList<int>{1, 2} << 1800 << "1 0 0;10/0/10:30";
        QTest::newRow("other without any usable reading adds 0")
            << "1 10:00 100; 1 10:30 110; 2 10:30 55" << QList<int>{1, 2} << 1800 << "1 0 0;10/0/10:30";
        // A restored reading is used in the sum, but clears the flag of the side it belongs to and
        // sets the third flag. The next row shows the same for another object than the reference.
        QTest::newRow("reference restored at closing")
            << "1 10:00 100; 1 10:30 110 4 r; 2 10:00 50; 2 10:30 55" << QList<int>{1, 2} << 1800 << "0 1 1;10/5/10:30";
        QTest::newRow("other restored") << "1 10:00 100; 1 10:30 110; 2 10:00 50 4 r; 2 10:30 55" << QList<int>{1, 2}
                                        << 1800 << "1 0 1;10/5/10:30";
        // A closing reading of 0 adds 0 instead of -50 and leaves all flags as they were.
        QTest::newRow("closing reading reset") << "1 10:00 100; 1 10:30 110; 2 10:00 50; 2 10:30 0" << QList<int>{1, 2}
                                               << 1800 << "1 1 0;10/0/10:30";
        // From here on the rows ask for something that has no intervals to compute: a step of zero
        // or below, no object besides the reference, or too many steps. They are still answered,
        // with a count of 0 and the flags in their starting state.
        QTest::newRow("step 0") << steady << QList<int>{1, 2} << 0 << "1 1 0";
        QTest::newRow("negative step") << steady << QList<int>{1, 2} << -1800 << "1 1 0";
        QTest::newRow("reference only") << steady << QList<int>{1} << 1800 << "1 1 0";
        // -2 is no step to send but a mark that intervals() turns into a one-second step and a
        // window starting at 0.
        QTest::newRow("too many intervals") << steady << QList<int>{1, 2} << -2 << "1 1 0";
    }
    void intervals()
    {
        REQUIRE_TEST_DB(*tdb);
        QFETCH(QString, rows);
        QFETCH(QList<int>, objects);
        QFETCH(int, step);
        QFETCH(QString, expected);
        insertRows(*tdb, rows);
        qint32 from = at("10:00"), to = at("11:30");
        if (step == -2) { // a second-long step over 68 years
            step = 1;
            // Up to 11:30 on kDay this window holds 1399375800 steps. The report has to turn it
            // down from the numbers alone and answer with no entries, not walk through it.
            from = 0;
        }
        const Outcome o = run(*tdb, "Report_3", stream12([&](QDataStream& s) {
                                  // The first id in the list is the reference object, whose
                                  // reading instants bound the intervals; the ids after it are
                                  // summed as the others.
                                  s << from << to << qint32(objects.size());
                                  for (int id : objects)
                                      s << qint32(id);
                                  s << qint32(step);
                              }));
        QCOMPARE(o.answers.size(), 1);
        QDataStream in(o.answers[0]);
        in.setVersion(QDataStream::Qt_4_6);
        const QStringList parts = expected.split(QLatin1Char(';'));
        qint32 m = -1, reference = -1;
        // The starting values differ from what most rows expect, so a field that was not read does
        // not pass for a right one.
        bool refClean = false, othersClean = false, restored = true;
        in >> m >> refClean >> othersClean >> restored >> reference;
        QCOMPARE(m, parts.size() - 1);
        QCOMPARE(QStringLiteral("%1 %2 %3").arg(int(refClean)).arg(int(othersClean)).arg(int(restored)), parts[0]);
        QCOMPARE(reference, objects.value(0));
        for (int i = 1; i < parts.size(); ++i) {
            const QStringList f = parts[i].split(QLatin1Char('/'));
            double ref = -1, others = -1;
            qint32 closing = 0;
            in >> ref >> others >> closing;
            QCOMPARE(ref, f[0].toDouble());
            QCOMPARE(others, f[1].toDouble());
            QCOMPARE(closing, at(f[2]));
        }
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
    }

    // Last readings of today: one record per requested id.
    void lastReadings()
    {
        REQUIRE_TEST_DB(*tdb);
        // The rows cover the special cases. 103 has a good reading followed by a bad one, 104 a
        // bad one alone, 105 one at exactly midnight, and 106 is old and not asked for.
        insertRows(*tdb, "101 T 08:00:00 1400; 101 T 10:15:00 1500.5; "
                         "103 T 09:00:00 1490; 103 T 11:00:00 1495 2; "
                         "104 T 11:00:00 1600 2; 105 T 00:00:00 7; 106 2000-01-01 10:00:00 10");
        // 102 has no rows, and 101 is asked for twice to show that the records follow the request
        // one for one, repeats included.
        const QList<int> ids{101, 102, 103, 104, 105, 101};
        // A meter without data is stamped with the time of the request. The moment before the call
        // gives the lower bound for that stamp, and a minute is allowed above it.
        const qint32 before = qint32(QDateTime::currentSecsSinceEpoch());
        const Outcome o = run(*tdb, "Report_0", stream12([&](QDataStream& s) {
                                  s << qint32(ids.size());
                                  for (int id : ids)
                                      s << qint32(id);
                              }));
        QCOMPARE(o.answers.size(), 1);
        QDataStream in(o.answers[0]);
        in.setVersion(QDataStream::Qt_4_6);
        qint32 n = 0;
        in >> n;
        QCOMPARE(n, ids.size());
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd "));
        auto t = [&](const QString& hms) {
            return qint32(QDateTime::fromString(today + hms, QStringLiteral("yyyy-MM-dd hh:mm:ss")).toSecsSinceEpoch());
        };
        struct Want
        {
            qint32 id;
            double pwr;
            qint32 time; // 0: now
            qint32 status;
        };
        // 103 is answered with the good 1490 of 09:00, yet with status 2 and not the 0 of that
        // row. 104 has no good reading, so the bad 1600 is given with its status. 105 counts as a
        // meter without data, because a reading at 00:00:00 is not taken: -1, the present time,
        // status 1.
        const QList<Want> want{{101, 1500.5, t("10:15:00"), 0}, {102, -1, 0, 1},    {103, 1490, t("09:00:00"), 2},
                               {104, 1600, t("11:00:00"), 2},   {105, -1, 0, 1},    {101, 1500.5, t("10:15:00"), 0}};
        for (const Want& w : want) {
            qint32 id = 0, time = 0, status = 0;
            double pwr = 0, pwr1 = 0, pwr2 = 0;
            in >> id >> pwr >> pwr1 >> pwr2 >> time >> status;
            QCOMPARE(id, w.id);
            QCOMPARE(pwr, w.pwr);
            // The halves and quarters are the ones insertRows() stored; without data all three
            // values are -1.
            QCOMPARE(pwr1, w.pwr < 0 ? -1.0 : w.pwr / 2);
            QCOMPARE(pwr2, w.pwr < 0 ? -1.0 : w.pwr / 4);
            if (w.time)
                QCOMPARE(time, w.time);
            else
                QVERIFY(time >= before && time <= before + 60);
            QCOMPARE(status, w.status);
        }
        QVERIFY(in.atEnd());
        // A request for no meters is answered with a bare count of zero, four bytes.
        const Outcome empty = run(*tdb, "Report_0", stream12([](QDataStream& s) { s << qint32(0); }));
        QCOMPARE(empty.answers, QList<QByteArray>{QByteArray::fromHex("00000000")});
    }

    // A user who is no administrator: meter 101 (code 300) as it is, meter 103 (only other codes)
    // as a meter without data; its event lines are not listed, nor the server's own (source 0),
    // which name other sites' meters and the sites' addresses.
    void readsOnlyOwnMeters_data()
    {
        // readsOnlyOwnMeterCards() uses this table too, so a new user here is tried against
        // readings, log lines and cards alike.
        QTest::addColumn<int>("user");
        QTest::addColumn<bool>("sees103");
        QTest::newRow("administrator") << 7 << true;
        QTest::newRow("user with code 300 on 101 only") << 8 << false;
        QTest::newRow("user with code 300 on 101 and on object 0") << 9 << false;
    }
    void readsOnlyOwnMeters()
    {
        REQUIRE_TEST_DB(*tdb);
        QFETCH(int, user);
        QFETCH(bool, sees103);
        insertRows(*tdb, "101 T 08:00:00 1400; 103 T 09:00:00 1490");
        const Outcome o = run(*tdb, "Report_0", stream12([](QDataStream& s) { s << qint32(2) << qint32(101) << qint32(103); }),
                              false, false, user);
        QCOMPARE(o.answers.size(), 1);
        QDataStream in(o.answers[0]);
        in.setVersion(QDataStream::Qt_4_6);
        qint32 n = 0;
        in >> n;
        QCOMPARE(n, 2);
        // The refused meter keeps its place and gets -1 with status 1, just as a meter without
        // rows does, so the answer does not tell the two apart.
        for (const double want : {1400.0, sees103 ? 1490.0 : -1.0}) {
            qint32 id = 0, time = 0, status = 0;
            double pwr = 0, pwr1 = 0, pwr2 = 0;
            in >> id >> pwr >> pwr1 >> pwr2 >> time >> status;
            QCOMPARE(pwr, want);
            QCOMPARE(status, want < 0 ? 1 : 0);
        }
        setObjectProperty(*tdb, 0, "name", "Сервер");
        setObjectProperty(*tdb, 101, "name", "101");
        setObjectProperty(*tdb, 103, "name", "103");
        // The message of each line is its source number, so the messages that come back name the
        // sources the user was shown. Sources 101 and 103 have a name property because lines of an
        // unnamed source are left out in any case.
        for (int source : {0, 101, 103})
            QVERIFY(tdb->exec("INSERT INTO archive.main_logs (datetime_write, source, type, message) "
                              "VALUES ('2014-05-06 10:10:00', ?, 0, ?)",
                              {source, QString::number(source)}));
        QList<QString> times, messages;
        const Outcome log = run(*tdb, "Report_4", stream12([](QDataStream& s) {
                                    s << QList<int>{0, 101, 103} << at("10:00") << at("11:00");
                                }),
                                false, false, user);
        // value(0) gives an empty array when nothing was answered. The lists then stay empty and
        // the comparison fails, where an index would stop the whole program.
        QDataStream l(log.answers.value(0));
        l.setVersion(QDataStream::Qt_4_6);
        l >> times >> messages;
        // The flag stands for the administrator here, who also gets the server's line "0". User 9
        // has code 300 on object 0 and must still see "101" alone.
        QCOMPARE(messages, sees103 ? (QList<QString>{"0", "101", "103"}) : (QList<QString>{"101"}));
    }

    // The card of meter 103 (its name, its address) stays with those who may see its data: the
    // tariff table by a property and the imbalance table's feeder names.
    void readsOnlyOwnMeterCards_data() { readsOnlyOwnMeters_data(); }
    void readsOnlyOwnMeterCards()
    {
        REQUIRE_TEST_DB(*tdb);
        QFETCH(int, user);
        QFETCH(bool, sees103);
        for (int meter : {101, 103}) {
            setObjectProperty(*tdb, meter, "name", "meter " + QByteArray::number(meter));
            setObjectProperty(*tdb, meter, "addr", "street " + QByteArray::number(meter), "Адрес");
        }
        const Outcome tariff = run(*tdb, "Report_10", stream12([](QDataStream& s) {
                                       s << QList<int>{101, 103} << QMap<int, QString>{{0, "Адрес"}} << at("10:00")
                                         << at("11:30") << true << qint32(0);
                                   }),
                                   false, false, user);
        QCOMPARE(tariff.answers.size(), 1);
        QDataStream t(tariff.answers[0]);
        t.setVersion(QDataStream::Qt_4_6);
        QList<int> objects;
        quint32 rowCount = 0;
        t >> objects >> rowCount;
        QStringList addresses;
        for (quint32 i = 0; i < rowCount && t.status() == QDataStream::Ok; ++i) {
            qint32 object = 0;
            ZProp p;
            t >> object >> p;
            // Rows without a value are passed over: what matters is that no address of meter 103
            // comes out, not whether the table has an empty row for it.
            if (!p.value.isEmpty())
                addresses << QStringLiteral("%1:%2").arg(object).arg(p.value);
        }
        // The answer puts the greatest object first, so the texts are sorted before they are
        // compared.
        addresses.sort();
        QCOMPARE(addresses.join(';'), sees103 ? QString("101:street 101;103:street 103") : QString("101:street 101"));

        const Outcome imbalance = run(*tdb, "Report_2", stream12([](QDataStream& s) {
                                          s << QList<int>{101, 103} << QMap<int, int>();
                                      }),
                                      false, false, user);
        QCOMPARE(imbalance.answers.size(), 1);
        QDataStream b(imbalance.answers[0]);
        b.setVersion(QDataStream::Qt_4_6);
        qint32 n = 0;
        b >> n;
        // A feeder the user may not read is still counted and has its record; what is withheld is
        // the name.
        QCOMPARE(n, 2);
        QStringList names;
        for (int i = 0; i < n; ++i) {
            ZNebalans_Data d;
            b >> d;
            names << d.name;
        }
        QCOMPARE(names, (QStringList{"meter 101", sees103 ? "meter 103" : ""}));
    }

    // Start and end readings, byte for byte.
    void startAndEnd()
    {
        REQUIRE_TEST_DB(*tdb);
        // 102 has its reading an hour before the window and counts as having none. 104 closes
        // exactly at 11:00, which is still inside: 1 to 1.25.
        insertRows(*tdb, "101 10:00 100.5 3 r; 101 10:30 99; 102 09:00 1; 103 10:00 7; 104 10:00 1; 104 11:00 1.25");
        const QByteArray request = stream12([](QDataStream& s) {
            s << at("10:00") << at("11:00") << qint32(4) << qint32(101) << qint32(102) << qint32(103) << qint32(104);
        });
        // A record has 25 bytes: the id, the start and end reading as doubles, the restored flag
        // and the status. For 101 the later 99 lies below the opening 100.5, so the end is
        // answered as 100.5; the flag and status 3 come from the restored first row.
        const QByteArray golden = QByteArray::fromHex(
            "00000004"
            "00000065" "4059200000000000" "4059200000000000" "01" "00000003" // 100.5 .. 99 ends at 100.5
            "00000066" "bff0000000000000" "bff0000000000000" "00" "00000001" // none: -1, -1, false, 1
            "00000067" "401c000000000000" "401c000000000000" "00" "00000000" // one reading
            "00000068" "3ff0000000000000" "3ff4000000000000" "00" "00000000");
        for (const QByteArray& command : {QByteArray("Report_1"), QByteArray("Report_5")}) {
            const Outcome o = run(*tdb, command, request);
            QCOMPARE(o.answers.size(), 1);
            QCOMPARE(o.answers[0].toHex(), golden.toHex());
        }
        // A negative count is not refused: it comes back as it was sent, -3 as fffffffd, with no
        // records after it.
        const Outcome negative = run(*tdb, "Report_1", stream12([](QDataStream& s) { s << qint32(0) << qint32(1) << qint32(-3); }));
        QCOMPARE(negative.answers, QList<QByteArray>{QByteArray::fromHex("fffffffd")});
        // A count the request cannot hold is refused, not read as zeros.
        QVERIFY(run(*tdb, "Report_1", stream12([](QDataStream& s) { s << qint32(0) << qint32(1) << qint32(1000000); }))
                    .answers.isEmpty());
    }

    // Reading series: every reading, the first minute of each hour, one a day, or the fill.
    void series_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("expected"); // "object:pwr@time" per entry in answer order, "object:-" empty
        // 11:00 is inserted before 10:59, so the right order in the answer cannot come from the
        // order of the rows. Mode 1 keeps the readings whose minute is 0, 10:00:05 and 11:00:00.
        // Object 8 has no readings and comes first, because the entries run from the greatest
        // object down.
        const QString hours = "7 2014-05-06 10:00:05 1; 7 2014-05-06 10:05:00 2; 7 2014-05-06 11:00:00 3; 7 2014-05-06 10:59:00 2.5";
        QTest::newRow("every reading") << hours << 2 << "2014-05-06 00:00:00"
                                       << "8:? 7:1@10:00:05 7:2@10:05:00 7:2.5@10:59:00 7:3@11:00:00";
        QTest::newRow("first minute of each hour") << hours << 1 << "2014-05-06 00:00:00" << "8:? 7:1@10:00:05 7:3@11:00:00";
        const QString days = "7 2014-03-03 10:00:00 1; 7 2014-03-03 12:00:00 2; 7 2014-03-04 10:00:00 3; 7 2014-03-05 10:00:00 4";
        // A day is given by its newest reading, so 3 March yields 2 at 12:00 and not 1. 5 March is
        // the last day with readings and has no entry of its own.
        QTest::newRow("one a day") << days << 0 << "2014-03-03 00:00:00" << "8:? 7:2@12:00:00 7:3@10:00:00";
        // Starting two days early adds a single empty entry for the first day; 2 March, which is
        // empty too, adds none.
        QTest::newRow("one a day, first day empty") << days << 0 << "2014-03-01 00:00:00"
                                                    << "8:? 7:- 7:2@12:00:00 7:3@10:00:00";
        // Neither object has a reading in the window. Object 7 falls back to 9, since the newer 10
        // is bad, and object 8 to a reading from 2015, after the end of the window.
        QTest::newRow("no reading: newest good one of any time")
            << "7 2014-01-01 10:00:00 9; 7 2014-01-02 10:00:00 10 2; 8 2015-01-01 10:00:00 11" << 2
            << "2014-05-06 00:00:00" << "8:11@10:00:00 7:9@10:00:00";
        // Mode 3 picks no readings from the window, so object 7 too is answered by its newest good
        // reading, 3 at 11:00.
        QTest::newRow("mode 3: fill only") << hours << 3 << "2014-05-06 00:00:00" << "8:? 7:3@11:00:00";
    }
    void series()
    {
        REQUIRE_TEST_DB(*tdb);
        QFETCH(QString, rows);
        QFETCH(int, mode);
        QFETCH(QString, from);
        QFETCH(QString, expected);
        insertRows(*tdb, rows);
        const QList<int> objects{7, 8};
        const QDateTime f = QDateTime::fromString(from, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        const QDateTime t = f.addDays(10);
        const Outcome o = run(*tdb, "Report_6", stream12([&](QDataStream& s) { s << objects << qint32(mode) << f << t; }));
        QCOMPARE(o.answers.size(), 1);
        QDataStream in(o.answers[0]);
        in.setVersion(QDataStream::Qt_4_6);
        QList<int> gotObjects;
        quint32 count = 0;
        in >> gotObjects >> count;
        QCOMPARE(gotObjects, objects);
        const QStringList want = expected.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(int(count), want.size());
        for (const QString& w : want) {
            qint32 object = 0;
            QList<QVariant> values;
            in >> object >> values;
            QCOMPARE(QString::number(object), w.section(QLatin1Char(':'), 0, 0));
            // The three endings stand for different answers: '-' is an entry with an empty list,
            // '?' one with six invalid values, and anything else a reading with its time.
            if (w.endsWith(QLatin1Char('-'))) {
                QVERIFY(values.isEmpty());
                continue;
            }
            if (w.endsWith(QLatin1Char('?'))) { // no good reading at all: six empty values
                QCOMPARE(values.size(), 6);
                for (const QVariant& v : values)
                    QVERIFY(!v.isValid());
                continue;
            }
            QCOMPARE(values.size(), 6);
            QCOMPARE(values[0].toDouble(), w.section(QLatin1Char(':'), 1).section(QLatin1Char('@'), 0, 0).toDouble());
            // Just the time of day is compared. The full date and time of an entry are checked in
            // seriesGoldenBytes().
            QCOMPARE(values[3].toDateTime().time().toString(QStringLiteral("hh:mm:ss")), w.section(QLatin1Char('@'), 1));
        }
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
    }

    // One series entry byte for byte: QVariant doubles, a 32-bit QDate, the int and the bool.
    void seriesGoldenBytes()
    {
        REQUIRE_TEST_DB(*tdb);
        insertRows(*tdb, "7 2014-05-06 10:00:00 1000.5 0 r");
        const QDateTime f(QDate(2014, 5, 6), QTime(0, 0));
        const Outcome o = run(*tdb, "Report_6", stream12([&](QDataStream& s) {
                                  s << QList<int>{7} << qint32(2) << f << f.addDays(1);
                              }));
        QCOMPARE(o.answers.size(), 1);
        // In front of each value stand its QVariant type number in four bytes and a null flag in
        // one: 6 for a double, 0x10 for a QDateTime, 2 for an int and 1 for a bool. The time
        // 02255100 is 36000000 ms after midnight, that is 10:00.
        const QByteArray golden = QByteArray::fromHex(
            "00000001" "00000007"             // objects
            "00000001" "00000007" "00000006" // one entry: object 7, six values
            "0000000600" "408f440000000000"   // pwr 1000.5
            "0000000600" "407f440000000000"   // pwr1 500.25
            "0000000600" "406f440000000000"   // pwr2 250.125
            "0000001000" "00257cd0" "02255100" "ff" // 2014-05-06 10:00:00 local (UTC here): julian day, ms, local
            "0000000200" "00000000"           // status 0
            "0000000100" "01");               // restored
        QCOMPARE(o.answers[0].toHex(), golden.toHex());
    }

    void eventLog()
    {
        REQUIRE_TEST_DB(*tdb);
        setObjectProperty(*tdb, 0, "name", "Сервер");
        setObjectProperty(*tdb, 5, "name", "Фидер 5");
        // The lines at exactly 10:00:00 and 11:00:00 fall outside, as both ends of the window are
        // left out. The half second in 10:00:01.5 is cut off in the answer.
        for (const auto& row : QList<QStringList>{{"2014-05-06 10:00:00", "5", "at the start"},
                                                  {"2014-05-06 10:00:01.5", "5", "first"},
                                                  {"2014-05-06 10:30:00", "0", "server"},
                                                  {"2014-05-06 10:40:00", "6", "no name"},
                                                  {"2014-05-06 10:50:00", "5", "second"},
                                                  {"2014-05-06 11:00:00", "5", "at the end"}})
            QVERIFY(tdb->exec("INSERT INTO archive.main_logs (datetime_write, source, type, message) VALUES (?::timestamp, ?, 0, ?)",
                              {row[0], row[1].toInt(), row[2]}));
        // Returns the four lists of the answer, which run in parallel: time, message, name of the
        // source and its id. The window ends at 11:00 in all calls, and the callers move its
        // start.
        auto ask = [&](const QList<int>& sources, const QString& from) {
            const Outcome o = run(*tdb, "Report_4", stream12([&](QDataStream& s) { s << sources << at(from) << at("11:00"); }));
            QList<QString> times, messages;
            QList<QByteArray> names;
            QList<int> ids;
            QDataStream in(o.answers.value(0));
            in.setVersion(QDataStream::Qt_4_6);
            in >> times >> messages >> names >> ids;
            return std::make_tuple(times, messages, names, ids);
        };
        const auto [times, messages, names, ids] = ask({5, 6}, "10:00");
        // Source 6 was asked for too, but it has no name property and its line "no name" is
        // missing from the answer. The server's line is missing because source 0 was not in the
        // list.
        QCOMPARE(times, (QList<QString>{"2014-05-06T10:00:01", "2014-05-06T10:50:00"}));
        QCOMPARE(messages, (QList<QString>{"first", "second"}));
        QCOMPARE(names, (QList<QByteArray>{QString("Фидер 5").toUtf8(), QString("Фидер 5").toUtf8()}));
        QCOMPARE(ids, (QList<int>{5, 5}));
        // An empty source list asks for the server's own lines, source 0.
        QCOMPARE(std::get<1>(ask({}, "10:00")), QList<QString>{"server"});
        // Between 10:55 and 11:00 nothing is left, since the line at 11:00:00 is outside. An empty
        // result is told by a single "-1" in the first three lists, while the list of ids stays
        // empty.
        const auto none = ask({5}, "10:55");
        QCOMPARE(std::get<0>(none), QList<QString>{"-1"});
        QCOMPARE(std::get<1>(none), QList<QString>{"-1"});
        QCOMPARE(std::get<2>(none), QList<QByteArray>{"-1"});
        QVERIFY(std::get<3>(none).isEmpty());
    }

    void clockCorrection_data()
    {
        QTest::addColumn<QString>("difference");
        QTest::addColumn<QString>("correction");
        // Up to five seconds either way need no correction, the -5 s of the next row included.
        // Beyond that the five seconds are taken off: 7 s gives 2 s and a minute gives 55 s.
        QTest::newRow("3 s") << "00:00:03" << "00:00:00";
        QTest::newRow("-5 s") << "-00:00:05" << "00:00:00";
        QTest::newRow("none") << "00:00:00" << "00:00:00";
        QTest::newRow("7 s") << "00:00:07" << "00:00:02";
        QTest::newRow("a minute") << "00:01:00" << "00:00:55";
        QTest::newRow("a day and 3 s: the rule takes whole texts only") << "1 day 00:00:03" << "";
        QTest::newRow("a fraction") << "00:00:03.5" << "";
        // An empty difference gives an empty correction, as do the two texts above that are not
        // plain hh:mm:ss, and not "00:00:00", which would say that the clock is right.
        QTest::newRow("null") << "" << "";
    }
    void clockCorrection()
    {
        QFETCH(QString, difference);
        QFETCH(QString, correction);
        QCOMPARE(Reports::clockCorrection(difference), correction);
    }

    void clockReport()
    {
        REQUIRE_TEST_DB(*tdb);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Stores r as time_r and a time_c that lies offset seconds earlier, so the offset is the
        // difference the report finds. For r 08:00:00 and offset 7, time_c is 07:59:53.
        auto clock = [&](int object, const QString& r, int offset) {
            QVERIFY(tdb->exec("INSERT INTO archive.time_arch (id_object, time_c, time_r) VALUES (?, ?::timestamp - "
                              "make_interval(secs => ?), ?::timestamp)",
                              {object, r, offset, r}));
        };
        // Object 1 has two rows today, and the maps keep the later one: 60 s off, corrected by 55.
        // Object 3 has none today and falls back to its newest row, the one of 6 May with
        // difference 0, although the older one is inserted after it. Object 4 has no rows.
        clock(1, today + " 08:00:00", 7);
        clock(1, today + " 09:00:00", 60);
        clock(2, today + " 08:30:00", -3);
        clock(3, "2014-05-06 10:00:00", 0);
        clock(3, "2014-05-05 10:00:00", 100);
        const Outcome o = run(*tdb, "Report_11", stream12([](QDataStream& s) {
                                  s << qint32(4) << qint32(1) << qint32(2) << qint32(3) << qint32(4);
                              }));
        QCOMPARE(o.answers.size(), 1);
        QDataStream in(o.answers[0]);
        in.setVersion(QDataStream::Qt_4_6);
        qint32 n = 0;
        in >> n;
        // This counts the ids that follow and does not repeat the request: three rows of today and
        // one fallback make 4, while object 4 adds nothing.
        QCOMPARE(n, 4);
        QList<qint32> ids;
        for (int i = 0; i < n; ++i) {
            qint32 v = 0;
            in >> v;
            ids << v;
        }
        QMap<int, QString> corrections;
        QMap<int, QDateTime> readAt;
        in >> corrections >> readAt;
        QVERIFY(in.atEnd());
        // Today's rows in time order (1 twice), then the fallbacks in request order.
        QCOMPARE(ids, (QList<qint32>{1, 2, 1, 3}));
        QCOMPARE(corrections, (QMap<int, QString>{{1, "00:00:55"}, {2, "00:00:00"}, {3, "00:00:00"}}));
        QCOMPARE(readAt.value(1).toString("yyyy-MM-dd hh:mm:ss"), today + " 09:00:00");
        QCOMPARE(readAt.value(3).toString("yyyy-MM-dd hh:mm:ss"), QString("2014-05-06 10:00:00"));
        QVERIFY(!readAt.contains(4));
    }

    // Tariff consumption: the table by titles.
    void tariffs_data()
    {
        QTest::addColumn<QString>("titles"); // key=title|...
        QTest::addColumn<bool>("period");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("expected"); // rows "object:description:value:total:tariff1:tariff2" ';'-separated
        QTest::addColumn<int>("count");
        // The title is recognised by the beginning "Суммар", which sets bit 1 of the mask. No
        // title asks for a property, so the rows come from the object list, and object 7, listed
        // twice, has two rows with 1030.1 - 1000 = 30.1. Object 9 stands at 0 although its
        // readings go from 1 to 2; it is the object without any property.
        QTest::newRow("consumption of the total, rows from the list")
            << "0=Суммарно" << true << 0 << 1 << "9:::0:0:0;8:::0:0:0;7:::30.1:0:0;7:::30.1:0:0" << 0;
        // The mask adds 1 for the total and 4 for the second tariff. "Адрес" is a property title,
        // so the rows now come from matching properties: object 7 has one row though it is listed
        // twice, and object 8, whose property is "Город", has none. The second tariff is a quarter
        // of 30.1, or 7.525.
        QTest::newRow("consumption by property")
            << "0=Суммар, кВт|1=Тариф 2|2=Адрес" << true << 0 << 5 << "7:Адрес:ул. 1:30.1:0:7.525" << 0;
        QTest::newRow("two titles with the total word count once") << "0=Суммар|1=Суммар 2" << true << 0 << 1
                                                                   << "9:::0:0:0;8:::0:0:0;7:::30.1:0:0;7:::30.1:0:0" << 0;
        // In a series the total is the reading itself. The one at 10:00:00 is left out, the bad
        // 5000 is kept, and the count gives the number of rows, 4.
        QTest::newRow("series every reading") << "0=Суммар" << false << 2 << 1
                                              << "7:::1010:0:0;7:::5000:0:0;7:::1020.1:0:0;7:::1030.1:0:0" << 4;
        // The first reading after the start is kept, 1010 at 10:30, and then the next one an hour
        // later, 1030.1 at 11:30.
        QTest::newRow("series about one an hour") << "0=Суммар" << false << 1 << 1 << "7:::1010:0:0;7:::1030.1:0:0"
                                                  << 2;
        QTest::newRow("series about one a day") << "0=Суммар" << false << 0 << 1 << "7:::1010:0:0" << 1;
        // With a step the report does not know, one row is kept but the count still says 4, so
        // here the count must not be taken for the number of rows.
        QTest::newRow("series, unknown step keeps the first row") << "0=Суммар" << false << 5 << 1 << "7:::1010:0:0"
                                                                   << 4;
    }
    void tariffs()
    {
        REQUIRE_TEST_DB(*tdb);
        QFETCH(QString, titles);
        QFETCH(bool, period);
        QFETCH(int, step);
        QFETCH(int, mask);
        QFETCH(QString, expected);
        QFETCH(int, count);
        // Object 7: four readings 30 minutes apart and a bad one (left out of the consumption, kept
        // in series, which start after the period's first second), 8 none, 9 without any property.
        insertRows(*tdb, "7 10:00 1000; 7 10:30 1010; 7 10:45 5000 3; 7 11:00 1020.1; 7 11:30 1030.1; 9 10:00 1; 9 11:00 2");
        setObjectProperty(*tdb, 7, "addr", "ул. 1", "Адрес");
        // The description "Город" matches none of the titles used here, so object 8 shows that a
        // property alone does not bring an object into the table.
        setObjectProperty(*tdb, 8, "addr", "ул. 2", "Город");
        QMap<int, QString> titleMap;
        for (const QString& t : titles.split(QLatin1Char('|')))
            titleMap.insert(t.section(QLatin1Char('='), 0, 0).toInt(), t.section(QLatin1Char('='), 1));
        const QList<int> objects{8, 7, 9, 7};
        // A series gets a window that runs a minute past the last reading at 11:30, while the
        // period ends exactly on it.
        const qint32 to = period ? at("11:30") : at("11:31");
        const Outcome o = run(*tdb, "Report_10", stream12([&](QDataStream& s) {
                                  s << objects << titleMap << at("10:00") << to << period << qint32(step);
                              }));
        QCOMPARE(o.answers.size(), 1);
        QDataStream in(o.answers[0]);
        in.setVersion(QDataStream::Qt_4_6);
        QList<int> gotObjects;
        QMap<int, QString> gotTitles;
        qint32 gotMask = -1, gotCount = -1;
        bool gotPeriod = !period;
        in >> gotObjects;
        // The rows as they stand in the stream: greatest object first, each object's rows in the
        // order they were added.
        quint32 rowCount = 0;
        in >> rowCount;
        // Kept as a list of pairs, since reading into a QMap would sort the rows by object and
        // hide the order this case checks.
        QList<QPair<int, ZProp>> rows;
        // The status is tested on each turn so that a wrong row count ends the loop at the end of
        // the data instead of appending empty rows.
        for (quint32 i = 0; i < rowCount && in.status() == QDataStream::Ok; ++i) {
            qint32 object = 0;
            ZProp p;
            in >> object >> p;
            rows.append(qMakePair(int(object), p));
        }
        in >> gotTitles >> gotMask >> gotPeriod >> gotCount;
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
        QCOMPARE(gotObjects, objects);
        QCOMPARE(gotTitles, titleMap);
        QCOMPARE(gotMask, mask);
        QCOMPARE(gotPeriod, period);
        QCOMPARE(gotCount, count);
        QStringList got;
        for (const auto& r : qAsConst(rows)) {
            const ZProp& p = r.second;
            got << QStringLiteral("%1:%2:%3:%4:%5:%6")
                       .arg(r.first)
                       .arg(p.description, p.value)
                       .arg(p.total)
                       .arg(p.tariff1)
                       .arg(p.tariff2);
            // The stamp holds the requested ends of the period, not the times of the readings
            // used. Series rows are not checked for it.
            if (period)
                QCOMPARE(p.stamp, QStringLiteral("2014-05-06 10:00:00 2014-05-06 11:30:00"));
        }
        QCOMPARE(got.join(';'), expected);
    }

    void tariffTitleLimits()
    {
        REQUIRE_TEST_DB(*tdb);
        auto ask = [&](const QMap<int, QString>& titles, bool period, qint32 from, qint32 to) {
            return run(*tdb, "Report_10", stream12([&](QDataStream& s) {
                           s << QList<int>{7} << titles << from << to << period << qint32(2);
                       }));
        };
        // Gaps in the keys are filled with empty titles, which count as property titles.
        const Outcome filled = ask({{0, "Суммар"}, {2, "Тариф 1"}}, true, 5, 5);
        QCOMPARE(filled.answers.size(), 1);
        QDataStream in(filled.answers[0]);
        in.setVersion(QDataStream::Qt_4_6);
        QList<int> objects;
        QMap<int, ZProp> rows;
        QMap<int, QString> titles;
        qint32 mask = 0;
        in >> objects >> rows >> titles >> mask;
        QVERIFY(rows.isEmpty());
        QCOMPARE(titles, (QMap<int, QString>{{0, "Суммар"}, {1, ""}, {2, "Тариф 1"}}));
        QCOMPARE(mask, 3);
        // As the gaps are filled, the greatest key decides how many titles are made. 1024 is the
        // last key that is accepted; with 1025 the request gets no answer.
        QVERIFY(ask({{0, "Суммар"}, {1025, "x"}}, true, 5, 6).answers.isEmpty());
        QCOMPARE(ask({{0, "Суммар"}, {1024, "x"}}, true, 5, 6).answers.size(), 1);
    }

    void limitsAndCancel()
    {
        REQUIRE_TEST_DB(*tdb);
        insertRows(*tdb, "7 10:00 1; 7 10:30 2");
        const QByteArray request = stream12([](QDataStream& s) { s << qint32(1) << qint32(7); });
        // Cancelled before dispatch(), a request that is otherwise in order gets no answer.
        QVERIFY(run(*tdb, "Report_0", request, false, true).answers.isEmpty());
        QVERIFY(run(*tdb, "Report_12", request).answers.isEmpty());
        // Two bytes are too few for the first 32-bit field, so the request is refused. The length
        // is given because the text begins with a zero byte.
        QVERIFY(run(*tdb, "Report_1", QByteArray("\x00\x01", 2)).answers.isEmpty());
        // The object list, the entry count and the head of the first entry already fill 8 + 4 + 8
        // = 20 bytes, so the first value goes over the limit. The answer is then dropped whole and
        // answerTooLarge is raised once. cleanup() puts the limit back.
        Reports::setAnswerLimit(20);
        const Outcome big = run(*tdb, "Report_6", stream12([](QDataStream& s) {
                                    s << QList<int>{7} << qint32(2) << QDateTime(QDate(2014, 5, 6), QTime(0, 0))
                                      << QDateTime(QDate(2014, 5, 7), QTime(0, 0));
                                }));
        QVERIFY(big.answers.isEmpty());
        QCOMPARE(big.tooLarge, 1);
    }

    void lastUsableReading()
    {
        REQUIRE_TEST_DB(*tdb);
        insertRows(*tdb, "7 09:00 240; 7 09:30 250.5 3 r; 7 10:00 260 4; 7 10:30 999; 8 09:00 1 2");
        // dispatch() is not called here: the lookup that intervals rely on works on its own once
        // the connection is set, and the empty request is not read.
        Reports r("Report_3", QByteArray(), 7, MeterDbSettings());
        r.useConnection(tdb->db());
        // The instant itself is excluded, so 999 at 10:30 does not count. 260 is bad, and 250.5 is
        // taken because it was restored. Asked for 09:30, the same lookup goes back to 240.
        QCOMPARE(r.Get_last_pwr(7, "2014-05-06 10:30:00", 7).toText(), QString("250.5"));
        QCOMPARE(r.Get_last_pwr(7, "2014-05-06 09:30:00", 7).toText(), QString("240"));
        // Before the first reading there is nothing to find, and object 8 has just a bad one. Both
        // give an invalid value, which a caller can tell from a reading of 0.
        QVERIFY(!r.Get_last_pwr(7, "2014-05-06 09:00:00", 7).isValid());
        QVERIFY(!r.Get_last_pwr(8, "2014-05-07 00:00:00", 7).isValid());
    }
};

// The time zone is set before anything converts a local time, since at() and the rows given in
// minutes from now depend on it as much as the answers do. The exit code is the one from qExec(),
// which is 0 when no case failed.
int main(int argc, char* argv[])
{
    // Answers carry times converted to UTC; the golden bytes are of a UTC server.
    qputenv("TZ", "UTC");
    QCoreApplication app(argc, argv);
    TstWattReports t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_wattreports.moc"
