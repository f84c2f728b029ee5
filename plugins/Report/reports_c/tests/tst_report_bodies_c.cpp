// Reports 8 (system messages), 17 (ship fuel), 18 (ship specification), 19 (ship motion), 26
// (idle objects), 28 (alarms), 30 (object cards) and 32 (accounting export) in the client host
// beside the stand-in connection. The stand-in's object map is empty, so every object is named "#<id>".
// Hand-made answers are written by the decoders' twins and checked cell by cell; requests go out
// from the panel and the forms, are read back by the report server's own job on the test
// database, and its real answers are shown whole and cut at every object boundary.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/answers/reportrequests.h"
#include "plugins/Report/answers/tests/answercuts.h"
#include "plugins/Report/testing/bodiestestrig.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "servers/ReckonServer/tests/reportrig.h"
#include "shell/testing/hostfixture.h"

namespace {

// Drives report pages through the rig it shares with its base: a test picks a report, checks
// objects, sets a period, clicks the refresh button and compares the bytes sent with those the
// request encoder makes from the same values. Answers go in through deliver(), and the table, its
// header and the object combo are read back as text. initTestCase() seeds the database that real
// server answers come from, while hand-made answers need no database. The seeded rows, the periods
// and the expected texts are offsets from one midnight, so moving it means changing the literal
// dates too.
constexpr int D0 = 1699920000; // 14.11.2023 00:00 UTC
// Added to D0 it gives a later midnight: D0 + 2 * kDay = 1700092800, shown as 16.11.2023 00:00:00.
// The expected texts print D0 + 8 * 3600 as 08:00:00, so they hold only while times are shown at
// UTC offset 0.
constexpr int kDay = 86400;

// Two alarms of object 1: alarm 10 by users 5, 5, 7; alarm 11 by user 5 with a state the client
// has no text for.
Report28Answer journal(qint32 requester, bool admin)
{
    // The lists from alarms to logins run in parallel: index i in each of them belongs to the same
    // journal entry. Adding an entry means adding to all eight lists, as a shorter list shortens
    // what is read (see alarmStateTexts_data()).
    Report28Answer a;
    a.objects = {1};
    // Decides what the requester's own table holds: 5 keeps entries 0, 1 and 3, 7 keeps entry 2,
    // and 6 keeps none and gets a "No data" row.
    a.user = requester;
    // Affects the table of all users alone: with false it shrinks to one refusal row, while the
    // own table comes out the same for administrator 5 and operator 5.
    a.admin = admin;
    a.alarms = {10, 10, 10, 11};
    a.objectIds = {1, 1, 1, 1};
    a.times = {D0 + 8 * 3600, D0 + 8 * 3600 + 300, D0 + 8 * 3600 + 600, D0 + 9 * 3600};
    // 1, 4 and 5 have texts in the client; 9 has none and is shown as the number "9".
    a.states = {1, 4, 5, 9};
    a.texts = QStringList{"new", "taken", "sent", "odd"};
    a.users = {5, 5, 7, 5};
    a.descriptions = QStringList{"Day", "Day", "Night", "Day"};
    a.logins = QStringList{"ann", "ann", "bob", "ann"};
    return a;
}

} // namespace

// A slot ending in _data supplies the rows for the slot named like it without the ending. Qt Test
// runs the slots in declaration order, which matters here because the rig, its database and its
// page are set up once in initTestCase() and shared by all of them. QObject has to stay the first
// base, as moc requires, and the private rig lends its helpers without adding them to the public
// interface.
class TestReportBodiesC : public QObject, private BodiesTestRig
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void systemMessages8();
    void idle26ByHand();
    void idle26Limit_data();
    void idle26Limit();
    void alarms28_data();
    void alarms28();
    void alarmStateTexts_data();
    void alarmStateTexts();
    void realAnswers_data();
    void realAnswers();
    void cards30();
    void shipFuel17();
    void shipSpecification18();
    void accounting32();
    void shipMotion19();
    void shipMotion19Stopped();
    void refusedPeriod_data();
    void refusedPeriod();

private:
    // The hours of report 26's form (the plug-in's own copy of the form class: found by name).
    QLineEdit* limitEdit() const
    {
        auto* form = child<QWidget>("WdtReport26Class");
        // Null if the form is not there, so idle26Limit() checks the pointer after choosing report
        // 26 and before typing into it.
        return form ? form->findChild<QLineEdit*>(QStringLiteral("lineEdit")) : nullptr;
    }
    // Ids the test database gives to the two seeded objects and the two users; they stay 0 when it
    // is not open. The code that needs them stands behind a check for the database:
    // REQUIRE_TEST_DB in realAnswers(), tdb->isOpen() in cards30() and accounting32().
    int car = 0, idle = 0, admin = 0, op = 0;
};

void TestReportBodiesC::initTestCase()
{
    // Has to come first, as the next line already asks tdb whether it is open. Without an open
    // database the seeding is skipped, and the tests with hand-made answers still run.
    open();
    if (tdb->isOpen()) {
        // Sensor 13 gets its columns before the objects are created with it and before the car's
        // archive row fills sens_13.
        QVERIFY(TestBuild::addSensorColumns(tdb->db(), {13}));
        car = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13});
        idle = TestBuild::addObject(tdb->db(), QStringLiteral("idle"), QString(), {13});
        admin = TestBuild::addUser(tdb->db(), QStringLiteral("chief"), QStringLiteral("x"), true, QStringLiteral("Chief"));
        op = TestBuild::addUser(tdb->db(), QStringLiteral("op"), QStringLiteral("x"), false, QStringLiteral("Operator"));
        // Both users get the same right to both objects, so the different answers for operator and
        // administrator in realAnswers() come from the administrator flag and not from the objects
        // they may see.
        for (int u : {admin, op})
            for (int o : {car, idle})
                QVERIFY(TestBuild::addRight(tdb->db(), u, o, 201, 1));
        // The car's last data at 12:00 of the first day; the idle object has none.
        ArchiveRow r;
        r.time = D0 + 12 * 3600;
        r.x = 300000000;
        r.y = 500000000;
        r.extra.insert(QStringLiteral("sens_13"), 1);
        QVERIFY(insertRows(*tdb, car, {r}));
        // Uses the time of the archive row just inserted, so both tables agree that the car was
        // last heard at 12:00. The idle object gets no row in either, which is what makes report
        // 26 show "No data" for its time.
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.lastdata (id_object, time_unix) VALUES (?, ?)"), {car, r.time}));
        const QString log = QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                                           "VALUES (?, ?, 0, 0, ?)");
        // This line belongs to the car, so report 8 must leave it out although it lies inside the
        // period asked for; report 26 shows it as the car's last message. The two lines with
        // object 0 below are the ones report 8 must show.
        QVERIFY(tdb->exec(log, {D0 + 11 * 3600, car, QStringLiteral("Connection lost {1}")}));
        QVERIFY(tdb->exec(log, {D0 + 10 * 3600, 0, QStringLiteral("Server started")}));
        QVERIFY(tdb->exec(log, {D0 + 10 * 3600 + 60, 0, QStringLiteral("Server stopped")}));
        const QString alarm = QStringLiteral("INSERT INTO archive.\"Alarms\" (\"Id_connection\", \"Alarm\", \"Id_object\", "
                                             "\"Time_unix\", \"Status\", \"Text\") VALUES (?, ?, ?, ?, ?, ?)");
        // One alarm of the car handled by two users: the operator at 00:01 and 00:02, the
        // administrator at 00:03. An own table therefore has two rows for the operator and one for
        // the administrator, and the table of all users has three.
        QVERIFY(tdb->exec(alarm, {op, 1, car, D0 + 60, 1, QStringLiteral("new")}));
        QVERIFY(tdb->exec(alarm, {op, 1, car, D0 + 120, 4, QStringLiteral("taken")}));
        QVERIFY(tdb->exec(alarm, {admin, 1, car, D0 + 180, 0, QStringLiteral("clear")}));
    }
    start(QStringLiteral("8,17,18,19,26,28,30,32"));
}

void TestReportBodiesC::cleanupTestCase()
{
    close();
}

void TestReportBodiesC::cleanup()
{
    // Qt Test calls this after each test function and, where there are data rows, after each row.
    forget();
}

// ---------------------------------------------------------------------------------------------

void TestReportBodiesC::systemMessages8()
{
    choose(8);
    // Nothing is checked on purpose: report 8 has to go out without an object, whereas the same
    // choice makes report 26 answer with an error box (the last row of idle26Limit_data()).
    check({});
    period(D0, D0 + 2 * kDay);
    child<QToolButton>("pushRefresh")->click();
    // Sent with no object checked: the head (from, to, count 0), then the two days.
    QVERIFY(prompter.asked.isEmpty());
    QByteArray expected;
    // DateList takes the list of starts and then the list of ends, not pairs of start and end. For
    // two days the starts are D0 and D0 + kDay, the ends D0 + kDay and D0 + 2 * kDay.
    QVERIFY(ReportRequests::report8(RequestHead{D0, D0 + 2 * kDay, {}}, DateList{{D0, D0 + kDay}, {D0 + kDay, D0 + 2 * kDay}},
                                    &expected, nullptr));
    // Panel and test may go through the same encoder, so a wrong layout could pass this
    // comparison. The first 12 bytes are therefore also checked against literal hex: three
    // big-endian 32-bit words.
    QCOMPARE(sentData("Report_8"), expected);
    // 1699920000 = 0x6552B880, 1700092800 = 0x65555B80, no object.
    QCOMPARE(expected.left(12).toHex(), QByteArray("6552b88065555b8000000000"));
    period(D0 + kDay, D0 + 3 * kDay); // edited after sending: the caption keeps the period sent

    Report8Answer a;
    a.objects = {1, 2, 3};
    a.times = {D0 + 11 * 3600, D0 + 10 * 3600};
    // The second as a server writes it (in Russian): the English client shows it in English.
    a.texts = QStringList{"late first", "Нет данных с блоков МК-1 по каналу UDP. Проверьте соединение с интернет. "};
    deliver("Report_8", ReportAnswers::encode(a));
    // Answer order, not sorted; three objects give three models but one combo entry.
    QCOMPARE(texts(shown()), (QList<QStringList>{{"14.11.2023 11:00:00", "late first"},
                                                 {"14.11.2023 10:00:00", "No data from MK-1 units over UDP. Check the internet connection. "}}));
    QCOMPARE(shown()->index(1, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
    QCOMPARE(shown()->index(1, 1).data(ExportAsTextRole).toBool(), true);
    QCOMPARE(headerTexts(header()), (QStringList{"Date", "Message"}));
    QStandardItem* h0 = header()->item(0, 0);
    // The two numbers are the header row and the cell's place in that row. The fragment ends in an
    // open comma, so it is compared whole, with its double space.
    QCOMPARE(h0->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0,  0,"));
    // A one-row header merges no row down.
    QCOMPARE(h0->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 0, 0, 0) \n"));
    QCOMPARE(header()->item(0, 1)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 1, 0, 0) \n"));
    QCOMPARE(h0->data(PageOrientationRole).toString(), QStringLiteral("!hor"));
    const QString title = h0->data(ReportTitleRole).toString();
    // Only the beginning is compared, up to "from the "; what follows is left open by the test.
    QVERIFY2(title.startsWith(QStringLiteral("System message report from 14.11.2023 00:00:00 to 16.11.2023 00:00:00 from the ")),
             qPrintable(title));
    auto* combo = child<QComboBox>("comboObjects");
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->itemText(0), QString());
    QCOMPARE(combo->itemData(0).toInt(), 0);
    // isVisibleTo() tells whether the combo would show if the page did, so the check works even
    // when the page itself is not on screen.
    QVERIFY(!combo->isVisibleTo(page()));
    QVERIFY(bodyWarnings.isEmpty());

    // No message, and a cut answer: the one "No data" row under the same header; the cut warns once.
    const QList<QStringList> noData{{"No data"}};
    deliver("Report_8", ReportAnswers::encode(Report8Answer{}));
    QCOMPARE(texts(shown()), noData);
    QCOMPARE(headerTexts(header()), (QStringList{"Date", "Message"}));
    QVERIFY(bodyWarnings.isEmpty());
    const QByteArray whole = ReportAnswers::encode(a);
    // The cuts are an empty answer, one inside the first count, one six bytes past the object list
    // (16 bytes: the count and three ids, 4 + 4 * 3) and one that loses just the last byte. None
    // of them may show the messages read so far as if they were all.
    for (int cut : {0, 3, 16 + 4 + 2, int(whole.size()) - 1}) {
        // Emptied before each cut, since the size checked below must be the warnings of this
        // answer alone.
        bodyWarnings.clear();
        deliver("Report_8", whole.left(cut));
        QCOMPARE(texts(shown()), noData);
        QCOMPARE(bodyWarnings.size(), 1);
    }
}

void TestReportBodiesC::idle26ByHand()
{
    choose(26);
    // A reference into the host's own catalogue, so the inserts below are what the report looks
    // up. Descriptions are kept per object: object 1 knows sensors 5 and 7, object 4 knows sensor
    // 5, and sensor 9 stays unknown.
    QMap<int, QHash<short, SensorInfo>>& sensors = *fixture->host->GetSensorsCatalog();
    SensorInfo door;
    door.Name = QStringLiteral("Door");
    // The sensor's value is the index into these texts: 0 is "closed", 1 is "open", and a value of
    // 2 has no text.
    door.Enum = QStringList{"closed", "open"};
    SensorInfo power;
    power.Name = QStringLiteral("Power");
    power.Measure = QStringLiteral("V");
    sensors[1].insert(5, door);
    sensors[1].insert(7, power);
    sensors[4].insert(5, door);

    Report26Answer a;
    a.objects = {1, 2, 3, 4};
    // Given in seconds and shown in hours: 5400 / 3600 = 1.5, which the title below prints.
    a.limit = 5400; // 1.5 h
    // The map comes largest key first; the text lists it ascending. Sensor 9 has no description.
    a.blocks << Report26Block{D0 + 12 * 3600, "North", "Lost {1}", {{9, 3}, {7, 12}, {5, 1}}}
             << Report26Block{-1, "North", QString(), {}} << Report26Block{-2, "South", QString(), {}}
             // An enumerated value past the texts, and a negative one, show their numbers.
             << Report26Block{D0, QString(), "x", {{5, 2}}};
    deliver("Report_26", ReportAnswers::encode(a));
    // Object 2 carries time -1, not idle, and gets no row. Object 3 carries -2, no data at all,
    // and keeps its group. For object 1, {5, 1} becomes "Door(open)", {7, 12} becomes "Power,
    // V(12)" with its unit, and {9, 3}, having no name, only "(3)".
    const QList<QStringList> rows{
        {"#1", "14.11.2023 12:00:00", "North", "Lost {1}", "Door(open);\nPower, V(12);\n(3)"},
        {"#3", "No data", "South", "No data", "No data"},
        {"#4", "14.11.2023 00:00:00", "", "x", "Door(2)"},
    };
    QCOMPARE(texts(shown()), rows);
    QCOMPARE(shown()->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
    QCOMPARE(headerTexts(header()), (QStringList{"Object", "Time of last message", "Group", "Last message", "Alarm sensors"}));
    QCOMPARE(header()->item(0, 0)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 0, 0, 0) \n"));
    QCOMPARE(header()->item(0, 0)->data(PageOrientationRole).toString(), QStringLiteral("!hor"));
    const QString title = header()->item(0, 0)->data(ReportTitleRole).toString();
    QVERIFY2(title.startsWith(QStringLiteral("Report about objects without regard more then 1.5 hour from ")), qPrintable(title));
    // Every object of the answer in the (hidden) combo, the one not idle too.
    QCOMPARE(child<QComboBox>("comboObjects")->count(), 4);
    QCOMPARE(child<QComboBox>("comboObjects")->itemData(1).toInt(), 2);
    sensors.remove(5);
    QVERIFY(bodyWarnings.isEmpty());

    // Cut inside the third object: the first two as before, the rest as no data, one warning.
    const QByteArray whole = ReportAnswers::encode(a);
    // Byte offsets at which each object's block ends in the encoded answer, so a cut can be placed
    // without spelling out the block layout here.
    const QList<int> ends = answercuts::blockEnds(a);
    // Three bytes into the third block. Object 2 was read whole and is known not to be idle, so it
    // stays out; objects 3 and 4 could not be read and must be listed as no data, not dropped as
    // if they had reported in time.
    deliver("Report_26", whole.left(ends.at(1) + 3));
    QCOMPARE(texts(shown()), (QList<QStringList>{rows.at(0), {"#3", "No data", "No data", "No data", "No data"},
                                                 {"#4", "No data", "No data", "No data", "No data"}}));
    QCOMPARE(bodyWarnings.size(), 1);

    // No idle object: the one message row under the one "Message" header.
    a.blocks = {Report26Block{-1, {}, {}, {}}, Report26Block{-1, {}, {}, {}}, Report26Block{-1, {}, {}, {}},
                Report26Block{-1, {}, {}, {}}};
    deliver("Report_26", ReportAnswers::encode(a));
    QCOMPARE(texts(shown()), QList<QStringList>{{"Idle objects are no"}});
    QCOMPARE(headerTexts(header()), QStringList{"Message"});
    QCOMPARE(header()->item(0, 0)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 0, 0, 0) \n"));
    // An answer with no objects must give the same message row as one whose objects are all in
    // touch.
    deliver("Report_26", ReportAnswers::encode(Report26Answer{}));
    QCOMPARE(texts(shown()), QList<QStringList>{{"Idle objects are no"}});
}

void TestReportBodiesC::idle26Limit_data()
{
    // Column message is the box expected, written as title, bar, text; an empty one means that no
    // box may appear. A row with seconds at -1 expects no request, with or without a box.
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QString>("hours");
    QTest::addColumn<double>("seconds"); // -1: nothing sent
    QTest::addColumn<QString>("message");
    QTest::newRow("24 h is 86 400 s") << QList<int>{1, 2} << "24" << 86400.0 << QString();
    QTest::newRow("0.5 h is 1 800 s") << QList<int>{1} << "0.5" << 1800.0 << QString();
    QTest::newRow("0 is sent") << QList<int>{1} << "0" << 0.0 << QString();
    QTest::newRow("negative: nothing, no box") << QList<int>{1} << "-1" << -1.0 << QString();
    QTest::newRow("no object") << QList<int>{} << "24" << -1.0 << "Error|Incorrect objects selection.";
}

void TestReportBodiesC::idle26Limit()
{
    QFETCH(QList<int>, ids);
    QFETCH(QString, hours);
    QFETCH(double, seconds);
    QFETCH(QString, message);
    choose(26);
    check(ids);
    period(D0, D0 + kDay);
    QVERIFY(limitEdit());
    limitEdit()->setText(hours);
    // An earlier row of this test may already have sent a request, so "nothing sent" is checked as
    // unchanged bytes and not as empty ones.
    const QByteArray before = sentData("Report_26");
    child<QToolButton>("pushRefresh")->click();
    QCOMPARE(prompter.asked, message.isEmpty() ? QStringList() : QStringList{message});
    // The refresh button still being there shows that the page did not go into waiting for an
    // answer that will not come.
    if (seconds < 0) {
        QCOMPARE(sentData("Report_26"), before);
        QVERIFY(child<QToolButton>("pushRefresh")->isVisibleTo(page()));
        return;
    }
    QByteArray expected;
    // The form takes hours and the request carries seconds as a double, so a fraction survives:
    // 0.5 * 3600 = 1800. A limit of 0 is a valid request too.
    QVERIFY(ReportRequests::report26(RequestHead{D0, D0 + kDay, ids}, seconds, &expected, nullptr));
    QCOMPARE(sentData("Report_26"), expected);
    // The head, then the limit as a double: 12 + 4n + 8 bytes.
    QCOMPARE(expected.size(), 12 + 4 * ids.size() + 8);
    // No answer is delivered in this test, so the wait is ended by KillReport; the page must offer
    // refresh again before the next row clicks it.
    deliver("KillReport", QByteArray());
    QVERIFY(child<QToolButton>("pushRefresh")->isVisibleTo(page()));
}

void TestReportBodiesC::alarms28_data()
{
    QTest::addColumn<qint32>("requester");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QList<QStringList>>("own");
    QTest::addColumn<QStringList>("ownSpans"); // column 0, by row
    QTest::addColumn<QList<QStringList>>("all");
    QTest::addColumn<QStringList>("allSpans"); // "row,column=hint"

    // This report prints the time before the date, unlike the others here.
    const QStringList t{"08:00:00 14.11.2023", "08:05:00 14.11.2023", "08:10:00 14.11.2023", "09:00:00 14.11.2023"};
    // The state texts stay in Russian in the English client as well; the numbers in the names are
    // the state codes.
    const QString s1 = QString::fromUtf8("Новая тревога"), s4 = QString::fromUtf8("Принято"),
                  s5 = QString::fromUtf8("Послана группа");
    // A user or object cell is filled on the first row of its run and blank on the rest. Bob's row
    // has a blank object because alarm 10 goes on there; ann is named again in the last row
    // because bob's entry lies between.
    const QList<QStringList> allRows{{"ann (Day)", "#1", t[0], s1, "new"},
                                     {"", "", t[1], s4, "taken"},
                                     {"bob (Night)", "", t[2], s5, "sent"},
                                     {"ann (Day)", "#1", t[3], "9", "odd"}};
    // User runs: rows 0-1 (ann), 2, 3; alarm runs: rows 0-2 (alarm 10), 3.
    const QStringList allSpans{"0,0=0:0;2:1", "0,1=0:1;3:1"};
    // A hint reads first row:first column;rows:columns, so "0:0;2:1" starts at row 0, column 0 and
    // covers two rows. A run of one row has an empty hint. The object is repeated in the third row
    // though it is still #1, since runs follow the alarm and alarm 11 starts there.
    QTest::newRow("administrator 5") << 5 << true
                                     << QList<QStringList>{{"#1", t[0], s1, "new"}, {"", t[1], s4, "taken"}, {"#1", t[3], "9", "odd"}}
                                     << QStringList{"0:0;2:1", "", ""} << allRows << allSpans;
    // One entry is left, from the middle of alarm 10. Its object cell is filled even so: blanks
    // depend on the rows shown in this table, not on the journal as a whole.
    QTest::newRow("administrator 7") << 7 << true << QList<QStringList>{{"#1", t[2], s5, "sent"}} << QStringList{""} << allRows
                                     << allSpans;
    QTest::newRow("operator 5") << 5 << false
                                << QList<QStringList>{{"#1", t[0], s1, "new"}, {"", t[1], s4, "taken"}, {"#1", t[3], "9", "odd"}}
                                << QStringList{"0:0;2:1", "", ""} << QList<QStringList>{{"You can't see this report"}}
                                << QStringList();
    // The administrator has nothing of his own and still sees everyone's entries, so an empty own
    // table must not empty the other one.
    QTest::newRow("administrator 6, no own entry") << 6 << true << QList<QStringList>{{"No data"}} << QStringList{""} << allRows
                                                   << allSpans;
}

void TestReportBodiesC::alarms28()
{
    QFETCH(qint32, requester);
    QFETCH(bool, admin);
    QFETCH(QList<QStringList>, own);
    QFETCH(QStringList, ownSpans);
    QFETCH(QList<QStringList>, all);
    QFETCH(QStringList, allSpans);
    choose(28);
    deliver("Report_28", ReportAnswers::encode(journal(requester, admin)));
    QVERIFY(bodyWarnings.isEmpty());

    // "All users" unticked: the requester's own entries.
    QCOMPARE(child<QCheckBox>("Daily")->text(), QStringLiteral("All users"));
    // The panel's "Daily" box serves this report under another label, so setDaily() switches
    // between the own table and that of all users. Both come from the one answer already
    // delivered.
    setDaily(false);
    QCOMPARE(texts(shown()), own);
    for (int r = 0; r < ownSpans.size(); ++r)
        QCOMPARE(shown()->index(r, 0).data(SpanRole).toString(), ownSpans.at(r));
    // A row of a single cell is a message in place of data, and its table then has the one header
    // "Message". The same rule is applied to the other table below.
    const QStringList ownHeader = own.at(0).size() == 1 ? QStringList{"Message"} : QStringList{"Object", "Time", "Status", "Message"};
    QCOMPARE(headerTexts(header()), ownHeader);
    QCOMPARE(header()->item(0, 0)->data(PageOrientationRole).toString(), QStringLiteral("!hor"));
    QVERIFY(header()->item(0, 0)->data(ReportTitleRole).toString().startsWith(QStringLiteral("Alarms report of the #1 from ")));
    QCOMPARE(shown()->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));

    setDaily(true);
    QCOMPARE(texts(shown()), all);
    for (const QString& span : allSpans) {
        // Takes an entry such as "0,1=0:1;3:1" apart: row 0, column 1, and after the equals sign
        // the hint "0:1;3:1".
        const int row = span.section(',', 0, 0).toInt(), column = span.section(',', 1).section('=', 0, 0).toInt();
        QCOMPARE(shown()->index(row, column).data(SpanRole).toString(), span.section('=', 1));
    }
    const QStringList allHeader =
        all.at(0).size() == 1 ? QStringList{"Message"} : QStringList{"User", "Object", "Time", "Status", "Message"};
    QCOMPARE(headerTexts(header()), allHeader);
    QCOMPARE(header()->item(0, 0)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 0, 0, 0) \n"));
    // Puts the box back so that the next data row starts from the own table.
    setDaily(false);
}

void TestReportBodiesC::alarmStateTexts_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<QStringList>>("own");
    QTest::addColumn<QList<QStringList>>("all");
    const QList<QStringList> noData{{"No data"}};
    // User 5 has entries of his own and is an administrator, so both tables can be checked from
    // the same answer.
    Report28Answer a = journal(5, true);
    // A journal cut in the middle must leave both tables at "No data"; showing some of its entries
    // would pass for the complete journal.
    QTest::newRow("cut inside the journal") << QByteArray("Report_28") << ReportAnswers::encode(a).left(40) << noData << noData;
    // Two of the parallel lists now hold three entries, so the fourth, alarm 11, is lost. What
    // remains is rows "#1" and blank in the own table, and ann, blank, bob in that of all users.
    a.texts.removeLast();
    a.descriptions.removeLast();
    // Lists of unequal length (never sent): read as far as all go, a warning.
    QTest::newRow("text list one short") << QByteArray("Report_28") << ReportAnswers::encode(a) << QList<QStringList>{{"#1"}, {""}}
                                         << QList<QStringList>{{"ann (Day)"}, {""}, {"bob (Night)"}};
}

void TestReportBodiesC::alarmStateTexts()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, data);
    QFETCH(QList<QStringList>, own);
    QFETCH(QList<QStringList>, all);
    // No choose() comes before this, unlike in alarms28(), which Qt Test runs just before because
    // it is declared first. Keep that in mind when moving either slot.
    deliver(command, data);
    // Counted before the tables are switched: the warning belongs to the answer and not to each
    // table drawn from it.
    QCOMPARE(bodyWarnings.size(), 1);
    setDaily(false);
    QList<QStringList> rows = texts(shown());
    // The loop variable is a reference so that each row is cut down in place to its first cell,
    // the only one the data rows describe. That is enough to tell which entries survived and how
    // they were grouped.
    for (QStringList& r : rows)
        r = r.mid(0, 1);
    QCOMPARE(rows, own);
    setDaily(true);
    rows = texts(shown());
    for (QStringList& r : rows)
        r = r.mid(0, 1);
    QCOMPARE(rows, all);
    setDaily(false);
}

void TestReportBodiesC::realAnswers_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<bool>("asAdmin");
    // The servers' own lines are an administrator's: an operator reads his own requests only.
    QTest::newRow("8 system messages, nothing checked") << 8 << QList<int>{} << true;
    QTest::newRow("26 idle objects") << 26 << QList<int>{1, 2} << false;
    // The same objects are asked for twice, once by each user, because the answer depends on who
    // asks.
    QTest::newRow("28 alarms, operator") << 28 << QList<int>{1, 2} << false;
    QTest::newRow("28 alarms, administrator") << 28 << QList<int>{1, 2} << true;
    QTest::newRow("17 ship fuel") << 17 << QList<int>{1, 2} << false;
    QTest::newRow("18 ship specification") << 18 << QList<int>{1, 2} << false;
    QTest::newRow("19 ship motion") << 19 << QList<int>{1, 2} << false;
}

void TestReportBodiesC::realAnswers()
{
    QFETCH(int, report);
    QFETCH(QList<int>, ids);
    QFETCH(bool, asAdmin);
    REQUIRE_TEST_DB(*tdb);
    // Rows name the objects by place: 1 the car, 2 the idle one.
    QList<int> checked;
    for (int i : ids)
        checked << (i == 1 ? car : idle);
    const QByteArray command = ReportRequests::command(report);
    choose(report);
    check(checked);
    // Up to 16:00 of the first day: the car's last data (12:00) is 4 h old, more than the 1 h.
    period(D0, D0 + 16 * 3600);
    if (report == 26)
        limitEdit()->setText(QStringLiteral("1"));
    child<QToolButton>("pushRefresh")->click();
    QVERIFY(prompter.asked.isEmpty());
    // The bytes the client really sent are passed on unchanged to the server's job, so a request
    // that only the client's side understands would fail here.
    const QByteArray request = sentData(command);
    // The user passed here decides what the job may read; the operator and the administrator were
    // both seeded in initTestCase().
    const QList<JobAnswer> answers = runJob(*tdb, command, request, asAdmin ? admin : op);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0].command, command);
    const QByteArray bytes = answers[0].data;
    deliver(command, bytes);
    QVERIFY(bodyWarnings.isEmpty());

    const QString name = "#" + QString::number(car), other = "#" + QString::number(idle);
    QList<int> ends;
    // Two of the three seeded log lines are expected: the car's "Connection lost {1}" at 11:00
    // must be missing.
    if (report == 8) {
        QCOMPARE(texts(shown()), (QList<QStringList>{{at(D0 + 10 * 3600), "Server started"}, {at(D0 + 10 * 3600 + 60), "Server stopped"}}));
        ends << bytes.size();
    } else if (report == 19) {
        // The car's one record: no motion; the other object has none. Each table ends in its total.
        setDaily(true);
        for (int i = 0; i < 2; ++i) {
            child<QComboBox>("comboObjects")->setCurrentIndex(i);
            QCOMPARE(texts(shown()).last().at(4), QStringLiteral("Total"));
        }
        // The answer is decoded once more by the test, just to learn where each object's block
        // ends in these bytes.
        SegmentAnswer a;
        QVERIFY(ReportAnswers::decode(bytes, &a).complete);
        ends = answercuts::blockEnds(a);
        // Leaves the second object chosen, because the table copied into whole below has to be
        // that object's: the cuts are compared with its total row.
        child<QComboBox>("comboObjects")->setCurrentIndex(1);
    } else if (report == 17 || report == 18) {
        // Unticked, the table has one row per object, so both ships can be checked at once without
        // going through the combo.
        setDaily(false);
        QCOMPARE(texts(shown()).size(), 2);
        QCOMPARE(texts(shown()).at(1).at(0), other);
        if (report == 17) {
            Report17Answer a;
            QVERIFY(ReportAnswers::decode(bytes, &a).complete);
            ends = answercuts::blockEnds(a);
        } else {
            Report18Answer a;
            QVERIFY(ReportAnswers::decode(bytes, &a).complete);
            ends = answercuts::blockEnds(a);
        }
    } else if (report == 26) {
        // The car: last data 12:00, its last marked message; the other has no data at all.
        QCOMPARE(texts(shown()), (QList<QStringList>{{name, at(D0 + 12 * 3600), "", "Connection lost {1}", ""},
                                                     {other, "No data", "", "No data", "No data"}}));
        Report26Answer a;
        QVERIFY(ReportAnswers::decode(bytes, &a).complete);
        ends = answercuts::blockEnds(a);
    } else {
        setDaily(false);
        const QString s1 = QString::fromUtf8("Новая тревога"), s4 = QString::fromUtf8("Принято");
        if (asAdmin) {
            // at() gives the date first, as in "14.11.2023 00:03:00". mid(11) takes the time and
            // left(10) the date, to get the order report 28 uses.
            QCOMPARE(texts(shown()), (QList<QStringList>{{name, at(D0 + 180).mid(11) + " " + at(D0 + 180).left(10),
                                                          QString::fromUtf8("Отбой"), "clear"}}));
            setDaily(true);
            // The administrator's entry comes first although it is the latest, at 00:03, while the
            // operator's are from 00:01 and 00:02. The third row is the operator's second entry on
            // the same alarm, hence its blank user and object.
            QCOMPARE(texts(shown()).size(), 3);
            QCOMPARE(texts(shown()).at(0).at(0), QStringLiteral("chief (Chief)"));
            QCOMPARE(texts(shown()).at(1).at(0), QStringLiteral("op (Operator)"));
            QCOMPARE(texts(shown()).at(2).mid(0, 2), (QStringList{"", ""}));
        } else {
            QCOMPARE(texts(shown()), (QList<QStringList>{{name, "00:01:00 14.11.2023", s1, "new"}, {"", "00:02:00 14.11.2023", s4, "taken"}}));
            setDaily(true);
            QCOMPARE(texts(shown()), QList<QStringList>{{"You can't see this report"}});
        }
        setDaily(false);
        // The journal has no blocks per object, so the whole answer counts as one block. The
        // system messages of report 8 are handled in the same way.
        ends << bytes.size();
    }
    // Read from the complete answer, before any cut replaces the table; objects in front of a cut
    // must still match these rows.
    const QList<QStringList> whole = texts(shown());

    // Cut at every object boundary and inside each block: no crash, one warning, the objects read
    // whole as before and the rest as no data.
    int start = 4 + 4 * checked.size();
    // Three cuts for each block: where it begins, halfway through and one byte before its end. In
    // all three, block k is incomplete and the ones before it are whole, so k is also the number
    // of objects that must still read as before.
    for (int k = 0; k < ends.size(); ++k) {
        for (int cut : {start, (start + ends.at(k)) / 2, ends.at(k) - 1}) {
            bodyWarnings.clear();
            deliver(command, bytes.left(cut));
            QCOMPARE(bodyWarnings.size(), 1);
            if (report == 17 || report == 18)
                setDaily(false);
            const QList<QStringList> rows = texts(shown());
            if (report == 19) {
                // The second object's table: whole only when the cut lies after its block.
                setDaily(true);
                child<QComboBox>("comboObjects")->setCurrentIndex(1);
                const QStringList noTotal{"", "", "", "", "Total", "No data", "No data"};
                QCOMPARE(texts(shown()).last(), k >= 2 ? whole.last() : noTotal);
            } else if (report == 17 || report == 18) {
                QCOMPARE(rows.size(), 2);
                for (int i = 0; i < 2; ++i) {
                    // An object that could not be read keeps its name, which comes from the list
                    // at the head of the answer, and has "No data" in the rest: six more columns
                    // in report 17, five in report 18.
                    QStringList cutRow{whole.at(i).at(0)};
                    for (int c = 0; c < (report == 17 ? 6 : 5); ++c)
                        cutRow << "No data";
                    QCOMPARE(rows.at(i), i < k ? whole.at(i) : cutRow);
                }
            } else if (report == 26) {
                QCOMPARE(rows.size(), 2);
                for (int i = 0; i < 2; ++i) {
                    const QStringList cutRow{whole.at(i).at(0), "No data", "No data", "No data", "No data"};
                    QCOMPARE(rows.at(i), i < k ? whole.at(i) : cutRow);
                }
            } else {
                // Reports 8 and 28 are shown whole or not at all, wherever the cut falls.
                QCOMPARE(rows, QList<QStringList>{{"No data"}});
            }
        }
        // The next block begins where this one ends.
        start = ends.at(k);
    }
}

// The column dialog of report 30: a top-level widget of the plug-in's own class (found by name).
QWidget* columnDialog()
{
    // Goes through all widgets of the application because a top-level dialog cannot be found among
    // the page's children. Returns the first match, or null while no such dialog exists, which
    // cards30() relies on to see that the catalogue created it.
    for (QWidget* w : QApplication::allWidgets())
        if (QLatin1String(w->metaObject()->className()) == QLatin1String("SettingsDialogReport30"))
            return w;
    return nullptr;
}

void TestReportBodiesC::cards30()
{
    choose(30);
    check({1, 2});
    period(D0, D0 + kDay);
    // Before the catalogue has made the column dialog: refused, nothing sent.
    child<QToolButton>("pushRefresh")->click();
    // One box is expected, but its wording is left open. The list is cleared below because later
    // steps require it to be empty.
    QCOMPARE(prompter.asked.size(), 1);
    QVERIFY(sentData("Report_30").isEmpty());
    prompter.asked.clear();

    // The catalogue: one property; the default choice takes "Id", "owner" and the three computed.
    QByteArray catalogue;
    {
        QDataStream out(&catalogue, QIODevice::WriteOnly);
        // Pins the stream format, so the bytes do not depend on the Qt version the test is built
        // with.
        out.setVersion(QDataStream::Qt_4_5);
        // One entry, as the leading 1 says. "owner" is the name that goes into the request and
        // comes back in the answer; the longer text is the column's header and the label of its
        // box in the dialog.
        out << qint32(1) << qint32(7) << QStringLiteral("owner") << QStringLiteral("Owner of the vessel") << qint32(10);
    }
    deliver("SettingsDialogReport30", catalogue);
    QVERIFY(columnDialog());
    child<QToolButton>("pushRefresh")->click();
    QVERIFY(prompter.asked.isEmpty());
    // The order matters twice: the names are sent like this, and the answer's columns follow it
    // after the object's name.
    const QStringList names{"Id", "owner", "last_message", "time_ir", "prim"};
    QByteArray expected;
    QVERIFY(ReportRequests::report30(RequestHead{D0, D0 + kDay, {1, 2}}, names, &expected, nullptr));
    QCOMPARE(sentData("Report_30"), expected);
    // The choice changes after sending: the answer still shows the columns sent.
    for (QCheckBox* box : columnDialog()->findChildren<QCheckBox*>())
        if (box->text() == QLatin1String("Owner of the vessel"))
            box->setChecked(false);

    Report30Answer a;
    a.objects = {1, 2, 3};
    a.groups = QStringList{"North", "South"};
    // The properties come in another order than the columns and must be placed by name: the row
    // reads "1", "Ann", "Lost {1}". The 0 after them is the time of the last message, and 0 shows
    // as "no data".
    a.blocks << Report30Block{{{"owner", "Ann"}, {"last_message", "Lost {1}"}, {"Id", "1"}}, 0};
    // 2 days 02:30:05 ago.
    const qint64 ago = 2 * kDay + 2 * 3600 + 30 * 60 + 5;
    // The report reads the clock itself while drawing, so the test takes the time on both sides of
    // deliver() and accepts any age in between.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    a.blocks << Report30Block{{{"last_message", ""}, {"Id", "2"}}, quint32(before - ago)};
    // A last message 1000 s ahead of the clock must show as an age of 00:00:00, not as a negative
    // one.
    a.blocks << Report30Block{{{"Id", "3"}}, quint32(before + 1000)}; // in the future
    deliver("Report_30", ReportAnswers::encode(a));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QList<QStringList> rows = texts(shown());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0), (QStringList{"#1", "1", "Ann", "Lost {1}", "no data", " "}));
    QCOMPARE(rows.at(2), (QStringList{"#3", "3", "", "", "00:00:00", " "}));
    const QString from = QDateTime::fromSecsSinceEpoch(before - ago).toString(QStringLiteral("hh:mm:ss dd.MM.yy"));
    QStringList stale;
    // Lists each age the row may show. d % kDay leaves the part after the two whole days, 9005 s
    // or 02:30:05; if the clock moved on by one second during drawing, 02:30:06 is accepted as
    // well.
    for (qint64 d = ago; d <= ago + (after - before); ++d)
        stale << QStringLiteral("2d %1 (from %2)").arg(QTime(0, 0).addSecs(int(d % kDay)).toString("hh:mm:ss"), from);
    QVERIFY2(stale.contains(rows.at(1).at(4)), qPrintable(rows.at(1).at(4)));
    QCOMPARE(rows.at(1).mid(0, 4), (QStringList{"#2", "2", "", ""}));
    QCOMPARE(shown()->index(1, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
    // Headers: the entries' texts, a line closed after the word that passes 14 characters unless
    // it is the last ("Owner of the " is 13, with "vessel " 20: the last word, no break).
    // The computed columns' texts are the dialog's own; the catalogue's entry is the test's.
    const QStringList headers = headerTexts(header());
    QCOMPARE(headers.size(), 6);
    QCOMPARE(headers.at(0), QStringLiteral("Name of system"));
    QCOMPARE(headers.at(2), QStringLiteral("Owner of the vessel "));
    // Apart from the first, the headers are put together word by word with a space after each, the
    // last one included. The expected "Owner of the vessel " therefore ends in a space.
    for (const QString& text : headers.mid(1))
        QVERIFY2(text.endsWith(QLatin1Char(' ')), qPrintable(text));
    QCOMPARE(header()->item(0, 0)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 0, 0, 0) \n"));
    QCOMPARE(header()->item(0, 2)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0,  2,"));
    QCOMPARE(header()->item(0, 0)->data(PageOrientationRole).toString(), QStringLiteral("hor"));
    const QString title = header()->item(0, 0)->data(ReportTitleRole).toString();
    // The title names the groups sent in the answer, joined by commas. Without groups nothing is
    // left between its two spaces, as the last title check on a hand-made answer shows.
    QVERIFY2(title.startsWith(QStringLiteral("Kards of objects North, South from 14.11.2023 00:00:00 to 15.11.2023 00:00:00")),
             qPrintable(title));
    QCOMPARE(child<QComboBox>("comboObjects")->count(), 3);
    QVERIFY(bodyWarnings.isEmpty());

    // Cut inside the second object: the first as before, the rest no data, one warning.
    const QByteArray whole = ReportAnswers::encode(a);
    deliver("Report_30", whole.left(answercuts::blockEnds(a).at(0) + 5));
    rows = texts(shown());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0), (QStringList{"#1", "1", "Ann", "Lost {1}", "no data", " "}));
    // All columns of an object that was not read say "No data", even the id, though the object's
    // name is known. The lower-case "no data" in the first row is something else: a time that was
    // read and is 0.
    QCOMPARE(rows.at(1), (QStringList{"#2", "No data", "No data", "No data", "No data", "No data"}));
    QCOMPARE(bodyWarnings.size(), 1);

    // No object: the "Message" header and one "No data" row.
    deliver("Report_30", ReportAnswers::encode(Report30Answer{}));
    QCOMPARE(texts(shown()), QList<QStringList>{{"No data"}});
    QCOMPARE(headerTexts(header()), QStringList{"Message"});
    QCOMPARE(header()->item(0, 0)->data(PageOrientationRole).toString(), QStringLiteral("!hor"));
    QVERIFY(header()->item(0, 0)->data(ReportTitleRole).toString().startsWith(QStringLiteral("Kards of objects  from ")));

    // The server's own answer to the request sent: read whole, the ids in the "Id" column, and
    // cut at every object boundary.
    if (!tdb->isOpen())
        return;
    // From here on the objects are the seeded ones, since the server's job looks them up in its
    // database; the ids 1 and 2 used so far served the hand-made answers.
    check({car, idle});
    bodyWarnings.clear();
    child<QToolButton>("pushRefresh")->click();
    const QList<JobAnswer> answers = runJob(*tdb, "Report_30", sentData("Report_30"));
    QCOMPARE(answers.size(), 1);
    deliver("Report_30", answers[0].data);
    QVERIFY(bodyWarnings.isEmpty());
    rows = texts(shown());
    QCOMPARE(rows.size(), 2);
    // The second choice (owner unticked) went out: Id, last message, stale time, note.
    QCOMPARE(headerTexts(header()).size(), 5);
    QCOMPARE(rows.at(0).mid(0, 2), (QStringList{"#" + QString::number(car), QString::number(car)}));
    QCOMPARE(rows.at(1).mid(0, 2), (QStringList{"#" + QString::number(idle), QString::number(idle)}));
    Report30Answer real;
    QVERIFY(ReportAnswers::decode(answers[0].data, &real).complete);
    const QList<int> ends = answercuts::blockEnds(real);
    // Each cut takes the last byte off block k, so objects before k keep their id and the rest
    // turn to "No data". The id column is compared because the age of the last message moves with
    // the clock.
    for (int k = 0; k < ends.size(); ++k) {
        bodyWarnings.clear();
        deliver("Report_30", answers[0].data.left(ends.at(k) - 1));
        QCOMPARE(bodyWarnings.size(), 1);
        const QList<QStringList> cut = texts(shown());
        for (int i = 0; i < 2; ++i)
            QCOMPARE(cut.at(i).at(1), i < k ? rows.at(i).at(1) : QStringLiteral("No data"));
    }
}

void TestReportBodiesC::shipFuel17()
{
    choose(17);
    Report17Answer a;
    a.objects = {1, 2};
    Report17Block b;
    // The first two starts on one calendar day: the first row is dated the day before.
    b.starts = {D0 + 6 * 3600, D0 + 8 * 3600, D0 + kDay + 8 * 3600};
    // -1 stands for no data and 0 for a measured nothing. The two must stay apart in the cells,
    // though neither adds anything to a sum.
    b.mainLeft = {1234.5, -1, 0};
    b.mainRight = {10, -1, 0};
    b.generatorLeft = {0.5, -1, 0};
    b.generatorRight = {-1, -1, 0};
    b.boiler = {2, 7.25}; // one short: the third day's boiler is no data
    // The second ship has a block with no days in it: the object is in the answer, but there is
    // nothing to add up.
    a.blocks << b << Report17Block{};
    deliver("Report_17", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    // Row totals skip no data and 0: 1234.5 + 10 + 0.5 + 2 = 1247; 7.25; 0.
    // Column totals: 1234.5, 10, 0.5, 0, 2 + 7.25 = 9.25; grand total 1254.25 = 1247 + 7.25.
    const QStringList total{"Total", "1 234.50", "10.00", "0.50", "0.00", "9.25", "1 254.25"};
    // The last day shows both cases side by side: its engines are a real 0.00, while the missing
    // boiler figure is "No data". The middle day has just its boiler figure, so 7.25 is also its
    // row total.
    const QList<QStringList> first{
        {"13.11.2023", "1 234.50", "10.00", "0.50", "No data", "2.00", "1 247.00"},
        {"14.11.2023", "No data", "No data", "No data", "No data", "7.25", "7.25"},
        {"15.11.2023", "0.00", "0.00", "0.00", "0.00", "No data", "0.00"},
        total,
    };
    setDaily(true);
    child<QComboBox>("comboObjects")->setCurrentIndex(0);
    QCOMPARE(texts(shown()), first);
    QCOMPARE(shown()->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
    // "1 234.50" is no number: exported as text; "10.00" as a number.
    QCOMPARE(shown()->index(0, 1).data(ExportAsTextRole).toBool(), true);
    QCOMPARE(shown()->index(0, 2).data(ExportAsTextRole).toBool(), false);
    QStandardItemModel* h = header();
    QCOMPARE(headerTexts(h), (QStringList{"Date", "Main engine", "Disel generator", "Boiler", "Total consumption d/t, kg"}));
    QCOMPARE(h->item(0, 1)->child(0, 1)->text(), QStringLiteral("  right  "));
    // The header has two rows. In the lower one the number is the table column: the date takes 0,
    // the main engine's two sides 1 and 2, so the generator's left side is 3.
    QCOMPARE(h->item(0, 2)->child(0, 0)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 1,  3,"));
    QCOMPARE(h->item(0, 0)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 0, 1, 0) \n"));
    // The last two numbers are how many further rows and columns are merged in: the date cell
    // above reaches one row down, this one a column to the right.
    QCOMPARE(h->item(0, 2)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 2, 0, 1) \n"));
    // In the upper row the number counts cells after merging and not table columns. The boiler's
    // figures stand in table column 5, but each pair of sides before it has become one cell, which
    // leaves the boiler at 3.
    QCOMPARE(h->item(0, 3)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0,  3,"));
    QCOMPARE(h->item(0, 4)->data(VerticalTextRole).toInt(), 1);
    QCOMPARE(h->item(0, 0)->data(PageOrientationRole).toString(), QStringLiteral("!hor"));
    QVERIFY(h->item(0, 0)->data(ReportTitleRole).toString().startsWith(QStringLiteral("Ship's Fuell Report of the #1 from ")));
    // A ship without days: its "Total" row alone, of zeros.
    const QStringList zeros{"Total", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"};
    child<QComboBox>("comboObjects")->setCurrentIndex(1);
    QCOMPARE(texts(shown()), QList<QStringList>{zeros});
    setDaily(false);
    // A row of the summary is the ship's own "Total" row with the name in the first cell, so both
    // views must agree on the sums.
    QStringList row1 = total, row2 = zeros;
    row1[0] = "#1";
    row2[0] = "#2";
    QCOMPARE(texts(shown()), (QList<QStringList>{row1, row2}));
    QCOMPARE(header()->item(0, 0)->text(), QStringLiteral(" Object "));
    QVERIFY(header()->item(0, 0)->data(ReportTitleRole).toString().startsWith(QStringLiteral("Ship's Fuell Report from ")));

    // Cut inside the second ship: the first as before, the second's totals no data, one warning.
    const QByteArray whole = ReportAnswers::encode(a);
    // The second ship's block is not empty in bytes even without days, so taking two bytes off the
    // end damages that block and leaves the first ship whole.
    deliver("Report_17", whole.left(whole.size() - 2));
    QCOMPARE(bodyWarnings.size(), 1);
    setDaily(false);
    QCOMPARE(texts(shown()), (QList<QStringList>{row1, {"#2", "No data", "No data", "No data", "No data", "No data", "No data"}}));
}

void TestReportBodiesC::shipSpecification18()
{
    {
        // The inner block ends the life of the QSettings object, whose destructor writes the file
        // out. The value has to be on disk before the request is made.
        QSettings s(fixture->dir.filePath(QStringLiteral("Settings/Player.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("Player/MinLengthParking_Seconds"), QStringLiteral("120"));
    }
    choose(18);
    check({1, 2});
    period(D0, D0 + 4 * kDay);
    child<QToolButton>("pushRefresh")->click();
    QVERIFY(prompter.asked.isEmpty());
    // The days join up without a gap: the end of one is the start of the next, and four days give
    // four starts and four ends.
    DateList days;
    for (int d = 0; d < 4; ++d) {
        days.starts << D0 + d * kDay;
        days.ends << D0 + (d + 1) * kDay;
    }
    QByteArray expected;
    QVERIFY(ReportRequests::report18(RequestHead{D0, D0 + 4 * kDay, {1, 2}}, days, 120, &expected, nullptr));
    QCOMPARE(sentData("Report_18"), expected);
    // The last field: 120 s, big-endian.
    QCOMPARE(expected.right(4).toHex(), QByteArray("00000078"));

    Report18Answer a;
    a.objects = {1, 2};
    Report18Block b;
    b.starts = {D0, D0 + kDay, D0 + 2 * kDay, D0 + 3 * kDay};
    b.mainLeft = {800, 0, -1, 900};   // mean of the positive: (800 + 900) / 2 = 850
    b.mainRight = {801, 800, -1, -1}; // 1601 / 2 = 800 (integer division)
    b.shaftLeft = {1500, 1500, -1, -1};
    b.shaftRight = {-1, -1, -1, -1}; // no positive day: 0
    b.averageSpeed = {25, 50, 0, 0};
    // 100 + 5 km over 4 + 0 h: 26.25, not the mean of the daily speeds.
    b.distance = {100, 5, 0, 0};
    b.motionHours = {4, 0, 0, 0};
    a.blocks << b << Report18Block{};
    deliver("Report_18", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    // Speed is total distance over total hours, 105 / 4 = 26.25; averaging the daily 25 and 50
    // would give 37.5. Revolutions of 1000 and more are written with a space, as in "1 500".
    const QStringList total{"Total", "850", "800", "1 500", "0", "26.25"};
    setDaily(true);
    child<QComboBox>("comboObjects")->setCurrentIndex(0);
    // A 0 is shown as "0" and -1 as "No data", but neither enters the mean: of the left main
    // engine's 800, 0, -1 and 900 just two days count.
    QCOMPARE(texts(shown()), (QList<QStringList>{
                                 {"14.11.2023", "800", "801", "1 500", "No data", "25.00"},
                                 {"15.11.2023", "0", "800", "1 500", "No data", "50.00"},
                                 {"16.11.2023", "No data", "No data", "No data", "No data", "0.00"},
                                 {"17.11.2023", "900", "No data", "No data", "No data", "0.00"},
                                 total,
                             }));
    QStandardItemModel* h = header();
    QCOMPARE(headerTexts(h), (QStringList{"Date", "Revolutions m/e,\n rev/min", "Revolutions shaft,\n rev/min", "Average speed, km/h"}));
    QCOMPARE(h->item(0, 2)->child(0, 0)->text(), QStringLiteral("left"));
    QCOMPARE(h->item(0, 2)->child(0, 1)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 1,  4,"));
    QCOMPARE(h->item(0, 3)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 3, 1, 0) \n"));
    QCOMPARE(h->item(0, 3)->data(VerticalTextRole).toInt(), 1);
    child<QComboBox>("comboObjects")->setCurrentIndex(1);
    // With no days there are no hours to divide by, and the speed is still 0.00 here. Report 19
    // treats the same case differently and shows "No data" (see shipMotion19()).
    const QStringList zeros{"Total", "0", "0", "0", "0", "0.00"};
    QCOMPARE(texts(shown()), QList<QStringList>{zeros});
    setDaily(false);
    QStringList row1 = total, row2 = zeros;
    row1[0] = "#1";
    row2[0] = "#2";
    QCOMPARE(texts(shown()), (QList<QStringList>{row1, row2}));
    QCOMPARE(header()->item(0, 0)->text(), QStringLiteral("Object"));

    const QByteArray whole = ReportAnswers::encode(a);
    deliver("Report_18", whole.left(whole.size() - 1));
    QCOMPARE(bodyWarnings.size(), 1);
    setDaily(false);
    QCOMPARE(texts(shown()), (QList<QStringList>{row1, {"#2", "No data", "No data", "No data", "No data", "No data"}}));
}

void TestReportBodiesC::accounting32()
{
    {
        QSettings s(fixture->dir.filePath(QStringLiteral("Settings/Player.ini")), QSettings::IniFormat);
        // Sets its own value because shipSpecification18() writes 120 under the same key; that way
        // neither test depends on which of them ran last.
        s.setValue(QStringLiteral("Player/MinLengthParking_Seconds"), QStringLiteral("30"));
    }
    choose(32);
    check({1, 2});
    period(D0, D0 + 3600);
    auto* step = child<QDoubleSpinBox>("timestep");
    QVERIFY(step);
    // The field takes hours, so the one hour of the period gives two steps, 0 to 1800 s and 1800
    // to 3600 s.
    step->setValue(0.5);
    child<QToolButton>("pushRefresh")->click();
    QVERIFY(prompter.asked.isEmpty());
    // Half an hour: steps of 1 800 s from the start; density 0.828 as the form starts; 30 s parking.
    QByteArray expected;
    QVERIFY(ReportRequests::report32(RequestHead{D0, D0 + 3600, {1, 2}}, DateList{{D0, D0 + 1800}, {D0 + 1800, D0 + 3600}},
                                     child<QDoubleSpinBox>("fueldensity")->value(), 30, &expected, nullptr));
    QCOMPARE(sentData("Report_32"), expected);
    QCOMPARE(child<QDoubleSpinBox>("fueldensity")->value(), 0.828);

    Report32Answer a;
    a.objects = {1, 2, 3};
    Report32Block b;
    b.starts = {D0, D0 + 1800};
    b.ends = {D0 + 1800, D0 + 3600};
    b.fuel = {12.5, -1};
    b.distance = {1234.5, 0};
    b.parkingHours = {0.25, 1};
    b.revLeft = {1500, -1};
    b.revRight = {800, 0};
    // 55.751234°: 0.751234·60 = 45.074 min, 0.07404·60 = 4.44 s; 37.61789°: 37.073 min, 4.40 s.
    b.firstPoint = {QPoint(557512340, 376178900), QPoint(-1, -1)};
    // Points are in ten-millionths of a degree, latitude in x, so 557512340 is 55.751234. Minutes
    // and seconds are cut off and not rounded: 45.074 gives 45 and 4.44 gives 4. The first
    // object's (-1, -1) is so small that it prints as zeros, not as "No data".
    Report32Block negative;
    negative.starts = {D0};
    negative.ends = {D0 + 1800};
    negative.fuel = {0};
    negative.distance = {0};
    negative.parkingHours = {0};
    negative.revLeft = {0};
    negative.revRight = {0};
    // Below zero each part keeps its own minus sign, which gives -55, -45 and -4. The y of
    // 10000000 is exactly one degree.
    negative.firstPoint = {QPoint(-557512340, 10000000)};
    a.blocks << b << negative << Report32Block{};
    deliver("Report_32", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    const QString deg = QString(QChar(0x00B0));
    const QList<QStringList> rows{
        {"#1", "14.11.2023 00:00:00", "14.11.2023 00:30:00", "12.50", "1 234.50", "0.25", "1 500", "800",
         "55" + deg + "45`4``;37" + deg + "37`4``"},
        {"#1", "14.11.2023 00:30:00", "14.11.2023 01:00:00", "No data", "0.00", "1.00", "No data", "0",
         "0" + deg + "0`0``;0" + deg + "0`0``"},
        {"#2", "14.11.2023 00:00:00", "14.11.2023 00:30:00", "0.00", "0.00", "0.00", "0", "0",
         "-55" + deg + "-45`-4``;1" + deg + "0`0``"},
    };
    QCOMPARE(texts(shown()), rows);
    QCOMPARE(shown()->index(0, 4).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
    QCOMPARE(shown()->index(0, 4).data(ExportAsTextRole).toBool(), true);  // "1 234.50"
    QCOMPARE(shown()->index(0, 3).data(ExportAsTextRole).toBool(), false); // "12.50"
    QCOMPARE(headerTexts(header()), (QStringList{"Object", "Time start", "Time end", "Consumption \nd/t, kg", "Distance, km",
                                                 "Parking time", "Revolutions m/e,\n rev/min\n(left)",
                                                 "Revolutions m/e,\n rev/min\n(right)", "Geographical position start"}));
    QCOMPARE(header()->item(0, 0)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 0, 0, 0) \n"));
    QCOMPARE(header()->item(0, 8)->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0,  8,"));
    QCOMPARE(header()->item(0, 0)->data(PageOrientationRole).toString(), QStringLiteral("hor"));
    QVERIFY(header()->item(0, 0)->data(ReportTitleRole).toString().startsWith(
        QStringLiteral("Report for 1C from 14.11.2023 00:00:00 to 14.11.2023 01:00:00 from the ")));
    // The third object has no steps and so no row in the table, but it is still in the combo.
    QCOMPARE(child<QComboBox>("comboObjects")->count(), 3);

    // Cut inside the second object: the first's rows, the others one no-data row each.
    const QList<int> ends = answercuts::blockEnds(a);
    // Seven bytes into the second block. The third object, which had no row when the answer was
    // whole, now gets one: that it has no steps could not be read, so it is shown as unknown.
    deliver("Report_32", ReportAnswers::encode(a).left(ends.at(0) + 7));
    QCOMPARE(bodyWarnings.size(), 1);
    QStringList cut2{"#2"}, cut3{"#3"};
    // Starts at 1 because the name already fills the first of the nine columns.
    for (int c = 1; c < 9; ++c) {
        cut2 << "No data";
        cut3 << "No data";
    }
    QCOMPARE(texts(shown()), (QList<QStringList>{rows.at(0), rows.at(1), cut2, cut3}));

    // The server's own answer to the request sent: read whole, a row per step and object.
    if (!tdb->isOpen())
        return;
    bodyWarnings.clear();
    check({car, idle});
    child<QToolButton>("pushRefresh")->click();
    const QList<JobAnswer> answers = runJob(*tdb, "Report_32", sentData("Report_32"));
    QCOMPARE(answers.size(), 1);
    deliver("Report_32", answers[0].data);
    QVERIFY(bodyWarnings.isEmpty());
    const QList<QStringList> real = texts(shown());
    // Two steps for each of two objects, in the order checked: rows 0 and 1 are the car's, rows 2
    // and 3 the idle object's, which gets its rows even without data.
    QCOMPARE(real.size(), 4);
    QCOMPARE(real.at(0).at(0), "#" + QString::number(car));
    QCOMPARE(real.at(1).at(2), QStringLiteral("14.11.2023 01:00:00"));
    QCOMPARE(real.at(3).at(0), "#" + QString::number(idle));
}

void TestReportBodiesC::shipMotion19()
{
    choose(19);
    check({1, 2, 3});
    period(D0, D0 + kDay);
    auto* minParking = child<QLineEdit>("lineMinParkingTime");
    QVERIFY(minParking);
    // A minimum of 0 minutes is refused with a box of its own; the button works again right after
    // the value is corrected.
    minParking->setText(QStringLiteral("0"));
    child<QToolButton>("pushRefresh")->click();
    QCOMPARE(prompter.asked, QStringList{"Error|Incorrect value of minimum parking time."});
    prompter.asked.clear();
    // Just this field is typed. The 1800 s expected below comes from the form's other time as it
    // stands.
    minParking->setText(QStringLiteral("15"));
    child<QToolButton>("pushRefresh")->click();
    QVERIFY(prompter.asked.isEmpty());
    // 15 and 30 minutes: 900 and 1 800 s.
    QByteArray expected;
    QVERIFY(ReportRequests::report19(RequestHead{D0, D0 + kDay, {1, 2, 3}}, DateList{{D0}, {D0 + kDay}}, 900, 1800, &expected,
                                     nullptr));
    QCOMPARE(sentData("Report_19"), expected);

    // Duration is passed apart from begin and end because the answer carries it as a field of its
    // own, which may be -1 although both ends are known.
    auto seg = [](int begin, int end, int duration, double km, int kind) {
        Segment s;
        s.begin = begin;
        s.end = end;
        s.duration = duration;
        s.value = km;
        s.kind = qint8(kind);
        return s;
    };
    SegmentAnswer a;
    a.objects = {1, 2, 3};
    SegmentBlock first;
    first.segments = {seg(D0 + 8 * 3600, D0 + 8 * 3600 + 1800, 1800, 20, 1), seg(D0 + 8 * 3600 + 1800, D0 + 10 * 3600 + 1800, 7200, 0, 0),
                      seg(D0 + 11 * 3600, D0 + 12 * 3600, -1, 5, 1)};
    // Index of the segment without a duration, the third. Its ends are an hour apart, but the
    // report must not work the hour out from them: duration and speed stay "No data", while its 5
    // km still count in the total.
    first.noDuration = {2};
    SegmentBlock second;
    second.segments = {seg(D0, D0 + 600, 600, 1.5, 3)};
    a.blocks << first << second << SegmentBlock{};
    deliver("Report_19", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    // 20 km in 1 800 s: 40 km/h; a negative duration is no data, and so is the total speed it
    // leaves unknown; 20 + 0 + 5 = 25 km.
    const QList<QStringList> one{
        {"14.11.2023 08:00:00", "14.11.2023 08:30:00", "00:30:00", "Motion", "No data", "20", "40.00"},
        {"14.11.2023 08:30:00", "14.11.2023 10:30:00", "02:00:00", "Parking", "No data", "0", "0.00"},
        {"14.11.2023 11:00:00", "14.11.2023 12:00:00", "No data", "Motion", "No data", "5", "No data"},
        {"", "", "", "", "Total", "25.00", "No data"},
    };
    setDaily(true);
    child<QComboBox>("comboObjects")->setCurrentIndex(0);
    QCOMPARE(texts(shown()), one);
    QCOMPARE(headerTexts(header()), (QStringList{"Time start", "Time end", "Duration", "State", "Geographical \nposition",
                                                 "Distance, km", "Average \nspeed, km/h"}));
    QCOMPARE(header()->item(0, 5)->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 5, 0, 0) \n"));
    QCOMPARE(header()->item(0, 0)->data(PageOrientationRole).toString(), QStringLiteral("hor"));
    QVERIFY(header()->item(0, 0)->data(ReportTitleRole).toString().startsWith(QStringLiteral("Ship's Motion Time of the #1 from ")));
    // 1.5 km in 600 s: 9 km/h; another kind shows a blank state.
    child<QComboBox>("comboObjects")->setCurrentIndex(1);
    QCOMPARE(texts(shown()), (QList<QStringList>{{"14.11.2023 00:00:00", "14.11.2023 00:10:00", "00:10:00", " ", "No data", "1.5", "9.00"},
                                                 {"", "", "", "", "Total", "1.50", "9.00"}}));
    // No segment: no time in motion, so no speed (not 0 and not a division by zero).
    child<QComboBox>("comboObjects")->setCurrentIndex(2);
    QCOMPARE(texts(shown()), (QList<QStringList>{{"", "", "", "", "Total", "0.00", "No data"}}));

    // Cut inside the second object: the first as before, the rest no data, one warning.
    const QList<int> ends = answercuts::blockEnds(a);
    // Nine bytes into the second block, so its one segment is lost. For that ship even the total
    // distance must be "No data" and not 0.00, which is what a ship read whole without segments
    // shows.
    deliver("Report_19", ReportAnswers::encode(a).left(ends.at(0) + 9));
    QCOMPARE(bodyWarnings.size(), 1);
    setDaily(true);
    child<QComboBox>("comboObjects")->setCurrentIndex(0);
    QCOMPARE(texts(shown()), one);
    child<QComboBox>("comboObjects")->setCurrentIndex(1);
    QCOMPARE(texts(shown()), (QList<QStringList>{{"", "", "", "", "Total", "No data", "No data"}}));
}

void TestReportBodiesC::shipMotion19Stopped()
{
    choose(19);
    check({7, 8});
    period(D0, D0 + kDay);
    child<QToolButton>("pushRefresh")->click();
    // 20,000 motion segments of 60 s and 1 km each: the look-ups let events run long before the
    // last, so Stop comes in the middle of the first ship's rows.
    SegmentBlock b;
    for (int k = 0; k < 20000; ++k) {
        Segment s;
        s.begin = D0 + 60 * k;
        s.end = s.begin + 60;
        s.duration = 60;
        s.value = 1;
        s.kind = 1;
        b.segments << s;
    }
    SegmentAnswer a;
    a.objects = {7, 8};
    a.blocks << b << b;
    // Set up before deliver(), because the drawing happens inside that call: the click waits in
    // the event queue and fires at the first moment the report lets events run.
    QTimer::singleShot(0, child<QToolButton>("pushKillReport"), &QToolButton::click);
    deliver("Report_19", ReportAnswers::encode(a));
    // The finish ran: both ships listed, the first with its rows so far, its total (no data: a
    // sum of some rows would pass for all 20,000 km) and its header; the second not drawn.
    auto* combo = child<QComboBox>("comboObjects");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("#7"));
    setDaily(true);
    combo->setCurrentIndex(0);
    const QList<QStringList> rows = texts(shown());
    // Drawn to the end, the table would have 20,000 segments and the total, 20001 rows. Fewer
    // proves that the stop arrived while rows were still being added.
    QVERIFY(rows.size() < 20001);
    QCOMPARE(rows.last(), (QStringList{"", "", "", "", "Total", "No data", "No data"}));
    QCOMPARE(header()->columnCount(), 7);
    QVERIFY(header()->item(0, 0)->data(ReportTitleRole).toString().startsWith(QStringLiteral("Ship's Motion Time of the #7 from ")));
    combo->setCurrentIndex(1);
    // Empty, without even a total row: this ship was listed, but its turn to be drawn did not
    // come.
    QCOMPARE(texts(shown()), QList<QStringList>{});
    deliver("KillReport", QByteArray(4, '\0'));
    // Returning to idle may take a few turns of the event loop, so the button is waited for and
    // not checked at once.
    QTRY_VERIFY(child<QToolButton>("pushRefresh")->isVisibleTo(page()));
}

void TestReportBodiesC::refusedPeriod_data()
{
    // Report 19 is tried with both kinds of bad period, 17 with an empty one and 18 with an
    // inverted one.
    QTest::addColumn<int>("report");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::newRow("17, from = to") << 17 << qint64(D0) << qint64(D0);
    QTest::newRow("18, from after to") << 18 << qint64(D0 + kDay) << qint64(D0);
    QTest::newRow("19, from = to") << 19 << qint64(D0) << qint64(D0);
    QTest::newRow("19, from after to") << 19 << qint64(D0 + kDay) << qint64(D0);
}

// A period of no length or inverted: refused with the "Error" box, nothing sent, the page idle.
void TestReportBodiesC::refusedPeriod()
{
    QFETCH(int, report);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    choose(report);
    // With an object checked, the period is the one thing left to refuse, so the box cannot be the
    // one about the selection.
    check({1});
    period(from, to);
    const QByteArray command = ReportRequests::command(report);
    // These reports may have been sent by tests before this one, so the bytes are compared with
    // what was there and not with nothing.
    const QByteArray before = sentData(command);
    child<QToolButton>("pushRefresh")->click();
    QCOMPARE(prompter.asked, QStringList{"Error|Incorrect period."});
    QCOMPARE(sentData(command), before);
    QVERIFY(child<QToolButton>("pushRefresh")->isVisibleTo(page()));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestReportBodiesC)
#include "tst_report_bodies_c.moc"
