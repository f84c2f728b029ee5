// The medical check book's commands against a test database of its own (archive.pulselog made by
// the kernel itself); what it would put on the bus is kept in the test.

#include "common/busidentifiers.h"
#include "servers/Pulselog_Server/pulselog.h"
#include "servers/Pulselog_Server/tests/pulselogbook.h"
#include "testsupport/builders.h"
#include "common/tlog.h"
#include "servers/Profilekeep/tests/capturingkernel.h"
#include "testsupport/testdb.h"
#include "testsupport/writerguards.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One captured call of sendBusMessage, with the arguments in the order they were given.
struct Message
{
    QByteArray first, second;
    int id = 0;
};

// The kernel under test. Answers and quits are kept by Capturing in sent and quits; this class
// adds the bus messages, so nothing announced here leaves the test.
class Kernel : public Capturing<Pulselog>
{
public:
    QList<Message> messages;

protected:
    void sendBusMessage(const QByteArray& first, const QByteArray& second, int id) override
    {
        messages.append({first, second, id});
    }
};

// One check as the client sends it and as "GetRows" lists it.
struct Check
{
    // Has no default, so a Check without a time holds an invalid one, which addNewRow refuses.
    QDateTime time;
    QString driver;
    qint32 objectId = 0;
    double temp = 36.6;
    qint32 pulse = 70, apUp = 120, apDown = 80;
    bool ai = false, di = false, ep = true;
};

// Writes the fields in the order addNewRow reads them. A field added on one side must be added at
// the same place on the other, or all later fields are misread.
QByteArray addRequest(const Check& c)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << c.time << c.driver << c.objectId << c.temp << c.pulse << c.apUp << c.apDown << c.ai << c.di << c.ep;
    return bytes;
}

// Left-out arguments mean no filter: null texts are empty for getRows, and two false flags list
// records of both kinds.
QByteArray rowsRequest(qint64 from, qint64 to, const QString& driver = QString(), const QString& vehicle = QString(),
                       bool permitted = false, bool notPermitted = false)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << QDateTime::fromSecsSinceEpoch(from, Qt::UTC) << QDateTime::fromSecsSinceEpoch(to, Qt::UTC) << driver << vehicle
        << permitted << notPermitted;
    return bytes;
}

QDateTime at(qint64 s)
{
    return QDateTime::fromSecsSinceEpoch(s, Qt::UTC);
}

QByteArray newRowMessage()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    // Streaming a QByteArray puts a 4-byte length before the text, so the expected message is 10
    // bytes long and not the bare 6 letters.
    out << QByteArray("NewRow");
    return bytes;
}

} // namespace

// One kernel and one database serve all tests, and init empties both the table and the captured
// lists before each test function and each data row. Settings changed on k are not reset there, so
// a test that changes one has to put it back itself.
class TestPulselog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void everyCommandIsPlaced();

    // Must stay ahead of the tests that store or list records: it expects the table to be missing
    // and makes it for them.
    void tableMadeAtStart();
    void logLevel_data();
    void logLevel();
    void loginAndLogout_data();
    void loginAndLogout();
    void newRowIsStoredAndAnnounced();
    void refusedRecords_data();
    void refusedRecords();
    void getRows_data();
    void getRows();
    void rowsDecodedFieldByField();
    void failedReadAnswersMinusOne();
    void answerPastTheFrame_data();
    void answerPastTheFrame();
    void aboutAndQuit();

private:
    // Declared outside the slots section so that Qt Test does not run it as a test.
    void store(const Check& c, int operatorId);

    TestDatabase tdb;
    QTemporaryDir dir;
    Kernel k;
    int nurse = 0, doctor = 0, gone = 0;
    int truck = 0, bus = 0, nameless = 0;
};

void TestPulselog::initTestCase()
{
    REQUIRE_TEST_DB(tdb);
    const QString ini = dir.filePath(QStringLiteral("Pulselog_Server.ini"));
    {
        // The inner block destroys the QSettings object before the kernel opens the same file.
        QSettings s(ini, QSettings::IniFormat);
        tdb.writeBaseKeys(s);
        s.sync();
    }
    QVERIFY(k.LoadSettings(ini));
    nurse = TestBuild::addUserStored(tdb.db(), QStringLiteral("nurse"), QStringLiteral("x"), false, QStringLiteral("Nurse Anna"));
    doctor = TestBuild::addUserStored(tdb.db(), QStringLiteral("doc"), QStringLiteral("x"), false, QStringLiteral("Dr. Boris"));
    gone = TestBuild::addUserStored(tdb.db(), QStringLiteral("gone"), QStringLiteral("x"), false, QStringLiteral("Gone"));
    // The row is deleted after its id is known. That leaves an id which records can carry as
    // operator but which has no row in "Connections" to join.
    QVERIFY(tdb.exec(QStringLiteral("DELETE FROM \"Connections\" WHERE \"Id\" = ?"), {gone}));
    truck = TestBuild::addObject(tdb.db(), QStringLiteral("Грузовик 5"));
    bus = TestBuild::addObject(tdb.db(), QStringLiteral("Bus_1"));
    nameless = TestBuild::addObject(tdb.db(), QStringLiteral("x"));
    // Removes every property of the object, its name included, while the object id stays usable in
    // records and rights.
    QVERIFY(tdb.exec(QStringLiteral("DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {nameless}));
    // Both work for the fleet of the three vehicles.
    for (const int user : {nurse, doctor}) {
        // For users who are not administrators, addNewRow and getRows go by the objects they
        // observe, so both users need a right to every vehicle. The deleted user gets none,
        // because he only appears as the operator of stored records.
        for (const int object : {truck, bus, nameless})
            QVERIFY(TestBuild::addRight(tdb.db(), user, object, 201));
    }
}

void TestPulselog::init()
{
    // Before tableMadeAtStart there is no table yet, and a DELETE would fail the run there.
    if (!tdb.scalar(QStringLiteral("SELECT to_regclass('archive.pulselog') IS NULL")).toBool())
        QVERIFY(tdb.exec(QStringLiteral("DELETE FROM archive.pulselog")));
    k.sent.clear();
    k.messages.clear();
    k.quits.clear();
    // A user left logged in by an earlier test would add messages that the next one does not
    // expect.
    k.loggedUsers.clear();
}

void TestPulselog::tableMadeAtStart()
{
    QVERIFY(tdb.scalar(QStringLiteral("SELECT to_regclass('archive.pulselog') IS NULL")).toBool());
    k.Start();
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT string_agg(column_name || ':' || data_type, ',' ORDER BY ordinal_position) "
                                       "FROM information_schema.columns WHERE table_schema = 'archive' AND table_name = 'pulselog'"))
                 .toString(),
             QStringLiteral("id:bigint,date_insert:timestamp with time zone,date_post:bigint,driver:character varying,"
                            "object_id:integer,temp:double precision,pulse:integer,ap_up:integer,ap_down:integer,"
                            "is_ai:boolean,is_di:boolean,is_ep:boolean,id_connection:integer"));
    // The row is there to show that a second Start keeps the existing table: the count must still
    // be 1 afterwards.
    store(Check{at(5), QStringLiteral("d"), truck}, nurse);
    k.Start();
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.pulselog")).toInt(), 1);
}

void TestPulselog::logLevel_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("level");
    // An invalid QVariant marks the case where the key is not written at all, as opposed to an
    // empty value.
    QTest::newRow("missing: the template's 2") << QVariant() << 2;
    QTest::newRow("1") << QVariant(1) << 1;
    // 258 is 256 + 2, so its low 8 bits are 2. 255 has all eight bits set, which a signed 8-bit
    // value reads as -1. The text in the last row converts to 0.
    QTest::newRow("258: low 8 bits") << QVariant(258) << 2;
    QTest::newRow("255: signed") << QVariant(255) << -1;
    QTest::newRow("not a number") << QVariant(QStringLiteral("high")) << 0;
}

void TestPulselog::logLevel()
{
    QFETCH(QVariant, value);
    QFETCH(int, level);
    const QString ini = dir.filePath(QStringLiteral("level.ini"));
    // All rows use the same file name. Without the removal, the missing-key row would depend on
    // what an earlier row had written.
    QFile::remove(ini);
    {
        QSettings s(ini, QSettings::IniFormat);
        tdb.writeBaseKeys(s);
        if (value.isValid())
            s.setValue(QStringLiteral("Main/LogLevel"), value);
        s.sync();
    }
    // A separate kernel takes the tested level, so k keeps its own for the tests that follow.
    Kernel other;
    QVERIFY(other.LoadSettings(ini));
    QCOMPARE(int(other.logLevel), level);
}

void TestPulselog::loginAndLogout_data()
{
    QTest::addColumn<QList<QPair<QByteArray, int>>>("commands");
    QTest::addColumn<QList<int>>("logged");
    typedef QPair<QByteArray, int> C;
    QTest::newRow("twice is once") << QList<C>{{"Pulselog_Login", 3}, {"Pulselog_Login", 3}} << QList<int>{3};
    QTest::newRow("login order") << QList<C>{{"Pulselog_Login", 5}, {"Pulselog_Login", 3}} << QList<int>{5, 3};
    QTest::newRow("logout") << QList<C>{{"Pulselog_Login", 5}, {"Pulselog_Login", 3}, {"Pulselog_Logout", 5}}
                            << QList<int>{3};
    // Logging out an id that is not in the list leaves the others untouched.
    QTest::newRow("logout of a stranger") << QList<C>{{"Pulselog_Login", 5}, {"Pulselog_Logout", 9}} << QList<int>{5};
}

void TestPulselog::loginAndLogout()
{
    // The preprocessor splits macro arguments at commas, so QFETCH cannot take QPair<QByteArray,
    // int> directly; the short name hides the comma.
    typedef QPair<QByteArray, int> C;
    QFETCH(QList<C>, commands);
    QFETCH(QList<int>, logged);
    for (const C& c : commands)
        k.command(c.first, QByteArray(), c.second);
    QCOMPARE(k.loggedUsers, logged);
    // Neither command is answered, so the list is the only visible effect.
    QVERIFY(k.sent.isEmpty());
}

// Inserts directly, past the checks of addNewRow, so records can be made for an operator who no
// longer exists. A failed QVERIFY here marks the test as failed but returns only from this helper,
// and the calling test runs on.
void TestPulselog::store(const Check& c, int operatorId)
{
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO archive.pulselog(date_post, driver, object_id, temp, pulse, ap_up, ap_down, "
                                    "is_ai, is_di, is_ep, id_connection) VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                     {c.time.toSecsSinceEpoch(), c.driver, c.objectId, c.temp, c.pulse, c.apUp, c.apDown, c.ai, c.di, c.ep,
                      operatorId}));
}

void TestPulselog::newRowIsStoredAndAnnounced()
{
    // The quotes show that the driver is bound and not pasted into the SQL. 37.25 has an exact
    // binary form, so the database prints it back unchanged for the text comparison.
    Check c{at(1700000000), QStringLiteral("O'Neil \"Jr\""), truck, 37.25, 88, 131, 79, false, true, false};
    k.command("Pulselog_AddNewRow", addRequest(c), nurse);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT concat_ws('|', date_post, driver, object_id, temp, pulse, ap_up, ap_down, is_ai, "
                                       "is_di, is_ep, id_connection) FROM archive.pulselog"))
                 .toString(),
             QStringLiteral("1700000000|O'Neil \"Jr\"|%1|37.25|88|131|79|f|t|f|%2").arg(truck).arg(nurse));
    // Nobody has the book open.
    QVERIFY(k.messages.isEmpty());
    // Storing gives the sender no answer, with or without listeners.
    QVERIFY(k.sent.isEmpty());

    // The doctor logs in first so that the order of the messages can be checked. He also adds the
    // record below, which shows that the sender is told of his own record when logged in.
    k.command("Pulselog_Login", QByteArray(), doctor);
    k.command("Pulselog_Login", QByteArray(), nurse);
    k.command("Pulselog_AddNewRow", addRequest(c), doctor);
    QCOMPARE(k.messages.size(), 2);
    QCOMPARE(k.messages.at(0).id, doctor);
    QCOMPARE(k.messages.at(1).id, nurse);
    for (const Message& m : k.messages) {
        QCOMPARE(m.first, QByteArray(kPulselogBusIdentifier));
        QCOMPARE(m.second, newRowMessage());
    }
    QVERIFY(k.sent.isEmpty());
}

void TestPulselog::refusedRecords_data()
{
    QTest::addColumn<QByteArray>("payload");
    Check c{at(1000), QStringLiteral("Driver"), truck};
    Check invalid = c;
    invalid.time = QDateTime();
    Check before1970 = c;
    before1970.time = at(-10);
    Check after2106 = c;
    // 4294967296 is 2 to the power of 32, one second past the last accepted time. Cast to 32 bits
    // unchecked, it would become 0.
    after2106.time = at(4294967296LL);
    Check longName = c;
    // One character more than the column's 255. This request passes every check in addNewRow and
    // fails only at the INSERT, which covers the path where the database refuses.
    longName.driver = QString(256, QLatin1Char('d'));
    QByteArray cut = addRequest(c);
    // Takes away the last flag, so the stream runs out while reading it, although the time and all
    // other fields are intact.
    cut.chop(1);
    QTest::newRow("invalid time") << addRequest(invalid);
    QTest::newRow("before 1970") << addRequest(before1970);
    QTest::newRow("after 2106") << addRequest(after2106);
    QTest::newRow("cut short") << cut;
    QTest::newRow("insert fails") << addRequest(longName);
}

void TestPulselog::refusedRecords()
{
    QFETCH(QByteArray, payload);
    // With nobody logged in there would be no message in any case; the doctor's login makes the
    // empty list below prove that a refused record is not announced.
    k.command("Pulselog_Login", QByteArray(), doctor);
    k.command("Pulselog_AddNewRow", payload, nurse);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.pulselog")).toInt(), 0);
    QVERIFY(k.messages.isEmpty());
    QVERIFY(k.sent.isEmpty());
}

void TestPulselog::getRows_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("whole period") << rowsRequest(0, 10000) << QStringList{"a1", "b_2", "c3", "d4", "e5"};
    // 200 and 400 are exactly the times of b_2 and d4, which BETWEEN includes at both ends.
    QTest::newRow("bounds inclusive") << rowsRequest(200, 400) << QStringList{"b_2", "c3", "d4"};
    QTest::newRow("permitted") << rowsRequest(0, 10000, QString(), QString(), true, false) << QStringList{"a1", "c3", "e5"};
    QTest::newRow("not permitted") << rowsRequest(0, 10000, QString(), QString(), false, true) << QStringList{"b_2", "d4"};
    QTest::newRow("both: nothing") << rowsRequest(0, 10000, QString(), QString(), true, true) << QStringList{};
    QTest::newRow("driver contains") << rowsRequest(0, 10000, QStringLiteral("3")) << QStringList{"c3"};
    // The pattern becomes "%_%", at least one character, so every driver matches and not just the
    // one with an underscore.
    QTest::newRow("underscore is a wildcard") << rowsRequest(0, 10000, QStringLiteral("_")) << QStringList{"a1", "b_2", "c3", "d4", "e5"};
    QTest::newRow("quote is plain") << rowsRequest(0, 10000, QStringLiteral("'")) << QStringList{};
    // The first letter is left out of the filter to show a match inside the name. The truck
    // carries a1 and c3.
    QTest::newRow("vehicle contains, not ASCII") << rowsRequest(0, 10000, QString(), QStringLiteral("рузов")) << QStringList{"a1", "c3"};
    // The pattern "%Bus_%" finds "Bus_1" because the name has a character after "Bus".
    QTest::newRow("vehicle wildcard") << rowsRequest(0, 10000, QString(), QStringLiteral("Bus_")) << QStringList{"b_2"};
    // The vehicle filter here matches even an empty name, so d4 and e5, whose vehicle has none,
    // must stay in the list.
    QTest::newRow("vehicle filter and nameless") << rowsRequest(0, 10000, QString(), QStringLiteral("%")) << QStringList{"a1", "b_2", "c3", "d4", "e5"};
}

void TestPulselog::getRows()
{
    QFETCH(QByteArray, request);
    QFETCH(QStringList, expected);
    // The five records vary the time, the vehicle, the operator and the permitted flag; the
    // expected lists in getRows_data are derived from them. A change here means checking every row
    // there.
    store(Check{at(100), QStringLiteral("a1"), truck, 36.6, 70, 120, 80, false, false, true}, nurse);
    store(Check{at(200), QStringLiteral("b_2"), bus, 36.6, 70, 120, 80, false, false, false}, doctor);
    store(Check{at(300), QStringLiteral("c3"), truck, 36.6, 70, 120, 80, false, false, true}, gone);
    store(Check{at(400), QStringLiteral("d4"), nameless, 36.6, 70, 120, 80, false, false, false}, nurse);
    store(Check{at(500), QStringLiteral("e5"), nameless, 36.6, 70, 120, 80, false, false, true}, gone);
    // The doctor made only b_2 yet may list all five, since access goes by the vehicle and not by
    // who made the record.
    k.command("Pulselog_GetRows", request, doctor);
    QCOMPARE(k.sent.size(), 1);
    QCOMPARE(k.sent.at(0).a1, QByteArray("GetRows"));
    QCOMPARE(k.sent.at(0).a2, QByteArray("GetRows"));
    QCOMPARE(k.sent.at(0).id, doctor);
    // getRows sends -1 or a count from 0 up, so -2 cannot be mistaken for an answer.
    qint32 count = -2;
    QCOMPARE(bookDrivers(k.sent.at(0).a3, &count), expected);
    QCOMPARE(count, expected.size());
}

void TestPulselog::rowsDecodedFieldByField()
{
    // The later record is stored first, so reading time 100 before 300 shows that the order comes
    // from the query and not from the inserts.
    store(Check{at(300), QStringLiteral("Petrov"), nameless, 36.9, 91, 140, 95, true, false, false}, gone);
    // All three flags and all numbers are chosen so that swapped neighbours such as up and down
    // are noticed.
    store(Check{at(100), QStringLiteral("Ivanov"), truck, 37.125, 64, 118, 77, false, true, true}, nurse);
    k.command("Pulselog_GetRows", rowsRequest(0, 1000), doctor);
    QCOMPARE(k.sent.size(), 1);
    QDataStream in(k.sent.at(0).a3);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 count, date, pulse, up, down;
    QString driver, vehicle, who;
    double temp;
    bool ai, di, ep;
    in >> count;
    QCOMPARE(count, 2);
    in >> date >> driver >> vehicle >> temp >> pulse >> up >> down >> ai >> di >> ep >> who;
    QCOMPARE(date, 100);
    QCOMPARE(driver, QStringLiteral("Ivanov"));
    QCOMPARE(vehicle, QStringLiteral("Грузовик 5"));
    QCOMPARE(temp, 37.125);
    QCOMPARE(pulse, 64);
    QCOMPARE(up, 118);
    QCOMPARE(down, 77);
    QCOMPARE(ai, false);
    QCOMPARE(di, true);
    QCOMPARE(ep, true);
    QCOMPARE(who, QStringLiteral("Nurse Anna"));
    // A vehicle without a name and an operator who is gone: listed with empty texts.
    in >> date >> driver >> vehicle >> temp >> pulse >> up >> down >> ai >> di >> ep >> who;
    QCOMPARE(date, 300);
    QCOMPARE(driver, QStringLiteral("Petrov"));
    QCOMPARE(vehicle, QString());
    QCOMPARE(temp, 36.9);
    QCOMPARE(pulse, 91);
    QCOMPARE(ai, true);
    QCOMPARE(ep, false);
    QCOMPARE(who, QString());
    // Reaching the end without an error shows that each record has exactly these eleven fields and
    // that nothing follows the last one.
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
}

void TestPulselog::failedReadAnswersMinusOne()
{
    // With the table out of the way the SELECT fails, which is the simplest way to reach the
    // failed branch of getRows.
    QVERIFY(tdb.exec(QStringLiteral("ALTER TABLE archive.pulselog RENAME TO pulselog_away")));
    k.command("Pulselog_GetRows", rowsRequest(0, 1000), doctor);
    // Renamed back before the first check of the answer: a failed QCOMPARE leaves the function at
    // once, and the remaining tests would then find no table.
    QVERIFY(tdb.exec(QStringLiteral("ALTER TABLE archive.pulselog_away RENAME TO pulselog")));
    QCOMPARE(k.sent.size(), 1);
    QDataStream in(k.sent.at(0).a3);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 count = 0;
    in >> count;
    QCOMPARE(count, -1);
    QVERIFY(in.atEnd());
}

void TestPulselog::answerPastTheFrame_data()
{
    // The number of bytes added to the measured size of the full answer to get the ceiling.
    QTest::addColumn<int>("spare");
    QTest::addColumn<qint32>("count");
    // The kernel refuses only what is greater than the ceiling, so an answer of exactly that size
    // keeps its 3 records, while a ceiling one byte lower turns it into -1.
    QTest::newRow("exactly the ceiling") << 0 << 3;
    QTest::newRow("one byte past it") << -1 << -1;
}

void TestPulselog::answerPastTheFrame()
{
    QFETCH(int, spare);
    QFETCH(qint32, count);
    for (int i = 0; i < 3; ++i)
        store(Check{at(100 + i), QStringLiteral("driver %1").arg(i), truck, 36.6, 70, 120, 80, false, false, true}, nurse);
    k.command("Pulselog_GetRows", rowsRequest(0, 1000), doctor);
    QCOMPARE(k.sent.size(), 1);
    // The first request runs under the normal ceiling and measures the whole answer, count
    // included. That spares the test a fixed size that would change with the names or fields.
    const qint64 whole = k.sent.at(0).a3.size();
    k.sent.clear();
    k.setAnswerCeiling(whole + spare);
    k.command("Pulselog_GetRows", rowsRequest(0, 1000), doctor);
    // Put back before the checks, because k is shared and a failed check would leave the small
    // ceiling in place for later tests.
    k.setAnswerCeiling(Pulselog::kAnswerCeiling);
    QCOMPARE(k.sent.size(), 1);
    qint32 got = -2;
    const QStringList names = bookDrivers(k.sent.at(0).a3, &got);
    QCOMPARE(got, count);
    // For the refused answer count is -1, and qMax turns that into the 0 names expected. A "<bad
    // stream>" entry would also make the size wrong.
    QCOMPARE(names.size(), qMax(count, 0));
    // Only the 32-bit count may be left, which shows that the rows already gathered were dropped.
    if (count < 0)
        QCOMPARE(k.sent.at(0).a3.size(), 4);
}

void TestPulselog::aboutAndQuit()
{
    k.command("About", QByteArray(), 4);
    QCOMPARE(k.sent.size(), 1);
    const QString text = QString::fromUtf8(k.sent.at(0).a2);
    QVERIFY2(text.startsWith(QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: 5.4.3:f6aba5d93cff\nВерсия Tessil: %1\n"
                                                "----------------------------\nUptime: 0 days(")
                                 .arg(getTessilVersion())),
             qPrintable(text));
    // The start time is compared with the kernel's own static value, since the test cannot know it
    // beforehand.
    QVERIFY(text.endsWith(Pulselog::_start.toString(QStringLiteral("dd.MM.yyyy hh:mm")) + QStringLiteral(")\n")));
    // An ordinary user's request must leave quits empty. The same command from -1 is then taken,
    // and the captured exit code is 0.
    k.command("QuitSignal", QByteArray(), 4);
    QVERIFY(k.quits.isEmpty());
    k.command("QuitSignal", QByteArray(), -1);
    QCOMPARE(k.quits, QList<int>{0});
}

// Every name the dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void TestPulselog::everyCommandIsPlaced()
{
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/Pulselog_Server/pulselog.cpp"));
    // Guards against a scan that finds nothing, since an empty list could pass the placement check
    // without proving anything. AdminCommand compares with six names, so the limit leaves some
    // room.
    QVERIFY(taken.size() >= 4);
    // An empty text means no problem was found; otherwise the failed comparison prints the text
    // returned.
    QCOMPARE(WriterGuards::placementProblem(taken, Pulselog::writingCommands(), Pulselog::readingCommands()), QString());
}

QTEST_MAIN(TestPulselog)
#include "tst_pulselog.moc"
