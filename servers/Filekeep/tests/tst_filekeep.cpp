// The technical-control book's commands against a test database of its own (archive.gatelog made
// by the kernel itself); what it would put on the bus is kept in the test.

#include "servers/Filekeep/gatelog_server.h"
#include "servers/Filekeep/tests/gatelogtest.h"
#include "testsupport/builders.h"
#include "common/tlog.h"
#include "servers/Profilekeep/tests/capturingkernel.h"
#include "testsupport/testdb.h"
#include "testsupport/writerguards.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Tests drive it with command() and read its sent and quits lists, which grow until init() or the
// test clears them.
typedef Capturing<Gatelog_Server> Kernel;

// The defaults describe a record with all three marks in order, so a call needs to spell out only
// what its case depends on.
BookRecord rec(qint32 date, qint32 object, qint8 inOut, qint32 fuel = 10, qint32 km = 100, bool nb = true,
               bool swe = true, bool slf = true, const QString& mech = QStringLiteral("Ivanov"))
{
    BookRecord r;
    r.datePost = date;
    r.objectId = object;
    r.inOut = inOut;
    r.fuel = fuel;
    r.mileage = km;
    r.nb = nb;
    r.swe = swe;
    r.slf = slf;
    r.mechanics = mech;
    return r;
}

// What an arrival is answered with: the request's own key, then the departure's time, readings and
// marks. Object, direction and mechanic are not part of it.
QByteArray departureAnswer(qint32 key, const BookRecord& d)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << key << d.datePost << d.fuel << d.mileage << d.nb << d.swe << d.slf;
    return bytes;
}

// A request that is the mode byte alone. Mode 6 needs filter fields after it and is built in
// filteredPeriod() instead.
QByteArray modeRequest(qint8 mode)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << mode;
    return bytes;
}

} // namespace

typedef QList<BookRecord> Book;
Q_DECLARE_METATYPE(BookRecord)

class TestFilekeep : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void everyCommandIsPlaced();

    // QtTest runs the slots in the order they are declared, and this one has to stay ahead of the
    // tests that fill the table, since its Start() call is what makes it.
    void tableMadeAtStart();
    void insertNewRow_data();
    void insertNewRow();
    void filteredPeriod_data();
    void filteredPeriod();
    void latestRecords_data();
    void latestRecords();
    void wholePeriod();
    void failedQueryIsNotAnswered();
    void answerPastTheFrame_data();
    void answerPastTheFrame();
    void aboutAndQuit();

private:
    Book answerBook(const QByteArray& command);
    void store(int user, const BookRecord& r);
    void fillBook();

    // Members are destroyed in reverse order, so k goes before the directory and the database it
    // was set up from.
    TestDatabase tdb;
    QTemporaryDir dir;
    Kernel k;
    int user = 0, other = 0;
    int truck = 0, bus = 0, van = 0, nameless = 0, foreign = 0;
};

// Sets up the users, objects and rights shared by all tests; init() clears only the book's rows
// and the captured output, so these stay for the whole run.
void TestFilekeep::initTestCase()
{
    REQUIRE_TEST_DB(tdb);
    // IS NULL gives true or false, not null, so this checks that the database answers and says
    // nothing about whether the table exists.
    QVERIFY(!tdb.scalar(QStringLiteral("SELECT to_regclass('archive.gatelog') IS NULL")).isNull());
    const QString ini = dir.filePath(QStringLiteral("Filekeep.ini"));
    {
        // The inner block closes this writer, after sync() has put the keys on disk, before
        // LoadSettings reads the same path.
        QSettings s(ini, QSettings::IniFormat);
        tdb.writeBaseKeys(s);
        s.sync();
    }
    QVERIFY(k.LoadSettings(ini));
    user = TestBuild::addUserStored(tdb.db(), QStringLiteral("mech"), QStringLiteral("x"));
    other = TestBuild::addUserStored(tdb.db(), QStringLiteral("other"), QStringLiteral("x"));
    truck = TestBuild::addObject(tdb.db(), QStringLiteral("Truck 1"));
    // The underscore and the quotes in this name are there for the name filter rows of
    // filteredPeriod_data().
    bus = TestBuild::addObject(tdb.db(), QStringLiteral("Bus_7 'A'"));
    van = TestBuild::addObject(tdb.db(), QStringLiteral("Van"));
    nameless = TestBuild::addObject(tdb.db(), QStringLiteral("x"));
    // With its property row gone the object has no name but keeps its right. The period reads then
    // leave its records out, while the latest records read still lists them.
    QVERIFY(tdb.exec(QStringLiteral("DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {nameless}));
    foreign = TestBuild::addObject(tdb.db(), QStringLiteral("Truck 9"));
    // The user gets four objects and not foreign, which only the other user may observe. Records
    // of foreign in an answer would mean that the rights were not applied.
    for (int o : {truck, bus, van, nameless})
        QVERIFY(TestBuild::addRight(tdb.db(), user, o, 201));
    QVERIFY(TestBuild::addRight(tdb.db(), other, foreign, 201));
}

void TestFilekeep::tableMadeAtStart()
{
    // The table must be missing here, or the check after Start() would pass without Start() having
    // made anything.
    QVERIFY(tdb.scalar(QStringLiteral("SELECT to_regclass('archive.gatelog') IS NULL")).toBool());
    k.Start();
    QVERIFY(!tdb.scalar(QStringLiteral("SELECT to_regclass('archive.gatelog') IS NULL")).toBool());
    // Pins names, types and column order together: string_agg joins them by ordinal_position, so a
    // moved column fails as well as a renamed one.
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT string_agg(column_name || ':' || data_type, ',' ORDER BY ordinal_position) "
                                       "FROM information_schema.columns WHERE table_schema = 'archive' AND table_name = 'gatelog'"))
                 .toString(),
             QStringLiteral("id:bigint,object_id:integer,date_insert:timestamp with time zone,date_post:bigint,"
                            "in_out:integer,fuel:integer,mileage:integer,is_nb:boolean,is_swe:boolean,is_slf:boolean,"
                            "mechanics:character varying,id_connection:integer"));
    // id and date_insert are left out, so the row goes in only if the table can do without being
    // given them.
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO archive.gatelog(object_id, date_post, in_out, fuel, mileage, is_nb, is_swe, "
                                    "is_slf, mechanics, id_connection) VALUES (1, 1, 0, 0, 0, true, true, true, 'm', 1)")));
    // A second start keeps what is there.
    k.Start();
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.gatelog")).toInt(), 1);
}

// Runs before each test and each data row, so every case starts with an empty book and no captured
// answers. The table is looked for first because this also runs ahead of tableMadeAtStart(), when
// a DELETE would fail the test.
void TestFilekeep::init()
{
    if (!tdb.scalar(QStringLiteral("SELECT to_regclass('archive.gatelog') IS NULL")).toBool())
        QVERIFY(tdb.exec(QStringLiteral("DELETE FROM archive.gatelog")));
    k.sent.clear();
    k.quits.clear();
}

// Returns the decoded book if exactly one answer went out with the expected command, receiver and
// colour. Otherwise it returns one marker record, dated -1 for a wrong or missing answer and -2
// for bytes that do not decode. No answer therefore differs from an empty book, and a case
// expecting no records still requires an answer.
Book TestFilekeep::answerBook(const QByteArray& command)
{
    if (k.sent.size() != 1 || k.sent.at(0).a1 != command || k.sent.at(0).a2 != command || k.sent.at(0).id != user
        || k.sent.at(0).colour != QColor(Qt::blue))
        return Book{rec(-1, -1, -1)};
    bool ok = false;
    const Book b = readBook(k.sent.at(0).a3, &ok);
    return ok ? b : Book{rec(-2, -2, -2)};
}

// Writes past the kernel, so no right is checked and even foreign's records can be put in. A
// failed QVERIFY here marks the test as failed but returns only from this helper; the caller goes
// on.
void TestFilekeep::store(int u, const BookRecord& r)
{
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO archive.gatelog(object_id, date_post, in_out, fuel, mileage, is_nb, "
                                    "is_swe, is_slf, mechanics, id_connection) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                     {r.objectId, r.datePost, int(r.inOut), r.fuel, r.mileage, r.nb, r.swe, r.slf, r.mechanics, u}));
}

// Every kind of record the reads filter on.
void TestFilekeep::fillBook()
{
    // Among the user's records each mark is out of order exactly once: NB at 2000, SWE at 1500,
    // SLF at 2500. Filtering by one mark must therefore give a single record.
    store(user, rec(1000, truck, 0, 50, 1000, true, true, true));
    store(user, rec(2000, truck, 1, 40, 1100, false, true, true));
    store(user, rec(1500, bus, 0, 30, 500, true, false, true));
    store(user, rec(2500, bus, 1, 20, 600, true, true, false));
    store(user, rec(1200, van, 0, 70, 50, true, true, true));
    store(user, rec(1800, nameless, 0, 10, 10, true, true, true));
    // All three marks are out of order here, so this record would show up under every mark filter
    // if the rights were not applied.
    store(other, rec(1700, foreign, 0, 90, 900, false, false, false));
}

void TestFilekeep::insertNewRow_data()
{
    QTest::addColumn<QByteArray>("request");
    // Counts the whole table, records stored beforehand included: 3 is two departures plus the
    // arrival that was sent.
    QTest::addColumn<int>("rowsAfter");
    // A tag for the departure whose readings must come back; empty means that nothing may be sent.
    QTest::addColumn<QByteArray>("answer");

    // Set at run time: object ids are not known yet.
    QTest::newRow("departure is stored, not answered") << QByteArray("dep") << 1 << QByteArray();
    // With no departure to report the arrival is still stored, and the user gets no answer.
    QTest::newRow("arrival without departure") << QByteArray("arr") << 1 << QByteArray();
    QTest::newRow("arrival answers the departure") << QByteArray("arr after dep") << 3 << QByteArray("dep2");
    // Departures at 9000 and 1000 are stored in that order, then an arrival at 5000 is sent. The
    // answer is the one at 9000, so the latest time decides, not the order of storing and not
    // whether the departure precedes the arrival.
    QTest::newRow("latest departure even if later") << QByteArray("arr before later dep") << 3
                                                    << QByteArray("dep3");
    QTest::newRow("object not the user's") << QByteArray("foreign") << 0 << QByteArray();
    QTest::newRow("object of no one") << QByteArray("unknown") << 0 << QByteArray();
    QTest::newRow("negative fuel does not fit") << QByteArray("negative") << 0 << QByteArray();
    QTest::newRow("request cut short") << QByteArray("short") << 0 << QByteArray();
    QTest::newRow("mechanic name too long") << QByteArray("long name") << 0 << QByteArray();
}

void TestFilekeep::insertNewRow()
{
    QFETCH(QByteArray, request);
    QFETCH(int, rowsAfter);
    QFETCH(QByteArray, answer);
    const BookRecord dep1 = rec(1000, truck, 0, 50, 1000, true, false, true);
    const BookRecord dep2 = rec(1100, truck, 0, 45, 1010, false, true, false, QStringLiteral("Petrov"));
    const BookRecord dep3 = rec(9000, truck, 0, 30, 1200, true, true, false);
    const BookRecord arr = rec(5000, truck, 1, 20, 1500);
    QByteArray payload;
    BookRecord stored;
    // Turns the row's tag into real records, storing any earlier departures first. For refused
    // requests stored keeps its defaults, as it is not looked at.
    if (request == "dep") {
        payload = insertRequest(77, dep1);
        stored = dep1;
    } else if (request == "arr") {
        payload = insertRequest(77, arr);
        stored = arr;
    } else if (request == "arr after dep") {
        store(user, dep1);
        store(user, dep2);
        payload = insertRequest(77, arr);
        stored = arr;
    } else if (request == "arr before later dep") {
        store(user, dep3);
        store(user, dep1);
        payload = insertRequest(77, arr);
        stored = arr;
    } else if (request == "foreign") {
        payload = insertRequest(77, rec(1000, foreign, 0));
    } else if (request == "unknown") {
        payload = insertRequest(77, rec(1000, 999999, 0));
    } else if (request == "negative") {
        payload = insertRequest(77, rec(1000, truck, 0, -5));
    } else if (request == "short") {
        payload = insertRequest(77, dep1);
        // The name comes last: a 4-byte length, then 12 bytes of UTF-16 for six letters. Taking 3
        // bytes off leaves every field before it whole, so the request fails on its very last
        // read.
        payload.chop(3);
    } else if (request == "long name") {
        // A name of 101 characters has the whole record refused; it is not cut to fit.
        payload = insertRequest(77, rec(1000, truck, 0, 1, 1, true, true, true, QString(101, QLatin1Char('m'))));
    }
    // Taken after the preparatory records and before the command, so rowsAfter exceeds it only
    // where the command itself must store a record.
    const int before = tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.gatelog")).toInt();
    k.command("InsertNewRow", payload, user);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.gatelog")).toInt(), rowsAfter);
    if (rowsAfter > before) {
        // Picks the newest id, since the record just stored need not have the latest time.
        // concat_ws writes booleans as t and f and skips nulls, so a column left null would also
        // break the match. The last value ties the record to the user who sent it.
        QCOMPARE(tdb.scalar(QStringLiteral("SELECT concat_ws(',', object_id, date_post, in_out, fuel, mileage, is_nb, is_swe, "
                                           "is_slf, mechanics, id_connection) FROM archive.gatelog ORDER BY id DESC LIMIT 1"))
                     .toString(),
                 QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10")
                     .arg(stored.objectId)
                     .arg(stored.datePost)
                     .arg(stored.inOut)
                     .arg(stored.fuel)
                     .arg(stored.mileage)
                     .arg(stored.nb ? "t" : "f")
                     .arg(stored.swe ? "t" : "f")
                     .arg(stored.slf ? "t" : "f")
                     .arg(stored.mechanics)
                     .arg(user));
    }
    // Covers refused requests and stored ones with nothing to report alike: neither may send
    // anything.
    if (answer.isEmpty()) {
        QCOMPARE(k.sent.size(), 0);
        return;
    }
    QCOMPARE(k.sent.size(), 1);
    QCOMPARE(k.sent.at(0).a1, QByteArray("InsertNewRow"));
    QCOMPARE(k.sent.at(0).a2, QByteArray("InsertNewRow"));
    QCOMPARE(k.sent.at(0).id, user);
    // The key 77 must come back unchanged, followed by the departure's readings and not those of
    // the arrival just sent.
    QCOMPARE(k.sent.at(0).a3, departureAnswer(77, answer == "dep2" ? dep2 : dep3));
}

void TestFilekeep::filteredPeriod_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint32>("from");
    QTest::addColumn<qint32>("to");
    QTest::addColumn<QList<bool>>("flags"); // arrivals, departures, NB, SWE, SLF not in order
    // Compared in order, so the rows also require the answer to be sorted by time, oldest first.
    QTest::addColumn<QList<qint32>>("dates");

    const QList<bool> none{false, false, false, false, false};
    // The nameless object's 1800 and the other user's 1700 never appear.
    QTest::newRow("whole period") << QString() << 0 << 5000 << none << QList<qint32>{1000, 1200, 1500, 2000, 2500};
    // 1200 and 2000 are themselves record times, so a strict comparison at either end would lose
    // one of them.
    QTest::newRow("bounds inclusive") << QString() << 1200 << 2000 << none << QList<qint32>{1200, 1500, 2000};
    QTest::newRow("name contains") << QStringLiteral("ruck") << 0 << 5000 << none << QList<qint32>{1000, 2000};
    QTest::newRow("underscore is a wildcard") << QStringLiteral("Bus_7") << 0 << 5000 << none
                                             << QList<qint32>{1500, 2500};
    QTest::newRow("percent matches all") << QStringLiteral("%") << 0 << 5000 << none
                                         << QList<qint32>{1000, 1200, 1500, 2000, 2500};
    // The quotes belong to the text searched for, so only the bus, with its 1500 and 2500,
    // matches.
    QTest::newRow("quote is plain") << QStringLiteral("'A'") << 0 << 5000 << none << QList<qint32>{1500, 2500};
    QTest::newRow("other user's object by name") << QStringLiteral("Truck 9") << 0 << 5000 << none << QList<qint32>{};
    QTest::newRow("arrivals") << QString() << 0 << 5000 << QList<bool>{true, false, false, false, false}
                              << QList<qint32>{2000, 2500};
    QTest::newRow("departures") << QString() << 0 << 5000 << QList<bool>{false, true, false, false, false}
                                << QList<qint32>{1000, 1200, 1500};
    // Flags narrow the result together, and a record has one direction, so asking for both leaves
    // nothing.
    QTest::newRow("both directions: nothing") << QString() << 0 << 5000 << QList<bool>{true, true, false, false, false}
                                              << QList<qint32>{};
    QTest::newRow("NB not in order") << QString() << 0 << 5000 << QList<bool>{false, false, true, false, false}
                                     << QList<qint32>{2000};
    QTest::newRow("SWE not in order") << QString() << 0 << 5000 << QList<bool>{false, false, false, true, false}
                                      << QList<qint32>{1500};
    // Flags of different kinds combine too: of the arrivals at 2000 and 2500 only the second has
    // SLF out of order.
    QTest::newRow("SLF not in order, arrivals") << QString() << 0 << 5000 << QList<bool>{true, false, false, false, true}
                                                << QList<qint32>{2500};
}

void TestFilekeep::filteredPeriod()
{
    QFETCH(QString, name);
    QFETCH(qint32, from);
    QFETCH(qint32, to);
    QFETCH(QList<bool>, flags);
    QFETCH(QList<qint32>, dates);
    fillBook();
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    // Mode 6 is the form that carries a filter: the name, both bounds and then the five flags have
    // to follow in this order.
    out << qint8(6) << name << from << to;
    for (bool f : flags)
        out << f;
    k.command("GedOvariro", payload, user);
    const Book got = answerBook("GedOvariro");
    QList<qint32> gotDates;
    for (const BookRecord& r : got)
        gotDates.append(r.datePost);
    QCOMPARE(gotDates, dates);
    // The times alone would not show fields swapped in the answer, so where truck's record comes
    // first it is compared whole, with fuel 50 and mileage 1000.
    if (!dates.isEmpty() && dates.first() == 1000)
        QCOMPARE(got.first(), rec(1000, truck, 0, 50, 1000, true, true, true));
}

void TestFilekeep::latestRecords_data()
{
    QTest::addColumn<qint8>("mode");
    QTest::addColumn<QList<qint32>>("dates");
    // Latest per object: truck 2000 (arrival, NB not in order), bus 2500 (arrival, SLF not in
    // order), van 1200 (departure), nameless 1800 (departure); the other user's object never.
    const QList<qint32> all{1200, 1800, 2000, 2500};
    // Modes without a filter of their own list every object's latest record, including negative
    // ones and both ends of the qint8 range.
    for (int m : {0, 1, 7, 127, -1, -128})
        QTest::addRow("mode %d: all", m) << qint8(m) << all;
    QTest::newRow("mode 3: arrived") << qint8(3) << QList<qint32>{2000, 2500};
    // The mode filters the latest records and does not look for the latest departure. Truck left
    // at 1000 and the bus at 1500, but both have arrived since, so neither is listed.
    QTest::newRow("mode 2: left") << qint8(2) << QList<qint32>{1200, 1800};
    QTest::newRow("mode 4: NB") << qint8(4) << QList<qint32>{2000};
    QTest::newRow("mode 5: SLF") << qint8(5) << QList<qint32>{2500};
}

void TestFilekeep::latestRecords()
{
    QFETCH(qint8, mode);
    QFETCH(QList<qint32>, dates);
    fillBook();
    k.command("GedOvariro", modeRequest(mode), user);
    QList<qint32> got;
    for (const BookRecord& r : answerBook("GedOvariro"))
        got.append(r.datePost);
    QCOMPARE(got, dates);
}

void TestFilekeep::wholePeriod()
{
    fillBook();
    // Ties on the latest time both count, and a time past 32 bits goes out cut to 32 bits.
    store(user, rec(2500, bus, 0, 1, 2));
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO archive.gatelog(object_id, date_post, in_out, fuel, mileage, is_nb, is_swe, "
                                    "is_slf, mechanics, id_connection) VALUES (?, 4294967396, 0, 0, 0, true, true, true, 'm', ?)"),
                     {van, user}));
    k.command("GedOvariro", modeRequest(0), user);
    QList<qint32> got;
    for (const BookRecord& r : answerBook("GedOvariro"))
        got.append(r.datePost);
    // 4294967396 is 2^32 + 100, so its low 32 bits read as 100. It still comes last because
    // sorting uses the stored time, and it replaces van's 1200 as that object's latest.
    QCOMPARE(got, (QList<qint32>{1800, 2000, 2500, 2500, 100}));

    // answerBook() accepts exactly one captured answer, so the first has to go before the second
    // command.
    k.sent.clear();
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(1200) << qint32(2400);
    k.command("ClearArchive", payload, user);
    got.clear();
    for (const BookRecord& r : answerBook("ClearArchive"))
        got.append(r.datePost);
    // 1200 lies on the lower bound and is included. The records at 1700 and 1800 are inside the
    // period too, but one is the other user's and one belongs to the nameless object.
    QCOMPARE(got, (QList<qint32>{1200, 1500, 2000}));
    // Nothing is deleted.
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.gatelog")).toInt(), 9);
}

void TestFilekeep::failedQueryIsNotAnswered()
{
    // Moving the table away makes the queries fail while the requests stay complete and the user's
    // rights intact, so a refusal for another reason is not what is being seen.
    QVERIFY(tdb.exec(QStringLiteral("ALTER TABLE archive.gatelog RENAME TO gatelog_away")));
    k.command("GedOvariro", modeRequest(0), user);
    // Eight bytes are the two qint32 bounds of a period, both 0.
    k.command("ClearArchive", QByteArray(8, '\0'), user);
    k.command("InsertNewRow", insertRequest(1, rec(1, truck, 0)), user);
    // Put back before the comparison: a failing QCOMPARE returns at once and would leave the later
    // tests without their table.
    QVERIFY(tdb.exec(QStringLiteral("ALTER TABLE archive.gatelog_away RENAME TO gatelog")));
    QCOMPARE(k.sent.size(), 0);
}

void TestFilekeep::answerPastTheFrame_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("request");
    // Added to the measured answer size to give the ceiling: 0 makes the answer fit exactly, -1
    // makes it one byte too long.
    QTest::addColumn<int>("spare");
    QTest::addColumn<bool>("answered");
    QByteArray period;
    QDataStream out(&period, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(0) << qint32(100000);
    QTest::newRow("latest records, exactly the ceiling") << QByteArray("GedOvariro") << modeRequest(0) << 0 << true;
    QTest::newRow("latest records, one byte past it") << QByteArray("GedOvariro") << modeRequest(0) << -1 << false;
    QTest::newRow("whole period, one byte past it") << QByteArray("ClearArchive") << period << -1 << false;
}

// Sends the same request twice. The first answer, under the normal ceiling, gives the exact size;
// the second runs under a ceiling set from it, so the test needs no huge book and no fixed byte
// count.
void TestFilekeep::answerPastTheFrame()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, request);
    QFETCH(int, spare);
    QFETCH(bool, answered);
    fillBook();
    k.command(command, request, user);
    QCOMPARE(k.sent.size(), 1);
    const QByteArray whole = k.sent.at(0).a3;
    k.sent.clear();
    k.setAnswerCeiling(whole.size() + spare);
    k.command(command, request, user);
    // k is shared by all tests, so the ceiling is restored before any comparison can leave the
    // function.
    k.setAnswerCeiling(Gatelog_Server::kAnswerCeiling);
    QCOMPARE(k.sent.size(), answered ? 1 : 0);
    if (answered)
        QCOMPARE(k.sent.at(0).a3, whole);
}

void TestFilekeep::aboutAndQuit()
{
    k.command("About", QByteArray(), 4);
    QCOMPARE(k.sent.size(), 1);
    // The text travels in a2 and the payload stays empty, unlike the book's answers, which repeat
    // the command in a2 and carry their data in a3.
    QCOMPARE(QString::fromUtf8(k.sent.at(0).a2),
             QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: 5.4.6:4ec83baa4b6c\nВерсия Tessil: %1\n")
                 .arg(getTessilVersion()));
    QVERIFY(k.sent.at(0).a3.isEmpty());
    // The user's signal goes first and must leave quits empty; the one from -1 then adds a single
    // exit with code 0.
    k.command("QuitSignal", QByteArray(), user);
    QVERIFY(k.quits.isEmpty());
    k.command("QuitSignal", QByteArray(), -1);
    QCOMPARE(k.quits, QList<int>{0});
}

// Every name the dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void TestFilekeep::everyCommandIsPlaced()
{
    // Reads the server's source from the source tree, so that tree has to be present where the
    // test runs.
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/Filekeep/gatelog_server.cpp"));
    // A scan that found nothing would have no name to place and could pass the next check, so a
    // minimum is required first.
    QVERIFY(taken.size() >= 4);
    QCOMPARE(WriterGuards::placementProblem(taken, Gatelog_Server::writingCommands(), Gatelog_Server::readingCommands()), QString());
}

QTEST_MAIN(TestFilekeep)
#include "tst_filekeep.moc"
